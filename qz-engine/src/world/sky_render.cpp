/*
 * Builds a level's sky at level start and keeps it moving. draw_sky turns the shells into ordered
 * meshes, spawns a camera for them and leaves two resources: SkyAnim, which the rotation and clear
 * systems read in Update, and SkyStarOrder, which places the star field. yield_clear_to_sky_camera
 * has to run after it, because it looks for the sky camera before it stops the other 3D cameras
 * from clearing the picture. follow_world_camera then copies the game camera's view to the sky
 * camera. Unloading a level removes both resources, which idles the systems that depend on them.
 */
#include "qz-engine/src/world/sky_render.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <fmt/format.h>

#include "core/src/log.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "core/src/utf8.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::engine {

using namespace qz::platform;

namespace {

constexpr uint32_t kSkyLayer = 1;
constexpr uint8_t kGouraudTexture = 255;

}  // namespace

// Mesh 2 gets a depth bias of 2,000,000 and mesh 3 gets 3,000,000. The star batches use the same
// scale and add their batch number, so a change to the factor here has to be made there too.
Material SkyMaterial::as_material() const {
    Material m;
    m.shader = "sky";
    m.textures = {{0, texture}};
    apply_world_layer(textured ? DrawLayer{DrawLayer::Kind::SkyTextured, 0} : DrawLayer{DrawLayer::Kind::SkyDome, 0},
                      m);
    if (textured) m.defines.push_back("SKY_TEXTURED");
    // Each mesh over the ones before it, with room between for the star batches.
    m.depth_bias = static_cast<float>(order) * 1'000'000.0f;
    return m;
}

// The initializers read shell, multiplier, period, tilt. A shell turns once in period / multiplier
// ticks: R{3, 10, 131072, 0} takes about 13,107 ticks. A level without a case keeps an empty
// rotation list and no star shell.
SkyLevelRow sky_level_row(int32_t level) {
    using R = SkyRotation;
    SkyLevelRow row;
    const uint32_t u = static_cast<uint32_t>(level);
    // One bit per level from 0 to 15. The zero bits are 5, 7, 10, 13, 14 and 15, the levels that
    // clear on every frame. Level -1 becomes a huge unsigned value and so passes the first test,
    // like the levels from 16 up.
    row.first_frame_clear = u >= 16 || ((0x1B5Fu >> (u & 31)) & 1) != 0;
    switch (level) {
        case -1: row.star_shell = 2; break;
        case 0: row.rotations = {R{3, 1, 32768, 0}}; row.star_shell = 2; break;
        case 1: row.rotations = {R{2, 1, 262144, 0}, R{3, 1, 131072, 0}, R{4, 1, 65536, 0}}; break;
        case 2: row.star_shell = 2; break;
        case 3:
        case 4: row.rotations = {R{1, 1, 65536, 0}, R{2, 1, 131072, 0}}; break;
        case 5: row.rotations = {R{1, 1, 50000, 0}}; row.star_shell = 1; break;
        case 6: row.star_shell = 1; break;
        case 7: row.rotations = {R{2, 1, 50000, 0}}; row.star_shell = 1; break;
        case 8: row.rotations = {R{1, 1, 40000, 0}}; break;
        case 9: row.rotations = {R{3, 1, 25000, 0.3f}}; break;
        case 10: row.rotations = {R{0, 2, 131072, 0}, R{1, 5, 131072, 0}, R{2, 10, 262144, 0}, R{3, 10, 131072, 0}}; break;
        case 11:
        case 12:
        case 16: row.rotations = {R{1, 1, 262144, 0}, R{2, 1, 131072, 0}, R{3, 1, 65536, 0}}; break;
        case 13: row.star_shell = 2; break;
        case 14: row.rotations = {R{1, 1, 50000, 0}, R{2, 1, 100000, 0}}; break;
        case 15:
        case 17: row.star_shell = 1; break;
        case 18: row.rotations = {R{4, 1, 40000, 0}, R{5, 1, 60000, 0}}; break;
        default: break;
    }
    return row;
}

// The angle is cut to one turn in integers before any float is involved, so a large tick count
// costs no precision. With period 65536, multiplier 1 and t = 16384, a quarter turn is done and
// phi is -π/2. A period of 0 would divide by zero here.
Quat sky_shell_rotation(const SkyRotation& r, uint64_t t) {
    const uint64_t c = (r.multiplier * t) % r.period;
    const float phi = static_cast<float>((2.0 * std::numbers::pi / static_cast<double>(r.period)) *
                                         static_cast<double>(c)) -
                      std::numbers::pi_v<float>;
    namespace host = game::host;
    // Quaternions take half the angle, hence the divisions by 2. The sines and cosines come from
    // the game's host math helpers, not from the standard library.
    const Quat ry{0.0f, host::sin_f32(phi / 2.0f), 0.0f, host::cos_f32(phi / 2.0f)};
    const Quat rz{0.0f, 0.0f, host::sin_f32(-r.tilt / 2.0f), host::cos_f32(-r.tilt / 2.0f)};
    // The product applies the turn first and the tilt second. Swapped, the shell would spin about
    // the upright axis with its tilt carried round, instead of spinning about a leaning axis.
    return rz * ry;
}

// Level 9 gives "shell 3 period 25000 ×1 Ry 0.3"; a tilt of zero leaves the Ry part out.
std::vector<std::string> format_sky_rotations(const std::vector<SkyRotation>& rotations) {
    std::vector<std::string> out;
    for (const SkyRotation& r : rotations)
        out.push_back(fmt::format("shell {} period {} \u00d7{}{}", r.shell, r.period, r.multiplier,
                                  r.tilt != 0.0f ? fmt::format(" Ry {}", r.tilt) : std::string()));
    return out;
}

std::optional<double> parse_sky_rotation(std::string_view value) {
    const std::string_view t = trim_ws(value);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars stops at the first character it can't use, so the end check is what rejects
    // "1.5x". It also accepts "inf" and "nan", which the finite check turns away.
    if (ec != std::errc{} || end != t.data() + t.size() || t.empty() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Zero and negative numbers are valid speeds and are returned as they are. Zero makes
// rotate_sky_shells return early, and a negative one holds the shells at tick 1.
double sky_rotation_speed(const std::optional<std::string>& value) {
    if (!value || !valid_utf8(*value)) return 1.0;
    return parse_sky_rotation(*value).value_or(1.0);
}

// Speed 1.0 skips the double, which could not hold tick counts above 2^53 exactly. Otherwise the
// product is truncated: 101 ticks at 0.5 give 50, then 51 with the added one. That one makes game
// tick 0 match the pose draw_sky sets with tick value 1.
uint64_t sky_rotation_tick(uint64_t ticks, double speed) {
    uint64_t t = ticks;
    if (speed != 1.0) {
        const double x = static_cast<double>(ticks) * speed;
        // The negated test catches NaN along with zero and negative products. Together with the
        // upper bound of 2^64 it keeps the cast below in range, since converting an out-of-range
        // double to an integer is undefined.
        if (!(x > 0.0))
            t = 0;
        else if (x >= 18446744073709551616.0)
            t = UINT64_MAX;
        else
            t = static_cast<uint64_t>(x);
    }
    return t + 1;
}

Sampler sky_sampler() {
    Sampler s;
    s.mip_filter = ImageFilter::Nearest;
    s.anisotropy_clamp = 1;
    return s;
}

// The picture takes the width and height stored on the texture. When two textures share an index,
// the later one replaces the earlier. An index without an entry was not decoded, and callers have
// to allow for that.
std::map<uint64_t, std::vector<formats::RgbaPicture>> sky_texture_chains(const SkyLevelData& sky) {
    std::map<uint64_t, std::vector<formats::RgbaPicture>> out;
    for (const formats::SkyTexture& t : sky.textures) {
        formats::RgbaPicture p = t.picture;
        p.width = t.width;
        p.height = t.height;
        out[t.index] = {std::move(p)};
    }
    return out;
}

// Walks the shells in file order and gives each run of faces one mesh, numbered by k across the
// whole sky. That number is the mesh's material order, so the order of the loops is the drawing
// order. The entities come back paired with their shell index, and the caller adds transform and
// visibility.
BuiltSky build_sky_shell_meshes(Commands& commands, const SkyLevelData& sky, bool star_wanted, uint64_t star_shell,
                                RenderLayers layers, Meshes& meshes, Images& images, SkyMaterials& materials) {
    BuiltSky out;
    const ImageFallback fallback = ImageFallback::add(images, {255, 255, 255, 128}, "sky_render", "white");
    const std::map<uint64_t, std::vector<formats::RgbaPicture>> chains = sky_texture_chains(sky);
    std::map<uint8_t, ImageHandle> decoded;
    uint32_t k = 0;
    bool star_found = false;
    for (uint64_t i = 0; i < sky.sky.shells.size(); ++i) {
        const formats::SkyShell& shell = sky.sky.shells[i];
        const bool gouraud = shell.flags != 0;
        // Noted before the shell's own meshes are counted, so the stars go ahead of them. If
        // shells 0 and 1 made 2 and 3 meshes and the star shell is 2, the position is 5. A star
        // shell with no faces still records its place.
        if (star_wanted && i == star_shell) {
            star_found = true;
            out.star_position = k;
        }
        std::vector<std::pair<uint8_t, std::vector<formats::SkyVertex>>> groups;
        for (const formats::SkyCluster& cluster : shell.clusters) {
            const std::vector<formats::SkyVertex> v = formats::sky_shell_mesh(shell, cluster);
            for (size_t f = 0; f + 2 < v.size(); f += 3) {
                // Only neighbouring faces are joined, by the texture of their first vertex.
                // Textures 4, 4, 7, 4 give three meshes and not two, because merging the last face
                // into the first run would change the drawing order. Runs continue across the
                // clusters of a shell.
                if (groups.empty() || groups.back().first != v[f].texture) groups.push_back({v[f].texture, {}});
                groups.back().second.insert(groups.back().second.end(), v.begin() + f, v.begin() + f + 3);
            }
        }
        for (const auto& [texture, vertices] : groups) {
            // A gouraud shell keeps the fallback image and is marked untextured in its material.
            // Its faces are still split by texture number.
            ImageHandle image = fallback.image;
            if (!gouraud) {
                // Kept per texture once decoded; a missing one warns for each of its runs.
                const auto it = decoded.find(texture);
                if (it != decoded.end()) {
                    image = it->second;
                } else {
                    image = level_texture_image(chains, texture, sky_sampler(), images, fallback,
                                                fmt::format("sky shell {}: texture", i))
                                .image;
                    if (image != fallback.image) decoded.emplace(texture, image);
                }
            }
            Mesh mesh;
            for (const formats::SkyVertex& v : vertices) {
                // The sky data has z up and rendering has y up: (1, 2, 3) becomes (1, 3, -2). The
                // star records go through the same mapping, so the two have to change together.
                mesh.positions.push_back({float(v.x), float(v.z), -float(v.y)});
                mesh.uvs.push_back({v.s, v.t});
                // Channels are unpacked from the low byte up and stay in the range 0 to 255:
                // 0x80FF4020 gives 32, 64, 255, 128.
                mesh.colours.push_back({float(v.colour & 0xff), float((v.colour >> 8) & 0xff),
                                        float((v.colour >> 16) & 0xff), float(v.colour >> 24)});
            }
            const Handle<Mesh> mh = meshes.add(std::move(mesh));
            const Handle<SkyMaterial> mat = materials.add(SkyMaterial{image, k, !gouraud});
            const Entity e = commands.spawn();
            commands.insert(e, Mesh3d{mh});
            commands.insert(e, MeshMaterial3d<SkyMaterial>{mat});
            commands.insert(e, layers);
            commands.insert(e, NoFrustumCulling{});
            commands.insert(e, Name{fmt::format("sky shell {} tex {}", i, gouraud ? kGouraudTexture : texture)});
            out.entities.push_back({e, i});
            out.triangles += vertices.size() / 3;
            ++k;
        }
    }
    if (star_wanted) {
        out.star_present = 1;
        // The level's table can name a shell the sky block does not have; the stars then go after
        // the last mesh.
        if (!star_found) out.star_position = k;
    }
    out.meshes = k;
    return out;
}

// A level without a sky leaves before anything is spawned or inserted, so no SkyAnim and no
// SkyStarOrder exist for it. Otherwise the level number stored in the sky block's data picks the
// table row.
void draw_sky(World& world) {
    const LevelData* level = world.resource<LevelData>();
    if (!level) return;
    if (!level->sky) {
        std::fputs("sky: none in this level; the frame is cleared to the level background\n", stdout);
        std::fflush(stdout);
        return;
    }
    const SkyLevelData& sky = *level->sky;
    const SkyLevelRow row = sky_level_row(sky.level);
    const double speed = sky_rotation_speed(env_text("QZ_SKY_ROT"));
    // Runs before the res_mut calls below, which need the mesh, image and material stores to
    // exist.
    ensure_world_build_stores<SkyMaterial>(world);
    Commands& commands = world.commands();
    const BuiltSky built = build_sky_shell_meshes(commands, sky, row.star_shell.has_value(), row.star_shell.value_or(0),
                                                  RenderLayers::layer(kSkyLayer), world.res_mut<Meshes>(),
                                                  world.res_mut<Images>(), world.res_mut<SkyMaterials>());
    // Turning shells start at tick value 1, the pose for game tick 0, so they are placed correctly
    // before rotate_sky_shells first runs. The first matching rotation wins, and shells without
    // one keep the identity.
    for (const auto& [e, shell] : built.entities) {
        Transform t;
        for (const SkyRotation& r : row.rotations)
            if (r.shell == shell) {
                t.rotation = sky_shell_rotation(r, 1);
                break;
            }
        commands.insert(e, t);
        commands.insert(e, SkyShellEntity{shell});
        commands.insert(e, Visibility::Inherited);
    }
    const Entity cam = commands.spawn();
    Camera c;
    // A lower order draws earlier, which puts the sky behind what the game camera draws.
    c.order = -1;
    commands.insert(cam, c);
    commands.insert(cam, Camera3d{});
    // The first two values are the starting view tangents. follow_world_camera replaces them once
    // the game camera has a GameProjection; the other two stay as set here.
    commands.insert(cam, Projection::of(GameProjection{0.63f, 0.48825f, 32.0f, 745472.0f}));
    commands.insert(cam, Transform{});
    commands.insert(cam, RenderLayers::layer(kSkyLayer));
    commands.insert(cam, SkyCamera{});
    commands.insert(cam, WorldCamera{});
    commands.insert(cam, Name{"sky camera"});

    size_t gouraud = 0;
    for (const formats::SkyShell& s : sky.sky.shells)
        if (s.flags != 0) ++gouraud;
    std::string joined;
    for (const std::string& r : format_sky_rotations(row.rotations)) joined += (joined.empty() ? "" : ", ") + r;
    const std::string clear = !row.first_frame_clear ? "every frame"
                              : gouraud == 0
                                  ? "first frame only (no gouraud shell: previous frames persist where the sky is "
                                    "transparent)"
                                  : "first frame only (the gouraud dome is the clear)";
    const std::string line =
        fmt::format("sky: {} shells ({} gouraud), {} draws, {} triangles, {} textures; rotating: [{}]{}; frame clear: "
                    "{}\n",
                    sky.sky.shells.size(), gouraud, built.meshes, built.triangles, sky.textures.size(), joined,
                    speed != 1.0 ? fmt::format(" (QZ_SKY_ROT speed {})", speed) : std::string(), clear);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    // Inserted only for levels with a star shell. spawn_sky_stars takes its absence to mean that
    // there is no star field.
    if (row.star_shell) commands.insert_resource(SkyStarOrder{built.star_position});
    commands.insert_resource(SkyAnim{row.rotations, speed, row.first_frame_clear});
}

// Computes each pose from the tick count rather than adding to the last one, so no error builds up
// and a skipped update does no harm. The turns are gathered first and written after the query has
// ended.
void rotate_sky_shells(World& world) {
    const SkyAnim* anim = world.resource<SkyAnim>();
    // At speed 0 the shells stay in the pose draw_sky gave them.
    if (!anim || anim->rotations.empty() || anim->speed == 0.0) return;
    const GameTicks* ticks = world.resource<GameTicks>();
    const uint64_t t = sky_rotation_tick(ticks ? ticks->value : 0, anim->speed);
    std::vector<std::pair<Entity, Quat>> turns;
    world.each<const SkyShellEntity, const Transform>([&](Entity e, const SkyShellEntity& s, const Transform&) {
        for (const SkyRotation& r : anim->rotations)
            if (r.shell == s.shell) {
                turns.push_back({e, sky_shell_rotation(r, t)});
                break;
            }
    });
    for (const auto& [e, q] : turns)
        if (Transform* tr = world.get_mut<Transform>(e)) tr->rotation = q;
}

// The counter lives in the system itself and outlasts a level, so it has to restart whenever
// SkyAnim is inserted anew. Run 0 leaves the sky camera's clear in place for the first frame; run
// 1 switches it off, and later runs change nothing.
System apply_sky_clear_mode() {
    return make_system("apply_sky_clear_mode", [n = uint64_t{0}](World& world) mutable {
        if (world.resource_changed<SkyAnim>()) n = 0;
        const SkyAnim* anim = world.resource<SkyAnim>();
        if (!anim) return;
        const uint64_t k = n++;
        if (k != 1 || !anim->first_frame_clear) return;
        std::vector<Entity> cams;
        world.each<const SkyCamera, const Camera>([&](Entity e, const SkyCamera&, const Camera&) { cams.push_back(e); });
        for (Entity e : cams)
            if (Camera* c = world.get_mut<Camera>(e)) c->clear = ClearColorConfig::none();
    });
}

// Has to run on levels without a sky as well, since the game camera may still carry the settings
// of the level before.
void yield_clear_to_sky_camera(World& world) {
    bool sky = false;
    world.each<const SkyCamera, const Camera>([&](Entity, const SkyCamera&, const Camera&) { sky = true; });
    std::vector<Entity> others;
    world.each<const Camera, const Camera3d>([&](Entity e, const Camera&, const Camera3d&) {
        if (!world.has<SkyCamera>(e)) others.push_back(e);
    });
    for (Entity e : others) {
        Camera* c = world.get_mut<Camera>(e);
        if (!c) continue;
        if (sky) {
            // Without this the game camera would wipe the finished sky before drawing the world.
            c->clear = ClearColorConfig::none();
            c->depth = DepthLoad::Load;
        } else {
            // A level without a sky after one with a sky: the game camera clears again.
            c->clear = ClearColorConfig{};
            c->depth = DepthLoad::Clear;
        }
    }
}

void follow_world_camera(World& world) {
    std::optional<Transform> game;
    std::optional<std::pair<float, float>> tangents;
    world.each<const FlyCam, const Camera, const Transform>(
        [&](Entity e, const FlyCam&, const Camera&, const Transform& t) {
            // The first camera with a FlyCam that is not itself a sky camera is the one followed;
            // later matches are ignored.
            if (game || world.has<SkyCamera>(e)) return;
            game = t;
            if (const Projection* p = world.get<Projection>(e))
                if (const GameProjection* g = p->as<GameProjection>()) tangents = {g->tan_x, g->tan_y};
        });
    if (!game) return;
    std::vector<Entity> skies;
    world.each<const SkyCamera, const Transform>([&](Entity e, const SkyCamera&, const Transform&) { skies.push_back(e); });
    for (Entity e : skies) {
        const Transform* t = world.get<Transform>(e);
        // Written only when position, rotation or scale differs, so a still view causes no write.
        if (t && !(t->translation == game->translation && t->rotation == game->rotation && t->scale == game->scale))
            *world.get_mut<Transform>(e) = *game;
        if (!tangents) continue;
        const Projection* p = world.get<Projection>(e);
        const GameProjection* g = p ? p->as<GameProjection>() : nullptr;
        // Only the tangents are carried over. Copying the whole projection would also replace the
        // sky camera's own remaining values with those of the game camera.
        if (g && (g->tan_x != tangents->first || g->tan_y != tangents->second)) {
            GameProjection copy = *g;
            copy.tan_x = tangents->first;
            copy.tan_y = tangents->second;
            *world.get_mut<Projection>(e) = Projection::of(copy);
        }
    }
}

// The shells and camera are made in LevelStartup, so LevelPostStartup systems can find them. The
// camera copy runs before visibility is propagated, and its label lets the star upload order
// itself after it.
void SkyRenderPlugin::build(App& app) {
    app.add_plugin<MaterialPlugin<SkyMaterial>>("MaterialPlugin<SkyMaterial>");
    app.add_system(level_schedule::LevelStartup, make_system("draw_sky", draw_sky));
    app.add_system(level_schedule::LevelPostStartup, make_system("yield_clear_to_sky_camera", yield_clear_to_sky_camera));
    app.add_system(level_schedule::LevelUnload, make_system("remove_sky_resources", [](World& world) {
                       world.commands().remove_resource<SkyStarOrder>();
                       world.commands().remove_resource<SkyAnim>();
                   }));
    app.add_system(schedule::Update, make_system("rotate_sky_shells", rotate_sky_shells));
    app.add_system(schedule::Update, apply_sky_clear_mode());
    app.add_system(schedule::PostUpdate,
                   make_system(kFollowWorldCameraSystem, follow_world_camera).before(visibility_set::Propagate));
}

}  // namespace qz::engine
