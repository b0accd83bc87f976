// A second, plainly written model of the collision queries for the
// differential tests: scalar code on console floats, with its own cell walk,
// vertex decoding, outcodes, triangle tests, moby walk, posing and pose
// cache. It reads the level's leaves and the classes' raw collision blobs
// directly and shares nothing with the queries under test but the console
// float operations.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/moby/moby_collision.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game::model {

using F = formats::Ps2Float;
using F3 = std::array<F, 3>;

struct Result {
    uint64_t kind = 2, moby = 0, sub = 0, prim = 0;
    uint32_t has_push = 0;
    F3 push{};
    uint32_t surface = 0;
    F3 point{}, normal{}, a{}, b{}, c{};
    F measure{};
    friend bool operator==(const Result&, const Result&) = default;
};

struct View {
    std::array<F, 4> bounds{};
    F3 position{};
    std::array<F3, 3> rows{};
    F scale{};
    uint32_t mask = 0, stamp = 0;
    uint16_t flags = 0, class_id = 0;
    uint8_t grid_state = 2;
};

struct Mobys {
    std::vector<View> views;                        // slots past the end: grid state 2
    std::vector<std::vector<std::array<F, 4>>> poses;  // per slot, the source's points (missing: zeros)
    std::vector<std::vector<uint16_t>> grid;        // 4096 cells
    std::map<uint16_t, formats::MobyCollision> classes;
    bool classes_empty = false;

    // The pose cache.
    std::array<std::vector<std::array<F, 4>>, 8> cache_entries;
    std::array<uint32_t, 8> cache_keys{};
    uint32_t cache_next = 0;
    uint64_t fetches = 0;

    Mobys();
};

Result segment(const formats::LevelCollision& level, Mobys* mobys, F3 a, F3 b, uint32_t flags, uint64_t ignore_flag,
               uint64_t ignore_slot);
Result sphere(const formats::LevelCollision& level, Mobys* mobys, F3 centre, F radius, uint32_t flags,
              uint64_t ignore_flag, uint64_t ignore_slot);
Result capsule(const formats::LevelCollision& level, Mobys* mobys, F3 base, F height, F radius, uint32_t flags,
               uint64_t ignore_flag, uint64_t ignore_slot);

}  // namespace qz::game::model
