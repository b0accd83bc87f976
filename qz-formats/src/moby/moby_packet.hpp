// Moby mesh packets: one VIF command list plus a vertex table each, as the
// console streamed them to its vector unit. A packet group shares a vertex
// cache, the skinning slots and the texture in force from packet to packet.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/moby/moby_skin.hpp"

namespace qz::formats {

// One 16-byte entry of a class's packet table.
struct MobyPacketEntry {
    uint32_t vif_offset = 0;
    uint16_t vif_qwords = 0;  // list length in 16-byte units
    uint16_t unused = 0;
    uint32_t vertex_table_offset = 0;
    // End of the vertex table area in 16-byte units (second game: end of the
    // vertex data; first game: end of the RGBA multipliers).
    uint8_t area_end = 0;
    uint8_t transfer_eighths = 0;    // ceil(3 * transfer count / 8)
    uint8_t transfer_quarters = 0;   // ceil(transfer count / 4)
    uint8_t transfer_count = 0;

    static MobyPacketEntry from_bytes(const std::array<uint8_t, 16>& b);
};

// Where a vertex sits in its packet.
enum MobyPositionClass : uint8_t {
    kMobyTwoWay = 1,
    kMobyThreeWay = 2,
    kMobyMain = 3,
    kMobyMetal = 4,
};

// Where an output vertex came from; 2 marks an empty cache entry.
enum MobyVertexSource : uint8_t { kMobyOwnVertex = 0, kMobyDuplicate = 1, kMobyEmptyCacheEntry = 2 };

struct MobyVertex {
    std::array<uint8_t, 8> commands{};  // regular: record bytes 0..7; metal: bytes 8..15
    uint32_t st = 0;                    // the packet's ST pair (two u16); 0 for metal
    std::array<uint8_t, 4> position{};  // regular: bytes 10..13; metal: bytes 0..3
    uint16_t last_position = 0;         // regular: bytes 14..15; metal: bytes 4..5
    uint16_t id = 0;                    // vertex id, cache slot of a duplicate, or metal running index
    uint8_t blend_kind = 0;
    std::array<uint8_t, 3> joints{};
    std::array<uint16_t, 3> weights{};
    uint8_t normal0 = 0;  // regular: byte 8; metal: byte 6
    uint8_t normal1 = 0;  // regular: byte 9; metal: byte 7
    uint8_t position_class = 0;
    uint8_t source = kMobyOwnVertex;

    void set_blend(const JointBlend& b);
    JointBlend blend() const;
    friend bool operator==(const MobyVertex&, const MobyVertex&) = default;
};

struct MobyTriangle {
    uint32_t a = 0, b = 0, c = 0;  // indexes into the packet's vertices
    uint32_t texture = 0;          // the texture word in force
    friend bool operator==(const MobyTriangle&, const MobyTriangle&) = default;
};

struct MobyMatrixTransfer {
    uint8_t joint = 0;
    uint8_t address = 0;
};

inline constexpr uint32_t kMobyNoTexture = 0xffffffff;

struct MobyPacket {
    MobyPacketEntry entry;
    std::vector<MobyMatrixTransfer> matrix_transfers;
    std::vector<uint16_t> duplicate_words;
    std::vector<uint8_t> vertex_data;      // metal: the metal vertex records
    std::vector<uint8_t> rgba_multipliers;  // first game only
    std::vector<MobyVertex> vertices;
    std::vector<std::array<uint16_t, 2>> st_pairs;
    std::vector<uint8_t> index_bytes;
    std::vector<uint8_t> secret_indices;
    std::vector<uint32_t> textures;  // one per ad-gif block
    std::vector<MobyTriangle> triangles;
    std::array<uint32_t, 8> vertex_table{};  // the vertex table header, widened
    std::array<uint32_t, 4> metal_header{};
    uint32_t start_texture = kMobyNoTexture;
    uint32_t empty_duplicates = 0;
    bool metal = false;
};

// What the packets of one group share, created fresh for every group.
struct PacketGroupState {
    std::array<MobyVertex, 512> cache;
    SkinSlots slots;
    uint32_t texture = kMobyNoTexture;

    PacketGroupState();
};

// One packet; `data` is the class block (or the armour mesh buffer).
FResult<MobyPacket> read_moby_vif_list(bool second_game, Bytes data, const MobyPacketEntry& entry, bool metal,
                                       PacketGroupState& group);

// Entries first .. first + count - 1 of the packet table at `table_offset`,
// read in order with one fresh group state.
FResult<std::vector<MobyPacket>> read_packet_group(bool second_game, Bytes data, uint64_t table_offset,
                                                   uint32_t first, uint32_t count, bool metal);

}  // namespace qz::formats
