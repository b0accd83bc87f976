// Frame-exact mode: every frame runs one fixed step of 1/60 s (or a cycled
// pattern of steps) whatever time it really took, and live input is
// discarded. (Equal-distance draws keep a fixed order in every mode: the
// renderer's draw key breaks ties by entity.) The frame and tick counters
// kept here are used in every mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/app.hpp"

namespace qz::engine {

struct Deterministic {
    bool on = false;
};
struct FrameNumber {
    uint64_t value = 0;  // frames begun; 1 during the first frame
};
struct GameTicks {
    uint64_t value = 0;  // fixed steps of 1/60 s run so far
};
// Step counts per frame from QZ_DUMP_TICKS, cycled (frame-exact mode only).
struct DumpTickPattern {
    std::vector<uint32_t> steps;
};

// QZ_SCREENSHOT_FRAME: trimmed, "+" then digits, within u64.
std::optional<uint64_t> screenshot_frame_env();
// QZ_DUMP_FRAMES "A..B" or "A..=B" with 1 <= A <= B <= kMostDumpFrames (a
// day of frames at 60 per second); nothing when screenshot_frame_env gives a
// frame.
inline constexpr uint64_t kMostDumpFrames = 60ull * 60 * 60 * 24;
std::optional<std::pair<uint64_t, uint64_t>> dump_frames_range();
std::optional<std::pair<uint64_t, uint64_t>> parse_dump_frames(std::string_view value);
// QZ_DUMP_TICKS: comma-separated counts of at most kMostDumpTicks; an empty
// or invalid piece, a larger count, or all zeros, rejects the list. (A frame
// of billions of steps would never end.)
inline constexpr uint64_t kMostDumpTicks = 1000;
std::optional<std::vector<uint32_t>> parse_dump_ticks(std::string_view value);
// Read from the environment on every call.
bool deterministic_mode();

void tick_pattern_system(platform::World& world);
void tick_count_system(platform::World& world);
void input_silence_system(platform::World& world);

class DeterminismPlugin : public platform::Plugin {
public:
    std::string name() const override { return "DeterminismPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
