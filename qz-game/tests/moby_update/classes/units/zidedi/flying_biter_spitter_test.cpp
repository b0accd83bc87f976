// The spitter and the thrown rider: short blocks, the first run buried or
// started out, the missing regions, the sink request kept from a spitter
// that started out, the rise, the sweep and its wrap, the spit only on every
// fourth frame at a spent countdown, the shots that never hurt it, the
// death burst, the sinking, the rider's tumble, burst and fall, and the
// headless runs, pinned.
#include "qz-game/src/moby_update/classes/units/zidedi/flying_biter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

namespace fsp = flying_biter_spitter_pvar;
namespace fst = creature_host;

constexpr float kSpitterTestPi = 3.1415927f;

struct BiterSpitterRig : test::ZidediCreatureField {
    uint64_t frame = 1;
    BiterSpitterRig() : ZidediCreatureField(4) { hero_at(300, 300); }
    void tick(uint64_t row = 1) {
        ctx.frame = frame++;
        const uint16_t cls = moby(row).class_id;
        if (cls == kFlyingBiterRiderClass) flying_biter_rider_update(ctx, row);
        else flying_biter_spitter_update(ctx, row);
        if (!gone(row)) moby_anim_advance(ctx, row);
    }
    float f32(uint64_t at, uint64_t row = 1) { return fst::pvar_f32(ctx.table, row, at); }
    uint16_t u16(uint64_t at, uint64_t row = 1) { return pvar_read_u16(ctx.table, row, at); }
    uint8_t u8(uint64_t at, uint64_t row = 1) { return fst::pvar_u8(ctx.table, row, at); }
    float z(uint64_t row = 1) { return fst::f(moby(row).position.z); }
    // The shots alive in the table.
    int shots() const {
        int n = 0;
        for (uint64_t i = 0; i < ctx.table.size(); ++i)
            if (ctx.table[i].class_id == kFlyingBiterShotClass && !gone(i)) ++n;
        return n;
    }
    void hit_from(uint64_t row, uint64_t from, uint16_t class_id, float strength) {
        moby(from).class_id = class_id;
        moby(from).state = 1;
        HitTemplate h;
        h.source_kind = 1;
        h.source = from;
        h.hit_kind = 0x10000;
        h.strength = fst::w(strength);
        h.direction_present = 1;
        h.direction = fst::point(1, 0, 1, 0);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // A spitter already risen and watching (started out), first run done.
    void risen(int32_t delay = 0, uint16_t sweep = 0) {
        spitter(1, 120, 120, 8, true, delay, sweep);
        tick();
    }
};

TEST(FlyingBiterSpitter, ShortBlocksAndAnIdleRiderDoNothing) {
    BiterSpitterRig r;
    r.spitter(1, 120, 120, 8, false, 0, 0);
    r.moby(1).pvars.resize(fsp::kBlock - 1);
    r.tick();
    EXPECT_EQ(r.moby(1).state, 0);
    EXPECT_EQ(r.z(), 8.0f);
    // A rider not playing sequence 1 (or short) stays, whatever its height.
    struct Case {
        const char* name;
        uint8_t sequence;
        uint64_t block;
    } cases[] = {{"sequence 0", 0, kFlyingBiterRiderBlock}, {"sequence 2", 2, kFlyingBiterRiderBlock},
                 {"short block", 1, kFlyingBiterRiderBlock - 1}};
    for (const Case& c : cases) {
        BiterSpitterRig q;
        q.rider(2, 120, 120, 2, {0.1f, 0, 0});
        q.moby(2).anim.target_sequence = c.sequence;
        q.moby(2).pvars.resize(c.block);
        flying_biter_rider_update(q.ctx, 2);
        EXPECT_FALSE(q.gone(2)) << c.name;
        EXPECT_EQ(fst::f(q.moby(2).position.z), 2.0f) << c.name;
        EXPECT_EQ(fst::f(q.moby(2).rotation.x), 0.0f) << c.name;
    }
}

TEST(FlyingBiterSpitter, TheFirstRunBuriesItOrLeavesItOut) {
    for (bool out : {false, true}) {
        BiterSpitterRig r;
        r.spitter(1, 120, 120, 8, out, 7, 0);
        r.moby(1).rotation.z = fst::w(0.5f);
        r.moby(1).flags |= moby_flag::kCollected;
        r.moby(1).kept_in_grid = 1;
        r.tick();
        EXPECT_EQ(r.moby(1).state, out ? 3 : 1) << out;
        EXPECT_EQ(r.u8(fsp::kStartedOut), out ? 1 : 0) << out;
        EXPECT_EQ(r.f32(fsp::kBase), 8.0f) << out;
        EXPECT_EQ(r.f32(fsp::kBaseHeading), 0.5f) << out;
        EXPECT_EQ(r.u16(fsp::kIdle), 300) << out;
        EXPECT_EQ(r.u16(fsp::kSpitCount), 7) << out;
        EXPECT_EQ(r.z(), out ? 8.0f : 8.0f - 0.7f) << out;
        EXPECT_EQ((r.moby(1).flags & moby_flag::kCollected) != 0, out) << out;
        EXPECT_EQ(r.moby(1).kept_in_grid, out ? 1 : 0) << out;
    }
}

TEST(FlyingBiterSpitter, WithoutEitherRegionItIsRemovedOnItsFirstTick) {
    for (uint64_t at : {fsp::kAimRegion, fsp::kSenseRegion}) {
        BiterSpitterRig r;
        r.spitter(1, 120, 120, 8, false, 0, 0);
        pvar_write_u32(r.ctx.table, 1, at, 0xFFFFFFFFu);
        r.tick();
        EXPECT_TRUE(r.gone(1)) << at;
        EXPECT_EQ(r.z(), 8.0f) << at;
    }
}

// Buried, it rises once the request's delay has run out, in 60 ticks from
// 0.7 below its base, and watches; a spitter that started out never raises
// the sink request, one that rose does after 300 idle ticks.
TEST(FlyingBiterSpitter, ItRisesAfterTheDelayAndOnlyARisenOneAsksToSink) {
    BiterSpitterRig r;
    r.spitter(1, 120, 120, 8, false, 0, 0);
    r.tick();
    for (int k = 0; k < 5; ++k) r.tick();
    EXPECT_EQ(r.moby(1).state, 1) << "no request, no rise";
    pvar_write_u16(r.ctx.table, 1, fsp::kEmerge, 1);
    pvar_write_u32(r.ctx.table, 1, fsp::kEmergeDelay, 3);
    int rose_at = 0;
    for (int k = 1; k <= 5 && rose_at == 0; ++k) {
        r.tick();
        if (r.moby(1).state == 2) rose_at = k;
    }
    EXPECT_EQ(rose_at, 3);
    EXPECT_EQ(r.moby(1).anim.target_sequence, 1);
    EXPECT_EQ(r.u16(fsp::kCount), 60);
    int risen_at = 0;
    float last = r.z();
    for (int k = 1; k <= 70 && risen_at == 0; ++k) {
        r.tick();
        EXPECT_GE(r.z(), last) << k;
        last = r.z();
        if (k == 1) {
            EXPECT_NEAR(r.z(), 8.0f - 0.7f, 1e-6f);
        }
        if (k == 31 || k == 32) {
            EXPECT_EQ(r.moby(1).flags & moby_flag::kCollected, k == 32 ? moby_flag::kCollected : 0)
                << "shown in its last 30 ticks: " << k;
        }
        if (r.moby(1).state == 3) risen_at = k;
    }
    EXPECT_EQ(risen_at, 60);
    EXPECT_EQ(r.z(), 8.0f);
    int asked_at = 0;
    for (int k = 1; k <= 400 && asked_at == 0; ++k) {
        r.tick();
        if (r.u8(fsp::kSinkRequest) == 1) asked_at = k;
    }
    EXPECT_EQ(asked_at, 300);

    BiterSpitterRig out;
    out.risen();
    for (int k = 0; k < 700; ++k) out.tick();
    EXPECT_EQ(out.moby(1).state, 3);
    EXPECT_EQ(out.u8(fsp::kSinkRequest), 0) << "a spitter that started out never asks to sink";
}

// With a target in the sensing cuboid it spits; the sweep walks one degree a
// tick in its direction and wraps at pi.
TEST(FlyingBiterSpitter, TheSweepWalksADegreeATickAndWraps) {
    struct Case {
        const char* name;
        uint16_t direction;
        float start, want;
    } cases[] = {
        {"up", 0, 0.0f, 0.0174533f},
        {"down", 7, 0.0f, -0.0174533f},
        {"up past pi", 0, 3.13f, (3.13f + 0.0174533f - kSpitterTestPi) - kSpitterTestPi},
        {"down past -pi", 1, -3.13f, (-3.13f - 0.0174533f + kSpitterTestPi) + kSpitterTestPi},
    };
    for (const Case& c : cases) {
        BiterSpitterRig r;
        r.risen(0, c.direction);
        r.hero_at(140, 140);
        r.tick();
        ASSERT_EQ(r.moby(1).state, 4) << c.name;
        fst::set_pvar_f32(r.ctx.table, 1, fsp::kSweep, c.start);
        r.tick();
        EXPECT_FLOAT_EQ(r.f32(fsp::kSweep), c.want) << c.name;
    }
}

// A spitter fires only on frames that are multiples of four and only once
// its countdown is spent; it draws once on each such frame, fired or not.
TEST(FlyingBiterSpitter, ItSpitsOnEveryFourthFrameOnceTheCountdownIsSpent) {
    BiterSpitterRig r;
    r.risen();
    r.hero_at(140, 140);
    r.tick();
    ASSERT_EQ(r.moby(1).state, 4);
    EXPECT_EQ(r.u16(fsp::kSpitCount), 20);
    std::vector<int> fired, draws;
    for (uint64_t f = 100; f < 140; ++f) {
        r.frame = f;
        const uint32_t seed = r.ctx.seed;
        const int before = r.shots();
        r.tick();
        draws.push_back(static_cast<int>(test::lcg_steps(seed, r.ctx.seed)));
        if (r.shots() > before) fired.push_back(static_cast<int>(f));
    }
    for (size_t k = 0; k < draws.size(); ++k) EXPECT_EQ(draws[k], (100 + k) % 4 == 0 ? 1 : 0) << 100 + k;
    // The countdown of 20 is spent on frame 120 (it fell by one on the tick
    // that started spitting).
    EXPECT_EQ(fired, (std::vector<int>{120, 124, 128, 132, 136}));
}

// With forward row (3, 0, 4), side row (0, 2, 0) and up row (0, 0, 1) the
// shot leaves 2 along the forward row from one of the three mouths (0.55 up,
// or 0.525 up and 0.1 to either side) at 2/3 a tick, pitched up.
TEST(FlyingBiterSpitter, AShotLeavesTwoAheadAlongTheFacing) {
    BiterSpitterRig r;
    r.risen();
    r.hero_at(140, 140);
    r.tick();
    pvar_write_u16(r.ctx.table, 1, fsp::kSpitCount, 0);
    std::array<Ps2Float, 16>& rows = r.moby(1).matrix;
    rows = {};
    rows[0] = fst::w(3.0f);
    rows[2] = fst::w(4.0f);
    rows[5] = fst::w(2.0f);
    rows[10] = fst::w(1.0f);
    fst::set_pvar_f32(r.ctx.table, 1, fsp::kBaseHeading, 0.0f);
    for (uint64_t frame : {200u, 204u, 208u, 212u, 216u, 220u}) {
        const int before = r.shots();
        r.moby(1).matrix = rows;
        const fst::Vec4 at = fst::vec(r.moby(1).position);
        r.ctx.frame = frame;
        flying_biter_spitter_update(r.ctx, 1);
        ASSERT_EQ(r.shots(), before + 1) << frame;
        uint64_t s = 0;
        for (uint64_t i = 0; i < r.ctx.table.size(); ++i)
            if (r.ctx.table[i].class_id == kFlyingBiterShotClass && !r.gone(i)) s = i;
        const MobyRecord& shot = r.moby(s);
        EXPECT_EQ(shot.flags, 0x208);
        EXPECT_EQ(shot.alpha, 16);
        EXPECT_EQ(shot.colour, (std::array<uint8_t, 4>{0xE0, 0xE0, 0xE0, 0x00}));
        EXPECT_EQ(pvar_read_u32(r.ctx.table, s, 32), 2u) << "the spitter's row + 1";
        EXPECT_EQ(pvar_read_u32(r.ctx.table, s, 36), 1u);
        const fst::Vec4 v = fst::pvar_vec(r.ctx.table, s, 0);
        EXPECT_NEAR(v[0], 0.4f, 1e-6f);
        EXPECT_NEAR(v[1], 0.0f, 1e-6f);
        EXPECT_NEAR(v[2], 0.53333336f, 1e-6f);
        EXPECT_NEAR(fst::f(shot.rotation.y), -0.9272952f, 1e-5f);
        EXPECT_NEAR(fst::f(shot.rotation.z), 0.0f, 1e-6f);
        const fst::Vec4 from = fst::pvar_vec(r.ctx.table, s, 16);
        const float side = from[1] - at[1], up = from[2] - (at[2] + 1.6f);
        EXPECT_NEAR(from[0], at[0] + 1.2f, 1e-5f) << frame;
        const bool middle = std::abs(side) < 1e-5f && std::abs(up - 0.55f) < 1e-5f;
        const bool aside = std::abs(std::abs(side) - 0.1f) < 1e-5f && std::abs(up - 0.525f) < 1e-5f;
        EXPECT_TRUE(middle || aside) << frame << ": side " << side << ", up " << up;
        EXPECT_EQ(fst::vec(shot.position), from);
    }
}

// Its own class and the shots' class never hurt it; any other attacker's
// lethal hit bursts it on the next tick.
TEST(FlyingBiterSpitter, OnlyOtherAttackersHurtIt) {
    struct Case {
        const char* name;
        uint16_t attacker;
        bool hurt;
    } cases[] = {{"its own class", kFlyingBiterSpitterClass, false},
                 {"a shot", kFlyingBiterShotClass, false},
                 {"another class", 500, true}};
    for (const Case& c : cases) {
        BiterSpitterRig r;
        r.risen();
        r.hit_from(1, 3, c.attacker, 5.0f);
        r.tick();
        EXPECT_EQ(r.moby(1).damage_slot, 255) << c.name;
        EXPECT_EQ(r.gone(1), c.hurt) << "it bursts on the tick of the hit: " << c.name;
        EXPECT_EQ(r.f32(fsp::kHealth) < 1.0f, c.hurt) << c.name;
        EXPECT_EQ(r.u8(fsp::kFlashByte), c.hurt ? 240 : 0) << c.name;
    }
}

// Told to sink (state 5), it goes down in 60 ticks, turns back to its base
// heading and is buried again with its request cleared.
// A hit that survives flashes 100 for reaction steps 9 and 10 (the heaviest
// weight), 200 for steps 3 to 8; steps 1 and 2 (the lightest weight) burst
// it whatever health remains.
TEST(FlyingBiterSpitter, TheHitsStepSetsTheFlashOrBurstsIt) {
    struct Case {
        const char* name;
        uint8_t weight;
        uint8_t flash;
        bool burst;
    } cases[] = {{"heavy", 3, 100, false}, {"middle", 2, 200, false}, {"light", 0, 240, true}};
    for (const Case& c : cases) {
        BiterSpitterRig r;
        r.risen();
        fst::set_pvar_f32(r.ctx.table, 1, fsp::kHealth, 100.0f);
        pvar_write_u8(r.ctx.table, 1, fsp::kHealth + 8, c.weight);
        r.hit_from(1, 3, 500, 0.25f);
        r.tick();
        EXPECT_EQ(r.u8(fsp::kFlashByte), c.flash) << c.name;
        EXPECT_EQ(r.gone(1), c.burst) << c.name;
        EXPECT_GT(r.f32(fsp::kHealth), 99.0f) << c.name;
    }
}

TEST(FlyingBiterSpitter, ItSinksBackToBuried) {
    BiterSpitterRig r;
    r.spitter(1, 120, 120, 8, false, 4, 0);
    r.tick();
    pvar_write_u16(r.ctx.table, 1, fsp::kEmerge, 1);
    for (int k = 0; k < 62; ++k) r.tick();
    ASSERT_EQ(r.moby(1).state, 3);
    fst::set_pvar_f32(r.ctx.table, 1, fsp::kSweep, 1.0f);
    r.moby(1).state = 5;
    int buried_at = 0;
    float last = r.z();
    for (int k = 1; k <= 70 && buried_at == 0; ++k) {
        r.tick();
        EXPECT_LE(r.z(), last) << k;
        last = r.z();
        if (r.moby(1).state == 1) buried_at = k;
    }
    EXPECT_EQ(buried_at, 60);
    EXPECT_NEAR(r.z(), 8.0f - 0.7f, 1e-6f);
    EXPECT_EQ(fst::f(r.moby(1).rotation.z), 0.0f);
    EXPECT_EQ(r.u16(fsp::kEmerge), 0);
    EXPECT_EQ(r.u16(fsp::kSpitCount), 4);
    EXPECT_EQ(r.moby(1).kept_in_grid, 0);
    EXPECT_EQ(r.moby(1).flags & moby_flag::kCollected, 0);
}

TEST(FlyingBiterRider, ItTumblesAndBurstsOnLandingOrFallsAway) {
    BiterSpitterRig r;
    r.rider(2, 120, 120, 12, {0.05f, 0.0f, 0.05f});
    r.moby(2).rotation.x = fst::w(3.1f);
    flying_biter_rider_update(r.ctx, 2);
    EXPECT_FLOAT_EQ(fst::f(r.moby(2).rotation.x), (3.1f + 0.072722055f - kSpitterTestPi) - kSpitterTestPi);
    EXPECT_FLOAT_EQ(fst::f(r.moby(2).rotation.y), 0.072722055f);
    int landed_at = 0;
    for (int k = 2; k <= 400 && landed_at == 0; ++k) {
        r.ctx.frame = static_cast<uint64_t>(k);
        flying_biter_rider_update(r.ctx, 2);
        if (r.gone(2)) landed_at = k;
    }
    EXPECT_GT(landed_at, 10) << "it burst on the floor at 8";
    EXPECT_GT(fst::f(r.moby(2).position.z), 7.0f);

    // Over the void it falls below 5 and is removed without a landing.
    BiterSpitterRig v;
    v.rider(2, 30, 30, 6, {0.0f, 0.0f, 0.0f});
    int fell_at = 0;
    for (int k = 1; k <= 200 && fell_at == 0; ++k) {
        flying_biter_rider_update(v.ctx, 2);
        if (v.gone(2)) fell_at = k;
    }
    EXPECT_GT(fell_at, 0);
    EXPECT_LT(fst::f(v.moby(2).position.z), 5.0f);
}

TEST(FlyingBiterSpitter, TheRowsLeaveTheStandIn) {
    const auto routines = unit_routines();
    int seen = 0;
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name == "U440 30") {
            EXPECT_EQ(routines[i], &flying_biter_spitter_update);
            ++seen;
        }
        if (kUnitRows[i].name == "1371 rider") {
            EXPECT_EQ(routines[i], &flying_biter_rider_update);
            ++seen;
        }
    }
    EXPECT_EQ(seen, 2);
}

// ---- The headless runs --------------------------------------------------------------

// A buried spitter told to emerge at tick 10; the hero walks into its
// sensing cuboid at tick 150 and out at 400; at 700 it is told to sink over
// 60 ticks.
struct BiterSpitterRun : BiterSpitterRig {
    BiterSpitterRun() {
        spitter(1, 120, 120, 8, false, 30, 0);
        ctx.seed = 0x30A7u;
    }
    void run_tick(uint64_t t) {
        ctx.frame = t + 1;
        if (t == 10) {
            pvar_write_u16(ctx.table, 1, fsp::kEmerge, 1);
            pvar_write_u32(ctx.table, 1, fsp::kEmergeDelay, 5);
        }
        if (t == 150) hero_at(140, 140);
        if (t == 400) hero_at(300, 300);
        if (t == 700 && moby(1).state == 3) {
            moby(1).state = 5;
            pvar_write_u16(ctx.table, 1, fsp::kCount, 60);
        }
        if (!gone(1)) {
            flying_biter_spitter_update(ctx, 1);
            if (!gone(1)) moby_anim_advance(ctx, 1);
        }
    }
};

void biter_spitter_run_digest(Digest& d, const std::unique_ptr<BiterSpitterRun>& f) {
    for (uint64_t i = 0; i < f->ctx.table.size(); ++i) {
        const MobyRecord& m = f->ctx.table[i];
        if (i != 1 && m.class_id != kFlyingBiterShotClass) continue;
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.kept_in_grid, m.colour,
              m.anim.speed);
    }
    d.add(f->ctx.seed);
}

// A rider thrown from 12 up along +x, tumbling until it bursts on the floor.
struct BiterRiderRun : BiterSpitterRig {
    BiterRiderRun() { rider(2, 100, 120, 12, {0.06f, 0.01f, 0.08f}); }
    void run_tick(uint64_t t) {
        ctx.frame = t + 1;
        if (!gone(2)) flying_biter_rider_update(ctx, 2);
    }
};

void biter_rider_run_digest(Digest& d, const std::unique_ptr<BiterRiderRun>& f) {
    const MobyRecord& m = f->ctx.table[2];
    d.add(m.position, m.rotation, m.pvars, m.state, m.flags, f->gone(2), f->ctx.seed);
    // The burst: its shake, its event and what it spawned.
    d.add(f->game().shake_requests.size(), f->game().moby_events.size());
    uint64_t live = 0;
    for (uint64_t i = 0; i < f->ctx.table.size(); ++i) live += f->gone(i) ? 0 : 1;
    d.add(live);
}

const test::GoldenDigests kSpitterGoldens[] = {
    {"SpitterRisesSpitsAndSinks", 900, 0x6a55004b62c9231d,
     {0x2f235016a6d975fd, 0xb13ac92ee96b10da, 0xd9a89eb912bf8190, 0xa8a25adf8be6345e, 0xb602f853c44e116a,
      0x1453665689226dae, 0x5eca8b91e30d59b9, 0xcff78935336378ea, 0xdd118b2d0f87b21e, 0xc2928b6514fe02c3,
      0x9343ee49669a67e4, 0x29af9fd5e6afc40d, 0x510c77c236a2d1f9, 0x7d90cf7f3c7cab34, 0x7d90cf7f3c7cab34,
      0x7d90cf7f3c7cab34}},
    {"RiderThrownAndBursting", 120, 0xff365d37d3713405, {0x8e58d2dc17d6a312, 0x57f0106c8b17a0f4, 0x57f0106c8b17a0f4}},
};

TEST(FlyingBiterSpitterHeadless, ASpitterRisesSpitsAndSinksAsPinned) {
    auto build = [] { return std::make_unique<BiterSpitterRun>(); };
    auto step = [](std::unique_ptr<BiterSpitterRun>& f, uint64_t t) { f->run_tick(t); };
    const auto digests = test::run_headless(build, step, biter_spitter_run_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, step, biter_spitter_run_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kSpitterGoldens, "SpitterRisesSpitsAndSinks", digests));
    BiterSpitterRun f;
    std::array<int, 8> seen{};
    int most_shots = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        f.run_tick(t);
        if (!f.gone(1) && f.moby(1).state < seen.size()) ++seen[f.moby(1).state];
        most_shots = std::max(most_shots, f.shots());
    }
    for (size_t s : {1u, 2u, 3u, 4u, 5u}) EXPECT_GT(seen[s], 0) << s;
    EXPECT_GT(most_shots, 0);
    EXPECT_EQ(f.moby(1).state, 1) << "buried again";
}

TEST(FlyingBiterRiderHeadless, ARiderThrownAndBurstingAsPinned) {
    auto build = [] { return std::make_unique<BiterRiderRun>(); };
    auto step = [](std::unique_ptr<BiterRiderRun>& f, uint64_t t) { f->run_tick(t); };
    const auto digests = test::run_headless(build, step, biter_rider_run_digest, 120);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, step, biter_rider_run_digest, 120)));
    EXPECT_TRUE(test::matches_golden(kSpitterGoldens, "RiderThrownAndBursting", digests));
    BiterRiderRun f;
    uint64_t burst_at = 0;
    for (uint64_t t = 0; t < 120 && burst_at == 0; ++t) {
        f.run_tick(t);
        if (f.gone(2)) burst_at = t;
    }
    EXPECT_GT(burst_at, 20u) << "it flew first";
    bool sounded = false;
    for (const MobyEvent& e : f.game().moby_events) sounded = sounded || (e.slot == 2 && e.sound == 0);
    EXPECT_TRUE(sounded) << "the burst's sound 0 from the rider";
    EXPECT_GT(fst::f(f.moby(2).position.z), 7.0f) << "on the floor at 8, not fallen away";
}

}  // namespace
}  // namespace qz::game
