// The Dezuz Urarador: its first tick in hand, the beep and the beam colour
// by distance and hold time, the dig that empties a treasure in throws of
// five bolts, the beam turning toward the treasure within its limits, and
// its row among the item handlers; and a headless walk up to a treasure
// pinned to its digests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/gadgets/metal_detector.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

struct MdThrow {
    uint64_t moby;
    std::array<float, 3> position;
    std::array<float, 3> velocity;
    uint32_t kind, amount;
};

struct MdBolts final : TreasureBolts {
    std::vector<MdThrow> throws;
    void spawn_bolts(ServicesContext&, uint64_t moby, const Ps2Vec& p, const std::array<float, 3>& v, uint32_t kind,
                     uint32_t amount) override {
        throws.push_back({moby, {p.x.to_host(), p.y.to_host(), p.z.to_host()}, v, kind, amount});
    }
};

constexpr uint16_t kMdClass = 250;
constexpr uint64_t kMdTreasureRow = 2;

// The detector's model: attach points 0 and 2 on the grip, 3 on the head
// half a unit up.
ItemClassRecord md_class() {
    ItemClassRecord c;
    c.class_id = kMdClass;
    c.pose = wrench_pose();
    c.attach_points = {{0}, {0}, {0}, {0, 1}};
    c.scale = rf(1.0f);
    return c;
}

// The hero at (10, 20, 30) facing +x, the detector in hand at (10.5, 20, 31)
// and drawn for 30 ticks; a treasure at row 2. Each services closure runs
// over the rig's table, hero and seed and a game state of its own.
struct MdRig : ItemRig {
    RecordingGameServices md;
    FakeClassProvider md_classes;
    std::unique_ptr<GameState> md_state = std::make_unique<GameState>();
    MdBolts bolts;
    MdRig() {
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*model.classes);
        classes->push_back(md_class());
        model.classes = classes;
        md.run_rule = [this](const std::function<void(ServicesContext&)>& body) {
            ServicesContext ctx = services_context_new(mobys, hero, seed, md_classes, *md_state, 0);
            body(ctx);
        };
        hero.held_item_id = kDezuzUraradorItem;
        hero.position = {rf(10), rf(20), rf(30), {}};
        HeldItem m;
        m.held_item_class = kMdClass;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        hero.held_item = m;
        hero.held_item->held_item_mode = 1;
        hero.equipment.held_frames = 30;
        mobys.records[0].state = 1;
    }
    MdRig(const MdRig&) = delete;
    MdRig& operator=(const MdRig&) = delete;
    GameState& game_state() { return *md_state; }
    // The use state, kept in the held model.
    uint8_t& mode() { return hero.held_item->held_item_mode; }
    // The treasure with its bolts, published as the nearest at the distance.
    MobyRecord& treasure(int32_t bolts_left, float distance, uint8_t group = 3) {
        MobyRecord& t = mobys.records[kMdTreasureRow];
        t.class_id = kTreasureClass;
        t.state = 1;
        t.position = {rf(14), rf(20), rf(31), rf(1)};
        t.scene_state = group;
        t.pvars.assign(28, 0);
        pvar_write_u32(mobys, kMdTreasureRow, 24, static_cast<uint32_t>(bolts_left));
        GameState& g = game_state();
        g.nearest_published = 1;
        g.nearest_published_value = kMdTreasureRow;
        g.nearest_published_distance = rf(distance);
        return t;
    }
    void step(uint32_t buttons, uint32_t pressed = 0) {
        pad.buttons = buttons;
        pad.pressed = pressed;
        metal_detector_handler(hero, tick(), md, bolts);
        ++frame;
    }
    size_t streak_calls() {
        size_t n = 0;
        for (const DeferredCall& c : game_state().deferred.calls) n += c.kind == deferred_kind::kStreak ? 1 : 0;
        return n;
    }
};

TEST(DezuzUrarador, TheFirstTickInHandResetsTheBeamAndTheTarget) {
    MdRig r;
    r.mode() = 0;
    r.hero.equipment.detector.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
    r.hero.equipment.detector.beep = 3;
    r.hero.equipment.detector.beam_end = {1, 2, 3};
    GameState& g = r.game_state();
    g.nearest_published = 1;
    g.nearest_pending = 1;
    g.nearest_distance = rf(4.0f);
    r.step(pad::kCircle);
    const DetectorBlock& d = r.hero.equipment.detector;
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(d.beam_on, 1);
    EXPECT_EQ(d.beep, 0x7FFF);
    EXPECT_EQ(d.beam_colour, 0x80808080u);
    EXPECT_EQ(d.rotation, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(d.beam_end, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(d.head, (std::array<float, 3>{10.5f, 20, 31}));
    EXPECT_EQ(g.nearest_published, 0u);
    EXPECT_EQ(g.nearest_pending, 0u);
    EXPECT_EQ(g.nearest_distance.to_host(), 100000.0f);
    // Nothing else that tick: no beam published, no light.
    EXPECT_EQ(r.streak_calls(), 0u);
    EXPECT_EQ(g.streak_origin, (std::array<Ps2Float, 3>{}));
}

TEST(DezuzUrarador, BeepsAndColoursTheBeamByDistanceWhileCircleIsHeldLongEnough) {
    struct Row {
        const char* name;
        bool held;
        uint32_t held_frames;
        float distance;  // 0: no published target
        bool loop_active;
        uint32_t colour;
        std::vector<GadgetSoundCommand> queued;
        size_t lights;
    };
    const GadgetSoundCommand stop{6, 0, 0, 4, 0, 0, 0};
    const auto beep = [](uint32_t word) {
        return std::vector<GadgetSoundCommand>{{5, 0, 1, 4, 4, 0, 0}, {7, 0, word, 4, 0, 0, 0}};
    };
    // The tune word: trunc((10 - 2d) x 32767 / 60) - 8191.
    const auto tune = [](int32_t v) { return static_cast<uint32_t>(v - 8191); };
    const Row rows[] = {
        {"let go", false, 30, 5.0f, true, 0x80808080u, {stop}, 0},
        {"let go, loop quiet", false, 30, 5.0f, false, 0x80808080u, {}, 0},
        {"held for 15 ticks", true, 15, 5.0f, true, 0x80808080u, {stop}, 0},
        {"held at 5", true, 16, 5.0f, false, 0xFF7F7FFFu, beep(tune(0)), 1},
        {"held at 9", true, 30, 9.0f, false, 0xFFE5E5FFu, beep(tune(-4368)), 1},
        {"held at 2", true, 30, 2.0f, true, 0xFF3333FFu, beep(tune(3276)), 1},
        {"held at 10", true, 30, 10.0f, true, 0x80808080u, {stop}, 1},
        {"held at 10, loop quiet", true, 30, 10.0f, false, 0x80808080u, {}, 1},
        {"no target", true, 30, 0.0f, false, 0x80808080u, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MdRig r;
        if (row.distance > 0.0f) r.treasure(20, row.distance);
        r.hero.equipment.held_frames = row.held_frames;
        r.hero.equipment.gadget_loops[4].active = row.loop_active ? 1 : 0;
        r.step(row.held ? pad::kCircle : 0);
        const DetectorBlock& d = r.hero.equipment.detector;
        EXPECT_EQ(d.beam_colour, row.colour);
        EXPECT_EQ(r.hero.equipment.gadget_sound_queue, row.queued);
        EXPECT_EQ(r.streak_calls(), row.lights);
        if (row.lights != 0) {
            EXPECT_EQ(r.game_state().streak_colour, row.colour);
        }
        EXPECT_EQ(r.bolts.throws.size(), 0u);
        if (row.distance > 0.0f) {
            EXPECT_EQ(r.mobys.records[kMdTreasureRow].state, 1);
        }
    }
}

TEST(DezuzUrarador, PublishesTheBeamAndAFreshPressRestartsTheStreak) {
    MdRig r;
    r.game_state().streak_max_phase = rf(0.7f);
    r.step(0);
    const GameState& g = r.game_state();
    EXPECT_EQ(g.streak_origin, (std::array<Ps2Float, 3>{rf(10.5f), rf(20), rf(31)}));
    EXPECT_EQ(g.streak_direction, (std::array<Ps2Float, 3>{rf(10.5f), rf(20), rf(31.5f)}));
    EXPECT_EQ(g.streak_max_phase, rf(0.7f));
    r.step(pad::kCircle, pad::kCircle);
    EXPECT_EQ(g.streak_max_phase, rf(0.0f));
}

TEST(DezuzUrarador, TheStreakCallIsDroppedWhenTheDeferredQueueIsFull) {
    MdRig r;
    r.treasure(20, 5.0f);
    r.game_state().deferred.calls.assign(kDeferredQueueLimit, DeferredCall{});
    r.step(pad::kCircle);
    EXPECT_EQ(r.game_state().deferred.calls.size(), kDeferredQueueLimit);
    EXPECT_EQ(r.game_state().streak_colour, 0xFF7F7FFFu);
}

TEST(DezuzUrarador, OneDigEmptiesTheTreasureInThrowsOfFiveAndRemovesIt) {
    MdRig r;
    r.treasure(12, 0.5f, 3);
    r.game_state().current_level = 4;
    r.hero.equipment.gadget_loops[4].active = 1;
    // The expected throws from a copy of the seed: three floats for the
    // speeds, then the three offsets round the head.
    uint32_t s = r.seed;
    std::vector<MdThrow> expected;
    for (int k = 0; k < 3; ++k) {
        const float f0 = rand_float_host(s, 1.0f, 10.0f);
        const float f1 = rand_float_host(s, -10.0f, 10.0f);
        const float f2 = rand_float_host(s, 1.0f, 12.0f);
        const float ox = rand_float_host(s, -0.2f, 0.2f);
        const float oy = rand_float_host(s, -0.2f, 0.2f);
        const float oz = rand_float_host(s, -0.2f, 0.2f);
        // Hero rows: identity.
        expected.push_back({kMdTreasureRow, {10.5f + ox, 20.0f + oy, 31.0f + oz}, {f0 / 60, f1 / 60, f2 / 60}, 19, 5});
    }
    r.step(pad::kCircle);
    ASSERT_EQ(r.bolts.throws.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.bolts.throws[k].moby, expected[k].moby);
        EXPECT_EQ(r.bolts.throws[k].position, expected[k].position);
        EXPECT_EQ(r.bolts.throws[k].velocity, expected[k].velocity);
        EXPECT_EQ(r.bolts.throws[k].kind, 19u);
        EXPECT_EQ(r.bolts.throws[k].amount, 5u);
    }
    EXPECT_EQ(r.seed, s);
    const MobyRecord& t = r.mobys.records[kMdTreasureRow];
    EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(r.mobys, kMdTreasureRow, 24)), -3);
    EXPECT_EQ(t.position, (Ps2Vec{rf(14), rf(20), rf(31), rf(1)}));  // put back after each throw
    EXPECT_GE(t.state, 253u);
    const GameState& g = r.game_state();
    ASSERT_GT(g.dispenser_takes.size(), 4u);
    EXPECT_EQ(g.dispenser_takes[4][1], 0x30);  // group 3: the high nibble of byte 1, once a throw
    EXPECT_EQ(g.progress_events, (std::vector<ProgressEvent>(3, ProgressEvent{11, 3, 4})));
    EXPECT_EQ(g.nearest_published, 0u);
    EXPECT_EQ(g.nearest_distance.to_host(), 100000.0f);
    const DetectorBlock& d = r.hero.equipment.detector;
    EXPECT_EQ(d.beep, 0x7FFF);
    EXPECT_EQ(r.hero.equipment.trigger_sounds, std::vector<int32_t>{3});
    EXPECT_EQ(d.beam_colour, 0xFF0C0CFFu);  // trunc(255 x 0.5 / 10) = 12
    EXPECT_EQ(r.streak_calls(), 0u);        // the dig ends the tick: no light
}

TEST(DezuzUrarador, TheDigsRecordByGroupAndLevel) {
    struct Row {
        const char* name;
        uint8_t group;
        uint32_t level;
        uint8_t before;
        size_t index;
        uint8_t after;
        size_t events;
    };
    const Row rows[] = {
        {"odd group, high nibble", 5, 2, 0x00, 2, 0x10, 1},
        {"even group, low nibble", 6, 2, 0x30, 2, 0x31, 1},
        {"a full nibble stays at 15", 1, 0, 0xF2, 0, 0xF2, 1},
        {"group 32 wraps to byte 15", 32, 7, 0x0E, 15, 0x0F, 1},
        {"group 0 records nothing", 0, 2, 0x00, 0, 0x00, 0},
        {"level 20 records nothing", 5, 20, 0x00, 2, 0x00, 0},
        {"level 19 records", 5, 19, 0x00, 2, 0x10, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MdRig r;
        r.treasure(5, 0.25f, row.group);
        GameState& g = r.game_state();
        g.current_level = row.level;
        g.dispenser_takes.assign(21, {});
        g.dispenser_takes[row.level][row.index] = row.before;
        r.step(pad::kCircle);
        EXPECT_EQ(r.bolts.throws.size(), 1u);
        EXPECT_EQ(g.dispenser_takes[row.level][row.index], row.after);
        EXPECT_EQ(g.progress_events.size(), row.events);
    }
}

TEST(DezuzUrarador, NoDigWithoutAFoundTreasureOrAtOneUnit) {
    struct Row {
        const char* name;
        float distance;
        uint16_t class_id;
        uint32_t state;
    };
    const Row rows[] = {
        {"at 1.0", 1.0f, kTreasureClass, 1},
        {"another class", 0.5f, 604, 1},
        {"a dormant treasure", 0.5f, kTreasureClass, 128},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MdRig r;
        MobyRecord& t = r.treasure(10, row.distance);
        t.class_id = row.class_id;
        t.state = row.state;
        r.step(pad::kCircle);
        EXPECT_TRUE(r.bolts.throws.empty());
        EXPECT_EQ(t.state, row.state);
        EXPECT_EQ(r.streak_calls(), 1u);
    }
}

// The third column of the quaternion's rotation matrix.
std::array<float, 3> md_third_axis(const std::array<float, 4>& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    return {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

TEST(DezuzUrarador, TheBeamSettlesOnItsAxisWithinTheLimits) {
    struct Row {
        const char* name;
        std::array<float, 3> treasure;
        float hero_yaw;
        float yaw, pitch;  // of the axis, before it is reversed
    };
    // The pitch of the axis is the target's elevation limited to 80° above
    // the floor line and turned down a quarter turn; the yaw the hero's,
    // turned at most 70° toward the target.
    const float ten = 1.3962634f - 1.5707963f;
    const Row rows[] = {
        {"ahead", {20.5f, 20, 31}, 0.0f, 0.0f, ten},
        {"to the left", {10.5f, 30, 31}, 0.0f, 1.2217305f, ten},
        {"behind", {0.5f, 20, 31}, 0.0f, 1.2217305f, ten},
        {"below, facing it", {14.5f, 20, 27}, 0.0f, 0.0f, -0.78539819f},
        {"straight below the head", {10.5f, 20, 27}, 0.0f, 0.0f, -1.5707963f},
        {"hero turned right", {10.5f, 10, 31}, -1.5707963f, -1.5707963f, ten},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MdRig r;
        MobyRecord& t = r.treasure(10, 20.0f);
        t.position = {rf(row.treasure[0]), rf(row.treasure[1]), rf(row.treasure[2]), {}};
        r.hero.rotation.z = rf(row.hero_yaw);
        for (int k = 0; k < 200; ++k) r.step(0);
        const std::array<float, 4>& q = r.hero.equipment.detector.rotation;
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
        const std::array<float, 3> axis = md_third_axis(q);
        const float c = std::cos(row.pitch);
        const std::array<float, 3> want{-std::cos(row.yaw) * c, -std::sin(row.yaw) * c, -std::sin(row.pitch)};
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(axis[i], want[i], 2e-3f) << i;
    }
}

// The model's attach point 2 turned against the beam's frame, by nothing
// and by 150 degrees about axes nearest each of the frame's: the settled
// rotation takes the model's axes onto the beam's, so its third row, read in
// the model's axes, is the beam's axis.
TEST(DezuzUrarador, TheBeamSettlesOnItsAxisWhateverTheModelsTurn) {
    using V = std::array<float, 3>;
    const auto unit = [](V v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return V{v[0] / l, v[1] / l, v[2] / l};
    };
    const auto cross = [](V a, V b) {
        return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    // The beam's frame for a treasure straight ahead: the axis reversed and
    // pitched 10 degrees, the side across it and the world's up.
    const float pitch = 1.3962634f - 1.5707963f;
    const V axis = unit({-std::cos(pitch), 0.0f, -std::sin(pitch)});
    const V side = unit(cross({0, 0, 1}, axis));
    const std::array<V, 3> beam{side, cross(axis, side), axis};
    struct Turn {
        float angle;
        V about;
    };
    const Turn turns[] = {{0.0f, {1, 0, 0}}, {2.6179938f, {1, 0.3f, 0.2f}}, {2.6179938f, {0.3f, 1, 0.2f}},
                          {2.6179938f, {0.2f, 0.3f, 1}}};
    for (const Turn& turn : turns) {
        SCOPED_TRACE(testing::Message() << turn.about[0] << " " << turn.about[1] << " " << turn.about[2]);
        // R by the axis-angle formula, then the model's rows from R = beam x modelT.
        const V u = unit(turn.about);
        const float c = std::cos(turn.angle), sn = std::sin(turn.angle);
        const std::array<V, 3> rot{{{c + u[0] * u[0] * (1 - c), u[0] * u[1] * (1 - c) - u[2] * sn,
                                     u[0] * u[2] * (1 - c) + u[1] * sn},
                                    {u[1] * u[0] * (1 - c) + u[2] * sn, c + u[1] * u[1] * (1 - c),
                                     u[1] * u[2] * (1 - c) - u[0] * sn},
                                    {u[2] * u[0] * (1 - c) - u[1] * sn, u[2] * u[1] * (1 - c) + u[0] * sn,
                                     c + u[2] * u[2] * (1 - c)}}};
        std::array<V, 3> model{};
        for (size_t j = 0; j < 3; ++j)
            for (size_t k = 0; k < 3; ++k)
                model[j][k] = rot[0][j] * beam[0][k] + rot[1][j] * beam[1][k] + rot[2][j] * beam[2][k];
        MdRig r;
        MobyRecord& t = r.treasure(10, 20.0f);
        t.position = {rf(20.5f), rf(20), rf(31), {}};
        for (size_t k = 0; k < 3; ++k)
            r.hero.held_item->held_item_rows[k] = {rf(model[k][0]), rf(model[k][1]), rf(model[k][2]), {}};
        for (int k = 0; k < 200; ++k) r.step(0);
        const V third = md_third_axis(r.hero.equipment.detector.rotation);
        for (size_t k = 0; k < 3; ++k) {
            const float got = third[0] * model[0][k] + third[1] * model[1][k] + third[2] * model[2][k];
            EXPECT_NEAR(got, axis[k], 2e-3f) << k;
        }
    }
}

TEST(DezuzUrarador, WithoutATargetTheBeamEasesBackToRest) {
    MdRig r;
    r.hero.equipment.detector.rotation = {0.6f, 0.0f, 0.0f, -0.8f};
    // One step by hand: 0.9 q, h = (0, 0, 0, 0.1) against it, so h is taken
    // away.
    r.step(0);
    const std::array<float, 4> q1 = r.hero.equipment.detector.rotation;
    const float x = 0.54f, w = -0.72f - 0.1f, l = std::sqrt(x * x + w * w);
    EXPECT_FLOAT_EQ(q1[0], x / l);
    EXPECT_FLOAT_EQ(q1[3], w / l);
    for (int k = 0; k < 300; ++k) r.step(0);
    EXPECT_NEAR(std::fabs(r.hero.equipment.detector.rotation[3]), 1.0f, 1e-4f);
}

// The use state is the held model's: put away after a while in hand and
// drawn again (the draw builds the model with state 0), the detector runs
// its first tick again and resets the beam and the target.
TEST(DezuzUrarador, DrawnAgainItRunsItsFirstTickAgain) {
    MdRig r;
    r.mode() = 0;
    r.treasure(10, 5.0f);
    for (int k = 0; k < 5; ++k) r.step(pad::kCircle);
    ASSERT_EQ(r.mode(), 1u);
    const HeldItem drawn = *r.hero.held_item;
    r.hero.held_item.reset();
    r.step(0);
    r.hero.held_item = drawn;
    r.mode() = 0;
    r.hero.equipment.detector.beep = 3;
    r.hero.equipment.detector.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
    r.hero.equipment.detector.beam_end = {1, 2, 3};
    GameState& g = r.game_state();
    const size_t runs = r.md.runs;
    r.step(pad::kCircle);
    EXPECT_EQ(r.mode(), 1u);
    EXPECT_EQ(r.hero.equipment.detector.rotation, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(r.hero.equipment.detector.beam_end, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(r.hero.equipment.detector.beep, 0x7FFF);
    EXPECT_EQ(g.nearest_published, 0u);
    EXPECT_EQ(r.md.runs, runs + 1);  // the target reset only
}

TEST(DezuzUrarador, NothingWithoutAHeldModelAndNoBeamPastModeTwo) {
    MdRig r;
    r.hero.held_item.reset();
    r.step(pad::kCircle);
    EXPECT_FALSE(r.hero.held_item);
    EXPECT_EQ(r.md.runs, 0u);
    MdRig s;
    s.mode() = 3;
    s.treasure(10, 5.0f);
    s.step(pad::kCircle);
    EXPECT_EQ(s.md.runs, 0u);
    EXPECT_TRUE(s.hero.equipment.gadget_sound_queue.empty());
    EXPECT_EQ(s.hero.equipment.detector.head, (std::array<float, 3>{10.5f, 20, 31}));
}

TEST(DezuzUrarador, ItsRowRunsAmongTheItemHandlers) {
    MdRig r;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    GunItemHandlers handlers(shots, sounds, nullptr, &r.bolts);
    r.treasure(5, 0.5f);
    r.pad.buttons = pad::kCircle;
    handlers.run_handler(kDezuzUraradorItem, r.hero, r.mobys, r.anim, r.tick(), r.md, r.seed);
    EXPECT_EQ(r.bolts.throws.size(), 1u);
}

// The dig's throws through the bolt spawn: each throw is one 5-bolt piece
// (class 14) at the throw's point, sourced from the treasure and flying to
// the hero at once; with no free slot the throws' bolts go straight to the
// bolt count.
TEST(DezuzUrarador, TheThrowsBecomeFiveBoltPiecesFlyingToTheHero) {
    struct Case {
        const char* what;
        int32_t bolts_left;
        uint64_t free_slots;
        uint64_t pieces;
        int32_t credited;
    };
    const Case cases[] = {
        {"twelve bolts: three throws", 12, 8, 3, 0},
        {"five bolts: one throw", 5, 8, 1, 0},
        {"six bolts: two throws", 6, 8, 2, 0},
        {"an empty treasure throws nothing", 0, 8, 0, 0},
        {"no free slot: credited", 12, 0, 0, 15},
        {"one free slot: the rest credited", 12, 1, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoltLevel b(1, c.free_slots, 20.0f, 20.0f);
        MobyArray& t = b.level.table;
        constexpr uint64_t kRow = 1;
        MobyRecord& m = t.records[kRow];
        m.class_id = kTreasureClass;
        m.state = 1;
        m.position = {rf(4), rf(4), rf(kBoltFloor + 0.5f), rf(1)};
        m.pvars.assign(28, 0);
        pvar_write_u32(t, kRow, 24, static_cast<uint32_t>(c.bolts_left));
        ServicesContext ctx = b.context(5);
        const std::array<float, 3> head{6.0f, 4.0f, kBoltFloor + 1.0f};
        const std::array<Ps2Vec, 3> rows{Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}},
                                         Ps2Vec{{}, {}, rf(1), {}}};
        TreasureBoltThrows throws;
        const int32_t before = b.level.game.bolts;
        detector_dig(ctx, kRow, head, rows, throws);
        uint64_t pieces = 0;
        for (uint64_t s = t.first_dynamic; s < t.size(); ++s) {
            const MobyRecord& p = t.records[s];
            if (p.state >= 128) continue;
            ++pieces;
            EXPECT_EQ(p.class_id, 14u) << "a 5-bolt piece";
            EXPECT_EQ(p.state, 4u) << "flying to the hero";
            EXPECT_EQ(p.reserved_pair, (std::array<uint64_t, 2>{1, kRow})) << "thrown by the treasure";
            EXPECT_NEAR(p.position.x.to_host(), head[0], 0.21f) << "at the head";
            EXPECT_NEAR(p.position.z.to_host(), head[2], 0.21f) << "at the head";
            EXPECT_EQ(pvar_read_u32(t, s, 64) & 0xFFu, 0u) << "not counted toward the rate";
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(b.level.game.bolts - before, c.credited);
        EXPECT_GE(t.records[kRow].state, 253u) << "the treasure is gone";
    }
}

// ---- Headless -------------------------------------------------------------------------

const GoldenDigests kDezuzUraradorGoldens[] = {
    {"DezuzUraradorRun.WalksUpToTheTreasureAndDigsItUp", 120, 0xea452598b4af9ed9,
     {0xb511af2f403b1e26, 0xf7e3b6adc09dcf62, 0xe849be3c58969bf2}},
};

// Drawn, then walked east toward the treasure (0.1 a tick) with circle held
// from tick 10 to 99; the treasure's own search is played by hand: the
// horizontal distance from the head, published each tick while it stands.
std::vector<uint64_t> md_headless(size_t* throws = nullptr, int* dug_at = nullptr) {
    MdRig r;
    r.mode() = 0;
    r.hero.equipment.held_frames = 0;
    r.treasure(20, 20.0f, 3);
    r.mobys.records[kMdTreasureRow].position = {rf(18), rf(20.5f), rf(30), rf(1)};
    r.game_state().current_level = 4;
    std::vector<uint64_t> out;
    for (int t = 0; t < 120; ++t) {
        HeldItem& held = *r.hero.held_item;
        const float x = 10.5f + 0.1f * static_cast<float>(t);
        held.held_item_position = {rf(x), rf(20), rf(31)};
        r.hero.position = {rf(x - 0.5f), rf(20), rf(30), {}};
        GameState& g = r.game_state();
        const MobyRecord& m = r.mobys.records[kMdTreasureRow];
        if (m.state < 128 && m.class_id == kTreasureClass) {
            const float dx = m.position.x.to_host() - x, dy = m.position.y.to_host() - 20.0f;
            g.nearest_published = 1;
            g.nearest_published_value = kMdTreasureRow;
            g.nearest_published_distance = rf(std::sqrt(dx * dx + dy * dy));
        }
        // The loop is active from the first beep on.
        for (const GadgetSoundCommand& c : r.hero.equipment.gadget_sound_queue)
            if (c.kind == 5) r.hero.equipment.gadget_loops[4].active = 1;
        r.hero.equipment.gadget_sound_queue.clear();
        r.hero.equipment.trigger_sounds.clear();
        g.deferred.calls.clear();
        const bool held_circle = t >= 10 && t < 100;
        r.step(held_circle ? pad::kCircle : 0, t == 10 ? pad::kCircle : 0);
        ++r.hero.equipment.held_frames;
        const DetectorBlock& d = r.hero.equipment.detector;
        Digest dg;
        dg.add(d.head, d.beam_end, d.rotation, d.beam_colour, d.beep, d.beam_on, uint32_t{r.mode()}, r.seed,
               r.hero.equipment.gadget_sound_queue, r.hero.equipment.trigger_sounds, g.streak_origin,
               g.streak_direction, g.streak_colour, g.streak_max_phase, static_cast<uint64_t>(r.streak_calls()),
               g.nearest_published, g.nearest_distance, g.dispenser_takes,
               static_cast<uint64_t>(g.progress_events.size()), static_cast<uint64_t>(r.bolts.throws.size()),
               m.state);
        out.push_back(dg.finish());
        if (dug_at && *dug_at < 0 && !r.bolts.throws.empty()) *dug_at = t;
    }
    if (throws) *throws = r.bolts.throws.size();
    return out;
}

TEST(DezuzUraradorRun, TwoRunsAgreeAndMatchTheirPins) {
    size_t throws = 0;
    int dug_at = -1;
    const std::vector<uint64_t> first = md_headless(&throws, &dug_at);
    EXPECT_EQ(first, md_headless());
    EXPECT_EQ(throws, 4u);
    // The head comes within one unit of the treasure at x = 17.2.
    EXPECT_EQ(dug_at, 67);
    EXPECT_GT(distinct_digests(first), 80u);
    EXPECT_TRUE(matches_golden(kDezuzUraradorGoldens, "DezuzUraradorRun.WalksUpToTheTreasureAndDigsItUp", first));
}

}  // namespace
}  // namespace qz::game::test
