// What the menus want shown as 3D models this frame: the Helpdesk girl, the
// hero with his held items, the previewed item, an ammunition model and
// the gold bolt, each with the screen rectangle of its canvas. The menus
// frame driver writes it once a frame and counts its frames; the menu
// models' posing reads it. A kind byte of 2 marks a request as absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::engine::menu_models {

inline constexpr uint8_t kPreviewAbsent = 2;
inline constexpr uint8_t kPreviewEndOfEntries = 255;
inline constexpr int64_t kGirlPoseAbsent = -2, kGirlPoseNoBlend = -1;

// An ammunition or gold bolt model.
struct PreviewEntry {
    uint32_t word = 0;
    int32_t class_id = 0;
    std::array<float, 2> pos{};
    float depth = 0;
    std::array<float, 3> angles{};
    uint8_t byte = 0;
    uint8_t kind = kPreviewAbsent;  // kPreviewEndOfEntries ends the list
    int16_t tail = 0;
    friend bool operator==(const PreviewEntry&, const PreviewEntry&) = default;
};

struct GadgetsPreview {
    // The girl: -2 absent, -1 without a blend snapshot, else with `girl_snapshot`.
    int64_t girl_tag = kGirlPoseAbsent;
    std::optional<formats::MobyFrame> girl_snapshot;
    std::array<int32_t, 4> girl_rect{};
    formats::MobyAnimState girl_anim;
    std::array<int32_t, 4> hero_rect{};
    // The held items: for role 3, roles 5 and 6, role 4, role 2.
    std::array<int32_t, 4> hero_items{};
    uint8_t hero_kind = kPreviewAbsent;  // else the flag of class 407 (1 shown)
    std::array<uint8_t, 2> hero_flags{};  // classes 614 and 618 (1 shown)
    uint8_t hero_byte = 0;
    std::array<int32_t, 4> item_rect{};
    int32_t item_anim_a = 0;
    int32_t item_class = 0;
    std::array<float, 2> item_pos{};
    float item_depth = 0;
    std::array<float, 3> item_angles{};
    uint8_t item_anim_b = 0;
    uint8_t item_kind = kPreviewAbsent;  // 1: the parts of role 8; else role 7 of `item_class`
    std::array<int32_t, 4> ammo_rect{};
    PreviewEntry ammo;
    std::array<int32_t, 4> bolt_rect{};
    PreviewEntry bolt;
    uint64_t frame = 0;  // the request counter
    friend bool operator==(const GadgetsPreview&, const GadgetsPreview&) = default;
};

// The item preview block as the pause menu's preview widgets leave it (the
// turning item of kind 14, else the plain model of kind 20, else absent),
// word for word: the rectangle, the item and its class, two words of
// position, a depth, three angles, then the sequence and flag bytes.
void gadgets_preview_item_from_menu(GadgetsPreview& out, const game::PauseMenu* menu);
// The hero page's block from the menu's first model request: its
// rectangle, the four equipment words as the held items, its three bytes
// as the page's kind (2: none) and the two head-item flags.
void gadgets_preview_hero_from_menu(GadgetsPreview& out, const game::PauseMenu* menu);

// The Helpdesk girl's block from the menu's pose request: absent without
// one; else her rectangle, her animation state and the pose she blends
// from (tag -1 when she has none, 0 with it).
void gadgets_preview_girl_from_menu(GadgetsPreview& out, const game::PauseMenu* menu);

}  // namespace qz::engine::menu_models
