// Pause-menu pages that fill or play themselves: lists refilled on entry
// (the help messages heard, the level's own table, the saves page's
// tables), the description box under a list, the scripted text sequence
// that scrolls paragraphs through a panel, and the picture viewers that show
// pictures of the disc's global image sections.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kEnterHelpHistory = 0x290B70, kEnterLevelTable = 0x295730, kEnterSavesTable = 0x28DBB8;
inline constexpr uint32_t kDescriptionBoxDraw = 0x295AF8;
inline constexpr uint32_t kScriptedTextUpdate = 0x295DF8, kScriptedTextDraw = 0x296170;
inline constexpr uint32_t kPictureUpdate = 0x2937D0, kPictureDraw = 0x293D50, kMovesPictureDraw = 0x294198;

// ---- list fillers and the description box

// The list at `widget` (kind 0) shows the help messages heard, newest first:
// entry k is {0, the text id help_pairs pairs with message
// history[n - 1 - k], kind 1}, n the count clamped into 0 .. 150; entries
// whose id is 0 are left out.
void enter_help_history(PauseMenu& menu, uint32_t widget, int32_t count, std::span<const uint8_t> history,
                        std::span<const int32_t> help_pairs);
// The list shows a copy of the menu table of level max(level, 0) mod 19
// (an empty list when the menu has fewer tables).
void enter_level_table(PauseMenu& menu, uint32_t widget, uint32_t level);
// The list shows a copy of the saves page's table `table` (0 or 1); a number
// past the two tables leaves the list alone.
void enter_saves_table(PauseMenu& menu, uint32_t widget, uint32_t table);

inline constexpr int32_t kDescriptionNoneId = 20505;
// The two texts of level_texts[target] of the focused list's selected entry
// at a third and two thirds of the box's height, or message 20505 in its
// middle when no list entry is selected. Result 2.
int32_t description_box_draw(PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list);

// ---- the scripted text panel (kind 11)

inline constexpr size_t kScriptSingle = 0, kScriptText = 1, kScriptScroll = 2, kScriptTimer = 3, kScriptStep = 4,
                        kScriptEndReached = 5;
inline constexpr uint16_t kPadShoulders = 0x000F;  // L2, R2, L1, R1
// Held together, these let the back and close buttons leave a locked
// sequence: L1, R1, Select, Square and Up.
inline constexpr uint16_t kScriptUnlockCombo = 0x118C;

// One step of the sequence: the timers, the scroll, the step table and the
// label widget's caption. True asks the hub to close the menu (the back and
// close buttons, or the end of a locked sequence).
bool scripted_text_update(PauseMenu& menu, uint32_t widget, const MenuPadInput& input);
// The texts of the current step scrolling through the panel. Result 2.
int32_t scripted_text_draw(PauseMenu& menu, uint32_t widget, const HudData& source, MenuDrawList& list);

// ---- the picture viewers (kinds 16 and 17)

inline constexpr size_t kPicSection = 0, kPicSource = 1, kPicSize = 2, kPicBaseKey = 4, kPicFixed = 5,
                        kPicSwitch = 6, kPicA = 7, kPicB = 8, kPicFrames = 9;
// The save-slot index of a saves page widget.
inline constexpr size_t kPicSlotWord = 29;

namespace picture_source {
inline constexpr uint32_t kFixed = 0x0001;
inline constexpr uint32_t kSelection = 0x0002;
inline constexpr uint32_t kCursor = 0x0004;
inline constexpr uint32_t kCellValue = 0x0008;  // the fifth u16 of the focused cell
inline constexpr uint32_t kSaveSlot = 0x0100;
inline constexpr uint32_t kTimer = 0x0400;
inline constexpr uint32_t kBase = 0x1000;
inline constexpr uint32_t kSkillPoint = 0x2000;
inline constexpr uint32_t kKindTwo = 0x4000;  // a list entry of kind 2 shows picture 9
}  // namespace picture_source

inline constexpr uint32_t kHelpMovesSection = 712;
inline constexpr uint32_t kDebugFontSection = 0x1AB8;

// The images of the section at `key`, with those of the sections that
// follow it back to back; 900 for the debug font's, 0 for no section.
uint32_t section_image_count(uint32_t key);

// The focused grid's cells, cursor and rows, or the focused icon column's
// entries, cursor and entry count; none for any other focus.
struct FocusedEntries {
    const std::vector<formats::OverlayRow10>* entries = nullptr;
    int32_t cursor = 0;
    int64_t count = 0;
};
std::optional<FocusedEntries> focused_entries(const PauseMenu& menu);

// The memory card's slot list can be shown: its status settled (2), the
// card step at most 2 and no request waiting.
bool card_slot_list_ready(const memcard::MemcardState& card);

void picture_enter(PauseMenu& menu, uint32_t widget);
// The wanted picture and the switch between the two buffers.
void picture_update(PauseMenu& menu, uint32_t widget, const MenuGameView& game);
// The picture shown as a section image over the widget's rectangle: 16, or
// 1 when nothing is shown.
int32_t picture_draw(PauseMenu& menu, uint32_t widget, const MenuGameView& game, MenuDrawList& list);
// Pictures entry_value and entry_value + 6 of the help-moves images side by
// side: 8, or 0 before the state word reaches 4.
int32_t moves_picture_draw(PauseMenu& menu, uint32_t widget, MenuDrawList& list);

}  // namespace qz::game
