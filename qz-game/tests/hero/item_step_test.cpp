// The hero's item step: the order in which it carries out the requests
// left in the record, the item trigger through a recording item table, the
// hold poses of the item in hand and their end, and the Vivavezev's state.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/item_step.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// An item table whose items of `tags` carry that tag; every handler run is
// logged with the hero's state at that moment.
struct RecordingItemHandlers final : HeroItemHandlers {
    std::vector<std::pair<uint32_t, uint8_t>> tags;
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // {item, hero state}
    uint8_t item_tag(uint32_t item) override {
        // The first matching entry wins, and an item that is not listed has tag 0.
        for (const auto& [i, t] : tags)
            if (i == item) return t;
        return 0;
    }
    // The handler only logs and leaves the hero alone, so every change the tests see in the record
    // comes from the item step itself.
    void run_item_handler(uint32_t item, HeroRecord& hero, const HeroFrameArgs&) override {
        runs.emplace_back(item, hero.state);
    }
};

// The recorder lives beside the hero rig, so its log covers all steps of one test. Each step
// builds fresh frame arguments from the rig.
struct ItemStepRig {
    HeroRig rig;
    RecordingItemHandlers items;
    void step() { hero_item_step(rig.hero, rig.args(), items); }
};

// The list holds a change to state 22 and then a start of sequence 5. State 22 would start its own
// sequence 16, so ending on 5 shows that the second action ran after the first. When the dying
// hero refuses the state, the animation still starts and the list is still emptied.
TEST(HeroItemStep, DeferredActionsInOrderAlsoAfterARefusal) {
    for (bool refused : {false, true}) {
        ItemStepRig r;
        HeroRecord& h = r.rig.hero;
        h.state = refused ? 61 : 0;
        if (refused) h.state_kind = hero_kind::kDeath;  // a dying hero takes no other state
        h.deferred_actions = {{0, 1, 22, 0}, {1, 5, 9, 3}};
        r.step();
        EXPECT_TRUE(h.deferred_actions.empty());
        EXPECT_EQ(h.state, refused ? 61u : 22u);
        EXPECT_EQ(r.rig.anim.state.target_seq, 5);
    }
}

// Two things must hold before a handler runs: the item has tag 2 and is one of those that the
// trigger accepts. Item 12 with tag 1 fails the first, and item 24 with tag 2 fails the second.
TEST(HeroItemStep, TheItemTriggerRunsTaggedHandlersOnce) {
    struct Case {
        uint32_t item;
        uint8_t tag;
        bool runs;
    };
    const Case cases[] = {{12, 2, true},  {36, 2, true},  {12, 1, false}, {24, 2, false}, {7, 2, false},
                          {40, 2, false}, {8, 2, true},   {23, 2, true},  {25, 2, true},  {27, 2, true},
                          {28, 2, false}, {31, 2, true},  {32, 2, true},  {33, 2, false}};
    for (const Case& c : cases) {
        ItemStepRig r;
        r.items.tags = {{c.item, c.tag}};
        r.rig.hero.item_trigger_request = 1;
        r.rig.hero.item_trigger_item = c.item;
        r.step();
        // The second step shows that the request was used up: the handler has run once, not twice.
        r.step();
        EXPECT_EQ(r.items.runs.size(), c.runs ? 1u : 0u) << c.item;
        // The request is cleared even when no handler ran, so a refused trigger cannot fire on a
        // later frame.
        EXPECT_EQ(r.rig.hero.item_trigger_request, 0u);
    }
}

TEST(HeroItemStep, StateRequests) {
    struct Case {
        uint32_t state, requested, after;
    };
    // Some requests depend on the current state: 30 is taken from state 1 but not from state 0. 31
    // is refused from both.
    const Case cases[] = {{1, 30, 30}, {0, 30, 0}, {0, 29, 29}, {1, 33, 33}, {0, 31, 0}, {1, 31, 1}};
    for (const Case& c : cases) {
        ItemStepRig r;
        HeroRecord& h = r.rig.hero;
        h.state = c.state;
        h.state_request = 1;
        h.state_request_state = c.requested;
        r.step();
        EXPECT_EQ(h.state, c.after) << c.state << " " << c.requested;
        // A refused request is dropped like a granted one and is not tried again on the next
        // frame.
        EXPECT_EQ(h.state_request, 0u);
    }
}

TEST(HeroItemStep, AnIdleRestartWhileWalkingIsDropped) {
    ItemStepRig r;
    HeroRecord& h = r.rig.hero;
    h.state = 2;
    h.idle_restart_request = 1;
    h.item_pose_seq = r.rig.anim.anim_query().target_seq;
    // At health 1 the idle would play sequence 84, so a restart could not be mistaken for the
    // sequence 0 that is already set.
    h.health = 1;
    r.step();
    EXPECT_EQ(h.idle_restart_request, 0);
    // The hero now stands in state 0, where a restart would be allowed. A request that had only
    // been put off would show here.
    h.state = 0;
    r.step();
    EXPECT_EQ(r.rig.anim.state.target_seq, 0);  // nothing was kept for later
    h.idle_restart_request = 1;
    // The frame is moved off zero, so the check below can tell a real restart from a sequence that
    // was merely left running.
    r.rig.anim.state.to_frame = 7;
    r.step();
    EXPECT_EQ(r.rig.anim.state.target_seq, 84);
    EXPECT_EQ(r.rig.anim.state.to_frame, 0) << "from the idle's first frame";
}

TEST(HeroItemStep, ADeferredStateStartsItsAnimationOnlyWhenAsked) {
    for (const uint8_t arg : {uint8_t{0}, uint8_t{1}}) {
        ItemStepRig r;
        HeroRecord& h = r.rig.hero;
        // Sequence 3 is started first as a marker. If the action's second field is 0, the state
        // becomes 22 but 3 plays on; if it is 1, the state's own sequence 16 replaces it.
        r.rig.anim.anim_start(f(4.0f), 3, 0);
        h.deferred_actions = {{0, arg, 22, 0}};
        r.step();
        EXPECT_EQ(h.state, 22u);
        EXPECT_EQ(r.rig.anim.state.target_seq, arg != 0 ? 16 : 3) << int{arg};
    }
}

TEST(HeroItemStep, TheAnimationRequestTakesTheConsoleConversion) {
    ItemStepRig r;
    HeroRecord& h = r.rig.hero;
    h.anim_request = 3;
    h.anim_request_blend = 7;
    h.anim_request_seq = 9;
    h.anim_request_start = 2;
    r.step();
    // The request is used up in the step that starts its sequence, so the animation is not started
    // anew on each frame.
    EXPECT_EQ(h.anim_request, 0u);
    EXPECT_EQ(r.rig.anim.state.target_seq, 9);
}

TEST(HeroItemPose, Begin) {
    struct Case {
        const char* what;
        uint32_t state_kind;
        uint8_t layer_mode;
        uint8_t blocked;
        int32_t seq;             // item_pose_seq afterwards
        uint8_t anim_seq;        // the hero's target sequence afterwards
        uint8_t layer0, layer1;  // the layers' states (2 none)
    };
    // A standing hero can give his whole body to the hold, sequence 40. When he is blocked,
    // walking or crouching, the pose goes onto a layer instead, and his own sequence stays at 0.
    const Case cases[] = {
        {"idle: the hold sequence", 0, 1, 0, 40, 40, 2, 2},
        {"idle but blocked: the layer", 0, 1, 1, 41, 0, 0, 2},
        {"walking: the layer", 1, 1, 0, 41, 0, 0, 2},
        {"crouching: the crouch layer", 12, 1, 0, 42, 0, 0, 2},
        {"walking with both layers", 1, 2, 0, 41, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ItemStepRig r;
        HeroRecord& h = r.rig.hero;
        h.item_pose_table.resize(10);
        // The three sequences are all different, so the stored value tells which was chosen: 40
        // for the hold, 41 for the layer and 42 for the crouch layer.
        h.item_pose_table[5] = {0, 40, 41, 42, 1};
        h.held_item_id = 5;
        h.state_kind = c.state_kind;
        h.held_item_layer_mode = c.layer_mode;
        h.item_pose_blocked = c.blocked;
        h.item_pose_begin_request = 1;
        // A frame other than zero makes it visible that the hold starts from its beginning.
        r.rig.anim.state.to_frame = 7;
        r.step();
        if (c.anim_seq == 40) {
            EXPECT_EQ(r.rig.anim.state.to_frame, 0) << "the hold starts at its first frame";
        }
        EXPECT_EQ(h.item_pose_begin_request, 0) << c.what;
        EXPECT_EQ(h.item_pose_active, 1) << c.what;
        EXPECT_EQ(h.item_pose_release, 1) << c.what;
        EXPECT_EQ(h.item_pose_item, 5) << c.what;
        EXPECT_EQ(h.item_pose_seq, c.seq) << c.what;
        EXPECT_EQ(r.rig.anim.state.target_seq, c.anim_seq) << c.what;
        EXPECT_EQ(h.item_layers[0].state, c.layer0) << c.what;
        EXPECT_EQ(h.item_layers[1].state, c.layer1) << c.what;
        if (c.layer0 == 0) {
            const ItemLayer& l = h.item_layers[0];
            EXPECT_EQ(l.rate, f(1.0f / 11.0f));
            // The phase already equals one step of the rate, so the first part of the blend is
            // taken in the same step that starts the layer.
            EXPECT_EQ(l.phase, l.rate);
            EXPECT_EQ(l.joint_list, 12);
            EXPECT_EQ(l.to_seq, c.seq);
            EXPECT_EQ(l.serial, 1u);
            EXPECT_EQ(h.item_layer_release, 0);
        }
        // Layer mode 2 starts a second layer on its own joint list. The serials follow the order
        // of starting, 1 and then 2.
        if (c.layer1 == 0) {
            EXPECT_EQ(h.item_layers[1].joint_list, 13);
            EXPECT_EQ(h.item_layers[1].serial, 2u);
        }
    }
}

TEST(HeroItemPose, QuickBlendAndNoEntry) {
    {
        ItemStepRig r;
        HeroRecord& h = r.rig.hero;
        h.item_pose_table.resize(10);
        // The hold is -1 here, but a walking hero takes the layer sequence and does not need it.
        // This entry blends at 1/10 a frame instead of 1/11.
        h.item_pose_table[5] = {1, -1, 41, 42, 0};
        h.held_item_id = 5;
        h.state_kind = 1;
        hero_item_pose_begin(h, r.rig.args());
        EXPECT_EQ(h.item_layers[0].rate, f(1.0f / 10.0f));
    }
    for (uint32_t item : {0u, 20u}) {  // no item; an item without an entry
        ItemStepRig r;
        HeroRecord& h = r.rig.hero;
        h.item_pose_table.resize(10);
        h.held_item_id = item;
        // 7 marks the stored sequence. With no item it is left alone and no pose begins, but item
        // 20, past the ten entries, still begins a pose and stores -1 without starting a layer.
        h.item_pose_seq = 7;
        hero_item_pose_begin(h, r.rig.args());
        EXPECT_EQ(h.item_pose_active, item == 0 ? 0 : 1);
        EXPECT_EQ(h.item_pose_seq, item == 0 ? 7 : -1);
        EXPECT_EQ(h.item_layers[0].state, 2);
    }
}

// The result tells whether the pose went back to idle. For the same item the hero takes state 0
// and the hold sequence and the pose stays active; for a changed or empty hand the state is kept
// and the pose is dropped.
TEST(HeroItemPose, End) {
    struct Case {
        const char* what;
        uint32_t held;     // 0: nothing in hand
        uint8_t layer0;    // the first layer's state
        bool result;
        uint32_t state;
        uint8_t release;   // item_layer_release afterwards
        uint8_t restart;   // idle_restart_request afterwards
        uint8_t active;
    };
    // The first two rows differ only in the layer: a layer in state 0 must be released, while one
    // in state 2 is already gone and needs no release.
    const Case cases[] = {
        {"the same item: back to idle", 5, 0, true, 0, 1, 0, 1},
        {"the same item, layer done", 5, 2, true, 0, 0, 0, 1},
        {"another item: layers released", 6, 0, false, 2, 1, 0, 0},
        {"nothing in hand", 0, 0, false, 2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ItemStepRig r;
        HeroRecord& h = r.rig.hero;
        h.state = 2;
        h.item_pose_table.resize(10);
        h.item_pose_table[5] = {0, 40, 41, 42, 1};
        h.item_pose_active = 1;
        h.item_pose_release = 1;
        h.item_pose_item = 5;
        // A begin request is left waiting, so the rows with a changed hand can show that ending
        // the pose also cancels it.
        h.item_pose_begin_request = 1;
        h.held_item_tag = c.held != 0 ? 2 : 0;
        h.held_item_id = c.held;
        h.item_layers[0].state = c.layer0;
        EXPECT_EQ(hero_item_pose_end(h, r.rig.args()), c.result) << c.what;
        EXPECT_EQ(h.state, c.state) << c.what;
        EXPECT_EQ(h.item_layer_release, c.release) << c.what;
        EXPECT_EQ(h.idle_restart_request, c.restart) << c.what;
        EXPECT_EQ(h.item_pose_active, c.active) << c.what;
        if (c.result) {
            EXPECT_EQ(r.rig.anim.state.target_seq, 40) << c.what;
            EXPECT_EQ(h.item_pose_seq, 40) << c.what;
        } else {
            EXPECT_EQ(h.item_pose_begin_request, 0) << c.what;
        }
    }
}

TEST(HeroItemPose, NothingPosedAndNothingInHandEndsAsTheSameItem) {
    // With no item in hand the item is -1: a pose of item -1 ends as its own.
    ItemStepRig r;
    HeroRecord& h = r.rig.hero;
    h.state = 2;
    h.item_pose_active = 1;
    h.item_pose_release = 1;
    h.item_pose_item = -1;
    h.held_item_tag = 0;
    EXPECT_TRUE(hero_item_pose_end(h, r.rig.args()));
    EXPECT_EQ(h.state, 0u);
    // The pose table is empty, so even item 0's entry is missing and the sequence becomes -1.
    EXPECT_EQ(h.item_pose_seq, -1);
}

TEST(HeroItemPose, EndIsRefusedWhileBlockedOrNotReleasable) {
    // Each pass breaks exactly one condition: the pose is not active, not releasable, or blocked.
    // Any one of them is enough to refuse the end and leave the state at 2.
    for (int k = 0; k < 3; ++k) {
        ItemStepRig r;
        HeroRecord& h = r.rig.hero;
        h.state = 2;
        h.item_pose_active = k == 0 ? 0 : 1;
        h.item_pose_release = k == 1 ? 0 : 1;
        h.item_pose_blocked = k == 2 ? 1 : 0;
        h.held_item_tag = 2;
        EXPECT_FALSE(hero_item_pose_end(h, r.rig.args()));
        EXPECT_EQ(h.state, 2u);
    }
}

TEST(HeroItemStep, TheVivavezevStateIsClearedOncePutAway) {
    ItemStepRig r;
    HeroRecord& h = r.rig.hero;
    h.held_item = HeldItem{};
    h.held_item_id = 12;
    h.vivavezev_state.targets = {4, 5};
    h.vivavezev_state.values = {f(1.0f), f(2.0f), f(3.0f)};
    h.vivavezev_state.flags = {1, 0};
    h.vivavezev_state.byte = 3;
    h.vivavezev_state.rope_pose = ModelLayer{};
    // A full copy is compared after three steps, so a change to any field while the item is still
    // held would be noticed.
    const VivavezevState kept = h.vivavezev_state;
    for (int i = 0; i < 3; ++i) r.step();
    EXPECT_EQ(h.vivavezev_state, kept);
    // Only the held item is removed and the id stays 12, so the clearing follows from the item's
    // absence and not from a change of id.
    h.held_item.reset();
    r.step();
    EXPECT_TRUE(h.vivavezev_state.targets.empty());
    EXPECT_FALSE(h.vivavezev_state.rope_pose.has_value());
    EXPECT_EQ(h.vivavezev_state.values, (std::array<Ps2Float, 3>{}));
    EXPECT_EQ(h.vivavezev_state.flags, (std::array<uint8_t, 2>{}));
    EXPECT_EQ(h.vivavezev_state.byte, 0);
}

}  // namespace
}  // namespace qz::game::test
