// The tfrags' levels of detail: every frame each tfrag gets one mode word
// (culled, clipped, or one of six steps of detail and morph) from its
// bounding sphere and cube, the camera, the occlusion mask and three switch
// distances derived from the level's LOD scale. The words, with the light
// words and the point-light table of the world lights, live in one storage
// buffer, the LOD buffer, that every tfrag material binds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-formats/src/level/occlusion.hpp"
#include "qz-formats/src/world/tfrag.hpp"

namespace qz::engine {

struct LevelData;
struct TfragMaterial;

// The cube corners (console units, x, y, z each) and the bounding sphere
// (centre x, y, z and radius, raw units) of one tfrag.
struct TfragBounds {
    std::array<float, 24> corners{};
    std::array<float, 4> sphere{};
};
// The cube's signed 16-bit values × 64, the fourth word of each corner skipped.
std::array<float, 24> tfrag_cube_corners(const std::array<std::array<int16_t, 4>, 8>& cube);

// The LOD radius and the flag that forces mode 6.
struct TfragLodInfo {
    float lod_radius = 0.0f;
    uint8_t lod2_flag = 0;
};
// Where the level keeps these two fields is not said: the bounding sphere's
// radius is taken as the LOD radius and the flag is left clear.
struct TfragLodInfoFromBounds {
    static TfragLodInfo of(const formats::Tfrag& tfrag);
};

// The mode words and the name of each in the statistics line.
inline constexpr std::array<uint32_t, 8> kTfragModes = {0, 2, 6, 8, 10, 14, 16, 20};

// The camera in console axes: position in raw units, right, up and forward
// (into the view) axes; the frustum slopes and the far distance.
struct TfragCamera {
    std::array<float, 3> position{}, right{}, up{}, forward{};
    float tan_x = 0.63f, tan_y = 0.48825f, far = 745472.0f;
};
using TfragSwitchDistances = std::array<int32_t, 3>;

// A float to a signed 32-bit integer, truncated: NaN is 0, values beyond the
// range the nearest end of it.
int32_t saturating_i32(float v);
// trunc(k · L · 1024) for k = 6, 4, 2.
TfragSwitchDistances tfrag_switch_distances(float lod_scale);
// The distances of a detail level: the level's own for Original, else
// trunc(k · L · m · 1024) with m = 2, 4, 1000.
TfragSwitchDistances tfrag_switch_distances_for(DetailLevel detail, float lod_scale,
                                                const TfragSwitchDistances& original);

uint32_t tfrag_lod_mode(const TfragBounds& bounds, const TfragLodInfo& info, const TfragCamera& camera,
                        const TfragSwitchDistances& d);

// The eight counters (culled with the occluded, clip, 6, 8, 10, 14, 16, 20)
// and the occluded ones.
struct TfragModeCounts {
    std::array<uint64_t, 8> counts{};
    uint64_t occluded = 0;
};
// One mode per tfrag into `modes` (as long as `bounds`): the occlusion gate
// first when a mask is given (a missing mapping word counts as 0x7f80),
// then tfrag_lod_mode, then 20 for every drawn mode when LOD is off.
void tfrag_lod_modes(std::span<const TfragBounds> bounds, std::span<const TfragLodInfo> info,
                     std::span<const uint16_t> words, const formats::OcclusionMask* mask, const TfragCamera& camera,
                     const TfragSwitchDistances& d, bool lod_off, std::span<uint32_t> modes, TfragModeCounts& counts);

struct TfragLodState {
    std::vector<TfragBounds> bounds;
    std::vector<TfragLodInfo> info;
    std::vector<uint16_t> occlusion_words;
    // The light part of the LOD buffer: count light words (0x0000ffff at
    // first), then the 256-byte point-light table (zero).
    std::vector<uint8_t> light_part;
    platform::Handle<platform::StorageBuffer> lod_buffer;
    std::array<uint32_t, 4> block_header{};
    std::array<uint64_t, 8> last_printed{};
    TfragSwitchDistances distances{};
    bool lod_off = false;  // QZ_LOD = "0"
    // Everything the level's tfrag build made, freed when the level goes.
    std::vector<platform::Handle<platform::StorageBuffer>> buffers;
    std::vector<platform::ImageHandle> images;
    std::vector<platform::Handle<platform::Mesh>> meshes;
    std::vector<platform::Handle<TfragMaterial>> materials;

    size_t count() const { return bounds.size(); }
    float lod_scale() const;
};
// Makes the LOD buffer [count × 0][count × 0x0000ffff][256 × 0] (count at
// least 1), the bounds, the LOD infos, the occlusion words, the header and
// the switch distances; reads QZ_LOD.
TfragLodState tfrag_lod_state_new(const LevelData& level, platform::StorageBuffers& buffers);

// "tfrag modes: culled {} ({} occluded), clip {}, LOD2 {}, 0x8 {}, 0xa {}, 0xe {}, 0x10 {}, 0x14 {}"
std::string tfrag_modes_line(const TfragModeCounts& c);

// The modes of one frame from the first 3D camera into the state's LOD
// buffer (`modes` and `bytes` are scratch); none without a camera.
std::optional<TfragModeCounts> write_tfrag_modes(platform::World& world, TfragLodState& state,
                                                 const formats::OcclusionMask* mask, std::vector<uint32_t>& modes,
                                                 std::vector<uint8_t>& bytes);
// Removes what a tfrag build made (buffers, images, meshes, materials).
void release_tfrag_lod_assets(platform::World& world, const TfragLodState& state);

// PostUpdate, after OcclusionSet: the modes of the frame into the LOD buffer.
platform::System tfrag_mode_system();
// PostUpdate, after FogSet: the LOD fade rows of every tfrag material.
void tfrag_lod_fade_system(platform::World& world);
// The fade rows 0 to 3 and the first value of row 4 for a LOD scale, the
// detail multiplier and the fog (near, far, first and second intensity).
std::array<float, 17> tfrag_lod_fade_rows(float lod_scale, float k, float near, float far, float a, float b);

class TfragLodPlugin : public platform::Plugin {
public:
    std::string name() const override { return "TfragLodPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
