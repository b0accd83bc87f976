// The hero's requests to the engine through the game tick: every tick hands
// the list made during it to the engine's request handler, in the order the
// requests were made, and the next tick starts from an empty list, so a long
// boost ride does not pile requests up.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

constexpr uint32_t kBoardRow = 3;
constexpr EngineRequest kBoost{0, kBoardRow, 1};
constexpr EngineRequest kCrash{0, kBoardRow, 2};
constexpr EngineRequest kHint{12, 16001, 131};

// The board's step of the tick, making the requests a boost ride makes: a
// boost request every tick, a crash request every 50th and the weapon's
// hint every 7th.
void boost_ride(Play& play, uint64_t& ticks) {
    std::vector<EngineRequest>& list = play.tick.hero.equipment.engine_requests;
    list.push_back(kBoost);
    if (ticks % 50 == 49) list.push_back(kCrash);
    if (ticks % 7 == 0) list.push_back(kHint);
    ++ticks;
}

std::vector<EngineRequest> made_on(uint64_t tick) {
    std::vector<EngineRequest> made{kBoost};
    if (tick % 50 == 49) made.push_back(kCrash);
    if (tick % 7 == 0) made.push_back(kHint);
    return made;
}

struct RequestRun {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(13).dynamic_slots(2).build();
    std::unique_ptr<TickRig> rig = std::make_unique<TickRig>(*level.play);
    RecordingItems items{rig->log};
    uint64_t ridden = 0;  // the board steps so far
    bool with_handler = true;
    RequestRun() {
        items.on_hoverboard = [this](Play& play) { boost_ride(play, ridden); };
    }

    HeroEquipment& equipment() { return level.play->tick.hero.equipment; }
    void tick() {
        rig->log.clear();
        rig->hooks.state_services = &rig->state;
        TickRoutines r = rig->routines();
        r.items = &items;
        if (!with_handler) r.engine_requests = nullptr;
        game_tick_with(r, *level.play, std::nullopt, rig->world, rig->anim, rig->hooks, rig->services, &rig->audio,
                       rig->sound);
    }
};

TEST(EngineRequestHandOver, ALongBoostRideKeepsTheListEmptyBetweenTicks) {
    constexpr uint64_t kTicks = 6000;  // a hundred seconds of boosting
    RequestRun run;
    for (uint64_t n = 0; n < kTicks; ++n) {
        run.tick();
        ASSERT_TRUE(run.equipment().engine_requests.empty()) << "tick " << n;
    }
    ASSERT_EQ(run.rig->engine_requests.handed.size(), kTicks);
    for (uint64_t n = 0; n < kTicks; ++n) ASSERT_EQ(run.rig->engine_requests.handed[n], made_on(n)) << "tick " << n;
}

TEST(EngineRequestHandOver, RequestsMadeEarlierInTheTickComeFirst) {
    RequestRun run;
    // Made by a step before the board's (the hero step's crash check).
    run.equipment().engine_requests = {kCrash, kHint};
    run.tick();
    const std::vector<EngineRequest> expected{kCrash, kHint, kBoost, kHint};
    ASSERT_EQ(run.rig->engine_requests.handed.size(), 1u);
    EXPECT_EQ(run.rig->engine_requests.handed[0], expected);
    EXPECT_TRUE(run.equipment().engine_requests.empty());
}

TEST(EngineRequestHandOver, WithoutAHandlerTheRequestsAreStillDropped) {
    RequestRun run;
    run.with_handler = false;
    for (int n = 0; n < 100; ++n) run.tick();
    EXPECT_TRUE(run.equipment().engine_requests.empty());
    EXPECT_TRUE(run.rig->engine_requests.handed.empty());
}

}  // namespace
}  // namespace qz::game::test
