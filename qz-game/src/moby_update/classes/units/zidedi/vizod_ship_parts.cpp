/*
 * Runs the ticks of the mobys the boss ship sends out or carries: missiles, mines, hull pieces and
 * the shield. Their state sits in their own blocks, where a link to another moby is its row plus 1
 * and is checked before it is followed. Missiles and mines steer or are pulled, move, are tested
 * against the box and for contact, and then count down; a despawn ends the tick at once, so no
 * later step touches the row. Pieces and the shield step through states instead, and both depend
 * on the boss's link: a piece without its boss is removed, a shield fades out.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_parts.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/ship_missile.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vsp = vizod_shield_pvar;
namespace vss = vizod_shield_state;
namespace vmsp = vizod_missile_pvar;
namespace vmp = vizod_mine_pvar;
namespace vpp = vizod_piece_pvar;
namespace vps = vizod_piece_state;

constexpr ExplosionRecord kVizodMissileContact{5.0f, 10.0f, 7.0f, 4.0f, 1.0f, 1.0f, 15.0f, 20, 5, 16, 0, 0, 1};
constexpr ExplosionRecord kVizodMissileShotDown{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 5, 2, 7, 0, 1, 0};
// The hits a missile answers: bits 16, 17, 21 and 23.
constexpr uint32_t kVizodMissileHitMask = 0x00A30000u;
constexpr float kVizodMissileSmokeSize = 80000.0f;
constexpr float kVizodMissileLock = 3.0f, kVizodMissileRadius = 1.5f;
// An angle in radians, 60 degrees: the missile gains speed just while its heading is closer than
// this to the aim. The throttle is the share of the missing speed added per tick.
constexpr float kVizodMissileAim = 1.0471976f, kVizodMissileThrottle = 0.05f;
constexpr float kVizodMissileTurnAccel = 0.0034906589f, kVizodMissileTurnTop = 0.41887906f;
constexpr uint16_t kVizodPlayerShipClass = 69;
// A row of the player's ship class needs a block of at least this size before the words at 100,
// 144 and 148 are read from it.
constexpr uint64_t kVizodPlayerShipBlock = 320;
constexpr uint64_t kVizodPlayerShipSpeed = 100, kVizodPlayerShipYawSmooth = 144, kVizodPlayerShipPitchSmooth = 148;
constexpr ExplosionRecord kVizodMineContact{4.0f, 16.0f, 7.0f, 4.0f, 1.0f, 1.0f, 15.0f, 20, 5, 16, 0, 0, 1};
constexpr ExplosionRecord kVizodMineShotDown{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 5, 2, 7, 0, 3, 1};
constexpr float kVizodMineReach = 60.0f, kVizodMineDrag = 0.945f, kVizodMineNearBoss = 8.0f;
constexpr float kVizodMineRadius = 1.7f, kVizodMineRaise = 0.75f;
// The box the missiles and mines fly in.
constexpr float kVizodMineLow = 2.0f, kVizodMineHigh = 1021.0f;
constexpr uint8_t kVizodMineSpinSequence = 2;
constexpr int32_t kVizodMineSpinBlend = 10;
constexpr int32_t kVizodMineHitKind = 0x30000;
constexpr float kVizodMineHitStrength = 16.0f;
constexpr ExplosionRecord kVizodPieceBlast{2.0f, 4.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 0, -1, 1};
constexpr float kVizodPieceDrag = 0.995f, kVizodPieceSpinDrag = 0.999f;
constexpr float kVizodPieceLow = 10.0f, kVizodPieceHigh = 1013.0f;

// Added or taken once per tick, so a full fade takes about 50 ticks; it is not scaled by the frame
// time.
constexpr float kVizodShieldFadeStep = 0.02f;
constexpr float kVizodShieldGrowth = 4.0f;
constexpr int32_t kVizodShieldScrollStep = -64;

// A tenth of the way toward the target.
void vp_ease_scale(MobyRecord& m, float target) {
    // From 1 toward 2 this gives 1.1, then 1.19: quick at first, then ever slower.
    const float s = hv::load(m.scale);
    m.scale = hv::word(s + (target - s) * 0.1f);
}

float vp_class_scale(const ServicesContext& ctx, uint16_t class_id) {
    // Without class data the result is 0, and sizes eased toward it shrink away.
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(class_id);
    return c ? hv::load(c->scale) : 0.0f;
}

// The row of a link that names a row of the table.
std::optional<uint64_t> vp_valid(const MobyArray& t, int32_t link) {
    // Link 5 names row 4, and 0 means no link. The sign is tested before the cast, since a
    // negative link would turn into a huge row number.
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(link - 1);
}
// The same when its moby is neither dying nor dead.
std::optional<uint64_t> vp_linked(const MobyArray& t, int32_t link) {
    const std::optional<uint64_t> r = vp_valid(t, link);
    if (!r || moby_state::is_removed(t[*r].state)) return std::nullopt;
    return r;
}
bool vp_present(const MobyArray& t, int32_t link) { return vp_linked(t, link).has_value(); }
int32_t vp_link_at(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}

// The always_active field is what counts as being on screen here; the removal of expired mines,
// pieces and stray missiles rests on it.
bool vp_on_screen(const MobyRecord& m) { return m.always_active != 0; }

std::optional<uint64_t> vp_controlled(const ServicesContext& ctx) {
    const ControlledMoby& c = ctx.game.controlled;
    // Both tests must pass before the row is used. Without a controlled moby the mines are not
    // pulled and the missiles aim straight at their target.
    if (c.flag != 1 || c.row >= ctx.table.size()) return std::nullopt;
    return c.row;
}

// Each lane of the vector plus the other's (four lanes).
Ps2Vec vp_add4(const Ps2Vec& a, const Ps2Vec& b) {
    return {hv::word(hv::load(a.x) + hv::load(b.x)), hv::word(hv::load(a.y) + hv::load(b.y)),
            hv::word(hv::load(a.z) + hv::load(b.z)), hv::word(hv::load(a.w) + hv::load(b.w))};
}
Ps2Vec vp_scale4(const Ps2Vec& a, float k) {
    return {hv::word(hv::load(a.x) * k), hv::word(hv::load(a.y) * k), hv::word(hv::load(a.z) * k),
            hv::word(hv::load(a.w) * k)};
}

bool vp_outside(const Ps2Vec& p, float low, float high) {
    for (const Ps2Float w : {p.x, p.y, p.z}) {
        const float v = hv::load(w);
        // The negated test makes a coordinate that is not a number count as outside, so such a
        // moby is removed and does not fly on.
        if (!(v >= low && v <= high)) return true;
    }
    return false;
}

// The boss and its pieces (the weak point included).
bool vp_boss_part_class(uint16_t c) { return (c >= 388 && c <= 396) || (c >= 399 && c <= 401); }

// Sized like the boss (its scale over its class's, times the piece's own
// class scale) and lit like it.
void vp_piece_held(ServicesContext& ctx, uint64_t row, uint64_t boss) {
    MobyArray& t = ctx.table;
    // For a piece of class scale 0.2 on a boss of scale 1.5 and class scale 0.5, this gives 0.2 *
    // 1.5 / 0.5 = 0.6.
    const float scale =
        vp_class_scale(ctx, t[row].class_id) * hv::load(t[boss].scale) / vp_class_scale(ctx, t[boss].class_id);
    // Without class data the quotient is no number: no size.
    t[row].scale = hv::word(std::isnan(scale) ? 0.0f : creature_host::finite_or_limit(scale));
    t[row].render_word = t[boss].render_word;
    t[row].colour = t[boss].colour;
}

// One tick of flight: moved, slowed, bounced off the level or a foreign
// moby (then exploding next tick), spun; gone outside the box, or once its
// life has run out and it is off screen.
void vp_piece_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec v = pvar_read_vec4(t, row, vpp::kVelocity);
    MobyRecord& m = t[row];
    // The move uses the velocity as it was stored; the slowed one counts from the next tick.
    m.position = vp_add4(m.position, v);
    Ps2Vec slowed = vp_scale4(v, kVizodPieceDrag);
    pvar_write_vec4(t, row, vpp::kVelocity, slowed);
    const CollisionResult hit = collision_probe_ctx(ctx, t[row].position, hv::word(2.0f), 0, 1, row);
    // A hit on the boss or one of its pieces is ignored, so a piece can leave the hull it was
    // thrown from. A row number beyond the table counts as foreign.
    const bool foreign = hit.kind == kHitMoby && !(hit.moby_index < t.size() &&
                                                   vp_boss_part_class(t[hit.moby_index].class_id));
    if (hit.kind == kHitLevel || foreign) {
        const hv::Vec3 r = reflect_off_normal(hv::point(slowed), hv::point(hit.normal));
        slowed = {hv::word(r[0]), hv::word(r[1]), hv::word(r[2]), slowed.w};
        pvar_write_vec4(t, row, vpp::kVelocity, slowed);
        // The explosion itself comes from vizod_ship_pieces_update on the next tick; the spin and
        // the box test below still run on this one.
        t[row].state = vps::kExploding;
    }
    MobyRecord& p = t[row];
    Ps2Float* angles[3] = {&p.rotation.x, &p.rotation.y, &p.rotation.z};
    for (uint64_t i = 0; i < 3; ++i) {
        const uint64_t at = vpp::kSpin + 4 * i;
        // The angle turns by the present spin, and the reduced spin is stored for the next tick.
        const float spin = hv::load(pvar_read_word(t, row, at));
        *angles[i] = hv::word(wrap_angle(hv::load(*angles[i]) + spin));
        pvar_write_f32(t, row, at, hv::word(spin * kVizodPieceSpinDrag));
    }
    if (vp_outside(t[row].position, kVizodPieceLow, kVizodPieceHigh)) {
        despawn_moby(ctx, row);
        return;
    }
    // The countdown stands first so that it runs on every tick, on screen or not. A piece whose
    // life has run out while in view stays until it is out of view.
    if (pvar_countdown_u32(t, row, vpp::kLife) != 0 && !vp_on_screen(t[row])) despawn_moby(ctx, row);
}

// ---- The missile ----------------------------------------------------------

float vp_f(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
void vp_set_f(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, hv::word(v)); }
int32_t vp_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
float vp_draw(uint32_t& seed, float a, float b) { return hv::load(ps2_rand_float(seed, hv::word(a), hv::word(b))); }

// True when the hit in the slot shoots the missile down.
bool vp_missile_shot(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, row);
    if (!e) return false;
    const DamageRecord& rec = qz::at(ctx.game.damage_table.records, *e);
    // A hit of a kind outside the mask is dropped by setting the slot to 255, so it is not looked
    // at again on the next tick.
    if ((std::bit_cast<uint32_t>(rec.hit_kind) & kVizodMissileHitMask) == 0) {
        t[row].damage_slot = 255;
        return false;
    }
    // The kind of source decides: kind 0 needs bit 0 of byte_a, kind 2 does not shoot a missile
    // down, and for the rest the source must be a row of the table that is not itself such a
    // missile. Missiles therefore do not bring each other down.
    if (rec.source_kind == 0) return (rec.byte_a & 1u) != 0;
    if (rec.source_kind == 2) return false;
    return rec.source < t.size() && t[rec.source].class_id != kVizodShipMissileClass;
}

hv::Vec3 vp_spark_velocity(ServicesContext& ctx, const MobyRecord& m) {
    const hv::Vec3 v{hv::load(m.matrix[8]) * 0.02f, hv::load(m.matrix[9]) * 0.02f, hv::load(m.matrix[10]) * 0.02f};
    return ship_missile_spark_turn(ctx, v, m);
}

void vp_missile_smoke(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The smoke is made before steering and moving, so this is still the velocity of the last
    // tick.
    const hv::Vec3 v = hv::point(pvar_read_vec4(t, row, vmsp::kVelocity));
    const hv::Vec3 drift = ship_missile_exhaust(ctx, v);
    const hv::Vec3 p = hv::point(t[row].position);
    spawn_particle_type44(ctx,
                          ship_missile_smoke(kVizodMissileSmokeSize, p, drift, -0.0004f, vp_frames(ctx, 6), 0xB0B0B0u));
    const float speed = vp_f(t, row, vmsp::kSpeed), s = hv::length(v);
    constexpr float third = 1.0f / 3.0f;
    for (float f = 0.0f; f < 1.0f; f += third) {
        // Three passes, each drawing a point in its own third of one tick's travel, which spreads
        // the puffs evenly. With a speed of 3, a draw of 0.5 lies 1.5 ahead along the velocity. A
        // missile at rest leaves all three at its own position.
        const float along = vp_draw(ctx.seed, f, f + third);
        const hv::Vec3 at = s == 0.0f ? p : hv::add(p, hv::scale(v, along * speed / s));
        const Type44Params puff =
            ship_missile_smoke(kVizodMissileSmokeSize, at, drift, -0.0002f, vp_frames(ctx, 60), 0x606060u);
        ship_missile_puff(ctx, puff, true, kShipMissileTrailMode, true);
        const hv::Vec3 spark = vp_spark_velocity(ctx, t[row]);
        spawn_particle_type21(ctx, hv::word(40000.0f), {hv::word(at[0]), hv::word(at[1]), hv::word(at[2]), {}},
                              {hv::word(spark[0]), hv::word(spark[1]), hv::word(spark[2]), {}}, 0x4F007FFFu,
                              0x1FFFFFFFu, vp_frames(ctx, 5), 1);
    }
}

// Where to fly: the target, or ahead of the player's ship where the
// missile will meet it.
hv::Vec3 vp_missile_aim(ServicesContext& ctx, uint64_t row, uint64_t target) {
    const MobyArray& t = ctx.table;
    const hv::Vec3 at = hv::point(t[target].position);
    const std::optional<uint64_t> c = vp_controlled(ctx);
    if (!c) return at;
    // The launcher may already be dying here, as vp_valid checks the row alone. While it is in
    // state 5 the missile gets no lead and flies at the target itself.
    const std::optional<uint64_t> launcher = vp_valid(t, vp_link_at(t, row, vmsp::kLauncher));
    if (launcher && t[*launcher].state == 5) return at;
    const MobyRecord& ship = t[*c];
    if (ship.class_id != kVizodPlayerShipClass || ship.pvars.size() < kVizodPlayerShipBlock) return at;
    const float yaw = wrap_angle(hv::load(ship.rotation.z) + vp_f(t, *c, kVizodPlayerShipYawSmooth));
    const float pitch = wrap_angle(hv::load(ship.rotation.y) + vp_f(t, *c, kVizodPlayerShipPitchSmooth));
    // From here on the aim starts from the controlled ship, not from the target's row.
    const hv::Vec3 from = hv::point(ship.position);
    const float d = hv::length(hv::sub(from, hv::point(t[row].position)));
    // The lead grows with the ship's speed and distance and falls with the missile's speed: a ship
    // speed of 2 at distance 100 and a missile speed of 1 give 2 * 100 / 25 = 8 ahead of the ship.
    const float lead = vp_f(t, *c, kVizodPlayerShipSpeed) * d / (vp_f(t, row, vmsp::kSpeed) + 24.0f);
    const float cp = host::cos_f32(pitch);
    return hv::add(from, hv::scale({host::cos_f32(yaw) * cp, host::sin_f32(yaw) * cp, -host::sin_f32(pitch)}, lead));
}

void vp_seek(float target, float& angle, MobyArray& t, uint64_t row, uint64_t turn_at) {
    // The turn rate lives in the missile's block between ticks, so a turn builds up gradually; it
    // has to be written back after each seek.
    float turn = vp_f(t, row, turn_at);
    (void)angle_seek_accel(target, kVizodMissileTurnAccel, kVizodMissileTurnAccel, kVizodMissileTurnTop, angle, turn);
    vp_set_f(t, row, turn_at, turn);
}

void vp_missile_steer(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> target = vp_linked(t, vp_link_at(t, row, vmsp::kTarget));
    const hv::Vec3 seen = hv::point(pvar_read_vec4(t, row, vmsp::kSeen));
    float heading = hv::load(t[row].rotation.z), pitch = hv::load(t[row].rotation.y);
    // The lock holds while the target is alive and has moved less than 3 since the position stored
    // on the last tick. A target that jumps further is lost.
    if (target && hv::length(hv::sub(hv::point(t[*target].position), seen)) < kVizodMissileLock) {
        const hv::Vec3 aim = hv::sub(vp_missile_aim(ctx, row, *target), hv::point(t[row].position));
        const float aim_yaw = hv::heading(aim[1], aim[0]);
        const float aim_pitch = hv::heading(aim[2], hv::flat(aim));
        float off = creature_host::abs_f(aim_yaw - heading);
        // Takes the short way round the circle: a heading of 3.0 and an aim of -3.0 differ by 6.0,
        // which becomes about 0.28.
        if (off > creature_pi()) off = 2.0f * creature_pi() - off;
        if (off < kVizodMissileAim) {
            const float speed = vp_f(t, row, vmsp::kSpeed);
            // From speed 1 with a top speed of 3 this gives 1.1. While the aim is 60 degrees or
            // more off, the speed stays as it is and the missile just turns.
            vp_set_f(t, row, vmsp::kSpeed, speed + (vp_f(t, row, vmsp::kTopSpeed) - speed) * kVizodMissileThrottle);
        }
        vp_seek(aim_yaw, heading, t, row, vmsp::kYawTurn);
        // The sign is turned because a positive pitch points down, as in vp_guided.
        vp_seek(-aim_pitch, pitch, t, row, vmsp::kPitchTurn);
        pvar_write_vec4(t, row, vmsp::kSeen, t[*target].position);
    } else {
        // With the present angle as the wanted one the missile takes no new course, while the
        // stored turn rates are still updated.
        vp_seek(heading, heading, t, row, vmsp::kYawTurn);
        vp_seek(pitch, pitch, t, row, vmsp::kPitchTurn);
        // Clearing the link makes the loss final: later ticks find no target and keep to this
        // branch.
        pvar_write_u32(t, row, vmsp::kTarget, 0);
    }
    t[row].rotation.z = hv::word(heading);
    t[row].rotation.y = hv::word(pitch);
}

// The velocity of length s along the missile's heading and pitch. Its fourth lane is 0, so adding
// it leaves the position's fourth lane alone.
Ps2Vec vp_guided(const MobyRecord& m, float s) {
    const float yaw = hv::load(m.rotation.z), pitch = hv::load(m.rotation.y);
    const float cp = host::cos_f32(pitch);
    return {hv::word(s * (cp * host::cos_f32(yaw))), hv::word(s * (cp * host::sin_f32(yaw))),
            hv::word(s * -host::sin_f32(pitch)), hv::word(0.0f)};
}

// The new velocity: the guided one, faded into the last over the last 120
// scaled ticks of fuel.
Ps2Vec vp_missile_velocity(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float s = vp_f(t, row, vmsp::kSpeed);
    const int32_t fuel = std::bit_cast<int32_t>(pvar_read_u32(t, row, vmsp::kFuel));
    const int32_t fade = vp_frames(ctx, 120);
    if (fuel > fade) return vp_guided(t[row], s);
    const float q = std::clamp(static_cast<float>(fuel) / static_cast<float>(fade), 0.0f, 1.0f);
    // Squared so that guidance drops off quickly: with 60 of 120 ticks left q is 0.5 and q2 is
    // 0.25, a quarter of the guided velocity and three quarters of the last one. The block must
    // still hold the last velocity here.
    const float q2 = q * q;
    return vp_add4(vp_guided(t[row], s * q2), vp_scale4(pvar_read_vec4(t, row, vmsp::kVelocity), 1.0f - q2));
}

// The level, or a moby it does not fly through, met on the way or touched.
bool vp_missile_contact(ServicesContext& ctx, uint64_t row, const Ps2Vec& from) {
    MobyArray& t = ctx.table;
    const HostVec4 j = moby_joint_world(ctx, row, 1);
    const Ps2Vec to{hv::word(j[0]), hv::word(j[1]), hv::word(j[2]), hv::word(j[3])};
    // The segment starts at the position before the move, so something thin crossed within one
    // tick is still met. The probe around the new position is made when the segment finds nothing.
    CollisionResult hit = collision_segment_query(ctx, from, to, 0, 1, row);
    if (hit.kind == kHitNone) hit = collision_probe_ctx(ctx, t[row].position, hv::word(kVizodMissileRadius), 0, 1, row);
    if (hit.kind == kHitLevel) return true;
    if (hit.kind != kHitMoby) return false;
    const std::optional<uint64_t> launcher = vp_valid(t, vp_link_at(t, row, vmsp::kLauncher));
    // The launcher is no contact even when it is dying, so a missile does not burst on the ship
    // that fired it.
    if (launcher && hit.moby_index == *launcher) return false;
    return !(hit.moby_index < t.size() && vizod_ship_passes_through(t[hit.moby_index].class_id));
}

// Drawn toward the controlled moby while it is within reach and the mine
// is seen, harder the nearer it is.
void vp_mine_pull(ServicesContext& ctx, uint64_t row, Ps2Vec& v) {
    const std::optional<uint64_t> c = vp_controlled(ctx);
    if (!c || !vp_on_screen(ctx.table[row])) return;
    const hv::Vec3 to = hv::sub(hv::point(ctx.table[*c].position), hv::point(ctx.table[row].position));
    const float d = hv::length(to);
    if (!(d < kVizodMineReach)) return;
    // The bits are a hair above 0.025. At a distance of 30 the factor is 1 - 30 / 60 = 0.5, which
    // adds about 0.0125 to the velocity on that tick; at 60 the pull has faded to nothing.
    const float k = std::bit_cast<float>(0x3CCCCCCEu) * std::min(1.0f, 1.0f - d / kVizodMineReach);
    const hv::Vec3 pull = hv::scale(hv::unit(to), k);
    v = {hv::word(hv::load(v.x) + pull[0]), hv::word(hv::load(v.y) + pull[1]), hv::word(hv::load(v.z) + pull[2]), v.w};
}

// Every damageable moby in reach hurt; the mine's own damage taken; true
// when it is to explode (then with the record given).
bool vp_mine_contact(ServicesContext& ctx, uint64_t row, const ExplosionRecord*& blast) {
    MobyArray& t = ctx.table;
    Ps2Vec raised = t[row].position;
    // Both contact tests use a point 0.75 above the mine's position.
    raised.z = hv::word(hv::load(raised.z) + kVizodMineRaise);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    const Ps2Vec v = pvar_read_vec4(t, row, vmp::kVelocity);
    hit.direction = {formats::ps2_flush_zero(v.x), formats::ps2_flush_zero(v.y), formats::ps2_flush_zero(v.z),
                     formats::ps2_flush_zero(v.w)};
    hit.hit_kind = kVizodMineHitKind;
    hit.strength = hv::word(kVizodMineHitStrength);
    hit.direction_present = 1;
    const std::vector<uint64_t> reached = collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world,
                                                                  hv::word(kVizodMineRadius), raised, 0, 1, row, hit);
    const CollisionResult probe = collision_probe_ctx(ctx, raised, hv::word(kVizodMineRadius), 4, 1, row);
    // The mine's own damage is read after the query above, so a mine shot down on this tick has
    // still dealt its hits to the mobys in reach.
    if (const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, row)) {
        const DamageRecord& rec = qz::at(ctx.game.damage_table.records, *e);
        if (rec.hit_kind == 0) {
            t[row].damage_slot = 255;
        } else if (rec.source_kind != 2) {
            const float health = hv::load(pvar_read_word(t, row, vmp::kHealth)) - hv::load(rec.strength);
            pvar_write_f32(t, row, vmp::kHealth, hv::word(health));
            if (health <= 0.0f) {
                blast = &kVizodMineShotDown;
                return true;
            }
        }
    }
    // The probe's moby is taken first, then the last one reached by the query. The level decides
    // just when neither gives a moby.
    std::optional<uint64_t> touched;
    if (probe.kind == kHitMoby)
        touched = probe.moby_index;
    else if (!reached.empty())
        touched = reached.back();
    if (touched) {
        // Touching the boss, a piece or another mine does not set the mine off.
        if (*touched < t.size() && vizod_ship_passes_through(t[*touched].class_id)) return false;
    } else if (probe.kind != kHitLevel) {
        return false;
    }
    blast = &kVizodMineContact;
    return true;
}

}  // namespace

// One tick of a missile. Being shot down is tested before anything moves; the trail comes before
// steering and the new velocity because it uses the old one.
void vizod_ship_parts_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The reads below need the full block, so a missile with a shorter one is removed at once.
    if (t[row].pvars.size() < vmsp::kBlock) {
        despawn_moby(ctx, row);
        return;
    }
    vp_ease_scale(t[row], vp_class_scale(ctx, kVizodShipMissileClass));
    if (vp_missile_shot(ctx, row)) {
        explode_at(ctx, kVizodMissileShotDown, row, t[row].position, 0);
        despawn_moby(ctx, row);
        return;
    }
    vp_missile_smoke(ctx, row);
    vp_missile_steer(ctx, row);
    // Kept before the move as the start of the contact segment.
    const Ps2Vec from = t[row].position;
    const Ps2Vec v = vp_missile_velocity(ctx, row);
    // Stored for the next tick, whose smoke and fading guidance both read it.
    pvar_write_vec4(t, row, vmsp::kVelocity, v);
    t[row].position = vp_add4(t[row].position, v);
    if (vp_outside(t[row].position, kVizodMineLow, kVizodMineHigh)) {
        despawn_moby(ctx, row);
        return;
    }
    if (vp_missile_contact(ctx, row, from)) {
        explode_at(ctx, kVizodMissileContact, row, t[row].position, 0);
        despawn_moby(ctx, row);
        return;
    }
    const int32_t fuel = std::bit_cast<int32_t>(pvar_read_u32(t, row, vmsp::kFuel));
    // A missile that starts the tick with fuel 1 still flies and can still hit on it, then
    // disappears without an explosion.
    if (fuel <= 1) {
        pvar_write_u32(t, row, vmsp::kFuel, 0);
        despawn_moby(ctx, row);
        return;
    }
    pvar_write_u32(t, row, vmsp::kFuel, std::bit_cast<uint32_t>(fuel - 1));
    const std::optional<uint64_t> launcher = vp_valid(t, vp_link_at(t, row, vmsp::kLauncher));
    // A missile out of view is dropped while its launcher is in view; with both out of view it
    // flies on.
    if (launcher && !vp_on_screen(t[row]) && vp_on_screen(t[*launcher])) despawn_moby(ctx, row);
}

bool vizod_ship_passes_through(uint16_t c) {
    // The ranges 388 to 396 and 399 to 401 repeat those of vp_boss_part_class, so a change to the
    // boss's classes concerns both places. Missiles and mines share this list.
    return c == 82 || c == 83 || (c >= 388 && c <= 396) || (c >= 399 && c <= 401) || c == 1284 ||
           (c >= 1332 && c <= 1338);
}

void vizod_ship_mine_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vmp::kBlock) {
        despawn_moby(ctx, row);
        return;
    }
    vp_ease_scale(t[row], 2.0f * vp_class_scale(ctx, kVizodShipMineClass));
    const formats::MobyAnimState& a = t[row].anim;
    // Tested against both the current and the target sequence, so the spin is not started again
    // while it is playing or being blended in.
    if ((a.advance_flags & 2u) != 0 && a.current_sequence != kVizodMineSpinSequence &&
        a.target_sequence != kVizodMineSpinSequence)
        moby_play_anim(ctx, row, kVizodMineSpinSequence, 0, kVizodMineSpinBlend);
    Ps2Vec v = pvar_read_vec4(t, row, vmp::kVelocity);
    // The pull goes into the velocity before the move, so it already acts on this tick.
    vp_mine_pull(ctx, row, v);
    t[row].position = vp_add4(t[row].position, v);
    const int32_t life = std::bit_cast<int32_t>(pvar_read_u32(t, row, vmp::kLife));
    // A fresh mine keeps its speed, and the drag begins once its life falls below the limit: if
    // 360 ticks scale to 360, from a life of 350 down. The position has already moved, so the drag
    // is felt from the next tick.
    if (life < vp_frames(ctx, 360) - 9) v = vp_scale4(v, kVizodMineDrag);
    pvar_write_vec4(t, row, vmp::kVelocity, v);
    if (vp_outside(t[row].position, kVizodMineLow, kVizodMineHigh)) {
        despawn_moby(ctx, row);
        return;
    }
    const std::optional<uint64_t> boss = vp_linked(t, vp_link_at(t, row, vmp::kBoss));
    const ExplosionRecord* blast = nullptr;
    // Within 8 of the boss the contact call is skipped, so a mine just dropped neither hurts, nor
    // takes damage, nor explodes. The same holds once the boss is dying or gone.
    if (boss && hv::length(hv::sub(hv::point(t[row].position), hv::point(t[*boss].position))) > kVizodMineNearBoss &&
        vp_mine_contact(ctx, row, blast)) {
        // Out of view the mine goes without an explosion; the hits dealt in vp_mine_contact stand
        // either way.
        if (vp_on_screen(t[row])) explode_at(ctx, *blast, row, t[row].position, 0);
        despawn_moby(ctx, row);
        return;
    }
    // A mine whose life has run out while in view stays at life 0, still drifting and able to
    // explode, until it goes out of view.
    if (life > 1) {
        pvar_write_u32(t, row, vmp::kLife, std::bit_cast<uint32_t>(life - 1));
        return;
    }
    pvar_write_u32(t, row, vmp::kLife, 0);
    if (!vp_on_screen(t[row])) despawn_moby(ctx, row);
}

void vizod_ship_pieces_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A short block is extended here, where missiles and mines are removed for it.
    if (t[row].pvars.size() < vpp::kBlock) pvar_extend(t, row, vpp::kBlock);
    const std::optional<uint64_t> boss = vp_linked(t, vp_link_at(t, row, vpp::kBoss));
    // Also removes pieces already in flight, and catches a link whose row now holds a moby of
    // another class.
    if (!boss || t[*boss].class_id != kVizodShipClass) {
        despawn_moby(ctx, row);
        return;
    }
    // The two low flag bits follow the boss on every tick, in flight as well; the piece's other
    // bits are kept.
    t[row].flags = static_cast<uint16_t>((t[row].flags & ~3u) | (t[*boss].flags & 3u));
    switch (t[row].state) {
        // A new piece is first sized and lit on the tick after this one. No case here turns a held
        // piece into a flying one; vizod_ship_detach_piece breaks it off.
        case vps::kNew:
            t[row].state = vps::kHeld;
            pvar_write_vec4(t, row, vpp::kCleared, Ps2Vec{});
            break;
        case vps::kHeld: vp_piece_held(ctx, row, *boss); break;
        case vps::kFlying: vp_piece_fly(ctx, row); break;
        case vps::kExploding:
            explode_at(ctx, kVizodPieceBlast, row, t[row].position, 0);
            despawn_moby(ctx, row);
            break;
        default: break;
    }
}

void vizod_ship_shield_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vsp::kBlock) pvar_extend(t, row, vsp::kBlock);
    MobyRecord& m = t[row];
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(m.class_id);
    const float s = c ? hv::load(c->scale) : 0.0f;
    float fade = hv::load(pvar_read_word(t, row, vsp::kFade));
    // The state at the start of the tick, kept because the switch may change m.state. The alpha
    // below tests it, so the last tick of a fade still writes its end value.
    const uint8_t state = m.state;
    switch (state) {
        case vss::kNew:
            m.state = vss::kFadingIn;
            m.kept_in_grid = c ? c->kept_in_grid : 0;
            break;
        case vss::kFadingIn:
            vp_ease_scale(m, kVizodShieldGrowth * s);
            fade += kVizodShieldFadeStep;
            if (fade >= 1.0f) {
                fade = 1.0f;
                m.state = vss::kUp;
            }
            break;
        case vss::kUp:
            vp_ease_scale(m, kVizodShieldGrowth * s);
            // The shield also goes down by itself when the boss it is linked to is dying or gone.
            if (!vp_present(t, std::bit_cast<int32_t>(pvar_read_u32(t, row, vsp::kBoss)))) m.state = vss::kFadingOut;
            break;
        case vss::kFadingOut:
            // Shrinks back toward the plain class scale while it fades, from the four times it had
            // grown to.
            vp_ease_scale(m, s);
            fade -= kVizodShieldFadeStep;
            if (fade <= 0.0f) {
                fade = 0.0f;
                m.state = vss::kDone;
            }
            break;
        // Returns at once so that nothing below writes to a row that has just been despawned.
        case vss::kDone: despawn_moby(ctx, row); return;
        default: break;
    }
    pvar_write_f32(t, row, vsp::kFade, hv::word(fade));
    // Full strength is an alpha of 60, and a fade of 0.5 gives 30. While the shield is up the
    // alpha is left as it stands.
    if (state == vss::kFadingIn || state == vss::kFadingOut) m.alpha = saturating_cast<uint8_t>(fade * 60.0f);
    const int32_t angle = std::bit_cast<int32_t>(pvar_read_u32(t, row, vsp::kScroll));
    const int32_t scrolled = shared_angle_advance(ctx, static_cast<int16_t>(m.class_id), angle,
                                                  kVizodShieldScrollStep, false);
    pvar_write_u32(t, row, vsp::kScroll, std::bit_cast<uint32_t>(scrolled));
}

}  // namespace qz::game
