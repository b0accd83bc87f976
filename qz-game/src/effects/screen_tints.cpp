/*
 * Collects the tints of one frame by reading console globals and the deferred-call queue, and
 * changes neither. The two readers treat a missing global differently: for the pulse it means no
 * tint, while for the fade it reads as 0 and so leaves the fade disabled. The order of the pushes
 * is the order of the list.
 */
#include "qz-game/src/effects/screen_tints.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/tint_unit.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kTintUnitLevel = 12;
constexpr uint32_t kTintUnitAddress = 0x304D98;
constexpr int32_t kPulseFrames = 40;
constexpr float kPulseTurn = 6.28318f;
constexpr float kPulseDepth = 0.1f;
constexpr float kPulseAlphaScale = 32.0f;
constexpr uint32_t kTintPulseRed = 0xFF;

std::optional<uint32_t> tint_global(const GameState& game, uint32_t address) {
    const auto it = game.console_globals.find(address);
    if (it == game.console_globals.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<uint32_t> pulse_tint(const GameState& game, uint64_t frame) {
    const std::optional<uint32_t> word = tint_global(game, kPulseGlobal);
    if (!word) return std::nullopt;
    float v = std::bit_cast<float>(*word);
    // This comparison also catches negative zero, whose bits are not all zero.
    if (v == 0.0f) return std::nullopt;
    int32_t p = formats::ps2_scale_frames(game.frame_time_factor, kPulseFrames);
    // The period has to be at least 1 for the remainder and the division below. At 1 the remainder
    // is 0, so the sine adds nothing and the tint holds steady.
    if (p < 2) p = 1;
    const uint64_t u = frame % narrow<uint64_t>(p);
    // With v = 1, p = 40 and frame 10 the sine is about 1, so v becomes 1.1, the scaled alpha 35.2
    // is cut to 35 (0x23), and the result is 0x230000FF.
    v = v + host::sin_f32(static_cast<float>(u) / static_cast<float>(p) * kPulseTurn) * kPulseDepth;
    const uint32_t x = saturating_cast<uint32_t>(std::max(v, 0.0f) * kPulseAlphaScale);
    return (x & 0xFFu) << 24 | kTintPulseRed;
}

ConsoleFadeState console_fade_state(const GameState& game) {
    const auto word = [&](uint32_t address) { return tint_global(game, address).value_or(0); };
    return {word(kFadeFirstGlobal), word(kFadeEnableGlobal), word(kFadeColourGlobal),
            uint64_t{word(kFadeBlendLowGlobal)} | uint64_t{word(kFadeBlendHighGlobal)} << 32};
}

std::vector<ScreenTintEntry> collect_screen_tints(const MobyArray& mobys, const GameState& game, uint64_t frame) {
    std::vector<ScreenTintEntry> out;
    // The queue is shared by other deferred work, so a call counts only when both its kind and its
    // unit index match. Each match can add an entry of its own.
    if (const std::optional<uint16_t> unit = unit_record_at(kTintUnitLevel, kTintUnitAddress))
        for (const DeferredCall& call : game.deferred.calls)
            if (call.kind == deferred_kind::kBatches && call.value == *unit)
                if (const std::optional<uint32_t> c = tint_unit_colour(mobys, game, call.argument))
                    out.push_back({*c, kTintBlendAlpha});
    if (const std::optional<uint32_t> c = pulse_tint(game, frame)) out.push_back({*c, kTintBlendAlpha});
    const ConsoleFadeState fade = console_fade_state(game);
    // A colour above 0xFFFFFF has a non-zero top byte, its alpha, so a fully transparent fade adds
    // no entry.
    if (fade.enable != 0 && fade.colour > 0xFFFFFFu)
        out.push_back({fade.colour, fade.blend == 0 ? kTintBlendAlpha : wrapping_cast<uint8_t>(fade.blend)});
    return out;
}

}  // namespace qz::game
