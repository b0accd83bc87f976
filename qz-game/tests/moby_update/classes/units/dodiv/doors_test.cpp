// The passages of level 10: the sliding door's freeze of its linked moby
// and its slide, the hatch's enable and flag words and its two triggers,
// the plates' press (class 1007 left out), their chain and their sound
// cool-down, the gun's turn against a plain model and its firing window;
// and a headless run of doors, chained plates and the gun, pinned.
#include "qz-game/src/moby_update/classes/units/dodiv/doors.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/gun_turret.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace dodiv_doors_host = creature_host;
namespace dsdoor = dodiv_slide_door_pvar;
namespace dht = dodiv_hatch_pvar;
namespace dpl = dodiv_plate_pvar;
namespace dgn = dodiv_gun_pvar;

// Calls four unit routines by hand in a small arena and checks the states, positions and queued
// requests they leave behind. DoorsRig builds the scene; a test then changes pvar words, the hero
// or the level bytes, calls run for one unit at a time and reads the result. A unit starts in
// state 0 and its first run settles it, so many tests spend one run before the step they are
// about. Nothing else updates between calls, so linked mobys, targets and shots stay as the last
// call left them. DoorsRun scripts all the units together over 600 ticks for the digest test.
constexpr uint64_t kDoorsRowSlide = 478, kDoorsRowHatch = 477, kDoorsRowPlate = 469, kDoorsRowGun = 471;

// Rows: 1 the sliding door (heading 0) holding row 2 still; 3 the hatch
// with trigger cuboid 0 round (120, 120, 8); plates 4 (chained to 5) and 5,
// driving rows 6 and 7 (state 1); the gun 8 at (130, 100, 8) with its alert
// moby 9, targets 10, 11, 12 and the moby to wake 13; 14 a small solid
// moby that stands on a plate when asked. The hero far from all.
struct DoorsRig : test::UnitArena {
    // Goes up once per run call, not once per game tick: a test that runs plate 4 and then plate 5
    // has used two frames, and a DoorsRun tick uses five.
    uint64_t frame = 1;
    // ctx.level_groups points at this member, so a rig must stay where it was built; a copied or
    // moved rig would still point into the old one.
    LevelGroupRecords groups;
    DoorsRig() : UnitArena(15) {
        level.level.classes->templates[kZaduvoShot1258Class] = MobySpawnTemplate{};
        // The level record is copied, changed and put back as a new object, so whoever else holds
        // the old one sees no change. The new shape list starts empty, which makes the cuboid
        // pushed below number 0, the index written to the hatch's kCuboid.
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids.push_back(test::cuboid_at(120, 120, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
        game().current_level = 10;
        // 128 zero bytes hold index 12 with room to spare, so the opening byte exists but is unset
        // until a test sets it.
        game().level_bytes.assign(128, 0);
        // Every row first gets plain values: a class none of the tests run, state 1, and a spawn
        // id of its own (row 1 gets 11, row 14 gets 141), so that marking one unit can't pass for
        // marking another. All share respawn group 4, the group the plate's release test queues.
        for (uint64_t r = 1; r <= 14; ++r) {
            moby(r).class_id = 700;
            moby(r).state = 1;
            moby(r).spawn_id = int16_t(10 * r + 1);
            moby(r).respawn_group = 4;
            place(r, 90.0f + float(r), 90, 8);
        }
        // unit() refills the whole pvar block with zeros, so it has to come before the words of
        // that row are written.
        unit(1, kDodivSlideDoorClass, dsdoor::kBlock, 100, 100);
        word(1, dsdoor::kFlagWord, 7);
        word(1, dsdoor::kLinked, 2);
        unit(3, kDodivHatchClass, dht::kBlock, 110, 100);
        word(3, dht::kEnable, 1);
        word(3, dht::kFlagWord, 9);
        word(3, dht::kCuboid, 0);
        unit(4, kDodivPlateClass, dpl::kBlock, 100, 120);
        word(4, dpl::kLinked, 6);
        word(4, dpl::kChained, 5);
        unit(5, kDodivPlateClass, dpl::kBlock, 104, 120);
        word(5, dpl::kLinked, 7);
        word(5, dpl::kChained, -1);
        // Raises the plates from the height of 8 that unit() gave them; placed any earlier, they
        // would be put back to 8.
        place(4, 100, 120, 8.25f);
        place(5, 104, 120, 8.25f);
        solid(4, 1.0f);
        solid(5, 1.0f);
        // The plates' class: a flat square of half-size 1 at its origin, hit
        // from either side.
        test::ClassCollisionSpec square;
        square.vertices = {{-1024, -1024, 0}, {-1024, 1024, 0}, {1024, -1024, 0}, {1024, 1024, 0}};
        square.faces = {{0, 1, 2, 1}, {1, 3, 2, 1}, {0, 2, 1, 1}, {1, 2, 3, 1}};
        // The installed collision map is const and shared, so the plates' shape goes into a copy
        // that then replaces it.
        ClassCollisionMap map = *game().class_collisions;
        map[kDodivPlateClass] = test::read_class_collision(square);
        game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
        groups.level = 10;
        ctx.level_groups = &groups;
        unit(8, kDodivGunClass, dgn::kBlock, 130, 100);
        word(8, dgn::kAlertOnce, 9);
        word(8, dgn::kTarget0, 10);
        word(8, dgn::kTarget1, 11);
        word(8, dgn::kTarget2, 12);
        word(8, dgn::kWake, 13);
        place(10, 130, 110, 8);   // a quarter turn left of the barrel's rest (heading 0 + pi)
        place(11, 120, 100, 9);   // straight along the barrel
        place(12, 136, 94, 8);    // behind, off to the right
        // Starts at 0, unlike the other plain rows, so that the gun's waking it shows as a change
        // to 1.
        moby(13).state = 0;
        moby(14).class_id = 900;
        place(14, 150, 150, 8);
        solid(14, 0.1f);
        hero_at(150, 150, 8);
    }
    // Puts a row into its start condition: state 0, and a block of exactly the given size, all
    // zero. Any link left at zero names row 0, not "none"; "none" has to be written as -1.
    void unit(uint64_t r, uint16_t cls, uint64_t block, float x, float y) {
        moby(r).class_id = cls;
        moby(r).state = 0;
        moby(r).pvars.assign(block, 0);
        place(r, x, y, 8);
    }
    // Links are signed but stored as unsigned words: -1 goes in as 0xFFFFFFFF, and read() casts it
    // back to -1.
    void word(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, uint32_t(v)); }
    int32_t read(uint64_t r, uint64_t at) const { return int32_t(pvar_read_u32(ctx.table, r, at)); }
    // Row 14 on top of the plate (its class given), or far away.
    void stand_on(uint64_t plate, uint16_t cls = 900) {
        moby(14).class_id = cls;
        solid(14, 0.1f);
        const Ps2Vec p = moby(plate).position;
        place(14, p.x.to_host(), p.y.to_host(), p.z.to_host() + 0.05f);
        follow(14);
    }
    void step_off() {
        place(14, 150, 150, 8);
        follow(14);
    }
    // Takes the registry row first and the moby's row second; both are uint64_t, so swapping them
    // still compiles.
    void run(uint64_t unit_row, uint64_t r) {
        ctx.frame = frame++;
        unit_routines()[unit_row](ctx, r);
    }
    // Counts the requests queued since the rig was built, not just those of the last run, so an
    // expected 1 also shows that later runs sent no second one.
    size_t flag_events(uint64_t word_value) const {
        return size_t(std::count_if(ctx.game.scene_requests.begin(), ctx.game.scene_requests.end(), [&](const SceneRequest& q) {
            return q.code == scene_kind::kFlagEvent && q.extra == word_value;
        }));
    }
    // Filters by slot alone, so any kind of event on that moby counts as a sound here.
    size_t sounds_at(uint64_t r) const {
        return size_t(std::count_if(ctx.game.moby_events.begin(), ctx.game.moby_events.end(),
                                    [&](const MobyEvent& e) { return e.slot == r; }));
    }
    // The rig fills rows 0 to 14, so anything spawned during a test is looked for from row 15 on.
    // Shots that have been removed are passed over.
    std::vector<uint64_t> shots() const {
        std::vector<uint64_t> out;
        for (uint64_t r = 15; r < ctx.table.size(); ++r)
            if (!gone(r) && ctx.table[r].class_id == kZaduvoShot1258Class) out.push_back(r);
        return out;
    }
};

// The row constants are bare indexes, and a unit added ahead of them in the registry would make
// the other tests run the wrong routine. Checking the names makes that show up here first.
TEST(DodivDoors, RowsNameTheirUnits) {
    EXPECT_EQ(unit_registry()[kDoorsRowSlide].name, std::string_view("U371 1424"));
    EXPECT_EQ(unit_registry()[kDoorsRowHatch].name, std::string_view("U370 1421"));
    EXPECT_EQ(unit_registry()[kDoorsRowPlate].name, std::string_view("U355 1031"));
    EXPECT_EQ(unit_registry()[kDoorsRowGun].name, std::string_view("U368 1346"));
}

TEST(DodivSlideDoor, ShutItHoldsItsLinkedMobyAboveIndexZeroAndSlidesOpenOnTheFlag) {
    struct Case {
        int32_t linked;
        bool frozen;
    };
    // Covers the edges of the link's range: 2 is an ordinary row, 0 exists but is not above zero,
    // -1 means none, and 999 lies past the end of the table and must be ignored, not followed.
    for (const Case c : {Case{2, true}, Case{0, false}, Case{-1, false}, Case{999, false}}) {
        SCOPED_TRACE(c.linked);
        DoorsRig r;
        r.word(1, dsdoor::kLinked, c.linked);
        r.run(kDoorsRowSlide, 1);
        EXPECT_EQ(r.moby(1).state, 1);
        EXPECT_EQ(r.moby(1).activation_distance, 255);
        EXPECT_EQ((r.moby(2).flags & moby_flag::kNoUpdate) != 0, c.frozen);
        EXPECT_EQ(r.moby(0).flags & moby_flag::kNoUpdate, 0);
    }
    DoorsRig r;
    r.run(kDoorsRowSlide, 1);
    r.run(kDoorsRowSlide, 1);
    EXPECT_EQ(r.moby(1).state, 1) << "shut until byte 12 is set";
    r.game().level_bytes[kDodivDoorOpenByte] = 1;
    r.run(kDoorsRowSlide, 1);
    EXPECT_EQ(r.moby(1).state, 2);
    EXPECT_EQ(r.moby(2).flags & moby_flag::kNoUpdate, 0);
    EXPECT_EQ(r.flag_events(7), 1u);
    EXPECT_TRUE(moby_spawn_id_marked(r.game(), r.ctx.table, 1));
    EXPECT_EQ(r.read(1, dsdoor::kTimer), 90);
    // The door slides 1.5 along heading + pi (toward -x) over 90 ticks.
    std::vector<float> xs;
    // The place is worked out before the timer drops: sample k is 100 - 1.5 * k / 90, so the first
    // is still 100, sample 45 is 99.25 and the last, sample 89, is about 98.517 and not yet the
    // full 98.5. The cap of 200 ends the loop if the state never changes.
    while (r.moby(1).state == 2 && xs.size() < 200) {
        r.run(kDoorsRowSlide, 1);
        xs.push_back(r.moby(1).position.x.to_host());
    }
    ASSERT_EQ(xs.size(), 90u);
    EXPECT_FLOAT_EQ(xs.front(), 100.0f);
    EXPECT_NEAR(xs[45], 100.0f - 1.5f * 45.0f / 90.0f, 1e-4f);
    EXPECT_NEAR(xs.back(), 100.0f - 1.5f * 89.0f / 90.0f, 1e-4f);
    // Read from back to front the values must not fall, which means that over time the door never
    // moves back toward shut.
    EXPECT_TRUE(std::is_sorted(xs.rbegin(), xs.rend()));
    EXPECT_FLOAT_EQ(r.moby(1).position.y.to_host(), 100.0f);
    r.run(kDoorsRowSlide, 1);
    EXPECT_EQ(r.moby(1).state, 3) << "marked: it stands open for good";
}

TEST(DodivSlideDoor, AProgressListOfTwelveBytesHoldsNoOpeningByte) {
    // Byte 12 needs a list of at least 13 entries. All bytes are set to 1, so with 12 entries the
    // door must stay shut because the index is out of range, not because a byte is zero.
    for (const size_t bytes : {size_t{0}, size_t{12}, size_t{13}}) {
        SCOPED_TRACE(bytes);
        DoorsRig r;
        r.game().level_bytes.assign(bytes, 1);
        r.run(kDoorsRowSlide, 1);
        r.run(kDoorsRowSlide, 1);
        EXPECT_EQ(r.moby(1).state, bytes > kDodivDoorOpenByte ? 2 : 1);
    }
}

TEST(DodivSlideDoor, AnotherBodyOpensItAtOnceAndTheNormalBodyShutsItWhenNotMarked) {
    DoorsRig r;
    r.ctx.hero.active_body = 1;
    // Run from state 0 with body 1, the door skips shut and sliding and lands in state 3 at the
    // full offset, 100 - 1.5 = 98.5.
    r.run(kDoorsRowSlide, 1);
    EXPECT_EQ(r.moby(1).state, 3);
    EXPECT_NEAR(r.moby(1).position.x.to_host(), 98.5f, 1e-5f);
    EXPECT_EQ(r.moby(2).flags & moby_flag::kNoUpdate, 0) << "not frozen when opened at once";
    r.ctx.hero.active_body = 0;
    // Since this way of opening leaves no mark, the normal body sends the door back to state 0 and
    // its closed place; the next run then takes it to shut again.
    r.run(kDoorsRowSlide, 1);
    EXPECT_EQ(r.moby(1).state, 0);
    EXPECT_FLOAT_EQ(r.moby(1).position.x.to_host(), 100.0f);
    r.run(kDoorsRowSlide, 1);
    EXPECT_EQ(r.moby(1).state, 1);
    // The same switch made from state 1 changes the state but not the place: the door counts as
    // open while still standing at 100. Neither route sends the flag word.
    r.ctx.hero.active_body = 2;
    r.run(kDoorsRowSlide, 1);
    EXPECT_EQ(r.moby(1).state, 3);
    EXPECT_FLOAT_EQ(r.moby(1).position.x.to_host(), 100.0f) << "from shut: the closed place";
    EXPECT_EQ(r.flag_events(7), 0u);
}

// Each case first brings the hatch to state 1 and only then moves the hero or sets the byte, so
// the second run alone decides. Either word at 0 blocks the opening, even with both triggers met,
// and the hatch is marked exactly when it opens, whichever trigger did it.
TEST(DodivHatch, ItOpensOnlyWithBothWordsAndOnlyTheCuboidSendsTheFlagWord) {
    struct Case {
        const char* what;
        int32_t enable, flag_word;
        bool in_cuboid, byte12;
        uint8_t state;
        size_t events;
    };
    const Case cases[] = {
        {"nothing", 1, 9, false, false, 1, 0},
        {"cuboid", 1, 9, true, false, 2, 1},
        {"byte 12", 1, 9, false, true, 2, 0},
        {"cuboid, both words 1", 1, 1, true, false, 2, 1},
        {"cuboid, enable 0", 0, 9, true, false, 1, 0},
        {"byte 12, flag word 0", 1, 0, false, true, 1, 0},
        {"both, flag word 0", 1, 0, true, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorsRig r;
        r.word(3, dht::kEnable, c.enable);
        r.word(3, dht::kFlagWord, c.flag_word);
        r.moby(3).rotation.y = dodiv_doors_host::w(0.25f);
        r.run(kDoorsRowHatch, 3);
        ASSERT_EQ(r.moby(3).state, 1);
        // The first run stores the pitch the hatch was placed with; later tilts are measured from
        // it.
        EXPECT_FLOAT_EQ(pvar_read_word(r.ctx.table, 3, dht::kClosedPitch).to_host(), 0.25f);
        if (c.in_cuboid) r.hero_at(120, 120, 8);
        if (c.byte12) r.game().level_bytes[kDodivDoorOpenByte] = 1;
        r.run(kDoorsRowHatch, 3);
        EXPECT_EQ(r.moby(3).state, c.state);
        EXPECT_EQ(r.flag_events(uint64_t(c.flag_word)), c.events);
        EXPECT_EQ(moby_spawn_id_marked(r.game(), r.ctx.table, 3), c.state == 2);
    }
}

TEST(DodivHatch, ItTiltsDownByTheOpenAngleOverNinetyTicksAndStaysOpen) {
    DoorsRig r;
    r.moby(3).rotation.y = dodiv_doors_host::w(0.25f);
    r.run(kDoorsRowHatch, 3);
    r.game().level_bytes[kDodivDoorOpenByte] = 1;
    r.run(kDoorsRowHatch, 3);
    int ticks = 0;
    while (r.moby(3).state == 2 && ticks < 200) {
        r.run(kDoorsRowHatch, 3);
        ++ticks;
    }
    EXPECT_EQ(ticks, 90);
    // Unlike the door's last sliding sample, the hatch has its whole angle by tick 90: 0.25 -
    // 1.3962634 = -1.1462634. One step is about 0.0155, so the tolerance would catch a tilt that
    // ends a step short.
    EXPECT_NEAR(r.moby(3).rotation.y.to_host(), 0.25f - 1.3962634f, 2e-5f);
    r.run(kDoorsRowHatch, 3);
    EXPECT_EQ(r.moby(3).state, 3);
    // With another body from the start it drops open at once, pitch wrapped.
    DoorsRig b;
    b.ctx.hero.active_body = 1;
    b.moby(3).rotation.y = dodiv_doors_host::w(-2.5f);
    b.run(kDoorsRowHatch, 3);
    EXPECT_EQ(b.moby(3).state, 3);
    // -2.5 - 1.3962634 = -3.8962634 lies below -pi, so a full turn is added and the pitch reads
    // about 2.3869.
    EXPECT_NEAR(b.moby(3).rotation.y.to_host(), -2.5f - 1.3962634f + 2.0f * 3.14159265f, 2e-5f);
    b.ctx.hero.active_body = 0;
    b.run(kDoorsRowHatch, 3);
    EXPECT_EQ(b.moby(3).state, 0);
    EXPECT_NEAR(b.moby(3).rotation.y.to_host(), -2.5f, 2e-5f);
}

TEST(DodivPlate, WhatStandsOnItPressesItButAClass1007Moby) {
    struct Case {
        const char* what;
        bool on;
        uint16_t cls;
        uint8_t linked_after;
        uint8_t colour;
    };
    for (const Case c : {Case{"nobody", false, 900, 1, 8}, Case{"a moby", true, 900, 3, 127},
                         Case{"a class-1007 moby", true, kDodivPlateIgnoredClass, 1, 8}}) {
        SCOPED_TRACE(c.what);
        DoorsRig r;
        // Cuts the chain, so that only what stands on plate 4 and its own link can matter.
        r.word(4, dpl::kChained, -1);
        if (c.on) r.stand_on(4, c.cls);
        EXPECT_EQ(dodiv_plate_pressed(r.ctx, 4), c.on && c.cls != kDodivPlateIgnoredClass);
        r.run(kDoorsRowPlate, 4);
        EXPECT_EQ(r.moby(6).state, c.linked_after);
        EXPECT_EQ(r.moby(4).colour[0], c.colour);
        EXPECT_EQ(r.moby(4).colour[2], c.colour);
    }
    DoorsRig r;
    // Row 60 is past the end of the table. The plate is stood on, yet it keeps the dark colour 8
    // instead of the lit 127.
    r.word(4, dpl::kLinked, 60);
    r.stand_on(4);
    r.run(kDoorsRowPlate, 4);
    EXPECT_EQ(r.moby(4).colour[1], 8) << "no linked moby: dark, nothing driven";
}

TEST(DodivPlate, ItsGroupReleasedByTheLevelKeepsItPressed) {
    struct Case {
        const char* what;
        int32_t queued_group;
        uint8_t table_state;
        uint8_t after;
    };
    // Nobody stands on plate 5 and nothing chains to it, so a press can only come from its group.
    // A queued request must name group 4, and the table's entry for group 4 must be 255; another
    // nonzero value such as 7 is not enough.
    for (const Case c : {Case{"neither", -1, 0, 1}, Case{"another group queued", 3, 7, 1},
                         Case{"its group queued", 4, 0, 3}, Case{"its group 255 in the table", -1, 255, 3}}) {
        SCOPED_TRACE(c.what);
        DoorsRig r;
        r.groups.states[4] = c.table_state;
        if (c.queued_group >= 0) r.game().flow_requests.push_back(FlowRequest{2, c.queued_group, 0});
        r.run(kDoorsRowPlate, 5);
        EXPECT_EQ(r.moby(7).state, c.after);
    }
}

TEST(DodivPlate, APressPassesAlongTheChainForOneTickAndTheSoundsWaitThirtyTicks) {
    DoorsRig r;
    r.stand_on(4);
    r.run(kDoorsRowPlate, 4);
    EXPECT_EQ(r.moby(6).state, 3);
    EXPECT_EQ(r.read(5, dpl::kChainPressed), 1);
    EXPECT_EQ(r.sounds_at(4), 1u);
    EXPECT_EQ(r.sounds_at(6), 1u);
    // Plate 5 takes the flag and clears it in the same run, so a press lasts one update unless
    // plate 4 writes it again. Plate 4 therefore has to run first for the press to arrive within
    // the same tick.
    r.run(kDoorsRowPlate, 5);
    EXPECT_EQ(r.moby(7).state, 3) << "pressed by the chain";
    EXPECT_EQ(r.read(5, dpl::kChainPressed), 0) << "not pressed itself: the flag is cleared";
    EXPECT_EQ(r.moby(5).colour[0], 127);
    // A value that is neither pressed nor released, so that the 1 expected below must have been
    // written by the release.
    r.moby(7).state = 4;
    r.run(kDoorsRowPlate, 5);
    EXPECT_EQ(r.moby(7).state, 1) << "released";
    EXPECT_EQ(r.moby(5).colour[0], 8);
    // Plate 4 stays pressed; its linked moby is driven back to 3 each time,
    // its sounds at most every 30 ticks.
    std::vector<int> sounded;
    // The first press already sounded, so the next is due 30 of plate 4's own updates later, at t
    // = 30, then at 60. The wait does not follow ctx.frame: the two plate 5 runs in between also
    // used up frames and did not shorten it.
    for (int t = 1; t <= 70; ++t) {
        r.moby(6).state = 2;
        const size_t before = r.sounds_at(4);
        r.run(kDoorsRowPlate, 4);
        EXPECT_EQ(r.moby(6).state, 3);
        if (r.sounds_at(4) != before) sounded.push_back(t);
    }
    EXPECT_EQ(sounded, (std::vector<int>{30, 60}));
    EXPECT_EQ(r.read(5, dpl::kChainPressed), 1);
    // A chained plate whose block is short is grown to take the flag.
    DoorsRig g;
    g.moby(5).pvars.assign(8, 0);
    g.stand_on(4);
    g.run(kDoorsRowPlate, 4);
    EXPECT_EQ(g.moby(5).pvars.size(), dpl::kBlock);
    EXPECT_EQ(g.read(5, dpl::kChainPressed), 1);
}

// The gun's turn, as plainly written: damp, push toward the error, hold.
float doors_model_rate(float rate, float e) {
    const float push = std::clamp(e / 0.15707964f, -1.0f, 1.0f);
    float r = (rate - 0.00087266474f * rate) + 0.00043633237f * push;
    r = std::clamp(r, -0.013089971f, 0.013089971f);
    return std::clamp(r, -std::fabs(e), std::fabs(e));
}

TEST(DodivGun, ItsTurnRateFollowsThePlainModel) {
    // The rates include the limit itself and 0.02 above it, so an input that is already too fast
    // has to come back within the limit. The errors run from zero through both sides of the push's
    // full point to nearly half a turn.
    const float rates[] = {0.0f, 0.004f, -0.0125f, 0.013089971f, 0.02f};
    const float errors[] = {0.0f, 1e-4f, -0.003f, 0.07f, -0.15707964f, 0.5f, -3.0f, 3.1f};
    for (const float rate : rates)
        for (const float e : errors) {
            const float got = dodiv_gun_turn_rate(dodiv_doors_host::w(rate), dodiv_doors_host::w(e)).to_host();
            // Floats near 0.013 lie about 1e-9 apart, so this allows some ten rounding steps
            // between the two calculations.
            EXPECT_NEAR(got, doors_model_rate(rate, e), 1e-8f) << rate << " " << e;
            EXPECT_LE(std::fabs(got), 0.013089971f);
        }
}

TEST(DodivGun, ItFiresOnlyOnceAimedWithinTheWindowAndTurnsAtMostItsLimit) {
    DoorsRig r;
    r.run(kDoorsRowGun, 8);
    ASSERT_EQ(r.moby(8).state, 1);
    r.run(kDoorsRowGun, 8);
    EXPECT_EQ(r.moby(8).state, 1) << "waits for another unit";
    r.moby(8).state = 2;
    float aim = 3.14159265f;  // heading 0: the barrel points along -x
    int fired_at = -1;
    for (int t = 1; t <= 400 && fired_at < 0; ++t) {
        r.run(kDoorsRowGun, 8);
        const float now = r.moby(8).rotation.z.to_host() + 3.14159265f;
        // remainder brings the difference into -pi to pi, so a heading that wraps from one end of
        // its range to the other doesn't look like a full turn in one tick.
        float turned = std::remainder(now - aim, 2.0f * 3.14159265f);
        EXPECT_LE(std::fabs(turned), 0.013089971f + 1e-6f) << t;
        aim = now;
        EXPECT_EQ(r.moby(9).scene_state, 1);
        if (!r.shots().empty()) fired_at = t;
    }
    // Target 10 is a quarter turn away: about 120 ticks at the full rate.
    ASSERT_GT(fired_at, 110);
    EXPECT_EQ(r.read(8, dgn::kTarget0), -1);
    EXPECT_EQ(r.read(8, dgn::kAlertOnce), -1);
    const float dir = std::atan2(10.0f, 0.0f);
    const float gap = std::fabs(std::remainder(r.moby(8).rotation.z.to_host() + 3.14159265f - dir, 2.0f * 3.14159265f));
    EXPECT_LT(gap, 0.04363323f);
    // One tick turns at most 0.01309, so a gun that fires on the first tick inside the window
    // still has at least 0.0305 left. A smaller gap would mean it had waited.
    EXPECT_GT(gap, 0.04363323f - 0.0131f);
    const std::vector<uint64_t> made = r.shots();
    ASSERT_EQ(made.size(), 1u);
    const Ps2Vec v = pvar_read_vec4(r.ctx.table, made[0], zaduvo_shot1258_pvar::kDirection);
    EXPECT_NEAR(std::hypot(v.x.to_host(), v.y.to_host(), v.z.to_host()), 0.6666667f, 1e-5f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, made[0], zaduvo_shot1258_pvar::kLife), 30u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, made[0], zaduvo_shot1258_pvar::kShooter), 9u);
}

TEST(DodivGun, WithNoTargetLeftItWakesItsMobyAndThenMarksItself) {
    DoorsRig r;
    r.run(kDoorsRowGun, 8);
    r.moby(8).state = 2;
    // Only the gun is run, so its shots never move or expire and all three can still be counted at
    // the end. The bound of 2000 stops the loop if the gun never gets through its targets.
    for (int t = 0; t < 2000 && r.moby(8).state == 2; ++t) r.run(kDoorsRowGun, 8);
    EXPECT_EQ(r.moby(8).state, 3);
    EXPECT_EQ(r.shots().size(), 3u);
    EXPECT_EQ(r.moby(13).state, 1);
    EXPECT_EQ(r.read(8, dgn::kWake), -1);
    // Waking the moby and marking the gun take separate runs: the wake happens as it enters state
    // 3, the mark on the run after.
    r.run(kDoorsRowGun, 8);
    EXPECT_TRUE(moby_spawn_id_marked(r.game(), r.ctx.table, 8));

    // Marked before its targets are shot: it removes 4's, then 8's, never 12's.
    DoorsRig m;
    m.moby(8).state = 3;
    m.run(kDoorsRowGun, 8);
    EXPECT_TRUE(m.gone(10));
    EXPECT_FALSE(m.gone(11));
    m.run(kDoorsRowGun, 8);
    EXPECT_TRUE(m.gone(11));
    m.run(kDoorsRowGun, 8);
    EXPECT_FALSE(m.gone(12));
    // Placed without a first target it removes itself.
    DoorsRig n;
    n.word(8, dgn::kTarget0, -1);
    n.run(kDoorsRowGun, 8);
    EXPECT_TRUE(n.gone(8));
}

// The linked mobys' own unit, recorded: a moby driven to 3 settles in 4.
struct DoorsRun {
    // Held by pointer so that a DoorsRun can be returned and moved while the rig, which ctx points
    // into, keeps its address.
    std::unique_ptr<DoorsRig> rig = std::make_unique<DoorsRig>();
    std::vector<std::pair<uint64_t, uint8_t>> settled;
    void tick(uint64_t t) {
        DoorsRig& r = *rig;
        if (t == 50) r.hero_at(120, 120, 8);
        if (t == 80) r.hero_at(150, 150, 8);
        if (t == 60) r.moby(8).state = 2;
        if (t == 150) r.game().level_bytes[kDodivDoorOpenByte] = 1;
        if (t == 200) r.stand_on(4);
        if (t == 350) r.step_off();
        if (t == 420) r.stand_on(5);
        if (t == 480) r.step_off();
        if (t >= 500 && t < 540) r.ctx.hero.active_body = 1;
        else r.ctx.hero.active_body = 0;
        // Runs ahead of the units, so a moby driven to 3 in one tick settles in the next. Row 14
        // steps on plate 4 at 200, the chain passes the press to plate 5 within that tick, and
        // both mobys are noted at 201.
        for (uint64_t l : {6u, 7u})
            if (r.moby(l).state == 3) {
                r.moby(l).state = 4;
                // The tick is cut to eight bits, so 421 is stored as 165. The digest takes only
                // the number of entries, not these values.
                settled.push_back({l, uint8_t(t)});
            }
        // Plate 4 before plate 5, as the chain flag has to be written before plate 5 reads it.
        r.run(kDoorsRowSlide, 1);
        r.run(kDoorsRowHatch, 3);
        r.run(kDoorsRowPlate, 4);
        r.run(kDoorsRowPlate, 5);
        r.run(kDoorsRowGun, 8);
    }
};

void doors_digest(Digest& d, const DoorsRun& run) {
    const DoorsRig& r = *run.rig;
    // The pvar blocks are hashed whole, so timers, chain flags and cleared links count as well as
    // what can be seen of a moby.
    for (const MobyRecord& m : r.ctx.table.records)
        d.add(m.state, m.flags, m.scene_state, m.position, m.rotation, m.colour, m.pvars);
    d.add(uint64_t(r.ctx.game.scene_requests.size()), uint64_t(r.ctx.game.moby_events.size()));
    d.add(r.ctx.game.level_bytes, r.ctx.seed, uint64_t(run.settled.size()));
}

// These values depend on what doors_digest feeds in and on the script in DoorsRun::tick as much as
// on the units; a change to any of them means new numbers here.
const test::GoldenDigests kDoorsGoldens[] = {
    {"DodivDoorsPlatesGun", 600, 0xa70aecbc7017e705,
     {0x4195962d7afaceba, 0x0631392139d130fb, 0x436a36781ba927aa, 0x21d6ca957cd49e00, 0x7a5ba737fb7978d9,
      0x97e88eebf0256bd7, 0x3f681c8df49efb40, 0x62608385d3bb036a, 0xd4301b0242e75e0d, 0xa47078b3f84f8d72,
      0xcb1c40e00c13253e}},
};

TEST(DodivDoorsHeadless, DoorsPlatesAndGunRunRepeatablyAndAsPinned) {
    const auto build = [] { return DoorsRun{}; };
    const auto tick = [](DoorsRun& run, uint64_t t) { run.tick(t); };
    const auto digests = test::run_headless(build, tick, doors_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, doors_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDoorsGoldens, "DodivDoorsPlatesGun", digests));
    // Two runs in which nothing happened would also agree with each other; asking for more than
    // 150 different digests shows that the scene really moves.
    EXPECT_GT(test::distinct_digests(digests), 150u);
    DoorsRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    // The spell with body 1 from tick 500 to 539 comes after the door and the hatch have opened
    // and been marked, so going back to the normal body must leave both in state 3.
    EXPECT_EQ(run.rig->moby(1).state, 3);
    EXPECT_EQ(run.rig->moby(3).state, 3);
    EXPECT_EQ(run.rig->moby(8).state, 3);
    // At least three: mobys 6 and 7 from the press on plate 4, and 7 again when plate 5 is stepped
    // on at 420.
    EXPECT_GE(run.settled.size(), 3u);
}

}  // namespace
}  // namespace qz::game
