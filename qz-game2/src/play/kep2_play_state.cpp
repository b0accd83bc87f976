/*
 * Converts the play mode's plain floats into the words handed to the camera view, and formats the
 * start and trace lines. The floats of the view pass through one conversion, so no denormal,
 * infinity or NaN reaches it. The yaw and pitch helpers serve both the view and the trace line,
 * which keeps the printed angles in step with the drawn ones. Nothing here keeps state or changes
 * its arguments.
 */
#include "qz-game2/src/play/kep2_play_state.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"

namespace qz::game2 {

game::PadState kep2_pad_state_new() {
    game::PadState pad;
    pad.no_buttons = 1;
    pad.no_direction = 1;
    return pad;
}

float camera_forward_yaw(const Kep2Vec3& forward) { return game::host::atan2_f32(forward[1], forward[0]); }

// The height is negated, so looking down is a positive pitch: a forward row of (0.8, 0, -0.6)
// gives atan2(0.6, 0.8), about 0.64.
float camera_forward_pitch(const Kep2Vec3& forward) {
    return game::host::atan2_f32(-forward[2], game::hv::flat(forward));
}

float kep2_handover_float(float v) {
    // Infinities and NaNs are replaced before the console conversion and return at once, so the
    // flush below sees finite values only. copysign keeps the sign even of a NaN.
    if (!std::isfinite(v)) return std::copysign(std::numeric_limits<float>::max(), v);
    return formats::ps2_flush_zero(formats::Ps2Float::from_host(v)).to_host();
}

formats::Ps2Float kep2_view_word(float v) { return formats::Ps2Float::from_host(kep2_handover_float(v)); }

std::array<formats::Ps2Vec, 3> matrix_rows_to_vec4(const Kep2Rows& rows) {
    std::array<formats::Ps2Vec, 3> out{};
    for (size_t i = 0; i < rows.size(); ++i)
        out[i] = {kep2_view_word(rows[i][0]), kep2_view_word(rows[i][1]), kep2_view_word(rows[i][2]),
                  formats::ps2::kZero};
    return out;
}

game::CameraOutput kep2_camera_view(const Kep2Camera& camera) {
    game::CameraOutput view;
    const Kep2Vec3& eye = camera.position;
    view.eye = {kep2_view_word(eye[0]), kep2_view_word(eye[1]), kep2_view_word(eye[2])};
    view.second = {formats::ps2::kZero, kep2_view_word(camera_forward_pitch(camera.axis_forward)),
                   kep2_view_word(camera_forward_yaw(camera.axis_forward))};
    view.rows = matrix_rows_to_vec4({camera.axis_forward, camera.axis_left, camera.axis_up});
    view.mode_id = 0;
    view.mode_extra = 0;
    return view;
}

std::string kep2_start_line(const Kep2Vec3& position, float yaw) {
    return fmt::format("kep2: Brannik at ({:.1f}, {:.1f}, {:.1f}), yaw {:.2f}: game tick on", position[0],
                       position[1], position[2], yaw);
}

// The state is printed in hex with its prefix, so state 112 reads 0x70, while the sub state stays
// decimal. The arguments must keep the order of the placeholders, since they are matched by
// position.
std::string kep2_trace_line(uint64_t tick, const Kep2Hero& hero, const game::HeroAnimQuery& anim,
                            const Kep2Camera& camera) {
    const auto& p = hero.position;
    const auto& v = hero.velocity;
    const auto& at = hero.contact_point;
    const auto& n = hero.contact_normal;
    const auto& eye = camera.position;
    return fmt::format(
        "kep2 tick {}: state {:#x}/{} pos ({:.2f}, {:.2f}, {:.2f}) vel ({:.3f}, {:.3f}, {:.3f}) air {} h {:.2f} "
        "slope {:.2f} seq {}/{} f {:.1f} spd {:.2f} cap {} at ({:.2f}, {:.2f}, {:.2f}) n ({:.2f}, {:.2f}, {:.2f}) "
        "capsule {:.2f}/{:.2f}/{:.2f} cam ({:.2f}, {:.2f}, {:.2f}) yaw {:.2f} pitch {:.2f}",
        tick, hero.state, hero.sub_state, p[0], p[1], p[2], v[0], v[1], v[2], hero.airborne_ticks,
        hero.height_above_ground, hero.slope_angle, anim.active_seq, anim.target_seq, anim.time.to_host(),
        hero.anim_speed, hero.contact, at[0], at[1], at[2], n[0], n[1], n[2], hero.capsule_lift, hero.capsule_height,
        hero.capsule_radius, eye[0], eye[1], eye[2], camera_forward_yaw(camera.axis_forward),
        camera_forward_pitch(camera.axis_forward));
}

}  // namespace qz::game2
