// The sound driver's reverb: a floating-point unit in place of the console's
// reverb work area. Room-like types run eight damped combs into four
// allpasses; the echo types run two delay lines with feedback. Once per
// output frame it takes the sum of the voices that feed the reverb and
// returns the wet pair the mix adds to the dry sum.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qz::game {

struct CombFilter {
    std::vector<float> buffer;
    uint64_t pos = 0;
    float feedback = 0;
    float damping = 0;
    float store = 0;
};

struct AllpassFilter {
    std::vector<float> buffer;
    uint64_t pos = 0;
    float gain = 0;
};

struct ReverbCombNetwork {
    std::array<CombFilter, 8> combs;
    std::array<AllpassFilter, 4> allpasses;
};

struct ReverbEcho {
    std::vector<float> left_line;
    uint64_t left_pos = 0;
    std::vector<float> right_line;
    uint64_t right_pos = 0;
    float feedback = 0;
};

struct ReverbUnit {
    std::variant<std::monostate, ReverbCombNetwork, ReverbEcho> form;  // monostate: off
    std::array<float, 2> input_state{};
    float depth = 0;  // the wet gain; 32768 would be unity
    float depth_target = 0;
    float depth_step = 0;
    int32_t depth_frames = 0;  // output frames left in a fade
    uint8_t enabled = 1;       // 0: QZ_REVERB=0
    uint8_t type = 0;
    uint8_t delay = 0;
    uint8_t feedback_byte = 0;

    bool off() const { return std::holds_alternative<std::monostate>(form); }
};

// The comb-network presets (types 1..6 and 9): A and B in milliseconds, the
// damping, the two allpass lengths and gains, and the decay time T in samples.
struct ReverbPreset {
    float a_ms = 0;
    float b_ms = 0;
    float damping = 0;
    std::array<uint64_t, 2> allpass_lengths{};
    std::array<float, 2> allpass_gains{};
    float decay_samples = 0;
};
// The preset of a comb type; none for the other types.
const ReverbPreset* reverb_preset(uint8_t type);
// A comb's length in samples for a time in milliseconds: 48 per millisecond in
// single precision, rounded half away from zero, at least 1.
uint64_t reverb_comb_length(float ms);

// The trace names of the types 0..9 ("off" for the rest).
std::string_view reverb_type_name(uint8_t type);

// The sound command that chooses the type, depth, delay and feedback.
void reverb_configure(ReverbUnit& unit, uint8_t type, int32_t depth, uint8_t delay, uint8_t feedback);
// One output frame.
std::pair<int32_t, int32_t> reverb_process(ReverbUnit& unit, int32_t send_left, int32_t send_right);

}  // namespace qz::game
