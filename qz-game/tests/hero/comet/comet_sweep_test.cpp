// The comet strike's sweep: which mobys it hits or collects, its reach, the
// end of the walk on the first success, one draw per creature hit (counted
// with the step-counting generator), and the snapshot hand-back.
#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/comet/comet_sweep.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

// Runs the comet strike's sweep over small made-up levels and checks which mobys change state, how
// many generator steps it takes and what becomes of the cached hero snapshot. A list of SweepMoby
// describes a level, and SweepRig builds it, sets the frame to 100 and runs one sweep from a fixed
// strike point. The walk follows the order of the list and a success ends it, so the order of
// mobys within a case matters.
constexpr uint16_t kSweepCreature = 700;  // kind 19
constexpr uint16_t kSweepOther = 701;     // kind 5

Ps2Float sweep_f(float v) { return Ps2Float::from_host(v); }

// The cases fill these fields by position, so their order must stay. The defaults put a moby level
// with the strike point, at y = 0 and z = 1, so x alone gives its distance.
struct SweepMoby {
    uint16_t class_id;
    float x;
    uint8_t state = 1;
    uint8_t spawn_byte = 1;
    float y = 0.0f;
    float z = 1.0f;
    uint32_t ammo = 0;  // a pickup's rounds (its first private word)
};

struct SweepRig {
    CreatureLevel level;
    explicit SweepRig(const std::vector<SweepMoby>& mobys) : level(0, builder(mobys)) {
        for (size_t i = 0; i < mobys.size(); ++i) {
            // Entry i of the list sits at index i + 1 in the level; state() uses the same offset.
            MobyRecord& m = level.moby(i + 1);
            m.state = mobys[i].state;
            m.always_active = 1;
            m.hero_candidate = mobys[i].spawn_byte;
            // The block must reach past byte 99, as the angle test reads the hit's data from bytes
            // 72 to 99.
            m.pvars.assign(128, 0);
            for (size_t b = 0; b < 4; ++b) m.pvars[b] = static_cast<uint8_t>(mobys[i].ammo >> (8 * b));
        }
        level.level.play->tick.frame = 100;
        // The last hit far in the past: the hits themselves draw nothing.
        level.game().last_hit_frame = 1000;
    }
    // Static, because it runs in the constructor's initialiser list before level exists.
    static SyntheticLevelBuilder builder(const std::vector<SweepMoby>& mobys) {
        SyntheticLevelBuilder b;
        MobySpawnTemplate creature;
        creature.kind_word = 19;
        MobySpawnTemplate other;
        other.kind_word = 5;
        b.class_template(kSweepCreature, creature).class_template(kSweepOther, other);
        for (const SweepMoby& m : mobys) b.static_moby(m.class_id, Ps2Vec{sweep_f(m.x), sweep_f(m.y), sweep_f(m.z), {}});
        return b;
    }
    uint8_t state(uint64_t i) { return level.moby(i + 1).state; }
    // One sweep from the strike point (0, 0, 1); the generator steps it took.
    int sweep(std::optional<HeroSnapshot>* out = nullptr) {
        ServicesContext ctx = level.ctx();
        const uint32_t before = ctx.seed;
        // (5, 6, 7) is the view point and plays no part in the reach, which is measured from (0,
        // 0, 1).
        std::optional<HeroSnapshot> r = comet_sweep(ctx, {sweep_f(5.0f), sweep_f(6.0f), sweep_f(7.0f)}, {sweep_f(0.0f), sweep_f(0.0f), sweep_f(1.0f)});
        if (out) *out = std::move(r);
        view = ctx.view_position;
        return steps_between(before, ctx.seed);
    }
    Ps2Vec view{};
};

TEST(CometSweep, HitsAndDrawsPerCase) {
    struct Case {
        const char* name;
        std::vector<SweepMoby> mobys;
        std::vector<uint8_t> states;  // after the sweep
        // The sweep draws one angle per creature it tries; a hit that lands
        // draws its spin (one more).
        int steps;
    };
    // The reach counts all three axes: y = 2 and z = 3 is (0, 2, 2) from the strike point, about
    // 2.83 away and a miss, while y = 1.5 and z = 2.5 is about 2.12 away and a hit. A creature hit
    // goes to state 4, a collected pickup to state 2.
    const std::vector<Case> cases{
        {"one creature in reach: hit, its angle and the hit's spin", {{kSweepCreature, 1.0f}}, {4}, 2},
        {"the first hit ends the walk", {{kSweepCreature, 1.0f}, {kSweepCreature, -1.0f}}, {4, 1}, 2},
        {"exactly 2.7 away is out of reach", {{kSweepCreature, 2.7f}}, {1}, 0},
        {"just inside 2.7", {{kSweepCreature, 2.6999998f}}, {4}, 2},
        {"a creature already hit draws but the walk goes on",
         {{kSweepCreature, 1.0f, 4}, {kSweepCreature, 2.0f}},
         {4, 4},
         3},
        {"spawn byte not 1: no creature", {{kSweepCreature, 1.0f, 1, 0}}, {1}, 0},
        {"another kind: no creature", {{kSweepOther, 1.0f}}, {1}, 0},
        {"a dormant moby is not in the walk", {{kSweepCreature, 1.0f, 130}}, {130}, 0},
        {"a pickup out of reach is skipped", {{226, 2.7f}, {kSweepCreature, 1.0f}}, {1, 4}, 2},
        {"a pickup that reports nothing lets the walk go on", {{204, 0.5f, 2}, {kSweepCreature, 1.0f}}, {2, 4}, 2},
        {"a class outside both lists", {{227, 0.5f}}, {1}, 0},
        {"a class outside both lists with rounds", {{227, 0.5f, 1, 1, 0.0f, 1.0f, 5}}, {1}, 0},
        {"a pickup with rounds in reach is collected", {{204, 0.5f, 1, 1, 0.0f, 1.0f, 5}}, {2}, 0},
        {"out of reach across y and z", {{kSweepCreature, 0.0f, 1, 1, 2.0f, 3.0f}}, {1}, 0},
        {"in reach across y and z", {{kSweepCreature, 0.0f, 1, 1, 1.5f, 2.5f}}, {4}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepRig rig(c.mobys);
        EXPECT_EQ(rig.sweep(), c.steps);
        for (size_t i = 0; i < c.states.size(); ++i) EXPECT_EQ(rig.state(i), c.states[i]) << i;
    }
}

TEST(CometSweep, TheHitTakesTheDrawnAngleInDegrees) {
    SweepRig rig({{kSweepCreature, 1.0f}});
    const uint32_t seed = rig.level.level.play->tick.seed;
    rig.sweep();
    uint32_t replay = seed;
    // The angle is the sweep's first draw, so one draw from the saved seed repeats it. The factor
    // turns degrees into radians, so 30 becomes about 0.5236. PS2 multiplication is used because
    // the result is compared bit by bit.
    const Ps2Float want = formats::ps2_mul(ps2_rand_float(replay, sweep_f(-30.0f), sweep_f(30.0f)),
                                           Ps2Float::from_bits(0x3C8EFA35u));
    const std::vector<uint8_t>& pv = rig.level.moby(1).pvars;
    const uint32_t bits = uint32_t{pv[76]} | uint32_t{pv[77]} << 8 | uint32_t{pv[78]} << 16 | uint32_t{pv[79]} << 24;
    EXPECT_EQ(bits, want.bits);
    // On the hero's behalf: no source moby is named in the hit, and the
    // second angle is 0.
    for (size_t b = 96; b < 100; ++b) EXPECT_EQ(pv[b], 0u) << b;
    for (size_t b = 72; b < 76; ++b) EXPECT_EQ(pv[b], 0u) << b;
}

TEST(CometSweep, EveryPickupClassIsCollectedInReach) {
    for (const uint16_t id : kCometPickupClasses) {
        SweepRig rig({{id, 0.5f, 2}});
        EXPECT_EQ(rig.sweep(), 0) << id;  // pickups draw nothing
    }
    EXPECT_EQ(kCometPickupClasses, (std::array<uint16_t, 8>{226, 204, 222, 1006, 214, 225, 213, 223}));
}

TEST(CometSweep, ViewPointBecomesTheServicesHeroPosition) {
    SweepRig rig({});
    ServicesContext ctx = rig.level.ctx();
    // Denormals are flushed to zero with their sign kept: 0x80000001 becomes 0x80000000 and
    // 0x00000005 becomes plain zero. The fourth component is set to 1.
    comet_sweep(ctx, {Ps2Float::from_bits(0x80000001u), sweep_f(6.0f), Ps2Float::from_bits(0x00000005u)},
                {sweep_f(0.0f), sweep_f(0.0f), sweep_f(0.0f)});
    EXPECT_EQ(ctx.view_position, (Ps2Vec{Ps2Float::from_bits(0x80000000u), sweep_f(6.0f), ps2::kZero, ps2::kOne}));
}

TEST(CometSweep, SnapshotOfThisTickIsTakenAnEarlierOneStays) {
    {
        SweepRig rig({});
        HeroSnapshot s;
        s.health = 77;
        // The tag 100 equals the rig's frame, so the sweep hands this snapshot back and empties
        // the cache. The health of 77 shows that it is the stored one.
        rig.level.game().hero_snapshot_cache.emplace(100, s);
        std::optional<HeroSnapshot> out;
        rig.sweep(&out);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->health, 77u);
        EXPECT_FALSE(rig.level.game().hero_snapshot_cache.has_value());
    }
    {
        SweepRig rig({});
        // Tagged one frame earlier, so the sweep returns nothing and leaves the cache filled.
        rig.level.game().hero_snapshot_cache.emplace(99, HeroSnapshot{});
        std::optional<HeroSnapshot> out;
        rig.sweep(&out);
        EXPECT_FALSE(out.has_value());
        EXPECT_TRUE(rig.level.game().hero_snapshot_cache.has_value());
    }
    {
        SweepRig rig({});
        std::optional<HeroSnapshot> out;
        rig.sweep(&out);
        EXPECT_FALSE(out.has_value());
    }
}

}  // namespace
}  // namespace qz::game::test
