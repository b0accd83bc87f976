// The PDA through the game tick with the hero core: asked for by the menus,
// drawn into his hand, opened by a circle press (the cut-scene hold, the
// fire lock, the notice's one services run in the same tick: the hero's
// frame update reads the press before the items update dispatches), tick by
// tick the same twice and pinned.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/items/item_routines.hpp"
#include "qz-game/src/hero/zevi/pda.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The hero on the synthetic floor; the PDA's model is the gun's (class 200).
struct PdaTick {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(13).dynamic_slots(2).build();
    std::unique_ptr<TickRig> rig = std::make_unique<TickRig>(*level.play);
    HeroCore core;
    RecordingHeroAnim anim = live_hero_anim();
    RecordingTickSound sound = quiet_tick_sound();
    RecordingHandlers handlers;
    HeroItemRoutines items{handlers};

    PdaTick() {
        rig->world.level = hero_room_level();
        MobyArray table = level.play->tick.mobys;
        table.records[0].position = Ps2Vec{f(100.5f), f(102), f(10), {}};
        HeroSource source;
        source.world = &rig->world;
        level.play->tick = tick_state_new_with(routines(), source, std::move(table), 0, TickOptions{}, f(5.0f), 1234);
        level.play->tick.item_model = item_model_set();
        level.play->tick.item_model->slots[kPdaItem] = {0, 200, 0x22};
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

// The run below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kPdaTickGoldens[] = {
    {"PdaTick.AskedForDrawnAndOpened", 150, 0xd2212d87d5c40029,
     {0x6311e7e5dfc1b6ee, 0x6bf7013b7ac30a63, 0x8c892f713526a67d, 0xf4f6506486637ac3}},
};

constexpr uint64_t kPdaPress = 90;

TEST(PdaTick, AskedForDrawnAndOpenedTheSameEveryRun) {
    constexpr uint64_t kTicks = 150;
    struct Seen {
        uint32_t held, tag, state;
        uint8_t cinematic, lock, pending;
        size_t runs;
    };
    std::vector<Seen> seen;
    auto build = [] { return std::make_unique<PdaTick>(); };
    auto tick = [&seen](std::unique_ptr<PdaTick>& t, uint64_t n) {
        if (n == 10) t->level.play->tick.items.requested = kPdaItem;
        const TickOutcome o = t->tick(n == kPdaPress ? pad_stick(0.0f, 0.0f, pad::kCircle) : PadFrame{});
        ASSERT_EQ(o.kind, 0u) << n;
        const HeroRecord& h = t->level.play->tick.hero;
        seen.push_back({h.held_item_id, h.held_item_tag, h.state, h.moby_flag_request, h.attack_block,
                        h.equipment.pda_notice_pending, t->rig->log.count("services.run")});
    };
    auto digest = [](Digest& d, const std::unique_ptr<PdaTick>& t) {
        const TickState& s = t->level.play->tick;
        d.add(*t->level.play, t->anim.state, s.hero.equipment, s.items.requested, s.items.selected,
              s.hero.held_item_id, s.hero.held_item_tag, s.hero.moby_flag_request, s.hero.attack_block);
    };
    const auto pinned = run_headless(build, tick, digest, kTicks);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, digest, kTicks)));
    EXPECT_TRUE(test::matches_golden(kPdaTickGoldens, "PdaTick.AskedForDrawnAndOpened", pinned));
    ASSERT_EQ(seen.size(), 2 * kTicks);
    EXPECT_EQ(seen[kPdaPress - 1].held, kPdaItem) << "in his hand before the press";
    EXPECT_EQ(seen[kPdaPress - 1].tag, 2u);
    EXPECT_NE(seen[kPdaPress - 1].state, kPdaState);
    for (uint64_t n = 0; n < kTicks; ++n) {
        const Seen& s = seen[n];
        EXPECT_EQ(s.pending, 0) << "never left pending after a tick: " << n;
        // Every tick the lit hero's light hook runs once through the
        // services; the press's tick runs the PDA notice besides.
        EXPECT_EQ(s.runs, seen[0].runs + (n == kPdaPress ? 1u : 0u)) << n;
        if (n < kPdaPress) continue;
        EXPECT_EQ(s.state, kPdaState) << "held from the press on: " << n;
        EXPECT_EQ(s.lock, 1) << n;
        EXPECT_EQ(s.cinematic, 1) << n;
    }
}

}  // namespace
}  // namespace qz::game::test
