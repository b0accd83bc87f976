/*
 * Keeps a cache of full-screen copy programs: a key is turned into a shader plus defines, stored
 * under an id and queued once with the renderer. window_frame_system requests its keys ahead of
 * use, and snapshot_pipeline_get looks keys up without adding any. Ids are indexes into a list
 * that these functions only append to, so an id stays valid.
 */
#include "qz-engine/src/menu_render/snapshot_pipelines.hpp"

#include <string>

#include "platform/src/window.hpp"

namespace qz::engine::menu_render {

bool snapshot_format_is_srgb(platform::ImageFormat format) {
    switch (format) {
        case platform::ImageFormat::Rgba8:
        case platform::ImageFormat::Rgba16Float: return false;
    }
    return false;
}

SnapshotPipeline snapshot_pipeline_descriptor(const SnapshotPipelines& pipelines, SnapshotPipelineKey key) {
    const bool copy = key.kind == SnapshotKind::WindowCopy;
    SnapshotPipeline out;
    out.key = key;
    out.label = copy ? "menu snapshot: window copy" : "menu snapshot: darken";
    out.entry = copy ? "copy" : "darken";
    out.program.shader = pipelines.shader;
    // 48 of 128 is an opacity of 0.375. The define is present for the window copy as well.
    out.program.defines.push_back("DARKEN=" + std::to_string(kSnapshotDarken));
    if (key.source_srgb != 0) out.program.defines.push_back("SRC_SRGB");
    if (copy) out.program.defines.push_back("COPY");
    return out;
}

size_t snapshot_pipelines(SnapshotPipelines& pipelines, platform::FrameCopies& queue, SnapshotPipelineKey key) {
    if (const auto it = pipelines.ids.find(key); it != pipelines.ids.end()) return it->second;
    const size_t id = pipelines.pipelines.size();
    pipelines.pipelines.push_back(snapshot_pipeline_descriptor(pipelines, key));
    pipelines.ids.emplace(key, id);
    queue.prepare.push_back(pipelines.pipelines.back().program);
    return id;
}

const SnapshotPipeline* snapshot_pipeline_get(const SnapshotPipelines& pipelines,
                                              const platform::FrameCopyProgramsBuilt* built, SnapshotPipelineKey key) {
    const auto it = pipelines.ids.find(key);
    if (it == pipelines.ids.end()) return nullptr;
    const SnapshotPipeline& pipeline = pipelines.pipelines.at(it->second);
    // A program counts as usable until it is reported as failed: with no report, or one that does
    // not list it, the pointer is returned. It points into the vector, so a later
    // snapshot_pipelines call that adds a key can invalidate it.
    if (built)
        for (const auto& [program, ok] : built->programs)
            if (!ok && program == pipeline.program) return nullptr;
    return &pipeline;
}

void menu_snapshot_pipeline_init(platform::World& w) { w.insert_resource(SnapshotPipelines{}); }

void window_frame_system(platform::World& w) {
    SnapshotPipelines* pipelines = w.resource_bypass_change<SnapshotPipelines>();
    if (!pipelines) return;
    platform::FrameCopies* queue = w.resource_bypass_change<platform::FrameCopies>();
    if (!queue) return;
    constexpr platform::ImageFormat kSnapshotFormat = platform::ImageFormat::Rgba8;
    // Repeated runs find these keys in the map and queue nothing more.
    snapshot_pipelines(*pipelines, *queue, {SnapshotKind::Darken, 0, kSnapshotFormat});
    snapshot_pipelines(*pipelines, *queue, {SnapshotKind::Darken, 1, kSnapshotFormat});
    if (w.resource<platform::PrimaryWindow>()) {
        const platform::ImageFormat format = platform::kWindowPictureFormat;
        // This comes out 0 for both listed formats, so the window copy then gets no SRC_SRGB.
        const uint8_t srgb = snapshot_format_is_srgb(format) ? uint8_t{1} : uint8_t{0};
        snapshot_pipelines(*pipelines, *queue, {SnapshotKind::WindowCopy, srgb, format});
    }
}

}  // namespace qz::engine::menu_render
