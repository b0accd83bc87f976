// Random 80-byte effect requests, each with a random flag byte, run against
// one particle system (every few requests one update pass): nothing may
// crash or trip a sanitizer, the pool's live count always matches its slot
// bits and stays within the pool, a request of a kind without a row (above
// 19) leaves the system exactly as it was, and a request that finds the
// pool full changes no particle.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/particles/fx_requests.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace {

using namespace qz::game;

// Every effect-texture index with a slot of its own.
qz::formats::FxTextureSlots fx_fuzz_textures() {
    qz::formats::FxTextureSlots t;
    t.base = 0x2000;
    for (uint32_t i = 0; i < kParticleTypeCount; ++i) t.addresses.push_back(0x2000 + 2 * i + 1);
    for (uint32_t j = 0; j < 2 * kParticleTypeCount + 2; ++j) t.slots.push_back(static_cast<uint8_t>(j * 3 + 7));
    return t;
}

void fx_fuzz_check_pool(const ParticleSystem& ps) {
    int32_t live = 0, highest = -1;
    for (uint32_t s = 0; s < kParticlePoolSize; ++s)
        if (particle_slot_live(ps, s)) {
            ++live;
            highest = static_cast<int32_t>(s);
        }
    if (live != ps.live_count || live > static_cast<int32_t>(kParticlePoolSize)) std::abort();
    if (highest > ps.highest_used) std::abort();
}

qz::formats::testing::FuzzSeeds fx_fuzz_seeds() {
    qz::formats::testing::FuzzSeeds seeds;
    // One request of every kind, payloads of small floats near the world's
    // middle, flag 1.
    std::vector<uint8_t> all;
    for (uint8_t kind = 0; kind < 21; ++kind) {
        all.push_back(1);
        std::array<uint8_t, kFxRequestSize> r{};
        r[0] = kind;
        r[1] = 3;
        for (uint32_t o = 4; o + 4 <= kFxRequestSize; o += 4) {
            const uint32_t bits = std::bit_cast<uint32_t>(100.0f + static_cast<float>(o % 12));
            for (uint32_t i = 0; i < 4; ++i) r[o + i] = static_cast<uint8_t>(bits >> (8 * i));
        }
        all.insert(all.end(), r.begin(), r.end());
    }
    seeds.push_back({"every kind", all});
    seeds.push_back({"empty", {}});
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, fx_fuzz_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParticleSystem ps = particle_system_new(fx_fuzz_textures(), {});
    ps.hero_point = {Ps2Float::from_host(100.0f), Ps2Float::from_host(100.0f), Ps2Float::from_host(20.0f)};
    ps.view_position = {Ps2Float::from_host(90.0f), Ps2Float::from_host(95.0f), Ps2Float::from_host(30.0f)};
    uint32_t seed = 0x51;
    size_t at = 0, count = 0;
    while (size - at > kFxRequestSize && count < 64) {
        const uint8_t flag = data[at++];
        FxRequest r;
        for (uint32_t i = 0; i < kFxRequestSize; ++i) r.bytes[i] = data[at++];
        // Every eighth request finds the pool full.
        const bool full = count % 8 == 7;
        ParticleSystem held;
        if (full) {
            held = ps;
            while (particle_alloc(ps, 3).first) {
            }
        }
        const ParticleSystem before = ps;
        apply_fx_request(ps, r, flag);
        if (r.kind() >= kFxRequestKinds && !(ps == before)) std::abort();
        if (full) {
            if (ps.particles != before.particles) std::abort();
            ps = held;
        }
        fx_fuzz_check_pool(ps);
        if (++count % 4 == 0) {
            particles_update(ps, seed);
            fx_fuzz_check_pool(ps);
        }
    }
    return 0;
}
