// The play tick under any pad: each 16 input bytes are one tick's frame
// (twelve pressures, the button mask, the four stick bytes), up to 300
// ticks over the test level, the hero placed on the floor, at the wall or
// past the ledge by the first byte. The camera's eye, rows and the view
// handed over stay finite, and every tick runs and counts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "qz-game2/src/play/kep2_play_tick.hpp"
#include "qz-game2/tests/support/kep2_collision_world.hpp"
#include "qz-game2/tests/support/kep2_hero_fixtures.hpp"

namespace {

bool kep2_fuzz_finite(const qz::game2::Kep2Vec3& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game2;
    namespace fx = qz::game2::test;
    static const auto world = std::make_shared<const qz::game::CollisionWorld>(fx::kep2_collision_world());
    static const qz::game::HeroSequenceSet set = fx::kep2_hero_sequence_set();
    if (size == 0) return 0;
    const Kep2Vec3 places[] = {{20.0f, 20.0f, fx::kKep2FloorZ}, {39.5f, 30.0f, fx::kKep2FloorZ},
                               {30.0f, 55.5f, fx::kKep2LedgeZ}};
    Kep2PlayState s =
        kep2_play_state_new({.position = places[data[0] % 3], .yaw = float(data[0]) * 0.05f}, world, nullptr);
    Kep2HeroOwnStep own;
    size_t at = 1;
    for (uint64_t t = 0; t < 300 && at + 16 <= size; ++t, at += 16) {
        qz::game::PadFrame f;
        for (size_t i = 0; i < 12; ++i) f.pressure[i] = data[at + i];
        f.buttons = static_cast<uint16_t>(data[at + 12] | (data[at + 13] << 8));
        f.right_x = data[at + 14];
        f.right_y = data[at + 15];
        f.left_x = data[at + 14] ^ data[at];
        f.left_y = data[at + 15] ^ data[at + 1];
        if (!kep2_play_tick(s, f, set, own).ran || s.tick != t + 1) std::abort();
        const Kep2Camera& c = s.camera;
        if (!kep2_fuzz_finite(c.position) || !kep2_fuzz_finite(c.axis_forward) || !kep2_fuzz_finite(c.axis_left) ||
            !kep2_fuzz_finite(c.axis_up))
            std::abort();
        const qz::game::CameraOutput view = kep2_camera_view(c);
        for (const auto& w : view.eye)
            if (w.exponent() == 255) std::abort();
    }
    return 0;
}
