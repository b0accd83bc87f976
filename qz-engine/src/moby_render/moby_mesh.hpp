// The meshes of a moby class: its packet lists turned into GPU meshes split by
// texture and packet kind (textured), or by slot code and reflection flag
// (metal), with the palette-skinning words every vertex carries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/src/material.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/src/moby/moby_packet.hpp"

namespace qz::engine {

// Vertex attribute ids and shader locations of moby meshes.
inline constexpr uint32_t kMobySkinAttribute = 0x4D4F4231;
inline constexpr uint32_t kMobyVidAttribute = 0x4D4F4232;
inline constexpr uint32_t kMobySkinLocation = 2;
inline constexpr uint32_t kMobyVidLocation = 3;
inline constexpr uint32_t kMobyGrey = 0x80808080u;
inline constexpr size_t kMobyInstanceBytes = 208;
inline constexpr size_t kMobyLodRecordBytes = 64;

// How a moby's textured meshes blend: the layers its materials draw in.
enum class MobyBlend : uint8_t { Plain = 0, Translucent = 1, Fading = 2, Additive = 3 };
const char* moby_blend_name(MobyBlend b);

struct MobyMeshEntry {
    platform::Handle<platform::Mesh> mesh;
    int64_t texture = -1;  // -1 untextured
    uint64_t triangles = 0;
    uint8_t alpha_min = 128, alpha_max = 128;
    bool second_kind = false;
    bool class_flag = false;
};

struct MobyMetalMeshEntry {
    platform::Handle<platform::Mesh> mesh;
    uint64_t triangles = 0;
    int32_t slot_code = -2;  // -2 or -3
    bool reflection = false;
    bool class_flag = false;
};

template <class Entry>
struct MobyMeshBuild {
    std::vector<Entry> entries;
    uint8_t max_joint = 0;
};

// What a mesh build reads of a class besides its packets.
struct MobyClassMeshInfo {
    std::array<uint8_t, 16> textures{};  // 255: none
    bool class_flag = false;
};
MobyClassMeshInfo moby_class_mesh_info(const formats::LevelMobyClass& c);

// The joint count of a vertex as the builders use it: at most 3.
uint8_t moby_vertex_joint_count(const formats::MobyVertex& v);
// The four MobySkin words of a vertex (word 3 the colour); `rigid` puts a
// joint count of 0 in word 0; `second_kind` sets bit 24.
std::array<uint32_t, 4> moby_skin_words(const formats::MobyVertex& v, bool rigid, bool second_kind, uint32_t colour);

// Per packet, per vertex: the leading own vertices take the packet's colour
// list (grey past its end) and store it in their slot; every vertex from the
// first reused one on takes its slot's colour. One 512-slot table serves the
// whole list.
std::vector<std::vector<uint32_t>> packet_vertex_colours(std::span<const formats::MobyPacket> packets);

// A triangle naming a vertex past its packet's vertices is skipped.
MobyMeshBuild<MobyMeshEntry> build_moby_packet_mesh(const MobyClassMeshInfo& info,
                                                    std::span<const formats::MobyPacket> packets, bool rigid,
                                                    uint8_t first_kind_count, platform::Meshes& meshes);
// The class's low-detail list, every packet of the first kind: rigid unless
// the class says the list is skinned.
MobyMeshBuild<MobyMeshEntry> build_moby_low_mesh(const formats::LevelMobyClass& c, platform::Meshes& meshes);
MobyMeshBuild<MobyMetalMeshEntry> build_moby_metal_mesh(const MobyClassMeshInfo& info,
                                                        std::span<const formats::MobyPacket> packets,
                                                        platform::Meshes& meshes);

// The largest joint index over the main and metal lists' vertices (each
// vertex's first max(joint count, 1) joints); 0 without vertices.
uint8_t moby_max_joint_index(const formats::MobyClass& c);

}  // namespace qz::engine
