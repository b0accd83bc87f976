// Onlookers: a head and a body manipulator that turn toward the hero while
// he moves about in front within 8 units, and otherwise toward random glance
// points around the moby. Class code calls look_at_hero_step and then
// look_joints_update every tick with one static LookConfig of its class.
//
// Plain IEEE single precision, the console random generator for the glance
// draws, angles wrapped by wrap_angle.
#pragma once

#include <cstdint>
#include <utility>

namespace qz::game {

struct ServicesContext;

struct LookConfig {
    uint64_t head_block = 0;  // private offset of the head's 128-byte manipulator block
    uint8_t head_joint = 0;
    uint64_t body_block = 0;  // private offset of the body's manipulator block
    uint8_t body_joint = 0;
    uint64_t glance_point = 0;  // private offset of the glance point (four f32)
    uint64_t watch_timer = 0;   // private offset of the watch countdown
    uint64_t glance_timer = 0;  // private offset of the glance countdown
    float eye_height = 0.0f;
    float head_pitch_gain = 0.0f;
    float head_yaw_gain = 0.0f;
    float body_yaw_gain = 0.0f;
    float watch_gain = 0.0f;  // the turn gain while watching (0.02 while glancing)
    uint8_t gate_seq_a = 0;
    uint8_t gate_seq_b = 0;
    uint8_t seq_gate = 0;      // 1: look only while the next sequence is one of the two
    uint8_t short_timers = 0;  // nonzero: 16-bit countdowns; 0: 32-bit
};

// The talkers' common record: the body's block right after the head's
// (joints 0 and 1), eye height 2, head pitch gain 1, no turn gains and no
// sequence gate.
constexpr LookConfig talker_look(uint64_t head_block, uint64_t glance_point, uint64_t watch_timer,
                                 uint64_t glance_timer) {
    LookConfig c;
    c.head_block = head_block;
    c.head_joint = 0;
    c.body_block = head_block + 128;
    c.body_joint = 1;
    c.glance_point = glance_point;
    c.watch_timer = watch_timer;
    c.glance_timer = glance_timer;
    c.eye_height = 2.0f;
    c.head_pitch_gain = 1.0f;
    return c;
}

// Updates the countdowns and the glance point and writes the three target
// angles; the turn gain and the damping (always 0.3).
std::pair<float, float> look_at_hero_step(ServicesContext& ctx, uint64_t moby, const LookConfig& config);

// The two manipulator drivers with that gain and damping (the head's scale
// 2.75 while the big-head switch is on).
void look_joints_update(ServicesContext& ctx, uint64_t moby, const LookConfig& config, float gain, float damping);

}  // namespace qz::game
