// The effect-hook captures' application: the capture plug-ins with the
// effect primitives, the display blend and the effect lists, the game's own
// level unit hooks as the moby routines' hooks, the test's play state (its
// mobys and deferred calls), a level whose effect textures are white texels
// of full alpha (the vertex colours show as they are), no fog, the clear
// colour and a world camera in front of the origin. Runs it in the child
// process and ends that process with the application's status.
#pragma once

#include <array>
#include <cstdint>

#include "qz-engine/src/gameplay/play.hpp"

namespace qz::engine::test_support {

struct FxHookScene {
    uint64_t white_textures = 0;
    std::array<uint8_t, 3> clear{};
    float camera_distance = 2.0f;
    // The game tick's frame counter moves on every second drawn frame, as
    // the program's ticks do against its draws.
    bool advance_frames = true;
};

[[noreturn]] void run_fx_hook_capture(gameplay::Play play, const FxHookScene& scene);

}  // namespace qz::engine::test_support
