// Random emitter definitions and emitter mobys: the input gives two
// 224-byte definitions, a 140-byte private block for the moby of the first,
// a mode byte and the moby's placement; the emitters step (the first from
// its moby, the second on its own) and the update pass runs, tick after tick.
// Nothing may crash, hang or trip a sanitizer; the pool's live count always
// matches its slot bits; every live type-6 particle names an emitter of the
// list; an emitter index past the list changes nothing.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/particles/emitters.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type06.hpp"

namespace {

using namespace qz::game;

constexpr size_t kDefinition = 224, kPrivate = 140, kPlacement = 24;

void emitters_fuzz_check(const ParticleSystem& ps) {
    int32_t live = 0;
    for (uint32_t s = 0; s < kParticlePoolSize; ++s) {
        if (!particle_slot_live(ps, s)) continue;
        ++live;
        const Particle& p = ps.particles[s];
        if (p.type() == 6 && p.u32(emitter6::kEmitter) >= ps.emitters.size()) std::abort();
    }
    if (live != ps.live_count) std::abort();
}

std::vector<uint8_t> emitters_fuzz_definition(float spread) {
    std::vector<uint8_t> d(kDefinition, 0);
    auto put = [&d](uint32_t k, uint32_t v) { std::memcpy(&d[4 * k], &v, 4); };
    auto putf = [&put](uint32_t k, float v) { put(k, std::bit_cast<uint32_t>(v)); };
    put(28, 0x1000 | 0x2000 | 0x4000 | 0x2 | 0x4 | 0x8 | 0x110 | 0x880 | 0x80000000u | 0x8000);
    for (uint32_t k = 4; k < 7; ++k) putf(k, 0.0f);
    for (uint32_t k = 8; k < 11; ++k) putf(k, 1024.0f);
    putf(14, 0.01f);
    putf(16, 0.5f);
    putf(18, 1.0f);
    putf(30, 5000.0f);
    putf(34, 0.1f);
    putf(36, spread);
    putf(42, 1000.0f);
    putf(43, 2000.0f);
    putf(47, 1.0f);
    put(48, 60);
    d[196] = 8;
    d[197] = 1;
    return d;
}

qz::formats::testing::FuzzSeeds emitters_fuzz_seeds() {
    qz::formats::testing::FuzzSeeds seeds;
    std::vector<uint8_t> one = emitters_fuzz_definition(30.0f);
    const std::vector<uint8_t> two = emitters_fuzz_definition(180.0f);
    one.insert(one.end(), two.begin(), two.end());
    one.resize(one.size() + kPrivate, 0);
    one.push_back(0);
    for (const float v : {100.0f, 100.0f, 20.0f, 1.0f, 0.5f, -2.0f}) {
        const auto bits = std::bit_cast<uint32_t>(v);
        for (uint32_t i = 0; i < 4; ++i) one.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    seeds.push_back({"two emitters", one});
    seeds.push_back({"empty", {}});
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, emitters_fuzz_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 * kDefinition + kPrivate + 1 + kPlacement) return 0;
    std::vector<EmitterRecord> emitters(2);
    for (size_t e = 0; e < 2; ++e) {
        emitters[e].definition.assign(data + e * kDefinition, data + (e + 1) * kDefinition);
        emitters[e].position = {Ps2Float::from_host(200.0f), Ps2Float::from_host(300.0f), Ps2Float::from_host(40.0f)};
    }
    MobyRecord moby;
    const uint8_t* rest = data + 2 * kDefinition;
    moby.pvars.assign(rest, rest + kPrivate);
    const uint8_t mode = rest[kPrivate] & 3u;
    std::array<uint32_t, 6> placement{};
    std::memcpy(placement.data(), rest + kPrivate + 1, kPlacement);
    moby.position = {Ps2Float::from_bits(placement[0]), Ps2Float::from_bits(placement[1]),
                     Ps2Float::from_bits(placement[2]), Ps2Float::from_bits(placement[3])};
    moby.rotation = {Ps2Float::from_bits(placement[4]), Ps2Float::from_bits(placement[5]), Ps2Float{}, Ps2Float{}};
    ParticleSystem ps = particle_system_new(std::nullopt, std::move(emitters));
    uint32_t seed = 0x5EED;
    for (int tick = 0; tick < 40; ++tick) {
        emitter_step_from_moby(ps, seed, 0, nullptr, mode, moby);
        emitter_step(ps, seed, 1, nullptr, mode);
        const ParticleSystem before = ps;
        const uint32_t seed_before = seed;
        emitter_step_from_moby(ps, seed, 2, nullptr, mode, moby);
        if (!(ps == before) || seed != seed_before) std::abort();
        particles_update(ps, seed);
        emitters_fuzz_check(ps);
    }
    return 0;
}
