// The trespasser lock's update: the pad the hero stands on, taking over the
// hero and the camera while the lock is worked, the ring input, the solved
// test and the release.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/trespasser_lock.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

namespace tch = creature_host;
using tch::Vec4;

constexpr float kTurnPi = 3.1415927f;
constexpr float kTurnTwoPi = 6.2831855f;
constexpr float kTurnHalfPi = 1.5707964f;
constexpr float kTurnStep = 0.104719765f;   // 6 degrees a tick
constexpr float kTurnCell = 0.5235988f;     // 30 degrees
// The farthest the hero is moved in one tick: a fifteenth of a unit.
constexpr float kHeroStep = 0.06666667f;
constexpr uint32_t kTintIdle = 0x80808080u, kTintNoItem = 0x804040c0u, kTintReady = 0x8040c040u;
// lock_pad asks for this hero state when the work begins, and lock_release lets go as soon as the
// hero is in another.
constexpr uint8_t kWorkedHeroState = 114;

// Brings an angle into [-pi, pi) by at most one turn, so it must not be more than a turn outside:
// 3.5 gives -2.783. A NaN stays NaN.
float turn_wrap(float a) {
    if (a >= kTurnPi || a != a) return a - kTurnTwoPi;
    if (a < -kTurnPi) return a + kTurnTwoPi;
    return a;
}

// The angular distance: a difference d of pi or more counts as 2 pi - d.
float turn_distance(float a, float b) {
    // Angles 3.0 and -3.0 differ by 6.0, which counts as 0.283, the short way round.
    const float d = tch::abs_by_compare(a - b);
    return d >= kTurnPi ? kTurnTwoPi - d : d;
}

Vec4 clean(const Ps2Vec& v) {
    const Vec4 p = tch::vec(v);
    return {tch::finite_or_limit(p[0]), tch::finite_or_limit(p[1]), tch::finite_or_limit(p[2]),
            tch::finite_or_limit(p[3])};
}

std::array<float, 3> camera_angles(const HeroRecord& hero) {
    return {tch::finite_or_limit(tch::f(hero.view_angles[0])), tch::finite_or_limit(tch::f(hero.view_angles[1])),
            tch::finite_or_limit(tch::f(hero.view_angles[2]))};
}

std::array<Ps2Float, 3> words3(float a, float b, float c) { return {tch::w(a), tch::w(b), tch::w(c)}; }

// A 16-byte record {1, a, b, c} of a kind-1 scene request.
std::array<uint8_t, 16> record_of(float a, float b, float c) {
    const std::array<uint32_t, 4> words{1u, std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b),
                                        std::bit_cast<uint32_t>(c)};
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

void hero_anim_override(ServicesContext& ctx, uint8_t sequence, int32_t frames) {
    // Changes to the hero go through his snapshot here; the hero record itself is only read.
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    HeroOverride o;
    o.kind = 2;
    o.byte_arg = sequence;
    o.word_arg = tch::w(static_cast<float>(tch::scaled_frames(ctx, frames))).bits;
    o.word2_arg = 0;
    hero_snapshot_add_override(s, o);
}

// The tint word's bytes R, G, B, A into the moby's colour.
void lock_tint(MobyRecord& m, uint32_t word) {
    for (size_t i = 0; i < 4; ++i) qz::at(m.colour, i) = static_cast<uint8_t>(word >> (8 * i));
}

bool hero_on_lock(const ServicesContext& ctx, uint64_t lock) {
    const HeroRecord& h = ctx.hero;
    return h.ground_hit_kind == 1 && h.ground_hit_moby == lock && h.ground_hold == 0;
}

bool lock_item_selected(const ServicesContext& ctx) { return ctx.hero.current_item_id == kLockItem; }

// State 0. Clears the pad's latch and publishes the dial texture word, which trespasser_lock_draw
// reads from the globals. A lock whose spawn id is already marked goes straight to state 4 and
// cannot be worked again.
void lock_start(ServicesContext& ctx, uint64_t lock) {
    MobyArray& t = ctx.table;
    pvar_write_u16(t, lock, 18, 0);
    t[lock].state = 1;
    ctx.game.console_globals[kLockDialTextureWord] = pvar_read_u32(t, lock, 236);
    if (t[lock].respawn_group != 255 && moby_spawn_id_marked(ctx.game, t, lock)) t[lock].state = 4;
}

// State 1. Tints the pad by what the hero holds while he stands on it, and starts the work once
// the right item is selected and owned.
void lock_pad(ServicesContext& ctx, uint64_t lock) {
    MobyArray& t = ctx.table;
    if (!hero_on_lock(ctx, lock)) {
        pvar_write_u16(t, lock, 18, 0);
        lock_tint(t[lock], kTintIdle);
        return;
    }
    // Word 18 remembers that he is on the pad, so the event goes out once for each time he steps
    // on; it is cleared when he leaves.
    if (pvar_read_u16(t, lock, 18) == 0) {
        pvar_write_u16(t, lock, 18, 1);
        push_moby_event(ctx, 3, 0, lock);
    }
    // No held model in the hero's hand: no item to work the lock with.
    if (!ctx.hero.held_item) {
        lock_tint(t[lock], kTintNoItem);
        return;
    }
    lock_tint(t[lock], lock_item_selected(ctx) ? kTintReady : kTintNoItem);
    // The tint goes by the selected item alone, but starting also needs the trespasser in his
    // equipment.
    if (!lock_item_selected(ctx) || ctx.hero.equipment.trespasser == 0) return;
    pvar_write_u16(t, lock, 284, 0);
    // lock_ring_input gathers here what the player has done: bit 1 for a turned ring, bit 2 for a
    // press of up or down.
    pvar_write_u16(t, lock, 286, 0);
    hero_snapshot_set_slot0(ctx, kWorkedHeroState, 0);
    hero_anim_override(ctx, 87, 6);
    const Vec4 view = clean(ctx.view_position);
    const std::array<float, 3> angles = camera_angles(ctx.hero);
    scene_request_0(ctx, words3(view[0], view[1], view[2]), words3(angles[0], angles[1], angles[2]), 1, 0, 0);
    t[lock].state = 2;
    // Sixty frames, scaled, for the countdown that lock_ring_input runs once the lock is solved.
    pvar_write_u16(t, lock, 16, wrapping_cast<uint16_t>(tch::scaled_frames(ctx, 60)));
    // A blend of 0 together with the view's present point and angles: lock_worked moves the camera
    // from these saved values toward its target.
    tch::set_pvar_f32(t, lock, 272, 0.0f);
    tch::set_pvar_vec(t, lock, 240, view);
    tch::set_pvar_vec(t, lock, 256, {angles[0], angles[1], angles[2], 0.0f});
}

// Moves the hero one small step a tick toward the lock's joint 0 and turns him by at most 6
// degrees a tick, both as a pose in his snapshot.
void lock_place_hero(ServicesContext& ctx, uint64_t lock) {
    const MobyRecord& m = ctx.table[lock];
    const HostVec4 j = moby_joint_world(ctx, lock, 0);
    const Vec4 h = clean(ctx.hero.position);
    float dx = j[0] - h[0], dy = j[1] - h[1], dz = j[2] - h[2];
    const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // Within one step he is put on the joint exactly. The test also keeps a length of 0 out of the
    // divisions.
    if (len > kHeroStep) {
        dx = dx / len * kHeroStep;
        dy = dy / len * kHeroStep;
        dz = dz / len * kHeroStep;
    }
    const float wanted = turn_wrap(tch::f(m.rotation.z) + 3.14159f);
    const float heading = tch::finite_or_limit(tch::f(ctx.hero.rotation.z));
    // The wrap takes the short way round: wanted -3.0 from heading 3.0 is a turn of 0.283, cut to
    // 0.1047 for this tick.
    const float turn = std::clamp(turn_wrap(wanted - heading), -kTurnStep, kTurnStep);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.posed = 1;
    s.pose_position = words3(h[0] + dx, h[1] + dy, h[2] + dz);
    s.pose_heading[0] = tch::w(turn_wrap(heading + turn));
    // The hero's placement word rides beside the heading and comes back unchanged.
    s.pose_heading[1] = Ps2Float::from_bits(ctx.hero.placement_word);
}

struct LockCamera {
    std::array<float, 3> point;
    std::array<float, 3> angles;
};

// Where the camera should end up: the centre and angles of the level's cuboid named by word 232,
// or, when the word is negative or no such shape is found, a place worked out beside the lock.
LockCamera lock_camera_target(const ServicesContext& ctx, uint64_t lock) {
    const MobyRecord& m = ctx.table[lock];
    const int32_t n = tch::pvar_i32(ctx.table, lock, 232);
    const formats::LevelShape* shape =
        n < 0 || ctx.game.shared_level_record == nullptr
            ? nullptr
            : formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
    if (shape != nullptr) return {formats::shape_centre(*shape), formats::shape_euler(*shape)};
    const float h = tch::f(m.rotation.z);
    // The two directions square to the lock's heading; the one nearer the present view wins, so
    // the camera stays on the side it is already on.
    const float c1 = turn_wrap(h + kTurnHalfPi), c2 = turn_wrap(h - kTurnHalfPi);
    const Vec4 view = clean(ctx.view_position);
    const Vec4 p = tch::vec(m.position);
    const float a = creature_angle_to(p[0], p[1], view[0], view[1]);
    const float mid = turn_distance(c1, a) < turn_distance(c2, a) ? c1 : c2;
    const Vec4 hero = clean(ctx.hero.position);
    // Two units to that side of the midpoint between hero and lock and one unit up, looking back
    // along the same direction.
    return {{host::cos_f32(mid) * 2.0f + (hero[0] + p[0]) / 2.0f, host::sin_f32(mid) * 2.0f + (hero[1] + p[1]) / 2.0f,
             (hero[2] + p[2]) / 2.0f + 1.0f},
            {0.0f, 0.0f, turn_wrap(mid + kTurnPi)}};
}

// The hero leaves the lock: false when he stays.
bool lock_release(ServicesContext& ctx, uint64_t lock) {
    // He leaves on a press of button 0x10 with no help dialog up, when something else has changed
    // his state, or when he selects another item.
    const HeroRecord& h = ctx.hero;
    const bool dialog_free = ctx.game.help_state.open == 0 && ctx.game.help_state.kind == 0;
    const bool leave = ((h.input.pad.pressed & 0x10u) != 0 && dialog_free) || h.state != kWorkedHeroState ||
                       !lock_item_selected(ctx);
    if (!leave) return false;
    // Back to the pad state. The rings' rotations stay in the block, so the next attempt goes on
    // from where they stand.
    ctx.table[lock].state = 1;
    scene_request_5(ctx, 1);
    const uint8_t body = hero_body_override(ctx);
    // Only body overrides 0 and 3 are given a new hero state; with another value his state is left
    // alone.
    if (body == 0 || body == 3) hero_snapshot_set_slot0(ctx, body == 3 ? 83u : 0u, 1);
    pvar_write_u16(ctx.table, lock, 16, wrapping_cast<uint16_t>(tch::scaled_frames(ctx, 60)));
    return true;
}

// Solved when no lamp is left at 1. The drawing sets that value and raises it to 2 where a beam
// arrives; places without a lamp hold 0 and do not count.
bool lock_solved(const MobyArray& t, uint64_t lock) {
    for (uint64_t k = 0; k < 12; ++k)
        if (tch::pvar_i32(t, lock, 176 + 4 * k) == 1) return false;
    return true;
}

void lock_play(ServicesContext& ctx, uint64_t lock, int32_t sound) { push_moby_event(ctx, sound, 0, lock); }

// The ring input; false when the tick ends in it (no release test).
bool lock_ring_input(ServicesContext& ctx, uint64_t lock) {
    MobyArray& t = ctx.table;
    const bool solved = lock_solved(t, lock);
    const float turn = tch::pvar_f32(t, lock, 228);
    const int32_t ring = std::clamp(tch::pvar_i32(t, lock, 224), 1, 3);
    const uint64_t at = 20 + 4 * static_cast<uint64_t>(ring - 1);
    // A turn under way is finished before new input is taken or the solved state is acted on,
    // since the rotation changes only when the turn ends.
    if (turn != 0.0f) {
        if (turn > 0.0f) {
            const float next = turn_wrap(turn + kTurnStep);
            tch::set_pvar_f32(t, lock, 228, next);
            if (next > kTurnCell) {
                tch::set_pvar_f32(t, lock, 228, 0.0f);
                // One place back, with 11 added instead of 1 taken off so that the remainder is
                // not negative: rotation 0 becomes 11. The 64-bit sum cannot overflow.
                pvar_write_u32(t, lock, at, wrapping_cast<uint32_t>(
                                                static_cast<int32_t>((int64_t{tch::pvar_i32(t, lock, at)} + 11) % 12)));
            }
        } else {
            const float next = turn_wrap(turn - kTurnStep);
            tch::set_pvar_f32(t, lock, 228, next);
            if (next < -kTurnCell) {
                tch::set_pvar_f32(t, lock, 228, 0.0f);
                // One place forward: rotation 11 gives 24 % 12 = 0.
                pvar_write_u32(t, lock, at, wrapping_cast<uint32_t>(
                                                static_cast<int32_t>((int64_t{tch::pvar_i32(t, lock, at)} + 13) % 12)));
            }
        }
        // A solved lock skips the release test even while its last ring is still moving.
        return !solved;
    }
    if (solved) {
        // Until the countdown lets it go to state 3 the solved lock takes no input, and returning
        // false keeps the hero from leaving.
        if (pvar_countdown_u16(t, lock, 16) != 0) t[lock].state = 3;
        return false;
    }
    const PadState& pad = ctx.hero.input.pad;
    // Turning goes by held buttons, so a ring keeps turning cell after cell, while choosing a ring
    // needs a new press each time. Left wins when both directions are held.
    if ((pad.buttons & (pad::kLeft | pad::kRight)) != 0) {
        pvar_write_u16(t, lock, 286, static_cast<uint16_t>(pvar_read_u16(t, lock, 286) | 1u));
        lock_play(ctx, lock, 0);
        tch::set_pvar_f32(t, lock, 228, (pad.buttons & pad::kLeft) != 0 ? -kTurnStep : kTurnStep);
    } else if ((pad.pressed & (pad::kUp | pad::kDown)) != 0) {
        pvar_write_u16(t, lock, 286, static_cast<uint16_t>(pvar_read_u16(t, lock, 286) | 2u));
        const int32_t selected = tch::pvar_i32(t, lock, 224);
        // The selection stops at rings 1 and 3 instead of going round, and a press at the end
        // makes no sound.
        const int32_t moved = (pad.pressed & pad::kUp) != 0 ? std::max(selected - 1, 1) : std::min(selected + 1, 3);
        if (moved != selected) {
            pvar_write_u32(t, lock, 224, static_cast<uint32_t>(moved));
            lock_play(ctx, lock, 1);
        }
    }
    return true;
}

// State 2. Each tick places the hero, moves the camera along its blend and sends the scene
// requests; ring input is taken only once camera and hero are in place.
void lock_worked(ServicesContext& ctx, uint64_t lock) {
    MobyArray& t = ctx.table;
    lock_place_hero(ctx, lock);
    const LockCamera target = lock_camera_target(ctx, lock);
    float blend = tch::pvar_f32(t, lock, 272), speed = tch::pvar_f32(t, lock, 276);
    // Changes blend and speed in place; both go back into the block so the movement carries on
    // next tick.
    seek_with_braking(1.0f, 0.00055555563f, 0.00055555563f, 0.033333335f, blend, speed);
    tch::set_pvar_f32(t, lock, 272, blend);
    tch::set_pvar_f32(t, lock, 276, speed);
    const float b = blend;
    const Vec4 p0 = tch::pvar_vec(t, lock, 240), a0 = tch::pvar_vec(t, lock, 256);
    // The difference is wrapped before it is scaled, so the camera turns the short way: from 3.0
    // to -3.0 it covers 0.283, not 6.0. The first angle is not blended but taken from the target
    // at once.
    const float pitch = turn_wrap(a0[1] + turn_wrap(target.angles[1] - a0[1]) * b);
    const float yaw = turn_wrap(a0[2] + turn_wrap(target.angles[2] - a0[2]) * b);
    const std::array<float, 3> point{p0[0] + (target.point[0] - p0[0]) * b, p0[1] + (target.point[1] - p0[1]) * b,
                                     p0[2] + (target.point[2] - p0[2]) * b};
    scene_request_1(ctx, record_of(point[0], point[1], point[2]), record_of(target.angles[0], pitch, yaw));
    ctx.game.lock_worked_flag = {1, ctx.frame};
    show_message_text_queued(ctx.game, 6, 0);
    const Vec4 view = clean(ctx.view_position);
    const std::array<float, 3> angles = camera_angles(ctx.hero);
    SceneRequest r;
    r.code = 27;
    // Carries the view as it is now, not the blended target sent above.
    r.body = ScenePoints{1, 0, words3(view[0], view[1], view[2]), words3(angles[0], angles[1], angles[2]), 0};
    ctx.game.scene_requests.push_back(r);
    const float heading = tch::finite_or_limit(tch::f(ctx.hero.rotation.z));
    // The blend must be all but complete and the hero's heading within one degree of the camera's
    // yaw.
    if (b >= 0.99f && turn_distance(heading, yaw) < 0.017453292f) {
        // Pushed before the input is read, so the deferred call is made even on a tick that the
        // input ends early.
        deferred_push(ctx.game.deferred, deferred_call_of(deferred_kind::kTrespasserLock, lock));
        if (!lock_ring_input(ctx, lock)) return;
    } else if ((ctx.hero.input.pad.pressed & 0x2u) != 0) {
        hero_anim_override(ctx, 88, 6);
    }
    lock_release(ctx, lock);
}

// State 3. Holds the solved lock until button 0x2 is pressed, then ends the scene, frees the hero
// and closes the lock for good in state 4.
void lock_solved_wait(ServicesContext& ctx, uint64_t lock) {
    if ((ctx.hero.input.pad.pressed & 0x2u) == 0) return;
    MobyRecord& m = ctx.table[lock];
    // Group 255 keeps no record; lock_start looks for a mark under the same condition.
    if (m.respawn_group != 255) {
        ctx.game.destroyed_ids.insert({wrapping_cast<int32_t>(ctx.game.current_level), m.spawn_id});
        ctx.game.active_ids.insert(m.spawn_id);
    }
    scene_request_5(ctx, 1);
    hero_snapshot_set_slot0(ctx, 0, 1);
    ctx.table[lock].scene_state = 1;
    ctx.table[lock].state = 4;
}

}  // namespace

// Runs the step for the moby's state: 0 start, 1 pad, 2 worked, 3 solved and waiting; in any other
// state, such as the finished 4, only the colour flash goes on. A block that is too small is left
// alone altogether, because the steps use fixed offsets into it.
void trespasser_lock_update(ServicesContext& ctx, uint64_t lock) {
    MobyArray& t = ctx.table;
    if (t[lock].pvars.size() < kTrespasserLockBlock) return;
    switch (t[lock].state) {
        case 0: lock_start(ctx, lock); break;
        case 1: lock_pad(ctx, lock); break;
        case 2: lock_worked(ctx, lock); break;
        case 3: lock_solved_wait(ctx, lock); break;
        default: break;
    }
    creature_flash_tick(ctx, lock, 0);
}

}  // namespace qz::game
