// The level-2 conveyor (see vazera_conveyor.hpp).
#include "qz-game/src/moby_update/classes/units/vazera_conveyor.hpp"

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace cp = vazera_conveyor_pvar;

// The 180 is scaled by the frame time factor at every reset, so a changed factor counts only from
// the next reset on.
int32_t timer_reset(const ServicesContext& ctx) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, 180); }

// The velocity (cos h * s * x, sin h * s * x, 0) along the heading h, w kept.
void set_velocity(MobyArray& t, uint64_t row, float s, float direction) {
    const float heading = h(t[row].rotation.z);
    // Read first because the write below replaces all four words and w has to survive.
    const Ps2Vec v = pvar_read_vec4(t, row, cp::kVelocity);
    pvar_write_vec4(t, row, cp::kVelocity,
                    {f(host::cos_f32(heading) * s * direction), f(host::sin_f32(heading) * s * direction), f(0.0f),
                     v.w});
}

}  // namespace

// Runs one leg of the back-and-forth belt. The speed is not stored: it is the length of the
// velocity vector, so its sign is lost and direction gives it back. The belt gains speed while the
// timer runs, then brakes, and at zero or below it rearms the timer and enters next_state.
void vazera_conveyor_run(ServicesContext& ctx, uint64_t row, float direction, uint8_t next_state) {
    MobyArray& t = ctx.table;
    t[row].anim.speed = f(-direction);
    const int32_t timer = wrapping_cast<int32_t>(pvar_read_u32(t, row, cp::kTimer));
    bool running = false;
    if (timer != 0) {
        // max(t - 1, 0), written so that the most negative word cannot overflow.
        pvar_write_u32(t, row, cp::kTimer, wrapping_cast<uint32_t>(timer > 1 ? timer - 1 : 0));
        // A timer of 1 is written as 0 and already brakes, so a timer of 180 gives 179 running
        // ticks.
        running = timer > 1;
    }
    const Ps2Vec v = pvar_read_vec4(t, row, cp::kVelocity);
    const float vx = h(v.x), vy = h(v.y), vz = h(v.z);
    float s = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
    if (running) {
        // The test precedes the addition, so the speed can end above the top by less than one ramp
        // step.
        if (s < kConveyorTopSpeed) s = s + kConveyorRamp;
        set_velocity(t, row, s, direction);
    } else {
        s = s - kConveyorRamp;
        if (s > 0.0f) {
            set_velocity(t, row, s, direction);
        } else {
            // The next leg relies on this timer, since states 1 and 2 have no other place that
            // arms it.
            pvar_write_u32(t, row, cp::kTimer, wrapping_cast<uint32_t>(timer_reset(ctx)));
            t[row].state = next_state;
        }
    }
    // The divisor is about 1/24, so a speed of 1/24 plays the animation at 1 for direction 1 and
    // at -1 for direction -1.
    t[row].anim.speed = f(s / (direction * 2.5f * 0.016666668f));
}

void vazera_conveyor_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < cp::kBlock) return;
    switch (t[row].state) {
        case 0:
            pvar_write_vec4(t, row, cp::kVelocity, {});
            pvar_write_u32(t, row, cp::kTimer, wrapping_cast<uint32_t>(timer_reset(ctx)));
            pvar_write_u32(t, row, cp::kFlags, pvar_read_u32(t, row, cp::kFlags) | 4u);
            // A nonzero constant word selects the steady belt of state 3; zero selects the
            // alternating states 1 and 2.
            t[row].state = pvar_read_u32(t, row, cp::kConstant) != 0 ? 3 : 1;
            break;
        case 1: vazera_conveyor_run(ctx, row, -1.0f, 2); break;
        case 2: vazera_conveyor_run(ctx, row, 1.0f, 1); break;
        case 3: {
            const float heading = h(t[row].rotation.z);
            const Ps2Vec v = pvar_read_vec4(t, row, cp::kVelocity);
            // Rebuilt every tick from the current heading with a length of 1/24, without ramp or
            // timer.
            pvar_write_vec4(t, row, cp::kVelocity,
                            {f(host::cos_f32(heading) / 24.0f), f(host::sin_f32(heading) / 24.0f), f(0.0f), v.w});
            break;
        }
        default: break;
    }
    const Ps2Vec v = pvar_read_vec4(t, row, cp::kVelocity);
    const Ps2Vec& r = t[row].rotation;
    // Stored after the switch so that the record carries this tick's velocity. Both rotations are
    // the same, as nothing here turns the moby.
    trigger_record_store(t[row].pvars, cp::kRide, {v.x, v.y, v.z, v.w}, {r.x, r.y, r.z}, {r.x, r.y, r.z});
}

}  // namespace qz::game
