// The second game's level file beyond its part table: the numbered lumps of
// the data part, and the section table of the (unpacked) gameplay file with
// the lookup of one section by name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

enum class Kep2Lump : uint8_t {
    Overlay = 0, CoreIndex = 1, GsRam = 2, Lump3 = 3, HudHeader = 4,
    HudBank0 = 5, HudBank1 = 6, HudBank2 = 7, HudBank3 = 8, CoreData = 9, Transition = 10,
};
std::string_view kep2_lump_name(Kep2Lump lump);

// Entry k of the data part's lump table: {start, size} at 8k, signed; a
// negative start or a size of 0 or less is an absent lump (nothing).
FResult<std::optional<Bytes>> kep2_level_lump(Bytes data_part, uint8_t lump);

inline constexpr size_t kKep2GameplaySectionCount = 40;
extern const std::array<std::string_view, kKep2GameplaySectionCount> kKep2GameplaySectionNames;

struct Kep2Section {
    std::string_view name;
    uint64_t start = 0;
    uint64_t end = 0;
    friend bool operator==(const Kep2Section&, const Kep2Section&) = default;
};
// The present sections (header word above 0) by start, header order breaking
// ties; each ends where the next begins, the last at the end of the file.
FResult<std::vector<Kep2Section>> kep2_gameplay_sections(Bytes gameplay);
// The named section's bytes; nothing when the file has no such section.
FResult<std::optional<Bytes>> kep2_gameplay_section(Bytes gameplay, std::string_view name);
FResult<std::optional<Bytes>> kep2_level_settings(Bytes gameplay);

}  // namespace qz::formats
