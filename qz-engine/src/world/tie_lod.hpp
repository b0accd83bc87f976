// The ties' levels of detail: every frame each tie instance gets one 32-byte
// record (level of detail, fog, morph and wind sway, or "not drawn") from its
// bounding sphere, the camera, the occlusion mask and its class's switch
// distances. The records, followed by the world lights' words and table,
// make the LOD buffer that every tie material binds.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"
#include "qz-formats/src/level/level_settings.hpp"
#include "qz-formats/src/level/occlusion.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::engine {

// A console word as the host float handed to drawing: the exponent 255,
// finite on the console, becomes the largest host magnitude.
inline float host_float(formats::Ps2Float x) { return formats::ps2_to_ieee(x).to_host(); }

struct TieInstanceInfo {
    bool sway = false;
    uint16_t sway_mode = 0;
    std::array<float, 3> base{};    // translation, console axes
    std::array<float, 4> sphere{};  // centre (console axes) and radius
    float draw_distance = 0.0f;     // at most 720; 0 without class
    std::array<float, 3> lod_distances{};
};

struct TieLodRecord {
    uint32_t word = 3;  // bits 0-7 level of detail (3: not drawn), bits 8-15 fog
    float t = 0.0f;
    float w = 0.0f;
    float weight = 0.0f;
    std::array<float, 2> sway{};
    std::array<uint32_t, 2> zero{};
    friend bool operator==(const TieLodRecord&, const TieLodRecord&) = default;
};
static_assert(sizeof(TieLodRecord) == 32);

// Occluded, culled, LOD 0, LOD 0 morphing, LOD 1 (morphing), LOD 2.
using TieLodCounts = std::array<uint64_t, 6>;
enum TieLodCount : size_t { kTieOccluded, kTieCulled, kTieLod0, kTieLod0Morph, kTieLod1, kTieLod2 };

// The camera in render axes (y up): its translation and its right, up and
// backward axes; the frustum slopes.
struct TieCamera {
    std::array<float, 3> position{}, right{}, up{}, back{};
    float tan_x = 0.63f, tan_y = 0.48825f;
};

// What a frame's records depend on besides the instance.
struct TieLodFrame {
    TieCamera camera;
    const formats::OcclusionMask* mask = nullptr;  // no occlusion frame: nothing occluded
    float detail_factor = 1.0f;
    bool cap = false;  // draw distances capped at 144
    uint32_t tick = 0;
    formats::LevelFog fog;
    bool lod_off = false;
    bool sway = true;
};

// One instance's record and the count it falls in.
TieLodRecord tie_lod_record(const TieInstanceInfo& info, uint16_t occlusion_word, uint32_t index,
                            const TieLodFrame& frame, TieLodCount& count);
// The fog value 0 to 255 at depth e, in the console's arithmetic.
uint32_t tie_fog_value(const formats::LevelFog& fog, float e);

// "tie LODs: occluded {}, culled {}, LOD0 {} + {} morphing, LOD1 {} (morphing), LOD2 {}"
std::string tie_lods_line(const TieLodCounts& c);

struct TieLodState {
    std::vector<TieInstanceInfo> infos;
    std::vector<uint16_t> occlusion_words;
    std::vector<std::vector<platform::Entity>> instance_entities;
    std::vector<uint8_t> visible;
    // Per instance {0xffff, 0, 0, 0}, then the 256-byte point-light table.
    std::vector<uint8_t> tail;
    platform::Handle<platform::StorageBuffer> buffer;
    TieLodCounts last_counts;
    formats::LevelFog fog;
    bool lod_off = false;   // QZ_TIE_LOD = "0"
    bool cpu_cull = true;   // QZ_TIE_CPU_CULL = "0" turns it off
    bool sway = true;       // QZ_SWAY = "0" turns it off

    size_t count() const { return infos.size(); }
    void set_instance_entities(size_t index, std::vector<platform::Entity> entities);
    // World lights' words (one per instance, as far as both go) and their
    // table (at most 256 bytes) into the tail, then into the buffer when its
    // tail differs.
    void write_world_light_words(std::span<const uint16_t> words, std::span<const uint8_t> block,
                                 platform::StorageBuffers& buffers);
};

// Stops the program unless there is one occlusion word per instance.
TieLodState tie_lod_state_new(std::vector<TieInstanceInfo> infos, std::vector<uint16_t> occlusion_words,
                              const formats::LevelFog& fog, platform::StorageBuffers& buffers);

// Every record of a frame into `records`; the counts of the frame.
TieLodCounts tie_lod_records(const TieLodState& state, const TieLodFrame& frame, std::vector<TieLodRecord>& records);

// PostUpdate, after OcclusionSet and before visibility propagation.
platform::System update_tie_lods();

// Non-zero while the draw distances are capped (the missile view writes it
// first in the frame); read by the moby and tie level-of-detail code in the
// same frame.
extern std::atomic<uint8_t> missile_view_active;

}  // namespace qz::engine
