// The mobys a level places (the gameplay file's 120-byte instance records) and
// their private-variable ("pvar") blocks, with the moby links inside those
// blocks remapped to the mobys that are actually spawned.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/raw_record.hpp"

namespace qz::formats {

inline constexpr uint32_t kMobyInstanceSize = 120;

struct MobyInstanceRecord : RawRecord<kMobyInstanceSize> {
    uint32_t slot_key() const { return u32(4); }
    uint32_t rule_flags() const { return u32(8); }
    int32_t instance_id() const { return i32(12); }
    int32_t first_value() const { return i32(16); }
    int32_t second_value() const { return i32(20); }
    // Entry in the pvar table; negative: no pvar block.
    int32_t pvar_index() const { return i32(88); }
};

// {pvar index, byte offset inside that pvar block}.
struct PvarRef {
    int32_t pvar = 0;
    int32_t offset = 0;
    bool operator==(const PvarRef&) const = default;
};

struct PvarFixupLists {
    std::vector<PvarRef> moby_links;
    std::vector<PvarRef> pointer_fixups;
};

// Indexed by pvar index; none where the block is absent or unreadable. An
// index at or beyond the end is absent too.
using PvarBlocks = std::vector<std::optional<std::vector<uint8_t>>>;

FResult<std::vector<MobyInstanceRecord>> read_moby_instance_records(Bytes file);
// A fix-up list through its header word (80: moby links, 92: pointer fix-ups).
FResult<std::vector<PvarRef>> read_pvar_list(Bytes file, uint64_t header_byte);
FResult<PvarFixupLists> read_pvar_fixup_lists(Bytes file);
// `keep` holds one byte per instance (0: not spawned); instances past its end
// count as spawned.
FResult<PvarBlocks> read_pvar_blocks(Bytes file, std::span<const uint8_t> keep);
FResult<PvarBlocks> read_all_pvar_blocks(Bytes file);

// One moby for `apply_pvar_fixups`: its pvar index and its block (null: none),
// changed in place.
struct PvarMoby {
    int32_t pvar_index = -1;
    std::vector<uint8_t>* block = nullptr;
};
// Maps a moby index (not negative) to its replacement, or none.
using MobyIndexMapper = std::function<std::optional<int32_t>(int32_t)>;
// Applies the moby links again with the caller's mapping; links that do not
// fit are skipped without a report.
FResult<void> apply_pvar_fixups(std::span<const PvarMoby> mobys, Bytes file, const MobyIndexMapper& mapper);

}  // namespace qz::formats
