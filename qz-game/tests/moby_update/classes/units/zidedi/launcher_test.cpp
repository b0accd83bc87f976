// Level 13's launcher rocket: held on its owner's joint and removed with its
// owner; in flight its trail, its range against its target and its reach,
// the ray ahead in both modes (through walls or not), the owner it never
// strikes, the sparks and the blast where it hits, the puffs where it gives
// out, the class-479 moby that sets it off; its draws; and pinned headless
// runs with a test owner and with the built carrier.
#include "qz-game/src/moby_update/classes/units/zidedi/launcher.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/thrower_field.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

namespace zrk_pv = zidedi_launcher_pvar;
namespace zl_h = creature_host;

// These are rows of the moby table. A link stored in a rocket's pvars is the row plus one, so
// owner row 2 is passed as 3 and link 0 means no moby.
constexpr uint64_t kRocketOwner = 2, kRocket = 3, kRocketWall = 4, kRocketTarget = 5, kRocketSource = 6;

// Looks the type up with find, so a type that was never spawned reads as 0 and asking does not add
// an entry to the map.
uint64_t rocket_count(const GameState& g, uint8_t type) {
    const auto it = g.particle_types.counts.find(type);
    return it == g.particle_types.counts.end() ? 0 : it->second;
}

// Puts one rocket, its owner and the optional wall, target and hit source on fixed rows of the
// shared creature field. Install is given the address of this rig's own pool, so the rig has to
// stay where it was built.
struct ZlRocketRig : test::ZidediCreatureField {
    ParticleSystem pool;
    uint64_t frame = 1;
    explicit ZlRocketRig(bool with_particles = true) : ZidediCreatureField(8) {
        // Without the install the update runs with no particle pool, yet the per-type counts in
        // the game state still rise, which the trail test relies on.
        if (with_particles) run.install(ctx, &pool);
        hero_at(140, 150);
        rocket_owner(kRocketOwner, 90, 90, 12);
        // Three different angles, so that the held rocket's copy of the rotation can be told from
        // a default one.
        moby(kRocketOwner).rotation = zl_h::point(0.1f, 0.2f, 0.3f);
    }
    MobyRecord& rocket() { return moby(kRocket); }
    // A solid moby of the class in the rocket's path at x.
    void wall(float x, uint16_t class_id = 700) {
        // The moby's surface lies before its centre: a wall at x 103 is struck near x 102.6.
        moby(kRocketWall).class_id = class_id;
        moby(kRocketWall).state = 1;
        stand(kRocketWall, x, 100, 12);
    }
    // A held rocket on the owner's joint j.
    void held(uint8_t joint = 0, uint32_t owner_link = kRocketOwner + 1) { held_rocket(kRocket, owner_link, joint); }
    // A rocket fired from the point with the velocity: the target link, the
    // range and the ray mode; drawn when `visible`.
    void fired(float x, float y, float z, zl_h::Vec4 v, uint32_t target_link, float range, uint16_t mode = 0,
               bool visible = true) {
        // The owner link is fixed here. The target link is passed on as given, so a test can hand
        // over 0 or a link past the table without any target moby being there.
        flying_rocket(kRocket, kRocketOwner + 1, x, y, z, v, target_link, range, mode, visible);
    }
    // A moby (not solid) for the rocket to aim at.
    void aim_at(float x, float y, float z) {
        // Uses place and not stand, which leaves the target out of the ray's way: a rocket that
        // reaches it ends by distance and not by a strike.
        MobyRecord& m = moby(kRocketTarget);
        m.class_id = 700;
        m.state = 1;
        place(kRocketTarget, x, y, z);
    }
    // The frame number goes up with each call, starting at 1, and only this rocket's routine runs.
    // The owner and the target move only when a test moves them.
    void tick() {
        ctx.frame = frame++;
        zidedi_launcher_update(ctx, kRocket);
    }
    // Ticks until the rocket is gone (at most n); the ticks it took.
    int fly(int n = 200) {
        // Counts from 1, so a rocket that ends on its first update gives 1. A result of -1 means
        // it was still there after n updates.
        for (int k = 1; k <= n; ++k) {
            tick();
            if (gone(kRocket)) return k;
        }
        return -1;
    }
    // Also read after the rocket is gone: the row keeps its last position, which is how the tests
    // learn where it exploded.
    float x() { return zl_h::f(rocket().position.x); }
};

TEST(ZidediLauncher, TheRowRunsTheRocket) {
    // The other tests call the routine directly, so this is the check that ties the class's row to
    // it.
    EXPECT_EQ(test::only_row_routine("— 1233"), &zidedi_launcher_update);
}

TEST(ZidediLauncher, AHeldRocketRidesItsOwnersJointAndTakesItsFlagBit) {
    ZlRocketRig r;
    r.held();
    MobyRecord& o = r.moby(kRocketOwner);
    // Bit 12 is set beside bit 0 to show that only bit 0 crosses over: 0x0200 on the rocket
    // becomes 0x0201 and not 0x1201.
    o.flags = 0x1001;
    // One changed matrix element makes the matrix comparison below mean something.
    o.matrix[3] = zl_h::w(0.25f);
    r.rocket().flags = 0x0200;
    r.tick();
    const MobyRecord& m = r.rocket();
    ASSERT_FALSE(r.gone(kRocket));
    // The update itself enlarges the pvars, so a rocket does not need a full block before its
    // first tick.
    EXPECT_EQ(m.pvars.size(), zrk_pv::kBlock) << "grown to its block";
    EXPECT_EQ(zl_h::f(m.position.x), 90.0f);
    EXPECT_EQ(zl_h::f(m.position.y), 90.0f);
    EXPECT_EQ(zl_h::f(m.position.z), 12.0f);
    // The launch point is rewritten on every held tick. Flight distance is measured from it, so it
    // has to match the joint when the rocket is let go.
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kRocket, zrk_pv::kLaunch), m.position);
    EXPECT_EQ(m.rotation, o.rotation);
    EXPECT_EQ(m.matrix, o.matrix);
    EXPECT_EQ(m.flags, 0x0201) << "bit 0 from the owner, the rest its own";
    // With the owner's bit 0 now clear, the rocket's must clear too (0x0201 back to 0x0200). The
    // bit is copied each tick, not just switched on.
    o.flags = 0x1000;
    r.place(kRocketOwner, 95, 91, 13);
    r.tick();
    EXPECT_EQ(r.rocket().flags, 0x0200);
    EXPECT_EQ(zl_h::f(r.rocket().position.x), 95.0f);
    EXPECT_EQ(zl_h::f(pvar_read_vec4(r.ctx.table, kRocket, zrk_pv::kLaunch).z), 13.0f);
    EXPECT_EQ(r.game().particle_types.counts.size(), 0u) << "a held rocket leaves no trail";
}

TEST(ZidediLauncher, AHeldRocketGoesWithAMissingOrStrangeOwnerOrOutsideTheWorld) {
    struct Case {
        const char* what;
        uint32_t link;
        uint16_t owner_class;
        uint8_t owner_state;
        float x;
        bool kept;
    };
    // Both world limits are inclusive: x 2 and x 1021 keep the rocket, 1.99 and 1021.01 remove it.
    // Owner states 253 and 254 count as gone while 252 still holds it, and the owner's class has
    // to be 101.
    const Case cases[] = {
        {"its owner", kRocketOwner + 1, 101, 1, 90.0f, true},
        {"no owner", 0, 101, 1, 90.0f, false},
        {"an owner past the table", 100000, 101, 1, 90.0f, false},
        {"an owner of another class", kRocketOwner + 1, 100, 1, 90.0f, false},
        {"a freed owner", kRocketOwner + 1, 101, 254, 90.0f, false},
        {"a despawned owner", kRocketOwner + 1, 101, 253, 90.0f, false},
        {"an owner in state 252", kRocketOwner + 1, 101, 252, 90.0f, true},
        {"at x 2", kRocketOwner + 1, 101, 1, 2.0f, true},
        {"below x 2", kRocketOwner + 1, 101, 1, 1.99f, false},
        {"at x 1021", kRocketOwner + 1, 101, 1, 1021.0f, true},
        {"past x 1021", kRocketOwner + 1, 101, 1, 1021.01f, false},
    };
    for (const Case& c : cases) {
        ZlRocketRig r;
        r.held(0, c.link);
        r.moby(kRocketOwner).class_id = c.owner_class;
        r.moby(kRocketOwner).state = c.owner_state;
        r.place(kRocketOwner, c.x, 90, 12);
        r.tick();
        EXPECT_EQ(!r.gone(kRocket), c.kept) << c.what;
    }
}

// Rockets fired along +x from (100, 100, 12) at 0.5 a tick, in the air: the
// tick on which each explodes.
TEST(ZidediLauncher, ARocketExplodesPastItsTargetsDistanceOrItsRange) {
    struct Case {
        const char* what;
        float vx;
        bool target;
        float target_x;
        uint32_t link;
        float range;
        int gone_at;
    };
    // The limit is the smaller of the range and the launch point's distance to the target, and it
    // must be exceeded. With the target 10 away, tick 20 has flown exactly 10.0 and goes on; tick
    // 21 has flown 10.5 and explodes. A target 4 behind counts as 4, so tick 9 (4.5) ends it. With
    // no target the limit is 0, which a rocket standing still does not pass.
    const Case cases[] = {
        {"no target: at once", 0.5f, false, 0.0f, 0, 50.0f, 1},
        {"a target past the table: at once", 0.5f, false, 0.0f, 100000, 50.0f, 1},
        {"target 10 away, range 50", 0.5f, true, 110.0f, kRocketTarget + 1, 50.0f, 21},
        {"target 10 away, range 5", 0.5f, true, 110.0f, kRocketTarget + 1, 5.0f, 11},
        {"target 10 away, range 10", 0.5f, true, 110.0f, kRocketTarget + 1, 10.0f, 21},
        {"target behind the launch point", 0.5f, true, 96.0f, kRocketTarget + 1, 50.0f, 9},
        {"standing still without a target", 0.0f, false, 0.0f, 0, 50.0f, -1},
    };
    for (const Case& c : cases) {
        ZlRocketRig r;
        if (c.target) r.aim_at(c.target_x, 100, 12);
        // A speed of 0.5 adds up exactly in floating point, so the ticks on which the distance
        // equals the limit are not blurred by rounding.
        r.fired(100, 100, 12, {c.vx, 0, 0, 0}, c.link, c.range);
        EXPECT_EQ(r.fly(40), c.gone_at) << c.what;
    }
}

TEST(ZidediLauncher, ARocketThatGivesOutPuffsAndExplodesWhereItIs) {
    struct Case {
        bool visible;
        uint64_t puffs;
    };
    // Random steps of the drawn flight in slot 0 and the undrawn one in slot 1. Subtracting them
    // cancels the draws both flights share, such as the trail's, and leaves 3 puffs times 4 draws,
    // which is 12.
    uint32_t steps[2] = {};
    for (const Case c : {Case{true, 3}, Case{false, 0}}) {
        ZlRocketRig r;
        r.fired(100, 100, 12, {0.5f, 0, 0, 0}, 0, 50.0f, 0, c.visible);
        // Taken before the tick so that the model below can replay the same random stream from its
        // start.
        const uint32_t before = r.ctx.seed;
        r.tick();
        ASSERT_TRUE(r.gone(kRocket));
        steps[c.visible ? 0 : 1] = test::lcg_steps(before, r.ctx.seed);
        EXPECT_EQ(rocket_count(r.game(), 51), c.puffs);
        EXPECT_EQ(rocket_count(r.game(), 44), 4u) << "the trail first";
        EXPECT_EQ(r.game().shake_requests.size(), 1u) << "the rocket's blast shakes";
        // The trail's four puffs fill pool slots 0 to 3, so the three puffs of a drawn rocket must
        // be in slots 4 to 6.
        for (uint32_t k = 4; k < 7; ++k)
            EXPECT_EQ(r.pool.particles.at(k).u8(0) == 51, c.visible) << k << ": the puffs follow the trail";
        if (c.visible) {
            // The puffs against a plain model of their draws: the trail's
            // eight first, then per puff a direction and a speed.
            uint32_t model = before;
            // Steps over the trail's draws, two for each of its four puffs. Without this every
            // value modelled below would be read from the wrong place in the stream.
            for (int k = 0; k < 8; ++k) rand_next(model);
            for (uint32_t k = 4; k < 7; ++k) {
                float d[3];
                // Three draws give a direction in the cube from -1 to 1, which is then scaled to
                // length 1 and multiplied by a fourth draw, the speed. The order of the draws
                // matters as much as their ranges.
                for (float& lane : d) lane = ps2_rand_float(model, zl_h::w(-1.0f), zl_h::w(1.0f)).to_host();
                const float speed = ps2_rand_float(model, zl_h::w(0.0333333f), zl_h::w(0.0666667f)).to_host();
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const Particle& q = r.pool.particles.at(k);
                for (uint32_t lane = 0; lane < 3; ++lane)
                    EXPECT_NEAR(q.f32(32 + 4 * lane).to_host(), d[lane] / len * speed, 1e-6f) << k << " " << lane;
            }
            // The first puff's x of 100.5 shows the order within a tick: the rocket moves its 0.5
            // first and is then found to be past its limit.
            const Particle& p = r.pool.particles.at(4);
            EXPECT_EQ(p.u8(0), 51);
            EXPECT_EQ(p.u8(3), 72);
            EXPECT_EQ(p.u32(4), 0x5E806040u);
            EXPECT_EQ(p.u32(8), 0x00784400u);
            EXPECT_EQ(p.f32(12).to_host(), 6300.0f);
            EXPECT_EQ(p.f32(16).to_host(), 100.5f) << "at where the rocket gave out";
            const float speed = std::hypot(p.f32(32).to_host(), p.f32(36).to_host(), p.f32(40).to_host());
            EXPECT_GE(speed, 0.0333f);
            EXPECT_LE(speed, 0.0667f);
            EXPECT_EQ(p.f32(44).to_host(), 0.0f);
        }
    }
    EXPECT_EQ(steps[0] - steps[1], 12u) << "four draws a puff, none when not drawn";
}

// The trail: four type-44 puffs a tick a quarter of the tick's flight apart,
// two draws each (one when the pool refuses it), also without particles.
TEST(ZidediLauncher, TheTrailDrawsTwiceAPuffOnceWhenRefused) {
    struct Case {
        const char* what;
        bool particles;
        bool full;
        uint32_t steps;
        uint64_t failed;
    };
    const Case cases[] = {
        {"pool", true, false, 8, 0},
        {"full pool", true, true, 4, 4},
        {"no particle system", false, false, 8, 0},
    };
    for (const Case& c : cases) {
        ZlRocketRig r(c.particles);
        // Moves the free index to the end of the pool, so each of the four spawns is refused and
        // counted in failed. The size is drawn before the refusal or not at all, so a refused puff
        // costs one step in place of two.
        if (c.full) r.pool.first_free = static_cast<int32_t>(kParticlePoolSize);
        r.aim_at(130, 100, 12);
        // Each axis has its own speed, all exact in binary, so a mixed-up lane or a wrong spacing
        // shows in the positions below.
        r.fired(100, 100, 12, {0.5f, 0.25f, 0.125f, 0}, kRocketTarget + 1, 50.0f);
        const uint32_t before = r.ctx.seed;
        r.tick();
        ASSERT_FALSE(r.gone(kRocket)) << c.what;
        EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), c.steps) << c.what;
        EXPECT_EQ(rocket_count(r.game(), 44), 4u) << c.what;
        EXPECT_EQ(r.game().particle_types.failed, c.failed) << c.what;
        // The other two cases leave no new particles in the pool to look at; their draws and
        // counts have been checked by now.
        if (!c.particles || c.full) continue;
        uint32_t model = before;
        for (uint32_t k = 0; k < 4; ++k) {
            const Particle& p = r.pool.particles.at(k);
            // The model shares one stream across the loop: the size comes first, then the angle,
            // for each puff in turn. Swapping these two lines would break every later value.
            const float size = ps2_rand_float(model, zl_h::w(25000.0f), zl_h::w(35000.0f)).to_host();
            EXPECT_EQ(p.f32(12).to_host(), size) << k;
            EXPECT_EQ(p.u8(8), rand_field15(rand_next(model)) % 255) << k << ": the angle byte";
            EXPECT_EQ(p.u8(0), 44) << k;
            EXPECT_EQ(p.u8(9), 132) << k;
            EXPECT_LT(p.u8(8), 255) << k;
            EXPECT_EQ(p.f32(28).bits, 0u) << k;
            EXPECT_EQ(p.f32(44).to_host(), -0.0004f) << k << ": the drift";
            EXPECT_EQ(p.f32(52).to_host(), r.pool.time_scale.to_host() * 500.0f) << k << ": the growth";
            EXPECT_EQ(p.f32(56).to_host(), 1.0f) << k << ": no drag";
            for (uint32_t lane = 0; lane < 3; ++lane) EXPECT_EQ(p.f32(32 + 4 * lane).bits, 0u) << k << " " << lane;
            EXPECT_EQ(p.u32(4), 0x604040FFu) << k << ": the colour, alpha 96";
            EXPECT_EQ(p.i16(60), 15) << k;
            EXPECT_GE(p.f32(12).to_host(), 25000.0f) << k;
            EXPECT_LT(p.f32(12).to_host(), 35000.0f) << k;
            // Puff 0 sits at the rocket's new position and each next one a quarter of the tick's
            // move further back. Along x that gives 100.5, 100.375, 100.25 and 100.125.
            const float back = 0.25f * static_cast<float>(k);
            EXPECT_FLOAT_EQ(p.f32(16).to_host(), 100.5f - 0.5f * back) << k;
            EXPECT_FLOAT_EQ(p.f32(20).to_host(), 100.25f - 0.25f * back) << k;
            EXPECT_FLOAT_EQ(p.f32(24).to_host(), 12.125f - 0.125f * back) << k;
        }
    }
}

// A wall moby stands in the path at x 103: the rocket strikes it there.
TEST(ZidediLauncher, ARocketStrikesWhatItMeetsSparksAndExplodesThere) {
    struct Case {
        const char* what;
        uint16_t wall_class;
        bool visible;
        uint64_t sparks;
        size_t shakes;
    };
    const Case cases[] = {
        {"drawn", 700, true, 5, 1},
        {"not drawn", 700, false, 0, 1},
        {"a class-479 moby", kZidediLauncherTriggerClass, true, 5, 0},
    };
    for (const Case& c : cases) {
        ZlRocketRig r;
        r.wall(103, c.wall_class);
        r.aim_at(130, 100, 12);
        // The 7 in the velocity's w lane follows how that lane is handled: it adds up in the
        // position on every tick and is passed unchanged into the hit's direction.
        r.fired(100, 100, 12, {0.5f, 0, 0, 7.0f}, kRocketTarget + 1, 50.0f, 0, c.visible);
        const int at = r.fly(20);
        EXPECT_GT(at, 3) << c.what;
        EXPECT_LT(at, 7) << c.what;
        EXPECT_NEAR(r.x(), 102.6f, 0.05f) << c.what << ": at the hit point";
        // The hit point replaces x, y and z only. The w lane holds the sum over all ticks, the
        // striking one included.
        EXPECT_EQ(zl_h::f(r.rocket().position.w), 7.0f * static_cast<float>(at)) << c.what;
        EXPECT_EQ(r.run.particles.type27.size(), c.sparks) << c.what;
        EXPECT_EQ(r.game().shake_requests.size(), c.shakes) << c.what << ": the blast for the class";
        for (const auto& s : r.run.particles.type27) {
            EXPECT_EQ(zl_h::f(s.size), 30000.0f) << c.what;
            EXPECT_EQ(s.a, 0x7F2F4F6F) << c.what;
            EXPECT_GE(s.b, 10) << c.what;
            EXPECT_LE(s.b, 15) << c.what;
            EXPECT_EQ(s.position, r.rocket().position) << c.what;
            // The speed is drawn between about 0.05 and 0.1; the bounds are a little wider to
            // allow for rounding.
            const float v = std::hypot(zl_h::f(s.vector.x), zl_h::f(s.vector.y), zl_h::f(s.vector.z));
            EXPECT_GE(v, 0.0499f) << c.what;
            EXPECT_LE(v, 0.1001f) << c.what;
            EXPECT_LT(zl_h::f(s.vector.x), 0.0f) << c.what << ": thrown back off the wall";
        }
        // The ray's hit on the wall (the blast files its own after it).
        DamageRecord d;
        // The rocket's explosion can file further records, so target, source and hit kind together
        // pick out the ray's own. If several match, the last one is checked.
        for (const DamageRecord& e : r.game().damage_table.records)
            if (e.target == kRocketWall && e.source == kRocket && e.hit_kind == 0x10001) d = e;
        EXPECT_EQ(d.source, kRocket) << c.what;
        EXPECT_EQ(d.source_kind, 1u) << c.what;
        EXPECT_EQ(zl_h::f(d.strength), 1.0f) << c.what;
        EXPECT_EQ(d.direction_present, 1u) << c.what;
        EXPECT_EQ(d.hit_value, 0) << c.what;
        EXPECT_EQ(d.byte_a, 0) << c.what;
        EXPECT_EQ(d.byte_b, 0) << c.what;
        EXPECT_EQ(zl_h::f(d.direction.x), 1.0f) << c.what;
        EXPECT_EQ(zl_h::f(d.direction.y), 0.0f) << c.what;
        // The flight has no z speed, so this 1 is not taken from the velocity. Only x and y follow
        // the flight.
        EXPECT_EQ(zl_h::f(d.direction.z), 1.0f) << c.what;
        EXPECT_EQ(zl_h::f(d.direction.w), 7.0f) << c.what;
    }
}

// The struck moby's hit carries the unit vector of the flight across the
// ground: straight down it is (0, 0).
TEST(ZidediLauncher, TheHitPointsAlongTheFlightAcrossTheGround) {
    struct Case {
        zl_h::Vec4 v;
        float wall_x, wall_y, wall_z;
        float dx, dy;
        float target_x, target_y;
    };
    // For the slanted flight the ground speed is 0.5, so (0.3, 0.4) becomes (0.6, 0.8). Straight
    // down the ground length is 0, and the result has to be (0, 0) and not the outcome of a
    // division by zero.
    const Case cases[] = {
        {{0.3f, 0.4f, 0, 0}, 103, 104, 12, 0.6f, 0.8f, 130, 140},
        {{0, 0, -0.5f, 0}, 100, 100, 9, 0.0f, 0.0f, 100, 100},
    };
    for (const Case& c : cases) {
        ZlRocketRig r;
        r.moby(kRocketWall).class_id = 700;
        r.moby(kRocketWall).state = 1;
        r.stand(kRocketWall, c.wall_x, c.wall_y, c.wall_z);
        r.fired(100, 100, 12, c.v, 0, 50.0f);
        r.aim_at(c.target_x, c.target_y, 0);
        // Puts the real link in place of the 0 given to fired. This has to come before the first
        // tick, since a rocket without a target gives out at once.
        pvar_write_u32(r.ctx.table, kRocket, zrk_pv::kTarget, kRocketTarget + 1);
        ASSERT_GT(r.fly(20), 0) << c.dx;
        // Without this flag the test would pass when no record matched, as the checks inside the
        // loop would simply not run.
        bool found = false;
        for (const DamageRecord& e : r.game().damage_table.records) {
            if (e.target != kRocketWall || e.source != kRocket || e.hit_kind != 0x10001) continue;
            found = true;
            EXPECT_FLOAT_EQ(zl_h::f(e.direction.x), c.dx);
            EXPECT_FLOAT_EQ(zl_h::f(e.direction.y), c.dy);
        }
        EXPECT_TRUE(found) << c.dx;
    }
}

TEST(ZidediLauncher, ARocketNeverStrikesItself) {
    ZlRocketRig r;
    r.aim_at(130, 100, 12);
    r.fired(100, 100, 12, {0.5f, 0, 0, 0}, kRocketTarget + 1, 50.0f);
    // Makes the rocket itself something a ray could meet, right where its own ray starts.
    r.solid(kRocket, 0.6f);
    for (int k = 1; k <= 4; ++k) {
        r.tick();
        // Carries the rocket's solid shape along to its new position, so the ray starts inside it
        // on every tick and not just the first.
        r.follow(kRocket);
    }
    EXPECT_FALSE(r.gone(kRocket));
    EXPECT_FLOAT_EQ(r.x(), 102.0f);
}

TEST(ZidediLauncher, ItsOwnerIsNeverStruck) {
    ZlRocketRig r;
    r.stand(kRocketOwner, 103, 100, 12);
    r.aim_at(130, 100, 12);
    r.fired(100, 100, 12, {0.5f, 0, 0, 0}, kRocketTarget + 1, 50.0f);
    // Twelve ticks cover 6 units, from x 100 to 106, well past the owner standing at 103. Fewer
    // than about six would end before the owner is reached and prove nothing.
    for (int k = 1; k <= 12; ++k) r.tick();
    ASSERT_FALSE(r.gone(kRocket)) << "it flew on through its owner";
    EXPECT_FLOAT_EQ(r.x(), 106.0f);
    EXPECT_TRUE(r.run.particles.type27.empty());
}

// Ray mode 0 rays over the mobys alone and passes the level's wall at y 160;
// any other mode stops at it.
TEST(ZidediLauncher, RayModeZeroFliesThroughTheLevel) {
    for (const uint16_t mode : {uint16_t{0}, uint16_t{1}, uint16_t{7}}) {
        ZlRocketRig r;
        r.aim_at(110, 170, 11);
        // The wall is 3.8 away, so at 0.5 a tick it is met on tick 8. The target is 13.8 away:
        // tick 27 has flown 13.5 and tick 28 has flown 14.0, which is past it.
        r.fired(110, 156.2f, 11, {0, 0.5f, 0, 0}, kRocketTarget + 1, 50.0f, mode);
        const int at = r.fly(40);
        if (mode == 0) {
            EXPECT_EQ(at, 28) << "out of range beyond the wall";
        } else {
            EXPECT_EQ(at, 8) << mode;
            EXPECT_NEAR(zl_h::f(r.rocket().position.y), 160.0f, 1e-3f) << mode;
        }
    }
}

// A hit on the rocket in flight: only a class-479 moby's, with a bit of
// 0x230000, sets it off; a hit without those bits is let go; other hits are
// kept and it flies on.
TEST(ZidediLauncher, AClass479MobysHitSetsItOff) {
    struct Case {
        const char* what;
        int32_t kind;
        uint64_t source_kind;
        uint16_t source_class;
        bool set_off;
        // Only tells cleared from kept: 255 means the slot is emptied, and any other value means
        // it still holds 9, the record used below.
        uint8_t slot_after;  // 255 or the hit's
        bool source_past_table = false;
    };
    // The mask 0x230000 covers 0x10000, 0x20000 and 0x200000 but not 0x100000. A hit outside the
    // mask clears the slot, while one inside it from an unsuitable source stays in the slot.
    // Source kinds 1 and 3 count as a moby here, 0 and 2 do not.
    const Case cases[] = {
        {"class 479, bit 0x10000", 0x10000, 1, 479, true, 0},
        {"class 479, bit 0x20000", 0x20000, 1, 479, true, 0},
        {"class 479, bit 0x200000", 0x200000, 3, 479, true, 0},
        {"class 479, bit 0x100000 only", 0x100000, 1, 479, false, 255},
        {"class 479, kind 0", 0x10000, 0, 479, false, 0},
        {"class 479, kind 2", 0x10000, 2, 479, false, 0},
        {"another class", 0x10000, 1, 480, false, 0},
        {"a source past the table", 0x10000, 1, 479, false, 0, true},
    };
    for (const Case& c : cases) {
        ZlRocketRig r;
        r.aim_at(130, 100, 12);
        r.fired(100, 100, 12, {0.5f, 0, 0, 0}, kRocketTarget + 1, 50.0f);
        r.moby(kRocketSource).class_id = c.source_class;
        r.moby(kRocketSource).state = 1;
        DamageRecord& d = r.game().damage_table.records.at(9);
        d = DamageRecord{};
        d.target = kRocket;
        // The table's size is the first row that does not exist, the tightest case for the bounds
        // check on the source.
        d.source = c.source_past_table ? r.ctx.table.size() : kRocketSource;
        d.source_kind = c.source_kind;
        d.hit_kind = c.kind;
        // The rocket finds its hit through this slot, so it has to be the index of the record
        // filled in above.
        r.rocket().damage_slot = 9;
        r.tick();
        EXPECT_EQ(r.gone(kRocket), c.set_off) << c.what;
        if (c.set_off) {
            // The hit is looked at before the flight step, so a rocket set off this way leaves no
            // trail and explodes at x 100, where it stood.
            EXPECT_EQ(rocket_count(r.game(), 44), 0u) << c.what << ": before it moves";
            EXPECT_TRUE(r.game().shake_requests.empty()) << c.what << ": the lighter blast";
            EXPECT_FLOAT_EQ(r.x(), 100.0f) << c.what;
        } else {
            EXPECT_EQ(r.rocket().damage_slot, c.slot_after == 255 ? 255 : 9) << c.what;
            EXPECT_FLOAT_EQ(r.x(), 100.5f) << c.what;
        }
    }
}

// Kept: the spark's life is a console range draw; a frame-time factor that
// makes it empty (scaled 15 one below scaled 10) stops the program.
TEST(ZidediLauncher, AnEmptySparkLifeRangeStopsTheProgram) {
    const auto strike = [](float factor) {
        ZlRocketRig r;
        // With -0.2 the life limits 10 and 15 become -2 and -3. The range counts both ends, so its
        // size is -3 + 2 + 1 = 0, and the draw divides by that.
        r.game().frame_time_factor = zl_h::w(factor);
        r.wall(101);
        r.aim_at(130, 100, 12);
        r.fired(100, 100, 12, {0.5f, 0, 0, 0}, kRocketTarget + 1, 50.0f);
        r.fly(6);
        return r.run.particles.type27.size();
    };
    // The normal factor shows first that this set-up does reach the sparks, so the stop below
    // comes from the factor.
    EXPECT_EQ(strike(1.0f), 5u);
    // The death check runs the strike in a child process, and the message is a regular expression,
    // hence the escaped brackets.
    EXPECT_DEATH(strike(-0.2f), "rand_range: division by zero \\(break 7 on the PS2\\)");
}

// ---- Headless ------------------------------------------------------------------------------

// A test owner (class 101) holds a rocket on its joint while it drifts, and
// fires it at tick 20 toward a target moby past a wall moby (ray mode 0),
// and a second one at tick 90 over the level's wall at y 160 (ray mode 1);
// 160 ticks with the rocket updated each tick.
struct ZlRocketRun : ZlRocketRig {
    uint64_t second = 0;
    ZlRocketRun() {
        wall(110);
        aim_at(120, 100, 12);
        held(0);
    }
    void run_tick(uint64_t t) {
        // The owner stops at 94.75 after tick 19, and the first rocket leaves from there.
        if (t < 20) place(kRocketOwner, 90.0f + 0.25f * static_cast<float>(t), 100, 12);
        if (t == 20) fire(kRocket, {0.5f, 0, 0, 0}, 0);
        if (t == 90) {
            // The second shot uses the same row again, which works because the first rocket has
            // exploded long before tick 90.
            held(0);
            place(kRocketOwner, 120, 150.2f, 11);
            // An extra held update takes the rocket and its launch point to the owner's new place
            // before it is fired. Without it the flight would be measured from an old point. Tick
            // 90 therefore updates the rocket twice.
            tick();
            fire(kRocket, {0, 0.5f, 0, 0}, 1);
        }
        // A rocket that is gone must not be updated again, so the run stands idle between the
        // first explosion and tick 90, and after the second one.
        if (!gone(kRocket)) tick();
    }
    // Fired as the owner fires, toward the target (moved past the level's
    // wall for the second shot).
    void fire(uint64_t row, zl_h::Vec4 v, uint16_t mode) {
        fire_rocket(row, v, mode, 40.0f, kRocketTarget + 1);
        if (mode == 1) place(kRocketTarget, 120, 175, 11);
    }
};

// Adding, dropping or reordering a value here changes every digest and so the pinned rows. The
// rocket's row is read even after its removal, which pins its final state as well.
void zl_rocket_digest(Digest& d, const std::unique_ptr<ZlRocketRun>& f) {
    const MobyRecord& m = f->ctx.table[kRocket];
    d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.damage_slot);
    const GameState& g = f->game();
    d.add(f->ctx.seed, uint64_t{g.shake_requests.size()}, g.particle_types.failed, g.damage_table.head);
    for (const auto& [type, count] : g.particle_types.counts) d.add(type, count);
    for (const DamageRecord& r : g.damage_table.records) d.add(r.target, r.source, r.hit_kind, r.strength);
    for (const auto& s : f->run.particles.type27) d.add(s.position, s.vector, s.b);
}

// The built carrier holds two rockets and fires them at the hero in turn;
// every rocket is updated after the carriers each tick; 600 ticks.
struct CarrierRocketRun : test::ThrowerField {
    ParticleSystem ps;
    CarrierRocketRun() {
        carrier(1, 110, 110);
        run.install(ctx, &ps);
        // A fixed seed makes the draws, and with them the digests, repeat from run to run.
        ctx.seed = 0x1233u;
    }
    void run_tick(uint64_t t) {
        // The hero stays far off for 100 ticks so the carrier can be seen holding its rockets,
        // then stands 24 along x and 4 along y from it.
        if (t < 100) hero_at(300, 300);
        else hero_at(134, 114);
        tick();
        // The list is taken after the carriers' tick, so a rocket fired in this tick already flies
        // in it.
        for (uint64_t m : missiles()) zidedi_launcher_update(ctx, m);
    }
};

void carrier_rocket_digest(Digest& d, const std::unique_ptr<CarrierRocketRun>& f) {
    for (uint64_t r = 1; r < f->ctx.table.size(); ++r) {
        const MobyRecord& m = f->ctx.table[r];
        // The row number goes into the digest with the values, so a rocket landing in another row
        // also counts as a change.
        if (m.class_id != kDadurudeCarrierClass && m.class_id != kZidediLauncherClass) continue;
        d.add(r, m.position, m.pvars, m.state, m.flags, m.damage_slot);
    }
    const GameState& g = f->game();
    d.add(f->ctx.seed, uint64_t{g.shake_requests.size()}, g.particle_types.failed);
    for (const auto& [type, count] : g.particle_types.counts) d.add(type, count);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kZlRocketGoldens[] = {
    {"ZidediRocketHeldAndFired", 160, 0xc7ad0fb6115cf641,
     {0x41d8720e7272ab6b, 0x0f431c0bcd7850be, 0x71a1fb083b1b6606, 0x71a1fb083b1b6606}},
    {"ZidediCarrierRockets", 600, 0x3ef53935a123850e,
     {0x5dafcbade161bdc0, 0xa11e5577f409293e, 0xd46370fd02fe335a, 0x10d4de90bd90c6b1, 0xaa375e76a0adb0b3,
      0xe78b242642f89d50, 0x1820e74c855730e2, 0x489cdceb21af67e3, 0x2ccac9ea855afee3, 0x616be8e7ab4cfeea,
      0x9d6598eae869cf84}},
};

TEST(ZidediLauncherHeadless, ARocketHeldFiredAndExplodingRunsAsPinned) {
    const auto build = [] { return std::make_unique<ZlRocketRun>(); };
    const auto tick = [](std::unique_ptr<ZlRocketRun>& f, uint64_t t) { f->run_tick(t); };
    const auto digests = test::run_headless(build, tick, zl_rocket_digest, 160);
    // A second run from a fresh rig has to match the first. This separates a run that does not
    // repeat from one that repeats but differs from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zl_rocket_digest, 160)));
    EXPECT_TRUE(test::matches_golden(kZlRocketGoldens, "ZidediRocketHeldAndFired", digests));
    // A third run is stepped by hand, because the digests tell that something changed but not
    // what.
    ZlRocketRun run;
    int exploded = 0;
    bool was_gone = false;
    for (uint64_t t = 0; t < 160; ++t) {
        run.run_tick(t);
        if (t == 19) {
            EXPECT_EQ(run.rocket().state, 1);
            EXPECT_FLOAT_EQ(zl_h::f(run.rocket().position.x), 94.75f) << "on the owner";
        }
        const bool g = run.gone(kRocket);
        // Both shots use one row, so explosions are counted as changes from present to gone.
        // Counting the ticks on which it is gone would give far more than 2.
        if (g && !was_gone) ++exploded;
        was_gone = g;
    }
    EXPECT_EQ(exploded, 2);
    EXPECT_EQ(run.game().shake_requests.size(), 2u);
    EXPECT_EQ(run.run.particles.type27.size(), 10u) << "both struck something";
}

TEST(ZidediLauncherHeadless, TheBuiltCarriersRocketsRunAsPinned) {
    const auto build = [] { return std::make_unique<CarrierRocketRun>(); };
    const auto tick = [](std::unique_ptr<CarrierRocketRun>& f, uint64_t t) { f->run_tick(t); };
    const auto digests = test::run_headless(build, tick, carrier_rocket_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, carrier_rocket_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kZlRocketGoldens, "ZidediCarrierRockets", digests));
    CarrierRocketRun run;
    bool fired = false;
    for (uint64_t t = 0; t < 600; ++t) {
        run.run_tick(t);
        // Rockets come and go during the run, so one seen out of the held state on any tick is
        // remembered.
        for (uint64_t m : run.missiles()) fired = fired || run.ctx.table[m].state != kZidediLauncherHeld;
    }
    EXPECT_TRUE(fired);
    EXPECT_GE(run.game().shake_requests.size(), 3u) << "its rockets exploded";
}

}  // namespace
}  // namespace qz::game
