// The roster of the menus' 3D models: which of the level's moby classes are
// shown over the HUD, as which role (the request a part answers) and on
// which of the five menu canvases, and where each part's matrices sit in the
// joint palette the parts share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qz::engine::menu_models {

// The menu canvases, in canvas order.
inline constexpr std::array<const char*, 5> kMenuCanvasNames{
    "menu 3D Brannik", "menu item preview", "menu ammo model", "menu gold bolt", "menu helpdesk girl"};

struct MenuModelEntry {
    int32_t class_id = 0;
    uint8_t role = 0;
    uint8_t canvas = 0;
    friend bool operator==(const MenuModelEntry&, const MenuModelEntry&) = default;
};

// The roles of a class of the item list (the held items and the level's
// gadget classes), one part per role, in order.
std::vector<uint8_t> menu_item_class_roles(int32_t class_id);

// The entries in roster order: the hero (class 0) first, then the item
// list's classes that are on the level followed by every gadget class, then
// the fixed lists of the other roles, each class that is not on the level
// left out (`on_level` tells). Gadget classes are taken as given.
std::vector<MenuModelEntry> menu_model_roster(const std::function<bool(int32_t)>& on_level,
                                              std::span<const int32_t> gadget_classes);

struct MenuModelPartLayout {
    uint32_t palette_base = 0;
    uint32_t palette_size = 0;
    float scale = 0;
    friend bool operator==(const MenuModelPartLayout&, const MenuModelPartLayout&) = default;
};
// Each entry's place in the shared palette (the bases one after the other,
// from 0) and its scale, tripled for class 74 as an ammunition model (role
// 13); `palette_size` and `scale` give the class's own.
std::vector<MenuModelPartLayout> menu_model_parts(std::span<const MenuModelEntry> roster,
                                                  const std::function<uint32_t(int32_t)>& palette_size,
                                                  const std::function<float(int32_t)>& scale);
// The palette's matrix count over all parts.
uint32_t menu_model_palette_total(std::span<const MenuModelPartLayout> parts);

// "menu models: N parts (P palette slots) on four canvases over the HUD"
std::string menu_models_line(size_t parts, uint32_t palette_total);

}  // namespace qz::engine::menu_models
