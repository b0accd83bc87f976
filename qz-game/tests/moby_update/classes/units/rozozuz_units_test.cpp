// The level-1 falling drip on the creature arena: its fall and spin, its
// landing on the water (the sound once, the ripple, the splash, the slow
// sinking and the shrinking shadow), a second landing while landed, the
// removing surfaces, its lifetime; a headless run, pinned. The helmet: its
// removal when the item is owned, its pick-up and what it hands over, its
// wait for the scene, its notices; a headless run, pinned.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz_units.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace drip_pv = drip_pvar;

// Names the arena's own test slot. The helmet tests use the same slot, but each rig builds its own
// table, so the two never meet.
constexpr uint64_t kDrip = test::kMe;

// A drip over the pool (x, y 136) at z 9, falling at 0.1 a tick under
// gravity 0.01 with spin 0.2 and 200 ticks to live; free slots for splashes.
struct DripRig : test::ArenaRig {
    // The scale is set to a known 0.25 so that the landing test can tell a scaled splash from a
    // plain one: twice 0.25 is the 0.5 it expects.
    static MobySpawnTemplate splash_template() {
        MobySpawnTemplate t;
        t.scale = f(0.25f);
        return t;
    }
    // Writes every drip field the tests rely on straight into the record and its pvar block, so no
    // spawn code has to run first. The lifetime is taken as signed and stored as its 32-bit
    // pattern, which lets a test pass in a negative count.
    DripRig(float x = 136.0f, float y = 136.0f, int32_t life = 200)
        : ArenaRig(1, test::SyntheticLevelBuilder().dynamic_slots(8).class_template(775, splash_template())) {
        MobyRecord& m = moby(kDrip);
        m.class_id = kDripClass;
        m.state = 1;
        m.position = {f(x), f(y), f(9.0f), f(1.0f)};
        m.shadow_size = f(1.0f);
        m.pvars.assign(drip_pv::kBlock, 0);
        pvar_write_vec4(ctx.table, kDrip, drip_pv::kVelocity, {f(0), f(0), f(-0.1f), f(0)});
        pvar_write_f32(ctx.table, kDrip, drip_pv::kGravity, f(0.01f));
        pvar_write_u32(ctx.table, kDrip, drip_pv::kLifetime, static_cast<uint32_t>(life));
        pvar_write_f32(ctx.table, kDrip, drip_pv::kSpin, f(0.2f));
    }
    float word(uint64_t o) const { return pvar_read_word(ctx.table, kDrip, o).to_host(); }
    uint32_t u32(uint64_t o) const { return pvar_read_u32(ctx.table, kDrip, o); }
    // Removal is judged by state, from kRemovedStatic upwards, because the record itself stays in
    // the table and can still be read after the drip has ended.
    bool gone() { return moby(kDrip).state >= moby_state::kRemovedStatic; }
    // Runs the drip alone, not the rest of the arena. The frame moves on after the update, so the
    // drip sees the frame number from before the step.
    void update() {
        drip_update(ctx, kDrip);
        ++ctx.frame;
    }
    // Counts live records of the splash class across the whole table. Nothing in this rig updates
    // the splashes, so they pile up and the count works as a running total of landings.
    size_t splashes() {
        size_t n = 0;
        for (const MobyRecord& r : ctx.table.records) n += r.class_id == 775 && r.state != moby_state::kFree;
        return n;
    }
};

// Fixes the order inside a tick: gravity goes into the velocity first, and the new velocity then
// moves the drip. From -0.1 the speed becomes -0.11 and z drops by 0.11; moving first would have
// dropped it by only 0.1.
TEST(Drip, FallsAndSpinsUnderItsGravity) {
    DripRig rig;
    rig.update();
    EXPECT_FLOAT_EQ(rig.word(drip_pv::kVelocity + 8), -0.11f);
    EXPECT_FLOAT_EQ(rig.moby(kDrip).position.z.to_host(), 9.0f - 0.11f);
    EXPECT_FLOAT_EQ(rig.moby(kDrip).rotation.x.to_host(), 0.2f);
    EXPECT_EQ(rig.u32(drip_pv::kLifetime), 199u);
    EXPECT_EQ(rig.u32(drip_pv::kLanded), 0u);
    EXPECT_TRUE(rig.game().moby_events.empty());
    DripRig short_block;
    // Cuts the block so that it no longer holds all the drip's fields. The update must then leave
    // the drip where it is instead of reading past the end.
    short_block.moby(kDrip).pvars.resize(28);
    short_block.update();
    EXPECT_EQ(short_block.moby(kDrip).position.z.to_host(), 9.0f) << "a short block: nothing";
}

// The count is lowered before it is tested, so 1 ends in the same tick as 0, while 2 survives one
// tick. The value -3 is stored as a huge unsigned word; that it ends at once shows the count is
// compared as signed.
TEST(Drip, ALifetimeOfZeroOrOneEndsInTheFirstTick) {
    for (int32_t life : {0, 1, -3}) {
        DripRig rig(136, 136, life);
        rig.update();
        EXPECT_TRUE(rig.gone()) << life;
    }
    DripRig two(136, 136, 2);
    two.update();
    EXPECT_FALSE(two.gone());
    two.update();
    EXPECT_TRUE(two.gone());
}

TEST(Drip, LandingOnTheWaterSplashesOnceWithItsSoundAndSinks) {
    DripRig rig;
    // Copies the water by value. Keeping only the pointer could leave the later comparison looking
    // at the same data twice.
    const WaterBodies before = *rig.game().water_state.water_bodies;
    int ticks = 0;
    // The fall after n ticks is 0.1n + 0.005n(n+1): 0.98 after seven and 1.16 after eight, so z 8
    // is crossed on the eighth tick. The limit of 40 only stops a drip that never lands from
    // hanging the test.
    while (rig.u32(drip_pv::kLanded) == 0 && ticks < 40) {
        rig.update();
        ++ticks;
    }
    ASSERT_EQ(rig.u32(drip_pv::kLanded), 1u) << "landed on the surface at z 8";
    ASSERT_FALSE(rig.gone());
    EXPECT_EQ(rig.game().moby_events.size(), 1u);
    EXPECT_EQ(rig.game().moby_events[0].slot, kDrip);
    EXPECT_EQ(rig.game().moby_events[0].class_id, kDripClass);
    EXPECT_EQ(rig.game().moby_events[0].sound, 0);
    EXPECT_EQ(rig.game().moby_events[0].kind, 0u);
    EXPECT_EQ(rig.splashes(), 1u);
    for (const MobyRecord& r : rig.ctx.table.records)
        if (r.class_id == 775 && r.state != moby_state::kFree) {
            EXPECT_EQ(r.scale.to_host(), 0.5f) << "a splash of twice its class's scale";
            EXPECT_EQ(r.position.z.to_host(), 8.0f) << "on the surface hit";
        }
    EXPECT_NE(*rig.game().water_state.water_bodies, before) << "the ripple";
    // Eight ticks off the starting 200 would have left 192, so 119 shows that the landing put a
    // new count in place of the old one.
    EXPECT_EQ(rig.u32(drip_pv::kLifetime), 119u);
    // These are exact comparisons, unlike the tolerant ones around them: the landing sets the
    // values outright, so any change in their last bits fails here.
    EXPECT_EQ(rig.word(drip_pv::kVelocity + 8), -0.025000002f);
    EXPECT_EQ(rig.word(drip_pv::kGravity), 0.00022222225f);
    EXPECT_EQ(rig.word(drip_pv::kSpin), 0.0f);
    EXPECT_FLOAT_EQ(rig.moby(kDrip).shadow_size.to_host(), 0.99f);
    // It sinks slowly.
    const float z = rig.moby(kDrip).position.z.to_host();
    rig.update();
    // The sinking keeps the order used in the fall: the small new gravity is added to the velocity
    // before the move, which is why both numbers appear in one step.
    EXPECT_FLOAT_EQ(rig.moby(kDrip).position.z.to_host(), z - 0.025000002f - 0.00022222225f);
    // Through the surface again while landed: a splash and a new lifetime,
    // no second sound.
    for (int i = 0; i < 20; ++i) rig.update();
    // Lifts the drip just above the surface. By now its speed is about 0.03 a tick, so the next
    // update takes it from 8.01 to about 7.98, through z 8 again.
    rig.moby(kDrip).position.z = f(8.01f);
    rig.update();
    // The first splash is still in the table, so two means exactly one more was made.
    EXPECT_EQ(rig.splashes(), 2u);
    EXPECT_EQ(rig.u32(drip_pv::kLifetime), 119u);
    EXPECT_EQ(rig.game().moby_events.size(), 1u);
    // The pool's floor is a floor surface (flags bit 0): it ends the drip.
    while (!rig.gone()) rig.update();
    EXPECT_EQ(rig.splashes(), 2u);
    EXPECT_LT(rig.moby(kDrip).position.z.to_host(), 4.1f);
    EXPECT_GT(rig.u32(drip_pv::kLifetime), 0u) << "removed before its lifetime ran out";
}

// The drip falls 0.11 and then 0.12, from 8.2 to 7.97, and so lands on its second tick. Without a
// new count the starting lifetime of 5 would remove it on the fifth, so lasting past 100 ticks can
// only come from the landing.
TEST(Drip, ItsLifetimeRunsOutAfterLanding) {
    DripRig rig(136, 136, 5);
    rig.moby(kDrip).position.z = f(8.2f);
    int ticks = 0;
    while (!rig.gone() && ticks < 400) {
        rig.update();
        ++ticks;
    }
    EXPECT_TRUE(rig.gone());
    EXPECT_GT(ticks, 100) << "landing renewed the lifetime";
}

// Headless: a drip over the pool and, each time it is gone, a new one
// along the floor and the pool's edge; 600 ticks, pinned.
struct DripRun {
    DripRig rig;
    // Tests for removal again after the update, so a drip that ends is replaced within the same
    // tick and the digest sees the new one. The replacement first moves on the next tick.
    void tick(uint64_t) {
        if (!rig.gone()) rig.update();
        if (rig.gone()) {
            MobyRecord& m = rig.moby(kDrip);
            m.state = 1;
            // The remainder keeps x between 100 and 169, and the frame at which the last drip
            // ended picks the spot, so a change in one drip's lifetime shifts those that follow.
            const float x = 100.0f + static_cast<float>(rig.ctx.frame % 70);
            m.position = {f(x), f(136.0f), f(9.5f), f(1.0f)};
            pvar_write_vec4(rig.ctx.table, kDrip, drip_pv::kVelocity, {f(0.01f), f(0), f(-0.05f), f(0)});
            pvar_write_u32(rig.ctx.table, kDrip, drip_pv::kLifetime, 90);
            // Must be cleared along with the state, or the new drip's first landing would count as
            // a repeat and add no sound event. Spin, rotation and shadow size are not reset; they
            // carry over from the last drip.
            pvar_write_u32(rig.ctx.table, kDrip, drip_pv::kLanded, 0);
            pvar_write_f32(rig.ctx.table, kDrip, drip_pv::kGravity, f(0.004f));
        }
    }
};

// Adding or dropping a value here changes the digests, so the pinned rows must then be made again.
// The random seed is included so that an extra or missing draw shows up even when the drip itself
// looks the same.
void drip_digest(Digest& d, const std::unique_ptr<DripRun>& r) {
    const MobyRecord& m = r->rig.ctx.table.records[kDrip];
    d.add(m.position, m.rotation, m.pvars, m.state, m.shadow_size, r->rig.ctx.seed);
    d.add(static_cast<uint64_t>(r->rig.ctx.game.moby_events.size()));
    if (r->rig.ctx.game.water_state.water_bodies) d.add(*r->rig.ctx.game.water_state.water_bodies);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kDripGoldens[] = {
    {"Drip", 600, 0x9f81b11bea2e1324,
     {0x120da4b7cde29f6a, 0xaabe0e559b734c7b, 0x42e7c44a2b445724, 0x16b7c11978e267b4, 0xd0cc3dcdfcb4b17a,
      0xb1bf8ada60fd0d40, 0x19895c80d570ff96, 0xb17cc43eab5f47c1, 0xd93b4acd93b0ad5d, 0xc025961b9b2c9145,
      0x5c2fa834468e3ccc}},
};

// Two fresh runs must agree before the pinned rows mean anything. The count of distinct digests
// guards against a run that stands still, which would repeat itself perfectly and prove little.
TEST(DripHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DripRun>(); };
    const auto tick = [](std::unique_ptr<DripRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, drip_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, drip_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDripGoldens, "Drip", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

constexpr uint64_t kHelmet = test::kMe;

// The helmet at (100, 100, 8) with scene 4 and moby 2 (spawn id 77) linked,
// the hero 10 units east; the help table holds every slot unseen.
struct HelmetRig : test::ArenaRig {
    InventoryCopy inventory;
    // Leaves the helmet in state 0, with a pvar block of only 8 bytes and z 8. The first update
    // enlarges the block, raises the helmet and moves it to state 1, so a test that needs it
    // collectable must update once first.
    HelmetRig(int32_t scene = 4, int32_t linked = 2) : ArenaRig(2) {
        MobyRecord& m = moby(kHelmet);
        m.class_id = kHelmetClass;
        m.state = 0;
        m.position = {f(100.0f), f(100.0f), f(8.0f), f(1.0f)};
        m.respawn_group = 9;
        m.pvars.assign(8, 0);
        pvar_write_u32(ctx.table, kHelmet, helmet_pvar::kScene, static_cast<uint32_t>(scene));
        pvar_write_u32(ctx.table, kHelmet, helmet_pvar::kLinked, static_cast<uint32_t>(linked));
        moby(2).spawn_id = 77;
        moby(2).respawn_group = 255;
        // The context points into this rig, so a copied or moved rig would still point at the old
        // one's inventory. Build each rig in place.
        ctx.inventory = &inventory;
        ctx.hero.position = {f(110.0f), f(100.0f), f(8.0f), f(1.0f)};
        ctx.hero.health = 4;
        game().owned_items.assign(37, 0);
        game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
    }
    void update() {
        helmet_update(ctx, kHelmet);
        ++ctx.frame;
    }
    bool gone() { return moby(kHelmet).state >= moby_state::kRemovedStatic; }
    // Looks the text up without inserting it, so asking for a notice that was never raised gives 0
    // and leaves the counters as they were.
    uint64_t notices(const char* text) {
        const auto it = game().named_counters.find(text);
        return it == game().named_counters.end() ? 0 : it->second;
    }
    void hero_at(float x, float y, float z) { ctx.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
};

TEST(Helmet, ItIsRemovedAtOnceWhenTheItemIsOwned) {
    HelmetRig rig;
    rig.inventory.bytes[7] = 1;
    rig.update();
    EXPECT_TRUE(rig.gone());
    EXPECT_TRUE(rig.game().flow_requests.empty());
    HelmetRig other;
    // Sets the entries on both sides of 7, so reading the inventory one place off would remove
    // this helmet and fail the test.
    other.inventory.bytes[6] = 1;
    other.inventory.bytes[8] = 1;
    other.update();
    EXPECT_FALSE(other.gone());
    EXPECT_EQ(other.moby(kHelmet).state, 1);
    EXPECT_EQ(other.moby(kHelmet).position.z.to_host(), 9.0f) << "raised by one";
    EXPECT_EQ(other.moby(kHelmet).pvars.size(), helmet_pvar::kBlock);
    EXPECT_FLOAT_EQ(other.moby(kHelmet).rotation.z.to_host(), 0.026179941f);
}

TEST(Helmet, ItTurnsByADegreeAndAHalfATickWrappedIntoAHalfTurn) {
    HelmetRig rig;
    rig.moby(kHelmet).rotation.z = f(3.13f);
    rig.update();
    // 3.13 plus a step of 0.02618 is about 3.156, just over half a turn, so a full turn is taken
    // off and the result is about -3.127.
    EXPECT_FLOAT_EQ(rig.moby(kHelmet).rotation.z.to_host(), 3.13f + 0.026179941f - 2.0f * 3.1415927f);
    // At one and a half degrees a tick, 240 ticks make a full turn, so the angle has to cross the
    // wrap point again.
    for (int i = 0; i < 240; ++i) rig.update();
    const float a = rig.moby(kHelmet).rotation.z.to_host();
    EXPECT_LE(a, 3.1415927f);
    EXPECT_GE(a, -3.1415927f);
}

struct HelmetReachRow {
    float x, y, z;
    int32_t health;
    bool collected;
};

// Brackets the reach around the raised helmet at z 9: horizontally 2.9 is inside and 3.1 outside,
// vertically 1.95 is inside and 2.05 outside, above and below alike. The diagonal rows show that
// the horizontal reach is round: 2.2 on both axes is 3.11 away and misses, though each axis alone
// would pass.
TEST(Helmet, TheHeroCollectsItWithinReachAndAlive) {
    const HelmetReachRow rows[] = {
        {102.9f, 100.0f, 9.0f, 4, true},   {100.0f, 97.2f, 9.0f, 1, true},   {102.0f, 102.0f, 9.0f, 4, true},
        {103.1f, 100.0f, 9.0f, 4, false},  {102.2f, 102.2f, 9.0f, 4, false}, {100.0f, 100.0f, 10.95f, 4, true},
        {100.0f, 100.0f, 11.05f, 4, false}, {100.0f, 100.0f, 7.05f, 4, true}, {100.0f, 100.0f, 6.95f, 4, false},
        {100.0f, 100.0f, 9.0f, 0, false},
    };
    for (const HelmetReachRow& r : rows) {
        HelmetRig rig;
        // Starts the helmet while the hero is still 10 units away, so the pick-up can only happen
        // in the second update, at the row's position.
        rig.update();
        rig.hero_at(r.x, r.y, r.z);
        rig.ctx.hero.health = r.health;
        rig.update();
        EXPECT_EQ(rig.moby(kHelmet).state, r.collected ? 2 : 1) << r.x << " " << r.y << " " << r.z << " " << r.health;
        EXPECT_EQ(rig.moby(kHelmet).flags & 0x41, r.collected ? 0x41 : 0);
        EXPECT_EQ(rig.game().flow_requests.size(), r.collected ? 1u : 0u);
        if (r.collected) {
            EXPECT_EQ(rig.game().flow_requests[0].kind, 0u);
            EXPECT_EQ(rig.game().flow_requests[0].extra, 4u) << "scene 4";
            EXPECT_EQ(rig.game().flow_mode, 2);
        }
    }
}

TEST(Helmet, CollectedItWaitsForTheSceneThenHandsTheItemOver) {
    HelmetRig rig;
    rig.game().item_texts.assign(45, -1);
    rig.game().item_texts[7] = 4107;
    rig.update();
    rig.hero_at(100.5f, 100.0f, 9.0f);
    rig.update();
    ASSERT_EQ(rig.moby(kHelmet).state, 2);
    // The hero stays within reach all this time, so this also shows that a waiting helmet is not
    // collected a second time.
    for (int i = 0; i < 30; ++i) rig.update();
    EXPECT_EQ(rig.moby(kHelmet).state, 2) << "held while the scene is pending";
    EXPECT_TRUE(rig.game().item_events.empty());
    // Stands in for the scene's end: the helmet only looks at the mode, and the next update does
    // the whole hand-over in one tick.
    rig.game().flow_mode = 0;
    rig.update();
    EXPECT_EQ(rig.moby(kHelmet).state, 3);
    // A reference, not a copy, so the checks after the last update see the request added by the
    // removal.
    const GameState& g = rig.game();
    EXPECT_EQ(g.timed_text.serial, 2u) << "two texts: 9002, then the item's";
    EXPECT_EQ(g.timed_text.text_id, 4107u);
    EXPECT_EQ(g.timed_text.frames, 300u);
    EXPECT_EQ(g.owned_items[7], 1);
    ASSERT_EQ(g.item_events.size(), 1u);
    EXPECT_EQ(g.item_events[0], (ItemEvent{262, 7}));
    EXPECT_EQ(g.help_state.reset_word, 9000) << "the help message for slot 52";
    EXPECT_EQ(g.help_state.pending_index, 52u);
    EXPECT_EQ(g.respawn_ids.at(77), 1) << "the linked moby's spawn id marked";
    ASSERT_EQ(g.flow_requests.size(), 2u);
    EXPECT_EQ(g.flow_requests[1].kind, 2u);
    EXPECT_EQ(g.flow_requests[1].value, 9) << "its mission";
    ASSERT_TRUE(g.hero_snapshot_cache.has_value());
    // The rig advances the frame after each update, so the hand-over ran at one less than the
    // present number.
    EXPECT_EQ(g.hero_snapshot_cache->first, rig.ctx.frame - 1) << "stamped with the frame";
    EXPECT_EQ(g.hero_snapshot_cache->second.override_pair, (std::array<uint32_t, 2>{1, 7}));
    EXPECT_EQ(rig.notices(kHelmetNoScene) + rig.notices(kHelmetNoLink), 0u);
    rig.update();
    EXPECT_TRUE(rig.gone());
    ASSERT_EQ(g.flow_requests.size(), 3u);
    EXPECT_EQ(g.flow_requests[2].kind, 5u);
}

// One hand-over case: the inputs come first, from alternate to group, then the results expected
// after pick-up and the end of the scene.
struct HelmetHandOverRow {
    // Non-zero makes the helmet use entry 44 of the item texts instead of entry 7; the owned flag
    // set is still entry 7.
    uint8_t alternate;
    std::vector<int32_t> texts;
    size_t owned;       // the item-flag list's length
    uint16_t seen;      // help slot 52
    // The helmet's respawn group. With 255 the hand-over adds no flow request, and only the one
    // made at pick-up remains.
    uint8_t group;
    uint32_t serial;    // the text counter after
    uint32_t text;
    uint8_t flag;       // entry 7 after, when the list holds it
    int16_t help;       // the pending help id
    size_t requests;    // flow requests after the hand-over
};

TEST(Helmet, WhatItHandsOverByTheItemTextsTheFlagsAndTheHelp) {
    std::vector<int32_t> texts(45, -1);
    texts[7] = 70;
    texts[44] = 440;
    // Rows three to five are the ways to have no item text: an empty list, a list of 44 that ends
    // just before entry 44, and an entry of -1. Text 9002 then stays up. The fourth row also shows
    // that a missing entry 44 does not fall back to entry 7. The last row's list of 7 flags has no
    // entry 7 and must stay untouched.
    const HelmetHandOverRow rows[] = {
        {0, texts, 37, 0, 9, 2, 70, 1, 9000, 2},
        {1, texts, 37, 0, 9, 2, 440, 1, 9000, 2},
        {0, {}, 37, 0, 9, 1, 9002, 1, 9000, 2},
        {1, std::vector<int32_t>(44, 5), 37, 0, 9, 1, 9002, 1, 9000, 2},
        {0, std::vector<int32_t>(8, -1), 8, 1, 255, 1, 9002, 1, -1, 1},
        {0, texts, 7, 0xFFFF, 9, 2, 70, 0, -1, 2},
    };
    for (const HelmetHandOverRow& r : rows) {
        HelmetRig rig;
        rig.ctx.hero.alternate_item = r.alternate;
        rig.game().item_texts = r.texts;
        rig.game().owned_items.assign(r.owned, 0);
        // Any non-zero value counts as seen and holds the help message back. The rows try 1 and
        // 0xFFFF, which becomes -1 in the signed field.
        set_hint_slot_record(rig.game().help_state, 52, {0, int16_t(r.seen), 0});  // the helmet's help slot
        rig.moby(kHelmet).respawn_group = r.group;
        rig.update();
        rig.hero_at(100.0f, 100.0f, 9.0f);
        rig.update();
        rig.game().flow_mode = 0;
        rig.update();
        const GameState& g = rig.game();
        const std::string row = std::to_string(r.alternate) + " " + std::to_string(r.texts.size());
        EXPECT_EQ(g.timed_text.serial, r.serial) << row;
        EXPECT_EQ(g.timed_text.text_id, r.text) << row;
        // The time belongs to the text shown last: 300 frames when the item's text replaced 9002,
        // 180 when 9002 is still up.
        EXPECT_EQ(g.timed_text.frames, r.serial == 2 ? 300u : 180u) << row;
        if (r.owned > 7) {
            EXPECT_EQ(g.owned_items[7], r.flag) << row;
        } else {
            EXPECT_EQ(g.owned_items, std::vector<uint8_t>(r.owned, 0)) << row;
        }
        EXPECT_EQ(g.help_state.reset_word, r.help) << row;
        EXPECT_EQ(g.flow_requests.size(), r.requests) << row;
        EXPECT_EQ(g.item_events.size(), 1u);
    }
    // The item's text time scales with the frame-time factor.
    HelmetRig half;
    half.game().frame_time_factor = f(0.5f);
    half.game().item_texts = texts;
    half.update();
    half.hero_at(100.0f, 100.0f, 9.0f);
    half.update();
    half.game().flow_mode = 0;
    half.update();
    // 300 frames times 0.5.
    EXPECT_EQ(half.game().timed_text.frames, 150u);
}

TEST(Helmet, WithoutASceneOrALinkedMobyItIsCollectedAndCountsItsNotices) {
    // Two negative links and one far beyond the table's end: all must be refused before they are
    // used as a slot number.
    for (int32_t linked : {-1, -7, 1 << 20}) {
        HelmetRig rig(-1, linked);
        rig.update();
        EXPECT_EQ(rig.notices(kHelmetNoScene), 1u) << "one at start";
        rig.hero_at(100.0f, 100.0f, 9.0f);
        rig.update();
        EXPECT_EQ(rig.notices(kHelmetNoScene), 2u) << "and one at pick-up";
        EXPECT_EQ(rig.moby(kHelmet).state, 2);
        EXPECT_TRUE(rig.game().flow_requests.empty()) << "no scene requested";
        // The mode is not touched here, unlike in the tests with a scene, yet one update is enough
        // for the hand-over.
        rig.update();
        EXPECT_EQ(rig.moby(kHelmet).state, 3) << "no scene to wait for";
        EXPECT_EQ(rig.notices(kHelmetNoLink), 1u) << linked;
        EXPECT_TRUE(rig.game().respawn_ids.empty());
    }
    // A scene of -2 is no scene either, though only -1 raises the notice.
    HelmetRig other(-2);
    other.update();
    other.hero_at(100.0f, 100.0f, 9.0f);
    other.update();
    EXPECT_EQ(other.notices(kHelmetNoScene), 1u);
    EXPECT_TRUE(other.game().flow_requests.empty());
}

TEST(Helmet, ALevelFlowRequestOfKindZeroKeepsItWaiting) {
    HelmetRig rig;
    rig.update();
    rig.hero_at(100.0f, 100.0f, 9.0f);
    rig.update();
    rig.game().flow_mode = 0;
    // No update runs between the two writes, so the helmet never sees the 0. It cannot tell whose
    // request holds the mode and goes on waiting.
    rig.game().flow_mode = 2;  // a kind-0 request queued meanwhile
    for (int i = 0; i < 100; ++i) rig.update();
    EXPECT_EQ(rig.moby(kHelmet).state, 2);
    EXPECT_TRUE(rig.game().item_events.empty());
}

// Headless: the helmet on the arena with the hero walking a circle through
// it; once it is gone, a new one, the scene's pending mode ending 40 ticks
// after each pick-up.
struct HelmetRun {
    HelmetRig rig;
    // The tick at which state 2 was first seen, with 0 meaning that no pick-up is being timed.
    uint64_t picked = 0;
    void tick(uint64_t t) {
        const float a = static_cast<float>(t) * 0.05f;
        rig.hero_at(100.0f + 4.0f * std::cos(a), 100.0f + 3.0f * std::sin(a), 8.5f + static_cast<float>(t % 5) * 0.4f);
        // The hero is dead for ticks 400 to 499 of the 600, so the run also covers a stretch in
        // which nothing can be collected.
        rig.ctx.hero.health = (t / 100) % 5 == 4 ? 0 : 4;
        if (rig.moby(kHelmet).state == 2 && picked == 0) picked = t;
        if (picked != 0 && t > picked + 40) {
            // Done before the update, so the helmet leaves state 2 in this same tick. Were the
            // mode cleared after it, the next tick would find state 2 with the timer at 0 and time
            // the same pick-up again.
            rig.game().flow_mode = 0;
            picked = 0;
        }
        if (rig.gone()) {
            rig.moby(kHelmet).state = 0;
            rig.moby(kHelmet).flags = 0;
            // The start of each life raises the helmet by one, so without this every new one would
            // begin a unit higher.
            rig.moby(kHelmet).position.z = f(8.0f);
        }
        rig.update();
    }
};

// Events and requests go in by number only, so a change in their contents alone would not show
// here; the tests above check those.
void helmet_digest(Digest& d, const std::unique_ptr<HelmetRun>& r) {
    const MobyRecord& m = r->rig.ctx.table.records[kHelmet];
    const GameState& g = r->rig.ctx.game;
    d.add(m.position, m.rotation, m.pvars, m.state, m.flags, r->rig.ctx.seed);
    d.add(g.timed_text.serial, g.timed_text.text_id, g.timed_text.frames, static_cast<uint64_t>(g.item_events.size()), static_cast<uint64_t>(g.flow_requests.size()),
          g.owned_items);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kHelmetGoldens[] = {
    {"Helmet", 600, 0x3b94842774e32cfb,
     {0x2d55a7b6651122ab, 0xc80eebb1bb5ec56d, 0x15a8a9588061b315, 0x5b008a7860884c4f, 0xc44347102eaf6fa1,
      0xf0186195828f0674, 0xa46df3d5a7eb2460, 0x61f4b3b3996cc4ff, 0x5082c539e5972910, 0x8b7e117896ed2d7e,
      0xd8ca3a8a17acdf2a}},
};

// The floor on distinct digests is lower than the drip's, but serves the same end: a run that
// stops changing must fail.
TEST(HelmetHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HelmetRun>(); };
    const auto tick = [](std::unique_ptr<HelmetRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, helmet_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, helmet_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kHelmetGoldens, "Helmet", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
