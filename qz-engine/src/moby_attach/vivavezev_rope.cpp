/*
 * Turns the hero's rope state into a ribbon mesh that faces the camera, drawn by one lasting
 * entity. Each run takes a frame from the source, which copies the hero record and the camera into
 * host floats; an active frame passes through the quad list and the mesh arrays into the mesh that
 * the entity already draws. Entity and material are kept between runs until the level generation
 * changes. That check comes first in a run, so nothing kept from an earlier level is used in the
 * new one.
 */
#include "qz-engine/src/moby_attach/vivavezev_rope.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "platform/src/render_target.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::engine {

namespace {

using RopeVec = std::array<float, 3>;

RopeVec rope_add(const RopeVec& a, const RopeVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
RopeVec rope_sub(const RopeVec& a, const RopeVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
RopeVec rope_scale(const RopeVec& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float rope_length_of(const RopeVec& a) { return game::host::sqrt_f32(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// The unit vector of `a`, zero for a zero vector.
RopeVec rope_unit(const RopeVec& a) {
    const float l = rope_length_of(a);
    return l > 0.0f ? RopeVec{a[0] / l, a[1] / l, a[2] / l} : RopeVec{0, 0, 0};
}
RopeVec rope_cross(const RopeVec& a, const RopeVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float rope_finite(float v) {
    if (std::isfinite(v)) return v;
    return std::signbit(v) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
}

}  // namespace

std::optional<std::vector<RopeQuad>> vivavezev_rope_quads(const VivavezevRopeInput& rope) {
    namespace host = game::host;
    constexpr float pi = 3.1415927f;
    const RopeVec& s0 = rope.start;
    const RopeVec d = rope_sub(rope.end, s0);
    const float length = rope_length_of(d);
    // Negated because a comparison with NaN is false, so a NaN length is refused too. The bound
    // also holds the loop to about 20480 steps (4096 / 0.2).
    if (!(length <= kLongestRope)) return std::nullopt;  // too long, or not finite
    std::vector<RopeQuad> quads;
    if (!(length > 0.0f)) return quads;
    const RopeVec camera = {rope_finite(rope.camera[0]), rope_finite(rope.camera[1]), rope_finite(rope.camera[2])};
    // The sway direction, level and at right angles to the rope. A vertical rope has d[0] = d[1] =
    // 0, so w is zero and the wave moves nothing.
    const RopeVec w = rope_unit({-0.1f * d[1], 0.1f * d[0], 0.0f});
    const float c = host::cos_f32(rope.wave_angle);
    // The first edge is vertical whatever the camera does, 0.1 tall and centred on the start.
    RopeVec first = {s0[0], s0[1], s0[2] - 0.05f}, second = {s0[0], s0[1], s0[2] + 0.05f};
    RopeVec p = s0;
    float s = 0.0f;
    while (s < length) {
        const float step = std::min(length - s, 0.2f);
        const float next = s + step;
        if (!(next > s)) break;  // s no longer grows
        s = next;
        // p stays on the straight line; the wave is added to the corners only, so it does not
        // build up from step to step.
        p = rope_add(p, rope_scale(d, step / length));
        // w1 is 0 at the start, 1 halfway and about 0 at the end, which holds both ends of the
        // rope in place.
        const float w1 = host::sin_f32(pi * s / length);
        // w2 changes sign every wave_length units: with 2 it crosses zero near s = 2 and s = 4. A
        // wave_length of 0 cannot be divided by and gives a straight rope.
        const float w2 = rope.wave_length != 0.0f ? host::sin_f32(pi * s / rope.wave_length) : 0.0f;
        const RopeVec offset = rope_scale(w, w1 * w2 * c * rope.wave_amplitude);
        // At right angles to the rope and to the line from the camera, so the ribbon turns its
        // width of 0.1 to the viewer. With the camera in line with the rope the cross product is
        // zero and the edge shrinks to a point.
        const RopeVec side = rope_scale(rope_unit(rope_cross(rope_sub(p, camera), d)), 0.05f);
        const RopeVec new_first = rope_add(rope_add(p, side), offset);
        const RopeVec new_second = rope_add(rope_sub(p, side), offset);
        quads.push_back({first, new_first, second, new_second});
        first = new_first;
        second = new_second;
    }
    return quads;
}

RopeMeshData rope_mesh_data(const std::vector<RopeQuad>& quads) {
    RopeMeshData m;
    m.positions.reserve(4 * quads.size());
    m.uvs.reserve(4 * quads.size());
    m.indices.reserve(6 * quads.size());
    // Follows the corner order of the quads: u runs from the old edge to the new one, v across the
    // ribbon. Each quad carries the whole texture once, a shorter last one too.
    static constexpr std::array<std::array<float, 2>, 4> kCorners = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    for (size_t q = 0; q < quads.size(); ++q) {
        for (size_t k = 0; k < 4; ++k) {
            const RopeVec& v = quads[q][k];
            m.positions.push_back({v[0], v[2], -v[1]});
            m.uvs.push_back(kCorners[k]);
        }
        const auto b = static_cast<uint32_t>(4 * q);
        for (uint32_t i : {b, b + 1, b + 2, b + 1, b + 3, b + 2}) m.indices.push_back(i);
    }
    return m;
}

std::vector<RopeQuad> VivavezevRopeWarning::quads_or_warn(const VivavezevRopeInput& rope) {
    std::optional<std::vector<RopeQuad>> quads = vivavezev_rope_quads(rope);
    if (quads) return std::move(*quads);
    // run asks for the quads on every frame with the rope out, so without the flag a refused rope
    // would print each time.
    if (!warned) {
        warned = true;
        std::fputs(fmt::format("moby attach: the Vivavezev rope from ({}, {}, {}) to ({}, {}, {}) is longer than {} "
                               "units or not finite: not drawn\n",
                               rope.start[0], rope.start[1], rope.start[2], rope.end[0], rope.end[1], rope.end[2],
                               kLongestRope)
                       .c_str(),
                   stderr);
        std::fflush(stderr);
    }
    return {};
}

std::vector<uint8_t> rope_texture_texels(const formats::RgbaPicture& picture) {
    std::vector<uint8_t> out = picture.rgba;
    // Each fourth byte from index 3 is an alpha: 64 becomes 128 and 127 becomes 254. The cut at
    // 128 keeps the doubling within a byte.
    for (size_t i = 3; i < out.size(); i += 4)
        out[i] = out[i] >= 128 ? uint8_t{255} : static_cast<uint8_t>(2 * out[i]);
    return out;
}

std::optional<VivavezevRopeFrame> PlayVivavezevRopeSource::frame(const platform::World& world) {
    const gameplay::Play* play = world.resource<gameplay::Play>();
    if (!play) return std::nullopt;
    return vivavezev_rope_frame(*play);
}

VivavezevRopeFrame vivavezev_rope_frame(const gameplay::Play& play) {
    const game::HeroRecord& hero = play.game.tick.hero;
    const game::VivavezevRope& rope = hero.equipment.vivavezev.rope;
    auto host = [](const std::array<formats::Ps2Float, 3>& v) {
        return std::array<float, 3>{v[0].to_host(), v[1].to_host(), v[2].to_host()};
    };
    VivavezevRopeFrame f;
    f.present = hero.vivavezev_state.flags[0];
    f.rope = game::wrapping_cast<uint8_t>(rope.on);
    f.input.start = host(rope.start);
    f.input.end = host(rope.end);
    f.input.wave_angle = rope.phase.to_host();
    f.input.wave_length = rope.width.to_host();
    f.input.wave_amplitude = rope.amplitude.to_host();
    f.input.camera = host(play.game.tick.camera.view.eye);
    return f;
}

platform::Material vivavezev_rope_material(platform::ImageHandle texture) {
    platform::Material m;
    m.shader = "sprite";  // the rope texture as it stands, unlit
    m.textures = {{0, texture}};
    m.blend = platform::BlendMode::Alpha;
    m.alpha_mode = platform::AlphaMode::Blend;
    // The first quad goes from a vertical edge to one that faces the camera and can show its back,
    // so both faces are drawn.
    m.double_sided = true;
    m.depth_write = false;
    return m;
}

void VivavezevRope::run(platform::World& world) {
    // 1: a new level forgets the last one's rope.
    const LevelGeneration* level_generation = world.resource<LevelGeneration>();
    const std::optional<uint64_t> now =
        level_generation ? std::optional<uint64_t>(level_generation->value) : std::nullopt;
    if (now != generation) {
        generation = now;
        material = {};
        entity.reset();
        visible = false;
        warning = {};
    }
    // 2.
    const std::optional<VivavezevRopeFrame> frame = source->frame(world);
    if (!frame) return;
    platform::Commands& commands = world.commands();
    // 3: the rope is not out.
    if (!frame->active()) {
        if (entity && visible) commands.insert(*entity, platform::Visibility::Hidden);
        visible = false;
        return;
    }
    ensure_world_build_stores<platform::Material>(world);
    platform::Materials* materials = world.resource_mut<platform::Materials>();
    platform::Meshes* meshes = world.resource_mut<platform::Meshes>();
    // The handle can outlast the material in its store. Forgetting the entity makes the next block
    // build image, material and mesh again.
    if (!materials->contains(material)) entity.reset();
    // 4: the entity, once a level, from the level's rope texture.
    if (!entity) {
        const LevelData* level = world.resource<LevelData>();
        platform::Images* images = world.resource_mut<platform::Images>();
        const std::vector<std::optional<formats::RgbaPicture>>* bank =
            level && level->particles.banks ? &level->particles.banks->fx_textures : nullptr;
        if (!bank || bank->size() < 16 || !(*bank)[15]) return;
        const formats::RgbaPicture& picture = *(*bank)[15];
        platform::Image image;
        image.width = picture.width;
        image.height = picture.height;
        image.pixels = rope_texture_texels(picture);
        image.sampler = platform::Sampler{};
        material = materials->add(vivavezev_rope_material(images->add(std::move(image))));
        mesh = meshes->add(platform::Mesh{});
        const platform::Entity e = commands.spawn();
        commands.insert(e, platform::Name{"Vivavezev rope"});
        commands.insert(e, platform::MeshDraw{mesh, material});
        commands.insert(e, platform::Transform{});
        // Spawned hidden with an empty mesh; the last step shows it in this same run, after the
        // mesh is filled.
        commands.insert(e, platform::Visibility::Hidden);
        entity = e;
        visible = false;
    }
    // 5: the mesh, rebuilt in place.
    if (platform::Mesh* m = meshes->get_mut(mesh)) {
        const RopeMeshData data = rope_mesh_data(warning.quads_or_warn(frame->input));
        m->positions.clear();
        m->uvs.clear();
        for (const auto& p : data.positions) m->positions.push_back({p[0], p[1], p[2]});
        for (const auto& t : data.uvs) m->uvs.push_back({t[0], t[1]});
        m->indices = data.indices;
    }
    // 6.
    if (!visible) {
        commands.insert(*entity, platform::Visibility::Inherited);
        visible = true;
    }
}

}  // namespace qz::engine
