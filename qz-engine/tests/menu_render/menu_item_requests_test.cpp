// The items the pause menu asks for reach the game: the menus' run after a
// tick writes them into the hero's status, and the next tick's exchange
// hands them to the game's item selection, which takes the hand item into
// the hero's hand (and the drone device's launch into his equipment).
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/pause_frame.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-engine/tests/support/tick_steps_rig.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;

// The pause menu's page answers one action record, once.
class MenuItemRequestsHubs final : public menu_render::EmptyPauseFrameHubs {
public:
    explicit MenuItemRequestsHubs(menu_render::PauseAction action) : action_(std::move(action)) {}
    bool has_pause() override { return true; }
    menu_render::PauseAction widget_update() override { return std::exchange(action_, {}); }
    uint32_t item_level_count(uint32_t) override { return 2; }

private:
    menu_render::PauseAction action_;
};

fs::path menu_item_requests_folder(const std::string& name) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "menu-item-requests" / name;
    fs::remove_all(root);
    test_support::write_start_state_files(root, test_support::StartStateFiles{});
    return root;
}

// What one tick saw and left: the hand request and the drone launch it was
// handed, the selected item and the launch pending after the game's item
// selection, and the hero's status after the tick.
struct MenuItemTickSeen {
    uint32_t requested = 0;
    uint8_t launch = 0;
    uint32_t selected = 0;
    uint8_t launch_pending = 0;
    HeroStatus status_after;
};

// The rig's tick script: what the tick was handed, then the game's item
// selection and what it left. With `dispatch` the tick's item dispatch
// also takes the pending launch, as it does every tick.
std::function<void(game::Play&)> menu_item_recorder(std::vector<MenuItemTickSeen>& seen, bool dispatch) {
    return [&seen, dispatch](game::Play& p) {
        MenuItemTickSeen s;
        s.requested = p.tick.items.requested;
        s.launch = p.tick.items.drone_launch;
        game::item_select(p.tick.hero, p.tick.items, p.tick.seed, game::ItemTickInfo{});
        s.selected = p.tick.items.selected;
        uint8_t& pending = p.tick.hero.equipment.drone_launch_pending;
        s.launch_pending = dispatch ? std::exchange(pending, uint8_t{0}) : pending;
        seen.push_back(s);
    };
}

TEST(MenuItemRequests, WhatThePauseMenuAsksTheNextTickTakesIntoTheHeroesHand) {
    using Items = std::array<std::optional<uint32_t>, 4>;
    struct Row {
        const char* name;
        Items equip;          // the page's equip request (all none: no request)
        bool drone_device;    // item 24 chosen on the page
        HeroStatus status;    // the hero's status the menus leave
        uint32_t selected;    // the item in the hand after the next tick
        uint8_t pending;      // the drone launch pending after it
    };
    const Row rows[] = {
        {"hand", {10, std::nullopt, std::nullopt, std::nullopt}, false,
         {.hit_points = 5, .hand_item = 10}, 10, 0},
        {"feet, head and back", {std::nullopt, 28, 6, 0}, false,
         {.hit_points = 5, .words = {28, 6, 0}}, 4, 0},
        {"every slot", {12, 29, 7, 0}, false, {.hit_points = 5, .hand_item = 12, .words = {29, 7, 0}}, 12, 0},
        {"nothing asked", {}, false, {.hit_points = 5}, 4, 0},
        {"drone device", {}, true, {.hit_points = 5, .flag = 1}, 4, 1},
    };
    const fs::path root = menu_item_requests_folder("rows");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StartProgress start{.status = {.hit_points = 5}};
        exchange_field::selected_item(start.state.progress) = 4;
        test_support::TickStepsRig rig(root, start);
        std::vector<MenuItemTickSeen> seen;
        rig.script = menu_item_recorder(seen, false);
        platform::World& w = rig.world();
        rig.frame();  // the first frame starts the clock: no tick
        // A tick in which nothing is asked; the exchange keeps item 4 in hand.
        rig.frame();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].requested, 0u);

        // The menus' run after it: the page's equip row and the drone device.
        menu_render::PauseAction action;
        if (r.equip != Items{}) action.equip = menu_render::PauseEquipRequest{r.equip};
        action.drone_device = r.drone_device;
        MenuItemRequestsHubs hubs(action);
        menu_render::MenuRt rt;
        MenuMode mode{.mode = 3};
        std::string out;
        menu_render::pause_mode_run(rt, mode, rig.play(), menu_request_word(w), w.resource_mut<HeroStatus>(), hubs, 9,
                                    out);
        HeroStatus left = w.res<HeroStatus>();
        EXPECT_EQ(left.hit_points, 4) << "the hero's health after the tick";
        left.hit_points = 5;
        EXPECT_EQ(left, r.status) << out;

        // The next tick is handed the request and acts on it.
        rig.frame();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].requested, r.status.hand_item >= 0 ? uint32_t(r.status.hand_item) : 0u);
        EXPECT_EQ(seen[1].launch, r.status.flag);
        EXPECT_EQ(seen[1].selected, r.selected);
        EXPECT_EQ(seen[1].launch_pending, r.pending);
        EXPECT_EQ(exchange_field::selected_item(w.res<StartState>().progress), static_cast<int32_t>(r.selected))
            << "the item in hand is kept in the progress record";
        EXPECT_EQ(w.res<HeroStatus>().flag, 0) << "the launch is taken once";
    }
}

// The quick-select ring after a tick: Triangle with Right opens it on slot 3,
// the release commits that slot. The drone device asks the next tick, and
// only it, to launch the drones and leaves the hand as it is; another item
// goes into the hand; a ring closed without a choice asks nothing, and
// leaves a launch another menu already asked for.
TEST(MenuItemRequests, WhatTheQuickSelectRingChoosesTheNextTickTakes) {
    struct Row {
        const char* name;
        int32_t slot_item;    // the item of slot 3
        uint32_t open;        // the buttons that open the ring
        uint8_t asked_before; // a launch already asked as the ring closes
        HeroStatus status;    // the hero's status the close leaves
        // The next tick's hand request, launch handed, item in hand after
        // it and the launch pending after it.
        uint32_t requested;
        uint8_t launch;
        uint32_t selected;
        uint8_t pending;
    };
    constexpr uint32_t kTriangle = 0x10, kRight = 0x2000;
    const Row rows[] = {
        {"drone device", 24, kTriangle | kRight, 0, {.hit_points = 4, .flag = 1}, 0, 1, 4, 1},
        {"another item", 9, kTriangle | kRight, 0, {.hit_points = 4, .hand_item = 9}, 9, 0, 9, 0},
        {"closed without a choice", 24, kTriangle, 0, {.hit_points = 4}, 0, 0, 4, 0},
        {"closed without a choice after another menu's launch", 24, kTriangle, 1, {.hit_points = 4, .flag = 1}, 0, 1,
         4, 1},
    };
    const fs::path root = menu_item_requests_folder("ring");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StartProgress start{.status = {.hit_points = 5}};
        exchange_field::selected_item(start.state.progress) = 4;
        start.state.progress.new_item_slots = {3, 5, 0, r.slot_item, 0, 0, 0, 0};
        test_support::TickStepsRig rig(root, start);
        std::vector<MenuItemTickSeen> seen;
        rig.script = menu_item_recorder(seen, true);
        platform::World& w = rig.world();
        Play& play = rig.play();
        play.pause = std::make_shared<PauseRun>();
        play.pause->ring = game::QuickSelect{};
        play.pause->ring->enabled = 1;
        play.pause->ring->anim_length = 2;
        play.pause->ring->weapon_entry = {0, 3, 0, 0};
        // The watch after a tick, with the buttons held on it.
        auto watch = [&](uint32_t now) {
            game::PadState& pad = play.game.tick.pad;
            pad.previous = pad.buttons;
            pad.pressed = pad.raw_pressed = now & ~pad.buttons;
            pad.buttons = now;
            testing::internal::CaptureStdout();
            pause_watch_after_tick(w, play);
            return testing::internal::GetCapturedStdout();
        };
        rig.frame();  // the first frame starts the clock: no tick
        rig.frame();
        const std::string opened = watch(r.open);
        EXPECT_EQ(play.pause->ring->open, 1) << opened;
        rig.frame();
        if (r.asked_before != 0) w.res_mut<HeroStatus>().flag = 1;
        const std::string closed = watch(0);
        EXPECT_EQ(play.pause->ring->open, 0) << closed;
        EXPECT_EQ(w.res<HeroStatus>(), r.status) << closed;

        rig.frame();
        rig.frame();
        ASSERT_EQ(seen.size(), 4u);
        for (size_t k : {size_t{0}, size_t{1}}) {
            EXPECT_EQ(seen[k].requested, 0u) << "tick " << k;
            EXPECT_EQ(seen[k].launch, 0) << "tick " << k;
            EXPECT_EQ(seen[k].selected, 4u) << "tick " << k;
        }
        EXPECT_EQ(seen[2].requested, r.requested);
        EXPECT_EQ(seen[2].launch, r.launch);
        EXPECT_EQ(seen[2].selected, r.selected);
        EXPECT_EQ(seen[2].launch_pending, r.pending);
        EXPECT_EQ(exchange_field::selected_item(w.res<StartState>().progress), static_cast<int32_t>(r.selected))
            << "the item in hand is kept in the progress record";
        EXPECT_EQ(seen[3].launch, 0) << "the launch is taken once";
        EXPECT_EQ(seen[3].launch_pending, 0);
        EXPECT_EQ(seen[3].selected, r.selected);
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
