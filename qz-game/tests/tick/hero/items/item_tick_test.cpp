// The equipment through the game tick with the hero core: the wrench drawn
// at the start, square swinging it in combos, the gun selected by the menus
// and put away again by square, tick by tick the same twice.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/hero/items/item_routines.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

struct ItemTick {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(13).dynamic_slots(2).build();
    std::unique_ptr<TickRig> rig = std::make_unique<TickRig>(*level.play);
    HeroCore core;
    RecordingHeroAnim anim = live_hero_anim();
    RecordingTickSound sound = quiet_tick_sound();
    RecordingHandlers handlers;
    HeroItemRoutines items{handlers};

    ItemTick() {
        rig->world.level = hero_room_level();
        MobyArray table = level.play->tick.mobys;
        table.records[0].position = Ps2Vec{f(100.5f), f(102), f(10), {}};
        HeroSource source;
        source.world = &rig->world;
        level.play->tick = tick_state_new_with(routines(), source, std::move(table), 0, TickOptions{}, f(5.0f), 1234);
        level.play->tick.item_model = item_model_set();
        Ps2Mat4 hand{};
        hand[0] = {f(1), {}, {}, {}};
        hand[1] = {{}, f(1), {}, {}};
        hand[2] = {{}, {}, f(1), {}};
        hand[3] = {f(0.5f), {}, f(1.0f), f(1)};
        anim.layered_pose = {hand};
    }
    TickRoutines routines() {
        TickRoutines r = rig->routines();
        r.hero = &core;
        r.items = &items;
        return r;
    }
    TickOutcome tick(const PadFrame& frame) {
        rig->log.clear();
        const PadReport report = pad_frame_to_ps2_report(frame);
        rig->hooks.state_services = &rig->state;
        return game_tick_with(routines(), *level.play, report, rig->world, anim, rig->hooks, rig->services, nullptr,
                              sound);
    }
};

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kItemTickGoldens[] = {
    {"ItemTick.TheWrenchAndTheGun", 300, 0xfddae41f0b7a5957,
     {0xd41f212c49ed6b24, 0xedde8cff70edbff7, 0x72843c8a496051cb, 0x62a8f3e27a7554ef, 0x7c3a20638b8d006c,
      0x2032416b48648f67}},
};

// The gun asked for at 20, square at 100 (back to the wrench) and at 200 (a swing).
PadFrame item_script(uint64_t n) {
    if (n == 100 || n == 200) return pad_stick(0.0f, 0.0f, pad::kSquare);
    return PadFrame{};
}

TEST(ItemTick, TheWrenchAndTheGunTheSameEveryRun) {
    constexpr uint64_t kTicks = 300;
    struct Seen {
        uint32_t held, tag, state, current;
    };
    std::vector<Seen> seen;
    auto build = [] { return std::make_unique<ItemTick>(); };
    auto tick = [&seen](std::unique_ptr<ItemTick>& t, uint64_t n) {
        // The menus' request comes through the item state.
        if (n == 20) t->level.play->tick.items.requested = 15;
        const TickOutcome o = t->tick(item_script(n));
        ASSERT_EQ(o.kind, 0u) << n;
        const HeroRecord& h = t->level.play->tick.hero;
        seen.push_back({h.held_item_id, h.held_item_tag, h.state, h.current_item_id});
    };
    auto digest = [](Digest& d, const std::unique_ptr<ItemTick>& t) {
        const TickState& s = t->level.play->tick;
        d.add(*t->level.play, t->anim.state, s.hero.equipment, s.items.requested, s.items.selected,
              s.items.previous, s.items.wrench_drawn, s.hero.held_item_id, s.hero.held_item_tag);
    };
    const auto pinned = run_headless(build, tick, digest, kTicks);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, digest, kTicks)));
    EXPECT_TRUE(test::matches_golden(kItemTickGoldens, "ItemTick.TheWrenchAndTheGun", pinned));
    ASSERT_EQ(seen.size(), 2 * kTicks);
    EXPECT_EQ(seen[1].held, 8u) << "the wrench is drawn at the start";
    EXPECT_EQ(seen[1].tag, 2u);
    EXPECT_EQ(seen[20].tag, 3u) << "the request puts the wrench away";
    EXPECT_EQ(seen[60].held, 15u) << "and the gun comes";
    EXPECT_EQ(seen[60].tag, 2u);
    EXPECT_EQ(seen[19].current, 0u);
    EXPECT_EQ(seen[60].current, 15u) << "the selected gun is the hero's current item";
    EXPECT_EQ(seen[100].tag, 3u) << "square puts the gun away";
    EXPECT_EQ(seen[150].held, 8u) << "for the wrench";
    EXPECT_EQ(seen[150].current, 15u) << "the gun stays on the circle button";
    bool swung = false;
    for (uint64_t n = 0; n < 100; ++n) swung = swung || seen[n].state == 19;
    EXPECT_FALSE(swung) << "no swing before square";
    for (uint64_t n = 200; n < kTicks; ++n) swung = swung || seen[n].state == 19;
    EXPECT_TRUE(swung) << "square swings the wrench";
}

// The health a pickup left in the tick's snapshot (one more, or the same)
// is the hero record's after the tick; a tick without a snapshot keeps it.
// The hero core given the program's handlers runs their kind-2 row, with
// the tick's item model.
TEST(ItemTick, TheHeroCoreRunsTheKindTwoRowOfTheHandlersItIsGiven) {
    RecordingHandlers seen;
    seen.drones = false;
    HeroCore core(seen);
    ItemTick t;
    HeroRecord& hero = t.level.play->tick.hero;
    const ItemModel model = item_model_set();
    uint32_t seed = 1;
    const HeroFrameArgs args{nullptr, &t.anim, &seed, nullptr};
    for (const uint32_t item : {12u, 8u, 12u}) {
        hero.item_trigger_request = 1;
        hero.item_trigger_item = item;
        core.hero_item_step(*t.level.play, args, item == 8 ? nullptr : &model);
    }
    // Item 8's row is not kind 2.
    EXPECT_EQ(seen.deferred, (std::vector<uint32_t>{12, 12}));
    EXPECT_EQ(seen.deferred_models, (std::vector<const ItemModel*>{&model, &model}));
}

TEST(ItemTick, TheSnapshotsHealthReachesTheHeroRecord) {
    struct Row {
        int32_t before;
        std::optional<uint32_t> snapshot;
        int32_t after;
    };
    for (const Row& r : {Row{2, 3u, 3}, Row{4, 4u, 4}, Row{3, std::nullopt, 3}}) {
        ItemTick t;
        t.level.play->tick.hero.health = r.before;
        if (r.snapshot) {
            HeroSnapshot s;
            s.health = *r.snapshot;
            t.rig->state.snapshot = s;
        }
        t.tick(PadFrame{});
        EXPECT_EQ(t.level.play->tick.hero.health, r.after) << r.before;
        t.tick(PadFrame{});
        EXPECT_EQ(t.level.play->tick.hero.health, r.after) << "the snapshot is taken once";
    }
}

}  // namespace
}  // namespace qz::game::test
