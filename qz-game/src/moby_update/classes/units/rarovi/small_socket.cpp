// The level-15 item socket and its item (see small.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rsock_p = rarovi_socket_pvar;
namespace rsock_s = rarovi_socket_state;
using host_words::f;
using host_words::h;

constexpr float kRsockPi = 3.1415927f;
constexpr float kRsockHalfPi = 1.5707964f;
// The camera that holds the hand-over back, and its sub-modes.
constexpr uint32_t kRsockSceneCamera = 19;
constexpr uint32_t kRsockCameraSettled = 3, kRsockCameraBlending = 1;
constexpr int32_t kRsockReachBodies = 0;
// Within this many units of the socket (in x and y) the hero hands it over.
constexpr float kRsockReach = 3.0f;
// The item appears this far out, the hero stands this far out, the item
// rests this far in.
constexpr float kRsockItemOut = 2.0f, kRsockSpot = 3.0f, kRsockItemIn = 0.5f;
constexpr uint32_t kRsockRewardCount = 10;

// pi taken off twice from pi on (and from not-a-number), added twice below -pi.
float rsock_wrap(float a) {
    // One full turn is removed at most, so the result lies in [-pi, pi) just for inputs within
    // three pi of zero; 4.0, for example, becomes about -2.283. Not-a-number takes this branch and
    // stays not-a-number.
    if (a >= kRsockPi || a != a) return (a + -kRsockPi) + -kRsockPi;
    if (a < -kRsockPi) return (a + kRsockPi) + kRsockPi;
    return a;
}

// The row is signed so that the -1 of an empty item word fails before the cast, which would
// otherwise turn it into a huge unsigned value.
bool rsock_row(const MobyArray& t, int64_t row) { return row >= 0 && static_cast<uint64_t>(row) < t.size(); }

// The item word holds the row plus one, so a stored 0 means no item and comes back as -1. Widening
// to 64 bits first keeps the subtraction from overflowing at the smallest 32-bit value.
int64_t rsock_item_row(const MobyArray& t, uint64_t slot) {
    return int64_t{creature_host::pvar_i32(t, slot, rsock_p::kItem)} - 1;
}

// The point `d` units out along the angle, the socket's z and w kept.
Ps2Vec rsock_out(const Ps2Vec& s, float cos_a, float sin_a, float d) {
    // The direction is horizontal: for the finite distances used here, d * 0.0f leaves z and w at
    // the same numeric value.
    return {f(h(s.x) + d * cos_a), f(h(s.y) + d * sin_a), f(h(s.z) + d * 0.0f), f(h(s.w) + d * 0.0f)};
}

// Used both when the item is spawned and when it rests, so the two placements agree: a fixed
// quarter turn about y, with just the z angle chosen by the caller.
void rsock_set_rotation(MobyRecord& m, float b) {
    m.rotation.x = f(0.0f);
    m.rotation.y = f(kRsockHalfPi);
    m.rotation.z = f(b);
    m.rotation.w = f(0.0f);
}

// An item at the point, always updated, turned to face out; its row + 1,
// 0 when no slot was free.
uint32_t rsock_spawn_item(ServicesContext& ctx, const Ps2Vec& at_point, float b) {
    const SlotSpawn s = spawn_moby(ctx, kRaroviSocketItemClass);
    // The 0 returned here goes straight into the item word, where rsock_item_row reads it as no
    // item.
    if (!s.taken) return 0;
    MobyRecord& m = ctx.table[s.slot];
    m.position = at_point;
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    rsock_set_rotation(m, b);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return wrapping_cast<uint32_t>(s.slot + 1);
}

// The scene camera holds the hand-over back until it settles; while it
// blends in, a float of its own that is not 0 lets it go on.
bool rsock_camera_holds(const ServicesContext& ctx) {
    if (ctx.camera_mode != kRsockSceneCamera) return false;
    // The low 16 bits alone carry the sub-mode, so the upper half is masked off before the
    // comparisons.
    const uint32_t sub = ctx.camera_subject & 0xFFFFu;
    if (sub == kRsockCameraSettled) return false;
    // Sub-modes other than 3 and 1 hold the scene whatever the float says; sub-mode 1 releases it
    // as soon as the float is not zero.
    return !(sub == kRsockCameraBlending && h(ctx.game.camera_float) != 0.0f);
}

void rsock_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // A socket whose spawn id is already marked skips the hand-over. The item is then put in place
    // by rsock_used on the next tick, and the groups are not hidden.
    if (moby_spawn_id_marked(ctx.game, t, slot)) {
        t[slot].state = rsock_s::kUsed;
        return;
    }
    at(ctx.game.flag_words, 1) = 0;
    t[slot].state = rsock_s::kWaiting;
    // An entry of -1 is an unused place in the list. All listed groups are hidden here, and
    // rsock_hand_over shows just the first of them again.
    for (uint64_t k = 0; k < rsock_p::kGroupCount; ++k) {
        const int32_t g = creature_host::pvar_i32(t, slot, rsock_p::kGroups + 4 * k);
        if (g != -1) rarovi_group_set_visible(ctx, g, false);
    }
}

void rsock_waiting(ServicesContext& ctx, uint64_t slot) {
    const std::vector<uint8_t>& bytes = ctx.game.level_bytes;
    // A level byte array too short to hold byte 2 counts as if that byte were zero, so the socket
    // keeps waiting.
    if (bytes.size() < 3 || bytes[2] == 0) return;
    const MobyRecord& s = ctx.table[slot];
    const float dx = creature_host::finite_or_limit(h(ctx.hero.position.x)) - h(s.position.x);
    const float dy = creature_host::finite_or_limit(h(ctx.hero.position.y)) - h(s.position.y);
    // Squares are compared, so no root is needed, and height plays no part. A hero exactly 3 units
    // away gives 9 against 9 and is still accepted.
    if (dx * dx + dy * dy > kRsockReach * kRsockReach) return;
    if (hero_body_override(ctx) != kRsockReachBodies) return;
    // The event is pushed once, because the state change that follows keeps this function from
    // running again.
    push_flag_event(ctx, creature_host::pvar_i32(ctx.table, slot, rsock_p::kSceneWord));
    ctx.table[slot].state = rsock_s::kHandOver;
}

void rsock_hand_over(ServicesContext& ctx, uint64_t slot, float a, float b) {
    // This test comes before any side effect, so the state can be retried every tick without
    // spawning a second item or moving the hero early.
    if (rsock_camera_holds(ctx)) return;
    MobyArray& t = ctx.table;
    const float cos_a = host::cos_f32(a), sin_a = host::sin_f32(a);
    const Ps2Vec s = t[slot].position;
    pvar_write_u32(t, slot, rsock_p::kItem, rsock_spawn_item(ctx, rsock_out(s, cos_a, sin_a, kRsockItemOut), b));
    // Phase 0 gives cos(0) + 1 = 2 units in rsock_sliding, the same distance at which the item was
    // just spawned, so the slide begins without a jump. Changing kRsockItemOut alone would break
    // that match.
    pvar_write_f32(t, slot, rsock_p::kPhase, f(0.0f));
    // The spot in front, on the floor below it.
    const float px = creature_host::flushed(h(s.x) + kRsockSpot * cos_a);
    const float py = creature_host::flushed(h(s.y) + kRsockSpot * sin_a);
    // The search starts half a unit above the socket, so a floor slightly higher than its origin
    // is still found, and runs down to z = 0.01.
    const Ps2Float top = formats::ps2_add(s.z, f(0.5f));
    const Ps2Vec from{f(px), f(py), f(creature_host::flushed(h(top))), s.w};
    const Ps2Vec to{f(px), f(py), f(0.01f), s.w};
    const CollisionResult floor = collision_segment_query(ctx, from, to, 2, 0, 0);
    // With no floor below the spot the hero is placed at height 0.
    const Ps2Float ground = floor.kind == kHitNone ? f(0.0f) : formats::ps2_to_ieee(floor.point.z);
    // The hero stands out along a and is turned to b, the opposite direction, which makes him face
    // the socket.
    hero_snapshot_place(ctx, {f(px), f(py), ground}, Ps2Vec{f(0.0f), f(0.0f), f(b), f(0.0f)},
                        kRaroviSocketHeroState, false);
    const int32_t reward = creature_host::pvar_i32(t, slot, rsock_p::kGroups);
    if (reward != -1) rarovi_group_set_visible(ctx, reward, true);
    t[slot].state = rsock_s::kSliding;
}

void rsock_sliding(ServicesContext& ctx, uint64_t slot, float a) {
    MobyArray& t = ctx.table;
    const int64_t item = rsock_item_row(t, slot);
    if (!rsock_row(t, item)) return;
    // The factor cancels down to a phase step of 2 / frame_time_factor degrees. At factor 1 that
    // is 2 degrees a tick.
    const float m = h(formats::ps2_mul(ctx.game.frame_time_factor, f(180.0f)));
    const float phase = rsock_wrap(h(pvar_read_word(t, slot, rsock_p::kPhase)) + (360.0f / m) * host::kPi180);
    pvar_write_f32(t, slot, rsock_p::kPhase, f(phase));
    // The distance follows a cosine: 2 units at phase 0, 1 unit at 90 degrees and 0.5 at 120, so
    // at factor 1 the slide ends after about 60 ticks.
    const float k = host::cos_f32(phase) + 1.0f;
    t[static_cast<uint64_t>(item)].position = rsock_out(t[slot].position, host::cos_f32(a), host::sin_f32(a), k);
    if (k < kRsockItemIn) {
        // The mark goes on the socket's own slot, not the item's; rsock_start tests the same slot
        // for a mark.
        moby_mark_destroyed(ctx, slot);
        t[slot].state = rsock_s::kUsed;
    }
}

void rsock_used(ServicesContext& ctx, uint64_t slot, float a, float b) {
    MobyArray& t = ctx.table;
    // Written on every tick in this state, whereas rsock_start clears the word for a socket that
    // has not been used.
    at(ctx.game.flag_words, 1) = 1;
    const Ps2Vec q = rsock_out(t[slot].position, host::cos_f32(a), host::sin_f32(a), kRsockItemIn);
    const int64_t item = rsock_item_row(t, slot);
    // The item is missing when the socket reached this state straight from rsock_start. It is
    // spawned once and its row stored, so later ticks just hold it in place.
    if (rsock_row(t, item)) {
        MobyRecord& m = t[static_cast<uint64_t>(item)];
        m.position = q;
        rsock_set_rotation(m, b);
    } else {
        pvar_write_u32(t, slot, rsock_p::kItem, rsock_spawn_item(ctx, q, b));
    }
    const std::vector<uint8_t>& bytes = ctx.game.level_bytes;
    // A set byte means the bolts were already paid. The item is positioned above this return
    // because that must go on after the payment.
    if (bytes.size() > kRaroviSocketPaidByte && bytes[kRaroviSocketPaidByte] != 0) return;
    // The group is cut to its low byte, so an entry of -1 is looked up as 255.
    const int32_t group = creature_host::pvar_i32(t, slot, rsock_p::kGroups) & 0xFF;
    uint32_t destroyed = 0;
    // States 253, 254 and 255 all count as destroyed; the reward needs at least ten such members
    // in the first group.
    for (uint64_t member : group_members(ctx, group)) destroyed += t[member].state >= 253 ? 1u : 0u;
    if (destroyed < kRsockRewardCount) return;
    // Setting the byte makes the next tick return early, which limits the payment to one. The
    // addition saturates, so a large bolt count cannot wrap round.
    set_level_byte(ctx, kRaroviSocketPaidByte, 1);
    ctx.game.bolts = saturating_add(ctx.game.bolts, kRaroviSocketReward);
}

}  // namespace

void rarovi_group_set_visible(ServicesContext& ctx, int32_t group, bool visible) {
    for (uint64_t row : group_members(ctx, group)) {
        MobyRecord& m = ctx.table[row];
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        m.always_active = visible ? 1 : 0;
        // Both low bits are cleared first and set again just for hiding, so the function can be
        // repeated in either direction and leaves the other flag bits alone.
        m.flags = static_cast<uint16_t>(m.flags & ~0x3u);
        if (!visible) m.flags = static_cast<uint16_t>(m.flags | 0x3u);
        // Hiding loses the member's own value, so showing takes it back from the class template; a
        // class without a template gets 0.
        m.kept_in_grid = visible && tpl ? tpl->kept_in_grid : 0;
    }
}

void rarovi_item_socket_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, rsock_p::kBlock);
    const int32_t link = creature_host::pvar_i32(t, slot, rsock_p::kLink);
    if (rsock_row(t, link)) {
        const Ps2Vec l = t[static_cast<uint64_t>(link)].position;
        // In the start state no earlier link position has been recorded, so applying a difference
        // would throw the socket off. That tick just stores the position.
        if (t[slot].state != rsock_s::kStart) {
            const Ps2Vec was = pvar_read_vec4(t, slot, rsock_p::kLinkWas);
            Ps2Vec& p = t[slot].position;
            // The socket is moved by the link's change since the last tick, which preserves its
            // offset: a link going from x = 10 to 12 takes a socket at 5 to 7.
            p.x = f(h(p.x) + (h(l.x) - h(was.x)));
            p.y = f(h(p.y) + (h(l.y) - h(was.y)));
            p.z = f(h(p.z) + (h(l.z) - h(was.z)));
        }
        pvar_write_vec4(t, slot, rsock_p::kLinkWas, l);
    }
    const float heading = h(t[slot].rotation.z);
    // The two angles are opposite: a points out from the socket and b back toward it. A heading of
    // 0 gives -pi/2 and pi/2.
    const float a = rsock_wrap(heading - kRsockHalfPi);
    const float b = rsock_wrap(heading + kRsockHalfPi);
    switch (t[slot].state) {
        case rsock_s::kStart: rsock_start(ctx, slot); break;
        case rsock_s::kWaiting: rsock_waiting(ctx, slot); break;
        case rsock_s::kHandOver: rsock_hand_over(ctx, slot, a, b); break;
        case rsock_s::kSliding: rsock_sliding(ctx, slot, a); break;
        case rsock_s::kUsed: rsock_used(ctx, slot, a, b); break;
        default: break;
    }
}

void rarovi_socket_item_update(ServicesContext& ctx, uint64_t) {
    // On level 15 the socket code above moves the item, so its own update does nothing there; on
    // other levels it bumps a counter each tick.
    if (ctx.game.current_level == 15) return;
    bump_named_counter(ctx.game, kRaroviSocketItemCounter);
}

}  // namespace qz::game
