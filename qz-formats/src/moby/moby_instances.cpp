/*
 * Reads the moby instances of a gameplay file and the pvar blocks they refer to, then patches
 * references inside those blocks. read_pvar_blocks sizes its result from the highest index used,
 * copies the blocks out of the file, and rewrites instance links to count only spawned instances.
 * Shared data values are written last. apply_pvar_fixups is a separate pass that maps the links in
 * caller-held blocks through a function the caller supplies.
 */
#include "qz-formats/src/moby/moby_instances.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-formats/src/level/gameplay.hpp"

namespace qz::formats {
namespace {

// Byte positions in the file header, each holding the offset of a section.
constexpr uint64_t kMobyInstancesWord = 68;
constexpr uint64_t kMobyLinksWord = 80;
constexpr uint64_t kPvarTableWord = 84;
constexpr uint64_t kPvarDataWord = 88;
constexpr uint64_t kPointerFixupsWord = 92;

// The 4-byte field a fix-up names inside its block, checked.
FResult<uint64_t> fixup_field(const PvarRef& ref, const std::vector<uint8_t>& block) {
    // Tested before the cast, which would turn a negative offset into a huge unsigned one.
    if (ref.offset < 0) return FormatError::msg(fmt::format("pvar {}: negative fixup offset {}", ref.pvar, ref.offset));
    QZ_CHECK(check_range(block, static_cast<uint64_t>(ref.offset), 4, "pvar fixup field"));
    return static_cast<uint64_t>(ref.offset);
}

// Little-endian and without a bounds check; callers must first make sure that four bytes are
// present at this position.
int32_t get_i32(const std::vector<uint8_t>& b, uint64_t at) {
    return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                uint32_t(b[at + 3]) << 24);
}

}  // namespace

FResult<std::vector<MobyInstanceRecord>> read_moby_instance_records(Bytes file) {
    QZ_TRY(uint32_t section, read_u32_at(file, kMobyInstancesWord));
    std::vector<MobyInstanceRecord> out;
    if (section == 0) return out;
    QZ_TRY(int32_t count, read_i32_at(file, section));
    if (count < 0) return FormatError::msg("negative moby instance count");
    for (int32_t i = 0; i < count; ++i) {
        // Records start 16 bytes into the section, after the count. At 120 bytes each, record 2 is
        // at section + 16 + 240.
        const uint64_t at = uint64_t{section} + 16 + uint64_t{kMobyInstanceSize} * static_cast<uint64_t>(i);
        QZ_TRY(auto bytes, read_bytes_at<kMobyInstanceSize>(file, at, "moby instance"));
        MobyInstanceRecord r;
        r.bytes = bytes;
        // Each record opens with its own size, so a mismatch shows a wrong layout or position.
        if (r.u32(0) != kMobyInstanceSize)
            return FormatError::msg(fmt::format("moby instance {}: size {:#x}, expected 0x78", i, r.u32(0)));
        out.push_back(r);
    }
    return out;
}

FResult<std::vector<PvarRef>> read_pvar_list(Bytes file, uint64_t header_byte) {
    QZ_TRY(uint32_t section, read_u32_at(file, header_byte));
    std::vector<PvarRef> out;
    if (section == 0) return out;
    // The list has no count and ends at the first negative index. If none comes, reading past the
    // end of the file returns an error.
    for (uint64_t at = section;; at += 8) {
        QZ_TRY(int32_t pvar, read_i32_at(file, at));
        if (pvar < 0) break;
        QZ_TRY(int32_t offset, read_i32_at(file, at + 4));
        out.push_back({pvar, offset});
    }
    return out;
}

FResult<PvarFixupLists> read_pvar_fixup_lists(Bytes file) {
    PvarFixupLists out;
    QZ_TRY(out.moby_links, read_pvar_list(file, kMobyLinksWord));
    QZ_TRY(out.pointer_fixups, read_pvar_list(file, kPointerFixupsWord));
    return out;
}

// The keep flags are indexed by instance; a zero means that the instance is not spawned. The
// result is indexed by pvar index, with empty entries where no block could be read.
FResult<PvarBlocks> read_pvar_blocks(Bytes file, std::span<const uint8_t> keep) {
    QZ_TRY(uint32_t table, read_u32_at(file, kPvarTableWord));
    QZ_TRY(uint32_t data, read_u32_at(file, kPvarDataWord));
    PvarBlocks blocks;
    if (table == 0 || data == 0) return blocks;

    QZ_TRY(auto instances, read_moby_instance_records(file));
    QZ_TRY(auto fixups, read_pvar_fixup_lists(file));

    int64_t largest = -1;
    for (const auto& m : instances) largest = std::max<int64_t>(largest, m.pvar_index());
    for (const auto& r : fixups.moby_links) largest = std::max<int64_t>(largest, r.pvar);
    for (const auto& r : fixups.pointer_fixups) largest = std::max<int64_t>(largest, r.pvar);
    uint64_t count = largest < 0 || largest == INT32_MAX ? 0 : static_cast<uint64_t>(largest) + 1;
    // Entries past the end of the file can only be absent; leaving them out
    // keeps a damaged index from allocating billions of empty entries.
    const uint64_t readable = table < file.size() ? (file.size() - table) / 8 : 0;
    // A table entry takes 8 bytes. With the table at 0x100 in a 0x140-byte file, at most 8 entries
    // remain whatever the indexes claim.
    count = std::min(count, readable);

    blocks.resize(count);
    for (uint64_t k = 0; k < count; ++k) {
        const auto offset = read_i32_at(file, uint64_t{table} + 8 * k);
        const auto size = read_i32_at(file, uint64_t{table} + 8 * k + 4);
        // A bad table entry leaves its slot empty instead of failing the file, and fix-ups that
        // name such a slot are skipped.
        if (!offset.ok() || !size.ok() || *offset < 0 || *size < 0) continue;
        const auto bytes = sub_slice(file, uint64_t{data} + static_cast<uint64_t>(*offset),
                                     static_cast<uint64_t>(*size), "pvar block");
        // The bytes are copied, so the patches below change the block and not the file.
        if (bytes.ok()) blocks[k].emplace(bytes->begin(), bytes->end());
    }
    auto block_of = [&](int32_t p) -> std::vector<uint8_t>* {
        if (p < 0 || static_cast<uint64_t>(p) >= blocks.size() || !blocks[p]) return nullptr;
        return &*blocks[p];
    };

    // Maps each instance index to its index among the spawned ones, or -1. Flags 1, 0, 1 give 0,
    // -1, 1, so a link to instance 2 becomes 1 and a link to instance 1 becomes -1.
    std::vector<int32_t> spawn_map;
    int32_t spawned = 0;
    for (size_t i = 0; i < instances.size(); ++i) {
        const bool kept = i >= keep.size() || keep[i] != 0;
        spawn_map.push_back(kept ? spawned++ : -1);
    }

    for (const auto& link : fixups.moby_links) {
        auto* block = block_of(link.pvar);
        if (!block) continue;
        QZ_TRY(uint64_t at, fixup_field(link, *block));
        const int32_t v = get_i32(*block, at);
        // Negative links refer to no instance and stay as stored; an index past the instances
        // becomes -1.
        if (v < 0) continue;
        const int32_t mapped = static_cast<size_t>(v) < spawn_map.size() ? spawn_map[v] : -1;
        set_u32(*block, at, static_cast<uint32_t>(mapped));
    }
    // Pointer fix-ups are only checked to lie inside their block; their values are left alone.
    for (const auto& fix : fixups.pointer_fixups) {
        auto* block = block_of(fix.pvar);
        if (!block) continue;
        QZ_CHECK(fixup_field(fix, *block));
    }
    // Written after the links, so a shared data value wins where both name the same field.
    QZ_TRY(auto links, read_shared_data_links(file));
    for (const auto& link : links) {
        auto* block = block_of(link.pvar);
        if (!block) continue;
        QZ_CHECK(check_range(*block, link.offset, 4, "pvar fixup field"));
        set_u32(*block, link.offset, link.value);
    }
    return blocks;
}

// Instances past the end of the keep flags count as spawned, so no flags at
// all keep every instance.
FResult<PvarBlocks> read_all_pvar_blocks(Bytes file) { return read_pvar_blocks(file, {}); }

// More lenient than read_pvar_blocks: a link with a negative offset or one outside the block is
// skipped, not reported. The mapper receives the index the block holds now. In blocks from
// read_all_pvar_blocks, remapping leaves valid instance indexes unchanged, because every instance
// counts as spawned.
FResult<void> apply_pvar_fixups(std::span<const PvarMoby> mobys, Bytes file, const MobyIndexMapper& mapper) {
    QZ_TRY(auto fixups, read_pvar_fixup_lists(file));
    for (const auto& moby : mobys) {
        if (!moby.block) continue;
        auto& block = *moby.block;
        for (const auto& link : fixups.moby_links) {
            if (link.pvar != moby.pvar_index || link.offset < 0) continue;
            const uint64_t at = static_cast<uint64_t>(link.offset);
            if (!in_bounds(block.size(), at, 4)) continue;
            const int32_t v = get_i32(block, at);
            if (v < 0) continue;
            // An instance the mapper has no answer for is stored as -1, the same value
            // read_pvar_blocks writes for one that is not spawned.
            set_u32(block, at, static_cast<uint32_t>(mapper(v).value_or(-1)));
        }
    }
    return {};
}

}  // namespace qz::formats
