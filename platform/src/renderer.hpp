// The OpenGL 4.5 renderer: draws the world's cameras into their targets.
//
// It keeps GPU copies of the image, mesh and storage-buffer assets (keyed by
// handle, refreshed when an asset's version moves) and one program per
// pipeline key. Every target, the window included, is an offscreen
// framebuffer with 8-bit RGBA colour and 32-bit float depth, drawn with the
// clip origin at the upper left and depth from 0 to 1; the window's
// framebuffer is copied to its back buffer at the end of the frame.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/world.hpp"

namespace qz::platform {

namespace schedule {
// Run by the renderer right after each frame it has drawn (and after the
// frame's captures were delivered): systems that report on rendering.
inline constexpr ScheduleLabel Render{"Render"};
}  // namespace schedule

class Renderer {
public:
    // Needs the window's OpenGL context to be current.
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    const GpuLimits& limits() const { return limits_; }
    // Draws a frame into a window of the given drawable size.
    void render(World& world, uint32_t drawable_width, uint32_t drawable_height);

private:
    struct Target {
        uint32_t fbo = 0, colour = 0, depth = 0;
        uint32_t width = 0, height = 0, samples = 1;
    };
    struct GpuImage {
        uint64_t version = 0;
        uint32_t texture = 0;
        uint32_t width = 0, height = 0;
        Target target;  // when the image is a render target
    };
    struct GpuMesh {
        uint64_t version = 0;
        uint32_t vao = 0, buffers[4] = {0, 0, 0, 0};
        int32_t count = 0;
        bool indexed = false;
        uint32_t mode = 0;
    };
    struct GpuBuffer {
        uint64_t version = 0;
        uint32_t buffer = 0;
    };
    struct Program {
        uint32_t id = 0;  // 0: failed to build (reported once)
    };
    struct View;

    void sync_assets(World& world);
    GpuImage* gpu_image(ImageHandle h);
    Target* msaa_target(const RenderTarget& t, uint32_t samples, uint32_t w, uint32_t h);
    const Program& program(const std::string& folder, const PipelineKey& key);
    void draw_camera(World& world, Entity camera, const std::string& folder, uint64_t& views);
    void draw_mesh(const Material& material, const Mesh& mesh, const GpuMesh& gpu,
                   const Mat4& world_from_local, const std::string& folder);
    Res<Picture> read_back(const RenderTarget& source);

    GpuLimits limits_;
    std::map<uint32_t, GpuImage> images_;
    std::map<uint32_t, GpuMesh> meshes_;
    std::map<uint32_t, GpuBuffer> buffers_;
    std::map<PipelineKey, Program> programs_;
    std::map<std::tuple<uint8_t, uint32_t, uint32_t>, Target> msaa_;  // (kind, image, samples)
    Target window_;
    uint32_t view_ubo_ = 0;
    uint32_t fallback_texture_ = 0;  // magenta, for images that are missing
    GpuMesh quad_;                   // the sprite quad
    Mesh quad_mesh_;
    uint64_t frames_ = 0;
};

}  // namespace qz::platform
