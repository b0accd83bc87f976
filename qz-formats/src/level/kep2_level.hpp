// The second game's level file beyond its part table: the numbered lumps of
// the data part, the section table of the (unpacked) gameplay file with the
// lookup of one section by name, its placed mobys, and the hero's armour
// table of the second game's header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/kep2/hdr.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"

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

inline constexpr uint32_t kKep2MobyInstanceSize = 136;
inline constexpr uint32_t kKep2MaxMobyInstances = 10000;
// One placed moby: the four words the second game's record adds after its
// first 16 bytes, and the rest as a first-game instance (size word 120).
struct Kep2MobyInstance {
    std::array<uint32_t, 4> extra{};
    MobyInstanceRecord instance;
};
// The "moby_instances" section: none gives an empty list.
FResult<std::vector<Kep2MobyInstance>> kep2_moby_instances(Bytes gameplay);

// One entry of the armour table (block 8 of the header), sectors made bytes.
struct Kep2ArmourEntry {
    uint64_t mesh_start = 0;
    uint64_t mesh_length = 0;
    uint64_t texture_start = 0;
    uint64_t texture_length = 0;
    friend bool operator==(const Kep2ArmourEntry&, const Kep2ArmourEntry&) = default;
};
FResult<std::vector<Kep2ArmourEntry>> kep2_armour_table(const kep2::Kep2Header& header);

}  // namespace qz::formats
