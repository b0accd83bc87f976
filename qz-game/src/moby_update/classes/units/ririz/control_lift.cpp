// The control lift of level 6 (see control_lift.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/control_lift.hpp"

#include <array>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace clp = control_lift_pvar;
namespace cls = control_lift_state;
using host_words::f;
using host_words::h;

// Moves a platform between the two heights of a level cuboid and runs the control point beside it,
// one control_lift_update per tick. The update tests the private block, notes the starting pose,
// resolves the linked rows and runs the step for the current state; clift_tail then turns the
// change of pose into the riders' record. What lasts between ticks lives in the block, and kDelay
// is counted by both the control point and the ride check. Links F and G get clift_b as the lift
// leaves their end and clift_a as it arrives there.
constexpr float kCliftRate = 0.00027777781f;
constexpr float kCliftTopSpeed = 0.033333335f;
constexpr float kCliftArrived = 0.01f;
constexpr float kCliftStartHeight = 0.29f;
constexpr float kCliftCallHeight = 5.0f;
constexpr float kCliftCallReach = 24.0f;
constexpr float kCliftPulseStep = 0.08726647f;
constexpr uint32_t kCliftMovingColour = 0x80208020u;
// The parked value includes the kCliftHidden bit. Lending the body clears that bit alone, so
// 0x0003 becomes 0x0002.
constexpr uint16_t kCliftBodyParked = 0x0003;
constexpr uint16_t kCliftHidden = 0x0001;

int32_t clift_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
void clift_put(MobyArray& t, uint64_t row, uint64_t at, uint32_t v) { pvar_write_u32(t, row, at, v); }
int32_t clift_scaled(const ServicesContext& ctx, int32_t frames) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
}

// The linked row named by a private word, when it lies inside the array.
std::optional<uint64_t> clift_row(const MobyArray& t, uint64_t row, uint64_t at) {
    const int32_t r = clift_i32(t, row, at);
    // These words hold the row itself, so 0 names the first moby and a negative value means none.
    // The link words read in control_lift_link_reset differ: they hold the row plus one.
    if (r < 0 || uint64_t(r) >= t.size()) return std::nullopt;
    return uint64_t(r);
}

const formats::LevelShape* clift_cuboid(const ServicesContext& ctx, int32_t n) {
    // A negative number or an absent level record gives null, which the callers take as nothing to
    // do.
    if (n < 0 || !ctx.game.shared_level_record) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}

float clift_flat_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

bool clift_owns(const ServicesContext& ctx, size_t item) { return ctx.hero.owned_items.at(item) != 0; }

bool clift_hero_in_control(const ServicesContext& ctx, uint64_t row) {
    const int32_t c = clift_i32(ctx.table, row, clp::kControlCuboid);
    return c != -1 && hero_in_cuboid(ctx, c);
}

void clift_music(ServicesContext& ctx, uint32_t track, uint32_t value) {
    if (ctx.sound != nullptr) ctx.sound->set_value(track, value);
}

struct CliftLinks {
    std::optional<uint64_t> e, f, g, body;
};

// The 0 passed for an empty link is a filler: the callee returns on the false flag, so moby 0 is
// not switched by mistake.
void clift_a(ServicesContext& ctx, const std::optional<uint64_t>& r) { control_lift_link_a(ctx, r.has_value(), r.value_or(0)); }
void clift_b(ServicesContext& ctx, const std::optional<uint64_t>& r) { control_lift_link_b(ctx, r.has_value(), r.value_or(0)); }
void clift_reset(ServicesContext& ctx, const std::optional<uint64_t>& r) {
    control_lift_link_reset(ctx, r.has_value(), r.value_or(0));
}

// Back to the rest pose: shadow on, the state, shown, the cleared word and
// the rest rotation x, the grid refreshed.
void clift_rest_pose(ServicesContext& ctx, uint64_t row, uint8_t state) {
    // The words at 0x10 and 0x14 are used here, so the caller must have checked for at least 0x18
    // bytes of block. The grid refresh comes last so that it follows the final pose.
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    m.always_active = 1;
    m.state = state;
    m.flags = static_cast<uint16_t>(m.flags & ~kCliftHidden);
    clift_put(t, row, clp::kLinkClearA, 0);
    m.rotation.x = f(wrap_angle(h(pvar_read_word(t, row, clp::kLinkRestX))));
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
}

// The control point of the resting states; true when it set the scene wait.
bool clift_control_point(ServicesContext& ctx, uint64_t row, const CliftLinks& k, uint8_t body) {
    MobyArray& t = ctx.table;
    // clift_ride_check counts the same delay right after a false result. With the hero aboard it
    // therefore drops twice a tick: 120 becomes 119 here and 118 there. Both 0 and 1 count as run
    // out.
    const uint32_t delay = pvar_read_u32(t, row, clp::kDelay);
    if (delay > 1) {
        clift_put(t, row, clp::kDelay, delay - 1);
        return false;
    }
    clift_put(t, row, clp::kDelay, 0);
    if (!clift_hero_in_control(ctx, row)) return false;
    const bool own6 = clift_owns(ctx, 6);
    const bool side = pvar_read_u32(t, row, clp::kSide) != 0;
    int32_t text = !own6 ? 6014 : side ? 6021 : 6025;
    if (body == 1) text = 6017;
    const bool shown = show_message_text(ctx.game, kControlLiftOwner, text) != 0;
    // A press counts only when the text was shown on this very tick, so a refused message also
    // blocks the switch.
    if (!shown || (ctx.hero.input.pad.pressed & 0x10u) == 0 || ctx.hero.state == 100) return false;

    hero_snapshot_refresh(ctx).state_lock = wrapping_cast<uint32_t>(clift_scaled(ctx, 60));
    clift_put(t, row, clp::kDelay, wrapping_cast<uint32_t>(clift_scaled(ctx, 120)));
    level_request_3(ctx, wrapping_cast<uint32_t>(clift_scaled(ctx, 16)));
    if (body == 1) {
        // The robot body goes back: the hero has his own again.
        clift_reset(ctx, k.f);
        clift_reset(ctx, k.g);
        clift_a(ctx, k.e);
        clift_put(t, row, clp::kSide, 0);
        if (k.body) t[*k.body].kept_in_grid = 0;
        hero_snapshot_set_slot6(ctx);
        control_lift_place_hero(ctx, clift_i32(t, row, clp::kLeaveCuboid));
        clift_music(ctx, 0, 10);
        if (k.body) t[*k.body].flags = static_cast<uint16_t>(t[*k.body].flags | kCliftBodyParked);
        // Only a stored 0 starts the scene; an absent word reads -1 and does not match. Writing 1
        // makes it happen once.
        if (clift_owns(ctx, 22) && control_lift_item22_word(ctx.game) == 0) {
            ctx.game.console_words_b[kControlLiftItem22Word] = 1;
            level_request_0(ctx, 3, 0);
            t[row].state = cls::kSceneWait;
            // True keeps clift_ride_check out of this tick. With the hero aboard it takes any
            // state but kTop for the bottom, and could replace kSceneWait with kGoingUp.
            return true;
        }
    } else if (own6 && side) {
        // With item 6, kSide makes the press a toggle. Between taking and leaving, E and F trade
        // clift_a and the reset, while G gets clift_b both times.
        clift_reset(ctx, k.f);
        clift_b(ctx, k.g);
        clift_a(ctx, k.e);
        clift_put(t, row, clp::kSide, 0);
        control_lift_place_hero(ctx, clift_i32(t, row, clp::kLeaveCuboid));
        clift_put(t, row, clp::kCarried, 0);
    } else if (own6) {
        clift_a(ctx, k.f);
        clift_b(ctx, k.g);
        clift_reset(ctx, k.e);
        clift_put(t, row, clp::kCarried, 1);
        clift_put(t, row, clp::kSide, 1);
        control_lift_place_hero(ctx, clift_i32(t, row, clp::kTakeCuboid));
    } else {
        // The robot body is lent: the hero takes body 1 with H's look.
        clift_a(ctx, k.f);
        clift_b(ctx, k.g);
        clift_reset(ctx, k.e);
        clift_put(t, row, clp::kSide, 1);
        if (k.body) {
            MobyRecord& hm = t[*k.body];
            // Parking set this byte to 0, so the value of the class has to be fetched again.
            hm.kept_in_grid = class_grid_byte(ctx, hm.class_id);
            hm.flags = static_cast<uint16_t>(hm.flags & ~kCliftHidden);
            control_lift_place_hero(ctx, clift_i32(t, row, clp::kTakeCuboid));
            hero_snapshot_set_slot5(ctx, 1, 67, *k.body);
        } else {
            control_lift_place_hero(ctx, clift_i32(t, row, clp::kTakeCuboid));
        }
        clift_music(ctx, 2, 7);
    }
    return false;
}

// The ride check of the resting states: leave with the hero aboard, or go
// to meet him.
void clift_ride_check(ServicesContext& ctx, uint64_t row, const CliftLinks& k) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    const HeroRecord& hero = ctx.hero;
    // Read before the state changes, so that the link switched on departure is still the one at
    // the end being left: F from the top, G from the bottom.
    const bool top = m.state == cls::kTop;
    const float gap = clift_flat_gap(hero.position, m.position);
    const float rise = h(hero.position.z) - h(m.position.z);
    const uint32_t scaled120 = wrapping_cast<uint32_t>(clift_scaled(ctx, 120));
    // A hero standing on the lift is settled in this block, which returns on each path. The calls
    // further down therefore serve only a hero who is elsewhere.
    if (hero.ground_hit_kind != 0 && hero.ground_hit_moby == row && hero.ground_hold == 0) {
        const uint32_t delay = pvar_read_u32(t, row, clp::kDelay);
        if (delay > 1) {
            clift_put(t, row, clp::kDelay, delay - 1);
            return;
        }
        clift_put(t, row, clp::kDelay, 0);
        if (!(rise > kCliftStartHeight && gap < 1.0f)) return;
        push_moby_event(ctx, 0, 0, row);
        m.state = top ? cls::kGoingDown : cls::kGoingUp;
        clift_b(ctx, top ? k.f : k.g);
        clift_put(t, row, clp::kDelay, scaled120);
        return;
    }
    if (!(gap < kCliftCallReach)) return;
    // A hero 6 units higher and 10 away in plan calls the lift up from the bottom; one 4 units
    // higher does not. The delay is not tested for a call, only set again.
    if (m.state == cls::kBottom && rise > kCliftCallHeight) {
        m.state = cls::kGoingUp;
        clift_b(ctx, k.g);
        clift_put(t, row, clp::kDelay, scaled120);
    } else if (top && -rise > kCliftCallHeight) {
        clift_put(t, row, clp::kCarried, 1);
        clift_put(t, row, clp::kSide, 1);
        m.state = cls::kGoingDown;
        clift_b(ctx, k.f);
        clift_b(ctx, k.e);
        clift_put(t, row, clp::kDelay, scaled120);
    }
}

void clift_move(ServicesContext& ctx, uint64_t row, const CliftLinks& k, bool down) {
    MobyArray& t = ctx.table;
    const formats::LevelShape* c = clift_cuboid(ctx, clift_i32(t, row, clp::kHeightCuboid));
    if (c == nullptr) return;
    const float bottom = formats::shape_float(*c, 56);
    // A centre z of 10 and an axis value of 12 give a bottom of 10 and a top of 22.
    const float target = down ? bottom : bottom + formats::shape_float(*c, 40);
    MobyRecord& m = t[row];
    float z = h(m.position.z);
    float speed = h(pvar_read_word(t, row, clp::kSpeed));
    // Height and speed are both updated in place. The speed goes back to the block because the
    // next tick continues from it.
    seek_with_braking(target, kCliftRate, kCliftRate, kCliftTopSpeed, z, speed);
    m.position.z = f(z);
    pvar_write_f32(t, row, clp::kSpeed, f(speed));
    const float off = z - target;
    // Anything within 0.01 counts as arrived, and the height is not snapped: for a target of 22,
    // 21.995 arrives and 21.98 goes on.
    if (!((off < 0.0f ? -off : off) < kCliftArrived)) return;
    if (down) {
        clift_a(ctx, k.g);
        m.state = cls::kArrivedBottom;
    } else {
        m.state = cls::kArrivedTop;
        clift_a(ctx, k.f);
    }
}

// The lift is put at the top in either case. A first visit holds it in kInactive until
// clift_inactive brings it into service; otherwise it rests at kTop at once.
void clift_set_up(ServicesContext& ctx, uint64_t row, const CliftLinks& k, uint8_t body, bool first_visit) {
    MobyArray& t = ctx.table;
    const int32_t word = control_lift_item22_word(ctx.game);
    // Only an absent word is filled in. A stored value stays, so gaining item 22 later does not
    // change it here.
    if (word == -1) ctx.game.console_words_b[kControlLiftItem22Word] = clift_owns(ctx, 22) ? 1u : 0u;
    clift_put(t, row, clp::kCarried, 0);
    clift_put(t, row, clp::kMinusOne, 0xFFFFFFFFu);
    t[row].state = first_visit ? cls::kInactive : cls::kTop;
    if (const formats::LevelShape* c = clift_cuboid(ctx, clift_i32(t, row, clp::kHeightCuboid)))
        t[row].position.z = f(formats::shape_float(*c, 56) + formats::shape_float(*c, 40));
    if (body == 1) {
        clift_b(ctx, k.e);
    } else if (body == 0 && k.body) {
        MobyRecord& hm = t[*k.body];
        hm.flags = static_cast<uint16_t>(hm.flags | kCliftBodyParked);
        hm.kept_in_grid = 0;
    }
    clift_b(ctx, k.f);
    clift_b(ctx, k.g);
}

void clift_inactive(ServicesContext& ctx, uint64_t row, uint8_t body, bool first_visit) {
    MobyArray& t = ctx.table;
    // Reaching the control cuboid on a first visit marks level byte 32, which lets a later set-up
    // skip this state. Arriving in the other body does not mark it, but sets kSide.
    if (clift_hero_in_control(ctx, row)) {
        if (first_visit) set_level_byte(ctx, 32, 1);
        t[row].state = cls::kTop;
        clift_put(t, row, clp::kDelay, 0);
    } else if (body == 1 && ctx.hero.body_setup == 87) {
        t[row].state = cls::kTop;
        clift_put(t, row, clp::kSide, 1);
    }
}

// A packed colour (red in the lowest byte) as the record's four bytes.
std::array<uint8_t, 4> clift_colour_bytes(uint32_t w) {
    // 0x80208020 splits into 0x20, 0x80, 0x20 and 0x80: red 32, green 128, blue 32 and a last byte
    // of 128.
    return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
            static_cast<uint8_t>(w >> 24)};
}

// The end of every tick: the carried byte, the tint, the riders' record.
void clift_tail(ServicesContext& ctx, uint64_t row, bool pulse, const Ps2Vec& start,
                const std::array<Ps2Float, 3>& start_rotation) {
    MobyArray& t = ctx.table;
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.byte_request_flag = 1;
    s.byte_request = pvar_read_u32(t, row, clp::kCarried) != 0 ? 1 : 0;
    MobyRecord& m = t[row];
    if (pulse) {
        const float phase = wrap_angle(h(pvar_read_word(t, row, clp::kPhase)) + kCliftPulseStep);
        pvar_write_f32(t, row, clp::kPhase, f(phase));
        const float sine = h(formats::ps2_sincos(f(phase)).sin);
        // Only a sine above 0.75 lifts k over 0, so the grey stays at 32 for most of the turn and
        // flashes to 128 at the crest. A sine of 0.875 gives k = 0.5 and a grey of 16 + 64 = 80.
        float k = 4.0f * sine - 3.0f;
        if (k < 0.0f) k = 0.0f;
        if (k > 1.0f) k = 1.0f;
        const uint8_t grey = saturating_cast<uint8_t>(32.0f * (1.0f - k) + 128.0f * k);
        m.colour = {grey, grey, grey, 128};
    } else {
        pvar_write_f32(t, row, clp::kPhase, f(0.0f));
        m.colour = clift_colour_bytes(kCliftMovingColour);
    }
    // The difference is taken against the pose saved on entry to control_lift_update, so this must
    // run after the state step. A lift that stayed put stores zeros.
    const std::array<Ps2Float, 4> moved{f(h(m.position.x) - h(start.x)), f(h(m.position.y) - h(start.y)),
                                        f(h(m.position.z) - h(start.z)), f(h(m.position.w) - h(start.w))};
    trigger_record_store(m.pvars, clp::kRide, moved, start_rotation, {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace

int32_t control_lift_item22_word(const GameState& game) {
    // The -1 keeps a word never written apart from a stored 0: clift_set_up fills in the first,
    // and the scene in clift_control_point needs the second.
    const auto it = game.console_words_b.find(kControlLiftItem22Word);
    return it == game.console_words_b.end() ? -1 : wrapping_cast<int32_t>(it->second);
}

void control_lift_place_hero(ServicesContext& ctx, int32_t cuboid) {
    const formats::LevelShape* c = clift_cuboid(ctx, cuboid);
    if (c == nullptr) return;
    const auto w = [&](size_t at) { return f(formats::shape_float(*c, at)); };
    hero_snapshot_place(ctx, {w(48), w(52), w(56)}, Ps2Vec{w(112), w(116), w(120), Ps2Float{}}, 0, true);
}

void control_lift_link_a(ServicesContext& ctx, bool enabled, uint64_t row) {
    if (enabled) ririz_u233_switch_a(ctx, row);
}

void control_lift_link_b(ServicesContext& ctx, bool enabled, uint64_t row) {
    if (enabled) ririz_u233_switch_b(ctx, row);
}

void control_lift_link_reset(ServicesContext& ctx, bool enabled, uint64_t row) {
    if (!enabled) return;
    MobyArray& t = ctx.table;
    t[row].scene_state = 1;
    // A block that cannot hold the link words is not switched.
    if (t[row].pvars.size() < kRiriz233SwitchBlock) return;
    if (t[row].state == 6) clift_rest_pose(ctx, row, 2);
    for (uint64_t at = clp::kLinkFirst; at <= clp::kLinkLast; at += 4) {
        // The seven words from 0x24 to 0x3c hold a row plus one, so 0 becomes -1 and is skipped.
        // Widening to 64 bits first keeps the subtraction from wrapping.
        const int64_t link = int64_t{pvar_read_u32(t, row, at)} - 1;
        if (link < 0 || uint64_t(link) >= t.size()) continue;
        if (t[uint64_t(link)].pvars.size() < clp::kLinkClearB) continue;
        clift_rest_pose(ctx, uint64_t(link), 3);
    }
}

void control_lift_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < clp::kBlock) return;
    const Ps2Vec start = t[row].position;
    const std::array<Ps2Float, 3> start_rotation{t[row].rotation.x, t[row].rotation.y, t[row].rotation.z};
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[row].class_id);
    t[row].scale = f(tpl ? 1.1f * h(tpl->scale) : 1.1f);
    const CliftLinks k{clift_row(t, row, clp::kLinkE), clift_row(t, row, clp::kLinkF), clift_row(t, row, clp::kLinkG),
                       clift_row(t, row, clp::kBodyH)};
    const std::vector<uint8_t>& bytes = ctx.game.level_bytes;
    // A byte array with 32 entries or fewer has no byte 32 and reads as not yet visited.
    const bool first_visit = bytes.size() <= 32 || bytes[32] == 0;
    const uint8_t body = hero_body_override(ctx);
    // The state at the start of the tick picks both the step and the tint. The tick that turns
    // kTop into kGoingDown still pulses grey, and states 5 to 8 are green, the arrived ones
    // included.
    const uint8_t s = t[row].state;
    switch (s) {
        case cls::kSetUp: clift_set_up(ctx, row, k, body, first_visit); break;
        case cls::kInactive: clift_inactive(ctx, row, body, first_visit); break;
        case cls::kSceneWait:
            if (ctx.game.flow_mode == 0) t[row].state = cls::kTop;
            break;
        case cls::kTop:
        case cls::kBottom:
            if (!clift_control_point(ctx, row, k, body)) clift_ride_check(ctx, row, k);
            break;
        case cls::kGoingDown: clift_move(ctx, row, k, true); break;
        case cls::kGoingUp: clift_move(ctx, row, k, false); break;
        case cls::kArrivedTop:
        case cls::kArrivedBottom:
            // Without this wait the ride check would find the hero still aboard and send the lift
            // straight back once the delay ran out.
            if (!(clift_flat_gap(ctx.hero.position, t[row].position) < 1.0f))
                t[row].state = t[row].state == cls::kArrivedTop ? cls::kTop : cls::kBottom;
            break;
        default: break;
    }
    clift_tail(ctx, row, s < cls::kGoingDown || s > cls::kArrivedBottom, start, start_rotation);
}

}  // namespace qz::game
