// The level-15 story beats: what keeps the story trigger waiting, its chain
// of one level-flow step a tick (each held while a flow is pending), the
// hero placed and the restart point set at the arrival cuboid, the captions
// hook queued in every state while a flow is pending (and dropped with a
// full list); the captions' windows and their typed count against a plain
// model; the story item's spin and scale, its pickup and its texts; and a
// headless run of the story chain, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/story.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace rstt_tp = rarovi_story_trigger_pvar;
namespace rstt_ts = rarovi_story_trigger_state;
namespace rstt_is = rarovi_story_item_state;

// Rows of the arena's moby table. None of them is row 0, which leaves that row free for the case
// where the prerequisite's index is 0.
constexpr uint64_t kRsttTrigger = 1, kRsttNeed = 2, kRsttItem = 3;
constexpr uint8_t kRsttGroup = 4;
constexpr uint16_t kRsttCaptionsRecord = 335;
using RsttFlows = std::vector<std::pair<uint32_t, int64_t>>;

// The trigger at (90, 90, 8) with cuboid 1 (round (90, 90, 8)) its entry,
// cuboid 0 (round (140, 140, 8)) its arrival, row 2 its prerequisite in
// state 3, group 4; the story item at (120, 100, 8); the hero in the entry
// cuboid; level 15; the caption texts.
struct RsttRig : test::RaroviArena {
    // Sets up a state in which every condition of the trigger holds, so with nothing changed the
    // first tick() starts the chain. A test then alters one thing, and a different result can be
    // put down to that change.
    RsttRig() : RaroviArena(6) {
        game().current_level = 15;
        groups.level = 15;
        ctx.level_groups = &groups;
        MobyRecord& m = moby(kRsttTrigger);
        m.class_id = kRaroviStoryTriggerClass;
        m.state = rstt_ts::kWaiting;
        m.group = kRsttGroup;
        place(kRsttTrigger, 90, 90, 8);
        set_i32(kRsttTrigger, rstt_tp::kEntry, test::kUnitCuboidB);
        set_i32(kRsttTrigger, rstt_tp::kArrival, test::kUnitCuboidA);
        set_i32(kRsttTrigger, rstt_tp::kPrerequisite, int32_t(kRsttNeed));
        moby(kRsttNeed).class_id = 600;
        moby(kRsttNeed).state = 3;
        MobyRecord& i = moby(kRsttItem);
        i.class_id = kRaroviStoryItemClass;
        i.state = rstt_is::kStart;
        place(kRsttItem, 120, 100, 8);
        // The story item is entry 34. Its variant's name sits at 71, which is 34 + 37, the length
        // of the owned list; a name of -1 means there is none.
        game().owned_items.assign(37, 0);
        game().item_texts.assign(74, -1);
        game().item_texts[34] = 20034;
        game().item_texts[71] = 20071;
        auto texts = std::make_shared<TextTable>();
        // Each text is 40 copies of one letter picked by its id, so a wrong caption shows as wrong
        // bytes: 21098 % 26 is 12 and gives 'm', 21099 gives 'n', 21100 gives 'o' and 21102 gives
        // 'q'.
        for (uint32_t id : {21098u, 21099u, 21100u, 21102u})
            texts->push_back(formats::TextMessage{std::vector<uint8_t>(40, uint8_t('a' + id % 26)), id, 0});
        game().text_table = texts;
        game().small_units.scene_word = -1;
        hero_at(90, 90);
    }
    // Runs one trigger update on a new frame. The deferred list is emptied first, so
    // caption_calls() counts this tick's hook alone. The flow requests are kept, so flows() grows
    // over a test and is compared with an earlier copy.
    void tick() {
        ++ctx.frame;
        game().deferred.calls.clear();
        rarovi_story_trigger_update(ctx, kRsttTrigger);
    }
    uint8_t state() { return moby(kRsttTrigger).state; }
    // Reduces a request to its kind and the one number compared for that kind: extra for kind 0,
    // value for the others. So {0, 3} is a kind-0 request with extra 3, and {2, 4} is a kind-2
    // request for group 4.
    RsttFlows flows() {
        RsttFlows k;
        for (const FlowRequest& r : game().flow_requests)
            k.emplace_back(r.kind, r.kind == 0 ? int64_t(r.extra) : int64_t(r.value));
        return k;
    }
    size_t caption_calls() {
        size_t n = 0;
        for (const DeferredCall& c : game().deferred.calls)
            n += c.kind == deferred_kind::kFrameHook && c.value == kRsttCaptionsRecord && c.argument == kRsttTrigger;
        return n;
    }
    // The camera flag and its value from a snapshot built on the spot: {1, 1} once the trigger has
    // fired, {1, 0} after the hero has been placed.
    std::pair<uint8_t, uint8_t> holds() {
        const HeroSnapshot s = hero_snapshot(ctx);
        return {s.camera_flag, s.camera_flag_value};
    }
};

// ---- Trigger -------------------------------------------------------------------------------

TEST(RaroviStoryTrigger, WaitsUntilEverythingIsInPlace) {
    struct Case {
        const char* what;
        void (*set)(RsttRig&);
        bool fires;
    };
    const Case cases[] = {
        {"all in place", [](RsttRig&) {}, true},
        {"its group queued", [](RsttRig& r) { r.game().flow_requests.push_back(FlowRequest{2, kRsttGroup, 0}); }, false},
        {"another group queued", [](RsttRig& r) { r.game().flow_requests.push_back(FlowRequest{2, 5, 0}); }, true},
        {"its group done", [](RsttRig& r) { r.groups.states[kRsttGroup] = 255; }, false},
        {"the siren on", [](RsttRig& r) { r.game().console_globals[rarovi_alarm_word::kSiren] = 1; }, false},
        {"the siren word 0", [](RsttRig& r) { r.game().console_globals[rarovi_alarm_word::kSiren] = 0; }, true},
        {"no entry cuboid", [](RsttRig& r) { r.set_i32(kRsttTrigger, rstt_tp::kEntry, -1); }, false},
        {"a missing entry cuboid", [](RsttRig& r) { r.set_i32(kRsttTrigger, rstt_tp::kEntry, 400); }, false},
        {"the hero outside", [](RsttRig& r) { r.hero_at(95, 90); }, false},
        {"the prerequisite not in 3", [](RsttRig& r) { r.moby(kRsttNeed).state = 2; }, false},
        {"no prerequisite", [](RsttRig& r) { r.set_i32(kRsttTrigger, rstt_tp::kPrerequisite, -1); }, false},
        {"the prerequisite in row 0",
         [](RsttRig& r) {
             // Index 0 is a real row, so the trigger has to tell it from the negative value that
             // means no prerequisite.
             r.set_i32(kRsttTrigger, rstt_tp::kPrerequisite, 0);
             r.moby(0).state = 3;
         },
         true},
        {"a prerequisite past the table", [](RsttRig& r) { r.set_i32(kRsttTrigger, rstt_tp::kPrerequisite, 9000); },
         false},
        {"a prerequisite just past the table",
         [](RsttRig& r) { r.set_i32(kRsttTrigger, rstt_tp::kPrerequisite, int32_t(r.ctx.table.size())); }, false},
    };
    for (const Case& c : cases) {
        RsttRig r;
        c.set(r);
        r.moby(kRsttTrigger).pvars.resize(12);  // the three words only: the tick grows it
        // A case may have queued a request itself, so the expected list is built on this copy.
        // With another group queued it holds {2, 5}, and the list after the tick is {2, 5}, {0,
        // 3}, {2, 4}.
        const RsttFlows before = r.flows();
        r.tick();
        // Checked before the cases part: a tick that starts nothing still sets the distance and
        // grows the block.
        EXPECT_EQ(r.moby(kRsttTrigger).activation_distance, 128) << c.what;
        EXPECT_EQ(r.moby(kRsttTrigger).pvars.size(), rstt_tp::kBlock) << c.what;
        if (!c.fires) {
            EXPECT_EQ(r.state(), rstt_ts::kWaiting) << c.what;
            EXPECT_EQ(r.flows(), before) << c.what;
            continue;
        }
        EXPECT_EQ(r.state(), rstt_ts::kEndHelp) << c.what;
        RsttFlows want = before;
        want.insert(want.end(), {{0, 3}, {2, kRsttGroup}});
        EXPECT_EQ(r.flows(), want) << c.what;
        EXPECT_EQ(r.holds(), (std::pair<uint8_t, uint8_t>{1, 1})) << c.what;
    }
}

TEST(RaroviStoryTrigger, StepsTheFlowOnceATickAndHoldsWhileAFlowIsPending) {
    RsttRig r;
    r.tick();
    ASSERT_EQ(r.state(), rstt_ts::kEndHelp);
    const struct Step {
        uint8_t from, to;
        RsttFlows added;
    } steps[] = {
        {rstt_ts::kEndHelp, rstt_ts::kPlace, {{1, 17}}},
        {rstt_ts::kPlace, rstt_ts::kScene, {{0, 4}}},
        {rstt_ts::kScene, rstt_ts::kDone, {{5, 0}}},
    };
    for (const Step& s : steps) {
        // Mode 2 stands for a pending flow. State and requests must stay as they are, yet the
        // captions hook is still queued, so the hold must not leave the update before the hook's
        // turn.
        r.game().flow_mode = 2;
        const RsttFlows before = r.flows();
        r.tick();
        EXPECT_EQ(r.state(), s.from) << "held in " << int(s.from);
        EXPECT_EQ(r.flows(), before);
        EXPECT_EQ(r.caption_calls(), 1u) << "captions queued in " << int(s.from);
        // Nothing in this test runs the flow, so it is ended by hand. The next tick must then take
        // one step of the chain and no more.
        r.game().flow_mode = 0;
        r.tick();
        EXPECT_EQ(r.state(), s.to) << int(s.from);
        RsttFlows want = before;
        want.insert(want.end(), s.added.begin(), s.added.end());
        EXPECT_EQ(r.flows(), want) << int(s.from);
        if (s.from == rstt_ts::kPlace) {
            EXPECT_EQ(r.holds(), (std::pair<uint8_t, uint8_t>{1, 0}));
            const HeroSnapshot snap = hero_snapshot(r.ctx);
            EXPECT_FLOAT_EQ(snap.pose_position[0].to_host(), 140.0f) << "placed at the arrival cuboid";
            EXPECT_FLOAT_EQ(snap.pose_position[2].to_host(), 8.0f);
        }
        // A kind-0 request leaves a flow pending: the captions are queued on
        // the same tick.
        const bool pending = s.from == rstt_ts::kPlace;
        // The kind of request decides the mode left behind: {1, 17} leaves 1, {0, 4} leaves 2 and
        // {5, 0} leaves 0. Of these just mode 2 brings the captions, so the kEndHelp step, ending
        // in mode 1, queues none.
        const uint32_t mode = s.from == rstt_ts::kEndHelp ? 1u : (pending ? 2u : 0u);
        EXPECT_EQ(r.game().flow_mode, mode) << int(s.from);
        EXPECT_EQ(r.caption_calls(), pending ? 1u : 0u) << int(s.from);
    }
    // The request {1, 17} marks this entry. The size test makes a list too short for it fail as 0
    // instead of reading past the end.
    EXPECT_EQ(r.game().cinematic_seen.size() > 17 ? r.game().cinematic_seen[17] : 0, 1);
    EXPECT_EQ(r.game().restart_record.set, 1);
    EXPECT_FLOAT_EQ(r.game().restart_record.position[1].to_host(), 140.0f);
    EXPECT_EQ(r.game().timed_text, (TimedText{1, 15010, 1180}));
    const RsttFlows done = r.flows();
    // The mode returns to 0 at the end to show that the hook follows the mode of the current tick
    // and is not latched by an earlier one.
    for (uint32_t mode : {0u, 2u, 0u}) {
        r.game().flow_mode = mode;
        r.tick();
        EXPECT_EQ(r.state(), rstt_ts::kDone);
        EXPECT_EQ(r.flows(), done);
        EXPECT_EQ(r.caption_calls(), mode == 2 ? 1u : 0u) << "captions queued in the final state too";
    }
}

TEST(RaroviStoryTrigger, WithoutAnArrivalCuboidNeitherPlacesNorSetsTheRestart) {
    RsttRig r;
    r.set_i32(kRsttTrigger, rstt_tp::kArrival, 300);
    r.game().frame_time_factor = creature_host::w(0.5f);
    // Four ticks are just enough: kWaiting, kEndHelp, kPlace and kScene take one each. The arrival
    // index 300 names no cuboid, and the chain must still run through. The time factor of 0.5
    // turns the text's 1180 frames into 590.
    for (int i = 0; i < 4; ++i) {
        r.game().flow_mode = 0;
        r.tick();
    }
    EXPECT_EQ(r.state(), rstt_ts::kDone);
    EXPECT_EQ(hero_snapshot(r.ctx).posed, 0u);
    EXPECT_EQ(r.game().restart_record.set, 0);
    EXPECT_EQ(r.game().timed_text, (TimedText{1, 15010, 590})) << "the text's frames scaled";
}

TEST(RaroviStoryTrigger, AFullCallListDropsTheCaptions) {
    RsttRig r;
    r.game().flow_mode = 2;
    // The update is called directly because tick() would empty the list just filled. The limit is
    // 64, so 63 fillers leave room for the first hook and the second call must leave the size as
    // it is.
    ++r.ctx.frame;
    r.game().deferred.calls.assign(kDeferredQueueLimit - 1, DeferredCall{});
    rarovi_story_trigger_update(r.ctx, kRsttTrigger);
    EXPECT_EQ(r.caption_calls(), 1u) << "63 queued: room for one";
    rarovi_story_trigger_update(r.ctx, kRsttTrigger);
    EXPECT_EQ(r.caption_calls(), 1u) << "64 queued: dropped";
    EXPECT_EQ(r.game().deferred.calls.size(), kDeferredQueueLimit);
}

// ---- Captions ------------------------------------------------------------------------------

// A plain model of the typed count: one character every four frames from
// the start, held at the length or one less.
int32_t rstt_model_count(int32_t frame, int32_t start, int32_t length) {
    // Integer division drops the rest, so the count rises on every fourth frame: with start 750,
    // frame 753 still gives 0 and frame 754 gives 1.
    const int32_t typed = (frame - start) / 4;
    if (typed <= length) return typed;
    const int32_t over = typed - length;  // positive
    // The bit is set for an overshoot of 1 to 4 and clear for 5 to 8, then the pattern repeats, so
    // a finished text changes every 16 frames. With start 750 and length 10, frames 794 to 809
    // give 9 and frames 810 to 825 give 10.
    const bool bit = ((-over) & 4) != 0;
    return bit ? length - 1 : length;
}

TEST(RaroviStoryCaptions, ShowInTheirWindowsOnly) {
    struct Case {
        int32_t scene, frame;
        uint32_t text;  // 0: none
        int32_t start;
    };
    // The frames sit at the edges of the windows. The start frame shows nothing, as 181 against
    // 182, and the end is left out too, as 260 against 259. Frame 2350 in scenes 3 and 2, and
    // frame 200 in scenes 4 and 5, show that a window belongs to its own scene.
    const Case cases[] = {
        {3, 181, 0, 0},       {3, 182, 21098, 181}, {3, 259, 21098, 181}, {3, 260, 0, 0},
        {3, 449, 0, 0},       {3, 451, 21099, 450}, {3, 639, 21099, 450}, {3, 640, 0, 0},
        {3, 751, 21100, 750}, {3, 929, 21100, 750}, {3, 930, 0, 0},       {3, 2350, 0, 0},
        {4, 2301, 21102, 2300}, {4, 2399, 21102, 2300}, {4, 2400, 0, 0}, {4, 200, 0, 0},
        {5, 200, 0, 0},       {2, 2350, 0, 0},
    };
    for (const Case& c : cases) {
        RsttRig r;
        r.game().small_units = SmallUnitWords{0, c.scene, c.frame, {}};
        rarovi_story_captions(r.ctx, kRsttTrigger);
        const auto& texts = r.game().hud_asks.texts;
        if (c.text == 0) {
            EXPECT_TRUE(texts.empty()) << c.scene << " " << c.frame;
            continue;
        }
        // Both requests are made even while the count is 0, as at frame 182, where (182 - 181) / 4
        // is 0.
        ASSERT_EQ(texts.size(), 2u) << c.scene << " " << c.frame;
        // Two of the cases run past the 40 characters. Frame 639 gives 189 / 4 = 47, which is 7
        // over, and shows 40; frame 929 gives 179 / 4 = 44, which is 4 over, and shows 39.
        const int32_t count = rstt_model_count(c.frame, c.start, 40);
        EXPECT_EQ(texts[0].text, std::vector<uint8_t>(40, uint8_t('a' + c.text % 26))) << c.frame;
        EXPECT_EQ(texts[0].max_chars, uint32_t(count)) << c.frame;
        EXPECT_EQ(texts[1].max_chars, uint32_t(count)) << c.frame;
        // The text is asked for twice, one unit apart on both axes, and the copy at (151, 151)
        // must come first in the list.
        EXPECT_EQ(std::make_pair(texts[0].x, texts[0].y), std::make_pair(151, 151));
        EXPECT_EQ(std::make_pair(texts[1].x, texts[1].y), std::make_pair(150, 150));
        EXPECT_EQ(texts[0].colour, 0x38800000u);
        EXPECT_EQ(texts[1].colour, 0x3800FFFFu);
        for (const HudTextRequest& t : texts) {
            EXPECT_EQ(t.no_centring, 1);
            EXPECT_EQ(t.font, 2);
        }
    }
}

TEST(RaroviStoryCaptions, TypeOneCharacterEveryFourFramesUpToTheLength) {
    // A short text, so that the window outlasts it: scene 3's last window
    // with a text of 10 characters.
    RsttRig r;
    auto texts = std::make_shared<TextTable>();
    texts->push_back(formats::TextMessage{std::vector<uint8_t>(10, 'x'), 21100, 0});
    r.game().text_table = texts;
    std::vector<uint32_t> seen;
    // These are all the frames of the window, so seen[n] belongs to frame 751 + n. The requests
    // are cleared on each pass because they would otherwise add up.
    for (int32_t f = 751; f < 930; ++f) {
        r.game().hud_asks.texts.clear();
        r.game().small_units = SmallUnitWords{5, 3, f, {}};
        rarovi_story_captions(r.ctx, kRsttTrigger);
        ASSERT_EQ(r.game().hud_asks.texts.size(), 2u) << f;
        const uint32_t c = r.game().hud_asks.texts[0].max_chars;
        EXPECT_EQ(c, uint32_t(rstt_model_count(f, 750, 10))) << f;
        seen.push_back(c);
    }
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen[4 * 5 - 1], 5u) << "frame 770: five characters";
    uint32_t top = 0;
    for (uint32_t c : seen) top = std::max(top, c);
    EXPECT_EQ(top, 10u) << "never past the length";
    // On the way up the count is 9 for four frames only, 786 to 789, so more than four of them
    // must come from the overshoot.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 9u) > 4, true) << "one less while bit 4 of the overshoot is set";
}

TEST(RaroviStoryCaptions, NothingWithoutAScene) {
    RsttRig r;
    // Frame 200 of scene 3 lies inside the first window, so the scene word of -1 is the only thing
    // keeping the caption away.
    r.game().small_units = SmallUnitWords{-1, 3, 200, {}};
    rarovi_story_captions(r.ctx, kRsttTrigger);
    EXPECT_TRUE(r.game().hud_asks.texts.empty());
    r.game().small_units.scene_word = 0;
    // A factor of 2 moves the window's ends from 181 and 260 to 362 and 520, so frame 200 now
    // comes too early. The typing rate is not scaled: frame 400 gives 38 / 4 = 9.
    r.game().frame_time_factor = creature_host::w(2.0f);
    rarovi_story_captions(r.ctx, kRsttTrigger);
    EXPECT_TRUE(r.game().hud_asks.texts.empty()) << "the window scaled to 362..520";
    r.game().small_units.scene_frame = 400;
    LevelUnitHooks hooks;
    // Takes the same way as a queued call: the record number picks the captions routine and the
    // argument names the trigger's row.
    unit_frame_hooks_with(hooks, r.ctx, kRsttCaptionsRecord, kRsttTrigger);
    ASSERT_EQ(r.game().hud_asks.texts.size(), 2u) << "through the hook";
    EXPECT_EQ(r.game().hud_asks.texts[0].max_chars, 9u) << "(400 - 362) / 4";
}

// A level starts with no scene playing: fresh scene words
// draw no caption even at a caption's scene and frame, until the scene side
// marks one playing.
TEST(RaroviStoryCaptions, NoSceneAtTheLevelsStart) {
    RsttRig r;
    r.game().small_units = SmallUnitWords{};
    r.game().small_units.scene_stage = 3;
    r.game().small_units.scene_frame = 200;
    // A pending flow alone must not bring a caption. Scene, frame and flow all fit here, so the
    // default scene word is what keeps the list empty.
    r.game().flow_mode = 2;
    rarovi_story_captions(r.ctx, kRsttTrigger);
    EXPECT_TRUE(r.game().hud_asks.texts.empty());
    r.game().small_units.scene_word = 0;
    rarovi_story_captions(r.ctx, kRsttTrigger);
    EXPECT_EQ(r.game().hud_asks.texts.size(), 2u) << "the same frame once a scene plays";
}

// ---- Story item ----------------------------------------------------------------------------

struct RsttItemRig : RsttRig {
    // Runs the item without the trigger. Unlike tick(), it leaves the deferred list alone.
    void step() {
        ++ctx.frame;
        rarovi_story_item_update(ctx, kRsttItem);
    }
    MobyRecord& item() { return moby(kRsttItem); }
};

TEST(RaroviStoryItem, SpinsAndTakesTheTemplateScaleInEveryState) {
    // The far hero and the pending flow keep a state from going on to a pickup or a hand-over.
    // kGone is not tried, since a step in that state removes the item.
    for (uint8_t s : {rstt_is::kStart, rstt_is::kGlowing, rstt_is::kTaken, uint8_t{7}}) {
        RsttItemRig r;
        r.hero_at(200, 200);
        r.game().flow_mode = 2;
        r.item().state = s;
        r.item().rotation.z = creature_host::w(3.13f);
        r.item().scale = creature_host::w(0.25f);
        r.item().pvars.clear();
        r.step();
        // A step turns the item by 0.026179941, or 1.5 degrees. From 3.13 that gives about 3.1562,
        // past pi, so a full turn is taken off and about -3.1270 is left.
        EXPECT_NEAR(r.item().rotation.z.to_host(), 3.13f + 0.026179941f - 2 * 3.1415927f, 1e-5f) << int(s);
        EXPECT_EQ(r.item().scale.to_host(), 1.0f) << "no template: 1.0";
        EXPECT_EQ(r.item().pvars.size(), 80u);
    }
}

TEST(RaroviStoryItem, IsRemovedAtOnceWhenAlreadyTaken) {
    RsttItemRig r;
    r.game().owned_items[34] = 1;
    r.step();
    EXPECT_TRUE(r.gone(kRsttItem));
    RsttItemRig fresh;
    fresh.hero_at(200, 200);
    fresh.step();
    EXPECT_EQ(fresh.item().state, rstt_is::kGlowing);
    EXPECT_FLOAT_EQ(fresh.item().position.z.to_host(), 9.0f) << "raised by 1";
}

TEST(RaroviStoryItem, IsPickedUpWithinThreeAcrossTheGround) {
    struct Case {
        float x, y, z;
        bool taken;
    };
    // Height does not count: the hero at 30 still takes the item. The point (118, 98) is 2.83 away
    // on the diagonal and is near enough; (117.8, 97.8) is 3.11 away and is not, though each axis
    // alone is within 3.
    const Case cases[] = {
        {120, 100, 9, true}, {122.9f, 100, 9, true}, {123.1f, 100, 9, false},
        {120, 102.9f, 30, true}, {118, 98, 9, true}, {117.8f, 97.8f, 9, false},
    };
    for (const Case& c : cases) {
        RsttItemRig r;
        r.hero_at(200, 200);
        r.step();
        r.hero_at(c.x, c.y, c.z);
        r.step();
        EXPECT_EQ(r.item().state, c.taken ? rstt_is::kTaken : rstt_is::kGlowing) << c.x << " " << c.y;
        EXPECT_EQ(r.item().flags & 0x41, c.taken ? 0x41 : 0) << c.x << " " << c.y;
        const RsttFlows want = c.taken ? RsttFlows{{0, 5}} : RsttFlows{};
        EXPECT_EQ(r.flows(), want) << c.x << " " << c.y;
    }
}

TEST(RaroviStoryItem, HandsOverTheItemWithItsTexts) {
    struct Case {
        const char* what;
        uint8_t variant;
        int32_t name34, name71;
        TimedText text;
    };
    // In the cases without a name the other name stays filled in, so looking up the wrong entry
    // would show. The fallback is text 15011 for 180 frames.
    const Case cases[] = {
        {"its name", 0, 20034, 20071, {2, 20034, 300}},
        {"the variant's name", 1, 20034, 20071, {2, 20071, 300}},
        {"no name", 0, -1, 20071, {1, 15011, 180}},
        {"the variant without a name", 1, 20034, -1, {1, 15011, 180}},
    };
    for (const Case& c : cases) {
        RsttItemRig r;
        r.ctx.hero.alternate_item = c.variant;
        r.game().item_texts[34] = c.name34;
        r.game().item_texts[71] = c.name71;
        // Starting in kTaken skips the pickup and its {0, 5} request, so the list ends with {5, 0}
        // alone. The variant changes the name only: entry 34 is given in both cases.
        r.item().state = rstt_is::kTaken;
        r.game().flow_mode = 2;
        r.step();
        EXPECT_EQ(r.item().state, rstt_is::kTaken) << c.what << ": waits for the flow";
        r.game().flow_mode = 0;
        r.step();
        EXPECT_EQ(r.item().state, rstt_is::kGone) << c.what;
        EXPECT_EQ(r.game().timed_text, c.text) << c.what;
        EXPECT_EQ(r.game().owned_items[34], 1) << c.what;
        ASSERT_EQ(r.game().change_log.size(), 1u) << c.what;
        EXPECT_EQ(r.game().change_log[0], (ProgressChange{ProgressKind::GiveItem, 1, 0, 34, 0})) << c.what;
        EXPECT_EQ(r.flows(), (RsttFlows{{5, 0}})) << c.what;
        r.step();
        EXPECT_TRUE(r.gone(kRsttItem)) << c.what;
    }
    // Index 34 is past the end of both lists here, so the hand-over has to check their lengths. It
    // still logs the change and shows the fallback text.
    RsttItemRig short_list;
    short_list.game().owned_items.assign(10, 0);
    short_list.game().item_texts.clear();
    short_list.item().state = rstt_is::kTaken;
    short_list.step();
    EXPECT_EQ(short_list.game().change_log.size(), 1u) << "logged with a short list";
    EXPECT_EQ(short_list.game().timed_text, (TimedText{1, 15011, 180}));
}

// ---- Headless ------------------------------------------------------------------------------

// The hero walks into the entry cuboid at tick 30; each level-flow request
// of kind 0 keeps the flow pending for 20 ticks, during which a scene runs
// (scene 3 from tick 40, its frame counting up from 170; scene 4 later)
// and its captions are drawn through the queued hook; the hero walks up to
// the story item at tick 200.
struct RsttRun {
    RsttItemRig rig;
    // The first tick on which no flow is pending any more. flows_seen marks how far the request
    // list has been read, so a request extends the wait once.
    uint64_t pending_until = 0;
    size_t flows_seen = 0;
    std::vector<HudTextRequest> drawn;
    void tick(uint64_t t) {
        if (t == 30) rig.hero_at(90, 90);
        if (t < 30) rig.hero_at(60.0f + float(t), 90);
        if (t == 200) rig.hero_at(121, 101, 8);
        const auto& flows = rig.game().flow_requests;
        // A request made during tick t is first seen here on tick t + 1, so the flow is pending
        // from t + 1 to t + 20.
        for (; flows_seen < flows.size(); ++flows_seen)
            if (flows[flows_seen].kind == 0) pending_until = t + 20;
        rig.game().flow_mode = t < pending_until ? 2 : 0;
        SmallUnitWords& s = rig.game().small_units;
        s.scene_word = t >= 40 && t < 400 ? 0 : -1;
        s.scene_stage = t < 120 ? 3 : 4;
        // The first caption window of scene 3 opens at tick 52 (frame 182) and is cut off by the
        // change of scene at tick 120. Scene 4's window covers ticks 131 to 229, so the flow
        // started by the pickup at tick 200 falls inside it.
        s.scene_frame = t < 120 ? int32_t(t - 40 + 170) : int32_t(t - 120 + 2290);
        rig.game().hud_asks.texts.clear();
        // The trigger runs before the item, and both calls advance ctx.frame, so it moves by two
        // on each tick of the run.
        rig.tick();
        rig.step();
        LevelUnitHooks hooks;
        // A copy, so the loop stays valid even if a hook changes the queue.
        const std::vector<DeferredCall> calls = rig.game().deferred.calls;
        for (const DeferredCall& c : calls)
            if (c.kind == deferred_kind::kFrameHook) unit_frame_hooks_with(hooks, rig.ctx, c.value, c.argument);
        drawn = rig.game().hud_asks.texts;
    }
};

void rstt_digest(Digest& d, const std::unique_ptr<RsttRun>& run) {
    const RsttItemRig& r = run->rig;
    const MobyRecord& m = r.ctx.table[kRsttTrigger];
    const MobyRecord& i = r.ctx.table[kRsttItem];
    // What is added here, and in which order, is part of the pinned result: a new or moved value
    // changes the digests even when the behaviour stays the same.
    d.add(m.state, m.pvars, i.state, i.flags, i.position, i.rotation, i.scale, i.pvars, r.ctx.seed);
    const GameState& g = r.ctx.game;
    for (const FlowRequest& f : g.flow_requests) d.add(f.kind, f.value, f.extra);
    d.add(g.flow_mode, g.timed_text.serial, g.timed_text.text_id, g.timed_text.frames, g.owned_items,
          static_cast<uint64_t>(g.change_log.size()), g.restart_record.set, g.restart_record.position[0]);
    for (const HudTextRequest& t : run->drawn) d.add(t.text, t.x, t.y, t.colour, t.max_chars);
}

const test::GoldenDigests kRsttGoldens[] = {
    {"RaroviStory", 360, 0xcad4924e182057f7,
     {0xb4e2643ba43ba2b4, 0x43a623aaebe8319e, 0xa969685e01e6b0bb, 0x6320011d5df84ae2, 0x0f93b20e1d35633b,
      0x0a829de9e70131c5, 0x7b81a5e615db633b}},
};

TEST(RaroviStoryHeadless, RunsTheStoryChainAsPinned) {
    const auto build = [] { return std::make_unique<RsttRun>(); };
    const auto tick = [](std::unique_ptr<RsttRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rstt_digest, 360);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rstt_digest, 360)));
    EXPECT_TRUE(test::matches_golden(kRsttGoldens, "RaroviStory", digests));
    EXPECT_GT(test::distinct_digests(digests), 150u) << test::distinct_digests(digests);
    // States cannot be read back from digests, so one more run is stepped by hand and keeps a
    // state each time it changes.
    const auto run = build();
    std::vector<uint8_t> states;
    size_t caption_ticks = 0;
    for (uint64_t t = 0; t < 360; ++t) {
        run->tick(t);
        if (states.empty() || states.back() != run->rig.state()) states.push_back(run->rig.state());
        caption_ticks += run->drawn.empty() ? 0 : 1;
    }
    // The state numbers do not follow the order of the chain: kWaiting is 0, kEndHelp 2, kPlace 1,
    // kScene 3 and kDone 4.
    EXPECT_EQ(states, (std::vector<uint8_t>{0, 2, 1, 3, 4}));
    EXPECT_GT(caption_ticks, 10u);
    EXPECT_TRUE(run->rig.gone(kRsttItem));
    EXPECT_EQ(run->rig.game().owned_items[34], 1);
}

}  // namespace
}  // namespace qz::game
