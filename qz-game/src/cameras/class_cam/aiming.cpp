/*
 * Turns the class pose toward a target and works out the point on the hero to watch. Both look-at
 * functions take the forward row from the pose's current position, so the position must be set
 * before they run; they write the rows and leave the position alone. The anchor routine is
 * separate: it reads the hero from the context and fills the caller's HeroAnchor.
 */
#include "qz-game/src/cameras/class_cam/aiming.hpp"

#include <limits>

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

// f32 9.9999997e-06: below it an offset turns nothing.
constexpr float kAimLeast = 1e-5f;
float aim_abs(float x) { return x < 0.0f ? -x : x; }

void aim_write(FollowCamera& camera, const camhv::V3& f, const camhv::V3& s) {
    // The third row is derived here, so f and s must already be unit length and perpendicular for
    // the basis to be orthonormal.
    camera.class_pose.rows = {camhv::out(f), camhv::out(s), camhv::out(camhv::cross(f, s))};
}

}  // namespace

Ps2Vec aim_normalise(const Ps2Vec& v) { return camhv::out(camhv::unit(camhv::in(v))); }

Ps2Vec rotate_about_axis(const Ps2Vec& v, const Ps2Vec& a, Ps2Float angle) {
    return camhv::out(camhv::rotate(camhv::in(v), camhv::in(a), angle.to_host()));
}

void camera_look_at(FollowCamera& camera, const Ps2Vec& target, const CameraHero& hero) {
    const camhv::V3 d = camhv::in(hero.gravity);
    const camhv::V3 f = camhv::unit(camhv::sub(camhv::in(target), camhv::in(camera.class_pose.position)));
    // If the view runs exactly along gravity the cross product is zero and stays zero, which makes
    // rows 1 and 2 zero vectors.
    aim_write(camera, f, camhv::unit(camhv::cross(f, d)));
}

void camera_look_at_raised(FollowCamera& camera, const Ps2Vec& target, Ps2Float pitch, Ps2Float yaw,
                           const CameraHero& hero) {
    const camhv::V3 raise = camhv::scale(camhv::in(hero.gravity), -1.5f);
    camhv::V3 f = camhv::unit(camhv::sub(camhv::add(camhv::in(target), raise), camhv::in(camera.class_pose.position)));
    const float p = pitch.to_host(), y = yaw.to_host();
    if (p != 0.0f) {
        // A positive pitch tips the view toward gravity: with gravity (0, 0, -1) and f = (1, 0, 0)
        // the axis is (0, 1, 0) and f becomes (cos p, 0, -sin p).
        if (aim_abs(p) >= kAimLeast) f = camhv::rotate(f, camhv::unit(camhv::cross(raise, f)), p);
        f = camhv::unit(f);
    }
    if (y != 0.0f) {
        if (aim_abs(y) >= kAimLeast) f = camhv::rotate(f, camhv::unit(raise), y);
        f = camhv::unit(f);
    }
    // raise is -1.5 D, so raise x f is 1.5 (f x D) and gives the same side row as the plain
    // look-at once normalised.
    aim_write(camera, f, camhv::unit(camhv::cross(raise, f)));
}

void hero_camera_anchor(HeroAnchor& anchor, const CameraContext& context, uint32_t level) {
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    const camhv::V3 up_axis = camhv::in(hero.rows[2]);
    camhv::V3 p = camhv::add(camhv::in(hero.position), camhv::scale(up_axis, 0.7f));
    // Stored before the floor is applied, so anchor_raw follows the hero even where anchor is held
    // up.
    anchor.anchor_raw = camhv::out(p);
    // The lowest finite float never lifts the point, so other levels keep their height.
    float floor = -std::numeric_limits<float>::max();
    if (level == 16) {
        floor = 77.5f;
    } else if (level == 5) {
        const float dx = p.x - 286.16f, dy = p.y - 447.82f;
        // Within 48 of the centre in x and y the floor is lower: at (300, 450) the distance is
        // about 14, so a z of 60 is raised to 62.4; farther out it would be raised to 67.2.
        floor = host::sqrt_f32(dx * dx + dy * dy) < 48.0f ? 62.4f : 67.2f;
    }
    if (floor > p.z) p.z = floor;
    anchor.anchor = camhv::out(p);
    const camhv::V3 d = camhv::in(hero.gravity);
    // Up here is taken against gravity, not from the hero's up row used for the offset above; zero
    // gravity gives a zero vector.
    anchor.anchor_up = camhv::dot(d, d) == 0.0f ? Ps2Vec{} : camhv::out(camhv::scale(camhv::unit(d), -1.0f));
}

}  // namespace qz::game
