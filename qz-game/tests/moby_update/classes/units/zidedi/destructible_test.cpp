// Level 13's destructible object: the hits it takes and those it ignores,
// the health that may reach 0 without breaking, the break of the next tick
// (event, bolts, eight pieces around a point 1.7 up, the explosion, the
// removal), story flag 22 for the last member of its group, the destroyed
// set that keeps it gone, and a headless run of two grouped objects and one
// without a group, pinned.
#include "qz-game/src/moby_update/classes/units/zidedi/destructible.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zdp = zidedi_destructible_pvar;

// Level 13: objects in slots 1 and 2 of group 4 (spawn ids 11 and 12), one
// without a group in slot 3 (spawn id 13), each with health 10 at
// (20 s, 30, 5); the hero far off.
struct DestructibleLevel {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 60);
    // Goes up with each tick() call, so three objects ticked in one loop see three different frame
    // numbers.
    uint64_t frame = 1;
    DestructibleLevel() {
        level.game.current_level = 13;
        // Slot 3 at (60, 30) is the nearest object and still about 220 away, sqrt(140 * 140 + 170
        // * 170), well past the distance of 7 at which the bolt drop changes.
        level.hero.position = {f(200.0f), f(200.0f), f(0.0f), f(1.0f)};
        // 255 is the group byte of an object in no group; the group table set up below has just
        // eight entries.
        for (uint64_t s = 1; s <= 3; ++s) add(s, static_cast<int16_t>(10 + s), s < 3 ? 4 : 255);
        level.game.groups.groups.assign(8, std::nullopt);
        // The list holds slots, not spawn ids, and has to match the group byte 4 that add() gave
        // those two slots.
        level.game.groups.groups[4] = std::vector<uint16_t>{1, 2};
    }
    // Overwrites the fields set here whatever the slot held before, so a test can call it again to
    // put a fresh object into a used slot. damage_slot is left as it was.
    void add(uint64_t s, int16_t id, uint8_t group) {
        MobyRecord& r = m(s);
        r.class_id = kZidediDestructibleClass;
        r.state = 0;
        r.spawn_id = id;
        r.group = group;
        r.position = {f(20.0f * static_cast<float>(s)), f(30.0f), f(5.0f), f(1.0f)};
        r.rotation = {f(0.0f), f(0.0f), f(0.5f), f(0.0f)};
        r.colour = {60, 70, 80, 0};
        // The block needs its full size before the two writes below have a place to go; the zeros
        // also clear what an earlier object left there.
        r.pvars.assign(zdp::kBlock, 0);
        pvar_write_f32(level.table, s, zdp::kHealth, f(10.0f));
        pvar_write_u32(level.table, s, 0x6c, 0x00040004u);  // flash lengths 4 and 4
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    float health(uint64_t s) { return pvar_read_word(level.table, s, zdp::kHealth).to_host(); }
    // Fills one damage entry and points the object's damage_slot at it; a hit needs both sides. A
    // target of ~0 stands for the object itself, while another slot makes an entry that the object
    // finds but that is not meant for it.
    void hit(uint64_t s, Ps2Float strength, int32_t kind = 0x10000, uint8_t entry = 5, uint64_t target = ~0ull) {
        DamageRecord& r = level.game.damage_table.records[entry];
        // Starts from a default record so that nothing of an earlier hit in the same entry
        // survives.
        r = DamageRecord{};
        r.target = target == ~0ull ? s : target;
        r.hit_kind = kind;
        r.source_kind = 0;
        r.strength = strength;
        m(s).damage_slot = entry;
    }
    // Runs the update routine directly with a new context, so no scheduler decides here whether
    // the object gets its turn.
    void tick(uint64_t s) {
        ServicesContext ctx = level.context(frame++);
        zidedi_destructible_update(ctx, s);
    }
    // States from 128 up count as removed; spawned_classes() draws the same line.
    bool gone(uint64_t s) { return m(s).state >= 128; }
    // Lists the live classes in slot order, which the test of the break relies on when it compares
    // a whole sequence of pieces.
    std::vector<uint16_t> spawned_classes() {
        std::vector<uint16_t> out;
        for (uint64_t k = level.table.first_dynamic; k < level.table.size(); ++k)
            if (m(k).state < 128) out.push_back(m(k).class_id);
        return out;
    }
    // The flag vector may be shorter than 23 entries, so the size is checked first and a missing
    // flag reads as not raised.
    bool story_22() { return level.game.story_flags.size() > 22 && level.game.story_flags[22] != 0; }
};

// The other tests call the routine by name, so this one alone covers the registry row that leads
// to it.
TEST(ZidediDestructible, TheRowRunsTheObject) {
    EXPECT_EQ(test::only_row_routine("U438 1805"), &zidedi_destructible_update);
}

// Each case: a fresh object (state 1 after its first tick, health 10) takes
// one hit and the next tick runs.
TEST(ZidediDestructible, HitsLowerTheHealthOrBreakIt) {
    struct Case {
        const char* what;
        // Raw bits, because the patterns with exponent 255 would be NaN as host floats, and
        // 0x41200001, the next value above 10, is hard to write as a decimal.
        uint32_t strength;
        int32_t kind;
        bool aimed_here;
        float health;
        uint8_t state;
        uint8_t slot_after;
        uint8_t red;
    };
    // The object breaks when the strength is strictly above the health. 3 leaves 10 - 3 = 7 and 10
    // leaves 0, both in state 1; one bit more than 10 gives state 2 with the health untouched. A
    // negative strength raises the health: 10 - (-3.4028235e38) rounds to 3.4028235e38. In
    // slot_after, 255 is an empty slot.
    const Case cases[] = {
        {"a light hit flashes", 0x40400000u /*3*/, 0x10000, true, 7.0f, 1, 255, 250},
        {"equal damage leaves health 0, whole", 0x41200000u /*10*/, 0x10000, true, 0.0f, 1, 255, 250},
        {"damage 0 only flashes", 0x00000000u, 0x10000, true, 10.0f, 1, 255, 250},
        {"a stronger hit breaks it, health kept", 0x41200001u, 0x10000, true, 10.0f, 2, 255, 0},
        {"exponent 255 counts as the largest value", 0x7fffffffu, 0x10000, true, 10.0f, 2, 255, 0},
        {"negative exponent 255 is the most negative", 0xff800001u, 0x10000, true, 10.0f + 3.4028235e38f, 1, 255,
         250},
        {"without bit 0x10000 the slot is freed", 0x41f00000u, 0x20000, true, 10.0f, 1, 255, 0},
        {"an entry aimed elsewhere is left", 0x41f00000u, 0x10000, false, 10.0f, 1, 5, 0},
        {"a slot past the ring is no hit", 0x41f00000u, 0x10000, true, 10.0f, 1, 100, 0},
    };
    for (const Case& c : cases) {
        DestructibleLevel r;
        // The object has to leave state 0 first, since hits are not taken on that tick.
        r.tick(1);
        ASSERT_EQ(r.m(1).state, 1) << c.what;
        // Aimed at slot 2, the entry is still the one object 1's damage_slot names, so the target
        // alone makes the difference.
        r.hit(1, Ps2Float{c.strength}, c.kind, 5, c.aimed_here ? 1 : 2);
        // Entry 5 stays filled and aimed at the object; the slot number alone is out of range, and
        // it is expected to stay 100 rather than be emptied.
        if (c.slot_after == 100) r.m(1).damage_slot = 100;
        r.tick(1);
        EXPECT_EQ(r.health(1), c.health) << c.what;
        EXPECT_EQ(r.m(1).state, c.state) << c.what;
        EXPECT_EQ(r.m(1).damage_slot, c.slot_after) << c.what;
        EXPECT_EQ(r.m(1).pvars[zdp::kFlashRed], c.red) << c.what;
        EXPECT_EQ(r.m(1).pvars[zdp::kFlash] != 0, c.red != 0) << c.what << ": the flash runs only on a flash";
    }
}

TEST(ZidediDestructible, AtHealthZeroTheNextPositiveHitBreaksAndTheFirstTickTakesNoHit) {
    DestructibleLevel r;
    // Strong enough to break the object at once if the first tick looked at it.
    r.hit(1, f(30.0f));
    r.tick(1);
    EXPECT_EQ(r.m(1).state, 1) << "the first tick only arms it";
    EXPECT_EQ(r.health(1), 10.0f);
    // Goes into the same entry 5 and replaces the strength of 30, so the earlier hit cannot count
    // later even if the slot was still set.
    r.hit(1, f(10.0f));
    r.tick(1);
    EXPECT_EQ(r.health(1), 0.0f);
    r.hit(1, f(0.0f));
    r.tick(1);
    EXPECT_EQ(r.m(1).state, 1) << "0 is not above 0";
    // With the health at 0 the comparison becomes strength > 0, so even this small amount is
    // fatal.
    r.hit(1, f(0.001f));
    r.tick(1);
    EXPECT_EQ(r.m(1).state, 2);
    EXPECT_FALSE(r.gone(1)) << "the break runs on the tick after the fatal hit";
    r.tick(1);
    EXPECT_TRUE(r.gone(1));
}

TEST(ZidediDestructible, TheBreakTickDoesItAllAndRemembersTheObject) {
    for (const float dx : {6.9f, 7.0f}) {
        DestructibleLevel r;
        // The hero stands 85 above the object, yet the bolts still change at 7, so the distance is
        // taken without the height. At 6.9 the fourth argument of the drop is 2, at exactly 7 it
        // is 0.
        r.level.hero.position = {f(60.0f), f(30.0f - dx), f(90.0f), f(1.0f)};
        r.tick(3);
        // Skips the hit and goes straight to the break; the tick before has already done the
        // set-up.
        r.m(3).state = 2;
        // Taken before the break, so that this index names the first event the break adds.
        const size_t events = r.level.game.moby_events.size();
        r.tick(3);
        EXPECT_TRUE(r.gone(3));
        ASSERT_GT(r.level.game.moby_events.size(), events);
        EXPECT_EQ(r.level.game.moby_events[events].slot, 3u);
        EXPECT_EQ(r.level.game.moby_events[events].sound, 0);
        const auto& calls = r.level.rig->log.calls();
        const std::string want = test::call("drop_bolts", uint64_t{3}, 4, 7, dx < 7.0f ? 2 : 0, -1);
        EXPECT_NE(std::find(calls.begin(), calls.end(), want), calls.end()) << dx;
        const std::vector<uint16_t> got = r.spawned_classes();
        std::vector<uint16_t> pieces;
        // Keeps the piece classes apart from whatever else the break spawns; they come as 1801 to
        // 1804, twice over.
        for (const uint16_t c : got)
            if (c >= 1801 && c <= 1804) pieces.push_back(c);
        EXPECT_EQ(pieces, (std::vector<uint16_t>{1801, 1802, 1803, 1804, 1801, 1802, 1803, 1804}));
        // The pair is level and spawn id. Both are 13 here, the id because slot 3 got 10 + 3.
        EXPECT_TRUE(r.level.game.destroyed_ids.contains({13, int16_t{13}}));
        EXPECT_FALSE(r.story_22()) << "no group, no flag";
    }
}

// The pieces lie within 1.5 of a point 1.7 above the object, their three
// offsets drawn in order x, y, z from the seed the break starts with (after
// the event and the bolts, which draw nothing here).
TEST(ZidediDestructible, ThePiecesAreDrawnAroundAPointAboveTheObject) {
    DestructibleLevel r;
    r.tick(1);
    r.m(1).state = 2;
    // Copied after the first tick and before the break, so the draws replayed below start exactly
    // where the break starts.
    uint32_t seed = r.level.seed;
    r.tick(1);
    // Pointers into the record table; nothing ticks or spawns after they are taken, so they stay
    // valid.
    std::vector<const MobyRecord*> pieces;
    for (uint64_t k = r.level.table.first_dynamic; k < r.level.table.size(); ++k)
        if (r.m(k).state < 128 && r.m(k).class_id >= 1801 && r.m(k).class_id <= 1804) pieces.push_back(&r.m(k));
    ASSERT_EQ(pieces.size(), 8u);
    EXPECT_NE(pieces[0]->matrix[1].to_host(), 0.0f) << "turned by the object's heading";
    // The first piece takes the first three draws.
    const float rx = ps2_rand_float(seed, f(-1.5f), f(1.5f)).to_host();
    const float ry = ps2_rand_float(seed, f(-1.5f), f(1.5f)).to_host();
    const float rz = ps2_rand_float(seed, f(-1.5f), f(1.5f)).to_host();
    EXPECT_EQ(pieces[0]->position.x.to_host(), 20.0f + rx);
    EXPECT_EQ(pieces[0]->position.y.to_host(), 30.0f + ry);
    // The brackets matter: the comparison is exact, and (5 + rz) + 1.7 could round to a different
    // last bit.
    EXPECT_EQ(pieces[0]->position.z.to_host(), 5.0f + (rz + 1.7f));
    for (const MobyRecord* p : pieces) {
        EXPECT_LE(std::abs(p->position.x.to_host() - 20.0f), 1.5f);
        // 5 + 1.7 = 6.7 is the centre; the extra 1e-5 allows for rounding in the sums.
        EXPECT_LE(std::abs(p->position.z.to_host() - 6.7f), 1.5f + 1e-5f);
        EXPECT_EQ(p->matrix, pieces[0]->matrix) << "every piece takes the object's rotation";
    }
}

TEST(ZidediDestructible, OnlyTheLastStandingMemberRaisesStoryFlag22) {
    DestructibleLevel r;
    for (uint64_t s = 1; s <= 3; ++s) r.tick(s);
    r.m(1).state = 2;
    r.tick(1);
    EXPECT_TRUE(r.gone(1));
    EXPECT_FALSE(r.story_22()) << "a member still stands";
    // Slot 2 still stands at this point, so the flag must stay down both for the missing group and
    // for the unfinished one.
    r.m(3).state = 2;
    r.tick(3);
    EXPECT_FALSE(r.story_22()) << "the object without a group";
    r.m(2).state = 2;
    r.tick(2);
    EXPECT_TRUE(r.story_22()) << "the last of group 4";
}

TEST(ZidediDestructible, ADestroyedObjectIsRemovedOnItsFirstTickAndOnlyOnItsLevel) {
    struct Case {
        const char* what;
        int16_t destroyed_id;
        int16_t spawn_id;
        uint32_t level;
        // Whether the new object in slot 1 is expected to go on its first tick.
        bool removed;
    };
    const Case cases[] = {
        {"the remembered id on its level", 12, 12, 13, true},
        {"spawn id 0 is a level moby's", 0, 0, 13, true},
        {"the same id on another level", 12, 12, 14, false},
        {"another id", 12, 99, 13, false},
        {"no spawn id", 12, -1, 13, false},
    };
    for (const Case& c : cases) {
        DestructibleLevel r;
        // Slot 2 is destroyed first under this id on level 13, which stores the pair (13, id) for
        // the new object to meet.
        r.m(2).spawn_id = c.destroyed_id;
        r.tick(2);
        r.m(2).state = 2;
        r.tick(2);
        ASSERT_TRUE(r.gone(2));
        // Changed after the destruction, so the stored pair keeps level 13 and a level of 14 no
        // longer matches it.
        r.level.game.current_level = c.level;
        r.add(1, c.spawn_id, 255);
        r.m(1).pvars.resize(8);  // the removal check runs whatever the block
        r.tick(1);
        EXPECT_EQ(r.gone(1), c.removed) << c.what;
        // For the objects that stay, state 0 shows that the short block ended the tick before the
        // set-up.
        EXPECT_EQ(r.m(1).state, c.removed ? r.m(1).state : 0) << c.what << ": a short block does nothing else";
    }
    // A destroyed object without a spawn id is not remembered.
    DestructibleLevel r;
    r.add(1, -1, 255);
    r.tick(1);
    r.m(1).state = 2;
    r.tick(1);
    EXPECT_TRUE(r.level.game.destroyed_ids.empty());
}

// ---- Headless ------------------------------------------------------------------------------

// The three objects of the level while scripted hits fall on them: the
// grouped ones are worn down and broken (the second last, raising the story
// flag), the ungrouped one flashes and breaks late; 600 ticks.
struct DestructibleRun {
    DestructibleLevel rig;
    void tick(uint64_t t) {
        // The hero walks from x = 20 to 68 in steps of 0.5, along the objects' own line, and so
        // comes near all three in turn.
        rig.level.hero.position = {f(20.0f + static_cast<float>(t % 97) * 0.5f), f(30.0f), f(5.0f), f(1.0f)};
        // Falls at ticks 10, 55, 100 and 145 and brings 10 down to 0; the one at 190 is above 0
        // and fatal, so slot 1 is gone at 191.
        if (t % 45 == 10) rig.hit(1, f(2.5f), 0x10000, 3);
        // Strengths 2, 0 and 7 at ticks 20, 90 and 160 leave 1; the 5 at tick 230 breaks it, after
        // slot 1. Both kinds carry bit 0x10000.
        if (t % 70 == 20) rig.hit(2, f(static_cast<float>(t % 9)), t % 140 == 20 ? 0x10000 : 0x30000, 4);
        // Every second one has kind 0x4 and does no damage. The eight that count by tick 467 leave
        // a health of 2.
        if (t % 33 == 5) rig.hit(3, f(1.0f), t % 66 == 5 ? 0x10000 : 0x4, 6);
        // 500 % 33 is 5 as well, so the line above has just put a 0x4 record into entry 6. This
        // hit has to come after it to replace it.
        if (t == 500) rig.hit(3, f(50.0f), 0x10000, 6);
        // Slots run in rising order and removed ones are skipped, though the script above goes on
        // writing hits for them.
        for (uint64_t s = 1; s <= 3; ++s)
            if (!rig.gone(s)) rig.tick(s);
    }
};

void destructible_digest(Digest& d, const std::unique_ptr<DestructibleRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    d.add(l.seed);
    for (const MobyRecord& m : l.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.colour, m.damage_slot, m.pvars);
    for (const auto& [level, id] : l.game.destroyed_ids) d.add(level, id);
    d.add(static_cast<uint64_t>(l.game.moby_events.size()), static_cast<uint64_t>(l.rig->log.calls().size()));
    for (const uint8_t s : l.game.story_flags) d.add(s);
}

// A change to the script, to the fields in the digest or to their order moves these values just as
// a change in the object's behaviour does.
const test::GoldenDigests kDestructibleGoldens[] = {
    {"ZidediDestructibles", 600, 0xc4331128fa13cbec,
     {0x2ea3785201a07772, 0x8aab08ac933ff92d, 0x3ecf7e6233d58e78, 0xd31e5083bdd9ab2c, 0xbee0336069679390,
      0xcab3318e89748e50, 0x1ad8cfc77d698ce7, 0x4ad52767f18e8544, 0xfaebe43334f41895, 0x498ea8934191be16,
      0x498ea8934191be16}},
};

TEST(ZidediDestructibleHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DestructibleRun>(); };
    const auto tick = [](std::unique_ptr<DestructibleRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, destructible_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, destructible_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDestructibleGoldens, "ZidediDestructibles", digests));
    // A third run, checked for its outcome: matching digests alone do not say that the objects
    // broke or that the flag rose.
    DestructibleRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    EXPECT_TRUE(run.rig.gone(1));
    EXPECT_TRUE(run.rig.gone(2));
    EXPECT_TRUE(run.rig.gone(3));
    EXPECT_TRUE(run.rig.story_22());
    EXPECT_EQ(run.rig.level.game.destroyed_ids.size(), 3u);
}

}  // namespace
}  // namespace qz::game
