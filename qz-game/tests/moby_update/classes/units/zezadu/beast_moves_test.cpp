// The swamp beast's set-up, its idle choice, its walks and its turn on the
// spot: the path lengths and tags of the first tick, the idle re-pick's
// draws, the choice where later bytes win, the turn threshold, the walk's
// step length, its stop when it no longer moves and the turn it passes through
// and returns from; and a headless walk.
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace pv = beast_pv;
constexpr uint64_t kWalkingBeast = 1;

struct MovesRig : test::SwampArena {
    explicit MovesRig(uint8_t state = 0) {
        run.install(ctx, nullptr);
        beast(kWalkingBeast, state);
        swamp_paths(kWalkingBeast);
        ctx.seed = 0x2b2b1u;
    }
    float pf(uint64_t at) { return ch::pvar_f32(ctx.table, kWalkingBeast, at); }
    int32_t pi(uint64_t at) { return ch::pvar_i32(ctx.table, kWalkingBeast, at); }
    uint8_t pb(uint64_t at) { return ch::pvar_u8(ctx.table, kWalkingBeast, at); }
    MobyRecord& me() { return moby(kWalkingBeast); }
    int steps(uint32_t from) const { return test::steps_between(from, ctx.seed); }
};

TEST(SwampBeastSetUp, TheFirstTickMeasuresAndTagsThePaths) {
    MovesRig r;
    r.me().scale = ch::w(2.0f);
    r.tick_beast(kWalkingBeast);
    EXPECT_EQ(r.me().state, 1);
    EXPECT_EQ(r.me().scene_state, 0);
    const auto& loop = r.game().path_table[test::kSwampLoopPath];
    // The loop is a 10 x 6 rectangle: its sides, the last back to the first.
    EXPECT_EQ(ch::f(loop[0].w), 10.0f);
    EXPECT_EQ(ch::f(loop[1].w), 6.0f);
    EXPECT_EQ(ch::f(loop[3].w), 6.0f);
    EXPECT_EQ(r.pf(400), 32.0f);
    const auto& approach = r.game().path_table[test::kSwampApproachPath];
    EXPECT_EQ(ch::f(approach[0].w), 5.0f);
    EXPECT_FLOAT_EQ(ch::f(approach[2].w), 7.0710678f);  // back to the first point
    // Tags 0..3; tag 2 twice: the later point wins; w 9 is no tag.
    EXPECT_EQ(r.pb(468), 0);
    EXPECT_EQ(r.pb(469), 1);
    EXPECT_EQ(r.pb(470), 4);
    EXPECT_EQ(r.pb(471), 3);
    EXPECT_EQ(r.pi(448), 4);  // the first of the two nearest the beast
    EXPECT_EQ(r.pb(412), 7);
    EXPECT_EQ(r.pi(pv::kPathPoint), -1);
    EXPECT_EQ(r.pi(pv::kMeterShown), -1);
    EXPECT_EQ(ch::pvar_i16(r.ctx.table, kWalkingBeast, pv::kLightSlot), -1);
    EXPECT_EQ(r.me().activation_distance, 255);
    EXPECT_EQ(r.me().spawn_mark, 255);
    EXPECT_EQ(r.me().flags & moby_flag::kCollected, moby_flag::kCollected);
    EXPECT_EQ(ch::f(r.me().scale), 3.5f);
    EXPECT_FLOAT_EQ(r.pf(152), 1.7453293f);
    EXPECT_EQ(r.pb(41), 1);
    EXPECT_EQ(r.pb(88), 30);
    EXPECT_EQ(r.pb(90), 40);
    EXPECT_EQ(r.game().beast_effects.reseed, 1);
    EXPECT_EQ(r.game().beast_effects.clear, 1);
}

// The re-pick: one step whose own low bit b picks; a sequence already b
// ends it; otherwise three more, and sequence 1 - b from the third's start
// frame with the fourth's blend.
TEST(SwampBeastChoice, TheIdleRepickDraws) {
    for (uint32_t seed : {0x1u, 0x2u, 0x77u, 0x1000u, 0xabcdu, 0x12345u}) {
        for (uint8_t next : {0, 1, 7}) {
            MovesRig r(1);
            r.me().anim.target_sequence = next;
            r.ctx.seed = seed;
            uint32_t model = seed;
            const uint32_t b = rand_next(model) & 1u;
            beast_idle_repick(r.ctx, kWalkingBeast, [](uint32_t v) { return static_cast<int32_t>(v % 3u); },
                              [](uint32_t v) { return 20 + static_cast<int32_t>(v % 5u); });
            if (next == b) {
                EXPECT_EQ(r.steps(seed), 1) << seed << " " << int(next);
                EXPECT_EQ(r.me().anim.target_sequence, next);
                continue;
            }
            EXPECT_EQ(r.steps(seed), 4) << seed << " " << int(next);
            EXPECT_EQ(r.me().anim.target_sequence, 1u - b) << seed << " " << int(next);
        }
    }
}

TEST(SwampBeastChoice, LaterBytesWin) {
    struct Case {
        const char* what;
        BeastDecision d;
        int32_t timer;
        uint8_t state;
        uint8_t sequence;
        int32_t timer_after;
    };
    // far, stomp, fire line, tongue, close, path point, platform
    const Case cases[] = {
        {"nothing", {}, 0, 1, 0, 0},
        {"fire line", {0, 0, 1, 0, 0, 0, 0}, 0, 4, 5, 0},
        {"stomp", {0, 1, 0, 0, 0, 0, 0}, 1, 3, 4, 0},
        {"close", {0, 0, 0, 0, 1, 0, 0}, 0, 2, 9, 0},
        {"fire line, stomp and close: close", {0, 1, 1, 0, 1, 0, 0}, 0, 2, 9, 0},
        {"fire line and stomp: stomp", {0, 1, 1, 0, 0, 0, 0}, 0, 3, 4, 0},
        {"far after close", {1, 0, 0, 0, 1, 0, 0}, 0, 5, 10, 0},
        {"timer running: only far", {1, 1, 1, 0, 1, 0, 0}, 5, 5, 10, 4},
        {"timer running", {0, 1, 1, 0, 1, 0, 0}, 2, 1, 0, 1},
    };
    for (const Case& c : cases) {
        MovesRig r(1);
        pvar_write_u32(r.ctx.table, kWalkingBeast, 352, static_cast<uint32_t>(c.timer));
        beast_state_idle(r.ctx, kWalkingBeast, c.d);
        EXPECT_EQ(r.me().state, c.state) << c.what;
        EXPECT_EQ(r.me().anim.target_sequence, c.sequence) << c.what;
        EXPECT_EQ(r.pi(352), c.timer_after) << c.what;
        if (c.state == 5) {
            EXPECT_EQ(ch::f(r.me().anim.speed), 1.5f) << c.what;
        }
    }
}

TEST(SwampBeastTurn, TheTurnStartsPastItsThreshold) {
    struct Case {
        const char* what;
        float x, y;
        bool turns;
        uint8_t sequence;
    };
    // The beast at (120, 120) faces +x; the threshold is 100 degrees.
    const Case cases[] = {
        {"ahead", 130, 120, false, 0},
        {"99 degrees left", 120 - 10 * 0.15643446f, 120 + 10 * 0.98768834f, false, 0},
        {"101 degrees left", 120 - 10 * 0.190809f, 120 + 10 * 0.98162718f, true, 14},
        {"behind, right", 110, 119, true, 3},
        {"behind, left", 110, 121, true, 14},
    };
    for (const Case& c : cases) {
        MovesRig r(6);
        ch::set_pvar_f32(r.ctx.table, kWalkingBeast, 152, 1.7453293f);
        ch::set_pvar_f32(r.ctx.table, kWalkingBeast, 360, 0.25f);  // a turn speed left from before
        const uint32_t seed = r.ctx.seed;
        EXPECT_EQ(beast_turn_start(r.ctx, kWalkingBeast, ch::point(c.x, c.y, 8, 1), 10, 1), c.turns) << c.what;
        EXPECT_EQ(r.me().state, c.turns ? 7 : 6) << c.what;
        EXPECT_EQ(r.me().anim.target_sequence, c.sequence) << c.what;
        EXPECT_EQ(r.steps(seed), c.turns ? 2 : 0) << c.what;
        if (c.turns) {
            EXPECT_EQ(r.pb(500), 6) << c.what;
            EXPECT_EQ(r.pb(502), 10) << c.what;
            EXPECT_EQ(r.pb(501), 1) << c.what;
        }
        EXPECT_EQ(r.pf(360), c.turns ? 0.0f : 0.25f) << c.what;
    }
}

TEST(SwampBeastWalk, TheStepGrowsWithTheDistance) {
    struct Case {
        float hero_x;
        float step;
    };
    // The goal is the hero (no approach path); the reach is 6.
    const Case cases[] = {
        {125, 0.06f}, {126, 0.06f}, {151, 0.040000003f * 0.25f + 0.06f}, {300, 0.040000003f + 0.06f},
    };
    for (const Case& c : cases) {
        MovesRig r(6);
        pvar_write_u32(r.ctx.table, kWalkingBeast, 656, 0xffffffffu);
        r.hero_at(c.hero_x, 120);
        BeastDecision d;
        d.far = 1;
        beast_state_walk(r.ctx, kWalkingBeast, d, r.ctx.hero.position, c.hero_x - 120.0f);
        EXPECT_EQ(r.pf(444), c.step) << c.hero_x;
        EXPECT_EQ(r.pf(148), c.step) << c.hero_x;
    }
}

// A walk that no longer moves ends idle with its path point cleared; a
// waypoint past the threshold passes through the turn, which returns to the
// same walking state with the walk sequence.
TEST(SwampBeastWalk, AStuckWalkEndsAndATurnReturnsToIt) {
    {
        MovesRig r(6);
        pvar_write_u32(r.ctx.table, kWalkingBeast, pv::kPathPoint, 2);
        pvar_write_u32(r.ctx.table, kWalkingBeast, 392, 0xffffffffu);  // no walk path: the waypoint stays
        ch::set_pvar_vec(r.ctx.table, kWalkingBeast, 320, {121, 120, 8, 1});
        ch::set_pvar_f32(r.ctx.table, kWalkingBeast, 140, 0.0f);  // no acceleration: no move
        r.hero_at(150, 120);
        BeastDecision d;
        d.far = 1;
        beast_state_walk(r.ctx, kWalkingBeast, d, r.ctx.hero.position, 30.0f);
        EXPECT_EQ(r.me().state, 1);
        EXPECT_EQ(r.pi(pv::kPathPoint), -1);
        EXPECT_EQ(r.pb(pv::kFarCount), 90);
    }
    {
        MovesRig r(6);
        pvar_write_u32(r.ctx.table, kWalkingBeast, 392, 0xffffffffu);
        ch::set_pvar_vec(r.ctx.table, kWalkingBeast, 320, {100, 121, 8, 1});  // behind
        ch::set_pvar_f32(r.ctx.table, kWalkingBeast, 152, 1.7453293f);
        r.hero_at(90, 121);
        BeastDecision d;
        d.far = 1;
        beast_state_walk(r.ctx, kWalkingBeast, d, r.ctx.hero.position, 30.0f);
        ASSERT_EQ(r.me().state, 7);
        EXPECT_EQ(r.pb(500), 6);
        int ticks = 0;
        while (r.me().state == 7 && ticks < 2000) {
            beast_state_turn(r.ctx, kWalkingBeast, r.ctx.hero.position, false);
            moby_anim_advance(r.ctx, kWalkingBeast);
            ++ticks;
        }
        EXPECT_EQ(r.me().state, 6) << ticks;
        EXPECT_EQ(r.me().anim.target_sequence, 10);
        EXPECT_LT(std::abs(host::one_turn_wrap(ch::f(r.me().rotation.z) - host::atan2_f32(1.0f, -20.0f))), 0.44f);
    }
}

// The walk's regions: the six ids, each -1 skipped, the last three only
// while their drop point is unused; the set-up's: the first three's
// non-negative ones.
TEST(SwampBeastWalk, TheRegionsOfTheWalk) {
    struct Case {
        uint8_t unused;  // the drop-point bits of +412
        std::vector<uint64_t> want;
    };
    const Case cases[] = {
        {7, {10, 12}}, {0, {10, 12, 13, 14}}, {1, {10, 12, 14}}, {2, {10, 12, 13, 14}}, {4, {10, 12, 13}},
        {6, {10, 12, 13}},
    };
    for (const Case& c : cases) {
        MovesRig r(6);
        MobyArray& t = r.ctx.table;
        const int32_t ids[6] = {10, -1, 12, 13, -1, 14};
        for (uint64_t k = 0; k < 6; ++k) pvar_write_u32(t, kWalkingBeast, 368 + 4 * k, static_cast<uint32_t>(ids[k]));
        pvar_write_u8(t, kWalkingBeast, 412, c.unused);
        EXPECT_EQ(beast_region_ids(t, kWalkingBeast), c.want) << int(c.unused);
    }
    MovesRig r(6);
    for (uint64_t k = 0; k < 6; ++k) pvar_write_u32(r.ctx.table, kWalkingBeast, 368 + 4 * k, static_cast<uint32_t>(int32_t(k) - 1));
    EXPECT_EQ(beast_region_ids_collect(r.ctx.table, kWalkingBeast), (std::vector<uint64_t>{0, 1}));
}

// When the walk's timer runs out the stomp starts from a frame below 6 (the
// idle choice's below 10): the first draws of the tick.
TEST(SwampBeastWalk, TheWalkStartsTheStomp) {
    for (uint32_t seed : {0x11u, 0x2345u, 0x5555u, 0x9abcu, 0x31337u, 0x7777u, 0x1u, 0x42u}) {
        MovesRig r(5);
        pvar_write_u32(r.ctx.table, kWalkingBeast, 656, 0xffffffffu);
        pvar_write_u32(r.ctx.table, kWalkingBeast, 352, 1);
        r.hero_at(150, 120);
        r.ctx.seed = seed;
        BeastDecision d;
        d.far = d.stomp = 1;
        beast_state_walk(r.ctx, kWalkingBeast, d, r.ctx.hero.position, 30.0f);
        EXPECT_EQ(r.me().state, 3) << seed;
        EXPECT_EQ(r.me().anim.target_sequence, 4) << seed;
        uint32_t model = seed;
        EXPECT_EQ(r.me().anim.next_frame, rand_field15(rand_next(model)) % 6u) << seed;
    }
}

// On every fourth walking tick the beast looks under its feet: a riding
// float there that nobody stands on yet is told it is stood on, and one
// whose byte +190 is set draws the beast halfway to it in x, y and w (its
// height kept). Another class, a float already stood on or another tick
// leave both alone.
TEST(SwampBeastWalk, ARidingFloatUnderfootIsStoodOn) {
    struct Case {
        const char* what;
        uint16_t float_class;
        uint8_t stood_on;  // the float's unit byte before
        uint8_t pulls;     // its byte +190
        uint64_t frame;
        bool marked;  // the float's unit byte becomes 1
        bool drawn;   // the beast is drawn halfway to it
    };
    const Case cases[] = {
        {"a pulling float", 1069, 0, 1, 3, true, true},
        {"a float that does not pull", 1069, 0, 0, 7, true, false},
        {"a float already stood on", 1069, 1, 1, 3, false, false},
        {"another class", 1070, 0, 1, 3, false, false},
        {"not the fourth tick", 1069, 0, 1, 2, false, false},
    };
    constexpr uint64_t kFloat = 2;
    for (const Case& c : cases) {
        MovesRig r(6);
        MobyArray& t = r.ctx.table;
        pvar_write_u32(t, kWalkingBeast, 392, 0xffffffffu);  // no walk path: the waypoint stays
        pvar_write_u32(t, kWalkingBeast, 656, 0xffffffffu);  // no approach path: the hero is the goal
        r.me().position = ch::point(118, 122, 10, 1);
        ch::set_pvar_vec(t, kWalkingBeast, 320, {125, 122, 10, 1});
        r.hero_at(121, 122, 10);  // within reach: the beast only turns to him
        // A flat 4 x 4 float half a unit under the beast.
        r.mesh_moby(kFloat, c.float_class, 118.3f, 122.2f, 9.5f,
                    {{-2048, -2048, 0}, {-2048, 2048, 0}, {2048, -2048, 0}, {2048, 2048, 0}});
        MobyRecord& f = r.moby(kFloat);
        f.scene_state = c.stood_on;
        f.pvars.assign(192, 0);
        f.pvars[190] = c.pulls;
        f.position.w = ch::w(3.0f);
        r.ctx.frame = c.frame;
        BeastDecision d;
        d.far = 1;
        beast_state_walk(r.ctx, kWalkingBeast, d, r.ctx.hero.position, 3.0f);
        EXPECT_EQ(r.moby(kFloat).scene_state, c.marked ? 1 : c.stood_on) << c.what;
        const Ps2Vec& p = r.me().position;
        if (c.drawn) {
            EXPECT_EQ(ch::f(p.x), 118.0f + (118.3f - 118.0f) * 0.5f) << c.what;
            EXPECT_EQ(ch::f(p.y), 122.0f + (122.2f - 122.0f) * 0.5f) << c.what;
            EXPECT_EQ(ch::f(p.w), 2.0f) << c.what;
        } else {
            EXPECT_EQ(ch::f(p.x), 118.0f) << c.what;
            EXPECT_EQ(ch::f(p.y), 122.0f) << c.what;
            EXPECT_EQ(ch::f(p.w), 1.0f) << c.what;
        }
        EXPECT_EQ(ch::f(p.z), 10.0f) << c.what;
    }
}

// ---- Headless --------------------------------------------------------------

// From the first tick: idle near the hero, then (hit once in its third) a
// walk with a turn when he goes behind it and away, idle again when he comes back, a walk to the far
// corner. The attacks are held off by long cool-downs.
struct WalkRun : MovesRig {
    WalkRun() {
        for (uint64_t at : {pv::kStompCool, pv::kCloseCool, pv::kFireCool}) pvar_write_u16(ctx.table, kWalkingBeast, at, 30000);
        pvar_write_u32(ctx.table, kWalkingBeast, 656, 0xffffffffu);  // no approach path: it walks to the hero
        hero_at(125, 121);
    }
    void step(uint64_t t) {
        ctx.frame = t;
        if (t == 50) me().scene_state = 1;  // hit once in this third: it may walk
        if (t == 100) hero_at(100, 126);
        if (t == 300) hero_at(ch::f(me().position.x) + 3.0f, ch::f(me().position.y));
        if (t == 400) hero_at(140, 140);
        tick_beast(kWalkingBeast);
        follow(kWalkingBeast);
    }
};

const test::GoldenDigests kWalkGoldens[] = {
    {"BeastWalk", 600, 0xa1f8cb6740a421cd,
     {0x2d3622483538afce, 0x2911a344574ec55e, 0xefc1032793c9e714, 0xf5050915bbad0d67, 0x4569e4e051ef8d9d,
      0x5b56cd6394ddb2b9, 0x09ac38e402a8db31, 0xb2694f30bd3a9c7f, 0x6f141fc76840ff48, 0xd9107e1fb1405ab6,
      0x0cefee48d3fa0b2c}},
};

auto walk_build = [] { return std::make_unique<WalkRun>(); };
auto walk_tick = [](std::unique_ptr<WalkRun>& f, uint64_t t) { f->step(t); };
auto walk_digest = [](Digest& d, const std::unique_ptr<WalkRun>& f) {
    const MobyRecord& m = f->ctx.table[kWalkingBeast];
    d.add(m.position, m.rotation, m.pvars, m.state, m.scene_state, m.flags, m.anim.target_sequence, m.anim.speed,
          m.scale);
    d.add(f->ctx.seed, f->game());
};

TEST(SwampBeastWalkHeadless, TheWalkRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(walk_build, walk_tick, walk_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(walk_build, walk_tick, walk_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kWalkGoldens, "BeastWalk", digests));
}

TEST(SwampBeastWalkHeadless, TheWalkGoesThroughItsStates) {
    WalkRun run;
    std::array<int, 17> seen{};
    for (uint64_t t = 0; t < 600; ++t) {
        run.step(t);
        if (run.me().state < seen.size()) ++seen[run.me().state];
    }
    EXPECT_EQ(seen[0], 0);  // the first tick leaves state 0
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[5], 0);
    EXPECT_GT(seen[7], 0);
    EXPECT_EQ(seen[2] + seen[3] + seen[4] + seen[8] + seen[9], 0);
    EXPECT_FALSE(run.game().shake_requests.empty());  // footsteps
}

}  // namespace
}  // namespace qz::game
