// What the vendor's screens show, as the vendor logic and the interaction
// presentation leave it each frame for the vendor renderer: the panels with
// their draw items and image quads, the glass quads with the camera that
// projects them, whether the quantity pop-up has a model, and whether a
// vendor screen is open (the hero is hidden behind it unless the screen is
// suspended). Only the members the renderer reads are here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/menus/draw_items.hpp"

namespace qz::engine::interact_render {
struct VendorInteract;
}  // namespace qz::engine::interact_render

namespace qz::engine::vendor_render {

inline constexpr size_t kConeVertices = 9;

using ConePoint = std::array<float, 3>;
using ConeFace = std::array<uint64_t, 4>;  // vertex indices, each below 9 in a sound shape

struct ConeShape {
    std::array<ConeFace, 4> faces{};
    std::array<std::array<float, 2>, kConeVertices> uvs{};
    std::array<ConePoint, kConeVertices> vertices{};
    std::array<uint32_t, kConeVertices> colours{};
    friend bool operator==(const ConeShape&, const ConeShape&) = default;
};

// The cone record of the vendor's screens: shape A (the vendor's own cone)
// and shape B (drawn at each cone item).
struct ConeRecord {
    ConeShape a, b;
    friend bool operator==(const ConeRecord&, const ConeRecord&) = default;
};

// A moby that casts a cone: its position (game axes) and the cone's size.
struct ConeItem {
    ConePoint position{};
    float size = 0;
    friend bool operator==(const ConeItem&, const ConeItem&) = default;
};

// A camera that projects game points onto a screen of `screen` pixels.
struct ScreenCamera {
    std::array<float, 2> screen{};  // width, height
    std::array<float, 3> eye{}, forward{}, right{}, up{};
    std::array<float, 2> scale{};  // sx, sy
    friend bool operator==(const ScreenCamera&, const ScreenCamera&) = default;
};

// A picture of the panel drawn from the HUD atlas, in panel pixels.
struct VendorImageQuad {
    uint64_t image = 0;
    float x = 0, y = 0, width = 0, height = 0;
    std::array<int32_t, 4> uv{};  // uL, vT, uR, vB in texels
    uint32_t colour = 0;
    uint8_t list = 0;  // non-zero: the additive pass list 1, else pass list 2
    friend bool operator==(const VendorImageQuad&, const VendorImageQuad&) = default;
};

// Panel types of the vendor's screens that show a canvas.
inline constexpr uint64_t kVendorItemPanel = 1, kVendorSalesmanPanel = 2, kVendorPurchasePanel = 6;

struct VendorPanel {
    game::menus::MenuDrawList items;  // in the panel's own pixels
    std::vector<VendorImageQuad> quads;
    uint64_t type = 0;
    std::array<float, 2> source_size{};  // the panel's own width and height
    std::array<float, 2> position{}, size{};  // on the console screen
    uint8_t flag = 0;  // flag B of its primitives
    friend bool operator==(const VendorPanel&, const VendorPanel&) = default;
};

// A flat quad of glass: corners corner, corner + u, corner + v, corner + u + v.
struct GlassQuad {
    std::array<float, 3> corner{}, u{}, v{};
    friend bool operator==(const GlassQuad&, const GlassQuad&) = default;
};

struct VendorRt {
    std::vector<VendorPanel> panels;
    uint8_t glass = 0;
    ScreenCamera glass_camera;
    std::vector<GlassQuad> glass_quads;
    bool popup_moby = false;    // the quantity pop-up has its model
    bool screen_open = false;   // a vendor screen record is held
    bool suspended = false;     // the hero stays visible although the screen is held
    // The light cones: bit 0 of the flags (the vendor's own cone and light
    // are valid), the cone switch, the own cone's scroll and the vendor's
    // matrix (three axis columns and a translation); the live vendor
    // state's cone record, else the stored one.
    uint32_t flags = 0;
    uint8_t cone_switch = 0;
    float cone_scroll = 0;
    std::array<ConePoint, 4> matrix{};
    std::optional<ConeRecord> live_cone, stored_cone;
    // The in-world screens: the world positions of the vendor screen model's
    // joints (four a screen, the first three of each used) and the camera
    // that projects them; no joints, no screens drawn.
    std::vector<std::array<float, 3>> screen_joints;
    ScreenCamera screen_camera;

    // ---- The vendor and character interaction's state (the open vendor
    // menu, the tables, the screen's run), kept across frames and levels;
    // none before the interaction first runs.
    std::shared_ptr<interact_render::VendorInteract> interact;
    friend bool operator==(const VendorRt&, const VendorRt&) = default;
};

// What fills VendorRt once a frame: the vendor logic and its presentation.
class VendorScreens {
public:
    virtual ~VendorScreens() = default;
    virtual void fill(VendorRt& rt) = 0;
};

// The screens without panels (their layout is given nowhere): nothing
// shown; the interaction's state is kept. It counts the frames it was asked.
class NoVendorPanels final : public VendorScreens {
public:
    void fill(VendorRt& rt) override {
        ++fills;
        std::shared_ptr<interact_render::VendorInteract> interact = std::move(rt.interact);
        rt = VendorRt{};
        rt.interact = std::move(interact);
    }
    uint64_t fills = 0;
};

}  // namespace qz::engine::vendor_render
