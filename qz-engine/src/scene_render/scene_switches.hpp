// The two switches of the cut-scenes, read once when the scene systems are
// set up (surrounding spaces ignored):
// - QZ_SCENE: not set or empty plays normally (kind 2); a whole number n
//   (an optional "+", decimal digits, within 64 bits) starts scene n of the
//   level after gameplay tick 1, once while the program runs (kind 1);
//   exactly "0", "+" or "-", or anything that is not a whole number, keeps
//   the arrival scene from playing (kind 0).
// - QZ_SUBTITLES: not set leaves the game option to decide (2), exactly "0"
//   turns the subtitles off (0), any other value on (1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::engine::scene_render {

inline constexpr uint8_t kSceneSwitchNoArrival = 0;
inline constexpr uint8_t kSceneSwitchNumber = 1;
inline constexpr uint8_t kSceneSwitchUnset = 2;

struct SceneSwitch {
    uint8_t kind = kSceneSwitchUnset;
    uint64_t scene = 0;  // kind 1
    friend bool operator==(const SceneSwitch&, const SceneSwitch&) = default;
};

SceneSwitch parse_scene_switch(std::optional<std::string_view> raw);

// The line the set-up prints for the switch; empty when it is not set.
std::string scene_switch_line(const SceneSwitch& s);

inline constexpr uint8_t kSubtitlesOff = 0;
inline constexpr uint8_t kSubtitlesOn = 1;
inline constexpr uint8_t kSubtitlesGameOption = 2;

uint8_t parse_subtitles_switch(std::optional<std::string_view> raw);

// Both, from the process's switch snapshot.
SceneSwitch scene_switch_from_env();
uint8_t subtitles_switch_from_env();

}  // namespace qz::engine::scene_render
