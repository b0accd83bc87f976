// The value forms of the switches that no display or capture module owns:
// the developer switches of the start state and of level start, the
// diagnostic ticks, the task-pool size. Each reader and the switch table
// (switches.cpp) take the same parser, so the table's rule is the reader's.
//
// A list form reads piece by piece; a piece that does not read is counted,
// so that a reader can keep the pieces that read while the table reports the
// value as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::engine {

// Trimmed, an optional "+" or "-", decimal digits, within the signed 32-bit range.
std::optional<int32_t> parse_i32_value(std::string_view text);
// Trimmed, an optional "+", decimal digits, within the unsigned 64-bit range.
std::optional<uint64_t> parse_tick_value(std::string_view text);
// Trimmed, a finite decimal number of at least 0 (a distance).
std::optional<float> parse_distance_value(std::string_view text);

// The most task-pool threads a QZ_THREADS value may ask for: four per core,
// and never more than 256.
uint32_t task_thread_limit();
uint32_t task_thread_limit_for(uint32_t cores);
// Trimmed, an optional "+", digits, at most task_thread_limit(); 0 is the
// platform's own sizing.
std::optional<uint32_t> parse_task_threads(std::string_view text);

// The ship kind of QZ_SHIP: trimmed, an optional "+", digits, below 3.
std::optional<uint32_t> parse_ship_kind(std::string_view text);

// Comma-separated decimal numbers, each piece trimmed (a position, a camera).
struct NumberList {
    std::vector<float> numbers;
    size_t bad = 0;  // pieces that are no finite number
};
NumberList read_number_list(std::string_view text);

// Comma-separated item indices below `limit`, each piece trimmed; a piece
// that begins with "0x" is hexadecimal where `hex` allows it. The limits of
// the three list switches: the items that can be given, the gold flags, the
// planets.
inline constexpr uint64_t kGiveItemsLimit = 37;
inline constexpr uint64_t kGoldItemsLimit = 40;
inline constexpr uint64_t kPlanetsLimit = 20;
struct ItemList {
    std::vector<uint32_t> kept;
    size_t bad = 0;  // pieces that do not read, or read as `limit` or more
};
ItemList read_item_list(std::string_view text, uint64_t limit, bool hex);

// Comma-separated "who@tick" hits: who is "hero" or a moby row.
struct DebugHit {
    std::optional<uint64_t> row;  // none: the hero's row
    uint64_t tick = 0;
    bool operator==(const DebugHit&) const = default;
};
struct DebugHitList {
    std::vector<DebugHit> hits;
    size_t bad = 0;  // pieces without "@" or with a number that does not read
};
DebugHitList read_debug_hits(std::string_view text);

}  // namespace qz::engine
