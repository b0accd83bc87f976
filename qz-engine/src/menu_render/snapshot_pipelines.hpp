// The two full-screen programs of the menu snapshot, kept per kind, source
// encoding and target format: the darkened copy of the finished frame into
// the snapshot image, and the window copy that puts a captured window
// picture on the window. Each is queued with the renderer once, at its
// first use, and kept for the whole run.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/src/frame_copy.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/world.hpp"

namespace qz::engine::menu_render {

enum class SnapshotKind : uint8_t { Darken = 0, WindowCopy = 1 };

struct SnapshotPipelineKey {
    SnapshotKind kind = SnapshotKind::Darken;
    uint8_t source_srgb = 0;  // 1: the source's reads come back in linear light
    platform::ImageFormat format = platform::ImageFormat::Rgba8;  // the target's
    friend auto operator<=>(const SnapshotPipelineKey&, const SnapshotPipelineKey&) = default;
};

struct SnapshotPipeline {
    SnapshotPipelineKey key;
    std::string label;                 // "menu snapshot: darken" / "menu snapshot: window copy"
    std::string entry;                 // "darken" / "copy"
    platform::FrameCopyProgram program;  // the shader and its defines
};

// The darkening: black at DARKEN / 128 over the frame.
inline constexpr int32_t kSnapshotDarken = 48;

// Resource, made once at start-up. The layout "menu snapshot" has one
// entry: binding 0, read by the fragment stage, a 2D float texture read
// without filtering, one sample. The vertex stage is the full-screen
// triangle (three vertices, no buffers).
struct SnapshotPipelines {
    std::string layout = "menu snapshot";
    std::string vertex = "fullscreen";
    std::string shader = "menu_snapshot";
    std::vector<SnapshotPipeline> pipelines;  // by id
    std::map<SnapshotPipelineKey, size_t> ids;
};

// True for the formats whose reads come back in linear light (none of the
// renderer's image formats: its targets keep the bytes shaders write).
bool snapshot_format_is_srgb(platform::ImageFormat format);

// The program a key asks for: defines DARKEN=48, then SRC_SRGB for an sRGB
// source, then COPY for the window copy.
SnapshotPipeline snapshot_pipeline_descriptor(const SnapshotPipelines& pipelines, SnapshotPipelineKey key);

// The id of the key's pipeline; a new key's program is queued with the
// renderer (built ahead of its first use).
size_t snapshot_pipelines(SnapshotPipelines& pipelines, platform::FrameCopies& queue, SnapshotPipelineKey key);

// The key's pipeline, unless it was never queued or the renderer reported
// that its program does not build. (A queued program the renderer has not
// reported yet is built before the frame's copies run.)
const SnapshotPipeline* snapshot_pipeline_get(const SnapshotPipelines& pipelines,
                                              const platform::FrameCopyProgramsBuilt* built, SnapshotPipelineKey key);

// Startup: the pipelines resource, empty.
void menu_snapshot_pipeline_init(platform::World& world);

// Last, before the request is handed over: the darken pair (sources plain
// and sRGB, into rgba8) and the window copy for the window's format.
void window_frame_system(platform::World& world);

}  // namespace qz::engine::menu_render
