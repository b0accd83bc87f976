// The OpenGL 4.5 renderer: draws the world's cameras into their targets.
//
// A frame goes in three stages: extraction reads the world once into draw
// items (draw_extract.hpp); each camera keeps the items its layers see in a
// draw list sorted by key (draw_list.hpp); submission walks the list, sets
// a pipeline's state and a material's bindings only where they change, and
// draws runs of items that share pipeline, material and mesh as one
// instanced draw when the program reads its transforms from the instance
// buffer (material.hpp), one draw per item otherwise.
//
// It keeps GPU copies of the image, mesh and storage-buffer assets (keyed by
// handle, refreshed when an asset's version moves) and one program per
// pipeline key, every GL object in an owning handle. Every target, the
// window included, is an offscreen framebuffer with 8-bit RGBA colour and
// 32-bit float depth, drawn with the clip origin at the upper left and depth
// from 0 to 1; the window's framebuffer is copied to its back buffer at the
// end of the frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/display_effects.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/draw_list.hpp"
#include "platform/src/frame_copy.hpp"
#include "platform/src/fullscreen_pass.hpp"
#include "platform/src/gl_object.hpp"
#include "platform/src/material.hpp"
#include "platform/src/pre_shadow_pass.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/shadow_volume_pass.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/world.hpp"

namespace qz::platform {

namespace schedule {
// Run by the renderer right after each frame it has drawn (and after the
// frame's captures were delivered): systems that report on rendering.
inline constexpr ScheduleLabel Render{"Render"};
}  // namespace schedule

struct ViewBlock;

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
        GlFramebuffer fbo;
        GlRenderbuffer colour;  // multisampled targets only; the others draw into a texture
        GlRenderbuffer depth;
        uint32_t width = 0, height = 0, samples = 1;
    };
    struct GpuImage {
        uint64_t version = 0;
        GlTexture texture;
        uint32_t width = 0, height = 0, levels = 1;
        uint32_t layers = 0;  // 0: a 2D texture, else a 2D array of that many layers
        uint32_t format = 0;  // the GL storage format
        Target target;  // when the image is a render target
    };
    struct GpuMesh {
        uint64_t version = 0;
        GlVertexArray vao;
        std::array<GlBuffer, 4> buffers;  // positions, uvs, colours, indices
        std::vector<GlBuffer> attributes;  // the mesh's own
        int32_t count = 0;
        bool indexed = false;
        uint32_t mode = 0;
    };
    struct GpuUniforms {
        uint64_t version = 0;
        std::vector<std::pair<uint32_t, GlBuffer>> blocks;  // binding, buffer
    };
    struct GpuBuffer {
        uint64_t version = 0;
        GlBuffer buffer;
    };
    struct Program {
        GlProgram id;            // empty: failed to build (reported once)
        bool instanced = false;  // reads its transforms from the instance buffer
        bool tags = false;       // reads the instance tags (instanced) or mesh_tag
        bool uv_rect = false;    // reads the item's uv rectangle
    };

    // The second main colour texture of a target, for the full-screen passes.
    struct PassTexture {
        GlTexture texture;
        GlFramebuffer fbo;
        uint32_t width = 0, height = 0;
    };
    // A full-screen pass a camera runs this frame: its kind and where its
    // record lies in the frame's pass uniform buffer.
    struct PassRun {
        size_t kind = 0;
        uint32_t offset = 0, size = 0;
    };
    // A camera's display target (display_effects.hpp).
    struct DisplayTarget {
        GlTexture bytes;
        GlRenderbuffer msaa;    // multisampled cameras only
        GlFramebuffer blend;    // colour: msaa, else bytes; depth: the camera's
        GlFramebuffer resolve;  // colour: bytes (multisampled cameras only)
        uint32_t width = 0, height = 0, samples = 1;
        uint32_t depth = 0;  // the depth renderbuffer `blend` was made with
        uint64_t frame = 0;  // the last frame that used it
    };
    // A camera's shadow count target (shadow_volume_pass.hpp).
    struct ShadowTarget {
        GlTexture count;
        GlFramebuffer fbo;  // colour: count; depth: the camera's
        uint32_t width = 0, height = 0, samples = 1;
        uint32_t depth = 0;
        uint64_t frame = 0;
    };
    // What the display-space passes need of the camera being drawn.
    struct ViewFrame {
        Target* target;          // single-sample, holding `frame_texture`
        Target* draw;            // what the camera draws into (target, or its multisampled twin)
        uint32_t frame_texture;  // the target's colour texture
        uint32_t vx, vy, vw, vh;
        uint32_t samples;
        uint64_t camera;  // the camera entity's bits
    };

    static void upload_mesh(const Mesh& mesh, GpuMesh& g);
    // Reads, expands, specialises, compiles and links shaders/<vert>.vert.glsl
    // and shaders/<frag>.frag.glsl; an empty program after reporting through
    // `fail` when any step fails.
    static GlProgram link_shader_pair(const std::string& folder, const std::array<std::string, 2>& names,
                                      const std::vector<std::string>& defines,
                                      const std::function<void(const std::string&)>& fail);
    void sync_assets(World& world);
    GpuImage* gpu_image(ImageHandle h);
    GpuMesh* gpu_mesh(const Meshes* meshes, uint32_t mesh);
    Target* msaa_target(const RenderTarget& t, uint32_t samples, uint32_t w, uint32_t h);
    const Program& program(const std::string& folder, uint32_t pipeline);
    const Program& program_for_key(const std::string& folder, const PipelineKey& key);
    void draw_camera(World& world, Entity camera, const std::string& folder, uint64_t& views);
    // True when the first camera drawn into the window clears every pixel of it.
    bool first_window_camera_clears_all(World& world, const std::vector<std::pair<int32_t, Entity>>& cameras);
    // The UI nodes the camera draws (ui_layout.hpp), over what it drew, with
    // the UI's own view; the camera's view block is put back afterwards.
    void draw_ui(World& world, Entity camera, const Meshes* meshes, const std::string& folder, Vec2 view,
                 const ViewBlock& camera_block, uint32_t fbo, const std::array<uint32_t, 4>& rect);
    // Draws the entries in their order; gives how many were not drawn (no
    // program, or no mesh), the first such with `why` when given.
    size_t submit(const Meshes* meshes, const std::string& folder, std::span<const DrawList::Entry> entries,
                  std::string* why = nullptr);
    // The camera's main transparent phase sorted with the pass's entities
    // first and their leading run taken out (none without a pass).
    void stash_pre_shadow(const PreShadowPass* pass);
    // The camera's items taken out before its shadows, drawn over what it drew.
    void draw_pre_shadow(const Meshes* meshes, const std::string& folder);
    // The taken-out items of the camera drawn in display space; false when
    // a copy program cannot be built (nothing drawn).
    bool compose_display_effects(const ViewFrame& view, const Meshes* meshes, const std::string& folder,
                                 const std::string& blit_shader);
    DisplayTarget& display_target(const ViewFrame& view);
    // The volumes of the frame counted over the camera's depth and resolved
    // into its picture; false when a program cannot be built.
    bool draw_shadow_volumes(const ViewFrame& view, const ShadowVolumePass& pass, const std::string& folder);
    ShadowTarget& shadow_target(const ViewFrame& view);
    void prepare_passes(World& world, const std::vector<std::pair<int32_t, Entity>>& cameras);
    const Program& pass_program(const std::string& folder, const std::string& shader);
    // Runs a camera's passes of one place over `target` (whose own colour
    // texture is `own`) inside the viewport; true when at least one ran.
    bool run_passes(Entity camera, PassPlace place, const RenderTarget& key, Target& target, uint32_t own,
                    const std::string& folder, const std::array<uint32_t, 4>& viewport);
    Res<Picture> read_back(const RenderTarget& source);
    // The frame's copies (frame_copy.hpp), once every camera has drawn, and
    // the window's picture put on the window (plainly or by the frame's
    // present program).
    void run_frame_copies(World& world, const std::string& folder);
    // The program of a copy, built at its first use.
    const Program& copy_program(const std::string& folder, const FrameCopyProgram& program);

    GpuLimits limits_;
    float anisotropy_ = 1.0f;  // the largest anisotropy the GPU filters with (1: none)
    std::map<uint32_t, GpuImage> images_;
    std::map<uint32_t, GpuMesh> meshes_;
    std::map<uint32_t, GpuBuffer> buffers_;
    std::vector<GpuUniforms> uniforms_;  // by draw-cache material id
    std::map<PipelineKey, Program> programs_;
    std::vector<const Program*> pipeline_programs_;  // by pipeline id, once resolved
    std::map<std::tuple<uint8_t, uint32_t, uint32_t>, Target> msaa_;  // (kind, image, samples)
    Target window_;
    GlTexture window_colour_;
    GlBuffer view_ubo_;
    GlBuffer instances_, instance_tags_;
    size_t instance_capacity_ = 0;  // in transforms (and tags)
    GlTexture fallback_texture_;  // magenta, for images that are missing
    GpuMesh quad_;                // the sprite quad
    Mesh quad_mesh_;
    DrawCaches caches_;
    std::vector<DrawItem> items_;
    std::set<uint64_t> hdr_said_;                 // HDR cameras said to draw into 8-bit targets
    DrawList list_;
    // Full-screen passes.
    std::map<std::pair<uint8_t, uint32_t>, PassTexture> pass_textures_;  // (target kind, image)
    std::map<std::string, Program> pass_programs_;                       // by fragment shader
    std::map<std::vector<std::string>, Program> copy_programs_;          // by fragment shader, then its defines
    std::map<uint64_t, std::vector<PassRun>> pass_runs_;                 // this frame's, by camera
    const FullscreenPasses* pass_kinds_ = nullptr;                       // this frame's
    GlSampler pass_sampler_;
    GlBuffer pass_records_;
    GlVertexArray pass_vao_;  // no buffers: the full-screen triangle comes from the vertex index
    uint32_t uniform_alignment_ = 256;
    uint64_t frames_ = 0;
    uint64_t draw_calls_ = 0, drawn_items_ = 0;  // in the frame being drawn
    std::map<uint64_t, DisplayTarget> display_targets_;  // by camera entity bits
    std::vector<DrawList::Entry> effect_stash_;           // the camera being drawn's taken-out items
    DisplayEffectStats effect_stats_;                     // of the frame being drawn
    std::vector<DrawList::Entry> pre_shadow_stash_;       // the camera being drawn's items before its shadows
    PreShadowStats pre_shadow_stats_;                     // of the frame being drawn
    std::string pre_shadow_said_;                         // the last failure reported
    std::map<uint64_t, ShadowTarget> shadow_targets_;     // by camera entity bits
    GlBuffer shadow_vertices_;
    size_t shadow_capacity_ = 0;  // in bytes
    GlVertexArray shadow_vao_;
    ShadowPassStats shadow_stats_;                        // of the frame being drawn
};

}  // namespace qz::platform
