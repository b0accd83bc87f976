// The wave beast's ground wave: the cast arc and its spread over flat
// ground at both speeds, the height kept over the ground plane, a point
// stopped by a wall, the wave's life and fade, the countdown's odd values,
// the stretches that hurt and the kind they carry, the hook requests
// against a nearly full list, the sparks' draws, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast_wave.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/fighter_wave.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

namespace wbp = wave_beast_pvar;
namespace wbt = creature_host;

constexpr uint64_t kCaster = 4;

struct WaveRig : test::ZidediCreatureField {
    explicit WaveRig(float x = 110, float y = 110, float heading = 0) : ZidediCreatureField(4) {
        wave_caster(kCaster, x, y);
        moby(kCaster).rotation.z = wbt::w(heading);
        hero_at(140, 150);
    }
    void cast() { wave_beast_start_wave(ctx, kCaster); }
    void step() { wave_beast_wave_step(ctx, kCaster); }
    wbt::Vec4 point(int k) { return wbt::pvar_vec(ctx.table, kCaster, wbp::kWavePoints + 16 * uint64_t(k)); }
    float intensity(int k) { return point(k)[3]; }
    void set_intensity(int k, float i) {
        wbt::set_pvar_f32(ctx.table, kCaster, wbp::kWavePoints + 16 * uint64_t(k) + 12, i);
    }
    wbt::Vec4 centre() { return wbt::pvar_vec(ctx.table, kCaster, wbp::kWaveCentre); }
    wbt::Vec4 normal() { return wbt::pvar_vec(ctx.table, kCaster, wbp::kWaveNormal); }
    float countdown() { return wbt::pvar_f32(ctx.table, kCaster, wbp::kWaveCountdown); }
    void set_countdown(float v) { wbt::set_pvar_f32(ctx.table, kCaster, wbp::kWaveCountdown, v); }
};

float wave_test_flat(const wbt::Vec4& a, const wbt::Vec4& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Sixteen points 0.2 from joint 0 on an arc from 22.5 degrees right of the
// heading in steps of 2.8125 degrees, at the beast's height + 0.15, the end
// points out; headings near the half turn give the same arc.
TEST(WaveBeastWave, TheWaveIsCastOnAnArcInFrontOfTheBeast) {
    for (const float heading : {0.0f, 0.5f, 3.1f, -3.1f, -1.5f}) {
        WaveRig r(110, 110, heading);
        r.cast();
        EXPECT_EQ(r.countdown(), 150.0f) << heading;
        const wbt::Vec4 c = r.centre();
        EXPECT_EQ(c[0], 110.0f);
        EXPECT_EQ(c[1], 110.0f);
        EXPECT_EQ(c[2], 8.0f) << "the beast's own height";
        for (int k = 0; k < wbp::kWavePointCount; ++k) {
            const wbt::Vec4 p = r.point(k);
            const double a = k == 0 ? heading - M_PI / 8 : heading + (k * 0.0625 - 0.5) * M_PI / 4;
            EXPECT_NEAR(p[0], 110.0 + 0.2 * std::cos(a), 1e-5) << heading << " " << k;
            EXPECT_NEAR(p[1], 110.0 + 0.2 * std::sin(a), 1e-5) << heading << " " << k;
            EXPECT_FLOAT_EQ(p[2], 8.15f) << k;
            EXPECT_EQ(p[3], k == 0 || k == 15 ? 0.0f : 1.0f) << k;
        }
    }
}

// The ground normal: the floor's, the slope's made unit length, and
// straight up over the void where the probe finds nothing.
TEST(WaveBeastWave, TheGroundNormalIsTheFloorsOrStraightUp) {
    WaveRig floor;
    floor.cast();
    EXPECT_EQ(floor.normal(), (wbt::Vec4{0, 0, 1, 0}));
    WaveRig slope(46, 86);
    slope.place(kCaster, 46, 86, 10);
    slope.cast();
    const float r = static_cast<float>(1.0 / std::sqrt(2.0));
    const wbt::Vec4 n = slope.normal();
    EXPECT_NEAR(n[0], -r, 1e-6f);
    EXPECT_NEAR(n[1], 0.0f, 1e-6f);
    EXPECT_NEAR(n[2], r, 1e-6f);
    EXPECT_EQ(n[3], 0.0f);
    WaveRig void_(60, 60);
    wbt::set_pvar_vec(void_.ctx.table, kCaster, wbp::kWaveNormal, {7, 7, 7, 7});
    void_.cast();
    EXPECT_EQ(void_.normal(), (wbt::Vec4{0, 0, 1, 0}));
}

// Casting writes the centre, countdown, normal and sixteen points and
// nothing past them: the flicker values the frame hook keeps stay.
TEST(WaveBeastWave, CastingLeavesTheFlickerValuesAlone) {
    WaveRig r;
    for (int k = 0; k < 16; ++k) wbt::set_pvar_f32(r.ctx.table, kCaster, wbp::kWaveFlicker + 4 * uint64_t(k), 0.125f);
    r.cast();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(wbt::pvar_f32(r.ctx.table, kCaster, wbp::kWaveFlicker + 4 * uint64_t(k)), 0.125f) << k;
}

// A point lying on the centre has no outward direction: it keeps its x and
// y while the others move on.
TEST(WaveBeastWave, APointOnTheCentreStaysPut) {
    WaveRig r(110, 120);
    r.cast();
    const wbt::Vec4 c = r.centre();
    const wbt::Vec4 before = r.point(4);
    wbt::set_pvar_vec(r.ctx.table, kCaster, wbp::kWavePoints + 16 * 4, {c[0], c[1], before[2], before[3]});
    r.step();
    EXPECT_EQ(r.point(4)[0], c[0]);
    EXPECT_EQ(r.point(4)[1], c[1]);
    EXPECT_NEAR(wave_test_flat(r.point(5), c), 0.3f, 1e-5f);
}

// After 40 steps over flat ground the points lie 4.2 from the centre; with
// the hero in body 1 (his own, or through a body override) 2.2.
TEST(WaveBeastWave, ThePointsTravelATenthATickOrAHalfOfThatInBodyOne) {
    struct Case {
        uint8_t body;
        std::optional<uint8_t> entered;
        bool ended;
        float distance;
    };
    const Case cases[] = {{0, std::nullopt, false, 4.2f}, {1, std::nullopt, false, 2.2f},
                          {2, std::nullopt, false, 4.2f}, {0, uint8_t{1}, false, 2.2f},
                          {1, std::nullopt, true, 4.2f}};
    for (const Case& c : cases) {
        WaveRig r;
        r.ctx.hero.active_body = c.body;
        if (c.entered) hero_snapshot_set_slot5(r.ctx, *c.entered, 0, kCaster);
        if (c.ended) hero_snapshot_set_slot6(r.ctx);
        r.cast();
        const wbt::Vec4 centre = r.centre();
        for (int i = 0; i < 40; ++i) r.step();
        for (int k = 0; k < wbp::kWavePointCount; ++k)
            EXPECT_NEAR(wave_test_flat(r.point(k), centre), c.distance, 5e-4f) << int(c.body) << " " << k;
        EXPECT_EQ(r.countdown(), 110.0f);
    }
}

// Over the plane through the beast: a point cast 0.15 above it rises by a
// thirtieth a tick until it is at least 0.3 above (five steps) and then
// stays below a third; the plane follows the beast when it rises.
TEST(WaveBeastWave, ThePointsKeepTheirHeightOverTheGroundPlane) {
    WaveRig r;
    r.cast();
    float model = 8.15f;
    for (int i = 0; i < 30; ++i) {
        const float e = model - 8.0f;
        if (e > 0.4f) model -= 0.033333335f;
        else if (e < 0.3f) model += 0.033333335f;
        r.step();
        EXPECT_EQ(r.point(5)[2], model) << i;
        if (i >= 4) {
            EXPECT_GE(r.point(5)[2] - 8.0f, 0.3f) << i;
            EXPECT_LT(r.point(5)[2] - 8.0f, 0.33333334f) << i;
        }
    }
    r.place(kCaster, 110, 110, 9);
    const float before = r.point(5)[2];
    r.step();
    EXPECT_EQ(r.point(5)[2], before + 0.033333335f) << "the plane rose with the beast";
}

// A full point whose step crosses the wall starts fading at once, stops
// hurting 12 ticks later and is out 30 ticks after the hit.
TEST(WaveBeastWave, APointStoppedByAWallFadesOut) {
    WaveRig r(110, 158, 1.5707964f);
    r.cast();
    int hit_at = -1;
    for (int i = 0; i < 60 && hit_at < 0; ++i) {
        r.step();
        if (r.intensity(8) < 1.0f) hit_at = i;
    }
    ASSERT_GE(hit_at, 0) << "the middle point reached the wall";
    EXPECT_EQ(r.intensity(8), 0.98f);
    for (int i = 1; i <= 30; ++i) {
        r.step();
        if (i == 11) {
            EXPECT_GE(r.intensity(8), 0.6f);
        }
        if (i == 12) {
            EXPECT_LT(r.intensity(8), 0.6f);
        }
        if (i == 29) {
            EXPECT_GT(r.intensity(8), 0.0f);
        }
        if (i == 30) {
            EXPECT_EQ(r.intensity(8), 0.0f);
        }
    }
}

// The wave runs 149 steps at the factor 1.0, queueing its hooks on each; at
// countdown 20 every full point fades in the same step (0.98, then a
// thirtieth less), so nothing hurts in its last 12 ticks of strength.
TEST(WaveBeastWave, TheWaveLives149StepsAndFadesAtTwenty) {
    WaveRig r;
    r.cast();
    int queued = 0;
    for (int i = 0; i < 200; ++i) {
        r.game().deferred.calls.clear();
        r.step();
        if (!r.game().deferred.calls.empty()) ++queued;
        if (r.countdown() == 20.0f) {
            for (int k = 1; k < 15; ++k) EXPECT_FLOAT_EQ(r.intensity(k), 0.94666666f) << k;
        }
        if (r.countdown() == 8.0f) {
            for (int k = 0; k < 16; ++k) EXPECT_LT(r.intensity(k), 0.6f) << k;
        }
    }
    EXPECT_EQ(queued, 149);
    EXPECT_EQ(r.countdown(), 0.0f);
}

// The countdown read as a whole number: truncated, saturating, not a number
// as 0; a step that ends at 0 queues nothing.
TEST(WaveBeastWave, TheCountdownIsReadAsAWholeNumber) {
    struct Case {
        float before;
        float after;
        bool queued;
    };
    const Case cases[] = {{0.0f, 0.0f, false},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f, false},
                          {0.5f, 0.0f, false},
                          {1.0f, 0.0f, false},
                          {1.9f, 0.0f, false},
                          {2.0f, 1.0f, true},
                          {7.8f, 6.0f, true},
                          {-5.0f, 0.0f, false},
                          {3.0e9f, 2147483646.0f, true}};
    for (const Case& c : cases) {
        WaveRig r;
        r.cast();
        r.set_countdown(c.before);
        r.step();
        EXPECT_EQ(r.countdown(), c.after) << c.before;
        EXPECT_EQ(!r.game().deferred.calls.empty(), c.queued) << c.before;
    }
}

TEST(WaveBeastWave, TheHooksAreQueuedFrameFirstWhileTheListHasRoom) {
    struct Case {
        size_t before;
        std::vector<uint8_t> kinds;
    };
    const Case cases[] = {{0, {12, 9}}, {62, {12, 9}}, {63, {12}}, {64, {}}};
    const auto record = unit_record_at(kWaveBeastWaveLevel, kWaveBeastWaveAddress);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(kUnitRows[*record].name, "U238 1068 wave");
    for (const Case& c : cases) {
        WaveRig r;
        r.cast();
        r.game().deferred.calls.assign(c.before, deferred_call_of(0, 0));
        r.step();
        const auto& calls = r.game().deferred.calls;
        ASSERT_EQ(calls.size(), c.before + c.kinds.size()) << c.before;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(calls[c.before + i], deferred_call_of(uint32_t{*record} << 16 | c.kinds[i], kCaster)) << c.before;
        EXPECT_EQ(r.countdown(), 149.0f) << c.before << ": the wave steps even when nothing is queued";
    }
}

// A solid moby in front of the beast is hurt by the stretch that crosses
// it: the stronger kind while both points are full, the weaker while both
// are at least 0.6 (after this tick's fade), nothing below.
TEST(WaveBeastWave, AStretchHurtsByTheStrengthOfItsPoints) {
    struct Case {
        float intensity;  // every point's, set before each step
        std::optional<int32_t> kind;
    };
    const Case cases[] = {{1.0f, 0x10001},      {0.98f, 0x10000}, {0.64f, 0x10000},
                          {0.62f, std::nullopt}, {0.3f, std::nullopt}};
    for (const Case& c : cases) {
        WaveRig r;
        r.stand(6, 112, 110, 8.6f);
        r.cast();
        std::optional<int32_t> kind;
        for (int i = 0; i < 40 && !kind; ++i) {
            for (int k = 0; k < wbp::kWavePointCount; ++k) r.set_intensity(k, c.intensity);
            r.step();
            const auto e = damage_current_entry(r.ctx.table, r.game().damage_table, 6);
            if (e) {
                const DamageRecord& d = r.game().damage_table.records[*e];
                kind = d.hit_kind;
                EXPECT_EQ(d.source, kCaster);
            }
        }
        EXPECT_EQ(kind, c.kind) << c.intensity;
    }
}

// A stretch with a point of 0.99 or more draws once to decide and, when it
// throws a spark, twelve more (the last the spawn's): 1 or 13 steps of the
// seed; a fading wave draws nothing.
TEST(WaveBeastWave, ASparkDrawsThirteenTimesARefusalOnceAndAFadingWaveNone) {
    std::array<int, 14> seen{};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        WaveRig r;
        r.cast();
        for (int k = 0; k < wbp::kWavePointCount; ++k) r.set_intensity(k, k == 1 ? 1.0f : 0.5f);
        r.ctx.seed = seed;
        r.step();
        const int steps = test::steps_between(seed, r.ctx.seed);
        ASSERT_TRUE(steps == 2 || steps == 14 || steps == 26) << seed << ": " << steps;
        ++seen[static_cast<size_t>(steps / 2)];
    }
    EXPECT_GT(seen[1], 0) << "both stretches beside point 1 refused";
    EXPECT_GT(seen[7], 0) << "one spark";
    // Only the fifteen stretches between points throw: flicker values past
    // the last point are no point of the wave, whatever they hold.
    WaveRig past;
    past.cast();
    for (int k = 0; k < wbp::kWavePointCount; ++k) past.set_intensity(k, 0.5f);
    for (int k = 0; k < 16; ++k) wbt::set_pvar_f32(past.ctx.table, kCaster, wbp::kWaveFlicker + 4 * uint64_t(k), 1.0f);
    past.ctx.seed = 77;
    past.step();
    EXPECT_EQ(past.ctx.seed, 77u);
    WaveRig fading;
    fading.cast();
    for (int k = 0; k < wbp::kWavePointCount; ++k) fading.set_intensity(k, 0.98f);
    fading.ctx.seed = 77;
    fading.step();
    EXPECT_EQ(fading.ctx.seed, 77u);
}

// A block too short for the wave's fields, or a row past the table, is
// neither cast into nor stepped.
TEST(WaveBeastWave, AShortBlockIsLeftAlone) {
    WaveRig r;
    r.moby(kCaster).pvars.assign(wbp::kBlock - 1, 0);
    r.cast();
    r.step();
    EXPECT_EQ(r.moby(kCaster).pvars, std::vector<uint8_t>(wbp::kBlock - 1, 0));
    EXPECT_TRUE(r.game().deferred.calls.empty());
    const uint64_t past = r.ctx.table.size();
    wave_beast_start_wave(r.ctx, past);
    wave_beast_wave_step(r.ctx, past);
    EXPECT_TRUE(r.game().deferred.calls.empty()) << "a row past the table is left alone";
}

// ---- The headless run ---------------------------------------------------------------

// A caster walking slowly along +x and turning, casting at ticks 0, 160 and
// 300 (over a wave still running), in front of a solid moby; the hero is in
// body 1 over ticks 200 to 260. The wave's frame hook runs as the frame
// drains the list.
struct WaveBeastWaveRun : test::ZidediCreatureField {
    WaveBeastWaveRun() : ZidediCreatureField(4) {
        wave_caster(kCaster, 104, 110);
        stand(6, 108, 111, 8.6f);
        ctx.seed = 0x1068u;
        hero_at(140, 150);
    }
    void run_tick(uint64_t t) {
        ctx.frame = t + 1;
        ctx.hero.active_body = t >= 200 && t < 260 ? 1 : 0;
        place(kCaster, 104 + 0.01f * static_cast<float>(t), 110, 8);
        moby(kCaster).rotation.z = wbt::w(0.002f * static_cast<float>(t));
        moby(6).damage_slot = 255;
        game().deferred.calls.clear();
        if (t == 0 || t == 160 || t == 300) wave_beast_start_wave(ctx, kCaster);
        wave_beast_wave_step(ctx, kCaster);
        for (const DeferredCall& c : game().deferred.calls)
            if (c.kind == deferred_kind::kFrameHook) wave_phase_hook(ctx, c.argument);
    }
};

void wave_run_digest(Digest& d, const std::unique_ptr<WaveBeastWaveRun>& f) {
    const MobyRecord& m = f->ctx.table[kCaster];
    d.add(m.position, m.rotation, m.pvars, m.state);
    d.add(f->ctx.seed, f->game().console_globals.size());
    for (const DeferredCall& c : f->game().deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const DamageRecord& r : f->game().damage_table.records) d.add(r.target, r.hit_kind, r.source);
}

const test::GoldenDigests kWaveBeastWaveGoldens[] = {
    {"WaveBeastWaveCastStepAndHurt", 600, 0x3b771e4c0b278f74,
     {0x688f514a5e040c6f, 0xa53c7c55aca91fc8, 0x5e5939411ff9a2e5, 0xe86a50b7816e5350, 0x145c3d764821e917,
      0x8296fb38f7dd35c6, 0xea4b4a113845cddf, 0x33f59183d8673fd6, 0x8e4f5a239f5b42a5, 0x1be4e04d5905d0e7,
      0x782c146092a10e67}},
};

auto wave_run_build = [] { return std::make_unique<WaveBeastWaveRun>(); };
auto wave_run_tick = [](std::unique_ptr<WaveBeastWaveRun>& f, uint64_t t) { f->run_tick(t); };

TEST(WaveBeastWaveHeadless, ACasterRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(wave_run_build, wave_run_tick, wave_run_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(wave_run_build, wave_run_tick, wave_run_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kWaveBeastWaveGoldens, "WaveBeastWaveCastStepAndHurt", digests));
}

// The run does what it is for: the moby is hurt, the hooks are queued, and
// the second and third casts restart the countdown.
TEST(WaveBeastWaveHeadless, TheRunHurtsQueuesAndRecasts) {
    auto f = wave_run_build();
    bool hurt = false;
    int queued = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        f->run_tick(t);
        if (damage_current_entry(f->ctx.table, f->game().damage_table, 6)) hurt = true;
        if (!f->game().deferred.calls.empty()) ++queued;
        if (t == 160 || t == 300) {
            EXPECT_EQ(wbt::pvar_f32(f->ctx.table, kCaster, wbp::kWaveCountdown), 149.0f) << t;
        }
    }
    EXPECT_TRUE(hurt);
    EXPECT_EQ(queued, 149 + 140 + 149);
}

}  // namespace
}  // namespace qz::game
