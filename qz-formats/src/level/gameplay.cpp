/*
 * Reads a level's gameplay file straight from its bytes, starting at the offset words in its
 * header. Most readers look up their section's word by name, take offset 0 as an absent section
 * and then read at absolute file positions. The point light reader instead goes through the sorted
 * section list, which gives each section an end as well as a start. Cameras are read first and
 * then joined to their private-variable blocks. Errors are passed up through FResult, and the
 * results own copies of the data.
 */
#include "qz-formats/src/level/gameplay.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "core/src/fatal.hpp"

namespace qz::formats {
namespace {

// The section offset of a header word, as it stands (0: no section).
FResult<uint64_t> section_offset(Bytes file, std::string_view name) {
    QZ_TRY(uint32_t off, read_u32_at(file, gameplay_section_word(name)));
    return uint64_t{off};
}

}  // namespace

// The position in the name table is the position in the header: "cameras" is entry 2, so its word
// is at byte 8. Reordering the names would therefore redirect the readers that look sections up by
// name.
size_t gameplay_section_word(std::string_view name) {
    for (size_t i = 0; i < kGameplaySectionCount; ++i)
        if (kGameplaySectionNames[i] == name) return 4 * i;
    fatal("internal error: no gameplay section is named {}", name);  // a misspelt name in our own code
}

FResult<std::vector<GameplaySection>> gameplay_sections(Bytes file) {
    std::vector<std::pair<uint64_t, std::string_view>> kept;
    for (size_t i = 0; i < kGameplaySectionCount; ++i) {
        // Read as signed, so a word with the top bit set counts as absent, like 0.
        QZ_TRY(int32_t off, read_i32_at(file, 4 * i));
        if (off > 0) kept.emplace_back(static_cast<uint64_t>(off), kGameplaySectionNames[i]);
    }
    // Pairs compare by offset, then by name, which fixes the order of sections sharing an offset.
    // Of two such sections the first gets an empty extent and the second gets the bytes.
    std::sort(kept.begin(), kept.end());
    std::vector<GameplaySection> out;
    out.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        // With offsets 200 and 600 in a file of 1000 bytes the extents are 200 to 600 and 600 to
        // 1000.
        const uint64_t end = i + 1 < kept.size() ? kept[i + 1].first : file.size();
        // The last section cannot start past the end either: its extent would be negative.
        if (end > file.size() || kept[i].first > end)
            return FormatError::msg(fmt::format("gameplay section {} runs past the end", kept[i].second));
        out.push_back({kept[i].second, kept[i].first, end});
    }
    return out;
}

FResult<std::optional<std::array<Ps2Float, 4>>> read_level_settings_floats(Bytes file) {
    QZ_TRY(uint64_t off, section_offset(file, "level_settings"));
    // The first float decides whether there is a placement: zero, a negative value or NaN gives
    // none, and the other three are then not read.
    QZ_TRY(uint32_t first, read_u32_at(file, off + 44));
    // NaN is not greater than 0 either; only the comparison is made on the host.
    if (!(Ps2Float::from_bits(first).to_host() > 0.0f)) return std::optional<std::array<Ps2Float, 4>>();
    std::array<Ps2Float, 4> out{Ps2Float::from_bits(first)};
    // Starts at 1 because word 0 is already in place; the rest come from bytes 48, 52 and 56 of
    // the section.
    for (size_t i = 1; i < 4; ++i) {
        QZ_TRY(uint32_t w, read_u32_at(file, off + 44 + 4 * i));
        out[i] = Ps2Float::from_bits(w);
    }
    return std::optional(out);
}

FResult<std::vector<CameraRecord>> read_cameras(Bytes file) {
    QZ_TRY(uint64_t off, section_offset(file, "cameras"));
    std::vector<CameraRecord> out;
    if (off == 0) return out;
    QZ_TRY(int32_t count, read_i32_at(file, off));
    // Only the upper limit is tested here; a negative count skips the loop and gives an empty
    // list.
    if (count > kCameraSlots) return FormatError::msg(fmt::format("camera count {} (the runtime has 48 slots)", count));
    for (int32_t i = 0; i < count; ++i) {
        CameraRecord r;
        for (size_t w = 0; w < 8; ++w) {
            // Records of 32 bytes follow a 16-byte section head, so word 7 of camera 2 is at 16 +
            // 64 + 28 = 108 from the section start.
            QZ_TRY(r[w], read_u32_at(file, off + 16 + 32 * static_cast<uint64_t>(i) + 4 * w));
        }
        out.push_back(r);
    }
    return out;
}

FResult<std::optional<std::vector<uint8_t>>> read_pvar_block(Bytes file, int32_t index) {
    QZ_TRY(uint32_t table, read_u32_at(file, gameplay_section_word("pvar_table")));
    QZ_TRY(uint32_t data, read_u32_at(file, gameplay_section_word("pvar_data")));
    if (table == 0 || data == 0 || index < 0) return std::optional<std::vector<uint8_t>>();
    // Table entries are 8 bytes, an offset and then a size, so index 3 is 24 bytes into the table.
    // The sum is made in 64 bits and cannot wrap.
    const uint64_t entry = uint64_t{table} + 8 * static_cast<uint64_t>(index);
    QZ_TRY(int32_t offset, read_i32_at(file, entry));
    QZ_TRY(int32_t size, read_i32_at(file, entry + 4));
    if (offset < 0 || size < 0) return FormatError::msg(fmt::format("pvar {}: negative table entry", index));
    // The entry's offset counts from the start of the data section, not from the table or the
    // file.
    QZ_TRY(Bytes block, sub_slice(file, uint64_t{data} + static_cast<uint64_t>(offset), static_cast<uint64_t>(size),
                                  "pvar block"));
    return std::optional(std::vector<uint8_t>(block.begin(), block.end()));
}

FResult<std::vector<LevelCamera>> collect_level_cameras(std::span<const CameraRecord> cameras, Bytes file) {
    std::vector<LevelCamera> out;
    out.reserve(cameras.size());
    for (const auto& c : cameras) {
        // The cast turns an index word of 0xFFFFFFFF into -1, which gives a camera without a
        // block. One failing lookup fails the whole list, so a returned list matches the input
        // position by position.
        QZ_TRY(auto pvar, read_pvar_block(file, static_cast<int32_t>(c[7])));
        out.push_back(LevelCamera{c, std::move(pvar)});
    }
    return out;
}

FResult<std::vector<LevelCamera>> read_level_cameras(Bytes file) {
    QZ_TRY(auto cameras, read_cameras(file));
    return collect_level_cameras(cameras, file);
}

FResult<std::vector<uint8_t>> read_shared_data(Bytes file) {
    // Byte 76 is the shared_data word, entry 19 of the name table (4 * 19).
    QZ_CHECK(read_u32_at(file, 76));
    QZ_TRY(uint64_t off, section_offset(file, "shared_data"));
    if (off == 0) return std::vector<uint8_t>{};
    QZ_TRY(int32_t size, read_i32_at(file, off));
    if (size < 0) return FormatError::msg("negative shared data size");
    // The size word counts only the data, which begins after the 16-byte section head.
    QZ_TRY(Bytes data, sub_slice(file, off + 16, static_cast<uint64_t>(size), "pvar shared data"));
    return std::vector<uint8_t>(data.begin(), data.end());
}

FResult<std::vector<SharedDataLink>> read_shared_data_links(Bytes file) {
    QZ_CHECK(read_u32_at(file, 76));
    QZ_TRY(uint64_t off, section_offset(file, "shared_data"));
    std::vector<SharedDataLink> out;
    if (off == 0) return out;
    QZ_TRY(int32_t size, read_i32_at(file, off));
    QZ_TRY(int32_t count, read_i32_at(file, off + 4));
    if (size < 0 || count < 0) return FormatError::msg("negative shared data size / count");
    // The links follow the data directly, so the size word also locates them: a section at 0x1000
    // with 0x40 bytes of data has its links from 0x1050.
    const uint64_t links = off + 16 + static_cast<uint64_t>(size);
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t at = links + 8 * static_cast<uint64_t>(i);
        QZ_TRY(uint16_t pvar, read_u16_at(file, at));
        QZ_TRY(uint16_t offset, read_u16_at(file, at + 2));
        QZ_TRY(uint32_t value, read_u32_at(file, at + 4));
        // The list grows only as entries are read, so a count too large for the file ends in a
        // read error and not in a huge reservation.
        out.push_back({pvar, offset, value});
    }
    return out;
}

FResult<PointLights> read_point_lights(Bytes file) {
    // One section with a bad extent fails this call, even if it has nothing to do with lights.
    QZ_TRY(auto sections, gameplay_sections(file));
    PointLights out;
    for (const auto& s : sections) {
        // Reads below go through this view, so a count too large for the section fails at its end
        // and does not run on into the next one.
        const Bytes view = file.subspan(s.start, s.end - s.start);
        if (s.name == "point_lights") {
            QZ_TRY(int32_t count, read_i32_at(view, 0));
            for (int32_t i = 0; i < count; ++i) {
                PointLight light;
                for (size_t w = 0; w < 5; ++w) {
                    // Each light takes 32 bytes in the file, of which the first 20 are kept.
                    QZ_TRY(light.words[w], read_u32_at(view, 16 + 32 * static_cast<uint64_t>(i) + 4 * w));
                }
                out.lights.push_back(light);
            }
        } else if (s.name == "point_light_grid" && view.size() >= 16) {
            // Whole words after the 16-byte head; a view of 30 bytes gives 3 and leaves the last 2
            // bytes out.
            const uint64_t words = (view.size() - 16) / 4;
            out.grid.reserve(words);
            for (uint64_t i = 0; i < words; ++i) {
                QZ_TRY(uint32_t w, read_u32_at(view, 16 + 4 * i));
                out.grid.push_back(w);
            }
        }
    }
    return out;
}

FResult<FogZones> read_fog_zones(Bytes file) {
    QZ_CHECK(read_u32_at(file, 128));
    QZ_TRY(uint64_t off, section_offset(file, "env_transitions"));
    FogZones out;
    if (off == 0) return out;
    QZ_TRY(int32_t count, read_i32_at(file, off));
    if (count < 0) return FormatError::msg("negative fog zone count");
    const uint64_t n = static_cast<uint64_t>(count);
    QZ_TRY(out.circles, read_pod_array<Record16>(file, off + 16, n, "fog zone circles"));
    // All circles come before all records: with 3 zones the circles take bytes 16 to 63 and the
    // records start at 64.
    QZ_TRY(out.records, read_pod_array<Record128>(file, off + 16 + 16 * n, n, "fog zone records"));
    for (auto& r : out.records) {
        for (size_t at : {72, 76}) {
            // The comma operators keep all four byte writes under the one condition. Together they
            // store a little-endian 11, in the returned copy only.
            if (r.i32(at) < 0) r.bytes[at] = 11, r.bytes[at + 1] = r.bytes[at + 2] = r.bytes[at + 3] = 0;
        }
    }
    return out;
}

FResult<OcclusionMappings> read_occlusion_mapping_section(Bytes view) {
    QZ_TRY(int32_t tfrags, read_i32_at(view, 0));
    QZ_TRY(int32_t ties, read_i32_at(view, 4));
    QZ_TRY(int32_t mobys, read_i32_at(view, 8));
    // The limit is on the three counts together, summed in 64 bits so that large counts cannot
    // wrap below it.
    if (tfrags < 0 || ties < 0 || mobys < 0 ||
        static_cast<uint64_t>(tfrags) + static_cast<uint64_t>(ties) + static_cast<uint64_t>(mobys) >
            kMaxOcclusionMappings)
        return FormatError::msg("occlusion mappings: bad counts");
    OcclusionMappings out;
    const uint64_t t = static_cast<uint64_t>(tfrags), i = static_cast<uint64_t>(ties), m = static_cast<uint64_t>(mobys);
    QZ_TRY(out.tfrags, read_pod_array<Record8>(view, 16, t, "tfrag mappings"));
    QZ_TRY(out.ties, read_pod_array<Record8>(view, 16 + 8 * t, i, "tie mappings"));
    // The three tables lie back to back, so each start depends on the counts before it: with 2
    // tfrags and 3 ties they begin at 16, 32 and 56.
    QZ_TRY(out.mobys, read_pod_array<Record8>(view, 16 + 8 * t + 8 * i, m, "moby mappings"));
    return out;
}

FResult<std::optional<OcclusionMappings>> read_occlusion_mappings(Bytes file) {
    QZ_CHECK(read_u32_at(file, 140));
    QZ_TRY(uint64_t off, section_offset(file, "occlusion_mappings"));
    if (off == 0) return std::optional<OcclusionMappings>();
    // The min keeps the length from wrapping when the offset is past the end. The view runs to the
    // end of the file, not to the next section; the counts decide how much is read.
    QZ_TRY(Bytes view, sub_slice(file, off, file.size() - std::min<uint64_t>(off, file.size()), "occlusion mappings"));
    QZ_TRY(OcclusionMappings out, read_occlusion_mapping_section(view));
    return std::optional(std::move(out));
}

}  // namespace qz::formats
