// The bot pad's hologram (see bot_pad.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

// One point of the fan's grid: across, height, u, v.
struct BotPadGridPoint {
    float across, height, u, v;
};

constexpr std::array<BotPadGridPoint, 9> kBotPadGrid{{
    {-1.0f, 2.6f, 0.0f, 0.0f},
    {0.0f, 2.6f, 0.5f, 0.0f},
    {1.0f, 2.6f, 1.0f, 0.0f},
    {-0.3f, 1.4f, 0.0f, 0.5f},
    {0.0f, 1.6f, 0.5f, 0.5f},
    {0.3f, 1.4f, 1.0f, 0.5f},
    {-0.05f, 1.1f, 0.0f, 1.0f},
    {0.0f, 1.1f, 0.5f, 1.0f},
    {0.05f, 1.1f, 1.0f, 1.0f},
}};

// The top edge fades out.
constexpr uint32_t kBotPadFanTopColour = 0x10808080u;
constexpr uint32_t kBotPadFanColour = 0x70808080u;

float bot_pad_word(const MobyArray& table, uint64_t row, uint64_t offset) {
    return hv::load(pvar_read_word(table, row, offset));
}

}  // namespace

std::array<std::array<float, 3>, 4> bot_pad_fan_corners(const std::array<uint8_t, 4>& points,
                                                        const BotPadView& view) {
    std::array<std::array<float, 3>, 4> out{};
    for (size_t c = 0; c < 4; ++c) {
        const BotPadGridPoint& g = at(kBotPadGrid, points[c]);
        out[c] = {view.position[0] + -g.across * view.sin_a * view.strength,
                  view.position[1] + g.across * view.cos_a * view.strength, view.position[2] + g.height};
    }
    return out;
}

std::array<std::array<float, 2>, 4> bot_pad_fan_uvs(const std::array<uint8_t, 4>& points, float scroll) {
    std::array<std::array<float, 2>, 4> out{};
    for (size_t c = 0; c < 4; ++c) {
        const BotPadGridPoint& g = at(kBotPadGrid, points[c]);
        out[c] = {g.u, g.v + scroll};
    }
    return out;
}

FxPrim bot_pad_ring(const BotPadView& view, float phase) {
    const float r = 1.2f * phase * view.strength;
    const float t = 1.1f + 1.4f * phase;
    const float c = view.cos_a, s = view.sin_a;
    const auto& p = view.position;
    FxPrim ring;
    ring.corners = {{{p[0] + r * (s - c), p[1] + -r * (s + c), p[2] + t},
                     {p[0] + r * (c + s), p[1] + r * (s - c), p[2] + (t - 0.2f)},
                     {p[0] + -r * (c + s), p[1] + r * (c - s), p[2] + t},
                     {p[0] + r * (c - s), p[1] + r * (c + s), p[2] + (t - 0.2f)}}};
    ring.uv = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};
    // The alpha byte as the console shifts it: 32 bits, the bits past them lost.
    const uint32_t alpha = static_cast<uint32_t>(saturating_cast<int32_t>((1.0f - phase) * 128.0f));
    const uint32_t colour = (alpha << 24) | 0x808080u;
    ring.colours = {colour, colour, colour, colour};
    return ring;
}

std::vector<FxPrimBatch> bot_pad_hologram_hook(const MobyArray& table, const GameState&, uint64_t row) {
    if (row >= table.size() || table[row].pvars.size() < bot_pad_pvar::kBlock) return {};
    namespace bp = bot_pad_pvar;
    const float facing = bot_pad_word(table, row, bp::kFacing);
    BotPadView view;
    view.position = hv::point(table[row].position);
    view.strength = bot_pad_word(table, row, bp::kStrength);
    view.cos_a = host::cos_f32(facing);
    view.sin_a = host::sin_f32(facing);
    const float scroll = bot_pad_word(table, row, bp::kScroll);
    std::vector<FxPrimBatch> out(2);
    FxPrimBatch& fan = out[0];
    fan.texture = kBotPadFanTexture;
    for (const auto& quad : kBotPadFanQuads) {
        FxPrim prim;
        prim.corners = bot_pad_fan_corners(quad, view);
        prim.uv = bot_pad_fan_uvs(quad, scroll);
        for (size_t c = 0; c < 4; ++c) prim.colours[c] = quad[c] <= 2 ? kBotPadFanTopColour : kBotPadFanColour;
        fan.prims.push_back(prim);
    }
    out[1].texture = kBotPadRingTexture;
    out[1].prims.push_back(bot_pad_ring(view, bot_pad_word(table, row, bp::kRingPhase)));
    return out;
}

}  // namespace qz::game
