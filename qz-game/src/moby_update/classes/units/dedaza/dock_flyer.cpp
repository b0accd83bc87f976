// The dedaza dock flyers (see dock_flyer.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/dock_flyer.hpp"

#include <array>
#include <optional>
#include <span>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace dfp = dedaza_dock_flyer_pvar;
using host_words::f;
using host_words::h;

// Blast A (class 493) and B (the others).
constexpr ExplosionRecord kBlastA{0.0f, 0.0f, 2.0f, 1.0f, 100000.0f, 3.0f, 15.0f, 20, 5, 4, 1, -1, 1};
// Same values as blast A except 10 and 3 where A has 20 and 5.
constexpr ExplosionRecord kBlastB{0.0f, 0.0f, 2.0f, 1.0f, 100000.0f, 3.0f, 15.0f, 10, 3, 4, 1, -1, 1};
// Class 493's joint bursts.
const ExplosionFxRecord kJointBurst{4.0f, {127, 64, 0}, 48, 20, 3.0f, {96, 32, 0}, 32, 29, 400000.0f, 0, 1, 1};

// One spawn per entry, in list order, so a repeated id is thrown again: k1605 gives one 1605 and
// six 1606.
constexpr uint16_t k1599[] = {1599, 1601, 1602};
constexpr uint16_t k1602[] = {1602, 1603, 1604};
constexpr uint16_t k1605[] = {1605, 1606, 1606, 1606, 1606, 1606, 1606};
constexpr uint16_t k1607[] = {1607, 1608, 1609};
constexpr uint16_t k1939[] = {1939, 1940, 1941, 1941, 1941, 1942, 1942, 1942};
constexpr uint16_t k1613[] = {1613, 1614};
constexpr uint16_t k1615[] = {1615, 1616, 1617, 1624};
constexpr uint16_t k1618[] = {1618, 1619, 1620};

// The spans point at the static arrays above and stay valid after the call. A class without a
// list, such as 485, gets an empty span and throws nothing.
std::span<const uint16_t> debris_of(uint16_t class_id) {
    switch (class_id) {
        case 466: return k1599;
        case 480: return k1602;
        case 486: return k1605;
        case 490: return k1607;
        case 493: return k1939;
        case 494: return k1613;
        case 495: return k1615;
        case 498: return k1618;
        default: return {};
    }
}

float df32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void set_df32(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t di32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
// Waits are written as frame counts and pass through here to follow the game's frame time factor.
int32_t scaled(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// A negative link or one past the end of the table gives nullopt, and the callers then leave out
// the carried moby.
std::optional<uint64_t> linked_moby(const MobyArray& t, uint64_t slot) {
    const int32_t l = di32(t, slot, dfp::kLinked);
    if (l < 0 || static_cast<uint64_t>(l) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(l);
}

// The heading error, folded: 2 pi less it when not below pi.
float heading_error(float a, float b) {
    // Headings 3.0 and -3.0 differ by 6.0, which folds to about 0.283, the short way round. The
    // two must lie within one turn of each other, since a gap above 2 pi would come out negative.
    float e = a - b;
    if (e < 0.0f) e = -e;
    if (!(e < host::kPi)) e = host::kTwoPi - e;
    return e;
}

// Height is left out, so an arrival test can pass while the flyer is still above or below its
// goal.
float flat_gap(const Ps2Vec& p, float x, float y) {
    const float dx = x - h(p.x), dy = y - h(p.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

const formats::LevelShape* dock_volume(const ServicesContext& ctx, int32_t index) {
    if (index < 0) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

// Runs before flyer_group_update on the first tick, so that routine already finds the trimmed
// path. A path index outside the table skips only the trimming.
void dock_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t path = di32(t, slot, dfp::kPath);
    if (path >= 0 && static_cast<uint64_t>(path) < ctx.game.path_table.size()) {
        PathPoints& points = ctx.game.path_table[static_cast<uint64_t>(path)];
        if (!points.empty()) {
            const Ps2Vec& a = points.front();
            const Ps2Vec& b = points.back();
            const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
            // Drops an end point that nearly repeats the first. The points sit in the shared path
            // table, so another user of this path sees the shorter list too.
            if (host::sqrt_f32((dx * dx + dy * dy) + dz * dz) < 0.5f) points.pop_back();
        }
    }
    MobyRecord& m = t[slot];
    m.spawn_mark = 127;
    m.activation_distance = 255;
    // This becomes the ceiling dock_cruise ramps back to, so it must be saved before a stop sets
    // kSpeed to 0.
    pvar_write_f32(t, slot, dfp::kCruise, pvar_read_word(t, slot, dfp::kSpeed));
    pvar_write_u32(t, slot, dfp::kMark, 127);
}

void dock_cruise(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float cruise = df32(t, slot, dfp::kCruise);
    float speed = df32(t, slot, dfp::kSpeed);
    // After a stop the speed climbs from 0 by 1/180 a tick and is clamped at the cruise speed: 0.5
    // is reached after about 90 ticks. The ramp runs even while the dock timer holds off the
    // cuboid test.
    if (speed < cruise) {
        speed = speed + 0.00555555616f;
        if (speed > cruise) speed = cruise;
        set_df32(t, slot, dfp::kSpeed, speed);
    }
    if (pvar_read_u16(t, slot, dfp::kDockTimer) != 0) return;
    const Ps2Vec& p = t[slot].position;
    for (uint64_t k = 0; k < 4; ++k) {
        const int32_t v = di32(t, slot, dfp::kVolumes + 4 * k);
        if (v == -1 || !point_in_level_cuboid(ctx, v, {h(p.x), h(p.y), h(p.z)})) continue;
        // The first listed cuboid that holds the flyer wins. Position and heading are saved before
        // any dock movement, because dock_return steers back to exactly these.
        pvar_write_vec4(t, slot, dfp::kEntry, t[slot].position);
        t[slot].pvars[dfp::kDock] = static_cast<uint8_t>(DockState::Approach);
        t[slot].pvars[dfp::kVolume] = wrapping_cast<uint8_t>(v);
        set_df32(t, slot, dfp::kTurnRate, 0.0f);
        pvar_write_f32(t, slot, dfp::kEntryHeading, t[slot].rotation.z);
        t[slot].state = 3;
        // The long pause holds the flyer routine off its path for the whole stop; dock_return ends
        // it by writing 0.
        pvar_write_u32(t, slot, dfp::kPause, wrapping_cast<uint32_t>(scaled(ctx, 36000)));
        return;
    }
}

// Approach and return share these limits and the stored rate, which is zeroed before each of the
// two turns so that nothing carries over from the one before.
void dock_turn(ServicesContext& ctx, uint64_t slot, float target) {
    moby_turn_damped(ctx, slot, target, 0.000290888245f, 0.000872664736f, 0.0523598827f, dfp::kTurnRate);
}

void dock_approach(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const formats::LevelShape* volume = dock_volume(ctx, t[slot].pvars[dfp::kVolume]);
    if (volume == nullptr) return;
    const float target = formats::shape_float(*volume, 120);
    dock_turn(ctx, slot, target);
    const std::array<float, 3> c = formats::shape_centre(*volume);
    // Arrival needs both a flat gap under 1 and a heading within 10 degrees. It is judged before
    // this tick's step, which still runs on the arrival tick.
    if (flat_gap(t[slot].position, c[0], c[1]) < 1.0f && heading_error(h(t[slot].rotation.z), target) < 0.17453292f) {
        t[slot].pvars[dfp::kDock] = static_cast<uint8_t>(DockState::Wait);
        pvar_write_u16(t, slot, dfp::kDockTimer, saturating_cast<uint16_t>(static_cast<float>(scaled(ctx, 300))));
    }
    Ps2Vec& p = t[slot].position;
    const float dx = c[0] - h(p.x), dy = c[1] - h(p.y), dz = c[2] - h(p.z);
    // At the exact centre the length is 0 and must not be divided by. Otherwise the step is 0.05
    // long: an offset of (3, 4, 0) has length 5, so k is 0.01 and the move (0.03, 0.04, 0).
    if (dx != 0.0f || dy != 0.0f || dz != 0.0f) {
        const float k = 0.05f / host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
        p.x = f(h(p.x) + dx * k);
        p.y = f(h(p.y) + dy * k);
        p.z = f(h(p.z) + dz * k);
    }
    p.w = f(formats::shape_float(*volume, 60));
}

void dock_return(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float target = df32(t, slot, dfp::kEntryHeading);
    dock_turn(ctx, slot, target);
    const Ps2Vec entry = pvar_read_vec4(t, slot, dfp::kEntry);
    // The heading must come within 2 degrees here, against 10 on approach, so the flyer takes up
    // its path close to its old heading.
    if (flat_gap(t[slot].position, h(entry.x), h(entry.y)) < 1.0f &&
        heading_error(h(t[slot].rotation.z), target) < 0.0349065848f) {
        t[slot].pvars[dfp::kDock] = static_cast<uint8_t>(DockState::Cruise);
        // The entry point lies inside the cuboid, so with the timer at 0 the next dock_cruise
        // would catch the flyer again at once.
        pvar_write_u16(t, slot, dfp::kDockTimer, saturating_cast<uint16_t>(static_cast<float>(scaled(ctx, 600))));
        set_df32(t, slot, dfp::kTurnRate, 0.0f);
        set_df32(t, slot, dfp::kSpeed, 0.0f);
        pvar_write_u32(t, slot, dfp::kPause, 0);
    }
    Ps2Vec& p = t[slot].position;
    const float dx = h(entry.x) - h(p.x), dy = h(entry.y) - h(p.y), dz = h(entry.z) - h(p.z);
    const float d = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    if (d != 0.0f) {
        // The last step is cut to the distance left, so the flyer lands on the entry point instead
        // of passing it: with d at 0.03, k is 1.
        const float step = d < 0.05f ? d : 0.05f;
        const float k = step / d;
        p.x = f(h(p.x) + dx * k);
        p.y = f(h(p.y) + dy * k);
        p.z = f(h(p.z) + dz * k);
    }
    p.w = entry.w;
}

void dock_machine(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint16_t timer = pvar_read_u16(t, slot, dfp::kDockTimer);
    // The timer drops before the switch, so the states see the new value: a wait of 300 starts the
    // return on the 300th tick after it was written.
    if (timer != 0) pvar_write_u16(t, slot, dfp::kDockTimer, static_cast<uint16_t>(timer - 1));
    switch (t[slot].pvars[dfp::kDock]) {
        case 0: dock_cruise(ctx, slot); break;
        case 1: dock_approach(ctx, slot); break;
        case 2:
            if (pvar_read_u16(t, slot, dfp::kDockTimer) == 0) {
                set_df32(t, slot, dfp::kTurnRate, 0.0f);
                t[slot].pvars[dfp::kDock] = static_cast<uint8_t>(DockState::Return);
            }
            break;
        case 3: dock_return(ctx, slot); break;
        default: break;
    }
}

bool two_rotors(uint16_t c) { return c == 488 || c == 493; }

void dock_rotors(ServicesContext& ctx, uint64_t slot, uint8_t start_state) {
    MobyArray& t = ctx.table;
    const uint16_t c = t[slot].class_id;
    if (c == 490) return;
    // The manipulators must be installed before any rotation is set on them, so the first tick
    // only installs and zeroes; turning begins on the next.
    if (start_state == 0) {
        joint_manip_install(ctx, slot, 0, slot, dfp::kManip0);
        set_df32(t, slot, dfp::kRotor0, 0.0f);
        if (two_rotors(c)) {
            joint_manip_install(ctx, slot, 1, slot, dfp::kManip1);
            set_df32(t, slot, dfp::kRotor1, 0.0f);
        }
        return;
    }
    const uint32_t axis = (c == 466 || c == 480) ? 0 : 2;
    // The step is a thirtieth of a turn, so a rotor goes round in 30 ticks.
    const float a0 = wrap_angle(df32(t, slot, dfp::kRotor0) + 0.209439531f);
    set_df32(t, slot, dfp::kRotor0, a0);
    moby_set_joint_axis_rotation(ctx, slot, slot, dfp::kManip0, a0, axis);
    if (two_rotors(c)) {
        const float a1 = wrap_angle(df32(t, slot, dfp::kRotor1) + 0.209439531f);
        set_df32(t, slot, dfp::kRotor1, a1);
        moby_set_joint_axis_rotation(ctx, slot, slot, dfp::kManip1, a1, 2);
    }
}

void dock_carry(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> l = linked_moby(t, slot);
    if (!l) return;
    t[*l].spawn_mark = 127;
    const uint16_t c = t[slot].class_id;
    if (c != 480 && c != 494) return;
    const float a = c == 480 ? 0.5f : 0.0f;
    const float b = c == 480 ? -5.0f : -2.0f;
    const MobyRecord& m = t[slot];
    const Ps2Vec own = m.position;
    const Ps2Vec rot = m.rotation;
    const auto& mx = m.matrix;
    MobyRecord& r = t[*l];
    // The offset follows the flyer's own axes, a along the one at matrix[0] and b along the one at
    // matrix[8]. With unturned axes class 480 puts the moby 0.5 along x and 5 below, class 494
    // puts it 2 below.
    r.position = {f(h(own.x) + a * h(mx[0]) + b * h(mx[8])), f(h(own.y) + a * h(mx[1]) + b * h(mx[9])),
                  f(h(own.z) + a * h(mx[2]) + b * h(mx[10])), own.w};
    r.rotation = rot;
    if (c == 480) r.rotation.y = f(wrap_angle(h(rot.y) + 1.57079633f));
    moby_anim_advance(ctx, *l);
    // The refresh must follow the position write, or the grid would still go by the old place.
    moby_refresh_grid(ctx.game, t, ctx.classes, *l);
    t[*l].flags |= 0x0006;
}

void area_hit(ServicesContext& ctx, uint64_t slot, float radius, float damage) {
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = slot;
    // These bits include 0x10000, which the mask in dock_hit accepts, and source kind 1 is not the
    // kind refused there.
    hit.hit_kind = 0x810000;
    hit.strength = f(damage);
    collision_query_ctx(ctx, f(radius), ctx.table[slot].position, 0x10, 1, slot, hit);
}

Ps2Vec raised(const Ps2Vec& p) { return {p.x, p.y, f(h(p.z) + 0.75f), p.w}; }

void throw_debris(ServicesContext& ctx, uint64_t slot) {
    for (const uint16_t piece : debris_of(ctx.table[slot].class_id)) {
        const MobyRecord& m = ctx.table[slot];
        const Ps2Vec position = m.position;
        const Ps2Vec rotation = m.rotation;
        // 0.075 along the flyer's first axis plus 0.08 upward: an axis of (1, 0, 0) gives (0.075,
        // 0, 0.08).
        Ps2Vec velocity{f(0.075f * h(m.matrix[0])), f(0.075f * h(m.matrix[1])), f(0.075f * h(m.matrix[2]) + 0.08f),
                        f(0.0f)};
        Ps2Vec spin{};
        spawn_moby_spread(ctx, slot, piece, position, rotation, scaled(ctx, 90), 0, velocity, spin, Ps2Vec{});
    }
}

void dock_destroy(ServicesContext& ctx, uint64_t slot) {
    uint32_t& kills = ctx.game.console_globals[kDockFlyerKillsWord];
    kills = wrapping_add(kills, 1u);
    // The count is shared by all the flyer classes. From the tenth kill on, each further one
    // raises the flag again.
    if (wrapping_cast<int32_t>(kills) >= 10) story_flag_raise(ctx, kDockFlyerStoryFlag);
    MobyArray& t = ctx.table;
    const uint16_t c = t[slot].class_id;
    const auto blast = [&](const ExplosionRecord& r) { explode_at(ctx, r, slot, raised(t[slot].position), 0); };
    switch (c) {
        case 493:
            for (uint32_t j = 0; j < 2; ++j) {
                const HostVec4 w = moby_joint_world(ctx, slot, j);
                spawn_explosion_fx(ctx, kJointBurst, 1.0f, 13.0f, slot, {f(w[0]), f(w[1]), f(w[2] + 0.75f), f(w[3])},
                                   -1);
            }
            blast(kBlastA);
            push_moby_event(ctx, 1, 0, slot);
            area_hit(ctx, slot, 6.0f, 2.0f);
            break;
        case 485:
            area_hit(ctx, slot, 4.0f, 1.0f);
            blast(kBlastB);
            push_moby_event(ctx, 1, 0, slot);
            break;
        case 486:
            area_hit(ctx, slot, 4.0f, 1.0f);
            blast(kBlastB);
            break;
        case 498:
        case 555:
            blast(kBlastB);
            push_moby_event(ctx, 0, 0, slot);
            break;
        case 466:
        case 480:
        case 488:
        case 490:
        case 494:
        case 495:
            blast(kBlastB);
            push_moby_event(ctx, 1, 0, slot);
            break;
        default: break;
    }
    // Both words are set before the update tests kDestroyed, so dock_hidden begins hiding the
    // flyer on this same tick.
    pvar_write_u32(t, slot, dfp::kHidden, wrapping_cast<uint32_t>(scaled(ctx, 600)));
    pvar_write_u32(t, slot, dfp::kDestroyed, 1);
    throw_debris(ctx, slot);
}

// Whether the moby's current damage entry destroys it: its own, carrying a
// bit of 0x210000, not of kind 2.
bool dock_hit(const ServicesContext& ctx, uint64_t slot) {
    // The slot number alone is not enough: it may lie past the table or name an entry aimed at
    // another moby, so both are checked before the hit bits count.
    const uint8_t s = ctx.table[slot].damage_slot;
    const DamageTable& damage = ctx.game.damage_table;
    if (s >= damage.records.size()) return false;
    const DamageRecord& r = damage.records[s];
    if (r.target != slot) return false;
    return (wrapping_cast<uint32_t>(r.hit_kind) & 0x210000u) != 0 && r.source_kind != 2;
}

float sane(Ps2Float v) {
    const float x = h(formats::ps2_to_ieee(v));
    return x;
}

void dock_hidden(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> l = linked_moby(t, slot);
    const uint32_t timer = pvar_read_u32(t, slot, dfp::kHidden);
    bool show = false;
    // With 1 left the counter goes to 0 and the camera test runs in the same tick. From then on
    // the test repeats each tick until it passes.
    if (timer >= 2) {
        pvar_write_u32(t, slot, dfp::kHidden, timer - 1);
    } else {
        pvar_write_u32(t, slot, dfp::kHidden, 0);
        const Ps2Vec& p = t[slot].position;
        const float a = host::angle_of(h(p.y) - sane(ctx.view_position.y), h(p.x) - sane(ctx.view_position.x));
        // The angle between the camera's heading and the direction from camera to flyer. With yaw
        // 0, a flyer at angle 3.0 reappears, while one at 1.0 is in front and stays hidden.
        float e = h(ctx.camera_yaw) - a;
        if (e < 0.0f) e = -e;
        if (e > host::kPi) e = host::kTwoPi - e;
        show = e > 1.57079633f;
    }
    MobyRecord& m = t[slot];
    if (show) {
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        // Hiding overwrote this field with 0, so its value is fetched again from the class
        // template.
        m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        m.flags &= static_cast<uint16_t>(~0x0041u);
        // Clearing this word ends the hiding: the update returns before dock_hidden from the next
        // tick on.
        pvar_write_u32(t, slot, dfp::kDestroyed, 0);
        if (l) t[*l].flags &= static_cast<uint16_t>(~0x0041u);
        t[slot].flags |= 0x1000;
        return;
    }
    m.kept_in_grid = 0;
    m.flags |= 0x0041;
    if (l) t[*l].flags |= 0x0041;
    t[slot].flags &= static_cast<uint16_t>(~0x1000u);
}

}  // namespace

void dedaza_dock_flyer_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The offsets used here all lie below kBlock, so this one check covers the reads and writes
    // that follow.
    if (t[slot].pvars.size() < dfp::kBlock) return;
    // Read before anything can change the state, so dock_rotors still recognises the first tick
    // after the flyer routine and the dock machine have run.
    const uint8_t s = t[slot].state;
    if (s == 0) dock_start(ctx, slot);
    flyer_group_update(ctx, slot);
    if (t[slot].class_id != kDockFlyerNoDockClass) dock_machine(ctx, slot);
    dock_rotors(ctx, slot, s);
    dock_carry(ctx, slot);
    if (t[slot].damage_slot != 255 && dock_hit(ctx, slot)) dock_destroy(ctx, slot);
    // Reset whether or not the hit counted, so a damage entry is judged once and not again on the
    // next tick.
    t[slot].damage_slot = 255;
    if (pvar_read_u32(t, slot, dfp::kDestroyed) == 0) return;
    dock_hidden(ctx, slot);
}

}  // namespace qz::game
