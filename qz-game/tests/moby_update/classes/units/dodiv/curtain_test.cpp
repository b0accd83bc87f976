// The dodiv curtain: the controller's watch, trigger, opening, partner fade
// and removal, its damage field; the sheet's display order against a plain
// model of the shuffle, its set-up, distance fade, draw request and hum; the
// strands' timers, laying and drift; the draw hook's quads against a plain
// model; and a headless run of a curtain opening, pinned.
#include "qz-game/src/moby_update/classes/units/dodiv/curtain.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dcv = dodiv_curtain_pvar;
namespace dcsv = dodiv_curtain_sheet_pvar;
namespace dtv = dodiv_curtain_strands_pvar;

// Row numbers index both unit_registry() and unit_routines(). The draw row is not ticked like the
// other three: the sheet puts it in a deferred call, and the draw hook is looked up by it.
constexpr uint64_t kCurtainRowC = 465, kSheetRowC = 463, kStrandsRowC = 466, kDrawRowC = 464;
// Slots in the rig's moby table. The curtain and sheet store these numbers in their pvars as
// links, so moving a slot changes what the links mean.
constexpr uint64_t kCurtain = 1, kPartner = 2, kWatchA = 3, kWatchB = 4, kSheet = 5, kStrands = 6, kVictim = 7;
constexpr uint16_t kCurtainHittable = 900, kCurtainWatchedClass = 777;

float cur_h(Ps2Float v) { return v.to_host(); }

struct CurtainRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 4);
    uint64_t frame = 1;
    // Builds a curtain that has not been set up (state 0), a partner and two mobys to watch.
    // Nothing is ticked here, so a test can still change flags, links and positions before the
    // first tick reads them.
    CurtainRig() {
        level.game.current_level = 10;
        // Set-up multiplies the larger of width and height by the template scale, so the default 8
        // by 4 curtain ends with scale 8 x 0.5 = 4.
        level.classes->templates[kDodivCurtainClass].scale = f(0.5f);
        auto map = std::make_shared<ClassCollisionMap>();
        test::ClassCollisionSpec spec;
        // Collision sizes are in 1024ths of a world unit, so this sphere has a radius of 0.4 at
        // scale 1. With the thickness of 0.5 below, the field reaches a victim up to 0.9 away.
        spec.primitives = {test::fixed_sphere({0, 0, 0}, 0.4f * 1024.0f)};
        (*map)[kCurtainHittable] = test::read_class_collision(spec);
        level.game.class_collisions = map;
        MobyRecord& c = m(kCurtain);
        c.class_id = kDodivCurtainClass;
        c.state = 0;
        c.respawn_group = 255;
        c.position = {f(10), f(10), f(0), f(1)};
        c.pvars.assign(dcv::kBlock, 0);
        put_f(dcv::kWidth, 8.0f);
        put_f(dcv::kHeight, 4.0f);
        put(dcv::kFadeLength, 10);
        put(dcv::kPartner, int32_t(kPartner));
        // Byte 22 is the state the partner is given when the curtain opens. Byte 23 is the partner
        // state that can end the fade, and 255 there means none is asked.
        c.pvars[dcv::kOpenState] = 2;
        c.pvars[dcv::kEndState] = 255;
        // A watched entry is 8 bytes: the index at 0, the class at 4, the expected state at 6. The
        // zeroed block would name slot 0 in each entry, so -1 is written to put them out of use.
        for (uint64_t w = 0; w < dcv::kWatchedCount; ++w) put(dcv::kWatched + 8 * w, -1);
        put_f(dcv::kThickness, 0.5f);
        put_f(dcv::kTolerance, 0.25f);
        put_f(dcv::kDamage, 3.0f);
        MobyRecord& p = m(kPartner);
        p.class_id = kDodivCurtainSheetClass;
        p.state = 1;
        p.alpha = 0x80;
        p.position = {f(30), f(40), f(5), f(1)};
        // The two get spawn ids 43 and 44, so their records can be told apart by id as well as by
        // slot.
        for (uint64_t s : {kWatchA, kWatchB}) {
            m(s).class_id = kCurtainWatchedClass;
            m(s).state = 1;
            m(s).spawn_id = int16_t(40 + s);
        }
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    // These accessors default to the curtain's slot. Sheet and strands fields need the slot
    // passed, or the same offset is read or written in the curtain's block.
    void put(uint64_t at, int32_t v, uint64_t s = kCurtain) { pvar_write_u32(level.table, s, at, uint32_t(v)); }
    void put_f(uint64_t at, float v, uint64_t s = kCurtain) { pvar_write_f32(level.table, s, at, f(v)); }
    int32_t get(uint64_t at, uint64_t s = kCurtain) { return int32_t(pvar_read_u32(level.table, s, at)); }
    float get_f(uint64_t at, uint64_t s = kCurtain) { return cur_h(pvar_read_word(level.table, s, at)); }
    // Writes the index and the expected state but not the class between them, which the curtain's
    // set-up tick copies from the watched record. Call it before the first tick, or the entry has
    // no class to compare with.
    void watch(uint64_t w, int32_t index, uint8_t expected) {
        put(dcv::kWatched + 8 * w, index);
        m(kCurtain).pvars[dcv::kWatched + 8 * w + 6] = expected;
    }
    // Runs a routine through its registry row, so a wrong row number shows up in the tests. Each
    // call uses up a frame number: ticking two mobys in turn puts them on different frames, unlike
    // CurtainRun, which shares one.
    void tick(uint64_t s, uint64_t row) {
        ServicesContext ctx = level.context(frame++);
        unit_routines()[row](ctx, s);
    }
    void curtain(int n = 1) {
        for (int k = 0; k < n; ++k) tick(kCurtain, kCurtainRowC);
    }
    void sheet(int n = 1) {
        for (int k = 0; k < n; ++k) tick(kSheet, kSheetRowC);
    }
    void strands(int n = 1) {
        for (int k = 0; k < n; ++k) tick(kStrands, kStrandsRowC);
    }
    // Adds a sheet and its strands, both in state 0, so the first tick of each is its set-up. The
    // hero stands 10 away, near enough for full fade and a draw request; tests of distance move
    // him afterwards.
    void add_sheet() {
        MobyRecord& s = m(kSheet);
        s.class_id = kDodivCurtainSheetClass;
        s.state = 0;
        s.position = {f(10), f(10), f(0), f(1)};
        s.pvars.assign(4, 0);
        // The block starts at 4 bytes and has to be extended before the field writes below, which
        // lie beyond that.
        pvar_extend(level.table, kSheet, dcsv::kBlock);
        put_f(dcsv::kStrandWidth, 4.0f, kSheet);
        put(dcsv::kCount, 4, kSheet);
        put_f(dcsv::kSpacing, 1.5f, kSheet);
        put(dcsv::kStrands, int32_t(kStrands), kSheet);
        MobyRecord& t = m(kStrands);
        t.class_id = kDodivCurtainStrandsClass;
        t.state = 0;
        level.hero.position = {f(10), f(20), f(0), f(1)};
    }
};

TEST(DodivCurtain, RowsNameTheRoutinesAndTheDrawRecord) {
    EXPECT_EQ(unit_registry()[kCurtainRowC].name, std::string_view("U350 794"));
    EXPECT_EQ(unit_registry()[kSheetRowC].name, std::string_view("U357 1067"));
    EXPECT_EQ(unit_registry()[kStrandsRowC].name, std::string_view("U358 1073"));
    // The draw hook is found by level and address instead of by name, and must resolve to the row
    // the sheet later puts in its deferred call.
    EXPECT_EQ(unit_record_at(kDodivCurtainLevel, kDodivCurtainDrawAddress), std::optional<uint16_t>(kDrawRowC));
}

// ---- The controller ------------------------------------------------------------------

TEST(DodivCurtain, SetUpTakesClassesScaleAndThePlacementTheFlagsAsk) {
    // The width stays at 8, so height alone decides which side is larger. The four booleans say
    // which of the two records is expected to take the other's position or heading.
    struct Case {
        const char* what;
        uint32_t flags;
        float height;
        bool partner_moves, curtain_moves, curtain_turns, partner_turns;
        float scale;
    };
    // A comparison with a NaN is false, so the choice of the larger side has to be arranged so
    // that the width is what remains: 8 x 0.5 = 4.
    const float nan = std::nanf("");
    const Case cases[] = {
        {"no placement flags; width the larger", 0x0, 4.0f, false, false, false, false, 8.0f},
        {"0x10 the partner comes to the curtain", 0x10, 12.0f, true, false, false, false, 12.0f},
        {"0x40 the curtain goes to the partner", 0x40, 4.0f, false, true, false, false, 8.0f},
        {"0x10 wins over 0x40", 0x50, 4.0f, true, false, false, false, 8.0f},
        {"0x20 the curtain takes the partner's turn", 0x20, 4.0f, false, false, true, false, 8.0f},
        {"0x80 the partner takes the curtain's turn", 0x80, 4.0f, false, false, false, true, 8.0f},
        {"0x20 wins over 0x80", 0xa0, 4.0f, false, false, true, false, 8.0f},
        {"a height that is not a number: the width", 0x0, nan, false, false, false, false, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurtainRig rig;
        rig.put(dcv::kFlags, int32_t(c.flags));
        rig.put_f(dcv::kHeight, c.height);
        // The headings differ, 0.5 for the curtain and -1 for the partner, so the z values at the
        // end show who copied from whom.
        rig.m(kCurtain).rotation = {f(0), f(0), f(0.5f), f(0)};
        rig.m(kPartner).rotation = {f(0), f(0), f(-1.0f), f(0)};
        // Set-up notes the partner's alpha as a float, 0x60 becoming 96.0, and the later fade
        // scales from this noted value.
        rig.m(kPartner).alpha = 0x60;
        rig.watch(0, int32_t(kWatchA), 255);
        // Index 99 lies past the table. Set-up must leave the entry's class at 0 without reading a
        // record for it.
        rig.watch(1, 99, 255);
        rig.curtain();
        EXPECT_EQ(rig.m(kCurtain).state, 1);
        EXPECT_EQ(pvar_read_u16(rig.level.table, kCurtain, dcv::kPartnerClass), kDodivCurtainSheetClass);
        EXPECT_EQ(rig.get_f(dcv::kPartnerAlpha), 96.0f);
        EXPECT_EQ(pvar_read_u16(rig.level.table, kCurtain, dcv::kWatched + 4), kCurtainWatchedClass);
        EXPECT_EQ(pvar_read_u16(rig.level.table, kCurtain, dcv::kWatched + 12), 0) << "an index past the table";
        EXPECT_FLOAT_EQ(cur_h(rig.m(kCurtain).scale), c.scale * 0.5f);
        // One axis is enough to detect a move, because the two start apart on both: x 10 against
        // 30, y 10 against 40.
        EXPECT_EQ(cur_h(rig.m(kPartner).position.x), c.partner_moves ? 10.0f : 30.0f);
        EXPECT_EQ(cur_h(rig.m(kCurtain).position.y), c.curtain_moves ? 40.0f : 10.0f);
        EXPECT_EQ(cur_h(rig.m(kCurtain).rotation.z), c.curtain_turns ? -1.0f : 0.5f);
        EXPECT_EQ(cur_h(rig.m(kPartner).rotation.z), c.partner_turns ? 0.5f : -1.0f);
    }
}

// An entry blocks while its record exists, still has the noted class, is not destroyed and has not
// reached the expected state. With 255 no state is asked, so the moby blocks for as long as it
// exists.
TEST(DodivCurtain, OpensOnlyWhenNoWatchedMobyBlocksOrItsGroupIsDone) {
    struct Case {
        const char* what;
        int32_t index;
        uint8_t expected;
        uint8_t watched_state;
        uint16_t watched_class;
        bool destroyed;
        bool group_done;
        bool opens;
    };
    const Case cases[] = {
        {"every entry out of use: opens on its first tick", -1, 255, 1, kCurtainWatchedClass, false, false, true},
        {"one past the table: out of use", 13, 255, 1, kCurtainWatchedClass, false, false, true},
        {"a live watched moby blocks while it exists", int32_t(kWatchA), 255, 1, kCurtainWatchedClass, false, false,
         false},
        {"a removed one does not (254)", int32_t(kWatchA), 255, 254, kCurtainWatchedClass, false, false, true},
        {"a removed one does not (253)", int32_t(kWatchA), 255, 253, kCurtainWatchedClass, false, false, true},
        {"another class in the slot does not", int32_t(kWatchA), 255, 1, 778, false, false, true},
        {"a destroyed one does not, record still there", int32_t(kWatchA), 255, 1, kCurtainWatchedClass, true, false,
         true},
        {"blocks until it reaches the state asked", int32_t(kWatchA), 4, 3, kCurtainWatchedClass, false, false, false},
        {"at the state asked it stops", int32_t(kWatchA), 4, 4, kCurtainWatchedClass, false, false, true},
        {"its group done opens it anyway", int32_t(kWatchA), 255, 1, kCurtainWatchedClass, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurtainRig rig;
        // Flag 0x100 turns the damage field off, so the state-1 tick here is about the watch alone
        // and needs no collision grid.
        rig.put(dcv::kFlags, 0x100);
        // The third entry is used, so a scan that looked at the first entry alone would fail the
        // blocking cases.
        rig.watch(2, c.index, c.expected);
        rig.curtain();  // set-up notes the classes
        // State and class change after set-up. Changed earlier, class 778 would itself be noted as
        // the expected class and the slot would go on blocking.
        rig.m(kWatchA).state = c.watched_state;
        rig.m(kWatchA).class_id = c.watched_class;
        // Marks the moby destroyed while its record keeps state and class, so the curtain has to
        // consult the destruction record and not just the slot.
        if (c.destroyed) {
            ServicesContext ctx = rig.level.context(rig.frame);
            moby_mark_destroyed(ctx, kWatchA);
        }
        if (c.group_done) {
            // The group is assigned after set-up and then reported done. Watched moby A is still
            // alive in this case, so the finished group alone opens the curtain.
            rig.m(kCurtain).respawn_group = 7;
            ServicesContext ctx = rig.level.context(rig.frame);
            level_request_2(ctx, 7);
        }
        rig.curtain();
        // Opening moves the curtain from state 1 to 2 and writes byte 22, here also 2, into the
        // partner's state on the same tick.
        EXPECT_EQ(rig.m(kCurtain).state, c.opens ? 2 : 1);
        EXPECT_EQ(rig.m(kPartner).state, c.opens ? 2 : 1) << "the partner takes byte 22 on opening";
        if (c.opens) {
            // The opening tick loads the full fade length and does not yet count it down.
            EXPECT_EQ(rig.get(dcv::kFade), 10);
        }
    }
}

TEST(DodivCurtain, FadesThePartnerThenRemovesBothOrKeepsThePartner) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "flag 0x1" : "no flags");
        CurtainRig rig;
        rig.put(dcv::kFlags, int32_t(0x100 | (keep ? 0x1 : 0)));
        // Has to be set before the set-up tick, which notes the alpha that the fade scales from.
        rig.m(kPartner).alpha = 0x64;  // 100
        rig.curtain(2);                // set-up, open
        ASSERT_EQ(rig.m(kCurtain).state, 2);
        std::vector<int> alphas;
        int ticks = 0;
        // The limit of 50 ticks turns a fade that never ends into a failed comparison instead of a
        // hang.
        while (rig.m(kCurtain).state == 2 && ticks < 50) {
            rig.curtain();
            alphas.push_back(rig.m(kPartner).alpha);
            ++ticks;
        }
        // The countdown 10, 9, ..., 1 scaled by 100 / 10; at 1 the state turns.
        EXPECT_EQ(alphas, (std::vector<int>{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));
        // The tick that writes alpha 10 also takes the countdown from 1 to 0 and leaves state 2,
        // so an alpha of 0 is not written in this fade.
        EXPECT_EQ(rig.get(dcv::kFade), 0);
        rig.curtain();
        // Removal comes one tick after the fade ends. Flag 0x1 spares the partner but not the
        // curtain.
        EXPECT_TRUE(moby_state::is_removed(rig.m(kCurtain).state));
        EXPECT_EQ(moby_state::is_removed(rig.m(kPartner).state), !keep);
    }
}

// Flag 0x8 holds the fade until the partner reaches byte 23, 0x4 makes that byte ignored, and 0x2
// leaves the partner's alpha alone. The flags are combined here to show which one wins.
TEST(DodivCurtain, EndStateAndTheFlagsThatHoldTheFade) {
    struct Case {
        const char* what;
        uint32_t flags;
        uint8_t end_state;
        int32_t fade_length;
        uint8_t partner_state_at_5;
        int expected_state_after_20;
        int partner_alpha_after_20;
    };
    const Case cases[] = {
        {"0x8: held until the partner reaches byte 23", 0x108, 6, 10, 6, 3, 0x80},
        {"0x8 and byte 23 255: held for good", 0x108, 255, 10, 6, 2, 0x80},
        {"0x8 and 0x4: the end state is ignored", 0x10c, 6, 10, 6, 2, 0x80},
        {"0x2: the transparency is left alone", 0x10a, 255, 40, 2, 2, 0x33},
        {"fade length 0: alpha from a divisor of 1, ends at once", 0x100, 255, 0, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurtainRig rig;
        rig.put(dcv::kFlags, int32_t(c.flags));
        rig.put(dcv::kFadeLength, c.fade_length);
        rig.m(kCurtain).pvars[dcv::kEndState] = c.end_state;
        rig.m(kPartner).alpha = 0x80;
        // Set-up, then opening: the loop below starts with the curtain in state 2 and the
        // countdown at its full length.
        rig.curtain(2);
        // 0x33 is neither the noted 0x80 nor a value the countdown has produced, so a write to the
        // alpha would be noticed.
        if ((c.flags & 0x2) != 0) rig.m(kPartner).alpha = 0x33;
        // Stops as soon as state 2 is left, because one more tick in state 3 would remove the
        // curtain and hide the state being checked.
        for (int t = 0; t < 20 && rig.m(kCurtain).state == 2; ++t) {
            // The partner's state changes before the sixth tick, so the first five show the hold
            // and the rest show whether it is released.
            if (t == 5) rig.m(kPartner).state = c.partner_state_at_5;
            rig.curtain();
        }
        EXPECT_EQ(rig.m(kCurtain).state, c.expected_state_after_20);
        // A hold that was released is checked by state alone. For a hold still in force, an alpha
        // of 0x80 shows that the fade has not progressed.
        if ((c.flags & 0x8) == 0 || c.expected_state_after_20 == 2) {
            EXPECT_EQ(rig.m(kPartner).alpha, c.partner_alpha_after_20);
        }
    }
}

TEST(DodivCurtain, DamageFieldHitsWhatTouchesItNearestPointWithinTheThickness) {
    struct Case {
        const char* what;
        std::array<float, 3> at;
        uint32_t flags;
        bool hit;
        std::array<float, 3> point;
        float heading = 0.0f;
    };
    // The field: 8 wide along x, 4 high along z, centred on (10, 10, 0), no turn;
    // the broad sphere of radius 4 sits 4 above the centre.
    const Case cases[] = {
        {"in the field's plane, inside", {11.0f, 10.3f, 1.0f}, 0, true, {11.0f, 10.0f, 1.0f}},
        {"above the top within the tolerance: the point kept there", {10.5f, 10.2f, 2.2f}, 0, true,
         {10.5f, 10.0f, 2.2f}},
        {"above the tolerance the point snaps to the top edge", {10.5f, 10.2f, 2.6f}, 0, true, {10.5f, 10.0f, 2.0f}},
        {"higher still: the top edge is too far", {10.5f, 10.2f, 3.2f}, 0, false, {}},
        {"beside the plane, more than the sphere and thickness away", {10.0f, 11.2f, 0.0f}, 0, false, {}},
        {"flag 0x100: no field", {11.0f, 10.3f, 1.0f}, 0x100, false, {}},
        {"turned a quarter: the field runs along y", {10.3f, 11.0f, 1.0f}, 0, true, {10.0f, 11.0f, 1.0f}, 1.5707964f},
        {"turned a quarter: off its plane along x", {11.0f, 10.0f, 1.0f}, 0, false, {}, 1.5707964f},
    };
    // Take the victim at z 2.6. The top edge is at 2.0 and the tolerance reaches 2.25, so the
    // point snaps to 2.0, some 0.6 away and within the 0.9 reach. At z 3.2 the same edge is 1.2
    // away, which is a miss. At 2.2 the height lies within the tolerance and is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurtainRig rig;
        rig.put(dcv::kFlags, int32_t(c.flags));
        rig.m(kCurtain).rotation.z = f(c.heading);
        MobyRecord& v = rig.m(kVictim);
        v.class_id = kCurtainHittable;
        v.state = 1;
        v.flags = 0x4000;
        v.position = {f(c.at[0]), f(c.at[1]), f(c.at[2]), f(1)};
        v.scale = ps2::kOne;
        v.kept_in_grid = 1;
        // The bounds are the position in 1024ths, to match the collision data, and must agree with
        // position for the victim to be found where it stands.
        v.bounds = {f(c.at[0] * 1024.0f), f(c.at[1] * 1024.0f), f(c.at[2] * 1024.0f), f(1024.0f)};
        // An identity turn with no translation, so the sphere is neither rotated nor shifted from
        // its position.
        v.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        // Keeps the curtain shut. With no blocking entry it would open on the second tick, and the
        // damage step belongs to state 1.
        rig.watch(0, int32_t(kWatchA), 255);
        // The grid is built after the victim is placed, since the field's broad search goes
        // through it.
        rig.level.build_grid();
        rig.curtain(2);  // set-up, then a state-1 damage step
        // The victim's current entry is an index into the damage table, and no value means nothing
        // hit it. For a miss there is no record to inspect, hence the early continue below.
        const std::optional<uint8_t> e = damage_current_entry(rig.level.table, rig.level.game.damage_table, kVictim);
        ASSERT_EQ(e.has_value(), c.hit);
        if (!c.hit) continue;
        const DamageRecord& d = rig.level.game.damage_table.records[*e];
        EXPECT_EQ(d.source, kCurtain);
        EXPECT_EQ(d.hit_kind, 0x10001);
        EXPECT_EQ(d.strength.to_host(), 3.0f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(cur_h(i == 0 ? d.hit_point.x : i == 1 ? d.hit_point.y : d.hit_point.z), c.point[i], 1e-5f) << i;
        // Comparing bits demands a positive zero; a negative zero would pass a float comparison
        // but not this one.
        EXPECT_EQ(d.direction.x.bits, 0u);
    }
}

// A field turned by 0.7: the hit point is the nearest point of its plane
// in its own rows.
TEST(DodivCurtain, ATurnedFieldHitsAtThePointInItsOwnRows) {
    CurtainRig rig;
    rig.m(kCurtain).rotation = {f(0.0f), f(0.0f), f(0.7f), f(0)};
    // Built with the formats library's own conversion, so the test shares its rotation order
    // instead of assuming one.
    const Ps2Mat34 m = formats::euler_to_matrix(f(0.0f), f(0.0f), f(0.7f));
    const float r[3][3] = {{cur_h(m[0].x), cur_h(m[0].y), cur_h(m[0].z)},
                           {cur_h(m[1].x), cur_h(m[1].y), cur_h(m[1].z)},
                           {cur_h(m[2].x), cur_h(m[2].y), cur_h(m[2].z)}};
    std::array<float, 3> at{}, want{};
    for (int i = 0; i < 3; ++i) {
        // The wanted point is 1.5 along the field's width row and 1 along its height row, inside
        // the half sizes of 4 and 2. The victim is then moved 0.2 along the remaining row, the
        // field's normal, so its nearest point on the plane is exactly the wanted one.
        want[i] = (i < 2 ? 10.0f : 0.0f) + 1.5f * r[0][i] + 1.0f * r[2][i];
        at[i] = want[i] + 0.2f * r[1][i];
    }
    MobyRecord& v = rig.m(kVictim);
    v.class_id = kCurtainHittable;
    v.state = 1;
    v.flags = 0x4000;
    v.position = {f(at[0]), f(at[1]), f(at[2]), f(1)};
    v.scale = ps2::kOne;
    v.kept_in_grid = 1;
    v.bounds = {f(at[0] * 1024.0f), f(at[1] * 1024.0f), f(at[2] * 1024.0f), f(1024.0f)};
    v.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
    // Without a live watched moby the curtain would open on the second tick instead of running its
    // damage step.
    rig.watch(0, int32_t(kWatchA), 255);
    rig.level.build_grid();
    rig.curtain(2);
    const std::optional<uint8_t> e = damage_current_entry(rig.level.table, rig.level.game.damage_table, kVictim);
    ASSERT_TRUE(e);
    const DamageRecord& d = rig.level.game.damage_table.records[*e];
    EXPECT_NEAR(cur_h(d.hit_point.x), want[0], 1e-4f);
    EXPECT_NEAR(cur_h(d.hit_point.y), want[1], 1e-4f);
    EXPECT_NEAR(cur_h(d.hit_point.z), want[2], 1e-4f);
}

// ---- The sheet -------------------------------------------------------------------------

// The shuffle as the rule reads: x leaves place 1; a first draw of 0 mod 9
// puts it back; else the first of up to seven draws below its j sends the
// old first entry to place j - 1 with x in front; none: one more draw, place 8.
std::array<uint8_t, 10> curtain_model_order(uint32_t& seed, int& draws) {
    std::vector<int> l{0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Steps the caller's seed and counts the step. The value comes from bits 16 to 30 of the seed,
    // reduced to 0 through 8.
    const auto draw = [&] {
        ++draws;
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 16) & 0x7fffu) % 9u;
    };
    for (int pass = 0; pass < 10; ++pass) {
        const int x = l[1];
        // Taken out before any draw, so the places below refer to the eight entries that remain.
        l.erase(l.begin() + 1);
        if (draw() == 0) {
            l.insert(l.begin() + 1, x);
            continue;
        }
        int place = 0;
        // The chance rises with j, from 2 in 9 up to 8 in 9, and the first success ends the loop.
        // Drawing on after a success would put the seed out of step with the routine.
        for (unsigned j = 2; j <= 8 && place == 0; ++j)
            if (draw() < j) place = int(j) - 1;
        if (place == 0) {
            // The value is thrown away but the step counts, because later users of the seed depend
            // on how many draws were made.
            draw();
            place = 8;
        }
        // For example, from 0 1 2 3 4 with x = 1 and place 3: x goes in front and the old first
        // entry 0 goes to index 3, giving 1 2 3 0 4. Place 8 puts it at the very end of the nine.
        const int first = l[0];
        l.erase(l.begin());
        l.insert(l.begin(), x);
        l.insert(l.begin() + place, first);
    }
    std::array<uint8_t, 10> out{};
    for (int i = 0; i < 9; ++i) out[i] = uint8_t(l[i]);
    // The shuffle covers the first nine entries; strand 9 stays last.
    out[9] = 9;
    return out;
}

TEST(DodivCurtainSheet, DisplayOrderFollowsTheShuffleRuleAndItsDrawCount) {
    for (const uint32_t start : {1u, 1234u, 0xdeadbeefu, 77u, 0x7fffffffu, 5u}) {
        SCOPED_TRACE(start);
        uint32_t a = start, b = start;
        int draws = 0;
        // The function advances the seed it is given, so a and b start equal and are compared
        // after both orders are made.
        const std::array<uint8_t, 10> got = dodiv_curtain_display_order(a);
        EXPECT_EQ(got, curtain_model_order(b, draws));
        EXPECT_EQ(a, b) << "the same number of generator steps";
        // A pass takes 1 draw at least and 1 + 7 + 1 = 9 at most, so ten passes lie between 10 and
        // 90.
        EXPECT_GE(draws, 10);
        EXPECT_LE(draws, 90);
        std::array<bool, 10> seen{};
        for (uint8_t v : got) seen[v] = true;
        for (bool s : seen) EXPECT_TRUE(s) << "a permutation";
    }
}

// The quarter turn is wrapped by a full turn once it reaches half a turn. A heading of 2 becomes
// 3.5708 and then -2.7124, and a sum of exactly pi becomes -pi.
TEST(DodivCurtainSheet, SetUpWritesTheOrderItsCountAsksForAndTurnsAQuarter) {
    struct Case {
        const char* what;
        int32_t count;
        float heading, want_heading;
        int bytes;
    };
    const Case cases[] = {
        {"four strands", 4, 0.0f, 1.5707964f, 4},
        {"none", 0, 2.0f, 2.0f + 1.5707964f - 6.2831855f, 0},
        {"negative", -3, -3.0f, -3.0f + 1.5707964f, 0},
        {"twelve: at most the ten", 12, 1.5707964f, -3.1415927f, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurtainRig rig;
        rig.add_sheet();
        rig.put(dcsv::kCount, c.count, kSheet);
        // Marks all 32 order bytes, so one that set-up does not write still reads 0xee.
        for (uint64_t i = 16; i < 48; ++i) rig.m(kSheet).pvars[i] = 0xee;
        rig.m(kSheet).rotation.z = f(c.heading);
        uint32_t seed = rig.level.seed;
        // Made from a copy of the seed before the tick. The level's seed must end at the same
        // value, which shows that set-up shuffles in full and draws nothing else, even when the
        // count is 0 or negative.
        const std::array<uint8_t, 10> want = dodiv_curtain_display_order(seed);
        rig.sheet();
        const MobyRecord& s = rig.m(kSheet);
        EXPECT_EQ(s.state, 1);
        EXPECT_EQ(rig.level.seed, seed);
        // The number of bytes written is the count held between 0 and 10. With 12 asked, bytes 26
        // and 27 keep their mark.
        for (int i = 0; i < 12; ++i) EXPECT_EQ(s.pvars[16 + i], i < c.bytes ? want[i] : 0xee) << i;
        EXPECT_FLOAT_EQ(cur_h(s.rotation.z), c.want_heading);
        EXPECT_EQ(s.activation_distance, 96);
        EXPECT_EQ(s.flags & 0x41, 0x41);
        EXPECT_EQ(rig.get(dcsv::kVoice, kSheet), -1);
        // 27 is the full length of the fade-out, which state 2 counts down and the draw divides
        // by.
        EXPECT_EQ(rig.get(dcsv::kCountdown, kSheet), 27);
    }
}

// Both conditions are met on the set-up tick itself. The second body matters on level 10 alone, so
// the same body on level 9 leaves the sheet standing.
TEST(DodivCurtainSheet, RemovesItselfWithoutALinkOrInTheSecondBodyOnItsLevel) {
    struct Case {
        const char* what;
        int32_t link;
        uint8_t body;
        uint32_t level;
        bool removed;
    };
    const Case cases[] = {
        {"link -1", -1, 0, 10, true},
        {"body 1 on level 10", int32_t(kStrands), 1, 10, true},
        {"body 1 elsewhere", int32_t(kStrands), 1, 9, false},
        {"body 0 on level 10", int32_t(kStrands), 0, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurtainRig rig;
        rig.add_sheet();
        rig.level.game.current_level = c.level;
        rig.level.hero.active_body = c.body;
        rig.put(dcsv::kStrands, c.link, kSheet);
        rig.sheet();
        rig.strands();
        EXPECT_EQ(moby_state::is_removed(rig.m(kSheet).state), c.removed);
        // The strands test the body and level for themselves but know nothing of the sheet's link.
        // In the -1 case the sheet goes and the strands stay.
        EXPECT_EQ(moby_state::is_removed(rig.m(kStrands).state), c.body == 1 && c.level == 10);
    }
}

// The fade is (80 - distance) / 32 with a ceiling of 1: 64 gives 0.5 and 79.5 gives 0.015625.
// There is no floor, so 120 stores -1.25, and the request has to be withheld from 80 on.
TEST(DodivCurtainSheet, FadesWithTheHerosDistanceAndAsksForItsDrawWithin80) {
    struct Case {
        float distance;
        float fade;
        bool draws;
    };
    const Case cases[] = {
        {10.0f, 1.0f, true}, {48.0f, 1.0f, true}, {64.0f, 0.5f, true}, {79.5f, 0.015625f, true}, {80.0f, 0.0f, false},
        {120.0f, -1.25f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        CurtainRig rig;
        rig.add_sheet();
        rig.sheet();
        rig.level.hero.position = {f(10), f(10 + c.distance), f(0), f(1)};
        rig.sheet();
        EXPECT_FLOAT_EQ(rig.get_f(dcsv::kFade, kSheet), c.fade);
        const auto& calls = rig.level.game.deferred.calls;
        // Two ticks leave one call at most: the set-up tick asks for nothing.
        ASSERT_EQ(calls.size(), c.draws ? 1u : 0u);
        if (!c.draws) continue;
        EXPECT_EQ(calls[0].kind, deferred_kind::kBatches);
        // The call carries the draw row as its value and the sheet's slot as its argument, which
        // is what the draw hook is later given.
        EXPECT_EQ(calls[0].value, kDrawRowC);
        EXPECT_EQ(calls[0].argument, kSheet);
    }
    // A full call list takes no more.
    CurtainRig rig;
    // The hero is 10 away here, so a full list is the reason that no call is added.
    rig.add_sheet();
    rig.sheet();
    for (size_t i = 0; i < kDeferredQueueLimit; ++i)
        rig.level.game.deferred.calls.push_back(deferred_call_of(0x10001, 0));
    rig.sheet();
    EXPECT_EQ(rig.level.game.deferred.calls.size(), kDeferredQueueLimit);
}

// The view test's sphere stands on the sheet, half the stack of strands
// high: a camera 7 up looking level along +y with a narrow view (tan 0.1)
// sees the stack of four strands 10 away, not a sheet of none.
TEST(DodivCurtainSheet, TheViewTestTakesTheSphereAboveTheSheet) {
    struct Case {
        const char* what;
        int32_t count;
        float forward_y;
        bool draws;
    };
    const Case cases[] = {
        {"four strands 1.5 apart: the sphere 3 up, in view", 4, 1.0f, true},
        {"no strands: the sphere on the ground, out of view", 0, 1.0f, false},
        {"looking away", 4, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurtainRig rig;
        rig.add_sheet();
        rig.put(dcsv::kCount, c.count, kSheet);
        rig.sheet();
        // The sphere's centre is half of count x spacing up: 4 x 1.5 / 2 = 3, or 0 with no
        // strands. The second vector changes sign along with the forward one, so turning the
        // camera round does not mirror it.
        const ViewRecord view =
            view_frustum_record({10, 0, 7}, {0, c.forward_y, 0}, {-c.forward_y, 0, 0}, {0, 0, 1}, 0.1f, 0.1f);
        // The request is called directly with a view of the test's own. The set-up tick before it
        // asked for nothing, so the call counted is this one.
        ServicesContext ctx = rig.level.context(rig.frame++);
        ctx.view = &view;
        dodiv_curtain_sheet_request(ctx, kSheet);
        EXPECT_EQ(rig.level.game.deferred.calls.size(), c.draws ? 1u : 0u);
    }
}

// The hum's voice number is kept in the pvars, with -1 for none. While that voice is active no new
// one is started, and state 2 releases it.
TEST(DodivCurtainSheet, KeepsItsHumPlayingAndStopsItWhenFadingOut) {
    CurtainRig rig;
    rig.add_sheet();
    rig.sheet(4);
    // Set-up and three further ticks make a single start event; a restart on each tick would give
    // more.
    EXPECT_EQ(rig.level.game.moby_events.size(), 1u) << "one start while the voice plays";
    const int32_t voice = rig.get(dcsv::kVoice, kSheet);
    ASSERT_GE(voice, 0);
    EXPECT_EQ(rig.level.game.moby_events[0].kind, 4u);
    // Ends the voice from the sound side, as when a sample runs out. The stored number is then
    // stale and the sheet must start another.
    rig.level.rig->sound.voices[uint64_t(voice)].active = false;
    rig.sheet();
    EXPECT_EQ(rig.level.game.moby_events.size(), 2u) << "started again once it ended";
    rig.m(kSheet).state = 2;
    // Read before the tick, because fading out replaces the stored number with -1.
    const int32_t again = rig.get(dcsv::kVoice, kSheet);
    rig.sheet();
    EXPECT_EQ(rig.get(dcsv::kVoice, kSheet), -1);
    ASSERT_FALSE(rig.level.rig->sound.releases.empty());
    // The release names the voice and the slot that owns it.
    EXPECT_EQ(rig.level.rig->sound.releases.back(), (std::pair<uint32_t, uint32_t>{uint32_t(again), kSheet}));
    EXPECT_EQ(rig.get(dcsv::kCountdown, kSheet), 26);
    // 26 steps remain and 40 ticks follow. The sheet stays in state 2 afterwards: it does not
    // remove itself when the countdown is done.
    rig.sheet(40);
    EXPECT_EQ(rig.get(dcsv::kCountdown, kSheet), 0) << "not below 0";
    EXPECT_EQ(rig.m(kSheet).state, 2);
}

// ---- The strands -----------------------------------------------------------------------

TEST(DodivCurtainStrands, TimersStaggerThenStrandsAreLaidWithSmoothedDrifts) {
    CurtainRig rig;
    rig.add_sheet();
    // The set-up tick writes the timers and lays nothing. A group's base is added to a strand's
    // offset, so they run from 0 to 34 + 40 = 74 and the strands do not all renew at once.
    rig.strands();
    const int32_t bases[4] = {0, 11, 23, 34}, offsets[10] = {0, 4, 9, 13, 18, 22, 27, 31, 36, 40};
    for (uint64_t g = 0; g < 4; ++g)
        for (uint64_t s = 0; s < 10; ++s) EXPECT_EQ(rig.get(dtv::timer(g, s), kStrands), bases[g] + offsets[s]);
    // The first tick lays strands whose timer is 0 or 1 (group 0 strand 0),
    // drawing twenty directions each in strand order.
    uint32_t seed = rig.level.seed;
    // Repeats the routine's draws from a copy of the seed. All 20 points of a strand draw a
    // direction, the two ends included, though the ends do not move.
    std::array<std::array<float, 3>, 20> r{};
    for (int p = 0; p < 20; ++p) {
        Ps2Vec v{};
        ps2_rand_direction(seed, ps2::kZero, f(1.0f / 150.0f), v);
        r[p] = {cur_h(v.x), cur_h(v.y), cur_h(v.z)};
        const float len = std::sqrt(r[p][0] * r[p][0] + r[p][1] * r[p][1] + r[p][2] * r[p][2]);
        EXPECT_LE(len, 1.0f / 150.0f + 1e-6f);
    }
    rig.strands();
    EXPECT_EQ(rig.level.seed, seed) << "only strand (0, 0) laid";
    EXPECT_FLOAT_EQ(rig.get_f(dtv::kPhase, kStrands), 1.0f / 30.0f);
    // A strand that has just been laid restarts at 45, while the next one counts down from 4 to 3.
    EXPECT_EQ(rig.get(dtv::timer(0, 0), kStrands), 45);
    EXPECT_EQ(rig.get(dtv::timer(0, 1), kStrands), 3);
    for (uint64_t p = 0; p < 20; ++p) {
        const Ps2Vec pt = pvar_read_vec4(rig.level.table, kStrands, dtv::point(0, 0, p));
        EXPECT_EQ(cur_h(pt.x), 0.0f);
        // Twenty points 0.125 apart, from -1.25 to 1.125 along y. The draw scales them by half the
        // strand width.
        EXPECT_EQ(cur_h(pt.y), float(p) * 0.125f - 1.25f);
        EXPECT_EQ(cur_h(pt.w), 1.0f);
        const Ps2Vec vel = pvar_read_vec4(rig.level.table, kStrands, dtv::kVelocities + dtv::point(0, 0, p));
        if (p == 0 || p == 19) {
            EXPECT_EQ(cur_h(vel.x), 0.0f) << "the ends keep still";
            continue;
        }
        for (int l = 0; l < 3; ++l) {
            // An inner point takes the sum of its own direction and both neighbours' times 0.333,
            // not an exact third, and the comparison is tight enough to tell them apart. Points 1
            // and 18 use the draws made for the still ends.
            const float want = (r[p - 1][l] + r[p][l] + r[p + 1][l]) * 0.333f;
            EXPECT_FLOAT_EQ(cur_h(l == 0 ? vel.x : l == 1 ? vel.y : vel.z), want) << p << "," << l;
        }
        EXPECT_EQ(cur_h(vel.w), 0.0f);
    }
    // A tick later the inner points have moved by their drift, the ends not.
    rig.strands();
    const Ps2Vec p5 = pvar_read_vec4(rig.level.table, kStrands, dtv::point(0, 0, 5));
    const Ps2Vec v5 = pvar_read_vec4(rig.level.table, kStrands, dtv::kVelocities + dtv::point(0, 0, 5));
    EXPECT_FLOAT_EQ(cur_h(p5.y), 5 * 0.125f - 1.25f + cur_h(v5.y));
    EXPECT_EQ(cur_h(pvar_read_vec4(rig.level.table, kStrands, dtv::point(0, 0, 19)).y), 19 * 0.125f - 1.25f);
    // Exactly 1 is kept; past 1 the phase wraps.
    const float to_one = 1.0f - 0.033333335f;
    // Confirms that the float sum lands exactly on 1; otherwise the check that 1 is kept would
    // test something else.
    ASSERT_EQ(to_one + 0.033333335f, 1.0f);
    rig.put_f(dtv::kPhase, to_one, kStrands);
    rig.strands();
    EXPECT_EQ(rig.get_f(dtv::kPhase, kStrands), 1.0f);
    rig.put_f(dtv::kPhase, 0.98f, kStrands);
    rig.strands();
    // The wrap subtracts 1 and keeps the remainder, about 0.0133, so the texture scroll does not
    // jump.
    EXPECT_FLOAT_EQ(rig.get_f(dtv::kPhase, kStrands), 0.98f + 0.033333335f - 1.0f);
}

// ---- The draw hook ---------------------------------------------------------------------

// The quads as the rule reads, in doubles where it does not matter.
FxPrimBatch curtain_model_draw(const MobyArray& t, uint64_t sheet, uint64_t sim, uint32_t colour_state2) {
    const MobyRecord& s = t[sheet];
    // The slot is recovered from the record's address, so m has to be a reference into t.records
    // and not a copy.
    const auto sf = [&](const MobyRecord& m, uint64_t o) { return pvar_read_word(t, &m - &t.records[0], o).to_host(); };
    const auto si = [&](const MobyRecord& m, uint64_t o) {
        return int32_t(pvar_read_u32(t, &m - &t.records[0], o));
    };
    const MobyRecord& sm = t[sim];
    // Negative counts draw nothing and counts above 32 are cut to 32, the number of order bytes
    // from 16 to 47.
    const int count = std::clamp(si(s, dcsv::kCount), 0, 32);
    const float half = sf(s, dcsv::kStrandWidth) * 0.5f;
    const Ps2Mat34 m = formats::euler_to_matrix(s.rotation.x, s.rotation.y, s.rotation.z);
    const float r[3][3] = {{cur_h(m[0].x), cur_h(m[0].y), cur_h(m[0].z)},
                           {cur_h(m[1].x), cur_h(m[1].y), cur_h(m[1].z)},
                           {cur_h(m[2].x), cur_h(m[2].y), cur_h(m[2].z)}};
    FxPrimBatch out;
    out.texture = 14;
    out.flag_a = 1;
    // Group, then segment, then strand: the batch is compared index by index, so this nesting is
    // part of what is tested.
    for (uint64_t g = 0; g < 4; ++g)
        for (uint64_t j = 0; j < 19; ++j)
            for (int k = 0; k < count; ++k) {
                const uint64_t strand = s.pvars[16 + k] % 10;
                // Points fill 4 x 9600 = 38400 bytes and the velocities the same again, which puts
                // the timers at 76800, with 120 bytes to a group.
                const int timer = si(sm, 76800 + g * 120 + strand * 4);
                // The weight falls from 1 at timer 0 to 0 at 22, then rises to 1 at 45. Start
                // timers can be larger: 72 gives 50 / 23, about 2.17, and is passed to the blend
                // without being limited.
                const float q = timer < 23 ? 1.0f - float(timer) / 22.0f : float(timer - 22) / 23.0f;
                const uint32_t c = rgba_lerp_ps2(f(q), 0x7FC04070u, 0x00FF0000u);
                const float fade = sf(s, dcsv::kFade);
                // The fade is applied twice and the result truncated: an alpha of 127 at fade 0.5
                // becomes 31. In state 2 the given colour replaces both blend and fade.
                const uint32_t colour =
                    s.state == 2 ? colour_state2 : (c & 0xffffffu) | (uint32_t(int(float(c >> 24) * fade * fade)) << 24);
                FxPrim p;
                // A segment covers a quarter of the texture, so the pattern repeats after four
                // segments. The phase is added to all four corners and slides the texture along
                // the strand.
                const float a = float(j % 4 + 1) * 0.25f, ph = sf(sm, 77280);
                p.uv = {{{ph + a, 0}, {ph + a, 1}, {ph + a + 0.25f, 0}, {ph + a + 0.25f, 1}}};
                // Corners 0 and 1 use point j, corners 2 and 3 point j + 1, which is why 20 points
                // make 19 quads. Odd corners lie above even ones and give the strand its height.
                for (int corner = 0; corner < 4; ++corner) {
                    const uint64_t at = g * 9600 + strand * 320 + (j + uint64_t(corner / 2)) * 16;
                    const float x = sf(sm, at), y = sf(sm, at + 4), z = sf(sm, at + 8) + (corner % 2 ? 0.05f : -0.05f);
                    // Strands are stacked straight up in world z, the first already one spacing
                    // above the sheet. Only the points are turned by the sheet's rotation, not the
                    // stacking.
                    const float base[3] = {cur_h(s.position.x), cur_h(s.position.y),
                                           cur_h(s.position.z) + float(k + 1) * sf(s, dcsv::kSpacing)};
                    // Half the strand width scales the height offset too: with a width of 4 the
                    // 0.05 becomes 0.1, making a strand 0.2 high.
                    for (int i = 0; i < 3; ++i) p.corners[corner][i] = base[i] + half * (x * r[0][i] + y * r[1][i] + z * r[2][i]);
                }
                p.colours = {colour, colour, colour, colour};
                out.prims.push_back(p);
            }
    return out;
}

void curtain_expect_batch(const FxPrimBatch& got, const FxPrimBatch& want) {
    // A size mismatch has to return here, or the loop below would index past the shorter batch.
    ASSERT_EQ(got.prims.size(), want.prims.size());
    EXPECT_EQ(got.texture, 14u);
    EXPECT_EQ(got.flag_a, 1);
    EXPECT_EQ(got.flag_b, 0);
    for (size_t i = 0; i < got.prims.size(); ++i) {
        // Texture coordinates and colours must match exactly; the corners are allowed 1e-4,
        // because the model does not share the routine's arithmetic.
        EXPECT_EQ(got.prims[i].uv, want.prims[i].uv) << i;
        EXPECT_EQ(got.prims[i].colours, want.prims[i].colours) << i;
        for (int c = 0; c < 4; ++c)
            for (int l = 0; l < 3; ++l) ASSERT_NEAR(got.prims[i].corners[c][l], want.prims[i].corners[c][l], 1e-4f) << i;
    }
}

TEST(DodivCurtainDraw, QuadsFollowTheStrandsInGroupSegmentStrandOrder) {
    struct Case {
        const char* what;
        int32_t count;
        float distance;
        std::array<float, 3> rotation;
        int strand_ticks;
    };
    const Case cases[] = {
        {"four strands near, first ticks (weights above 1 for late timers)", 4, 5.0f, {0, 0, 0}, 3},
        {"four strands at 64: alpha by the fade squared", 4, 64.0f, {0.2f, -0.1f, 0.7f}, 20},
        {"twelve: bytes past 25 taken modulo 10", 12, 20.0f, {0, 0, 2.0f}, 60},
        {"forty: drawn as 32", 40, 20.0f, {0, 0, 0}, 5},
        {"none", 0, 20.0f, {0, 0, 0}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurtainRig rig;
        rig.add_sheet();
        rig.put(dcsv::kCount, c.count, kSheet);
        rig.sheet();
        // Set-up writes at most ten order bytes, up to 25. The rest are filled with values above
        // 9, among others, so the draw has to reduce them: byte 26 holds 182 and stands for strand
        // 2.
        for (uint64_t i = 26; i < 48; ++i) rig.m(kSheet).pvars[i] = uint8_t(i * 7);
        // Set after set-up, which would otherwise add its quarter turn to these angles.
        rig.m(kSheet).rotation = {f(c.rotation[0]), f(c.rotation[1]), f(c.rotation[2]), f(0)};
        rig.level.hero.position = {f(10), f(10 + c.distance), f(0), f(1)};
        // Recomputes the fade for the new distance, which the draw reads from the pvars.
        rig.sheet();
        rig.strands(c.strand_ticks);
        // Goes through the hook table by row, so the registration is covered as well; the tests
        // below call the draw directly.
        const FxBatch got = unit_fx_hooks_b2(rig.level.table, rig.level.game, kDrawRowC, kSheet);
        ASSERT_TRUE(got);
        // 4 x 19 = 76 quads to a strand. A count of 0 still returns a batch, with no quads in it.
        EXPECT_EQ(got->prims.size(), uint64_t(4 * 19 * std::clamp(c.count, 0, 32)));
        curtain_expect_batch(*got, curtain_model_draw(rig.level.table, kSheet, kStrands, 0));
    }
}

TEST(DodivCurtainDraw, FadingOutIsWhiteWithTheCountdownsAlpha) {
    CurtainRig rig;
    rig.add_sheet();
    rig.sheet(2);
    rig.strands(2);
    rig.m(kSheet).state = 2;
    rig.sheet(9);  // 27 -> 18
    const FxBatch got = dodiv_curtain_sheet_draw(rig.level.table, rig.level.game, kSheet);
    ASSERT_TRUE(got);
    // 18 x 255 / 27 = 170, so the expected colour is 0xaaffffff. The shift binds before the or, so
    // the alpha lands in the top byte.
    const uint32_t want = 0x00ffffffu | uint32_t(18 * 255 / 27) << 24;
    curtain_expect_batch(*got, curtain_model_draw(rig.level.table, kSheet, kStrands, want));
    EXPECT_EQ(got->prims[0].colours[0], want);
}

// The draw needs the sheet's slot in the table, 60 bytes of sheet block, a link to an existing
// slot and 77284 bytes of simulation, which is the phase at 77280 plus its 4 bytes. Failing one of
// these, it returns no batch.
TEST(DodivCurtainDraw, NothingWithoutASheetOrItsSimulation) {
    struct Case {
        const char* what;
        uint64_t slot;
        int32_t link;
        uint64_t sheet_block, sim_block;
    };
    const Case cases[] = {
        {"a row past the table", 99, int32_t(kStrands), 60, 77284},
        {"a sheet block of 59 bytes", kSheet, int32_t(kStrands), 59, 77284},
        {"a link past the table", kSheet, 99, 60, 77284},
        {"a link of -1", kSheet, -1, 60, 77284},
        {"a simulation block one byte short", kSheet, int32_t(kStrands), 60, 77283},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurtainRig rig;
        rig.add_sheet();
        rig.put(dcsv::kStrands, c.link, kSheet);
        // Cut after the link has been written, while the block is still at full length.
        rig.m(kSheet).pvars.resize(c.sheet_block);
        rig.m(kStrands).pvars.assign(c.sim_block, 0);
        EXPECT_FALSE(dodiv_curtain_sheet_draw(rig.level.table, rig.level.game, c.slot));
    }
    // Neither moby has been ticked here: zeroed points and timers in blocks of the least size are
    // enough for a batch.
    CurtainRig rig;
    rig.add_sheet();
    rig.m(kStrands).pvars.assign(77284, 0);
    EXPECT_TRUE(dodiv_curtain_sheet_draw(rig.level.table, rig.level.game, kSheet)) << "the smallest blocks draw";
}

// ---- Headless --------------------------------------------------------------------------

// A curtain watching two mobys, its sheet as partner (state 2 on opening,
// so the sheet fades out) and the strands; the hero walks toward the sheet
// from 100 away; the watched mobys reach their states at ticks 150 and 300.
struct CurtainRun {
    CurtainRig rig;
    CurtainRun() {
        rig.add_sheet();
        // The sheet takes the plain partner's place. Opening writes state 2 into it, so its own
        // fade-out countdown and the curtain's alpha fade then run side by side.
        rig.put(dcv::kPartner, int32_t(kSheet));
        rig.put(dcv::kFadeLength, 120);
        rig.put(dcv::kFlags, 0x1);
        // A stops blocking on reaching state 5, while B, with 255, blocks until it is removed. The
        // curtain opens when the later of the two gives way.
        rig.watch(0, int32_t(kWatchA), 5);
        rig.watch(1, int32_t(kWatchB), 255);
        rig.level.hero.position = {f(10), f(110), f(0), f(1)};
        MobyRecord& v = rig.m(kVictim);
        v.class_id = kCurtainHittable;
        v.state = 1;
        v.flags = 0x4000;
        // On the field, 0.2 from its plane, so it is hit on the ticks that run the damage step. It
        // does not move, which is why the grid is built once.
        v.position = {f(11), f(10.2f), f(1), f(1)};
        v.scale = ps2::kOne;
        v.kept_in_grid = 1;
        v.bounds = {f(11 * 1024.0f), f(10.2f * 1024.0f), f(1024.0f), f(1024.0f)};
        v.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        rig.level.build_grid();
    }
    void tick(uint64_t t) {
        // Changed before the routines run, so the curtain reacts on the same tick.
        if (t == 150) rig.m(kWatchA).state = 5;
        if (t == 300) rig.m(kWatchB).state = 254;
        // The hero covers a quarter unit per tick, from 100 away down to the sheet at tick 400. He
        // comes within 80 just after tick 80.
        const float y = std::max(10.0f, 110.0f - 0.25f * float(t));
        rig.level.hero.position.y = f(y);
        // Calls and damage belong to one tick. Left in place, the call list would fill to its
        // limit and an old hit would be counted again. The victim's slot is reset with the table,
        // so it does not point at a cleared record.
        rig.level.game.deferred.calls.clear();
        rig.level.game.damage_table = {};
        rig.m(kVictim).damage_slot = 255;
        // The curtain goes first, so the sheet sees its new state on the tick of the opening. All
        // three share one frame number, which advances after the loop.
        for (uint64_t s : {kCurtain, kSheet, kStrands}) {
            // A removed moby's routine is not run again; the curtain removes itself part way
            // through the run.
            if (moby_state::is_removed(rig.m(s).state)) continue;
            ServicesContext ctx = rig.level.context(rig.frame);
            unit_routines()[s == kCurtain ? kCurtainRowC : s == kSheet ? kSheetRowC : kStrandsRowC](ctx, s);
        }
        ++rig.frame;
    }
};

// Takes in the records, the sizes of the two lists, the victim's slot, the seed and the drawn
// batch. The seed makes a single extra or absent random draw visible even when no record has
// changed yet.
void curtain_digest(Digest& d, const std::unique_ptr<CurtainRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.position, m.rotation, m.scale, m.alpha, m.pvars);
    d.add(static_cast<uint64_t>(l.game.moby_events.size()), static_cast<uint64_t>(l.game.deferred.calls.size()));
    d.add(r->rig.m(kVictim).damage_slot, l.seed);
    if (const FxBatch b = dodiv_curtain_sheet_draw(l.table, l.game, kSheet)) d.add(*b);
}

// Pinned results of the run. A change in a digested field, in the order of random draws or in the
// order of quads alters them, so new values are right only for an intended change.
const test::GoldenDigests kCurtainGoldens[] = {
    {"DodivCurtain", 600, 0x9f85149d3c90d0c2,
     {0x2f066f3ca71c2c35, 0x22b733f30e4d7451, 0xf8aace18b781672a, 0x60a74efaa06a0ec8, 0x56a6b93b0a446cf2,
      0xfacad637fe0796e6, 0x8af83a73bc0deb2d, 0x91624581fa662720, 0x22eed8676e5d8342, 0xb04bab6bae70b19f,
      0xadafa756e98f0407}},
};

TEST(DodivCurtainHeadless, OpensRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<CurtainRun>(); };
    const auto tick = [](std::unique_ptr<CurtainRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, curtain_digest, 600);
    // A second run from a fresh rig must agree, which catches state carried over between runs or
    // read before it is set.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, curtain_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCurtainGoldens, "DodivCurtain", digests));
    // Keeps a run in which almost nothing moves from passing as repeatable.
    EXPECT_GT(test::distinct_digests(digests), 400u);
    // The run's course: held while the watched mobys block, open from tick
    // 300, the sheet faded and left behind (flag 0x1), the field's hits.
    CurtainRun run;
    int hits = 0, opened_at = -1, draws = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        hits += run.rig.m(kVictim).damage_slot != 255 ? 1 : 0;
        draws += run.rig.level.game.deferred.calls.empty() ? 0 : 1;
        if (opened_at < 0 && run.rig.m(kCurtain).state == 2) opened_at = int(t);
    }
    // A gives way at tick 150 and B at 300; the second is what opens the curtain.
    EXPECT_EQ(opened_at, 300);
    // Tick 0 is set-up and the field ends with the opening, which leaves ticks 1 to 299 for hits.
    EXPECT_GT(hits, 290);
    EXPECT_GT(draws, 300) << "the sheet asks for its draw once the hero is within 80";
    // The fade of 120 ticks from the opening ends well before tick 600, and the curtain is removed
    // on the tick after it.
    EXPECT_TRUE(moby_state::is_removed(run.rig.m(kCurtain).state));
    EXPECT_EQ(run.rig.m(kSheet).state, 2);
    EXPECT_EQ(run.rig.m(kSheet).alpha, 1) << "the last fade step: 1 x 128 / 120";
    // The sheet's own 27-step countdown finished long before the curtain's 120, and it stays at 0
    // while the sheet remains in state 2.
    EXPECT_EQ(run.rig.get(dcsv::kCountdown, kSheet), 0);
}

}  // namespace
}  // namespace qz::game
