// The level-15 sliding door and lift gate: the door's slide and its 37th
// tick, the opening, keep-open and closing cycle with the hero and the
// camera, the socket and panel links, the remembered one-shot door, the
// moving sound with and without a sound provider; the gate's two modes, the
// body it opens for, flag word 0, progress byte 16, a linked moby gone and
// the siren, the closing cuboid, a close the camera interrupts; and a
// headless run of both, pinned.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rdr_h = creature_host;
namespace rdr_d = rarovi_door_pvar;
namespace rdr_g = rarovi_gate_pvar;
namespace rdr_s = rarovi_door_state;

// Row 1 holds the door or gate under test and row 2 the moby it may be linked to. Most helpers of
// the rig work on row 1 without being told.
constexpr uint64_t kRdrMe = 1, kRdrLink = 2;
constexpr uint16_t kRdrPanelClass = 1209;  // the timed switch panels
// The cuboids after the arena's five: opening y 110..114, keep-open y
// 117..123, closing y 121..123 (inside the keep-open one), all about x 120.
constexpr int32_t kRdrOpen = 5, kRdrKeep = 6, kRdrClose = 7;
constexpr float kRdrX = 120.0f, kRdrY = 120.0f, kRdrZ = 8.0f;
enum class RdrAt { Away, Open, Keep, Close };

// Builds a cuboid reaching the given half size from its centre on each axis. The three floats lie
// 20 bytes apart, the diagonal of a matrix with 16-byte rows, and hold the inverse of the half
// size. With a half of 2 they are 0.5, so a point 2 from the centre scales to 1, the edge.
formats::ShapeRecord rdr_box(float cx, float cy, float cz, float half) {
    formats::ShapeRecord r = test::cuboid_at(cx, cy, cz);
    for (size_t at : {size_t{64}, size_t{84}, size_t{104}}) test::put_shape_float(r, at, 1.0f / half);
    return r;
}

// Open at y 112 lies only in the opening cuboid and Keep at y 118 only in the keep-open one. Close
// at y 122 lies in both the keep-open and the closing one, as the closing one is nested. Away is
// in none of the three.
std::array<float, 3> rdr_point(RdrAt a) {
    switch (a) {
        case RdrAt::Open: return {kRdrX, 112, kRdrZ};
        case RdrAt::Keep: return {kRdrX, 118, kRdrZ};
        case RdrAt::Close: return {kRdrX, 122, kRdrZ};
        default: return {100, 100, kRdrZ};
    }
}

// One arena with the unit in row 1, a possible link in row 2 and three cuboids of its own. A test
// calls door or gate to fill row 1, ticks once for the set-up, then moves the hero and camera with
// where and ticks again.
struct DoorRig : test::RaroviArena {
    test::RecordingSound sound;
    explicit DoorRig(bool with_sound = true) : RaroviArena(4) {
        game().current_level = 15;
        game().level_bytes.assign(128, 0);
        // The level record and its shapes are held through shared pointers, so both are copied
        // before they are changed. Any other holder of the old record keeps its cuboids, and the
        // game is given the new record only once it is complete.
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        // Resizing to 5 first makes the three boxes land at indices 5, 6 and 7, which are the
        // values of kRdrOpen, kRdrKeep and kRdrClose. Pushing them in another order would swap
        // their meaning.
        shapes->cuboids.resize(kRdrOpen);
        shapes->cuboids.push_back(rdr_box(kRdrX, 112, kRdrZ, 2));
        shapes->cuboids.push_back(rdr_box(kRdrX, 120, kRdrZ, 3));
        shapes->cuboids.push_back(rdr_box(kRdrX, 122, kRdrZ, 1));
        record->shapes = shapes;
        game().shared_level_record = record;
        sound.log = &log();
        ctx.sound = with_sound ? &sound : nullptr;
        where(RdrAt::Away, RdrAt::Away);
        // The link starts as a socket in state 1, which opens nothing. Tests that need a working
        // link change its class or state themselves.
        MobyRecord& l = moby(kRdrLink);
        l.class_id = kRaroviSocketClass;
        l.state = 1;
        place(kRdrLink, 90, 90, 8);
    }
    // Hero and camera are always set together, because the units test them separately: some
    // transitions answer to the hero alone and others to either one.
    void where(RdrAt hero, RdrAt camera) {
        const auto p = rdr_point(hero), c = rdr_point(camera);
        hero_at(p[0], p[1], p[2]);
        ctx.view_position = rdr_h::point(c[0], c[1], c[2], 1);
    }
    // Lays down what door and gate share. State 0 makes the first tick the set-up tick, and spawn
    // id 44 is the number under which a door is later remembered.
    void common(uint16_t class_id, int32_t open, int32_t keep, float heading) {
        MobyRecord& m = moby(kRdrMe);
        m.class_id = class_id;
        m.state = 0;
        m.spawn_id = 44;
        m.pvars.assign(12, 0);  // short of the 44 the update grows it to
        place(kRdrMe, kRdrX, kRdrY, kRdrZ);
        m.position.w = rdr_h::w(1.0f);
        m.rotation.z = rdr_h::w(heading);
        // The block is grown to 44 bytes here because the fields written next, at 16 and 20 and by
        // door and gate, lie past the 12 bytes just assigned.
        pvar_extend(ctx.table, kRdrMe, 44);
        set_i32(kRdrMe, 16, open);
        set_i32(kRdrMe, 20, keep);
    }
    // By default the door has no link and is not one-shot, so it closes again. A cuboid index or
    // link of -1 means there is none, and a voice of -1 means no sound is playing.
    void door(float distance, int32_t link = -1, int32_t one_shot = 0, float heading = 0.0f, int32_t open = kRdrOpen,
              int32_t keep = kRdrKeep) {
        common(kRaroviDoorClass, open, keep, heading);
        set_i32(kRdrMe, rdr_d::kLink, link);
        set_i32(kRdrMe, rdr_d::kVoice, -1);
        rdr_h::set_pvar_f32(ctx.table, kRdrMe, rdr_d::kDistance, distance);
        set_i32(kRdrMe, rdr_d::kOneShot, one_shot);
    }
    // The close argument also picks the mode: -1 gives a gate that rises to open, a cuboid index
    // one that sinks to open.
    void gate(int32_t close, int32_t link = -1, int32_t open = kRdrOpen, int32_t keep = kRdrKeep) {
        common(kRaroviLiftGateClass, open, keep, 0.0f);
        set_i32(kRdrMe, rdr_g::kVoice, -1);
        set_i32(kRdrMe, rdr_g::kCloseCuboid, close);
        set_i32(kRdrMe, rdr_g::kLink, link);
        // The 7 is a leftover value put there on purpose, so that a test can see the set-up tick
        // clear the field to 0.
        set_i32(kRdrMe, rdr_g::kHeldOpen, 7);
    }
    // The frame number goes up before the update, so each update runs in a frame of its own. The
    // class id picks the routine, which lets one rig drive either unit.
    void tick() {
        ++ctx.frame;
        if (moby(kRdrMe).class_id == kRaroviDoorClass) rarovi_linked_door_update(ctx, kRdrMe);
        else rarovi_lift_gate_update(ctx, kRdrMe);
    }
    // Returns how many ticks it took to leave the present state, counting the tick that changed
    // it, or -1 if n ticks weren't enough. Callers that ignore the result check the state
    // afterwards.
    int until_state_changes(int n) {
        const uint8_t was = state();
        for (int k = 1; k <= n; ++k) {
            tick();
            if (state() != was) return k;
        }
        return -1;
    }
    uint8_t state() { return moby(kRdrMe).state; }
    float fv(uint64_t at) { return rdr_h::pvar_f32(ctx.table, kRdrMe, at); }
    int32_t iv(uint64_t at) { return rdr_h::pvar_i32(ctx.table, kRdrMe, at); }
    float z() { return moby(kRdrMe).position.z.to_host(); }
};

// ---- Sliding door --------------------------------------------------------------------------

TEST(RaroviLinkedDoor, SlidesItsDistanceAlongItsHeadingAndIsClampedOnThe37thTick) {
    struct Case {
        float distance;
        float heading;
    };
    // The cases vary distance and heading together, because the duration must not depend on the
    // distance while the direction must follow the heading.
    const Case cases[] = {{3.0f, 0.0f}, {3.0f, 1.5707964f}, {1.25f, -2.0f}, {6.0f, 0.7f}};
    for (const Case& c : cases) {
        // The first tick only sets the door up: it grows the pvars, stores the home position and
        // ends in kClosed. The second sees the hero and turns to kOpening without moving, so the
        // count below starts at the first step.
        DoorRig r;
        r.door(c.distance, -1, 0, c.heading);
        r.tick();
        EXPECT_EQ(r.moby(kRdrMe).pvars.size(), 44u);
        EXPECT_EQ(r.state(), rdr_s::kClosed);
        EXPECT_EQ(rdr_h::pvar_vec(r.ctx.table, kRdrMe, rdr_d::kHome), (std::array<float, 4>{kRdrX, kRdrY, kRdrZ, 1}));
        r.where(RdrAt::Open, RdrAt::Away);
        r.tick();
        ASSERT_EQ(r.state(), rdr_s::kOpening);
        r.where(RdrAt::Keep, RdrAt::Away);
        // The speed is the distance over 0.6 seconds, at 60 ticks a second. For a distance of 3
        // that is 5 a second or about 0.0833 a tick, so 36 steps come to about the whole distance
        // and the state changes on the 37th tick.
        const float step = (c.distance / 0.6f) * 0.016666668f;
        float offset = 0.0f;
        int ticks = 0;
        while (r.state() == rdr_s::kOpening && ticks < 100) {
            r.tick();
            ++ticks;
            // The expected offset is summed step by step, as the door does it. Ticks times step
            // would round differently and the exact comparison would fail.
            offset = std::min(offset + step, c.distance);
            ASSERT_EQ(r.fv(rdr_d::kOffset), offset) << c.distance << " tick " << ticks;
            // The door moves against its heading, measured from home: at heading 0 and a distance
            // of 3 it goes from x 120 to 117.
            ASSERT_EQ(r.moby(kRdrMe).position.x.to_host(), kRdrX - offset * host::cos_f32(c.heading)) << ticks;
            ASSERT_EQ(r.moby(kRdrMe).position.y.to_host(), kRdrY - offset * host::sin_f32(c.heading)) << ticks;
            ASSERT_EQ(r.z(), kRdrZ);
            ASSERT_EQ(r.moby(kRdrMe).position.w.to_host(), 1.0f);
        }
        EXPECT_EQ(ticks, 37) << c.distance;
        EXPECT_EQ(r.fv(rdr_d::kOffset), c.distance);
        EXPECT_EQ(r.state(), rdr_s::kOpen) << "neither linked nor one-shot";
        EXPECT_TRUE(r.game().destroyed_ids.empty()) << "not remembered";
    }
    // A single step is also compared with a written-out number, so that the check doesn't rest on
    // the formula in the loop alone.
    DoorRig r;
    r.door(3.0f);
    r.tick();
    r.where(RdrAt::Open, RdrAt::Away);
    r.tick();
    r.tick();
    EXPECT_EQ(r.fv(rdr_d::kOffset), 0.083333336f);
}

// Walks one door through a whole cycle. The hero alone can open a closed door, while either the
// hero or the camera can keep an open one from closing or turn back a close.
TEST(RaroviLinkedDoor, StaysOpenWhileTheHeroOrTheCameraIsInItsKeepOpenCuboid) {
    DoorRig r;
    r.door(3.0f);
    r.tick();
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kClosed) << "nobody near";
    r.where(RdrAt::Away, RdrAt::Open);
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kClosed) << "the camera does not open a closed door";
    r.where(RdrAt::Open, RdrAt::Away);
    r.tick();
    ASSERT_EQ(r.state(), rdr_s::kOpening);
    r.where(RdrAt::Keep, RdrAt::Away);
    // The result must be above 0, which also rejects the -1 returned when the state never changes.
    ASSERT_GT(r.until_state_changes(40), 0);
    ASSERT_EQ(r.state(), rdr_s::kOpen);
    for (int k = 0; k < 5; ++k) r.tick();
    EXPECT_EQ(r.state(), rdr_s::kOpen) << "the hero keeps it open";
    r.where(RdrAt::Away, RdrAt::Keep);
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kOpen) << "the camera keeps it open";
    r.where(RdrAt::Away, RdrAt::Away);
    r.tick();
    ASSERT_EQ(r.state(), rdr_s::kClosing);
    r.tick();
    // The closing step is negative, about -0.0833, so it is added. The tick that turned to
    // kClosing left the offset at 3, and the first one after it brings the offset to about 2.9167
    // and x to about 117.0833.
    const float step = (3.0f / -0.6f) * 0.016666668f;
    EXPECT_EQ(r.fv(rdr_d::kOffset), 3.0f + step);
    EXPECT_EQ(r.moby(kRdrMe).position.x.to_host(), kRdrX - (3.0f + step));
    r.tick();
    // The camera comes in for the third closing tick. That tick still takes its step down, to
    // about 2.75, and only then does the state turn, so the next tick climbs back to about 2.8333.
    r.where(RdrAt::Away, RdrAt::Open);
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kOpening) << "the camera in the opening cuboid stops the close";
    EXPECT_EQ(r.fv(rdr_d::kOffset), (3.0f + step + step) + step) << "after this tick's step";
    r.tick();
    EXPECT_EQ(r.fv(rdr_d::kOffset), ((3.0f + step + step) + step) - step);
    ASSERT_GT(r.until_state_changes(40), 0);
    r.where(RdrAt::Away, RdrAt::Away);
    r.tick();
    ASSERT_EQ(r.state(), rdr_s::kClosing);
    EXPECT_EQ(r.until_state_changes(40), 37) << "the close takes as long";
    EXPECT_EQ(r.state(), rdr_s::kClosed);
    EXPECT_EQ(r.fv(rdr_d::kOffset), 0.0f);
    EXPECT_EQ(r.moby(kRdrMe).position.x.to_host(), kRdrX);
    // Without a keep-open cuboid it closes at once.
    DoorRig bare;
    // This door has no keep-open cuboid. Hero and camera both stay in the opening cuboid, which
    // shows that standing there does not hold an open door.
    bare.door(1.0f, -1, 0, 0.0f, kRdrOpen, -1);
    bare.tick();
    bare.where(RdrAt::Open, RdrAt::Open);
    // The first wait covers closed to opening, the second opening to open.
    ASSERT_GT(bare.until_state_changes(3), 0);
    ASSERT_GT(bare.until_state_changes(40), 0);
    ASSERT_EQ(bare.state(), rdr_s::kOpen);
    bare.tick();
    EXPECT_EQ(bare.state(), rdr_s::kClosing);
}

TEST(RaroviLinkedDoor, ALinkedSocketOrPanelInState4OpensItForGood) {
    struct Case {
        const char* what;
        uint16_t link_class;
        uint8_t link_state;
        int32_t link;
        bool opens;
    };
    // The states on either side of 4 show that the match is exact, and the class 44 case that the
    // link's class counts too. Row 0 is a valid link, so only -1 can stand for none.
    const Case cases[] = {
        {"socket in state 4", kRaroviSocketClass, 4, int32_t(kRdrLink), true},
        {"socket in state 3", kRaroviSocketClass, 3, int32_t(kRdrLink), false},
        {"socket in state 5", kRaroviSocketClass, 5, int32_t(kRdrLink), false},
        {"panel in state 4", kRdrPanelClass, 4, int32_t(kRdrLink), true},
        {"another class in state 4", 44, 4, int32_t(kRdrLink), false},
        {"a link past the table", kRaroviSocketClass, 4, 100000, false},
        {"a negative link", kRaroviSocketClass, 4, -3, false},
        {"a socket in row 0", kRaroviSocketClass, 4, 0, true},
    };
    for (const Case& c : cases) {
        DoorRig r;
        r.door(3.0f, c.link, 0, 0.0f, -1);  // no opening cuboid: only the link opens it
        // For the links outside the table, row 2 is still prepared as a socket in state 4. A door
        // that wrongly fell back to that row would open and fail the case.
        const uint64_t row = c.link == 0 ? 0 : kRdrLink;
        r.moby(row).class_id = c.link_class;
        // The link starts in state 1 so that the door is first seen closed, with hero and camera
        // standing where an opening cuboid would have been. Only the later change of state can
        // then explain an opening.
        r.moby(row).state = 1;
        r.where(RdrAt::Open, RdrAt::Open);
        r.tick();
        r.tick();
        ASSERT_EQ(r.state(), rdr_s::kClosed) << c.what;
        r.moby(row).state = c.link_state;
        r.tick();
        EXPECT_EQ(r.state(), c.opens ? rdr_s::kOpening : rdr_s::kClosed) << c.what;
        if (!c.opens) continue;
        // The link drops back to state 1 while the door is moving. The door must finish all the
        // same, so the link matters only for the start.
        r.moby(row).state = 1;
        EXPECT_EQ(r.until_state_changes(40), 37) << c.what;
        EXPECT_EQ(r.state(), rdr_s::kStays) << c.what;
        // The door is remembered under its level and spawn id, 15 and 44, when it has finished
        // opening.
        EXPECT_TRUE(r.game().destroyed_ids.contains({15, 44})) << c.what;
        EXPECT_TRUE(r.game().active_ids.contains(44)) << c.what;
        for (int k = 0; k < 10; ++k) r.tick();
        EXPECT_EQ(r.state(), rdr_s::kStays) << c.what;
        EXPECT_EQ(r.fv(rdr_d::kOffset), 3.0f) << c.what;
    }
    // A link just past the table opens nothing.
    {
        DoorRig r;
        // The table's size is the first row number that doesn't exist, which catches a bounds
        // check that is off by one.
        r.door(3.0f, int32_t(r.ctx.table.size()), 0, 0.0f, -1);
        for (int k = 0; k < 3; ++k) r.tick();
        EXPECT_EQ(r.state(), rdr_s::kClosed);
    }
    // A linked door the hero opens stays open too.
    DoorRig r;
    // The socket stays in state 1 here, so the hero does the opening. Merely having a link makes
    // the door end in kStays rather than kOpen.
    r.door(1.0f, int32_t(kRdrLink));
    r.tick();
    r.where(RdrAt::Open, RdrAt::Away);
    r.tick();
    ASSERT_EQ(r.state(), rdr_s::kOpening);
    r.until_state_changes(40);
    EXPECT_EQ(r.state(), rdr_s::kStays);
}

// A one-shot door has two places to be remembered in: the set of destroyed ids, and the respawn
// map when its flag is not 0. Either one is enough, but neither counts unless the door is
// one-shot.
TEST(RaroviLinkedDoor, ARememberedOneShotDoorOpensAtOnce) {
    struct Case {
        const char* what;
        int32_t one_shot;
        int map_flag;  // -1 none
        bool in_set;
        bool opens;
    };
    const Case cases[] = {
        {"one-shot, in the set", 1, -1, true, true},
        {"one-shot, in the map", 5, 2, false, true},
        {"one-shot, in the map with flag 0", 1, 0, false, false},
        {"one-shot, not remembered", 1, -1, false, false},
        {"not one-shot, remembered", 0, 2, true, false},
    };
    for (const Case& c : cases) {
        DoorRig r;
        r.door(2.0f, -1, c.one_shot);
        // A flag of -1 leaves the map without an entry, which is a different case from an entry
        // holding 0.
        if (c.map_flag >= 0) r.game().pending_respawn_ids[44] = uint8_t(c.map_flag);
        if (c.in_set) r.game().destroyed_ids.insert({15, 44});
        // Nobody is near the door in these cases. The first tick sets it up and the second is the
        // first to look at what is remembered.
        r.tick();
        r.tick();
        EXPECT_EQ(r.state(), c.opens ? rdr_s::kOpening : rdr_s::kClosed) << c.what;
    }
    // A one-shot door opened by the hero is remembered and stays open.
    DoorRig r;
    r.door(2.0f, -1, 1);
    r.tick();
    r.where(RdrAt::Open, RdrAt::Away);
    r.tick();
    r.where(RdrAt::Away, RdrAt::Away);
    r.until_state_changes(40);
    EXPECT_EQ(r.state(), rdr_s::kStays);
    EXPECT_TRUE(r.game().destroyed_ids.contains({15, 44}));
}

TEST(RaroviLinkedDoor, TheMovingSoundPlaysWhileItMoves) {
    {
        DoorRig r;
        r.door(0.5f);
        r.tick();
        r.where(RdrAt::Open, RdrAt::Away);
        r.tick();
        // The count is taken after the tick that turned to kOpening, so the one event that follows
        // belongs to the first tick that moves the door.
        const size_t events = r.game().moby_events.size();
        r.tick();
        ASSERT_EQ(r.game().moby_events.size(), events + 1);
        EXPECT_EQ(r.game().moby_events.back().sound, 0);
        EXPECT_EQ(r.game().moby_events.back().kind, 4u);
        EXPECT_EQ(r.iv(rdr_d::kVoice), 0);
        r.tick();
        EXPECT_EQ(r.game().moby_events.size(), events + 1) << "still playing";
        // Clearing the voice stands for the sound running out. The door must notice that its
        // stored voice 0 no longer plays, start the sound again and be given slot 0 once more.
        r.sound.voices[0] = {};  // the voice ends
        r.tick();
        EXPECT_EQ(r.game().moby_events.size(), events + 2) << "started again";
        EXPECT_EQ(r.iv(rdr_d::kVoice), 0);
        // Now voice 0 is still busy but belongs to row 3. The door compares the owner, not just
        // whether the voice plays, and starts its own sound, which lands in voice 1.
        r.sound.voices[0].owner = 3;  // taken by another moby
        r.tick();
        EXPECT_EQ(r.game().moby_events.size(), events + 3);
        EXPECT_EQ(r.iv(rdr_d::kVoice), 1);
        r.until_state_changes(40);
        ASSERT_EQ(r.state(), rdr_s::kOpen);
        ASSERT_FALSE(r.sound.releases.empty());
        // The release names the voice and its owner, here voice 1 and row 1. The stored voice goes
        // back to -1, so a later move starts afresh.
        EXPECT_EQ(r.sound.releases.back(), (std::pair<uint32_t, uint32_t>{1, uint32_t(kRdrMe)}));
        EXPECT_EQ(r.iv(rdr_d::kVoice), -1);
        EXPECT_FALSE(r.sound.voices[1].active);
    }
    {
        // With no sound provider there is no voice to ask about, so the door can't tell that its
        // sound is playing and raises the event again on each moving tick.
        DoorRig r(false);
        r.door(0.5f);
        r.tick();
        r.where(RdrAt::Open, RdrAt::Away);
        r.tick();
        const size_t events = r.game().moby_events.size();
        const int ticks = r.until_state_changes(40);
        EXPECT_EQ(r.game().moby_events.size(), events + size_t(ticks)) << "an event every moving tick";
        EXPECT_EQ(r.iv(rdr_d::kVoice), -1);
    }
}

// ---- Lift gate -----------------------------------------------------------------------------

TEST(RaroviLiftGate, AFullOpeningTakes37TicksRaisingAnd8Lowering) {
    struct Case {
        int32_t close;
        float step;
        float sign;
        int ticks;
    };
    // The full travel is 4.25. Rising takes 4.25 / 36, about 0.118 a tick, and sinking goes five
    // times as fast: seven steps of 0.5902778 make about 4.13 and the eighth is cut off at 4.25.
    const Case cases[] = {{-1, 0.11805556f, 1.0f, 37}, {kRdrClose, 0.5902778f, -1.0f, 8}};
    for (const Case& c : cases) {
        DoorRig r;
        r.gate(c.close);
        // Body 2 is needed only by the lowering case, and the rising gate opens with it just as
        // well, so one set-up serves both.
        r.ctx.hero.active_body = 2;
        r.tick();
        EXPECT_EQ(r.iv(rdr_g::kHeldOpen), 0);
        EXPECT_EQ(r.moby(kRdrMe).activation_distance, c.close == -1 ? 0 : 255);
        r.where(RdrAt::Open, RdrAt::Away);
        r.tick();
        ASSERT_EQ(r.state(), rdr_s::kOpening) << c.close;
        r.where(RdrAt::Keep, RdrAt::Away);
        float travel = 0.0f;
        int ticks = 0;
        while (r.state() == rdr_s::kOpening && ticks < 60) {
            r.tick();
            ++ticks;
            travel = std::min(travel + c.step, 4.25f);
            ASSERT_EQ(r.fv(rdr_g::kTravel), travel) << c.close << " tick " << ticks;
            ASSERT_EQ(r.z(), kRdrZ + c.sign * travel) << c.close << " tick " << ticks;
            ASSERT_EQ(r.moby(kRdrMe).position.x.to_host(), kRdrX);
        }
        EXPECT_EQ(ticks, c.ticks) << c.close;
        EXPECT_EQ(r.state(), rdr_s::kOpen);
    }
}

TEST(RaroviLiftGate, OpensForTheHeroInBody2WhenLowering) {
    enum class Body { Own, Two, EnteredTwo, TwoEnded, One };
    struct Case {
        const char* what;
        int32_t close;
        Body body;
        RdrAt hero;
        bool opens;
    };
    // A rising gate takes the hero in any of the bodies tried, a lowering one only in body 2. The
    // camera is in the opening cuboid in each case, so the closed ones also show that it can't
    // open a gate.
    const Case cases[] = {
        {"raising, the hero in his body", -1, Body::Own, RdrAt::Open, true},
        {"raising, the hero in body 1", -1, Body::One, RdrAt::Open, true},
        {"raising, the hero away", -1, Body::Own, RdrAt::Away, false},
        {"lowering, the hero in his body", kRdrClose, Body::Own, RdrAt::Open, false},
        {"lowering, body 1", kRdrClose, Body::One, RdrAt::Open, false},
        {"lowering, body 2", kRdrClose, Body::Two, RdrAt::Open, true},
        {"lowering, body 2 entered this frame", kRdrClose, Body::EnteredTwo, RdrAt::Open, true},
        {"lowering, body 2 ended this frame", kRdrClose, Body::TwoEnded, RdrAt::Open, false},
        {"lowering, body 2 away", kRdrClose, Body::Two, RdrAt::Keep, false},
    };
    for (const Case& c : cases) {
        DoorRig r;
        r.gate(c.close);
        r.tick();
        r.where(c.hero, RdrAt::Open);
        // The frame is advanced by hand before the override is queued, and the update is then
        // called directly. Calling tick would raise the frame again after the override, which
        // belongs to this one.
        ++r.ctx.frame;
        // This is the body from before the override: 0 when body 2 is entered this frame, 2 when
        // it ends this frame. The gate has to go by the override and not by this older value.
        r.ctx.hero.active_body = c.body == Body::Two || c.body == Body::TwoEnded ? 2 : c.body == Body::One ? 1 : 0;
        if (c.body == Body::EnteredTwo || c.body == Body::TwoEnded) {
            HeroOverride o;
            o.kind = c.body == Body::EnteredTwo ? hero_override::kEnterBody : hero_override::kEndBody;
            o.byte_arg = 2;
            hero_snapshot_add_override(hero_snapshot_refresh(r.ctx), o);
        }
        rarovi_lift_gate_update(r.ctx, kRdrMe);
        EXPECT_EQ(r.state(), c.opens ? rdr_s::kOpening : rdr_s::kClosed) << c.what;
    }
}

TEST(RaroviLiftGate, LoweringItRaisesFlagWord0WhileOpenAndThenStaysDown) {
    DoorRig r;
    r.gate(kRdrClose);
    r.ctx.hero.active_body = 2;
    // The 9 is a marker. It survives the set-up tick and is overwritten by the first tick in
    // kClosed, which shows which states write the word.
    r.game().flag_words[0] = 9;
    r.tick();
    EXPECT_EQ(r.game().flag_words[0], 9) << "the set-up writes nothing";
    r.tick();
    EXPECT_EQ(r.game().flag_words[0], 0) << "closed";
    r.where(RdrAt::Open, RdrAt::Away);
    r.tick();
    r.where(RdrAt::Keep, RdrAt::Away);
    r.until_state_changes(20);
    ASSERT_EQ(r.state(), rdr_s::kOpen);
    EXPECT_EQ(r.game().flag_words[0], 0) << "not before it is open";
    r.tick();
    EXPECT_EQ(r.game().flag_words[0], 1);
    EXPECT_EQ(r.state(), rdr_s::kOpen) << "kept open by the hero";
    // This point is in the keep-open cuboid as well, so the closing cuboid has to win over it.
    r.where(RdrAt::Close, RdrAt::Away);
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kClosing) << "the hero in the closing cuboid closes it";
    // Seven steps down from 4.25 leave about 0.118, so the eighth is the one that goes below 0 and
    // ends the close.
    EXPECT_EQ(r.until_state_changes(20), 8);
    EXPECT_EQ(r.state(), rdr_s::kStays) << "down after a close";
    EXPECT_EQ(r.game().flag_words[0], 0);
    EXPECT_EQ(r.z(), kRdrZ);
    for (int k = 0; k < 3; ++k) r.tick();
    EXPECT_EQ(r.state(), rdr_s::kStays) << "while the hero is in body 2";
    // Leaving body 2 is what frees the gate from kStays. The word is set to 5 first so that the 0
    // found afterwards must have been written by this tick.
    r.ctx.hero.active_body = 0;
    r.game().flag_words[0] = 5;
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kClosed);
    EXPECT_EQ(r.game().flag_words[0], 0);
    EXPECT_EQ(r.z(), kRdrZ);
}

TEST(RaroviLiftGate, ProgressByte16KeepsALoweringGateDown) {
    {
        DoorRig r;
        r.gate(kRdrClose);
        // The byte is set before the first tick, so the set-up itself puts the gate fully down, at
        // 8 - 4.25 = 3.75, without passing through kOpening.
        r.game().level_bytes[16] = 1;
        r.tick();
        EXPECT_EQ(r.state(), rdr_s::kStays);
        EXPECT_EQ(r.z(), kRdrZ - 4.25f);
        // Moving the gate to 50 shows that each tick in this state works out the height from the
        // stored home. A height taken from the present position would end at 45.75.
        r.moby(kRdrMe).position.z = rdr_h::w(50.0f);
        r.tick();
        EXPECT_EQ(r.state(), rdr_s::kStays);
        EXPECT_EQ(r.z(), kRdrZ - 4.25f) << "from home";
        EXPECT_EQ(r.game().flag_words[0], 1);
    }
    {
        DoorRig r;
        r.gate(kRdrClose);
        r.tick();
        // Seventeen bytes is the smallest table that has a byte 16. The sixteen further down,
        // though all set to 1, fall just short, and the gate reads that as not set and goes back
        // to kClosed.
        r.game().level_bytes.assign(17, 0);
        r.game().level_bytes[16] = 1;
        r.tick();
        EXPECT_EQ(r.state(), rdr_s::kStays) << "closed, then the byte is set";
        EXPECT_EQ(r.z(), kRdrZ - 4.25f);
        r.game().level_bytes.assign(16, 1);
        r.tick();
        EXPECT_EQ(r.state(), rdr_s::kClosed) << "a table of 16 has no byte 16";
    }
    {
        // Raising: never flag word 0, and the byte changes nothing.
        DoorRig r;
        r.gate(-1);
        r.game().level_bytes[16] = 1;
        r.game().flag_words[0] = 77;
        r.tick();
        EXPECT_EQ(r.state(), rdr_s::kClosed);
        r.where(RdrAt::Open, RdrAt::Away);
        r.tick();
        r.until_state_changes(40);
        ASSERT_EQ(r.state(), rdr_s::kOpen);
        r.where(RdrAt::Away, RdrAt::Away);
        r.tick();
        ASSERT_EQ(r.state(), rdr_s::kClosing);
        EXPECT_EQ(r.until_state_changes(40), 36) << "4.25 less 36 steps is below 0";
        EXPECT_EQ(r.state(), rdr_s::kClosed) << "no state 5 raising";
        EXPECT_EQ(r.z(), kRdrZ);
        EXPECT_EQ(r.game().flag_words[0], 77);
    }
}

TEST(RaroviLiftGate, ALinkedMobyGoneHoldsItOpenUnlessTheSirenIsWanted) {
    struct Case {
        const char* what;
        int32_t link;
        uint8_t link_state;
        uint32_t siren;
        bool opens;
    };
    // A link counts as gone from state 253 up or when its row isn't in the table, with 252 as the
    // last state still present. Only -1 means no link, so -2 is a gone one.
    const Case cases[] = {
        {"link running", int32_t(kRdrLink), 1, 0, false},
        {"link in state 252", int32_t(kRdrLink), 252, 0, false},
        {"link removed", int32_t(kRdrLink), 253, 0, true},
        {"link free", int32_t(kRdrLink), 255, 0, true},
        {"link past the table", 100000, 1, 0, true},
        {"a negative link other than -1", -2, 1, 0, true},
        {"link removed, siren wanted", int32_t(kRdrLink), 253, 1, false},
    };
    for (const Case& c : cases) {
        // Both modes follow the same rule. The lowering gate opens here although the hero was
        // never put in body 2, so a gone link does away with that condition too.
        for (int32_t close : {-1, int32_t{kRdrClose}}) {
            DoorRig r;
            r.gate(close, c.link);
            r.moby(kRdrLink).state = c.link_state;
            if (c.siren != 0) r.game().console_globals[rarovi_alarm_word::kSiren] = c.siren;
            r.where(RdrAt::Open, RdrAt::Away);  // the hero in the opening cuboid does not count with a link
            r.tick();
            r.tick();
            EXPECT_EQ(r.state(), c.opens ? rdr_s::kOpening : rdr_s::kClosed) << c.what << " " << close;
            EXPECT_EQ(r.iv(rdr_g::kHeldOpen), c.opens ? 1 : 0) << c.what;
            if (!c.opens) continue;
            // With hero and camera away, an ordinary gate would start to close on the next tick.
            // The held-open mark, now 1, is what keeps it in kOpen.
            r.where(RdrAt::Away, RdrAt::Away);
            r.until_state_changes(40);
            ASSERT_EQ(r.state(), rdr_s::kOpen) << c.what;
            for (int k = 0; k < 10; ++k) r.tick();
            EXPECT_EQ(r.state(), rdr_s::kOpen) << c.what << ": held open";
        }
    }
}

TEST(RaroviLiftGate, ALinkJustPastTheTableIsGone) {
    DoorRig r;
    r.gate(-1, int32_t(r.ctx.table.size()));
    r.tick();
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kOpening);
    EXPECT_EQ(r.iv(rdr_g::kHeldOpen), 1);
}

TEST(RaroviLiftGate, TheCameraInTheOpeningCuboidInterruptsTheClose) {
    DoorRig r;
    r.gate(-1);
    r.tick();
    r.where(RdrAt::Open, RdrAt::Away);
    r.tick();
    r.until_state_changes(40);
    r.where(RdrAt::Keep, RdrAt::Keep);
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kOpen);
    r.where(RdrAt::Away, RdrAt::Keep);
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kOpen) << "the camera keeps it open";
    r.where(RdrAt::Keep, RdrAt::Close);
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kOpen) << "the camera in the closing cuboid does not close it";
    r.where(RdrAt::Away, RdrAt::Away);
    r.tick();
    ASSERT_EQ(r.state(), rdr_s::kClosing);
    r.tick();
    r.tick();
    // The travel is read after two closing steps, at about 4.014. The interrupted tick takes it to
    // about 3.896 and the next one lifts it by the same step.
    const float travel = r.fv(rdr_g::kTravel);
    r.where(RdrAt::Away, RdrAt::Open);
    r.tick();
    EXPECT_EQ(r.state(), rdr_s::kOpening);
    EXPECT_EQ(r.fv(rdr_g::kTravel), travel - 0.11805556f) << "this tick's step taken first";
    EXPECT_EQ(r.z(), kRdrZ + (travel - 0.11805556f));
    r.tick();
    EXPECT_EQ(r.fv(rdr_g::kTravel), (travel - 0.11805556f) + 0.11805556f);
}

// A close that comes down to exactly 0 takes one tick more: only a travel
// below 0 ends it.
TEST(RaroviLiftGate, ACloseEndsOnlyBelowZero) {
    for (int32_t close : {-1, int32_t{kRdrClose}}) {
        DoorRig r;
        r.gate(close);
        r.tick();
        const float step = close == -1 ? 0.11805556f : 0.5902778f;
        r.moby(kRdrMe).state = rdr_s::kClosing;
        // State and travel are set directly to one step above 0, because a real close may round to
        // either side and miss the exact 0 that matters here.
        rdr_h::set_pvar_f32(r.ctx.table, kRdrMe, rdr_g::kTravel, step);
        r.tick();
        EXPECT_EQ(r.state(), rdr_s::kClosing) << close;
        EXPECT_EQ(r.fv(rdr_g::kTravel), 0.0f) << close;
        r.tick();
        EXPECT_EQ(r.state(), close == -1 ? rdr_s::kClosed : rdr_s::kStays) << close;
        EXPECT_EQ(r.fv(rdr_g::kTravel), 0.0f) << close;
    }
    DoorRig d;
    d.door(0.6f);
    d.tick();
    d.moby(kRdrMe).state = rdr_s::kClosing;
    // With a distance of 0.6 the closing speed is exactly -1, so one step equals this offset and
    // the subtraction gives exactly 0.
    rdr_h::set_pvar_f32(d.ctx.table, kRdrMe, rdr_d::kOffset, 0.016666668f);
    d.tick();
    EXPECT_EQ(d.state(), rdr_s::kClosing);
    EXPECT_EQ(d.fv(rdr_d::kOffset), 0.0f);
    d.tick();
    EXPECT_EQ(d.state(), rdr_s::kClosed);
}

// The other tests call the update routines directly, so a registry row that points at the wrong
// routine would show up only here.
TEST(RaroviDoors, TheRegistryRowsRunThem) {
    const std::pair<const char*, UnitRoutine> rows[] = {
        {"U530 67", &rarovi_linked_door_update},
        {"U536 92", &rarovi_lift_gate_update},
    };
    for (const auto& [name, routine] : rows) {
        EXPECT_EQ(test::only_row_routine(name), routine) << name;
    }
}

// ---- Headless ------------------------------------------------------------------------------

// 600 ticks of a door and a lowering gate, the hero walking a loop through
// the opening, keep-open and closing cuboids and away, in body 2 for ticks
// 100..399, the camera 120 ticks ahead of him on the loop; the door is
// linked to a socket row from tick 450, which reaches state 4 at tick 500.
struct DoorsRun {
    // Each unit has a rig and therefore a game state of its own, so the gate's flag word and the
    // door's remembered ids can't affect the other unit.
    DoorRig door;
    DoorRig gate;
    DoorsRun() {
        door.door(2.5f);
        gate.gate(kRdrClose);
    }
    // The loop takes 150 ticks, four rounds in a run. It is an ellipse about x 120, y 117 that
    // reaches 2 in x and 12 in y, so y runs from 105 to 129, past the opening and keep-open
    // cuboids on both sides.
    static std::array<float, 3> walk(uint64_t t) {
        const float s = float(t % 150) / 150.0f * 6.2831855f;
        return {kRdrX + 2.0f * host::cos_f32(s), kRdrY - 3.0f + 12.0f * host::sin_f32(s), kRdrZ};
    }
    void tick(uint64_t t) {
        for (DoorRig* r : {&door, &gate}) {
            // On a loop of 150 ticks, 120 ahead is the same place as 30 behind, so the camera also
            // trails the hero by a fifth of a round.
            const auto p = walk(t), c = walk(t + 120);
            r->hero_at(p[0], p[1], p[2]);
            r->ctx.view_position = rdr_h::point(c[0], c[1], c[2], 1);
            r->ctx.hero.active_body = t >= 100 && t < 400 ? 2 : 0;
            // Until tick 450 the door has no link and may close again; from then on a finished
            // opening is for good. Both changes test for one exact tick, so t must go up by one at
            // a time.
            if (t == 450 && r == &door) r->set_i32(kRdrMe, rdr_d::kLink, int32_t(kRdrLink));
            if (t == 500) r->moby(kRdrLink).state = 4;
            r->tick();
        }
    }
};

// The digest takes in the values in this order, the door before the gate. Adding, dropping or
// reordering a value changes each digest and calls for new pinned numbers, even if the units
// behave the same.
void rdr_digest(Digest& d, const std::unique_ptr<DoorsRun>& r) {
    for (DoorRig* g : {&r->door, &r->gate}) {
        const MobyRecord& m = g->moby(kRdrMe);
        d.add(m.state, m.position, m.pvars, static_cast<uint64_t>(g->game().moby_events.size()),
              g->game().flag_words[0], static_cast<uint64_t>(g->game().destroyed_ids.size()));
    }
}

const test::GoldenDigests kRdrGoldens[] = {
    {"RaroviDoors", 600, 0x16a68f9c72007534,
     {0x8d97e8a2e56b0eae, 0x8d97e8a2e56b0eae, 0x7678a0d8728b1ea7, 0xc689c53026a6cdba, 0xa60104f42442c5db,
      0xd46a57a06b0c69b2, 0x9d54ab1075bd5ddb, 0x2d875e514278c5f1, 0x2fb871d5d52fb7cc, 0x2fb871d5d52fb7cc,
      0x2fb871d5d52fb7cc}},
};

TEST(RaroviDoorsHeadless, TheDoorAndTheGateRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DoorsRun>(); };
    const auto tick = [](std::unique_ptr<DoorsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rdr_digest, 600);
    // The second run starts from a newly built pair, so state that leaks between runs or is never
    // set would make the two differ.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rdr_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRdrGoldens, "RaroviDoors", digests));
    // A run that got stuck would still repeat itself exactly. Asking for more than 300 different
    // digests makes sure that things go on changing.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // Every state of both is met, the door ends open for good.
    const auto run = std::make_unique<DoorsRun>();
    std::array<std::array<int, 6>, 2> seen{};
    for (uint64_t t = 1; t <= 600; ++t) {
        run->tick(t);
        // States above 5 are counted in slot 5, which keeps the index inside the array. Slot 0 is
        // the set-up state, and the check below leaves it out by starting at 1.
        ++seen[0][std::min<size_t>(run->door.state(), 5)];
        ++seen[1][std::min<size_t>(run->gate.state(), 5)];
    }
    for (size_t k = 1; k < 6; ++k) {
        EXPECT_GT(seen[0][k], 0) << "door state " << k;
        EXPECT_GT(seen[1][k], 0) << "gate state " << k;
    }
    EXPECT_EQ(run->door.state(), rdr_s::kStays);
}

}  // namespace
}  // namespace qz::game
