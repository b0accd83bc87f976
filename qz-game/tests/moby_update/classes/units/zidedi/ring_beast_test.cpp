// The ring beast and its fire ring: the cast ring's arc and its spread over
// flat ground, its life and fade, the stretches that burn what crosses them,
// the hook requests against a nearly full list, the flicker chain of the
// frame hook, the effect hook's quads, the cooldown's arming, the deadly
// pad, a hit from another ring beast, the joint-scale switch, and a
// headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zidedi/ring_beast.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

namespace rbp = ring_beast_pvar;
namespace rbt = creature_host;

constexpr uint64_t kBeast = 4;

struct RingBeastRig : test::ZidediCreatureField {
    uint64_t frame = 1;
    RingBeastRig() : ZidediCreatureField(4) {
        ring_beast(kBeast, 110, 110);
        hero_at(135, 135);
    }
    void tick(uint64_t row = kBeast) {
        ctx.frame = frame++;
        zidedi_ring_beast_update(ctx, row);
        if (!gone(row)) moby_anim_advance(ctx, row);
    }
    float f32(uint64_t at, uint64_t row = kBeast) { return rbt::pvar_f32(ctx.table, row, at); }
    rbt::Vec4 point(int k) { return rbt::pvar_vec(ctx.table, kBeast, rbp::kRingPoints + 16 * uint64_t(k)); }
    rbt::Vec4 centre() { return rbt::pvar_vec(ctx.table, kBeast, rbp::kRingCentre); }
    float countdown() { return f32(rbp::kRingCountdown); }
    // The ring step alone, as the update runs it first.
    void ring_tick() { ring_beast_ring_step(ctx, kBeast); }
};

float ring_test_flat(const rbt::Vec4& a, const rbt::Vec4& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

TEST(RingBeast, FirstRunSetsItsRecordsAndDecides) {
    RingBeastRig r;
    r.tick();
    EXPECT_EQ(r.moby(kBeast).state, 1);
    EXPECT_EQ(r.f32(rbp::kHealth), 2.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kBeast, rbp::kWalk), 1792u);
    const float speed = r.f32(rbp::kWalkSpeed);
    EXPECT_GE(speed, 0.95f * 0.0666667f);
    EXPECT_LT(speed, 1.05f * 0.0666667f);
    EXPECT_EQ(rbt::pvar_vec(r.ctx.table, kBeast, rbp::kHome)[0], 110.0f);
    EXPECT_EQ(r.moby(kBeast).pvars.size(), rbp::kBlock);
    EXPECT_EQ(r.moby(kBeast).shadow_byte, 0) << "the hero is 35 away";
    r.hero_at(120, 110);
    r.tick();
    EXPECT_EQ(r.moby(kBeast).shadow_byte, 22) << "the hero within 28";
    RingBeastRig shorter;
    shorter.moby(kBeast).pvars.assign(200, 0);
    shorter.tick();
    EXPECT_EQ(shorter.moby(kBeast).pvars.size(), rbp::kBlock) << "the block grows first";
}

// Sixteen points half a unit from the jaw on an arc from 22.5 degrees right
// of the heading in steps of 2.8125 degrees (the first a step apart from the
// rest), the end points cold; after 40 steps over flat ground each lies 4.5
// from the centre across the ground.
TEST(RingBeast, TheRingIsCastInFrontAndSpreadsATenthATick) {
    RingBeastRig r;
    r.tick();
    r.moby(kBeast).rotation.z = rbt::w(0.5f);
    ring_beast_start_ring(r.ctx, kBeast);
    EXPECT_EQ(r.countdown(), 150.0f);
    const rbt::Vec4 c = r.centre();
    for (int k = 0; k < rbp::kRingPointCount; ++k) {
        const rbt::Vec4 p = r.point(k);
        const double a = k == 0 ? 0.5 - M_PI / 8 : 0.5 + (k * 0.0625 - 0.5) * M_PI / 4;
        EXPECT_NEAR(p[0], c[0] + 0.5 * std::cos(a), 1e-5) << k;
        EXPECT_NEAR(p[1], c[1] + 0.5 * std::sin(a), 1e-5) << k;
        EXPECT_EQ(p[3], k == 0 || k == 15 ? 0.0f : 1.0f) << k;
    }
    EXPECT_EQ(rbt::pvar_vec(r.ctx.table, kBeast, rbp::kRingNormal), (rbt::Vec4{0, 0, 1, 0})) << "the floor's normal";
    for (int i = 0; i < 40; ++i) r.ring_tick();
    for (int k = 0; k < rbp::kRingPointCount; ++k) EXPECT_NEAR(ring_test_flat(r.point(k), c), 4.5f, 5e-4f) << k;
    EXPECT_EQ(r.countdown(), 110.0f);
    r.place(kBeast, 60, 60, 8);
    ring_beast_start_ring(r.ctx, kBeast);
    EXPECT_EQ(rbt::pvar_vec(r.ctx.table, kBeast, rbp::kRingNormal), (rbt::Vec4{0, 0, 0, 0})) << "over void";
}

// The ring burns 149 steps at the factor 1.0, queueing its two hooks on each;
// at countdown 20 every burning point starts to fade, and the dead ring is
// neither stepped nor queued.
TEST(RingBeast, TheRingLives149StepsAndFadesAtTwenty) {
    RingBeastRig r;
    r.tick();
    ring_beast_start_ring(r.ctx, kBeast);
    int queued = 0;
    for (int i = 0; i < 200; ++i) {
        r.game().deferred.calls.clear();
        r.ring_tick();
        if (!r.game().deferred.calls.empty()) ++queued;
        if (r.countdown() == 20.0f) {
            for (int k = 1; k < 15; ++k) EXPECT_LT(r.point(k)[3], 1.0f) << k;
        }
    }
    EXPECT_EQ(queued, 149);
    EXPECT_EQ(r.countdown(), 0.0f);
}

TEST(RingBeast, TheHooksAreQueuedFrameFirstWhileTheListHasRoom) {
    struct Case {
        size_t before;
        std::vector<uint8_t> kinds;
    };
    const Case cases[] = {{0, {12, 9}}, {62, {12, 9}}, {63, {12}}, {64, {}}};
    const auto record = unit_record_at(kRingBeastRingLevel, kRingBeastRingAddress);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(kUnitRows[*record].name, "U475 1262 ring");
    for (const Case& c : cases) {
        RingBeastRig r;
        r.tick();
        ring_beast_start_ring(r.ctx, kBeast);
        r.game().deferred.calls.assign(c.before, deferred_call_of(0, 0));
        r.ring_tick();
        const auto& calls = r.game().deferred.calls;
        ASSERT_EQ(calls.size(), c.before + c.kinds.size()) << c.before;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(calls[c.before + i], deferred_call_of(uint32_t{*record} << 16 | c.kinds[i], kBeast)) << c.before;
        }
        EXPECT_EQ(r.countdown(), 149.0f) << c.before << ": the ring steps even when nothing is queued";
    }
}

// A solid moby standing in front of the beast is struck by a burning
// stretch when the ring reaches it (the kind that ring damage carries).
TEST(RingBeast, ABurningStretchStrikesAMobyItCrosses) {
    RingBeastRig r;
    r.stand(6, 113, 110, 8.6f);
    r.tick();
    ring_beast_start_ring(r.ctx, kBeast);
    bool struck = false;
    for (int i = 0; i < 60 && !struck; ++i) {
        r.ring_tick();
        const auto e = damage_current_entry(r.ctx.table, r.game().damage_table, 6);
        if (e) {
            struck = true;
            const DamageRecord& d = r.game().damage_table.records[*e];
            EXPECT_EQ(d.hit_kind, 0x10001);
            EXPECT_EQ(d.source, kBeast);
        }
    }
    EXPECT_TRUE(struck);
}

// A stretch with a flaming point draws once to decide and, when it throws a
// flame, twelve more (the last the spawn's): 1 or 13 steps of the seed.
TEST(RingBeast, AFlameDrawsThirteenTimesAndARefusalOnce) {
    std::array<int, 14> seen{};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        RingBeastRig r;
        r.tick();
        ring_beast_start_ring(r.ctx, kBeast);
        for (int k = 0; k < rbp::kRingPointCount; ++k)
            rbt::set_pvar_f32(r.ctx.table, kBeast, rbp::kRingPoints + 16 * uint64_t(k) + 12, k == 1 ? 1.0f : 0.5f);
        r.ctx.seed = seed;
        r.ring_tick();
        const int steps = test::steps_between(seed, r.ctx.seed);
        ASSERT_TRUE(steps == 2 || steps == 26 || steps == 14) << seed << ": " << steps;
        ++seen[static_cast<size_t>(steps / 2)];
    }
    EXPECT_GT(seen[1], 0) << "both stretches beside point 1 refused";
    EXPECT_GT(seen[7], 0) << "one flame";
}

// Each pair starts where the last ended; the first where any ring's hook
// last ended (0 before any). One run draws 15 values.
TEST(RingBeast, TheFrameHookChainsItsFlickerPairs) {
    RingBeastRig r;
    r.tick();
    for (uint32_t start : {0u, 0x3E000000u}) {
        if (start != 0) r.game().console_globals[0x1D9B8C] = start;
        const uint32_t seed = r.ctx.seed;
        ring_beast_ring_frame_hook(r.ctx, kBeast);
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 15);
        uint32_t last = start;
        for (uint64_t i = 0; i < 15; ++i) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kBeast, rbp::kRingFlicker + 8 * i), last) << i;
            last = pvar_read_u32(r.ctx.table, kBeast, rbp::kRingFlicker + 8 * i + 4);
            const float v = std::bit_cast<float>(last);
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 0.2f);
        }
        EXPECT_EQ(r.game().console_globals[0x1D9B8C], last);
    }
    RingBeastRig shorter;
    shorter.moby(kBeast).pvars.assign(1087, 0);
    const uint32_t seed = shorter.ctx.seed;
    ring_beast_ring_frame_hook(shorter.ctx, kBeast);
    EXPECT_EQ(shorter.ctx.seed, seed) << "a short block: nothing";
}

// Two quads a stretch: the outer corners on the points, the inner ones half
// a unit toward the centre and 0.125 lower (the second quad's 0.25 higher),
// the colours blended by each point's heat from the base without its blue
// and alpha bytes to the base.
TEST(RingBeast, TheEffectHookDrawsThirtyQuadsBlendedByHeat) {
    RingBeastRig r;
    r.tick();
    ring_beast_start_ring(r.ctx, kBeast);
    for (int i = 0; i < 10; ++i) r.ring_tick();
    ring_beast_ring_frame_hook(r.ctx, kBeast);
    const auto batch = ring_beast_ring_fx(r.ctx.table, r.game(), kBeast);
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->texture, 11u);
    EXPECT_EQ(batch->flag_a, 1);
    ASSERT_EQ(batch->prims.size(), 30u);
    const rbt::Vec4 c = r.centre();
    for (int i : {0, 7, 14}) {
        const FxPrim& low = batch->prims[2 * i];
        const FxPrim& high = batch->prims[2 * i + 1];
        const rbt::Vec4 a = r.point(i), b = r.point(i + 1);
        EXPECT_EQ(low.corners[0], (std::array<float, 3>{a[0], a[1], a[2]})) << i;
        EXPECT_EQ(low.corners[2], (std::array<float, 3>{b[0], b[1], b[2]})) << i;
        const double d = std::sqrt(std::pow(a[0] - c[0], 2) + std::pow(a[1] - c[1], 2) + std::pow(a[2] - c[2], 2));
        EXPECT_NEAR(low.corners[1][0], a[0] - (a[0] - c[0]) * 0.5 / d, 1e-5) << i;
        EXPECT_NEAR(low.corners[1][2], a[2] - (a[2] - c[2]) * 0.5 / d - 0.125, 1e-5) << i;
        EXPECT_EQ(high.corners[1][2], low.corners[1][2] + 0.25f) << i;
        EXPECT_EQ(high.corners[3][2], low.corners[3][2] + 0.25f) << i;
        EXPECT_EQ(high.corners[0], low.corners[0]) << i;
        EXPECT_EQ(low.uv[0], (std::array<float, 2>{0.0f, 1.0f})) << i;
        EXPECT_EQ(low.uv[2], (std::array<float, 2>{1.0f, 1.0f})) << i;
        EXPECT_EQ(low.uv[3][0], 1.0f) << i;
        EXPECT_EQ(low.uv[3][1], rbt::pvar_f32(r.ctx.table, kBeast, rbp::kRingFlicker + 8 * uint64_t(i) + 4)) << i;
        EXPECT_EQ(low.uv[1][1], rbt::pvar_f32(r.ctx.table, kBeast, rbp::kRingFlicker + 8 * uint64_t(i))) << i;
    }
    EXPECT_EQ(batch->prims[0].colours[0], 0x000040FFu) << "point 0 is cold: no blue, no alpha";
    EXPECT_EQ(batch->prims[2].colours[0], 0x600040FFu) << "point 1 burns: the base";
    EXPECT_EQ(batch->prims[2].colours[1], 0x6000CCCCu);
    EXPECT_FALSE(ring_beast_ring_fx(r.ctx.table, r.game(), r.ctx.table.size()).has_value());
    r.moby(kBeast).pvars.resize(1000);
    EXPECT_FALSE(ring_beast_ring_fx(r.ctx.table, r.game(), kBeast).has_value());
}

// Deciding: bite a target within 2, rear up when facing it within 15
// degrees, else approach it; with no target chase only during a cooldown.
TEST(RingBeast, ItDecidesByTheTargetsDistanceAndBearing) {
    struct Case {
        const char* what;
        float hero_x, hero_y;
        bool cooldown;
        uint8_t state;
        uint8_t sequence;
    };
    const Case cases[] = {
        {"within 2", 111.5f, 110.5f, false, 5, 6},
        {"ahead", 118, 110.5f, false, 2, 3},
        {"aside", 110, 118, false, 7, 1},
        {"none, calm", 140, 110, false, 1, 0},
        {"none, cooling down", 140, 110, true, 11, 1},
    };
    for (const Case& c : cases) {
        RingBeastRig r;
        r.hero_at(c.hero_x, c.hero_y);
        r.tick();
        if (c.cooldown) pvar_write_u32(r.ctx.table, kBeast, rbp::kCooldown, 50);
        r.tick();
        EXPECT_EQ(r.moby(kBeast).state, c.state) << c.what;
        EXPECT_EQ(r.moby(kBeast).anim.target_sequence, c.sequence) << c.what;
    }
}

TEST(RingBeast, TheCooldownIsArmedWithAWholeNumberAndCountedAtOnce) {
    for (uint32_t seed : {1u, 77u, 0xBEEFu, 0x12345u}) {
        RingBeastRig r;
        r.ctx.seed = seed;
        r.tick();
        pvar_write_u32(r.ctx.table, kBeast, rbp::kCooldownRequest, 1);
        r.tick();
        const int32_t c = rbt::pvar_i32(r.ctx.table, kBeast, rbp::kCooldown);
        EXPECT_GE(c, 179) << seed;
        EXPECT_LE(c, 238) << seed;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBeast, rbp::kCooldownRequest), 0u);
        EXPECT_EQ(r.f32(rbp::kRange), 20.0f) << "the cooldown range";
    }
}

TEST(RingBeast, ItExplodesOnTheBurningPadWhateverItsState) {
    for (uint8_t state : {0, 1, 7, 15, 16}) {
        RingBeastRig r;
        r.tick();
        r.moby(kBeast).state = state;
        r.place(kBeast, test::kZidediPadX + 4, 110, 8);
        r.tick();
        EXPECT_TRUE(r.gone(kBeast)) << int(state);
        EXPECT_FALSE(r.game().destroyed_ids.empty()) << int(state);
    }
    RingBeastRig safe;
    safe.place(kBeast, test::kZidediPadX - 4, 110, 8);
    for (int i = 0; i < 5; ++i) safe.tick();
    EXPECT_FALSE(safe.gone(kBeast));
}

// A hit from another ring beast takes no health; its reaction still
// applies. The same hit from another class hurts.
TEST(RingBeast, AnotherRingBeastsHitHurtsNothing) {
    for (uint16_t source : {kRingBeastClass, uint16_t{500}}) {
        RingBeastRig r;
        r.tick();
        r.moby(6).class_id = source;
        r.moby(6).state = 1;
        HitTemplate h;
        h.source_kind = 1;
        h.source = 6;
        h.hit_kind = 0x10000;
        h.strength = rbt::w(0.5f);
        h.direction_present = 1;
        h.direction = rbt::point(1, 0, 1, 0);
        damage_submit(r.ctx.table, r.game().damage_table, kBeast, h);
        r.tick();
        EXPECT_EQ(r.f32(rbp::kHealth) == 2.0f, source == kRingBeastClass) << source;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBeast, 128), 717u) << source;
        EXPECT_EQ(r.moby(kBeast).damage_slot, 255) << source;
    }
}

TEST(RingBeast, WatchingTheRingItGivesUpATargetFifteenAway) {
    struct Case {
        float hero_x;
        uint8_t state;
        uint8_t sequence;
    };
    for (const Case& c : {Case{116, 4, 4}, Case{124.5f, 4, 4}, Case{125.5f, 1, 0}}) {
        RingBeastRig r;
        rbt::set_pvar_f32(r.ctx.table, kBeast, rbp::kRangeCalm, 20.0f);
        r.hero_at(c.hero_x, 110);
        r.tick();
        r.moby(kBeast).state = 3;
        r.moby(kBeast).anim.advance_flags |= 2;
        r.tick();
        EXPECT_EQ(r.moby(kBeast).state, c.state) << c.hero_x;
        EXPECT_EQ(r.moby(kBeast).anim.target_sequence, c.sequence) << c.hero_x;
    }
}

TEST(RingBeast, WaitingNearItsTargetItBitesOrChasesInItsCooldown) {
    struct Case {
        float hero_x;
        bool cooldown;
        uint8_t state;
        uint8_t sequence;
    };
    for (const Case& c : {Case{113, false, 5, 6}, Case{118, true, 11, 1}, Case{118, false, 4, 4}}) {
        RingBeastRig r;
        r.hero_at(c.hero_x, 110);
        r.tick();
        r.moby(kBeast).state = 4;
        pvar_write_u32(r.ctx.table, kBeast, rbp::kWatch, 50);
        if (c.cooldown) pvar_write_u32(r.ctx.table, kBeast, rbp::kCooldown, 50);
        r.moby(kBeast).anim.target_sequence = 4;
        r.tick();
        EXPECT_EQ(r.moby(kBeast).state, c.state) << c.hero_x;
        EXPECT_EQ(r.moby(kBeast).anim.target_sequence, c.sequence) << c.hero_x;
    }
}

TEST(RingBeast, TheJointScaleSwitchInstallsAndRemovesTheManipulator) {
    RingBeastRig r;
    r.tick();
    r.game().manipulators_enabled = 1;
    r.tick();
    EXPECT_NE(r.moby(kBeast).pvars[rbp::kJointScale + 1], 0) << "installed";
    EXPECT_EQ(r.f32(rbp::kJointScale + 32), 2.5f);
    r.game().manipulators_enabled = 0;
    r.tick();
    EXPECT_EQ(r.moby(kBeast).pvars[rbp::kJointScale + 1], 0) << "removed";
}

TEST(RingBeast, TheRowAndItsHooksAreBuilt) {
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name != "U475 1262") continue;
        EXPECT_EQ(unit_routines()[i], &zidedi_ring_beast_update);
    }
}

// ---- The headless run ---------------------------------------------------------------

// Two beasts while the hero walks in from far away and stops between them;
// at tick 400 a hit throws the first to its death, at 500 the second is
// told to cool down and chases. The ring's hooks run as the frame drains them.
struct RingBeastRun : test::ZidediCreatureField {
    static constexpr uint64_t kA = 4, kB = 5;
    static constexpr std::array<uint64_t, 2> kRows{kA, kB};
    RingBeastRun() : ZidediCreatureField(4) {
        ring_beast(kA, 104, 104);
        ring_beast(kB, 120, 104);
        ctx.seed = 0x1262u;
        hero_at(140, 150);
    }
    void run_tick(uint64_t t) {
        ctx.frame = t + 1;
        const float s = t < 300 ? static_cast<float>(t) / 300.0f : 1.0f;
        hero_at(140 + (112 - 140) * s, 150 + (108 - 150) * s);
        if (t == 400 && !gone(kA)) hit(kA, 0.25f, true);
        if (t == 500 && !gone(kB)) pvar_write_u32(ctx.table, kB, rbp::kCooldownRequest, 1);
        moby(ctx.hero_slot).damage_slot = 255;
        game().deferred.calls.clear();
        for (uint64_t row : kRows) {
            if (gone(row)) continue;
            zidedi_ring_beast_update(ctx, row);
            if (!gone(row)) moby_anim_advance(ctx, row);
        }
        for (const DeferredCall& c : game().deferred.calls)
            if (c.kind == deferred_kind::kFrameHook) ring_beast_ring_frame_hook(ctx, c.argument);
    }
};

void ring_run_digest(Digest& d, const std::unique_ptr<RingBeastRun>& f) {
    for (uint64_t row : RingBeastRun::kRows) {
        const MobyRecord& m = f->ctx.table[row];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.scene_state,
              m.damage_slot, m.colour, m.scale);
    }
    d.add(f->ctx.seed, f->game().console_globals.size());
    for (const DeferredCall& c : f->game().deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const DamageRecord& r : f->game().damage_table.records) d.add(r.target, r.hit_kind, r.source);
}

const test::GoldenDigests kRingBeastGoldens[] = {
    {"RingBeastsCastChaseAndDie", 900, 0x33aa11b993dd7358,
     {0xdecc5f8e30ce150a, 0xd904dcdeeb396dc1, 0x01f9f5b9cc382303, 0x9299c5cfb90ea917, 0xbbd9468483ca5d03,
      0x9fe2ec4b2dcf035e, 0x5ac8ba4ae883d4b9, 0xf692c639871fc676, 0xdb3d6b7831ea58de, 0xf3156ecedc0f0fd3,
      0xa6389f4b7a1cdd93, 0x1441fcb72907fe37, 0x9495738090480544, 0x9d7c717a5bc5a67f, 0xc67c305277bf6a66,
      0x1588a4e4b780f648}},
};

auto ring_run_build = [] { return std::make_unique<RingBeastRun>(); };
auto ring_run_tick = [](std::unique_ptr<RingBeastRun>& f, uint64_t t) { f->run_tick(t); };

TEST(RingBeastHeadless, TwoBeastsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(ring_run_build, ring_run_tick, ring_run_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(ring_run_build, ring_run_tick, ring_run_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kRingBeastGoldens, "RingBeastsCastChaseAndDie", digests));
}

TEST(RingBeastHeadless, TheBeastsRearCastWatchChaseAndDie) {
    RingBeastRun f;
    std::array<uint32_t, 20> seen{};
    int burning = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        f.run_tick(t);
        for (uint64_t row : RingBeastRun::kRows)
            if (!f.gone(row) && f.moby(row).state < seen.size()) ++seen[f.moby(row).state];
        if (!f.game().deferred.calls.empty()) ++burning;
    }
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += fmt::format("{}:{} ", s, seen[s]);
    for (uint8_t s : {1, 2, 3, 4, 11, 12, 13, 16}) EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_TRUE(f.gone(RingBeastRun::kA)) << "the struck beast exploded; seen " << got;
    EXPECT_GT(burning, 100) << "a ring burned; seen " << got;
}

}  // namespace
}  // namespace qz::game
