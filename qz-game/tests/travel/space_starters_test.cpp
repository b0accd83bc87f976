// The starters: the sound streams and fades of take-off and landing, what a
// start resets and marks, the revisit landing's start in chunk 2, the scene
// reader's landing rule, the flight's variant and trail colours, and the
// weapon demonstration's placement.
#include "qz-game/src/travel/space/space_starters.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/travel/space/space_step.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/space_kind_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Three chunks of 96 keys, one class-10 actor.
SharedScene starter_scene() {
    // The chunks are alike in content, so the tests tell which one plays by the chunk number and
    // frame in the travel state, not by what the scene holds.
    auto scene = std::make_shared<formats::CutScene>();
    for (int c = 0; c < 3; ++c) {
        formats::SceneChunk chunk;
        chunk.end_tick = 280;
        // With 96 keys a chunk, tick 240 of the revisit landing falls in the last chunk, at frame
        // 240 - 2 * 96 = 48. Another key count here would move the chunk and frame that test
        // expects.
        chunk.cameras.resize(96);
        formats::SceneActor a;
        a.class_id = 10;
        a.track.push_back({f(1).bits, f(2).bits, f(3).bits, 0});
        chunk.actors.push_back(a);
        scene->chunks.push_back(chunk);
    }
    return scene;
}

// The tests read the three static mobys at table indices 1 to 3: the parked ship, the class 203
// one and a second class 74 one. A context from context() works on this rig's own table, hero,
// seed and game state, so what a starter writes through it is read back from the rig. The rig has
// to outlive that context.
struct StarterRig {
    test::SyntheticLevel level = test::SyntheticLevelBuilder()
                                     .static_moby(74, {f(3), f(4), f(5), f(1)})
                                     .static_moby(203)
                                     .static_moby(74)
                                     .dynamic_slots(8)
                                     .build();
    SpaceTravel travel;
    StarterRig() {
        GameState& g = level.play->game;
        g.ship.present = 1;
        g.ship.slot = 1;
        // Index 3 shares class 74 with the parked ship, so a start that marks index 1 and passes
        // over this one is going by the state, not by the class.
        level.play->tick.mobys[3].state = 128;  // not running
    }
    ServicesContext context(uint64_t frame = 5) {
        return services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                    *level.classes, level.play->game, frame);
    }
    SpaceSceneWords& words() { return level.play->game.space_scene; }
};

// Runs the shared starter once per case and reads back the stream it chose, the fade length and
// the mode that follows from it.
TEST(SpaceStarters, TheSoundStreamAndFadeOfATakeOffOrLanding) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t variant, level;
        uint8_t prop, from_scene;
        uint32_t audio;
        uint32_t fade;
    };
    // By default the id is the variant plus a base: 6 for a take-off, 3 for a landing, 0 for a
    // landing from the scene reader. Variant 2 taking off from level 5 gives 2 + 6 = 8. Two pairs
    // have ids of their own, in the order reader, landing, take-off: level 10 with variant 1 has
    // 9, 10, 11 and level 14 with variant 2 has 12, 13, 14. Level 14 with variant 1 is no such
    // pair, so its landing falls back to 1 + 3 = 4.
    const Case cases[] = {
        {"take-off", space_kind::kTakeOff, 0, 3, 0, 0, 6, 6},
        {"take-off, level 10, variant 1", space_kind::kTakeOff, 1, 10, 0, 0, 11, 6},
        {"take-off, level 10 with the prop", space_kind::kTakeOff, 1, 10, 1, 0, 7, 6},
        {"take-off, level 14, variant 2", space_kind::kTakeOff, 2, 14, 0, 0, 14, 6},
        {"take-off ignores the scene reader", space_kind::kTakeOff, 2, 5, 0, 1, 8, 6},
        {"landing", space_kind::kLanding, 1, 3, 0, 0, 4, 6},
        {"landing from the scene reader", space_kind::kLanding, 1, 3, 0, 1, 1, 0},
        {"landing, level 10, variant 1", space_kind::kLanding, 1, 10, 0, 0, 10, 6},
        {"landing, level 10, from the reader", space_kind::kLanding, 1, 10, 0, 1, 9, 0},
        {"landing, level 14, variant 2", space_kind::kLanding, 2, 14, 0, 0, 13, 6},
        {"landing, level 14, from the reader", space_kind::kLanding, 2, 14, 0, 1, 12, 0},
        {"landing, level 14, variant 1", space_kind::kLanding, 1, 14, 0, 0, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StarterRig rig;
        rig.level.play->game.ship.ship_number = c.variant;
        rig.level.play->game.current_level = c.level;
        // The hero's prop turns the level 10 take-off back to the default rule: 1 + 6 = 7 instead
        // of 11.
        rig.level.play->tick.hero.prop_flag = c.prop;
        rig.travel.landing_from_scene = c.from_scene;
        ServicesContext ctx = rig.context();
        start_take_off_or_landing(rig.travel, ctx, c.kind, starter_scene(), 9);
        EXPECT_EQ(rig.travel.audio_id, c.audio);
        // The starter itself sends no sound request. It leaves the id pending, and a later travel
        // step sends it.
        EXPECT_EQ(rig.travel.audio_pending, 1);
        EXPECT_EQ(rig.travel.fade_length, c.fade);
        // A landing from the reader has no fade and must go straight to kStarting, because the
        // fading step divides by the fade length.
        EXPECT_EQ(rig.travel.mode, c.fade == 0 ? space_mode::kStarting : space_mode::kFading);
    }
}

// Fills the travel state with leftovers of an earlier sequence, starts a landing over them, and
// checks that none survive. Each leftover differs from the value expected afterwards, so a reset
// that is dropped shows up here.
TEST(SpaceStarters, AStartResetsTheStateHoldsTheHeroAndMarksTheParkedShip) {
    StarterRig rig;
    SpaceTravel& t = rig.travel;
    t.elapsed = 40;
    t.hero_prop_present = 1;
    t.pose_cache.resize(3);
    rig.words().manips_done = 1;
    t.tick = 77;
    t.chunk = 2;
    t.actor_slots.resize(4);
    t.actor_draws.resize(2);
    t.camera.cut = 0;
    t.glow = f(0.5f);
    t.after_fade = 2;
    t.fade_step = 3;
    ServicesContext ctx = rig.context();
    start_take_off_or_landing(t, ctx, space_kind::kLanding, starter_scene(), 9);
    // Zero makes the finished fade hand over to the starting tick. The step counter has to go back
    // to 0 too, since a finished fade leaves it at its length.
    EXPECT_EQ(t.after_fade, 0);
    EXPECT_EQ(t.fade_step, 0u);
    EXPECT_EQ(t.elapsed, -1);
    EXPECT_EQ(t.hero_prop_present, 0u);
    EXPECT_TRUE(t.pose_cache.empty());
    EXPECT_EQ(rig.words().manips_done, 0);
    EXPECT_EQ(t.kind, space_kind::kLanding);
    EXPECT_EQ(t.tick, 0);
    EXPECT_EQ(t.chunk, 0u);
    EXPECT_EQ(t.chunk_frame, 0);
    // The four stale slots are dropped before the new scene's first chunk spawns its single actor.
    // The other order would leave five slots or none.
    ASSERT_EQ(t.actor_slots.size(), 1u) << "chunk 0's actor spawned";
    EXPECT_EQ(t.actor_slots[0].state, actor_slot::kSpawned);
    EXPECT_TRUE(t.actor_draws.empty());
    EXPECT_EQ(t.camera.cut, 2);
    // The state's fade begins at one and its glow at zero; the weapon demonstration is the start
    // that begins with the fade at zero.
    EXPECT_EQ(t.fade, ps2::kOne);
    EXPECT_EQ(t.glow, ps2::kZero);
    EXPECT_EQ(rig.words().level_state, 6u);
    EXPECT_EQ(rig.words().snapshot_hold, (std::array<uint8_t, 2>{1, 1}));
    EXPECT_EQ(t.scene_value, 9u);
    // The snapshot is taken through the same context after the start, so it shows the hold as
    // later readers of the hero get it. Kind 255 in the second entry ends the list.
    const HeroSnapshot s = hero_snapshot(ctx);
    EXPECT_EQ(s.overrides[0].kind, 0);
    EXPECT_EQ(s.overrides[0].byte_arg, 1);
    EXPECT_EQ(s.overrides[0].word_arg, 100u);
    EXPECT_EQ(s.overrides[1].kind, 255) << "one override";
    const MobyArray& table = rig.level.play->tick.mobys;
    // Two bits are at work: 0x01 hides the ship and 0x80 marks a moby. The mask 0x81 is compared
    // with itself so that both must be set; a plain truth test would pass with one of them.
    EXPECT_EQ(table[1].flags & 0x81, 0x81) << "the parked ship hidden and marked";
    EXPECT_EQ(table[2].flags & 0x80, 0x80) << "class 203";
    EXPECT_EQ(table[3].flags & 0x80, 0) << "not running";
    // The start publishes its kind and the elapsed value of -1 to the game state at once, without
    // waiting for the first travel step.
    EXPECT_EQ(rig.level.play->game.space_travel_kind, space_kind::kLanding);
    EXPECT_EQ(rig.level.play->game.space_travel_elapsed, -1);

    // Without the origin flag the parked ship stays shown.
    StarterRig plain;
    plain.level.play->game.ship.present = 0;
    ServicesContext pctx = plain.context();
    start_take_off_or_landing(plain.travel, pctx, space_kind::kTakeOff, starter_scene(), 0);
    // Clearing ship.present takes away the hiding bit alone. The mark 0x80 is still set on the
    // same moby, so the two must not be folded under one condition.
    EXPECT_EQ(plain.level.play->tick.mobys[1].flags & 0x1, 0);
    EXPECT_EQ(plain.level.play->tick.mobys[1].flags & 0x80, 0x80);
}

TEST(SpaceStarters, TheTakeOffRequestsAndADeadHero) {
    // Health of 0 and below counts as dead, so 0 and -2 set snapshot_dead while 1, the smallest
    // living value, does not.
    for (int32_t health : {3, 1, 0, -2}) {
        SCOPED_TRACE(health);
        StarterRig rig;
        rig.level.play->tick.hero.health = health;
        rig.travel.landing_from_scene = 1;
        std::vector<SpaceRequest> requests;
        ServicesContext ctx = rig.context();
        start_take_off(rig.travel, ctx, starter_scene(), 0, requests);
        // The order of the two requests is part of the check. The sound stream is not among them,
        // as it stays pending in the travel state.
        EXPECT_EQ(requests, (std::vector<SpaceRequest>{{0, 0}, {3, 0}}));
        EXPECT_EQ(rig.words().snapshot_dead, health <= 0 ? 1u : 0u);
        EXPECT_EQ(rig.travel.landing_from_scene, 0);
        EXPECT_EQ(rig.travel.kind, space_kind::kTakeOff);
        EXPECT_EQ(rig.travel.audio_id, 6u) << "variant 0 + 6, the reader's flag cleared only after";
    }
}

// An open help message closes, its voice told to stop unless it is in
// state 6 or 7.
TEST(SpaceStarters, TheTakeOffClosesAnOpenHelpMessage) {
    struct Case {
        uint8_t open;
        uint32_t talk_state, want_state;
    };
    // Each row gives the open flag, the talk state before and the talk state wanted. State 2
    // becomes 5 when a message is open; 6 and 7 stay as they are. The last row has no open
    // message, and there the same state 2 must be left alone.
    const Case cases[] = {{1, 2, 5}, {1, 6, 6}, {1, 7, 7}, {0, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "open " << int(c.open) << ", state " << c.talk_state);
        StarterRig rig;
        HelpState& help = rig.level.play->game.help_state;
        help.open = c.open;
        help.kind = 1;
        help.entry_index = 0;
        help.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{12, 0});
        help.talk_value = 30012;
        help.talk_state = c.talk_state;
        help.reset_word = 4;
        std::vector<SpaceRequest> requests;
        ServicesContext ctx = rig.context();
        start_take_off(rig.travel, ctx, starter_scene(), 0, requests);
        EXPECT_EQ(help.open, 0);
        EXPECT_EQ(help.talk_state, c.want_state);
        // kind and reset_word change on closing whatever the talk state was, so rows 6 and 7 still
        // expect 0 and -1. With nothing open they keep the 1 and 4 set above.
        EXPECT_EQ(help.kind, c.open ? 0u : 1u);
        EXPECT_EQ(help.reset_word, c.open ? -1 : 4);
    }
}

// The destination is compared with the current level. A different one returns false and starts the
// fly-away, the same one returns true and goes on to the revisit landing.
TEST(SpaceStarters, AnotherLevelFliesAwayTheSameOneLandsAtTick240) {
    StarterRig rig;
    rig.level.play->game.current_level = 4;
    SpaceTravel& t = rig.travel;
    t.scene = starter_scene();
    t.elapsed = 12;
    // A path, speed, bank and the present flags from an earlier flight would be taken up by the
    // new one, so the fly-away has to clear them all.
    t.path.resize(3);
    t.path_speed = f(2);
    t.first_point_bank = 1;
    t.fly_away_prepared = 1;
    t.hero_copy_present = 1;
    t.escort_present = 1;
    ServicesContext ctx = rig.context();
    EXPECT_FALSE(start_fly_away_or_revisit(t, ctx, 7, starter_scene(), 1));
    EXPECT_EQ(t.kind, space_kind::kFlyAway);
    EXPECT_EQ(t.elapsed, -1);
    EXPECT_EQ(t.destination_level, 7);
    EXPECT_TRUE(t.path.empty());
    EXPECT_EQ(t.path_speed, ps2::kZero);
    EXPECT_EQ(t.first_point_bank, 0u);
    EXPECT_EQ(t.fly_away_prepared, 0);
    EXPECT_EQ(t.hero_copy_present, 0u);
    EXPECT_EQ(t.escort_present, 0u);
    // The fly-away runs at once, with neither fade nor starting tick. It also drops the old scene
    // and does not take up the one passed in, which is meant for the landing.
    EXPECT_EQ(t.mode, space_mode::kRunning);
    EXPECT_FALSE(t.scene.has_value());
    EXPECT_EQ(t.fade, ps2::kOne);
    EXPECT_EQ(rig.words().level_state, 6u);
    EXPECT_EQ(rig.level.play->game.space_travel_kind, space_kind::kFlyAway);
    EXPECT_EQ(rig.level.play->game.space_travel_elapsed, -1);

    StarterRig same;
    same.level.play->game.current_level = 4;
    // The reader's flag is left set on purpose. It has to be cleared before the stream is chosen:
    // with the flag still up, variant 0 would give id 0 instead of 3.
    same.travel.landing_from_scene = 1;
    ServicesContext sctx = same.context();
    EXPECT_TRUE(start_fly_away_or_revisit(same.travel, sctx, 4, starter_scene(), 1));
    EXPECT_EQ(same.travel.kind, space_kind::kLanding);
    EXPECT_EQ(same.travel.landing_from_scene, 0);
    EXPECT_EQ(same.travel.tick, 240);
    EXPECT_EQ(same.travel.chunk, 2u);
    EXPECT_EQ(same.travel.chunk_frame, 48);
    EXPECT_EQ(same.travel.audio_id, 3u) << "a landing not from the reader: variant 0 + 3";

    StarterRig none;
    none.level.play->game.current_level = 4;
    ServicesContext nctx = none.context();
    // The return value says that the level is the same, not that a landing began: it is true here
    // even though there is no scene and the state stays as constructed.
    EXPECT_TRUE(start_fly_away_or_revisit(none.travel, nctx, 4, std::nullopt, 1));
    EXPECT_EQ(none.travel.mode, space_mode::kIdle) << "no scene: nothing more";
    EXPECT_EQ(none.travel.kind, space_kind::kTakeOff);
}

// Whether the reader's landing starts depends on the level, on planet flag 3 and on the caller's
// permission. A refusal still clears what the reader had left behind.
TEST(SpaceStarters, TheSceneReadersLandingWhereTheLevelAllowsIt) {
    struct Case {
        size_t flags;
        uint8_t byte3;
        uint32_t level;
        bool allow;
        bool landed;
    };
    // Levels 0 and 20 refuse even with permission, while 2 and 19 land without it. Level 14 lands
    // just when permission is given. Level 1 goes by planet flag 3 and ignores permission: set, it
    // lands without; clear, it refuses with.
    const Case cases[] = {
        {4, 0, 0, true, false},  {4, 0, 14, false, false}, {4, 0, 14, true, true},  {4, 0, 1, true, false},
        {4, 1, 1, false, true},  {4, 0, 19, false, true},  {4, 0, 20, true, false}, {4, 0, 2, false, true},
        {3, 1, 1, true, false},  {0, 0, 2, false, true},   {3, 0, 14, false, false}, {3, 0, 14, true, true},
        {3, 0, 19, false, true}, {3, 0, 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " flags, byte 3 " << int(c.byte3) << ", level " << c.level
                                        << (c.allow ? ", allowed" : ""));
        StarterRig rig;
        rig.level.play->game.current_level = c.level;
        rig.level.play->game.planet_flags.assign(c.flags, 0);
        // With fewer than four flags there is no byte 3 to write, and the starter must take the
        // missing one as clear. That is why the row with 3 flags and byte 3 given as 1 refuses
        // level 1.
        if (c.flags > 3) rig.level.play->game.planet_flags[3] = c.byte3;
        // The skip word and the running mode are set beforehand so that a refused landing, too,
        // can be seen to clear the one and put the other back to idle.
        rig.words().skip = 1;
        rig.travel.mode = space_mode::kRunning;
        ServicesContext ctx = rig.context();
        EXPECT_EQ(start_landing_from_scene(rig.travel, ctx, starter_scene(), 0, c.allow), c.landed);
        EXPECT_EQ(rig.travel.landing_from_scene, 1);
        EXPECT_EQ(rig.words().skip, 0);
        EXPECT_EQ(rig.words().level_state, c.landed ? 6u : 0u);
        EXPECT_EQ(rig.travel.mode, c.landed ? space_mode::kStarting : space_mode::kIdle) << "no fade";
        EXPECT_EQ(rig.travel.kind, c.landed ? space_kind::kLanding : space_kind::kTakeOff);
    }
    StarterRig none;
    none.level.play->game.current_level = 5;
    ServicesContext ctx = none.context();
    // Without a scene nothing lands, even with permission given.
    EXPECT_FALSE(start_landing_from_scene(none.travel, ctx, std::nullopt, 0, true));
    EXPECT_EQ(none.travel.mode, space_mode::kIdle);
}

TEST(SpaceStarters, TheFlightDrawsItsVariantAndColoursTheTrails) {
    std::vector<bool> drawn(4);
    // The draw depends on the seed alone, so several seeds are needed to reach all four variants.
    // The check after the loop fails if this list stops covering them.
    for (uint32_t start : {1234u, 1u, 2u, 3u, 4u, 5u, 6u, 7u})
    for (bool final : {false, true}) {
        SCOPED_TRACE(testing::Message() << "seed " << start << (final ? ", final" : ""));
        StarterRig rig;
        rig.level.play->tick.seed = start;
        // This is a copy, so working out the expected draw does not advance the rig's seed. After
        // the start both must agree, which shows that the flight took exactly one random step.
        uint32_t seed = rig.level.play->tick.seed;
        const uint64_t variant = (rand_next(seed) >> 16) & 3;
        std::vector<std::optional<SharedScene>> scenes(5);
        // Just the drawn entry and entry 4, the final flight's, are filled. A wrong draw would
        // find an empty entry and leave the travel without a scene.
        scenes[variant] = starter_scene();
        scenes[4] = starter_scene();
        SceneClassTable classes;
        classes[600].scale = f(2);
        rig.words().trail_ring.count = 9;
        rig.travel.actor_slots.resize(5);
        std::vector<SpaceRequest> requests;
        ServicesContext ctx = rig.context();
        EXPECT_EQ(start_flight(rig.travel, ctx, scenes, final, 11, classes, requests), 12);
        EXPECT_EQ(rig.level.play->tick.seed, seed) << "one step";
        const SpaceTravel& t = rig.travel;
        EXPECT_EQ(t.kind, space_kind::kFlight);
        // The final flight plays entry 4 but still makes the draw, so the seed moves on the same
        // way in both cases.
        EXPECT_EQ(t.variant, final ? 4u : variant);
        EXPECT_EQ(t.scenes_played, final ? 2u : 0u);
        drawn[variant] = true;
        EXPECT_EQ(t.variant_weight, ps2::kZero) << "the drawn variant's weight, also for the arrival";
        EXPECT_EQ(t.final_flight, final ? 1 : 0);
        EXPECT_EQ(t.destination_planet, 11u);
        EXPECT_EQ(t.planet_position, (Ps2Vec{f(-370), f(-280), f(280), f(0)}));
        EXPECT_EQ(t.scene_classes.count(600), 1u);
        EXPECT_EQ(rig.words().trail_ring, TrailRing{});
        EXPECT_EQ(rig.words().trail_colours,
                  (std::array<uint64_t, 3>{0x2058b03880a0c0ull, 0x2058b03880a0c0ull, 0x3080303880c080ull}));
        EXPECT_EQ(requests, (std::vector<SpaceRequest>{{5, 0}}));
        EXPECT_EQ(t.mode, space_mode::kFading);
        // After a fade with the value 3 the travel goes straight to running and skips the starting
        // tick, so the flight's fade sends no stream request.
        EXPECT_EQ(t.after_fade, 3);
        EXPECT_EQ(t.fade_length, 12u);
        EXPECT_EQ(t.scene_value, final ? 4u : variant);
        ASSERT_TRUE(t.scene.has_value());
        // Shared scenes compare by pointer, so this proves that the very entry of the list is held
        // and not another scene with the same content.
        EXPECT_EQ(*t.scene, scenes[final ? 4 : variant].value());
        EXPECT_EQ(t.actor_slots.size(), 1u) << "emptied, then the scene's chunk 0";
    }
    EXPECT_EQ(drawn, std::vector<bool>(4, true)) << "every variant drawn by some seed";
    // A variant the list lacks plays no scene.
    StarterRig rig;
    std::vector<SpaceRequest> requests;
    ServicesContext ctx = rig.context();
    // The list ends at index 3 while the final flight asks for index 4, so the lookup must check
    // the length before it reads.
    start_flight(rig.travel, ctx, std::vector<std::optional<SharedScene>>(4, starter_scene()), true, 0, {}, requests);
    EXPECT_FALSE(rig.travel.scene.has_value());
}

TEST(SpaceStarters, TheWeaponDemoStartsAfterAFourTickFade) {
    StarterRig rig;
    SpaceTravel& t = rig.travel;
    t.landing_from_scene = 1;
    // The demonstration starts from a clear picture, so a fade left at one has to drop to zero
    // here.
    t.fade = ps2::kOne;
    t.hero_prop_present = 1;
    DemoPlacement at;
    at.rotation[0] = f(1);
    at.position = {f(1), f(2), f(3), f(1)};
    at.heading = f(0.5f);
    ServicesContext ctx = rig.context();
    start_weapon_demo(t, ctx, starter_scene(), 2, at, 10036);
    EXPECT_EQ(t.kind, space_kind::kWeaponDemo);
    EXPECT_EQ(t.demo_placement_present, 1u);
    EXPECT_EQ(t.demo_position, at.position);
    EXPECT_EQ(t.demo_heading, f(0.5f));
    EXPECT_EQ(t.demo_rotation, at.rotation);
    EXPECT_EQ(t.fade, ps2::kZero);
    EXPECT_EQ(t.landing_from_scene, 0);
    EXPECT_EQ(t.hero_prop_present, 0u);
    EXPECT_EQ(t.actor_slots.size(), 1u);
    test::RecordingSpaceKindSteps steps;
    std::vector<SpaceTravelFrame> frames;
    // Steps 0 to 3 are the fade and step 4 is the starting tick, which sends the pending stream.
    // Its argument is 10036 - 10000 = 36, under request kind 4.
    for (uint64_t k = 0; k < 5; ++k) frames.push_back(space_travel_step(t, ctx, 0, 0, steps));
    EXPECT_EQ(frames[4].requests, (std::vector<SpaceRequest>{{4, 36}})) << "the stream after four fading ticks";
    EXPECT_TRUE(frames[3].requests.empty());
    EXPECT_EQ(steps.calls, "") << "no running scene while the demo fades in and starts";
}

// The probe starts 2.5 above the point (the offset's z along row 2 taken
// in), over a floor at 5 under a ledge at 5.75.
TEST(SpaceStarters, TheWeaponDemoPlacementStandsOnTheGroundBelowItsPoint) {
    CollisionWorld world;
    world.level = test::LevelBuilder().floor(8, 17, 8, 17, 5.0, 3).floor(8, 17, 8, 17, 5.75, 3).build();
    // The probe height is z + 0.5 + 2.5. For 2.2 that is 5.2, between floor and ledge, so the
    // floor at 5 is found. For 3.0 it is 6.0, above the ledge, which is hit first at 5.75. For 1.9
    // it is 4.9, below both, and the ground falls back to 0.
    const struct {
        float z, ground;
    } cases[] = {{2.2f, 5.0f}, {3.0f, 5.75f}, {1.9f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        StarterRig rig;
        MobyRecord& vendor = rig.level.play->tick.mobys[2];
        vendor.position = {f(50), f(50), f(c.z), f(1)};
        vendor.matrix = {};
        // Every fifth element is the diagonal, giving an unturned vendor whose offset adds
        // straight on: x is 50 + 1 = 51.
        for (size_t r = 0; r < 3; ++r) vendor.matrix[5 * r] = f(1);
        ServicesContext ctx = rig.context();
        ctx.collision_world = &world;
        const DemoPlacement p = weapon_demo_placement(ctx, 2, {f(1), f(0), f(0.5f)}, f(0));
        EXPECT_EQ(p.position.x, f(51));
        EXPECT_NEAR(p.position.z.to_host(), c.ground, 1e-5f);
    }
}

// The position comes from the vendor's matrix and the heading from its rotation.z plus the angle.
// The two are set independently here, so a mix-up between them shows.
TEST(SpaceStarters, TheWeaponDemoPlacement) {
    struct Case {
        const char* what;
        float heading, angle;
        float want_heading;
    };
    const float pi = std::numbers::pi_v<float>;
    // The sum is brought back into the range from -pi to pi. The first row, 0.5 + 3.14 = 3.64,
    // loses a full turn and gives -2.64. The last, -3 - 1.57 = -4.57, gains one and gives 1.71.
    // The middle one, -1.32, is in range and stays.
    const Case cases[] = {
        {"turned by pi", 0.5f, pi, 0.5f + pi - 2 * pi},
        {"turned by -pi/2", 0.25f, -pi / 2, 0.25f - pi / 2},
        {"below -pi", -3.0f, -pi / 2, -3.0f - pi / 2 + 2 * pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StarterRig rig;
        MobyRecord& vendor = rig.level.play->tick.mobys[2];
        vendor.position = {f(10), f(20), f(3), f(1)};
        vendor.rotation.z = f(c.heading);
        vendor.matrix = {};
        vendor.matrix[1] = f(1);   // row 0: +y
        vendor.matrix[4] = f(-1);  // row 1: -x
        vendor.matrix[10] = f(1);
        ServicesContext ctx = rig.context();
        const DemoPlacement p = weapon_demo_placement(ctx, 2, {f(4), f(6), f(0)}, f(c.angle));
        // The offset runs along the matrix rows: 4 along +y and 6 along -x take (10, 20) to (4,
        // 24).
        EXPECT_EQ(p.position, (Ps2Vec{f(4), f(24), f(0), f(1)})) << "over a hole the ground is 0";
        EXPECT_NEAR(p.heading.to_host(), c.want_heading, 2e-6f);
        // The expected matrix is built from the returned heading, not the wanted one. The heading
        // is exact to a small tolerance only, while the matrix entries are compared bit for bit.
        const Ps2Mat34 rows = euler_to_matrix(ps2::kZero, ps2::kZero, p.heading);
        for (size_t r = 0; r < 3; ++r)
            for (size_t k = 0; k < 4; ++k) EXPECT_EQ(p.rotation[4 * r + k], rows[r][int(k)]);
        EXPECT_EQ(p.rotation[15], ps2::kOne);
    }
}

}  // namespace
}  // namespace qz::game
