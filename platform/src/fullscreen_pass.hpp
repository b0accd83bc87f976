// Full-screen passes: fragment shaders run over a camera's whole picture.
//
// A pass kind is registered once (the FullscreenPasses resource). Every
// frame, for each camera it draws, the renderer asks each kind for the
// camera's uniform record; a kind that gives none does not run for that
// camera. The passes of a camera run in two places: after its world (the
// Main slot) and before its sprites, the user-interface layer; or after
// the sprites. Within a place they run by ascending order, each reading
// the picture the one before it left.
//
// Every target has two main colour textures: its own and a second one the
// renderer keeps at the target's size. A pass reads the current one and
// writes the other, which then becomes current (the write pair); when a
// place's passes end in the second texture, the picture is copied back, so
// the target's own texture always holds the camera's picture afterwards.
//
// The shader contract: the vertex stage is shaders/fullscreen.vert.glsl
// (three vertices, no buffers), which hands the fragment stage `source_uv`
// (location 0), the source texel's coordinates; the fragment stage
// shaders/<shader>.frag.glsl reads the picture as `sampler2D` binding 0
// (nearest filtering, clamped to the edge) and its record as the std140
// uniform block at binding 2, and writes location 0. The pass covers the
// camera's viewport. A shader that does not build leaves the pass not
// ready: the renderer reports it once and skips the pass every frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/world.hpp"

namespace qz::platform {

enum class PassPlace : uint8_t { BeforeUi = 0, AfterUi = 1 };

struct FullscreenPassKind {
    std::string label;   // names the pass in the renderer's reports
    std::string shader;  // the fragment stage's name; empty: none (the pass never runs)
    PassPlace place = PassPlace::AfterUi;
    uint32_t order = 0;  // within its place, ascending
    // The camera's record this frame, or none when the pass does not run for it.
    std::function<std::optional<std::vector<uint8_t>>(const World&, Entity camera)> record;
    // True when a record leaves the picture as it is: the pass is not drawn,
    // and the camera draws as one with passes (none: every record draws).
    std::function<bool(const std::vector<uint8_t>&)> leaves_picture;
};

// Resource: the registered pass kinds, kept in drawing order (place, then
// order; kinds of equal place and order in the order they were added).
struct FullscreenPasses {
    std::vector<FullscreenPassKind> kinds;
    void add(FullscreenPassKind kind);
};

// Binding points of the shader contract.
inline constexpr uint32_t kPassPictureBinding = 0;
inline constexpr uint32_t kPassRecordBinding = 2;

}  // namespace qz::platform
