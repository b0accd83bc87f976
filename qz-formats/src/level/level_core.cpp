/*
 * Parses the level core index into tables and derives from them the named blocks of the core data,
 * then locates the parts of the second game's level file. The index gives block offsets but no
 * sizes, so the parser first gathers the known offsets as boundaries and then ends each block at
 * the next one. Parts of the level file are simpler, with a start and a length counted in sectors
 * of 2048 bytes. The part functions return views into the file, which must stay alive.
 */
#include "qz-formats/src/level/level_core.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

namespace qz::formats {
namespace {

template <class T>
FResult<std::vector<T>> read_table(Bytes index, int32_t count, int32_t offset, const char* label) {
    // A count or offset of 0 or less means an empty table, not an error.
    if (count <= 0 || offset <= 0) return std::vector<T>{};
    if (count > kMaxCoreTableCount) return FormatError::msg(fmt::format("implausible count for {}", label));
    return read_pod_array<T>(index, static_cast<uint64_t>(offset), static_cast<uint64_t>(count), label);
}

// Collects block starts and turns an offset into a block. Every add must come before the first
// append, because a boundary added later would leave earlier blocks too long.
struct BlockBounds {
    std::set<uint64_t> starts;
    uint64_t end_bound = 0;

    void add(int32_t v) {
        if (v > 0) starts.insert(static_cast<uint64_t>(v));
    }
    // An offset of 0x80000000 or more turns negative here and is dropped by add.
    void add_u(uint32_t v) { add(static_cast<int32_t>(v)); }

    // The block runs to the next known boundary, or to the end bound. A block
    // at or past the end bound gets a size that wraps; `find_core_block` then
    // refuses to cut it out.
    void append(std::vector<CoreBlock>& out, std::string name, int32_t offset) const {
        if (offset <= 0) return;
        const uint64_t at = static_cast<uint64_t>(offset);
        // Strictly greater, so blocks that share an offset get the same full extent: with starts
        // 100 and 260, each block at 100 is 160 bytes long.
        auto next = starts.upper_bound(at);
        const uint64_t end = next == starts.end() ? end_bound : *next;
        out.push_back(CoreBlock{std::move(name), at, end - at});
    }
};

}  // namespace

FResult<CoreHeader> parse_core_header(Bytes index, bool second_game, uint64_t core_data_len) {
    if (index.size() < kCoreHeaderSize) return FormatError::range("core header", 0, kCoreHeaderSize, index.size());
    CoreHeader h;
    h.second_game = second_game;
    // Must come before the first use of word, which reads from this copy.
    std::copy_n(index.begin(), kCoreHeaderSize, h.raw.begin());
    auto word = [&](size_t at) { return static_cast<int32_t>(h.word(at)); };

    if (!second_game && word(128) > 0 && word(132) > 0) {
        QZ_TRY(h.gadgets, read_pod_array<Record16>(index, static_cast<uint64_t>(word(132)),
                                                   static_cast<uint64_t>(word(128)), "gadget table"));
    }
    if (word(120) > 0) {
        // The index holds no count for this table; it is read as 256 words, 1024 bytes, whenever
        // its offset is positive.
        QZ_TRY(auto seqs, read_pod_array<RawRecord<4>>(index, static_cast<uint64_t>(word(120)), 256,
                                                       "brannik seq table"));
        h.brannik_seqs.reserve(256);
        for (const auto& s : seqs) h.brannik_seqs.push_back(s.u32(0));
    }
    QZ_TRY(h.gs_ram, read_table<Record16>(index, word(0), word(4), "gs_ram table"));
    QZ_TRY(h.moby_classes, read_table<Record32>(index, word(24), word(28), "moby class table"));
    QZ_TRY(h.tie_classes, read_table<Record32>(index, word(32), word(36), "tie class table"));
    QZ_TRY(h.shrub_classes, read_table<Record48>(index, word(40), word(44), "shrub class table"));
    QZ_TRY(h.tfrag_textures, read_table<Record16>(index, word(48), word(52), "tfrag textures"));
    QZ_TRY(h.moby_textures, read_table<Record16>(index, word(56), word(60), "moby textures"));
    QZ_TRY(h.tie_textures, read_table<Record16>(index, word(64), word(68), "tie textures"));
    QZ_TRY(h.shrub_textures, read_table<Record16>(index, word(72), word(76), "shrub textures"));
    // The header proper ends at byte 188, so a shorter index is still valid and leaves trailing at
    // UINT64_MAX.
    if (index.size() >= 200) {
        QZ_TRY(uint32_t lo, read_u32_at(index, 192));
        QZ_TRY(uint32_t hi, read_u32_at(index, 196));
        h.trailing = static_cast<uint64_t>(lo) | (static_cast<uint64_t>(hi) << 32);
    }

    BlockBounds bounds;
    for (size_t at : {8, 12, 16, 20, 96, 100, 104}) bounds.add(word(at));
    for (const auto& r : h.moby_classes) bounds.add(r.i32(0));
    for (const auto& r : h.tie_classes) bounds.add(r.i32(0));
    for (const auto& r : h.shrub_classes) bounds.add(r.i32(0));
    for (uint32_t s : h.brannik_seqs) bounds.add_u(s);
    for (const auto& r : h.gadgets) bounds.add(r.i32(0));
    bounds.end_bound = word(140) > 0 ? static_cast<uint64_t>(word(140)) : core_data_len;
    // Makes the end bound a boundary like the others, so a block before it stops there even if
    // some table entry points further on. With a bound of 1000 and a stray start at 1200, a block
    // at 900 gets 100 bytes.
    bounds.starts.insert(bounds.end_bound);

    const int32_t tfrags = word(8);
    int32_t tfrags_end = word(20);
    // Takes the first positive offset in the order occlusion, sky, collision, not the smallest.
    // With word 12 at 0 and word 16 at 0x4000, tfrags starting at 0 are 0x4000 bytes long.
    for (size_t at : {12, 16, 20}) {
        if (word(at) > 0) {
            tfrags_end = word(at);
            break;
        }
    }
    if (tfrags_end > tfrags) {
        const int64_t size = static_cast<int64_t>(tfrags_end) - tfrags;
        // Added directly because append drops offset 0, where the tfrags may begin.
        h.blocks.push_back(CoreBlock{"tfrags", static_cast<uint32_t>(tfrags), static_cast<uint64_t>(size)});
    }
    bounds.append(h.blocks, "occlusion", word(12));
    bounds.append(h.blocks, "sky", word(16));
    bounds.append(h.blocks, "collision", word(20));
    bounds.append(h.blocks, "textures", word(96));
    bounds.append(h.blocks, "part_bank", word(100));
    bounds.append(h.blocks, "fx_bank", word(104));
    for (const auto& r : h.moby_classes) bounds.append(h.blocks, fmt::format("moby_class/{:04}", r.i32(4)), r.i32(0));
    for (const auto& r : h.tie_classes) bounds.append(h.blocks, fmt::format("tie_class/{:04}", r.i32(4)), r.i32(0));
    for (const auto& r : h.shrub_classes)
        bounds.append(h.blocks, fmt::format("shrub_class/{:04}", r.i32(4)), r.i32(0));
    // The name carries the slot number, so an empty slot adds no block but leaves a gap and does
    // not renumber the later ones.
    for (size_t i = 0; i < h.brannik_seqs.size(); ++i)
        bounds.append(h.blocks, fmt::format("brannik_seq/{:03}", i), static_cast<int32_t>(h.brannik_seqs[i]));
    for (const auto& r : h.gadgets) bounds.append(h.blocks, fmt::format("gadget/{:04}", r.i32(4)), r.i32(0));
    return h;
}

FResult<CoreHeader> read_core_header(Bytes core_index, uint64_t core_data_len) {
    return parse_core_header(core_index, false, core_data_len);
}

std::string_view level_wad_part_name(LevelWadPart part) {
    switch (part) {
        case LevelWadPart::Data: return "Data";
        case LevelWadPart::CoreBank: return "CoreBank";
        case LevelWadPart::Gameplay: return "Gameplay";
        case LevelWadPart::Occlusion: return "Occlusion";
    }
    return "?";
}

namespace {

// The part's extent: absent (count 0) gives nullopt.
FResult<std::optional<std::pair<uint64_t, uint64_t>>> wad_part_extent(Bytes file, LevelWadPart part) {
    const uint64_t p = static_cast<uint32_t>(part);
    // Part p has its sector at byte 16 + 8 * p and its sector count 4 bytes later, so Gameplay (2)
    // uses bytes 32 and 36.
    QZ_TRY(uint32_t sector, read_u32_at(file, 16 + 8 * p));
    QZ_TRY(uint32_t count, read_u32_at(file, 20 + 8 * p));
    if (count == 0) return std::optional<std::pair<uint64_t, uint64_t>>();
    // Widened before multiplying, since a 32-bit product would wrap from sector 0x200000 on.
    const uint64_t start = static_cast<uint64_t>(sector) * 2048;
    if (start >= file.size())
        return FormatError::msg(fmt::format("level WAD part {} starts past the file", level_wad_part_name(part)));
    // Sector 3 with a count of 2 covers 6144 to 10240; in a file of 9000 bytes it ends at 9000.
    const uint64_t end = std::min<uint64_t>(file.size(), start + static_cast<uint64_t>(count) * 2048);
    return std::optional(std::pair{start, end});
}

}  // namespace

FResult<LevelWadHeader> level_wad_header(Bytes file) {
    QZ_TRY(uint32_t size, read_u32_at(file, 0));
    if (size != 0x60) return FormatError::msg(fmt::format("level WAD header size {:#x}, 0x60 expected", size));
    QZ_TRY(uint32_t word8, read_u32_at(file, 8));
    QZ_TRY(auto extent, wad_part_extent(file, LevelWadPart::Data));
    // Only the data part is required here; the other parts may be absent.
    if (!extent) return FormatError::msg("level WAD without a data part");
    return LevelWadHeader{file, extent->first, extent->second, word8};
}

FResult<Bytes> level_wad_part(Bytes file, LevelWadPart part) {
    QZ_TRY(auto extent, wad_part_extent(file, part));
    // A part that is present has at least one byte, because its start is below the file size, so
    // an empty view means an absent part.
    if (!extent) return Bytes{};
    return file.subspan(extent->first, extent->second - extent->first);
}

}  // namespace qz::formats
