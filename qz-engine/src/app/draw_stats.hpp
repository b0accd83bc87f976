// Two diagnostic plug-ins that print while the game runs, each only when
// its switch is "1": the draw statistics (QZ_DRAW_STATS) every 300 frames:
// one line per material kind, the active cameras and how often meshes and
// buffers changed; and the frame log (QZ_FRAME_LOG): one line for every
// frame over 25 ms with the tick, the hero's position and how the numbers of
// entities and assets moved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/src/app.hpp"
#include "platform/src/assets.hpp"
#include "platform/src/time.hpp"

namespace qz::engine {

// Of the entities drawn with one material kind: how many there are, how
// many are visible this frame, and the distinct materials and meshes of the
// visible ones.
struct MaterialDrawCounts {
    uint64_t entities = 0, visible = 0, materials = 0, meshes = 0;
};
// "draws: TfragMaterial         entities      6  visible      6  materials     6  meshes     3"
std::string material_stats_line(std::string_view name, const MaterialDrawCounts& c);

// The first run of a report that prints, and every 300th after it.
inline constexpr uint64_t kDrawStatsPeriod = 300;

// What the frame log keeps of a frame.
struct FrameLogCounts {
    bool play = false;
    uint64_t tick = 0;
    uint64_t entities = 0, meshes = 0, moby_materials = 0, images = 0;
};
// The frame log's line for a frame of dt milliseconds after one with `before`.
std::string frame_log_line(float dt_ms, const FrameLogCounts& now, const FrameLogCounts& before,
                           const std::array<float, 3>& hero);

class DrawStatsPlugin : public platform::Plugin {
public:
    std::string name() const override { return "DrawStatsPlugin"; }
    void build(platform::App& app) override;
};

class FrameLogPlugin : public platform::Plugin {
public:
    std::string name() const override { return "FrameLogPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
