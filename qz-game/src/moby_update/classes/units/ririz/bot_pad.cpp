// The bot pad's hologram (see bot_pad.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

#include <cstdio>
#include <fmt/format.h>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/trace_switches.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/type41.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// One point of the fan's grid: across, height, u, v.
struct BotPadGridPoint {
    float across, height, u, v;
};

// Rows run from the top edge down, three points each, so a quad's point numbers index straight
// into this table. The full width narrows from 2.0 at height 2.6 to 0.1 at height 1.1. The order
// must stay in step with kBotPadFanQuads and with the colour test in the hook, which takes points
// 0 to 2 as the top edge.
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

// The width runs along (-sin a, cos a), at right angles to the facing direction. With facing 0 and
// strength 0.75, point 0 lands at y - 0.75 and z + 2.6, with x unchanged. At strength 0 the fan
// folds into an upright line, so fading also closes it sideways.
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
        // With the scroll at up to 1, v can reach 2.0 at the bottom row, so the picture runs on
        // without a seam only if the texture repeats in v.
        out[c] = {g.u, g.v + scroll};
    }
    return out;
}

FxPrim bot_pad_ring(const BotPadView& view, float phase) {
    // r is half the side of the square, not its full width: at phase 1 and strength 0.75 it is
    // 0.9, so the square is 1.8 across.
    const float r = 1.2f * phase * view.strength;
    const float t = 1.1f + 1.4f * phase;
    const float c = view.cos_a, s = view.sin_a;
    const auto& p = view.position;
    FxPrim ring;
    // The corners follow the order of the uv pairs below: two near, far pairs along the facing
    // direction. With facing 0 they are (-r, -r), (r, -r), (-r, r) and (r, r). The two corners on
    // the facing side sit 0.2 lower, which tilts the ring.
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
    // Both tests come before the first read, since a queued row is only a number and the words
    // read below reach up to the end of the 48 byte block.
    if (row >= table.size() || table[row].pvars.size() < bot_pad_pvar::kBlock) return {};
    namespace bp = bot_pad_pvar;
    const float facing = bot_pad_word(table, row, bp::kFacing);
    BotPadView view;
    view.position = hv::point(table[row].position);
    view.strength = bot_pad_word(table, row, bp::kStrength);
    view.cos_a = host::cos_f32(facing);
    view.sin_a = host::sin_f32(facing);
    const float scroll = bot_pad_word(table, row, bp::kScroll);
    // A batch carries one texture, so the fan and the ring each need their own.
    std::vector<FxPrimBatch> out(2);
    FxPrimBatch& fan = out[0];
    fan.texture = kBotPadFanTexture;
    for (const auto& quad : kBotPadFanQuads) {
        FxPrim prim;
        prim.corners = bot_pad_fan_corners(quad, view);
        prim.uv = bot_pad_fan_uvs(quad, scroll);
        // Points 0 to 2 are the grid's top row. Colours are chosen by point and not by quad, so
        // neighbouring quads agree along the edges they share.
        for (size_t c = 0; c < 4; ++c) prim.colours[c] = quad[c] <= 2 ? kBotPadFanTopColour : kBotPadFanColour;
        fan.prims.push_back(prim);
    }
    out[1].texture = kBotPadRingTexture;
    out[1].prims.push_back(bot_pad_ring(view, bot_pad_word(table, row, bp::kRingPhase)));
    return out;
}

namespace {

constexpr uint32_t kBotPadLevel = 6;
constexpr uint32_t kBotPadDarkColour = 0x80464646u;
constexpr uint32_t kBotPadLightColour = 0x80828282u;
// Between 32 and 36 the strength keeps its value, so a camera hovering near one limit does not
// make the hologram flicker.
constexpr float kBotPadNear = 32.0f;
constexpr float kBotPadFar = 36.0f;
constexpr float kBotPadFadeFull = 0.75f;
constexpr float kBotPadFadeOut = 0.033333335f;
constexpr float kBotPadFadeIn = 0.016666668f;
constexpr uint64_t kBotPadLinkSlots = 4;

float bot_pad_get(const MobyArray& t, uint64_t row, uint64_t offset) { return hv::load(pvar_read_word(t, row, offset)); }
void bot_pad_put(MobyArray& t, uint64_t row, uint64_t offset, float v) {
    pvar_write_f32(t, row, offset, Ps2Float::from_host(v));
}
int32_t bot_pad_i32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return static_cast<int32_t>(pvar_read_u32(t, row, offset));
}

// The linked row in link slot k, when it names a moby of the table.
std::optional<uint64_t> bot_pad_link(const MobyArray& t, uint64_t row, uint64_t k) {
    const int32_t link = bot_pad_i32(t, row, bot_pad_pvar::kLinks + 4 * k);
    if (link < 0 || static_cast<uint64_t>(link) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(link);
}

// The clamp makes the strength end at exactly 0, which the caller's test for "still visible"
// relies on. From 0.75 it takes 23 calls.
float bot_pad_fade_down(MobyArray& t, uint64_t row) {
    const float fade = std::max(bot_pad_get(t, row, bot_pad_pvar::kStrength) - kBotPadFadeOut, 0.0f);
    bot_pad_put(t, row, bot_pad_pvar::kStrength, fade);
    return fade;
}

void bot_pad_digit(ServicesContext& ctx, uint64_t row, float x, float y, float z, int32_t k, uint32_t colour) {
    // Digit d uses frame d + 2, so 7 takes frame 9. A value of -1 takes frame 1 and anything lower
    // takes frame 0, which keeps the unsigned frame from wrapping.
    const uint64_t frame = k < -1 ? 0 : static_cast<uint64_t>(k + 2);
    const Ps2Vec at_point{Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z),
                          ctx.table[row].position.w};
    (void)particle_type41_spawn(*ctx.particles, Ps2Float::from_host(0.5f), at_point, static_cast<int32_t>(row),
                                frame, colour, 127, 4, 255);
}

// The count left in glowing digits above the pad.
void bot_pad_digits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // j swings between -36 and 36, which keeps red in 114..186, green in 102..138 and blue in
    // 1..25. No channel leaves its byte or spills into the next; at j = 36 the colour is
    // 0x20198aba.
    const int32_t j = saturating_cast<int32_t>(host::cos_f32(bot_pad_get(t, row, bot_pad_pvar::kPulse)) * 36.0f);
    const uint32_t r = static_cast<uint32_t>(150 + j) & 0xffu;
    const uint32_t g = static_cast<uint32_t>(120 + j / 2) & 0xffu;
    const uint32_t b = static_cast<uint32_t>(13 + j / 3) & 0xffu;
    const uint32_t colour = r | g << 8 | b << 16 | 0x20u << 24;
    const hv::Vec3 p = hv::point(t[row].position);
    // The digits bob by 0.025 around 2.75, which keeps them just above the fan's top edge at 2.6.
    const float z = p[2] + 2.75f + 0.025f * host::cos_f32(bot_pad_get(t, row, bot_pad_pvar::kBob));
    const int32_t n = bot_pad_i32(t, row, bot_pad_pvar::kCountLeft);
    // A single digit, or a count below 0, stands centred on the pad and needs no side direction.
    if (n <= 9) {
        bot_pad_digit(ctx, row, p[0], p[1], z, n, colour);
        return;
    }
    // A quarter turn from the pad's own heading gives the line the two digits stand on, so they
    // follow the pad's rotation and not the camera. A count of 27 puts the 2 at -0.4 and the 7 at
    // 0.15 along it.
    const float phi = wrap_angle(hv::load(t[row].rotation.z) + 1.5707964f);
    const float c = host::cos_f32(phi), s = host::sin_f32(phi);
    const std::array<float, 2> along = bot_pad_digit_offsets(kBotPadDigitLayout);
    const float a = along[0];
    const float bb = along[1];
    bot_pad_digit(ctx, row, p[0] + c * a, p[1] + s * a, z, n / 10, colour);
    bot_pad_digit(ctx, row, p[0] + c * bb, p[1] + s * bb, z, n % 10, colour);
}

// Works through the link slots once and then leaves the counting state for good. A linked moby
// that is not in the state its class is tested for is passed over and not tried again later. The
// argument done only feeds the trace line.
void bot_pad_trigger(ServicesContext& ctx, uint64_t row, bool done) {
    MobyArray& t = ctx.table;
    // Traced before the loop so that the line shows the states the linked mobys had before the pad
    // changed them.
    if (trace_bots()) {
        std::string links;
        for (const std::string& item : ririz_bot_pad_trace_links(ctx, row, 0, kBotPadLinkSlots)) {
            if (!links.empty()) links += ", ";
            links += item;
        }
        const std::string line = fmt::format("bots: tick {}: pad {} triggers (count left {}, mission {} done {}): {}\n",
                                             ctx.frame, row, bot_pad_i32(t, row, bot_pad_pvar::kCountLeft),
                                             unsigned{t[row].respawn_group}, done, links);
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    for (uint64_t k = 0; k < kBotPadLinkSlots; ++k) {
        const std::optional<uint64_t> link = bot_pad_link(t, row, k);
        if (!link) continue;
        MobyRecord& m = t[*link];
        if ((m.class_id == 1015 || m.class_id == 1282) && m.state == 2) {
            m.state = 3;
            (void)push_moby_event(ctx, 0, 0, *link);
        } else if (m.class_id == 1028 && m.state == 1) {
            m.state = 2;
        } else if (m.class_id == 1346) {
            // This class is switched whatever its state, unlike the ones above, and it also raises
            // a level request for the pad's own group, not the linked moby's.
            m.state = 2;
            (void)push_moby_event_ex(ctx, 0, 0, *link, 1076);
            t[*link].activation_distance = 255;
            level_request_2(ctx, t[row].respawn_group);
        }
    }
    t[row].state = bot_pad_state::kTriggered;
}

void bot_pad_counting(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const hv::Vec3 p = hv::point(t[row].position);
    const float d = hv::length(hv::sub(p, hv::point(ctx.view_position)));
    float fade = bot_pad_get(t, row, bot_pad_pvar::kStrength);
    if (d < kBotPadNear) {
        fade = std::min(fade + kBotPadFadeIn, kBotPadFadeFull);
        fade = std::min(fade + kBotPadFadeIn, kBotPadFadeFull);
    } else if (d > kBotPadFar) {
        fade = std::max(fade - kBotPadFadeOut, 0.0f);
    }
    // Stored before the hologram is requested, because the draw hook reads the strength from the
    // block and not from this tick's local value.
    bot_pad_put(t, row, bot_pad_pvar::kStrength, fade);
    if (fade > 0.0f) {
        ririz_bot_pad_request_hologram(ctx, row);
        bot_pad_put(t, row, bot_pad_pvar::kBob, wrap_angle(bot_pad_get(t, row, bot_pad_pvar::kBob) + 0.041887905f));
        // The particle pointer is tested here because bot_pad_digit dereferences it without a test
        // of its own.
        if (hero_body_override(ctx) == 1 && ctx.particles != nullptr) bot_pad_digits(ctx, row);
    }
    bool done = false;
    // With a count left, only the pending request for the pad's group can trigger it. A count of 0
    // or less triggers without asking, so done stays false then. The digits are already placed by
    // now, so the triggering tick still shows its count.
    if (bot_pad_i32(t, row, bot_pad_pvar::kCountLeft) > 0) {
        done = level_request_pending(ctx, t[row].respawn_group);
        if (!done) return;
    }
    bot_pad_trigger(ctx, row, done);
}

}  // namespace

std::array<float, 2> bot_pad_digit_offsets(uint8_t layout) {
    return layout != 0 ? std::array<float, 2>{0.15f, -0.4f} : std::array<float, 2>{-0.4f, 0.15f};
}

// Each call moves the phases by one step, so call it at most once a tick per pad or the animation
// runs too fast. The block must already have been extended to its full 48 bytes.
void ririz_bot_pad_request_hologram(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_write_f32(t, slot, bot_pad_pvar::kFacing, ctx.camera_yaw);
    float scroll = bot_pad_get(t, slot, bot_pad_pvar::kScroll) + 0.01f;
    // The scroll keeps its remainder when it wraps, while the ring below starts again from exactly
    // 0, where its size is 0 too.
    if (scroll > 1.0f) scroll -= 1.0f;
    bot_pad_put(t, slot, bot_pad_pvar::kScroll, scroll);
    float ring = bot_pad_get(t, slot, bot_pad_pvar::kRingPhase) + 0.01f;
    if (ring > 1.0f) ring = 0.0f;
    bot_pad_put(t, slot, bot_pad_pvar::kRingPhase, ring);
    const std::optional<uint16_t> index = unit_record_at(kBotPadLevel, kBotPadHologramAddress);
    // The phases have moved on even when no record is found; only the draw is dropped. The queue
    // entry names the row and holds none of the hologram's words, so the hook reads them from the
    // block when it runs.
    if (!index) return;
    (void)deferred_push_second(ctx.game.deferred, {deferred_kind::kBatches, 0, *index, 0, slot});
}

std::vector<std::string> ririz_bot_pad_trace_links(const ServicesContext& ctx, uint64_t slot, uint64_t first,
                                                   uint64_t last) {
    std::vector<std::string> out;
    // Keep last at 4 or below: slot 4 would read the start count at 0x10 as if it were a link.
    for (uint64_t k = first; k < last; ++k) {
        const std::optional<uint64_t> link = bot_pad_link(ctx.table, slot, k);
        if (!link) continue;
        const MobyRecord& m = ctx.table[*link];
        out.push_back(fmt::format("{} (class {} state {})", *link, m.class_id, unsigned{m.state}));
    }
    return out;
}

void ririz_bot_pad_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Must come first, as every read and write below, and the hook's size test, count on the full
    // block.
    pvar_extend(t, slot, bot_pad_pvar::kBlock);
    if (bot_pad_i32(t, slot, bot_pad_pvar::kLinks) == -1) return;
    // The step is 1/120 of a full turn, so one pulse from light to dark and back lasts 120 ticks.
    const float pulse = wrap_angle(bot_pad_get(t, slot, bot_pad_pvar::kPulse) + 0.052359883f);
    bot_pad_put(t, slot, bot_pad_pvar::kPulse, pulse);
    const uint32_t colour = rgba_lerp_ps2(Ps2Float::from_host((host::cos_f32(pulse) + 1.0f) * 0.5f),
                                          kBotPadDarkColour, kBotPadLightColour);
    // The lowest byte goes to colour[0] and the top byte, 0x80 in both greys, to colour[3].
    for (size_t k = 0; k < 4; ++k) t[slot].colour[k] = static_cast<uint8_t>(colour >> (8 * k));
    switch (t[slot].state) {
        case bot_pad_state::kStart: {
            pvar_write_u32(t, slot, bot_pad_pvar::kCountLeft, pvar_read_u32(t, slot, bot_pad_pvar::kStartCount));
            // Random start angles keep several pads from bobbing and pulsing in step. Both draws
            // advance the shared seed, so changing their number or order changes later random
            // values as well.
            pvar_write_f32(t, slot, bot_pad_pvar::kBob, ps2_rand_angle(ctx.seed));
            pvar_write_f32(t, slot, bot_pad_pvar::kPulse, ps2_rand_angle(ctx.seed));
            t[slot].state = bot_pad_state::kCounting;
            bot_pad_put(t, slot, bot_pad_pvar::kStrength, kBotPadFadeFull);
            return;
        }
        case bot_pad_state::kCounting: bot_pad_counting(ctx, slot); return;
        case bot_pad_state::kTriggered:
            // The tick on which the strength reaches 0 queues no draw, and the hologram stays off
            // from then on.
            if (bot_pad_fade_down(t, slot) > 0.0f) ririz_bot_pad_request_hologram(ctx, slot);
            return;
        default: return;
    }
}

}  // namespace qz::game
