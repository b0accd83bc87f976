// The physics of the hero step in the synthetic room: collision response
// with the fence push and the hero collision section, the ground probe, the
// integration with a carrying mover, and the step tail.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/physics/collision.hpp"
#include "qz-game/src/hero/physics/ground_probe.hpp"
#include "qz-game/src/hero/physics/integrate.hpp"
#include "qz-game/src/hero/physics/step_tail.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

Ps2Vec pt(float x, float y, float z, float w = 1.0f) { return {f(x), f(y), f(z), f(w)}; }
HeroVec3 h3(float x, float y, float z) { return {f(x), f(y), f(z)}; }
const Ps2Vec kDown = {f(0), f(0), f(-1), f(0)};

TEST(HeroFencePush, PushesAcrossGravityOnly) {
    const std::vector<Ps2Vec> fence = {pt(0, 0, 5), pt(10, 0, 5)};
    struct Case {
        const char* what;
        HeroVec3 at;
        bool pushed;
        float want_y;
    };
    const Case cases[] = {
        {"beside the segment, inside the radius", h3(5, 0.3f, 1), true, 0.5f},
        {"beside the segment, outside the radius", h3(5, 0.7f, 1), false, 0.7f},
        {"beyond the far end: measured from the first point, out of reach", h3(10.2f, 0.2f, 1), false, 0.2f},
        {"before the first point, within the radius of it", h3(-0.2f, 0.1f, 1), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FencePush p = hero_fence_push(f(0.5f), fence, c.at, kDown);
        EXPECT_EQ(p.pushed, c.pushed);
        if (!p.pushed) continue;
        // The push keeps the starting height: it lies across gravity.
        EXPECT_EQ(p.point[2], c.at[2]);
        if (c.want_y != 0) {
            EXPECT_NEAR(p.point[1].to_host(), c.want_y, 1e-6f);
        }
        const float dx = p.point[0].to_host(), dy = p.point[1].to_host();
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy) >= 0.4999f ? 1.0f : 0.0f, 1.0f, 0.0f);
    }
}

TEST(HeroFencePush, DegenerateInputsDoNotPush) {
    const HeroVec3 at = h3(5, 0.3f, 1);
    struct Case {
        const char* what;
        std::vector<Ps2Vec> fence;
        HeroVec3 at;
        Ps2Vec gravity;
    };
    const Case cases[] = {
        {"a segment whose points coincide", {pt(5, 0, 5), pt(5, 0, 5)}, at, kDown},
        {"the hero exactly on a fence point", {pt(5, 0.3f, 9), pt(9, 0.3f, 9)}, at, kDown},
        {"the hero exactly on the fence line", {pt(0, 0.3f, 9), pt(10, 0.3f, 9)}, at, kDown},
        {"a zero gravity direction", {pt(0, 0, 5), pt(10, 0, 5)}, at, Ps2Vec{}},
        {"both points inactive (w = 0)", {pt(0, 0, 5, 0), pt(10, 0, 5, 0)}, at, kDown},
        {"a single point", {pt(5, 0, 5)}, at, kDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FencePush p = hero_fence_push(f(0.5f), c.fence, c.at, c.gravity);
        EXPECT_FALSE(p.pushed);
        for (const Ps2Float v : p.point) EXPECT_NE(v.exponent(), 255u);
    }
}

TEST(HeroCollisionFlags, ByLevelAndState) {
    EXPECT_EQ(hero_collision_flags(0, 0), 36u);
    EXPECT_EQ(hero_collision_flags(2, 0), 36u + 256 * 3);
    EXPECT_EQ(hero_collision_flags(6, 0), 36u + 256 * 13);
    EXPECT_EQ(hero_collision_flags(14, 0), 36u + 256 * 13);
    EXPECT_EQ(hero_collision_flags(19, 0), 36u);
    EXPECT_EQ(hero_collision_flags(0xFFFFFFFFu, 0), 36u);
    EXPECT_EQ(hero_collision_flags(3, 127), 3364u);
    // The filter surface of every level: 3 on level 2, 13 on levels 6 and 14, none elsewhere.
    for (uint32_t level = 0; level <= 18; ++level) {
        const uint32_t surface = level == 2 ? 3 : (level == 6 || level == 14) ? 13 : 0;
        EXPECT_EQ(hero_collision_flags(level, 0), 36u + 256 * surface) << level;
    }
}

TEST(HeroCollide, TheWallPushesTheHeroOut) {
    HeroRig rig(pt(119.8f, 102, static_cast<float>(room::kUpper), 0));
    const HeroTickContext& ctx = rig.context();
    HeroRecord& h = rig.hero;
    hero_collide(h, ctx);
    EXPECT_NEAR(h.position.x.to_host(), 120.0f - 0.45f, 1e-3f);
    EXPECT_EQ(h.collided, 1);
    EXPECT_EQ(h.collision_hit_kind, 0u);
    EXPECT_LT(h.collision_normal.x.to_host(), 0.0f);
    // While no_collide_frames runs nothing happens and a fence request waits.
    HeroRig quiet(pt(119.8f, 102, static_cast<float>(room::kUpper), 0));
    quiet.hero.no_collide_frames = 3;
    quiet.hero.fence_path_id = 7;
    hero_collide(quiet.hero, quiet.context());
    EXPECT_EQ(quiet.hero.position.x, f(119.8f));
    EXPECT_EQ(quiet.hero.fence_path_id, 7);
}

TEST(HeroCollide, UnderItsOwnGravityTheSphereRidesUpTheHerosAxis) {
    // Gravity mode 1: a sphere of 0.4 whose centre is 0.6 up the hero's own up
    // axis (the default rows: the world's). 0.3 into the floor, its bottom 0.1 into it: pushed
    // up by 0.1.
    HeroRig rig(pt(101, 102, 9.7f, 0));
    HeroRecord& h = rig.hero;
    h.position = pt(101, 102, 9.7f, 0);
    h.gravity_mode = 1;
    hero_collide(h, rig.context());
    EXPECT_EQ(h.collided, 1);
    EXPECT_NEAR(h.position.z.to_host(), 9.8f, 1e-3f);
}

// The section's query box is the sphere's, and a face that lies exactly one
// radius away on the box's edge is still met.
TEST(HeroSectionQuery, AFaceOnTheEdgeOfTheBox) {
    const CollisionWorld world{hero_room_level()};
    // The wall at x 98, the centre 0.5 in front of it (32 section units, on the grid).
    const CollisionResult hit = hero_section_sphere_query(world, pt(98.5f, 102, 12, 0), f(0.5f));
    EXPECT_EQ(hit.kind, kHitLevel);
}

TEST(HeroCollide, EachShapeByKindMeetsTheWall) {
    // Off the ground beside the wall at x 120: the sphere of each kind (or of
    // the own gravity) pushes the hero out to its radius.
    struct Case {
        const char* what;
        uint32_t kind;
        uint8_t gravity_mode;
        float radius;
    };
    const Case cases[] = {
        {"on foot: the capsule", hero_kind::kIdle, 0, 0.45f},
        {"the own gravity", hero_kind::kIdle, 1, 0.4f},
        {"the hoverboard", hero_kind::kHoverboard, 0, 0.5f},
        {"under water", hero_kind::kUnderwater, 0, 0.6f},
        {"grinding", hero_kind::kGrind, 0, 0.45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.position = pt(119.8f, 102, static_cast<float>(room::kUpper) + 1.0f, 0);
        h.state_kind = c.kind;
        h.gravity_mode = c.gravity_mode;
        hero_collide(h, rig.context());
        EXPECT_EQ(h.collided, 1);
        EXPECT_NEAR(h.position.x.to_host(), 120.0f - c.radius, 1e-3f);
    }
}

TEST(HeroCollide, AFenceRequestIsConsumedAndPushes) {
    for (const uint16_t id : {uint16_t{1}, uint16_t{7}}) {
        SCOPED_TRACE(id);
        HeroRig rig(pt(102, 102.2f, 10, 0));
        rig.tick.path_index = id;
        rig.tick.path = std::vector<Ps2Vec>{pt(100, 102, 10), pt(104, 102, 10)};
        rig.hero.fence_path_id = id;
        hero_collide(rig.hero, rig.context());
        EXPECT_EQ(rig.hero.fence_path_id, 0);
        EXPECT_EQ(rig.hero.fence_push_frames, 4);
        EXPECT_NEAR(rig.hero.position.y.to_host(), 102.45f, 1e-4f);
    }
    // A request for another fence is consumed without a push.
    HeroRig other(pt(102, 102.2f, 10, 0));
    other.hero.fence_path_id = 9;
    hero_collide(other.hero, other.context());
    EXPECT_EQ(other.hero.fence_path_id, 0);
    EXPECT_EQ(other.hero.fence_push_frames, 0);
}

TEST(HeroCollide, AnImplausiblePushStepsBackAlongTheHistory) {
    // A corner of two walls on a floor: three push-outs of a radius-1 sphere
    // low in the corner move it more than 1.5 radii, and the attempt is undone.
    LevelBuilder b;
    // (Surface 0 faces are passed through by the hero's push-outs: the walls are plain.)
    b.floor(24, 25, 24, 25, 10.0, room::kPlain);
    b.quad({25, 25, 2}, {104, 104, 14}, {104, 100, 14}, {104, 100, 10}, {104, 104, 10}, room::kPlain);  // x = 104
    b.quad({25, 25, 2}, {100, 104, 14}, {104, 104, 14}, {104, 104, 10}, {100, 104, 10}, room::kPlain);  // y = 104
    const CollisionWorld world{b.build()};
    HeroTickContext ctx;
    ctx.world = &world;
    HeroRecord h;
    h.collision_radius = f(1.0f);
    h.capsule_bottom = f(0.05f);
    h.capsule_top = f(0.1f);
    h.position = pt(103.9f, 103.9f, 10.0f, 0);
    h.position_history[0] = pt(101, 101, 10, 0);
    h.position_history[1] = pt(101.5f, 101.5f, 10, 0);
    h.position_history_index = 2;
    h.position_history_count = 2;
    hero_collide(h, ctx);
    EXPECT_EQ(h.position_history_count, 1);
    EXPECT_EQ(h.position_history_index, 1);
    EXPECT_EQ(h.position.x, f(101.5f));
    // An accepted push moves the hero at most 1.5 radii.
    HeroRecord near = h;
    near.position = pt(102.5f, 102.5f, 10.0f, 0);
    hero_collide(near, ctx);
    EXPECT_NEAR(near.position.x.to_host(), 102.5f, 1e-3f);
    EXPECT_NEAR(near.position.z.to_host(), 10.95f, 1e-3f);
    EXPECT_EQ(near.position_history_count, 1);
}

TEST(HeroSectionQuery, TheHeroOnlyWallBehindTheStart) {
    const CollisionWorld world{hero_room_level()};
    const CollisionResult hit = hero_section_sphere_query(world, pt(98.3f, 102, 12, 0), f(0.45f));
    ASSERT_EQ(hit.kind, kHitLevel);
    EXPECT_EQ(hit.has_push_out, 1u);
    EXPECT_NEAR(hit.push_out.x.to_host(), 98.45f, 0.01f);
    EXPECT_NEAR(hit.point.x.to_host(), 98.0f, 0.01f);
    EXPECT_EQ(hero_section_sphere_query(world, pt(99, 102, 12, 0), f(0.45f)).kind, kHitNone);
    EXPECT_EQ(hero_section_sphere_query(CollisionWorld{}, pt(98.3f, 102, 12, 0), f(0.45f)).kind, kHitNone);
    // The capsule states meet it as a wall.
    HeroRig rig(pt(98.2f, 102, 10, 0));
    hero_collide(rig.hero, rig.context());
    EXPECT_NEAR(rig.hero.position.x.to_host(), 98.45f, 0.01f);
}

// The section's triangles carry their surface bytes into the hit, and a
// group tests at most its limit byte of its stored triangles.
TEST(HeroSectionQuery, TheGroupsLimitByteBoundsItsTriangles) {
    const formats::HeroCollisionGroup post = hero_room_level().hero_groups.at(0);
    struct Case {
        const char* what;
        size_t before, after;  // far triangles around the post's two
        uint8_t limit;
        bool hits;
    };
    const Case cases[] = {
        {"the post's two triangles", 0, 0, 2, true},
        {"no triangle under a limit of 0", 0, 0, 0, false},
        {"258 stored, limit 2: the post first", 0, 256, 2, true},
        {"258 stored, limit 2: the post last is never tested", 256, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formats::HeroCollisionGroup g = post;
        // A far vertex below the query box on every axis: its triangles are skipped.
        const auto far = static_cast<uint8_t>(g.vertices.size());
        g.vertices.push_back({0, 0, 0, 0});
        const std::array<uint8_t, 4> filler{far, far, far, 0x1F};
        g.triangles.insert(g.triangles.begin(), c.before, filler);
        g.triangles.insert(g.triangles.end(), c.after, filler);
        g.triangle_count = static_cast<uint16_t>(g.triangles.size());
        g.triangle_limit = c.limit;
        CollisionWorld world;
        world.level.hero_groups = {g};
        const CollisionResult hit = hero_section_sphere_query(world, pt(98.3f, 102, 12, 0), f(0.45f));
        ASSERT_EQ(hit.kind, c.hits ? kHitLevel : kHitNone);
        if (c.hits) {
            EXPECT_EQ(hit.surface_word, room::kPlain | 0x1000u);
        }
    }
    // A triangle naming a vertex past the group's list is skipped, whichever corner it is.
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        formats::HeroCollisionGroup g = post;
        std::array<uint8_t, 4> bad = g.triangles.at(0);
        bad[k] = static_cast<uint8_t>(g.vertices.size());  // one past the last
        g.triangles.insert(g.triangles.begin(), bad);
        g.triangle_count = static_cast<uint16_t>(g.triangles.size());
        g.triangle_limit = static_cast<uint8_t>(g.triangles.size());
        CollisionWorld world;
        world.level.hero_groups = {g};
        EXPECT_EQ(hero_section_sphere_query(world, pt(98.3f, 102, 12, 0), f(0.45f)).kind, kHitLevel);
    }
}

struct ProbeCase {
    const char* what;
    float x, y, z;
    uint32_t kind;
    int16_t want_airborne;  // 0 grounded, 1 not
    int16_t surface;
    float ground;
};

TEST(HeroGroundProbe, WhatTheHeroStandsOn) {
    const ProbeCase cases[] = {
        {"the floor", 101, 102, 10.0f, 0, 0, room::kPlain, 10.0f},
        {"the slippery floor", 105, 102, 10.0f, 0, 0, 7, 10.0f},
        {"the pit floor", 118, 111, static_cast<float>(room::kUpper), 0, 0, 8, static_cast<float>(room::kUpper)},
        {"above the floor by 0.5: in the air", 101, 102, 10.5f, 0, 1, room::kPlain, 10.0f},
        {"the 30-degree ramp is walkable", 107, 102, 10.58f, 0, 0, room::kPlain, 10.578f},
        {"the 55-degree ramp is not", 102, 98, 12.86f, 0, 1, room::kPlain, 12.86f},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig(pt(c.x, c.y, c.z + 2, 0));
        HeroRecord& h = rig.hero;
        h.position = pt(c.x, c.y, c.z, 0);
        h.state_kind = c.kind;
        hero_ground_probe(h, rig.context());
        EXPECT_EQ(h.airborne_frames != 0, c.want_airborne != 0);
        EXPECT_EQ(h.ground_surface, c.surface);
        EXPECT_NEAR(h.ground_height.to_host(), c.ground, 0.01f);
    }
}

TEST(HeroGroundProbe, ResetsAndCounters) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.position = pt(101, 102, 70, 0);  // the probe reaches 48 below: nothing
    h.airborne_frames = 4;
    h.grounded_frames = 9;
    hero_ground_probe(h, rig.context());
    EXPECT_EQ(h.ground_distance, f(32.0f));
    EXPECT_EQ(h.ground_height, f(0.0f));
    EXPECT_EQ(h.airborne_frames, 5);
    EXPECT_EQ(h.grounded_frames, 0);
    // Contact needs a distance of at most 0.019999998: 0.02 is not.
    h.position = pt(101, 102, 10.02f, 0);
    hero_ground_probe(h, rig.context());
    EXPECT_NE(h.contact_frames, 0);
    h.position = pt(101, 102, 10.015f, 0);
    hero_ground_probe(h, rig.context());
    EXPECT_EQ(h.contact_frames, 0);
    EXPECT_EQ(h.grounded_frames, 1);
    EXPECT_EQ(h.last_ground_point, h.ground_point);
    // A falling hero probes from 2.9 radii above his feet: a floor 1.1 above him is found.
    HeroRig fall;
    fall.hero.position = pt(101, 102, 8.95f, 0);
    fall.hero.state_kind = 2;
    hero_ground_probe(fall.hero, fall.context());
    EXPECT_EQ(fall.hero.ground_height, f(10.0f));
    fall.hero.state_kind = 0;
    fall.hero.position = pt(101, 102, 8.95f, 0);
    hero_ground_probe(fall.hero, fall.context());
    EXPECT_EQ(fall.hero.ground_height, f(0.0f));
}

TEST(HeroGroundProbe, WaterLevelOverASurfaceZeroHit) {
    // A moby surface with id 0 is read as the top of water: the level comes
    // from the water view and the floor below is the ground.
    HeroRig rig;
    rig.water.height = f(10.4f);
    rig.hero.position = pt(101, 102, 10.2f, 0);
    // The probe's answer (the frame's surface reaction reads and clears it).
    hero_ground_probe(rig.hero, rig.context());
    EXPECT_EQ(rig.hero.ground_surface, room::kPlain);
}

TEST(HeroIntegrate, TheVelocityLimitIsStrict) {
    const Ps2Float r = f(0.45f) - f(0.02f);
    struct Case {
        const char* what;
        uint32_t state;
        Ps2Float vx, vz;
        float ground_distance;
        Ps2Float want_vx, want_vz;
    };
    const Case cases[] = {
        {"exactly the radius less 0.02 is kept", 0, r, {}, 0, r, {}},
        {"above it is cut", 0, f(0.6f), {}, 0, r, {}},
        {"the jump attack cuts the fall to the ground", 20, {}, f(-0.3f), 0.2f, {}, f(-0.2f)},
        {"the jump attack below the ground: no fall", 20, {}, f(-0.3f), -0.1f, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig(pt(101, 102, 10.0f, 0));
        HeroRecord& h = rig.hero;
        h.position = pt(101, 102, 20.0f, 0);
        h.state = c.state;
        h.velocity = {c.vx, {}, c.vz, {}};
        h.ground_distance = f(c.ground_distance);
        hero_integrate(h, rig.context());
        EXPECT_EQ(h.velocity.x, c.want_vx);
        EXPECT_EQ(h.velocity.z, c.want_vz);
    }
}

TEST(HeroIntegrate, TheFrameSpeedIsCapped) {
    HeroRig rig(pt(101, 102, 15.0f, 0));
    HeroRecord& h = rig.hero;
    h.position = pt(101, 102, 40.0f, 0);
    h.collision_radius = f(2.0f);
    h.velocity = {f(0.9f), {}, {}, {}};
    hero_integrate(h, rig.context());
    EXPECT_EQ(h.frame_speed, Ps2Float::from_bits(0x3F5DDDDEu));
    EXPECT_LT(h.frame_displacement.x.to_host(), 0.867f);
    h.velocity = {f(0.5f), {}, {}, {}};
    hero_integrate(h, rig.context());
    EXPECT_NEAR(h.frame_speed.to_host(), 0.5f, 1e-4f);
    EXPECT_NEAR(h.frame_displacement.x.to_host(), 0.5f, 1e-4f);
}

TEST(HeroIntegrate, TheExtraDisplacementTakesTheSecondPass) {
    HeroRig rig(pt(101, 102, 10.0f, 0));
    HeroRecord& h = rig.hero;
    h.velocity = {f(0.01f), {}, f(-0.015f), {}};
    h.extra_displacement = {f(0.2f), {}, {}, {}};
    hero_integrate(h, rig.context());
    EXPECT_NEAR(h.extra_displacement_applied.x.to_host(), 0.2f, 1e-4f);
    EXPECT_EQ(h.extra_displacement, Ps2Vec{});
    EXPECT_NEAR(h.frame_displacement.x.to_host(), 0.21f, 1e-4f);
    // A tiny one (0.0001 or less) is not a second pass.
    h.extra_displacement = {f(0.0001f), {}, {}, {}};
    hero_integrate(h, rig.context());
    EXPECT_EQ(h.extra_displacement_applied, Ps2Vec{});
    // Nor one whose length is exactly 0.0001 (found among the floats next to it).
    Ps2Float edge{};
    for (uint32_t k = 0; k < 8 && edge.is_zero(); ++k) {
        const Ps2Float x = Ps2Float::from_bits(f(0.0001f).bits + k);
        if (formats::vec3_length(Ps2Vec{x, {}, {}, {}}) == f(0.0001f)) edge = x;
    }
    ASSERT_FALSE(edge.is_zero());
    h.extra_displacement = {edge, {}, {}, {}};
    hero_integrate(h, rig.context());
    EXPECT_EQ(h.extra_displacement_applied, Ps2Vec{});
    const Ps2Float above = Ps2Float::from_bits(edge.bits + 1);
    ASSERT_GT(formats::vec3_length(Ps2Vec{above, {}, {}, {}}), f(0.0001f));
    h.extra_displacement = {above, {}, {}, {}};
    hero_integrate(h, rig.context());
    EXPECT_EQ(h.extra_displacement, Ps2Vec{});
}

TEST(HeroIntegrate, TheHoverboardMeetsWallsOfTwoClasses) {
    // Riding down onto the lift (raised 1.0 above the floor): only a moby of
    // class 502 or 1439 counts as a wall and cuts the ground speed to the
    // radius less 0.02.
    struct Case {
        uint16_t cls;
        float want_vx;
    };
    for (const Case c : {Case{502, 0.43f}, Case{1439, 0.43f}, Case{600, 0.6f}, Case{503, 0.6f}}) {
        SCOPED_TRACE(c.cls);
        HeroRig rig(pt(101, 102, 10, 0));
        rig.step(PadFrame{}, 1.0f);
        rig.mobys.records[1].class_id = c.cls;
        HeroRecord& h = rig.hero;
        h.state = 0;
        h.state_kind = hero_kind::kHoverboard;
        h.position = pt(119, 107.5f, 12, 0);
        h.velocity = {f(0.6f), {}, f(-1.0f), {}};
        hero_integrate(h, rig.context());
        EXPECT_NEAR(h.velocity.x.to_host(), c.want_vx, 1e-5f);
        EXPECT_EQ(h.velocity.z, f(-1.0f));
    }
}

TEST(HeroIntegrate, ALiftCarriesTheStandingHero) {
    HeroRig rig(pt(119, 107.5f, static_cast<float>(room::kUpper) + 0.2f, 0));
    for (int t = 0; t < 5; ++t) rig.step(PadFrame{});
    ASSERT_EQ(rig.hero.ground_hit_kind, 1u);
    ASSERT_EQ(rig.hero.ground_hit_moby, 1u);
    const float z0 = rig.hero.position.z.to_host();
    for (int t = 0; t < 20; ++t) rig.step(PadFrame{}, 0.01f);
    EXPECT_NEAR(rig.hero.position.z.to_host(), z0 + 0.2f, 0.011f);
    EXPECT_EQ(rig.hero.riding, 1u);
    EXPECT_EQ(rig.hero.ride_mover, 1u);
    EXPECT_NEAR(rig.hero.ride_carry.z.to_host(), 0.01f, 1e-6f);
    // Stepping off onto the level ends the ride.
    for (int t = 0; t < 60; ++t) rig.step(pad_stick(-1.0f, 0.0f));
    EXPECT_EQ(rig.hero.riding, 0u);
}

TEST(HeroStepTail, ProbesCountdownsAndPoints) {
    HeroRig rig(pt(101, 102, 10.0f, 0));
    HeroRecord& h = rig.hero;
    // The forward probe runs at step counts 1, 4, 7 ...; the edge probe at 1, 6, 11 ...
    const int32_t counts[] = {1, 2, 4, 6, 16};
    const int32_t want[] = {0, 1, 3, 0, 0};
    for (size_t i = 0; i < 5; ++i) {
        h.step_count = counts[i];
        EXPECT_EQ(hero_forward_probe(h, rig.context()), want[i]) << counts[i];
    }
    h.step_count = 1;
    hero_forward_probe(h, rig.context());
    EXPECT_EQ(h.wall_ahead_distance, f(4.0f));  // nothing within 4 ahead along +x at the start
    h.position = pt(116, 102, static_cast<float>(room::kUpper), 0);
    hero_forward_probe(h, rig.context());
    EXPECT_NEAR(h.wall_ahead_distance.to_host(), 4.0f, 1e-3f);
    h.position = pt(117, 102, static_cast<float>(room::kUpper), 0);
    hero_forward_probe(h, rig.context());
    EXPECT_NEAR(h.wall_ahead_distance.to_host(), 3.0f, 1e-3f);
    // Countdowns: 1 becomes 0, a negative one 0, others drop by one.
    h.ground_input_lock = 1;
    h.hurt_countdown = -4;
    h.jump_block = 9;
    h.fidget_cooldown = {0, 1, 2, 3, 300};
    h.giant_beam_cooldown = 5;
    h.kind_frames = 3;
    hero_step_tail(h, rig.context());
    EXPECT_EQ(h.ground_input_lock, 0);
    EXPECT_EQ(h.hurt_countdown, 0);
    EXPECT_EQ(h.jump_block, 8);
    EXPECT_EQ(h.fidget_cooldown, (std::array<uint32_t, 5>{0, 0, 1, 2, 299}));
    EXPECT_EQ(h.giant_beam_cooldown, 5);  // only while Giant Zinko is active
    EXPECT_EQ(h.kind_frames, 4);
    // The look point follows the ground below 4.0 above it, then the head.
    h.ground_height = f(10.0f);
    h.position = pt(101, 102, 13.99f, 0);
    hero_step_tail(h, rig.context());
    EXPECT_EQ(h.look_point.z, f(10.5f));
    h.position = pt(101, 102, 14.0f, 0);
    hero_step_tail(h, rig.context());
    EXPECT_EQ(h.look_point, h.head_point);
    EXPECT_NEAR(h.head_point.z.to_host(), 14.7f, 1e-5f);
    // Below z = 1 the position is marked invalid.
    h.position.z = f(0.99f);
    hero_step_tail(h, rig.context());
    EXPECT_EQ(h.position_invalid, 1);
}

TEST(HeroStepTail, StillInTheAirNeedsAFullHistory) {
    HeroRig rig(pt(101, 102, 20.0f, 0));
    HeroRecord& h = rig.hero;
    h.airborne_frames = 3;
    h.velocity = {{}, {}, f(-0.01f), {}};
    for (auto& p : h.position_history) p = pt(101, 102, 20, 0);
    h.position_history_count = 31;
    hero_step_tail(h, rig.context());
    EXPECT_EQ(h.still_frames, 0);
    h.position_history_count = 32;
    hero_step_tail(h, rig.context());
    hero_step_tail(h, rig.context());
    EXPECT_EQ(h.still_frames, 2);
    h.velocity.z = f(0.01f);
    hero_step_tail(h, rig.context());
    EXPECT_EQ(h.still_frames, 0);
}

TEST(HeroEdgeProbe, FindsTheDropAhead) {
    // Facing +x on the plateau, the 0.9 drop lies ahead; on the flat floor nothing.
    HeroRig rig(pt(109, 102, static_cast<float>(room::kPlateau), 0));
    HeroRecord& h = rig.hero;
    h.grounded_frames = 3;
    hero_edge_probe(h, rig.context());
    EXPECT_EQ(h.drop_ahead, 0);  // within 3 of the probe start: no drop
    HeroRig deep(pt(119, 111, static_cast<float>(room::kUpper) + 0.2f, 0));
    deep.hero.position = pt(119, 111, static_cast<float>(room::kUpper) + 0.2f, 0);
    deep.hero.rotation_matrix[0] = {f(0), f(1), f(0), f(0)};
    deep.hero.rotation_matrix[1] = {f(-1), f(0), f(0), f(0)};
    deep.hero.grounded_frames = 3;
    hero_edge_probe(deep.hero, deep.context());
    EXPECT_EQ(deep.hero.drop_ahead, 1);
    EXPECT_NEAR(deep.hero.drop_ahead_depth.to_host(), 3.2f, 0.01f);
    EXPECT_NEAR(deep.hero.drop_ahead_reach.to_host(), 0.85f, 0.01f);
}

// The hero in the air above everything, standing (for the mover follow) on
// the lift's trigger, which moves and turns as each case sets it.
struct MoverCase {
    HeroRig rig{pt(119, 107.5f, 40, 0)};
    MoverCase() {
        HeroRecord& h = rig.hero;
        h.position = pt(119, 107.5f, 40, 0);
        h.rotation.z = f(0.5f);
        h.state = 0;
        h.state_kind = hero_kind::kIdle;
        h.velocity = {};
        h.collision_radius = f(0.45f);
    }
    TriggerRecord& trigger() { return rig.tick.triggers[0]; }
    // One step on the mover: grounded on moby 1 whatever the probe found last step.
    void step() {
        HeroRecord& h = rig.hero;
        h.airborne_frames = 0;
        h.ground_hit_kind = 1;
        h.ground_hit_moby = 1;
        hero_integrate(h, rig.context());
    }
};

TEST(HeroIntegrate, TheMoverFollowTakesAndKeepsTheAnchors) {
    // A still hero on a lift that rises 0.05: both anchors are taken, the carry
    // is the lift's motion, and the ledge point rides along.
    {
        MoverCase m;
        m.trigger().trigger.displacement = {f(0), f(0), f(0.05f), f(0)};
        m.rig.hero.ledge_hang_position = h3(1, 2, 3);
        m.step();
        const HeroRecord& h = m.rig.hero;
        EXPECT_EQ(h.riding, 1u);
        EXPECT_EQ(h.ride_flags, 0x3u);
        EXPECT_NEAR(h.ride_carry.z.to_host(), 0.05f, 1e-5f);
        EXPECT_EQ(h.ride_carry.x, f(0));
        EXPECT_NEAR(h.ledge_hang_position[2].to_host(), 3.05f, 1e-5f);
        EXPECT_EQ(h.ledge_hang_position[1], f(2));
        EXPECT_NEAR(h.position.z.to_host(), 40.05f, 1e-5f);
        // The anchors stay while he stands and nothing pushes him.
        m.trigger().trigger.displacement = {};
        m.step();
        EXPECT_EQ(m.rig.hero.ride_flags, 0x3u);
        // A fence push drops the anchor point, not the angles.
        m.rig.hero.fence_push_frames = 2;
        m.step();
        EXPECT_EQ(m.rig.hero.ride_flags, 0x2u);
    }
    // On a lift that stands still the hero stays where he is: the anchor is
    // his own position.
    {
        MoverCase m;
        const Ps2Vec p0 = m.rig.hero.position;
        m.step();
        m.step();
        EXPECT_EQ(m.rig.hero.ride_flags, 0x3u);
        EXPECT_NEAR(m.rig.hero.position.x.to_host(), p0.x.to_host(), 1e-5f);
        EXPECT_NEAR(m.rig.hero.position.y.to_host(), p0.y.to_host(), 1e-5f);
        EXPECT_NEAR(m.rig.hero.position.z.to_host(), p0.z.to_host(), 1e-5f);
        EXPECT_EQ(m.rig.hero.ride_carry, Ps2Vec{});
    }
    // Moving, he takes no anchors, and the carry is the lift's motion.
    {
        MoverCase m;
        m.rig.hero.state_kind = hero_kind::kWalk;
        m.rig.hero.velocity = {f(0.05f), {}, {}, {}};
        m.trigger().trigger.displacement = {f(0), f(0.03f), f(0), f(0)};
        m.step();
        EXPECT_EQ(m.rig.hero.ride_flags, 0u);
        EXPECT_NEAR(m.rig.hero.ride_carry.y.to_host(), 0.03f, 2e-5f);
    }
}

TEST(HeroIntegrate, AWalkerOnATurningMoverTurnsWithIt) {
    // Each axis of the mover's turn alone turns the hero's yaw: his rows
    // (yaw 0.5) times the turn's rows, the yaw read back from the first row.
    struct Case {
        const char* what;
        float rx, ry, rz;
    };
    const Case cases[] = {{"a roll", 0.4f, 0, 0}, {"a pitch", 0, 0.4f, 0}, {"a yaw", 0, 0, 0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoverCase m;
        m.rig.hero.state_kind = hero_kind::kWalk;
        m.rig.hero.velocity = {f(0.05f), {}, {}, {}};
        m.trigger().trigger.rotation_delta = {f(c.rx), f(c.ry), f(c.rz)};
        m.step();
        const double yaw = 0.5, cy = std::cos(yaw), sy = std::sin(yaw);
        const double cx = std::cos(c.rx), sx = std::sin(c.rx), cp = std::cos(c.ry), sp = std::sin(c.ry);
        const double cz = std::cos(c.rz), sz = std::sin(c.rz);
        // The turn's first two rows (Rx Ry Rz), and the hero's first row (cos yaw, sin yaw, 0) times them.
        const double r0x = cp * cz, r0y = cp * sz;
        const double r1x = sx * sp * cz - cx * sz, r1y = sx * sp * sz + cx * cz;
        const double want = std::atan2(cy * r0y + sy * r1y, cy * r0x + sy * r1x);
        EXPECT_NEAR(m.rig.hero.rotation.z.to_host(), static_cast<float>(want), 1e-5f);
        EXPECT_GT(std::fabs(m.rig.hero.rotation.z.to_host() - 0.5f), 0.01f);
    }
}

TEST(HeroGroundSnap, TheOrientedSnapTowardTheGroundPoint) {
    // Below the ground along its normal (up): the position moves onto the ground
    // point unless the velocity goes deeper than it lies, then a short way toward it.
    struct Case {
        const char* what;
        float below;       // the ground point lies this far above
        float vz;          // the velocity's z (along the normal)
        float want_rise;
    };
    const Case cases[] = {
        {"not moving deeper: onto the point", 0.3f, 0.0f, 0.3f},
        {"0.3 away, moving deeper: half the distance", 0.3f, -0.5f, 0.15f},
        {"0.21 away: half the distance", 0.21f, -0.5f, 0.105f},
        {"0.1 away: 0.05", 0.1f, -0.5f, 0.05f},
        {"0.03 away: the whole distance", 0.03f, -0.5f, 0.03f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.gravity_mode = 1;
        h.airborne_frames = 0;
        h.position = pt(5, 6, 7, 0);
        h.ground_point = pt(5, 6, 7 + c.below, 0);
        h.ground_normal = pt(0, 0, 1, 0);
        h.ground_distance = f(-c.below);
        h.velocity = {{}, {}, f(c.vz), {}};
        hero_ground_snap(h);
        EXPECT_NEAR(h.position.z.to_host(), 7 + c.want_rise, 1e-5f);
        EXPECT_EQ(h.position.x, f(5));
    }
    // In the air, or on or above the surface, nothing moves.
    for (const float gd : {0.0f, 0.2f}) {
        HeroRecord h;
        h.gravity_mode = 1;
        h.position = pt(5, 6, 7, 0);
        h.ground_point = pt(5, 6, 8, 0);
        h.ground_distance = f(gd);
        hero_ground_snap(h);
        EXPECT_EQ(h.position.z, f(7));
    }
}

TEST(HeroGroundProbe, TheProbeAlongTheOwnGravity) {
    // From up_distance against the gravity to 48 along it (the direction made
    // unit), the end clipped to 0.1 inside the level's positive octant.
    struct Case {
        const char* what;
        Ps2Vec at, gravity;
        HeroVec3 start, end;
    };
    const Case cases[] = {
        {"straight down", pt(5, 6, 60, 0), pt(0, 0, -2, 0), h3(5, 6, 61.5f), h3(5, 6, 12)},
        {"sideways, the end clipped at y 0.1", pt(5, 6, 60, 0), pt(0, -1, 0, 0), h3(5, 7.5f, 60), h3(5, 0.1f, 60)},
        {"sideways, an end exactly at y 0 is kept", pt(5, 48, 60, 0), pt(0, -1, 0, 0), h3(5, 49.5f, 60), h3(5, 0, 60)},
        {"up", pt(5, 6, 60, 0), pt(0, 0, 1, 0), h3(5, 6, 58.5f), h3(5, 6, 108)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.position = c.at;
        h.gravity_direction = c.gravity;
        const auto [start, end] = hero_gravity_probe_segment(h, f(1.5f));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(start[k].to_host(), c.start[k].to_host(), 1e-5f) << k;
            EXPECT_NEAR(end[k].to_host(), c.end[k].to_host(), 1e-5f) << k;
        }
    }
}

TEST(HeroGroundProbe, ABurningFloorIsNoGroundWhileBurning) {
    // Surface 1 is ground except in the burn states 124 and 125.
    struct Case {
        uint32_t state;
        bool ground;
    };
    for (const Case c : {Case{124, false}, Case{125, false}, Case{0, true}, Case{123, true}, Case{126, true}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.state = c.state;
        h.ground_surface = 1;
        Ps2Vec start = pt(101, 102, 11, 0);
        CollisionResult hit;
        EXPECT_EQ(hero_ground_surface_check(h, rig.context(), start, pt(101, 102, 0, 0), hit), c.ground) << c.state;
    }
}

TEST(HeroGroundProbe, TheTiltAnglesInTheHerosFrame) {
    // The normal l turned into the frame of the base angles (a yaw here); the
    // roll is the angle of the vector (|(l.x, l.z)|, l.y), the pitch minus the
    // angle of (l.z, l.x): against a plain model.
    const float yaw = 0.7f;
    for (const Ps2Vec n : {pt(0, 0, 1, 0), pt(0.3f, 0.2f, 0.9f, 0), pt(-0.5f, 0.4f, 0.6f, 0), pt(0.1f, -0.6f, 0.7f, 0)}) {
        HeroRecord h;
        h.base_angles = {f(0), f(0), f(yaw), f(0)};
        const auto [roll, pitch] = hero_ground_tilt_angles(h, n);
        const double nx = n.x.to_host(), ny = n.y.to_host(), nz = n.z.to_host();
        const double lx = std::cos(yaw) * nx + std::sin(yaw) * ny, ly = -std::sin(yaw) * nx + std::cos(yaw) * ny;
        EXPECT_NEAR(roll.to_host(), std::atan2(ly, std::sqrt(lx * lx + nz * nz)), 1e-4) << nx;
        EXPECT_NEAR(pitch.to_host(), -std::atan2(lx, nz), 1e-4) << nx;
    }
}
TEST(HeroBoardTransform, ThePoseOnlyOnAnActiveBoard) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint8_t active;
        uint32_t valid;
    };
    const Case cases[] = {
        {"riding", hero_kind::kHoverboard, 1, 1},
        {"the level-16 board", hero_kind::kLevel16, 1, 1},
        {"the board put away", hero_kind::kHoverboard, 0, 0},
        {"walking", hero_kind::kWalk, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.state_kind = c.kind;
        h.board_active = c.active;
        h.position = pt(5, 6, 7, 1);
        h.spring_bank[0].angle = h3(0, 0, 0.5f);  // a yaw of 0.5
        hero_board_transform(h);
        EXPECT_EQ(h.board_pose_valid, c.valid);
        if (c.valid == 0) continue;
        // 0.21 up the base frame's third row, turned by the yaw: straight up.
        EXPECT_NEAR(h.board_pose[2].to_host(), 7.21f, 1e-5f);
        EXPECT_EQ(h.board_pose[0], f(5));
        EXPECT_EQ(h.board_pose[3], f(1));
        // The first row is the base frame's first row turned by the yaw.
        EXPECT_NEAR(h.board_pose[4].to_host(), std::cos(0.5f), 1e-5f);
        EXPECT_NEAR(h.board_pose[5].to_host(), std::sin(0.5f), 1e-5f);
        EXPECT_EQ(h.board_pose[7], f(0));
    }
}

TEST(HeroAlignToGround, TheTurnTowardTheNormal) {
    // Upright on ground tilted 0.4 about y: one step turns the hero's up axis
    // toward the normal, slowly (0.001) in the air during an alignment, else
    // at 0.3; in the air under the own gravity he turns about a point 0.8 up
    // his body.
    struct Case {
        const char* what;
        int16_t airborne, align;
        uint8_t gravity_mode;
        float normal_length;
        bool slow, moves;
    };
    const Case cases[] = {
        {"on the ground", 0, 0, 1, 1, false, false},
        {"in the air", 3, 0, 1, 1, false, true},
        {"in the air, aligning", 3, 4, 1, 1, true, true},
        {"aligning on the ground", 0, 4, 1, 1, false, false},
        {"in the air, the other gravity mode", 3, 0, 2, 1, false, false},
        {"a normal of length 3 is made unit", 0, 0, 1, 3, false, false},
    };
    float fast_tilt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.position = pt(5, 6, 7, 0);
        h.ground_normal = pt(c.normal_length * std::sin(0.4f), 0, c.normal_length * std::cos(0.4f), 0);
        h.airborne_frames = c.airborne;
        h.align_frames = c.align;
        h.gravity_mode = c.gravity_mode;
        hero_align_to_ground(h);
        const float tilt = std::fabs(h.rotation.y.to_host()) + std::fabs(h.rotation.x.to_host());
        ASSERT_GT(tilt, 0.0f);
        if (!c.slow) {
            if (fast_tilt == 0) fast_tilt = tilt;
            EXPECT_NEAR(tilt, fast_tilt, 1e-5f);
        } else {
            EXPECT_LT(tilt * 50, fast_tilt);
        }
        const float moved = std::fabs(h.position.x.to_host() - 5) + std::fabs(h.position.z.to_host() - 7);
        if (c.moves) {
            // 0.8 times the distance the up axis turned through (2 sin(a / 2), a the tilt).
            EXPECT_NEAR(std::hypot(h.position.x.to_host() - 5, h.position.z.to_host() - 7),
                        0.8f * 2 * std::sin(tilt / 2), 1e-4f);
        } else {
            EXPECT_EQ(moved, 0.0f);
        }
    }
}

// Ground straight overhead, off by a hair along x: the turn axis is the cross
// product of the up axis and the normal, and a length of 1e-6 still turns
// the hero; one just below is no axis, and he stays as he is.
TEST(HeroAlignToGround, AnAxisOfLengthOneMillionthStillTurns) {
    const float edge = 0.000001f;
    for (const float x : {edge, std::nextafter(edge, 0.0f)}) {
        HeroRecord h;
        h.position = pt(5, 6, 7, 0);
        h.ground_normal = pt(x, 0, -1, 0);
        h.gravity_mode = 1;
        hero_align_to_ground(h);
        const float tilt = std::fabs(h.rotation.y.to_host()) + std::fabs(h.rotation.x.to_host());
        if (x == edge) {
            EXPECT_GT(tilt, 0.1f) << "the fast rate of 0.3";
        } else {
            EXPECT_EQ(tilt, 0.0f);
        }
    }
}

}  // namespace
}  // namespace qz::game::test
