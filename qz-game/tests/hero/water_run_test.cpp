// The hero in a pool under a scripted pad: treading at the surface, diving
// with the square, stroking down, pitching up with the cross until he breaks
// the surface into the tread again, then diving a second time and drifting
// until the air is gone and he drowns; one digest per tick (the hero and the
// effect requests the consumer received), and two runs agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

constexpr double kWater = 16.0;
constexpr double kPoolFloor = 8.0;

// A pool 52 x 52 units wide: a floor 8 below the water, and the water
// surface (surface 0) as a pair of faces at its height, the top one met by
// segments coming down onto it and the underside by segments rising to it.
formats::LevelCollision pool_level() {
    LevelBuilder b;
    b.floor(20, 32, 20, 32, kPoolFloor, room::kPlain);
    b.floor(20, 32, 20, 32, kWater, 0);
    for (int16_t y = 20; y <= 32; ++y)
        for (int16_t x = 20; x <= 32; ++x) {
            const double ax = 4.0 * x, ay = 4.0 * y;
            room_face(
                b, {WorldPoint{ax, ay, kWater}, {ax + 4, ay, kWater}, {ax + 4, ay + 4, kWater}, {ax, ay + 4, kWater}},
                0);
        }
    return b.build();
}

struct SwimTick {
    uint32_t state = 0;
    uint32_t phase = 0;
    int32_t frames = 0;
    int32_t air = 0;
    float z = 0;
    uint16_t cooldown = 0;
    int32_t underwater = 0;
    std::vector<CommandRecord> commands;  // appended this tick
    std::vector<EffectRequest> effects;   // handed to the consumer this tick
};

struct SwimRun {
    std::vector<uint64_t> digests;
    std::vector<SwimTick> ticks;
    std::vector<uint32_t> results;
    std::vector<uint8_t> invalid;
    std::vector<HeroEvent> events;
};

// Tread for 30 ticks, dive with the square and stroke on, pitch up with the
// cross and let go to drift up to the surface, tread again, then dive once
// more and let go until the air is gone.
PadFrame swim_script(uint64_t t) {
    if (t < 30) return PadFrame{};
    if (t < 34) return pad_stick(0.0f, 0.0f, pad::kSquare);
    if (t < 80) return pad_stick(0.0f, -1.0f, pad::kSquare);
    if (t < 180) return pad_stick(0.0f, -1.0f, pad::kCross);
    if (t < 260) return PadFrame{};
    if (t < 264) return pad_stick(0.0f, 0.0f, pad::kSquare);
    if (t < 300) return pad_stick(0.0f, -1.0f, pad::kSquare);
    return PadFrame{};
}

// The hero placed at `depth` below the water height, in the pool or in the
// room (open water seen only through the water view), put into the tread. In
// the pool the rig's placement stands him on the water first, so he enters
// the tread at the water height and the bob spring takes him down to rest.
std::unique_ptr<HeroRig> treading_rig(bool pool, float depth) {
    const Ps2Vec at{f(104.0f), f(102.0f), f(static_cast<float>(kWater) - depth), {}};
    auto rig = pool ? std::make_unique<HeroRig>(pool_level(), at, 1234) : std::make_unique<HeroRig>(at);
    rig->water.height = f(static_cast<float>(kWater));
    HeroRecord& h = rig->hero;
    h.water_level = f(static_cast<float>(kWater));
    h.in_water = 1;
    hero_set_state(h, rig->args(), 55, true);
    return rig;
}

SwimRun run_swim(uint64_t ticks) {
    auto rig = treading_rig(true, 0.12f);
    HeroRecord& h = rig->hero;
    SwimRun out;
    RecordingEffectConsumer consumer;
    for (uint64_t t = 0; t < ticks; ++t) {
        const size_t commands_before = h.command_records.size();
        const HeroFrameResult r = rig->step(swim_script(t));
        const size_t before = consumer.requests.size();
        hero_drain_effect_requests(h, consumer);
        SwimTick k{h.state,
                   h.state_phase,
                   h.state_frames,
                   h.air_timer,
                   h.position.z.to_host(),
                   h.splash_cooldown,
                   h.underwater_counter,
                   {},
                   {}};
        const size_t from = h.command_records.size() >= commands_before ? commands_before : 0;
        k.commands.assign(h.command_records.begin() + static_cast<std::ptrdiff_t>(from), h.command_records.end());
        k.effects.assign(consumer.requests.begin() + static_cast<std::ptrdiff_t>(before), consumer.requests.end());
        Digest d;
        digest_fields(d, *rig);
        for (const EffectRequest& e : k.effects) digest_fields(d, e);
        out.digests.push_back(d.finish());
        out.ticks.push_back(std::move(k));
        out.results.push_back(r.kind);
        out.invalid.push_back(h.position_invalid);
    }
    out.events = h.hero_events;
    return out;
}

// The ticks where the run changes state, and the state it enters.
struct Span {
    size_t first, last;
    uint32_t state;
};
constexpr uint64_t kTicks = 1230;
constexpr size_t kDive1 = 30, kSurface = 234, kDive2 = 260, kDrowned = kDive2 + 910, kDeath = 1199;
constexpr Span kSpans[] = {
    {0, kDive1 - 1, 55},          // treading
    {kDive1, 194, 51},            // the dive and the stroke
    {195, kSurface - 1, 52},      // drifting up with nothing held
    {kSurface, kDive2 - 1, 55},   // broke the surface: treading again
    {kDive2, 345, 51},            // the second dive
    {346, kDrowned - 1, 52},      // drifting until the air is gone
    {kDrowned, kTicks - 1, 106},  // drowned
};

const CommandRecord* find_kind(const SwimTick& k, uint8_t kind) {
    const auto it =
        std::find_if(k.commands.begin(), k.commands.end(), [&](const CommandRecord& c) { return c.kind == kind; });
    return it == k.commands.end() ? nullptr : &*it;
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kSwimRunGoldens[] = {
    {"HeroSwimHeadless.DiveSwimSurfaceAndDrown", 1230, 0x06085bfa316bc45d,
     {0x618c1b1251a9119d, 0x665af5774b6d4df3, 0xa9ef0de798989fda, 0xbf99f47a5f8f31a6, 0x5f911326abe640ba,
      0x6779eecd5974d71f, 0x3c7176363d7da455, 0x3f177ae25499a572, 0x5110099dfcba5ef1, 0x13bbce9a31098716,
      0xe8a5b355317f8098, 0xbb85cae52efff39a, 0x9712a5dcc222e189, 0xc6a64d7a375e578a, 0xf741f5d8ac89dcc5,
      0x8c74948d17e5ce9e, 0xf037b757299bffa0, 0xf6d28fe6288742f9, 0x62e1787769d7856c, 0xc74c9b9a6eba264e,
      0x3eeda6f3214026d8, 0x35e7fe08ea3afebf}},
};

TEST(HeroSwimHeadless, DiveSwimSurfaceAndDrownRunTheSameTwice) {
    const SwimRun first = run_swim(kTicks);
    const SwimRun second = run_swim(kTicks);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kSwimRunGoldens, "HeroSwimHeadless.DiveSwimSurfaceAndDrown", first.digests));
    ASSERT_EQ(first.ticks.size(), second.ticks.size());
    for (size_t t = 0; t < first.ticks.size(); ++t) EXPECT_EQ(first.ticks[t].effects, second.ticks[t].effects) << t;
}

TEST(HeroSwimHeadless, TreadsDivesSwimsSurfacesTreadsAndDrowns) {
    const SwimRun run = run_swim(kTicks);
    for (const Span& s : kSpans)
        for (size_t t = s.first; t <= s.last; ++t) ASSERT_EQ(run.ticks[t].state, s.state) << "tick " << t;
    // Treading in the pool's open water he stays at the surface: the air is
    // full, and he sits within the bob's reach of the water height.
    for (size_t t = 0; t < kDive1; ++t) {
        EXPECT_EQ(run.ticks[t].air, 10000) << t;
        EXPECT_LT(run.ticks[t].z, static_cast<float>(kWater) + 0.01f) << t;
        EXPECT_GT(run.ticks[t].z, static_cast<float>(kWater) - 0.4f) << t;
    }
}

TEST(HeroSwimHeadless, EachDiveSplashesOnceAndLeavesItsPhaseOnThe41stFrame) {
    const SwimRun run = run_swim(kTicks);
    for (const size_t dive : {kDive1, kDive2}) {
        SCOPED_TRACE(dive);
        const SwimTick& entry = run.ticks[dive];
        EXPECT_EQ(entry.phase, 1u);
        const CommandRecord* sound = find_kind(entry, 3);
        ASSERT_NE(sound, nullptr) << "the dive's sound 3, played at once";
        EXPECT_EQ(sound->sound, 3u);
        // The splash comes on the stroke's first frame, once: 3 foam and 16
        // drops and no ring, the splash and ripple records, a 70-frame burst.
        for (size_t t = dive; t < dive + 41; ++t) EXPECT_EQ(find_kind(run.ticks[t], 1) != nullptr, t == dive + 2) << t;
        const SwimTick& splash = run.ticks[dive + 2];
        EXPECT_EQ(splash.effects.size(), 19u);
        EXPECT_EQ(splash.cooldown, 70u);
        EXPECT_EQ(find_kind(splash, 1)->count, 16u);
        const CommandRecord* ripple = find_kind(splash, 0);
        ASSERT_NE(ripple, nullptr);
        EXPECT_EQ(ripple->values[2], f(0.4f));
        EXPECT_EQ(ripple->values[3], f(-0.3f));
        EXPECT_EQ(run.ticks[dive + 40].phase, 1u);
        EXPECT_EQ(run.ticks[dive + 41].phase, 0u);
        EXPECT_EQ(run.ticks[dive + 41].underwater, 41);
        // The air falls by 11 a frame under water.
        for (size_t t = dive + 1; t < dive + 120; ++t)
            EXPECT_EQ(run.ticks[t].air, 10000 - 11 * static_cast<int32_t>(t - dive)) << t;
    }
}

TEST(HeroSwimHeadless, SurfacingSplashesTenAndRefillsTheAir) {
    const SwimRun run = run_swim(kTicks);
    const SwimTick& up = run.ticks[kSurface];
    EXPECT_GT(up.z, static_cast<float>(kWater) - 0.4f);
    EXPECT_GT(up.air, 7499) << "no breath sounds above 7499";
    EXPECT_EQ(std::count_if(up.commands.begin(), up.commands.end(), [](const CommandRecord& c) { return c.kind == 4; }),
              0);
    const CommandRecord* splash = find_kind(up, 1);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->count, 10u);
    const CommandRecord* ripple = find_kind(up, 0);
    ASSERT_NE(ripple, nullptr);
    EXPECT_EQ(ripple->values[2], f(0.4f));
    EXPECT_EQ(ripple->values[3], f(0.3f));
    ASSERT_NE(find_kind(up, 3), nullptr) << "sound 3 on the way into the tread";
    for (size_t t = kSurface + 1; t < kDive2; ++t) EXPECT_EQ(run.ticks[t].air, 10000) << t;
}

TEST(HeroSwimHeadless, TheAirRunsOutOnThe910thFrameUnderAndHeDrownsOnce) {
    const SwimRun run = run_swim(kTicks);
    EXPECT_EQ(run.ticks[kDrowned - 1].air, 10000 - 909 * 11);
    EXPECT_EQ(run.ticks[kDrowned].air, 0);
    // Bubbles, the dives' foam and drops, and the tread's ripples reached the
    // consumer.
    std::set<uint32_t> kinds;
    for (const SwimTick& k : run.ticks)
        for (const EffectRequest& e : k.effects) kinds.insert(e.kind & 0xFFu);
    for (uint32_t kind : {2u, 6u, 8u}) EXPECT_TRUE(kinds.contains(kind)) << "effect kind " << kind;
    ASSERT_EQ(run.events.size(), 1u) << "one death event";
    size_t fives = 0;
    for (const SwimTick& k : run.ticks)
        fives += static_cast<size_t>(
            std::count_if(k.commands.begin(), k.commands.end(), [](const CommandRecord& c) { return c.kind == 5; }));
    EXPECT_EQ(fives, 1u);
    EXPECT_NE(find_kind(run.ticks[kDeath], 5), nullptr);
    // The death marks the position invalid for the bridge from the tick the
    // drowning ends; the frame update itself goes on reporting normal frames.
    for (size_t t = 0; t < kTicks; ++t) EXPECT_EQ(run.invalid[t], t >= kDeath ? 1 : 0) << t;
    EXPECT_TRUE(std::all_of(run.results.begin(), run.results.end(), [](uint32_t k) { return k == 0; }));
}

// The surface check rises from the hero to just above the water height: in
// the pool it meets the water's underside while he is below it, and nothing
// once he is above it or where no water face lies over him (the room's open
// water, seen only through the water view). Exactly at the water height he
// still meets it, as the run's first ticks rely on.
TEST(HeroSwimHeadless, TheSurfaceCheckMeetsTheUndersideOfTheWater) {
    struct Case {
        bool pool;
        float depth;  // below the water height
        uint32_t state;
    };
    const Case cases[] = {
        {true, 0.12f, 55}, {true, 0.3f, 55},   {true, 0.005f, 55},
        {true, 0.0f, 55},  {true, -0.02f, 51}, {false, 0.12f, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pool " << c.pool << " depth " << c.depth);
        auto rig = treading_rig(c.pool, c.depth);
        HeroRecord& h = rig->hero;
        h.position.z = f(static_cast<float>(kWater) - c.depth);  // placed again where the case wants him
        EXPECT_EQ(hero_swim_check(h, rig->args()), c.state != 55);
        EXPECT_EQ(h.state, c.state);
    }
}

}  // namespace
}  // namespace qz::game::test
