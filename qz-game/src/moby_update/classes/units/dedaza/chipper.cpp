// The level-4 chipper and its chips (see chipper.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/chipper.hpp"

#include <array>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_links.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/legs/leg_walker.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace chp = dedaza_chipper_pvar;
namespace chs = dedaza_chipper_state;
namespace chf = dedaza_chipper_flag;
namespace chip_pv = dedaza_chip_pvar;
using host_words::f;
using host_words::h;
using ChVec = std::array<float, 4>;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.57079637f;

// Floats are stored in the block as console words: h() makes a host float from one and f() turns
// it back, so the arithmetic in between is plain host arithmetic.
float chipper_rf(const MobyArray& t, uint64_t s, uint64_t o) { return h(pvar_read_word(t, s, o)); }
void chipper_wf(MobyArray& t, uint64_t s, uint64_t o, float v) { pvar_write_f32(t, s, o, f(v)); }
uint16_t ru16(const MobyArray& t, uint64_t s, uint64_t o) { return pvar_read_u16(t, s, o); }
void wu16(MobyArray& t, uint64_t s, uint64_t o, int32_t v) {
    // The low 16 bits are kept, so a count above 65535 would wrap.
    pvar_write_u16(t, s, o, static_cast<uint16_t>(wrapping_cast<uint32_t>(v) & 0xFFFFu));
}
void count_down16(MobyArray& t, uint64_t s, uint64_t o) {
    const uint16_t v = ru16(t, s, o);
    // The count rests at zero; without the test it would wrap to 65535 and start a very long
    // pause.
    if (v != 0) pvar_write_u16(t, s, o, static_cast<uint16_t>(v - 1));
}
ChVec vec_of(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec ps2_of(const ChVec& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }
// A zero vector gives angle 0, which callers rely on when two points coincide.
float chipper_angle_of(float y, float x) { return (y == 0.0f && x == 0.0f) ? 0.0f : host::atan2_f32(y, x); }
int32_t chipper_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

void play(ServicesContext& ctx, uint64_t m, uint8_t sequence, int32_t blend) {
    moby_play_anim(ctx, m, sequence, 0, chipper_frames(ctx, blend));
}
bool finished(const MobyArray& t, uint64_t m) { return moby_anim_flag1(t, m) != 0; }
// The current sequence is the one most recently started (blending in or
// settled).
uint8_t current(const MobyArray& t, uint64_t m) { return t[m].anim.target_sequence; }

float heading_of(const MobyArray& t, uint64_t m) { return h(t[m].rotation.z); }

// The tick's view of the target.
struct Sense {
    TargetPick target;
    float angle = 0;     // a: from the creature to the target
    float error = 0;     // e: the folded heading error
    float distance = 0;  // d: horizontal
    float frame = 0;
    float range = 0;     // R
    bool alerted = false;
};

// The condition for an attack throughout: within 3.0 horizontally and no more than a quarter turn
// off the heading.
bool close(const Sense& s) { return s.distance < 3.0f && s.error < kHalfPi; }

bool region_valid(const ServicesContext& ctx, int32_t r) {
    return r >= 0 && static_cast<uint64_t>(r) < ctx.game.path_table.size();
}
int32_t region_of(const MobyArray& t, uint64_t m) { return wrapping_cast<int32_t>(pvar_read_u32(t, m, chp::kRegion)); }

bool in_region(const ServicesContext& ctx, uint64_t m, float x, float y) {
    const int32_t r = region_of(ctx.table, m);
    // With no valid region the creature isn't bound to any ground, so each point counts as inside.
    if (!region_valid(ctx, r)) return true;
    return region_contains(ctx, static_cast<uint64_t>(r), x, y);
}
bool target_inside(const ServicesContext& ctx, uint64_t m, const Sense& s) {
    return in_region(ctx, m, h(s.target.position.x), h(s.target.position.y));
}
bool ahead_inside(const ServicesContext& ctx, uint64_t m) {
    const MobyRecord& r = ctx.table[m];
    const float a = heading_of(ctx.table, m);
    // Looks 2.0 ahead along the heading, so that the walking states can react before the creature
    // crosses the border.
    return in_region(ctx, m, h(r.position.x) + 2.0f * host::cos_f32(a), h(r.position.y) + 2.0f * host::sin_f32(a));
}

// ---- The small actions ------------------------------------------------------------------

void begin_attack(ServicesContext& ctx, uint64_t m) {
    play(ctx, m, 4, 10);
    // Chase, home and settle drive the legs through the walker block; its joints are let go here
    // so that sequence 4 can pose them.
    creature_release_joints(ctx, m, chp::kWalker);
    ctx.table[m].state = chs::kAttack;
}
void begin_turn(ServicesContext& ctx, uint64_t m) {
    // The turn rate field is shared with the escape in flinch, so a rate left from there must not
    // carry into this turn.
    chipper_wf(ctx.table, m, chp::kTurnRate, 0.0f);
    play(ctx, m, 16, 10);
    creature_release_joints(ctx, m, chp::kWalker);
    ctx.table[m].state = chs::kTurn;
}
void begin_chase(ServicesContext& ctx, uint64_t m) {
    ctx.table[m].state = chs::kChase;
    // The walker isn't set up here; the flag makes restart_walker do it once on the first walking
    // tick.
    ctx.table[m].scene_state |= chf::kRestartWalker;
}
void engage(ServicesContext& ctx, uint64_t m, const Sense& s) {
    MobyRecord& r = ctx.table[m];
    // The first meeting goes through a turn, later ones straight to the chase. A flinch sets this
    // flag as well, and in this file only chipper_init clears it.
    if ((r.scene_state & chf::kTurned) != 0) {
        // Unless alerted, the creature won't set out after a target that stands outside its
        // region.
        if (!s.alerted && region_valid(ctx, region_of(ctx.table, m)) && !target_inside(ctx, m, s)) return;
        begin_chase(ctx, m);
        return;
    }
    begin_turn(ctx, m);
    ctx.table[m].scene_state |= chf::kTurned;
}
void walk_toward(ServicesContext& ctx, uint64_t m, float x, float y) {
    const MobyRecord& r = ctx.table[m];
    const float a = chipper_angle_of(y - h(r.position.y), x - h(r.position.x));
    // The speed is 4 units a second at 60 ticks. The body isn't moved here; the walker gets the
    // direction and works the step out.
    leg_walker_solve(ctx, m, chp::kWalker, 0.0666666701f, a, 0.00555555616f);
}
void restart_walker(ServicesContext& ctx, uint64_t m) {
    MobyRecord& r = ctx.table[m];
    if ((r.scene_state & chf::kRestartWalker) == 0) return;
    // Cleared before the walker is set up, so this happens once per request and a walk in progress
    // isn't reset on each tick.
    r.scene_state = static_cast<uint8_t>(r.scene_state & ~chf::kRestartWalker);
    leg_walker_init(ctx, m, chp::kWalker);
}

float home_distance(const MobyArray& t, uint64_t m) {
    const ChVec home = vec_of(pvar_read_vec4(t, m, chp::kHome));
    const float dx = home[0] - h(t[m].position.x), dy = home[1] - h(t[m].position.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The console product of the frame factor and 15.
float frame_factor_15(const ServicesContext& ctx) {
    // At a factor of 1 this is 15. It must go through the console multiplication, since the
    // knock-back's length depends on its exact value.
    return h(formats::ps2_mul(ctx.game.frame_time_factor, f(15.0f)));
}

// ---- Set-up ------------------------------------------------------------------------------

void chipper_init(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    chipper_wf(t, m, chp::kHealth, 2.0f);
    pvar_write_u16(t, m, 36, 2);
    chipper_wf(t, m, 48, 1.0f);
    pvar_write_u8(t, m, 40, 1);
    pvar_write_u8(t, m, 41, 0);
    t[m].scene_state = 0;
    pvar_write_u8(t, m, 90, 8);
    chipper_wf(t, m, chp::kFallSpeed, 0.0f);
    pvar_write_u16(t, m, chp::kAlertTimer, 0);
    pvar_write_u8(t, m, 88, 8);
    pvar_write_vec4(t, m, chp::kHome, t[m].position);
    // A nonzero byte here means that the manipulator is already in place, so it isn't installed a
    // second time. The same record on joint 6 serves both the flinch tilt and the head scale.
    if (at(t[m].pvars, chp::kTiltManip + 1) == 0) joint_manip_install(ctx, m, 6, m, chp::kTiltManip);
    for (uint64_t o = 464; o <= 488; o += 4) pvar_write_u32(t, m, o, 10);
    pvar_write_u32(t, m, 492, 3);
    for (uint64_t o = 496; o <= 512; o += 4) pvar_write_u32(t, m, o, 10);
    leg_walker_set_swing_limits(ctx, m, chp::kWalker);
    pvar_write_u8(t, m, 528, 0);
    pvar_write_u8(t, m, 529, 0);
    chipper_wf(t, m, 576, 0.5f);
    chipper_wf(t, m, 572, 0.00272222259f);
    chipper_wf(t, m, 556, 0.000872664736f);
    chipper_wf(t, m, 560, 0.00174532947f);
    chipper_wf(t, m, 564, 0.104719765f);
    chipper_wf(t, m, 548, 0.00277777808f);
    static constexpr std::array<std::pair<uint64_t, uint8_t>, 12> kBytes = {{{530, 255},
                                                                              {531, 16},
                                                                              {533, 7},
                                                                              {592, 10},
                                                                              {593, 8},
                                                                              {595, 12},
                                                                              {594, 14},
                                                                              {768, 11},
                                                                              {769, 9},
                                                                              {771, 13},
                                                                              {770, 15},
                                                                              {532, 7}}};
    for (const auto& [o, v] : kBytes) pvar_write_u8(t, m, o, v);
    // The walker is reset after its limits and its joint bytes have been written.
    leg_walker_reset(ctx, m, chp::kWalker);
    // This is where the choice between working and idling is made. No other routine here enters
    // the working state, so a chipper that leaves it for a fight ends up idling.
    if (at(t[m].pvars, chp::kStartWorking) != 0) {
        t[m].state = chs::kWork;
        play(ctx, m, 11, 10);
    } else {
        t[m].state = chs::kIdle;
    }
}

// ---- Hits --------------------------------------------------------------------------------

void hit_intake(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    DamageRecord rec;
    // This kind marks the record as empty; it stays that way unless a suitable entry is found
    // below.
    rec.source_kind = kNoHitKind;
    if (const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, m)) {
        const DamageRecord& entry = at(ctx.game.damage_table.records, *e);
        // Only hit kinds that share a bit with the mask are taken; for others the damage slot is
        // reset and the record stays empty.
        if ((wrapping_cast<uint32_t>(entry.hit_kind) & 0xA10000u) != 0) rec = entry;
        else t[m].damage_slot = 255;
    }
    HitReaction r;
    // Runs on each call, with or without a hit, so it has to come before the early return below.
    creature_hit_react(r, ctx, m, rec, chp::kHealth, 0, 4);
    pvar_write_u32(t, m, 224, 350);
    chipper_wf(t, m, 232, 0.35f);
    const float damage = h(r.damage);
    // While the hit pause runs, a new hit is dropped completely: the health is reduced further
    // down, so no damage is done either.
    if (rec.source_kind == kNoHitKind || damage == 0.0f || ru16(t, m, chp::kHitPause) != 0) return;
    pvar_write_u32(t, m, 228, 9);
    chipper_wf(t, m, 208, 0.0083333347f);
    pvar_write_u8(t, m, 253, 0);
    chipper_wf(t, m, 212, 0.00277777808f);
    chipper_wf(t, m, 216, 0.0916666687f);
    const float health = chipper_rf(t, m, chp::kHealth) - damage;
    chipper_wf(t, m, chp::kHealth, health);
    // Running out of health forces reaction 1. Reaction 2 takes the same branch, so it kills even
    // when health is left.
    const uint32_t reaction = health <= 0.0f ? 1u : r.step;
    // The starting knock-back speed, about 0.133 a tick at a frame factor of 1. The tail brings it
    // down to zero over 15 ticks.
    const float v = 2.0f / frame_factor_15(ctx);
    const float dx = h(rec.direction.x), dy = h(rec.direction.y), dz = h(rec.direction.z);
    // With the marker in w, the length of the direction carries the force of the push, so speeds
    // are multiplied by its flat part; otherwise only its angle counts.
    const bool marked = rec.direction.w.bits == kPlanarPushMarker;
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    const auto flash = [&] {
        pvar_write_u8(t, m, chp::kFlash + 7, 120);
        creature_flash_start(ctx, m, chp::kFlash);
    };
    if (reaction == 1 || reaction == 2) {
        // These replace the launch values written a few lines above, which hold for the other
        // reactions.
        chipper_wf(t, m, 216, 0.116666675f);
        chipper_wf(t, m, 220, 0.216666684f);
        chipper_wf(t, m, 212, 0.00472222269f);
        if (marked) {
            chipper_wf(t, m, 216, chipper_rf(t, m, 216) * flat);
            chipper_wf(t, m, 220, chipper_rf(t, m, 220) * dz);
        }
        // The launch goes the way the hit was travelling, and dying then steps this same record.
        creature_jump_start(ctx, m, chp::kLaunch, chipper_angle_of(dy, dx), 8, 1, 0);
        chipper_wf(t, m, 276, 24.0f);
        chipper_wf(t, m, 272, 14.0f);
        t[m].state = chs::kDying;
        // The destruction is recorded at the killing blow, while the body is removed later in
        // dying. The dying state takes no more hits, so it isn't recorded twice.
        moby_on_destroyed(ctx, m, 0, -1);
        flash();
        chipper_wf(t, m, chp::kKnockback, 2.0f * v);
    } else if (reaction == 4 || reaction == 5) {
        play(ctx, m, 6, 10);
        creature_release_joints(ctx, m, chp::kWalker);
        t[m].state = chs::kIdle;
        // Half a turn from the hit's direction, so the creature faces where the blow came from. A
        // hit along +x leaves it facing -x. The heading is set at once, without a gradual turn.
        const float away = (dx == 0.0f && dy == 0.0f) ? kPi : host::atan2_f32(dy, dx) + kPi;
        t[m].rotation.z = f(host::one_turn_wrap(away));
        chipper_wf(t, m, chp::kKnockback, marked ? v * flat : v);
        flash();
        // For 30 frames it can't be hurt, for 180 it won't attack from idle or work, and for 240
        // it stays alerted with doubled sight.
        wu16(t, m, chp::kHitPause, chipper_frames(ctx, 30));
        wu16(t, m, chp::kAttackPause, chipper_frames(ctx, 180));
        wu16(t, m, chp::kAlertTimer, chipper_frames(ctx, 240));
    } else if (reaction == 3 || reaction == 6) {
        // A tilt of -30 degrees, which the tail lets fade out. It is set even when the flinch
        // itself is skipped below.
        chipper_wf(t, m, chp::kTilt, -0.52359879f);
        const float frame = moby_anim_frame(ctx, m);
        // A hit in the middle of the swing doesn't interrupt it. The damage has been taken
        // already, but there is no flash, no push and no hit pause.
        if (current(t, m) == 4 && frame >= 16.0f && frame <= 27.0f) return;
        // The fresh flag makes flinch choose an escape once, when sequence 5 has ended; the turned
        // flag lets a later engagement go straight to the chase.
        t[m].scene_state |= chf::kTurned | chf::kFreshFlinch;
        play(ctx, m, 5, 3);
        creature_release_joints(ctx, m, chp::kWalker);
        t[m].state = chs::kFlinch;
        float speed = v;
        // Source kind 1 means that the source is an index into the moby table, and it is checked
        // against the size before use. Two classes push half as hard.
        if (rec.source_kind == 1 && rec.source < t.size()) {
            const uint16_t c = t[rec.source].class_id;
            if (c == 305 || c == 176) speed = speed * 0.5f;
        }
        chipper_wf(t, m, chp::kKnockback, marked ? speed * flat : speed);
        flash();
        wu16(t, m, chp::kHitPause, chipper_frames(ctx, 15));
        wu16(t, m, chp::kAlertTimer, chipper_frames(ctx, 240));
    }
}

// The swing's joints sweep for hits on chipper_frames 17 to 26 of sequence 4.
void strike(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const ChVec me = vec_of(t[m].position);
    const ChVec hero = vec_of(ctx.hero.position);
    float dx = hero[0] - me[0], dy = hero[1] - me[1], dz = hero[2] - me[2];
    const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // The push toward the hero is cut to a fixed length of 1/12, whatever the distance. At
    // distance zero it stays a zero vector.
    if (length != 0.0f) {
        const float k = 0.0833333358f / length;
        dx = dx * k;
        dy = dy * k;
        dz = dz * k;
    }
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    hit.direction = {f(dx), f(dy), f(dz), f(hero[3] - me[3])};
    hit.hit_kind = 0x10001;
    hit.strength = f(1.0f);
    hit.direction_present = 1;
    hit.hit_value = 0;
    const std::array<std::array<float, 4>, 6> p = leg_joint_positions({0, 2, 1, 3, 4, 5}, ctx, m);
    // Six points in a row make five segments, each cast as a ray so that thin parts of the limbs
    // hit as well.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        (void)collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, ps2_of(p[i]), ps2_of(p[i + 1]), 9, 1,
                                 m, hit);
    // The first and fifth points are the ends of a diameter: the sphere sits halfway between them
    // with half their distance as radius, and covers the gap between the limbs.
    const float mx = (p[0][0] + p[4][0]) * 0.5f, my = (p[0][1] + p[4][1]) * 0.5f, mz = (p[0][2] + p[4][2]) * 0.5f;
    const float ex = p[4][0] - p[0][0], ey = p[4][1] - p[0][1], ez = p[4][2] - p[0][2];
    const float radius = host::sqrt_f32(ex * ex + ey * ey + ez * ez) * 0.5f;
    (void)collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, f(radius),
                                  Ps2Vec{f(mx), f(my), f(mz), f(p[0][3])}, 0x10, 1, m, hit);
    // A last, fixed sphere of radius 0.5 around joint 17.
    const ChVec j17 = moby_joint_world(ctx, m, 17);
    (void)collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, f(0.5f), ps2_of(j17), 0x10, 1, m,
                                  hit);
}

// ---- The state routines ------------------------------------------------------------------

void idle(ServicesContext& ctx, uint64_t m, const Sense& s) {
    MobyArray& t = ctx.table;
    if (finished(t, m)) {
        uint8_t sequence = 0;
        // Variation is drawn only while the target is out of range: one chance in six for sequence
        // 1. With a target in range sequence 0 repeats and no random number is used.
        if (s.distance > s.range) {
            static constexpr std::array<uint8_t, 6> kIdle = {0, 0, 0, 0, 0, 1};
            sequence = at(kIdle, rand_field15(rand_next(ctx.seed)) % 6u);
        }
        play(ctx, m, sequence, 20);
    }
    // The pause holds back everything below, including the walk home.
    if (ru16(t, m, chp::kAttackPause) != 0) return;
    if (close(s)) {
        play(ctx, m, 4, 10);
        t[m].state = chs::kAttack;
    } else if (s.distance < s.range) {
        engage(ctx, m, s);
    }
    // The timer is read afresh because a hit may have started it in this tick, after the alerted
    // flag was worked out.
    if (pvar_read_u32(t, m, chp::kAlertRequest) != 0 || ru16(t, m, chp::kAlertTimer) != 0 || home_distance(t, m) <= 2.0f)
        return;
    // This test follows the attack and engage choices above, so for an unalerted creature far from
    // home, a target outside the region makes kHome replace the state they set.
    const bool outside = region_valid(ctx, region_of(t, m)) && !target_inside(ctx, m, s);
    if (s.distance > chipper_rf(t, m, chp::kSight) || outside) {
        t[m].state = chs::kHome;
        t[m].scene_state |= chf::kRestartWalker;
    }
}

void throw_chips(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    for (int i = 0; i < 20; ++i) {
        // A random direction from a cube, scaled below to length 0.05 so that the corners don't
        // throw harder than the faces.
        float x = rand_float_host(ctx.seed, -1.0f, 1.0f);
        float y = rand_float_host(ctx.seed, -1.0f, 1.0f);
        float z = rand_float_host(ctx.seed, -1.0f, 1.0f);
        const ChVec p = moby_joint_world(ctx, m, 0);
        const float s1 = rand_float_host(ctx.seed, 5.0f, 10.0f);
        const float s2 = rand_float_host(ctx.seed, 5.0f, 10.0f);
        float lift = 0.05f;
        const float sq = x * x + y * y + z * z;
        if (sq != 0.0f) {
            const float k = 0.05f / host::sqrt_f32(sq);
            x = x * k;
            y = y * k;
            z = z * k;
            // z lies between -0.05 and 0.05, so the lift is between 0 and 0.1 and a chip doesn't
            // start downward.
            lift = z + 0.05f;
        } else {
            x = y = z = 0.0f;
        }
        const Ps2Float a1 = ps2_rand_angle(ctx.seed);
        const Ps2Float a2 = ps2_rand_angle(ctx.seed);
        const Ps2Float a3 = ps2_rand_angle(ctx.seed);
        const SlotSpawn spawned = spawn_moby(ctx, kDedazaChipClass);
        // The draws above have already been made by now, so a failed spawn still moves the shared
        // seed on; the later draws are skipped.
        if (!spawned.taken) continue;
        const uint64_t c = spawned.slot;
        t[c].render_word = t[m].render_word;
        t[c].colour = t[m].colour;
        // The block has to be large enough before the writes below, since dedaza_chip_update
        // ignores a chip whose block is too short.
        if (t[c].pvars.size() < chip_pv::kBlock) pvar_extend(t, c, chip_pv::kGrownBlock);
        t[c].spawn_mark = 126;
        t[c].activation_distance = 255;
        t[c].always_active = 1;
        t[c].state = 0;
        pvar_write_u32(t, c, chip_pv::kThrower, wrapping_cast<uint32_t>(m));
        // Three draws are thrown away, but they still advance the shared seed; removing them would
        // change the random values that follow.
        for (int k = 0; k < 3; ++k) rand_next(ctx.seed);
        t[c].position = ps2_of(p);
        t[c].rotation = {a1, a2, a3, f(0.0f)};
        const float heading = heading_of(t, m);
        // Chips fly against the heading at 5 to 10 units a second, with separate draws for x and
        // y. With heading 0 and s1 = 6, x loses 6 / 60 = 0.1 a tick.
        pvar_write_vec4(t, c, chip_pv::kVelocity,
                        {f(x - host::cos_f32(heading) * s1 / 60.0f), f(y - host::sin_f32(heading) * s2 / 60.0f),
                         f(lift), f(0.0f)});
        // dedaza_chip_update measures the fall from this height to decide when the chip starts to
        // fade.
        chipper_wf(t, c, chip_pv::kStartHeight, p[2]);
        wu16(t, c, chip_pv::kGrace, chipper_frames(ctx, 20));
        chipper_wf(t, c, chip_pv::kSpinX, 0.0f);
        // Degrees a second become radians a tick: 360 turns into about 0.105.
        chipper_wf(t, c, chip_pv::kSpinY, h(ps2_rand_signed(ctx.seed, f(0.0f), f(360.0f))) * 0.0174532924f * 0.016666668f);
        chipper_wf(t, c, chip_pv::kSpinZ, h(ps2_rand_signed(ctx.seed, f(0.0f), f(360.0f))) * 0.0174532924f * 0.016666668f);
        const float r = rand_float_host(ctx.seed, 0.35f, 0.7f);
        t[c].scale = f(h(t[c].scale) * r);
        // The collision radius follows the random size, from 0.0875 to 0.175.
        chipper_wf(t, c, chip_pv::kRadius, r / 4.0f);
        // With no bounces, dedaza_chip_update leaves before its collision probe, so these chips
        // fall through the ground and fade below it.
        pvar_write_u16(t, c, chip_pv::kBounces, 0);
        // Done last, once the position and the scale are final.
        moby_refresh_grid(ctx.game, t, ctx.classes, c);
    }
}

void work(ServicesContext& ctx, uint64_t m, const Sense& s) {
    MobyArray& t = ctx.table;
    // Sequence 11 from the set-up leads into 12, which then repeats, each time at a new speed
    // between 0.8 and 1.2.
    if (current(t, m) != 0 && finished(t, m)) {
        play(ctx, m, 12, 10);
        t[m].anim.speed = ps2_rand_float(ctx.seed, f(0.8f), f(1.2f));
    }
    // Tested before the attack pause, so chips fly even while the creature isn't ready to fight.
    if (anim_frame_reached(ctx, m, 36.0f)) throw_chips(ctx, m);
    if (ru16(t, m, chp::kAttackPause) != 0) return;
    if (close(s)) {
        play(ctx, m, 4, 10);
        t[m].state = chs::kAttack;
    } else if (s.distance < s.range) {
        engage(ctx, m, s);
    }
}

void flinch(ServicesContext& ctx, uint64_t m, const Sense& s) {
    MobyArray& t = ctx.table;
    // The flinch plays out first.
    if (current(t, m) == 5 && !finished(t, m)) return;
    MobyRecord& r = t[m];
    if ((r.scene_state & chf::kFreshFlinch) != 0) {
        // Cleared first, so the search for an escape runs once per flinch. Later ticks go on to
        // the movement below.
        r.scene_state = static_cast<uint8_t>(r.scene_state & ~chf::kFreshFlinch);
        const int32_t region = region_of(t, m);
        // Without a region there is no ground to test an escape against, so it goes back to idle,
        // free to attack at once.
        if (region == -1) {
            play(ctx, m, 0, 10);
            t[m].state = chs::kIdle;
            wu16(t, m, chp::kAttackPause, 0);
            return;
        }
        const ChVec p = vec_of(t[m].position);
        const ChVec hero = vec_of(ctx.hero.position);
        // Points from the hero to the creature, so an offset of zero means running straight away.
        const float b = chipper_angle_of(p[1] - hero[1], p[0] - hero[0]);
        static constexpr std::array<float, 9> kOffsets = {0.5235988f, 0.5235988f, 0.785398f, 0.785398f, 0.2617994f,
                                                          0.2617994f, 1.0471976f, 1.0471976f, 0.0f};
        const float ry = h(t[m].rotation.y);
        float sign = 1.0f;
        for (size_t i = 0; i < kOffsets.size(); ++i) {
            // Offsets come in equal pairs: the first takes a random side and the second the
            // opposite one. The order is 30, 45, 15 and 60 degrees, then straight away.
            if (i % 2 == 0) sign = rand_bit16(rand_next(ctx.seed)) ? -1.0f : 1.0f;
            else sign = -sign;
            const float heading = host::one_turn_wrap(b + sign * kOffsets[i]);
            // The test point lies 6.0 along the candidate heading. The escape itself doesn't check
            // the region again, so this is what keeps it inside.
            const float x = p[0] + 6.0f * host::cos_f32(heading) * host::cos_f32(ry);
            const float y = p[1] + 6.0f * host::sin_f32(heading) * host::cos_f32(ry);
            if (region_valid(ctx, region) && region_contains(ctx, static_cast<uint64_t>(region), x, y)) {
                // The state stays at flinch. Sequence 16 is no longer 5, so the next tick passes
                // the first test and starts to move.
                play(ctx, m, 16, 10);
                chipper_wf(t, m, chp::kEscapeHeading, heading);
                chipper_wf(t, m, chp::kEscapeSpeed, 0.0f);
                return;
            }
        }
        if (current(t, m) == 5) {
            if (close(s)) {
                play(ctx, m, 4, 10);
                t[m].state = chs::kAttack;
            } else {
                play(ctx, m, 0, 10);
                t[m].state = chs::kIdle;
            }
        } else {
            play(ctx, m, 0, 10);
            t[m].state = chs::kIdle;
            wu16(t, m, chp::kAttackPause, 0);
        }
        return;
    }
    float speed = chipper_rf(t, m, chp::kEscapeSpeed);
    // Speed grows by 1/180 a tick and reaches its cap of 1/9 after about 20 ticks. From frame 28
    // it drops by half the cap a tick, so it is gone in about two, and then the state becomes
    // idle.
    if (s.frame < 28.0f && current(t, m) == 16) {
        speed = speed + 0.00555555616f;
        if (speed > 0.111111112f) speed = 0.111111112f;
    } else if (speed > 0.0f) {
        speed = speed - 0.0555555634f;
    } else {
        t[m].state = chs::kIdle;
        wu16(t, m, chp::kAttackPause, 0);
        return;
    }
    chipper_wf(t, m, chp::kEscapeSpeed, speed);
    const float eh = chipper_rf(t, m, chp::kEscapeHeading), ry = h(t[m].rotation.y);
    MobyRecord& me = t[m];
    // Position is changed directly, without a ground step; the height is corrected afterwards by
    // the gravity in the tail.
    me.position.x = f(h(me.position.x) + speed * (host::cos_f32(eh) * host::cos_f32(ry)));
    me.position.y = f(h(me.position.y) + speed * (host::sin_f32(eh) * host::cos_f32(ry)));
    me.position.z = f(h(me.position.z) + speed * host::sin_f32(ry));
    const float heading = heading_of(t, m);
    // While slipping away it keeps turning toward the target, so the body may face one way and
    // move another.
    const float error = host::one_turn_wrap(s.angle - heading);
    // An error above 9 degrees gives full acceleration, a smaller one a proportional share, so the
    // turn eases off near its goal.
    float c = error / 0.157079637f;
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    float rate = chipper_rf(t, m, chp::kTurnRate);
    rate = rate + 0.000872664736f * c - 0.00174532947f * rate;
    rate = rate < -0.069813177f ? -0.069813177f : (rate > 0.069813177f ? 0.069813177f : rate);
    // The step is also limited to the remaining error, otherwise the heading would swing past the
    // target.
    const float limit = creature_host::abs_f(error);
    rate = rate < -limit ? -limit : (rate > limit ? limit : rate);
    chipper_wf(t, m, chp::kTurnRate, rate);
    t[m].rotation.z = f(host::one_turn_wrap(heading + rate));
}

void turn(ServicesContext& ctx, uint64_t m, const Sense& s) {
    MobyArray& t = ctx.table;
    MobyRecord& r = t[m];
    const bool home = (r.scene_state & chf::kTurnHome) != 0;
    if (current(t, m) == 16 && finished(t, m)) {
        // A turn made for going home leads home whatever the target does. Otherwise it leads to
        // the chase if the target is inside the region, and home if not.
        t[m].state = home ? chs::kHome : (target_inside(ctx, m, s) ? chs::kChase : chs::kHome);
        play(ctx, m, 0, 10);
        // Both following states walk, so the walker restart is requested, and the home mark is
        // cleared so that it doesn't affect the next turn.
        t[m].scene_state = static_cast<uint8_t>((t[m].scene_state & ~(chf::kTurnHome | chf::kRestartWalker)) |
                                                chf::kRestartWalker);
        return;
    }
    float rate = chipper_rf(t, m, chp::kTurnRate);
    float heading = heading_of(t, m);
    if (home) {
        const ChVec hp = vec_of(pvar_read_vec4(t, m, chp::kHome));
        const float goal = chipper_angle_of(hp[1] - h(r.position.y), hp[0] - h(r.position.x));
        // The rate is carried from tick to tick: angular_approach adjusts it and it is stored
        // below. Turning home uses much gentler values than turning to the target.
        heading = angular_approach(heading, goal, 0.000872664736f, 0.00174532947f, 0.069813177f, rate);
    } else {
        heading = angular_approach(heading, s.angle, 0.03f, 0.3f, 0.107628644f, rate);
    }
    chipper_wf(t, m, chp::kTurnRate, rate);
    t[m].rotation.z = f(heading);
}

void dying(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t bits = creature_jump_step(ctx, m, chp::kLaunch);
    // Waits for the launch animation to end, but falling below 1.0 ends it sooner, so a body
    // launched over a drop doesn't fall on.
    if ((bits & jump_bits::kAnimEnded) == 0 && !(h(t[m].position.z) < 1.0f)) return;
    static constexpr ExplosionRecord kDeath{0.0f, 0.0f, 2.0f, 1.0f, 100000.0f, 1.0f, 15.0f, 10, 3, 4, 1, -1, 1};
    explode_at(ctx, kDeath, m, ps2_of(moby_joint_world(ctx, m, 12)), 0);
    // The pieces are placed from the creature's own position and rotation, so its removal has to
    // come last.
    for (uint16_t c : {uint16_t{1739}, uint16_t{1740}, uint16_t{1741}})
        spawn_moby_at_spread(ctx, m, c, t[m].position, t[m].rotation, 0, 0);
    despawn_moby(ctx, m);
}

// The tail: the callback, the flash, the knock-back, the tilt, gravity.
void tail(ServicesContext& ctx, uint64_t m, bool attack_callback) {
    MobyArray& t = ctx.table;
    // Walking states ask for the attack through this flag, so it begins after their walker step
    // and the joints are released with the walker done for this tick.
    if (attack_callback) begin_attack(ctx, m);
    creature_flash_tick(ctx, m, chp::kFlash);
    const float k = chipper_rf(t, m, chp::kKnockback);
    if (k > 0.0f) {
        const ChVec p = vec_of(t[m].position);
        const ChVec hero = vec_of(ctx.hero.position);
        // The slide goes away from where the hero stands now, not along the direction of the hit.
        const float g = chipper_angle_of(p[1] - hero[1], p[0] - hero[0]);
        ChVec goal{p[0] + k * host::cos_f32(g), p[1] + k * host::sin_f32(g), p[2], p[3]};
        const float mm = frame_factor_15(ctx);
        // The speed starts at 2 / mm and loses 2 / mm squared a tick, so it lasts mm ticks: at a
        // factor of 1, 0.133 less 0.0089 for 15 ticks.
        chipper_wf(t, m, chp::kKnockback, k - 2.0f / (mm * mm));
        ChVec at_now = p;
        static constexpr GroundStepParams kStep{0.25f, 1.0f, 0.75f, 0.87266463f};
        creature_ground_step(ctx, m, kStep, at_now, &goal, 1);
        t[m].position.x = f(at_now[0]);
        t[m].position.y = f(at_now[1]);
    }
    // The tilt loses 4 percent a tick, so it halves in about 17 ticks.
    const float tilt = chipper_rf(t, m, chp::kTilt) * 0.96f;
    chipper_wf(t, m, chp::kTilt, tilt);
    moby_set_joint_axis_rotation(ctx, m, m, chp::kTiltManip, tilt, 1);
    const uint8_t state = t[m].state;
    // A flinch isn't recorded, so the field keeps the state that came before it.
    if (state != chs::kFlinch) pvar_write_u8(t, m, chp::kLastState, state);
    // In the chase this skips the fall, the ground probe and the removal below.
    if (state == chs::kChase || t[m].scene_state == 6) return;
    // Gravity of 9.8 units a second squared at 60 ticks a second.
    const float fall = chipper_rf(t, m, chp::kFallSpeed) + 0.00272222259f;
    chipper_wf(t, m, chp::kFallSpeed, fall);
    const ChVec p = vec_of(t[m].position);
    // The height is raised by 2.0 for the probe and lowered again after it, so ground a little
    // above the feet is still found. From 10.0 with a fall of 0.1 the probe starts at 12.4, and
    // ground at 10.0 beats 9.9.
    const float zp = (p[2] + 2.0f) - fall;
    const CollisionResult hit = collision_segment_query(ctx, Ps2Vec{f(p[0]), f(p[1]), f(zp + 0.5f), f(p[3])},
                                                        Ps2Vec{f(p[0]), f(p[1]), f(0.01f), f(p[3])}, 2, 0, 0);
    // No ground counts as height 0, so the creature keeps falling until the limit below removes
    // it.
    const float ground = hit.kind == kHitNone ? 0.0f : h(hit.point.z);
    float z = zp - 2.0f;
    if (ground > z) {
        z = ground;
        chipper_wf(t, m, chp::kFallSpeed, 0.0f);
    }
    t[m].position.z = f(z);
    // The height alone decides: below 2.0 the creature is destroyed even if it stands on ground.
    if (z < 2.0f) {
        moby_on_destroyed(ctx, m, 0, -1);
        despawn_moby(ctx, m);
    }
}

}  // namespace

void leg_walker_set_swing_limits(ServicesContext& ctx, uint64_t slot, uint64_t walker) {
    MobyArray& t = ctx.table;
    // Offsets are relative to the walker block passed in. The limits form mirrored pairs: 45
    // degrees to either side at 268 and 448, 90 degrees at 272 and 444.
    chipper_wf(t, slot, walker + 268, -0.785398185f);
    chipper_wf(t, slot, walker + 448, 0.785398185f);
    chipper_wf(t, slot, walker + 272, 1.57079637f);
    chipper_wf(t, slot, walker + 444, -1.57079637f);
}

void dedaza_chipper_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < chp::kBlock) return;
    // The sight, doubled while alerted, and the target.
    Sense s;
    // The request is cleared further down, so it already doubles the range in the tick in which it
    // arrives.
    s.alerted = pvar_read_u32(t, m, chp::kAlertRequest) != 0 || ru16(t, m, chp::kAlertTimer) != 0;
    s.range = chipper_rf(t, m, chp::kSight) * (s.alerted ? 2.0f : 1.0f);
    creature_find_target(s.target, ctx, m, s.range, {}, 0, 0);
    // The big head.
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, m, 6, m, chp::kTiltManip);
    // The shadow near the camera.
    if (t[m].always_active != 0) {
        const ChVec p = vec_of(t[m].position);
        const ChVec cam = vec_of(ctx.view_position);
        float sq = 0.0f;
        for (size_t c = 0; c < 3; ++c) {
            // The camera's coordinates are limited to finite values first, so the distance can't
            // turn into a NaN.
            const float d = creature_host::finite_or_limit(cam[c]) - p[c];
            sq += d * d;
        }
        if (host::sqrt_f32(sq) < 27.0f) {
            moby_ground_band(ctx, m);
            t[m].shadow_byte = 21;
        }
    }
    // The target's bearing, the heading error, the distance, the frame.
    {
        const ChVec p = vec_of(t[m].position);
        const float tx = h(s.target.position.x), ty = h(s.target.position.y);
        s.angle = chipper_angle_of(ty - p[1], tx - p[0]);
        // Heading 3.1 and bearing -3.1 differ by 6.2, which folds to about 0.08, so the target is
        // almost straight ahead.
        float e = creature_host::abs_f(heading_of(t, m) - s.angle);
        if (!(e < kPi)) e = kTwoPi - e;
        s.error = e;
        const float dx = tx - p[0], dy = ty - p[1];
        s.distance = host::sqrt_f32(dx * dx + dy * dy);
        // Taken before the hits are handled, so the state routines see the frame from before any
        // sequence that a hit starts in this tick.
        s.frame = moby_anim_frame(ctx, m);
    }
    count_down16(t, m, chp::kHitPause);
    // Before set-up there is no health to take from, and a dying creature must not be killed
    // again.
    if (t[m].state != chs::kStart && t[m].state != chs::kDying) hit_intake(ctx, m);
    if (t[m].state >= 253) return;
    // The slot is reset once the hit has been looked at, so the same entry isn't taken again on
    // the next tick.
    t[m].damage_slot = 255;
    // An alert request starts the alert timer.
    if (pvar_read_u32(t, m, chp::kAlertRequest) != 0) {
        // The request works once: it becomes a timer of 240 frames, and a new request during that
        // time starts it over.
        wu16(t, m, chp::kAlertTimer, chipper_frames(ctx, 240));
        pvar_write_u32(t, m, chp::kAlertRequest, 0);
    }
    count_down16(t, m, chp::kAlertTimer);
    // The swing's sweep.
    if (t[m].state == chs::kAttack && current(t, m) == 4 && s.frame > 16.0f && s.frame < 27.0f) strike(ctx, m);
    count_down16(t, m, chp::kAttackPause);
    bool attack_callback = false;
    // Read after the hits, so a flinch or a death begins in the same tick as the blow.
    const uint8_t state = t[m].state;
    switch (state) {
        case chs::kStart: chipper_init(ctx, m); break;
        case chs::kIdle: idle(ctx, m, s); break;
        case chs::kWake:
            if (current(t, m) == 2 && finished(t, m)) {
                if (s.alerted || region_of(t, m) == -1 || target_inside(ctx, m, s)) {
                    begin_chase(ctx, m);
                } else {
                    play(ctx, m, 0, 10);
                    t[m].state = chs::kIdle;
                }
            }
            break;
        case chs::kWork: work(ctx, m, s); break;
        case chs::kEngage:
            // Here the order decides: an attack comes before a chase, and the creature turns on
            // the spot only when the target is out of reach beyond the region and more than a
            // quarter turn off.
            if (!s.alerted) t[m].state = chs::kIdle;
            else if (close(s)) begin_attack(ctx, m);
            else if (region_of(t, m) == -1 || target_inside(ctx, m, s)) begin_chase(ctx, m);
            else if (s.error > kHalfPi) begin_turn(ctx, m);
            break;
        case chs::kChase: {
            restart_walker(ctx, m);
            walk_toward(ctx, m, h(s.target.position.x), h(s.target.position.y));
            if (close(s)) {
                attack_callback = true;
                break;
            }
            // Without a valid region the chase has no border and goes on until the creature is
            // close.
            if (!region_valid(ctx, region_of(t, m))) break;
            // If only the target is inside, it turns round at the border. If both are outside, it
            // settles when alerted and goes home when not. If only the way ahead is inside, an
            // unalerted creature gives up and an alerted one goes on.
            const bool ahead = ahead_inside(ctx, m), inside = target_inside(ctx, m, s);
            if (!ahead && inside) begin_turn(ctx, m);
            else if (!ahead && !inside) t[m].state = s.alerted ? chs::kSettle : chs::kHome;
            else if (ahead && !inside && !s.alerted) t[m].state = chs::kHome;
            break;
        }
        case chs::kHome: {
            restart_walker(ctx, m);
            if (close(s)) {
                attack_callback = true;
                break;
            }
            // Idle sets out for home from beyond 2.0 and the walk ends inside 2.0, so the creature
            // doesn't shuttle between the two.
            if (home_distance(t, m) < 2.0f) {
                t[m].state = chs::kSettle;
                break;
            }
            const ChVec hp = vec_of(pvar_read_vec4(t, m, chp::kHome));
            walk_toward(ctx, m, hp[0], hp[1]);
            if (!region_valid(ctx, region_of(t, m))) break;
            const bool ahead = ahead_inside(ctx, m);
            // The target has come back into the region, so the walk home is broken off; settling
            // leads to idle or engage, which can take up the target again.
            if (ahead && target_inside(ctx, m, s)) {
                t[m].state = chs::kSettle;
            } else if (!ahead) {
                begin_turn(ctx, m);
                // Tells turn to aim at home and not at the target, and to return to this state
                // afterwards.
                t[m].scene_state |= chf::kTurnHome;
            }
            break;
        }
        case chs::kSettle:
            if (close(s)) {
                attack_callback = true;
                break;
            }
            // Speed zero along its own heading lets the legs finish their step. The state changes
            // only when the walker's mode has come back to 0.
            leg_walker_solve(ctx, m, chp::kWalker, 0.0f, heading_of(t, m), 0.00555555616f);
            if (at(t[m].pvars, chp::kWalkerMode) == 0) t[m].state = s.alerted ? chs::kEngage : chs::kIdle;
            break;
        case chs::kAttack:
            if (current(t, m) == 4 && finished(t, m)) {
                // The pause is cleared, so idle can start another attack on the next tick if the
                // target is still close.
                wu16(t, m, chp::kAttackPause, 0);
                play(ctx, m, 0, 10);
                t[m].state = chs::kIdle;
            }
            break;
        case chs::kFlinch: flinch(ctx, m, s); break;
        case chs::kTurn: turn(ctx, m, s); break;
        // Leaves before the tail: the launch moves the body by itself, and the creature may just
        // have been removed.
        case chs::kDying: dying(ctx, m); return;
        default: break;
    }
    tail(ctx, m, attack_callback);
}

void dedaza_chip_update(ServicesContext& ctx, uint64_t c) {
    MobyArray& t = ctx.table;
    if (t[c].pvars.size() < chip_pv::kBlock) return;
    Ps2Vec v = pvar_read_vec4(t, c, chip_pv::kVelocity);
    // Gravity of 20 units a second squared at 60 ticks, about twice the chipper's own.
    v.z = f(h(v.z) - 0.00555555616f);
    pvar_write_vec4(t, c, chip_pv::kVelocity, v);
    MobyRecord& m = t[c];
    // The chip moves and spins before the state is looked at, so it goes on falling while it
    // fades.
    m.position = {f(h(m.position.x) + h(v.x)), f(h(m.position.y) + h(v.y)), f(h(m.position.z) + h(v.z)),
                  f(h(m.position.w) + h(v.w))};
    m.rotation.x = f(host::one_turn_wrap(h(m.rotation.x) + chipper_rf(t, c, chip_pv::kSpinX)));
    m.rotation.y = f(host::one_turn_wrap(h(m.rotation.y) + chipper_rf(t, c, chip_pv::kSpinY)));
    m.rotation.z = f(host::one_turn_wrap(h(m.rotation.z) + chipper_rf(t, c, chip_pv::kSpinZ)));
    if (m.state == 1) {
        m.scale = f(h(m.scale) * 0.9f);
        // Tested before the subtraction, so the byte can't wrap below zero. An alpha of 128
        // reaches 0 after 32 ticks and the chip goes on the next.
        if (m.alpha < 4) despawn_moby(ctx, c);
        else m.alpha = static_cast<uint8_t>(m.alpha - 4);
        return;
    }
    if (m.state != 0) return;
    // More than 3.0 below its starting height the chip starts to shrink and fade, whatever lies
    // around it.
    if (h(m.position.z) < chipper_rf(t, c, chip_pv::kStartHeight) - 3.0f) {
        m.state = 1;
        return;
    }
    const uint16_t grace = ru16(t, c, chip_pv::kGrace);
    // A grace of 20 skips collision for 19 ticks; the count of 1 is set to zero below and the chip
    // goes on to the bounce in that same tick.
    if (grace >= 2) {
        pvar_write_u16(t, c, chip_pv::kGrace, static_cast<uint16_t>(grace - 1));
        return;
    }
    pvar_write_u16(t, c, chip_pv::kGrace, 0);
    const uint16_t bounces = ru16(t, c, chip_pv::kBounces);
    // Each bounce uses up one of a fixed number, and a chip with none left skips the probe and
    // falls through.
    if (bounces == 0) return;
    const CollisionResult hit = collision_probe_ctx(ctx, t[c].position, pvar_read_word(t, c, chip_pv::kRadius), 2, 0, 0);
    if (hit.kind == kHitNone) return;
    const float nx = h(hit.normal.x), ny = h(hit.normal.y), nz = h(hit.normal.z);
    // Only a chip moving into the surface bounces. Without this test one that is already leaving
    // would be turned back into it.
    if (!((h(v.x) * nx + h(v.y) * ny) + h(v.z) * nz < 0.0f)) return;
    if ((hit.has_push_out & 1u) != 0) {
        // When the probe supplies a push-out point, the chip is set there first, so it doesn't
        // start its new path inside the surface.
        t[c].position.x = hit.push_out.x;
        t[c].position.y = hit.push_out.y;
        t[c].position.z = hit.push_out.z;
    }
    pvar_write_u16(t, c, chip_pv::kBounces, static_cast<uint16_t>(bounces - 1));
    // The reflected velocity is cleaned of values the host can't use, then cut to three quarters,
    // so each bounce is weaker than the last.
    const std::array<float, 4> bounced = vec4_sanitize_ps2(reflect_off_plane_ps2(v, hit.normal));
    pvar_write_vec4(t, c, chip_pv::kVelocity,
                    {f(0.75f * bounced[0]), f(0.75f * bounced[1]), f(0.75f * bounced[2]), f(0.75f * bounced[3])});
    chipper_wf(t, c, chip_pv::kSpinX, 0.0f);
    // A bounce gives the chip a new random spin about y and z, in the same units as when it was
    // thrown.
    chipper_wf(t, c, chip_pv::kSpinY, h(ps2_rand_signed(ctx.seed, f(0.0f), f(360.0f))) * 0.0174532924f * 0.0166666675f);
    chipper_wf(t, c, chip_pv::kSpinZ, h(ps2_rand_signed(ctx.seed, f(0.0f), f(360.0f))) * 0.0174532924f * 0.0166666675f);
}

}  // namespace qz::game
