// The overlay probe's flags for the running game: computed once per start
// level from the data folder's level overlays and then kept, so travel never
// recomputes them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

#include "qz-game/src/tick/overlay_probe.hpp"

namespace qz::engine {

inline constexpr uint32_t kOverlayProbeSlots = 20;

// The flags of a start level: the start level's overlay is the current
// image, level 1's and the other compared levels' overlays are read from
// levels/<NN>/overlay.bin when a probe asks for them. When the start level's
// or level 1's overlay cannot be read or parsed, every flag is set.
game::OverlayProbeFlags overlay_probe_compute(const std::filesystem::path& data_dir, uint32_t start_level);

// Twenty once-initialised slots, one per start level; levels from 19 on
// share slot 19. A second first caller of a slot waits for the first.
class OverlayProbeSlots {
public:
    game::OverlayProbeFlags get(uint32_t start_level, const std::function<game::OverlayProbeFlags()>& compute);

private:
    std::array<std::once_flag, kOverlayProbeSlots> once_;
    std::array<game::OverlayProbeFlags, kOverlayProbeSlots> flags_{};
};

// The flags of the run: the slot of the start level (the first answer of
// start_level_from_env), computed from the data folder on the first call.
game::OverlayProbeFlags overlay_probe_flags();

// Where the gameplay tick takes the flags it hands to the game logic before
// every tick: the run's flags in the program, a test's own in a test.
struct OverlayProbeSource {
    std::function<game::OverlayProbeFlags()> flags = overlay_probe_flags;
};

}  // namespace qz::engine
