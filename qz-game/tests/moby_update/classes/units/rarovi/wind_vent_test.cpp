// The level-15 wind vent: its start-up (the push cleared, flag 4 added, on to
// state 3); its push across the heading at 2.5 units a second for headings
// all round (the quarter turn wrapped), the fourth word kept and the fan's
// speed; the moving-volume record written every tick in every state, with
// no turn; the short block; the registry row; a headless run of a turning
// vent, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/wind_vent.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rvt_p = rarovi_wind_vent_pvar;
namespace rvt_s = rarovi_wind_vent_state;
namespace rvt_h = creature_host;

constexpr uint64_t kRvtVent = 1;
// The record holds two four-word vectors 16 bytes apart: the turn first, then the shift, which the
// tests compare with the push.
constexpr uint64_t kRvtTurn = rvt_p::kRecord, kRvtShift = rvt_p::kRecord + 16;

// tick() calls the routine directly, so these tests do not depend on the registry, whose row is
// checked on its own.
struct RvtRig : test::RaroviArena {
    RvtRig() : RaroviArena(4) { wind_vent(kRvtVent, 30, 40, 8, 0.0f); }
    void tick() { rarovi_wind_vent_update(ctx, kRvtVent); }
    rvt_h::Vec4 at(uint64_t offset) { return rvt_h::pvar_vec(ctx.table, kRvtVent, offset); }
};

TEST(RaroviWindVent, StartsUpClearedFlaggedAndBlowingNextTick) {
    RvtRig r;
    rvt_h::set_pvar_vec(r.ctx.table, kRvtVent, rvt_p::kPush, {1, 2, 3, 4});
    // 0x101 has bits 0 and 8 set, so adding 4 must give 0x105; a plain store of 4 would lose both.
    // The push and the shift also start with non-zero words, so the zeros after the tick can only
    // come from a write.
    pvar_write_u32(r.ctx.table, kRvtVent, rvt_p::kFlags, 0x101);
    rvt_h::set_pvar_vec(r.ctx.table, kRvtVent, kRvtShift, {9, 9, 9, 9});
    const Ps2Float speed = r.moby(kRvtVent).anim.speed;
    r.tick();
    EXPECT_EQ(r.moby(kRvtVent).state, rvt_s::kBlowing);
    EXPECT_EQ(r.at(rvt_p::kPush), (rvt_h::Vec4{0, 0, 0, 0})) << "all four words";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRvtVent, rvt_p::kFlags), 0x105u) << "bit 4 added, the others kept";
    EXPECT_EQ(r.at(kRvtShift), (rvt_h::Vec4{0, 0, 0, 0})) << "the cleared push published";
    EXPECT_EQ(r.moby(kRvtVent).anim.speed, speed) << "the fan starts with the blowing";
    // This second tick is the first one in the blowing state, and only now does the fan's speed
    // change. Its bits are compared, so even a last-place rounding difference fails.
    r.tick();
    EXPECT_EQ(r.moby(kRvtVent).anim.speed.bits, 0x3FB1C71Du);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRvtVent, rvt_p::kFlags), 0x105u);
}

TEST(RaroviWindVent, BlowsAcrossItsHeadingAtTwoAndAHalfUnitsASecond) {
    const float quarter = 1.5707964f;
    // Headings above a quarter turn pass pi once the quarter is added: 1.6 gives 3.1708, which
    // wraps to -3.1124. The heading -1.5707964 gives 0, a push straight along x.
    const float cases[] = {0.0f, 0.5f, -0.5f, 1.5f, -1.5707964f, 1.6f, 3.0f, -3.1f};
    for (float heading : cases) {
        SCOPED_TRACE(heading);
        RvtRig r;
        // Start-up clears all four words of the push, so the 7.5 has to be written after this tick
        // or it would be lost.
        r.tick();
        rvt_h::set_pvar_f32(r.ctx.table, kRvtVent, rvt_p::kPush + 12, 7.5f);
        r.moby(kRvtVent).rotation.z = rvt_h::w(heading);
        r.tick();
        // A plain model: the push's direction is the heading turned a
        // quarter to the left, its length 2.5 / 60.
        const double a = double(heading) + double(quarter);
        const rvt_h::Vec4 push = r.at(rvt_p::kPush);
        // The model needs no wrap, because cosine and sine repeat every turn. 2.5 / 60 is about
        // 0.0417, where neighbouring floats lie 3.7e-9 apart, so 2e-8 allows about five steps of
        // rounding.
        EXPECT_NEAR(push[0], std::cos(a) * 2.5 / 60.0, 2e-8);
        EXPECT_NEAR(push[1], std::sin(a) * 2.5 / 60.0, 2e-8);
        EXPECT_EQ(push[2], 0.0f);
        EXPECT_EQ(push[3], 7.5f) << "the fourth word kept";
        EXPECT_EQ(r.at(kRvtShift), push) << "published on the same tick";
        EXPECT_EQ(r.at(kRvtTurn), (rvt_h::Vec4{0, 0, 0, 0})) << "no turn";
    }
}

TEST(RaroviWindVent, OtherStatesOnlyPublishThePushTheyHold) {
    // None of these is the start-up or the blowing state. The tick must leave the state, the push
    // and the animation alone and still write the record.
    for (uint8_t state : {uint8_t(1), uint8_t(2), uint8_t(4), uint8_t(9)}) {
        SCOPED_TRACE(int(state));
        RvtRig r;
        r.moby(kRvtVent).state = state;
        r.moby(kRvtVent).rotation = rvt_h::point(0.1f, 0.2f, 0.3f, 0);
        rvt_h::set_pvar_vec(r.ctx.table, kRvtVent, rvt_p::kPush, {0.5f, -0.25f, 0.125f, 1});
        const MobyRecord before = r.moby(kRvtVent);
        r.tick();
        EXPECT_EQ(r.moby(kRvtVent).state, state);
        EXPECT_EQ(r.moby(kRvtVent).anim, before.anim);
        EXPECT_EQ(r.at(rvt_p::kPush), (rvt_h::Vec4{0.5f, -0.25f, 0.125f, 1}));
        EXPECT_EQ(r.at(kRvtShift), (rvt_h::Vec4{0.5f, -0.25f, 0.125f, 1}));
        EXPECT_EQ(r.at(kRvtTurn), (rvt_h::Vec4{0, 0, 0, 0})) << "its rotation as both corners";
    }
}

TEST(RaroviWindVent, ABlockShorterThan160BytesDoesNothing) {
    RvtRig r;
    // One byte under the limit. Whole records are compared, so a partial write would fail too, and
    // one rig can serve both states because neither tick may change it.
    r.moby(kRvtVent).pvars.resize(159);
    for (uint8_t state : {rvt_s::kSetup, rvt_s::kBlowing}) {
        r.moby(kRvtVent).state = state;
        const MobyRecord before = r.moby(kRvtVent);
        r.tick();
        EXPECT_EQ(r.moby(kRvtVent), before) << int(state);
    }
}

TEST(RaroviWindVent, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U479"), &rarovi_wind_vent_update);
}

// ---- Headless ------------------------------------------------------------------------

// A vent for 240 ticks whose heading turns by 0.05 a tick, its fourth word
// changed at tick 100 and its state put back to 0 at tick 180.
struct RvtRun {
    RvtRig rig;
    void tick(uint64_t t) {
        MobyRecord& m = rig.moby(kRvtVent);
        // The heading reaches 2.0 at tick 100 and passes pi from tick 123 on (3.15), so the run
        // covers the wrapped quarter turn as well as headings beyond half a turn.
        m.rotation.z = rvt_h::w(-3.0f + 0.05f * float(t));
        if (t == 100) rvt_h::set_pvar_f32(rig.ctx.table, kRvtVent, rvt_p::kPush + 12, 2.0f);
        // Set before the update, so tick 180 is itself the start-up: the whole push is cleared,
        // with the 2.0 from tick 100, and blowing resumes on tick 181.
        if (t == 180) m.state = rvt_s::kSetup;
        rig.tick();
    }
};

void rvt_digest(Digest& d, const std::unique_ptr<RvtRun>& r) {
    const MobyRecord& m = r->rig.moby(kRvtVent);
    // The heading is not hashed itself; it shows through the push and the record in the pvars.
    d.add(m.state, m.anim.speed, m.pvars);
}

const test::GoldenDigests kRvtGoldens[] = {
    {"RaroviWindVent", 240, 0x0a449a9943a9c6f3,
     {0x3ded4298fe33f7cc, 0xe664548c983ce166, 0xae705f268a580673, 0xf2321f25ef7dc7aa, 0x52bb78f547ad40ef}},
};

TEST(RaroviWindVentHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RvtRun>(); };
    const auto tick = [](std::unique_ptr<RvtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rvt_digest, 240);
    // Comparing two fresh runs finds a run that does not repeat itself; the pinned values find one
    // that repeats but has changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rvt_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kRvtGoldens, "RaroviWindVent", digests));
    EXPECT_EQ(test::distinct_digests(digests), 240u);
}

}  // namespace
}  // namespace qz::game
