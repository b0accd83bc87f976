// The second game's GUI sprites: jointed 2D shapes of flat quads, posed by
// their animation frames and drawn as flat-colour items.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "qz-formats/src/ui/hud_banks.hpp"
#include "qz-game2/src/gui/draw_item.hpp"

namespace qz::game2 {

// Row-major 3 × 4: rotation and scale in the first three columns, translation in the fourth.
using Kep2Joint34 = std::array<float, 12>;

// One matrix per joint of the frame at time t (frames blended by t's fraction).
std::vector<Kep2Joint34> gui_sprite_pose(const formats::GuiSprite& sprite, float t);

// Appends the sprite's visible quads at (x, y), scaled by (sx, sy), tinted by colour.
void draw_gui_sprite(std::vector<Kep2DrawItem>& items, const formats::GuiSprite& sprite, float x, float y, float t,
                     float sx, float sy, uint32_t colour);

const formats::GuiSprite* gui_sprite_lookup(const std::map<uint32_t, formats::GuiSprite>& sprites, uint32_t id);

}  // namespace qz::game2
