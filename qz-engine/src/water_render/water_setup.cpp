/*
 * Turns a level's water data into meshes, materials and entities, and gathers in one WaterState
 * what the per-frame systems need afterwards. draw_water drives the rest: it sizes the two storage
 * buffers, then walks the level's water classes in order, building strip groups through
 * water_strip_mesh and the ripple patches through water_patch_mesh. A running draw index ties each
 * material to its record in the draw buffer, so indexes are handed out only as layers are spawned.
 * Patches whose textures cannot be had are set aside and given their indexes last. The finished
 * draw bytes are copied into their buffer before the state is handed over.
 */
#include "qz-engine/src/water_render/water_setup.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/switches.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-game/src/water/surface_routines.hpp"
#include "qz-game/src/water/world/water_world.hpp"
#include "qz-engine/src/level/level_load.hpp"

namespace qz::engine {

namespace {

// Four blocks across by four down, each 4 x 4 cells, which together cover the 16 x 16 cells
// between 17 x 17 vertices.
constexpr size_t kPatchBlocks = 16;
// Vertices are numbered with the full grid's row length, so the corner at row 4, column 4 is 4 *
// 17 + 4 = 72.
constexpr uint32_t kPatchTemplateMax = 72;  // the last vertex of a 5 x 5 block of the 17 x 17 grid

void water_setup_stdout(const std::string& line) { std::printf("%s\n", line.c_str()); }
void water_setup_stderr(const std::string& line) {
    // Pending standard output goes out first, so that the two streams keep their order when both
    // end in the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Copies the bit pattern without converting the value: 1.0f becomes 0x3F800000.
uint32_t float_word(float v) {
    uint32_t w = 0;
    std::memcpy(&w, &v, 4);
    return w;
}

// The position counts 32-bit words, not bytes, and the low byte goes first whatever the host's
// byte order: word 20 fills bytes 80 to 83.
void put_water_word(std::vector<uint8_t>& bytes, size_t word, uint32_t v) {
    const size_t at = 4 * word;
    for (size_t k = 0; k < 4; ++k) qz::at(bytes, at + k) = static_cast<uint8_t>(v >> (8 * k));
}

platform::VertexAttribute water_attribute(uint32_t location, const char* name, uint32_t id,
                                          platform::VertexFormat format, uint8_t components) {
    platform::VertexAttribute a;
    a.location = location;
    a.name = name;
    a.id = id;
    a.format = format;
    a.components = components;
    return a;
}

// Collects the raw attribute words while a mesh is built. For each position pushed, the builder
// must append one z1 word, four uv words and two tag words, or the attributes fall out of step
// with the vertices. into() moves the arrays out, so it can be called only on an object that is
// being given up.
struct WaterMeshAttributes {
    platform::VertexAttribute z1 = water_attribute(1, "WaterZ1", kWaterZ1Attribute, platform::VertexFormat::F32, 1);
    platform::VertexAttribute uv = water_attribute(2, "WaterUv", kWaterUvAttribute, platform::VertexFormat::F32, 4);
    platform::VertexAttribute tag = water_attribute(3, "WaterTag", kWaterTagAttribute, platform::VertexFormat::U32, 2);
    platform::Mesh into(platform::Mesh m) && {
        m.attributes = {std::move(z1), std::move(uv), std::move(tag)};
        return m;
    }
};

std::string water_list_text(std::span<const uint16_t> values) {
    std::string s = "[";
    for (size_t i = 0; i < values.size(); ++i) s += fmt::format("{}{}", i ? ", " : "", qz::at(values, i));
    return s + "]";
}

// The level's water-manager classes: the class ids of its class table whose
// routine is a water module's, as the water world found them (none without a
// world). The kinds' own class lists name the reference program's classes,
// which a level may run under other ids.
std::vector<uint32_t> water_manager_classes(const game::WaterWorld* world) {
    if (!world) return {};
    return world->water_class_ids;
}

std::string water_zones_text(const game::WaterWorld* world) {
    if (!world || !world->ripple_zone_data) return "None";
    std::string managers = "[";
    for (size_t i = 0; i < world->ripple_zone_data->managers.size(); ++i) {
        const auto& m = qz::at(world->ripple_zone_data->managers, i);
        managers += fmt::format("{}[{}, {}, {}]", i ? ", " : "", m[0], m[1], m[2]);
    }
    managers += "]";
    std::string zones = "[";
    for (size_t i = 0; i < world->zone_cuboids.size(); ++i)
        zones += fmt::format("{}{}", i ? ", " : "", qz::at(world->zone_cuboids, i));
    return fmt::format("Some({}, {}])", managers, zones);
}

}  // namespace

WaterStripFields water_strip_fields(const formats::WaterStrip& s) {
    WaterStripFields f;
    f.textures = {static_cast<int32_t>(s.word_16), static_cast<int32_t>(s.word_20)};
    // Layer 0 has the low byte and layer 1 the high one: 0x4080 gives alphas 0x80 and 0x40.
    f.alphas = {static_cast<uint8_t>(s.half_60 & 0xFF), static_cast<uint8_t>(s.half_60 >> 8)};
    f.tag = s.word_28;
    f.params = s.floats_64;
    // The top byte is dropped; the colour is the low 24 bits.
    f.colour = s.word_80 & 0xFFFFFFu;
    f.surface_level = s.float_92;
    return f;
}

bool WaterSurfaceFields::active() const {
    // The mask removes the sign bit, so -0.0 counts as zero, while a denormal still counts as
    // non-zero.
    return std::any_of(centre.begin(), centre.end(), [](Ps2Float v) { return (v.bits & 0x7FFFFFFFu) != 0; });
}

WaterSurfaceFields water_surface_fields(const game::WaterBodySource& s) {
    WaterSurfaceFields f;
    // Word n lies at byte 4n, so words 2 to 4 are the floats at +8, +12 and +16.
    f.centre = {Ps2Float::from_bits(s.word(2)), Ps2Float::from_bits(s.word(3)), Ps2Float::from_bits(s.word(4))};
    f.env_texture = s.word(5);
    f.water_texture = s.word(6);
    // Word 8 begins at +32; its bits 16 to 23 are the byte at +34 and its top bits the byte at
    // +35.
    f.env_alpha = static_cast<uint8_t>(s.word(8) >> 16);
    f.water_alpha = static_cast<uint8_t>(s.word(8) >> 24);
    return f;
}

// The floats are stored as bit patterns because the parameters are plain words. ripple_offset
// counts words into the ripple buffer, not bytes or records.
WaterParams water_params(float alpha, float mode, uint32_t draw_index, uint32_t ripple_offset) {
    return {float_word(alpha), float_word(mode), 0, 0, draw_index, ripple_offset, kRippleWaveWord, 0};
}

Ps2Float water_group_level(Ps2Float surface_level) { return formats::ps2_flush_zero(surface_level); }
Ps2Float water_record_level(Ps2Float level) { return game::water_saturate(level); }

platform::Mesh water_strip_mesh(const formats::WaterStrip& strip, uint16_t class_id, size_t strip_number,
                                const WaterSetupLog& log) {
    size_t n = strip.vertices.size();
    if (strip.pairs.size() != n) {
        log(fmt::format("water: strip {} of class {}: {} points, {} uvs", strip_number, class_id,
                        strip.vertices.size(), strip.pairs.size()));
        n = std::min(n, strip.pairs.size());
    }
    const uint32_t tag = water_strip_fields(strip).tag;
    platform::Mesh m;
    m.topology = platform::Mesh::Topology::TriangleStrip;
    WaterMeshAttributes a;
    for (size_t i = 0; i < n; ++i) {
        const std::array<uint32_t, 4>& p = qz::at(strip.vertices, i);
        const std::array<uint32_t, 2>& uv = qz::at(strip.pairs, i);
        m.positions.push_back({Ps2Float::from_bits(p[0]).to_host(), Ps2Float::from_bits(p[1]).to_host(),
                               Ps2Float::from_bits(p[2]).to_host()});
        // The fourth word of a point is passed on as raw bits, unlike the first three, which are
        // converted to host floats.
        a.z1.words.push_back(p[3]);
        a.uv.words.insert(a.uv.words.end(), {uv[0], uv[1], 0, 0});
        // The second tag word takes bits 16 to 18 of the integer sum of the x and y bit patterns,
        // not of the coordinates. For x = 1.0 (0x3F800000) and y = 2.0625 (0x40040000) the sum is
        // 0x7F840000, which gives 4.
        a.tag.words.insert(a.tag.words.end(), {tag, ((p[0] + p[1]) >> 16) & 7u});  // the sum wraps
    }
    return std::move(a).into(std::move(m));
}

std::optional<platform::Mesh> water_patch_mesh(std::span<const uint16_t> t, const WaterSetupLog& log) {
    // The whole template is checked before anything is built. With the limit held, the largest
    // grid vertex is 216 + 72 = 288, the last of the 289 in the grid, so no tag points past a
    // surface's grid.
    for (uint16_t v : t)
        if (v > kPatchTemplateMax) {
            log(fmt::format("water: ripple template vertex {} out of range", v));
            return std::nullopt;
        }
    platform::Mesh m;
    m.topology = platform::Mesh::Topology::Triangles;
    WaterMeshAttributes a;
    for (uint32_t b = 0; b < kPatchBlocks; ++b) {
        // Moving down one block skips four rows of 17 vertices, and moving right skips four
        // columns. Block 6 is in block row 1, column 2, so its base is 68 + 8 = 76: grid row 4,
        // column 8.
        const uint32_t base = 68 * (b >> 2) + 4 * (b & 3);
        const auto s = static_cast<uint32_t>(m.positions.size());
        for (size_t k = 0; k < t.size(); ++k) {
            // Positions stay zero because one mesh serves all surfaces; the second tag word says
            // which grid vertex to look up instead. The first tag word holds the block in its low
            // 8 bits and the place in the template above them, so place 3 of block 6 is 0x306.
            m.positions.push_back({0.0f, 0.0f, 0.0f});
            a.z1.words.push_back(0);
            a.uv.words.insert(a.uv.words.end(), {0, 0, 0, 0});
            a.tag.words.insert(a.tag.words.end(), {b | static_cast<uint32_t>(k) << 8, uint32_t{qz::at(t, k)} + base});
        }
        // Written as j + 2 < size so that a template of fewer than three entries gives no
        // triangles; size - 2 would wrap around.
        for (size_t j = 0; j + 2 < t.size(); ++j) {
            const uint16_t x = qz::at(t, j), y = qz::at(t, j + 1), z = qz::at(t, j + 2);
            // The test compares template vertices, because the mesh indices themselves always
            // differ. From 0, 1, 2, 2, 5 only the triple 0, 1, 2 survives.
            if (x == y || y == z || x == z) continue;
            const auto jj = static_cast<uint32_t>(j);
            // Indices keep the strip's order, so the winding alternates from one triple to the
            // next. Adding s moves them to this block's own run of vertices.
            m.indices.insert(m.indices.end(), {s + jj, s + jj + 1, s + jj + 2});
        }
    }
    return std::move(a).into(std::move(m));
}

bool water_stats_enabled() { return switch_raw("QZ_WATER_STATS") == std::optional<std::string>("1"); }

void draw_water(platform::World& world) { draw_water(world, water_setup_stdout, water_setup_stderr); }

void draw_water(platform::World& world, const WaterSetupLog& out, const WaterSetupLog& err) {
    const LevelData* level = world.resource<LevelData>();
    // A level without water ends here or two lines below without a message; in these cases, and
    // when the FX textures are missing, no WaterState is inserted.
    if (!level) return;
    const LevelWater& water = level->water;
    if (water.water_classes.empty()) return;
    const FxTextureList* fx = level->particles.banks ? &level->particles.banks->fx_textures : nullptr;
    if (!fx) {
        err("water: no FX textures, not drawn");
        return;
    }
    const GameFog* game_fog_now = world.resource<GameFog>();
    // The current game fog, when present, takes precedence over the fog stored with the level.
    const FogUniform fog = game_fog_now ? game_fog_now->uniform : fog_uniform_from_level(level->fog);

    WaterState state;
    const game::WaterWorld* ww = water.water_world.get();
    std::vector<game::WaterBodySource> surfaces;
    std::optional<std::vector<uint16_t>> strip_template;
    if (ww) {
        surfaces = game::water_world_surfaces(*ww);
        // Without ripple parameters there is no template, and the surface class is then skipped in
        // the loop below.
        if (ww->ripple_params)
            strip_template = std::vector<uint16_t>(ww->ripple_params->order.begin(), ww->ripple_params->order.end());
    }
    size_t strips = 0;
    for (const WaterStripGroup& g : water.strip_groups) strips += g.strips.size();
    // Room for two layers per strip and two per surface: 3 strips and 2 surfaces give 10 records.
    // Layers that are not drawn leave zeroed records at the end. At least one record is kept so
    // that the buffer is not empty.
    const size_t records = std::max<size_t>(1, 2 * strips + 2 * surfaces.size());
    state.draw_bytes.assign(records * kWaterDrawRecordBytes, 0);
    state.ripple_bytes.assign(std::max<size_t>(1, surfaces.size()) * kRippleRecordBytes, 0);

    if (!world.has_resource<platform::StorageBuffers>()) world.insert_resource(platform::StorageBuffers{});
    if (!world.has_resource<WaterMaterials>()) world.insert_resource(WaterMaterials{});
    if (!world.has_resource<platform::Meshes>()) world.insert_resource(platform::Meshes{});
    if (!world.has_resource<platform::Images>()) world.insert_resource(platform::Images{});
    platform::StorageBuffers& buffers = world.res_mut<platform::StorageBuffers>();
    // Both buffers are added while still zeroed, because the materials made below need their
    // handles.
    state.draw_buffer = buffers.add(platform::StorageBuffer{state.draw_bytes, "water draw records"});
    state.ripple_buffer = buffers.add(platform::StorageBuffer{state.ripple_bytes, "water ripples"});
    platform::Meshes& meshes = world.res_mut<platform::Meshes>();
    platform::Images& images = world.res_mut<platform::Images>();
    WaterMaterials& materials = world.res_mut<WaterMaterials>();
    platform::Commands& commands = world.commands();
    WaterMaterialContext context{fog, state.draw_buffer, state.ripple_buffer, {}};

    const auto spawn = [&](platform::Handle<platform::Mesh> mesh, platform::Handle<WaterMaterial> material,
                           std::string name, bool hidden) {
        const platform::Entity e = commands.spawn();
        commands.insert(e, platform::Mesh3d{mesh});
        commands.insert(e, platform::MeshMaterial3d<WaterMaterial>{material});
        commands.insert(e, platform::Transform{});
        // The positions of a patch mesh are all zero, so bounds taken from them would say nothing
        // about where the patch appears.
        commands.insert(e, platform::NoFrustumCulling{});
        commands.insert(e, hidden ? platform::Visibility::Hidden : platform::Visibility::Inherited);
        commands.insert(e, platform::Name{std::move(name)});
        return e;
    };
    // Uses two consecutive draw indexes, d for the water layer and d + 1 for the environment
    // layer; the caller must advance d by two afterwards. Layer modes 2 and 3 belong to patches, 0
    // and 1 to strips. Both entities start hidden, in agreement with visible = 0.
    const auto patch_layers = [&](RipplePatchDraw& p, size_t k, platform::ImageHandle water_tex,
                                  platform::ImageHandle env_tex, float water_alpha, float env_alpha, uint32_t d,
                                  platform::Handle<platform::Mesh> mesh) {
        const auto offset = static_cast<uint32_t>(k * kRippleRecordWords);
        p.water_material =
            add_water_material(context, materials, water_tex, water_params(water_alpha, 2.0f, d, offset), d);
        p.env_material =
            add_water_material(context, materials, env_tex, water_params(env_alpha, 3.0f, d + 1, offset), d + 1);
        p.water_entity = spawn(mesh, *p.water_material, fmt::format("ripple patch {} water", k), true);
        p.env_entity = spawn(mesh, *p.env_material, fmt::format("ripple patch {} env", k), true);
        p.draws = {d, d + 1};
        p.visible = 0;
    };

    // The next free draw index, shared by strips and patches. It follows the order of the class
    // list and advances only for layers that are spawned.
    uint32_t d = 0;
    std::optional<platform::Handle<platform::Mesh>> patch_mesh;
    std::vector<size_t> waiting;
    for (const uint16_t c : water.water_classes) {
        if (c == kWaterSurfaceClass) {
            // The slot is the number of groups before the patches, which keeps their place in the
            // draw order. It is set before the mesh is built, so a repeated surface class is
            // skipped even if the template was refused.
            if (!strip_template || state.patch_slot) continue;
            state.patch_slot = state.groups.size();
            std::optional<platform::Mesh> mesh = water_patch_mesh(*strip_template, err);
            if (!mesh) continue;
            patch_mesh = meshes.add(std::move(*mesh));
            for (size_t k = 0; k < surfaces.size(); ++k) {
                const WaterSurfaceFields s = water_surface_fields(qz::at(surfaces, k));
                RipplePatchDraw p;
                const auto wt = water_texture_cached(state.textures, images, *fx, static_cast<int32_t>(s.water_texture));
                const auto et = water_texture_cached(state.textures, images, *fx, static_cast<int32_t>(s.env_texture));
                if (!wt || !et) {
                    // An empty entry still goes into the list, so that patch k keeps matching
                    // surface k; its layers are made after the loop.
                    waiting.push_back(state.patches.size());
                    state.patches.push_back(p);
                    continue;
                }
                // An alpha byte of 128 means a factor of 1.0, so larger bytes give factors above
                // one, up to 255 / 128.
                patch_layers(p, k, *wt, *et, float(s.water_alpha) / 128.0f, float(s.env_alpha) / 128.0f, d,
                             *patch_mesh);
                p.water_texture = s.water_texture;
                p.env_texture = s.env_texture;
                // Water alpha in the low byte, environment alpha in the high one.
                p.alpha = static_cast<uint16_t>(s.water_alpha | s.env_alpha << 8);
                state.patches.push_back(p);
                d += 2;
            }
            continue;
        }
        const auto group = std::find_if(water.strip_groups.begin(), water.strip_groups.end(),
                                        [c](const WaterStripGroup& g) { return g.class_id == c; });
        if (group == water.strip_groups.end()) continue;
        WaterGroupDraw draw;
        draw.class_id = c;
        draw.wave = group->kind;
        // The first strip sets the level for the whole group.
        draw.level = group->strips.empty() ? Ps2Float{} : water_group_level(water_strip_fields(qz::at(group->strips, 0)).surface_level);
        // Only the value for the records is limited to finite floats; the group keeps the level as
        // it was before that step.
        const Ps2Float record_level = water_record_level(draw.level);
        // The strips are copied because the shaping below rewrites points, and the level's own
        // data must stay as loaded.
        std::vector<formats::WaterStrip> copies = group->strips;
        // Groups of wave kind 1 have their points reshaped, all strips in one call. Values travel
        // as bit patterns both ways, so the conversion alone changes none. The copy back matches
        // by index and relies on the strips and points keeping their order and count.
        if (draw.wave == 1) {
            std::vector<game::WaterStripPoints> points;
            for (const formats::WaterStrip& s : copies) {
                game::WaterStripPoints p;
                for (const auto& v : s.vertices)
                    p.push_back({Ps2Float::from_bits(v[0]), Ps2Float::from_bits(v[1]), Ps2Float::from_bits(v[2]),
                                 Ps2Float::from_bits(v[3])});
                points.push_back(std::move(p));
            }
            game::shape_wave_strips(points);
            for (size_t n = 0; n < copies.size(); ++n) {
                formats::WaterStrip& copy = qz::at(copies, n);
                const game::WaterStripPoints& shaped = qz::at(points, n);
                for (size_t i = 0; i < copy.vertices.size(); ++i)
                    for (size_t k = 0; k < 4; ++k) qz::at(qz::at(copy.vertices, i), k) = qz::at(qz::at(shaped, i), k).bits;
            }
        }
        for (size_t n = 0; n < copies.size(); ++n) {
            const formats::WaterStrip& strip = qz::at(copies, n);
            const WaterStripFields f = water_strip_fields(strip);
            const auto mesh = meshes.add(water_strip_mesh(strip, c, n, err));
            std::array<uint32_t, 2> draws{};
            int drawn = 0;
            for (uint32_t layer = 0; layer < 2; ++layer) {
                const auto tex = water_texture_cached(state.textures, images, *fx, qz::at(f.textures, layer));
                // A layer without a texture takes no draw index and gets no entity; the strip's
                // other layer is still drawn.
                if (!tex) continue;
                const float alpha = float(qz::at(f.alphas, layer)) / 128.0f;
                const auto mat = add_water_material(context, materials, *tex, water_params(alpha, float(layer), d, 0), d);
                // The level is word 0 of a 20-word record, so record 3 starts at word 60. The
                // other words stay zero during setup.
                put_water_word(state.draw_bytes, size_t{d} * 20, record_level.bits);
                spawn(mesh, mat, fmt::format("water {} strip {} layer {}", c, n, layer), false);
                qz::at(draws, layer) = d;
                ++d;
                ++drawn;
            }
            // Only strips with both layers are kept for the group. A missing layer would leave 0
            // in draws, which is also the index of a real record.
            if (drawn == 2) {
                WaterStripDraw sd;
                sd.strip = strip;
                sd.draws = draws;
                for (size_t k = 0; k < 4; ++k) qz::at(sd.params, k) = formats::ps2_flush_zero(qz::at(f.params, k));
                sd.colour = f.colour;
                draw.strips.push_back(std::move(sd));
            }
        }
        state.groups.push_back(std::move(draw));
    }
    // These patches come after all textured layers, with empty images and zero alpha. If d has
    // reached 12, two of them take records 12 and 13, then 14 and 15. The list fills only once the
    // patch mesh exists.
    if (patch_mesh)
        for (size_t k : waiting) {
            RipplePatchDraw& p = qz::at(state.patches, k);
            patch_layers(p, k, platform::ImageHandle{}, platform::ImageHandle{}, 0.0f, 0.0f, d, *patch_mesh);
            p.water_texture = p.env_texture = 0xFFFFFFFFu;
            p.alpha = 0;
            d += 2;
        }

    size_t active = 0;
    // Counts surfaces with a non-zero centre for the summary line only; inactive ones have been
    // given patches as well.
    for (const game::WaterBodySource& s : surfaces) active += water_surface_fields(s).active() ? 1 : 0;
    std::string strips_text = "[";
    // The number beside each class counts the strips kept with both layers, which may be fewer
    // than the level holds.
    for (size_t i = 0; i < state.groups.size(); ++i)
        strips_text += fmt::format("{}({}, {})", i ? ", " : "", qz::at(state.groups, i).class_id, qz::at(state.groups, i).strips.size());
    strips_text += "]";
    const std::vector<uint32_t> managers = water_manager_classes(ww);
    std::string managers_text = "[";
    for (size_t i = 0; i < managers.size(); ++i) managers_text += fmt::format("{}{}", i ? ", " : "", qz::at(managers, i));
    managers_text += "]";
    out(fmt::format("water: draw order {}; strips {}; ripple patches {} of {} (module {}, 751 zones {}, managers {}); {} draws",
                    water_list_text(water.water_classes), strips_text, active, surfaces.size(),
                    strip_template ? "true" : "false", water_zones_text(ww), managers_text, d));

    // The buffer was filled before the levels were written, so it takes the finished bytes here.
    // The ripple bytes have not changed since their buffer was made and need no second copy.
    if (platform::StorageBuffer* b = buffers.get_mut(state.draw_buffer); b && b->bytes != state.draw_bytes)
        b->bytes = state.draw_bytes;
    state.stats = water_stats_enabled();
    state.fog = fog;
    state.materials = std::move(context.materials);
    // The state gets its own constant copy of the water world, and only when there is ripple zone
    // data.
    if (ww && ww->ripple_zone_data) state.ripple_world = std::make_shared<const game::WaterWorld>(*ww);
    commands.insert_resource(std::move(state));
}

}  // namespace qz::engine
