// The level's help log table: 150 entries of two 16-bit words (the help id,
// then its voice number) in the level's overlay, at an address known for
// level 1's overlay and found again in other levels' by matching their code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz::game {

inline constexpr uint32_t kHelpLogTableAddress = 0x1798d0;
inline constexpr size_t kHelpLogTableEntries = 150;

// The table's words, two per entry in entry order (the help state's help
// table). Reading stops at the first entry outside the overlay's sections;
// an overlay that does not parse gives an empty table. Without the
// reference overlay, or when the match cannot place the address, the table
// is read at the reference address itself.
std::vector<uint16_t> read_help_log_table(std::span<const uint8_t> overlay,
                                          std::optional<std::span<const uint8_t>> reference);

}  // namespace qz::game
