// The vendor machine's six in-world screens and the purchase popup (screen
// 6): per frame the items each screen's canvas shows (screen 0's ticker
// text, static noise bursts, rolling glitch bars), and each screen's place
// on the vendor model from three joints and the layout's insets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/vendor/vendor_menu.hpp"

namespace qz::game::vendor {

inline constexpr uint64_t kVendorScreenPopup = 25, kVendorScreenStatic = 26, kVendorScreenGlitch = 28;
inline constexpr size_t kVendorScreens = 7;

struct VendorScreenItem {
    uint64_t kind = 0;
    uint32_t zero = 0;
    float scroll = 0;  // glitch bars only
    float width = 0;
    float height = 0;
    std::array<int32_t, 4> rect{};
    uint32_t colour = 0;  // alpha in the top byte
    uint8_t flag = 0;     // 1 static noise
    friend bool operator==(const VendorScreenItem&, const VendorScreenItem&) = default;
};
using VendorScreens = std::array<std::vector<VendorScreenItem>, kVendorScreens>;
using VendorCanvasSizes = std::array<std::array<float, 2>, kVendorScreens>;

// Screens 0 to 5, and 6 while a popup is open.
VendorScreens vendor_screens_build(VendorMenu& menu, const VendorCanvasSizes& sizes, uint32_t& seed,
                                   const HudData& texts);
// One screen's items; `noise` and `glitch` are its counters.
std::vector<VendorScreenItem> vendor_screen_items(int32_t& noise, int32_t& glitch, float width, float height,
                                                  size_t screen, uint32_t& seed);

struct VendorScreenQuad {
    VendorPoint origin{};
    VendorPoint first{};
    VendorPoint second{};
    friend bool operator==(const VendorScreenQuad&, const VendorScreenQuad&) = default;
};
// Screen `screen` (0 to 5) from the joints 4 screen .. 4 screen + 2 of the
// vendor's screen model (their world positions).
VendorScreenQuad vendor_screen_quad(const VendorLayout& layout, size_t screen, std::span<const VendorPoint> joints);

// A world segment on the screen: a's screen position and b's minus a's
// (x, y, dx, dy), none when it cannot be projected. The engine gives it from
// its screen camera.
using VendorSegmentProjection =
    std::function<std::optional<std::array<float, 4>>(const VendorPoint& a, const VendorPoint& b)>;

struct VendorProjectedQuad {
    std::array<float, 4> full{};    // the whole quad's diagonal on the screen
    std::array<float, 4> scaled{};  // the scaled quad's (the whole one's when the scale is 1 or more)
    VendorScreenQuad quad;          // the quad drawn: the scaled one
    friend bool operator==(const VendorProjectedQuad&, const VendorProjectedQuad&) = default;
};
// The screen's quad projected by its diagonal; below a scale of 1 the quad
// shrinks about its centre (each edge times `scale`, the origin moved by
// (1 - scale) / 2 of each edge) and is projected again. None when either
// projection fails.
std::optional<VendorProjectedQuad> vendor_screen_quad_projected(const VendorLayout& layout, size_t screen,
                                                                std::span<const VendorPoint> joints,
                                                                const VendorSegmentProjection& project, float scale);

}  // namespace qz::game::vendor
