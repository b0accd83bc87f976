// Draws blended in display space: the renderer's pass for effect draws
// whose blending must happen on 8-bit display values.
//
// With the `DisplayEffectPass` resource present, each 3D camera's frame
// goes: the main pass's opaque and alpha-mask items, its transparent items
// without those whose entity is in `entities` (taken out of the phase, in
// their order), then, when any were taken out:
//   1. the camera's whole target copied into its display target, an 8-bit
//      RGBA texture of the target's size (with a multisampled twin of the
//      camera's sample count, which the copy fills instead when the camera
//      is multisampled);
//   2. the items taken out drawn into it with their own pipelines, over the
//      camera's depth, inside its viewport, the multisampled twin resolved
//      into the texture afterwards;
//   3. the display target copied back over the camera's whole target;
// the items then go back into the phase, and the sprites follow. The two
// copies are the program `blit_shader` (NAME.vert.glsl and NAME.frag.glsl,
// a full-screen triangle reading texture unit 0 with texelFetch) with the
// define DISPLAY_TO_BYTES or DISPLAY_TO_FRAME. When either program cannot be
// built, the camera's taken-out items are not drawn that frame.
#pragma once

#include <cstdint>
#include <string>

#include "platform/src/draw_list.hpp"

namespace qz::platform {

struct DisplayEffectPass {
    EntitySet entities;  // refilled every frame by its owner
    std::string blit_shader = "effect_blit";
};

// What the last frame's display-space passes did, inserted by the renderer
// after every frame drawn while `DisplayEffectPass` exists.
struct DisplayEffectStats {
    uint64_t views_composed = 0;  // cameras whose taken-out items were drawn in display space
    uint64_t views_skipped = 0;   // cameras with taken-out items but no copy programs
    uint64_t items_taken = 0;     // items taken out of transparent phases
    uint64_t targets_made = 0;    // display targets made (or made again at a new size or sample count)
    uint64_t targets_kept = 0;    // display targets the renderer holds after the frame (each is let go
                                  // once unused for 60 frames)
    uint32_t last_samples = 0;    // the sample count of the last camera composed
};

}  // namespace qz::platform
