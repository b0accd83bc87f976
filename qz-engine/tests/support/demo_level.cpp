#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"

#include <fstream>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/tests/support/fog_fixture.hpp"
#include "qz-engine/tests/support/hand_item_level.hpp"
#include "qz-engine/tests/support/moby_level_files.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/src/level/sound_defs.hpp"
#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/kep2_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/menu_graph_writer.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/pss_writers.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-engine/tests/support/title_world_lump.hpp"
#include "qz-engine/tests/support/vendor_bin_bytes.hpp"
#include "qz-formats/tests/support/world_writers.hpp"
#include "qz-game/src/hud/help_log_table.hpp"
#include "qz-game/src/menus/cheat_tables.hpp"
#include "qz-game/src/menus/pause/pause_tables.hpp"
#include "qz-game/src/menus/pause/saves/saves_pages.hpp"
#include "qz-game/src/menus/quick_select_tables.hpp"
#include "qz-game/src/moby_update/classes/infobot_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/terminal.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/drifter.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/path_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"
#include "qz-game/src/moby_update/classes/units/shared/weather.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/linked_mover.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/small.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/lift_467.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/hoverboard.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/other_level_fx.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/breather.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/trail_rider.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/lift_pad.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/transport.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/control_lift.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/escape.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass_units.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_companions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/shuttle.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/talker.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/cart.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/machinery.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ribbons.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/small.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/bolt.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/drone.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/lightning.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/zapper.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/tiered_breakables.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/pack_biter.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/meteors.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/raft.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/flock.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/lift.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/riding_floats.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/bomber.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner_shot.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/manned_turret.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/brawler.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/crank.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/path_slider.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/logger.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/riser.hpp"
#include "qz-game/src/moby_update/classes/activation_zone.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/laser_gate.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/carried_prop.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/rocking_platform.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/water_spout.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/combat_ship.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/panel_door.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/checkpoint.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret_shell.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/pads.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/vendor.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/warp_trigger.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/arc.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/hatchery.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/gunner.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/curtain.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/strips.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/transporter.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/curtain.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/arena_director.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fighter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fire_pod.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/lift.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ring_beast.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/zuvovuzaz_host.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/lift.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/conveyor.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/arena.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/force_field.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/hover_car.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine_drone.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drop_trooper.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/dropship.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/fan.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/finale_fx.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/force_field.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tank.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/racer.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/barrier_field.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/beam_mover.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/story.hpp"
#include "qz-game/src/moby_update/classes/floor_switch.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_pad.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"
#include "qz-game/src/moby_update/classes/units/shared/drone_rider.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/swing_door.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wave_mesh.hpp"
#include "qz-game/src/particles/wave_mesh_params.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/mines.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/shell_launcher.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/ferry.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/flame.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grind_mine.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/talkers.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/src/effects/overlay_meshes.hpp"
#include "qz-game/tests/support/talk_fixtures.hpp"
#include "qz-video/tests/support/mpeg2_writer.hpp"

namespace qz::engine::test_support {

namespace {

namespace fs = std::filesystem;
namespace ft = formats::testing;
namespace enc = formats::test;
namespace wt = formats::world_test;
using formats::test::ByteWriter;
using D = DemoLevel;

// ---- The ground: 16 x 16 tiles of 4 units, each with its top ----------------

constexpr float kTile = 4.0f;
constexpr int kTiles = 16;
// The sides of the floor's outer edge reach down to this height.
constexpr float kVoidBottom = 0.0f;

// Tfrag textures: 0 the floor, 1 the water (its palette's alphas run from 0
// to 0x80), 2 the walls, 3 the raised tops.
constexpr uint8_t kFloorTexture = 0, kWaterTexture = 1, kWallTexture = 2, kTopTexture = 3;
// The menu style's colour word of the page graph.
constexpr uint32_t kDemoMenuColourWord = 0x160270;

bool inside(float x, float y, const std::array<float, 2>& lo, const std::array<float, 2>& hi) {
    return x > lo[0] && x < hi[0] && y > lo[1] && y < hi[1];
}

struct Tile {
    float top = D::kFloorHeight;
    uint8_t texture = kFloorTexture;
    bool pool = false;
};

Tile tile(int i, int j) {
    const float x = D::kFloorMin + kTile * float(i) + kTile / 2, y = D::kFloorMin + kTile * float(j) + kTile / 2;
    if (inside(x, y, D::kLedgeMin, D::kLedgeMax)) return {D::kLedgeHeight, kTopTexture};
    if (inside(x, y, D::kStepMin, D::kStepMax)) return {D::kStepHeight, kTopTexture};
    if (inside(x, y, D::kWallMin, D::kWallMax)) return {D::kWallHeight, kTopTexture};
    if (inside(x, y, D::kPitMin, D::kPitMax)) return {D::kPitFloor, kWallTexture};
    if (inside(x, y, D::kPoolMin, D::kPoolMax)) return {D::kPoolFloor, kWallTexture, true};
    return {};
}

float top_or_void(int i, int j) {
    if (i < 0 || j < 0 || i >= kTiles || j >= kTiles) return kVoidBottom;
    return tile(i, j).top;
}

}  // namespace

std::vector<DemoFace> demo_level_faces() {
    std::vector<DemoFace> faces;
    for (int j = 0; j < kTiles; ++j)
        for (int i = 0; i < kTiles; ++i) {
            const float x0 = D::kFloorMin + kTile * float(i), y0 = D::kFloorMin + kTile * float(j);
            const float x1 = x0 + kTile, y1 = y0 + kTile;
            const Tile t = tile(i, j);
            faces.push_back({2, true, t.top, {x0, y0}, {x1, y1}, kDemoFloorSurface, t.texture});
            if (t.pool) faces.push_back({2, true, D::kWaterHeight, {x0, y0}, {x1, y1}, kDemoWaterSurface, kWaterTexture});
            // A side towards each lower neighbour (the void outside the floor
            // counts as ground at kVoidBottom).
            const struct {
                int di, dj;
            } sides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& s : sides) {
                const float low = top_or_void(i + s.di, j + s.dj);
                if (low >= t.top) continue;
                DemoFace f;
                f.surface = kDemoWallSurface;
                f.texture = kWallTexture;
                if (s.di != 0) {
                    f.axis = 0;
                    f.positive = s.di > 0;
                    f.at = s.di > 0 ? x1 : x0;
                    f.lo = {y0, low};
                    f.hi = {y1, t.top};
                } else {
                    f.axis = 1;
                    f.positive = s.dj > 0;
                    f.at = s.dj > 0 ? y1 : y0;
                    f.lo = {low, x0};
                    f.hi = {t.top, x1};
                }
                faces.push_back(f);
            }
        }
    return faces;
}

std::vector<std::vector<DemoFace>> demo_hero_section_faces() {
    // Every side, grouped by what it belongs to: the raised block behind it
    // (wall, ledge, step), else the hollow in front of it (pit, pool), else
    // the floor's outer edge, one group per edge.
    enum Group { kWall, kLedge, kStep, kPit, kPool, kWest, kEast, kSouth, kNorth, kGroups };
    std::vector<std::vector<DemoFace>> groups(kGroups);
    for (const DemoFace& f : demo_level_faces()) {
        if (f.axis == 2) continue;
        // The side's middle, the tile it belongs to (the higher one) and the
        // one in front of it.
        const float along = f.axis == 0 ? (f.lo[0] + f.hi[0]) / 2 : (f.lo[1] + f.hi[1]) / 2;
        const float half = f.positive ? kTile / 2 : -kTile / 2;
        const float bx = f.axis == 0 ? f.at - half : along, by = f.axis == 0 ? along : f.at - half;
        const float fx = f.axis == 0 ? f.at + half : along, fy = f.axis == 0 ? along : f.at + half;
        Group g = kGroups;
        if (inside(bx, by, D::kWallMin, D::kWallMax))
            g = kWall;
        else if (inside(bx, by, D::kLedgeMin, D::kLedgeMax))
            g = kLedge;
        else if (inside(bx, by, D::kStepMin, D::kStepMax))
            g = kStep;
        else if (inside(fx, fy, D::kPitMin, D::kPitMax))
            g = kPit;
        else if (inside(fx, fy, D::kPoolMin, D::kPoolMax))
            g = kPool;
        else if (f.axis == 0)
            g = f.positive ? kEast : kWest;
        else
            g = f.positive ? kNorth : kSouth;
        groups[g].push_back(f);
    }
    return groups;
}

namespace {

// A face's corners, counter-clockwise round its front normal, as (x, y, z).
std::array<std::array<float, 3>, 4> corners_of(const DemoFace& f) {
    const std::array<std::array<float, 2>, 4> uv = {{{f.lo[0], f.lo[1]}, {f.hi[0], f.lo[1]}, {f.hi[0], f.hi[1]}, {f.lo[0], f.hi[1]}}};
    std::array<std::array<float, 3>, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        const auto& c = uv[f.positive ? k : 3 - k];
        out[k][f.axis] = f.at;
        out[k][(f.axis + 1) % 3] = c[0];
        out[k][(f.axis + 2) % 3] = c[1];
    }
    return out;
}

// ---- The collision ------------------------------------------------------------------

// The cells a span lo .. hi (lo < hi) crosses, and those a plane at `at` lies in.
std::pair<int, int> cells_across(float lo, float hi) {
    return {int(std::floor(lo / kTile)), int(std::ceil(hi / kTile)) - 1};
}
std::pair<int, int> cells_at(float at) {
    const int c = int(std::floor(at / kTile));
    return {float(c) * kTile == at ? c - 1 : c, c};
}

int32_t steps(float v, float unit) { return int32_t(std::lround(v * unit)); }

struct CellBuild {
    std::vector<uint32_t> vertices;
    std::vector<std::array<uint8_t, 4>> faces;
    std::vector<uint8_t> quads;

    uint8_t vertex(uint32_t packed) {
        const auto at = std::find(vertices.begin(), vertices.end(), packed);
        if (at != vertices.end()) return uint8_t(at - vertices.begin());
        vertices.push_back(packed);
        return uint8_t(vertices.size() - 1);
    }
};

// Each face cut to the cells it crosses, as quads A, B, C with the fourth
// corner D in the quad byte: A B C and A C D turn clockwise seen from the
// front, as the level's triangles do.
std::vector<uint8_t> collision_mesh_bytes(const std::vector<DemoFace>& faces) {
    std::map<std::tuple<int, int, int>, CellBuild> cells;  // by (z, y, x)
    for (const DemoFace& f : faces) {
        const int u = (f.axis + 1) % 3, v = (f.axis + 2) % 3;
        const auto [p0, p1] = cells_at(f.at);
        const auto [u0, u1] = cells_across(f.lo[0], f.hi[0]);
        const auto [v0, v1] = cells_across(f.lo[1], f.hi[1]);
        for (int cp = p0; cp <= p1; ++cp)
            for (int cu = u0; cu <= u1; ++cu)
                for (int cv = v0; cv <= v1; ++cv) {
                    DemoFace piece = f;
                    piece.lo = {std::max(f.lo[0], kTile * float(cu)), std::max(f.lo[1], kTile * float(cv))};
                    piece.hi = {std::min(f.hi[0], kTile * float(cu + 1)), std::min(f.hi[1], kTile * float(cv + 1))};
                    if (piece.lo[0] >= piece.hi[0] || piece.lo[1] >= piece.hi[1]) continue;
                    std::array<int, 3> cell{};
                    cell[f.axis] = cp;
                    cell[u] = cu;
                    cell[v] = cv;
                    CellBuild& b = cells[{cell[2], cell[1], cell[0]}];
                    std::array<uint8_t, 4> idx{};
                    const auto c = corners_of(piece);
                    for (size_t k = 0; k < 4; ++k) {
                        const float cx = kTile * float(cell[0]) + 2, cy = kTile * float(cell[1]) + 2,
                                    cz = kTile * float(cell[2]) + 2;
                        idx[k] = b.vertex(ft::pack_collision_vertex(steps(c[k][0] - cx, 16), steps(c[k][1] - cy, 16),
                                                                    steps(c[k][2] - cz, 64)));
                    }
                    b.faces.push_back({idx[0], idx[3], idx[2], f.surface});
                    b.quads.push_back(idx[1]);
                }
    }
    std::vector<ft::CollisionCellSpec> specs;
    for (auto& [key, b] : cells) {
        const auto [z, y, x] = key;
        specs.push_back({int16_t(x), int16_t(y), int16_t(z), std::move(b.vertices), std::move(b.faces), std::move(b.quads)});
    }
    return ft::collision_mesh(specs);
}

// The hero section: one group per list, its vertices in 1/64 units and its
// bounding sphere (x, y, z, r in the same units) in the header's first bytes.
std::vector<uint8_t> hero_section_bytes(const std::vector<std::vector<DemoFace>>& groups) {
    std::vector<ft::HeroGroupSpec> specs;
    for (const auto& faces : groups) {
        // The query tests a group's triangles up to its limit byte, the low
        // byte of the count, and a triangle names its corners in bytes.
        if (faces.empty() || 2 * faces.size() > 255)
            throw std::length_error("demo level: a hero group of " + std::to_string(faces.size()) + " sides");
        ft::HeroGroupSpec g;
        std::array<float, 3> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        auto vertex = [&](const std::array<float, 3>& p) {
            const std::array<int16_t, 4> v = {int16_t(steps(p[0], 64)), int16_t(steps(p[1], 64)), int16_t(steps(p[2], 64)), 0};
            for (size_t k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
            const auto at = std::find(g.vertices.begin(), g.vertices.end(), v);
            if (at != g.vertices.end()) return uint8_t(at - g.vertices.begin());
            if (g.vertices.size() == 256) throw std::length_error("demo level: a hero group of over 256 corners");
            g.vertices.push_back(v);
            return uint8_t(g.vertices.size() - 1);
        };
        for (const DemoFace& f : faces) {
            const auto c = corners_of(f);
            const uint8_t a = vertex(c[0]), b = vertex(c[1]), cc = vertex(c[2]), d = vertex(c[3]);
            g.triangles.push_back({a, d, cc, f.surface});
            g.triangles.push_back({a, cc, b, f.surface});
        }
        float r2 = 0;
        for (size_t k = 0; k < 3; ++k) r2 += (hi[k] - lo[k]) * (hi[k] - lo[k]);
        const uint16_t sphere[4] = {uint16_t(steps((lo[0] + hi[0]) / 2, 64)), uint16_t(steps((lo[1] + hi[1]) / 2, 64)),
                                    uint16_t(steps((lo[2] + hi[2]) / 2, 64)),
                                    uint16_t(std::ceil(std::sqrt(r2) / 2 * 64) + 1)};
        for (size_t k = 0; k < 4; ++k) {
            g.kept[2 * k] = uint8_t(sphere[k]);
            g.kept[2 * k + 1] = uint8_t(sphere[k] >> 8);
        }
        specs.push_back(std::move(g));
    }
    return ft::hero_collision_section(specs);
}

// ---- The terrain ----------------------------------------------------------------------

// Faces per fragment: four positions each, and the positions' unpack ends
// where the corners' begins (112 positions).
constexpr size_t kFacesPerFragment = 24;
constexpr float kFragmentSide = 8.0f;

// The faces, grouped by the 8-unit block their middle lies in.
std::vector<std::vector<DemoFace>> fragment_groups(const std::vector<DemoFace>& faces) {
    std::map<std::pair<int, int>, std::vector<DemoFace>> blocks;
    for (const DemoFace& f : faces) {
        std::array<float, 3> mid{};
        for (const auto& c : corners_of(f))
            for (size_t k = 0; k < 3; ++k) mid[k] += c[k] / 4;
        // A side on a block's edge goes with the block it faces from.
        if (f.axis != 2) mid[f.axis] += f.positive ? -0.5f : 0.5f;
        blocks[{int(std::floor(mid[1] / kFragmentSide)), int(std::floor(mid[0] / kFragmentSide))}].push_back(f);
    }
    std::vector<std::vector<DemoFace>> out;
    for (auto& [key, list] : blocks)
        for (size_t at = 0; at < list.size(); at += kFacesPerFragment)
            out.emplace_back(list.begin() + ptrdiff_t(at), list.begin() + ptrdiff_t(std::min(list.size(), at + kFacesPerFragment)));
    return out;
}

// The base colours the light bake starts from (bit 15: opaque), by texture.
constexpr std::array<uint16_t, 4> kBaseColours = {0x8000 | 24 << 10 | 24 << 5 | 24, 0x8000 | 20 << 10 | 20 << 5 | 28,
                                                  0x8000 | 20 << 10 | 20 << 5 | 20, 0x8000 | 28 << 10 | 26 << 5 | 22};

// One fragment of faces: its origin at the faces' middle (in x and y) and at
// the floor's height (`floor_z`), four positions and corners a face, a strip
// a face (each with its texture record), the same strips at every level of
// detail.
wt::TfragSpec demo_fragment(const std::vector<DemoFace>& faces, size_t index, float floor_z = D::kFloorHeight) {
    std::array<float, 3> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const DemoFace& f : faces)
        for (const auto& c : corners_of(f))
            for (size_t k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
    const std::array<float, 3> origin = {std::round((lo[0] + hi[0]) / 2), std::round((lo[1] + hi[1]) / 2), floor_z};
    std::vector<uint8_t> textures;  // texture of each record
    ByteWriter positions, info;
    std::vector<uint8_t> records_of;  // per face
    for (const DemoFace& f : faces) {
        const auto c = corners_of(f);
        const int u = (f.axis + 1) % 3, v = (f.axis + 2) % 3;
        for (const auto& p : c) {
            positions.i16(int16_t(steps(p[0] - origin[0], 1024))).i16(int16_t(steps(p[1] - origin[1], 1024)));
            positions.i16(int16_t(steps(p[2] - origin[2], 1024)));
        }
        for (size_t k = 0; k < 4; ++k) {
            // One texture repeat every 4 units; a repeat starts on every multiple of 4.
            const size_t n = positions.size() / 6 - 4 + k;
            info.i16(int16_t(steps(c[k][u] - origin[u], 1024))).i16(int16_t(steps(c[k][v] - origin[v], 1024)));
            info.i16(0).i16(int16_t(2 * n));
        }
        const auto known = std::find(textures.begin(), textures.end(), f.texture);
        records_of.push_back(uint8_t(known - textures.begin()));
        if (known == textures.end()) textures.push_back(f.texture);
    }
    const auto n = uint8_t(4 * faces.size());
    ByteWriter common;
    wt::tfrag_vu_header(common, wt::TfragVuSpec{});
    wt::vif_unpack_at(common, 0x9, n, 0x10, positions.bytes);
    wt::vif_unpack_at(common, 0xd, n, 0x80, info.bytes);
    std::vector<std::array<uint8_t, 80>> records;
    for (uint8_t t : textures) records.push_back(tfrag_texture_record(t, 0, false, false));
    put_texture_records(common, records);
    // A strip a face: corners 0, 1, 3, 2 of it; every entry takes its record.
    ByteWriter list, strips, indices;
    for (size_t k = 0; k < faces.size(); ++k) {
        strips.u8(uint8_t(4 - 128)).u8(0).u8(uint8_t(5 * records_of[k])).u8(0);
        const auto b = uint8_t(4 * k);
        indices.u8(b).u8(uint8_t(b + 1)).u8(uint8_t(b + 3)).u8(uint8_t(b + 2));
    }
    strips.u8(0).u8(0).u8(0).u8(0);
    wt::vif_unpack_at(list, 0xe, uint8_t(strips.size() / 4), 0x1c0, strips.bytes);
    wt::vif_unpack_at(list, 0xe, uint8_t(indices.size() / 4), 0x180, indices.bytes);
    wt::TfragSpec t;
    t.lists[0] = common.bytes;
    t.lists[1] = t.lists[2] = t.lists[4] = list.bytes;
    for (size_t k = 0; k < n; ++k) {
        const DemoFace& f = faces[k / 4];
        t.rgba.push_back(0x80808080u);
        // Each position its own light word; the normal pair turns with the face.
        const uint16_t normal = f.axis == 2 ? 0x0000 : uint16_t(0x4040 + 0x1010 * f.axis + (f.positive ? 0 : 0x2020));
        t.lights.push_back({uint16_t(k), normal, kBaseColours[f.texture], 0x0010});
    }
    t.light_selector = 0x80;
    const std::array<int32_t, 3> raw_lo = {steps(lo[0], 1024), steps(lo[1], 1024), steps(lo[2], 1024)};
    const std::array<int32_t, 3> raw_hi = {steps(hi[0], 1024), steps(hi[1], 1024), steps(hi[2], 1024)};
    t.origin = {steps(origin[0], 1024), steps(origin[1], 1024), steps(origin[2], 1024), 1};
    t.cube = tfrag_cube(raw_lo, raw_hi);
    float r2 = 0;
    for (size_t k = 0; k < 3; ++k) {
        const float d = std::max(hi[k] - origin[k], origin[k] - lo[k]);
        r2 += d * d;
    }
    t.bounds = std::array<float, 4>{1024.0f * origin[0], 1024.0f * origin[1], 1024.0f * origin[2],
                                    1024.0f * (std::sqrt(r2) + 1.0f)};
    t.occlusion_key = uint8_t(index + 1);
    return t;
}

// ---- The classes ------------------------------------------------------------------------

// A box of corners lo .. hi (the class's integer units) on one joint, drawn
// with texture slot `slot`: eight vertices, twelve triangles turning
// counter-clockwise seen from outside.
struct BoxSpec {
    std::array<int16_t, 3> lo, hi;
    uint8_t joint = 0;
    uint8_t slot = 0;
};

enc::PacketSpec box_packet(const BoxSpec& box, uint16_t& next_id) {
    enc::PacketSpec p;
    const uint8_t address = uint8_t(4 * box.joint);
    p.transfers = {{box.joint, address}};
    for (uint8_t k = 0; k < 8; ++k) {
        enc::VertexSpec v;
        v.cmd = {0, uint8_t(box.joint << 1), address, address, 0, 0, 0, 0};
        const int16_t x = k & 1 ? box.hi[0] : box.lo[0], y = k & 2 ? box.hi[1] : box.lo[1], z = k & 4 ? box.hi[2] : box.lo[2];
        const auto ux = uint16_t(x), uy = uint16_t(y), uz = uint16_t(z);
        v.pos = {uint8_t(ux), uint8_t(ux >> 8), uint8_t(uy), uint8_t(uy >> 8), uint8_t(uz), uint8_t(uz >> 8)};
        v.normal0 = k;
        v.id = next_id++;
        p.main.push_back(v);
    }
    // Corner k has x from bit 0, y from bit 1, z from bit 2.
    const uint8_t triangles[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                      {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    std::vector<uint8_t> indices;
    for (size_t t = 0; t < 12; ++t) {
        // The first corner of the first triangle comes through the texture switch.
        if (t == 0) indices.push_back(0);
        else indices.push_back(uint8_t(0x80 | (triangles[t][0] + 1)));
        indices.push_back(uint8_t(0x80 | (triangles[t][1] + 1)));
        indices.push_back(uint8_t(triangles[t][2] + 1));
    }
    for (uint8_t k : {1, 2, 3, 0}) indices.push_back(k);  // three dropped, then the terminator
    ByteWriter w;
    std::vector<std::array<uint16_t, 2>> st(8, {0, 0});
    enc::vif_st(w, st);
    enc::vif_indices(w, uint8_t(triangles[0][0] + 1), indices);
    enc::vif_adgif(w, {box.slot}, {0});
    p.vif = w.bytes;
    return p;
}

// The second-game folder's G/ARMOR.WAD: armour 0 a box of 1 x 1 x 2 units
// standing on the hero's origin, on joint 0 with texture slot 0, in sector
// 0, and two 2 x 1 pictures from sector 1 on: picture 0 orange, picture 1
// white.
constexpr BoxSpec kDemoKep2HeroBox{{-512, -512, 0}, {512, 512, 2048}, 0, 0};

std::vector<uint8_t> demo_kep2_armour() {
    uint16_t id = 0;
    const enc::PacketSpec box = box_packet(kDemoKep2HeroBox, id);
    ByteWriter mesh;
    mesh.u8(1).u8(0).u8(0).u8(1).u32(0);
    const std::array<uint8_t, 16> entry = enc::append_packet(mesh, box, true);
    mesh.align(16);
    const auto table = uint32_t(mesh.size());
    mesh.raw(entry);
    std::vector<uint8_t> out = mesh.bytes;
    for (size_t k = 0; k < 4; ++k) out[4 + k] = uint8_t(table >> (8 * k));
    if (out.size() > 2048) throw std::length_error("demo armour: the mesh passes its sector");
    out.resize(2048, 0);
    std::vector<ft::Rgba> colours(256, {255, 255, 255, 0x80});
    colours[0] = {255, 140, 20, 0x80};
    const std::vector<uint8_t> palette = ft::console_palette(colours);
    const uint8_t orange[] = {0, 0}, white[] = {1, 1};
    const std::vector<std::vector<uint8_t>> pictures = {ft::pif2_image(2, 1, palette, orange),
                                                        ft::pif2_image(2, 1, palette, white)};
    const std::vector<uint8_t> textures = ft::armour_textures_bytes(pictures);
    if (textures.size() > 2 * 2048) throw std::length_error("demo armour: the pictures pass their two sectors");
    out.insert(out.end(), textures.begin(), textures.end());
    return out;
}

// A joint's rotation by `angle` about one axis, as the frames store it.
std::array<int16_t, 4> quat_about(int axis, float angle) {
    std::array<int16_t, 4> q{0, 0, 0, int16_t(std::lround(32767.0 * std::cos(angle / 2)))};
    q[size_t(axis)] = int16_t(std::lround(32767.0 * std::sin(angle / 2)));
    return q;
}

// A class of boxes: every joint at the class's origin (a parent chain from
// joint 0), `sequences` sequences of `frames` frames in which each joint
// after the first swings about its own axis, and the class's scale and
// bounding sphere (integer units) in the header.
struct ClassOfBoxes {
    std::vector<BoxSpec> boxes;
    uint8_t joints = 1;
    std::vector<std::pair<int, float>> swing;  // per joint: axis and amplitude (radians)
    // Per joint of no swing: its fixed turn about its z axis in every frame
    // (radians; none past the list's end).
    std::vector<float> joint_yaw;
    std::vector<std::array<float, 3>> joint_rest;  // per joint: its rest place from its parent (class units)
    size_t sequences = 1, frames = 16;
    std::map<size_t, size_t> long_sequences;  // sequence -> its frames, in place of `frames`
    float scale = 1.0f;
    std::array<float, 4> sphere{};
    bool hand_item_lists = false;
    // Joint lists of the class's own (after the hand item lists, when it has them).
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> joint_lists;
    std::optional<std::vector<uint8_t>> collision;  // the class's collision blob
    bool sequence_spheres = false;  // each sequence carries the class's sphere (its mobys' bounds)
    uint16_t mode_bits = 0;  // the header's flags every moby of the class starts with (u16 at 68)
    // With the hand item lists: the joints lists 3 to 6 end on (the right
    // boot, the head item, the back items, the vure redar).
    std::array<uint8_t, 4> worn_item_joints{};
    // The class's shadow block (its records, a multiple of 16 bytes).
    std::optional<std::vector<uint8_t>> shadow;
    // When given, the looping sound of each sequence (the byte after its
    // frame count): 255 (none) but for the sequences listed.
    std::optional<std::map<size_t, uint8_t>> sequence_sounds;
    bool second_game = false;  // the second game's class form
};

std::vector<uint8_t> class_of_boxes(const ClassOfBoxes& c) {
    enc::ClassSpec spec;
    spec.second_game = c.second_game;
    uint16_t id = 0;
    for (const BoxSpec& b : c.boxes) spec.group0.push_back(box_packet(b, id));
    spec.joint_count = c.joints;
    for (uint8_t j = 0; j < c.joints; ++j) {
        spec.skeleton.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        const std::array<float, 3> rest = j < c.joint_rest.size() ? c.joint_rest[j] : std::array<float, 3>{};
        spec.common.push_back({rest[0], rest[1], rest[2], j == 0 ? 0u : enc::parent_word(j == 1 ? 0 : 1)});
    }
    for (size_t s = 0; s < c.sequences; ++s) {
        enc::SequenceSpec q;
        const auto own = c.long_sequences.find(s);
        const size_t frames = own != c.long_sequences.end() ? own->second : c.frames;
        for (size_t k = 0; k < frames; ++k) {
            enc::FrameSpec f;
            f.word4 = uint16_t(16 * k);
            const float phase = 2.0f * std::numbers::pi_v<float> * float(k) / float(frames) + 0.7f * float(s);
            for (uint8_t j = 0; j < c.joints; ++j) {
                const auto [axis, amplitude] = j < c.swing.size() ? c.swing[j] : std::pair<int, float>{2, 0.0f};
                const float sign = j % 2 == 0 ? 1.0f : -1.0f;
                if (amplitude == 0.0f && j < c.joint_yaw.size()) f.quats.push_back(quat_about(2, c.joint_yaw[j]));
                else f.quats.push_back(quat_about(axis, sign * amplitude * std::sin(phase)));
            }
            q.frames.push_back(f);
        }
        if (c.sequence_spheres) std::memcpy(q.head.data(), c.sphere.data(), sizeof(c.sphere));
        if (c.sequence_sounds) {
            const auto sound = c.sequence_sounds->find(s);
            q.flags = sound != c.sequence_sounds->end() ? sound->second : uint8_t{255};
        }
        spec.sequences.push_back(q);
    }
    if (c.hand_item_lists) {
        for (uint8_t n = 0; n < 3; ++n) spec.joint_lists.push_back({{n}, {n, n}});
        for (uint8_t j : c.worn_item_joints) spec.joint_lists.push_back({{j}, {j, j}});
        spec.collision = std::vector<uint8_t>(16, 0);  // an empty blob
    }
    for (const auto& l : c.joint_lists) spec.joint_lists.push_back(l);
    if (c.collision) spec.collision = c.collision;
    if (c.shadow) spec.shadow = c.shadow;
    std::memcpy(spec.header_extra.data() + 36, &c.scale, 4);
    spec.header_extra[14] = 255;  // the low-detail distance: always the high set
    std::memcpy(spec.header_extra.data() + 48, c.sphere.data(), 16);
    std::memcpy(spec.header_extra.data() + 68, &c.mode_bits, 2);
    return enc::encode_class(spec);
}

// The hero's integer units: 4096 to the world unit at his scale (class 0.5,
// instance 0.5).
constexpr float kHeroScale = 0.5f;
constexpr float kHeroUnit = 1024.0f / (kHeroScale * kHeroScale);

int16_t hero_units(float world) { return int16_t(std::lround(world * kHeroUnit)); }

BoxSpec hero_box(std::array<float, 3> lo, std::array<float, 3> hi, uint8_t joint, uint8_t slot) {
    return {{hero_units(lo[0]), hero_units(lo[1]), hero_units(lo[2])},
            {hero_units(hi[0]), hero_units(hi[1]), hero_units(hi[2])},
            joint,
            slot};
}

// The hero's shadow: a sphere of 8 segments round his body (joint 1) and a
// capsule of 4 + 4 segments from his feet to his head, in his class units.
std::vector<uint8_t> hero_shadow_block() {
    std::vector<uint8_t> block;
    const auto put = [&](std::initializer_list<uint32_t> words) {
        for (uint32_t w : words)
            for (int k = 0; k < 4; ++k) block.push_back(uint8_t(w >> (8 * k)));
    };
    const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
    const float u = float(hero_units(1.0f));
    // Sphere: type 0, size 32; joint 1, 8 segments, centre and radius.
    put({0x00200000u, 1, 8, 0, f(0), f(0), f(1.0f * u), f(D::kHeroShadowRadius * u)});
    // Capsule: type 1 (the last record), size 48; joints 0 and 2, 4 + 4 segments, the two ends.
    put({0x00300101u, 0x00020000u, 4, 4, f(0), f(0), f(0.2f * u), f(0.3f * u), f(0), f(0), f(1.5f * u),
         f(0.25f * u)});
    return block;
}

std::vector<uint8_t> box_collision_blob(const std::array<int16_t, 3>& lo, const std::array<int16_t, 3>& hi,
                                        uint8_t surface, bool outward_first = false);

// A collision blob of one upright cylinder from the class origin, `height`
// high and of `radius` (class units), that only the queries without flag
// bit 2 (0x4) use: the attacks and blasts that look for mobys to hurt, not
// the walking and standing queries, which all set that bit or leave the
// primitives out (bit 1). No mesh. With `set` 0x1 in place of 0x2 it is the
// reverse: only the queries with flag bit 2 use it (the hero's own).
std::vector<uint8_t> hit_cylinder_blob(float radius, float height, uint8_t set = 0x2) {
    const auto u32_at = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto f32_at = [&](std::vector<uint8_t>& b, size_t at, float v) { u32_at(b, at, std::bit_cast<uint32_t>(v)); };
    std::vector<uint8_t> b(16 + 32, 0);
    u32_at(b, 4, 32u);
    b[16] = 3;                             // an upright cylinder
    b[16 + 2] = set;                       // 0x2: without flag bit 2 only
    b[16 + 3] = 0x80;                      // the end of the list
    f32_at(b, 16 + 4, height);
    f32_at(b, 16 + 28, radius);
    return b;
}

// The hero: legs on joint 0, the body on 1, the head on 2, the arms on 3
// and 4 (1.65 units tall, facing +x); 128 sequences that swing the body, the
// head and the arms, those of the three wrench swings (23 to 25) of 34
// frames: their hit windows and their ends lie past frame 16; the glove
// throw's (44) of kHeroGloveThrowFrames, as the throw starts on its frame 7,
// lets a jump cancel it after frame 19 and ends on frame 21 (a shorter
// sequence wraps to frame 0 first and keeps him throwing). His moby takes
// hits: an upright cylinder round his body for the moby collision, inside
// his bounds (each sequence carries the class's sphere), so blasts and
// attacks find him; his own collision queries, which see the mobys, pass
// through it (its set is that of the queries without flag bit 2).
// With `long_walk` his walk (sequence 3) has kHeroLongWalkFrames frames, so
// that the walk's footfall frames (17 and 49.5) lie within it. With
// `run_sound` only his run (sequence 4) has a looping sound, his class
// sound 0. With `long_hop` his magnetic hop (sequence 94) has
// kHeroHopFrames frames, so that the hop passes its end frame (25) and he
// stands again. With `long_comet` his comet strike (sequence 26) has
// kHeroCometFrames frames, so that it passes its throw frame (33).
constexpr size_t kHeroLongWalkFrames = 64;
constexpr size_t kHeroCometFrames = 48;
constexpr size_t kHeroGloveThrowFrames = 32;
constexpr size_t kHeroHopFrames = 32;
std::vector<uint8_t> hero_class(bool long_walk = false, bool run_sound = false, bool long_hop = false,
                                bool long_comet = false) {
    ClassOfBoxes c;
    c.boxes = {hero_box({-0.15f, -0.25f, 0.0f}, {0.15f, 0.25f, 0.7f}, 0, 0),
               hero_box({-0.2f, -0.3f, 0.7f}, {0.2f, 0.3f, 1.3f}, 1, 1),
               hero_box({-0.18f, -0.18f, 1.3f}, {0.18f, 0.18f, 1.65f}, 2, 2),
               hero_box({-0.1f, 0.3f, 0.75f}, {0.1f, 0.45f, 1.25f}, 3, 3),
               hero_box({-0.1f, -0.45f, 0.75f}, {0.1f, -0.3f, 1.25f}, 4, 3)};
    c.joints = 5;
    c.swing = {{2, 0.0f}, {2, 0.15f}, {1, 0.2f}, {1, 0.35f}, {1, 0.35f}};
    c.sequences = 128;
    c.frames = 16;
    c.long_sequences = {{23, 34}, {24, 34}, {25, 34}, {44, kHeroGloveThrowFrames}};
    if (long_walk) c.long_sequences[3] = kHeroLongWalkFrames;
    if (long_hop) c.long_sequences[94] = kHeroHopFrames;
    if (long_comet) c.long_sequences[26] = kHeroCometFrames;
    c.scale = kHeroScale;
    c.sphere = {0, 0, float(hero_units(0.8f)), float(hero_units(1.2f))};
    c.hand_item_lists = true;
    c.worn_item_joints = {D::kWornItemJoints[0], D::kWornItemJoints[1], D::kWornItemJoints[2], D::kWornItemJoints[3]};
    c.shadow = hero_shadow_block();
    c.collision = hit_cylinder_blob(float(hero_units(0.3f)), float(hero_units(1.65f)));
    c.sequence_spheres = true;
    c.mode_bits = 0x4000;  // takes hits
    if (run_sound) c.sequence_sounds = std::map<size_t, uint8_t>{{4, 0}};
    return class_of_boxes(c);
}

// The wrench, the hand's gadget class 71: the grip on joint 0 and the head
// on joint 1, 0.6 units ahead of the grip and 0.3 above it at class scale 1
// (the hand's axes: x ahead, z up). Each of its 16 sequences of 16 frames
// turns the grip to and fro about z, so the head sweeps through the swing.
// Attach point 0 is the grip, attach point 1 the head. With `model` the
// class carries boxes: a shaft from the grip to the head on joint 0 and the
// head on joint 1, in its texture slot 0.
std::vector<uint8_t> wrench_class(bool model) {
    enc::ClassSpec spec;
    if (model) {
        uint16_t id = 0;
        spec.group0.push_back(box_packet({{0, -60, -60}, {614, 60, 60}, 0, 0}, id));
        spec.group0.push_back(box_packet({{-120, -200, -120}, {120, 200, 120}, 1, 0}, id));
    }
    spec.joint_count = 2;
    spec.skeleton.assign(2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    spec.common = {{0, 0, 0, 0}, {614, 0, 307, enc::parent_word(0)}};
    for (size_t s = 0; s < 16; ++s) {
        enc::SequenceSpec q;
        for (size_t k = 0; k < 16; ++k) {
            enc::FrameSpec f;
            f.word4 = uint16_t(16 * k);
            const float phase = 2.0f * std::numbers::pi_v<float> * float(k) / 16.0f;
            f.quats = {quat_about(2, 0.9f * std::sin(phase)), quat_about(2, 0.0f)};
            q.frames.push_back(f);
        }
        q.flags = 255;  // no looping sound of its own
        spec.sequences.push_back(q);
    }
    spec.joint_lists = {{{0}, {}}, {{0, 1}, {}}};
    spec.collision = std::vector<uint8_t>(16, 0);  // an empty blob
    const float scale = 1.0f;
    std::memcpy(spec.header_extra.data() + 36, &scale, 4);
    return enc::encode_class(spec);
}

// The Roridev's model, gadget class DemoLevel::kRoridevModelClass: the grip
// on joint 0 and the muzzle on joint 1, 0.5 units ahead of the grip and 0.1
// above it at class scale 1. Its eight sequences of eight frames hold it
// still; attach point 0 ends on the muzzle, where the shots and their sparks
// leave it.
std::vector<uint8_t> roridev_class(std::span<const BoxSpec> boxes = {}) {
    enc::ClassSpec spec;
    uint16_t id = 0;
    for (const BoxSpec& b : boxes) spec.group0.push_back(box_packet(b, id));
    spec.joint_count = 2;
    spec.skeleton.assign(2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    spec.common = {{0, 0, 0, 0}, {512, 0, 102, enc::parent_word(0)}};
    for (size_t s = 0; s < 8; ++s) {
        enc::SequenceSpec q;
        for (size_t k = 0; k < 8; ++k) {
            enc::FrameSpec f;
            f.word4 = uint16_t(16 * k);
            f.quats = {quat_about(2, 0.0f), quat_about(2, 0.0f)};
            q.frames.push_back(f);
        }
        q.flags = 255;  // no looping sound of its own
        spec.sequences.push_back(q);
    }
    spec.joint_lists = {{{0, 1}, {}}};
    spec.collision = std::vector<uint8_t>(16, 0);  // an empty blob
    const float scale = 1.0f;
    std::memcpy(spec.header_extra.data() + 36, &scale, 4);
    return enc::encode_class(spec);
}

// The `held_item_model` variant: the Roridev's class takes a model, a cross
// of two bars on its grip joint (2.8 units long at class scale 1, 0.7 to 1.0
// above the grip), in its own texture after the others, so that on the
// hero's menu canvas, where the grip stands at his feet, the bars cross his
// figure and reach past both his sides. Its class record and its packed
// gadget entry point at the new block.
void held_item_model_edit(ft::CoreWriter& core, uint8_t texture) {
    constexpr int16_t kHalf = 1434, kThick = 150, kLow = 700, kHigh = 1000;
    const std::array<BoxSpec, 2> bars = {BoxSpec{{-kHalf, -kThick, kLow}, {kHalf, kThick, kHigh}, 0, 0},
                                         BoxSpec{{-kThick, -kHalf, kLow}, {kThick, kHalf, kHigh}, 0, 0}};
    const std::vector<uint8_t> block = roridev_class(bars);
    const uint32_t at = core.add_data(block);
    const std::vector<uint8_t> packed = formats::wad_pack(block);
    const uint32_t packed_at = core.add_data(packed);
    const auto id_of = [](const auto& record) {
        int32_t id = 0;
        std::memcpy(&id, record.bytes.data() + 4, 4);
        return id;
    };
    for (auto& record : core.moby_classes)
        if (id_of(record) == int32_t(D::kRoridevModelClass)) {
            std::memcpy(record.bytes.data(), &at, 4);
            record.bytes[16] = texture;
        }
    for (auto& entry : core.gadgets)
        if (id_of(entry) == int32_t(D::kRoridevModelClass)) {
            const uint32_t size = uint32_t(packed.size());
            std::memcpy(entry.bytes.data(), &packed_at, 4);
            std::memcpy(entry.bytes.data() + 8, &size, 4);
        }
}

// The `short_gadget_stream` variant: the first gadget entry's size word
// (its third) one less than its packed stream's own size.
void demo_short_gadget_stream(ft::CoreWriter& core) {
    if (core.gadgets.empty()) throw std::logic_error("demo level: no gadget entry to shorten");
    formats::Record16& entry = core.gadgets.front();
    uint32_t size = 0;
    std::memcpy(&size, entry.bytes.data() + 8, 4);
    --size;
    std::memcpy(entry.bytes.data() + 8, &size, 4);
}

// A placed moby's class: a base box on joint 0 and a turning box on joint 1,
// one unit across in all at scale 1, with four sequences.
ClassOfBoxes moby_class_boxes(size_t k) {
    ClassOfBoxes c;
    const auto slot = uint8_t(0);
    const int16_t h = int16_t(256 + 64 * int16_t(k % 4));
    c.boxes = {{{-512, -512, 0}, {512, 512, h}, 0, slot}, {{-256, -640, h}, {256, 640, int16_t(h + 512)}, 1, slot}};
    c.joints = 2;
    c.swing = {{2, 0.0f}, {2, 0.6f}};
    c.sequences = 4;
    c.frames = 16;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512, 1536};
    return c;
}
std::vector<uint8_t> moby_class(size_t k) { return class_of_boxes(moby_class_boxes(k)); }

// The vendor terminal's class: moby_class(0) with three joint lists of its
// own (the base, the top, both), which the vendor screens read.
std::vector<uint8_t> vendor_terminal_class() {
    ClassOfBoxes c = moby_class_boxes(0);
    c.joint_lists = {{{0}, {}}, {{1}, {}}, {{0, 1}, {}}};
    return class_of_boxes(c);
}

// The salesman's class: moby_class(1) with sixteen sequences of two frames,
// the count "global/vendor.bin" replaces.
constexpr uint16_t kDemoSalesmanClass = 12;
// The vendor's pop-up: moby_class(2), its four sequences its own.
constexpr uint16_t kDemoVendorPopupClass = 1137;
constexpr size_t kDemoSalesmanSequences = 16, kDemoSalesmanLines = 54;
std::vector<uint8_t> demo_salesman_class() {
    ClassOfBoxes c = moby_class_boxes(1);
    c.sequences = kDemoSalesmanSequences;
    c.frames = 2;
    return class_of_boxes(c);
}

// "global/vendor.bin": sixteen sequences, one frame a step, whose frame
// times run 0, 16, 32, ... sixteenths (frame k at k): his greeting's opening
// (sequence 1) is eight frames long, every other sequence 160 frames, so that
// the talking ones pass his thresholds frame by frame.
std::vector<uint8_t> demo_vendor_bin() {
    std::vector<std::optional<enc::SequenceSpec>> sequences;
    for (size_t i = 0; i < kDemoSalesmanSequences; ++i) {
        enc::SequenceSpec s;
        const uint16_t frames = i == 1 ? 8 : 160;
        for (uint16_t k = 0; k < frames; ++k) s.frames.push_back({.step = 1.0f, .word4 = uint16_t(16 * k)});
        sequences.push_back(std::move(s));
    }
    return vendor_bin_bytes(sequences);
}

// The layout's six talk thresholds (the words at kDemoTalkThresholds, in the
// layout's first range) as the salesman's positions reach them: 100, 100,
// 200, 100, 44, 100 frames.
constexpr uint32_t kDemoTalkThresholds = 0x161110;
void put_demo_talk_thresholds(std::vector<ft::OverlaySectionSpec>& layout) {
    constexpr std::array<uint32_t, 6> thresholds = {100, 100, 200, 100, 44, 100};
    for (ft::OverlaySectionSpec& s : layout) {
        if (s.address > kDemoTalkThresholds || s.address + s.data.size() < kDemoTalkThresholds + 24) continue;
        for (size_t k = 0; k < thresholds.size(); ++k)
            for (size_t b = 0; b < 4; ++b)
                s.data.at(kDemoTalkThresholds - s.address + 4 * k + b) = uint8_t(thresholds[k] >> (8 * b));
        return;
    }
    throw std::logic_error("demo level: the vendor layout has no talk thresholds");
}

// The salesman's vendor.bin and his lines in the data folder.
void put_demo_salesman_files(const std::filesystem::path& dir) {
    put_file(dir / "global/vendor.bin", demo_vendor_bin());
    std::vector<uint8_t> flags(4, 0);
    flags.back() = 1;
    for (size_t n = 0; n < kDemoSalesmanLines; ++n)
        put_file(dir / fmt::format("global/vendor_audio/{:03}.bin", n),
                 ft::vagp_bytes(fmt::format("salesman-{:03}", n), 22050, ft::adpcm_sample(flags)));
}

// A collision blob of a box of corners lo .. hi (class units, 1024 to the
// world unit at scale 1): the 16-byte header (no poses, no primitives, the
// face and vertex byte counts), the eight corners and the twelve triangles
// of its six sides, each side held both ways round.
// Every face is written in both windings; with `outward_first` the winding
// whose normal points out of the box (up on the top face) comes first, so
// the hits on the box report that normal.
std::vector<uint8_t> box_collision_blob(const std::array<int16_t, 3>& lo, const std::array<int16_t, 3>& hi,
                                        uint8_t surface, bool outward_first) {
    const uint8_t triangles[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                      {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    const auto u32_at = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    std::vector<uint8_t> b(16, 0);
    u32_at(b, 8, 4u * 24u);
    u32_at(b, 12, 8u * 8u);
    for (uint8_t k = 0; k < 8; ++k) {
        const int16_t v[4] = {k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2], 0};
        const size_t at = b.size();
        b.resize(at + 8);
        std::memcpy(b.data() + at, v, 8);
    }
    for (const auto& t : triangles) {
        if (outward_first) {
            b.insert(b.end(), {t[0], t[2], t[1], surface});
            b.insert(b.end(), {t[0], t[1], t[2], surface});
        } else {
            b.insert(b.end(), {t[0], t[1], t[2], surface});
            b.insert(b.end(), {t[0], t[2], t[1], surface});
        }
    }
    return b;
}

// The crate: a one-unit box on one joint (at scale 1), solid to the moby
// collision; its mobys take hits and can be hurt, and with `targetable` they
// are targets too (flag 0x10). `outward`: its faces report their outward
// normal (box_collision_blob).
std::vector<uint8_t> crate_class(bool targetable = false, bool outward = false) {
    ClassOfBoxes c;
    c.boxes = {{{-512, -512, 0}, {512, 512, 1024}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512, 1024};
    c.collision = box_collision_blob({-512, -512, 0}, {512, 512, 1024}, 10, outward);
    c.sequence_spheres = true;  // the moby collision tests its bounds first
    c.mode_bits = 0x5000;  // its mobys take hits (0x4000) and can be hurt (0x1000)
    if (targetable) c.mode_bits |= 0x10;
    return class_of_boxes(c);
}

// ---- The gameplay file ---------------------------------------------------------------

constexpr int16_t kDrawDistance = 200;

// A placed object of the demo as most are: full size, mid-grey, drawn out to
// kDrawDistance, in no group and updated wherever the view is; `pvar` names
// its block (-1: none).
PlacedMoby demo_object(int32_t class_id, const std::array<float, 3>& position, int32_t spawn_id,
                       int32_t pvar = -1) {
    PlacedMoby m;
    m.class_id = class_id;
    m.scale = 1.0f;
    m.position = position;
    m.colour = {0x80, 0x80, 0x80};
    m.draw_distance = kDrawDistance;
    m.spawn_id = spawn_id;
    m.group = 255;
    m.pvar = pvar;
    m.update_range = 255;
    return m;
}
constexpr uint32_t kDemoDynamicSlots = 64;
constexpr uint32_t kDemoBattleDynamicSlots = 160;
// Room for the tank's forty pieces of rubble beside the level's own 64.
constexpr uint32_t kDemoRubbleDynamicSlots = 112;
// How near the view the ten placed mobys south of the start are updated.
constexpr uint8_t kPlacedMobyReach = 64;

float yaw_of(size_t k) { return float(k) * 0.6f - 2.7f; }

// The private-variable blocks of the common objects start after the six of
// pvar_blocks() and the two camera blocks edit_gameplay adds.
constexpr int32_t kCommonObjectFirstBlock = 9;
constexpr int32_t kCommonObjectFirstSpawnId = int32_t(D::kMobyCount + D::kBoltCount + 6);

// The ammo pickup (spawn id 26, block 11), placed after the explosive crate:
// its block gives the amount at 0, the item at 8 and its home height at 40.
constexpr int32_t kAmmoPickupBlock = kCommonObjectFirstBlock + 2;

void append_ammo_pickup(std::vector<PlacedMoby>& out) {
    PlacedMoby pickup = demo_object(D::kAmmoPickupClass, D::kAmmoPickupSpot, int32_t(D::kMobyCount + D::kBoltCount + 12), kAmmoPickupBlock);
    out.push_back(pickup);
}

std::vector<uint8_t> ammo_pickup_block() {
    std::vector<uint8_t> block(48, 0);
    const int32_t amount = D::kAmmoPickupAmount, item = D::kAmmoPickupItem;
    const float home = D::kAmmoPickupSpot[2];
    std::memcpy(block.data(), &amount, 4);
    std::memcpy(block.data() + 8, &item, 4);
    std::memcpy(block.data() + 40, &home, 4);
    return block;
}

// The checkpoint volume (spawn id 20, block 8), the spinner (21, block 9) and
// the shootable (22, no block; the air-traffic target in its place in that
// variant).
void append_common_objects(std::vector<PlacedMoby>& out, DemoTarget target) {
    PlacedMoby checkpoint = demo_object(D::kCheckpointClass, D::kCheckpointSpot, kCommonObjectFirstSpawnId, kCommonObjectFirstBlock);
    out.push_back(checkpoint);
    PlacedMoby spinner = checkpoint;
    spinner.class_id = D::kSpinnerClass;
    spinner.position = D::kSpinnerSpot;
    spinner.spawn_id = kCommonObjectFirstSpawnId + 1;
    spinner.pvar = kCommonObjectFirstBlock + 1;
    out.push_back(spinner);
    PlacedMoby shootable = checkpoint;
    shootable.class_id = target == DemoTarget::kShootable ? D::kShootableClass : D::kAirTrafficClass;
    shootable.position = D::kShootableSpot;
    shootable.spawn_id = kCommonObjectFirstSpawnId + 2;
    shootable.pvar = -1;
    out.push_back(shootable);
}

// Their blocks: the checkpoint's names cuboid 2 (no flags, not fired, no
// mission: -1); the spinner's is set up at its first update.
void append_common_object_blocks(std::vector<std::vector<uint8_t>>& blocks) {
    if (blocks.size() != size_t(kCommonObjectFirstBlock)) throw std::logic_error("demo level: pvar blocks moved");
    std::vector<uint8_t> checkpoint(28, 0);
    const int32_t cuboid = 2, mission = -1;
    std::memcpy(checkpoint.data(), &cuboid, 4);
    std::memcpy(checkpoint.data() + 24, &mission, 4);
    blocks.push_back(checkpoint);
    blocks.push_back(std::vector<uint8_t>(12, 0));
    if (blocks.size() != size_t(kAmmoPickupBlock)) throw std::logic_error("demo level: pvar blocks moved");
    blocks.push_back(ammo_pickup_block());
}

// The cuboids after the fixed camera's and the water's: the checkpoint's
// (cuboid 2).
void append_common_object_cuboids(std::vector<formats::ShapeRecord>& cuboids) {
    const auto& c = D::kCheckpointCentre;
    cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
}

// The explosive crate (spawn id 25, no block), placed after the water's mobys.
void append_explosive_crate(std::vector<PlacedMoby>& out) {
    PlacedMoby crate = demo_object(D::kExplosiveCrateClass, D::kExplosiveCrateSpot, int32_t(D::kMobyCount + D::kBoltCount + 11));
    crate.rule_flags = 0x4;  // gone for good once it has burst
    out.push_back(crate);
}

// Their classes: the checkpoint shaped like class 806's moby, the spinner
// like class 153's, the shootable like the crate (solid, taking hits).
void add_common_object_classes(SyntheticLevelSpec& spec, DemoTarget target, bool shootable_target, bool outward) {
    spec.placed_mobys.push_back({int32_t(D::kCheckpointClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kCheckpointClass)] = moby_class(4);
    spec.placed_mobys.push_back({int32_t(D::kSpinnerClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kSpinnerClass)] = moby_class(6);
    spec.placed_mobys.push_back({int32_t(D::kShootableClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kShootableClass)] = crate_class(shootable_target, outward);
    if (target == DemoTarget::kAirTraffic) {
        spec.placed_mobys.push_back({int32_t(D::kAirTrafficClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kAirTrafficClass)] = crate_class(false, outward);
    }
    // The explosive crate shaped like the crate.
    spec.placed_mobys.push_back({int32_t(D::kExplosiveCrateClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kExplosiveCrateClass)] = crate_class(false, outward);
    spec.placed_mobys.push_back({int32_t(D::kAmmoPickupClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kAmmoPickupClass)] = moby_class(6);
}

// The hero (instance 0, spawn id 0), the ten mobys (spawn ids 1 to 10), the
// four bolts (11 to 14), the crate (15), the gold bolt (16), the lift (17),
// the door (18) and the breakable (19):
// mobys 2, 5 and 8 have private variables, moby 8 (the path platform) names
// path 0 in its first word.
// ---- The pool's water ----------------------------------------------------
//
// Level 1's overlay is the reference in which the water loader knows its
// routines and tables, so the demo's own level lays them at those
// addresses: the strip set-up caller that passes the pool's strip table to
// the set-up routine, the handler that the class table names for the strip
// class, the ripple-zone manager's routine (class 751), and the zone, body
// and ripple tables the manager reads. The manager's class is the demo's
// own, so that the placed moby of class 751 keeps what it does.

constexpr uint32_t kDemoWaterSetupRoutine = 0x2B96E0;   // the routine the callers pass their tables to
constexpr uint32_t kDemoWaterCaller = 0x2F60F8;         // the first strip caller
constexpr uint32_t kDemoWaterHandler = 0x2F6128;        // its class's routine
constexpr uint32_t kDemoRippleZonesRoutine = 0x2FD0E8;  // the ripple-zone manager's routine
// The routine the particle emitter's class names: the level emitters' own,
// at its place in level 1's overlay (not empty, as the handler).
constexpr uint32_t kDemoEmitterRoutine = 0x2BD100;
// The code section also holds the particle emitter's routine, lower down,
// and the sea's right after it.
constexpr uint32_t kDemoWaterCodeBase = 0x2BD000, kDemoWaterCodeEnd = 0x2FD200;
constexpr uint32_t kDemoWaterClassTable = 0x1C0000;
constexpr uint32_t kDemoWaterStripTable = 0x3B0000;
constexpr uint32_t kDemoRippleTables = 0x1CAD00;  // params; the order, pair and word tables follow
constexpr uint32_t kDemoRippleBodies = 0x1E34C0, kDemoRippleBodyCount = 21, kDemoRippleBodyStride = 4496;
constexpr uint32_t kDemoRippleZoneTables = 0x1FA590;  // body tags; zones, drip quads and heights follow
constexpr uint32_t kDemoRippleZoneCount = 7;
// The private-variable block of the ripple-zone manager (after the cameras').
constexpr int32_t kDemoRippleZonesPvar = 8;
// The layers' FX textures and alphas: strips 0 and 2 (0x40, 0x20), patches
// water 0 and environment 2 (0x60, 0x30).
constexpr uint32_t kDemoStripAlphas = 0x2040;
constexpr uint32_t kDemoPatchAlphas = 0x6030;

uint32_t demo_water_word(float v) { return std::bit_cast<uint32_t>(v); }

// ---- The sea -----------------------------------------------------------------------
//
// The sea's routine lies at kDemoSeaRoutine here and at kDemoSeaReference in
// the level-5 program, where its kind's code is: the same words, forming
// the addresses of the grid's state record and of the grid module's tables
// (in each program its own), so the level start finds the routine and both
// addresses again in this level's program.
constexpr uint32_t kDemoSeaRoutine = 0x2BD110;
constexpr uint32_t kDemoSeaReference = 0x316110;
constexpr uint32_t kDemoSeaReferenceState = 0x211B20, kDemoSeaReferenceTables = 0x1CB380;
constexpr uint32_t kDemoSeaState = 0x3C0000;   // the grid record; its block map and blocks follow
constexpr uint32_t kDemoSeaTables = 0x3C1100;  // the strip order 256 bytes before, the uv table 16 after
// The half-blended liquid's routine, after the lock's here, and its place
// and state record's address in the level-14 program.
constexpr uint32_t kDemoLiquidRoutine = 0x2BD160;
constexpr uint32_t kDemoLiquidReference = 0x303370, kDemoLiquidReferenceState = 0x1E9C60;

std::vector<uint32_t> demo_sea_routine(uint32_t state, uint32_t tables) {
    constexpr uint32_t kJrRa = 0x03E00008, kStackDown = 0x27BDFFF0, kStackUp = 0x27BD0010;
    return {kStackDown,
            ft::mips_lui(8, ft::mips_hi_of(state)),
            ft::mips_addiu(4, 8, state & 0xFFFF),
            ft::mips_lui(9, ft::mips_hi_of(tables)),
            ft::mips_addiu(5, 9, tables & 0xFFFF),
            kJrRa,
            kStackUp};
}

// The half-blended liquid's routine: the grid's state record alone (its
// kind finds the grid module's tables through the sea's).
std::vector<uint32_t> demo_liquid_routine(uint32_t state) {
    constexpr uint32_t kJrRa = 0x03E00008, kStackDown = 0x27BDFFF0, kStackUp = 0x27BD0010;
    return {kStackDown, ft::mips_lui(8, ft::mips_hi_of(state)), ft::mips_addiu(4, 8, state & 0xFFFF), kJrRa,
            kStackUp};
}

// The level-14 program: the half-blended liquid's class and routine.
std::vector<uint8_t> demo_liquid_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {D::kHalfBlendedLiquidClass, kDemoLiquidReference, 0};
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoLiquidReference, ft::word_bytes(demo_liquid_routine(kDemoLiquidReferenceState)), 1};
    return ft::overlay_file(sections);
}

// ---- The glass (the folder written with DemoSeaKind::kGlass) -------------------------
//
// The glass's routine forms the addresses of its four tables (the vertex
// counts, then the position, normal and colour pointers); in the level-16
// program at its kind's place with that program's tables, here at the
// half-blended liquid's place (free in this folder) with the demo's.
constexpr uint32_t kDemoGlassReference = 0x2E8E80;
constexpr std::array<uint32_t, 4> kDemoGlassReferenceTables = {0x161EF0, 0x161F00, 0x161F20, 0x161F30};
constexpr uint32_t kDemoGlassRoutine = kDemoLiquidRoutine;
constexpr uint32_t kDemoGlassData = 0x3D0000;
constexpr uint32_t kDemoGlassMeshes = 3;  // the kind's count: one square, two empty meshes

std::vector<uint32_t> demo_glass_routine(const std::array<uint32_t, 4>& tables) {
    constexpr uint32_t kJrRa = 0x03E00008, kStackDown = 0x27BDFFF0, kStackUp = 0x27BD0010;
    std::vector<uint32_t> out = {kStackDown};
    for (uint32_t k = 0; k < 4; ++k) {
        out.push_back(ft::mips_lui(8 + k, ft::mips_hi_of(tables[k])));
        out.push_back(ft::mips_addiu(4 + k, 8 + k, tables[k] & 0xFFFF));
    }
    out.push_back(kJrRa);
    out.push_back(kStackUp);
    return out;
}

std::array<uint32_t, 4> demo_glass_tables() {
    return {kDemoGlassData, kDemoGlassData + 16, kDemoGlassData + 32, kDemoGlassData + 48};
}

// The level-16 program: the glass's class and routine.
std::vector<uint8_t> demo_glass_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {DemoGlass::kClass, kDemoGlassReference, 0};
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoGlassReference, ft::word_bytes(demo_glass_routine(kDemoGlassReferenceTables)), 1};
    return ft::overlay_file(sections);
}

// The four tables, then the square's four vertices (a strip: two
// triangles), normals and colours; the two empty meshes name the same lists.
ft::OverlaySectionSpec demo_glass_strips() {
    using G = DemoGlass;
    formats::testing::ByteBuilder b(64);
    const uint32_t positions = kDemoGlassData + 64, normals = positions + 48, colours = normals + 48;
    for (uint32_t h = 0; h < kDemoGlassMeshes; ++h) {
        b.put_u32(4 * h, h == 0 ? 4 : 0);
        b.put_u32(16 + 4 * h, positions);
        b.put_u32(32 + 4 * h, normals);
        b.put_u32(48 + 4 * h, colours);
    }
    for (uint32_t v = 0; v < 4; ++v) {
        const size_t p = 64 + 12 * v, n = 112 + 12 * v;
        b.put_f32(p, v % 2 ? G::kMax[0] : G::kMin[0]).put_f32(p + 4, v / 2 ? G::kMax[1] : G::kMin[1]);
        b.put_f32(p + 8, G::kHeight);
        b.put_f32(n, 0.0f).put_f32(n + 4, 0.0f).put_f32(n + 8, 1.0f);
        b.put_u32(160 + 4 * v, 0x80808080u);
    }
    return {kDemoGlassData, b.take(), 1};
}

// ---- The pool in the pit (the folder written with DemoSeaKind::kPool) ---------------
//
// The pool's routine lies at kDemoPoolRoutine here and at kDemoPoolReference
// in the level-12 program: the same words, forming one after another the
// addresses of its two strip sets' tables (pairs, positions, colours and
// counts: the lower set's, then the upper's) and of its seven words (the
// glint's alpha, the lower set's two drift rates, the upper set's four),
// each program its own, so the level start finds them all in this level's.
constexpr uint32_t kDemoPoolRoutine = 0x2BD180;
constexpr uint32_t kDemoPoolReference = 0x30BFF0;
constexpr std::array<uint32_t, 15> kDemoPoolReferenceAddresses = {
    0x205A08, 0x2059E0, 0x205A58, 0x1FBD10, 0x208AB0, 0x208A98, 0x208AE0, 0x205A80,
    0x1620D4, 0x1620D8, 0x1620DC, 0x1620E0, 0x1620E4, 0x1620E8, 0x1620EC};
// The pool's block here: the lower set's four tables (ten strips), the
// upper set's (kPitLiquidBands strips), the seven words, then each strip's
// pairs, positions and colours.
constexpr uint32_t kDemoPoolData = 0x3C2000;
constexpr uint32_t kDemoPoolLowerStrips = 10;
constexpr uint32_t kDemoPoolLowerTables = 0x000, kDemoPoolUpperTables = 0x100, kDemoPoolWords = 0x180,
                   kDemoPoolStrips = 0x200;
// The drift rates (texture repeats a second): the lower set's, the upper
// set's first draw's and its glint's.
constexpr std::array<float, 6> kDemoPoolRates = {0.1f, 0.2f, 0.25f, 0.5f, -0.4f, 0.3f};

// The class of the sea's moby in each folder.
uint16_t demo_sea_class(DemoSeaKind kind) {
    switch (kind) {
        case DemoSeaKind::kHalfBlendedLiquid: return D::kHalfBlendedLiquidClass;
        case DemoSeaKind::kPool: return D::kPitLiquidClass;
        case DemoSeaKind::kGlass: return DemoGlass::kClass;
        default: return D::kSeaClass;
    }
}

std::array<uint32_t, 15> demo_pool_addresses() {
    std::array<uint32_t, 15> out{};
    for (uint32_t k = 0; k < 4; ++k) {
        out[k] = kDemoPoolData + kDemoPoolLowerTables + 0x40 * k;
        out[4 + k] = kDemoPoolData + kDemoPoolUpperTables + 0x20 * k;
    }
    for (uint32_t k = 0; k < 7; ++k) out[8 + k] = kDemoPoolData + kDemoPoolWords + 4 * k;
    return out;
}

std::vector<uint32_t> demo_pool_routine(const std::array<uint32_t, 15>& addresses) {
    constexpr uint32_t kJrRa = 0x03E00008, kStackDown = 0x27BDFFF0, kStackUp = 0x27BD0010;
    std::vector<uint32_t> words = {kStackDown};
    for (uint32_t a : addresses) {
        words.push_back(ft::mips_lui(8, ft::mips_hi_of(a)));
        words.push_back(ft::mips_addiu(4, 8, a & 0xFFFF));
    }
    words.push_back(kJrRa);
    words.push_back(kStackUp);
    return words;
}

// The level-12 program: the pool's class and routine.
std::vector<uint8_t> demo_pool_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {D::kPitLiquidClass, kDemoPoolReference, 0};
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoPoolReference, ft::word_bytes(demo_pool_routine(kDemoPoolReferenceAddresses)), 1};
    return ft::overlay_file(sections);
}

// The pool's block. Each strip is a band across the pit (x from kPitMin[0]
// to kPitMax[0]) at kPitLiquidHeight, its vertices in pairs (south edge,
// north edge) from west to east; the lower set's ten bands have two pairs,
// the upper set's kPitLiquidBands five; the uv is the place over 4 units,
// the colour grey (the kind tints it).
ft::OverlaySectionSpec demo_pool_strips() {
    formats::testing::ByteBuilder b;
    size_t data = kDemoPoolStrips;
    const auto set = [&](uint32_t tables, uint32_t bands, uint32_t columns, uint32_t stride) {
        const float depth = (D::kPitMax[1] - D::kPitMin[1]) / float(bands);
        for (uint32_t s = 0; s < bands; ++s) {
            const uint32_t n = 2 * columns;
            const size_t pairs = data, positions = pairs + 8 * n, colours = positions + 12 * n;
            data = colours + 4 * n;
            b.put_u32(tables + 4 * s, kDemoPoolData + uint32_t(pairs));
            b.put_u32(tables + stride + 4 * s, kDemoPoolData + uint32_t(positions));
            b.put_u32(tables + 2 * stride + 4 * s, kDemoPoolData + uint32_t(colours));
            b.put_u32(tables + 3 * stride + 4 * s, n);
            for (uint32_t v = 0; v < n; ++v) {
                const float x = D::kPitMin[0] + (D::kPitMax[0] - D::kPitMin[0]) * float(v / 2) / float(columns - 1);
                const float y = D::kPitMin[1] + depth * float(s + v % 2);
                b.put_f32(pairs + 8 * v, x / 4.0f).put_f32(pairs + 8 * v + 4, y / 4.0f);
                b.put_f32(positions + 12 * v, x).put_f32(positions + 12 * v + 4, y);
                b.put_f32(positions + 12 * v + 8, D::kPitLiquidHeight);
                b.put_u32(colours + 4 * v, 0x80808080u);
            }
        }
    };
    set(kDemoPoolLowerTables, kDemoPoolLowerStrips, 2, 0x40);
    set(kDemoPoolUpperTables, D::kPitLiquidBands, 5, 0x20);
    b.put_u32(kDemoPoolWords, D::kPitLiquidGlint);
    for (size_t k = 0; k < kDemoPoolRates.size(); ++k) b.put_f32(kDemoPoolWords + 4 + 4 * k, kDemoPoolRates[k]);
    return {kDemoPoolData, b.take(), 1};
}


// The grid: its 64-byte record (origin, the surface's first height, the
// squared draw radius, the square size, the squares along x and y, a fog
// record that fogs nothing (the value 255 at both ends, far beyond the
// level), the picture ticks at byte 51, the first block and the block map,
// the first picture and the picture count), the map of its four blocks and
// the blocks' vertex colours (grey, the texture as it is).
ft::OverlaySectionSpec demo_sea_grid() {
    constexpr uint32_t kBlocks = 4, kMapAt = 64, kBlocksAt = 128;
    formats::testing::ByteBuilder b(kBlocksAt + 512 * kBlocks);
    b.put_f32(0, D::kSeaGridOrigin[0]).put_f32(4, D::kSeaGridOrigin[1]).put_f32(8, D::kSeaHeight);
    b.put_f32(12, 1.0e6f).put_f32(16, D::kSeaCellSize).put_f32(20, D::kSeaCellSize);
    b.put_u32(24, D::kSeaGridCells | D::kSeaGridCells << 16);
    b.put_f32(32, 1.0e6f).put_f32(36, 2.0e6f).put_f32(40, 255.0f).put_f32(44, 255.0f);
    b.put_u32(48, uint32_t{D::kSeaPictureTicks} << 24);
    b.put_u32(52, kDemoSeaState + kBlocksAt).put_u32(56, kDemoSeaState + kMapAt);
    b.put_u32(60, D::kSeaFirstPicture | uint32_t{D::kSeaPictures} << 16);
    for (uint32_t k = 0; k < kBlocks; ++k) {
        b.put_u8(kMapAt + k, 1);
        for (uint32_t v = 0; v < 124; ++v) b.put_u32(kBlocksAt + 512 * k + 16 + 4 * v, 0x80808080u);
    }
    return {kDemoSeaState, b.take(), 1};
}

// The grid module's tables: the strip through a block's 8 x 8 vertices, row
// after row of squares (the rows joined by two repeated vertices: 124
// entries, each vertex number times 8), and each entry's uv, the block's
// texture once over it.
ft::OverlaySectionSpec demo_sea_tables() {
    std::vector<uint8_t> order;
    for (uint32_t row = 0; row < 7; ++row) {
        if (row > 0) {
            order.push_back(order.back());
            order.push_back(uint8_t(8 * row));
        }
        for (uint32_t c = 0; c < 8; ++c) {
            order.push_back(uint8_t(8 * row + c));
            order.push_back(uint8_t(8 * (row + 1) + c));
        }
    }
    if (order.size() != 124) throw std::logic_error("demo level: the sea's strip is not 124 vertices");
    formats::testing::ByteBuilder b(256 + 16 + 992);
    for (size_t j = 0; j < order.size(); ++j) {
        b.put_u16(2 * j, uint16_t(8 * order[j]));
        b.put_f32(256 + 16 + 8 * j, float(order[j] & 7) / 7.0f).put_f32(256 + 16 + 8 * j + 4, float(order[j] >> 3) / 7.0f);
    }
    return {kDemoSeaTables - 256, b.take(), 1};
}

// ---- The ring lock -----------------------------------------------------------------
//
// The lock's routine lies at kDemoLockRoutine here and at the lock unit's
// own address in the level-2 program: the same words, so the level start
// finds the unit's routine in this level's program and the lock's class,
// whose entry in the class table names it, runs the lock.
constexpr uint32_t kDemoLockRoutine = 0x2BD140;
constexpr uint32_t kDemoLockReference = 0x2D8AD0;

// A unit routine's body as these variants write it: the stack moved down,
// two loads of constants (`first`, `second`), the return, the stack moved
// back up.
std::vector<uint32_t> demo_two_load_routine(uint32_t first, uint32_t second) {
    constexpr uint32_t kJrRa = 0x03E00008, kStackDown = 0x27BDFFF0, kStackUp = 0x27BD0010;
    return {kStackDown, first, second, kJrRa, kStackUp};
}

// Its body: two loads of constants into registers of their own (so that no
// other routine of the code and none of the filler looks like it).
std::vector<uint32_t> demo_lock_routine() {
    return demo_two_load_routine(0x34020267u, 0x34032D8Au);
}

// ---- The level-2 lift -------------------------------------------------------------
//
// Like the lock's, the lift's routine lies at kDemoLiftRoutine here (after
// the pool's) and at the lift unit's own address in the
// level-2 program.
constexpr uint32_t kDemoLiftRoutine = 0x2BD210;
constexpr uint32_t kDemoLiftReference = 0x2DBD38;

// Its body: two loads of constants into registers no other routine here
// loads (a0 and a1).
std::vector<uint32_t> demo_lift_routine() {
    return demo_two_load_routine(0x34040651u, 0x34052DBDu);
}

// ---- The level-2 pose cycler ------------------------------------------------------
//
// Its routine lies at kDemoPoseCyclerRoutine here (after the lift's) and at
// the cycler unit's own address in the level-2 program, after the lift's.
constexpr uint32_t kDemoPoseCyclerRoutine = 0x2BD340;
constexpr uint32_t kDemoPoseCyclerReference = 0x2DCA10;
static_assert(kDemoPoseCyclerReference > kDemoLiftReference + 20);

// Its body: two loads of constants into registers no other routine here
// loads (a2 and a3).
std::vector<uint32_t> demo_pose_cycler_routine() {
    return demo_two_load_routine(0x34060656u, 0x34072DCAu);
}

// ---- The stop lift ------------------------------------------------------------------
//
// The stop lift's routine lies at kDemoStopLiftRoutine here and at the stop
// lift unit's own address in the level-2 program, after the cycler's.
constexpr uint32_t kDemoStopLiftRoutine = 0x2BD800;
constexpr uint32_t kDemoStopLiftReference = 0x2DDC88;
static_assert(kDemoStopLiftReference > kDemoPoseCyclerReference + 20);

// Its body: two loads of constants into registers no other routine here
// loads (s0 and s1).
std::vector<uint32_t> demo_stop_lift_routine() { return demo_two_load_routine(0x34100713u, 0x34112DDCu); }
// ---- The level-2 path flyer -------------------------------------------------------
//
// Like the lift's, the flyer's routine lies at kDemoPathFlyerRoutine here
// and at the flyer unit's own address in the level-2 program.
constexpr uint32_t kDemoPathFlyerRoutine = 0x2BD900;
constexpr uint32_t kDemoPathFlyerReference = 0x2EC4B8;

// Its body: two loads of constants into registers no other routine here
// loads (s0 and s1).
std::vector<uint32_t> demo_path_flyer_routine() { return demo_two_load_routine(0x34101212u, 0x34112EC4u); }
// ---- The level-2 prize -----------------------------------------------------------
//
// Its routine lies at kDemoPrizeRoutine here and at the prize unit's own
// address in the level-2 program, after the cycler's.
constexpr uint32_t kDemoPrizeRoutine = 0x2BDA00;
constexpr uint32_t kDemoPrizeReference = 0x2EA210;
static_assert(kDemoPrizeReference > kDemoPoseCyclerReference + 20);

// Its body: two loads of constants into registers no other routine here
// loads (t8 and t9).
std::vector<uint32_t> demo_prize_routine() { return demo_two_load_routine(0x34181016u, 0x34192EA2u); }
// ---- The level-2 help manager ------------------------------------------------------
//
// Its routine lies at kDemoVazeraHelpRoutine here and at the help unit's own
// address in the level-2 program, after the prize's.
constexpr uint32_t kDemoVazeraHelpRoutine = 0x2BE100;
constexpr uint32_t kDemoVazeraHelpReference = 0x2EE890;
static_assert(kDemoVazeraHelpReference > kDemoPrizeReference + 20);

// Its body: two loads of constants into registers no other routine here
// loads (s4 and s5).
std::vector<uint32_t> demo_vazera_help_routine() { return demo_two_load_routine(0x34141324u, 0x34152EE8u); }

// ---- The swing point -----------------------------------------------------------
//
// The swing point's class (with `swing_point`) runs the console's level-3
// swing-point routine: its body lies at kDemoSwingPointRoutine here and at
// kDemoSwingPointReference in the level-3 reference program, so that the
// point keeps its place in the update order, where the hook looks for it.
constexpr uint32_t kDemoSwingPointRoutine = 0x2BD380;
constexpr uint32_t kDemoSwingPointReference = 0x2D0BD8;

// Its body: two loads of constants into registers no other routine here
// loads (t0 and t1).
std::vector<uint32_t> demo_swing_point_routine() { return demo_two_load_routine(0x34080803u, 0x34092D0Bu); }

// ---- The level-2 turning platform ---------------------------------------------------
//
// Its routine lies at kDemoTurntableRoutine here and at the turning
// platform unit's own address in the level-2 program.
constexpr uint32_t kDemoTurntableRoutine = 0x2BDB00;
constexpr uint32_t kDemoTurntableReference = 0x2DDC00;

// Its body: two loads of constants into registers no other routine here
// loads (s0 and s1).
std::vector<uint32_t> demo_turntable_routine() { return demo_two_load_routine(0x34100707u, 0x34112DDCu); }

std::vector<uint8_t> demo_swing_point_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {D::kSwingPointClass, kDemoSwingPointReference, 0};
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoSwingPointReference, ft::word_bytes(demo_swing_point_routine()), 1};
    return ft::overlay_file(sections);
}

// ---- The drop trooper's shot ---------------------------------------------------
//
// Its routine lies at kDemoTrooperShotRoutine here and at the shot unit's
// own address in the level-18 program, where the level start finds it.
constexpr uint32_t kDemoTrooperShotRoutine = 0x2BDD00;
constexpr uint32_t kDemoTrooperShotReference = 0x2A76E0;

// Its body: two loads of constants into registers no other routine here
// loads (t0 and t1).
std::vector<uint32_t> demo_trooper_shot_routine() { return demo_two_load_routine(0x34080031u, 0x34092A76u); }

std::vector<uint8_t> demo_trooper_shot_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {D::kTrooperShotClass, kDemoTrooperShotReference, 0};
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoTrooperShotReference, ft::word_bytes(demo_trooper_shot_routine()), 1};
    return ft::overlay_file(sections);
}

// ---- The level-17 map pickup ----------------------------------------------------
//
// Its routine lies at kDemoMapPickupRoutine here and at the pickup unit's
// own address in the level-17 program, where the level start finds it.
constexpr uint32_t kDemoMapPickupRoutine = 0x2BDC00;
constexpr uint32_t kDemoMapPickupReference = 0x2F1790;
static_assert(kDemoMapPickupRoutine > kDemoTurntableRoutine + 20 && kDemoMapPickupRoutine + 20 < kDemoTrooperShotRoutine);

// Its body: two loads of constants whose pair no other routine here loads
// (k0 and k1).
std::vector<uint32_t> demo_map_pickup_routine() { return demo_two_load_routine(0x341A1428u, 0x341B2F17u); }

std::vector<uint8_t> demo_map_pickup_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {D::kMapPickupClass, kDemoMapPickupReference, 0};
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoMapPickupReference, ft::word_bytes(demo_map_pickup_routine()), 1};
    return ft::overlay_file(sections);
}

// ---- The level-0 pulse lights ---------------------------------------------------
//
// Their routine lies at kDemoPulseLightRoutine here and at the pulse light
// unit's own address in the level-0 program, where the level start finds it.
constexpr uint32_t kDemoPulseLightRoutine = 0x2BDCA0;
constexpr uint32_t kDemoPulseLightReference = 0x2DF4F8;
static_assert(kDemoPulseLightRoutine > kDemoMapPickupRoutine + 20 && kDemoPulseLightRoutine + 20 < kDemoTrooperShotRoutine);

// Its body: two loads of constants whose pair no other routine here loads
// (t4 and t5).
std::vector<uint32_t> demo_pulse_light_routine() { return demo_two_load_routine(0x340C1060u, 0x340D2DF4u); }

// The level-0 program is this level's but for the code at the unit's own
// address: the routine, then a stack-down word that opens the next one, so
// that its body ends there.
void put_pulse_light_reference_code(ft::OverlaySectionSpec& code) {
    std::vector<uint32_t> body = demo_pulse_light_routine();
    body.push_back(body.front());
    size_t at = kDemoPulseLightReference - code.address;
    if (at + 4 * body.size() > code.data.size()) throw std::logic_error("demo level: pulse light code outside the section");
    for (uint32_t w : body) {
        std::memcpy(code.data.data() + at, &w, 4);
        at += 4;
    }
}

void demo_code_words(std::vector<ft::OverlaySectionSpec>& sections, uint32_t at, const std::vector<uint32_t>& words);

// A class and the address of its routine, for the level's class table.
struct DemoClassEntry {
    uint32_t class_id;
    uint32_t routine;
};

// The classes in the level's class table after the others (class, routine,
// no flags); `what` names them when the level has no class table.
void demo_class_table_add(std::vector<ft::OverlaySectionSpec>& sections, const std::vector<DemoClassEntry>& classes,
                          std::string_view what) {
    std::vector<uint32_t> words;
    for (const DemoClassEntry& c : classes) words.insert(words.end(), {c.class_id, c.routine, 0u});
    const std::vector<uint8_t> entry = ft::word_bytes(words);
    size_t tables = 0;
    for (ft::OverlaySectionSpec& s : sections)
        if (s.address == kDemoWaterClassTable) {
            s.data.insert(s.data.end(), entry.begin(), entry.end());
            ++tables;
        }
    if (tables != 1) throw std::logic_error(fmt::format("demo level: no class table for {}", what));
}

// In the level's program: the routine over the code's filler, and the class
// in the class table after the others.
void put_pulse_light_level_code(std::vector<ft::OverlaySectionSpec>& sections) {
    demo_code_words(sections, kDemoPulseLightRoutine, demo_pulse_light_routine());
    demo_class_table_add(sections, {{D::kPulseLightClass, kDemoPulseLightRoutine}}, "the pulse lights");
}

// A light's 12-byte block: its start angle in degrees at 0, its colour
// word at 4 (the light writes it) and no marker word (-1 at 8).
std::vector<uint8_t> demo_pulse_light_block(float degrees) {
    std::vector<uint8_t> b(12, 0);
    const int32_t none = -1;
    std::memcpy(b.data(), &degrees, 4);
    std::memcpy(b.data() + 8, &none, 4);
    return b;
}

// The level's one moby group 0: `members` mobys from the id `first_uid` on,
// the last marked by bit 15.
std::vector<uint8_t> demo_group_zero_section(int32_t first_uid, size_t members) {
    std::vector<uint8_t> b(16 + 4 + 2 * members, 0);
    const uint32_t count = 1;
    std::memcpy(b.data(), &count, 4);
    for (size_t k = 0; k < members; ++k) {
        const uint16_t uid = static_cast<uint16_t>((first_uid + int32_t(k)) | (k + 1 == members ? 0x8000 : 0));
        std::memcpy(b.data() + 20 + 2 * k, &uid, 2);
    }
    return b;
}

// The level's moby groups 0, 1, ...: each `members` mobys from the id
// `first_uid` on, the last marked by bit 15; each group's list after the
// one before.
std::vector<uint8_t> demo_groups_section(const std::vector<std::pair<int32_t, size_t>>& groups) {
    std::vector<uint8_t> b(16 + 4 * groups.size(), 0);
    const uint32_t count = uint32_t(groups.size());
    std::memcpy(b.data(), &count, 4);
    uint32_t offset = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        std::memcpy(b.data() + 16 + 4 * g, &offset, 4);
        const auto [first_uid, members] = groups[g];
        for (size_t k = 0; k < members; ++k) {
            const uint16_t uid = static_cast<uint16_t>((first_uid + int32_t(k)) | (k + 1 == members ? 0x8000 : 0));
            b.push_back(uint8_t(uid & 0xff));
            b.push_back(uint8_t(uid >> 8));
        }
        offset += uint32_t(2 * members);
    }
    return b;
}

// The three lights.
std::vector<uint8_t> demo_pulse_light_group_section(int32_t first_uid) {
    return demo_group_zero_section(first_uid, D::kPulseLightSpots.size());
}

// ---- The level-6 escape controller --------------------------------------------------
//
// Its routine lies at kDemoEscapeRoutine here and at the escape unit's own
// address in the level-6 program, where the level start finds it.
constexpr uint32_t kDemoEscapeRoutine = 0x2BE600;
constexpr uint32_t kDemoEscapeReference = 0x301B90;
static_assert(kDemoEscapeRoutine > kDemoVazeraHelpRoutine + 20 && kDemoEscapeRoutine + 20 < 0x2BEE00);  // the talker's

// Its body: two loads of constants whose pair no other routine here loads
// (s6 and s7).
std::vector<uint32_t> demo_escape_routine() { return demo_two_load_routine(0x34161108u, 0x34170242u); }

std::vector<uint8_t> demo_escape_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {D::kEscapeClass, kDemoEscapeReference, 0};
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoEscapeReference, ft::word_bytes(demo_escape_routine()), 1};
    return ft::overlay_file(sections);
}

// In the level's program: the routine over the code's filler, and the class
// in the class table after the others.
void put_escape_level_code(std::vector<ft::OverlaySectionSpec>& sections) {
    demo_code_words(sections, kDemoEscapeRoutine, demo_escape_routine());
    demo_class_table_add(sections, {{D::kEscapeClass, kDemoEscapeRoutine}}, "the escape controller");
}

// Its block: every word -1 (no group, path, cuboid, moby or message) but
// the object it waits for (`linked`, at 0x2c) and the flight point, the
// countdown, the fade, its delay and the shake timer (0xb0 on), all 0.
std::vector<uint8_t> demo_escape_block(int32_t linked) {
    namespace ep = game::escape_pvar;
    std::vector<uint8_t> b(ep::kBlock, 0xff);
    std::memcpy(b.data() + ep::kLinkedMoby, &linked, 4);
    std::fill(b.begin() + ptrdiff_t(ep::kFlightPoint), b.end(), uint8_t{0});
    return b;
}

// ---- The level-12 carrier ----------------------------------------------------------
//
// Its routine lies at kDemoCarrierRoutine here and at the carrier unit's own
// address in the level-12 program, where the level start finds it.
constexpr uint32_t kDemoCarrierRoutine = 0x2BE000;
constexpr uint32_t kDemoCarrierReference = 0x3069D0;

// Its body: two loads of constants into registers no other routine here
// loads (s4 and s5).
std::vector<uint32_t> demo_carrier_routine() { return demo_two_load_routine(0x34141274u, 0x34153069u); }

std::vector<uint8_t> demo_carrier_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {D::kCarrierClass, kDemoCarrierReference, 0};
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoCarrierReference, ft::word_bytes(demo_carrier_routine()), 1};
    return ft::overlay_file(sections);
}

// ---- The level-14 cart and rail bot ------------------------------------------------
//
// Their routines lie here, over the code's filler, and at the units' own
// addresses in the level-14 program, where the level start finds them.
constexpr uint32_t kDemoVoruzizCartRoutine = 0x2BE200, kDemoVoruzizRailBotRoutine = 0x2BE220;
constexpr uint32_t kDemoVoruzizRailBotReference = 0x2D5F40, kDemoVoruzizCartReference = 0x2EE8D8;
static_assert(D::kVoruzizCartClass == game::kVoruzizCartClass && D::kVoruzizRailBotClass == game::kRailBotClass);

// Their bodies: loads of constants into the assembler's and the frame
// pointer's registers, which no other routine here loads.
std::vector<uint32_t> demo_voruziz_cart_routine() { return demo_two_load_routine(0x34010685u, 0x341E2EE8u); }
std::vector<uint32_t> demo_voruziz_rail_bot_routine() { return demo_two_load_routine(0x34010211u, 0x341E2D5Fu); }

// The floor pad's, the group lift's and the ribbon zone's: loads of
// constants into the same two registers, each of its own class and address.
static_assert(D::kVoruzizPadClass == game::kVoruzizPadClass && D::kVoruzizLiftClass == game::kVoruzizLiftClass &&
              D::kVoruzizRibbonsClass == game::kVoruzizRibbonsClass);
constexpr uint32_t kDemoVoruzizPadRoutine = 0x2BE240, kDemoVoruzizLiftRoutine = 0x2BE260,
                   kDemoVoruzizRibbonsRoutine = 0x2BE280;
constexpr uint32_t kDemoVoruzizRibbonsReference = 0x2DEE28, kDemoVoruzizLiftReference = 0x305408,
                   kDemoVoruzizPadReference = 0x306B78;
std::vector<uint32_t> demo_voruziz_pad_routine() { return demo_two_load_routine(0x34011416u, 0x341E306Bu); }
std::vector<uint32_t> demo_voruziz_lift_routine() { return demo_two_load_routine(0x34011352u, 0x341E3054u); }
std::vector<uint32_t> demo_voruziz_ribbons_routine() { return demo_two_load_routine(0x34010386u, 0x341E2DEEu); }

// The level-14 program: the classes and routines, in address order with
// zero words between them, each body but the last closed by a stack-down
// word; with `machinery` the pad's, the lift's and the ribbon zone's too.
std::vector<uint8_t> demo_voruziz_reference_overlay(bool machinery) {
    struct Unit {
        uint32_t class_id, address;
        std::vector<uint32_t> body;
    };
    std::vector<Unit> units = {{D::kVoruzizRailBotClass, kDemoVoruzizRailBotReference, demo_voruziz_rail_bot_routine()},
                               {D::kVoruzizCartClass, kDemoVoruzizCartReference, demo_voruziz_cart_routine()}};
    if (machinery) {
        units.push_back({D::kVoruzizRibbonsClass, kDemoVoruzizRibbonsReference, demo_voruziz_ribbons_routine()});
        units.push_back({D::kVoruzizLiftClass, kDemoVoruzizLiftReference, demo_voruziz_lift_routine()});
        units.push_back({D::kVoruzizPadClass, kDemoVoruzizPadReference, demo_voruziz_pad_routine()});
        std::ranges::sort(units, {}, &Unit::address);
    }
    std::vector<uint32_t> table;
    for (const Unit& u : units) table.insert(table.end(), {u.class_id, u.address, 0u});
    const uint32_t base = units.front().address;
    std::vector<uint32_t> code;
    for (size_t k = 0; k < units.size(); ++k) {
        if (code.size() > (units[k].address - base) / 4) throw std::logic_error("demo level: level-14 routines overlap");
        code.resize((units[k].address - base) / 4, 0);
        code.insert(code.end(), units[k].body.begin(), units[k].body.end());
        if (k + 1 < units.size()) code.push_back(units[k].body.front());
    }
    std::vector<ft::OverlaySectionSpec> sections(7);
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {base, ft::word_bytes(code), 1};
    return ft::overlay_file(sections);
}

// In the level's program: both routines over the code's filler, both
// classes in the class table after the others; with `machinery` the pad's,
// the lift's and the ribbon zone's too.
void put_voruziz_level_code(std::vector<ft::OverlaySectionSpec>& sections, bool machinery) {
    demo_code_words(sections, kDemoVoruzizCartRoutine, demo_voruziz_cart_routine());
    demo_code_words(sections, kDemoVoruzizRailBotRoutine, demo_voruziz_rail_bot_routine());
    demo_class_table_add(sections, {{D::kVoruzizCartClass, kDemoVoruzizCartRoutine}, {D::kVoruzizRailBotClass, kDemoVoruzizRailBotRoutine}}, "the cart and the rail bot");
    if (!machinery) return;
    demo_code_words(sections, kDemoVoruzizPadRoutine, demo_voruziz_pad_routine());
    demo_code_words(sections, kDemoVoruzizLiftRoutine, demo_voruziz_lift_routine());
    demo_code_words(sections, kDemoVoruzizRibbonsRoutine, demo_voruziz_ribbons_routine());
    demo_class_table_add(sections,
                         {{D::kVoruzizPadClass, kDemoVoruzizPadRoutine},
                          {D::kVoruzizLiftClass, kDemoVoruzizLiftRoutine},
                          {D::kVoruzizRibbonsClass, kDemoVoruzizRibbonsRoutine}},
                         "the pad, the lift and the ribbon zone");
}

// The pad's block: no path to clear, not pressed by its group.
std::vector<uint8_t> demo_voruziz_pad_block() {
    namespace pp = game::voruziz_pad_pvar;
    std::vector<uint8_t> b(pp::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + pp::kPath, &none, 4);
    return b;
}

// The lift's block: moby group 0, the trigger `pad` (its row), flag event
// word 0 at the start of the rise.
std::vector<uint8_t> demo_voruziz_lift_block(int32_t pad) {
    namespace lp = game::voruziz_lift_pvar;
    std::vector<uint8_t> b(lp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(lp::kGroup, 0);
    word(lp::kTrigger, pad);
    word(lp::kEvent, 0);
    return b;
}

// The ribbon zone's 544-byte block: ribbon A's spacing 0.5, all three rails
// its own row `self` (no rail the hero grinds), the kill cuboid `zone`.
std::vector<uint8_t> demo_voruziz_ribbons_block(int32_t self, int32_t zone) {
    namespace rp = game::voruziz_ribbons_pvar;
    std::vector<uint8_t> b(game::kVoruzizRibbonsBlockBytes, 0);
    const auto word = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    word(rp::kSpacing, 0.5f);
    for (uint64_t k = 0; k < 3; ++k) word(rp::kRails + 4 * k, self);
    word(rp::kKillZone, zone);
    word(rp::kVoice, int32_t{-1});
    return b;
}

// The cart's 320-byte block: its ride record at 96 (named in the offset
// table's word 2), path A `path_a`, no path B, outline path `outline`, no
// level group (one past the table's), the call cuboids of station 0 and of
// A's end (`stations` and the one after it), none at B's end; its rotation
// at both ends of A unturned.
std::vector<uint8_t> demo_voruziz_cart_block(int32_t path_a, int32_t outline, int32_t stations) {
    namespace cpv = game::voruziz_cart_pvar;
    std::vector<uint8_t> b(cpv::kBlock, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(8, int32_t(cpv::kMovement));
    word(cpv::kSplineA, path_a);
    word(cpv::kSplineB, -1);
    word(cpv::kGroup, 256);
    word(cpv::kOutline, outline);
    word(cpv::kZoneStart, stations);
    word(cpv::kZoneEndA, stations + 1);
    word(cpv::kZoneEndB, -1);
    return b;
}

// The rail bot's 544-byte block: grind path `rail`, a delay of 30 frames,
// entry path `entry`, markers path `markers` (start and end on the rail),
// end cuboid `end_cuboid`.
std::vector<uint8_t> demo_voruziz_rail_bot_block(int32_t rail, int32_t entry, int32_t markers, int32_t end_cuboid) {
    namespace rpv = game::rail_bot_pvar;
    std::vector<uint8_t> b(game::kRailBotBlockBytes, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(rpv::kRail, rail);
    word(rpv::kDelay, 30);
    word(rpv::kEntry, entry);
    word(rpv::kMarkers, markers);
    word(rpv::kEndCuboid, end_cuboid);
    return b;
}

// The rail bot's class: a small box on the first of seven joints (its
// head, torso and gun are joints 2 to 4, its second glow on joint 6).
std::vector<uint8_t> demo_voruziz_rail_bot_class() {
    ClassOfBoxes c;
    c.boxes = {{{-512, -512, 0}, {512, 512, 1024}, 0, 0}};
    c.joints = 7;
    c.sequences = 2;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512, 1024};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The level-8 tank --------------------------------------------------------------
//
// Its routine lies here, over the code's filler, and at the tank unit's own
// address in the level-8 program, where the level start finds it.
constexpr uint32_t kDemoZuroradTankRoutine = 0x2BE900, kDemoZuroradTankReference = 0x2D42D8;
static_assert(D::kZuroradTankClass == game::kTankClass);

// Its body: loads of constants into the assembler's and the frame pointer's
// registers, the values no other routine here loads.
std::vector<uint32_t> demo_zurorad_tank_routine() { return demo_two_load_routine(0x34010253u, 0x341E2D42u); }

// The rubble's routine (the loose pieces', for both its classes) lies after
// the tank's here and at the pieces unit's own address in the level-8
// program; its body loads values of its own.
constexpr uint32_t kDemoZuroradRubbleRoutine = 0x2BE920, kDemoZuroradRubbleReference = 0x2DBA40;
std::vector<uint32_t> demo_zurorad_rubble_routine() { return demo_two_load_routine(0x34010268u, 0x341E2DBAu); }

// The level-8 program: the tank's class and routine, the rubble's classes
// and theirs (a stack-down word after the tank's, so that its body ends
// there).
std::vector<uint8_t> demo_zurorad_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    std::vector<uint32_t> table = {D::kZuroradTankClass, kDemoZuroradTankReference, 0};
    for (const uint16_t c : D::kZuroradRubbleClasses) table.insert(table.end(), {c, kDemoZuroradRubbleReference, 0});
    std::vector<uint32_t> code = demo_zurorad_tank_routine();
    code.push_back(code.front());
    code.resize((kDemoZuroradRubbleReference - kDemoZuroradTankReference) / 4, 0);
    const std::vector<uint32_t> rubble = demo_zurorad_rubble_routine();
    code.insert(code.end(), rubble.begin(), rubble.end());
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoZuroradTankReference, ft::word_bytes(code), 1};
    return ft::overlay_file(sections);
}

// In the level's program: the routine over the code's filler, and the class
// in the class table after the others.
void put_zurorad_level_code(std::vector<ft::OverlaySectionSpec>& sections) {
    demo_code_words(sections, kDemoZuroradTankRoutine, demo_zurorad_tank_routine());
    demo_code_words(sections, kDemoZuroradRubbleRoutine, demo_zurorad_rubble_routine());
    std::vector<DemoClassEntry> classes = {{D::kZuroradTankClass, kDemoZuroradTankRoutine}};
    for (const uint16_t c : D::kZuroradRubbleClasses) classes.push_back({c, kDemoZuroradRubbleRoutine});
    demo_class_table_add(sections, classes, "the tank");
}

// The tank's 400-byte block: patrol path `patrol`, barrier moby `barrier`,
// rubble cuboid `rubble` and region path `region` (-1: none); no trigger
// moby, no trigger path, no engine voice; its parts not spawned yet.
std::vector<uint8_t> demo_zurorad_tank_block(int32_t patrol, int32_t barrier = -1, int32_t rubble = -1,
                                             int32_t region = -1) {
    namespace tp = game::tank_pv;
    std::vector<uint8_t> b(game::kTankBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    for (const uint64_t at : {tp::kTrigger, tp::kTriggerPath, tp::kVoice}) word(at, -1);
    word(tp::kRegion, region);
    word(tp::kBarrier, barrier);
    word(tp::kRubbleCuboid, rubble);
    word(tp::kPatrolPath, patrol);
    return b;
}

// The rubble's cuboid: the two-unit cube round kZuroradTankRubbleSpot (its
// rows carry the unit cube onto it, their inverse the other way).
formats::ShapeRecord demo_zurorad_rubble_cuboid() {
    const auto& c = D::kZuroradTankRubbleSpot;
    formats::ShapeRecord r = game::test::cuboid_at(c[0], c[1], c[2]);
    for (const size_t at : {size_t{0}, size_t{20}, size_t{40}}) game::test::put_shape_float(r, at, 1.0f);
    for (const size_t at : {size_t{64}, size_t{84}, size_t{104}}) game::test::put_shape_float(r, at, 1.0f);
    return r;
}

// Its model: one box three units long, two wide and one and a half high on
// its first joint (the turret's, so the whole box turns with the turret),
// three sequences (hidden, driving, firing).
std::vector<uint8_t> demo_zurorad_tank_class() {
    ClassOfBoxes c;
    c.boxes = {{{-1536, -1024, 0}, {1536, 1024, 1536}, 0, 0}};
    c.joints = 1;
    c.sequences = 3;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 768, 2048};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The level-6 gadgetbot and shuttle ----------------------------------------------
//
// The bot's, its bubble's, its marker's and the shuttle's routines lie here,
// over the code's filler, and at the units' own addresses in the level-6
// program, where the level start finds them; the bubble and the marker are
// never placed: the bot spawns them at its set-up, and they take their
// routines from their classes' spawn templates.
constexpr uint32_t kDemoGadgetbotRoutine = 0x2BEA00, kDemoBubbleRoutine = 0x2BEA20, kDemoMarkerRoutine = 0x2BEA40;
constexpr uint32_t kDemoShuttleRoutine = 0x2BEA60;
constexpr uint32_t kDemoBubbleReference = 0x2D85A0, kDemoMarkerReference = 0x2D8C20, kDemoGadgetbotReference = 0x2F0040;
constexpr uint32_t kDemoShuttleReference = 0x302578;
// With `main_road_merge`, the control lift's too.
constexpr uint32_t kDemoControlLiftRoutine = 0x2BEA80, kDemoControlLiftReference = 0x2FC640;
static_assert(D::kGadgetbotClass == game::kGadgetbotClass && D::kGadgetbotBubbleClass == game::kGadgetbotBubbleClass &&
              D::kGadgetbotMarkerClass == game::kGadgetbotMarkerClass && D::kShuttleClass == game::kRirizShuttleClass);

// Their bodies: loads of constants into the assembler's and the frame
// pointer's registers, the values no other routine here loads.
std::vector<uint32_t> demo_gadgetbot_routine() { return demo_two_load_routine(0x34010857u, 0x341E2F00u); }
std::vector<uint32_t> demo_bubble_routine() { return demo_two_load_routine(0x34010302u, 0x341E2D85u); }
std::vector<uint32_t> demo_marker_routine() { return demo_two_load_routine(0x34010303u, 0x341E2D8Cu); }
std::vector<uint32_t> demo_shuttle_routine() { return demo_two_load_routine(0x34011109u, 0x341E3025u); }
std::vector<uint32_t> demo_control_lift_routine() { return demo_two_load_routine(0x34011061u, 0x341E2FC6u); }

// The level-6 program: the four classes and routines (five with the control
// lift's), zero words between them, each body closed by a stack-down word.
std::vector<uint8_t> demo_gadgetbot_reference_overlay(bool lift) {
    std::vector<ft::OverlaySectionSpec> sections(7);
    std::vector<uint32_t> table = {D::kGadgetbotBubbleClass, kDemoBubbleReference, 0, D::kGadgetbotMarkerClass,
                                   kDemoMarkerReference, 0, D::kGadgetbotClass, kDemoGadgetbotReference, 0,
                                   D::kShuttleClass, kDemoShuttleReference, 0};
    if (lift) table.insert(table.end(), {D::kControlLiftClass, kDemoControlLiftReference, 0});
    std::vector<uint32_t> code;
    const auto put = [&code](uint32_t address, const std::vector<uint32_t>& body) {
        code.resize((address - kDemoBubbleReference) / 4, 0);
        code.insert(code.end(), body.begin(), body.end());
        code.push_back(body.front());
    };
    put(kDemoBubbleReference, demo_bubble_routine());
    put(kDemoMarkerReference, demo_marker_routine());
    put(kDemoGadgetbotReference, demo_gadgetbot_routine());
    if (lift) put(kDemoControlLiftReference, demo_control_lift_routine());
    put(kDemoShuttleReference, demo_shuttle_routine());
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoBubbleReference, ft::word_bytes(code), 1};
    return ft::overlay_file(sections);
}

// In the level's program: the four routines over the code's filler, the
// four classes in the class table after the others (and the control lift's
// with `lift`).
void put_gadgetbot_level_code(std::vector<ft::OverlaySectionSpec>& sections, bool lift) {
    demo_code_words(sections, kDemoGadgetbotRoutine, demo_gadgetbot_routine());
    demo_code_words(sections, kDemoBubbleRoutine, demo_bubble_routine());
    demo_code_words(sections, kDemoMarkerRoutine, demo_marker_routine());
    demo_code_words(sections, kDemoShuttleRoutine, demo_shuttle_routine());
    std::vector<DemoClassEntry> classes = {{D::kGadgetbotClass, kDemoGadgetbotRoutine},
                                           {D::kGadgetbotBubbleClass, kDemoBubbleRoutine},
                                           {D::kGadgetbotMarkerClass, kDemoMarkerRoutine},
                                           {D::kShuttleClass, kDemoShuttleRoutine}};
    if (lift) classes.push_back({D::kControlLiftClass, kDemoControlLiftRoutine});
    demo_class_table_add(sections, classes, "the gadgetbot");
    if (lift) demo_code_words(sections, kDemoControlLiftRoutine, demo_control_lift_routine());
}

// The bot's 912-byte block: no regions, no gates, the update order's
// candidates, a step of half a unit.
std::vector<uint8_t> demo_gadgetbot_block() {
    namespace gp = game::gadgetbot_pvar;
    std::vector<uint8_t> b(gp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    for (uint32_t k = 0; k < game::kGadgetbotRegionSlots; ++k) {
        word(gp::kRegionIds + 4 * k, -1);
        word(gp::kRegionPoints + 4 * k, -1);
    }
    for (uint32_t k = 0; k < 8; ++k) {
        word(gp::kGateMobys + 4 * k, -1);
        word(gp::kGateCuboids + 4 * k, -1);
    }
    word(gp::kGroupStamp, -1);
    word(gp::kCandidateGroup, -1);
    const float step = 0.5f;
    std::memcpy(b.data() + gp::kHeightStep, &step, 4);
    return b;
}

// The shuttle's 280-byte block: its motion record (named in the offset
// table's word 2, so that the hero standing on it moves with it), every
// route's camera, look and flight paths `first` to `first + 2`, no route
// offered yet, no stops, cuboids, groups or exit moby.
std::vector<uint8_t> demo_shuttle_block(int32_t first) {
    namespace sp = game::shuttle_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(8, int32_t(sp::kMotion));
    for (uint64_t v = 0; v < 5; ++v) {
        word(sp::kCameraPaths + 4 * v, first);
        word(sp::kLookPaths + 4 * v, first + 1);
        word(sp::kFlightPaths + 4 * v, first + 2);
    }
    for (const uint64_t at : {sp::kOffered, sp::kHeroCuboid, sp::kAutoCuboid, sp::kToStop2, sp::kToStop0, sp::kToStop1,
                              sp::kExitMoby, sp::kEventGroup})
        word(at, -1);
    for (uint64_t k = 0; k < 3; ++k) word(sp::kStops + 4 * k, -1);
    for (uint64_t k = 0; k < 8; ++k) word(sp::kCuboids + 4 * k, -1);
    word(sp::kDoneGroup, -1);
    word(sp::kLaterGroup, -1);
    return b;
}

// The control lift's 160-byte block: no linked gates, the body moby in row
// `body`, control cuboid `cuboid`, then the take cuboid and the leave
// cuboid; no height cuboid, so it rests where it stands.
std::vector<uint8_t> demo_control_lift_block(int32_t body, int32_t cuboid) {
    namespace cp = game::control_lift_pvar;
    std::vector<uint8_t> b(cp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    for (const uint64_t at : {cp::kLinkE, cp::kLinkF, cp::kLinkG, cp::kHeightCuboid}) word(at, -1);
    word(cp::kBodyH, body);
    word(cp::kControlCuboid, cuboid);
    word(cp::kTakeCuboid, cuboid + 1);
    word(cp::kLeaveCuboid, cuboid + 2);
    return b;
}

// The gadgetbot pad's 24-byte block: its count of bots still to merge at
// byte 0x14.
std::vector<uint8_t> demo_gadgetbot_pad_block() {
    std::vector<uint8_t> b(24, 0);
    const uint32_t count = D::kGadgetbotPadCount;
    std::memcpy(b.data() + 0x14, &count, 4);
    return b;
}

// The bot's model: a box half a unit across and 0.6 high, the six sequences
// its machine plays (0 to 5), and the three joints its glows sit on, in a
// row across it over its top.
std::vector<uint8_t> demo_gadgetbot_class() {
    ClassOfBoxes c;
    c.boxes = {{{-256, -256, 0}, {256, 256, 614}, 0, 0}};
    c.joints = 4;
    c.joint_rest = {{0, 0, 0}, {0, 0, 768}, {0, -300, 0}, {0, 300, 0}};
    c.joint_lists = {{{0}, {}}, {{0, 1}, {}}, {{0, 1, 2}, {}}, {{0, 1, 3}, {}}};  // list k ends on joint k
    c.sequences = 6;
    c.frames = 16;
    c.scale = 1.0f;
    c.sphere = {0, 0, 307, 512};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The ravazi troopers ----------------------------------------------------------
//
// The trooper's routine and its shot's lie here, over the code's filler, and
// at the units' own addresses in the level-3 program, where the level start
// finds them.
constexpr uint32_t kDemoRavaziTrooperRoutine = 0x2BEA00, kDemoRavaziShotRoutine = 0x2BEA20;
constexpr uint32_t kDemoRavaziTrooperReference = 0x2C6FD0, kDemoRavaziShotReference = 0x2D43C8;
static_assert(D::kRavaziTrooperClass == game::kRavaziTrooperClass);
static_assert(D::kRavaziTrooperShotClass == game::kRavaziTrooperShotClass);

// Their bodies: loads of constants into the assembler's and the frame
// pointer's registers, values no other routine here loads.
std::vector<uint32_t> demo_ravazi_trooper_routine() { return demo_two_load_routine(0x34010574u, 0x341E2C6Fu); }
std::vector<uint32_t> demo_ravazi_shot_routine() { return demo_two_load_routine(0x34010833u, 0x341E2D43u); }

// The level-3 program: both classes and routines.
std::vector<uint8_t> demo_ravazi_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {D::kRavaziTrooperClass, kDemoRavaziTrooperReference, 0,
                                         D::kRavaziTrooperShotClass, kDemoRavaziShotReference, 0};
    // One span of code from the trooper's routine to the shot's, zeros
    // between them, the trooper's ended by the start of another routine.
    std::vector<uint32_t> code = demo_ravazi_trooper_routine();
    code.push_back(code.front());
    code.resize((kDemoRavaziShotReference - kDemoRavaziTrooperReference) / 4, 0);
    const std::vector<uint32_t> shot = demo_ravazi_shot_routine();
    code.insert(code.end(), shot.begin(), shot.end());
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoRavaziTrooperReference, ft::word_bytes(code), 1};
    return ft::overlay_file(sections);
}

// ---- The level-7 swamp beast and swamp creature ---------------------------------------
//
// Their routines (and those of the beast's shock rings and globs, which it
// spawns) lie here, over the code's filler after the tank's, and at the
// units' own addresses in the level-7 program, where the level start finds
// them.
constexpr uint32_t kDemoZezaduBeastRoutine = 0x2BEA00, kDemoZezaduBeastReference = 0x314150;
constexpr uint32_t kDemoZezaduSwampRoutine = 0x2BEA20, kDemoZezaduSwampReference = 0x30F5F0;
constexpr uint32_t kDemoZezaduRingRoutine = 0x2BEA40, kDemoZezaduRingReference = 0x30E1F8;
constexpr uint32_t kDemoZezaduGlobRoutine = 0x2BEA60, kDemoZezaduGlobReference = 0x30E458;
// With its riding floats, theirs too.
constexpr uint32_t kDemoZezaduBeastFloatRoutine = 0x2BEA80, kDemoZezaduBeastFloatReference = 0x3112C8;
static_assert(D::kZezaduBeastClass == game::kSwampBeastClass);
static_assert(D::kZezaduSwampClass == game::kSwampCreatureClass);

// The four routines (five with the floats'): class, address here, address
// in the level-7 program and body (loads of constants no other routine here
// loads), in the program's address order.
struct DemoZezaduRoutine {
    uint32_t class_id, here, reference;
    std::vector<uint32_t> body;
};
std::vector<DemoZezaduRoutine> demo_zezadu_routines(bool floats) {
    std::vector<DemoZezaduRoutine> routines = {{D::kZezaduRingClass, kDemoZezaduRingRoutine, kDemoZezaduRingReference,
                                                demo_two_load_routine(0x34011046u, 0x341E30E1u)},
                                               {D::kZezaduGlobClass, kDemoZezaduGlobRoutine, kDemoZezaduGlobReference,
                                                demo_two_load_routine(0x34011049u, 0x341E30E4u)},
                                               {D::kZezaduSwampClass, kDemoZezaduSwampRoutine, kDemoZezaduSwampReference,
                                                demo_two_load_routine(0x34011059u, 0x341E30F5u)}};
    if (floats)
        routines.push_back({D::kZezaduFloatClass, kDemoZezaduBeastFloatRoutine, kDemoZezaduBeastFloatReference,
                            demo_two_load_routine(0x34011069u, 0x341E3112u)});
    routines.push_back({D::kZezaduBeastClass, kDemoZezaduBeastRoutine, kDemoZezaduBeastReference,
                        demo_two_load_routine(0x34011106u, 0x341E3141u)});
    return routines;
}

// The level-7 program: the classes and their routines in address order,
// zero words between them (a stack-down word after each one that another
// follows, so that its body ends there).
std::vector<uint8_t> demo_zezadu_reference_overlay(bool floats) {
    const std::vector<DemoZezaduRoutine> routines = demo_zezadu_routines(floats);
    std::vector<uint32_t> table, code;
    const uint32_t base = routines.front().reference;
    for (size_t k = 0; k < routines.size(); ++k) {
        table.insert(table.end(), {routines[k].class_id, routines[k].reference, 0});
        code.resize((routines[k].reference - base) / 4, 0);
        code.insert(code.end(), routines[k].body.begin(), routines[k].body.end());
        if (k + 1 < routines.size()) code.push_back(routines[k].body.front());
    }
    std::vector<ft::OverlaySectionSpec> sections(7);
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {base, ft::word_bytes(code), 1};
    return ft::overlay_file(sections);
}

// In the level's program: the routines over the code's filler, and the
// classes in the class table after the others.
void put_ravazi_level_code(std::vector<ft::OverlaySectionSpec>& sections) {
    demo_code_words(sections, kDemoRavaziTrooperRoutine, demo_ravazi_trooper_routine());
    demo_code_words(sections, kDemoRavaziShotRoutine, demo_ravazi_shot_routine());
    demo_class_table_add(sections, {{D::kRavaziTrooperClass, kDemoRavaziTrooperRoutine}, {D::kRavaziTrooperShotClass, kDemoRavaziShotRoutine}}, "the troopers");
}

// A trooper's 672-byte block: level path `path`, its sight and retreat
// distances; no train link, ride, guard, approach path or trigger; it flees
// forward along its path.
std::vector<uint8_t> demo_ravazi_trooper_block(int32_t path) {
    namespace rf = game::ravazi_trooper_field;
    std::vector<uint8_t> b(rf::kSize, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    for (const uint64_t at : {rf::kTrainLink, rf::kRide, rf::kGuard, rf::kApproach, rf::kTrigger}) put(at, int32_t{-1});
    put(rf::kLevelPath, path);
    put(rf::kFleeStep, int8_t{1});
    put(rf::kSight, D::kRavaziTrooperSight);
    put(rf::kRetreat, D::kRavaziTrooperRetreat);
    return b;
}

// Its collision: the four sides of its box, no top nor bottom, so the
// wrench strikes it while its own ground ray, straight down its middle,
// passes through to the floor.
std::vector<uint8_t> demo_ravazi_trooper_collision() {
    const std::vector<uint8_t> box = box_collision_blob({-384, -384, 0}, {384, 384, 1024}, 10);
    // The bottom's and the top's four triangles come first, each written
    // both ways round, four bytes a triangle.
    constexpr size_t kHeader = 16, kCorners = 8 * 8, kEnds = 4 * 2 * 4;
    std::vector<uint8_t> b(box.begin(), box.begin() + kHeader + kCorners);
    b.insert(b.end(), box.begin() + kHeader + kCorners + kEnds, box.end());
    const uint32_t faces = uint32_t(b.size() - kHeader - kCorners);
    std::memcpy(b.data() + 8, &faces, 4);
    return b;
}

// Its model: a box a unit high on its first joint; its second joint, above
// the feet, ends its first joint list: the muzzle the bolts leave from,
// clear of the floor; fourteen sequences (idle, turning, aiming, firing,
// striking, running, knocked back, dying and the rest).
std::vector<uint8_t> demo_ravazi_trooper_class() {
    ClassOfBoxes c;
    c.boxes = {{{-384, -384, 0}, {384, 384, 1024}, 0, 0}};
    c.joints = 2;
    c.joint_rest = {{0, 0, 0}, {0, 0, 800}};
    c.joint_lists = {{{0, 1}, {}}};
    c.sequences = 14;
    c.frames = 8;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512, 1024};
    c.sequence_spheres = true;
    c.collision = demo_ravazi_trooper_collision();
    c.mode_bits = 0x5000;  // it takes hits (0x4000) and can be hurt (0x1000)
    return class_of_boxes(c);
}

// In the level's program: the routines over the code's filler, and the
// classes in the class table after the others.
void put_zezadu_level_code(std::vector<ft::OverlaySectionSpec>& sections, bool floats) {
    std::vector<DemoClassEntry> classes;
    for (const DemoZezaduRoutine& r : demo_zezadu_routines(floats)) {
        demo_code_words(sections, r.here, r.body);
        classes.push_back({r.class_id, r.here});
    }
    demo_class_table_add(sections, classes, "the swamp beast");
}

// The beast's 800-byte block: health `health` and its maximum kZezaduBeastHealth,
// the heaviest weight class (3: the blasts and swings that a lighter
// creature shrugs off reach its health), no arena cuboid (it acts wherever
// the hero is), walk path `walk` and drop-point path `drops` (-1: none),
// the moby of row `platform` the first platform of drop point
// kZezaduBeastFloatDrop (-1: none), no loop or approach path, no region,
// linked moby or light, its meter not shown. With a walk path its walker
// block (at 112) holds the walker's defaults; without one it stays zero
// and the beast stands wherever it is.
std::vector<uint8_t> demo_zezadu_beast_block(float health, int32_t walk = -1, int32_t drops = -1,
                                             int32_t platform = -1) {
    namespace bp = game::beast_pv;
    std::vector<uint8_t> b(game::kSwampBeastBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto half = [&b](uint64_t at, int16_t v) { std::memcpy(b.data() + at, &v, 2); };
    std::memcpy(b.data() + bp::kHealth, &health, 4);
    half(bp::kMaxHealth, int16_t(D::kZezaduBeastHealth));
    b[40] = 3;
    for (const uint64_t at : {368, 372, 376, 380, 384, 388, 392, 396, 416, 424, 460, 464, 472, 476, 480, 484, 488,
                              492, 496, 504, 656, 668})
        word(at, -1);
    word(bp::kArena, -1);
    word(bp::kMeterShown, -1);
    half(bp::kLightSlot, -1);
    half(bp::kLightKind, -1);
    word(392, walk);
    word(416, drops);
    if (walk >= 0) game::pvar_init_motion_params(b, 112);
    word(472 + 4 * uint64_t{D::kZezaduBeastFloatDrop}, platform);
    return b;
}

// The beast's second float group (moby group 1): its leader between the
// first group's two, overlapping both and resting lower, so that the first
// group's plates are what the beast meets over them and only the gap
// between them (where the beast stands once it has climbed out of the
// swamp) leaves the second leader under it; the other south of it; their
// delays after the group's signal; the drop point the leader hands it.
constexpr std::array<std::array<float, 3>, 2> kDemoZezaduSecondFloatSpots = {
    {{48.75f, 62.0f, 19.9f}, {48.75f, 58.5f, 19.9f}}};
constexpr std::array<uint8_t, 2> kDemoZezaduSecondFloatDelays = {10, 10};
constexpr uint8_t kDemoZezaduSecondFloatDrop = 0;

// One of the beast's floats' 208-byte blocks: its motion record at 96
// (named by word 2), resting at `rest`, marked to come back, waiting
// `delay` ticks after the group's signal; the leader linked to the moby of
// row `beast`, to which it hands drop point `drop`.
std::vector<uint8_t> demo_zezadu_beast_float_block(bool leader, int32_t beast, uint8_t delay,
                                                   uint8_t drop = D::kZezaduBeastFloatDrop,
                                                   float rest = D::kZezaduBeastFloatRest) {
    namespace fp = game::riding_float_pvar;
    std::vector<uint8_t> b(fp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(8, int32_t(fp::kMotion));
    put(fp::kLink, leader ? beast : int32_t{-1});
    put(fp::kRest, rest);
    b[fp::kComesBack] = 1;
    b[fp::kDelay] = delay;
    b[fp::kLeader] = leader ? 1 : 0;
    b[fp::kLinkValue] = leader ? drop : 0;
    put(fp::kSplashWait, int32_t{-1});
    return b;
}

// The creature's 400-byte block: it roams region `roam` and hunts in
// region `hunt` (paths round its spot), home cuboid `home`, the swamp's
// surface the moby of row `surface`.
std::vector<uint8_t> demo_zezadu_swamp_block(int32_t roam, int32_t hunt, int32_t home, int32_t surface) {
    namespace sp = game::swamp_pv;
    std::vector<uint8_t> b(game::kSwampCreatureBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(sp::kRoam, roam);
    word(sp::kHunt, hunt);
    word(sp::kHomeCuboid, home);
    word(sp::kSurface, surface);
    return b;
}

// The beast's model: a body box four units long, three wide and three high
// (at its 1.75 scale once it starts: seven, five and five) on joint 0 and a
// head box on joint 10, twelve joints (the jaws, the tongue's root, the
// body's centre and the head the routine reads), fifteen sequences of 120
// frames (its stomp strikes at frames 31, 67 and 101); its body solid to
// the moby collision, so that blasts reach it.
std::vector<uint8_t> demo_zezadu_beast_class() {
    ClassOfBoxes c;
    c.boxes = {{{-1170, -877, 0}, {1170, 877, 1755}, 0, 0}, {{1170, -585, 585}, {1755, 585, 1462}, 10, 0}};
    c.joints = 12;
    c.joint_rest = std::vector<std::array<float, 3>>(12, {0, 0, 0});
    c.joint_rest[1] = {0, 0, 1024};
    for (const size_t j : {2, 4}) c.joint_rest[j] = {1462, 0, 0};
    c.joint_rest[5] = {1462, 400, 0};
    c.joint_rest[6] = {1462, -400, 0};
    for (const size_t j : {10, 11}) c.joint_rest[j] = {1170, 0, 0};
    c.sequences = 15;
    c.frames = 120;
    c.long_sequences = {{8, 240}, {11, 240}};  // the falls', long enough for the climb at frame 198
    c.scale = 1.0f;
    c.sphere = {0, 0, 1024, 2560};
    c.collision = box_collision_blob({-1170, -877, 0}, {1170, 877, 1755}, 10);
    c.sequence_spheres = true;  // the moby collision tests its bounds first
    c.mode_bits = 0x5000;  // it takes hits (0x4000) and can be hurt (0x1000)
    return class_of_boxes(c);
}

// The creature's model: one low box a unit and a half long on joint 0,
// four joints, fourteen sequences of ten frames.
std::vector<uint8_t> demo_zezadu_swamp_class() {
    ClassOfBoxes c;
    c.boxes = {{{-768, -512, 0}, {768, 512, 512}, 0, 0}};
    c.joints = 4;
    c.sequences = 14;
    c.frames = 10;
    c.scale = 1.0f;
    c.sphere = {0, 0, 256, 1024};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The level-3 path platforms --------------------------------------------------
//
// The spawner's and the platform's routines lie here, over the code's
// filler, and at the units' own addresses in the level-3 program, where the
// level start finds them.
constexpr uint32_t kDemoRavaziSpawnerRoutine = 0x2BEA00, kDemoRavaziPlatformRoutine = 0x2BEA20;
constexpr uint32_t kDemoRavaziPlatformReference = 0x2DB020, kDemoRavaziSpawnerReference = 0x2DB280;
static_assert(D::kRavaziPathSpawnerClass == game::kPathSpawnerClass &&
              D::kRavaziPathPlatformClass == game::kPathRiderClass);

// Their bodies: loads of constants into the assembler's and the frame
// pointer's registers, the values no other routine here loads.
std::vector<uint32_t> demo_ravazi_spawner_routine() { return demo_two_load_routine(0x34010899u, 0x341E2DB2u); }
std::vector<uint32_t> demo_ravazi_platform_routine() { return demo_two_load_routine(0x34010898u, 0x341E2DB0u); }

// The level-3 program: both classes and routines; zero words between the
// two, the platform's body closed by a stack-down word.
std::vector<uint8_t> demo_path_platform_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {D::kRavaziPathPlatformClass, kDemoRavaziPlatformReference, 0,
                                         D::kRavaziPathSpawnerClass, kDemoRavaziSpawnerReference, 0};
    std::vector<uint32_t> code = demo_ravazi_platform_routine();
    code.push_back(code.front());
    code.resize((kDemoRavaziSpawnerReference - kDemoRavaziPlatformReference) / 4, 0);
    const std::vector<uint32_t> spawner = demo_ravazi_spawner_routine();
    code.insert(code.end(), spawner.begin(), spawner.end());
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoRavaziPlatformReference, ft::word_bytes(code), 1};
    return ft::overlay_file(sections);
}

// In the level's program: both routines over the code's filler, both
// classes in the class table after the others.
void put_path_platform_level_code(std::vector<ft::OverlaySectionSpec>& sections) {
    demo_code_words(sections, kDemoRavaziSpawnerRoutine, demo_ravazi_spawner_routine());
    demo_code_words(sections, kDemoRavaziPlatformRoutine, demo_ravazi_platform_routine());
    demo_class_table_add(sections, {{D::kRavaziPathSpawnerClass, kDemoRavaziSpawnerRoutine}, {D::kRavaziPathPlatformClass, kDemoRavaziPlatformRoutine}}, "the path platforms");
}

// The spawner's 12-byte block: path `path`, its first spawn due at once,
// no looping voice yet.
std::vector<uint8_t> demo_ravazi_spawner_block(int32_t path) {
    namespace sp = game::path_spawner_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(sp::kPath, path);
    word(sp::kCountdown, 0);
    word(sp::kVoice, -1);
    return b;
}

// ---- The level-3 train --------------------------------------------------------------
//
// The train's routine lies here, over the code's filler, and at the unit's
// own address in the level-3 program, where the level start finds it.
constexpr uint32_t kDemoRavaziTrainRoutine = 0x2BEA00, kDemoRavaziTrainReference = 0x292E98;
static_assert(D::kRavaziTrainClass == game::kRavaziTrainClass);

// Its body: loads of constants no other routine here loads.
std::vector<uint32_t> demo_ravazi_train_routine() { return demo_two_load_routine(0x34010822u, 0x341E2929u); }

// A level unit of one class whose routine lies at `here` in the level's
// program and at `reference` in its own level's program.
struct DemoOneClassUnit {
    uint32_t class_id, here, reference;
    std::vector<uint32_t> body;
};

// The unit's level program: the class and its routine.
std::vector<uint8_t> demo_one_class_reference_overlay(const DemoOneClassUnit& u) {
    std::vector<ft::OverlaySectionSpec> sections(7);
    const std::vector<uint32_t> table = {u.class_id, u.reference, 0};
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {u.reference, ft::word_bytes(u.body), 1};
    return ft::overlay_file(sections);
}

// The sea's routine at its own address in the level-5 program.
DemoOneClassUnit demo_sea_reference_unit() {
    return {D::kSeaClass, kDemoSeaRoutine, kDemoSeaReference,
            demo_sea_routine(kDemoSeaReferenceState, kDemoSeaReferenceTables)};
}

// The level-5 program: its class table names the sea's routine, its code
// is that routine alone (the other sections are empty).
std::vector<uint8_t> demo_sea_reference_overlay() { return demo_one_class_reference_overlay(demo_sea_reference_unit()); }

// In the level's program: the routine over the code's filler, the class in
// the class table after the others.
void put_one_class_level_code(std::vector<ft::OverlaySectionSpec>& sections, const DemoOneClassUnit& u) {
    demo_code_words(sections, u.here, u.body);
    demo_class_table_add(sections, {{u.class_id, u.here}}, fmt::format("class {}", u.class_id));
}

// The train as such a unit.
DemoOneClassUnit demo_ravazi_train_unit() {
    return {D::kRavaziTrainClass, kDemoRavaziTrainRoutine, kDemoRavaziTrainReference, demo_ravazi_train_routine()};
}

// The rows of the engine's runner, its car and its departure look-at in
// the moby table.
struct DemoTrainRows {
    int32_t runner, car, look;
};

// The train's blocks: the engine's (its platform motion record at 96, named
// by word 2; track `track`, station `station`, departure cuboid `depart`,
// cruise D::kRavaziTrainCruise a second; no approach, arrival look-at,
// restart cuboid or troopers), the runner's (flying the track), the car's
// (its record at 32, coupling D::kRavaziTrainCoupling, the last car) and
// the look-at's.
std::vector<std::vector<uint8_t>> demo_ravazi_train_blocks(const DemoTrainRows& rows, int32_t track, int32_t station,
                                                           int32_t depart) {
    namespace tf = game::ravazi_train_field;
    std::vector<uint8_t> engine(tf::kEngineBlock, 0), runner(tf::kRunnerBlock, 0), car(tf::kCarBlock, 0), look(48, 0);
    const auto word = [](std::vector<uint8_t>& b, uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto real = [](std::vector<uint8_t>& b, uint64_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    word(engine, 8, int32_t(tf::kEngineRecord));
    word(engine, tf::kFirstCar, rows.car);
    word(engine, tf::kTrack, track);
    word(engine, tf::kStation, station);
    word(engine, tf::kApproach, -1);
    word(engine, tf::kRestartCuboid, -1);
    word(engine, tf::kDepartCuboid, depart);
    real(engine, tf::kCruise, D::kRavaziTrainCruise);
    word(engine, tf::kRunner, rows.runner);
    word(engine, tf::kMarker, -1);
    word(engine, tf::kArrivalLook, -1);
    for (uint64_t k = 0; k < 8; ++k) word(engine, tf::kTroopers + 4 * k, -1);
    word(engine, tf::kDepartLook, rows.look);
    word(engine, tf::kVoice, -1);
    word(runner, tf::kRunnerPath, track);
    word(car, 8, int32_t(tf::kCarRecord));
    word(car, tf::kNextCar, -1);
    real(car, tf::kCoupling, D::kRavaziTrainCoupling);
    return {engine, runner, car, look};
}

// ---- The level-3 hover ship ----------------------------------------------------------
//
// The ship's routine lies here, over the code's filler, and at the unit's
// own address in the level-3 program, where the level start finds it.
constexpr uint32_t kDemoRavaziHoverRoutine = 0x2BEA00, kDemoRavaziHoverReference = 0x2CCA00;
static_assert(D::kRavaziHoverShipClass == game::kHoverShipClass);

// Its body: loads of constants no other routine here loads.
std::vector<uint32_t> demo_ravazi_hover_routine() { return demo_two_load_routine(0x34010631u, 0x341E2CCAu); }

// The hover ship as such a unit.
DemoOneClassUnit demo_ravazi_hover_unit() {
    return {D::kRavaziHoverShipClass, kDemoRavaziHoverRoutine, kDemoRavaziHoverReference, demo_ravazi_hover_routine()};
}

// ---- The level-4 drifters ---------------------------------------------------------------
//
// Their routine lies where the train's does (the two are never combined) and
// at the unit's own address in the level-4 program.
constexpr uint32_t kDemoDedazaDrifterRoutine = 0x2BEA00, kDemoDedazaDrifterReference = 0x2D7E90;
static_assert(D::kDedazaDrifterClass == game::kDedazaDrifterClass);

std::vector<uint32_t> demo_dedaza_drifter_routine() { return demo_two_load_routine(0x34010642u, 0x341E2D7Eu); }

DemoOneClassUnit demo_dedaza_drifter_unit() {
    return {D::kDedazaDrifterClass, kDemoDedazaDrifterRoutine, kDemoDedazaDrifterReference,
            demo_dedaza_drifter_routine()};
}

// ---- The level-3 ferry ---------------------------------------------------------------
//
// Its routine lies here, over the code's filler, and at the unit's own
// address in the level-3 program.
constexpr uint32_t kDemoRavaziFerryRoutine = 0x2BEC00, kDemoRavaziFerryReference = 0x2DCCC0;
static_assert(D::kRavaziFerryClass == game::kFerryClass);

std::vector<uint32_t> demo_ravazi_ferry_routine() { return demo_two_load_routine(0x340103F4u, 0x341E2DCCu); }

DemoOneClassUnit demo_ravazi_ferry_unit() {
    return {D::kRavaziFerryClass, kDemoRavaziFerryRoutine, kDemoRavaziFerryReference, demo_ravazi_ferry_routine()};
}

// The ferry's 184-byte block: end paths `first` and `first` + 1, starting
// at end 0, wake cuboid `wake`, message choice 1 at both ends.
std::vector<uint8_t> demo_ravazi_ferry_block(int32_t first, int32_t wake) {
    namespace tf = game::transport_field;
    std::vector<uint8_t> b(tf::kFerryBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(tf::kVoice, -1);
    word(tf::kEndPath0, first);
    word(tf::kEndPath1, first + 1);
    word(tf::kChoiceEnd0, 1);
    word(tf::kChoiceEnd1, 1);
    word(tf::kWakeCuboid, wake);
    return b;
}

// The ship's 600-byte block: entry spline `entry`, attack path `attack`,
// wake cuboid `wake`; no second attack path, exit splines, fire or exit
// cuboids or passenger.
std::vector<uint8_t> demo_ravazi_hover_block(int32_t entry, int32_t attack, int32_t wake) {
    namespace hf = game::hover_ship_field;
    std::vector<uint8_t> b(hf::kSize, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(hf::kAttackA, attack);
    word(hf::kAttackB, -1);
    word(hf::kEntrySpline, entry);
    word(hf::kWakeCuboid, wake);
    for (const uint64_t at : {hf::kFireCuboid, hf::kExitCuboidA, hf::kExitCuboidB, hf::kExitSplineA, hf::kExitSplineB,
                              hf::kPassenger, hf::kVoice})
        word(at, -1);
    return b;
}

// ---- The level-4 item pickup --------------------------------------------------------
//
// The pickup's routine lies here, over the code's filler, and at the unit's
// own address in the level-4 program, where the level start finds it.
constexpr uint32_t kDemoDedazaPickupRoutine = 0x2BEA00, kDemoDedazaPickupReference = 0x2E1A10;
static_assert(D::kDedazaPickupClass == game::kDedazaPickupClass);

// Its body: loads of constants no other routine here loads.
std::vector<uint32_t> demo_dedaza_pickup_routine() { return demo_two_load_routine(0x34011120u, 0x341E2E1Au); }

// The pickup as such a unit.
DemoOneClassUnit demo_dedaza_pickup_unit() {
    return {D::kDedazaPickupClass, kDemoDedazaPickupRoutine, kDemoDedazaPickupReference, demo_dedaza_pickup_routine()};
}

// The pickup's 80-byte block: its checkpoint moby at row `checkpoint`.
std::vector<uint8_t> demo_dedaza_pickup_block(int32_t checkpoint) {
    std::vector<uint8_t> b(game::dedaza_pickup_pvar::kBlock, 0);
    std::memcpy(b.data() + game::dedaza_pickup_pvar::kCheckpoint, &checkpoint, 4);
    return b;
}

// ---- The level-9 tiered breakable -----------------------------------------------------
//
// One routine serves all four tiers: it lies here, over the code's filler,
// and at the unit's own address in the level-9 program, where the level
// start finds it for each tier's class.
constexpr uint32_t kDemoZaduvoTierRoutine = 0x2BEA00, kDemoZaduvoTierReference = 0x3082D8;
static_assert(D::kZaduvoTierClass == game::tiered_class::kFirst);
static_assert(D::kZaduvoChunkClass == game::tiered_class::kChunk);

// Its body: loads of constants no other routine here loads.
std::vector<uint32_t> demo_zaduvo_tier_routine() { return demo_two_load_routine(0x34011285u, 0x341E3082u); }

// The four tiers' classes.
std::array<uint32_t, 4> demo_zaduvo_tier_classes() {
    return {D::kZaduvoTierClass, D::kZaduvoTierClass + 1u, D::kZaduvoTierClass + 2u, D::kZaduvoTierClass + 3u};
}

// The level-9 program: the four classes and their one routine.
std::vector<uint8_t> demo_zaduvo_reference_overlay() {
    std::vector<ft::OverlaySectionSpec> sections(7);
    std::vector<uint32_t> table;
    for (const uint32_t c : demo_zaduvo_tier_classes()) table.insert(table.end(), {c, kDemoZaduvoTierReference, 0});
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {kDemoZaduvoTierReference, ft::word_bytes(demo_zaduvo_tier_routine()), 1};
    return ft::overlay_file(sections);
}

// In the level's program: the routine over the code's filler, the four
// classes in the class table after the others.
void put_zaduvo_level_code(std::vector<ft::OverlaySectionSpec>& sections) {
    demo_code_words(sections, kDemoZaduvoTierRoutine, demo_zaduvo_tier_routine());
    std::vector<DemoClassEntry> classes;
    for (const uint32_t c : demo_zaduvo_tier_classes()) classes.push_back({c, kDemoZaduvoTierRoutine});
    demo_class_table_add(sections, classes, "the tiered breakable");
}

// The breakable's block: its flag id.
std::vector<uint8_t> demo_zaduvo_tier_block() {
    std::vector<uint8_t> b(game::tiered_breakable_pvar::kBlock, 0);
    const int32_t k = D::kZaduvoTierFlag;
    std::memcpy(b.data() + game::tiered_breakable_pvar::kFlagId, &k, 4);
    return b;
}

// ---- The level-9 pack biters ----------------------------------------------------------
//
// Their routine lies here, over the code's filler, and at the unit's own
// address in the level-9 program, where the level start finds it.
constexpr uint32_t kDemoZaduvoPackRoutine = 0x2BEA00, kDemoZaduvoPackReference = 0x2E27D8;
static_assert(D::kZaduvoPackClass == game::kPackBiterClass);

// Its body: loads of constants no other routine here loads.
std::vector<uint32_t> demo_zaduvo_pack_routine() { return demo_two_load_routine(0x34010193u, 0x341E2E27u); }

DemoOneClassUnit demo_zaduvo_pack_unit() {
    return {D::kZaduvoPackClass, kDemoZaduvoPackRoutine, kDemoZaduvoPackReference, demo_zaduvo_pack_routine()};
}

// A biter's block (with room for its joint manipulator): roam offset 30
// degrees, running speed 3 a second, leash 6, no path, the knock-back
// record's sphere of 600/1024 at 0.5 above the feet, and its leader's row
// (-1: none).
std::vector<uint8_t> demo_zaduvo_pack_block(int32_t leader) {
    std::vector<uint8_t> b(624, 0);
    const auto put = [&b](size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    put(504, 30.0f);
    put(516, 3.0f);
    put(534, uint16_t{6});
    put(536, leader + 1);
    put(540, int32_t{-1});
    put(320, int32_t{600});
    put(328, 0.5f);
    return b;
}

// A biter's model: a small low box on one joint, eight sequences of 32
// frames (the bite lands on frame 13).
std::vector<uint8_t> demo_zaduvo_pack_class() {
    ClassOfBoxes c;
    c.boxes = {{{-400, -300, 0}, {400, 300, 500}, 0, 0}};
    c.joints = 1;
    c.sequences = 8;
    c.frames = 32;
    c.scale = 1.0f;
    c.sphere = {0, 0, 256, 700};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The level-9 meteor shower -------------------------------------------------------
//
// Its routine lies here, over the code's filler, for the controller's class
// and the four other meteor classes, and at the unit's own address in the
// level-9 program, where the level start finds it.
constexpr uint32_t kDemoZaduvoMeteorRoutine = 0x2BEA00, kDemoZaduvoMeteorReference = 0x2EB970;
static_assert(D::kZaduvoMeteorClass == 263);

// Its body: loads of constants no other routine here loads.
std::vector<uint32_t> demo_zaduvo_meteor_routine() { return demo_two_load_routine(0x34010107u, 0x341E2EB9u); }

DemoOneClassUnit demo_zaduvo_meteor_unit() {
    return {D::kZaduvoMeteorClass, kDemoZaduvoMeteorRoutine, kDemoZaduvoMeteorReference,
            demo_zaduvo_meteor_routine()};
}

// The controller's block: path `path`, the rest zero (the first run fills it).
std::vector<uint8_t> demo_zaduvo_meteor_block(int32_t path) {
    std::vector<uint8_t> b(game::zaduvo_meteors_pvar::kBlock, 0);
    std::memcpy(b.data() + game::zaduvo_meteors_pvar::kPath, &path, 4);
    return b;
}

// The shower's other classes in a class table: the same routine.
void demo_zaduvo_meteor_more_classes(std::vector<ft::OverlaySectionSpec>& sections, uint32_t table, uint32_t routine) {
    for (ft::OverlaySectionSpec& s : sections)
        if (s.address == table)
            for (uint32_t c = D::kZaduvoMeteorClass + 1; c <= D::kZaduvoMeteorClass + 4u; ++c) {
                const std::vector<uint8_t> entry = ft::word_bytes(std::vector<uint32_t>{c, routine, 0});
                s.data.insert(s.data.end(), entry.begin(), entry.end());
            }
}

// The level-9 program: the shower's five classes and its routine.
std::vector<uint8_t> demo_zaduvo_meteor_reference_overlay() {
    const DemoOneClassUnit u = demo_zaduvo_meteor_unit();
    std::vector<ft::OverlaySectionSpec> sections(7);
    std::vector<uint32_t> table;
    for (uint32_t c = D::kZaduvoMeteorClass; c <= D::kZaduvoMeteorClass + 4u; ++c) {
        table.push_back(c);
        table.push_back(u.reference);
    }
    table.push_back(0);
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {u.reference, ft::word_bytes(u.body), 1};
    return ft::overlay_file(sections);
}

// ---- The level-9 raft ----------------------------------------------------------------
//
// Its routine lies here, over the code's filler, and at the unit's own
// address in the level-9 program, where the level start finds it.
constexpr uint32_t kDemoZaduvoRaftRoutine = 0x2BEA00, kDemoZaduvoRaftReference = 0x309C08;
static_assert(D::kZaduvoRaftClass == game::kZaduvoRaftClass);

// Its body: loads of constants no other routine here loads.
std::vector<uint32_t> demo_zaduvo_raft_routine() { return demo_two_load_routine(0x34011766u, 0x341E309Cu); }

DemoOneClassUnit demo_zaduvo_raft_unit() {
    return {D::kZaduvoRaftClass, kDemoZaduvoRaftRoutine, kDemoZaduvoRaftReference, demo_zaduvo_raft_routine()};
}

// The raft's 224-byte block: its motion record at 32 (named by word 2),
// enabled, on level path `path`, no call zones, no voice.
std::vector<uint8_t> demo_zaduvo_raft_block(int32_t path) {
    namespace rp = game::zaduvo_raft_pvar;
    std::vector<uint8_t> b(rp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(8, int32_t(rp::kMotion));
    put(rp::kEnable, uint32_t{1});
    put(rp::kPath, path);
    put(rp::kCallFirst, int32_t{-1});
    put(rp::kCallLast, int32_t{-1});
    put(rp::kVoice, int32_t{-1});
    return b;
}

// ---- The level-4 flock -------------------------------------------------------------
//
// The flock leader's routine lies here, over the code's filler, and at the
// unit's own address in the level-4 program, where the level start finds it.
constexpr uint32_t kDemoDedazaFlockRoutine = 0x2BEA00, kDemoDedazaFlockReference = 0x29ECF8;
static_assert(D::kDedazaFlockLeaderClass == game::kDedazaFlockLeaderClass);
static_assert(D::kDedazaFlockMemberClass == game::kDedazaFlockMemberClass);

// Its body: loads of constants no other routine here loads.
std::vector<uint32_t> demo_dedaza_flock_routine() { return demo_two_load_routine(0x34010086u, 0x341E29ECu); }

DemoOneClassUnit demo_dedaza_flock_unit() {
    return {D::kDedazaFlockLeaderClass, kDemoDedazaFlockRoutine, kDemoDedazaFlockReference, demo_dedaza_flock_routine()};
}

// The leader's 176-byte block: D::kDedazaFlockMembers members, the circle
// of radius D::kDedazaFlockRadius (no path), not started.
std::vector<uint8_t> demo_dedaza_flock_block() {
    namespace fp = game::dedaza_flock_pvar;
    std::vector<uint8_t> b(fp::kBlock, 0);
    const int32_t count = D::kDedazaFlockMembers, path = -1;
    const float radius = D::kDedazaFlockRadius;
    std::memcpy(b.data() + fp::kCount, &count, 4);
    std::memcpy(b.data() + fp::kPath, &path, 4);
    std::memcpy(b.data() + fp::kRadius, &radius, 4);
    return b;
}

// A level program holding these units' classes and routines in address
// order, zero words between them (a stack-down word after each but the
// last, so that each body ends there).
std::vector<uint8_t> demo_units_reference_overlay(std::span<const DemoOneClassUnit> units) {
    std::vector<uint32_t> table, code;
    const uint32_t base = units.front().reference;
    for (size_t k = 0; k < units.size(); ++k) {
        if (k > 0 && units[k].reference <= units[k - 1].reference)
            throw std::logic_error("demo level: a program's units out of address order");
        table.insert(table.end(), {units[k].class_id, units[k].reference, 0});
        code.resize((units[k].reference - base) / 4, 0);
        code.insert(code.end(), units[k].body.begin(), units[k].body.end());
        if (k + 1 < units.size()) code.push_back(units[k].body.front());
    }
    std::vector<ft::OverlaySectionSpec> sections(7);
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {base, ft::word_bytes(code), 1};
    return ft::overlay_file(sections);
}

// ---- The level-7 lift and riding floats ---------------------------------------------
//
// Their routines lie here, over the code's filler (where the beast's do: the
// two are never combined), and at the units' own addresses in the level-7
// program, where the level start finds them.
constexpr uint32_t kDemoZezaduLiftRoutine = 0x2BEA00, kDemoZezaduLiftReference = 0x2CDB28;
constexpr uint32_t kDemoZezaduFloatRoutine = 0x2BEA20, kDemoZezaduFloatReference = 0x3112C8;
static_assert(D::kZezaduFloatClass == game::kRidingFloatClass);

// The two in the level-7 program's address order, each body loads of
// constants no other routine here loads.
std::array<DemoOneClassUnit, 2> demo_zezadu_ride_units() {
    return {{{D::kZezaduLiftClass, kDemoZezaduLiftRoutine, kDemoZezaduLiftReference,
              demo_two_load_routine(0x34011474u, 0x341E2CDBu)},
             {D::kZezaduFloatClass, kDemoZezaduFloatRoutine, kDemoZezaduFloatReference,
              demo_two_load_routine(0x34011069u, 0x341E3112u)}}};
}

// The level-7 program: both classes and their routines in address order,
// zero words between them (a stack-down word after the lift's, so that its
// body ends there).
std::vector<uint8_t> demo_zezadu_rides_reference_overlay() {
    const std::array<DemoOneClassUnit, 2> units = demo_zezadu_ride_units();
    return demo_units_reference_overlay(units);
}

// The lift's 204-byte block: its ride record at 96 (named by word 2), level
// path `path`, starting at the bottom, armed, D::kZezaduLiftTravel seconds
// of travel, no voice, holding the hero it carries.
std::vector<uint8_t> demo_zezadu_lift_block(int32_t path) {
    namespace lp = game::zezadu_lift_pvar;
    std::vector<uint8_t> b(lp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(8, int32_t(lp::kRide));
    b[lp::kStartByte] = 1;
    put(lp::kTravel, D::kZezaduLiftTravel);
    put(lp::kPath, path);
    put(lp::kArmed, uint16_t{1});
    put(lp::kVoice, int32_t{-1});
    return b;
}

// A float's 208-byte block: its motion record at 96 (named by word 2),
// resting at the floor's height, marked to come back, no linked moby, no
// delay; `leader` marks the group's leader.
std::vector<uint8_t> demo_zezadu_float_block(bool leader) {
    namespace fp = game::riding_float_pvar;
    std::vector<uint8_t> b(fp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(8, int32_t(fp::kMotion));
    put(fp::kLink, int32_t{-1});
    put(fp::kRest, D::kFloorHeight);
    b[fp::kComesBack] = 1;
    b[fp::kLeader] = leader ? 1 : 0;
    put(fp::kSplashWait, int32_t{-1});
    return b;
}

// ---- The level-8 gunship battle ---------------------------------------------------
//
// The routines of the turret, the three gunship classes, their parts, the
// bomber (and drone), the hop gunner and its shot, the grenadier and the
// zapper lie here, over the code's filler, and at the units' own addresses
// in the level-8 program, where the level start finds them. The ten part
// classes share one routine; the hop gunner's gun and the turret's barrels
// have none.
struct DemoZuroradRoutine {
    std::vector<uint16_t> classes;
    uint32_t here, reference;
    std::vector<uint32_t> body;
};
std::vector<DemoZuroradRoutine> demo_zurorad_battle_routines() {
    const auto& g = D::kZuroradGunshipClasses;
    const auto& parts = D::kZuroradGunshipPartClasses;
    static_assert(D::kZuroradTurretClass == game::kMannedTurretClass);
    static_assert(D::kZuroradBarrelClass == game::kMannedTurretBarrelClass);
    static_assert(D::kZuroradDroneClass == game::kGunshipBomberClass);
    static_assert(D::kZuroradHopGunnerClass == game::kHopGunnerClass && D::kZuroradHopGunClass == game::kHopGunClass);
    static_assert(D::kZuroradHopShotClass == game::kHopShotClass);
    static_assert(D::kZuroradGrenadierClass == game::kGrenadierClass);
    static_assert(D::kZuroradZapperClass == game::kHoverZapperClass);
    return {{{D::kZuroradZapperClass}, 0x2BEB20, 0x2D2AF0, demo_two_load_routine(0x34010252u, 0x341E2D2Au)},
            {{D::kZuroradGrenadierClass}, 0x2BEB00, 0x2DABF0, demo_two_load_routine(0x34010333u, 0x341E2DABu)},
            {{D::kZuroradDroneClass}, 0x2BEAA0, 0x2DD3C0, demo_two_load_routine(0x34010435u, 0x341E2DD3u)},
            {{D::kZuroradTurretClass}, 0x2BEA00, 0x2E0328, demo_two_load_routine(0x34010440u, 0x341E2E03u)},
            {std::vector<uint16_t>(parts.begin(), parts.end()), 0x2BEA80, 0x2E16C0,
             demo_two_load_routine(0x34010441u, 0x341E2E16u)},
            {{g[0]}, 0x2BEA20, 0x2E24E8, demo_two_load_routine(0x34010444u, 0x341E2E24u)},
            {{g[1]}, 0x2BEA40, 0x2E8CD0, demo_two_load_routine(0x34010462u, 0x341E2E8Cu)},
            {{g[2]}, 0x2BEA60, 0x2E9B70, demo_two_load_routine(0x34010463u, 0x341E2E9Bu)},
            {{D::kZuroradHopGunnerClass}, 0x2BEAC0, 0x301158, demo_two_load_routine(0x34011023u, 0x341E3011u)},
            {{D::kZuroradHopShotClass}, 0x2BEAE0, 0x307298, demo_two_load_routine(0x34011292u, 0x341E3072u)}};
}

// The level-8 program: every class and its routine, the routines in address
// order, zero words between them (a stack-down word after each one that
// another follows, so that its body ends there).
std::vector<uint8_t> demo_zurorad_battle_reference_overlay() {
    const std::vector<DemoZuroradRoutine> routines = demo_zurorad_battle_routines();
    std::vector<uint32_t> table, code;
    const uint32_t base = routines.front().reference;
    for (size_t k = 0; k < routines.size(); ++k) {
        if (k > 0 && routines[k].reference <= routines[k - 1].reference)
            throw std::logic_error("demo level: the battle's routines out of address order");
        for (const uint16_t c : routines[k].classes) table.insert(table.end(), {c, routines[k].reference, 0});
        code.resize((routines[k].reference - base) / 4, 0);
        code.insert(code.end(), routines[k].body.begin(), routines[k].body.end());
        if (k + 1 < routines.size()) code.push_back(routines[k].body.front());
    }
    std::vector<ft::OverlaySectionSpec> sections(7);
    sections[3] = {0x1C0000, ft::word_bytes(table), 1};
    sections[6] = {base, ft::word_bytes(code), 1};
    return ft::overlay_file(sections);
}

// In the level's program: the routines over the code's filler, and the
// classes in the class table after the others.
void put_zurorad_battle_level_code(std::vector<ft::OverlaySectionSpec>& sections) {
    const std::vector<DemoZuroradRoutine> routines = demo_zurorad_battle_routines();
    for (const DemoZuroradRoutine& r : routines) demo_code_words(sections, r.here, r.body);
    std::vector<DemoClassEntry> classes;
    for (const DemoZuroradRoutine& r : routines)
        for (const uint16_t c : r.classes) classes.push_back({c, r.here});
    demo_class_table_add(sections, classes, "the gunship battle");
}

// The turret's 176-byte block: its gunships the moby rows `gunships`, no
// linked moby; the rest its set-up fills.
std::vector<uint8_t> demo_zurorad_turret_block(const std::array<int32_t, 4>& gunships) {
    namespace tp = game::manned_turret_pvar;
    std::vector<uint8_t> b(tp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    for (size_t k = 0; k < gunships.size(); ++k) word(tp::kGunships + 4 * k, gunships[k]);
    word(tp::kLinked, -1);
    return b;
}

// A gunship's block (its class's length): patrol loop `patrol`, combat loop
// `combat`, a combat step of one point, the turret's row as its target.
std::vector<uint8_t> demo_zurorad_gunship_block(uint16_t class_id, int32_t patrol, int32_t combat, int32_t turret) {
    namespace gp = game::gunship_pvar;
    const game::GunshipConfig& c = game::gunship_config(class_id);
    std::vector<uint8_t> b(c.block_size, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(gp::kPatrolPath, patrol);
    word(gp::kCombatPath, combat);
    b[gp::kCombatStep] = 1;
    word(c.target_offset, turret);
    return b;
}

// The path bomber's 160-byte block: no path (it waits), no debris cuboid,
// level byte 44 for its group.
std::vector<uint8_t> demo_zurorad_bomber_block() {
    namespace bp = game::bomber_pvar;
    std::vector<uint8_t> b(bp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(bp::kPath, -1);
    word(bp::kDebrisCuboid, -1);
    return b;
}

// The hop gunner's 528-byte block: hop path `hop` (also its region), patrol
// path `patrol`, no target link, no gun yet.
std::vector<uint8_t> demo_zurorad_hop_gunner_block(int32_t hop, int32_t patrol) {
    namespace hp = game::hop_pv;
    std::vector<uint8_t> b(game::kHopGunnerBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(hp::kHopPath, hop);
    word(hp::kRegion, hop);
    word(hp::kPatrolPath, patrol);
    word(hp::kTargetLink, -1);
    return b;
}

// The hover zapper's 564-byte block: its region `region` (a square round
// its spot), the rest its first tick fills.
std::vector<uint8_t> demo_zurorad_zapper_block(int32_t region) {
    std::vector<uint8_t> b(game::kHoverZapperBlock, 0);
    std::memcpy(b.data() + game::hover_zapper_pv::kRegion, &region, 4);
    return b;
}

// A gunship's or a part's model: a box `half` x 512 across on joint 0 and
// ten joints a unit apart along x (the parts' tables pin to joints 0 to 9),
// two sequences.
std::vector<uint8_t> demo_zurorad_gunship_class(float half) {
    const int16_t h = int16_t(half * 512.0f);
    ClassOfBoxes c;
    c.boxes = {{{int16_t(-h), int16_t(-h), int16_t(-h / 2)}, {h, h, int16_t(h / 2)}, 0, 0}};
    c.joints = 10;
    c.joint_rest = std::vector<std::array<float, 3>>(10, {0, 0, 0});
    for (size_t j = 1; j < 10; ++j) c.joint_rest[j] = {float(j % 3) * 300.0f, float(j % 2) * 300.0f, 0};
    c.sequences = 2;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 0, float(2 * h)};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The level-4 crank, float, slider and brawler; the level-3 riser -----------------
//
// Their routines lie here, over the code's filler (where the flock's and the
// rides' do: never combined), and at the units' own addresses in the level-4
// (and level-3) programs, where the level start finds them.
static_assert(D::kDedazaCrankClass == game::kDedazaCrankClass);
static_assert(D::kDedazaFloatClass == game::kDedazaFloatClass);
static_assert(D::kDedazaHolderClass == game::kDedazaValueHolderClass);
static_assert(D::kDedazaBrawlerClass == game::kDedazaBrawlerClass);
static_assert(D::kDedazaFloatRise == game::kDedazaFloatHover);
static_assert(D::kRavaziRiserRise == game::kRiserHeight);

// The four level-4 units in the level-4 program's address order, each body
// loads of constants no other routine here loads.
std::array<DemoOneClassUnit, 4> demo_dedaza_units() {
    return {{{D::kDedazaBrawlerClass, 0x2BEA00, 0x2C2270, demo_two_load_routine(0x34010340u, 0x341E2C22u)},
             {D::kDedazaCrankClass, 0x2BEA20, 0x2C6BB8, demo_two_load_routine(0x34010434u, 0x341E2C6Bu)},
             {D::kDedazaFloatClass, 0x2BEA40, 0x2CDDA0, demo_two_load_routine(0x34010481u, 0x341E2CDDu)},
             {D::kDedazaSliderClass, 0x2BEA60, 0x2D6F68, demo_two_load_routine(0x34010617u, 0x341E2D6Fu)}}};
}

DemoOneClassUnit demo_ravazi_riser_unit() {
    return {D::kRavaziRiserClass, 0x2BEA00, 0x2DCA30, demo_two_load_routine(0x34010997u, 0x341E2DCAu)};
}

// ---- The falling weather ------------------------------------------------------------
//
// Its routine lies here, over the code's filler (where the riser's does:
// never combined), and at the unit's address in the level-8 program.
static_assert(D::kZuroradWeatherClass == game::kWeatherFallClass);
DemoOneClassUnit demo_zurorad_weather_unit() {
    return {D::kZuroradWeatherClass, 0x2BEA00, 0x307CF0, demo_two_load_routine(0x34011400u, 0x341E307Cu)};
}

// The rain grid file: its width, lowest and highest height, then every cell
// 0 (the highest height, here the floor's).
std::vector<uint8_t> demo_rain_grid_file() {
    std::vector<uint8_t> b(12 + size_t(D::kRainGridWidth) * D::kRainGridRows, 0);
    const uint32_t width = D::kRainGridWidth;
    std::memcpy(b.data(), &width, 4);
    std::memcpy(b.data() + 4, &D::kFloorHeight, 4);
    std::memcpy(b.data() + 8, &D::kFloorHeight, 4);
    return b;
}

// ---- The level-7 two-position mover ---------------------------------------------------
//
// Its routine lies here, over the code's filler (where the riser's does:
// never combined), and at the unit's address in the level-7 program.
static_assert(D::kZezaduMoverClass == 1128);
DemoOneClassUnit demo_zezadu_mover_unit() {
    return {D::kZezaduMoverClass, 0x2BEA00, 0x31A9E8, demo_two_load_routine(0x34011128u, 0x341E31A9u)};
}

// Its 64-byte block: no link (so no state holds it), the end offset, the
// same speed out and back, no events, no flag, preset shut.
std::vector<uint8_t> demo_zezadu_mover_block() {
    namespace mp = game::linked_mover_pvar;
    std::vector<uint8_t> b(mp::kBlock1128, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(mp::kLink, int32_t{-1});
    put(mp::kRelease, int32_t{-1});
    put(mp::kBack, int32_t{-1});
    for (size_t k = 0; k < 3; ++k) put(mp::kEnd + 4 * k, D::kZezaduMoverEnd[k]);
    put(mp::kOutSpeed, D::kZezaduMoverSpeed);
    put(mp::kBackSpeed, D::kZezaduMoverSpeed);
    put(mp::kStartEvent, int32_t{-1});
    put(mp::kArriveEvent, int32_t{-1});
    put(mp::kFlag, int32_t{16});
    return b;
}

// ---- The level-5 hoverboard -----------------------------------------------------------
//
// Its routine lies at the unit's own address over the code's filler of the
// level's program; level 5's program is that same program, so the level
// start finds the unit there on either level.
constexpr uint32_t kDemoRoriveBoardRoutine = 0x2F87A8;
static_assert(D::kRoriveBoardClass == 439);
DemoOneClassUnit demo_rorive_board_unit() {
    return {D::kRoriveBoardClass, kDemoRoriveBoardRoutine, kDemoRoriveBoardRoutine,
            demo_two_load_routine(0x34010439u, 0x341E2F87u)};
}

// Its 84-byte block: no stay flag (it goes back to its parking place when
// the ride ends); the previous position 0, so its first tick is a warp.
std::vector<uint8_t> demo_rorive_board_block() { return std::vector<uint8_t>(game::rorive_hoverboard_pvar::kBlock, 0); }

// ---- The level-5 rocking platform and its carried prop ----------------------------------
//
// Their routines lie at the units' own addresses over the code's filler of
// the level's program; level 5's program is that same program (as the
// hoverboard's is).
static_assert(D::kRoriveRockingClass == game::kRockingPlatformClass);
static_assert(D::kRoriveRockingPropClass == game::kCarriedPropClass);
DemoOneClassUnit demo_rorive_rocking_unit() {
    return {D::kRoriveRockingClass, 0x30BDD8, 0x30BDD8, demo_two_load_routine(0x34010810u, 0x341E30BDu)};
}
DemoOneClassUnit demo_rorive_rocking_prop_unit() {
    return {D::kRoriveRockingPropClass, 0x30BF98, 0x30BF98, demo_two_load_routine(0x34010812u, 0x341E30BFu)};
}

// The code section of the level's program reaches to `end` at least: the
// filler words carried on past its end (as the nest debris' longer section
// has them).
void demo_rorive_rocking_code_reach(std::vector<ft::OverlaySectionSpec>& sections, uint32_t end) {
    for (ft::OverlaySectionSpec& s : sections) {
        if (s.address != kDemoWaterCodeBase) continue;
        while (s.address + s.data.size() < end) {
            const size_t i = s.data.size() / 4;
            const uint32_t filler = 0x34000000u | uint32_t(i >> 16 & 31) << 21 | uint32_t(i & 0xFFFF);
            for (uint32_t b = 0; b < 4; ++b) s.data.push_back(static_cast<uint8_t>(filler >> (8 * b)));
        }
        return;
    }
    throw std::logic_error("demo level: no code section for the rocking platform");
}

// The platform's 124-byte block: its motion record at 0x20, named by word 2
// (the flag word 0).
std::vector<uint8_t> demo_rorive_rocking_block() {
    std::vector<uint8_t> b(game::rocking_platform_pvar::kBlock, 0);
    const int32_t record = int32_t(game::rocking_platform_pvar::kMotion);
    std::memcpy(b.data() + 8, &record, 4);
    return b;
}

// The prop's 132-byte block: its own motion record at 0x20, named by word
// 2; its parent in row `parent`.
std::vector<uint8_t> demo_rorive_rocking_prop_block(int32_t parent) {
    namespace cp = game::carried_prop_pvar;
    std::vector<uint8_t> b(cp::kBlock, 0);
    const int32_t record = int32_t(cp::kMotion);
    std::memcpy(b.data() + 8, &record, 4);
    std::memcpy(b.data() + cp::kParent, &parent, 4);
    return b;
}

// ---- The level-5 water spouts and their switch ------------------------------------------
//
// Their routines lie at the units' own addresses (the zone's at its kind's
// level-5 address) over the code's filler of the level's program; level 5's
// program is that same program (as the rocking platform's is).
static_assert(D::kRoriveSpoutClass == game::kWaterSpoutClass);
static_assert(D::kRoriveSpoutSwitchClass == 258);
DemoOneClassUnit demo_rorive_spout_unit() {
    return {D::kRoriveSpoutClass, 0x3150F0, 0x3150F0, demo_two_load_routine(0x34010855u, 0x341E3150u)};
}
DemoOneClassUnit demo_rorive_spout_switch_unit() {
    return {D::kRoriveSpoutSwitchClass, 0x2F5200, 0x2F5200, demo_two_load_routine(0x34010258u, 0x341E2F52u)};
}

// A spout's 20-byte block: the level's first water body, linked to the
// switch in row `link`, no voice entry.
std::vector<uint8_t> demo_rorive_spout_block(int32_t link) {
    namespace sp = game::water_spout_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const int32_t body = 0, none = -1;
    std::memcpy(b.data() + sp::kBody, &body, 4);
    std::memcpy(b.data() + sp::kLink, &link, 4);
    std::memcpy(b.data() + sp::kVoiceSlot, &none, 4);
    return b;
}

// The switch's 128-byte block: the hero within D::kRoriveSpoutSwitchRadius
// of it (no path), no groups or mobys to switch, the hero watched.
std::vector<uint8_t> demo_rorive_spout_switch_block() {
    namespace zp = game::zone_pvar;
    std::vector<uint8_t> b(zp::kSize, 0);
    const int32_t none = -1;
    std::memcpy(b.data(), &none, 4);
    std::memcpy(b.data() + 4, &D::kRoriveSpoutSwitchRadius, 4);
    for (uint64_t k = 0; k < zp::kGroupSlots; ++k) std::memcpy(b.data() + zp::kGroups + 4 * k, &none, 4);
    for (uint64_t k = 0; k < zp::kMobySlots; ++k) std::memcpy(b.data() + zp::kMobys + 4 * k, &none, 4);
    return b;
}

// ---- The level-11 thrower and its orb ---------------------------------------------------
//
// Their routines lie at the units' own addresses over the code's filler of
// the level's program; level 11's program is that same program (as the
// rocking platform's level 5 is).
static_assert(D::kDadurudeThrowerClass == game::kDadurudeThrowerClass &&
              D::kDadurudeThrowerOrbClass == game::kDadurudeThrowerOrbClass);
DemoOneClassUnit demo_dadurude_thrower_unit() {
    return {D::kDadurudeThrowerClass, 0x310180, 0x310180, demo_two_load_routine(0x34011231u, 0x341E3101u)};
}
DemoOneClassUnit demo_dadurude_thrower_orb_unit() {
    return {D::kDadurudeThrowerOrbClass, 0x318B30, 0x318B30, demo_two_load_routine(0x34011297u, 0x341E318Bu)};
}

// The thrower's 480-byte block: not parked, no path, no territory; its
// knock-back's collision sphere (radius 512 / 1024 at 0.5 above its feet).
std::vector<uint8_t> demo_dadurude_thrower_block() {
    namespace tp = game::dadurude_thrower_pvar;
    std::vector<uint8_t> b(tp::kBlock, 0);
    const int32_t none = -1, radius = 512;
    const float height = 0.5f;
    std::memcpy(b.data() + tp::kStartPath, &none, 4);
    std::memcpy(b.data() + tp::kTerritory, &none, 4);
    std::memcpy(b.data() + tp::kKnock + 32, &radius, 4);
    std::memcpy(b.data() + tp::kKnock + 40, &height, 4);
    return b;
}

// ---- The level-12 manned turret and its shell ---------------------------------------------
//
// Their routines lie at the units' own addresses over the code's filler of
// the level's program; level 12's program is that same program (as the
// rocking platform's level 5 program is).
static_assert(D::kRererTurretClass == game::kRererTurretClass);
static_assert(D::kRererShellClass == game::kTurretShellClass);
DemoOneClassUnit demo_rerer_turret_unit() {
    return {D::kRererTurretClass, 0x303540, 0x303540, demo_two_load_routine(0x34011267u, 0x341E3035u)};
}
DemoOneClassUnit demo_rerer_shell_unit() {
    return {D::kRererShellClass, 0x2EF648, 0x2EF648, demo_two_load_routine(0x34010458u, 0x341E2EF6u)};
}

// The turret's 176-byte block: no watched targets, no guarded moby, the
// barrel level.
std::vector<uint8_t> demo_rerer_turret_block() {
    namespace rtp = game::rerer_turret_pvar;
    std::vector<uint8_t> b(rtp::kBlock, 0);
    const int32_t none = -1;
    for (uint64_t k = 0; k < rtp::kTargetCount; ++k) std::memcpy(b.data() + rtp::kTargets + 4 * k, &none, 4);
    std::memcpy(b.data() + rtp::kLinked, &none, 4);
    return b;
}

// ---- The level-6 bot pads ---------------------------------------------------------------
//
// Their routine lies at the unit's own address over the code's filler of the
// level's program; level 6's program is that same program (as the rocking
// platform's level 5 program is).
static_assert(D::kGadgetbotPadClass == 1302);
static_assert(D::kBotPadFanTexture == game::kBotPadFanTexture && D::kBotPadRingTexture == game::kBotPadRingTexture);
constexpr uint32_t kDemoRirizBotPadRoutine = 0x307D30;
DemoOneClassUnit demo_ririz_bot_pad_unit() {
    return {D::kGadgetbotPadClass, kDemoRirizBotPadRoutine, kDemoRirizBotPadRoutine,
            demo_two_load_routine(0x34011302u, 0x341E307Du)};
}

// A pad's 48-byte block: its first link the moby in row `other` (the other
// pad), the rest none; `count` bots to come.
std::vector<uint8_t> demo_ririz_bot_pad_block(int32_t other, uint32_t count) {
    namespace bp = game::bot_pad_pvar;
    std::vector<uint8_t> b(bp::kBlock, 0);
    const int32_t links[4] = {other, -1, -1, -1};
    std::memcpy(b.data() + bp::kLinks, links, sizeof(links));
    std::memcpy(b.data() + bp::kStartCount, &count, 4);
    return b;
}

// ---- The level-10 vendor, teleport pads and warp trigger --------------------------------
//
// Their routines lie at the units' own addresses in the level's program;
// level 10's program is that same program (as the turret's level 12 is).
// The vendor's and the pads' addresses lie over the code's filler; the
// warp trigger's lies below the code's start, which its variant lowers.
static_assert(D::kDodivVendorPrice == game::kDodivVendorFirst.price);
DemoOneClassUnit demo_dodiv_vendor_unit() {
    return {D::kDodivVendorClass, 0x2E8358, 0x2E8358, demo_two_load_routine(0x34011326u, 0x341E2E83u)};
}
DemoOneClassUnit demo_dodiv_pads_unit() {
    return {D::kDodivPadClass, 0x2BE858, 0x2BE858, demo_two_load_routine(0x34010351u, 0x341E2BE8u)};
}
DemoOneClassUnit demo_dodiv_warp_unit() {
    return {D::kDodivWarpClass, 0x298B68, 0x298B68, demo_two_load_routine(0x34010022u, 0x341E298Bu)};
}

// In the level's program: the code section starts lower, at the warp
// trigger's routine (filler words of their own, then the routine, ahead of
// the code's words), and its class follows the others in the class table.
// Nothing looks the code section up by its start after this.
void put_dodiv_warp_level_code(std::vector<ft::OverlaySectionSpec>& sections) {
    const DemoOneClassUnit u = demo_dodiv_warp_unit();
    const uint32_t start = u.here & ~0xFFu;
    size_t codes = 0;
    for (ft::OverlaySectionSpec& s : sections) {
        if (s.address == kDemoWaterCodeBase) {
            std::vector<uint8_t> ahead;
            for (uint32_t a = start; a < s.address; a += 4) {
                const uint32_t i = (a - start) / 4;
                uint32_t word = 0x34000000u | (i >> 16 & 31) << 21 | (i & 0xFFFF);
                if (a >= u.here && a < u.here + 4 * u.body.size()) word = u.body[(a - u.here) / 4];
                for (uint32_t b = 0; b < 4; ++b) ahead.push_back(static_cast<uint8_t>(word >> (8 * b)));
            }
            s.data.insert(s.data.begin(), ahead.begin(), ahead.end());
            s.address = start;
            ++codes;
        }
    }
    if (codes != 1) throw std::logic_error("demo level: no code section for the warp trigger");
    demo_class_table_add(sections, {{u.class_id, u.here}}, "the warp trigger");
}

// The vendor's 8-byte block (no cool-down) and a pad's 4-byte one, its
// partner the pad in row `partner`.
std::vector<uint8_t> demo_dodiv_vendor_block() { return std::vector<uint8_t>(game::dodiv_vendor_pvar::kBlock, 0); }
std::vector<uint8_t> demo_dodiv_pad_block(int32_t partner) {
    std::vector<uint8_t> b(game::dodiv_pads_pvar::kBlock, 0);
    std::memcpy(b.data() + game::dodiv_pads_pvar::kPartner, &partner, 4);
    return b;
}

// The warp trigger's 32-byte block: body 1 taken from the moby in row
// `body`, the hero put at cuboid `enter` (its second cuboid too, whether or
// not its group is cleared; none for the way back), no pair of mobys to
// show.
std::vector<uint8_t> demo_dodiv_warp_block(int32_t body, int32_t enter) {
    namespace wp = game::dodiv_warp_pvar;
    std::vector<uint8_t> b(wp::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + wp::kBody, &body, 4);
    std::memcpy(b.data() + wp::kReturn, &none, 4);
    std::memcpy(b.data() + wp::kEnter, &enter, 4);
    std::memcpy(b.data() + wp::kEnterAlt, &enter, 4);
    std::memcpy(b.data() + wp::kPairA, &none, 4);
    std::memcpy(b.data() + wp::kPairB, &none, 4);
    return b;
}

// ---- The level-12 hatchery and arc ---------------------------------------------------------
//
// Their routines lie at the units' own addresses over the code's filler of
// the level's program; level 12's program is that same program (as the
// turret's is).
static_assert(D::kRererHatcheryClass == game::kRererHatcheryClass && D::kRererArcClass == game::kRererArcClass);
DemoOneClassUnit demo_rerer_hatchery_unit() {
    return {D::kRererHatcheryClass, 0x307840, 0x307840, demo_two_load_routine(0x34011281u, 0x341E3078u)};
}
DemoOneClassUnit demo_rerer_arc_unit() {
    return {D::kRererArcClass, 0x302F30, 0x302F30, demo_two_load_routine(0x34011259u, 0x341E302Fu)};
}

// The hatchery's 256-byte block: the children in rows `children`, the
// other nine entries naming none, range D::kRererHatcheryRange.
std::vector<uint8_t> demo_rerer_hatchery_block(const std::array<int32_t, 3>& children) {
    namespace rhp = game::rerer_hatchery_pvar;
    std::vector<uint8_t> b(rhp::kBlock, 0);
    for (uint64_t k = 0; k < rhp::kChildCount; ++k) {
        const int32_t row = k < children.size() ? children[k] : -1;
        std::memcpy(b.data() + rhp::kChildren + 4 * k, &row, 4);
    }
    std::memcpy(b.data() + rhp::kRange, &D::kRererHatcheryRange, 4);
    return b;
}

// The arc's 9,024-byte block: bolts of D::kRererArcPoints points to the
// post in row `post`, lit, on no path and with no exclusion cuboid.
std::vector<uint8_t> demo_rerer_arc_block(int32_t post) {
    namespace rap = game::rerer_arc_pvar;
    std::vector<uint8_t> b(rap::kBlock, 0);
    const int32_t none = -1, lit = 1;
    std::memcpy(b.data() + rap::kTarget, &post, 4);
    std::memcpy(b.data() + rap::kPath, &none, 4);
    std::memcpy(b.data() + rap::kExclusion, &none, 4);
    std::memcpy(b.data() + rap::kEnabled, &lit, 4);
    std::memcpy(b.data() + rap::kPoints, &D::kRererArcPoints, 4);
    return b;
}

// ---- The level-12 gunners ----------------------------------------------------------------
//
// Their routine lies at the unit's own address over the code's filler of the
// level's program; level 12's program is that same program.
static_assert(D::kRererGunnerClass == game::kRererGunnerClass);
DemoOneClassUnit demo_rerer_gunner_unit() {
    return {D::kRererGunnerClass, 0x2E72C0, 0x2E72C0, demo_two_load_routine(0x34010294u, 0x341E2E72u)};
}

// A gunner's 672-byte block: range D::kRererGunnerRange, an approach of 25
// degrees, no marker words, path, region, alert, active or removal cuboid,
// no thinning groups.
std::vector<uint8_t> demo_rerer_gunner_block() {
    namespace rgp = game::rerer_gunner_pvar;
    std::vector<uint8_t> b(rgp::kSize, 0);
    const int32_t none = -1;
    const float approach = 25.0f;
    for (const uint64_t at : {rgp::kMirrorWord, rgp::kAngleWord, rgp::kPath, rgp::kAlertCuboid, rgp::kRegion,
                              rgp::kActiveCuboid, rgp::kRemoveCuboid})
        std::memcpy(b.data() + at, &none, 4);
    for (uint64_t i = 0; i < 4; ++i) std::memcpy(b.data() + rgp::kThinGroups + 4 * i, &none, 4);
    std::memcpy(b.data() + rgp::kRange, &D::kRererGunnerRange, 4);
    std::memcpy(b.data() + rgp::kApproach, &approach, 4);
    return b;
}

// ---- The level-12 light strips and curtain -----------------------------------------------
//
// Their routines lie at the units' own addresses over the code's filler of
// the level's program; level 12's program is that same program.
static_assert(D::kRererStripsClass == game::kRererStripsClass && D::kRererCurtainClass == game::kRererCurtainClass);
DemoOneClassUnit demo_rerer_strips_unit() {
    return {D::kRererStripsClass, 0x2EC720, 0x2EC720, demo_two_load_routine(0x34010384u, 0x341E2EC7u)};
}
DemoOneClassUnit demo_rerer_curtain_unit() {
    return {D::kRererCurtainClass, 0x3081B0, 0x3081B0, demo_two_load_routine(0x34011345u, 0x341E3081u)};
}

// The curtain's 156-byte block: linked to no moby, no hum voice, its bands
// still unjittered.
std::vector<uint8_t> demo_rerer_curtain_block() {
    namespace cp = game::rerer_curtain_pvar;
    std::vector<uint8_t> b(cp::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + cp::kLink, &none, 4);
    std::memcpy(b.data() + cp::kVoice, &none, 4);
    return b;
}

// ---- The level-13 ring beast --------------------------------------------------------------
//
// Its routine lies at the unit's own address over the code's filler of the
// level's program; level 13's program is that same program.
static_assert(D::kZidediRingBeastClass == game::kRingBeastClass);
DemoOneClassUnit demo_zidedi_ring_beast_unit() {
    return {D::kZidediRingBeastClass, 0x307E98, 0x307E98, demo_two_load_routine(0x34011262u, 0x341E307Eu)};
}

// The beast's 1088-byte block: calm range D::kZidediRingBeastRange (its
// cooldown range the same), no sense or move region, no voice.
std::vector<uint8_t> demo_zidedi_ring_beast_block() {
    namespace rbp = game::ring_beast_pvar;
    std::vector<uint8_t> b(rbp::kBlock, 0);
    const int32_t none = -1;
    for (const uint64_t at : {rbp::kSenseRegion, rbp::kMoveRegion, rbp::kVolume}) std::memcpy(b.data() + at, &none, 4);
    std::memcpy(b.data() + rbp::kRangeCalm, &D::kZidediRingBeastRange, 4);
    std::memcpy(b.data() + rbp::kRangeCooldown, &D::kZidediRingBeastRange, 4);
    return b;
}

// ---- The level-14 rail bots and the arc manager ------------------------------------------
//
// Their routines lie at the units' own addresses over the code's filler of
// the level's program; level 14's program is that same program.
static_assert(D::kVoruzizArcManagerClass == game::kArcManagerClass);
DemoOneClassUnit demo_voruziz_bot_unit() {
    return {D::kVoruzizRailBotClass, kDemoVoruzizRailBotReference, kDemoVoruzizRailBotReference,
            demo_voruziz_rail_bot_routine()};
}
DemoOneClassUnit demo_voruziz_arc_manager_unit() {
    return {D::kVoruzizArcManagerClass, 0x3039E0, 0x3039E0, demo_two_load_routine(0x34011331u, 0x341E3039u)};
}

// The bots' rail: one point every kVoruzizBotRailStep units east, each
// point's w the length of the segment it starts (the last 0), its header's
// sphere round its middle holding all of it.
formats::GrindPath demo_voruziz_bot_rail() {
    formats::GrindPath p;
    const auto& a = D::kVoruzizBotRail;
    for (size_t k = 0; k < D::kVoruzizBotRailPoints; ++k) {
        const float w = k + 1 < D::kVoruzizBotRailPoints ? D::kVoruzizBotRailStep : 0.0f;
        p.points.push_back({formats::Ps2Float::from_host(a[0] + D::kVoruzizBotRailStep * float(k)),
                            formats::Ps2Float::from_host(a[1]), formats::Ps2Float::from_host(a[2]),
                            formats::Ps2Float::from_host(w)});
    }
    const float half = 0.5f * D::kVoruzizBotRailStep * float(D::kVoruzizBotRailPoints - 1);
    const auto word = [](float v) { return std::bit_cast<uint32_t>(v); };
    p.header = {word(a[0] + half), word(a[1]), word(a[2]), word(half + 1.0f), 0};
    return p;
}

// A bed under the rail: a box kVoruzizRailBedLength long along x, a unit
// wide and 0.2 high, solid to the moby collision.
// The race's deck as it is drawn: a box kVazidaRaceDeckHalf across either
// way and half a unit thick from its origin up (the level's collision holds
// its top).
std::vector<uint8_t> demo_vazida_race_deck_class() {
    constexpr int16_t kX = int16_t(D::kVazidaRaceDeckHalf[0] * 1024.0f), kY = int16_t(D::kVazidaRaceDeckHalf[1] * 1024.0f);
    constexpr int16_t kTop = 512;
    ClassOfBoxes c;
    c.boxes = {{{int16_t(-kX), int16_t(-kY), 0}, {kX, kY, kTop}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 256, float(kX + kY)};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

std::vector<uint8_t> demo_voruziz_rail_bed_class() {
    constexpr int16_t kHalf = int16_t(D::kVoruzizRailBedLength * 512.0f), kTop = int16_t(0.2f * 1024.0f);
    ClassOfBoxes c;
    c.boxes = {{{int16_t(-kHalf), -512, 0}, {kHalf, 512, kTop}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 102, int16_t(kHalf + 200)};
    c.collision = box_collision_blob({int16_t(-kHalf), -512, 0}, {kHalf, 512, kTop}, 10);
    c.sequence_spheres = true;  // the moby collision tests its bounds first
    return class_of_boxes(c);
}

// The fly-by camera's 88-byte block: switched on, flown along level path
// `path` looking along `look` (no looked-at moby), for any hero state and
// kind once he grinds in cuboid `trigger`, kVoruzizBotFlybyTicks ticks; the
// group hand-over on, no hold volume, the group named by the moby `bot`.
std::vector<uint8_t> demo_voruziz_flyby_block(int32_t trigger, int32_t path, int32_t look, int32_t bot) {
    game::test::CameraBlob b = game::test::camera_blob(7, 1).volumes(-1, trigger, -1, -1).size(88);
    b.word(32, 1).index(36, path).index(40, -1).index(44, look).index(48, -1).index(52, -1);
    b.half(58, D::kVoruzizBotFlybyTicks).word(72, 1).index(76, -1).index(80, bot);
    return b.bytes;
}

// The race camera's 64-byte block: not yet armed, its event mobys `bots`
// (-1 none), grind path 0 each of its three race paths.
std::vector<uint8_t> demo_voruziz_race_block(const std::array<int32_t, D::kVoruzizRailBots>& bots) {
    game::test::CameraBlob b = game::test::camera_blob(7, 1).size(64);
    for (size_t k = 0; k < bots.size(); ++k) b.index(36 + 4 * k, bots[k]);
    for (size_t k = 0; k < 3; ++k) b.index(52 + 4 * k, 0);
    return b.bytes;
}

// The arc manager's block: both ribbon texture words -29 (FX texture 11).
std::vector<uint8_t> demo_voruziz_arc_manager_block() {
    std::vector<uint8_t> b(8, 0);
    const int32_t texture = int32_t(D::kGlowTexture) - 40;
    std::memcpy(b.data(), &texture, 4);
    std::memcpy(b.data() + 4, &texture, 4);
    return b;
}

// ---- The level-11 transporter pair ------------------------------------------------------
//
// Its routine lies at the unit's own address over the code's filler of the
// level's program; level 11's program is that same program (as the
// thrower's is).
static_assert(D::kDadurudeTransporterClass == game::kDadurudeTransporterClass);
DemoOneClassUnit demo_dadurude_transporter_unit() {
    return {D::kDadurudeTransporterClass, 0x2F2518, 0x2F2518, demo_two_load_routine(0x34010318u, 0x341E2F25u)};
}

// A pad's 64-byte block: the partner's row as its destination, no alternate
// destination, always shown, prompt 0, no arms yet, closed, no arrival
// sound pair.
std::vector<uint8_t> demo_dadurude_transporter_block(int32_t partner) {
    namespace tp = game::dadurude_transporter_pvar;
    std::vector<uint8_t> b(game::kDadurudeTransporterBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(tp::kDestination, partner);
    word(tp::kAlternate, -1);
    word(tp::kVisibilityGroup, -1);
    word(tp::kArrivalFirst, -1);
    word(tp::kArrivalSecond, -1);
    return b;
}

// ---- The level-10 energy curtain --------------------------------------------------------
//
// Its three routines lie at the units' own addresses over the code's filler
// of the level's program; level 10's program is that same program (as the
// thrower's level 11 is).
static_assert(D::kDodivCurtainClass == game::kDodivCurtainClass &&
              D::kDodivCurtainSheetClass == game::kDodivCurtainSheetClass &&
              D::kDodivCurtainStrandsClass == game::kDodivCurtainStrandsClass);
std::array<DemoOneClassUnit, 3> demo_dodiv_curtain_units() {
    return {{{D::kDodivCurtainClass, 0x2C9C70, 0x2C9C70, demo_two_load_routine(0x34010794u, 0x341E2C9Cu)},
             {D::kDodivCurtainSheetClass, 0x2DA2C8, 0x2DA2C8, demo_two_load_routine(0x34011067u, 0x341E2DA2u)},
             {D::kDodivCurtainStrandsClass, 0x2DCC58, 0x2DCC58, demo_two_load_routine(0x34011073u, 0x341E2DCCu)}}};
}

// The rows of the curtain's sheet and strand simulation in the moby table.
struct DemoDodivCurtainRows {
    int32_t sheet = -1, strands = -1;
};

// The controller's 84-byte block: a 4 x 4 field that does no harm, its
// sheet the partner (no state given on opening, none ending the fade), the
// strand simulation its one watched moby (blocking while it stands), the
// others out of use, a 30-tick fade.
std::vector<uint8_t> demo_dodiv_curtain_block(const DemoDodivCurtainRows& rows) {
    namespace cp = game::dodiv_curtain_pvar;
    std::vector<uint8_t> b(cp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto real = [&b](uint64_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    real(cp::kWidth, 4.0f);
    real(cp::kHeight, 4.0f);
    word(cp::kFlags, int32_t(game::dodiv_curtain_flag::kNoDamage));
    word(cp::kFadeLength, 30);
    word(cp::kPartner, rows.sheet);
    b[cp::kOpenState] = 255;
    b[cp::kEndState] = 255;
    for (uint64_t w = 0; w < cp::kWatchedCount; ++w) {
        word(cp::kWatched + 8 * w, w == 0 ? rows.strands : -1);
        b[cp::kWatched + 8 * w + 6] = 255;
    }
    return b;
}

// The sheet's 60-byte block: the strands' width, count and spacing, its
// simulation's row, no voice yet.
std::vector<uint8_t> demo_dodiv_curtain_sheet_block(const DemoDodivCurtainRows& rows) {
    namespace sp = game::dodiv_curtain_sheet_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto real = [&b](uint64_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    real(sp::kStrandWidth, D::kDodivCurtainStrandWidth);
    word(sp::kCount, D::kDodivCurtainStrandCount);
    real(sp::kSpacing, D::kDodivCurtainSpacing);
    word(sp::kStrands, rows.strands);
    word(sp::kVoice, -1);
    return b;
}

// ---- The level-13 combat ship, the boss ship and its escort fighters ----------------
//
// Their routines lie at the units' own addresses in the level's program;
// level 13's program is that same program. The ship's address lies below
// the code's base, so the code of a folder with them reaches down to
// kDemoZidediCodeBase (filler up to the base's old first word).
static_assert(D::kZidediShipClass == game::kCombatShipClass && D::kZidediBossClass == game::kVizodShipClass &&
              D::kZidediFighterClass == game::kZidediFighterClass);
constexpr uint32_t kDemoZidediCodeBase = 0x2BB000;
DemoOneClassUnit demo_zidedi_ship_unit() {
    return {D::kZidediShipClass, 0x2BB068, 0x2BB068, demo_two_load_routine(0x34010069u, 0x341E2BB0u)};
}
DemoOneClassUnit demo_zidedi_boss_unit() {
    return {D::kZidediBossClass, 0x2EB098, 0x2EB098, demo_two_load_routine(0x34010388u, 0x341E2EB0u)};
}
DemoOneClassUnit demo_zidedi_fighter_unit() {
    return {D::kZidediFighterClass, 0x2C4428, 0x2C4428, demo_two_load_routine(0x34010111u, 0x341E2C44u)};
}

// The code section moved down to kDemoZidediCodeBase: filler words (of
// their index from the new base) before the old first word, the ship's
// routine over them, and its class in the class table after the others.
// The code section moved down to `base`, as above, with the routine of
// `unit` over the filler.
void demo_code_down_to(std::vector<ft::OverlaySectionSpec>& sections, uint32_t base, const DemoOneClassUnit& unit) {
    ft::OverlaySectionSpec* code = nullptr;
    for (ft::OverlaySectionSpec& s : sections) {
        if (s.address == kDemoWaterCodeBase) code = &s;
        else if (s.address < kDemoWaterCodeBase && s.address + s.data.size() > base)
            throw std::logic_error(fmt::format("demo level: a section below the code where class {}'s routine goes", unit.class_id));
    }
    if (!code) throw std::logic_error(fmt::format("demo level: no code section for class {}", unit.class_id));
    std::vector<uint8_t> below;
    for (size_t i = 0; i < (kDemoWaterCodeBase - base) / 4; ++i) {
        const uint32_t filler = 0x34000000u | uint32_t(i >> 16 & 31) << 21 | uint32_t(i & 0xFFFF);
        for (uint32_t b = 0; b < 4; ++b) below.push_back(static_cast<uint8_t>(filler >> (8 * b)));
    }
    for (size_t k = 0; k < unit.body.size(); ++k)
        for (uint32_t b = 0; b < 4; ++b)
            below.at(unit.here - base + 4 * k + b) = static_cast<uint8_t>(unit.body[k] >> (8 * b));
    code->data.insert(code->data.begin(), below.begin(), below.end());
    code->address = base;
    demo_class_table_add(sections, {{unit.class_id, unit.here}}, fmt::format("class {}", unit.class_id));
}
void demo_zidedi_code_down(std::vector<ft::OverlaySectionSpec>& sections) {
    demo_code_down_to(sections, kDemoZidediCodeBase, demo_zidedi_ship_unit());
}

// The ship's 320-byte block: the arena cuboid `arena`, no trigger, seat,
// exit, leave or landing cuboid, no groups, no voices.
std::vector<uint8_t> demo_zidedi_ship_block(int32_t arena) {
    namespace sp = game::combat_ship_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const int32_t none = -1;
    for (const uint64_t at : {sp::kExitCuboid, sp::kLeaveCuboid, sp::kLandCuboid, sp::kSeatCuboid, sp::kTriggerCuboid,
                              sp::kEngineVoice, sp::kBoostVoice})
        std::memcpy(b.data() + at, &none, 4);
    std::memcpy(b.data() + sp::kArenaCuboid, &arena, 4);
    return b;
}

// The boss's 368-byte block: its maximum health, the five paths from
// `first_path` on, its scene id, no death cuboid, the ship in row `ship`.
std::vector<uint8_t> demo_zidedi_boss_block(int32_t first_path, int32_t ship) {
    namespace vzp = game::vizod_ship_pvar;
    std::vector<uint8_t> b(vzp::kBlock, 0);
    const auto put = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const int16_t health = D::kZidediBossHealth;
    std::memcpy(b.data() + vzp::kMaxHealth, &health, 2);
    for (int32_t k = 0; k < int32_t(D::kZidediBossPaths.size()); ++k) put(vzp::kPathSlots + 4 * uint64_t(k), first_path + k);
    put(vzp::kSceneId, D::kZidediBossScene);
    put(vzp::kDeathJoint, -1);
    put(vzp::kShipRow, ship);
    return b;
}

// A fighter's 216-byte block: its health, its loop `path`, its leader in
// row `leader`, no voice.
std::vector<uint8_t> demo_zidedi_fighter_block(int32_t path, int32_t leader) {
    namespace zfp = game::zidedi_fighter_pvar;
    std::vector<uint8_t> b(zfp::kBlock, 0);
    const auto put = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const int16_t health = D::kZidediFighterHealth;
    const float full = float(health);
    std::memcpy(b.data() + zfp::kHealth, &full, 4);
    std::memcpy(b.data() + zfp::kStartHealth, &health, 2);
    put(zfp::kPath, path);
    put(zfp::kLeader, leader);
    put(zfp::kEngineVoice, -1);
    return b;
}

// ---- The level-13 arena director, its fire pod and its lift ------------------------------
//
// Their routines lie at the units' own addresses in the level's program;
// level 13's program is that same program. The lift's address lies below
// the combat ship's, so the code of a folder with them reaches down to
// kDemoZidediArenaCodeBase, the ship's routine over the filler.
static_assert(D::kZidediArenaClass == game::kZidediArenaDirectorClass &&
              D::kZidediFirePodClass == game::kZidediFirePodClass &&
              D::kZidediFireballClass == game::kZidediFireballClass &&
              D::kZidediArenaLiftClass == game::kZidediLiftClass && D::kZidediBossClass == game::kZidediArenaBossClass);
constexpr uint32_t kDemoZidediArenaCodeBase = 0x2B3000;
std::vector<DemoOneClassUnit> demo_zidedi_arena_units() {
    return {{D::kZidediArenaClass, 0x30B628, 0x30B628, demo_two_load_routine(0x34011353u, 0x341E30B6u)},
            {D::kZidediFirePodClass, 0x307B10, 0x307B10, demo_two_load_routine(0x34011261u, 0x341E307Bu)},
            {D::kZidediFireballClass, 0x30C3B8, 0x30C3B8, demo_two_load_routine(0x34011634u, 0x341E30C3u)}};
}
DemoOneClassUnit demo_zidedi_arena_lift_unit() {
    return {D::kZidediArenaLiftClass, 0x2B39E0, 0x2B39E0, demo_two_load_routine(0x34010021u, 0x341E2B39u)};
}

// The rows of the director's mobys in the moby table (-1 none).
struct DemoZidediArenaRows {
    int32_t escort = -1, boss = -1, ship = -1;
};

// The director's 36-byte block: the arena volume `volume`, the arrival
// marker `marker`, no blocker, the escort, the boss and the hero's ship in
// `rows`; the unused words -1.
std::vector<uint8_t> demo_zidedi_arena_block(int32_t volume, int32_t marker, const DemoZidediArenaRows& rows) {
    namespace ap = game::zidedi_arena_director_pvar;
    std::vector<uint8_t> b(ap::kBlock, 0);
    const auto put = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    for (uint64_t at = 0; at < ap::kBlock; at += 4) put(at, -1);
    put(ap::kArena, volume);
    put(ap::kMarker, marker);
    put(ap::kEscort, rows.escort);
    put(ap::kBoss, rows.boss);
    put(ap::kShip, rows.ship);
    return b;
}

// The pod's 116-byte block: its health D::kZidediFirePodHealth.
std::vector<uint8_t> demo_zidedi_fire_pod_block() {
    std::vector<uint8_t> b(game::zidedi_fire_pod_pvar::kBlock, 0);
    std::memcpy(b.data() + game::zidedi_fire_pod_pvar::kHealth, &D::kZidediFirePodHealth, 4);
    return b;
}

// The lift's 128-byte block: its motion record at 32, named by word 2; its
// heights A and B; no travel voice.
std::vector<uint8_t> demo_zidedi_arena_lift_block() {
    namespace lp = game::zidedi_lift_pvar;
    std::vector<uint8_t> b(lp::kBlock, 0);
    const int32_t record = int32_t(lp::kMotion), none = -1;
    std::memcpy(b.data() + 8, &record, 4);
    std::memcpy(b.data() + lp::kHeightA, &D::kZidediArenaLiftHigh, 4);
    std::memcpy(b.data() + lp::kHeightB, &D::kZidediArenaLiftLow, 4);
    std::memcpy(b.data() + lp::kVoice, &none, 4);
    return b;
}

// ---- The level-11 combat ship -------------------------------------------------------------
//
// Its routine lies at the unit's own address over the code's filler of the
// level's program; level 11's program is that same program.
static_assert(D::kDadurudeShipClass == game::kDadurudeShipClass && D::kDadurudeShipItem == game::kDadurudeShipItem);
DemoOneClassUnit demo_dadurude_ship_unit() {
    return {D::kDadurudeShipClass, 0x313290, 0x313290, demo_two_load_routine(0x34011242u, 0x341E3132u)};
}

// The ship's 308-byte block: no exit, leave or arena cuboid, no target
// group, a fighter group outside a signed byte (it launches nothing), no
// voices.
std::vector<uint8_t> demo_dadurude_ship_block() {
    namespace sp = game::dadurude_ship_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const int32_t none = -1, no_launch = 1000;
    for (const uint64_t at : {sp::kExitCuboid, sp::kLeaveCuboid, sp::kArenaCuboid}) std::memcpy(b.data() + at, &none, 4);
    std::memcpy(b.data() + sp::kFighterGroup, &no_launch, 4);
    const int16_t none16 = -1;
    for (const uint64_t at : {sp::kTargetGroup, sp::kEngineVoice, sp::kSecondVoice}) std::memcpy(b.data() + at, &none16, 2);
    return b;
}

// ---- The level-11 panel door, its controller zone and the hidden pickup --------------
//
// Their routines lie at the units' own addresses (the zone's at its kind's
// address, as the water spouts' switch has it) over the code's filler of the
// level's program; level 11's program is that same program.
static_assert(D::kDadurudeDoorClass == game::kDadurudePanelDoorClass &&
              D::kDadurudeDoorPanelClass == game::kDadurudeDoorPanelClass &&
              D::kDadurudeDoorHeldState == game::kDadurudeDoorHeroHold);
DemoOneClassUnit demo_dadurude_door_unit() {
    return {D::kDadurudeDoorClass, 0x30D800, 0x30D800, demo_two_load_routine(0x34011157u, 0x341E30D8u)};
}
DemoOneClassUnit demo_dadurude_hidden_pickup_unit() {
    return {D::kDadurudeHiddenPickupClass, 0x2CB668, 0x2CB668, demo_two_load_routine(0x34010023u, 0x341E2CB6u)};
}

// The level-5 program with the zone's routine beside the sea's: the zone's
// kind is found by its words there.
std::vector<uint8_t> demo_dadurude_door_reference_overlay() {
    const std::array<DemoOneClassUnit, 2> units = {demo_rorive_spout_switch_unit(), demo_sea_reference_unit()};
    return demo_units_reference_overlay(units);
}

// The door's 124-byte block: no panels yet (it spawns them), the controller
// in row `controller`, the camera's cuboids `from` and `to`, closed.
std::vector<uint8_t> demo_dadurude_door_block(int32_t controller, int32_t from, int32_t to) {
    namespace dp = game::dadurude_panel_door_pvar;
    std::vector<uint8_t> b(dp::kBlock, 0);
    const int32_t none = -1;
    for (uint64_t k = 0; k < game::kDadurudeDoorPanels; ++k) std::memcpy(b.data() + dp::kPanels + 4 * k, &none, 4);
    std::memcpy(b.data() + dp::kController, &controller, 4);
    std::memcpy(b.data() + dp::kCameraFrom, &from, 4);
    std::memcpy(b.data() + dp::kCameraTo, &to, 4);
    return b;
}

// ---- The level-12 checkpoint box --------------------------------------------------------
//
// Its routine lies at the unit's own address over the code's filler of the
// level's program; level 12's program is that same program.
static_assert(D::kRererCheckpointClass == game::kRererCheckpointClass);
DemoOneClassUnit demo_rerer_checkpoint_unit() {
    return {D::kRererCheckpointClass, 0x3093C8, 0x3093C8, demo_two_load_routine(0x34011404u, 0x341E3093u)};
}

// The box's 12-byte block: its cuboid `box`, its number, no level flow.
std::vector<uint8_t> demo_rerer_checkpoint_block(int32_t box) {
    namespace cp = game::rerer_checkpoint_pvar;
    std::vector<uint8_t> b(cp::kBlock, 0);
    const int32_t number = D::kRererCheckpointNumber, none = -1;
    std::memcpy(b.data() + cp::kCuboid, &box, 4);
    std::memcpy(b.data() + cp::kNumber, &number, 4);
    std::memcpy(b.data() + cp::kRequest, &none, 4);
    return b;
}

// ---- The level-15 guards and their alarm station --------------------------------------
//
// Their routines lie at the units' own addresses in the level's program;
// level 15's program is that same program. The guard's address lies far
// below the code's base, so the code of a folder with them reaches down to
// kDemoRaroviCodeBase (filler up to the base's old first word).
static_assert(D::kRaroviGuardClass == game::kRaroviGuardClass && D::kRaroviAlarmClass == game::kRaroviAlarmClass &&
              D::kRaroviShotClass == game::kRaroviGuardShotClass);
constexpr uint32_t kDemoRaroviCodeBase = 0x297000;
DemoOneClassUnit demo_rarovi_guard_unit() {
    return {D::kRaroviGuardClass, 0x2979D8, 0x2979D8, demo_two_load_routine(0x34010044u, 0x341E2979u)};
}
DemoOneClassUnit demo_rarovi_alarm_unit() {
    return {D::kRaroviAlarmClass, 0x2CB4C8, 0x2CB4C8, demo_two_load_routine(0x34010408u, 0x341E2CB4u)};
}
DemoOneClassUnit demo_rarovi_shot_unit() {
    return {D::kRaroviShotClass, 0x2E4380, 0x2E4380, demo_two_load_routine(0x34010934u, 0x341E2E43u)};
}

// ---- The level-4 logger ---------------------------------------------------------------
//
// Its routine lies at the unit's own address in the level's program, just
// below the code's base, so the code of a folder with it reaches down to
// kDemoLoggerCodeBase; level 4's program is that same program.
static_assert(D::kDedazaLoggerClass == game::kDedazaLoggerUnitClass &&
              D::kDedazaLoggerPartnerClass == game::kDedazaLoggerPartnerClass);
constexpr uint32_t kDemoLoggerCodeBase = 0x2BA000;
DemoOneClassUnit demo_dedaza_logger_unit() {
    return {D::kDedazaLoggerClass, 0x2BA520, 0x2BA520, demo_two_load_routine(0x34010217u, 0x341E2BA5u)};
}

// Its block: the path `path` from its first point, the trigger cuboid
// `trigger`, sight D::kDedazaLoggerSight, start mode 0 (it idles at its
// post); every other field 0 (no partner yet: it spawns its own).
std::vector<uint8_t> demo_dedaza_logger_block(int32_t path, int32_t trigger) {
    namespace lp = game::dedaza_logger_pvar;
    std::vector<uint8_t> b(lp::kUnitBlock, 0);
    std::memcpy(b.data() + lp::kPath, &path, 4);
    std::memcpy(b.data() + lp::kTrigger, &trigger, 4);
    std::memcpy(b.data() + lp::kSight, &D::kDedazaLoggerSight, 4);
    return b;
}

// The bomb dropper's and its bomb's routines, at their own addresses too.
static_assert(D::kRaroviBombDropperClass == game::kRaroviBombDropperClass && D::kRaroviBombClass == game::kRaroviBombClass);
DemoOneClassUnit demo_rarovi_dropper_unit() {
    return {D::kRaroviBombDropperClass, 0x2EABD8, 0x2EABD8, demo_two_load_routine(0x34011394u, 0x341E2EABu)};
}
DemoOneClassUnit demo_rarovi_bomb_unit() {
    return {D::kRaroviBombClass, 0x2E7F68, 0x2E7F68, demo_two_load_routine(0x34011257u, 0x341E2E7Fu)};
}

// The dropper's 8-byte block: no frames counted yet, its first delay.
std::vector<uint8_t> demo_rarovi_dropper_block() {
    namespace dp = game::rarovi_bomb_dropper_pvar;
    std::vector<uint8_t> b(dp::kBlock, 0);
    std::memcpy(b.data() + dp::kFirstDelay, &D::kRaroviDropperDelay, 4);
    return b;
}

// ---- The level-15 shock pool, its floor switch and the story trigger ---------------------
//
// The pool's and the trigger's routines lie at the units' own addresses in
// the level's program, which is also the level-15 program; the floor
// switch's over the code's filler here and at the switch's own address in
// the level-5 program, beside the sea's.
static_assert(D::kRaroviPoolClass == game::kShockPoolClass && D::kRaroviPoolPadClass == game::kShockPoolPadClass &&
              D::kRaroviStoryClass == game::kRaroviStoryTriggerClass);
DemoOneClassUnit demo_rarovi_pool_unit() {
    return {D::kRaroviPoolClass, 0x2D6810, 0x2D6810, demo_two_load_routine(0x34010655u, 0x341E2D68u)};
}
DemoOneClassUnit demo_rarovi_story_unit() {
    return {D::kRaroviStoryClass, 0x2EB4C0, 0x2EB4C0, demo_two_load_routine(0x34011419u, 0x341E2EB4u)};
}
DemoOneClassUnit demo_floor_switch_unit() {
    return {D::kRaroviPoolPadClass, 0x2BEC80, 0x30C5B0, demo_two_load_routine(0x34010830u, 0x341E30C5u)};
}

// The level-5 program with the floor switch's routine beside the sea's.
std::vector<uint8_t> demo_floor_switch_reference_overlay() {
    const std::array<DemoOneClassUnit, 2> units = {demo_floor_switch_unit(), demo_sea_reference_unit()};
    return demo_units_reference_overlay(units);
}

// The rows of the pool and its switch in the moby table.
struct DemoRaroviPoolRows {
    int32_t pool = -1, pad = -1;
};

// The indices of the pool's cuboids and of the trigger's among the level's.
struct DemoRaroviPoolCuboids {
    int32_t presence = -1, zone = -1, water = -1, chain = -1, entry = -1, arrival = -1;
};

// A cuboid round `c` of half sides `half`.
formats::ShapeRecord demo_rarovi_box(const std::array<float, 3>& c, const std::array<float, 3>& half) {
    formats::ShapeRecord r = game::test::cuboid_at(c[0], c[1], c[2]);
    game::test::put_shape_float(r, 64, 1.0f / half[0]);
    game::test::put_shape_float(r, 84, 1.0f / half[1]);
    game::test::put_shape_float(r, 104, 1.0f / half[2]);
    return r;
}

// The pool's cuboids (its presence, its strike zone over the water pool,
// its water cuboid centred on the water's surface, its chain's points) and
// the trigger's entry and arrival cuboids, from index `first` on.
std::vector<formats::ShapeRecord> demo_rarovi_pool_cuboids(DemoRaroviPoolCuboids& at, int32_t first) {
    std::vector<formats::ShapeRecord> out;
    const float h = D::kRaroviPoolPresenceHalf;
    at.presence = first + int32_t(out.size());
    out.push_back(demo_rarovi_box(D::kRaroviPoolPresence, {h, h, h}));
    const float cx = (D::kPoolMin[0] + D::kPoolMax[0]) / 2, cy = (D::kPoolMin[1] + D::kPoolMax[1]) / 2;
    const std::array<float, 3> half = {(D::kPoolMax[0] - D::kPoolMin[0]) / 2, (D::kPoolMax[1] - D::kPoolMin[1]) / 2,
                                       4.0f};
    at.zone = first + int32_t(out.size());
    out.push_back(demo_rarovi_box({cx, cy, D::kPoolFloor + 2.0f}, half));
    at.water = first + int32_t(out.size());
    out.push_back(demo_rarovi_box({cx, cy, D::kWaterHeight}, half));
    at.chain = first + int32_t(out.size());
    for (const auto& c : D::kRaroviPoolChain) out.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    at.entry = first + int32_t(out.size());
    out.push_back(game::test::cuboid_at(D::kRaroviStoryEntry[0], D::kRaroviStoryEntry[1], D::kRaroviStoryEntry[2]));
    at.arrival = first + int32_t(out.size());
    out.push_back(game::test::cuboid_at(D::kRaroviStoryArrival[0], D::kRaroviStoryArrival[1], D::kRaroviStoryArrival[2]));
    return out;
}

// The pool's 300-byte block: its one switch the pad in row `pad`, its
// switched-off seconds, one strike zone, one water cuboid, one chain of
// three points, no lights, no reset cuboids, no voices and no point light.
std::vector<uint8_t> demo_rarovi_pool_block(const DemoRaroviPoolRows& rows, const DemoRaroviPoolCuboids& at) {
    namespace pp = game::shock_pool_pvar;
    std::vector<uint8_t> b(pp::kBlock, 0);
    const auto put = [&b](uint64_t offset, int32_t v) { std::memcpy(b.data() + offset, &v, 4); };
    for (uint64_t k = 0; k < 4; ++k) put(pp::kSwitches + 4 * k, k == 0 ? rows.pad : -1);
    std::memcpy(b.data() + pp::kOffSeconds, &D::kRaroviPoolOffSeconds, 4);
    for (uint64_t k = 0; k < 12; ++k) put(pp::kStrikeZones + 4 * k, k == 0 ? at.zone : -1);
    for (uint64_t k = 0; k < 4; ++k) put(pp::kWater + 4 * k, k == 0 ? at.water : -1);
    put(pp::kResetA, -1);
    for (uint64_t k = 0; k < 3; ++k) put(pp::kLights + 4 * k, -1);
    for (const uint64_t v : {pp::kVoiceA, pp::kVoiceB}) put(v, -1);
    for (uint64_t k = 0; k < 24; ++k)
        put(pp::kChains + 4 * k, k < D::kRaroviPoolChain.size() ? at.chain + int32_t(k) : -1);
    put(pp::kLightSlot, -1);
    put(pp::kPresence, at.presence);
    put(pp::kResetB, -1);
    return b;
}

// The floor switch's 16-byte block: no path, no respawn group counting.
std::vector<uint8_t> demo_floor_switch_block() {
    std::vector<uint8_t> b(game::floor_switch_pvar::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + game::floor_switch_pvar::kPath, &none, 4);
    return b;
}

// The trigger's 16-byte block: its entry and arrival cuboids, the pool in
// row `pool` the moby that must be switched off first.
std::vector<uint8_t> demo_rarovi_story_block(int32_t pool, const DemoRaroviPoolCuboids& at) {
    namespace sp = game::rarovi_story_trigger_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    std::memcpy(b.data() + sp::kEntry, &at.entry, 4);
    std::memcpy(b.data() + sp::kArrival, &at.arrival, 4);
    std::memcpy(b.data() + sp::kPrerequisite, &pool, 4);
    return b;
}

// The barrier's and the beam mover's routines lie at the units' own
// addresses in the level's program, far below the code's base: the code of
// a folder with them reaches down to kDemoRaroviFieldsCodeBase.
static_assert(D::kRaroviBarrierClass == game::kBarrierFieldClass && D::kRaroviBeamMoverClass == game::kBeamMoverClass &&
              D::kRaroviBarrierTexture == game::kBarrierFieldTexture);
constexpr uint32_t kDemoRaroviFieldsCodeBase = 0x2A2000;
DemoOneClassUnit demo_rarovi_barrier_unit() {
    return {D::kRaroviBarrierClass, 0x2A2BF0, 0x2A2BF0, demo_two_load_routine(0x34010078u, 0x341E2A2Bu)};
}
DemoOneClassUnit demo_rarovi_beam_mover_unit() {
    return {D::kRaroviBeamMoverClass, 0x2A6E68, 0x2A6E68, demo_two_load_routine(0x34010123u, 0x341E2A6Eu)};
}

// The barrier's 24-byte block: no contact point yet, no link, not fading.
std::vector<uint8_t> demo_rarovi_barrier_block() {
    namespace bp = game::barrier_field_pvar;
    std::vector<uint8_t> b(bp::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + bp::kLink, &none, 4);
    return b;
}

// The beam mover's 52-byte block: a wheel (kind 0) of its radius and
// speed from phase 0; its centre and heading are taken when it is placed.
std::vector<uint8_t> demo_rarovi_beam_mover_block() {
    namespace bp = game::beam_mover_pvar;
    std::vector<uint8_t> b(bp::kBlock, 0);
    std::memcpy(b.data() + bp::kRadius, &D::kRaroviBeamMoverRadius, 4);
    std::memcpy(b.data() + bp::kSpeed, &D::kRaroviBeamMoverSpeed, 4);
    return b;
}

// ---- The level-15 timed panels and their door -------------------------------------------
//
// The panels' routine lies at the unit's own address in the level's
// program, which is also the level-15 program; the door's far below the
// code's base: the code of a folder with them reaches down to
// kDemoRaroviPanelsCodeBase.
static_assert(D::kRaroviPanelClass == game::kRaroviTimedPanelClass && D::kRaroviPanelDoorClass == game::kRaroviDoorClass);
constexpr uint32_t kDemoRaroviPanelsCodeBase = 0x29A000;
DemoOneClassUnit demo_rarovi_panel_unit() {
    return {D::kRaroviPanelClass, 0x2E5958, 0x2E5958, demo_two_load_routine(0x34011209u, 0x341E2E59u)};
}
DemoOneClassUnit demo_rarovi_panel_door_unit() {
    return {D::kRaroviPanelDoorClass, 0x29AFF0, 0x29AFF0, demo_two_load_routine(0x34010067u, 0x341E29AFu)};
}

// A panel's 32-byte block: nothing pressed, the attempt's limit in frames,
// not restored from the destroyed sets.
std::vector<uint8_t> demo_rarovi_panel_block() {
    namespace pp = game::rarovi_timed_panel_pvar;
    std::vector<uint8_t> b(pp::kBlock, 0);
    std::memcpy(b.data() + pp::kLimit, &D::kRaroviPanelLimit, 4);
    return b;
}

// The door's 44-byte block: linked to the panel in row `panel`, no opening
// or keep-open cuboid, no voice, its slide, not one-shot.
std::vector<uint8_t> demo_rarovi_panel_door_block(int32_t panel) {
    namespace dp = game::rarovi_door_pvar;
    std::vector<uint8_t> b(dp::kBlock, 0);
    const int32_t none = -1;
    for (const uint64_t at : {dp::kOpenCuboid, dp::kKeepCuboid, dp::kVoice}) std::memcpy(b.data() + at, &none, 4);
    std::memcpy(b.data() + dp::kLink, &panel, 4);
    std::memcpy(b.data() + dp::kDistance, &D::kRaroviPanelDoorSlide, 4);
    return b;
}

// A panel's class: a flat box 1 unit across, its joint 0 kRaroviPanelReach
// above the base (the panel's reach).
std::vector<uint8_t> demo_rarovi_panel_class() {
    ClassOfBoxes c;
    c.boxes = {{{-512, -512, 0}, {512, 512, 100}, 0, 0}};
    c.joints = 1;
    c.joint_rest = {{0.0f, 0.0f, D::kRaroviPanelReach * 1024.0f}};
    c.joint_lists = {{{0}, {}}};
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 100, 1024};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The level-15 giant pad and the giant ---------------------------------------------
//
// The pad's routine lies at the unit's own address in the level's program,
// which is also the level-15 program; the giant has none of its own (the
// hero drives it once he is inside).
static_assert(D::kRaroviGiantPadClass == game::kRaroviGiantPadClass);
DemoOneClassUnit demo_rarovi_giant_pad_unit() {
    return {D::kRaroviGiantPadClass, 0x2ED068, 0x2ED068, demo_two_load_routine(0x34011451u, 0x341E2ED0u)};
}

// The pad's 108-byte block: the giant in row `giant`, the word after it
// (which the pad clears at start-up) 0.
std::vector<uint8_t> demo_rarovi_giant_pad_block(int32_t giant) {
    namespace gp = game::rarovi_giant_pad_pvar;
    std::vector<uint8_t> b(gp::kCleared + 4, 0);
    std::memcpy(b.data() + gp::kGiant, &giant, 4);
    return b;
}

// ---- The level-15 hover gunship and jet bot ------------------------------------------------
//
// Their routines lie at the units' own addresses in the level's program,
// which is also the level-15 program; their riders' and shots' classes have
// none there.
static_assert(D::kRaroviGunshipClass == game::kRaroviHoverClass && D::kRaroviJetBotClass == game::kRaroviJetBotClass &&
              D::kRaroviGunshipShotClass == game::kRaroviHoverShotClass &&
              D::kRaroviGunshipRiderClass == game::kDroneRiderClass);
DemoOneClassUnit demo_rarovi_gunship_unit() {
    return {D::kRaroviGunshipClass, 0x2C5630, 0x2C5630, demo_two_load_routine(0x34010233u, 0x341E2C56u)};
}
DemoOneClassUnit demo_rarovi_jet_bot_unit() {
    return {D::kRaroviJetBotClass, 0x2CF3A8, 0x2CF3A8, demo_two_load_routine(0x34010491u, 0x341E2CF3u)};
}

// The gunship's 436-byte block: its post region `post`, no wake group,
// approach path or wake view, its hidden sight range, giant-only, alive;
// its rider made on its first tick.
std::vector<uint8_t> demo_rarovi_gunship_block(int32_t post) {
    namespace hp = game::rarovi_hover_pvar;
    std::vector<uint8_t> b(hp::kBlock, 0);
    const int32_t none = -1, giant_only = 1;
    for (const uint64_t at : {hp::kWakeGroup, hp::kApproach, hp::kWakeView}) std::memcpy(b.data() + at, &none, 4);
    std::memcpy(b.data() + hp::kPost, &post, 4);
    std::memcpy(b.data() + hp::kHiddenSight, &D::kRaroviGunshipHiddenSight, 4);
    std::memcpy(b.data() + hp::kGiantOnly, &giant_only, 4);
    b[hp::kAlive] = 1;
    return b;
}

// The jet bot's 672-byte block: its approach path `path` and wake cuboid
// `wake`, no jump sets, wake group or guard area, a sight range of 60, its
// rest after a salvo.
std::vector<uint8_t> demo_rarovi_jet_bot_block(int32_t path, int32_t wake) {
    namespace jp = game::rarovi_jet_bot_pvar;
    std::vector<uint8_t> b(jp::kBlock, 0);
    const int32_t none = -1;
    const float sight = 60.0f;
    for (const uint64_t at : {jp::kJumpSetA, jp::kJumpSetB, jp::kWakeGroup, jp::kGuardArea, jp::kJetVoice})
        std::memcpy(b.data() + at, &none, 4);
    std::memcpy(b.data() + jp::kApproach, &path, 4);
    std::memcpy(b.data() + jp::kWakeView, &wake, 4);
    std::memcpy(b.data() + jp::kSight, &sight, 4);
    std::memcpy(b.data() + jp::kRestSeconds, &D::kRaroviJetBotRest, 4);
    return b;
}

// ---- The level-15 swing door --------------------------------------------------------------
//
// Its routine lies at the unit's own address in the level's program, far
// below the code's base: the code of a folder with it reaches down to
// kDemoRaroviSwingDoorCodeBase.
static_assert(D::kRaroviSwingDoorClass == game::kRaroviSwingDoorClass);
constexpr uint32_t kDemoRaroviSwingDoorCodeBase = 0x2A3000;
DemoOneClassUnit demo_rarovi_swing_door_unit() {
    return {D::kRaroviSwingDoorClass, 0x2A3BA8, 0x2A3BA8, demo_two_load_routine(0x34010093u, 0x341E2A3Bu)};
}

// The door's 28-byte block: the opening volume `volume`, no holding volume,
// shut, not mirrored, no switch link, no voice yet.
std::vector<uint8_t> demo_rarovi_swing_door_block(int32_t volume) {
    namespace sp = game::rarovi_swing_door_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + sp::kOpenVolume, &volume, 4);
    std::memcpy(b.data() + sp::kHoldVolume, &none, 4);
    std::memcpy(b.data() + sp::kSwitch, &none, 4);
    return b;
}

// ---- The level-15 wave pool ---------------------------------------------------------------
//
// Its routine lies at the unit's own address in the level's program, which
// is also the level-15 program.
static_assert(D::kRaroviWavePoolClass == game::wave_mesh_params[2].class_id &&
              D::kRaroviWaveTexture == game::kWaveMeshTexture);
DemoOneClassUnit demo_rarovi_wave_pool_unit() {
    return {D::kRaroviWavePoolClass, 0x2EDF58, 0x2EDF58, demo_two_load_routine(0x34011565u, 0x341E2EDFu)};
}

// Level 15's water strips in one section from the first table to the end
// of the last: every strip's vertices and texture pairs 0 but the wave
// pool's, whose band runs its columns along x, two vertices a column (y
// at minus and plus half the width), u rising kRaroviWavePoolRepeat a
// column, v 0 and 1.
ft::OverlaySectionSpec demo_rarovi_wave_strips() {
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (const game::WaveMeshParams& e : game::wave_mesh_params) {
        if (e.level != 15) continue;
        for (const game::WaveMeshPart& part : e.parts) {
            lo = std::min({lo, part.points, part.pairs});
            hi = std::max({hi, part.points + 12 * part.count, part.pairs + 8 * part.count});
        }
    }
    const game::WaveMeshPart& pool = game::wave_mesh_params[2].parts[0];
    if (pool.count != 2 * D::kRaroviWavePoolColumns) throw std::logic_error("demo level: the wave pool's strip");
    formats::testing::ByteBuilder b;
    b.put_u32(hi - lo - 4, 0);
    const float half = D::kRaroviWavePoolWidth / 2;
    for (size_t c = 0; c < D::kRaroviWavePoolColumns; ++c)
        for (size_t side = 0; side < 2; ++side) {
            const size_t k = 2 * c + side;
            const float x = float(c) - float(D::kRaroviWavePoolColumns - 1) / 2;
            b.put_f32(pool.points - lo + 12 * k, x).put_f32(pool.points - lo + 12 * k + 4, side == 0 ? -half : half);
            b.put_f32(pool.pairs - lo + 8 * k, D::kRaroviWavePoolRepeat * float(c))
                .put_f32(pool.pairs - lo + 8 * k + 4, float(side));
        }
    return {lo, b.bytes(), 1};
}

// ---- The level-16 zuvovuzaz host -----------------------------------------------------
//
// Its routine lies at the unit's own address in the level's program, which
// is also the level-16 program.
static_assert(D::kVazidaHostClass == game::kZuvovuzazHostClass);
DemoOneClassUnit demo_vazida_host_unit() {
    return {D::kVazidaHostClass, 0x2E6808, 0x2E6808, demo_two_load_routine(0x34011455u, 0x341E2E68u)};
}

// Its 480-byte block: the interaction block set up by its first tick, no
// moby groups in either set.
std::vector<uint8_t> demo_vazida_host_block() {
    namespace hp = game::zuvovuzaz_host_pvar;
    std::vector<uint8_t> b(hp::kBlock, 0);
    const int32_t none = -1;
    for (uint64_t k = 0; k < 16; ++k) std::memcpy(b.data() + hp::kFirstGroups + 4 * k, &none, 4);
    for (uint64_t k = 0; k < 8; ++k) std::memcpy(b.data() + hp::kSecondGroups + 4 * k, &none, 4);
    return b;
}

// ---- The level-16 lift ---------------------------------------------------------------
//
// Its routine lies at the unit's own address in the level's program, which
// is also the level-16 program.
static_assert(D::kVazidaLiftClass == game::kVazidaLiftClass);
DemoOneClassUnit demo_vazida_lift_unit() {
    return {D::kVazidaLiftClass, 0x2E7F80, 0x2E7F80, demo_two_load_routine(0x34011826u, 0x341E2E7Fu)};
}

// Its 192-byte block: the motion record at 96 (named by word 2, the ride
// record the hero rides), the shaft (the level's first cylinder) at 160,
// the glow rings' offset and spacing at 184 and 188.
std::vector<uint8_t> demo_vazida_lift_block() {
    namespace lp = game::vazida_lift_pvar;
    std::vector<uint8_t> b(lp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto real = [&b](uint64_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    word(8, int32_t(lp::kMotion));
    word(lp::kShaft, 0);
    real(lp::kRingOffset, D::kVazidaLiftRingOffset);
    real(lp::kRingSpacing, D::kVazidaLiftRingSpacing);
    return b;
}

// ---- The level-16 conveyor -----------------------------------------------------------
//
// Its routine lies at the unit's own address in the level's program, which
// is also the level-16 program; the pieces, of its class, run it too.
static_assert(D::kVazidaConveyorClass == game::kVazidaConveyorClass);
DemoOneClassUnit demo_vazida_conveyor_unit() {
    return {D::kVazidaConveyorClass, 0x2C9878, 0x2C9878, demo_two_load_routine(0x34010471u, 0x341E2C98u)};
}

// The conveyor's 128-byte block (a belt is drawn only from a block longer
// than the 120 bytes it runs on): its push record at 32 (named by word 2,
// the ride record the hero rides), the belt cuboid and its two ends; a
// piece's block is the push record's 96 bytes alone (too short to run the
// belt, long enough to take the push).
std::vector<uint8_t> demo_vazida_belt_block(int32_t belt, int32_t west, int32_t east) {
    namespace cp = game::vazida_conveyor_pvar;
    std::vector<uint8_t> b(cp::kBlock + 8, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(8, int32_t(cp::kPush));
    word(cp::kBelt, belt);
    word(cp::kForwardEnd, east);
    word(cp::kBackwardEnd, west);
    word(cp::kVoice, -1);
    return b;
}
std::vector<uint8_t> demo_vazida_belt_piece_block() {
    std::vector<uint8_t> b(96, 0);
    const int32_t push = int32_t(game::vazida_conveyor_pvar::kPush);
    std::memcpy(b.data() + 8, &push, 4);
    return b;
}

// The belt's cuboid (kVazidaBeltHalf along x, the plates' 1.5 across, its
// top face just over them) and its two ends, 4 units a side.
std::array<formats::ShapeRecord, 3> demo_vazida_belt_cuboids() {
    const auto& c = D::kVazidaBeltCentre;
    formats::ShapeRecord belt = game::test::cuboid_at(c[0], c[1], c[2]);
    const std::array<float, 3> half = {D::kVazidaBeltHalf, 1.5f, 0.13f};
    for (size_t k = 0; k < 3; ++k) {
        game::test::put_shape_float(belt, 20 * k, half[k]);
        game::test::put_shape_float(belt, 64 + 20 * k, 1.0f / half[k]);
    }
    const auto& w = D::kVazidaBeltWestEnd;
    const auto& e = D::kVazidaBeltEastEnd;
    return {belt, game::test::cuboid_at(w[0], w[1], w[2]), game::test::cuboid_at(e[0], e[1], e[2])};
}

// ---- The level-16 ambush arena --------------------------------------------------------
//
// The arena's, the blocks' and the troopers' routines lie at the units' own
// addresses in the level's program, which is also the level-16 program.
static_assert(D::kVazidaArenaClass == game::kVazidaArenaClass);
static_assert(D::kVazidaSlideBlockClass == game::kVazidaSlideBlockClass);
static_assert(D::kVazidaArenaGuardClass == game::kVazidaArenaGuardClass &&
              D::kVazidaArenaGuardClass == game::kVazidaTrooperClass);
std::array<DemoOneClassUnit, 3> demo_vazida_arena_units() {
    return {{{D::kVazidaArenaClass, 0x2D5EF8, 0x2D5EF8, demo_two_load_routine(0x34010654u, 0x341E2D5Eu)},
             {D::kVazidaSlideBlockClass, 0x2D59E0, 0x2D59E0, demo_two_load_routine(0x34010647u, 0x341E2D59u)},
             {D::kVazidaArenaGuardClass, 0x2CDDB8, 0x2CDDB8, demo_two_load_routine(0x34010541u, 0x341E2CDDu)}}};
}

// The arena's 40-byte block: its cuboid, block group 0, guard group 1, a
// camera path the level does not hold, and no exit cuboid, path value or
// arena number.
std::vector<uint8_t> demo_vazida_arena_block(int32_t cuboid) {
    namespace ap = game::vazida_arena_pvar;
    std::vector<uint8_t> b(ap::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(ap::kCuboid, cuboid);
    word(ap::kBlockGroup, 0);
    word(ap::kGuardGroup, 1);
    word(ap::kCameraPath, 99);
    word(ap::kExitCuboid, -1);
    word(ap::kPathValue, -1);
    word(ap::kNumber, -1);
    return b;
}

// A trooper's 352-byte block: a thrower (kind 0) with no path, lives, lift
// platform group, aim cuboids or search region, turning 0.1 a tick.
std::vector<uint8_t> demo_vazida_trooper_block() {
    namespace tp = game::vazida_trooper_pvar;
    std::vector<uint8_t> b(tp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const float turn = 0.1f;
    word(tp::kKind, 0);
    word(tp::kPath, -1);
    word(tp::kLives, 0);
    word(tp::kPadGroup, -1);
    word(tp::kAimCuboids, -1);
    word(tp::kAimCuboids + 4, -1);
    word(tp::kRegion, -1);
    std::memcpy(b.data() + tp::kTurnSpeed, &turn, 4);
    return b;
}

// The arena's cuboid: kVazidaArenaHalf across either way, 2 up and down.
formats::ShapeRecord demo_vazida_arena_cuboid() {
    const auto& c = D::kVazidaArenaCentre;
    formats::ShapeRecord r = game::test::cuboid_at(c[0], c[1], c[2]);
    const std::array<float, 3> half = {D::kVazidaArenaHalf, D::kVazidaArenaHalf, 2.0f};
    for (size_t k = 0; k < 3; ++k) {
        game::test::put_shape_float(r, 20 * k, half[k]);
        game::test::put_shape_float(r, 64 + 20 * k, 1.0f / half[k]);
    }
    return r;
}

// The blocks' group 0 and the troopers' group 1.
std::vector<uint8_t> demo_vazida_arena_groups_section(int32_t first_block_uid, int32_t first_guard_uid) {
    const size_t blocks = D::kVazidaSlideBlockSpots.size(), guards = D::kVazidaArenaGuardSpots.size();
    std::vector<uint8_t> b(16 + 8 + 2 * (blocks + guards), 0);
    const auto word = [&b](size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    word(0, uint32_t{2});
    word(16, uint32_t{0});
    word(20, uint32_t(2 * blocks));
    for (size_t k = 0; k < blocks; ++k)
        word(24 + 2 * k, uint16_t((first_block_uid + int32_t(k)) | (k + 1 == blocks ? 0x8000 : 0)));
    for (size_t k = 0; k < guards; ++k)
        word(24 + 2 * (blocks + k), uint16_t((first_guard_uid + int32_t(k)) | (k + 1 == guards ? 0x8000 : 0)));
    return b;
}

// ---- The level-16 force field ---------------------------------------------------------
//
// The emitters', the switch's and the beam's routines lie at the units' own
// addresses in the level's program, which is also the level-16 program.
static_assert(D::kVazidaFieldEmitterClass == game::kVazidaFieldEmitterClass);
static_assert(D::kVazidaFieldSwitchClass == game::kVazidaFieldSwitchClass);
static_assert(D::kVazidaFieldBeamClass == game::kVazidaFieldBeamClass);
std::array<DemoOneClassUnit, 3> demo_vazida_field_units() {
    return {{{D::kVazidaFieldEmitterClass, 0x2CF4A8, 0x2CF4A8, demo_two_load_routine(0x34010552u, 0x341E2CF4u)},
             {D::kVazidaFieldSwitchClass, 0x2CF198, 0x2CF198, demo_two_load_routine(0x34010546u, 0x341E2CF1u)},
             {D::kVazidaFieldBeamClass, 0x2E36E8, 0x2E36E8, demo_two_load_routine(0x34011387u, 0x341E2E36u)}}};
}

// The blocks: an emitter's (no partner yet, off, no voice), the switch's
// (its beam's row, its on-time) and the beam's (four times its rows'
// lengths).
std::vector<uint8_t> demo_vazida_emitter_block() {
    namespace ep = game::vazida_field_emitter_pvar;
    std::vector<uint8_t> b(ep::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + ep::kVoice, &none, 4);
    return b;
}
std::vector<uint8_t> demo_vazida_field_switch_block(int32_t beam_row) {
    namespace sp = game::vazida_field_switch_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    std::memcpy(b.data() + sp::kBeam, &beam_row, 4);
    std::memcpy(b.data() + sp::kOnTime, &D::kVazidaFieldOnTime, 4);
    return b;
}
std::vector<uint8_t> demo_vazida_field_beam_block() {
    namespace bp = game::vazida_field_beam_pvar;
    std::vector<uint8_t> b(bp::kBlock, 0);
    const float second = 4.0f * D::kVazidaFieldBeamSize[0], third = 4.0f * D::kVazidaFieldBeamSize[1];
    std::memcpy(b.data() + bp::kSecond, &second, 4);
    std::memcpy(b.data() + bp::kThird, &third, 4);
    return b;
}

// ---- The level-16 mine drone ----------------------------------------------------------
//
// The drone's and the mine's routines lie at the units' own addresses in
// the level's program, which is also the level-16 program.
static_assert(D::kVazidaDroneClass == game::kVazidaMineDrone1401Class);
static_assert(D::kVazidaDroneMineClass == game::kVazidaMineClass);
std::array<DemoOneClassUnit, 2> demo_vazida_drone_units() {
    return {{{D::kVazidaDroneClass, 0x2E37A0, 0x2E37A0, demo_two_load_routine(0x34011401u, 0x341E2E37u)},
             {D::kVazidaDroneMineClass, 0x2DDDE0, 0x2DDDE0, demo_two_load_routine(0x34010933u, 0x341E2DDDu)}}};
}

// A place of the drone's (on its paths, its trigger, its hero spot), moved
// over the rail's deck with `vazida_drone_rail`.
std::array<float, 3> demo_vazida_drone_at(const DemoVariant& variant, const std::array<float, 3>& p) {
    return variant.vazida_drone_rail ? D::vazida_drone_rail_at(p) : p;
}

// The mine with the rail: a small box that the hero's own collision
// queries meet (an upright cylinder of the queries with flag bit 2), so
// that the hero riding the rail runs into a laid one; its own ground ray
// (meshes only) passes through it to the deck.
std::vector<uint8_t> demo_vazida_touched_mine_class() {
    constexpr int16_t kHalf = 205;
    ClassOfBoxes c;
    c.boxes = {{{-kHalf, -kHalf, 0}, {kHalf, kHalf, 2 * kHalf}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, float(kHalf), float(2 * kHalf)};
    c.sequence_spheres = true;  // the moby collision tests its bounds first
    c.collision = hit_cylinder_blob(512.0f, 1024.0f, 0x1);
    return class_of_boxes(c);
}

// The drone's 256-byte block: its outward path, its return path (the
// next one), its trigger cuboid, mode 0 (it carries a mine and comes
// back), no mine yet, the speed of its row.
std::vector<uint8_t> demo_vazida_drone_block(int32_t outward, int32_t trigger) {
    namespace dp = game::vazida_mine_drone_pvar;
    std::vector<uint8_t> b(dp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(dp::kOutward, outward);
    word(dp::kReturn, outward + 1);
    word(dp::kTrigger, trigger);
    word(dp::kMode, 0);
    word(dp::kMine, 0);
    return b;
}

// ---- The level-16 hover cars ----------------------------------------------------------
//
// Their routine lies at the unit's own address in the level's program,
// which is also the level-16 program.
static_assert(D::kVazidaCarClass == game::kVazidaHoverCarClass);
DemoOneClassUnit demo_vazida_car_unit() {
    return {D::kVazidaCarClass, 0x2E43E0, 0x2E43E0, demo_two_load_routine(0x34011410u, 0x341E2E43u)};
}

// A car's 204-byte block: its motion record at 32 (named by word 2, the
// ride record the hero rides); station 0 without a cuboid, stations 1 and 2
// the cuboids `one` and `two`; station 2's route the path `route` (to
// station 1), none from stations 0 and 1; the follow path `follow`.
std::vector<uint8_t> demo_vazida_car_block(int32_t one, int32_t two, int32_t route, int32_t follow) {
    const game::HoverCarConfig& c = game::kVazidaHoverCarConfig;
    if (c.routes.size() != 3) throw std::logic_error("demo level: the hover car's routes");
    std::vector<uint8_t> b(c.acceleration + 4, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(8, int32_t(game::hover_car_pvar::kMotion));
    word(game::hover_car_pvar::kStations, -1);
    word(game::hover_car_pvar::kStations + 4, one);
    word(game::hover_car_pvar::kStations + 8, two);
    for (const game::HoverCarRoute& r : c.routes) word(r.path_slot, -1);
    word(c.routes[2].path_slot, route);
    word(c.follow_path, follow);
    return b;
}

// ---- Level 18's patrol: the tank, the dropship and its patrol bots --------------------
//
// Their routines lie at the units' own addresses in the level's program,
// which is also the level-18 program.
static_assert(D::kZidevaTankClass == game::kVuduzaTankClass && D::kZidevaTrackClass == game::kVuduzaTankTrackClass);
static_assert(D::kZidevaDropshipClass == game::kVuduzaDropshipClass);
static_assert(D::kZidevaBotClass == game::kVuduzaPatrolBotClass);
std::array<DemoOneClassUnit, 3> demo_zideva_patrol_units() {
    return {{{D::kZidevaTankClass, 0x2F7C40, 0x2F7C40, demo_two_load_routine(0x34011454u, 0x341E2F7Cu)},
             {D::kZidevaDropshipClass, 0x2F0920, 0x2F0920, demo_two_load_routine(0x34011356u, 0x341E2F09u)},
             {D::kZidevaBotClass, 0x2DC918, 0x2DC918, demo_two_load_routine(0x34010638u, 0x341E2DC9u)}}};
}

// The finale's effects unit, likewise.
static_assert(D::kZidevaFinaleClass == game::kVuduzaFinaleClass &&
              D::kZidevaFinaleTargetClass == game::kVuduzaFinaleTargetClass);
DemoOneClassUnit demo_zideva_finale_unit() {
    return {D::kZidevaFinaleClass, 0x2F88E8, 0x2F88E8, demo_two_load_routine(0x34011563u, 0x341E2F88u)};
}

// The force field's and the fan's routines, likewise.
static_assert(D::kZidevaFieldClass == game::kVuduzaForceFieldClass && D::kZidevaFanClass == game::kVuduzaFanClass);
std::array<DemoOneClassUnit, 2> demo_zideva_barrier_units() {
    return {{{D::kZidevaFieldClass, 0x2F1E68, 0x2F1E68, demo_two_load_routine(0x34011392u, 0x341E2F1Eu)},
             {D::kZidevaFanClass, 0x2FAE48, 0x2FAE48, demo_two_load_routine(0x34011890u, 0x341E2FAEu)}}};
}

// The boss's and the ring bomb's routines, likewise.
static_assert(D::kZidevaBossClass == 1422 && D::kZidevaRingClass == game::kVuduzaRingClass);
DemoOneClassUnit demo_zideva_boss_unit() {
    return {D::kZidevaBossClass, 0x2F2BF0, 0x2F2BF0, demo_two_load_routine(0x34011422u, 0x341E2F2Bu)};
}
DemoOneClassUnit demo_zideva_ring_unit() {
    return {D::kZidevaRingClass, 0x2DB460, 0x2DB460, demo_two_load_routine(0x34010624u, 0x341E2DB4u)};
}

// The boss's block, as long as the level gives it (its frame grows it):
// its base point, its bob's amplitude, its health (as a number and as an
// integer), its children A and B at rows `child_a` and `child_b`, no
// looping sound.
std::vector<uint8_t> demo_zideva_boss_block(int32_t child_a, int32_t child_b) {
    namespace p = game::vuduza_boss_pvar;
    std::vector<uint8_t> b(p::kMinBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto real = [&b](uint64_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    for (size_t k = 0; k < 3; ++k) real(p::kBasePos + 4 * k, D::kZidevaBossBase[k]);
    real(p::kBobAmplitude, D::kZidevaBossBob);
    real(p::kHealth, float(D::kZidevaBossHealth));
    word(p::kHealthInt, D::kZidevaBossHealth);
    word(p::kChildARef, child_a + 1);
    word(p::kChildBRef, child_b + 1);
    word(p::kLoopSound, -1);
    return b;
}

// The ring bomb's 64-byte block as the boss fills it: its velocity, its
// ring's growth and maximum radius, no pulse yet, the boss at row `owner`
// its owner.
std::vector<uint8_t> demo_zideva_ring_block(int32_t owner) {
    namespace p = game::vuduza_ring_pvar;
    std::vector<uint8_t> b(64, 0);
    const auto real = [&b](uint64_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    for (size_t k = 0; k < 3; ++k) real(p::kVelocity + 4 * k, D::kZidevaRingVelocity[k]);
    real(p::kGrowth, D::kZidevaRingGrowth);
    real(p::kMaxRadius, D::kZidevaRingMaxRadius);
    real(p::kPulse, 0.0f);
    const int32_t o = owner + 1;
    std::memcpy(b.data() + p::kOwner, &o, 4);
    return b;
}

// The force field's block: linked to no moby, no hum yet.
std::vector<uint8_t> demo_zideva_field_block() {
    namespace p = game::vuduza_force_field_pvar;
    std::vector<uint8_t> b(p::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + p::kLink, &none, 4);
    std::memcpy(b.data() + p::kVoice, &none, 4);
    return b;
}

// The fan's block: in no group, no hum yet.
std::vector<uint8_t> demo_zideva_fan_block() {
    namespace p = game::vuduza_fan_pvar;
    std::vector<uint8_t> b(p::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + p::kGroup, &none, 4);
    std::memcpy(b.data() + p::kVoice, &none, 4);
    return b;
}

// The tank's 320-byte block: its path, no tracks yet (its set-up spawns
// them).
std::vector<uint8_t> demo_zideva_tank_block(int32_t path) {
    namespace tp = game::vuduza_tank_pvar;
    std::vector<uint8_t> b(tp::kBlock, 0);
    std::memcpy(b.data() + tp::kPath, &path, 4);
    return b;
}

// The dropship's 408-byte block: its four passengers' rows, no attack
// region, its trigger outline, approach and departure paths, no voice.
std::vector<uint8_t> demo_zideva_dropship_block(const std::array<int32_t, 4>& bots, int32_t trigger, int32_t path_a,
                                                int32_t path_b) {
    namespace dp = game::vuduza_dropship_pvar;
    std::vector<uint8_t> b(dp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    for (size_t k = 0; k < bots.size(); ++k) word(dp::kPassengers + 4 * k, bots[k]);
    word(dp::kRegion, -1);
    word(dp::kTrigger, trigger);
    word(dp::kPathA, path_a);
    word(dp::kPathB, path_b);
    word(dp::kVoice, -1);
    return b;
}

// A bot's 780-byte block: its path, its sight range, carried from the
// start, no region, no hum yet.
std::vector<uint8_t> demo_zideva_bot_block(int32_t path) {
    namespace bp = game::vuduza_patrol_bot_pvar;
    std::vector<uint8_t> b(bp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(bp::kPath, path);
    std::memcpy(b.data() + bp::kSightRange, &D::kZidevaBotSight, 4);
    word(bp::kStartsCarried, 1);
    word(bp::kRegion, -1);
    word(game::drop_trooper_pvar::kHumVoice, -1);
    return b;
}

// ---- The level-16 hoverboard race ----------------------------------------------------
//
// The racer's routine lies at the unit's own address in the level's program,
// which is also the level-16 program; the board's at its own, the program
// being the level-5 one too.
static_assert(D::kVazidaRacerClass == game::kVazidaRacerClass);
DemoOneClassUnit demo_vazida_racer_unit() {
    return {D::kVazidaRacerClass, 0x2D04A0, 0x2D04A0, demo_two_load_routine(0x34010556u, 0x341E2D04u)};
}

// The racer's lane: kVazidaRaceLanePoints points due east from its start,
// none of them marked (w 0).
formats::PathPoints demo_vazida_race_lane() {
    using formats::Ps2Float;
    formats::PathPoints out;
    const auto& s = D::kVazidaRaceLaneStart;
    for (size_t k = 0; k < D::kVazidaRaceLanePoints; ++k)
        out.push_back({Ps2Float::from_host(s[0] + float(k) * D::kVazidaRaceLaneStep), Ps2Float::from_host(s[1]),
                       Ps2Float::from_host(s[2]), Ps2Float::from_host(0.0f)});
    return out;
}

// The racer's 768-byte block: racer number 0, its start path and its main
// path both the lane, no branches.
std::vector<uint8_t> demo_vazida_racer_block(int32_t lane) {
    namespace rp = game::vazida_racer_pvar;
    std::vector<uint8_t> b(rp::kBlock, 0);
    std::memcpy(b.data() + rp::kMainPath, &lane, 4);
    std::memcpy(b.data() + rp::kStartPath, &lane, 4);
    const int32_t number = 0;
    std::memcpy(b.data() + rp::kNumber, &number, 4);
    return b;
}

// Its shaft: an upright cylinder of half-height kVazidaLiftHalf round
// (spot x, spot y, kVazidaLiftCentreZ), unturned; the inverse rows undo it.
formats::ShapeRecord demo_vazida_lift_cylinder() {
    const auto& c = D::kVazidaLiftSpot;
    formats::ShapeRecord r = game::test::cuboid_at(c[0], c[1], D::kVazidaLiftCentreZ);
    game::test::put_shape_float(r, 0, 1.0f);
    game::test::put_shape_float(r, 20, 1.0f);
    game::test::put_shape_float(r, 40, D::kVazidaLiftHalf);
    game::test::put_shape_float(r, 60, 1.0f);
    game::test::put_shape_float(r, 64, 1.0f);
    game::test::put_shape_float(r, 84, 1.0f);
    game::test::put_shape_float(r, 104, 1.0f / D::kVazidaLiftHalf);
    return r;
}

// The rows of the guards (the squad's two, then the waiting one) and of the
// station in the moby table.
struct DemoRaroviRows {
    std::vector<int32_t> guards;
    int32_t station = -1;
};

// A guard's 736-byte block: its health of 3, in the area path `area`, no
// patrol path, linked to the station, no linked mobys or watch group, no
// activation or sleep cuboid (always awake), unaware; the start links none
// but, for the waiting guard, its own row (it waits until it is released).
std::vector<uint8_t> demo_rarovi_guard_block(int32_t area, const DemoRaroviRows& rows, int32_t waiting_row) {
    namespace gp = game::rarovi_guard_pvar;
    std::vector<uint8_t> b(gp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const float health = 3.0f;
    std::memcpy(b.data() + gp::kHealth, &health, 4);
    const uint16_t damage = 3;
    std::memcpy(b.data() + gp::kDamageShort, &damage, 2);
    b[gp::kDamageByteA] = 2;
    b[gp::kUnaware] = 1;
    word(gp::kArea, area);
    word(gp::kAlarm, rows.station);
    for (const uint64_t at : {gp::kPatrol, gp::kLinkA, gp::kLinkB, gp::kWatchGroup, gp::kActivationA, gp::kActivationB,
                              gp::kSleepA, gp::kSleepB})
        word(at, -1);
    for (uint64_t k = 0; k < 4; ++k) word(gp::kStartLinks + 4 * k, k == 0 ? waiting_row : -1);
    return b;
}

// The station's 28-byte block: variant 1 (it opens into the hunt), moby
// group 0 its waiting members, off, the release interval.
std::vector<uint8_t> demo_rarovi_alarm_block() {
    namespace ap = game::rarovi_alarm_pvar;
    std::vector<uint8_t> b(ap::kBlock, 0);
    const int32_t variant = 1, group = 0, interval = int32_t(D::kRaroviAlarmInterval);
    std::memcpy(b.data() + ap::kVariant, &variant, 4);
    std::memcpy(b.data() + ap::kGroup, &group, 4);
    std::memcpy(b.data() + ap::kInterval, &interval, 4);
    return b;
}

// The guard's class: a box 0.5 wide and 1 high on joint 0, its head joint
// 1 on top, and the three eyes (joints 4 to 6) a little in front of the
// head, each joint with its list (the joint and those it hangs from), by
// which the eyes are found; 24 sequences of 16 frames.
std::vector<uint8_t> demo_rarovi_guard_class() {
    ClassOfBoxes c;
    c.boxes = {{{-256, -256, 0}, {256, 256, 1024}, 0, 0}};
    c.joints = 7;
    c.joint_lists = {{{0}, {}}, {{0, 1}, {}}, {{0, 1, 2}, {}}, {{0, 1, 3}, {}}, {{0, 1, 4}, {}}, {{0, 1, 5}, {}}, {{0, 1, 6}, {}}};
    c.joint_rest = {{0, 0, 0}, {0, 0, 1024}, {0, 0, 0}, {0, 0, 0}, {350, -150, 150}, {350, 150, 150}, {350, 0, 300}};
    c.sequences = 24;
    c.frames = 16;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512, 1024};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The level-14 zapper ----------------------------------------------------------------
//
// Its routine lies at the unit's own address in the level's program; level
// 14's program is that same program. The address lies below the code's
// base, so the code of a folder with it reaches down to
// kDemoVoruzizHazardsCodeBase.
static_assert(D::kVoruzizZapperClass == game::kVoruzizZapperClass);
constexpr uint32_t kDemoVoruzizHazardsCodeBase = 0x2B1000;
DemoOneClassUnit demo_voruziz_zapper_unit() {
    return {D::kVoruzizZapperClass, 0x2B17D8, 0x2B17D8, demo_two_load_routine(0x34010028u, 0x341E2B17u)};
}

// The zapper's 672-byte block: out on the floor (no path, no linked moby,
// no body gate), hunting inside the region path `region`, its beam level.
std::vector<uint8_t> demo_voruziz_zapper_block(int32_t region) {
    namespace zp = game::zapper_pvar;
    std::vector<uint8_t> b(game::kZapperBlockBytes, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(zp::kPath, -1);
    word(zp::kRegion, region);
    word(zp::kLink, -1);
    return b;
}

// The zapper's class: a box 0.5 wide and 1 high, eight joints, joint 0 (the
// beam's source) kVoruzizZapperEyeHeight above its feet and turned a
// quarter about its z axis, so that the beam (along the joint's second
// axis) leaves it forward; each joint with its list (the joint and those it
// hangs from), by which it is posed; ten sequences of 16 frames.
std::vector<uint8_t> demo_voruziz_zapper_class() {
    ClassOfBoxes c;
    c.boxes = {{{-256, -256, 0}, {256, 256, 1024}, 0, 0}};
    c.joints = 8;
    c.joint_yaw = {1.5707964f};
    c.joint_lists = {{{0}, {}}, {{0, 1}, {}}, {{0, 1, 2}, {}}, {{0, 1, 3}, {}},
                     {{0, 1, 4}, {}}, {{0, 1, 5}, {}}, {{0, 1, 6}, {}}, {{0, 1, 7}, {}}};
    c.joint_rest = {{0, 0, 1024.0f * D::kVoruzizZapperEyeHeight}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    c.sequences = 10;
    c.frames = 16;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512, 1024};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The level-14 drone, lightning and bolt -----------------------------------------------
//
// Their routines lie at the units' own addresses in the level's program
// (level 14's program is that same program): the drone's below the code's
// base, where the code of a folder with the zapper reaches down to; the
// lightning's over the code's filler; the bolt's past the code's end, the
// code carried on with filler up to it.
static_assert(D::kVoruzizDroneClass == game::kVoruzizDroneClass);
static_assert(D::kVoruzizBombClass == game::kVoruzizBombClass);
static_assert(D::kVoruzizDroneDebrisClass == game::kVoruzizDroneDebrisClass);
static_assert(D::kVoruzizLightningClass == game::kVoruzizLightningClass);
static_assert(D::kVoruzizBoltClass == game::kVoruzizBoltClass);
DemoOneClassUnit demo_voruziz_drone_unit() {
    return {D::kVoruzizDroneClass, 0x2B46E8, 0x2B46E8, demo_two_load_routine(0x34010031u, 0x341E2B46u)};
}
DemoOneClassUnit demo_voruziz_lightning_unit() {
    return {D::kVoruzizLightningClass, 0x2ED280, 0x2ED280, demo_two_load_routine(0x34010684u, 0x341E2ED2u)};
}
// The drone's burning pieces and its bombs, the zapper's debris and sparks.
std::array<DemoOneClassUnit, 4> demo_voruziz_storm_parts() {
    const auto& z = D::kVoruzizZapperDebrisClasses;
    return {{{D::kVoruzizDroneDebrisClass, 0x2BAC78, 0x2BAC78, demo_two_load_routine(0x34010081u, 0x341E2BACu)},
             {D::kVoruzizBombClass, 0x300E00, 0x300E00, demo_two_load_routine(0x34011193u, 0x341E300Eu)},
             {z[0], 0x2DE670, 0x2DE670, demo_two_load_routine(0x34010325u, 0x341E2DE6u)},
             {z[1], 0x2DFD10, 0x2DFD10, demo_two_load_routine(0x34010403u, 0x341E2DFDu)}}};
}
DemoOneClassUnit demo_voruziz_bolt_unit() {
    return {D::kVoruzizBoltClass, 0x3015D0, 0x3015D0, demo_two_load_routine(0x34011224u, 0x341E3015u)};
}

// The drone's 400-byte block: its health, flight paths A (`paths`) and B
// (`paths` + 1), guard region (`paths` + 2), target points (`paths` + 3)
// and run path (`paths` + 4).
std::vector<uint8_t> demo_voruziz_drone_block(int32_t paths) {
    namespace vp = game::voruziz_drone_pvar;
    std::vector<uint8_t> b(game::kVoruzizDroneBlockBytes, 0);
    const auto word = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    word(vp::kHealth, D::kVoruzizDroneHealth);
    word(vp::kPathA, paths);
    word(vp::kPathB, paths + 1);
    word(vp::kRegion, paths + 2);
    word(vp::kTargets, paths + 3);
    word(vp::kRun, paths + 4);
    return b;
}

// The lightning's block: its spline.
std::vector<uint8_t> demo_voruziz_lightning_block(int32_t spline) {
    std::vector<uint8_t> b(128, 0);
    std::memcpy(b.data() + game::voruziz_lightning_pvar::kSpline, &spline, 4);
    return b;
}

// The bolt's 1632-byte block: its anchor cuboid, on at once and never off,
// its hit half-width.
std::vector<uint8_t> demo_voruziz_bolt_block(int32_t anchor) {
    namespace bp = game::voruziz_bolt_pvar;
    std::vector<uint8_t> b(game::kVoruzizBoltBlockBytes, 0);
    const auto word = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    word(bp::kAnchor, anchor);
    word(bp::kOnTime, D::kVoruzizBoltOnTime);
    word(bp::kOffTime, uint16_t{0});
    word(bp::kDelay, uint16_t{0});
    word(bp::kHalfWidth, D::kVoruzizBoltHalfWidth);
    return b;
}

// The bolt's anchor: a cuboid at kVoruzizBoltSpot, unturned, its side axis
// north kVoruzizBoltSide long.
formats::ShapeRecord demo_voruziz_bolt_anchor() {
    const auto& c = D::kVoruzizBoltSpot;
    formats::ShapeRecord r = game::test::cuboid_at(c[0], c[1], c[2]);
    game::test::put_shape_float(r, 0, 1.0f);
    game::test::put_shape_float(r, 20, D::kVoruzizBoltSide);
    game::test::put_shape_float(r, 40, 1.0f);
    return r;
}

// In the level's program whose code reaches down to `base`: a routine over
// the filler there (below `top`), and its class in the class table after
// the others.
void put_one_class_below_code(std::vector<ft::OverlaySectionSpec>& sections, uint32_t base, const DemoOneClassUnit& u,
                              uint32_t top = kDemoWaterCodeBase) {
    ft::OverlaySectionSpec* code = nullptr;
    for (ft::OverlaySectionSpec& c : sections)
        if (c.address == base) code = &c;
    if (!code || u.here < base || u.here + 4 * u.body.size() > top)
        throw std::logic_error(fmt::format("demo level: no code below the base for class {}", u.class_id));
    for (size_t k = 0; k < u.body.size(); ++k) {
        const size_t offset = u.here - base + 4 * k;
        const size_t i = offset / 4;
        const uint32_t filler = 0x34000000u | uint32_t(i >> 16 & 31) << 21 | uint32_t(i & 0xFFFF);
        uint32_t was = 0;
        std::memcpy(&was, code->data.data() + offset, 4);
        if (was != filler) throw std::logic_error(fmt::format("demo level: class {}'s routine over other code", u.class_id));
        std::memcpy(code->data.data() + offset, &u.body[k], 4);
    }
    demo_class_table_add(sections, {{u.class_id, u.here}}, fmt::format("class {}", u.class_id));
}

// In the level's program whose code starts at `base`: the code carried on
// with filler past its end up to a routine there, the routine over it, and
// its class in the class table after the others.
void put_one_class_past_code(std::vector<ft::OverlaySectionSpec>& sections, uint32_t base, const DemoOneClassUnit& u) {
    ft::OverlaySectionSpec* code = nullptr;
    for (ft::OverlaySectionSpec& c : sections)
        if (c.address == base) code = &c;
    if (!code) throw std::logic_error(fmt::format("demo level: no code for class {}", u.class_id));
    const uint32_t end = u.here + 4 * uint32_t(u.body.size());
    for (const ft::OverlaySectionSpec& s : sections)
        if (&s != code && s.address < end && s.address + s.data.size() > base + code->data.size())
            throw std::logic_error(fmt::format("demo level: a section where class {}'s routine goes", u.class_id));
    while (base + code->data.size() < end) {
        const size_t i = code->data.size() / 4;
        const uint32_t filler = 0x34000000u | uint32_t(i >> 16 & 31) << 21 | uint32_t(i & 0xFFFF);
        for (uint32_t b = 0; b < 4; ++b) code->data.push_back(static_cast<uint8_t>(filler >> (8 * b)));
    }
    put_one_class_below_code(sections, base, u, end);
}

// ---- The level-14 searchlight sentry -----------------------------------------------------
//
// Its routine lies at the unit's own address in the level's program, below
// the code's base, so the code of a folder with it reaches down to
// kDemoVoruzizSentryCodeBase.
static_assert(D::kVoruzizSentryClass == game::kVoruzizSentryClass);
constexpr uint32_t kDemoVoruzizSentryCodeBase = 0x2AC000;
DemoOneClassUnit demo_voruziz_sentry_unit() {
    return {D::kVoruzizSentryClass, 0x2AC618, 0x2AC618, demo_two_load_routine(0x34010008u, 0x341E2AC6u)};
}

// A sentry's 548-byte block: its body, spot and sortie paths, its release
// group 1, both paths closed, its spot's speed and radius; the controller's
// with its mark and no paths.
std::vector<uint8_t> demo_voruziz_sentry_block(int32_t body, int32_t spot, int32_t sortie, bool controller) {
    namespace sp = game::sentry_pvar;
    std::vector<uint8_t> b(game::kSentryBlockBytes, 0);
    const auto word = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    word(sp::kTargetInfo, int32_t{-1});
    word(sp::kBodyPath, body);
    word(sp::kSpotPath, spot);
    word(sp::kSortiePath, sortie);
    word(sp::kReleaseGroup, int32_t{1});
    word(sp::kLoop, uint16_t{1});
    word(sp::kSpotSpeed, D::kVoruzizSentrySpotSpeed);
    word(sp::kSpotRadius, D::kVoruzizSentrySpotRadius);
    word(sp::kControllerMark, uint16_t(controller ? 1 : 0));
    return b;
}

// The level's moby groups 0 (the sentry, of id `sentry_uid`, and the
// controller after it) and 1 (the controller), each list's last entry
// marked by bit 15.
std::vector<uint8_t> demo_voruziz_sentry_groups_section(int32_t sentry_uid) {
    std::vector<uint8_t> b(16 + 8 + 6, 0);
    const auto word = [&b](size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    word(0, uint32_t{2});
    word(16, uint32_t{0});
    word(20, uint32_t{4});
    word(24, uint16_t(sentry_uid));
    word(26, uint16_t((sentry_uid + 1) | 0x8000));
    word(28, uint16_t((sentry_uid + 1) | 0x8000));
    return b;
}

// ---- The level-8 flame and grind mine --------------------------------------------------
//
// Their routines lie here, over the code's filler (where the level-4 units'
// do: never combined), and at the units' addresses in the level-8 program,
// in its address order.
static_assert(D::kZuroradFlameClass == game::kZuroradFlameClass);
static_assert(D::kZuroradMineClass == game::kGrindMineClass);
static_assert(D::kZuroradTalkerClasses[0] == game::kZuroradTalker1130Class &&
              D::kZuroradTalkerClasses[1] == game::kZuroradTalker1144Class &&
              D::kZuroradTalkerClasses[2] == game::kZuroradTalker1283Class);
std::array<DemoOneClassUnit, 5> demo_zurorad_units() {
    const auto& c = D::kZuroradTalkerClasses;
    return {{{D::kZuroradMineClass, 0x2BEA00, 0x2F44C0, demo_two_load_routine(0x34010621u, 0x341E2F44u)},
             {D::kZuroradFlameClass, 0x2BEA20, 0x2F70A0, demo_two_load_routine(0x34010671u, 0x341E2F70u)},
             {c[0], 0x2BEA40, 0x302CE8, demo_two_load_routine(0x34011130u, 0x341E302Cu)},
             {c[1], 0x2BEA60, 0x305270, demo_two_load_routine(0x34011144u, 0x341E3052u)},
             {c[2], 0x2BEA80, 0x3065D8, demo_two_load_routine(0x34011283u, 0x341E3065u)}}};
}

// The talkers' blocks: the first's place the cuboid `place`; the second
// without a script; the third committing and waking nothing.
std::vector<std::vector<uint8_t>> demo_zurorad_talker_blocks(int32_t place) {
    namespace tp = game::zurorad_talker_pvar;
    std::vector<std::vector<uint8_t>> out = {std::vector<uint8_t>(tp::kSize1130, 0),
                                             std::vector<uint8_t>(tp::kSize1144, 0),
                                             std::vector<uint8_t>(tp::kSize1283, 0)};
    const auto put = [](std::vector<uint8_t>& b, uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    put(out[0], tp::kPlace1130, place);
    put(out[1], tp::kBlock1144 + tp::kScript, -1);
    put(out[2], tp::kCommit1283, -1);
    put(out[2], tp::kWake1283, -1);
    return out;
}

// A talker's model: a box on its first joint (the head's), its second (the
// body's) below it; three sequences (still, and the two idles).
std::vector<uint8_t> demo_zurorad_talker_class() {
    ClassOfBoxes c;
    c.boxes = {{{-384, -384, 0}, {384, 384, 1536}, 0, 0}};
    c.joints = 2;
    c.joint_rest = {{0, 0, 1200}, {0, 0, 600}};
    c.sequences = 3;
    c.frames = 8;
    c.scale = 1.0f;
    c.sphere = {0, 0, 768, 1536};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// The talker's place: the unit cuboid round kZuroradTalkerPlace.
formats::ShapeRecord demo_zurorad_talker_place() {
    const auto& c = D::kZuroradTalkerPlace;
    return game::test::cuboid_at(c[0], c[1], c[2]);
}

// The mine's 56-byte block: no rail.
std::vector<uint8_t> demo_zurorad_mine_block() {
    namespace gp = game::grind_mine_pvar;
    std::vector<uint8_t> b(gp::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + gp::kNoRail, &none, 4);
    return b;
}

// The mine's model: the trooper's box, which the wrench strikes.
std::vector<uint8_t> demo_zurorad_mine_class() {
    ClassOfBoxes c;
    c.boxes = {{{-384, -384, 0}, {384, 384, 1024}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512, 1024};
    c.sequence_spheres = true;
    c.collision = demo_ravazi_trooper_collision();
    c.mode_bits = 0x5000;  // it takes hits (0x4000) and can be hurt (0x1000)
    return class_of_boxes(c);
}

// Its 352-byte block: the sheet of 8 columns and 6 rows in the glow texture
// (bank 0, one frame), added in its colour, its waves, scrolls and sway;
// the flicker; steam and embers in bursts of 16; the light, owned, about
// the sheet.
std::vector<uint8_t> demo_zurorad_flame_block() {
    namespace zp = game::zurorad_flame_pvar;
    std::vector<uint8_t> b(zp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(zp::kWidth, D::kZuroradFlameWidth);
    put(zp::kLift, D::kZuroradFlameLift);
    put(zp::kColumns, uint8_t{8});
    put(zp::kRows, uint8_t{6});
    put(zp::kFlags, uint8_t{0x5});
    put(zp::kTexFirst, uint8_t(D::kGlowTexture));
    put(zp::kRed, D::kZuroradFlameColour[0]);
    put(zp::kGreen, D::kZuroradFlameColour[1]);
    put(zp::kBlue, D::kZuroradFlameColour[2]);
    put(zp::kAlphaScale, uint8_t{100});
    const std::array<std::pair<uint64_t, float>, 28> sheet{{
        {zp::kTimeTop, 0.05f},     {zp::kTimeBottom, 0.1f},   {zp::kSideTop, 0.2f},      {zp::kSideBottom, 0.1f},
        {zp::kUpTop, 0.15f},       {zp::kUpBottom, 0.05f},    {zp::kWaveAcross, 3.0f},   {zp::kWaveDownUp, 2.0f},
        {zp::kWaveDown, 1.5f},     {zp::kWaveAcrossUp, 0.5f}, {zp::kUSpeed, 0.01f},      {zp::kUWobble, 0.05f},
        {zp::kURate, 0.3f},        {zp::kVSpeed, -0.02f},     {zp::kVWobble, 0.04f},     {zp::kVRate, 0.2f},
        {zp::kSwayAmount, 0.1f},   {zp::kSwayRate, 0.05f},    {zp::kPhaseATop, 0.2f},    {zp::kPhaseABottom, 0.6f},
        {zp::kPhaseBTop, 0.3f},    {zp::kPhaseBBottom, 0.1f}, {zp::kNormalAcross, 0.1f}, {zp::kNormalDown, 0.05f},
        {zp::kLeftTop, 2.5f},      {zp::kRightTop, 2.8f},     {zp::kFalloffAcross, 0.5f}, {zp::kFalloffDown, 0.7f},
    }};
    for (const auto& [at, v] : sheet) put(at, v);
    for (uint64_t k = 0; k < 4; ++k) put(zp::kBlend + k, std::array<uint8_t, 4>{0, 2, 0, 1}[k]);
    put(zp::kFlickerVariance, 0.3f);
    put(zp::kFlickerSpeed, 0.1f);
    put(zp::kColumnWeight, 0.5f);
    put(zp::kRowWeight, 0.4f);
    put(zp::kFirstWeight, 0.3f);
    // Steam.
    put(zp::kSteamSpeed, 0.02f);
    put(zp::kSteamRise, 0.05f);
    put(zp::kSteamSizeLow, 0.3f);
    put(zp::kSteamSizeHigh, 0.6f);
    put(zp::kSteamColour, uint16_t{0x4080});
    put(zp::kSteamColourByte, uint8_t{0xC0});
    put(zp::kSteamAlpha, uint8_t{100});
    put(zp::kSteamLife, uint8_t{40});
    put(zp::kSteamCount, uint8_t{16});
    put(zp::kSteamInterval, uint8_t{4});
    put(zp::kSteamSpread, 0.8f);
    put(zp::kSteamBase, 0.5f);
    put(zp::kSteamVariable, 1.0f);
    // Embers.
    put(zp::kEmberSpeed, 0.03f);
    put(zp::kEmberRise, 0.06f);
    put(zp::kEmberSizeLow, 0.1f);
    put(zp::kEmberSizeHigh, 0.2f);
    put(zp::kEmberWordA, 0x3F800000u);
    put(zp::kEmberLifeLow, uint16_t{30});
    put(zp::kEmberLifeHigh, uint16_t{45});
    put(zp::kEmberCount, uint8_t{16});
    put(zp::kEmberInterval, uint8_t{6});
    put(zp::kEmberSpread, 0.9f);
    put(zp::kEmberWeight, 0.5f);
    put(zp::kEmberBase, 0.3f);
    put(zp::kEmberVariable, 1.2f);
    // The light.
    put(zp::kLightRed, D::kZuroradFlameLightColour[0]);
    put(zp::kLightGreen, D::kZuroradFlameLightColour[1]);
    put(zp::kLightBlue, D::kZuroradFlameLightColour[2]);
    put(zp::kLightRadius, D::kZuroradFlameLightRadius);
    put(zp::kLightIntensity, uint8_t{80});
    put(zp::kWanderAcross, uint8_t{1});
    put(zp::kWanderAlong, uint8_t{2});
    put(zp::kWanderSpeed, 0.05f);
    put(zp::kFadeWidth, 10.0f);
    return b;
}

// ---- The level-5 laser gates and their switch ------------------------------------------
//
// The gates' routine lies here, over the code's filler (where the mover's
// does: never combined), the switch's right after it; both also at their
// addresses in the level-5 program: the gate's unit address and the
// activation zone's kind address (a level-5 kind).
static_assert(D::kLaserGateClass == game::kLaserGateClass);
constexpr uint32_t kDemoLaserGateReference = 0x30DC68, kDemoLaserSwitchReference = 0x2F5200;
DemoOneClassUnit demo_laser_gate_unit() {
    return {D::kLaserGateClass, 0x2BEA00, kDemoLaserGateReference, demo_two_load_routine(0x34010838u, 0x341E30DCu)};
}
DemoOneClassUnit demo_laser_switch_unit() {
    return {D::kLaserSwitchClass, 0x2BEA20, kDemoLaserSwitchReference, demo_two_load_routine(0x34010258u, 0x341E2F52u)};
}

// A gate's 8-byte block: linked to the switch in row `link`, no voice entry.
std::vector<uint8_t> demo_laser_gate_block(int32_t link) {
    namespace lp = game::laser_gate_pvar;
    std::vector<uint8_t> b(lp::kBlock, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + lp::kLink, &link, 4);
    std::memcpy(b.data() + lp::kVoiceSlot, &none, 4);
    return b;
}

// The switch's 128-byte block: the hero within D::kLaserSwitchRadius of it
// (no path), no groups or mobys to switch, the hero watched.
std::vector<uint8_t> demo_laser_switch_block() {
    namespace zp = game::zone_pvar;
    std::vector<uint8_t> b(zp::kSize, 0);
    const int32_t none = -1;
    std::memcpy(b.data(), &none, 4);
    std::memcpy(b.data() + 4, &D::kLaserSwitchRadius, 4);
    for (uint64_t k = 0; k < zp::kGroupSlots; ++k) std::memcpy(b.data() + zp::kGroups + 4 * k, &none, 4);
    for (uint64_t k = 0; k < zp::kMobySlots; ++k) std::memcpy(b.data() + zp::kMobys + 4 * k, &none, 4);
    return b;
}

// The level-5 program with the gates' and the switch's routines beside the
// sea's, in address order.
std::vector<uint8_t> demo_laser_gates_reference_overlay() {
    const std::array<DemoOneClassUnit, 3> units = {demo_laser_switch_unit(), demo_laser_gate_unit(),
                                                   demo_sea_reference_unit()};
    return demo_units_reference_overlay(units);
}

// ---- The level-6 barriers and glass units ---------------------------------------------
//
// Their routines lie here, over the code's filler (where the mover's do:
// never combined), and at the units' own addresses in the level-6 program,
// in that program's address order.
static_assert(D::kRirizBarrierClass == 1035 && D::kRirizGlassControllerClass == 1062 &&
              D::kRirizGlassPaneClass == 1083);
std::array<DemoOneClassUnit, 3> demo_ririz_barrier_units() {
    return {{{D::kRirizBarrierClass, 0x2BEA00, 0x2F6470, demo_two_load_routine(0x34011035u, 0x341E2F64u)},
             {D::kRirizGlassControllerClass, 0x2BEA20, 0x2FD088, demo_two_load_routine(0x34011062u, 0x341E2FD0u)},
             {D::kRirizGlassPaneClass, 0x2BEA40, 0x2FFCB0, demo_two_load_routine(0x34011083u, 0x341E2FFCu)}}};
}

// A barrier's 28-byte block: its first link the moby in row `pane` (which
// never reports), the others none.
std::vector<uint8_t> demo_ririz_barrier_block(int32_t pane) {
    namespace bp = game::barrier_pvar;
    std::vector<uint8_t> b(bp::kBlock, 0);
    const int32_t links[4] = {pane, -1, -1, -1};
    std::memcpy(b.data() + bp::kLinks, links, sizeof(links));
    return b;
}

// The controller's 80-byte block: cuboid `box` first in both sets.
std::vector<uint8_t> demo_ririz_glass_controller_block(int32_t box) {
    namespace gc = game::glass_controller_pvar;
    std::vector<uint8_t> b(gc::kSize, 0xFF);
    std::memcpy(b.data() + gc::kFirstSet, &box, 4);
    std::memcpy(b.data() + gc::kSecondSet, &box, 4);
    return b;
}

// The controller's cuboid round the barriers, holding the captures' camera.
formats::ShapeRecord demo_ririz_glass_cuboid() {
    const auto& c = D::kRirizGlassBoxCentre;
    formats::ShapeRecord r = game::test::cuboid_at(c[0], c[1], c[2]);
    for (const size_t at : {size_t{64}, size_t{84}, size_t{104}})
        game::test::put_shape_float(r, at, 1.0f / D::kRirizGlassBoxHalf);
    return r;
}

// The pane's 40-byte block: variant 0, no trigger, a partner (so it waits
// for the trigger), no cuboids.
std::vector<uint8_t> demo_ririz_glass_pane_block();

// With `second_level` 6 the folder's level 6 is level 6 itself. Its program
// (level 1's, written with the start state) is rewritten: the sections that
// lie where level 6 keeps its glass tables are emptied (the water's ripple
// bodies and the tables after them: level 6 has no ripple water), the seven
// panes' tables take their place (each a rectangle of DemoLevel::kRirizGlassPanes,
// its quads all that rectangle, their planes facing -x, toward the start),
// and the three units' routines move to their own addresses, where the
// class table names them.
void demo_ririz_level6_program(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto u32 = [&bytes](size_t at) {
        uint32_t w = 0;
        std::memcpy(&w, bytes.data() + at, 4);
        return w;
    };
    const std::span<const game::OverlayMeshRow> rows = game::glass_mesh_rows();
    uint32_t low = 0xFFFFFFFFu, high = 0;
    for (const game::OverlayMeshRow& row : rows)
        for (const uint32_t a : {row.quads_at, row.positions_at, row.uvs_at, row.extra_a_at, row.extra_b_at})
            if (a != 0) {
                low = std::min(low, a);
                high = std::max(high, a + 16 * std::max<uint32_t>(row.quads, 4));
            }
    std::vector<ft::OverlaySectionSpec> sections;
    uint32_t tag = 0;
    for (size_t at = 0; at + 16 <= bytes.size();) {
        const uint32_t address = u32(at), size = u32(at + 4), word = u32(at + 8);
        tag = u32(at + 12);
        if (at + 16 + size > bytes.size()) throw std::logic_error("demo level: level-6 program cut short");
        // A section in the glass tables' range stays in its place, empty:
        // the program's sections keep their order.
        if (address + size <= low || address >= high)
            sections.push_back({address, std::vector<uint8_t>(bytes.begin() + long(at + 16), bytes.begin() + long(at + 16 + size)), word});
        else
            sections.push_back({address, {}, word});
        at += 16 + size;
    }
    const auto floats = [](std::initializer_list<float> v) {
        std::vector<uint8_t> b;
        for (const float x : v) {
            uint32_t w = 0;
            std::memcpy(&w, &x, 4);
            for (int k = 0; k < 4; ++k) b.push_back(uint8_t(w >> (8 * k)));
        }
        return b;
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const game::OverlayMeshRow& row = rows[r];
        const auto& pane = D::kRirizGlassPanes[r];
        // In the effect quads' strip order: the lower edge, then the upper.
        const std::array<std::array<float, 3>, 4> corners = {{{pane[0], pane[1], pane[3]},
                                                              {pane[0], pane[2], pane[3]},
                                                              {pane[0], pane[1], pane[4]},
                                                              {pane[0], pane[2], pane[4]}}};
        const float scale = row.scaled ? 100.0f : 1.0f;
        std::vector<uint8_t> quads, positions, uvs, points, normals;
        for (uint32_t q = 0; q < row.quads; ++q)
            for (uint16_t k = 0; k < 4; ++k)
                for (int twice = 0; twice < 2; ++twice) {
                    quads.push_back(uint8_t(k));
                    quads.push_back(0);
                }
        for (const auto& c : corners) {
            for (const uint8_t b : floats({c[0] * scale, c[1] * scale, c[2] * scale, 1.0f})) positions.push_back(b);
            for (const uint8_t b : floats({c[0] * 100.0f, c[1] * 100.0f, c[2] * 100.0f, 1.0f})) points.push_back(b);
            for (const uint8_t b : floats({-1.0f, 0.0f, 0.0f, 0.0f})) normals.push_back(b);
        }
        for (const uint8_t b : floats({0, 0, 1, 0, 0, 1, 1, 1})) uvs.push_back(b);
        sections.push_back({row.quads_at, std::move(quads), 1});
        sections.push_back({row.positions_at, std::move(positions), 1});
        sections.push_back({row.uvs_at, std::move(uvs), 1});
        if (row.extra) {
            sections.push_back({row.extra_a_at, std::move(points), 1});
            sections.push_back({row.extra_b_at, std::move(normals), 1});
        }
    }
    // The units at their own addresses, the class table naming them there.
    for (const DemoOneClassUnit& u : demo_ririz_barrier_units()) {
        if (u.reference + 4 * u.body.size() <= kDemoWaterCodeEnd) {
            ft::OverlaySectionSpec* code = nullptr;
            for (ft::OverlaySectionSpec& c : sections)
                if (c.address == kDemoWaterCodeBase) code = &c;
            if (!code) throw std::logic_error("demo level: no code section in the level-6 program");
            const std::vector<uint8_t> body = ft::word_bytes(u.body);
            std::copy(body.begin(), body.end(), code->data.begin() + long(u.reference - code->address));
        } else {
            sections.push_back({u.reference, ft::word_bytes(u.body), 1});
        }
        size_t named = 0;
        for (ft::OverlaySectionSpec& c : sections)
            if (c.address == kDemoWaterClassTable)
                for (size_t at = 0; at + 12 <= c.data.size(); at += 12) {
                    uint32_t cls = 0, routine = 0;
                    std::memcpy(&cls, c.data.data() + at, 4);
                    std::memcpy(&routine, c.data.data() + at + 4, 4);
                    if (cls == u.class_id && routine == u.here) {
                        std::memcpy(c.data.data() + at + 4, &u.reference, 4);
                        ++named;
                    }
                }
        if (named != 1) throw std::logic_error(fmt::format("demo level: class {} not in the level-6 program", u.class_id));
    }
    put_file(file, ft::overlay_file(sections, tag));
}

std::vector<uint8_t> demo_ririz_glass_pane_block() {
    namespace gp = game::glass_pane_pvar;
    std::vector<uint8_t> b(gp::kSize, 0);
    const auto put = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(gp::kTrigger, -1);
    put(gp::kDropCuboid, -1);
    put(gp::kHeroCuboid, -1);
    put(gp::kCameraCuboid, -1);
    put(gp::kPartner, 0);
    return b;
}

// ---- The level-5 trail riders and breather -------------------------------------------
//
// Their routines lie here, over the code's filler (where the mover's does:
// never combined), and at the units' addresses in the level-5 program,
// which holds the sea's routine too.
static_assert(D::kRoriveRiderClass == game::kTrailRiderClass && D::kRoriveBreatherClass == game::kBreatherClass);
constexpr uint32_t kDemoRoriveRiderRoutine = 0x2BEA00, kDemoRoriveRiderReference = 0x2D7140;
constexpr uint32_t kDemoRoriveBreatherRoutine = 0x2BEA20, kDemoRoriveBreatherReference = 0x301F48;
static_assert(kDemoRoriveBreatherReference < kDemoSeaReference);

// The two in the level-5 program's address order, each body loads of
// constants no other routine here loads.
std::array<DemoOneClassUnit, 2> demo_rorive_units() {
    return {{{D::kRoriveRiderClass, kDemoRoriveRiderRoutine, kDemoRoriveRiderReference,
              demo_two_load_routine(0x34010079u, 0x341E2D71u)},
             {D::kRoriveBreatherClass, kDemoRoriveBreatherRoutine, kDemoRoriveBreatherReference,
              demo_two_load_routine(0x34010623u, 0x341E301Fu)}}};
}

// The level-5 program: the riders', the breather's and the sea's classes
// and routines, in address order.
std::vector<uint8_t> demo_rorive_reference_overlay() {
    const std::array<DemoOneClassUnit, 2> units = demo_rorive_units();
    const std::vector<DemoOneClassUnit> all = {units[0], units[1], demo_sea_reference_unit()};
    return demo_units_reference_overlay(all);
}

formats::Ps2Vec demo_rorive_point(float x, float y, float z, float w) {
    using formats::Ps2Float;
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// The riders' ring: twelve points, the first one's w -1 (its turn weights
// not yet worked out), the others' 0.
formats::PathPoints demo_rorive_rider_path() {
    formats::PathPoints out;
    const auto& c = D::kRoriveRiderCentre;
    for (size_t k = 0; k < D::kRoriveRiderPoints; ++k) {
        const float a = 6.2831855f * float(k) / float(D::kRoriveRiderPoints);
        out.push_back(demo_rorive_point(c[0] + D::kRoriveRiderRadius * std::cos(a),
                                        c[1] + D::kRoriveRiderRadius * std::sin(a), c[2], k == 0 ? -1.0f : 0.0f));
    }
    return out;
}

// The breather's territory: the square round its spot, solid (w 1), closed
// by its first point again; and its nine waypoints inside (w 0).
formats::PathPoints demo_rorive_territory() {
    const auto& c = D::kRoriveBreatherSpot;
    const float h = D::kRoriveTerritoryHalf;
    formats::PathPoints out;
    const std::array<std::pair<float, float>, 5> corners{{{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}}};
    for (const auto& [dx, dy] : corners) out.push_back(demo_rorive_point(c[0] + dx, c[1] + dy, c[2], 1.0f));
    return out;
}
formats::PathPoints demo_rorive_waypoints() {
    const auto& c = D::kRoriveBreatherSpot;
    const float step = D::kRoriveTerritoryHalf * 0.6f;
    formats::PathPoints out;
    for (float dy : {-step, 0.0f, step})
        for (float dx : {-step, 0.0f, step}) out.push_back(demo_rorive_point(c[0] + dx, c[1] + dy, c[2], 0.0f));
    return out;
}

// A rider's 880-byte block: path `path`, starting at `start` of the way
// round, nothing recorded yet.
std::vector<uint8_t> demo_rorive_rider_block(int32_t path, float start) {
    namespace rp = game::trail_rider_pvar;
    std::vector<uint8_t> b(rp::kBlock, 0);
    std::memcpy(b.data() + rp::kPath, &path, 4);
    std::memcpy(b.data() + rp::kStart, &start, 4);
    return b;
}

// The breather's block: territory `territory`, graph `territory` + 1, its
// base range, a detour of 20 degrees, no trigger, cuboid, rivals or search
// region.
std::vector<uint8_t> demo_rorive_breather_block(int32_t territory) {
    namespace bp = game::breather_pvar;
    std::vector<uint8_t> b(game::kBreatherBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(bp::kTerritory, territory);
    put(bp::kGraph, territory + 1);
    put(bp::kRangeBase, D::kRoriveBreatherRange);
    put(bp::kDetourDegrees, 20.0f);
    for (uint64_t at : {bp::kTriggerRow, bp::kTriggerCuboid, bp::kRivals, bp::kSearchRegion}) put(at, int32_t{-1});
    return b;
}

// ---- The level-5 lift pad ----------------------------------------------------------
//
// Its routine lies here, over the code's filler (where the mover's does:
// never combined), and at the unit's address in the level-5 program, which
// holds the sea's routine after it.
static_assert(D::kRoriveLiftPadClass == 877);
DemoOneClassUnit demo_rorive_lift_pad_unit() {
    return {D::kRoriveLiftPadClass, 0x2BEA00, 0x3156D0, demo_two_load_routine(0x34010877u, 0x341E3156u)};
}

// The level-5 program with the pad: the pad's class and routine, then the
// sea's at its own address.
std::vector<uint8_t> demo_rorive_lift_pad_reference_overlay() {
    const std::array<DemoOneClassUnit, 2> units = {demo_rorive_lift_pad_unit(), demo_sea_reference_unit()};
    return demo_units_reference_overlay(units);
}

// Its 144-byte block: the ride record at 32 (named by word 2), end A the
// rise above the floor, end B the floor, no path, no turning cuboid, at end B.
std::vector<uint8_t> demo_rorive_lift_pad_block() {
    namespace lp = game::lift_pad_pvar;
    std::vector<uint8_t> b(lp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(8, int32_t(lp::kRide));
    put(lp::kHeightA, D::kRoriveLiftPadSpot[2] + D::kRoriveLiftPadRise);
    put(lp::kHeightB, D::kRoriveLiftPadSpot[2]);
    put(lp::kPath, int32_t{-1});
    put(lp::kCuboid, int32_t{-1});
    put(lp::kProgress, 0.0f);
    return b;
}

// ---- The small level-7 props ----------------------------------------------------------
//
// Their routines lie here, over the code's filler (where the mover's do:
// never combined), and at the units' addresses in the level-7 program, in
// its address order: the class switch, the sinking float, the breakable,
// the swing.
static_assert(D::kZezaduClassSwitchShown == game::kClassSwitchShownClass);
std::array<DemoOneClassUnit, 4> demo_zezadu_prop_units() {
    return {{{D::kZezaduClassSwitchClass, 0x2BEA00, 0x2FBDB8, demo_two_load_routine(0x34010529u, 0x341E2FBDu)},
             {D::kZezaduSinkingFloatClass, 0x2BEA20, 0x311BC8, demo_two_load_routine(0x34011080u, 0x341E311Bu)},
             {D::kZezaduBreakableClass, 0x2BEA40, 0x319F48, demo_two_load_routine(0x34011113u, 0x341E319Fu)},
             {D::kZezaduSwingClass, 0x2BEA60, 0x31B3F0, demo_two_load_routine(0x34011133u, 0x341E31B3u)}}};
}

// The lift that follows a control, its routine after theirs here and at
// the unit's address in the level-8 program.
DemoOneClassUnit demo_zezadu_lock_lift_unit() {
    return {D::kZezaduLockLiftClass, 0x2BEA80, 0x2EA398, demo_two_load_routine(0x34010467u, 0x341E2EA3u)};
}

// Its 12-byte block: the top height, the home height (taken at its start)
// and the linked moby, the ring lock at row `lock`.
std::vector<uint8_t> demo_zezadu_lock_lift_block(int32_t lock) {
    namespace lp = game::lift_467_pvar;
    std::vector<uint8_t> b(lp::kBlock, 0);
    std::memcpy(b.data() + lp::kTop, &D::kZezaduLockLiftTop, 4);
    std::memcpy(b.data() + lp::kLink, &lock, 4);
    return b;
}

// The sinking float's 176-byte block: its rider record at 96 (named by
// word 2), no event when stepped on.
std::vector<uint8_t> demo_zezadu_sinking_float_block() {
    namespace sp = game::sinking_float_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const int32_t ride = int32_t(sp::kRide);
    const int16_t no_event = -1;
    std::memcpy(b.data() + 8, &ride, 4);
    std::memcpy(b.data() + sp::kEvent, &no_event, 2);
    return b;
}

// The swing's 28-byte block: linked to the moby at row `link` (the float),
// released while it wobbles under the hero (its state 2), its swinging over
// when it sinks (3).
std::vector<uint8_t> demo_zezadu_swing_block(int32_t link) {
    namespace sp = game::swing_1133_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(sp::kLink, link);
    put(sp::kRelease, int32_t{2});
    put(sp::kEnd, int32_t{3});
    put(sp::kStrength, D::kZezaduSwingStrength);
    put(sp::kDamping, D::kZezaduSwingDamping);
    put(sp::kReturn, D::kZezaduSwingReturn);
    return b;
}

// The breakable's 16-byte block: its shards, half a unit each way.
std::vector<uint8_t> demo_zezadu_breakable_block() {
    namespace bp = game::breakable_1113_pvar;
    std::vector<uint8_t> b(bp::kBlock, 0);
    std::memcpy(b.data() + bp::kShards, &D::kZezaduBreakableShards, 4);
    for (uint64_t k = 0; k < 3; ++k) {
        const float half = 0.5f;
        std::memcpy(b.data() + bp::kHalf + 4 * k, &half, 4);
    }
    return b;
}

// The rows the units' blocks name: the holder's, in the moby table.
struct DemoDedazaRows {
    int32_t holder = -1;
};

// The holder's block: the value 1 at 0, the full-turn factor 1 at 48.
std::vector<uint8_t> demo_dedaza_holder_block() {
    std::vector<uint8_t> b(64, 0);
    const float one = 1.0f;
    std::memcpy(b.data() + game::dedaza_holder_pvar::kValue, &one, 4);
    std::memcpy(b.data() + game::dedaza_holder_pvar::kTurnFactor, &one, 4);
    return b;
}

// The crank's block: the holder, partner -2 (the hero, interacting with
// nothing, may turn it; nothing carried), no voice, not blocked.
std::vector<uint8_t> demo_dedaza_crank_block(const DemoDedazaRows& rows) {
    namespace cp = game::dedaza_crank_pvar;
    std::vector<uint8_t> b(cp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(cp::kHolder, rows.holder);
    word(cp::kPartner, -2);
    word(cp::kVoice, -1);
    return b;
}

// The float's block: its carry record at 96 (named by word 2), the holder.
std::vector<uint8_t> demo_dedaza_float_block(const DemoDedazaRows& rows) {
    namespace fp = game::dedaza_float_pvar;
    std::vector<uint8_t> b(fp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(8, int32_t(fp::kRide));
    word(fp::kHolder, rows.holder);
    return b;
}

// The slider's block: the holder's value, nothing linked, level path `path`.
std::vector<uint8_t> demo_dedaza_slider_block(const DemoDedazaRows& rows, int32_t path) {
    namespace sp = game::dedaza_path_slider_pvar;
    std::vector<uint8_t> b(sp::kBlock, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(sp::kValueMoby, rows.holder);
    word(sp::kLinked, -1);
    word(sp::kPath, path);
    return b;
}

// The brawler's 688-byte block: sight D::kDedazaBrawlerSight, no bounding
// area, patrol path, guard cuboids or voice.
std::vector<uint8_t> demo_dedaza_brawler_block() {
    namespace bp = game::brawler_pvar;
    std::vector<uint8_t> b(bp::kSize, 0);
    const auto word = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const float sight = D::kDedazaBrawlerSight;
    std::memcpy(b.data() + bp::kSight, &sight, 4);
    word(bp::kArea, -1);
    word(bp::kPatrolPath, -1);
    for (uint64_t k = 0; k < 4; ++k) word(bp::kGuardCuboids + 4 * k, -1);
    word(bp::kVoice, -1);
    return b;
}

// ---- The level-7 mine conveyor and shell launcher -------------------------------------
//
// Their routines (and the mines' and shells') lie here, over the code's
// filler where the beast's and the rides' do (the three are never
// combined), and at the units' own addresses in the level-7 program.
constexpr uint32_t kDemoZezaduConveyorRoutine = 0x2BEA00, kDemoZezaduConveyorReference = 0x30B000;
constexpr uint32_t kDemoZezaduShellRoutine = 0x2BEA20, kDemoZezaduShellReference = 0x30BBC8;
constexpr uint32_t kDemoZezaduLauncherRoutine = 0x2BEA40, kDemoZezaduLauncherReference = 0x30D4D8;
constexpr uint32_t kDemoZezaduMineRoutine = 0x2BEA60, kDemoZezaduMineReference = 0x3196E0;
static_assert(D::kZezaduConveyorClass == game::kMineConveyorClass);
static_assert(D::kZezaduConveyorMineClass == game::kConveyorMineClass);
static_assert(D::kZezaduLauncherClass == game::kShellLauncherClass);
static_assert(D::kZezaduLauncherShellClass == game::kLauncherShellClass);

// The four in the level-7 program's address order, each body loads of
// constants no other routine here loads.
std::vector<DemoOneClassUnit> demo_zezadu_hazard_units() {
    return {{D::kZezaduConveyorClass, kDemoZezaduConveyorRoutine, kDemoZezaduConveyorReference,
             demo_two_load_routine(0x34010871u, 0x341E30B0u)},
            {D::kZezaduLauncherShellClass, kDemoZezaduShellRoutine, kDemoZezaduShellReference,
             demo_two_load_routine(0x34010882u, 0x341E30BBu)},
            {D::kZezaduLauncherClass, kDemoZezaduLauncherRoutine, kDemoZezaduLauncherReference,
             demo_two_load_routine(0x34011041u, 0x341E30D4u)},
            {D::kZezaduConveyorMineClass, kDemoZezaduMineRoutine, kDemoZezaduMineReference,
             demo_two_load_routine(0x34011112u, 0x341E3196u)}};
}

// The conveyor's 150-byte block: health 4, loop `path`, moby group 0, the
// mines, speed, spacing and waking range of D::kZezaduConveyor*, a respawn
// delay of 120 frames, a half-angle of 30 degrees, not to be hurt, solid.
std::vector<uint8_t> demo_zezadu_conveyor_block(int32_t path) {
    namespace cp = game::mine_conveyor_pv;
    std::vector<uint8_t> b(cp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(cp::kHealth, 4.0f);
    put(cp::kPath, path);
    put(cp::kGroup, int32_t{0});
    put(cp::kCount, D::kZezaduConveyorMines);
    put(cp::kSpeed, D::kZezaduConveyorSpeed);
    put(cp::kSpacing, D::kZezaduConveyorSpacing);
    put(cp::kRespawnDelay, int32_t{120});
    put(cp::kHalfAngle, 30.0f);
    put(cp::kRange, D::kZezaduConveyorRange);
    b[cp::kVulnerable] = 0;
    b[cp::kSolid] = 1;
    return b;
}

// The launcher's 200-byte block: health 4, its start delay.
std::vector<uint8_t> demo_zezadu_launcher_block() {
    namespace lp = game::shell_launcher_pvar;
    std::vector<uint8_t> b(lp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(lp::kHealth, 4.0f);
    put(lp::kStartDelay, D::kZezaduLauncherStartDelay);
    return b;
}

// The launcher's model: a box a unit across and 1.5 high about its origin,
// its head and three barrel joints there.
std::vector<uint8_t> demo_zezadu_launcher_class() {
    ClassOfBoxes c;
    c.boxes = {{{-512, -512, -768}, {512, 512, 768}, 0, 0}};
    c.joints = 4;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 0, 1024};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The level-8 ferry and grenadier ------------------------------------------------
//
// Their routines lie here, over the code's filler where the tank's does not
// (the two write one level-8 program and are never combined), and at the
// units' own addresses in the level-8 program.
constexpr uint32_t kDemoZuroradGrenadierRoutine = 0x2BEA00, kDemoZuroradGrenadierReference = 0x2DABF0;
constexpr uint32_t kDemoZuroradFerryRoutine = 0x2BEA20, kDemoZuroradFerryReference = 0x2DBDB0;
static_assert(D::kZuroradGrenadierClass == game::kGrenadierClass);

std::vector<DemoOneClassUnit> demo_zurorad_ferry_units() {
    return {{D::kZuroradGrenadierClass, kDemoZuroradGrenadierRoutine, kDemoZuroradGrenadierReference,
             demo_two_load_routine(0x34010333u, 0x341E2DABu)},
            {D::kZuroradFerryClass, kDemoZuroradFerryRoutine, kDemoZuroradFerryReference,
             demo_two_load_routine(0x34010424u, 0x341E2DBDu)}};
}

// The ferry's 336-byte block: its motion record at 32 (named by word 2),
// paths `first` (A), `first + 1` (B) and `first + 2` (C), no deck region,
// no level-flow flags.
std::vector<uint8_t> demo_zurorad_ferry_block(int32_t first) {
    namespace fp = game::zurorad_ferry_pvar;
    std::vector<uint8_t> b(fp::kBlock, 0);
    const auto put = [&b](uint64_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    put(8, int32_t(fp::kMotion));
    put(fp::kPathA, first);
    put(fp::kPathB, first + 1);
    put(fp::kPathC, first + 2);
    put(fp::kDeck, int32_t{-1});
    return b;
}

// The grenadier's 368-byte block: its health, nothing else.
std::vector<uint8_t> demo_zurorad_grenadier_block() {
    std::vector<uint8_t> b(game::kGrenadierBlock, 0);
    const float health = D::kZuroradFerryGrenadierHealth;
    std::memcpy(b.data() + game::grenadier_pv::kHealth, &health, 4);
    return b;
}

// ---- The toad -----------------------------------------------------------------
//
// The level-0 program is the level's own but for its fire-field tables, so
// the toad's routine lies at the toad unit's own address, in this code as
// in that program, where the level start finds it.
constexpr uint32_t kDemoToadRoutine = 0x2D4610;

// Its body: two loads of constants into registers no other routine here
// loads (a2 and a3).
std::vector<uint32_t> demo_toad_routine() {
    return demo_two_load_routine(0x34060749u, 0x34072D46u);
}

// The toad's body: a box a unit across and half a unit high on joint 0, and
// its head on joint 1, 0.8 ahead of it and 0.3 up, where its joint list 0 (its
// bite's point) ends; sequences 0 to 7 of 16 frames but the bite's
// (sequence 5) of kToadBiteFrames; solid to the moby collision, it takes
// hits and can be hurt.
std::vector<uint8_t> toad_class() {
    ClassOfBoxes c;
    c.boxes = {{{-512, -512, 0}, {512, 512, 512}, 0, 0}, {{-192, -192, -192}, {192, 192, 192}, 1, 0}};
    c.joints = 2;
    c.joint_rest = {{0, 0, 0}, {820, 0, 300}};
    c.joint_lists = {{{0, 1}, {}}};
    c.swing = {{2, 0.0f}, {1, 0.3f}};
    c.sequences = 8;
    c.frames = 16;
    c.long_sequences = {{5, D::kToadBiteFrames}};
    c.scale = 1.0f;
    c.sphere = {0, 0, 256, 1024};
    c.collision = box_collision_blob({-512, -512, 0}, {512, 512, 512}, 10);
    c.sequence_spheres = true;
    c.mode_bits = 0x5000;
    return class_of_boxes(c);
}

// ---- The flame guard ------------------------------------------------------------
//
// Like the lift's, the guard's routine lies at kDemoFireGuardRoutine here
// and at the guard unit's own address in the level-2 program.
constexpr uint32_t kDemoFireGuardRoutine = 0x2BD300;
constexpr uint32_t kDemoFireGuardReference = 0x2D7748;

// Its body: two loads of constants into registers no other routine here
// loads (t0 and t1).
std::vector<uint32_t> demo_fire_guard_routine() {
    return demo_two_load_routine(0x34080612u, 0x34092D77u);
}

// The guard: a box a unit across and 1.5 high on joint 0, and its head on
// joint 1, 0.8 ahead and 1.2 up, where its joint list 0 (the nozzle) ends;
// sequences 0 to 16 of 16 frames; solid to the moby collision, it takes
// hits and can be hurt.
std::vector<uint8_t> fire_guard_class() {
    ClassOfBoxes c;
    c.boxes = {{{-512, -512, 0}, {512, 512, 1536}, 0, 0}, {{-192, -192, -192}, {192, 192, 192}, 1, 0}};
    c.joints = 2;
    c.joint_rest = {{0, 0, 0}, {820, 0, 1228}};
    c.joint_lists = {{{0, 1}, {}}};
    c.swing = {{2, 0.0f}, {1, 0.2f}};
    c.sequences = 17;
    c.frames = 16;
    c.scale = 1.0f;
    c.sphere = {0, 0, 768, 1536};
    c.collision = box_collision_blob({-512, -512, 0}, {512, 512, 1536}, 10);
    c.sequence_spheres = true;
    c.mode_bits = 0x5000;
    return class_of_boxes(c);
}

// Its 548-byte block: reach kFireGuardReach, wake range 10, post cuboid
// kFireGuardPostCuboid, no wake cuboid, start mode 0 (awake at its post),
// stroll height the floor's.
std::vector<uint8_t> demo_fire_guard_block() {
    std::vector<uint8_t> b(548, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto f = [&b](size_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    f(384, D::kFireGuardReach);
    f(388, 10.0f);
    word(392, D::kFireGuardPostCuboid);
    word(396, -1);
    word(404, 0);
    f(492, D::kFloorHeight);
    return b;
}

// ---- The sand shark -------------------------------------------------------------
//
// Like the guard's, the shark's routine lies at kDemoSandSharkRoutine here
// and at the shark unit's own address in the level-2 program.
constexpr uint32_t kDemoSandSharkRoutine = 0x2BD320;
constexpr uint32_t kDemoSandSharkReference = 0x2D3E50;

// Its body: two loads of constants into registers no other routine here
// loads (t2 and t3).
std::vector<uint32_t> demo_sand_shark_routine() {
    return demo_two_load_routine(0x340A0580u, 0x340B2D3Eu);
}

// The shark: a body 1.5 units long and half a unit high on joint 0 and a fin
// on joint 1; sequences 0 to 15 of 16 frames; solid to the moby collision,
// it takes hits and can be hurt.
std::vector<uint8_t> sand_shark_class() {
    ClassOfBoxes c;
    c.boxes = {{{-768, -384, 0}, {768, 384, 512}, 0, 0}, {{-128, -64, 512}, {256, 64, 900}, 1, 0}};
    c.joints = 2;
    c.swing = {{2, 0.0f}, {2, 0.3f}};
    c.sequences = 16;
    c.frames = 16;
    c.scale = 1.0f;
    c.sphere = {0, 0, 256, 1024};
    c.collision = box_collision_blob({-768, -384, 0}, {768, 384, 512}, 10);
    c.sequence_spheres = true;
    c.mode_bits = 0x5000;
    return class_of_boxes(c);
}

// Its 720-byte block: wander angle 30, sight range 12, chase speed 3, no
// wake moby, second launch, wander or hunt cuboids or counter moby; its
// territory path `path`; launch cuboid A and the launch moby as given (-1:
// none).
std::vector<uint8_t> demo_sand_shark_block(int32_t path, int32_t launch_cuboid, int32_t launch_moby) {
    std::vector<uint8_t> b(720, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto f = [&b](size_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    f(584, 30.0f);
    f(588, 12.0f);
    f(596, 3.0f);
    for (size_t at : {600, 620, 624, 628, 632, 648, 652}) word(at, -1);
    word(620, launch_cuboid);
    word(652, launch_moby);
    word(656, path);
    return b;
}

// ---- The sand nest --------------------------------------------------------------
//
// Like the shark's, the nest's routine lies at kDemoSandNestRoutine here and
// at the nest unit's own address in the level-2 program.
constexpr uint32_t kDemoSandNestRoutine = 0x2BD360;
constexpr uint32_t kDemoSandNestReference = 0x2DCB38;

// Its body: two loads of constants into registers no other routine here
// loads (t4 and t5).
std::vector<uint32_t> demo_sand_nest_routine() {
    return demo_two_load_routine(0x340C0668u, 0x340D2DCBu);
}

// The nest: a mound two units across and a unit high on joint 0;
// sequences 0 to 3 of 16 frames (its launch throws the shark out on frame
// 12 of sequence 1); solid, and it takes hits.
std::vector<uint8_t> sand_nest_class() {
    ClassOfBoxes c;
    c.boxes = {{{-1024, -1024, 0}, {1024, 1024, 1024}, 0, 0}};
    c.joints = 1;
    c.swing = {{2, 0.0f}};
    c.sequences = 4;
    c.frames = 16;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512, 1536};
    c.collision = box_collision_blob({-1024, -1024, 0}, {1024, 1024, 1024}, 10);
    c.sequence_spheres = true;
    c.mode_bits = 0x5000;
    return class_of_boxes(c);
}

// Its 228-byte block: a launch every D::kSandNestInterval frames, no
// counter moby. Where it falls, its rig record (at 112) holds the flights'
// gravity, a body 0.7 across and 0.7 high (so that it lands on the floor)
// and no frame timing (the death sets its own).
std::vector<uint8_t> demo_sand_nest_block(bool falls) {
    std::vector<uint8_t> b(228, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto f = [&b](size_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    word(212, D::kSandNestInterval);
    word(224, -1);
    if (falls) {
        f(128, D::kSandNestGravity);
        word(144, 716);
        f(152, 0.7f);
        f(192, -1.0f), f(196, -1.0f);
    }
    return b;
}

// The tumbling piece's routine, at its own address in level 1's program
// (past the rest of the code, which reaches it only in the folder with the
// nest's debris); its body two loads into t6 and t7.
constexpr uint32_t kDemoTumblingRoutine = 0x30CD18, kDemoTumblingCodeEnd = 0x30CD40;
// The placed grey object's routine: the filler words at this address.
constexpr uint32_t kDemoPropRoutine = 0x2BD500;
std::vector<uint32_t> demo_tumbling_routine() { return demo_two_load_routine(0x340E1764u, 0x340F30CDu); }

// ---- The level-2 cannon ---------------------------------------------------------
//
// Like the shark's, the cannon's routine and its shell's lie here (at
// kDemoCannonRoutine and kDemoCannonShellRoutine) and at the units' own
// addresses in the level-2 program; their bodies two loads into s0 and s1,
// and into s2 and s3.
constexpr uint32_t kDemoCannonRoutine = 0x2BD600, kDemoCannonShellRoutine = 0x2BD620;
constexpr uint32_t kDemoCannonReference = 0x2DF3D8, kDemoCannonShellReference = 0x2EBF20;
std::vector<uint32_t> demo_cannon_routine() { return demo_two_load_routine(0x34100733u, 0x34112DF3u); }
std::vector<uint32_t> demo_cannon_shell_routine() { return demo_two_load_routine(0x34121208u, 0x34132EBFu); }

// ---- The level-2 talker ------------------------------------------------------------
//
// Its routine lies at kDemoTalkerRoutine here and at the talker unit's own
// address in the level-2 program, after the cannon's.
constexpr uint32_t kDemoTalkerRoutine = 0x2BEE00;
constexpr uint32_t kDemoTalkerReference = 0x2E1950;
static_assert(kDemoTalkerReference > kDemoCannonReference + 20 && kDemoTalkerReference + 20 < kDemoPrizeReference);

// Its body: two loads of constants into registers no other routine here
// loads (s6 and s7).
std::vector<uint32_t> demo_talker_routine() { return demo_two_load_routine(0x34160788u, 0x34172E19u); }

// The cannon: a base two units across and a unit high on joint 0 (the
// breech) and a barrel on joint 1 (the muzzle, kCannonMuzzle from the
// breech), which its joint lists 0 and 1 end on; sequences 0 (rest) and 1
// (the recoil) of 16 frames.
std::vector<uint8_t> cannon_class() {
    ClassOfBoxes c;
    c.boxes = {{{-1024, -1024, 0}, {1024, 1024, 1024}, 0, 0}, {{-256, -256, -256}, {256, 256, 256}, 1, 0}};
    c.joints = 2;
    const auto& m = D::kCannonMuzzle;
    c.joint_rest = {{0, 0, 0}, {m[0] * 1024.0f, m[1] * 1024.0f, m[2] * 1024.0f}};
    c.joint_lists = {{{0}, {}}, {{0, 1}, {}}};
    c.swing = {{2, 0.0f}, {2, 0.0f}};
    c.sequences = 2;
    c.frames = 16;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512, 2048};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// The level's moby groups: with the nest, group 0 holds the shark and the
// nest (the last entry marked by bit 15).
std::vector<uint8_t> demo_moby_groups_section(int32_t shark_uid, int32_t nest_uid) {
    std::vector<uint8_t> b(16 + 4 + 4, 0);
    const uint32_t count = 1;
    std::memcpy(b.data(), &count, 4);
    const uint16_t a = static_cast<uint16_t>(shark_uid), n = static_cast<uint16_t>(nest_uid | 0x8000);
    std::memcpy(b.data() + 20, &a, 2);
    std::memcpy(b.data() + 22, &n, 2);
    return b;
}

// Group 0 of one moby (the level-2 path flyer's).
std::vector<uint8_t> demo_moby_group_section(int32_t uid) {
    std::vector<uint8_t> b(16 + 4 + 4, 0);
    const uint32_t count = 1;
    std::memcpy(b.data(), &count, 4);
    const uint16_t a = static_cast<uint16_t>(uid | 0x8000);
    std::memcpy(b.data() + 20, &a, 2);
    return b;
}

// ---- The fire field -------------------------------------------------------------

// The field's 96-byte block: kFireFieldFlames flames and kFireFieldEmbers
// embers over cuboid `cuboid`; scroll speeds 0.01 .. 0.02, sizes 0.6 .. 1.0
// and 1.2 .. 1.8, particles on, rising 1.5 a second, 0.3 .. 0.5 across,
// alpha 60 .. 120, living 30 .. 60 frames, orange.
std::vector<uint8_t> demo_fire_field_block(int32_t cuboid) {
    std::vector<uint8_t> b(96, 0);
    const auto i16 = [&b](size_t at, int16_t v) { std::memcpy(b.data() + at, &v, 2); };
    const auto i32 = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const auto f = [&b](size_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    i16(2, D::kFireFieldFlames);
    i32(4, cuboid);
    f(8, 0.01f), f(12, 0.02f);
    f(16, 0.6f), f(20, 1.0f);
    f(24, 1.2f), f(28, 1.8f);
    f(32, 1.5f);
    f(36, 0.3f), f(40, 0.5f);
    i16(44, 60), i16(46, 120);
    i32(48, 30), i32(52, 60);
    b[60] = 0xff, b[61] = 0x80, b[62] = 0x20;
    i16(64, D::kFireFieldEmbers);
    i16(66, 1);
    return b;
}

// ---- The vuduza beamer and its beams' manager ---------------------------------------
//
// Their routines lie at kDemoBeamerRoutine and kDemoBeamManagerRoutine here
// and at the units' own addresses in the level-0 program; their bodies two
// loads into t8 and t9, and into k0 and k1.
constexpr uint32_t kDemoBeamerRoutine = 0x2BDF00, kDemoBeamManagerRoutine = 0x2BDF20;
constexpr uint32_t kDemoBeamerReference = 0x2E0B88, kDemoBeamManagerReference = 0x2E1DF0;
std::vector<uint32_t> demo_beamer_routine() { return demo_two_load_routine(0x34181440u, 0x34192E0Bu); }
std::vector<uint32_t> demo_beam_manager_routine() { return demo_two_load_routine(0x341A1471u, 0x341B2E1Du); }

// The level-0 program is this level's but for the code at the units' own
// addresses: the beamer's routine and the manager's there, each followed by
// a stack-down word that opens the next routine, so that its body ends.
void put_beamer_reference_code(ft::OverlaySectionSpec& code) {
    const auto put = [&](uint32_t address, std::vector<uint32_t> body) {
        body.push_back(body.front());
        size_t at = address - code.address;
        if (at + 4 * body.size() > code.data.size()) throw std::logic_error("demo level: beamer code outside the section");
        for (uint32_t w : body) {
            std::memcpy(code.data.data() + at, &w, 4);
            at += 4;
        }
    };
    put(kDemoBeamerReference, demo_beamer_routine());
    put(kDemoBeamManagerReference, demo_beam_manager_routine());
}

// The beamer: a body a unit across and 1.2 high on joint 0 (the emitter,
// kBeamerEmitter from its feet) and joint 1 (the eye, above the emitter),
// which its joint lists 0 and 1 end on; thirteen sequences of 16 frames
// (set-up and guard 1 and 2, wind-up 5, firing 6, the stop 7, recovery 12).
std::vector<uint8_t> beamer_class() {
    ClassOfBoxes c;
    c.boxes = {{{-512, -512, 0}, {512, 512, 1228}, 0, 0}, {{-128, -128, -128}, {128, 128, 128}, 1, 0}};
    c.joints = 2;
    const auto& e = D::kBeamerEmitter;
    c.joint_rest = {{e[0] * 1024.0f, e[1] * 1024.0f, e[2] * 1024.0f}, {-256.0f, 0.0f, 200.0f}};
    c.joint_lists = {{{0}, {}}, {{0, 1}, {}}};
    c.swing = {{2, 0.0f}, {2, 0.0f}};
    c.sequences = 13;
    c.frames = 16;
    c.scale = 1.0f;
    c.sphere = {0, 0, 600, 1536};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// The beamer's 480-byte block: no region, path or rival (it guards where it stands).
std::vector<uint8_t> demo_beamer_block() {
    std::vector<uint8_t> b(480, 0);
    const int32_t none = -1;
    for (size_t at : {436, 440, 444}) std::memcpy(b.data() + at, &none, 4);
    return b;
}

// Its 640-byte block: territory path kToadPath; no watch region, entry
// path, linked moby or floor switch.
std::vector<uint8_t> demo_toad_block() {
    std::vector<uint8_t> b(640, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(480, D::kToadPath);
    for (size_t at : {484, 488, 492, 496}) word(at, -1);
    return b;
}

// The level-2 program: its class table names the lock's routine (and with
// the lift, the lift's), its code is those routines alone; between them
// lie zero words, which match no code of the level's own program.
std::vector<uint8_t> demo_lock_reference_overlay(bool vazera_lift, bool fire_guard, bool sand_shark, bool sand_nest,
                                                 bool pose_cycler, bool stop_lift, bool cannon, bool path_flyer, bool turntable = false, bool prize = false, bool help = false, bool talker = false) {
    // The routines in address order; a stack-down word after each one that
    // another follows opens the next routine, so that its body ends there
    // (not on the zeros up to the next one's).
    std::map<uint32_t, std::pair<uint16_t, std::vector<uint32_t>>> routines;
    routines[kDemoLockReference] = {D::kLockClass, demo_lock_routine()};
    if (vazera_lift) routines[kDemoLiftReference] = {D::kVazeraLiftClass, demo_lift_routine()};
    if (fire_guard) routines[kDemoFireGuardReference] = {D::kFireGuardClass, demo_fire_guard_routine()};
    if (sand_shark) routines[kDemoSandSharkReference] = {D::kSandSharkClass, demo_sand_shark_routine()};
    if (sand_nest) routines[kDemoSandNestReference] = {D::kSandNestClass, demo_sand_nest_routine()};
    if (pose_cycler) routines[kDemoPoseCyclerReference] = {D::kPoseCyclerClass, demo_pose_cycler_routine()};
    if (stop_lift) routines[kDemoStopLiftReference] = {D::kStopLiftClass, demo_stop_lift_routine()};
    if (cannon) {
        routines[kDemoCannonReference] = {D::kCannonClass, demo_cannon_routine()};
        routines[kDemoCannonShellReference] = {D::kCannonShellClass, demo_cannon_shell_routine()};
    }
    if (path_flyer) routines[kDemoPathFlyerReference] = {D::kPathFlyerClass, demo_path_flyer_routine()};
    if (turntable) routines[kDemoTurntableReference] = {D::kTurntableClass, demo_turntable_routine()};
    if (prize) routines[kDemoPrizeReference] = {D::kVazeraPrizeClass, demo_prize_routine()};
    if (help) routines[kDemoVazeraHelpReference] = {D::kVazeraHelpClass, demo_vazera_help_routine()};
    if (talker) routines[kDemoTalkerReference] = {D::kVazeraTalkerClass, demo_talker_routine()};
    std::vector<DemoOneClassUnit> units;
    for (auto& [address, routine] : routines) units.push_back({routine.first, address, address, std::move(routine.second)});
    return demo_units_reference_overlay(units);
}

// Its cylinder (the level's first): unturned, its third row's z
// kVazeraLiftRowZ and its centre's z kVazeraLiftCentreZ, so its ends A
// (row z + centre z + 0.5) and B (centre z - row z + 0.5) are the lift's
// two heights; the inverse rows undo it.
formats::ShapeRecord demo_lift_cylinder() {
    formats::ShapeRecord r = game::test::cuboid_at(D::kVazeraLiftSpot[0], D::kVazeraLiftSpot[1], D::kVazeraLiftCentreZ);
    game::test::put_shape_float(r, 0, 1.0f);
    game::test::put_shape_float(r, 20, 1.0f);
    game::test::put_shape_float(r, 40, D::kVazeraLiftRowZ);
    game::test::put_shape_float(r, 60, 1.0f);
    game::test::put_shape_float(r, 64, 1.0f);
    game::test::put_shape_float(r, 84, 1.0f);
    game::test::put_shape_float(r, 104, 1.0f / D::kVazeraLiftRowZ);
    return r;
}

// Its 188-byte block: the ride record at 96 (named by word 2), the
// cylinder at 160, start mode 0 (it waits for a rider) at 164.
std::vector<uint8_t> demo_lift_block() {
    std::vector<uint8_t> b(188, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(8, 96);
    word(160, 0);
    word(164, 0);
    return b;
}

// The plate: kVazeraLiftPlateSide units square and kVazeraLiftPlateHeight
// high, solid to the moby collision; every lift of its class carries a
// ride record (flag 0x20), which the hero on it rides.
std::vector<uint8_t> lift_plate_class(bool outward_first = false) {
    constexpr int16_t kHalf = int16_t(D::kVazeraLiftPlateSide * 512.0f);
    constexpr int16_t kTop = int16_t(D::kVazeraLiftPlateHeight * 1024.0f);
    ClassOfBoxes c;
    c.boxes = {{{-kHalf, -kHalf, 0}, {kHalf, kHalf, kTop}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 64, 2200};
    c.collision = box_collision_blob({-kHalf, -kHalf, 0}, {kHalf, kHalf, kTop}, 10, outward_first);
    c.sequence_spheres = true;
    c.mode_bits = 0x20;
    return class_of_boxes(c);
}

// Its private block (the 288 bytes the lock reads): the rings at rest, the
// outer ring's one piece in cell 0, lamp kLockLamp on, the outer ring
// selected, the camera cuboid kLockCameraCuboid and dial texture 0.
std::vector<uint8_t> demo_lock_block() {
    std::vector<uint8_t> b(288, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(32, 2);
    word(176 + 4 * D::kLockLamp, 1);
    word(224, 1);
    word(232, D::kLockCameraCuboid);
    return b;
}

// The pad: a box of 2 x 2 units, kLockPadHeight high, solid to the moby
// collision, so the hero stands on it.
std::vector<uint8_t> lock_pad_class(bool outward = false) {
    constexpr int16_t kTop = int16_t(D::kLockPadHeight * 1024.0f);
    ClassOfBoxes c;
    c.boxes = {{{-1024, -1024, 0}, {1024, 1024, kTop}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 128, 1500};
    c.collision = box_collision_blob({-1024, -1024, 0}, {1024, 1024, kTop}, 10, outward);
    c.sequence_spheres = true;  // the moby collision tests its bounds first
    return class_of_boxes(c);
}

// The shock pool's floor switch: a pad of 2 x 2 units, kRaroviPoolPadHeight
// high, solid to the moby collision; sunk into the floor as the switch
// sets itself up, its top stays above the floor, so the hero steps onto it.
std::vector<uint8_t> demo_rarovi_pad_class() {
    constexpr int16_t kTop = int16_t(D::kRaroviPoolPadHeight * 1024.0f);
    ClassOfBoxes c;
    c.boxes = {{{-1024, -1024, 0}, {1024, 1024, kTop}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 128, 1500};
    c.collision = box_collision_blob({-1024, -1024, 0}, {1024, 1024, kTop}, 10, false);
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// The level-14 floor pad: a plate of 2 x 2 units, kVoruzizPadHeight high,
// solid to stand on.
std::vector<uint8_t> demo_voruziz_pad_class() {
    constexpr int16_t kTop = int16_t(D::kVoruzizPadHeight * 1024.0f);
    ClassOfBoxes c;
    c.boxes = {{{-1024, -1024, 0}, {1024, 1024, kTop}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 128, 1500};
    c.collision = box_collision_blob({-1024, -1024, 0}, {1024, 1024, kTop}, 10, false);
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// ---- The pause menu's panel frames -------------------------------------------------

// A thin panel on the last of five joints (a chain from joint 0), two
// sequences, and the four corner lists, each ending on its corner joint.
// Sized: the box's corner joints 1 (corner 3) and 4 (corner 0, on joint 1)
// lie apart so that the menu's camera projects them to kMenuHeroBox.
std::vector<uint8_t> menu_frame_class(bool sized = false) {
    ClassOfBoxes c;
    if (sized) c.joint_rest = {{0, 0, 0}, {1024, -252.6f, -361.2f}, {0, 0, 0}, {0, 0, 0}, {0, 504.1f, 721.2f}};
    c.boxes = {{{-512, -512, 0}, {512, 512, 64}, 4, 0}};
    c.joints = 5;
    c.sequences = 2;
    c.frames = 8;
    c.scale = 1.0f;
    c.sphere = {0, 0, 0, 1024};
    for (uint8_t j = 1; j <= 4; ++j)
        c.joint_lists.push_back(j == 1 ? std::pair<std::vector<uint8_t>, std::vector<uint8_t>>{{0, 1}, {}}
                                       : std::pair<std::vector<uint8_t>, std::vector<uint8_t>>{{0, 1, j}, {}});
    return class_of_boxes(c);
}

// The Helpdesk girl's class (one joint, one sequence of her own) and her
// file: a table of three entries, then her three sequences of 2, 3 and 4
// frames.
std::vector<uint8_t> helpdesk_girl_class() {
    ClassOfBoxes c;
    c.boxes = {{{-256, -256, 0}, {256, 256, 1024}, 0, 0}};
    c.sequences = 1;
    c.frames = 2;
    c.sphere = {0, 0, 512, 1024};
    return class_of_boxes(c);
}

std::vector<uint8_t> helpdesk_girl_file() {
    std::vector<uint8_t> out(24, 0);
    for (size_t i = 0; i < 3; ++i) {
        const uint32_t at = uint32_t(out.size());
        std::memcpy(out.data() + 8 * i, &at, 4);
        enc::SequenceSpec q;
        for (size_t k = 0; k < 2 + i; ++k) {
            enc::FrameSpec f;
            f.word4 = uint16_t(16 * k);
            f.quats = {{0, 0, 0, 32767}};
            q.frames.push_back(f);
        }
        const std::vector<uint8_t> bytes = enc::encode_sequence(q, 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Words written over the code section's filler from `at` on; a word that is
// not filler belongs to something else and stops the writer.
void demo_code_words(std::vector<ft::OverlaySectionSpec>& sections, uint32_t at, const std::vector<uint32_t>& words) {
    ft::OverlaySectionSpec* code = nullptr;
    for (ft::OverlaySectionSpec& s : sections)
        if (s.address == kDemoWaterCodeBase) code = &s;
    if (!code) throw std::logic_error("demo level: no code section for the menu words");
    for (size_t k = 0; k < words.size(); ++k) {
        const size_t offset = at + 4 * k - code->address;
        const size_t i = offset / 4;
        const uint32_t filler = 0x34000000u | uint32_t(i >> 16 & 31) << 21 | uint32_t(i & 0xFFFF);
        uint32_t was = 0;
        if (offset + 4 > code->data.size()) throw std::logic_error("demo level: menu words past the code");
        for (uint32_t b = 0; b < 4; ++b) was |= uint32_t{code->data[offset + b]} << (8 * b);
        if (was != filler) throw std::logic_error("demo level: menu words overlap the code");
        for (uint32_t b = 0; b < 4; ++b) code->data[offset + b] = static_cast<uint8_t>(words[k] >> (8 * b));
    }
}

// The `pause_pages` widgets: each its four routines (update, draw, enter,
// leave), its flags and its payload words P0 .. P8 (all 0: the audio
// settings' row 0, the slot editor's cursor and empty slots; the
// destination list's P1 its table). Their range
// lies in the code section, whose filler words they replace; the main
// page's slots 7 to 13 naming them (only `only`, in slot 7, when it is not
// 0) go in a section of their own, ahead of the page graph's (which holds
// the slots too).
void add_demo_pause_pages(std::vector<ft::OverlaySectionSpec>& sections, uint32_t only) {
    using P = DemoPausePages;
    struct Widget {
        uint32_t at, update, draw, enter, leave;
    };
    const Widget widgets[] = {
        {P::kAudio, 0x290538, 0x290808, 0, 0},
        {P::kSlotEditor, 0x2901A8, 0x294528, 0x2903D0, 0x290468},
        {P::kStatistics, 0, 0x2964A0, 0, 0},
        {P::kGoldBolts, 0, 0x292528, 0, 0},
        {P::kStarMap, 0, 0x295338, 0, 0},
        {P::kHelpdesk, 0x2992F0, 0x299670, 0x299190, 0x299268},
        {P::kDestinations, 0x28E600, 0x290EB0, 0, 0},
    };
    std::vector<uint32_t> slots;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> runs;
    for (const Widget& w : widgets) {
        std::vector<uint32_t> words(21, 0);
        words[0] = w.update;
        words[1] = w.draw;
        words[2] = w.enter;
        words[3] = w.leave;
        runs.emplace_back(w.at, std::move(words));
        if (only == 0 || w.at == only) slots.push_back(w.at);
    }
    slots.resize(std::size(widgets), 0);
    // The destination list's table (at its P1): three page-free entries
    // {id | kind << 16, target, 0}, then an id of 0.
    runs.back().second[13] = P::kDestinationTable;
    runs.emplace_back(P::kDestinationTable, std::vector<uint32_t>{40 | 2u << 16, 1, 0, 41 | 2u << 16, 2, 0,
                                                                 42 | 2u << 16, 3, 0, 0, 0, 0});
    for (const auto& [at, words] : runs) demo_code_words(sections, at, words);
    sections.push_back({ft::MenuGraphFixture::kMainPage + 68 + 4 * P::kFirstSlot, ft::word_bytes(slots), 1});
}

// A one-entry list at `list` (its table at `table`): the list routines
// (update, draw; no enter or leave), flags 0, its table at P1, no
// neighbours, its cursor on entry 0; the entry {id, kind, target}. The main
// page's focus and its slot `slot` name it, in sections ahead of the page
// graph's.
void add_demo_one_entry_list(std::vector<ft::OverlaySectionSpec>& sections, uint32_t list, uint32_t table,
                             uint32_t slot, int16_t id, uint32_t kind, uint32_t target = 0) {
    std::vector<uint32_t> widget(21, 0);
    widget[0] = 0x28E600;
    widget[1] = 0x28EBD0;
    widget[13] = table;
    demo_code_words(sections, list, widget);
    demo_code_words(sections, table, {uint32_t(uint16_t(id)) | kind << 16, target, 0, 0, 0, 0});
    using G = ft::MenuGraphFixture;
    sections.push_back({G::kMainPage + 64, ft::word_bytes(std::vector<uint32_t>{list}), 1});
    sections.push_back({G::kMainPage + 68 + 4 * slot, ft::word_bytes(std::vector<uint32_t>{list}), 1});
}

// The `port_options_page` records: the main page's list leading to the
// Options page, the Options page with its list, and the two pages that
// list leads to, each of the page graph's text panel and back-and-close
// widget. The pages and the Options list lie at the addresses the menu's
// address table reads them from, in sections of their own.
void add_demo_port_options(std::vector<ft::OverlaySectionSpec>& sections) {
    using P = DemoPortOptions;
    using G = ft::MenuGraphFixture;
    const auto& a = game::kMenuReferenceAddresses;
    const uint32_t options = a[game::kMenuOptionsPage], list = a[game::kMenuOptionsList];
    const uint32_t before = a[game::kMenuOptionsInsertBefore], from = a[game::kMenuPortTemplate];
    add_demo_one_entry_list(sections, P::kMainList, P::kMainListTable, P::kSlot, P::kEntryId, 3, options);
    std::vector<uint32_t> widget(21, 0);
    widget[0] = 0x28E600;
    widget[1] = 0x28EBD0;
    widget[13] = P::kOptionsListTable;
    sections.push_back({list, ft::word_bytes(widget), 1});
    // Two page links, then an id of 0.
    const std::vector<uint32_t> table = {uint32_t(uint16_t(P::kBeforeId)) | 3u << 16,   before, 0,
                                         uint32_t(uint16_t(P::kTemplateId)) | 3u << 16, from,   0,
                                         0,                                             0,      0};
    demo_code_words(sections, P::kOptionsListTable, table);
    const auto page = [&sections](uint32_t at, uint32_t up, uint32_t focus, std::vector<uint32_t> slots) {
        std::vector<uint32_t> words(33, 0);
        words[14] = up;
        words[15] = G::kPageShape;
        words[16] = focus;
        std::copy(slots.begin(), slots.end(), words.begin() + 17);
        sections.push_back({at, ft::word_bytes(words), 1});
    };
    page(options, G::kMainPage, list, {list});
    page(before, options, G::kBackClose, {G::kTextPanel, G::kBackClose});
    page(from, options, G::kBackClose, {G::kTextPanel, G::kBackClose});
}

// The `credits` list: its one entry is of kind 11 (close into the slideshow).
void add_demo_credits_list(std::vector<ft::OverlaySectionSpec>& sections) {
    using C = DemoCredits;
    add_demo_one_entry_list(sections, C::kList, C::kListTable, C::kSlot, C::kEntryId, 11);
}

// The command ring's layout block, over the code section's filler after the
// weapon ring's slot records.
constexpr uint32_t kDemoCommandRingLayout = 0x2D2D00;

// The command ring's layout: slot k gives command k + 1 (no icon), its
// neighbours going round the four; from the centre Left leads to slot 3,
// Right to 1, Up to 0 and Down to 2; no texts, colours or text offset.
std::vector<uint32_t> demo_command_ring_layout() {
    std::vector<uint32_t> l(42, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        const size_t b = 7 * k;
        l[b + 2] = (k + 3) % 4;  // Left
        l[b + 3] = (k + 1) % 4;  // Right
        l[b + 4] = 0;            // Up
        l[b + 5] = 2;            // Down
        l[b + 6] = k + 1;        // the command
    }
    const std::array<uint32_t, 4> entry = {3, 1, 0, 2};  // Left, Right, Up, Down
    for (size_t k = 0; k < 4; ++k) l[38 + k] = entry[k];
    return l;
}

// The `quick_select_ring` variant: the ring's header in a section of its
// own at the header's program address (its layout word 0: no command ring,
// unless `command_ring`, when it names the command ring's layout and the
// header runs on over the layout's text, colour and offset words), the
// D-pad's entries from the centre in another, and the slot records over the
// code section's filler. Slot i's neighbours go round the ring; Up and Down
// lead to slots 0 and 4.
void add_demo_quick_select(std::vector<ft::OverlaySectionSpec>& sections, bool command_ring) {
    using Q = DemoQuickSelect;
    std::vector<uint8_t> header(command_ring ? game::kRingLayoutWordsA + 16 - game::kRingHeaderAddress : 176 + 16, 0);
    const auto put = [&header](uint32_t at, uint32_t v) {
        for (uint32_t b = 0; b < 4; ++b) header.at(at + b) = uint8_t(v >> (8 * b));
    };
    const uint32_t words[21] = {uint32_t(Q::kWidth), uint32_t(Q::kHeight), uint32_t(Q::kCentreX), uint32_t(Q::kCentreY),
                                0x80F0F0F0u, 0x80C0C0C0u, 0x80000000u, 0x80000000u,  // name, shadow
                                0x804040F0u, 0x804040C0u, 0x8040F040u, 0x8040C040u,  // empty ammo, ammo
                                uint32_t(Q::kAnimLength),
                                0x3DCCCCCDu,  // the edge band: 0.1
                                Q::kRadiusBits,
                                0x3F800000u,  // the horizontal scale: 1
                                0x3F000000u,  // the dimming: 0.5
                                uint32_t(Q::kPulsePeriod), 24, 36, 30};
    for (size_t k = 0; k < 21; ++k) put(game::kRingHeaderOffsets[k], words[k]);
    put(32, Q::kSlots);
    const char format[] = "%d/%d";
    for (size_t k = 0; k + 1 < sizeof format; ++k) header.at(176 + k) = uint8_t(format[k]);
    if (command_ring) put(game::kRingLayoutAddress - game::kRingHeaderAddress, kDemoCommandRingLayout);
    sections.push_back({game::kRingHeaderAddress, std::move(header), 1});
    sections.push_back({game::kRingSlotWords, ft::word_bytes(std::vector<uint32_t>{6, 2, 0, 4}), 1});
    std::vector<uint32_t> slots(7 + 8 * 7, 0);
    slots[0] = 1;  // the centre is selectable
    for (uint32_t i = 0; i < 8; ++i) {
        const size_t r = 7 + 7 * i;
        slots[r + 2] = (i + 7) % 8;  // Left
        slots[r + 3] = (i + 1) % 8;  // Right
        slots[r + 4] = 0;            // Up
        slots[r + 5] = 4;            // Down
    }
    demo_code_words(sections, Q::kCentreWord, slots);
    if (command_ring) demo_code_words(sections, kDemoCommandRingLayout, demo_command_ring_layout());
}

// The credits pictures of the `credits` variant: 512 x 416, each of its flat colour.
void write_demo_credits_pictures(const fs::path& dir) {
    for (size_t n = 0; n < DemoCredits::kColours.size(); ++n) {
        std::vector<uint8_t> bytes(size_t{512} * 416 * 4);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = DemoCredits::kColours[n][i % 4];
        put_file(dir / fmt::format("global/credits_images_ntsc/{:03}.bin", n), bytes);
    }
}

// The `planet_page` variant: the selector's and the star map's words (their
// four routines, flags 0, payload all 0) over the code section's filler, and
// the page itself in a section of its own at start page 3 (words 0 to 13 the
// header words, 0; then the link, the shape, the focus, the 14 slots and the
// pending focus).
void add_demo_planet_page(std::vector<ft::OverlaySectionSpec>& sections) {
    using P = DemoPlanetPage;
    // The selector's payload is its 20 per-planet words past the common ones.
    const std::tuple<uint32_t, std::array<uint32_t, 4>, size_t> widgets[] = {
        {P::kSelector, {0x28FEC8, 0, 0, 0}, 33},
        {P::kStarMap, {0, 0x295338, 0, 0}, 21},
    };
    for (const auto& [at, routines, size] : widgets) {
        std::vector<uint32_t> words(size, 0);
        std::copy(routines.begin(), routines.end(), words.begin());
        demo_code_words(sections, at, words);
    }
    std::vector<uint32_t> page(33, 0);
    page[15] = P::kShape;
    page[16] = P::kSelector;
    page[17] = P::kSelector;
    page[18] = P::kStarMap;
    sections.push_back({P::kPage, ft::word_bytes(page), 1});
}

// The `scripted_text_lists` variant's lists in one section of all-ones
// words from the first list to the last one's end.
ft::OverlaySectionSpec demo_scripted_text_section() {
    using T = DemoScriptedTexts;
    const uint32_t end = T::kLists.back() + 4 * static_cast<uint32_t>(T::list(T::kLists.size() - 1).size() + 1);
    std::vector<uint32_t> words((end - T::kLists.front()) / 4, 0xFFFFFFFFu);
    for (size_t k = 0; k < T::kLists.size(); ++k) {
        const std::vector<uint32_t> ids = T::list(k);
        const size_t at = (T::kLists.at(k) - T::kLists.front()) / 4;
        if (k + 1 < T::kLists.size() && T::kLists.at(k) + 4 * (ids.size() + 1) > T::kLists.at(k + 1))
            throw std::logic_error("demo level: a scripted text list runs into the next");
        std::copy(ids.begin(), ids.end(), words.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return {T::kLists.front(), ft::word_bytes(words), 1};
}

// The level program's words the menus read beside it: the corner lists'
// indices (in DemoLevel::kMenuFrameCornerLists order) and the menu light's
// direction and colour.
std::vector<ft::OverlaySectionSpec> menu_frame_sections(bool canvas_colours) {
    std::vector<uint32_t> corners;
    for (const uint8_t k : D::kMenuFrameCornerLists) corners.push_back(k);
    std::vector<uint32_t> light;
    for (const float v : D::kMenuLightDirection) light.push_back(std::bit_cast<uint32_t>(v));
    for (const float v : canvas_colours ? DemoCanvasColours::kMenuLightColour : D::kMenuLightColour)
        light.push_back(std::bit_cast<uint32_t>(v));
    return {{0x161FE0, ft::word_bytes(corners), 1}, {0x160280, ft::word_bytes(light), 1}};
}

// ---- The particle emitter ----------------------------------------------------------

// Its private block, after the common objects'.
constexpr int32_t kDemoEmitterPvar = 12;

// The definition (224 bytes of little-endian words): one spark a burst every
// kEmitterPeriod steps, from the emitter's place (up to a quarter unit aside
// along x and y), rising at 0.12 to 0.2 units a tick and pulled down by
// 0.01 a tick (speed limit 1); its alpha falls from 0.5 by 0.015 a tick; it
// lives while it stays above the floor and within the level's box. Flags:
// alpha change (0x4), acceleration (0x8), and in the folder that asks for
// it the collision flag (0x1). Draw byte 0xE0: mixed, far depth nibble 7;
// texture index 0.
std::vector<uint8_t> demo_emitter_definition(DemoEmitterFlags kind) {
    std::vector<uint8_t> d(224, 0);
    const auto f = [&d](size_t k, float v) { std::memcpy(d.data() + 4 * k, &v, 4); };
    const auto& at = D::kEmitterSpot;
    f(2, -0.01f);                                                      // acceleration z
    f(4, at[0] - 8.0f), f(5, at[1] - 8.0f), f(6, D::kFloorHeight);     // lower bounds
    f(8, at[0] + 8.0f), f(9, at[1] + 8.0f), f(10, at[2] + 16.0f);      // upper bounds
    f(13, 0.01f);                                                      // spin (turns a tick)
    f(14, -0.015f), f(16, 1.0f), f(17, 0.0f), f(18, 1.0f);             // alpha change, speed limit, alpha bounds
    const uint32_t flags = 0x4 | 0x8 | (kind == DemoEmitterFlags::kWithCollision ? 0x1u : 0u);
    std::memcpy(d.data() + 4 * 28, &flags, 4);
    f(29, 0.0f), f(30, 1.0e9f);                                        // size bounds
    f(32, -0.03f), f(33, -0.03f), f(34, 0.12f);                        // velocity lower bounds
    f(36, 0.03f), f(37, 0.03f), f(38, 0.2f);                           // and upper
    f(40, 0.0f), f(41, 1.0f);                                          // angle
    f(42, 160000.0f), f(43, 240000.0f);                                // size
    f(44, 0.5f), f(45, 0.4f), f(46, 0.2f), f(47, 0.5f);                // start colour and alpha
    const uint32_t life = 60;
    std::memcpy(d.data() + 4 * 48, &life, 4);
    d[196] = 1;                                  // one a burst
    d[197] = uint8_t(D::kEmitterPeriod - 1);     // the reload
    d[198] = 0xE0;
    d[199] = 0;
    f(51, 0.25f), f(52, 0.25f), f(53, 0.0f);     // offsets: x, y in [-0.25, 0], z none
    return d;
}

// ---- The pulsing point light --------------------------------------------------------

// Its private block, after the wreck's, and its spawn id after the sea's.
constexpr int32_t kDemoPointLightPvar = 15;
constexpr int32_t kDemoPointLightSpawnId = int32_t(D::kMobyCount + D::kBoltCount + 15);

// The light's 128-byte block: no jitter, a weight of 0 (as every light the
// game makes leaves it, and which lights all the same), each channel held at
// its kPointLightColour per cent (start, high and low alike, no rise or
// fall), the radius from its low bound pulsing between the bounds by
// kPointLightRadiusStep a tick, unlimited life; flags: the radius turns at
// its low bound (0x4).
std::vector<uint8_t> demo_point_light_block() {
    std::vector<uint8_t> b(128, 0);
    const auto f = [&b](size_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    b[36] = 0;  // the weight, per cent
    for (size_t c = 0; c < 3; ++c)
        for (size_t k = 0; k < 3; ++k) b[37 + 5 * c + k] = D::kPointLightColour[c];
    f(52, D::kPointLightRadiusLow), f(56, D::kPointLightRadiusHigh), f(60, D::kPointLightRadiusLow);
    f(64, D::kPointLightRadiusStep), f(68, D::kPointLightRadiusStep);
    const int32_t lifetime = -1, slot = -1;
    const uint32_t flags = 0x4;
    std::memcpy(b.data() + 72, &lifetime, 4);
    std::memcpy(b.data() + 76, &flags, 4);
    std::memcpy(b.data() + 80, &slot, 4);
    return b;
}

// The lock's block, after the emitter's, and its spawn id after the light's.
constexpr int32_t kDemoLockPvar = 13;
constexpr int32_t kDemoLockSpawnId = int32_t(D::kMobyCount + D::kBoltCount + 16);

void append_lock(std::vector<PlacedMoby>& out) {
    PlacedMoby lock = demo_object(D::kLockClass, D::kLockSpot, kDemoLockSpawnId, kDemoLockPvar);
    lock.yaw = D::kLockYaw;
    out.push_back(lock);
}

// The burning wreck's block, after the lock's, and its spawn id after the
// lock's.
constexpr int32_t kDemoWreckPvar = 14;
constexpr int32_t kDemoWreckSpawnId = int32_t(D::kMobyCount + D::kBoltCount + 17);

// Its 128-byte block: the travelling centre at kWreckSpot, kWreckLife
// ticks of life, no target, already at its top speed of 1/3 a tick, no
// sway.
std::vector<uint8_t> demo_wreck_block() {
    std::vector<uint8_t> b(128, 0);
    const auto f = [&b](size_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    f(16, D::kWreckSpot[0]), f(20, D::kWreckSpot[1]), f(24, D::kWreckSpot[2]);
    const int32_t life = D::kWreckLife;
    std::memcpy(b.data() + 36, &life, 4);
    f(48, 0.33333334f);
    return b;
}

void append_wreck(std::vector<PlacedMoby>& out) {
    PlacedMoby wreck = demo_object(D::kWreckClass, D::kWreckSpot, kDemoWreckSpawnId, kDemoWreckPvar);
    wreck.yaw = D::kWreckYaw;
    out.push_back(wreck);
}

// The level-2 lift, after everything else (the point light too): its
// spawn id after the wreck's, its block the last (after the light's, when
// the level has the light).
constexpr int32_t kDemoLiftSpawnId = int32_t(D::kMobyCount + D::kBoltCount + 18);
int32_t demo_lift_pvar(bool point_light) { return point_light ? kDemoPointLightPvar + 1 : kDemoPointLightPvar; }

void append_vazera_lift(std::vector<PlacedMoby>& out, bool point_light) {
    out.push_back(demo_object(D::kVazeraLiftClass, D::kVazeraLiftSpot, kDemoLiftSpawnId, demo_lift_pvar(point_light)));
}

// The helmet, after the lift: its spawn id after the lift's, its block the
// last (after the lift's, when the level has the lift).
constexpr int32_t kDemoHelmetSpawnId = kDemoLiftSpawnId + 1;
int32_t demo_helmet_pvar(bool point_light, bool vazera_lift) {
    return demo_lift_pvar(point_light) + (vazera_lift ? 1 : 0);
}

void append_helmet(std::vector<PlacedMoby>& out, bool point_light, bool vazera_lift) {
    out.push_back(demo_object(D::kHelmetClass, D::kHelmetSpot, kDemoHelmetSpawnId,
                              demo_helmet_pvar(point_light, vazera_lift)));
}

// Its 80-byte block: no scene (word 0 -1), no linked moby (word 4 -1), the
// pulse record at 16 for the helmet to fill.
std::vector<uint8_t> demo_helmet_block() {
    std::vector<uint8_t> b(80, 0);
    const int32_t none = -1;
    std::memcpy(b.data(), &none, 4);
    std::memcpy(b.data() + 4, &none, 4);
    return b;
}

// The drip, after the helmet: its spawn id after the helmet's, its block
// the last.
constexpr int32_t kDemoDripSpawnId = kDemoHelmetSpawnId + 1;
int32_t demo_drip_pvar(bool point_light, bool vazera_lift, bool helmet) {
    return demo_helmet_pvar(point_light, vazera_lift) + (helmet ? 1 : 0);
}

void append_drip(std::vector<PlacedMoby>& out, bool point_light, bool vazera_lift, bool helmet) {
    out.push_back(demo_object(D::kDripClass, D::kDripSpot, kDemoDripSpawnId,
                              demo_drip_pvar(point_light, vazera_lift, helmet)));
}

// Its 32-byte block: at rest, falling under kDripGravity, kDripLife ticks
// to live, not landed, turning by kDripSpin.
std::vector<uint8_t> demo_drip_block() {
    std::vector<uint8_t> b(32, 0);
    const int32_t life = D::kDripLife;
    std::memcpy(b.data() + 16, &D::kDripGravity, 4);
    std::memcpy(b.data() + 20, &life, 4);
    std::memcpy(b.data() + 28, &D::kDripSpin, 4);
    return b;
}

// The wandering light, after the drip: its spawn id after the drip's, its
// block the last.
constexpr int32_t kDemoWanderingLightSpawnId = kDemoDripSpawnId + 1;
int32_t demo_wandering_light_pvar(bool point_light, bool vazera_lift, bool helmet, bool drip) {
    return demo_drip_pvar(point_light, vazera_lift, helmet) + (drip ? 1 : 0);
}

void append_wandering_light(std::vector<PlacedMoby>& out, int32_t pvar) {
    out.push_back(demo_object(D::kWanderingLightClass, D::kWanderingLightSpot, kDemoWanderingLightSpawnId, pvar));
}

// Its 136-byte block: the two colours 256 times too large (as level data
// give them), the change's shortest and longest ticks, two colours, the
// reach and the radius, no slot held, no trigger box, no linked moby.
std::vector<uint8_t> demo_wandering_light_block() {
    std::vector<uint8_t> b(136, 0);
    const auto put = [&b](size_t at, auto v) { std::memcpy(b.data() + at, &v, 4); };
    for (size_t c = 0; c < D::kWanderingLightColours.size(); ++c)
        for (size_t k = 0; k < 4; ++k) put(16 * c + 4 * k, D::kWanderingLightColours[c][k] * 256.0f);
    put(80, D::kWanderingLightTicks[0]);
    put(84, D::kWanderingLightTicks[1]);
    put(88, int32_t(D::kWanderingLightColours.size()));
    put(92, D::kWanderingLightReach);
    put(96, D::kWanderingLightRadius);
    put(104, int32_t{-1});
    put(128, int32_t{-1});
    put(132, int32_t{-1});
    return b;
}

// The swing arm, after the wandering light, and the two dispensers after
// it: their spawn ids after the light's, their blocks the last.
constexpr int32_t kDemoSwingArmSpawnId = kDemoWanderingLightSpawnId + 1;
constexpr int32_t kDemoDispenserSpawnId = kDemoSwingArmSpawnId + 1;  // and the next
int32_t demo_swing_arm_pvar(const DemoVariant& v) {
    return demo_wandering_light_pvar(v.point_light, v.vazera_lift, v.helmet, v.drip) + (v.wandering_light ? 1 : 0);
}
int32_t demo_dispenser_pvar(const DemoVariant& v) { return demo_swing_arm_pvar(v) + (v.swing_arm ? 1 : 0); }

void append_arm_dispensers_and_cycler(std::vector<PlacedMoby>& out, const DemoVariant& v) {
    if (v.swing_arm) out.push_back(demo_object(D::kSwingArmClass, D::kSwingArmSpot, kDemoSwingArmSpawnId,
                                               demo_swing_arm_pvar(v)));
    if (v.dispensers)
        for (size_t k = 0; k < D::kDispenserSpots.size(); ++k)
            out.push_back(demo_object(D::kDispenserClass, D::kDispenserSpots[k], kDemoDispenserSpawnId + int32_t(k),
                                      demo_dispenser_pvar(v) + int32_t(k)));
    // The pose cycler, after the dispensers, with no block.
    if (v.pose_cycler)
        out.push_back(demo_object(D::kPoseCyclerClass, D::kPoseCyclerSpot,
                                  kDemoDispenserSpawnId + int32_t(D::kDispenserSpots.size())));
}

// The swing arm's 120-byte block: all its words are its own, set when it
// arms.
std::vector<uint8_t> demo_swing_arm_block() { return std::vector<uint8_t>(120, 0); }

// A dispenser's 28-byte block: no area (word 16 -1), no cuboid (word 20
// -1), `amount` units.
std::vector<uint8_t> demo_dispenser_block(int32_t amount) {
    std::vector<uint8_t> b(28, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + 16, &none, 4);
    std::memcpy(b.data() + 20, &none, 4);
    std::memcpy(b.data() + 24, &amount, 4);
    return b;
}

// The pose cycler's model: a box a unit across, not solid, with four
// sequences of kPoseCyclerFrames frames.
std::vector<uint8_t> pose_cycler_class() {
    ClassOfBoxes c;
    c.boxes = {{{-512, -512, 0}, {512, 512, 1024}, 0, 0}};
    c.joints = 1;
    c.sequences = 4;
    c.frames = D::kPoseCyclerFrames;
    c.scale = 1.0f;
    c.sphere = {0, 0, 512.0f, 1024.0f};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// A level-4 unit's model: a box `side` units across, not solid, on `joints`
// joints with `sequences` sequences of two frames.
std::vector<uint8_t> demo_dedaza_box_class(float side, uint8_t joints, size_t sequences) {
    const int16_t half = int16_t(side * 512.0f);
    ClassOfBoxes c;
    c.boxes = {{{int16_t(-half), int16_t(-half), 0}, {half, half, int16_t(2 * half)}, 0, 0}};
    c.joints = joints;
    c.sequences = sequences;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, float(half), float(2 * half)};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// The jet bot: a box 2 units across on its joints.
std::vector<uint8_t> demo_rarovi_jet_bot_class() {
    ClassOfBoxes c;
    c.boxes = {{{-1024, -1024, 0}, {1024, 1024, 2048}, 0, 0}};
    c.joints = D::kRaroviJetBotJoints;
    c.sequences = D::kRaroviJetBotSequences;
    c.frames = D::kRaroviJetBotFrames;
    c.scale = 1.0f;
    c.sphere = {0, 0, 1024, 2048};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// A box `side` units across, not solid, on one joint with `sequences`
// sequences of `frames` frames each (the level-11 thrower's).
std::vector<uint8_t> demo_box_class_frames(float side, size_t sequences, size_t frames) {
    const int16_t half = int16_t(side * 512.0f);
    ClassOfBoxes c;
    c.boxes = {{{int16_t(-half), int16_t(-half), 0}, {half, half, int16_t(2 * half)}, 0, 0}};
    c.joints = 1;
    c.sequences = sequences;
    c.frames = frames;
    c.scale = 1.0f;
    c.sphere = {0, 0, float(half), float(2 * half)};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// The floating platform: the lift's plate (solid, carrying its riders) on
// the three joints its spinning parts turn.
std::vector<uint8_t> demo_dedaza_float_class(bool outward_first) {
    constexpr int16_t kHalf = int16_t(D::kVazeraLiftPlateSide * 512.0f);
    constexpr int16_t kTop = int16_t(D::kVazeraLiftPlateHeight * 1024.0f);
    ClassOfBoxes c;
    c.boxes = {{{-kHalf, -kHalf, 0}, {kHalf, kHalf, kTop}, 0, 0}};
    c.joints = 3;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 64, 2200};
    c.collision = box_collision_blob({-kHalf, -kHalf, 0}, {kHalf, kHalf, kTop}, 10, outward_first);
    c.sequence_spheres = true;
    c.mode_bits = 0x20;
    return class_of_boxes(c);
}

// The brawler: a box of D::kDedazaBrawlerSide on eight joints, its limbs
// (joints 1 to 4) D::kDedazaBrawlerReach ahead of it at half its height, ten
// sequences of 48 frames (the strike's runs past frame 44).
std::vector<uint8_t> demo_dedaza_brawler_class() {
    const int16_t half = int16_t(D::kDedazaBrawlerSide * 512.0f);
    ClassOfBoxes c;
    c.boxes = {{{int16_t(-half), int16_t(-half), 0}, {half, half, int16_t(2 * half)}, 0, 0}};
    c.joints = 8;
    c.joint_rest = {{0, 0, 0}, {D::kDedazaBrawlerReach, 0, 0.5f * D::kDedazaBrawlerSide}};
    c.sequences = 10;
    c.frames = 48;
    c.scale = 1.0f;
    c.sphere = {0, 0, float(half), float(2 * half)};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// The helmet's and the drip's model: a box `side` units across, not solid.
std::vector<uint8_t> small_box_class(float side) {
    const int16_t half = int16_t(side * 512.0f);
    ClassOfBoxes c;
    c.boxes = {{{int16_t(-half), int16_t(-half), 0}, {half, half, int16_t(2 * half)}, 0, 0}};
    c.joints = 1;
    c.sequences = 1;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, float(half), float(2 * half)};
    c.sequence_spheres = true;
    return class_of_boxes(c);
}

// The toad, after everything else: its spawn id after the pose cycler's,
// its block the last (the cycler has none).
constexpr int32_t kDemoToadSpawnId = kDemoDispenserSpawnId + int32_t(D::kDispenserSpots.size()) + 1;
int32_t demo_toad_pvar(const DemoVariant& v) {
    return demo_dispenser_pvar(v) + (v.dispensers ? int32_t(D::kDispenserAmounts.size()) : 0);
}

// The flame guard, after the toad: its spawn id after the toad's, its
// block the last.
constexpr int32_t kDemoFireGuardSpawnId = kDemoToadSpawnId + 1;
int32_t demo_fire_guard_pvar(const DemoVariant& v) { return demo_toad_pvar(v) + (v.toad ? 1 : 0); }

// The fire field and its manager, after the guard: their spawn ids after
// the guard's; the field's block the last, the manager without one.
constexpr int32_t kDemoFireFieldSpawnId = kDemoFireGuardSpawnId + 1;
int32_t demo_fire_field_pvar(const DemoVariant& v) {
    return demo_fire_guard_pvar(v) + (v.fire_guard ? 1 : 0);
}

// The sand shark, after the fire field and its manager: its spawn id after
// theirs, its block the last.
constexpr int32_t kDemoSandSharkSpawnId = kDemoFireFieldSpawnId + 2;
int32_t demo_sand_shark_pvar(const DemoVariant& v) { return demo_fire_field_pvar(v) + (v.fire_field ? 1 : 0); }
constexpr int32_t kDemoSandNestSpawnId = kDemoSandSharkSpawnId + 1;
int32_t demo_sand_nest_pvar(const DemoVariant& v) { return demo_sand_shark_pvar(v) + (v.sand_shark ? 1 : 0); }
// The swing point, after the sand nest: its spawn id after the nest's, its
// block the last.
constexpr int32_t kDemoSwingPointSpawnId = kDemoSandNestSpawnId + 1;
int32_t demo_swing_point_pvar(const DemoVariant& v) {
    return demo_sand_nest_pvar(v) + (v.sand_shark && v.sand_nest ? 1 : 0);
}
// Its 64-byte block: usable (word 0 set), no joint frame (word 28 -1), no
// radius of its own (word 32 0: the hook's own reach), and for the swing
// target's update no group and no linked moby (words 48 and 60 -1): it is
// available from its first tick.
std::vector<uint8_t> demo_swing_point_block() {
    std::vector<uint8_t> b(64, 0);
    const int32_t usable = 1, none = -1;
    std::memcpy(b.data(), &usable, 4);
    std::memcpy(b.data() + 28, &none, 4);
    std::memcpy(b.data() + 48, &none, 4);
    std::memcpy(b.data() + 60, &none, 4);
    return b;
}
// The buried treasure, after the swing point: its spawn id after the
// point's, its block (a dispenser's) the last.
constexpr int32_t kDemoTreasureSpawnId = kDemoSwingPointSpawnId + 1;
int32_t demo_treasure_pvar(const DemoVariant& v) { return demo_swing_point_pvar(v) + (v.swing_point ? 1 : 0); }
// The pull point, after the treasure: its spawn id after the treasure's,
// its block the last.
constexpr int32_t kDemoPullPointSpawnId = kDemoTreasureSpawnId + 1;
int32_t demo_pull_point_pvar(const DemoVariant& v) { return demo_treasure_pvar(v) + (v.detector_treasure ? 1 : 0); }
// Its 64-byte block: a pull point (word 0 clear) of kind 0 (word 8), no
// joint frame (word 28 -1), no radius of its own (word 32 0: the hook's
// own reach), and like the swing point's no group and no linked moby
// (words 48 and 60 -1).
std::vector<uint8_t> demo_pull_point_block() {
    std::vector<uint8_t> b(64, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + 28, &none, 4);
    std::memcpy(b.data() + 48, &none, 4);
    std::memcpy(b.data() + 60, &none, 4);
    return b;
}

// The hologram terminal, after the pull point: its spawn id after the
// point's, no block.
constexpr int32_t kDemoTerminalSpawnId = kDemoPullPointSpawnId + 1;

// The destructible flyer, after the terminal: its spawn id after the
// terminal's, its block the last.
constexpr int32_t kDemoFlyerSpawnId = kDemoTerminalSpawnId + 1;
int32_t demo_flyer_pvar(const DemoVariant& v) { return demo_pull_point_pvar(v) + (v.pull_point ? 1 : 0); }
// The loop's six points, the last the first again, rising and falling by a
// unit round the loop.
std::array<std::array<float, 3>, 6> demo_flyer_points() {
    std::array<std::array<float, 3>, 6> out{};
    const auto& c = D::kFlyerPathCentre;
    const float r = D::kFlyerPathRadius;
    const float xy[5][2] = {{r, 0}, {0.3f * r, 0.95f * r}, {-0.8f * r, 0.6f * r}, {-0.8f * r, -0.6f * r},
                            {0.3f * r, -0.95f * r}};
    const float dz[5] = {0.0f, 1.0f, 0.5f, -0.5f, -1.0f};
    for (size_t i = 0; i < 5; ++i) out[i] = {c[0] + xy[i][0], c[1] + xy[i][1], D::kFlyerHeight + dz[i]};
    out[5] = out[0];
    return out;
}
// Its 376-byte block: path `path`, starting at its nearest point, at
// kFlyerSpeed, turning a sixth of its yaw error a tick and banking into its
// turns; no attached effect mobys.
std::vector<uint8_t> demo_flyer_block(int32_t path) {
    std::vector<uint8_t> b(376, 0);
    const auto word = [&](size_t at, auto v) { std::memcpy(b.data() + at, &v, 4); };
    word(116, path);
    word(252, D::kFlyerSpeed);
    word(272, 6.0f);
    word(264, 90.0f);
    word(256, 90.0f);
    word(276, 3.0f);
    word(280, 0.5f);
    for (size_t e = 0; e < 5; ++e) word(316 + 4 * e, int32_t{-1});
    return b;
}

// The path platform, after the flyer: its spawn id after the flyer's, its
// block after the flyer's (the last moby block).
constexpr int32_t kDemoPathPlatformSpawnId = kDemoFlyerSpawnId + 1;
int32_t demo_path_platform_pvar(const DemoVariant& v) { return demo_flyer_pvar(v) + (v.flyer ? 1 : 0); }
// Its 208-byte block: the ride record at 96 (word 8), resting at the first
// point (byte 160), kPathPlatformTravel seconds end to end (176) on path
// `path` (180), active and awake (192 and 204 -1), a ride holding the hero
// (200 0).
std::vector<uint8_t> demo_path_platform_block(int32_t path) {
    std::vector<uint8_t> b(208, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(8, 96);
    b[160] = 1;
    std::memcpy(b.data() + 176, &D::kPathPlatformTravel, 4);
    word(180, path);
    word(192, -1);
    word(204, -1);
    return b;
}

// The chickens, after the path platform: their spawn ids after its, their
// blocks after its; 400 bytes of 0 each (a placed chicken starts from its
// first update).
constexpr int32_t kDemoChickenSpawnId = kDemoPathPlatformSpawnId + 1;
int32_t demo_chicken_pvar(const DemoVariant& v) { return demo_path_platform_pvar(v) + (v.path_platform ? 1 : 0); }
std::vector<uint8_t> demo_chicken_block() { return std::vector<uint8_t>(400, 0); }

// The trooper's shot, after the chickens: its spawn id after theirs, its
// block after theirs: the velocity, not warned, its life, no shooter.
constexpr int32_t kDemoTrooperShotSpawnId = kDemoChickenSpawnId + int32_t(D::kChickenSpots.size());
int32_t demo_trooper_shot_pvar(const DemoVariant& v) {
    return demo_chicken_pvar(v) + (v.chickens ? int32_t(D::kChickenSpots.size()) : 0);
}
std::vector<uint8_t> demo_trooper_shot_block() {
    std::vector<uint8_t> b(28, 0);
    for (size_t k = 0; k < 3; ++k) std::memcpy(b.data() + 4 * k, &D::kTrooperShotVelocity[k], 4);
    std::memcpy(b.data() + 20, &D::kTrooperShotLife, 4);
    return b;
}

// The stop lift, after the trooper's shot: its spawn id after its, its block
// the last. Its 184-byte block: the movement record at 32 (named by word 2),
// stop A's and stop B's cuboids, the camera path, no doors.
constexpr int32_t kDemoStopLiftSpawnId = kDemoTrooperShotSpawnId + 1;
int32_t demo_stop_lift_pvar(const DemoVariant& v) {
    return demo_trooper_shot_pvar(v) + (v.trooper_shot ? 1 : 0);
}
std::vector<uint8_t> demo_stop_lift_block(int32_t stop_a, int32_t path) {
    std::vector<uint8_t> b(184, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(8, 32);
    word(96, stop_a);
    word(100, stop_a + 1);
    word(104, path);
    for (size_t k = 0; k < 4; ++k) word(112 + 4 * k, -1);
    return b;
}

// A stop of the stop lift: a cuboid round the stop (its translation's
// fourth word 1) facing the heading.
formats::ShapeRecord demo_stop_lift_stop(const std::array<float, 3>& at, float heading) {
    formats::ShapeRecord r = game::test::cuboid_at(at[0], at[1], at[2]);
    game::test::put_shape_float(r, 60, 1.0f);
    game::test::put_shape_float(r, 120, heading);
    return r;
}

// The cannon, after the stop lift: its spawn id after its, its block (20
// bytes of 0) after its.
constexpr int32_t kDemoCannonSpawnId = kDemoStopLiftSpawnId + 1;
int32_t demo_cannon_pvar(const DemoVariant& v) { return demo_stop_lift_pvar(v) + (v.stop_lift ? 1 : 0); }

// The level-2 path flyer, after the cannon: its spawn id after its, its
// block the last.
constexpr int32_t kDemoPathFlyerSpawnId = kDemoCannonSpawnId + 1;
int32_t demo_path_flyer_pvar(const DemoVariant& v) { return demo_cannon_pvar(v) + (v.cannon ? 1 : 0); }
// Its path: ten points round its centre, rising and falling by a unit.
std::array<std::array<float, 3>, 10> demo_path_flyer_points() {
    std::array<std::array<float, 3>, 10> out{};
    const auto& c = D::kPathFlyerCentre;
    for (size_t i = 0; i < out.size(); ++i) {
        const float a = 0.62831855f * float(i);
        out[i] = {c[0] + D::kPathFlyerRadius * std::cos(a), c[1] + D::kPathFlyerRadius * std::sin(a),
                  D::kPathFlyerHeight + (i % 2 == 0 ? 0.0f : 1.0f)};
    }
    return out;
}
// Its 184-byte block: path `path` from its start (fraction 0), no marker
// word (-1 at 180).
std::vector<uint8_t> demo_path_flyer_block(int32_t path) {
    std::vector<uint8_t> b(184, 0);
    const int32_t none = -1;
    std::memcpy(b.data() + 96, &path, 4);
    std::memcpy(b.data() + 180, &none, 4);
    return b;
}

// The turning platform, after the path flyer: its spawn id after its, its
// block after its; 96 bytes, the ride record at 32 (named by word 2).
constexpr int32_t kDemoTurntableSpawnId = kDemoPathFlyerSpawnId + 1;
int32_t demo_turntable_pvar(const DemoVariant& v) { return demo_path_flyer_pvar(v) + (v.path_flyer ? 1 : 0); }
// The beams' manager and the beamer, after the turning platform: their
// blocks after its (the prize has none).
int32_t demo_beam_manager_pvar(const DemoVariant& v) { return demo_turntable_pvar(v) + (v.turntable ? 1 : 0); }
// A teleport booth's 72-byte block: its partner's row, no activation cuboid
// and no level group (-1), active from the start (56), no voices (64, 68 -1).
std::vector<uint8_t> demo_booth_block(int32_t partner) {
    std::vector<uint8_t> b(72, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(0, partner);
    word(4, -1);
    word(8, -1);
    word(56, 1);
    word(64, -1);
    word(68, -1);
    return b;
}
std::vector<uint8_t> demo_turntable_block() {
    std::vector<uint8_t> b(96, 0);
    const int32_t ride = 32;
    std::memcpy(b.data() + 8, &ride, 4);
    return b;
}

// The dropship, after the prize: its spawn id after the prize's, its
// passengers' after its; its block after the turning platform's (the last
// moby block; the passengers have none).
constexpr int32_t kDemoDropshipSpawnId = kDemoTurntableSpawnId + 2;
// The beams' manager and the beamer take the ids after the dropship's passengers.
constexpr int32_t kDemoBeamerSpawnId = kDemoDropshipSpawnId + 3;
// The dropship's block after the beams' manager's and the beamer's.
int32_t demo_dropship_pvar(const DemoVariant& v) { return demo_beam_manager_pvar(v) + (v.beamer ? 2 : 0); }
// The booths take the ids after the beamer's, their blocks after the dropship's.
constexpr int32_t kDemoBoothSpawnId = kDemoBeamerSpawnId + 2;
int32_t demo_booth_pvar(const DemoVariant& v) { return demo_dropship_pvar(v) + (v.dropship ? 1 : 0); }
// Its 408-byte block: the flyer's path following as the destructible
// flyer's, on path `path` at kDropshipSpeed, no attached effect mobys; the
// passengers' rows in seats 0 and 1 (the other seats empty), trigger cuboid
// `cuboid`, no camera moby.
std::vector<uint8_t> demo_dropship_block(int32_t path, int32_t cuboid, const std::array<int32_t, 2>& riders) {
    std::vector<uint8_t> b(408, 0);
    const auto word = [&](size_t at, auto v) { std::memcpy(b.data() + at, &v, 4); };
    word(116, path);
    word(252, D::kDropshipSpeed);
    word(272, 6.0f);
    word(264, 90.0f);
    word(256, 90.0f);
    word(276, 3.0f);
    word(280, 0.5f);
    for (size_t e = 0; e < 5; ++e) word(316 + 4 * e, int32_t{-1});
    for (size_t seat = 0; seat < 8; ++seat) word(336 + 4 * seat, seat < riders.size() ? riders[seat] : int32_t{-1});
    word(368, cuboid);
    word(384, int32_t{-1});
    return b;
}
// Its path: the points of kDropshipPath, the stop point's w 1.0.
formats::PathPoints demo_dropship_path() {
    using formats::Ps2Float;
    formats::PathPoints out;
    for (size_t k = 0; k < D::kDropshipPath.size(); ++k) {
        const auto& q = D::kDropshipPath[k];
        out.push_back({Ps2Float::from_host(q[0]), Ps2Float::from_host(q[1]), Ps2Float::from_host(q[2]),
                       Ps2Float::from_host(k == D::kDropshipStop ? 1.0f : 0.0f)});
    }
    return out;
}

void append_point_light(std::vector<PlacedMoby>& out) {
    PlacedMoby light = demo_object(D::kPointLightClass, D::kPointLightSpot, kDemoPointLightSpawnId, kDemoPointLightPvar);
    out.push_back(light);
}

// The code section: the strip caller, the handler, the manager's routine,
// the emitter's, the sea's and the lock's. The handler and the routines are not empty
// (an empty routine would give their classes another update). The words
// between them are filler that does nothing, each one different ("ori" into
// the zero register of its own immediate and source): a run of no-ops
// there would match every routine the level start looks for in the other
// levels' programs at tens of thousands of places.
ft::OverlaySectionSpec demo_water_code(DemoSeaKind kind, bool vazera_lift, bool toad, bool fire_guard,
                                       bool sand_shark, bool sand_nest, bool pose_cycler, bool swing_point,
                                       bool nest_debris, bool trooper_shot, bool stop_lift, bool cannon, bool path_flyer, bool turntable = false, bool prize = false, bool beamer = false, bool carrier = false, bool help = false, bool talker = false, bool map_pickup = false) {
    std::vector<uint32_t> words(((nest_debris ? kDemoTumblingCodeEnd : kDemoWaterCodeEnd) - kDemoWaterCodeBase) / 4);
    for (size_t i = 0; i < words.size(); ++i) words[i] = 0x34000000u | uint32_t(i >> 16 & 31) << 21 | uint32_t(i & 0xFFFF);
    const auto put_words = [&](uint32_t address, const auto& body) {
        size_t i = (address - kDemoWaterCodeBase) / 4;
        for (uint32_t w : body) words.at(i++) = w;
    };
    const auto put = [&](uint32_t address, std::initializer_list<uint32_t> body) { put_words(address, body); };
    constexpr uint32_t kJrRa = 0x03E00008, kStackDown = 0x27BDFFF0, kStackUp = 0x27BD0010;
    put(kDemoWaterCaller, {ft::mips_lui(8, ft::mips_hi_of(kDemoWaterStripTable)),
                           ft::mips_addiu(5, 8, kDemoWaterStripTable & 0xFFFF),
                           ft::mips_addiu(4, 0, uint32_t(D::kWaterStrips)),
                           0x0C000000u | (kDemoWaterSetupRoutine >> 2 & 0x3FFFFFF), ft::kMipsNop, kJrRa, ft::kMipsNop});
    put(kDemoWaterHandler, {kStackDown, kJrRa, kStackUp});
    put(kDemoRippleZonesRoutine, {kStackDown, kJrRa, kStackUp});
    put(kDemoEmitterRoutine, {kStackDown, kJrRa, kStackUp});
    put_words(kDemoSeaRoutine, demo_sea_routine(kDemoSeaState, kDemoSeaTables));
    put_words(kDemoLockRoutine, demo_lock_routine());
    if (kind == DemoSeaKind::kHalfBlendedLiquid) put_words(kDemoLiquidRoutine, demo_liquid_routine(kDemoSeaState));
    if (kind == DemoSeaKind::kGlass) put_words(kDemoGlassRoutine, demo_glass_routine(demo_glass_tables()));
    if (kind == DemoSeaKind::kPool) put_words(kDemoPoolRoutine, demo_pool_routine(demo_pool_addresses()));
    if (vazera_lift) put_words(kDemoLiftRoutine, demo_lift_routine());
    if (toad) put_words(kDemoToadRoutine, demo_toad_routine());
    if (fire_guard) put_words(kDemoFireGuardRoutine, demo_fire_guard_routine());
    if (sand_shark) put_words(kDemoSandSharkRoutine, demo_sand_shark_routine());
    if (sand_nest) put_words(kDemoSandNestRoutine, demo_sand_nest_routine());
    if (pose_cycler) put_words(kDemoPoseCyclerRoutine, demo_pose_cycler_routine());
    if (swing_point) put_words(kDemoSwingPointRoutine, demo_swing_point_routine());
    if (trooper_shot) put_words(kDemoTrooperShotRoutine, demo_trooper_shot_routine());
    if (nest_debris) put_words(kDemoTumblingRoutine, demo_tumbling_routine());
    if (stop_lift) put_words(kDemoStopLiftRoutine, demo_stop_lift_routine());
    if (cannon) {
        put_words(kDemoCannonRoutine, demo_cannon_routine());
        put_words(kDemoCannonShellRoutine, demo_cannon_shell_routine());
    }
    if (path_flyer) put_words(kDemoPathFlyerRoutine, demo_path_flyer_routine());
    if (turntable) put_words(kDemoTurntableRoutine, demo_turntable_routine());
    if (prize) put_words(kDemoPrizeRoutine, demo_prize_routine());
    if (beamer) {
        put_words(kDemoBeamerRoutine, demo_beamer_routine());
        put_words(kDemoBeamManagerRoutine, demo_beam_manager_routine());
    }
    if (carrier) put_words(kDemoCarrierRoutine, demo_carrier_routine());
    if (help) put_words(kDemoVazeraHelpRoutine, demo_vazera_help_routine());
    if (talker) put_words(kDemoTalkerRoutine, demo_talker_routine());
    if (map_pickup) put_words(kDemoMapPickupRoutine, demo_map_pickup_routine());
    return {kDemoWaterCodeBase, ft::word_bytes(words), 1};
}

// The class table: the strip class's handler, the manager's class, the
// particle emitter's class, whose routine is the level emitters' own, the
// sea's and the lock's (and in the half-blended folder the liquid's, in the
// pool's folder the pool's, with the level-2 lift the lift's).
ft::OverlaySectionSpec demo_water_class_table(DemoSeaKind kind, bool vazera_lift, bool toad, bool fire_guard,
                                              bool sand_shark, bool sand_nest, bool pose_cycler, bool swing_point,
                                              bool pull_point, bool nest_debris, bool missile, bool trooper_shot, bool stop_lift, bool cannon, bool path_flyer, bool turntable = false, bool prize = false, bool beamer = false, bool carrier = false, bool help = false, bool talker = false, bool map_pickup = false) {
    std::vector<uint32_t> words = {D::kWaterStripClass, kDemoWaterHandler, 0,
                                   D::kRippleZonesClass, kDemoRippleZonesRoutine, 0,
                                   D::kEmitterClass, kDemoEmitterRoutine, 0,
                                   D::kSeaClass, kDemoSeaRoutine, 0,
                                   D::kLockClass, kDemoLockRoutine, 0};
    if (kind == DemoSeaKind::kHalfBlendedLiquid)
        words.insert(words.end(), {D::kHalfBlendedLiquidClass, kDemoLiquidRoutine, 0});
    if (kind == DemoSeaKind::kPool) words.insert(words.end(), {D::kPitLiquidClass, kDemoPoolRoutine, 0});
    if (kind == DemoSeaKind::kGlass) words.insert(words.end(), {DemoGlass::kClass, kDemoGlassRoutine, 0});
    if (vazera_lift) words.insert(words.end(), {D::kVazeraLiftClass, kDemoLiftRoutine, 0});
    if (toad) words.insert(words.end(), {D::kToadClass, kDemoToadRoutine, 0});
    if (fire_guard) words.insert(words.end(), {D::kFireGuardClass, kDemoFireGuardRoutine, 0});
    if (sand_shark) words.insert(words.end(), {D::kSandSharkClass, kDemoSandSharkRoutine, 0});
    if (sand_nest) words.insert(words.end(), {D::kSandNestClass, kDemoSandNestRoutine, 0});
    if (pose_cycler) words.insert(words.end(), {D::kPoseCyclerClass, kDemoPoseCyclerRoutine, 0});
    if (swing_point) words.insert(words.end(), {D::kSwingPointClass, kDemoSwingPointRoutine, 0});
    // The pull point runs the swing point's routine.
    if (pull_point) words.insert(words.end(), {D::kPullPointClass, kDemoSwingPointRoutine, 0});
    if (nest_debris)
        for (const uint16_t c : D::kSandNestDebrisClasses) words.insert(words.end(), {c, kDemoTumblingRoutine, 0});
    if (cannon) {
        words.insert(words.end(), {D::kCannonClass, kDemoCannonRoutine, 0});
        words.insert(words.end(), {D::kCannonShellClass, kDemoCannonShellRoutine, 0});
    }
    if (prize) words.insert(words.end(), {D::kVazeraPrizeClass, kDemoPrizeRoutine, 0});
    if (help) words.insert(words.end(), {D::kVazeraHelpClass, kDemoVazeraHelpRoutine, 0});
    if (talker) words.insert(words.end(), {D::kVazeraTalkerClass, kDemoTalkerRoutine, 0});
    // The placed grey object shares its class with the Rovudedevu's missile:
    // outside the Rovudedevu's folder the level gives that class a routine
    // of its own (filler code that no routine of the game matches), so that
    // it stands still and is not flown as a missile.
    if (!missile) words.insert(words.end(), {D::kRovudedevuMissileClass, kDemoPropRoutine, 0});
    if (trooper_shot) words.insert(words.end(), {D::kTrooperShotClass, kDemoTrooperShotRoutine, 0});
    if (stop_lift) words.insert(words.end(), {D::kStopLiftClass, kDemoStopLiftRoutine, 0});
    if (path_flyer) words.insert(words.end(), {D::kPathFlyerClass, kDemoPathFlyerRoutine, 0});
    if (turntable) words.insert(words.end(), {D::kTurntableClass, kDemoTurntableRoutine, 0});
    if (beamer) {
        words.insert(words.end(), {D::kBeamerClass, kDemoBeamerRoutine, 0});
        words.insert(words.end(), {D::kBeamManagerClass, kDemoBeamManagerRoutine, 0});
    }
    if (carrier) words.insert(words.end(), {D::kCarrierClass, kDemoCarrierRoutine, 0});
    if (map_pickup) words.insert(words.end(), {D::kMapPickupClass, kDemoMapPickupRoutine, 0});
    return {kDemoWaterClassTable, ft::word_bytes(words), 1};
}

// The strip table: kWaterStrips records of 96 bytes, then each strip's four
// points (two at each edge of its band), the shared texture pairs and the
// scroll block.
ft::OverlaySectionSpec demo_water_strips() {
    formats::testing::ByteBuilder b;
    const uint32_t points = kDemoWaterStripTable + 0x200, pairs = kDemoWaterStripTable + 0x300,
                   scroll = kDemoWaterStripTable + 0x320;
    const float level = D::kWaterHeight;
    for (uint32_t r = 0; r < D::kWaterStrips; ++r) {
        const size_t at = 96 * r;
        b.put_u32(at, points + 64 * r).put_u32(at + 4, pairs).put_u32(at + 8, scroll).put_u32(at + 12, 4);
        b.put_u32(at + 16, 0).put_u32(at + 20, 2).put_f32(at + 24, 2.0f).put_u32(at + 28, 0x55);
        b.put_f32(at + 32, 1.0f).put_f32(at + 36, 0.5f).put_u32(at + 40, 3);
        b.put_u32(at + 60, kDemoStripAlphas);
        b.put_f32(at + 64, 0.25f).put_f32(at + 72, -0.25f);
        b.put_u32(at + 80, 0x405060).put_f32(at + 92, level);
        const float x0 = D::kPoolMin[0] + D::kWaterStripWidth * float(r), x1 = x0 + D::kWaterStripWidth;
        const std::array<std::array<float, 2>, 4> corners = {
            {{x0, D::kPoolMin[1]}, {x0, D::kPoolMax[1]}, {x1, D::kPoolMin[1]}, {x1, D::kPoolMax[1]}}};
        for (size_t k = 0; k < corners.size(); ++k) {
            const size_t p = points - kDemoWaterStripTable + 64 * r + 16 * k;
            b.put_f32(p, corners[k][0]).put_f32(p + 4, corners[k][1]).put_f32(p + 8, level).put_f32(p + 12, level);
        }
    }
    const std::array<std::array<float, 2>, 4> uvs = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    for (size_t k = 0; k < uvs.size(); ++k) b.put_f32(pairs - kDemoWaterStripTable + 8 * k, uvs[k][0]).put_f32(
        pairs - kDemoWaterStripTable + 8 * k + 4, uvs[k][1]);
    b.put_f32(scroll - kDemoWaterStripTable, 0.01f).put_f32(scroll - kDemoWaterStripTable + 4, 0.02f);
    b.resize(scroll - kDemoWaterStripTable + 16);
    return {kDemoWaterStripTable, b.take(), 1};
}

// The patch strip template: each 4 x 4-square block of the 17 x 17 grid as
// one strip, row by row, the rows joined by two repeated vertices: 46 vertex
// numbers.
std::vector<uint16_t> demo_ripple_template() {
    std::vector<uint16_t> t;
    for (uint16_t row = 0; row < 4; ++row) {
        if (row > 0) {
            t.push_back(t.back());
            t.push_back(uint16_t(17 * row));
        }
        for (uint16_t c = 0; c <= 4; ++c) {
            t.push_back(uint16_t(17 * row + c));
            t.push_back(uint16_t(17 * (row + 1) + c));
        }
    }
    return t;
}

// The ripple tables at their places: nine parameters, the three order
// tables (the template in steps of 4, 8 and 12), 46 pairs and 46 words.
ft::OverlaySectionSpec demo_ripple_tables() {
    formats::testing::ByteBuilder b;
    for (uint32_t i = 0; i < 9; ++i) b.put_f32(4 * i, i == 7 ? 0.001f : 0.5f * float(i + 1));
    const std::vector<uint16_t> t = demo_ripple_template();
    for (size_t i = 0; i < t.size(); ++i) {
        b.put_u16(0x40 + 2 * i, uint16_t(4 * t[i]));   // the environment order
        b.put_u16(0xA0 + 2 * i, uint16_t(8 * t[i]));   // the position order
        b.put_u16(0x100 + 2 * i, uint16_t(12 * t[i]));  // the colour order
    }
    for (uint32_t i = 0; i < 46; ++i) {
        b.put_f32(0x2E0 + 8 * i, 0.25f * float(i)).put_f32(0x2E0 + 8 * i + 4, 0.5f * float(i));
        b.put_u32(0x4B0 + 4 * i, i % 3);
    }
    return {kDemoRippleTables, b.take(), 1};
}

// The 21 water bodies of the ripple zones: the first two tiles lie over the
// pool, the second north of the first (each the other's neighbour); the
// others are still.
ft::OverlaySectionSpec demo_ripple_bodies() {
    formats::testing::ByteBuilder b;
    b.resize(kDemoRippleBodyStride * (kDemoRippleBodyCount - 1) + 80);
    for (uint32_t i = 0; i < kDemoRippleBodyCount; ++i) b.put_u32(kDemoRippleBodyStride * i, 0xFFFFFFFF).put_u32(
        kDemoRippleBodyStride * i + 4, 0xFFFFFFFF);
    for (uint32_t i = 0; i < D::kRipplePatchCentres.size(); ++i) {
        const size_t at = kDemoRippleBodyStride * i;
        b.put_u8(at + 2, uint8_t(i == 0 ? 1 : 255)).put_u8(at, uint8_t(i == 1 ? 0 : 255));  // +y, -y
        b.put_f32(at + 8, D::kRipplePatchCentres[i][0]).put_f32(at + 12, D::kRipplePatchCentres[i][1]);
        b.put_f32(at + 16, D::kWaterHeight);
        b.put_u32(at + 20, 2).put_u32(at + 24, 0);  // the environment and water layers' FX textures
        b.put_u32(at + 68, 0xFFFFu | kDemoPatchAlphas << 16);
    }
    return {kDemoRippleBodies, b.take(), 1};
}

// The zone tables: the bodies' masks, the seven zones (first body, count,
// drip divisor: zone 0 the two pool tiles without drips, the others empty),
// the five drip points (the pool's middle) and the fountain heights.
ft::OverlaySectionSpec demo_ripple_zones() {
    formats::testing::ByteBuilder b;
    for (uint32_t i = 0; i < D::kRipplePatchCentres.size(); ++i) b.put_u16(4 * i, 0xFFFF);
    for (uint32_t z = 0; z < kDemoRippleZoneCount; ++z) {
        b.put_u32(0x58 + 4 * z, 0);
        b.put_u32(0x78 + 4 * z, z == 0 ? uint32_t(D::kRipplePatchCentres.size()) : 0);
        b.put_i32(0x98 + 4 * z, -1);
    }
    for (uint32_t q = 0; q < 5; ++q)
        b.put_f32(0xC0 + 16 * q, 86.0f).put_f32(0xC4 + 16 * q, 66.0f).put_f32(0xC8 + 16 * q, D::kWaterHeight);
    b.resize(0x110 + 20);
    return {kDemoRippleZoneTables, b.take(), 1};
}

// The manager's private variables: zone 0's cuboid is the level's second
// (demo_water_cuboid), the other zones have none.
std::vector<uint8_t> demo_ripple_zone_pvars() {
    formats::testing::ByteBuilder b;
    for (uint32_t z = 0; z < kDemoRippleZoneCount; ++z) b.put_i32(4 * z, z == 0 ? 1 : -1);
    return b.take();
}

// A cuboid round the whole level (512 units a side), so that zone 0 is
// active wherever the camera is.
formats::ShapeRecord demo_water_cuboid() {
    formats::ShapeRecord r = game::test::cuboid_at(64.0f, 64.0f, 20.0f);
    for (size_t at : {64, 84, 104}) {
        const uint32_t w = demo_water_word(1.0f / 256.0f);
        for (size_t i = 0; i < 4; ++i) r.bytes[at + i] = uint8_t(w >> (8 * i));
    }
    return r;
}

// Puts the water's class table and code into the overlay's places for them
// (kept empty by the sections before) and adds its tables.
void add_demo_water_sections(std::vector<ft::OverlaySectionSpec>& sections, size_t first_index, DemoSeaKind kind,
                             bool vazera_lift, bool toad, bool fire_guard, bool sand_shark, bool sand_nest,
                             bool pose_cycler, bool swing_point, bool pull_point, bool nest_debris, bool missile,
                             bool trooper_shot, bool stop_lift, bool cannon, bool path_flyer, bool turntable = false, bool prize = false, bool beamer = false, bool carrier = false, bool help = false, bool talker = false, bool map_pickup = false) {
    const auto place = [&](size_t index, ft::OverlaySectionSpec s) {
        ft::OverlaySectionSpec& kept = sections.at(index - first_index);
        if (!kept.data.empty()) throw std::logic_error("demo level: overlay section " + std::to_string(index) + " taken");
        kept = std::move(s);
    };
    place(3, demo_water_class_table(kind, vazera_lift, toad, fire_guard, sand_shark, sand_nest, pose_cycler, swing_point,
                                    pull_point, nest_debris, missile, trooper_shot, stop_lift, cannon, path_flyer, turntable, prize, beamer, carrier, help, talker, map_pickup));
    place(6, demo_water_code(kind, vazera_lift, toad, fire_guard, sand_shark, sand_nest, pose_cycler,
                             swing_point || pull_point, nest_debris, trooper_shot, stop_lift, cannon, path_flyer, turntable, prize, beamer, carrier, help, talker, map_pickup));
    for (ft::OverlaySectionSpec s : {demo_water_strips(), demo_ripple_tables(), demo_ripple_bodies(), demo_ripple_zones(),
                                     demo_sea_grid(), demo_sea_tables()})
        sections.push_back(std::move(s));
    if (kind == DemoSeaKind::kPool) sections.push_back(demo_pool_strips());
    if (kind == DemoSeaKind::kGlass) sections.push_back(demo_glass_strips());
}

// The carrier, after the booths: its spawn id after theirs, then its five
// turrets' and its ships'; its block after theirs. Turret i sits in part
// record kCarrierTurretParts[i], ship k in part record kCarrierShipParts[k];
// every other record names no moby.
constexpr int32_t kDemoCarrierSpawnId = kDemoBoothSpawnId + 2;
int32_t demo_carrier_pvar(const DemoVariant& v) { return demo_booth_pvar(v) + (v.booths ? 2 : 0); }
// The help managers take the ids after the carrier's five turrets and five ships.
constexpr int32_t kDemoHelpSpawnId = kDemoCarrierSpawnId + 11;

// Its 68-byte block: the interaction block at 0 (set up by its first
// offering tick), the offer index at 64.
std::vector<uint8_t> demo_seller_block() {
    std::vector<uint8_t> b(68, 0);
    std::memcpy(b.data() + 64, &D::kSellerOffer, 4);
    return b;
}
// The overlay's talk tables: the level ranges (level 1's talk slots are 2 to
// 14), the price records (record 15 is the one the tables are recognised
// by; the seller's item costs kSellerPrice, its bolt check as much) and one
// script, in level 1's first slot: entry 0 checks the bolts and goes on to
// the offer (2), or to "not enough bolts" (1); a press on entry 2 accepts.
// With the talker's conversation, a second script in level 1's second slot:
// three lines without messages; the meeting moves the talker's script to
// entry 2, which runs by itself and, having no message, ends the
// conversation at once.
constexpr uint32_t kDemoTalkTables = 0x3E0000;
constexpr uint32_t kDemoTalkCode = 0x2BE800;
game::test::TalkData demo_talk_data(const DemoVariant& v) {
    game::test::TalkData d;
    d.ranges = {0, 2, 15, 19, 34, 37, 46, 50};
    while (d.ranges.size() < 19) d.ranges.push_back(50);
    d.ranges.push_back(51);
    d.prices.assign(43, game::test::price_record(0, 0, 0));
    d.prices[15] = game::test::price_record(2500, 1, 0);
    d.prices[D::kSellerItem] = game::test::price_record(D::kSellerPrice, 0, uint16_t(D::kSellerPrice));
    d.slots.assign(52, -1);
    d.slots[2] = 0;
    const auto entry = [](int32_t text, uint16_t next, int16_t condition, uint16_t branch, uint16_t otherwise) {
        return game::InteractionEntry{text, -1, next, condition, int16_t(D::kSellerItem), branch, otherwise, 0};
    };
    d.scripts.push_back({{entry(30500, 0, 1, 2, 1), entry(30501, 1, 0, 0, 0), entry(30502, 2, 0, 0, 0)}, 0});
    if (v.talker_conversation) {
        d.slots[2 + D::kTalkerTalkSlot] = 1;
        const auto line = [](int32_t text, uint16_t next) { return game::InteractionEntry{text, -1, next, 0, 0, 0, 0, 0}; };
        d.scripts.push_back({{line(30510, 1), line(30511, 2), line(30512, 2)}, 0});
    }
    if (v.zurorad_units) {
        d.slots[2 + D::kZuroradTalkerTalkSlot] = int32_t(d.scripts.size());
        const auto line = [](uint16_t next) { return game::InteractionEntry{0, -1, next, 0, 0, 0, 0, 0}; };
        d.scripts.push_back({{line(1), line(1)}, 0});
    }
    // The host's script, level 16's one slot (the slot level 18's range
    // held).
    if (v.vazida_host) {
        d.ranges[17] = d.ranges[18] = D::kVazidaHostTalkSlot + 1;
        d.slots[size_t(D::kVazidaHostTalkSlot)] = int32_t(d.scripts.size());
        const auto line = [](uint16_t next) { return game::InteractionEntry{0, -1, next, 0, 0, 0, 0, 0}; };
        d.scripts.push_back({{line(4), line(2), line(3), line(4), line(4)}, 0});
    }
    d.items.assign(74, -1);
    return d;
}

// The scene trigger and the mission character take the ids after the help
// managers', their blocks after the carrier's.
constexpr int32_t kDemoSceneTriggerSpawnId = kDemoHelpSpawnId + 2;
int32_t demo_scene_trigger_pvar(const DemoVariant& v) { return demo_carrier_pvar(v) + (v.carrier ? 1 : 0); }
int32_t demo_mission_npc_pvar(const DemoVariant& v) {
    return demo_scene_trigger_pvar(v) + (v.scene_trigger ? 1 : 0);
}
// The trigger's 56-byte block: its trigger, camera and placement cuboids
// (`first` and the two after it), kSceneTicks, the camera from its cuboid.
std::vector<uint8_t> demo_scene_trigger_block(int32_t first) {
    std::vector<uint8_t> b(56, 0);
    const int32_t words[6] = {first, first + 1, first + 2, D::kSceneTicks, 0, 0};
    std::memcpy(b.data() + 32, words, sizeof(words));
    return b;
}
// The character's 64-byte block: kMissionNpcRise above its rest, no camera
// moby, trigger cuboid `trigger`, no watched, signalled or started mobys,
// final cuboid `final_cuboid`.
std::vector<uint8_t> demo_mission_npc_block(int32_t trigger, int32_t final_cuboid) {
    std::vector<uint8_t> b(64, 0);
    const auto word = [&](size_t at, auto v) { std::memcpy(b.data() + at, &v, 4); };
    word(0, D::kMissionNpcRise);
    word(4, int32_t{-1});
    word(16, trigger);
    for (size_t k = 0; k < 3; ++k) word(20 + 4 * k, int32_t{-1});
    word(48, final_cuboid);
    for (size_t at : {52u, 56u, 60u}) word(at, int32_t{-1});
    return b;
}

// The item seller takes the id after the mission character's, its block the
// one after the character's.
constexpr int32_t kDemoSellerSpawnId = kDemoSceneTriggerSpawnId + 2;
int32_t demo_seller_pvar(const DemoVariant& v) { return demo_mission_npc_pvar(v) + (v.mission_npc ? 1 : 0); }
// The talker takes the id after the seller's, its block after the
// seller's.
constexpr int32_t kDemoTalkerSpawnId = kDemoSellerSpawnId + 1;
int32_t demo_talker_pvar(const DemoVariant& v) { return demo_seller_pvar(v) + (v.item_seller ? 1 : 0); }
// The flying infobot takes the id after the talker's, its block after the
// talker's.
constexpr int32_t kDemoInfobotSpawnId = kDemoTalkerSpawnId + 1;
int32_t demo_infobot_pvar(const DemoVariant& v) { return demo_talker_pvar(v) + (v.vazera_talker ? 1 : 0); }
// The level-0 pulse lights take the ids after the map pickup's, their
// blocks after the infobot's.
constexpr int32_t kDemoPulseLightSpawnId = kDemoInfobotSpawnId + 2;
int32_t demo_pulse_light_pvar(const DemoVariant& v) { return demo_infobot_pvar(v) + (v.flying_infobot ? 1 : 0); }
// The escape controller takes the id after the pulse lights', its block
// after theirs.
constexpr int32_t kDemoEscapeSpawnId = kDemoPulseLightSpawnId + int32_t(D::kPulseLightSpots.size());
int32_t demo_escape_pvar(const DemoVariant& v) {
    return demo_pulse_light_pvar(v) + (v.pulse_lights ? int32_t(D::kPulseLightSpots.size()) : 0);
}
// The level-14 cart and rail bot take the same place (the two variants are
// never combined).
constexpr int32_t kDemoVoruzizSpawnId = kDemoEscapeSpawnId;
// The variants whose units take the escape controller's place (its private
// block, the spawn ids after it and the level program it writes): a folder
// holds at most one of them.
struct DemoPlaceTaker {
    bool DemoVariant::*member;
    const char* name;
};
constexpr std::array<DemoPlaceTaker, 68> kDemoEscapePlaceVariants{{
    {&DemoVariant::escape, "escape"},
    {&DemoVariant::voruziz_cart, "voruziz_cart"},
    {&DemoVariant::zurorad_tank, "zurorad_tank"},
    {&DemoVariant::main_road, "main_road"},
    {&DemoVariant::ravazi_troopers, "ravazi_troopers"},
    {&DemoVariant::zezadu_beast, "zezadu_beast"},
    {&DemoVariant::ravazi_path_platforms, "ravazi_path_platforms"},
    {&DemoVariant::ravazi_train, "ravazi_train"},
    {&DemoVariant::ravazi_hover_ship, "ravazi_hover_ship"},
    {&DemoVariant::dedaza_drifters, "dedaza_drifters"},
    {&DemoVariant::dedaza_pickup, "dedaza_pickup"},
    {&DemoVariant::zaduvo_breakables, "zaduvo_breakables"},
    {&DemoVariant::ravazi_ferry, "ravazi_ferry"},
    {&DemoVariant::dedaza_flock, "dedaza_flock"},
    {&DemoVariant::zezadu_rides, "zezadu_rides"},
    {&DemoVariant::zurorad_battle, "zurorad_battle"},
    {&DemoVariant::dedaza_units, "dedaza_units"},
    {&DemoVariant::ravazi_riser, "ravazi_riser"},
    {&DemoVariant::zezadu_hazards, "zezadu_hazards"},
    {&DemoVariant::zurorad_ferry, "zurorad_ferry"},
    {&DemoVariant::zurorad_weather, "zurorad_weather"},
    {&DemoVariant::zezadu_mover, "zezadu_mover"},
    {&DemoVariant::rorive_board, "rorive_board"},
    {&DemoVariant::zurorad_units, "zurorad_units"},
    {&DemoVariant::rorive_laser_gates, "rorive_laser_gates"},
    {&DemoVariant::ririz_barriers, "ririz_barriers"},
    {&DemoVariant::rorive_riders, "rorive_riders"},
    {&DemoVariant::rorive_lift_pad, "rorive_lift_pad"},
    {&DemoVariant::zezadu_props, "zezadu_props"},
    {&DemoVariant::rorive_rocking, "rorive_rocking"},
    {&DemoVariant::zaduvo_pack, "zaduvo_pack"},
    {&DemoVariant::rorive_spouts, "rorive_spouts"},
    {&DemoVariant::dadurude_thrower, "dadurude_thrower"},
    {&DemoVariant::rerer_turret, "rerer_turret"},
    {&DemoVariant::zaduvo_meteors, "zaduvo_meteors"},
    {&DemoVariant::zaduvo_raft, "zaduvo_raft"},
    {&DemoVariant::ririz_bot_pads, "ririz_bot_pads"},
    {&DemoVariant::dodiv_vendor, "dodiv_vendor"},
    {&DemoVariant::rerer_hatchery, "rerer_hatchery"},
    {&DemoVariant::rerer_gunners, "rerer_gunners"},
    {&DemoVariant::rerer_lights, "rerer_lights"},
    {&DemoVariant::zidedi_ring_beast, "zidedi_ring_beast"},
    {&DemoVariant::voruziz_rail_bots, "voruziz_rail_bots"},
    {&DemoVariant::dadurude_transporters, "dadurude_transporters"},
    {&DemoVariant::dodiv_curtain, "dodiv_curtain"},
    {&DemoVariant::zidedi_ship, "zidedi_ship"},
    {&DemoVariant::zidedi_arena, "zidedi_arena"},
    {&DemoVariant::dadurude_ship, "dadurude_ship"},
    {&DemoVariant::dadurude_door, "dadurude_door"},
    {&DemoVariant::rerer_checkpoint, "rerer_checkpoint"},
    {&DemoVariant::rarovi_guards, "rarovi_guards"},
    {&DemoVariant::voruziz_hazards, "voruziz_hazards"},
    {&DemoVariant::voruziz_sentry, "voruziz_sentry"},
    {&DemoVariant::dedaza_logger, "dedaza_logger"},
    {&DemoVariant::rarovi_bombs, "rarovi_bombs"},
    {&DemoVariant::rarovi_pool, "rarovi_pool"},
    {&DemoVariant::vazida_host, "vazida_host"},
    {&DemoVariant::vazida_lift, "vazida_lift"},
    {&DemoVariant::vazida_belt, "vazida_belt"},
    {&DemoVariant::vazida_arena, "vazida_arena"},
    {&DemoVariant::vazida_field, "vazida_field"},
    {&DemoVariant::vazida_drone, "vazida_drone"},
    {&DemoVariant::vazida_shuttle, "vazida_shuttle"},
    {&DemoVariant::vazida_race, "vazida_race"},
    {&DemoVariant::rarovi_giant, "rarovi_giant"},
    {&DemoVariant::rarovi_swing_door, "rarovi_swing_door"},
    {&DemoVariant::rarovi_wave_pool, "rarovi_wave_pool"},
    {&DemoVariant::zideva2_patrol, "zideva2_patrol"},
}};

void refuse_two_in_the_escape_place(const DemoVariant& variant) {
    std::string names;
    for (const DemoPlaceTaker& taker : kDemoEscapePlaceVariants)
        if (variant.*taker.member) names += (names.empty() ? "" : " and ") + std::string(taker.name);
    if (names.find(" and ") != std::string::npos)
        throw std::logic_error("demo level: " + names + " take one place (the escape controller's)");
}

int32_t demo_voruziz_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-8 tank takes that place too (never combined with either).
constexpr int32_t kDemoZuroradSpawnId = kDemoEscapeSpawnId;
int32_t demo_zurorad_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-6 gadgetbot too (never combined with any of them).
constexpr int32_t kDemoMainRoadSpawnId = kDemoEscapeSpawnId;
int32_t demo_main_road_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The ravazi troopers too (never combined with any of them).
constexpr int32_t kDemoRavaziSpawnId = kDemoEscapeSpawnId;
int32_t demo_ravazi_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-7 beast and its swamp creature too (never combined with any of
// them).
constexpr int32_t kDemoZezaduSpawnId = kDemoEscapeSpawnId;
int32_t demo_zezadu_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-3 path platforms' spawner takes that place too (never combined
// with any of them).
constexpr int32_t kDemoPathSpawnerSpawnId = kDemoEscapeSpawnId;
int32_t demo_path_spawner_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-3 train's four mobys take that place too (never combined with
// any of them).
constexpr int32_t kDemoTrainSpawnId = kDemoEscapeSpawnId;
int32_t demo_train_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-3 hover ship takes that place too (never combined with any of
// them).
constexpr int32_t kDemoHoverSpawnId = kDemoEscapeSpawnId;
int32_t demo_hover_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-4 drifters take that place too (never combined with any of
// them).
constexpr int32_t kDemoDrifterSpawnId = kDemoEscapeSpawnId;
int32_t demo_drifter_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-4 pickup and its checkpoint moby take that place too (never
// combined with any of them).
constexpr int32_t kDemoDedazaSpawnId = kDemoEscapeSpawnId;
int32_t demo_dedaza_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-9 tiered breakable takes that place too (never combined with
// any of them).
constexpr int32_t kDemoZaduvoSpawnId = kDemoEscapeSpawnId;
int32_t demo_zaduvo_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-9 pack biters too (never combined with any of them).
constexpr int32_t kDemoZaduvoPackSpawnId = kDemoEscapeSpawnId;
int32_t demo_zaduvo_pack_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-9 meteor shower's controller too.
constexpr int32_t kDemoZaduvoMeteorSpawnId = kDemoEscapeSpawnId;
int32_t demo_zaduvo_meteor_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-9 raft too (never combined with any of them).
constexpr int32_t kDemoZaduvoRaftSpawnId = kDemoEscapeSpawnId;
int32_t demo_zaduvo_raft_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-3 ferry too.
constexpr int32_t kDemoFerrySpawnId = kDemoEscapeSpawnId;
int32_t demo_ferry_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-4 flock leader takes that place too (never combined with any of
// them).
constexpr int32_t kDemoFlockSpawnId = kDemoEscapeSpawnId;
int32_t demo_flock_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-7 lift and floats take that place too (never combined with any
// of them).
constexpr int32_t kDemoZezaduRidesSpawnId = kDemoEscapeSpawnId;
int32_t demo_zezadu_rides_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-8 gunship battle takes that place too (never combined with any
// of them).
constexpr int32_t kDemoZuroradBattleSpawnId = kDemoEscapeSpawnId;
int32_t demo_zurorad_battle_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-4 units and the level-3 riser take that place too (never
// combined with any of them).
constexpr int32_t kDemoDedazaUnitsSpawnId = kDemoEscapeSpawnId;
int32_t demo_dedaza_units_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
constexpr int32_t kDemoRiserSpawnId = kDemoEscapeSpawnId;
// The level-7 conveyor, mines and launcher take that place too, and so do
// the level-8 ferry and grenadier (never combined with any of them).
constexpr int32_t kDemoZezaduHazardsSpawnId = kDemoEscapeSpawnId;
int32_t demo_zezadu_hazards_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
constexpr int32_t kDemoZuroradFerrySpawnId = kDemoEscapeSpawnId;
int32_t demo_zurorad_ferry_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The falling weather takes that place too (never combined with any of
// them).
constexpr int32_t kDemoZuroradWeatherSpawnId = kDemoEscapeSpawnId;
// The level-7 mover takes that place too (never combined with any of them).
constexpr int32_t kDemoZezaduMoverSpawnId = kDemoEscapeSpawnId;
int32_t demo_zezadu_mover_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-5 hoverboard takes that place too (never combined with any of
// them).
constexpr int32_t kDemoRoriveBoardSpawnId = kDemoEscapeSpawnId;
int32_t demo_rorive_board_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-8 flame and grind mine take that place too (never combined with
// any of them).
constexpr int32_t kDemoZuroradUnitsSpawnId = kDemoEscapeSpawnId;
int32_t demo_zurorad_units_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-5 laser gates and their switch take that place too (never
// combined with any of them).
constexpr int32_t kDemoLaserGateSpawnId = kDemoEscapeSpawnId;
int32_t demo_laser_gate_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-5 rocking platform and its prop take that place too (never
// combined with any of them).
constexpr int32_t kDemoRoriveRockingSpawnId = kDemoEscapeSpawnId;
int32_t demo_rorive_rocking_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-5 water spouts and their switch take that place too (never
// combined with any of them).
constexpr int32_t kDemoRoriveSpoutSpawnId = kDemoEscapeSpawnId;
int32_t demo_rorive_spouts_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-11 thrower takes that place too (never combined with any of them).
constexpr int32_t kDemoDadurudeThrowerSpawnId = kDemoEscapeSpawnId;
int32_t demo_dadurude_thrower_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-12 turret takes that place too (never combined with any of
// them).
constexpr int32_t kDemoRererTurretSpawnId = kDemoEscapeSpawnId;
int32_t demo_rerer_turret_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-6 bot pads take that place too (never combined with any of
// them).
constexpr int32_t kDemoRirizBotPadSpawnId = kDemoEscapeSpawnId;
int32_t demo_ririz_bot_pads_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-12 hatchery and arc too (never combined with any of them): the
// hatchery's block, then the arc's.
constexpr int32_t kDemoRererHatcherySpawnId = kDemoEscapeSpawnId;
int32_t demo_rerer_hatchery_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-12 gunners too (never combined with any of them): a block each.
constexpr int32_t kDemoRererGunnerSpawnId = kDemoEscapeSpawnId;
int32_t demo_rerer_gunner_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-12 strips and curtain too (never combined with any of them): the
// strips' block, then the curtain's.
constexpr int32_t kDemoRererLightsSpawnId = kDemoEscapeSpawnId;
int32_t demo_rerer_lights_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-13 ring beast too (never combined with any of them).
constexpr int32_t kDemoZidediRingBeastSpawnId = kDemoEscapeSpawnId;
int32_t demo_zidedi_ring_beast_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-14 rail bots and the arc manager take that place too (never
// combined with any of them): the three bots first, then the manager.
constexpr int32_t kDemoVoruzizRailBotsSpawnId = kDemoEscapeSpawnId;
int32_t demo_voruziz_rail_bots_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-11 transporter pair takes that place too (never combined with
// any of them): pad A first, then B.
constexpr int32_t kDemoDadurudeTransporterSpawnId = kDemoEscapeSpawnId;
int32_t demo_dadurude_transporter_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-10 curtain takes that place too (never combined with any of
// them): the controller, its sheet, the strand simulation.
constexpr int32_t kDemoDodivCurtainSpawnId = kDemoEscapeSpawnId;
int32_t demo_dodiv_curtain_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-13 ship, boss and fighters take that place too (never combined
// with any of them): the ship first, then the boss and the fighters.
constexpr int32_t kDemoZidediSpawnId = kDemoEscapeSpawnId;
int32_t demo_zidedi_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-13 arena director and its mobys too (never combined with any of
// them): the director, the combat ship, the boss, the hero's ship, the pod
// and the lift, a block each but the hero's ship's (and the boss's when it
// is left out).
constexpr int32_t kDemoZidediArenaSpawnId = kDemoEscapeSpawnId;
int32_t demo_zidedi_arena_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-11 combat ship takes that place too (never combined with any of
// them).
constexpr int32_t kDemoDadurudeShipSpawnId = kDemoEscapeSpawnId;
int32_t demo_dadurude_ship_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-11 panel door, its controller zone and the hidden pickup take
// that place too (never combined with any of them): the door's block, then
// the zone's.
constexpr int32_t kDemoDadurudeDoorSpawnId = kDemoEscapeSpawnId;
int32_t demo_dadurude_door_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-12 checkpoint box takes that place too (never combined with any
// of them).
constexpr int32_t kDemoRererCheckpointSpawnId = kDemoEscapeSpawnId;
int32_t demo_rerer_checkpoint_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-15 guards and their station take that place too (never
// combined with any of them): the squad's two guards, the waiting guard,
// then the station.
constexpr int32_t kDemoRaroviSpawnId = kDemoEscapeSpawnId;
int32_t demo_rarovi_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// Level 18's boss: its block after the patrol's tank, bots and dropship
// and the barriers' two.
int32_t demo_zideva_boss_pvar(const DemoVariant& v) {
    return demo_rarovi_pvar(v) + 2 + int32_t(D::kZidevaBotPaths.size()) + (v.zideva2_barriers ? 2 : 0);
}
// The level-14 zapper takes that place too (never combined with any of
// them).
constexpr int32_t kDemoVoruzizHazardsSpawnId = kDemoEscapeSpawnId;
int32_t demo_voruziz_hazards_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-14 sentry and its controller take that place too (never
// combined with any of them): the sentry, then the controller.
constexpr int32_t kDemoVoruzizSentrySpawnId = kDemoEscapeSpawnId;
int32_t demo_voruziz_sentry_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-4 logger too.
constexpr int32_t kDemoDedazaLoggerSpawnId = kDemoEscapeSpawnId;
int32_t demo_dedaza_logger_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-6 barriers and glass units take that place too (never combined
// with any of them).
constexpr int32_t kDemoRirizBarrierSpawnId = kDemoEscapeSpawnId;
int32_t demo_ririz_barriers_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-5 riders and breather take that place too (never combined with
// any of them): the two riders first, then the breather.
constexpr int32_t kDemoRoriveSpawnId = kDemoEscapeSpawnId;
int32_t demo_rorive_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-5 lift pad takes that place too (never combined with any of them).
constexpr int32_t kDemoRoriveLiftPadSpawnId = kDemoEscapeSpawnId;
int32_t demo_rorive_lift_pad_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The small level-7 props take that place too (never combined with any of
// them).
constexpr int32_t kDemoZezaduPropsSpawnId = kDemoEscapeSpawnId;
int32_t demo_zezadu_props_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// The level-10 vendor, its pads and the warp trigger take that place too
// (never combined with any of them): the vendor, the two pads, then the
// trigger and its body moby.
constexpr int32_t kDemoDodivVendorSpawnId = kDemoEscapeSpawnId;
int32_t demo_dodiv_vendor_pvar(const DemoVariant& v) { return demo_escape_pvar(v); }
// Its 208-byte block: seen from the start, planet DemoInfobot::kPlanet, the
// catch cuboid `box`, no level-flow requests, not carried, no drop or
// escape paths.
std::vector<uint8_t> demo_infobot_block(int32_t box) {
    namespace fp = game::infobot_flyer_pvar;
    std::vector<uint8_t> b(fp::kBlock, 0);
    const auto put = [&b](uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    put(fp::kStartsVisible, 1);
    put(fp::kPlanet, DemoInfobot::kPlanet);
    put(fp::kActiveEntry, box);
    put(fp::kRequestBytes, -1);
    put(fp::kCarrierKey, -1);
    put(fp::kCarrier, -1);
    put(fp::kDropPath, -1);
    for (uint64_t i = 0; i < fp::kEscapePathCount; ++i) put(fp::kEscapePaths + 4 * i, -1);
    return b;
}
// The talker's 400-byte block: its trigger cuboid `box`, both meters
// empty, its meeting cuboid `meeting`, no mobys to unlock, the countdown
// kVazeraTalkerCountdown, no reach cuboid.
std::vector<uint8_t> demo_talker_block(int32_t box, int32_t meeting) {
    namespace pv = game::vazera_talker_pvar;
    std::vector<uint8_t> b(pv::kBlock, 0);
    const auto word = [&](size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof(v)); };
    word(pv::kBox, box);
    word(pv::kMeeting, meeting);
    word(pv::kUnlockA, int32_t{-1});
    word(pv::kUnlockB, int32_t{-1});
    word(pv::kCountdown, D::kVazeraTalkerCountdown);
    word(pv::kReachBox, int32_t{-1});
    return b;
}

void append_carrier(std::vector<PlacedMoby>& out, const DemoVariant& variant) {
    out.push_back(demo_object(D::kCarrierClass, D::kCarrierSpot, kDemoCarrierSpawnId, demo_carrier_pvar(variant)));
    int32_t id = kDemoCarrierSpawnId + 1;
    for (const auto& at : D::kCarrierTurretSpots) {
        out.push_back(demo_object(D::kCarrierTurretClass, at, id++));
        out.back().update_range = 0;
    }
    for (size_t k = 0; k < D::kCarrierShipSpots.size(); ++k) {
        out.push_back(demo_object(k + 1 == D::kCarrierShipSpots.size() ? D::kCarrierEscortClass : D::kCarrierShipClass,
                                  D::kCarrierShipSpots[k], id++));
        out.back().update_range = 0;
    }
}

// The carrier's 1584-byte block: each part record's moby row at +32 (its
// place among the placed mobys, -1 for a record without one), the turret
// list at 1488, path `path`, start cuboid `start`, no camera, climb, hide or
// lift cuboid, all else 0 (its hit points are its set-up's).
std::vector<uint8_t> demo_carrier_block(int32_t carrier_row, int32_t path, int32_t start) {
    namespace cp = game::rerer_carrier_pvar;
    std::vector<uint8_t> b(1584, 0);
    const auto word = [&b](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(cp::kPath, path);
    word(cp::kStartCuboid, start);
    for (const uint64_t at : {cp::kCameraFrom, cp::kCameraTo, cp::kClimbCuboid, cp::kHideCuboid, cp::kLiftCuboid})
        word(at, -1);
    for (size_t j = 0; j < 17; ++j) word(48 * j + 32, -1);
    int32_t row = carrier_row + 1;
    for (size_t i = 0; i < D::kCarrierTurretParts.size(); ++i) {
        word(1488 + 4 * i, int32_t(D::kCarrierTurretParts[i]));
        word(48 * D::kCarrierTurretParts[i] + 32, row++);
    }
    for (const uint32_t part : D::kCarrierShipParts) word(48 * part + 32, row++);
    return b;
}

std::vector<PlacedMoby> placed_mobys(const DemoVariant& variant) {
    const bool point_light = variant.point_light, vazera_lift = variant.vazera_lift, toad = variant.toad,
               fire_guard = variant.fire_guard;
    const DemoSeaKind kind = variant.sea;
    const DemoTarget target = variant.target;
    const bool helmet = variant.helmet, drip = variant.drip, wandering_light = variant.wandering_light;
    std::vector<PlacedMoby> out;
    PlacedMoby hero;
    hero.class_id = 0;
    hero.scale = kHeroScale;
    hero.position = D::kHeroStart;
    hero.yaw = D::kHeroYaw;
    hero.colour = {0x80, 0x80, 0x80};
    hero.draw_distance = kDrawDistance;
    out.push_back(hero);
    for (size_t k = 0; k < D::kMobyCount; ++k) {
        PlacedMoby m;
        m.class_id = D::kMobyClasses[k];
        m.scale = 1.0f + 0.1f * float(k % 5);
        m.position = D::kMobyPlaces[k];
        m.yaw = yaw_of(k);
        m.colour = {0x80, 0x80, 0x80};
        m.draw_distance = kDrawDistance;
        m.spawn_id = int32_t(k + 1);
        // In no group, and updated while the view is within 64 units of
        // them, as a level places its objects (the view seldom leaves that
        // reach on the demo's floor).
        m.group = 255;
        m.update_range = kPlacedMobyReach;
        if (k == 2) m.pvar = 0;
        if (k == 5) m.pvar = 1;
        if (k == 8) m.pvar = 2;
        out.push_back(m);
    }
    for (size_t k = 0; k < D::kBoltCount; ++k) {
        PlacedMoby m;
        m.class_id = D::kBoltClasses[k];
        m.scale = 1.0f;
        m.position = D::kBoltPlaces[k];
        m.colour = {0x80, 0x80, 0x80};
        m.draw_distance = kDrawDistance;
        m.spawn_id = int32_t(D::kMobyCount + 1 + k);
        m.group = 255;  // in no group: updated every tick
        out.push_back(m);
    }
    PlacedMoby crate = demo_object(D::kCrateClass, D::kCrateSpot, int32_t(D::kMobyCount + D::kBoltCount + 1));
    crate.reward = D::kCrateBolts;
    crate.rule_flags = 0x4;  // its bolts paid once; gone for good once broken
    out.push_back(crate);
    PlacedMoby gold = demo_object(D::kGoldBoltClass, D::kGoldBoltSpot, int32_t(D::kMobyCount + D::kBoltCount + 2), 3);
    out.push_back(gold);
    PlacedMoby lift = demo_object(D::kLiftClass, D::kLiftSpot, int32_t(D::kMobyCount + D::kBoltCount + 3), 4);
    out.push_back(lift);
    PlacedMoby door = lift;
    door.class_id = D::kDoorClass;
    door.position = D::kDoorSpot;
    door.spawn_id = int32_t(D::kMobyCount + D::kBoltCount + 4);
    door.pvar = 5;
    out.push_back(door);
    PlacedMoby breakable = crate;
    breakable.class_id = D::kBreakableClass;
    breakable.position = D::kBreakableSpot;
    breakable.spawn_id = int32_t(D::kMobyCount + D::kBoltCount + 5);
    breakable.reward = 0;
    breakable.rule_flags = 0;
    out.push_back(breakable);
    append_common_objects(out, target);
    // The water, under the pool's floor: the ripple-zone manager, which
    // names its zones' cuboids and runs once the view comes near, and the
    // strip class's moby.
    PlacedMoby zones;
    zones.class_id = D::kRippleZonesClass;
    zones.scale = 1.0f;
    zones.position = D::kRippleZonesSpot;
    zones.colour = {0x80, 0x80, 0x80};
    zones.spawn_id = int32_t(D::kMobyCount + D::kBoltCount + 9);
    zones.pvar = kDemoRippleZonesPvar;
    zones.group = 255;
    zones.update_range = D::kRippleZonesReach;
    out.push_back(zones);
    PlacedMoby strips;
    strips.class_id = D::kWaterStripClass;
    strips.scale = 1.0f;
    strips.position = D::kWaterStripMobySpot;
    strips.colour = {0x80, 0x80, 0x80};
    strips.spawn_id = int32_t(D::kMobyCount + D::kBoltCount + 10);
    out.push_back(strips);
    append_explosive_crate(out);
    append_ammo_pickup(out);
    // The particle emitter, stepped wherever the view is.
    PlacedMoby emitter = demo_object(D::kEmitterClass, D::kEmitterSpot, int32_t(D::kMobyCount + D::kBoltCount + 13), kDemoEmitterPvar);
    out.push_back(emitter);
    // The sea (spawn id 28, no block), updated wherever the view is.
    PlacedMoby sea;
    sea.class_id = demo_sea_class(kind);
    sea.scale = 1.0f;
    sea.position = D::kSeaSpot;
    sea.colour = {0x80, 0x80, 0x80};
    sea.spawn_id = int32_t(D::kMobyCount + D::kBoltCount + 14);
    sea.group = 255;
    sea.update_range = 255;
    out.push_back(sea);
    // The lock and the wreck, before the light: the light stays the last
    // placed moby.
    append_lock(out);
    append_wreck(out);
    if (point_light) append_point_light(out);
    if (vazera_lift) append_vazera_lift(out, point_light);
    if (helmet) append_helmet(out, point_light, vazera_lift);
    if (drip) append_drip(out, point_light, vazera_lift, helmet);
    if (wandering_light)
        append_wandering_light(out, demo_wandering_light_pvar(point_light, vazera_lift, helmet, drip));
    append_arm_dispensers_and_cycler(out, variant);
    if (toad) out.push_back(demo_object(D::kToadClass, D::kToadSpot, kDemoToadSpawnId, demo_toad_pvar(variant)));
    if (fire_guard)
        out.push_back(demo_object(D::kFireGuardClass, D::kFireGuardSpot, kDemoFireGuardSpawnId,
                                  demo_fire_guard_pvar(variant)));
    if (variant.fire_field) {
        out.push_back(demo_object(D::kFireFieldClass, D::kFireFieldSpot, kDemoFireFieldSpawnId, demo_fire_field_pvar(variant)));
        out.push_back(demo_object(D::kFireManagerClass, D::kFireFieldSpot, kDemoFireFieldSpawnId + 1));
    }
    if (variant.sand_shark) {
        out.push_back(demo_object(D::kSandSharkClass, D::kSandSharkSpot, kDemoSandSharkSpawnId, demo_sand_shark_pvar(variant)));
        // With its nest, both in the level's group 0.
        if (variant.sand_nest) {
            out.back().group = 0;
            out.push_back(demo_object(D::kSandNestClass, D::kSandNestSpot, kDemoSandNestSpawnId, demo_sand_nest_pvar(variant)));
            out.back().group = 0;
        }
    }
    if (variant.swing_point)
        out.push_back(demo_object(D::kSwingPointClass, D::kSwingPointSpot, kDemoSwingPointSpawnId,
                                  demo_swing_point_pvar(variant)));
    if (variant.detector_treasure)
        out.push_back(demo_object(D::kDispenserClass, D::kTreasureSpot, kDemoTreasureSpawnId, demo_treasure_pvar(variant)));
    if (variant.pull_point)
        out.push_back(demo_object(D::kPullPointClass, D::kPullPointSpot, kDemoPullPointSpawnId, demo_pull_point_pvar(variant)));
    if (variant.terminal) out.push_back(demo_object(D::kTerminalClass, D::kTerminalSpot, kDemoTerminalSpawnId));
    if (variant.flyer)
        out.push_back(demo_object(D::kFlyerClass, demo_flyer_points()[0], kDemoFlyerSpawnId, demo_flyer_pvar(variant)));
    if (variant.path_platform)
        out.push_back(demo_object(D::kPathPlatformClass, D::kPathPlatformSpot, kDemoPathPlatformSpawnId,
                                  demo_path_platform_pvar(variant)));
    if (variant.chickens)
        for (size_t k = 0; k < D::kChickenSpots.size(); ++k)
            out.push_back(demo_object(D::kChickenClass, D::kChickenSpots[k], kDemoChickenSpawnId + int32_t(k),
                                      demo_chicken_pvar(variant) + int32_t(k)));
    if (variant.trooper_shot)
        out.push_back(demo_object(D::kTrooperShotClass, D::kTrooperShotSpot, kDemoTrooperShotSpawnId,
                                  demo_trooper_shot_pvar(variant)));
    if (variant.stop_lift)
        out.push_back(demo_object(D::kStopLiftClass, D::kStopLiftStopB, kDemoStopLiftSpawnId, demo_stop_lift_pvar(variant)));
    if (variant.cannon)
        out.push_back(demo_object(D::kCannonClass, D::kCannonSpot, kDemoCannonSpawnId, demo_cannon_pvar(variant)));
    if (variant.path_flyer) {
        out.push_back(demo_object(D::kPathFlyerClass, demo_path_flyer_points()[0], kDemoPathFlyerSpawnId,
                                  demo_path_flyer_pvar(variant)));
        out.back().group = 0;
    }
    if (variant.turntable)
        out.push_back(demo_object(D::kTurntableClass, D::kTurntableSpot, kDemoTurntableSpawnId, demo_turntable_pvar(variant)));
    // The level-2 prize, after everything else, with no block (it grows its
    // own).
    if (variant.vazera_prize)
        out.push_back(demo_object(D::kVazeraPrizeClass, D::kVazeraPrizeSpot,
                                  kDemoTurntableSpawnId + 1));
    // The beams' manager and the beamer, after the prize.
    if (variant.beamer) {
        out.push_back(demo_object(D::kBeamManagerClass, D::kBeamManagerSpot, kDemoBeamerSpawnId,
                                  demo_beam_manager_pvar(variant)));
        out.push_back(demo_object(D::kBeamerClass, D::kBeamerSpot, kDemoBeamerSpawnId + 1,
                                  demo_beam_manager_pvar(variant) + 1));
        out.back().yaw = -1.5707964f;  // facing the hero's start
    }
    // The dropship at its path's first point, its passengers beside it.
    if (variant.dropship) {
        out.push_back(demo_object(D::kDropshipClass, D::kDropshipPath[0], kDemoDropshipSpawnId, demo_dropship_pvar(variant)));
        out.back().mode_bits = 0x80;
        for (size_t k = 0; k < D::kDropshipPassengerClasses.size(); ++k)
            out.push_back(demo_object(D::kDropshipPassengerClasses[k], D::kDropshipPath[0],
                                      kDemoDropshipSpawnId + 1 + int32_t(k)));
    }
    // The booth pair, after the dropship.
    if (variant.booths) {
        out.push_back(demo_object(D::kBoothClass, D::kBoothSpotA, kDemoBoothSpawnId, demo_booth_pvar(variant)));
        out.push_back(demo_object(D::kBoothClass, D::kBoothSpotB, kDemoBoothSpawnId + 1, demo_booth_pvar(variant) + 1));
    }
    // The level-12 carrier, its turrets and its ships, after everything else.
    if (variant.carrier) append_carrier(out, variant);
    // The tutorial hints, after it, with no block (they grow their own).
    if (variant.rozozuz_hints)
        out.push_back(demo_object(D::kRozozuzHintsClass, D::kHelmetSpot, kDemoHelpSpawnId));
    // The level-2 help manager, after them, with no block either.
    if (variant.vazera_help)
        out.push_back(demo_object(D::kVazeraHelpClass, D::kHelmetSpot, kDemoHelpSpawnId + 1));
    // The flyer scene trigger and the mission character, after them.
    if (variant.scene_trigger)
        out.push_back(demo_object(D::kSceneTriggerClass, D::kSceneTriggerSpot, kDemoSceneTriggerSpawnId,
                                  demo_scene_trigger_pvar(variant)));
    if (variant.mission_npc) {
        out.push_back(demo_object(D::kMissionNpcClass, D::kMissionNpcSpot, kDemoSceneTriggerSpawnId + 1,
                                  demo_mission_npc_pvar(variant)));
        out.back().group = 0;
    }
    // The item seller, after them, in talk slot 0.
    if (variant.item_seller) {
        out.push_back(demo_object(D::kSellerClass, D::kSellerSpot, kDemoSellerSpawnId, demo_seller_pvar(variant)));
        out.back().yaw = D::kSellerYaw;
        out.back().talk_slot = 0;
    }
    // The level-2 talker, after them.
    if (variant.vazera_talker) {
        out.push_back(demo_object(D::kVazeraTalkerClass, D::kVazeraTalkerSpot, kDemoTalkerSpawnId,
                                  demo_talker_pvar(variant)));
        if (variant.talker_conversation) out.back().talk_slot = D::kTalkerTalkSlot;
    }
    // The flying infobot, after it.
    if (variant.flying_infobot)
        out.push_back(demo_object(DemoInfobot::kClass, DemoInfobot::kSpot, kDemoInfobotSpawnId,
                                  demo_infobot_pvar(variant)));
    // The level-17 map pickup, after everything else, with no block (it
    // grows its own).
    if (variant.map_pickup) out.push_back(demo_object(D::kMapPickupClass, D::kMapPickupSpot, kDemoInfobotSpawnId + 1));
    // The level-0 pulse lights, after the map pickup, in group 0, their
    // blocks after every other moby's.
    if (variant.pulse_lights)
        for (size_t k = 0; k < D::kPulseLightSpots.size(); ++k) {
            out.push_back(demo_object(D::kPulseLightClass, D::kPulseLightSpots[k], kDemoPulseLightSpawnId + int32_t(k),
                                      demo_pulse_light_pvar(variant) + int32_t(k)));
            out.back().group = 0;
        }
    // The level-6 escape controller, after everything else.
    if (variant.escape) out.push_back(demo_object(D::kEscapeClass, D::kHelmetSpot, kDemoEscapeSpawnId, demo_escape_pvar(variant)));
    // The level-14 cart at station 0 and the rail bot at its rail's start, after them.
    if (variant.voruziz_cart) {
        out.push_back(demo_object(D::kVoruzizCartClass, D::kVoruzizCartPathA[0], kDemoVoruzizSpawnId, demo_voruziz_pvar(variant)));
        out.push_back(demo_object(D::kVoruzizRailBotClass, D::kVoruzizRailStart, kDemoVoruzizSpawnId + 1,
                                  demo_voruziz_pvar(variant) + 1));
    }
    // The pad, the lift, its three steps and the ribbon zone, after them.
    if (variant.voruziz_cart_machinery) {
        const int32_t pvar = demo_voruziz_pvar(variant) + 2;
        out.push_back(demo_object(D::kVoruzizPadClass, D::kVoruzizPadSpot, kDemoVoruzizSpawnId + 2, pvar));
        out.push_back(demo_object(D::kVoruzizLiftClass, D::kVoruzizLiftSpot, kDemoVoruzizSpawnId + 3, pvar + 1));
        for (size_t k = 0; k < D::kVoruzizLiftSteps.size(); ++k)
            out.push_back(demo_object(D::kVoruzizLiftStepClass, D::kVoruzizLiftSteps[k], kDemoVoruzizSpawnId + 4 + int32_t(k)));
        out.push_back(demo_object(D::kVoruzizRibbonsClass, D::kVoruzizRibbonsSpot, kDemoVoruzizSpawnId + 7, pvar + 2));
    }
    // The level-8 tank at its patrol's first point, after everything else.
    if (variant.zurorad_tank)
        out.push_back(demo_object(D::kZuroradTankClass, D::kZuroradTankPatrol[0], kDemoZuroradSpawnId,
                                  demo_zurorad_pvar(variant)));
    // The level-6 gadgetbot east of the start, after everything else.
    if (variant.main_road) {
        out.push_back(demo_object(D::kGadgetbotClass, D::kGadgetbotSpot, kDemoMainRoadSpawnId,
                                  demo_main_road_pvar(variant)));
        out.back().group = 0;
        out.push_back(demo_object(D::kShuttleClass, D::kShuttleFlight[0], kDemoMainRoadSpawnId + 1,
                                  demo_main_road_pvar(variant) + 1));
        // The control lift, the robot body it lends and the pad, facing east.
        if (variant.main_road_merge) {
            out.push_back(demo_object(D::kControlLiftClass, D::kControlLiftSpot, kDemoMainRoadSpawnId + 2,
                                      demo_main_road_pvar(variant) + 2));
            out.push_back(demo_object(D::kRobotBodyClass, D::kRobotBodySpot, kDemoMainRoadSpawnId + 3));
            out.push_back(demo_object(D::kGadgetbotPadClass, D::kGadgetbotPadSpot, kDemoMainRoadSpawnId + 4,
                                      demo_main_road_pvar(variant) + 3));
            out.back().mode_bits = game::moby_flag::kCollected;
        }
    }
    // The ravazi troopers at their paths' first points, after everything else.
    if (variant.ravazi_troopers)
        for (size_t k = 0; k < D::kRavaziTrooperSpots.size(); ++k)
            out.push_back(demo_object(D::kRavaziTrooperClass, D::kRavaziTrooperSpots[k],
                                      kDemoRavaziSpawnId + int32_t(k), demo_ravazi_pvar(variant) + int32_t(k)));
    // The level-7 beast and its swamp creature, after everything else.
    if (variant.zezadu_beast) {
        out.push_back(demo_object(D::kZezaduBeastClass, D::kZezaduBeastSpot, kDemoZezaduSpawnId,
                                  demo_zezadu_pvar(variant)));
        out.push_back(demo_object(D::kZezaduSwampClass, D::kZezaduSwampSpot, kDemoZezaduSpawnId + 1,
                                  demo_zezadu_pvar(variant) + 1));
        // Its floats, in moby group 0 and no respawn group.
        if (variant.zezadu_floats)
            for (size_t k = 0; k < D::kZezaduBeastFloatSpots.size(); ++k) {
                out.push_back(demo_object(D::kZezaduFloatClass, D::kZezaduBeastFloatSpots[k],
                                          kDemoZezaduSpawnId + 2 + int32_t(k),
                                          demo_zezadu_pvar(variant) + 2 + int32_t(k)));
                out.back().group = 0;
                out.back().respawn_group = 255;
            }
        if (variant.zezadu_floats)
            out.push_back(demo_object(D::kZezaduBeastPlatformClass, D::kZezaduBeastPlatformSpot, kDemoZezaduSpawnId + 4));
        // Its second floats, in moby group 1 and no respawn group.
        if (variant.zezadu_second_floats)
            for (size_t k = 0; k < kDemoZezaduSecondFloatSpots.size(); ++k) {
                out.push_back(demo_object(D::kZezaduFloatClass, kDemoZezaduSecondFloatSpots[k],
                                          kDemoZezaduSpawnId + 5 + int32_t(k),
                                          demo_zezadu_pvar(variant) + 4 + int32_t(k)));
                out.back().group = 1;
                out.back().respawn_group = 255;
            }
    }
    // The level-3 path platforms' spawner beside its path's start, after everything else.
    if (variant.ravazi_path_platforms)
        out.push_back(demo_object(D::kRavaziPathSpawnerClass, D::kRavaziPathSpawnerSpot, kDemoPathSpawnerSpawnId,
                                  demo_path_spawner_pvar(variant)));
    // The level-3 train, after everything else: its engine at its station,
    // the runner the lead ahead, the car behind and the departure look-at.
    if (variant.ravazi_train) {
        const auto& st = D::kRavaziTrainStation;
        const std::array<float, 3> engine = {st[0] - D::kRavaziTrainLead, st[1], st[2]};
        const std::array<std::pair<uint16_t, std::array<float, 3>>, 4> train = {
            {{D::kRavaziTrainClass, engine},
             {D::kRavaziTrainClass, st},
             {D::kRavaziTrainClass, D::kRavaziTrainCarSpot},
             {D::kRavaziTrainLookClass, D::kRavaziTrainLookSpot}}};
        for (size_t k = 0; k < train.size(); ++k)
            out.push_back(demo_object(train[k].first, train[k].second, kDemoTrainSpawnId + int32_t(k),
                                      demo_train_pvar(variant) + int32_t(k)));
    }
    // The level-3 hover ship at its entry spline's start, after everything else.
    if (variant.ravazi_hover_ship)
        out.push_back(demo_object(D::kRavaziHoverShipClass, D::kRavaziHoverEntry[0], kDemoHoverSpawnId,
                                  demo_hover_pvar(variant)));
    // The level-4 drifters at their spots, after everything else.
    if (variant.dedaza_drifters)
        for (size_t k = 0; k < D::kDedazaDrifterSpots.size(); ++k)
            out.push_back(demo_object(D::kDedazaDrifterClass, D::kDedazaDrifterSpots[k],
                                      kDemoDrifterSpawnId + int32_t(k), demo_drifter_pvar(variant) + int32_t(k)));
    // The level-4 pickup and its checkpoint moby, after everything else.
    if (variant.dedaza_pickup) {
        out.push_back(demo_object(D::kDedazaPickupClass, D::kDedazaPickupSpot, kDemoDedazaSpawnId,
                                  demo_dedaza_pvar(variant)));
        PlacedMoby checkpoint = demo_object(D::kDedazaCheckpointClass, D::kDedazaCheckpointSpot, kDemoDedazaSpawnId + 1);
        checkpoint.yaw = D::kDedazaCheckpointYaw;
        out.push_back(checkpoint);
    }
    // The level-9 tiered breakable at its spot, after everything else.
    if (variant.zaduvo_breakables)
        out.push_back(demo_object(D::kZaduvoTierClass, D::kZaduvoTierSpot, kDemoZaduvoSpawnId,
                                  demo_zaduvo_pvar(variant)));
    // The level-9 pack biters at their spots, the one on the deadly ground
    // last, after everything else.
    if (variant.zaduvo_pack) {
        int32_t k = 0;
        for (const auto& spot : D::kZaduvoPackSpots) {
            out.push_back(demo_object(D::kZaduvoPackClass, spot, kDemoZaduvoPackSpawnId + k,
                                      demo_zaduvo_pack_pvar(variant) + k));
            ++k;
        }
        out.push_back(demo_object(D::kZaduvoPackClass, D::kZaduvoPackDeadlySpot, kDemoZaduvoPackSpawnId + k,
                                  demo_zaduvo_pack_pvar(variant) + k));
    }
    // The meteor shower's controller, after everything else.
    if (variant.zaduvo_meteors)
        out.push_back(demo_object(D::kZaduvoMeteorClass, D::kZaduvoMeteorSpot, kDemoZaduvoMeteorSpawnId,
                                  demo_zaduvo_meteor_pvar(variant)));
    // The level-9 raft at its path's first point, after everything else.
    if (variant.zaduvo_raft)
        out.push_back(demo_object(D::kZaduvoRaftClass, D::kZaduvoRaftPath[0], kDemoZaduvoRaftSpawnId,
                                  demo_zaduvo_raft_pvar(variant)));
    // The level-3 ferry at its end-0 path's start, after everything else.
    if (variant.ravazi_ferry)
        out.push_back(demo_object(D::kRavaziFerryClass, D::kRavaziFerryEnds[0], kDemoFerrySpawnId,
                                  demo_ferry_pvar(variant)));
    // The level-4 flock leader at its circle's centre, after everything else.
    if (variant.dedaza_flock)
        out.push_back(demo_object(D::kDedazaFlockLeaderClass, D::kDedazaFlockCentre, kDemoFlockSpawnId,
                                  demo_flock_pvar(variant)));
    // The level-7 lift at the bottom of its path and the two floats in the
    // pit, after everything else, all three in the ride group.
    if (variant.zezadu_rides) {
        out.push_back(demo_object(D::kZezaduLiftClass, D::kZezaduLiftBottom, kDemoZezaduRidesSpawnId,
                                  demo_zezadu_rides_pvar(variant)));
        out.back().respawn_group = D::kZezaduRideGroup;
        for (size_t k = 0; k < D::kZezaduFloatSpots.size(); ++k) {
            out.push_back(demo_object(D::kZezaduFloatClass, D::kZezaduFloatSpots[k],
                                      kDemoZezaduRidesSpawnId + 1 + int32_t(k),
                                      demo_zezadu_rides_pvar(variant) + 1 + int32_t(k)));
            out.back().respawn_group = D::kZezaduRideGroup;
        }
    }
    // The level-8 battle, after everything else: the turret in its group,
    // the four gunships at their patrol loops' first points, the bomber, the
    // hop gunner, the grenadier and the zapper.
    if (variant.zurorad_battle) {
        const int32_t id = kDemoZuroradBattleSpawnId, pv = demo_zurorad_battle_pvar(variant);
        out.push_back(demo_object(D::kZuroradTurretClass, D::kZuroradTurretSpot, id, pv));
        out.back().respawn_group = D::kZuroradTurretGroup;
        for (size_t k = 0; k < D::kZuroradGunshipClasses.size(); ++k) {
            const auto& l = D::kZuroradGunshipLoops[k];
            out.push_back(demo_object(D::kZuroradGunshipClasses[k], {l[0] + l[2], l[1], l[3]}, id + 1 + int32_t(k),
                                      pv + 1 + int32_t(k)));
        }
        const std::array<std::pair<uint16_t, std::array<float, 3>>, 4> others = {
            {{D::kZuroradDroneClass, D::kZuroradBomberSpot},
             {D::kZuroradHopGunnerClass, D::kZuroradHopGunnerSpot},
             {D::kZuroradGrenadierClass, D::kZuroradGrenadierSpot},
             {D::kZuroradZapperClass, D::kZuroradZapperSpot}}};
        for (size_t k = 0; k < others.size(); ++k)
            out.push_back(demo_object(others[k].first, others[k].second, id + 5 + int32_t(k), pv + 5 + int32_t(k)));
    }
    // The level-4 holder, crank, float, slider (at its path's first point)
    // and brawler, after everything else, each with its block.
    if (variant.dedaza_units) {
        const std::array<std::pair<uint16_t, std::array<float, 3>>, 5> units = {
            {{D::kDedazaHolderClass, D::kDedazaHolderSpot},
             {D::kDedazaCrankClass, D::kDedazaCrankSpot},
             {D::kDedazaFloatClass, D::kDedazaFloatSpot},
             {D::kDedazaSliderClass, D::kDedazaSliderPath[0]},
             {D::kDedazaBrawlerClass, D::kDedazaBrawlerSpot}}};
        for (size_t k = 0; k < units.size(); ++k)
            out.push_back(demo_object(units[k].first, units[k].second, kDemoDedazaUnitsSpawnId + int32_t(k),
                                      demo_dedaza_units_pvar(variant) + int32_t(k)));
    }
    // The level-3 riser, after everything else, with no block.
    if (variant.ravazi_riser) out.push_back(demo_object(D::kRavaziRiserClass, D::kRavaziRiserSpot, kDemoRiserSpawnId));
    // The level-7 conveyor, its mines (group 0, the conveyor places them on
    // its loop) and the launcher, after everything else.
    if (variant.zezadu_hazards) {
        const int32_t pvar = demo_zezadu_hazards_pvar(variant);
        out.push_back(demo_object(D::kZezaduConveyorClass, D::kZezaduConveyorSpot, kDemoZezaduHazardsSpawnId, pvar));
        for (int32_t k = 0; k < D::kZezaduConveyorMines; ++k)
            out.push_back(demo_object(D::kZezaduConveyorMineClass, D::kZezaduConveyorLoop[0],
                                      kDemoZezaduHazardsSpawnId + 1 + k, pvar + 1 + k));
        out.push_back(demo_object(D::kZezaduLauncherClass, D::kZezaduLauncherSpot,
                                  kDemoZezaduHazardsSpawnId + 1 + D::kZezaduConveyorMines,
                                  pvar + 1 + D::kZezaduConveyorMines));
    }
    // The level-8 ferry at the start of path A and the grenadier, after
    // everything else.
    if (variant.zurorad_ferry) {
        const int32_t pvar = demo_zurorad_ferry_pvar(variant);
        out.push_back(demo_object(D::kZuroradFerryClass, D::kZuroradFerryPathA[0], kDemoZuroradFerrySpawnId, pvar));
        out.push_back(demo_object(D::kZuroradGrenadierClass, D::kZuroradFerryGrenadierSpot, kDemoZuroradFerrySpawnId + 1,
                                  pvar + 1));
    }
    // The falling weather, after everything else, with no block (it grows
    // its own).
    if (variant.zurorad_weather)
        out.push_back(demo_object(D::kZuroradWeatherClass, D::kZuroradWeatherSpot, kDemoZuroradWeatherSpawnId));
    // The level-7 mover at its home, after everything else, with its block.
    if (variant.zezadu_mover)
        out.push_back(demo_object(D::kZezaduMoverClass, D::kZezaduMoverSpot, kDemoZezaduMoverSpawnId,
                                  demo_zezadu_mover_pvar(variant)));
    // The level-5 hoverboard parked at its spot, after everything else, with its block.
    if (variant.rorive_board)
        out.push_back(demo_object(D::kRoriveBoardClass, D::kRoriveBoardSpot, kDemoRoriveBoardSpawnId,
                                  demo_rorive_board_pvar(variant)));
    // The level-8 flame and grind mine, after everything else, with their
    // blocks.
    if (variant.zurorad_units) {
        const int32_t pvar = demo_zurorad_units_pvar(variant);
        out.push_back(demo_object(D::kZuroradFlameClass, D::kZuroradFlameSpot, kDemoZuroradUnitsSpawnId, pvar));
        out.push_back(demo_object(D::kZuroradMineClass, D::kZuroradMineSpot, kDemoZuroradUnitsSpawnId + 1, pvar + 1));
        for (size_t k = 0; k < D::kZuroradTalkerClasses.size(); ++k) {
            out.push_back(demo_object(D::kZuroradTalkerClasses[k], D::kZuroradTalkerSpots[k],
                                      kDemoZuroradUnitsSpawnId + 2 + int32_t(k), pvar + 2 + int32_t(k)));
            out.back().respawn_group = D::kZuroradTalkerGroup;
        }
        out[out.size() - 3].talk_slot = D::kZuroradTalkerTalkSlot;
    }
    // The laser gates in group 0, and their switch after them, after
    // everything else.
    if (variant.rorive_laser_gates) {
        const int32_t pvar = demo_laser_gate_pvar(variant);
        for (size_t k = 0; k < D::kLaserGateSpots.size(); ++k) {
            out.push_back(demo_object(D::kLaserGateClass, D::kLaserGateSpots[k], kDemoLaserGateSpawnId + int32_t(k),
                                      pvar + int32_t(k)));
            out.back().yaw = D::kLaserGateYaw;
            out.back().group = 0;
        }
        out.push_back(demo_object(D::kLaserSwitchClass, D::kLaserSwitchSpot,
                                  kDemoLaserGateSpawnId + int32_t(D::kLaserGateSpots.size()),
                                  pvar + int32_t(D::kLaserGateSpots.size())));
    }
    // The level-6 barriers, the glass controller and the pane, after
    // everything else, with their blocks.
    if (variant.ririz_barriers) {
        const int32_t pvar = demo_ririz_barriers_pvar(variant);
        for (size_t k = 0; k < D::kRirizBarrierSpots.size(); ++k)
            out.push_back(demo_object(D::kRirizBarrierClass, D::kRirizBarrierSpots[k],
                                      kDemoRirizBarrierSpawnId + int32_t(k), pvar + int32_t(k)));
        out.push_back(demo_object(D::kRirizGlassControllerClass, D::kRirizGlassControllerSpot,
                                  kDemoRirizBarrierSpawnId + 2, pvar + 2));
        out.push_back(demo_object(D::kRirizGlassPaneClass, D::kRirizGlassPaneSpot, kDemoRirizBarrierSpawnId + 3,
                                  pvar + 3));
    }
    // The level-5 riders on their ring (in group 0) and the breather at its
    // home, after everything else.
    if (variant.rorive_riders) {
        const formats::PathPoints ring = demo_rorive_rider_path();
        for (int32_t k = 0; k < 2; ++k) {
            const formats::Ps2Vec& p = ring.at(size_t(k) * ring.size() / 2);
            out.push_back(demo_object(D::kRoriveRiderClass, {p.x.to_host(), p.y.to_host(), p.z.to_host()},
                                      kDemoRoriveSpawnId + k, demo_rorive_pvar(variant) + k));
            out.back().group = 0;
        }
        out.push_back(demo_object(D::kRoriveBreatherClass, D::kRoriveBreatherSpot, kDemoRoriveSpawnId + 2,
                                  demo_rorive_pvar(variant) + 2));
    }
    // The level-5 lift pad at end B, after everything else, with its block.
    if (variant.rorive_lift_pad)
        out.push_back(demo_object(D::kRoriveLiftPadClass, D::kRoriveLiftPadSpot, kDemoRoriveLiftPadSpawnId,
                                  demo_rorive_lift_pad_pvar(variant)));
    // The small level-7 props, after everything else, with their blocks.
    if (variant.zezadu_props) {
        const int32_t pvar = demo_zezadu_props_pvar(variant);
        const int32_t id = kDemoZezaduPropsSpawnId;
        out.push_back(demo_object(D::kZezaduSinkingFloatClass, D::kZezaduSinkingFloatSpot, id, pvar));
        out.push_back(demo_object(D::kZezaduSwingClass, D::kZezaduSwingSpot, id + 1, pvar + 1));
        out.push_back(demo_object(D::kZezaduBreakableClass, D::kZezaduBreakableSpot, id + 2, pvar + 2));
        out.push_back(demo_object(D::kZezaduClassSwitchClass, D::kZezaduClassSwitchSpot, id + 3));
        out.push_back(demo_object(D::kZezaduLockLiftClass, D::kZezaduLockLiftSpot, id + 4, pvar + 3));
    }
    // The level-5 rocking platform and the prop on it, after everything
    // else, with their blocks; both publish their motion records.
    if (variant.rorive_rocking) {
        const int32_t pvar = demo_rorive_rocking_pvar(variant);
        out.push_back(demo_object(D::kRoriveRockingClass, D::kRoriveRockingSpot, kDemoRoriveRockingSpawnId, pvar));
        out.back().mode_bits = game::moby_flag::kTarget;
        out.push_back(demo_object(D::kRoriveRockingPropClass, D::kRoriveRockingPropSpot, kDemoRoriveRockingSpawnId + 1,
                                  pvar + 1));
        out.back().mode_bits = game::moby_flag::kTarget;
    }
    // The level-5 water spouts in group 0, facing east, and their switch
    // after them, after everything else.
    if (variant.rorive_spouts) {
        const int32_t pvar = demo_rorive_spouts_pvar(variant);
        for (size_t k = 0; k < D::kRoriveSpoutSpots.size(); ++k) {
            out.push_back(demo_object(D::kRoriveSpoutClass, D::kRoriveSpoutSpots[k], kDemoRoriveSpoutSpawnId + int32_t(k),
                                      pvar + int32_t(k)));
            out.back().yaw = 0.0f;
            out.back().group = 0;
        }
        out.push_back(demo_object(D::kRoriveSpoutSwitchClass, D::kRoriveSpoutSwitchSpot,
                                  kDemoRoriveSpoutSpawnId + int32_t(D::kRoriveSpoutSpots.size()),
                                  pvar + int32_t(D::kRoriveSpoutSpots.size())));
    }
    // The level-11 thrower, after everything else, facing west (toward the
    // start).
    if (variant.dadurude_thrower) {
        out.push_back(demo_object(D::kDadurudeThrowerClass, D::kDadurudeThrowerSpot, kDemoDadurudeThrowerSpawnId,
                                  demo_dadurude_thrower_pvar(variant)));
        out.back().yaw = 3.1415927f;
    }
    // The level-12 manned turret, after everything else, with its block.
    if (variant.rerer_turret)
        out.push_back(demo_object(D::kRererTurretClass, D::kRererTurretSpot, kDemoRererTurretSpawnId,
                                  demo_rerer_turret_pvar(variant)));
    // The level-6 bot pads, after everything else, with their blocks.
    if (variant.ririz_bot_pads)
        for (size_t k = 0; k < D::kRirizBotPadSpots.size(); ++k)
            out.push_back(demo_object(D::kGadgetbotPadClass, D::kRirizBotPadSpots[k],
                                      kDemoRirizBotPadSpawnId + int32_t(k),
                                      demo_ririz_bot_pads_pvar(variant) + int32_t(k)));
    // The level-10 vendor facing the start, its two pads, and with the warp
    // the trigger and its body moby, after everything else.
    if (variant.dodiv_vendor) {
        const int32_t pvar = demo_dodiv_vendor_pvar(variant), id = kDemoDodivVendorSpawnId;
        out.push_back(demo_object(D::kDodivVendorClass, D::kDodivVendorSpot, id, pvar));
        out.back().yaw = D::kDodivVendorYaw;
        for (size_t k = 0; k < D::kDodivPadSpots.size(); ++k)
            out.push_back(
                demo_object(D::kDodivPadClass, D::kDodivPadSpots[k], id + 1 + int32_t(k), pvar + 1 + int32_t(k)));
        if (variant.dodiv_vendor_warp) {
            out.push_back(demo_object(D::kDodivWarpClass, D::kDodivWarpSpot, id + 3, pvar + 3));
            out.push_back(demo_object(D::kDodivWarpBodyClass, D::kDodivWarpBodySpot, id + 4));
        }
    }
    // The level-12 hatchery and its three children, then the arc and its
    // post, after everything else.
    if (variant.rerer_hatchery) {
        const int32_t pvar = demo_rerer_hatchery_pvar(variant);
        out.push_back(demo_object(D::kRererHatcheryClass, D::kRererHatcherySpot, kDemoRererHatcherySpawnId, pvar));
        for (size_t k = 0; k < D::kRererChildSpots.size(); ++k)
            out.push_back(demo_object(D::kRererChildClass, D::kRererChildSpots[k], kDemoRererHatcherySpawnId + 1 + int32_t(k)));
        out.push_back(demo_object(D::kRererArcClass, D::kRererArcSpot, kDemoRererHatcherySpawnId + 4, pvar + 1));
        out.push_back(demo_object(D::kRererArcPostClass, D::kRererArcPostSpot, kDemoRererHatcherySpawnId + 5));
    }
    // The level-12 gunners facing east, after everything else.
    if (variant.rerer_gunners)
        for (size_t k = 0; k < D::kRererGunnerSpots.size(); ++k)
            out.push_back(demo_object(D::kRererGunnerClass, D::kRererGunnerSpots[k],
                                      kDemoRererGunnerSpawnId + int32_t(k), demo_rerer_gunner_pvar(variant) + int32_t(k)));
    // The level-12 strips and curtain, after everything else.
    if (variant.rerer_lights) {
        const int32_t pvar = demo_rerer_lights_pvar(variant);
        out.push_back(demo_object(D::kRererStripsClass, D::kRererStripsSpot, kDemoRererLightsSpawnId, pvar));
        out.push_back(demo_object(D::kRererCurtainClass, D::kRererCurtainSpot, kDemoRererLightsSpawnId + 1, pvar + 1));
        out.back().respawn_group = 255;
    }
    // The level-13 ring beast facing west, after everything else.
    if (variant.zidedi_ring_beast) {
        out.push_back(demo_object(D::kZidediRingBeastClass, D::kZidediRingBeastSpot, kDemoZidediRingBeastSpawnId,
                                  demo_zidedi_ring_beast_pvar(variant)));
        out.back().yaw = 3.1415927f;
    }
    // The level-14 rail bots at their rail's first point (in group 0) and
    // the arc manager beside them, after everything else; the hero starts
    // on the rail.
    if (variant.voruziz_rail_bots) {
        const int32_t pvar = demo_voruziz_rail_bots_pvar(variant);
        for (int32_t k = 0; k < int32_t(D::kVoruzizRailBots); ++k) {
            out.push_back(demo_object(D::kVoruzizRailBotClass, D::kVoruzizBotRail, kDemoVoruzizRailBotsSpawnId + k,
                                      pvar + k));
            out.back().group = 0;
        }
        const auto& r = D::kVoruzizBotRail;
        out.push_back(demo_object(D::kVoruzizArcManagerClass, {r[0], r[1] + 3.0f, r[2]},
                                  kDemoVoruzizRailBotsSpawnId + int32_t(D::kVoruzizRailBots),
                                  pvar + int32_t(D::kVoruzizRailBots)));
        for (size_t k = 0; k < D::kVoruzizRailBeds; ++k) {
            const float x = r[0] + D::kVoruzizRailBedLength * (float(k) + 0.5f);
            out.push_back(demo_object(D::kVoruzizRailBedClass, {x, r[1], r[2] - D::kVoruzizRailBedDrop - 0.2f},
                                      kDemoVoruzizRailBotsSpawnId + int32_t(D::kVoruzizRailBots) + 1 + int32_t(k)));
        }
        out.front().position = D::kVoruzizBotHeroStart;
    }
    // The level-11 transporter pair, after everything else, facing east.
    if (variant.dadurude_transporters)
        for (size_t k = 0; k < D::kDadurudeTransporterPads.size(); ++k) {
            out.push_back(demo_object(D::kDadurudeTransporterClass, D::kDadurudeTransporterPads[k],
                                      kDemoDadurudeTransporterSpawnId + int32_t(k),
                                      demo_dadurude_transporter_pvar(variant) + int32_t(k)));
            out.back().yaw = 0.0f;
        }
    // The level-10 curtain, its sheet and its strand simulation, after
    // everything else, at one spot.
    if (variant.dodiv_curtain) {
        const std::array<uint16_t, 3> classes = {D::kDodivCurtainClass, D::kDodivCurtainSheetClass,
                                                 D::kDodivCurtainStrandsClass};
        for (size_t k = 0; k < classes.size(); ++k) {
            out.push_back(demo_object(classes[k], D::kDodivCurtainSpot, kDemoDodivCurtainSpawnId + int32_t(k),
                                      demo_dodiv_curtain_pvar(variant) + int32_t(k)));
            out.back().yaw = 0.0f;
        }
    }
    // The level-13 ship facing east, the boss at its intro path's start and
    // the fighters on their loop's corners, after everything else.
    if (variant.zidedi_ship) {
        const int32_t pvar = demo_zidedi_pvar(variant);
        out.push_back(demo_object(D::kZidediShipClass, D::kZidediShipSpot, kDemoZidediSpawnId, pvar));
        out.back().yaw = 1.5707964f;
        const auto& lap = D::kZidediBossPaths[0][0];
        out.push_back(demo_object(D::kZidediBossClass, {lap[0], lap[1], lap[2]}, kDemoZidediSpawnId + 1, pvar + 1));
        out.back().yaw = 0.0f;
        for (size_t k = 0; k < D::kZidediEscorts; ++k) {
            out.push_back(demo_object(D::kZidediFighterClass, D::kZidediFighterPath[k % D::kZidediFighterPath.size()],
                                      kDemoZidediSpawnId + 2 + int32_t(k), pvar + 2 + int32_t(k)));
            out.back().yaw = 0.0f;
        }
    }
    // The level-13 arena director, the combat ship facing east, the boss
    // (unless it is left out), the hero's ship, the pod and the lift, after
    // everything else.
    if (variant.zidedi_arena) {
        int32_t pvar = demo_zidedi_arena_pvar(variant), id = kDemoZidediArenaSpawnId;
        out.push_back(demo_object(D::kZidediArenaClass, D::kZidediArenaDirectorSpot, id++, pvar++));
        out.push_back(demo_object(D::kZidediShipClass, D::kZidediArenaShipSpot, id++, pvar++));
        out.back().yaw = 0.0f;
        if (!variant.zidedi_arena_boss_gone)
            out.push_back(demo_object(D::kZidediBossClass, D::kZidediArenaBossSpot, id++, pvar++));
        out.push_back(demo_object(D::kZidediArenaHeroShipClass, D::kZidediArenaHeroShipSpot, id++));
        out.push_back(demo_object(D::kZidediFirePodClass, D::kZidediFirePodSpot, id++, pvar++));
        out.push_back(demo_object(D::kZidediArenaLiftClass, D::kZidediArenaLiftSpot, id++, pvar++));
        out.back().yaw = 0.0f;
    }
    // The level-11 combat ship facing east, after everything else.
    if (variant.dadurude_ship) {
        out.push_back(demo_object(D::kDadurudeShipClass, D::kDadurudeShipSpot, kDemoDadurudeShipSpawnId,
                                  demo_dadurude_ship_pvar(variant)));
        out.back().yaw = 0.0f;
    }
    // The level-11 door facing east, its controller zone and the hidden
    // pickup, after everything else.
    if (variant.dadurude_door) {
        const int32_t pvar = demo_dadurude_door_pvar(variant);
        out.push_back(demo_object(D::kDadurudeDoorClass, D::kDadurudeDoorSpot, kDemoDadurudeDoorSpawnId, pvar));
        out.back().yaw = 0.0f;
        out.push_back(demo_object(D::kRoriveSpoutSwitchClass, D::kDadurudeDoorControllerSpot,
                                  kDemoDadurudeDoorSpawnId + 1, pvar + 1));
        out.push_back(demo_object(D::kDadurudeHiddenPickupClass, D::kDadurudeHiddenPickupSpot,
                                  kDemoDadurudeDoorSpawnId + 2));
    }
    // The level-12 checkpoint box in its cuboid, after everything else.
    if (variant.rerer_checkpoint)
        out.push_back(demo_object(D::kRererCheckpointClass, D::kRererCheckpointBox, kDemoRererCheckpointSpawnId,
                                  demo_rerer_checkpoint_pvar(variant)));
    // The level-15 squad facing east, the waiting guard and the station,
    // after everything else.
    if (variant.rarovi_guards) {
        const int32_t pvar = demo_rarovi_pvar(variant);
        for (size_t k = 0; k < D::kRaroviGuardSpots.size(); ++k) {
            out.push_back(demo_object(D::kRaroviGuardClass, D::kRaroviGuardSpots[k], kDemoRaroviSpawnId + int32_t(k),
                                      pvar + int32_t(k)));
            out.back().yaw = 0.0f;
        }
        const int32_t n = int32_t(D::kRaroviGuardSpots.size());
        out.push_back(demo_object(D::kRaroviGuardClass, D::kRaroviMemberSpot, kDemoRaroviSpawnId + n, pvar + n));
        out.back().yaw = 3.1415927f;
        out.push_back(demo_object(D::kRaroviAlarmClass, D::kRaroviAlarmSpot, kDemoRaroviSpawnId + n + 1, pvar + n + 1));
        out.back().yaw = 3.1415927f;
    }
    // The level-14 zapper facing west, after everything else.
    if (variant.voruziz_hazards) {
        out.push_back(demo_object(D::kVoruzizZapperClass, D::kVoruzizZapperSpot, kDemoVoruzizHazardsSpawnId,
                                  demo_voruziz_hazards_pvar(variant)));
        out.back().yaw = 3.1415927f;
    }
    // The drone (at its flight path's start), the lightning and the bolt
    // after it.
    if (variant.voruziz_storm) {
        const int32_t pvar = demo_voruziz_hazards_pvar(variant);
        out.push_back(demo_object(D::kVoruzizDroneClass, D::kVoruzizDroneFlightA[0], kDemoVoruzizHazardsSpawnId + 1,
                                  pvar + 1));
        out.push_back(demo_object(D::kVoruzizLightningClass, D::kVoruzizLightningSpot, kDemoVoruzizHazardsSpawnId + 2,
                                  pvar + 2));
        out.push_back(demo_object(D::kVoruzizBoltClass, D::kVoruzizBoltSpot, kDemoVoruzizHazardsSpawnId + 3, pvar + 3));
    }
    // The level-14 sentry at its body path's start and its controller, both
    // in group 0, after everything else.
    if (variant.voruziz_sentry) {
        const int32_t pvar = demo_voruziz_sentry_pvar(variant);
        out.push_back(demo_object(D::kVoruzizSentryClass, D::kVoruzizSentryBodyPath[0], kDemoVoruzizSentrySpawnId, pvar));
        out.back().group = 0;
        out.push_back(demo_object(D::kVoruzizSentryClass, D::kVoruzizSentryControllerSpot, kDemoVoruzizSentrySpawnId + 1,
                                  pvar + 1));
        out.back().group = 0;
    }
    // The level-4 logger at its post facing south, down its path, after
    // everything else.
    if (variant.dedaza_logger) {
        out.push_back(demo_object(D::kDedazaLoggerClass, D::kDedazaLoggerPath[0], kDemoDedazaLoggerSpawnId,
                                  demo_dedaza_logger_pvar(variant)));
        out.back().yaw = -1.5707964f;
    }
    // The level-15 bomb dropper above the path platform, after everything
    // else.
    if (variant.rarovi_bombs) {
        if (!variant.path_platform) throw std::logic_error("demo level: the bomb dropper without the path platform");
        out.push_back(demo_object(D::kRaroviBombDropperClass, D::kRaroviDropperSpot, kDemoRaroviSpawnId,
                                  demo_rarovi_pvar(variant)));
    }
    // The level-15 shock pool, its floor switch and the story trigger,
    // after everything else.
    if (variant.rarovi_pool) {
        const int32_t pvar = demo_rarovi_pvar(variant);
        out.push_back(demo_object(D::kRaroviPoolClass, D::kRaroviPoolSpot, kDemoRaroviSpawnId, pvar));
        out.push_back(demo_object(D::kRaroviPoolPadClass, D::kRaroviPoolPadSpot, kDemoRaroviSpawnId + 1, pvar + 1));
        out.push_back(demo_object(D::kRaroviStoryClass, D::kRaroviStorySpot, kDemoRaroviSpawnId + 2, pvar + 2));
    }
    // The level-16 host facing west, in the level's first talk slot, after
    // everything else.
    if (variant.vazida_host) {
        out.push_back(demo_object(D::kVazidaHostClass, D::kVazidaHostSpot, kDemoRaroviSpawnId, demo_rarovi_pvar(variant)));
        out.back().yaw = 3.1415927f;
        out.back().talk_slot = 0;
    }
    // The level-16 lift after everything else.
    if (variant.vazida_lift)
        out.push_back(demo_object(D::kVazidaLiftClass, D::kVazidaLiftSpot, kDemoRaroviSpawnId, demo_rarovi_pvar(variant)));
    // The level-5 board, the level-16 racer and their deck after everything
    // else.
    if (variant.vazida_race) {
        const int32_t pvar = demo_rarovi_pvar(variant);
        out.push_back(demo_object(D::kRoriveBoardClass, D::kVazidaRaceBoardSpot, kDemoRaroviSpawnId, pvar));
        out.push_back(demo_object(D::kVazidaRacerClass, D::kVazidaRaceLaneStart, kDemoRaroviSpawnId + 1, pvar + 1));
        const auto& c = D::kVazidaRaceDeckCentre;
        out.push_back(demo_object(D::kVazidaRaceDeckClass, {c[0], c[1], D::kVazidaRaceDeckTop - 0.5f},
                                  kDemoRaroviSpawnId + 2));
    }
    // The level-16 force field's emitters and switch (group 0), then its
    // beam, after everything else.
    if (variant.vazida_field) {
        const int32_t pvar = demo_rarovi_pvar(variant);
        for (int32_t k = 0; k < 2; ++k) {
            out.push_back(demo_object(D::kVazidaFieldEmitterClass, D::kVazidaFieldEmitterSpots[size_t(k)],
                                      kDemoRaroviSpawnId + k, pvar + k));
            out.back().group = 0;
        }
        out.push_back(demo_object(D::kVazidaFieldSwitchClass, D::kVazidaFieldSwitchSpot, kDemoRaroviSpawnId + 2, pvar + 2));
        out.back().group = 0;
        out.push_back(demo_object(D::kVazidaFieldBeamClass, D::kVazidaFieldBeamSpot, kDemoRaroviSpawnId + 3, pvar + 3));
    }
    // The level-16 mine drone at the start of its path, after everything
    // else.
    if (variant.vazida_drone)
        out.push_back(demo_object(D::kVazidaDroneClass, demo_vazida_drone_at(variant, D::kVazidaDroneOutward[0]),
                                  kDemoRaroviSpawnId, demo_rarovi_pvar(variant)));
    // The level-16 hover cars at stations 2 and 1 (group 0), after
    // everything else.
    if (variant.vazida_shuttle) {
        const int32_t pvar = demo_rarovi_pvar(variant);
        out.push_back(demo_object(D::kVazidaCarClass, D::kVazidaCarStationTwo, kDemoRaroviSpawnId, pvar));
        out.back().group = 0;
        out.push_back(demo_object(D::kVazidaCarClass, D::kVazidaCarStationOne, kDemoRaroviSpawnId + 1, pvar + 1));
        out.back().group = 0;
    }
    // Level 18's tank, its four patrol bots and their dropship, after
    // everything else.
    if (variant.zideva2_patrol) {
        const int32_t pvar = demo_rarovi_pvar(variant);
        out.push_back(demo_object(D::kZidevaTankClass, D::kZidevaTankPath[0], kDemoRaroviSpawnId, pvar));
        for (int32_t k = 0; k < int32_t(D::kZidevaBotPaths.size()); ++k)
            out.push_back(demo_object(D::kZidevaBotClass, D::kZidevaBotPaths[size_t(k)][0], kDemoRaroviSpawnId + 1 + k,
                                      pvar + 1 + k));
        const int32_t n = 1 + int32_t(D::kZidevaBotPaths.size());
        out.push_back(
            demo_object(D::kZidevaDropshipClass, D::kZidevaDropshipPathA[0], kDemoRaroviSpawnId + n, pvar + n));
    }
    // The finale's effects unit and its target after the dropship.
    if (variant.zideva2_finale) {
        if (!variant.zideva2_patrol) throw std::logic_error("demo level: the finale without level 18's patrol");
        const int32_t n = 2 + int32_t(D::kZidevaBotPaths.size());
        out.push_back(demo_object(D::kZidevaFinaleClass, D::kZidevaFinaleSpot, kDemoRaroviSpawnId + n));
        out.push_back(demo_object(D::kZidevaFinaleTargetClass, D::kZidevaFinaleTargetSpot, kDemoRaroviSpawnId + n + 1));
    }
    // The force field and the fan after them (spawn ids past the finale's,
    // blocks after the dropship's).
    if (variant.zideva2_barriers) {
        if (!variant.zideva2_patrol) throw std::logic_error("demo level: the barriers without level 18's patrol");
        const int32_t pvar = demo_rarovi_pvar(variant) + 2 + int32_t(D::kZidevaBotPaths.size());
        const int32_t id = kDemoRaroviSpawnId + 4 + int32_t(D::kZidevaBotPaths.size());
        out.push_back(demo_object(D::kZidevaFieldClass, D::kZidevaFieldSpot, id, pvar));
        out.push_back(demo_object(D::kZidevaFanClass, D::kZidevaFanSpot, id + 1, pvar + 1));
    }
    // The boss and its children after them (spawn ids past the barriers',
    // the boss's block after the dropship's and the barriers'), then the
    // ring bomb (its block after the boss's), heading along its velocity,
    // grey and marked manipulated (flag 0x10) as the boss spawns it.
    if (variant.zideva2_boss) {
        if (!variant.zideva2_patrol) throw std::logic_error("demo level: the boss without level 18's patrol");
        const int32_t pvar = demo_zideva_boss_pvar(variant);
        const int32_t id = kDemoRaroviSpawnId + 6 + int32_t(D::kZidevaBotPaths.size());
        out.push_back(demo_object(D::kZidevaBossClass, D::kZidevaBossBase, id, pvar));
        out.push_back(demo_object(D::kZidevaBossChildAClass, D::kZidevaBossBase, id + 1));
        out.push_back(demo_object(D::kZidevaBossChildBClass, D::kZidevaBossBase, id + 2));
    }
    if (variant.zideva2_ring_bomb) {
        if (!variant.zideva2_boss) throw std::logic_error("demo level: the ring bomb without level 18's boss");
        const int32_t id = kDemoRaroviSpawnId + 9 + int32_t(D::kZidevaBotPaths.size());
        out.push_back(demo_object(D::kZidevaRingClass, D::kZidevaRingStart, id, demo_zideva_boss_pvar(variant) + 1));
        out.back().colour = {0xC0, 0xC0, 0xC0};
        out.back().mode_bits = 0x10;
        out.back().yaw = std::atan2(D::kZidevaRingVelocity[1], D::kZidevaRingVelocity[0]);
    }
    // The level-16 arena, then its blocks (group 0) and its troopers
    // (group 1), after everything else.
    if (variant.vazida_arena) {
        const int32_t pvar = demo_rarovi_pvar(variant);
        out.push_back(demo_object(D::kVazidaArenaClass, D::kVazidaArenaCentre, kDemoRaroviSpawnId, pvar));
        int32_t n = 1;
        for (const auto& spot : D::kVazidaSlideBlockSpots) {
            out.push_back(demo_object(D::kVazidaSlideBlockClass, spot, kDemoRaroviSpawnId + n, pvar + n));
            out.back().group = 0;
            ++n;
        }
        for (const auto& spot : D::kVazidaArenaGuardSpots) {
            out.push_back(demo_object(D::kVazidaArenaGuardClass, spot, kDemoRaroviSpawnId + n, pvar + n));
            out.back().group = 1;
            ++n;
        }
    }
    // The level-16 conveyor and its pieces, in group 0, after everything
    // else.
    if (variant.vazida_belt)
        for (size_t k = 0; k < D::kVazidaBeltSpots.size(); ++k) {
            out.push_back(demo_object(D::kVazidaConveyorClass, D::kVazidaBeltSpots[k], kDemoRaroviSpawnId + int32_t(k),
                                      demo_rarovi_pvar(variant) + int32_t(k)));
            out.back().group = 0;
        }
    // The level-15 giant pad and the giant beside it, after everything else.
    if (variant.rarovi_giant) {
        out.push_back(demo_object(D::kRaroviGiantPadClass, D::kRaroviGiantPadSpot, kDemoRaroviSpawnId,
                                  demo_rarovi_pvar(variant)));
        out.push_back(demo_object(D::kRaroviGiantClass, D::kRaroviGiantSpot, kDemoRaroviSpawnId + 1));
    }
    // The gunship and the jet bot after the giant, the bot at its path's
    // start.
    if (variant.rarovi_gunship) {
        if (!variant.rarovi_giant) throw std::logic_error("demo level: the gunship and the jet bot without the giant pad");
        const int32_t pvar = demo_rarovi_pvar(variant);
        out.push_back(demo_object(D::kRaroviGunshipClass, D::kRaroviGunshipSpot, kDemoRaroviSpawnId + 2, pvar + 1));
        out.push_back(demo_object(D::kRaroviJetBotClass, D::kRaroviJetBotPath[0], kDemoRaroviSpawnId + 3, pvar + 2));
    }
    // The level-15 swing door facing east, after everything else.
    if (variant.rarovi_swing_door)
        out.push_back(demo_object(D::kRaroviSwingDoorClass, D::kRaroviSwingDoorSpot, kDemoRaroviSpawnId,
                                  demo_rarovi_pvar(variant)));
    // The level-15 wave pool, after everything else.
    if (variant.rarovi_wave_pool)
        out.push_back(demo_object(D::kRaroviWavePoolClass, D::kRaroviWavePoolSpot, kDemoRaroviSpawnId));
    // The barrier field and the beam mover after them.
    if (variant.rarovi_fields) {
        if (!variant.rarovi_pool) throw std::logic_error("demo level: the barrier and the beam mover without the pool");
        const int32_t pvar = demo_rarovi_pvar(variant);
        out.push_back(demo_object(D::kRaroviBarrierClass, D::kRaroviBarrierSpot, kDemoRaroviSpawnId + 3, pvar + 3));
        out.back().yaw = D::kRaroviBarrierYaw;
        out.push_back(demo_object(D::kRaroviBeamMoverClass, D::kRaroviBeamMoverSpot, kDemoRaroviSpawnId + 4, pvar + 4));
    }
    // The timed panels, in group 0, and their door after them.
    if (variant.rarovi_panels) {
        if (!variant.rarovi_pool || variant.rarovi_fields)
            throw std::logic_error("demo level: the timed panels without the pool or with the barrier");
        const int32_t pvar = demo_rarovi_pvar(variant);
        for (size_t k = 0; k < D::kRaroviPanelSpots.size(); ++k) {
            out.push_back(demo_object(D::kRaroviPanelClass, D::kRaroviPanelSpots[k], kDemoRaroviSpawnId + 5 + int32_t(k),
                                      pvar + 3 + int32_t(k)));
            out.back().group = 0;
        }
        out.push_back(demo_object(D::kRaroviPanelDoorClass, D::kRaroviPanelDoorSpot, kDemoRaroviSpawnId + 8, pvar + 6));
    }
    return out;
}

// The rows of the level-14 rail bots among the placed mobys (they take the
// rows in their order).
std::array<int32_t, D::kVoruzizRailBots> demo_voruziz_rail_bot_rows(const DemoVariant& variant) {
    const std::vector<PlacedMoby> placed = placed_mobys(variant);
    std::array<int32_t, D::kVoruzizRailBots> rows{};
    size_t n = 0;
    for (size_t k = 0; k < placed.size(); ++k)
        if (placed[k].class_id == D::kVoruzizRailBotClass && n < rows.size()) rows[n++] = int32_t(k);
    if (n != rows.size()) throw std::logic_error("demo level: the rail bots moved");
    return rows;
}

std::vector<std::vector<uint8_t>> pvar_blocks() {
    std::vector<std::vector<uint8_t>> blocks(3, std::vector<uint8_t>(64, 0));
    for (size_t b = 0; b < blocks.size(); ++b)
        for (size_t i = 4; i < 64; ++i) blocks[b][i] = uint8_t(0x10 * b + i);
    // Block 3, the gold bolt's: gold bolt 0, no camera cuboids, collected at once.
    std::vector<uint8_t> gold(64, 0);
    const int32_t words[3] = {0, -1, -1};
    std::memcpy(gold.data(), words, sizeof(words));
    gold[12] = 1;
    blocks.push_back(gold);
    // Block 4, the lift's: starting at its lower side, travelling
    // kLiftTravel units in one second.
    std::vector<uint8_t> lift(184, 0);
    lift[164] = 1;
    const float travel[2] = {D::kLiftTravel, 1.0f};
    std::memcpy(lift.data() + 168, &travel[0], 4);
    std::memcpy(lift.data() + 176, &travel[1], 4);
    blocks.push_back(lift);
    // Block 5, the door's: home and opening set up at its first update, the
    // reach kDoorRadius.
    std::vector<uint8_t> door(24, 0);
    std::memcpy(door.data() + 20, &D::kDoorRadius, 4);
    blocks.push_back(door);
    return blocks;  // block 2's first word: path 0
}

formats::Ps2Vec point(float x, float y, float z) {
    using formats::Ps2Float;
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(0)};
}

// The level-16 mine drone's outward and return paths.
std::array<formats::PathPoints, 2> demo_vazida_drone_paths(const DemoVariant& variant) {
    std::array<formats::PathPoints, 2> out;
    for (const auto& p : D::kVazidaDroneOutward) {
        const std::array<float, 3> q = demo_vazida_drone_at(variant, p);
        out[0].push_back(point(q[0], q[1], q[2]));
    }
    for (const auto& p : D::kVazidaDroneReturn) {
        const std::array<float, 3> q = demo_vazida_drone_at(variant, p);
        out[1].push_back(point(q[0], q[1], q[2]));
    }
    return out;
}

// The level-16 hover cars' route from station 2 to station 1, and their
// follow path (seven points, rewritten round the flying car).
std::array<formats::PathPoints, 2> demo_vazida_car_paths() {
    std::array<formats::PathPoints, 2> out;
    for (const auto& p : D::kVazidaCarRoute) out[0].push_back(point(p[0], p[1], p[2]));
    const auto& s = D::kVazidaCarStationTwo;
    out[1].assign(7, point(s[0], s[1], s[2]));
    return out;
}

// The carrier's path: from its spot due west, kCarrierPathStep apart.
formats::PathPoints demo_carrier_path() {
    formats::PathPoints out;
    const auto& s = D::kCarrierSpot;
    for (size_t k = 0; k < D::kCarrierPathPoints; ++k)
        out.push_back(point(s[0] - D::kCarrierPathStep * float(k), s[1], s[2]));
    return out;
}

// The sand shark's territory: the level's path after the toad's.
int32_t demo_sand_shark_path(bool toad) { return toad ? D::kToadPath + 1 : D::kToadPath; }

// Path 0 circles the platform's place; path 1 runs along the east edge;
// with the toad, path 2 rounds its territory; with the sand shark, the next
// rounds the shark's.
// With the flyer, its loop; then, with the path platform, a path rising
// from its spot straight up to kPathPlatformTop: the last ones.
std::vector<formats::PathPoints> paths(bool toad, bool sand_shark, bool flyer, bool path_platform = false,
                                       bool path_flyer = false) {
    const auto& p = D::kMobyPlaces[8];
    std::vector<formats::PathPoints> out = {
        {point(p[0] - 2, p[1] - 2, p[2]), point(p[0] + 2, p[1] - 2, p[2]), point(p[0] + 2, p[1] + 2, p[2]),
         point(p[0] - 2, p[1] + 2, p[2]), point(p[0] - 2, p[1] - 2, p[2])},
        {point(90, 36, 21), point(90, 52, 21), point(90, 56, 23)}};
    if (toad) {
        const auto& lo = D::kToadTerritoryMin;
        const auto& hi = D::kToadTerritoryMax;
        const float z = D::kFloorHeight;
        out.push_back({point(lo[0], lo[1], z), point(hi[0], lo[1], z), point(hi[0], hi[1], z), point(lo[0], hi[1], z),
                       point(lo[0], lo[1], z)});
    }
    if (out.size() != (toad ? size_t(D::kToadPath) + 1 : 2u)) throw std::logic_error("demo level: paths moved");
    if (sand_shark) {
        const auto& lo = D::kSandSharkTerritoryMin;
        const auto& hi = D::kSandSharkTerritoryMax;
        const float z = D::kFloorHeight;
        out.push_back({point(lo[0], lo[1], z), point(hi[0], lo[1], z), point(hi[0], hi[1], z), point(lo[0], hi[1], z),
                       point(lo[0], lo[1], z)});
    }
    if (flyer) {
        formats::PathPoints loop;
        for (const auto& q : demo_flyer_points()) loop.push_back(point(q[0], q[1], q[2]));
        out.push_back(loop);
    }
    if (path_platform) {
        const auto& p = D::kPathPlatformSpot;
        out.push_back({point(p[0], p[1], p[2]), point(p[0], p[1], D::kPathPlatformTop)});
    }
    if (path_flyer) {
        formats::PathPoints ring;
        for (const auto& q : demo_path_flyer_points()) ring.push_back(point(q[0], q[1], q[2]));
        out.push_back(ring);
    }
    return out;
}
int32_t demo_flyer_path(const DemoVariant& v) {
    return int32_t(paths(v.toad, v.sand_shark, false).size());
}

// A tie standing upright (its square turned into the x-z plane), and a shrub.
std::array<float, 16> upright_at(float x, float y, float z) { return {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, x, y, z, 1}; }
std::array<float, 16> placed_at(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// ---- The level's sound data ---------------------------------------------------

// The bank: the crash (sound 0) and the step (sound 1), and with the
// ambience the hum (2) and the chirp (3), each one tone of kind 1 on its
// own sample, whose last block ends it.
std::vector<uint8_t> demo_sound_bank(bool ambience) {
    std::vector<size_t> blocks = {D::kCrashBlocks, D::kStepBlocks};
    if (ambience) {
        blocks.push_back(D::kHumBlocks);
        blocks.push_back(D::kChirpBlocks);
    }
    std::vector<uint8_t> samples;
    std::vector<ft::SoundSpec> sounds(blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k) {
        std::vector<uint8_t> flags(blocks[k], 0);
        flags.back() = 1;
        const std::vector<uint8_t> sample = ft::adpcm_sample(flags);
        sounds[k].grains = {ft::tone_grain(1, uint32_t(samples.size()))};
        samples.insert(samples.end(), sample.begin(), sample.end());
    }
    return ft::sound_bank_bytes(sounds, samples);
}

// A definition heard fully within 4 units and fading out to 40.
formats::SoundDef demo_sound_def(int16_t bank_sound) {
    formats::SoundDef d;
    d.near_distance = 4.0f;
    d.far_distance = 40.0f;
    d.volume_far = 0;
    d.volume_near = 1024;
    d.bank_sound = bank_sound;
    return d;
}

// The crate's definition as its class header holds it (the bank sound is
// the level block's remap entry).
formats::SoundDef demo_crash_def() { return demo_sound_def(-1); }

// A class block with its sound definitions after it: header byte 13 counts
// them, the word at 40 is where they lie.
std::vector<uint8_t> with_class_sounds(std::vector<uint8_t> block, const std::vector<formats::SoundDef>& defs) {
    block.resize((block.size() + 15) / 16 * 16, 0);
    const int32_t at = int32_t(block.size());
    for (const formats::SoundDef& def : defs) {
        const auto bytes = formats::sound_def_bytes(def);
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    block[13] = uint8_t(defs.size());
    std::memcpy(block.data() + 40, &at, 4);
    return block;
}
std::vector<uint8_t> with_class_sound(std::vector<uint8_t> block, const formats::SoundDef& def) {
    return with_class_sounds(std::move(block), {def});
}

// With the ambience, the class sounds of the hero, the wrench, the bolts
// and the lift: each the chirp (their bank sound is the level block's remap
// entry), heard within kClassSoundFar units. The hero's run and the bolts'
// flight ask for their sound 0 as a loop: theirs follow their owner.
formats::SoundDef demo_chirp_def(bool loop) {
    formats::SoundDef d = demo_sound_def(-1);
    d.near_distance = 2.0f;
    d.far_distance = D::kClassSoundFar;
    d.follows_owner = loop ? 1 : 0;
    return d;
}
// class id -> its definitions' loop marks, one per definition.
std::map<int32_t, std::vector<bool>> demo_class_sound_loops() {
    std::map<int32_t, std::vector<bool>> loops = {
        {0, {true}}, {int32_t(D::kWrenchClass), {false}}, {int32_t(D::kLiftClass), {false, false}}};
    for (const uint16_t c : D::kBoltClasses) loops[int32_t(c)] = {true};
    return loops;
}
std::vector<uint8_t> with_demo_class_sounds(int32_t class_id, std::vector<uint8_t> block) {
    const std::map<int32_t, std::vector<bool>> loops = demo_class_sound_loops();
    std::vector<formats::SoundDef> defs;
    for (const bool loop : loops.at(class_id)) defs.push_back(demo_chirp_def(loop));
    return with_class_sounds(std::move(block), defs);
}

// The level sound block: the level definitions (all the step, and with the
// ambience the hum after them), and for the crate's class entry its one
// definition's bank sound, the crash (with the ambience, every class with
// definitions of demo_class_sound_loops the chirp for each).
void add_demo_sound_block(ft::CoreWriter& core, bool ambience) {
    ft::LevelSoundBlockSpec block;
    block.level_remap = {uint16_t(D::kCrashBankSound), uint16_t(D::kStepBankSound)};
    block.level_defs.assign(D::kStepDefs, demo_sound_def(1));  // remap entry 1: the step
    if (ambience) {
        block.level_remap.push_back(uint16_t(D::kHumBankSound));
        block.level_defs.push_back(demo_sound_def(2));  // remap entry 2: the hum
        formats::SoundDef own = demo_sound_def(2);      // and the hum that follows its owner
        own.follows_owner = 1;
        block.level_defs.push_back(own);
        if (block.level_defs.size() != size_t(D::kUnderWaterDef) + 1) throw std::logic_error("demo level: sound defs");
    }
    const std::map<int32_t, std::vector<bool>> loops = demo_class_sound_loops();
    block.class_remaps.resize(core.moby_classes.size());
    bool crate = false;
    for (size_t i = 0; i < core.moby_classes.size(); ++i) {
        int32_t id = 0;
        std::memcpy(&id, core.moby_classes[i].bytes.data() + 4, 4);
        if (id == D::kCrateClass) {
            block.class_remaps[i] = {uint16_t(D::kCrashBankSound)};
            crate = true;
        } else if (ambience && loops.contains(id)) {
            block.class_remaps[i].assign(loops.at(id).size(), uint16_t(D::kChirpBankSound));
        }
    }
    if (!crate) throw std::logic_error("demo level: the crate's class is missing");
    core.set_word(formats::kCoreSoundBlockWord, core.add_data(ft::level_sound_block(block)));
}

// The reverb zone's block: type, delay, feedback, the inside flag, then the depth.
std::vector<uint8_t> demo_reverb_zone_block() {
    std::vector<uint8_t> b(16, 0);
    b[0] = D::kReverbZoneType;
    b[1] = D::kReverbZoneDelay;
    b[2] = D::kReverbZoneFeedback;
    std::memcpy(b.data() + 4, &D::kReverbZoneDepth, 4);
    return b;
}

// An ambient instance's block: its five heads (the level definition, the
// least and most seconds between plays, the countdown, no slot yet).
std::vector<uint8_t> demo_ambient_block(int32_t def, int32_t delay_min, int32_t delay_max) {
    const std::array<int32_t, 5> heads = {def, delay_min, delay_max, 0, -1};
    std::vector<uint8_t> b(20, 0);
    std::memcpy(b.data(), heads.data(), 20);
    return b;
}

// The music trigger's block: the tracks of its two sides, armed, and the
// transition pieces of its two sides.
std::vector<uint8_t> demo_music_trigger_block() {
    std::vector<uint8_t> b(16, 0);
    const std::array<int32_t, 2> tracks = {D::kTriggerTrack, D::kTriggerTrack};
    const std::array<uint16_t, 2> pieces = {D::kTriggerPiece, D::kTriggerPiece};
    std::memcpy(b.data(), tracks.data(), 8);
    std::memcpy(b.data() + 12, pieces.data(), 4);
    return b;
}

// A box instance of half side `half` round `centre`.
ft::SoundInstanceSpec demo_box_instance(int16_t o_class, int32_t pvar, const std::array<float, 3>& centre,
                                        float half, float range) {
    const float inv = 1.0f / half;
    ft::SoundInstanceSpec s;
    s.o_class = o_class;
    s.pvar_index = pvar;
    s.range = range;
    s.position = centre;
    s.inverse = {inv, 0, 0, 0, 0, inv, 0, 0, 0, 0, inv, 0};
    s.rows = {half, 0, 0, 0, 0, half, 0, 0, 0, 0, half, 0};
    return s;
}

// An open path of two points (the grind rail, the cable): its points, then
// its header (the bounding centre, a radius that holds both ends, and 0 for
// an open path).
formats::GrindPath demo_open_path(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                  float radius = 8.0f) {
    formats::GrindPath p;
    const auto point = [](const std::array<float, 3>& v) {
        return formats::Ps2Vec{formats::Ps2Float::from_host(v[0]), formats::Ps2Float::from_host(v[1]),
                               formats::Ps2Float::from_host(v[2]), {}};
    };
    p.points = {point(a), point(b)};
    const auto word = [](float v) { return std::bit_cast<uint32_t>(v); };
    p.header = {word((a[0] + b[0]) / 2), word((a[1] + b[1]) / 2), word((a[2] + b[2]) / 2), word(radius), 0};
    return p;
}

formats::PathPoints demo_fly_away_points() {
    const auto& s = D::kShipSpot;
    formats::PathPoints out;
    for (size_t k = 0; k < DemoFlyAway::kPoints; ++k) {
        const float step = float(k);
        out.push_back(point(s[0] + step * DemoFlyAway::kStep, s[1],
                            s[2] + DemoFlyAway::kStartHeight + step * DemoFlyAway::kRise));
    }
    return out;
}

void edit_gameplay(ft::GameplayWriter& g, const DemoVariant& variant) {
    const bool point_light = variant.point_light;
    const DemoEmitterFlags emitter = variant.emitter;
    const bool sound = variant.sound;
    const bool ambience = sound && variant.ambience;
    const bool vazera_lift = variant.vazera_lift;
    // The section's second word: the dynamic slots the moby table gets
    // beside the placed mobys (the crate's bolts and pieces take them).
    const bool helmet = variant.helmet, drip = variant.drip, wandering_light = variant.wandering_light;
    std::vector<uint8_t> instances = moby_instance_section(placed_mobys(variant));
    // The gunship battle's parts and drones take many more; so does the
    // tank's rubble, which it throws only while 50 or more slots are free.
    // The meteor shower's first run takes 73 at once.
    const uint32_t dynamic_slots = variant.zurorad_battle ? kDemoBattleDynamicSlots
                                   : variant.zurorad_tank && variant.zurorad_tank_rubble ? kDemoRubbleDynamicSlots
                                   : variant.zaduvo_meteors                              ? kDemoBattleDynamicSlots
                                                                                         : kDemoDynamicSlots;
    std::memcpy(instances.data() + 4, &dynamic_slots, 4);
    g.set_section("moby_instances", instances);
    std::vector<std::vector<uint8_t>> blocks = pvar_blocks();
    // The camera records: the level's two records without parameters, the
    // main camera's (class 0, the lowest priority, which the fixed camera
    // hands back to) and the fixed camera (class 1) whose cuboid (cuboid 0)
    // lies on the hero's way east.
    const auto word = [](float v) { return std::bit_cast<uint32_t>(v); };
    const auto& eye = D::kFixedCameraSpot;
    std::vector<std::array<uint32_t, 8>> cameras = {{17, 0, 0, 0, 0, 0, 0, 0xffffffffu},
                                                    {18, 0, 0, 0, 0, 0, 0, 0xffffffffu}};
    cameras.push_back({0, 0, 0, 0, 0, 0, 0, uint32_t(blocks.size())});
    blocks.push_back(game::test::camera_blob(1, 0).size(32).bytes);
    // With the level-5 riders the eye stands high enough for them to fly.
    const float eye_height = variant.rorive_riders ? D::kRoriveCameraHeight : eye[2];
    cameras.push_back({1, word(eye[0]), word(eye[1]), word(eye_height), 0, 0, word(D::kFixedCameraYaw),
                       uint32_t(blocks.size())});
    blocks.push_back(game::test::camera_blob(6, 4).volumes(-1, 0, -1, -1).size(32).bytes);
    g.set_section("cameras", ft::cameras_section(cameras));
    const auto& box = D::kFixedCameraCuboidCentre;
    std::vector<formats::ShapeRecord> cuboids = {game::test::cuboid_at(box[0], box[1], box[2]), demo_water_cuboid()};
    append_common_object_cuboids(cuboids);
    if (cuboids.size() != size_t(D::kLockCameraCuboid)) throw std::logic_error("demo level: cuboids moved");
    cuboids.push_back(game::test::cuboid_at(D::kLockCameraCentre[0], D::kLockCameraCentre[1], D::kLockCameraCentre[2]));
    if (variant.fire_guard) {
        if (cuboids.size() != size_t(D::kFireGuardPostCuboid)) throw std::logic_error("demo level: cuboids moved");
        cuboids.push_back(game::test::cuboid_at(D::kFireGuardSpot[0], D::kFireGuardSpot[1], D::kFireGuardSpot[2]));
    }
    const int32_t fire_field_cuboid = int32_t(cuboids.size());
    if (variant.fire_field)
        cuboids.push_back(game::test::cuboid_at(D::kFireFieldSpot[0], D::kFireFieldSpot[1], D::kFireFieldSpot[2]));
    const bool shark_leaps = variant.sand_shark && variant.sand_nest && variant.sand_shark_leap;
    const int32_t launch_cuboid = shark_leaps ? int32_t(cuboids.size()) : -1;
    if (shark_leaps) {
        const auto& c = D::kSandSharkLaunchSpot;
        cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    }
    const int32_t stop_lift_cuboid = int32_t(cuboids.size());
    if (variant.stop_lift) {
        cuboids.push_back(demo_stop_lift_stop(D::kStopLiftStopA, D::kStopLiftHeadingA));
        cuboids.push_back(demo_stop_lift_stop(D::kStopLiftStopB, D::kStopLiftHeadingB));
    }
    const int32_t dropship_cuboid = int32_t(cuboids.size());
    if (variant.dropship) {
        const auto& h = D::kHeroStart;
        cuboids.push_back(game::test::cuboid_at(h[0], h[1], h[2] + 1.0f));
    }
    // The scene trigger's trigger, camera and placement cuboids; the mission
    // character's trigger and final cuboids.
    const int32_t scene_cuboid = int32_t(cuboids.size());
    if (variant.scene_trigger)
        for (const auto& c : {D::kSceneTriggerBox, D::kSceneCamera, D::kScenePlacement})
            cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    const int32_t npc_cuboid = int32_t(cuboids.size());
    if (variant.mission_npc)
        for (const auto& c : {D::kSceneTriggerBox, D::kMissionNpcFinal})
            cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    // The talker's trigger cuboid and its meeting cuboid, whose first row
    // points along +y.
    const int32_t talker_cuboid = int32_t(cuboids.size());
    if (variant.vazera_talker) {
        const auto& b = D::kVazeraTalkerBox;
        const auto& m = D::kVazeraTalkerMeeting;
        cuboids.push_back(game::test::cuboid_at(b[0], b[1], b[2]));
        formats::ShapeRecord meeting = game::test::cuboid_at(m[0], m[1], m[2]);
        game::test::put_shape_float(meeting, 4, 1.0f);
        cuboids.push_back(meeting);
    }
    // The infobot's catch cuboid, turned to its yaw.
    const int32_t infobot_cuboid = int32_t(cuboids.size());
    if (variant.flying_infobot) {
        const auto& c = DemoInfobot::kCatchCentre;
        formats::ShapeRecord box = game::test::cuboid_at(c[0], c[1], c[2]);
        game::test::put_shape_float(box, 120, DemoInfobot::kCatchYaw);
        cuboids.push_back(box);
    }
    // The cart's stations (station 0, A's end) and the rail bot's end cuboid.
    const int32_t voruziz_cuboid = int32_t(cuboids.size());
    if (variant.voruziz_cart) {
        for (const auto& c : {D::kVoruzizCartPathA.front(), D::kVoruzizCartPathA.back(), D::kVoruzizRailEnd})
            cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2] + 1.0f));
    }
    // The ribbon zone's kill cuboid.
    if (variant.voruziz_cart_machinery) {
        const auto& c = D::kVoruzizRibbonsKillZone;
        cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    }
    // The swamp creature's home cuboid.
    const int32_t zezadu_cuboid = int32_t(cuboids.size());
    if (variant.zezadu_beast) {
        const auto& c = D::kZezaduSwampSpot;
        cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2] + 1.0f));
    }
    // The train's departure cuboid, round its car.
    const int32_t train_cuboid = int32_t(cuboids.size());
    if (variant.ravazi_train) {
        const auto& c = D::kRavaziTrainCarSpot;
        cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2] + 1.0f));
    }
    // The hover ship's wake cuboid.
    const int32_t hover_cuboid = int32_t(cuboids.size());
    if (variant.ravazi_hover_ship) {
        const auto& c = D::kRavaziHoverWakeSpot;
        cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2] + 1.0f));
    }
    // The ferry's wake cuboid.
    const int32_t ferry_cuboid = int32_t(cuboids.size());
    if (variant.ravazi_ferry) {
        const auto& c = D::kRavaziFerryWakeSpot;
        cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2] + 1.0f));
    }
    const int32_t rubble_cuboid = variant.zurorad_tank && variant.zurorad_tank_rubble ? int32_t(cuboids.size()) : -1;
    if (rubble_cuboid >= 0) cuboids.push_back(demo_zurorad_rubble_cuboid());
    const int32_t talker_place = variant.zurorad_units ? int32_t(cuboids.size()) : -1;
    if (talker_place >= 0) cuboids.push_back(demo_zurorad_talker_place());
    // The control lift's control, take and leave cuboids.
    const int32_t merge_cuboid = variant.main_road_merge ? int32_t(cuboids.size()) : -1;
    if (variant.main_road_merge) {
        for (const auto& c : {D::kControlPointCentre, D::kRobotTakeSpot, D::kHeroStart})
            cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    }
    // The glass controller's cuboid round the barriers.
    const int32_t glass_cuboid = variant.ririz_barriers ? int32_t(cuboids.size()) : -1;
    if (glass_cuboid >= 0) cuboids.push_back(demo_ririz_glass_cuboid());
    // The warp trigger's cuboid, where it puts the hero.
    const int32_t dodiv_warp_cuboid = variant.dodiv_vendor && variant.dodiv_vendor_warp ? int32_t(cuboids.size()) : -1;
    if (dodiv_warp_cuboid >= 0) {
        const auto& c = D::kDodivPadWalkStart;
        cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    }
    // The fly-by camera's trigger round the hero's start on the rail and the
    // rail bots' end cuboid round the rail's last point.
    const int32_t rail_bots_cuboid = variant.voruziz_rail_bots ? int32_t(cuboids.size()) : -1;
    if (variant.voruziz_rail_bots) {
        const auto& c = D::kVoruzizBotFlybyCentre;
        formats::ShapeRecord trigger = game::test::cuboid_at(c[0], c[1], c[2]);
        for (const size_t at : {size_t{64}, size_t{84}, size_t{104}})
            game::test::put_shape_float(trigger, at, 1.0f / D::kVoruzizBotFlybyHalf);
        cuboids.push_back(trigger);
        const auto& e = D::kVoruzizBotRailEnd;
        const float last = D::kVoruzizBotRail[0] + D::kVoruzizBotRailStep * float(D::kVoruzizBotRailPoints - 1);
        cuboids.push_back(game::test::cuboid_at(last, e[1], e[2]));
    }
    // The combat ship's arena: a cuboid of no extent at the ship's spot,
    // which never pulls the ship back.
    const int32_t zidedi_arena = variant.zidedi_ship ? int32_t(cuboids.size()) : -1;
    if (zidedi_arena >= 0)
        cuboids.push_back(game::test::cuboid_at(D::kZidediShipSpot[0], D::kZidediShipSpot[1], D::kZidediShipSpot[2]));
    // The logger's trigger cuboid on the hero's way north.
    const int32_t logger_cuboid = variant.dedaza_logger ? int32_t(cuboids.size()) : -1;
    if (logger_cuboid >= 0) {
        const auto& c = D::kDedazaLoggerTrigger;
        formats::ShapeRecord trigger = game::test::cuboid_at(c[0], c[1], c[2]);
        for (const size_t at : {size_t{64}, size_t{84}, size_t{104}})
            game::test::put_shape_float(trigger, at, 1.0f / D::kDedazaLoggerTriggerHalf);
        cuboids.push_back(trigger);
    }
    // The carrier's start cuboid round the hero's start.
    const int32_t carrier_start_cuboid = variant.carrier ? int32_t(cuboids.size()) : -1;
    if (carrier_start_cuboid >= 0)
        cuboids.push_back(game::test::cuboid_at(D::kHeroStart[0], D::kHeroStart[1], D::kHeroStart[2] + 1.0f));
    // The door's camera cuboids, the start's then the end's.
    const int32_t door_cuboid = variant.dadurude_door ? int32_t(cuboids.size()) : -1;
    if (door_cuboid >= 0)
        for (const auto& c : {D::kDadurudeDoorCameraFrom, D::kDadurudeDoorCameraTo})
            cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    // The checkpoint's box.
    const int32_t checkpoint_cuboid = variant.rerer_checkpoint ? int32_t(cuboids.size()) : -1;
    if (checkpoint_cuboid >= 0) {
        const auto& c = D::kRererCheckpointBox;
        cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    }
    // The bolt's anchor.
    const int32_t bolt_anchor = variant.voruziz_storm ? int32_t(cuboids.size()) : -1;
    if (bolt_anchor >= 0) cuboids.push_back(demo_voruziz_bolt_anchor());
    // The arena's cuboid.
    const int32_t arena_cuboid = variant.vazida_arena ? int32_t(cuboids.size()) : -1;
    if (arena_cuboid >= 0) cuboids.push_back(demo_vazida_arena_cuboid());
    // The belt's cuboid and its two ends.
    const int32_t belt_cuboid = variant.vazida_belt ? int32_t(cuboids.size()) : -1;
    if (belt_cuboid >= 0)
        for (const formats::ShapeRecord& r : demo_vazida_belt_cuboids()) cuboids.push_back(r);
    // The shock pool's and the story trigger's cuboids.
    DemoRaroviPoolCuboids pool_cuboids;
    if (variant.rarovi_pool)
        for (formats::ShapeRecord& r : demo_rarovi_pool_cuboids(pool_cuboids, int32_t(cuboids.size())))
            cuboids.push_back(r);
    // The mine drone's trigger.
    const int32_t drone_trigger = variant.vazida_drone ? int32_t(cuboids.size()) : -1;
    if (drone_trigger >= 0) {
        const std::array<float, 3> c = demo_vazida_drone_at(variant, D::kVazidaDroneTrigger);
        cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    }
    // The hover cars' stations 1 and 2.
    const int32_t car_stations = variant.vazida_shuttle ? int32_t(cuboids.size()) : -1;
    if (car_stations >= 0)
        for (const auto& c : {D::kVazidaCarStationOne, D::kVazidaCarStationTwo})
            cuboids.push_back(game::test::cuboid_at(c[0], c[1], c[2]));
    // The swing door's opening volume.
    const int32_t swing_volume = variant.rarovi_swing_door ? int32_t(cuboids.size()) : -1;
    if (variant.rarovi_swing_door)
        cuboids.push_back(demo_rarovi_box(D::kRaroviSwingDoorVolume, D::kRaroviSwingDoorVolumeHalf));
    // The jet bot's wake cuboid.
    const int32_t jet_wake = variant.rarovi_gunship ? int32_t(cuboids.size()) : -1;
    if (variant.rarovi_gunship)
        cuboids.push_back(demo_rarovi_box(D::kRaroviJetBotWake,
                                          {D::kRaroviJetBotWakeHalf, D::kRaroviJetBotWakeHalf, D::kRaroviJetBotWakeHalf}));
    // The arena director's volume and arrival marker, after the others.
    const int32_t zidedi_arena_volume = variant.zidedi_arena ? int32_t(cuboids.size()) : -1;
    if (variant.zidedi_arena) {
        const auto& v = D::kZidediArenaVolume;
        const auto& m = D::kZidediArenaMarker;
        cuboids.push_back(game::test::cuboid_at(v[0], v[1], v[2]));
        cuboids.push_back(game::test::cuboid_at(m[0], m[1], m[2]));
    }
    g.set_section("cuboids", ft::shape_section(cuboids));
    // The water: the ripple-zone manager's block, and a second cuboid round
    // the level for its first zone.
    if (blocks.size() != size_t(kDemoRippleZonesPvar)) throw std::logic_error("demo level: pvar blocks moved");
    blocks.push_back(demo_ripple_zone_pvars());
    append_common_object_blocks(blocks);
    if (blocks.size() != size_t(kDemoEmitterPvar)) throw std::logic_error("demo level: pvar blocks moved");
    blocks.push_back(demo_emitter_definition(emitter));
    if (blocks.size() != size_t(kDemoLockPvar)) throw std::logic_error("demo level: pvar blocks moved");
    blocks.push_back(demo_lock_block());
    if (blocks.size() != size_t(kDemoWreckPvar)) throw std::logic_error("demo level: pvar blocks moved");
    blocks.push_back(demo_wreck_block());
    if (point_light) {
        if (blocks.size() != size_t(kDemoPointLightPvar)) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_point_light_block());
    }
    if (vazera_lift) {
        if (blocks.size() != size_t(demo_lift_pvar(point_light))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_lift_block());
        g.set_section("cylinders", ft::shape_section(std::vector<formats::ShapeRecord>{demo_lift_cylinder()}));
    }
    if (variant.vazida_lift) {
        if (vazera_lift) throw std::logic_error("demo level: the level-16 lift's and the level-2 lift's cylinder");
        g.set_section("cylinders", ft::shape_section(std::vector<formats::ShapeRecord>{demo_vazida_lift_cylinder()}));
    }
    if (helmet) {
        if (blocks.size() != size_t(demo_helmet_pvar(point_light, vazera_lift)))
            throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_helmet_block());
    }
    if (drip) {
        if (blocks.size() != size_t(demo_drip_pvar(point_light, vazera_lift, helmet)))
            throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_drip_block());
    }
    if (wandering_light) {
        if (blocks.size() != size_t(demo_wandering_light_pvar(point_light, vazera_lift, helmet, drip)))
            throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_wandering_light_block());
    }
    if (variant.swing_arm) {
        if (blocks.size() != size_t(demo_swing_arm_pvar(variant)))
            throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_swing_arm_block());
    }
    if (variant.dispensers) {
        if (blocks.size() != size_t(demo_dispenser_pvar(variant)))
            throw std::logic_error("demo level: pvar blocks moved");
        for (const int32_t amount : D::kDispenserAmounts) blocks.push_back(demo_dispenser_block(amount));
    }
    if (variant.toad) {
        if (blocks.size() != size_t(demo_toad_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_toad_block());
    }
    if (variant.fire_guard) {
        if (blocks.size() != size_t(demo_fire_guard_pvar(variant)))
            throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_fire_guard_block());
    }
    if (variant.fire_field) {
        if (blocks.size() != size_t(demo_fire_field_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_fire_field_block(fire_field_cuboid));
    }
    if (variant.sand_shark) {
        if (blocks.size() != size_t(demo_sand_shark_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        // The nest's row: its place among the placed mobys.
        int32_t nest_row = -1;
        if (shark_leaps) {
            const std::vector<PlacedMoby> placed = placed_mobys(variant);
            for (size_t k = 0; k < placed.size(); ++k)
                if (placed[k].class_id == D::kSandNestClass) nest_row = int32_t(k);
        }
        blocks.push_back(demo_sand_shark_block(demo_sand_shark_path(variant.toad), launch_cuboid, nest_row));
        if (variant.sand_nest) {
            if (blocks.size() != size_t(demo_sand_nest_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
            blocks.push_back(demo_sand_nest_block(variant.sand_nest_debris));
        }
    }
    if (variant.swing_point) {
        if (blocks.size() != size_t(demo_swing_point_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_swing_point_block());
    }
    if (variant.detector_treasure) {
        if (blocks.size() != size_t(demo_treasure_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_dispenser_block(D::kTreasureBolts));
    }
    if (variant.pull_point) {
        if (blocks.size() != size_t(demo_pull_point_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_pull_point_block());
    }
    if (variant.flyer) {
        if (blocks.size() != size_t(demo_flyer_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_flyer_block(demo_flyer_path(variant)));
    }
    if (variant.path_platform) {
        if (blocks.size() != size_t(demo_path_platform_pvar(variant)))
            throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_path_platform_block(int32_t(paths(variant.toad, variant.sand_shark, variant.flyer).size())));
    }
    if (variant.chickens) {
        if (blocks.size() != size_t(demo_chicken_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        for (size_t k = 0; k < D::kChickenSpots.size(); ++k) blocks.push_back(demo_chicken_block());
    }
    if (variant.trooper_shot) {
        if (blocks.size() != size_t(demo_trooper_shot_pvar(variant)))
            throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_trooper_shot_block());
    }
    std::vector<formats::PathPoints> level_paths = paths(variant.toad, variant.sand_shark, variant.flyer, variant.path_platform,
                                                              variant.path_flyer);
    if (variant.stop_lift) {
        if (blocks.size() != size_t(demo_stop_lift_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_stop_lift_block(stop_lift_cuboid, int32_t(level_paths.size())));
        formats::PathPoints camera;
        for (const auto& p : D::kStopLiftCameraPath) camera.push_back(point(p[0], p[1], p[2]));
        level_paths.push_back(camera);
    }
    if (variant.cannon) {
        if (blocks.size() != size_t(demo_cannon_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(std::vector<uint8_t>(20, 0));
    }
    if (variant.path_flyer) {
        if (blocks.size() != size_t(demo_path_flyer_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_path_flyer_block(
            int32_t(paths(variant.toad, variant.sand_shark, variant.flyer, variant.path_platform).size())));
    }
    if (variant.turntable) {
        if (blocks.size() != size_t(demo_turntable_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_turntable_block());
    }
    if (variant.beamer) {
        if (blocks.size() != size_t(demo_beam_manager_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(std::vector<uint8_t>(8, 0));
        blocks.push_back(demo_beamer_block());
    }
    if (variant.dropship) {
        if (blocks.size() != size_t(demo_dropship_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        // The passengers' rows: their places among the placed mobys, after the dropship's.
        std::array<int32_t, 2> riders{-1, -1};
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        for (size_t k = 0; k < placed.size(); ++k)
            if (placed[k].class_id == int32_t(D::kDropshipClass) && k + riders.size() < placed.size())
                for (size_t r = 0; r < riders.size(); ++r) riders[r] = int32_t(k + 1 + r);
        blocks.push_back(demo_dropship_block(int32_t(level_paths.size()), dropship_cuboid, riders));
        level_paths.push_back(demo_dropship_path());
    }
    if (variant.booths) {
        if (blocks.size() != size_t(demo_booth_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        // Each names the other's row: placed mobys take the rows in their order.
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        std::vector<int32_t> rows;
        for (size_t k = 0; k < placed.size(); ++k)
            if (placed[k].class_id == D::kBoothClass) rows.push_back(int32_t(k));
        if (rows.size() != 2) throw std::logic_error("demo level: the booths moved");
        blocks.push_back(demo_booth_block(rows[1]));
        blocks.push_back(demo_booth_block(rows[0]));
    }
    if (variant.carrier) {
        if (blocks.size() != size_t(demo_carrier_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t carrier_row = -1;
        for (size_t k = 0; k < placed.size(); ++k)
            if (placed[k].class_id == D::kCarrierClass) carrier_row = int32_t(k);
        blocks.push_back(demo_carrier_block(carrier_row, int32_t(level_paths.size()), carrier_start_cuboid));
        level_paths.push_back(demo_carrier_path());
    }
    if (variant.scene_trigger) {
        if (blocks.size() != size_t(demo_scene_trigger_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_scene_trigger_block(scene_cuboid));
    }
    if (variant.mission_npc) {
        if (blocks.size() != size_t(demo_mission_npc_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_mission_npc_block(npc_cuboid, npc_cuboid + 1));
    }
    if (variant.item_seller) {
        if (blocks.size() != size_t(demo_seller_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_seller_block());
    }
    if (variant.vazera_talker) {
        if (blocks.size() != size_t(demo_talker_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_talker_block(talker_cuboid, talker_cuboid + 1));
    }
    if (variant.flying_infobot) {
        if (blocks.size() != size_t(demo_infobot_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_infobot_block(infobot_cuboid));
    }
    if (variant.pulse_lights) {
        if (blocks.size() != size_t(demo_pulse_light_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        for (const float degrees : D::kPulseLightAngles) blocks.push_back(demo_pulse_light_block(degrees));
    }
    refuse_two_in_the_escape_place(variant);
    if (variant.vazida_drone_rail && !variant.vazida_drone)
        throw std::logic_error("demo level: vazida_drone_rail goes with vazida_drone");
    if (variant.main_road_merge && (!variant.main_road || !variant.quick_select_ring))
        throw std::logic_error("demo level: main_road_merge goes with main_road and quick_select_ring");
    if (variant.escape) {
        if (!variant.fire_guard) throw std::logic_error("demo level: the escape controller waits for the flame guard");
        if (blocks.size() != size_t(demo_escape_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t guard_row = -1;
        for (size_t k = 0; k < placed.size(); ++k)
            if (placed[k].class_id == D::kFireGuardClass) guard_row = int32_t(k);
        blocks.push_back(demo_escape_block(guard_row));
    }
    // The cart's path A and outline (11 points, rewritten as it rides), the
    // rail bot's entry point and markers (1 the rail's start, 2 its end).
    if (variant.voruziz_cart) {
        if (blocks.size() != size_t(demo_voruziz_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const int32_t path_a = int32_t(level_paths.size());
        formats::PathPoints a;
        for (const auto& p : D::kVoruzizCartPathA) a.push_back(point(p[0], p[1], p[2]));
        level_paths.push_back(a);
        level_paths.push_back(formats::PathPoints(game::kVoruzizCartOutlinePoints, point(D::kVoruzizCartPathA[0][0], D::kVoruzizCartPathA[0][1], D::kVoruzizCartPathA[0][2])));
        blocks.push_back(demo_voruziz_cart_block(path_a, path_a + 1, voruziz_cuboid));
        const auto& r0 = D::kVoruzizRailStart;
        const auto& r1 = D::kVoruzizRailEnd;
        level_paths.push_back({point(r0[0], r0[1], r0[2])});
        level_paths.push_back({point(r0[0], r0[1], r0[2]), point(r0[0], r0[1], r0[2]), point(r1[0], r1[1], r1[2])});
        blocks.push_back(demo_voruziz_rail_bot_block(0, path_a + 2, path_a + 3, voruziz_cuboid + 2));
    }
    // The pad's, the lift's (its trigger the pad's row) and the ribbon
    // zone's (its rails its own row).
    if (variant.voruziz_cart_machinery) {
        if (!variant.voruziz_cart) throw std::logic_error("demo level: the level-14 pad and lift without the cart");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t pad_row = -1, ribbons_row = -1;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (placed[k].class_id == D::kVoruzizPadClass) pad_row = int32_t(k);
            if (placed[k].class_id == D::kVoruzizRibbonsClass) ribbons_row = int32_t(k);
        }
        blocks.push_back(demo_voruziz_pad_block());
        blocks.push_back(demo_voruziz_lift_block(pad_row));
        blocks.push_back(demo_voruziz_ribbons_block(ribbons_row, voruziz_cuboid + 3));
    }
    // The tank's patrol path.
    if (variant.zurorad_tank) {
        if (blocks.size() != size_t(demo_zurorad_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        formats::PathPoints patrol;
        for (const auto& p : D::kZuroradTankPatrol) patrol.push_back(point(p[0], p[1], p[2]));
        // Behind a barrier, its own row (no group of barrier pieces).
        int32_t tank_row = -1;
        if (variant.zurorad_tank_rubble) {
            const std::vector<PlacedMoby> placed = placed_mobys(variant);
            for (size_t k = 0; k < placed.size(); ++k)
                if (placed[k].class_id == D::kZuroradTankClass) tank_row = int32_t(k);
        }
        // With its rubble, the region it sees the hero in: its path after
        // the patrol's.
        const int32_t region = variant.zurorad_tank_rubble ? int32_t(level_paths.size()) + 1 : -1;
        blocks.push_back(demo_zurorad_tank_block(int32_t(level_paths.size()), tank_row, rubble_cuboid, region));
        level_paths.push_back(patrol);
        if (variant.zurorad_tank_rubble) {
            const auto& r = D::kZuroradTankRubbleRegion;
            level_paths.push_back({point(r[0][0], r[0][1], D::kFloorHeight), point(r[1][0], r[0][1], D::kFloorHeight),
                                   point(r[1][0], r[1][1], D::kFloorHeight), point(r[0][0], r[1][1], D::kFloorHeight)});
        }
    }
    // The gadgetbot's block.
    if (variant.main_road) {
        if (blocks.size() != size_t(demo_main_road_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_gadgetbot_block());
        // The shuttle's camera path (its points firing no event), look path
        // and flight path.
        blocks.push_back(demo_shuttle_block(int32_t(level_paths.size())));
        // The control lift's and the pad's, with the body moby's row.
        if (variant.main_road_merge) {
            int32_t body_row = -1;
            const std::vector<PlacedMoby> placed = placed_mobys(variant);
            for (size_t k = 0; k < placed.size(); ++k)
                if (placed[k].class_id == D::kRobotBodyClass) body_row = int32_t(k);
            blocks.push_back(demo_control_lift_block(body_row, merge_cuboid));
            blocks.push_back(demo_gadgetbot_pad_block());
        }
        formats::PathPoints camera, look, flight;
        for (const auto& p : D::kShuttleCamera) {
            camera.push_back(point(p[0], p[1], p[2]));
            camera.back().w = formats::Ps2Float::from_host(-1.0f);
        }
        for (const auto& p : D::kShuttleFlight) {
            look.push_back(point(p[0], p[1], p[2]));
            flight.push_back(point(p[0], p[1], p[2]));
        }
        level_paths.push_back(camera);
        level_paths.push_back(look);
        level_paths.push_back(flight);
    }
    // The troopers' paths, north from their spots.
    if (variant.ravazi_troopers) {
        if (blocks.size() != size_t(demo_ravazi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const auto& step = D::kRavaziTrooperStep;
        for (const auto& p : D::kRavaziTrooperSpots) {
            formats::PathPoints path;
            for (int k = 0; k < 3; ++k)
                path.push_back(point(p[0] + float(k) * step[0], p[1] + float(k) * step[1], p[2] + float(k) * step[2]));
            blocks.push_back(demo_ravazi_trooper_block(int32_t(level_paths.size())));
            level_paths.push_back(path);
        }
    }
    // The beast's block, the creature's, and the creature's two regions
    // (its roaming square and its hunting square round its spot); the
    // swamp's surface is the beast's moby (on the floor: a shallow swamp).
    if (variant.zezadu_beast) {
        if (blocks.size() != size_t(demo_zezadu_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t beast_row = -1, platform_row = -1;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (placed[k].class_id == D::kZezaduBeastClass) beast_row = int32_t(k);
            if (placed[k].class_id == D::kZezaduBeastPlatformClass) platform_row = int32_t(k);
        }
        const int32_t roam = int32_t(level_paths.size());
        const int32_t walk = variant.zezadu_floats ? roam + 2 : -1, drops = variant.zezadu_floats ? roam + 3 : -1;
        blocks.push_back(
            demo_zezadu_beast_block(variant.zezadu_beast_health > 0.0f ? variant.zezadu_beast_health
                                                                       : D::kZezaduBeastHealth,
                                    walk, drops, platform_row));
        blocks.push_back(demo_zezadu_swamp_block(roam, roam + 1, zezadu_cuboid, beast_row));
        const auto& c = D::kZezaduSwampSpot;
        for (const float r : {D::kZezaduSwampRoam, D::kZezaduSwampHunt})
            level_paths.push_back({point(c[0] - r, c[1] - r, c[2]), point(c[0] + r, c[1] - r, c[2]),
                                   point(c[0] + r, c[1] + r, c[2]), point(c[0] - r, c[1] + r, c[2])});
        // The floats' blocks; the walk path (each point's w its tag) and the
        // drop-point path.
        if (variant.zezadu_floats) {
            for (size_t k = 0; k < D::kZezaduBeastFloatSpots.size(); ++k)
                blocks.push_back(demo_zezadu_beast_float_block(k == 0, beast_row, D::kZezaduBeastFloatDelays[k]));
            formats::PathPoints walk_points, drop_points;
            for (size_t k = 0; k < D::kZezaduBeastWalk.size(); ++k) {
                const auto& p = D::kZezaduBeastWalk[k];
                walk_points.push_back(point(p[0], p[1], p[2]));
                walk_points.back().w = formats::Ps2Float::from_host(float(k));
            }
            for (const auto& p : D::kZezaduBeastDrops) drop_points.push_back(point(p[0], p[1], p[2]));
            level_paths.push_back(walk_points);
            level_paths.push_back(drop_points);
        }
        if (variant.zezadu_second_floats)
            for (size_t k = 0; k < kDemoZezaduSecondFloatSpots.size(); ++k)
                blocks.push_back(demo_zezadu_beast_float_block(k == 0, beast_row, kDemoZezaduSecondFloatDelays[k],
                                                               kDemoZezaduSecondFloatDrop,
                                                               kDemoZezaduSecondFloatSpots[k][2]));
    }
    // The path platforms' path.
    if (variant.ravazi_path_platforms) {
        if (blocks.size() != size_t(demo_path_spawner_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        formats::PathPoints path;
        for (const auto& p : D::kRavaziPlatformPath) path.push_back(point(p[0], p[1], p[2]));
        blocks.push_back(demo_ravazi_spawner_block(int32_t(level_paths.size())));
        level_paths.push_back(path);
    }
    // The train's blocks, its track and its station (its stop and a point
    // east of it).
    if (variant.ravazi_train) {
        if (blocks.size() != size_t(demo_train_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t engine = -1;
        for (size_t k = 0; k < placed.size() && engine < 0; ++k)
            if (placed[k].class_id == D::kRavaziTrainClass) engine = int32_t(k);
        const int32_t track = int32_t(level_paths.size());
        for (std::vector<uint8_t>& b :
             demo_ravazi_train_blocks({engine + 1, engine + 2, engine + 3}, track, track + 1, train_cuboid))
            blocks.push_back(std::move(b));
        formats::PathPoints path;
        for (const auto& p : D::kRavaziTrainTrack) path.push_back(point(p[0], p[1], p[2]));
        level_paths.push_back(path);
        const auto& st = D::kRavaziTrainStation;
        level_paths.push_back({point(st[0], st[1], st[2]), point(st[0] + 10.0f, st[1], st[2])});
    }
    // The hover ship's block, its entry spline and its attack path.
    if (variant.ravazi_hover_ship) {
        if (blocks.size() != size_t(demo_hover_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const int32_t entry = int32_t(level_paths.size());
        blocks.push_back(demo_ravazi_hover_block(entry, entry + 1, hover_cuboid));
        formats::PathPoints spline, attack;
        for (const auto& p : D::kRavaziHoverEntry) spline.push_back(point(p[0], p[1], p[2]));
        for (const auto& p : D::kRavaziHoverAttack) attack.push_back(point(p[0], p[1], p[2]));
        level_paths.push_back(spline);
        level_paths.push_back(attack);
    }
    // The drifters' blocks: all zero (each takes its place as its home).
    if (variant.dedaza_drifters) {
        if (blocks.size() != size_t(demo_drifter_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        for (size_t k = 0; k < D::kDedazaDrifterSpots.size(); ++k)
            blocks.push_back(std::vector<uint8_t>(game::dedaza_drifter_pvar::kBlock, 0));
    }
    // The level-4 pickup's block, naming its checkpoint moby's row.
    if (variant.dedaza_pickup) {
        if (blocks.size() != size_t(demo_dedaza_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t checkpoint = -1;
        for (size_t k = 0; k < placed.size() && checkpoint < 0; ++k)
            if (placed[k].class_id == D::kDedazaCheckpointClass) checkpoint = int32_t(k);
        blocks.push_back(demo_dedaza_pickup_block(checkpoint));
    }
    // The tiered breakable's block.
    if (variant.zaduvo_breakables) {
        if (blocks.size() != size_t(demo_zaduvo_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_zaduvo_tier_block());
    }
    // The pack biters' blocks: the first biter leads the other two of its
    // pack; the one on the deadly ground goes alone.
    if (variant.zaduvo_pack) {
        if (blocks.size() != size_t(demo_zaduvo_pack_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t leader = -1;
        for (size_t k = 0; k < placed.size() && leader < 0; ++k)
            if (placed[k].class_id == D::kZaduvoPackClass) leader = int32_t(k);
        blocks.push_back(demo_zaduvo_pack_block(-1));
        for (size_t k = 1; k < D::kZaduvoPackSpots.size(); ++k) blocks.push_back(demo_zaduvo_pack_block(leader));
        blocks.push_back(demo_zaduvo_pack_block(-1));
    }
    // The meteor controller's block and its path.
    if (variant.zaduvo_meteors) {
        if (blocks.size() != size_t(demo_zaduvo_meteor_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_zaduvo_meteor_block(int32_t(level_paths.size())));
        formats::PathPoints shower;
        for (const auto& q : D::kZaduvoMeteorPath) shower.push_back(point(q[0], q[1], q[2]));
        level_paths.push_back(shower);
    }
    // The raft's block and its path.
    if (variant.zaduvo_raft) {
        if (blocks.size() != size_t(demo_zaduvo_raft_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_zaduvo_raft_block(int32_t(level_paths.size())));
        formats::PathPoints path;
        for (const auto& p : D::kZaduvoRaftPath) path.push_back(point(p[0], p[1], p[2]));
        level_paths.push_back(path);
    }
    // The ferry's block and its two paths, each from one end to the other.
    if (variant.ravazi_ferry) {
        if (blocks.size() != size_t(demo_ferry_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const int32_t first = int32_t(level_paths.size());
        blocks.push_back(demo_ravazi_ferry_block(first, ferry_cuboid));
        const auto& a = D::kRavaziFerryEnds[0];
        const auto& e = D::kRavaziFerryEnds[1];
        level_paths.push_back({point(a[0], a[1], a[2]), point(e[0], e[1], e[2])});
        level_paths.push_back({point(e[0], e[1], e[2]), point(a[0], a[1], a[2])});
    }
    // The flock leader's block.
    if (variant.dedaza_flock) {
        if (blocks.size() != size_t(demo_flock_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_dedaza_flock_block());
    }
    // The lift's block and its path (bottom to top), the floats' blocks.
    if (variant.zezadu_rides) {
        if (blocks.size() != size_t(demo_zezadu_rides_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_zezadu_lift_block(int32_t(level_paths.size())));
        const auto& a = D::kZezaduLiftBottom;
        const auto& e = D::kZezaduLiftTop;
        level_paths.push_back({point(a[0], a[1], a[2]), point(e[0], e[1], e[2])});
        for (size_t k = 0; k < D::kZezaduFloatSpots.size(); ++k) blocks.push_back(demo_zezadu_float_block(k == 0));
    }
    // The battle's blocks: the turret's naming its gunships' rows, the
    // gunships' naming their loops (patrol, then combat, a third smaller and
    // ten higher) and the turret's row, the bomber's, the hop gunner's with
    // its hop path (two points) and patrol path (three), the grenadier's, and
    // the zapper's with its region (a square round its spot).
    if (variant.zurorad_battle) {
        if (blocks.size() != size_t(demo_zurorad_battle_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t turret = -1;
        for (size_t k = 0; k < placed.size() && turret < 0; ++k)
            if (placed[k].class_id == D::kZuroradTurretClass) turret = int32_t(k);
        blocks.push_back(demo_zurorad_turret_block({turret + 1, turret + 2, turret + 3, turret + 4}));
        const auto loop = [&](float cx, float cy, float r, float z) {
            formats::PathPoints path;
            for (int i = 0; i < 12; ++i) {
                const float a = 6.2831855f * float(i) / 12.0f;
                path.push_back(point(cx + r * std::cos(a), cy + r * std::sin(a), z));
            }
            level_paths.push_back(path);
        };
        for (size_t k = 0; k < D::kZuroradGunshipClasses.size(); ++k) {
            const auto& l = D::kZuroradGunshipLoops[k];
            const int32_t first = int32_t(level_paths.size());
            loop(l[0], l[1], l[2], l[3]);
            loop(l[0], l[1], l[2] * (2.0f / 3.0f), l[3] + 10.0f);
            blocks.push_back(demo_zurorad_gunship_block(D::kZuroradGunshipClasses[k], first, first + 1, turret));
        }
        blocks.push_back(demo_zurorad_bomber_block());
        const auto& h = D::kZuroradHopGunnerSpot;
        const int32_t hop = int32_t(level_paths.size());
        level_paths.push_back({point(h[0], h[1], h[2]), point(h[0] + 4.0f, h[1], h[2])});
        level_paths.push_back({point(h[0], h[1], h[2]), point(h[0], h[1] + 6.0f, h[2]), point(h[0] + 6.0f, h[1] + 6.0f, h[2])});
        blocks.push_back(demo_zurorad_hop_gunner_block(hop, hop + 1));
        blocks.push_back(std::vector<uint8_t>(game::kGrenadierBlock, 0));
        const auto& z = D::kZuroradZapperSpot;
        const int32_t region = int32_t(level_paths.size());
        level_paths.push_back({point(z[0] - 4.0f, z[1] - 4.0f, z[2]), point(z[0] + 4.0f, z[1] - 4.0f, z[2]),
                               point(z[0] + 4.0f, z[1] + 4.0f, z[2]), point(z[0] - 4.0f, z[1] + 4.0f, z[2])});
        blocks.push_back(demo_zurorad_zapper_block(region));
    }
    // The level-4 units' blocks (in their placing order) and the slider's
    // path.
    if (variant.dedaza_units || variant.ravazi_riser) {
        if (variant.ravazi_riser && (variant.swing_point || variant.pull_point)) throw std::logic_error("demo level: the riser and the swing or pull point take one level-3 program");
    }
    if (variant.zezadu_mover) {
        if (blocks.size() != size_t(demo_zezadu_mover_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_zezadu_mover_block());
    }
    if (variant.rorive_board) {
        if (blocks.size() != size_t(demo_rorive_board_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_rorive_board_block());
    }
    if (variant.zurorad_units) {
        if (blocks.size() != size_t(demo_zurorad_units_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_zurorad_flame_block());
        blocks.push_back(demo_zurorad_mine_block());
        for (std::vector<uint8_t>& b : demo_zurorad_talker_blocks(talker_place)) blocks.push_back(std::move(b));
    }
    // The laser gates' blocks, linked to their switch, and the switch's.
    if (variant.rorive_laser_gates) {
        if (blocks.size() != size_t(demo_laser_gate_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t link = -1;
        for (size_t k = 0; k < placed.size() && link < 0; ++k)
            if (placed[k].class_id == D::kLaserSwitchClass) link = int32_t(k);
        for (size_t k = 0; k < D::kLaserGateSpots.size(); ++k) blocks.push_back(demo_laser_gate_block(link));
        blocks.push_back(demo_laser_switch_block());
    }
    if (variant.ririz_barriers) {
        if (blocks.size() != size_t(demo_ririz_barriers_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t pane = -1;
        for (size_t k = 0; k < placed.size() && pane < 0; ++k)
            if (placed[k].class_id == D::kRirizGlassPaneClass) pane = int32_t(k);
        for (size_t k = 0; k < D::kRirizBarrierSpots.size(); ++k) blocks.push_back(demo_ririz_barrier_block(pane));
        blocks.push_back(demo_ririz_glass_controller_block(glass_cuboid));
        blocks.push_back(demo_ririz_glass_pane_block());
    }
    if (variant.rorive_lift_pad) {
        if (blocks.size() != size_t(demo_rorive_lift_pad_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_rorive_lift_pad_block());
    }
    // The props' blocks: the float's, the swing's naming the float's row,
    // the breakable's (the class switch has none).
    if (variant.zezadu_props) {
        if (blocks.size() != size_t(demo_zezadu_props_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t float_row = -1, lock_row = -1;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (float_row < 0 && placed[k].class_id == D::kZezaduSinkingFloatClass) float_row = int32_t(k);
            if (lock_row < 0 && placed[k].class_id == D::kLockClass) lock_row = int32_t(k);
        }
        if (lock_row < 0) throw std::logic_error("demo level: the props' lift finds no ring lock");
        blocks.push_back(demo_zezadu_sinking_float_block());
        blocks.push_back(demo_zezadu_swing_block(float_row));
        blocks.push_back(demo_zezadu_breakable_block());
        blocks.push_back(demo_zezadu_lock_lift_block(lock_row));
    }
    if (variant.rorive_rocking) {
        if (blocks.size() != size_t(demo_rorive_rocking_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t platform = -1;
        for (size_t k = 0; k < placed.size() && platform < 0; ++k)
            if (placed[k].class_id == D::kRoriveRockingClass) platform = int32_t(k);
        blocks.push_back(demo_rorive_rocking_block());
        blocks.push_back(demo_rorive_rocking_prop_block(platform));
    }
    if (variant.rorive_spouts) {
        if (blocks.size() != size_t(demo_rorive_spouts_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t link = -1;
        for (size_t k = 0; k < placed.size() && link < 0; ++k)
            if (placed[k].class_id == D::kRoriveSpoutSwitchClass) link = int32_t(k);
        for (size_t k = 0; k < D::kRoriveSpoutSpots.size(); ++k) blocks.push_back(demo_rorive_spout_block(link));
        blocks.push_back(demo_rorive_spout_switch_block());
    }
    if (variant.dadurude_thrower) {
        if (blocks.size() != size_t(demo_dadurude_thrower_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_dadurude_thrower_block());
    }
    if (variant.rerer_turret) {
        if (blocks.size() != size_t(demo_rerer_turret_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_rerer_turret_block());
    }
    // The pads' blocks, each naming the other pad's row.
    if (variant.ririz_bot_pads) {
        if (blocks.size() != size_t(demo_ririz_bot_pads_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        std::vector<int32_t> rows;
        for (size_t k = 0; k < placed.size(); ++k)
            if (placed[k].class_id == D::kGadgetbotPadClass) rows.push_back(int32_t(k));
        if (rows.size() != D::kRirizBotPadSpots.size()) throw std::logic_error("demo level: the bot pads' rows");
        for (size_t k = 0; k < rows.size(); ++k)
            blocks.push_back(demo_ririz_bot_pad_block(
                rows[(k + 1) % rows.size()], variant.ririz_bot_pads_ready && k == 1 ? 0u : D::kRirizBotPadCount));
    }
    if (variant.ririz_bot_pads_ready && !variant.ririz_bot_pads)
        throw std::logic_error("demo level: a ready bot pad without the bot pads");
    if (variant.dodiv_vendor) {
        if (blocks.size() != size_t(demo_dodiv_vendor_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        std::vector<int32_t> pads;
        int32_t body = -1;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (placed[k].class_id == D::kDodivPadClass) pads.push_back(int32_t(k));
            if (placed[k].class_id == D::kDodivWarpBodyClass) body = int32_t(k);
        }
        if (pads.size() != 2) throw std::logic_error("demo level: the vendor's two pads");
        blocks.push_back(demo_dodiv_vendor_block());
        blocks.push_back(demo_dodiv_pad_block(pads[1]));
        blocks.push_back(demo_dodiv_pad_block(pads[0]));
        if (variant.dodiv_vendor_warp) blocks.push_back(demo_dodiv_warp_block(body, dodiv_warp_cuboid));
    }
    if (variant.rerer_hatchery) {
        if (blocks.size() != size_t(demo_rerer_hatchery_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        std::array<int32_t, 3> children{-1, -1, -1};
        int32_t post = -1;
        size_t child = 0;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (placed[k].class_id == D::kRererChildClass && child < children.size()) children[child++] = int32_t(k);
            if (placed[k].class_id == D::kRererArcPostClass) post = int32_t(k);
        }
        blocks.push_back(demo_rerer_hatchery_block(children));
        blocks.push_back(demo_rerer_arc_block(post));
    }
    if (variant.rerer_gunners) {
        if (blocks.size() != size_t(demo_rerer_gunner_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        for (size_t k = 0; k < D::kRererGunnerSpots.size(); ++k) blocks.push_back(demo_rerer_gunner_block());
    }
    if (variant.rerer_lights) {
        if (blocks.size() != size_t(demo_rerer_lights_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(std::vector<uint8_t>(game::rerer_strips_pvar::kBlock, 0));
        blocks.push_back(demo_rerer_curtain_block());
    }
    if (variant.zidedi_ring_beast) {
        if (blocks.size() != size_t(demo_zidedi_ring_beast_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_zidedi_ring_beast_block());
    }
    // Each pad names the other's row: placed mobys take the rows in their order.
    if (variant.dadurude_transporters) {
        if (blocks.size() != size_t(demo_dadurude_transporter_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        std::vector<int32_t> rows;
        for (size_t k = 0; k < placed.size(); ++k)
            if (placed[k].class_id == D::kDadurudeTransporterClass) rows.push_back(int32_t(k));
        if (rows.size() != 2) throw std::logic_error("demo level: the transporter pads moved");
        blocks.push_back(demo_dadurude_transporter_block(rows[1]));
        blocks.push_back(demo_dadurude_transporter_block(rows[0]));
    }
    // The curtain names its sheet and simulation, the sheet its simulation;
    // the simulation's block grows on its first tick.
    if (variant.dodiv_curtain) {
        if (blocks.size() != size_t(demo_dodiv_curtain_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        DemoDodivCurtainRows rows;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (placed[k].class_id == D::kDodivCurtainSheetClass) rows.sheet = int32_t(k);
            if (placed[k].class_id == D::kDodivCurtainStrandsClass) rows.strands = int32_t(k);
        }
        if (rows.sheet < 0 || rows.strands < 0) throw std::logic_error("demo level: the curtain's sheet moved");
        blocks.push_back(demo_dodiv_curtain_block(rows));
        blocks.push_back(demo_dodiv_curtain_sheet_block(rows));
        blocks.push_back(std::vector<uint8_t>(16, 0));
    }
    // The ship's, the boss's and the fighters' blocks; the boss's five paths
    // and the fighters' loop.
    if (variant.zidedi_ship) {
        if (blocks.size() != size_t(demo_zidedi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t ship = -1, boss = -1;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (ship < 0 && placed[k].class_id == D::kZidediShipClass) ship = int32_t(k);
            if (boss < 0 && placed[k].class_id == D::kZidediBossClass) boss = int32_t(k);
        }
        const int32_t first = int32_t(level_paths.size());
        const int32_t loop = first + int32_t(D::kZidediBossPaths.size());
        blocks.push_back(demo_zidedi_ship_block(zidedi_arena));
        blocks.push_back(demo_zidedi_boss_block(first, ship));
        for (size_t k = 0; k < D::kZidediEscorts; ++k) blocks.push_back(demo_zidedi_fighter_block(loop, boss));
        for (const auto& path : D::kZidediBossPaths) {
            formats::PathPoints points;
            for (const auto& q : path) {
                formats::Ps2Vec v = point(q[0], q[1], q[2]);
                v.w = formats::Ps2Float::from_host(q[3]);
                points.push_back(v);
            }
            level_paths.push_back(points);
        }
        formats::PathPoints points;
        for (const auto& q : D::kZidediFighterPath) points.push_back(point(q[0], q[1], q[2]));
        level_paths.push_back(points);
    }
    // The director's, the combat ship's, the boss's (its 368 bytes all zero:
    // it has no routine), the pod's and the lift's blocks.
    if (variant.zidedi_arena) {
        if (blocks.size() != size_t(demo_zidedi_arena_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        DemoZidediArenaRows rows;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (rows.escort < 0 && placed[k].class_id == D::kZidediShipClass) rows.escort = int32_t(k);
            if (rows.boss < 0 && placed[k].class_id == D::kZidediBossClass) rows.boss = int32_t(k);
            if (rows.ship < 0 && placed[k].class_id == D::kZidediArenaHeroShipClass) rows.ship = int32_t(k);
        }
        // Left out, the boss's row lies well past the level's mobys.
        if (variant.zidedi_arena_boss_gone) rows.boss = int32_t(placed.size()) + 1000;
        const int32_t marker = zidedi_arena_volume + 1;
        blocks.push_back(demo_zidedi_arena_block(zidedi_arena_volume, marker, rows));
        blocks.push_back(demo_zidedi_ship_block(marker));
        if (!variant.zidedi_arena_boss_gone) blocks.push_back(std::vector<uint8_t>(game::vizod_ship_pvar::kBlock, 0));
        blocks.push_back(demo_zidedi_fire_pod_block());
        blocks.push_back(demo_zidedi_arena_lift_block());
    }
    if (variant.dadurude_ship) {
        if (blocks.size() != size_t(demo_dadurude_ship_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_dadurude_ship_block());
    }
    if (variant.dadurude_door) {
        if (blocks.size() != size_t(demo_dadurude_door_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t zone = -1;
        for (size_t k = 0; k < placed.size() && zone < 0; ++k)
            if (placed[k].class_id == D::kRoriveSpoutSwitchClass) zone = int32_t(k);
        blocks.push_back(demo_dadurude_door_block(zone, door_cuboid, door_cuboid + 1));
        blocks.push_back(demo_rorive_spout_switch_block());
    }
    if (variant.rerer_checkpoint) {
        if (blocks.size() != size_t(demo_rerer_checkpoint_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_rerer_checkpoint_block(checkpoint_cuboid));
    }
    // The guards' blocks (the waiting one naming its own row), the station's
    // and the guards' area path.
    if (variant.rarovi_guards) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        DemoRaroviRows rows;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (placed[k].class_id == D::kRaroviGuardClass) rows.guards.push_back(int32_t(k));
            if (placed[k].class_id == D::kRaroviAlarmClass) rows.station = int32_t(k);
        }
        if (rows.guards.size() != D::kRaroviGuardSpots.size() + 1 || rows.station < 0)
            throw std::logic_error("demo level: the guards' rows");
        const int32_t area = int32_t(level_paths.size());
        for (size_t k = 0; k < rows.guards.size(); ++k)
            blocks.push_back(demo_rarovi_guard_block(area, rows, k + 1 == rows.guards.size() ? rows.guards[k] : -1));
        blocks.push_back(demo_rarovi_alarm_block());
        const float z = D::kFloorHeight;
        level_paths.push_back({point(D::kRaroviAreaMin[0], D::kRaroviAreaMin[1], z), point(D::kRaroviAreaMax[0], D::kRaroviAreaMin[1], z),
                               point(D::kRaroviAreaMax[0], D::kRaroviAreaMax[1], z), point(D::kRaroviAreaMin[0], D::kRaroviAreaMax[1], z)});
    }
    // The zapper's block and its region path.
    if (variant.voruziz_hazards) {
        if (blocks.size() != size_t(demo_voruziz_hazards_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_voruziz_zapper_block(int32_t(level_paths.size())));
        const float z = D::kFloorHeight;
        const auto& lo = D::kVoruzizZapperAreaMin;
        const auto& hi = D::kVoruzizZapperAreaMax;
        level_paths.push_back({point(lo[0], lo[1], z), point(hi[0], lo[1], z), point(hi[0], hi[1], z), point(lo[0], hi[1], z)});
    }
    // The drone's, the lightning's and the bolt's blocks, then the drone's
    // flight paths, guard region, target points and run path, and the
    // lightning's spline.
    if (variant.voruziz_storm) {
        if (blocks.size() != size_t(demo_voruziz_hazards_pvar(variant) + 1)) throw std::logic_error("demo level: pvar blocks moved");
        const int32_t paths = int32_t(level_paths.size());
        blocks.push_back(demo_voruziz_drone_block(paths));
        blocks.push_back(demo_voruziz_lightning_block(paths + 5));
        blocks.push_back(demo_voruziz_bolt_block(bolt_anchor));
        const auto path_of = [](const auto& list) {
            formats::PathPoints pts;
            for (const auto& p : list) pts.push_back(point(p[0], p[1], p[2]));
            return pts;
        };
        level_paths.push_back(path_of(D::kVoruzizDroneFlightA));
        level_paths.push_back(path_of(D::kVoruzizDroneFlightB));
        const float z = D::kFloorHeight;
        const auto& lo = D::kVoruzizDroneAreaMin;
        const auto& hi = D::kVoruzizDroneAreaMax;
        level_paths.push_back({point(lo[0], lo[1], z), point(hi[0], lo[1], z), point(hi[0], hi[1], z), point(lo[0], hi[1], z)});
        formats::PathPoints targets;
        for (size_t k = 0; k < D::kVoruzizDroneTargets; ++k)
            targets.push_back(point(D::kVoruzizZapperSpot[0], D::kVoruzizZapperSpot[1], D::kVoruzizZapperSpot[2]));
        level_paths.push_back(targets);
        level_paths.push_back(path_of(D::kVoruzizDroneRun));
        level_paths.push_back(path_of(D::kVoruzizLightningPoints));
    }
    // The sentry's and the controller's blocks, then the body, spot and
    // sortie paths.
    if (variant.voruziz_sentry) {
        if (blocks.size() != size_t(demo_voruziz_sentry_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const int32_t body = int32_t(level_paths.size());
        blocks.push_back(demo_voruziz_sentry_block(body, body + 1, body + 2, false));
        blocks.push_back(demo_voruziz_sentry_block(-1, -1, -1, true));
        for (const auto* path : {&D::kVoruzizSentryBodyPath, &D::kVoruzizSentrySpotPath}) {
            formats::PathPoints pts;
            for (const auto& p : *path) pts.push_back(point(p[0], p[1], p[2]));
            level_paths.push_back(pts);
        }
        const float z = D::kFloorHeight;
        const auto& lo = D::kVoruzizSentryAreaMin;
        const auto& hi = D::kVoruzizSentryAreaMax;
        level_paths.push_back({point(lo[0], lo[1], z), point(hi[0], lo[1], z), point(hi[0], hi[1], z), point(lo[0], hi[1], z)});
    }
    // The logger's block and its path.
    if (variant.dedaza_logger) {
        if (blocks.size() != size_t(demo_dedaza_logger_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_dedaza_logger_block(int32_t(level_paths.size()), logger_cuboid));
        formats::PathPoints path;
        for (const auto& p : D::kDedazaLoggerPath) path.push_back(point(p[0], p[1], p[2]));
        level_paths.push_back(path);
    }
    // The bomb dropper's block.
    if (variant.rarovi_bombs) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_rarovi_dropper_block());
    }
    // The pool's, its switch's and the trigger's blocks.
    if (variant.rarovi_pool) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        DemoRaroviPoolRows rows;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (placed[k].class_id == D::kRaroviPoolClass) rows.pool = int32_t(k);
            if (placed[k].class_id == D::kRaroviPoolPadClass) rows.pad = int32_t(k);
        }
        if (rows.pool < 0 || rows.pad < 0) throw std::logic_error("demo level: the pool's rows");
        blocks.push_back(demo_rarovi_pool_block(rows, pool_cuboids));
        blocks.push_back(demo_floor_switch_block());
        blocks.push_back(demo_rarovi_story_block(rows.pool, pool_cuboids));
    }
    if (variant.vazida_host) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_vazida_host_block());
    }
    if (variant.vazida_lift) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_vazida_lift_block());
    }
    if (variant.vazida_race) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_rorive_board_block());
        blocks.push_back(demo_vazida_racer_block(int32_t(level_paths.size())));
        level_paths.push_back(demo_vazida_race_lane());
    }
    if (variant.vazida_field) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t beam = -1;
        for (size_t k = 0; k < placed.size() && beam < 0; ++k)
            if (placed[k].class_id == D::kVazidaFieldBeamClass) beam = int32_t(k);
        blocks.push_back(demo_vazida_emitter_block());
        blocks.push_back(demo_vazida_emitter_block());
        blocks.push_back(demo_vazida_field_switch_block(beam));
        blocks.push_back(demo_vazida_field_beam_block());
    }
    if (variant.vazida_drone) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_vazida_drone_block(int32_t(level_paths.size()), drone_trigger));
        for (formats::PathPoints& p : demo_vazida_drone_paths(variant)) level_paths.push_back(std::move(p));
    }
    if (variant.vazida_shuttle) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const int32_t route = int32_t(level_paths.size());
        for (int k = 0; k < 2; ++k)
            blocks.push_back(demo_vazida_car_block(car_stations, car_stations + 1, route, route + 1));
        for (formats::PathPoints& p : demo_vazida_car_paths()) level_paths.push_back(std::move(p));
    }
    // The tank's path, the dropship's approach and departure paths and its
    // trigger outline, then the bots' paths.
    if (variant.zideva2_patrol) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        std::array<int32_t, 4> bots{};
        size_t n = 0;
        for (size_t k = 0; k < placed.size() && n < bots.size(); ++k)
            if (placed[k].class_id == D::kZidevaBotClass) bots[n++] = int32_t(k);
        if (n != bots.size()) throw std::logic_error("demo level: the patrol bots' rows");
        const int32_t first = int32_t(level_paths.size());
        const auto path_of = [](const auto& points) {
            formats::PathPoints out;
            for (const auto& p : points) out.push_back(point(p[0], p[1], p[2]));
            return out;
        };
        level_paths.push_back(path_of(D::kZidevaTankPath));
        level_paths.push_back(path_of(D::kZidevaDropshipPathA));
        level_paths.push_back(path_of(D::kZidevaDropshipPathB));
        const auto& a = D::kZidevaTriggerArea;
        const float z = D::kFloorHeight;
        level_paths.push_back({point(a[0][0], a[0][1], z), point(a[1][0], a[0][1], z), point(a[1][0], a[1][1], z),
                               point(a[0][0], a[1][1], z)});
        blocks.push_back(demo_zideva_tank_block(first));
        for (size_t k = 0; k < D::kZidevaBotPaths.size(); ++k) {
            blocks.push_back(demo_zideva_bot_block(int32_t(level_paths.size())));
            level_paths.push_back(path_of(D::kZidevaBotPaths[k]));
        }
        blocks.push_back(demo_zideva_dropship_block(bots, first + 3, first + 1, first + 2));
        if (variant.zideva2_barriers) {
            blocks.push_back(demo_zideva_field_block());
            blocks.push_back(demo_zideva_fan_block());
        }
        if (variant.zideva2_boss) {
            if (blocks.size() != size_t(demo_zideva_boss_pvar(variant)))
                throw std::logic_error("demo level: pvar blocks moved");
            int32_t boss = -1, child_a = -1, child_b = -1;
            for (size_t k = 0; k < placed.size(); ++k) {
                if (placed[k].class_id == D::kZidevaBossClass) boss = int32_t(k);
                if (placed[k].class_id == D::kZidevaBossChildAClass) child_a = int32_t(k);
                if (placed[k].class_id == D::kZidevaBossChildBClass) child_b = int32_t(k);
            }
            if (boss < 0 || child_a < 0 || child_b < 0) throw std::logic_error("demo level: the boss's rows");
            blocks.push_back(demo_zideva_boss_block(child_a, child_b));
            if (variant.zideva2_ring_bomb) blocks.push_back(demo_zideva_ring_block(boss));
        }
    }
    if (variant.vazida_arena) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_vazida_arena_block(arena_cuboid));
        for (size_t k = 0; k < D::kVazidaSlideBlockSpots.size(); ++k)
            blocks.push_back(std::vector<uint8_t>(game::vazida_slide_block_pvar::kBlock, 0));
        for (size_t k = 0; k < D::kVazidaArenaGuardSpots.size(); ++k) blocks.push_back(demo_vazida_trooper_block());
    }
    if (variant.vazida_belt) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_vazida_belt_block(belt_cuboid, belt_cuboid + 1, belt_cuboid + 2));
        for (size_t k = 1; k < D::kVazidaBeltSpots.size(); ++k) blocks.push_back(demo_vazida_belt_piece_block());
    }
    if (variant.rarovi_giant) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t giant = -1;
        for (size_t k = 0; k < placed.size() && giant < 0; ++k)
            if (placed[k].class_id == D::kRaroviGiantClass) giant = int32_t(k);
        blocks.push_back(demo_rarovi_giant_pad_block(giant));
    }
    if (variant.rarovi_gunship) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant) + 1)) throw std::logic_error("demo level: pvar blocks moved");
        const int32_t post = int32_t(level_paths.size());
        const auto& lo = D::kRaroviGunshipPostMin;
        const auto& hi = D::kRaroviGunshipPostMax;
        level_paths.push_back({point(lo[0], lo[1], D::kFloorHeight), point(hi[0], lo[1], D::kFloorHeight),
                               point(hi[0], hi[1], D::kFloorHeight), point(lo[0], hi[1], D::kFloorHeight)});
        blocks.push_back(demo_rarovi_gunship_block(post));
        const int32_t path = int32_t(level_paths.size());
        formats::PathPoints approach;
        for (const std::array<float, 3>& q : D::kRaroviJetBotPath) approach.push_back(point(q[0], q[1], q[2]));
        level_paths.push_back(approach);
        blocks.push_back(demo_rarovi_jet_bot_block(path, jet_wake));
    }
    if (variant.rarovi_swing_door) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        blocks.push_back(demo_rarovi_swing_door_block(swing_volume));
    }
    if (variant.rarovi_fields) {
        blocks.push_back(demo_rarovi_barrier_block());
        blocks.push_back(demo_rarovi_beam_mover_block());
    }
    if (variant.rarovi_panels) {
        if (blocks.size() != size_t(demo_rarovi_pvar(variant) + 3)) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        int32_t first = -1;
        for (size_t k = 0; k < placed.size() && first < 0; ++k)
            if (placed[k].class_id == D::kRaroviPanelClass) first = int32_t(k);
        for (size_t k = 0; k < D::kRaroviPanelSpots.size(); ++k) blocks.push_back(demo_rarovi_panel_block());
        blocks.push_back(demo_rarovi_panel_door_block(first));
    }
    if (variant.dedaza_units) {
        if (blocks.size() != size_t(demo_dedaza_units_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const std::vector<PlacedMoby> placed = placed_mobys(variant);
        DemoDedazaRows rows;
        for (size_t k = 0; k < placed.size() && rows.holder < 0; ++k)
            if (placed[k].class_id == D::kDedazaHolderClass) rows.holder = int32_t(k);
        blocks.push_back(demo_dedaza_holder_block());
        blocks.push_back(demo_dedaza_crank_block(rows));
        blocks.push_back(demo_dedaza_float_block(rows));
        blocks.push_back(demo_dedaza_slider_block(rows, int32_t(level_paths.size())));
        blocks.push_back(demo_dedaza_brawler_block());
        formats::PathPoints path;
        for (const auto& p : D::kDedazaSliderPath) path.push_back(point(p[0], p[1], p[2]));
        level_paths.push_back(path);
    }
    // The conveyor's block and its loop, the mines', the launcher's; the
    // ferry's and its three paths, the grenadier's.
    if (variant.zezadu_hazards || variant.zurorad_ferry) {
        if (blocks.size() != size_t(demo_zezadu_hazards_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
    }
    if (variant.zezadu_hazards) {
        blocks.push_back(demo_zezadu_conveyor_block(int32_t(level_paths.size())));
        std::vector<formats::Ps2Vec> loop;
        for (const auto& v : D::kZezaduConveyorLoop) loop.push_back(point(v[0], v[1], v[2]));
        level_paths.push_back(loop);
        for (int32_t k = 0; k < D::kZezaduConveyorMines; ++k)
            blocks.push_back(std::vector<uint8_t>(game::conveyor_mine_pv::kBlock, 0));
        blocks.push_back(demo_zezadu_launcher_block());
    }
    if (variant.zurorad_ferry) {
        blocks.push_back(demo_zurorad_ferry_block(int32_t(level_paths.size())));
        for (const auto* path : {&D::kZuroradFerryPathA, &D::kZuroradFerryPathB, &D::kZuroradFerryPathC})
            level_paths.push_back({point((*path)[0][0], (*path)[0][1], (*path)[0][2]),
                                   point((*path)[1][0], (*path)[1][1], (*path)[1][2])});
        blocks.push_back(demo_zurorad_grenadier_block());
    }
    // The riders' blocks and their ring, the breather's and its territory
    // and waypoints.
    if (variant.rorive_riders) {
        if (blocks.size() != size_t(demo_rorive_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const int32_t ring = int32_t(level_paths.size());
        blocks.push_back(demo_rorive_rider_block(ring, 0.0f));
        blocks.push_back(demo_rorive_rider_block(ring, 0.5f));
        blocks.push_back(demo_rorive_breather_block(ring + 1));
        level_paths.push_back(demo_rorive_rider_path());
        level_paths.push_back(demo_rorive_territory());
        level_paths.push_back(demo_rorive_waypoints());
    }
    // The rail bots' blocks (their entry point beside the rail's first
    // point, their markers from it to kVoruzizBotRailEnd), the arc
    // manager's, and the two cameras' after them: the fly-by's path above
    // the rail and its look path along it.
    if (variant.voruziz_rail_bots) {
        if (blocks.size() != size_t(demo_voruziz_rail_bots_pvar(variant))) throw std::logic_error("demo level: pvar blocks moved");
        const auto& r = D::kVoruzizBotRail;
        const auto& e = D::kVoruzizBotRailEnd;
        const int32_t entry = int32_t(level_paths.size());
        level_paths.push_back({point(r[0], r[1] + 2.0f, r[2])});
        level_paths.push_back({point(r[0], r[1], r[2]), point(r[0], r[1], r[2]), point(e[0], e[1], e[2])});
        for (size_t k = 0; k < D::kVoruzizRailBots; ++k)
            blocks.push_back(demo_voruziz_rail_bot_block(0, entry, entry + 1, rail_bots_cuboid + 1));
        blocks.push_back(demo_voruziz_arc_manager_block());
        const auto& h = D::kVoruzizBotHeroStart;
        const int32_t fly = int32_t(level_paths.size());
        level_paths.push_back({point(h[0] + 8.0f, h[1] - 8.0f, h[2] + 5.0f), point(h[0] + 30.0f, h[1] - 8.0f, h[2] + 5.0f)});
        level_paths.push_back({point(h[0] + 8.0f, h[1], h[2]), point(h[0] + 30.0f, h[1], h[2])});
        const std::array<int32_t, D::kVoruzizRailBots> rows = demo_voruziz_rail_bot_rows(variant);
        cameras.push_back({20, word(h[0] + 8.0f), word(h[1] - 8.0f), word(h[2] + 5.0f), 0, 0, 0, uint32_t(blocks.size())});
        blocks.push_back(demo_voruziz_flyby_block(rail_bots_cuboid, fly, fly + 1, rows[0]));
        cameras.push_back({21, word(h[0]), word(h[1] - 6.0f), word(h[2] + 1.0f), 0, 0, 0, uint32_t(blocks.size())});
        const std::array<int32_t, D::kVoruzizRailBots> none = {-1, -1, -1};
        blocks.push_back(demo_voruziz_race_block(variant.voruziz_rail_bots_calm ? none : rows));
        g.set_section("cameras", ft::cameras_section(cameras));
    }
    // The level's reverb zone: a sound instance of kind 3 whose block (after
    // every moby's) holds the reverb it asks for.
    // With the ambience, the ambient sounds and the music trigger after it.
    std::vector<ft::SoundInstanceSpec> sound_instances;
    if (sound) {
        const float inv = 1.0f / D::kReverbZoneHalf;
        ft::SoundInstanceSpec zone;
        zone.o_class = 3;
        zone.pvar_index = int32_t(blocks.size());
        zone.range = D::kReverbZoneHalf;
        zone.position = D::kReverbZoneCentre;
        zone.inverse = {inv, 0, 0, 0, 0, inv, 0, 0, 0, 0, inv, 0};
        sound_instances.push_back(zone);
        blocks.push_back(demo_reverb_zone_block());
    }
    if (ambience) {
        ft::SoundInstanceSpec point;
        point.o_class = 0;
        point.pvar_index = int32_t(blocks.size());
        point.range = D::kAmbientPointRange;
        point.position = D::kAmbientPointSpot;
        sound_instances.push_back(point);
        blocks.push_back(demo_ambient_block(D::kAmbienceDef, 0, 0));
        sound_instances.push_back(demo_box_instance(1, int32_t(blocks.size()), D::kAmbientBoxCentre,
                                                    D::kAmbientBoxHalf, 2.0f * D::kAmbientBoxHalf));
        blocks.push_back(demo_ambient_block(D::kAmbienceDef, 0, 0));
        sound_instances.push_back(
            demo_box_instance(2, int32_t(blocks.size()), D::kRandomBoxCentre, D::kRandomBoxHalf, D::kRandomBoxHalf));
        blocks.push_back(demo_ambient_block(D::kAmbienceDef, D::kRandomBoxRest, D::kRandomBoxRest + 1));
        ft::SoundInstanceSpec water;
        water.o_class = 5;
        water.pvar_index = int32_t(blocks.size());
        water.position = {86.0f, 66.0f, D::kWaterHeight};
        sound_instances.push_back(water);
        blocks.push_back(demo_ambient_block(D::kUnderWaterDef, 0, 0));
        sound_instances.push_back(
            demo_box_instance(6, int32_t(blocks.size()), D::kMusicTriggerCentre, D::kMusicTriggerHalf, 0.0f));
        blocks.push_back(demo_music_trigger_block());
    }
    ft::set_pvar_sections(g, blocks);
    if (sound) g.set_section("sound_instances", ft::sound_instances_section(sound_instances));
    // The ship's fly-away path, the last, named by the level settings' word
    // after the ship's spot.
    if (variant.fly_away_path) {
        g.put_u32(g.word("level_settings") + 60, uint32_t(level_paths.size()));
        level_paths.push_back(demo_fly_away_points());
    }
    g.set_section("paths", ft::paths_section(level_paths));
    if (variant.sand_shark && variant.sand_nest)
        g.set_section("moby_groups", demo_moby_groups_section(kDemoSandSharkSpawnId, kDemoSandNestSpawnId));
    else if (variant.path_flyer)
        g.set_section("moby_groups", demo_moby_group_section(kDemoPathFlyerSpawnId));
    else if (variant.mission_npc)
        g.set_section("moby_groups", demo_moby_group_section(kDemoSceneTriggerSpawnId + 1));
    // The map pickup's message, or the story trigger's first caption, beside
    // the level's welcome.
    if (variant.map_pickup) {
        const std::vector<ft::TextEntry> english = {{1, 0, "Welcome"}, {D::kMapPickupMessage, 0, D::kMapPickupText}};
        g.set_section("help_us_english", ft::text_block_bytes(english));
    } else if (variant.rarovi_pool) {
        const std::vector<ft::TextEntry> english = {{1, 0, "Welcome"},
                                                    {D::kRaroviStoryFirstCaption, 0, D::kRaroviStoryFirstCaptionText}};
        g.set_section("help_us_english", ft::text_block_bytes(english));
    }
    // The pulse lights' group 0.
    if (variant.pulse_lights) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc)
            throw std::logic_error("demo level: the pulse lights' and another moby group 0");
        g.set_section("moby_groups", demo_pulse_light_group_section(kDemoPulseLightSpawnId));
    }
    // The gadgetbot's group 0.
    if (variant.main_road) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc || variant.pulse_lights)
            throw std::logic_error("demo level: the gadgetbot's and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoMainRoadSpawnId, 1));
    }
    // The beast's floats, group 0.
    if (variant.zezadu_floats && !variant.zezadu_beast) throw std::logic_error("demo level: the beast's floats without it");
    if (variant.zezadu_beast && variant.zezadu_floats) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc || variant.pulse_lights ||
            variant.rorive_laser_gates || variant.rorive_spouts || variant.rorive_riders)
            throw std::logic_error("demo level: the beast's floats and another moby group 0");
        g.set_section("moby_groups",
                      variant.zezadu_second_floats
                          ? demo_groups_section({{kDemoZezaduSpawnId + 2, D::kZezaduBeastFloatSpots.size()},
                                                 {kDemoZezaduSpawnId + 5, kDemoZezaduSecondFloatSpots.size()}})
                          : demo_group_zero_section(kDemoZezaduSpawnId + 2, D::kZezaduBeastFloatSpots.size()));
    }
    if (variant.zezadu_second_floats && !variant.zezadu_floats)
        throw std::logic_error("demo level: the beast's second floats without its first");
    // The conveyor's mines, group 0.
    if (variant.zezadu_hazards) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc || variant.pulse_lights)
            throw std::logic_error("demo level: the conveyor's mines and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoZezaduHazardsSpawnId + 1, D::kZezaduConveyorMines));
    }
    // The laser gates' group 0.
    if (variant.rorive_laser_gates) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc ||
            variant.pulse_lights || variant.main_road || variant.zezadu_hazards)
            throw std::logic_error("demo level: the laser gates' and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoLaserGateSpawnId, D::kLaserGateSpots.size()));
    }
    // The water spouts' group 0.
    if (variant.rorive_spouts) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc ||
            variant.pulse_lights || variant.main_road || variant.zezadu_hazards)
            throw std::logic_error("demo level: the water spouts' and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoRoriveSpoutSpawnId, D::kRoriveSpoutSpots.size()));
    }
    // The riders' group 0.
    if (variant.rorive_riders) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc || variant.pulse_lights)
            throw std::logic_error("demo level: the riders' and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoRoriveSpawnId, 2));
    }
    if (variant.grind_rail)
        g.set_section("grind_paths",
                      ft::grind_paths_section(std::vector{demo_open_path(D::kGrindRailStart, D::kGrindRailEnd)}));
    else if (variant.cable)
        g.set_section("grind_paths",
                      ft::grind_paths_section(std::vector{demo_open_path(D::kCableStart, D::kCableEnd)}));
    if (variant.vazida_drone_rail) {
        if (variant.grind_rail || variant.cable || variant.voruziz_cart || variant.voruziz_rail_bots)
            throw std::logic_error("demo level: the drone's rail and another grind path 0");
        g.set_section("grind_paths", ft::grind_paths_section(std::vector{
                                         demo_open_path(D::kVazidaDroneRailStart, D::kVazidaDroneRailEnd, 20.0f)}));
    }
    if (variant.voruziz_cart) {
        if (variant.grind_rail || variant.cable) throw std::logic_error("demo level: the rail bot's and another grind path 0");
        g.set_section("grind_paths",
                      ft::grind_paths_section(std::vector{demo_open_path(D::kVoruzizRailStart, D::kVoruzizRailEnd)}));
    }
    // The lift's three steps, group 0.
    if (variant.voruziz_cart_machinery) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc || variant.pulse_lights)
            throw std::logic_error("demo level: the lift's steps and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoVoruzizSpawnId + 4, D::kVoruzizLiftSteps.size()));
    }
    // The level-14 rail bots' rail, the only grind path, and their group 0.
    if (variant.voruziz_rail_bots) {
        if (variant.grind_rail || variant.cable) throw std::logic_error("demo level: the rail bots' and another grind path 0");
        g.set_section("grind_paths", ft::grind_paths_section(std::vector{demo_voruziz_bot_rail()}));
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc || variant.pulse_lights)
            throw std::logic_error("demo level: the rail bots' and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoVoruzizRailBotsSpawnId, D::kVoruzizRailBots));
    }
    // The level-15 guards' group 0 (the squad and the waiting guard).
    if (variant.rarovi_guards) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc ||
            variant.pulse_lights || variant.zezadu_hazards || variant.rorive_laser_gates)
            throw std::logic_error("demo level: the guards' and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoRaroviSpawnId, D::kRaroviGuardSpots.size() + 1));
    }
    // The sentry's group 0 (it and the controller) and its release group 1
    // (the controller).
    if (variant.voruziz_sentry) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc ||
            variant.pulse_lights || variant.zezadu_hazards || variant.rorive_laser_gates)
            throw std::logic_error("demo level: the sentry's and another moby group 0");
        g.set_section("moby_groups", demo_voruziz_sentry_groups_section(kDemoVoruzizSentrySpawnId));
    }
    // The force field's group 0: the emitters and the switch.
    if (variant.vazida_field) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc ||
            variant.pulse_lights || variant.zezadu_hazards || variant.rorive_laser_gates)
            throw std::logic_error("demo level: the force field's and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoRaroviSpawnId, 3));
    }
    // The hover cars' group 0.
    if (variant.vazida_shuttle) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc ||
            variant.pulse_lights || variant.zezadu_hazards || variant.rorive_laser_gates)
            throw std::logic_error("demo level: the hover cars' and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoRaroviSpawnId, 2));
    }
    // The arena's blocks' group 0 and its troopers' group 1.
    if (variant.vazida_arena) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc ||
            variant.pulse_lights || variant.zezadu_hazards || variant.rorive_laser_gates)
            throw std::logic_error("demo level: the arena's and other moby groups");
        g.set_section("moby_groups",
                      demo_vazida_arena_groups_section(kDemoRaroviSpawnId + 1,
                                                       kDemoRaroviSpawnId + 1 + int32_t(D::kVazidaSlideBlockSpots.size())));
    }
    // The conveyor's and its pieces' group 0.
    if (variant.vazida_belt) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc ||
            variant.pulse_lights || variant.zezadu_hazards || variant.rorive_laser_gates)
            throw std::logic_error("demo level: the conveyor's and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoRaroviSpawnId, D::kVazidaBeltSpots.size()));
    }
    // The timed panels' group 0.
    if (variant.rarovi_panels) {
        if ((variant.sand_shark && variant.sand_nest) || variant.path_flyer || variant.mission_npc ||
            variant.pulse_lights || variant.zezadu_hazards || variant.rorive_laser_gates || variant.rarovi_guards)
            throw std::logic_error("demo level: the timed panels' and another moby group 0");
        g.set_section("moby_groups", demo_group_zero_section(kDemoRaroviSpawnId + 5, D::kRaroviPanelSpots.size()));
    }
    std::vector<uint8_t> ties;
    for (const auto& p : D::kTiePlaces) {
        const auto r = wt::tie_instance_record(42, upright_at(p[0], p[1], p[2]), 0, 0xffff);
        ties.insert(ties.end(), r.begin(), r.end());
    }
    g.set_section("tie_instances", wt::counted_section(uint32_t(D::kTiePlaces.size()), ties));
    std::vector<uint8_t> shrubs;
    for (const auto& p : D::kShrubPlaces) {
        const auto r = wt::shrub_instance_record(43, placed_at(p[0], p[1], p[2]), {0x40, 0x50, 0x60}, 0xffff);
        shrubs.insert(shrubs.end(), r.begin(), r.end());
    }
    g.set_section("shrub_instances", wt::counted_section(uint32_t(D::kShrubPlaces.size()), shrubs));
    // The fog zone replaces the first of the synthetic level's two placeholder zones.
    const std::array<float, 3>& c = D::kFogZoneCentre;
    const float half = D::kFogZoneHalf;
    std::vector<formats::Record16> circles(2);
    std::vector<formats::Record128> records(2);
    circles[0] = fog_zone_circle(c[0], c[1], 144.0f);
    records[0] = fog_zone_box(c, {half, half, half}, 2, 0x005078C8, 0x005078C8, {20, 0, 200, 0.75f},
                              {10, 0, 100, 0.75f});
    circles[1].bytes[0] = 2;
    records[1].bytes[0] = 0x41;
    g.set_section("env_transitions", ft::fog_zones_section(circles, records));
}

// The placed moby whose class (13) the other bolt classes copy.
constexpr size_t kBoltModel = 2;

// The particle definitions: twelve entries (texture indices 0 to 11) and a
// 4-byte blob 64 bytes after their header; entry 11 names blob byte 2 (the
// ember's slot), the others offset 0 (blob byte 0, slot 1).
std::vector<uint8_t> demo_particle_definitions() {
    constexpr uint32_t kEntries = 12, kBlobAt = 16 + 4 * kEntries;
    std::vector<uint8_t> out;
    auto word = [&out](uint32_t w) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
    };
    word(kEntries);
    word(0);
    word(kBlobAt);
    word(4);
    for (uint32_t i = 0; i < kEntries; ++i) word(i == 11 ? kBlobAt + 2 : 0);
    for (uint8_t b : {uint8_t{1}, uint8_t{2}, D::kEmberTextureSlot, uint8_t{3}}) out.push_back(b);
    return out;
}

// The particle textures the slots name: kDemoParticleTextures round glows
// of 16 x 16 texels, texture t in colour kDemoParticleColours[t], opaque in
// the middle and fading to nothing at the rim. Texture 0, which the glows of
// the health orb and the gold bolt's sparkle draw (their types lie past the
// definitions), is a deep blue that nothing else near them shows. One palette: entry 16 c + a
// is colour c at alpha step a (alpha 8 a, the last 0x80).
constexpr size_t kDemoParticleTextures = 10;
constexpr std::array<std::array<uint8_t, 3>, kDemoParticleTextures> kDemoParticleColours = {
    {D::kParticleGlowColour, {255, 240, 120}, {255, 200, 60}, {120, 200, 255}, {255, 120, 200},
     {200, 255, 120}, {255, 160, 90}, {150, 150, 255}, {255, 255, 180}, {255, 140, 40}}};

formats::Record16 demo_particle_record(int32_t palette, int32_t pixels, int32_t side) {
    formats::Record16 r;
    const int32_t words[4] = {palette, 0, pixels, side};
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < 4; ++i) r.bytes[4 * k + i] = uint8_t(uint32_t(words[k]) >> (8 * i));
    return r;
}

void add_demo_particle_textures(ft::CoreWriter& core) {
    std::vector<ft::Rgba> colours(256);
    for (size_t c = 0; c < kDemoParticleTextures; ++c)
        for (size_t a = 0; a < 16; ++a)
            colours[16 * c + a] = {kDemoParticleColours[c][0], kDemoParticleColours[c][1],
                                   kDemoParticleColours[c][2], uint8_t(a == 15 ? 0x80 : 8 * a)};
    std::vector<uint8_t> bank = ft::console_palette(colours);
    core.part_textures.clear();
    for (size_t t = 0; t < kDemoParticleTextures; ++t) {
        core.part_textures.push_back(demo_particle_record(0, int32_t(bank.size()), 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
                const float r = std::sqrt(dx * dx + dy * dy) / 8.0f;
                const int step = r >= 1.0f ? 0 : std::min(15, int((1.0f - r) * 24.0f));
                bank.push_back(uint8_t(16 * t + size_t(step)));
            }
    }
    core.set_block(ft::CoreBlockField::PartBank, bank);
}

// The FX bank: the synthetic level's two 2 x 2 pictures first (FX textures
// 0 and 2, which the pool's water draws), then the sea's kSeaPictures
// pictures of 64 x 64 texels on a palette of their own, each a checker of
// 8-texel squares in the two kSeaColours moved 2 texels further along x
// than the one before. The pool's folder adds the pool's level FX textures
// (kPitLiquidTextures: 8 x 8 texels on a palette of their own: a dark
// teal, a checker of 2-texel squares in two blues, light diagonal ripples
// on black), the records between them empty. With `rope`, the rope's
// texture (kRopeTexture: 8 x 8 texels of kRopeColour on a palette of its
// own) follows the sea's pictures, the records between them empty; with
// `ring`, the rings' texture (kRingTexture: 8 x 8 texels of kRingColour on
// a palette of its own) comes before it in the same way.
// An FX texture record: palette, pixels, width, height (-1, -1, 0, 0: none).
formats::Record16 demo_fx_record(int32_t palette, int32_t pixels, int32_t width, int32_t height) {
    formats::Record16 r;
    const int32_t words[4] = {palette, pixels, width, height};
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < 4; ++i) r.bytes[4 * k + i] = uint8_t(uint32_t(words[k]) >> (8 * i));
    return r;
}

void add_demo_sea_pictures(ft::CoreWriter& core, DemoSeaKind kind, bool rope, bool ring, bool menu_art,
                           bool canvas_colours, bool glow = false, bool beast = false, bool laser = false,
                           bool beam = false, bool trail = false, bool hologram = false, bool boss_beam = false,
                           bool barrier = false, bool wave = false, bool field = false,
                           bool strips = false, bool zideva_barriers = false, bool zideva_ring = false) {
    std::vector<ft::Rgba> first(3);
    first[1] = {0, 0, 255, 0x80};
    first[2] = {255, 0, 0, 0x40};
    std::vector<uint8_t> bank = ft::console_palette(first);
    for (uint8_t p : {1, 2, 2, 1, 2, 1, 1, 2}) bank.push_back(p);
    std::vector<ft::Rgba> sea(2);
    for (size_t c = 0; c < 2; ++c) sea[c] = {D::kSeaColours[c][0], D::kSeaColours[c][1], D::kSeaColours[c][2], 0x80};
    const int32_t palette = int32_t(bank.size());
    const std::vector<uint8_t> sea_palette = ft::console_palette(sea);
    bank.insert(bank.end(), sea_palette.begin(), sea_palette.end());
    if (core.fx_textures.size() != D::kSeaFirstPicture) throw std::logic_error("demo level: FX textures moved");
    for (int32_t n = 0; n < int32_t(D::kSeaPictures); ++n) {
        core.fx_textures.push_back(demo_fx_record(palette, int32_t(bank.size()), 64, 64));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) bank.push_back(uint8_t(((x + 2 * n) / 8 + y / 8) % 2));
    }
    if (ring) {
        const std::vector<ft::Rgba> colour = {{D::kRingColour[0], D::kRingColour[1], D::kRingColour[2], 0x80}};
        const int32_t ring_palette = int32_t(bank.size());
        const std::vector<uint8_t> ring_bytes = ft::console_palette(colour);
        bank.insert(bank.end(), ring_bytes.begin(), ring_bytes.end());
        while (core.fx_textures.size() < D::kRingTexture) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures.size() != D::kRingTexture) throw std::logic_error("demo level: FX textures moved");
        core.fx_textures.push_back(demo_fx_record(ring_palette, int32_t(bank.size()), 8, 8));
        bank.insert(bank.end(), 64, uint8_t{0});
    }
    // The glow squares' texture: a white middle in a grey rim.
    if (glow) {
        const std::vector<ft::Rgba> colours = {{96, 96, 96, 0x80}, {255, 255, 255, 0x80}};
        const int32_t glow_palette = int32_t(bank.size());
        const std::vector<uint8_t> glow_bytes = ft::console_palette(colours);
        bank.insert(bank.end(), glow_bytes.begin(), glow_bytes.end());
        while (core.fx_textures.size() < D::kGlowTexture) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures.size() != D::kGlowTexture) throw std::logic_error("demo level: FX textures moved");
        core.fx_textures.push_back(demo_fx_record(glow_palette, int32_t(bank.size()), 8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) bank.push_back(uint8_t(x >= 2 && x < 6 && y >= 2 && y < 6 ? 1 : 0));
    }
    // The barrier beams' texture (the arcs' too): white across its middle
    // rows.
    if (beam) {
        const std::vector<ft::Rgba> colours = {{0, 0, 0, 0}, {255, 255, 255, 0x80}};
        const int32_t beam_palette = int32_t(bank.size());
        const std::vector<uint8_t> beam_bytes = ft::console_palette(colours);
        bank.insert(bank.end(), beam_bytes.begin(), beam_bytes.end());
        while (core.fx_textures.size() < D::kBeamTexture) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures.size() != D::kBeamTexture) throw std::logic_error("demo level: FX textures moved");
        core.fx_textures.push_back(demo_fx_record(beam_palette, int32_t(bank.size()), 8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) bank.push_back(uint8_t(y >= 1 && y < 7 ? 1 : 0));
    }
    if (rope) {
        const std::vector<ft::Rgba> colour = {{D::kRopeColour[0], D::kRopeColour[1], D::kRopeColour[2], 0x80}};
        const int32_t rope_palette = int32_t(bank.size());
        const std::vector<uint8_t> rope_bytes = ft::console_palette(colour);
        bank.insert(bank.end(), rope_bytes.begin(), rope_bytes.end());
        while (core.fx_textures.size() < D::kRopeTexture) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures.size() != D::kRopeTexture) throw std::logic_error("demo level: FX textures moved");
        core.fx_textures.push_back(demo_fx_record(rope_palette, int32_t(bank.size()), 8, 8));
        bank.insert(bank.end(), 64, uint8_t{0});
    }
    // The light strips' texture: white all over.
    if (strips) {
        const std::vector<ft::Rgba> colour = {{255, 255, 255, 0x80}};
        const int32_t strips_palette = int32_t(bank.size());
        const std::vector<uint8_t> strips_bytes = ft::console_palette(colour);
        bank.insert(bank.end(), strips_bytes.begin(), strips_bytes.end());
        while (core.fx_textures.size() < D::kStripsTexture) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures.size() != D::kStripsTexture) throw std::logic_error("demo level: FX textures moved");
        core.fx_textures.push_back(demo_fx_record(strips_palette, int32_t(bank.size()), 8, 8));
        bank.insert(bank.end(), 64, uint8_t{0});
    }
    // The riders' trail texture: one bright colour.
    if (trail) {
        const std::vector<ft::Rgba> colour = {
            {D::kRoriveTrailColour[0], D::kRoriveTrailColour[1], D::kRoriveTrailColour[2], 0x80}};
        const int32_t trail_palette = int32_t(bank.size());
        const std::vector<uint8_t> trail_bytes = ft::console_palette(colour);
        bank.insert(bank.end(), trail_bytes.begin(), trail_bytes.end());
        while (core.fx_textures.size() < D::kRoriveTrailTexture)
            core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures.size() != D::kRoriveTrailTexture) throw std::logic_error("demo level: FX textures moved");
        core.fx_textures.push_back(demo_fx_record(trail_palette, int32_t(bank.size()), 8, 8));
        bank.insert(bank.end(), 64, uint8_t{0});
    }
    if (menu_art) {
        // One colour each, the records between them empty.
        const std::array<std::pair<uint16_t, std::array<uint8_t, 4>>, 3> art = {
            {{DemoMenuArt::kPanelTexture, DemoMenuArt::kPanelColour},
             {DemoMenuArt::kGlintTexture, DemoMenuArt::kGlintColour},
             {DemoMenuArt::kShadowTexture, canvas_colours ? DemoCanvasColours::kShadowColour : DemoMenuArt::kShadowColour}}};
        for (const auto& [texture, c] : art) {
            const int32_t art_palette = int32_t(bank.size());
            const std::vector<uint8_t> art_bytes = ft::console_palette(std::vector<ft::Rgba>{{c[0], c[1], c[2], c[3]}});
            bank.insert(bank.end(), art_bytes.begin(), art_bytes.end());
            while (core.fx_textures.size() < texture) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
            if (core.fx_textures.size() != texture) throw std::logic_error("demo level: FX textures moved");
            core.fx_textures.push_back(demo_fx_record(art_palette, int32_t(bank.size()), 64, 64));
            bank.insert(bank.end(), 64 * 64, uint8_t{0});
        }
    }
    if (kind == DemoSeaKind::kPool) {
        const std::vector<ft::Rgba> pool = {
            {20, 60, 70, 0x80}, {110, 170, 230, 0x80}, {50, 100, 190, 0x80}, {230, 240, 255, 0x80}, {0, 0, 0, 0x80}};
        const int32_t pool_palette = int32_t(bank.size());
        const std::vector<uint8_t> pool_bytes = ft::console_palette(pool);
        bank.insert(bank.end(), pool_bytes.begin(), pool_bytes.end());
        const auto texel = [](size_t picture, int x, int y) -> uint8_t {
            if (picture == 0) return 0;
            if (picture == 1) return uint8_t(1 + (x / 2 + y / 2) % 2);
            return (x + y) % 4 == 0 ? 3 : 4;
        };
        for (size_t p = 0; p < D::kPitLiquidTextures.size(); ++p) {
            while (core.fx_textures.size() < D::kPitLiquidTextures[p]) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
            core.fx_textures.push_back(demo_fx_record(pool_palette, int32_t(bank.size()), 8, 8));
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) bank.push_back(texel(p, x, y));
        }
    }
    if (kind == DemoSeaKind::kGlass) {
        std::vector<ft::Rgba> glass;
        for (const auto& c : DemoGlass::kColours) glass.push_back({c[0], c[1], c[2], 0x80});
        const int32_t glass_palette = int32_t(bank.size());
        const std::vector<uint8_t> glass_bytes = ft::console_palette(glass);
        bank.insert(bank.end(), glass_bytes.begin(), glass_bytes.end());
        while (core.fx_textures.size() < DemoGlass::kTexture) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures.size() != DemoGlass::kTexture) throw std::logic_error("demo level: FX textures moved");
        core.fx_textures.push_back(demo_fx_record(glass_palette, int32_t(bank.size()), 8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) bank.push_back(uint8_t((x / 2 + y / 2) % 2));
    }
    // With `beast`, the swamp beast's effect textures (kZezaduBeastFxTextures:
    // its rings', fire line's, shimmer's and beam's), 8 x 8 texels of one
    // colour each (kZezaduBeastFxColours) on a palette of their own, the
    // records before them empty.
    if (beast) {
        std::vector<ft::Rgba> colours;
        for (const auto& c : D::kZezaduBeastFxColours) colours.push_back({c[0], c[1], c[2], 0x80});
        const int32_t beast_palette = int32_t(bank.size());
        const std::vector<uint8_t> beast_bytes = ft::console_palette(colours);
        bank.insert(bank.end(), beast_bytes.begin(), beast_bytes.end());
        for (size_t k = 0; k < D::kZezaduBeastFxTextures.size(); ++k) {
            while (core.fx_textures.size() < D::kZezaduBeastFxTextures[k])
                core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
            if (core.fx_textures.size() != D::kZezaduBeastFxTextures[k])
                throw std::logic_error("demo level: FX textures moved");
            core.fx_textures.push_back(demo_fx_record(beast_palette, int32_t(bank.size()), 8, 8));
            bank.insert(bank.end(), 64, uint8_t(k));
        }
    }
    // With `laser`, the laser gates' beam texture (game::kLaserGateTexture):
    // 8 x 8 white texels, so the beams show in their vertex colours; its
    // record must still be empty.
    if (laser) {
        const std::vector<ft::Rgba> white = {{255, 255, 255, 0x80}};
        const int32_t laser_palette = int32_t(bank.size());
        const std::vector<uint8_t> laser_bytes = ft::console_palette(white);
        bank.insert(bank.end(), laser_bytes.begin(), laser_bytes.end());
        const size_t at = size_t(game::kLaserGateTexture);
        while (core.fx_textures.size() <= at) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures[at].bytes != demo_fx_record(-1, -1, 0, 0).bytes)
            throw std::logic_error("demo level: the laser gates' FX texture is taken");
        core.fx_textures[at] = demo_fx_record(laser_palette, int32_t(bank.size()), 8, 8);
        bank.insert(bank.end(), 64, uint8_t{0});
    }
    // With the beams, the glass panes' two textures too: grey
    // (kGlassGreyTexture) and white (kGlassBrightTexture), the records
    // before them empty.
    if (beam) {
        const std::vector<ft::Rgba> colours = {{128, 128, 128, 0x80}, {255, 255, 255, 0x80}};
        const int32_t glass_palette = int32_t(bank.size());
        const std::vector<uint8_t> glass_bytes = ft::console_palette(colours);
        bank.insert(bank.end(), glass_bytes.begin(), glass_bytes.end());
        for (const uint16_t t : {D::kGlassGreyTexture, D::kGlassBrightTexture}) {
            while (core.fx_textures.size() < t) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
            if (core.fx_textures.size() != t) throw std::logic_error("demo level: FX textures moved");
            core.fx_textures.push_back(demo_fx_record(glass_palette, int32_t(bank.size()), 8, 8));
            bank.insert(bank.end(), 64, uint8_t(t == D::kGlassBrightTexture ? 1 : 0));
        }
    }
    // With `hologram`, the bot pads' fan and ring textures
    // (D::kBotPadFanTexture, D::kBotPadRingTexture): 8 x 8 white texels
    // each, so the holograms show in their vertex colours; their records
    // must still be empty.
    if (hologram) {
        const std::vector<ft::Rgba> white = {{255, 255, 255, 0x80}};
        const int32_t hologram_palette = int32_t(bank.size());
        const std::vector<uint8_t> hologram_bytes = ft::console_palette(white);
        bank.insert(bank.end(), hologram_bytes.begin(), hologram_bytes.end());
        for (const uint16_t t : {D::kBotPadFanTexture, D::kBotPadRingTexture}) {
            while (core.fx_textures.size() <= t) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
            if (core.fx_textures[t].bytes != demo_fx_record(-1, -1, 0, 0).bytes)
                throw std::logic_error("demo level: a bot pad hologram's FX texture is taken");
            core.fx_textures[t] = demo_fx_record(hologram_palette, int32_t(bank.size()), 8, 8);
            bank.insert(bank.end(), 64, uint8_t{0});
        }
    }
    // With `boss_beam`, the level-13 boss's beam texture
    // (D::kZidediBeamTexture): 8 x 8 texels of kZidediBeamColour; its record
    // must still be empty.
    if (boss_beam) {
        const auto& c = D::kZidediBeamColour;
        const int32_t boss_palette = int32_t(bank.size());
        const std::vector<uint8_t> boss_bytes = ft::console_palette(std::vector<ft::Rgba>{{c[0], c[1], c[2], 0x80}});
        bank.insert(bank.end(), boss_bytes.begin(), boss_bytes.end());
        const size_t at = size_t(D::kZidediBeamTexture);
        while (core.fx_textures.size() <= at) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures[at].bytes != demo_fx_record(-1, -1, 0, 0).bytes)
            throw std::logic_error("demo level: the boss beam's FX texture is taken");
        core.fx_textures[at] = demo_fx_record(boss_palette, int32_t(bank.size()), 8, 8);
        bank.insert(bank.end(), 64, uint8_t{0});
    }
    // With `barrier`, the level-15 barrier's shimmer texture
    // (D::kRaroviBarrierTexture): 8 x 8 texels of kRaroviBarrierColour.
    if (barrier) {
        const auto& c = D::kRaroviBarrierColour;
        const int32_t barrier_palette = int32_t(bank.size());
        const std::vector<uint8_t> barrier_bytes = ft::console_palette(std::vector<ft::Rgba>{{c[0], c[1], c[2], 0x80}});
        bank.insert(bank.end(), barrier_bytes.begin(), barrier_bytes.end());
        const size_t at = size_t(D::kRaroviBarrierTexture);
        while (core.fx_textures.size() <= at) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures[at].bytes != demo_fx_record(-1, -1, 0, 0).bytes)
            throw std::logic_error("demo level: the barrier's FX texture is taken");
        core.fx_textures[at] = demo_fx_record(barrier_palette, int32_t(bank.size()), 8, 8);
        bank.insert(bank.end(), 64, uint8_t{0});
    }
    // With `wave`, the level-15 wave pool's texture (D::kRaroviWaveTexture):
    // 8 x 8 texels, squares of 4 x 4 in the two kRaroviWaveColours.
    if (wave) {
        std::vector<ft::Rgba> colours;
        for (const auto& c : D::kRaroviWaveColours) colours.push_back({c[0], c[1], c[2], 0x80});
        const int32_t wave_palette = int32_t(bank.size());
        const std::vector<uint8_t> wave_bytes = ft::console_palette(colours);
        bank.insert(bank.end(), wave_bytes.begin(), wave_bytes.end());
        const size_t at = size_t(D::kRaroviWaveTexture);
        while (core.fx_textures.size() <= at) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures[at].bytes != demo_fx_record(-1, -1, 0, 0).bytes)
            throw std::logic_error("demo level: the wave pool's FX texture is taken");
        core.fx_textures[at] = demo_fx_record(wave_palette, int32_t(bank.size()), 8, 8);
        for (size_t y = 0; y < 8; ++y)
            for (size_t x = 0; x < 8; ++x) bank.push_back(uint8_t((x / 4 + y / 4) % 2));
    }
    // With `field`, the level-16 FX texture that the force field's beams and
    // the conveyor's glow name: 8 x 8 white texels, so they show in their
    // own colours; its record must still be empty.
    if (field) {
        const std::vector<ft::Rgba> white = {{255, 255, 255, 0x80}};
        const int32_t field_palette = int32_t(bank.size());
        const std::vector<uint8_t> field_bytes = ft::console_palette(white);
        bank.insert(bank.end(), field_bytes.begin(), field_bytes.end());
        const size_t at = size_t(game::kOtherLevelFxTexture);
        while (core.fx_textures.size() <= at) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
        if (core.fx_textures[at].bytes != demo_fx_record(-1, -1, 0, 0).bytes)
            throw std::logic_error("demo level: the force field's and the conveyor's FX texture is taken");
        core.fx_textures[at] = demo_fx_record(field_palette, int32_t(bank.size()), 8, 8);
        bank.insert(bank.end(), 64, uint8_t{0});
    }
    // With `zideva_barriers`, the level-18 field's and fan's FX textures
    // (D::kZidevaFieldTexture, D::kZidevaFanBladeTexture,
    // D::kZidevaFanHubTexture): 8 x 8 white texels each, so the bands, the
    // blades and the hub show in their vertex colours; their records must
    // still be empty. With `zideva_ring` alone, D::kZidevaFieldTexture
    // only, which the ring bomb's wall is drawn with.
    if (zideva_barriers || zideva_ring) {
        const std::vector<ft::Rgba> white = {{255, 255, 255, 0x80}};
        const int32_t barrier_palette = int32_t(bank.size());
        const std::vector<uint8_t> barrier_bytes = ft::console_palette(white);
        bank.insert(bank.end(), barrier_bytes.begin(), barrier_bytes.end());
        std::vector<uint16_t> whites = {D::kZidevaFieldTexture};
        if (zideva_barriers) whites.insert(whites.end(), {D::kZidevaFanBladeTexture, D::kZidevaFanHubTexture});
        for (const uint16_t t : whites) {
            while (core.fx_textures.size() <= t) core.fx_textures.push_back(demo_fx_record(-1, -1, 0, 0));
            if (core.fx_textures[t].bytes != demo_fx_record(-1, -1, 0, 0).bytes)
                throw std::logic_error("demo level: a level-18 barrier's FX texture is taken");
            core.fx_textures[t] = demo_fx_record(barrier_palette, int32_t(bank.size()), 8, 8);
            bank.insert(bank.end(), 64, uint8_t{0});
        }
    }
    core.set_block(ft::CoreBlockField::FxBank, bank);
}

// The class records' texture slots: the hero's four, one for each moby
// class; and the particle definitions.
void edit_core(ft::CoreWriter& core, DemoSeaKind kind, bool wrench_model, bool rope_texture, bool ring_texture,
               bool menu_art, bool canvas_colours, bool glow_texture = false, bool beast_textures = false,
               bool laser_texture = false, bool beam_texture = false, bool trail_texture = false,
               bool hologram_textures = false, bool boss_beam_texture = false, bool barrier_texture = false,
               bool wave_texture = false, bool field_texture = false, bool strips_texture = false,
               bool zideva_barrier_textures = false, bool zideva_ring_texture = false) {
    core.part_defs = demo_particle_definitions();
    add_demo_particle_textures(core);
    // The Roridev's model joins the level's gadget classes.
    const std::vector<uint8_t> roridev = roridev_class();
    core.add_moby_class(D::kRoridevModelClass, roridev);
    add_packed_gadget(core, D::kRoridevModelClass, roridev);
    add_demo_sea_pictures(core, kind, rope_texture, ring_texture, menu_art, canvas_colours, glow_texture,
                          beast_textures, laser_texture, beam_texture, trail_texture, hologram_textures,
                          boss_beam_texture, barrier_texture, wave_texture, field_texture, strips_texture,
                          zideva_barrier_textures, zideva_ring_texture);
    for (auto& record : core.moby_classes) {
        int32_t id = 0;
        std::memcpy(&id, record.bytes.data() + 4, 4);
        if (id == 0) {
            for (uint8_t s = 0; s < 4; ++s) record.bytes[16 + s] = s;
            continue;
        }
        // The wrench's model wears the texture after the placed classes'.
        if (id == D::kWrenchClass && wrench_model) record.bytes[16] = uint8_t(4 + D::kMobyCount);
        const auto k = std::find(D::kMobyClasses.begin(), D::kMobyClasses.end(), id);
        if (k != D::kMobyClasses.end()) record.bytes[16] = uint8_t(4 + (k - D::kMobyClasses.begin()));
        // The bolt classes beyond 13 wear class 13's texture.
        if (id >= 14 && id <= 16) record.bytes[16] = uint8_t(4 + kBoltModel);
        // The crate wears the brown of class 577.
        if (id == D::kCrateClass) record.bytes[16] = uint8_t(4 + 7);
        // The gold bolt wears the yellow of class 13.
        if (id == D::kGoldBoltClass) record.bytes[16] = uint8_t(4 + kBoltModel);
        // The lift wears the grey of class 153, the door the blue of class 726.
        if (id == D::kLiftClass) record.bytes[16] = uint8_t(4 + 6);
        if (id == D::kDoorClass) record.bytes[16] = uint8_t(4 + 8);
        // The breakable wears the green of class 724.
        if (id == D::kBreakableClass) record.bytes[16] = uint8_t(4 + 3);
        // The checkpoint wears the colour of class 806, the spinner class 153's grey.
        if (id == D::kCheckpointClass) record.bytes[16] = uint8_t(4 + 4);
        if (id == D::kSpinnerClass) record.bytes[16] = uint8_t(4 + 6);
        if (id == D::kShootableClass || id == D::kAirTrafficClass) record.bytes[16] = uint8_t(4 + 0);
        // The explosive crate wears the red of class 774.
        if (id == D::kExplosiveCrateClass) record.bytes[16] = uint8_t(4 + 9);
        // The emitter's post, class 153's grey.
        if (id == D::kEmitterClass) record.bytes[16] = uint8_t(4 + 6);
        // The lock's pad, class 726's blue.
        if (id == D::kLockClass) record.bytes[16] = uint8_t(4 + 8);
        // The level-2 lift's plate, class 153's grey.
        if (id == D::kVazeraLiftClass) record.bytes[16] = uint8_t(4 + 6);
        // The toad, the green of class 724.
        if (id == D::kToadClass) record.bytes[16] = uint8_t(4 + 3);
        // The flame guard, the red of class 774.
        if (id == D::kFireGuardClass) record.bytes[16] = uint8_t(4 + 9);
        // The sand shark, class 726's blue.
        if (id == D::kSandSharkClass) record.bytes[16] = uint8_t(4 + 8);
        // The cannon, class 153's grey.
        if (id == D::kCannonClass) record.bytes[16] = uint8_t(4 + 6);
    }
}

// The parked ship: a hull of 2 x 1 x 0.5 units with the two sequences the
// ship's start asks for.
std::vector<uint8_t> ship_class() {
    ClassOfBoxes c;
    c.boxes = {{{-1024, -512, 0}, {1024, 512, 512}, 0, 0}};
    c.joints = 1;
    c.sequences = 2;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 256, 1200};
    return class_of_boxes(c);
}

// The particle emitter's post: a box of 0.5 x 0.5 x 0.75 units on one
// joint that does not move, so that the captures see it alike in every frame.
std::vector<uint8_t> emitter_post_class() {
    ClassOfBoxes c;
    c.boxes = {{{-256, -256, 0}, {256, 256, 768}, 0, 0}};
    c.joints = 1;
    c.sequences = 2;
    c.frames = 2;
    c.scale = 1.0f;
    c.sphere = {0, 0, 384, 1024};
    return class_of_boxes(c);
}

SyntheticLevelSpec demo_spec(const DemoVariant& variant) {
    const DemoSeaKind kind = variant.sea;
    const DemoTarget target = variant.target;
    const bool sized_frames = variant.hero_page || variant.menu_frames == DemoMenuFrames::kSized;
    const bool frames = variant.menu_frames == DemoMenuFrames::kPresent || sized_frames;
    const bool sound = variant.sound;
    const bool ambience = sound && variant.ambience;
    const bool vazera_lift = variant.vazera_lift;
    SyntheticLevelSpec spec;
    const std::vector<DemoFace> faces = demo_level_faces();
    const auto groups = fragment_groups(faces);
    for (size_t i = 0; i < groups.size(); ++i) spec.tfrag_specs.push_back(demo_fragment(groups[i], i));
    spec.tfrags = spec.tfrag_specs.size();
    spec.textures = 4;
    spec.texture_side = 16;
    spec.texture_mips = {1};
    // Palette colour c is (c, 255 - c, 0x40): a green floor, a blue-green
    // pool, brown walls and red raised tops.
    spec.texture_bases = {16, 64, 128, 200};
    spec.lod_scale = 16.0f;
    spec.occlusion = false;
    std::vector<DemoFace> solid = faces;
    if (variant.magnet_floor)
        for (DemoFace& f : solid) {
            const float x = (f.lo[0] + f.hi[0]) / 2, y = (f.lo[1] + f.hi[1]) / 2;
            if (f.axis == 2 && f.surface == kDemoFloorSurface && f.at == D::kFloorHeight &&
                inside(x, y, D::kMagnetFloorMin, D::kMagnetFloorMax))
                f.surface = kDemoMagnetSurface;
        }
    if (variant.zaduvo_pack)
        for (DemoFace& f : solid) {
            const float x = (f.lo[0] + f.hi[0]) / 2, y = (f.lo[1] + f.hi[1]) / 2;
            if (f.axis == 2 && f.surface == kDemoFloorSurface && f.at == D::kFloorHeight &&
                inside(x, y, D::kZaduvoPackDeadlyMin, D::kZaduvoPackDeadlyMax))
                f.surface = kDemoDeadlySurface;
        }
    // The race's deck: ground at its top, south of the floor.
    if (variant.vazida_race) {
        const auto& c = D::kVazidaRaceDeckCentre;
        const auto& h = D::kVazidaRaceDeckHalf;
        solid.push_back({2, true, D::kVazidaRaceDeckTop, {c[0] - h[0], c[1] - h[1]}, {c[0] + h[0], c[1] + h[1]},
                         kDemoFloorSurface, kTopTexture});
    }
    // The drone's rail deck: ground at its top, far off the floor.
    if (variant.vazida_drone_rail) {
        const auto& c = D::kVazidaDroneRailDeckCentre;
        const auto& h = D::kVazidaDroneRailDeckHalf;
        solid.push_back({2, true, D::kVazidaDroneRailDeckTop, {c[0] - h[0], c[1] - h[1]}, {c[0] + h[0], c[1] + h[1]},
                         kDemoFloorSurface, kTopTexture});
    }
    spec.collision_block = ft::collision_block(collision_mesh_bytes(solid), hero_section_bytes(demo_hero_section_faces()));
    spec.death_height = D::kDeathHeight;
    spec.background = {0x30, 0x50, 0x70};
    spec.fog_colour = {120, 140, 160};
    spec.fog_near = 40960;
    spec.fog_far = 262144;
    if (variant.canvas_colours) spec.fog_far_value = DemoCanvasColours::kFogFarValue;
    spec.point_lights = 1;
    spec.directional_lights = 4;
    spec.fog_zones = 2;
    spec.ties = D::kTiePlaces.size();
    spec.shrubs = D::kShrubPlaces.size();
    spec.sky = true;
    spec.sky_star_records = 8;
    spec.hand_items = true;
    spec.attached_items = true;  // the vure redar, the back pack and Zinko
    spec.camera_records = 2;
    spec.hud = true;  // the HUD's header and fonts
    spec.hud_pictures = true;  // and its frames' pictures
    spec.hud_menu_art = variant.menu_art;
    // The placed classes (the moby section itself is written by edit_gameplay).
    spec.placed_mobys.push_back({0, 0, 0, 0, 0, 0, -1, -1});
    for (size_t k = 0; k < D::kMobyCount; ++k)
        spec.placed_mobys.push_back({int32_t(D::kMobyClasses[k]), 0, int32_t(k + 1), 0, 0, 0, -1, -1});
    spec.class_blocks[0] = hero_class(sound, ambience, variant.magnet_floor, variant.long_comet);  // his footfalls sound with the level's sounds
    spec.class_blocks[D::kWrenchClass] = wrench_class(variant.wrench_model);
    if (ambience) {
        spec.class_blocks[0] = with_demo_class_sounds(0, spec.class_blocks[0]);
        spec.class_blocks[D::kWrenchClass] = with_demo_class_sounds(D::kWrenchClass, spec.class_blocks[D::kWrenchClass]);
    }
    for (size_t k = 0; k < D::kMobyCount; ++k) spec.class_blocks[int32_t(D::kMobyClasses[k])] = moby_class(k);
    // Classes 14 to 16 are shaped like class 13 (placed moby 2).
    for (const uint16_t c : D::kBoltClasses) {
        if (spec.class_blocks.contains(int32_t(c))) continue;
        spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(c)] = moby_class(kBoltModel);
    }
    if (ambience)
        for (const uint16_t c : D::kBoltClasses)
            spec.class_blocks[int32_t(c)] = with_demo_class_sounds(int32_t(c), spec.class_blocks[int32_t(c)]);
    spec.placed_mobys.push_back({int32_t(D::kCrateClass), 0, 0, 0, 0, 0, -1, -1});
    const std::vector<uint8_t> crate = crate_class(false, variant.outward_boxes);
    spec.class_blocks[int32_t(D::kCrateClass)] = sound ? with_class_sound(crate, demo_crash_def()) : crate;
    spec.placed_mobys.push_back({int32_t(D::kGoldBoltClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kGoldBoltClass)] = moby_class(kBoltModel);
    spec.placed_mobys.push_back({int32_t(D::kLiftClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kLiftClass)] =
        ambience ? with_demo_class_sounds(D::kLiftClass, moby_class(6)) : moby_class(6);
    spec.placed_mobys.push_back({int32_t(D::kDoorClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kDoorClass)] = moby_class(8);
    spec.placed_mobys.push_back({int32_t(D::kBreakableClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kBreakableClass)] = crate_class(false, variant.outward_boxes);
    add_common_object_classes(spec, target, variant.mine_target, variant.outward_boxes);
    // The moby textures: the hero's four, then one per placed moby class.
    for (const auto& c : D::kHeroColours) spec.moby_texture_colours.push_back(c);
    for (const auto& c : D::kMobyColours) spec.moby_texture_colours.push_back(c);
    if (variant.wrench_model) spec.moby_texture_colours.push_back(D::kWrenchColour);
    const auto held_item_texture = uint8_t(spec.moby_texture_colours.size());
    if (variant.held_item_model) spec.moby_texture_colours.push_back(D::kHeldItemColour);
    // The water: the manager's and the strip class's mobys, and the FX
    // textures the water is drawn with.
    spec.placed_mobys.push_back({int32_t(D::kRippleZonesClass), 0, 0, 0, 0, 0, -1, -1});
    spec.placed_mobys.push_back({int32_t(D::kWaterStripClass), 0, 0, 0, 0, 0, -1, -1});
    // The particle emitter's post.
    spec.placed_mobys.push_back({int32_t(D::kEmitterClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kEmitterClass)] = emitter_post_class();
    // The sea's moby, which draws nothing of its own.
    spec.placed_mobys.push_back(
        {int32_t(demo_sea_class(kind)), 0, 0, 0, 0, 0, -1, -1});
    // The point light's class, with no model; the glow of the wreck's blast
    // is a moby of the same class, so the level without the placed light
    // keeps it.
    spec.placed_mobys.push_back({int32_t(D::kPointLightClass), 0, 0, 0, 0, 0, -1, -1});
    // The lock's pad.
    spec.placed_mobys.push_back({int32_t(D::kLockClass), 0, 0, 0, 0, 0, -1, -1});
    spec.class_blocks[int32_t(D::kLockClass)] = lock_pad_class(variant.outward_boxes);
    // The wreck's class, with no model.
    spec.placed_mobys.push_back({int32_t(D::kWreckClass), 0, 0, 0, 0, 0, -1, -1});
    // The level-2 lift's plate.
    if (vazera_lift) {
        spec.placed_mobys.push_back({int32_t(D::kVazeraLiftClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazeraLiftClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The stop lift's plate and its two parts, small boxes.
    if (variant.stop_lift) {
        spec.placed_mobys.push_back({int32_t(D::kStopLiftClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kStopLiftClass)] = lift_plate_class(variant.outward_boxes);
        for (const uint16_t part : D::kStopLiftPartClasses) {
            spec.placed_mobys.push_back({int32_t(part), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(part)] = small_box_class(0.5f);
        }
    }
    // The booths' boxes (drawn only: the hero walks into them).
    if (variant.booths) {
        spec.placed_mobys.push_back({int32_t(D::kBoothClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kBoothClass)] = small_box_class(1.0f);
    }
    // The seller's box (drawn only).
    if (variant.item_seller) {
        spec.placed_mobys.push_back({int32_t(D::kSellerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kSellerClass)] = small_box_class(1.0f);
    }
    // The helmet's box and the drip's.
    if (variant.helmet) {
        spec.placed_mobys.push_back({int32_t(D::kHelmetClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kHelmetClass)] = small_box_class(D::kHelmetSide);
    }
    if (variant.drip) {
        spec.placed_mobys.push_back({int32_t(D::kDripClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDripClass)] = small_box_class(0.25f);
    }
    // The wandering light's class, with no model.
    if (variant.wandering_light)
        spec.placed_mobys.push_back({int32_t(D::kWanderingLightClass), 0, 0, 0, 0, 0, -1, -1});
    // The Roridev shot's box.
    if (variant.shot_class) {
        spec.placed_mobys.push_back({int32_t(D::kBlasterShotClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kBlasterShotClass)] = small_box_class(0.25f);
    }
    // The swing arm's box and the dispensers'.
    if (variant.swing_arm) {
        spec.placed_mobys.push_back({int32_t(D::kSwingArmClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kSwingArmClass)] = small_box_class(1.0f);
    }
    if (variant.dispensers) {
        spec.placed_mobys.push_back({int32_t(D::kDispenserClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDispenserClass)] = small_box_class(D::kHelmetSide);
    }
    // The beamer and its beams' manager (a small box).
    if (variant.beamer) {
        spec.placed_mobys.push_back({int32_t(D::kBeamerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kBeamerClass)] = beamer_class();
        spec.placed_mobys.push_back({int32_t(D::kBeamManagerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kBeamManagerClass)] = small_box_class(0.3f);
    }
    // The carrier, its turrets, its ships and the turrets' shot: boxes.
    if (variant.carrier) {
        for (const auto& [c, side] : {std::pair{D::kCarrierClass, 3.0f}, std::pair{D::kCarrierTurretClass, 0.5f},
                                      std::pair{D::kCarrierShipClass, 1.0f}, std::pair{D::kCarrierEscortClass, 1.0f},
                                      std::pair{D::kCarrierShotClass, 0.2f}}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(side);
        }
    }
    // The prize's box.
    if (variant.vazera_prize) {
        spec.placed_mobys.push_back({int32_t(D::kVazeraPrizeClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazeraPrizeClass)] = small_box_class(D::kVazeraPrizeSide);
    }
    // The map pickup's box.
    if (variant.map_pickup) {
        spec.placed_mobys.push_back({int32_t(D::kMapPickupClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kMapPickupClass)] = small_box_class(D::kMapPickupSide);
    }
    // The pulse lights' tiny box.
    if (variant.pulse_lights) {
        spec.placed_mobys.push_back({int32_t(D::kPulseLightClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kPulseLightClass)] = small_box_class(D::kPulseLightSide);
    }
    // The escape controller's small box.
    if (variant.escape) {
        spec.placed_mobys.push_back({int32_t(D::kEscapeClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kEscapeClass)] = small_box_class(0.25f);
    }
    // The cart's plate, which carries the hero, and the rail bot's box.
    if (variant.voruziz_cart) {
        spec.placed_mobys.push_back({int32_t(D::kVoruzizCartClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizCartClass)] = lift_plate_class(variant.outward_boxes);
        spec.placed_mobys.push_back({int32_t(D::kVoruzizRailBotClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizRailBotClass)] = demo_voruziz_rail_bot_class();
    }
    // The pad's plate, the lift's and the ribbon zone's unseen boxes, the
    // steps' boxes.
    if (variant.voruziz_cart_machinery) {
        spec.placed_mobys.push_back({int32_t(D::kVoruzizPadClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizPadClass)] = demo_voruziz_pad_class();
        for (const uint16_t c : {D::kVoruzizLiftClass, D::kVoruzizRibbonsClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.01f);
        }
        spec.placed_mobys.push_back({int32_t(D::kVoruzizLiftStepClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizLiftStepClass)] = small_box_class(1.5f);
    }
    // The tank's box.
    if (variant.zurorad_tank) {
        spec.placed_mobys.push_back({int32_t(D::kZuroradTankClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZuroradTankClass)] = demo_zurorad_tank_class();
        for (const uint16_t c : D::kZuroradRubbleClasses) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.3f);
        }
    }
    // The gadgetbot's box, and its bubble's and marker's, which it spawns.
    if (variant.main_road) {
        spec.placed_mobys.push_back({int32_t(D::kGadgetbotClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kGadgetbotClass)] = demo_gadgetbot_class();
        spec.placed_mobys.push_back({int32_t(D::kGadgetbotBubbleClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kGadgetbotBubbleClass)] = small_box_class(0.9f);
        spec.placed_mobys.push_back({int32_t(D::kGadgetbotMarkerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kGadgetbotMarkerClass)] = small_box_class(0.2f);
        spec.placed_mobys.push_back({int32_t(D::kShuttleClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kShuttleClass)] = lift_plate_class(variant.outward_boxes);
        if (variant.main_road_merge)
            for (const auto& [c, side] : {std::pair{D::kControlLiftClass, 0.5f}, std::pair{D::kRobotBodyClass, 0.5f},
                                          std::pair{D::kGadgetbotPadClass, 0.3f}}) {
                spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
                spec.class_blocks[int32_t(c)] = small_box_class(side);
            }
    }
    // The troopers' boxes and their shots'.
    if (variant.ravazi_troopers) {
        spec.placed_mobys.push_back({int32_t(D::kRavaziTrooperClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRavaziTrooperClass)] = demo_ravazi_trooper_class();
        spec.placed_mobys.push_back({int32_t(D::kRavaziTrooperShotClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRavaziTrooperShotClass)] = small_box_class(0.3f);
    }
    // The beast's and the creature's boxes, its globs' and its rings'.
    if (variant.zezadu_beast) {
        spec.placed_mobys.push_back({int32_t(D::kZezaduBeastClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZezaduBeastClass)] = demo_zezadu_beast_class();
        spec.placed_mobys.push_back({int32_t(D::kZezaduSwampClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZezaduSwampClass)] = demo_zezadu_swamp_class();
        // The beast's globs, and its shock rings, whose model is a speck (a
        // ring's scale is its radius; its band is drawn as an effect).
        spec.placed_mobys.push_back({int32_t(D::kZezaduGlobClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZezaduGlobClass)] = small_box_class(0.3f);
        spec.placed_mobys.push_back({int32_t(D::kZezaduRingClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZezaduRingClass)] = small_box_class(0.004f);
        // Its floats' plates.
        if (variant.zezadu_floats) {
            for (const uint16_t c : {D::kZezaduFloatClass, D::kZezaduBeastPlatformClass}) {
                spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
                spec.class_blocks[int32_t(c)] = lift_plate_class(variant.outward_boxes);
            }
        }
    }
    // The path spawner's small box and its platforms' plates, which carry the hero.
    if (variant.ravazi_path_platforms) {
        spec.placed_mobys.push_back({int32_t(D::kRavaziPathSpawnerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRavaziPathSpawnerClass)] = small_box_class(D::kHelmetSide);
        spec.placed_mobys.push_back({int32_t(D::kRavaziPathPlatformClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRavaziPathPlatformClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The train's plates (its engine, its car and its hidden runner) and
    // its look-at's small box.
    if (variant.ravazi_train) {
        spec.placed_mobys.push_back({int32_t(D::kRavaziTrainClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRavaziTrainClass)] = lift_plate_class(variant.outward_boxes);
        spec.placed_mobys.push_back({int32_t(D::kRavaziTrainLookClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRavaziTrainLookClass)] = small_box_class(D::kHelmetSide);
    }
    // The hover ship's box.
    if (variant.ravazi_hover_ship) {
        spec.placed_mobys.push_back({int32_t(D::kRavaziHoverShipClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRavaziHoverShipClass)] = small_box_class(2.0f);
    }
    // The drifters' small boxes.
    if (variant.dedaza_drifters) {
        spec.placed_mobys.push_back({int32_t(D::kDedazaDrifterClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDedazaDrifterClass)] = small_box_class(D::kHelmetSide);
    }
    // The level-4 pickup's small box and its checkpoint moby's.
    if (variant.dedaza_pickup) {
        spec.placed_mobys.push_back({int32_t(D::kDedazaPickupClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDedazaPickupClass)] = small_box_class(D::kHelmetSide);
        spec.placed_mobys.push_back({int32_t(D::kDedazaCheckpointClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDedazaCheckpointClass)] = small_box_class(D::kHelmetSide);
    }
    // The breakable's four tiers, boxes smaller tier by tier, and its chunks' specks.
    if (variant.zaduvo_breakables) {
        for (size_t k = 0; k < D::kZaduvoTierSides.size(); ++k) {
            const int32_t c = int32_t(D::kZaduvoTierClass + k);
            spec.placed_mobys.push_back({c, 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[c] = small_box_class(D::kZaduvoTierSides[k]);
        }
        for (int32_t c : {int32_t(D::kZaduvoChunkClass), int32_t(D::kZaduvoChunkClass + 1)}) {
            spec.placed_mobys.push_back({c, 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[c] = small_box_class(0.2f);
        }
    }
    // The pack biters' model.
    if (variant.zaduvo_pack) {
        spec.placed_mobys.push_back({int32_t(D::kZaduvoPackClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZaduvoPackClass)] = demo_zaduvo_pack_class();
    }
    // The meteor controller's box.
    if (variant.zaduvo_meteors) {
        spec.placed_mobys.push_back({int32_t(D::kZaduvoMeteorClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZaduvoMeteorClass)] = small_box_class(0.5f);
    }
    // The raft's plate, which carries the hero.
    if (variant.zaduvo_raft) {
        spec.placed_mobys.push_back({int32_t(D::kZaduvoRaftClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZaduvoRaftClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The ferry's box.
    if (variant.ravazi_ferry) {
        spec.placed_mobys.push_back({int32_t(D::kRavaziFerryClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRavaziFerryClass)] = small_box_class(2.0f);
    }
    // The flock leader's box and its members' smaller ones.
    if (variant.dedaza_flock) {
        spec.placed_mobys.push_back({int32_t(D::kDedazaFlockLeaderClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDedazaFlockLeaderClass)] = small_box_class(D::kDedazaFlockLeaderSide);
        if (!variant.dedaza_flock_members_unloaded) {
            spec.placed_mobys.push_back({int32_t(D::kDedazaFlockMemberClass), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(D::kDedazaFlockMemberClass)] = small_box_class(D::kDedazaFlockMemberSide);
        }
    }
    // The lift's and the floats' plates, which carry the hero.
    if (variant.zezadu_rides) {
        for (const uint16_t c : {D::kZezaduLiftClass, D::kZezaduFloatClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = lift_plate_class(variant.outward_boxes);
        }
    }
    // The battle's models: the turret a box, its barrels long thin boxes, the
    // gunships and their parts boxes of ten joints, the drone (and bomber)
    // and the infantry small boxes.
    if (variant.zurorad_battle) {
        const auto add = [&spec](uint16_t c, std::vector<uint8_t> model) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = std::move(model);
        };
        add(D::kZuroradTurretClass, small_box_class(2.0f));
        add(D::kZuroradBarrelClass, small_box_class(0.4f));
        add(D::kZuroradGunshipClasses[0], demo_zurorad_gunship_class(3.0f));
        add(D::kZuroradGunshipClasses[1], demo_zurorad_gunship_class(2.0f));
        add(D::kZuroradGunshipClasses[2], demo_zurorad_gunship_class(1.5f));
        for (const uint16_t c : D::kZuroradGunshipPartClasses) add(c, demo_zurorad_gunship_class(0.5f));
        add(D::kZuroradDroneClass, small_box_class(0.6f));
        add(D::kZuroradHopGunnerClass, small_box_class(0.8f));
        add(D::kZuroradHopGunClass, small_box_class(0.2f));
        add(D::kZuroradHopShotClass, small_box_class(0.1f));
        add(D::kZuroradGrenadierClass, small_box_class(0.8f));
        add(D::kZuroradZapperClass, small_box_class(0.5f));
    }
    // The level-4 units' models: the holder, crank and slider small boxes,
    // the float's plate on three joints, the brawler's box on eight.
    if (variant.dedaza_units) {
        for (const uint16_t c : {D::kDedazaHolderClass, D::kDedazaCrankClass, D::kDedazaSliderClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = demo_dedaza_box_class(0.6f, 1, 2);
        }
        spec.placed_mobys.push_back({int32_t(D::kDedazaFloatClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDedazaFloatClass)] = demo_dedaza_float_class(variant.outward_boxes);
        spec.placed_mobys.push_back({int32_t(D::kDedazaBrawlerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDedazaBrawlerClass)] = demo_dedaza_brawler_class();
    }
    // The riser's plate.
    if (variant.ravazi_riser) {
        spec.placed_mobys.push_back({int32_t(D::kRavaziRiserClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRavaziRiserClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The conveyor's, the mines' and the shells' boxes and the launcher's
    // model; the ferry's plate, which carries the hero, and the grenadier's
    // box.
    if (variant.zezadu_hazards) {
        const std::array<std::pair<uint16_t, float>, 3> boxes = {
            {{D::kZezaduConveyorClass, 1.0f}, {D::kZezaduConveyorMineClass, 0.8f}, {D::kZezaduLauncherShellClass, 0.4f}}};
        for (const auto& [c, side] : boxes) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(side);
        }
        spec.placed_mobys.push_back({int32_t(D::kZezaduLauncherClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZezaduLauncherClass)] = demo_zezadu_launcher_class();
    }
    if (variant.zurorad_ferry) {
        spec.placed_mobys.push_back({int32_t(D::kZuroradFerryClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZuroradFerryClass)] = lift_plate_class(variant.outward_boxes);
        spec.placed_mobys.push_back({int32_t(D::kZuroradGrenadierClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZuroradGrenadierClass)] = small_box_class(0.8f);
    }
    // The falling weather's small box.
    if (variant.zurorad_weather) {
        spec.placed_mobys.push_back({int32_t(D::kZuroradWeatherClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZuroradWeatherClass)] = small_box_class(0.3f);
    }
    // The level-7 mover's small box.
    if (variant.zezadu_mover) {
        spec.placed_mobys.push_back({int32_t(D::kZezaduMoverClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZezaduMoverClass)] = small_box_class(0.8f);
    }
    // The level-5 hoverboard's small box.
    if (variant.rorive_board) {
        spec.placed_mobys.push_back({int32_t(D::kRoriveBoardClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveBoardClass)] = small_box_class(0.8f);
    }
    // The small level-7 props: the float a plate that carries its rider,
    // the swing and the class switch small boxes, the breakable the box the
    // wrench strikes, and the class the switch shows a bigger box.
    if (variant.zezadu_props) {
        const auto add = [&spec](uint16_t c, std::vector<uint8_t> model) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = std::move(model);
        };
        add(D::kZezaduSinkingFloatClass, lift_plate_class(variant.outward_boxes));
        add(D::kZezaduSwingClass, small_box_class(0.8f));
        add(D::kZezaduBreakableClass, demo_zurorad_mine_class());
        add(D::kZezaduClassSwitchClass, small_box_class(0.5f));
        add(D::kZezaduClassSwitchShown, small_box_class(1.5f));
        add(D::kZezaduLockLiftClass, lift_plate_class(variant.outward_boxes));
    }
    // The level-8 flame's tiny box, the grind mine's box.
    if (variant.zurorad_units) {
        spec.placed_mobys.push_back({int32_t(D::kZuroradFlameClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZuroradFlameClass)] = small_box_class(0.1f);
        spec.placed_mobys.push_back({int32_t(D::kZuroradMineClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZuroradMineClass)] = demo_zurorad_mine_class();
        for (const uint16_t c : D::kZuroradTalkerClasses) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = demo_zurorad_talker_class();
        }
    }
    // The gates' tiny box (they are seen by their beams) and the switch's.
    if (variant.rorive_laser_gates) {
        spec.placed_mobys.push_back({int32_t(D::kLaserGateClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kLaserGateClass)] = small_box_class(0.1f);
        spec.placed_mobys.push_back({int32_t(D::kLaserSwitchClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kLaserSwitchClass)] = small_box_class(0.3f);
    }
    // The barriers', the glass controller's and the pane's small boxes.
    if (variant.ririz_barriers)
        for (const uint16_t c : {D::kRirizBarrierClass, D::kRirizGlassControllerClass, D::kRirizGlassPaneClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.3f);
        }
    // The riders' boxes on their three glow joints, the breather's box with
    // the sequences it plays.
    if (variant.rorive_riders) {
        spec.placed_mobys.push_back({int32_t(D::kRoriveRiderClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveRiderClass)] = demo_dedaza_box_class(D::kRoriveRiderSide, 3, 1);
        spec.placed_mobys.push_back({int32_t(D::kRoriveBreatherClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveBreatherClass)] = demo_dedaza_box_class(D::kRoriveBreatherSide, 1, 8);
    }
    // The level-5 lift pad's plate.
    if (variant.rorive_lift_pad) {
        spec.placed_mobys.push_back({int32_t(D::kRoriveLiftPadClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveLiftPadClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The rocking platform's plate and its prop's small box.
    if (variant.rorive_rocking) {
        spec.placed_mobys.push_back({int32_t(D::kRoriveRockingClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveRockingClass)] = lift_plate_class(variant.outward_boxes);
        spec.placed_mobys.push_back({int32_t(D::kRoriveRockingPropClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveRockingPropClass)] = small_box_class(0.3f);
    }
    // The spouts' tiny box (they are seen by their droplets) and the switch's.
    if (variant.rorive_spouts) {
        spec.placed_mobys.push_back({int32_t(D::kRoriveSpoutClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveSpoutClass)] = small_box_class(0.1f);
        spec.placed_mobys.push_back({int32_t(D::kRoriveSpoutSwitchClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveSpoutSwitchClass)] = small_box_class(0.3f);
    }
    // The thrower's box of seven long sequences, and its orb's small box.
    if (variant.dadurude_thrower) {
        spec.placed_mobys.push_back({int32_t(D::kDadurudeThrowerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDadurudeThrowerClass)] =
            demo_box_class_frames(D::kDadurudeThrowerSide, 7, D::kDadurudeThrowerFrames);
        spec.placed_mobys.push_back({int32_t(D::kDadurudeThrowerOrbClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDadurudeThrowerOrbClass)] = small_box_class(0.3f);
    }
    // The turret's and its shell's small boxes.
    if (variant.rerer_turret) {
        spec.placed_mobys.push_back({int32_t(D::kRererTurretClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRererTurretClass)] = small_box_class(0.3f);
        spec.placed_mobys.push_back({int32_t(D::kRererShellClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRererShellClass)] = small_box_class(0.1f);
    }
    // The bot pads' small box.
    if (variant.ririz_bot_pads) {
        spec.placed_mobys.push_back({int32_t(D::kGadgetbotPadClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kGadgetbotPadClass)] = small_box_class(0.3f);
    }
    // The vendor's, the pads' and (with the warp) the trigger's and body
    // moby's small boxes.
    if (variant.dodiv_vendor) {
        std::vector<std::pair<uint16_t, float>> boxes = {{D::kDodivVendorClass, 0.3f}, {D::kDodivPadClass, 0.2f}};
        if (variant.dodiv_vendor_warp) {
            boxes.emplace_back(D::kDodivWarpClass, 0.1f);
            boxes.emplace_back(D::kDodivWarpBodyClass, 0.3f);
        }
        for (const auto& [c, side] : boxes) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(side);
        }
    }
    // The hatchery's box of four sequences, its children's small boxes, the
    // arc's and its post's.
    if (variant.rerer_hatchery) {
        spec.placed_mobys.push_back({int32_t(D::kRererHatcheryClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRererHatcheryClass)] = demo_box_class_frames(1.0f, 4, D::kRererHatcheryFrames);
        for (const uint16_t c : {D::kRererChildClass, D::kRererArcClass, D::kRererArcPostClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(c == D::kRererChildClass ? 0.5f : 0.2f);
        }
    }
    // The gunner, a box on seven joints with eleven sequences, its gun's and
    // its shot's small boxes.
    if (variant.rerer_gunners) {
        spec.placed_mobys.push_back({int32_t(D::kRererGunnerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRererGunnerClass)] = demo_dedaza_box_class(0.6f, 7, 11);
        for (const auto& [c, side] : {std::pair{D::kRererGunClass, 0.2f}, std::pair{D::kRererGunnerShotClass, 0.2f}}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(side);
        }
    }
    // The ring beast's box of nine sequences.
    if (variant.zidedi_ring_beast) {
        spec.placed_mobys.push_back({int32_t(D::kZidediRingBeastClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidediRingBeastClass)] = demo_box_class_frames(1.0f, 9, 20);
    }
    // The strips' and the curtain's small boxes.
    if (variant.rerer_lights)
        for (const uint16_t c : {D::kRererStripsClass, D::kRererCurtainClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.2f);
        }
    // The level-14 rail bot, a small box of seven joints, and the arc
    // manager, a small box.
    if (variant.voruziz_rail_bots) {
        spec.placed_mobys.push_back({int32_t(D::kVoruzizRailBotClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizRailBotClass)] = demo_voruziz_rail_bot_class();
        spec.placed_mobys.push_back({int32_t(D::kVoruzizArcManagerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizArcManagerClass)] = small_box_class(0.3f);
        spec.placed_mobys.push_back({int32_t(D::kVoruzizRailBedClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizRailBedClass)] = demo_voruziz_rail_bed_class();
    }
    // The transporter pads' plates and their arms' small boxes.
    if (variant.dadurude_transporters) {
        spec.placed_mobys.push_back({int32_t(D::kDadurudeTransporterClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDadurudeTransporterClass)] = lift_plate_class(variant.outward_boxes);
        spec.placed_mobys.push_back({int32_t(D::kDadurudeTransporterArmClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDadurudeTransporterArmClass)] = small_box_class(0.3f);
    }
    // The curtain's three tiny boxes.
    if (variant.dodiv_curtain)
        for (const uint16_t c : {D::kDodivCurtainClass, D::kDodivCurtainSheetClass, D::kDodivCurtainStrandsClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.05f);
        }
    // The ship's, the boss's and the fighters' boxes.
    if (variant.zidedi_ship) {
        spec.placed_mobys.push_back({int32_t(D::kZidediShipClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidediShipClass)] = small_box_class(0.5f);
        spec.placed_mobys.push_back({int32_t(D::kZidediBossClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidediBossClass)] = small_box_class(1.0f);
        spec.placed_mobys.push_back({int32_t(D::kZidediFighterClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidediFighterClass)] = small_box_class(0.3f);
    }
    // The director's, the combat ship's, the boss's, the hero's ship's, the
    // pod's and the fireballs' boxes and the lift's plate.
    if (variant.zidedi_arena) {
        for (const auto& [c, side] : std::array<std::pair<uint16_t, float>, 6>{{{D::kZidediArenaClass, 0.1f},
                                                                               {D::kZidediShipClass, 0.5f},
                                                                               {D::kZidediBossClass, 1.0f},
                                                                               {D::kZidediArenaHeroShipClass, 0.5f},
                                                                               {D::kZidediFirePodClass, 0.5f},
                                                                               {D::kZidediFireballClass, 0.2f}}}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(side);
        }
        spec.placed_mobys.push_back({int32_t(D::kZidediArenaLiftClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidediArenaLiftClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The level-11 combat ship's box.
    if (variant.dadurude_ship) {
        spec.placed_mobys.push_back({int32_t(D::kDadurudeShipClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDadurudeShipClass)] = small_box_class(0.5f);
    }
    // The level-11 door's, its panels', its zone's and the pickup's boxes.
    if (variant.dadurude_door) {
        spec.placed_mobys.push_back({int32_t(D::kDadurudeDoorClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDadurudeDoorClass)] = small_box_class(0.5f);
        spec.placed_mobys.push_back({int32_t(D::kDadurudeDoorPanelClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDadurudeDoorPanelClass)] = small_box_class(0.8f);
        spec.placed_mobys.push_back({int32_t(D::kRoriveSpoutSwitchClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveSpoutSwitchClass)] = small_box_class(0.3f);
        spec.placed_mobys.push_back({int32_t(D::kDadurudeHiddenPickupClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDadurudeHiddenPickupClass)] = small_box_class(0.3f);
    }
    // The level-12 checkpoint's tiny box.
    if (variant.rerer_checkpoint) {
        spec.placed_mobys.push_back({int32_t(D::kRererCheckpointClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRererCheckpointClass)] = small_box_class(0.1f);
    }
    // The guards' class, the station's box with its sequences and the shot's
    // small box.
    if (variant.rarovi_guards) {
        spec.placed_mobys.push_back({int32_t(D::kRaroviGuardClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviGuardClass)] = demo_rarovi_guard_class();
        spec.placed_mobys.push_back({int32_t(D::kRaroviAlarmClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviAlarmClass)] = demo_box_class_frames(0.6f, 12, 8);
        spec.placed_mobys.push_back({int32_t(D::kRaroviShotClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviShotClass)] = small_box_class(0.1f);
    }
    // The zapper's box of eight joints.
    if (variant.voruziz_hazards) {
        spec.placed_mobys.push_back({int32_t(D::kVoruzizZapperClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizZapperClass)] = demo_voruziz_zapper_class();
    }
    // The drone's box of eight joints; the small boxes of its bombs, pieces
    // and flash, of the zapper's debris and sparks; the lightning's and the
    // bolt's, too small to be seen.
    if (variant.voruziz_storm) {
        spec.placed_mobys.push_back({int32_t(D::kVoruzizDroneClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizDroneClass)] = demo_voruziz_zapper_class();
        for (const uint16_t c : {D::kVoruzizBombClass, D::kVoruzizDroneDebrisClass, D::kVoruzizDroneFlashClass,
                                 D::kVoruzizZapperDebrisClasses[0], D::kVoruzizZapperDebrisClasses[1],
                                 D::kVoruzizLightningClass, D::kVoruzizBoltClass}) {
            const bool unseen = c == D::kVoruzizLightningClass || c == D::kVoruzizBoltClass;
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(unseen ? 0.01f : 0.3f);
        }
    }
    // The sentry's box of eight joints.
    if (variant.voruziz_sentry) {
        spec.placed_mobys.push_back({int32_t(D::kVoruzizSentryClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVoruzizSentryClass)] = demo_voruziz_zapper_class();
    }
    // The logger's box and its partner's smaller one, both on fourteen
    // joints with fourteen sequences (the partner plays the logger's).
    if (variant.dedaza_logger) {
        spec.placed_mobys.push_back({int32_t(D::kDedazaLoggerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDedazaLoggerClass)] = demo_dedaza_box_class(1.0f, 14, 14);
        spec.placed_mobys.push_back({int32_t(D::kDedazaLoggerPartnerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDedazaLoggerPartnerClass)] = demo_dedaza_box_class(0.3f, 14, 14);
    }
    // The bomb dropper's class and its bomb's, small boxes.
    if (variant.rarovi_bombs) {
        spec.placed_mobys.push_back({int32_t(D::kRaroviBombDropperClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviBombDropperClass)] = small_box_class(0.1f);
        spec.placed_mobys.push_back({int32_t(D::kRaroviBombClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviBombClass)] = small_box_class(0.3f);
    }
    // The pool's and the trigger's boxes, too small to be seen; the floor
    // switch's pad, solid to the moby collision.
    if (variant.rarovi_pool) {
        for (const uint16_t c : {D::kRaroviPoolClass, D::kRaroviStoryClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.01f);
        }
        spec.placed_mobys.push_back({int32_t(D::kRaroviPoolPadClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviPoolPadClass)] = demo_rarovi_pad_class();
    }
    // The pad's small box and the giant's box of many joints.
    if (variant.rarovi_giant) {
        spec.placed_mobys.push_back({int32_t(D::kRaroviGiantPadClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviGiantPadClass)] = small_box_class(0.5f);
        spec.placed_mobys.push_back({int32_t(D::kRaroviGiantClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviGiantClass)] =
            demo_dedaza_box_class(2.0f, D::kRaroviGiantJoints, D::kRaroviGiantSequences);
    }
    // The gunship's box on its turret and gun joints, the jet bot's box of
    // many joints and long sequences, the rider's and the shots' small boxes.
    if (variant.rarovi_gunship) {
        spec.placed_mobys.push_back({int32_t(D::kRaroviGunshipClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviGunshipClass)] = demo_dedaza_box_class(1.5f, D::kRaroviGunshipJoints, 1);
        spec.placed_mobys.push_back({int32_t(D::kRaroviJetBotClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviJetBotClass)] = demo_rarovi_jet_bot_class();
        for (const uint16_t c : {D::kRaroviGunshipRiderClass, D::kRaroviGunshipShotClass, D::kRaroviJetBotShotClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.3f);
        }
    }
    // The wave pool's box, too small to be seen.
    if (variant.rarovi_wave_pool) {
        spec.placed_mobys.push_back({int32_t(D::kRaroviWavePoolClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviWavePoolClass)] = small_box_class(0.01f);
    }
    // The swing door's box.
    if (variant.rarovi_swing_door) {
        spec.placed_mobys.push_back({int32_t(D::kRaroviSwingDoorClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviSwingDoorClass)] = demo_dedaza_box_class(1.0f, 1, 1);
    }
    // The host's box of four joints.
    if (variant.vazida_host) {
        spec.placed_mobys.push_back({int32_t(D::kVazidaHostClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaHostClass)] = demo_dedaza_box_class(1.0f, 4, 4);
    }
    // The board's small box, the racer's box of six joints and the deck.
    if (variant.vazida_race) {
        spec.placed_mobys.push_back({int32_t(D::kRoriveBoardClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRoriveBoardClass)] = small_box_class(0.8f);
        spec.placed_mobys.push_back({int32_t(D::kVazidaRacerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaRacerClass)] = demo_dedaza_box_class(1.0f, 6, 6);
        spec.placed_mobys.push_back({int32_t(D::kVazidaRaceDeckClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaRaceDeckClass)] = demo_vazida_race_deck_class();
    }
    // The emitters' small boxes, the switch's crate box and the beam's box.
    if (variant.vazida_field) {
        spec.placed_mobys.push_back({int32_t(D::kVazidaFieldEmitterClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaFieldEmitterClass)] = small_box_class(0.5f);
        spec.placed_mobys.push_back({int32_t(D::kVazidaFieldSwitchClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaFieldSwitchClass)] = crate_class(false, variant.outward_boxes);
        spec.placed_mobys.push_back({int32_t(D::kVazidaFieldBeamClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaFieldBeamClass)] = small_box_class(1.0f);
    }
    // The hover cars' plate.
    if (variant.vazida_shuttle) {
        spec.placed_mobys.push_back({int32_t(D::kVazidaCarClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaCarClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The drone's box on five sequences (its flight, its mine's release and
    // its hover) and the mine's small box.
    if (variant.vazida_drone) {
        spec.placed_mobys.push_back({int32_t(D::kVazidaDroneClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaDroneClass)] = demo_dedaza_box_class(0.8f, 1, 5);
        spec.placed_mobys.push_back({int32_t(D::kVazidaDroneMineClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaDroneMineClass)] =
            variant.vazida_drone_rail ? demo_vazida_touched_mine_class() : small_box_class(0.4f);
    }
    // The tank's box of three joints and its tracks' small boxes, the
    // dropship's box of three joints and the bots' boxes of four joints.
    if (variant.zideva2_patrol) {
        spec.placed_mobys.push_back({int32_t(D::kZidevaTankClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidevaTankClass)] = demo_dedaza_box_class(1.5f, 3, 3);
        spec.placed_mobys.push_back({int32_t(D::kZidevaTrackClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidevaTrackClass)] = small_box_class(0.4f);
        spec.placed_mobys.push_back({int32_t(D::kZidevaDropshipClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidevaDropshipClass)] = demo_dedaza_box_class(2.0f, 3, 1);
        spec.placed_mobys.push_back({int32_t(D::kZidevaBotClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidevaBotClass)] = demo_dedaza_box_class(0.6f, 4, 8);
    }
    // The finale unit's box, too small to be seen, and its target's box.
    if (variant.zideva2_finale) {
        spec.placed_mobys.push_back({int32_t(D::kZidevaFinaleClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidevaFinaleClass)] = small_box_class(0.01f);
        spec.placed_mobys.push_back({int32_t(D::kZidevaFinaleTargetClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidevaFinaleTargetClass)] = small_box_class(1.0f);
    }
    // The force field's and the fan's boxes, too small to be seen.
    if (variant.zideva2_barriers) {
        for (const uint16_t c : {D::kZidevaFieldClass, D::kZidevaFanClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.01f);
        }
    }
    // The boss's box on its joints, its children's small boxes.
    if (variant.zideva2_boss) {
        spec.placed_mobys.push_back({int32_t(D::kZidevaBossClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidevaBossClass)] = demo_dedaza_box_class(1.5f, D::kZidevaBossJoints, 14);
        for (const uint16_t c : {D::kZidevaBossChildAClass, D::kZidevaBossChildBClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = demo_dedaza_box_class(0.2f, 3, 1);
        }
    }
    // The ring bomb's small box.
    if (variant.zideva2_ring_bomb) {
        spec.placed_mobys.push_back({int32_t(D::kZidevaRingClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kZidevaRingClass)] = small_box_class(0.5f);
    }
    // The arena's small box, the blocks' boxes, the troopers' figure and
    // the boxes of what they hold and throw.
    if (variant.vazida_arena) {
        spec.placed_mobys.push_back({int32_t(D::kVazidaArenaClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaArenaClass)] = small_box_class(0.01f);
        spec.placed_mobys.push_back({int32_t(D::kVazidaSlideBlockClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaSlideBlockClass)] = small_box_class(D::kVazidaSlideBlockSide);
        spec.placed_mobys.push_back({int32_t(D::kVazidaArenaGuardClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaArenaGuardClass)] = demo_ravazi_trooper_class();
        for (const uint16_t c : {uint16_t{863}, game::kVazidaGrenadeClass}) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.3f);
        }
    }
    // The conveyor's plates.
    if (variant.vazida_belt) {
        spec.placed_mobys.push_back({int32_t(D::kVazidaConveyorClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaConveyorClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The lift's plate.
    if (variant.vazida_lift) {
        spec.placed_mobys.push_back({int32_t(D::kVazidaLiftClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazidaLiftClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The barrier's box, too small to be seen (it shows as its shimmer), and
    // the beam mover's small box.
    if (variant.rarovi_fields) {
        spec.placed_mobys.push_back({int32_t(D::kRaroviBarrierClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviBarrierClass)] = small_box_class(0.01f);
        spec.placed_mobys.push_back({int32_t(D::kRaroviBeamMoverClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviBeamMoverClass)] = small_box_class(0.4f);
    }
    // The panels' flat boxes and the door's box.
    if (variant.rarovi_panels) {
        spec.placed_mobys.push_back({int32_t(D::kRaroviPanelClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviPanelClass)] = demo_rarovi_panel_class();
        spec.placed_mobys.push_back({int32_t(D::kRaroviPanelDoorClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRaroviPanelDoorClass)] = demo_dedaza_box_class(1.0f, 1, 1);
    }
    // The tutorial hints' class, a small box that is never drawn.
    if (variant.rozozuz_hints) {
        spec.placed_mobys.push_back({int32_t(D::kRozozuzHintsClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRozozuzHintsClass)] = small_box_class(D::kHelmetSide);
    }
    if (variant.vazera_help) {
        spec.placed_mobys.push_back({int32_t(D::kVazeraHelpClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazeraHelpClass)] = small_box_class(D::kHelmetSide);
    }
    // The scene trigger, never drawn; the mission character, a box with
    // four sequences; the drones and the splash, small boxes.
    if (variant.scene_trigger) {
        spec.placed_mobys.push_back({int32_t(D::kSceneTriggerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kSceneTriggerClass)] = small_box_class(0.25f);
    }
    if (variant.mission_npc) {
        spec.placed_mobys.push_back({int32_t(D::kMissionNpcClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kMissionNpcClass)] = pose_cycler_class();
    }
    // The talker, a box with four sequences too.
    if (variant.vazera_talker) {
        spec.placed_mobys.push_back({int32_t(D::kVazeraTalkerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kVazeraTalkerClass)] = pose_cycler_class();
    }
    if (variant.flying_infobot) {
        spec.placed_mobys.push_back({int32_t(DemoInfobot::kClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(DemoInfobot::kClass)] = small_box_class(0.25f);
    }
    if (variant.drones) {
        spec.placed_mobys.push_back({int32_t(D::kDroneClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDroneClass)] = small_box_class(0.3f);
    }
    if (variant.splash) {
        spec.placed_mobys.push_back({int32_t(D::kSplashClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kSplashClass)] = small_box_class(0.5f);
    }
    // The pose cycler's box, with its four sequences.
    if (variant.pose_cycler) {
        spec.placed_mobys.push_back({int32_t(D::kPoseCyclerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kPoseCyclerClass)] = pose_cycler_class();
    }
    if (variant.toad) {
        spec.placed_mobys.push_back({int32_t(D::kToadClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kToadClass)] = toad_class();
    }
    if (variant.fire_guard) {
        spec.placed_mobys.push_back({int32_t(D::kFireGuardClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kFireGuardClass)] = fire_guard_class();
    }
    if (variant.sand_shark) {
        spec.placed_mobys.push_back({int32_t(D::kSandSharkClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kSandSharkClass)] = sand_shark_class();
        if (variant.sand_nest) {
            spec.placed_mobys.push_back({int32_t(D::kSandNestClass), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(D::kSandNestClass)] = sand_nest_class();
            // Its debris: small boxes.
            if (variant.sand_nest_debris)
                for (const uint16_t c : D::kSandNestDebrisClasses) {
                    spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
                    spec.class_blocks[int32_t(c)] = small_box_class(0.5f);
                }
        }
    }
    // The fire field and its manager, with no model.
    if (variant.fire_field) {
        spec.placed_mobys.push_back({int32_t(D::kFireFieldClass), 0, 0, 0, 0, 0, -1, -1});
        spec.placed_mobys.push_back({int32_t(D::kFireManagerClass), 0, 0, 0, 0, 0, -1, -1});
    }
    // The swing point, with no model.
    if (variant.swing_point) spec.placed_mobys.push_back({int32_t(D::kSwingPointClass), 0, 0, 0, 0, 0, -1, -1});
    // The pull point, with no model.
    if (variant.pull_point) spec.placed_mobys.push_back({int32_t(D::kPullPointClass), 0, 0, 0, 0, 0, -1, -1});
    // The terminal, with no model.
    if (variant.terminal) spec.placed_mobys.push_back({int32_t(D::kTerminalClass), 0, 0, 0, 0, 0, -1, -1});
    if (variant.terminal && variant.vendor_terminal)
        spec.class_blocks[int32_t(D::kTerminalClass)] = vendor_terminal_class();
    // The flyer: a box a unit across.
    if (variant.flyer) {
        spec.placed_mobys.push_back({int32_t(D::kFlyerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kFlyerClass)] = small_box_class(1.0f);
    }
    // The level-2 path flyer: a box a unit across.
    if (variant.path_flyer) {
        spec.placed_mobys.push_back({int32_t(D::kPathFlyerClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kPathFlyerClass)] = small_box_class(1.0f);
    }
    // The path platform's class is placed already (moby 8's); it takes the
    // lift's plate.
    if (variant.path_platform)
        spec.class_blocks[int32_t(D::kPathPlatformClass)] = lift_plate_class(variant.mine_ride || variant.outward_boxes);
    // The chickens, with no model.
    if (variant.chickens) spec.placed_mobys.push_back({int32_t(D::kChickenClass), 0, 0, 0, 0, 0, -1, -1});
    // The trooper's shot, with no model.
    if (variant.trooper_shot) spec.placed_mobys.push_back({int32_t(D::kTrooperShotClass), 0, 0, 0, 0, 0, -1, -1});
    // The turning platform: the lift's plate.
    if (variant.turntable) {
        spec.placed_mobys.push_back({int32_t(D::kTurntableClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kTurntableClass)] = lift_plate_class(variant.outward_boxes);
    }
    // The treasure's box (the dispensers' own when both are there).
    if (variant.detector_treasure && !variant.dispensers) {
        spec.placed_mobys.push_back({int32_t(D::kDispenserClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDispenserClass)] = small_box_class(D::kHelmetSide);
    }
    // The Rovudedevu's missile: a class of the level, never placed, so that
    // a launched one gets its flight.
    if (variant.rovudedevu_model) {
        spec.placed_mobys.push_back({int32_t(D::kRovudedevuMissileClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kRovudedevuMissileClass)] = small_box_class(0.25f);
    }
    // The bomb glove's bomb: a class of the level, so that a thrown one runs.
    if (variant.bomb_glove) {
        spec.placed_mobys.push_back({int32_t(D::kBombClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kBombClass)] = small_box_class(0.25f);
    }
    if (variant.mine_glove) {
        spec.placed_mobys.push_back({int32_t(D::kMineClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kMineClass)] = small_box_class(0.25f);
    }
    // The cannon and its shell, a small box, never placed.
    if (variant.cannon) {
        spec.placed_mobys.push_back({int32_t(D::kCannonClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kCannonClass)] = cannon_class();
        spec.placed_mobys.push_back({int32_t(D::kCannonShellClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kCannonShellClass)] = small_box_class(0.3f);
    }
    // The doom glove's dispenser and its doom bots: classes of the level, so
    // that a thrown dispenser runs and its bots can be made.
    if (variant.doom_glove) {
        spec.placed_mobys.push_back({int32_t(D::kBotDispenserClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kBotDispenserClass)] = small_box_class(0.25f);
        spec.placed_mobys.push_back({int32_t(D::kDoomBotClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDoomBotClass)] = small_box_class(0.2f);
    }
    // The dropship, a box two units across, and its passengers, small boxes.
    if (variant.dropship) {
        spec.placed_mobys.push_back({int32_t(D::kDropshipClass), 0, 0, 0, 0, 0, -1, -1});
        spec.class_blocks[int32_t(D::kDropshipClass)] = small_box_class(2.0f);
        for (uint16_t c : D::kDropshipPassengerClasses) {
            spec.placed_mobys.push_back({int32_t(c), 0, 0, 0, 0, 0, -1, -1});
            spec.class_blocks[int32_t(c)] = small_box_class(0.5f);
        }
    }
    spec.particle_banks = true;
    spec.ship = D::kShipSpot;
    // The ship's words: no fly-away path (the variant's is set once the
    // paths are known) and no camera joints.
    spec.ship_words = std::array<int32_t, 3>{-1, -1, -1};
    // With the menu frames, the pause menu's panel frames and the Helpdesk
    // girl: classes of the level, never placed; with the sound data, the
    // level sound block (over every class), last.
    spec.edit_core = [kind, frames, sized_frames, sound, ambience, wrench_model = variant.wrench_model,
                      rope_texture = variant.vivavezev_rope_texture, ring_texture = variant.whistle_ring_texture,
                      menu_art = variant.menu_art, canvas_colours = variant.canvas_colours,
                      held_item_model = variant.held_item_model, held_item_texture,
                      zadazeru = variant.zadazeru, bomb_glove = variant.bomb_glove,
                      mine_glove = variant.mine_glove, doom_glove = variant.doom_glove,
                      salesman = variant.terminal && variant.vendor_terminal && variant.vendor_salesman,
                      glow_texture = variant.pulse_lights || variant.main_road || variant.zurorad_units ||
                                     variant.rorive_riders || variant.voruziz_rail_bots || variant.rarovi_guards ||
                                     variant.voruziz_hazards || variant.voruziz_sentry || variant.rarovi_pool ||
                                     variant.zidedi_ring_beast || variant.zideva2_finale,
                      trail_texture = variant.rorive_riders,
                      vendor_models = variant.terminal && variant.vendor_terminal && variant.vendor_models,
                      short_gadget_stream = variant.short_gadget_stream,
                      beast_textures = variant.zezadu_beast,
                      laser_texture = variant.rorive_laser_gates,
                      beam_texture = variant.ririz_barriers || variant.rerer_hatchery || variant.dodiv_curtain ||
                                     variant.rerer_lights ||
                                     variant.voruziz_storm || variant.rarovi_pool || variant.vazida_lift,
                      hologram_textures = variant.ririz_bot_pads,
                      boss_beam_texture = variant.zidedi_ship,
                      barrier_texture = variant.rarovi_fields, wave_texture = variant.rarovi_wave_pool,
                      field_texture = variant.vazida_field || variant.vazida_belt,
                      strips_texture = variant.rerer_lights,
                      zideva_barrier_textures = variant.zideva2_barriers,
                      zideva_ring_texture = variant.zideva2_ring_bomb](ft::CoreWriter& core) {
        edit_core(core, kind, wrench_model, rope_texture, ring_texture, menu_art, canvas_colours, glow_texture,
                  beast_textures, laser_texture, beam_texture, trail_texture, hologram_textures, boss_beam_texture,
                  barrier_texture, wave_texture, field_texture, strips_texture, zideva_barrier_textures,
                  zideva_ring_texture);
        if (held_item_model) held_item_model_edit(core, held_item_texture);
        if (frames) {
            core.add_moby_class(D::kMenuFrameClass, menu_frame_class(sized_frames));
            core.add_moby_class(D::kHelpdeskGirlClass, helpdesk_girl_class());
        }
        if (zadazeru) {
            core.add_moby_class(D::kZadazeruBombClass, small_box_class(0.3f));
            core.add_moby_class(D::kZadazeruGlowClass, small_box_class(0.1f));
        }
        // The bomb glove's hand model: the Roridev's model under the glove's class.
        if (bomb_glove) {
            const std::vector<uint8_t> glove = roridev_class();
            core.add_moby_class(D::kBombGloveModelClass, glove);
            add_packed_gadget(core, D::kBombGloveModelClass, glove);
        }
        if (mine_glove) {
            const std::vector<uint8_t> glove = roridev_class();
            core.add_moby_class(D::kMineGloveModelClass, glove);
            add_packed_gadget(core, D::kMineGloveModelClass, glove);
        }
        // The doom glove's hand model: the Roridev's model under the glove's class.
        if (doom_glove) {
            const std::vector<uint8_t> glove = roridev_class();
            core.add_moby_class(D::kDoomGloveModelClass, glove);
            add_packed_gadget(core, D::kDoomGloveModelClass, glove);
        }
        if (salesman) {
            core.add_moby_class(kDemoSalesmanClass, demo_salesman_class());
            core.add_moby_class(kDemoVendorPopupClass, moby_class(2));
        }
        // The vendor's emblem and weapon 11's model, each boxes of their own.
        if (vendor_models) {
            core.add_moby_class(DemoVendorModels::kEmblemClass, moby_class(3));
            core.add_moby_class(DemoVendorModels::kItemClass, moby_class(4));
        }
        if (sound) add_demo_sound_block(core, ambience);
        if (short_gadget_stream) demo_short_gadget_stream(core);
    };
    spec.edit_gameplay = [variant](ft::GameplayWriter& g) {
        edit_gameplay(g, variant);
    };
    return spec;
}

// ---- The level map (the folder written with a level map) --------------------------
//
// The map tables lie at their places in level 1's program, which is its
// own reference: the projection sources of the 19 map levels (eight floats
// each: two world points, then the picture points they go to), their
// 64-word colour-rule tables and their word pairs. Map level 1 takes the
// floor's corners onto the picture's; every other word is 0, so every class
// of every level is open at any height.
constexpr uint32_t kDemoMapSources = 0x182C90, kDemoMapTables = 0x183020, kDemoMapPairs = 0x184370;
constexpr uint32_t kDemoMapLevels = 19;

ft::OverlaySectionSpec demo_map_tables(uint32_t class_rule) {
    formats::testing::ByteBuilder b(kDemoMapPairs + 8 * kDemoMapLevels - kDemoMapSources);
    const float side = 512.0f;
    const std::array<float, 8> sources = {D::kFloorMin, D::kFloorMin, D::kFloorMax, D::kFloorMax, 0.0f, 0.0f, side, side};
    if ((D::kFloorMax - D::kFloorMin) * D::kMapPixelsPerUnit != side) throw std::logic_error("demo level: map scale");
    for (size_t k = 0; k < sources.size(); ++k) b.put_f32(32 * 1 + 4 * k, sources[k]);
    if (kDemoMapTables - kDemoMapSources < 32 * kDemoMapLevels) throw std::logic_error("demo level: map tables overlap");
    // Level 1's class 1: z low, z high, rule, word.
    b.put_u32(kDemoMapTables - kDemoMapSources + 256 * 1 + 16 * 1 + 8, class_rule);
    return {kDemoMapSources, b.take(), 1};
}

// The map picture: its eight section offsets, the tile table (256 tile
// ends, counted from the table's start) and each tile's four codes of 256
// pixels of class 1 (three bytes to two codes), then the empty pair list
// and the picture's two planes (black).
std::vector<uint8_t> demo_map_picture() {
    constexpr uint32_t kTiles = 256, kTileBytes = 6, kTable = 32 + 8;
    const uint32_t o0 = 32, o1 = kTable + 2 * kTiles + kTileBytes * kTiles, o3 = o1 + 0x40000, o4 = o3 + 0x40000;
    formats::testing::ByteBuilder b(o4);
    const uint32_t offsets[8] = {o0, o1, o1, o3, o4, o4, o4, o4};
    for (size_t k = 0; k < 8; ++k) b.put_u32(4 * k, offsets[k]);
    for (uint32_t t = 0; t < kTiles; ++t) {
        b.put_u16(kTable + 2 * t, uint16_t(2 * kTiles + kTileBytes * (t + 1)));
        const size_t at = kTable + 2 * kTiles + kTileBytes * t;
        for (size_t k = 0; k < kTileBytes; k += 3) b.put_u8(at + k, 0x01).put_u8(at + k + 1, 0x10).put_u8(at + k + 2, 0x00);
    }
    return b.take();
}

// The front end's pages (DemoFrontEnd): the main page as a section of its
// own, its list, the new-game page and its slot list written into the
// level's code section (which spans the demo's range). A page is 14 header
// words, its link, its shape, its focus and 14 widget slots; a widget its
// update, draw, enter and leave routines, its flags and slot word, and its
// payload from +48 on.
void add_demo_front_end_pages(std::vector<ft::OverlaySectionSpec>& sections) {
    using F = DemoFrontEnd;
    std::map<uint32_t, uint32_t> words;
    const auto page = [&](uint32_t at, uint32_t link, uint32_t focus) {
        for (uint32_t k = 0; k < 33; ++k) words[at + 4 * k] = 0;
        words[at + 56] = link;
        words[at + 60] = 2;
        words[at + 64] = focus;
        words[at + 68] = focus;  // the only widget slot
    };
    const auto widget = [&](uint32_t at, uint32_t update, uint32_t draw) {
        for (uint32_t k = 0; k < 20; ++k) words[at + 4 * k] = 0;
        words[at] = update;
        words[at + 4] = draw;
    };
    page(F::kMainPage, 0, F::kMainList);
    widget(F::kMainList, 0x28E600, 0x28EBD0);  // the list: flags 0, its cursor on entry 0
    words[F::kMainList + 52] = F::kMainListTable;
    words[F::kMainListTable] = static_cast<uint16_t>(F::kNewGameText) | uint32_t{3} << 16;
    words[F::kMainListTable + 4] = F::kNewGamePage;
    words[F::kMainListTable + 8] = 0x00020001;
    words[F::kMainListTable + 12] = 0;
    page(F::kNewGamePage, F::kMainPage, F::kNewGameSlots);
    widget(F::kNewGameSlots, game::kNewGamePageStep, game::kSlotListDraw);
    ft::OverlaySectionSpec* code = nullptr;
    for (ft::OverlaySectionSpec& s : sections)
        if (s.address == kDemoWaterCodeBase) code = &s;
    if (!code) throw std::logic_error("demo level: no code section for the front end's pages");
    ft::OverlaySectionSpec main{F::kMainPage, {}, 1};
    for (const auto& [at, w] : words) {
        const bool in_code = at >= code->address && at - code->address + 4 <= code->data.size();
        ft::OverlaySectionSpec& into = in_code ? *code : main;
        const size_t offset = at - into.address;
        if (!in_code) into.data.resize(offset + 4, 0);
        // In the code section only the filler words may give way.
        const size_t i = offset / 4;
        const uint32_t filler = 0x34000000u | uint32_t(i >> 16 & 31) << 21 | uint32_t(i & 0xFFFF);
        uint32_t was = 0;
        for (uint32_t k = 0; k < 4; ++k) was |= uint32_t{into.data[offset + k]} << (8 * k);
        if (in_code && was != filler) throw std::logic_error("demo level: the front end's pages overlap the code");
        for (uint32_t k = 0; k < 4; ++k) into.data[offset + k] = static_cast<uint8_t>(w >> (8 * k));
    }
    sections.push_back(std::move(main));
}

}  // namespace


// The travel screen's story cards: a 16 x 16 backdrop and eight 64 x 16
// cards, each picture's pixels colour indices of their own (none black).
static std::vector<uint8_t> demo_space_plates_bytes() {
    std::vector<ft::Rgba> colours;
    for (uint32_t i = 0; i < 256; ++i) colours.push_back({uint8_t(64 + i / 2), uint8_t(255 - i / 2), uint8_t(96), 128});
    const std::vector<uint8_t> palette = ft::console_palette(colours);
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t p = 0; p < 9; ++p) {
        const uint32_t w = p == 0 ? 16 : 64, h = 16;
        std::vector<uint8_t> indices(size_t(w) * h);
        for (size_t k = 0; k < indices.size(); ++k) indices[k] = uint8_t(p * 29 + k);
        pictures.push_back(ft::pif2_image(w, h, palette, indices));
    }
    std::vector<uint8_t> out(4 + 4 * pictures.size(), 0);
    const auto put = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) out[at + k] = uint8_t(v >> (8 * k));
    };
    put(0, uint32_t(pictures.size()));
    for (size_t k = 0; k < pictures.size(); ++k) {
        put(4 + 4 * k, uint32_t(out.size()));
        out.insert(out.end(), pictures[k].begin(), pictures[k].end());
    }
    return out;
}

// Level 1's scene kQueuedScene: its lump, one chunk without actors; returns
// its sector list.
static std::vector<int32_t> put_demo_queued_scene_lump(const fs::path& dir) {
    const std::vector<std::vector<uint8_t>> chunks{formats::wad_pack(
        ft::scene_chunk_bytes(ft::scene_chunk_of(D::kQueuedSceneTicks, 0, formats::SceneRegion::Ntsc)))};
    std::vector<int32_t> sectors;
    put_file(dir / fmt::format("levels/01/scene/{:02}_ntsc.bin", D::kQueuedScene),
             ft::scene_region_file(chunks, 10, sectors));
    return sectors;
}

// Writes scene record `number`'s NTSC sector list into a level header that
// already holds another scene's record.
static void demo_header_add_scene(std::vector<uint8_t>& header, uint64_t number, const std::vector<int32_t>& sectors) {
    const size_t record = 388 + 592 * size_t{number};
    for (size_t i = 0; i < sectors.size(); ++i)
        enc::put_u32_le(header, record + 24 + 4 * i, static_cast<uint32_t>(sectors[i]));
}

// A second-game movie of 512 × 416 flat pictures at frame_rate_code
// `rate_code` (times rate_n + 1); picture t's luma is 40 + luma_step × t,
// its chroma `chroma`.
static std::vector<uint8_t> demo_kep2_movie(uint32_t rate_code, uint32_t rate_n, uint32_t pictures, int luma_step,
                                            int chroma) {
    namespace vt = qz::video::test;
    vt::SequenceSpec s;
    s.width = 512;
    s.height = 416;
    s.frame_rate_code = rate_code;
    s.frame_rate_n = rate_n;
    vt::StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(true);
    for (uint32_t t = 0; t < pictures; ++t) {
        vt::PictureSpec p;
        p.temporal_reference = t;
        w.picture(p, vt::flat_intra_slices(s.width, s.height, [&](uint32_t, int b) {
            return b < 4 ? 40 + luma_step * int(t) : chroma;
        }));
    }
    return ft::pss_file_bytes(w.bytes(), {});
}

namespace {

// The global files of DemoVariant::export_globals.
void write_demo_export_globals(const fs::path& dir) {
    put_file(dir / "global/sound_bank.bin", ft::fixture_sound_bank());
    put_file(dir / "global/music.bin", ft::vagp_bytes("demo-music", 22050, ft::adpcm_sample({0, 0, 0, 1})));
    const std::vector<ft::TextEntry> english = {{1, 0, "PRESS START"}, {2, 1, "GOOD LUCK"}};
    const std::vector<ft::TextEntry> french = {{1, 0, "APPUYEZ SUR START"}};
    const std::vector<uint8_t> en = ft::text_block_bytes(english), fr = ft::text_block_bytes(french);
    constexpr uint32_t kSlots = 8, kFrenchSlot = 2;
    ft::ByteBuilder all(4 * kSlots);
    const uint32_t en_at = 4 * kSlots, fr_at = en_at + static_cast<uint32_t>(en.size());
    for (uint32_t slot = 0; slot < kSlots; ++slot) all.put_u32(4 * slot, slot == kFrenchSlot ? fr_at : en_at);
    all.put_bytes(en_at, en);
    all.put_bytes(fr_at, fr);
    put_file(dir / "global/all_text.bin", all.bytes());
    put_file(dir / "global/hud_header.bin", hud_level_header({kHudLevelBankSize, 0, 0, 0, 0}));
    put_file(dir / "global/hud_banks/000.bin", hud_level_bank());
}

}  // namespace

void write_demo_folder(const fs::path& dir, const DemoVariant& variant) {
    if (variant.second_game) {
        // The hero, class 0, stands in his armour on a floor of six cells,
        // x 0..24, y 0..4 at z 54, long enough to run and jump along. His
        // ground probe reaches 48 units below him, and a segment that ends
        // below z 0 leaves the world and finds nothing: the floor lies
        // higher than the probe's reach. Past its far end, a ledge 4 units
        // high, twelve cells of lower floor. The terrain draws both floors,
        // one fragment per 8-unit block, where the hero stands on them.
        SyntheticLevelSpec level;
        for (const auto& [x0, x1, z] : {std::tuple{0, 24, kDemoKep2FloorZ}, std::tuple{24, 72, kDemoKep2LowerFloorZ}}) {
            std::vector<DemoFace> drawn;
            for (int x = x0; x < x1; x += 4)
                drawn.push_back({.axis = 2, .at = z, .lo = {float(x), 0.0f}, .hi = {float(x + 4), 4.0f}});
            if (x0 == 0)  // the ledge's face, toward the lower floor
                drawn.push_back({.axis = 0, .at = 24.0f, .lo = {0.0f, kDemoKep2LowerFloorZ}, .hi = {4.0f, kDemoKep2FloorZ}});
            for (const auto& group : fragment_groups(drawn))
                level.tfrag_specs.push_back(demo_fragment(group, level.tfrag_specs.size(), z));
        }
        level.tfrags = level.tfrag_specs.size();
        level.occlusion = false;
        std::vector<ft::CollisionCellSpec> floor;
        for (int16_t x = 0; x < 18; ++x)
            floor.push_back({x, 0, x < 6 ? kDemoKep2FloorCellZ : kDemoKep2LowerFloorCellZ,
                             {ft::pack_collision_vertex(-32, -32, 0), ft::pack_collision_vertex(-32, 32, 0),
                              ft::pack_collision_vertex(32, 32, 0), ft::pack_collision_vertex(32, -32, 0)},
                             {{0, 1, 2, 10}},
                             {3}});
        level.collision_block = ft::collision_block(ft::collision_mesh(floor));
        SyntheticMoby hero;
        hero.position = {4.0f, 2.0f, kDemoKep2FloorZ};
        hero.scale = 1.0f;
        hero.draw_distance = 64;
        level.placed_mobys = {hero};
        // His class: one joint, always drawn at high detail; the armour's
        // mesh takes the place of its own.
        ClassOfBoxes hero_class;
        hero_class.boxes = {kDemoKep2HeroBox};
        hero_class.frames = 1;
        hero_class.sphere = {0, 0, 1024, 2048};
        hero_class.second_game = true;
        level.class_blocks[0] = class_of_boxes(hero_class);
        write_second_game_folder(dir, 0, level);
        put_file(dir / "G/ARMOR.WAD", demo_kep2_armour());
        // G/MPEG.WAD: the introduction (directory entry 33, two pictures at
        // 59.94 a second), then the attract loop's first movie (0xb4, entry
        // 35: ten pictures at 25 a second), each from a sector's start, then
        // the first half of its second (0xb8, entry 39: ten pictures at 30 a
        // second), whose other half is all of G/MPEG1.WAD.
        constexpr size_t kMovieSector = 2048;
        const std::vector<uint8_t> intro = demo_kep2_movie(4, 1, 2, 80, 160);
        const std::vector<uint8_t> at_25 = demo_kep2_movie(3, 0, 10, 20, 96);
        const std::vector<uint8_t> split = demo_kep2_movie(5, 0, 10, 20, 208);
        std::vector<uint8_t> first_archive = intro;
        std::vector<std::pair<uint32_t, uint32_t>> movies(40, {0, 0});
        auto place = [&](size_t entry, const std::vector<uint8_t>& movie) {
            first_archive.resize((first_archive.size() + kMovieSector - 1) / kMovieSector * kMovieSector);
            movies.at(entry) = {uint32_t(first_archive.size() / kMovieSector), uint32_t(movie.size())};
            first_archive.insert(first_archive.end(), movie.begin(), movie.end());
        };
        movies[33] = {0, uint32_t(intro.size())};
        place(35, at_25);
        place(39, split);
        const size_t split_at = first_archive.size() - split.size() / 2;
        const std::vector<uint8_t> second_archive(first_archive.begin() + std::ptrdiff_t(split_at), first_archive.end());
        first_archive.resize(split_at);
        for (const auto& [name, bytes] : ft::kep2_front_end_files(3, movies)) put_file(dir / name, bytes);
        put_file(dir / "G/MPEG.WAD", first_archive);
        put_file(dir / "G/MPEG1.WAD", second_archive);
        put_file(dir / "G/MPEG2.WAD", {});
        return;
    }
    const DemoSeaKind sea = variant.sea;
    std::map<uint32_t, SyntheticLevelSpec> levels = {
        {variant.grind_rail || variant.cable || variant.magnet_floor ? variant.path_level : 1u, demo_spec(variant)}};
    if (variant.second_level) {
        // Its program is written with the start state's below.
        if (*variant.second_level == 3 && (variant.swing_point || variant.pull_point))
            throw std::logic_error("demo level: the second level 3 and the swing point's level-3 program");
        levels.emplace(*variant.second_level, demo_spec(variant));
    }
    // Level 5 whole, for the hoverboard.
    if (variant.rorive_board) {
        if (variant.second_level) throw std::logic_error("demo level: the hoverboard's level 5 and a second level");
        levels.emplace(5u, demo_spec(variant));
    }
    // Level 5 whole, for the rocking platform.
    if (variant.rorive_rocking) {
        if (variant.second_level) throw std::logic_error("demo level: the rocking platform's level 5 and a second level");
        levels.emplace(5u, demo_spec(variant));
    }
    // Level 5 whole, for the water spouts.
    if (variant.rorive_spouts) {
        if (variant.second_level) throw std::logic_error("demo level: the water spouts' level 5 and a second level");
        levels.emplace(5u, demo_spec(variant));
    }
    // Level 11 whole, for the thrower.
    if (variant.dadurude_thrower) {
        if (variant.second_level) throw std::logic_error("demo level: the thrower's level 11 and a second level");
        levels.emplace(11u, demo_spec(variant));
    }
    // Level 12 whole, for the turret.
    if (variant.rerer_turret) {
        if (variant.second_level) throw std::logic_error("demo level: the turret's level 12 and a second level");
        levels.emplace(12u, demo_spec(variant));
    }
    // Level 6 whole, for the bot pads (a second level 6 is that same level).
    if (variant.ririz_bot_pads) {
        if (variant.second_level && *variant.second_level != 6u)
            throw std::logic_error("demo level: the bot pads' level 6 and another second level");
        levels.emplace(6u, demo_spec(variant));
    }
    // Level 10 whole, for the vendor.
    if (variant.dodiv_vendor_warp && !variant.dodiv_vendor)
        throw std::logic_error("demo level: the warp trigger without the vendor's level 10");
    if (variant.dodiv_vendor) {
        if (variant.second_level) throw std::logic_error("demo level: the vendor's level 10 and a second level");
        levels.emplace(10u, demo_spec(variant));
    }
    // Level 12 whole, for the hatchery and the arc.
    if (variant.rerer_hatchery) {
        if (variant.second_level) throw std::logic_error("demo level: the hatchery's level 12 and a second level");
        levels.emplace(12u, demo_spec(variant));
    }
    // Level 13 whole, for the ring beast.
    if (variant.zidedi_ring_beast) {
        if (variant.second_level) throw std::logic_error("demo level: the ring beast's level 13 and a second level");
        levels.emplace(13u, demo_spec(variant));
    }
    // Level 12 whole, for the strips and the curtain.
    if (variant.rerer_lights) {
        if (variant.second_level) throw std::logic_error("demo level: the lights' level 12 and a second level");
        levels.emplace(12u, demo_spec(variant));
    }
    // Level 12 whole, for the gunners.
    if (variant.rerer_gunners) {
        if (variant.second_level) throw std::logic_error("demo level: the gunners' level 12 and a second level");
        levels.emplace(12u, demo_spec(variant));
    }
    if (variant.voruziz_rail_bots_calm && !variant.voruziz_rail_bots)
        throw std::logic_error("demo level: the rail bots' calm race camera without the rail bots");
    // Level 14 whole, for the rail bots.
    if (variant.voruziz_rail_bots) {
        if (variant.second_level) throw std::logic_error("demo level: the rail bots' level 14 and a second level");
        levels.emplace(14u, demo_spec(variant));
    }
    // Level 11 whole, for the transporter pair.
    if (variant.dadurude_transporters) {
        if (variant.second_level) throw std::logic_error("demo level: the transporters' level 11 and a second level");
        levels.emplace(11u, demo_spec(variant));
    }
    // Level 10 whole, for the curtain.
    if (variant.dodiv_curtain) {
        if (variant.second_level) throw std::logic_error("demo level: the curtain's level 10 and a second level");
        levels.emplace(10u, demo_spec(variant));
    }
    // Level 13 whole, for the ship, the boss and the fighters.
    if (variant.zidedi_ship) {
        if (variant.second_level) throw std::logic_error("demo level: the ship's level 13 and a second level");
        levels.emplace(13u, demo_spec(variant));
    }
    // Level 13 whole, for the arena director, its pod and its lift.
    if (variant.zidedi_arena_boss_gone && !variant.zidedi_arena)
        throw std::logic_error("demo level: the arena's boss left out without the arena");
    if (variant.zidedi_arena) {
        if (variant.second_level) throw std::logic_error("demo level: the arena's level 13 and a second level");
        levels.emplace(13u, demo_spec(variant));
    }
    // Level 11 whole, for the combat ship.
    if (variant.dadurude_ship) {
        if (variant.second_level) throw std::logic_error("demo level: the combat ship's level 11 and a second level");
        levels.emplace(11u, demo_spec(variant));
    }
    // Level 16 whole, for the host or the lift.
    if (variant.vazida_host || variant.vazida_lift || variant.vazida_belt || variant.vazida_arena ||
        variant.vazida_field || variant.vazida_drone || variant.vazida_shuttle || variant.vazida_race) {
        if (variant.second_level) throw std::logic_error("demo level: the level-16 units' level 16 and a second level");
        levels.emplace(16u, demo_spec(variant));
    }
    // Level 18 whole, for its patrol.
    if (variant.zideva2_patrol) {
        if (variant.second_level) throw std::logic_error("demo level: the patrol's level 18 and a second level");
        levels.emplace(18u, demo_spec(variant));
    }
    // Level 12 whole, for the checkpoint box.
    if (variant.rerer_checkpoint) {
        if (variant.second_level) throw std::logic_error("demo level: the checkpoint's level 12 and a second level");
        levels.emplace(12u, demo_spec(variant));
    }
    // Level 11 whole, for the panel door.
    if (variant.dadurude_door) {
        if (variant.second_level) throw std::logic_error("demo level: the panel door's level 11 and a second level");
        levels.emplace(11u, demo_spec(variant));
    }
    // Level 15 whole, for the guards and their station.
    if (variant.rarovi_guards || variant.rarovi_bombs || variant.rarovi_pool || variant.rarovi_giant ||
        variant.rarovi_swing_door || variant.rarovi_wave_pool) {
        if (variant.second_level) throw std::logic_error("demo level: the level-15 units' level 15 and a second level");
        levels.emplace(15u, demo_spec(variant));
    }
    if (variant.voruziz_storm && !variant.voruziz_hazards)
        throw std::logic_error("demo level: the drone, lightning and bolt without the zapper's level 14");
    // Level 14 whole, with nothing of its own.
    if (variant.voruziz_bare) {
        if (variant.second_level || variant.voruziz_hazards || variant.voruziz_sentry)
            throw std::logic_error("demo level: the bare level 14 and another level 14 or a second level");
        levels.emplace(14u, demo_spec(variant));
    }
    // Level 14 whole, for the zapper.
    if (variant.voruziz_hazards) {
        if (variant.second_level) throw std::logic_error("demo level: the zapper's level 14 and a second level");
        levels.emplace(14u, demo_spec(variant));
    }
    // Level 14 whole, for the sentry.
    if (variant.voruziz_sentry) {
        if (variant.second_level) throw std::logic_error("demo level: the sentry's level 14 and a second level");
        levels.emplace(14u, demo_spec(variant));
    }
    // Level 4 whole, for the logger.
    if (variant.dedaza_logger) {
        if (variant.second_level) throw std::logic_error("demo level: the logger's level 4 and a second level");
        levels.emplace(4u, demo_spec(variant));
    }
    write_first_game_folder(dir, levels);
    if (variant.export_globals) write_demo_export_globals(dir);
    if (variant.sound) put_file(dir / "levels/01/sound_bank.bin", demo_sound_bank(variant.ambience));
    if (variant.sound && variant.ambience) {
        // The level music (track 0, which loops), the trigger's transition
        // piece and its track, each of its own length.
        std::array<uint32_t, 15> words{};
        for (const uint16_t track : {uint16_t{0}, D::kTriggerPiece, uint16_t(D::kTriggerTrack)}) {
            words[track] = 1;
            std::vector<uint8_t> flags(D::kMusicBlocks[track == 0 ? 0 : track == D::kTriggerPiece ? 1 : 2], 0);
            flags.back() = 1;
            put_file(dir / fmt::format("levels/01/music/{:03}.bin", track),
                     ft::vagp_bytes(fmt::format("demo-track-{}", track), 44100, ft::adpcm_sample(flags)));
        }
        put_file(dir / "levels/01/level_header.bin", ft::level_header_with_music(words));
    }
    // Level 18's finale scene.
    if (variant.zideva2_finale) {
        const int16_t ticks = D::kZidevaFinaleSceneTicks;
        const int32_t per_chunk = formats::scene_ticks_per_chunk(formats::SceneRegion::Ntsc);
        std::vector<std::vector<uint8_t>> chunks;
        for (int32_t i = 0; i * per_chunk < ticks; ++i)
            chunks.push_back(formats::wad_pack(
                ft::scene_chunk_bytes(ft::scene_chunk_of(ticks, uint64_t(i), formats::SceneRegion::Ntsc))));
        std::vector<int32_t> sectors;
        put_file(dir / fmt::format("levels/18/scene/{:02}_ntsc.bin", D::kZidevaFinaleScene),
                 ft::scene_region_file(chunks, 10, sectors));
        put_file(dir / "levels/18/level_header.bin", ft::level_header_with_scene(D::kZidevaFinaleScene, sectors, {}));
    }
    // Level 15's scenes 3 and 4, which the story trigger asks for.
    if (variant.rarovi_pool) {
        std::vector<uint8_t> header;
        for (const uint64_t scene : {uint64_t{3}, uint64_t{4}}) {
            const int16_t ticks = scene == 3 ? D::kRaroviStoryCaptionSceneTicks : D::kRaroviStorySceneTicks;
            const int32_t per_chunk = formats::scene_ticks_per_chunk(formats::SceneRegion::Ntsc);
            std::vector<std::vector<uint8_t>> chunks;
            for (int32_t i = 0; i * per_chunk < ticks; ++i)
                chunks.push_back(formats::wad_pack(ft::scene_chunk_bytes(
                    ft::scene_chunk_of(ticks, uint64_t(i), formats::SceneRegion::Ntsc))));
            std::vector<int32_t> sectors;
            put_file(dir / fmt::format("levels/15/scene/{:02}_ntsc.bin", scene), ft::scene_region_file(chunks, 10, sectors));
            if (header.empty()) header = ft::level_header_with_scene(scene, sectors, {});
            else demo_header_add_scene(header, scene, sectors);
        }
        put_file(dir / "levels/15/level_header.bin", header);
    }
    if (variant.pda_scene) {
        const std::vector<std::vector<uint8_t>> chunks{formats::wad_pack(
            ft::scene_chunk_bytes(ft::scene_chunk_of(D::kPdaSceneTicks, 0, formats::SceneRegion::Ntsc)))};
        std::vector<int32_t> sectors;
        put_file(dir / "levels/01/scene/00_ntsc.bin", ft::scene_region_file(chunks, 10, sectors));
        put_file(dir / "levels/01/level_header.bin", ft::level_header_with_scene(0, sectors, {}));
    }
    if (variant.switch_scene) {
        ft::SceneChunkSpec chunk = ft::scene_chunk_of(D::kSwitchSceneTicks, 0, formats::SceneRegion::Ntsc);
        if (variant.switch_scene_actors)
            chunk.actors = {ft::scene_track_actor(D::kSwitchSceneShip, size_t(D::kSwitchSceneTicks)),
                            ft::scene_track_actor(D::kSwitchSceneAbsentClass, size_t(D::kSwitchSceneTicks))};
        const std::vector<std::vector<uint8_t>> chunks{formats::wad_pack(ft::scene_chunk_bytes(chunk))};
        std::vector<int32_t> sectors;
        put_file(dir / fmt::format("levels/01/scene/{:02}_ntsc.bin", D::kSwitchScene),
                 ft::scene_region_file(chunks, 10, sectors));
        std::vector<uint8_t> header = ft::level_header_with_scene(D::kSwitchScene, sectors, {});
        if (variant.queued_scene) demo_header_add_scene(header, D::kQueuedScene, put_demo_queued_scene_lump(dir));
        if (variant.queued_scene && variant.queued_scene_speech) {
            std::vector<uint8_t> flags(D::kQueuedSpeechBlocks, 0);
            flags.back() = 1;
            put_file(dir / fmt::format("levels/01/speech/{:02}_en.bin", D::kQueuedScene),
                     ft::vagp_bytes("demo-speech", 22050, ft::adpcm_sample(flags)));
        }
        put_file(dir / "levels/01/level_header.bin", header);
    }
    if (variant.in_level_movie) {
        // Intra pictures whose macroblock columns are flat greys; a short
        // tone as the audio.
        namespace vt = qz::video::test;
        vt::SequenceSpec seq;
        seq.width = D::kInLevelMovieWidth;
        seq.height = D::kInLevelMovieHeight;
        seq.frame_rate_code = 4;
        vt::StreamWriter pictures;
        for (uint32_t k = 0; k < D::kInLevelMoviePictures; ++k) {
            vt::PictureSpec pic;
            pic.temporal_reference = k;
            const uint32_t columns = seq.width / 16;
            pictures.picture(pic, vt::flat_intra_slices(seq.width, seq.height, [&](uint32_t mb, int block) {
                return block < 4 ? D::in_level_movie_luma(k, mb % columns) : 128;
            }));
        }
        pictures.sequence_end();
        const std::vector<uint8_t> video = vt::with_sequence(seq, pictures.bytes());
        std::vector<int16_t> tone(28 * 64);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i % 28) * 600 - 8000);
        ft::PssAudioLayout layout;
        const std::vector<uint8_t> body = ft::pss_audio_body({tone, tone}, layout.interleave);
        const std::map<uint8_t, std::vector<uint8_t>> audio{{0, ft::pss_audio_bytes(layout, body, -1)}};
        put_file(dir / fmt::format("global/mpegs/{:03}.bin", D::kInLevelMovie + 2), ft::pss_file_bytes(video, audio, D::kInLevelMoviePackChunk));
    }
    const std::vector<uint8_t> ship = ship_class();
    put_file(dir / "global/spaceships/001.bin", ft::spaceship_file(ship, ship));
    StartStateFiles start;
    start.mirror = variant.mirror_option ? 1 : 0;
    // The wrench's and the Roridev's definitions name their models.
    start.model_classes = {{8, D::kWrenchClass}, {D::kRoridevItem, D::kRoridevModelClass}};
    if (variant.lock_item_model) start.model_classes[D::kLockItem] = D::kRoridevModelClass;
    // The Roridev's hold pose lies on one item layer, so that a short hold is
    // not taken for a throw.
    start.model_flags = {{D::kRoridevItem, D::kRoridevFlags}};
    if (variant.flame_thrower_model) {
        start.model_classes[D::kFlameThrowerItem] = D::kRoridevModelClass;
        start.model_flags[D::kFlameThrowerItem] = D::kRoridevFlags;
    }
    if (variant.vivavezev_model) {
        start.model_classes[D::kVivavezevItem] = D::kRoridevModelClass;
        start.model_flags[D::kVivavezevItem] = D::kRoridevFlags;
    }
    if (variant.detector_treasure) {
        start.model_classes[D::kDetectorItem] = D::kRoridevModelClass;
        start.model_flags[D::kDetectorItem] = D::kRoridevFlags;
    }
    if (variant.morph_ray_model) {
        start.model_classes[D::kMorphRayItem] = D::kRoridevModelClass;
        start.model_flags[D::kMorphRayItem] = D::kRoridevFlags;
    }
    if (variant.fist_model) {
        start.model_classes[D::kFistItem] = D::kRoridevModelClass;
        start.model_flags[D::kFistItem] = D::kRoridevFlags;
    }
    if (variant.pump_model) {
        start.model_classes[D::kPumpItem] = D::kRoridevModelClass;
        start.model_flags[D::kPumpItem] = D::kRoridevFlags;
    }
    if (variant.pda_model) {
        start.model_classes[D::kPdaItem] = D::kRoridevModelClass;
        start.model_flags[D::kPdaItem] = D::kRoridevFlags;
    }
    if (variant.zadazeru) {
        start.model_classes[D::kZadazeruItem] = D::kRoridevModelClass;
        start.model_flags[D::kZadazeruItem] = D::kRoridevFlags;
    }
    if (variant.rovudedevu_model) {
        start.model_classes[D::kRovudedevuItem] = D::kRoridevModelClass;
        start.model_flags[D::kRovudedevuItem] = D::kRoridevFlags;
    }
    if (variant.bomb_glove) {
        start.model_classes[D::kBombGloveItem] = D::kBombGloveModelClass;
        start.model_flags[D::kBombGloveItem] = D::kRoridevFlags;
    }
    if (variant.mine_glove) {
        start.model_classes[D::kMineGloveItem] = D::kMineGloveModelClass;
        start.model_flags[D::kMineGloveItem] = D::kRoridevFlags;
    }
    if (variant.doom_glove) {
        start.model_classes[D::kDoomGloveItem] = D::kDoomGloveModelClass;
        start.model_flags[D::kDoomGloveItem] = D::kRoridevFlags;
    }
    if (variant.zevi_model) {
        start.model_classes[D::kZeviItem] = D::kRoridevModelClass;
        start.model_flags[D::kZeviItem] = D::kRoridevFlags;
    }
    if (variant.whistle_model) {
        start.model_classes[D::kWhistleItem] = D::kRoridevModelClass;
        start.model_flags[D::kWhistleItem] = D::kRoridevFlags;
    }
    put_file(dir / "levels/05/overlay.bin", demo_sea_reference_overlay());  // the sea's reference program
    put_file(dir / "levels/02/overlay.bin", demo_lock_reference_overlay(variant.vazera_lift, variant.fire_guard,
                                                                                   variant.sand_shark, variant.sand_shark && variant.sand_nest,
                                                                                   variant.pose_cycler,
                                                                                   variant.stop_lift, variant.cannon, variant.path_flyer, variant.turntable, variant.vazera_prize, variant.vazera_help, variant.vazera_talker));  // the lock's (the lift's, the guard's)
    if (sea == DemoSeaKind::kHalfBlendedLiquid) put_file(dir / "levels/14/overlay.bin", demo_liquid_reference_overlay());
    if (sea == DemoSeaKind::kPool) put_file(dir / "levels/12/overlay.bin", demo_pool_reference_overlay());
    if (sea == DemoSeaKind::kGlass) put_file(dir / "levels/16/overlay.bin", demo_glass_reference_overlay());
    if (variant.swing_point || variant.pull_point)
        put_file(dir / "levels/03/overlay.bin", demo_swing_point_reference_overlay());
    if (variant.trooper_shot) put_file(dir / "levels/18/overlay.bin", demo_trooper_shot_reference_overlay());
    if (variant.map_pickup) {
        if (variant.vazera_prize) throw std::logic_error("demo level: the map pickup and the prize on one spot");
        put_file(dir / "levels/17/overlay.bin", demo_map_pickup_reference_overlay());
    }
    if (variant.carrier) {
        if (sea == DemoSeaKind::kPool) throw std::logic_error("demo level: the carrier's and the pool's level-12 programs");
        put_file(dir / "levels/12/overlay.bin", demo_carrier_reference_overlay());
    }
    if (variant.rerer_turret && (variant.carrier || sea == DemoSeaKind::kPool))
        throw std::logic_error("demo level: the turret's level-12 program and another");
    if (variant.rerer_hatchery && (variant.carrier || sea == DemoSeaKind::kPool))
        throw std::logic_error("demo level: the hatchery's level-12 program and another");
    if (variant.rerer_lights && (variant.carrier || sea == DemoSeaKind::kPool))
        throw std::logic_error("demo level: the lights' level-12 program and another");
    if (variant.rerer_gunners && (variant.carrier || sea == DemoSeaKind::kPool))
        throw std::logic_error("demo level: the gunners' level-12 program and another");
    if (variant.rerer_checkpoint && (variant.carrier || sea == DemoSeaKind::kPool))
        throw std::logic_error("demo level: the checkpoint's level-12 program and another");
    if (variant.voruziz_rail_bots && sea == DemoSeaKind::kHalfBlendedLiquid)
        throw std::logic_error("demo level: the rail bots' level-14 program and the liquid's");
    if (variant.escape) put_file(dir / "levels/06/overlay.bin", demo_escape_reference_overlay());
    start.extra_overlay_sections = hud_glyph_sections_after(3);  // the HUD's fonts
    add_demo_water_sections(start.extra_overlay_sections, 3, sea, variant.vazera_lift, variant.toad,
                            variant.fire_guard, variant.sand_shark, variant.sand_shark && variant.sand_nest,
                            variant.pose_cycler, variant.swing_point, variant.pull_point,
                            variant.sand_shark && variant.sand_nest && variant.sand_nest_debris,
                            variant.rovudedevu_model, variant.trooper_shot, variant.stop_lift, variant.cannon, variant.path_flyer, variant.turntable, variant.vazera_prize, variant.beamer, variant.carrier, variant.vazera_help, variant.vazera_talker, variant.map_pickup);  // the pool's water
    // The pulse lights' routine and class in the level's program.
    if (variant.pulse_lights) put_pulse_light_level_code(start.extra_overlay_sections);
    // The escape controller's routine and class in the level's program.
    if (variant.escape) put_escape_level_code(start.extra_overlay_sections);
    // The cart's and the rail bot's, and the level-14 program.
    if (variant.voruziz_cart) {
        if (sea == DemoSeaKind::kHalfBlendedLiquid) throw std::logic_error("demo level: the cart's and the liquid's level-14 programs");
        put_voruziz_level_code(start.extra_overlay_sections, variant.voruziz_cart_machinery);
        put_file(dir / "levels/14/overlay.bin", demo_voruziz_reference_overlay(variant.voruziz_cart_machinery));
    }
    // The tank's, and the level-8 program.
    if (variant.zurorad_tank) {
        put_zurorad_level_code(start.extra_overlay_sections);
        put_file(dir / "levels/08/overlay.bin", demo_zurorad_reference_overlay());
    }
    // The gadgetbot's, and the level-6 program.
    if (variant.main_road) {
        put_gadgetbot_level_code(start.extra_overlay_sections, variant.main_road_merge);
        put_file(dir / "levels/06/overlay.bin", demo_gadgetbot_reference_overlay(variant.main_road_merge));
    }
    // The troopers', and the level-3 program.
    if (variant.ravazi_troopers) {
        if (variant.swing_point || variant.pull_point)
            throw std::logic_error("demo level: the troopers' and the swing point's level-3 programs");
        put_ravazi_level_code(start.extra_overlay_sections);
        put_file(dir / "levels/03/overlay.bin", demo_ravazi_reference_overlay());
    }
    // The beast's, and the level-7 program.
    if (variant.zezadu_beast) {
        put_zezadu_level_code(start.extra_overlay_sections, variant.zezadu_floats);
        put_file(dir / "levels/07/overlay.bin", demo_zezadu_reference_overlay(variant.zezadu_floats));
    }
    // The path platforms', and the level-3 program.
    if (variant.ravazi_path_platforms) {
        if (variant.swing_point || variant.pull_point)
            throw std::logic_error("demo level: the path platforms' and the swing point's level-3 programs");
        put_path_platform_level_code(start.extra_overlay_sections);
        put_file(dir / "levels/03/overlay.bin", demo_path_platform_reference_overlay());
    }
    // The train's, and the level-3 program.
    if (variant.ravazi_train) {
        if (variant.swing_point || variant.pull_point)
            throw std::logic_error("demo level: the train's and the swing point's level-3 programs");
        put_one_class_level_code(start.extra_overlay_sections, demo_ravazi_train_unit());
        put_file(dir / "levels/03/overlay.bin", demo_one_class_reference_overlay(demo_ravazi_train_unit()));
    }
    // The hover ship's, and the level-3 program.
    if (variant.ravazi_hover_ship) {
        if (variant.swing_point || variant.pull_point)
            throw std::logic_error("demo level: the hover ship's and the swing point's level-3 programs");
        put_one_class_level_code(start.extra_overlay_sections, demo_ravazi_hover_unit());
        put_file(dir / "levels/03/overlay.bin", demo_one_class_reference_overlay(demo_ravazi_hover_unit()));
    }
    // The drifters', and the level-4 program.
    if (variant.dedaza_drifters) {
        put_one_class_level_code(start.extra_overlay_sections, demo_dedaza_drifter_unit());
        put_file(dir / "levels/04/overlay.bin", demo_one_class_reference_overlay(demo_dedaza_drifter_unit()));
    }
    // The level-4 pickup's, and the level-4 program.
    if (variant.dedaza_pickup) {
        put_one_class_level_code(start.extra_overlay_sections, demo_dedaza_pickup_unit());
        put_file(dir / "levels/04/overlay.bin", demo_one_class_reference_overlay(demo_dedaza_pickup_unit()));
    }
    // The tiered breakable's, and the level-9 program.
    if (variant.zaduvo_breakables) {
        put_zaduvo_level_code(start.extra_overlay_sections);
        put_file(dir / "levels/09/overlay.bin", demo_zaduvo_reference_overlay());
    }
    // The pack biters', and the level-9 program.
    if (variant.zaduvo_pack) {
        put_one_class_level_code(start.extra_overlay_sections, demo_zaduvo_pack_unit());
        put_file(dir / "levels/09/overlay.bin", demo_one_class_reference_overlay(demo_zaduvo_pack_unit()));
    }
    // The meteor shower's, and the level-9 program.
    if (variant.zaduvo_meteors) {
        put_one_class_level_code(start.extra_overlay_sections, demo_zaduvo_meteor_unit());
        demo_zaduvo_meteor_more_classes(start.extra_overlay_sections, kDemoWaterClassTable, kDemoZaduvoMeteorRoutine);
        put_file(dir / "levels/09/overlay.bin", demo_zaduvo_meteor_reference_overlay());
    }
    // The raft's, and the level-9 program.
    if (variant.zaduvo_raft) {
        put_one_class_level_code(start.extra_overlay_sections, demo_zaduvo_raft_unit());
        put_file(dir / "levels/09/overlay.bin", demo_one_class_reference_overlay(demo_zaduvo_raft_unit()));
    }
    // The ferry's, and the level-3 program.
    if (variant.ravazi_ferry) {
        if (variant.swing_point || variant.pull_point)
            throw std::logic_error("demo level: the ferry's and the swing point's level-3 programs");
        put_one_class_level_code(start.extra_overlay_sections, demo_ravazi_ferry_unit());
        put_file(dir / "levels/03/overlay.bin", demo_one_class_reference_overlay(demo_ravazi_ferry_unit()));
    }
    // The flock leader's, and the level-4 program.
    if (variant.dedaza_flock) {
        put_one_class_level_code(start.extra_overlay_sections, demo_dedaza_flock_unit());
        put_file(dir / "levels/04/overlay.bin", demo_one_class_reference_overlay(demo_dedaza_flock_unit()));
    }
    // The lift's and the floats', the level-7 program, and level 1's mission
    // bytes: the ride group's done.
    if (variant.zezadu_rides) {
        if (variant.zezadu_beast) throw std::logic_error("demo level: the rides' and the beast's level-7 programs");
        for (const DemoOneClassUnit& u : demo_zezadu_ride_units()) put_one_class_level_code(start.extra_overlay_sections, u);
        put_file(dir / "levels/07/overlay.bin", demo_zezadu_rides_reference_overlay());
        std::array<uint8_t, 16> missions{};
        missions[D::kZezaduRideGroup] = 255;
        start.level_missions[1] = missions;
    }
    // The battle's, the level-8 program, and level 1's mission bytes: the
    // turret's group done.
    if (variant.zurorad_battle) {
        if (variant.zurorad_tank) throw std::logic_error("demo level: the battle's and the tank's level-8 programs");
        put_zurorad_battle_level_code(start.extra_overlay_sections);
        put_file(dir / "levels/08/overlay.bin", demo_zurorad_battle_reference_overlay());
        std::array<uint8_t, 16> missions{};
        missions[D::kZuroradTurretGroup] = 255;
        start.level_missions[1] = missions;
    }
    // The level-4 units' routines and the level-4 program.
    if (variant.dedaza_units) {
        for (const DemoOneClassUnit& u : demo_dedaza_units()) put_one_class_level_code(start.extra_overlay_sections, u);
        put_file(dir / "levels/04/overlay.bin", demo_units_reference_overlay(demo_dedaza_units()));
    }
    // The riser's routine, the level-3 program, and its spawn id recorded
    // destroyed on level 1.
    if (variant.ravazi_riser) {
        put_one_class_level_code(start.extra_overlay_sections, demo_ravazi_riser_unit());
        put_file(dir / "levels/03/overlay.bin", demo_one_class_reference_overlay(demo_ravazi_riser_unit()));
        start.level_destroyed[1] = {int16_t(kDemoRiserSpawnId)};
    }
    // The conveyor's, the mines', the launcher's and the shells', and the
    // level-7 program.
    if (variant.zezadu_hazards) {
        if (variant.zezadu_beast || variant.zezadu_rides)
            throw std::logic_error("demo level: the conveyor's and the beast's or the rides' level-7 programs");
        const std::vector<DemoOneClassUnit> units = demo_zezadu_hazard_units();
        for (const DemoOneClassUnit& u : units) put_one_class_level_code(start.extra_overlay_sections, u);
        put_file(dir / "levels/07/overlay.bin", demo_units_reference_overlay(units));
    }
    // The ferry's and the grenadier's, and the level-8 program.
    if (variant.zurorad_ferry) {
        if (variant.zurorad_tank || variant.zurorad_battle)
            throw std::logic_error("demo level: the ferry's and the tank's or the battle's level-8 programs");
        const std::vector<DemoOneClassUnit> units = demo_zurorad_ferry_units();
        for (const DemoOneClassUnit& u : units) put_one_class_level_code(start.extra_overlay_sections, u);
        put_file(dir / "levels/08/overlay.bin", demo_units_reference_overlay(units));
    }
    // The falling weather's routine, the level-8 program and the rain grid.
    if (variant.zurorad_weather) {
        if (variant.zurorad_tank || variant.zurorad_battle || variant.zurorad_ferry)
            throw std::logic_error("demo level: the weather's and another level-8 program");
        put_one_class_level_code(start.extra_overlay_sections, demo_zurorad_weather_unit());
        put_file(dir / "levels/08/overlay.bin", demo_one_class_reference_overlay(demo_zurorad_weather_unit()));
        put_file(dir / "levels/01/rain_grid.bin", demo_rain_grid_file());
    }
    // The level-7 mover's routine and the level-7 program.
    if (variant.zezadu_mover) {
        if (variant.zezadu_beast || variant.zezadu_rides || variant.zezadu_hazards)
            throw std::logic_error("demo level: the mover's and another level-7 program");
        put_one_class_level_code(start.extra_overlay_sections, demo_zezadu_mover_unit());
        put_file(dir / "levels/07/overlay.bin", demo_one_class_reference_overlay(demo_zezadu_mover_unit()));
    }
    // The hoverboard's routine at its own address; level 5's program is
    // written with the start state's below.
    if (variant.rorive_board) put_one_class_level_code(start.extra_overlay_sections, demo_rorive_board_unit());
    // The rocking platform's and its prop's routines at their own addresses;
    // level 5's program is written with the start state's below.
    if (variant.rorive_rocking) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x30C000);
        put_one_class_level_code(start.extra_overlay_sections, demo_rorive_rocking_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_rorive_rocking_prop_unit());
    }
    // The water spouts' and their switch's routines at their own addresses;
    // level 5's program is written with the start state's below.
    if (variant.rorive_spouts) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x315200);
        put_one_class_level_code(start.extra_overlay_sections, demo_rorive_spout_switch_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_rorive_spout_unit());
    }
    // The thrower's and its orb's routines at their own addresses; level
    // 11's program is written with the start state's below.
    if (variant.dadurude_thrower) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x318C00);
        put_one_class_level_code(start.extra_overlay_sections, demo_dadurude_thrower_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_dadurude_thrower_orb_unit());
    }
    // The turret's and its shell's routines at their own addresses; level
    // 12's program is written with the start state's below.
    if (variant.rerer_turret) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x304000);
        put_one_class_level_code(start.extra_overlay_sections, demo_rerer_turret_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_rerer_shell_unit());
    }
    // The bot pads' routine at its own address; level 6's program is written
    // with the start state's below.
    if (variant.ririz_bot_pads) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x307E00);
        put_one_class_level_code(start.extra_overlay_sections, demo_ririz_bot_pad_unit());
    }
    // The vendor's and the pads' routines at their own addresses; level 10's
    // program is written with the start state's below (the warp trigger's
    // code there too).
    if (variant.dodiv_vendor) {
        put_one_class_level_code(start.extra_overlay_sections, demo_dodiv_vendor_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_dodiv_pads_unit());
    }
    // The arc's and the hatchery's routines at their own addresses; level
    // 12's program is written with the start state's below.
    if (variant.rerer_hatchery) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x308000);
        put_one_class_level_code(start.extra_overlay_sections, demo_rerer_arc_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_rerer_hatchery_unit());
    }
    // The gunners' routine at its own address; level 12's program is written
    // with the start state's below.
    if (variant.rerer_gunners) put_one_class_level_code(start.extra_overlay_sections, demo_rerer_gunner_unit());
    // The ring beast's routine at its own address; level 13's program is
    // written with the start state's below.
    if (variant.zidedi_ring_beast) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x307F00);
        put_one_class_level_code(start.extra_overlay_sections, demo_zidedi_ring_beast_unit());
    }
    // The strips' and the curtain's routines at their own addresses; level
    // 12's program is written with the start state's below.
    if (variant.rerer_lights) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x308200);
        put_one_class_level_code(start.extra_overlay_sections, demo_rerer_strips_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_rerer_curtain_unit());
    }
    // The rail bots' and the arc manager's routines at their own addresses;
    // level 14's program is written with the start state's below.
    if (variant.voruziz_rail_bots) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x304000);
        put_one_class_level_code(start.extra_overlay_sections, demo_voruziz_bot_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_voruziz_arc_manager_unit());
    }
    // The transporter's routine at its own address; level 11's program is
    // written with the start state's below.
    if (variant.dadurude_transporters)
        put_one_class_level_code(start.extra_overlay_sections, demo_dadurude_transporter_unit());
    // The curtain's three routines at their own addresses; level 10's
    // program is written with the start state's below.
    if (variant.dodiv_curtain)
        for (const DemoOneClassUnit& u : demo_dodiv_curtain_units()) put_one_class_level_code(start.extra_overlay_sections, u);
    // The boss's and the fighters' routines at their own addresses; the
    // ship's once the code reaches down to it, last (below); level 13's
    // program is written with the start state's below.
    if (variant.zidedi_ship) {
        put_one_class_level_code(start.extra_overlay_sections, demo_zidedi_boss_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_zidedi_fighter_unit());
    }
    // The director's, the pod's and the fireballs' routines at their own
    // addresses; the lift's and the combat ship's once the code reaches down
    // to them, last (below); level 13's program is written with the start
    // state's below.
    if (variant.zidedi_arena) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x30C400);
        for (const DemoOneClassUnit& u : demo_zidedi_arena_units()) put_one_class_level_code(start.extra_overlay_sections, u);
    }
    // The level-11 combat ship's routine at its own address; level 11's
    // program is written with the start state's below.
    if (variant.dadurude_ship) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x313300);
        put_one_class_level_code(start.extra_overlay_sections, demo_dadurude_ship_unit());
    }
    // The checkpoint's routine at its own address; level 12's program is
    // written with the start state's below.
    if (variant.rerer_checkpoint) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x309400);
        put_one_class_level_code(start.extra_overlay_sections, demo_rerer_checkpoint_unit());
    }
    // The door's, its zone's and the pickup's routines at their own
    // addresses; level 11's program is written with the start state's below.
    if (variant.dadurude_door) {
        demo_rorive_rocking_code_reach(start.extra_overlay_sections, 0x30D900);
        put_one_class_level_code(start.extra_overlay_sections, demo_dadurude_door_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_rorive_spout_switch_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_dadurude_hidden_pickup_unit());
    }
    // The station's and the shot's routines at their own addresses (the
    // guard's where the code reaches down to it, below); level 15's program
    // is written with the start state's below.
    if (variant.rarovi_guards) {
        put_one_class_level_code(start.extra_overlay_sections, demo_rarovi_alarm_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_rarovi_shot_unit());
    }
    // The bomb dropper's and its bomb's routines.
    if (variant.rarovi_bombs) {
        put_one_class_level_code(start.extra_overlay_sections, demo_rarovi_dropper_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_rarovi_bomb_unit());
    }
    // The wave pool's routine and level 15's water strips.
    if (variant.rarovi_wave_pool) {
        put_one_class_level_code(start.extra_overlay_sections, demo_rarovi_wave_pool_unit());
        start.extra_overlay_sections.push_back(demo_rarovi_wave_strips());
    }
    // The giant pad's routine.
    if (variant.rarovi_giant) put_one_class_level_code(start.extra_overlay_sections, demo_rarovi_giant_pad_unit());
    // The gunship's and the jet bot's routines.
    if (variant.rarovi_gunship) {
        put_one_class_level_code(start.extra_overlay_sections, demo_rarovi_gunship_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_rarovi_jet_bot_unit());
    }
    // The host's routine; level 16's program is written with the start
    // state's below.
    if (variant.vazida_host) {
        put_one_class_level_code(start.extra_overlay_sections, demo_vazida_host_unit());
        if (std::ranges::find(start.overlay_levels, 16u) == start.overlay_levels.end()) start.overlay_levels.push_back(16u);
    }
    // The emitters', the switch's and the beam's routines, likewise.
    if (variant.vazida_field) {
        for (const DemoOneClassUnit& u : demo_vazida_field_units())
            put_one_class_level_code(start.extra_overlay_sections, u);
        if (std::ranges::find(start.overlay_levels, 16u) == start.overlay_levels.end()) start.overlay_levels.push_back(16u);
    }
    // The hover cars' routine, likewise.
    if (variant.vazida_shuttle) {
        put_one_class_level_code(start.extra_overlay_sections, demo_vazida_car_unit());
        if (std::ranges::find(start.overlay_levels, 16u) == start.overlay_levels.end()) start.overlay_levels.push_back(16u);
    }
    // The drone's and the mine's routines, likewise.
    if (variant.vazida_drone) {
        for (const DemoOneClassUnit& u : demo_vazida_drone_units())
            put_one_class_level_code(start.extra_overlay_sections, u);
        if (std::ranges::find(start.overlay_levels, 16u) == start.overlay_levels.end()) start.overlay_levels.push_back(16u);
    }
    // The tank's, the dropship's and the bots' routines; level 18's program
    // is written with the start state's below.
    if (variant.zideva2_patrol) {
        for (const DemoOneClassUnit& u : demo_zideva_patrol_units())
            put_one_class_level_code(start.extra_overlay_sections, u);
        if (variant.zideva2_finale) put_one_class_level_code(start.extra_overlay_sections, demo_zideva_finale_unit());
        if (variant.zideva2_barriers)
            for (const DemoOneClassUnit& u : demo_zideva_barrier_units())
                put_one_class_level_code(start.extra_overlay_sections, u);
        if (variant.zideva2_boss) put_one_class_level_code(start.extra_overlay_sections, demo_zideva_boss_unit());
        if (variant.zideva2_ring_bomb) put_one_class_level_code(start.extra_overlay_sections, demo_zideva_ring_unit());
        if (std::ranges::find(start.overlay_levels, 18u) == start.overlay_levels.end()) start.overlay_levels.push_back(18u);
    }
    // The board's and the racer's routines, likewise; the board's is found
    // through the level-5 program.
    if (variant.vazida_race) {
        put_one_class_level_code(start.extra_overlay_sections, demo_rorive_board_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_vazida_racer_unit());
        for (const uint32_t level : {5u, 16u})
            if (std::ranges::find(start.overlay_levels, level) == start.overlay_levels.end())
                start.overlay_levels.push_back(level);
    }
    // The arena's, the blocks' and the troopers' routines, likewise.
    if (variant.vazida_arena) {
        for (const DemoOneClassUnit& u : demo_vazida_arena_units())
            put_one_class_level_code(start.extra_overlay_sections, u);
        if (std::ranges::find(start.overlay_levels, 16u) == start.overlay_levels.end()) start.overlay_levels.push_back(16u);
    }
    // The conveyor's routine, likewise.
    if (variant.vazida_belt) {
        put_one_class_level_code(start.extra_overlay_sections, demo_vazida_conveyor_unit());
        if (std::ranges::find(start.overlay_levels, 16u) == start.overlay_levels.end()) start.overlay_levels.push_back(16u);
    }
    // The lift's routine, likewise.
    if (variant.vazida_lift) {
        put_one_class_level_code(start.extra_overlay_sections, demo_vazida_lift_unit());
        if (std::ranges::find(start.overlay_levels, 16u) == start.overlay_levels.end()) start.overlay_levels.push_back(16u);
    }
    // The pool's, the trigger's and the floor switch's routines, and the
    // level-5 program with the switch's beside the sea's.
    if (variant.rarovi_pool) {
        if (variant.rorive_laser_gates || variant.rorive_riders || variant.rorive_lift_pad)
            throw std::logic_error("demo level: the floor switch's and another level-5 program");
        for (const DemoOneClassUnit& u : {demo_rarovi_pool_unit(), demo_rarovi_story_unit(), demo_floor_switch_unit()})
            put_one_class_level_code(start.extra_overlay_sections, u);
        put_file(dir / "levels/05/overlay.bin", demo_floor_switch_reference_overlay());
    }
    // The level-8 flame's and grind mine's routines and the level-8 program.
    if (variant.zurorad_units) {
        if (variant.zurorad_tank || variant.zurorad_battle || variant.zurorad_ferry || variant.zurorad_weather)
            throw std::logic_error("demo level: the level-8 units' and another level-8 program");
        const std::array<DemoOneClassUnit, 5> units = demo_zurorad_units();
        for (const DemoOneClassUnit& u : units) put_one_class_level_code(start.extra_overlay_sections, u);
        put_file(dir / "levels/08/overlay.bin", demo_units_reference_overlay(units));
    }
    // The laser gates' and their switch's routines, and the level-5 program
    // with them beside the sea's.
    if (variant.rorive_laser_gates) {
        put_one_class_level_code(start.extra_overlay_sections, demo_laser_gate_unit());
        put_one_class_level_code(start.extra_overlay_sections, demo_laser_switch_unit());
        put_file(dir / "levels/05/overlay.bin", demo_laser_gates_reference_overlay());
    }
    // The level-5 program with the door's controller zone beside the sea.
    if (variant.dadurude_door) put_file(dir / "levels/05/overlay.bin", demo_dadurude_door_reference_overlay());
    // The barriers' and the glass units' routines and the level-6 program.
    if (variant.ririz_barriers) {
        if (variant.escape || variant.main_road)
            throw std::logic_error("demo level: the barriers' and another level-6 program");
        for (const DemoOneClassUnit& u : demo_ririz_barrier_units()) put_one_class_level_code(start.extra_overlay_sections, u);
        put_file(dir / "levels/06/overlay.bin", demo_units_reference_overlay(demo_ririz_barrier_units()));
    }
    // The riders' and the breather's routines, and the level-5 program that
    // holds them beside the sea's.
    if (variant.rorive_riders) {
        for (const DemoOneClassUnit& u : demo_rorive_units()) put_one_class_level_code(start.extra_overlay_sections, u);
        put_file(dir / "levels/05/overlay.bin", demo_rorive_reference_overlay());
    }
    // The level-5 lift pad's routine, and the level-5 program with the sea's.
    if (variant.rorive_lift_pad) {
        put_one_class_level_code(start.extra_overlay_sections, demo_rorive_lift_pad_unit());
        put_file(dir / "levels/05/overlay.bin", demo_rorive_lift_pad_reference_overlay());
    }
    // The small level-7 props' routines and the level-7 program.
    if (variant.zezadu_props) {
        if (variant.zezadu_beast || variant.zezadu_rides || variant.zezadu_hazards || variant.zezadu_mover)
            throw std::logic_error("demo level: the props' and another level-7 program");
        if (variant.zurorad_tank || variant.zurorad_battle || variant.zurorad_ferry || variant.zurorad_weather ||
            variant.zurorad_units)
            throw std::logic_error("demo level: the props' lift and another level-8 program");
        const std::array<DemoOneClassUnit, 4> units = demo_zezadu_prop_units();
        for (const DemoOneClassUnit& u : units) put_one_class_level_code(start.extra_overlay_sections, u);
        put_file(dir / "levels/07/overlay.bin", demo_units_reference_overlay(units));
        put_one_class_level_code(start.extra_overlay_sections, demo_zezadu_lock_lift_unit());
        put_file(dir / "levels/08/overlay.bin", demo_one_class_reference_overlay(demo_zezadu_lock_lift_unit()));
    }
    // The talk tables (the seller's script, the talker's), and in the
    // level's code the words that address them.
    if (variant.item_seller || variant.talker_conversation || variant.zurorad_units || variant.vazida_host) {
        uint32_t slot_table = 0, items = 0;
        const std::vector<uint32_t> words =
            game::test::talk_words(demo_talk_data(variant), kDemoTalkTables, slot_table, items);
        size_t patched = 0;
        for (ft::OverlaySectionSpec& s : start.extra_overlay_sections) {
            if (s.address != kDemoWaterCodeBase) continue;
            const std::vector<uint32_t> code = game::test::talk_code_words(slot_table, items);
            std::memcpy(s.data.data() + (kDemoTalkCode - kDemoWaterCodeBase), code.data(), 4 * code.size());
            ++patched;
        }
        if (patched != 1) throw std::logic_error("demo level: no code section for the talk tables' code");
        start.extra_overlay_sections.push_back({kDemoTalkTables, ft::word_bytes(words), 1});
    }
    // The help log table the help managers' requests need: its 150 entries
    // empty (help id 0, voice 0) but the travel text's and the seen box's;
    // with the hints, planet 3 open.
    if (variant.rozozuz_hints || variant.vazera_help) {
        std::vector<uint8_t> log(4 * game::kHelpLogTableEntries, 0);
        const auto entry = [&log](uint32_t e, int32_t id) {
            log.at(4 * e) = uint8_t(id & 0xFF);
            log.at(4 * e + 1) = uint8_t(id >> 8 & 0xFF);
        };
        if (variant.rozozuz_hints) entry(D::kRozozuzTravelEntry, D::kRozozuzTravelText);
        if (variant.rozozuz_hints && variant.rozozuz_opening) entry(D::kRozozuzOpeningSlot, D::kRozozuzOpeningText);
        if (variant.vazera_help) entry(D::kVazeraSeenEntry, D::kVazeraSeenText);
        start.extra_overlay_sections.push_back({game::kHelpLogTableAddress, std::move(log), 1});
    }
    if (variant.rozozuz_hints) start.planet_flags[3] = 1;
    if (variant.rozozuz_hints && variant.rozozuz_opening) start.hint_slots[D::kRozozuzOpeningMetSlot] = {0, 1, 1};
    if (variant.level_map) {
        start.extra_overlay_sections.push_back(demo_map_tables(variant.map_class_rule));
        put_file(dir / "global/unknown_0820/001.bin", demo_map_picture());
    }
    // The panel frames' words, before the page graph (whose section spans
    // them), and the Helpdesk girl's sequences.
    if (variant.menu_frames != DemoMenuFrames::kAbsent || variant.hero_page) {
        for (ft::OverlaySectionSpec& s : menu_frame_sections(variant.canvas_colours)) start.extra_overlay_sections.push_back(std::move(s));
        put_file(dir / "global/post_credits_helpdesk_girl_seq.bin", helpdesk_girl_file());
    }
    // The pause pages' widgets, with the main page's slots that name them
    // ahead of the page graph (whose sections hold the slots too).
    if (variant.pause_pages) add_demo_pause_pages(start.extra_overlay_sections, variant.pause_page_only);
    if (variant.credits) {
        add_demo_credits_list(start.extra_overlay_sections);
        write_demo_credits_pictures(dir);
    }
    if (variant.card_dialog_entry) {
        using E = DemoCardDialogEntry;
        add_demo_one_entry_list(start.extra_overlay_sections, E::kList, E::kListTable, E::kSlot, E::kEntryId, 4);
    }
    if (variant.port_options_page) add_demo_port_options(start.extra_overlay_sections);
    if (variant.planet_page) add_demo_planet_page(start.extra_overlay_sections);
    // The main page's focus and its 14 slots, ahead of the page graph.
    if (variant.pause_main_only != 0) {
        std::vector<uint32_t> focus_and_slots(15, 0);
        focus_and_slots[0] = focus_and_slots[1] = variant.pause_main_only;
        start.extra_overlay_sections.push_back(
            {ft::MenuGraphFixture::kMainPage + 64, ft::word_bytes(focus_and_slots), 1});
    }
    if (variant.scripted_text_lists) start.extra_overlay_sections.push_back(demo_scripted_text_section());
    if (variant.quick_select_ring) {
        add_demo_quick_select(start.extra_overlay_sections, variant.main_road_merge);
        start.ring_icons[10] = DemoQuickSelect::kStartItemIcon;
    }
    // The pause menu's page graph, after everything else.
    for (ft::OverlaySectionSpec& s : ft::menu_graph_sections({.with_map_widget = variant.map_widget, .with_picture_viewer = variant.picture_viewer,
                                                                    .with_option_lists = variant.option_lists,
                                                                    .with_hero_page = variant.hero_page,
                                                                    .grid_item = variant.pause_grid_item != 0
                                                                                     ? variant.pause_grid_item
                                                                                     : uint16_t{3}})) {
        // With the menu art the menu's colour (the boxes' fill) lets what
        // is drawn under the menu layer show through.
        if (variant.menu_art && s.address <= kDemoMenuColourWord && kDemoMenuColourWord + 4 <= s.address + s.data.size())
            for (uint32_t k = 0; k < 4; ++k)
                s.data[kDemoMenuColourWord - s.address + k] = uint8_t(DemoMenuArt::kMenuColour >> (8 * k));
        start.extra_overlay_sections.push_back(std::move(s));
    }
    if (variant.front_end_pages) add_demo_front_end_pages(start.extra_overlay_sections);
    if (variant.move_code) {
        // Twelve sequences of 16 bytes where the cheat tables are read; only
        // the first holds a symbol.
        std::vector<uint8_t> sequences(16 * 12, 0);
        sequences[0] = kMoveCodeCrouch;
        start.extra_overlay_sections.push_back({game::kCheatSequences, std::move(sequences), 1});
        start.move_codes_on = 1;
    }
    // Level 1 allows its landing once planet 3 is open.
    if (variant.space_scenes) start.planet_flags[3] = 1;
    // Enough bolts for the terminal's weapon.
    if (variant.terminal && variant.vendor_terminal && variant.vendor_demo_scene) start.bolts = kDemoWeaponDemoBolts;
    if (variant.terminal && variant.vendor_terminal && variant.vendor_models)
        start.model_classes[DemoVendorModels::kItem] = DemoVendorModels::kItemClass;
    if (variant.vendor_tables) {
        start.extra_overlay_sections.push_back(ft::vendor_pattern_section());
        std::vector<ft::OverlaySectionSpec> layout = ft::vendor_layout_sections();
        if (variant.terminal && variant.vendor_terminal && variant.vendor_salesman) put_demo_talk_thresholds(layout);
        for (ft::OverlaySectionSpec& s : layout) start.extra_overlay_sections.push_back(std::move(s));
    }
    if (variant.second_level && std::ranges::find(start.overlay_levels, *variant.second_level) == start.overlay_levels.end())
        start.overlay_levels.push_back(*variant.second_level);
    if (variant.rorive_board && std::ranges::find(start.overlay_levels, 5u) == start.overlay_levels.end())
        start.overlay_levels.push_back(5u);
    if (variant.rorive_rocking && std::ranges::find(start.overlay_levels, 5u) == start.overlay_levels.end())
        start.overlay_levels.push_back(5u);
    if (variant.rorive_spouts && std::ranges::find(start.overlay_levels, 5u) == start.overlay_levels.end())
        start.overlay_levels.push_back(5u);
    if (variant.dadurude_thrower && std::ranges::find(start.overlay_levels, 11u) == start.overlay_levels.end())
        start.overlay_levels.push_back(11u);
    if (variant.rerer_turret && std::ranges::find(start.overlay_levels, 12u) == start.overlay_levels.end())
        start.overlay_levels.push_back(12u);
    if (variant.ririz_bot_pads && std::ranges::find(start.overlay_levels, 6u) == start.overlay_levels.end())
        start.overlay_levels.push_back(6u);
    if (variant.dodiv_vendor && std::ranges::find(start.overlay_levels, 10u) == start.overlay_levels.end())
        start.overlay_levels.push_back(10u);
    // The warp trigger's routine lies below the code's start: the code starts
    // there, after every other routine has been placed.
    if (variant.dodiv_vendor_warp) {
        if (variant.beamer || variant.pulse_lights)
            throw std::logic_error("demo level: the warp trigger's code and the level-0 program");
        put_dodiv_warp_level_code(start.extra_overlay_sections);
    }
    if (variant.rerer_hatchery && std::ranges::find(start.overlay_levels, 12u) == start.overlay_levels.end())
        start.overlay_levels.push_back(12u);
    if (variant.zidedi_ring_beast && std::ranges::find(start.overlay_levels, 13u) == start.overlay_levels.end())
        start.overlay_levels.push_back(13u);
    if (variant.rerer_lights && std::ranges::find(start.overlay_levels, 12u) == start.overlay_levels.end())
        start.overlay_levels.push_back(12u);
    if (variant.rerer_gunners && std::ranges::find(start.overlay_levels, 12u) == start.overlay_levels.end())
        start.overlay_levels.push_back(12u);
    if (variant.voruziz_rail_bots && std::ranges::find(start.overlay_levels, 14u) == start.overlay_levels.end())
        start.overlay_levels.push_back(14u);
    if (variant.dadurude_transporters && std::ranges::find(start.overlay_levels, 11u) == start.overlay_levels.end())
        start.overlay_levels.push_back(11u);
    if (variant.dodiv_curtain && std::ranges::find(start.overlay_levels, 10u) == start.overlay_levels.end())
        start.overlay_levels.push_back(10u);
    // The code reaching down to the ship's routine, after every other word
    // of the code is written.
    if (variant.zidedi_ship) {
        demo_zidedi_code_down(start.extra_overlay_sections);
        if (std::ranges::find(start.overlay_levels, 13u) == start.overlay_levels.end()) start.overlay_levels.push_back(13u);
    }
    if (variant.dadurude_ship && std::ranges::find(start.overlay_levels, 11u) == start.overlay_levels.end())
        start.overlay_levels.push_back(11u);
    // The code reaching down to the lift's routine, the combat ship's over
    // the filler it reaches down with, after every other word of the code
    // is written.
    if (variant.zidedi_arena) {
        demo_code_down_to(start.extra_overlay_sections, kDemoZidediArenaCodeBase, demo_zidedi_arena_lift_unit());
        put_one_class_below_code(start.extra_overlay_sections, kDemoZidediArenaCodeBase, demo_zidedi_ship_unit());
        if (std::ranges::find(start.overlay_levels, 13u) == start.overlay_levels.end()) start.overlay_levels.push_back(13u);
    }
    // The code reaching down to the barrier's routine, the beam mover's over
    // the filler it reaches down with.
    if (variant.rarovi_fields) {
        demo_code_down_to(start.extra_overlay_sections, kDemoRaroviFieldsCodeBase, demo_rarovi_barrier_unit());
        put_one_class_below_code(start.extra_overlay_sections, kDemoRaroviFieldsCodeBase, demo_rarovi_beam_mover_unit());
    }
    // The panels' routine, and the code reaching down to the door's.
    if (variant.rarovi_panels) {
        put_one_class_level_code(start.extra_overlay_sections, demo_rarovi_panel_unit());
        demo_code_down_to(start.extra_overlay_sections, kDemoRaroviPanelsCodeBase, demo_rarovi_panel_door_unit());
    }
    // The code reaching down to the swing door's routine.
    if (variant.rarovi_swing_door)
        demo_code_down_to(start.extra_overlay_sections, kDemoRaroviSwingDoorCodeBase, demo_rarovi_swing_door_unit());
    if (variant.dadurude_door && std::ranges::find(start.overlay_levels, 11u) == start.overlay_levels.end())
        start.overlay_levels.push_back(11u);
    if (variant.rerer_checkpoint && std::ranges::find(start.overlay_levels, 12u) == start.overlay_levels.end())
        start.overlay_levels.push_back(12u);
    if (variant.rarovi_guards) {
        demo_code_down_to(start.extra_overlay_sections, kDemoRaroviCodeBase, demo_rarovi_guard_unit());
        if (std::ranges::find(start.overlay_levels, 15u) == start.overlay_levels.end()) start.overlay_levels.push_back(15u);
    }
    // The code reaching down to the zapper's routine, after every other word
    // of the code is written; level 14's program is the start state's.
    if (variant.voruziz_hazards) {
        if (sea == DemoSeaKind::kHalfBlendedLiquid)
            throw std::logic_error("demo level: the zapper's level-14 program and the liquid's");
        // The lightning's, the zapper debris' and sparks' routines over the
        // code's filler, before the code moves down.
        if (variant.voruziz_storm) {
            put_one_class_level_code(start.extra_overlay_sections, demo_voruziz_lightning_unit());
            for (const size_t k : {size_t{2}, size_t{3}}) put_one_class_level_code(start.extra_overlay_sections, demo_voruziz_storm_parts()[k]);
        }
        demo_code_down_to(start.extra_overlay_sections, kDemoVoruzizHazardsCodeBase, demo_voruziz_zapper_unit());
        if (std::ranges::find(start.overlay_levels, 14u) == start.overlay_levels.end()) start.overlay_levels.push_back(14u);
    }
    // The drone's and its pieces' routines over the filler the code now
    // reaches down with, the bolt's and the bombs' past the code's end (the
    // code carried on up to them).
    if (variant.voruziz_storm) {
        put_one_class_below_code(start.extra_overlay_sections, kDemoVoruzizHazardsCodeBase, demo_voruziz_drone_unit());
        put_one_class_below_code(start.extra_overlay_sections, kDemoVoruzizHazardsCodeBase, demo_voruziz_storm_parts()[0]);
        put_one_class_past_code(start.extra_overlay_sections, kDemoVoruzizHazardsCodeBase, demo_voruziz_bolt_unit());
        put_one_class_past_code(start.extra_overlay_sections, kDemoVoruzizHazardsCodeBase, demo_voruziz_storm_parts()[1]);
    }
    // The bare level 14's program is the start state's.
    if (variant.voruziz_bare) {
        if (sea == DemoSeaKind::kHalfBlendedLiquid) throw std::logic_error("demo level: the bare level-14 program and the liquid's");
        if (std::ranges::find(start.overlay_levels, 14u) == start.overlay_levels.end()) start.overlay_levels.push_back(14u);
    }
    // The code reaching down to the sentry's routine, likewise.
    if (variant.voruziz_sentry) {
        if (sea == DemoSeaKind::kHalfBlendedLiquid)
            throw std::logic_error("demo level: the sentry's level-14 program and the liquid's");
        demo_code_down_to(start.extra_overlay_sections, kDemoVoruzizSentryCodeBase, demo_voruziz_sentry_unit());
        if (std::ranges::find(start.overlay_levels, 14u) == start.overlay_levels.end()) start.overlay_levels.push_back(14u);
    }
    if (variant.dedaza_logger) {
        demo_code_down_to(start.extra_overlay_sections, kDemoLoggerCodeBase, demo_dedaza_logger_unit());
        if (std::ranges::find(start.overlay_levels, 4u) == start.overlay_levels.end()) start.overlay_levels.push_back(4u);
    }
    if ((variant.rarovi_bombs || variant.rarovi_pool || variant.rarovi_giant || variant.rarovi_swing_door ||
         variant.rarovi_wave_pool) &&
        std::ranges::find(start.overlay_levels, 15u) == start.overlay_levels.end())
        start.overlay_levels.push_back(15u);
    write_start_state_files(dir, start);
    if (variant.ririz_barriers && variant.second_level == 6u) demo_ririz_level6_program(dir / "levels/06/overlay.bin");
    if (variant.terminal && variant.vendor_terminal && variant.vendor_salesman) put_demo_salesman_files(dir);
    // With the beamer or the pulse lights, level 0's program holds their
    // routines at the units' addresses.
    if (variant.beamer || variant.pulse_lights) {
        StartStateFiles level0 = start;
        level0.overlay_levels = {0};
        size_t patched = 0;
        for (ft::OverlaySectionSpec& s : level0.extra_overlay_sections)
            if (s.address == kDemoWaterCodeBase) {
                if (variant.beamer) put_beamer_reference_code(s);
                if (variant.pulse_lights) put_pulse_light_reference_code(s);
                ++patched;
            }
        if (patched != 1) throw std::logic_error("demo level: no code section for the level-0 program");
        write_start_state_files(dir, level0);
    }
    // The story cards of the travel screen that New Game reaches.
    if (variant.front_end_pages) put_file(dir / "global/space_plates/000.bin", demo_space_plates_bytes());
    if (variant.space_scenes) {
        const std::vector<ft::SceneChunkSpec> chunks{
            ft::scene_chunk_of(kDemoLandingSceneTicks, 0, formats::SceneRegion::Ntsc)};
        const std::vector<uint8_t> lump = ft::scene_lump_of(chunks);
        put_file(dir / "global/unknown_12e8/005.bin", lump);
        put_file(dir / "global/unknown_12e8/001.bin", lump);
    }
    if (variant.terminal && variant.vendor_terminal && variant.vendor_demo_scene) {
        const std::vector<ft::SceneChunkSpec> chunks{
            ft::scene_chunk_of(kDemoWeaponDemoTicks, 0, formats::SceneRegion::Ntsc)};
        put_file(dir / fmt::format("global/unknown_1530/{:03}.bin", kDemoWeaponDemoScene), ft::scene_lump_of(chunks));
        // The demo's sound stream (the salesman's lines hold it already).
        if (!variant.vendor_salesman) {
            std::vector<uint8_t> flags(4, 0);
            flags.back() = 1;
            put_file(dir / fmt::format("global/vendor_audio/{:03}.bin", kDemoWeaponDemoStream),
                     ft::vagp_bytes("weapon-demo", 22050, ft::adpcm_sample(flags)));
        }
    }
    if (variant.title_world)
        put_file(dir / "global/unknown_14e8.bin",
                 synthetic_title_lump(variant.title_world_ship_actors));
}

}  // namespace qz::engine::test_support
