// The logger's path walk: the end of the walk at the last point (a path of
// one point ends it at once) with the idle or alert sequence by the sight
// range, the attack state that still takes the tick's step, the turn that
// ramps up from rest and never passes the point, the hand-over to the next
// point in the same tick, the point index without a point, a missing path,
// the step along the heading; and a headless walk, pinned.
#include "qz-game/src/moby_update/classes/units/dedaza/logger.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/dedaza_arena.hpp"

namespace qz::game {
namespace {

namespace lp = dedaza_logger_pvar;
namespace ls = dedaza_logger_state;

constexpr uint64_t kLoggerRow = 1, kLinkedRow = 2;
constexpr uint16_t kLinkedClass = test::kDedazaLoggerClass + 1;
constexpr int32_t kLoggerPath = 2;
constexpr float kFar = 20.0f;

Ps2Float lw(float v) { return Ps2Float::from_host(v); }

// The logger at (100, 100, 8) on the arena's floor facing +x in state 4,
// its linked moby in row 2, sight range 10, walking path 2.
struct LoggerRig : test::DedazaArena {
    uint64_t frame = 0;
    explicit LoggerRig(const std::vector<std::array<float, 2>>& points) : DedazaArena(6) {
        EXPECT_EQ(logger(kLoggerRow, 100, 100, points, static_cast<int64_t>(kLinkedRow), 10.0f), kLoggerPath);
    }
    void walk(float target = kFar) {
        ctx.frame = frame++;
        logger_walk_path(ctx, kLoggerRow, target);
    }
    MobyRecord& m() { return moby(kLoggerRow); }
    float x() { return m().position.x.to_host(); }
    float y() { return m().position.y.to_host(); }
    float heading() { return m().rotation.z.to_host(); }
    float turn() { return pvar_read_word(ctx.table, kLoggerRow, lp::kTurnStep).to_host(); }
    uint16_t point() { return pvar_read_u16(ctx.table, kLoggerRow, lp::kPoint); }
};

TEST(DedazaLogger, APathOfOnePointEndsTheWalkAtOnce) {
    struct Case {
        const char* what;
        float target;
        uint32_t notice;
        uint8_t aggravation;
        uint8_t sequence;
    };
    const Case cases[] = {
        {"beyond its sight: idle", 10.5f, 0, 0, 0},
        {"at its sight: alert", 10.0f, 0, 0, 13},
        {"within its sight", 8.0f, 0, 0, 13},
        {"a hit doubles the sight", 15.0f, 1, 0, 13},
        {"aggravation doubles the sight", 15.0f, 0, 3, 13},
        {"beyond even the doubled sight", 25.0f, 1, 3, 0},
    };
    for (const Case& c : cases) {
        LoggerRig r({{100.5f, 100.0f}});
        pvar_write_u32(r.ctx.table, kLoggerRow, lp::kHitNotice, c.notice);
        r.m().pvars[lp::kAggravation] = c.aggravation;
        r.walk(c.target);
        EXPECT_EQ(r.m().state, ls::kIdle) << c.what;
        EXPECT_EQ(r.point(), 1) << c.what;
        EXPECT_EQ(r.m().anim.target_sequence, c.sequence) << c.what;
        EXPECT_EQ(r.moby(kLinkedRow).anim.target_sequence, c.sequence) << c.what << ": the linked moby follows";
        EXPECT_EQ(r.x(), 100.0f) << c.what << ": no step";
        EXPECT_EQ(r.turn(), 0.0f) << c.what;
    }
}

TEST(DedazaLogger, ATargetWithin4_5SetsTheAttackStateAndStillSteps) {
    for (float target : {4.4f, 4.5f}) {
        LoggerRig r({{110.0f, 100.0f}});
        r.walk(target);
        const bool close = target < 4.5f;
        EXPECT_EQ(r.m().state, close ? ls::kAttack : ls::kWalking) << target;
        EXPECT_EQ(r.m().anim.target_sequence, close ? 4 : 3) << target;
        EXPECT_EQ(r.moby(kLinkedRow).anim.target_sequence, close ? 4 : 3) << target;
        if (close) {
            EXPECT_EQ(r.m().anim.next_frame, r.moby(kLinkedRow).anim.next_frame) << "the same start frame";
        }
        EXPECT_GT(r.x(), 100.09f) << target << ": the tick's step";
    }
}

TEST(DedazaLogger, WalkingStraightStepsATenthAlongItsHeading) {
    LoggerRig r({{110.0f, 100.0f}});
    for (int i = 1; i <= 5; ++i) {
        r.walk();
        EXPECT_NEAR(r.x(), 100.0f + 0.1f * static_cast<float>(i), 2e-5f) << i;
        EXPECT_EQ(r.y(), 100.0f) << i;
        EXPECT_EQ(r.turn(), 0.0f) << i;
    }
    EXPECT_EQ(r.m().position.z.to_host(), 8.0f);
}

// Facing away from its point the logger turns slowly at first: the turn step
// grows by at most 0.0035 a tick up to 3 degrees. The point straight behind
// lies at pi, which wraps to -pi: it turns clockwise.
TEST(DedazaLogger, TheTurnRampsUpFromRestToThreeDegrees) {
    LoggerRig r({{90.0f, 100.0f}});
    float model = 0.0f;
    float largest = 0.0f;
    for (int i = 0; i < 30; ++i) {
        const float before = r.heading();
        r.walk();
        if (i < 10) {
            model = model - 0.00174532947f * model + 0.00349065894f * -1.0f;
            EXPECT_EQ(r.turn(), model) << i;
        }
        EXPECT_LE(std::abs(r.turn()), 0.0523598827f) << i;
        EXPECT_LE(std::abs(r.turn() - (i == 0 ? 0.0f : largest * -1.0f)), 0.0035f) << i;
        EXPECT_EQ(r.heading(), before + r.turn()) << i;
        largest = std::abs(r.turn());
    }
    EXPECT_EQ(r.turn(), -0.0523598827f) << "held at the limit";
}

TEST(DedazaLogger, TheTurnNeverPassesThePoint) {
    LoggerRig r({{110.0f, 100.3f}});
    pvar_write_f32(r.ctx.table, kLoggerRow, lp::kTurnStep, lw(0.05f));
    r.walk();
    const float direction = host::atan2_f32(100.3f - 100.0f, 110.0f - 100.0f);
    EXPECT_EQ(r.turn(), direction) << "clamped to the angle left";
    EXPECT_EQ(r.heading(), direction);
    r.walk();
    EXPECT_LT(std::abs(r.turn()), 0.01f) << "on course: next to no turn";
}

TEST(DedazaLogger, AReachedPointHandsOverToTheNextInTheSameTick) {
    LoggerRig r({{100.5f, 100.0f}, {100.0f, 110.0f}});
    r.walk();
    EXPECT_EQ(r.point(), 1);
    EXPECT_EQ(r.m().state, ls::kWalking);
    EXPECT_EQ(r.turn(), 0.00349065894f) << "already toward (100, 110), to the left";
}

TEST(DedazaLogger, WithoutAPointItHeadsForTheOrigin) {
    for (uint16_t point : {uint16_t{0x8000}, uint16_t{0x8001}, uint16_t{2}, uint16_t{7}}) {
        LoggerRig r({{110.0f, 100.0f}, {120.0f, 100.0f}});
        pvar_write_u16(r.ctx.table, kLoggerRow, lp::kPoint, point);
        r.walk();
        EXPECT_EQ(r.turn(), -0.00349065894f) << point << ": toward (0, 0), down and to the right";
        EXPECT_EQ(r.point(), point) << point;
    }
    // Facing the origin exactly: no turn at all.
    LoggerRig r({{110.0f, 100.0f}});
    pvar_write_u16(r.ctx.table, kLoggerRow, lp::kPoint, 0x8000);
    r.m().rotation.z = lw(host::atan2_f32(-100.0f, -100.0f));
    r.walk();
    EXPECT_EQ(r.turn(), 0.0f);
}

TEST(DedazaLogger, WithoutAPathItOnlyPlaysItsSequences) {
    for (int32_t path : {-1, 3, 400}) {
        LoggerRig r({{110.0f, 100.0f}});
        pvar_write_u32(r.ctx.table, kLoggerRow, lp::kPath, static_cast<uint32_t>(path));
        r.walk(3.0f);
        EXPECT_EQ(r.x(), 100.0f) << path;
        EXPECT_EQ(r.heading(), 0.0f) << path;
        EXPECT_EQ(r.m().state, ls::kAttack) << path << ": the attack test comes first";
        EXPECT_EQ(r.m().anim.target_sequence, 4) << path;
    }
    // Linked to row 0, or past the table (no linked moby).
    LoggerRig first({{110.0f, 100.0f}});
    first.moby(0).class_id = kLinkedClass;
    pvar_write_u32(first.ctx.table, kLoggerRow, lp::kLinked, 1);
    first.walk();
    EXPECT_EQ(first.moby(0).anim.target_sequence, 3) << "row 0 follows";
    LoggerRig past({{110.0f, 100.0f}});
    pvar_write_u32(past.ctx.table, kLoggerRow, lp::kLinked, static_cast<uint32_t>(past.ctx.table.size() + 1));
    past.walk();
    EXPECT_EQ(past.m().anim.target_sequence, 3);
    LoggerRig unlinked({{110.0f, 100.0f}});
    pvar_write_u32(unlinked.ctx.table, kLoggerRow, lp::kLinked, 0);
    unlinked.walk();
    EXPECT_EQ(unlinked.m().anim.target_sequence, 3);
    EXPECT_EQ(unlinked.moby(kLinkedRow).anim.target_sequence, 0) << "0: no linked moby";
}

// The ground step keeps it out of the arena's wall (the plane y = 160):
// with its radius of 1.5 it never comes closer than that.
TEST(DedazaLogger, TheWallStopsIt) {
    LoggerRig r({{100.0f, 170.0f}});
    r.place(kLoggerRow, 100, 157, 8);
    r.m().rotation.z = lw(1.5707964f);
    float last = 0.0f;
    for (int i = 0; i < 60; ++i) {
        r.walk();
        last = r.y();
    }
    EXPECT_GT(last, 157.5f) << "it walked toward the wall";
    EXPECT_LE(last, 160.0f - 1.5f + 1e-3f) << "and stopped its radius short of it";
}

// ---- Headless ----------------------------------------------------------------------

// A walk round a square of 10 and back to the start, 600 ticks; the target
// comes within 4.5 from tick 250 to 259 and the attack lasts 20 ticks before
// the walk goes on (the caller's part, played here); a hit notice from tick
// 400 doubles the sight.
struct LoggerRun {
    LoggerRig rig{{{110, 100}, {110, 110}, {100, 110}, {100, 100}, {104, 104}}};
    int attack = 0;
    void tick(uint64_t t) {
        MobyRecord& m = rig.m();
        if (t == 400) pvar_write_u32(rig.ctx.table, kLoggerRow, lp::kHitNotice, 1);
        if (m.state == ls::kAttack && ++attack >= 20) {
            m.state = ls::kWalking;
            attack = 0;
        }
        const float target = t >= 250 && t < 260 ? 4.0f : 12.0f + static_cast<float>(t % 7);
        if (m.state == ls::kWalking) rig.walk(target);
    }
};

void logger_digest(Digest& d, const std::unique_ptr<LoggerRun>& r) {
    for (uint64_t row : {kLoggerRow, kLinkedRow}) {
        const MobyRecord& m = r->rig.moby(row);
        d.add(m.state, m.position, m.rotation, m.anim.target_sequence, m.anim.next_frame, m.pvars);
    }
}

const test::GoldenDigests kLoggerGoldens[] = {
    {"DedazaLoggerWalk", 600, 0x4456a1e053ec1d3a,
     {0xcf506eda8eb0c926, 0xad31dd53c556a270, 0x3e36afb553bab3cb, 0xebb09b07fe56fb07, 0x0cbbe6e029b7e549,
      0x5d69d3b545b0794f, 0x66f145cc830b5412, 0x0657c2f3a389267e, 0x8ee6db55225e8692, 0x4f0ce8a612cffd38,
      0x4f0ce8a612cffd38}},
};

TEST(DedazaLoggerHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<LoggerRun>(); };
    const auto tick = [](std::unique_ptr<LoggerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, logger_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, logger_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kLoggerGoldens, "DedazaLoggerWalk", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
    const auto last = build();
    for (uint64_t t = 0; t < 600; ++t) last->tick(t);
    EXPECT_EQ(last->rig.m().state, ls::kIdle) << "the walk ended at its last point";
}

}  // namespace
}  // namespace qz::game
