// The test side's encoder of the moby formats: VIF lists, packets, classes,
// sequences, frames and skeletons, built from small descriptions so that each
// test states only what it is about.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/raw_record.hpp"
#include "qz-formats/src/moby/moby_skin.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"

namespace qz::formats::test {

// A two-way joint blend of slots a and b with weights wa and wb.
inline JointBlend two_joints(uint8_t a, uint8_t b, uint16_t wa, uint16_t wb) { return JointBlend{2, a, b, 0, wa, wb, 0}; }

// ---- VIF lists

uint32_t vif_code(uint8_t cmd, uint8_t num, uint16_t imm = 0);
// An unpack code followed by `data`, padded with zeros to a multiple of 4.
void vif_unpack_to(ByteWriter& w, uint8_t cmd, uint8_t num, std::span<const uint8_t> data);

// The three unpacks of a moby packet's list.
void vif_st(ByteWriter& w, const std::vector<std::array<uint16_t, 2>>& pairs, uint8_t cmd = 0x65);
void vif_indices(ByteWriter& w, uint8_t first_secret, const std::vector<uint8_t>& indices, uint8_t cmd = 0x6e);
// One 64-byte ad-gif block per texture word; secret k goes to byte 16k + 12.
void vif_adgif(ByteWriter& w, const std::vector<uint32_t>& textures, const std::vector<uint8_t>& secrets,
               uint8_t cmd = 0x6c);

// ---- Packets

// One regular vertex. Byte 0 and bit 0 of byte 1 of the record are where the
// packet stores other vertices' ids, so the encoder owns them.
struct VertexSpec {
    std::array<uint8_t, 8> cmd{};  // b0 is ignored
    uint8_t normal0 = 0, normal1 = 0;
    std::array<uint8_t, 6> pos{};  // record bytes 10..15
    uint16_t id = 0;               // 9 bits
};

struct PacketSpec {
    std::vector<uint8_t> vif;  // the command list (padded to 16 bytes by the encoder)
    std::vector<std::pair<uint8_t, uint8_t>> transfers;  // (joint, slot address)
    std::vector<VertexSpec> two_way, three_way, main;
    std::vector<uint16_t> duplicates;
    int epilogue = 1;  // vertex records beyond the real vertices (valid: 1 to 6)
    std::vector<std::array<uint8_t, 16>> metal_vertices;
    uint32_t metal_words[3] = {0, 0, 0};  // the metal header's carried words
    bool metal = false;
    // Deliberate damage.
    std::optional<uint8_t> entry_transfer_count, entry_eighths, entry_quarters;
    std::optional<uint32_t> table_transfer_count;
    std::optional<uint32_t> metal_count;
    int multiplier_delta = 0;  // bytes added to the RGBA multiplier blob
    bool end_before_data = false;  // end of vertex data below its offset
};

// A small valid packet: three vertices bound to `joint`, one triangle.
PacketSpec single_joint_packet(uint8_t joint);
// A small valid metal packet: three vertices bound to `joint`, one triangle.
PacketSpec metal_packet(uint8_t joint);

// Appends the packet's VIF list and vertex table to `w` (16-byte aligned) and
// returns its packet table entry.
std::array<uint8_t, 16> append_packet(ByteWriter& w, const PacketSpec& p, bool second_game);

// ---- Animation

struct FrameSpec {
    float step = 1.0f;
    uint16_t word4 = 0;
    std::vector<std::array<int16_t, 4>> quats;
    // Scale records: x, y, z (unsigned, 4096 = 1.0), joint, kind byte (0x80: local).
    std::vector<std::array<uint16_t, 5>> scales;
    // Translation records: x, y, z (signed), joint.
    std::vector<std::array<int16_t, 4>> translations;
};
// A raw frame: 16-byte header and its payload.
std::vector<uint8_t> encode_frame(const FrameSpec& f);

struct SequenceSpec {
    std::vector<FrameSpec> frames;
    std::vector<uint32_t> triggers;
    uint8_t flags = 0;
    float step = 0.0f;
    std::array<uint8_t, 16> head{};
};
// A sequence whose frames follow its trigger list; frame pointers count from
// `base`, the sequence's offset in the buffer that will hold it.
std::vector<uint8_t> encode_sequence(const SequenceSpec& s, uint32_t base);

// ---- Classes

// A common transform: the rest translation and the parent word.
struct CommonSpec {
    float x = 0, y = 0, z = 0;
    uint32_t parent = 0;
};

struct ClassSpec {
    bool second_game = false;
    std::vector<PacketSpec> group0, group1, metal;
    std::optional<uint8_t> first_metal;  // default: after groups 0 and 1
    uint8_t joint_count = 0;
    std::vector<std::array<float, 16>> skeleton;   // written when not empty
    std::vector<CommonSpec> common;
    std::vector<std::optional<SequenceSpec>> sequences;  // nullopt: a pointer of 0
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> joint_lists;
    std::optional<std::vector<uint8_t>> shadow;     // shadow block bytes (a multiple of 16)
    std::optional<std::vector<uint8_t>> collision;  // collision blob bytes
    std::array<uint8_t, 72> header_extra{};  // bytes not written by the encoder are taken from here
};

std::vector<uint8_t> encode_class(const ClassSpec& c);

// An entry of a level core's moby class table: block offset and class id.
Record32 class_table_entry(int64_t offset, int32_t id);

// Joint word naming joint k as the parent.
inline uint32_t parent_word(uint32_t k) { return 0x70000000u + 64u * k; }

}  // namespace qz::formats::test
