// The shadow state of a level and the volumes of its classes on random
// shadow blocks and light sections: the input's first bytes are the light
// direction, the slab and the caster's size and scale, the rest splits into
// a class block's shadow records and a directional-light section. The load
// gives a state or its "no shadows" line, never a fault; every class's
// volumes are whole triangles, at most 4 * 2049 - 8 per primitive (a capsule of two ends).
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/shadows/shadow_render.hpp"
#include "qz-engine/tests/support/shadow_level.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

float shadow_fuzz_float(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return std::bit_cast<float>(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 28;
    if (size < kHead + 2) return 0;
    const ShadowVec3 dir{shadow_fuzz_float(data), shadow_fuzz_float(data + 4), shadow_fuzz_float(data + 8)};
    const float bottom = shadow_fuzz_float(data + 12), top = shadow_fuzz_float(data + 16);
    const float scale = shadow_fuzz_float(data + 20);
    const uint16_t fade = static_cast<uint16_t>(data[24] | (data[25] << 8));
    const size_t split = kHead + (size_t(data[26]) * (size - kHead)) / 256;
    std::vector<uint8_t> records(data + kHead, data + split);
    while (records.size() % 16) records.push_back(0);
    if (records.size() > 255 * 16) records.resize(255 * 16);
    LevelData level;
    level.gameplay = formats::world_test::gameplay_file({{4, std::vector<uint8_t>(data + split, data + size)}});
    const gameplay::LevelCore core =
        test_support::shadow_core_of({test_support::shadow_class_block({records}, data[27] % 4)});
    const ShadowLevelLoad load = shadow_game_for_level(level, core);
    if (load.out.empty() == load.err.empty() && load.err.find("segments: not drawn") == std::string::npos) std::abort();
    if (load.game.level_lights.size() != 0 && load.game.level_lights.size() != 16) std::abort();
    const std::vector<ShadowJointMatrix> pose(2, ShadowJointMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (const auto& [id, defs] : load.game.class_shadows) {
        ShadowTransform t;
        t.pose = pose;
        t.rows = {ShadowVec3{1, 0, 0}, ShadowVec3{0, 1, 0}, ShadowVec3{0, 0, 1}};
        t.position = {dir[1], dir[2], dir[0]};
        t.scale = scale;
        t.size = fade;
        const std::vector<ShadowWorldPrimitive> prims = shadow_primitives_to_world(*defs, t);
        if (prims.size() != defs->size()) std::abort();
        std::vector<ShadowVec3> out;
        const uint64_t triangles = shadow_volumes_for_moby(prims, dir, bottom, top, out);
        if (out.size() != triangles * 3) std::abort();
        if (triangles > prims.size() * (4 * (2 * 1024 + 1) - 8)) std::abort();
    }
    return 0;
}
