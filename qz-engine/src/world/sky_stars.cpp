/*
 * Runs the star field of a level: star records move in fixed steps, and each frame the visible
 * ones are packed into one GPU buffer per texture. spawn_sky_stars creates the StarSim resource
 * and one hidden entity per texture. step_sky_stars advances the records and the random seed,
 * while upload_sky_stars tests them against the sky camera, fills the batches and shows or hides
 * the entities. The split matters because steps and frames run at different rates. Without a
 * StarSim, both systems do nothing.
 */
#include "qz-engine/src/world/sky_stars.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/src/material_plugin.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/game_play_link.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::engine {

using namespace qz::platform;

// With depth compare set to Always and no depth writes, the depth bias alone places the stars
// among the sky meshes. The blend adds the shader's colour as it comes and scales the background
// by one minus alpha, so that colour has to be multiplied by alpha already. The target's own alpha
// is left unchanged.
Material SkyStarMaterial::as_material() const {
    Material m;
    m.shader = "sky_stars";
    m.textures = {{0, texture}};
    m.storage_buffers = {{2, stars}};
    m.double_sided = true;
    m.depth_write = false;
    m.depth_compare = DepthCompare::Always;
    m.target_blend = BlendState{{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
                                {BlendFactor::Zero, BlendFactor::One, BlendOp::Add}};
    m.alpha_mode = AlphaMode::Blend;
    m.depth_bias = depth_bias;
    m.required_attributes = {kSpriteCornerAttribute};
    return m;
}

// Makes n quads whose positions are all zero, as the real ones are in the storage buffer. What
// tells the vertices apart is the corner number v: sprite v / 4, corner v % 4. For n = 2 there are
// 8 corners and 12 indices, and the second quad uses 4, 5, 6, 5, 7, 6.
Mesh sprite_corner_mesh(uint32_t n) {
    Mesh mesh;
    const uint64_t corners = 4ull * n;
    mesh.positions.assign(corners, Vec3{0, 0, 0});
    std::vector<uint32_t> words(corners);
    for (uint64_t v = 0; v < corners; ++v) words[v] = static_cast<uint32_t>(v);
    mesh.attributes.push_back({1, "SpriteCorner", kSpriteCornerAttribute, VertexFormat::U32, 1, std::move(words)});
    mesh.indices.reserve(6ull * n);
    for (uint32_t k = 0; k < n; ++k)
        for (uint32_t c : {0u, 1u, 2u, 1u, 3u, 2u}) mesh.indices.push_back(4 * k + c);
    return mesh;
}

// Writes the count over the first four bytes of the caller's vector, so those bytes must be
// reserved for it. A vector shorter than that gets no count.
StorageBuffer make_count_prefixed_buffer(std::vector<uint8_t>& bytes, uint32_t count) {
    if (bytes.size() >= 4) formats::store_le32(bytes.data(), count);
    return StorageBuffer{bytes, "sky stars"};
}

// Keeps the order of the candidates and drops those that were not decoded: set 1 with texture 3
// missing gives just {2}. generate_sky_stars relies on this filter, because it looks the ids up
// with at(), which throws on a missing key.
std::vector<uint8_t> star_texture_ids(uint8_t texture_set, const SkyLevelData& sky) {
    std::vector<uint8_t> candidates = texture_set == 1   ? std::vector<uint8_t>{2, 3}
                                      : texture_set == 2 ? std::vector<uint8_t>{0, 1, 2}
                                                         : std::vector<uint8_t>{0, 1};
    std::vector<uint8_t> out;
    for (uint8_t id : candidates)
        for (const formats::SkyTexture& t : sky.textures)
            if (t.index == id) {
                out.push_back(id);
                break;
            }
    return out;
}

namespace {

// The overlay's star tables, or the error that disables the field.
Res<game::OverlayTables> overlay_tables(const SkyLevelData& sky) {
    // Levels that keep their tables elsewhere get default tables, which is not an error. For the
    // others, a recorded read error comes first, then an overlay that was not read at all, then
    // one whose tables can't be located.
    if (!game::star_tables_in_overlay(sky.level)) return game::OverlayTables{};
    if (sky.overlay_error) return Err{Error(*sky.overlay_error)};
    if (!sky.overlay) return Err{Error("reading overlay.bin").context("the level's overlay was not read")};
    if (auto t = game::load_sky_stars(*sky.overlay)) return *t;
    return Err{Error(fmt::format("level {:02}: star tables outside the overlay's data sections", sky.level))};
}

}  // namespace

// Returns nothing when the level has no star row, when the environment turns the stars off or when
// the overlay tables fail. These checks come before the first spawn, so a refusal leaves no
// entities behind. On success the caller owns the simulation and has to store it for the step and
// the upload to find.
std::optional<StarSim> generate_sky_stars(Commands& commands, const SkyLevelData& sky, uint32_t slot,
                                          RenderLayers layers, Meshes& meshes, Images& images,
                                          SkyStarMaterials& materials, StorageBuffers& buffers, uint8_t title) {
    const std::optional<game::StarLevel> row = game::star_level(sky.level);
    if (!row) return std::nullopt;
    // With no simulation stored, no step draws from the shared seed, which is why the message
    // mentions the rand stream.
    if (env_counts_as("QZ_SKY_STARS", "0")) {
        std::fputs("sky stars: QZ_SKY_STARS=0, not generated or drawn (the rand stream then differs from the game's)\n",
                   stdout);
        std::fflush(stdout);
        return std::nullopt;
    }
    Res<game::OverlayTables> tables = overlay_tables(sky);
    if (!tables.ok()) {
        std::fputs(fmt::format("sky stars: {}; stars disabled\n", tables.error().alternate()).c_str(), stderr);
        std::fflush(stderr);
        return std::nullopt;
    }
    StarSim sim;
    sim.field.level = sky.level;
    sim.field.tables = *tables;
    size_t non_zero = 0;
    for (uint8_t b : sky.star_records) non_zero += b != 0;
    // Copies whole records of 32 bytes; a shorter tail would be dropped.
    for (size_t at = 0; at + 32 <= sky.star_records.size(); at += 32) {
        std::array<uint8_t, 32> e{};
        std::memcpy(e.data(), sky.star_records.data() + at, 32);
        sim.field.scratch.push_back(e);
    }
    const std::vector<uint8_t> ids = star_texture_ids(row->texture_set, sky);
    const Handle<Mesh> mesh = meshes.add(sprite_corner_mesh(row->stars));
    const auto chains = sky_texture_chains(sky);
    for (size_t k = 0; k < ids.size(); ++k) {
        StarBatch b;
        // Every batch has room for the level's full star count, so the field fits even if all its
        // stars use one texture. The mesh is sized the same way and shared by the batches.
        b.bytes.assign(kStarBatchHeader + kStarGpuRecordSize * row->stars, 0);
        b.capacity = row->stars;
        b.texture = ids[k];
        b.buffer = buffers.add(make_count_prefixed_buffer(b.bytes, 0));
        const ImageHandle image = images.add(world_image_from_mips(chains.at(ids[k]), sky_sampler()).image);
        // For slot 3 the first two batches get 3,000,000 and 3,000,001, past sky mesh 2 at
        // 2,000,000. The batch number keeps the batches in a fixed order among themselves.
        const Handle<SkyStarMaterial> mat = materials.add(
            SkyStarMaterial{image, b.buffer, static_cast<float>(slot) * 1'000'000.0f + static_cast<float>(k)});
        const Entity e = commands.spawn();
        commands.insert(e, Mesh3d{mesh});
        commands.insert(e, MeshMaterial3d<SkyStarMaterial>{mat});
        commands.insert(e, Transform{});
        commands.insert(e, layers);
        // The mesh's positions are all at the origin, so bounds made from them would say nothing
        // about where the stars are. cull_sky_stars does the view test instead.
        commands.insert(e, NoFrustumCulling{});
        // Hidden until upload_star_sim finds at least one visible star for the batch.
        commands.insert(e, Visibility::Hidden);
        // The batch index and the title value link the entity back to its simulation;
        // upload_star_sim skips entities whose title value is not its own.
        commands.insert(e, StarDraw{k, title});
        commands.insert(e, Name{fmt::format("sky stars tex {}", ids[k])});
        sim.batches.push_back(std::move(b));
    }
    const std::string overlay =
        game::star_tables_in_overlay(sky.level) ? ", overlay tables " + sim.field.tables.debug_hex() : std::string();
    std::fputs(fmt::format("sky stars: level {:02}, {} records ({} twinkle, {} fixed, {} moving), drawn before shell "
                           "{} (sky order slot {}), textures [{}], scratch {} bytes ({} non-zero){}\n",
                           static_cast<uint32_t>(sky.level), row->stars, row->twinkle, row->fixed, row->moving(),
                           row->before_shell, slot, fmt::join(ids, ", "), sky.star_records.size(), non_zero, overlay)
                   .c_str(),
               stdout);
    std::fflush(stdout);
    sim.stats = env_counts_as("QZ_STAR_STATS", "1");
    return sim;
}

// Packs a star as position, two sprite axes, colour and flag. The size shrinks with depth d: size
// 2 at depth 416 gives s = 4, at 832 it gives 2. At angle 0 the axes are (s, 0) and (0, 1.0625 s),
// and other angles rotate that pair. Bytes 28 to 31 stay zero, and the layout has to match what
// the shader reads.
std::array<uint8_t, kStarGpuRecordSize> star_gpu_record(const game::SkyStarRecord& r, float d) {
    std::array<uint8_t, kStarGpuRecordSize> out{};
    const auto p = r.position();
    const float s = r.size() * 832.0f / d;
    const formats::Ps2SinCos sc = formats::ps2_sincos(formats::Ps2Float::from_host(r.angle()));
    const float sn = sc.sin.to_host(), cs = sc.cos.to_host();
    const float words[7] = {p[0], p[2], -p[1], s * cs, 1.0625f * s * sn, -s * sn, 1.0625f * s * cs};
    for (size_t k = 0; k < 7; ++k) store_le_f32(&out[4 * k], words[k]);
    formats::store_le32(&out[32], r.rgba());
    formats::store_le32(&out[36], r.flagged() ? 1u : 0u);
    return out;
}

// Rebuilds the batches from nothing on each call. The camera's position plays no part, only its
// rotation, so the stars stay equally far however the viewer moves.
void cull_sky_stars(StarSim& sim, const Quat& q, float tan_x, float tan_y) {
    const Vec3 R = q.rotate({1, 0, 0}), U = q.rotate({0, 1, 0}), B = q.rotate({0, 0, 1});
    // These factors move the slanted view planes outward by a star's size, so a star partly in
    // view is kept. With tan 0.75 the factor is 1.25: at depth 100 a star of size 4 passes up to
    // 75 + 5 = 80 units off the axis.
    const float kx = std::sqrt(tan_x * tan_x + 1.0f), ky = std::sqrt(tan_y * tan_y + 1.0f);
    for (StarBatch& b : sim.batches) b.count = 0;
    sim.drawn = 0;
    const auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    for (const game::SkyStarRecord& r : sim.field.records) {
        if (r.texture() < 0) continue;
        StarBatch* batch = nullptr;
        for (StarBatch& b : sim.batches)
            if (b.texture == static_cast<uint8_t>(r.texture())) {
                batch = &b;
                break;
            }
        // Happens when the star's texture was not decoded and so got no batch.
        if (!batch) continue;
        const auto c = r.position();
        const Vec3 p{c[0], c[2], -c[1]};
        const float size = r.size();
        // B points backward from the camera, so the negated product is the depth in front of it.
        // Taking absolute values lets one test serve both left and right, and another both top and
        // bottom.
        const float d = -dot(B, p), h = std::fabs(dot(R, p)), v = std::fabs(dot(U, p));
        const float across = tan_x * d - (h - kx * size);
        const float up = tan_y * d - (v - ky * size);
        // By sign bit: +0.0 passes, −0.0 fails.
        if (std::signbit(across) || std::signbit(up)) continue;
        ++sim.drawn;
        // Keeps the copy below inside the batch's bytes. The star has already been counted in
        // drawn, which therefore means visible rather than uploaded.
        if (batch->count >= batch->capacity) continue;
        const auto rec = star_gpu_record(r, d);
        // Records past the new count keep the bytes of earlier frames, so readers have to go by
        // the count at the start of the buffer.
        std::memcpy(batch->bytes.data() + kStarBatchHeader + kStarGpuRecordSize * batch->count, rec.data(),
                    rec.size());
        ++batch->count;
    }
}

// The drawn figure comes from the last upload, not from the step being reported. With no records
// the colour prints as 0.
std::string sky_stars_step_line(const StarSim& sim, uint32_t before, uint32_t after) {
    const uint32_t rgba = sim.field.records.empty() ? 0 : sim.field.records.front().rgba();
    return fmt::format("sky stars: frame {} rng {:#010x} -> {:#010x}, records hash {:016x}, star 0 rgba {:08x}, drawn "
                       "{} (last frame)\n",
                       sim.steps, before, after, game::star_records_hash(sim.field.records), rgba, sim.drawn);
}

// Needs SkyStarOrder, which draw_sky inserts only for levels with a star shell. The material store
// has to exist before res_mut asks for it below.
void spawn_sky_stars(World& world) {
    const LevelData* level = world.resource<LevelData>();
    const SkyStarOrder* order = world.resource<SkyStarOrder>();
    if (!level || !level->sky || !order) return;
    if (!world.has_resource<SkyStarMaterials>()) world.insert_resource(SkyStarMaterials{});
    ensure_world_build_stores<SkyStarMaterial>(world);
    std::optional<StarSim> sim = generate_sky_stars(
        world.commands(), *level->sky, order->value, RenderLayers::layer(1), world.res_mut<Meshes>(),
        world.res_mut<Images>(), world.res_mut<SkyStarMaterials>(), world.res_mut<StorageBuffers>());
    if (sim) world.commands().insert_resource(std::move(*sim));
}

// While a play state is linked, the stars draw from the same seed as the game, so the number of
// steps and their place after the game tick affect later random values.
void step_sky_stars(World& world) {
    StarSim* sim = world.resource_mut<StarSim>();
    if (!sim) return;
    // The play state's seed when it exists; else the field's own.
    game::Play* play = linked_game_play_mut(world);
    step_star_sim(*sim, play ? play->tick.seed : sim->seed);
}

// Advances the records once and changes the caller's seed in place. The line is printed on the
// first step and, with stats on, also at steps 60, 120 and so on. steps is raised before printing,
// so the first line says frame 1.
void step_star_sim(StarSim& sim, uint32_t& seed) {
    const uint32_t before = seed;
    sim.routine->advance_star_records(sim.field, seed);
    const uint32_t after = seed;
    const uint64_t n = sim.steps;
    sim.steps = n + 1;
    if (n == 0 || ((n + 1) % 60 == 0 && sim.stats)) {
        std::fputs(sky_stars_step_line(sim, before, after).c_str(), stdout);
        std::fflush(stdout);
    }
}

void upload_sky_stars(World& world) {
    StarSim* sim = world.resource_bypass_change<StarSim>();
    if (!sim) return;
    upload_star_sim(world, *sim, 0);
}

// Takes the rotation and tangents of the first sky camera it meets; the starting tangents serve if
// that camera has no GameProjection. Without a sky camera it returns early and leaves batches and
// visibility as they were.
void upload_star_sim(World& world, StarSim& star_sim, uint8_t title) {
    StarSim* sim = &star_sim;
    std::optional<Quat> q;
    float tan_x = 0.63f, tan_y = 0.48825f;
    world.each<const SkyCamera, const Transform>([&](Entity e, const SkyCamera&, const Transform& t) {
        if (q) return;
        q = t.rotation;
        if (const Projection* p = world.get<Projection>(e))
            if (const GameProjection* g = p->as<GameProjection>()) {
                tan_x = g->tan_x;
                tan_y = g->tan_y;
            }
    });
    if (!q) return;
    cull_sky_stars(*sim, *q, tan_x, tan_y);
    std::vector<std::pair<Entity, Visibility>> changes;
    world.each<const StarDraw, const Visibility>([&](Entity e, const StarDraw& d, const Visibility& v) {
        if (d.title != title || d.batch >= sim->batches.size()) return;
        // Changes are collected and applied after the query, and only where the state differs.
        const Visibility want = sim->batches[d.batch].count == 0 ? Visibility::Hidden : Visibility::Inherited;
        if (v != want) changes.push_back({e, want});
    });
    for (const auto& [e, v] : changes)
        if (Visibility* m = world.get_mut<Visibility>(e)) *m = v;
    StorageBuffers* buffers = world.resource_bypass_change<StorageBuffers>();
    if (!buffers) return;
    for (StarBatch& b : sim->batches) {
        // An empty batch was hidden above, so its old buffer contents are not drawn and need no
        // upload.
        if (b.count == 0) continue;
        // The count goes in before the bytes are compared and written, so that count and records
        // reach the GPU together.
        formats::store_le32(b.bytes.data(), b.count);
        write_storage_buffer_if_changed(*buffers, b.buffer, b.bytes);
    }
}

// Spawning waits for LevelPostStartup because it reads what draw_sky leaves behind in
// LevelStartup. Removing StarSim at unload stops the step and upload systems until another level
// creates one.
void SkyStarsPlugin::build(App& app) {
    app.add_plugin<MaterialPlugin<SkyStarMaterial>>("MaterialPlugin<SkyStarMaterial>");
    app.add_system(level_schedule::LevelPostStartup, make_system("spawn_sky_stars", spawn_sky_stars));
    app.add_system(level_schedule::LevelUnload, make_system("remove_star_sim", [](World& world) {
                       world.commands().remove_resource<StarSim>();
                   }));
    // Every fixed step, also those in which the game tick does not run.
    app.add_system(schedule::FixedUpdate, make_system("step_sky_stars", step_sky_stars)
                                                        .after_if_present(system_labels::GameTick));
    // The view test reads the sky camera as it follows this frame's view, with
    // this frame's projection, and it shows or hides the batches before the
    // visibility is propagated.
    app.add_system(schedule::PostUpdate, make_system("upload_sky_stars", upload_sky_stars)
                                             .after_if_present(kFollowWorldCameraSystem)
                                             .after_if_present(kGameProjectionAspectSystem)
                                             .after_if_present(system_labels::kFlightProjectionSystem)
                                             .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine
