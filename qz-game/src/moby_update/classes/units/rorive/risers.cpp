// The level-5 risers (see risers.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/risers.hpp"

#include <cmath>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace rsp = riser_pvar;
namespace rss = riser_state;
using host_words::f;
using host_words::h;

constexpr float kRiserAccel = 0.013888889f;
constexpr float kRiserBrake = 0.0027777778f;
constexpr float kRiserTop = 0.3f;
constexpr float kRiserTiltRate = 0.0017453295f;
constexpr float kRiserTiltTop = 0.41887906f;  // 24 degrees a tick
constexpr float kRiserRushBand = 3.0f;

float riser_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void riser_set_f32(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }

// Counts the delay at `at` down while it is above 1: true while it waits;
// otherwise it becomes 0.
bool riser_delay_waits(MobyArray& t, uint64_t slot, uint64_t at) {
    // A delay of 0 or 1 lets the caller go on at once. A stored 3 waits on two calls (3 to 2, 2 to
    // 1) and the third call writes 0 and passes.
    const uint32_t n = pvar_read_u32(t, slot, at);
    if (n > 1) {
        pvar_write_u32(t, slot, at, n - 1);
        return true;
    }
    pvar_write_u32(t, slot, at, 0);
    return false;
}

void riser_wait(MobyArray& t, uint64_t slot) {
    // Read as signed, so a word of 0xffffffff becomes -1 and is turned away with rows past the
    // table's end. The riser then stays in kWaiting. The signal is read in this state alone, so a
    // later change to 2 does not cut a rise short.
    const int32_t row = wrapping_cast<int32_t>(pvar_read_u32(t, slot, rsp::kWatched));
    if (row < 0 || static_cast<uint64_t>(row) >= t.size()) return;
    const uint8_t signal = t[static_cast<uint64_t>(row)].scene_state;
    if (signal == 1) {
        t[slot].state = rss::kRising;
    } else if (signal == 2) {
        t[slot].position.z = pvar_read_word(t, slot, rsp::kTarget);
        t[slot].rotation.y = f(0.0f);
        t[slot].state = rss::kDone;
    }
}

void riser_rise(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Waiting on the rise delay skips the climb but not the code below it, so both delays count
    // down side by side from the first rising tick.
    if (!riser_delay_waits(t, slot, rsp::kRiseDelay)) {
        const float target = riser_f32(t, slot, rsp::kTarget);
        float z = h(t[slot].position.z);
        float speed = riser_f32(t, slot, rsp::kRiseSpeed);
        seek_with_braking(target, kRiserAccel, kRiserBrake, kRiserTop, z, speed);
        t[slot].position.z = f(z);
        riser_set_f32(t, slot, rsp::kRiseSpeed, speed);
        // z already includes this tick's step, so speed plus the remaining gap gives the gap
        // before it. With 2.9 left at speed 0.3 the gap was 3.2, so the band was entered on this
        // tick and the event goes out once, not on every tick inside it.
        if (t[slot].class_id == kRiserRushingClass && std::fabs(target - z) <= kRiserRushBand &&
            std::fabs(speed + (target - z)) > kRiserRushBand)
            push_moby_event(ctx, 0, 0, slot);
    }
    const uint32_t level_delay = pvar_read_u32(t, slot, rsp::kLevelDelay);
    if (level_delay > 1) {
        pvar_write_u32(t, slot, rsp::kLevelDelay, level_delay - 1);
        // Sent on the step from 2 to 1, one tick before the tilt starts to move. A delay that
        // begins at 0 or 1 skips this branch and sends no event.
        if (level_delay - 1 == 1 && t[slot].class_id == kRiserLevellingClass) push_moby_event(ctx, 0, 0, slot);
        return;
    }
    pvar_write_u32(t, slot, rsp::kLevelDelay, 0);
    float tilt = h(t[slot].rotation.y);
    float tilt_speed = riser_f32(t, slot, rsp::kTiltSpeed);
    angle_seek_accel(0.0f, kRiserTiltRate, kRiserTiltRate, kRiserTiltTop, tilt, tilt_speed);
    t[slot].rotation.y = f(tilt);
    riser_set_f32(t, slot, rsp::kTiltSpeed, tilt_speed);
    // The tilt alone ends the state, by an exact comparison with 0. The height is not stepped
    // after kDone, so the levelling delay and turn have to outlast the climb.
    if (tilt == 0.0f) t[slot].state = rss::kDone;
}

}  // namespace

void rorive_riser_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rsp::kBlock) return;
    switch (t[slot].state) {
        case rss::kSetup:
            // The target must be taken before the height is lowered: placed at 10, the riser aims
            // for 11 and starts at 2, a climb of 9.
            riser_set_f32(t, slot, rsp::kTarget, h(t[slot].position.z) + 1.0f);
            t[slot].position.z = f(h(t[slot].position.z) - 8.0f);
            t[slot].state = rss::kWaiting;
            break;
        case rss::kWaiting: riser_wait(t, slot); break;
        case rss::kRising: riser_rise(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
