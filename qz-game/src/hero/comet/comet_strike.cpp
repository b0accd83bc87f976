/*
 * Starts a wrench throw and supplies the effects and the spin that its flight uses. The throw
 * request fills the direction, speed, spin and trail in the hero's record, which the flight step
 * then advances tick by tick. Two spark makers append requests to the hero's effect list and draw
 * from the caller's seed; the order of the draws decides every later random value, so they must
 * not be rearranged. The state tick watches over the hero while the wrench is out and leaves the
 * state if he holds another item.
 */
#include "qz-game/src/hero/comet/comet_strike.hpp"

#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

constexpr float kCometPi = 3.14159265f;
constexpr uint32_t kCometWrenchItem = 8;
constexpr Ps2Float kCometLargest = Ps2Float::from_bits(0x7F7FFFFFu);

// A denormal as a zero of its sign, a float whose exponent bits are all ones
// as the largest finite float of its sign.
Ps2Float ct_angle_in(Ps2Float v) {
    if (v.exponent() == 0) return Ps2Float::from_bits(v.bits & ps2::kSign);
    return ps2_to_ieee(v);
}

// Not finite: the largest finite float of its sign.
Ps2Float ct_finite(Ps2Float v) {
    // Unlike ct_angle_in this leaves denormals as they are.
    return v.exponent() == 255 ? Ps2Float::from_bits(kCometLargest.bits | (v.bits & ps2::kSign)) : v;
}

float ct_host(Ps2Float v) { return ps2_to_ieee(v).to_host(); }

// Into [-pi, pi): 2 pi off at pi or above (or not a number), 2 pi on below -pi.
float ct_wrap(float a) {
    // Only one turn is added or taken off, so the input must lie less than a full turn outside the
    // range. 3.5 becomes about -2.783 and -4.0 about 2.283.
    if (!(a < kCometPi)) return a - 2.0f * kCometPi;
    if (a < -kCometPi) return a + 2.0f * kCometPi;
    return a;
}

HeroVec3 ct_store(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z)};
}

// The w of the hero's position as sanitised bits, copied unchanged into every effect request.
uint32_t ct_w(const HeroRecord& hero) { return ps2_to_ieee(hero.position.w).bits; }

// The two angles of a burst direction, each less the facing elevation.
std::pair<float, float> ct_burst_angles(uint32_t& seed, float e) {
    // Two separate draws, the first for the elevation and the second for the heading that
    // ct_direction expects.
    const float a = ct_wrap(ps2_rand_signed(seed, ps2::kZero, ps2::kPi).to_host() - e);
    const float b = ct_wrap(ps2_rand_signed(seed, ps2::kZero, ps2::kPi).to_host() - e);
    return {a, b};
}

std::array<float, 3> ct_direction(float a, float b, float scale) {
    const float ca = host::cos_f32(a);
    return {scale * (host::cos_f32(b) * ca), scale * (host::sin_f32(b) * ca), scale * host::sin_f32(a)};
}

}  // namespace

// Adds a turn by multiplying rotation matrices and reading the angles back, as adding angles one
// by one would be wrong once more than one axis is turned. The order of the product matters, and
// the result may be another triple of angles for the same attitude.
CometAngles comet_spin_step(const CometAngles& a, const CometAngles& b) {
    const Ps2Mat4 ra = euler_to_mat4(ct_angle_in(a[0]), ct_angle_in(a[1]), ct_angle_in(a[2]));
    const Ps2Mat4 rb = euler_to_mat4(ct_angle_in(b[0]), ct_angle_in(b[1]), ct_angle_in(b[2]));
    const Ps2Vec e = matrix_to_euler(mat4_transform_rows(rb, ra));
    return {ct_finite(e.x), ct_finite(e.y), ct_finite(e.z)};
}

// Throws twenty streaks and ten sparks from p. The other point, the camera in the flight step,
// only supplies the elevation that is taken off the random angles.
void hit_spark_burst(HeroRecord& hero, uint32_t& seed, const HeroVec3& p, const HeroVec3& q) {
    const float px = ct_host(p[0]), py = ct_host(p[1]), pz = ct_host(p[2]);
    const float dx = ct_host(q[0]) - px, dy = ct_host(q[1]) - py, dz = ct_host(q[2]) - pz;
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    // When both points coincide there is no direction, and the elevation is 0. A point 3 away on
    // the flat and 3 higher gives about 0.785.
    const float e = flat == 0.0f && dz == 0.0f ? 0.0f : host::atan2_f32(dz, flat);
    const uint32_t w = ct_w(hero);
    // 2. The streaks.
    for (int k = 0; k < 20; ++k) {
        const auto [a, b] = ct_burst_angles(seed, e);
        const float m = ps2_rand_float(seed, ps2::kOne, Ps2Float::from_host(3.0f)).to_host();
        StreakRequest r;
        // The request keeps the seed as it stands here; the draw after it moves the seed on so
        // that the next streak gets a different word.
        r.seed_word = seed;
        rand_next(seed);
        const std::array<float, 3> u = ct_direction(a, b, 0.2f);
        // The streak starts m velocity vectors away from p and flies on along the same line: m = 2
        // puts it 0.4 out.
        r.point = ct_store(px + m * u[0], py + m * u[1], pz + m * u[2]);
        r.w = w;
        r.velocity = ct_store(u[0], u[1], u[2]);
        hero.effect_requests.push_back(EffectRequest{r});
    }
    // 3. The sparks.
    for (int k = 0; k < 10; ++k) {
        // Each spark draws three offsets, then its two angles, then two raw words. The offsets
        // shift its start so that the sparks do not all leave from one point.
        const float r1 = ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.1f)).to_host();
        const float r2 = ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.1f)).to_host();
        const float r3 = ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.1f)).to_host();
        const auto [a, b] = ct_burst_angles(seed, e);
        const uint32_t s1 = rand_next(seed);
        const uint32_t s2 = rand_next(seed);
        ImpactSparkRequest r;
        r.seed_byte = static_cast<uint8_t>(s2 & 0xFFu);
        r.param = 1;
        r.size = Ps2Float::from_host(20000.0f);
        r.colour = 0x4F007FFFu;
        r.colour_mask = 0x1FFFFFFFu;
        // Ten to twenty: a field of 25 gives 25 % 11 + 10 = 13.
        r.lifetime = rand_field15(s1) % 11 + 10;
        r.point = ct_store(px + r1, py + r2, pz + r3);
        r.w = w;
        const std::array<float, 3> v = ct_direction(a, b, 0.05f);
        r.velocity = ct_store(v[0], v[1], v[2]);
        hero.effect_requests.push_back(EffectRequest{r});
    }
}

// Makes n pairs of sparks. With n at zero or below it returns before any draw, so the seed does
// not change.
void comet_hit_sparks(HeroRecord& hero, uint32_t& seed, const HeroVec3& p, int32_t n) {
    if (n <= 0) return;
    float x = ct_host(p[0]), y = ct_host(p[1]), z = ct_host(p[2]);
    const uint32_t w = ct_w(hero);
    for (int32_t k = 0; k < n; ++k) {
        // 1, 2.
        const float d = ps2_rand_float(seed, Ps2Float::from_host(0.1f), Ps2Float::from_host(2.0f)).to_host();
        const uint32_t s1 = rand_next(seed);
        const uint32_t s2 = rand_next(seed);
        // One spark of the pair gets 1 and the other 255; the random bit decides which.
        const uint32_t spin_first = rand_bit16(s1) ? 1u : 255u;
        const uint32_t spin_second = spin_first == 1u ? 255u : 1u;
        // Twelve bits less 2048 run from -2048 to 2047, which the scaling turns into a heading
        // from -pi to just under pi. A field of 3072 gives 1024 * pi / 2048, a quarter turn.
        const int32_t field = narrow<int32_t>(rand_field12(s2));
        const float theta = ps2_scale_down<11>(ps2_int_to_float(field - 2048) * ps2::kPi).to_host();
        // 3.
        const float h =
            ps2_rand_float(seed, Ps2Float::from_host(0.34906584f), Ps2Float::from_host(1.5358897f)).to_host();
        const float l = ps2_rand_float(seed, Ps2Float::from_host(0.05f), Ps2Float::from_host(0.1f)).to_host();
        // The offsets add up from pair to pair, so the start point wanders away from p instead of
        // scattering around it.
        x += ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.15f)).to_host();
        y += ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.15f)).to_host();
        z += ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.15f)).to_host();
        // 4.
        const float ch = host::cos_f32(h);
        // The speed l is split by the elevation h and the heading theta. The bounds of h are 20
        // and 88 degrees, so the sparks go upward.
        const HeroVec3 v = ct_store(l * (host::cos_f32(theta) * ch), l * (host::sin_f32(theta) * ch), l * host::sin_f32(h));
        // 5.
        SparkRequest a;
        // The low byte tells the two sparks of a pair apart and the next byte holds the spin: with
        // 1 drawn first the flags are 256 and 65281.
        a.flag = 0u | spin_first << 8;
        a.size = Ps2Float::from_host(0.1f * d);
        a.length = Ps2Float::from_host(d);
        a.rate = Ps2Float::from_host(0.003f);
        a.frames = 30;
        a.colour = 0x7F207F7Fu;
        a.velocity = v;
        a.point = ct_store(x, y, z);
        a.zero = w;
        // Copied once the shared fields are filled, so both sparks have the same start, velocity,
        // rate and frames. With d = 1 the first has size 0.1 and length 1, the second 0.07 and
        // 0.7.
        SparkRequest b = a;
        b.flag = 1u | spin_second << 8;
        b.size = Ps2Float::from_host(0.07f * d);
        b.length = Ps2Float::from_host(0.7f * d);
        b.colour = 0x7F7F7F7Fu;
        hero.effect_requests.push_back(EffectRequest{a});
        hero.effect_requests.push_back(EffectRequest{b});
    }
}

// Gives up the state when the wrench is no longer the held item. After more than 100 frames in it,
// an animation still at frame 25 or earlier is sent on to frame 26, so the hero does not wait in
// the early part without end.
void comet_state_tick(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.held_item_id != kCometWrenchItem) {
        hero_set_state(hero, args, 0, true);
        return;
    }
    // The frame word: the animation's current frame, as a whole number.
    const int32_t f = saturating_cast<int32_t>(ct_host(args.anim().anim_query().time));
    if (hero.state_frames >= 101 && f <= 25) args.anim().anim_jump_at_boundary(26);
}

// The hero core's links to the comet strike.
void comet_strike_extra(HeroRecord& hero, const HeroFrameArgs& args) { comet_state_tick(hero, args); }

void comet_trail_start(HeroRecord& hero) {
    // A trail that is already running keeps its ring, index and count; only a new one starts
    // empty.
    if (hero.trail_active != 1) {
        hero.trail_entries.clear();
        hero.trail_ring = {};
        hero.trail_index = 0;
        hero.trail_count = 0;
        hero.trail_class = kCometTrailClass;
        hero.trail_active = 1;
    }
    struct Seed {
        int32_t delay;
        uint32_t draw_param;
    };
    // Two images, three and five ticks deep in the ring. The size test keeps a repeated start from
    // growing the list past its limit.
    for (const Seed s : {Seed{3, 48}, Seed{5, 23}}) {
        if (hero.trail_entries.size() >= kCometTrailEntries) break;
        TrailEntry e;
        e.delay = s.delay;
        e.draw_param = s.draw_param;
        hero.trail_entries.push_back(e);
    }
}

void wrench_throw_request(HeroRecord& hero, const WrenchThrow& t) {
    HeroEquipment& e = hero.equipment;
    CometThrow& c = e.comet;
    e.model_thrown = 1;
    const float dx = ct_host(t.direction.x), dy = ct_host(t.direction.y), dz = ct_host(t.direction.z);
    const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // Stored with length one. A zero direction stays zero, and the flight step then moves the
    // wrench only by its share of the hero's displacement until the speed has run out.
    c.comet_dir = length == 0.0f ? HeroVec3{} : ct_store(dx / length, dy / length, dz / length);
    c.comet_speed = kCometStartSpeed;
    c.comet_accel = ps2::kZero;
    c.comet_bounce = 0;
    c.comet_hit_timer = 0;
    // The spin begins from the attitude the wrench has in the hand, so it does not snap to another
    // one on the first tick. The fourth row only completes the matrix.
    if (hero.held_item) {
        const Ps2Mat34& r = hero.held_item->held_item_rows;
        const Ps2Vec angles = matrix_to_euler(Ps2Mat4{r[0], r[1], r[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}});
        c.comet_spin = {ct_finite(angles.x), ct_finite(angles.y), ct_finite(angles.z)};
    }
    comet_trail_start(hero);
}

}  // namespace qz::game
