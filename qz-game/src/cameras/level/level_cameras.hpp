// The level's cameras as the follow camera and the tick's camera stage read
// them: each raw camera entry of the level data (its console byte block and
// its 32-byte record, kind first) parsed once into a fixed record that holds
// the parts its kind needs. Every part is absent when its kind does not match,
// its block is too short or its reader rejects the block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/level/camera_params.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-game/src/cameras/level/activation_header.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

// The raw entry: `words[0]` is the kind, `pvar` the byte block (none: empty).
using RawLevelCamera = formats::LevelCamera;

// One section mark of a rail camera's tables: the mark's own value (a gain
// factor or a look-ahead), the length along the path since the previous mark
// and the path segment nearest to the mark.
struct RailSection {
    float w = 0, length = 0, segment = 0;
    friend bool operator==(const RailSection&, const RailSection&) = default;
};

// What the rail camera makes of its record when it takes the camera, kept
// with the record: its rail (a path with segment lengths), the two section
// tables (built once) and whether it started ahead of the hero.
struct CameraRail {
    std::vector<SplinePoint> points;
    // The rail's segment roots, for the nearest-point searches of each tick.
    std::vector<float> roots;
    // Its walk for those searches (made with the roots).
    SplineWalk walk;
    std::vector<RailSection> sections, ref_sections;
    // The reference path and the path the hero rides (its index, -1 none)
    // as splines, made when the camera takes over or he changes paths.
    std::vector<SplinePoint> ref_points, hero_points;
    int64_t hero_path = -1;
    uint8_t tables_built = 0;
    uint8_t camera_ahead = 0;
    friend bool operator==(const CameraRail&, const CameraRail&) = default;
};

// Present for every kind-3 entry: the reader's result (absent when it
// rejects the block), the word at byte 36 and the word at byte 60.
struct CameraKind3Part {
    std::optional<formats::CameraParams3> params;
    int32_t word_36 = -1;  // the i32 at byte 36 when the block holds 40 bytes
    uint32_t word_60 = 0;  // the u32 at byte 60 when the block holds 64 bytes
    CameraRail rail{};
    friend bool operator==(const CameraKind3Part&, const CameraKind3Part&) = default;
};

struct CameraKind8Part {
    uint32_t word_32 = 0;
    std::array<uint8_t, 16> bytes_36{};
    std::array<uint8_t, 16> bytes_52{};
    uint32_t word_68 = 0;
    uint32_t word_72 = 0;
    friend bool operator==(const CameraKind8Part&, const CameraKind8Part&) = default;
};

struct CameraKind19Part {
    std::array<uint32_t, 6> words_32{};  // bytes 32, 36, 40, 44, 48 and 52
    uint8_t byte_56 = 0;
    uint8_t byte_57 = 0;
    uint16_t half_58 = 0;
    std::array<uint32_t, 5> words_60{};  // bytes 60, 64, 68, 72 and 76
    // The u32 at byte 40 as i32: the camera's moby row (0 or more names one).
    int32_t moby_row() const { return static_cast<int32_t>(words_32[2]); }
    // What the selection reads: the hero state and movement kind the fly-by
    // waits for (bytes 48 and 52, negative: any), whether it starts wherever
    // the hero stands (byte 56) and whether it is switched off (byte 57).
    int32_t required_state() const { return static_cast<int32_t>(words_32[4]); }
    int32_t required_kind() const { return static_cast<int32_t>(words_32[5]); }
    uint8_t& standing_trigger() { return byte_56; }
    uint8_t standing_trigger() const { return byte_56; }
    uint8_t& disabled() { return byte_57; }
    uint8_t disabled() const { return byte_57; }
    friend bool operator==(const CameraKind19Part&, const CameraKind19Part&) = default;
};

struct CameraKind20Extension {
    int32_t focus_row = 0;  // byte 80
    uint32_t word_84 = 0;
    friend bool operator==(const CameraKind20Extension&, const CameraKind20Extension&) = default;
};

struct CameraKind21Part {
    uint32_t present = 1;                    // the part's presence word (the race camera's flags)
    uint32_t first_word = 0;                 // byte 32: armed (1 ready, 2 started)
    std::array<int32_t, 3> extra_rows{};     // bytes 36, 40, 44
    uint16_t half_48 = 0;
    uint16_t half_50 = 0;
    std::array<uint32_t, 3> words_52{};      // bytes 52, 56, 60
    friend bool operator==(const CameraKind21Part&, const CameraKind21Part&) = default;
};

struct CameraKind22Part {
    formats::CameraHead head{};
    struct Inline {
        uint32_t word_0 = 0;
        uint16_t half_32 = 0;
        std::array<uint32_t, 6> words{};  // bytes 40, 52, 56, 60, 68 and 72
        friend bool operator==(const Inline&, const Inline&) = default;
    };
    std::optional<Inline> inline_words;  // when the block holds 76 bytes
    friend bool operator==(const CameraKind22Part&, const CameraKind22Part&) = default;
};

struct LevelCamera {
    std::optional<formats::CameraHead> base;
    std::optional<formats::CameraParams17> kind17;
    std::optional<formats::CameraParams23> kind23;
    // Its watch row (w40) and watch group (w68) say which moby or group the
    // camera's focus overlay follows.
    std::optional<formats::CameraParams18> kind18;
    std::optional<CameraKind3Part> kind3;
    std::optional<CameraKind8Part> kind8;
    std::optional<CameraKind19Part> kind19_20;
    std::optional<CameraKind20Extension> kind20;
    std::optional<CameraKind21Part> kind21;
    std::optional<CameraKind22Part> kind22;
    formats::CameraRecord record{};  // the entry's 32 bytes, kind first
    // The block's first 32 bytes, for every class.
    ActivationHeader header{};
    // Class 3: the moby row the hero must be attached to (-1 any); -1 for
    // every other class.
    int32_t request_row = -1;

    uint32_t kind() const { return record[0]; }
    // The record's words 1 to 3 (the camera's point) and 6 (its yaw).
    formats::Ps2Vec position() const {
        return {formats::Ps2Float{record[1]}, formats::Ps2Float{record[2]}, formats::Ps2Float{record[3]}, {}};
    }
    formats::Ps2Float yaw() const { return formats::Ps2Float{record[6]}; }
    int32_t watch_row() const { return static_cast<int32_t>(kind18->w40); }
    int32_t watch_group() const { return static_cast<int32_t>(kind18->w68); }
    friend bool operator==(const LevelCamera&, const LevelCamera&) = default;
};

// One record per raw entry, appended to `out` in entry order. Nothing here
// fails: a part that does not fit is absent.
void level_cameras_build(std::span<const RawLevelCamera> entries, std::vector<LevelCamera>& out);
LevelCamera level_camera_of(const RawLevelCamera& entry);

struct LevelCameraSet {
    std::array<std::optional<uint64_t>, 2> pending{};  // absent at construction
    std::vector<LevelCamera> cameras;
    uint64_t counter = 0;
    std::shared_ptr<const std::vector<RawLevelCamera>> raw = std::make_shared<const std::vector<RawLevelCamera>>();
    uint64_t raw_count = 0;
    std::shared_ptr<const void> handle;  // the engine's
    int32_t value = 0;                   // the engine's
    uint32_t word_a = 0;
    std::array<uint8_t, 11> engine_bytes{};
    uint32_t word_b = 0;
};

// Copies the raw entries, then builds the records from the copy.
LevelCameraSet level_camera_set_new(int32_t value, std::span<const RawLevelCamera> entries,
                                    std::shared_ptr<const void> handle, const std::array<uint8_t, 11>& bytes);
// A new set from the old one's value, raw entries, handle and bytes: the
// records are built again, not copied.
LevelCameraSet level_camera_set_clone(const LevelCameraSet& set);

}  // namespace qz::game
