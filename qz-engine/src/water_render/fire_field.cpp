/*
 * Draws the level's fire fields as quad meshes, three groups to a field: the cells' billboards,
 * the ember quads and the static quads. setup_fire_field puts a FireFieldDraw in the world for a
 * level that has a fire-field table; without that resource update_fire_field_meshes returns at
 * once. Each update first carries a changed fog to the materials, then, once per game tick, has
 * fire_field_geometry compute the quads and ff_apply_group put them into entities. Those entities
 * stay in the slots of FireFieldDraw and are hidden and reused rather than removed.
 */
#include "qz-engine/src/water_render/fire_field.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::engine {

using FfPoint3 = std::array<float, 3>;

namespace {

// Put together byte by byte, lowest first, so neither the alignment of `at` nor the host's byte
// order matters: bytes 1, 2, 0, 0 read as 513.
uint32_t ff_pvar_u32(const std::vector<uint8_t>& pvars, size_t at) {
    return uint32_t{qz::at(pvars, at)} | uint32_t{qz::at(pvars, at + 1)} << 8 | uint32_t{qz::at(pvars, at + 2)} << 16 |
           uint32_t{qz::at(pvars, at + 3)} << 24;
}
int32_t ff_pvar_i32(const std::vector<uint8_t>& pvars, size_t at) { return std::bit_cast<int32_t>(ff_pvar_u32(pvars, at)); }
float ff_pvar_f32(const std::vector<uint8_t>& pvars, size_t at) { return std::bit_cast<float>(ff_pvar_u32(pvars, at)); }
int16_t ff_pvar_i16(const std::vector<uint8_t>& pvars, size_t at) {
    return std::bit_cast<int16_t>(static_cast<uint16_t>(qz::at(pvars, at) | qz::at(pvars, at + 1) << 8));
}

// The 24-bit colour of groups 1 and 2: bytes +93, +94, +95, the first lowest.
uint32_t ff_field_colour(const std::vector<uint8_t>& pvars) {
    return uint32_t{qz::at(pvars, 93)} | uint32_t{qz::at(pvars, 94)} << 8 | uint32_t{qz::at(pvars, 95)} << 16;
}

// origin + o1 b0 + (o2 s1) b1 + (o3 s2) b2, component by component in that order.
FfPoint3 ff_map_point(const FireFieldBasis& b, const FfPoint3& origin, float o1, float o2, float o3, float s1, float s2) {
    // The sizes stretch the second and third offsets only; the first, along b[0], keeps its
    // length. Offsets (0, 0.5, 1) with sizes 2 and 3 go 1 along b[1] and 3 along b[2].
    const float y = o2 * s1, z = o3 * s2;
    FfPoint3 out{};
    for (size_t i = 0; i < 3; ++i) out[i] = origin[i] + o1 * b[0][i] + y * b[1][i] + z * b[2][i];
    return out;
}

FfPoint3 ff_normalise(const FfPoint3& v) {
    const float len = game::host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len == 0.0f) return v;
    return {v[0] / len, v[1] / len, v[2] / len};
}

std::array<std::array<float, 2>, 4> ff_quad_uvs(const FireFieldQuad& quad,
                                                const std::array<std::array<Ps2Float, 2>, 12>& uvs, float phase) {
    std::array<std::array<float, 2>, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        const auto& uv = qz::at(uvs, quad[k]);
        // The stored pair is swapped: its second number, moved by the phase, becomes u and its
        // first becomes v. A stored (0.25, 0.5) with phase 0.125 gives (0.625, 0.25).
        out[k] = {uv[1].to_host() + phase, uv[0].to_host()};
    }
    return out;
}

// The record's matrix: four columns of four floats, the last its position.
game::FireFieldMatrix ff_record_matrix(const formats::LevelShape& record) {
    game::FireFieldMatrix m{};
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < 4; ++i) m[c][i] = formats::shape_float(record, 16 * c + 4 * i);
    return m;
}

// The first world camera the query yields: a 3D camera other than the sky's.
std::optional<platform::Transform> ff_first_camera(platform::World& world) {
    std::optional<platform::Transform> camera;
    world.each<const platform::Camera, const platform::Camera3d, const platform::Transform>(
        [&](platform::Entity e, const platform::Camera&, const platform::Camera3d&, const platform::Transform& t) {
            if (!camera && world.get<SkyCamera>(e) == nullptr) camera = t;
        });
    return camera;
}

// Word by word with ==, so a NaN word never counts as the same.
bool ff_same_fog(const FogUniform& a, const FogUniform& b) {
    // A fog with a NaN word is therefore written to the materials again on every update that finds
    // a camera.
    return std::equal(a.colour.begin(), a.colour.end(), b.colour.begin(), b.colour.end()) &&
           std::equal(a.ramp.begin(), a.ramp.end(), b.ramp.begin(), b.ramp.end());
}

void ff_show(platform::World& world, platform::Entity e, bool shown) {
    if (platform::Visibility* v = world.get_mut<platform::Visibility>(e))
        *v = shown ? platform::Visibility::Inherited : platform::Visibility::Hidden;
}

// The image of texture word + 40, made in its slot on first use; none for a
// negative number, no list, a number past it or an empty entry.
std::optional<platform::ImageHandle> ff_texture(FireFieldDraw& draw, platform::Images& images,
                                                const FxTextureList* list, int32_t word) {
    // Added in 64 bits, so a word near the int32 limit cannot overflow. A word of -40 selects
    // image 0.
    const int64_t t = int64_t{word} + kFireFieldTextureBase;
    if (t < 0 || list == nullptr || uint64_t(t) >= list->size()) return std::nullopt;
    const size_t i = size_t(t);
    const FxTextureRecord& record = qz::at(*list, i);
    if (!record || !fx_texture_fits(*record)) return std::nullopt;
    if (draw.images.size() < i + 1) draw.images.resize(i + 1);
    // Taken after the resize, which may move the vector's elements. Slots go by texture number, so
    // groups and fields with the same number share one image.
    std::optional<platform::ImageHandle>& slot = qz::at(draw.images, i);
    if (!slot) slot = texture_from_bank_rgba(images, record);
    return slot;
}

struct FireFieldStores {
    platform::Meshes& meshes;
    FxPrimMaterials& materials;
    platform::Commands& commands;
};

// Brings group g of field m in line with this tick's quads. A group that has quads and a texture
// for the first time is spawned, and an existing one has its mesh refreshed in place. One that
// lacks either is hidden but keeps its entity, mesh and material for later. `shown` is true only
// while the group exists, so the last step touches Visibility just on a change.
void ff_apply_group(platform::World& world, FireFieldStores& stores, FireFieldSlot& slot, size_t m, size_t g,
                    MeshBuffers&& buffers, const std::optional<platform::ImageHandle>& texture, const FogUniform& fog) {
    const bool present = !buffers.indices.empty() && texture.has_value();
    std::optional<FireFieldGroup>& group = qz::at(slot.groups, g);
    bool& shown = qz::at(slot.shown, g);
    if (present && group) {
        refresh_mesh_if_changed(std::move(buffers), stores.meshes, group->mesh);
        if (!(group->texture == *texture)) {
            if (FxPrimMaterial* material = stores.materials.get_mut(group->material)) material->texture = *texture;
            group->texture = *texture;
        }
    } else if (present) {
        const auto mesh = stores.meshes.add(effect_mesh(std::move(buffers)));
        const std::array<float, 4> params = g == 0 ? std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}
                                                   : std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f};
        // Each pair of field and group gets its own step: field 2, group 1 adds 3 * 2 + 1 = 7 to
        // the base.
        const float bias = kFireFieldDepthBias + float(3 * m + g);
        const auto material = stores.materials.add(FxPrimMaterial{fog, params, *texture, bias});
        platform::Commands& commands = stores.commands;
        const platform::Entity e = commands.spawn();
        commands.insert(e, platform::Mesh3d{mesh});
        commands.insert(e, platform::MeshMaterial3d<FxPrimMaterial>{material});
        // Identity, since the vertices already hold positions in the level, not offsets from the
        // field.
        commands.insert(e, platform::Transform{});
        commands.insert(e, platform::NoFrustumCulling{});
        commands.insert(e, platform::Visibility::Inherited);
        commands.insert(e, DisplayEffect{0});
        commands.insert(e, platform::Name{fmt::format("fire field {} group {}", m, g)});
        group = FireFieldGroup{mesh, material, e, *texture};
        shown = true;
        return;
    }
    if (present != shown) {
        shown = present;
        if (group) ff_show(world, group->entity, present);
    }
}

}  // namespace

void setup_fire_field(platform::World& world) {
    const LevelData* level = world.resource<LevelData>();
    if (level == nullptr || !level->water.fire_field) return;
    FireFieldDraw draw;
    draw.table = *level->water.fire_field;
    const GameFog* frame_fog = world.resource<GameFog>();
    // The fog in force wins over the level's own record; update_fire_field_meshes chooses in the
    // same order.
    draw.fog = frame_fog ? frame_fog->uniform : fog_uniform_from_level(level->fog);
    if (level->particles.banks) draw.images.resize(level->particles.banks->fx_records.size());
    world.insert_resource(std::move(draw));
}

// Goes with the static quads of group 2, while fire_field_quad_uvs_b serves the ember quads of
// group 1.
std::array<std::array<float, 2>, 4> fire_field_quad_uvs_a(const FireFieldQuad& quad, const FireFieldTable& table,
                                                          float phase) {
    return ff_quad_uvs(quad, table.uvs_a, phase);
}

std::array<std::array<float, 2>, 4> fire_field_quad_uvs_b(const FireFieldQuad& quad, const FireFieldTable& table,
                                                          float phase) {
    return ff_quad_uvs(quad, table.uvs_b, phase);
}

// The quad's indices must have passed fire_field_quad_in_range, as they select among 12 points. A
// point's fourth number is not used.
std::array<std::array<float, 3>, 4> fire_field_quad_positions(const FireFieldQuad& quad,
                                                              const std::array<std::array<Ps2Float, 4>, 12>& points,
                                                              const FireFieldBasis& basis, const FfPoint3& origin,
                                                              float s1, float s2) {
    std::array<FfPoint3, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        const auto& p = qz::at(points, quad[k]);
        out[k] = ff_map_point(basis, origin, p[0].to_host(), p[1].to_host(), p[2].to_host(), s1, s2);
    }
    return out;
}

std::array<std::array<float, 3>, 4> fire_field_static_quad_positions(const FireFieldQuad& quad,
                                                                     const FireFieldTable& table,
                                                                     const FireFieldBasis& basis, const FfPoint3& origin,
                                                                     float s1, float s2) {
    return fire_field_quad_positions(quad, table.points_a, basis, origin, s1, s2);
}

std::array<uint32_t, 4> fire_field_quad_colours(const FireFieldQuad& quad, const FireFieldTable& table,
                                                uint8_t factor, uint32_t colour) {
    std::array<uint32_t, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        // The product keeps its low byte and is not clamped: 100 * 2 gives 200, but 200 * 2 = 400
        // gives 144.
        const uint32_t alpha = (uint32_t{qz::at(table.point_alpha, quad[k])} * factor) & 0xFFu;
        out[k] = (colour & 0xFFFFFFu) | alpha << 24;
    }
    return out;
}

std::array<uint32_t, 4> fire_field_static_quad_colours(const FireFieldQuad& quad, const FireFieldTable& table,
                                                       uint32_t colour) {
    std::array<uint32_t, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        // Inverts the stored alpha within one byte: 1 gives 255 and 255 gives 1, while 0 gives
        // 256, which the mask turns into 0.
        const uint32_t alpha = (256u - qz::at(table.point_alpha, quad[k])) & 0xFFu;
        out[k] = (colour & 0xFFFFFFu) | alpha << 24;
    }
    return out;
}

// f points from the field to the eye, r is horizontal and at right angles to it, and u is the
// cross product f x r. An eye at (10, 0, 0) with the field at the origin gives (1, 0, 0), (0, 1,
// 0) and (0, 0, 1). With the eye straight above or below, f has no horizontal part, so r and u are
// zero vectors.
FireFieldBasis fire_field_basis(const FfPoint3& eye, const FfPoint3& position) {
    const FfPoint3 f = ff_normalise({eye[0] - position[0], eye[1] - position[1], eye[2] - position[2]});
    const FfPoint3 r = ff_normalise({-f[1], f[0], 0.0f});
    const FfPoint3 u = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
    return {f, r, u};
}

// Negating these two rows is a half turn about the third: left and right swap, up stays up, and
// the handedness is kept.
FireFieldBasis fire_field_mirrored(const FireFieldBasis& b) {
    return {FfPoint3{-b[0][0], -b[0][1], -b[0][2]}, FfPoint3{-b[1][0], -b[1][1], -b[1][2]}, b[2]};
}

// Gives billboards for cells without an ember, two quads for each ember cell, then the static
// quads. inputs.table and inputs.cells must be set, and the pvars must be long enough for the
// fixed offsets read here, which update_fire_field_meshes checks beforehand.
FireFieldGeometry fire_field_geometry(const FireFieldInputs& inputs, const game::MobyRecord& moby,
                                      const formats::LevelShape& record) {
    FireFieldGeometry out;
    const FireFieldTable& table = *inputs.table;
    const game::FireCellTable& cells = *inputs.cells;
    const std::vector<uint8_t>& pvars = moby.pvars;
    const game::FireFieldMatrix matrix = ff_record_matrix(record);
    // One basis from the moby's position serves the whole field, so its cells face the same way,
    // flipped ones the opposite way, instead of each turning to the eye.
    const FireFieldBasis basis =
        fire_field_basis(inputs.eye, {moby.position.x.to_host(), moby.position.y.to_host(), moby.position.z.to_host()});
    const FireFieldBasis mirrored = fire_field_mirrored(basis);
    const uint32_t billboard = ff_pvar_u32(pvars, 56) & 0xFFFFFFu;
    const uint32_t colour = ff_field_colour(pvars);
    const uint8_t factor = qz::at(pvars, 92);

    const game::FireCellRange range = game::fire_field_cell_range(pvars);
    const size_t end = std::min<size_t>(range.end, cells.cells.size());
    const game::FireCellParams params = game::fire_cell_params(cells);
    for (size_t i = range.start; i < end; ++i) {
        // The stepped cell is a local value; the table is const here, so drawing does not move the
        // game's own cells on.
        const game::FireCell c = game::fire_field_cell_step(params, qz::at(cells.cells, i));
        const FfPoint3 p = game::fire_field_cell_position(matrix, {c.jitter[0], c.jitter[1], c.jitter[2], c.weight});
        const FireFieldBasis& b = c.flip != 0 ? mirrored : basis;
        if (c.ember == 0) {
            std::array<FfPoint3, 4> positions{};
            std::array<std::array<float, 2>, 4> uvs{};
            std::array<uint32_t, 4> colours{};
            for (size_t k = 0; k < 4; ++k) {
                const auto& corner = table.corners[k];
                positions[k] = ff_map_point(b, p, corner[0].to_host(), corner[1].to_host(), corner[2].to_host(),
                                            c.size_a, c.size_b);
                // The scroll is subtracted here and the pair is not swapped, unlike in
                // ff_quad_uvs.
                uvs[k] = {table.corner_uvs[k][0].to_host() - c.scroll, table.corner_uvs[k][1].to_host()};
                const uint32_t alpha = (uint32_t{table.corner_alpha[k]} * std::bit_cast<uint32_t>(c.intensity)) & 0xFFu;
                colours[k] = billboard | alpha << 24;
            }
            push_quad(out.groups[0], positions, uvs, colours);
        } else {
            for (size_t q : {size_t{2}, size_t{3}}) {
                const FireFieldQuad& quad = qz::at(table.quads, q);
                if (!fire_field_quad_in_range(quad)) continue;
                push_quad(out.groups[1], fire_field_quad_positions(quad, table.points_b, b, p, c.size_a, c.size_b),
                          fire_field_quad_uvs_b(quad, table, c.scroll),
                          fire_field_quad_colours(quad, table, factor, colour));
            }
        }
    }

    // The static quads are built once per field, outside the cell loop, and only while this word
    // is 0. They use the unmirrored basis whatever the cells' flip says.
    if (ff_pvar_i16(pvars, 66) == 0) {
        FfPoint3 origin = {matrix[3][0], matrix[3][1], matrix[3][2] - ff_pvar_f32(pvars, 80)};
        const float s1 = ff_pvar_f32(pvars, 72), s2 = ff_pvar_f32(pvars, 76);
        for (const FireFieldQuad& quad : table.quads) {
            if (!fire_field_quad_in_range(quad)) continue;
            push_quad(out.groups[2], fire_field_static_quad_positions(quad, table, basis, origin, s1, s2),
                      fire_field_quad_uvs_a(quad, table, cells.fire_scroll),
                      fire_field_static_quad_colours(quad, table, colour));
        }
    }
    return out;
}

void update_fire_field_meshes(platform::World& world) {
    FireFieldDraw* draw = world.resource_mut<FireFieldDraw>();
    if (draw == nullptr) return;
    const std::optional<platform::Transform> camera = ff_first_camera(world);
    // Leaves last_tick alone, so the current tick is still built once a camera exists.
    if (!camera) return;
    const LevelData* level = world.resource<LevelData>();
    ensure_world_build_stores<FxPrimMaterial>(world);
    FireFieldStores stores{world.res_mut<platform::Meshes>(), world.res_mut<FxPrimMaterials>(), world.commands()};

    FogUniform fog = draw->fog;
    if (const GameFog* g = world.resource<GameFog>())
        fog = g->uniform;
    else if (level)
        fog = fog_uniform_from_level(level->fog);
    // Stands before the tick test, so a fog change shows even on a frame without a new tick.
    // Hidden groups are included and so come back with the right fog.
    if (!ff_same_fog(fog, draw->fog)) {
        draw->fog = fog;
        for (FireFieldSlot& slot : draw->slots)
            for (const std::optional<FireFieldGroup>& group : slot.groups)
                if (group)
                    if (FxPrimMaterial* m = stores.materials.get_mut(group->material)) m->fog = fog;
    }

    const gameplay::Play* play = world.resource<gameplay::Play>();
    // When play ends, last_tick is still set, so one more pass runs with `live` at 0 and hides
    // every group. That pass clears last_tick, and later frames stop here.
    if (play == nullptr && !draw->last_tick) return;
    // The quads are built once per tick; a camera that moves between ticks is followed at the next
    // one.
    if (play != nullptr && draw->last_tick == play->tick()) return;
    draw->last_tick = play ? std::optional<uint64_t>(play->tick()) : std::nullopt;

    size_t live = 0;
    if (play != nullptr) {
        const game::GameState& game = play->game.game;
        const game::MobyArray& mobys = play->game.tick.mobys;
        const formats::LevelShapes* shapes =
            game.shared_level_record && game.shared_level_record->shapes ? game.shared_level_record->shapes.get()
                                                                         : nullptr;
        const size_t records = shapes ? shapes->cuboids.size() : 0;
        const FxTextureList* textures =
            level && level->particles.banks ? &level->particles.banks->fx_textures : nullptr;
        platform::Images& images = world.res_mut<platform::Images>();
        // From render axes to game axes, which the moby positions use: render (1, 2, -3) becomes
        // (1, 3, 2).
        const FfPoint3 eye = {camera->translation.x, -camera->translation.z, camera->translation.y};
        const FireFieldInputs inputs{&draw->table, &game.fire_cells, eye};
        for (const game::FireFieldEntry& entry : game.fire_cells.fields) {
            if (entry.tag != 0) continue;
            // Counted before the checks below, so a field that fails one still uses up its number
            // and the later fields keep their slots, with their meshes and depth biases.
            const size_t m = live++;
            if (entry.moby >= mobys.size()) continue;
            const game::MobyRecord& moby = mobys[entry.moby];
            if (moby.pvars.size() < game::kFireFieldPvarsMin) continue;
            const int32_t record = ff_pvar_i32(moby.pvars, 4);
            if (record < 0 || size_t(record) >= records) continue;
            FireFieldGeometry geometry = fire_field_geometry(inputs, moby, qz::at(shapes->cuboids, size_t(record)));
            if (draw->slots.size() < m + 1) draw->slots.resize(m + 1);
            // Groups 0 and 1 share the texture word at +84; group 2 has its own at +88.
            const int32_t words[kFireFieldGroups] = {ff_pvar_i32(moby.pvars, 84), ff_pvar_i32(moby.pvars, 84),
                                                     ff_pvar_i32(moby.pvars, 88)};
            for (size_t g = 0; g < kFireFieldGroups; ++g)
                ff_apply_group(world, stores, qz::at(draw->slots, m), m, g, std::move(geometry.groups[g]),
                               ff_texture(*draw, images, textures, words[g]), fog);
        }
    }
    // Slots past the live count have no field this tick: with five slots and three fields, 3 and 4
    // are hidden. Their entities stay for later fields.
    for (size_t m = live; m < draw->slots.size(); ++m) {
        FireFieldSlot& slot = qz::at(draw->slots, m);
        for (size_t g = 0; g < kFireFieldGroups; ++g)
            if (qz::at(slot.shown, g)) {
                qz::at(slot.shown, g) = false;
                if (const std::optional<FireFieldGroup>& group = qz::at(slot.groups, g))
                    ff_show(world, group->entity, false);
            }
    }
}

}  // namespace qz::engine
