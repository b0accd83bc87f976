// The boss ship's effects over the zidedi arena (its joints, without a
// skeleton, all at its position): the sparks and flashes of the attached
// pieces with their sizes, lives and the one-in-nine rule of the next
// piece, the sparks' end in the falling state, the smoke, the hull
// explosions one tick in seventeen, the final explosion, the three looping
// sounds restarted only when stopped, and the light slot taken, kept,
// refused and let go; a headless run of the whole update with its effects,
// pinned.
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_effects.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace vzp = vizod_ship_pvar;
namespace vzs = vizod_ship_state;
using formats::Ps2Float;

// Runs the effect routines on one boss and rebuilds their results from the same seed. FxRig
// records the type 4 particles, and the tests replay the random draws beside the routine in the
// same order, so an expected size or life is right only if each earlier draw matched. Comparing
// the final seeds then shows that nothing more was drawn. Sounds are counted from the moby events,
// lights are read from the slot table, and the beam tests look at the quads built from the boss's
// pvars alone.
constexpr uint64_t kFxBoss = 2;

Ps2Vec fx_point(float x, float y, float z, float w = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// The boss in row 2 at (500, 500, 300), scale 2 against its class's 0.5
// (size factor 1 for the sparks), in the cruise state of phase 1; the
// particles recorded; no piece linked.
struct FxRig : test::ZidediArena {
    ParticleSystem particles;
    FxRig() {
        // Installing on the context comes first; it is what lets the rig's recorders see the
        // particles and sounds of the later calls.
        run.install(ctx, &particles);
        MobySpawnTemplate boss;
        boss.scale = Ps2Float::from_host(0.5f);
        level.level.classes->templates[kVizodShipClass] = boss;
        MobyRecord& m = moby(kFxBoss);
        m.class_id = kVizodShipClass;
        m.state = vzs::kCruise;
        m.scene_state = 1;
        m.scale = Ps2Float::from_host(2.0f);
        m.position = fx_point(500, 500, 300, 1);
        m.pvars.assign(vzp::kBlock, 0);
        // In the zeroed block these would read 0, which is a real voice and a real light slot.
        // They start at -1, the value for none.
        for (const uint64_t v : {vzp::kEngineVoice, vzp::kShieldVoice, vzp::kBeamVoice, vzp::kLightSlot}) set_i32(v, -1);
        ctx.seed = 0x51d3u;
    }
    MobyRecord& boss() { return moby(kFxBoss); }
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kFxBoss, at, std::bit_cast<uint32_t>(v)); }
    int32_t i32(uint64_t at) const { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kFxBoss, at)); }
    // The first matrix row is the direction of the nose. It need not have length 1: the light test
    // passes a length of 2 and expects a distance of 7.
    void nose(float x, float y, float z) {
        boss().matrix[0] = Ps2Float::from_host(x);
        boss().matrix[1] = Ps2Float::from_host(y);
        boss().matrix[2] = Ps2Float::from_host(z);
    }
    // Any non-zero word counts as an attached piece here. The sparks appear at the boss's own
    // joint, so the row that the link names does not matter.
    void link(uint64_t slot) { set_i32(vzp::kPieces + 4 * slot, 1); }
    const std::vector<Type04Params>& made() const { return run.particles.type04; }
    size_t events_of(int32_t sound) const {
        size_t k = 0;
        // Both the sound number and the sending row must match, so events from other mobys are not
        // counted.
        for (const MobyEvent& e : ctx.game.moby_events)
            if (e.sound == sound && e.slot == kFxBoss) ++k;
        return k;
    }
};

// Advances the seed it is given, so each call is the next draw of the model. Calling it once too
// often puts the values after it out of step.
uint32_t fx_r15(uint32_t& seed) { return rand_field15(rand_next(seed)); }

// ---- Sparks -------------------------------------------------------------------------------

TEST(VizodShipSparks, OddTicksSparkAndFlashAtEveryAttachedPiece) {
    FxRig r;
    // Slots 0, 3 and 10 leave gaps between them, so unlinked slots have to be passed over without
    // a particle or a draw. Three pieces give six particles, spark and flash in turn.
    for (const uint64_t s : {0u, 3u, 10u}) r.link(s);
    r.ctx.frame = 7;
    uint32_t seed = r.ctx.seed;
    vizod_ship_sparks(r.ctx, kFxBoss);
    ASSERT_EQ(r.made().size(), 6u);
    for (size_t e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        const Type04Params& spark = r.made()[2 * e];
        const Type04Params& flash = r.made()[2 * e + 1];
        // The model's calls follow the routine's draw order: the spark's life (15 to 20), the step
        // its spawn takes, the flash's size, the flash's life, and the step of the second spawn.
        // Swapping two of them would change the values expected from there on.
        EXPECT_EQ(spark.frames, int32_t(fx_r15(seed) % 6 + 15));
        rand_next(seed);  // the spawn's own step
        EXPECT_EQ(spark.colour_a, 0xCF0000FFu);
        EXPECT_EQ(spark.colour_b, 0xCFu);
        EXPECT_EQ(spark.start_size, 350);
        EXPECT_EQ(spark.growth, -100);
        EXPECT_EQ(spark.blend_index, 1);
        EXPECT_EQ(spark.position, r.boss().position);
        EXPECT_EQ(spark.velocity, Ps2Vec{});
        const float size = ps2_rand_float(seed, Ps2Float::from_host(100.0f), Ps2Float::from_host(250.0f)).to_host();
        EXPECT_EQ(flash.start_size, int16_t(size));
        EXPECT_EQ(flash.growth, -flash.start_size);
        // A remainder of 0 to 4 joined with 8 gives a life of 8 to 12 frames.
        EXPECT_EQ(flash.frames, int32_t((fx_r15(seed) % 5) | 8));
        rand_next(seed);
        EXPECT_EQ(flash.colour_a, 0xEFFF7F4Fu);
        EXPECT_EQ(flash.colour_b, 0xFF0000u);
    }
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(VizodShipSparks, OnEvenTicksTheNextPieceSparksOneTickInNine) {
    // Phase 3 breaks piece 1 off next; piece 0 sparks on every even tick.
    int sparked = 0;
    for (uint32_t seed = 1; seed < 200; ++seed) {
        for (const uint64_t slot : {1u, 0u}) {
            FxRig r;
            r.boss().scene_state = 3;
            r.link(slot);
            r.ctx.frame = 8;
            r.ctx.seed = seed;
            vizod_ship_sparks(r.ctx, kFxBoss);
            uint32_t s = seed;
            // The short circuit matters: piece 0 takes no roll at all, so its life comes from the
            // first draw. Piece 1 spends the first draw on the roll and takes its life from the
            // second.
            const bool spark = slot == 0 || fx_r15(s) % 9 == 0;
            ASSERT_EQ(r.made().size(), spark ? 2u : 1u) << seed << " " << slot;
            if (spark) {
                EXPECT_EQ(r.made()[0].colour_a, 0x6000FFFFu);
                EXPECT_EQ(r.made()[0].colour_b, 0x80u);
                EXPECT_EQ(r.made()[0].start_size, 600);
                const uint32_t r15 = fx_r15(s);  // the life draws again
                // The low three bits give a life of 15 to 22 frames, against 15 to 20 on odd
                // ticks.
                EXPECT_EQ(r.made()[0].frames, int32_t((r15 & 7) + 15));
                if (slot == 1) ++sparked;
            }
            EXPECT_EQ(r.made().back().colour_a, 0xEFFF7F4Fu) << "the flash always";
        }
    }
    // One in nine of 199 seeds is about 22; the bounds are wide enough for chance and still catch
    // a spark on each tick or on none.
    EXPECT_GT(sparked, 10);
    EXPECT_LT(sparked, 40);
}

// The size is proportional to the boss's scale: 350 at scale 2, 175 at scale 1. Without the class
// template it would grow past 16 bits and is held at 32767 instead of wrapping to a negative
// number. A zero scale gives 0 with or without the template, so that case must not saturate.
TEST(VizodShipSparks, SizesFollowTheScaleAndSaturateWithoutClassData) {
    struct Case {
        float boss_scale;
        bool class_data;
        int16_t spark;
    };
    const Case cases[] = {{2.0f, true, 350}, {1.0f, true, 175}, {0.0f, true, 0}, {1.0f, false, 32767}, {0.0f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boss_scale);
        FxRig r;
        if (!c.class_data) r.level.level.classes->templates.erase(kVizodShipClass);
        r.boss().scale = Ps2Float::from_host(c.boss_scale);
        r.link(10);
        r.ctx.frame = 1;
        vizod_ship_sparks(r.ctx, kFxBoss);
        ASSERT_EQ(r.made().size(), 2u);
        EXPECT_EQ(r.made()[0].start_size, c.spark);
        if (c.spark == 32767 || c.spark == 0) {
            EXPECT_EQ(r.made()[1].start_size, c.spark) << "the flash's size saturates too";
        }
    }
}

// The timer counts down, so 121 is the last tick with sparks and 120 the first without. The
// engine's sound event and light slot 0 are expected at both values, which means the stop must not
// leave place_linked early.
TEST(VizodShipSparks, TheFallStopsThemAtTimerOneTwentyButNotTheEngineOrTheLight) {
    for (const int32_t timer : {121, 120}) {
        FxRig r;
        r.link(10);
        // An odd tick, on which a linked piece gives two particles without a roll; a count of 0
        // can then only come from the timer.
        r.ctx.frame = 1;
        r.boss().state = vzs::kFalling;
        r.set_i32(vzp::kTimer, timer);
        VizodShipFightRoutines fight;
        fight.place_linked(r.ctx, kFxBoss);
        EXPECT_EQ(r.made().size(), timer == 121 ? 2u : 0u) << timer;
        EXPECT_EQ(r.events_of(0), 1u);
        EXPECT_EQ(r.i32(vzp::kLightSlot), 0);
    }
}

// ---- Smoke, hull explosions, final explosion --------------------------------------------------

TEST(VizodShipSmoke, SixJointsOnOddTicksAndOneInTwelveOnEvenOnesOutsidePhaseZero) {
    struct Case {
        uint64_t frame;
        uint8_t phase;
    };
    for (const Case c : {Case{1, 3}, Case{2, 0}, Case{2, 3}}) {
        for (uint32_t seed = 1; seed < 40; ++seed) {
            FxRig r;
            r.ctx.frame = c.frame;
            r.boss().scene_state = c.phase;
            r.ctx.seed = seed;
            vizod_ship_smoke(r.ctx, kFxBoss);
            // The model: per joint the factor, three jitters, then the roll.
            uint32_t s = seed;
            size_t expected = 0;
            for (int j = 0; j < 6; ++j) {
                // The factor k is drawn first because it scales both the jitter, up to 1.4 x k on
                // each axis, and the final size.
                const float k = ps2_rand_float(s, Ps2Float::from_host(0.8f), Ps2Float::from_host(1.1f)).to_host();
                std::array<float, 3> jitter{};
                for (float& lane : jitter)
                    lane = ps2_rand_float(s, Ps2Float::from_host(-1.4f * k), Ps2Float::from_host(1.4f * k)).to_host();
                // The roll is drawn only on even ticks outside phase 0, thanks to the short
                // circuit. A joint that fails it has already used its factor and jitters, but
                // draws no life, size or spawn step.
                if (c.frame % 2 == 0 && c.phase != 0 && fx_r15(s) % 12 != 0) continue;
                const uint32_t life = fx_r15(s);
                const float size = ps2_rand_float(s, Ps2Float::from_host(c.frame % 2 ? 450.0f : 600.0f),
                                                  Ps2Float::from_host(c.frame % 2 ? 550.0f : 800.0f))
                                       .to_host();
                rand_next(s);
                ASSERT_LT(expected, r.made().size()) << seed;
                const Type04Params& p = r.made()[expected++];
                // Odd ticks give lives of 20 to 60 frames, even ones 20 to 50.
                EXPECT_EQ(p.frames, int32_t(c.frame % 2 ? life % 41 + 20 : life % 31 + 20));
                EXPECT_EQ(p.start_size, int16_t(k * size));
                EXPECT_EQ(p.colour_a, c.frame % 2 ? 0xDF000FFFu : 0x8000FFFFu);
                // The joints all sit at the boss's position, so the particle's place is that point
                // plus its own jitter.
                EXPECT_EQ(p.position.x.to_host(), 500.0f + jitter[0]);
                EXPECT_EQ(p.position.y.to_host(), 500.0f + jitter[1]);
                EXPECT_EQ(p.position.z.to_host(), 300.0f + jitter[2]);
            }
            EXPECT_EQ(r.made().size(), expected) << seed;
            EXPECT_EQ(r.ctx.seed, s);
            if (c.phase == 0 || c.frame % 2 == 1) {
                EXPECT_EQ(expected, 6u);
            }
        }
    }
}

TEST(VizodShipDying, AHullExplosionOneTickInSeventeenThenTheSmoke) {
    int blasts = 0;
    for (uint32_t seed = 1; seed < 120; ++seed) {
        FxRig r;
        r.ctx.seed = seed;
        r.ctx.frame = 1;
        vizod_ship_dying_effects(r.ctx, kFxBoss);
        uint32_t s = seed;
        // The explosion roll is the first draw of the tick, before the smoke takes any, so the
        // first step from the seed settles it.
        const bool blast = fx_r15(s) % 17 == 0;
        // The explosion's fire sprites are of other types; the smoke's six of type 4.
        const bool others = r.ctx.game.particle_types.counts.size() > 1;
        // The odd frame gives six smoke particles without a roll, and the count stays at six with
        // an explosion too, since its sprites are not of type 4.
        EXPECT_EQ(r.made().size(), 6u);
        EXPECT_EQ(others, blast) << seed;
        if (blast) ++blasts;
    }
    // One in seventeen of 119 seeds is about 7, so more than 2 is a loose lower bound that only
    // guards against the explosion never coming.
    EXPECT_GT(blasts, 2);
}

TEST(VizodShipDying, TheFinalExplosionShakesAndSoundsOnce) {
    FxRig r;
    const size_t shakes = r.ctx.game.shake_requests.size();
    vizod_ship_final_explosion(r.ctx, kFxBoss);
    EXPECT_EQ(r.ctx.game.shake_requests.size(), shakes + 1);
    // Sound 7 has to come from the boss's own row, and once per call.
    EXPECT_EQ(r.events_of(7), 1u);
}

// ---- Looping sounds -------------------------------------------------------------------------------

TEST(VizodShipSounds, ALoopIsRestartedOnlyOnceItHasStopped) {
    FxRig r;
    vizod_ship_loop_sound(r.ctx, kFxBoss, vzp::kEngineVoice, 0, 4);
    const int32_t voice = r.i32(vzp::kEngineVoice);
    ASSERT_GE(voice, 0);
    ASSERT_EQ(r.events_of(0), 1u);
    EXPECT_EQ(r.ctx.game.moby_events.back().kind, 4u);
    vizod_ship_loop_sound(r.ctx, kFxBoss, vzp::kEngineVoice, 0, 4);
    EXPECT_EQ(r.events_of(0), 1u) << "still playing";
    // Emptying the provider's voice stands in for the sound having ended; the pvar still holds the
    // old number.
    r.run.sound.voices.at(size_t(voice)) = {};
    vizod_ship_loop_sound(r.ctx, kFxBoss, vzp::kEngineVoice, 0, 4);
    EXPECT_EQ(r.events_of(0), 2u) << "stopped: asked again";
    // Without a provider: a set voice is trusted, an unset one asks each tick and stays unset.
    r.ctx.sound = nullptr;
    vizod_ship_loop_sound(r.ctx, kFxBoss, vzp::kEngineVoice, 0, 4);
    EXPECT_EQ(r.events_of(0), 2u);
    r.set_i32(vzp::kEngineVoice, -1);
    vizod_ship_loop_sound(r.ctx, kFxBoss, vzp::kEngineVoice, 0, 4);
    vizod_ship_loop_sound(r.ctx, kFxBoss, vzp::kEngineVoice, 0, 4);
    // Two calls with no voice and no provider add two events, 2 + 2 = 4, since there is no voice
    // number to store that would hold the second one back.
    EXPECT_EQ(r.events_of(0), 4u);
    EXPECT_EQ(r.i32(vzp::kEngineVoice), -1);
}

TEST(VizodShipSounds, TheShieldLoopLivesInPhaseFourAndIsStoppedAfter) {
    FxRig r;
    VizodShipFightRoutines fight;
    r.boss().scene_state = 4;
    fight.shield_and_escort(r.ctx, kFxBoss);
    // Kept aside, because leaving phase 4 puts -1 in the pvar and the voice could no longer be
    // found to check that it stopped.
    const int32_t voice = r.i32(vzp::kShieldVoice);
    ASSERT_GE(voice, 0);
    EXPECT_EQ(r.events_of(6), 1u);
    fight.shield_and_escort(r.ctx, kFxBoss);
    EXPECT_EQ(r.events_of(6), 1u);
    r.boss().scene_state = 5;
    fight.shield_and_escort(r.ctx, kFxBoss);
    EXPECT_EQ(r.i32(vzp::kShieldVoice), -1);
    EXPECT_FALSE(r.run.sound.voices.at(size_t(voice)).active);
    // The count is still 1: the call in phase 5 stops the loop and does not ask for it again.
    EXPECT_EQ(r.events_of(6), 1u);
}

// ---- The light ----------------------------------------------------------------------------------

TEST(VizodShipLight, TakenKeptFollowedAndLetGo) {
    FxRig r;
    r.nose(0, 2, 0);
    r.ctx.game.light_slots.slots[0].state = 1;
    vizod_ship_light(r.ctx, kFxBoss);
    ASSERT_EQ(r.i32(vzp::kLightSlot), 1);
    // A reference into the slot table, so the checks below see each later change to slot 1.
    const LightSlot& s = r.ctx.game.light_slots.slots[1];
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(r.ctx.game.light_slots.keys[1], 1u);
    EXPECT_EQ(s.colour[0], std::bit_cast<uint32_t>(3.0f));
    EXPECT_EQ(s.colour[2], std::bit_cast<uint32_t>(0.01f));
    EXPECT_EQ(s.sphere[1].to_host(), 493.0f) << "7 behind the nose";
    EXPECT_EQ(s.sphere[3].to_host(), 50.0f);
    // Kept: its parameters stay while it is in use, its place follows.
    r.ctx.game.light_slots.slots[1].colour[0] = 7;
    r.boss().position.x = Ps2Float::from_host(510.0f);
    vizod_ship_light(r.ctx, kFxBoss);
    EXPECT_EQ(s.colour[0], 7u);
    EXPECT_EQ(s.sphere[0].to_host(), 510.0f);
    EXPECT_EQ(r.ctx.game.light_slots.keys[1], 1u);
    // Freed behind its back: refilled.
    r.ctx.game.light_slots.slots[1].state = 0;
    vizod_ship_light(r.ctx, kFxBoss);
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.colour[0], std::bit_cast<uint32_t>(3.0f));
    vizod_ship_release_light(r.ctx, kFxBoss);
    EXPECT_EQ(s.state, 0);
    // Release frees the slot but leaves its number in the pvar, so the boss still remembers slot 1
    // after letting it go.
    EXPECT_EQ(r.i32(vzp::kLightSlot), 1);
}

TEST(VizodShipLight, RefusedUnderLoadOrWithEverySlotTakenAndAskedAgain) {
    FxRig r;
    // A zero nose has no direction to bring to length 1. The expected x of 500 shows that the
    // division is avoided and the light falls on the boss itself.
    r.nose(0, 0, 0);
    // 0.81 is refused although slots are free. 0.8 is still accepted, as the last request shows;
    // the one before it fails only because the slots are all in use.
    r.ctx.game.load_extra = Ps2Float::from_host(0.81f);
    vizod_ship_light(r.ctx, kFxBoss);
    EXPECT_EQ(r.i32(vzp::kLightSlot), -1);
    r.ctx.game.load_extra = Ps2Float::from_host(0.8f);
    for (LightSlot& s : r.ctx.game.light_slots.slots) s.state = 1;
    vizod_ship_light(r.ctx, kFxBoss);
    EXPECT_EQ(r.i32(vzp::kLightSlot), -1);
    r.ctx.game.light_slots.slots[7].state = 0;
    vizod_ship_light(r.ctx, kFxBoss);
    EXPECT_EQ(r.i32(vzp::kLightSlot), 7);
    // A zero nose row: the light at the position itself.
    EXPECT_EQ(r.ctx.game.light_slots.slots[7].sphere[0].to_host(), 500.0f);
    vizod_ship_release_light(r.ctx, kFxBoss);
    EXPECT_EQ(r.ctx.game.light_slots.slots[7].state, 0);
}

// ---- The beam's draw ------------------------------------------------------------------------------

// The beam from (500, 500, 300) to start + (dx, dy, dz) with the scroll step.
std::optional<FxPrimBatch> fx_beam(FxRig& r, float dx, float dy, float dz, int32_t scroll = 0) {
    // The beam's start lies at byte 336 and its scroll at 352, each written directly. The drawing
    // function takes only the table and the row, so these words are its whole input.
    pvar_write_vec4(r.ctx.table, kFxBoss, 336, fx_point(500, 500, 300, 1));
    pvar_write_vec4(r.ctx.table, kFxBoss, vzp::kBeamEnd, fx_point(500 + dx, 500 + dy, 300 + dz, 1));
    r.set_i32(352, scroll);
    return vizod_ship_beam_fx(r.ctx.table, kFxBoss);
}
std::array<float, 3> fx_centre(const FxPrim& q) {
    std::array<float, 3> c{};
    for (size_t k = 0; k < 3; ++k) c[k] = (q.corners[0][k] + q.corners[1][k] + q.corners[2][k] + q.corners[3][k]) / 4;
    return c;
}

// Quads start at the beam's origin and come one per unit begun, so a length of 2.5 gives three, at
// 500, 501 and 502. Each is centred on the beam and reaches 0.5 to either side, in y and in z.
TEST(VizodShipBeamFx, AShortBeamsQuadsOneApartHalfAUnitWide) {
    FxRig r;
    const std::optional<FxPrimBatch> b = fx_beam(r, 2.5f, 0, 0);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->texture, 52u);
    EXPECT_EQ(b->flag_a, 1);
    ASSERT_EQ(b->prims.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const FxPrim& q = b->prims[i];
        const float x = 500.0f + float(i);
        // Across the beam (-y) and perpendicular to both (-z), in the corner order.
        EXPECT_EQ(q.corners[0], (std::array<float, 3>{x, 500.5f, 300.5f})) << i;
        EXPECT_EQ(q.corners[1], (std::array<float, 3>{x, 499.5f, 300.5f})) << i;
        EXPECT_EQ(q.corners[2], (std::array<float, 3>{x, 500.5f, 299.5f})) << i;
        EXPECT_EQ(q.corners[3], (std::array<float, 3>{x, 499.5f, 299.5f})) << i;
        EXPECT_EQ(q.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}));
        EXPECT_EQ(q.colours, (std::array<uint32_t, 4>{0x40808080u, 0x40808080u, 0x40808080u, 0x40808080u}));
    }
}

// The number of quads is the length rounded up, at most 100. Beams longer than 10 fade over their
// last 10 units, from alpha 64 at 6.4 a unit. For length 50 the quad at 41 gets (50 - 41) x 6.4 =
// 57.6, cut to 57, or 0x39; the one at 40 still has the full 64. A length of 200 is cut to 100
// before the fade, so its first faded quad is at 91.
TEST(VizodShipBeamFx, LengthsFadesAndTheHundredLimit) {
    struct Case {
        float dx, dy, dz;
        size_t items;
        size_t faded;          // the last `faded` items fade
        uint32_t first_faded;  // the colour of the first faded item
    };
    const Case cases[] = {
        {10, 0, 0, 10, 0, 0},                // 10 or less: no fade
        {0.5f, 0, 0, 1, 0, 0},               // shorter than a step: one item
        {0, 50, 0, 50, 9, 0x39808080u},      // d 41..49, (50 - 41) x 6.4 = 57.6
        {0, -200, 0, 100, 9, 0x39808080u},   // held to 100 long
        {30, 40, 0, 50, 9, 0x39808080u},     // off the axes
        {0, 10.5f, 0, 11, 10, 0x3C808080u},  // d 1 .. 10 past 0.5: (10.5 - 1) x 6.4 = 60.8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx + c.dy);
        FxRig r;
        const std::optional<FxPrimBatch> b = fx_beam(r, c.dx, c.dy, c.dz);
        ASSERT_TRUE(b.has_value());
        ASSERT_EQ(b->prims.size(), c.items);
        const size_t first = c.items - c.faded;
        for (size_t i = 0; i < c.items; ++i) {
            const uint32_t colour = b->prims[i].colours[0];
            if (i < first) {
                EXPECT_EQ(colour, 0x40808080u) << i;
            } else if (i == first) {
                EXPECT_EQ(colour, c.first_faded) << i;
            } else {
                // After the first faded quad only the trend is compared: each alpha must be lower
                // than the one before.
                EXPECT_LT(colour >> 24, b->prims[i - 1].colours[0] >> 24) << i;
            }
        }
        // The last item sits items - 1 along the beam's direction.
        const float len = std::sqrt(c.dx * c.dx + c.dy * c.dy + c.dz * c.dz);
        // The quads are symmetric about the beam, so the mean of the four corners is the point on
        // its axis.
        const std::array<float, 3> last = fx_centre(b->prims.back());
        const float along = float(c.items - 1);
        EXPECT_NEAR(last[0], 500 + c.dx / len * along, 1e-3f);
        EXPECT_NEAR(last[1], 500 + c.dy / len * along, 1e-3f);
    }
}

TEST(VizodShipBeamFx, TheScrollSlidesItBackAndAStraightUpBeamCollapses) {
    FxRig r;
    const std::optional<FxPrimBatch> b = fx_beam(r, 0, 5, 0, 10);
    ASSERT_TRUE(b.has_value());
    const std::array<float, 3> c = fx_centre(b->prims[0]);
    EXPECT_FLOAT_EQ(c[1], 499.5f) << "half a unit behind the start, away from the end";
    EXPECT_FLOAT_EQ(c[0], 500.0f);
    // A vertical beam has no sideways direction to widen along, so the four corners fall together
    // in one point. The quads are still made, three for a length of 3, and not dropped.
    const std::optional<FxPrimBatch> up = fx_beam(r, 0, 0, 3, 0);
    ASSERT_TRUE(up.has_value());
    ASSERT_EQ(up->prims.size(), 3u);
    for (const FxPrim& q : up->prims) {
        EXPECT_EQ(q.corners[0], q.corners[3]);
        EXPECT_EQ(q.corners[1], q.corners[2]);
        EXPECT_EQ(q.corners[0], q.corners[1]);
    }
}

// Two kinds of nothing are kept apart. A boss whose beam has no length, or a length that is not a
// number, gives a batch with no quads; a row that cannot be drawn as this boss gives no batch at
// all.
TEST(VizodShipBeamFx, NothingForOtherRowsAnEmptyListForNoBeam) {
    FxRig r;
    const std::optional<FxPrimBatch> none = fx_beam(r, 0, 0, 0);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->prims.empty());
    EXPECT_EQ(none->texture, 52u);
    const std::optional<FxPrimBatch> nan = fx_beam(r, std::nanf(""), 0, 0);
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(nan->prims.empty());
    EXPECT_FALSE(vizod_ship_beam_fx(r.ctx.table, r.ctx.table.size()).has_value());
    // One byte too few for the fields the beam reads. The class is still right, so the size alone
    // causes the refusal.
    r.boss().pvars.resize(367);
    EXPECT_FALSE(vizod_ship_beam_fx(r.ctx.table, kFxBoss).has_value());
    // The size is restored first, so that only the changed class can be the reason for the last
    // refusal.
    r.boss().pvars.resize(368);
    r.boss().class_id = 389;
    EXPECT_FALSE(vizod_ship_beam_fx(r.ctx.table, kFxBoss).has_value());
}

TEST(VizodShipBeamFx, TheLevelHooksDrawItForRow575) {
    FxRig r;
    // Called for the beam it writes into the pvars; its result is dropped, because the hook has to
    // build the batch itself.
    fx_beam(r, 4, 0, 0);
    LevelUnitHooks hooks;
    const FxBatch b = unit_fx_hooks_b2_with(hooks, r.ctx.table, r.ctx.game, 575, kFxBoss);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->prims.size(), 4u);
    // A length of 4 gives four quads, and the hook must hand on exactly what the direct call
    // builds.
    EXPECT_EQ(b, vizod_ship_beam_fx(r.ctx.table, kFxBoss));
}

}  // namespace
}  // namespace qz::game
