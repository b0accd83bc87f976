// Copies of a finished frame: after every camera of the frame has drawn and
// before the frame is presented, the renderer draws each requested copy with
// a full-screen program (shaders/fullscreen.vert.glsl and
// shaders/<shader>.frag.glsl with the copy's defines) over the whole
// destination image, which must be a render target. The program reads the
// source's picture (the window's, or a target image's) as `sampler2D`
// binding 0 at `source_uv`, nearest filtering, and writes location 0 with
// no blending; the destination's old contents are replaced.
//
// The requests are taken (the list emptied) every frame the renderer draws,
// and the outcome of each is reported in `FrameCopyResults`, in request
// order, until the next frame with requests.
//
// The window's picture is drawn offscreen and reaches the window after the
// copies: by a plain copy, or, in a frame that names a `present` program,
// through that program (reading the window's picture like a copy does). A
// present program that does not build leaves the window without a new
// picture for that frame, as does `withhold`.
//
// Programs in `prepare` are built ahead of their first use, each once; the
// outcome of each is added to `FrameCopyProgramsBuilt`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/render_target.hpp"

namespace qz::platform {

struct FrameCopy {
    RenderTarget source;
    ImageHandle destination;
    std::string shader;
    std::vector<std::string> defines;  // NAME or NAME=VALUE
};

// The window's picture as the renderer draws it, before it reaches the window.
inline constexpr ImageFormat kWindowPictureFormat = ImageFormat::Rgba8;

struct FrameCopyProgram {
    std::string shader;
    std::vector<std::string> defines;  // NAME or NAME=VALUE
    friend bool operator==(const FrameCopyProgram&, const FrameCopyProgram&) = default;
};

// Resource: this frame's copies.
struct FrameCopies {
    std::vector<FrameCopy> copies;
    std::vector<FrameCopyProgram> prepare;
    std::optional<FrameCopyProgram> present;
    bool withhold = false;
};

// Resource: each prepared program and whether it built, in preparation order.
struct FrameCopyProgramsBuilt {
    std::vector<std::pair<FrameCopyProgram, bool>> programs;
};

enum class FrameCopyOutcome : uint8_t {
    Done,
    NoSource,       // the source image is not on the GPU
    NoDestination,  // the destination is not a render target on the GPU
    NoProgram,      // the program does not build (reported once)
};

struct FrameCopyResults {
    uint64_t frame = 0;  // the renderer's frame count after the frame the copies ran in
    std::vector<FrameCopyOutcome> outcomes;
    // The present program's outcome (Done or NoProgram), in a frame with one.
    std::optional<FrameCopyOutcome> present;
};

}  // namespace qz::platform
