// Level 14's drone pieces: the burning piece's throw, its end by the level
// box, the hero's nearness and its life, its light slot, its fire and smoke; the bomb's four
// bounces on flat ground and its reddening roll, its fuse, its smoke trail,
// its pass through its own drone, and a headless run of pieces and bombs,
// pinned; the bomber drone: its required paths, hiding while the hero is
// outside its region, the bomb series and the wait after it, the retreat and
// the turn back, the runs in alternate directions, hits from its own kind
// ignored, an aim broken off by a hit, its death into two pieces, the sparks'
// turn against the closed form, and a headless run from hiding to its death,
// pinned.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/drone.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace vzd_p = drone_debris_pvar;
namespace vzb_p = bomb_pvar;
using test::f32_of;

// The drone's row. Pieces and bombs store it plus 1 in their kDrone word, so here that word is 2.
constexpr uint64_t kVoruzizDroneRow = 1;
constexpr uint16_t kVoruzizDroneOwnerClass = 1190;

Ps2Float vzd_w(float v) { return Ps2Float::from_host(v); }

// A drone at (20, 20, 20) over a floor at z 8 (x and y 0 to 40); the hero
// far off at (200, 200, 8).
struct VoruzizDroneRig {
    // Each test builds its own rig, so slots, lights, events and particles start fresh for every
    // case.
    test::VoruzizLevel v;
    VoruzizDroneRig() {
        test::LevelBuilder b;
        b.floor(0, 40, 0, 40, 8.0);
        v.level.world->level = b.build();
        MobyRecord& d = v.moby(kVoruzizDroneRow);
        // The pieces' sound events carry this class as class_id_again, which is how the tests see
        // that a piece found its drone.
        d.class_id = kVoruzizDroneOwnerClass;
        d.state = 1;
        d.position = {vzd_w(20), vzd_w(20), vzd_w(20), vzd_w(1)};
        d.pvars.assign(128, 0);
        v.put_hero(200, 200, 8);
    }
    MobyRecord& moby(uint64_t r) { return v.moby(r); }
    // A row is live while its state is below 128; a removed row keeps its other fields, which some
    // tests read after the end.
    bool live(uint64_t r) { return moby(r).state < 128; }
    // Throws a piece from the drone at the given point, with heading 0.5, and returns its slot.
    // EXPECT is used because gtest's ASSERT macros can't be used in a function that returns a
    // value.
    uint64_t piece(const std::array<float, 3>& at) {
        ServicesContext ctx = v.context();
        const SlotSpawn s = voruziz_drone_spawn_debris(ctx, 0.5f, kVoruzizDroneRow, {vzd_w(at[0]), vzd_w(at[1]), vzd_w(at[2]), vzd_w(1)});
        EXPECT_TRUE(s.taken);
        return s.slot;
    }
    // A bomb as the drone lets it go: a flat velocity, no vertical speed, gravity 1/144.
    uint64_t bomb(const std::array<float, 3>& at, float vx, float vy, uint32_t fuse) {
        ServicesContext ctx = v.context();
        const SlotSpawn s = spawn_moby(ctx, kVoruzizBombClass);
        EXPECT_TRUE(s.taken);
        MobyRecord& m = moby(s.slot);
        // Zeroing the block also gives the vertical speed, at kVelocity + 8, its value of 0; tests
        // that need another one write it afterwards.
        m.pvars.assign(kBombBlockBytes, 0);
        m.state = 0;
        m.activation_distance = 255;
        m.always_active = 1;
        m.position = {vzd_w(at[0]), vzd_w(at[1]), vzd_w(at[2]), vzd_w(1)};
        test::put_f32(m, vzb_p::kVelocity, vx);
        test::put_f32(m, vzb_p::kVelocity + 4, vy);
        test::put_f32(m, vzb_p::kGravity, 0.0069444454f);
        test::put_i32(m, vzb_p::kFuse, static_cast<int32_t>(fuse));
        // Stored as row + 1, so 0 means that the bomb names no drone.
        test::put_i32(m, vzb_p::kDrone, static_cast<int32_t>(kVoruzizDroneRow + 1));
        // Counted down before the puffs are drawn, so 12 gives 11 ticks of smoke.
        pvar_write_u16(v.level.table, s.slot, vzb_p::kTrail, 12);
        return s.slot;
    }
    void tick_piece(uint64_t r) {
        ServicesContext ctx = v.context();
        voruziz_drone_debris_update(ctx, r);
    }
    void tick_bomb(uint64_t r) {
        ServicesContext ctx = v.context();
        voruziz_bomb_update(ctx, r);
    }
    // Counts live shells, not explosions: one blast leaves a main shell and a flash of the same
    // class. Callers should therefore compare the result with 0 and not with a number of blasts.
    uint64_t blasts() {
        uint64_t n = 0;
        for (const MobyRecord& m : v.level.table.records) n += m.class_id == kBlastShellClass && m.state < 128;
        return n;
    }
    uint16_t light(uint64_t r) { return pvar_read_u16(v.level.table, r, vzd_p::kLight); }
    // The speed over the ground; the vertical part at kVelocity + 8 is left out because gravity
    // changes it every tick of flight.
    float flat_speed(uint64_t r) {
        const float x = f32_of(moby(r), vzb_p::kVelocity), y = f32_of(moby(r), vzb_p::kVelocity + 4);
        return std::sqrt(x * x + y * y);
    }
};

// ---- The burning piece -----------------------------------------------------------------------

TEST(VoruzizDroneDebris, IsThrownAwayFromTheDroneWithinItsSpeedsAndSpins) {
    // The three points lie at offsets (4, 0), (0, -4) and (-3, 3) from the drone at (20, 20), so
    // the throw is checked along two axes and a diagonal.
    for (const std::array<float, 3> at : {std::array<float, 3>{24, 20, 20}, {20, 16, 20}, {17, 23, 20}}) {
        VoruzizDroneRig rig;
        const uint64_t r = rig.piece(at);
        const MobyRecord& m = rig.moby(r);
        const float vx = f32_of(m, vzd_p::kVelocity), vy = f32_of(m, vzd_p::kVelocity + 4);
        const float speed = std::sqrt(vx * vx + vy * vy);
        // The factors 0.9999 and 1.0001 allow for rounding, as the speed is rebuilt here from its
        // two components.
        EXPECT_GE(speed, 0.075f * 0.9999f);
        EXPECT_LE(speed, 0.2f * 1.0001f);
        // Turned at most 45 degrees away from straight out of the drone.
        const float ox = at[0] - 20.0f, oy = at[1] - 20.0f;
        // The cosine of the angle between the throw and the line out of the drone. With offset (4,
        // 0) and velocity (0.1, 0.1) it is 0.4 / (0.1414 * 4) = 0.707, exactly the 45 degrees
        // still allowed.
        const float cosine = (vx * ox + vy * oy) / (speed * std::sqrt(ox * ox + oy * oy));
        EXPECT_GE(cosine, std::cos(0.7853982f) - 1e-4f);
        EXPECT_GE(f32_of(m, vzd_p::kVelocity + 8), 0.05f);
        EXPECT_LT(f32_of(m, vzd_p::kVelocity + 8), 0.32f);
        // The limit is 2 degrees a tick in radians, for each of the three spin lanes and in either
        // direction.
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(f32_of(m, vzd_p::kSpin + 4 * k)), 0.034906585f);
        EXPECT_EQ(pvar_read_u16(rig.v.level.table, r, vzd_p::kLife), 200u);
        EXPECT_EQ(rig.light(r), kDroneDebrisNoLight);
        EXPECT_EQ(pvar_read_u32(rig.v.level.table, r, vzd_p::kDrone), kVoruzizDroneRow + 1);
        EXPECT_FLOAT_EQ(m.rotation.z.to_host(), 0.5f);
    }
}

TEST(VoruzizDroneDebris, EndsByTheBoxTheHeroContactOrLifeAndFreesItsLight) {
    struct Case {
        const char* name;
        std::array<float, 3> at;
        std::array<float, 2> hero;
        uint16_t life;
        bool live, blast;
    };
    // Nearness to the hero is measured per axis and ignores height: 8 off in both x and y (11.3 in
    // a straight line) sets the piece off, while 10.2 off in x alone does not. Contact and
    // nearness end in a blast; leaving the box or running out of life ends it quietly. Life 0 must
    // end like life 1 and not wrap round to a huge count.
    const Case cases[] = {
        {"burning in the air", {30, 30, 30}, {200, 200}, 50, true, false},
        {"leaves the box", {30, 30, 1020.99f}, {200, 200}, 50, false, false},
        {"below the box", {30, 30, 2.0f}, {200, 200}, 50, false, false},
        {"near the hero", {30, 30, 30}, {38, 22}, 50, false, true},
        {"near the hero, high above", {30, 30, 50}, {38, 22}, 50, false, true},
        {"the hero 10 off in x", {30, 30, 30}, {40.2f, 30}, 50, true, false},
        {"touches the floor", {30, 30, 8.3f}, {200, 200}, 50, false, true},
        {"life 2: one tick left", {30, 30, 30}, {200, 200}, 2, true, false},
        {"life 1 runs out", {30, 30, 30}, {200, 200}, 1, false, false},
        {"life 0 runs out", {30, 30, 30}, {200, 200}, 0, false, false},
    };
    for (const Case& c : cases) {
        VoruzizDroneRig rig;
        rig.v.put_hero(c.hero[0], c.hero[1], 8);
        const uint64_t r = rig.piece(c.at);
        // A light held from an earlier tick, in slot 3.
        pvar_write_u16(rig.v.level.table, r, vzd_p::kLight, 3);
        // The slot has to be marked taken as well as named by the piece, so that the check below
        // can see whether it is given back.
        at(rig.v.level.game.light_slots.slots, 3).state = 1;
        pvar_write_u16(rig.v.level.table, r, vzd_p::kLife, c.life);
        // Replaces the random upward throw so that one tick decides the case: 1020.99 rises by 0.5
        // out through the top, 2.0 sinks by 0.2 out through the bottom, and the others start with
        // no vertical speed.
        test::put_f32(rig.moby(r), vzd_p::kVelocity + 8, c.at[2] > 1000.0f ? 0.5f : (c.at[2] <= 2.0f ? -0.2f : 0.0f));
        rig.tick_piece(r);
        EXPECT_EQ(rig.live(r), c.live) << c.name;
        EXPECT_EQ(rig.blasts() > 0, c.blast) << c.name;
        // The slot stays taken as long as the piece burns and is free again after any kind of end,
        // blast or not.
        EXPECT_EQ(at(rig.v.level.game.light_slots.slots, 3).state, c.live ? 1 : 0) << c.name;
        if (!c.live) {
            EXPECT_EQ(rig.light(r), kDroneDebrisNoLight) << c.name;
        }
        if (c.blast) {
            // An ASSERT, since calling back() on an empty list is undefined.
            ASSERT_FALSE(rig.v.level.game.moby_events.empty()) << c.name;
            EXPECT_EQ(rig.v.level.game.moby_events.back().class_id, kVoruzizDroneDebrisClass) << c.name;
            EXPECT_EQ(rig.v.level.game.moby_events.back().class_id_again, kVoruzizDroneOwnerClass) << c.name;
        }
    }
}

// A burning tick of a piece whose class has no joints (its joint is its
// position): one fire particle standing still, living 10 to 20 ticks, and
// three smoke puffs, the last two at one point, offset from the piece along
// its second matrix row by 0.01 to 0.5, grey, fading over 60 ticks.
TEST(VoruzizDroneDebris, BurnsWithAStillFireAndThreeGreyPuffs) {
    VoruzizDroneRig rig;
    const uint64_t r = rig.piece({30, 30, 30});
    // Spin about two axes makes the piece's matrix differ from tick to tick, so the puffs' offset
    // is checked against a turning second row and not against a fixed world axis.
    test::put_f32(rig.moby(r), vzd_p::kSpin, 0.3f);
    test::put_f32(rig.moby(r), vzd_p::kSpin + 8, 0.5f);
    ParticleSystem& pool = *rig.v.level.particles;
    auto& puffs = rig.v.level.rig->particles.type23;
    for (int t = 0; t < 3; ++t) {
        // The list gathers the puff requests of successive ticks, so it is emptied to leave this
        // tick's three.
        puffs.clear();
        // Besides serving as a count, this is the index in the pool of the first particle the tick
        // creates; the loop over the faded puffs starts there.
        const uint64_t before = pool.created_count;
        rig.tick_piece(r);
        ASSERT_TRUE(rig.live(r));
        const MobyRecord& m = rig.moby(r);
        const std::array<float, 3> pos{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
        const std::array<float, 3> up{m.matrix[4].to_host(), m.matrix[5].to_host(), m.matrix[6].to_host()};
        int fires = 0;
        // Goes through the whole pool, earlier ticks' fires included. Nothing here ages the
        // particles, so the fires add up to 1, 2 and 3 and keep the lifetimes they were made with.
        for (const Particle& k : pool.particles) {
            if (k.type() != 21 || k.frames() == 0) continue;
            ++fires;
            EXPECT_GE(k.frames(), 10) << "tick " << t;
            EXPECT_LE(k.frames(), 20) << "tick " << t;
            EXPECT_EQ(k.size().to_host(), 40000.0f) << "tick " << t;
            const Ps2Vec drift = k.vec4_at(32);
            for (const Ps2Float lane : {drift.x, drift.y, drift.z, drift.w}) EXPECT_EQ(lane.to_host(), 0.0f) << "tick " << t;
        }
        EXPECT_EQ(fires, t + 1) << "one fire a tick";
        // One fire and three puffs make 4; more is allowed, as the piece may create other
        // particles too.
        EXPECT_GE(pool.created_count - before, 4u);
        ASSERT_EQ(puffs.size(), 3u) << "tick " << t;
        EXPECT_EQ(puffs[1].p, puffs[2].p) << "tick " << t;
        for (size_t i = 1; i < 3; ++i) {
            const std::array<float, 3> q{puffs[i].p.x.to_host() - pos[0], puffs[i].p.y.to_host() - pos[1],
                                         puffs[i].p.z.to_host() - pos[2]};
            // The offset's length along the matrix row. The lane check below then demands that
            // this length times the row gives back the whole offset: with row (0, 0, 1), an offset
            // (0, 0, 0.3) passes, while (0.1, 0, 0.3) fails in lane 0.
            const float along = q[0] * up[0] + q[1] * up[1] + q[2] * up[2];
            // The absolute value, because the puffs may lie on either side of the piece.
            EXPECT_GE(std::fabs(along), 0.01f - 1e-5f) << "tick " << t;
            EXPECT_LE(std::fabs(along), 0.5f + 1e-5f) << "tick " << t;
            for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(q[k], along * up[k], 1e-5f) << "tick " << t << " lane " << k;
            EXPECT_EQ(puffs[i].p.w, m.position.w) << "tick " << t;
        }
        for (const auto& puff : puffs) {
            // The low byte must be repeated in all three colour bytes, with 96 as alpha in the top
            // byte: a grey of 0x20 gives 0x60202020.
            const uint32_t grey = puff.b & 0xFF;
            EXPECT_EQ(puff.b, grey | grey << 8 | grey << 16 | 96u << 24) << "tick " << t;
            EXPECT_GE(grey, 16u) << "tick " << t;
            EXPECT_GE(puff.words.size.to_host(), 20000.0f) << "tick " << t;
            EXPECT_LE(puff.words.size.to_host(), 100000.0f) << "tick " << t;
            EXPECT_LE(std::abs(puff.a), 5) << "tick " << t;
        }
        int faded = 0;
        // The puff requests checked above hold position, size and colour; blend, lifetime and fade
        // are set on the particle itself, so they are read from the pool.
        for (uint64_t i = before; i < pool.created_count; ++i) {
            const Particle& k = pool.particles[i];
            if (k.type() != 23) continue;
            ++faded;
            EXPECT_EQ(k.blend(), 68) << "tick " << t;
            EXPECT_EQ(k.frames_u16(), 60u) << "tick " << t;
            EXPECT_EQ(k.puff_fade_frames(), 60u) << "tick " << t;
            EXPECT_EQ(k.puff_peak_alpha(), 96u) << "tick " << t;
            EXPECT_EQ(k.puff_phase(), 2) << "tick " << t;
        }
        EXPECT_EQ(faded, 3) << "tick " << t;
    }
}

TEST(VoruzizDroneDebris, WithoutItsDroneItsSoundHasNoClass) {
    VoruzizDroneRig rig;
    // The hero right under the piece sets it off on its first tick, high above the floor, and the
    // blast is what raises the sound event.
    rig.v.put_hero(30, 30, 8);
    const uint64_t r = rig.piece({30, 30, 30});
    // A word that names no drone. The event must then carry 0xFFFF as its second class, with no
    // class read from a row that isn't there.
    pvar_write_u32(rig.v.level.table, r, vzd_p::kDrone, 0xFFFFu);
    rig.tick_piece(r);
    ASSERT_FALSE(rig.v.level.game.moby_events.empty());
    EXPECT_EQ(rig.v.level.game.moby_events.back().class_id_again, 0xFFFFu);
}

TEST(VoruzizDroneDebris, TakesALightSlotWhenOneIsFreeAndTriesAgainEachTick) {
    VoruzizDroneRig rig;
    const uint64_t r = rig.piece({30, 30, 30});
    // With every slot taken the piece goes on burning without a light. The refusal isn't
    // remembered: once slot 5 is freed, the next tick takes it.
    for (auto& s : rig.v.level.game.light_slots.slots) s.state = 1;
    rig.tick_piece(r);
    EXPECT_EQ(rig.light(r), kDroneDebrisNoLight);
    at(rig.v.level.game.light_slots.slots, 5).state = 0;
    rig.tick_piece(r);
    ASSERT_EQ(rig.light(r), 5u);
    const LightSlot& slot = at(rig.v.level.game.light_slots.slots, 5);
    EXPECT_EQ(slot.state, 1);
    EXPECT_FLOAT_EQ(slot.sphere[3].to_host(), 3.0f);
    // The slot stores its colour as raw words, so the expected 0.8 is compared by its bit pattern.
    EXPECT_EQ(slot.colour[1], std::bit_cast<uint32_t>(0.8f));
    // The light sits within a step of the piece (no joints: the joint is its position).
    EXPECT_NEAR(slot.sphere[2].to_host(), rig.moby(r).position.z.to_host(), 1.001f);
}

// ---- The bomb --------------------------------------------------------------------------------

TEST(VoruzizBomb, BouncesFourTimesOnFlatGroundThenRollsReddeningUntilItsFuseEnds) {
    VoruzizDroneRig rig;
    // Long enough for all four bounces to finish and a stretch of rolling to follow before the
    // blast.
    const uint32_t fuse = 900;
    const uint64_t r = rig.bomb({20, 20, 12}, 0.02f, 0.0f, fuse);
    std::vector<float> after_bounce;
    uint16_t bounces = 0;
    float roll = -1.0f;
    bool rolled = false;
    // The 5 extra ticks bound the loop, so a bomb that failed to explode would show up in the live
    // check at the end and not hang the test.
    for (uint32_t t = 0; t < fuse + 5 && rig.live(r); ++t) {
        const uint8_t before = rig.moby(r).state;
        rig.tick_bomb(r);
        if (!rig.live(r)) break;
        const uint16_t now = pvar_read_u16(rig.v.level.table, r, vzb_p::kBounces);
        // Records the flat speed after each bounce that leaves the bomb in the air. The fourth
        // bounce turns it to rolling (state 2) and is left out, hence three entries below.
        if (now != bounces && rig.moby(r).state != 2) after_bounce.push_back(rig.flat_speed(r));
        bounces = now;
        if (rig.moby(r).state == 2) {
            // While the bomb rolls, the kGravity word holds its rolling speed, so a reader of that
            // field must look at the state first.
            const float s = f32_of(rig.moby(r), vzb_p::kGravity);
            if (before == 2) {
                // The speed loses 4 percent a tick down to a floor. It starts at that floor, so in
                // this run it stays there: 0.0033333 * 0.96 = 0.0032, which the maximum lifts back
                // to 0.0033333.
                EXPECT_NEAR(s, std::max(roll * 0.96f, 0.0033333f), 1e-7f);
            } else {
                EXPECT_FLOAT_EQ(s, 0.0033333f);
            }
            EXPECT_NEAR(rig.flat_speed(r), s, 1e-6f);
            EXPECT_FLOAT_EQ(rig.moby(r).position.z.to_host(), 8.208f);
            // Kept for the next tick's comparison, which works from the speed before it.
            roll = s;
            if (!rolled) {
                rolled = true;
                EXPECT_EQ(bounces, 4u);
            } else if (before == 2 && roll > 0.0f) {
                // The share of the fuse still left, 1 when fresh and 0 at the blast. At one half
                // the colour is (255 - 94, 115, 66) = (161, 115, 66), and it closes in on (255, 0,
                // 0) as the share falls to 0.
                const float tt = static_cast<float>(pvar_read_u32(rig.v.level.table, r, vzb_p::kFuse)) *
                                 f32_of(rig.moby(r), vzb_p::kInverseFuse);
                const auto& c = rig.moby(r).colour;
                EXPECT_NEAR(c[0], 255.0f - 188.0f * tt, 1.0f);
                EXPECT_NEAR(c[1], 230.0f * tt, 1.0f);
                EXPECT_NEAR(c[2], 132.0f * tt, 1.0f);
                EXPECT_EQ(c[3], 255);
            }
        }
    }
    ASSERT_EQ(after_bounce.size(), 3u);
    // The first bounce sets the flat speed to 0.1, although the bomb came in at 0.02; each later
    // one keeps a third, giving 0.0333 and 0.0111.
    EXPECT_NEAR(after_bounce[0], 0.1f, 1e-6f);
    EXPECT_NEAR(after_bounce[1], 0.1f * 0.3333f, 1e-6f);
    EXPECT_NEAR(after_bounce[2], 0.1f * 0.3333f * 0.3333f, 1e-6f);
    EXPECT_TRUE(rolled);
    EXPECT_FALSE(rig.live(r));
    EXPECT_GT(rig.blasts(), 0u);
    // Its last colour before the blast: one tick of fuse left, nearly red.
    EXPECT_GE(rig.moby(r).colour[0], 254);
    // With 1 tick left of 900 the share is 0.0011, so green is 230 * 0.0011 = 0.26 and red 254.8.
    // The row keeps its last colour after it is removed, which is why it can be read here.
    EXPECT_LE(rig.moby(r).colour[1], 1);
}

TEST(VoruzizBomb, ItsFuseAndStatesDecideTheBlast) {
    struct Case {
        const char* name;
        uint32_t fuse;
        uint8_t state;
        bool live;
        uint32_t fuse_after;
    };
    // The fuse is counted down before it is tested, so 1 explodes and 2 survives with 1 left,
    // while 0 stays at 0 and explodes too. State 3 explodes whatever fuse is left, but its tick is
    // still counted. An unknown state counts its fuse and does nothing else.
    const Case cases[] = {
        {"fuse 0", 0, 0, false, 0},         {"fuse 1", 1, 0, false, 0},       {"fuse 2", 2, 0, true, 1},
        {"exploding", 50, 3, false, 49},    {"an unknown state", 50, 7, true, 49},
    };
    for (const Case& c : cases) {
        VoruzizDroneRig rig;
        // 7 above the floor, so no contact can cause the blast within the one tick run here.
        const uint64_t r = rig.bomb({20, 20, 15}, 0.0f, 0.0f, c.fuse);
        // Set after the spawn, because bomb() puts the state to 0.
        rig.moby(r).state = c.state;
        const Ps2Vec before = rig.moby(r).position;
        rig.tick_bomb(r);
        EXPECT_EQ(rig.live(r), c.live) << c.name;
        EXPECT_EQ(rig.blasts() > 0, !c.live) << c.name;
        EXPECT_EQ(pvar_read_u32(rig.v.level.table, r, vzb_p::kFuse), c.fuse_after) << c.name;
        if (c.state == 7) {
            EXPECT_EQ(rig.moby(r).position, before) << c.name;
        }
    }
}

TEST(VoruzizBomb, ItsSmokeTrailLastsElevenTicksOfThreePuffs) {
    VoruzizDroneRig rig;
    const uint64_t r = rig.bomb({20, 20, 30}, 0.01f, 0.0f, 300);
    std::vector<uint64_t> puffs;
    auto& spawned = rig.v.level.rig->particles.type23;
    for (int t = 0; t < 14; ++t) {
        // Also the pool index of the tick's first puff, used below to pair each puff request with
        // its particle.
        const uint64_t before = rig.v.level.particles->created_count;
        const Ps2Vec from = rig.moby(r).position;
        spawned.clear();
        rig.tick_bomb(r);
        puffs.push_back(rig.v.level.particles->created_count - before);
        // Grey puffs at the start, a third and two thirds of the step, shrinking
        // with the trail's ticks left and fading over 120 ticks.
        const Ps2Vec to = rig.moby(r).position;
        for (size_t i = 0; i < spawned.size(); ++i) {
            // Puffs sit at 0, 1/3 and 2/3 of the step. The next tick's first puff falls on this
            // step's end, so the trail is evenly divided along each step, with no point drawn
            // twice.
            const float along = static_cast<float>(i) / 3.0f;
            EXPECT_NEAR(spawned[i].p.x.to_host(), from.x.to_host() + along * (to.x.to_host() - from.x.to_host()), 1e-4f)
                << "tick " << t << " puff " << i;
            EXPECT_NEAR(spawned[i].p.z.to_host(), from.z.to_host() + along * (to.z.to_host() - from.z.to_host()), 1e-4f)
                << "tick " << t << " puff " << i;
            EXPECT_EQ(spawned[i].b, 0x80808080u);
            // The countdown reads 11 - t when the puffs are drawn: the first tick gives 11/12 *
            // 45000 + 5000 = 46250 and the last, at t = 10, gives 1/12 * 45000 + 5000 = 8750.
            EXPECT_NEAR(spawned[i].words.size.to_host(), static_cast<float>(11 - t) / 12.0f * 45000.0f + 5000.0f, 0.01f)
                << "tick " << t;
            const Particle& k = rig.v.level.particles->particles[before + i];
            EXPECT_EQ(k.frames_u16(), 120u) << "tick " << t;
            EXPECT_EQ(k.puff_fade_frames(), 120u) << "tick " << t;
            EXPECT_EQ(k.puff_peak_alpha(), 127u) << "tick " << t;
        }
    }
    // After the eleventh tick the trail word is 0 and must stay there; wrapping below 0 would
    // start the smoke again.
    const std::vector<uint64_t> expected{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0};
    EXPECT_EQ(puffs, expected);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, r, vzb_p::kTrail), 0u);
}

// A bomb touching the floor while still moving up and away from it is not
// turned back into it: the bounce keeps vz positive (a third of it).
TEST(VoruzizBomb, ABounceLeavesAVelocityAwayFromTheSurfaceUnreflected) {
    VoruzizDroneRig rig;
    // 0.1 above the floor, less than the bomb's radius of 0.208, so it touches on its first tick
    // although it is moving up.
    const uint64_t r = rig.bomb({20, 20, 8.1f}, 0.02f, 0.0f, 300);
    test::put_f32(rig.moby(r), vzb_p::kVelocity + 8, 0.05f);
    rig.tick_bomb(r);
    ASSERT_TRUE(rig.live(r));
    EXPECT_EQ(rig.moby(r).state, bomb_state::kRising);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, r, vzb_p::kBounces), 1u);
    // Gravity is taken off before the bounce scales the speed: (0.05 - 0.00694) * 0.3333 = 0.0144.
    // A reflection would have made it negative and sent the bomb down into the floor.
    EXPECT_NEAR(f32_of(rig.moby(r), vzb_p::kVelocity + 8), (0.05f - 0.0069444454f) * 0.3333f, 1e-6f);
    // The flat speed is set to 0.1 just as in a bounce on the way down, whatever it was before
    // (0.02 here).
    EXPECT_NEAR(rig.flat_speed(r), 0.1f, 1e-6f);
}

// A falling bomb drifting against a wall facing -x, within its radius of it:
// it is put back the bomb's radius off the wall along the wall's normal and
// thrown back.
TEST(VoruzizBomb, ABounceOffAWallSetsItBackItsRadiusAlongTheNormal) {
    VoruzizDroneRig rig;
    test::LevelBuilder b;
    b.floor(0, 40, 0, 40, 8.0);
    // The wall stands at x 23, spanning y 20 to 24 and z 8 to 12, on top of the same floor the rig
    // had.
    b.quad({5, 5, 2}, {23, 24, 12}, {23, 20, 12}, {23, 20, 8}, {23, 24, 8});
    rig.v.level.world->level = b.build();
    // 0.15 from the wall and so within the radius of 0.208, but 2 above the floor, so the wall is
    // the only surface in reach.
    const uint64_t r = rig.bomb({22.85f, 22, 10}, 0.01f, 0.0f, 300);
    rig.tick_bomb(r);
    ASSERT_TRUE(rig.live(r));
    ASSERT_EQ(pvar_read_u16(rig.v.level.table, r, vzb_p::kBounces), 1u) << "it met the wall";
    // 23 - 0.208 = 22.792. The bomb started at 22.85, so it has been moved back although its own
    // velocity pointed at the wall.
    EXPECT_NEAR(rig.moby(r).position.x.to_host(), 23.0f - 0.208f, 1e-4f) << "back off the wall, on its near side";
    EXPECT_LT(f32_of(rig.moby(r), vzb_p::kVelocity), 0.0f) << "thrown back from the wall";
}

// The blasts' main shell (alpha 48) against their white flash (alpha 32):
// twice its size for both the piece (1.0 and 0.5) and the bomb (2.0 and 1.0),
// the bomb's shells twice the piece's (whose main shell is 1.0 at a class scale of 1).
TEST(VoruzizDroneBlasts, MainShellAndFlashSizes) {
    // Picks the two shells out of the table by alpha and, for the flash, by colour as well. An
    // entry stays at -1 when its shell isn't found, which makes the checks below fail instead of
    // comparing leftovers.
    const auto shells = [](VoruzizDroneRig& rig) {
        std::array<float, 2> main_flash{-1.0f, -1.0f};
        for (const MobyRecord& m : rig.v.level.table.records) {
            if (m.class_id != kBlastShellClass || m.state >= 128) continue;
            const float size = f32_of(m, 24);
            if (m.alpha == 48) main_flash[0] = size;
            if (m.alpha == 32 && m.colour[0] == 255 && m.colour[1] == 255) main_flash[1] = size;
        }
        return main_flash;
    };
    // Gives the shell class a scale of 1, so the sizes read back are the blasts' own figures. It
    // must run before the blast, since the shells are spawned from this template.
    const auto unit_scale = [](VoruzizDroneRig& rig) {
        MobySpawnTemplate plain;
        plain.scale = Ps2Float::from_host(1.0f);
        rig.v.level.classes->templates[kBlastShellClass] = plain;
    };
    VoruzizDroneRig piece_rig;
    unit_scale(piece_rig);
    // The hero under the piece makes it blow up on its first tick; the bomb below does so through
    // a fuse of 1.
    piece_rig.v.put_hero(30, 30, 8);
    const uint64_t piece = piece_rig.piece({30, 30, 30});
    piece_rig.tick_piece(piece);
    ASSERT_FALSE(piece_rig.live(piece));
    VoruzizDroneRig bomb_rig;
    unit_scale(bomb_rig);
    const uint64_t bomb = bomb_rig.bomb({20, 20, 15}, 0.0f, 0.0f, 1);
    bomb_rig.tick_bomb(bomb);
    ASSERT_FALSE(bomb_rig.live(bomb));
    const std::array<float, 2> p = shells(piece_rig), b = shells(bomb_rig);
    // Both flashes must have been found with a real size before they are used as divisors.
    ASSERT_GT(p[1], 0.0f);
    ASSERT_GT(b[1], 0.0f);
    // In full: the piece has a shell of 1.0 and a flash of 0.5, the bomb 2.0 and 1.0. The ratios
    // alone would still hold if all four sizes were scaled together, so this one is pinned as a
    // number.
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[0] / p[1], 2.0f);
    EXPECT_FLOAT_EQ(b[0] / b[1], 2.0f);
    EXPECT_FLOAT_EQ(b[0] / p[0], 2.0f);
}

// The drone made solid (a sphere of radius 0.6 about its centre): a bomb let
// go inside it falls through as if nothing were there, while a bomb that
// names no drone blows up on touching it.
TEST(VoruzizBomb, PassesThroughItsOwnDroneButNotAnother) {
    // Turns the rig's drone into something bombs can hit: a collision shape for its class, then
    // the scale, bounds and matrix that place it in the world, and last the grid.
    const auto solid_drone = [](VoruzizDroneRig& rig) {
        auto map = std::make_shared<ClassCollisionMap>();
        test::ClassCollisionSpec spec;
        spec.primitives = {test::fixed_sphere({0, 0, 0}, 0.6f * 1024.0f)};
        (*map)[kVoruzizDroneOwnerClass] = test::read_class_collision(spec);
        rig.v.level.game.class_collisions = map;
        MobyRecord& d = rig.moby(kVoruzizDroneRow);
        d.scale = Ps2Float::from_host(1.0f);
        d.kept_in_grid = 1;
        // Centre and radius are in 1/1024 of a length unit, like the sphere above: the centre is
        // (20, 20, 20), and the radius of 1 encloses the 0.6 sphere.
        d.bounds = {vzd_w(20.0f * 1024.0f), vzd_w(20.0f * 1024.0f), vzd_w(20.0f * 1024.0f), vzd_w(1024.0f)};
        d.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        // Built last, once the drone's grid flag and bounds are set, so that the drone is found by
        // the bombs' queries.
        rig.v.level.build_grid();
    };
    // The first rig has no solid drone and serves as the reference for the second; the third has
    // the same solid drone, but its bomb doesn't name it.
    VoruzizDroneRig open, solid, stranger;
    solid_drone(solid);
    solid_drone(stranger);
    // 0.2 below the drone's centre, so the bomb starts well inside the 0.6 sphere and touches it
    // from the first tick.
    const std::array<float, 3> start{20.0f, 20.0f, 19.8f};
    const uint64_t a = open.bomb(start, 0.02f, 0.0f, 300), b = solid.bomb(start, 0.02f, 0.0f, 300);
    const uint64_t c = stranger.bomb(start, 0.02f, 0.0f, 300);
    // The drone is passed over because the bomb's own word names it, not because of its class or
    // place. With 0 in the word the same drone counts as an obstacle.
    test::put_i32(stranger.moby(c), vzb_p::kDrone, 0);
    stranger.tick_bomb(c);
    EXPECT_FALSE(stranger.live(c)) << "another moby's touch sets it off";
    EXPECT_GT(stranger.blasts(), 0u);
    // Gravity takes the bomb down about 2 in 24 ticks, from 19.8 to below 18.5, while the sphere's
    // bottom is at 19.4: long enough to leave it completely.
    for (int t = 0; t < 24; ++t) {
        open.tick_bomb(a);
        solid.tick_bomb(b);
        ASSERT_TRUE(solid.live(b)) << "tick " << t;
        EXPECT_EQ(solid.moby(b).state, open.moby(a).state) << "tick " << t;
        // Compared exactly and not within a tolerance: the drone must have no effect on the bomb's
        // path at all, not merely a small one.
        EXPECT_EQ(solid.moby(b).position, open.moby(a).position) << "tick " << t;
        EXPECT_EQ(f32_of(solid.moby(b), vzb_p::kVelocity + 8), f32_of(open.moby(a), vzb_p::kVelocity + 8)) << "tick " << t;
    }
    EXPECT_LT(solid.moby(b).position.z.to_host(), 18.5f) << "out through the sphere's bottom";
    EXPECT_EQ(solid.blasts(), 0u);
    EXPECT_EQ(pvar_read_u16(solid.v.level.table, b, vzb_p::kBounces), 0u);
}

// ---- Headless --------------------------------------------------------------------------------

// Every 150 ticks the drone lets a bomb go and breaks into two pieces.
struct VoruzizDroneRun {
    VoruzizDroneRig rig;
    void tick(uint64_t t) {
        // The events would otherwise pile up over the run; emptied first, the list that goes into
        // the digest holds this tick's events.
        rig.v.level.game.moby_events.clear();
        if (t % 150 == 0) {
            // Runs through 0, 1, 2 and 0 at ticks 0, 150, 300 and 450, so the drops differ in
            // place and speed. The bomb starts at x 18, 19, 20 and 18, and the pieces at (19, 20 +
            // dx) and (21, 20 - dx), on opposite sides of the drone.
            const float dx = static_cast<float>(t % 450) / 150.0f;
            // A fuse of 120 ends the bomb before the next drop at 150. A piece's life of 200 is
            // longer, so pieces of two drops may burn together.
            rig.bomb({18.0f + dx, 21.0f, 19.0f}, 0.01f * dx, -0.005f, 120);
            ServicesContext ctx = rig.v.context();
            for (const float side : {-1.0f, 1.0f})
                (void)voruziz_drone_spawn_debris(ctx, dx, kVoruzizDroneRow,
                                                 {vzd_w(20.0f + side), vzd_w(20.0f - side * dx), vzd_w(20.0f), vzd_w(1)});
        }
        MobyArray& tb = rig.v.level.table;
        // The size is read again on each pass, and the updates may spawn rows: a shell that lands
        // further on is met in the same tick and passed over by the class checks.
        for (uint64_t r = tb.first_dynamic; r < tb.size(); ++r) {
            if (!rig.live(r)) continue;
            ServicesContext ctx = rig.v.context();
            if (rig.moby(r).class_id == kVoruzizDroneDebrisClass) voruziz_drone_debris_update(ctx, r);
            else if (rig.moby(r).class_id == kVoruzizBombClass) voruziz_bomb_update(ctx, r);
        }
    }
};

constexpr uint64_t kVoruzizDroneRunTicks = 600;

// Adds the light slots and the event count to the common level fields, as the pieces take and free
// lights and both classes raise events.
void voruziz_drone_digest(Digest& d, const std::unique_ptr<VoruzizDroneRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    for (const LightSlot& s : r->rig.v.level.game.light_slots.slots) d.add(static_cast<uint64_t>(s.state));
    d.add(r->rig.v.level.game.moby_events.size());
}

// The pinned digests of the run. A change in behaviour that reaches a digested field changes them,
// so a mismatch means either a mistake or an intended change that has to be pinned anew.
const test::GoldenDigests kVoruzizDroneGoldens[] = {
    {"VoruzizDronePieces", kVoruzizDroneRunTicks, 0xbcf1333519bf6add,
     {0x8e3a05b1e2d7f180, 0x9d139b1c46267961, 0x6f17c2de98d7e775, 0xb41eca8c617abf9a, 0x07ee878a1746d894,
      0xaf5351f2a2c29d6b, 0x0cb523a90cd583fd, 0x399219902665e503, 0x19b65d3e96c33d82, 0x26844a71598fe671,
      0xbb1b37bb731272ce}},
};

// Two runs from separate builds must agree first, which rules out state carried over between runs;
// then the run is compared with the pinned values. More than 400 different digests in 600 ticks
// shows that the digest really follows the moving pieces and not a world at rest.
TEST(VoruzizDroneHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VoruzizDroneRun>(); };
    const auto tick = [](std::unique_ptr<VoruzizDroneRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, voruziz_drone_digest, kVoruzizDroneRunTicks);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, voruziz_drone_digest, kVoruzizDroneRunTicks)));
    EXPECT_TRUE(test::matches_golden(kVoruzizDroneGoldens, "VoruzizDronePieces", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

// ---- The bomber drone ------------------------------------------------------------------------

namespace vzbm_p = voruziz_drone_pvar;
namespace vzbm_s = voruziz_drone_state;

// Row 0 holds the hero's moby, so the drone takes a row of its own; its bombs and pieces store 3,
// this row plus 1.
constexpr uint64_t kVzBomberRow = 2;
constexpr float kVzBomberPi = 3.14159265f;

// A drone over a floor at z 0 inside its guard region, the square 0..60.
// Flight path A runs from (10, 10, 20) by (20, 20, 20) to the hover point
// (30, 10, 20); path B from (50, 10, 20) to (30, 12, 20); five targets lie
// along y = 40 on the floor; the run path goes east from (20, 30, 20) to
// (40, 30, 20). The hero stands inside the region at (30, 50, 0), more than
// 10 from the hover point.
struct VzBomberRig {
    test::VoruzizLevel v;
    // Path numbers as add_path returns them; the constructor writes them into the drone's block,
    // and tests use them to look up the points again.
    int32_t region = 0, path_a = 0, targets = 0, run = 0, path_b = 0;
    VzBomberRig() {
        // Room for a series of bombs, their flashes and blasts.
        const auto record = v.level.game.shared_level_record;
        v.level = test::MobyRunLevel::plain(8, 32);
        v.level.game.current_level = test::kVoruzizLevel;
        v.level.game.shared_level_record = record;
        region = v.add_path({{0, 0, 0}, {60, 0, 0}, {60, 60, 0}, {0, 60, 0}});
        path_a = v.add_path({{10, 10, 20}, {20, 20, 20}, {30, 10, 20}});
        targets = v.add_path({{10, 40, 0}, {20, 40, 0}, {30, 40, 0}, {40, 40, 0}, {50, 40, 0}});
        run = v.add_path({{20, 30, 20}, {40, 30, 20}});
        path_b = v.add_path({{50, 10, 20}, {40, 10, 20}, {30, 12, 20}});
        test::LevelBuilder b;
        b.floor(0, 60, 0, 60, 0.0);
        v.level.world->level = b.build();
        const std::vector<int16_t> six{0, 16, 32, 48, 64, 80};
        const test::SequenceShape seq{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, six, 0.25f};
        // Three sequences, since the hit reaction plays number 2 and so needs a third entry. All
        // three share one shape.
        v.level.classes->data[kVoruzizDroneClass] = test::encoded_class({seq, seq, seq});
        MobyRecord& m = v.moby(kVzBomberRow);
        m.class_id = kVoruzizDroneClass;
        m.state = vzbm_s::kStart;
        m.scale = vzd_w(1.0f);
        m.anim.speed = vzd_w(1.0f);
        m.pvars.assign(kVoruzizDroneBlockBytes, 0);
        test::put_f32(m, vzbm_p::kHealth, 3.0f);
        test::put_i32(m, vzbm_p::kPathA, path_a);
        test::put_i32(m, vzbm_p::kRegion, region);
        test::put_i32(m, vzbm_p::kTargets, targets);
        test::put_i32(m, vzbm_p::kRun, run);
        test::put_i32(m, vzbm_p::kPathB, path_b);
        hero_at(30, 50, 0);
    }
    MobyRecord& drone() { return v.moby(kVzBomberRow); }
    uint8_t state() { return drone().state; }
    // Moves the hero and its moby in row 0 together, so code that reads either one finds the same
    // place.
    void hero_at(float x, float y, float z) {
        v.put_hero(x, y, z);
        v.moby(0).position = v.level.hero.position;
    }
    // One tick of the drone: its update, then its animation. It does nothing once the drone is
    // removed, so tests may go on stepping after a kill.
    void step() {
        if (drone().state >= 128) return;
        ServicesContext ctx = v.context();
        voruziz_drone_update(ctx, kVzBomberRow);
        // The state is read again because the update itself may remove the drone, and a removed
        // row must not be animated.
        if (ctx.table[kVzBomberRow].state < 128) moby_anim_advance(ctx, kVzBomberRow);
    }
    // Steps until the drone is in the state; false when it is not within `limit` ticks.
    bool step_until(uint8_t s, uint64_t limit) {
        // Takes no step at all when the drone is already in the state. A test waiting for a later
        // visit must first get it out of there.
        for (uint64_t i = 0; i < limit && state() != s; ++i) step();
        return state() == s;
    }
    std::array<float, 3> position() {
        const Ps2Vec& p = drone().position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    // Gives the live rows of a class in table order; removed rows still carry their class, so the
    // state has to be checked too.
    std::vector<uint64_t> rows_of(uint16_t cls) {
        std::vector<uint64_t> out;
        for (uint64_t r = 0; r < v.level.table.size(); ++r)
            if (moby(r).class_id == cls && moby(r).state < 128) out.push_back(r);
        return out;
    }
    MobyRecord& moby(uint64_t r) { return v.moby(r); }
    // A hit on the drone from the source row.
    void hit(uint64_t source, int32_t kind, float strength, uint8_t push = 0) {
        // Fills record 0 and points the drone's damage_slot at it; the next update takes the hit
        // and sets the slot back to 255. One record is reused, so two hits need a step between
        // them.
        DamageRecord& d = v.level.game.damage_table.records[0];
        d = {};
        d.source_kind = 1;
        d.source = source;
        d.target = kVzBomberRow;
        d.hit_kind = kind;
        d.strength = vzd_w(strength);
        d.direction = {vzd_w(1), vzd_w(0), vzd_w(0), push != 0 ? Ps2Float::from_bits(0x45AFDF66u) : vzd_w(0)};
        d.byte_a = push;
        drone().damage_slot = 0;
    }
};

TEST(VoruzizBomberStart, NeedsItsFourPathsAndMeasuresItsSegments) {
    struct Case {
        const char* name;
        uint64_t offset;  // the path word spoiled; 0 none
        int32_t value;
        bool kept;
    };
    // Both a negative number and 99, beyond the paths added here, count as no path. A drone
    // without one of its required paths is removed on its first tick, while one without a run path
    // stays.
    const Case cases[] = {
        {"all paths", 0, 0, true},
        {"no flight path A", vzbm_p::kPathA, -1, false},
        {"no region", vzbm_p::kRegion, 99, false},
        {"no target path", vzbm_p::kTargets, -1, false},
        {"no flight path B", vzbm_p::kPathB, 99, false},
        {"no run path: only its lengths are skipped", vzbm_p::kRun, -1, true},
    };
    for (const Case& c : cases) {
        VzBomberRig rig;
        // Done before the first step, because the paths are checked and measured in the kStart
        // state, which that step leaves.
        if (c.offset != 0) test::put_i32(rig.drone(), c.offset, c.value);
        rig.step();
        EXPECT_EQ(rig.state() < 128, c.kept) << c.name;
        if (!c.kept) continue;
        EXPECT_EQ(rig.state(), vzbm_s::kHidden) << c.name;
        EXPECT_EQ(rig.drone().flags & 0x41, 0x41) << c.name << ": hidden";
        EXPECT_EQ(rig.drone().kept_in_grid, 0) << c.name;
        EXPECT_EQ(rig.position(), (std::array<float, 3>{10, 10, 20})) << c.name;
        // Point 0 is (10, 10) and point 1 is (20, 20), so the heading is atan2(10, 10), a quarter
        // of pi.
        EXPECT_NEAR(rig.drone().rotation.z.to_host(), kVzBomberPi / 4, 1e-6f) << c.name << ": facing point 1";
        EXPECT_EQ(pvar_read_u32(rig.v.level.table, kVzBomberRow, vzbm_p::kVoice), kVoruzizDroneNoVoice) << c.name;
        // The start writes the length of each segment into the w of its first point: (10, 10) to
        // (20, 20) and (20, 20) to (30, 10) are both sqrt(200) = 14.14. The last point begins no
        // segment.
        const PathPoints& a = rig.v.level.game.path_table[uint64_t(rig.path_a)];
        EXPECT_FLOAT_EQ(a[0].w.to_host(), std::sqrt(200.0f)) << c.name;
        EXPECT_FLOAT_EQ(a[1].w.to_host(), std::sqrt(200.0f)) << c.name;
        EXPECT_EQ(a[2].w.to_host(), 0.0f) << c.name << ": the last point's w is left";
        const PathPoints& run = rig.v.level.game.path_table[uint64_t(rig.run)];
        EXPECT_EQ(run[0].w.to_host(), c.offset == vzbm_p::kRun ? 0.0f : 20.0f) << c.name;
        EXPECT_FLOAT_EQ(rig.v.level.game.path_table[uint64_t(rig.path_b)][0].w.to_host(), 10.0f) << c.name;
    }
}

TEST(VoruzizBomberStart, APathOfOnePointPlacesItThereFacingHeading0) {
    VzBomberRig rig;
    const int32_t one = rig.v.add_path({{7, 9, 15}});
    test::put_i32(rig.drone(), vzbm_p::kPathA, one);
    // A heading other than 0 beforehand, so the check below shows that 0 is written and not just
    // left standing.
    rig.drone().rotation.z = vzd_w(1.0f);
    rig.step();
    EXPECT_EQ(rig.position(), (std::array<float, 3>{7, 9, 15}));
    EXPECT_EQ(rig.drone().rotation.z.to_host(), 0.0f);
}

TEST(VoruzizBomberHidden, StaysHiddenAndSilentUntilTheHeroEntersItsRegion) {
    VzBomberRig rig;
    // Outside the region, a square from 0 to 60. The first step does the start, and the other 199
    // must change nothing.
    rig.hero_at(100, 100, 0);
    for (int i = 0; i < 200; ++i) rig.step();
    EXPECT_EQ(rig.state(), vzbm_s::kHidden);
    EXPECT_EQ(rig.drone().flags & 0x41, 0x41);
    EXPECT_TRUE(rig.v.level.game.moby_events.empty()) << "no engine sound while hidden";
    rig.hero_at(30, 50, 0);
    // One tick is enough to show it, but it doesn't move yet: the position is still the path's
    // first point.
    rig.step();
    EXPECT_EQ(rig.state(), vzbm_s::kFlyIn);
    EXPECT_EQ(rig.drone().flags & 0x41, 0) << "shown";
    EXPECT_EQ(rig.position(), (std::array<float, 3>{10, 10, 20})) << "at the start of its flight path";
    for (int i = 0; i < 20; ++i) rig.step();
    // The rig doesn't empty the event list, so this counts every event since the start; a loop
    // restarted each tick would give about 20.
    EXPECT_EQ(rig.v.level.game.moby_events.size(), 1u) << "the engine loop is started once and kept";
}

TEST(VoruzizBomberBombs, OneBombATargetAimedAcross45TicksThenAWaitOf180) {
    VzBomberRig rig;
    // The flight in ends at path A's last point, (30, 10, 20), which becomes the hover point. The
    // run path goes from x 20 to x 40 at the same y, hence a heading of 0.
    ASSERT_TRUE(rig.step_until(vzbm_s::kHover, 2000));
    EXPECT_EQ(test::f32_of(rig.drone(), vzbm_p::kHoverPoint), 30.0f);
    EXPECT_EQ(test::f32_of(rig.drone(), vzbm_p::kHoverPoint + 4), 10.0f);
    EXPECT_EQ(test::f32_of(rig.drone(), vzbm_p::kHoverHeading), 0.0f) << "facing along the run path";
    std::vector<uint64_t> seen;
    std::vector<uint64_t> fired_at;
    // 0 stands for not found yet, and it also ends the loop once set. The second aim can't fall on
    // tick 0, as bombs must have been seen before it.
    uint64_t next_series = 0;
    for (uint64_t tick = 0; tick < 2000 && next_series == 0; ++tick) {
        const uint8_t before = rig.state();
        rig.step();
        // Nothing updates the bombs here, so they stay live in their slots with their launch
        // values, and the list of rows already seen picks out the new one.
        for (const uint64_t b : rig.rows_of(kVoruzizBombClass)) {
            if (std::find(seen.begin(), seen.end(), b) != seen.end()) continue;
            seen.push_back(b);
            fired_at.push_back(tick);
            const MobyRecord& m = rig.moby(b);
            const uint64_t shot = seen.size() - 1;
            // The targets are taken in path order, x 10, 20, 30, 40 and 50 at y 40, so the shot's
            // number gives its target.
            const float tx = 10.0f + 10.0f * static_cast<float>(shot), ty = 40.0f;
            // Also used for the aim speed checked below. A fall of mz in 45 ticks under a gravity
            // of 1/144 needs a launch speed of 45/288 - mz/45; from a height of 20 that is 0.156 -
            // 0.444 = -0.288.
            const float mx = m.position.x.to_host(), my = m.position.y.to_host(), mz = m.position.z.to_host();
            // The flat offset is shared over 45 ticks: a bomb at (30, 10) going for (10, 40) gets
            // -20/45 = -0.444 in x and 30/45 = 0.667 in y.
            EXPECT_FLOAT_EQ(f32_of(m, vzb_p::kVelocity), (tx - mx) / 45.0f) << shot;
            EXPECT_FLOAT_EQ(f32_of(m, vzb_p::kVelocity + 4), (ty - my) / 45.0f) << shot;
            EXPECT_EQ(f32_of(m, vzb_p::kVelocity + 8), 0.0f) << shot << ": no vertical speed";
            // Compared by bits, as this value lies two float steps above the one nearest to 1/144
            // and a tolerance would hide the difference.
            EXPECT_EQ(pvar_read_u32(rig.v.level.table, b, vzb_p::kGravity), 0x3BE38E3Bu) << shot;
            EXPECT_EQ(pvar_read_u32(rig.v.level.table, b, vzb_p::kFuse), 120u) << shot;
            EXPECT_EQ(pvar_read_u32(rig.v.level.table, b, vzb_p::kDrone), kVzBomberRow + 1) << shot;
            EXPECT_EQ(pvar_read_u16(rig.v.level.table, b, vzb_p::kTrail), 12u) << shot;
            EXPECT_NEAR(m.rotation.z.to_host(), std::atan2(ty - my, tx - mx), 1e-5f) << shot;
            // The drone keeps the vertical launch speed that would have
            // carried the bomb down to the target in 45 ticks.
            EXPECT_NEAR(f32_of(rig.drone(), vzbm_p::kAimSpeed), 45.0f / 288.0f - mz / 45.0f, 1e-5f) << shot;
        }
        // Finds the start of the second series: a change from hovering to aiming after bombs have
        // fallen. Had the drone gone back to hovering between two shots, this would stop the loop
        // early and fewer than 5 bombs would be counted.
        if (before == vzbm_s::kHover && rig.state() == vzbm_s::kAim && !seen.empty()) next_series = tick;
    }
    ASSERT_EQ(seen.size(), 5u) << "one bomb for each target point";
    ASSERT_NE(next_series, 0u);
    EXPECT_GE(next_series - fired_at.back(), 179u) << "the wait after a series";
    // 180 give or take one tick, which leaves room for where in the tick the countdown starts and
    // ends.
    EXPECT_LE(next_series - fired_at.back(), 181u);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, kVzBomberRow, vzbm_p::kShot), 0u) << "the shots start again";
}

TEST(VoruzizBomberFlight, LeavesTheWayItCameAndTurnsRoundWhenTheHeroComesBack) {
    VzBomberRig rig;
    ASSERT_TRUE(rig.step_until(vzbm_s::kHover, 2000));
    // Out of the region, so the drone has to leave its hover point.
    rig.hero_at(100, 100, 0);
    rig.step();
    rig.step();
    EXPECT_EQ(rig.state(), vzbm_s::kFlyOut);
    // Path A has three points and so segments 0 and 1. Leaving begins on segment 1 and works back
    // toward 0.
    EXPECT_EQ(test::i32_of(rig.drone(), vzbm_p::kSegment), 1) << "from the path's last segment";
    for (int i = 0; i < 30; ++i) rig.step();
    const int32_t segment = test::i32_of(rig.drone(), vzbm_p::kSegment);
    // The distance runs forward along the path in both directions of flight, so it falls on the
    // way out; growing again after the hero's return is the sign of the turn.
    const float distance = test::f32_of(rig.drone(), vzbm_p::kDistance);
    rig.hero_at(30, 50, 0);
    rig.step();
    rig.step();
    EXPECT_EQ(rig.state(), vzbm_s::kFlyIn) << "turned round at once";
    // The flight in resumes where the flight out was broken off, without a jump to either end of
    // the path.
    EXPECT_EQ(test::i32_of(rig.drone(), vzbm_p::kSegment), segment);
    EXPECT_GT(test::f32_of(rig.drone(), vzbm_p::kDistance), distance) << "forward again from where it was";
    rig.hero_at(100, 100, 0);
    ASSERT_TRUE(rig.step_until(vzbm_s::kHidden, 2000));
    EXPECT_EQ(rig.drone().flags & 0x41, 0x41);
    // Hiding gives up the engine's sound as well, so a later return can start it anew.
    EXPECT_EQ(pvar_read_u32(rig.v.level.table, kVzBomberRow, vzbm_p::kVoice), kVoruzizDroneNoVoice);
}

TEST(VoruzizBomberRun, RunsAlternateAndEachEndsHoveringAtItsEndFacingBack) {
    VzBomberRig rig;
    ASSERT_TRUE(rig.step_until(vzbm_s::kHover, 2000));
    struct Leg {
        uint32_t reversed_after;
        float end_x, heading;
    };
    // The first run goes east and ends at x 40 facing back west (pi), with the reversed word at 1.
    // The second goes the other way, ends at x 20 facing east (0), and puts the word back to 0.
    for (const Leg leg : {Leg{1, 40.0f, kVzBomberPi}, Leg{0, 20.0f, 0.0f}}) {
        const std::array<float, 3> p = rig.position();
        // 5 away and at the drone's own height, so close enough to drive it into a run.
        rig.hero_at(p[0] + 5.0f, p[1], p[2]);
        ASSERT_TRUE(rig.step_until(vzbm_s::kRun, 2000)) << "once it hovers after its bombs";
        // Back into the region but far from both ends of the run, so the drone stays at the end it
        // reached and isn't driven off again.
        rig.hero_at(30, 50, 0);
        ASSERT_TRUE(rig.step_until(vzbm_s::kHover, 2000));
        EXPECT_EQ(pvar_read_u32(rig.v.level.table, kVzBomberRow, vzbm_p::kReversed), leg.reversed_after);
        EXPECT_EQ(test::f32_of(rig.drone(), vzbm_p::kHoverPoint), leg.end_x);
        EXPECT_EQ(test::f32_of(rig.drone(), vzbm_p::kHoverPoint + 4), 30.0f);
        // The absolute value, since pi and -pi are the same heading.
        EXPECT_NEAR(std::abs(test::f32_of(rig.drone(), vzbm_p::kHoverHeading)), leg.heading, 1e-6f);
        // Long enough to take in another bomb series, which it must drop from the new hover point
        // without drifting off.
        for (int i = 0; i < 400; ++i) rig.step();
        EXPECT_NEAR(rig.position()[0], leg.end_x, 0.5f) << "it hovers at the end it reached";
    }
}

TEST(VoruzizBomberRun, AfterAnOddRunItFliesOutAlongPathB) {
    VzBomberRig rig;
    ASSERT_TRUE(rig.step_until(vzbm_s::kHover, 2000));
    const std::array<float, 3> p = rig.position();
    // One single run, which leaves the drone at the run path's east end, nearer to where path B
    // comes in.
    rig.hero_at(p[0] + 5.0f, p[1], p[2]);
    ASSERT_TRUE(rig.step_until(vzbm_s::kRun, 2000));
    rig.hero_at(30, 50, 0);
    ASSERT_TRUE(rig.step_until(vzbm_s::kHover, 2000));
    rig.hero_at(100, 100, 0);
    rig.step();
    EXPECT_EQ(rig.state(), vzbm_s::kFlyOut);
    // Path B also has three points, so the segment number alone can't tell the paths apart. The
    // positions below do: path A starts at x 10 and path B at x 50.
    EXPECT_EQ(test::i32_of(rig.drone(), vzbm_p::kSegment), 1) << "from path B's last segment";
    ASSERT_TRUE(rig.step_until(vzbm_s::kHidden, 3000));
    EXPECT_GT(rig.position()[0], 40.0f) << "back toward path B's start";
    rig.hero_at(30, 50, 0);
    rig.step();
    // The choice of path outlasts the hiding, so the drone comes back in the way it went out.
    EXPECT_EQ(rig.position(), (std::array<float, 3>{50, 10, 20})) << "shown at path B's start";
}

TEST(VoruzizBomberHits, ItsOwnKindAndClass880NeverHurtIt) {
    // Class 500 is the control: it must take health off, or the two ignored classes would prove
    // nothing about the hit as it is set up.
    for (const uint16_t by : {kVoruzizDroneClass, uint16_t{880}, uint16_t{500}}) {
        VzBomberRig rig;
        ASSERT_TRUE(rig.step_until(vzbm_s::kFlyIn, 5));
        // The hit names its source by row, so the class to be tested is put on that row first.
        rig.moby(5).class_id = by;
        rig.moby(5).state = 0;
        rig.hit(5, 0x10000, 1.0f);
        rig.step();
        const float health = test::f32_of(rig.drone(), vzbm_p::kHealth);
        if (by == 500) {
            EXPECT_LT(health, 3.0f) << by;
        } else {
            EXPECT_EQ(health, 3.0f) << by;
        }
        // An ignored hit is used up as well; if it stayed in the slot it would be looked at again
        // on the next tick.
        EXPECT_EQ(rig.drone().damage_slot, 255) << by;
    }
}

TEST(VoruzizBomberHits, AReactionBreaksOffTheAimAndTheNextWaitsItsCountdown) {
    VzBomberRig rig;
    ASSERT_TRUE(rig.step_until(vzbm_s::kAim, 3000));
    // A strength of 0.3 against a health of 3 leaves the drone alive, and the push value of 2 is
    // what this hit has beyond the plain ones.
    rig.hit(0, 0x10000, 0.3f, 2);
    rig.step();
    EXPECT_EQ(rig.drone().anim.target_sequence, 2) << "the hit reaction plays";
    // The aim is dropped one tick after the reaction starts, when the update finds it playing.
    rig.step();
    EXPECT_EQ(rig.state(), vzbm_s::kHover);
    // The wait is the same one that follows a bomb series, 180 ticks, of which up to 2 may have
    // gone by now.
    EXPECT_GE(pvar_read_u16(rig.v.level.table, kVzBomberRow, vzbm_p::kCountdown), 178u);
    uint64_t ticks = 0;
    while (rig.state() == vzbm_s::kHover && ticks < 1000) {
        rig.step();
        ++ticks;
    }
    EXPECT_EQ(rig.state(), vzbm_s::kAim);
    EXPECT_GE(ticks, 178u) << "the next aim only after the countdown";
}

TEST(VoruzizBomberHits, AKillingHitBreaksItIntoTwoPiecesTheSameTick) {
    VzBomberRig rig;
    ASSERT_TRUE(rig.step_until(vzbm_s::kHover, 2000));
    // Read before the hit, as the pieces' headings are compared with the one the drone had when it
    // died.
    const float heading = rig.drone().rotation.z.to_host();
    // 10 against a health of 3, so this hit kills whatever reasonable scaling is applied to it.
    rig.hit(0, 0x10000, 10.0f);
    rig.step();
    EXPECT_GE(rig.state(), 128) << "removed";
    const std::vector<uint64_t> pieces = rig.rows_of(kVoruzizDroneDebrisClass);
    ASSERT_EQ(pieces.size(), 2u);
    const float a = rig.moby(pieces[0]).rotation.z.to_host(), b = rig.moby(pieces[1]).rotation.z.to_host();
    EXPECT_FLOAT_EQ(a, heading);
    // Headings may differ by whole turns, so the difference is first brought into -pi to pi: 3.14
    // and -3.14 both mean a half turn, and the absolute value takes either.
    EXPECT_NEAR(std::abs(std::remainder(b - a, 2 * kVzBomberPi)), kVzBomberPi, 1e-5f) << "thrown apart";
    // The pieces keep naming the drone's row even though that row was removed in the same tick.
    for (const uint64_t r : pieces)
        EXPECT_EQ(pvar_read_u32(rig.v.level.table, r, vzd_p::kDrone), kVzBomberRow + 1);
}

// In flight its exhaust leaves behind it along its first axis: two red puffs
// 1.25 back, three white ones 1 back.
TEST(VoruzizBomberExhaust, TheRedPuffsLeaveFurtherBackThanTheWhiteOnes) {
    VzBomberRig rig;
    ASSERT_TRUE(rig.step_until(vzbm_s::kFlyIn, 10));
    MobyRecord& m = rig.drone();
    // Cleared and set by hand so the drone's first axis is (0, 1, 0), unlike its real heading in
    // flight. Puffs placed by the heading and not by the matrix would then miss.
    for (Ps2Float& w : m.matrix) w = vzd_w(0.0f);
    m.matrix[1] = vzd_w(1.0f);  // its first axis along +y
    // Read before the step: the puffs are expected at the place the drone had before this tick's
    // movement.
    const std::array<float, 3> at = rig.position();
    rig.v.level.rig->particles.type23.clear();
    rig.step();
    int reds = 0, whites = 0;
    for (const auto& puff : rig.v.level.rig->particles.type23) {
        // The colour tells the kinds apart, with red in the low byte: 0x7F3030FF is a red puff and
        // 0x7FFFFFFF a white one.
        const float back = puff.b == 0x7F3030FFu ? 1.25f : 1.0f;
        reds += puff.b == 0x7F3030FFu;
        whites += puff.b == 0x7FFFFFFFu;
        EXPECT_EQ(puff.p.x.to_host(), at[0]);
        EXPECT_EQ(puff.p.y.to_host(), at[1] - back) << std::hex << puff.b;
        EXPECT_EQ(puff.p.z.to_host(), at[2]);
    }
    EXPECT_EQ(reds, 2);
    EXPECT_EQ(whites, 3);
}

TEST(VoruzizBomberSparks, TheTurnAboutTheFiringLineIsTheClosedForm) {
    struct Case {
        float a, r, theta;
    };
    // Includes a turn of more than a full circle, a negative one, and two on either side of
    // 0.00001, below which the turn is taken as exactly 0.
    const Case cases[] = {{0.0f, 0.03f, 0.7f}, {1.2f, 0.025f, 3.0f}, {-2.5f, 0.06f, 9.9f}, {3.1f, 0.04f, -0.4f},
                          {0.5f, 0.05f, 0.000009f}, {0.5f, 0.05f, 0.00002f}};
    for (const Case& c : cases) {
        // The velocity is 0.05 along heading a plus r on a circle across it. For a = 0 a theta of
        // 0 gives (0.05, 0, r) and a quarter turn gives (0.05, -r, 0). The expected values are
        // worked out in double, so their own rounding doesn't matter at 1e-6.
        const std::array<float, 3> v = voruziz_drone_spark_velocity(c.a, c.r, c.theta);
        const double ca = std::cos(double(c.a)), sa = std::sin(double(c.a));
        const double st = std::abs(c.theta) < 0.00001f ? 0.0 : std::sin(double(c.theta));
        const double ct = std::abs(c.theta) < 0.00001f ? 1.0 : std::cos(double(c.theta));
        EXPECT_NEAR(v[0], 0.05 * ca + c.r * st * sa, 1e-6) << c.a << " " << c.theta;
        EXPECT_NEAR(v[1], 0.05 * sa - c.r * st * ca, 1e-6) << c.a << " " << c.theta;
        EXPECT_NEAR(v[2], c.r * ct, 1e-6) << c.a << " " << c.theta;
    }
}

// ---- The drone's headless run ----------------------------------------------------------------

// In at once, bombs; from tick 500 the hero stands beside it until its run
// starts; out at 900 and hidden, back in at 1300, destroyed at 1650; its
// bombs and pieces run too.
struct VzBomberRun {
    VzBomberRig rig;
    // The state after each tick, so the index is the tick number.
    std::vector<uint8_t> states;
    uint64_t pieces = 0, bombs = 0;
    bool ran = false;
    void tick(uint64_t t) {
        // Until the run starts the hero is moved along with the drone each tick, staying 5 away,
        // because the drone finishes its bombs before it runs.
        if (t >= 500 && !ran) {
            const std::array<float, 3> p = rig.position();
            rig.hero_at(p[0] + 5.0f, p[1], p[2]);
        }
        // Looks at the state the tick before left behind, so the hero steps back one tick after
        // the run has begun.
        if (!ran && rig.state() == vzbm_s::kRun) {
            ran = true;
            rig.hero_at(30, 50, 0);
        }
        if (t == 900) rig.hero_at(100, 100, 0);
        if (t == 1300) rig.hero_at(30, 50, 0);
        if (t == 1650) rig.hit(0, 0x10000, 10.0f);
        // Emptied before the updates, so the digest takes in the smoke of this tick and no older
        // requests.
        rig.v.level.rig->particles.type23.clear();
        rig.step();
        MobyArray& tb = rig.v.level.table;
        // Runs after the drone's step, so a bomb or piece spawned in this tick gets its first
        // update in the same tick.
        for (uint64_t r = tb.first_dynamic; r < tb.size(); ++r) {
            MobyRecord& m = rig.moby(r);
            if (m.state >= 128) continue;
            ServicesContext ctx = rig.v.context();
            if (m.class_id == kVoruzizBombClass) {
                // A trail word of 12 is found just before a bomb's first update, which lowers it
                // to 11, so each bomb is counted once. The pieces are counted in the same way by
                // their full life of 200.
                bombs += pvar_read_u16(tb, r, vzb_p::kTrail) == 12;
                voruziz_bomb_update(ctx, r);
            } else if (m.class_id == kVoruzizDroneDebrisClass) {
                pieces += pvar_read_u16(tb, r, vzd_p::kLife) == 200;
                voruziz_drone_debris_update(ctx, r);
            } else if (m.class_id != kVoruzizDroneClass) {
                // The flashes and blasts are other units': they end at once.
                despawn_moby(ctx, r);
            }
        }
        states.push_back(rig.state());
    }
};

// Leaves 150 ticks after the kill at 1650 for the two pieces to fly and burn.
constexpr uint64_t kVzBomberRunTicks = 1800;

// Goes further than the digest of the pieces: the bytes of every particle and the smoke requests
// are included, so a changed exhaust, spark or trail shows even when no moby moves differently.
void vz_bomber_digest(Digest& d, const std::unique_ptr<VzBomberRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    d.add(r->rig.v.level.game.moby_events.size());
    for (const Particle& p : r->rig.v.level.particles->particles) d.add(p.bytes);
    // The smoke requests of the tick, as the particle routines received them.
    for (const auto& q : r->rig.v.level.rig->particles.type23)
        d.add(q.words.jitter, q.words.factor_low, q.words.factor_high, q.words.size, q.p, q.a, q.b);
}

// Pinned for exactly this script of hero moves and hits; moving one of its ticks changes the
// digests as much as a change in the drone does.
const test::GoldenDigests kVzBomberGoldens[] = {
    {"VoruzizBomber", kVzBomberRunTicks, 0x8dd5dfecfe695159,
     {0x1fdc0d628d3b63ff, 0xc013c30bd1e87d89, 0x815c627d56cc0d2c, 0x7237d0adb97a98d3, 0x95cf60d207b0cc84,
      0x4a6d90ce4ce1d271, 0x923863970d2ac8b8, 0xaf2683280884e304, 0xfdf946ff3c3fdf96, 0x7661edea246240ed,
      0x32becce0838f4adb, 0x65f09a2d032a9d16, 0xe48a60b45627b4fd, 0x474eb7d34d33f4c2, 0x02b429e8e678fbf0,
      0x8b7f1aa8024dd851, 0x2ce4c9e0955ad82b, 0xfada3a22b3823898, 0x0dbe8d1c6eb78343, 0x4ed73afd3303e29b,
      0x0dbe8d1c6eb78343, 0x4ed73afd3303e29b, 0x9cc5f91c98270831, 0x99b2c0f7f54c68ee, 0x9773be90682468f4,
      0x88dddcaf4a8d2343, 0x9e09b5d581fbce1e, 0x5028cec37dacb955, 0x5e7008e2334e9ae6, 0x0a399f4ef5beac59,
      0x5288646babea6a67}},
};

// The repeat comes before the pinned values, so a failure tells a run that varies from one that is
// steady but different.
TEST(VoruzizBomberHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VzBomberRun>(); };
    const auto tick = [](std::unique_ptr<VzBomberRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vz_bomber_digest, kVzBomberRunTicks);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vz_bomber_digest, kVzBomberRunTicks)));
    EXPECT_TRUE(test::matches_golden(kVzBomberGoldens, "VoruzizBomber", digests));
}

// The digests can't say whether the script still reaches what it is meant to cover. This test can:
// it needs every flying, aiming, firing and hiding state to turn up at least once.
TEST(VoruzizBomberHeadless, TheRunGoesFromHidingThroughItsStatesToItsDeath) {
    const auto run = std::make_unique<VzBomberRun>();
    for (uint64_t t = 0; t < kVzBomberRunTicks; ++t) run->tick(t);
    for (const uint8_t s : {vzbm_s::kHidden, vzbm_s::kFlyIn, vzbm_s::kFlyOut, vzbm_s::kHover, vzbm_s::kAim,
                            vzbm_s::kFire, vzbm_s::kRun})
        EXPECT_NE(std::find(run->states.begin(), run->states.end(), s), run->states.end()) << int(s);
    // The search starts at tick 900, when the hero leaves, because the drone is also hidden at the
    // very start and that would satisfy it at once.
    const auto hidden_again = std::find(run->states.begin() + 900, run->states.end(), vzbm_s::kHidden);
    EXPECT_NE(hidden_again, run->states.end()) << "hidden after the hero left";
    EXPECT_GE(run->states.back(), 128) << "destroyed";
    // At least one full series, a bomb for each of the five targets.
    EXPECT_GE(run->bombs, 5u);
    EXPECT_EQ(run->pieces, 2u);
}

}  // namespace
}  // namespace qz::game
