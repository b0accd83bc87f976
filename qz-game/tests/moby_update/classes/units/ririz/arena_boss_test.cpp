// The arena boss on the unit arena: its set-up, the start of the fight, the
// stage floors and the attackers' damage scaling, the stage change, the
// deaths (forced, silent, with and without the reward), the gone state, the
// two reactions on linked mobys, and a whole fight pinned tick by tick.
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss_moves.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace fbp = arena_boss_pvar;
namespace fbs = arena_boss_state;

// Drives the arena boss through a fixture whose moby rows are fixed: 1 to 8 are the cast, and row
// 9 is borrowed as an attacker or a decoy. FightArena builds the dormant scene, FightReady plays
// it on to the approach, and FightRun scripts a whole fight over both crawlers and the boss. The
// boss reads its surroundings from indices in its own pvar block, so the block must be filled
// before the first update. Hits go into the damage table and show only after the next update, so
// the tests strike first, tick, and then read the block back.
constexpr uint64_t kFightBoss = 1, kFightLinkA = 2, kFightLinkB = 3, kFightSwitch = 4;
constexpr uint64_t kFightHeldA = 5, kFightHeldB = 6, kFightCrawlers[] = {7, 8};
// An index into the path table. The constructor appends the square at the end, so this holds only
// while the base fixture has put exactly two paths there before it.
constexpr int32_t kFightArena = 2;  // the square 100..120 (solid)
// These numbers go both into group() and into the boss's block. The two uses must agree, or the
// boss looks up a group without the mobys placed here.
constexpr uint8_t kFightHeldGroup = 5, kFightCrawlerGroup = 6, kFightSwitchGroup = 7;

// The boss in state 0 at (118, 110, 8), its arena the square 100..120, its
// links (a moby in state 6 and one in state 2, each with a 64-byte block),
// a class-367 switch, two held mobys and two dormant crawlers in their
// groups, the cuboid 1 (at (90, 90, 8)) for the hero's place; the hero
// outside at (150, 150).
struct FightArena : test::UnitArena {
    FightArena() : UnitArena(10) {
        animated(kArenaBossClass, 12, 20);
        animated(kCrawlerClass, 8, 20);
        const auto solid = [](float x, float y) { return creature_host::point(x, y, 8, 1); };
        // The first corner is repeated to close the square, so the path has five points, the count
        // the tests expect after set-up and again when the scene hands the path back.
        game().path_table.push_back({solid(100, 100), solid(120, 100), solid(120, 120), solid(100, 120), solid(100, 100)});
        MobyRecord& b = moby(kFightBoss);
        b.class_id = kArenaBossClass;
        b.state = fbs::kInit;
        b.always_active = 1;
        place(kFightBoss, 118, 110, 8);
        // Cleared, then given ones on the diagonal: the identity matrix.
        b.matrix = {};
        b.matrix[0] = b.matrix[5] = b.matrix[10] = b.matrix[15] = formats::ps2::kOne;
        b.pvars.assign(0x100, 0);  // grown by the update
        // The block must have its full length before the writes below, which go to offsets inside
        // it.
        pvar_ensure(kArenaBossBlock);
        i(fbp::kArenaPath, kFightArena);
        i(fbp::kCrawlerGroup, kFightCrawlerGroup);
        i(fbp::kHeldGroup, kFightHeldGroup);
        i(fbp::kCuboid, test::kUnitCuboidB);
        i(fbp::kLinkA, int32_t(kFightLinkA));
        i(fbp::kLinkB, int32_t(kFightLinkB));
        i(fbp::kSwitchGroup, kFightSwitchGroup);
        // 64 bytes is the least the reactions accept: with 63 they leave the link untouched.
        for (uint64_t r : {kFightLinkA, kFightLinkB}) {
            moby(r).class_id = 300;
            moby(r).pvars.assign(64, 0);
        }
        // Reaction a acts on a moby in state 2 and reaction b on one in state 6, so each link
        // answers to one of them only.
        moby(kFightLinkA).state = 2;
        moby(kFightLinkB).state = 6;
        moby(kFightSwitch).class_id = kArenaSwitchClass;
        moby(kFightSwitch).state = 1;
        // Long enough for the word at 0x28 that the start test reads back, which ends at byte 44.
        moby(kFightSwitch).pvars.assign(48, 0);
        group(kFightSwitchGroup, {kFightSwitch});
        for (uint64_t r : {kFightHeldA, kFightHeldB}) {
            moby(r).class_id = 300;
            moby(r).state = 1;
            place(r, 104, 104 + float(r), 8);
        }
        group(kFightHeldGroup, {kFightHeldA, kFightHeldB});
        // They stand at x 111 and 112, inside the square, since the row number is added to 104.
        for (uint64_t c : kFightCrawlers) {
            MobyRecord& m = moby(c);
            place(c, 104 + float(c), 112, 8);
            m.class_id = kCrawlerClass;
            m.state = crawler_state::kStartUp;
            m.matrix = {};
            m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
            m.pvars.assign(kCrawlerBlock, 0);
            for (uint64_t at : {0x1ec, 0x1f4, 0x1f8, 0x204}) pvar_write_u32(ctx.table, c, at, 0xffffffffu);
            pvar_write_f32(ctx.table, c, crawler_pvar::kHealth, test::f32(1.0f));
            pvar_write_u16(ctx.table, c, crawler_pvar::kDormant, 1);
            // One update takes the crawler out of its start-up state. The dormant mark has to be
            // written before it, so that the boss finds sleeping crawlers to drop in its wave.
            ririz_crawler_update(ctx, c);
        }
        group(kFightCrawlerGroup, {kFightCrawlers[0], kFightCrawlers[1]});
        // A fixed seed makes the random draws the same on each run, which the pinned digests
        // depend on.
        ctx.seed = 0xF16u;
    }
    // The resize keeps the bytes already in the block and fills the added ones with zero.
    void pvar_ensure(uint64_t n) { moby(kFightBoss).pvars.resize(n, 0); }
    // Stores the bit pattern, so a negative number survives the trip: -1 is written as 0xffffffff
    // and get_i turns it back into -1.
    void i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kFightBoss, at, static_cast<uint32_t>(v)); }
    int32_t get_i(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(ctx.table, kFightBoss, at)); }
    float get_f(uint64_t at) { return pvar_read_word(ctx.table, kFightBoss, at).to_host(); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kFightBoss, at, test::f32(v)); }
    MobyRecord& boss() { return moby(kFightBoss); }
    // One boss tick. The state is looked at after the update because that update may have removed
    // the boss, and a removed one gets no animation step. The frame counter moves on in both
    // cases.
    void update() {
        arena_boss_update(ctx, kFightBoss);
        if (boss().state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kFightBoss);
        ++ctx.frame;
    }
    // Ticks until the boss reaches the state (at most n); false when it does not.
    bool run_until(uint8_t state, int n) {
        for (int k = 0; k < n; ++k) {
            if (boss().state == state) return true;
            update();
        }
        return boss().state == state;
    }
    // A hit of the attacker (source kind 1 and its class) or of the hero (kind 0).
    void strike(float strength, std::optional<uint16_t> attacker_class = std::nullopt) {
        HitTemplate hit;
        hit.hit_kind = 0x10000;
        hit.strength = test::f32(strength);
        if (attacker_class) {
            moby(9).class_id = *attacker_class;
            moby(9).state = 1;
            hit.source_kind = 1;
            hit.source = 9;
        }
        damage_submit(ctx.table, game().damage_table, kFightBoss, hit);
    }
};

TEST(ArenaBoss, SetUpHidesItAboveHomeOrRemovesADefeatedOne) {
    struct Case {
        const char* what;
        bool defeated, item;
        bool removed;
    };
    const Case cases[] = {
        {"a first visit", false, false, false},
        {"defeated before", true, false, true},
        {"defeated, the hero owns item 29", true, true, false},
    };
    // Each case gets a fresh fixture, since set-up happens once, on the first update.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FightArena r;
        // Byte 35 is the mark the boss's death leaves behind, as the deaths test checks. The comma
        // joins both assignments into one statement, so the if governs the pair.
        if (c.defeated) r.game().level_bytes.assign(40, 0), r.game().level_bytes[35] = 1;
        if (c.item) r.game().owned_items.assign(37, 0), r.game().owned_items[29] = 1;
        r.update();
        // A removed boss has no set-up to look at, so the remaining checks are skipped.
        if (c.removed) {
            EXPECT_TRUE(r.gone(kFightBoss));
            continue;
        }
        const MobyRecord& b = r.boss();
        EXPECT_EQ(int(b.state), int(fbs::kDormant));
        EXPECT_EQ(r.get_f(fbp::kHealth), 30.0f);
        // Raised 17.5 above its home height of 8; the drop later brings it back down to 8.
        EXPECT_EQ(b.position.z.to_host(), 25.5f);
        // The mask picks three bits: 1 (hidden) and 0x4000 must be set, and 0x1000 (a target) must
        // be clear. The start of the fight swaps the first and the last.
        EXPECT_EQ(b.flags & 0x5001, 0x4001);
        EXPECT_EQ(b.kept_in_grid, 0);
        EXPECT_EQ(r.get_i(fbp::kPathCount), 5);
        // The centre halfway from point 0 to point 2, the orbit the way to it.
        // (The orbit is the centre's fourth word.)
        EXPECT_EQ(r.get_f(fbp::kCentre), 110.0f);
        EXPECT_EQ(r.get_f(fbp::kCentre + 4), 110.0f);
        EXPECT_EQ(r.get_f(fbp::kCentre + 8), 8.0f);
        // Home is at x 118 and the centre at x 110, with the same y, so the distance is 8. That it
        // equals the height checked just before is chance.
        EXPECT_EQ(r.get_f(fbp::kOrbit), 8.0f);
        // The held mobys began in state 1 and visible; set-up parks them in state 18 with the
        // hidden bit on.
        for (uint64_t m : {kFightHeldA, kFightHeldB}) {
            EXPECT_EQ(r.moby(m).state, 18);
            EXPECT_EQ(r.moby(m).flags & 1, 1);
        }
    }
}

TEST(ArenaBoss, TheFightStartsWhenTheHeroEntersTheArena) {
    FightArena r;
    r.update();
    for (int k = 0; k < 20; ++k) r.update();
    EXPECT_EQ(int(r.boss().state), int(fbs::kDormant)) << "the hero outside: it waits";
    // Two units from the arena's centre, well within the square.
    r.hero_at(110, 108);
    r.update();
    EXPECT_EQ(r.get_i(fbp::kFading), 1) << "a fade-out first";
    // The fight itself opens only after the fade, so the drop is awaited and not expected on the
    // next tick.
    ASSERT_TRUE(r.run_until(fbs::kDrop, 40));
    EXPECT_EQ(r.boss().flags & 0x1001, 0x1000) << "shown, a target";
    EXPECT_EQ(int(r.moby(kFightLinkB).state), 8) << "reaction b on the link in state 6";
    EXPECT_EQ(int(r.moby(kFightLinkA).state), 2) << "reaction b needs state 6";
    EXPECT_EQ(r.moby(kFightLinkA).scene_state, 1) << "its signal byte set all the same";
    EXPECT_EQ(r.moby(kFightSwitch).state, 2);
    EXPECT_EQ(pvar_read_word(r.ctx.table, kFightSwitch, 0x28).to_host(), 1.0f);
    // The path is emptied while the scene runs and must be restored afterwards, which the size
    // check further down confirms.
    EXPECT_TRUE(r.game().path_table[size_t(kFightArena)].empty()) << "the scene holds the arena path";
    // A decoy in the arena drawing its search: no fight.
    FightArena d;
    d.update();
    d.hero_at(110, 108);
    d.place(9, 112, 110, 8);
    d.moby(9).class_id = 203;
    d.moby(9).state = 3;
    // As many ticks as the undisturbed arena was allowed for reaching its drop, so a fight that
    // was going to start would have shown.
    for (int k = 0; k < 40; ++k) d.update();
    EXPECT_EQ(int(d.boss().state), int(fbs::kDormant));
    EXPECT_EQ(d.get_i(fbp::kTarget), 10);
    // It drops to its home point, the camera swings round, the fight begins.
    ASSERT_TRUE(r.run_until(fbs::kApproach, 1500));
    EXPECT_NEAR(r.boss().position.z.to_host(), 8.0f, 1e-4f);
    EXPECT_EQ(r.game().path_table[size_t(kFightArena)].size(), 5u) << "given back at the scene's end";
    EXPECT_EQ(r.get_i(fbp::kFight), 1);
}

// A boss ready to fight: dropped and in the approach, the fade-in done.
struct FightReady : FightArena {
    // The hero is inside before the first update, so there is no dormant wait. The result of
    // run_until is dropped because a constructor cannot use the ASSERT macros; a test that depends
    // on the approach can assert the state itself.
    FightReady() {
        hero_at(110, 108);
        update();
        run_until(fbs::kApproach, 2000);
    }
};

TEST(ArenaBoss, TheStageFloorsHoldTheHealthAndAttackersScale) {
    // The damage of a plain hit of strength 4 (the hero's, never scaled).
    FightReady plain;
    ASSERT_EQ(int(plain.boss().state), int(fbs::kApproach));
    // At 29 the hit stays well above the floor at 20, so the loss measured is the full damage.
    plain.set_f(fbp::kHealth, 29.0f);
    plain.strike(4.0f);
    plain.update();
    const float d = 29.0f - plain.get_f(fbp::kHealth);
    // With a damage of zero the scaled cases below would expect no change and prove nothing.
    ASSERT_GT(d, 0.0f);
    struct Case {
        const char* what;
        float before, strength;
        std::optional<uint16_t> attacker;
        float after;
        bool floor;
    };
    // For class 305 the expected loss is 0.5 * 0.666 = 0.333, so 29 becomes 28.667. In the floor
    // rows the health ends on the floor itself: from 20.5 even strength 48 stops at 20 and does
    // not go on to 10.
    const Case cases[] = {
        {"a crawler's hit: 1.5 times", 29.0f, 4.0f, uint16_t{kCrawlerClass}, 29.0f - d * 1.5f, false},
        {"class 176: 1.5 times", 29.0f, 4.0f, uint16_t{176}, 29.0f - d * 1.5f, false},
        // Class 305's damage comes from its damage class (0.5 here), then 0.666 of it.
        {"class 305: 0.666 times", 29.0f, 4.0f, uint16_t{305}, 29.0f - 0.5f * 0.666f, false},
        {"another class: as it is", 29.0f, 4.0f, uint16_t{300}, 29.0f - d, false},
        {"across 20: held at 20", 20.5f, 4.0f, std::nullopt, 20.0f, true},
        {"across 20 and 10 at once: 20 only", 20.5f, 48.0f, std::nullopt, 20.0f, true},
        {"across 10", 10.2f, 4.0f, std::nullopt, 10.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new boss for each case, because reaching a floor starts a fade and a stage change that
        // would spill into the next one.
        FightReady r;
        r.set_f(fbp::kHealth, c.before);
        r.strike(c.strength, c.attacker);
        r.update();
        EXPECT_NEAR(r.get_f(fbp::kHealth), c.after, 1e-5f);
        // Holding at a floor starts the fade-out in the same update; an ordinary hit must not.
        EXPECT_EQ(r.get_i(fbp::kFading), c.floor ? 1 : 0);
        if (c.floor) {
            EXPECT_EQ(r.get_f(fbp::kFloor), c.after);
        }
    }
    // While the fade-out runs, further hits cannot pass the floor; at its end
    // the stage changes: 19.9 at home, the first scene, the crawler wave.
    FightReady r;
    r.set_f(fbp::kHealth, 20.5f);
    // Moved off its home point, so that finding it at x 118 later shows the stage change put it
    // back.
    r.place(kFightBoss, 112, 106, 8);
    r.strike(4.0f);
    r.update();
    r.update();
    // Comes two ticks into the fade. Unheld, it would take the health far below 20.
    r.strike(40.0f);
    r.update();
    EXPECT_EQ(r.get_f(fbp::kHealth), 20.0f);
    ASSERT_TRUE(r.run_until(fbs::kScene1, 40));
    // The stage change leaves the health 0.1 under the floor that held it.
    EXPECT_NEAR(r.get_f(fbp::kHealth), 19.9f, 1e-6f);
    EXPECT_EQ(r.boss().position.x.to_host(), 118.0f) << "back at home";
    EXPECT_EQ(r.get_i(fbp::kFading), 0);
    ASSERT_TRUE(r.run_until(fbs::kCrawlerWave, 2000));
    // The dormant crawlers were dropped on the scene.
    for (uint64_t c : kFightCrawlers) EXPECT_NE(int(r.moby(c).state), int(crawler_state::kDormant)) << c;
}

TEST(ArenaBoss, TheSecondStagePutsTheHeroAtTheCuboid) {
    FightReady r;
    r.set_f(fbp::kHealth, 10.2f);
    r.strike(4.0f);
    r.update();
    // The blow is held at 10 first; the step to 9.9 comes with the scene, after the fade.
    ASSERT_TRUE(r.run_until(fbs::kScene2, 40));
    EXPECT_NEAR(r.get_f(fbp::kHealth), 9.9f, 1e-6f);
    // The snapshot of the stage change's tick.
    ASSERT_TRUE(r.game().hero_snapshot_cache.has_value());
    // Searches the whole list, so the order of the overrides does not matter.
    bool placed = false;
    for (const HeroOverride& o : r.game().hero_snapshot_cache->second.overrides)
        placed = placed || (o.kind == 1 && o.word_arg == 114);
    EXPECT_TRUE(placed);
    bool scene = false;
    for (const SceneRequest& q : r.game().scene_requests) scene = scene || q.code == scene_kind::kPlacement;
    EXPECT_TRUE(scene) << "with the camera's reset";
    // Facing the cuboid (at (90, 90)) from home (118, 110).
    EXPECT_NEAR(r.boss().rotation.z.to_host(), std::atan2(-20.0f, -28.0f), 1e-5f);
}

TEST(ArenaBoss, DeathsForcedSilentAndRewarded) {
    struct Case {
        const char* what;
        uint8_t hit_mode;
        bool item_used, flag_set;
        bool rewarded;
    };
    // Mode 1 is a kill by a real hit and is never written to the block; 2 and 3 are written to it
    // as forced deaths. The used item and the set flag each cancel the reward without cancelling
    // the death.
    const Case cases[] = {
        {"killed: the reward", 1, false, false, true},
        {"another item's button used: no reward", 1, true, false, false},
        {"story flag 10 already set", 1, false, true, false},
        {"forced", 3, false, false, true},
        {"forced, silent", 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FightReady r;
        ASSERT_EQ(int(r.boss().state), int(fbs::kApproach));
        // The button is down for one tick only. The boss has to remember it in its block, as the
        // death comes after the release.
        if (c.item_used) {
            r.ctx.hero.current_item_id = 3;
            r.ctx.hero.input.pad.buttons = 0x20;
            r.update();
            r.ctx.hero.input.pad.buttons = 0;
            EXPECT_EQ(r.get_i(fbp::kItemUsed), 1);
        }
        if (c.flag_set) r.game().story_flags.assign(32, 0), r.game().story_flags[10] = 1;
        // Taken before the blow, so that a message sent by the death shows as a change of the
        // number.
        const int32_t seq = r.game().message_seq;
        if (c.hit_mode == 1) {
            // Below both stage floors, so nothing holds the health up and the blow can kill.
            r.set_f(fbp::kHealth, 5.0f);
            r.strike(60.0f);
        } else {
            pvar_write_u8(r.ctx.table, kFightBoss, fbp::kHitMode, c.hit_mode);
        }
        r.update();
        // The silent death is left out because it need not be seen in the dying state; the wait
        // for the gone state covers it.
        if (c.hit_mode != 2) {
            EXPECT_EQ(int(r.boss().state), int(fbs::kDying));
        }
        // Was 1 during the fight; -1 marks it as over in each kind of death.
        EXPECT_EQ(r.get_i(fbp::kFight), -1);
        if (c.hit_mode == 1) {
            // The restart point: the cuboid's centre (90, 90, 8) and its angles.
            const RestartRecord& rp = r.game().restart_record;
            EXPECT_EQ(rp.set, 1);
            EXPECT_EQ(rp.position, (std::array<Ps2Float, 3>{test::f32(90), test::f32(90), test::f32(8)}));
        }
        ASSERT_TRUE(r.run_until(fbs::kGone, 200));
        EXPECT_EQ(r.game().level_bytes.at(35), 1) << "defeated either way";
        EXPECT_EQ(r.boss().flags & 1, 1);
        EXPECT_EQ(r.boss().always_active, 0);
        EXPECT_EQ(r.boss().kept_in_grid, 0);
        EXPECT_EQ(r.get_i(fbp::kMeter), 0);
        // The flag list may still be empty when no reward was given, so its size is tested before
        // the entry is read.
        const bool flag = r.game().story_flags.size() > 10 && r.game().story_flags[10] != 0;
        // In the case that set the flag beforehand it is still on, though this death did not earn
        // it.
        EXPECT_EQ(flag, c.rewarded || c.flag_set);
        EXPECT_EQ(r.game().message_seq != seq, c.rewarded);
        if (c.rewarded) {
            EXPECT_EQ(r.game().message_id, 21462);
            EXPECT_EQ(r.game().message_frames, 0xffffffffu);
        }
    }
}

TEST(ArenaBoss, GoneItRaisesTheLevelCameraUntilTheFlowMoves) {
    FightReady r;
    // The silent forced death is the shortest way to the gone state: ten ticks are enough below.
    pvar_write_u8(r.ctx.table, kFightBoss, fbp::kHitMode, 2);
    r.update();
    ASSERT_TRUE(r.run_until(fbs::kGone, 10));
    r.game().unit_maps.lists[kLevelCameraKinds] = {{3, 7, 18, 18}};
    // Requests left from the fight would spoil the count of one for each of the two updates.
    r.game().scene_requests.clear();
    r.update();
    r.update();
    ASSERT_EQ(r.game().scene_requests.size(), 2u) << "every tick";
    for (const SceneRequest& q : r.game().scene_requests) {
        EXPECT_EQ(q.code, scene_kind::kCameraTrigger);
        EXPECT_EQ(q.extra, 2u) << "the first of kind 18";
    }
    // The first of the list, and none past the first 48.
    r.game().unit_maps.lists[kLevelCameraKinds] = {{18, 18}};
    r.update();
    EXPECT_EQ(r.game().scene_requests.back().extra, 0u);
    // The only 18 stands at index 50, beyond the 48 entries that are searched, so no request may
    // be added.
    std::vector<uint8_t> far(60, 0);
    far[50] = 18;
    r.game().unit_maps.lists[kLevelCameraKinds] = {far};
    const size_t before = r.game().scene_requests.size();
    r.update();
    EXPECT_EQ(r.game().scene_requests.size(), before);
    // The gone state is not removal: the boss stays in the table, hidden, until the flow mode
    // changes.
    EXPECT_FALSE(r.gone(kFightBoss));
    // Reaction a answers only to state 2, so the link is put there to make its move to state 4
    // visible.
    r.moby(kFightLinkA).state = 2;
    r.game().flow_mode = 2;
    r.update();
    EXPECT_TRUE(r.gone(kFightBoss));
    EXPECT_EQ(int(r.moby(kFightLinkA).state), 4) << "reaction a on the first link";
}

TEST(ArenaBoss, TheTwoReactionsOnALinkedMoby) {
    struct Case {
        const char* what;
        bool a;
        uint8_t state;
        size_t block;
        uint8_t want_state, want_link_state, want_signal;
    };
    const Case cases[] = {
        {"a, state 2", true, 2, 64, 4, 5, 1},
        {"a, another state: the signal only", true, 6, 64, 6, 1, 1},
        {"a, a short block: nothing", true, 2, 63, 2, 1, 0},
        {"b, state 6", false, 6, 64, 8, 9, 1},
        {"b, state 2: the signal only", false, 2, 64, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FightArena r;
        MobyRecord& m = r.moby(kFightLinkA);
        m.state = c.state;
        m.pvars.assign(c.block, 0);
        // Visible effects need a known start: state 1 and hidden, so that reaction b's unhiding
        // can be told apart.
        r.moby(kFightHeldA).state = 1;
        r.moby(kFightHeldA).flags = 1;
        // The last word written ends at byte 64, so a 63-byte block cannot hold it.
        if (c.block >= 0x40) {
            // The stored number is one more than the row: 6 here means row 5, the moby whose state
            // is checked below. The two words after it must be passed over without effect.
            pvar_write_u32(r.ctx.table, kFightLinkA, 0x24, uint32_t(kFightHeldA + 1));
            pvar_write_u32(r.ctx.table, kFightLinkA, 0x28, 0xffffffffu);  // no link
            pvar_write_u32(r.ctx.table, kFightLinkA, 0x3c, 500);           // past the table
        }
        const size_t events = r.game().moby_events.size();
        if (c.a) ririz_u233_hit_a(r.ctx, kFightLinkA);
        else ririz_u233_hit_b(r.ctx, kFightLinkA);
        EXPECT_EQ(int(m.state), int(c.want_state));
        EXPECT_EQ(int(r.moby(kFightHeldA).state), int(c.want_link_state));
        EXPECT_EQ(m.scene_state, c.want_signal);
        // The moby's own state changes just when the reaction applies, so the sound is expected on
        // the same condition.
        const bool reacted = c.want_state != c.state;
        EXPECT_EQ(r.game().moby_events.size(), events + (reacted ? 1 : 0)) << "its class sound 0";
        if (reacted && !c.a) {
            EXPECT_EQ(r.moby(kFightHeldA).flags & 1, 0);
            EXPECT_EQ(r.moby(kFightHeldA).always_active, 1);
        }
    }
}

// ---- A whole fight -------------------------------------------------------------

// The hero walks into the arena and about it, hitting the boss now and then;
// the crawler wave is struck down, the held wave removed by hand, then the
// last blows (none once it is dying: hidden and out of the grid, nothing
// reaches it in the game). Crawlers and boss run their updates.
struct FightRun : FightArena {
    uint64_t hero_hits = 0;
    FightRun() { solid(ctx.hero_slot, 1.0f); }
    void tick(uint64_t t) {
        // One lap takes about 698 ticks (2 pi / 0.009). The circle has radius 6 around (110, 108),
        // so x runs from 104 to 116 and y from 102 to 114, inside the square throughout.
        const float a = 0.009f * float(t);
        if (t < 40 || (t >= 700 && t < 820)) hero_at(150, 150);  // outside: it waits, later walks home
        else hero_at(110 + 6 * std::cos(a), 108 + 6 * std::sin(a));
        follow(ctx.hero_slot);
        const bool blows = (t >= 900 && t < 1100) || (t >= 1600 && t < 1800) || t >= 2200;
        // Blows land on multiples of 45 within the windows: five from 900 to 1080, four from 1620
        // to 1755, then from 2205 on.
        if (blows && t % 45 == 0 && boss().state < fbs::kDying) strike(3.0f);
        if (t == 1400 || t == 1450)
            for (uint64_t c : kFightCrawlers)
                if (!gone(c)) hit(c, 5.0f, true);
        if (t == 2100)
            for (uint64_t m : {kFightHeldA, kFightHeldB}) moby(m).state = moby_state::kRemovedStatic;
        // Cleared before the updates, so an entry found at the end of the tick was made by this
        // tick's attacks and a hit is not counted twice.
        moby(ctx.hero_slot).damage_slot = 255;
        for (uint64_t c : kFightCrawlers) {
            if (gone(c)) continue;
            ririz_crawler_update(ctx, c);
            // Asked again because the update just run may have removed the crawler.
            if (!gone(c)) moby_anim_advance(ctx, c);
        }
        // update() counts the frame itself, so the other branch has to do it to keep time running
        // once the boss is gone.
        if (!gone(kFightBoss)) update();
        else ++ctx.frame;
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++hero_hits;
    }
};

// Folds the boss, the crawlers, the seed and the counters into the digest. Adding, dropping or
// reordering a value here changes the pinned rows even when the fight is the same.
void fight_digest(Digest& d, const std::unique_ptr<FightRun>& f) {
    const MobyRecord& b = f->ctx.table[kFightBoss];
    d.add(b.position, b.rotation, b.pvars, b.state, b.flags, b.anim.target_sequence, b.colour_override, b.scene_state);
    for (uint64_t c : kFightCrawlers) d.add(f->ctx.table[c].position, f->ctx.table[c].state);
    d.add(f->ctx.seed, f->game().fade_level, uint64_t{f->game().scene_requests.size()},
          uint64_t{f->game().event_log.entries.size()}, f->hero_hits);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kFightGoldens[] = {
    {"ArenaBossFight", 3000, 0xb654d08001ccf5d6,
     {0x12af3d7402ef3f51, 0x1ca94c88dfebc195, 0x01ba8e243dc7cd23, 0x658e9aed98461473, 0x3ad5136ba2d204b0,
      0x73794f66530801ca, 0xc49f8e4b2c5ff057, 0x179dc584b123efcf, 0x7954a6dcda79d763, 0xc86f1efb26683dcd,
      0x16887925ac08035a, 0x7c3994f6a172e92f, 0xbe42b070ab8f8e92, 0x4a99c88da44f2a68, 0xa13ef0f1c6d1c911,
      0xea637a0b8d1a625c, 0xc576cea0ac1df93e, 0x69c039b45657c177, 0xf46b851b5fae949f, 0xbdd4f6a713cf1f85,
      0x6e34fed75ca13af6, 0xb5ee8443649502cd, 0x9873e53105487236, 0x101406c2676a86f2, 0x33b6ed7e3cb127c8,
      0x1dc0cbfca48e1e0e, 0xb0fe1789fdac329b, 0xf29fbdb64a228bc8, 0x0aa2c2661a6744e1, 0xaf150920deeb6ffe,
      0xae1c6971b088f1da, 0xd5ecf5804670a59c, 0x67114a06da0e6437, 0x1e4b81805b0f57c5, 0xb0f7d2033c77f35f,
      0x9b9bcbd71c327918, 0x9fab2d7e2f3ae8e9, 0xa7eca883e9c42209, 0x238d468a06207969, 0xb07d4df8ec107370,
      0xc70a84adffa2a4c8, 0xfb0ad7176dd494d9, 0xd892b6aa3f763c75, 0x553f7cd43a3014cf, 0x5cc2685edaa92db6,
      0x1cf0ac9b0cb1cd2d, 0x2122f93335ee3860, 0x01044d403a89b27c, 0x1cf9238ecd521623, 0x51a9e39bac45af90,
      0x7ca254083ee3f0be}},
};

// Builds a new fight for each run, so nothing carries over from one to the next.
auto fight_build = [] { return std::make_unique<FightRun>(); };
auto fight_tick = [](std::unique_ptr<FightRun>& f, uint64_t t) { f->tick(t); };

TEST(ArenaBossHeadless, AWholeFightRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(fight_build, fight_tick, fight_digest, 3000);
    // Two runs are compared with each other before the pinned rows, so a fight that is not
    // repeatable can be told from one whose behaviour changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(fight_build, fight_tick, fight_digest, 3000)));
    EXPECT_TRUE(test::matches_golden(kFightGoldens, "ArenaBossFight", digests));
    // A third run, by hand, because the digests do not tell which states were visited.
    FightRun f;
    std::array<uint32_t, 16> seen{};
    for (uint64_t t = 0; t < 3000; ++t) {
        f.tick(t);
        // The bound keeps a state of 16 or more from writing past the counters.
        if (!f.gone(kFightBoss) && f.boss().state < seen.size()) ++seen[f.boss().state];
    }
    std::string got;
    // Lists the visited states as state:ticks pairs, so a failure shows how far the fight got.
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += std::to_string(s) + ":" + std::to_string(seen[s]) + " ";
    for (uint8_t s : {fbs::kDormant, fbs::kDrop, fbs::kScene1, fbs::kCrawlerWave, fbs::kScene2, fbs::kHeldWave,
                      fbs::kReady, fbs::kApproach, fbs::kWindUp, fbs::kStrike, fbs::kDying, fbs::kGone})
        EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_GT(f.hero_hits, 0u) << "the strikes reached the hero";
    // Still in the table at the end, since the script never changes the flow mode that would
    // remove it.
    EXPECT_EQ(int(f.boss().state), int(fbs::kGone));
    EXPECT_EQ(f.game().story_flags.at(10), 1);
}

}  // namespace
}  // namespace qz::game
