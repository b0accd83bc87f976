/*
 * Turns the hero's motion and water state into bubble, ripple, wake and splash requests appended
 * to hero.effect_requests. The functions share one seed by reference, so the number and order of
 * draws in one decide what the next one gets. The bubbles take their start from the hero's
 * position, a joint of his model or the pack on his back, and add part of his frame displacement
 * to their velocity. The surface effects are paced by per-effect counters kept in the hero record,
 * the jets by a countdown there.
 */
#include "qz-game/src/hero/fx/water_fx.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/fx/joint_points.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using formats::ps2_to_ieee;

namespace {

using host_words::f;

// The state the surface heights change in: the sinking floor of surface 4.
constexpr uint32_t kSinkingFloor = 49;
// The Doviv-Oviv model on the back.
constexpr uint16_t kHydroPackModel = 609;

// Where a rising bubble stops: 0.4 above the hero on the sinking floor, else
// the water level.
Ps2Float surface_height(const HeroRecord& hero) {
    if (hero.state == kSinkingFloor) return ps2_to_ieee(hero.position.z) + f(0.4f);
    return ps2_to_ieee(hero.water_level);
}

// The counter of a surface effect: true when it has passed the period.
bool counter_passed(uint16_t& counter, int16_t period) {
    // The count is stored unsigned but compared as signed, so a stored 0x8000 reads as -32768 and
    // has not passed. With period 10 and a count of 0, the eleventh call is the first to return
    // true. Nothing is reset here: the caller must restart the counter, or each following call
    // would act too.
    counter = static_cast<uint16_t>(counter + 1);
    return static_cast<int16_t>(counter) > period;
}

}  // namespace

void hero_bubbles(HeroRecord& hero, uint32_t& seed, HeroAnimServices* anim, int32_t count, int32_t mode) {
    if (count < 1) return;
    const Ps2Vec p = to_ieee_lanes(hero.position);
    const Ps2Vec d = to_ieee_lanes(hero.frame_displacement);
    const Ps2Float h = surface_height(hero);
    // The share of the hero's displacement a bubble inherits. For 0.1 along x it gets 0.115 in
    // state 52 and runs ahead of him, but 0.07 otherwise and falls behind.
    const Ps2Float q = hero.state == 52 ? f(1.15f) : f(0.7f);
    const Ps2Float drift = f(0.0066666673f);
    for (int32_t i = 0; i < count; ++i) {
        Ps2Vec start{};
        if (mode == 0) {
            // Each draw is its own statement, which fixes the order x, y, z. The z range is
            // lopsided, so most bubbles start below the hero's position.
            start.x = p.x + ps2_rand_float(seed, f(-0.1f), f(0.1f));
            start.y = p.y + ps2_rand_float(seed, f(-0.1f), f(0.1f));
            start.z = p.z + ps2_rand_float(seed, f(-0.5f), f(0.1f));
            start.w = ps2::kZero;
        } else if (anim != nullptr) {
            const bool even = i % 2 == 0;
            // Even and odd bubbles alternate between two joint groups: three bubbles in mode 1 use
            // 0, 14, 0, and in the remaining modes 23, 22, 23.
            const size_t joint = mode == 1 ? (even ? 0 : 14) : (even ? 23 : 22);
            start = hero_joint_point(hero, anim, hero.moby_snapshot, joint);
        } else {
            start = hero.moby_snapshot.position;
        }
        const Ps2Float u = ps2_rand_float(seed, formats::ps2_neg(drift), drift);
        const Ps2Float v = ps2_rand_float(seed, formats::ps2_neg(drift), drift);
        // This draw is never above zero, so apart from the hero's own displacement a bubble starts
        // level or sinking.
        const Ps2Float rise = ps2_rand_float(seed, f(-0.016666668f), ps2::kZero);
        BubbleRequest b;
        b.life = ps2_rand_float(seed, f(4200.0f), f(7350.0f));
        random_spark_params(b.spark, seed);
        b.surface = h;
        b.velocity = {u + q * d.x, v + q * d.y, rise + q * d.z};
        b.point = start;
        hero.effect_requests.push_back(b);
    }
}

void hero_hydro_jet_bubbles(HeroRecord& hero, uint32_t& seed) {
    // A countdown of 3 returns on two calls and emits on the third, where it reaches 0; one
    // already at 0 emits at once. It runs before the model check, so it also counts down while
    // another item, or none, is on the back.
    if (hero.jet_bubble_countdown != 0) {
        hero.jet_bubble_countdown = static_cast<uint16_t>(hero.jet_bubble_countdown - 1);
        if (hero.jet_bubble_countdown != 0) return;
    }
    if (!hero.back_item || hero.back_item->back_item_model_class != kHydroPackModel) return;
    const Ps2Vec& row = hero.moby_snapshot.rows[0];
    const Ps2Float back = f(-0.15f);
    const std::array<Ps2Float, 3> off{back * row.x, back * row.y, back * row.z};
    const formats::Ps2SinCos yaw = formats::ps2_sincos(hero.rotation.z);
    const formats::Ps2SinCos pitch = formats::ps2_sincos(hero.rotation.y);
    const Ps2Vec d = to_ieee_lanes(hero.frame_displacement);
    const Ps2Float k = f(0.0125f);
    // One velocity serves all four bubbles: the hero's displacement less 0.0125 along his heading.
    // With yaw and pitch 0 that is d.x - 0.0125, with d.y and d.z unchanged.
    const std::array<Ps2Float, 3> velocity{d.x - k * (yaw.cos * pitch.cos), d.y - k * (yaw.sin * pitch.cos),
                                           d.z - k * pitch.sin};
    const Ps2Float w = ps2_to_ieee(hero.water_level);
    const Ps2Float full = f(0.11666667f);
    for (size_t i = 0; i < 4; ++i) {
        // Joint groups 0, 1, 0, 1, so two bubbles leave each. The hero's joint_frame_point stands
        // in when the back model yields no point.
        const BackJointPoint j = back_item_joint_point(hero, i % 2);
        const Ps2Vec point = j.found ? j.point : hero.joint_frame_point;
        const Ps2Float dx = ps2_rand_float(seed, ps2::kZero, f(0.03f));
        const Ps2Float dy = ps2_rand_float(seed, ps2::kZero, f(0.03f));
        const Ps2Float dz = ps2_rand_float(seed, ps2::kZero, f(0.03f));
        // A hero at rest gets 5.0, so the next burst comes on the fifth call after this one; at
        // half of the full speed the value is 2.5. The speed does not change inside the loop, so
        // each pass stores the same countdown.
        Ps2Float frames = (full - hero.ground_speed) / full * f(5.0f);
        if (frames < f(-32768.0f)) frames = f(-32768.0f);
        if (frames > f(32767.0f)) frames = f(32767.0f);
        hero.jet_bubble_countdown = static_cast<uint16_t>(saturating_cast<int16_t>(frames.to_host()));
        BubbleRequest b;
        b.life = ps2_rand_float(seed, f(6300.0f), f(9450.0f));
        random_spark_params(b.spark, seed);
        b.surface = w;
        b.velocity = velocity;
        b.point = {point.x + off[0] + dx, point.y + off[1] + dy, point.z + off[2] + dz, point.w};
        hero.effect_requests.push_back(b);
    }
}

void hero_breath_bubble(HeroRecord& hero, uint32_t& seed, HeroAnimServices* anim) {
    const Ps2Vec j = hero_joint_point(hero, anim, hero.moby_snapshot, 4);
    const Ps2Float h = surface_height(hero);
    const Ps2Vec& row = hero.moby_snapshot.rows[0];
    const Ps2Float reach = f(0.4f);
    const Ps2Vec dir{reach * row.x, reach * row.y, reach * row.z, ps2::kZero};
    const Ps2Float length = formats::vec3_length(dir);
    // Scales the 0.4 reach to a speed of 0.025 whatever the length of the row: for a unit row the
    // length is 0.4 and e is 0.0625. A zero row would divide by zero, so it gives no forward
    // speed.
    const Ps2Float e = length == ps2::kZero ? ps2::kZero : f(0.025f) / length;
    const Ps2Vec d = to_ieee_lanes(hero.frame_displacement);
    BubbleRequest b;
    // A fixed life, so random_spark_params is the one place here that takes draws.
    b.life = f(25200.0f);
    random_spark_params(b.spark, seed);
    b.surface = h;
    b.velocity = {d.x + e * dir.x, d.y + e * dir.y, (d.z + e * dir.z) + f(0.033333335f)};
    b.point = {j.x + dir.x, j.y + dir.y, j.z + dir.z, j.w};
    hero.effect_requests.push_back(b);
}

int32_t hero_breath_bubble_timer(uint32_t& seed) {
    const int32_t p = static_cast<int32_t>(rand_field15(rand_next(seed)) % 100);
    const int32_t q = static_cast<int32_t>(rand_field15(rand_next(seed)));
    // Both draws are taken before the choice, so the seed moves equally far on either path. With q
    // 100 the short case gives 100 % 8 + 4 = 8 and the long one 100 % 51 + 40 = 89.
    return p < 40 ? q % 8 + 4 : q % 51 + 40;
}

void hero_standing_ripple(HeroRecord& hero, uint32_t& seed, int32_t range, int16_t period) {
    if (!counter_passed(hero.ripple_counter, period)) return;
    const Ps2Vec p = to_ieee_lanes(hero.position);
    const Ps2Float x = p.x + ps2_rand_float(seed, f(-0.05f), f(0.05f));
    const Ps2Float y = p.y + ps2_rand_float(seed, f(-0.05f), f(0.05f));
    const Ps2Float size = ps2_rand_float(seed, f(0.4f), f(0.6f));
    const uint32_t m = seed;
    hero.effect_requests.push_back(
        RippleRingRequest{size, f(5250.0f), m, {x, y, ps2_to_ieee(hero.water_level), ps2::kZero}});
    // The request carries the seed as it stood, and the live seed moves five steps past it before
    // the restart value is drawn. Changing the step count would shift every later draw of the
    // tick.
    seed = rand_steps(m, 5);
    hero.ripple_counter = static_cast<uint16_t>(ps2_randi(seed, range));
}

void hero_wake_ripple(HeroRecord& hero, uint32_t& seed, int32_t range, int16_t period) {
    if (!counter_passed(hero.wake_counter, period)) return;
    const Ps2Vec p = to_ieee_lanes(hero.position);
    const Ps2Vec d = to_ieee_lanes(hero.frame_displacement);
    const Ps2Float rx = ps2_rand_float(seed, f(-0.15f), f(0.15f));
    const Ps2Float ry = ps2_rand_float(seed, f(-0.15f), f(0.15f));
    const Ps2Float angle = ps2_rand_angle(seed);
    const Ps2Float speed = ps2_rand_float(seed, ps2::kZero, f(0.05000000447f));
    const Ps2Float up = ps2_rand_float(seed, f(0.05000000447f), f(0.10833334f));
    const uint32_t m = seed;
    // This step is already among the four that the seed is moved from m below, so it must not be
    // added to them. It supplies both the drop's word and its life of 90 to 120.
    const uint32_t s1 = rand_step(m);
    const formats::Ps2SinCos sc = formats::ps2_sincos(angle);
    WakeDropRequest drop;
    drop.variant = hero.water_depth < f(0.25f) ? 3u : 1u;
    drop.life = rand_field15(s1) % 31u + 90u;
    drop.word = s1;
    // The drop starts eight frames of displacement ahead of the hero: moving 0.1 a frame puts it
    // 0.8 in front, before the random offset.
    drop.start = {f(8.0f) * d.x + (p.x + rx), f(8.0f) * d.y + (p.y + ry), ps2_to_ieee(hero.water_level) + f(0.1f),
                  ps2::kZero};
    drop.velocity = {f(0.75f) * d.x + speed * sc.cos, f(0.75f) * d.y + speed * sc.sin, up, ps2::kZero};
    hero.effect_requests.push_back(drop);
    seed = rand_steps(m, 4);
    hero.wake_counter = static_cast<uint16_t>(ps2_randi(seed, range));
}

void hero_moving_splash(HeroRecord& hero, uint32_t& seed, int32_t range, int16_t period) {
    if (!counter_passed(hero.splash_counter, period)) return;
    const Ps2Vec p = to_ieee_lanes(hero.position);
    const Ps2Float w = ps2_to_ieee(hero.water_level);
    const formats::Ps2SinCos heading = formats::ps2_sincos(hero.rotation.z);
    const Ps2Float ahead = f(0.025f);
    const Ps2Float cx = ahead * heading.cos, cy = ahead * heading.sin;
    const Ps2Float quarter = f(0.7853982f);
    // One wave to each side, 45 degrees off the heading.
    const std::array<Ps2Float, 2> angles{hero.rotation.z + quarter, hero.rotation.z - quarter};
    const std::array<Ps2Float, 2> sides{f(2.0f), f(-2.0f)};
    for (size_t i = 0; i < 2; ++i) {
        SplashWaveRequest wave;
        wave.size = ps2_rand_float(seed, f(0.4f), f(0.5f));
        const uint32_t m = seed;
        seed = rand_steps(m, 2);
        const formats::Ps2SinCos sc = formats::ps2_sincos(angles[i]);
        const Ps2Float ox = f(0.01f) * sc.cos, oy = f(0.01f) * sc.sin;
        wave.side = sides[i];
        wave.word = m;
        wave.point = {p.x + f(18.0f) * ox, p.y + f(18.0f) * oy, w, ps2::kZero};
        // The outward push of 0.01 is smaller than the 0.025 taken off along the heading, so the
        // waves trail back while they spread. For heading 0 the velocity is about (-0.018, 0.007)
        // on one side and (-0.018, -0.007) on the other.
        wave.velocity = {ox - cx, oy - cy};
        hero.effect_requests.push_back(wave);
        // Set on both passes. The second value is the one that stays, but the first draw still
        // moves the seed that the second wave's size comes from.
        hero.splash_counter = range == 0 ? 0 : static_cast<uint16_t>(ps2_randi(seed, range));
    }
}

}  // namespace qz::game
