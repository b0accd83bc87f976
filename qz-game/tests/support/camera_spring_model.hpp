// The camera springs as plainly written, for the camera tests' models:
// v = gain d - damping v + v, held to the limit (when not 0) and to |d|; an
// angle's difference and result wrapped once into [-pi, pi).
#pragma once

namespace qz::game::test_support {

inline float plain_camera_wrap(float a) {
    if (a >= 3.14159265f) return a - 6.28318531f;
    if (a < -3.14159265f) return a + 6.28318531f;
    return a;
}

// One step of the spring from x toward t; `v` is the spring's speed, kept
// between steps.
inline float plain_camera_spring(float x, float t, float gain, float damping, float limit, float& v,
                                 bool angle = false) {
    const float d = angle ? plain_camera_wrap(t - x) : t - x;
    float s = gain * d - damping * v + v;
    if (limit != 0.0f) s = s < -limit ? -limit : (s > limit ? limit : s);
    const float m = d < 0.0f ? -d : d;
    s = s < -m ? -m : (s > m ? m : s);
    v = s;
    return angle ? plain_camera_wrap(x + s) : x + s;
}

}  // namespace qz::game::test_support
