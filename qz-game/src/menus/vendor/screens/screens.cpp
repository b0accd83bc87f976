/*
 * Produces what the vendor's screens show each frame and where each screen lies in the world.
 * vendor_screens_build advances the ticker and then builds the overlays of the screens in order,
 * keeping their progress in counters inside the menu. One random seed runs through all of it, so
 * the order of calls and draws determines the later effects. Separately, vendor_screen_quad
 * derives a screen's inset rectangle from joints, and vendor_screen_quad_projected shrinks and
 * projects it.
 */
#include "qz-game/src/menus/vendor/screens/screens.hpp"

#include <algorithm>
#include <cstdlib>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::game::vendor {

namespace {

// Steps the seed just as vendor_random_bit does but returns 15 bits, 0 to 32767, so the remainders
// taken below are never negative.
int32_t screens_random(uint32_t& seed) {
    seed = wrapping_add(wrapping_mul(seed, 1103515245u), 12345u);
    return static_cast<int32_t>(seed >> 16 & 0x7FFFu);
}

// The edge shortened by twice its margin, and the origin's gain along it.
void screens_inset(VendorPoint& edge, VendorPoint& origin, float offset, float margin) {
    const float squared = edge[0] * edge[0] + edge[1] * edge[1] + edge[2] * edge[2];
    // An edge of no length would divide by zero below; it stays zero and the origin is not moved.
    if (squared == 0.0f) {
        edge = {0, 0, 0};
        return;
    }
    const float length = host::sqrt_f32(squared);
    for (size_t k = 0; k < 3; ++k) {
        // The origin must move before the edge is shortened, because it uses the edge at full
        // length. For length 10 with offset 1 and margin 1, the origin gains 1 along the edge and
        // the edge shrinks to 8.
        at(origin, k) = at(origin, k) + at(edge, k) * offset / length;
        at(edge, k) = at(edge, k) * (length - 2.0f * margin) / length;
    }
}

}  // namespace

// Both counters belong to the caller and persist between frames: 0 means the effect is off, and a
// running one rises by 2 per call. The call must therefore be made once per screen and frame.
std::vector<VendorScreenItem> vendor_screen_items(int32_t& noise, int32_t& glitch, float width, float height,
                                                  size_t screen, uint32_t& seed) {
    std::vector<VendorScreenItem> items;
    const bool running = noise != 0;
    int32_t t = 24;
    bool drawn = screen == 0;
    if (running) {
        noise = strict_add(noise, 2);
        // Screen 0 always shows some static: t is at least 24, for an opacity of at least 48 until
        // a burst nears its end. The other screens show it only during a burst.
        t = screen == 0 ? std::max(noise, 24) : noise;
        drawn = true;
    }
    if (drawn) {
        const auto r1 = narrow<int16_t>(screens_random(seed) % 200);
        const auto r2 = narrow<int16_t>(screens_random(seed) % 200);
        // Opacity rises and falls over a burst: t = 4 gives 8, t from 64 to 192 stays at the cap
        // of 128, t = 200 gives 112 and t = 256 gives 0.
        const int32_t d = t < 128 ? t : 256 - t;
        const auto alpha = static_cast<uint32_t>(std::min(2 * d, 128));
        items.push_back({kVendorScreenStatic, 0, 0, width, height,
                         {r1, r2, strict_add(saturating_cast<int32_t>(width + static_cast<float>(r1)), int32_t{r1}),
                          strict_add(saturating_cast<int32_t>(height + static_cast<float>(r2)), int32_t{r2})},
                         alpha << 24 | 0x808080u, 1});
    }
    bool ended = false;
    if (noise > 255) {
        noise = 0;
        ended = true;
    }
    // An idle screen starts a burst in about one call out of 700. No number is drawn while a burst
    // continues, so the use of the seed depends on the counters.
    if ((!running || ended) && screens_random(seed) % 700 == 0) noise = 2;
    if (screen >= 1) {
        if (glitch != 0) {
            const int32_t before = glitch;
            glitch = strict_add(glitch, 2);
            // The band is 16 taller than the screen and slides from -15.875 at counter 2 down to 0
            // at 510, so it covers the full height throughout.
            const float tall = 16.0f + height;
            // The opacity is 4 at counter 2, is held at 80 from 78 to 430, and reaches 0 at 510.
            const auto alpha = static_cast<uint32_t>(std::min(256 - std::abs(before - 254), 80));
            items.push_back({kVendorScreenGlitch, 0, static_cast<float>(510 - before) * -0.03125f, width, tall,
                             {0, 0, saturating_cast<int32_t>(width), saturating_cast<int32_t>(1.5f * tall)},
                             alpha << 24 | 0x505050u, 0});
            if (before + 2 > 511) glitch = 0;
        }
        // Tested after the reset above, so a glitch that has just ended may start again in the
        // same call.
        if (glitch == 0 && screens_random(seed) % 360 == 0) glitch = 2;
    }
    if (screen == 6) items.push_back({kVendorScreenPopup, 0, 0, width, height, {0, 0, 64, 64}, 0x80808080u, 0});
    return items;
}

VendorScreens vendor_screens_build(VendorMenu& menu, const VendorCanvasSizes& sizes, uint32_t& seed,
                                   const HudData& texts) {
    // Runs on the first call only. A greeting is requested only if the salesman has not started
    // and his class is loaded.
    if (menu.screens_started == 0) {
        menu.screens_started = 1;
        if (menu.salesman.track == kTrackAbsent && menu.tables.classes && menu.tables.classes->salesman)
            menu.greeting_pending = 1;
    }
    // One character passes for every 20 units of scroll, which is ten calls. A text of 10
    // characters is replaced once the scroll reaches 200, and an empty one at once.
    if (narrow<int64_t>(menu.ticker.size()) - int64_t{menu.ticker_scroll / 20} < 1) {
        const auto pick = static_cast<size_t>(screens_random(seed) % 24);
        const auto& lines = menu.tables.ticker_lines;
        // A pick beyond the table falls back to text 0.
        vendor_set_ticker(menu, port_menu_text(texts, pick < lines.size() ? lines[pick] : 0));
    } else {
        menu.ticker_scroll = strict_add(menu.ticker_scroll, 2u);
    }
    VendorScreens out;
    // Without a substate the last screen is left empty and its counters stand still.
    const size_t shown = menu.substate != 0 ? kVendorScreens : kVendorScreens - 1;
    for (size_t c = 0; c < shown; ++c)
        out[c] = vendor_screen_items(at(menu.static_counters, c), at(menu.glitch_counters, c), at(sizes, c)[0], at(sizes, c)[1], c,
                                     seed);
    return out;
}

// Each screen owns four consecutive joints, of which the first three are read: a corner and the
// ends of its two edges. Screen 2 uses joints 8, 9 and 10.
VendorScreenQuad vendor_screen_quad(const VendorLayout& layout, size_t screen, std::span<const VendorPoint> joints) {
    const VendorPoint& p0 = at(joints, 4 * screen);
    const VendorPoint& p1 = at(joints, 4 * screen + 1);
    const VendorPoint& p2 = at(joints, 4 * screen + 2);
    const auto& inset = at(layout.screen_insets, screen);
    VendorScreenQuad q;
    VendorPoint gain{};
    for (size_t k = 0; k < 3; ++k) {
        q.first[k] = p1[k] - p0[k];
        q.second[k] = p2[k] - p0[k];
    }
    // Both calls add to the same gain, so the corner moves along both edges. Elements 0 and 2 are
    // the offset and margin of the first edge, 1 and 3 those of the second.
    screens_inset(q.first, gain, inset[0], inset[2]);
    screens_inset(q.second, gain, inset[1], inset[3]);
    for (size_t k = 0; k < 3; ++k) q.origin[k] = p0[k] + gain[k];
    return q;
}

namespace {

// The projection of the quad's diagonal, from its origin to the far corner.
std::optional<std::array<float, 4>> screens_diagonal(const VendorScreenQuad& q, const VendorSegmentProjection& project) {
    VendorPoint far{};
    for (size_t k = 0; k < 3; ++k) at(far, k) = (at(q.origin, k) + at(q.first, k)) + at(q.second, k);
    return project(q.origin, far);
}

}  // namespace

// Empty when either projection fails. On success, full belongs to the unscaled rectangle, while
// quad and scaled describe the shrunken one; a scale of 1 or more leaves the two projections
// equal.
std::optional<VendorProjectedQuad> vendor_screen_quad_projected(const VendorLayout& layout, size_t screen,
                                                                std::span<const VendorPoint> joints,
                                                                const VendorSegmentProjection& project, float scale) {
    VendorProjectedQuad out;
    out.quad = vendor_screen_quad(layout, screen, joints);
    const std::optional<std::array<float, 4>> full = screens_diagonal(out.quad, project);
    if (!full) return std::nullopt;
    out.full = out.scaled = *full;
    if (scale < 1.0f) {
        VendorScreenQuad& q = out.quad;
        // Shrinks about the centre: at scale 0.5 the origin moves a quarter along each edge and
        // the edges are halved. The origin comes first because it needs the unscaled edges.
        const float shift = (1.0f - scale) / 2.0f;
        for (size_t k = 0; k < 3; ++k) {
            at(q.origin, k) = (at(q.origin, k) + at(q.first, k) * shift) + at(q.second, k) * shift;
            at(q.first, k) = at(q.first, k) * scale;
            at(q.second, k) = at(q.second, k) * scale;
        }
        const std::optional<std::array<float, 4>> scaled = screens_diagonal(q, project);
        if (!scaled) return std::nullopt;
        out.scaled = *scaled;
    }
    return out;
}

}  // namespace qz::game::vendor
