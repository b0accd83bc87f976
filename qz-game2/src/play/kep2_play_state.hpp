// The second game's play mode as one record: the hero, his animation record,
// his pad, the camera and the tick counter, with the small conversions the
// play tick makes between them and what the renderer is handed, and the
// lines it prints.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game2/src/camera/kep2_camera.hpp"
#include "qz-game2/src/hero/hero_record.hpp"

namespace qz::game2 {

struct Kep2PlayState {
    Kep2Hero hero;
    game::HeroAnimState hero_anim{};
    game::PadState pad{};
    uint64_t hero_class_index = 0;
    uint64_t hero_instance_index = 0;
    Kep2Camera camera{};
    uint64_t tick = 0;  // running ticks so far
    float hero_scale = 1.0f;
    uint8_t trace = 0;
    // The level's collision, shared for the length of the play (none: the
    // level has no collision and no tick runs).
    std::shared_ptr<const game::CollisionWorld> collision;
};

// The pad before its first report: everything zero but the two flags that
// say no button and no direction is held.
game::PadState kep2_pad_state_new();

// Of a camera's forward row r: atan2(r.y, r.x), and atan2(-r.z, |r.xy|).
float camera_forward_yaw(const Kep2Vec3& forward);
float camera_forward_pitch(const Kep2Vec3& forward);

// A float as the camera's stick input and the renderer get it: a denormal
// becomes the zero of its sign, an infinity or NaN the largest finite float
// of its sign.
float kep2_handover_float(float v);
formats::Ps2Float kep2_view_word(float v);

// The three rows as 4-float rows with w = 0, denormals flushed to a signed zero.
std::array<formats::Ps2Vec, 3> matrix_rows_to_vec4(const Kep2Rows& rows);

// The view of the camera: the eye, the angles (0, pitch, yaw), the three
// rows and the two zero words, every word through kep2_view_word.
game::CameraOutput kep2_camera_view(const Kep2Camera& camera);

// "kep2: Brannik at (x, y, z), yaw a: game tick on"
std::string kep2_start_line(const Kep2Vec3& position, float yaw);

// The per-tick trace line (no line end) of the hero after this tick's step,
// the animation answer and the camera.
std::string kep2_trace_line(uint64_t tick, const Kep2Hero& hero, const game::HeroAnimQuery& anim,
                            const Kep2Camera& camera);

}  // namespace qz::game2
