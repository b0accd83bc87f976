// The vazera prize: its start on the floor below it (or at 0.2 with none),
// its removal when its item is already collected, the spin, the touch that
// is tested on every tenth frame only, the collection (item flag kept in the
// progress, reward 262 or 6 in a body, voice line or its other one), the
// small prize's end, the large one's camera move with its fade that waits
// for help texts and its fade out; headless runs, pinned.
#include "qz-game/src/moby_update/classes/units/vazera_prize.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace vazera_prize_st = vazera_prize_state;
namespace prz = vazera_prize_pvar;

// Drives the prize's update by hand on a small arena and checks its states in turn: start, waiting
// and collected, then camera move and fade out for the large one. PrizeRig holds the level, the
// hero and a frame counter that the two prizes share. The tests play the rest of the game: they
// clear flow_mode when a scene is over and set help_state.reset_word to -1 when the help text
// goes, and until then the prize waits. The last test runs the same rig on a fixed schedule and
// compares digests.
constexpr uint64_t kPrizeRow = 2, kSmallRow = 3;
constexpr float kPrizePi = 3.1415927f;

// The large prize at row 2 and the small one at row 3 on the arena floor
// (z 8), both 0.5 above it; the voice table with entries 22, 26, 59 and 63;
// help slot 19 on; the hero far off.
struct PrizeRig : test::UnitArena {
    // A tick raises the counter before it updates, so the first tick of a new rig runs as frame 2.
    uint64_t frame = 1;
    PrizeRig() : UnitArena(4) {
        prize(kPrizeRow, kVazeraPrizeClass, 130, 100);
        prize(kSmallRow, kVazeraPrizeSmallClass, 110, 100);
        game().owned_items.assign(37, 0);
        // An entry of -1 means no line; the four set below hold 7000 plus their own index, so a
        // text id such as 7059 tells which entry was read.
        game().item_texts.assign(74, -1);
        for (int32_t i : {22, 26, 59, 63}) game().item_texts[size_t(i)] = 7000 + i;
        game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
        // More than 50 units from both prizes, so no test collects one before it moves the hero.
        hero_at(150, 150);
        ctx.hero.health = 8;
    }
    void prize(uint64_t row, uint16_t cls, float x, float y) {
        MobyRecord& m = moby(row);
        m.class_id = cls;
        m.state = vazera_prize_st::kStart;
        m.position = {f(x), f(y), f(8.5f), f(1)};
        m.rotation = {};
        m.always_active = 1;
        m.pvars.assign(16, 0);
    }
    // Runs one row at the present frame without moving the counter, for tests that want a single
    // prize's update.
    void update(uint64_t row) {
        ctx.frame = frame;
        vazera_prize_update(ctx, row);
    }
    void tick() {
        // The counter moves once for both rows, so the large and the small prize test the touch on
        // the same frames.
        ++frame;
        update(kPrizeRow);
        update(kSmallRow);
    }
    // Removal shows in the state, and the record stays readable afterwards; states from kDormant
    // up count as removed.
    bool gone(uint64_t row) { return moby(row).state >= moby_state::kDormant; }
    float z(uint64_t row) { return moby(row).position.z.to_host(); }
    // Started, then the hero standing on it; ticks until the frame is the
    // next multiple of ten.
    void touch(uint64_t row) {
        // The start has to run first, since it sets the resting place the hero is then put on.
        tick();
        // Floor height 8 is 0.2 below the resting prize, well inside the 2 units allowed in
        // height. From a new rig the prize starts on frame 2 and the loop ends on frame 10.
        hero_at(moby(row).position.x.to_host(), moby(row).position.y.to_host(), 8.0f);
        while (moby(row).state == vazera_prize_st::kWaiting) tick();
    }
    // Kinds in the order they were asked for: a collected prize gives 0 for the scene at the
    // touch, then 5 at the collection.
    std::vector<uint32_t> flow_kinds() {
        std::vector<uint32_t> k;
        for (const FlowRequest& r : game().flow_requests) k.push_back(r.kind);
        return k;
    }
};

TEST(VazeraPrize, TheRegistryRowRunsThePrize) {
    const auto routines = unit_routines();
    size_t found = 0;
    // Rows and routines are matched by index alone, so a row put in ahead of this one moves both
    // the 340 and the routine's place. The count at the end also catches a name that is there
    // twice.
    for (size_t i = 0; i < kUnitCount; ++i)
        if (kUnitRows[i].name == "U118 1005") {
            EXPECT_EQ(i, 340u);
            EXPECT_EQ(routines[i], &vazera_prize_update);
            ++found;
        }
    EXPECT_EQ(found, 1u);
}

TEST(VazeraPrize, ItemsAndVoiceLines) {
    EXPECT_EQ(vazera_prize_item(kVazeraPrizeClass), 26u);
    EXPECT_EQ(vazera_prize_item(kVazeraPrizeSmallClass), 22u);
    // A class id of 0 falls to the small prize's item.
    EXPECT_EQ(vazera_prize_item(0), 22u);
    HeroRecord hero;
    EXPECT_EQ(vazera_prize_voice_index(hero, kVazeraPrizeClass), 26u);
    EXPECT_EQ(vazera_prize_voice_index(hero, kVazeraPrizeSmallClass), 22u);
    hero.item_other_line[22] = 1;
    EXPECT_EQ(vazera_prize_voice_index(hero, kVazeraPrizeClass), 26u) << "its own item's byte only";
    EXPECT_EQ(vazera_prize_voice_index(hero, kVazeraPrizeSmallClass), 59u);
    // 9 works as 1 does, so the byte is not compared with 1.
    hero.item_other_line[26] = 9;
    EXPECT_EQ(vazera_prize_voice_index(hero, kVazeraPrizeClass), 63u);
}

TEST(VazeraPrize, TheFadeMovesAFifteenthOnToTheTarget) {
    struct Case {
        float level, target, after;
    };
    // A step that would pass the target lands on it: 0.05 less a fifteenth would be below 0 and
    // gives 0. A level outside 0 to 1 is not pulled into the range at once; 1.5 goes to about
    // 1.433 and -0.5 to about -0.433.
    const Case cases[] = {{1.0f, 0.0f, 1.0f - 0.06666667f}, {0.06666667f, 0.0f, 0.0f}, {0.05f, 0.0f, 0.0f},
                          {0.0f, 0.0f, 0.0f},           {0.0f, 1.0f, 0.06666667f}, {0.95f, 1.0f, 1.0f},
                          {1.0f - 0.06666667f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f},       {1.5f, 1.0f, 1.5f - 0.06666667f},
                          {-0.5f, 0.0f, -0.5f + 0.06666667f}};
    for (const Case& c : cases) EXPECT_EQ(vazera_prize_fade_step(c.level, c.target), c.after) << c.level << " " << c.target;
}

TEST(VazeraPrize, ItStartsOnTheFloorBelowIt) {
    PrizeRig r;
    r.tick();
    for (uint64_t row : {kPrizeRow, kSmallRow}) {
        const MobyRecord& m = r.moby(row);
        EXPECT_EQ(m.state, vazera_prize_st::kWaiting);
        // Written as a float sum because the comparison is exact, and a rounded literal could
        // differ in the last bit.
        EXPECT_EQ(m.position.z.to_host(), 8.0f + 0.2f);
        EXPECT_EQ(m.rotation.x.to_host(), kPrizePi / 2.0f);
        EXPECT_EQ(m.rotation.y.to_host(), kPrizePi);
        EXPECT_EQ(m.pvars.size(), prz::kBlock);
    }
    // The probe starts half a unit up: a prize a little under the floor
    // still finds it, one off the floor (or far below it) rests at 0.2;
    // the pair either side of half a unit below the floor marks the start.
    struct Case {
        float x, z, after;
    };
    // 7.55 puts the probe at 8.05, above the floor at 8, so the prize rests at 8.2; 7.45 puts it
    // at 7.95, already under the floor, so it finds none. At x 60 there is no floor at all.
    for (const Case& c : {Case{130, 7.8f, 8.2f}, Case{130, 7.4f, 0.2f}, Case{130, 7.55f, 8.2f}, Case{130, 7.45f, 0.2f},
                          Case{60, 8.5f, 0.2f}}) {
        PrizeRig p;
        p.moby(kPrizeRow).position.x = f(c.x);
        p.moby(kPrizeRow).position.z = f(c.z);
        p.update(kPrizeRow);
        EXPECT_EQ(p.z(kPrizeRow), c.after) << c.x << " " << c.z;
    }
}

TEST(VazeraPrize, AnItemAlreadyCollectedRemovesItOnItsFirstTick) {
    struct Case {
        size_t flags;
        uint32_t item;
        bool large_gone, small_gone;
    };
    // The short lists try the bounds: 27 flags just reach item 26, 26 flags reach 22 but not 26,
    // and 22 flags reach neither. An item past the end counts as not collected.
    for (const Case& c : {Case{37, 26, true, false}, Case{37, 22, false, true}, Case{27, 26, true, false},
                          Case{26, 22, false, true}, Case{22, 0, false, false}, Case{0, 0, false, false}}) {
        PrizeRig r;
        r.game().owned_items.assign(c.flags, 0);
        if (c.item < c.flags) r.game().owned_items[c.item] = 1;
        r.tick();
        EXPECT_EQ(r.gone(kPrizeRow), c.large_gone) << c.flags << " " << c.item;
        EXPECT_EQ(r.gone(kSmallRow), c.small_gone) << c.flags << " " << c.item;
        // A prize removed this way asks for no scene and gives no reward flow.
        EXPECT_TRUE(r.game().flow_requests.empty());
    }
}

TEST(VazeraPrize, ItSpinsHalfATurnASecond) {
    for (float factor : {1.0f, 2.0f}) {
        PrizeRig r;
        r.game().frame_time_factor = f(factor);
        r.tick();
        // The number of ticks in a second at this time factor; the heading turns pi over that many
        // ticks.
        const int32_t n = formats::ps2_scale_frames(f(factor), 60);
        float heading = 0.0f;
        // With 60 ticks to the half turn the heading reaches pi near tick 60, so 130 ticks take it
        // through the wrap and well on.
        for (int k = 0; k < 130; ++k) {
            r.tick();
            heading += kPrizePi / float(n);
            // Reaching pi already wraps, which keeps the heading from -pi up to but not including
            // pi. Pi is taken off twice rather than two pi once, because each float subtraction
            // rounds and the comparison is exact.
            if (!(heading < kPrizePi)) heading = (heading - kPrizePi) - kPrizePi;
            ASSERT_EQ(r.moby(kPrizeRow).rotation.z.to_host(), heading) << factor << " " << k;
        }
    }
}

TEST(VazeraPrize, AHeadingBelowMinusPiWrapsUpAndMinusPiStays) {
    const float step = kPrizePi / 60.0f;
    struct Case {
        float start, after;
    };
    // -pi itself lies in the range; below it two pi are added.
    const float at_minus_pi = -kPrizePi - step;
    // Guards the case itself: if rounding kept the sum from landing exactly on -pi, the first case
    // would not test the edge.
    ASSERT_EQ(at_minus_pi + step, -kPrizePi);
    // By the numbers: -4.0 plus a step is about -3.948 and wraps to 2.336; 3.1 plus a step is
    // about 3.152 and wraps to -3.131.
    for (const Case& c : {Case{at_minus_pi, -kPrizePi}, Case{-4.0f, (-4.0f + step + kPrizePi) + kPrizePi},
                          Case{3.1f, ((3.1f + step) - kPrizePi) - kPrizePi}}) {
        PrizeRig r;
        r.tick();
        // Set after the start tick, so the next tick is a plain step of the spin.
        r.moby(kPrizeRow).rotation.z = f(c.start);
        r.tick();
        EXPECT_EQ(r.moby(kPrizeRow).rotation.z.to_host(), c.after) << c.start;
    }
}

TEST(VazeraPrize, TheTouchIsTestedOnEveryTenthFrameOnly) {
    struct Case {
        const char* what;
        float dx, dz;
        bool touched;
    };
    // Two separate limits, both exclusive: under 1 unit across and under 2 in height. The last
    // case lies about 2.05 away in a straight line and still touches, so it is not one distance in
    // space.
    const Case cases[] = {{"on it", 0.0f, 0.0f, true},     {"0.99 off", 0.99f, 0.0f, true},
                          {"1.0 off", 1.0f, 0.0f, false},  {"1.99 below", 0.0f, -1.99f, true},
                          {"2.0 below", 0.0f, -2.0f, false}, {"1.99 above", 0.5f, 1.99f, true}};
    for (const Case& c : cases) {
        PrizeRig r;
        // Puts the start on frame 11, just after a tested frame, so nine ticks pass before the
        // next test.
        r.frame = 10;
        r.tick();  // frame 11: started at z 8.2
        r.hero_at(130.0f + c.dx, 100.0f, 8.2f + c.dz);
        for (int k = 0; k < 8; ++k) r.tick();  // frames 12 to 19
        EXPECT_EQ(r.moby(kPrizeRow).state, vazera_prize_st::kWaiting) << c.what;
        r.tick();  // frame 20
        EXPECT_EQ(r.moby(kPrizeRow).state, c.touched ? vazera_prize_st::kCollected : vazera_prize_st::kWaiting) << c.what;
        if (!c.touched) continue;
        const MobyRecord& m = r.moby(kPrizeRow);
        EXPECT_EQ(m.flags & 1, 1) << c.what;
        EXPECT_EQ(m.always_active, 0) << c.what;
        // Exactly one request also shows that the small prize, 20 units away, asked for nothing.
        ASSERT_EQ(r.game().flow_requests.size(), 1u);
        EXPECT_EQ(r.game().flow_requests[0], (FlowRequest{0, 0, 4})) << c.what;
        EXPECT_EQ(r.game().flow_mode, 2u);
    }
    // A hero passing through between two tested frames is not noticed.
    PrizeRig pass;
    // Started on frame 11, the hero is on the prize for frame 12 alone. The twenty ticks after he
    // leaves cover frames 13 to 32, with tests on 20 and 30.
    pass.frame = 10;
    pass.tick();
    pass.hero_at(130, 100, 8.2f);
    pass.tick();
    pass.hero_at(140, 100, 8.2f);
    for (int k = 0; k < 20; ++k) pass.tick();
    EXPECT_EQ(pass.moby(kPrizeRow).state, vazera_prize_st::kWaiting);
    // The small prize asks for scene 2.
    PrizeRig small;
    small.touch(kSmallRow);
    EXPECT_EQ(small.game().flow_requests.at(0), (FlowRequest{0, 0, 2}));
}

TEST(VazeraPrize, CollectingSetsTheItemOnceAGameAndRecordsTheReward) {
    struct Case {
        const char* what;
        uint64_t row;
        uint8_t body;
        uint8_t other_line;
        uint16_t reward;
        uint32_t voice;
    };
    const Case cases[] = {{"small, himself", kSmallRow, 0, 0, 262, 7022},
                          {"small, in a body", kSmallRow, 3, 0, 6, 7022},
                          {"small, other line", kSmallRow, 0, 1, 262, 7059},
                          {"large, himself", kPrizeRow, 0, 0, 262, 7026},
                          {"large, in a body", kPrizeRow, 2, 1, 6, 7063}};
    for (const Case& c : cases) {
        PrizeRig r;
        const uint32_t item = vazera_prize_item(r.moby(c.row).class_id);
        r.ctx.hero.active_body = c.body;
        r.ctx.hero.item_other_line[item] = c.other_line;
        r.touch(c.row);
        ASSERT_EQ(r.moby(c.row).state, vazera_prize_st::kCollected) << c.what;
        // flow_mode is still 2 here, and while it is, neither the item nor the reward is given.
        r.tick();
        EXPECT_EQ(r.moby(c.row).state, vazera_prize_st::kCollected) << c.what << ": waits while the scene is pending";
        EXPECT_TRUE(r.game().item_events.empty());
        r.game().flow_mode = 0;
        // Read just before the collecting tick, so the differences below count the texts which
        // that one tick put up.
        const uint32_t serial = r.game().timed_text.serial;
        r.tick();
        GameState& g = r.game();
        EXPECT_EQ(g.owned_items[item], 1) << c.what;
        ASSERT_FALSE(g.change_log.empty()) << c.what;
        EXPECT_EQ(g.change_log.back(), (ProgressChange{ProgressKind::Acquired, 1, 0, item, 0})) << c.what;
        EXPECT_EQ(g.item_events, (std::vector<ItemEvent>{{c.reward, item}})) << c.what;
        if (c.row == kSmallRow) {
            // The small prize is finished in the same tick that gives the item.
            EXPECT_TRUE(r.gone(c.row)) << c.what;
            EXPECT_EQ(r.flow_kinds(), (std::vector<uint32_t>{0, 5})) << c.what;
            EXPECT_EQ(g.timed_text.serial, serial + 1) << c.what;
            EXPECT_EQ(g.timed_text.text_id, c.voice) << c.what;
            // The line is still started in a body, since the serial goes up and the text id is
            // set; just its time is 0.
            EXPECT_EQ(g.timed_text.frames, c.body != 0 ? 0u : 300u) << c.what << ": a body cuts the line";
            continue;
        }
        // The large prize: its line replaced by text 2015, the help text,
        // the fade, the camera move; the hero held where he stands.
        EXPECT_FALSE(r.gone(c.row)) << c.what;
        EXPECT_EQ(r.moby(c.row).state, vazera_prize_st::kCameraMove) << c.what;
        // Two texts in one tick, the voice line and then 2015 over it. The id of the first can no
        // longer be read, so the count is what shows it was started. Unlike the small prize's
        // line, 2015 keeps its 180 frames in a body.
        EXPECT_EQ(g.timed_text.serial, serial + 2) << c.what;
        EXPECT_EQ(g.timed_text.text_id, 2015u) << c.what;
        EXPECT_EQ(g.timed_text.frames, 180u) << c.what;
        EXPECT_EQ(g.help_state.reset_word, 2009) << c.what;
        EXPECT_EQ(g.help_state.pending_index, 19u) << c.what;
        // The fade starts from full, so the camera move first brings it down.
        EXPECT_EQ(g.fade_level.to_host(), 1.0f) << c.what;
        ASSERT_TRUE(g.hero_snapshot_cache);
        const HeroSnapshot& s = g.hero_snapshot_cache->second;
        EXPECT_EQ(s.pose_position[0].to_host(), 130.0f) << c.what;
        EXPECT_EQ(s.pose_position[1].to_host(), 100.0f) << c.what;
        bool held = false;
        // The hold is an override of kind 1 with word 114; the same kind with word 0 lets him go
        // at the end of the camera move.
        for (const HeroOverride& o : s.overrides) held = held || (o.kind == 1 && o.word_arg == 114);
        EXPECT_TRUE(held) << c.what;
    }
    // A voice table without the entry, or with -1 there: no line.
    for (size_t texts : {size_t{22}, size_t{74}}) {
        PrizeRig r;
        r.game().item_texts.assign(texts, -1);
        r.touch(kSmallRow);
        r.game().flow_mode = 0;
        r.tick();
        EXPECT_EQ(r.game().timed_text.serial, 0u) << texts;
        EXPECT_TRUE(r.gone(kSmallRow));
    }
}

// The camera at parameter e: a place and three angles, as the two requests
// carry them.
struct Camera {
    float x, y, z, a, b, c;
};
// A straight line in e: the place goes from (91.2, 270.21, 64.85) at 0 to about (106.98, 273.46,
// 62.65) at 1, and the first angle stays at 0.07. The odd last digits of the factors matter, as
// the results are compared bit for bit.
Camera camera_at(float e) {
    return {15.780006f * e + 91.2f, 3.25f * e + 270.21f, -2.199997f * e + 64.85f,
            0.0f * e + 0.07f,       0.17000002f * e + 0.33f, 0.099999994f * e + 0.55f};
}

std::array<uint8_t, 16> record_of(float a, float b, float c) {
    std::array<uint8_t, 16> r{};
    // Four 32-bit words, a 1 and then the bits of the three floats, copied as they lie in memory
    // because the request carries raw bytes.
    const uint32_t w[4] = {1, f(a).bits, f(b).bits, f(c).bits};
    std::memcpy(r.data(), w, 16);
    return r;
}

TEST(VazeraPrize, TheLargePrizesCameraMoveFadesInOnceTheHelpIsGoneAndOut) {
    PrizeRig r;
    r.touch(kPrizeRow);
    r.game().flow_mode = 0;
    r.tick();
    ASSERT_EQ(r.moby(kPrizeRow).state, vazera_prize_st::kCameraMove);
    // Emptied so that tick n of the loop finds its two requests at 2n and 2n + 1.
    r.game().scene_requests.clear();
    // The help text waits: the fade goes to 0 and stays there.
    float e = 0.0f, speed = 0.0f;
    int ticks = 0;
    // The speed grows by 4.166667e-5 a tick and reaches its limit of 0.0025 after 60, at about
    // 0.076. From there 0.2 is passed near tick 110, so 300 ticks leave ample room.
    for (; ticks < 300; ++ticks) {
        r.tick();
        seek_with_braking(1.0f, 4.166667e-5f, 4.166667e-5f, 0.0025f, e, speed);
        ASSERT_EQ(pvar_read_word(r.ctx.table, kPrizeRow, prz::kMove).to_host(), e) << ticks;
        ASSERT_EQ(r.game().scene_requests.size(), 2u * size_t(ticks + 1));
        const Camera cam = camera_at(e);
        // The order within a tick is fixed: the request with code 27 first, then the one with code
        // 1 for the same camera in byte form.
        const SceneRequest& cut = r.game().scene_requests[2 * size_t(ticks)];
        EXPECT_EQ(cut.code, 27);
        const ScenePoints want{1, 0, {f(cam.x), f(cam.y), f(cam.z)}, {f(cam.a), f(cam.b), f(cam.c)}, 0};
        ASSERT_EQ(std::get<ScenePoints>(cut.body), want) << ticks;
        const SceneRequest& place = r.game().scene_requests[2 * size_t(ticks) + 1];
        EXPECT_EQ(place.code, 1);
        ASSERT_EQ(std::get<SceneRecordPair>(place.body).records,
                  (std::array<std::array<uint8_t, 16>, 2>{record_of(cam.x, cam.y, cam.z), record_of(cam.a, cam.b, cam.c)}));
    }
    // Past 0.2 the move itself no longer holds the fade down, so the 0 below is due to the help
    // text.
    EXPECT_GT(e, 0.2f);
    EXPECT_EQ(r.game().fade_level.to_host(), 0.0f) << "the help text still pending";
    EXPECT_EQ(r.moby(kPrizeRow).state, vazera_prize_st::kCameraMove);
    // The help text goes: a fifteenth a tick up to full (as many ticks as a
    // plain count takes), then the hero is let go and the fade out begins.
    const auto steps = [](float from, float to) {
        // Counted with the same float steps and the same stop at the target, because rounding
        // decides whether a fade takes 15 ticks or 16.
        int n = 0;
        for (float v = from; v != to; ++n) v = to > v ? (v + 0.06666667f < to ? v + 0.06666667f : to)
                                                      : (v - 0.06666667f > to ? v - 0.06666667f : to);
        return n;
    };
    const int in = steps(0.0f, 1.0f), out = steps(1.0f, 0.0f);
    EXPECT_GE(in, 15);
    EXPECT_LE(in, 16);
    // The help text is gone from here on, and the next tick already raises the fade.
    r.game().help_state.reset_word = -1;
    for (int k = 1; k < in; ++k) {
        r.tick();
        ASSERT_EQ(r.moby(kPrizeRow).state, vazera_prize_st::kCameraMove) << k;
    }
    // Dropped just before the deciding tick, so the snapshot read below must have been made by
    // that tick.
    r.game().hero_snapshot_cache.reset();
    r.tick();
    EXPECT_EQ(r.game().fade_level.to_host(), 1.0f);
    EXPECT_EQ(r.moby(kPrizeRow).state, vazera_prize_st::kFadeOut);
    // The last request of the camera move hands the view back to the level, with the current level
    // as its argument.
    EXPECT_EQ(r.game().scene_requests.back().code, scene_kind::kLevel);
    EXPECT_EQ(r.game().scene_requests.back().argument, r.game().current_level);
    ASSERT_TRUE(r.game().hero_snapshot_cache);
    bool freed = false;
    for (const HeroOverride& o : r.game().hero_snapshot_cache->second.overrides) freed = freed || (o.kind == 1 && o.word_arg == 0);
    EXPECT_TRUE(freed);
    const size_t requests = r.game().scene_requests.size();
    // One tick short of the whole fade the prize is still there; the tick that brings the level to
    // 0 also removes it.
    for (int k = 1; k < out; ++k) {
        r.tick();
        ASSERT_FALSE(r.gone(kPrizeRow)) << k;
    }
    r.tick();
    EXPECT_TRUE(r.gone(kPrizeRow));
    EXPECT_EQ(r.game().fade_level.to_host(), 0.0f);
    EXPECT_EQ(r.game().scene_requests.size(), requests) << "no camera while fading out";
    EXPECT_EQ(r.flow_kinds(), (std::vector<uint32_t>{0, 5}));
}

TEST(VazeraPrize, AnOpenHelpTextOrAnEarlyMoveHoldsTheFadeAtZero) {
    struct Case {
        const char* what;
        uint8_t open;
        float e;
        bool fades_in;
    };
    // The move is made before the test and has to be past 0.2. From rest it gains 4.166667e-5, so
    // the third case lands on 0.2 itself and the fade still goes down.
    for (const Case& c : {Case{"open text", 1, 0.5f, false}, Case{"at 0.2", 0, 0.2f - 0.0025f, false},
                          Case{"moved to exactly 0.2", 0, 0.2f - 4.166667e-5f, false},
                          Case{"past 0.2", 0, 0.21f, true}}) {
        PrizeRig r;
        r.touch(kPrizeRow);
        r.game().flow_mode = 0;
        r.tick();
        r.game().help_state.reset_word = -1;
        r.game().help_state.open = c.open;
        // Halfway, so that a step up and a step down can be told apart.
        r.game().fade_level = f(0.5f);
        // Writes the parameter and leaves the speed at rest, which makes the next step the
        // smallest one.
        pvar_write_f32(r.ctx.table, kPrizeRow, prz::kMove, f(c.e));
        r.tick();
        EXPECT_EQ(r.game().fade_level.to_host(), c.fades_in ? 0.5f + 0.06666667f : 0.5f - 0.06666667f) << c.what;
    }
}

// Headless: both prizes; the hero walks over the small one at tick 40 and
// to the large one at 100; the scene each asks for is over 3 ticks later;
// the large one's help text goes at tick 300.
struct PrizeRun {
    PrizeRig r;
    void tick(uint64_t k) {
        // The hero and the flags are changed before the rig's tick, so the prizes see them in that
        // same tick. He stays on the small prize for 60 ticks, enough for several tested frames.
        if (k == 40) r.hero_at(110, 100, 8.0f);
        if (k == 100) r.hero_at(130.5f, 100.2f, 8.0f);
        if (r.game().flow_mode == 2 && k % 10 == 3) r.game().flow_mode = 0;
        if (k == 300) r.game().help_state.reset_word = -1;
        r.tick();
    }
};

void prize_digest(Digest& d, const std::unique_ptr<PrizeRun>& p) {
    // Removed rows are added too, so each digest covers the same fields in the same order
    // throughout the run.
    for (uint64_t row : {kPrizeRow, kSmallRow}) {
        const MobyRecord& m = p->r.moby(row);
        d.add(m.state, m.position, m.rotation, m.flags, m.pvars);
    }
    const GameState& g = p->r.game();
    d.add(p->r.ctx.seed, g, g.fade_level, g.timed_text.serial, g.timed_text.text_id, g.timed_text.frames);
}

// These values depend on the schedule in PrizeRun and on the fields and order in prize_digest; a
// change to either calls for new ones.
const test::GoldenDigests kPrizeGoldens[] = {
    {"VazeraPrize", 480, 0xd979ef998853e642,
     {0xc0d42642c1f356c6, 0xd5a3cd07adc34c1f, 0x83dd236abdfb3d1c, 0x7a8a17d91168ab7d, 0xe494df6ec2ff51fd,
      0x364fecaa2a9f9014, 0x0f637fa7f6fc316a, 0x0f637fa7f6fc316a, 0x0f637fa7f6fc316a}},
};

TEST(VazeraPrizeHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PrizeRun>(); };
    const auto tick = [](std::unique_ptr<PrizeRun>& p, uint64_t k) { p->tick(k); };
    const auto digests = test::run_headless(build, tick, prize_digest, 480);
    // The second run starts from a fresh rig, so state left over from the first would show as a
    // difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, prize_digest, 480)));
    EXPECT_TRUE(test::matches_golden(kPrizeGoldens, "VazeraPrize", digests));
    // Guards against a run in which little happens: it would repeat well enough but give few
    // different digests.
    EXPECT_GE(test::distinct_digests(digests), 100u);
}

}  // namespace
}  // namespace qz::game
