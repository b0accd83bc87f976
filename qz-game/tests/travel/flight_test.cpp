// The flight between planets: the planet quad and scales, the variant draw,
// the scene sequence up to the arrival and its end, the final flight, the
// ship's shrink and trail alpha, the drift and the camera's floor, the actors'
// two sub-steps with their trail points, the ship view, the brightness ramp,
// and a pinned run of 400 ticks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/travel/space/flight.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"
#include "qz-game/src/travel/space/space_starters.hpp"
#include "qz-game/src/travel/space/space_step.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/scene_actor_fakes.hpp"
#include "qz-game/tests/support/ship_shadow_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// FlightRig gives this class neither a template nor joint lists, so it shows the fallbacks: a
// scale that shrinks from 1 and trail points at fixed offsets.
constexpr uint16_t kRockClass = 100;

// Chunks of 96 keys up to `end`: the ship (533, the current
// variant's) and a rock without joint lists, both moving along x.
SharedScene flight_scene(int16_t end, float fov = 0.2f) {
    auto scene = std::make_shared<formats::CutScene>();
    const formats::MobyBindPose moved = test::moved_joint_class({1000, -2000, 3000, 0x7000});
    // One chunk for each 96 ticks begun: an end of 150 gives chunks 0 and 1, an end of 200 gives
    // 0, 1 and 2.
    for (int c = 0; c <= end / 96; ++c) {
        formats::SceneChunk chunk;
        // Each chunk carries the end of the whole scene, not its own last tick, so a test may read
        // the end from chunk 0.
        chunk.end_tick = end;
        for (int k = 0; k < 96; ++k) {
            formats::SceneCameraFrame key;
            key.x = f(static_cast<float>(k));
            // x restarts at 0 in each chunk, and y holds the chunk's number, so a camera position
            // tells which chunk and key it came from.
            key.y = f(static_cast<float>(c));
            key.rot_z = f(0.02f * static_cast<float>(k));
            key.value = f(fov).bits;
            chunk.cameras.push_back(key);
        }
        // The ship must come first: the tests take actor slot, draw and pose cache entry 0 as the
        // ship's and actor 1 as the rock's.
        for (const uint32_t cls : {533u, uint32_t{kRockClass}}) {
            formats::SceneActor a;
            a.class_id = cls;
            a.sequence = *moved.sequences[0];
            // 48 keys at two chunk frames each cover the chunk's 96. x grows by 2 a key, so by 1 a
            // frame; y is 533 % 3 = 2 for the ship and 100 % 3 = 1 for the rock, which keeps their
            // paths apart.
            for (int k = 0; k < 48; ++k)
                a.track.push_back({f(2.0f * static_cast<float>(k) + static_cast<float>(c)).bits,
                                   f(static_cast<float>(cls % 3)).bits, f(0.5f).bits, 0});
            chunk.actors.push_back(a);
        }
        scene->chunks.push_back(chunk);
    }
    return scene;
}

// A started flight on a small level. The constructor fills what the start reads (ship number,
// class data, template, seed) and then calls start_flight, so a test that wants other joint lists
// changes them after construction and before its next step.
struct FlightRig {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(13).dynamic_slots(12).build();
    SpaceTravel travel;
    std::vector<SpaceRequest> start_requests;
    test::RecordingSceneActorManips manips;
    test::RecordingShipShadows shadows;
    SpaceScenes scenes{manips, shadows};

    // By default the flight draws its variant from the seed; with final set it starts on variant 4
    // at once. An empty list stands for the five default scenes.
    explicit FlightRig(bool final = false, std::vector<std::optional<SharedScene>> list = {},
                       uint32_t planet = 3, uint32_t seed = 77) {
        GameState& g = level.play->game;
        g.ship.ship_number = 1;
        // Ship number 1 turns the scene's class 533 into level class 532, so the model, joint
        // lists and template are all put there.
        level.classes->data[532] = test::moved_joint_class({0, 0x2000, 0, 0x7000});
        g.class_joints[532] = {{0}, {0}, {0}};
        MobySpawnTemplate t;
        // A scale other than 1 lets the shrink test tell a template's scale from the fallback of
        // 1.
        t.scale = f(1.5f);
        level.classes->templates[532] = t;
        level.play->tick.seed = seed;
        // The index in this list is the variant. The four drawn scenes end at 150 + 10 * variant
        // and the arrival, entry 4, at 200, so the length of a run shows which scenes were played.
        if (list.empty())
            list = {flight_scene(150), flight_scene(160), flight_scene(170), flight_scene(180), flight_scene(200, 0.9f)};
        ServicesContext ctx = context(0);
        start_flight(travel, ctx, std::move(list), final, planet, {}, start_requests);
    }
    // The context is built anew for each step, but over the level's own mobys, so the tests can
    // read a step's changes from the level.
    ServicesContext context(uint64_t frame) {
        return services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                    *level.classes, level.play->game, frame);
    }
    SpaceTravelFrame step(uint64_t frame) {
        ServicesContext ctx = context(frame);
        return space_travel_step(travel, ctx, 0, 0, scenes);
    }
    // Through the 12-tick fade.
    void faded_in() {
        // This uses up frames 0 to 11. Tests go on with frame 12, on which the flight's tick
        // becomes 1, so frame t runs tick t - 11 in the first scene.
        for (uint64_t t = 0; t < 12; ++t) step(t);
    }
    GameState& game() { return level.play->game; }
    const MobyRecord& moby(uint64_t slot) { return level.play->tick.mobys[slot]; }
};

// Each corner is scaled first and then moved to the planet's point: (-80, 0, 80) * 1.5 is (-120,
// 0, 120), and adding (10, -20, 30) gives (-110, -20, 150).
TEST(FlightTables, ThePlanetQuadAndScales) {
    const std::array<std::array<float, 3>, 4> corners = {
        {{-80.0f, 0.0f, 80.0f}, {80.0f, 0.0f, 80.0f}, {-80.0f, 0.0f, -80.0f}, {80.0f, 0.0f, -80.0f}}};
    const auto quad = planet_quad(corners, 1.5f, {10.0f, -20.0f, 30.0f});
    EXPECT_EQ(quad[0], (std::array<float, 3>{-110.0f, -20.0f, 150.0f}));
    EXPECT_EQ(quad[1], (std::array<float, 3>{130.0f, -20.0f, 150.0f}));
    EXPECT_EQ(quad[2], (std::array<float, 3>{-110.0f, -20.0f, -90.0f}));
    EXPECT_EQ(quad[3], (std::array<float, 3>{130.0f, -20.0f, -90.0f}));
    const float scales[] = {0.8f, 1.0f, 0.9f, 1.4f, 0.9f, 1.1f, 1.3f, 0.8f, 1.2f, 1.5f,
                            1.1f, 0.7f, 1.3f, 1.2f, 1.1f, 1.0f, 1.2f, 1.1f, 0.8f};
    for (uint32_t p = 0; p < 19; ++p) EXPECT_EQ(flight_planet_scale(p), scales[p]) << p;
    // Planets past the 19 table entries fall back to a scale of 1, the largest 32-bit number
    // included. The brightness test uses planet 19 for this reason.
    for (const uint32_t p : {19u, 20u, 0xFFFFFFFFu}) EXPECT_EQ(flight_planet_scale(p), 1.0f) << p;
}

// Runs the draw 400 times beside a second copy of the generator, so both the chosen variant and
// the use of exactly one random number a call are checked.
TEST(FlightTables, ANewVariantIsNeverTheLastOne) {
    uint32_t seed = 12345, model = 12345;
    std::array<int, 4> seen{};
    for (uint64_t v = 0, i = 0; i < 400; ++i) {
        const uint64_t before = v;
        v = next_flight_variant(v, seed);
        model = model * 1103515245u + 12345u;
        // The step added is 1 to 3 and never 0, which is why a variant can't follow itself. From
        // variant 2 with a remainder of 1: (2 + 1 + 1) & 3 = 0.
        EXPECT_EQ(v, (before + ((model >> 16) & 0x7fff) % 3 + 1) & 3);
        EXPECT_EQ(seed, model);
        EXPECT_NE(v, before);
        ++seen[v];
    }
    // An even spread would give 100 each; 50 is a loose floor that still catches a variant that is
    // hardly ever drawn.
    for (int n : seen) EXPECT_GT(n, 50);
    // From the arrival's 4 the draw wraps into 0..3.
    uint32_t s = 1;
    // 4 plus a step of 1 to 3 is 5 to 7, and & 3 leaves 1 to 3, so the arrival's number can't come
    // out of the draw.
    EXPECT_LT(next_flight_variant(4, s), 4u);
}

TEST(Flight, TheScenesLoopUntilTheArrivalWhoseEndIsTheFlightsEnd) {
    FlightRig rig;
    EXPECT_EQ(rig.start_requests, (std::vector<SpaceRequest>{{5, 0}}));
    const uint64_t first = rig.travel.variant;
    rig.faded_in();
    std::vector<uint64_t> variants{first};
    std::vector<std::vector<SpaceRequest>> request_ticks;
    int64_t ended = -1;
    // The cap of 2000 ticks stops the loop if the flight never ends; ended then stays -1 and the
    // assertion after the loop fails.
    for (uint64_t t = 12; t < 2000 && ended < 0; ++t) {
        const SpaceTravelFrame frame = rig.step(t);
        // Requests are checked where they appear: a single one of kind 6, on tick 1 of a scene,
        // with the variant just started as its value.
        if (!frame.requests.empty()) {
            EXPECT_EQ(frame.requests.size(), 1u);
            EXPECT_EQ(frame.requests[0].kind, 6u);
            EXPECT_EQ(frame.requests[0].value, rig.travel.variant) << "the first tick of each scene";
            EXPECT_EQ(rig.travel.tick, 1);
        }
        if (rig.travel.variant != variants.back()) variants.push_back(rig.travel.variant);
        // The third variant was pushed on the line above, so this holds from the third scene on;
        // waiting for its tick 40 sets the flag well inside the scene and not at a change of
        // scenes.
        if (variants.size() == 3 && rig.travel.arrival == 0 && rig.travel.tick == 40) rig.travel.arrival = 1;
        if (frame.outcome == space_outcome::kFlightOver) ended = static_cast<int64_t>(t);
        if (ended < 0) {
            EXPECT_EQ(frame.outcome, space_outcome::kNone);
        }
    }
    ASSERT_GE(ended, 0);
    // Three drawn scenes (never the same twice running); the arrival set in
    // the third, so the fourth is the arrival and its end ends the flight.
    ASSERT_EQ(variants.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_LT(variants[i], 4u);
    EXPECT_NE(variants[0], variants[1]);
    EXPECT_NE(variants[1], variants[2]);
    EXPECT_EQ(variants[3], 4u);
    EXPECT_EQ(rig.travel.mode, space_mode::kIdle);
    EXPECT_TRUE(rig.travel.actor_slots.empty()) << "the cast removed";
}

// Sets the arrival flag before the first flight tick and counts the scenes. The flag doesn't cut a
// scene short: both drawn scenes run to their own ends.
TEST(Flight, ArrivalDuringTheFirstSceneMakesTheThirdTheArrival) {
    FlightRig rig;
    rig.faded_in();
    rig.travel.arrival = 1;
    std::vector<uint64_t> variants{rig.travel.variant};
    int64_t ended = -1;
    for (uint64_t t = 12; t < 1000 && ended < 0; ++t) {
        const SpaceTravelFrame frame = rig.step(t);
        if (rig.travel.variant != variants.back()) variants.push_back(rig.travel.variant);
        if (frame.outcome == space_outcome::kFlightOver) ended = static_cast<int64_t>(t);
    }
    // The first scene counts as none played: one more drawn scene follows
    // before the arrival.
    ASSERT_EQ(variants.size(), 3u);
    EXPECT_NE(variants[1], variants[0]);
    EXPECT_LT(variants[1], 4u);
    EXPECT_EQ(variants[2], 4u);
    // Repeats the ends of the rig's default scenes, 150 for variant 0 up to 180 for variant 3.
    const auto end_of = [](uint64_t v) { return 150 + 10 * static_cast<int64_t>(v); };
    // Twelve fading ticks, then the full length of each scene; the -1 is there because frames
    // count from 0. Variants 1 and 2 would give 12 + 160 + 170 + 200 - 1 = 541.
    EXPECT_EQ(ended, 12 + end_of(variants[0]) + end_of(variants[1]) + 200 - 1);
}

// Steps a final flight to its end and compares scale, fade and trail alpha on each tick with
// values worked out from the ticks left.
TEST(Flight, TheFinalFlightHidesTheShipAndShrinksItOverTheLast56Ticks) {
    FlightRig rig(true);
    ASSERT_EQ(rig.travel.variant, 4u);
    rig.faded_in();
    const uint64_t ship = rig.travel.actor_slots.at(0).moby;
    const uint64_t rock = rig.travel.actor_slots.at(1).moby;
    int64_t ended = -1;
    for (uint64_t t = 12; t < 400 && ended < 0; ++t) {
        const SpaceTravelFrame frame = rig.step(t);
        // The ending tick leaves before the checks below, since the cast is removed with the
        // flight's end and they need both actors.
        if (frame.outcome == space_outcome::kFlightOver) {
            ended = static_cast<int64_t>(t);
            break;
        }
        EXPECT_TRUE(frame.requests.empty()) << "no variant request in a final flight";
        const int32_t tick = rig.travel.tick;
        ASSERT_EQ(frame.actor_draws.size(), 2u) << tick;
        EXPECT_EQ(rig.moby(ship).flags & 0x1, 0x1);
        EXPECT_EQ(rig.game().space_scene.trail_ring.count, 0u);
        EXPECT_EQ(frame.actor_draws[0].trail, 1);
        EXPECT_EQ(frame.flight.ship_shown, 0);
        EXPECT_EQ(frame.flight.ship_class, 0) << "the matrix is not asked for";
        EXPECT_EQ(frame.flight.state, 0u);
        EXPECT_EQ(frame.flight.planet_shown, 1u);
        const uint64_t alpha = (rig.game().space_scene.trail_colours[0] >> 24) & 0xff;
        // The shrink starts on tick 145 with 55 ticks left. For the ship at scale 1.5 that is 55 *
        // 1.5 / 56, and on tick 172 it is 28 * 1.5 / 56 = 0.75. Tick 199 is the last one checked,
        // with alpha 1.
        if (tick > 200 - 56) {
            // The values are compared exactly, so the order matters: multiply by the template's
            // scale first, then divide by 56.
            const Ps2Float want = ps2_int_to_float(200 - tick) * f(1.5f) / ps2_int_to_float(56);
            EXPECT_EQ(rig.moby(ship).scale, want) << tick;
            EXPECT_EQ(frame.actor_draws[0].ship_fade_on, 1u);
            EXPECT_EQ(frame.actor_draws[0].ship_fade, want);
            EXPECT_EQ(rig.moby(rock).scale, ps2_int_to_float(200 - tick) / ps2_int_to_float(56))
                << "a class without a template shrinks from 1";
            EXPECT_EQ(alpha, static_cast<uint64_t>(200 - tick)) << tick;
        } else {
            EXPECT_EQ(frame.actor_draws[0].ship_fade_on, 0u) << tick;
            EXPECT_EQ(alpha, 56u) << tick;
        }
        for (const uint64_t w : rig.game().space_scene.trail_colours)
            EXPECT_EQ((w >> 24) & 0xff, alpha) << "all three colour words";
        // The mask takes out bits 24 to 31, the alpha byte, so the rest of the first colour word
        // must stay the same through the whole shrink.
        EXPECT_EQ(rig.game().space_scene.trail_colours[0] & 0xFFFFFFFF00FFFFFFull, 0x2058b03880a0c0ull & 0xFFFFFFFF00FFFFFFull);
    }
    EXPECT_EQ(ended, 12 + 199);
}

// The ramp is 2 * (tick - 60) held between 0 and 128: tick 61 gives 2, tick 100 gives 80 and tick
// 124 reaches 128. The cases sit on both sides of each bend.
TEST(Flight, TheBrightnessRampOfTheArrival) {
    const struct {
        int32_t tick;
        int32_t brightness;
    } cases[] = {{1, 0}, {60, 0}, {61, 2}, {62, 4}, {100, 80}, {123, 126}, {124, 128}, {180, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        FlightRig rig(true, {}, 19);
        rig.faded_in();
        // The step raises the tick before it uses it, so the wanted tick less one is stored.
        rig.travel.tick = c.tick - 1;
        const SpaceTravelFrame frame = rig.step(12);
        EXPECT_EQ(frame.flight.brightness, c.brightness);
        EXPECT_EQ(frame.flight.destination_planet, 19u);
        // Planet 19 has scale 1: the corners are 80 off the planet's point.
        const Ps2Vec& p = rig.travel.planet_position;
        // The planet's point is read after the step because an arrival moves it on each tick; the
        // corners belong to the moved point.
        EXPECT_EQ(frame.flight.planet_corners[3][0], 80.0f + p.x.to_host());
        EXPECT_EQ(frame.flight.planet_corners[0][2], 80.0f + p.z.to_host());
    }
    FlightRig drawn;
    drawn.faded_in();
    // This step runs tick 100, where the arrival has brightness 80, so the 0 below comes from the
    // drawn variant and not from a tick before the ramp.
    drawn.travel.tick = 99;
    const SpaceTravelFrame frame = drawn.step(12);
    EXPECT_EQ(frame.flight.planet_shown, 0u);
    EXPECT_EQ(frame.flight.brightness, 0) << "only the arrival shows the planet";
}

// Forces each variant in turn on a fresh flight and checks one step at tick 100. Only the number
// is changed: the loaded scene is still the one drawn at the start, with its camera tangent of
// 0.2.
TEST(Flight, TheDriftThePlanetsMotionAndTheCamerasFloor) {
    for (const uint64_t variant : {0u, 1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(variant);
        FlightRig rig;
        rig.faded_in();
        rig.travel.variant = variant;
        // A copy taken before the step, since variant 4 moves the planet during it.
        const Ps2Vec planet = rig.travel.planet_position;
        rig.travel.tick = 99;  // every scene ends at 150 or later
        // Tick, chunk and chunk frame must agree: tick 99 is frame 3 of chunk 1. The step goes on
        // to frame 4, whose key has x = 4.
        rig.travel.chunk_frame = 99 - 96;
        rig.travel.chunk = 1;
        const SpaceTravelFrame frame = rig.step(12);
        ASSERT_EQ(rig.travel.tick, 100);
        const struct {
            float x, y, fov, weight;
        } rows[] = {{0.6f, 0.15f, 0.3f, 0}, {1.0f, 1.0f, 0.3f, 0}, {0.9f, -0.4f, 0.3f, 0}, {-0.3f, -0.9f, 0.3f, 0},
                    {0.4f, 0.4f, 0.63f, 3.0f}};
        const auto& row = rows[variant];
        const int32_t end = qz::at((**rig.travel.scene).chunks, 0).end_tick;
        // For the arrival the motion weakens by the share of the scene left: with an end of 150,
        // (150 - 100) / 150 is a third. The drawn variants keep the full 1.
        const float a = variant == 4 ? static_cast<float>(end - 100) / static_cast<float>(end) : 1.0f;
        // At tick 100 this is -400 * a, a negative number. Variant 2, for example, drifts by
        // (-360, 160, -0, -400).
        const float h = a * static_cast<float>((100 - 120) * 20);
        EXPECT_EQ(rig.travel.drift, (Ps2Vec{f(row.x * h), f(row.y * h), f(0.0f * h), f(h)})) << "0 h is -0 here";
        EXPECT_EQ(frame.flight.drift, rig.travel.drift);
        EXPECT_EQ(frame.flight.variant_weight, row.weight);
        if (variant == 4) {
            EXPECT_EQ(rig.travel.planet_position.x, f(planet.x.to_host() + 0.3f * a));
            EXPECT_EQ(rig.travel.planet_position.y, f(planet.y.to_host() + 0.5f * a));
            EXPECT_EQ(rig.travel.planet_position.z, planet.z);
        } else {
            EXPECT_EQ(rig.travel.planet_position, planet);
        }
        // The keys' 0.2 raised to the variant's floor.
        const float floor = std::max(0.2f, row.fov);
        EXPECT_EQ(frame.camera.fov_tangent, f(floor));
        // The flight view has its own lower bound of 0.63, whatever the variant: variant 0 gives
        // the camera 0.3 and the flight view 0.63.
        EXPECT_EQ(frame.flight.fov_tangent, std::max(floor, 0.63f));
        EXPECT_EQ(frame.camera.position[0], f(4.0f)) << "the key as stored";
    }
}

// Follows twenty ticks within the first chunk and works out from the chunk frame which keys, blend
// and trail entries each tick must leave behind.
TEST(Flight, TheActorsTwoSubStepsAndTheirTrailPoints) {
    FlightRig rig;
    rig.faded_in();
    for (uint64_t t = 12; t < 12 + 20; ++t) {
        // Copied, not referenced: the step writes to the same ring, and the checks need the state
        // before it.
        const TrailRing before = rig.game().space_scene.trail_ring;
        const SpaceTravelFrame frame = rig.step(t);
        const int32_t cf = rig.travel.chunk_frame;
        ASSERT_EQ(frame.actor_draws.size(), 2u);
        const TrailRing& ring = rig.game().space_scene.trail_ring;
        // The ring has 32 places, so the index wraps with & 31 while the count stops at 32, here
        // after eight ticks of four pairs.
        EXPECT_EQ(ring.newest, (before.newest + 4) & 31) << "two actors, two pairs each";
        EXPECT_EQ(ring.count, std::min<uint64_t>(before.count + 4, 32));
        // Two chunk frames share a key. Frame 5 uses key 2 with blend 0.75 and frame 4 key 2 with
        // blend 0.25, so the blend left by a tick is never 0 or 1.
        const uint64_t a = static_cast<uint64_t>(cf) / 2;
        const Ps2Float b = f(0.25f) + ((cf & 1) ? f(0.5f) : f(0.0f));
        for (size_t i = 0; i < 2; ++i) {
            const SpaceActorDraw& d = frame.actor_draws[i];
            EXPECT_EQ(d.blend, b);
            EXPECT_EQ(d.flight, 1);
            EXPECT_EQ(d.flight_key, a);
            EXPECT_EQ(d.key_a, a);
            EXPECT_EQ(d.key_b, a + 1);
            const auto& track = (**rig.travel.scene).chunks[0].actors[i].track;
            const Ps2Float xa{track[a][0]}, xb{track[a + 1][0]};
            // Frame 5 reads x = 4 and 6 and gives 4 * 0.25 + 6 * 0.75 = 5.5. The comparison is
            // exact, so the blend must be formed in this way and not as start plus difference.
            EXPECT_EQ(d.position[0], xa * (ps2::kOne - b) + xb * b);
            const MobyRecord& m = rig.moby(d.moby);
            EXPECT_EQ(m.position.x, d.position[0]);
            EXPECT_EQ(m.anim.phase, b);
            EXPECT_EQ(m.reserved_word, 511);
        }
        // The rock has no joint lists: its pair sits 3.5 behind it, 1.8 to the
        // left and right (ship variant 1) and 2.6 up its rows.
        const MobyRecord& rock = rig.moby(frame.actor_draws[1].moby);
        // Rebuilt from the rock's own position and matrix, where elements 0, 4 and 8 begin its
        // three rows. The sums keep the order that gives the same rounding.
        std::array<Ps2Float, 3> left{};
        for (size_t k = 0; k < 3; ++k)
            left[k] = ((rock.position[static_cast<int>(k)] + f(1.8f) * rock.matrix[4 + k]) + f(2.6f) * rock.matrix[8 + k]) -
                      f(3.5f) * rock.matrix[k];
        // The rock is the second actor, so the newest entry of the ring is its pair from the last
        // sub-step.
        EXPECT_EQ(ring.left[ring.newest], left);
        // The ship's pair are its joint lists' translations: not its fallback.
        const MobyRecord& ship = rig.moby(frame.actor_draws[0].moby);
        EXPECT_EQ(ship.class_id, 532);
        EXPECT_EQ(ship.anim.current_sequence, rig.travel.pose_cache[0].sequence);
        EXPECT_EQ(rig.travel.pose_cache[0].state, pose_entry::kPatched);
        // The cached pose must belong to the key in use, or the ship would be drawn with the
        // joints of an earlier key.
        EXPECT_EQ(rig.travel.pose_cache[0].patched_key, a);
        EXPECT_EQ(frame.flight.state, 1u) << "the ship's joint matrix";
        EXPECT_EQ(frame.flight.ship_class, 532);
        EXPECT_EQ(frame.flight.ship_shown, 1);
        EXPECT_NE(frame.flight.ship_joint, Ps2Mat4{});
    }
}

TEST(Flight, TheShipsTrailNeedsBothJointListsItsViewOnlyTheFirst) {
    FlightRig rig;
    // Lists 0 and 1 serve the ship's left and right trail points. Emptying list 1 alone sends the
    // ship to the fallback offsets.
    rig.game().class_joints[532] = {{0}, {}, {0}};
    rig.faded_in();
    const SpaceTravelFrame frame = rig.step(12);
    EXPECT_EQ(frame.flight.state, 1u) << "joint list 0 gives the view its matrix";
    // List 1 is empty: the ship's last pair is its fallback (the rock's pair
    // pairs came after it).
    const MobyRecord& ship = rig.moby(frame.actor_draws.at(0).moby);
    const TrailRing& ring = rig.game().space_scene.trail_ring;
    std::array<Ps2Float, 3> right{};
    for (size_t k = 0; k < 3; ++k)
        right[k] = ((ship.position[static_cast<int>(k)] + f(-1.8f) * ship.matrix[4 + k]) + f(2.6f) * ship.matrix[8 + k]) -
                   f(3.5f) * ship.matrix[k];
    // Adding 30 under & 31 goes back two places, past the rock's two pairs: a newest index of 4
    // leads to 2.
    EXPECT_EQ(ring.right[(ring.newest + 30) & 31], right);
    // The lists are changed between two steps of the same flight, and the next step already
    // follows them.
    rig.game().class_joints[532] = {{}, {0}, {0}};
    EXPECT_EQ(rig.step(13).flight.state, 0u) << "without list 0 no matrix";
}

// Takes the scene of the second variant away and checks that the flight runs its first scene in
// full, moves on to the empty entry and ends one tick later.
TEST(Flight, AVariantWithoutASceneEndsTheFlightOnTheNextTick) {
    // The list's entry missing, or there but empty.
    for (const std::optional<SharedScene>& missing : {std::optional<SharedScene>{}, std::optional<SharedScene>{SharedScene{}}}) {
        SCOPED_TRACE(missing.has_value() ? "an empty scene handle" : "no entry");
        std::vector<std::optional<SharedScene>> list(5);
        for (auto& s : list) s = flight_scene(100);
        // A trial flight with the same seed and full list shows which variant comes first and what
        // seed is left; the draw is then repeated on a copy to learn the second variant before its
        // scene is removed.
        FlightRig probe(false, list);
        const uint64_t first = probe.travel.variant;
        uint32_t seed = probe.level.play->tick.seed;
        const uint64_t second = next_flight_variant(first, seed);
        list[second] = missing;
        FlightRig rig(false, list);
        ASSERT_EQ(rig.travel.variant, first);
        rig.faded_in();
        // The scenes of this test end at 100: 99 quiet ticks here, and the hundredth changes the
        // variant below.
        for (uint64_t t = 12; t < 12 + 99; ++t) EXPECT_EQ(rig.step(t).outcome, space_outcome::kNone);
        EXPECT_EQ(rig.step(200).outcome, space_outcome::kNone) << "the scene ends, the next has none";
        EXPECT_EQ(rig.travel.variant, second);
        // Both forms of a missing scene are accepted: no entry, or an entry whose pointer is null.
        EXPECT_TRUE(!rig.travel.scene || !*rig.travel.scene);
        const SpaceTravelFrame over = rig.step(201);
        EXPECT_EQ(over.outcome, space_outcome::kFlightOver);
        EXPECT_EQ(rig.travel.mode, space_mode::kIdle);
    }
}

TEST(Flight, AChunkShortOfKeysLeavesTheCameraAsItWas) {
    // The scene is copied before it is cut because the shared one is const to its users; the copy
    // keeps its full actor tracks.
    auto short_keys = std::make_shared<formats::CutScene>(*flight_scene(150));
    for (formats::SceneChunk& c : short_keys->chunks) c.cameras.resize(10);
    // All five variants share the same short scene, so the test doesn't depend on the variant
    // drawn.
    FlightRig rig(false, std::vector<std::optional<SharedScene>>(5, SharedScene{short_keys}));
    rig.faded_in();
    for (uint64_t t = 12; t < 12 + 14; ++t) {
        const SpaceTravelFrame frame = rig.step(t);
        const int32_t key = rig.travel.chunk_frame;
        // Keys 0 to 9 exist. From chunk frame 10 on the frame reports no camera, the state stays
        // on the x = 9 of the last key, and both actors are still drawn.
        if (key < 10) {
            EXPECT_EQ(frame.camera.cut, 0) << key;
            EXPECT_EQ(frame.camera.position[0], f(static_cast<float>(key)));
        } else {
            EXPECT_EQ(frame.camera.cut, 2) << "no camera this tick, " << key;
            EXPECT_EQ(rig.travel.camera.position[0], f(9.0f)) << "the state keeps the last";
        }
        EXPECT_EQ(frame.actor_draws.size(), 2u);
    }
}

TEST(Flight, EveryTickEmptiesBothDeferredLists) {
    FlightRig rig;
    rig.faded_in();
    // One empty entry in each list is enough: the step must clear what was there before it, and
    // this flight leaves nothing new in either.
    rig.game().deferred.calls.push_back({});
    rig.game().deferred.second.push_back({});
    rig.step(12);
    EXPECT_TRUE(rig.game().deferred.calls.empty());
    EXPECT_TRUE(rig.game().deferred.second.empty());
    // The fade falls by 0.25 a tick from the starter's 1.0.
    FlightRig fresh;
    std::vector<float> fades;
    for (uint64_t t = 0; t < 17; ++t) fades.push_back(fresh.step(t).fade);
    // The first 12 values belong to the fading ticks and are skipped. The first flight tick
    // already shows 0.75, and the second 0.0 shows that the fade stops at 0.
    EXPECT_EQ(std::vector<float>(fades.begin() + 12, fades.end()), (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
}

// What a pinned run leaves behind: one digest a tick, the variants in the order they were flown,
// and the tick of the end, or -1 if it never came.
struct FlightRunNotes {
    std::vector<uint64_t> digests;
    std::vector<uint64_t> variants;
    int64_t ended_at = -1;
};

// The arrival flag comes on tick 170, in the second drawn scene.
FlightRunNotes flight_run() {
    FlightRig rig;
    FlightRunNotes notes;
    notes.variants.push_back(rig.travel.variant);
    // The longest possible run of two drawn scenes and the arrival ends on tick 561, so 800 ticks
    // also cover a stretch after the flight's end.
    for (uint32_t tick = 0; tick < 800; ++tick) {
        if (tick == 170) rig.travel.arrival = 1;
        const SpaceTravelFrame frame = rig.step(tick);
        Digest d;
        d.add(rig.travel, frame, rig.level.play->tick.seed, rig.game().space_travel_kind,
              rig.game().space_travel_elapsed, rig.game().space_scene.trail_ring.left,
              rig.game().space_scene.trail_ring.right, rig.game().space_scene.trail_ring.newest,
              rig.game().space_scene.trail_ring.count, rig.game().space_scene.trail_colours);
        // A slot's moby number is used only once the actor is spawned; slots in another state add
        // nothing to the digest beyond the travel state.
        for (const SpaceActorSlot& s : rig.travel.actor_slots)
            if (s.state == actor_slot::kSpawned) d.add(rig.moby(s.moby));
        notes.digests.push_back(d.finish());
        if (rig.travel.variant != notes.variants.back()) notes.variants.push_back(rig.travel.variant);
        if (frame.outcome == space_outcome::kFlightOver) notes.ended_at = tick;
    }
    return notes;
}

TEST(FlightRun, EightHundredTicksTheSameEveryRunAndPinned) {
    const FlightRunNotes notes = flight_run();
    const std::vector<uint64_t>& first = notes.digests;
    // A second run on a new rig must match before the pinned values are looked at, so a result
    // that differs between runs is told apart from a changed one.
    ASSERT_EQ(first, flight_run().digests);
    ASSERT_EQ(notes.variants.size(), 3u);
    EXPECT_EQ(notes.variants[2], 4u);
    const auto end_of = [](uint64_t v) { return 150 + 10 * static_cast<int64_t>(v); };
    EXPECT_EQ(notes.ended_at, 12 + end_of(notes.variants[0]) + end_of(notes.variants[1]) + 200 - 1);
    // Single ticks are pinned beside the sum of all, so a failure narrows down where the run first
    // changed: 11 is the last fading tick, 12 the first flight tick, and 700 lies after the end.
    const struct {
        uint32_t tick;
        uint64_t digest;
    } pinned[] = {{0, 11040064122139341261u},
                   {11, 2578972600005812948u},
                   {12, 8192042833044092204u},
                   {100, 12623168292557212351u},
                   {200, 16395992654509489080u},
                   {400, 5564632866580585453u},
                   {700, 13292003638730553068u}};
    for (const auto& p : pinned) EXPECT_EQ(first[p.tick], p.digest) << "tick " << p.tick;
    Digest all;
    all.add(first);
    EXPECT_EQ(all.finish(), 8564291650994903818u);
}

}  // namespace
}  // namespace qz::game
