// The level-15 swing door: start-up on either side and the short block; what
// opens it (the hero, the view point, a moby with a target header, a linked
// class-1179 switch in state 2) and what does not; what lets it close and
// what holds it; the 35-degree swing both ways, the turn round while closing
// without a second sound; the registry row; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/swing_door.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rsdt_p = rarovi_swing_door_pvar;
namespace rsdt_s = rarovi_swing_door_state;

constexpr uint64_t kRsdtDoor = 1, kRsdtSwitch = 2, kRsdtVisitor = 3, kRsdtMirrored = 4;
// After the arena's five cuboids: the opening volume around (50, 50, 8) and
// the holding volume around (50, 56, 8), both of half-size 2.
constexpr int32_t kRsdtOpen = 5, kRsdtHold = 6;
// 35 degrees in radians: the distance between the closed heading and the heading the door is
// placed with, and so the length of a full swing.
constexpr float kRsdtAngle = 0.61086524f;
constexpr float kRsdtHeading = 0.5f;

struct RsdtRig : test::UnitArena {
    RsdtRig() : UnitArena(8) {
        GameState& g = game();
        // The level record and its shapes are held through shared pointers, so both are copied,
        // the copies extended and then put in place, which leaves any other holder's data
        // unchanged. The order of the two pushes makes the opening volume 5 and the holding volume
        // 6.
        auto record = std::make_shared<SharedLevelRecord>(*g.shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        shapes->cuboids.push_back(test::cuboid_at(50, 50, 8));
        shapes->cuboids.push_back(test::cuboid_at(50, 56, 8));
        record->shapes = shapes;
        g.shared_level_record = record;
        door(kRsdtDoor, 0);
        door(kRsdtMirrored, 1);
        moby(kRsdtSwitch).class_id = kRaroviSwingDoorSwitchClass;
        moby(kRsdtSwitch).state = 1;
        MobyRecord& v = moby(kRsdtVisitor);
        v.class_id = 300;
        v.state = 1;
        // Without the target flag the visitor does not count for the door, so tests that never
        // call visitor() see the hero alone.
        v.flags = 0;
        v.pvars.assign(40, 0);
        place(kRsdtVisitor, 10, 10, 8);
        hero_at(0, 0, 8);
    }
    // A link of -1 means no switch, and the door then goes by its volumes. The row is left in
    // kSetup, so the first tick of a test is spent on start-up.
    void door(uint64_t row, uint32_t mirror, int32_t link = -1) {
        MobyRecord& m = moby(row);
        m.class_id = kRaroviSwingDoorClass;
        m.state = rsdt_s::kSetup;
        m.flags = 0;
        m.rotation.z = test::f32(kRsdtHeading);
        m.pvars.assign(rsdt_p::kBlock, 0);
        i(row, rsdt_p::kOpenVolume, kRsdtOpen);
        i(row, rsdt_p::kHoldVolume, kRsdtHold);
        i(row, rsdt_p::kSwitch, link);
        pvar_write_u32(ctx.table, row, rsdt_p::kMirror, mirror);
    }
    // The visitor with the target flag and a header at offset g (0 none).
    void visitor(float x, float y, uint32_t g = 16, uint16_t flags = moby_flag::kTarget) {
        moby(kRsdtVisitor).flags = flags;
        moby(kRsdtVisitor).always_active = 1;
        // The first word of the block is the offset of the target header. The block has 40 bytes
        // and the header takes 20, so an offset of 20 just fits and 21 runs one byte past the end.
        pvar_write_u32(ctx.table, kRsdtVisitor, 0, g);
        place(kRsdtVisitor, x, y, 8);
    }
    void i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    float f32(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    float heading(uint64_t row = kRsdtDoor) { return moby(row).rotation.z.to_host(); }
    uint8_t state(uint64_t row = kRsdtDoor) { return moby(row).state; }
    // Runs a single door and leaves ctx.frame as it is; a test that looks at the frame sets it
    // itself.
    void tick(uint64_t row = kRsdtDoor) { rarovi_swing_door_update(ctx, row); }
    // Runs the door until it is fully open (at most 40 ticks), the ticks spent.
    int open_fully(uint64_t row = kRsdtDoor) {
        int n = 0;
        // The limit keeps a door that never opens from hanging the test. The result is 0 for a
        // door already open and 40 for one still swinging or stuck.
        while (state(row) != rsdt_s::kOpen && n < 40) {
            tick(row);
            ++n;
        }
        return n;
    }
    size_t sounds(uint64_t row = kRsdtDoor) {
        size_t n = 0;
        // The rig never clears the events, so this is the total since it was built: 1 after an
        // opening and 2 after the closing that follows.
        for (const MobyEvent& e : game().moby_events) n += e.slot == row && e.sound == 0 && e.kind == 0;
        return n;
    }
};

TEST(RaroviSwingDoor, StartsUpTurned35DegreesOnItsSide) {
    struct Case {
        const char* what;
        uint32_t mirror;
        float heading, closed;
        uint16_t flags;
    };
    // The closed heading is kept within one turn: 3.0 + 0.6109 = 3.6109 is past pi and becomes
    // -2.6723, and -3.0 - 0.6109 becomes 2.6723. A mirror word of 7 shows that a value other than
    // 1 counts as set.
    const Case cases[] = {
        {"mirror clear: + 35 degrees", 0, 0.5f, 0.5f + kRsdtAngle, 0},
        {"mirror set: - 35 degrees, drawn mirrored", 7, 0.5f, 0.5f - kRsdtAngle, 0x8000},
        {"past pi: wrapped", 0, 3.0f, 3.0f + kRsdtAngle - 6.2831855f, 0},
        {"below -pi: wrapped", 1, -3.0f, -3.0f - kRsdtAngle + 6.2831855f, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RsdtRig r;
        pvar_write_u32(r.ctx.table, kRsdtDoor, rsdt_p::kMirror, c.mirror);
        r.moby(kRsdtDoor).rotation.z = test::f32(c.heading);
        // A leftover swing that start-up has to reset to 0; otherwise the door would begin its
        // first opening part of the way round.
        pvar_write_f32(r.ctx.table, kRsdtDoor, rsdt_p::kSwing, test::f32(0.3f));
        r.hero_at(50, 50, 8);
        r.tick();
        EXPECT_EQ(r.state(), rsdt_s::kClosed) << "setup never opens, even with the hero inside";
        EXPECT_NEAR(r.heading(), c.closed, 1e-6f);
        EXPECT_EQ(r.f32(kRsdtDoor, rsdt_p::kClosedHeading), r.heading());
        EXPECT_EQ(r.f32(kRsdtDoor, rsdt_p::kSwing), 0.0f);
        EXPECT_EQ(r.moby(kRsdtDoor).flags, c.flags);
        EXPECT_EQ(r.sounds(), 0u);
    }
}

TEST(RaroviSwingDoor, ABlockShorterThan28BytesDoesNothing) {
    RsdtRig r;
    // One byte short of the smallest block the door works with. The hero stands in the opening
    // volume, so the closed state would open if the length were not checked, and comparing whole
    // records catches a write to any field.
    r.moby(kRsdtDoor).pvars.resize(27);
    r.hero_at(50, 50, 8);
    for (uint8_t s : {rsdt_s::kSetup, rsdt_s::kClosed, rsdt_s::kOpening}) {
        r.moby(kRsdtDoor).state = s;
        const MobyRecord before = r.moby(kRsdtDoor);
        r.tick();
        EXPECT_EQ(r.moby(kRsdtDoor), before) << int(s);
    }
    EXPECT_EQ(r.sounds(), 0u);
}

// Who is put in place once the door has started up. The visitor values differ in the target flag
// or the header offset, not in the position.
enum class RsdtWho { Nobody, Hero, ViewOnly, HeroNearby, Visitor, VisitorUnflagged, VisitorNoHeader,
                     VisitorShortHeader, VisitorHeaderFits, VisitorWideOffset };

TEST(RaroviSwingDoor, WhatOpensAClosedDoor) {
    struct Case {
        const char* what;
        RsdtWho who;
        int32_t open_volume;
        int32_t link;
        uint16_t switch_class;
        uint8_t switch_state;
        bool opens;
    };
    constexpr uint16_t kS = kRaroviSwingDoorSwitchClass;
    const int32_t sw = int32_t(kRsdtSwitch);
    // With a link set, the hero in the opening volume no longer helps, even if the link names no
    // row: -2, 5000 and the table's size all keep the door shut. Link 0 is a real row. A linked
    // moby opens the door only with both the right class and state 2.
    const Case cases[] = {
        {"nobody", RsdtWho::Nobody, kRsdtOpen, -1, kS, 1, false},
        {"the hero in the opening volume", RsdtWho::Hero, kRsdtOpen, -1, kS, 1, true},
        {"only the view point inside", RsdtWho::ViewOnly, kRsdtOpen, -1, kS, 1, true},
        {"the hero 2.5 beside it", RsdtWho::HeroNearby, kRsdtOpen, -1, kS, 1, false},
        {"a moby with a target header inside", RsdtWho::Visitor, kRsdtOpen, -1, kS, 1, true},
        {"a moby without the target flag", RsdtWho::VisitorUnflagged, kRsdtOpen, -1, kS, 1, false},
        {"a flagged moby with header offset 0", RsdtWho::VisitorNoHeader, kRsdtOpen, -1, kS, 1, false},
        {"a header running 1 byte past the block", RsdtWho::VisitorShortHeader, kRsdtOpen, -1, kS, 1, false},
        {"a header ending at the block's end", RsdtWho::VisitorHeaderFits, kRsdtOpen, -1, kS, 1, true},
        {"an offset of 0x10010: the whole word counts", RsdtWho::VisitorWideOffset, kRsdtOpen, -1, kS, 1, false},
        {"no opening volume, the hero where it would be", RsdtWho::Hero, -1, -1, kS, 1, false},
        {"no opening volume, a visitor there", RsdtWho::Visitor, -1, -1, kS, 1, false},
        {"an opening volume past the list", RsdtWho::Hero, 40, -1, kS, 1, false},
        {"no opening volume, the switch in state 2", RsdtWho::Nobody, -1, sw, kS, 2, true},
        {"the switch in state 1", RsdtWho::Nobody, kRsdtOpen, sw, kS, 1, false},
        {"the switch in state 3", RsdtWho::Nobody, kRsdtOpen, sw, kS, 3, false},
        {"a link overrides the volumes", RsdtWho::Hero, kRsdtOpen, sw, kS, 1, false},
        {"a linked moby of another class in state 2", RsdtWho::Nobody, kRsdtOpen, sw, 1178, 2, false},
        {"a link past the table", RsdtWho::Hero, kRsdtOpen, 5000, kS, 2, false},
        {"a link one past the last row", RsdtWho::Hero, kRsdtOpen, -3, kS, 2, false},
        {"a link of -2", RsdtWho::Hero, kRsdtOpen, -2, kS, 2, false},
        {"a link to row 0, the switch in state 2", RsdtWho::Nobody, kRsdtOpen, 0, kS, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RsdtRig r;
        r.i(kRsdtDoor, rsdt_p::kOpenVolume, c.open_volume);
        // The -3 in the table of cases is a mark for the table's size, which is known only once
        // the rig exists. It makes the first index past the last row.
        r.i(kRsdtDoor, rsdt_p::kSwitch, c.link == -3 ? int32_t(r.ctx.table.size()) : c.link);
        const uint64_t linked = c.link == 0 ? 0 : kRsdtSwitch;
        r.moby(linked).class_id = c.switch_class;
        r.moby(linked).state = c.switch_state;
        // This tick is used up by start-up with everybody still outside, so the next one is the
        // first that can open the door.
        r.tick();
        ASSERT_EQ(r.state(), rsdt_s::kClosed);
        switch (c.who) {
            case RsdtWho::Nobody: break;
            case RsdtWho::Hero: r.hero_at(50, 50, 8); break;
            // The view point is 1.5 from the centre on each axis, inside the half-size of 2, while
            // the hero stays at (0, 0, 8).
            case RsdtWho::ViewOnly: r.ctx.view_position = creature_host::point(51.5f, 48.5f, 9.5f, 1); break;
            case RsdtWho::HeroNearby: r.hero_at(50, 52.5f, 8); break;
            case RsdtWho::Visitor: r.visitor(50, 50); break;
            case RsdtWho::VisitorUnflagged: r.visitor(50, 50, 16, 0x0010); break;
            case RsdtWho::VisitorNoHeader: r.visitor(50, 50, 0); break;
            case RsdtWho::VisitorShortHeader: r.visitor(50, 50, 21); break;
            case RsdtWho::VisitorHeaderFits: r.visitor(50, 50, 20); break;
            // The low 16 bits of 0x10010 are 16, an offset that would fit. Reading only half of
            // the word would open the door here.
            case RsdtWho::VisitorWideOffset: r.visitor(50, 50, 0x10010); break;
        }
        const float closed = r.heading();
        r.tick();
        EXPECT_EQ(r.state(), c.opens ? rsdt_s::kOpening : rsdt_s::kClosed);
        EXPECT_EQ(r.sounds(), c.opens ? 1u : 0u);
        EXPECT_EQ(r.heading(), closed) << "the swing starts on the next tick";
    }
}

TEST(RaroviSwingDoor, SwingsOpenIn12TicksToItsPlacedHeadingAndBack) {
    for (uint64_t row : {kRsdtDoor, kRsdtMirrored}) {
        SCOPED_TRACE(row);
        RsdtRig r;
        r.tick(row);
        r.hero_at(50, 50, 8);
        r.tick(row);
        ASSERT_EQ(r.state(row), rsdt_s::kOpening);
        const float closed = r.f32(row, rsdt_p::kClosedHeading);
        // The mirrored door swings the other way. The swing word itself runs from 0 to -35 degrees
        // on both doors, and only the heading takes the sign: 0.5 + 0.6109 - 0.6109 for one, 0.5 -
        // 0.6109 + 0.6109 for the other.
        const float side = row == kRsdtMirrored ? -1.0f : 1.0f;
        float swing = 0.0f;
        int ticks = 0;
        while (r.state(row) == rsdt_s::kOpening && ticks < 40) {
            r.tick(row);
            ++ticks;
            // The expected swing is built by the same repeated float steps and the same stop as
            // the door's. A step is a twelfth of 35 degrees, rounded, and that rounding decides
            // whether the last stop takes a twelfth or a thirteenth tick.
            swing -= 0.050905436f;
            if (swing < -kRsdtAngle) swing = -kRsdtAngle;
            EXPECT_NEAR(r.f32(row, rsdt_p::kSwing), swing, 1e-6f) << ticks;
            EXPECT_NEAR(r.heading(row), wrap_angle(closed + side * swing), 1e-6f) << ticks;
        }
        // Twelve steps leave it a hair short of 35 degrees; the thirteenth
        // stops it there.
        EXPECT_EQ(ticks, 13);
        EXPECT_EQ(r.state(row), rsdt_s::kOpen);
        EXPECT_EQ(r.f32(row, rsdt_p::kSwing), -kRsdtAngle);
        EXPECT_NEAR(r.heading(row), kRsdtHeading, 1e-6f) << "open: the heading it was placed with";
        for (int k = 0; k < 10; ++k) r.tick(row);
        EXPECT_EQ(r.state(row), rsdt_s::kOpen) << "the hero still in the opening volume";
        EXPECT_EQ(r.sounds(row), 1u);

        // With the hero gone the door changes state and sounds on this tick, but it does not move
        // until the next, so the closing steps are counted from there.
        r.hero_at(0, 0, 8);
        r.tick(row);
        EXPECT_EQ(r.state(row), rsdt_s::kClosing);
        EXPECT_EQ(r.sounds(row), 2u);
        ticks = 0;
        while (r.state(row) == rsdt_s::kClosing && ticks < 40) {
            r.tick(row);
            ++ticks;
            swing += 0.050905436f;
            if (swing > 0.0f) swing = 0.0f;
            EXPECT_NEAR(r.f32(row, rsdt_p::kSwing), swing, 1e-6f) << ticks;
        }
        EXPECT_EQ(ticks, 12) << "the twelfth step passes 0";
        EXPECT_EQ(r.state(row), rsdt_s::kClosed);
        EXPECT_EQ(r.f32(row, rsdt_p::kSwing), 0.0f);
        // An exact comparison: stopping the swing at 0 brings the door back to its stored closed
        // heading with no drift left over from the steps.
        EXPECT_EQ(r.heading(row), closed);
        EXPECT_EQ(r.sounds(row), 2u);
        EXPECT_NE(pvar_read_u32(r.ctx.table, row, rsdt_p::kVoice), 0xFFFFFFFFu) << "the provider's voice";
    }
}

TEST(RaroviSwingDoor, WhatLetsAnOpenDoorClose) {
    enum Hero { Away, InHold, InOpen, ViewInHold };
    struct Case {
        const char* what;
        Hero hero;
        bool visitor;
        float vx, vy;
        int32_t hold;
        bool closes;
    };
    // Anyone who could open the door keeps it open from the opening volume. The holding volume
    // asks for more: the hero or the view point must be in it, and so must the target moby if
    // there is one. A target moby held there without the hero does not keep the door open.
    const Case cases[] = {
        {"nobody near", Away, false, 0, 0, kRsdtHold, true},
        {"the hero in the holding volume", InHold, false, 0, 0, kRsdtHold, false},
        {"the view point in the holding volume", ViewInHold, false, 0, 0, kRsdtHold, false},
        {"the hero in the opening volume", InOpen, false, 0, 0, kRsdtHold, false},
        {"hero held, a target moby outside both", InHold, true, 10, 10, kRsdtHold, true},
        {"hero held, a target moby held too", InHold, true, 50, 56, kRsdtHold, false},
        {"hero held, a target moby in the opening", InHold, true, 50, 50, kRsdtHold, false},
        {"hero away, a target moby held", Away, true, 50, 56, kRsdtHold, true},
        {"no holding volume, the hero where it would be", InHold, false, 0, 0, -1, true},
        {"a holding volume past the list", InHold, false, 0, 0, 40, true},
        {"hero in the opening, a target moby outside both", InOpen, true, 10, 10, kRsdtHold, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RsdtRig r;
        r.tick();
        r.hero_at(50, 50, 8);
        r.tick();
        // Start-up and the change to kOpening are already done, so only the swing is counted here.
        ASSERT_GE(r.open_fully(), 12);
        r.i(kRsdtDoor, rsdt_p::kHoldVolume, c.hold);
        switch (c.hero) {
            case Away: r.hero_at(0, 0, 8); break;
            case InHold: r.hero_at(50, 56, 8); break;
            case InOpen: r.hero_at(50, 50, 8); break;
            case ViewInHold:
                r.hero_at(0, 0, 8);
                // One unit from the centre of the holding volume and well outside the opening
                // volume, which ends at y = 52, so only the holding rule can keep the door open.
                r.ctx.view_position = creature_host::point(50, 57, 8, 1);
                break;
        }
        if (c.visitor) r.visitor(c.vx, c.vy);
        r.tick();
        EXPECT_EQ(r.state(), c.closes ? rsdt_s::kClosing : rsdt_s::kOpen);
        EXPECT_EQ(r.sounds(), c.closes ? 2u : 1u);
        EXPECT_NEAR(r.heading(), kRsdtHeading, 1e-6f) << "the swing back starts on the next tick";
    }
}

TEST(RaroviSwingDoor, ALinkedDoorNeverClosesByItself) {
    RsdtRig r;
    r.i(kRsdtDoor, rsdt_p::kSwitch, int32_t(kRsdtSwitch));
    r.tick();
    r.moby(kRsdtSwitch).state = 2;
    r.tick();
    ASSERT_GE(r.open_fully(), 12);
    r.moby(kRsdtSwitch).state = 1;
    // A target moby outside both volumes and a hero far away would make a door without a link
    // close. Here the switch is back in state 1 as well, and the door must still stay open for all
    // 60 ticks.
    r.visitor(10, 10);
    for (int k = 0; k < 60; ++k) r.tick();
    EXPECT_EQ(r.state(), rsdt_s::kOpen);
    EXPECT_EQ(r.sounds(), 1u);
}

TEST(RaroviSwingDoor, AskedToOpenWhileClosingItTurnsRoundAtOnceWithoutASound) {
    RsdtRig r;
    r.tick();
    r.hero_at(50, 50, 8);
    r.tick();
    r.open_fully();
    r.hero_at(0, 0, 8);
    r.tick();
    for (int k = 0; k < 4; ++k) r.tick();
    ASSERT_EQ(r.state(), rsdt_s::kClosing);
    const float swing = r.f32(kRsdtDoor, rsdt_p::kSwing);
    // The tick that starts the closing does not move the door, so four more ticks make four steps:
    // -0.6109 + 0.2036 = -0.4072.
    EXPECT_NEAR(swing, -kRsdtAngle + 4 * 0.050905436f, 1e-6f);
    r.hero_at(50, 50, 8);
    r.tick();
    EXPECT_EQ(r.state(), rsdt_s::kOpening) << "on the same tick";
    // The closing step is taken on the same tick as the change of state, so the swing goes on to
    // about -0.3563 before the next tick brings it back to -0.4072.
    EXPECT_NEAR(r.f32(kRsdtDoor, rsdt_p::kSwing), swing + 0.050905436f, 1e-6f) << "this tick's step still taken";
    r.tick();
    EXPECT_NEAR(r.f32(kRsdtDoor, rsdt_p::kSwing), swing, 1e-6f) << "and back";
    EXPECT_EQ(r.sounds(), 2u) << "the opening and the closing only";
    // From -0.4072 there are four steps left to -0.6109; rounding may leave a hair that takes a
    // fifth.
    EXPECT_LE(r.open_fully(), 5);
    EXPECT_EQ(r.state(), rsdt_s::kOpen);
}

TEST(RaroviSwingDoor, OtherStatesDoNothingAndTheSoundEventNamesTheDoor) {
    RsdtRig r;
    r.tick();
    // A state the door has no work for. The hero stands in the opening volume, so a default branch
    // that treated it as closed would show up as a change.
    r.moby(kRsdtDoor).state = 5;
    r.hero_at(50, 50, 8);
    const MobyRecord before = r.moby(kRsdtDoor);
    r.tick();
    EXPECT_EQ(r.moby(kRsdtDoor), before);

    RsdtRig s;
    s.tick();
    // The door is moved away from its volumes, so the event's position can only match if it is
    // taken from the door and not from the hero or the cuboid.
    s.moby(kRsdtDoor).position = creature_host::point(3, 4, 5, 1);
    s.ctx.frame = 77;
    s.hero_at(50, 50, 8);
    s.tick();
    ASSERT_EQ(s.game().moby_events.size(), 1u);
    const MobyEvent& e = s.game().moby_events.front();
    EXPECT_EQ(e.slot, kRsdtDoor);
    EXPECT_EQ(e.frame, 77u);
    EXPECT_EQ(e.sound, 0);
    EXPECT_EQ(e.kind, 0u);
    EXPECT_EQ(e.position[0].to_host(), 3.0f);
    EXPECT_EQ(e.position[2].to_host(), 5.0f);
    EXPECT_EQ(e.class_id, kRaroviSwingDoorClass);
    EXPECT_NE(pvar_read_u32(s.ctx.table, kRsdtDoor, rsdt_p::kVoice), 0xFFFFFFFFu);

    // Without a sound provider the kept voice is all ones.
    RsdtRig q;
    // The event is still recorded without a provider; only the voice kept in the door's block
    // differs.
    q.ctx.sound = nullptr;
    q.tick();
    q.hero_at(50, 50, 8);
    q.tick();
    EXPECT_EQ(q.sounds(), 1u);
    EXPECT_EQ(pvar_read_u32(q.ctx.table, kRsdtDoor, rsdt_p::kVoice), 0xFFFFFFFFu);
}

TEST(RaroviSwingDoor, TheRegistryRowRunsIt) {
    // Compares function addresses, so the row has to name this very routine and not one that
    // merely behaves the same.
    EXPECT_EQ(test::only_row_routine("U473 93"), &rarovi_swing_door_update);
}

// ---- Headless ------------------------------------------------------------------------

// A door on the volumes and a mirrored one on the switch, 400 ticks: the
// hero walks into the opening volume at tick 20, over to the holding volume
// at 60 and away at 100, back in at 110 while the door closes; the switch
// turns to state 2 at 150 and back at 300; a target moby walks into the
// opening volume at 200, over to the holding volume at 240 and away at 280.
struct RsdtRun {
    RsdtRig rig;
    // Only the mirrored door is linked. The hero and the visitor therefore work the plain door
    // alone, and the switch works the other.
    RsdtRun() { rig.i(kRsdtMirrored, rsdt_p::kSwitch, int32_t(kRsdtSwitch)); }
    void tick(uint64_t t) {
        // Changes are made before the doors run, so they count on the same tick. The closing that
        // begins at tick 100 has taken nine steps by tick 109, which is why the hero's return at
        // 110 meets a door still in motion.
        if (t == 20) rig.hero_at(50, 50, 8);
        if (t == 60) rig.hero_at(50, 56, 8);
        if (t == 100) rig.hero_at(0, 0, 8);
        if (t == 110) rig.hero_at(51, 49, 8);
        if (t == 140) rig.hero_at(0, 0, 8);
        if (t == 150) rig.moby(kRsdtSwitch).state = 2;
        if (t == 300) rig.moby(kRsdtSwitch).state = 1;
        if (t == 200) rig.visitor(50, 50);
        if (t == 240) rig.visitor(50, 56);
        if (t == 280) rig.visitor(10, 10);
        rig.tick(kRsdtDoor);
        rig.tick(kRsdtMirrored);
    }
};

void rsdt_digest(Digest& d, const std::unique_ptr<RsdtRun>& r) {
    for (uint64_t s : {kRsdtDoor, kRsdtMirrored}) {
        const MobyRecord& m = r->rig.moby(s);
        // The block holds the swing, the stored closed heading and the voice, so a change in any
        // of them moves the digest. The event count below stands in for the sounds of both doors.
        d.add(m.state, m.rotation, m.flags, m.pvars);
    }
    d.add(static_cast<uint64_t>(r->rig.game().moby_events.size()));
}

const test::GoldenDigests kRsdtGoldens[] = {
    {"RaroviSwingDoor", 400, 0x330f1d09905bdeaa,
     {0xf929f8c3e7ca20ff, 0x8ab343abec65df8b, 0xc25f9e9d8f9d059a, 0x96590340a40a6ac5, 0xaff92a7dcd935d5f,
      0x3416fb412cc61f95, 0x3416fb412cc61f95, 0x3416fb412cc61f95}},
};

TEST(RaroviSwingDoorHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RsdtRun>(); };
    const auto tick = [](std::unique_ptr<RsdtRun>& r, uint64_t t) { r->tick(t); };
    // The second run starts from a fresh build and must give the same digests, so a result that
    // hangs on something outside the rig shows up apart from a changed pinned value.
    const auto digests = test::run_headless(build, tick, rsdt_digest, 400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rsdt_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kRsdtGoldens, "RaroviSwingDoor", digests));
    EXPECT_GT(test::distinct_digests(digests), 50u);
    RsdtRun run;
    for (uint64_t t = 0; t < 400; ++t) run.tick(t);
    EXPECT_EQ(run.rig.state(kRsdtDoor), rsdt_s::kClosed);
    // The plain door opens at ticks 20 and 200 and closes at 100, 140 and 240. The last closing
    // comes while the visitor is in the holding volume, because the hero is away.
    EXPECT_EQ(run.rig.sounds(kRsdtDoor), 5u) << "two openings and three closings: the turn round at 110 is unheard";
    // The switch goes back to state 1 at tick 300, a hundred ticks before the end, and the linked
    // door does not answer to that.
    EXPECT_EQ(run.rig.state(kRsdtMirrored), rsdt_s::kOpen) << "the switch's door stays open";
    EXPECT_NEAR(run.rig.heading(kRsdtMirrored), kRsdtHeading, 1e-6f);
}

}  // namespace
}  // namespace qz::game
