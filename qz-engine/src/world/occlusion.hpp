// Occlusion at run time: the per-level resource `OcclusionFrame` with the
// visibility mask that the tfrag, tie and moby renderers test, the level
// start that reports the level's occlusion data and sets the frame up, the
// per-frame choice of the mask from the camera's cell, the once-a-second
// trace line, and the one gate every renderer applies to a mapping word.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"
#include "qz-engine/src/world/occlusion_level.hpp"
#include "qz-formats/src/level/occlusion.hpp"

namespace qz::engine {

// The set in PostUpdate where the frame's mask is chosen; the renderers that
// test it run after it.
inline constexpr platform::SetLabel OcclusionSet{"OcclusionSet"};

// Occluded, frustum-culled (without the occluded) and drawn objects of one kind in the last frame.
struct OcclusionCounts {
    uint64_t occluded = 0, culled = 0, drawn = 0;
    friend bool operator==(const OcclusionCounts&, const OcclusionCounts&) = default;
};

struct OcclusionFrame {
    formats::OcclusionMask mask;  // the mask the renderers test; all set at level start
    OcclusionCounts tfrags, ties, mobys;
    formats::OcclusionCellIndex cell;
    std::array<float, 3> camera{};  // game axes, world units
    formats::OcclusionVisibility selection;  // the mask choice's own state
    std::optional<uint16_t> cell_mask;       // the mask number of the camera's cell
    formats::OcclusionMode mode = formats::OcclusionMode::Off;
    bool frozen = false;  // Active becomes Freeze after the first update
    bool statistics = false;
};
// The frame a level starts with: every bit of the mask and of the
// selection's copy set, everything else zero.
OcclusionFrame occlusion_frame_new(formats::OcclusionMode mode, bool frozen, bool statistics);

// Whether the object of mapping word h is hidden: bit 15 set, or its bit
// clear in the mask.
inline bool occluded(const formats::OcclusionMask& mask, uint16_t h) {
    return (h & 0x8000) != 0 || (mask[(h >> 8) & 0x7f] & (h & 0xff)) == 0;
}

// QZ_OCCL acts only when it is exactly one character: "0" turns the mode
// Off; "1" freezes an Active mode after the first frame.
struct OcclusionStart {
    formats::OcclusionMode mode;
    bool frozen;
};
OcclusionStart occlusion_start(formats::OcclusionMode level_mode, const std::optional<std::string>& qz_occl);
// The level-start line.
std::string occlusion_line(const OcclusionLevel& level, const OcclusionStart& start);
// The trace line of a frame.
std::string occlusion_trace_line(const OcclusionFrame& frame);

// LevelStartup: prints the level's occlusion line and inserts a fresh OcclusionFrame.
void update_occlusion(platform::World& world);
// PostUpdate, in OcclusionSet: the frame's mask from the first camera's cell.
void occlusion_frame_system(platform::World& world);
// Last: the trace line, at most once a second of the frame clock.
platform::System occlusion_trace_system();

class OcclusionPlugin : public platform::Plugin {
public:
    std::string name() const override { return "OcclusionPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
