/*
 * Turns a tick count into eight characters, works out a pulsing colour and appends both, with a
 * box and an anchor, to the game state's countdown texts. The record is 40 bytes: 8 characters,
 * then seven position words and the colour at 4 bytes each, low byte first. The order of the
 * pushes is the layout, so a field moved or added shifts what follows it.
 */
#include "qz-game/src/moby_update/classes/units/vuduza/pads.hpp"

#include <array>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// Gives a digit only for 0 to 9; 10 would already come out as ':'.
uint8_t countdown_digit(int32_t v) { return wrapping_cast<uint8_t>(wrapping_add(int32_t{'0'}, v)); }

void countdown_put(std::vector<uint8_t>& out, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void push_countdown_text(ServicesContext& ctx, int32_t ticks, int32_t x, int32_t y, uint64_t colours) {
    const Ps2Float factor = ctx.game.frame_time_factor;
    const int32_t minute = formats::ps2_scale_frames(factor, 3600);
    const int32_t ten = formats::ps2_scale_frames(factor, 600);
    const int32_t second = formats::ps2_scale_frames(factor, 60);
    const int32_t tenth = formats::ps2_scale_frames(factor, 6);
    const uint32_t r = rand_next(ctx.seed);

    std::vector<uint8_t> out;
    out.reserve(40);
    out.push_back('0');
    // With unscaled units (3600, 600, 60, 6), 4530 ticks read 1 minute, then 930 / 600 = 1, 330 /
    // 60 = 5 and 30 / 6 = 5: "01:15:5" and the random digit.
    out.push_back(countdown_digit(strict_div(ticks, minute)));
    out.push_back(':');
    out.push_back(countdown_digit(strict_div(strict_rem(ticks, minute), ten)));
    out.push_back(countdown_digit(strict_div(strict_rem(ticks, ten), second)));
    out.push_back(':');
    out.push_back(countdown_digit(strict_div(strict_rem(ticks, second), tenth)));
    out.push_back(countdown_digit(static_cast<int32_t>(rand_field15(r) % 10u)));

    const float phase = static_cast<float>(ctx.frame % 60) / 60.0f;
    // The factor 3 drives the sine well past the clamp, so the colour rests at either end and
    // crosses quickly: frame 0 gives 0.5, frame 15 gives 3.5 cut to 1, frame 45 gives -2.5 cut to
    // 0.
    float w = 3.0f * host::sin_f32(phase * 6.28318f) + 0.5f;
    if (w < 0.0f) w = 0.0f;
    if (w > 1.0f) w = 1.0f;
    const uint32_t top = static_cast<uint32_t>(colours >> 32), bottom = static_cast<uint32_t>(colours);
    uint32_t colour = 0;
    for (uint32_t shift : {24u, 16u, 8u, 0u}) {
        const float a = static_cast<float>((top >> shift) & 0xFFu), b = static_cast<float>((bottom >> shift) & 0xFFu);
        // Each byte is blended by itself, so nothing carries into its neighbour: 0x80 over 0x00 at
        // w = 0.5 gives 64.
        const int32_t c = saturating_cast<int32_t>(a * w + b * (1.0f - w));
        colour |= (wrapping_cast<uint32_t>(c) & 0xFFu) << shift;
    }

    for (int32_t v : {strict_sub(y, 5), strict_add(y, 20), strict_sub(x, 50), strict_add(x, 52), int32_t{96}, x, y})
        countdown_put(out, wrapping_cast<uint32_t>(v));
    countdown_put(out, colour);
    ctx.game.countdown_texts.push_back(std::move(out));
}

}  // namespace qz::game
