/*
 * Runs the pause menu's grids of cells: moves the cursor, passes the focus along links to other
 * widgets, equips the chosen item and draws the cells. A grid's layout, links, flags and cursor
 * are words in its widget's payload, which updating writes and drawing reads. The focus is not
 * moved here but requested through the page's pending focus. A grid can be skipped depending on
 * the menu's level flags, and the link walk then passes over it, both on entry and when the cursor
 * leaves a neighbouring grid. The last function packs item definitions into byte records.
 */
#include "qz-game/src/menus/pause/grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/rules.hpp"

namespace qz::game {

namespace {

// Null for an unknown widget as well as for one of another kind. Callers that use the result
// unchecked do so only after grid_skipped returned true, which proves that the grid exists.
const WidgetEntry* grid_find(const PauseMenu& menu, uint32_t widget) {
    const auto w = menu.widget_map.find(widget);
    return w == menu.widget_map.end() || w->second.kind != kWidgetGrid ? nullptr : &w->second;
}

PageEntry* grid_page(PauseMenu& menu) {
    const auto p = menu.page_map.find(menu.current_page);
    return p == menu.page_map.end() ? nullptr : &p->second;
}

// The payload word holds the float's bits, so it is reinterpreted and not converted.
float grid_float(const WidgetEntry& e, size_t word) { return std::bit_cast<float>(at(e.payload, word)); }

// An index outside the table counts as not set, so item numbers from the cells need no check of
// their own against the table's length.
bool grid_byte_set(std::span<const uint8_t> table, int64_t index) {
    return index >= 0 && static_cast<uint64_t>(index) < table.size() && table[static_cast<size_t>(index)] != 0;
}

// The equipment slot the item table gives the item, when it lists it.
std::optional<uint32_t> grid_item_slot(const PauseMenu& menu, int64_t item) {
    // Without a table, or with an item outside it, there is no slot: grid_update then refuses the
    // item and grid_draw doesn't mark it as equipped.
    if (!menu.item_table || item < 0 || static_cast<uint64_t>(item) >= menu.item_table->size()) return std::nullopt;
    return menu_item_word((*menu.item_table)[static_cast<size_t>(item)], kMenuItemSlot);
}

// A column of a grid of `from` columns in a grid of `to` columns, going up
// (into the other's last row) or down (into its first).
int64_t grid_column_into(int64_t c, int64_t from, int64_t to, bool upward) {
    // From five columns to three, columns 0 to 4 become 0, 0, 1, 2, 2 in both directions; from
    // three to five, 0 to 2 become the middle columns 1 to 3. Other pairs keep the column, and the
    // caller limits it to the target's width.
    if (from == 5 && to == 3) return upward ? (c < 1 ? 0 : std::min<int64_t>(c - 1, 2)) : std::min<int64_t>(std::max<int64_t>(c, 1), 3) - 1;
    if (from == 3 && to == 5) return c + 1;
    return c;
}

// The cursor word: formed in 64 bits from disc words, kept as the console's
// 32-bit word.
void grid_set_cursor(WidgetEntry& e, int64_t v) { at(e.payload, kGridCursor) = wrapping_cast<uint32_t>(v); }

float grid_length(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// Where the first cell starts and how far apart the cells are along one
// side of the box.
struct GridAxis {
    // Both in the frame model's units; grid_draw scales them to the screen.
    float start = 0, pitch = 0;
};
GridAxis grid_axis(float length, float margin, float cell, int32_t count) {
    // Spreads the cells between the margins: length 10, margin 1 and three cells of 2 give a pitch
    // of 3, with cells at 1, 4 and 7, the last ending at 9. A single cell is centred instead,
    // which also avoids dividing by count - 1 = 0.
    if (count > 1)
        return {margin, (length - 2.0f * margin - static_cast<float>(count) * cell) / static_cast<float>(count - 1) + cell};
    return {(length - cell) / 2.0f, 0.0f};
}

}  // namespace

bool grid_skipped(const PauseMenu& menu, uint32_t widget) {
    const WidgetEntry* e = grid_find(menu, widget);
    // A widget that is missing or not a grid is never skipped, so a link walk that reaches one
    // ends there.
    if (e == nullptr) return false;
    const uint32_t flags = at(e->payload, kGridFlags);
    return ((flags & grid_flag::kSkipFirst) != 0 && menu.level_flag_a != 0) ||
           ((flags & grid_flag::kSkipSecond) != 0 && menu.level_flag_b != 0);
}

uint32_t widget_link_walk(const PauseMenu& menu, uint32_t start, bool upward) {
    uint32_t current = start;
    // The limit of 16 links ends the walk when skipped grids link to one another in a ring.
    for (int links = 0; links < 16 && grid_skipped(menu, current); ++links) {
        const uint32_t next = at(grid_find(menu, current)->payload, upward ? kGridLinkUp : kGridLinkDown);
        // At the end of the chain the last grid reached is returned although it is itself skipped.
        if (next == 0) return current;
        current = next;
    }
    return current;
}

void grid_enter(PauseMenu& menu, uint32_t widget, uint32_t entry_flag) {
    // Only an entry with flag 0 onto a skipped grid redirects the focus, and it does so through
    // the up link.
    if (entry_flag != 0 || !grid_skipped(menu, widget)) return;
    PageEntry* page = grid_page(menu);
    if (page == nullptr) return;
    page->pending_focus = widget_link_walk(menu, at(grid_find(menu, widget)->payload, kGridLinkUp), true);
}

// Returns true only when the back or close handling took the input, and then the grid does nothing
// more. Moving and equipping both return false, so a caller can't tell from the result that
// something changed.
bool grid_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input, const MenuGameView& game,
                 PauseMenuOutput& out) {
    const auto found = menu.widget_map.find(widget);
    if (found == menu.widget_map.end() || found->second.kind != kWidgetGrid) return false;
    PageEntry* page = grid_page(menu);
    if (page == nullptr || page->focus != widget) return false;
    // (1)
    if (menu_back_or_close(menu, input, false, 0)) return true;
    WidgetEntry& e = found->second;
    const uint32_t flags = at(e.payload, kGridFlags);
    // (2)
    const int64_t t = std::max<int64_t>(widget_word(e, kGridColumns), 1);
    const int64_t rows = widget_word(e, kGridRows);
    const int64_t m = widget_word(e, kGridCursor);
    const int64_t c = m % t, row = m / t;
    const bool wrap = (flags & grid_flag::kNoWrap) == 0;
    int64_t j = m;
    uint32_t focus = 0;
    // Into the grid the up or down link leads to, at its column of ours.
    const auto enter_linked = [&](uint32_t link, bool upward) {
        // The walk may pass over skipped grids, so the column is mapped for the grid finally
        // reached and not for the direct neighbour.
        const uint32_t target = widget_link_walk(menu, link, upward);
        if (const auto g = menu.widget_map.find(target); g != menu.widget_map.end() && g->second.kind == kWidgetGrid) {
            const int64_t k = widget_word(g->second, kGridColumns);
            const int64_t cc = grid_column_into(c, t, k, upward);
            const int64_t kk = std::max<int64_t>(k, 1);
            // Going up lands in the last row: column 1 of a grid with 3 columns and 2 rows is cell
            // 4. The target's cursor is written at once, though the focus is only requested. A
            // target that isn't a grid gets the focus alone.
            grid_set_cursor(g->second, upward ? std::min(cc, kk - 1) + kk * (int64_t{widget_word(g->second, kGridRows)} - 1)
                                              : std::min(cc, std::max<int64_t>(k - 1, 0)));
        }
        focus = target;
    };
    const uint32_t up = at(e.payload, kGridLinkUp), down = at(e.payload, kGridLinkDown);
    const uint32_t left = at(e.payload, kGridLinkLeft), right = at(e.payload, kGridLinkRight);
    // (3) to (6)
    if ((input.pressed & kPadUp) != 0) {
        // Inside the grid the cursor moves by a row; at the edge a link takes precedence over
        // wrapping. With 5 columns and 3 rows, up from cell 2 wraps to cell 12.
        if (row > 0) j = m - t;
        else if (up != 0) enter_linked(up, true);
        else if (wrap) j = m + t * (rows - 1);
    }
    if ((input.pressed & kPadDown) != 0) {
        // Edges are tested against the old position, but the step is added to j, so directions
        // pressed together combine: up and right from cell 7 of 5 columns give cell 3.
        if (row + 1 < rows) j += t;
        else if (down != 0) enter_linked(down, false);
        else if (wrap) j -= t * (rows - 1);
    }
    if ((input.pressed & kPadLeft) != 0) {
        // Left and right links take the focus as they are, without the link walk or a change to
        // the target's cursor.
        if (c > 0) j -= 1;
        else if (left != 0) focus = left;
        else if (wrap) j += t - 1;
    }
    if ((input.pressed & kPadRight) != 0) {
        if (c + 1 < t) j += 1;
        else if (right != 0) focus = right;
        else if (wrap) j += 1 - t;
    }
    // (7)
    if (focus != 0) page->pending_focus = focus;
    grid_set_cursor(e, j);
    // Sound 1 marks a real move or a pending focus change; wrapping within a single row of one
    // column leaves the cursor in place and stays silent.
    if (j != m || page->pending_focus != 0) out.sound_events.push_back(1);
    // (8) Cross equips the selected item.
    if ((input.pressed & kPadCross) == 0 || (flags & grid_flag::kNoCross) != 0) return false;
    // Uses the cursor after this frame's move. A negative cursor falls back to cell 0, and one
    // past the cells yields item 0, which is refused below.
    const uint64_t index = j < 0 ? 0 : static_cast<uint64_t>(j);
    const int64_t item = index < e.cells.size() ? e.cells[static_cast<size_t>(index)][3] : 0;
    const std::optional<uint32_t> slot = item >= 1 && item <= 36 && grid_byte_set(game.owned, item)
                                             ? grid_item_slot(menu, item)
                                             : std::nullopt;
    // An empty cell, an item that isn't owned and a slot above 3 all end in sound 2 with the
    // equipment unchanged.
    if (!slot || *slot > 3) {
        out.sound_events.push_back(2);
        return false;
    }
    uint32_t& equipped = at(menu.equipment, *slot);
    const uint32_t id = static_cast<uint32_t>(item);
    // Item 24 is never written to the equipment here; it is reported through the output instead,
    // and only in menu state 3.
    const bool item24 = id == 24 && menu.menu_state == 3;
    if (equipped != id) {
        if (id != 24) equipped = id;
        else if (item24) out.item24 = 1;
    } else if (*slot == 1 || *slot == 2) {
        equipped = 0;
    } else if (item24) {
        out.item24 = 1;
    }
    out.sound_events.push_back(0);
    return false;
}

// Returns 1 when there is no grid or no visible box to draw it in, and 2 otherwise, even when the
// layout is empty and nothing is added to the list.
int32_t grid_draw(const PauseMenu& menu, uint32_t widget, const HudData& source, const MenuGameView& game,
                  uint8_t frame_counter, MenuDrawList& list) {
    // (1)
    const WidgetEntry* e = grid_find(menu, widget);
    if (e == nullptr || !menu.preview_boxes || menu.preview_boxes->hidden || e->slot > 13) return 1;
    // (2) The layout along the box's two edges.
    const auto& box = at(menu.preview_boxes->boxes, e->slot);
    // Corner 0 to corner 1 is the box's width and corner 0 to corner 2 its height, measured in
    // space, so a tilted box keeps its full lengths.
    const float wd = grid_length(box[0], box[1]), ht = grid_length(box[0], box[2]);
    const int32_t columns = widget_word(*e, kGridColumns), rows = widget_word(*e, kGridRows);
    const float mx = grid_float(*e, kGridMarginX), my = grid_float(*e, kGridMarginY);
    const float cw = grid_float(*e, kGridCellW), ch = grid_float(*e, kGridCellH);
    const uint32_t flags = at(e->payload, kGridFlags);
    const GridAxis across = grid_axis(wd, mx, cw, columns);
    // With a fixed pitch the rows start at the margin and follow one another at the cell height
    // plus 0.15, whatever the box's height; otherwise they spread over it.
    const GridAxis down = (flags & grid_flag::kFixedRowPitch) != 0 ? GridAxis{my, ch + 0.15f} : grid_axis(ht, my, ch, rows);
    // (3)
    if (rows <= 0 || columns <= 0) return 2;
    // (4) The scale in 1/16 pixel a frame unit; a box of no size draws nothing.
    const float s = 16.0f * static_cast<float>(std::max(widget_width(*e), widget_height(*e))) / std::max(wd, ht);
    if (!std::isfinite(s)) return 2;
    const int64_t cell_w = saturating_cast<int32_t>(s * cw), cell_h = saturating_cast<int32_t>(s * ch);
    // (5)
    const PageEntry* page = [&]() -> const PageEntry* {
        const auto p = menu.page_map.find(menu.current_page);
        return p == menu.page_map.end() ? nullptr : &p->second;
    }();
    const bool focused = page != nullptr && page->focus == widget;
    const int64_t cursor = widget_word(*e, kGridCursor);
    const bool skipped = grid_skipped(menu, widget);
    // Drops the sixteenths, rounding down; the highlight uses whole pixels while the pictures keep
    // the finer position.
    const auto shifted = [](int64_t v) { return narrow<int32_t>(v >> 4); };
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t col = 0; col < columns; ++col) {
            const int64_t n = int64_t{col} + int64_t{columns} * r;
            const int64_t x = saturating_cast<int32_t>(s * (across.start + static_cast<float>(col) * across.pitch));
            const int64_t y = saturating_cast<int32_t>(s * (down.start + static_cast<float>(r) * down.pitch));
            // Added before the ownership tests, so the cursor shows on an empty cell too. For a
            // cell from pixel 10 to 35, the pulsing rectangle runs from 7 to 38 and the
            // menu-coloured one from 9 to 36, which leaves a ring two pixels wide.
            if (focused && n == cursor) {
                list.emplace_back(menu_draw::FilledRect{shifted(x - 33), shifted(y - 33), shifted(x + cell_w + 63),
                                                        shifted(y + cell_h + 63), menu_pulse_colour(frame_counter)});
                list.emplace_back(menu_draw::FilledRect{shifted(x - 1), shifted(y - 1), shifted(x + cell_w + 31),
                                                        shifted(y + cell_h + 31), menu.style.menu_colour});
            }
            formats::OverlayRow10 cell{};
            // Cells past the end of the list stay zeroed and are treated as item 0.
            if (static_cast<uint64_t>(n) < e->cells.size()) cell = e->cells[static_cast<size_t>(n)];
            const int64_t item = cell[3];
            int32_t variant = 0;
            // A nonzero third value makes the fourth an index into the level flags; otherwise it
            // is an item number, which must be owned. Cells that fail the test get no picture.
            if (cell[2] != 0) {
                if (item > 127 || !grid_byte_set(game.level_flags, item)) continue;
            } else {
                if (item > 36 || !grid_byte_set(game.owned, item)) continue;
                const std::optional<uint32_t> slot = grid_item_slot(menu, item);
                // The variant is added to the cell's picture number: equipped gives 1 and outranks
                // upgraded, which gives 4. A skipped grid replaces either with 2, so this test has
                // to come last.
                if (slot && *slot <= 3 && at(menu.equipment, *slot) == static_cast<uint32_t>(item) &&
                    (flags & grid_flag::kNoEquipped) == 0) {
                    variant = 1;
                } else if (grid_byte_set(game.upgraded, item)) {
                    variant = 4;
                }
                if (skipped) variant = 2;
            }
            // The base frame is read as unsigned, so a stored -1 means 65535; base 10 with an
            // equipped item asks for frame 11.
            const int64_t image =
                hud_frame(source, cell[0], int32_t{std::bit_cast<uint16_t>(cell[1])} + variant);
            const HudFrameSize size = hud_frame_size(source, image);
            list.emplace_back(menu_draw::FineSprite{
                wrapping_cast<uint64_t>(image), narrow<int32_t>(x), narrow<int32_t>(y), narrow<int32_t>(x + cell_w),
                narrow<int32_t>(y + cell_h), 0, 0, strict_mul(size.width, 16), strict_mul(size.height, 16), 0x80, 0});
        }
    }
    return 2;
}

// The records keep the order of the definitions, which matters wherever a record is looked up by
// item number.
std::vector<MenuItemRecord> menu_item_records(std::span<const ItemDefinition> definitions) {
    std::vector<MenuItemRecord> out;
    out.reserve(definitions.size());
    for (const ItemDefinition& d : definitions) {
        MenuItemRecord r{};
        const auto put = [&r](size_t offset, uint32_t value, size_t bytes) {
            // Writes the low byte first, whatever the host's byte order: 0x1234 in two bytes
            // becomes 0x34, 0x12.
            for (size_t k = 0; k < bytes; ++k) r.at(offset + k) = static_cast<uint8_t>(value >> (8 * k) & 0xFFu);
        };
        for (size_t k = 0; k < d.words.size(); ++k) put(4 * k, d.words[k], 4);
        // Signed halves are stored by their bits, so -1 becomes 0xFFFF. The halves start at byte
        // 24, right after six words of four bytes.
        put(24, std::bit_cast<uint16_t>(d.half56), 2);
        put(26, std::bit_cast<uint16_t>(d.half58), 2);
        put(28, d.half64, 2);
        put(30, d.half66, 2);
        put(32, d.half68, 2);
        out.push_back(r);
    }
    return out;
}

}  // namespace qz::game
