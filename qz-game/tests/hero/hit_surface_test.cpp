// The forced checks: hits and knock-back per body, the surface reaction per
// level mask, the water entry and the air under water.
#include <gtest/gtest.h>

#include <limits>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/hit_surface.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Bundles what a forced check needs without a level behind it. The constructor stores a pointer to
// the fixture's own pad in ctx, so a copied or moved Forced would still point at the pad of the
// old object; the tests build it in place and take args() from that same object.
struct Forced {
    HeroTickContext ctx;
    PadState pad;
    RecordingHeroAnim anim = live_hero_anim();
    uint32_t seed = 3;
    HeroRecord hero;
    // Starts from a hero none of the checks refuses: idle in state 0, with health left, and the
    // feet at (100, 100, 10). The heights and source positions in the tests are chosen against
    // that point, so moving it changes the expected pushes and water distances.
    Forced() {
        ctx.pad = &pad;
        hero.state = 0;
        hero.state_kind = hero_kind::kIdle;
        hero.health = 4;
        hero.position = {f(100.0f), f(100.0f), f(10.0f), {}};
    }
    // Returns pointers into this fixture, so the result must not outlive it. The seed is passed by
    // address too, so a draw that advances it carries over to the next call on the same fixture.
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
};

// The source stands one unit from the fixture's hero on the x axis at the same y and z, so a push
// away from it points straight along +x. The position is filled in even when with_source is false;
// the zero tag alone says that the hit has no source. Mask 1 addresses the hero, and the tests of
// the Giant replace it with 2.
PendingHit hit_from(uint16_t cls, bool with_source = true) {
    PendingHit h;
    h.tag = with_source ? 1 : 0;
    h.source_class = cls;
    h.source_position = {f(99.0f), f(100.0f), f(10.0f)};
    h.mask = 1;
    h.damage = f(1.0f);
    return h;
}

// The state after a hit depends on where the hero was (ground, ledge, water, board) and on the
// class of the source. Class 655 leads to 130 from the ledge and from both kinds of swimming,
// while 1259 and 1368 lead to 128 on the ground.
TEST(HeroHitReaction, TheStateByKindAndSource) {
    struct Case {
        const char* what;
        uint32_t state, kind;
        uint16_t cls;
        bool source;
        uint32_t level;
        uint32_t after;
        size_t voices;
    };
    // The two rows of class 1259 differ only in the source: with it the result is 128, without it
    // the plain hurt state 22. Likewise class 123 under water on level 15 ends in the same 118 as
    // an ordinary hit, and the voice request is the only difference the row shows.
    const Case cases[] = {
        {"on the ground", 0, hero_kind::kIdle, 10, true, 3, 22, 0},
        {"a hazard moby", 2, hero_kind::kWalk, 1259, true, 3, 128, 0},
        {"the other hazard", 2, hero_kind::kWalk, 1368, true, 3, 128, 0},
        {"a hazard class without a source position", 2, hero_kind::kWalk, 1259, false, 3, 22, 0},
        {"on a ledge", 25, hero_kind::kLedge, 10, true, 3, 22, 0},
        {"on a ledge, eaten", 25, hero_kind::kLedge, 655, true, 3, 130, 0},
        {"under water", 51, hero_kind::kUnderwater, 10, true, 3, 118, 0},
        {"under water, level 15, class 123", 51, hero_kind::kUnderwater, 123, true, 15, 118, 1},
        {"under water, eaten", 51, hero_kind::kUnderwater, 655, true, 15, 130, 0},
        {"at the surface", 54, hero_kind::kSurfaceSwim, 10, true, 3, 117, 0},
        {"at the surface, eaten", 54, hero_kind::kSurfaceSwim, 655, true, 3, 130, 0},
        {"on the board", 107, hero_kind::kHoverboard, 10, true, 3, 109, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forced m;
        m.hero.state = c.state;
        m.hero.state_kind = c.kind;
        m.hero.level = c.level;
        m.hero.pending_hit = hit_from(c.cls, c.source);
        EXPECT_TRUE(hero_hit_reaction(m.hero, m.args()));
        EXPECT_EQ(m.hero.state, c.after);
        EXPECT_EQ(m.hero.voice_requests.size(), c.voices);
        // The ASSERT guards the dereference below: an empty optional ends the test here instead of
        // being read. The record and the single event of kind 2 are expected for every row,
        // whichever state the hit chose.
        ASSERT_TRUE(m.hero.last_hit.has_value());
        EXPECT_EQ(m.hero.last_hit->source_class, c.cls);
        ASSERT_EQ(m.hero.hero_events.size(), 1u);
        EXPECT_EQ(m.hero.hero_events[0].kind, 2);
        if (c.after == 109) {
            EXPECT_EQ(m.hero.effective_velocity_z.z, f(0.11666667f));
        }
    }
}

// Each row breaks one condition for taking a hit and leaves the others met, so a failure names the
// refusal that went missing. State 50 is refused by its number, since its kind here is the
// ordinary idle one.
TEST(HeroHitReaction, NothingHappensWithoutAHitThatApplies) {
    struct Case {
        const char* what;
        uint32_t state, kind;
        int32_t hurt_countdown;
        uint32_t mask;
        uint8_t body;
        bool pending;
    };
    const Case cases[] = {
        {"no hit", 0, hero_kind::kIdle, 0, 1, 0, false},
        {"hurt already", 22, hero_kind::kHurt, 0, 1, 0, true},
        {"dead", 61, hero_kind::kDeath, 0, 1, 0, true},
        {"state 50", 50, hero_kind::kIdle, 0, 1, 0, true},
        {"still flashing", 0, hero_kind::kIdle, 5, 1, 0, true},
        {"a Giant-only hit on the hero", 0, hero_kind::kIdle, 0, 2, 0, true},
        {"a hero-only hit on the Giant", 90, hero_kind::kIdle, 0, 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forced m;
        m.hero.state = c.state;
        m.hero.state_kind = c.kind;
        m.hero.hurt_countdown = c.hurt_countdown;
        m.hero.active_body = c.body;
        if (c.pending) {
            PendingHit h = hit_from(10);
            h.mask = c.mask;
            m.hero.pending_hit = h;
        }
        // An earlier hit with tag 1 is planted so that clearing the tag can be told from leaving
        // it alone. With an empty last_hit the two kinds of refusal would look the same.
        m.hero.last_hit = HitRecord{1, 4, {}, 10, 0};
        const Ps2Vec velocity = m.hero.velocity;
        EXPECT_FALSE(hero_hit_reaction(m.hero, m.args()));
        EXPECT_EQ(m.hero.state, c.state);
        // A hit that does not apply (none, or not for this body) marks the
        // last hit as spent; the early refusals keep it.
        const bool spent = !c.pending || (c.mask & (c.body == 2 ? 2u : 1u)) == 0;
        // Three rows expect tag 0: the one with no hit, mask 2 on the hero (2 & 1 is 0) and mask 1
        // on the Giant (1 & 2 is 0). The hurt, dead, state 50 and flashing rows have a matching
        // mask (1 & 1) and keep tag 1.
        ASSERT_TRUE(m.hero.last_hit);
        EXPECT_EQ(m.hero.last_hit->tag, spent ? 0u : 1u);
        EXPECT_EQ(m.hero.velocity, velocity);
        EXPECT_TRUE(m.hero.hero_events.empty());
    }
    // In a grind only the grind's hit flag is set.
    Forced g;
    g.hero.state = 40;
    g.hero.state_kind = hero_kind::kGrind;
    g.hero.pending_hit = hit_from(10);
    // The result is false although grind_hit was written, so a caller must not read false as proof
    // that the hero record is unchanged.
    EXPECT_FALSE(hero_hit_reaction(g.hero, g.args()));
    EXPECT_EQ(g.hero.grind_hit, 1);
    EXPECT_EQ(g.hero.state, 40u);
}

// Without a vector the push is 0.095 along the direction from the source and 0.04 up. An explicit
// vector is not normalised: (2, -1) gives 2 * 0.095 = 0.19 and -1 * 0.095 = -0.095. Strength 4
// doubles the lift to 0.08 and leaves the horizontal part alone, and magnetic ground removes the
// horizontal part and lowers the lift.
TEST(HeroHitReaction, TheKnockBack) {
    struct Case {
        const char* what;
        bool explicit_vector, magnet;
        uint8_t strength;
        Ps2Vec push;  // added to the velocity
    };
    const Case cases[] = {
        {"away from the source", false, false, 0, {f(0.095f), f(0.0f), f(0.04f), {}}},
        {"away from the source, magnetic ground", false, true, 0, {f(0.0f), f(0.0f), f(0.028333334f), {}}},
        {"an explicit vector", true, false, 0, {f(0.19f), f(-0.095f), f(0.04f), {}}},
        {"an explicit vector of strength 4", true, false, 4, {f(0.19f), f(-0.095f), f(0.08f), {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forced m;
        m.hero.magnet_ground = c.magnet ? 1 : 0;
        PendingHit h = hit_from(10);
        if (c.explicit_vector) {
            h.explicit_flag = 1;
            h.knock_vector = {f(2.0f), f(-1.0f), f(1.0f), {}};
            h.strength = c.strength;
        }
        m.hero.pending_hit = h;
        ASSERT_TRUE(hero_hit_reaction(m.hero, m.args()));
        // The fixture sets no velocity of its own, so the value read here is the push alone. The
        // small tolerance absorbs rounding in the direction and the products; the displacement
        // below must equal the velocity bit for bit because it is the same number carried into
        // this frame.
        EXPECT_NEAR(m.hero.velocity.x.to_host(), c.push.x.to_host(), 1e-7f);
        EXPECT_NEAR(m.hero.velocity.y.to_host(), c.push.y.to_host(), 1e-7f);
        EXPECT_NEAR(m.hero.velocity.z.to_host(), c.push.z.to_host(), 1e-7f);
        EXPECT_EQ(m.hero.frame_displacement.z, m.hero.velocity.z);
    }
}

// The Giant loses whole points and changes to state 93 when none are left or when mask bit 2
// (value 4) is set. A hit that does neither still returns true and leaves him in state 90, even
// when it is too weak to cost a point.
TEST(HeroHitReaction, TheGiantTakesDamageUntilItsPointsRunOut) {
    struct Case {
        int32_t energy;
        float damage;
        uint32_t mask;
        int32_t energy_after;
        uint32_t state_after;
    };
    const Case cases[] = {
        {200, 5.0f, 2, 195, 90},  // hit but not hurt
        {4, 5.0f, 2, 0, 93},      // out of points
        {200, 0.5f, 2, 200, 90},  // below one point takes none
        {200, 5.0f, 6, 195, 93},  // bit 2 always hurts
        {200, 5.9f, 2, 195, 90},  // truncated toward zero
        // The damage is read as an IEEE float: a NaN of either sign takes
        // nothing, an infinity or a huge value all the points.
        {200, std::numeric_limits<float>::quiet_NaN(), 2, 200, 90},
        {200, -std::numeric_limits<float>::quiet_NaN(), 2, 200, 90},
        {200, std::numeric_limits<float>::infinity(), 2, 0, 93},
        {200, 3.0e9f, 2, 0, 93},
    };
    // Energy stops at zero: 4 points less 5 damage gives 0, not -1. The damage of 3.0e9 is larger
    // than an int32_t can hold (2147483647), so it has to be bounded before the conversion to an
    // integer; a plain cast would be undefined behaviour in C++.
    for (const Case& c : cases) {
        Forced m;
        m.hero.active_body = 2;
        m.hero.state = 90;
        // Taking the kind from the state table keeps the pair consistent, as the reaction looks at
        // the kind as well as at the state number.
        m.hero.state_kind = HERO_STATES[90].kind;
        m.hero.giant_energy = c.energy;
        PendingHit h = hit_from(10);
        h.mask = c.mask;
        h.damage = f(c.damage);
        m.hero.pending_hit = h;
        EXPECT_TRUE(hero_hit_reaction(m.hero, m.args()));
        EXPECT_EQ(m.hero.giant_energy, c.energy_after) << c.energy << " " << c.damage;
        EXPECT_EQ(m.hero.state, c.state_after) << c.energy << " " << c.damage;
        // One request goes with the change to state 93 and none with a hit that the Giant shrugs
        // off, so the request follows the state and not the loss of points.
        EXPECT_EQ(m.hero.giant_requests.size(), c.state_after == 93 ? 1u : 0u);
    }
}

// The bodies differ in the state they are hurt into and in the size of the push. A body number
// past the last one still makes the reaction return true, but its state stays 67 and its velocity
// stays zero, so true alone does not mean that something was hurt.
TEST(HeroHitReaction, TheKnockBackOfTheBodies) {
    // An explicit vector (2, -1, 1) is scaled by the body's (h, h, v); a hit
    // from a source gets h across and v up.
    struct Case {
        const char* what;
        uint8_t body;
        uint32_t state;
        bool explicit_vector;
        int16_t airborne;
        uint32_t after;
        float h, v;  // the push; 0 for none
    };
    const Case cases[] = {
        {"Zinko, from a source", 1, 67, false, 0, 70, 0.083333336f, 0.05f},
        {"Zinko, an explicit vector", 1, 67, true, 0, 70, 0.083333336f, 0.05f},
        {"Zuvovuzaz, from a source", 3, 83, false, 0, 86, 0.083333336f, 0.04f},
        {"Zuvovuzaz, an explicit vector", 3, 83, true, 0, 86, 0.083333336f, 0.04f},
        {"the Giant out of points", 2, 90, false, 0, 93, 0.11666667f, 0.058333337f},
        {"the Giant out of points, an explicit vector", 2, 90, true, 0, 93, 0.11666667f, 0.058333337f},
        {"the Giant in the air: hurt but not pushed", 2, 90, false, 3, 93, 0.0f, 0.0f},
        {"a body past the last: nothing", 4, 67, false, 0, 67, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forced m;
        m.hero.active_body = c.body;
        m.hero.state = c.state;
        m.hero.state_kind = HERO_STATES[c.state].kind;
        // With no points left any Giant hit ends in state 93, which is where his knock-back
        // applies. The rows for the other bodies are not affected by this value.
        m.hero.giant_energy = 0;
        m.hero.airborne_frames = c.airborne;
        PendingHit hit = hit_from(10);
        // The Giant answers to mask bit 1 (value 2) and the other bodies to bit 0; with the wrong
        // mask the hit would be dropped before any push was worked out.
        hit.mask = c.body == 2 ? 2 : 1;
        if (c.explicit_vector) {
            hit.explicit_flag = 1;
            hit.knock_vector = {f(2.0f), f(-1.0f), f(1.0f), {}};
        }
        m.hero.pending_hit = hit;
        EXPECT_TRUE(hero_hit_reaction(m.hero, m.args()));
        EXPECT_EQ(m.hero.state, c.after);
        // The expected products use ps2_mul so that they round as the PS2 does. For the Giant with
        // h = 0.11666667 the vector gives about 0.23333 in x and -0.11667 in y; its z is 1, so the
        // lift is v itself and can be compared exactly.
        const Ps2Vec push = c.explicit_vector && c.h != 0.0f
                                ? Ps2Vec{formats::ps2_mul(f(2.0f), f(c.h)), formats::ps2_mul(f(-1.0f), f(c.h)), f(c.v), {}}
                                : Ps2Vec{f(c.h), f(0.0f), f(c.v), {}};
        EXPECT_NEAR(m.hero.velocity.x.to_host(), push.x.to_host(), 1e-7f);
        EXPECT_NEAR(m.hero.velocity.y.to_host(), push.y.to_host(), 1e-7f);
        EXPECT_EQ(m.hero.velocity.z, push.z);
        EXPECT_EQ(m.hero.giant_requests.size(), c.after == 93 ? 1u : 0u);
    }
}

// A surface number has an effect only where the level's mask allows it: surface 5 does nothing on
// level 0 and sets flag 3 on level 5, and surface 7 is slippery on level 0 but not on level 2. The
// level value 0xFFFFFFFF means no level and must not be used as an index into per-level data.
TEST(HeroSurfaceReaction, TheSurfaceFlagsByLevel) {
    struct Case {
        const char* what;
        uint32_t level;
        int16_t surface;
        uint8_t slippery, pit, magnet;
        std::array<uint8_t, 8> flags;
    };
    const Case cases[] = {
        {"slippery", 0, 7, 1, 0, 0, {}},
        {"a pit", 0, 8, 0, 1, 0, {}},
        {"the other pit", 0, 12, 0, 1, 0, {}},
        {"surface 5 off on level 0", 0, 5, 0, 0, 0, {}},
        {"surface 5 on level 5", 5, 5, 0, 0, 0, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"surface 11", 0, 11, 0, 0, 0, {0, 0, 0, 0, 0, 1, 0, 0}},
        {"deadly liquid", 0, 13, 0, 0, 0, {0, 0, 0, 0, 0, 0, 1, 0}},
        {"magnetic, close to the ground", 0, 2, 0, 0, 1, {}},
        {"slippery off on level 2", 2, 7, 0, 0, 0, {}},
        {"no level: its own mask", 0xFFFFFFFFu, 8, 0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forced m;
        m.hero.level = c.level;
        m.hero.ground_surface = c.surface;
        // The magnetic row needs the hero near the floor, so a small distance is set for the whole
        // table.
        m.hero.ground_distance = f(0.1f);
        // Both flags start raised, so the rows that expect 0 prove that the reaction clears what
        // the last frame left behind and does not merely skip setting it.
        m.hero.on_slippery_floor = 1;
        m.hero.pit_floor = 1;
        hero_surface_reaction(m.hero, m.args());
        // The reaction consumes the surface and leaves -1, so whoever calls it again has to store
        // a fresh surface first; a second call would otherwise see no contact.
        EXPECT_EQ(m.hero.ground_surface, -1);
        EXPECT_EQ(m.hero.on_slippery_floor, c.slippery);
        EXPECT_EQ(m.hero.pit_floor, c.pit);
        EXPECT_EQ(m.hero.magnet_ground, c.magnet);
        EXPECT_EQ(m.hero.surface_flags, c.flags);
        // Surfaces 11 and 13 raise their flags here but force no state, because the hero is not
        // falling. The sinking states need a downward displacement as well.
        EXPECT_EQ(m.hero.state, 0u);
    }
}

TEST(HeroSurfaceReaction, WaterAndTheForcedStates) {
    // The water under the hero.
    struct Depth {
        float water, ground;
        uint8_t shallow;
    };
    // Shallow strictly between 0.25 and 0.85 of magnitude, water above or below the ground.
    const Depth depths[] = {{10.5f, 10.0f, 1}, {10.9f, 10.0f, 0}, {10.2f, 10.0f, 0}, {0.25f, 0.0f, 0},
                            {0.85f, 0.0f, 0},  {0.0f, 0.5f, 1},   {0.0f, 0.25f, 0}, {0.0f, 0.85f, 0}};
    for (const Depth& d : depths) {
        Forced m;
        m.hero.level = 0;
        m.hero.ground_surface = 0;
        m.hero.water_level = f(d.water);
        m.hero.ground_height = f(d.ground);
        hero_surface_reaction(m.hero, m.args());
        EXPECT_EQ(m.hero.in_water, 1);
        EXPECT_EQ(m.hero.in_shallow_water, d.shallow) << d.water;
    }
    // Surface 14 brings its own water level, 0.2 above the ground: 3.0 + 0.2. The depth must be
    // exactly 0.2 and not the difference of the two heights, as the sum has already lost low bits
    // of 0.2 and subtracting 3.0 would not give them back.
    Forced w;
    w.hero.level = 0;
    w.hero.ground_surface = 14;
    w.hero.ground_height = f(3.0f);
    hero_surface_reaction(w.hero, w.args());
    EXPECT_EQ(w.hero.water_level, f(3.0f) + f(0.2f));
    EXPECT_EQ(w.hero.water_depth, f(0.2f));
    // Burning, sinking floors.
    struct Case {
        const char* what;
        int16_t surface;
        int32_t grounded, health;
        uint32_t after;
    };
    // The burn needs contact with the ground, so the same surface with no grounded frames leaves
    // state 0. Health picks between 60 and the death state 124.
    const Case cases[] = {
        {"a burning floor", 1, 1, 3, 60},       {"a burning floor at no health", 1, 1, 0, 124},
        {"a burning floor in the air", 1, 0, 3, 0}, {"a sinking floor", 4, 1, 3, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forced m;
        m.hero.level = 0;
        m.hero.ground_surface = c.surface;
        m.hero.grounded_frames = c.grounded;
        m.hero.health = c.health;
        EXPECT_EQ(hero_surface_reaction_state(m.hero, m.args()), c.after);
    }
}

// The window is worked out from H = 10. At z = 9.5 the gap is |10 - 9.75| = 0.25 and the hero
// sinks; at z = 8.7 it is |10 - 8.95| = 1.05, which is too deep. At z = 10.0 the gap is small
// enough, but the feet are not below H. A hero already in the sinking state is left there, so that
// it does not start over.
TEST(HeroSurfaceReaction, TheSinkingLiquidsAndTheZinkoBurn) {
    // Falling (dz < 0) below a surface height H and near it (|H - (z + 0.25)| < 1).
    struct Case {
        const char* what;
        uint32_t level;
        int16_t surface;
        uint8_t body;
        uint32_t state;
        float z, dz;
        int32_t health;
        int16_t capsule_hold;
        uint32_t after;
    };
    const Case cases[] = {
        {"deadly liquid", 0, 13, 0, 6, 9.5f, -0.01f, 3, 0, 127},
        {"deadly liquid, not falling", 0, 13, 0, 6, 9.5f, 0.0f, 3, 0, 6},
        {"deadly liquid, at the surface", 0, 13, 0, 6, 10.0f, -0.01f, 3, 0, 6},
        {"deadly liquid, too deep", 0, 13, 0, 6, 8.7f, -0.01f, 3, 0, 6},
        {"deadly liquid, sinking already", 0, 13, 0, 127, 9.5f, -0.01f, 3, 0, 127},
        {"liquid", 0, 3, 0, 6, 9.5f, -0.01f, 3, 0, 104},
        {"liquid at no health", 0, 3, 0, 6, 9.5f, -0.01f, 0, 0, 123},
        // The jump out of the liquid is spared before its top (the crouch
        // before the launch sinks him a little) and caught on the way down.
        {"liquid, the jump out before its top", 0, 3, 0, 105, 9.5f, -0.01f, 3, 0, 105},
        {"liquid, the jump out coming down", 0, 3, 0, 105, 9.5f, -0.01f, 3, 1, 104},
        {"liquid, sinking already", 0, 3, 0, 104, 9.5f, -0.01f, 3, 0, 104},
        {"surface 11 where mask bit 3 is set", 0, 11, 0, 6, 9.5f, -0.01f, 3, 0, 123},
        {"surface 11 where it is clear", 1, 11, 0, 6, 9.5f, -0.01f, 3, 0, 6},
        {"Zinko on a burning floor", 0, 1, 1, 67, 9.5f, 0.0f, 3, 0, 125},
        {"Zinko where bit 24 is clear: the burn bounce", 5, 1, 1, 67, 9.5f, 0.0f, 3, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forced m;
        m.hero.level = c.level;
        m.hero.ground_surface = c.surface;
        m.hero.active_body = c.body;
        m.hero.state = c.state;
        m.hero.state_kind = HERO_STATES[c.state].kind;
        m.hero.position.z = f(c.z);
        m.hero.frame_displacement.z = f(c.dz);
        // Both heights are set to the same H, so a row does not depend on which of the two its
        // surface reads.
        m.hero.water_level = f(10.0f);
        m.hero.liquid_surface_height = f(10.0f);
        m.hero.health = c.health;
        m.hero.jump_capsule_hold = c.capsule_hold;
        // The burning rows for Zinko need ground contact. Their displacement is zero, which also
        // shows that the burn, unlike the sinking, does not wait for a fall.
        m.hero.grounded_frames = 1;
        EXPECT_EQ(hero_surface_reaction_state(m.hero, m.args()), c.after);
    }
}

// On level 13 a sphere of the liquid surface height (+ 0.03) at the hero
// that meets a surface-11 face sinks him (123); other faces do not.
TEST(HeroSurfaceReaction, LevelThirteensSinkingFloorProbe) {
    // The plain floor is the control: the geometry and the sphere are the same, so only the
    // surface number of the face that is met can explain the difference.
    for (const uint8_t surface : {uint8_t{11}, room::kPlain}) {
        LevelBuilder b;
        b.floor(24, 26, 24, 26, 10.0, surface);
        HeroRig rig(b.build(), Ps2Vec{f(100.5f), f(102.0f), f(10.1f), {}}, 7);
        HeroRecord& h = rig.hero;
        h.position.z = f(10.1f);
        h.level = 13;
        // The surface directly underfoot is plain in both runs, so state 123 can only come from
        // the probe and not from the ordinary surface reaction.
        h.ground_surface = room::kPlain;
        // The liquid height serves as the sphere's radius on this level: 0.2 + 0.03 = 0.23. The
        // floor at 10.0 is 0.1 below the hero at 10.1, within reach, and 0.3 below him at 10.3,
        // out of reach.
        h.liquid_surface_height = f(0.2f);
        EXPECT_EQ(hero_surface_reaction_state(h, rig.args()), surface == 11 ? 123u : 0u) << int{surface};
        // Beyond the sphere's reach nothing is found.
        h.state = 0;
        h.state_kind = 0;
        h.position.z = f(10.3f);
        h.ground_surface = room::kPlain;
        EXPECT_EQ(hero_surface_reaction_state(h, rig.args()), 0u) << int{surface};
    }
}

// The second dive test: falling, in water deeper than 0.8, when the reach
// max(|vz| + 0.07, 0.2) passes the distance from the water level to 0.45
// above the feet.
TEST(HeroWaterChecks, TheDiveByTheReachOfTheFall) {
    // With a distance of 0.25, a speed of -0.19 reaches 0.26 and dives, while -0.17 reaches 0.24
    // and does not. Standing still gives the minimum reach of 0.2, also too short. The last two
    // rows have enough reach but fail on the displacement, which must be negative, and on the
    // depth, which must be more than 0.8.
    struct Case {
        float vz, dz, depth;
        bool dives;
    };
    // The water level 11, the feet at 10.3: the distance is 0.25.
    for (const Case& c : {Case{0.0f, -0.01f, 1.0f, false}, Case{-0.19f, -0.01f, 1.0f, true},
                          Case{-0.17f, -0.01f, 1.0f, false}, Case{-0.19f, 0.0f, 1.0f, false},
                          Case{-0.19f, -0.01f, 0.8f, false}}) {
        Forced m;
        // Frame 2 is not a probe frame, so the result comes from the reach test alone; this
        // fixture supplies no level for a probe to search.
        m.hero.step_count = 2;
        m.hero.in_water = 1;
        m.hero.water_level = f(11.0f);
        m.hero.position.z = f(10.3f);
        m.hero.velocity.z = f(c.vz);
        m.hero.frame_displacement.z = f(c.dz);
        m.hero.water_depth = f(c.depth);
        EXPECT_EQ(hero_water_entry_check(m.hero, m.args()), c.dives) << c.vz << " " << c.dz << " " << c.depth;
    }
}

TEST(HeroWaterChecks, TheDiveIntoDeepWater) {
    Forced m;
    m.hero.step_count = 2;  // not a probe frame
    m.hero.in_water = 1;
    m.hero.water_level = f(11.0f);
    // The water stands 0.9 above the feet. Neither a speed nor a fall is set, so the reach test
    // cannot fire (0.2 against a distance of 0.45) and the dive must come from the height of the
    // water itself.
    m.hero.position.z = f(10.1f);
    EXPECT_TRUE(hero_water_entry_check(m.hero, m.args()));
    EXPECT_EQ(m.hero.state, 55u);
    ASSERT_FALSE(m.hero.command_records.empty());
    EXPECT_EQ(m.hero.command_records.back().kind, 2);
    EXPECT_EQ(m.hero.command_records.back().sound, 3);
    // Shallow: nothing.
    Forced s;
    s.hero.step_count = 2;
    s.hero.in_water = 1;
    s.hero.water_level = f(10.5f);
    s.hero.water_depth = f(0.5f);
    EXPECT_FALSE(hero_water_entry_check(s.hero, s.args()));
    EXPECT_EQ(s.hero.state, 0u);
}

// A water surface (surface 0, facing up) at 30 over a solid floor at 20,
// 52 x 52 units wide; the hero's water level is 10.
formats::LevelCollision water_over_floor() {
    LevelBuilder b;
    b.floor(20, 32, 20, 32, 30.0, 0);
    b.floor(20, 32, 20, 32, 20.0, room::kPlain);
    return b.build();
}

TEST(HeroWaterChecks, TheDeepWaterProbeRunsOnEvery16thFrame) {
    // From 1.3 above the hero down to 16 above the water level on the frames
    // whose count (less one) has bits 4 and 5 clear, else to 4 above it: the
    // water face is met, and below it the short probe ends before the floor
    // (the drift), the long one meets the floor (no drift).
    struct Case {
        const char* what;
        int32_t step_count;
        uint32_t state;
        bool drift;
        int16_t surface;
    };
    // The probe starts at 29.5 + 1.3 = 30.8, above the water face at 30. For frame 65 the count
    // less one is 64, bits 4 and 5 are clear and it ends at 10 + 16 = 26, above the floor at 20.
    // For frame 17 it is 16, bit 4 is set, and it runs down to 14, through the floor. For 2 and 66
    // the count less one is no multiple of 16, so there is no probe.
    const Case cases[] = {
        {"the first frame: to 16 above", 1, 0, true, 0},
        {"frame 65: to 16 above", 65, 0, true, 0},
        {"frame 17: to 4 above, the floor below", 17, 0, false, 0},
        {"frame 49: to 4 above", 49, 0, false, 0},
        {"not a probe frame", 2, 0, false, 7},
        {"one past a probe frame", 66, 0, false, 7},
        {"not in the jump out of the water", 1, 18, false, 7},
        {"not under water", 1, 51, false, 7},
        {"not while hurt", 1, 22, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig(water_over_floor(), Ps2Vec{f(104.0f), f(102.0f), f(29.5f), {}}, 5);
        HeroRecord& h = rig.hero;
        h.state = c.state;
        h.state_kind = HERO_STATES[c.state].kind;
        h.position = {f(104.0f), f(102.0f), f(29.5f), {}};
        h.step_count = c.step_count;
        h.in_water = 0;
        h.water_level = f(10.0f);
        // Surface 7 is a marker. It survives where no probe ran and becomes 0 where the water face
        // was met, which tells a probe stopped by the floor from a frame without one; the returned
        // value is false for both.
        h.ground_surface = 7;
        EXPECT_EQ(hero_water_entry_check(h, rig.args()), c.drift);
        EXPECT_EQ(h.state, c.drift ? 52u : c.state);
        EXPECT_EQ(h.ground_surface, c.surface);
    }
}

TEST(HeroWadingFx, TheEffectsByStateWaterAndSpeed) {
    // Each effect counts its frames: 1 after a call shows it ran.
    struct Case {
        const char* what;
        uint32_t state;
        uint8_t in_water, shallow;
        float depth;
        Ps2Float speed;
        uint16_t splash, wake, ripple;
    };
    // The bit pattern is infinity to an IEEE float but an ordinary huge number to the PS2. The
    // speed comparison must follow the PS2 and treat it as fast.
    const Ps2Float huge = formats::test::W(0x7F800000u);
    // In shallow water the speeds part the effects: 0.02 gives splash, wake and ripple, 0.01 drops
    // the splash, and 0.005 leaves the ripple alone. A depth of 0.2 counts without the shallow
    // flag, 0.5 does not, and a small depth is ignored while in_water is 0.
    const Case cases[] = {
        {"standing in shallow water", 0, 1, 1, 0.5f, f(0.0f), 0, 0, 1},
        {"standing, the last of the standing states", 128, 1, 1, 0.5f, f(0.0f), 0, 0, 1},
        {"standing in deep water", 0, 1, 0, 1.0f, f(0.0f), 0, 0, 0},
        {"walking fast in shallow water", 2, 1, 1, 0.5f, f(0.02f), 1, 1, 1},
        {"walking in shallow water", 2, 1, 1, 0.5f, f(0.01f), 0, 1, 1},
        {"walking slowly in shallow water", 2, 1, 1, 0.5f, f(0.005f), 0, 0, 1},
        {"wading in a puddle", 115, 1, 0, 0.2f, f(0.02f), 1, 1, 1},
        {"walking in deeper water", 2, 1, 0, 0.5f, f(0.02f), 0, 0, 0},
        {"a puddle depth, but dry", 2, 0, 0, 0.1f, f(0.02f), 0, 0, 0},
        {"an endless speed counts as fast", 2, 1, 1, 0.5f, huge, 1, 1, 1},
        {"jumping over shallow water", 7, 1, 1, 0.5f, f(0.02f), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forced m;
        m.hero.state = c.state;
        m.hero.in_water = c.in_water;
        m.hero.in_shallow_water = c.shallow;
        m.hero.water_depth = f(c.depth);
        m.hero.along_speed_xy = c.speed;
        hero_wading_fx(m.hero, m.args());
        EXPECT_EQ(m.hero.splash_counter, c.splash);
        EXPECT_EQ(m.hero.wake_counter, c.wake);
        EXPECT_EQ(m.hero.ripple_counter, c.ripple);
    }
    // Every standing state ripples in shallow water; its neighbours do not.
    const auto ripples = [](uint32_t st) {
        Forced m;
        m.hero.state = st;
        m.hero.in_water = 1;
        m.hero.in_shallow_water = 1;
        m.hero.water_depth = f(0.5f);
        hero_wading_fx(m.hero, m.args());
        return m.hero.ripple_counter;
    };
    for (const uint32_t st : {0u, 1u, 3u, 4u, 23u, 29u, 30u, 31u, 61u, 112u, 113u, 114u, 128u})
        EXPECT_EQ(ripples(st), 1) << st;
    // These sit just outside the standing states, for instance 28 and 32 around 29 to 31, so a
    // range that is one too wide shows up here.
    for (const uint32_t st : {5u, 22u, 24u, 28u, 32u, 60u, 62u, 111u, 127u, 129u}) EXPECT_EQ(ripples(st), 0) << st;
    // The standing ripple comes after 30 frames and restarts below 15; the
    // foot splash of the wade after 2, restarting below 5.
    struct Due {
        uint32_t state;
        uint16_t counter;
        uint16_t below;
    };
    // Both rows use ripple_counter, though the wading state has a much shorter interval. No speed
    // is set, so splash and wake stay out of it and the single request can only be the one under
    // test. The restart value is checked as an upper bound, not as a fixed number.
    for (const Due& d : {Due{0, 30, 15}, Due{2, 2, 5}}) {
        SCOPED_TRACE(d.state);
        Forced m;
        m.hero.state = d.state;
        m.hero.in_water = 1;
        m.hero.in_shallow_water = 1;
        m.hero.ripple_counter = d.counter;
        hero_wading_fx(m.hero, m.args());
        ASSERT_EQ(m.hero.effect_requests.size(), 1u);
        EXPECT_EQ(m.hero.effect_requests[0].kind, 6u);
        EXPECT_LT(m.hero.ripple_counter, d.below);
        // One frame earlier nothing is thrown.
        Forced e;
        e.hero.state = d.state;
        e.hero.in_water = 1;
        e.hero.in_shallow_water = 1;
        // One less than the due count, 29 for standing and 1 for wading, must stay silent, which
        // pins the threshold from below. The cast is needed because the subtraction is done in
        // int.
        e.hero.ripple_counter = static_cast<uint16_t>(d.counter - 1);
        hero_wading_fx(e.hero, e.args());
        EXPECT_TRUE(e.hero.effect_requests.empty());
    }
}

TEST(HeroWaterChecks, TheAirRunsOutOnThe910thFrame) {
    Forced m;
    m.hero.state = 51;
    m.hero.state_kind = hero_kind::kUnderwater;
    // The surface is ten units above the feet, so the loop cannot end by the hero coming up for
    // air; running out is the only exit left.
    m.hero.water_level = f(20.0f);
    int frames = 0;
    // The bound makes a timer that never runs out fail on the frame count instead of hanging the
    // test.
    while (m.hero.state == 51 && frames < 2000) {
        hero_swim_check(m.hero, m.args());
        ++frames;
    }
    EXPECT_EQ(frames, 910);
    EXPECT_EQ(m.hero.state, 106u);
    EXPECT_EQ(m.hero.air_timer, 0);
    // With the mask the air lasts; above the surface the hero leaves the water.
    Forced o;
    o.hero.state = 51;
    o.hero.state_kind = hero_kind::kUnderwater;
    o.hero.has_o2_mask = 1;
    o.hero.water_level = f(20.0f);
    // A thousand calls are more than the 910 that empty the timer without the mask, so a mask that
    // merely slowed the loss would be caught by the check on the timer.
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(hero_swim_check(o.hero, o.args()));
    EXPECT_EQ(o.hero.air_timer, 10000);
    // Half a unit above the water level is enough to leave the water on that very call, with state
    // 6 and a command record of kind 6; the mask does not hold him under.
    o.hero.position.z = f(20.5f);
    EXPECT_TRUE(hero_swim_check(o.hero, o.args()));
    EXPECT_EQ(o.hero.state, 6u);
    EXPECT_EQ(o.hero.command_records.back().kind, 6);
    // Out of the water the timer is refilled.
    Forced r;
    // The hero is in state 0, not under water, so a single call takes the timer from 5 to full at
    // once and does not refill it step by step.
    r.hero.air_timer = 5;
    hero_swim_check(r.hero, r.args());
    EXPECT_EQ(r.hero.air_timer, 10000);
}

}  // namespace
}  // namespace qz::game::test
