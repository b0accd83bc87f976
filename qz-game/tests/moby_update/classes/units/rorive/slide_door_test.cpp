// The level-5 sliding and swinging door leaves: placement beside the cuboid,
// the watched moby's signal, the slide out and the sink (an axis of no
// length, a leaf that starts above or below its floor), a missing cuboid;
// the swinging leaf's start-up, its swing to 40 degrees and the mirrored
// side; the registry rows; and a headless run of two doors opening, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/slide_door.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/swing_door.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace sldp = slide_door_pvar;
namespace sds = slide_door_state;
namespace swdp = swing_door_pvar;
namespace sws = swing_door_state;

// Row 0 belongs to the hero's moby. The four leaves hold consecutive rows because door_digest
// walks from kLeafA to kSwingB, and each switch serves one kind of leaf.
constexpr uint64_t kLeafA = 1, kLeafB = 2, kSwingA = 3, kSwingB = 4, kDoorSwitchA = 5, kDoorSwitchB = 6;
// The door cuboids after the arena's five: one with a slide axis of length
// 2 along +y (w 1, heading 0.4), one whose axis has no length, one whose
// axis points steeply down.
constexpr int32_t kDoorCuboid = 5, kFlatCuboid = 6, kDownCuboid = 7;

// Writes the door's fields at their byte offsets in the record: the slide axis at 16, 20 and 24,
// the w that the leaf copies at 60, and the heading at 120.
formats::ShapeRecord door_cuboid(float x, float y, float z, float ax, float ay, float az) {
    formats::ShapeRecord r = test::cuboid_at(x, y, z);
    test::put_shape_float(r, 16, ax);
    test::put_shape_float(r, 20, ay);
    test::put_shape_float(r, 24, az);
    test::put_shape_float(r, 60, 1.0f);
    test::put_shape_float(r, 120, 0.4f);
    return r;
}

// An arena with a sliding pair, a swinging pair and a switch for each. The tests move a leaf by
// calling its update directly and signal it by setting scene_state on its switch.
struct DoorRig : test::UnitArena {
    DoorRig() : UnitArena(8) {
        GameState& g = game();
        // The level record and its shapes are held by shared pointers, so both are copied before
        // the change and the copy is put in their place. Other holders of the old record do not
        // see the added cuboids.
        auto record = std::make_shared<SharedLevelRecord>(*g.shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        // The order matters: these become cuboids 5, 6 and 7 after the arena's five, the numbers
        // that kDoorCuboid, kFlatCuboid and kDownCuboid stand for.
        shapes->cuboids.push_back(door_cuboid(120, 100, 10, 0, 2, 0));
        shapes->cuboids.push_back(door_cuboid(100, 120, 10, 0, 0, 0));
        shapes->cuboids.push_back(door_cuboid(100, 100, 10, 0, 0.3f, -1));
        record->shapes = shapes;
        g.shared_level_record = record;
        leaf(kLeafA, 0);
        leaf(kLeafB, 1);
        swing(kSwingA, 0, 0.5f);
        swing(kSwingB, 1, 0.5f);
        for (uint64_t s : {kDoorSwitchA, kDoorSwitchB}) {
            moby(s).class_id = 77;
            moby(s).state = 1;
        }
    }
    // Puts a leaf back to its placing state with a zeroed block, so no speed is left over. The
    // position is not reset, since the first update sets it from the cuboid.
    void leaf(uint64_t row, int32_t side, int32_t cuboid = kDoorCuboid, float d = 1.5f) {
        MobyRecord& m = moby(row);
        m.class_id = kSlideDoorClass;
        m.state = sds::kPlace;
        m.flags = 0;
        m.pvars.assign(sldp::kBlock, 0);
        i(row, sldp::kCuboid, cuboid);
        i(row, sldp::kWatched, int32_t(kDoorSwitchA));
        pvar_write_f32(ctx.table, row, sldp::kDistance, test::f32(d));
        i(row, sldp::kSide, side);
    }
    // The given heading is the leaf's level heading. Start-up stores it and turns the leaf a
    // quarter turn away, and the swing later works back toward it.
    void swing(uint64_t row, int32_t side, float heading) {
        MobyRecord& m = moby(row);
        m.class_id = kSwingDoorClass;
        m.state = sws::kStart;
        m.flags = 0;
        m.rotation.z = test::f32(heading);
        m.pvars.assign(swdp::kBlock, 0);
        i(row, swdp::kSide, side);
        i(row, swdp::kWatched, int32_t(kDoorSwitchB));
    }
    // Stores a signed value by its bit pattern, so -1 is written as 0xffffffff and can serve as a
    // negative row or cuboid number.
    void i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    float f32(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    float x(uint64_t row) { return moby(row).position.x.to_host(); }
    float y(uint64_t row) { return moby(row).position.y.to_host(); }
    float z(uint64_t row) { return moby(row).position.z.to_host(); }
    float heading(uint64_t row) { return moby(row).rotation.z.to_host(); }
    void slide(uint64_t row = kLeafA) { rorive_slide_door_update(ctx, row); }
    void turn(uint64_t row = kSwingA) { rorive_swing_door_update(ctx, row); }
    // Adds one for each event that has this row, sound 0 and kind 0. Tests compare it with the
    // size of the whole list to show that no other event was raised.
    size_t events_of(uint64_t row) {
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == row && e.sound == 0 && e.kind == 0;
        return n;
    }
};

// ---- Sliding leaf --------------------------------------------------------------------

TEST(RoriveSlideDoor, PlacesItselfBesideItsCuboidOnItsSide) {
    // The axis (0, 2, 0) is brought to unit length first: a distance of 1.5 from y 100 gives 101.5
    // or 98.5, where the raw axis would give 103 or 97. Side 5 shows that the other side is any
    // non-zero value and not just 1.
    struct Case {
        const char* what;
        int32_t side;
        float y;
        uint16_t flags;
    };
    const Case cases[] = {
        {"side 0: + d along the unit axis", 0, 101.5f, 0},
        {"side 5: - d, drawn mirrored", 5, 98.5f, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorRig r;
        r.i(kLeafA, sldp::kSide, c.side);
        r.slide();
        EXPECT_EQ(r.moby(kLeafA).state, sds::kClosed);
        EXPECT_EQ(r.x(kLeafA), 120.0f);
        EXPECT_EQ(r.y(kLeafA), c.y);
        EXPECT_EQ(r.z(kLeafA), 10.0f);
        EXPECT_EQ(r.moby(kLeafA).position.w.to_host(), 1.0f) << "w from the cuboid";
        EXPECT_EQ(r.heading(kLeafA), 0.4f);
        EXPECT_EQ(r.moby(kLeafA).flags, c.flags);
    }
}

TEST(RoriveSlideDoor, WithoutItsBlockOrCuboidTheLeafIsUntouched) {
    struct Case {
        const char* what;
        uint64_t block;
        int32_t cuboid;
        uint8_t state;
    };
    const Case cases[] = {
        {"a 31-byte block", 31, kDoorCuboid, sds::kPlace},
        {"cuboid -1", sldp::kBlock, -1, sds::kPlace},
        {"a cuboid past the list", sldp::kBlock, 40, sds::kPlace},
        {"frozen while sliding", sldp::kBlock, 40, sds::kSliding},
        {"frozen while sinking", sldp::kBlock, -3, sds::kSinking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorRig r;
        r.moby(kLeafA).pvars.resize(c.block);
        // The cuboid number is written only when the block has its full size, so the short block
        // stays as it was cut.
        if (c.block >= sldp::kBlock) r.i(kLeafA, sldp::kCuboid, c.cuboid);
        r.moby(kLeafA).state = c.state;
        // The switch is signalled, so a leaf that ignored its missing block or cuboid would have a
        // reason to act.
        r.moby(kDoorSwitchA).scene_state = 1;
        r.place(kLeafA, 3, 4, 5);
        // A copy of the whole record, so that a change to any field shows up and not only one to
        // the position.
        const MobyRecord before = r.moby(kLeafA);
        for (int k = 0; k < 5; ++k) r.slide();
        EXPECT_EQ(r.moby(kLeafA), before);
        EXPECT_TRUE(r.game().moby_events.empty());
    }
}

TEST(RoriveSlideDoor, OpensOnlyOnAWatchedMobysSignal) {
    struct Case {
        const char* what;
        int32_t watched;
        uint8_t signal;
        bool opens;
    };
    const Case cases[] = {
        {"signalled", int32_t(kDoorSwitchA), 2, true},
        {"not signalled", int32_t(kDoorSwitchA), 0, false},
        {"a negative row", -1, 1, false},
        {"the row past the table", -2, 1, false},
        {"row 0 (the hero's moby here)", 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorRig r;
        // -2 in the case table marks the row just past the end. Its number is the table's size,
        // which is known only once the rig is built.
        r.i(kLeafA, sldp::kWatched, c.watched == -2 ? int32_t(r.ctx.table.size()) : c.watched);
        r.moby(kDoorSwitchA).scene_state = c.signal;
        if (c.watched == 0) r.moby(0).scene_state = c.signal;
        r.slide();
        // Fills the block's first 16 bytes with a non-zero pattern after placement. Opening must
        // zero all four words, and a leaf that stays closed must leave them alone.
        for (uint64_t at = 0; at < 16; at += 4) r.i(kLeafA, at, 0x3f000000);
        const Ps2Vec placed = r.moby(kLeafA).position;
        // The first slide placed the leaf and this one tests the signal. A sliding leaf does not
        // do both in one tick, as the swinging leaf does.
        r.slide();
        EXPECT_EQ(r.moby(kLeafA).state, c.opens ? sds::kSliding : sds::kClosed);
        EXPECT_EQ(r.events_of(kLeafA), c.opens ? 1u : 0u);
        // No event in the list may belong to another row or have another sound or kind.
        EXPECT_EQ(r.game().moby_events.size(), r.events_of(kLeafA));
        for (uint64_t at = 0; at < 16; at += 4)
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kLeafA, at), c.opens ? 0u : 0x3f000000u) << at;
        EXPECT_EQ(r.moby(kLeafA).position, placed) << "the signal tick does not move it";
    }
}

// Out to three times the offset (y 104.5, at most 1/6 a tick, braking onto
// it), then down to 5.9 under the cuboid, landing exactly and resting there.
TEST(RoriveSlideDoor, SlidesOutToThreeTimesItsOffsetThenSinksOntoItsFloor) {
    DoorRig r;
    r.moby(kDoorSwitchA).scene_state = 1;
    r.slide();
    r.slide();
    ASSERT_EQ(r.moby(kLeafA).state, sds::kSliding);
    // Written after the opening tick has cleared the block. If it is still there at the end of the
    // slide, the clearing happens once on opening and not on every sliding tick.
    r.i(kLeafA, sldp::kCleared, 0x1234);
    r.slide();
    // The speed after one tick is 1/180 of a unit along y, the component 4 bytes into the
    // velocity. The top speed of 1/6 would take 30 such steps.
    EXPECT_NEAR(r.f32(kLeafA, sldp::kVelocity + 4), 0.005555556f, 1e-7f) << "the first step accelerates from rest";
    EXPECT_EQ(r.f32(kLeafA, sldp::kVelocity), 0.0f);
    int ticks = 1;
    float last = r.y(kLeafA);
    // The tick limit ends the loop if the leaf fails to arrive; the state check after it then
    // reports the failure.
    while (r.moby(kLeafA).state == sds::kSliding && ticks < 400) {
        r.slide();
        ++ticks;
        EXPECT_LE(std::fabs(r.y(kLeafA) - last), 0.16666667f + 1e-6f);
        last = r.y(kLeafA);
        EXPECT_EQ(r.x(kLeafA), 120.0f);
        EXPECT_EQ(r.z(kLeafA), 10.0f);
    }
    ASSERT_EQ(r.moby(kLeafA).state, sds::kSinking);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kLeafA, sldp::kCleared), 0x1234u) << "kept after the start";
    // The leaf goes from 101.5 to 104.5. Three units at the full 1/6 would take 18 ticks, and it
    // starts from rest, so it has to take longer.
    EXPECT_GT(ticks, 18) << "3 units at no more than 1/6 a tick";
    EXPECT_NEAR(r.y(kLeafA), 104.5f, 0.01f);
    // An exact float comparison is meant here: the seek must end on the floor's own value, 4.1,
    // and not merely close to it.
    for (int k = 0; k < 400 && r.z(kLeafA) != 10.0f - 5.9f; ++k) {
        r.slide();
        EXPECT_EQ(r.moby(kLeafA).state, sds::kSinking) << "above the floor: sinking";
    }
    EXPECT_EQ(r.z(kLeafA), 10.0f - 5.9f) << "lands exactly on the floor";
    EXPECT_EQ(r.moby(kLeafA).state, sds::kSinking) << "landing on it is not below it";
    // The seek keeps its landing speed: the next tick brakes it by at most
    // 1/90 and moves by what is left, so the leaf comes to rest at most that
    // far under its floor (or on it).
    for (int k = 0; k < 5; ++k) r.slide();
    // Resting a little under the floor is allowed, by at most 1/90 of a unit; resting above it is
    // not.
    EXPECT_LE(r.z(kLeafA), 10.0f - 5.9f);
    EXPECT_GE(r.z(kLeafA), 10.0f - 5.9f - 0.011111112f);
    const MobyRecord rested = r.moby(kLeafA);
    r.slide();
    EXPECT_EQ(r.moby(kLeafA).position, rested.position);
    // The whole opening, from the signal through the slide and the sink to rest, raises a single
    // event.
    EXPECT_EQ(r.events_of(kLeafA), 1u);

    // The other leaf of the pair parts the other way.
    DoorRig o;
    o.moby(kDoorSwitchA).scene_state = 1;
    // Leaf B sits on the other side, so it starts at 98.5 and slides to 100 - 4.5 = 95.5, away
    // from its partner.
    for (int k = 0; k < 200; ++k) o.slide(kLeafB);
    EXPECT_NEAR(o.y(kLeafB), 95.5f, 0.01f);
    EXPECT_EQ(o.moby(kLeafB).flags, 0x8000);
}

TEST(RoriveSlideDoor, AnAxisOfNoLengthSinksAtOnceAndAFloorAboveIsReachedFromBelow) {
    DoorRig flat;
    // An axis of no length has no unit direction, so the leaf must land on the cuboid's centre
    // with the distance adding nothing.
    flat.leaf(kLeafA, 0, kFlatCuboid);
    flat.moby(kDoorSwitchA).scene_state = 1;
    flat.slide();
    EXPECT_EQ(flat.x(kLeafA), 100.0f);
    EXPECT_EQ(flat.y(kLeafA), 120.0f);
    flat.slide();
    // The three ticks place, open and slide. Three times no offset is the place where the leaf
    // already stands, so the slide is over on its first tick and the velocity stays zero.
    flat.slide();
    EXPECT_EQ(flat.moby(kLeafA).state, sds::kSinking) << "on the first sliding tick";
    EXPECT_EQ(flat.y(kLeafA), 120.0f);
    for (uint64_t at : {sldp::kVelocity, sldp::kVelocity + 4}) EXPECT_EQ(flat.f32(kLeafA, at), 0.0f);

    // Down the steep axis the slide ends 8.6 below the cuboid's centre,
    // under its 5.9 floor: the sink's first tick finds the floor above the
    // leaf, and it rests (the slide's downward speed is braked, not turned).
    DoorRig down;
    // The axis (0, 0.3, -1) is about 1.044 long, so its unit z is -0.958. Three times the distance
    // of 3 takes the leaf down about 8.62 from z 10 to 1.38, while the floor lies at 4.1.
    down.leaf(kLeafA, 0, kDownCuboid, 3.0f);
    down.moby(kDoorSwitchA).scene_state = 1;
    for (int k = 0; k < 400 && down.moby(kLeafA).state != sds::kSinking; ++k) down.slide();
    ASSERT_EQ(down.moby(kLeafA).state, sds::kSinking);
    const float before = down.z(kLeafA);
    EXPECT_LT(before, 10.0f - 5.9f);
    down.slide();
    // The leaf may still drift down on what is left of its slide speed, but it must not climb to
    // the floor above it.
    EXPECT_LE(down.z(kLeafA), before);
    EXPECT_EQ(down.moby(kLeafA).state, sds::kRest);
    const Ps2Vec rest = down.moby(kLeafA).position;
    down.slide();
    EXPECT_EQ(down.moby(kLeafA).position, rest) << "state 4 does nothing";
}

// ---- Swinging leaf -------------------------------------------------------------------

TEST(RoriveSwingDoor, StartsAQuarterTurnAwayOnItsSide) {
    // The start-up turn is pi/2, up for side 0 and down for any other side. From 2.0 it gives
    // 3.5708, which is past pi and wraps to about -2.7124.
    struct Case {
        const char* what;
        int32_t side;
        float heading, turned;
        uint16_t flags;
    };
    const Case cases[] = {
        {"side 0 turns up", 0, 0.5f, wrap_angle(0.5f + 1.5707964f), 0},
        {"side 1 turns down, mirrored", 1, 0.5f, wrap_angle(0.5f - 1.5707964f), 0x8000},
        {"past pi: wrapped", 0, 2.0f, (2.0f + 1.5707964f - 3.1415927f) - 3.1415927f, 0},
        {"below -pi: wrapped", -1, -2.0f, (-2.0f - 1.5707964f + 3.1415927f) + 3.1415927f, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorRig r;
        r.swing(kSwingA, c.side, c.heading);
        r.turn();
        EXPECT_EQ(r.moby(kSwingA).state, sws::kClosed);
        // The block keeps the level heading itself, not the turned one, because the swing takes
        // its target from it.
        EXPECT_EQ(r.f32(kSwingA, swdp::kHeading), c.heading);
        EXPECT_FLOAT_EQ(r.heading(kSwingA), c.turned);
        EXPECT_GE(r.heading(kSwingA), -3.1415927f);
        EXPECT_LT(r.heading(kSwingA), 3.1415927f);
        EXPECT_EQ(r.moby(kSwingA).flags, c.flags);
    }
    DoorRig small;
    small.moby(kSwingA).pvars.resize(15);
    // The signal is up, so only the short block can be what keeps the leaf from starting.
    small.moby(kDoorSwitchB).scene_state = 1;
    const MobyRecord before = small.moby(kSwingA);
    small.turn();
    EXPECT_EQ(small.moby(kSwingA), before) << "a 15-byte block: nothing";
}

TEST(RoriveSwingDoor, OpensOnlyOnAWatchedMobysSignal) {
    struct Case {
        const char* what;
        int32_t watched;
        bool opens;
    };
    const Case cases[] = {
        {"the switch", int32_t(kDoorSwitchB), true},
        {"row 0", 0, true},
        {"a negative row", -1, false},
        {"the row past the table", -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorRig r;
        r.i(kSwingA, swdp::kWatched, c.watched == -2 ? int32_t(r.ctx.table.size()) : c.watched);
        // The switch and row 0 both signal in every case, so a leaf that stays closed does so
        // because of its watched row and not for want of a signal.
        r.moby(kDoorSwitchB).scene_state = 1;
        r.moby(0).scene_state = 1;
        // One tick is enough, because start-up runs on into the closed state's signal test.
        r.turn();
        EXPECT_EQ(r.moby(kSwingA).state, c.opens ? sws::kSwinging : sws::kClosed);
        EXPECT_EQ(r.events_of(kSwingA), c.opens ? 1u : 0u);
    }
}

TEST(RoriveSwingDoor, AWatchedMobySignallingAtOnceSwingsFromTheSecondTick) {
    DoorRig r;
    r.moby(kDoorSwitchB).scene_state = 1;
    r.turn();
    EXPECT_EQ(r.moby(kSwingA).state, sws::kSwinging) << "start-up and the closed test in one tick";
    EXPECT_EQ(r.events_of(kSwingA), 1u);
    // The opening tick leaves the heading at the full quarter turn, and the movement begins on the
    // tick after it.
    const float start = r.heading(kSwingA);
    EXPECT_FLOAT_EQ(start, 0.5f + 1.5707964f);
    r.turn();
    EXPECT_LT(r.heading(kSwingA), start) << "back toward the level heading";
    EXPECT_EQ(r.events_of(kSwingA), 1u);
}

// A leaf starts 90 degrees from its level heading and stops at 40, so it swings through 50. Side 0
// goes from about 2.071 to 1.198 and side 1 from about -1.071 to -0.198.
TEST(RoriveSwingDoor, SwingsBackTo40DegreesFromItsHeadingAndHolds) {
    for (int32_t side : {0, 1}) {
        SCOPED_TRACE(side);
        DoorRig r;
        uint64_t row = side == 0 ? kSwingA : kSwingB;
        r.turn(row);
        for (int k = 0; k < 5; ++k) r.turn(row);
        EXPECT_EQ(r.moby(row).state, sws::kClosed) << "no signal: closed";
        // The other tests signal with 1 or 2; a 4 opens the leaf just as well.
        r.moby(kDoorSwitchB).scene_state = 4;
        r.turn(row);
        const float target = side == 0 ? 0.5f + 0.6981317f : 0.5f - 0.6981317f;
        float last = r.heading(row);
        int ticks = 0;
        // The leaf has to land on the target's exact float value. If it did not, the loop would
        // run to its limit and the equality check after it would fail.
        while (r.heading(row) != target && ticks < 300) {
            r.turn(row);
            ++ticks;
            // The limit is 12 degrees a tick, in radians, with a little room for rounding.
            EXPECT_LE(std::fabs(r.heading(row) - last), 0.20943953f + 1e-6f);
            last = r.heading(row);
        }
        EXPECT_EQ(r.heading(row), target);
        // Gaining 0.2 degree a tick, a leaf has covered 0.2 * 120 = 24 degrees after 15 ticks,
        // less than half the way, so an earlier arrival would mean it jumped.
        EXPECT_GT(ticks, 15) << "50 degrees, accelerating by 0.2 degree a tick";
        for (int k = 0; k < 30; ++k) r.turn(row);
        EXPECT_EQ(r.heading(row), target);
        EXPECT_EQ(r.moby(row).state, sws::kSwinging);
        // Holding the heading is not enough: a speed left in the block would show that the leaf
        // had not really come to rest.
        EXPECT_EQ(r.f32(row, swdp::kSpeed), 0.0f);
        // A state the leaf does not handle. The heading is moved off the target first, so a swing
        // that still ran would pull it back.
        r.moby(row).state = 7;
        r.moby(row).rotation.z = test::f32(1.0f);
        r.turn(row);
        EXPECT_EQ(r.heading(row), 1.0f) << "other states do nothing";
    }
}

TEST(RoriveDoors, TheRegistryRowsRunTheLeaves) {
    // Both names must turn up once each; without the count a missing row would pass unnoticed.
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U185 843") {
            EXPECT_EQ(unit_routines()[k], &rorive_slide_door_update);
            ++found;
        }
        if (kUnitRows[k].name == "U195 895") {
            EXPECT_EQ(unit_routines()[k], &rorive_swing_door_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// ---- Headless ------------------------------------------------------------------------

// A sliding pair watching switch A (signalled at tick 40) and a swinging
// pair watching switch B (signalled at tick 150), 600 ticks.
struct DoorRun {
    DoorRig rig;
    DoorRun() { rig.leaf(kLeafB, 1); }
    // A switch is set before the leaves run, so they see it in the same tick, and it stays set to
    // the end. The order of the four updates is also the order in which their events are raised.
    void tick(uint64_t t) {
        if (t == 40) rig.moby(kDoorSwitchA).scene_state = 1;
        if (t == 150) rig.moby(kDoorSwitchB).scene_state = 1;
        rig.slide(kLeafA);
        rig.slide(kLeafB);
        rig.turn(kSwingA);
        rig.turn(kSwingB);
    }
};

// Covers the four leaf rows in full and adds the number of events. The switches are left out,
// since the run's own script is all that changes them.
void door_digest(Digest& d, const std::unique_ptr<DoorRun>& r) {
    for (uint64_t s = kLeafA; s <= kSwingB; ++s) {
        const MobyRecord& m = r->rig.moby(s);
        d.add(m.state, m.position, m.rotation, m.flags, m.pvars);
    }
    d.add(static_cast<uint64_t>(r->rig.game().moby_events.size()));
}

const test::GoldenDigests kDoorGoldens[] = {
    {"RoriveDoors", 600, 0x019db6eec8a7e095,
     {0x7afb988ef15dc8d7, 0xe1ef571ce509af94, 0xfb5e7f501ffbe949, 0x0a905ec61f20174e, 0x52fd8d531b9f5326,
      0x52fd8d531b9f5326, 0x52fd8d531b9f5326, 0x52fd8d531b9f5326, 0x52fd8d531b9f5326, 0x52fd8d531b9f5326,
      0x52fd8d531b9f5326}},
};

TEST(RoriveDoorsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DoorRun>(); };
    const auto tick = [](std::unique_ptr<DoorRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, door_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, door_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDoorGoldens, "RoriveDoors", digests));
    // A much lower bound than for a run that keeps moving: once all the leaves are at rest, the
    // remaining ticks share one digest.
    EXPECT_GT(test::distinct_digests(digests), 50u);
    DoorRun run;
    // A separate run outside the harness, so that the final state can be checked in plain values
    // as well as by digest.
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    for (uint64_t s : {kLeafA, kLeafB}) {
        // Rest is reached here because the landing speed carries each leaf slightly under its
        // floor, which is what ends the sink. The tolerance of 0.0112 allows for that dip of up to
        // 1/90.
        EXPECT_EQ(run.rig.moby(s).state, sds::kRest) << s;
        EXPECT_NEAR(run.rig.z(s), 10.0f - 5.9f, 0.0112f) << s;
    }
    EXPECT_EQ(run.rig.heading(kSwingA), 0.5f + 0.6981317f);
    EXPECT_EQ(run.rig.heading(kSwingB), 0.5f - 0.6981317f);
    // One event for each of the four leaves, raised when it opens.
    EXPECT_EQ(run.rig.game().moby_events.size(), 4u);
}

}  // namespace
}  // namespace qz::game
