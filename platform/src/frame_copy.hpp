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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/src/render_target.hpp"

namespace qz::platform {

struct FrameCopy {
    RenderTarget source;
    ImageHandle destination;
    std::string shader;
    std::vector<std::string> defines;  // NAME or NAME=VALUE
};

// Resource: this frame's copies.
struct FrameCopies {
    std::vector<FrameCopy> copies;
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
};

}  // namespace qz::platform
