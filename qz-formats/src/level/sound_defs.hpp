// Where and how a level uses its sounds: the sound definitions of the level,
// of each moby class and of the gadget classes with the remapping of their
// sound numbers onto the level's bank, the placed sound instances with their
// private variables, and the environment sample points.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"

namespace qz::formats {

// The core header word that holds the level sound block's offset in the core
// data (signed; below 1: the level has none).
inline constexpr size_t kCoreSoundBlockWord = 124;

inline constexpr uint64_t kSoundDefSize = 32;

struct SoundDef {
    float near_distance = 0;
    float far_distance = 0;
    int32_t volume_far = 0;
    int32_t volume_near = 0;
    int32_t bend_low = 0;
    int32_t bend_high = 0;
    uint8_t follows_owner = 0;
    uint8_t falloff = 0;
    int16_t bank_sound = -1;  // index in the level's bank, -1 none
    int32_t extra = 0;
    friend bool operator==(const SoundDef&, const SoundDef&) = default;
};
// The definition's 32 bytes as they stand on disc.
SoundDef sound_def_from(Bytes b32);
std::array<uint8_t, 32> sound_def_bytes(const SoundDef& d);

struct ClassSoundEntry {
    std::vector<uint16_t> remap;
    std::vector<SoundDef> defs;
    int32_t class_id = 0;
    bool present = false;  // the class's definitions were looked for in its header
    uint8_t count = 0;     // the header's definition count, when present
    friend bool operator==(const ClassSoundEntry&, const ClassSoundEntry&) = default;
};

struct LevelSoundDefs {
    std::vector<SoundDef> level_defs;
    std::vector<uint16_t> remap;
    std::vector<ClassSoundEntry> class_sounds;  // one per class table entry
    friend bool operator==(const LevelSoundDefs&, const LevelSoundDefs&) = default;
};

// `class_data` holds the class headers at the class table's offsets.
FResult<LevelSoundDefs> read_level_sound_defs(Bytes core, const CoreHeader& header, Bytes class_data);

struct GadgetSoundClass {
    int32_t class_id = 0;
    Bytes header;
};
FResult<void> apply_gadget_sound_defs(LevelSoundDefs& defs, std::span<const GadgetSoundClass> gadgets);

// Kind 1: the first class entry of that class id; any other kind: the level's.
std::optional<SoundDef> find_sound_def(const LevelSoundDefs& defs, int32_t kind, int32_t class_id, uint64_t index);

inline constexpr uint64_t kSoundInstanceSize = 144;

struct SoundInstance {
    std::array<float, 16> matrix{};  // row 3 holds the position
    std::array<float, 12> inverse{};
    int32_t pvar_index = -1;
    float range = 0;
    std::array<float, 3> rotation{};
    int16_t o_class = 0;  // 0, 1, 2, 5 ambient; 3 reverb zone; 6 music trigger
    int16_t m_class = 0;
    friend bool operator==(const SoundInstance&, const SoundInstance&) = default;
};

FResult<std::vector<SoundInstance>> read_sound_instances(Bytes gameplay);

struct EnvSamplePoint {
    std::array<float, 3> position{};
    int32_t reverb_depth = 0;
    int32_t music_track = -1;  // negative: none
    uint8_t reverb_type = 0;
    uint8_t reverb_delay = 0;
    uint8_t reverb_feedback = 0;
    uint8_t reverb_enable = 0;
    friend bool operator==(const EnvSamplePoint&, const EnvSamplePoint&) = default;
};

FResult<std::vector<EnvSamplePoint>> read_env_sample_points(Bytes gameplay);

using PvarBlock = std::optional<std::vector<uint8_t>>;
// One block per instance, in order; the first error ends the read.
FResult<std::vector<PvarBlock>> instance_pvar_blocks(std::span<const SoundInstance> instances, Bytes gameplay);

// The point in the instance's own axes (no translation), plain f32.
std::array<float, 3> emitter_local_point(const SoundInstance& instance, const std::array<float, 3>& point);

}  // namespace qz::formats
