// The particle and effect banks of a level core: the 8-bit indexed textures
// of "part_bank" and "fx_bank" described by the core index's part_textures
// and fx_textures tables, and the particle definitions (part_defs).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/containers/raw_record.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::formats {

struct PartDefs {
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> blob;
    uint32_t count = 0;
    uint32_t word4 = 0;        // carried unchanged
    uint32_t blob_offset = 0;  // from the header
    int32_t blob_length = 0;
};

struct ParticleBanks {
    std::vector<Record16> part_records;  // palette, (unread), pixels, size
    std::vector<RgbaPicture> part_textures;
    PartDefs part_defs;
    std::vector<Record16> fx_records;  // palette, pixels, width, height
    std::vector<std::optional<RgbaPicture>> fx_textures;
};

// Where the core header keeps the two texture tables and the definitions
// (counts, and offsets into the core index).
struct ParticleBankTables {
    int32_t part_count = 0, part_offset = 0;
    int32_t fx_count = 0, fx_offset = 0;
    int32_t part_defs_offset = 0;
};
ParticleBankTables particle_bank_tables(const CoreHeader& header);

// `tables` is the buffer the tables and part_defs lie in (the core index);
// `banks` the buffer the named bank blocks index (the core data).
// The FX texture table alone (palette, pixels, width, height each), empty when
// the header gives it no count or offset.
FResult<std::vector<Record16>> read_fx_texture_records(const CoreHeader& header, Bytes tables);
FResult<ParticleBanks> parse_particle_banks(const CoreHeader& header, Bytes tables, Bytes banks);
FResult<PartDefs> read_part_defs(Bytes data, int32_t offset);

}  // namespace qz::formats
