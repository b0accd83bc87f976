// The hop gunner: its first tick, the upkeep of every tick (inert cases, the
// hit and its presets, the ground, the target fallback, the hero-death
// flinch and the state-0 mend), its hops, bursts, rest, strike, knock-back
// and death; a headless run of a whole fight pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner_shot.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hop_field.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
// The gunner's plain row in the table. Links to mobys are stored as row + 1 instead, so the two
// must not be mixed.
constexpr uint64_t kHg = test::kHopGunnerRow;

// at is a byte offset into the gunner's variable block. Nothing there records a type, so the
// caller has to pick the reader that fits the field.
float hg_f(const test::HopField& f, uint64_t at) { return ch::pvar_f32(f.ctx.table, kHg, at); }
int32_t hg_i(const test::HopField& f, uint64_t at) { return ch::pvar_i32(f.ctx.table, kHg, at); }

// A field whose gunner has had its first tick.
struct SetUpHop : test::HopField {
    // The first tick puts the gunner on hop point 0 at (110, 100), with a health of 2 and in the
    // patrol state. It has to come before a test sets a state of its own, as it would otherwise
    // replace that state and position.
    SetUpHop() { tick(); }
    // What the upkeep would hand to the state steps: the hero as target and both paths usable.
    // Passing it directly lets a test call one step without the target search. target is a plain
    // row here, 0 for the hero, not a link.
    HopSense sense() const {
        HopSense s;
        s.target_valid = true;
        s.target = 0;
        s.patrol_valid = s.hop_valid = true;
        return s;
    }
};

TEST(HopGunnerFirstTick, PlacesOnTheHopPathOrRemoves) {
    struct Case {
        const char* name;
        int32_t hop, region, patrol;
        uint8_t state;  // 253: removed
    };
    // The hop path and the region are required, and the gunner is removed if either is missing.
    // The patrol path is optional: without it the gunner starts in the aim state. Region 0 is
    // valid, so only a negative region may count as none.
    const Case cases[] = {
        {"both paths", test::kHopPath, test::kHopRegion, test::kHopPatrolPath, hop_state::kPatrol},
        {"no patrol path", test::kHopPath, test::kHopRegion, -1, hop_state::kAim},
        {"patrol path past the table", test::kHopPath, test::kHopRegion, 3, hop_state::kAim},
        {"negative hop path", -1, test::kHopRegion, test::kHopPatrolPath, moby_state::kRemovedStatic},
        {"hop path past the table", 3, test::kHopRegion, test::kHopPatrolPath, moby_state::kRemovedStatic},
        {"no region", test::kHopPath, -1, test::kHopPatrolPath, moby_state::kRemovedStatic},
        {"region 0 is a region", test::kHopPath, 0, test::kHopPatrolPath, hop_state::kPatrol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HopField f;
        // Written before the tick, because the first tick is the one that reads the three indices
        // and settles the state.
        pvar_write_u32(f.ctx.table, kHg, hop_pv::kHopPath, static_cast<uint32_t>(c.hop));
        pvar_write_u32(f.ctx.table, kHg, hop_pv::kRegion, static_cast<uint32_t>(c.region));
        pvar_write_u32(f.ctx.table, kHg, hop_pv::kPatrolPath, static_cast<uint32_t>(c.patrol));
        f.tick();
        const MobyRecord& m = f.gunner();
        if (c.state == moby_state::kRemovedStatic) {
            // Any state from kRemovedStatic up counts as removed, so the exact one is left open.
            // The checks after it would read a gunner that was never placed.
            EXPECT_GE(m.state, moby_state::kRemovedStatic);
            continue;
        }
        EXPECT_EQ(m.state, c.state);
        EXPECT_EQ(ch::f(m.position.x), 110.0f) << "on hop point 0";
        EXPECT_EQ(ch::f(m.position.y), 100.0f);
        EXPECT_EQ(hg_f(f, hop_pv::kHealth), 2.0f);
        EXPECT_EQ(pvar_read_u32(f.ctx.table, kHg, hop_pv::kWalker), 512u);
        EXPECT_EQ(hg_f(f, 236), 0.3f) << "top speed";
        EXPECT_EQ(hg_f(f, 252), 0.2f) << "arrival radius";
        EXPECT_EQ(ch::pvar_u8(f.ctx.table, kHg, hop_pv::kRemoval), 1);
        EXPECT_EQ(m.anim.target_sequence, c.state == hop_state::kPatrol ? 2 : 0) << "walking only on patrol";
    }
}

TEST(HopGunnerFirstTick, ThePatrolPointStepsAwayFromAnEnd) {
    // Nearest point the last (108, 100) or the first (112, 100) of three:
    // whatever the direction drawn, the walk goes inward, to point 1.
    for (const bool last : {true, false}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << "last " << last << " seed " << seed);
            test::HopField f;
            // Replaced before the first tick, which picks the point. The gunner stands at (110,
            // 100), so the near end is 2 away in both layouts: index 2 when last, index 0
            // otherwise.
            f.game().path_table[test::kHopPatrolPath] =
                last ? PathPoints{ch::point(100, 100, 8), ch::point(104, 100, 8), ch::point(108, 100, 8)}
                     : PathPoints{ch::point(112, 100, 8), ch::point(116, 100, 8), ch::point(120, 100, 8)};
            f.ctx.seed = seed;
            f.tick();
            // From index 2 the direction has to be -1 and from index 0 it has to be +1, and both
            // lead to point 1. An outward draw left as it is would point at index 3 or -1.
            EXPECT_EQ(hg_i(f, hop_pv::kPoint), 1);
            EXPECT_EQ(ch::pvar_i16(f.ctx.table, kHg, hop_pv::kDirection), last ? -1 : 1);
        }
    }
    // In the middle of the path the point is the nearest moved by the direction.
    std::set<int16_t> seen;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        test::HopField f;
        // The middle point is 1 away from the gunner and the ends are 10, so the nearest is 1 and
        // the chosen point is 0 or 2.
        f.game().path_table[test::kHopPatrolPath] = {ch::point(100, 100, 8), ch::point(110, 101, 8),
                                                     ch::point(120, 100, 8)};
        f.ctx.seed = seed;
        f.tick();
        const int16_t dir = ch::pvar_i16(f.ctx.table, kHg, hop_pv::kDirection);
        seen.insert(dir);
        EXPECT_EQ(hg_i(f, hop_pv::kPoint), 1 + dir);
    }
    // Without this the loop would also pass if every seed gave the same direction.
    EXPECT_EQ(seen.size(), 2u) << "both directions are drawn";
}

TEST(HopGunnerPaths, PointsAndNearestPointOutsideThePath) {
    test::HopField f;
    const GameState& g = f.game();
    EXPECT_EQ(ch::f(hop_path_point(g, true, test::kHopPath, 1).y), 106.0f);
    // Each case breaks one condition: the valid flag, the point past the end, a negative point,
    // the path past the table, a negative path. All of them must give the zero point and never
    // read outside a path.
    for (const auto& [valid, path, n] : {std::tuple{false, test::kHopPath, 1}, std::tuple{true, test::kHopPath, 2},
                                        std::tuple{true, test::kHopPath, -1}, std::tuple{true, 7, 0},
                                        std::tuple{true, -1, 0}}) {
        const Ps2Vec p = hop_path_point(g, valid, path, n);
        EXPECT_EQ(ch::f(p.x), 0.0f);
        EXPECT_EQ(ch::f(p.y), 0.0f);
    }
    EXPECT_EQ(path_nearest_point(g, true, test::kHopPatrolPath, ch::point(103.9f, 104.2f, 8)), 2);
    // An invalid path answers 0, which is also a real index, so a caller has to look at the flag
    // and not at the result.
    EXPECT_EQ(path_nearest_point(g, false, test::kHopPatrolPath, ch::point(103.9f, 104.2f, 8)), 0);
    // Two points at one distance: the first wins.
    EXPECT_EQ(path_nearest_point(g, true, test::kHopPatrolPath, ch::point(102, 100, 8)), 0);
    EXPECT_EQ(path_nearest_point(g, true, test::kHopPatrolPath, ch::point(104, 102, 8)), 1);
    // The height counts.
    test::HopField h;
    // Seen from above, point 1 lies exactly at (100, 100) and would win both times. With the
    // height, it is 12 away from z 8 against 1 for point 0, and from z 18 it is 2 away against
    // about 10.
    h.game().path_table[test::kHopPatrolPath] = {ch::point(101, 100, 8), ch::point(100, 100, 20)};
    EXPECT_EQ(path_nearest_point(h.game(), true, test::kHopPatrolPath, ch::point(100, 100, 8)), 0);
    EXPECT_EQ(path_nearest_point(h.game(), true, test::kHopPatrolPath, ch::point(100, 100, 18)), 1);
}

TEST(HopGunnerUpkeep, InertCasesChangeNothing) {
    struct Case {
        const char* name;
        uint64_t block;
        uint8_t always;
        float camera_x;
    };
    // Each case fails one check alone: the short block has the camera 15 away, and the distant
    // camera goes with a full block.
    const Case cases[] = {
        {"block one byte short", kHopGunnerBlock - 1, 1, 125.0f},
        {"40.1 from the camera", kHopGunnerBlock, 0, 110.0f + 40.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpHop f;
        f.gunner().pvars.resize(c.block);
        f.gunner().always_active = c.always;
        // A scale other than the template's, so that a tick that runs shows itself by overwriting
        // it. The loop expects it untouched, the last part expects it gone.
        f.gunner().scale = ch::w(0.75f);
        f.ctx.view_position = ch::point(c.camera_x, 100, 8);
        // The hit must still be pending afterwards. An inert tick may not consume it, or the
        // damage would be lost.
        f.hit(5.0f);
        const MobyRecord before = f.gunner();
        // The seed is compared too, because a draw made by an inert gunner would shift the random
        // numbers of everything updated after it.
        const uint32_t seed = f.ctx.seed;
        hop_gunner_update(f.ctx, kHg);
        EXPECT_EQ(f.gunner().pvars, before.pvars);
        EXPECT_EQ(f.gunner().state, before.state);
        EXPECT_EQ(ch::f(f.gunner().scale), 0.75f) << "not even the draw scale";
        EXPECT_EQ(f.gunner().damage_slot, before.damage_slot);
        EXPECT_EQ(f.ctx.seed, seed);
    }
    // Just inside the range the tick runs: the draw scale is the template's.
    SetUpHop f;
    f.gunner().always_active = 0;
    f.gunner().scale = ch::w(0.75f);
    f.ctx.view_position = ch::point(110.0f + 39.9f, 100, 8);
    hop_gunner_update(f.ctx, kHg);
    EXPECT_NE(ch::f(f.gunner().scale), 0.75f);
}

TEST(HopGunnerUpkeep, AZeroDamageHitSetsThePresets) {
    SetUpHop f;
    f.gunner().state = hop_state::kAim;
    f.hit(0.0f);
    f.tick();
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kHg, 144), 512u);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kHg, 148), 9u);
    EXPECT_EQ(hg_f(f, 128), 0.010277779f);
    EXPECT_EQ(hg_f(f, hop_pv::kHealth), 2.0f);
    // The hit is used up although it takes no health.
    EXPECT_EQ(f.gunner().damage_slot, 255);
}

TEST(HopGunnerUpkeep, HitsKnockBackOrKill) {
    struct Case {
        float strength;
        uint8_t state;
        uint8_t flash;
        uint8_t sequence;
    };
    // The health is 2, so 0.5 leaves the gunner alive and knocks it back, while 5.0 is more than
    // it has and kills it. The collected flag stays on a survivor and is cleared on a dying one.
    for (const Case c : {Case{0.5f, hop_state::kKnockedBack, 120, 8}, Case{5.0f, hop_state::kDying, 240, 12}}) {
        SCOPED_TRACE(c.strength);
        SetUpHop f;
        f.gunner().state = hop_state::kAim;
        f.hit(c.strength);
        f.tick();
        EXPECT_EQ(f.gunner().state, c.state);
        EXPECT_EQ(ch::pvar_u8(f.ctx.table, kHg, hop_pv::kFlashValue), c.flash);
        EXPECT_EQ(f.gunner().anim.target_sequence, c.sequence);
        EXPECT_EQ((f.gunner().flags & moby_flag::kCollected) != 0, c.state == hop_state::kKnockedBack);
    }
    // A dying gunner takes no further hit.
    SetUpHop f;
    f.gunner().state = hop_state::kDying;
    // The hit is taken out of its slot all the same, so it cannot wait there for a later tick, but
    // the health stays 2.
    f.hit(0.5f);
    hop_gunner_update(f.ctx, kHg);
    EXPECT_EQ(hg_f(f, hop_pv::kHealth), 2.0f);
    EXPECT_EQ(f.gunner().damage_slot, 255);
}

TEST(HopGunnerUpkeep, WithoutGroundBelowItDropsToZero) {
    for (const uint8_t state : {hop_state::kFire, hop_state::kStrike, hop_state::kAim}) {
        SCOPED_TRACE(int(state));
        SetUpHop f;
        // There is no floor at (300, 300). The height found is then 0, and the firing and striking
        // gunners are put there, while the aiming one does not follow the ground and keeps its 8.
        f.place(kHg, 300, 300, 8);
        f.gunner().state = state;
        hop_gunner_update(f.ctx, kHg);
        EXPECT_EQ(ch::f(f.gunner().position.z), state == hop_state::kAim ? 8.0f : 0.0f);
    }
    // Over the floor it is only ever lowered.
    for (const auto& [state, z] : {std::pair{hop_state::kFire, 8.0f}, std::pair{hop_state::kAim, 8.5f}}) {
        SetUpHop f;
        f.gunner().state = state;
        f.place(kHg, 110, 100, 8.5f);
        hop_gunner_update(f.ctx, kHg);
        EXPECT_EQ(ch::f(f.gunner().position.z), z);
    }
}

TEST(HopGunnerUpkeep, TheTargetFallsBackToTheHeroThenNone) {
    for (const bool hero : {true, false}) {
        SCOPED_TRACE(hero);
        SetUpHop f;
        f.ctx.hero_found = hero;
        // Far out of sight, so the link can only come from the fallback and not from the search
        // finding him.
        f.hero_at(400, 400);
        f.gunner().state = hop_state::kAim;
        // A link past the table has to be noticed before it is used as a row. It ends as 1 for the
        // hero in row 0, or as 0 when there is no hero.
        pvar_write_u32(f.ctx.table, kHg, hop_pv::kTargetLink, 9999);
        // The target is not searched on every tick, so several updates are run to be sure that a
        // search has taken place.
        for (int k = 0; k < 8; ++k) hop_gunner_update(f.ctx, kHg);
        EXPECT_EQ(pvar_read_u32(f.ctx.table, kHg, hop_pv::kTargetLink), hero ? 1u : 0u);
    }
}

TEST(HopGunnerUpkeep, ATargetTooHighIsLost) {
    // 3.5 above it within the sight: lost on the next search; 2.5 above: kept.
    for (const auto& [z, lost] : {std::pair{11.5f, true}, std::pair{10.5f, false}}) {
        SCOPED_TRACE(z);
        SetUpHop f;
        f.gunner().state = hop_state::kAim;
        // 8 away on the ground, well within the sight of 20, so only the height above the gunner
        // at z 8 can decide the case.
        f.hero_at(118, 100, z);
        for (int k = 0; k < 16; ++k) hop_gunner_update(f.ctx, kHg);
        // The target's position is recorded in the lost case too. Without this check, a hero never
        // found would pass for one lost by his height.
        EXPECT_EQ(ch::pvar_f32(f.ctx.table, kHg, hop_pv::kTarget + 8), z) << "the hero was found";
        EXPECT_EQ(pvar_read_u32(f.ctx.table, kHg, hop_pv::kTargetStatus) == kNoTarget, lost);
    }
}

TEST(HopGunnerUpkeep, AShadowNearTheCamera) {
    // The gunner is at x 110, so the camera is 20 away in the first case and 30 in the second. The
    // byte is cleared beforehand, since the set-up tick may already have written it.
    for (const auto& [x, shadow] : {std::pair{130.0f, 23}, std::pair{140.0f, 0}}) {
        SetUpHop f;
        f.gunner().shadow_byte = 0;
        f.ctx.view_position = ch::point(x, 100, 8);
        hop_gunner_update(f.ctx, kHg);
        EXPECT_EQ(f.gunner().shadow_byte, shadow) << x;
    }
}

TEST(HopGunnerUpkeep, BigHeadsScaleJointSix) {
    SetUpHop f;
    f.game().manipulators_enabled = 1;
    // The scale is written during a tick, so the switch has to be set before this one.
    f.tick();
    for (uint64_t at : {400u, 404u, 408u}) EXPECT_EQ(hg_f(f, at), 2.5f) << "the scale lanes";
}

TEST(HopGunnerUpkeep, TheAlertWidensTheSight) {
    SetUpHop f;
    f.gunner().state = hop_state::kAim;
    // The request works once: the update takes it, clears it and starts a countdown of drawn
    // length, during which the sight is 26 instead of 20.
    pvar_write_u32(f.ctx.table, kHg, hop_pv::kAlertRequest, 1);
    hop_gunner_update(f.ctx, kHg);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kHg, hop_pv::kAlertRequest), 0u);
    const uint16_t left = pvar_read_u16(f.ctx.table, kHg, hop_pv::kAlert);
    EXPECT_GE(left, 179);
    EXPECT_LT(left, 240);
    EXPECT_EQ(hg_f(f, hop_pv::kSight), 26.0f);
    // Jumps to the last tick of the alert. The update that brings the count to 0 also puts the
    // sight back to 20.
    pvar_write_u16(f.ctx.table, kHg, hop_pv::kAlert, 1);
    hop_gunner_update(f.ctx, kHg);
    EXPECT_EQ(pvar_read_u16(f.ctx.table, kHg, hop_pv::kAlert), 0);
    EXPECT_EQ(hg_f(f, hop_pv::kSight), 20.0f);
}

TEST(HopGunnerUpkeep, TheHeroDeathFlinchSparesAGunnerNotYetSetUp) {
    // The seeds for which a set-up gunner flinches; the same seeds leave a
    // gunner in state 0 to its first tick.
    int flinched = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SetUpHop f;
        f.gunner().state = hop_state::kAim;
        f.ctx.hero.state = 61;
        f.ctx.hero.state_frames = 0;
        // Set last, after the set-up tick has made its own draws, so that the update under test
        // starts exactly from this seed.
        f.ctx.seed = seed;
        hop_gunner_update(f.ctx, kHg);
        // Only the seeds that make a ready gunner flinch are worth trying on a fresh one, as the
        // others would prove nothing.
        if (f.gunner().state != hop_state::kFlinch) continue;
        ++flinched;
        EXPECT_EQ(f.gunner().anim.target_sequence, 14);
        test::HopField fresh;
        fresh.ctx.hero.state = 61;
        fresh.ctx.hero.state_frames = 0;
        fresh.ctx.seed = seed;
        // Were the flinch to take a gunner in state 0, its first tick would never run and it would
        // be left without a place, health or walker.
        fresh.tick();
        EXPECT_EQ(fresh.gunner().state, hop_state::kPatrol) << "seed " << seed;
        EXPECT_EQ(pvar_read_u32(fresh.ctx.table, kHg, hop_pv::kWalker), 512u);
    }
    EXPECT_GT(flinched, 0);
    // One in 49 over 400 seeds is about 8, so the bound of 40 leaves ample room while still
    // catching a flinch that comes far too often.
    EXPECT_LT(flinched, 40) << "one draw in 49";
    // Late in the death, or far from the hero, nobody flinches.
    for (const auto& [frames, x] : {std::pair{30, 125.0f}, std::pair{0, 140.0f}}) {
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            SetUpHop f;
            f.gunner().state = hop_state::kAim;
            f.ctx.hero.state = 61;
            f.ctx.hero.state_frames = frames;
            f.hero_at(x, 100);
            f.ctx.seed = seed;
            hop_gunner_update(f.ctx, kHg);
            ASSERT_NE(f.gunner().state, hop_state::kFlinch) << seed;
        }
    }
}

TEST(HopGunnerUpkeep, TheGunPartFollowsAndComesBack) {
    SetUpHop f;
    f.tick();
    const int32_t link = hg_i(f, hop_pv::kGun);
    // Checked before the subtraction: a link of 0 means no part, and taking 1 from it would give a
    // row far outside the table.
    ASSERT_GT(link, 0);
    const uint64_t gun = static_cast<uint64_t>(link) - 1;
    EXPECT_EQ(f.ctx.table[gun].class_id, kHopGunClass);
    EXPECT_EQ(f.ctx.table[gun].spawn_mark, 64);
    EXPECT_EQ(f.ctx.table[gun].always_active, 1);
    EXPECT_NE(f.gunner().flags & moby_flag::kCollected, 0);
    f.place(kHg, 111, 101, 8);
    f.gunner().state = hop_state::kAim;
    // Without joint data the part takes the gunner's own three rows.
    for (size_t k = 0; k < 16; ++k) f.gunner().matrix[k] = ch::w(0.5f + static_cast<float>(k));
    hop_gunner_update(f.ctx, kHg);
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(f.ctx.table[gun].matrix[k], f.gunner().matrix[k]) << k;
    EXPECT_EQ(ch::f(f.ctx.table[gun].position.x), ch::f(f.gunner().position.x)) << "joint 4 of a class without joints";
    EXPECT_EQ(ch::f(f.ctx.table[gun].position.y), 101.0f);
    // A link past the table spawns a new part.
    pvar_write_u32(f.ctx.table, kHg, hop_pv::kGun, 100000);
    hop_gunner_update(f.ctx, kHg);
    // The link is all the gunner knows of its part. Once it is overwritten, the old part stays
    // live beside the new one.
    EXPECT_EQ(f.live_of(kHopGunClass).size(), 2u);
    EXPECT_NE(hg_i(f, hop_pv::kGun), 100000);
}

TEST(HopGunnerStates, TheHopRisesTwoAtMidFrameAndOnlyBetweenTheFrames) {
    struct Case {
        uint8_t frame;
        float phase;
        float x, y, z;
    };
    // Takeoff (110, 100, 8), landing point 1 (110, 106, 8).
    const Case cases[] = {
        {17, 0.5f, 110.0f, 103.0f, 10.0f},
        {12, 0.0f, 115.0f, 115.0f, 9.0f},  // on the line: not moved
        {23, 0.0f, 115.0f, 115.0f, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.frame));
        SetUpHop f;
        MobyRecord& m = f.gunner();
        m.state = hop_state::kHop;
        pvar_write_vec4(f.ctx.table, kHg, hop_pv::kTakeoff, ch::point(110, 100, 8));
        pvar_write_u32(f.ctx.table, kHg, hop_pv::kPoint, 1);
        // Deliberately off the line. The first case lands on it all the same, so the position is
        // worked out from takeoff and landing and not added to the current one.
        f.place(kHg, 115, 115, 9);
        m.anim.current_sequence = m.anim.target_sequence = 16;
        m.anim.current_frame = c.frame;
        m.anim.next_frame = static_cast<uint8_t>(c.frame + 1);
        m.anim.phase = ch::w(c.phase);
        // 0 means the sequence has not ended; a 2 here would make the step treat the hop as
        // landed.
        m.anim.advance_flags = 0;
        hop_gunner_hop_step(f.ctx, kHg, f.sense());
        EXPECT_FLOAT_EQ(ch::f(m.position.x), c.x);
        EXPECT_FLOAT_EQ(ch::f(m.position.y), c.y);
        EXPECT_FLOAT_EQ(ch::f(m.position.z), c.z);
    }
}

// Shots spawned by one burst under the load factors.
struct BurstOutcome {
    std::vector<uint64_t> shots;
    uint8_t state = 0;
    int16_t hops = 0;
};
// Runs one burst through the fire step alone, without the upkeep. Nothing updates the shots in
// between, so they all stay live and can be counted.
BurstOutcome burst_under(float load, float load2) {
    SetUpHop f;
    f.gunner().state = hop_state::kAim;
    // Has to come before the burst, because without a gun part a burst fires nothing.
    hop_gunner_update(f.ctx, kHg);  // the gun part
    f.ctx.game.load_factor = ch::w(load);
    f.ctx.game.load_extra = ch::w(load2);
    hop_gunner_start_fire(f.ctx, kHg, false);
    BurstOutcome out;
    // The burst ends by itself when the state changes. The limit of 400 only keeps a burst that
    // never ends from hanging the test.
    for (int k = 0; k < 400 && f.gunner().state == hop_state::kFire; ++k) {
        const std::vector<uint64_t> before = f.live_of(kHopShotClass);
        hop_gunner_fire_step(f.ctx, kHg, f.sense());
        for (uint64_t s : f.live_of(kHopShotClass))
            if (std::find(before.begin(), before.end(), s) == before.end()) out.shots.push_back(s);
        if (out.shots.size() == 1 && k < 2) {
            const uint64_t s = out.shots[0];
            // The downward speed shrinks as the burst goes on: both checked values fit -1 / (3 *
            // count), which is -1/6 at count 2 and -1/63 at count 21.
            EXPECT_FLOAT_EQ(ch::pvar_f32(f.ctx.table, s, hop_shot_pv::kVelocity + 8), -1.0f / 6.0f) << "burst count 2";
        }
    }
    if (!out.shots.empty()) {
        const uint64_t s = out.shots.back();
        // This holds under load as well, so the twelve shots still reach count 21: load leaves out
        // shots along the way and does not cut the burst short.
        EXPECT_FLOAT_EQ(ch::pvar_f32(f.ctx.table, s, hop_shot_pv::kVelocity + 8), -1.0f / 63.0f) << "burst count 21";
        EXPECT_EQ(ch::pvar_i32(f.ctx.table, s, hop_shot_pv::kTarget), 1) << "linked to the hero";
    }
    out.state = f.gunner().state;
    out.hops = ch::pvar_i16(f.ctx.table, kHg, hop_pv::kHops);
    return out;
}

TEST(HopGunnerStates, ABurstFiresTwentyShotsOrTwelveUnderLoad) {
    struct Case {
        float load, load2;
        size_t shots;
    };
    // Each load is compared with 0.8 by itself. 0.79 twice still gives the full burst, so they are
    // not added, and either one at 0.8 thins it.
    for (const Case c : {Case{0.0f, 0.0f, 20}, Case{0.79f, 0.79f, 20}, Case{0.8f, 0.0f, 12}, Case{0.0f, 0.8f, 12}}) {
        SCOPED_TRACE(testing::Message() << c.load << " " << c.load2);
        const BurstOutcome b = burst_under(c.load, c.load2);
        EXPECT_EQ(b.shots.size(), c.shots);
        EXPECT_EQ(b.state, hop_state::kHop) << "a hop after the burst";
        EXPECT_EQ(b.hops, 1);
    }
}

TEST(HopGunnerStates, WithoutAGunPartABurstFiresNothing) {
    for (const bool just_past : {true, false}) {
        SetUpHop f;
        // A link of size + 1 names row size, the first one past the end, which is the tightest
        // case for the range check. The other case is 0, no part at all.
        pvar_write_u32(f.ctx.table, kHg, hop_pv::kGun,
                       just_past ? static_cast<uint32_t>(f.ctx.table.size() + 1) : 0u);
        hop_gunner_start_fire(f.ctx, kHg, false);
        for (int k = 0; k < 400 && f.gunner().state == hop_state::kFire; ++k) hop_gunner_fire_step(f.ctx, kHg, f.sense());
        EXPECT_TRUE(f.live_of(kHopShotClass).empty());
        EXPECT_EQ(f.gunner().state, hop_state::kHop) << "the burst ran its course";
    }
}

TEST(HopGunnerStates, WithoutATargetTheStrikeDistanceIsToTheOrigin) {
    // The gunner at (2, 0.5) is about 2 from the world's origin and strikes, though there is
    // nobody there. At x 110 it is far away and fires.
    for (const auto& [x, state] : {std::pair{2.0f, hop_state::kStrike}, std::pair{110.0f, hop_state::kFire}}) {
        SetUpHop f;
        f.place(kHg, x, 0.5f, 8);
        hop_gunner_start_fire(f.ctx, kHg, false);
        HopSense none = f.sense();
        none.target_valid = false;
        hop_gunner_fire_step(f.ctx, kHg, none);
        EXPECT_EQ(f.gunner().state, state) << x;
    }
}

TEST(HopGunnerStates, SixBurstsEndInARest) {
    // In the aim state and on landing a count above 5 rests the gunner.
    for (const uint8_t state : {hop_state::kAim, hop_state::kHop}) {
        SCOPED_TRACE(int(state));
        SetUpHop f;
        MobyRecord& m = f.gunner();
        m.state = state;
        // The count goes up by one with each burst, so 6 is the first value above the limit.
        // Resting sets it back to 0, or the gunner would rest again straight after.
        pvar_write_u16(f.ctx.table, kHg, hop_pv::kHops, 6);
        m.anim.advance_flags = 2;  // the sequence has ended
        m.anim.current_sequence = m.anim.target_sequence = 16;
        // Beyond frame 23, where the hop stops moving the gunner, so the hop step goes on to the
        // landing.
        m.anim.current_frame = 29;
        if (state == hop_state::kAim) hop_gunner_aim_step(f.ctx, kHg, f.sense());
        else hop_gunner_hop_step(f.ctx, kHg, f.sense());
        EXPECT_EQ(m.state, hop_state::kRest);
        EXPECT_EQ(m.anim.target_sequence, 10);
        EXPECT_EQ(ch::pvar_i16(f.ctx.table, kHg, hop_pv::kHops), 0);
    }
}

TEST(HopGunnerStates, ALandingFiresOnlyWithAClearLine) {
    for (const bool clear : {true, false}) {
        SetUpHop f;
        MobyRecord& m = f.gunner();
        m.state = hop_state::kHop;
        m.anim.advance_flags = 2;
        m.anim.current_sequence = m.anim.target_sequence = 16;
        m.anim.current_frame = 29;
        // A wall of a moby between: a solid static in row 2.
        if (!clear) {
            f.moby(2).class_id = 77;
            f.moby(2).state = 1;
            // The middle of the line from the gunner at (110, 100) to the hero at (125, 103), so a
            // radius of 1.5 blocks it whatever the exact ends.
            f.place(2, 117.5f, 101.5f, 8.9f);
            f.solid(2, 1.5f);
            f.follow(2);
        }
        hop_gunner_hop_step(f.ctx, kHg, f.sense());
        EXPECT_EQ(m.state, clear ? hop_state::kFire : hop_state::kAim) << clear;
        if (!clear) {
            // A blocked landing draws a new wait of 45 to 90, so the gunner does not try again on
            // the very next tick.
            const uint32_t d = pvar_read_u32(f.ctx.table, kHg, hop_pv::kDecision);
            EXPECT_GE(d, 45u);
            EXPECT_LE(d, 90u);
        }
    }
}

TEST(HopGunnerStates, TheKnockBackEndsInAStrikeOrABurst) {
    // The hero is at (125, 103): from x 123 he is 2 away, near enough to strike, and from x 110 he
    // is 15 away and gets a burst.
    for (const auto& [x, state] : {std::pair{123.0f, hop_state::kStrike}, std::pair{110.0f, hop_state::kFire}}) {
        SetUpHop f;
        f.place(kHg, x, 103, 8);
        f.gunner().state = hop_state::kAim;
        f.hit(0.5f);
        f.tick();
        // Makes sure the knock-back has begun. The loop below would otherwise end at once and the
        // last check would judge some other state.
        ASSERT_EQ(f.gunner().state, hop_state::kKnockedBack);
        for (int k = 0; k < 300 && f.gunner().state == hop_state::kKnockedBack; ++k) f.tick();
        EXPECT_EQ(f.gunner().state, state) << x;
    }
}

TEST(HopGunnerStates, AKnockBackOutOfTheWorldRemovesTheGunnerAlone) {
    SetUpHop f;
    f.gunner().state = hop_state::kAim;
    hop_gunner_update(f.ctx, kHg);  // the gun part
    const uint64_t gun = static_cast<uint64_t>(hg_i(f, hop_pv::kGun)) - 1;
    f.place(kHg, 1.0f, 100, 8);  // outside the level's box
    // Pushes along -x from x 1, so the first step of the knock-back carries the gunner out of the
    // level.
    hop_gunner_knockback_setup(f.ctx, kHg, ch::point(-1, 0, 1), 0.16666667f, 0.050000004f, 5.0f, 10.0f, 8);
    f.gunner().state = hop_state::kKnockedBack;
    hop_gunner_states(f.ctx, kHg, f.sense());
    EXPECT_GE(f.gunner().state, moby_state::kRemovedStatic);
    // Unlike the death at the end of the headless fight, which takes the gun part along.
    EXPECT_LT(f.ctx.table[gun].state, moby_state::kRemovedStatic) << "its gun part stays";
}

TEST(HopGunnerStates, TheStrikeHitsWhatStandsAtItsJointOnlyInItsFrames) {
    struct Case {
        uint8_t frame;
        float phase;
        bool hits;
    };
    // Frame and phase count together: 16.5 is too early, 16.75 and 17.0 hit, and 20.0 is too late.
    // Testing the whole frame alone would lose the hit at 16.75.
    for (const Case c : {Case{17, 0.0f, true}, Case{16, 0.5f, false}, Case{16, 0.75f, true}, Case{20, 0.0f, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.frame) << " " << c.phase);
        SetUpHop f;
        f.hero_at(110.5f, 100, 8);
        MobyRecord& m = f.gunner();
        f.place(kHg, 110, 100, 8);
        m.state = hop_state::kStrike;
        m.anim.current_sequence = m.anim.target_sequence = 13;
        m.anim.current_frame = c.frame;
        m.anim.next_frame = static_cast<uint8_t>(c.frame + 1);
        m.anim.phase = ch::w(c.phase);
        m.anim.advance_flags = 0;
        hop_gunner_states(f.ctx, kHg, f.sense());
        EXPECT_EQ(f.ctx.table[0].damage_slot != 255, c.hits);
        if (c.hits) {
            const DamageRecord& r = f.game().damage_table.records[f.ctx.table[0].damage_slot];
            EXPECT_EQ(r.source, kHg);
            EXPECT_EQ(r.source_kind, 1u);
            EXPECT_EQ(r.hit_kind, 1);
            // The hero stands 0.5 to the side along x, so a push aimed at him would show here. The
            // direction is taken from the gunner to its joint instead.
            EXPECT_EQ(ch::f(r.direction.x), 0.0f) << "joint 4 straight above: no horizontal direction";
            EXPECT_EQ(ch::f(r.direction.y), 0.0f);
            EXPECT_EQ(ch::f(r.direction.z), 1.0f);
        }
        // A hit does not end the strike; only the end of the sequence does.
        EXPECT_EQ(m.state, hop_state::kStrike);
    }
    // Its end walks it back to a hop point.
    SetUpHop f;
    f.gunner().state = hop_state::kStrike;
    f.gunner().anim.advance_flags = 2;
    hop_gunner_states(f.ctx, kHg, f.sense());
    EXPECT_EQ(f.gunner().state, hop_state::kToHopPoint);
}

TEST(HopGunnerStates, TheJumpDownStepsTowardHopPointZero) {
    SetUpHop f;
    MobyRecord& m = f.gunner();
    m.state = hop_state::kJumpDown;
    f.place(kHg, 110, 103, 8);
    m.anim.current_sequence = m.anim.target_sequence = 0;
    // Frame 15 lies within the frames that move the gunner, and 25 in the second half lies after
    // them.
    m.anim.current_frame = 15;
    m.anim.next_frame = 16;
    m.anim.phase = ch::w(0.0f);
    hop_gunner_states(f.ctx, kHg, f.sense());
    // Hop point 0 is at (110, 100), 3 away, so the step is cut to 0.4 and y goes from 103 to
    // 102.6.
    EXPECT_NEAR(ch::f(m.position.y), 102.6f, 1e-4f) << "at most 0.4 a tick";
    EXPECT_EQ(m.state, hop_state::kJumpDown);
    // Past its frames, once the sequence ends: aim with a fresh countdown.
    m.anim.current_frame = 25;
    m.anim.next_frame = 26;
    m.anim.advance_flags = 2;
    hop_gunner_states(f.ctx, kHg, f.sense());
    EXPECT_EQ(m.state, hop_state::kAim);
    EXPECT_GE(pvar_read_u32(f.ctx.table, kHg, hop_pv::kDecision), 45u);
}

TEST(HopGunnerStates, ThePatrolTurnsAtThePathEndAndLeavesForAHopPoint) {
    SetUpHop f;
    MobyArray& t = f.ctx.table;
    // At the last point walking on: it turns back.
    f.gunner().state = hop_state::kPatrol;
    pvar_write_u32(t, kHg, hop_pv::kPoint, 3);
    pvar_write_u16(t, kHg, hop_pv::kDirection, 1);
    // The place of point 3, so the gunner has arrived there and must choose the next point. Going
    // on by +1 would leave the path.
    f.place(kHg, 100, 104, 8);
    ch::set_pvar_f32(t, kHg, hop_pv::kWalkerSpeed, 0.1f);
    HopSense lost = f.sense();
    // With a target the gunner could leave the patrol, so it is taken away while the turn is
    // tested.
    lost.target_valid = false;
    hop_gunner_states(f.ctx, kHg, lost);
    EXPECT_EQ(hg_i(f, hop_pv::kPoint), 2);
    EXPECT_EQ(ch::pvar_i16(t, kHg, hop_pv::kDirection), -1);
    EXPECT_EQ(f.gunner().state, hop_state::kPatrol);
    // With a target in sight the countdown runs out, then it heads for the
    // nearest hop point.
    pvar_write_u32(t, kHg, hop_pv::kTargetStatus, 0);
    // Each step with a target takes one off, so 3 is used up on the third step, which is the k
    // checked below.
    pvar_write_u32(t, kHg, hop_pv::kDecision, 3);
    int k = 0;
    while (f.gunner().state == hop_state::kPatrol && k < 10) hop_gunner_states(f.ctx, kHg, f.sense()), ++k;
    EXPECT_EQ(k, 3);
    EXPECT_EQ(f.gunner().state, hop_state::kToHopPoint);
    // From about (100, 104) the distances are roughly 10.2 to (110, 106) and 10.8 to (110, 100).
    EXPECT_EQ(hg_i(f, hop_pv::kPoint), 1) << "(110, 106) is nearer than (110, 100)";
    // Within 1 of the hop point it has arrived.
    f.place(kHg, 110, 105.1f, 8);
    hop_gunner_states(f.ctx, kHg, f.sense());
    EXPECT_EQ(f.gunner().state, hop_state::kAim);
}

// The fight: it patrols, hops and fires six bursts, rests, is knocked back,
// strikes the hero come close and is killed.
// The explosions' effect mobys are left in their slots: room for all.
struct HopRun : test::HopField {
    HopRun() : test::HopField(512) {}
    // Each event is applied before the tick of its number, so the gunner meets it on that same
    // tick. After its removal nothing in the field moves any more, and the later digests repeat
    // one final picture.
    void step(uint64_t t) {
        if (gunner().state >= moby_state::kRemovedStatic) return;
        if (t == 900) hit(0.5f);
        // Close to both hop points, (110, 100) and (110, 106), so the gunner finds him within
        // reach of its strike.
        if (t == 960) hero_at(113, 104);
        if (t == 1100) hit(5.0f);
        tick();
        states.insert(gunner().state);
    }
    // Gathered after each tick, to show that the fight really passed through the states it is
    // meant to cover.
    std::set<uint8_t> states;
};

// Found by its name, which has to match the string given to matches_golden.
const test::GoldenDigests kHopGoldens[] = {
    {"HopGunnerFight", 1200, 0xbe49c1cc37606ebb,
     {0xbdff3a1f285741d5, 0x6c644fa7e4d25275, 0x1922d34e8c93ca4b, 0x92bb6aaef0ad0e24, 0xf14d352ad4f6df74,
      0x20e16e742d49ded8, 0x9a79e07400235297, 0x436a34965a000ac3, 0x45c0de1c868236f4, 0xe1e245ebc62b477f,
      0xcbcd7431865da1a4, 0xa6833737b75ed5e2, 0xe15ec8bb196c82b6, 0x4fbde48a489704a6, 0xaa154b34f8765c28,
      0x736540ee4c1dd078, 0x63db202f32ee64b4, 0xcab308f117791d22, 0x1812e9c26ed21527, 0x3e60bf552df3cef5,
      0xc6caeeba79c3bd0b}},
};

TEST(HopGunnerHeadless, AFightRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<HopRun>(); };
    auto tick = [](std::unique_ptr<HopRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<HopRun>& f) { d.add(f->digest()); };
    const auto digests = test::run_headless(build, tick, digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kHopGoldens, "HopGunnerFight", digests));
    // A third run, because run_headless gives back digests only, and the states and the final
    // field are needed here.
    HopRun run;
    for (uint64_t t = 0; t < 1200; ++t) run.step(t);
    for (const uint8_t s : {hop_state::kPatrol, hop_state::kToHopPoint, hop_state::kAim, hop_state::kHop,
                            hop_state::kFire, hop_state::kRest, hop_state::kKnockedBack, hop_state::kStrike,
                            hop_state::kDying})
        EXPECT_TRUE(run.states.contains(s)) << int(s);
    // The hit of 5.0 at tick 1100 leaves 100 ticks for the death to play out and the gunner to be
    // removed.
    EXPECT_GE(run.gunner().state, moby_state::kRemovedStatic);

    EXPECT_TRUE(run.live_of(kHopGunClass).empty()) << "the gun part went with it";
    // Each debris class exactly once: none is left out for want of a slot, and the death does not
    // spawn them twice.
    for (const uint16_t c : kHopGunnerDebris) EXPECT_EQ(run.live_of(c).size(), 1u) << c;
}

}  // namespace
}  // namespace qz::game
