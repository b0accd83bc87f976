// The particle draw's level set-up on random banks and emitters: textures
// of random sizes and texels (the first one's size wins), random FX records
// and emitter sources; then one frame's build over a pool made of the rest
// of the input. Neither step faults, and what they leave holds together:
// the array has one layer per texture of the first one's size with console
// alphas, the draws exist exactly with textures, one radius per emitter,
// and each list's count matches its records' list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/src/camera.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/particle_render/particle_draw.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

struct PdfInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() { return uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24; }
};

[[noreturn]] void pdf_fail(const char* what) {
    std::fprintf(stderr, "particle draw fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The set-up says its line for every input.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PdfInput in{data, size};
    LevelData level;
    const uint8_t shape = in.byte();
    if (shape & 1) {
        level.particles.banks.emplace();
        const size_t textures = in.byte() % 6;
        for (size_t t = 0; t < textures; ++t) {
            formats::RgbaPicture p;
            p.width = in.byte() % 40;
            p.height = in.byte() % 40;
            // Now and then a picture whose bytes do not hold its size.
            const size_t bytes = size_t{p.width} * p.height * 4 + (in.byte() < 16 ? 3 : 0);
            p.rgba.resize(bytes);
            for (uint8_t& b : p.rgba) b = in.byte();
            level.particles.banks->part_textures.push_back(std::move(p));
        }
        const size_t fx = in.byte() % 5;
        for (size_t k = 0; k < fx; ++k) {
            formats::Record16 r;
            for (uint8_t& b : r.bytes) b = in.byte() < 128 ? 0xFF : in.byte();
            level.particles.banks->fx_records.push_back(r);
        }
    }
    const size_t emitters = in.byte() % 8;
    for (size_t k = 0; k < emitters; ++k) {
        ParticleEmitterSource s;
        s.instance = in.word();
        s.flag = in.byte();
        s.pvars.assign(224 + in.byte() % 8, in.byte());
        level.particles.emitter_sources.push_back(std::move(s));
    }
    const std::vector<formats::RgbaPicture> textures =
        level.particles.banks ? level.particles.banks->part_textures : std::vector<formats::RgbaPicture>{};

    platform::World world;
    world.insert_resource(std::move(level));
    setup_particle_draw(world);
    world.apply_commands();
    const gameplay::ParticleSim* sim = world.resource<gameplay::ParticleSim>();
    if (!sim) pdf_fail("no particle resource");
    if (sim->emitter_radius.size() != emitters || sim->system.emitters.size() != emitters)
        pdf_fail("one radius and one emitter per source");
    const ParticleMesh* mesh = world.resource<ParticleMesh>();
    if ((mesh != nullptr) != !textures.empty()) pdf_fail("the draw resources exist exactly with textures");
    size_t draws = 0;
    world.each<const ParticleDraw>([&](platform::Entity, const ParticleDraw&) { ++draws; });
    if (draws != (textures.empty() ? 0u : 4u)) pdf_fail("four draws with textures, none without");
    if (!mesh) return 0;
    const ParticleTextureArray a = particle_texture_array(textures);
    if (a.layers != textures.size() || a.texels.size() != size_t{a.width} * a.height * 4 * a.layers)
        pdf_fail("one layer of the first texture's size per texture");
    for (size_t k = 3; k < a.texels.size(); k += 4)
        if (a.texels[k] > 128) pdf_fail("an alpha above the console's opaque 128");

    // One frame over a pool from the rest of the input.
    game::ParticleSystem& ps = world.resource_mut<gameplay::ParticleSim>()->system;
    const int32_t slots = int32_t(in.byte() % 64);
    for (int32_t i = 0; i < slots; ++i)
        for (uint8_t& b : ps.particles[size_t(i)].bytes) b = in.byte();
    ps.highest_used = (shape & 2) ? int32_t(in.word()) : slots - 1;
    const platform::Entity camera = world.spawn();
    world.insert(camera, platform::Camera{});
    world.insert(camera, platform::Camera3d{});
    world.insert(camera, platform::Transform{});
    world.insert(camera, platform::Projection::of(GameProjection{}));
    build_particle_instances(world);
    const ParticleMesh& after = *world.resource<ParticleMesh>();
    const uint64_t drawn = world.resource<gameplay::ParticleSim>()->drawn_count;
    if (uint64_t{after.lists[0].count} + after.lists[1].count != drawn) pdf_fail("every visible particle written");
    for (const ParticleInstanceList& l : after.lists)
        for (uint32_t r = 0; r < l.count; ++r) {
            uint32_t flags = 0;
            std::memcpy(&flags, l.bytes.data() + kParticleListHeader + kParticleInstanceSize * r + 36, 4);
            if ((flags & 0xFFFF) >= uint32_t(after.layers)) pdf_fail("a layer past the array");
        }
    return 0;
}
