/*
 * Drives a tank made of a body and up to two part mobys that copy its pose. Each tick takes hits,
 * picks a target and turns the turret, runs the body's state, and last records the motion between
 * the old and new pose. The aiming step stores the target in the body's variables, and the states
 * read it from there, so it must run before them. The tank starts on patrol, or hidden until a
 * trigger or a barrier lets it out, and then changes between patrol and firing by distance.
 * Shooting, smoke and hits are left to a combat object passed in by the caller.
 */
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"

#include <array>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
namespace pv = tank_pv;
namespace st = tank_state;
using ch::pvar_f32;
using ch::pvar_i32;
using ch::set_pvar_f32;

constexpr float kTankPi = 3.14159265f;
constexpr float kTankTwoPi = 6.28318531f;
constexpr Ps2Float kTankCruise{0x3d088889u};  // 1/30 unit a tick
// Change of speed per tick: from rest the cruise speed of 1/30 is reached in 60 ticks.
constexpr float kTankSpeedStep = 0.0005555556f;
// Radians: the body's turn gains 0.075 degrees per tick each tick, up to 3 degrees per tick.
constexpr float kTankTurnRate = 0.0013089972f, kTankTurnTop = 0.052359883f;
// Radians again: the turret gains 0.2 degrees per tick each tick, up to 9, for yaw and pitch
// alike.
constexpr float kTurretRate = 0.003490659f, kTurretTop = 0.15707964f;
// The pitch is held between -45 and 20 degrees.
constexpr float kTurretPitchDown = -0.7853982f, kTurretPitchUp = 0.34906584f;
// The gap between the two ranges stops the state from flickering: a target at 21 units neither
// starts the firing nor ends it.
constexpr float kTankFireRange = 20.0f, kTankCeaseRange = 22.0f;
constexpr float kTankPieceTurn = 0.2617994f;  // 15 degrees

// The barrier pieces' second vector, by class - 588.
constexpr std::array<std::array<float, 3>, 11> kTankBarrierRows{{{1.629f, -1.341f, 11.48f},
                                                                 {1.299f, -5.558f, 11.48f},
                                                                 {0.629f, -2.527f, 3.409f},
                                                                 {0.019f, -6.19f, 3.409f},
                                                                 {3.196f, -2.105f, 7.784f},
                                                                 {2.11f, -3.013f, 2.625f},
                                                                 {4.33f, -6.449f, 7.397f},
                                                                 {3.286f, -6.925f, 2.96f},
                                                                 {1.539f, -1.071f, 13.144f},
                                                                 {1.596f, -2.512f, 8.359f},
                                                                 {0.885f, -5.824f, 8.224f}}};

// The barrier post's blast: shells of 12 and 8, no hit.
constexpr ExplosionRecord kTankBarrierBlast{0.0f, 0.0f, 12.0f, 8.0f, 9.0f, 1.0f, 15.0f, 50, 60, 60, 0, -1, 1};

// Keeps the bit pattern, so negative values such as a voice of -1 read back unchanged.
void tank_set_i32(MobyArray& t, uint64_t moby, uint64_t at, int32_t v) {
    pvar_write_u32(t, moby, at, wrapping_cast<uint32_t>(v));
}

// Sequence s from frame 0 with a blend of n scaled frames, unless it is the
// one most recently asked for.
void tank_anim(ServicesContext& ctx, uint64_t moby, uint8_t s, int32_t n) {
    moby_play_anim_if_new(ctx, moby, s, 0, ch::scaled_frames(ctx, n));
}

// Turns a stored number into a table index, or nothing when it is negative or past the end. The
// 64-bit argument lets callers subtract 1 from any 32-bit value without overflow.
std::optional<uint64_t> tank_moby(const MobyArray& t, int64_t n) {
    if (n < 0 || static_cast<uint64_t>(n) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// The valid parts, the first first.
std::vector<uint64_t> tank_parts(const ServicesContext& ctx, uint64_t moby) {
    // Holds none, one or two indices, since a link that leads to no table row is left out. Callers
    // can therefore loop over it without checks of their own.
    std::vector<uint64_t> out;
    for (uint64_t at : {pv::kPartA, pv::kPartB})
        if (const std::optional<uint64_t> p = tank_part(ctx, moby, at)) out.push_back(*p);
    return out;
}

// Gives 0 for a zero vector. Negative zeros compare equal to 0 and are caught too, where atan2
// could return pi for them.
float tank_angle_of(float y, float x) { return (x == 0.0f && y == 0.0f) ? 0.0f : host::atan2_f32(y, x); }

// Without a usable patrol path the tank keeps its position but still enters the patrol state.
void tank_start_patrol(ServicesContext& ctx, uint64_t moby) {
    if (const std::optional<Ps2Vec> p = tank_path_first_point(ctx, moby, pv::kPatrolPath)) ctx.table[moby].position = *p;
    ctx.table[moby].state = st::kPatrol;
    tank_anim(ctx, moby, 1, 0);
}

// The parts have positions of their own, so moving the body alone would leave them behind until
// the next drive.
void tank_place(ServicesContext& ctx, uint64_t moby, const Ps2Vec& point) {
    const std::vector<uint64_t> parts = tank_parts(ctx, moby);
    ctx.table[moby].position = point;
    for (uint64_t p : parts) ctx.table[p].position = point;
}

void tank_show(ServicesContext& ctx, uint64_t moby) {
    // Clears the bits 0x40 and 0x01 and leaves the rest, such as the 0x4000 and 0x8000 that the
    // parts are given when spawned.
    ctx.table[moby].flags &= static_cast<uint16_t>(~0x41u);
    for (uint64_t p : tank_parts(ctx, moby)) ctx.table[p].flags &= static_cast<uint16_t>(~0x41u);
}

// Undoes tank_show and also takes body and parts out of the grid. With release set, the body loses
// flag 0x1000 as well, which tank_activate gives back.
void tank_hide(ServicesContext& ctx, uint64_t moby, bool release) {
    MobyArray& t = ctx.table;
    for (uint64_t p : tank_parts(ctx, moby)) {
        t[p].flags |= 0x41u;
        t[p].kept_in_grid = 0;
    }
    t[moby].flags |= 0x41u;
    t[moby].kept_in_grid = 0;
    if (release) t[moby].flags &= static_cast<uint16_t>(~0x1000u);
    tank_anim(ctx, moby, 0, 0);
}

void tank_activate(ServicesContext& ctx, uint64_t moby, int32_t kind) {
    MobyArray& t = ctx.table;
    // Hiding and spawning set this byte to 0; the parts get their class's own value back here.
    for (uint64_t p : tank_parts(ctx, moby)) t[p].kept_in_grid = class_grid_byte(ctx, t[p].class_id);
    t[moby].flags |= 0x1000u;
    // Without a target the state is left as it is, so a tank coming from the hidden state runs
    // that state again next tick and starts its patrol once a target is found.
    if (kind == static_cast<int32_t>(kNoTarget)) return;
    t[moby].state = st::kPatrol;
    tank_anim(ctx, moby, 1, 10);
}

// The point the state changes measure to: the target moby's position, else
// the stored target position.
Ps2Vec tank_target_point(const ServicesContext& ctx, uint64_t moby) {
    // The stored number is the index plus 1, so 0 becomes -1 and gives no moby. The stored
    // position is then used instead.
    const std::optional<uint64_t> m = tank_moby(ctx.table, int64_t{pvar_i32(ctx.table, moby, pv::kTargetMoby)} - 1);
    return m ? ctx.table[*m].position : pvar_read_vec4(ctx.table, moby, pv::kTargetPosition);
}

// Flat distance: height plays no part in starting or ending the fire.
float tank_target_distance(const ServicesContext& ctx, uint64_t moby) {
    const Ps2Vec a = ctx.table[moby].position, b = tank_target_point(ctx, moby);
    const float dx = ch::f(b.x) - ch::f(a.x), dy = ch::f(b.y) - ch::f(a.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Step 1 of the start: a part for each empty slot.
void tank_spawn_parts(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    for (uint64_t at : {pv::kPartA, pv::kPartB}) {
        // A slot that already leads to a table row is kept, so no second part is made for it.
        if (tank_part(ctx, moby, at)) continue;
        const SlotSpawn s = spawn_moby(ctx, kTankPartClass);
        // When no moby could be had, the slot stays empty and the tank goes on without that part.
        if (!s.taken) continue;
        MobyRecord& p = t[s.slot];
        p.activation_distance = 64;  // the 16-bit word 320 with the always-active byte
        p.always_active = 1;
        p.spawn_mark = 64;
        // Both parts carry 0x4000; the second has 0x8000 in addition.
        p.flags = at == pv::kPartA ? 0x4000u : 0xC000u;
        // The parts take the hero's render word and colour when he is found, otherwise zero and an
        // even grey.
        if (ctx.hero_found) {
            p.render_word = t[ctx.hero_slot].render_word;
            p.colour = t[ctx.hero_slot].colour;
        } else {
            p.render_word = 0;
            p.colour = {0x40, 0x40, 0x40, 0x40};
        }
        p.position = t[moby].position;
        p.kept_in_grid = 0;
        moby_play_anim(ctx, s.slot, 0, 0, 0);
        moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
        // Stored as index plus 1, so that a zeroed field means no part.
        pvar_write_u32(t, moby, at, narrow<uint32_t>(s.slot + 1));
    }
}

// Class 472 is the post, which explodes; 588 to 598 are the eleven pieces that have a row in the
// table above.
bool tank_barrier_class(uint16_t c) { return c == 472 || (c >= 588 && c <= 598); }

// The barrier's group members, when the barrier moby names a group in use.
std::vector<uint16_t> tank_barrier_group(const ServicesContext& ctx, uint64_t moby) {
    // Used as it stands, without the subtraction that the part and target numbers need.
    const std::optional<uint64_t> b = tank_moby(ctx.table, pvar_i32(ctx.table, moby, pv::kBarrier));
    if (!b) return {};
    const uint8_t g = ctx.table[*b].group;
    const auto& groups = ctx.game.groups.groups;
    if (g >= groups.size() || !groups[g]) return {};
    // Returned by value, so the callers can remove mobys while walking the list without it
    // changing under them.
    return *groups[g];
}

// A level table too short to hold byte 46 counts as barrier not yet broken.
uint8_t tank_level_byte46(const GameState& g) { return g.level_bytes.size() < 47 ? 0 : g.level_bytes[46]; }

// Chooses the first state. A trigger goes before a barrier, and with neither, or with a barrier
// broken earlier, the tank patrols at once. The rest fills in the starting values of the block.
void tank_start(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // Has to come before the choice of state, because hiding the tank also hides the parts made
    // here.
    tank_spawn_parts(ctx, moby);
    joint_manip_install(ctx, moby, 0, moby, pv::kTurretManip);
    t[moby].flags |= 0x1000u;
    pvar_write_f32(t, moby, pv::kCruise, kTankCruise);
    const int32_t trigger = pvar_i32(t, moby, pv::kTrigger), barrier = pvar_i32(t, moby, pv::kBarrier);
    if (trigger >= 1) {
        t[moby].state = st::kHidden;
        tank_hide(ctx, moby, true);
    } else if (barrier < 1) {
        tank_start_patrol(ctx, moby);
    } else if (tank_level_byte46(ctx.game) == 0) {
        t[moby].state = st::kBarrier;
        // Flag 0x1000 is kept here, unlike for the triggered tank, which is hidden with release.
        tank_hide(ctx, moby, false);
    } else {
        // Broken before: the barrier goes now.
        for (uint16_t m : tank_barrier_group(ctx, moby)) {
            // The tank itself may be in the group and must not be removed with the barrier.
            if (m == moby || m >= t.size()) continue;
            if (t[m].state < 127 && tank_barrier_class(t[m].class_id)) despawn_moby(ctx, m);
        }
        tank_start_patrol(ctx, moby);
    }
    for (uint64_t at : {64u, 68u, 72u, 76u}) pvar_write_u32(t, moby, at, 0);
    pvar_write_u8(t, moby, 41, 0);
    pvar_write_u8(t, moby, 40, 3);
    set_pvar_f32(t, moby, 48, 3.0f);
    pvar_write_u8(t, moby, 42, 12);
    // Any value but 2 keeps the tank; a 2 makes the next tick remove it with its parts.
    pvar_write_u8(t, moby, pv::kRemove, 1);
    set_pvar_f32(t, moby, pv::kHealth, 9.0f);
    // Sets one bit and keeps what the byte already holds.
    pvar_write_u8(t, moby, 62, static_cast<uint8_t>(ch::pvar_u8(t, moby, 62) | 2u));
    set_pvar_f32(t, moby, pv::kPitch, 0.0f);
    pvar_write_f32(t, moby, pv::kYaw, t[moby].rotation.z);
    pvar_write_u8(t, moby, 88, 14);
    pvar_write_u8(t, moby, 90, 13);
}

void tank_hidden(ServicesContext& ctx, uint64_t moby) {
    const MobyArray& t = ctx.table;
    const std::optional<uint64_t> trig = tank_moby(t, pvar_i32(t, moby, pv::kTrigger));
    // Compares the bits of the trigger's first field with 1.0, so a value just below it does not
    // release the tank. A trigger with fewer than four bytes of variables counts as not reached.
    if (!trig || t[*trig].pvars.size() < 4 || pvar_read_u32(t, *trig, 0) != 0x3f800000u) return;
    if (const std::optional<Ps2Vec> p = tank_path_first_point(ctx, moby, pv::kTriggerPath)) tank_place(ctx, moby, *p);
    tank_show(ctx, moby);
    tank_activate(ctx, moby, pvar_i32(t, moby, pv::kTargetKind));
}

// A launch vector at a random angle of up to 15 degrees off +x, rising.
Ps2Vec tank_launch(ServicesContext& ctx) {
    // Each launch takes two draws, the angle and then the rise. The level part is always 0.25
    // units per tick; the rise lies between about 0.133 and 0.2, that is 8 to 12 units per second
    // at 60 ticks.
    const float a = ch::f(ps2_rand_float(ctx.seed, ch::w(-kTankPieceTurn), ch::w(kTankPieceTurn)));
    const float s = ch::f(ps2_rand_float(ctx.seed, ch::w(0.13333334f), ch::w(0.20000002f)));
    return ch::point(host::cos_f32(a) * (15.0f / 60.0f), host::sin_f32(a) * (15.0f / 60.0f), s, 0.0f);
}

// The unit-cube point carried into the cuboid (the point itself without one).
Ps2Vec tank_cube_point(const ServicesContext& ctx, int32_t cuboid, float u, float v, float w) {
    // Reads the shape as a matrix: three axis rows at byte offsets 0, 16 and 32 and the
    // translation at 48. The point (0, 0, 0) gives the translation itself, and (1, 0, 0) gives it
    // plus the first row. With coordinates between -1 and 1, the result stays inside the cuboid.
    const formats::LevelShape* box =
        ctx.game.shared_level_record == nullptr
            ? nullptr
            : formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (box == nullptr) return ch::point(u, v, w, 1.0f);
    std::array<float, 3> p{};
    for (size_t k = 0; k < 3; ++k)
        p[k] = ((u * formats::shape_float(*box, 4 * k) + v * formats::shape_float(*box, 16 + 4 * k)) +
                w * formats::shape_float(*box, 32 + 4 * k)) +
               formats::shape_float(*box, 48 + 4 * k);
    return ch::point(p[0], p[1], p[2], 1.0f);
}

void tank_rubble(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t cuboid = pvar_i32(t, moby, pv::kRubbleCuboid);
    // Stops early to leave mobys for the rest of the level: with 52 free and each spawn using one,
    // three pieces are made and 49 stay free. A spawn that fails uses up its turn in the loop.
    for (int n = 0; n < 40 && t.free_count >= 50; ++n) {
        const uint32_t r = rand_field15(rand_next(ctx.seed));
        // Of the 255 remainders, 128 are even, so class 785 comes up slightly more often than 784.
        const SlotSpawn s = spawn_moby(ctx, (r % 255u) % 2u == 0 ? 785 : 784);
        if (!s.taken) continue;
        const Ps2Float rx = ps2_rand_angle(ctx.seed), ry = ps2_rand_angle(ctx.seed), rz = ps2_rand_angle(ctx.seed);
        t[s.slot].rotation = {rx, ry, rz, Ps2Float{}};
        // The three draws stand in statements of their own because the order in which a call's
        // arguments are evaluated is not fixed, and another order would give other points from the
        // same seed.
        const float u = ch::f(ps2_rand_float(ctx.seed, ch::w(-1.0f), ch::w(1.0f)));
        const float v = ch::f(ps2_rand_float(ctx.seed, ch::w(-1.0f), ch::w(1.0f)));
        const float w = ch::f(ps2_rand_float(ctx.seed, ch::w(-1.0f), ch::w(1.0f)));
        t[s.slot].position = tank_cube_point(ctx, cuboid, u, v, w);
        t[s.slot].activation_distance = 255;  // the 16-bit word 511 with the always-active byte
        t[s.slot].always_active = 1;
        t[s.slot].spawn_mark = 64;
        // Drawn before the spin, again to keep the sequence of random numbers fixed.
        const Ps2Vec launch = tank_launch(ctx);
        const Ps2Float spin = ps2_rand_float(ctx.seed, ch::w(60.0f), ch::w(90.0f));
        tumble_init(ctx, s.slot, launch, Ps2Vec{}, ps2_float_to_int(spin));
    }
}

// Whether the launch direction lies within 15 degrees of the direction from
// the member to the camera.
bool tank_throw_faces_camera(const ServicesContext& ctx, const Ps2Vec& at, const Ps2Vec& launch) {
    // A camera coordinate that is not finite is replaced by a limit value first, which keeps the
    // angle below usable.
    const float cx = ch::finite_or_limit(ch::f(ctx.view_position.x)) - ch::f(at.x);
    const float cy = ch::finite_or_limit(ch::f(ctx.view_position.y)) - ch::f(at.y);
    float d = ch::abs_by_compare(tank_angle_of(ch::f(launch.y), ch::f(launch.x)) - tank_angle_of(cy, cx));
    // Both angles lie within half a turn of zero, so their difference can reach a full turn. This
    // takes the short way round: 350 degrees apart becomes 10.
    if (d >= kTankPi) d = kTankTwoPi - d;
    return d < kTankPieceTurn;
}

void tank_throw_barrier(ServicesContext& ctx, uint64_t moby, const std::vector<uint16_t>& members) {
    MobyArray& t = ctx.table;
    for (uint16_t m : members) {
        // Skips the tank itself, numbers outside the table and members whose state is 127 or
        // above.
        if (m == moby || m >= t.size() || t[m].state >= 127) continue;
        const uint16_t c = t[m].class_id;
        if (c == 472) {
            // The blast reads the post's position, so it comes before the removal.
            explode_at(ctx, kTankBarrierBlast, std::nullopt, t[m].position, 0);
            despawn_moby(ctx, m);
        } else if (c >= 588 && c <= 598) {
            const Ps2Vec launch = tank_launch(ctx);
            // The class test above keeps this index between 0 and 10, which is exactly the table's
            // range. Widening the classes needs more rows.
            const std::array<float, 3>& row = kTankBarrierRows[c - 588u];
            const bool faces = tank_throw_faces_camera(ctx, t[m].position, launch);
            // A piece thrown towards the camera gets a smaller number, 10 to 20 against 30 to 45.
            // Both ways take one draw, so the choice does not shift the random sequence.
            const Ps2Float spin = faces ? ps2_rand_float(ctx.seed, ch::w(10.0f), ch::w(20.0f))
                                        : ps2_rand_float(ctx.seed, ch::w(30.0f), ch::w(45.0f));
            tumble_init(ctx, m, launch, ch::point(row[0], row[1], row[2], 0.0f), ps2_float_to_int(spin));
        }
    }
}

// Called each tick while the tank waits behind the barrier, and does nothing until the aiming step
// has stored a target. Then it scatters rubble, throws the barrier, and shows and starts the tank,
// all within one tick.
void tank_break_barrier(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t kind = pvar_i32(t, moby, pv::kTargetKind);
    if (kind == static_cast<int32_t>(kNoTarget)) return;
    const std::vector<uint16_t> members = tank_barrier_group(ctx, moby);
    tank_rubble(ctx, moby);
    tank_throw_barrier(ctx, moby, members);
    if (tank_level_byte46(ctx.game) != 0) push_moby_event(ctx, 6, 0, moby);
    // Remembered in the level's table: a later start finds the byte set, removes what stands of
    // the barrier and patrols at once.
    set_level_byte(ctx, 46, 1);
    // There is no path to start from here, so the parts are brought to where the body already
    // stands.
    tank_place(ctx, moby, t[moby].position);
    tank_show(ctx, moby);
    tank_activate(ctx, moby, kind);
}

// The firing hint: once, while the hero lacks the launcher it hints at.
void tank_fire_hint(ServicesContext& ctx) {
    // Nothing is requested when slot 90's record is already set or item 11 is held. Without an
    // inventory the item test is passed over and the hint is shown.
    if (hint_slot_record(ctx.game.help_state, 90).first != 0) return;
    if (ctx.inventory != nullptr && ctx.inventory->item_byte(11) != 0) return;
    help_request(ctx.game, 8004, 90);
}

void tank_run_state(ServicesContext& ctx, uint64_t moby, TankCombat& combat) {
    MobyArray& t = ctx.table;
    // The aiming step has written this earlier in the same tick, so the states act on the current
    // target.
    const bool no_target = pvar_i32(t, moby, pv::kTargetKind) == static_cast<int32_t>(kNoTarget);
    switch (t[moby].state) {
        case st::kStart:
            tank_start(ctx, moby);
            break;
        case st::kFiring:
            // Drives before firing, so the shot and the range test both use the position reached
            // in this tick.
            zurorad_tank_drive(ctx, moby);
            combat.fire(ctx, moby);
            if (no_target || tank_target_distance(ctx, moby) > kTankCeaseRange) {
                t[moby].state = st::kPatrol;
                tank_anim(ctx, moby, 1, 10);
            }
            break;
        case st::kPatrol:
            zurorad_tank_drive(ctx, moby);
            // The tank drives on in both states; firing adds the shots and another sequence. The
            // first shot comes on the next tick, when the firing state is run.
            if (!no_target && tank_target_distance(ctx, moby) < kTankFireRange) {
                tank_fire_hint(ctx);
                t[moby].state = st::kFiring;
                tank_anim(ctx, moby, 2, 10);
            }
            break;
        case st::kHidden:
            tank_hidden(ctx, moby);
            break;
        case st::kBarrier:
            tank_break_barrier(ctx, moby);
            break;
        case st::kWreck:
            // The wreck still moves along its path, now with smoke.
            zurorad_tank_drive(ctx, moby);
            combat.smoke(ctx, moby);
            break;
        default:
            break;
    }
}

void tank_engine_sound(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t v = pvar_i32(t, moby, pv::kVoice);
    int32_t u = pvar_i32(t, moby, pv::kVolume);
    // Step for a fade over about 60 scaled frames: 1024 / 60 gives 17. The lower bound of 1
    // prevents a division by zero.
    const int32_t d = 1024 / std::max(ch::scaled_frames(ctx, 60), 1);
    const ch::Vec4 m = ch::pvar_vec(t, moby, pv::kMovement);
    // The threshold is 1/600 unit per tick, or 0.1 unit per second at 60 ticks, so tiny movements
    // count as standing still.
    const bool moving = host::sqrt_f32(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) > 0.0016666668f;
    const uint32_t owner = wrapping_cast<uint32_t>(moby);
    // With a sound provider the voice must still belong to this tank; without one, the stored
    // number alone decides.
    const bool owned =
        ctx.sound != nullptr ? v >= 0 && ctx.sound->voice_owned(wrapping_cast<uint32_t>(v), owner) : v != -1;
    if (moving && owned) {
        // The limit is tested before the step is added. With a step of 17 the volume climbs from 1
        // to 1021, then to 1038, and stays there.
        if (u < 1024) u += d;
        if (ctx.sound != nullptr && v >= 0) ctx.sound->set_voice_second(wrapping_cast<uint32_t>(v), wrapping_cast<uint32_t>(u));
        tank_set_i32(t, moby, pv::kVolume, u);
    } else if (moving) {
        // No voice is owned yet, so a new one is asked for and begins at volume 1. If the request
        // gives a negative number, the next moving tick asks again.
        const int32_t voice = push_moby_event(ctx, 1, 4, moby);
        tank_set_i32(t, moby, pv::kVoice, voice);
        if (ctx.sound != nullptr && voice >= 0) ctx.sound->set_voice_second(wrapping_cast<uint32_t>(voice), 1);
        tank_set_i32(t, moby, pv::kVolume, 1);
    } else if (ctx.sound != nullptr) {
        if (!owned) return;
        // The fade ends at 256 and not at 0: below that the voice is released and its number
        // cleared.
        if (u >= 256) {
            u -= d;
            ctx.sound->set_voice_second(wrapping_cast<uint32_t>(v), wrapping_cast<uint32_t>(u));
            tank_set_i32(t, moby, pv::kVolume, u);
        } else {
            ctx.sound->release_voice(wrapping_cast<uint32_t>(v), owner);
            tank_set_i32(t, moby, pv::kVoice, -1);
        }
    } else if (v != -1) {
        // Without a provider the same countdown runs on the stored numbers alone, so the block
        // passes through the same kind of states.
        if (u >= 256) tank_set_i32(t, moby, pv::kVolume, u - d);
        else tank_set_i32(t, moby, pv::kVoice, -1);
    }
}

}  // namespace

// Gives nothing when the path number is not valid or the path has no points; callers then leave
// the position unchanged.
std::optional<Ps2Vec> tank_path_first_point(const ServicesContext& ctx, uint64_t moby, uint64_t offset) {
    const int32_t n = pvar_i32(ctx.table, moby, offset);
    if (!region_index_valid(ctx.game, n)) return std::nullopt;
    const auto& path = ctx.game.path_table[static_cast<size_t>(n)];
    if (path.empty()) return std::nullopt;
    return path.front();
}

// Part links hold the index plus 1, so an empty link of 0 becomes -1 and gives nothing.
std::optional<uint64_t> tank_part(const ServicesContext& ctx, uint64_t moby, uint64_t offset) {
    return tank_moby(ctx.table, int64_t{pvar_i32(ctx.table, moby, offset)} - 1);
}

// Steers towards the current path point, adjusts the speed, moves, sets the height from the ground
// and hands the pose to the parts. Without a valid path it returns early, and then the engine
// sound is not updated either.
void zurorad_tank_drive(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t path = pvar_i32(t, moby, pv::kPatrolPath);
    if (!region_index_valid(ctx.game, path)) return;
    const std::vector<Ps2Vec> points = ctx.game.path_table[static_cast<size_t>(path)];
    if (points.empty()) return;
    const int64_t n = static_cast<int64_t>(points.size());
    // Brings any stored number into the path's range, negative ones included: with 4 points, -1
    // becomes 3 and 5 becomes 1.
    const int64_t i = ((int64_t{pvar_i32(t, moby, pv::kPatrolPoint)} % n) + n) % n;
    const ch::Vec4 goal = ch::vec(points[static_cast<size_t>(i)]);
    const ch::Vec4 at = ch::vec(t[moby].position);
    const float goal_heading = tank_angle_of(goal[1] - at[1], goal[0] - at[0]);
    float heading = ch::f(t[moby].rotation.z), turn = pvar_f32(t, moby, pv::kTurnSpeed);
    // Changes both heading and turn speed in place; they are written back below, so that the turn
    // speed carries over to the next tick.
    angle_seek_accel(goal_heading, kTankTurnRate, kTankTurnRate, kTankTurnTop, heading, turn);
    t[moby].rotation.z = ch::w(heading);
    set_pvar_f32(t, moby, pv::kTurnSpeed, turn);
    float s = pvar_f32(t, moby, pv::kSpeed);
    // Moves the speed towards the cruise value by one step and lands on it exactly once the rest
    // is no more than a step, so it does not swing around it.
    const float c = pvar_f32(t, moby, pv::kCruise);
    if (ch::abs_by_compare(c - s) <= kTankSpeedStep) s = c;
    else s = s < c ? s + kTankSpeedStep : s - kTankSpeedStep;
    set_pvar_f32(t, moby, pv::kSpeed, s);
    // Moves along the heading just turned, not straight at the point, so the tank takes its
    // corners in a curve.
    const float x = at[0] + host::cos_f32(heading) * s, y = at[1] + host::sin_f32(heading) * s;
    const CollisionResult g =
        collision_segment_query(ctx, ch::point(x, y, at[2] + 0.5f, at[3]), ch::point(x, y, 0.01f, at[3]), 2, 0, 0);
    // The probe runs from half a unit above the old height down to 0.01. When it meets nothing,
    // the tank is put at height 0.
    const float z = g.kind == kHitNone ? 0.0f : ch::f(g.point.z);
    t[moby].position = {ch::w(x), ch::w(y), ch::w(z), t[moby].position.w};
    const float gx = goal[0] - x, gy = goal[1] - y;
    // Measured from the new place and without height. The number wraps, so after the last point
    // comes the first again.
    if (host::sqrt_f32(gx * gx + gy * gy) < 0.5f)
        tank_set_i32(t, moby, pv::kPatrolPoint, static_cast<int32_t>((i + 1) % n));
    // Ties the parts' animation to the speed: at the cruise speed of 1/30 they play at 0.5, and
    // the result is held between 0 and 2.
    float anim_speed = s / 0.06666667f;
    anim_speed = anim_speed < 0.0f ? 0.0f : (anim_speed > 2.0f ? 2.0f : anim_speed);
    // Done after the move, so the parts show this tick's pose and not the one before.
    for (uint64_t p : tank_parts(ctx, moby)) {
        t[p].anim.speed = ch::w(anim_speed);
        t[p].rotation = t[moby].rotation;
        t[p].position = t[moby].position;
    }
    tank_engine_sound(ctx, moby);
}

TankAim tank_aim_targets(float dx, float dy, float dz, float heading) {
    TankAim a;
    // The yaw is relative to the body. One turn is enough to bring it back into range: a direction
    // of -3.0 with a heading of 3.0 gives -6.0, which becomes about 0.283.
    float yaw = tank_angle_of(dy, dx) - heading;
    if (!(yaw < kTankPi)) yaw -= kTankTwoPi;
    else if (yaw < -kTankPi) yaw += kTankTwoPi;
    a.yaw = yaw;
    const float level = host::sqrt_f32(dx * dx + dy * dy);
    // Measured from 3 units above the tank's position, and negated, so a higher target gives a
    // negative angle. A target on the tank's level 10 units away gives about 0.291; at 5 units it
    // would be 0.540 and is cut to 0.349.
    float pitch = -tank_angle_of(dz - 3.0f, level);
    pitch = pitch < kTurretPitchDown ? kTurretPitchDown : (pitch > kTurretPitchUp ? kTurretPitchUp : pitch);
    a.pitch = pitch;
    return a;
}

Ps2Vec tank_turret_rotation(float pitch, float yaw) {
    const Ps2Vec qp = quat_from_axis_angle_ps2(ch::w(ch::flushed(pitch)), 1);
    const Ps2Vec qy = quat_from_axis_angle_ps2(ch::w(ch::flushed(yaw)), 2);
    // Quaternion products depend on the order of their factors, so swapping pitch and yaw would
    // tilt the turret differently.
    return quat_mul_ps2(qp, qy);
}

// Finds a target, stores it for the states and turns the turret one step towards it. The speeds
// are kept in the block, so that the turning gathers pace over several ticks.
void zurorad_tank_aim(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t region = pvar_i32(t, moby, pv::kRegion);
    TargetPick pick;
    // A region number of 0 or more is passed on with the flag set to 1; a negative one switches
    // the flag off.
    creature_find_target(pick, ctx, moby, 100.0f, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, moby, pv::kTargetPosition, pick.position);
    pvar_write_u32(t, moby, pv::kTargetKind, pick.mode);
    // When the search finds no moby, the hero's slot is stored if he is known, so distances are
    // then measured to him. Zero is left for neither.
    const uint32_t found = pick.found != 0 ? narrow<uint32_t>(pick.index + 1)
                           : ctx.hero_found  ? narrow<uint32_t>(ctx.hero_slot + 1)
                                             : 0u;
    pvar_write_u32(t, moby, pv::kTargetMoby, found);
    TankAim aim;
    // Without a target the aim keeps its default values, and the turret still goes through the
    // seek below.
    if (pick.mode != kNoTarget) {
        const ch::Vec4 p = ch::vec(t[moby].position), q = ch::vec(pick.position);
        aim = tank_aim_targets(q[0] - p[0], q[1] - p[1], q[2] - p[2], ch::f(t[moby].rotation.z));
    }
    float yaw = pvar_f32(t, moby, pv::kYaw), yaw_speed = pvar_f32(t, moby, pv::kYawSpeed);
    angle_seek_accel(aim.yaw, kTurretRate, kTurretRate, kTurretTop, yaw, yaw_speed);
    set_pvar_f32(t, moby, pv::kYaw, yaw);
    set_pvar_f32(t, moby, pv::kYawSpeed, yaw_speed);
    float pitch = pvar_f32(t, moby, pv::kPitch), pitch_speed = pvar_f32(t, moby, pv::kPitchSpeed);
    angle_seek_accel(aim.pitch, kTurretRate, kTurretRate, kTurretTop, pitch, pitch_speed);
    set_pvar_f32(t, moby, pv::kPitch, pitch);
    set_pvar_f32(t, moby, pv::kPitchSpeed, pitch_speed);
    const Ps2Vec q = tank_turret_rotation(pitch, yaw);
    joint_manip_store(ctx, moby, moby, pv::kTurretManip, {q.x.bits, q.y.bits, q.z.bits, q.w.bits});
}

// Runs one tick in a fixed order: removal, hits, aim, flash, state, motion record. A combat object
// that reports true from its hit step ends the tick there.
void zurorad_tank_tick(ServicesContext& ctx, uint64_t moby, TankCombat& combat) {
    MobyArray& t = ctx.table;
    // Comes first, since even the removal test reads from the block.
    pvar_extend(t, moby, kTankBlock);
    if (ch::pvar_u8(t, moby, pv::kRemove) == 2) {
        // The parts go first because their links are read from the body's own variables.
        for (uint64_t p : tank_parts(ctx, moby)) despawn_moby(ctx, p);
        despawn_moby(ctx, moby);
        return;
    }
    // Copied before anything moves; the motion record at the end needs the old pose.
    const Ps2Vec was = t[moby].position, turned = t[moby].rotation;
    if (combat.take_hits(ctx, moby)) return;
    const std::vector<uint64_t> parts = tank_parts(ctx, moby);
    // Reset after the hits have been taken, so that a hit is not read a second time in the next
    // tick.
    t[moby].damage_slot = 255;
    for (uint64_t p : parts) t[p].damage_slot = 255;
    zurorad_tank_aim(ctx, moby);
    // Read before the flash step, which may change it. The parts so take the body's colour even in
    // a tick in which the flash runs out.
    const uint16_t flash = pvar_read_u16(t, moby, pv::kFlash);
    creature_flash_tick(ctx, moby, pv::kFlash);
    if (flash != 0)
        for (uint64_t p : tank_parts(ctx, moby)) t[p].colour = t[moby].colour;
    tank_run_state(ctx, moby, combat);
    const MobyRecord& m = t[moby];
    const ch::Vec4 a = ch::vec(was), b = ch::vec(m.position);
    // Stores the way moved in this tick with the angles before and after it. It has to follow the
    // state step, which does the moving.
    trigger_record_store(t[moby].pvars, pv::kMotion,
                         {ch::w(b[0] - a[0]), ch::w(b[1] - a[1]), ch::w(b[2] - a[2]), ch::w(b[3] - a[3])},
                         {turned.x, turned.y, turned.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
}

// The combat object lives for this one call, so anything that must last from tick to tick belongs
// in the moby's variables.
void zurorad_tank_update(ServicesContext& ctx, uint64_t moby) {
    TankCombatStandIn combat;
    zurorad_tank_tick(ctx, moby, combat);
}

}  // namespace qz::game
