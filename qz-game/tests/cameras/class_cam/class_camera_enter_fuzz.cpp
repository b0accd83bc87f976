// The switch into a class camera from any bytes, then some ticks of it: the
// input gives a record of class 1, 3, 8, 14, 19, 20 or 21 (its block taken
// whole from the input), the level's two path lists (empty, one point, points
// on top of each other, any floats), the path the hero rides with his cursor
// on it, and his moves. The class camera's rows and
// position never turn NaN from finite input, a fly-by's cursor stays on its
// path and the keys stay in point order.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/cameras/rail/class_camera_paths.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace {

struct CefReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // A small float from a byte (finite), or now and then the raw bits.
    float real() {
        const uint8_t b = byte();
        if (b == 0xFF && at + 4 <= size) {
            uint32_t w;
            std::memcpy(&w, data + at, 4);
            at += 4;
            return std::bit_cast<float>(w);
        }
        return static_cast<float>(static_cast<int8_t>(b)) * 0.25f;
    }
};

// Inputs of moderate size: their products and sums stay finite.
bool cef_finite(float x) { return std::fabs(x) < 1e6f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    using qz::formats::Ps2Float;
    using qz::formats::Ps2Vec;
    if (size < 4) return 0;
    CefReader in{data, size};
    const uint32_t classes[] = {1, 3, 8, 14, 19, 20, 21};
    const uint32_t class_id = classes[in.byte() % 7];
    const size_t block = in.byte();
    RawLevelCamera raw;
    raw.words[0] = class_id;
    bool finite = true;
    for (size_t k = 1; k < 7; ++k) {
        const float v = in.real();
        finite = finite && cef_finite(v);
        raw.words[k] = std::bit_cast<uint32_t>(v);
    }
    std::vector<uint8_t> pvar;
    for (size_t i = 0; i < block; ++i) pvar.push_back(in.byte());
    // Keep the path indices small so that they name the paths below.
    if (pvar.size() >= 48) {
        pvar[36] %= 4, pvar[37] = pvar[38] = pvar[39] = 0;
        pvar[44] %= 4, pvar[45] = pvar[46] = pvar[47] = 0;
    }
    // The rail's paths (40 and 48) and the race paths (52 to 60) too.
    for (const size_t at : {size_t{40}, size_t{48}, size_t{52}, size_t{56}, size_t{60}})
        if (class_id != 19 && class_id != 20 && pvar.size() >= at + 4)
            pvar[at] %= 4, pvar[at + 1] = pvar[at + 2] = pvar[at + 3] = 0;
    raw.pvar = pvar;

    auto shapes = std::make_shared<qz::formats::LevelShapes>();
    shapes->cuboids.resize(1);
    for (int p = 0; p < 3; ++p) {
        const size_t n = in.byte() % 6;
        qz::formats::PathPoints path;
        for (size_t i = 0; i < n; ++i) {
            const bool same = (in.byte() & 3) == 0 && !path.empty();
            Ps2Vec q = same ? path.back()
                            : Ps2Vec{Ps2Float::from_host(in.real()), Ps2Float::from_host(in.real()),
                                     Ps2Float::from_host(in.real()), Ps2Float::from_host(in.real())};
            finite = finite && cef_finite(q.x.to_host()) && cef_finite(q.y.to_host()) && cef_finite(q.z.to_host()) &&
                     cef_finite(q.w.to_host());
            path.push_back(q);
        }
        shapes->paths.push_back(path);
        if ((in.byte() & 1) == 0) shapes->grind_paths.push_back({path, {}});
    }

    // The nearest-point search walks a path in steps of 1.0 (the rail
    // camera's searches): a path of astronomical length takes as many steps,
    // so the rail camera gets paths of ordinary sizes only.
    if (class_id == 3)
        for (const qz::formats::PathPoints& path : shapes->paths)
            for (const Ps2Vec& q : path)
                for (int k = 0; k < 3; ++k)
                    if (!(std::fabs(q[k].to_host()) < 1e4f)) return 0;

    qz::game::HeroRecord hero;
    PadState pad;
    CameraContext context;
    context.hero = &hero;
    context.pad = &pad;
    const uint8_t ride = in.byte();
    if (ride % 5 != 4) hero.grind_path = ride % 5;
    hero.grind_path_position = {static_cast<int32_t>(in.byte() % 9) - 1, in.real()};
    hero.level = (in.byte() & 1) != 0 ? 14 : 3;
    hero.activity_code = 3;
    FollowCamera camera = follow_camera_new(context, CameraSettings{});
    camera.level_cameras = level_camera_list_build(std::vector<RawLevelCamera>{raw});
    camera.level_views = shapes;
    const std::array<Ps2Vec, 4> m = follow_camera_current_pose(camera);
    class_camera_enter(camera, context, class_id, 0, CameraPoseRows{{m[0], m[1], m[2]}, m[3]});
    if (camera.class_active != 1 || camera.class_id != class_id) std::abort();
    for (int t = 0; t < 40; ++t) {
        const float step = static_cast<float>(in.byte() % 5) * 0.1f;
        hero.position.x = Ps2Float::from_host(hero.position.x.to_host() + step);
        hero.grind_path_position.distance += step;
        class_camera_step(camera, context);
        const ClassCameraState& s = camera.class_state;
        if (!s.flyby_path.empty() && (s.flyby_cursor.index < 0 ||
                                      static_cast<size_t>(s.flyby_cursor.index) >= s.flyby_path.size()))
            std::abort();
        for (size_t k = 0; k + 1 < s.fov_key_points.size(); ++k)
            if (s.fov_key_points[k] >= 0 && s.fov_key_points[k + 1] >= 0 &&
                s.fov_key_points[k] >= s.fov_key_points[k + 1])
                std::abort();
        // Finite records, paths and speeds keep the pose a number.
        const bool finite_speed = (class_id < 19 || std::fabs(s.flyby_speed) < 1e6f) &&
                                  (class_id != 21 || !(std::fabs(s.race_progress) > 4.0f)) &&
                                  std::fabs(hero.grind_path_position.distance) < 1e6f;
        if (finite && finite_speed) {
            for (const Ps2Vec& r : camera.class_pose.rows)
                for (int k = 0; k < 3; ++k)
                    if (std::isnan(r[k].to_host())) std::abort();
            for (int k = 0; k < 3; ++k)
                if (std::isnan(camera.class_pose.position[k].to_host())) std::abort();
        }
    }
    return 0;
}
