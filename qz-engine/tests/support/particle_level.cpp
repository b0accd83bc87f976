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
    spec.placed_mobys = {hero, emitter(0, 2.0f), emitter(1, 3.0f), other, emitter(2, 5.0f)};
    for (size_t n : {224, 223, 300, 16}) {
        std::vector<uint8_t> block(n);
        for (size_t k = 0; k < n; ++k) block[k] = static_cast<uint8_t>(k * 7 + n);
        spec.pvar_blocks.push_back(block);
    }
    return spec;
}

game::RegistryMaps particle_emitter_maps() {
    game::RegistryMaps maps;
    maps.class_routines[static_cast<uint16_t>(kParticleEmitterClass)] = game::kUnportedEmitterRoutine;
    return maps;
}

}  // namespace qz::engine::test_support
