// The vendor renderer: once per level its graphics record (the gadget
// classes, the three vendor canvases, the glass picture's size); every frame
// the 2D half of the vendor's screens handed to the HUD's 2D layer and the
// vendor canvases placed over the panels that show models; and the hero
// hidden while a vendor screen is open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/src/vendor_render/cone_mesh.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-engine/src/vendor_render/vendor_rt.hpp"
#include "qz-engine/src/vendor_render/vendor_screen.hpp"

namespace qz::engine::vendor_render {

inline constexpr uint32_t kVendorGlassDefault = 64;
inline constexpr size_t kVendorGlassFxTexture = 25;

// The vendor's graphics record of one level.
struct VendorGfx {
    std::shared_ptr<const std::vector<formats::GadgetClass>> gadget_classes;
    std::array<uint64_t, kVendorCanvases> canvases{};  // item panel, salesman, pop-up
    uint32_t glass_width = kVendorGlassDefault, glass_height = kVendorGlassDefault;
    // The cone animation.
    std::optional<uint64_t> cone_tick;
    float cone_scroll = 0, ring_scroll = 0;
    FxPrimCache cone_mesh;       // "vendor cone"
    bool cone_faces_said = false;  // the left-out faces reported this level
    // What the last frame handed to the 2D layer.
    VendorPrims handed;
};

// Which mobys cast a light cone, and how large: the answer for the moby at
// `row` of the table, asked only of running mobys of class 11.
class ConeParams {
public:
    virtual ~ConeParams() = default;
    virtual std::optional<float> cone_size(const game::MobyArray& mobys, uint64_t row) const = 0;
};
// The moby logic's answer: a moby whose private word 12 names another moby
// of the table (its index + 1), whose state is 1 or 2 and whose size (the
// f32 at private offset 144) is positive. A private block shorter than 16
// bytes names no moby.
class MobyLinkCones final : public ConeParams {
public:
    std::optional<float> cone_size(const game::MobyArray& mobys, uint64_t row) const override;
};

// Who fills VendorRt each frame (a stand-in until the vendor logic exists)
// and who names the cone mobys.
struct VendorFeed {
    std::shared_ptr<VendorScreens> screens;
    std::shared_ptr<const ConeParams> cones = std::make_shared<MobyLinkCones>();
};

// The moby that casts cones is of class 11.
inline constexpr uint16_t kConeMobyClass = 11;
inline constexpr float kConeSortValue = 900050.0f;

// The cone items of the moby table, in table order: running mobys (state
// below 128) of class 11 for which `params` gives a size.
std::vector<ConeItem> vendor_cone_items(const game::MobyArray& mobys, const ConeParams& params);

// Whether the cone animation steps this frame: with a cone item and a game
// tick it has not stepped on yet (which is then kept).
bool cone_frame_advances(std::optional<uint64_t>& last_tick, uint64_t tick, bool any_items);

// The glass picture's size: FX texture 25's when the level's HUD data holds
// it, else 64 x 64.
std::array<uint32_t, 2> vendor_glass_size(const LevelData& level);

// "vendor render: N gadget classes, glass FX (W, H)".
std::string vendor_setup_line(size_t gadget_classes, uint32_t width, uint32_t height);

// The level's record: the canvases made in order, the classes (an error
// gives an empty list and one "vendor render: no gadget classes (…)" line,
// in `errors`) and the glass size; the set-up line goes to `lines`.
VendorGfx vendor_gfx_new(const LevelData& level, const Res<GadgetClassSet>& gadgets,
                         screen_canvas::Canvases& canvases, platform::Commands& commands, platform::Images& images,
                         std::vector<std::string>& lines, std::vector<std::string>& errors);

// The set-up's own record: the level generation it last ran for.
struct VendorSetupRun {
    std::optional<uint64_t> done_for;
};

// PreUpdate: VendorGfx once per level generation, once the level and the
// canvas list exist.
void vendor_canvas_setup(platform::World& world);

// Update, before screen_canvas_system: the feed fills VendorRt.
void vendor_feed_system(platform::World& world);

// Update, after the menus' primitives and before the HUD build: the panels'
// and the glass's primitives into Hud2dHook, and the vendor canvases.
void screen_canvas_system(platform::World& world);

// PostUpdate, before visibility propagation: the hero's play meshes and the
// attached items hidden while a vendor screen is open, shown again after.
struct VendorHidden {};
void vendor_hide_system(platform::World& world);

inline constexpr platform::SystemLabel kScreenCanvasSystem{"screen_canvas_system"};

class VendorRenderPlugin : public platform::Plugin {
public:
    std::string name() const override { return "VendorRenderPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::vendor_render
