// The swivel gun's bolt and guard of level 13 (see fixture_parts.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/fixture_parts.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/launcher.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zbolt_pv = zidedi_bolt_pvar;
namespace zguard_pv = zidedi_guard_pvar;
namespace zguard_st = zidedi_guard_state;

constexpr uint32_t kZGuardHitBits = 0x330000u;
constexpr uint32_t kZGuardShieldBit = 0x800000u;
constexpr uint16_t kZGuardHeroClass = 71;
// The value of the hero's alt_link for which the alternative point is not used.
constexpr int64_t kZGuardNoLink = -2;
constexpr uint8_t kZGuardFlashHurt = 250, kZGuardFlashKilled = 120;
// Half the side of a box around the hero, tested axis by axis, not a radius.
constexpr float kZBoltReach = 2.0f;
// The turning update already uses one of these ticks in its flight step, and the count runs out
// four updates later.
constexpr uint8_t kZBoltTurnTicks = 5;

using ZBoltVec = std::array<float, 4>;

ZBoltVec zbolt_host(const Ps2Vec& v) { return {hv::load(v.x), hv::load(v.y), hv::load(v.z), hv::load(v.w)}; }
Ps2Vec zbolt_words(const ZBoltVec& v) { return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), hv::word(v[3])}; }
Ps2Vec zbolt_flushed(const Ps2Vec& v) {
    return {formats::ps2_flush_zero(v.x), formats::ps2_flush_zero(v.y), formats::ps2_flush_zero(v.z),
            formats::ps2_flush_zero(v.w)};
}

// The row named by a signed row + 1 word, when it lies in the table.
std::optional<uint64_t> zparts_link(const MobyArray& t, uint64_t row, uint64_t at) {
    // Zero and negative words mean no link, 1 is row 0, and a word equal to the table size is the
    // last row. This checks the range but not what the row holds now, so a caller that changes the
    // linked moby must check that itself.
    const int32_t v = std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
    if (v <= 0 || static_cast<uint64_t>(v) > t.size()) return std::nullopt;
    return static_cast<uint64_t>(v) - 1;
}

// Builds the hit from the velocity of the flight. The direction has unit length across the ground
// and a fixed 1 for height: a velocity of (3, 4, 0) gives (0.6, 0.8, 1). A bolt with no ground
// speed gets zeros there instead of a division by zero.
HitTemplate zbolt_hit(uint64_t row, uint16_t class_id, const Ps2Vec& v) {
    const float x = hv::load(v.x), y = hv::load(v.y);
    const float flat = host::sqrt_f32(x * x + y * y);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {formats::ps2_flush_zero(hv::word(flat == 0.0f ? 0.0f : x / flat)),
                     formats::ps2_flush_zero(hv::word(flat == 0.0f ? 0.0f : y / flat)), hv::word(1.0f),
                     formats::ps2_flush_zero(v.w)};
    hit.hit_kind = 0x10001;
    hit.strength = hv::word(1.0f);
    hit.direction_present = 1;
    // The class number keeps its bits in a signed field.
    hit.hit_value = std::bit_cast<int16_t>(class_id);
    hit.byte_a = 1;
    hit.byte_b = 1;
    return hit;
}

// The reflect target takes the bolt's hit: a hit it holds already is made
// one stronger and becomes the bolt's.
void zbolt_strike(ServicesContext& ctx, uint64_t target, const HitTemplate& hit) {
    MobyArray& t = ctx.table;
    DamageTable& ring = ctx.game.damage_table;
    // Changes the held entry in place instead of submitting a second hit. A strength of 2 becomes
    // 3, while the entry's source and direction stay those of the earlier hit.
    if (const std::optional<uint8_t> e = damage_current_entry(t, ring, target)) {
        DamageRecord& rec = qz::at(ring.records, *e);
        rec.strength = formats::ps2_flush_zero(hv::word(hv::load(rec.strength) + 1.0f));
        rec.hit_value = hit.hit_value;
        rec.byte_a = 1;
        rec.byte_b = 1;
        rec.hit_kind = 0x10001;
        return;
    }
    damage_submit(t, ring, target, hit);
}

// Near the hero with the reflect switch set: half a unit back, stopped,
// marked as turned, and the first listed moby struck.
void zbolt_turn(ServicesContext& ctx, uint64_t row, const ZBoltVec& p1, const ZBoltVec& v, const HitTemplate& hit) {
    MobyArray& t = ctx.table;
    std::optional<uint64_t> target;
    // Empty entries are skipped and the first filled one wins. With none filled the bolt still
    // stops and is marked, but strikes nothing.
    for (const std::optional<uint64_t>& e : ctx.game.reflect_list)
        if (e) {
            target = e;
            break;
        }
    const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The fourth lane loses this tick's whole step, while the other three are set back by half a
    // unit below.
    ZBoltVec p{p1[0], p1[1], p1[2], p1[3] - v[3]};
    // A bolt standing still has no direction to step back along, and its length of 0 must not be
    // divided by.
    if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) {
        // Scales the velocity to length 0.5. At (10, 0, 0) with a velocity of (2, 0, 0), k is 0.25
        // and the bolt goes to (9.5, 0, 0).
        const float k = 0.5f / l;
        for (size_t i = 0; i < 3; ++i) qz::at(p, i) = qz::at(p1, i) - qz::at(v, i) * k;
    }
    t[row].position = zbolt_words(p);
    // The zero speed stops the bolt, and the marker in the fourth lane keeps later updates from
    // turning it again.
    pvar_write_vec4(t, row, zbolt_pv::kVelocity, zbolt_words({0.0f, 0.0f, 0.0f, kZidediBoltTurned}));
    pvar_write_u32(t, row, zbolt_pv::kTicks, kZBoltTurnTicks);
    if (target) zbolt_strike(ctx, *target, hit);
}

void zbolt_fizzle(ServicesContext& ctx, uint64_t row) {
    // The puffs are made only for a bolt whose always_active is set, but the removal happens
    // either way.
    if (ctx.table[row].always_active != 0) {
        const Ps2Vec at_point = ctx.table[row].position;
        for (int n = 0; n < 3; ++n) zidedi_spent_puff(ctx, at_point);
    }
    despawn_moby(ctx, row);
}

// ---- The guard ------------------------------------------------------------------------------

float zguard_f32(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
void zguard_put(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, hv::word(v)); }
uint32_t zguard_r15(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)); }

// Picks the guard's sequence from the state of its gun. A guard without a gun behaves as if the
// gun were not tracking.
void zguard_animate(ServicesContext& ctx, uint64_t row, const std::optional<uint64_t>& fixture) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    if (!fixture || t[*fixture].state != kZidediFixtureTracking) {
        // An idle sequence in progress is left to run until the animation flag is set. Any
        // sequence above 1, such as the tracking one, is replaced at once.
        if (m.anim.target_sequence <= 1 && moby_anim_flag1(t, row) == 0) return;
        // Sequence 1 comes up about once in seven choices, otherwise sequence 0.
        const uint8_t s = zguard_r15(ctx) % 7 == 0 ? 1 : 0;
        if (m.anim.target_sequence != s) {
            // A blend of 7 to 13, drawn only when the sequence really changes.
            const int32_t blend = static_cast<int32_t>(zguard_r15(ctx) % 7 + 7);
            moby_play_anim(ctx, row, s, 0, blend);
        }
        // The speed is drawn at each choice, so a repeated sequence also gets a new pace.
        t[row].anim.speed = ps2_rand_float(ctx.seed, hv::word(0.8f), hv::word(1.2f));
        return;
    }
    // Once in sequence 2 nothing more is drawn or started while the gun keeps tracking.
    if (m.anim.target_sequence == 2) return;
    // Starts at frame 0 to 3 with a blend of 7 to 12, so that guards do not all move in step.
    const int32_t frame = static_cast<int32_t>(zguard_r15(ctx) & 3u);
    const int32_t blend = static_cast<int32_t>(zguard_r15(ctx) % 6 + 7);
    moby_play_anim(ctx, row, 2, frame, blend);
}

// Where a marked hit came from; none when the source is not a moby in the
// table nor the hero.
std::optional<hv::Vec3> zguard_attacker(const ServicesContext& ctx, const HitReaction& r) {
    const DamageRecord& rec = r.record;
    if (rec.source_kind == 1) {
        // The source row comes from the hit record, so it is checked against the table before use.
        if (rec.source >= ctx.table.size()) return std::nullopt;
        return hv::point(ctx.table[rec.source].position);
    }
    if (r.source_id != kZGuardHeroClass) return std::nullopt;
    const HeroRecord& hero = ctx.hero;
    // The alternative point stands in for the hero's position only while alt_kind is 71 and a link
    // is set.
    if (hero.alt_kind == kZGuardHeroClass && hero.alt_link != kZGuardNoLink) return hv::point(hero.alt_point);
    return hv::point(hero.position);
}

// Whether a marked hit is turned away by the shield on the gun's side.
bool zguard_shielded(const ServicesContext& ctx, uint64_t row, const HitReaction& r,
                    const std::optional<uint64_t>& fixture) {
    const std::optional<hv::Vec3> from = zguard_attacker(ctx, r);
    // A marked hit whose origin cannot be found counts as shielded.
    if (!from) return true;
    const hv::Vec3 p = hv::point(ctx.table[row].position);
    // The gun's heading is read from byte 84 of the gun's own block. Without a gun the shield
    // faces heading 0.
    const float facing = fixture ? zguard_f32(ctx.table, *fixture, 84) : 0.0f;
    const float toward = hv::heading((*from)[1] - p[1], (*from)[0] - p[0]);
    float d = toward - facing;
    // Brings the difference back within half a turn, one correction being enough for two headings
    // that each lie within half a turn of zero. An attacker at 3.0 with the gun at -3.0 gives 6.0,
    // which becomes about -0.28 and falls inside the shield.
    if (!(d < host::kPi)) d = d - host::kPi - host::kPi;
    else if (d < -host::kPi) d = d + host::kPi + host::kPi;
    // The shield spans 190 degrees in all, which leaves an open arc of 170 degrees behind the gun.
    return std::fabs(d) < kZidediGuardShield;
}

// Called once from the living state, as state 2 no longer takes hits. It leaves the guard in the
// table so that the death sequence can play.
void zguard_die(ServicesContext& ctx, uint64_t row, const std::optional<uint64_t>& fixture) {
    MobyArray& t = ctx.table;
    zguard_put(t, row, zguard_pv::kHealth, 0.0f);
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
    // The link gives only a row number, so the class and the removed state are checked before the
    // gun's state is overwritten.
    if (fixture && t[*fixture].class_id == kZidediFixtureClass && !moby_state::is_removed(t[*fixture].state))
        t[*fixture].state = kZidediFixtureBroken;
    moby_on_destroyed(ctx, row, 0, -1);
    pvar_write_u8(t, row, zguard_pv::kFlashStrength, kZGuardFlashKilled);
    creature_flash_start(ctx, row, zguard_pv::kFlash);
    // Replaces whatever zguard_animate chose earlier in the same update.
    if (t[row].anim.target_sequence != 3) moby_play_anim(ctx, row, 3, 1, 0);
    t[row].state = zguard_st::kDying;
}

// The animation is chosen first, then the hit is fetched, reacted to and weighed against the
// shield, and only then is health touched. The damage slot reset and the flash tick at the end run
// on every path, also after a blocked hit or a death.
void zguard_alive(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> fixture = zparts_link(t, row, zguard_pv::kFixture);
    zguard_animate(ctx, row, fixture);
    const DamageRecord hit = creature_hit_record(ctx, row, kZGuardHitBits);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, zguard_pv::kHitBlock, 0, 4);
    uint32_t state = r.response;
    // Without a reaction record the damage is 0. The raw hit's strength is not used in its place.
    const float damage = r.record.source_kind == kNoHitKind ? 0.0f : hv::load(r.damage);
    bool blocked = false;
    // The shield matters only for hits that carry the marked bit. Others go through from any
    // direction.
    if (r.record.source_kind != kNoHitKind && (static_cast<uint32_t>(r.record.hit_kind) & kZGuardShieldBit) != 0 &&
        zguard_shielded(ctx, row, r, fixture)) {
        // A turned-away hit does nothing at all, whatever its reaction (its
        // damage is never read).
        blocked = true;
        // A response of 1 stays below the damage test, and the blocked flag also keeps reaction
        // codes 1 and 2 from emptying the health.
        state = 1;
    }
    // With health at 0, damage of zero or more is no longer below it, so a response above 1 then
    // leads to the death.
    if (!blocked && (r.reaction_code == 1 || r.reaction_code == 2)) zguard_put(t, row, zguard_pv::kHealth, 0.0f);
    if (state > 1) {
        const float health = zguard_f32(t, row, zguard_pv::kHealth);
        // The guard survives only damage strictly below its health, so 1 against a health of 1
        // kills.
        if (damage < health) {
            zguard_put(t, row, zguard_pv::kHealth, health - damage);
            pvar_write_u8(t, row, zguard_pv::kFlashStrength, kZGuardFlashHurt);
            pvar_write_u16(t, row, zguard_pv::kHurtTimer,
                           wrapping_cast<uint16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 60)));
            creature_flash_start(ctx, row, zguard_pv::kFlash);
        } else {
            zguard_die(ctx, row, fixture);
        }
    }
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, zguard_pv::kFlash);
}

}  // namespace

// Moves the bolt one step, may turn it at the hero, then measures range and ticks and rays along
// the step. A bolt that meets something ends there with sparks, one that is spent ends with puffs,
// and one that leaves the world goes without either.
void zidedi_fixture_bolt_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < zbolt_pv::kBlock) return;
    // 1. The move.
    const Ps2Vec p0 = t[row].position;
    // Read before the turn can clear it, so the hit built from it keeps the direction of flight
    // even when the bolt is stopped in this update.
    const Ps2Vec vw = pvar_read_vec4(t, row, zbolt_pv::kVelocity);
    const ZBoltVec a = zbolt_host(p0), v = zbolt_host(vw);
    const ZBoltVec p1{a[0] + v[0], a[1] + v[1], a[2] + v[2], a[3] + v[3]};
    // Stored before the turn is tested, since zbolt_turn overwrites it with the stepped-back
    // point.
    t[row].position = zbolt_words(p1);
    const HitTemplate hit = zbolt_hit(row, t[row].class_id, vw);
    // 2. The turn at the hero.
    const hv::Vec3 hero = hv::point(ctx.hero.position);
    // Offsets of 1.9 on all three axes count as near although the distance is about 3.3. Exactly 2
    // on an axis does not.
    const bool near = std::fabs(p1[0] - hero[0]) < kZBoltReach && std::fabs(p1[1] - hero[1]) < kZBoltReach &&
                      std::fabs(p1[2] - hero[2]) < kZBoltReach;
    // The comparison is exact, which works because the marker is stored and compared as the same
    // constant.
    if (v[3] != kZidediBoltTurned && ctx.game.reflect_switch != 0 && near) zbolt_turn(ctx, row, p1, v, hit);
    // 4. The flight.
    const Ps2Vec c = t[row].position;
    const Ps2Vec launch = pvar_read_vec4(t, row, zbolt_pv::kLaunch);
    // Height is left out: a bolt at (3, 4) from its launch point has flown 5, however far it rose
    // or fell. The position used is the one after a possible turn.
    const float dx = hv::load(c.x) - hv::load(launch.x), dy = hv::load(c.y) - hv::load(launch.y);
    if (host::sqrt_f32(dx * dx + dy * dy) <= hv::load(pvar_read_word(t, row, zbolt_pv::kRange))) {
        const int32_t ticks = std::bit_cast<int32_t>(pvar_read_u32(t, row, zbolt_pv::kTicks));
        // A count of N gives N - 1 updates with a ray, and the next one finds 1 and ends the bolt.
        // Zero and negative counts end it at once.
        if (ticks >= 2) {
            pvar_write_u32(t, row, zbolt_pv::kTicks, std::bit_cast<uint32_t>(ticks - 1));
            const uint32_t flags = pvar_read_u32(t, row, zbolt_pv::kRayMode) == 0 ? 1u : 0u;
            const std::optional<uint64_t> owner = zparts_link(t, row, zbolt_pv::kOwner);
            // The ray runs from where the bolt stood at the start of the update to where it is now
            // and carries the hit. The owner, if its link is valid, is passed along as a count of
            // 1 and its row, otherwise as 0 and 0.
            const CollisionResult ray =
                collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, zbolt_flushed(p0), zbolt_flushed(c),
                                   flags, owner ? 1 : 0, owner.value_or(0), hit);
            if (ray.kind == kHitNone) {
                // Checked only when the ray met nothing, and the bolt goes without puffs.
                if (!zidedi_inside_world(c)) despawn_moby(ctx, row);
                return;
            }
            // The bolt is put at the point of contact before the effects, keeping its own fourth
            // lane.
            t[row].position = {ray.point.x, ray.point.y, ray.point.z, c.w};
            if (t[row].always_active != 0)
                bounce_spark_fx(ctx, hv::point(ray.point), hv::point(pvar_read_vec4(t, row, zbolt_pv::kVelocity)),
                                hv::point(ray.normal));
            // The index is looked at only for a moby hit and after the range check, since other
            // kinds of hit need not name a row.
            if (ray.kind == kHitMoby && ray.moby_index < t.size() && t[ray.moby_index].class_id == 0)
                push_moby_event(ctx, 0, 0, row);
            despawn_moby(ctx, row);
            return;
        }
        // Reached when the ticks run out. A bolt out of range skips this write, and both then
        // fizzle.
        pvar_write_u32(t, row, zbolt_pv::kTicks, 0);
    }
    // 5. Spent.
    zbolt_fizzle(ctx, row);
}

// States run from 0 through 1 to 2. The first update only sets up the block, so hits are looked at
// from the second one on, and a dying guard no longer takes them.
void zidedi_fixture_guard_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < zguard_pv::kBlock) return;
    switch (t[row].state) {
        case zguard_st::kSetUp:
            pvar_write_u8(t, row, zguard_pv::kReady, 1);
            t[row].state = zguard_st::kAlive;
            pvar_write_u8(t, row, zguard_pv::kByte88, 8);
            pvar_write_u8(t, row, zguard_pv::kByte90, 6);
            return;
        case zguard_st::kAlive: zguard_alive(ctx, row); return;
        case zguard_st::kDying:
            // Until the flag is set for the death sequence the update does nothing, so the blast
            // waits for it.
            if (moby_anim_flag1(t, row) != 0) {
                // The blast is centred on joint 0 as the pose has it in the world, not on the
                // guard's position, and must be read before the row is despawned.
                const HostVec4 j = moby_joint_world(ctx, row, 0);
                explode_at(ctx, kZidediGuardBlast, row, zbolt_words({j[0], j[1], j[2], j[3]}), 0);
                despawn_moby(ctx, row);
            }
            return;
        default: return;
    }
}

}  // namespace qz::game
