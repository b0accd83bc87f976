// The progress with which play begins, built from the boot executable and
// the save template with the developer switches applied.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/src/error.hpp"

namespace qz::engine {

// Filled in with the game-state record; until then it is never built.
struct StartState {
    uint32_t step_counter = 0;  // fixed steps in which no menu held the game
    uint32_t tick_counter = 0;  // game ticks run
    // The item selection record (a 64-bit and a 32-bit value) the inventory
    // view of every tick carries; all ones until the save template fills it.
    std::pair<uint64_t, uint32_t> selection{~uint64_t{0}, ~uint32_t{0}};
};

// The hero values that travel with the start state.
struct HeroStatus {
    int32_t hit_points = 0;
    int32_t hand_item = 0;  // the requested hand item
    std::array<int32_t, 3> words{};
    float scale = 1.0f;
    uint16_t half = 0;
    uint8_t flag = 0;
    friend bool operator==(const HeroStatus&, const HeroStatus&) = default;
};

// What the start hands the gameplay plug-in: both records or neither.
struct StartProgress {
    StartState state;
    HeroStatus status;
};

// Reads "boot/SCUS_010.01" and "global/save_game.bin"; on any failure prints
// "game state: not built (...)" and gives nothing: the game then starts from
// the boot option defaults.
std::optional<StartState> build_start_state(const std::filesystem::path& data_dir, uint32_t level);
// The same without the notice.
Res<StartState> try_build_start_state(const std::filesystem::path& data_dir, uint32_t level);

}  // namespace qz::engine
