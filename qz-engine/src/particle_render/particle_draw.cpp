/*
 * Draws the level's particles from two instance lists that a fixed set of draw entities share.
 * Setup resets the simulation for the level, packs the part textures into one array and spawns one
 * hidden draw per row of the draw table. For each frame the game camera is found, the particle
 * slots are culled and sorted from far to near, the survivors are packed into the two lists, and
 * the lists are uploaded and their draws shown or hidden. The frame step does nothing while the
 * mesh resource that setup inserts is absent.
 */
#include "qz-engine/src/particle_render/particle_draw.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/particle_render/particle_plugin.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/sky_stars.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/world_ground_probe.hpp"

namespace qz::engine {

using platform::BlendFactor;
using platform::BlendOp;
using platform::BlendState;
using platform::Material;
using platform::World;

// Binding 0 is the texture array, 2 the four parameters as one 16-byte block and 3 the instance
// list; the numbers must agree with what the named shader declares.
Material ParticleMaterial::as_material() const {
    Material m;
    m.shader = "particle";
    m.textures = {{0, texture}};
    m.storage_buffers = {{3, instances}};
    std::vector<uint8_t> block(16);
    for (size_t k = 0; k < 4; ++k) store_le_f32(block.data() + 4 * k, params[k]);
    m.uniform_blocks = {{2, std::move(block)}};
    m.double_sided = true;
    m.depth_write = depth_writes();
    if (depth_writes()) m.defines.push_back("PARTICLE_DEPTH_PASS");
    // The source colour is added unscaled and the target is scaled by one minus the source alpha.
    // An output alpha of 0 thus adds light and an alpha of 1 replaces the target, so one blend
    // state can serve additive and ordinary particles.
    m.target_blend = BlendState{{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                                {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add}};
    m.alpha_mode = platform::AlphaMode::Blend;
    m.depth_bias = depth_bias();
    m.required_attributes = {kSpriteCornerAttribute};
    return m;
}

// The first picture sets the size of the whole array. Layer k belongs to picture k, which lets a
// particle's texture number serve directly as its layer; no pictures give an array without texels.
ParticleTextureArray particle_texture_array(std::span<const formats::RgbaPicture> textures) {
    ParticleTextureArray out;
    if (textures.empty()) return out;
    out.width = textures.front().width;
    out.height = textures.front().height;
    out.layers = game::narrow<uint32_t>(textures.size());
    const size_t layer_bytes = size_t{out.width} * out.height * 4;
    out.texels.reserve(layer_bytes * textures.size());
    for (const formats::RgbaPicture& t : textures) {
        // A picture of another size, or with a wrong byte count, becomes a layer of zeros instead
        // of being left out, so the layers after it keep their numbers.
        if (t.width == out.width && t.height == out.height && t.rgba.size() == layer_bytes)
            out.texels.insert(out.texels.end(), t.rgba.begin(), t.rgba.end());
        else
            out.texels.resize(out.texels.size() + layer_bytes, 0);
    }
    // Byte 3 of each four-byte texel is its alpha, so the loop starts at 3 and steps by 4 through
    // all layers at once.
    for (size_t k = 3; k < out.texels.size(); k += 4) out.texels[k] = console_alpha(out.texels[k]);
    return out;
}

namespace {

// An FX texture record is present unless its first 64-bit word is all ones.
bool particle_fx_record_present(const formats::Record16& r) {
    for (size_t k = 0; k < 8; ++k)
        if (r.bytes[k] != 0xFF) return true;
    return false;
}

}  // namespace

std::string particle_level_line(const ParticleLevelData& data) {
    size_t part = 0, fx = 0;
    if (data.banks) {
        part = data.banks->part_textures.size();
        // Only present records count, so the figure printed can be smaller than the length of the
        // record table.
        for (const formats::Record16& r : data.banks->fx_records) fx += particle_fx_record_present(r) ? 1 : 0;
    }
    std::vector<uint64_t> instances;
    for (const ParticleEmitterSource& s : data.emitter_sources) instances.push_back(s.instance);
    return fmt::format("particles: {} part textures, {} fx textures, {} class-27 emitters (instances [{}])", part,
                       fx, data.emitter_sources.size(), fmt::join(instances, ", "));
}

void setup_particle_draw(World& world) {
    // The reference taken on the next line needs the resource to exist, so it is inserted first;
    // one that exists already is kept and reset field by field below.
    if (world.resource<gameplay::ParticleSim>() == nullptr) world.insert_resource(gameplay::ParticleSim{});
    gameplay::ParticleSim& sim = *world.resource_mut<gameplay::ParticleSim>();
    const LevelData* level = world.resource<LevelData>();
    // Stands in when no level is loaded, so that the reset below still runs, with no banks and no
    // emitters.
    static const ParticleLevelData no_particles;
    const ParticleLevelData& data = level ? level->particles : no_particles;
    {
        std::optional<formats::FxTextureSlots> table;
        if (data.banks) table = level_particle_texture_table(data.banks->part_defs);
        sim.system = game::particle_system_new(std::move(table), level_emitter_records(data.emitter_sources));
    }
    if (level) {
        sim.system.level_value = level->level;
        sim.system.ground_marks.height_grid = data.height_grid;
        if (level->collision) {
            // The simulation gets its own shared copy of the collision data, independent of the
            // level resource's lifetime. The ground probe is built from the same pointer, so it
            // must be made after this assignment.
            sim.system.collision_world = std::make_shared<const formats::LevelCollision>(*level->collision);
            sim.system.ground_marks.probe = std::make_shared<const game::WorldGroundMarkProbe>(sim.system.collision_world);
        }
    }
    // One entry per emitter source in the same order as the records given to the new system, so
    // both are read with the same index.
    sim.emitter_radius.clear();
    for (const ParticleEmitterSource& s : data.emitter_sources) sim.emitter_radius.push_back(s.flag);
    // The emitter mode is the particle data's level word: on level 1 an
    // emitter steps only inside the view, elsewhere always.
    sim.emitter_mode = game::narrow<int32_t>(data.level);
    sim.tick_count = 0;
    sim.tan_x = 0.63f;
    sim.tan_y = 0.48825f;
    sim.drawn_count = sim.culled_count = sim.kinds23_drawn_total = 0;
    sim.alive_sum = 0;
    sim.emitters_started = false;
    // The same seed at each setup starts the random sequence from the same point.
    sim.rng_seed = 1234;
    sim.stats = env_counts_as("QZ_PART_STATS", "1");
    const std::string line = particle_level_line(data) + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);

    // Without part textures there is nothing to draw, so no mesh resource is inserted here; the
    // simulation above has been reset all the same.
    if (!data.banks || data.banks->part_textures.empty()) return;
    ensure_world_build_stores<ParticleMaterial>(world);
    ParticleTextureArray array = particle_texture_array(data.banks->part_textures);
    platform::Image image =
        platform::Image::array(array.width, array.height, array.layers, std::move(array.texels));
    image.copy_source = true;
    // One texture and one corner mesh serve all the draws below; a draw differs by its pass, its
    // order and the list it reads.
    const platform::ImageHandle texture = world.res_mut<platform::Images>().add(std::move(image));
    const platform::Handle<platform::Mesh> mesh =
        world.res_mut<platform::Meshes>().add(sprite_corner_mesh(kParticleListCapacity));
    ParticleMesh out;
    out.layers = game::narrow<int32_t>(data.banks->part_textures.size());
    platform::StorageBuffers& buffers = world.res_mut<platform::StorageBuffers>();
    // Both buffers start with a count of 0, and their handles must be stored before the rows below
    // refer to them.
    for (size_t k = 0; k < 2; ++k) {
        platform::StorageBuffer b = make_count_prefixed_buffer(out.lists[k].bytes, 0);
        b.label = k == 0 ? "particles 0x44" : "particles 0x48";
        out.buffers[k] = buffers.add(std::move(b));
    }
    ParticleMaterials& materials = world.res_mut<ParticleMaterials>();
    platform::Commands& commands = world.commands();
    for (const ParticleDrawRow& row : kParticleDrawRows) {
        ParticleMaterial m;
        m.params = {float(row.pass), 128.0f, 0.0f, 0.0f};
        m.texture = texture;
        m.instances = at(out.buffers, row.list);
        m.pass = row.pass;
        m.order = row.order;
        const auto handle = materials.add(m);
        const platform::Entity e = commands.spawn();
        commands.insert(e, platform::Mesh3d{mesh});
        commands.insert(e, platform::MeshMaterial3d<ParticleMaterial>{handle});
        commands.insert(e, platform::Transform{});
        // The mesh holds only sprite corners under an identity transform, while the real positions
        // come from the instance list, so culling by the mesh's bounds would be meaningless.
        commands.insert(e, platform::NoFrustumCulling{});
        // Hidden until the frame step finds instances in this draw's list.
        commands.insert(e, platform::Visibility::Hidden);
        commands.insert(e, ParticleDraw{row.list});
        commands.insert(e, DisplayEffect{0});
        commands.insert(e, platform::Name{fmt::format("particles {} draw {}", row.blend, row.pass_text)});
    }
    commands.insert_resource(std::move(out));
}

// ---- Culling and instances ---------------------------------------------------

ParticleFrame particle_frame(float tan_x, float tan_y, uint32_t width, uint32_t height, int32_t layers,
                             std::optional<uint32_t> fog_far) {
    ParticleFrame f;
    f.tan_x = tan_x;
    f.tan_y = tan_y;
    // A window size of 0 counts as 1, which avoids a division by zero.
    const float aspect = float(std::max(width, 1u)) / float(std::max(height, 1u));
    const float four_thirds = 4.0f / 3.0f;
    // For pictures wider than 4:3 the tangent is brought back to its 4:3 share: at 16:9 the
    // divisor is 4/3, so 0.63 becomes 0.4725. Narrower pictures keep `tan_x` unchanged.
    const float t = tan_x / (std::max(aspect, four_thirds) / four_thirds);
    f.screen_factor = 256.0f / (t * 210000.0f);
    // The secant turns a sphere's radius into its reach along the x axis at a slanted side plane,
    // as the culling needs; `sec_y` does the same for y.
    f.sec_x = game::host::sqrt_f32(tan_x * tan_x + 1.0f);
    f.sec_y = game::host::sqrt_f32(tan_y * tan_y + 1.0f);
    f.layers = std::max(layers, 0);
    // This is 500 units of depth in steps of 1/4096. A particle's own far limit reaches at most 15
    // * 131072 = 1966080, so only fog can lower it.
    f.far_limit = 2048000;
    // The clamp to the largest signed value comes first so that the narrowing cannot fail.
    if (fog_far) f.far_limit = game::narrow<int32_t>(std::min<uint32_t>(*fog_far, uint32_t{INT32_MAX}));
    return f;
}

// Depth in steps of 1/4096, so 2.5 becomes 10240; a depth too large for 32 bits stays at the limit
// instead of wrapping.
int32_t particle_fixed_depth(float depth) { return game::saturating_cast<int32_t>(depth * 4096.0f); }

std::array<float, 3> particle_position(const game::Particle& p) {
    return {p.f32(16).to_host(), p.f32(20).to_host(), p.f32(24).to_host()};
}

namespace {

struct ParticleCamSpace {
    float depth, x, y;
};

// Dot products with the camera's axes: depth grows forward, x to the left and y upward. The tests
// on x and y are symmetric, so their signs do not matter there.
ParticleCamSpace particle_cam_space(const ParticleView& v, const std::array<float, 3>& point) {
    const float dx = point[0] - v.position[0], dy = point[1] - v.position[1], dz = point[2] - v.position[2];
    return {v.forward[0] * dx + v.forward[1] * dy + v.forward[2] * dz,
            v.left[0] * dx + v.left[1] * dy + v.left[2] * dz, v.up[0] * dx + v.up[1] * dy + v.up[2] * dz};
}

// The depth window of byte 9: near, and far lowered to the frame's limit.
std::pair<int32_t, int32_t> particle_depth_window(uint8_t byte9, int32_t far_limit) {
    // Byte 0x52 gives near 2 * 1024 = 2048 (half a unit) and far 5 * 131072 = 655360 (160 units).
    // A high half of 0 gives far 0, which culls the particle at any depth.
    const int32_t near = int32_t(byte9 & 15) * 1024;
    const int32_t far = std::min(int32_t((byte9 >> 4) & 15) * 131072, far_limit);
    return {near, far};
}

// min(D − near, (far − D) >> 4), at most 4096; D lies strictly inside the window.
uint32_t particle_fade(int32_t d, int32_t near, int32_t far) {
    // The near fade takes one unit of depth and the far fade sixteen. With near 2048 and far
    // 655360, a depth of 3072 gives min(1024, 40768) = 1024, a quarter of full strength.
    const int32_t fade = std::min(d - near, (far - d) >> 4);
    return uint32_t(std::min(fade, 4096));
}

// A bucket is a quarter unit deep: depth 10 is 40960, bucket 40. Everything from 255.75 units on
// shares bucket 1023.
uint32_t particle_bucket(int32_t fixed) { return uint32_t(std::min(fixed >> 10, 1023)); }

// A streak is rejected only when both ends lie beyond the same side, since one that crosses the
// view may have both ends outside on different sides. The sides are widened 3.75 times.
bool particle_outside_side(const ParticleCamSpace& a, const ParticleCamSpace& b, float tan_x, float tan_y) {
    const float wx = 3.75f * tan_x, wy = 3.75f * tan_y;
    if (a.x > wx * a.depth && b.x > wx * b.depth) return true;
    if (-a.x > wx * a.depth && -b.x > wx * b.depth) return true;
    if (a.y > wy * a.depth && b.y > wy * b.depth) return true;
    if (-a.y > wy * a.depth && -b.y > wy * b.depth) return true;
    return false;
}

}  // namespace

ParticleCull cull_particles(game::ParticleSystem& system, const ParticleView& view, const ParticleFrame& frame) {
    ParticleCull out;
    // `highest_used` is an index, so the slot count is one more; it is held to the list capacity
    // and to the slots that exist, and -1 gives no slots.
    const int64_t highest = std::min<int64_t>(system.highest_used, int64_t{kParticleListCapacity} - 1);
    const int64_t slots = std::min<int64_t>(highest + 1, int64_t(system.particles.size()));
    for (int64_t i = 0; i < slots; ++i) {
        game::Particle& p = at(system.particles, size_t(i));
        const uint8_t flags = p.flags();
        // A slot with this bit is passed over: it is neither counted as culled nor has its
        // visibility bit changed.
        if ((flags & 0x80) != 0) continue;
        const uint8_t kind = flags & 3;
        const auto [near, far] = particle_depth_window(p.depth_window(), frame.far_limit);
        std::optional<VisibleParticle> seen;
        if (kind < 2) {
            const ParticleCamSpace c = particle_cam_space(view, particle_position(p));
            const int32_t d = particle_fixed_depth(c.depth);
            const float size = p.f32(12).to_host() / 420000.0f;
            // The limits themselves are outside, so a kept particle has a positive depth and a
            // positive fade. The side tests treat it as a sphere that is dropped only when wholly
            // past a side.
            bool culled = d <= near || d >= far || std::fabs(c.x) - frame.sec_x * size > frame.tan_x * c.depth ||
                          std::fabs(c.y) - frame.sec_y * size > frame.tan_y * c.depth;
            // In 64 bits: a negative size must not overflow the difference.
            if (!culled && kind == 1) culled = int64_t{d} - int64_t{particle_fixed_depth(size)} < 256;
            if (!culled) {
                const uint32_t fade = particle_fade(d, near, far);
                // The particle's alpha byte scaled by the fade: 128 at fade 1024 gives 128 * 1024
                // / 4096 = 32.
                seen = VisibleParticle{uint64_t(i), particle_bucket(d), c.depth, (fade * p.u8(7)) >> 12};
            }
        } else {
            const ParticleCamSpace a = particle_cam_space(view, particle_position(p));
            const std::array<float, 3> second{p.f32(32).to_host(), p.f32(36).to_host(), p.f32(40).to_host()};
            const ParticleCamSpace b = particle_cam_space(view, second);
            const float mean = (a.depth + b.depth) * 0.5f;
            const int32_t m = particle_fixed_depth(mean);
            // The window is tested on the mean depth of the two ends, and at least one end must
            // lie in front of the camera.
            const bool culled = particle_outside_side(a, b, frame.tan_x, frame.tan_y) ||
                                !(a.depth > 0.0f || b.depth > 0.0f) || m <= near || m >= far;
            if (!culled) {
                // For streaks the last field is the bare fade from 0 to 4096, not a finished
                // alpha; the writer applies it to each end's colour.
                seen = VisibleParticle{uint64_t(i), particle_bucket(m), mean, particle_fade(m, near, far)};
                ++out.streaks;
            }
        }
        if (seen) {
            // Bit 0x20 records in the particle itself whether this pass kept it; the other flag
            // bits stay as they were.
            p.set_flags(uint8_t(flags | 0x20));
            out.visible.push_back(*seen);
        } else {
            p.set_flags(uint8_t(flags & ~0x20));
            ++out.culled;
        }
    }
    // Far buckets come first so that nearer particles blend over them. Equal buckets go by falling
    // slot index, which is unique, so the order is fully determined.
    std::sort(out.visible.begin(), out.visible.end(), [](const VisibleParticle& a, const VisibleParticle& b) {
        if (a.bucket != b.bucket) return a.bucket > b.bucket;
        return a.index > b.index;
    });
    return out;
}

namespace {

void particle_put_f32(std::array<uint8_t, kParticleInstanceSize>& r, size_t at_byte, float v) {
    store_le_f32(&at(r, at_byte), v);
}
void particle_put_u32(std::array<uint8_t, kParticleInstanceSize>& r, size_t at_byte, uint32_t v) {
    formats::store_le32(&at(r, at_byte), v);
}
// A game point stored in render axes (x, z, −y).
void particle_put_point(std::array<uint8_t, kParticleInstanceSize>& r, size_t at_byte, const std::array<float, 3>& p) {
    particle_put_f32(r, at_byte, p[0]);
    particle_put_f32(r, at_byte + 4, p[2]);
    particle_put_f32(r, at_byte + 8, -p[1]);
}

// The alpha must be at most 255: 256 shifted by 24 bits would wrap to 0, so the callers clamp it
// first.
uint32_t particle_with_alpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | alpha << 24; }

}  // namespace

// Walks the visible particles in their sorted order, so each list stays sorted from far to near.
// The indices must come from a cull of this same system.
void write_particle_instances(const game::ParticleSystem& system, std::span<const VisibleParticle> visible,
                              const ParticleFrame& frame, std::array<ParticleInstanceList, 2>& lists) {
    for (ParticleInstanceList& l : lists) l.count = 0;
    for (const VisibleParticle& v : visible) {
        const game::Particle& p = at(system.particles, game::narrow<size_t>(v.index));
        const uint8_t kind = p.flags() & 3;
        // A texture number beyond the array falls back to layer 0.
        const uint32_t layer = int32_t{p.texture()} < frame.layers ? p.texture() : 0u;
        const uint32_t additive = p.blend() == kParticleAdditiveBlend ? 1u : 0u;
        // Kind 2 goes into list 0 whatever its blend; the other kinds go into list 1 when additive
        // and into list 0 otherwise.
        const size_t list_index = kind == 2 ? 0 : additive;
        ParticleInstanceList& list = at(lists, list_index);
        // Once a list is full its later entries are dropped, which are the nearest ones; the other
        // list still fills.
        if (list.count >= list.capacity) continue;
        // Zeroed first, so the bytes a kind does not write hold 0 and nothing left from an earlier
        // record.
        std::array<uint8_t, kParticleInstanceSize> r{};
        particle_put_point(r, 0, particle_position(p));
        if (kind < 2) {
            const float size = p.f32(12).to_host();
            // The factor is 2π / 256, so angle 64 is a quarter turn.
            const float a = float(p.angle()) * 0.024543693f;
            const float cs = game::host::cos_f32(a), sn = game::host::sin_f32(a);
            if (kind == 1) {
                const float s = size / 420000.0f;
                // The four floats from byte 12 form a rotation scaled by the size; kind 1 uses the
                // world size, the same scale as in the culling.
                particle_put_f32(r, 12, cs * s);
                particle_put_f32(r, 16, sn * s);
                particle_put_f32(r, 20, -sn * s);
                particle_put_f32(r, 24, cs * s);
            } else {
                // Kind 0 shrinks with depth here. At a 4:3 tangent of 0.63, size 210000 and depth
                // 9.5 give 256 / 0.63 / 10, about 40.6; the added 0.5 bounds the scale close to
                // the camera.
                const float s = size * frame.screen_factor / (v.depth + 0.5f);
                particle_put_f32(r, 12, cs * s);
                particle_put_f32(r, 16, 1.0625f * sn * s);
                particle_put_f32(r, 20, -sn * s);
                particle_put_f32(r, 24, 1.0625f * cs * s);
            }
            particle_put_u32(r, 32, particle_with_alpha(p.colour(), std::min(v.alpha, 255u)));
            // The layer fills the low bits, bit 16 marks additive, bit 17 marks kind 1, and bits
            // 18 and 19 hold the kind for streaks.
            particle_put_u32(r, 36, layer | additive << 16 | (kind == 1 ? 1u : 0u) << 17);
        } else {
            particle_put_f32(r, 12, p.f32(28).to_host());
            particle_put_point(r, 16, {p.f32(32).to_host(), p.f32(36).to_host(), p.f32(40).to_host()});
            particle_put_f32(r, 28, p.f32(44).to_host());
            // A streak has a colour for each end; the second lies at byte 12, where the sprites
            // keep their size.
            uint32_t first = p.colour(), second = p.u32(12);
            // Kind 2 keeps both colours as they are, so it does not fade at the ends of its depth
            // window.
            if (kind == 2) {
                particle_put_u32(r, 36, layer | 2u << 18);
            } else {
                // Here the fade multiplies the colour's own alpha: 128 at fade 2048 gives 64.
                first = particle_with_alpha(first, std::min(((first >> 24) * v.alpha) >> 12, 255u));
                second = particle_with_alpha(second, std::min(((second >> 24) * v.alpha) >> 12, 255u));
                particle_put_u32(r, 36, layer | additive << 16 | 3u << 18);
            }
            particle_put_u32(r, 32, first);
            particle_put_u32(r, 40, second);
        }
        std::memcpy(list.bytes.data() + kParticleListHeader + kParticleInstanceSize * list.count, r.data(), r.size());
        ++list.count;
    }
}

namespace {

// The inverse of the order used for stored points: game (1, 2, 3) is written as (1, 3, -2) and
// comes back as (1, 2, 3).
std::array<float, 3> particle_game_axes(const platform::Vec3& v) { return {v.x, -v.z, v.y}; }

}  // namespace

std::optional<ParticleCamera> particle_game_camera(World& world) {
    std::optional<ParticleCamera> out;
    world.each<const platform::Camera, const platform::Camera3d, const platform::Transform>(
        [&](platform::Entity e, const platform::Camera&, const platform::Camera3d&, const platform::Transform& t) {
            // The first 3D camera that is not the sky's wins; later ones are ignored.
            if (out || world.get<SkyCamera>(e) != nullptr) return;
            ParticleCamera c;
            c.view.position = particle_game_axes(t.translation);
            // The camera looks along its negative z axis and has x to its right, hence the minus
            // signs for forward and left.
            c.view.forward = particle_game_axes(-t.rotation.rotate(platform::Vec3{0, 0, 1}));
            c.view.left = particle_game_axes(-t.rotation.rotate(platform::Vec3{1, 0, 0}));
            c.view.up = particle_game_axes(t.rotation.rotate(platform::Vec3{0, 1, 0}));
            // Without a game projection the tangents keep the defaults of `ParticleCamera`.
            if (const platform::Projection* p = world.get<platform::Projection>(e))
                if (const GameProjection* g = p->as<GameProjection>()) {
                    c.tan_x = g->tan_x;
                    c.tan_y = g->tan_y;
                }
            out = c;
        });
    return out;
}

void build_particle_instances(World& world) {
    gameplay::ParticleSim* sim = world.resource_bypass_change<gameplay::ParticleSim>();
    ParticleMesh* mesh = world.resource_bypass_change<ParticleMesh>();
    if (sim == nullptr || mesh == nullptr) return;
    const std::optional<ParticleCamera> camera = particle_game_camera(world);
    // With no game camera the lists, the counters and the draws' visibility stay as the last frame
    // left them.
    if (!camera) return;
    const float tan_x = camera->tan_x, tan_y = camera->tan_y;
    sim->tan_x = tan_x;
    sim->tan_y = tan_y;
    const ParticleView& view = camera->view;
    // The simulation gets the camera position in game axes, the same space as its particles.
    for (size_t k = 0; k < 3; ++k) sim->system.view_position[k] = formats::Ps2Float::from_host(view.position[k]);

    uint32_t width = 1, height = 1;
    if (const platform::PrimaryWindow* w = world.resource<platform::PrimaryWindow>()) {
        width = w->physical_width;
        height = w->physical_height;
    }
    std::optional<uint32_t> fog_far;
    if (const GameFog* fog = world.resource<GameFog>()) fog_far = fog->far_depth;
    const ParticleFrame frame = particle_frame(tan_x, tan_y, width, height, mesh->layers, fog_far);
    const ParticleCull cull = cull_particles(sim->system, view, frame);
    sim->drawn_count = cull.visible.size();
    sim->culled_count = cull.culled;
    sim->kinds23_drawn_total = game::strict_add(sim->kinds23_drawn_total, cull.streaks);
    write_particle_instances(sim->system, cull.visible, frame, mesh->lists);

    if (platform::StorageBuffers* buffers = world.resource_bypass_change<platform::StorageBuffers>())
        for (size_t k = 0; k < 2; ++k) {
            ParticleInstanceList& list = mesh->lists[k];
            // An empty list is not uploaded; its draws are hidden below, so the old contents of
            // the buffer are not shown.
            if (list.count == 0) continue;
            // Packing fills only the records and the count field, so the count must be stored in
            // the leading bytes before the buffer is compared and written.
            formats::store_le32(list.bytes.data(), list.count);
            write_storage_buffer_if_changed(*buffers, mesh->buffers[k], list.bytes);
        }
    // Changes are gathered first and applied after the walk, so no component is modified during
    // the query, and draws already in the wanted state are left untouched.
    std::vector<std::pair<platform::Entity, platform::Visibility>> changes;
    world.each<const ParticleDraw, const platform::Visibility>(
        [&](platform::Entity e, const ParticleDraw& d, const platform::Visibility& v) {
            const bool empty = d.list >= 2 || mesh->lists[d.list].count == 0;
            const platform::Visibility want = empty ? platform::Visibility::Hidden : platform::Visibility::Inherited;
            if (v != want) changes.push_back({e, want});
        });
    for (const auto& [e, v] : changes)
        if (platform::Visibility* m = world.get_mut<platform::Visibility>(e)) *m = v;
}

}  // namespace qz::engine
