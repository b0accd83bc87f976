// The level-2 particle vent: each particle's record against a plain model
// of its draws (both emitters, the four records, frame-time factors 1 and
// 2, a zero axis); the burst's countdown and its one or five to nine
// particles; the states by mode, the view that silences a steady vent
// without a draw, the eruption life's 30, 10, 30 ...; a headless run of the
// three modes, pinned.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace vp = vazera_vent_pvar;

// VentRun uses slots 1 to 4 as well, so it asks the rig for five static records, where the default
// here is two.
constexpr uint64_t kVent = 1;

// A camera at (0, 0, 10) looking along +x.
ViewRecord vent_view() {
    return view_frustum_record({0.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                               0.6f, 0.45f);
}

// A vent at (40, 2, 10), its first axis (0, 0, 2) (up), its second (0.6,
// 0.8, 0), in view of the camera.
struct VentRig {
    test::MobyRunLevel level;
    ViewRecord view = vent_view();
    // Cleared by a test to hand the update a null view pointer; the view record itself stays
    // filled.
    bool with_view = true;
    // Goes up with each context() call, so a test that wants one tick must ask for one context
    // only.
    uint64_t frame = 1;
    explicit VentRig(uint8_t mode = 0, uint64_t statics = 2) : level(test::MobyRunLevel::plain(statics, 0)) {
        place(kVent, mode, {40.0f, 2.0f, 10.0f});
    }
    // Zeroes the state and the whole block, so both countdowns and the eruption life start at 0.
    // Anything written with set_word before a second place() is lost.
    void place(uint64_t slot, uint8_t mode, std::array<float, 3> at) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = kVazeraVentClass;
        m.state = 0;
        m.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
        m.matrix = {};
        // The first axis has length 2, not 1, so a result that forgot to divide by the axis length
        // would come out twice as fast and fail the model.
        m.matrix[2] = f(2.0f);
        m.matrix[4] = f(0.6f);
        m.matrix[5] = f(0.8f);
        m.pvars.assign(vp::kBlock, 0);
        m.pvars[vp::kMode] = mode;
    }
    MobyRecord& vent(uint64_t slot = kVent) { return level.table.records[slot]; }
    int32_t word(uint64_t offset, uint64_t slot = kVent) {
        return int32_t(pvar_read_u32(level.table, slot, offset));
    }
    void set_word(uint64_t offset, int32_t v, uint64_t slot = kVent) {
        pvar_write_u32(level.table, slot, offset, uint32_t(v));
    }
    std::vector<Type02Params>& sent() { return level.rig->particles.type02; }
    // The context points at this rig's own view and so must not outlive the rig. Its seed runs
    // apart from level.seed until someone copies it back.
    ServicesContext context() {
        ServicesContext ctx = level.context(frame++);
        ctx.view = with_view ? &view : nullptr;
        return ctx;
    }
    void update(uint64_t slot = kVent) {
        ServicesContext ctx = context();
        vazera_vent_update(ctx, slot);
        // Carries the draws on into the next tick. Without this write each update would start from
        // the same seed and repeat the same draws.
        level.seed = ctx.seed;
    }
};

// ---- The plain model ----------------------------------------------------------

struct ModelVec {
    float x = 0, y = 0, z = 0;
};

// Steps the caller's seed, so the order of these calls is the order of the draws. Moving one call
// in the model shifts each value drawn after it.
float model_draw(uint32_t& seed, float a, float b) { return ps2_rand_float(seed, f(a), f(b)).to_host(); }

// A zero vector has no direction and comes back as zero instead of being divided by 0. The
// quotient length / n is taken first; since records are compared exactly, changing the order of
// the arithmetic could change the last bit.
ModelVec model_resized(ModelVec v, float length) {
    const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (n == 0.0f) return {};
    return {v.x * (length / n), v.y * (length / n), v.z * (length / n)};
}

// Scales first and truncates after: 33.75 at factor 2 gives 67.5 and so 67 ticks, where truncating
// first would give 66.
int32_t model_ticks(float factor, float v) {
    return formats::ps2_float_to_int(formats::ps2_mul(f(factor), f(v)));
}

// Blends the four bytes of a colour word one by one. With t in 0 to 1 a result stays within 0 to
// 255 and cannot spill into the next byte. Bytes 16 and 32 at t = 0.5 give 24; fractions are cut
// off.
uint32_t model_mix(uint32_t lo, uint32_t hi, float t) {
    uint32_t out = 0;
    for (int byte = 0; byte < 4; ++byte) {
        const float a = float((lo >> (8 * byte)) & 255u), b = float((hi >> (8 * byte)) & 255u);
        out |= uint32_t(int(b * t + a * (1.0f - t))) << (8 * byte);
    }
    return out;
}

// The record the vent hands over, then the particle wrapper's own draw.
Type02Params model_particle(uint32_t& seed, float factor, const VentEmitterParams& r, int32_t life, ModelVec va,
                            ModelVec vb, const Ps2Vec& at) {
    Type02Params p;
    // All the draws a record needs are taken in separate statements before it is filled. Put
    // straight into one call's arguments, their order would be up to the compiler.
    p.start_size = f(model_draw(seed, r.start_size[0], r.start_size[1]));
    p.end_size = f(model_draw(seed, r.end_size[0], r.end_size[1]));
    const float t1 = model_draw(seed, 0, 1), t2 = model_draw(seed, 0, 1), t3 = model_draw(seed, 0, 1);
    const float d1 = model_draw(seed, -r.timing_spread, r.timing_spread);
    const float d2 = model_draw(seed, -r.timing_spread, r.timing_spread);
    p.position = at;
    p.velocity = {f(va.x), f(va.y), f(va.z)};
    p.end_velocity = {f(vb.x), f(vb.y), f(vb.z)};
    p.start_colour = model_mix(r.start_colour[0], r.start_colour[1], t1);
    p.end_colour = model_mix(r.end_colour[0], r.end_colour[1], t2);
    // With life 33, t3 = 0.5 and factor 1 this is 17.5, so 17 ticks. The added 1 keeps the result
    // at one tick or more at factor 1; at factor 0.5 a small t3 can still give 0.
    p.time_a = model_ticks(factor, float(life) * t3 + 1.0f);
    // The spread is a share of the base time: a base of 40 with d1 = 0.25 gives 50 ticks at factor
    // 1.
    p.time_b = model_ticks(factor, float(r.timing[0]) * (1.0f + d1));
    p.time_c = model_ticks(factor, float(r.timing[1]) * (1.0f + d2));
    p.options = int32_t(r.type_word);
    (void)model_draw(seed, 0, 255);
    // The value of the last draw is dropped, but its step of the seed counts: without it the next
    // particle of a burst would start one draw early.
    return p;
}

std::vector<Type02Params> model_burst(uint32_t& seed, float factor, const VentEmitterParams& r, ModelVec axis,
                                      const Ps2Vec& at, int32_t& countdown) {
    // The new countdown is drawn before the particle count, and comes back through the reference
    // so that the caller can compare it with the vent's word.
    countdown = model_ticks(factor, model_draw(seed, float(r.interval[0]), float(r.interval[1])));
    int n = 1;
    // The second step is taken only when the first is a multiple of seven, so a large burst uses
    // one draw more. A remainder of 0 to 4 plus 5 gives the five to nine.
    if ((rand_field15(rand_next(seed)) % 7) == 0) n = int(rand_field15(rand_next(seed)) % 5) + 5;
    std::vector<Type02Params> out;
    const float axis_length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    for (int i = 0; i < n; ++i) {
        Ps2Vec d{};
        ps2_rand_direction(seed, f(0), f(r.scatter * 0.016666668f), d);
        // Drawn even if the axis turns out to be zero, so both cases use up the same number of
        // draws.
        const float a = model_draw(seed, -r.speed_spread, r.speed_spread);
        ModelVec va{d.x.to_host(), d.y.to_host(), d.z.to_host()};
        if (axis_length != 0.0f) {
            // Dividing by the axis length cancels it again in the next line. With a = 0, speed 60
            // and the axis (0, 0, 2), along is 0.5 and the particle gains 1 along z. A zero axis
            // leaves just the scatter.
            const float along = (a + 1.0f) * r.speed * 0.016666668f / axis_length;
            va = {va.x + axis.x * along, va.y + axis.y * along, va.z + axis.z * along};
        }
        const float b = model_draw(seed, -r.speed_spread, r.speed_spread);
        // The end velocity keeps the direction of the scattered start velocity and takes a new
        // length. The fall comes off z afterwards, so it is not resized with the rest.
        ModelVec vb = model_resized(va, (b + 1.0f) * r.second_speed * 0.016666668f);
        vb.z = vb.z - r.fall * 0.016666668f;
        out.push_back(model_particle(seed, factor, r, r.burst_life, va, vb, at));
    }
    return out;
}

// Unlike the burst, this has no scatter and no countdown, and the caller gives the life. Its three
// draws, a, b and c, come before those of the particle itself.
Type02Params model_single(uint32_t& seed, float factor, const VentEmitterParams& r, int32_t life, ModelVec first,
                          ModelVec second, const Ps2Vec& at) {
    const float a = model_draw(seed, -r.speed_spread, r.speed_spread);
    const ModelVec va = model_resized(first, (a + 1.0f) * r.speed * 0.016666668f);
    const float b = model_draw(seed, -r.speed_spread, r.speed_spread);
    const float c = model_draw(seed, -r.side_spread, r.side_spread);
    // c may be negative, which turns the second axis round, so particles drift to either side of
    // it. The rise is added to z after that and is there even when the axis is zero.
    ModelVec vb = model_resized(second, c * 0.016666668f);
    vb.z = vb.z + (b + 1.0f) * r.second_speed * 0.016666668f;
    return model_particle(seed, factor, r, life, va, vb, at);
}

// ---- The emitters -------------------------------------------------------------

TEST(VazeraVentEmit, EachParticleAsThePlainModelDrawsIt) {
    struct Case {
        const char* what;
        const VentEmitterParams* record;
        float factor;
        bool zero_axes;
    };
    const Case cases[] = {{"smoke", &kVentSmoke, 1.0f, false},     {"puff", &kVentPuff, 1.0f, false},
                          {"eruption", &kVentEruption, 2.0f, false}, {"eruption puff", &kVentEruptionPuff, 2.0f, false},
                          {"eruption, zero axes", &kVentEruption, 1.0f, true},
                          {"eruption puff, zero axes", &kVentEruptionPuff, 0.5f, true}};
    for (const Case& c : cases) {
        for (uint32_t start : {1234u, 77u, 0xDEADBEEFu, 5u}) {
            VentRig rig;
            rig.level.game.frame_time_factor = f(c.factor);
            rig.level.seed = start;
            // Clears both axes after the rig has placed the vent, to reach the branches that would
            // otherwise divide by a zero length.
            if (c.zero_axes) rig.vent().matrix = {};
            const ModelVec first = c.zero_axes ? ModelVec{} : ModelVec{0, 0, 2};
            const ModelVec second = c.zero_axes ? ModelVec{} : ModelVec{0.6f, 0.8f, 0};
            const Ps2Vec at = rig.vent().position;
            uint32_t seed = start;
            int32_t countdown = 0;
            // The fresh rig's burst countdown is 0, so the burst fires at once. The single
            // particle then goes on from the seed the burst left, in the model as in the vent.
            std::vector<Type02Params> want = model_burst(seed, c.factor, *c.record, first, at, countdown);
            want.push_back(model_single(seed, c.factor, *c.record, 33, first, second, at));
            ServicesContext ctx = rig.context();
            vent_emit_burst(ctx, kVent, *c.record);
            vent_emit_single(ctx, kVent, *c.record, 33);
            EXPECT_EQ(rig.sent(), want) << c.what << " seed " << start;
            // Catches a draw too many or too few at the very end, which would leave the records
            // themselves equal.
            EXPECT_EQ(ctx.seed, seed) << c.what;
            EXPECT_EQ(rig.word(vp::kBurstCountdown), countdown) << c.what;
        }
    }
}

TEST(VazeraVentEmit, TheBurstCountdownAndItsOneOrFiveToNineParticles) {
    struct Countdown {
        int32_t before;
        bool emits;
        int32_t after_if_silent;
    };
    // Both 0 and 1 fire, while 2 drops to 1 in silence. A countdown set to N thus gives N - 1
    // silent calls and a burst on the Nth.
    for (const Countdown& c : {Countdown{0, true, 0}, Countdown{1, true, 0}, Countdown{2, false, 1},
                               Countdown{40, false, 39}}) {
        VentRig rig;
        rig.set_word(vp::kBurstCountdown, c.before);
        ServicesContext ctx = rig.context();
        const uint32_t seed = ctx.seed;
        vent_emit_burst(ctx, kVent, kVentSmoke);
        EXPECT_EQ(!rig.sent().empty(), c.emits) << c.before;
        if (!c.emits) {
            EXPECT_EQ(rig.word(vp::kBurstCountdown), c.after_if_silent);
            EXPECT_EQ(ctx.seed, seed) << "no draw while it runs down";
            continue;
        }
        // Factor 1: the drawn interval, truncated.
        uint32_t s = seed;
        const float interval = ps2_rand_float(s, f(20), f(40)).to_host();
        EXPECT_EQ(rig.word(vp::kBurstCountdown), int32_t(interval)) << c.before;
    }
    // Over many seeds: one particle, or five to nine when the count draw is
    // a multiple of seven; every count of that range turns up.
    std::set<size_t> counts;
    size_t bursts = 0, large = 0;
    // A fixed seed, and a generator whose output the C++ standard lays down, give the same 400
    // starts on each run. The loop's own counter just labels a failure.
    std::mt19937 seeds(56);
    for (uint32_t start = 1; start <= 400; ++start) {
        VentRig rig;
        rig.level.seed = uint32_t(seeds());
        ServicesContext ctx = rig.context();
        // A copy of the seed looks ahead at the draws: the interval has to be stepped over first
        // to reach the one that decides the count.
        uint32_t s = ctx.seed;
        (void)ps2_rand_float(s, f(20), f(40));
        const bool many = rand_field15(rand_next(s)) % 7 == 0;
        const size_t expected = many ? rand_field15(rand_next(s)) % 5 + 5 : 1;
        vent_emit_burst(ctx, kVent, kVentSmoke);
        ASSERT_EQ(rig.sent().size(), expected) << start;
        counts.insert(expected);
        ++bursts;
        if (many) ++large;
    }
    EXPECT_EQ(counts, (std::set<size_t>{1, 5, 6, 7, 8, 9}));
    // One in seven of 400 is about 57; the two bounds accept 41 to 79.
    EXPECT_GT(large * 10, bursts) << "about one in seven";
    EXPECT_LT(large * 5, bursts);
}

// ---- The update -----------------------------------------------------------------

TEST(VazeraVent, StatesByModeAndAShortBlockDoesNothing) {
    struct Case {
        uint8_t mode;
        size_t block;
        uint8_t first_state;
        bool removed_next;
    };
    // The first update moves state 0 to the mode plus one, even for mode 7. A block one byte short
    // leaves the state at 0 on both ticks.
    const Case cases[] = {{0, vp::kBlock, 1, false},     {1, vp::kBlock, 2, false},
                          {2, vp::kBlock, 3, true},      {7, vp::kBlock, 8, false},
                          {0, vp::kBlock - 1, 0, false}, {2, 0, 0, false}};
    for (const Case& c : cases) {
        VentRig rig(c.mode);
        rig.vent().pvars.resize(c.block);
        // The guard is for the empty block, which has no byte 0 to write.
        if (c.block > 0) rig.vent().pvars[0] = c.mode;
        const uint32_t seed = rig.level.seed;
        rig.update();
        EXPECT_EQ(rig.vent().state, c.first_state) << int(c.mode) << " block " << c.block;
        EXPECT_EQ(rig.level.seed, seed) << "the start draws nothing";
        rig.update();
        EXPECT_EQ(rig.vent().state >= moby_state::kDormant, c.removed_next) << int(c.mode);
    }
}

TEST(VazeraVent, ASteadyVentSmokesOnlyInViewAndDrawsNothingOutOfIt) {
    struct Case {
        const char* what;
        bool view;
        std::array<float, 3> at;
        bool smokes;
    };
    const Case cases[] = {{"in view", true, {40, 2, 10}, true},
                          {"behind the camera", true, {-40, 2, 10}, false},
                          {"beyond 120 units", true, {200, 2, 10}, false},
                          {"no view record", false, {40, 2, 10}, false}};
    for (const Case& c : cases) {
        VentRig rig;
        rig.with_view = c.view;
        rig.place(kVent, 0, c.at);
        // This first update only leaves state 0. The seed is read after it, so what follows covers
        // one steady tick.
        rig.update();
        const uint32_t seed = rig.level.seed;
        rig.update();
        EXPECT_EQ(!rig.sent().empty(), c.smokes) << c.what;
        if (!c.smokes) {
            EXPECT_EQ(rig.level.seed, seed) << c.what << ": no draw at all";
            continue;
        }
        // In view: the burst, then a step whose bits 16 and 17 decide the puff.
        uint32_t s = seed;
        int32_t countdown = 0;
        const Ps2Vec at = rig.vent().position;
        std::vector<Type02Params> want = model_burst(s, 1.0f, kVentSmoke, {0, 0, 2}, at, countdown);
        // The step is taken whether or not a puff follows. Both bits must be clear, which is one
        // chance in four.
        if ((rand_next(s) & 0x30000u) == 0) want.push_back(model_single(s, 1.0f, kVentPuff, 20, {0, 0, 2}, {0.6f, 0.8f, 0}, at));
        EXPECT_EQ(rig.sent(), want);
        EXPECT_EQ(rig.level.seed, s);
    }
    // Over ticks in view: puffs come on about a quarter of the ticks that
    // are not silenced by the countdown, recognisable by their type word.
    VentRig rig;
    size_t puffs = 0;
    // The first of these updates is the start, leaving 399 steady ticks: about 100 puffs at one in
    // four, and about 13 bursts at 30 ticks apart. The sent list is not emptied between ticks, so
    // it holds the whole run.
    for (int t = 0; t < 400; ++t) rig.update();
    for (const Type02Params& p : rig.sent()) puffs += p.options == -1 ? 1 : 0;
    EXPECT_GT(puffs, 60u);
    EXPECT_LT(puffs, 150u);
    EXPECT_GT(rig.sent().size() - puffs, 8u) << "smoke bursts every 20 to 40 ticks";
}

TEST(VazeraVent, EruptionLivesAlternateFromTheirStartValue) {
    struct Case {
        int32_t start;
        std::array<int32_t, 4> lives;
    };
    // The cases pin the switch between 20 and 21: a life of up to 20 turns to 30, a larger one to
    // 10. The start value itself is never used as the first life.
    for (const Case& c : {Case{0, {30, 10, 30, 10}}, Case{20, {30, 10, 30, 10}}, Case{21, {10, 30, 10, 30}},
                          Case{30, {10, 30, 10, 30}}, Case{-5, {30, 10, 30, 10}}}) {
        VentRig rig(1);
        rig.set_word(vp::kEruptionLife, c.start);
        rig.update();
        ASSERT_EQ(rig.vent().state, 2);
        std::vector<int32_t> lives, waits;
        // Four changes need three waits of less than 180 ticks each, under 540 in all, so 800 is
        // ample and still ends the loop if the life stops changing.
        for (int t = 0; t < 800 && lives.size() < 4; ++t) {
            const int32_t before = rig.word(vp::kEruptionCountdown);
            const uint32_t seed = rig.level.seed;
            rig.update();
            if (before > 1) {
                EXPECT_EQ(rig.word(vp::kEruptionCountdown), before - 1);
                continue;
            }
            lives.push_back(rig.word(vp::kEruptionLife));
            // The seed was saved before the update, so this holds only while the wait is the first
            // draw of the tick on which the life changes.
            uint32_t s = seed;
            waits.push_back(int32_t(ps2_rand_float(s, f(120), f(180)).to_host()));
            EXPECT_EQ(rig.word(vp::kEruptionCountdown), waits.back()) << "factor 1: the drawn wait, truncated";
        }
        EXPECT_EQ(lives, std::vector<int32_t>(c.lives.begin(), c.lives.end())) << c.start;
        for (int32_t w : waits) {
            EXPECT_GE(w, 120);
            EXPECT_LT(w, 180);
        }
    }
    // Every eruption puff lives by the current life value; in view each tick
    // erupts, out of view about one in four.
    for (bool in_view : {true, false}) {
        VentRig rig(1);
        if (!in_view) rig.place(kVent, 1, {-40, 2, 10});
        rig.update();
        size_t ticks_with_puffs = 0;
        for (int t = 0; t < 200; ++t) {
            // Marks where this tick's particles begin, as the list keeps growing. Ticks are
            // counted, not puffs, so several in one tick count once.
            const size_t before = rig.sent().size();
            rig.update();
            bool puffed = false;
            for (size_t i = before; i < rig.sent().size(); ++i) puffed = puffed || rig.sent()[i].options == -1;
            ticks_with_puffs += puffed ? 1 : 0;
        }
        if (in_view) {
            EXPECT_EQ(ticks_with_puffs, 200u);
        } else {
            // One in four of 200 ticks is 50, with room on both sides for chance.
            EXPECT_GT(ticks_with_puffs, 25u);
            EXPECT_LT(ticks_with_puffs, 80u);
        }
    }
}

TEST(VazeraVent, TheFrameTimeFactorScalesTheDrawnTickCounts) {
    for (float factor : {1.0f, 2.0f, 0.5f}) {
        VentRig rig(1);
        rig.level.game.frame_time_factor = f(factor);
        rig.update();
        // Read after the start tick, because the wait is drawn on the second one. A wait of 150.5
        // should become 150, 301 and 75 at factors 1, 2 and 0.5.
        const uint32_t seed = rig.level.seed;
        rig.update();
        uint32_t s = seed;
        const float wait = ps2_rand_float(s, f(120), f(180)).to_host();
        EXPECT_EQ(rig.word(vp::kEruptionCountdown), model_ticks(factor, wait)) << factor;
        // At factor 1 scaling must change nothing, which checks the wait without going through
        // model_ticks.
        if (factor == 1.0f) {
            EXPECT_EQ(rig.word(vp::kEruptionCountdown), int32_t(wait));
        }
    }
}

// ---- Headless -----------------------------------------------------------------

// Three vents: smoke in view, eruptions in view and out of it; a fourth of
// mode 2 removed on its second tick.
struct VentRun {
    VentRig rig{0, 5};
    VentRun() {
        rig.place(1, 0, {40, 2, 10});
        rig.place(2, 1, {60, -5, 12});
        rig.place(3, 1, {-30, 0, 10});
        rig.place(4, 2, {50, 0, 10});
    }
    void tick(uint64_t) {
        // One context serves all four vents, so they draw from one chain of seeds in slot order.
        // Changing the order, or adding a vent, changes the draws of those after it.
        ServicesContext ctx = rig.context();
        for (uint64_t s = 1; s <= 4; ++s)
            if (rig.vent(s).state < moby_state::kDormant) vazera_vent_update(ctx, s);
        rig.level.seed = ctx.seed;
    }
};

// Just the last particle is added in full; the seed, the particle count and the vents' blocks
// stand for the rest.
void vent_digest(Digest& d, const std::unique_ptr<VentRun>& r) {
    VentRig& rig = r->rig;
    d.add(rig.level.seed, static_cast<uint64_t>(rig.sent().size()));
    for (uint64_t s = 1; s <= 4; ++s) d.add(rig.vent(s).state, rig.vent(s).pvars);
    // The start tick sends nothing, and back() on an empty vector is undefined.
    if (!rig.sent().empty()) {
        const Type02Params& p = rig.sent().back();
        d.add(p.position, p.velocity, p.start_size, p.end_velocity, p.end_size, p.start_colour, p.end_colour, p.time_a,
              p.time_b, p.time_c, p.options);
    }
}

// The 600 has to agree with the tick count given to run_headless below. A change to the draws, to
// the placing of the vents or to the fields of the digest calls for new values.
const test::GoldenDigests kVentGoldens[] = {
    {"VazeraVent", 600, 0x2c34640a96b7a52e,
     {0x7719a4a9f736501f, 0x842c07a66cc2f946, 0xc2a42c9aa8be524c, 0xa6af77f619c47ba6, 0xeffa7e45de6f8ff0,
      0xb6cd8f564507d5e1, 0xbb2685363b2cbeb4, 0xbbfc9967679d572c, 0x154b00141099d64e, 0x710df763b7fed109,
      0x27238cbc0c1d2d2b}},
};

TEST(VazeraVentHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VentRun>(); };
    const auto tick = [](std::unique_ptr<VentRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vent_digest, 600);
    // The second run builds its own vents, so state kept outside them would show as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vent_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVentGoldens, "VazeraVent", digests));
    // Makes sure the pinned run keeps changing: vents that had gone still would repeat their
    // digests yet could match a pin taken from them.
    EXPECT_GE(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
