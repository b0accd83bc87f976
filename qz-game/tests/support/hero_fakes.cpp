/*
 * Builds a small collision room from quads and runs the hero through it one tick at a time. The
 * rig keeps moby records, collision views and poses in parallel: index 0 is the hero, 1 the lift,
 * and later ones are extra mobys. The hero's tick context points at the rig's own members. A step
 * decodes the pad, moves the lift in its record, view and trigger alike, copies the water in, and
 * only then runs the hero's frame update, which so sees one consistent tick.
 */
#include "qz-game/tests/support/hero_fakes.hpp"

#include <cmath>

#include "qz-game/src/hero/hero_init.hpp"

namespace qz::game::test {

namespace {
Ps2Float fl(float v) { return Ps2Float::from_host(v); }
}  // namespace

// ---- The room -------------------------------------------------------------------

namespace {

using Quad = std::array<WorldPoint, 4>;

// A quad entered into every cell its box touches.
void face(LevelBuilder& b, const Quad& q, uint8_t surface) {
    std::array<double, 3> lo = q[0], hi = q[0];
    for (const WorldPoint& p : q)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    // Cells are 4 units wide, and floor also rounds down for negative coordinates, where a plain
    // cast would round toward zero. The upper cell is included, so a quad over y 100..104 enters
    // cells 25 and 26.
    for (int cz = static_cast<int>(std::floor(lo[2] / 4)); cz <= static_cast<int>(std::floor(hi[2] / 4)); ++cz)
        for (int cy = static_cast<int>(std::floor(lo[1] / 4)); cy <= static_cast<int>(std::floor(hi[1] / 4)); ++cy)
            for (int cx = static_cast<int>(std::floor(lo[0] / 4)); cx <= static_cast<int>(std::floor(hi[0] / 4));
                 ++cx)
                b.quad({static_cast<int16_t>(cx), static_cast<int16_t>(cy), static_cast<int16_t>(cz)}, q[0], q[1],
                       q[2], q[3], surface);
}

// A wall in the plane x = x0 facing -x (facing +x when `toward_plus`), from z0 to z1 over y0..y1.
void wall_x(LevelBuilder& b, double x0, double y0, double y1, double z0, double z1, bool toward_plus) {
    // Tiles are 4 units wide in y and are not clipped there, so y1 - y0 should be a multiple of 4;
    // only the height is cut at z1. Heights 9 to 17 give rows 9..13 and 13..17, while 10.25 to
    // 11.15625 gives one short row.
    for (double y = y0; y < y1; y += 4)
        for (double z = z0; z < z1; z += 4) {
            const double zt = std::min(z + 4, z1);
            if (toward_plus)
                face(b, {WorldPoint{x0, y, zt}, {x0, y + 4, zt}, {x0, y + 4, z}, {x0, y, z}}, room::kPlain);
            else
                face(b, {WorldPoint{x0, y + 4, zt}, {x0, y, zt}, {x0, y, z}, {x0, y + 4, z}}, room::kPlain);
        }
}

// A riser in the plane y = y0 facing +y, from z0 to z1 over x0..x1.
void wall_y_plus(LevelBuilder& b, double y0, double x0, double x1, double z0, double z1) {
    // The last tile may pass x1: from 112 to 122 the tiles start at 112, 116 and 120 and end at
    // 124.
    for (double x = x0; x < x1; x += 4)
        face(b, {WorldPoint{x + 4, y0, z1}, {x, y0, z1}, {x, y0, z0}, {x + 4, y0, z0}}, room::kPlain);
}

formats::testing::HeroGroupSpec hero_post() {
    // An invisible wall at x = 98 facing +x, y 100..104, z 10..14 (1/64 units).
    formats::testing::HeroGroupSpec g;
    g.vertices = {{6272, 6400, 640, 0}, {6272, 6656, 640, 0}, {6272, 6656, 896, 0}, {6272, 6400, 896, 0}};
    g.triangles = {{{3, 2, 1, room::kPlain}}, {{3, 1, 0, room::kPlain}}};
    // The quad's middle (98, 102, 12) and a radius of 300 / 64 = 4.6875 units, which more than
    // covers the corners, about 2.83 away.
    const uint16_t sphere[4] = {6272, 6528, 768, 300};
    for (int i = 0; i < 4; ++i) {
        g.kept[2 * i] = static_cast<uint8_t>(sphere[i] & 0xFF);
        g.kept[2 * i + 1] = static_cast<uint8_t>(sphere[i] >> 8);
    }
    return g;
}

}  // namespace

void room_face(LevelBuilder& b, const std::array<WorldPoint, 4>& q, uint8_t surface) { face(b, q, surface); }

formats::LevelCollision hero_room_level() {
    using namespace room;
    LevelBuilder b;
    b.floor(24, 25, 25, 25, kFloor, kPlain);
    face(b, {WorldPoint{kSlipperyX, 100, kFloor}, {kSlipperyX, 104, kFloor}, {kRampX, 104, kFloor}, {kRampX, 100, kFloor}},
         7);
    face(b, {WorldPoint{kRampX, 100, kFloor}, {kRampX, 104, kFloor}, {kRampX + 2, 104, kPlateau}, {kRampX + 2, 100, kPlateau}},
         kPlain);
    face(b, {WorldPoint{108, 100, kPlateau}, {108, 104, kPlateau}, {kDropX, 104, kPlateau}, {kDropX, 100, kPlateau}},
         kPlain);
    wall_x(b, kDropX, 100, 104, kLower, kPlateau, true);
    face(b, {WorldPoint{kDropX, 100, kLower}, {kDropX, 104, kLower}, {kStepX, 104, kLower}, {kStepX, 100, kLower}},
         kPlain);
    wall_x(b, kStepX, 100, 104, kLower, kUpper, false);
    for (int y = 25; y <= 26; ++y) {
        const double ay = 4.0 * y;
        face(b, {WorldPoint{kStepX, ay, kUpper}, {kStepX, ay + 4, kUpper}, {kWallX, ay + 4, kUpper}, {kWallX, ay, kUpper}},
             kPlain);
    }
    face(b, {WorldPoint{kStepX, 108, kUpper}, {kStepX, kPitY, kUpper}, {kWallX, kPitY, kUpper}, {kWallX, 108, kUpper}},
         kPlain);
    face(b, {WorldPoint{kStepX, kPitY, kUpper}, {kStepX, kDeepDropY, kUpper}, {kWallX, kDeepDropY, kUpper}, {kWallX, kPitY, kUpper}},
         8);
    wall_x(b, kWallX, 96, 124, 9.0, 17.0, false);
    wall_y_plus(b, kDeepDropY, kStepX - 2, kWallX + 2, kDeep, kUpper);
    face(b, {WorldPoint{kStepX, kDeepDropY, kDeep}, {kStepX, 120, kDeep}, {kWallX, 120, kDeep}, {kWallX, kDeepDropY, kDeep}},
         kPlain);
    // The 55-degree ramp, rising toward -y beside lane 1.
    face(b, {WorldPoint{100, 96, 15.71875}, {100, 100, kFloor}, {104, 100, kFloor}, {104, 96, 15.71875}}, kPlain);
    const std::array<formats::testing::HeroGroupSpec, 1> groups{hero_post()};
    b.hero_groups(groups);
    return b.build();
}

// ---- The rig --------------------------------------------------------------------

HeroRig::HeroRig(Ps2Vec start, uint32_t s) : HeroRig(hero_room_level(), start, s) {}

HeroRig::HeroRig(formats::LevelCollision level, Ps2Vec start, uint32_t s) : seed(s), grid_(4096) {
    world.level = std::move(level);
    mobys.records.resize(2);
    MobyRecord& hero_moby = mobys.records[0];
    hero_moby.position = start;
    hero_moby.state = 0;
    hero_moby.scale = fl(1024.0f);
    hero_moby.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne};
    MobyRecord& lift = mobys.records[1];
    lift.class_id = room::kLiftClass;
    lift.state = 0;
    lift.position = {fl(static_cast<float>(room::kLiftX)), fl(static_cast<float>(room::kLiftY)),
                     fl(static_cast<float>(room::kUpper)), {}};
    lift.slot_index = 1;

    // Plate corners are in 1/1024 units: 1536 is 1.5, which gives the 3 x 3 plate. Both triangles
    // wind the same way.
    ClassCollisionSpec plate;
    plate.vertices = {{-1536, -1536, 0}, {-1536, 1536, 0}, {1536, -1536, 0}, {1536, 1536, 0}};
    plate.faces = {{0, 1, 2, room::kPlain}, {1, 3, 2, room::kPlain}};
    classes_[room::kLiftClass] = read_class_collision(plate);
    // The hero gets a view to keep the indexes in step with the records, but it is not entered in
    // the grid below; the lift is.
    source_.views.push_back(moby_view(0, hero_moby.position, 0.0f));
    source_.views.back().in_grid = 0;
    source_.views.push_back(moby_view(room::kLiftClass, lift.position, 2.5f, 1.0f, 1u << 16 | 1));
    source_.poses.resize(2);
    grid_enter(grid_, 1, source_.views[1].bounds);
    query_ = std::make_unique<MobyCollisionContext>(MobyCollisionContext{source_, grid_, &classes_, cache_});

    TriggerRecord trigger;
    trigger.row = 1;
    trigger.position = {lift.position.x, lift.position.y, lift.position.z};
    trigger.rows = {ps2::kOne, {}, {}, {}, ps2::kOne, {}, {}, {}, ps2::kOne};
    tick.triggers.push_back(trigger);

    hero = hero_init_from_moby(hero_moby, world, seed);
    // The context sees this separate object, not the public water member. Each step copies the
    // member into it, so a height set by a test takes effect at the next step.
    water_ptr_ = std::make_shared<FlatWater>();
    ctx_.world = &world;
    ctx_.pad = &pad;
    ctx_.camera_rows = {Ps2Vec{ps2::kOne, {}, {}, {}}, Ps2Vec{{}, ps2::kOne, {}, {}}, Ps2Vec{{}, {}, ps2::kOne, {}}};
    ctx_.water = water_ptr_;
    ctx_.view = &view_;
    ctx_.level_value = fl(5.0f);
    ctx_.mobys = &mobys;
    ctx_.rails = &rails;
    ctx_.query = query_.get();
}

void HeroRig::add_grid_mobys(size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Taken before anything is added, so it is the index that the new record, view and pose
        // all get; the first extra moby is slot 2. The three lists must grow together.
        const uint16_t slot = static_cast<uint16_t>(source_.views.size());
        // Three to a 16-unit grid cell over 160 x 160 units around the room.
        const float x = 30.0f + 16.0f * static_cast<float>(i % 10) + 5.0f * static_cast<float>(i / 100);
        // For example, i = 123 gives x = 30 + 48 + 5 = 83 and y = 30 + 32 + 3 = 65.
        const float y = 30.0f + 16.0f * static_cast<float>(i / 10 % 10) + 3.0f;
        MobyRecord m;
        m.class_id = room::kLiftClass;
        m.state = 0;
        m.position = {fl(x), fl(y), fl(30.0f), {}};
        mobys.records.push_back(m);
        source_.views.push_back(moby_view(room::kLiftClass, m.position, 2.5f, 1.0f, uint32_t{slot} << 16 | 1));
        source_.poses.emplace_back();
        grid_enter(grid_, slot, source_.views.back().bounds);
    }
}

HeroFrameResult HeroRig::step(const PadFrame& frame, float lift_dz) {
    const PadReport report = pad_frame_to_ps2_report(frame);
    pad_update(pad, std::span<const uint8_t>(report), false);
    MobyRecord& lift = mobys.records[1];
    const Ps2Float dz = fl(lift_dz);
    lift.position.z = lift.position.z + dz;
    // The lift moves up and down only: its grid cells stay.
    source_.views[1] = moby_view(room::kLiftClass, lift.position, 2.5f, 1.0f, 1u << 16 | static_cast<uint32_t>(ticks + 2));
    TriggerRecord& t = tick.triggers[0];
    // Written on every step, so a step without lift motion clears the last displacement. It must
    // equal the change just made to the lift's position.
    t.trigger.displacement = {ps2::kZero, ps2::kZero, dz, ps2::kZero};
    t.position = {lift.position.x, lift.position.y, lift.position.z};
    *water_ptr_ = water;
    // Counted after the lift's view was stamped with ticks + 2: the first step stamps 2, following
    // the constructor's 1, so the stamp changes from step to step.
    ++ticks;
    return hero_frame_update(hero, mobys.records[0], ctx_, anim, seed, sound);
}

void digest_fields(Digest& d, const HeroRig& rig) {
    // The pad and the extra grid mobys are left out. Changing this list or its order changes the
    // digests of the rig's runs, and with them any golden rows.
    d.add(rig.hero, rig.seed, rig.mobys.records[0].position, rig.mobys.records[1].position, rig.anim.state);
}

void press_in_history(PadState& pad, uint32_t mask, int32_t age) {
    pad.frames_seen = 30;
    // The newest entry is just behind ring_pos. The remainder of a negative number is negative in
    // C++, so kHistory is added and the remainder taken again: ring_pos 0 and age 0 give -1, then
    // kHistory - 1.
    const int32_t slot = ((pad.ring_pos - 1 - age) % pad::kHistory + pad::kHistory) % pad::kHistory;
    pad.pressed_history[static_cast<size_t>(slot)] |= mask;
}

PadFrame pad_stick(float x, float y, uint32_t buttons) {
    return pad_frame_press(pad_frame_with_left_stick(PadFrame{}, x, y), buttons);
}

}  // namespace qz::game::test
