// The level-18 boss's frame: the block it needs and grows, the order of its
// steps and the states that have none, the target handed to them, the health
// published every tick under its key, the position rebuilt with the bob, the
// glow colour against a plain model, the glow points and the glow request of
// a drawn boss, child B's head scale, the shadow probe, the row published past
// stage 1, and a headless run, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vbp = vuduza_boss_pvar;
using test::kZideva2BossRow;
using test::kZideva2ChildARow;
using test::kZideva2ChildBRow;

// The registry row of the routine the boss queues while it is drawn. The boss's own routine is at
// 275, just before it.
constexpr uint16_t kVuduzaBossGlowRow = 276;  // "U564 1422 glow"

// Runs the whole frame with recording steps in place of the boss's behaviour. Each step is noted
// as text in order, and answer is what the state step returns, so a test can look at the frame's
// own work alone.
struct VuduzaBossRig {
    test::Zideva2Arena arena;
    test::RecordingBossSteps steps;
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row = kZideva2BossRow) { return arena.m(row); }
    float f32(uint64_t at) { return pvar_read_word(t(), kZideva2BossRow, at).to_host(); }
    uint32_t u32(uint64_t at) { return pvar_read_u32(t(), kZideva2BossRow, at); }
    void set(uint64_t at, uint32_t v) { pvar_write_u32(t(), kZideva2BossRow, at, v); }
    void set_f(uint64_t at, float v) { pvar_write_f32(t(), kZideva2BossRow, at, Ps2Float::from_host(v)); }
    void tick() {
        // As the context is made before the counter goes up, a frame number written by this tick
        // equals the counter minus 1 afterwards.
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_boss_frame(ctx, kZideva2BossRow, steps);
    }
    GameState& game() { return arena.level.game; }
    std::vector<uint8_t> glow_point_bytes() {
        const auto& p = m().pvars;
        // Twelve points of 16 bytes each. The bytes are copied, so they outlive a later growth of
        // the block; the block must already be long enough to hold them.
        return {p.begin() + vbp::kGlowPoints, p.begin() + vbp::kGlowPoints + 192};
    }
};

// ---- Block, steps and states ----------------------------------------------------------

TEST(VuduzaBoss, BlockUnder1088BytesIsLeftAloneAndShorterBlocksGrowTo1284) {
    // block is the size before the tick and after the size expected once it has run.
    struct Case {
        size_t block;
        size_t after;
        bool runs;
    };
    // 1088 is the least size that runs and 1284 the size that shorter blocks are grown to. A block
    // of 1400 is neither cut nor grown.
    const Case cases[] = {{1087, 1087, false}, {1088, 1284, true}, {1200, 1284, true}, {1284, 1284, true},
                          {1400, 1400, true}};
    for (const Case& c : cases) {
        VuduzaBossRig r;
        r.m().pvars.resize(c.block, 0);
        const Ps2Vec before = r.m().position;
        r.tick();
        EXPECT_EQ(r.m().pvars.size(), c.after) << c.block;
        EXPECT_EQ(!r.steps.calls.empty(), c.runs) << c.block;
        // The one entry is the published health, which comes late in the frame, so it also shows
        // that the tick ran to its end.
        EXPECT_EQ(r.game().event_log.entries.size(), c.runs ? 1u : 0u) << c.block;
        if (!c.runs) { EXPECT_EQ(r.m().position, before) << c.block << ": never moves"; }
    }
}

TEST(VuduzaBoss, StepsRunInOrderAndStatesWithoutBehaviourAnswerTrueUnseen) {
    struct Case {
        uint8_t state;
        bool has_steps;
    };
    // The states sit on both sides of each gap: 6, 22 to 25 and everything tried from 28 up have
    // no step, while their neighbours do.
    const Case cases[] = {{0, true},   {1, true},   {5, true},   {6, false},  {7, true},   {12, true},
                          {21, true},  {22, false}, {24, false}, {25, false}, {26, true},  {27, true},
                          {28, false}, {127, false}, {255, false}};
    for (const Case& c : cases) {
        VuduzaBossRig r;
        r.m().state = c.state;
        // With every state step answering false, a tick that still reaches the camera can only be
        // one whose state has no step.
        r.steps.answer = false;
        r.tick();
        // The fall and hit steps come first whatever the state. The word none in the state's text
        // means that it was handed no target.
        std::vector<std::string> want{"fall", "hit"};
        if (c.has_steps) want.push_back("state " + std::to_string(c.state) + " none");
        if (!c.has_steps) want.push_back("camera");
        EXPECT_EQ(r.steps.calls, want) << int(c.state);
        // A state that answers false ends the tick: nothing published, no camera.
        EXPECT_EQ(r.game().event_log.entries.size(), c.has_steps ? 0u : 1u) << int(c.state);
    }
    // The routine table's built steps run state 12 to the end of the frame:
    // the camera step shows the health (a value and a descriptor record),
    // then the frame publishes the value.
    VuduzaBossRig s;
    s.m().state = 12;
    ServicesContext ctx = s.arena.context();
    // Goes through the routine table, so the real steps run here and not the recording ones.
    unit_routines()[275](ctx, kZideva2BossRow);
    EXPECT_EQ(s.game().event_log.entries.size(), 3u);
    EXPECT_EQ(s.m().state, 12);
}

TEST(VuduzaBoss, TargetIsValidForARowInTheTableWhateverItsState) {
    struct Case {
        uint32_t ref;
        const char* want;
    };
    // Used only to learn the size of the table, on which the edge cases depend.
    VuduzaBossRig probe;
    const uint32_t count = static_cast<uint32_t>(probe.t().size());
    // Held in a named string because the cases keep only a pointer to its text.
    const std::string last = "state 12 valid " + std::to_string(count - 1);
    // A reference is the row plus 1, with 0 for none. So 1 is row 0, count is the last row, and
    // count + 1 is the first value past the table.
    const Case cases[] = {{0, "state 12 none"}, {1, "state 12 valid 0"}, {count, last.c_str()},
                          {count + 1, "state 12 none"}, {0xFFFFFFFFu, "state 12 none"}};
    for (const Case& c : cases) {
        VuduzaBossRig r;
        // The last row is put in state 255, and a reference to it must still be valid: only the
        // range is checked.
        r.t().records.back().state = 255;
        r.set(vbp::kTargetRef, c.ref);
        r.tick();
        // Fall, hit, state and camera. The check stops the test here because the next line reads
        // the third entry.
        ASSERT_EQ(r.steps.calls.size(), 4u);
        EXPECT_EQ(r.steps.calls[2], c.want) << c.ref;
    }
}

// ---- Health, position, bob and glow -------------------------------------------------------

TEST(VuduzaBoss, HealthIsPublishedEveryTickUnderItsSpawnIdOrRow) {
    struct Case {
        int16_t spawn_id;
        uint8_t drawn;
        uint32_t key;
    };
    // The key has the spawn id in its high half and 876 in the low half: 40 gives 2622316. A
    // negative id is replaced by the row with 0x8000 set, which no spawn id from 0 to 32767 can
    // equal. Whether the boss is drawn makes no difference.
    const Case cases[] = {
        {40, 1, (40u << 16) + 876},
        {0, 0, 876},
        {-1, 1, ((kZideva2BossRow | 0x8000u) << 16) + 876},
        {-300, 0, ((kZideva2BossRow | 0x8000u) << 16) + 876},
    };
    for (const Case& c : cases) {
        VuduzaBossRig r;
        r.m().spawn_id = c.spawn_id;
        r.m().always_active = c.drawn;
        r.set(vbp::kHealthInt, 297);
        r.tick();
        ASSERT_EQ(r.game().event_log.entries.size(), 1u) << c.spawn_id;
        const EventLogEntry& e = r.game().event_log.entries.back();
        EXPECT_EQ(e.kind, 5u);
        EXPECT_EQ(e.payload[0], c.key) << c.spawn_id;
        EXPECT_EQ(e.payload[1], 297u);
    }
    VuduzaBossRig r;
    r.m().always_active = 0;
    // Each tick adds one entry, numbered 0 to 1029. With 1024 kept, 0 to 5 are gone and the oldest
    // left is 6.
    for (int i = 0; i < 1030; ++i) r.tick();
    EXPECT_EQ(r.game().event_log.entries.size(), 1024u) << "the newest 1,024 kept";
    EXPECT_EQ(r.game().event_log.entries.front().sequence, 6u);
}

TEST(VuduzaBoss, PositionIsTheBasePointPlusTheBobAndThePhaseWrapsOnce) {
    struct Case {
        float phase;
        float bias;
    };
    const Case cases[] = {{0.0f, 0.0f}, {3.1f, 0.0f}, {-1.0f, 0.4f}, {1.5707964f, -0.2f}};
    for (const Case& c : cases) {
        VuduzaBossRig r;
        r.set_f(vbp::kBobPhase, c.phase);
        r.set_f(vbp::kBobBias, c.bias);
        r.set_f(vbp::kBobHeight, 0.01f);
        r.set_f(vbp::kBobSpeed, 0.002f);
        // A height far from the base, so that a position built on the old one instead of the base
        // would stand out.
        r.m().position.z = Ps2Float::from_host(99.0f);
        r.tick();
        // Model: the phase one step on, folded by two steps of pi.
        float p = c.phase + 0.05235988f;
        // Pi is taken off twice, not two pi once, because the phase is compared for exact equality
        // and the rounding has to match. Only the upper end needs folding, as the phase only
        // rises.
        if (p >= 3.1415927f) p = (p - 3.1415927f) - 3.1415927f;
        EXPECT_EQ(r.f32(vbp::kBobPhase), p) << c.phase;
        // The height's easing is not modelled. Its change is bounded by the top speed, and the
        // height read back is then used to check the position exactly.
        const float height = r.f32(vbp::kBobHeight);
        // The height moved from 0.01 by at most the top speed.
        EXPECT_LE(std::fabs(height - 0.01f), 0.06666667f + 1e-7f) << c.phase;
        EXPECT_EQ(r.m().position.x.to_host(), 110.0f);
        EXPECT_EQ(r.m().position.z.to_host(), 30.0f + height) << c.phase << ": base z + height";
        EXPECT_EQ(r.f32(vbp::kBobBias), 0.0f) << "the bias lasts one tick";
    }
    VuduzaBossRig w;
    w.set_f(vbp::kBobPhase, 3.1f);
    w.tick();
    EXPECT_NEAR(w.f32(vbp::kBobPhase), -3.1308258f, 1e-6f) << "3.1 wraps to about -3.13";
}

TEST(VuduzaBoss, GlowColourFollowsItsPhaseAsThePlainModelSays) {
    // The set includes a phase that wraps on this step, 3.1, one close to the lower end, and a
    // NaN.
    const float phases[] = {0.0f, 1.0f, -1.5f, 2.0f, 3.1f, -3.14f, NAN};
    for (const float start : phases) {
        VuduzaBossRig r;
        r.set_f(vbp::kGlowPhase, start);
        r.tick();
        // The step is two pi / 108, so the glow has a cycle of 108 ticks, not the bob's 120.
        float p = start + 0.058177646f;
        if (p >= 3.1415927f || p != p) p = (p - 3.1415927f) - 3.1415927f;
        const float e = host::sin_f32(p) * 0.5f + 0.5f;
        // Drops the fraction and keeps the low byte. NaN is caught first, because converting it to
        // an integer is undefined in C++; a NaN phase thus gives a colour of all zeros.
        auto trunc_byte = [](float v) -> uint32_t {
            if (v != v) return 0;
            return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu;
        };
        // Alpha runs between 28 and 48 and the grey level between 57 and 200, both lowest when e
        // is 1. From phase 0, e is about 0.529, which gives alpha 37 and grey 124.
        const uint32_t alpha = trunc_byte(28.0f * e + 48.0f * (1.0f - e));
        const uint32_t k = trunc_byte(57.0f * e + 200.0f * (1.0f - e));
        const std::array<uint8_t, 4> colour{uint8_t(k), uint8_t(k), uint8_t(k), uint8_t(alpha)};
        EXPECT_EQ(r.m().colour, colour) << start;
        // The glow colour is the same grey with its first and third bytes cut to a third. From
        // phase 0 the bytes are 41, 124, 41 and 37, so the word is 0x25297C29.
        EXPECT_EQ(r.u32(vbp::kGlowColour), (k / 3) | k << 8 | (k / 3) << 16 | alpha << 24) << start;
        if (start == 0.0f) { EXPECT_EQ(alpha, 37u) << "e just above one half"; }
    }
}

// ---- Drawn and not drawn ------------------------------------------------------------------

TEST(VuduzaBoss, GlowPointsAndRequestOnlyWhileDrawn) {
    // child_a tells whether child A is still there, and points how far into the twelve slots the
    // boss writes.
    struct Case {
        const char* what;
        uint8_t drawn;
        uint8_t sequence;
        bool child_a;
        size_t points;
    };
    // Sequences 11 to 13 give twelve points and those on either side, 10 and 14, give ten. Child A
    // counts as gone at state 253 but not at 252, and its absence does not change the number of
    // points.
    const Case cases[] = {
        {"hidden", 0, 12, true, 0},
        {"sequence 12: the mouth points too", 1, 12, true, 12},
        {"sequence 11", 1, 11, true, 12},
        {"sequence 13", 1, 13, false, 12},
        {"sequence 13, child A in state 252", 1, 13, true, 12},
        {"sequence 14", 1, 14, true, 10},
        {"sequence 10, child A gone", 1, 10, false, 10},
    };
    for (const Case& c : cases) {
        VuduzaBossRig r;
        r.m().always_active = c.drawn;
        r.m().anim.target_sequence = c.sequence;
        if (!c.child_a) r.m(kZideva2ChildARow).state = 253;
        if (c.child_a && c.sequence == 13) r.m(kZideva2ChildARow).state = 252;
        // A place unlike the boss's, so the first point tells which moby it came from. Without
        // class data a joint falls back to the moby's position.
        r.m(kZideva2ChildARow).position = {Ps2Float::from_host(5.0f), Ps2Float::from_host(6.0f),
                                           Ps2Float::from_host(7.0f), Ps2Float::from_host(1.0f)};
        // Old values in the clock here and in the extra flag below. A hidden boss must leave both
        // alone, and a drawn one must overwrite them.
        r.game().console_globals[0x15f5cc] = 77;
        r.set(vbp::kGlowExtra, 9);
        r.tick();
        const auto bytes = r.glow_point_bytes();
        size_t written = 0;
        for (size_t j = 0; j < 12; ++j) {
            // The count is the last slot whose w is not 0, plus 1. Zero points at the front, as
            // when child A is gone, therefore do not lower it.
            const Ps2Vec v = pvar_read_vec4(r.t(), kZideva2BossRow, vbp::kGlowPoints + 16 * j);
            if (v.w.to_host() != 0.0f) written = j + 1;
        }
        EXPECT_EQ(written, c.points) << c.what;
        const auto& calls = r.game().deferred.calls;
        if (c.points == 0) {
            EXPECT_TRUE(calls.empty()) << c.what;
            EXPECT_EQ(r.game().console_globals[0x15f5cc], 77u) << c.what;
            EXPECT_EQ(r.u32(vbp::kGlowExtra), 9u) << c.what;
            EXPECT_EQ(r.m().colour[0], r.m().colour[1]) << c.what << ": the colour is rebuilt anyway";
            EXPECT_NE(r.m().colour[3], 0) << c.what;
            continue;
        }
        EXPECT_EQ(r.u32(vbp::kGlowExtra), c.points == 12 ? 1u : 0u) << c.what;
        EXPECT_EQ(r.game().console_globals[0x15f5cc], r.arena.frame - 1) << c.what;
        // The check stops the test here, because the first call is read next.
        ASSERT_EQ(calls.size(), 1u) << c.what;
        // The request word has the registry row in its high half and 8 in the low half: 276 and 8
        // make 0x01140008. The boss's row goes with it.
        EXPECT_EQ(calls[0], deferred_call_of(uint32_t{kVuduzaBossGlowRow} << 16 | 8, kZideva2BossRow)) << c.what;
        const Ps2Vec first = pvar_read_vec4(r.t(), kZideva2BossRow, vbp::kGlowPoints);
        EXPECT_EQ(first.x.to_host(), c.child_a ? 5.0f : 0.0f) << c.what << ": child A's joint or zero";
        const Ps2Vec body = pvar_read_vec4(r.t(), kZideva2BossRow, vbp::kGlowPoints + 16 * (c.points - 1));
        // The last point written comes from the boss itself, whether that is slot 9 or slot 11.
        EXPECT_EQ(body.x, r.m().position.x) << c.what << ": the boss's joints (its position without class data)";
    }
    EXPECT_EQ(unit_registry()[kVuduzaBossGlowRow].name, "U564 1422 glow");
}

TEST(VuduzaBoss, AFullCallQueueTakesNoGlowRequest) {
    VuduzaBossRig r;
    // 64 calls fill the queue. The request is then dropped: nothing already queued is pushed out,
    // and the queue does not grow.
    r.game().deferred.calls.assign(64, DeferredCall{});
    r.tick();
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
    EXPECT_EQ(r.u32(vbp::kGlowExtra), 0u);
    EXPECT_EQ(r.game().console_globals[0x15f5cc], 1u) << "the clock is written first";
}

TEST(VuduzaBoss, RowPublishedPastStageOne) {
    const struct {
        int32_t stage;
        bool published;
    } cases[] = {{0, false}, {1, false}, {2, true}, {5, true}, {-3, false}};
    // The stage is compared as a signed number. Read as unsigned, -3 would be huge and count as
    // past stage 1.
    for (const auto& c : cases) {
        VuduzaBossRig r;
        r.set(vbp::kStage, static_cast<uint32_t>(c.stage));
        r.tick();
        EXPECT_EQ(r.game().console_globals.contains(0x13f928), c.published) << c.stage;
        // The row is published plus 1, the same form as the target reference, where 0 means none.
        if (c.published) { EXPECT_EQ(r.game().console_globals[0x13f928], kZideva2BossRow + 1); }
    }
}

TEST(VuduzaBoss, ChildBHeadScaleFollowsTheSwitchWhileChildBIsLive) {
    struct Case {
        uint8_t child_state;
        uint8_t switch_on;
        bool scaled;
    };
    // Child B is live up to state 127 and not from 128. That is stricter than for child A, which
    // still gives its glow point in state 252.
    const Case cases[] = {{0, 1, true}, {0, 0, false}, {127, 1, true}, {128, 1, false}, {253, 1, false}};
    for (const Case& c : cases) {
        VuduzaBossRig r;
        r.m(kZideva2ChildBRow).state = c.child_state;
        r.game().manipulators_enabled = c.switch_on;
        r.tick();
        EXPECT_EQ(!r.m(kZideva2ChildBRow).manipulators.empty(), c.scaled)
            << int(c.child_state) << " " << int(c.switch_on);
        // The scale is kept in the boss's block, 32 bytes into the manipulator's data, although
        // the manipulator is attached to child B.
        if (c.scaled) { EXPECT_EQ(r.f32(vbp::kChildScaleManip + 32), 2.5f); }
    }
    // Two ticks on the same boss, first on and then off. The cases above start without a
    // manipulator, so only this one shows that an attached one is taken away.
    VuduzaBossRig off;
    off.game().manipulators_enabled = 1;
    off.tick();
    off.game().manipulators_enabled = 0;
    off.tick();
    EXPECT_TRUE(off.m(kZideva2ChildBRow).manipulators.empty()) << "switched off: removed";
}

TEST(VuduzaBoss, ShadowByteNearTheViewWhileDrawn) {
    struct Case {
        float view_x;
        uint8_t drawn;
        uint8_t shadow;
    };
    // The boss is at x 110 and the view differs only in x, so the distances are 31.9 and 32.1, on
    // either side of a limit of 32. Being near is not enough: the hidden boss at distance 10 also
    // gets 0.
    const Case cases[] = {{120.0f, 1, 26}, {141.9f, 1, 26}, {142.1f, 1, 0}, {120.0f, 0, 0}};
    for (const Case& c : cases) {
        VuduzaBossRig r;
        r.m().always_active = c.drawn;
        r.arena.level.view_position = {Ps2Float::from_host(c.view_x), Ps2Float::from_host(100.0f),
                                       Ps2Float::from_host(30.0f), Ps2Float::from_host(1.0f)};
        r.tick();
        EXPECT_EQ(r.m().shadow_byte, c.shadow) << c.view_x << " " << int(c.drawn);
    }
}

// ---- Headless -------------------------------------------------------------------------------

// The boss's frame on steps that do nothing (the recording fake), drawn,
// for 600 ticks; at
// tick 200 it is hidden, at 400 drawn again, sequence 12 from 300, past
// stage 1 from 450; child B's head scaled from 100 to 500.
struct VuduzaBossFrameRun {
    test::Zideva2Arena arena;
    test::RecordingBossSteps steps;
    std::vector<DeferredCall> queued;
    // The changes are made before the frame runs, so each takes effect on the tick named. The
    // stretches overlap: sequence 12 is set while the boss is hidden and first shows in the glow
    // points at tick 400.
    void tick(uint64_t t) {
        MobyRecord& m = arena.m();
        if (t == 100) arena.level.game.manipulators_enabled = 1;
        if (t == 500) arena.level.game.manipulators_enabled = 0;
        if (t == 200) m.always_active = 0;
        if (t == 400) m.always_active = 1;
        if (t == 300) m.anim.target_sequence = 12;
        if (t == 450) pvar_write_u32(arena.level.table, kZideva2BossRow, vbp::kStage, 2);
        ServicesContext ctx = arena.context();
        ++arena.frame;
        steps.calls.clear();
        vuduza_boss_frame(ctx, kZideva2BossRow, steps);
        // Saved for the digest and cleared so that the queue never reaches its limit of 64, after
        // which glow requests would be dropped.
        queued = arena.level.game.deferred.calls;
        arena.level.game.deferred.calls.clear();
    }
};

void vuduza_boss_frame_digest(Digest& d, const std::unique_ptr<VuduzaBossFrameRun>& r) {
    const test::MobyRunLevel& l = r->arena.level;
    for (const MobyRecord& m : l.table.records) {
        // The shadow byte is taken in here, and so is the number of manipulators below, because
        // the frame sets both of them.
        d.add(m.state, m.position, m.colour, m.shadow_byte, m.pvars);
        d.add(static_cast<uint64_t>(m.manipulators.size()));
    }
    for (const DeferredCall& c : r->queued) d.add(c.kind, c.byte, c.value, c.argument);
    d.add(static_cast<uint64_t>(l.game.event_log.entries.size()));
    // The log's entries go in whole, since publishing the health is part of what this run pins.
    // Nothing is dropped from the log: 600 entries stay under the 1024 it keeps.
    for (const EventLogEntry& e : l.game.event_log.entries) d.add(e.sequence, e.kind, e.value, e.payload);
    for (const auto& [k, v] : l.game.console_globals) d.add(k, v);
    d.add(l.seed);
}

// Pinned results for this run under its own name. They depend on the script and on the digest's
// fields as well as on the frame, so a wanted change to any of these needs new values.
const test::GoldenDigests kVuduzaBossFrameGoldens[] = {
    {"VuduzaBossFrame", 600, 0xe11019bb967eaad0,
     {0x6ba5ab37386df3e9, 0x67c80808e6db78d5, 0x980697c0011e9ca8, 0x1c57da75f4a24139, 0x0e02682cd0a6ea01,
      0xbd7da03f45fa2ca2, 0xc1fb28ce306adce1, 0xe0ed60ee843bc7ad, 0xccf61ba2e67d392a, 0xb9039279905419c2,
      0xc4886282831e73cd}},
};

TEST(VuduzaBossHeadless, FrameRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VuduzaBossFrameRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaBossFrameRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_boss_frame_digest, 600);
    // Comparing two fresh runs first tells an unsteady frame from one that is steady but no longer
    // gives the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_boss_frame_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVuduzaBossFrameGoldens, "VuduzaBossFrame", digests));
    // Guards against a frame that does nothing. The health entry of each tick and the moving bob
    // and glow phases should make nearly all the digests differ.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
