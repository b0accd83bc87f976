// Every common object on one level (see common_objects_level.hpp): the hero
// walks his round for 1,200 ticks, each object running its own update; the
// run is the same twice and its digests (table, game state, seed) are
// pinned. What the round must have done is checked at the end.
#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/props.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/common_objects_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using test::CommonKind;
using test::CommonObjectsLevel;

constexpr uint64_t kCommonRunTicks = 1200;

std::unique_ptr<CommonObjectsLevel> common_run_level() { return std::make_unique<CommonObjectsLevel>(); }
void common_run_tick(std::unique_ptr<CommonObjectsLevel>& l, uint64_t t) { l->tick(t); }
void common_run_digest(Digest& d, const std::unique_ptr<CommonObjectsLevel>& l) {
    test::digest_fields(d, l->b.level);
    d.add(l->b.level.game.bolts, l->b.level.game.gold_bolt_count, l->b.level.game.restart_record.set);
}

const test::GoldenDigests kCommonGoldens[] = {
    {"CommonObjectsRun.Round", 1200, 0x2f9102aaaebd8a6d,
     {0xe65f871a794613f6, 0xc77dcd83de9aebf9, 0x42cae761761535f2, 0x0becf5d165f893b3, 0x6fb20fb7c0633be4,
      0x7b8c53ed2467907f, 0x122224e23d2eaf2e, 0x8a9d43f1f6805891, 0x2b43bfa52aeb0214, 0x0bbb621f2152ef0d,
      0xe1bf30be1d68f8fa, 0x3f36d66b7ec8264b, 0x630b4b8c47e42c8f, 0x72cb32fcf3efaa48, 0xee36dfb1cf96095b,
      0xcaa71fa701103e25, 0xd234d791a6ffee8e, 0xd7211e82473594b0, 0x7c647b91344a9c90, 0x28d58d69659ea421,
      0x155f357156439cca}},
};

TEST(CommonObjectsRun, TwoRunsAgreeAndTheDigestsArePinned) {
    const auto first = test::run_headless(common_run_level, common_run_tick, common_run_digest, kCommonRunTicks);
    EXPECT_TRUE(test::same_digests(
        first, test::run_headless(common_run_level, common_run_tick, common_run_digest, kCommonRunTicks)));
    EXPECT_TRUE(test::matches_golden(kCommonGoldens, "CommonObjectsRun.Round", first));
}

// What the round leaves: the four bolts credited (1 + 5 + 20 + 50 and
// whatever the crates dropped), the gold bolt collected once, the lift
// travelled, the door opened, the checkpoint recorded and the collapse sunk.
TEST(CommonObjectsRun, TheRoundReachesEveryObject) {
    CommonObjectsLevel l;
    const uint64_t lift = l.slot_of(CommonKind::Lift), door = l.slot_of(CommonKind::Door);
    float lift_low = 1e9f, lift_high = -1e9f, door_open = 0.0f;
    bool checkpoint = false;
    for (uint64_t t = 0; t < kCommonRunTicks; ++t) {
        l.tick(t);
        const float z = l.b.level.table.records[lift].position.z.to_host();
        lift_low = std::min(lift_low, z);
        lift_high = std::max(lift_high, z);
        door_open = std::max(door_open, pvar_read_word(l.b.level.table, door, door_pvar::kOpen).to_host());
        checkpoint = checkpoint || l.b.level.game.restart_record.set == 1;
    }
    EXPECT_GE(l.b.level.game.bolts, 76) << "the four bolts at least";
    EXPECT_EQ(l.b.level.game.gold_bolt_count, 1u);
    // A travel takes one step more than its ticks (the step of the tick the rest ends).
    EXPECT_NEAR(lift_high - lift_low, 2.0f + 2.0f / 60.0f, 1e-3f);
    EXPECT_EQ(door_open, 1.0f);
    EXPECT_TRUE(checkpoint);
    EXPECT_EQ(l.b.level.table.records[l.slot_of(CommonKind::Collapse)].state, 4);
    for (const test::CommonObject& o : l.objects) {
        if (o.kind != CommonKind::Breakable) continue;
        EXPECT_GE(l.b.level.table.records[o.slot].state, moby_state::kDormant) << "broken: slot " << o.slot;
    }
}

}  // namespace
}  // namespace qz::game
