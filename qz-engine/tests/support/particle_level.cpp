/*
 * Builds two synthetic level descriptions and the class map that gives the emitter class its
 * routine. Both descriptions turn the particle banks on and join mobys to private blocks by index,
 * so the order of the placed mobys and the order of the pushed blocks both matter.
 */
#include "qz-engine/tests/support/particle_level.hpp"

#include <vector>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::engine::test_support {

SyntheticLevelSpec particle_level_spec() {
    SyntheticLevelSpec spec;
    spec.particle_banks = true;
    auto emitter = [](int32_t pvar, float x) {
        SyntheticMoby m;
        m.class_id = kParticleEmitterClass;
        m.pvar = pvar;
        m.position = {x, 2.0f, 2.0f};
        m.yaw = 0.5f;
        return m;
    };
    SyntheticMoby other;
    other.class_id = 501;
    other.pvar = 3;
    other.position = {6.0f, 2.0f, 2.0f};
    SyntheticMoby hero;
    hero.class_id = 0;
    hero.position = {1.0f, 1.0f, 2.0f};
    // The place in this list is the instance number: the 501 moby takes 3, so the emitter with
    // pvar 2 is instance 4.
    spec.placed_mobys = {hero, emitter(0, 2.0f), emitter(1, 3.0f), other, emitter(2, 5.0f)};
    for (size_t n : {224, 223, 300, 16}) {
        std::vector<uint8_t> block(n);
        // The cast wraps at 256: in the 224-byte block, byte 1 is 231 and byte 5 is 259 - 256 = 3.
        for (size_t k = 0; k < n; ++k) block[k] = static_cast<uint8_t>(k * 7 + n);
        spec.pvar_blocks.push_back(block);
    }
    return spec;
}

SyntheticLevelSpec particle_draw_level_spec() {
    SyntheticLevelSpec spec;
    spec.particle_banks = true;
    spec.particle_array_banks = true;
    std::vector<uint8_t> emitter_block(224);
    for (size_t k = 0; k < emitter_block.size(); ++k) emitter_block[k] = static_cast<uint8_t>(k * 3);
    spec.pvar_blocks = {emitter_block, std::vector<uint8_t>(16, 7)};
    // All three emitters share block 0, so only their positions tell them apart: x is 3, 5.5 and
    // 7.
    for (int32_t i = 0; i < 13; ++i) {
        SyntheticMoby m;
        m.position = {1.0f + 0.5f * float(i), 2.0f, 2.0f};
        if (i == 0) m.class_id = 0;
        else if (i == 4 || i == 9 || i == 12) {
            m.class_id = kParticleEmitterClass;
            m.pvar = 0;
        } else {
            m.class_id = 501;
            m.pvar = 1;
        }
        spec.placed_mobys.push_back(m);
    }
    return spec;
}

game::RegistryMaps particle_emitter_maps() {
    game::RegistryMaps maps;
    maps.class_routines[static_cast<uint16_t>(kParticleEmitterClass)] = game::kUnportedEmitterRoutine;
    return maps;
}

}  // namespace qz::engine::test_support
