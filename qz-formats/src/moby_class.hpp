// Moby classes: the 72-byte class header and the packet groups, skeleton,
// common transforms and sequence pointers it leads to; the walk over a level
// core's class table; and the small helpers used around classes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/bytes.hpp"
#include "qz-formats/src/moby_anim.hpp"
#include "qz-formats/src/moby_packet.hpp"
#include "qz-formats/src/ps2_float.hpp"
#include "qz-formats/src/wad.hpp"  // is_wad, for the class blobs

namespace qz::formats {

// Four rows of four console floats, row-vector convention: a point maps to
// x * row0 + y * row1 + z * row2 + row3.
using PoseMatrix = std::array<Ps2Float, 16>;

PoseMatrix identity_matrix();

struct MobyClass {
    std::vector<uint32_t> sequence_pointers;  // a value below 1 (signed) is no sequence
    std::vector<MobyPacket> packets0, packets1, metal_packets;
    std::vector<PoseMatrix> skeleton;                       // one per joint, as stored
    std::vector<std::array<uint8_t, 16>> common_transforms;  // rest translation and parent word
    std::array<uint8_t, 72> header{};

    uint8_t joint_count() const { return header[8]; }
};

// One entry of the level core's moby class table (32 bytes).
struct MobyClassTableEntry {
    std::array<uint8_t, 32> bytes{};
    int32_t offset() const;
    int32_t class_id() const;
};

struct LevelMobyClass {
    MobyClass cls;
    MobyClassTableEntry entry;
    int32_t class_id = 0;
};

// `second_game` selects the second game's packet layouts.
FResult<MobyClass> read_moby_class_header(bool second_game, Bytes data);
FResult<MobyClass> parse_moby_class(Bytes data);

// Each used entry of the class table, read from its "moby_class/" block.
FResult<std::vector<LevelMobyClass>> load_moby_class_blob(std::span<const CoreBlock> blocks,
                                                          std::span<const MobyClassTableEntry> table, Bytes core,
                                                          bool second_game);

// The class block of a table entry, or the walk's error. Shared by the
// collision and shadow walks.
FResult<Bytes> moby_class_block(std::span<const CoreBlock> blocks, const MobyClassTableEntry& entry, Bytes core);

// The second game's stand-alone mesh: replaces the target's packet groups and
// its header bytes 4..7.
FResult<void> read_moby_mesh(bool second_game, Bytes buffer, MobyClass& target);

// One entry per pointer: empty for a pointer below 1 (signed), else the
// sequence at that offset (packed frames not allowed).
FResult<std::vector<std::optional<MobySequence>>> parse_moby_sequences(Bytes data,
                                                                       std::span<const uint32_t> pointers);

void copy_mat4(PoseMatrix& destination, const PoseMatrix& source);

// The optional image of a level core at `image_offset`.
struct CoreImage {
    Bytes pixels;
    int32_t width = 0, height = 0;
    uint32_t word8 = 0, word12 = 0;
};
std::optional<CoreImage> read_core_image(int32_t image_offset, Bytes data);

}  // namespace qz::formats
