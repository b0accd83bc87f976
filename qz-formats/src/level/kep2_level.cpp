/*
 * Cuts the second game's level data into lumps and gameplay sections and decodes two tables from
 * them. Lumps come from a table of start and size pairs, while gameplay sections have only starts,
 * so their ends are worked out by sorting. The lookup by name rebuilds that section list on each
 * call, and the moby reader builds on it. Lumps and sections are returned as views into the
 * caller's bytes, which must outlive them; mobys and armour entries are copies.
 */
#include "qz-formats/src/level/kep2_level.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace qz::formats {

std::string_view kep2_lump_name(Kep2Lump lump) {
    static constexpr std::array<std::string_view, 11> names = {
        "Overlay", "CoreIndex", "GsRam", "Lump3", "HudHeader", "HudBank0",
        "HudBank1", "HudBank2", "HudBank3", "CoreData", "Transition"};
    const auto i = static_cast<size_t>(lump);
    // The array follows the enum's values in order; a value cast from a number above 10 gives "?".
    return i < names.size() ? names[i] : std::string_view("?");
}

FResult<std::optional<Bytes>> kep2_level_lump(Bytes data_part, uint8_t lump) {
    // Lump 3 has its pair at bytes 24 and 28. Starts count from the beginning of the data part,
    // and a start of 0 is accepted.
    const uint64_t at = uint64_t{8} * lump;
    QZ_TRY(int32_t start, read_i32_at(data_part, at));
    QZ_TRY(int32_t size, read_i32_at(data_part, at + 4));
    if (start < 0 || size <= 0) return std::optional<Bytes>{};
    if (!in_bounds(data_part.size(), uint64_t(start), uint64_t(size)))
        return FormatError::msg(fmt::format("level lump {} runs past the data part", lump));
    return std::optional<Bytes>(data_part.subspan(uint64_t(start), uint64_t(size)));
}

// Header order matters here: name k belongs to the header word at byte 4 * k.
const std::array<std::string_view, kKep2GameplaySectionCount> kKep2GameplaySectionNames = {
    "level_settings", "directional_lights", "cameras", "sound_instances", "help_us_english",
    "help_uk_english", "help_french", "help_german", "help_spanish", "help_italian",
    "help_japanese", "help_korean", "tie_classes", "tie_instances", "tie_groups",
    "shrub_classes", "shrub_instances", "shrub_groups", "moby_classes", "moby_instances",
    "moby_groups", "shared_data", "pvar_moby_links", "pvar_table", "pvar_data",
    "pvar_pointer_fixups", "cuboids", "spheres", "cylinders", "pills",
    "paths", "grind_paths", "unknown_32", "unknown_33", "unknown_34",
    "unknown_35", "occlusion_mappings", "tie_colors", "unknown_38", "unused_39",
};

FResult<std::vector<Kep2Section>> kep2_gameplay_sections(Bytes gameplay) {
    std::vector<Kep2Section> sections;
    for (size_t k = 0; k < kKep2GameplaySectionCount; ++k) {
        QZ_TRY(int32_t offset, read_i32_at(gameplay, 4 * k));
        // The end stays 0 until the list is sorted, since only then is the next section known.
        if (offset >= 1) sections.push_back({kKep2GameplaySectionNames[k], uint64_t(offset), 0});
    }
    // The sort has to be stable to keep header order among equal starts; all but the last of such
    // a group come out empty.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Kep2Section& a, const Kep2Section& b) { return a.start < b.start; });
    const uint64_t n = gameplay.size();
    for (size_t i = 0; i < sections.size(); ++i) {
        const uint64_t end = i + 1 < sections.size() ? sections[i + 1].start : n;
        if (end > n || sections[i].start > n)
            return FormatError::msg(fmt::format("gameplay section {} runs past the end", sections[i].name));
        sections[i].end = end;
    }
    return sections;
}

FResult<std::optional<Bytes>> kep2_gameplay_section(Bytes gameplay, std::string_view name) {
    QZ_TRY(auto sections, kep2_gameplay_sections(gameplay));
    for (const Kep2Section& s : sections)
        if (s.name == name) return std::optional<Bytes>(gameplay.subspan(s.start, s.end - s.start));
    return std::optional<Bytes>{};
}

FResult<std::optional<Bytes>> kep2_level_settings(Bytes gameplay) {
    return kep2_gameplay_section(gameplay, "level_settings");
}

FResult<std::vector<Kep2MobyInstance>> kep2_moby_instances(Bytes gameplay) {
    QZ_TRY(std::optional<Bytes> section, kep2_gameplay_section(gameplay, "moby_instances"));
    std::vector<Kep2MobyInstance> out;
    if (!section) return out;
    const Bytes s = *section;
    QZ_TRY(uint32_t count, read_u32_at(s, 0));
    if (count > kKep2MaxMobyInstances) return FormatError::msg("implausible moby instance count");
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Instance 2 begins at 16 + 136 * 2 = 288.
        const uint64_t j = 16 + uint64_t{kKep2MobyInstanceSize} * i;
        QZ_TRY(int32_t size, read_i32_at(s, j));
        if (size != int32_t(kKep2MobyInstanceSize))
            return FormatError::msg(
                fmt::format("moby instance {}: size {:#x}, expected 0x88", i, static_cast<uint32_t>(size)));
        QZ_CHECK(check_range(s, j, 16, "moby instance"));
        // The loads and copies below do no checking of their own. This range, bytes 32 to 135 of
        // the record, also vouches for the extra words at 16 to 31, which lie before it.
        QZ_CHECK(check_range(s, j + 32, 104, "moby instance"));
        Kep2MobyInstance m;
        for (size_t w = 0; w < 4; ++w) m.extra[w] = load_le32(s.data() + j + 16 + 4 * w);
        m.instance.bytes[0] = uint8_t{kMobyInstanceSize};  // the little-endian size word 120
        std::memcpy(m.instance.bytes.data() + 4, s.data() + j + 4, 12);
        // Closes the gap left by the extra words: bytes 32 to 135 move down to 16 to 119, which
        // gives the 120-byte form.
        std::memcpy(m.instance.bytes.data() + 16, s.data() + j + 32, 104);
        out.push_back(m);
    }
    return out;
}

FResult<std::vector<Kep2ArmourEntry>> kep2_armour_table(const kep2::Kep2Header& header) {
    QZ_TRY(Bytes block, kep2::kep2_hdr_block(header, 8));
    // The first 8 bytes of the block are not counted as rows, so 40 bytes give 2 rows. Without the
    // test, a block shorter than 8 bytes would wrap to a huge count.
    const uint64_t count = block.size() >= 8 ? (block.size() - 8) / 16 : 0;
    QZ_TRY(auto rows, read_sector_table(block, count));
    std::vector<Kep2ArmourEntry> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back({r[0], r[1], r[2], r[3]});
    return out;
}

}  // namespace qz::formats
