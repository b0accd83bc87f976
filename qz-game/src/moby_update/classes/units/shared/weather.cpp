// The falling weather (see weather.hpp).
#include "qz-game/src/moby_update/classes/units/shared/weather.hpp"

#include <bit>
#include <cmath>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/type73.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace wfg = weather_fall_global;
namespace wfp = weather_fall_pvar;
using host_words::f;
using host_words::h;

// How one variant falls: fast rain (type-0 streaks), or the slow fall of
// level 12 (type-73 drops).
struct WeatherFallVariant {
    float fall;       // units per second
    // Rain at 28 units loses (28 - 8) * 0.15 = 3 of its 18 units per second.
    float slowing;    // per unit beyond 8 of a far drop
    float jitter;     // of the velocity, per tick
    float wind;       // the limit of each wind lane
    float timer_low;  // seconds x the frame-time factor
    float timer_high;
    // The divisor is the length of a wind with both lanes at their limit, so the wind's part runs
    // from 0 to wind_share: 4 to 8 far drops a tick for rain, 2 to 3 for the slow fall.
    float count_base, wind_share, wind_divisor;
    bool splashes;
};

constexpr WeatherFallVariant kWeatherRain{18.0f, 0.15f, 0.033333335f, 0.083333336f, 2.0f, 10.0f,
                                         4.0f,  4.0f,  0.11785114f,  true};
constexpr WeatherFallVariant kWeatherSlowFall{5.0f, 0.2f, 0.016666668f, 0.041666668f, 20.0f, 10.0f,
                                             2.0f, 1.0f, 0.05892557f,  false};
// One sixtieth of a second, taken off the wind timer at each update.
constexpr float kWeatherTick = 0.016666668f;

const WeatherFallVariant& weather_variant(bool slow) { return slow ? kWeatherSlowFall : kWeatherRain; }

float weather_global_f32(const GameState& game, uint32_t address) {
    return std::bit_cast<float>(ps2_global_read(game.console_globals, address));
}

// Where a drop above (x, y) lands: the grid's ground under it, none without
// a particle system or grid, outside the grid or when the drop's start is
// not above the ground.
std::optional<float> weather_ground_under(const ServicesContext& ctx, float x, float y, float top) {
    if (ctx.particles == nullptr) return std::nullopt;
    const GroundHeightGrid* grid = ctx.particles->ground_marks.height_grid.get();
    if (grid == nullptr) return std::nullopt;
    const std::optional<float> g = rain_grid_height(*grid, x, y);
    if (!g || top <= *g) return std::nullopt;
    return *g;
}

// The values of one tick that all its drops share, worked out once by weather_fall_update.
struct WeatherFrame {
    Ps2Vec camera;     // sanitised
    float vx, vy;      // the view vector's horizontal lanes
    float wx, wy;      // the wind
    // Heights 5 below and 10 above the camera, and the fall per tick, which is negative: rain has
    // -18 / 60 = -0.3.
    float floor, top, fall;
    bool slow;
};

// Gives up silently where no ground is found, so such a drop is neither counted as a request nor
// as a refused spawn.
void weather_drop(ServicesContext& ctx, const WeatherFrame& w, float x, float y, int32_t mode,
                  const std::array<float, 3>& v) {
    const std::optional<float> g = weather_ground_under(ctx, x, y, w.top);
    if (!g) return;
    // The higher of the ground and the floor. A NaN height passes the comparison in
    // weather_ground_under, so it is caught here and replaced by the floor.
    const float ground = (w.floor > *g || std::isnan(*g)) ? w.floor : *g;
    weather_fall_spawn(ctx, w.slow, f(ground), {f(x), f(y), f(w.top), w.camera.w}, mode, {f(v[0]), f(v[1]), f(v[2])});
}

// Two angle and radius draws: (cos a1 r1, sin a2 r2).
std::array<float, 2> weather_offset(uint32_t& seed, float radius) {
    // The two lanes have radii of their own, so the offset lies in a square of half side `radius`,
    // not in a circle. The order of the four draws is part of the seed's sequence.
    const float a1 = rand_float_host(seed, 0.0f, host::kTwoPi);
    const float r1 = rand_float_host(seed, 0.0f, radius);
    const float a2 = rand_float_host(seed, 0.0f, host::kTwoPi);
    const float r2 = rand_float_host(seed, 0.0f, radius);
    return {r1 * host::cos_f32(a1), r2 * host::sin_f32(a2)};
}

// Scatters n drops about a point 16 view vectors ahead of the camera. Those within 8 units of the
// camera fall at full speed in mode 0, the others slower in mode 1.
void weather_far_drops(ServicesContext& ctx, const WeatherFrame& w, const WeatherFallVariant& k, int32_t n) {
    const Ps2Vec& p = w.camera;
    for (int32_t i = 0; i < n; ++i) {
        const std::array<float, 2> o = weather_offset(ctx.seed, 18.0f);
        const float x = (16.0f * w.vx + h(p.x)) + o[0];
        const float y = (16.0f * w.vy + h(p.y)) + o[1];
        // Drawn after the offset here but before it in weather_near_drops; swapping either order
        // changes every later random value.
        const float jx = rand_float_host(ctx.seed, -k.jitter, k.jitter) + w.wx;
        const float jy = rand_float_host(ctx.seed, -k.jitter, k.jitter) + w.wy;
        const float dx = x - h(p.x), dy = y - h(p.y);
        const float dist = host::sqrt_f32(dx * dx + dy * dy);
        if (dist <= 8.0f) {
            weather_drop(ctx, w, x, y, 0, {jx, jy, w.fall});
            continue;
        }
        const float slowed = k.fall - (dist - 8.0f) * k.slowing;
        // Rain at 28 units falls at 18 - 20 * 0.15 = 15 units per second, or -0.25 a tick. The
        // slow fall comes down to the least speed of 0.5 at about 30.5 units; without that limit a
        // drop farther out would hang or rise.
        const float speed = slowed > 0.5f ? slowed : 0.5f;
        weather_drop(ctx, w, x, y, 1, {jx, jy, -speed / 60.0f});
    }
}

// Scatters m drops about the camera itself, up to 8 units away on each axis, all in mode 0 at full
// speed whatever their distance.
void weather_near_drops(ServicesContext& ctx, const WeatherFrame& w, const WeatherFallVariant& k, int32_t m) {
    const Ps2Vec& p = w.camera;
    for (int32_t i = 0; i < m; ++i) {
        const float jx = rand_float_host(ctx.seed, -k.jitter, k.jitter) + w.wx;
        const float jy = rand_float_host(ctx.seed, -k.jitter, k.jitter) + w.wy;
        const std::array<float, 2> o = weather_offset(ctx.seed, 8.0f);
        weather_drop(ctx, w, h(p.x) + o[0], h(p.y) + o[1], 0, {jx, jy, w.fall});
    }
}

// `count` splashes `ahead` view lengths in front of the camera, within `radius`.
void weather_splashes(ServicesContext& ctx, const WeatherFrame& w, int32_t count, float ahead, float radius) {
    const Ps2Vec& p = w.camera;
    for (int32_t i = 0; i < count; ++i) {
        const std::array<float, 2> o = weather_offset(ctx.seed, radius);
        const float x = (h(p.x) + ahead * w.vx) + o[0];
        const float y = (h(p.y) + ahead * w.vy) + o[1];
        // Tested after the offset's draws, so the seed moves on by the same amount with or without
        // a particle system.
        if (ctx.particles == nullptr) continue;
        moby_routines(ctx).particles->particle_emit_shared(*ctx.particles, {f(x), f(y), f(w.top), p.w});
    }
}

}  // namespace

// Runs on the first tick and whenever the timer has run out. The seed is used in the order wind x,
// wind y, timer, and the count follows from the new wind without a draw.
void weather_fall_reset(uint32_t& seed, GameState& game, bool slow) {
    const WeatherFallVariant& k = weather_variant(slow);
    const Ps2Float wx = ps2_rand_float(seed, f(-k.wind), f(k.wind));
    game.console_globals[wfg::kWindX] = wx.bits;
    const Ps2Float wy = ps2_rand_float(seed, f(-k.wind), f(k.wind));
    game.console_globals[wfg::kWindY] = wy.bits;
    // The console product; a result beyond the host's range as its largest
    // finite value, so that the countdown can lower it.
    const Ps2Float factor = game.frame_time_factor;
    const Ps2Float low = formats::ps2_to_ieee(formats::ps2_mul(f(k.timer_low), factor));
    const Ps2Float high = formats::ps2_to_ieee(formats::ps2_mul(f(k.timer_high), factor));
    game.console_globals[wfg::kTimer] = ps2_rand_float(seed, low, high).bits;
    const float x = h(wx), y = h(wy);
    // A rain wind of (0.05, 0.05) has length 0.0707, so the count is 4 + 4 * 0.0707 / 0.11785 =
    // 6.4, stored as 6.
    const float count = k.count_base + k.wind_share * host::sqrt_f32(x * x + y * y) / k.wind_divisor;
    game.console_globals[wfg::kCount] = wrapping_cast<uint32_t>(saturating_cast<int32_t>(count));
}

bool weather_fall_spawn(ServicesContext& ctx, bool slow, Ps2Float ground, const Ps2Vec& position, int32_t mode,
                        const std::array<Ps2Float, 3>& velocity) {
    // Counted before the particle system is looked for, so the request shows in the counts even
    // when nothing can be spawned.
    particle_type_count(ctx.game, slow ? 73 : 0);
    if (ctx.particles == nullptr) return false;
    ParticleRoutines& r = *moby_routines(ctx).particles;
    const bool made = slow ? r.particle_type73_spawn(*ctx.particles, ctx.seed, ground, position, mode, velocity)
                           : r.particle_type00_spawn(*ctx.particles, ctx.seed, ground,
                                                     {position.x, position.y, position.z}, mode, velocity)
                                 .first;
    if (!made) particle_spawn_failed(ctx.game);
    return made;
}

// Sets the weather up in state 0 and goes on into state 2 in the same tick, where it runs the wind
// timer, hands the camera's movement to the particle system and spawns the tick's drops and
// splashes.
void weather_fall_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Must come before the block is used: the vec4 at 48 ends exactly at byte 64.
    pvar_extend(t, slot, wfp::kBlock);
    const bool slow = ctx.game.current_level == kWeatherSlowLevel;
    const WeatherFallVariant& k = weather_variant(slow);
    const Ps2Vec camera = to_ieee_lanes(ctx.view_position);
    if (t[slot].state == 0) {
        t[slot].alpha = 255;
        t[slot].state = 2;
        weather_fall_reset(ctx.seed, ctx.game, slow);
    }
    if (t[slot].state == 2) {
        const auto timer = ctx.game.console_globals.find(wfg::kTimer);
        // An absent timer counts as run out, and so does one with a tick or less left; both draw a
        // new wind at once.
        if (timer != ctx.game.console_globals.end() && std::bit_cast<float>(timer->second) > kWeatherTick) {
            timer->second = std::bit_cast<uint32_t>(std::bit_cast<float>(timer->second) - kWeatherTick);
        } else {
            ctx.game.console_globals[wfg::kTimer] = 0;
            weather_fall_reset(ctx.seed, ctx.game, slow);
        }
        const Ps2Vec last = pvar_read_vec4(t, slot, wfp::kLastCamera);
        WeatherFrame w{camera, h(at(ctx.view_vector, 0)), h(at(ctx.view_vector, 1)),
                       weather_global_f32(ctx.game, wfg::kWindX), weather_global_f32(ctx.game, wfg::kWindY),
                       h(camera.z) - 5.0f, h(camera.z) + 10.0f, -k.fall / 60.0f, slow};
        if (ctx.particles != nullptr) {
            // How far the camera moved since the last tick, on each axis.
            ctx.particles->rain_drift = {f(h(camera.x) - h(last.x)), f(h(camera.y) - h(last.y)),
                                         f(h(camera.z) - h(last.z))};
            ctx.particles->rain_floor = f(w.floor);
        }
        // Read back from the global after any reset above, so a new wind's count already holds for
        // this tick.
        const int32_t n = wrapping_cast<int32_t>(ps2_global_read(ctx.game.console_globals, wfg::kCount));
        weather_far_drops(ctx, w, k, n);
        // 6 far drops give 8.4, so 8 near ones.
        const int32_t m = saturating_cast<int32_t>(static_cast<float>(n) * 1.4f);
        weather_near_drops(ctx, w, k, m);
        // With m = 8 there are 8 splashes well ahead and 4 close by. At m = 1 the half would be 0,
        // so the second call is left out.
        if (k.splashes && m > 0) weather_splashes(ctx, w, m, 30.0f, 30.0f);
        if (k.splashes && m > 1) weather_splashes(ctx, w, m / 2, 4.0f, 8.0f);
    }
    // Written last, after the old value has served for the drift, and in every state, so the next
    // difference spans one tick.
    pvar_write_vec4(t, slot, wfp::kLastCamera, camera);
}

}  // namespace qz::game
