// The level-18 boss's glow sprites (see boss.hpp).
#include <array>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"

namespace qz::game {

namespace {

namespace vbp = vuduza_boss_pvar;
using host_words::h;

// The hook compares the row's class with this number before it reads any pvar, so a row of another
// class yields no glows.
constexpr uint16_t kVuduzaGlowBossClass = 1422;
// One beat of the pulse sweeps a little less than a full turn.
constexpr float kVuduzaGlowSweep = 6.18318f;
// Subtracted from the sweep, so a beat runs the sine from about -3.14 to 3.04 and the pulse starts
// at its midpoint, not at an extreme.
constexpr float kVuduzaGlowHalfTurn = 3.14159f;

// The pulse of a period of n frames at the stamp: 0..1.
float vuduza_glow_pulse(const GameState& game, uint32_t stamp, int32_t n) {
    // A scaled period below 2 becomes 1. That keeps the modulo off zero and holds the pulse at
    // about 0.5, since stamp % 1 is 0.
    const int32_t scaled = formats::ps2_scale_frames(game.frame_time_factor, n);
    const uint32_t d = scaled >= 2 ? static_cast<uint32_t>(scaled) : 1u;
    const float beat = static_cast<float>(stamp % d) / static_cast<float>(d);
    // With d = 60, stamp 0 gives about 0.5, stamp 15 about 0, stamp 30 about 0.48 and stamp 45
    // about 1.
    return host::sin_f32(beat * kVuduzaGlowSweep - kVuduzaGlowHalfTurn) * 0.5f + 0.5f;
}

// A colour from the channels at e = 1 (`hi`) and e = 0 (`lo`), R lowest.
uint32_t vuduza_glow_blend(float e, const std::array<float, 4>& hi, const std::array<float, 4>& lo) {
    uint32_t out = 0;
    for (size_t c = 0; c < 4; ++c) {
        const float v = hi[c] * e + lo[c] * (1.0f - e);
        // At e = 0.5 the child colours below mix to 128, 64, 32, 80, packed as 0x50204080.
        out |= uint32_t{wrapping_cast<uint8_t>(saturating_cast<int32_t>(v))} << (8 * c);
    }
    return out;
}

FxBillboard vuduza_glow_at(const MobyArray& table, uint64_t row, uint64_t point, float half, float pull,
                           uint32_t colour) {
    // Points lie 16 bytes apart; the fourth word of each is read but not used.
    const Ps2Vec p = pvar_read_vec4(table, row, vbp::kGlowPoints + 16 * point);
    return {half, pull, {h(p.x), h(p.y), h(p.z)}, colour};
}

}  // namespace

std::vector<FxBillboard> vuduza_boss_glow_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    std::vector<FxBillboard> out;
    if (row >= table.size()) return out;
    const MobyRecord& m = table[row];
    if (m.class_id != kVuduzaGlowBossClass || m.pvars.size() < vbp::kBlock) return out;
    const auto clock = game.console_globals.find(kVuduzaBossClockGlobal);
    // A clock that was never stored counts as stamp 0, which leaves the pulses at their midpoint.
    const uint32_t stamp = clock == game.console_globals.end() ? 0u : clock->second;

    const float child = vuduza_glow_pulse(game, stamp, 60);
    const uint32_t child_colour = vuduza_glow_blend(child, {128, 64, 0, 32}, {128, 64, 64, 128});
    for (uint64_t j = 0; j < 2; ++j) out.push_back(vuduza_glow_at(table, row, j, 0.25f, -0.15f, child_colour));

    // First point of the eight body glows: points 2 to 9 normally, 4 to 11 when the extra pair
    // takes 2 and 3. The list therefore holds 10 or 12 sprites.
    uint64_t next = 2;
    if (pvar_read_u32(table, row, vbp::kGlowExtra) != 0) {
        const float attack = vuduza_glow_pulse(game, stamp, 30);
        uint32_t attack_colour = vuduza_glow_blend(attack, {128, 64, 0, 0}, {128, 96, 0, 0});
        // Both ends of the blend have a zero top byte, so OR is enough to copy the red value into
        // it.
        attack_colour |= (attack_colour & 0xffu) << 24;
        for (uint64_t j = 2; j < 4; ++j) out.push_back(vuduza_glow_at(table, row, j, 1.0f, 0.0f, attack_colour));
        next = 4;
    }
    const uint32_t body = pvar_read_u32(table, row, vbp::kGlowColour);
    for (uint64_t j = next; j < next + 8; ++j) out.push_back(vuduza_glow_at(table, row, j, 0.7f, 0.5f, body));
    return out;
}

}  // namespace qz::game
