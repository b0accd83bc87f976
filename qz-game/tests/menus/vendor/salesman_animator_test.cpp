// The vendor's animations over the class's own sequences: the state's
// mapping onto the moby animation state, a sequence started with its blend,
// a missing sequence, the salesman's greeting running its real length and
// speaking at its threshold, and a purchase whose pop-up opens, idles and
// plays back before the choice is applied.
#include <gtest/gtest.h>

#include <memory>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/menus/vendor/salesman.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/menus/vendor/screens/screens.hpp"
#include "qz-game/src/menus/vendor/vendor_menu.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::game::vendor {
namespace {

// A sequence of `frames` frames, each stepping `step` a tick at speed 1.
formats::MobySequence animator_test_sequence(uint8_t frames, float step) {
    formats::MobySequence s;
    for (uint8_t i = 0; i < frames; ++i) {
        formats::test::FrameSpec fs;
        fs.step = step;
        fs.quats = {{0, 0, 0, -32768}};
        s.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(fs), 0));
    }
    s.header[16] = frames;
    return s;
}

// `count` sequences of four frames at a quarter frame a tick (time values
// 0, 32, 64, 96 sixteenths), both as the vendor reads them and as played.
VendorClassAnim animator_test_class(size_t count, uint8_t frames = 4) {
    VendorClassAnim cls;
    auto pose = std::make_shared<formats::MobyBindPose>();
    for (size_t k = 0; k < count; ++k) {
        std::vector<float> times;
        for (uint8_t i = 0; i < frames; ++i) times.push_back(32.0f * i);
        cls.sequences.push_back({frames, 0.25f, times});
        pose->sequences.emplace_back(animator_test_sequence(frames, 0.25f));
    }
    cls.pose = std::move(pose);
    return cls;
}

TEST(VendorSequenceAnimator, TheStateMapsOntoTheMobyStateBothWays) {
    const VendorAnimState v{0.375f, -1.0f, 0.125f, 3, 2, 4, 1, 3};
    const formats::MobyAnimState m = vendor_moby_anim_state(v);
    EXPECT_EQ(m.phase.to_host(), 0.375f);
    EXPECT_EQ(m.speed.to_host(), -1.0f);
    EXPECT_EQ(m.step.to_host(), 0.125f);
    EXPECT_EQ(m.current_sequence, 3);
    EXPECT_EQ(m.current_frame, 2);
    EXPECT_EQ(m.target_sequence, 4);
    EXPECT_EQ(m.next_frame, 1);
    EXPECT_EQ(m.advance_flags, 3);
    EXPECT_EQ(vendor_anim_state(m), v);
}

TEST(VendorSequenceAnimator, PlayStartsTheBlendAndLeavesAMissingSequenceAlone) {
    const VendorClassAnim cls = animator_test_class(2);
    VendorSequenceAnimator animator;
    struct Case {
        const char* what;
        bool with_pose;
        uint8_t sequence;
        int32_t start, blend;
        bool started;
        uint8_t target_frame;
        float step;
    };
    const Case cases[] = {
        {"a blend over 8 ticks", true, 1, 0, 8, true, 0, 0.125f},
        {"the start clamped to the last frame", true, 1, 9, 4, true, 3, 0.25f},
        {"a sequence past the table", true, 2, 0, 8, false, 0, 0},
        {"no sequences loaded", false, 1, 0, 8, false, 0, 0},
    };
    for (const Case& c : cases) {
        VendorClassAnim used = cls;
        if (!c.with_pose) used.pose.reset();
        const VendorAnimState before{0.5f, 0.75f, 0.25f, 0, 2, 0, 3, kVendorAnimEnded};
        VendorAnimState s = before;
        animator.play(s, used, c.sequence, c.start, c.blend);
        if (!c.started) {
            EXPECT_EQ(s, before) << c.what;
            continue;
        }
        EXPECT_EQ(s.target_sequence, c.sequence) << c.what;
        EXPECT_EQ(s.target_frame, c.target_frame) << c.what;
        EXPECT_EQ(s.sequence, 0) << c.what;  // still shows the old sequence while blending
        EXPECT_EQ(s.blend, 0.0f) << c.what;
        EXPECT_EQ(s.rate, 1.0f) << c.what;
        EXPECT_EQ(s.speed, c.step) << c.what;
        EXPECT_EQ(s.flags & kVendorAnimEnded, 0) << c.what;
    }
}

// Blending in takes `blend` ticks; four frames a quarter frame a tick reach
// the last frame (the end) 12 ticks later; backwards the sequence ends when
// it passes frame 0.
TEST(VendorSequenceAnimator, AdvanceBlendsInRunsToTheEndAndPlaysBack) {
    const VendorClassAnim cls = animator_test_class(2);
    VendorSequenceAnimator animator;
    VendorAnimState s;
    s.rate = 1.0f;
    s.speed = 0.25f;
    animator.play(s, cls, 1, 0, 4);
    int ticks = 0;
    while (s.sequence != 1 && ticks < 100) {
        animator.advance(s, cls);
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(s.frame, 0);
    EXPECT_EQ(s.target_frame, 1);
    ticks = 0;
    while ((s.flags & kVendorAnimEnded) == 0 && ticks < 100) {
        animator.advance(s, cls);
        ++ticks;
    }
    EXPECT_EQ(ticks, 12);
    EXPECT_EQ(s.frame, 3);
    s.rate = -1.0f;
    ticks = 0;
    do {
        animator.advance(s, cls);
        ++ticks;
    } while (s.frame != 0 && ticks < 100);
    // The first step back leaves frame 3 at once (its phase was 0); frames 2
    // and 1 take four ticks each.
    EXPECT_EQ(ticks, 9);
    EXPECT_EQ(s.flags & kVendorAnimEnded, 0);
    ticks = 0;
    do {
        animator.advance(s, cls);
        ++ticks;
    } while ((s.flags & kVendorAnimEnded) == 0 && ticks < 100);
    EXPECT_EQ(ticks, 4) << "frame 0 played back too, then the wrap ends the play-back";
    EXPECT_EQ(s.frame, 3);
}

// The greeting blends into sequence 1 over 10 ticks and ends 12 ticks
// later; the talk (sequence 4 for variant 0, 7 for variant 1) speaks its line
// on the tick its position first reaches the threshold (3: frame 1 at half
// way) and never again.
TEST(VendorSequenceAnimator, TheSalesmanGreetsForTheSequencesLengthAndSpeaksAtTheThreshold) {
    const VendorClassAnim cls = animator_test_class(10);
    VendorSequenceAnimator animator;
    uint32_t seed = 7;
    SalesmanAnim s = salesman_greeting(cls, 0, seed, animator);
    ASSERT_EQ(s.state, 10);
    const std::array<int32_t, 6> thresholds = {3, 3, 3, 3, 3, 3};
    int steps = 0;
    while (s.state == 10 && steps < 200) {
        EXPECT_FALSE(salesman_step(s, cls, thresholds, animator).has_value());
        ++steps;
    }
    EXPECT_EQ(steps, 22);
    ASSERT_EQ(s.state, 4);
    EXPECT_EQ(s.anim.target_sequence, 3 * s.variant + 4);
    std::vector<int> spoken_at;
    for (int k = 1; k <= 60 && s.state == 4; ++k)
        if (const auto line = salesman_step(s, cls, thresholds, animator)) {
            EXPECT_EQ(*line, 10000 + 18 * static_cast<int32_t>(s.variant));
            spoken_at.push_back(k);
        }
    // A 12-tick blend, then frame 1 is reached after 4 ticks and its half
    // way after 2 more.
    EXPECT_EQ(spoken_at, (std::vector<int>{18}));
    EXPECT_EQ(s.state, 2);
}

// Buying ammunition: the pop-up (two sequences of four frames) runs its
// opening, idles, closes on Cross and plays back before the purchase.
TEST(VendorSequenceAnimator, APurchaseWaitsForThePopupToPlayBack) {
    VendorTables t;
    for (int32_t i = 0; i < 37; ++i) {
        ItemPriceRecord r;
        r.price = 100;
        r.ammo_unit_price = {2, 3, 0};
        r.max_ammo = 40;
        t.prices.push_back(r);
        t.item_ticker_texts.push_back(0);
    }
    t.classes = new_vendor_class_cell();
    t.classes->popup = animator_test_class(2);
    StartState game;
    game.quick_select.fill(255);
    game.quick_select[0] = 4 | 0x40;
    game.bolts = 100;
    ProgressItemTables items;
    ProgressReport give;
    const HudData texts = test::menu_fixture_data({test::menu_message(20319, "THANKS")});
    uint32_t seed = 1;
    VendorSequenceAnimator animator;
    VendorFrameOut opened;
    VendorMenu menu = vendor_menu_open(t, game, 1, opened);
    const auto step = [&](uint32_t pressed) {
        return vendor_menu_step(menu, {pressed, pressed}, {game, items, give, texts, seed, animator});
    };
    for (int k = 0; k < 5 && menu.state != 1; ++k) step(0);
    ASSERT_EQ(menu.state, 1);
    step(kVendorCross);
    ASSERT_EQ(menu.substate, 2);
    for (int k = 0; k < 30; ++k) step(0);
    EXPECT_EQ(menu.popup.sequence, 1);  // the opening gave way to the idle sequence
    step(kVendorCross);
    EXPECT_EQ(menu.substate, 3);
    int steps = 0;
    VendorFrameOut out;
    do {
        out = step(0);
        ++steps;
    } while (out.purchase_kind == 2 && steps < 200);
    EXPECT_EQ(out.purchase_kind, 1);
    EXPECT_EQ(game.ammo[4], 1);
    EXPECT_EQ(game.bolts, 97);
    EXPECT_GT(steps, 12);  // the play-back took its frames
    EXPECT_EQ(menu.substate, 0);
}

// The game's generator as written plainly: seed x 1103515245 + 12345 mod
// 2^32, the random bit being bit 16 of the new seed.
uint32_t salesman_model_next(uint32_t seed) {
    return static_cast<uint32_t>((uint64_t{seed} * 1103515245u + 12345u) & 0xFFFFFFFFu);
}

TEST(SalesmanRandom, TheBitAndTheCommentGateFollowThePlainGenerator) {
    for (uint32_t k = 0; k < 2000; ++k) {
        const uint32_t start = k * 2654435761u;
        uint32_t seed = start;
        const uint32_t next = salesman_model_next(start);
        EXPECT_EQ(vendor_random_bit(seed), next >> 16 & 1) << start;
        EXPECT_EQ(seed, next);
        // A cursor move from idle, long after the last line: a comment when
        // bits 16 and 17 of the first step are both clear, its variant from
        // a second step.
        SalesmanAnim idle;
        idle.state = k % 2 == 0 ? 0 : 2;
        uint32_t moved = start;
        salesman_event_cursor_moved(idle, moved, 1000);
        const bool comments = (next & 0x30000u) == 0;
        EXPECT_EQ(idle.state, comments ? 11 : idle.state) << start;
        EXPECT_EQ(moved, comments ? salesman_model_next(next) : next) << start;
        if (comments) {
            EXPECT_EQ(idle.variant, salesman_model_next(next) >> 16 & 1);
            EXPECT_EQ(idle.line, 10012 + 18 * static_cast<int32_t>(idle.variant));
            EXPECT_EQ(idle.last_line_frame, 1000);
        }
    }
}

// A seed whose greeting draws the variant `bit`.
uint32_t salesman_seed_for(uint32_t bit) {
    for (uint32_t seed = 1;; ++seed)
        if ((salesman_model_next(seed) >> 16 & 1) == bit) return seed;
}

// The talk's threshold is the variant's: T[0] for variant 0, T[1] for
// variant 1 (3: frame 1 at half way, 18 ticks into the talk; 5: frame 2 at
// half way, 22 ticks).
TEST(VendorSequenceAnimator, EachVariantTalksToItsOwnThreshold) {
    const VendorClassAnim cls = animator_test_class(10);
    struct Case {
        uint32_t variant;
        std::array<int32_t, 6> thresholds;
        int spoken_at;
    };
    const Case cases[] = {
        {0, {3, 5, 9, 9, 9, 9}, 18},
        {1, {3, 5, 9, 9, 9, 9}, 22},
        {0, {5, 3, 9, 9, 9, 9}, 22},
        {1, {5, 3, 9, 9, 9, 9}, 18},
    };
    for (const Case& c : cases) {
        VendorSequenceAnimator animator;
        uint32_t seed = salesman_seed_for(c.variant);
        SalesmanAnim s = salesman_greeting(cls, 0, seed, animator);
        ASSERT_EQ(s.variant, c.variant);
        while (s.state == 10) salesman_step(s, cls, c.thresholds, animator);
        int spoken = 0;
        for (int k = 1; k <= 60 && s.state == 4; ++k)
            if (salesman_step(s, cls, c.thresholds, animator)) spoken = k;
        EXPECT_EQ(spoken, c.spoken_at) << c.variant << " " << c.thresholds[0];
    }
}

// The salesman's whole cycle with the sequences played: greeting, talk,
// idle after talking, returning, idle, chatter, its talk and idle again; a
// request's line is armed (no longer wanted) on the step after it.
TEST(VendorSequenceAnimator, TheSalesmansCycleFromGreetingToChatter) {
    const VendorClassAnim cls = animator_test_class(10);
    VendorSequenceAnimator animator;
    uint32_t seed = salesman_seed_for(0);
    SalesmanAnim s = salesman_greeting(cls, 0, seed, animator);
    std::vector<uint8_t> states{s.state};
    std::vector<int32_t> lines;
    bool chatter_armed = false;
    for (int k = 0; k < 2000 && states.size() < 8; ++k) {
        const uint8_t before = s.state;
        if (const auto line = salesman_step(s, cls, kDefaultTalkThresholds, animator)) lines.push_back(*line);
        if (before == 12 && s.state == 5) chatter_armed = s.line_wanted == 0 && s.line_armed == 1;
        if (s.state != states.back()) states.push_back(s.state);
    }
    EXPECT_EQ(states, (std::vector<uint8_t>{10, 4, 2, 3, 0, 12, 5, 2}));
    EXPECT_TRUE(chatter_armed);
    // Thresholds of 100 sixteenths lie past these short talks: nothing said.
    EXPECT_TRUE(lines.empty());
}

// A frame past the sequence's time list has no time value.
TEST(VendorSequenceAnimator, APositionPastTheTimeListIsZero) {
    const VendorClassAnim cls = animator_test_class(2);
    SalesmanAnim s;
    s.anim.sequence = s.anim.target_sequence = 1;
    s.anim.frame = 4;
    s.anim.target_frame = 4;
    EXPECT_EQ(salesman_position(s, cls), 0.0f);
    s.anim.frame = 3;
    EXPECT_EQ(salesman_position(s, cls), 6.0f);
}

// 600 frames of a vendor whose salesman and pop-up play their sequences
// (the screens built each frame, as the vendor screen does): the greeting,
// an ammunition purchase with Right held (item 8, under the cursor at the
// opening), a weapon (item 6, one to the left), browsing, the exit into its
// demonstration. Per frame a digest of the menu, the salesman's whole
// animation, the frame's output, the seed and the game's figures.
uint32_t animator_headless_pad(int step) {
    switch (step) {
        case 60:
        case 150:
        case 240:
        case 290: return kVendorCross;
        case 70:
        case 330: return kVendorRight;
        case 220:
        case 360: return kVendorLeft;
        case 460: return kVendorTriangle;
        default: return 0;
    }
}

std::vector<uint64_t> animator_headless_run() {
    VendorTables t;
    for (int32_t i = 0; i < 37; ++i) {
        ItemPriceRecord r;
        r.price = 100 * i;
        r.alt_price = 50 * i;
        if (i % 2 == 0) {
            r.ammo_unit_price = {2, 3, 0};
            r.max_ammo = 40;
        }
        t.prices.push_back(r);
        t.item_ticker_texts.push_back(30000 + i);
    }
    t.ticker_lines.assign(24, 20321);
    VendorLayout layout;
    for (int32_t i = 0; i < 37; ++i) layout.demo_scenes[static_cast<size_t>(i)] = i;
    layout.talk_thresholds = {3, 5, 3, 5, 3, 5};
    t.layout = layout;
    t.classes = new_vendor_class_cell();
    t.classes->popup = animator_test_class(2);
    t.classes->salesman = animator_test_class(10);
    StartState game;
    game.quick_select.fill(255);
    const std::array<uint8_t, 6> slots{3, 0x40 | 4, 6, 0x40 | 8, 9, 12};
    for (size_t k = 0; k < slots.size(); ++k) game.quick_select[k] = slots[k];
    game.owned_items[4] = game.owned_items[8] = 1;
    game.ammo[4] = 5;
    game.bolts = 5000;
    ProgressItemTables items;
    ProgressReport give;
    const HudData texts = test::menu_fixture_data({test::menu_message(20319, "THANKS")});
    uint32_t seed = 99;
    VendorSequenceAnimator animator;
    VendorFrameOut opened;
    VendorMenu menu = vendor_menu_open(t, game, 0, opened);
    VendorCanvasSizes sizes{};
    for (auto& size : sizes) size = {128, 64};
    std::vector<uint64_t> digests;
    std::vector<int32_t> lines;
    for (int step = 0; step < 600; ++step) {
        uint32_t held = animator_headless_pad(step);
        if (step >= 70 && step < 130) held = kVendorRight;
        const VendorFrameOut out =
            vendor_menu_step(menu, {held, animator_headless_pad(step)}, {game, items, give, texts, seed, animator});
        if (out.line_present != 0) lines.push_back(static_cast<int32_t>(out.line));
        const VendorScreens screens = vendor_screens_build(menu, sizes, seed, texts);
        const VendorAnimState& a = menu.salesman.anim;
        Digest d;
        d.add(menu, out, seed, a.blend, a.rate, a.speed, a.frame, a.target_frame, game.bolts, game.ammo,
              game.owned_items, game.purchased_ammo);
        for (const auto& screen : screens) d.add(screen.size());
        digests.push_back(d.finish());
    }
    EXPECT_EQ(menu.state, 3) << "into the demonstration";
    EXPECT_EQ(menu.bought_weapon, 6);
    EXPECT_EQ(game.owned_items[6], 1);
    EXPECT_GT(game.purchased_ammo[8], 1) << "Right held raised the quantity";
    EXPECT_EQ(game.ammo[8], game.purchased_ammo[8]);
    EXPECT_FALSE(lines.empty()) << "the greeting is spoken";
    const int32_t first_line = lines.empty() ? 0 : lines.front();
    EXPECT_TRUE(first_line == 10000 || first_line == 10018) << first_line;
    return digests;
}

TEST(VendorAnimatedHeadless, SixHundredFramesAgreeAndArePinned) {
    const std::vector<uint64_t> first = animator_headless_run();
    EXPECT_EQ(first, animator_headless_run());
    ASSERT_EQ(first.size(), 600u);
    Digest all;
    all.add(first);
    std::vector<uint64_t> pinned;
    for (size_t k = 0; k < first.size(); k += 60) pinned.push_back(first[k]);
    pinned.push_back(first.back());
    Digest some;
    some.add(pinned);
    EXPECT_EQ(some.finish(), 16002771952191622545u);
    EXPECT_EQ(all.finish(), 381051722607346650u);
}

}  // namespace
}  // namespace qz::game::vendor
