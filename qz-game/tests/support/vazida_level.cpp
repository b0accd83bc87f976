/*
 * Builds a level 16 test scene for the vazida units on top of the unit arena and steps one unit at
 * a time. The constructor lays down the fixed paths. The builder methods then turn table rows into
 * mobys by setting the record's fields and filling its pvar block with path, cuboid and row
 * numbers. Those numbers are positions in the shared path table and cuboid list, so the order in
 * which paths are appended matters. race_course(), car_level() and traffic_lane() append further
 * paths on request, and frame() then runs a row's update and animation.
 */
#include "qz-game/tests/support/vazida_level.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include <algorithm>
#include <cmath>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/src/hero/hoverboard/board_missile.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/small_units.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine_drone.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/racer.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper_grenade.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game::test {

namespace {

using creature_host::point;

// Keeps the bit pattern of a signed word, so -1 is stored as 0xFFFFFFFF and reads back as -1.
void vazida_write_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, static_cast<uint32_t>(v));
}

}  // namespace

// The pushes must stay in this order. The arena already holds paths 0 and 1, so these six become 2
// to 7, the numbers the kVazida path constants name.
VazidaLevel::VazidaLevel(int statics) : UnitArena(statics) {
    animated(kVazidaTrooperClass, 24, 30);
    game().current_level = 16;
    auto& paths = game().path_table;
    paths.push_back({point(100, 110, 8, 0), point(112, 110, 8, 0)});
    paths.push_back({point(100, 100, 8, 0), point(104, 100, 8, 0), point(104, 104, 8, 0), point(100, 104, 8, 0)});
    // The empty path still takes up index 4. Without it the drone paths and the one-point path
    // would each move down by one.
    paths.push_back({});
    // The two drone paths form a closed round trip: this one ends at (146, 108, 12), where the
    // next begins, and that one ends at (130, 100, 12), where this one starts.
    paths.push_back({point(130, 100, 12, 0), point(140, 100, 12, 0), point(146, 108, 12, 0)});
    paths.push_back({point(146, 108, 12, 0), point(136, 112, 12, 0), point(130, 100, 12, 0)});
    paths.push_back({point(120, 96, 12, 0)});
    MobySpawnTemplate kept;
    kept.kept_in_grid = 1;
    for (const uint16_t c : {kVazidaMineDrone923Class, kVazidaMineDrone1401Class}) {
        animated(c, 5, 12);
        // Assigns the whole template, so fields other than kept_in_grid take the defaults of a
        // fresh MobySpawnTemplate.
        level.level.classes->templates[c] = kept;
    }
}

// The block is sized and zeroed before any word is written, because the pvar writes address bytes
// inside it. Words not named here stay 0.
void VazidaLevel::trooper(uint64_t row, int32_t kind, float x, float y, int32_t path, int32_t lives,
                          int32_t pad_group) {
    namespace p = vazida_trooper_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kVazidaTrooperClass;
    m.state = 0;
    m.always_active = 1;
    m.pvars.assign(p::kBlock, 0);
    place(row, x, y, 8);
    // Indices 0, 5, 10 and 15 are the multiples of 5 below 16, the diagonal of a 4 x 4 matrix, so
    // this writes the identity.
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    MobyArray& t = ctx.table;
    vazida_write_i32(t, row, p::kKind, kind);
    vazida_write_i32(t, row, p::kPath, path);
    vazida_write_i32(t, row, p::kLives, lives);
    vazida_write_i32(t, row, p::kPadGroup, pad_group);
    vazida_write_i32(t, row, p::kAimCuboids, kUnitCuboidA);
    vazida_write_i32(t, row, p::kAimCuboids + 4, kUnitCuboidB);
    // Written explicitly because the zeroed block would otherwise hold 0 here, which is a valid
    // index, instead of -1.
    vazida_write_i32(t, row, p::kRegion, -1);
    moby_play_anim(ctx, row, 0, 0, 0);
}

void VazidaLevel::pad(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaTrooperPadClass;
    m.state = 1;
    m.pvars.assign(32, 0);
    place(row, x, y, z);
}

// Unlike most builders here this one does not call place(): the point goes to board_missile_prime
// along with the angles, owner and target. The scale is set and the old block dropped before that
// call, so the launch starts from scale 1 and no leftover bytes.
void VazidaLevel::board_missile(uint64_t row, float x, float y, float z, float heading, float pitch, uint64_t owner,
                                uint64_t target_flag, uint64_t target) {
    MobyRecord& m = moby(row);
    m.class_id = kBoardMissileClass;
    m.scale = formats::ps2::kOne;
    m.pvars.clear();
    board_missile_prime(ctx.table, row, creature_host::w(heading), creature_host::w(pitch), owner, point(x, y, z, 1),
                        target_flag, target);
}

void VazidaLevel::missile_target(uint64_t row, float x, float y, float z) {
    place(row, x, y, z);
    moby(row).state = 1;
    // The bit is OR-ed in so that flags the row already carries are kept.
    moby(row).flags = static_cast<uint16_t>(moby(row).flags | 0x4000u);
    solid(row, 1.0f);
    follow(row);
}

// The velocity goes in as a vector with w 0, and the fuse and thrower words are stored exactly as
// given. The block is zeroed on each call, so a row can be reused for another grenade.
void VazidaLevel::grenade(uint64_t row, float x, float y, float z, float vx, float vy, float vz, int32_t fuse,
                          int32_t thrower) {
    namespace p = vazida_grenade_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kVazidaGrenadeClass;
    m.state = 1;
    m.pvars.assign(p::kBlock, 0);
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    pvar_write_vec4(t, row, p::kVelocity, point(vx, vy, vz, 0));
    creature_host::set_pvar_f32(t, row, p::kGravity, 0.002777778f);
    vazida_write_i32(t, row, p::kFuse, fuse);
    vazida_write_i32(t, row, p::kThrower, thrower);
    pvar_write_u16(t, row, 12, 5);
    pvar_write_u16(t, row, 14, 15);
}

// The carrier word is stored as given, so the caller adds the one: a mine carried by row 3 is
// passed 4, and 0 means it was placed.
void VazidaLevel::mine(uint64_t row, float x, float y, float z, int32_t carrier) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaMineClass;
    m.state = 0;
    m.pvars.assign(vazida_mine_pvar::kBlock, 0);
    place(row, x, y, z);
    vazida_write_i32(ctx.table, row, vazida_mine_pvar::kCarrier, carrier);
}

void VazidaLevel::grind_goal(uint64_t row, int32_t start, int32_t goal, uint64_t size) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaGrindGoalClass;
    m.state = 1;
    m.pvars.assign(size, 0);
    place(row, 115, 115, 8);
    // A block shorter than a whole one has no room for both cuboid words, so the goal is left with
    // zeroed bytes only. This lets a test hand the unit a short block.
    if (size < vazida_grind_goal_pvar::kBlock) return;
    vazida_write_i32(ctx.table, row, vazida_grind_goal_pvar::kStartCuboid, start);
    vazida_write_i32(ctx.table, row, vazida_grind_goal_pvar::kGoalCuboid, goal);
}

// The block is zeroed at whatever size is asked for and nothing is written into it, so a short or
// empty one needs no check here.
void VazidaLevel::glow_marker(uint64_t row, float x, float y, float z, uint64_t size) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaGlowMarkerClass;
    m.state = 0;
    m.scale = creature_host::w(1.0f);
    m.pvars.assign(size, 0);
    place(row, x, y, z);
}

void VazidaLevel::sky_spinner(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaSkySpinnerClass;
    m.state = 0;
    m.scale = creature_host::w(1.0f);
    m.pvars.clear();
    place(row, x, y, z);
}

// Sets no scale, unlike sky_spinner(), so the row keeps the scale its record already had.
void VazidaLevel::spinner(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaSpinnerClass;
    m.state = 0;
    m.pvars.clear();
    place(row, x, y, z);
}

void VazidaLevel::rail_switch(uint64_t row, float x, float y, float z, uint32_t delay, uint64_t size) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaRailSwitchClass;
    m.state = 0;
    m.pvars.assign(size, 0);
    place(row, x, y, z);
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    // The delay is written only into a whole block; with size 4, for instance, the argument has no
    // effect.
    if (size >= vazida_rail_switch_pvar::kBlock) pvar_write_u32(ctx.table, row, vazida_rail_switch_pvar::kDelay, delay);
}

void VazidaLevel::removed_record(uint64_t row, uint16_t class_id) {
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 1;
    m.pvars.clear();
    place(row, 110, 110, 8);
}

// The outward and return paths are fixed to 5 and 6, and the default point is the first point of
// path 5, so a drone built with the defaults stands at the start of its route.
void VazidaLevel::drone(uint64_t row, uint16_t class_id, int32_t mode, float x, float y, float z) {
    namespace p = vazida_mine_drone_pvar;
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 0;
    m.always_active = 1;
    m.pvars.assign(p::kBlock, 0);
    place(row, x, y, z);
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    MobyArray& t = ctx.table;
    vazida_write_i32(t, row, p::kMode, mode);
    vazida_write_i32(t, row, p::kOutward, kVazidaDroneOutPath);
    vazida_write_i32(t, row, p::kReturn, kVazidaDroneBackPath);
    vazida_write_i32(t, row, p::kTrigger, kUnitCuboidA);
    vazida_write_i32(t, row, p::kWalker + 32, 512);
    moby_play_anim(ctx, row, 0, 0, 0);
}

namespace {

// A point at the angle of k sixteenths of a turn round (120, 120), r away.
Ps2Vec vazida_race_point(float k, float r, float mark) {
    // k may be fractional, which places branch points between main-loop points. k = 4 is a quarter
    // turn and gives (120, 120 + r). The mark travels in the point's w.
    const float a = 2.0f * std::numbers::pi_v<float> * k / 16.0f;
    return point(120.0f + r * std::cos(a), 120.0f + r * std::sin(a), 8.0f, mark);
}

}  // namespace

// Call this before car_level(), traffic_lane() or add_path(). The resize cuts the table back to
// the constructor's eight paths so that the main loop lands on index 8, and any path appended
// earlier would be dropped while its stored index lived on.
void VazidaLevel::race_course() {
    auto& paths = game().path_table;
    paths.resize(static_cast<size_t>(kVazidaRaceMain));
    PathPoints main;
    for (int k = 0; k < 16; ++k) {
        // The mark tells the racer what happens at a point: 11 and 12 open branches 0 and 1, while
        // 1 and 2 are the start and end of a jump. All other points carry 0.
        const float mark = k == 3 ? 11.0f : k == 10 ? 12.0f : k == 13 ? 1.0f : k == 15 ? 2.0f : 0.0f;
        main.push_back(vazida_race_point(static_cast<float>(k), 25.0f, mark));
    }
    paths.push_back(main);
    // Pairs of sixteenths of a turn and radius. The radius swells from 29 to 35 and falls back to
    // 27, so the whole branch stays outside the loop's radius of 25.
    const std::array<std::array<float, 2>, 6> arc{{{3.5f, 29}, {4.2f, 33}, {5.0f, 35}, {5.8f, 34}, {6.5f, 30}, {7.0f, 27}}};
    PathPoints a;
    for (size_t k = 0; k < arc.size(); ++k)
        a.push_back(vazida_race_point(arc[k][0], arc[k][1], k == 1 ? 1.0f : k == 4 ? 2.0f : 0.0f));
    paths.push_back(a);
    // The same pairs for the inner branch, all with radii below 25. Its middle point, 12
    // sixteenths at radius 15, is (120, 105).
    const std::array<std::array<float, 2>, 5> chord{{{10.5f, 21}, {11.3f, 17}, {12.0f, 15}, {12.7f, 17}, {13.3f, 22}}};
    PathPoints b;
    for (const auto& c : chord) b.push_back(vazida_race_point(c[0], c[1], 0.0f));
    paths.push_back(b);
    // Three parallel lanes become paths 11 to 13, at x 136, 138.5 and 141, each running through y
    // 106, 111 and 116.
    for (int lane = 0; lane < 3; ++lane) {
        const float x = 136.0f + 2.5f * static_cast<float>(lane);
        PathPoints l;
        for (int k = 0; k < 3; ++k) l.push_back(point(x, 106.0f + 5.0f * static_cast<float>(k), 8.0f, 0.0f));
        paths.push_back(l);
    }
    // The racer's animation data is registered here and not in the constructor, so race_course()
    // has to come before the first racer().
    animated(kVazidaRacerClass, 6, 60);
}

// Sets neither a position nor an animation, so the row keeps what its record had. The path numbers
// written here name real paths only after race_course().
void VazidaLevel::racer(uint64_t row, int32_t number, int32_t start) {
    namespace p = vazida_racer_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kVazidaRacerClass;
    m.state = 0;
    m.always_active = 1;
    m.pvars.assign(p::kBlock, 0);
    MobyArray& t = ctx.table;
    vazida_write_i32(t, row, p::kMainPath, kVazidaRaceMain);
    vazida_write_i32(t, row, p::kBranches, kVazidaRaceBranchA);
    vazida_write_i32(t, row, p::kBranches + 4, kVazidaRaceBranchB);
    vazida_write_i32(t, row, p::kStartPath, start);
    vazida_write_i32(t, row, p::kNumber, number);
}

void VazidaLevel::race_controller(uint64_t row, int32_t front, int32_t side) {
    MobyRecord& m = moby(row);
    m.class_id = 1141;
    m.state = 1;
    m.pvars.assign(0x50, 0);
    vazida_write_i32(ctx.table, row, 0x44, front);
    vazida_write_i32(ctx.table, row, 0x48, side);
    // The hero holds one reference, so a second controller takes the place of the first.
    ctx.hero.reference = {1, row};
}

// Needs race_course() first; the checked at() throws when the path or point k does not exist. The
// offset is added to the point's z, so -0.5 on a point at z 8 puts the pad at 7.5.
void VazidaLevel::boost_pad(uint64_t row, uint16_t class_id, size_t k, float below) {
    const Ps2Vec& at = game().path_table.at(static_cast<size_t>(kVazidaRaceMain)).at(k);
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 1;
    m.pvars.clear();
    place(row, at.x.to_host(), at.y.to_host(), at.z.to_host() + below);
    for (size_t j = 0; j < 16; ++j) m.matrix[j] = creature_host::w(j % 5 == 0 ? 1.0f : 0.0f);
}

// The index stays valid as long as the table only grows, which is why callers may store it in pvar
// words.
int32_t VazidaLevel::add_path(const std::vector<formats::Ps2Vec>& points) {
    game().path_table.push_back(points);
    return static_cast<int32_t>(game().path_table.size() - 1);
}

// The first call builds everything and stores the result; later calls return the stored indices,
// so cuboids and paths are not added twice. The reference points into this object and lives as
// long as it does.
const VazidaCarPaths& VazidaLevel::car_level() {
    if (car_paths_) return *car_paths_;
    VazidaCarPaths c;
    // The record and its shapes are held through shared pointers, so both are copied before
    // cuboids are added. Anyone else holding the old record keeps seeing it unchanged.
    auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
    for (size_t k = 0; k < kVazidaCarStationsAt.size(); ++k) {
        formats::ShapeRecord r = cuboid_at(kVazidaCarStationsAt[k][0], kVazidaCarStationsAt[k][1], kVazidaCarStationZ);
        put_shape_float(r, 60, 1.0f);
        put_shape_float(r, 116, kVazidaCarStationTurns[k][0]);
        put_shape_float(r, 120, kVazidaCarStationTurns[k][1]);
        shapes->cuboids.push_back(r);
        // Taken after the push, so the number is right however many cuboids the arena already has.
        c.stations[k] = static_cast<int32_t>(shapes->cuboids.size() - 1);
    }
    record->shapes = shapes;
    game().shared_level_record = record;
    // Appends a straight path of five evenly spaced points, both ends included. From station 0 to
    // 1 the x values are 96, 108, 120, 132 and 144, with y 96 throughout.
    const auto line = [this](size_t from, size_t to) {
        std::vector<formats::Ps2Vec> p;
        for (int i = 0; i < 5; ++i) {
            const float k = static_cast<float>(i) / 4.0f;
            const float x = kVazidaCarStationsAt[from][0] + (kVazidaCarStationsAt[to][0] - kVazidaCarStationsAt[from][0]) * k;
            const float y = kVazidaCarStationsAt[from][1] + (kVazidaCarStationsAt[to][1] - kVazidaCarStationsAt[from][1]) * k;
            p.push_back(point(x, y, kVazidaCarStationZ, 0));
        }
        return add_path(p);
    };
    c.from0_to1 = line(0, 1);
    c.from1_to0 = line(1, 0);
    c.from2_to1 = line(2, 1);
    c.from2_to4 = line(2, 4);
    c.from2_to3 = line(2, 3);
    c.from3_to2 = line(3, 2);
    c.from4_to2 = line(4, 2);
    // Only the length of 7 is set here; the points are left at their default values.
    c.follow = add_path(std::vector<formats::Ps2Vec>(7));
    car_paths_ = c;
    return *car_paths_;
}

// Calls car_level() first, so the station cuboids and ride paths exist before their indices are
// copied into the block. The two classes keep the same kinds of data at different offsets.
void VazidaLevel::hover_car(uint64_t row, const HoverCarConfig& c, int32_t station) {
    const VazidaCarPaths& paths = car_level();
    // The level data of each car class, by byte offset: its block length,
    // station cuboids, the ride paths by route, the request ids, the follow
    // path.
    const bool level5 = c.class_id == kRoriveHoverCarClass;
    MobyRecord& m = moby(row);
    m.class_id = c.class_id;
    m.state = 0;
    m.pvars.assign(level5 ? 224 : 204, 0);
    // Any negative station means the spot (110, 130), away from all stations; a station above 4
    // makes at() throw.
    if (station >= 0)
        place(row, kVazidaCarStationsAt.at(static_cast<size_t>(station))[0],
              kVazidaCarStationsAt.at(static_cast<size_t>(station))[1], kVazidaCarStationZ);
    else
        place(row, 110, 130, kVazidaCarStationZ);
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    MobyArray& t = ctx.table;
    // The class with the larger block knows all five stations, at offsets 128 to 144; the other
    // knows the first three, at 128 to 136, and its path words begin at 144.
    for (size_t k = 0; k < (level5 ? 5u : 3u); ++k) vazida_write_i32(t, row, 128 + 4 * k, paths.stations.at(k));
    if (level5) {
        vazida_write_i32(t, row, 148, paths.from0_to1);
        vazida_write_i32(t, row, 152, paths.from1_to0);
        vazida_write_i32(t, row, 164, paths.from2_to4);
        vazida_write_i32(t, row, 156, paths.from2_to3);
        vazida_write_i32(t, row, 160, paths.from3_to2);
        vazida_write_i32(t, row, 168, paths.from4_to2);
        vazida_write_i32(t, row, 184, 40);
        vazida_write_i32(t, row, 188, 41);
        vazida_write_i32(t, row, 220, paths.follow);
    } else {
        vazida_write_i32(t, row, 144, paths.from0_to1);
        vazida_write_i32(t, row, 148, paths.from1_to0);
        vazida_write_i32(t, row, 156, paths.from2_to1);
        vazida_write_i32(t, row, 160, paths.follow);
    }
}

int32_t VazidaLevel::traffic_lane() {
    if (traffic_lane_ >= 0) return traffic_lane_;
    std::vector<formats::Ps2Vec> p;
    for (int i = 0; i <= 40; ++i) {
        // The modulo gives i = 40 the same angle as i = 0, so the last point equals the first
        // exactly and the lane closes without a rounding gap. Points are 9 degrees apart.
        const double a = 2.0 * 3.141592653589793 * (i % 40) / 40.0;
        p.push_back(point(static_cast<float>(120.0 + 50.0 * std::cos(a)), static_cast<float>(120.0 + 50.0 * std::sin(a)),
                          40.0f, 0.0f));
    }
    traffic_lane_ = add_path(p);
    return traffic_lane_;
}

// The lane is the index traffic_lane() or add_path() returned. A block under 4 bytes cannot hold
// it, so the word is then skipped.
void VazidaLevel::traffic_car(uint64_t row, uint16_t class_id, int32_t lane, uint64_t size) {
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 0;
    m.scale = creature_host::w(1.0f);
    m.pvars.assign(size, 0);
    place(row, 120, 120, 40);
    if (size >= 4) vazida_write_i32(ctx.table, row, 0, lane);
}

// Every class without a branch of its own goes to the grenade update, so call this only for
// grenades and the classes named below.
void VazidaLevel::frame(uint64_t row) {
    ++ctx.frame;
    const uint16_t c = moby(row).class_id;
    if (c == kVazidaTrooperClass) vazida_trooper_update(ctx, row);
    else if (c == kVazidaMineClass) vazida_mine_update(ctx, row);
    else if (c == kVazidaMineDrone923Class) vazida_mine_drone_update_923(ctx, row);
    else if (c == kVazidaMineDrone1401Class) vazida_mine_drone_update_1401(ctx, row);
    else if (c == kVazidaRacerClass) vazida_racer_update(ctx, row);
    else vazida_grenade_update(ctx, row);
    // The update may have removed the moby, which a state of 128 or more shows; a removed row must
    // not be animated or put back in the grid.
    if (moby(row).state >= 128) return;
    moby_anim_advance(ctx, row);
    // Comes last so that the grid entry matches where the update left the moby.
    moby_refresh_grid(game(), ctx.table, ctx.classes, row);
}

}  // namespace qz::game::test
