/*
 * Turns the level's moby classes into a flat list of parts, then gives each part a range of the
 * shared joint palette. An item class is expanded into one entry per role, so the same class can
 * stand in the roster several times. The layout is built from the finished roster and matches it
 * index by index; reordering the roster therefore moves the palette ranges too.
 */
#include "qz-engine/src/menu_models/roster.hpp"

#include <fmt/format.h>

#include "qz-game/src/core/ints.hpp"

namespace qz::engine::menu_models {

namespace {

constexpr int32_t kRosterItemClasses[] = {601, 607, 608, 609, 433, 1289, 1290, 173, 195, 479};

struct RosterList {
    std::span<const int32_t> classes;
    uint8_t role, canvas;
};
constexpr int32_t kRosterRole12[] = {407, 614, 618};
// Class 186 is listed three times on purpose of the loop below: each occurrence becomes its own
// part with its own palette range.
constexpr int32_t kRosterRole13[] = {657, 74, 186, 186, 186, 203, 270, 634};
constexpr int32_t kRosterRole9[] = {226, 204, 222, 1006, 214, 225, 213, 223, 1438, 1447, 1449};
constexpr int32_t kRosterRole10[] = {1134};
constexpr int32_t kRosterRole11[] = {1957};
constexpr int32_t kRosterAmmoScaled = 74;

}  // namespace

std::vector<uint8_t> menu_item_class_roles(int32_t class_id) {
    switch (class_id) {
        case 601: return {1, 8};
        case 433:
        case 1289:
        case 1290: return {4, 7};
        case 173:
        case 195: return {5, 6, 7};
        // Nine parts from one class: the role 7 part goes to canvas 1 and the eight role 14 parts
        // to canvas 0.
        case 479: return {7, 14, 14, 14, 14, 14, 14, 14, 14};
        case 607:
        case 608:
        case 609: return {2, 7};
        default: return {3, 7};
    }
}

std::vector<MenuModelEntry> menu_model_roster(const std::function<bool(int32_t)>& on_level,
                                              std::span<const int32_t> gadget_classes) {
    std::vector<MenuModelEntry> out;
    out.push_back({0, 0, 0});
    const auto items = [&](int32_t id) {
        for (const uint8_t role : menu_item_class_roles(id))
            out.push_back({id, role, static_cast<uint8_t>(role == 7 || role == 8 ? 1 : 0)});
    };
    for (const int32_t id : kRosterItemClasses)
        if (on_level(id)) items(id);
    // No duplicates are removed, so a gadget class that was already added above gets a second set
    // of parts.
    for (const int32_t id : gadget_classes) items(id);
    const RosterList lists[] = {{kRosterRole12, 12, 0}, {kRosterRole13, 13, 0}, {kRosterRole9, 9, 2},
                                {kRosterRole10, 10, 3}, {kRosterRole11, 11, 4}};
    for (const RosterList& list : lists)
        for (const int32_t id : list.classes)
            if (on_level(id)) out.push_back({id, list.role, list.canvas});
    return out;
}

std::vector<MenuModelPartLayout> menu_model_parts(std::span<const MenuModelEntry> roster,
                                                  const std::function<uint32_t(int32_t)>& palette_size,
                                                  const std::function<float(int32_t)>& scale) {
    std::vector<MenuModelPartLayout> out;
    out.reserve(roster.size());
    uint32_t base = 0;
    for (const MenuModelEntry& entry : roster) {
        // Palette sizes 60, 20 and 5 give the bases 0, 60 and 80.
        MenuModelPartLayout part{base, palette_size(entry.class_id), scale(entry.class_id)};
        base = game::strict_add(base, part.palette_size);
        out.push_back(part);
    }
    // The role is tested as well, because class 74 given as a gadget class has roles 3 and 7 and
    // keeps its own scale.
    for (size_t k = 0; k < roster.size(); ++k)
        if (roster[k].role == 13 && roster[k].class_id == kRosterAmmoScaled) out[k].scale *= 3.0f;
    return out;
}

uint32_t menu_model_palette_total(std::span<const MenuModelPartLayout> parts) {
    // The ranges are contiguous, so the end of the last one is the total (80 + 5 = 85); the parts
    // must still be in layout order.
    return parts.empty() ? 0 : game::strict_add(parts.back().palette_base, parts.back().palette_size);
}

std::string menu_models_line(size_t parts, uint32_t palette_total) {
    return fmt::format("menu models: {} parts ({} palette slots) on four canvases over the HUD", parts,
                       palette_total);
}

}  // namespace qz::engine::menu_models
