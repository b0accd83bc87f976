// The level-12 light strips (see strips.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/strips.hpp"

#include <array>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace str_pv = rerer_strips_pvar;
using host_words::f;
using host_words::h;

// Runs a row of light strips that stands at a low or a high height and pulses between two colours.
// The update takes requests from the ask bits in scene_state, advances the pulse, lets str_settle
// run the timer, sparks and height, and queues a deferred draw. The draw changes nothing: it
// builds its quads from the moby's matrix and position and from the phase and height that the
// update left in the pvars.
constexpr uint32_t kStripsLevel = 12;
constexpr uint32_t kStripsDrawAddress = 0x2ecac0;
constexpr uint8_t kStripsLowBit = 0x1, kStripsHighBit = 0x2, kStripsAskHigh = 0x4, kStripsAskLow = 0x8;
constexpr int32_t kStripsChangeFrames = 105;
// A full turn of 2 pi takes about 120 updates at this step, so the colour goes there and back once
// in that time.
constexpr float kStripsPulseStep = 0.052359883f;
// Above the high height, so a new unit, which starts in high mode, sinks from 5 to 3 in about 20
// ticks.
constexpr float kStripsStartHeight = 5.0f;
constexpr float kStripsLowHeight = -1.0f, kStripsHighHeight = 3.0f;
constexpr float kStripsHeightStep = 0.10000001f;
constexpr uint32_t kStripsSparkColour = 0x40404040u;
constexpr int32_t kStripsSparkLife = 40;
constexpr uint32_t kStripsColourA = 0x40602020u, kStripsColourB = 0x40681818u;
constexpr uint64_t kStripsTexture = 16;
constexpr int kStripsCount = 8;

float str_f(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
int32_t str_i(const MobyArray& t, uint64_t row, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, row, at)); }

void str_spark(ServicesContext& ctx, uint64_t row, bool low) {
    Ps2Vec a{}, b{}, c{};
    // The order of these five draws fixes which random numbers each value gets; reordering them
    // changes the sparks and everything drawn later from the same seed.
    ps2_rand_direction(ctx.seed, f(0.0f), f(0.25f), a);
    ps2_rand_direction(ctx.seed, f(0.0f), f(0.25f), b);
    ps2_rand_direction(ctx.seed, f(0.0f), f(0.25f), c);
    const Ps2Float i = ps2_rand_float(ctx.seed, f(0.05f), f(0.1f));
    const Ps2Float j = ps2_rand_float(ctx.seed, f(0.05f), f(0.1f));
    const MobyRecord& m = ctx.table[row];
    Type02Params r;
    r.position = {f(h(m.position.x) + h(a.x)), f(h(m.position.y) + h(a.y)),
                  f(h(m.position.z) + h(a.z) + (low ? 3.0f : -1.0f)), m.position.w};
    // The added 2 gives the vertical speed its main direction. With a.z = 0.1 and b.z = -0.1, za
    // is 2.2 * 0.05 = 0.11: in low mode the spark starts 3 up and moves down at 0.11, otherwise it
    // starts 1 down and moves up.
    const float za = (h(a.z) - h(b.z) + 2.0f) * 0.05f, zb = (h(b.z) - h(c.z) + 2.0f) * 0.05f;
    r.velocity = {f((h(a.x) - h(b.x)) * 0.05f), f((h(a.y) - h(b.y)) * 0.05f), f(low ? -za : za)};
    r.start_size = i;
    r.end_velocity = {f((h(b.x) - h(c.x)) * 0.05f), f((h(b.y) - h(c.y)) * 0.05f), f(low ? -zb : zb)};
    r.end_size = j;
    r.start_colour = kStripsSparkColour;
    r.end_colour = kStripsSparkColour;
    r.time_a = 1;
    r.time_b = formats::ps2_scale_frames(ctx.game.frame_time_factor, kStripsSparkLife);
    r.time_c = 1;
    r.options = 0x22;
    spawn_particle_type02(ctx, r);
}

float str_toward(float v, float target) {
    // The last step lands exactly on the target instead of passing it: from 5 toward 3 the first
    // step gives about 4.9, and from 3.05 it gives 3.
    if (v < target) return target - v > kStripsHeightStep ? v + kStripsHeightStep : target;
    if (v > target) return v - target > kStripsHeightStep ? v - kStripsHeightStep : target;
    return v;
}

// Timer, sparks and height: only while no fade runs.
void str_settle(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t mode = t[row].scene_state;
    const bool low = (mode & kStripsLowBit) != 0;
    int32_t timer = str_i(t, row, str_pv::kTimer);
    if (timer >= 2) {
        timer = timer - 1;
        pvar_write_u32(t, row, str_pv::kTimer, wrapping_cast<uint32_t>(timer));
        const float share = static_cast<float>(timer) / static_cast<float>(kStripsChangeFrames);
        // The share falls toward 0 as the timer runs out, so sparks grow more frequent in low mode
        // and rarer in high mode. At a timer of 84 the share is 0.8, a chance of 0.2 in low mode
        // and 0.8 in high.
        if (h(ps2_rand_float(ctx.seed, f(0.0f), f(1.0f))) < (low ? 1.0f - share : share)) str_spark(ctx, row, low);
    } else {
        timer = 0;
        pvar_write_u32(t, row, str_pv::kTimer, 0);
    }
    const float height = str_f(t, row, str_pv::kHeight);
    if (low) {
        // Low mode waits for the timer, so the strips sink only after the sparks have ended, while
        // high mode below moves at once. The way between 3 and -1 takes about 40 ticks.
        if (timer == 0) pvar_write_f32(t, row, str_pv::kHeight, f(str_toward(height, kStripsLowHeight)));
    } else if ((mode & kStripsHighBit) != 0) {
        pvar_write_f32(t, row, str_pv::kHeight, f(str_toward(height, kStripsHighHeight)));
    }
}

std::array<float, 3> str_row(const MobyRecord& m, uint64_t r) {
    // Each matrix row takes four floats, so row 1 starts at element 4; the fourth float is left
    // out.
    return {h(at(m.matrix, 4 * r)), h(at(m.matrix, 4 * r + 1)), h(at(m.matrix, 4 * r + 2))};
}

}  // namespace

void rerer_strips_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Has to come before the pvar reads and writes below, which go by fixed offsets into the
    // block.
    pvar_ensure_len(ctx, slot, str_pv::kBlock);
    MobyRecord& m = t[slot];
    if (m.state == 0) {
        m.state = 1;
        m.scene_state = kStripsHighBit;
        // A random first phase keeps several units from pulsing in step.
        pvar_write_f32(t, slot, str_pv::kPhase, ps2_rand_angle(ctx.seed));
        pvar_write_f32(t, slot, str_pv::kHeight, f(kStripsStartHeight));
    } else if (m.state == 1) {
        if ((m.scene_state & kStripsAskLow) != 0 || (m.scene_state & kStripsAskHigh) != 0) {
            // Replaces the whole byte, which clears both ask bits and the old mode, so a request
            // is taken once. The low request wins over the high one: 0xE becomes 0x1. Asking for
            // the mode already set still restarts the timer.
            m.scene_state = (m.scene_state & kStripsAskLow) != 0 ? kStripsLowBit : kStripsHighBit;
            pvar_write_u32(t, slot, str_pv::kTimer,
                           wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor,
                                                                             kStripsChangeFrames)));
        }
        pvar_write_f32(t, slot, str_pv::kPhase, f(wrap_angle(str_f(t, slot, str_pv::kPhase) + kStripsPulseStep)));
    }
    // During a fade the timer, sparks and height stand still, while the pulse above and the draw
    // below go on.
    if (h(ctx.game.fade_level) == 0.0f) str_settle(ctx, slot);
    if (const std::optional<uint16_t> record = unit_record_at(kStripsLevel, kStripsDrawAddress))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
}

std::optional<FxPrimBatch> rerer_strips_draw(const MobyArray& table, uint64_t slot) {
    if (slot >= table.size() || table[slot].pvars.size() < str_pv::kBlock) return std::nullopt;
    const MobyRecord& m = table[slot];
    const std::array<float, 3> p{h(m.position.x), h(m.position.y),
                                 h(m.position.z) + str_f(table, slot, str_pv::kHeight)};
    const std::array<float, 3> r0 = str_row(m, 0), r1 = str_row(m, 1), r2 = str_row(m, 2);
    const float pulse = (host::sin_f32(str_f(table, slot, str_pv::kPhase)) + 1.0f) * 0.5f;
    const uint32_t colour = rgba_lerp_ps2(f(pulse), kStripsColourA, kStripsColourB);
    const bool low = (m.scene_state & kStripsLowBit) != 0;
    // The top edge is an arch in high mode, 1 in the middle and about 0.90 at the outer ends. Low
    // mode mirrors it about 1 into a dip, with ends at about 1.10.
    const auto curve = [low](float x) {
        const float c = host::cos_f32(1.1f * x);
        return low ? 2.0f - c : c;
    };
    const auto corner = [&](float across, float down) {
        std::array<float, 3> out{};
        // The matrix rows serve as the unit's own axes, so the strips turn with the moby: 0.6 out
        // along row 0, sideways along row 1 and up or down along row 2.
        for (size_t k = 0; k < 3; ++k) out[k] = p[k] + 0.6f * r0[k] + across * r1[k] + down * r2[k];
        return out;
    };
    FxPrimBatch batch;
    batch.texture = kStripsTexture;
    float a = -0.4f;
    for (int k = 0; k < kStripsCount; ++k) {
        const float b = a + 0.1f;
        FxPrim q;
        // Corners go top pair, then bottom pair, each from a to b, not around the outline. Only
        // the top edge follows the curve; the bottom stays at -6.
        q.corners = {corner(a, curve(a)), corner(b, curve(b)), corner(a, -6.0f), corner(b, -6.0f)};
        q.uv = {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}};
        q.colours = {colour, colour, colour, colour};
        batch.prims.push_back(q);
        // Handing b on as the next a gives neighbouring quads exactly the same edge, so no gap
        // opens from rounding. Eight steps of 0.1 lead from -0.4 to 0.4.
        a = b;
    }
    return batch;
}

}  // namespace qz::game
