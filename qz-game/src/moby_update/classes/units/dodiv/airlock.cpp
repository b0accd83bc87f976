/*
 * Builds the draw batches of a layered, shimmering film from nothing but a frame number, a panel
 * frame, two scales and a range of layers. For each layer two waves set a sliding texture window,
 * and fixed local quads are carried into world space corner by corner. Each layer becomes one
 * batch holding the film quad and the fading strip that continues it. No state is kept between
 * calls, so the same arguments give the same batches.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/airlock.hpp"

#include <algorithm>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

struct DodivAirlockLayer {
    float period_a, period_b;
    uint32_t colour;
};

// Periods in seconds of the two waves and the colour (before its alpha bit)
// of each layer.
constexpr std::array<DodivAirlockLayer, kDodivAirlockLayers> kDodivAirlockTable{{
    {2.0f, 2.6f, 0x0008170Eu},
    {2.8f, 2.2f, 0x00030A02u},
    {3.9f, 2.52f, 0x0002170Eu},
    {1.8f, 3.28f, 0x00030A02u},
    {1.45f, 2.13f, 0x0002170Eu},
    {1.8f, 3.14f, 0x00030A02u},
}};
// Bit i: layer i's first (second) wave is a sine, else a cosine.
constexpr uint32_t kDodivAirlockSineA = 0xE9, kDodivAirlockSineB = 0x43;
// ORed into table colours whose top byte is zero. Used alone it is black with the same alpha bit,
// which gives the strip its dark edge.
constexpr uint32_t kDodivAirlockAlpha = 0x80000000u;

using DodivAirlockQuad = std::array<DodivAirlockRow, 4>;
// Corners run low then high at one side, then low then high at the other; the uv and colour lists
// below must keep this order.
constexpr DodivAirlockQuad kDodivAirlockFilm{{{-5.0f, -0.25f, 0.0f}, {-5.0f, -0.25f, 5.0f},
                                              {5.0f, -0.25f, 0.0f}, {5.0f, -0.25f, 5.0f}}};
// Starts at z 5, where the film ends, so the two meet at any height scale: a height of 2 puts the
// seam at 10 and the top at 12.
constexpr DodivAirlockQuad kDodivAirlockFade{{{-5.0f, -0.25f, 5.0f}, {-5.0f, -0.25f, 6.0f},
                                              {5.0f, -0.25f, 5.0f}, {5.0f, -0.25f, 6.0f}}};

std::array<std::array<float, 3>, 4> dodiv_airlock_quad(const DodivAirlockQuad& local, const DodivAirlockFrame& frame,
                                                       float width, float height, float offset) {
    std::array<std::array<float, 3>, 4> out{};
    for (uint64_t k = 0; k < 4; ++k) at(out, k) = dodiv_airlock_corner(at(local, k), frame, width, height, offset);
    return out;
}

}  // namespace

// Width and height scale x and z, but the offset is added unscaled, so the layer spacing does not
// change with the panel's size.
DodivAirlockRow dodiv_airlock_corner(const DodivAirlockRow& local, const DodivAirlockFrame& frame, float width,
                                     float height, float offset) {
    const float x = local[0] * width, y = local[1] + offset, z = local[2] * height;
    DodivAirlockRow out{};
    for (uint64_t l = 0; l < 3; ++l)
        out[l] = frame.position[l] + (z * frame.rows[2][l] + (y * frame.rows[1][l] + x * frame.rows[0][l]));
    return out;
}

float dodiv_airlock_wave(uint64_t frame_number, float period, bool sine) {
    // A full wave takes period times 360 frames, and the floor of 1 keeps the modulo from dividing
    // by zero. With period 2.0, n is 720; frame 900 leaves 180, and 180 / 2 - 180 is -90 degrees,
    // a sine of -1.
    const int32_t n = std::max(saturating_cast<int32_t>(period * 360.0f), int32_t{1});
    const float a = (static_cast<float>(frame_number % uint64_t(n)) / period - 180.0f) * host::kPi180;
    return sine ? host::sin_f32(a) : host::cos_f32(a);
}

std::vector<FxPrimBatch> dodiv_airlock_shimmer(uint64_t frame_number, const DodivAirlockFrame& frame, float width,
                                               float height, uint32_t first, uint32_t end) {
    std::vector<FxPrimBatch> out;
    // An end past the table is cut to six; a first at or beyond it returns an empty list.
    const uint32_t last = std::min(end, kDodivAirlockLayers);
    for (uint32_t i = first; i < last; ++i) {
        const DodivAirlockLayer& layer = at(kDodivAirlockTable, i);
        // The masks give layers 0, 3 and 5 a sine for the first wave, and layers 0 and 1 for the
        // second.
        const float t = dodiv_airlock_wave(frame_number, layer.period_a, ((kDodivAirlockSineA >> i) & 1u) != 0);
        const float w = dodiv_airlock_wave(frame_number, layer.period_b, ((kDodivAirlockSineB >> i) & 1u) != 0);
        const float offset = static_cast<float>(i) * 0.1f;
        // A wave from -1 to 1 moves the low edge between 0.125 and 0.375, with the high edge
        // always 0.5 further on.
        const float tl = t * 0.125f + 0.25f, th = t * 0.125f + 0.75f;
        const float wl = w * 0.125f + 0.25f, wh = w * 0.125f + 0.75f;
        const uint32_t c = layer.colour | kDodivAirlockAlpha;
        FxPrimBatch batch;
        batch.texture = kDodivAirlockTexture;
        batch.flag_a = 1;
        batch.flag_b = static_cast<uint8_t>(i & 1u);
        FxPrim film;
        film.uv = {{{tl, wl}, {tl, wh}, {th, wl}, {th, wh}}};
        film.corners = dodiv_airlock_quad(kDodivAirlockFilm, frame, width, height, offset);
        film.colours = {c, c, c, c};
        FxPrim fade;
        // The strip carries on from the film's edge wh, so the texture runs on across the seam;
        // its far edge reaches 1.0 at most.
        fade.uv = {{{tl, wh}, {tl, wh + 0.125f}, {th, wh}, {th, wh + 0.125f}}};
        fade.corners = dodiv_airlock_quad(kDodivAirlockFade, frame, width, height, offset);
        fade.colours = {c, kDodivAirlockAlpha, c, kDodivAirlockAlpha};
        batch.prims = {film, fade};
        out.push_back(std::move(batch));
    }
    return out;
}

}  // namespace qz::game
