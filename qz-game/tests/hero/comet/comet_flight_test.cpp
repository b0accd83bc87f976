// The thrown wrench's flight: 31 ticks out when nothing is struck, halved
// speed and an immediate turn after a wall, the speed growing again on the
// way back, the arrival and catch, the whirr and catch sounds, the damage
// record with its direction out and back, the sparks once per 30 ticks, the
// trail's delays, and a pinned run of digests.
#include <gtest/gtest.h>

#include <limits>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero/comet/comet_strike.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/hero_anim_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

struct FlightRig {
    HeroRecord hero;
    MobyArray mobys;
    ItemModel model = item_model_set();
    RecordingGameServices game;
    RecordingHeroAnim anim;  // the jump state's first word is the looping flag byte V
    uint32_t seed = 777;
    FlightRig() {
        mobys.records.resize(3);
        HeldItem held;
        held.held_item_class = 71;
        held.held_item_mode = 10;
        held.held_item_rows = {Ps2Vec{ps2::kOne, {}, {}, {}}, Ps2Vec{{}, ps2::kOne, {}, {}},
                               Ps2Vec{{}, {}, ps2::kOne, {}}};
        held.held_item_position = {rf(0.0f), rf(0.0f), rf(1.0f)};
        hero.held_item = held;
        hero.held_item_id = 8;
        hero.equipment.hand_point = {rf(0.0f), rf(0.0f), rf(1.0f)};
        WrenchThrow t;
        t.direction = {ps2::kOne, ps2::kZero, ps2::kZero, {}};
        wrench_throw_request(hero, t);
    }
    ItemTickInfo tick() {
        ItemTickInfo t;
        t.env.model = &model;
        t.env.hero_row = 0;
        t.env.camera_eye = {rf(0.0f), rf(-5.0f), rf(2.0f)};
        t.frame = 100;
        return t;
    }
    void step() { comet_flight_step(hero, mobys, anim, tick(), game, seed); }
    uint8_t mode() const { return hero.held_item->held_item_mode; }
    float x() const { return hero.held_item->held_item_position[0].to_host(); }
    float speed() const { return hero.equipment.comet.comet_speed.to_host(); }
};

TEST(CometFlight, OutboundLasts31TicksWithTheSpeedFallingByTheTickNumber) {
    FlightRig r;
    double model_speed = 0.38333336;
    int ticks = 0;
    while (r.mode() == 10 && ticks < 100) {
        r.step();
        ++ticks;
        model_speed = std::max(0.0, model_speed - 0.0007870372 * ticks);
        EXPECT_NEAR(r.speed(), model_speed, 2e-6) << ticks;
    }
    EXPECT_EQ(ticks, 31);
    EXPECT_EQ(r.speed(), 0.0f);
    // The whirr was asked for once, on the first tick.
    int whirrs = 0;
    for (const GadgetSoundCommand& c : r.hero.equipment.gadget_sound_queue) whirrs += c.kind == 0 && c.a == 1 ? 1 : 0;
    EXPECT_EQ(whirrs, 1);
    EXPECT_EQ(r.hero.equipment.switch_mode, 2u);
}

TEST(CometFlight, WallHalvesTheSpeedTurnsAtOnceAndTheSpeedGrowsBack) {
    FlightRig r;
    for (int i = 0; i < 5; ++i) r.step();
    const float before = r.speed();
    r.hero.equipment.comet.comet_bounce = 1;
    const uint32_t seed_before = r.seed;
    r.step();
    EXPECT_EQ(r.mode(), 11);
    const float slowed = before - 0.0007870372f * 6.0f;
    EXPECT_NEAR(r.speed(), 0.5f * slowed, 2e-6f);
    EXPECT_EQ(steps_between(seed_before, r.seed), 150);  // the wall burst
    EXPECT_EQ(r.hero.equipment.comet.comet_bounce, 0u);
    EXPECT_EQ(r.hero.equipment.swing_hit, 1u);
    EXPECT_EQ(r.hero.equipment.comet.comet_hit_timer, 30);
    ASSERT_FALSE(r.hero.equipment.trigger_sounds.empty());
    EXPECT_EQ(r.hero.equipment.trigger_sounds.back(), 2);
    // Back: the speed grows from the halved value.
    const float after_wall = r.speed();
    const float accel = r.hero.equipment.comet.comet_accel.to_host();
    r.step();
    EXPECT_NEAR(r.speed(), after_wall + accel + 0.00025f, 1e-6f);
    // A reaction while flying back only sounds: no burst, the mode stays.
    r.hero.equipment.swing_hit = 0;
    r.hero.equipment.comet.comet_bounce = 1;
    const uint32_t s2 = r.seed;
    r.step();
    EXPECT_EQ(steps_between(s2, r.seed), 0);
    EXPECT_EQ(r.mode(), 11);
}

// The wall's spark burst faces the camera: without one there is no burst
// (no draws), but the wrench still turns back at half speed.
TEST(CometFlight, AWallWithoutACameraTurnsTheWrenchWithoutSparks) {
    struct Case {
        bool camera;
        int steps;
    };
    for (const Case& c : {Case{true, 150}, Case{false, 0}}) {
        SCOPED_TRACE(c.camera ? "camera" : "no camera");
        FlightRig r;
        for (int i = 0; i < 5; ++i) r.step();
        const float before = r.speed();
        r.hero.equipment.comet.comet_bounce = 1;
        const uint32_t seed_before = r.seed;
        ItemTickInfo t = r.tick();
        t.env.camera_present = c.camera;
        comet_flight_step(r.hero, r.mobys, r.anim, t, r.game, r.seed);
        EXPECT_EQ(steps_between(seed_before, r.seed), c.steps);
        EXPECT_EQ(r.mode(), 11);
        EXPECT_NEAR(r.speed(), 0.5f * (before - 0.0007870372f * 6.0f), 2e-6f);
    }
}

TEST(CometFlight, ArrivalEndsTheThrowWithoutTheCatchWhenVIsClear) {
    FlightRig r;
    int ticks = 0;
    while (r.mode() != 0 && ticks < 200) {
        r.step();
        ++ticks;
    }
    ASSERT_EQ(r.mode(), 0);
    EXPECT_EQ(r.hero.equipment.model_thrown, 0u);
    EXPECT_EQ(r.hero.anim_restart_request, 0);
    EXPECT_EQ(r.hero.trail_active, 0u);
    EXPECT_TRUE(r.hero.trail_entries.empty());
    EXPECT_EQ(r.hero.held_item->held_item_position, r.hero.equipment.hand_point);
    // The catch sound, and no whirr left queued.
    const auto& q = r.hero.equipment.gadget_sound_queue;
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q.back(), (GadgetSoundCommand{1, 0, 5, 0, 0, 0, 0}));
    for (const GadgetSoundCommand& c : q) EXPECT_FALSE(c.kind == 0 && c.a == 1);
    // With V set the hero catches before the arrival.
    FlightRig v;
    v.anim.jump.first = 1;
    v.hero.loop_voices[1] = 9;
    int n = 0;
    while (v.hero.anim_restart_request == 0 && n < 200) {
        v.step();
        ++n;
    }
    EXPECT_EQ(v.hero.anim_restart_request, 1);
    EXPECT_NE(v.mode(), 0);
    EXPECT_EQ(v.hero.loop_voices[1], -1);
    bool stopped = false;
    for (const GadgetSoundCommand& c : v.hero.equipment.gadget_sound_queue)
        stopped = stopped || c == GadgetSoundCommand{2, 0, 9, 0, 0, 0, 0};
    EXPECT_TRUE(stopped);
}

TEST(CometFlight, DamageRecordOutAndBackAndSparksOncePer30Ticks) {
    FlightRig r;
    r.game.sphere_answer = {true, 2};
    r.mobys.records[2].position = {rf(1.0f), rf(0.0f), rf(1.0f), {}};
    const uint32_t s0 = r.seed;
    r.step();
    // Attach point 1 first; the first struck sphere ends the loop.
    ASSERT_EQ(r.game.count('o'), 1u);
    const auto& q = r.game.queries.back();
    EXPECT_EQ(q.radius, rf(0.4f));
    EXPECT_EQ(q.flags, 0u);
    EXPECT_EQ(q.mode, 1u);
    EXPECT_EQ(q.hit.direction.x, rf(1.2f));
    EXPECT_EQ(q.hit.direction.y, ps2::kZero);
    EXPECT_EQ(q.hit.direction.w.bits, 0x45AFDF66u);
    EXPECT_EQ(q.hit.hit_kind, 0x10000);
    EXPECT_EQ(q.hit.strength, ps2::kOne);
    EXPECT_EQ(q.hit.byte_b, 1u);
    EXPECT_EQ(q.hit.byte_a, 0u);
    EXPECT_EQ(q.hit.direction_present, 1u);
    EXPECT_EQ(q.hit.source_kind, 0u);
    EXPECT_EQ(q.hit.direction.z, ps2::kOne);
    EXPECT_EQ(q.hit.hit_value, 1 + static_cast<int16_t>(r.hero.comet_strike_side));
    EXPECT_EQ(steps_between(s0, r.seed), 40);  // five spark pairs
    EXPECT_EQ(r.hero.equipment.wrench_hits, 1u);
    EXPECT_EQ(r.hero.equipment.trigger_sounds.back(), 0);
    // The next 29 ticks: damage but no sparks or counts.
    for (int i = 0; i < 29; ++i) {
        const uint32_t s = r.seed;
        r.step();
        EXPECT_EQ(steps_between(s, r.seed), 0) << i;
    }
    EXPECT_EQ(r.hero.equipment.wrench_hits, 1u);
    // Flying back the factor is -0.37 of the throw's direction (+x): the push
    // points back toward the hero.
    for (int i = 0; i < 100 && r.mode() == 10; ++i) r.step();
    ASSERT_EQ(r.mode(), 11);
    r.step();
    EXPECT_EQ(r.game.queries.back().hit.direction.x, rf(-0.37f));
    // Two spheres miss, then none: both attach points are tried.
    FlightRig m;
    m.step();
    EXPECT_EQ(m.game.count('o'), 2u);
}

// The hit's direction comes from the throw's direction alone, whatever the
// wrench's step this tick (the hero's own movement, the way home), and its
// factor from the mode as this tick's motion leaves it: the turn where the
// speed runs out counts, a wall's turn only from the next tick.
TEST(CometFlight, TheHitDirectionFollowsTheThrowAndTheModeAfterTheMotion) {
    struct Case {
        const char* name;
        int ticks_before;  // untouched flight ticks first
        float side_step;   // the hero's displacement along y on the tick
        bool wall;
        float want_x;
        uint8_t want_mode;
    };
    const std::vector<Case> cases{
        {"out, the hero walking sideways", 0, 0.5f, false, 1.2f, 10},
        {"the tick the speed runs out", 30, 0.0f, false, -0.37f, 11},
        {"a wall turns it, the push still goes out", 3, 0.0f, true, 1.2f, 11},
        {"back, the hero walking sideways", 40, 0.5f, false, -0.37f, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightRig r;
        for (int i = 0; i < c.ticks_before; ++i) r.step();
        r.game.sphere_answer = {true, 2};
        r.hero.frame_displacement = {rf(0.0f), rf(c.side_step), rf(0.0f), {}};
        r.hero.equipment.comet.comet_bounce = c.wall ? 1 : 0;
        r.step();
        EXPECT_EQ(r.mode(), c.want_mode);
        ASSERT_FALSE(r.game.queries.empty());
        EXPECT_EQ(r.game.queries.back().hit.direction.x, rf(c.want_x));
        EXPECT_EQ(r.game.queries.back().hit.direction.y.to_host(), 0.0f);  // either zero
        // Going out the wrench is carried with 0.7 of the hero's movement.
        if (c.want_mode == 10) {
            EXPECT_FLOAT_EQ(r.hero.held_item->held_item_position[1].to_host(), 0.7f * c.side_step);
        }
    }
}

// On the way back the wrench steps straight toward the hand, also from a
// distance of exactly 1.
TEST(CometFlight, OnTheWayBackTheWrenchStepsTowardTheHand) {
    FlightRig r;
    r.hero.held_item->held_item_mode = 11;
    r.hero.held_item->held_item_position = {rf(1.0f), rf(0.0f), rf(1.0f)};
    r.hero.equipment.comet.comet_speed = rf(0.1f);
    r.hero.equipment.comet.comet_accel = rf(0.0f);
    r.step();
    EXPECT_EQ(r.mode(), 11);
    const float speed = 0.1f + 0.00025f;
    EXPECT_FLOAT_EQ(r.x(), 1.0f - speed);
    EXPECT_EQ(r.hero.held_item->held_item_position[1], rf(0.0f));
    EXPECT_EQ(r.hero.held_item->held_item_position[2], rf(1.0f));
}

// A throw without a direction (a zero vector) pushes neither along x nor y.
TEST(CometFlight, AThrowWithoutADirectionPushesOnlyUp) {
    FlightRig r;
    r.hero.equipment.comet.comet_dir = {};
    r.game.sphere_answer = {true, 2};
    r.step();
    ASSERT_EQ(r.game.count('o'), 1u);
    const HitTemplate& hit = r.game.queries.back().hit;
    EXPECT_EQ(hit.direction.x, ps2::kZero);
    EXPECT_EQ(hit.direction.y, ps2::kZero);
    EXPECT_EQ(hit.direction.z, ps2::kOne);
}

// A struck moby index past the table: no sparks, but the timer, the flag,
// the count and sound 0 still follow.
TEST(CometFlight, AStruckIndexPastTheTableGivesNoSparks) {
    FlightRig r;
    r.game.sphere_answer = {true, r.mobys.size()};
    const uint32_t s0 = r.seed;
    r.step();
    EXPECT_EQ(r.seed, s0);
    EXPECT_TRUE(r.hero.effect_requests.empty());
    EXPECT_EQ(r.hero.equipment.swing_hit, 1u);
    EXPECT_EQ(r.hero.equipment.comet.comet_hit_timer, 30);
    EXPECT_EQ(r.hero.equipment.wrench_hits, 1u);
    EXPECT_EQ(r.hero.equipment.trigger_sounds, (std::vector<int32_t>{0}));
}

// The sparks of a struck moby start halfway between the sphere's centre and
// the moby: the same pairs as sparks thrown from that point with the same seed.
TEST(CometFlight, StrikeSparksStartHalfwayBetweenTheWrenchAndTheMoby) {
    FlightRig r;
    r.game.sphere_answer = {true, 2};
    r.mobys.records[2].position = {rf(3.0f), rf(-2.0f), rf(5.0f), {}};
    HeroRecord expected = r.hero;
    uint32_t expected_seed = r.seed;
    r.step();
    ASSERT_EQ(r.game.count('o'), 1u);
    const Ps2Vec c = r.game.queries.back().from;
    const HeroVec3 half{rf((c.x.to_host() + 3.0f) * 0.5f), rf((c.y.to_host() - 2.0f) * 0.5f),
                        rf((c.z.to_host() + 5.0f) * 0.5f)};
    comet_hit_sparks(expected, expected_seed, half, 5);
    EXPECT_EQ(r.seed, expected_seed);
    ASSERT_EQ(r.hero.effect_requests.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const auto* got = std::get_if<SparkRequest>(&r.hero.effect_requests[i].fields);
        const auto* want = std::get_if<SparkRequest>(&expected.effect_requests[i].fields);
        ASSERT_TRUE(got && want) << i;
        EXPECT_EQ(*got, *want) << i;
    }
}

// With a level, the segment from the wrench's last point to its new one turns
// the wrench only when the hit's surface word has one of its bits set.
TEST(CometFlight, AWallHitTurnsTheWrenchOnlyWithSurfaceBits) {
    struct Case {
        const char* name;
        uint64_t kind;
        int32_t surface;
        bool turns;
    };
    const Case cases[] = {
        {"surface bits clear", 0, 0, false},
        {"low surface bits", 0, 3, true},
        {"a negative surface word", 0, -1, true},
        {"nothing hit", kHitNone, 3, false},
    };
    const CollisionWorld world{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightRig r;
        r.game.line_answer.kind = c.kind;
        r.game.line_answer.surface = c.surface;
        r.game.line_answer.point = {rf(0.5f), rf(0.0f), rf(-10.0f), {}};  // far below: no ground lift
        ItemTickInfo t = r.tick();
        t.env.world = &world;
        comet_flight_step(r.hero, r.mobys, r.anim, t, r.game, r.seed);
        EXPECT_EQ(r.mode(), c.turns ? 11 : 10);
        EXPECT_EQ(r.hero.equipment.swing_hit, c.turns ? 1u : 0u);
        EXPECT_EQ(r.hero.equipment.comet.comet_hit_timer, c.turns ? 30 : 0);
    }
}

// The sweep runs in the services only on the way back, from the point
// where the wrench stands before this tick's move.
TEST(CometFlight, TheSweepRunsOnlyOnTheWayBack) {
    FlightRig r;
    for (int i = 0; i < 100 && r.mode() == 10; ++i) r.step();
    ASSERT_EQ(r.mode(), 11);
    EXPECT_EQ(r.game.runs, 0u);
    r.step();
    EXPECT_EQ(r.game.runs, 1u);
    r.step();
    EXPECT_EQ(r.game.runs, 2u);
}

// On the way back: the catch sequence starts below 5 ticks from the hand,
// the catch below 4 (with V set); both counted as distance over speed.
TEST(CometFlight, TheWayBacksSequenceAndCatchThresholds) {
    struct Case {
        float distance;  // from the wrench to the hand; the speed is 0.5
        bool sequence;
        bool caught;
    };
    const std::vector<Case> cases{
        {2.5f, false, false}, {2.4999998f, true, false}, {2.0f, true, false}, {1.9999999f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        FlightRig r;
        r.anim.jump.first = 1;
        HeldItem& held = *r.hero.held_item;
        held.held_item_mode = 11;
        held.layer.anim.target_sequence = 0;
        r.hero.equipment.hand_point = {rf(0.0f), rf(0.0f), rf(1.0f - c.distance)};  // below: exact in floats
        // The speed grows by the acceleration, and this one grows to 0 first.
        r.hero.equipment.comet.comet_speed = rf(0.5f);
        r.hero.equipment.comet.comet_accel = rf(-0.00025f);
        r.step();
        ASSERT_EQ(r.speed(), 0.5f);
        EXPECT_EQ(r.hero.held_item->layer.anim.target_sequence == 1, c.sequence);
        EXPECT_EQ(r.hero.anim_restart_request, c.caught ? 1 : 0);
    }
}

TEST(CometFlight, ThrowAcrossTheAxesMovesAndHitsAlongItsDirection) {
    FlightRig r;
    WrenchThrow t;
    t.direction = {rf(0.6f), rf(0.8f), ps2::kZero, {}};
    r.hero.trail_active = 0;
    wrench_throw_request(r.hero, t);
    r.game.sphere_answer = {true, 2};
    r.step();
    const float v = 0.38333336f;
    EXPECT_NEAR(r.hero.held_item->held_item_position[0].to_host(), 0.6f * v, 1e-6f);
    EXPECT_NEAR(r.hero.held_item->held_item_position[1].to_host(), 0.8f * v, 1e-6f);
    EXPECT_NEAR(r.hero.held_item->held_item_position[2].to_host(), 1.0f, 1e-6f);
    EXPECT_NEAR(r.game.queries.back().hit.direction.x.to_host(), 0.6f * 1.2f, 1e-6f);
    EXPECT_NEAR(r.game.queries.back().hit.direction.y.to_host(), 0.8f * 1.2f, 1e-6f);
}

TEST(CometFlight, TrailEntriesShowOnceTheRingHoldsTheirDelay) {
    FlightRig r;
    formats::MobyAnimState& a = r.hero.held_item->layer.anim;
    a.phase = Ps2Float::from_bits(0x3E800000u);
    a.current_sequence = 3;
    a.target_sequence = 4;
    a.current_frame = 5;
    a.next_frame = 6;
    r.step();
    r.step();
    EXPECT_EQ(r.hero.trail_count, 2);
    EXPECT_EQ(r.hero.trail_entries[0].visible, 0u);  // delay 3
    r.step();
    EXPECT_EQ(r.hero.trail_entries[0].visible, 1u);
    EXPECT_EQ(r.hero.trail_entries[1].visible, 0u);  // delay 5
    // Delay 3 shows the pose of two ticks before: the first one written.
    EXPECT_EQ(r.hero.trail_entries[0].pose, r.hero.trail_ring[0]);
    // The model's animation word and its four bytes: sequence, next sequence,
    // then the byte after each.
    EXPECT_EQ(r.hero.trail_entries[0].anim_word, 0x3E800000u);
    EXPECT_EQ(r.hero.trail_entries[0].anim_bytes, (std::array<uint8_t, 4>{3, 4, 5, 6}));
    // The first pose: the rows the wrench left the hand with, then its place.
    EXPECT_EQ(r.hero.trail_ring[0][2], (Ps2Vec{ps2::kZero, ps2::kZero, ps2::kOne, ps2::kZero}));
    EXPECT_EQ(r.hero.trail_ring[0][3], (Ps2Vec{ps2::kZero, ps2::kZero, ps2::kOne, ps2::kOne}));
    for (int i = 0; i < 10; ++i) r.step();
    EXPECT_EQ(r.hero.trail_count, 8);
    // The hero's own after-image list is not the trail's.
    EXPECT_TRUE(r.hero.afterimages.empty());
    EXPECT_EQ(r.hero.afterimage_history_count, 0);
}

TrailPose flight_marked_pose(float k) {
    TrailPose m{};
    m[3] = {rf(k), rf(0.0f), rf(0.0f), rf(1.0f)};
    return m;
}

// The ring is written at its index before the images look back: delay d
// shows slot (index + 1 - d) & 7 once the ring holds d poses, whatever d is.
TEST(CometFlight, TheTrailStepWritesTheRingAndShowsEachImageItsDelayBack) {
    struct Case {
        const char* name;
        uint8_t active;
        uint64_t index;
        int32_t count;
        std::vector<int32_t> delays;
        uint64_t index_after;
        int32_t count_after;
        std::vector<int> slots;  // the ring slot each image shows; -1 hidden
    };
    const Case cases[] = {
        {"first pose", 1, 0, 0, {1, 3, 5}, 1, 1, {0, -1, -1}},
        {"the index wraps past 7", 1, 7, 8, {1, 8}, 0, 8, {7, 0}},
        {"a delay past eight never shows", 1, 2, 8, {9}, 3, 8, {-1}},
        {"the count reaches its delay this tick", 1, 3, 4, {5}, 4, 5, {7}},
        {"delay 0 and below look ahead in the ring", 1, 4, 3, {0, -1}, 5, 4, {5, 6}},
        {"not running: nothing", 0, 4, 3, {1}, 4, 3, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightRig r;
        r.hero.trail_active = c.active;
        r.hero.trail_index = c.index;
        r.hero.trail_count = c.count;
        for (size_t k = 0; k < 8; ++k) r.hero.trail_ring[k] = flight_marked_pose(100.0f + float(k));
        r.hero.trail_entries.clear();
        for (const int32_t d : c.delays) {
            TrailEntry e;
            e.delay = d;
            r.hero.trail_entries.push_back(e);
        }
        r.hero.held_item->layer.anim.phase = rf(0.5f);
        r.hero.held_item->layer.anim.current_sequence = 2;
        r.hero.held_item->layer.anim.target_sequence = 7;
        const TrailPose now = {r.hero.held_item->held_item_rows[0], r.hero.held_item->held_item_rows[1],
                               r.hero.held_item->held_item_rows[2], Ps2Vec{rf(0.0f), rf(0.0f), rf(1.0f), rf(1.0f)}};
        r.step();
        EXPECT_EQ(r.hero.trail_index, c.index_after);
        EXPECT_EQ(r.hero.trail_count, c.count_after);
        EXPECT_EQ(r.hero.trail_ring[c.index], c.active ? now : flight_marked_pose(100.0f + float(c.index)));
        ASSERT_EQ(r.hero.trail_entries.size(), c.slots.size());
        for (size_t n = 0; n < c.slots.size(); ++n) {
            SCOPED_TRACE(n);
            const TrailEntry& e = r.hero.trail_entries[n];
            if (c.slots[n] < 0) {
                EXPECT_EQ(e, (TrailEntry{0, {}, 0, {}, c.delays[n], 0}));
                continue;
            }
            EXPECT_EQ(e.visible, 1u);
            EXPECT_EQ(e.pose, r.hero.trail_ring[size_t(c.slots[n])]);
            EXPECT_EQ(e.anim_word, rf(0.5f).bits);
            EXPECT_EQ(e.anim_bytes, (std::array<uint8_t, 4>{2, 7, 0, 0}));
        }
    }
}

TEST(CometFlight, ATrailIndexPastTheRingOrACountAtTheTopStops) {
    FlightRig r;
    r.hero.trail_index = 8;
    EXPECT_DEATH(r.step(), "index out of bounds: the len is 8 but the index is 8");
    FlightRig full;
    full.hero.trail_count = std::numeric_limits<int32_t>::max();
    EXPECT_DEATH(full.step(), "attempt to add with overflow");
}

// The trail ends on arrival: its images go and it stops; the ring stays
// until the next throw starts it afresh. The hero's own after-images, which
// may run at the same time, are not touched at any point.
TEST(CometFlight, ArrivalEndsTheTrailAndTheHerosOwnAfterImagesRunOn) {
    FlightRig r;
    AfterImageRecord own;
    own.visible = 1;
    own.delay = 2;
    own.alpha = 40;
    r.hero.afterimages = {own};
    r.hero.afterimages_active = 1;
    const HeroRecord before = r.hero;
    int ticks = 0;
    int shown = 0;
    while (r.mode() != 0 && ticks < 200) {
        r.step();
        ++ticks;
        if (r.mode() != 0) {
            ASSERT_EQ(r.hero.trail_entries.size(), 2u);
            shown += int(r.hero.trail_entries[0].visible + r.hero.trail_entries[1].visible);
        }
    }
    ASSERT_EQ(r.mode(), 0);
    // Two images over every tick but the last: delay 3 from the third tick
    // on, delay 5 from the fifth.
    EXPECT_EQ(shown, (ticks - 1 - 2) + (ticks - 1 - 4));
    EXPECT_TRUE(r.hero.trail_entries.empty());
    EXPECT_EQ(r.hero.trail_active, 0u);
    EXPECT_EQ(r.hero.trail_class, 71u);
    EXPECT_EQ(r.hero.trail_count, 8);
    EXPECT_NE(r.hero.trail_ring, before.trail_ring);
    EXPECT_EQ(r.hero.afterimages, before.afterimages);
    EXPECT_EQ(r.hero.afterimages_active, 1u);
    EXPECT_EQ(r.hero.afterimage_history, before.afterimage_history);
    // A new throw: a fresh ring, and no image shows before its delay.
    WrenchThrow t;
    t.direction = {ps2::kOne, ps2::kZero, ps2::kZero, {}};
    r.hero.held_item->held_item_mode = 10;
    wrench_throw_request(r.hero, t);
    EXPECT_EQ(r.hero.trail_ring, (std::array<TrailPose, 8>{}));
    EXPECT_EQ(r.hero.trail_count, 0);
    r.step();
    r.step();
    EXPECT_EQ(r.hero.trail_entries[0].visible, 0u);
}

TEST(CometFlight, WithoutModelNothingHappens) {
    FlightRig r;
    r.model.classes = nullptr;
    const HeroRecord before = r.hero;
    r.step();
    EXPECT_EQ(r.hero, before);
}

uint64_t comet_digest(const FlightRig& r) {
    Digest d;
    d.add(r.hero.equipment.comet.comet_dir, r.hero.equipment.comet.comet_speed, r.hero.equipment.comet.comet_accel,
          r.hero.equipment.comet.comet_spin, r.hero.held_item->held_item_position, r.hero.held_item->held_item_mode,
          r.hero.equipment.swing_hit, r.hero.equipment.comet.comet_hit_timer, r.hero.equipment.trigger_sounds,
          r.hero.equipment.gadget_sound_queue, r.seed, r.hero.effect_requests.size(), r.game.queries.size());
    return d.finish();
}

std::vector<uint64_t> comet_run() {
    FlightRig r;
    r.game.sphere_answer = {true, 2};
    std::vector<uint64_t> out;
    for (int t = 0; t < 90; ++t) {
        if (t == 40) r.hero.equipment.comet.comet_bounce = 1;
        if (r.mode() != 0) r.step();
        out.push_back(comet_digest(r));
    }
    return out;
}

TEST(CometFlight, HeadlessThrowIsRepeatableAndPinned) {
    const std::vector<uint64_t> a = comet_run();
    EXPECT_EQ(a, comet_run());
    EXPECT_EQ(a[0], 4391572999132563602u);
    EXPECT_EQ(a[59], 14322896806908022673u);
    EXPECT_EQ(a[89], 14322896806908022673u);
}

// The trail over a throw, a wall at tick 40, the arrival and a second
// throw at tick 120: one digest of the trail block a tick.
uint64_t comet_trail_digest(const HeroRecord& h) {
    Digest d;
    d.add(h.trail_entries, h.trail_ring, h.trail_index, h.trail_count, h.trail_class, h.trail_active);
    return d.finish();
}

std::vector<uint64_t> comet_trail_run(int& shown) {
    FlightRig r;
    std::vector<uint64_t> out;
    shown = 0;
    for (int t = 0; t < 200; ++t) {
        formats::MobyAnimState& a = r.hero.held_item->layer.anim;
        a.phase = rf(float(t % 16) / 16.0f);
        a.current_frame = uint8_t(t % 5);
        if (t == 40) r.hero.equipment.comet.comet_bounce = 1;
        if (t == 120) {
            WrenchThrow w;
            w.direction = {rf(0.0f), rf(-1.0f), rf(0.25f), {}};
            r.hero.held_item->held_item_mode = 10;
            wrench_throw_request(r.hero, w);
        }
        if (r.mode() != 0) r.step();
        for (const TrailEntry& e : r.hero.trail_entries) shown += int(e.visible);
        out.push_back(comet_trail_digest(r.hero));
    }
    return out;
}

TEST(CometFlight, HeadlessTrailIsRepeatableAndPinned) {
    int shown = 0, shown_again = 0;
    const std::vector<uint64_t> a = comet_trail_run(shown);
    EXPECT_EQ(a, comet_trail_run(shown_again));
    EXPECT_EQ(shown, shown_again);
    EXPECT_EQ(shown, 208);
    EXPECT_EQ(a[0], 11130386814990153899u);
    EXPECT_EQ(a[30], 7707511477966355580u);
    EXPECT_EQ(a[119], 14151112648883875417u);
    EXPECT_EQ(a[150], 9827524391337012335u);
    EXPECT_EQ(a[199], 4702536051066431630u);
}

}  // namespace
}  // namespace qz::game::test
