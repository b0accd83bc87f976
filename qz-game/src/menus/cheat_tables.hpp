// The cheat tables and the menu hub's page tables, read from fixed places
// of a loaded console executable (a level overlay): the cheat entries, the
// twelve move sequences that the game tick matches and the 256-byte button
// code block; and the record the menu hub keeps for one of its pages, which
// carries a copy of the cheat tables and further word lists. Every fixed
// address goes through the executable's address map; nothing is written.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kCheatEntryKeys = 0x20A228;
inline constexpr uint32_t kCheatEntryValues = 0x20A248;
inline constexpr uint32_t kCheatSequences = 0x179B80;
inline constexpr uint32_t kCheatBlock = 0x1BA020;
inline constexpr size_t kCheatSequenceCount = 12;
inline constexpr size_t kCheatSequenceBytes = 16;
inline constexpr size_t kCheatBlockBytes = 256;
inline constexpr size_t kCheatEntrySlots = 8;  // the last slot is never taken

struct CheatTableEntry {
    uint64_t cheat = 0;
    int32_t value = 0;
    friend bool operator==(const CheatTableEntry&, const CheatTableEntry&) = default;
};

struct CheatTables {
    std::vector<CheatTableEntry> entries;         // at most 7
    std::vector<std::vector<uint8_t>> sequences;  // 12, each at most 16 symbols
    std::vector<uint8_t> block;                   // 256 bytes, empty when unreadable
    friend bool operator==(const CheatTables&, const CheatTables&) = default;
};

inline constexpr uint32_t kHubWidgetKey = 0x1B6CA0;
inline constexpr uint32_t kHubListA = 0x1B6DF8;
inline constexpr uint32_t kHubListB = 0x20A2D0;
inline constexpr uint32_t kHubAddressC = 0x1B9440;
inline constexpr uint32_t kHubAddressD = 0x1B7040;
inline constexpr std::array<uint32_t, 5> kHubStepLists = {0x1B9618, 0x1B96C8, 0x1B9788, 0x1B9818, 0x1B9830};
inline constexpr size_t kHubStepListLimit = 64;

struct HubWordList {
    uint32_t source = 0;  // the console address, as the hub looks it up
    std::vector<uint32_t> words;
    friend bool operator==(const HubWordList&, const HubWordList&) = default;
};

struct MenuHubTables {
    CheatTables cheats;
    std::array<uint32_t, 9> list_a{};
    std::array<uint32_t, 6> list_b{};
    std::vector<HubWordList> lists_c;
    // The hub's own state: no animation on either track, counters and
    // flags cleared, the one flag set.
    int32_t track_a = -2, track_b = -2;
    std::array<uint32_t, 4> counters{};
    std::array<uint8_t, 4> flags{};
    uint8_t ready = 1;
    uint32_t widget_address = 0, list_a_address = 0, address_c = 0, address_d = 0;  // translated
    uint32_t widget_value = 0;
    friend bool operator==(const MenuHubTables&, const MenuHubTables&) = default;
};

CheatTables read_cheat_tables(const formats::OverlayImage& executable);
// `widgets` is keyed by the widget's console address; the value is the first
// payload word of the widget at translated 0x1B6CA0 (0 without one).
MenuHubTables menu_hub_tables_new(const formats::OverlayImage& executable,
                                  const std::map<uint32_t, WidgetEntry>& widgets);
// The words from `address` up to, not including, the first 0xFFFFFFFF or
// unreadable word, at most `limit`.
std::vector<uint32_t> read_terminated_words(const formats::OverlayImage& executable, uint32_t address, size_t limit);

}  // namespace qz::game
