// The level-5 scene-hidden prop: hidden with its shadow flag cleared on the
// first tick of a scene and shown again on the first tick after it, whatever
// its state byte, other flag bits kept; the registry row; a headless run of
// three props through scenes, pinned.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/classes/units/rorive/scene_prop.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

struct RoriveScenePropRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 1);
    uint64_t frame = 1;
    // Rows 1 to 3 get the states 0, 1 and 2, so each case below is tried against three state bytes
    // at once.
    RoriveScenePropRig() {
        for (uint64_t k = 1; k <= 3; ++k) {
            level.table[k].class_id = kRoriveSceneHiddenPropClass;
            level.table[k].state = static_cast<uint8_t>(k - 1);
        }
    }
    void tick() {
        // The three props share one context, and the frame moves on once for all of them.
        ServicesContext ctx = level.context(frame++);
        for (uint64_t k = 1; k <= 3; ++k) rorive_scene_prop_update(ctx, k);
    }
};

TEST(RoriveSceneProp, FollowsTheSceneModeTickByTick) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        uint16_t flags_before;
        uint8_t shadow_before;
        uint16_t flags_after;
        uint8_t shadow_after;
    };
    // Flow mode 2 is the one scene mode here; 0, 1, 3 and 6 all show the prop. Only bit 0 of the
    // flags may change: 0x5040 becomes 0x5041 on hiding, and 0xffff becomes 0xfffe on showing.
    const Case cases[] = {
        {"a scene starts: hidden, no shadow", 2, 0x0000, 1, 0x0001, 0},
        {"in a scene, other bits kept", 2, 0x5040, 1, 0x5041, 0},
        {"a scene already hiding it", 2, 0x0001, 0, 0x0001, 0},
        {"the scene ends: shown with a shadow", 0, 0x0001, 0, 0x0000, 1},
        {"out of a scene, other bits kept", 1, 0x8003, 0, 0x8002, 1},
        {"flow mode 6 is no scene", 6, 0x1001, 0, 0x1000, 1},
        {"flow mode 3 is no scene", 3, 0xffff, 0, 0xfffe, 1},
    };
    for (const Case& c : cases) {
        RoriveScenePropRig r;
        r.level.game.flow_mode = c.flow_mode;
        for (uint64_t k = 1; k <= 3; ++k) {
            r.level.table[k].flags = c.flags_before;
            r.level.table[k].always_active = c.shadow_before;
        }
        // Kept to show that the props take no random draws: a draw here would shift the sequence
        // for whatever runs after them.
        const uint32_t seed = r.level.seed;
        r.tick();
        for (uint64_t k = 1; k <= 3; ++k) {
            const MobyRecord& m = r.level.table[k];
            EXPECT_EQ(m.flags, c.flags_after) << c.what << ", state " << int(k - 1);
            EXPECT_EQ(m.always_active, c.shadow_after) << c.what << ", state " << int(k - 1);
            EXPECT_EQ(m.state, k - 1) << c.what << ": the state byte is left alone";
        }
        EXPECT_EQ(r.level.seed, seed) << c.what;
    }
}

TEST(RoriveSceneProp, HidesInTheFirstSceneTickAndShowsInTheFirstAfter) {
    RoriveScenePropRig r;
    r.level.table[1].flags = 0x0040;
    // A copy taken before the first tick, compared at the end to show that hiding and showing both
    // leave the block as it was.
    const std::vector<uint8_t> block = r.level.table[1].pvars;
    r.level.game.flow_mode = 0;
    r.tick();
    EXPECT_EQ(r.level.table[1].flags, 0x0040);
    r.level.game.flow_mode = 2;
    r.tick();
    EXPECT_EQ(r.level.table[1].flags, 0x0041);
    EXPECT_EQ(r.level.table[1].always_active, 0);
    // A second tick in the same scene: bit 0 must be set, not flipped, or 0x0041 would fall back
    // to 0x0040 and the prop would show in mid-scene.
    r.tick();
    EXPECT_EQ(r.level.table[1].flags, 0x0041);
    r.level.game.flow_mode = 0;
    r.tick();
    EXPECT_EQ(r.level.table[1].flags, 0x0040);
    EXPECT_EQ(r.level.table[1].always_active, 1);
    EXPECT_EQ(r.level.table[1].pvars, block) << "the private block is left alone";
}

TEST(RoriveSceneProp, TheRegistryRowRunsTheUnit) {
    EXPECT_EQ(test::only_row_routine("U216 1099"), &rorive_scene_prop_update);
}

// Three props (states 0, 1, 2) under a flow mode that changes every few
// ticks, with flag bits that the level toggles now and then.
const test::GoldenDigests kRoriveScenePropGoldens[] = {
    {"RoriveSceneProps", 600, 0x73ec05d4d275ea69,
     {0x712a00625d304f24, 0x933ef779d9281897, 0x6c2e9e6adeda2cad, 0x8ff9a32480f56cf0, 0x7167ed5948acb8f6,
      0x0d3434259e29169b, 0x42bc30d757cc51d8, 0x639291fe448bb8d5, 0x0a7b40063934f403, 0x96ca5c2d255aec6d,
      0xf3f327af81796595}},
};

TEST(RoriveScenePropHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RoriveScenePropRig>(); };
    const auto tick = [](std::unique_ptr<RoriveScenePropRig>& r, uint64_t t) {
        // Each mode lasts 23 ticks, so the list repeats after 161. The two 2s in a row make one
        // scene of 46 ticks, from tick 23 to 68, and tick 69 is the first after it.
        const uint32_t modes[] = {0, 2, 2, 1, 6, 2, 0};
        r->level.game.flow_mode = modes[(t / 23) % 7];
        // A toggle comes at ticks 7, 57 and so on up to 557. At tick 57, for example, row 2 has
        // bit 0x0080 flipped. Three rows and four bits give twelve pairs, and the twelve toggles
        // hit each pair once. Bit 0 is left out, since the routine owns it.
        if (t % 50 == 7) r->level.table[1 + (t / 50) % 3].flags ^= static_cast<uint16_t>(0x0040u << ((t / 50) % 4));
        r->tick();
    };
    const auto digest = [](Digest& d, const std::unique_ptr<RoriveScenePropRig>& r) {
        for (uint64_t k = 1; k <= 3; ++k) {
            const MobyRecord& m = r->level.table.records[k];
            // Both fields the routine writes are digested, beside the state and the block, which
            // it must leave alone.
            d.add(m.state, m.flags, m.always_active, m.pvars);
        }
        d.add(r->level.seed);
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRoriveScenePropGoldens, "RoriveSceneProps", digests));
    // Comparing two runs would also pass if nothing ever changed; this asks that the flags really
    // move during the run.
    EXPECT_GT(test::distinct_digests(digests), 10u);
}

}  // namespace
}  // namespace qz::game
