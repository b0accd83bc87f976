// The breakables: the table against the update-code table, which hits arm a
// break, the break one update later with its sound, bolts, pieces and
// remains; the debris scatter against a plain model; the splash's draws and
// droplets; a headless run.
#include "qz-game/src/moby_update/classes/breakables.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <limits>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Every record that place() makes carries this routine address, so the breakables of these tests
// share one value there.
constexpr uint32_t kBrkTestRoutine = 0x2fd9a0;

// Breakables on the bolt level's floor (z 8), the hero far off at (-30, -30).
struct BreakLevel {
    // The 40 is the number of dynamic slots, which EntryFifteenBreaksIntoItsRemainsOnly checks.
    // With the hero at (-30, -30) a breakable at (20, 20) is well outside the 7-unit range, so
    // tests that don't move him get the far drop mode.
    test::BoltLevel b{4, 40, -30.0f, -30.0f};
    BreakLevel() {
        // Class 1816 alone gets 0.5, so the remains of entry 0 can be told apart from a record
        // that took the breakable's scale or a plain 1.0. A class that isn't in this list has to
        // get its template in the test that needs it, as 1655 and 1656 do.
        for (uint16_t c : {754, 1816, 1817, 817, 1831, 1832, 1833, 1856, 1857, 800, 1870, 1819, 1820, 1821}) {
            MobySpawnTemplate t;
            t.scale = f(c == 1816 ? 0.5f : 1.0f);
            b.level.classes->templates[c] = t;
        }
    }
    // The bolt level places the record, then the fields the tests look at are overwritten with
    // marks. render_word and colour must turn up again on mode 1 remains, while the flags 0x4000
    // must not. The returned reference points into the record table, so it is good only while the
    // table isn't resized.
    MobyRecord& place(uint64_t slot, uint16_t cls, float x = 20.0f, float y = 20.0f, float scale = 1.0f) {
        b.place(slot, cls, x, y, 0.0f);
        MobyRecord& r = m(slot);
        r.routine_address = kBrkTestRoutine;
        r.scale = f(scale);
        r.render_word = 0x1234;
        r.colour = {1, 2, 3, 4};
        r.flags = 0x4000;
        r.pvars.clear();
        return r;
    }
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    // The context starts from the level's seed and the advanced seed is not written back here, so
    // repeated calls draw from the same start. A test that needs one running random stream has to
    // store ctx.seed itself, as DebrisRig::run and brk_run_tick do.
    void update(uint64_t slot, uint8_t entry, uint64_t frame = 5) {
        ServicesContext ctx = b.context(frame);
        breakables_update(ctx, slot, entry);
    }
    // The defaults make a hit that arms the break: kind 1, live flags and a strength above zero.
    // Submitting only files the hit for the slot; the record's state changes when a later update
    // reads it.
    void hit(uint64_t slot, int32_t flags = 0x10000, float strength = 1.0f, uint64_t kind = 1) {
        HitTemplate h;
        h.source_kind = kind;
        h.hit_kind = flags;
        h.strength = f(strength);
        damage_submit(b.level.table, b.level.game.damage_table, slot, h);
    }
    void hit_bits(uint64_t slot, uint32_t strength_bits) {
        HitTemplate h;
        h.source_kind = 1;
        h.hit_kind = 0x10000;
        h.strength = Ps2Float::from_bits(strength_bits);
        damage_submit(b.level.table, b.level.game.damage_table, slot, h);
    }
    // Placed, armed, hit and broken on the update after.
    void break_now(uint64_t slot, uint8_t entry) {
        // Three updates are needed. The first takes state 0 to 1 and the second reads the hit and
        // goes to 2; the third does the break and leaves the record removed. The hit goes in after
        // the first because only state 1 reads it.
        update(slot, entry);
        hit(slot);
        update(slot, entry);
        update(slot, entry);
    }
    // Returns pointers into the record table in slot order, so pieces come out in table order and
    // pieces[i] can be matched with a model's row i. The pointers see later changes to the records
    // and die if the table is resized. Removed records keep their class id, which is why the state
    // is tested too.
    std::vector<const MobyRecord*> live_of(uint16_t cls) {
        std::vector<const MobyRecord*> out;
        for (const MobyRecord& r : b.level.table.records)
            if (r.class_id == cls && r.state < moby_state::kRemovedStatic) out.push_back(&r);
        return out;
    }
    size_t calls(std::string_view name) { return b.level.rig->log.count(name); }
    // Gives the latest logged call that starts with the prefix, arguments included, or an empty
    // string when there is none. The drop tests compare the whole text and so check each argument
    // at once.
    std::string last_call(std::string_view prefix) {
        std::string found;
        for (const std::string& c : b.level.rig->log.calls())
            if (c.rfind(prefix, 0) == 0) found = c;
        return found;
    }
};

TEST(BreakableTable, AgreesWithTheUpdateCodeTable) {
    const auto codes = manager_table(kBreakablesKind);
    // The two sizes are asserted first, since the loop below uses one index for both tables; the
    // same holds for the class lists before the inner loop.
    ASSERT_EQ(codes.size(), kBreakableEntries);
    for (uint8_t i = 0; i < kBreakableEntries; ++i) {
        const BreakableEntry& e = breakable_entry(i);
        EXPECT_EQ(e.level, codes[i].level) << int(i);
        EXPECT_EQ(e.console_address, codes[i].address) << int(i);
        ASSERT_EQ(e.classes.size(), codes[i].classes.size()) << int(i);
        for (size_t k = 0; k < e.classes.size(); ++k) EXPECT_EQ(e.classes[k], codes[i].classes[k]) << int(i);
    }
}

TEST(BreakableTable, EntriesActionsAndReplacements) {
    // first_kind and first_class are read only where actions is above 0. Entry 15 has no actions,
    // so its zeros there are filler and not expectations.
    struct Row {
        uint8_t entry;
        size_t actions;
        uint16_t first_kind, first_class;
        uint16_t mode, replacement;
        uint8_t on_destroyed;
    } rows[] = {{0, 1, 1, 1817, 1, 1816, 0},  {3, 3, 0, 1831, 0, 0, 0},   {6, 3, 0, 1657, 2, 1656, 0},
                {10, 3, 0, 1678, 2, 1677, 0}, {12, 1, 2, 1846, 1, 1845, 0}, {14, 1, 2, 1858, 0, 0, 0},
                {15, 0, 0, 0, 1, 1857, 0},    {18, 1, 2, 1870, 0, 0, 1},  {19, 2, 2, 1875, 1, 1874, 1},
                {20, 2, 0, 1875, 1, 1877, 1}};
    for (const Row& r : rows) {
        const BreakableEntry& e = breakable_entry(r.entry);
        ASSERT_EQ(e.actions.size(), r.actions) << int(r.entry);
        if (r.actions > 0) {
            EXPECT_EQ(e.actions[0].kind, r.first_kind) << int(r.entry);
            EXPECT_EQ(e.actions[0].class_id, r.first_class) << int(r.entry);
        }
        EXPECT_EQ(e.replace_mode, r.mode) << int(r.entry);
        EXPECT_EQ(e.replace_class, r.replacement) << int(r.entry);
        EXPECT_EQ(e.on_destroyed, r.on_destroyed) << int(r.entry);
    }
    // Entry 12 is the one entry whose kind 2 action scatters another class (1847) than the piece
    // it spawns (1846), so mixing up the two fields shows here.
    const BreakAction& a = breakable_entry(12).actions[0];
    EXPECT_EQ(a.debris_class, 1847);
    EXPECT_EQ(breakable_entry(13).actions[0].max_points, 7u);
    EXPECT_EQ(breakable_entry(2).actions[0].max_points, 5u);
    EXPECT_EQ(breakable_entry(19).actions[1].class_id, 1878);
    EXPECT_EQ(breakable_entry(20).actions[1].mode, 2u);
}

// Every entry's replacement, report flag and actions in the table's own
// notation (kind:class, kind 2 as 2:class/debris/count/with_points/max/mode).
TEST(BreakableTable, EveryEntryInTheTablesNotation) {
    // A row's position is its entry number, so the order matters. "R1,1820 D0 2:1821/1821/1/1/5/2"
    // at entry 2 reads: replace mode 1 with class 1820, no destruction report, then one kind 2
    // action with piece and debris class 1821, count 1, points on, at most 5 points, mode 2.
    const char* rows[kBreakableEntries] = {
        "R1,1816 D0 1:1817",
        "R1,1816 D0 0:1815",
        "R1,1820 D0 2:1821/1821/1/1/5/2",
        "R0,0 D0 0:1831 0:1832 0:1833",
        "R1,1828 D0 2:1829/1829/1/1/1/2",
        "R1,1835 D0 2:1836/1836/1/1/1/2",
        "R2,1656 D0 0:1657 0:1658 0:1659",
        "R2,1661 D0 0:1662 0:1662",
        "R2,1665 D0 0:1666 0:1666",
        "R2,1651 D0 0:1652 0:1653 0:1654",
        "R2,1677 D0 0:1678 0:1679 0:1680",
        "R0,0 D0 0:1688 0:1689 0:1690",
        "R1,1845 D0 2:1846/1847/1/1/1/2",
        "R1,1850 D0 2:1851/1851/1/1/7/2",
        "R0,0 D0 2:1858/1858/1/1/11/2",
        "R1,1857 D0",
        "R1,1860 D0 2:1861/1861/1/1/11/2",
        "R1,1863 D0 2:1864/1864/1/1/11/2",
        "R0,0 D1 2:1870/1870/1/1/11/2",
        "R1,1874 D1 2:1875/1875/1/1/11/2 2:1878/1878/1/1/1/2",
        "R1,1877 D1 0:1875 2:1878/1878/1/1/1/2",
    };
    // Each entry is printed into the notation and compared as one string, so a failure shows the
    // whole entry beside the expected one. An extra or missing action also fails, because it
    // changes the string's length.
    for (uint8_t i = 0; i < kBreakableEntries; ++i) {
        const BreakableEntry& e = breakable_entry(i);
        std::string got = "R" + std::to_string(e.replace_mode) + "," + std::to_string(e.replace_class) + " D" +
                          std::to_string(e.on_destroyed);
        for (const BreakAction& a : e.actions) {
            got += " " + std::to_string(a.kind) + ":" + std::to_string(a.class_id);
            // Kinds 0 and 1 print their class only, so the debris fields of such actions are not
            // checked by this test.
            if (a.kind == 2)
                got += "/" + std::to_string(a.debris_class) + "/" + std::to_string(a.count) + "/" +
                       std::to_string(a.with_points) + "/" + std::to_string(a.max_points) + "/" +
                       std::to_string(a.mode);
        }
        EXPECT_EQ(got, rows[i]) << "entry " << int(i);
    }
}

TEST(BreakableTable, AnEntryPastTheTableStops) {
    BreakLevel l;
    l.place(1, 754);
    ServicesContext ctx = l.b.context(5);
    // Entries run from 0 to 20, so 21 is the first index past the end. The call runs in a child
    // process, so the abort doesn't end the test program. The pattern takes either wording of the
    // bounds message.
    EXPECT_DEATH(breakables_update(ctx, 1, 21), "out of range|index");
}

TEST(Breakables, WhichHitsArmTheBreak) {
    // Strength is held as raw bits because the edge cases are bit patterns: 0x3f800000 is 1.0,
    // 0x00800000 the smallest normal number, and 0x00000001 a denormal that counts as zero.
    // 0x7f800000, infinity on the host, must count as an ordinary positive value.
    struct Row {
        const char* what;
        int32_t flags;
        uint32_t strength;
        uint64_t kind;
        uint8_t state;       // after the update that reads the hit
        uint8_t damage_slot;  // 255: dropped
    } rows[] = {
        {"a wrench hit", 0x10000, 0x3f800000, 1, 2, 0},
        {"a blast hit", 0x810001, 0x40000000, 1, 2, 0},
        {"kind 2 is no hit", 0x10000, 0x3f800000, 2, 1, 0},
        {"damage 0.0", 0x10000, 0x00000000, 1, 1, 0},
        {"damage -0.0", 0x10000, 0x80000000, 1, 1, 0},
        {"negative damage", 0x10000, 0xbf800000, 1, 1, 0},
        {"denormal damage", 0x10000, 0x00000001, 1, 1, 0},
        {"exponent 255 counts", 0x10000, 0x7f800000, 1, 2, 0},
        {"the smallest normal counts", 0x10000, 0x00800000, 1, 2, 0},
        {"a stale record is dropped", 0x4, 0x3f800000, 1, 1, 255},
        {"a contact-only record is live", 0x1000000, 0x3f800000, 1, 2, 0},
        {"bit 0x200000 marks a live hit", 0x200000, 0x3f800000, 1, 2, 0},
    };
    // A new level for each row keeps a hit or state of one case from reaching the next.
    for (const Row& r : rows) {
        BreakLevel l;
        l.place(1, 754);
        // The first update only arms. Without it the hit would meet state 0 and each row would end
        // in state 1, whatever its values.
        l.update(1, 0);
        ASSERT_EQ(l.m(1).state, 1) << "armed on its first update";
        HitTemplate h;
        h.source_kind = r.kind;
        h.hit_kind = r.flags;
        h.strength = Ps2Float::from_bits(r.strength);
        damage_submit(l.b.level.table, l.b.level.game.damage_table, 1, h);
        l.update(1, 0);
        EXPECT_EQ(l.m(1).state, r.state) << r.what;
        // A hit that is live but too weak leaves the slot at 0, so its record stays attached; only
        // the stale record detaches it and gives 255. State alone would not tell these two cases
        // apart, as both stay in 1.
        EXPECT_EQ(l.m(1).damage_slot, r.damage_slot) << r.what;
    }
}

TEST(Breakables, AHitOnTheFirstUpdateOnlyArmsAndTheBreakComesOneUpdateAfterTheHit) {
    BreakLevel l;
    l.place(1, 754);
    // Submitted while the record is still in state 0. The arming update must leave the hit unread
    // but attached, since the second update has to find it without a new submit.
    l.hit(1);
    l.update(1, 0);
    EXPECT_EQ(l.m(1).state, 1) << "state 0 only arms";
    l.update(1, 0);
    EXPECT_EQ(l.m(1).state, 2) << "the hit is read";
    EXPECT_EQ(l.calls("drop_bolts"), 0u) << "nothing breaks in the update that reads the hit";
    EXPECT_TRUE(l.b.level.game.moby_events.empty());
    l.update(1, 0);
    EXPECT_EQ(l.m(1).state, moby_state::kRemovedStatic);
    ASSERT_EQ(l.b.level.game.moby_events.size(), 1u) << "the break sound";
    EXPECT_EQ(l.b.level.game.moby_events[0].sound, 0);
    EXPECT_EQ(l.calls("drop_bolts"), 1u);
    // A state outside the arm, wait and break steps is forced on the record. The drop count must
    // then stay at the 1 of the earlier break.
    l.m(1).state = 7;
    l.update(1, 0);
    EXPECT_EQ(l.calls("drop_bolts"), 1u) << "other states do nothing";
}

TEST(Breakables, TheBoltDropModeByTheHerosDistanceInThePlane) {
    // dx and dz are the hero's offsets from the breakable. The fourth argument of the expected
    // call is the mode: 2 nearer than 7.0, 0 from exactly 7.0 on. The row with dz 50 still gives
    // 2, so height doesn't count towards the distance.
    struct Row {
        float dx, dz;
        const char* call;
    } rows[] = {{6.9f, 0.0f, "drop_bolts(1, 4, 7, 2, -1)"},
                {6.9f, 50.0f, "drop_bolts(1, 4, 7, 2, -1)"},
                {7.0f, 0.0f, "drop_bolts(1, 4, 7, 0, -1)"},
                {-7.0f, -3.0f, "drop_bolts(1, 4, 7, 0, -1)"},
                {0.0f, 0.0f, "drop_bolts(1, 4, 7, 2, -1)"}};
    for (const Row& r : rows) {
        BreakLevel l;
        l.place(1, 754);
        // The hero has to be moved before the break, as the mode is settled in the update that
        // drops the bolts. 20 + 7.0 is exact in a float, so that row tests the boundary itself.
        l.b.hero_at(20.0f + r.dx, 20.0f, r.dz);
        l.break_now(1, 0);
        EXPECT_EQ(l.last_call("drop_bolts"), r.call) << r.dx << " " << r.dz;
    }
}

TEST(Breakables, EntryThreeBreaksIntoThreePiecesWithoutRemains) {
    BreakLevel l;
    l.place(1, 817);
    l.break_now(1, 3);
    for (uint16_t c : {1831, 1832, 1833}) {
        const auto pieces = l.live_of(c);
        ASSERT_EQ(pieces.size(), 1u) << c;
        // The removed breakable's record still holds its old position, so it can serve as the
        // reference after the break.
        EXPECT_EQ(pieces[0]->position, l.m(1).position) << "where the breakable stood";
    }
    EXPECT_TRUE(l.live_of(754).empty());
    EXPECT_EQ(l.m(1).state, moby_state::kRemovedStatic);
}

TEST(Breakables, EntryFifteenBreaksIntoItsRemainsOnly) {
    BreakLevel l;
    l.place(1, 1856);
    l.b.level.rig->log.clear();
    l.break_now(1, 15);
    const auto remains = l.live_of(1857);
    ASSERT_EQ(remains.size(), 1u);
    EXPECT_EQ(remains[0]->position, l.m(1).position);
    EXPECT_EQ(remains[0]->render_word, 0x1234u);
    // The brace list stands in its own parentheses because the macro would otherwise split its
    // arguments at the commas.
    EXPECT_EQ((remains[0]->colour), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(remains[0]->spawn_mark, 255);
    EXPECT_EQ(remains[0]->always_active, 1);
    EXPECT_EQ(remains[0]->activation_distance, 0) << "mode 1 clears the update range";
    // The breakable had 0x4000, so a plain copy of its flags would fail here, although render_word
    // and colour do come from it.
    EXPECT_EQ(remains[0]->flags, 0);
    EXPECT_EQ(l.b.level.table.records.size() - l.b.level.table.first_dynamic,
              40u) << "the table keeps its size";
    size_t live = 0;
    // Counts live dynamic records of any class. The 1 is the remains found above, so a piece of
    // some unexpected class would also fail the test.
    for (uint64_t s = l.b.level.table.first_dynamic; s < l.b.level.table.size(); ++s)
        if (l.m(s).state < moby_state::kRemovedStatic) ++live;
    EXPECT_EQ(live, 1u) << "no pieces";
}

// The plain model of the four kind-1 pieces of entry 0 for a breakable at
// (x, y, z) of piece scale p.
std::array<std::array<float, 4>, 4> ring_model(float x, float y, float z, float p) {
    // The pieces stand a quarter turn apart on a circle of radius 0.57 * p, raised by 1.2 * p.
    // Their headings are 50, 140, -130 and -40 degrees, each 90 further on and wrapped at 180. The
    // tiny terms such as 2.4915492e-8 are what 0.57 times a float sine or cosine of a quarter turn
    // leaves instead of 0.
    return {{{x - 0.57f * p, y - 0.0f * p, z + 1.2f * p, 0.8726646f},
             {x + 2.4915492e-8f * p, y - 0.57f * p, z + 1.2f * p, 2.4434609f},
             {x + 0.57f * p, y + 4.9830984e-8f * p, z + 1.2f * p, -2.268928f},
             {x - 6.797182e-9f * p, y + 0.57f * p, z + 1.2f * p, -0.698132f}}};
}

TEST(Breakables, EntryZeroRingAndRemainsFollowTheBreakablesScale) {
    // p is the breakable's scale over its class template's, and the remains get their own
    // template's scale times p. For a scale of 2.0, p is 2.0 / 1.0 = 2 and the remains are 0.5 * 2
    // = 1.0. With no template there is no ratio, so p is 1 and the remains stay at 0.5.
    struct Row {
        const char* what;
        float scale;       // the breakable's (its class template: 1.0)
        bool with_template;
        float p;           // the pieces' spread
        float remains;     // the remains' scale (their own template: 0.5)
    } rows[] = {{"as placed", 1.0f, true, 1.0f, 0.5f},
                {"twice its class scale", 2.0f, true, 2.0f, 1.0f},
                {"half", 0.5f, true, 0.5f, 0.25f},
                {"no template: P = 1 and the remains keep their own scale", 2.0f, false, 1.0f, 0.5f}};
    for (const Row& r : rows) {
        BreakLevel l;
        // Only the breakable's own class loses its template; 1816 keeps its 0.5, which the last
        // row expects back unchanged.
        if (!r.with_template) l.b.level.classes->templates.erase(754);
        l.place(1, 754, 20.0f, 21.0f, r.scale);
        l.break_now(1, 0);
        const auto pieces = l.live_of(1817);
        ASSERT_EQ(pieces.size(), 4u) << r.what;
        const auto model = ring_model(20.0f, 21.0f, test::kBoltFloor, r.p);
        for (size_t i = 0; i < 4; ++i) {
            // Positions are compared by bits, so the order and rounding of the float steps count,
            // not just the nearness of the result.
            EXPECT_EQ(pieces[i]->position.x.bits, f(model[i][0]).bits) << r.what << " piece " << i;
            EXPECT_EQ(pieces[i]->position.y.bits, f(model[i][1]).bits) << r.what << " piece " << i;
            EXPECT_EQ(pieces[i]->position.z.bits, f(model[i][2]).bits) << r.what << " piece " << i;
            // The expected turn is about z alone. The first two entries of its first row hold the
            // cosine and sine parts, which is enough to fix the heading.
            const formats::Ps2Mat34 turn = formats::euler_to_matrix(f(0.0f), f(0.0f), f(model[i][3]));
            EXPECT_EQ(pieces[i]->matrix[0], turn[0].x) << r.what << " piece " << i << ": turned to its heading";
            EXPECT_EQ(pieces[i]->matrix[1], turn[0].y) << r.what << " piece " << i;
        }
        const auto remains = l.live_of(1816);
        ASSERT_EQ(remains.size(), 1u) << r.what;
        EXPECT_EQ(remains[0]->scale.to_host(), r.remains) << r.what;
    }
}

TEST(Breakables, ModeTwoRemainsKeepTheirSpawnedState) {
    BreakLevel l;
    // Classes 1655 and 1656 are not among the level's prepared templates. The values are picked to
    // expose a mode 1 treatment: scale 3.0 would be changed by the breakable's 2.0, and the flag
    // 0x0020 would be cleared.
    l.b.level.classes->templates[1655] = {};
    l.b.level.classes->templates[1656] = {};
    l.b.level.classes->templates[1656].scale = f(3.0f);
    l.b.level.classes->templates[1656].extra_flags = 0x0020;
    l.place(1, 1655, 20.0f, 20.0f, 2.0f);
    l.break_now(1, 6);
    const auto remains = l.live_of(1656);
    ASSERT_EQ(remains.size(), 1u);
    EXPECT_EQ(remains[0]->scale.to_host(), 3.0f) << "as spawned";
    EXPECT_EQ(remains[0]->flags & 0x0020, 0x0020) << "its flags are kept";
    EXPECT_EQ(remains[0]->position, l.m(1).position);
}

TEST(Breakables, EntriesWithDestructionReportItAndLeaveTheSpawnIdMarked) {
    BreakLevel l;
    l.place(1, 800);
    l.m(1).spawn_id = 77;
    l.m(1).reward_slot = 0;
    l.break_now(1, 18);
    // The set is keyed by level and spawn id together, so the same id in another level would be
    // another entry.
    EXPECT_EQ(l.b.level.game.destroyed_ids.count({l.b.level.game.current_level, int16_t{77}}), 1u);
    // The same spawn id and reward slot with entry 0, whose report flag is 0, so the difference
    // comes from the table entry and not from the record.
    BreakLevel plain;
    plain.place(1, 754);
    plain.m(1).spawn_id = 77;
    plain.m(1).reward_slot = 0;
    plain.break_now(1, 0);
    EXPECT_TRUE(plain.b.level.game.destroyed_ids.empty()) << "entry 0 does not report";
}

TEST(Breakables, ARefusedSpawnLeavesThePieceOutAndTheBreakableGoesAllTheSame) {
    BreakLevel l;
    l.place(1, 817);
    // Each dynamic slot is marked as in use, which leaves the spawns of the pieces nowhere to go.
    // The recount after it is needed because the states were written directly and the table's
    // tally of free slots doesn't follow such writes.
    for (uint64_t s = l.b.level.table.first_dynamic; s < l.b.level.table.size(); ++s) l.m(s).state = 1;
    moby_free_slots_recount(l.b.level.table, 0);
    l.break_now(1, 3);
    EXPECT_TRUE(l.live_of(1831).empty());
    EXPECT_EQ(l.m(1).state, moby_state::kRemovedStatic);
}

// ---- Debris points -------------------------------------------------------------

// A primitive of kind `kind` with the flags, its centre, radius field, the
// offset's fourth lane and its index word.
DebrisPrimitive brk_shape(uint8_t kind, uint32_t flags, std::array<float, 3> centre, float radius, float lane,
                          uint32_t index = 0) {
    // Which size field counts depends on the kind: the model reads radius for kinds 2 and 4 and
    // the fourth lane for 0, 1 and 3. The index word is a joint number for kind 2, a height for
    // kind 3 and a pair of joints for kind 4.
    DebrisPrimitive p;
    p.kind = kind;
    p.shape_flags = flags;
    p.offset = {centre[0], centre[1], centre[2], lane};
    p.radius = radius;
    p.index = index;
    return p;
}
// Kind 3 keeps its height as float bits in the index word, so the value is reinterpreted and not
// converted: 1.5 becomes 0x3fc00000, not 1.
uint32_t brk_height_word(float h) { return std::bit_cast<uint32_t>(h); }
// A tube from joint a (0x8000: the origin) to joint b (negative: the origin).
uint32_t brk_tube(uint16_t a, int16_t b) { return uint32_t(a) | uint32_t(uint16_t(b)) << 16; }

// A shape without this flag is neither weighed nor drawn from, even when its mask bit is set.
constexpr uint32_t kD = debris_shape::kScatters;
// The shape that carries this flag still counts; the list ends after it.
constexpr uint32_t kLastShape = debris_shape::kLast;

void brk_set_shapes(GameState& g, uint16_t cls, const DebrisRecord& r) {
    // The table is shared and const, so it is copied, changed in the copy and swapped in as a new
    // one. Entries of other classes stay, and a holder of the old pointer keeps seeing the old
    // table.
    std::map<uint16_t, DebrisRecord> table = *g.debris_table;
    table[cls] = r;
    g.debris_table = std::make_shared<const std::map<uint16_t, DebrisRecord>>(table);
}
// The joint count stays 0 unless given, so a record whose shapes refer to joints must pass it.
DebrisRecord brk_record(std::vector<DebrisPrimitive> shapes, uint32_t joints = 0) {
    DebrisRecord r;
    r.primitives = std::move(shapes);
    r.joint_count = joints;
    return r;
}

// A class of every shape kind with two posed joints (the first moved off the
// origin, the second past the class's one joint); the fifth shape lacks bit
// 17, the sixth ends the list and the seventh is past it.
DebrisRecord brk_all_kinds() {
    // The size field a kind should not read is mostly set to 9.0, so using the wrong one changes
    // weights and points at once. The unflagged fifth shape and the one past the end have sizes of
    // 5 and 50 for the same reason: counted by mistake, they would swamp the total.
    return brk_record({brk_shape(0, kD, {0.1f, 0.2f, 0.3f}, 9.0f, 0.4f),
                       brk_shape(1, kD, {-0.2f, 0.0f, 0.5f}, 9.0f, 0.3f),
                       brk_shape(2, kD, {0.0f, 0.1f, 0.0f}, 0.25f, 9.0f, 0),
                       brk_shape(3, kD, {0.5f, -0.5f, 0.0f}, 9.0f, 0.35f, brk_height_word(1.5f)),
                       brk_shape(3, 0, {0.0f, 0.0f, 0.0f}, 5.0f, 5.0f, brk_height_word(5.0f)),
                       brk_shape(4, kD | kLastShape, {0, 0, 0}, 0.2f, 0.0f, brk_tube(0, -1)),
                       brk_shape(0, kD, {0, 0, 0}, 0.0f, 50.0f)},
                      2);
}

// The plain model: weigh the counted shapes, then draw each point; the
// joints as the pose gives them.
std::vector<Ps2Vec> debris_model(uint32_t seed, const DebrisRecord& e, const std::vector<Ps2Vec>& joints,
                                 const Ps2Vec& pos, const std::array<float, 9>& rows, float scale, float density,
                                 int32_t max, uint32_t mask, uint32_t* seed_out) {
    // Shape sizes and offsets are in units of 1/1024 of the record's scale, so 1024 leaves them as
    // they are and 2048 doubles them.
    const float c = scale / 1024.0f;
    // A joint that is negative or past the pose's list stands for the origin, so a tube can have a
    // free end there.
    auto joint = [&](int64_t i) -> std::array<float, 3> {
        if (i < 0 || size_t(i) >= joints.size()) return {0, 0, 0};
        return {joints[size_t(i)].x.to_host(), joints[size_t(i)].y.to_host(), joints[size_t(i)].z.to_host()};
    };
    auto ja = [&](const DebrisPrimitive& s) {
        return (s.index & 0x8000) ? std::array<float, 3>{0, 0, 0} : joint(s.index & 0xffff);
    };
    // The upper half word is read as signed, so 0xffff is -1 and joint() turns it into the origin.
    // The lower half uses its top bit for the same purpose.
    auto jb = [&](const DebrisPrimitive& s) { return joint(int16_t(uint16_t(s.index >> 16))); };
    std::vector<std::pair<const DebrisPrimitive*, float>> list;
    float total = 0.0f;
    for (size_t j = 0; j < e.primitives.size(); ++j) {
        const DebrisPrimitive& s = e.primitives[j];
        // The test for j below 32 comes first because shifting a 32-bit mask by 32 or more is
        // undefined. Shapes from 32 on therefore never count, whatever the mask.
        if (j < 32 && ((mask >> j) & 1) && (s.shape_flags & kD)) {
            float v = 0.0f;
            if (s.kind == 3) {
                // The weight is pi/2 * r * r * height plus a ball term. The ball constant 4.187743
                // here is not the 4.1887903 of the spheres; it must stay different, as the total
                // feeds draws that are compared bit for bit.
                const float r = s.offset[3] * c;
                v = std::bit_cast<float>(s.index) * scale / 1024.0f * (1.5707964f * r * r) + 4.187743f * r * r * r;
            } else if (s.kind == 4) {
                // A tube weighs pi/2 * r * r * length, with no term for its ends. The radius only
                // enters squared, so its sign doesn't matter.
                const auto a = ja(s), b = jb(s);
                const float dx = (b[0] - a[0]) * c, dy = (b[1] - a[1]) * c, dz = (b[2] - a[2]) * c;
                const float rc = s.radius * c;
                v = 1.5707964f * (rc * rc) * host::sqrt_f32(dx * dx + dy * dy + dz * dz);
            } else if (s.kind <= 2) {
                const float r = (s.kind == 2 ? s.radius : s.offset[3]) * c;
                v = 4.1887903f * (r * r * r);
            }
            // An unknown kind is listed too, with weight 0. It adds nothing to the total, so alone
            // it gives int(0 + 0.5) = 0 points.
            list.push_back({&s, v});
            total += v;
        }
        // Tested outside the counting condition, so a last shape that is masked out or unflagged
        // still ends the list.
        if (s.shape_flags & kLastShape) break;
    }
    std::vector<Ps2Vec> out;
    // Adding 0.5 before the cut to an integer rounds to the nearest count. From 2^31 on the cast
    // would be undefined, so the count is held at INT32_MAX before max is applied. A max of 0 or
    // less means that the loop never runs and no number is drawn.
    const float want = density * total + 0.5f;
    const int32_t n = std::min(max, want >= 2147483648.0f ? INT32_MAX : int32_t(want));
    auto rf = [&](float a, float b) { return rand_float_host(seed, a, b); };
    for (int32_t i = 0; i < n && !list.empty(); ++i) {
        // One draw over the total picks a shape in proportion to its weight. With weights 1 and 3
        // a draw of 2.5 passes the first, leaves 1.5 and stops at the second. The last shape is
        // the fallback when rounding in the subtractions leaves no weight above the rest.
        float left = rf(0.0f, total);
        auto pick = list.back();
        for (auto& s : list) {
            if (s.second > left) {
                pick = s;
                break;
            }
            left -= s.second;
        }
        const DebrisPrimitive& s = *pick.first;
        const float w = pos.w.to_host();
        if (s.kind == 3) {
            // The draw is over the squared radius and its root is taken later, which spreads
            // points evenly over the disc; a draw of the radius itself would crowd them at the
            // centre. The order of the three draws (radius, height, angle) is part of the expected
            // result.
            const float rc = s.offset[3] * c;
            const float u = rf(0.0f, rc * rc);
            const float hh = rf(0.0f, std::bit_cast<float>(s.index) * c);
            const float a = ps2_rand_angle(seed).to_host();
            // A kind 3 point is only moved to the record's position and not turned by its matrix,
            // unlike the other kinds, so this branch leaves the loop body early.
            const float x = pos.x.to_host() + s.offset[0] * c + host::cos_f32(a) * host::sqrt_f32(u);
            const float y = pos.y.to_host() + s.offset[1] * c + host::sin_f32(a) * host::sqrt_f32(u);
            const float z = pos.z.to_host() + hh + s.offset[2] * c;
            out.push_back({f(x), f(y), f(z), f(w)});
            continue;
        }
        std::array<float, 3> p{};
        float r = 0.0f;
        if (s.kind == 4) {
            const auto a = ja(s), b = jb(s);
            // The point along the axis is drawn before the ball offset around it, and swapping
            // them would shift the rest of the random stream.
            const float t = rf(0.0f, 1.0f);
            for (int k = 0; k < 3; ++k) p[k] = a[k] * c + (b[k] * c - a[k] * c) * t;
            r = s.radius * c;
        } else {
            std::array<float, 3> ce{s.offset[0], s.offset[1], s.offset[2]};
            if (s.kind == 2) {
                // The joint is added before scaling, so the shape's centre is an offset from the
                // joint in the same unscaled units.
                const auto j = joint(int32_t(s.index));
                for (int k = 0; k < 3; ++k) ce[k] += j[k];
            }
            for (int k = 0; k < 3; ++k) p[k] = ce[k] * c;
            r = (s.kind == 2 ? s.radius : s.offset[3]) * c;
        }
        float ox, oy, oz;
        // Tries are thrown away until one lies strictly inside the ball, so a point uses a varying
        // number of draws. This plain loop ends only for a finite radius other than 0, so the
        // model must not be given other shapes; the infinite radii are tested apart from it.
        do {
            ox = rf(-r, r);
            oy = rf(-r, r);
            oz = rf(-r, r);
        } while (!(ox * ox + oy * oy + oz * oz < r * r));
        p = {p[0] + ox, p[1] + oy, p[2] + oz};
        const float px[3] = {pos.x.to_host(), pos.y.to_host(), pos.z.to_host()};
        float q[3];
        // The point is a row vector times the matrix rows, then moved by the position. With the
        // quarter turn of DebrisRig, (1, 0, 0) becomes (0, 1, 0).
        for (int k = 0; k < 3; ++k) q[k] = p[0] * rows[k] + p[1] * rows[3 + k] + p[2] * rows[6 + k] + px[k];
        out.push_back({f(q[0]), f(q[1]), f(q[2]), f(w)});
    }
    *seed_out = seed;
    // The seed was taken by value and has been handed back through seed_out, so a caller can check
    // that both sides made the same number of draws.
    return out;
}

struct DebrisRig {
    BreakLevel l;
    explicit DebrisRig(float scale = 2048.0f) {
        l.place(1, 754, 20.0f, 21.0f, scale);
        MobyRecord& m = l.m(1);
        // An unusual fourth lane, so the test can see that each point takes w from the record's
        // position.
        m.position.w = f(0.25f);
        // A quarter turn about z with the rows of the world matrix.
        m.matrix = {};
        // Indices 1, 4 and 10 are the rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1) in a four-wide
        // matrix. The model's rows9 must hold the same nine values.
        m.matrix[1] = f(1.0f);
        m.matrix[4] = f(-1.0f);
        m.matrix[10] = f(1.0f);
        m.matrix[15] = f(1.0f);
        l.b.level.classes->data[754] = test::moved_joint_class();
        brk_set_shapes(l.b.level.game, 754, brk_all_kinds());
    }
    std::vector<Ps2Vec> joints() {
        const MobyRecord& m = l.m(1);
        // Asks for two joints of a class with one, to match the joint count in the shape record;
        // the second is the case past the pose.
        return pose_joint_positions(l.b.level.classes->class_data(754), m.anim, nullptr, 2);
    }
    // The advanced seed goes both to the caller and back to the level, so a second run would
    // continue the stream.
    std::vector<Ps2Vec> run(float density, int32_t max, uint32_t mask, uint32_t& seed_after) {
        ServicesContext ctx = l.b.context(5);
        auto points = breakable_debris_for_class(ctx, 1, density, max, mask);
        seed_after = ctx.seed;
        l.b.level.seed = ctx.seed;
        return points;
    }
};

TEST(BreakableDebris, BitExactAgainstAPlainModel) {
    // The masks select by shape index: 0x2d is binary 101101 and takes shapes 0, 2, 3 and 5, while
    // 0x8 leaves just shape 3. The scales also cover 3000, which is no power of two and so brings
    // rounding into the unit factor.
    struct Row {
        float density;
        int32_t max;
        uint32_t mask;
        float scale;
    } rows[] = {{1000.0f, 11, 0xffff, 2048.0f}, {1000.0f, 200, 0xffff, 1024.0f}, {50.0f, 40, 0x2d, 3000.0f},
                {1000.0f, 5, 0x8, 1024.0f},     {1e9f, 30, 0xffff, 512.0f}};
    for (const Row& r : rows) {
        DebrisRig d(r.scale);
        // Read before the run, because run() overwrites the level's seed and the model has to
        // start from the same one.
        const uint32_t seed = d.l.b.level.seed;
        uint32_t after = 0, model_after = 0;
        const std::vector<Ps2Vec> got = d.run(r.density, r.max, r.mask, after);
        const std::array<float, 9> rows9{0, 1, 0, -1, 0, 0, 0, 0, 1};
        const std::vector<Ps2Vec> joints = d.joints();
        ASSERT_EQ(joints.size(), 2u);
        // If the joint sat at the origin, code that ignored joints would pass the comparison.
        EXPECT_NE(joints[0].z.to_host(), 0.0f) << "the first joint is off the origin";
        const std::vector<Ps2Vec> want = debris_model(seed, brk_all_kinds(), joints, d.l.m(1).position, rows9,
                                                      r.scale, r.density, r.max, r.mask, &model_after);
        ASSERT_EQ(got.size(), want.size()) << r.density << " " << r.mask;
        // Two empty lists would match as well, so each row must also give at least one point.
        EXPECT_GT(got.size(), 0u);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x.bits, want[i].x.bits) << i;
            EXPECT_EQ(got[i].y.bits, want[i].y.bits) << i;
            EXPECT_EQ(got[i].z.bits, want[i].z.bits) << i;
            EXPECT_EQ(got[i].w.bits, want[i].w.bits) << i;
        }
        // Equal points are not enough: a spare draw at the end would show only in the seed and
        // would shift whatever draws next.
        EXPECT_EQ(after, model_after);
    }
}

TEST(BreakableDebris, CountsAndEmptyAnswers) {
    struct Row {
        const char* what;
        std::vector<DebrisPrimitive> shapes;
        uint32_t mask;
        float density;
        int32_t max;
        size_t points;
    };
    // A sphere of volume 4.1887903 x 0.5^3 = 0.5235988 at scale 1024.
    const DebrisPrimitive ball = brk_shape(0, kD, {0, 0, 0}, 0.0f, 0.5f);
    // Chosen so that density times volume is 2.4: 2.4 + 0.5 = 2.9 is cut to 2, while the next
    // row's 2.6 + 0.5 = 3.1 gives 3. In the bit 31 row the small ball of radius 0.1 yields about
    // 0.02 + 0.5, so 0 points; counting the second ball too would give 2.
    const float d24 = 2.4f / 0.5235988f;
    const std::vector<Row> rows = {
        {"D x E = 2.4 and N = 11 gives 2", {ball}, 0xffff, d24, 11, 2},
        {"D x E = 2.6 rounds to 3", {ball}, 0xffff, 2.6f / 0.5235988f, 11, 3},
        {"N caps the count", {ball}, 0xffff, 1000.0f, 4, 4},
        {"N of 0", {ball}, 0xffff, 1000.0f, 0, 0},
        {"a negative N", {ball}, 0xffff, 1000.0f, -3, 0},
        {"a mask of 0", {ball}, 0, 1000.0f, 11, 0},
        {"shapes without bit 17", {brk_shape(0, 0, {0, 0, 0}, 0, 0.5f)}, 0xffff, 1000.0f, 11, 0},
        {"bit 17 elsewhere in the word", {brk_shape(0, 0x10000 | 0x40000, {0, 0, 0}, 0, 0.5f)}, 0xffff, 1000.0f, 11, 0},
        {"an unknown kind weighs nothing", {brk_shape(7, kD, {0, 0, 0}, 3, 3, 3)}, 0xffff, 1000.0f, 11, 0},
        {"the list ends at bit 31", {brk_shape(0, kD | kLastShape, {0, 0, 0}, 0, 0.1f), ball}, 0xffff, d24, 11, 0},
        {"shape 32 and on are never counted", std::vector<DebrisPrimitive>(33, brk_shape(0, 0, {0, 0, 0}, 0, 0.5f)),
         0xffffffff, 1000.0f, 11, 0},
        {"no shapes", {}, 0xffff, 1000.0f, 11, 0},
    };
    for (const Row& r : rows) {
        BreakLevel l;
        // At a scale of 1024 the unit factor is 1, so the volumes above hold without conversion.
        l.place(1, 754, 20.0f, 20.0f, 1024.0f);
        brk_set_shapes(l.b.level.game, 754, brk_record(r.shapes));
        ServicesContext ctx = l.b.context(5);
        EXPECT_EQ(breakable_debris_for_class(ctx, 1, r.density, r.max, r.mask).size(), r.points) << r.what;
    }
    BreakLevel none;
    none.place(1, 754);
    ServicesContext ctx = none.b.context(5);
    const uint32_t before = ctx.seed;
    EXPECT_TRUE(breakable_debris_for_class(ctx, 1, 1000.0f, 11, 0xffff).empty()) << "a class without shape data";
    // The early answer must come before any draw, or records without shapes would shift the random
    // stream for the rest.
    EXPECT_EQ(ctx.seed, before);
}

TEST(BreakableDebris, ABallThatCanNeverBeMetGivesAZeroOffsetAfterOneTry) {
    // A sphere of radius r at (1, 2, 3) at scale 1024: its volume is infinite,
    // so it is picked, and no offset can lie inside its ball.
    for (float r : {std::numeric_limits<float>::infinity(), 1e30f, 3e19f}) {
        BreakLevel l;
        l.place(1, 754, 20.0f, 20.0f, 1024.0f);
        brk_set_shapes(l.b.level.game, 754, brk_record({brk_shape(0, kD, {1, 2, 3}, 0.0f, r)}));
        ServicesContext ctx = l.b.context(5);
        const uint32_t before = ctx.seed;
        const auto points = breakable_debris_for_class(ctx, 1, 1.0f, 1, 0x1);
        ASSERT_EQ(points.size(), 1u) << r;
        EXPECT_EQ(points[0].x.to_host(), 21.0f) << r << ": the centre, unmoved";
        EXPECT_EQ(points[0].y.to_host(), 22.0f) << r;
        EXPECT_EQ(points[0].z.to_host(), test::kBoltFloor + 3.0f) << r;
        // The seed proves that the code gave up after one try; a second try would add three more
        // steps.
        EXPECT_EQ(ctx.seed, rand_steps(before, 4)) << r << ": the pick and one try of three draws";
    }
    // A tube of radius -0.5 weighs as its square: drawn like a ball of 0.5
    // until a try lands inside, which ends.
    BreakLevel l;
    l.place(1, 754, 20.0f, 20.0f, 1024.0f);
    l.b.level.classes->data[754] = test::moved_joint_class();
    // The tube runs from the origin to joint 0. Its weight uses 0.25, the square of -0.5, so it is
    // positive and the shape can be picked. The 8 points asked for below need density times weight
    // to be at least 7.5.
    brk_set_shapes(l.b.level.game, 754, brk_record({brk_shape(4, kD, {0, 0, 0}, -0.5f, 0.0f, brk_tube(0x8000, 0))}, 1));
    ServicesContext ctx = l.b.context(5);
    const auto points = breakable_debris_for_class(ctx, 1, 10.0f, 8, 0x1);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_NE(points[0], points[1]) << "offsets drawn, not zero";
}

TEST(BreakableDebris, TheSetOfAKindTwoActionScattersAtThePoints) {
    BreakLevel l;
    l.b.level.classes->templates[1819] = {};
    l.b.level.classes->templates[1819].scale = f(1.0f);
    l.place(1, 1819, 20.0f, 20.0f, 1024.0f);
    // A ball of volume 0.52 at density 1000 would give over 500 points, so the 5 seen comes from
    // the action's limit and not from the shape.
    brk_set_shapes(l.b.level.game, 1819, brk_record({brk_shape(0, kD, {0, 0, 0}, 0.0f, 0.5f)}));
    l.break_now(1, 2);
    EXPECT_EQ(l.live_of(1821).size(), 1u + 5u) << "one piece and five points (density 1000, at most 5)";
    EXPECT_EQ(l.live_of(1820).size(), 1u) << "the remains";
}

// ---- Splash ----------------------------------------------------------------------

TEST(Splash, DrawsTheSameWithAndWithoutParticles) {
    const Ps2Vec at{f(3.0f), f(4.0f), f(5.0f), f(1.0f)};
    for (const SplashParams& p : {kSplashSmall, kSplashLarge}) {
        BreakLevel without;
        // The providers are switched off and the context's particle pointer cleared, so the burst
        // runs with nothing to receive its particles. The draws and the type counts must go on
        // regardless, since later random results depend on them.
        without.b.level.with_providers = false;
        ServicesContext a = without.b.context(5);
        a.particles = nullptr;
        const uint32_t before = a.seed;
        splash_burst(a, at, 9.0f, p);
        // Per droplet six draws and the missing spawn's (0, 255); per puff
        // nine draws and the type-15 mirror's step.
        EXPECT_EQ(a.seed, rand_steps(before, p.droplets * 7 + 20 * 10)) << p.droplets;
        EXPECT_EQ(without.b.level.game.particle_types.counts[64], p.droplets);
        EXPECT_EQ(without.b.level.game.particle_types.counts[15], 20u);
    }
}

TEST(Splash, TheDropletsAndPuffsAgainstAPlainModel) {
    BreakLevel l;
    ServicesContext ctx = l.b.context(5);
    ASSERT_NE(ctx.particles, nullptr);
    const uint32_t before = ctx.seed;
    const Ps2Vec at{f(3.0f), f(4.0f), f(5.0f), f(1.0f)};
    splash_burst(ctx, at, 9.0f, kSplashSmall);
    const auto& drops = l.b.level.rig->particles.type64;
    ASSERT_EQ(drops.size(), 100u);
    uint32_t seed = before;
    auto rf = [&](float a, float b) { return rand_float_host(seed, a, b); };
    for (size_t i = 0; i < 100; ++i) {
        // The order of the draws is the thing under test. Variables declared in one statement are
        // set from left to right, so this matches a fixed sequence; as arguments of a single call
        // the order would be open.
        const float vx = rf(-0.0125f, 0.0125f), vy = rf(-0.0125f, 0.0125f), vz = rf(1.0f / 15.0f, 14.0f / 60.0f);
        const float r = rf(0.0f, 0.35f), a = ps2_rand_angle(seed).to_host(), size = rf(0.25f, 1.0f);
        const Type64Record& d = drops[i];
        EXPECT_EQ(d.size.to_host(), size) << i;
        EXPECT_EQ(d.height.to_host(), 9.0f);
        EXPECT_EQ(d.fade.bits, f(0.0055555557f).bits);
        EXPECT_EQ(d.position.x.to_host(), 3.0f + r * host::cos_f32(a)) << i;
        EXPECT_EQ(d.position.y.to_host(), 4.0f + r * host::sin_f32(a)) << i;
        // The height is the water's 9.0 plus 0.5; the z of 5.0 in the given position must not show
        // up.
        EXPECT_EQ(d.position.z.to_host(), 9.5f);
        EXPECT_EQ(d.position.w.to_host(), 1.0f);
        EXPECT_EQ(d.velocity[0].to_host(), vx);
        EXPECT_EQ(d.velocity[1].to_host(), vy);
        // Droplets further from the centre rise more slowly: at r = 0.3 the loss is 0.3 * 8 / 60 =
        // 0.04.
        EXPECT_EQ(d.velocity[2].to_host(), vz - r * 8.0f / 60.0f) << i;
        EXPECT_EQ(d.colour_a, 0x167f6060u);
        EXPECT_EQ(d.colour_b, 0x007f6060u);
        EXPECT_EQ(d.flag, 1);
    }
    const auto& puffs = l.b.level.rig->particles.type15;
    ASSERT_EQ(puffs.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        const uint32_t ca = rgba_lerp_ps2(ps2_rand_float(seed, f(0.25f), f(1.0f)), 0x7f000000, 0x7f7f6060);
        const uint32_t cb = rgba_lerp_ps2(ps2_rand_float(seed, f(0.5f), f(1.0f)), 0, 0x003f3030);
        const float dx = rf(-3, 3), dy = rf(-3, 3), dz = rf(1.0f / 15.0f, 0.23333335f), s = rf(1.5f, 3.0f);
        // The length includes dz, although the upward speed written to the puff is a draw of its
        // own. dz therefore only makes the sideways speed smaller, and leaving it out would alter
        // words 4 and 5.
        const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        const float vz = rf(3, 6) / 60.0f, size = rf(31500, 52500);
        const int32_t life = ps2_rand_range(seed, 90, 150);
        rand_next(seed);  // the fake's own step
        const ParticleWords& w = puffs[i];
        EXPECT_EQ(w[0], f(3.0f).bits);
        EXPECT_EQ(w[2], f(9.0f).bits) << "at the water height";
        EXPECT_EQ(w[4], f(dx * (s / 60.0f) / len).bits) << i;
        EXPECT_EQ(w[5], f(dy * (s / 60.0f) / len).bits) << i;
        EXPECT_EQ(w[6], f(vz).bits);
        EXPECT_EQ(w[8], f(size).bits);
        EXPECT_EQ(w[9], ca);
        EXPECT_EQ(w[10], cb);
        EXPECT_EQ(int32_t(w[11]), life);
        EXPECT_EQ(w[12], 0u) << "no texture table: slot 0";
        EXPECT_EQ(w[13], 0xffffffffu);
        EXPECT_EQ(w[14], 1u);
    }
    // Catches a draw after the last puff, or one whose value reaches no compared field.
    EXPECT_EQ(ctx.seed, seed);
}

TEST(Splash, ABombInShallowWaterSplashesAtTheSurfaceAndOnDryLandNot) {
    struct Row {
        const char* what;
        bool water;
        float water_z;
        size_t droplets;
    } rows[] = {{"dry land: both probes meet the floor", false, 0.0f, 0},
                {"water 0.5 deep", true, test::kBoltFloor + 0.5f, 100},
                {"water 1.0 deep", true, test::kBoltFloor + 1.0f, 100},
                {"water 1.25 deep", true, test::kBoltFloor + 1.25f, 0},
                {"water 1.5 deep", true, test::kBoltFloor + 1.5f, 0}};
    for (const Row& r : rows) {
        BreakLevel l;
        test::LevelBuilder lb;
        lb.floor(0, 11, 0, 11, test::kBoltFloor, 0x0a);
        // Water is a second surface laid over the floor, told apart by its surface value 0x00
        // against 0x0a. The two probes can then meet different surfaces in the same column.
        if (r.water) lb.floor(0, 11, 0, 11, r.water_z, 0x00);
        l.b.level.world->level = lb.build();
        l.place(1, 754, 20.0f, 20.0f);
        ServicesContext ctx = l.b.context(5);
        splash_check(ctx, 1);
        EXPECT_EQ(l.b.level.rig->particles.type64.size(), r.droplets) << r.what;
        // Guards the index below, as the dry and the deep rows leave no droplets.
        if (r.droplets > 0) {
            EXPECT_NEAR(l.b.level.rig->particles.type64[0].height.to_host(), r.water_z, 1e-4) << r.what;
        }
    }
}

TEST(Splash, TheBurstTakesThePositionWithItsDenormalsFlushed) {
    BreakLevel l;
    test::LevelBuilder lb;
    lb.floor(0, 11, 0, 11, test::kBoltFloor, 0x0a);
    lb.floor(0, 11, 0, 11, test::kBoltFloor + 0.5f, 0x00);
    l.b.level.world->level = lb.build();
    l.place(1, 754, 20.0f, 20.0f);
    // A negative denormal. Flushing has to keep the sign and give 0x80000000, which is why the
    // check compares bits: as floats, -0.0 and 0.0 would be equal.
    l.m(1).position.w = Ps2Float::from_bits(0x80000001u);
    ServicesContext ctx = l.b.context(5);
    splash_check(ctx, 1);
    const auto& drops = l.b.level.rig->particles.type64;
    ASSERT_EQ(drops.size(), 100u);
    EXPECT_EQ(drops[0].position.w.bits, 0x80000000u) << "w flushed to a signed zero";
}

// ---- Headless run ----------------------------------------------------------------

// Four breakables (entries 0, 3, 15 and 18) with class shapes for the debris
// of entry 18; the hero walks along the row and hits each as he passes.
BreakLevel brk_run_level() {
    BreakLevel l;
    // Scale 1.5 over the template's 1.0 spreads the ring pieces by 1.5, so the pinned digests
    // cover a ratio other than 1.
    l.place(1, 754, 10.0f, 10.0f, 1.5f);
    l.place(2, 817, 20.0f, 10.0f);
    l.place(3, 1856, 30.0f, 10.0f);
    // The scale of 1024 brings the shapes of class 800 to their plain size, so its debris has
    // enough volume to give points.
    l.place(4, 800, 40.0f, 10.0f, 1024.0f);
    brk_set_shapes(l.b.level.game, 800,
                   brk_record({brk_shape(3, kD, {0, 0, 0}, 0.0f, 0.3f, brk_height_word(1.0f)),
                               brk_shape(0, kD | kLastShape, {0, 0, 1}, 0.0f, 0.4f)}));
    return l;
}

// Indexed by slot. Slot 0 holds no breakable in this run, so the first value is only a filler.
constexpr uint8_t kBrkRunEntries[5] = {0, 0, 3, 15, 18};

void brk_run_tick(BreakLevel& l, uint64_t t) {
    // The hero goes from x = 5 to 45 in 600 ticks, about 0.067 a tick, and then starts over. He
    // reaches the breakable at x = 10 at tick 75, and the 1200 ticks of the run make two walks.
    const float x = 5.0f + 40.0f * float(t % 600) / 600.0f;
    l.b.hero_at(x, 12.0f, 0.0f);
    for (uint64_t s = 1; s <= 4; ++s) {
        MobyRecord& m = l.m(s);
        if (m.state >= moby_state::kRemovedStatic) continue;
        // Only state 1 is hit. The hero stays within 1.0 for some 30 ticks, and without this test
        // he would hit again in state 2. The hit comes before the update, so it is read in the
        // same tick and the break follows in the next.
        if (m.state == 1 && std::fabs(m.position.x.to_host() - x) < 1.0f) l.hit(s);
        ServicesContext ctx = l.b.context(t + 1);
        breakables_update(ctx, s, kBrkRunEntries[s]);
        // The seed is stored after each breakable, so the next one continues the stream and the
        // slot order is part of the result.
        l.b.level.seed = ctx.seed;
    }
}

void brk_run_digest(Digest& d, const BreakLevel& l) { test::digest_fields(d, l.b.level); }

// The tick count must agree with the run below. A change to the order of draws or to any digested
// field alters these values, even when the tests above still pass.
const test::GoldenDigests kBreakableGoldens[] = {
    {"BreakableRun.Walk", 1200, 0xb0b05a3b4680960a,
     {0xfa3737f54054befb, 0xae40ad41aa8aead2, 0x1460b0b53601b110, 0xe9ea393757c019a9, 0xd212570cd8e0f3b8,
      0x66fe47935a1633fb, 0x39e90d6b25602ffc, 0x130372c4e5edaa62, 0x9ff5c3b887215d8e, 0xc2ccf9ae5a9ed7af,
      0xcc88ec5dd0e97569, 0x864fdbb1752528a6, 0xf6cc664487c98965, 0x8ae2bae1399ee1b0, 0x88af2faf30dc9681,
      0x577b4e84ec8c391d, 0x9d9829f667c2542a, 0xa5c3eb391d090424, 0x1156245365a465af, 0xc2ccf9ae5a9ed7af,
      0x0f1cce0542627c04}},
};

TEST(BreakableRun, TwoRunsAgreeAndTheDigestsArePinned) {
    const auto first = test::run_headless(brk_run_level, brk_run_tick, brk_run_digest, 1200);
    // A second run from a new level finds results that vary between runs, such as reads of unset
    // memory; the pinned values then find changes against the recorded behaviour.
    EXPECT_TRUE(test::same_digests(first, test::run_headless(brk_run_level, brk_run_tick, brk_run_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kBreakableGoldens, "BreakableRun.Walk", first));
    // The headless runs hand back digests only, so the walk is repeated by hand to look at the
    // final records.
    BreakLevel end = brk_run_level();
    for (uint64_t t = 0; t < 1200; ++t) brk_run_tick(end, t);
    for (uint64_t s = 1; s <= 4; ++s) EXPECT_EQ(end.m(s).state, moby_state::kRemovedStatic) << s;
    EXPECT_EQ(end.live_of(1816).size(), 1u);
    EXPECT_EQ(end.live_of(1857).size(), 1u);
    // Entry 18 spawns one piece of class 1870 and scatters the same class at its points, so a
    // count of 1 would mean that the scatter gave nothing.
    EXPECT_GT(end.live_of(1870).size(), 1u) << "a piece and debris";
}

}  // namespace
}  // namespace qz::game
