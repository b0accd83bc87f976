// Moby classes: the 72-byte class header and the packet groups, skeleton,
// common transforms and sequence pointers it leads to; the walk over a level
// core's class table; and the small helpers used around classes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/moby_packet.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-formats/src/containers/wad.hpp"  // is_wad, for the class blobs

namespace qz::formats {

Ps2Mat4 identity_matrix();

struct MobyClass {
    std::vector<uint32_t> sequence_pointers;  // a value below 1 (signed) is no sequence
    std::vector<MobyPacket> packets0, packets1, metal_packets;
    std::vector<Ps2Mat4> skeleton;                          // one per joint, as stored
    std::vector<std::array<uint8_t, 16>> common_transforms;  // rest translation and parent word
    std::array<uint8_t, 72> header{};

    uint8_t joint_count() const { return header[8]; }
};

struct LevelMobyClass {
    MobyClass cls;
    Record32 entry;  // the class table entry
    int32_t class_id = 0;
};

// `second_game` selects the second game's packet layouts.
FResult<MobyClass> read_moby_class_header(bool second_game, Bytes data);
FResult<MobyClass> parse_moby_class(Bytes data);

// Each used entry of the core's class table, read from its "moby_class/"
// block with the core's layout flag.
FResult<std::vector<LevelMobyClass>> load_moby_class_blob(const CoreHeader& header, Bytes core);

// A hero gadget's class, unpacked from its WAD stream.
struct GadgetClass {
    ByteBuffer bytes;  // the unpacked class block
    MobyClass cls;
    Record16 gadget_entry;  // +0 stream offset, +4 class id, +8 stream size
    Record32 class_entry;   // the moby class table entry of the same class id
    int32_t class_id = 0;
};

// Each entry of the core's gadget table, its stream taken from `data`.
FResult<std::vector<GadgetClass>> load_gadget_classes(const CoreHeader& header, Bytes data);

// The class block of a table entry (offset at 0, class id at 4), or the
// walk's error. Shared by the collision and shadow walks.
FResult<Bytes> moby_class_block(std::span<const CoreBlock> blocks, const Record32& entry, Bytes core);

// The second game's stand-alone mesh: replaces the target's packet groups and
// its header bytes 4..7.
FResult<void> read_moby_mesh(bool second_game, Bytes buffer, MobyClass& target);

// One entry per pointer: empty for a pointer below 1 (signed), else the
// sequence at that offset (packed frames not allowed).
FResult<std::vector<std::optional<MobySequence>>> parse_moby_sequences(Bytes data,
                                                                       std::span<const uint32_t> pointers);

// The rotation of the three angles; flags bit 0x8000 mirrors it by negating
// the first three lanes of row 1 (a zero becomes +0).
Ps2Mat34 moby_rotation_matrix(const Ps2Vec& rotation, uint32_t flags);

void copy_mat4(Ps2Mat4& destination, const Ps2Mat4& source);

// The optional image of a level core at `image_offset`.
struct CoreImage {
    Bytes pixels;
    int32_t width = 0, height = 0;
    uint32_t word8 = 0, word12 = 0;
};
std::optional<CoreImage> read_core_image(int32_t image_offset, Bytes data);

}  // namespace qz::formats
