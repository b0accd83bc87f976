// Moving with collision in a synthetic room. Along x, at y 96..112:
//   x  80..96  a lower floor at z 2 (the foot of a cliff at x = 96)
//   x  96..112 the floor at z 8
//   x 112..120 a ramp from z 8 to 10 (0.245 rad)
//   x 120..124 a plateau at z 10
//   x 124..128 a step up to z 10.625, its riser at x = 124
//   x = 128    a wall from z 10.625 to 16
// and at x 96..104, y 112..116 a steep ramp rising along y (45 degrees).
// Floors are of surface 1 and walls of surface 2, but for a strip of the
// floor at y 108..112 of surface 0, which the queries with flag 0x20 (and
// flag bits 8-12 of 0) leave out: the walker's probes and a moby moved with
// flag 0x10 do not see it.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using test::CreatureLevel;
using test::LevelBuilder;

formats::LevelCollision room() {
    LevelBuilder b;
    constexpr uint8_t kFloor = 1, kWall = 2;
    b.floor(20, 23, 24, 27, 2, kFloor);
    b.floor(24, 27, 24, 26, 8, kFloor);
    b.floor(24, 27, 27, 27, 8, 0);
    for (int16_t y = 24; y <= 27; ++y) {
        const double y0 = 4.0 * y;
        b.quad({28, y, 2}, {112, y0, 8}, {112, y0 + 4, 8}, {116, y0 + 4, 9}, {116, y0, 9}, kFloor);
        b.quad({29, y, 2}, {116, y0, 9}, {116, y0 + 4, 9}, {120, y0 + 4, 10}, {120, y0, 10}, kFloor);
        b.quad({30, y, 2}, {120, y0, 10}, {120, y0 + 4, 10}, {124, y0 + 4, 10}, {124, y0, 10}, kFloor);
        // The riser and the top of the step.
        b.quad({30, y, 2}, {124, y0, 10}, {124, y0 + 4, 10}, {124, y0 + 4, 10.625}, {124, y0, 10.625}, kWall);
        b.quad({31, y, 2}, {124, y0, 10.625}, {124, y0 + 4, 10.625}, {128, y0 + 4, 10.625}, {128, y0, 10.625},
               kFloor);
        // The wall, facing -x, in the two cells it spans.
        b.quad({31, y, 2}, {128, y0, 10.625}, {128, y0 + 4, 10.625}, {128, y0 + 4, 12}, {128, y0, 12}, kWall);
        b.quad({31, y, 3}, {128, y0, 12}, {128, y0 + 4, 12}, {128, y0 + 4, 16}, {128, y0, 16}, kWall);
    }
    for (int16_t x = 24; x <= 25; ++x) {
        const double x0 = 4.0 * x;
        b.quad({x, 28, 2}, {x0, 112, 8}, {x0, 116, 12}, {x0 + 4, 116, 12}, {x0 + 4, 112, 8}, kFloor);
    }
    return b.build();
}

struct Room {
    CreatureLevel level{2};
    Room() { level.world->level = room(); }
    ServicesContext ctx() { return level.ctx(); }
    MobyRecord& walker() { return level.moby(1); }
    void put(float x, float y, float z) {
        walker().position = {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), {}};
    }
    HostPoint4 at() {
        const Ps2Vec& p = walker().position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host(), p.w.to_host()};
    }
};

void expect_near4(const HostPoint4& got, const HostPoint4& want, float tolerance, const char* what) {
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " lane " << i;
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kCreatureMotionGoldens[] = {
    {"CreatureMotion.HeadlessRuns", 120, 0xe4fb1408cb936068,
     {0xbf441f8b8c97a9a5, 0x1016f1821121e635, 0x13520640a23b9448}},
};

TEST(MobyMoveCollide, RoomTable) {
    struct Case {
        const char* what;
        HostPoint4 start, move;
        float probe_height, radius, depth;
        uint32_t flags;
        uint32_t bits;
        HostPoint4 end;
    };
    const Case cases[] = {
        // Three tenths of the way up onto the ground: 0.2 below the foot level rises 0.06.
        {"a short step on the floor", {100, 100, 8, 0}, {0.1f, 0, 0, 0}, 0.5f, 0.4f, 0.2f, 0, 0x2,
         {100.1f, 100, 8.06f, 0}},
        {"standing 0.1 below the floor", {100, 100, 7.9f, 0}, {0, 0, 0, 0}, 0.5f, 0.4f, 0.1f, 0, 0x2,
         {100, 100, 7.96f, 0}},
        {"on the ramp: ground, not steep", {116, 100, 9, 0}, {0, 0.1f, 0, 0}, 0.5f, 0.4f, 0.2f, 0, 0x2,
         {116, 100.1f, 9.06f, 0}},
        {"on the steep ramp: ground and steep", {98, 114, 10, 0}, {0, 0, 0, 0}, 0.8f, 0.4f, 0.2f, 0, 0x6,
         {98, 114, 10.06f, 0}},
        // The look-ahead reaches one radius past the move and puts the moby
        // back one radius before the wall.
        {"a fast move into the wall", {126, 100, 10.625f, 0}, {3, 0, 0, 0}, 0.5f, 0.4f, 0.2f, 0, 0x3,
         {127.6f, 100, 10.685f, 0}},
        // Shorter than the radius: no look-ahead; the probe pushes it clear.
        {"a slow move into the wall", {127.5f, 100, 10.625f, 0}, {0.2f, 0, 0, 0}, 0.5f, 0.4f, 0.2f, 0, 0x3,
         {127.6f, 100, 10.685f, 0}},
        {"off the cliff: no ground", {96.1f, 100, 8, 0}, {-0.3f, 0, 0, 0}, 0.5f, 0.4f, 0.2f, 0, 0,
         {95.8f, 100, 8, 0}},
        // Flag 0x10 makes every query skip surface id 0: that strip is not found.
        {"flag 0x10 over the floor of surface 0", {100, 110, 8, 0}, {0.1f, 0, 0, 0}, 0.5f, 0.4f, 0.2f, 0x10, 0,
         {100.1f, 110, 8, 0}},
        {"the same without the flag", {100, 110, 8, 0}, {0.1f, 0, 0, 0}, 0.5f, 0.4f, 0.2f, 0, 0x2,
         {100.1f, 110, 8.06f, 0}},
        {"flag 0x10 over a floor of surface 1", {100, 100, 8, 0}, {0.1f, 0, 0, 0}, 0.5f, 0.4f, 0.2f, 0x10, 0x2,
         {100.1f, 100, 8.06f, 0}},
    };
    for (const Case& c : cases) {
        Room r;
        r.put(c.start[0], c.start[1], c.start[2]);
        ServicesContext ctx = r.ctx();
        HostPoint4 move = c.move;
        const uint32_t bits = moby_move_collide(ctx, 1, c.probe_height, c.radius, c.depth, move, c.flags);
        EXPECT_EQ(bits, c.bits) << c.what;
        expect_near4(r.at(), c.end, 2e-4f, c.what);
        // The displacement holds the motion made.
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(move[i], r.at()[i] - c.start[i]) << c.what << " lane " << i;
    }
}

TEST(MobyMoveCollide, SunkIntoTheFloorIsPushedUpThenEased) {
    Room r;
    r.put(100, 100, 7.8f);
    ServicesContext ctx = r.ctx();
    HostPoint4 move{};
    EXPECT_EQ(moby_move_collide(ctx, 1, 0.5f, 0.4f, 0.2f, move, 0), 0x3u);
    // The probe at 8.3 lies 0.3 above the floor: pushed to one radius (and a
    // little) above it, the body 0.5 below that; then the ground probe finds
    // the floor 0.1 above the foot and eases it up by three tenths of that.
    const float pushed = 8.0f + 0.4f / std::sqrt(0.9995f) - 0.5f;
    EXPECT_NEAR(r.at()[2], pushed + (8.0f - (pushed - 0.2f)) * 0.3f, 2e-4f);
}

TEST(ReflectOffNormal, Table) {
    struct Case {
        std::array<float, 3> v, n, out;
    };
    const Case cases[] = {
        {{1, 0, -1}, {0, 0, 1}, {1, 0, 1}},
        {{1, 0, -1}, {0, 0, 5}, {1, 0, 1}},
        {{1, 0, -1}, {0, 0, 0}, {1, 0, -1}},  // dot 0: reflected by nothing
        {{1, 0, 1}, {0, 0, 1}, {1, 0, 1}},    // going away: unchanged
        {{2, 0, 0}, {-1, 0, 0}, {-2, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(reflect_off_normal(c.v, c.n), c.out);
}

TEST(SurfaceSlope, Table) {
    EXPECT_EQ(surface_slope(0, 0, 0), 0.0f);
    EXPECT_EQ(surface_slope(0, 0, -0.0f), 0.0f);
    EXPECT_EQ(surface_slope(0, 0, 5), 0.0f);
    EXPECT_NEAR(surface_slope(0, -16, 16), 0.7853982f, 1e-6f);
    EXPECT_NEAR(surface_slope(-4, 0, 0), 1.5707964f, 1e-6f);
}

const GroundStepParams kWalkerStep{1.0f, 0.4f, 0.5f, 0.8f};

TEST(CreatureGroundStep, RoomTable) {
    struct Case {
        const char* what;
        HostPoint4 old, proposed;
        uint32_t flags;
        uint32_t result;
        HostPoint4 step;  // the proposed position afterwards
    };
    const Case cases[] = {
        {"a step on the floor stands", {100, 100, 8, 0}, {100.2f, 100, 8, 0}, 0, 1, {100.2f, 100, 8, 0}},
        {"up the ramp", {113, 100, 8.25f, 0}, {113.2f, 100, 8.3f, 0}, 0, 1, {113.2f, 100, 8.3f, 0}},
        {"0.625 up onto the step: too high", {123.8f, 100, 10, 0}, {124.2f, 100, 10, 0}, 0, 0, {123.8f, 100, 10, 0}},
        {"0.625 down off the step: too deep", {124.2f, 100, 10.625f, 0}, {123.8f, 100, 10.625f, 0}, 0, 0,
         {124.2f, 100, 10.625f, 0}},
        {"0.625 down with flag 0x1", {124.2f, 100, 10.625f, 0}, {123.8f, 100, 10.625f, 0}, 0x1, 1,
         {123.8f, 100, 10.625f, 0}},
        {"over the cliff: too deep", {96.2f, 100, 8, 0}, {95.8f, 100, 8, 0}, 0, 0, {96.2f, 100, 8, 0}},
        {"over the cliff with flag 0x1", {96.2f, 100, 8, 0}, {95.8f, 100, 8, 0}, 0x1, 1, {95.8f, 100, 8, 0}},
        {"over a void: the ground reads 0", {60, 60, 8, 0}, {60.2f, 60, 8, 0}, 0, 0, {60, 60, 8, 0}},
        // Into the wall: the part into it is taken out, the probe pushes clear.
        {"diagonally into the wall", {127.7f, 100, 10.625f, 0}, {127.95f, 100.3f, 10.625f, 0}, 0, 0,
         {127.6f, 100.3f, 10.625f, 0}},
        {"the walker does not see a floor of surface 0", {100, 110, 8, 0}, {100.2f, 110, 8, 0}, 0, 0,
         {100, 110, 8, 0}},
        // Flag 0x2: no wall probes, and the slide alone keeps the step off the wall.
        {"into the wall without wall probes", {127.7f, 100, 10.625f, 0}, {127.95f, 100.3f, 10.625f, 0}, 0x2, 0,
         {127.7f, 100.3f, 10.625f, 0}},
        // Along the wall: nothing taken out, nothing pushed.
        {"along the wall", {127.5f, 100, 10.625f, 0}, {127.5f, 100.3f, 10.625f, 0}, 0, 1,
         {127.5f, 100.3f, 10.625f, 0}},
    };
    for (const Case& c : cases) {
        Room r;
        ServicesContext ctx = r.ctx();
        HostPoint4 old = c.old, proposed = c.proposed;
        EXPECT_EQ(creature_ground_step(ctx, 1, kWalkerStep, old, &proposed, c.flags), c.result) << c.what;
        expect_near4(proposed, c.step, 2e-4f, c.what);
        // The current position takes the accepted x and y; its z stays.
        EXPECT_EQ(old[0], proposed[0]) << c.what;
        EXPECT_EQ(old[1], proposed[1]) << c.what;
        EXPECT_EQ(old[2], c.old[2]) << c.what;
    }
}

TEST(CreatureGroundStep, AMobyContactIsAlwaysActedOn) {
    Room r;
    // Row 2: a ball of radius 0.25 at (104, 100, 9.4), kept in the grid.
    test::ClassCollisionSpec ball;
    ball.primitives = {test::fixed_sphere({0, 0, 0}, 256)};
    ClassCollisionMap classes;
    classes[60] = test::read_class_collision(ball);
    r.level.game().class_collisions = std::make_shared<const ClassCollisionMap>(classes);
    MobyRecord& m = r.level.moby(2);
    m.class_id = 60;
    m.position = test::vec(104, 100, 9.4f);
    m.bounds = scale_to_query_units(m.position);
    m.bounds.w = scale_to_query_units(Ps2Float::from_host(0.5f));
    m.scale = Ps2Float::from_host(1.0f);
    m.matrix[0] = m.matrix[5] = m.matrix[10] = formats::ps2::kOne;
    m.kept_in_grid = 1;
    r.level.game().spatial_grid->cells[6 * 64 + 6].push_back(2);

    ServicesContext ctx = r.ctx();
    HostPoint4 current{103.5f, 100, 8, 0};
    EXPECT_EQ(creature_ground_step(ctx, 1, kWalkerStep, current, nullptr, 0), 0u);
    // Pushed to one radius from the ball's surface, along the line from its centre.
    EXPECT_NEAR(current[0], 104 - 0.25f - 0.4f, 2e-4f);
    EXPECT_NEAR(current[1], 100, 1e-5f);
    EXPECT_NEAR(current[2], 8, 2e-4f);

    // A moby is acted on at any elevation: with a max slope above the
    // contact's (about 1.33) the push still comes.
    const GroundStepParams steep{1.0f, 0.4f, 0.5f, 1.5f};
    HostPoint4 under_slope{103.5f, 100, 8, 0};
    EXPECT_EQ(creature_ground_step(ctx, 1, steep, under_slope, nullptr, 0), 0u);
    EXPECT_NEAR(under_slope[0], 104 - 0.25f - 0.4f, 2e-4f);

    // Without the moby the position stands.
    m.kept_in_grid = 0;
    HostPoint4 alone{103.5f, 100, 8, 0};
    EXPECT_EQ(creature_ground_step(ctx, 1, kWalkerStep, alone, nullptr, 0), 1u);
    EXPECT_EQ(alone, (HostPoint4{103.5f, 100, 8, 0}));
}

// The step is probed for ground again where the pushes leave it: a ball
// that pushes a walker's proposed step over the cliff gets the step taken
// back to where it started, while a push along the floor stands.
TEST(CreatureGroundStep, APushOverTheCliffIsTakenBack) {
    struct Case {
        const char* what;
        float ball_x;
        uint32_t result;
        HostPoint4 step;
    };
    const Case cases[] = {
        {"pushed over the edge: back to the start", 96.6f, 0, {96.9f, 100, 8, 0}},
        {"pushed along the floor: it stays pushed", 97.4f, 0, {97.4f - 0.65f, 100, 8, 0}},
    };
    for (const Case& c : cases) {
        Room r;
        test::ClassCollisionSpec ball;
        ball.primitives = {test::fixed_sphere({0, 0, 0}, 256)};
        ClassCollisionMap classes;
        classes[60] = test::read_class_collision(ball);
        r.level.game().class_collisions = std::make_shared<const ClassCollisionMap>(classes);
        MobyRecord& m = r.level.moby(2);
        m.class_id = 60;
        m.position = test::vec(c.ball_x, 100, 9.4f);
        m.bounds = scale_to_query_units(m.position);
        m.bounds.w = scale_to_query_units(Ps2Float::from_host(0.5f));
        m.scale = Ps2Float::from_host(1.0f);
        m.matrix[0] = m.matrix[5] = m.matrix[10] = formats::ps2::kOne;
        m.kept_in_grid = 1;
        r.level.game().spatial_grid->cells[6 * 64 + 6].push_back(2);
        ServicesContext ctx = r.ctx();
        HostPoint4 old{96.9f, 100, 8, 0}, proposed{c.ball_x - 0.5f, 100, 8, 0};
        EXPECT_EQ(creature_ground_step(ctx, 1, kWalkerStep, old, &proposed, 0), c.result) << c.what;
        expect_near4(proposed, c.step, 2e-4f, c.what);
    }
}

// A slot 0.625 wide between two walls at x 101 and 101.625 (y 96..100, z 8..12)
// over a floor at z 8: a body of radius 0.4 touches both, each push-out puts
// it against the other wall, and the probes stop after the sixth push.
formats::LevelCollision slot() {
    LevelBuilder b;
    b.floor(24, 26, 23, 25, 8, 1);
    const double y0 = 96, y1 = 100, z0 = 8, z1 = 12;
    b.quad({25, 24, 2}, {101, y0, z0}, {101, y0, z1}, {101, y1, z1}, {101, y1, z0}, 2);  // facing +x
    b.quad({25, 24, 2}, {101.625, y0, z0}, {101.625, y1, z0}, {101.625, y1, z1}, {101.625, y0, z1}, 2);  // facing -x
    // And a wall across y at y 94 (x 96..100), facing -y.
    b.quad({24, 23, 2}, {96, 94, z0}, {96, 94, z1}, {100, 94, z1}, {100, 94, z0}, 2);
    return b.build();
}

TEST(CreatureMotion, SixProbesAtMostInASlotNarrowerThanTheBody) {
    Room r;
    r.level.world->level = slot();
    ServicesContext ctx = r.ctx();
    HostPoint4 current{101.3125f, 98, 8, 0};
    EXPECT_EQ(creature_ground_step(ctx, 1, kWalkerStep, current, nullptr, 0), 0u);
    EXPECT_NEAR(current[0], 101.4f, 2e-4f) << "the walker, after the sixth push";

    r.put(101.3125f, 98, 8);
    HostPoint4 move{0, 0, 0, 0};
    EXPECT_EQ(moby_move_collide(ctx, 1, 1.4f, 0.4f, 0.0f, move, 0) & 0x1, 0x1u);
    EXPECT_NEAR(r.at()[0], 101.4f, 2e-4f) << "the mover, after the sixth push";
}

// A wall across y is steep seen from the feet too: the walker is pushed off it
// to one radius from its face.
TEST(CreatureGroundStep, AWallAcrossYIsPushedOff) {
    Room r;
    r.level.world->level = slot();
    ServicesContext ctx = r.ctx();
    HostPoint4 current{98, 93.75f, 8, 0};
    EXPECT_EQ(creature_ground_step(ctx, 1, kWalkerStep, current, nullptr, 0), 0u);
    EXPECT_NEAR(current[0], 98, 2e-4f);
    EXPECT_NEAR(current[1], 94 - 0.4f, 2e-4f);
    EXPECT_NEAR(current[2], 8, 2e-4f);
}

// A step straight at the wall across y, from within the look-ahead's reach
// (1.2 radii) of it: the look-ahead along +y meets the wall and the step's y
// part is taken out, so the walker stays where it was.
TEST(CreatureGroundStep, AStepAtTheWallAcrossYIsTakenOut) {
    Room r;
    r.level.world->level = slot();
    ServicesContext ctx = r.ctx();
    HostPoint4 old{98, 93.55f, 8, 0}, proposed{98, 93.58f, 8, 0};
    EXPECT_EQ(creature_ground_step(ctx, 1, kWalkerStep, old, &proposed, 0), 0u);
    expect_near4(proposed, {98, 93.55f, 8, 0}, 2e-4f, "the y part taken out");
}

TEST(CreatureMotion, HeadlessRunsRepeat) {
    // A walker that tries to go round the room each tick: ground steps and
    // moves, a digest of the table and the game state per tick.
    auto build = [] {
        auto r = std::make_unique<Room>();
        r->put(100, 100, 8);
        return r;
    };
    auto tick = [](std::unique_ptr<Room>& r, uint64_t t) {
        ServicesContext ctx = r->ctx();
        const float heading = 0.01f * static_cast<float>(t);
        HostPoint4 move{0.3f * std::cos(heading), 0.3f * std::sin(heading), -0.1f, 0};
        moby_move_collide(ctx, 1, 0.5f, 0.4f, 0.2f, move, 0);
        HostPoint4 old = r->at(), next = old;
        next[0] += 0.2f;
        creature_ground_step(ctx, 1, kWalkerStep, old, &next, 0);
    };
    auto digest = [](Digest& d, const std::unique_ptr<Room>& r) {
        d.add(r->level.level.play->tick.mobys, r->level.level.play->game);
    };
    const auto first = test::run_headless(build, tick, digest, 120);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(build, tick, digest, 120)));
    EXPECT_TRUE(test::matches_golden(kCreatureMotionGoldens, "CreatureMotion.HeadlessRuns", first));
}

}  // namespace
}  // namespace qz::game
