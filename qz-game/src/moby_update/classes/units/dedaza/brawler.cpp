// The dedaza brawler's tick: its head, shadow and target, the looping sound,
// the hits, the limbs' strike, the states, the knock-back slide, the fall
// and its breath; its set-up and its death.
#include "qz-game/src/moby_update/classes/units/dedaza/brawler.hpp"

#include <numbers>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/gunner.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/wander.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace bwp = brawler_pvar;
namespace bws = brawler_state;
namespace bwh = creature_host;
using BwVec = bwh::Vec4;

constexpr float kBwPi = std::numbers::pi_v<float>;

// The burst of its death.
constexpr ExplosionRecord kBrawlerBurst{0.0f, 0.0f, 2.0f, 1.0f, 100000.0f, 1.0f, 15.0f, 10, 3, 4, 1, -1, 1};

BwVec bw_pos(const MobyArray& t, uint64_t m) { return bwh::vec(t[m].position); }
float bw_heading(const MobyArray& t, uint64_t m) { return bwh::f(t[m].rotation.z); }
float bw_f(const MobyArray& t, uint64_t m, uint64_t at) { return bwh::pvar_f32(t, m, at); }
void bw_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { bwh::set_pvar_f32(t, m, at, v); }
int32_t bw_frames(const GameState& game, int32_t n) { return formats::ps2_scale_frames(game.frame_time_factor, n); }
// Bit 1 of the advance flags is what the states below take as the end of the running sequence.
bool bw_ended(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }
void bw_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) {
    moby_play_anim(ctx, m, s, 0, bw_frames(ctx.game, n));
}
// Limits each lane to a finite value, so that the distance tests against the camera don't work on
// infinities.
BwVec bw_view(const ServicesContext& ctx) {
    const BwVec v = bwh::vec(ctx.view_position);
    return {bwh::finite_or_limit(v[0]), bwh::finite_or_limit(v[1]), bwh::finite_or_limit(v[2]),
            bwh::finite_or_limit(v[3])};
}
// Folds by one turn at most, so the result lies in -pi..pi only for inputs within three half turns
// of zero: 4.0 becomes -2.283, but 10.0 becomes 3.717, still past pi.
float bw_wrap(float x) {
    if (x > kBwPi) return (x - kBwPi) - kBwPi;
    if (x < -kBwPi) return (x + kBwPi) + kBwPi;
    return x;
}
void bw_turn(ServicesContext& ctx, uint64_t m, float goal) {
    moby_turn_damped(ctx, m, goal, 0.00029088825f, 0.00087266474f, 0.052359883f, bwp::kTurnSpeed);
}
// 15 x the frame factor, a console product.
float bw_fifteen_factor(const GameState& game) {
    return formats::ps2_mul(game.frame_time_factor, Ps2Float::from_host(15.0f)).to_host();
}
// Lowers a cooldown above 60 scaled frames to that value and leaves a shorter one as it is.
void bw_cap_cooldown(ServicesContext& ctx, uint64_t m) {
    const int32_t cap = bw_frames(ctx.game, 60);
    if (int32_t{brawler_attack_cooldown(ctx.table, m)} > cap)
        pvar_write_u16(ctx.table, m, bwp::kAttackCooldown, wrapping_cast<uint16_t>(cap));
}

// The scaled head while the game's big heads are on; the manipulator is
// taken off otherwise.
void bw_head(ServicesContext& ctx, uint64_t m) {
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.9f, m, 7, m, bwp::kHeadManip);
}

// The stored voice becomes -1 even without a sound provider, so a repeated call finds nothing to
// release. It has to run before the row is despawned, because the voice number is kept in the
// moby's own block.
void bw_stop_sound(ServicesContext& ctx, uint64_t m) {
    const int32_t voice = bwh::pvar_i32(ctx.table, m, bwp::kVoice);
    if (ctx.sound != nullptr && voice != -1)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(m));
    pvar_write_u32(ctx.table, m, bwp::kVoice, 0xffffffffu);
}

// Moves by at most `most`, which must not be negative, and lands on the target without passing it.
// From 1024 to 614.4 in steps of 34.13 takes about 12 ticks.
float bw_toward(float value, float target, float most) {
    const float d = target - value;
    return value + (d > most ? most : (d < -most ? -most : d));
}

// The looping sound: restarted when the provider reports it gone, its level
// and pitch smoothed toward those of the sequence being played.
void bw_sound(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].state == bws::kRig) {
        bw_stop_sound(ctx, m);
        return;
    }
    const int32_t voice = bwh::pvar_i32(t, m, bwp::kVoice);
    // With no provider to ask, any stored voice other than -1 counts as playing, so the start
    // event isn't pushed again on each tick.
    const bool playing = ctx.sound != nullptr
                             ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(m))
                             : voice != -1;
    const uint8_t seq = t[m].anim.target_sequence;
    if (!playing && seq <= 7) {
        pvar_write_u32(t, m, bwp::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 0, 4, m)));
        bw_setf(t, m, bwp::kSoundLevel, 1024.0f);
        bw_setf(t, m, bwp::kSoundPitch, 0.0f);
    }
    // This return also guards the two tables below, which hold entries for sequences 0 to 7 only.
    // The flinch plays sequence 8, so it silences the loop, and a later return to a low sequence
    // starts a new voice.
    if (seq > 7) {
        bw_stop_sound(ctx, m);
        return;
    }
    static constexpr std::array<float, 8> kBwLevels = {614.4f, 1024.0f, 1024.0f, 1024.0f,
                                                       1024.0f, 819.2f, 819.2f, 819.2f};
    static constexpr std::array<float, 8> kBwPitches = {0.0f, 3.0f, -2.0f, 4.0f, 4.0f, 0.0f, 0.0f, 0.0f};
    const float level = bw_toward(bw_f(t, m, bwp::kSoundLevel), qz::at(kBwLevels, seq), 34.133335f);
    const float pitch = bw_toward(bw_f(t, m, bwp::kSoundPitch), qz::at(kBwPitches, seq), 0.13333334f);
    // The smoothed values are stored as floats and cut to integers only for the provider. A pitch
    // step of 0.133 would be lost each tick if the integer were kept: the pitch sent first reaches
    // 1 after about eight steps.
    bw_setf(t, m, bwp::kSoundLevel, level);
    bw_setf(t, m, bwp::kSoundPitch, pitch);
    // Read again because the start above may have just replaced the voice; a negative number is
    // not passed on.
    const int32_t now = bwh::pvar_i32(t, m, bwp::kVoice);
    if (now >= 0 && ctx.sound != nullptr) {
        ctx.sound->set_voice_second(static_cast<uint32_t>(now), wrapping_cast<uint32_t>(saturating_cast<int32_t>(level)));
        ctx.sound->set_voice_first(static_cast<uint32_t>(now), wrapping_cast<uint32_t>(saturating_cast<int32_t>(pitch)));
    }
}

// The hit of the tick: the damage, a death or a flinch with its slide.
// False when the brawler is gone.
bool bw_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = gunner_hit_record(ctx, m);
    HitReaction r;
    creature_hit_react(r, ctx, m, rec, bwp::kHealth, 0, 4);
    if (rec.source_kind == kNoHitKind || r.record.source_kind == kNoHitKind) return true;
    // While the lock runs, a hit costs no health and starts no flinch, although creature_hit_react
    // has already seen it. The flinch below sets the lock to 20 scaled frames.
    if (bwh::pvar_u8(t, m, bwp::kHitLock) != 0) return true;
    const bool from_moby = rec.source_kind == 1 && rec.source < t.size();
    // A hit with no valid source row, or one whose source is the hero's own row, is measured from
    // the hero record; other hits use the source moby's place in the table.
    const BwVec source = from_moby && !(ctx.hero_found && rec.source == ctx.hero_slot) ? bw_pos(t, rec.source)
                                                                                        : bwh::vec(ctx.hero.position);
    const BwVec here = bw_pos(t, m);
    const float dx = here[0] - source[0], dy = here[1] - source[1];
    // Gives the heading from the brawler toward the source. With the source one unit along +x, dx
    // is -1, atan2 gives pi, the sum is a full turn and bw_wrap brings it to 0. Equal positions
    // have no direction, so pi is used.
    const float angle = dx == 0.0f && dy == 0.0f ? kBwPi : host::atan2_f32(dy, dx) + kBwPi;
    bw_setf(t, m, 208, 0.008f);
    bw_setf(t, m, 212, 0.0005f);
    bw_setf(t, m, 216, 0.06666667f);
    pvar_write_u32(t, m, 228, 9);
    pvar_write_u8(t, m, 253, 0);
    const uint16_t source_class = from_moby ? t[rec.source].class_id : 0;
    // Classes 176 and 177 do exactly 1.0 whatever the reaction reports, which is all the health
    // brawler_init gives.
    const float damage = from_moby && (source_class == 176 || source_class == 177) ? 1.0f : bwh::f(r.damage);
    const float health = bw_f(t, m, bwp::kHealth) - damage;
    bw_setf(t, m, bwp::kHealth, health);
    pvar_write_u16(t, m, bwp::kAggravation, wrapping_cast<uint16_t>(bw_frames(ctx.game, 240)));
    // Steps 1 and 2 kill whatever health remains. The row is despawned by then, so the false
    // result tells the caller to stop using it.
    if (health <= 0.0f || r.step == 1 || r.step == 2) {
        brawler_die(ctx, m);
        return false;
    }
    // Any other step still costs health and aggravates the brawler, but leaves its state and
    // animation alone.
    if (r.step < 3 || r.step > 6) return true;
    bw_play(ctx, m, 8, 5);
    // The start speed matches the slowing in bw_slide. When the product is 60, it starts at 0.1667
    // a tick and loses 0.00278 a tick, so it stops after about 60 ticks. Halving the speed below
    // halves that time too, which leaves about a quarter of the distance.
    float slide = 10.0f / bw_fifteen_factor(ctx.game);
    if (from_moby && (source_class == 305 || source_class == 176)) slide = slide * 0.5f;
    bw_setf(t, m, bwp::kSlide, slide);
    t[m].state = bws::kFlinch;
    t[m].rotation.z = bwh::w(bw_wrap(angle));
    for (int k = 0; k < 2; ++k) {
        pvar_write_u8(t, m, bwp::kFlashStrength, 120);
        creature_flash_start(ctx, m, bwp::kFlash);
        pvar_write_u8(t, m, bwp::kHitLock, wrapping_cast<uint8_t>(bw_frames(ctx.game, 20)));
    }
    return true;
}

// The limbs' strike: joints 1 to 4 each hit what lies within 0.5 of them.
void bw_strike(ServicesContext& ctx, uint64_t m, const TargetPick& target) {
    MobyArray& t = ctx.table;
    const BwVec here = bw_pos(t, m);
    const BwVec hero = bwh::vec(ctx.hero.position);
    float dx = hero[0] - here[0], dy = hero[1] - here[1], dz = hero[2] - here[2];
    const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // The push aims at the hero even when the picked target is another moby. It is scaled to a
    // length of 1/6, so a hero 3 units away along x gives (0.1667, 0, 0); a zero length would
    // divide by zero and gives no push instead.
    if (length != 0.0f) {
        const float k = 0.166666672f / length;
        dx = dx * k;
        dy = dy * k;
        dz = dz * k;
    } else {
        dx = dy = dz = 0.0f;
    }
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    hit.direction = bwh::point(dx, dy, dz, hero[3] - here[3]);
    hit.hit_kind = 0x10000;
    hit.strength = bwh::w(1.0f);
    hit.direction_present = 1;
    hit.hit_value = 0;
    for (uint32_t joint = 1; joint <= 4; ++joint) {
        const BwVec p = moby_joint_world(ctx, m, joint);
        const std::vector<uint64_t> hits = collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world,
                                                                   bwh::w(0.5f), bwh::words(p), 16, 1, m, hit);
        // The cooldown is capped when this joint's first hit is the target, or when there is
        // neither a target nor a hit. Missing a known target, or hitting something else first,
        // leaves it unchanged.
        if ((hits.empty() && target.found == 0) || (target.found != 0 && !hits.empty() && hits[0] == target.index))
            bw_cap_cooldown(ctx, m);
    }
}

// The breath: a puff from joint 0 drifting down while the camera is near.
void bw_breath(ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    // Returning before the draws means a distant brawler takes no numbers from the shared seed.
    // From here on the order of the draws matters: adding, dropping or swapping one changes the
    // values that follow.
    if (!(creature_host::flat_gap(bw_view(ctx), bw_pos(t, m)) < 20.0f)) return;
    uint32_t& seed = ctx.seed;
    const float a = ps2_rand_float(seed, bwh::w(1.0f), bwh::w(-1.0f)).to_host();
    const float b = ps2_rand_float(seed, bwh::w(1.0f), bwh::w(-1.0f)).to_host();
    const float c = ps2_rand_float(seed, bwh::w(0.8f), bwh::w(1.2f)).to_host();
    const uint32_t r = rand_next(seed);
    const BwVec at = moby_joint_world(ctx, m, 0);
    const Ps2Float size = ps2_rand_float(seed, bwh::w(75000.0f), bwh::w(100000.0f));
    const uint32_t s = rand_next(seed);
    const bool dark = rand_bit16(r);
    const uint32_t field = (s >> 16) & 0x7fffu;
    // One random bit picks the kind of puff. A dark one lasts 10 to 15 frames and a light one 20
    // to 30, before scaling: a field of 100 gives 14 or 21.
    const int32_t life = bw_frames(ctx.game, static_cast<int32_t>(dark ? field % 6 + 10 : field % 11 + 20));
    // The drift is set in the moby's own axes, mostly down its z at 0.033 to 0.05, and the loop
    // below turns it into world axes through the matrix, so a tilted brawler's puff tilts with it.
    const std::array<float, 3> local = {a * 0.1f / 60.0f, b * 0.1f / 60.0f, -2.5f * c / 60.0f};
    const MobyRecord& me = t[m];
    std::array<float, 3> v{};
    for (uint64_t col = 0; col < 3; ++col)
        qz::at(v, col) = local[0] * bwh::f(qz::at(me.matrix, col)) + local[1] * bwh::f(qz::at(me.matrix, 4 + col)) +
                         local[2] * bwh::f(qz::at(me.matrix, 8 + col));
    Type22Request q;
    // Words 0 to 3 carry the joint's position and words 4 to 6 the drift, as raw float bits.
    for (uint64_t k = 0; k < 4; ++k) qz::at(q.words, k) = bwh::w(qz::at(at, k)).bits;
    for (uint64_t k = 0; k < 3; ++k) qz::at(q.words, 4 + k) = bwh::w(qz::at(v, k)).bits;
    q.words[7] = 0;
    q.words[8] = size.bits;
    q.words[9] = dark ? 0x400f0f7fu : 0x407f7f7fu;
    q.words[10] = 0x272727u;
    q.words[11] = wrapping_cast<uint32_t>(life);
    spawn_particle_type22(ctx, q);
}

// The slide a flinch started, backward from the heading, slowing each tick.
void bw_slide(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float v = bw_f(t, m, bwp::kSlide);
    // The last subtraction may leave a value just below zero, and this test treats that as
    // stopped.
    if (!(v > 0.0f)) return;
    // The flinch turned the brawler to face the source of the hit, so backward is away from that
    // source.
    const float dir = bw_wrap(bw_heading(t, m) + kBwPi);
    const float q = bw_fifteen_factor(ctx.game);
    bw_setf(t, m, bwp::kSlide, v - 10.0f / (q * q));
    HostPoint4 from = bw_pos(t, m);
    HostPoint4 to{from[0] + host::cos_f32(dir) * v, from[1] + host::sin_f32(dir) * v, from[2], from[3]};
    (void)creature_ground_step(ctx, m, {0.25f, 0.57f, 0.5f, 0.5235988f}, from, &to, 1);
    // Only x and y are taken from the ground step; the height is left to bw_fall later in the
    // tick.
    t[m].position.x = bwh::w(to[0]);
    t[m].position.y = bwh::w(to[1]);
}

// The fall onto the ground below; false when the brawler fell too far and
// burst.
bool bw_fall(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Positive speed is downward. The hop writes -0.1278, so at 0.00272 gained a tick the brawler
    // rises for 46 ticks and sinks from the 47th.
    const float v = bw_f(t, m, bwp::kFallSpeed) + 0.0027222226f;
    bw_setf(t, m, bwp::kFallSpeed, v);
    const BwVec p = bw_pos(t, m);
    const float z = p[2] - v;
    t[m].position.z = bwh::w(z);
    // The probe starts 2.5 above the new height, so ground the brawler has sunk into is still
    // found, and it ends at height 0.01, so lower ground isn't.
    const CollisionResult r = collision_segment_query(ctx, bwh::point(p[0], p[1], z + 2.5f, p[3]),
                                                      bwh::point(p[0], p[1], 0.01f, p[3]), 2, 0, 0);
    // Standing on flat ground passes here each tick: the small sink puts z under the surface, and
    // the height is restored and the speed cleared. While a hop rises, z is above the ground
    // found, so it isn't pulled back.
    if (r.kind != kHitNone && bwh::f(r.point.z) > z) {
        t[m].position.z = r.point.z;
        bw_setf(t, m, bwp::kFallSpeed, 0.0f);
    }
    // Home is the place brawler_init recorded, and the lane at +8 is its height. Dropping more
    // than 5 below it counts as a fatal fall.
    if (bwh::f(t[m].position.z) < bw_f(t, m, bwp::kHome + 8) - 5.0f) {
        brawler_die(ctx, m);
        return false;
    }
    return true;
}

// What the tick reads once, before the hit and the states run. The distance ignores height, and
// the frame belongs to the animation that was playing when the tick began, even if a strike or a
// flinch has started since.
struct BwTick {
    TargetPick target;
    float distance = 0;
    float frame = 0;
};

// The state of the tick; false when the brawler is gone or the tick ends.
bool bw_state(ServicesContext& ctx, uint64_t m, const BwTick& k, BrawlerGoal& goal) {
    MobyArray& t = ctx.table;
    switch (t[m].state) {
    case bws::kStart: brawler_init(t, ctx.game, m); break;
    case bws::kIdle: {
        // The wander step moves the moby itself, so its old place is kept and put back when the
        // step ends outside the area.
        const Ps2Vec before = t[m].position;
        creature_wander_step(ctx, m, 0.35f, 0.25f, bwp::kWander);
        if (!brawler_in_area(ctx, m, bw_pos(t, m))) t[m].position = before;
        if (t[m].anim.current_sequence != 0 && bw_ended(t, m)) bw_play(ctx, m, 0, 5);
        brawler_engage_step(ctx, m, k.target, k.distance, 0);
        break;
    }
    case bws::kHop:
        // The hop has two phases told apart by the target sequence: the first tick starts sequence
        // 5 and the upward speed, and later ticks wait for its end. Without this test the upward
        // speed would be written again on every tick.
        if (t[m].anim.target_sequence == 5) {
            if (bw_ended(t, m)) {
                bw_play(ctx, m, 0, 10);
                t[m].state = bws::kIdle;
            }
        } else {
            bw_play(ctx, m, 5, 5);
            bw_setf(t, m, bwp::kFallSpeed, -0.127800018f);
        }
        break;
    case bws::kChase: {
        const float range = brawler_sight_range(t, m);
        const bool aggravated = brawler_aggravated(t, m);
        // Aggravation lifts the area limit, so an angry brawler follows its target out of the
        // area. If that target is out of range, neither branch sets a goal, and the goal stays at
        // the brawler's own place until the anger runs out and it heads home.
        if (k.distance < range && (aggravated || brawler_in_area(ctx, m, bwh::vec(k.target.position)))) {
            brawler_pack_goal(goal, ctx, m, range);
            if (k.distance < 2.0f && brawler_attack_cooldown(t, m) == 0 && brawler_may_strike(ctx, m))
                brawler_start_strike(ctx, m);
            bw_turn(ctx, m, goal.angle);
        } else if (!aggravated) {
            goal.point = bwh::pvar_vec(t, m, bwp::kHome);
            if (creature_host::flat_gap(bw_pos(t, m), goal.point) < 1.0f) {
                bw_play(ctx, m, 0, 10);
                t[m].state = bws::kIdle;
            }
        }
        break;
    }
    case bws::kPatrol: bw_turn(ctx, m, brawler_patrol_goal(goal, ctx, m, k.target, k.distance)); break;
    case bws::kPost: brawler_post_step(goal, ctx, m, k.target, k.distance); break;
    case bws::kFlinch:
        // The frame was read before the hit was handled, so on the tick of the hit it may belong
        // to the earlier sequence; checking for sequence 8 keeps such a frame from ending the
        // flinch at once.
        if ((t[m].anim.current_sequence == 8 && k.frame > 30.0f) || bw_ended(t, m)) {
            bw_play(ctx, m, 0, 10);
            t[m].state = bws::kIdle;
            // With the cooldown gone, a brawler that has recovered may strike again as soon as it
            // chases within reach.
            pvar_write_u16(t, m, bwp::kAttackCooldown, 0);
        }
        break;
    case bws::kStrike:
        brawler_pack_goal(goal, ctx, m, brawler_sight_range(t, m));
        // Both conditions are needed. The cooldown set at the start of the strike gives it a
        // shortest length, and frame 44 is where the hitting window in dedaza_brawler_update
        // closes.
        if (brawler_attack_cooldown(t, m) == 0 && (k.frame > 44.0f || bw_ended(t, m))) {
            bw_play(ctx, m, 0, 5);
            brawler_set_attack_cooldown(t, ctx.game, m);
            t[m].state = bws::kIdle;
            pvar_write_u16(t, m, bwp::kNoticed, static_cast<uint16_t>(pvar_read_u16(t, m, bwp::kNoticed) | 2u));
        }
        bw_turn(ctx, m, goal.angle);
        break;
    case bws::kDying:
        if (bw_ended(t, m)) {
            brawler_die(ctx, m);
            return false;
        }
        break;
    case bws::kRig:
        // The rig owns the brawler while it runs, so the false result skips the slide, the move
        // and the fall. Once it reports a value other than 0, the next tick goes through
        // brawler_init again and takes the new place as home.
        if (creature_rig_update(ctx, m, bwp::kRig) != 0) {
            t[m].state = bws::kStart;
            pvar_write_u16(t, m, bwp::kRigDone, 0);
        }
        return false;
    default: break;
    }
    return t[m].state <= 252;
}

}  // namespace

// Runs from state kStart and fills the block the other routines rely on, which is why the update
// skips the hit and the alive test in that state. Running it again resets health, timers and home.
void brawler_init(MobyArray& t, const GameState& game, uint64_t m) {
    bw_setf(t, m, bwp::kHealth, 1.0f);
    pvar_write_u16(t, m, 36, 1);
    pvar_write_u8(t, m, 40, 0);
    pvar_write_u8(t, m, 41, 0);
    pvar_write_u8(t, m, bwp::kAlive, 1);
    bw_setf(t, m, 48, 0.75f);
    pvar_write_u8(t, m, 88, 8);
    pvar_write_u8(t, m, 90, 6);
    pvar_write_u32(t, m, 96, 512);
    bw_setf(t, m, 100, 1.0f);
    bw_setf(t, m, 104, 0.25f);
    bw_setf(t, m, 108, 0.15f);
    bw_setf(t, m, 112, 0.0f);
    bw_setf(t, m, 116, 0.0f);
    bw_setf(t, m, bwp::kFallSpeed, 0.0f);
    bw_setf(t, m, 124, 0.3f);
    bw_setf(t, m, 128, 0.3f);
    bw_setf(t, m, 132, 0.05f);
    bw_setf(t, m, 136, 1.57f);
    bw_setf(t, m, 140, 0.1f);
    pvar_write_u32(t, m, 152, 4);
    pvar_write_vec4(t, m, bwp::kHome, t[m].position);
    pvar_write_u16(t, m, bwp::kAggravation, 0);
    pvar_write_u16(t, m, bwp::kWalkHold, 0);
    // Holds back a strike out of the chase for the first 60 scaled frames; a hero who comes within
    // 1.5 is struck regardless.
    pvar_write_u16(t, m, bwp::kAttackCooldown, wrapping_cast<uint16_t>(bw_frames(game, 60)));
    pvar_write_u8(t, m, 496, 2);
    pvar_write_u8(t, m, 497, 0);
    pvar_write_u8(t, m, 498, 5);
    pvar_write_u8(t, m, 499, 94);
    pvar_write_vec4(t, m, bwp::kWander, t[m].position);
    bw_setf(t, m, 596, 0.033333335f);
    bw_setf(t, m, 600, 0.049450997f);
    bw_setf(t, m, 604, 2.0f);
    // A path number of -1 means there is no patrol, so the brawler starts idle.
    t[m].state = bwh::pvar_i32(t, m, bwp::kPatrolPath) == -1 ? bws::kIdle : bws::kPatrol;
}

// The despawn comes last because the steps before it still need the row: the voice is in its block
// and the burst is placed at its joint 5. Callers must leave the tick afterwards.
void brawler_die(ServicesContext& ctx, uint64_t m) {
    bw_stop_sound(ctx, m);
    moby_on_destroyed(ctx, m, 0, -1);
    explode_at(ctx, kBrawlerBurst, m, bwh::words(moby_joint_world(ctx, m, 5)), 0);
    (void)push_moby_event(ctx, 1, 0, m);
    despawn_moby(ctx, m);
}

bool brawler_aggravated(const MobyArray& t, uint64_t m) {
    // The notice word covers hits not yet turned into time; the update changes it into the timer
    // and clears it, so later in the tick the timer alone decides.
    return pvar_read_u32(t, m, bwp::kHitNotice) != 0 || pvar_read_u16(t, m, bwp::kAggravation) != 0;
}

float brawler_sight_range(const MobyArray& t, uint64_t m) {
    const float range = bw_f(t, m, bwp::kSight);
    // A sight of 10 becomes 20 while aggravated.
    return brawler_aggravated(t, m) ? range * 2.0f : range;
}

uint16_t brawler_attack_cooldown(const MobyArray& t, uint64_t m) {
    return pvar_read_u16(t, m, bwp::kAttackCooldown);
}

void brawler_set_attack_cooldown(MobyArray& t, const GameState& game, uint64_t m) {
    pvar_write_u16(t, m, bwp::kAttackCooldown, wrapping_cast<uint16_t>(bw_frames(game, 120)));
}

// Overwrites whatever cooldown was left and doesn't test it, so callers that want the wait
// respected must check it first, as the chase does.
void brawler_start_strike(ServicesContext& ctx, uint64_t m) {
    bw_play(ctx, m, 7, 10);
    pvar_write_u16(ctx.table, m, bwp::kAttackCooldown, wrapping_cast<uint16_t>(bw_frames(ctx.game, 60)));
    ctx.table[m].state = bws::kStrike;
}

void brawler_engage_step(ServicesContext& ctx, uint64_t m, const TargetPick& target, float distance, uint32_t flag) {
    creature_engage_target(ctx, m, target, distance, flag);
}

bool brawler_may_strike(ServicesContext& ctx, uint64_t m) { return pack_nearest_to_target(ctx, m); }

// One tick in a fixed order: target and frame are read, the sound follows, a close hero triggers a
// strike, then come the hit, the timers, the limbs' strike and the state. The state picks a goal,
// and the slide, the move and the fall act on it. Several steps can despawn the brawler or end the
// tick, and each of those returns at once, so nothing later touches a row that is gone.
void dedaza_brawler_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < bwp::kSize) return;
    BrawlerGoal goal;
    // The goal starts as the present heading, and below as the present place, so a state that sets
    // no goal asks for no travel.
    goal.angle = bw_heading(t, m);
    bw_head(ctx, m);
    if (t[m].always_active != 0 && creature_host::gap3(bw_view(ctx), bw_pos(t, m)) < 27.0f) {
        moby_ground_band(ctx, m);
        t[m].shadow_byte = 21;
    }
    BwTick k;
    creature_find_target(k.target, ctx, m, brawler_sight_range(t, m), {}, 0, 0);
    k.frame = moby_anim_frame(ctx, m);
    goal.point = bw_pos(t, m);
    k.distance = creature_host::flat_gap(bw_pos(t, m), bwh::vec(k.target.position));
    t[m].activation_distance = 32;

    bw_sound(ctx, m);

    const uint8_t st = t[m].state;
    // Uses the full 3D gap to the hero, whatever the target is, and ignores the cooldown. Limiting
    // it to idle and chase keeps a strike under way from starting over.
    if ((st == bws::kIdle || st == bws::kChase) && creature_host::gap3(bwh::vec(ctx.hero.position), bw_pos(t, m)) < 1.5f)
        brawler_start_strike(ctx, m);

    const uint8_t lock = bwh::pvar_u8(t, m, bwp::kHitLock);
    // Counted down before the hit is handled, so a lock of 1 no longer blocks the hit of this
    // tick.
    if (lock != 0) pvar_write_u8(t, m, bwp::kHitLock, static_cast<uint8_t>(lock - 1));

    if (t[m].state != bws::kStart && t[m].state != bws::kDying && !bw_take_hit(ctx, m)) return;
    if (t[m].state > 252) return;
    t[m].damage_slot = 255;

    // A notice refills the timer to 240 scaled frames, and the countdown below takes one off in
    // the same tick.
    if (pvar_read_u32(t, m, bwp::kHitNotice) != 0)
        pvar_write_u16(t, m, bwp::kAggravation, wrapping_cast<uint16_t>(bw_frames(ctx.game, 240)));
    pvar_write_u32(t, m, bwp::kHitNotice, 0);
    const uint16_t aggravation = pvar_read_u16(t, m, bwp::kAggravation);
    if (aggravation != 0) pvar_write_u16(t, m, bwp::kAggravation, static_cast<uint16_t>(aggravation - 1));

    // The sequence test waits until sequence 7 is really playing, since the state changes as soon
    // as the strike is asked for. Frames 15 and 44 themselves lie outside the window.
    if (t[m].state == bws::kStrike && t[m].anim.current_sequence == 7 && k.frame > 15.0f && k.frame < 44.0f)
        bw_strike(ctx, m, k.target);

    // An alive byte other than 1 removes the brawler quietly, without the burst and event of
    // brawler_die. The start state is exempt because brawler_init has yet to write the byte.
    if (t[m].state != bws::kStart && bwh::pvar_u8(t, m, bwp::kAlive) != 1) {
        bw_stop_sound(ctx, m);
        despawn_moby(ctx, m);
        return;
    }

    const uint16_t cooldown = brawler_attack_cooldown(t, m);
    // Counting down before the state runs means a cooldown of 1 already reads as 0 there.
    if (cooldown != 0) pvar_write_u16(t, m, bwp::kAttackCooldown, static_cast<uint16_t>(cooldown - 1));

    if (!bw_state(ctx, m, k, goal)) return;
    bw_slide(ctx, m);
    brawler_move(ctx, m, goal, k.frame);
    // Comes after the slide and the move so that the ground is probed under the place they leave.
    if (!bw_fall(ctx, m)) return;
    bw_breath(ctx, m);
    creature_flash_tick(ctx, m, bwp::kFlash);
}

}  // namespace qz::game
