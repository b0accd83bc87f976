// The path gunship's missile: the short block, the flight and its trail
// draws, the snap to the target and the burst on the tick after it, the
// missile launched at its own muzzle (radius 0), the drop outside the
// positive octant, the held camera (hit beside it, its event kinds, fewer
// particles, no markers), the fire rounds by the distance from the camera,
// the rings' sizes, the markers' timers, the kind-25 dispatch and a
// headless run of a salvo.
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/path_enemy.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shock_rings_fake.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace pmf = path_enemy_missile_field;
namespace pmh = creature_host;

constexpr uint64_t kPgMissile = 1, kPgNear = 2, kPgMarker = 3;

// The context holds pointers to this rig's own routines and particles, so a rig must stay where it
// was built. The tests use it as a local or through a unique_ptr, and neither copies nor moves it.
struct PgMissileRig : test::UnitArena {
    test::RecordingShockRings rings;
    MobyRoutines routines;
    ParticleSystem particles;
    explicit PgMissileRig(bool with_particles = true) : UnitArena(4) {
        if (with_particles) run.install(ctx, &particles);
        // The context's routines are copied first, then the rings are replaced in the copy, and
        // only then is the context pointed at it. The other routines stay as they were.
        routines = moby_routines(ctx);
        routines.shock_rings = &rings;
        ctx.routines = &routines;
        hero_at(150, 150);
        // A fixed seed makes each draw repeatable from one rig to the next.
        ctx.seed = 0x6a11eu;
    }
    // A missile at the point flying with v toward the target.
    void missile(pmh::Vec4 at, pmh::Vec4 v, pmh::Vec4 target) {
        MobyRecord& m = moby(kPgMissile);
        m.class_id = kPathGunshipMissileClass;
        m.state = 0;
        // The whole block is replaced with zeros, so anything a test wants in it must be written
        // after missile() has run.
        m.pvars.assign(128, 0);
        m.position = pmh::words(at);
        pmh::set_pvar_vec(ctx.table, kPgMissile, pmf::kVelocity, v);
        pmh::set_pvar_vec(ctx.table, kPgMissile, pmf::kTarget, target);
        // The radius is the length of the velocity's first three lanes, that is, one tick's
        // travel; the fourth is left out. A velocity of (2, 0, 0, 0.5) gives 2, and a zero
        // velocity gives 0.
        pmh::set_pvar_f32(ctx.table, kPgMissile, pmf::kRadius, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        // Each marker entry starts as all ones. A test that wants a marker writes its slot over
        // one of them afterwards.
        for (uint64_t at_k : pmf::kMarkers) pvar_write_u32(ctx.table, kPgMissile, at_k, 0xffffffffu);
    }
    uint64_t count(uint8_t type) { return game().particle_types.counts[type]; }
    void update() { path_enemy_missile_update(ctx, kPgMissile); }
};

TEST(PathGunshipMissile, AShortBlockFreezesIt) {
    PgMissileRig r;
    r.missile({110, 110, 20, 1}, {1, 0, 0, 0}, {130, 110, 20, 0});
    // The block is cut only after missile() has filled it, so the velocity is set and the length
    // alone keeps the missile still. Three updates then neither move it nor draw a trail.
    r.moby(kPgMissile).pvars.resize(59);
    const Ps2Vec before = r.moby(kPgMissile).position;
    for (int k = 0; k < 3; ++k) r.update();
    EXPECT_EQ(r.moby(kPgMissile).position, before);
    EXPECT_EQ(r.count(4), 0u);
}

TEST(PathGunshipMissile, ItFliesTrailingFourRoundsOrTwoWithTheCameraHeld) {
    for (const uint8_t hold : {0, 1}) {
        // No particle system is installed, so each particle costs exactly one step of the seed and
        // the steps can be counted. A round makes two particles: 11 + 2 = 13 steps, which is 52
        // for four rounds and 26 for two.
        PgMissileRig r(false);
        r.game().camera_hold = hold;
        r.missile({110, 110, 20, 1}, {1, 0, 0.5f, 0}, {150, 110, 40, 0});
        const uint32_t seed = r.ctx.seed;
        r.update();
        // The position moves by the full velocity in one tick: 110 + 1 and 20 + 0.5. The fourth
        // lane keeps its 1 because the velocity's is 0.
        EXPECT_EQ(pmh::vec(r.moby(kPgMissile).position), (pmh::Vec4{111, 110, 20.5f, 1}));
        EXPECT_EQ(r.moby(kPgMissile).state, 0);
        const uint32_t rounds = hold != 0 ? 2 : 4;
        EXPECT_EQ(r.count(4), 2u * rounds);
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 13u * rounds) << "eleven draws a round, a step a particle";
        EXPECT_TRUE(r.rings.calls.empty());
    }
}

TEST(PathGunshipMissile, ItSnapsToTheTargetThenBurstsOnTheNextTick) {
    PgMissileRig r;
    r.ctx.view_position = pmh::point(150, 150, 8, 1);
    // At 1 a tick, x goes from 110 to 111, which is 1.5 short of the target and not within the
    // radius of 1. The next step reaches 112, only 0.5 short, so the missile is put on the target
    // and its state becomes 1. The third update bursts it.
    r.missile({110, 110, 20, 1}, {1, 0, 0, 0}, {112.5f, 110, 20, 0});
    r.update();
    EXPECT_EQ(r.moby(kPgMissile).state, 0) << "1.5 away with a radius of 1";
    r.update();
    EXPECT_EQ(r.moby(kPgMissile).state, 1);
    // The snap takes all four lanes of the target, so the fourth drops from 1 to 0 along with the
    // move to 112.5.
    EXPECT_EQ(pmh::vec(r.moby(kPgMissile).position), (pmh::Vec4{112.5f, 110, 20, 0}));
    EXPECT_FALSE(r.gone(kPgMissile));
    EXPECT_TRUE(r.rings.calls.empty());
    r.update();
    ASSERT_TRUE(r.gone(kPgMissile));
    ASSERT_EQ(r.rings.calls.size(), 1u) << "about 58 from the camera: one call";
    EXPECT_EQ(r.rings.calls[0].size_a, 32.0f);
    EXPECT_EQ(r.rings.calls[0].size_b, 16.0f);
    EXPECT_EQ(r.rings.calls[0].record.moby, kPgMissile);
    // The burst's drift is the flight velocity times -0.55, so it goes back the way the missile
    // came: 1 along x becomes -0.55. The velocity must therefore still be in the block when the
    // burst runs.
    EXPECT_EQ(pmh::vec(r.rings.calls[0].record.velocity), (pmh::Vec4{-0.55f, 0, 0, 0}));
    EXPECT_EQ(r.count(15), 40u) << "the debris";
    EXPECT_EQ(r.count(8), 5u) << "the smoke";
    EXPECT_EQ(r.count(11), 10u) << "five fire rounds of two";
}

TEST(PathGunshipMissile, AMissileLaunchedAtItsMuzzleStillBursts) {
    // Arrival needs a distance strictly below the radius, with 0 against 0 accepted as well.
    // Without that case a missile with no velocity, whose radius is 0, would sit on its target and
    // never burst.
    EXPECT_TRUE(path_enemy_missile_arrived(0.0f, 0.0f));
    EXPECT_FALSE(path_enemy_missile_arrived(0.1f, 0.0f));
    EXPECT_FALSE(path_enemy_missile_arrived(1.0f, 1.0f));
    EXPECT_TRUE(path_enemy_missile_arrived(0.99f, 1.0f));
    PgMissileRig r;
    // The target equals the start and the velocity is zero, so the first update arrives at once
    // and the second bursts and frees the slot. Several tests below use this set-up to get a burst
    // at a known point in two updates.
    r.missile({110, 110, 20, 0}, {0, 0, 0, 0}, {110, 110, 20, 0});
    r.update();
    EXPECT_EQ(r.moby(kPgMissile).state, 1);
    r.update();
    EXPECT_TRUE(r.gone(kPgMissile)) << "its slot freed";
}

TEST(PathGunshipMissile, LeavingThePositiveOctantDropsItWithoutABurst) {
    PgMissileRig r;
    // One step takes x from 0.5 to -0.5. The target is far off at -30, so arrival plays no part,
    // and the slot is freed in that same update with no rings and no debris.
    r.missile({0.5f, 110, 20, 1}, {-1, 0, 0, 0}, {-30, 110, 20, 0});
    r.update();
    EXPECT_TRUE(r.gone(kPgMissile));
    EXPECT_TRUE(r.rings.calls.empty());
    EXPECT_EQ(r.count(15), 0u);
}

TEST(PathGunshipMissile, WithTheCameraHeldItHitsBesideItAndNamesTheKind) {
    struct Case {
        uint16_t near_class;
        float near_distance;
        int32_t event;
        bool hit;
    };
    // The event number needs both the class and a hit: class 710 half a unit away gives 2, class
    // 600 at the same place gives 1, and class 710 three units away is not hit and gives 1 again.
    for (const Case& c : {Case{710, 0.5f, 2, true}, Case{600, 0.5f, 1, true}, Case{710, 3.0f, 1, false}}) {
        PgMissileRig r;
        r.game().camera_hold = 1;
        r.ctx.view_position = pmh::point(150, 150, 8, 1);
        r.moby(kPgNear).class_id = c.near_class;
        r.moby(kPgNear).state = 1;
        r.stand(kPgNear, 110 + c.near_distance, 110, 8);
        r.missile({110, 110, 8, 0}, {0, 0, 0, 0}, {110, 110, 8, 0});
        r.update();
        // The events are counted between the arriving update and the bursting one, so the check
        // below proves that the burst itself adds exactly one.
        const size_t events = r.game().moby_events.size();
        r.update();
        ASSERT_TRUE(r.gone(kPgMissile));
        ASSERT_EQ(r.game().moby_events.size(), events + 1);
        EXPECT_EQ(r.game().moby_events.back().sound, c.event) << c.near_class << " " << c.near_distance;
        // The damage entry is looked up on the neighbour after the missile has gone; the record
        // outlives the slot of the moby that dealt it. No entry means the neighbour was not
        // reached.
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kPgNear);
        EXPECT_EQ(e.has_value(), c.hit);
        if (e) {
            EXPECT_EQ(r.game().damage_table.records.at(*e).hit_kind, 0x00810001);
        }
        EXPECT_EQ(r.count(15), 10u) << "fewer debris";
        ASSERT_EQ(r.rings.calls.size(), 1u);
        // With the camera held both ring sizes are half of the 32 and 16 seen with it free, and
        // the debris falls from 40 to 10.
        EXPECT_EQ(r.rings.calls[0].size_a, 16.0f);
        EXPECT_EQ(r.rings.calls[0].size_b, 8.0f);
    }
}

TEST(PathGunshipMissile, FireRoundsByTheDistanceFromTheCamera) {
    struct Case {
        uint8_t hold;
        float distance;
        uint64_t type11;
        size_t ring_calls;
    };
    // The type 11 counts are two a round. They fit one round for each full two units of distance,
    // up to five rounds with the camera free and two with it held: 5.5 gives 2 rounds and 4
    // particles, 9.9 gives 4 and 8, and 10 gives 5 and 10. The last row is also the one far enough
    // away for a second ring call.
    const Case cases[] = {{0, 1.9f, 0, 1}, {0, 2.0f, 2, 1},  {0, 5.5f, 4, 1},   {0, 9.9f, 8, 1},
                          {0, 10.0f, 10, 1}, {1, 3.9f, 2, 1}, {1, 40.0f, 4, 1}, {0, 100.5f, 10, 2}};
    for (const Case& c : cases) {
        PgMissileRig r;
        r.game().camera_hold = c.hold;
        // The camera sits at the missile's own y and z, so the distance is simply the offset along
        // x. 110 + 2 and 110 + 10 are exact in a float, which keeps those two rows right on their
        // limits.
        r.ctx.view_position = pmh::point(110 + c.distance, 110, 20, 1);
        r.missile({110, 110, 20, 0}, {0, 0, 0, 0}, {110, 110, 20, 0});
        r.update();
        r.update();
        EXPECT_EQ(r.count(11), c.type11) << int(c.hold) << " " << c.distance;
        ASSERT_EQ(r.rings.calls.size(), c.ring_calls) << c.distance;
        // The tolerance covers the rounding of adding a distance such as 1.9 to 110 and taking it
        // off again.
        EXPECT_NEAR(r.rings.calls[0].record.distance, c.distance, 1e-4f);
        if (c.ring_calls == 2) {
            EXPECT_EQ(r.rings.calls[1].size_a, 30.0f);
            EXPECT_EQ(r.rings.calls[1].size_b, 15.0f);
        }
    }
}

TEST(PathGunshipMissile, TheBurstSetsTheTimersOfReadyMarkersWithHeroAndCameraInTheirCuboid) {
    struct Case {
        uint32_t timer;
        uint16_t busy;
        float hero_x;
        bool set;
    };
    // The first row meets every condition, and each later row breaks just one: a timer still
    // running at 5, the busy field set, and the hero at x 120 instead of 140. In those three the
    // timer must keep the value it had.
    for (const Case& c : {Case{0, 0, 140, true}, Case{5, 0, 140, false}, Case{0, 1, 140, false},
                          Case{0, 0, 120, false}}) {
        PgMissileRig r;
        r.hero_at(c.hero_x, 140, 8);
        r.ctx.view_position = pmh::point(140.5f, 140, 8, 1);
        MobyRecord& k = r.moby(kPgMarker);
        k.class_id = kMissileMarkerClass;
        k.state = 1;
        k.pvars.assign(16, 0);
        // The marker's block has its timer in the word at 0, a 16-bit busy field at 4 and the
        // number of its cuboid in the word at 8.
        pvar_write_u32(r.ctx.table, kPgMarker, 0, c.timer);
        pvar_write_u16(r.ctx.table, kPgMarker, 4, c.busy);
        pvar_write_u32(r.ctx.table, kPgMarker, 8, test::kUnitCuboidA);
        r.missile({110, 110, 20, 0}, {0, 0, 0, 0}, {110, 110, 20, 0});
        // This must follow missile(), which fills the entries with all ones. The second entry is
        // used while the first stays all ones, so the burst has to look past an unused entry.
        pvar_write_u32(r.ctx.table, kPgMissile, pmf::kMarkers[1], kPgMarker);
        r.update();
        r.update();
        const uint32_t timer = pvar_read_u32(r.ctx.table, kPgMarker, 0);
        if (c.set) {
            // Only the range is checked, 60 to 180 with both ends allowed, so the test does not
            // depend on which value the seed leads to.
            EXPECT_GE(timer, 60u);
            EXPECT_LE(timer, 180u);
        } else {
            EXPECT_EQ(timer, c.timer) << c.busy << " " << c.hero_x;
        }
    }
}

// The particles' figures from the draws' ranges, with the camera free and held.
TEST(PathGunshipMissile, TheTrailAndBurstParticlesStayInTheirRanges) {
    for (const uint8_t hold : {0, 1}) {
        PgMissileRig r;
        r.game().camera_hold = hold;
        r.ctx.view_position = pmh::point(140, 110, 20, 1);
        const pmh::Vec4 v{2, 0, 0, 0.5f};
        // The target is 3 away and the radius is 2. One step reaches x 112, which is within 1 of
        // the target, so the first update both leaves a trail and arrives, and the second bursts.
        r.missile({110, 110, 20, 1}, v, {113, 110, 20, 0});
        r.update();
        // Lives are divided by this number, 2 with the camera free and 4 with it held. The limits
        // use the same whole-number division: a life of 30 to 45 becomes 15 to 22 when free and 7
        // to 11 when held.
        const int32_t l = 2 * hold + 2;
        ASSERT_EQ(r.run.particles.type04.size(), hold != 0 ? 4u : 8u);
        for (size_t k = 0; k < r.run.particles.type04.size(); ++k) {
            const Type04Params& q = r.run.particles.type04[k];
            // Each trail round makes two particles of different ranges in a fixed order, so even
            // indices are the small short-lived ones and odd indices the large ones.
            const bool first = k % 2 == 0;
            const int32_t size = q.growth;
            const int32_t lo = first ? 80 : 200, hi = first ? 140 : 300;
            // The size is shifted right by one with the camera free and by two with it held. The
            // small particle's 80 to 140 becomes 40 to 70 or 20 to 35, and the large one's 200 to
            // 300 becomes 100 to 150 or 50 to 75.
            EXPECT_GE(size, lo >> (hold + 1));
            EXPECT_LE(size, hi >> (hold + 1));
            EXPECT_EQ(q.start_size, 80);
            EXPECT_GE(q.frames, (first ? 30 : 60) / l);
            EXPECT_LE(q.frames, (first ? 45 : 120) / l);
            // Between the new position (112, 110, 20) and one more step along v.
            EXPECT_GE(pmh::f(q.position.x), 112.0f);
            EXPECT_LT(pmh::f(q.position.x), 114.0f);
            EXPECT_EQ(pmh::f(q.position.w), 1.5f + 0.5f) << "the new w plus the velocity's";
            const float jx = pmh::f(q.velocity.x), jy = pmh::f(q.velocity.y), jz = pmh::f(q.velocity.z);
            // The jitter (0.5 to 1 sixtieths) plus the pull back along -x.
            const float back = std::sqrt((jx + 0.01f) * (jx + 0.01f) + jy * jy + jz * jz);
            EXPECT_LT(back, 1.0f / 60.0f + 0.01f);
            EXPECT_EQ(pmh::f(q.velocity.w), 0.5f);
        }
        r.update();
        ASSERT_TRUE(r.gone(kPgMissile));
        // The debris comes as raw words, so the expected size is compared as the bits of a float.
        // The held size is a fifth of the free one.
        const uint32_t debris_size = std::bit_cast<uint32_t>(hold != 0 ? 21000.0f : 105000.0f);
        ASSERT_EQ(r.run.particles.type15.size(), hold != 0 ? 10u : 40u);
        // The speeds are 10 to 40 divided by 60, about 0.17 to 0.67 a tick. With the camera held
        // they are scaled by 0.2, about 0.03 to 0.13.
        const float top = (hold != 0 ? 0.2f : 1.0f) * 40.0f / 60.0f, bottom = (hold != 0 ? 0.2f : 1.0f) * 10.0f / 60.0f;
        for (const ParticleWords& w : r.run.particles.type15) {
            EXPECT_EQ(w[8], debris_size);
            EXPECT_EQ(w[9], 0x4F007FFFu);
            EXPECT_EQ(w[14], 1u);
            const int32_t life = std::bit_cast<int32_t>(w[11]);
            EXPECT_GE(life, 90 / l);
            EXPECT_LE(life, 150 / l);
            // Less the drift of -0.55 v.
            const float x = std::bit_cast<float>(w[4]) + 1.1f, y = std::bit_cast<float>(w[5]),
                        z = std::bit_cast<float>(w[6]);
            const float speed = std::sqrt(x * x + y * y + z * z);
            // The drift of -1.1 (0.55 times the speed of 2) has been added back to x, so what
            // remains is the random part alone. The small factors on both limits allow for
            // rounding in that sum and in the root.
            EXPECT_GE(speed, bottom * 0.999f);
            EXPECT_LT(speed, top * 1.001f);
        }
        // Tells whether a colour is one of the entries in the given row of the fire table. The
        // first colour of a particle must come from row 0 and the second from row 1.
        const auto in_row = [](uint32_t c, uint64_t row) {
            return std::find(kFireColours[row].begin(), kFireColours[row].end(), c) != kFireColours[row].end();
        };
        for (const auto& q : r.run.particles.type08) {
            EXPECT_TRUE(in_row(q.colour_a, 0) && in_row(q.colour_b, 1)) << std::hex << q.colour_a << " " << q.colour_b;
            EXPECT_GE(q.frames, 15 / l);
            EXPECT_LE(q.frames, 20 / l);
        }
        for (const auto& q : r.run.particles.type11) {
            EXPECT_EQ(q.ints[5], 8);
            // Type 11 particles come in two sorts, told apart by this value in the first word.
            // Those that carry it have no colours from the table and live 30 to 40 before the
            // division; the others live 60 to 90.
            if (q.ints[0] != 0x7FFFFFFF) {
                EXPECT_TRUE(in_row(static_cast<uint32_t>(q.ints[0]), 0) && in_row(static_cast<uint32_t>(q.ints[1]), 1));
            }
            EXPECT_GE(q.ints[3], (q.ints[0] == 0x7FFFFFFF ? 30 : 60) / l);
            EXPECT_LE(q.ints[3], (q.ints[0] == 0x7FFFFFFF ? 40 : 90) / l);
        }
    }
}

TEST(PathGunshipMissile, KindTwentyFiveRunsTheMissile) {
    // The addresses are compared, so this checks only the table's entry and runs no missile.
    EXPECT_EQ(default_dispatch_table().kinds.at(25), &path_enemy_missile_update);
}

// ---- A headless run --------------------------------------------------------------------------

// A missile every 20 ticks from (100, 100, 30) at one of three points on
// the floor, at 1.5 a tick; the camera held from tick 100 to 160.
// With `game_rings` the explosions' shells stand up instead of the
// recording rings.
struct MissileSalvo : PgMissileRig {
    // Slots are added at launch and never taken out, so the loop that updates them has to check
    // what each one holds now.
    std::vector<uint64_t> flying;
    explicit MissileSalvo(bool game_rings = false) {
        // The context points at this rig's routines, so clearing the pointer here is enough to
        // switch rings after the base has been built.
        if (game_rings) routines.shock_rings = nullptr;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        game().camera_hold = t >= 100 && t < 160 ? 1 : 0;
        // The camera slides along y from 120 to 124.9 and jumps back every 50 ticks, so the bursts
        // are seen from varying distances.
        ctx.view_position = pmh::point(120, 120 + 0.1f * static_cast<float>(t % 50), 12, 1);
        if (t % 20 == 0) {
            const SlotSpawn s = spawn_moby(ctx, kPathGunshipMissileClass);
            if (s.taken) {
                const uint64_t m = s.slot;
                // The three targets come in turn: k of 0, 1 and 2 gives (110, 120), (118, 114) and
                // (126, 108), all at height 8.
                const float k = static_cast<float>((t / 20) % 3);
                const pmh::Vec4 from{100, 100, 30, 0}, to{110 + 8 * k, 120 - 6 * k, 8, 0};
                const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
                const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
                moby(m).pvars.assign(128, 0);
                moby(m).position = pmh::words(from);
                pmh::set_pvar_vec(ctx.table, m, pmf::kVelocity, {dx / l * 1.5f, dy / l * 1.5f, dz / l * 1.5f, 0});
                pmh::set_pvar_vec(ctx.table, m, pmf::kTarget, to);
                // The radius equals the speed. A missile closing in by 1.5 a tick always has one
                // tick on which less than 1.5 is left, so it cannot step over its target.
                pmh::set_pvar_f32(ctx.table, m, pmf::kRadius, 1.5f);
                flying.push_back(m);
            }
        }
        // A slot may have been freed since its launch, or taken by a moby of another class such as
        // a blast shell. Both are passed over, and the fixed order of the walk keeps the draws
        // repeatable.
        for (uint64_t m : flying)
            if (!gone(m) && moby(m).class_id == kPathGunshipMissileClass) path_enemy_missile_update(ctx, m);
    }
};

// The name and the 240 ticks have to agree with the run in the test below. A change to the order
// of the draws, or to what the digest adds, changes these values.
const test::GoldenDigests kPathMissileGoldens[] = {
    {"MissileSalvo", 240, 0x9c203112e95871d3,
     {0x86fafad588f32324, 0x07d8c44f598268c8, 0xc559eb29d885aa3a, 0x3b6b3193c719be14, 0x52688b257a5b832a}},
};

TEST(PathGunshipMissileHeadless, ASalvoRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<MissileSalvo>(); };
    auto tick = [](std::unique_ptr<MissileSalvo>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<MissileSalvo>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.pvars, m.state, m.class_id);
        }
        // The seed is in the digest, so one draw more or less shows up even when no moby has moved
        // differently.
        d.add(v->ctx.seed, v->game().moby_events.size(), v->rings.calls.size());
        for (const auto& [type, n] : v->game().particle_types.counts) d.add(type, n);
    };
    const auto digests = test::run_headless(build, tick, digest, 240);
    // A second run on a fresh rig must give the same digests. This separates a run that is not
    // repeatable from one that is repeatable but no longer agrees with the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 240)));
    EXPECT_TRUE(test::matches_golden(kPathMissileGoldens, "MissileSalvo", digests));
    MissileSalvo v;
    for (uint64_t t = 0; t < 240; ++t) v.tick(t);
    EXPECT_GE(v.rings.calls.size(), 10u) << "the missiles burst";
    uint64_t held = 0;
    // A second size of 8 marks a burst with the camera held; with it free the sizes are 16, or 15
    // for the second call of a distant burst.
    for (const test::ShockRingsCall& c : v.rings.calls) held += c.size_b == 8.0f ? 1 : 0;
    EXPECT_GE(held, 2u) << "some while the camera is held";
}

// The same salvo with the game's rings: the blast shells each burst raises
// are in the digests.
const test::GoldenDigests kPathMissileRingGoldens[] = {
    {"MissileSalvoRings", 240, 0x47df82b65868f2a4,
     {0x25198d0d6a5ae5ed, 0x65f5b390de5951cf, 0xe612b08396e7b408, 0xbeb79771fbf54f03, 0x65d86abeccd97908}},
};

TEST(PathGunshipMissileHeadless, TheSalvosRingsRunRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<MissileSalvo>(true); };
    auto tick = [](std::unique_ptr<MissileSalvo>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<MissileSalvo>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            // The colour is added here on top of the fields used for the recording rings, so the
            // look of the shells is pinned too. The count of ring calls is left out because
            // nothing is recorded in this run.
            d.add(m.position, m.pvars, m.state, m.class_id, m.colour);
        }
        d.add(v->ctx.seed, v->game().moby_events.size());
        for (const auto& [type, n] : v->game().particle_types.counts) d.add(type, n);
    };
    const auto digests = test::run_headless(build, tick, digest, 240);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 240)));
    EXPECT_TRUE(test::matches_golden(kPathMissileRingGoldens, "MissileSalvoRings", digests));
    MissileSalvo v(true);
    uint64_t shells = 0;
    for (uint64_t t = 0; t < 240; ++t) {
        // The live slots are noted before the tick, so a shell is counted once, on the tick in
        // which its slot goes from free to taken.
        const std::vector<bool> before = v.live();
        v.tick(t);
        for (uint64_t s = 0; s < v.ctx.table.size(); ++s)
            shells += !before[s] && !v.gone(s) && v.moby(s).class_id == kBlastShellClass ? 1 : 0;
    }
    // Nothing may reach the recorder, which shows that clearing the pointer really sent the bursts
    // to the game's own rings.
    EXPECT_TRUE(v.rings.calls.empty());
    EXPECT_GE(shells, 20u) << "two shells or more a burst";
}

}  // namespace
}  // namespace qz::game
