// The Rodoz Aved: the draws of a firing tick with 0, 1 and 2 targets, the
// straight beam without a target, the target search and chain, the keep
// tests, ammunition, the damage and its pace, a beam stopped by the level,
// the use state's ends, the light, the reset, and a headless run pinned to
// its digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/tesla/rodoz_aved.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

constexpr uint16_t kRaTargetClass = 500;

// A target the search may pick: class-spawned, of kind 5, targetable, drawn,
// with a target block at byte 4 (aim height 1.0, short-limit word as given).
MobyRecord ra_target(float x, float y, float z, uint16_t word = 0) {
    MobyRecord m;
    m.state = 1;
    m.flags = 0x1020;
    m.class_id = kRaTargetClass;
    m.hero_candidate = 1;
    m.always_active = 1;
    m.kept_in_grid = 1;
    m.position = {rf(x), rf(y), rf(z), {}};
    m.pvars.assign(40, 0);
    m.pvars[0] = 4;
    m.pvars[4 + 4] = static_cast<uint8_t>(word);
    const uint32_t bits = Ps2Float::from_host(1.0f).bits;
    for (int i = 0; i < 4; ++i) m.pvars[static_cast<size_t>(4 + 16 + i)] = static_cast<uint8_t>(bits >> (8 * i));
    return m;
}

// An effect call as (kind, slot): 'n' a new slot, 's' a set, 'f' a release.
std::pair<char, int32_t> ra_light_call(const RecordingGameServices::EffectCall& c) { return {c.kind, c.slot}; }

// The hero at (10, 20, 30) facing +x with the Rodoz Aved in use, the fire
// button held, the camera behind him looking along +x; a new light is slot 3.
struct RaRig : ItemRig {
    RecordingGameServices lit;
    std::vector<uint64_t> rows;
    RaRig() {
        lit.light_answer = 3;
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.held_item_id = kRodozAvedItem;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = 200;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        hero.held_item = m;
        hero.held_item->held_item_mode = 1;
        hero.equipment.aim.aim_vector = {rf(1), rf(0), rf(0)};
        hero.equipment.aim.aim_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        pad.buttons = pad::kCircle;
        mobys.records.resize(1);
        lit.categories = {{kRaTargetClass, 5}};
        // As the use's first tick (state 0) leaves it: lay the points out anew.
        hero.equipment.tesla.rebuild = 1;
    }
    void add(const MobyRecord& m) {
        rows.push_back(mobys.size());
        mobys.records.push_back(m);
    }
    ItemTickInfo info() {
        ItemTickInfo t = tick();
        t.env.camera_eye = {rf(5), rf(20), rf(31)};
        t.env.camera_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        t.env.target_rows = rows;
        return t;
    }
    // One tick of the handler; the number of seed steps it took.
    int fire() {
        const uint32_t before = seed;
        tesla_claw_update(hero, mobys, info(), lit, seed);
        pad.pressed = pad.released = 0;
        ++frame;
        return steps_between(before, seed);
    }
    TeslaBeam& beam() { return hero.equipment.tesla; }
    // The use state, kept in the held model.
    uint8_t& mode() { return hero.held_item->held_item_mode; }
};

TEST(RodozAvedDraws, AFiringTickDrawsInTheWrittenOrder) {
    // Noise on 19 points and the displaced copy's 9, then the arcs (all four
    // anew after a reset: 5 each; else jittered: 12 each), then the sprites'
    // 8. The targets, found or not, draw nothing.
    struct Case {
        const char* name;
        int targets;
        uint8_t gold;
        std::vector<int> steps;  // per tick
    };
    const Case cases[] = {
        {"no target", 0, 0, {56, 84, 84, 84, 84}},
        {"one target", 1, 0, {56, 84, 84, 84, 84}},
        {"two targets, gold", 2, 1, {56, 84, 84, 84, 84}},
    };
    for (const Case& c : cases) {
        RaRig r;
        r.hero.equipment.aim.item_upgrade[kRodozAvedItem] = c.gold;
        if (c.targets >= 1) r.add(ra_target(18, 20, 30));
        if (c.targets >= 2) r.add(ra_target(20, 21, 30));
        std::vector<int> steps;
        for (size_t t = 0; t < c.steps.size(); ++t) steps.push_back(r.fire());
        // Arcs 1 and 3 live 4 ticks: the fifth tick brings them back (5 + 5 + 12 + 12).
        std::vector<int> want = c.steps;
        want[4] = 28 + 5 + 5 + 12 + 12 + 8;
        EXPECT_EQ(steps, want) << c.name;
        EXPECT_EQ(r.beam().targets[0].present, c.targets >= 1 ? 1u : 0u) << c.name;
        EXPECT_EQ(r.beam().targets[1].present, c.targets >= 2 ? 1u : 0u) << c.name;
    }
}

TEST(RodozAvedBeam, WithoutATargetRunsStraightInStepsOfThreeQuarters) {
    RaRig r;
    r.fire();
    const TeslaBeam& b = r.beam();
    EXPECT_EQ(b.point_count, 20u);
    EXPECT_EQ(b.firing, 1u);
    EXPECT_EQ(b.drawn, 1u);
    EXPECT_EQ(b.drawn_frame, 10u);
    EXPECT_EQ(b.colour, 0x007f2020u);
    // Out of the first-person look the beam starts at the muzzle: the held
    // model's place, its class having no attach point.
    EXPECT_EQ(b.start, (TeslaVec{10.5f, 20.0f, 31.0f}));
    EXPECT_EQ(b.points[0], b.start);
    for (size_t i = 1; i < kTeslaPoints; ++i) {
        EXPECT_NEAR(b.points[i][0] - b.points[i - 1][0], 0.75f, 0.02f) << i;
        EXPECT_FLOAT_EQ(b.points[i][1], 20.0f) << i;
        EXPECT_NEAR(b.points[i][2], 31.0f, 0.2f) << i;  // the noise stays within 0.13 of the line
    }
    EXPECT_EQ(b.end, b.points[19]);
    EXPECT_FLOAT_EQ(b.scroll, -0.3f);
    // Points 10 and 11 of the displaced copy sit on the beam; the others mirror.
    EXPECT_EQ(b.draw_points[10], b.points[10]);
    EXPECT_EQ(b.draw_points[11], b.points[11]);
    EXPECT_NEAR(b.draw_points[12][2] - b.points[12][2], b.zoff[9], 1e-5f);
    // The three glow sprites: two at the start drifting, one at the end still.
    const std::vector<EffectRequest>& fx = r.hero.effect_requests;
    ASSERT_EQ(fx.size(), 3u);
    struct Want {
        uint32_t frames, colour;
        float size_per_length;
    };
    const Want want[] = {{15, 0x7f7f2020u, 0.3f / 1.0f}, {15, 0x307f7f7fu, 0.15f / 0.5f}, {12, 0x7f7f2020u, 0.1f}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(fx[k].kind, 3u) << k;
        const SparkRequest* sp = std::get_if<SparkRequest>(&fx[k].fields);
        ASSERT_NE(sp, nullptr) << k;
        EXPECT_EQ(sp->frames, want[k].frames) << k;
        EXPECT_EQ(sp->colour, want[k].colour) << k;
        EXPECT_NEAR(sp->size.to_host() / sp->length.to_host(), want[k].size_per_length, 1e-5f) << k;
        const TeslaVec at = k < 2 ? b.start : b.end;
        EXPECT_EQ(sp->point, (std::array<Ps2Float, 3>{rf(at[0]), rf(at[1]), rf(at[2])})) << k;
    }
    EXPECT_EQ(std::get<SparkRequest>(fx[2].fields).velocity, (std::array<Ps2Float, 3>{}));
    EXPECT_EQ(std::get<SparkRequest>(fx[0].fields).flag, 0u - std::get<SparkRequest>(fx[1].fields).flag);
}

// The points of a firing tick against a plain model of the follow and the
// bend: 0.1 of the way toward the aim with the step length kept up to point
// 15, then half way with the remaining distance shared out over the points
// left (all of it at 19). Without a steered target (the gold weapon with two)
// the chain only follows its 10-degree turn.
using RmV = std::array<float, 3>;
RmV rm_add(RmV a, RmV b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
RmV rm_sub(RmV a, RmV b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
RmV rm_mul(RmV a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float rm_len(RmV a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
RmV rm_unit(RmV a) { return rm_len(a) == 0.0f ? RmV{} : rm_mul(a, 1.0f / rm_len(a)); }
RmV rm_cross(RmV a, RmV b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::array<RmV, kTeslaPoints> rm_model_points(RmV start, RmV end, RmV gravity, std::optional<RmV> steer_to,
                                              float u, float phase_a, uint32_t seed) {
    const RmV d0 = rm_unit(rm_sub(end, start));
    std::array<RmV, kTeslaPoints> p{};
    for (size_t k = 0; k < kTeslaPoints; ++k) p[k] = rm_add(start, rm_mul(d0, 0.75f * static_cast<float>(k)));
    // The 10-degree turn about the axis square to the line and the down direction.
    const RmV axis = rm_unit(rm_cross(d0, gravity));
    const float c = std::cos(10.0f * 3.14159265f / 180.0f), sn = std::sin(10.0f * 3.14159265f / 180.0f);
    const float along = axis[0] * d0[0] + axis[1] * d0[1] + axis[2] * d0[2];
    const RmV d = rm_add(rm_add(rm_mul(d0, c), rm_mul(rm_cross(axis, d0), sn)), rm_mul(axis, along * (1.0f - c)));
    RmV step = rm_mul(d, u);
    for (size_t i = 1; i < kTeslaPoints; ++i) {
        const float n = ps2_rand_signed(seed, Ps2Float{}, Ps2Float::from_host(0.1f)).to_host() +
                        0.03f * std::sin(static_cast<float>(i) * 0.017453292f + phase_a);
        RmV delta = rm_sub(p[i], p[i - 1]);
        delta = rm_add(delta, rm_mul(rm_sub(step, delta), 0.85f));
        delta = rm_mul(delta, u / rm_len(delta));
        p[i] = rm_add(p[i - 1], delta);
        step = delta;
        p[i][2] += n;
        if (steer_to) {
            const RmV v = rm_sub(*steer_to, p[i]);
            const float left = static_cast<float>(19 - i);
            const float weight = i <= 15 ? 0.1f : 0.5f;
            const float l = i <= 15 ? u : (i == 19 ? rm_len(v) : rm_len(v) / left);
            step = rm_add(step, rm_mul(rm_sub(rm_mul(v, l / rm_len(v)), step), weight));
            u = l;
        }
        if (i <= 9) ps2_rand_signed(seed, Ps2Float{}, Ps2Float::from_host(0.1f));  // the displaced copy's draw
    }
    return p;
}

TEST(RodozAvedBeam, TheBendTowardTheTargetFollowsAPlainModel) {
    struct Case {
        const char* name;
        std::vector<RmV> targets;
        uint8_t gold;
        bool steered;
    };
    const Case cases[] = {
        {"straight ahead", {{18, 20, 30}}, 0, true},
        {"off to the left", {{17, 23, 30}}, 0, true},
        {"high up", {{15, 19, 33}}, 0, true},
        {"the gold weapon with one", {{16, 21, 30}}, 1, true},
        {"the gold weapon with two", {{18, 20, 30}, {20, 22, 30}}, 1, false},
    };
    for (const Case& c : cases) {
        RaRig r;
        r.hero.equipment.aim.item_upgrade[kRodozAvedItem] = c.gold;
        for (const RmV& t : c.targets) r.add(ra_target(t[0], t[1], t[2]));
        const uint32_t seed = r.seed;
        r.fire();
        const TeslaBeam& b = r.beam();
        ASSERT_EQ(b.targets[0].present, 1u) << c.name;
        ASSERT_EQ(b.targets[1].present != 0, c.targets.size() == 2) << c.name;
        ASSERT_EQ(b.point_count, 20u) << c.name;
        const RmV aim0 = rm_add(c.targets[0], {0, 0, 1.0f});  // the target block's aim height
        float reach = rm_len(rm_sub(b.start, aim0));
        if (c.targets.size() == 2) reach += rm_len(rm_sub(aim0, rm_add(c.targets[1], {0, 0, 1.0f})));
        const RmV start = {10.5f, 20.0f, 31.0f};
        const RmV end = rm_add(start, {1.0f, 0, 0});  // along the aim row, +x
        const RmV gravity = {r.hero.gravity_direction.x.to_host(), r.hero.gravity_direction.y.to_host(),
                             r.hero.gravity_direction.z.to_host()};
        const auto want = rm_model_points(start, end, gravity, c.steered ? std::optional<RmV>(aim0) : std::nullopt,
                                          0.05f * reach, b.phase_a, seed);
        for (size_t i = 1; i < kTeslaPoints; ++i)
            for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(b.points[i][k], want[i][k], 2e-4f) << c.name << " " << i;
    }
}

// A kept target that cannot be hurt is let go after 50 ticks of it, or 5
// when its target block's word is 1 (a block no longer there has no word).
TEST(RodozAvedTargets, AnUnhurtableTargetIsHeldFiftyOrFiveTicks) {
    struct Case {
        uint16_t word;
        bool block_lost;
        int held;
    };
    const Case cases[] = {{0, false, 50}, {1, false, 5}, {2, false, 50}, {1, true, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word << (c.block_lost ? ", block lost" : ""));
        RaRig r;
        MobyRecord m = ra_target(18, 20, 30, c.word);
        m.flags = 0x20;  // no 0x1000: cannot be hurt
        r.add(m);
        r.fire();
        ASSERT_EQ(r.beam().targets[0].present, 1u);
        r.rows.clear();  // no search finds it again
        if (c.block_lost) r.mobys.records.back().pvars.resize(3);
        int held = 0;
        while (r.beam().targets[0].present != 0 && held < 80) {
            r.fire();
            ++held;
        }
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(r.beam().hold_ticks[0], c.held);
    }
    // One that can be hurt is held on without a count.
    RaRig r;
    r.add(ra_target(18, 20, 30, 1));
    r.fire();
    r.rows.clear();
    for (int t = 0; t < 60; ++t) r.fire();
    EXPECT_EQ(r.beam().targets[0].present, 1u);
    EXPECT_EQ(r.beam().hold_ticks[0], 0);
}

TEST(RodozAvedTargets, TheSearchScoresChainsAndKeepsTheRules) {
    struct Case {
        const char* name;
        std::vector<MobyRecord> mobys;
        uint8_t gold;
        uint64_t first, second;  // rows, 0 for none
    };
    MobyRecord not_spawned = ra_target(18, 20, 30);
    not_spawned.hero_candidate = 0;
    MobyRecord other_kind = ra_target(18, 20, 30);
    other_kind.class_id = 501;
    MobyRecord gone = ra_target(18, 20, 30);
    gone.state = 254;
    MobyRecord no_block = ra_target(18, 20, 30);
    no_block.flags = 0x1000;
    const Case cases[] = {
        {"the nearer of two", {ra_target(22, 20, 30), ra_target(16, 20, 30)}, 0, 2, 0},
        {"an equal score goes second", {ra_target(18, 20, 30), ra_target(18, 20, 30)}, 1, 1, 2},
        {"the normal weapon chains nothing", {ra_target(18, 20, 30), ra_target(18, 20, 30)}, 0, 1, 0},
        {"the chain's two legs within 15", {ra_target(18, 20, 30), ra_target(20, 24, 30)}, 1, 1, 2},
        {"the chain's two legs too long", {ra_target(18, 20, 30), ra_target(19, 28, 30)}, 1, 1, 0},
        {"beyond 15 across", {ra_target(26.6f, 20, 30)}, 0, 0, 0},
        // 32.5 degrees from the camera behind the hero, 44.7 from the hero.
        {"outside the camera's 32 degrees", {ra_target(19, 28.9f, 30)}, 0, 0, 0},
        {"not spawned by its class", {not_spawned}, 0, 0, 0},
        {"not of kind 5", {other_kind}, 0, 0, 0},
        {"gone", {gone}, 0, 0, 0},
        {"without a target block", {no_block}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        RaRig r;
        r.hero.equipment.aim.item_upgrade[kRodozAvedItem] = c.gold;
        for (const MobyRecord& m : c.mobys) r.add(m);
        r.fire();
        const TeslaBeam& b = r.beam();
        EXPECT_EQ(b.targets[0].present != 0 ? b.targets[0].moby : 0, c.first) << c.name;
        EXPECT_EQ(b.targets[1].present != 0 ? b.targets[1].moby : 0, c.second) << c.name;
        if (c.first != 0) {
            EXPECT_EQ(r.hero.equipment.trigger_sounds, std::vector<int32_t>{1}) << c.name;
        }
    }
}

// The search looks from the camera along its first row when the tick has
// a camera, else from the hero along heading 0; in the look stance the beam
// leaves 1.2 along that row, and without a camera from above the held model.
TEST(RodozAvedTargets, WithoutACameraTheHeroIsTheViewer) {
    struct Case {
        const char* what;
        bool camera;
        uint32_t state;
        float row_a_y;  // the camera's first row: +x (0) or +y (1)
        uint64_t first;
        TeslaVec start;
    };
    const Case cases[] = {
        {"camera along +x", true, 0, 0, 1, {}},
        {"camera along +y", true, 0, 1, 0, {}},
        {"no camera, turned away", false, 0, 1, 1, {}},
        {"look stance with a camera", true, 1, 1, 0, {10.0f, 21.2f, 31.0f}},
        {"look stance without a camera", false, 1, 1, 1, {10.5f, 20.0f, 31.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaRig r;
        r.hero.state = c.state;
        r.add(ra_target(18, 20, 30));
        ItemTickInfo t = r.info();
        t.env.camera_rows[0] = c.row_a_y != 0 ? Ps2Vec{{}, rf(1), {}, {}} : Ps2Vec{rf(1), {}, {}, {}};
        t.env.camera_present = c.camera;
        tesla_claw_update(r.hero, r.mobys, t, r.lit, r.seed);
        const TeslaBeam& b = r.beam();
        EXPECT_EQ(b.targets[0].present != 0 ? b.targets[0].moby : 0, c.first);
        if (c.state == 1) {
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(b.start[i], c.start[i], 1e-5f) << i;
        }
    }
}

TEST(RodozAvedTargets, TheGoldSearchSkipsTheHeldTargetAndRowsOutsideTheTable) {
    RaRig r;
    r.hero.equipment.aim.item_upgrade[kRodozAvedItem] = 1;
    r.add(ra_target(18, 20, 30));
    r.rows.push_back(99);  // no such moby
    r.fire();
    ASSERT_EQ(r.beam().targets[0].present, 1u);
    EXPECT_EQ(r.beam().targets[0].moby, 1u);
    // The chained slot stays empty: the one candidate is the main target.
    r.fire();
    EXPECT_EQ(r.beam().targets[0].moby, 1u);
    EXPECT_EQ(r.beam().targets[1].present, 0u);
}

TEST(RodozAvedTargets, AKeptTargetIsDroppedByTheKeepTests) {
    struct Case {
        const char* name;
        std::array<float, 3> moved_to;
        uint8_t visible;
        bool kept;
    };
    const Case cases[] = {
        {"still ahead", {18, 20, 30}, 1, true},
        {"no longer drawn", {18, 20, 30}, 0, false},
        {"more than 20 away", {30.5f, 20, 30}, 1, false},
        {"behind the hero", {2, 20, 30}, 1, false},
        {"at 127 degrees", {8.5f, 22, 30}, 1, false},
        {"at 112 degrees, within the 2.0943 limit", {9, 22.5f, 30}, 1, true},
        {"at 100 degrees", {9.5f, 22.8f, 30}, 1, true},
    };
    for (const Case& c : cases) {
        RaRig r;
        r.add(ra_target(18, 20, 30));
        r.fire();
        ASSERT_EQ(r.beam().targets[0].present, 1u) << c.name;
        r.rows.clear();  // no search finds it again
        MobyRecord& m = r.mobys.records[1];
        m.position = {rf(c.moved_to[0]), rf(c.moved_to[1]), rf(c.moved_to[2]), {}};
        m.always_active = c.visible;
        r.fire();
        EXPECT_EQ(r.beam().targets[0].present != 0, c.kept) << c.name;
    }
}

TEST(RodozAvedDamage, LandsOnTheFirstTickThenAtTheClocksPace) {
    for (const uint16_t word : {uint16_t{0}, uint16_t{1}}) {
        RaRig r;
        r.add(ra_target(18, 20, 30, word));
        r.hero.item_counts[kRodozAvedItem] = 100;
        r.hero.equipment.ammo_limited[kRodozAvedItem] = 1;
        std::vector<int> hits;
        for (int t = 0; t < 61; ++t) {
            const size_t before = r.lit.count('h');
            r.fire();
            if (r.lit.count('h') > before) hits.push_back(t);
        }
        const std::vector<int> want = word == 1 ? std::vector<int>{0, 10, 20, 30, 40, 50, 60}
                                                : std::vector<int>{0, 50};
        EXPECT_EQ(hits, want) << word;
        // Ammunition: the first tick, then every 10.
        EXPECT_EQ(r.hero.item_counts[kRodozAvedItem], 100 - 7) << word;
        EXPECT_EQ(r.hero.equipment.shots[kRodozAvedItem], 7) << word;
    }
    // The hit: 3.0 for the gold weapon, the last byte 3, across from the camera.
    RaRig g;
    g.hero.equipment.aim.item_upgrade[kRodozAvedItem] = 1;
    g.add(ra_target(18, 20, 30));
    g.fire();
    const auto& q = g.lit.queries;
    const auto h = std::find_if(q.begin(), q.end(), [](const auto& x) { return x.kind == 'h'; });
    ASSERT_NE(h, q.end());
    EXPECT_EQ(h->target, 1u);
    const HitTemplate& t = h->hit;
    EXPECT_EQ(t.source_kind, 1u);
    EXPECT_EQ(t.direction, (Ps2Vec{rf(1), rf(0), rf(0), Ps2Float::from_bits(0x45afdf66u)}));
    EXPECT_EQ(t.hit_kind, 0x210000);
    EXPECT_EQ(t.strength, rf(3.0f));
    EXPECT_EQ(t.direction_present, 1u);
    EXPECT_EQ(t.hit_value, 177);
    EXPECT_EQ(t.byte_a, 5);
    EXPECT_EQ(t.byte_b, 3);
    // The muzzle's sphere: radius 0.3 at the start, no direction, last byte 1.
    const auto o = std::find_if(q.begin(), q.end(), [](const auto& x) { return x.kind == 'o'; });
    ASSERT_NE(o, q.end());
    EXPECT_EQ(o->radius, rf(0.3f));
    EXPECT_EQ(o->flags, 0x10u);
    EXPECT_EQ(o->hit.direction, Ps2Vec{});
    EXPECT_EQ(o->hit.byte_b, 1);
}

TEST(RodozAvedBeam, TheLevelStopsTheBeamAtTheHitPoint) {
    RaRig r;
    r.lit.line_answer = SegmentQueryHit{0, 0, Ps2Vec{rf(12.0f), rf(20.0f), rf(31.7f), {}}};
    r.fire();
    const TeslaBeam& b = r.beam();
    EXPECT_EQ(b.point_count, 1u);  // the first test already meets it
    EXPECT_EQ(b.end, (TeslaVec{12.0f, 20.0f, 31.7f}));
    EXPECT_EQ(b.points[1], b.end);
    // A blocking moby is hurt with the body's hit and stops the beam too.
    RaRig m;
    m.mobys.records.resize(3);
    m.mobys.records[2].kept_in_grid = 1;
    m.lit.line_answer = SegmentQueryHit{1, 2, Ps2Vec{rf(11.0f), rf(20.0f), rf(31.7f), {}}};
    m.fire();
    EXPECT_EQ(m.beam().point_count, 1u);
    const auto& q = m.lit.queries;
    const auto h = std::find_if(q.begin(), q.end(), [](const auto& x) { return x.kind == 'h'; });
    ASSERT_NE(h, q.end());
    EXPECT_EQ(h->target, 2u);
    EXPECT_EQ(h->hit.byte_b, 1);
}

TEST(RodozAvedUse, EndsOnReleaseOutOfAmmunitionAndWhenPutAway) {
    // The first tick of use: cooldown 16, a light asked for, then state 1.
    RaRig r;
    r.mode() = 0;
    r.fire();
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(r.beam().cooldown, 16);
    EXPECT_EQ(r.beam().light, 3);
    for (int t = 0; t < 16; ++t) {
        r.fire();
        EXPECT_EQ(r.beam().firing, 0u) << t;
    }
    r.fire();
    EXPECT_EQ(r.beam().firing, 1u);
    EXPECT_EQ(r.mode(), 3u);
    EXPECT_EQ(r.hero.equipment.tesla_use.weapon_active, 1u);
    // Released on a tick the beam still fired: the use ends on that tick.
    r.pad.released = pad::kCircle;
    r.fire();
    EXPECT_EQ(r.beam().firing, 1u);
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(r.beam().length, 0.0f);
    ASSERT_FALSE(r.hero.equipment.hero_requests.empty());
    EXPECT_EQ(r.hero.equipment.hero_requests.back(), (HeroRequest{2, 0, 26}));
    EXPECT_EQ(r.hero.equipment.tesla_use.tesla_bursts, 1u);
    // Out of ammunition: no beam, and a press plays sound 0.
    RaRig e;
    e.hero.equipment.ammo_limited[kRodozAvedItem] = 1;
    e.hero.item_counts[kRodozAvedItem] = 0;
    e.pad.pressed = pad::kCircle;
    e.fire();
    EXPECT_EQ(e.beam().firing, 0u);
    EXPECT_EQ(e.hero.equipment.trigger_sounds, std::vector<int32_t>{0});
    // Put away: the light is freed and the use state is 4.
    RaRig p;
    p.fire();
    p.hero.held_item_tag = 3;
    p.fire();
    EXPECT_EQ(p.beam().light, -1);
    EXPECT_EQ(p.mode(), 4u);
    EXPECT_EQ(ra_light_call(p.lit.effect_calls.back()), (std::pair<char, int32_t>{'f', 3}));
}

// The light rises a tenth a firing tick from its first (which asks for the
// slot) and falls a tenth a tick after, to 0 and no further. A tick without
// the beam stops loop 3 while it runs.
TEST(RodozAvedUse, TheLightRisesWhileFiringAndFadesAfter) {
    RaRig r;
    std::vector<int32_t> levels;
    std::vector<std::vector<GadgetSoundCommand>> stops;
    for (int t = 0; t < 8; ++t) {
        r.pad.buttons = t < 4 ? pad::kCircle : 0u;
        r.hero.equipment.gadget_loops[3].active = t == 4 ? 1u : 0u;
        r.hero.equipment.gadget_sound_queue.clear();
        r.fire();
        levels.push_back(r.beam().light_level);
        if (t >= 4) stops.push_back(r.hero.equipment.gadget_sound_queue);
    }
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 3, 2, 1, 0, 0}));
    const std::vector<GadgetSoundCommand> stop{GadgetSoundCommand{6, 0, 0, 3, 0, 0, 0}};
    EXPECT_EQ(stops, (std::vector<std::vector<GadgetSoundCommand>>{stop, {}, {}, {}}));
    const std::vector<EffectPayload> payloads = r.lit.light_payloads();
    ASSERT_EQ(payloads.size(), 9u);  // the new slot, then one set per tick
    // The new slot: dark, at the held model, radius 7.5.
    EXPECT_FLOAT_EQ(Ps2Float::from_bits(payloads[0][7]).to_host(), 7.5f);
    for (size_t t = 0; t < levels.size(); ++t) {
        const float k = static_cast<float>(levels[t]) / 10.0f;
        EXPECT_FLOAT_EQ(Ps2Float::from_bits(payloads[t + 1][0]).to_host(), 0.7f * k) << t;
        EXPECT_FLOAT_EQ(Ps2Float::from_bits(payloads[t + 1][2]).to_host(), k) << t;
    }
}

// The use state is the held model's: put away and drawn again (the draw
// builds the model with state 0), the Rodoz Aved starts its use over with
// the cooldown and fires once it has run.
TEST(RodozAvedUse, DrawnAgainItStartsItsUseOver) {
    RaRig r;
    r.mode() = 0;
    for (int t = 0; t < 18; ++t) r.fire();
    ASSERT_EQ(r.beam().firing, 1u);
    r.hero.held_item_tag = 3;
    r.fire();
    ASSERT_EQ(r.mode(), 4u);
    r.hero.held_item_tag = 2;
    r.mode() = 0;
    r.fire();
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(r.beam().cooldown, 16);
    EXPECT_EQ(r.beam().light, 3);
    for (int t = 0; t < 16; ++t) r.fire();
    EXPECT_EQ(r.beam().firing, 0u);
    r.fire();
    EXPECT_EQ(r.beam().firing, 1u);
    EXPECT_EQ(r.mode(), 3u);
}

// While another item or none is held, the dispatch's stop frees the light
// once, clears the drawn and firing marks and stops a running loop 3; while
// the Rodoz Aved is held it leaves all of them.
TEST(RodozAvedUse, NotHeldItsLightMarksAndLoopStop) {
    struct Case {
        const char* name;
        uint32_t held;
        uint32_t loop3;
        bool stopped;
        size_t loop_stops;
    };
    const Case cases[] = {{"still held", kRodozAvedItem, 1, false, 0},
                          {"the Roridev held, loop running", 15, 1, true, 1},
                          {"nothing held, loop quiet", 0, 0, true, 0}};
    for (const Case& c : cases) {
        RaRig r;
        r.fire();  // fires: lit, drawn, firing
        ASSERT_EQ(r.beam().light, 3) << c.name;
        ASSERT_EQ(r.beam().drawn, 1u) << c.name;
        ASSERT_EQ(r.beam().firing, 1u) << c.name;
        r.hero.held_item_id = c.held;
        r.hero.equipment.gadget_loops[3].active = c.loop3;
        r.hero.equipment.gadget_sound_queue.clear();
        const size_t lights_before = r.lit.effect_calls.size();
        NoShotSpawns shots;
        SilentGunSounds sounds;
        GunItemHandlers handlers(shots, sounds);
        handlers.stop_items_not_held(r.hero, r.lit);
        handlers.stop_items_not_held(r.hero, r.lit);  // a second tick frees nothing more
        EXPECT_EQ(r.beam().light, c.stopped ? -1 : 3) << c.name;
        EXPECT_EQ(r.beam().drawn, c.stopped ? 0u : 1u) << c.name;
        EXPECT_EQ(r.beam().firing, c.stopped ? 0u : 1u) << c.name;
        EXPECT_EQ(r.lit.effect_calls.size() - lights_before, c.stopped ? 1u : 0u) << c.name;
        if (c.stopped) {
            EXPECT_EQ(ra_light_call(r.lit.effect_calls.back()), (std::pair<char, int32_t>{'f', 3})) << c.name;
        }
        const auto& q = r.hero.equipment.gadget_sound_queue;
        EXPECT_EQ(static_cast<size_t>(std::count(q.begin(), q.end(), GadgetSoundCommand{6, 0, 0, 3, 0, 0, 0})),
                  2 * c.loop_stops)
            << c.name;
        EXPECT_EQ(q.size(), 2 * c.loop_stops) << c.name;
    }
}

TEST(RodozAvedBeam, TheResetLaysThePointsOutAndRestartsTheArcs) {
    TeslaBeam b;
    b.start = {0, 0, 0};
    b.end = {0, 3, 4};
    b.arc_glow = {5, 6, 7, 8};
    tesla_beam_reset(b);  // not asked for: nothing
    EXPECT_EQ(b.points[5], TeslaVec{});
    b.rebuild = 1;
    b.noise[3] = 1.0f;
    b.phase_b = 2.0f;
    tesla_beam_reset(b);
    EXPECT_EQ(b.rebuild, 0u);
    for (size_t k = 0; k < kTeslaPoints; ++k) {
        EXPECT_FLOAT_EQ(b.points[k][1], 0.45f * static_cast<float>(k)) << k;
        EXPECT_FLOAT_EQ(b.points[k][2], 0.6f * static_cast<float>(k)) << k;
    }
    EXPECT_EQ(b.noise[3], 0.0f);
    EXPECT_EQ(b.phase_b, 0.0f);
    for (uint16_t t : b.arc_timer) EXPECT_EQ(static_cast<int16_t>(t), -1);
    EXPECT_EQ(b.arc_glow, (std::array<uint16_t, 4>{5, 6, 7, 8}));
}

// ---- Headless -------------------------------------------------------------------------

const GoldenDigests kRodozAvedGoldens[] = {
    {"RodozAvedRun.FiresAtTwoTargets", 120, 0xde0560ed15d19b07,
     {0x7e4d060880f0f915, 0x9a72040f9040764a, 0xf2f989f7b9895f84}},
};

std::vector<uint64_t> ra_headless() {
    RaRig r;
    r.hero.equipment.aim.item_upgrade[kRodozAvedItem] = 1;
    r.mode() = 0;
    r.add(ra_target(18, 20, 30));
    r.add(ra_target(20, 23, 30));
    std::vector<uint64_t> out;
    for (int t = 0; t < 120; ++t) {
        r.pad.buttons = t < 90 ? pad::kCircle : 0;
        r.fire();
        Digest d;
        d.add(r.hero.equipment, r.seed, r.hero.effect_requests.size(), r.lit.queries.size());
        out.push_back(d.finish());
    }
    return out;
}

TEST(RodozAvedRun, TwoRunsAgreeAndMatchTheirPins) {
    const std::vector<uint64_t> first = ra_headless();
    EXPECT_EQ(first, ra_headless());
    EXPECT_GT(distinct_digests(first), 80u);
    EXPECT_TRUE(matches_golden(kRodozAvedGoldens, "RodozAvedRun.FiresAtTwoTargets", first));
}

}  // namespace
}  // namespace qz::game::test
