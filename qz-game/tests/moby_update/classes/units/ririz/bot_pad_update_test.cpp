// The bot pad's update: the start, the hologram's fade by the camera's
// distance, the digits of the count left, the trigger of its links, a pad
// switched off, the hologram request, and a pinned run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-formats/tests/support/death_test_style.hpp"
#include "qz-game/src/core/trace_switches.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace bpu_pv = bot_pad_pvar;
constexpr uint64_t kBotPadUpdSlot = 1;

Ps2Float bpu_word(float v) { return Ps2Float::from_host(v); }

// A pad at (10, 20, 5) heading 0 with four link slots off, then links in slots 2..5.
struct BotPadUpdRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 2);
    uint64_t frame = 0;
    LevelGroupRecords groups;  // every mission open (the neutral table calls all of them done)
    BotPadUpdRig(int32_t count, float camera_distance) {
        MobyRecord& m = pad();
        m.pvars.assign(bpu_pv::kBlock, 0);
        m.position = {bpu_word(10), bpu_word(20), bpu_word(5), bpu_word(1)};
        m.state = 0;
        for (uint64_t k = 0; k < 4; ++k) set_i(bpu_pv::kLinks + 4 * k, -1);
        set_i(bpu_pv::kLinks, 999);  // out of the table: skipped, but the pad is on
        set_i(bpu_pv::kStartCount, count);
        camera(camera_distance);
    }
    MobyRecord& pad() { return level.table.records[kBotPadUpdSlot]; }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(level.table, kBotPadUpdSlot, at, static_cast<uint32_t>(v)); }
    int32_t get_i(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kBotPadUpdSlot, at)); }
    float get_f(uint64_t at) { return pvar_read_word(level.table, kBotPadUpdSlot, at).to_host(); }
    void camera(float d) { level.view_position = {bpu_word(10 + d), bpu_word(20), bpu_word(5), bpu_word(1)}; }
    void link(uint64_t k, uint64_t row, uint16_t class_id, uint8_t state) {
        MobyRecord& m = level.table.records[row];
        m.class_id = class_id;
        m.state = state;
        m.activation_distance = 40;
        set_i(bpu_pv::kLinks + 4 * k, static_cast<int32_t>(row));
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        ririz_bot_pad_update(ctx, kBotPadUpdSlot);
    }
    size_t live_digits() {
        size_t n = 0;
        for (const Particle& p : level.particles->particles)
            if (p.u8(0) == 41 && p.i32(32) == static_cast<int32_t>(kBotPadUpdSlot)) ++n;
        return n;
    }
};

TEST(RiriBotPadUpdate, StartCopiesTheCountDrawsTwoAnglesAndShowsTheHologram) {
    BotPadUpdRig rig(5, 100);
    const uint32_t seed = rig.level.seed;
    rig.tick();
    EXPECT_EQ(rig.pad().state, bot_pad_state::kCounting);
    EXPECT_EQ(rig.get_i(bpu_pv::kCountLeft), 5);
    EXPECT_FLOAT_EQ(rig.get_f(bpu_pv::kStrength), 0.75f);
    EXPECT_NE(rig.level.seed, seed);
    for (uint64_t at : {bpu_pv::kBob, bpu_pv::kPulse}) {
        EXPECT_GE(rig.get_f(at), -3.1415927f);
        EXPECT_LT(rig.get_f(at), 3.1415927f);
    }
    EXPECT_NE(rig.get_f(bpu_pv::kBob), rig.get_f(bpu_pv::kPulse));
}

// The start's two angles are the generator's next two draws, the bob angle
// first; no other tick draws.
TEST(RiriBotPadUpdate, StartDrawsTwoAnglesInOrderAndNoTickElseDraws) {
    for (const uint32_t seed : {1u, 1234u, 0x80000000u, 0xdeadbeefu}) {
        BotPadUpdRig rig(0, 10);
        rig.level.hero.active_body = 1;
        rig.level.seed = seed;
        rig.tick();
        EXPECT_EQ(test::lcg_steps(seed, rig.level.seed), 2u) << seed;
        uint32_t model = seed;
        for (const uint64_t at : {bpu_pv::kBob, bpu_pv::kPulse}) {
            model = model * 1103515245u + 12345u;
            const double r = static_cast<double>((model >> 16) & 0xfffu);
            const double want = (r - 2048.0) * 3.14159265358979 / 2048.0;
            // The start's angles replace the pulse's step of the same tick.
            EXPECT_NEAR(rig.get_f(at), want, 2e-6) << seed << " at " << at;
        }
        const uint32_t after = rig.level.seed;
        for (int k = 0; k < 40; ++k) rig.tick();  // counting, the trigger, the fade
        EXPECT_EQ(rig.pad().state, bot_pad_state::kTriggered);
        EXPECT_EQ(rig.level.seed, after) << seed;
    }
}

// Near, in the dead band and far: the fade after the given counting ticks.
TEST(RiriBotPadUpdate, FadeFollowsTheCameraDistance) {
    struct Case {
        float start_fade_ticks;  // counting ticks away first (to lower the fade)
        float distance;
        int ticks;
        float fade;
    };
    const Case cases[] = {
        {0, 31.9f, 5, 0.75f},                       // full stays full
        {0, 34.0f, 10, 0.75f},                      // between 32 and 36 it keeps
        {0, 36.5f, 1, 0.75f - 1.0f / 30},           // beyond 36 one step down
        {0, 50.0f, 23, 0.0f},                       // out over 23 ticks
        {23, 10.0f, 1, 2.0f / 60},                  // from 0, two sixtieths a tick
        {23, 10.0f, 23, 0.75f},                     // in over 23 ticks
        {23, 33.0f, 30, 0.0f},                      // faded out, kept out in the band
    };
    for (const Case& c : cases) {
        BotPadUpdRig rig(5, 100);
        rig.tick();
        for (int k = 0; k < static_cast<int>(c.start_fade_ticks); ++k) rig.tick();
        rig.camera(c.distance);
        for (int k = 0; k < c.ticks; ++k) rig.tick();
        EXPECT_NEAR(rig.get_f(bpu_pv::kStrength), c.fade, 1e-5) << c.distance << " " << c.ticks;
    }
    BotPadUpdRig out(5, 100);
    out.tick();
    out.camera(50);
    int ticks = 0;
    while (out.get_f(bpu_pv::kStrength) > 0 && ticks < 100) {
        out.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 23);
}

// The hologram is requested on the second queue each visible tick with the
// phases moved on; none once the fade is 0.
TEST(RiriBotPadUpdate, VisibleTicksQueueTheHologramAndMoveItsPhases) {
    BotPadUpdRig rig(5, 10);
    rig.tick();
    rig.level.game.deferred = deferred_block_new();
    rig.tick();
    EXPECT_NEAR(rig.get_f(bpu_pv::kScroll), 0.01f, 1e-7);
    EXPECT_NEAR(rig.get_f(bpu_pv::kRingPhase), 0.01f, 1e-7);
    const auto index = unit_record_at(6, kBotPadHologramAddress);
    ASSERT_TRUE(index.has_value());
    rig.camera(100);
    for (int k = 0; k < 40; ++k) rig.tick();
    const DeferredBlock& d = rig.level.game.deferred;
    size_t mine = 0;
    for (const DeferredCall& c : d.second)
        if (c.kind == deferred_kind::kBatches && c.value == *index && c.argument == kBotPadUpdSlot) ++mine;
    // One tick near and 22 fading ticks beyond 36 with the fade still above 0.
    EXPECT_EQ(mine, 23u);
}

// A second list of 64 requests takes no more: the tick's hologram request is
// dropped, its phases still move on; with 63 it is the 64th.
TEST(RiriBotPadUpdate, AFullSecondListDropsTheHologramRequest) {
    for (const size_t queued : {size_t{63}, size_t{64}}) {
        BotPadUpdRig rig(5, 10);
        rig.tick();
        rig.level.game.deferred = deferred_block_new();
        for (size_t k = 0; k < queued; ++k)
            rig.level.game.deferred.second.push_back({deferred_kind::kCoin, 0, 0, 0, 0});
        const float scroll = rig.get_f(bpu_pv::kScroll);
        rig.tick();
        EXPECT_EQ(rig.level.game.deferred.second.size(), 64u) << queued;
        EXPECT_EQ(rig.level.game.deferred.second.back().kind == deferred_kind::kBatches, queued == 63) << queued;
        EXPECT_NEAR(rig.get_f(bpu_pv::kScroll), scroll + 0.01f, 1e-7) << queued;
    }
}

// The count's digits with the hero in body 1: two side by side across the
// heading (both layouts), one centred, none in another body.
TEST(RiriBotPadUpdate, CountDigitsStandAcrossTheHeading) {
    struct Case {
        int32_t count;
        uint8_t layout;
        uint8_t body;
        std::vector<float> offsets;  // along (cos, sin) of heading + pi/2
    };
    const Case cases[] = {
        {12, 0, 1, {-0.4f, 0.15f}}, {7, 0, 1, {0.0f}}, {12, 0, 0, {}}, {10, 0, 1, {-0.4f, 0.15f}},
        {9, 0, 1, {0.0f}}, {-1, 0, 1, {0.0f}},
    };
    for (const Case& c : cases) {
        BotPadUpdRig rig(c.count, 5);
        rig.pad().rotation.z = bpu_word(0.5f);
        rig.level.hero.active_body = c.body;
        rig.set_i(bpu_pv::kLinks + 4, 2);  // a plain moby as a link: the count is never used up
        rig.tick();
        rig.tick();
        std::vector<std::array<float, 2>> got;
        for (const Particle& p : rig.level.particles->particles) {
            if (p.u8(0) != 41) continue;
            const Ps2Vec v = p.vec4_at(16);
            got.push_back({v.x.to_host(), v.y.to_host()});
            EXPECT_NEAR(v.z.to_host(), 5 + 2.75, 0.03) << c.count;
            EXPECT_EQ(p.u32(4) >> 24, 0x20u);
        }
        ASSERT_EQ(got.size(), c.offsets.size()) << c.count << " body " << int(c.body);
        const double phi = 0.5 + std::acos(-1.0) / 2;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k][0], 10 + std::cos(phi) * c.offsets[k], 1e-5) << c.count << " digit " << k;
            EXPECT_NEAR(got[k][1], 20 + std::sin(phi) * c.offsets[k], 1e-5) << c.count << " digit " << k;
        }
    }
}

TEST(RiriBotPadUpdate, DigitLayoutsSwapTheirOffsets) {
    EXPECT_EQ(bot_pad_digit_offsets(0), (std::array<float, 2>{-0.4f, 0.15f}));
    EXPECT_EQ(bot_pad_digit_offsets(1), (std::array<float, 2>{0.15f, -0.4f}));
    EXPECT_EQ(bot_pad_digit_offsets(200), (std::array<float, 2>{0.15f, -0.4f}));
    EXPECT_EQ(kBotPadDigitLayout, 0);
}

// What the trigger does to each kind of link.
TEST(RiriBotPadUpdate, TriggerMovesTheLinkedClasses) {
    struct Case {
        uint16_t class_id;
        uint8_t state;
        uint8_t after;
        size_t events;
        uint8_t distance;
        size_t group_requests;
    };
    const Case cases[] = {
        {1015, 2, 3, 1, 40, 0}, {1282, 2, 3, 1, 40, 0}, {1015, 1, 1, 0, 40, 0}, {1028, 1, 2, 0, 40, 0},
        {1028, 2, 2, 0, 40, 0}, {1346, 0, 2, 1, 255, 1}, {1346, 7, 2, 1, 255, 1}, {500, 2, 2, 0, 40, 0},
    };
    for (const Case& c : cases) {
        BotPadUpdRig rig(0, 100);  // a start count of 0 triggers on the first counting tick
        rig.pad().respawn_group = 3;
        rig.link(1, 3, c.class_id, c.state);
        rig.tick();
        EXPECT_EQ(rig.pad().state, bot_pad_state::kCounting);
        rig.tick();
        EXPECT_EQ(rig.pad().state, bot_pad_state::kTriggered) << c.class_id;
        const MobyRecord& m = rig.level.table.records[3];
        EXPECT_EQ(m.state, c.after) << c.class_id << " " << int(c.state);
        EXPECT_EQ(m.activation_distance, c.distance) << c.class_id;
        ASSERT_EQ(rig.level.game.moby_events.size(), c.events) << c.class_id;
        if (c.events != 0) {
            // Sound 0 with value 0 for the linked moby, of class 1076's table for 1346.
            const MobyEvent& e = rig.level.game.moby_events[0];
            EXPECT_EQ(e.slot, 3u);
            EXPECT_EQ(e.sound, 0) << c.class_id;
            EXPECT_EQ(e.kind, 0u) << c.class_id;
            EXPECT_EQ(e.class_id, c.class_id);
            EXPECT_EQ(e.class_id_again, c.class_id == 1346 ? 1076 : c.class_id);
        }
        size_t groups = 0;
        for (const FlowRequest& r : rig.level.game.flow_requests)
            if (r.kind == 2 && r.value == 3) ++groups;
        EXPECT_EQ(groups, c.group_requests) << c.class_id;
        // Triggered pads do not trigger again.
        rig.link(1, 3, c.class_id, c.state);
        rig.tick();
        EXPECT_EQ(rig.level.table.records[3].state, c.state);
    }
}

// A count still above 0 waits until the pad's mission counts as done.
TEST(RiriBotPadUpdate, PositiveCountWaitsForTheMission) {
    BotPadUpdRig rig(3, 100);
    rig.pad().respawn_group = 4;
    rig.link(0, 2, 1028, 1);
    rig.tick();
    for (int k = 0; k < 5; ++k) rig.tick();
    EXPECT_EQ(rig.pad().state, bot_pad_state::kCounting);
    rig.level.game.flow_requests.push_back({2, 4, 0});
    rig.tick();
    EXPECT_EQ(rig.pad().state, bot_pad_state::kTriggered);
    EXPECT_EQ(rig.level.table.records[2].state, 2);
}

TEST(RiriBotPadUpdate, FirstLinkOffDoesNothingAtAll) {
    BotPadUpdRig rig(0, 5);
    rig.set_i(bpu_pv::kLinks, -1);
    rig.pad().colour = {1, 2, 3, 4};
    const uint32_t seed = rig.level.seed;
    for (int k = 0; k < 3; ++k) rig.tick();
    EXPECT_EQ(rig.pad().state, 0);
    EXPECT_EQ(rig.pad().colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(rig.level.seed, seed);
    EXPECT_EQ(rig.get_f(bpu_pv::kPulse), 0.0f);
}

// The colour pulses between the two greys; alpha stays 0x80.
TEST(RiriBotPadUpdate, ColourPulsesBetweenTwoGreys) {
    BotPadUpdRig rig(5, 100);
    int lo = 255, hi = 0;
    for (int k = 0; k < 130; ++k) {
        rig.tick();
        const auto c = rig.pad().colour;
        EXPECT_EQ(c[3], 0x80);
        EXPECT_EQ(c[0], c[1]);
        EXPECT_EQ(c[1], c[2]);
        lo = std::min<int>(lo, c[0]);
        hi = std::max<int>(hi, c[0]);
    }
    EXPECT_GE(lo, 0x46);
    EXPECT_LE(lo, 0x48);
    EXPECT_LE(hi, 0x82);
    EXPECT_GE(hi, 0x80);
}

TEST(RiriBotPadUpdate, TraceLinksListsValidSlotsOnly) {
    BotPadUpdRig rig(5, 100);
    rig.link(1, 3, 1015, 2);
    rig.set_i(bpu_pv::kLinks + 8, -5);
    rig.link(3, 4, 1346, 0);
    ServicesContext ctx = rig.level.context(0);
    const auto items = ririz_bot_pad_trace_links(ctx, kBotPadUpdSlot, 0, 4);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], "3 (class 1015 state 2)");
    EXPECT_EQ(items[1], "4 (class 1346 state 0)");
    EXPECT_EQ(ririz_bot_pad_trace_links(ctx, kBotPadUpdSlot, 2, 3).size(), 0u);
}

// ---- Headless ----------------------------------------------------------------------

// A pad of count 4 counted down every 90 ticks, the camera walking away and
// back, links of each class, the hero in body 1; 600 ticks.
struct BotPadUpdRun {
    BotPadUpdRig rig{4, 10};
    BotPadUpdRun() {
        rig.level.hero.active_body = 1;
        rig.link(0, 2, 1015, 2);
        rig.link(1, 3, 1028, 1);
        rig.link(2, 4, 1346, 0);
        rig.link(3, 5, 1282, 2);
        rig.pad().respawn_group = 2;
    }
    void tick(uint64_t t) {
        if (t % 90 == 89 && rig.pad().pvars.size() >= bpu_pv::kBlock) {
            const int32_t n = rig.get_i(bpu_pv::kCountLeft);
            if (n > 0) rig.set_i(bpu_pv::kCountLeft, n - 1);
        }
        const float d = t < 200 ? 10.0f + 0.15f * static_cast<float>(t) : 40.0f - 0.2f * static_cast<float>(t - 200);
        rig.camera(d);
        rig.pad().rotation.z = bpu_word(0.01f * static_cast<float>(t));
        rig.tick();
    }
};

void bot_pad_upd_digest(Digest& d, const std::unique_ptr<BotPadUpdRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.colour, m.activation_distance, m.pvars);
    d.add(r->rig.level.seed);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
    d.add(static_cast<uint64_t>(r->rig.level.game.flow_requests.size()));
    d.add(static_cast<uint64_t>(r->rig.level.game.deferred.second.size()));
    for (const Particle& p : r->rig.level.particles->particles)
        if (p.u8(0) == 41) d.add(p.bytes);
}

const test::GoldenDigests kBotPadUpdGoldens[] = {
    {"RiriBotPad", 600, 0x24f72798c84c7121,
     {0xcaf8e310f01dc393, 0x97b279e35551bc12, 0xb562d54c8c052813, 0x8bb7a80df97a5a90, 0xe53f060cba6cdfa9,
      0xea5d26a86679d055, 0x466a7497d4c9e7a3, 0xe6dc79f7faa4c359, 0xdf749350c6dc4088, 0x0397ece193c1ab08,
      0x63adf416c7e27339}},
};

TEST(RiriBotPadHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BotPadUpdRun>(); };
    const auto tick = [](std::unique_ptr<BotPadUpdRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, bot_pad_upd_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, bot_pad_upd_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBotPadUpdGoldens, "RiriBotPad", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

// ---- The trace line ----------------------------------------------------------------

// In a fresh process with the bots switch on: five ticks of a pad that
// triggers on its first counting tick print its line once, word for word.
int bot_pad_upd_trace_once() {
    setenv("QZ_TRACE_BOTS", "1", 1);
    BotPadUpdRig rig(0, 100);
    rig.pad().respawn_group = 3;
    rig.link(1, 3, 1015, 2);
    rig.set_i(bpu_pv::kLinks + 8, -7);
    rig.link(3, 4, 1346, 0);
    testing::internal::CaptureStdout();
    for (int k = 0; k < 5; ++k) rig.tick();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string want =
        "bots: tick 1: pad 1 triggers (count left 0, mission 3 done false): 3 (class 1015 state 2), "
        "4 (class 1346 state 0)\n";
    if (out == want) return 0;
    std::fputs(out.c_str(), stderr);
    return 1;
}

// A count still left, the mission done by a queued request: "done true".
int bot_pad_upd_trace_done() {
    setenv("QZ_TRACE_BOTS", "1", 1);
    BotPadUpdRig rig(6, 100);
    rig.pad().respawn_group = 9;
    rig.link(0, 2, 1028, 1);
    rig.tick();
    rig.level.game.flow_requests.push_back({2, 9, 0});
    testing::internal::CaptureStdout();
    for (int k = 0; k < 3; ++k) rig.tick();
    const std::string out = testing::internal::GetCapturedStdout();
    if (out == "bots: tick 1: pad 1 triggers (count left 6, mission 9 done true): 2 (class 1028 state 1)\n") return 0;
    std::fputs(out.c_str(), stderr);
    return 1;
}

TEST(RiriBotPadUpdateDeathTest, TheBotsSwitchPrintsTheTriggerLineOnce) {
    const ::qz::formats::test::ThreadsafeDeathTests threadsafe;  // a fresh process reads the switch anew
    EXPECT_EXIT(std::exit(bot_pad_upd_trace_once()), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(bot_pad_upd_trace_done()), ::testing::ExitedWithCode(0), "");
}

TEST(RiriBotPadUpdate, NoTraceLineWithTheSwitchOff) {
    if (trace_bots()) GTEST_SKIP() << "the bots switch is on in this process";
    BotPadUpdRig rig(0, 100);
    rig.link(1, 3, 1015, 2);
    testing::internal::CaptureStdout();
    for (int k = 0; k < 3; ++k) rig.tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rig.pad().state, bot_pad_state::kTriggered);
}

// ---- Headless with the gadget bots and the hologram hook ---------------------------

// Level 6's bot room: a pad of count 3 at (120, 120, 8) with its four
// linked classes, three gadget bots merging into it from 1, 2 and 3 units
// away, the camera near; each tick the pad, then the bots, then the
// hologram drawn from the pad's queued requests; 120 ticks.
constexpr uint64_t kBotPadRunPad = 2;
constexpr uint64_t kBotPadRunFirstBot = 7;

struct BotPadRoomRun {
    test::BotRoom room{6, 8};
    LevelGroupRecords groups;  // every mission open
    std::vector<FxPrimBatch> drawn;
    BotPadRoomRun() {
        MobyRecord& pad = room.moby(kBotPadRunPad);
        pad.class_id = 1302;
        pad.state = 0;
        pad.position = test::vec(120, 120, 8);
        pad.rotation = {};
        pad.respawn_group = 4;
        pad.pvars.assign(bot_pad_pvar::kBlock, 0);
        const struct {
            uint64_t row;
            uint16_t class_id;
            uint8_t state;
        } links[] = {{3, 1015, 2}, {4, 1028, 1}, {5, 1346, 0}, {6, 1282, 2}};
        for (uint64_t k = 0; k < 4; ++k) {
            MobyRecord& m = room.moby(links[k].row);
            m.class_id = links[k].class_id;
            m.state = links[k].state;
            m.activation_distance = 40;
            room.set_u32(kBotPadRunPad, bot_pad_pvar::kLinks + 4 * k, static_cast<uint32_t>(links[k].row));
        }
        room.set_u32(kBotPadRunPad, bot_pad_pvar::kStartCount, 3);
        for (uint64_t b = 0; b < 3; ++b) {
            const uint64_t row = kBotPadRunFirstBot + b;
            const float d = 1.0f + static_cast<float>(b);
            const float a = 2.0f * static_cast<float>(b);
            room.bot(row, 120 + d * std::cos(a), 120 + d * std::sin(a));
            room.moby(row).state = gadgetbot_state::kMerge;
            room.moby(row).scene_state = 0;
            room.set_u32(row, gadgetbot_pvar::kPadLink, kBotPadRunPad + 1);
        }
        room.ctx.hero.active_body = 1;
        room.ctx.level_groups = &groups;
        room.ctx.view_position = test::vec(125, 118, 9);
    }
    void tick(uint64_t t) {
        ServicesContext& ctx = room.ctx;
        ctx.frame = t;
        ctx.game.deferred = deferred_block_new();
        ririz_bot_pad_update(ctx, kBotPadRunPad);
        for (uint64_t row = kBotPadRunFirstBot; row < kBotPadRunFirstBot + 3; ++row)
            if (room.moby(row).state < 128) ririz_gadgetbot_update(ctx, row);
        drawn.clear();
        for (const DeferredCall& c : ctx.game.deferred.second)
            for (FxPrimBatch& b : bot_pad_hologram_hook(ctx.table, ctx.game, c.argument)) drawn.push_back(std::move(b));
    }
};

void bot_pad_room_digest(Digest& d, const std::unique_ptr<BotPadRoomRun>& r) {
    for (uint64_t row = 2; row < kBotPadRunFirstBot + 3; ++row) {
        const MobyRecord& m = r->room.ctx.table[row];
        d.add(m.state, m.position, m.colour, m.activation_distance, m.pvars);
    }
    d.add(r->room.ctx.seed, static_cast<uint64_t>(r->room.ctx.game.moby_events.size()));
    d.add(static_cast<uint64_t>(r->room.ctx.game.flow_requests.size()));
    for (const FxPrimBatch& b : r->drawn) {
        d.add(b.texture);
        for (const FxPrim& p : b.prims)
            for (size_t c = 0; c < 4; ++c)
                d.add(p.corners[c][0], p.corners[c][1], p.corners[c][2], p.uv[c][0], p.uv[c][1], p.colours[c]);
    }
}

const test::GoldenDigests kBotPadRoomGoldens[] = {
    {"RiriBotPadRoom", 120, 0xb2159ec266e724b4, {0x097ec968cd386520, 0xd3f29cb1ee7120b7, 0x24a8c8fb21d485b8}},
};

TEST(RiriBotPadHeadless, GadgetBotsCountThePadDownAndItsHologramFades) {
    const auto build = [] { return std::make_unique<BotPadRoomRun>(); };
    const auto tick = [](std::unique_ptr<BotPadRoomRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, bot_pad_room_digest, 120);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, bot_pad_room_digest, 120)));
    EXPECT_TRUE(test::matches_golden(kBotPadRoomGoldens, "RiriBotPadRoom", digests));
    // What the run went through: each bot merged, the count used up, the
    // links moved on, the hologram drawn while near and gone when faded.
    BotPadRoomRun r;
    std::vector<int32_t> counts;
    uint64_t triggered_at = 0, last_drawn = 0;
    for (uint64_t t = 0; t < 120; ++t) {
        r.tick(t);
        const int32_t n = static_cast<int32_t>(r.room.u32(kBotPadRunPad, bot_pad_pvar::kCountLeft));
        if (counts.empty() || counts.back() != n) counts.push_back(n);
        if (triggered_at == 0 && r.room.moby(kBotPadRunPad).state == bot_pad_state::kTriggered) triggered_at = t;
        if (!r.drawn.empty()) {
            EXPECT_EQ(r.drawn.size(), 2u);
            last_drawn = t;
        }
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{3, 2, 1, 0}));
    for (uint64_t row = kBotPadRunFirstBot; row < kBotPadRunFirstBot + 3; ++row) EXPECT_GE(r.room.moby(row).state, 128);
    ASSERT_GT(triggered_at, 0u);
    EXPECT_EQ(r.room.moby(3).state, 3);
    EXPECT_EQ(r.room.moby(4).state, 2);
    EXPECT_EQ(r.room.moby(5).state, 2);
    EXPECT_EQ(r.room.moby(5).activation_distance, 255);
    EXPECT_EQ(r.room.moby(6).state, 3);
    // The fade falls from 0.75 by a thirtieth a tick: the last draw 22 ticks on.
    EXPECT_EQ(last_drawn, triggered_at + 22);
}

}  // namespace
}  // namespace qz::game
