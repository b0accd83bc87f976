/*
 * Runs a fighter for one tick as a state machine kept in the moby's state byte: set up, waiting,
 * flying, killed, hidden, and back to set up when its leader restarts it. What must last between
 * ticks lies in the moby's private block at fixed byte offsets, and the fighters of one leader
 * share two counts in that leader's block. A flying tick takes the hit first, then checks the
 * leader, moves along the path, turns to the hero and handles the attack last. Random draws go
 * through the one seed in the context, so their order is part of the result.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/fighter.hpp"

#include <bit>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

bool spawn_fighter_drop(ServicesContext& ctx, const Ps2Vec& position, uint16_t class_id) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    pvar_extend(t, s.slot, 28);
    MobyRecord& m = t[s.slot];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.state = 0;
    m.scene_state = 0;
    // The position must be stored before the grid call, which is handed only the slot and so works
    // from what the record holds.
    m.position = position;
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[s.slot].render_word = t[ctx.hero_slot].render_word;
        t[s.slot].colour = t[ctx.hero_slot].colour;
    }
    return true;
}

namespace {

namespace zfp = zidedi_fighter_pvar;
namespace zfs = zidedi_fighter_state;
using V3 = hv::Vec3;

constexpr ExplosionRecord kFighterDeathBlast{0.0f, 0.0f, 4.0f, 3.0f, 9.0f, 1.1f, 20.0f, 5, 3, 10, 0, -1, 0};
constexpr uint16_t kFighterShipClass = 69;
constexpr uint16_t kFighterTurretClass = 1242;
constexpr uint16_t kFighterDropRare = 224;
constexpr uint16_t kFighterDropCommon = 228;
constexpr uint8_t kFighterMountedHeroState = 50;
constexpr uint8_t kFighterShipFlying = 4;
constexpr float kFighterRange = 110.0f;
// Gain, damping and limit are in radians and equal 0.4, 0.1 and 24 degrees; yaw and pitch use the
// same three.
constexpr float kFighterTurnGain = 0.0069813179f;
constexpr float kFighterTurnDamping = 0.0017453295f;
constexpr float kFighterTurnLimit = 0.41887906f;
constexpr float kFighterHalfPi = 1.5707964f;
// Distance per tick, since the velocity is added to the position once per update.
constexpr float kFighterTopSpeed = 1.6666667f;
constexpr float kFighterShotSpeed = 0.8333334f;
constexpr float kFighterFar = 1e11f;
constexpr uint16_t kFighterHidden = 0x1;
constexpr uint16_t kFighterStill = 0x40;
constexpr uint64_t kFighterShipBlock = 320;

float fighter_f(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
void fighter_set_f(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, hv::word(v)); }
// The bits are reinterpreted, not converted, so the -1 that means "none" for the leader and the
// engine voice survives the unsigned block access.
int32_t fighter_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}
void fighter_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v));
}
int16_t fighter_i16(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int16_t>(pvar_read_u16(t, row, at));
}
// Keeps the low 16 bits only, so a path index has to fit an i16. On an empty path, n - 1 is stored
// and read back as -1.
void fighter_set_i16(MobyArray& t, uint64_t row, uint64_t at, int64_t v) {
    pvar_write_u16(t, row, at, wrapping_cast<uint16_t>(v));
}
int32_t fighter_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Point i of the path; zero outside it.
Ps2Vec fighter_point(const std::vector<Ps2Vec>& path, int64_t i) {
    if (i < 0 || static_cast<uint64_t>(i) >= path.size()) return {};
    return qz::at(path, static_cast<size_t>(i));
}
V3 fighter_p3(const std::vector<Ps2Vec>& path, int64_t i) { return hv::point(fighter_point(path, i)); }
// Wraps an index onto a loop of n points. The % operator keeps the sign of its left side, hence
// the second step: -3 on 10 points gives -3, then 7. n must not be zero; the callers make sure of
// that first.
int64_t fighter_mod(int64_t a, int64_t n) { return ((a % n) + n) % n; }

// Tells only that the path index lies inside the table; the path found there may still be empty.
bool fighter_path_usable(const ServicesContext& ctx, uint64_t row) {
    const int32_t p = fighter_i32(ctx.table, row, zfp::kPath);
    return p >= 0 && static_cast<uint64_t>(p) < ctx.game.path_table.size();
}
// Call only after fighter_path_usable has said yes, because a negative index would turn into a
// huge one in the cast.
const std::vector<Ps2Vec>& fighter_path(const ServicesContext& ctx, uint64_t row) {
    return qz::at(ctx.game.path_table, static_cast<size_t>(fighter_i32(ctx.table, row, zfp::kPath)));
}

// The row is signed so that a negative "none" is turned down before any cast. States 253 and 254
// count as gone.
bool fighter_row_alive(const MobyArray& t, int64_t row) {
    return row >= 0 && static_cast<uint64_t>(row) < t.size() && t[static_cast<uint64_t>(row)].state != 253 &&
           t[static_cast<uint64_t>(row)].state != 254;
}
// The leader's row when it is present; its block grown to hold its counts.
std::optional<uint64_t> fighter_leader(MobyArray& t, uint64_t row) {
    const int32_t l = fighter_i32(t, row, zfp::kLeader);
    if (!fighter_row_alive(t, l)) return std::nullopt;
    // The attacking count at byte 271 is the later of the two, so 272 bytes cover both.
    pvar_extend(t, static_cast<uint64_t>(l), kFighterLeaderAttacking + 1);
    return static_cast<uint64_t>(l);
}
// The controlled moby (the player's ship or turret) when it is there.
std::optional<uint64_t> fighter_controlled(ServicesContext& ctx, bool alive) {
    const ControlledMoby& c = ctx.game.controlled;
    if (c.flag != 1 || c.row >= ctx.table.size()) return std::nullopt;
    // With alive false, a controlled moby in state 253 or 254 is still returned;
    // zidedi_fighter_fire asks for it that way, fighter_flying does not.
    if (alive && !fighter_row_alive(ctx.table, static_cast<int64_t>(c.row))) return std::nullopt;
    pvar_extend(ctx.table, c.row, kFighterShipBlock);
    return c.row;
}

// The row is kept, not freed: the block stays in place, so the leader can bring the same fighter
// back through kHidden.
void fighter_hide(MobyRecord& m) {
    m.state = zfs::kHidden;
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>((m.flags & ~moby_flag::kCollected) | kFighterHidden | kFighterStill);
}

// Holds x, y and z within 20 to 1003, so 12 becomes 20 and 1010 becomes 1003; w is left alone.
void fighter_clamp(MobyRecord& m) {
    for (Ps2Float* w : {&m.position.x, &m.position.y, &m.position.z}) {
        const float v = hv::load(*w);
        *w = hv::word(v < 20.0f ? 20.0f : (v > 1003.0f ? 1003.0f : v));
    }
}

// Ends in one of two ways, with the fighter waiting or with the moby despawned, and
// zidedi_fighter_update tells them apart by the state.
void fighter_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if ((t[row].activation_distance == 0 && t[row].spawn_mark == 0) || !fighter_path_usable(ctx, row)) {
        despawn_moby(ctx, row);
        return;
    }
    const std::vector<Ps2Vec>& path = fighter_path(ctx, row);
    const int64_t n = static_cast<int64_t>(path.size());
    // Provisional values: fighter_wait overwrites both indices and the entry point on release.
    fighter_set_i16(t, row, zfp::kTarget, 1);
    fighter_set_i16(t, row, zfp::kPrevious, n - 1);
    // A path of fewer than two points has no point 1, so the fighter starts at zero, which the
    // clamp at the end of the tick turns into 20, 20, 20.
    const Ps2Vec start = n < 2 ? Ps2Vec{} : qz::at(path, 1);
    pvar_write_vec4(t, row, zfp::kEntry, start);
    // Starts five above the limit that fighter_attack tests; being in range on screen, or starting
    // a run, sets it back to zero.
    fighter_set_i32(t, row, zfp::kOffScreen, fighter_frames(ctx, 20) + 5);
    MobyRecord& m = t[row];
    m.position = start;
    // This and the spawn mark are left nonzero, so the removal test at the top does not catch the
    // fighter when a restart brings it through here again.
    m.activation_distance = 255;
    m.always_active = 0;
    m.spawn_mark = 255;
    m.scene_state = 0;
    m.flags = static_cast<uint16_t>((m.flags & ~moby_flag::kCollected) | kFighterHidden);
    m.kept_in_grid = 0;
    pvar_write_u8(t, row, zfp::kDirection, 1);
    m.state = zfs::kWaiting;
}

// Released: in at the path point nearest to a point 40 behind the view.
void fighter_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Only a leader that is present can hold the fighter back. Without one the fighter goes on to
    // kFlying, where the next tick hides it.
    if (const std::optional<uint64_t> l = fighter_leader(t, row); l && t[*l].scene_state != kFighterLeaderReleased)
        return;
    if (!fighter_path_usable(ctx, row)) return;
    const std::vector<Ps2Vec>& path = fighter_path(ctx, row);
    const V3 view = hv::point(ctx.view_position);
    const V3 look = hv::point(ctx.view_vector);
    const float l = hv::length(look);
    // The view vector is scaled to length 40 whatever its own length; a zero vector would divide
    // by zero, so the view point itself is used then.
    const V3 behind = l == 0.0f ? view : hv::sub(view, hv::scale(look, 40.0f / l));
    int64_t entry = 0;
    float best = kFighterFar;
    for (uint64_t i = 0; i < path.size(); ++i) {
        const float d = hv::length(hv::sub(hv::point(path[i]), behind));
        // Strictly less, so the first of equally near points wins. On an empty path the entry
        // stays 0 and fighter_point gives a zero point.
        if (d < best) {
            best = d;
            entry = static_cast<int64_t>(i);
        }
    }
    // Both indices get the entry point, so the first segment has length zero and fighter_fly_path
    // moves the target on as soon as the speed is above zero.
    fighter_set_i16(t, row, zfp::kPrevious, entry);
    fighter_set_i16(t, row, zfp::kTarget, entry);
    const Ps2Vec p = fighter_point(path, entry);
    pvar_write_vec4(t, row, zfp::kEntry, p);
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(t[row].class_id);
    MobyRecord& m = t[row];
    m.position = p;
    // Puts back the class's own grid setting, which set-up and hiding had cleared to 0.
    m.kept_in_grid = c ? c->kept_in_grid : 0;
    // fighter_flying reads this byte as "on screen".
    m.always_active = 1;
    m.flags = static_cast<uint16_t>((m.flags & ~kFighterHidden) | moby_flag::kCollected);
    m.state = zfs::kFlying;
}

// The hit of the tick: a kill, or a hurt with a flash and a knock.
void fighter_take_hit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, row);
    HitReaction r;
    creature_hit_react(r, ctx, row, rec, zfp::kHealth, 0, 4);
    // Done before the early return below, so the health can reach zero without a kill in this
    // tick; the next hit that counts then finds nothing left.
    if (r.step == 1 || r.step == 2) fighter_set_f(t, row, zfp::kHealth, 0.0f);
    if (r.record.source_kind == kNoHitKind || r.response <= 1) return;
    const float d = creature_host::finite_or_limit(hv::load(r.damage));
    const float health = fighter_f(t, row, zfp::kHealth);
    // Damage equal to the health kills: 3 against 3 is a kill, 3 against 5 leaves 2.
    if (health <= d) {
        fighter_set_f(t, row, zfp::kHealth, 0.0f);
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
        // The flash length has to be in the block before creature_flash_start, which is given only
        // the record's offset. A kill uses 120, a hurt 250.
        pvar_write_u8(t, row, zfp::kFlash + 7, 120);
        creature_flash_start(ctx, row, zfp::kFlash);
        // Only the state changes here. fighter_flying carries on with the rest of its tick, and
        // fighter_killed runs on the next update.
        t[row].state = zfs::kKilled;
        return;
    }
    fighter_set_f(t, row, zfp::kHealth, health - d);
    pvar_write_u8(t, row, zfp::kFlash + 7, 250);
    pvar_write_u16(t, row, zfp::kHurtTimer, wrapping_cast<uint16_t>(fighter_frames(ctx, 60)));
    creature_flash_start(ctx, row, zfp::kFlash);
    Ps2Vec jolt{};
    ps2_rand_direction(ctx.seed, hv::word(-0.1f), hv::word(0.1f), jolt);
    // A random jolt plus a push of 0.1 along the hit's direction. It moves the position directly
    // and leaves the path velocity as it was.
    const V3 push = hv::add(hv::point(jolt), hv::scale(hv::unit(hv::point(r.record.direction)), 0.1f));
    MobyRecord& m = t[row];
    const V3 p = hv::add(hv::point(m.position), push);
    m.position = {hv::word(p[0]), hv::word(p[1]), hv::word(p[2]), hv::word(hv::load(m.position.w) + hv::load(jolt.w))};
}

// Where the fighter wants to be on its loop.
V3 fighter_aim(ServicesContext& ctx, std::optional<uint64_t> leader, std::optional<uint64_t> ship) {
    const MobyArray& t = ctx.table;
    // Only the ship class is led this way; with a turret the aim is the leader itself.
    if (ship && t[*ship].class_id == kFighterShipClass) {
        const V3 s = hv::point(t[*ship].position);
        if (leader) {
            const V3 l = hv::point(t[*leader].position);
            // A point 100 from the leader toward the ship. With the leader at x 0 and the ship at
            // x 300 the aim is x 100; with the ship at x 50 it lies 50 beyond the ship.
            return hv::add(l, hv::scale(hv::unit(hv::sub(s, l)), 100.0f));
        }
        const float speed = fighter_f(t, *ship, 100);
        const float y = wrap_angle(hv::load(t[*ship].rotation.z) + fighter_f(t, *ship, 144));
        const float p = wrap_angle(hv::load(t[*ship].rotation.y) + fighter_f(t, *ship, 148));
        const float cp = host::cos_f32(p);
        const V3 ahead{cp * host::cos_f32(y), cp * host::sin_f32(y), -host::sin_f32(p)};
        return hv::add(s, hv::scale(ahead, 140.0f * speed));
    }
    if (leader) return hv::point(t[*leader].position);
    return hv::point(ctx.hero.position);
}

// Steps c to g of the path flight: the way point, the way round, the speed,
// the segment and the velocity.
void fighter_fly_path(ServicesContext& ctx, uint64_t row, const V3& aim, bool on_screen) {
    // Needs a usable path with at least one point, because the index arithmetic divides by n;
    // fighter_flying checks both.
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec>& path = fighter_path(ctx, row);
    const int64_t n = static_cast<int64_t>(path.size());
    const int64_t c = fighter_i16(t, row, zfp::kTarget);
    const Ps2Vec aim_word{hv::word(aim[0]), hv::word(aim[1]), hv::word(aim[2]), {}};
    const int64_t k = zidedi_fighter_best_index(path, c, aim_word);
    const V3 hero = hv::point(ctx.hero.position);
    // The way point five on either side; the indices stay on the loop also
    // on loops of fewer than five points.
    const int8_t travel = std::bit_cast<int8_t>(qz::at(t[row].pvars, zfp::kDirection));
    // Compares the points five steps to either side of k by their distance from the hero. On 20
    // points with k 18 these are points 3 and 13.
    const float d_ahead = hv::length(hv::sub(fighter_p3(path, fighter_mod(k + 5, n)), hero));
    const float d_behind = hv::length(hv::sub(fighter_p3(path, fighter_mod(k - 5, n)), hero));
    // Heads for the side farther from the hero; on a tie it keeps the present direction of travel.
    const int64_t wanted = (d_ahead > d_behind || (d_ahead == d_behind && travel == 1)) ? 1 : -1;
    int64_t way = fighter_mod(k + 5 * wanted, n);
    // Moves the way point on until it is at least 30 from the aim. The count stops the search
    // after one full loop when every point is nearer than that.
    for (int64_t i = 0; i < n && hv::length(hv::sub(fighter_p3(path, way), aim)) < 30.0f; ++i)
        way = fighter_mod(way + wanted, n);
    int8_t direction = 1;
    // Picks the shorter way round from the target c to the way point. On 20 points, c 18 and way 3
    // are 15 apart backward but 5 forward, so the answer is 1. At exactly half a loop, 5 to 15
    // gives -1 and 15 to 5 gives 1; way equal to c gives -1.
    if (way > c)
        direction = (way - c) < (c + n - way) ? 1 : -1;
    else
        direction = (c - way) < (n - c + way) ? -1 : 1;
    const V3 here = hv::point(t[row].position);
    float speed = fighter_f(t, row, zfp::kSpeed);
    if (direction == travel) {
        // Closes 7 percent of the gap to a sixtieth of the way point's distance: at distance 60
        // and speed 0.5 the new speed is 0.535. The fighter thus slows as it comes near.
        speed = speed + (hv::length(hv::sub(fighter_p3(path, way), here)) / 60.0f - speed) * 0.07f;
        if (speed > kFighterTopSpeed) speed = kFighterTopSpeed;
    } else if (pvar_countdown_u16(t, row, zfp::kTurnDelay) != 0) {
        // The delay is started again each time it runs out, so the braking by 4 percent and the
        // turn test come in steps; in between the speed is held.
        pvar_write_u16(t, row, zfp::kTurnDelay, 10);
        speed *= 0.96f;
        // The turn is made once the fighter is nearly still, or at any speed when it is off screen
        // or within 40 of the hero on the flat.
        if (speed < 0.1f || !on_screen || hv::flat(hv::sub(here, hero)) < 40.0f) {
            pvar_write_u8(t, row, zfp::kDirection, std::bit_cast<uint8_t>(direction));
            // Turning round stays on the same segment, so its ends swap: previous 4 and target 5
            // become previous 5 and target 4. Changing the direction alone would leave the fighter
            // heading for the old target.
            const int16_t previous = fighter_i16(t, row, zfp::kPrevious);
            fighter_set_i16(t, row, zfp::kPrevious, fighter_i16(t, row, zfp::kTarget));
            fighter_set_i16(t, row, zfp::kTarget, previous);
        }
    }
    fighter_set_f(t, row, zfp::kSpeed, speed);
    // The segment from the previous point to the target.
    const int16_t previous = fighter_i16(t, row, zfp::kPrevious);
    int64_t target = fighter_i16(t, row, zfp::kTarget);
    const V3 from = fighter_p3(path, previous < 0 ? 0 : previous);
    const Ps2Vec goal = fighter_point(path, target < 0 ? 0 : target);
    const float segment = hv::length(hv::sub(hv::point(goal), from));
    const float flown = hv::length(hv::sub(from, here));
    float share = 0.0f;
    // The target counts as reached when less than one step is left, or when the whole segment is
    // shorter than a step. With segment 50, flown 49 and speed 1.5, the 1 left is enough. Flown 52
    // is past the end and does not count; the share is then capped at 1 and the fighter steers
    // straight back at the goal.
    if (segment < speed || (segment - flown >= 0.0f && segment - flown < speed)) {
        fighter_set_i16(t, row, zfp::kPrevious, target);
        const int8_t step = std::bit_cast<int8_t>(qz::at(t[row].pvars, zfp::kDirection));
        target += step;
        // The step is 1 or -1, so one wrap at either end keeps the target on the loop.
        if (target < 0) target = n - 1;
        if (target >= n) target = 0;
        fighter_set_i16(t, row, zfp::kTarget, target);
    } else {
        share = hv::load(formats::ps2_div(hv::word(flown), hv::word(segment)));
    }
    // The velocity turns toward the target, the more the farther along.
    // (The point steered for is the one this step started toward, also
    // when it was reached.)
    const float q = share < 0.05f ? 0.05f : (share > 1.0f ? 1.0f : share);
    const V3 wish = hv::scale(hv::unit(hv::sub(hv::point(goal), here)), speed);
    const Ps2Vec old = pvar_read_vec4(t, row, zfp::kVelocity);
    // With half the segment flown, old velocity and wish count equally; the floor of 0.05 keeps
    // some steering at the start of a segment.
    const V3 mixed = hv::add(hv::scale(hv::point(old), 1.0f - q), hv::scale(wish, q));
    const float position_w = hv::load(t[row].position.w);
    // The w part is blended on its own toward the goal's w and is not scaled to the speed.
    const float velocity_w = (1.0f - q) * hv::load(old.w) + q * (hv::load(goal.w) - position_w);
    // Mixing two directions shortens the vector: halves of two unit vectors at right angles have
    // length 0.71. It is therefore brought back to the full speed.
    const V3 v = hv::scale(hv::unit(mixed), speed);
    const Ps2Vec velocity{hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), hv::word(velocity_w)};
    pvar_write_vec4(t, row, zfp::kVelocity, velocity);
    const V3 moved = hv::add(here, v);
    t[row].position = {hv::word(moved[0]), hv::word(moved[1]), hv::word(moved[2]), hv::word(position_w + velocity_w)};
}

// The nose on the hero, and the bank into the turn.
void fighter_face_hero(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const V3 to = hv::sub(hv::point(ctx.hero.position), hv::point(t[row].position));
    // The yaw comes first because the bank below reads the yaw rate whose offset is passed here.
    moby_turn_damped(ctx, row, hv::heading(to[1], to[0]), kFighterTurnGain, kFighterTurnDamping, kFighterTurnLimit,
                     zfp::kYawRate);
    float rate = fighter_f(t, row, zfp::kPitchRate);
    // The heading is negated, so a hero above the fighter asks for a negative pitch.
    const float pitch = angular_approach(hv::load(t[row].rotation.y), -hv::heading(to[2], hv::flat(to)),
                                         kFighterTurnGain, kFighterTurnDamping, kFighterTurnLimit, rate);
    fighter_set_f(t, row, zfp::kPitchRate, rate);
    MobyRecord& m = t[row];
    m.rotation.y = hv::word(pitch);
    float roll = hv::load(m.rotation.x);
    // Banks against the yaw rate, and the less the nearer the roll is to a quarter turn. From
    // level, a yaw rate of 0.1 gives -0.1, stored as -0.098; the factor 0.98 brings the fighter
    // level again once it stops turning.
    roll = roll + fighter_f(t, row, zfp::kYawRate) * (kFighterHalfPi - creature_host::abs_f(roll)) / -kFighterHalfPi;
    if (roll < -kFighterHalfPi) roll = -kFighterHalfPi;
    if (roll > kFighterHalfPi) roll = kFighterHalfPi;
    m.rotation.x = hv::word(roll * 0.98f);
}

// The attack run; its early endings leave the rest of the tick to the clamp.
void fighter_attack(ServicesContext& ctx, uint64_t row, uint64_t leader, std::optional<uint64_t> ship,
                    bool in_range, bool on_screen, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    // A reference into the leader's block, so it must not be used after anything that could grow
    // that block; its last use is the limit test, ahead of the shot.
    uint8_t& attacking = qz::at(t[leader].pvars, kFighterLeaderAttacking);
    // The scene state holds the phase of the run: 0 ready, 1 attacking, 2 resting until the attack
    // timer runs out.
    switch (t[row].scene_state) {
        case 0:
            // The count rises only in phase 1, so several fighters can start on the same tick. The
            // limit test after the count holds back those too many.
            if (ship && t[*ship].state == kFighterShipFlying && in_range && on_screen &&
                attacking <= 2) {
                pvar_write_u32(t, row, zfp::kAttackTimer, wrapping_cast<uint32_t>(fighter_frames(ctx, 600)));
                fighter_set_f(t, row, zfp::kSpreadScale, 1.0f);
                fighter_set_i32(t, row, zfp::kOffScreen, 0);
                t[row].scene_state = 1;
            }
            return;
        case 1: break;
        case 2:
            if (pvar_countdown_u32(t, row, zfp::kAttackTimer) != 0) t[row].scene_state = 0;
            return;
        default: return;
    }
    attacking = wrapping_add(attacking, uint8_t{1});
    // The fourth and later attackers of a tick stop here: they do not fire, and their timers stand
    // still.
    if (attacking > 3) return;
    bool ended = false;
    if (!on_screen) {
        fighter_set_i32(t, row, zfp::kOffScreen, wrapping_add(fighter_i32(t, row, zfp::kOffScreen), 1));
        ended = true;
    } else if (!in_range || fighter_i32(t, row, zfp::kOffScreen) >= fighter_frames(ctx, 20)) {
        ended = true;
    }
    if (ended) {
        // A run cut short rests 30 frames, one that lasts its full 600 rests 120. Neither ending
        // returns, so a shot due on this tick is still fired.
        pvar_write_u32(t, row, zfp::kAttackTimer, wrapping_cast<uint32_t>(fighter_frames(ctx, 30)));
        t[row].scene_state = 2;
    }
    if (pvar_countdown_u32(t, row, zfp::kAttackTimer) != 0) {
        pvar_write_u32(t, row, zfp::kAttackTimer, wrapping_cast<uint32_t>(fighter_frames(ctx, 120)));
        t[row].scene_state = 2;
    }
    const bool ready = pvar_countdown_u32(t, row, zfp::kShotTimer) != 0;
    const float a = hv::load(ctx.game.load_factor), b = hv::load(ctx.game.load_extra);
    // Under high load the shot is put off, not dropped: its timer is not restarted, so the next
    // tick tries again.
    if (!(a < 0.9f) || !ready) return;
    if (b >= 0.9f) return;
    // Load also stretches the gap between shots: with both values at 0.8, 1.6 times 1.3 is 2.08,
    // which adds 2 frames to the 6.
    const int32_t extra = saturating_cast<int32_t>((a + b) * 1.3f);
    pvar_write_u32(t, row, zfp::kShotTimer,
                   wrapping_add(wrapping_cast<uint32_t>(fighter_frames(ctx, 6)), std::bit_cast<uint32_t>(extra)));
    if (ship) zidedi_fighter_fire(ctx, row, target);
    const float r = hv::load(ps2_rand_float(ctx.seed, hv::word(0.92f), hv::word(0.94f)));
    // Each shot narrows the spread by 6 to 8 percent, so a long run grows more accurate: at 0.93 a
    // shot, ten shots bring the radius from 5 to about 2.4. A new run starts at full width again.
    fighter_set_f(t, row, zfp::kSpreadScale, fighter_f(t, row, zfp::kSpreadScale) * ((r - 1.0f) + 1.0f));
    const float s =
        hv::load(ps2_rand_float(ctx.seed, hv::word(20.0f), hv::word(40.0f))) * 0.017453292f * 0.016666668f;
    const float angle = fighter_f(t, row, zfp::kSpreadAngle);
    // Each shot shifts the angle by a third to two thirds of a degree toward a quarter turn,
    // around which it then swings.
    fighter_set_f(t, row, zfp::kSpreadAngle, angle > kFighterHalfPi ? angle - s : angle + s);
    return;
}

// One tick in flight. The range and screen tests feed both the off-screen counter and the attack,
// and they are made before the fighter moves.
void fighter_flying(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    fighter_take_hit(ctx, row);
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, zfp::kFlash);
    const std::optional<uint64_t> ship = fighter_controlled(ctx, true);
    // Without a live controlled moby the shots' target is the hero's own position, with w zero.
    const Ps2Vec target = ship ? t[*ship].position
                               : Ps2Vec{ctx.hero.position[0], ctx.hero.position[1], ctx.hero.position[2], {}};
    const bool in_range = ship && ctx.hero.state == kFighterMountedHeroState &&
                          (t[*ship].class_id == kFighterTurretClass || t[*ship].class_id == kFighterShipClass) &&
                          hv::length(hv::sub(hv::point(t[row].position), hv::point(t[*ship].position))) <
                              kFighterRange;
    const bool on_screen = t[row].always_active != 0;
    if (!on_screen)
        fighter_set_i32(t, row, zfp::kOffScreen, wrapping_add(fighter_i32(t, row, zfp::kOffScreen), 1));
    else if (in_range)
        fighter_set_i32(t, row, zfp::kOffScreen, 0);
    const std::optional<uint64_t> leader = fighter_leader(t, row);
    // Losing the leader hides the fighter at once, with no explosion, no drop and no change to the
    // live count. This also replaces a kill set earlier in the same tick.
    if (!leader || t[*leader].state == 1) {
        fighter_hide(t[row]);
        return;
    }
    const int32_t voice = fighter_i32(t, row, zfp::kEngineVoice);
    // A new voice is asked for when there is none or when the stored one now belongs to another
    // moby; without a sound service the stored number is trusted.
    if (voice == -1 ||
        (ctx.sound != nullptr && !ctx.sound->voice_owned(std::bit_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))))
        fighter_set_i32(t, row, zfp::kEngineVoice, push_moby_event(ctx, 1, 4, row));
    // The test for an empty path guards the index arithmetic in fighter_fly_path. A fighter with
    // no path still turns and attacks.
    if (fighter_path_usable(ctx, row) && !fighter_path(ctx, row).empty())
        fighter_fly_path(ctx, row, fighter_aim(ctx, leader, ship), on_screen);
    fighter_face_hero(ctx, row);
    fighter_attack(ctx, row, *leader, ship, in_range, on_screen, target);
}

// Runs once, on the update after the killing hit, and hides the fighter at the end.
void fighter_killed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = fighter_i32(t, row, zfp::kEngineVoice);
    if (voice != -1) {
        if (ctx.sound != nullptr)
            ctx.sound->release_voice(std::bit_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
        fighter_set_i32(t, row, zfp::kEngineVoice, -1);
    }
    const Ps2Vec at_point = t[row].position;
    explode_at(ctx, kFighterDeathBlast, row, at_point, 0);
    const V3 p = hv::point(at_point);
    // The drop lies 4 beyond the fighter as seen from the view: with the view at x 0 and the
    // fighter at x 50 it appears at x 54.
    const V3 away = hv::sub(p, hv::scale(hv::unit(hv::sub(hv::point(ctx.view_position), p)), 4.0f));
    const float pw = hv::load(at_point.w);
    const Ps2Vec drop{hv::word(away[0]), hv::word(away[1]), hv::word(away[2]),
                      hv::word(pw - (hv::load(ctx.view_position.w) - pw))};
    // Masking to 31 bits before the remainder gives 0 to 9: 0 is the rare drop, 1 to 6 the common
    // one, and 7 to 9 nothing.
    const uint32_t roll = (rand_next(ctx.seed) & 0x7FFFFFFFu) % 10;
    if (roll == 0)
        spawn_fighter_drop(ctx, drop, kFighterDropRare);
    else if (roll <= 6)
        spawn_fighter_drop(ctx, drop, kFighterDropCommon);
    if (const std::optional<uint64_t> l = fighter_leader(t, row)) {
        uint8_t& live = qz::at(t[*l].pvars, kFighterLeaderLive);
        // The test for zero keeps the byte from wrapping to 255.
        if (live != 0) --live;
    }
    fighter_hide(t[row]);
}

}  // namespace

int64_t zidedi_fighter_best_index(const std::vector<Ps2Vec>& path, int64_t c, const Ps2Vec& aim) {
    const int64_t n = static_cast<int64_t>(path.size());
    int64_t k = c;
    if (n < 2) return k;
    const V3 a = hv::point(aim);
    float best = kFighterFar;
    // Looks at most n / 2 - 1 steps from c either way, so on 8 points the one opposite c is not
    // considered.
    for (int64_t i = 0; i < n / 2; ++i) {
        const int64_t forward = fighter_mod(c + i, n), backward = fighter_mod(c + n - i, n);
        const float penalty = static_cast<float>(i);
        const float d_forward = hv::length(hv::sub(fighter_p3(path, forward), a));
        const float d_backward = hv::length(hv::sub(fighter_p3(path, backward), a));
        // The best is kept as a bare distance and the penalty enters only the comparison. At i 5 a
        // forward point must be nearer than the best by more than 1.5, a backward one by more than
        // 2, so forward is favoured. At i 0 both are c itself.
        if (!(0.4f * penalty + d_forward >= 0.1f * penalty + best)) {
            k = forward;
            best = d_forward;
        }
        if (!(0.4f * penalty + d_backward >= best)) {
            k = backward;
            best = d_backward;
        }
    }
    return k;
}

void zidedi_fighter_fire(ServicesContext& ctx, uint64_t row, const Ps2Vec& aim) {
    const std::optional<uint64_t> ship = fighter_controlled(ctx, false);
    if (!ship) return;
    MobyArray& t = ctx.table;
    const V3 travel = hv::point(pvar_read_vec4(t, *ship, 16));
    // Level and at right angles to the travel; for travel along x, side is minus y and up is plus
    // z. Travel that is zero or straight up leaves both at zero length, which the guards below
    // turn into no offset.
    const V3 side{travel[1], -travel[0], 0.0f};
    const V3 up = hv::cross(side, travel);
    const float a = fighter_f(t, row, zfp::kSpreadAngle);
    const float m = 5.0f * fighter_f(t, row, zfp::kSpreadScale);
    const float l_up = hv::length(up), l_side = hv::length(side);
    // Up and side together place the shot on a circle of radius m around the aim, across the
    // ship's travel.
    const V3 o1 = l_up == 0.0f ? V3{} : hv::scale(up, m * host::sin_f32(a) / l_up);
    const V3 o2 = l_side == 0.0f ? V3{} : hv::scale(side, m * host::cos_f32(a) / l_side);
    const V3 here = hv::point(t[row].position);
    const float h = hv::flat(hv::sub(here, hv::point(ctx.hero.position)));
    const float s = fighter_f(t, *ship, 100);
    const float l_travel = hv::length(travel);
    // The lead grows with the ship's speed and the flat distance to the hero: a ship as fast as
    // the shot, at distance 60, is led by 30.
    const V3 lead = l_travel == 0.0f ? V3{} : hv::scale(travel, (s * h / (s + kFighterShotSpeed)) / l_travel);
    V3 jitter{};
    for (float& j : jitter) j = hv::load(ps2_rand_float(ctx.seed, hv::word(-0.6f), hv::word(0.6f)));
    const V3 target = hv::add(hv::add(hv::add(hv::add(hv::point(aim), o1), o2), jitter), lead);
    const V3 direction = hv::sub(target, here);
    // The shot starts 2.6 from the fighter's centre along its line of fire.
    const V3 muzzle = hv::add(here, hv::scale(hv::unit(direction), 2.6f));
    spawn_moby_class_1017(ctx, 121.0f, kFighterShotSpeed, 5.0f, row,
                          {hv::word(direction[0]), hv::word(direction[1]), hv::word(direction[2]), {}},
                          {hv::word(muzzle[0]), hv::word(muzzle[1]), hv::word(muzzle[2]), t[row].position.w});
    moby_play_sound(ctx, 0, 0, row);
}

void zidedi_fighter_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (row >= t.size()) index_out_of_bounds(t.size(), row);
    // The block must have its full size before a handler runs; the last field, at 212, ends
    // exactly at 216.
    pvar_extend(t, row, zfp::kBlock);
    switch (t[row].state) {
        case zfs::kSetUp:
            fighter_set_up(ctx, row);
            if (t[row].state != zfs::kWaiting) return;  // removed
            break;
        case zfs::kWaiting: fighter_wait(ctx, row); break;
        case zfs::kFlying: fighter_flying(ctx, row); break;
        case zfs::kKilled: fighter_killed(ctx, row); break;
        case zfs::kHidden:
            if (const std::optional<uint64_t> l = fighter_leader(t, row);
                l && t[*l].scene_state != kFighterLeaderReleased) {
                // A hidden fighter restarts once its leader is present and not in the released
                // state, then waits for the next release. Health is refilled here, not in
                // fighter_set_up, so set-up leaves the first life's health as it finds it.
                fighter_set_f(t, row, zfp::kHealth, static_cast<float>(fighter_i16(t, row, zfp::kStartHealth)));
                t[row].state = zfs::kSetUp;
            }
            break;
        default: break;
    }
    fighter_clamp(t[row]);
}

}  // namespace qz::game
