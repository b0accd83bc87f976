// The HUD captures' rig on llvmpipe: a window and a world set up as the HUD
// renderer needs it (the render stores, a primary window of the capture's
// size, the renderer's limits, a level with the synthetic HUD banks, the HUD
// switches unset and the renderer's level step run), then one frame of the
// HUD build composited over a plain grey frame, read back.
#pragma once

#include <cstdint>
#include <memory>

#include "core/src/error.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/window.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine::test_support {

// Opens the window and sets `w` up for a width x height capture with
// `settings`; the HUD's frame (HudRender) and its 2D layer (Hud2dHook) are
// left empty for the test to fill. The error when the window does not open.
Res<std::unique_ptr<platform::GlWindow>> open_hud_capture(platform::World& w, uint32_t width, uint32_t height,
                                                          const GraphicsSettings& settings = {});

// Builds the HUD frame, composites it over a frame cleared to `grey` (each
// channel, 0..1) and returns the picture read back.
platform::Picture shoot_hud_capture(platform::World& w, platform::GlWindow& window, uint32_t width, uint32_t height,
                                    float grey);

}  // namespace qz::engine::test_support
