// The flying infobot's class update on the creature arena: the start (shown,
// hidden, on its escape paths, on its carrier), the hover's catch radius,
// the despawn once its planet was seen, the wait and the escape along a
// path, the carrier ride, the drop and the circle, the catch and the three
// level-flow steps after it; its carrier placement through a recording
// world; a headless run, pinned.
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/infobot_flyer.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace fp = infobot_flyer_pvar;

// Drives infobot_flyer_update on a small arena and checks the state, position, pvars and
// level-flow requests it leaves behind. InfobotUpdateRig sets up the infobot, its carrier row and
// a far hero, and installs RecordingFlyerWorld as the neighbour set, so joint entries come from
// maps and writes can be inspected. Tests either put the infobot straight into a state and update
// it once, or loop until the state changes. The level test clears the neighbour pointer, which
// makes the same update work on the level's cuboids. FlyerRun scripts a hero for the long digest
// run.
constexpr uint64_t kFlyer = test::kMe, kCarrierRow = 2;

// The joint entries the carrier placement reads, the volume that lifts a
// point by `lift`, and what was written back or handed to the active set.
struct RecordingFlyerWorld final : InfobotFlyerNeighbours {
    // A key that is absent stands for an entry that does not exist, which is how the tests
    // exercise the failed lookups.
    std::map<uint32_t, Ps2Vec> entries;
    // Empty means the carrier has no volume to apply; that differs from a lift of 0, which would
    // still return a point.
    std::optional<float> lift;
    std::vector<std::pair<uint32_t, Ps2Vec>> stores;
    std::map<uint32_t, std::array<Ps2Float, 3>> angles;
    std::vector<std::pair<std::array<Ps2Float, 3>, std::array<Ps2Float, 3>>> active_sets;
    std::optional<Ps2Vec> joint_entry_point(const ServicesContext&, uint32_t entry) override {
        const auto hit = entries.find(entry);
        if (hit == entries.end()) return std::nullopt;
        return hit->second;
    }
    std::optional<std::array<Ps2Float, 3>> joint_entry_angles(const ServicesContext&, uint32_t entry) override {
        const auto hit = angles.find(entry);
        if (hit == angles.end()) return std::nullopt;
        return hit->second;
    }
    // The point goes back into `entries` as well as the log, so a later update starts from the
    // moved point: with a lift of 0.5, 10 becomes 10.5 and then 11.
    void joint_entry_store(ServicesContext&, uint32_t entry, const Ps2Vec& point) override {
        stores.emplace_back(entry, point);
        entries[entry] = point;
    }
    std::optional<Ps2Vec> carrier_volume_place(const ServicesContext&, uint64_t, const Ps2Vec& point) override {
        if (!lift) return std::nullopt;
        Ps2Vec p = point;
        p.z = f(p.z.to_host() + *lift);
        return p;
    }
    void moby_set_active_set(ServicesContext&, const std::array<Ps2Float, 3>& position,
                             const std::array<Ps2Float, 3>& rotation) override {
        active_sets.emplace_back(position, rotation);
    }
};

// w defaults to 0 because path points hold their segment length there, and the tests look for the
// update filling it in. Moby and hero positions pass 1.
Ps2Vec pt(float x, float y, float z, float w = 0.0f) { return {f(x), f(y), f(z), f(w)}; }

// The infobot in state 0 at (100, 100, 12) facing 0.5, not carried, no
// escape paths, nothing requested; the hero far away; the carrier row a
// class-822 moby.
struct InfobotUpdateRig : test::ArenaRig {
    RecordingFlyerWorld world;
    InfobotUpdateRig() : ArenaRig(2) {
        // The routines keep a pointer to this rig's own member, so the rig must stay where it was
        // built: a copy or move would leave the pointer on the old object.
        run.routines.infobot_flyer = &world;
        MobyRecord& m = moby(kFlyer);
        m.class_id = 1;
        m.state = 0;
        m.position = pt(100.0f, 100.0f, 12.0f, 1.0f);
        m.rotation.z = f(0.5f);
        m.pvars.assign(fp::kBlock, 0);
        // The zeroed block would name key 0 and path 0, which are usable values, so "none" has to
        // be written as -1 here and in the path slots below.
        set_i32(fp::kCarrierKey, -1);
        set_i32(fp::kDropPath, -1);
        for (uint64_t i = 0; i < fp::kEscapePathCount; ++i) set_i32(fp::kEscapePaths + 4 * i, -1);
        // Sets all the request bytes to 255, which means no request; a test that wants one
        // overwrites the word.
        pvar_write_u32(ctx.table, kFlyer, fp::kRequestBytes, 0xFFFFFFFFu);
        set_i32(fp::kPlanet, 5);
        moby(kCarrierRow).class_id = kFlyerCarrierClass;
        // About 56.6 units from the infobot, well outside the 8 units that start an escape and the
        // catch radii of 1 and 3.
        hero_at(140.0f, 140.0f, 12.0f);
    }
    MobyRecord& me() { return moby(kFlyer); }
    // Signed values are stored by their bits, so -1 is 0xFFFFFFFF in the block and i32 turns it
    // back.
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kFlyer, at, static_cast<uint32_t>(v)); }
    int32_t i32(uint64_t at) const { return static_cast<int32_t>(pvar_read_u32(ctx.table, kFlyer, at)); }
    float word(uint64_t at) const { return pvar_read_word(ctx.table, kFlyer, at).to_host(); }
    void hero_at(float x, float y, float z) { ctx.hero.position = pt(x, y, z, 1.0f); }
    float x() { return me().position.x.to_host(); }
    float y() { return me().position.y.to_host(); }
    float z() { return me().position.z.to_host(); }
    // The frame counter moves on after the update, so the first update runs on the frame the arena
    // started with.
    void update() {
        infobot_flyer_update(ctx, kFlyer);
        ++ctx.frame;
    }
    // Removal is a range of states from kRemovedStatic up, so this holds whichever removed state
    // the despawn picks.
    bool gone() { return me().state >= moby_state::kRemovedStatic; }
    // Path p: `count` points from (x0, y0, z) one unit apart along +x.
    void straight_path(uint64_t p, float x0, float y0, float z, int count) {
        // Grows the table but never shrinks it; skipped indices become empty paths. The reference
        // below is taken after the resize, which could otherwise invalidate it.
        if (game().path_table.size() <= p) game().path_table.resize(p + 1);
        PathPoints& points = game().path_table[p];
        points.clear();
        for (int i = 0; i < count; ++i) points.push_back(pt(x0 + static_cast<float>(i), y0, z));
    }
};

TEST(InfobotFlyerUpdate, TheStart) {
    struct Case {
        uint32_t visible, catchable;
        bool escape, carried;
        uint8_t state;
        uint16_t flags;
        float x, y, z;
    };
    // A carrier wins over escape paths, and those win over hovering. Without either, visible or
    // catchable gives state 2 and neither gives state 1. The flags 0x41 mark the infobot that
    // starts hidden, except that catchable alone does not show it.
    const Case cases[] = {
        {1, 0, false, false, 2, 0x00, 100.0f, 100.0f, 12.0f},
        {0, 1, false, false, 2, 0x41, 100.0f, 100.0f, 12.0f},
        {0, 0, false, false, 1, 0x41, 100.0f, 100.0f, 12.0f},
        {1, 0, true, false, 3, 0x00, 90.0f, 95.0f, 14.0f},
        {0, 0, true, false, 3, 0x41, 90.0f, 95.0f, 14.0f},
        // Carried: on the carrier's point at once, the escape paths ignored.
        {1, 0, true, true, 5, 0x00, 50.0f, 60.0f, 10.0f},
        {0, 0, false, true, 5, 0x41, 50.0f, 60.0f, 10.0f},
    };
    for (const Case& c : cases) {
        InfobotUpdateRig rig;
        pvar_write_u32(rig.ctx.table, kFlyer, fp::kStartsVisible, c.visible);
        pvar_write_u32(rig.ctx.table, kFlyer, fp::kCatchable, c.catchable);
        // A nonzero start value makes the reset visible: starting on the escape paths sets the
        // selector to 0, the other starts leave it at 4.
        rig.set_i32(fp::kSelector, 4);
        if (c.escape) {
            rig.straight_path(2, 90.0f, 95.0f, 14.0f, 6);
            rig.set_i32(fp::kEscapePaths, 2);
        }
        if (c.carried) {
            rig.set_i32(fp::kCarrierKey, 3);
            rig.set_i32(fp::kCarrier, static_cast<int32_t>(kCarrierRow));
            // The start puts the infobot on this very point, z 10; the circle and the 3 units of
            // height come with the ride's own updates.
            rig.world.entries[3] = pt(50.0f, 60.0f, 10.0f);
        }
        rig.update();
        const auto at = [&] { return ::testing::Message() << c.visible << c.catchable << c.escape << c.carried; };
        EXPECT_EQ(rig.me().state, c.state) << at();
        EXPECT_EQ(rig.me().flags, c.flags) << at();
        EXPECT_EQ(rig.me().spawn_mark, 255u) << at();
        EXPECT_EQ(rig.x(), c.x) << at();
        EXPECT_EQ(rig.y(), c.y) << at();
        EXPECT_EQ(rig.z(), c.z) << at();
        // Entries and path points come in with a w that is 0 or a segment length, so the start
        // must set w to 1 itself.
        EXPECT_EQ(rig.me().position.w.to_host(), 1.0f) << at();
        // Home is saved before the infobot is moved: it stays at x 100 even where the start puts
        // it at 90 or 50.
        EXPECT_EQ(rig.word(fp::kHome), 100.0f) << "home is where it was placed";
        EXPECT_EQ(rig.word(fp::kHome + 8), 12.0f);
        EXPECT_EQ(rig.word(fp::kHomeHeading), 0.5f);
        EXPECT_EQ(rig.i32(fp::kSelector), c.escape && !c.carried ? 0 : 4) << at();
        // The points are one unit apart, so preparing the path writes 1 into the first w. A
        // carried start does not touch the path, and w stays 0.
        if (c.escape) {
            EXPECT_EQ(rig.game().path_table[2][0].w.to_host(), c.carried ? 0.0f : 1.0f) << "segment lengths";
        }
        // The glow record starts only for a shown or carried infobot.
        const bool pulse = c.visible != 0 || c.carried;
        EXPECT_EQ(pvar_read_u32(rig.ctx.table, kFlyer, fp::kPulse + 48) != 0, pulse) << at();
    }
}

TEST(InfobotFlyerUpdate, TheHoverCatchesWithinItsRadius) {
    struct Case {
        float distance;
        uint16_t flags;
        uint32_t catchable;
        int32_t planet, health;
        bool caught;
    };
    // The radius is a strict bound: 0.99 is caught and 1.0 is not, likewise 2.99 and 3.0. A hero
    // with health 0 catches nothing, however near.
    const Case cases[] = {
        {0.99f, 0x00, 0, 5, 4, true},  {1.0f, 0x00, 0, 5, 4, false}, {0.5f, 0x00, 0, 5, 0, false},
        // Planet 12 from 3 units, also when not marked catchable.
        {2.99f, 0x00, 0, 12, 4, true}, {3.0f, 0x00, 0, 12, 4, false},
        // Hidden and catchable: 3 units; either alone: 1.
        {2.5f, 0x41, 1, 5, 4, true},   {2.5f, 0x00, 1, 5, 4, false}, {2.5f, 0x41, 0, 5, 4, false},
    };
    for (const Case& c : cases) {
        InfobotUpdateRig rig;
        rig.me().state = 2;
        rig.me().flags = c.flags;
        pvar_write_u32(rig.ctx.table, kFlyer, fp::kCatchable, c.catchable);
        rig.set_i32(fp::kPlanet, c.planet);
        rig.ctx.hero.health = c.health;
        rig.hero_at(100.0f, 100.0f - c.distance, 12.0f);
        rig.update();
        // State 8 is the catch; a miss leaves the infobot hovering in state 2.
        EXPECT_EQ(rig.me().state, c.caught ? 8 : 2) << c.distance << " planet " << c.planet;
    }
}

TEST(InfobotFlyerUpdate, TheHoverTurnsHomeAndLevelsOut) {
    InfobotUpdateRig rig;
    rig.me().state = 2;
    rig.me().rotation = {f(0.2f), f(-0.1f), f(0.5f), f(0.0f)};
    pvar_write_f32(rig.ctx.table, kFlyer, fp::kHomeHeading, f(2.0f));
    rig.update();
    // The error of 1.5 is above π / 20, so the full gain of 0.01 applies. From a turn rate of 0,
    // one update takes the heading from 0.5 to 0.51.
    EXPECT_FLOAT_EQ(rig.me().rotation.z.to_host(), 0.51f) << "toward home at the turn gain";
    EXPECT_LT(rig.me().rotation.x.to_host(), 0.2f);
    EXPECT_GT(rig.me().rotation.y.to_host(), -0.1f);
}

TEST(InfobotFlyerUpdate, ASeenPlanetDespawnsItOnHoverWaitAndRide) {
    // States 4, 6 and 7 are included to show that a flight already under way goes on although the
    // planet was seen.
    for (const uint8_t state : {2, 3, 4, 5, 6, 7}) {
        InfobotUpdateRig rig;
        // The path gives the waiting, flying and circling states something to work on; without it
        // state 3 would drop back to the hover.
        rig.straight_path(0, 100.0f, 100.0f, 12.0f, 4);
        rig.set_i32(fp::kEscapePaths, 0);
        rig.set_i32(fp::kDropPath, 0);
        rig.game().cinematic_seen.assign(20, 0);
        rig.game().cinematic_seen[5] = 1;
        rig.me().state = state;
        rig.update();
        EXPECT_EQ(rig.gone(), state == 2 || state == 3 || state == 5) << int{state};
    }
    // Another planet's flag, or flags not yet grown, do not count.
    InfobotUpdateRig rig;
    rig.me().state = 2;
    // Five flags cover planets 0 to 4. Planet 5 lies past the end and must count as unseen, though
    // all the flags there are set.
    rig.game().cinematic_seen.assign(5, 1);
    rig.update();
    EXPECT_FALSE(rig.gone());
}

TEST(InfobotFlyerUpdate, TheGlowShowsInItsFlyingStatesUnlessHiddenOrInPlayModeTwo) {
    struct Case {
        uint8_t state;
        uint16_t flags;
        uint32_t mode;
        size_t glows;
    };
    // The rows in play mode 2 and with the hidden flag both draw nothing, but they differ below:
    // the first still steps the glow record, the second does not.
    const Case cases[] = {
        {2, 0x00, 0, 4}, {3, 0x00, 1, 4}, {7, 0x00, 3, 4}, {2, 0x00, 2, 0}, {2, 0x01, 0, 0},
        {1, 0x00, 0, 0}, {8, 0x00, 0, 0}, {9, 0x00, 0, 0}, {11, 0x00, 0, 0},
    };
    for (const Case& c : cases) {
        InfobotUpdateRig rig;
        ParticleSystem particles;
        rig.ctx.particles = &particles;
        rig.straight_path(0, 100.0f, 100.0f, 12.0f, 4);
        rig.set_i32(fp::kEscapePaths, 0);
        rig.set_i32(fp::kDropPath, 0);
        rig.me().state = c.state;
        rig.me().flags = c.flags;
        rig.game().flow_mode = c.mode;
        // Taken before the update so that a changed word shows the record stepped, independent of
        // whether glows were drawn.
        const uint32_t phase = pvar_read_u32(rig.ctx.table, kFlyer, fp::kPulse + 32);
        rig.update();
        EXPECT_EQ(rig.run.particles.glows.size(), c.glows) << int{c.state} << " mode " << c.mode;
        // The record steps whenever the glow runs, shown or not.
        const bool stepped = pvar_read_u32(rig.ctx.table, kFlyer, fp::kPulse + 32) != phase;
        EXPECT_EQ(stepped, c.state >= 2 && c.state <= 7 && c.flags == 0) << int{c.state};
    }
}

TEST(InfobotFlyerUpdate, TheWaitFallsBackToHoverWithoutItsPath) {
    struct Case {
        int32_t selector, path;
        uint8_t state;
    };
    // Paths 0 and 1 exist; the selector is kept to 0..7.
    const Case cases[] = {{0, 1, 3}, {0, -1, 2}, {0, 5, 2}, {-3, 1, 3}, {12, 1, 3}};
    for (const Case& c : cases) {
        InfobotUpdateRig rig;
        rig.straight_path(1, 90.0f, 100.0f, 12.0f, 4);
        rig.me().state = 3;
        rig.set_i32(fp::kSelector, c.selector);
        rig.set_i32(fp::kEscapePaths + 4 * static_cast<uint64_t>(std::clamp(c.selector, 0, 7)), c.path);
        // If the upper clamp were one too high, selector 12 would read this word, find -1 and
        // hover, and the last row would fail.
        rig.set_i32(fp::kEscapePaths + 4 * fp::kEscapePathCount, -1);  // the word after the list
        rig.update();
        EXPECT_EQ(rig.me().state, c.state) << c.selector << " " << c.path;
    }
}

TEST(InfobotFlyerUpdate, TheHeroComingNearStartsTheEscapeAndMarksTheTalk) {
    struct Case {
        bool with_slot;
        uint32_t level;
        uint8_t slot;
        uint64_t interaction;  // the level's range start + the slot
    };
    // Interaction 0 (level 0's first slot) is marked like any other.
    const Case cases[] = {{false, 1, 0, 0}, {true, 1, 3, 13}, {true, 0, 0, 0}};
    // The row without a slot shows that the escape does not depend on the talk tables: state 4 is
    // reached and nothing is logged.
    for (const Case& c : cases) {
        InfobotUpdateRig rig;
        rig.straight_path(0, 100.0f, 100.0f, 12.0f, 4);
        rig.me().state = 3;
        rig.set_i32(fp::kEscapePaths, 0);
        if (c.with_slot) {
            // The level tables are shared, so the test edits a copy and swaps the pointer rather
            // than changing the arena's own.
            auto tables = std::make_shared<TalkTables>(*rig.game().level_tables);
            tables->level_ranges.assign(21, 0);
            // Each level's range starts at 10 × level, so level 1 with slot 3 gives interaction 10
            // + 3 = 13, inside the 20 values set up below.
            for (size_t i = 0; i < 21; ++i) tables->level_ranges[i] = static_cast<int32_t>(10 * i);
            rig.game().level_tables = tables;
            rig.game().current_level = c.level;
            rig.game().interaction_slots[kFlyer] = c.slot;
            rig.game().interaction_values.assign(20, 0);
        }
        // The first update is at 8.01 units and the second at 7.9, one on each side of the limit.
        rig.hero_at(108.01f, 100.0f, 12.0f);
        rig.update();
        EXPECT_EQ(rig.me().state, 3) << "8 units or more: waits";
        EXPECT_TRUE(rig.game().change_log.empty());
        const float heading = rig.me().rotation.z.to_host();
        // The hero stands along +x, which is heading 0, so the turn must lower the starting 0.5.
        EXPECT_LT(heading, 0.5f) << "turns to face the hero";
        rig.hero_at(107.9f, 100.0f, 12.0f);
        rig.update();
        EXPECT_EQ(rig.me().state, 4);
        if (c.with_slot) {
            EXPECT_EQ(rig.game().interaction_values[c.interaction], 1) << c.interaction;
            ASSERT_EQ(rig.game().change_log.size(), 1u);
            EXPECT_EQ(rig.game().change_log[0], (ProgressChange{ProgressKind::Talked, 0, 1, c.interaction, 0}));
        } else {
            EXPECT_TRUE(rig.game().change_log.empty());
        }
    }
}

TEST(InfobotFlyerUpdate, TheEscapeRunsToThePathsEndAndWaitsOnTheNext) {
    InfobotUpdateRig rig;
    // Thirty points end at x 129, just where the second path starts, so going over to it needs no
    // jump.
    rig.straight_path(0, 100.0f, 100.0f, 12.0f, 30);
    rig.straight_path(1, 129.0f, 100.0f, 12.0f, 5);
    rig.set_i32(fp::kEscapePaths, 0);
    rig.set_i32(fp::kEscapePaths + 4, 1);
    pvar_write_u32(rig.ctx.table, kFlyer, fp::kStartsVisible, 1);
    rig.update();
    ASSERT_EQ(rig.me().state, 3);
    rig.hero_at(95.0f, 100.0f, 12.0f);
    rig.update();
    ASSERT_EQ(rig.me().state, 4);
    float last_x = rig.x(), top = 0.0f;
    int ticks = 0;
    // The cap turns an escape that never ends into a failed check instead of a test that hangs.
    while (rig.me().state == 4 && ticks < 2000) {
        rig.update();
        ++ticks;
        EXPECT_GE(rig.x(), last_x) << "only forward, tick " << ticks;
        EXPECT_LE(rig.x(), 129.0f) << "never past the end";
        last_x = rig.x();
        top = std::max(top, rig.word(fp::kSpeed));
    }
    EXPECT_EQ(rig.me().state, 3);
    EXPECT_EQ(rig.i32(fp::kSelector), 1);
    EXPECT_LT(std::fabs(rig.x() - 129.0f), 1.0f);
    // Near the end the speed has braked down to its floor of 1/600, which is what lets the escape
    // finish.
    EXPECT_LE(rig.word(fp::kSpeed), 1.0f / 600.0f);
    EXPECT_FLOAT_EQ(top, kFlyerTopSpeed) << "the long path reaches the top speed";
    // The 29 units at the top speed of 0.2667 alone take about 109 ticks; speeding up and braking
    // add to that.
    EXPECT_GT(ticks, 110);
    EXPECT_LT(ticks, 300);
    // It waits on the next path until the hero comes near again.
    rig.update();
    // The hero is still near x 95, some 34 units back, so the new wait holds. Moving to 125 brings
    // him within 8.
    EXPECT_EQ(rig.me().state, 3);
    rig.hero_at(125.0f, 100.0f, 12.0f);
    rig.update();
    EXPECT_EQ(rig.me().state, 4);
}

TEST(InfobotFlyerUpdate, TheCarrierRidePlacesItOnTheCarrierThroughItsVolume) {
    struct Case {
        int32_t key, carrier;
        uint16_t carrier_class;
        bool entry;
        std::optional<float> lift;
        bool placed;
    };
    // The first two rows place the infobot, without and with a volume. The others each break one
    // condition: the carrier's class, the joint entry, a row past the table, a negative row.
    const Case cases[] = {
        {4, 2, kFlyerCarrierClass, true, std::nullopt, true},
        {4, 2, kFlyerCarrierClass, true, 0.5f, true},
        {4, 2, 600, true, std::nullopt, false},
        {4, 2, kFlyerCarrierClass, false, std::nullopt, false},
        {4, 99, kFlyerCarrierClass, true, std::nullopt, false},
        {4, -1, kFlyerCarrierClass, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        InfobotUpdateRig rig;
        rig.me().state = 5;
        rig.set_i32(fp::kCarrierKey, c.key);
        rig.set_i32(fp::kCarrier, c.carrier);
        rig.moby(kCarrierRow).class_id = c.carrier_class;
        if (c.entry) rig.world.entries[4] = pt(50.0f, 60.0f, 10.0f);
        rig.world.lift = c.lift;
        pvar_write_f32(rig.ctx.table, kFlyer, fp::kOrbit, f(1.0f));
        rig.update();
        // One update adds 0.05236 radians, π / 60, so a full circle takes 120 frames. The angle
        // and heading advance even when the placement fails.
        const float angle = 1.0f + 0.052359883f;
        EXPECT_EQ(rig.word(fp::kOrbit), angle);
        // A quarter turn ahead of the orbit angle points along the circle, so the infobot faces
        // the way it flies.
        EXPECT_EQ(rig.me().rotation.z.to_host(), angle + 1.5707964f);
        const float z = 10.0f + c.lift.value_or(0.0f);
        // The infobot rides a circle of radius 1 around the point, 3 units above it. With a lift
        // of 0.5 the point is stored at z 10.5 and the infobot is at 13.5. A failed placement
        // leaves it at its old position.
        EXPECT_EQ(rig.x(), c.placed ? 50.0f + std::cos(angle) : 100.0f) << c.carrier << " " << c.entry;
        EXPECT_EQ(rig.y(), c.placed ? 60.0f + std::sin(angle) : 100.0f);
        EXPECT_EQ(rig.z(), c.placed ? z + 3.0f : 12.0f);
        EXPECT_EQ(rig.world.stores.size(), c.placed && c.lift ? 1u : 0u) << "the placed point written back";
        if (!rig.world.stores.empty()) {
            EXPECT_EQ(rig.world.stores[0].second.z.to_host(), z);
        }
    }
    // The orbit angle wraps past π.
    InfobotUpdateRig rig;
    rig.me().state = 5;
    pvar_write_f32(rig.ctx.table, kFlyer, fp::kOrbit, f(3.12f));
    // 3.12 + 0.05236 = 3.17236 passes π, so a full turn comes off and the angle becomes about
    // -3.1108.
    rig.update();
    EXPECT_FLOAT_EQ(rig.word(fp::kOrbit), 3.12f + 0.052359883f - 6.2831855f);
}

TEST(InfobotFlyerUpdate, TheDropNeedsTheCarriersSignalAndALongPath) {
    struct Case {
        uint8_t effect;
        int32_t drop;
        int points;
        bool drops;
    };
    // The carrier's signal is effect byte 6. The first row meets every condition; the others each
    // miss one: the signal, a path at all, a second point, a path that is in the table.
    const Case cases[] = {{6, 0, 6, true}, {5, 0, 6, false}, {6, -1, 6, false}, {6, 0, 1, false}, {6, 7, 6, false}};
    for (const Case& c : cases) {
        InfobotUpdateRig rig;
        rig.me().state = 5;
        rig.set_i32(fp::kCarrierKey, 4);
        rig.set_i32(fp::kCarrier, static_cast<int32_t>(kCarrierRow));
        rig.world.entries[4] = pt(50.0f, 60.0f, 10.0f);
        rig.moby(kCarrierRow).effect_byte = c.effect;
        rig.straight_path(0, 70.0f, 80.0f, 20.0f, c.points);
        // Raising the last point bends the end of the path, here from y 80 to 86. The heading of 0
        // checked below can then come from the first segment but not from the line between the two
        // ends.
        rig.game().path_table[0][c.points - 1].y = f(80.0f + static_cast<float>(c.points));
        rig.set_i32(fp::kDropPath, c.drop);
        rig.update();
        EXPECT_EQ(rig.me().state, c.drops ? 6 : 5) << int{c.effect} << " " << c.drop << " " << c.points;
        // Clearing the key lets go of the carrier for good; a failed drop must keep it, or the
        // ride would lose its place.
        EXPECT_EQ(rig.i32(fp::kCarrierKey), c.drops ? -1 : 4);
        if (c.drops) {
            EXPECT_EQ(rig.x(), 70.0f) << "on the drop path's start";
            EXPECT_EQ(rig.z(), 20.0f);
            EXPECT_EQ(rig.me().rotation.z.to_host(), 0.0f) << "along its first segment";
            EXPECT_EQ(rig.game().path_table[0][0].w.to_host(), 1.0f);
        }
    }
}

TEST(InfobotFlyerUpdate, TheDropFliesThePathThenCirclesItsEndUntilCaught) {
    InfobotUpdateRig rig;
    rig.me().state = 6;
    // Twenty points from x 70 put the last one at 89, the centre of the circle checked below.
    rig.straight_path(0, 70.0f, 80.0f, 20.0f, 20);
    rig.set_i32(fp::kDropPath, 0);
    rig.me().position = pt(70.0f, 80.0f, 20.0f, 1.0f);
    rig.me().rotation.z = f(0.0f);
    int ticks = 0;
    while (rig.me().state == 6 && ticks < 2000) {
        rig.update();
        ++ticks;
    }
    ASSERT_EQ(rig.me().state, 7);
    EXPECT_EQ(rig.x(), 89.0f) << "put on the last point";
    EXPECT_EQ(rig.y(), 80.0f);
    EXPECT_LE(rig.word(fp::kSpeed), kFlyerSpeedStep);
    EXPECT_LT(std::fabs(rig.me().rotation.z.to_host()), 0.01f) << "heading along the path";
    // The circle widens by 1/60 a frame up to 1, at the end point's height.
    float radius = 0.0f, angle = 0.0f;
    // Seventy frames go past both limits: the radius reaches 1 after 60 frames, and the angle
    // passes π at about the same time and wraps.
    for (int i = 0; i < 70; ++i) {
        rig.update();
        // The expected values are built up frame by frame in float, as a closed form such as i /
        // 60 could round differently and fail the exact comparisons.
        radius = std::min(radius + 1.0f / 60.0f, 1.0f);
        angle += 0.052359883f;
        if (angle >= 3.14159265f) angle -= 6.2831855f;
        EXPECT_EQ(rig.word(fp::kRadius), radius) << i;
        EXPECT_EQ(rig.x(), 89.0f + std::cos(angle) * radius) << i;
        EXPECT_EQ(rig.z(), 20.0f);
    }
    EXPECT_EQ(rig.me().state, 7);
    // The hero stands at the circle's centre for both updates, so his health is the one thing that
    // decides the catch.
    rig.hero_at(89.0f, 80.0f, 20.0f);
    rig.ctx.hero.health = 0;
    rig.update();
    EXPECT_EQ(rig.me().state, 7) << "not by a hero without health";
    rig.ctx.hero.health = 2;
    rig.update();
    EXPECT_EQ(rig.me().state, 8);
}

// The rig's drop path is -1, so there is no end point to circle: the radius must not grow and the
// infobot must not move.
TEST(InfobotFlyerUpdate, TheCircleWaitsForItsDropPath) {
    InfobotUpdateRig rig;
    rig.me().state = 7;
    rig.update();
    EXPECT_EQ(rig.word(fp::kRadius), 0.0f);
    EXPECT_EQ(rig.x(), 100.0f);
}

TEST(InfobotFlyerUpdate, TheCatchAndTheLevelFlowStepsAfterIt) {
    struct Case {
        uint8_t group;
        // The low byte is byte 12: 0x00030102 gives 2, 1 and 3, and 0x0009FF04 gives 4, 255 and 9.
        // A byte of 255 asks for nothing.
        uint32_t bytes;  // bytes 12, 13 and 14
        bool entry;
    };
    const Case cases[] = {{7, 0x00030102, true}, {255, 0x00FFFFFF, false}, {255, 0x0009FF04, false}};
    for (const Case& c : cases) {
        InfobotUpdateRig rig;
        rig.me().state = 8;
        rig.me().respawn_group = c.group;
        pvar_write_u32(rig.ctx.table, kFlyer, fp::kRequestBytes, c.bytes);
        pvar_write_u32(rig.ctx.table, kFlyer, fp::kActiveEntry, 2);
        if (c.entry) {
            rig.world.entries[2] = pt(1.0f, 2.0f, 3.0f);
            rig.world.angles[2] = {f(0.25f), f(-0.5f), f(1.5f)};
        }
        const uint8_t b12 = c.bytes & 0xFF, b13 = (c.bytes >> 8) & 0xFF, b14 = (c.bytes >> 16) & 0xFF;
        rig.update();
        EXPECT_EQ(rig.me().state, 9);
        EXPECT_EQ(rig.me().flags & 0x41, 0x41);
        // The flag list may be shorter than the planet's index, so the catch has to grow it before
        // marking entry 5.
        ASSERT_GE(rig.game().cinematic_seen.size(), 6u);
        EXPECT_EQ(rig.game().cinematic_seen[5], 1) << "the planet's cinematic";
        // `want` is carried through all the steps and compared whole, so the order of requests
        // counts too: the respawn group goes before byte 12.
        std::vector<FlowRequest> want;
        if (c.group != 255) want.push_back({2, c.group, 0});
        if (b12 != 255) want.push_back({0, 0, b12});
        EXPECT_EQ(rig.game().flow_requests, want);
        // Without the joint entry nothing goes to the active set, but the catch still completes
        // and moves on to state 9.
        EXPECT_EQ(rig.world.active_sets.size(), c.entry ? 1u : 0u);
        if (c.entry) {
            const std::array<Ps2Float, 3> at_box{f(1.0f), f(2.0f), f(3.0f)}, turned{f(0.25f), f(-0.5f), f(1.5f)};
            EXPECT_EQ(rig.world.active_sets[0].first, at_box) << "the entry's translation";
            EXPECT_EQ(rig.world.active_sets[0].second, turned) << "then its angles";
        }
        // Each step after it waits while the play mode is 2.
        for (const uint8_t state : {9, 10, 11}) {
            rig.game().flow_mode = 2;
            // Two updates, so a step that merely waited one frame would be noticed.
            rig.update();
            rig.update();
            EXPECT_EQ(rig.me().state, state) << "waits";
            rig.game().flow_mode = 0;
            const uint32_t counter = rig.game().cinematic_request.counter;
            rig.update();
            if (state == 9) {
                EXPECT_EQ(rig.me().state, 10);
                if (b13 != 255) want.push_back({1, b13, 0});
                // A request from byte 13 also puts the play mode to 1; with 255 the mode stays at
                // the 0 set above, and the state moves on either way.
                EXPECT_EQ(rig.game().flow_mode, b13 != 255 ? 1u : 0u);
            } else if (state == 10) {
                EXPECT_EQ(rig.me().state, 11);
                if (b14 != 255) want.push_back({0, 0, b14});
            } else {
                // The last step's request does not depend on the bytes, so it is expected in all
                // three rows.
                want.push_back({5, 0, 0});
                EXPECT_TRUE(rig.gone());
                EXPECT_EQ(rig.game().cinematic_request.counter, counter + 1);
                EXPECT_EQ(rig.game().cinematic_request.code, 6011) << "planet 5's code";
                EXPECT_EQ(rig.game().cinematic_request.duration, 1180);
            }
            EXPECT_EQ(rig.game().flow_requests, want) << int{state};
        }
    }
}

TEST(InfobotFlyerUpdate, TheLastStepTakesPlanetZerosCodeBelowZero) {
    InfobotUpdateRig rig;
    rig.me().state = 11;
    rig.set_i32(fp::kPlanet, -4);
    rig.update();
    // A planet below 0 still raises the request, with code 0. The counter is 1 because the test
    // starts at state 11 and skips the catch, which raises one of its own.
    EXPECT_EQ(rig.game().cinematic_request.code, 0);
    EXPECT_EQ(rig.game().cinematic_request.counter, 1u);
}

TEST(InfobotFlyerUpdate, ThePathCopyIfLong) {
    EXPECT_FALSE(path_copy_if_long({}).has_value());
    // A single point has no segment to fly along, so two points are the shortest path that is
    // copied.
    EXPECT_FALSE(path_copy_if_long({pt(1, 2, 3)}).has_value());
    const auto two = path_copy_if_long({pt(1, 2, 3), pt(4, 5, 6)});
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[1].y.to_host(), 5.0f);
}

TEST(InfobotFlyerUpdate, KindFiftyThreeIsTheInfobot) {
    EXPECT_EQ(default_dispatch_table().kinds[53], &infobot_flyer_update);
}

// Headless: an infobot shown at the start of its escape paths (a long one
// with a bend and a short one after it); the hero walks after it, falls
// back, and reaches it on its hover at the end; it is then caught and runs
// its level-flow steps, the play mode held at 2 for a while.
// A level cuboid centred on `c` (w 1) with the rotation words `a`.
formats::LevelShape flyer_level_box(const std::array<float, 3>& c, const std::array<float, 3>& a) {
    // Writes just the words these tests read into a default shape: the centre at 48, its w at 60
    // and the rotation at 112, 116 and 120.
    formats::LevelShape box;
    const auto put = [&box](size_t at, float v) {
        const uint32_t bits = f(v).bits;
        // Stores a float's bits with the low byte first, so 1.0, 0x3F800000, becomes 00 00 80 3F.
        for (size_t b = 0; b < 4; ++b) box.bytes.at(at + b) = static_cast<uint8_t>(bits >> (8 * b));
    };
    for (size_t k = 0; k < 3; ++k) {
        put(48 + 4 * k, c.at(k));
        put(112 + 4 * k, a.at(k));
    }
    put(60, 1.0f);
    return box;
}

// Without a neighbour set of its own the infobot runs on the level: its
// entries are the level's cuboids, the carrier's volume is its published
// trigger record, and the catch commits the restart point.
TEST(InfobotFlyerLevel, TheRideAndTheCatchUseTheLevelsCuboidsTheCarriersVolumeAndTheCheckpoint) {
    struct Case {
        const char* name;
        uint8_t state;
        int32_t key;         // carrier key (ride) or the active entry (catch)
        bool carrier_moves;  // the carrier publishes a move of (0, 0, 2)
    };
    const Case cases[] = {
        {"ride, carrier still", 5, 1, false},
        {"ride, carrier moved", 5, 1, true},
        {"ride, no such cuboid", 5, 3, true},
        {"catch", 8, 2, false},
        {"catch, no such cuboid", 8, 7, false},
    };
    for (const Case& c : cases) {
        InfobotUpdateRig rig;
        // The rig has installed its recording world; clearing the pointer is what sends the update
        // to the level's own data.
        rig.run.routines.infobot_flyer = nullptr;
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {flyer_level_box({1, 1, 1}, {0, 0, 0}), flyer_level_box({50, 60, 10}, {0, 0, 0.75f}),
                           flyer_level_box({7, 8, 9}, {0.125f, -0.25f, 2.5f})};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        rig.game().shared_level_record = record;
        // A second owner of the record, so the old list stays alive for the comparison after the
        // update has swapped in another.
        const std::shared_ptr<const SharedLevelRecord> before = rig.game().shared_level_record;
        MobyRecord& carrier = rig.moby(kCarrierRow);
        carrier.position = pt(50.0f, 60.0f, 0.0f, 1.0f);
        if (c.carrier_moves) {
            carrier.flags |= moby_flag::kTarget;
            carrier.pvars.assign(160, 0);
            // This byte and the store below must name the same offset, 96: it is where the
            // published record is looked for in the carrier's pvars.
            carrier.pvars[8] = 96;
            trigger_record_store(carrier.pvars, 96, {f(0), f(0), f(2), f(0)}, {f(0), f(0), f(0)}, {f(0), f(0), f(0)});
        }
        rig.me().state = c.state;
        if (c.state == 5) {
            rig.set_i32(fp::kCarrierKey, c.key);
            rig.set_i32(fp::kCarrier, static_cast<int32_t>(kCarrierRow));
        } else {
            pvar_write_u32(rig.ctx.table, kFlyer, fp::kActiveEntry, static_cast<uint32_t>(c.key));
        }
        pvar_write_f32(rig.ctx.table, kFlyer, fp::kOrbit, f(0.0f));
        rig.update();
        // There are three cuboids, 0 to 2, so keys 3 and 7 find nothing.
        const bool found = c.key < 3;
        if (c.state == 5) {
            const float angle = 0.052359883f, lift = c.carrier_moves ? 2.0f : 0.0f;
            EXPECT_EQ(rig.x(), found ? 50.0f + std::cos(angle) : 100.0f) << c.name;
            // With the carrier moved by 2 the height is 10 + 2 + 3 = 15, and the cuboid itself
            // goes to 12. With the carrier still it is 13.
            EXPECT_EQ(rig.z(), found ? 10.0f + lift + 3.0f : 12.0f) << c.name;
            const formats::LevelShape* box =
                formats::level_shape(rig.game().shared_level_record->shapes, formats::ShapeKind::Cuboid, 1);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(formats::shape_centre(*box)[2], found ? 10.0f + lift : 10.0f) << c.name << ": written back";
            EXPECT_EQ(formats::shape_centre(*box)[0], 50.0f);
            EXPECT_EQ(formats::shape_float(*box, 60), 1.0f) << "only the centre is written";
            if (found && c.carrier_moves) {
                // The record is shared and const, so the write makes a new one; whoever holds the
                // old one still reads z 10.
                EXPECT_NE(rig.game().shared_level_record, before) << c.name << ": the shared list is copied";
                EXPECT_EQ(formats::shape_centre(before->shapes->cuboids[1])[2], 10.0f) << "the old list unchanged";
            } else {
                // With no move there is nothing to write, and the record must not be copied for it
                // on each frame of the ride.
                EXPECT_EQ(rig.game().shared_level_record, before) << c.name;
            }
            EXPECT_EQ(rig.game().restart_record.set, 0) << c.name;
        } else {
            const RestartRecord& r = rig.game().restart_record;
            // A catch whose cuboid is missing leaves the restart record unset rather than
            // committing a zero position.
            EXPECT_EQ(r.set, found ? 1 : 0) << c.name;
            if (found) {
                const std::array<Ps2Float, 3> at_box{f(7), f(8), f(9)}, turned{f(0.125f), f(-0.25f), f(2.5f)};
                EXPECT_EQ(r.position, at_box);
                EXPECT_EQ(r.rotation, turned);
            }
        }
    }
}

struct FlyerRun {
    InfobotUpdateRig rig;
    FlyerRun() {
        rig.straight_path(0, 100.0f, 100.0f, 12.0f, 25);
        // From point 12 on the path bends and climbs, by 0.8 in y and 0.1 in z per point. Point 24
        // comes out at (124, 110.4, 13.3), where path 1 begins.
        for (int i = 12; i < 25; ++i) {
            rig.game().path_table[0][static_cast<size_t>(i)].y = f(100.0f + 0.8f * static_cast<float>(i - 11));
            rig.game().path_table[0][static_cast<size_t>(i)].z = f(12.0f + 0.1f * static_cast<float>(i - 11));
        }
        rig.straight_path(1, 124.0f, 110.4f, 13.3f, 8);
        rig.set_i32(fp::kEscapePaths, 0);
        rig.set_i32(fp::kEscapePaths + 4, 1);
        pvar_write_u32(rig.ctx.table, kFlyer, fp::kStartsVisible, 1);
        // Bytes 12 and 13 are 3 and 2 and byte 14 is 255, so the run covers both a step with a
        // request and one without.
        pvar_write_u32(rig.ctx.table, kFlyer, fp::kRequestBytes, 0x00FF0203);
        rig.me().respawn_group = 4;
        // About 11.2 units from the infobot, so it first waits and the escape begins when the hero
        // has walked closer.
        rig.hero_at(90.0f, 95.0f, 12.0f);
    }
    void tick(uint64_t t) {
        HeroRecord& hero = rig.ctx.hero;
        const MobyRecord& m = rig.me();
        // Toward the infobot at 0.12 a tick, falling back a little every 150.
        const float dx = m.position.x.to_host() - hero.position.x.to_host(),
                    dy = m.position.y.to_host() - hero.position.y.to_host();
        const float d = std::sqrt(dx * dx + dy * dy);
        // In each 150 ticks the hero backs off for 20, 1.6 units in all, and gains up to 15.6 in
        // the other 130.
        const float step = t % 150 < 20 ? -0.08f : 0.12f;
        // Stopping at half a unit also keeps the division by d away from 0 when the hero stands on
        // the infobot.
        if (d > 0.5f)
            rig.hero_at(hero.position.x.to_host() + dx / d * step, hero.position.y.to_host() + dy / d * step,
                        m.position.z.to_host());
        // The mode is 2 for 40 ticks out of each 120, starting with ticks 0 to 39, so the steps
        // after the catch can meet both a wait and a go.
        rig.game().flow_mode = (t / 40) % 3 == 0 ? 2 : 0;
        // Once removed the infobot is no longer updated. Nothing in the digest changes from then
        // on, which is why the last pinned rows repeat.
        if (!rig.gone()) rig.update();
    }
};

// Covers the infobot's own record and the flow requests. The hero and the play mode are left out
// and show up through what they make the infobot do.
void flyer_digest(Digest& d, const std::unique_ptr<FlyerRun>& r) {
    const MobyRecord& m = r->rig.ctx.table.records[kFlyer];
    d.add(m.position, m.rotation, m.pvars, m.state, m.flags);
    const GameState& g = r->rig.game();
    d.add(static_cast<uint64_t>(g.flow_requests.size()), g.cinematic_request.counter, g.cinematic_request.code);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kFlyerGoldens[] = {
    {"InfobotFlyer", 1200, 0x2af0f31843ffa83c,
     {0x00e1c27afb455e12, 0x2868616d500ee08c, 0x7ba6c0a5ac1ed0a9, 0x3772529ae2284668, 0x2601ce8cad90d5f0,
      0x4d50a9069bce0d82, 0xfbcafed32bb869e8, 0x5d6b6d7e8b4b5a58, 0x3d59a2a61decc6e3, 0x45796ce4fc4568c8,
      0x45796ce4fc4568c8, 0x45796ce4fc4568c8, 0x45796ce4fc4568c8, 0x45796ce4fc4568c8, 0x45796ce4fc4568c8,
      0x45796ce4fc4568c8, 0x45796ce4fc4568c8, 0x45796ce4fc4568c8, 0x45796ce4fc4568c8, 0x45796ce4fc4568c8,
      0x45796ce4fc4568c8}},
};

TEST(InfobotFlyerHeadless, RunsRepeatablyAndAsPinned) {
    // Building on the heap keeps the rig at one address while the runner passes it around, which
    // the pointer to its recording world needs.
    const auto build = [] { return std::make_unique<FlyerRun>(); };
    const auto tick = [](std::unique_ptr<FlyerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, flyer_digest, 1200);
    // The second run starts from a new FlyerRun, so a difference would mean that something outside
    // the rig affects the result.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flyer_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kFlyerGoldens, "InfobotFlyer", digests));
    // A run stuck in one state could still repeat itself exactly; many different digests show that
    // it kept moving.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // The run goes all the way: caught, its steps run, despawned.
    FlyerRun run;
    bool escaped = false, hovered = false;
    for (uint64_t t = 0; t < 1200; ++t) {
        run.tick(t);
        escaped |= run.rig.me().state == 4;
        hovered |= run.rig.me().state == 2;
    }
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(hovered);
    EXPECT_TRUE(run.rig.gone());
    EXPECT_EQ(run.rig.game().cinematic_request.counter, 2u) << "the cinematic's own request, then the last step's";
}

}  // namespace
}  // namespace qz::game
