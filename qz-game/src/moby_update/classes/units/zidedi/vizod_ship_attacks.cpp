/*
 * Runs the boss's attacks and keeps the mobys linked to it in step. Each call of the attack step
 * picks a routine by the phase in `scene_state`; that routine counts down timers in the boss's
 * private block, changes the boss's state and fires missiles, drops mines or opens the tractor
 * beam. The beam state has its own per-tick function, which calls the attack step first and then
 * moves the beam's end, flies the ship and applies damage. The second half spawns, breaks off and
 * places the pieces, the weak point and the shield. Links between mobys are stored as row plus
 * one, so 0 means none.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_attacks.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_effects.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vzp = vizod_ship_pvar;
namespace vzs = vizod_ship_state;
using V3 = hv::Vec3;

constexpr uint32_t kVizodMineJoint = 14;
constexpr uint32_t kVizodLeftLauncher = 16;
constexpr uint32_t kVizodRightLauncher = 18;
constexpr uint32_t kVizodBeamJoint = 19;
// 25 degrees in radians; each missile leaves with this fixed pitch and the boss's own yaw.
constexpr float kVizodMissilePitch = 0.43633232f;
// World units a tick, before the boss's own velocity is added; the aim point is computed with the
// same speed.
constexpr float kVizodMineSpeed = 0.33333334f;

// Durations in this code pass through here before they are stored, so a written 60 is a nominal
// count, scaled by the game's frame time factor, and not always 60 ticks.
int32_t va_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
int32_t va_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}
void va_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v));
}
float va_f(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
// Returns a reference into the live block, so assigning through it stores the byte at once.
uint8_t& va_byte(MobyArray& t, uint64_t row, uint64_t at) { return qz::at(t[row].pvars, at); }
// One tick off a timer, never below 0; the new value.
int32_t va_lower(MobyArray& t, uint64_t row, uint64_t at) {
    // A timer at 1 goes to 0 and returns 0 in the same call, so a timer set to n lapses on the nth
    // call. Zero and negative values both end as 0.
    const int32_t v = va_i32(t, row, at);
    const int32_t lowered = v > 0 ? v - 1 : 0;
    va_set_i32(t, row, at, lowered);
    return lowered;
}
Ps2Vec va_joint(const ServicesContext& ctx, uint64_t row, uint32_t joint) {
    const HostVec4 j = moby_joint_world(ctx, row, joint);
    return {hv::word(j[0]), hv::word(j[1]), hv::word(j[2]), hv::word(j[3])};
}
// Three consecutive lanes of the matrix from `first`; 4 and 8 give the second and third rows.
V3 va_row3(const MobyRecord& m, size_t first) {
    return {hv::load(qz::at(m.matrix, first)), hv::load(qz::at(m.matrix, first + 1)),
            hv::load(qz::at(m.matrix, first + 2))};
}
// A zero vector stays zero instead of dividing by its length. A negative length turns the vector
// round, which the mine's scatter relies on.
V3 va_to_length(const V3& v, float length) {
    const float l = hv::length(v);
    return l == 0.0f ? V3{} : hv::scale(v, length / l);
}

// One shot of the burst's weapon: a mine (the timer 20, with the cooldown
// 240) or a missile (60, with the cooldown 120).
void va_shot(ServicesContext& ctx, uint64_t row, bool with_cooldown) {
    // A weapon byte other than 1 means missiles here. The timer is set after the shot whether or
    // not a moby was spawned, so a failed spawn still uses up its turn in the burst.
    MobyArray& t = ctx.table;
    const bool mine = va_byte(t, row, vzp::kWeapon) == 1;
    if (mine)
        vizod_ship_drop_mine(ctx, row);
    else
        vizod_ship_fire_missile(ctx, row);
    va_set_i32(t, row, vzp::kTimer, va_frames(ctx, mine ? 20 : 60));
    // The cooldown outlasts the timer; the beam phases use it to keep a gap between the last shot
    // and the beam's start or end.
    if (with_cooldown) va_set_i32(t, row, vzp::kShotCooldown, va_frames(ctx, mine ? 240 : 120));
}

// Phase 1 alternates between a pause and a salvo of missiles. Unlike the other phases it counts
// `kBurstLeft` upward: from 0, the eleventh missile brings it to 11, which resets it and sends the
// boss back to cruising for a nominal 300.
void va_phase1(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A timer already at 0 passes straight through; one that reaches 0 on this tick passes as
    // well, so no tick is lost.
    if (va_i32(t, row, vzp::kTimer) != 0 && va_lower(t, row, vzp::kTimer) != 0) return;
    if (t[row].state == vzs::kAttack) {
        vizod_ship_fire_missile(ctx, row);
        va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 60));
        uint8_t& burst = va_byte(t, row, vzp::kBurstLeft);
        burst = wrapping_add(burst, uint8_t{1});
        if (burst == 11) {
            burst = 0;
            t[row].state = vzs::kCruise;
            va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 300));
        }
        return;
    }
    // Bit 0 is set only when the line was really asked for. If the dialogue refuses, the line gets
    // another chance before the next salvo.
    const uint16_t said = pvar_read_u16(t, row, vzp::kSaidLines);
    if ((said & 1u) == 0 && vizod_ship_say_line(ctx, row, 1, 2))
        pvar_write_u16(t, row, vzp::kSaidLines, static_cast<uint16_t>(said | 1u));
    // A short lead-in: the state changes now, but the first missile waits for this timer.
    va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 30));
    t[row].state = vzs::kAttack;
}

// Phase 2 alternates bursts of mines and missiles; phase 7 drops mines without end, ignoring both
// the weapon byte and the burst count.
void va_phase2_or7(ServicesContext& ctx, uint64_t row, uint8_t phase) {
    MobyArray& t = ctx.table;
    if (va_lower(t, row, vzp::kTimer) != 0) return;
    va_set_i32(t, row, vzp::kTimer, 0);
    if (phase == 7) {
        t[row].state = vzs::kCruise;
        vizod_ship_drop_mine(ctx, row);
        va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 20));
        return;
    }
    uint8_t& burst = va_byte(t, row, vzp::kBurstLeft);
    // The count falls before the shot, so a burst drawn as 4 fires three times (4 to 3, 3 to 2, 2
    // to 1) and the fourth pass switches weapons. The test keeps a count of 0 from wrapping to
    // 255.
    if (burst != 0) --burst;
    if (burst == 0) {
        vizod_ship_switch_weapon(t, ctx.seed, row);
        va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 60));
        return;
    }
    va_shot(ctx, row, false);
}

// Phases 3, 5 and 6 add the tractor beam to the shooting. `kBeamTimer` has two roles: in the beam
// state it is the time the beam has left, and outside it the pause before another may start.
void va_beam_phases(ServicesContext& ctx, uint64_t row, uint8_t phase) {
    MobyArray& t = ctx.table;
    // All three timers are lowered on every call, before any branch. Moving one of these calls
    // below an early return would freeze that timer on some ticks.
    const int32_t cooldown = va_lower(t, row, vzp::kShotCooldown);
    const int32_t beam = va_lower(t, row, vzp::kBeamTimer);
    const int32_t timer = va_lower(t, row, vzp::kTimer);
    if (t[row].state == vzs::kBeam) {
        if (beam == 0) {
            // The beam has run out or was cut short, but the state lasts until the cooldown of the
            // last missile is over as well.
            if (cooldown != 0) return;
            // From here this is the pause before the next beam, no longer a duration.
            va_set_i32(t, row, vzp::kBeamTimer, va_frames(ctx, 600));
            va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 120));
            t[row].state = vzs::kAttack;
            push_moby_event(ctx, 5, 0, row);
        } else if (timer == 0 && va_byte(t, row, vzp::kBeamLocked) == 1) {
            vizod_ship_fire_missile(ctx, row);
            va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 60));
            va_set_i32(t, row, vzp::kShotCooldown, va_frames(ctx, 120));
        }
        return;
    }
    // Reached only outside the beam state, so this is where the beam's loop is released after the
    // state has ended. The slot is set to -1 even without a sound service, so the release is not
    // repeated.
    const int32_t voice = va_i32(t, row, vzp::kBeamVoice);
    if (voice != -1) {
        if (ctx.sound != nullptr) ctx.sound->release_voice(std::bit_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
        va_set_i32(t, row, vzp::kBeamVoice, -1);
    }
    const Ps2Vec j = va_joint(ctx, row, kVizodBeamJoint);
    const float d = hv::length(hv::sub(hv::point(j), hv::point(ctx.hero.position)));
    // The beam starts only with the hero strictly between 60 and 100 units from its joint; at 50
    // or 120 the boss goes on shooting.
    if (beam == 0 && d > 60.0f && d < 100.0f) {
        // While a beam is due and the hero is in range, this return also holds back new shots.
        // That lets the timer and the cooldown run out, which steady firing would keep renewing.
        if (timer != 0 || cooldown != 0) return;
        va_set_i32(t, row, vzp::kBeamTimer, va_frames(ctx, 600));
        // The end starts at the emitter itself and is unlocked; the beam state then stretches it
        // toward the hero.
        pvar_write_vec4(t, row, vzp::kBeamEnd, j);
        va_byte(t, row, vzp::kBeamLocked) = 0;
        t[row].state = vzs::kBeam;
        return;
    }
    // Phase 3 has missiles only, with no burst count and no change of weapon.
    if (phase == 3) {
        t[row].state = vzs::kAttack;
        if (timer == 0) {
            vizod_ship_fire_missile(ctx, row);
            va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 60));
            va_set_i32(t, row, vzp::kShotCooldown, va_frames(ctx, 120));
        }
        return;
    }
    if (timer != 0) return;
    uint8_t& burst = va_byte(t, row, vzp::kBurstLeft);
    if (burst != 0) --burst;
    // Changing weapons needs both the count and the cooldown at 0; a cooldown still running means
    // another shot even when the count is used up.
    if (burst != 0 || cooldown != 0) {
        va_shot(ctx, row, true);
        return;
    }
    vizod_ship_switch_weapon(t, ctx.seed, row);
    va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 120));
}

}  // namespace

// Dispatches on the phase, not on the state; the routines write the state themselves. Phases
// without a case, such as 0, do nothing.
void vizod_ship_attack_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t phase = t[row].scene_state;
    switch (phase) {
        case 1: va_phase1(ctx, row); break;
        case 2:
        case 7: va_phase2_or7(ctx, row, phase); break;
        case 3:
        case 5:
        case 6: va_beam_phases(ctx, row, phase); break;
        case 4:
            // Phase 4 has no attacks of the boss's own. It lasts until no escort is left, and then
            // this step itself moves the fight on to phase 5.
            t[row].state = vzs::kCruise;
            if (va_byte(t, row, vzp::kEscorts) == 0) {
                t[row].scene_state = 5;
                vizod_ship_say_line(ctx, row, 27, 2);
                vizod_ship_reset_controlled(t, ctx.game);
            }
            break;
        default: break;
    }
}

// Swaps the weapon and draws the new burst in one step, so the count always belongs to the weapon
// in use. Any value other than 0 changes back to missiles.
void vizod_ship_switch_weapon(MobyArray& table, uint32_t& seed, uint64_t row) {
    uint8_t& weapon = va_byte(table, row, vzp::kWeapon);
    const uint8_t old = weapon;
    weapon = old == 0 ? 1 : 0;
    const uint32_t r = rand_next(seed) & 0x7FFFFFFFu;
    if (old == 0) {
        // The remainder is 0 to 30, so the count is 20 to 50; a draw of 40 gives 9 + 20 = 29.
        // Mines are dropped while cruising.
        va_byte(table, row, vzp::kBurstLeft) = static_cast<uint8_t>(r % 31 + 20);
        table[row].state = vzs::kCruise;
    } else {
        // Missile bursts are much shorter, 4 to 6, and put the boss in the attack state.
        va_byte(table, row, vzp::kBurstLeft) = static_cast<uint8_t>(r % 3 + 4);
        table[row].state = vzs::kAttack;
    }
}

// Fires from the launcher that bit 0 names and then chooses the launcher for the next shot. The
// side is read before the bit changes, and the bit changes even when no missile could be spawned.
void vizod_ship_fire_missile(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    uint8_t& launcher = va_byte(t, row, vzp::kLauncher);
    const bool right = (launcher & 1u) != 0;
    bool toggle = true;
    // In phase 6 the sides no longer alternate strictly: the launcher changes only when the seed
    // was even before the draw. Other phases take no draw here, so the random sequence advances
    // only in this phase.
    if (t[row].scene_state == 6) {
        const uint32_t before = ctx.seed;
        rand_next(ctx.seed);
        toggle = (before & 1u) == 0;
    }
    if (toggle) launcher = static_cast<uint8_t>(launcher ^ 1u);
    const Ps2Vec from = va_joint(ctx, row, right ? kVizodRightLauncher : kVizodLeftLauncher);
    const ControlledMoby& c = ctx.game.controlled;
    const Ps2Vec rotation{hv::word(0.0f), hv::word(kVizodMissilePitch), t[row].rotation.z, hv::word(0.0f)};
    // The boss's current speed is added to the launch speed, so a missile is not overtaken by the
    // ship that fired it. The controlled moby's row goes along with a flag telling whether one is
    // controlled.
    const int32_t made = spawn_shot82(ctx, va_f(t, row, vzp::kSpeed) + 0.3f, 0.3f, row, from, c.flag == 1 ? 1u : 0u,
                                      c.row, rotation, va_frames(ctx, 300));
    if (made != 0) push_moby_event(ctx, 2, 0, row);
}

// Finds a point ahead of the controlled moby, along its heading, for a shot that leaves `start` at
// `speed`. The result is empty when the row is outside the table or its block is shorter than 320
// bytes, so the reads below stay inside the block.
std::optional<Ps2Vec> vizod_ship_aim_point(ServicesContext& ctx, float speed, const Ps2Vec& start) {
    const MobyArray& t = ctx.table;
    const uint64_t s = ctx.game.controlled.row;
    if (s >= t.size() || t[s].pvars.size() < 320) return std::nullopt;
    const MobyRecord& ship = t[s];
    const float yaw = wrap_angle(hv::load(ship.rotation.z) + va_f(t, s, 144));
    const float pitch = wrap_angle(hv::load(ship.rotation.y) + va_f(t, s, 148));
    const float b = va_f(t, s, 100);
    const V3 p = hv::point(ship.position);
    // The distance over the sum of both speeds gives a time, and that time at speed `b` gives the
    // lead. With a distance of 40 and both speeds 1/3, the time is 60 ticks and the lead 20 units.
    const float c = hv::length(hv::sub(hv::point(start), p)) / (speed + b) * b;
    const float cp = host::cos_f32(pitch);
    // The vertical part is negated because a positive pitch points down.
    const V3 ahead{cp * host::cos_f32(yaw), cp * host::sin_f32(yaw), -host::sin_f32(pitch)};
    const V3 at_point = hv::add(p, hv::scale(ahead, c));
    return Ps2Vec{hv::word(at_point[0]), hv::word(at_point[1]), hv::word(at_point[2]), ship.position.w};
}

// With the player's ship present, the mine is thrown at the point ahead of it with some scatter;
// otherwise it goes off in a random direction. In both cases the boss's velocity is added at the
// end, so the throw is relative to the moving boss.
void vizod_ship_drop_mine(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec from = va_joint(ctx, row, kVizodMineJoint);
    const V3 s = hv::point(from);
    V3 v{};
    float w = 0.0f;
    const MobyRecord* ship = vizod_ship_player_ship(ctx);
    // Asked for only once a player's ship was found, since the aim function itself checks neither
    // the class nor the controlled flag.
    const std::optional<Ps2Vec> aim = ship != nullptr ? vizod_ship_aim_point(ctx, kVizodMineSpeed, from) : std::nullopt;
    if (aim) {
        const MobyRecord& m = *ship;
        v = va_to_length(hv::sub(hv::point(*aim), s), kVizodMineSpeed);
        // Scatter runs along the second and third rows of the player's ship's matrix. The two
        // random lengths only set the mix, and so the direction; the third draw then sets the
        // scatter's size, between 1/12 and 1/2.
        const V3 r1 = va_row3(m, 4), r2 = va_row3(m, 8);
        // The three draws share the game's seed, so their order is part of the result: swapping
        // them changes this mine and leaves the values in different roles.
        const float a = hv::load(ps2_rand_float(ctx.seed, hv::word(-0.5f), hv::word(0.5f)));
        const V3 across = va_to_length(r1, a);
        const float b = hv::load(ps2_rand_float(ctx.seed, hv::word(-0.5f), hv::word(0.5f)));
        const V3 up = va_to_length(r2, b);
        const float c = hv::load(ps2_rand_float(ctx.seed, hv::word(0.083333336f), hv::word(0.5f)));
        v = hv::add(v, va_to_length(hv::add(across, up), c));
        w = (hv::load(aim->w) - hv::load(from.w)) +
            (hv::load(qz::at(m.matrix, 7)) + hv::load(qz::at(m.matrix, 11)));
    } else {
        Ps2Vec r{};
        ps2_rand_direction(ctx.seed, hv::word(0.0f), hv::word(0.5f), r);
        v = hv::point(r);
    }
    const Ps2Vec own = pvar_read_vec4(t, row, vzp::kVelocity);
    const V3 sum = hv::add(v, hv::point(own));
    const Ps2Vec velocity{hv::word(sum[0]), hv::word(sum[1]), hv::word(sum[2]), hv::word(w + hv::load(own.w))};
    if (vizod_ship_spawn_mine(ctx, row, from, velocity)) push_moby_event(ctx, 3, 0, row);
}

// Returns false, with nothing written, when no slot was free. Position and velocity are taken as
// given; the caller has already added the boss's motion.
bool vizod_ship_spawn_mine(ServicesContext& ctx, uint64_t row, const Ps2Vec& position, const Ps2Vec& velocity) {
    const SlotSpawn s = spawn_moby(ctx, kVizodShipMineClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    const uint64_t m = s.slot;
    // The block is grown first, because the fields written below reach up to byte 120.
    pvar_extend(t, m, 128);
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(kVizodShipMineClass);
    MobyRecord& mine = t[m];
    mine.state = 0;
    mine.activation_distance = 255;
    mine.always_active = 1;
    mine.spawn_mark = 255;
    mine.scene_state = 0;
    // A tenth of the class's size at the start, or 0 without class data.
    mine.scale = hv::word(c ? hv::load(c->scale) * 0.1f : 0.0f);
    mine.position = position;
    pvar_write_vec4(t, m, 96, velocity);
    // The link back to the boss, as row plus one.
    va_set_i32(t, m, 116, narrow<int32_t>(row + 1));
    pvar_write_u8(t, m, 40, 0);
    pvar_write_f32(t, m, 32, hv::word(20.0f));
    pvar_write_u16(t, m, 36, 20);
    pvar_write_f32(t, m, 48, hv::word(0.5f));
    pvar_write_u8(t, m, 41, 1);
    va_set_i32(t, m, 112, va_frames(ctx, 360));
    anim_unless_current(ctx, m, 1, 10);
    moby_refresh_grid(ctx.game, t, ctx.classes, m);
    // Takes the hero's light and colour when he is in the table; otherwise the spawned values
    // stay.
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[m].render_word = t[ctx.hero_slot].render_word;
        t[m].colour = t[ctx.hero_slot].colour;
    }
    return true;
}

// ---- The tractor beam -----------------------------------------------------------------

namespace {

constexpr uint32_t kVizodBeamHookLevel = 13;
constexpr uint32_t kVizodBeamHookAddress = 0x2ea8c8;
constexpr uint16_t kVizodBeamBlockerClass = 212;
// 22 degrees in radians: up to this difference the dragged ship keeps its own angle.
constexpr float kVizodDragFree = 0.38397244f;

// a + (b - a) scaled to `length` (a itself when b == a).
V3 va_toward(const V3& a, const V3& b, float length) { return hv::add(a, va_to_length(hv::sub(b, a), length)); }

// Locked: the boss turns on the hero, slows, and holds the ship 30 from the
// emitter, turning it toward itself.
void va_beam_drag(ServicesContext& ctx, uint64_t row, const V3& j, float jw) {
    // Runs on each tick of the beam state while the lock byte is set. The beam's end is the point
    // that gets moved; the controlled moby is then put on it, so its own flight does not decide
    // where it is.
    MobyArray& t = ctx.table;
    const V3 hero = hv::point(ctx.hero.position);
    const V3 to = hv::sub(hero, hv::point(t[row].position));
    vizod_ship_turn(ctx, row, hv::heading(to[1], to[0]), -hv::heading(to[2], hv::flat(to)));
    if (MobyRecord* ship = vizod_ship_player_ship(ctx)) ship->scene_state = 1;
    // A fifth of the speed is lost every tick: 0.5 becomes 0.4, then 0.32.
    pvar_write_f32(t, row, vzp::kSpeed, hv::word(va_f(t, row, vzp::kSpeed) * 0.8f));
    const Ps2Vec end = pvar_read_vec4(t, row, vzp::kBeamEnd);
    V3 e = hv::point(end);
    float ew = hv::load(end.w);
    // The point 30 units from the emitter on the line through the beam's present end. An end 40
    // units out is thus drawn inward, and one 20 units out is pushed away.
    const V3 hold = va_toward(j, e, 30.0f);
    const float d = hv::length(hv::sub(hold, hero));
    if (d != 30.0f) {
        // At most a quarter unit a tick, so the ship is pulled in gradually and not snapped into
        // place.
        e = va_toward(e, hold, d < 0.25f ? d : 0.25f);
        // In exact arithmetic this gives `ew` back; only single-precision rounding can change it,
        // so the order of the operations matters.
        ew = ((ew - jw) + jw - ew) + ew;
    }
    const Ps2Vec stored{hv::word(e[0]), hv::word(e[1]), hv::word(e[2]), hv::word(ew)};
    pvar_write_vec4(t, row, vzp::kBeamEnd, stored);
    const ControlledMoby& c = ctx.game.controlled;
    // The beam's end has been stored by now and keeps moving even when there is no ship to drag.
    if (c.flag != 1 || c.row >= t.size()) return;
    // Grown before the angles at 52 and 56 are read, so that they exist in a shorter block too.
    pvar_extend(t, c.row, 320);
    t[c.row].position = stored;
    // The direction from the held ship back to the boss; its heading and pitch are the angles the
    // ship is turned toward.
    const V3 back = hv::sub(hv::point(t[row].position), e);
    pvar_write_f32(t, c.row, 56,
                   hv::word(vizod_ship_drag_angle(va_f(t, c.row, 56), hv::heading(back[1], back[0]))));
    pvar_write_f32(t, c.row, 52,
                   hv::word(vizod_ship_drag_angle(va_f(t, c.row, 52), -hv::heading(back[2], hv::flat(back)))));
}

// Not locked yet: the end point reaches for the hero and catches him.
void va_beam_reach(ServicesContext& ctx, uint64_t row) {
    // Runs until the catch. The player's ship's `scene_state` is put to 0 here and to 1 by the
    // drag.
    MobyArray& t = ctx.table;
    if (MobyRecord* ship = vizod_ship_player_ship(ctx)) ship->scene_state = 0;
    const float speed = va_f(t, row, vzp::kSpeed);
    // Closes a tenth of the gap to 0.5 each tick: from 1.0 the speed goes to 0.95, then 0.905.
    pvar_write_f32(t, row, vzp::kSpeed, hv::word((0.5f - speed) * 0.1f + speed));
    const Ps2Vec end = pvar_read_vec4(t, row, vzp::kBeamEnd);
    const V3 e = hv::point(end);
    const V3 hero = hv::point(ctx.hero.position);
    // One step is 2/3 of a unit and is taken only while the gap is longer, so the end never shoots
    // past the hero. A hero standing 80 units away is reached in about 120 ticks.
    if (hv::length(hv::sub(e, hero)) > 0.6666667f) {
        const V3 moved = va_toward(e, hero, 0.6666667f);
        const float ew = hv::load(end.w);
        pvar_write_vec4(t, row, vzp::kBeamEnd,
                        {hv::word(moved[0]), hv::word(moved[1]), hv::word(moved[2]), hv::word(ew + (0.0f - ew))});
        return;
    }
    // The catch: the timer delays the first missile, and the lock byte makes the next tick drag
    // instead of reach. The line's bit 2 is set only if the line was accepted.
    va_set_i32(t, row, vzp::kTimer, va_frames(ctx, 120));
    const uint16_t said = pvar_read_u16(t, row, vzp::kSaidLines);
    if ((said & 4u) == 0 && vizod_ship_say_line(ctx, row, 23, 4))
        pvar_write_u16(t, row, vzp::kSaidLines, static_cast<uint16_t>(said | 4u));
    va_byte(t, row, vzp::kBeamLocked) = 1;
}

// True when the beam has to end. The caller then zeroes the beam timer, and a later attack step
// leaves the state.
bool va_beam_blocked(ServicesContext& ctx, uint64_t row, const V3& j) {
    MobyArray& t = ctx.table;
    const Ps2Vec end = pvar_read_vec4(t, row, vzp::kBeamEnd);
    const V3 e = hv::point(end);
    // The test starts 8 units out from the emitter, toward the beam's end, and not at the joint
    // itself.
    const V3 s = va_toward(j, e, 8.0f);
    const Ps2Vec from{hv::word(s[0]), hv::word(s[1]), hv::word(s[2]), hv::word(0.0f)};
    const CollisionResult hit = collision_segment_query(ctx, from, end, 0, 1, row);
    if (hit.kind == 0) return true;
    if (hit.kind == 1 && hit.moby_index < t.size() && t[hit.moby_index].class_id == kVizodBeamBlockerClass)
        return true;
    const Ps2Vec sphere{end.x, end.y, end.z, hv::word(1.0f)};
    // Having no view counts as outside it. Being out of view ends the beam only when the boss is
    // not marked always active.
    const bool outside = ctx.view == nullptr || sphere_outside_view(*ctx.view, hv::word(100.0f), sphere);
    if (outside && t[row].always_active == 0) return true;
    return hv::length(hv::sub(s, hv::point(ctx.hero.position))) > 100.0f;
}

void va_beam_draw_request(ServicesContext& ctx, uint64_t row, const Ps2Vec& j) {
    MobyArray& t = ctx.table;
    const V3 to = hv::sub(hv::point(ctx.hero.position), hv::point(t[row].position));
    const float off = wrap_angle(hv::load(t[row].rotation.z) - hv::heading(to[1], to[0]));
    // Nothing is drawn unless the hero is within 60 degrees of the boss's heading, to either side.
    // Written as a negated test, it also returns when the angle is not a number.
    if (!(creature_host::abs_f(off) < 1.0471976f)) return;
    pvar_write_vec4(t, row, kVizodBeamStart, j);
    // Cycles through 0 to 19 with the frame count.
    va_set_i32(t, row, kVizodBeamScroll, static_cast<int32_t>(ctx.frame % 20));
    // Without a record there is nothing to queue, though the start and scroll values are already
    // stored.
    const std::optional<uint16_t> record = unit_record_at(kVizodBeamHookLevel, kVizodBeamHookAddress);
    if (!record) return;
    // The record sits in the high 16 bits and the kind of call in the low ones.
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, row));
}

}  // namespace

// Turns `current` toward `wanted` only once they differ by more than 22 degrees, and harder the
// farther they are apart. The factor is the excess over 22 degrees divided by 10 degrees. With a
// difference of 0.5 rad it is (0.5 - 0.384) / 0.1745 = 0.66, a turn of about 0.33; at 32 degrees
// the whole difference is taken.
float vizod_ship_drag_angle(float current, float wanted) {
    const float d = wrap_angle(wanted - current);
    const float m = creature_host::abs_f(d);
    if (!(m > kVizodDragFree)) return current;
    const float pi = creature_pi(), turn = 2.0f * pi;
    const float x = (d * ((m - kVizodDragFree) / 0.17453292f) + pi) / turn;
    // Dropping the whole turns brings the step back to its equivalent within one turn before it is
    // added; the last wrap covers the sum.
    return wrap_angle((x - host::trunc_f32(x)) * turn - pi + current);
}

// One tick of the beam state. The attack step comes first and may end the state, yet the rest of
// this tick still runs. The order below matters: the end moves before the flight, and the blocking
// test sees the end's new position.
void vizod_ship_beam(ServicesContext& ctx, uint64_t row, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    vizod_ship_meter_show(ctx, row);
    vizod_ship_attack_step(ctx, row);
    vizod_ship_loop_sound(ctx, row, vzp::kBeamVoice, 4, 4);
    // Read once, before the ship flies on, and used for the drag, the blocking test and the
    // drawing, so all three agree on the emitter's place.
    const Ps2Vec joint = va_joint(ctx, row, kVizodBeamJoint);
    const V3 j = hv::point(joint);
    if (va_byte(t, row, vzp::kBeamLocked) != 0)
        va_beam_drag(ctx, row, j, hv::load(joint.w));
    else
        va_beam_reach(ctx, row);
    vizod_ship_path_follow(ctx, row, va_byte(t, row, vzp::kPathSlot), true);
    vizod_ship_path_switch(ctx, row);
    // Does not change the state directly; the attack step on a later tick sees the 0 and ends the
    // beam once the cooldown allows it.
    if (va_beam_blocked(ctx, row, j)) va_set_i32(t, row, vzp::kBeamTimer, 0);
    vizod_ship_take_damage(ctx, row, fight);
    va_beam_draw_request(ctx, row, joint);
}

// ---- The linked mobys ----------------------------------------------------------------

namespace {

// The weak point's joint by phase (capped at 11); 0 for none.
constexpr std::array<uint8_t, 12> kVizodWeakJoints = {0, 13, 12, 11, 0, 10, 9, 20, 20, 20, 20, 20};

float va_class_scale(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(class_id);
    return c ? hv::load(c->scale) : 0.0f;
}
// Turns a stored link into a row: 5 gives row 4. Zero, negative values and rows past the table
// give nothing. It does not tell whether the moby is still alive or of the expected class, so
// callers check that where it matters.
std::optional<uint64_t> va_link(const MobyArray& t, uint64_t row, uint64_t at) {
    const int32_t link = va_i32(t, row, at);
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(link - 1);
}
bool va_alive(const MobyRecord& m) { return !moby_state::is_removed(m.state); }
// A fresh linked moby: state 0, always lit and shown.
void va_fresh(MobyRecord& m) {
    m.state = 0;
    m.activation_distance = 255;
    m.always_active = 1;
}
void va_lit_like_hero(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (!ctx.hero_found || ctx.hero_slot >= t.size()) return;
    t[m].render_word = t[ctx.hero_slot].render_word;
    t[m].colour = t[ctx.hero_slot].colour;
}
// The boss's rotation and the first three rows of its world matrix.
void va_turn_with(MobyRecord& m, const MobyRecord& boss) {
    m.rotation = boss.rotation;
    // Twelve lanes are three rows of four; the fourth row is left as it was.
    for (size_t i = 0; i < 12; ++i) qz::at(m.matrix, i) = qz::at(boss.matrix, i);
}
// Held at the boss's joint, inside the arena.
void va_hold_at(ServicesContext& ctx, uint64_t row, uint64_t m, uint32_t joint) {
    // Each coordinate is limited to 22 to 1001, the height included: a joint at x = 1010 puts the
    // piece at 1001. The piece can therefore part from its joint near the edge.
    const Ps2Vec j = va_joint(ctx, row, joint);
    MobyRecord& piece = ctx.table[m];
    piece.position = j;
    for (Ps2Float* w : {&piece.position.x, &piece.position.y, &piece.position.z}) {
        const float v = hv::load(*w);
        *w = hv::word(v < 22.0f ? 22.0f : (v > 1001.0f ? 1001.0f : v));
    }
    va_turn_with(piece, ctx.table[row]);
}

}  // namespace

// Makes a piece or the weak point at a joint and returns its link, or 0 when no slot was free. The
// caller has to store the link; the new moby itself records the boss at 60 and the joint at 68.
int32_t vizod_ship_spawn_piece(ServicesContext& ctx, uint64_t row, uint32_t joint, uint16_t class_id) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return 0;
    MobyArray& t = ctx.table;
    const uint64_t m = s.slot;
    pvar_extend(t, m, 72);
    va_fresh(t[m]);
    t[m].spawn_mark = 255;
    // Keeps the piece in proportion to the boss: a class scale of 0.5 on a boss at twice its own
    // class scale gives 1.0.
    const float scale = va_class_scale(ctx, class_id) * hv::load(t[row].scale) / va_class_scale(ctx, kVizodShipClass);
    // Without class data the quotient is no number: no size.
    t[m].scale = hv::word(std::isnan(scale) ? 0.0f : creature_host::finite_or_limit(scale));
    va_set_i32(t, m, 68, wrapping_cast<int32_t>(joint));
    t[m].position = va_joint(ctx, row, joint);
    va_set_i32(t, m, 60, narrow<int32_t>(row + 1));
    moby_refresh_grid(ctx.game, t, ctx.classes, m);
    va_turn_with(t[m], t[row]);
    va_set_i32(t, m, 64, va_frames(ctx, 600));
    moby_refresh_grid(ctx.game, t, ctx.classes, m);
    return narrow<int32_t>(m + 1);
}

// Turns a held piece into free debris. A slot past 9 stops the program; an empty slot returns
// before any random draw, so breaking off the same piece twice has no effect.
void vizod_ship_detach_piece(ServicesContext& ctx, uint64_t row, uint64_t slot) {
    if (slot >= kVizodShipPieces) index_out_of_bounds(kVizodShipPieces, slot);
    MobyArray& t = ctx.table;
    const uint64_t at_link = vzp::kPieces + 4 * slot;
    const std::optional<uint64_t> piece = va_link(t, row, at_link);
    if (!piece) return;
    const uint64_t p = *piece;
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 2.0f, 13.0f, row, t[p].position, -1);
    const Ps2Vec own = pvar_read_vec4(t, row, vzp::kVelocity);
    // The debris keeps 95 percent of the boss's velocity, plus up to half a unit on each axis, and
    // is moved by one such step at once.
    V3 v = hv::scale(hv::point(own), 0.95f);
    for (float& lane : v) lane += hv::load(ps2_rand_float(ctx.seed, hv::word(-0.5f), hv::word(0.5f)));
    const Ps2Vec velocity{hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), hv::word(0.95f * hv::load(own.w))};
    pvar_extend(t, p, 72);
    pvar_write_vec4(t, p, 16, velocity);
    MobyRecord& m = t[p];
    const V3 moved = hv::add(hv::point(m.position), v);
    m.position = {hv::word(moved[0]), hv::word(moved[1]), hv::word(moved[2]),
                  hv::word(hv::load(m.position.w) + hv::load(velocity.w))};
    m.state = 3;
    // Small random turn rates: up to a third of a degree for the first, 3 degrees for the other
    // two.
    pvar_write_f32(t, p, 48, ps2_rand_float(ctx.seed, hv::word(-0.0058177644f), hv::word(0.0058177644f)));
    pvar_write_f32(t, p, 52, ps2_rand_float(ctx.seed, hv::word(-0.052359883f), hv::word(0.052359883f)));
    pvar_write_f32(t, p, 56, ps2_rand_float(ctx.seed, hv::word(-0.052359883f), hv::word(0.052359883f)));
    t[p].render_word = 0;
    t[p].colour = {64, 64, 64, 0};
    t[p].damage_slot = 255;
    // With the link gone, the placing step no longer finds the piece; otherwise it would put it
    // back on its joint every tick.
    va_set_i32(t, row, at_link, 0);
}

// Returns the new shield's link, 0 when no slot was free. The shield is not placed on a joint: it
// starts at the boss's own position and the placing step keeps it there.
int32_t vizod_ship_spawn_shield(ServicesContext& ctx, uint64_t row) {
    const SlotSpawn s = spawn_moby(ctx, kVizodShipShieldClass);
    if (!s.taken) return 0;
    MobyArray& t = ctx.table;
    const uint64_t m = s.slot;
    pvar_extend(t, m, 16);
    va_fresh(t[m]);
    t[m].spawn_mark = 1023;
    t[m].scene_state = 0;
    t[m].position = t[row].position;
    t[m].flags = static_cast<uint16_t>(t[m].flags | 0x200u);
    va_set_i32(t, m, 0, narrow<int32_t>(row + 1));
    pvar_write_f32(t, m, 4, hv::word(0.0f));
    moby_refresh_grid(ctx.game, t, ctx.classes, m);
    va_lit_like_hero(ctx, m);
    t[m].scale = hv::word(va_class_scale(ctx, kVizodShipShieldClass));
    return narrow<int32_t>(m + 1);
}

// Phase 4 keeps a shield up and every other phase takes it down. A failed spawn stores 0, so the
// next tick in phase 4 tries again.
void vizod_ship_shield_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> shield = va_link(t, row, vzp::kShield);
    if (t[row].scene_state == 4) {
        if (!shield)
            va_set_i32(t, row, vzp::kShield, vizod_ship_spawn_shield(ctx, row));
        else if (t[*shield].state >= 3)
            t[*shield].state = 1;
        return;
    }
    if (va_i32(t, row, vzp::kShield) == 0) return;
    const int32_t voice = va_i32(t, row, vzp::kShieldVoice);
    if (voice != -1) {
        if (ctx.sound != nullptr) ctx.sound->release_voice(std::bit_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
        va_set_i32(t, row, vzp::kShieldVoice, -1);
    }
    // The class is checked too, since the slot may have been given to another moby after the
    // shield went. The link is dropped then, so no stranger's state is changed.
    if (!shield || t[*shield].class_id != kVizodShipShieldClass || !va_alive(t[*shield])) {
        va_set_i32(t, row, vzp::kShield, 0);
        return;
    }
    // Only asks the shield to go. The link stays until a later tick finds it removed, so the
    // placing step can still move it along with the boss.
    if (t[*shield].state < 3) t[*shield].state = 3;
}

// Copies the boss's present pose to everything linked to it, so it belongs after the flight of the
// tick. Slot i of the pieces sits at joint i; empty slots are skipped.
void vizod_ship_place_linked(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    for (uint32_t i = 0; i < kVizodShipPieces; ++i)
        if (const std::optional<uint64_t> p = va_link(t, row, vzp::kPieces + 4 * uint64_t{i})) va_hold_at(ctx, row, *p, i);
    // The cap keeps the lookup inside the joint table's 12 entries; phases 7 to 11 share joint 20.
    const uint8_t phase = std::min<uint8_t>(t[row].scene_state, 11);
    std::optional<uint64_t> weak = va_link(t, row, vzp::kWeakPoint);
    // The mask 0xB is 1011 in binary, so of the phases 0 to 11 only 0 and 4 fail the test, the two
    // whose table entry is 0. The weak point is also absent during the beam.
    if (t[row].state != vzs::kBeam && (phase & 0xBu) != 0) {
        const uint32_t joint = qz::at(kVizodWeakJoints, phase);
        // A missing or removed weak point is made again here. A living one is reused when the
        // phase changes and simply moves, from joint 13 in phase 1 to joint 12 in phase 2.
        if (!weak || !va_alive(t[*weak])) {
            const int32_t link = vizod_ship_spawn_piece(ctx, row, joint, kVizodShipWeakPointClass);
            va_set_i32(t, row, vzp::kWeakPoint, link);
            // A failed spawn leaves the link 0, and the next tick tries once more.
            weak = link == 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(link - 1));
        }
        if (weak && va_alive(t[*weak])) va_hold_at(ctx, row, *weak, joint);
    } else if (weak && va_alive(t[*weak])) {
        despawn_moby(ctx, *weak);
        va_set_i32(t, row, vzp::kWeakPoint, 0);
    }
    if (const std::optional<uint64_t> s = va_link(t, row, vzp::kShield)) {
        MobyRecord& shield = t[*s];
        shield.position = t[row].position;
        va_turn_with(shield, t[row]);
    }
}

}  // namespace qz::game
