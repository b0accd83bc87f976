// The volume tests over random tables: frames and outlines from the input,
// then a point. A test of a missing table, a negative index or one past its
// list is false; the cuboid test agrees with a plain model of the local
// frame, and the fly-by trigger with the volume its header names first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/cuboid/volume_tests.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"

namespace {

float vtf_word(const uint8_t* p) {
    uint32_t w = 0;
    std::memcpy(&w, p, 4);
    float f = 0;
    std::memcpy(&f, &w, 4);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    using qz::formats::Ps2Float;
    if (size < 24) return 0;
    const float px = vtf_word(data), py = vtf_word(data + 4), pz = vtf_word(data + 8);
    const int32_t index = static_cast<int8_t>(data[12]) % 6;
    const uint8_t kinds = data[13];
    const uint8_t outline_len = data[14] % 12;
    const uint8_t header_pick = data[15];
    const uint8_t* rest = data + 16;
    size_t left = size - 16;
    auto table = std::make_shared<qz::formats::LevelShapes>();
    // Up to three frames per kind, each a whole 128-byte record of input.
    while (left >= 128 && table->cuboids.size() + table->spheres.size() + table->cylinders.size() < 9) {
        qz::formats::ShapeRecord r{};
        std::memcpy(r.bytes.data(), rest, 128);
        const int k = (kinds >> (2 * ((table->cuboids.size() + table->spheres.size() + table->cylinders.size()) % 4))) % 3;
        (k == 0 ? table->cuboids : k == 1 ? table->spheres : table->cylinders).push_back(r);
        rest += 128;
        left -= 128;
    }
    std::vector<qz::formats::Ps2Vec> outline;
    for (size_t i = 0; i < outline_len && left >= 8; ++i, rest += 8, left -= 8)
        outline.push_back({Ps2Float::from_host(vtf_word(rest)), Ps2Float::from_host(vtf_word(rest + 4)), {}, {}});
    table->paths.push_back(outline);
    const qz::formats::SharedLevelShapes shared = table;
    const std::array<float, 3> p{px, py, pz};

    const bool in_cuboid = level_camera_cuboid_test(shared, p, index);
    const bool in_sphere = point_in_sphere(shared, p, index);
    const bool in_cylinder = point_in_cylinder(shared, p, index);
    const bool in_area = area_contains(shared, p, index);
    auto past = [&](size_t n) { return index < 0 || static_cast<size_t>(index) >= n; };
    if (past(table->cuboids.size()) && in_cuboid) std::abort();
    if (past(table->spheres.size()) && in_sphere) std::abort();
    if (past(table->cylinders.size()) && in_cylinder) std::abort();
    if (past(table->paths.size()) && in_area) std::abort();
    if (outline.size() < 2 && in_area) std::abort();
    if (!past(table->cuboids.size())) {
        const std::array<float, 3> q = qz::formats::point_to_shape_space(table->cuboids[static_cast<size_t>(index)], p);
        const bool model = std::fabs(q[0]) <= 1.0f && std::fabs(q[1]) <= 1.0f && std::fabs(q[2]) <= 1.0f;
        if (model != in_cuboid) std::abort();
    }
    const qz::formats::SharedLevelShapes none;
    if (level_camera_cuboid_test(none, p, index) || point_in_sphere(none, p, index) ||
        point_in_cylinder(none, p, index) || area_contains(none, p, index))
        std::abort();

    // A fly-by record naming the index in one header slot.
    FollowCamera camera;
    camera.level_views = shared;
    LevelCamera record;
    record.header = ActivationHeader{};
    record.header.sphere_index = record.header.cuboid_index = record.header.cylinder_index =
        record.header.area_index = -1;
    const int slot = header_pick % 5;
    if (slot == 0) record.header.cuboid_index = index;
    if (slot == 1) record.header.cylinder_index = index;
    if (slot == 2) record.header.sphere_index = index;
    if (slot == 3) record.header.area_index = index;
    const bool triggered = flyby_trigger_test(camera, record, p);
    const bool want = slot == 0   ? (index >= 0 && in_cuboid)
                      : slot == 1 ? (index >= 0 && in_cylinder)
                      : slot == 2 ? (index >= 0 && in_sphere)
                      : slot == 3 ? (index >= 0 && in_area)
                                  : false;  // no fly-by block: no standing trigger
    if (triggered != want) std::abort();
    return 0;
}
