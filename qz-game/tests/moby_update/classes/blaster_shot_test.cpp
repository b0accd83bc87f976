// The Roridev's shot: the launch (its block, its rotation, its target point
// with and without an aim block, the glow and the seventeen trail requests
// against a plain model, the wall at the muzzle, a failed spawn); the flight
// (35 moves at range 0, no turn in the first two ticks, the turn law against
// a plain model, a target too near the origin to count); the end checks;
// the surfaces and ricochet levels; a moby hit filing its damage; the trail
// sprites linked, laid out and freed; the gun's seam; a pinned headless run.
#include "qz-game/src/moby_update/classes/blaster_shot.hpp"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/fx/hero_fx_drain.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type27.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace sf = shot_field;
using V3 = std::array<float, 3>;
// The shot keeps its pitch in rotation.y less a quarter turn. The tests take this off when they
// set a pitch and add it back when they read one.
constexpr float kHalfPi = 1.5707964f;

float pf(const MobyArray& t, uint64_t row, uint64_t o) { return pvar_read_word(t, row, o).to_host(); }
// Reads a signed word of the block; it is not the number pi.
int32_t pi(const MobyArray& t, uint64_t row, uint64_t o) { return std::bit_cast<int32_t>(pvar_read_u32(t, row, o)); }
int16_t ps16(const MobyArray& t, uint64_t row, uint64_t o) { return std::bit_cast<int16_t>(pvar_read_u16(t, row, o)); }
V3 pos(const MobyRecord& m) { return {m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()}; }
Ps2Vec wv(float x, float y, float z) { return test::vec(x, y, z); }

// Puts the word together from single bytes, lowest first, so the offset needs no alignment and the
// result does not depend on the host's byte order.
uint32_t img_u32(const ImageRequest& r, uint64_t o) {
    return uint32_t{r.bytes[o]} | uint32_t{r.bytes[o + 1]} << 8 | uint32_t{r.bytes[o + 2]} << 16 |
           uint32_t{r.bytes[o + 3]} << 24;
}
float img_f(const ImageRequest& r, uint64_t o) { return Ps2Float::from_bits(img_u32(r, o)).to_host(); }
uint64_t img_u64(const ImageRequest& r, uint64_t o) { return uint64_t{img_u32(r, o)} | uint64_t{img_u32(r, o + 4)} << 32; }

// ---- The launch ------------------------------------------------------------------

// Spawns into the table's first free dynamic slot; the segment query answers
// what the test sets; a release marks its row removed.
test::RecordingGameServices shot_services() {
    test::RecordingGameServices game;
    game.spawn_rule = test::spawn_into_slots;
    game.despawn_rule = test::release_rows_to(moby_state::kRemoved);
    return game;
}

// The hero is row 0 and the first free dynamic row is 2, which is where a launched shot lands. The
// hero's state and colours are set so that the test can see them arrive on the shot.
struct LaunchRig {
    HeroRecord hero;
    MobyArray mobys = test::synthetic_moby_table(2, 4);
    test::RecordingGameServices game = shot_services();
    ItemTickInfo tick;
    uint32_t seed = 0x1234567u;
    LaunchRig() {
        tick.env.hero_row = 0;
        tick.frame = 50;
        mobys[0].state = 1;
        mobys[0].colour = {1, 2, 3, 4};
        mobys[0].colour_override = 0xAABBCCDDu;
    }
    // The flight angles differ from the aim angles, and the muzzle lies half a unit behind the
    // spawn point, so fields that were mixed up would show in the results.
    static ShotLaunch basic() {
        ShotLaunch l;
        l.yaw = 0.5f;
        l.pitch = 0.2f;
        l.aim_yaw = 0.4f;
        l.aim_pitch = 0.1f;
        l.spawn = {100, 100, 10};
        l.muzzle = {99.5f, 100, 10};
        return l;
    }
    int32_t launch(const ShotLaunch& l) { return blaster_shot_launch(hero, mobys, tick, game, seed, l); }
    const ImageRequest& request(size_t i) { return *hero.effect_requests.at(i).as<ImageRequest>(); }
};

TEST(BlasterShotLaunch, WritesTheBlockTheRotationAndTheRecord) {
    struct Case {
        uint8_t range;
        int16_t ticks;
    };
    // The life is 35 ticks plus 10 for each range level: level 3 gives 65. Both the remaining and
    // the total ticks start at that number.
    for (const Case c : {Case{0, 35}, Case{1, 45}, Case{3, 65}}) {
        LaunchRig r;
        ShotLaunch l = LaunchRig::basic();
        l.range_level = c.range;
        ASSERT_EQ(r.launch(l), 1);
        const uint64_t row = 2;  // the first dynamic slot
        const MobyRecord& m = r.mobys[row];
        EXPECT_EQ(m.class_id, kBlasterShotClass);
        ASSERT_EQ(m.pvars.size(), sf::kSize);
        EXPECT_EQ(ps16(r.mobys, row, sf::kTicksLeft), c.ticks);
        EXPECT_EQ(ps16(r.mobys, row, sf::kTicksTotal), c.ticks);
        // The firer is row 0, yet the field holds 1.
        EXPECT_EQ(pi(r.mobys, row, sf::kFirer), 1);
        EXPECT_EQ(pi(r.mobys, row, sf::kBounces), 0);
        EXPECT_EQ(pf(r.mobys, row, sf::kAimYaw), 0.4f);
        EXPECT_EQ(pf(r.mobys, row, sf::kAimPitch), 0.1f);
        // Without a lock the first six words stay zero. The words at 0, 4 and 8 are the target
        // point, and a zero point stands for no target in flight.
        for (uint64_t o = 0; o < 24; o += 4) EXPECT_EQ(pf(r.mobys, row, o), 0.0f) << o;
        EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
        EXPECT_EQ(m.rotation.y.to_host(), 0.2f - kHalfPi);
        EXPECT_EQ(m.rotation.z.to_host(), 0.5f);
        EXPECT_EQ(pos(m), (V3{100, 100, 10}));
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(m.colour_override, 0xAABBCCDDu);
        EXPECT_EQ(m.activation_distance, 127);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.spawn_mark, 127) << "its view radius";
        // The wall check runs from the muzzle to the spawn point.
        ASSERT_EQ(r.game.count('s'), 1u);
        EXPECT_EQ(r.game.of_kind('s').at(0).from.x.to_host(), 99.5f);
        EXPECT_EQ(r.game.of_kind('s').at(0).to.x.to_host(), 100.0f);
    }
}

TEST(BlasterShotLaunch, APitchPastTheWrapIsStoredWrapped) {
    LaunchRig r;
    ShotLaunch l = LaunchRig::basic();
    l.pitch = -2.0f;  // -2 - pi/2 is below -pi
    ASSERT_EQ(r.launch(l), 1);
    // -2 - 1.5708 = -3.5708 lies below minus pi, so a full turn is added and about 2.7124 is
    // stored. The next check catches a value left unwrapped, which would be negative.
    EXPECT_EQ(r.mobys[2].rotation.y.to_host(), wrap_angle(-2.0f - kHalfPi));
    EXPECT_GT(r.mobys[2].rotation.y.to_host(), 0.0f);
}

TEST(BlasterShotLaunch, TargetPointFromTheLock) {
    struct Case {
        const char* name;
        bool has_target;
        uint64_t target;
        uint16_t flags;
        uint32_t block_offset;  // the aim block's offset, 0 for none
        size_t block_size;
        V3 want;
    };
    // The target stands at a height of 9. A plain lock aims at 9 + 0.5 = 9.5; an aim block
    // replaces the half by its own height, 9 + 2.25 = 11.25. The block counts only with flag 0x20
    // set, an offset other than 0 and twenty bytes inside the target's data: 20 + 20 = 40 just
    // fits, 24 + 20 = 44 does not.
    const Case cases[] = {
        {"no lock", false, 1, 0, 0, 0, {0, 0, 0}},
        {"plain target: half a unit up", true, 1, 0, 0, 0, {110, 104, 9.5f}},
        {"aim block: its height", true, 1, 0x20, 8, 40, {110, 104, 11.25f}},
        {"aim block flag without a block", true, 1, 0x20, 0, 40, {110, 104, 9.5f}},
        {"aim block past the end", true, 1, 0x20, 24, 40, {110, 104, 9.5f}},
        {"aim block just inside", true, 1, 0x20, 20, 40, {110, 104, 11.25f}},
        {"aim block past 256 bytes", true, 1, 0x20, 0x108, 0x120, {110, 104, 11.25f}},
        {"block without the flag", true, 1, 0, 8, 40, {110, 104, 9.5f}},
        {"lock past the table", true, 99, 0, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        LaunchRig r;
        MobyRecord& t = r.mobys[1];
        t.state = 1;
        t.position = wv(110, 104, 9);
        t.flags = c.flags;
        t.pvars.assign(c.block_size, 0);
        if (c.block_size > 0) {
            // The first word of the target's data holds the block's offset, and the height lies 16
            // bytes into the block. The height is also written in cases that must ignore it, so a
            // wrong read gives 11.25 and not a chance match.
            pvar_write_u32(r.mobys, 1, 0, c.block_offset);
            if (c.block_offset + 20 <= c.block_size)
                pvar_write_f32(r.mobys, 1, c.block_offset + 16, Ps2Float::from_host(2.25f));
        }
        ShotLaunch l = LaunchRig::basic();
        l.has_target = c.has_target;
        l.target = c.target;
        ASSERT_EQ(r.launch(l), 1) << c.name;
        // The lock on row 99 is past the table's end. It is dropped and the shot still launches,
        // with a zero target point.
        EXPECT_EQ((V3{pf(r.mobys, 2, 0), pf(r.mobys, 2, 4), pf(r.mobys, 2, 8)}), c.want) << c.name;
    }
}

// The trail requests as a plain model builds them from the seed.
struct PlainTrail {
    float a, size;
    uint32_t colour;
    int32_t wobble, flag;
    uint8_t spin;
};
// The order of the draws is part of the contract, as one seed runs through all seventeen sprites.
// The number varies: when the first one-in-thirty check hits, the second draw is not made, and
// every later sprite shifts by a step.
PlainTrail plain_trail(int i, uint32_t& seed) {
    PlainTrail p{};
    p.a = rand_float_host(seed, 20000.0f, 40000.0f);
    seed = rand_step(seed);
    p.spin = static_cast<uint8_t>(28 + ((seed >> 16) & 7));
    seed = rand_step(seed);
    // The remainder runs from 0 to 11, so the wobble lies between -6 and 5.
    p.wobble = static_cast<int32_t>(((seed >> 16) & 0x7fff) % 12) - 6;
    seed = rand_step(seed);
    if (((seed >> 16) & 0x7fff) % 30 == 0) {
        p.flag = -40;
    } else {
        seed = rand_step(seed);
        p.flag = ((seed >> 16) & 0x7fff) % 30 == 0 ? -1 : 0;
    }
    const float z = rand_float_host(seed, 30000.0f, 50000.0f);
    const double t = i / 16.0;
    // The curve runs from 0 at the head to 1 at the tail, fast at first: at i = 8 it is 1.25 +
    // 0.0625 - 0.5 = 0.8125. The size goes from the drawn z to 16000 along it and the alpha from
    // 128 to 64, so sprite 8 has an alpha of 76.
    const double c = 2.5 * t + 0.5 * t * t * t - 2.0 * t * t;  // exact for sixteenths
    p.size = static_cast<float>(c) * (16000.0f - z) + z;
    p.colour = (static_cast<uint32_t>(128.0 - 64.0 * c) << 24) | 0xffffffu;
    return p;
}

TEST(BlasterShotLaunch, QueuesTheGlowThenSeventeenTrailSprites) {
    // Several seeds are tried because the number of draws per sprite depends on the values drawn.
    for (const uint32_t start : {0x1234567u, 0x9u, 0xdeadbeefu, 0x7fff0000u}) {
        LaunchRig r;
        r.seed = start;
        ShotLaunch l = LaunchRig::basic();
        l.range_level = 2;
        ASSERT_EQ(r.launch(l), 1);
        ASSERT_EQ(r.hero.effect_requests.size(), 18u);
        const ImageRequest& g = r.request(0);
        EXPECT_EQ(g.bytes[0], 10);
        EXPECT_EQ(img_f(g, 4), 200000.0f);
        EXPECT_EQ(img_u32(g, 8), 0x2f4f7f7fu);
        EXPECT_EQ(img_u32(g, 12), 55u);
        EXPECT_EQ((V3{img_f(g, 16), img_f(g, 20), img_f(g, 24)}), (V3{100, 100, 10}));
        EXPECT_EQ(img_u32(g, 28), start) << "the seed before the glow's step";
        EXPECT_EQ(img_u64(g, 32), 2u);
        // The glow stores the seed as it was and then steps it once, so the trail's draws begin
        // one step after the start.
        uint32_t model = rand_step(start);
        for (int i = 0; i < 17; ++i) {
            const ImageRequest& q = r.request(static_cast<size_t>(1 + i));
            const PlainTrail p = plain_trail(i, model);
            EXPECT_EQ(q.bytes[0], 11);
            EXPECT_EQ(q.bytes[1], i);
            EXPECT_EQ(img_f(q, 4), p.size) << i;
            EXPECT_EQ(img_u32(q, 8), p.colour) << i;
            EXPECT_EQ(img_u64(q, 16), 2u);
            EXPECT_EQ((V3{img_f(q, 24), img_f(q, 28), img_f(q, 32)}), (V3{100, 100, 10}));
            EXPECT_EQ(img_f(q, 40), p.a) << i;
            EXPECT_EQ(std::bit_cast<int32_t>(img_u32(q, 44)), p.wobble) << i;
            EXPECT_EQ(std::bit_cast<int32_t>(img_u32(q, 48)), p.flag) << i;
            EXPECT_EQ(q.bytes[52], p.spin) << i;
        }
        EXPECT_EQ(r.seed, model) << "the draws end where the model's do";
        // The head is the biggest and most opaque; the tail the faintest.
        EXPECT_EQ(img_u32(r.request(1), 8) >> 24, 128u);
        EXPECT_EQ(img_u32(r.request(17), 8) >> 24, 64u);
        EXPECT_EQ(img_f(r.request(17), 4), 16000.0f);
    }
}

TEST(BlasterShotLaunch, AFailedSpawnQueuesAndDrawsNothing) {
    LaunchRig r;
    // Without a spawn rule no row is handed out. The launch must find that out before it draws,
    // queues or queries the wall: the unchanged seed keeps all later random results the same.
    r.game.spawn_rule = nullptr;
    const uint32_t seed = r.seed;
    EXPECT_EQ(r.launch(LaunchRig::basic()), 0);
    EXPECT_TRUE(r.hero.effect_requests.empty());
    EXPECT_EQ(r.seed, seed);
    EXPECT_TRUE((r.game.count('s') == 0));
}

TEST(BlasterShotLaunch, AWallAtTheMuzzleBurstsTheShotThere) {
    struct Case {
        const char* name;
        bool services_hit;  // else the tick's own world is hit
    };
    // The wall may be reported by the services' segment query or found in the tick's own collision
    // world. Either one must lead to the same burst, so both cases share the checks below.
    for (const Case c : {Case{"the services' query", true}, Case{"the firer's world", false}}) {
        LaunchRig r;
        CollisionWorld world;
        if (c.services_hit) {
            r.game.line_answer.kind = kHitLevel;
            r.game.line_answer.point = wv(99.75f, 100, 10);
            r.game.line_answer.normal = wv(-3, 0, 0);
        } else {
            test::LevelBuilder b;
            // A wall across x = 99.75 facing -x.
            b.quad({24, 25, 2}, {99.75, 96, 8}, {99.75, 104, 8}, {99.75, 104, 12}, {99.75, 96, 12}, 2);
            // The same rectangle again with its corners in the opposite order.
            b.quad({24, 25, 2}, {99.75, 96, 12}, {99.75, 104, 12}, {99.75, 104, 8}, {99.75, 96, 8}, 2);
            world.level = b.build();
            r.tick.env.world = &world;
        }
        ShotLaunch l = LaunchRig::basic();
        l.pitch = kHalfPi;  // the stored pitch 0: the burst's base velocity runs along +x
        l.yaw = 0.0f;
        const uint32_t seed = r.seed;
        EXPECT_EQ(r.launch(l), 0) << c.name;
        // The shot's row was already taken when the wall was found, so it is given back and the
        // launch returns 0. The queue holds five sparks and three puffs, without the glow and
        // trail of a shot in flight.
        EXPECT_EQ(r.game.despawned_rows(), (std::vector<uint64_t>{2})) << c.name;
        ASSERT_EQ(r.hero.effect_requests.size(), 8u) << c.name;
        // Five sparks at the hit point, their speeds within [0.05, 0.1);
        // the shot's velocity, mirrored off the wall, points them back.
        for (size_t k = 0; k < 5; ++k) {
            const ImageRequest& s = r.request(k);
            EXPECT_EQ(s.bytes[0], 9);
            EXPECT_EQ(img_f(s, 4), 30000.0f);
            EXPECT_EQ(img_u32(s, 8), 0x7f2f4f6fu);
            const int32_t life = std::bit_cast<int32_t>(img_u32(s, 12));
            EXPECT_GE(life, 10);
            EXPECT_LE(life, 15);
            EXPECT_EQ(img_f(s, 16), 99.75f) << c.name;
            const V3 v{img_f(s, 32), img_f(s, 36), img_f(s, 40)};
            const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            EXPECT_GE(speed, 0.0499f);
            EXPECT_LT(speed, 0.1001f);
            EXPECT_LT(v[0], 0.0f) << "sent back off the wall";
        }
        // Three puffs, each as a plain model of its draws builds it.
        uint32_t model = rand_steps(seed, 5 * 6);
        for (size_t k = 5; k < 8; ++k) {
            const ImageRequest& p = r.request(k);
            // The alpha lies between 32 and 128: a remainder of 0 to 96, plus 32. The draw is
            // peeked at here and counted by the two steps on the next line, the second of which
            // gives the spin.
            const uint32_t alpha = ((rand_step(model) >> 16) & 0x7fff) % 97 + 32;
            model = rand_steps(model, 2);
            const int32_t spin = (model & 0x10000u) != 0 ? -1 : 1;
            const float growth = rand_float_host(model, 0.01f, 0.025f);
            // The puff carries the seed as it stands at this point. The five draws replayed from
            // it must be skipped here too, or the life and flip that follow would come from the
            // wrong steps.
            const uint32_t snapshot = model;
            model = rand_steps(model, 5);  // what the particle pass replays
            const int32_t life = static_cast<int32_t>(50 + ((rand_step(model) >> 16) & 0x7fff) % 31);
            model = rand_steps(model, 2);
            const uint8_t flip = (model & 0x10000u) != 0 ? 1 : 0;
            EXPECT_EQ(p.bytes[0], 12);
            EXPECT_EQ(p.bytes[1], alpha) << k;
            EXPECT_EQ(p.bytes[2], flip) << k;
            EXPECT_EQ((V3{img_f(p, 4), img_f(p, 8), img_f(p, 12)}), (V3{0.2f, 1.0f, 1.02f}));
            EXPECT_EQ(img_f(p, 16), 140000.0f);
            EXPECT_EQ(img_u32(p, 32), 0u);
            EXPECT_EQ((V3{img_f(p, 20), img_f(p, 24), img_f(p, 28)}), (V3{99.75f, 100, 10})) << c.name;
            EXPECT_EQ(std::bit_cast<int32_t>(img_u32(p, 36)), spin) << k;
            EXPECT_EQ(img_u64(p, 40), 0u);
            EXPECT_EQ(img_f(p, 48), growth) << k;
            EXPECT_EQ(img_f(p, 52), 1.0f);
            EXPECT_EQ(img_u32(p, 56), (alpha << 24) | 0x606060u);
            EXPECT_EQ(std::bit_cast<int32_t>(img_u32(p, 60)), life) << k;
            EXPECT_EQ(img_u32(p, 64), snapshot) << k;
        }
        EXPECT_EQ(r.seed, model);
        // Per spark 3 + 1 + 2 draws; per puff 3, the 5 it replays, 2.
        EXPECT_EQ(test::steps_between(seed, r.seed), 5 * 6 + 3 * 10) << c.name;
    }
}

// ---- The flight ------------------------------------------------------------------

// The walls of the surface tests: planes x = 116 (facing +x) and x = 120
// (facing -x) from y 96 to 104, z 8 to 12; nothing else.
formats::LevelCollision walls(uint8_t surface) {
    test::LevelBuilder b;
    for (int16_t cy = 24; cy <= 25; ++cy) {
        const double y0 = 4.0 * cy;
        b.quad({29, cy, 2}, {116, y0, 8}, {116, y0, 12}, {116, y0 + 4, 12}, {116, y0 + 4, 8}, surface);
        b.quad({29, cy, 2}, {120, y0, 8}, {120, y0 + 4, 8}, {120, y0 + 4, 12}, {120, y0, 12}, surface);
    }
    return b.build();
}

// Hands back a fixed axis and counts how often it is asked for. The default, along z, lies across
// a trail that runs along x, so a spark can be made from it.
struct RecordingAxis final : ShotViewAxis {
    V3 axis{0, 0, 1};
    int calls = 0;
    V3 camera_view_axis(const ServicesContext&) override {
        ++calls;
        return axis;
    }
};

constexpr uint64_t kShot = 1, kShotTarget = 2;

// The shot is placed by hand in row 1, beside the hero in row 0 and the target in row 2. Particles
// are off until with_particles is called, so tests of the flight alone run without the trail and
// its sparks.
struct FlightRig : test::ArenaRig {
    ParticleSystem particles;
    RecordingAxis axis;
    static test::SyntheticLevelBuilder with_free_slots() {
        test::SyntheticLevelBuilder b;
        b.dynamic_slots(6);
        return b;
    }
    FlightRig() : ArenaRig(2, with_free_slots()) {
        level.world->level = walls(2);
        ctx.hero.position = wv(100, 100, 8);
        moby(0).position = wv(100, 100, 8);
        MobyRecord& m = moby(kShot);
        m.class_id = kBlasterShotClass;
        m.state = 1;
    }
    void with_particles() { ctx.particles = &particles; }
    // A shot as the launch leaves it, without a target.
    void arm(V3 at, float yaw, float pitch, int16_t ticks, float aim_yaw, float aim_pitch) {
        MobyRecord& m = moby(kShot);
        // The block is cleared first, so the target point, turn steps, bounce count and sprite
        // links all start at zero. A test sets what it needs after this call, not before it.
        m.pvars.assign(sf::kSize, 0);
        m.position = wv(at[0], at[1], at[2]);
        m.rotation = {Ps2Float{}, Ps2Float::from_host(wrap_angle(pitch - kHalfPi)), Ps2Float::from_host(yaw), {}};
        pvar_write_u16(ctx.table, kShot, sf::kTicksLeft, std::bit_cast<uint16_t>(ticks));
        pvar_write_u16(ctx.table, kShot, sf::kTicksTotal, std::bit_cast<uint16_t>(ticks));
        pvar_write_u32(ctx.table, kShot, sf::kFirer, 1);
        set(sf::kAimYaw, aim_yaw);
        set(sf::kAimPitch, aim_pitch);
    }
    void set(uint64_t o, float v) { pvar_write_f32(ctx.table, kShot, o, Ps2Float::from_host(v)); }
    float get(uint64_t o) { return pf(ctx.table, kShot, o); }
    // Goes through the entry that takes the axis as an argument. Tests that call
    // blaster_shot_update directly get the axis from the context's camera instead.
    void update() { blaster_shot_update_with(ctx, kShot, axis); }
    bool gone() { return moby(kShot).state >= moby_state::kRemovedStatic; }
    float yaw() { return moby(kShot).rotation.z.to_host(); }
    float pitch() { return wrap_angle(moby(kShot).rotation.y.to_host() + kHalfPi); }
    int16_t left() { return ps16(ctx.table, kShot, sf::kTicksLeft); }
    // Updates until the shot is gone (at most n): how many ran.
    int run(int n) {
        for (int k = 1; k <= n; ++k) {
            update();
            if (gone()) return k;
        }
        return n + 1;
    }
    int sparks_of_size(float size) {
        int n = 0;
        for (uint32_t s = 0; s < kParticlePoolSize; ++s) {
            const Particle& p = particles.particles[s];
            // The pool keeps one bit per slot, eight to a byte. A slot counts only when its bit is
            // set, whatever its bytes hold. Size 35000 tells the sparks of a burst from those of
            // the trail, which have 30000.
            if ((particles.in_use[s / 8] >> (s % 8) & 1) != 0 && p.u8(0) == 27 && p.f32(12).to_host() == size) ++n;
        }
        return n;
    }
};

TEST(BlasterShotFlight, RangeZeroMovesThirtyFiveTimesAndEndsInItsLastUpdate) {
    FlightRig r;
    r.arm({90, 100, 12}, 0.0f, 0.0f, 35, 0.0f, 0.0f);
    for (int k = 1; k <= 34; ++k) {
        r.update();
        ASSERT_FALSE(r.gone()) << k;
        EXPECT_EQ(r.left(), 35 - k);
    }
    r.update();
    EXPECT_TRUE(r.gone());
    // Reaching 35 full moves shows that the last update moves the shot first and ends it
    // afterwards.
    EXPECT_NEAR(pos(r.moby(kShot))[0], 90.0f + 35.0f * kShotSpeed, 1e-3f) << "the last update moved too";
}

TEST(BlasterShotFlight, NoTurnInTheFirstTwoUpdatesThenTowardTheAim) {
    FlightRig r;
    r.arm({90, 100, 12}, 0.0f, 0.0f, 35, 1.0f, 0.0f);
    r.update();
    r.update();
    EXPECT_EQ(r.yaw(), 0.0f);
    EXPECT_EQ(r.get(sf::kYawStep), 0.0f);
    r.update();  // 33 left: below 34
    // An error of 1 radian is far above 0.157, so the pull is at its largest, 0.0017453 per tick.
    // The step was zero before, so it becomes just that, and the yaw moves by the same amount.
    EXPECT_EQ(r.get(sf::kYawStep), 0.0017453295f);
    EXPECT_EQ(r.yaw(), 0.0017453295f);
    r.update();
    EXPECT_GT(r.get(sf::kYawStep), 0.0017453295f) << "the step builds up";
}

// The turn law written plainly: one axis, one tick.
std::pair<float, float> plain_turn(float current, float desired, float step, float limit) {
    float e = desired - current;
    if (!(e < 3.14159265f)) e = e - 3.14159265f - 3.14159265f;
    else if (e < -3.14159265f) e = e + 3.14159265f + 3.14159265f;
    float rate = step - 0.00087266474f * step + std::min(1.0f, std::max(-1.0f, e / 0.15707964f)) * 0.0017453295f;
    rate = std::min(limit, std::max(-limit, rate));
    // What comes back is the step actually taken, after both limits. The next tick builds on that
    // value, so speed that was cut off is not kept for later.
    const float taken = std::min(std::fabs(e), std::max(-std::fabs(e), rate));
    return {current + taken, taken};
}

TEST(BlasterShotFlight, TurnsTowardItsTargetByTheTurnLaw) {
    struct Case {
        const char* name;
        V3 target;
        float yaw_step, pitch_step;
    };
    // In the second case a step of 0.2 is cut to 0.0785, which is 4.5 degrees. In the third the
    // error is only about 0.0001, so the step of 0.05 is cut down to that.
    const Case cases[] = {
        {"to the left, building", {110, 110, 12}, 0.01f, 0.0f},
        {"held to 4.5 degrees", {110, 110, 12}, 0.2f, 0.0f},
        {"held to the error", {110, 100.001f, 12}, 0.05f, 0.0f},
        {"down and right", {110, 95, 6}, -0.01f, 0.03f},
        {"behind: across the wrap", {80, 99, 12}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        FlightRig r;
        // With 35 ticks left a shot that has a target turns in its first update. The wait of two
        // updates in the test above applies to a shot that has only its aim angles.
        r.arm({100, 100, 12}, 0.0f, 0.0f, 35, 0.0f, 0.0f);
        r.set(0, c.target[0]);
        r.set(4, c.target[1]);
        r.set(8, c.target[2]);
        r.set(sf::kYawStep, c.yaw_step);
        r.set(sf::kPitchStep, c.pitch_step);
        r.update();
        const float dx = c.target[0] - 100, dy = c.target[1] - 100, dz = c.target[2] - 12;
        const auto [yaw, ys] = plain_turn(0.0f, std::atan2(dy, dx), c.yaw_step, 0.07853982f);
        // The minus sign is there because a positive pitch points down: a target six units below
        // gives a positive angle.
        const auto [pitch, ps] = plain_turn(0.0f, -std::atan2(dz, std::sqrt(dx * dx + dy * dy)), c.pitch_step,
                                            0.07853982f);
        EXPECT_NEAR(r.get(sf::kYawStep), ys, 1e-6f) << c.name;
        EXPECT_NEAR(r.yaw(), yaw, 1e-6f) << c.name;
        EXPECT_NEAR(r.get(sf::kPitchStep), ps, 1e-6f) << c.name;
        EXPECT_NEAR(r.pitch(), pitch, 1e-6f) << c.name;
    }
}

TEST(BlasterShotFlight, ATargetNearTheOriginCountsAsNone) {
    struct Case {
        V3 target;
        float want_step;  // the first yaw step
    };
    // With no target and the aim ahead (aim yaw 0) a shot past its first
    // ticks holds its yaw; a real target to its left turns it.
    const Case cases[] = {{{0.05f, 0.05f, 0.0f}, 0.0f}, {{0.0f, 0.0999f, 0.0f}, 0.0f}, {{0.0f, 0.1f, 0.0f}, -0.07853982f}};
    for (const Case& c : cases) {
        FlightRig r;
        r.arm({100, 100, 12}, 0.0f, 0.0f, 20, 0.0f, 0.0f);
        r.set(0, c.target[0]);
        r.set(4, c.target[1]);
        r.set(8, c.target[2]);
        r.set(sf::kYawStep, -1.0f);
        r.update();
        EXPECT_EQ(r.get(sf::kYawStep), c.want_step) << c.target[1];
    }
}

TEST(BlasterShotFlight, EndsQuietlyOutsideTheOctantOrTooFarFromTheHero) {
    struct Case {
        const char* name;
        V3 at;
        float yaw, pitch;
        bool ends;
    };
    // The shot is moved first and then checked, so the starts lie less than one move from the
    // border. The border itself is still inside, as the case at exactly 0 shows. The distance to
    // the hero is measured flat: at 63.9 the shot is also 22 units higher and flies on, and so
    // does one 192 units up.
    const Case cases[] = {
        {"x below 0", {0.3f, 100, 12}, 3.14159265f, 0.0f, true},
        {"y below 0", {100, 0.3f, 12}, -kHalfPi, 0.0f, true},
        {"z below 0", {100, 100, 0.3f}, 0.0f, kHalfPi, true},
        {"z at exactly 0", {100, 100, host::sin_f32(kHalfPi) * kShotSpeed}, 0.0f, kHalfPi, false},
        {"64.5 from the hero", {163.9f, 100, 30}, 0.0f, 0.0f, true},
        {"63.9 from the hero", {163.2f, 100, 30}, 0.0f, 0.0f, false},
        {"high above is not far", {100, 100, 200}, 0.0f, -kHalfPi, false},
    };
    for (const Case& c : cases) {
        FlightRig r;
        r.with_particles();
        // The walls are removed so that nothing but the end checks can stop the shot.
        r.level.world->level = formats::LevelCollision{};
        r.arm(c.at, c.yaw, c.pitch, 20, c.yaw, c.pitch);
        r.update();
        EXPECT_EQ(r.gone(), c.ends) << c.name;
        if (c.ends) {
            // A quiet end leaves no sparks of a burst.
            EXPECT_EQ(r.sparks_of_size(35000.0f), 0) << c.name;
        }
    }
}

TEST(BlasterShotFlight, SurfacesAndRicochetLevels) {
    struct Case {
        const char* name;
        uint8_t surface;
        uint8_t level;
        int32_t bounces;  // the count it ends with
        bool burst_sparks;
    };
    // The hit that ends the shot is counted too: six bounces at level 1 leave 7, and eight at
    // level 3 leave 9. Surfaces that end it at once set the count to 1000 instead. At level 0 the
    // count is not touched and the burst has no sparks.
    const Case cases[] = {
        {"type 2, level 1: six bounces, the seventh hit ends it", 2, 1, 7, true},
        {"type 2, level 3: eight bounces", 2, 3, 9, true},
        {"type 5, level 1 bounces too", 5, 1, 7, true},
        {"type 1 ends at the first hit", 1, 1, 1000, true},
        {"type 3 ends at the first hit", 3, 1, 1000, true},
        {"type 7 ends at the first hit", 7, 2, 1000, true},
        {"type 13 ends at the first hit", 13, 1, 1000, true},
        {"type 31 counts as none and bounces", 31, 1, 7, true},
        {"level 0: the first solid hit, no sparks", 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        FlightRig r;
        r.with_particles();
        r.level.world->level = walls(c.surface);
        r.ctx.hero.ricochet_level = c.level;
        // The shot starts halfway between the walls with 2000 ticks, more than the 400 updates
        // allowed, so only the surface or the bounce limit can end it. Each crossing of the
        // four-unit gap takes about six updates.
        r.arm({118, 100, 10}, 0.0f, 0.0f, 2000, 0.0f, 0.0f);
        const int ran = r.run(400);
        ASSERT_LE(ran, 400) << c.name;
        EXPECT_EQ(pi(r.ctx.table, kShot, sf::kBounces), c.bounces) << c.name;
        EXPECT_EQ(r.sparks_of_size(35000.0f), c.burst_sparks ? 5 : 0) << c.name;
        EXPECT_GE(pos(r.moby(kShot))[0], 115.9f) << c.name << ": it stayed between the walls";
        EXPECT_LE(pos(r.moby(kShot))[0], 120.1f) << c.name;
    }
}

TEST(BlasterShotFlight, ABounceTurnsItBackAndLiftsItOffTheWall) {
    FlightRig r;
    r.ctx.hero.ricochet_level = 1;
    r.arm({119, 100, 10}, 0.0f, 0.0f, 200, 0.0f, 0.0f);
    r.set(sf::kYawStep, 0.01f);
    r.update();  // 119.67: short of the wall
    r.update();  // through x = 120: bounced
    EXPECT_EQ(pi(r.ctx.table, kShot, sf::kBounces), 1);
    // The shot is set back 0.05 from the wall on the side it came from, so the next move does not
    // start in the wall and hit it again.
    EXPECT_NEAR(pos(r.moby(kShot))[0], 120.0f - 0.05f, 1e-4f);
    // Straight back is pi or minus pi, which are the same direction, so only the size of the angle
    // is compared.
    EXPECT_NEAR(std::fabs(r.yaw()), 3.14159265f, 0.03f);
    // Both turn steps are cleared by a bounce; a speed built up before it would bend the new
    // course.
    EXPECT_EQ(r.get(sf::kYawStep), 0.0f);
    EXPECT_EQ(r.get(sf::kPitchStep), 0.0f);
    const float after = r.yaw();
    r.update();
    EXPECT_EQ(r.yaw(), wrap_angle(after)) << "no steering after a bounce";
}

TEST(BlasterShotFlight, ASoftSurfaceCutsItsLifeToThreeTicks) {
    FlightRig r;
    r.level.world->level = walls(0);
    r.ctx.hero.ricochet_level = 1;
    r.arm({119, 100, 10}, 0.0f, 0.0f, 30, 0.0f, 0.0f);
    r.update();
    r.update();  // through the wall at x = 120
    // Two updates alone would leave 28 of the 30 ticks. The hit sets the count to 3, and the shot
    // flies on through the surface for exactly three more updates.
    EXPECT_EQ(r.left(), 3);
    EXPECT_GT(pos(r.moby(kShot))[0], 120.0f) << "not stopped";
    EXPECT_EQ(r.run(5), 3);
}

TEST(BlasterShotFlight, AMobyHitFilesTheShotsDamage) {
    FlightRig r;
    r.level.world->level = formats::LevelCollision{};
    MobyRecord& t = r.moby(kShotTarget);
    t.class_id = 77;
    t.state = 1;
    r.place(kShotTarget, 104, 100, 12);
    r.solid(kShotTarget, 1.0f);
    // The shot starts one unit from the target's near side and covers about two thirds of a unit
    // per update, so it arrives well within the four updates allowed.
    r.arm({102, 100, 12}, 0.0f, 0.0f, 30, 0.0f, 0.0f);
    r.run(4);
    EXPECT_TRUE(r.gone()) << "ricochet level 0 ends it";
    const MobyRecord& hit = r.moby(kShotTarget);
    // 255 means that no damage was filed, so this must hold before the slot is used as an index.
    // The record names the shot's row as its source, not the hero's.
    ASSERT_NE(hit.damage_slot, 255);
    const DamageRecord& d = r.game().damage_table.records.at(hit.damage_slot);
    EXPECT_EQ(d.source, kShot);
    EXPECT_EQ(d.hit_value, 305);
    EXPECT_EQ(d.strength.to_host(), 0.25f);
    EXPECT_EQ(d.hit_kind, 65537);
}

TEST(BlasterShotFlight, TrailSpritesAreLinkedLaidBackAndFreed) {
    FlightRig r;
    r.with_particles();
    r.level.world->level = formats::LevelCollision{};
    // The launch's requests, run through the particle pass.
    HeroRecord hero;
    MobyArray& t = r.ctx.table;
    test::RecordingGameServices services = shot_services();
    ItemTickInfo tick;
    tick.env.hero_row = 0;
    // The shot takes the rig's row: spawn it there.
    r.moby(kShot).state = moby_state::kFree;
    // The rig's own shot row is freed and made the first dynamic one, so the launch spawns into
    // row 1 and the rig's helpers go on working for the launched shot.
    t.first_dynamic = kShot;
    ShotLaunch l;
    l.spawn = {100, 100, 12};
    l.muzzle = {100, 100, 12};
    uint32_t seed = 7;
    ASSERT_EQ(blaster_shot_launch(hero, t, tick, services, seed, l), 1);
    ASSERT_EQ(r.moby(kShot).class_id, kBlasterShotClass);
    // The drain runs all eighteen requests, but only the seventeen trail sprites are entered under
    // their owner; the glow is not.
    EXPECT_EQ(hero_fx_drain(hero, r.particles), 18u);
    EXPECT_EQ(r.particles.owned.size(), 17u);
    // A particle owned by the row under an index past the trail's is not the shot's.
    r.particles.owned[{kShot, uint8_t{kShotLinks}}] = 0;
    for (int k = 0; k < 14; ++k) r.update();
    EXPECT_EQ(r.particles.owned.size(), 1u) << "the trail's taken by the shot";
    EXPECT_TRUE(r.particles.owned.contains({kShot, uint8_t{kShotLinks}}));
    // A link holds the sprite's place in the pool plus one, which leaves 0 free to mean no sprite.
    // The lambda below takes the one off again.
    for (uint64_t i = 0; i < 17; ++i) EXPECT_GT(pi(t, kShot, sf::kLinks + 4 * i), 0) << i;
    // The head sits on the shot; each sprite further back along -x, the
    // gaps shrinking by 0.85 (within the jitter of 0.075 a side).
    const V3 at = pos(r.moby(kShot));
    auto sprite_x = [&](uint64_t i) {
        const int32_t link = pi(t, kShot, sf::kLinks + 4 * i);
        return r.particles.particles.at(static_cast<size_t>(link - 1)).f32(16).to_host();
    };
    EXPECT_EQ(sprite_x(0), at[0]);
    // The first gap is 0.15 and each one after it is 0.85 of the last, so the seventeenth sprite
    // sits about 0.93 behind the head. The head alone has no jitter and is compared exactly.
    float gap = 0.15f;
    float x = at[0];
    for (uint64_t i = 1; i < 17; ++i) {
        x -= gap;
        EXPECT_NEAR(sprite_x(i), x, 0.0751f) << i;
        gap *= 0.85f;
    }
    const int32_t live = r.particles.live_count;
    blaster_shot_finish(r.ctx, kShot);
    // Finishing frees the seventeen sprites and sets their links to 0, so the block does not point
    // at pool slots that other particles may take over.
    EXPECT_EQ(r.particles.owner_freed_count, 17u);
    for (uint64_t i = 0; i < 17; ++i) EXPECT_EQ(pi(t, kShot, sf::kLinks + 4 * i), 0);
    EXPECT_LE(r.particles.live_count, live - 17 + 3) << "freed, three puffs added";
    EXPECT_TRUE(r.gone());
}

TEST(BlasterShotFlight, TheSparkChanceDrawsInOrder) {
    // Without particles and without a camera (a zero axis): one step, and
    // on a fifth of them the angle draw too, never a spark.
    int with_angle = 0;
    for (uint32_t s = 1; s < 400; ++s) {
        FlightRig r;
        r.level.world->level = formats::LevelCollision{};
        r.arm({100, 100, 12}, 0.0f, 0.0f, 20, 0.0f, 0.0f);
        r.ctx.seed = s * 7919u;
        const uint32_t before = r.ctx.seed;
        // The chance of one in five takes a draw in every update. The angle is drawn before the
        // axis is found to be zero, so a spark that comes to nothing still uses its second draw.
        blaster_shot_update(r.ctx, kShot);
        const bool chance = ((rand_step(before) >> 16) & 0x7fff) % 5 == 0;
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), chance ? 2 : 1) << s;
        with_angle += chance ? 1 : 0;
    }
    // About eighty of the 399 seeds should pass. The bound is there to show that both branches
    // were run.
    EXPECT_GT(with_angle, 40);
    // A real axis across the trail: the spark takes its speed and life draws.
    FlightRig r;
    r.with_particles();
    r.level.world->level = formats::LevelCollision{};
    r.arm({100, 100, 12}, 0.0f, 0.0f, 20, 0.0f, 0.0f);
    uint32_t s = 1;
    while (((rand_step(s) >> 16) & 0x7fff) % 5 != 0) ++s;
    r.ctx.seed = s;
    r.update();
    EXPECT_EQ(r.axis.calls, 1);
    EXPECT_EQ(test::steps_between(s, r.ctx.seed), 5) << "chance, angle, speed, life, the spark's own";
    EXPECT_EQ(r.sparks_of_size(30000.0f), 1);
    // Its life: 10 + the fourth draw's field mod 6.
    const int32_t life = static_cast<int32_t>(10 + ((rand_steps(s, 4) >> 16) & 0x7fff) % 6);
    bool found = false;
    for (uint32_t k = 0; k < kParticlePoolSize; ++k) {
        const Particle& p = r.particles.particles[k];
        if ((r.particles.in_use[k / 8] >> (k % 8) & 1) == 0 || p.u8(0) != 27) continue;
        EXPECT_EQ(std::bit_cast<int32_t>(p.u32(spark27::kTotal)), life);
        found = true;
    }
    EXPECT_TRUE(found);
}

// The view axis is the camera's up axis (the negated second column of its
// view rotation), not the way it looks; the services without a camera give
// zero. A shot flying along +x lays its trail back along -x, so an up axis
// along the trail gives no spark and one across it does, whichever way the
// camera looks.
TEST(BlasterShotFlight, TheDispatchedSparkTurnsAboutTheCamerasViewAxis) {
    // The spark is sent off across the trail, so an axis that runs along the trail gives it no
    // direction. It is dropped after the chance and angle draws, which makes two steps in place of
    // five.
    const struct {
        const char* what;
        bool camera;
        V3 forward, left, up;
        bool spark;
    } cases[] = {
        {"no camera", false, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, false},
        {"looking down, up along the trail", true, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, false},
        {"looking along the trail, up across it", true, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, true},
        {"looking across the trail", true, {0, 0.6f, 0.8f}, {-1, 0, 0}, {0, -0.8f, 0.6f}, true},
    };
    uint32_t s = 1;
    while (((rand_step(s) >> 16) & 0x7fff) % 5 != 0) ++s;
    for (const auto& c : cases) {
        FlightRig r;
        r.with_particles();
        r.level.world->level = formats::LevelCollision{};
        r.arm({100, 100, 12}, 0.0f, 0.0f, 20, 0.0f, 0.0f);
        // The view record is a local of the loop and the context keeps only a pointer to it, so it
        // has to live until the update has run.
        const ViewRecord view = view_frustum_record({0, 0, 0}, c.forward, c.left, c.up, 0.5f, 0.5f);
        r.ctx.view = c.camera ? &view : nullptr;
        EXPECT_EQ(camera_view_axis(r.ctx), c.camera ? c.up : V3{}) << c.what;
        r.ctx.seed = s;
        blaster_shot_update(r.ctx, kShot);
        EXPECT_EQ(r.sparks_of_size(30000.0f), c.spark ? 1 : 0) << c.what;
        EXPECT_EQ(test::steps_between(s, r.ctx.seed), c.spark ? 5 : 2) << c.what;
        if (!c.spark) continue;
        for (uint32_t k = 0; k < kParticlePoolSize; ++k) {
            const Particle& p = r.particles.particles[k];
            if ((r.particles.in_use[k / 8] >> (k % 8) & 1) == 0 || p.u8(0) != 27) continue;
            const V3 v{p.f32(spark27::kVelocity).to_host(), p.f32(spark27::kVelocity + 4).to_host(),
                       p.f32(spark27::kVelocity + 8).to_host()};
            // Across the trail (b runs along x), at the drawn speed.
            EXPECT_NEAR(v[0], 0.0f, 1e-6f) << c.what;
            const float speed = std::sqrt(v[1] * v[1] + v[2] * v[2]);
            EXPECT_GE(speed, 0.008333334f * 0.999f) << c.what;
            EXPECT_LE(speed, 0.033333335f * 1.001f) << c.what;
        }
    }
}

TEST(BlasterShotSeam, TheGunsShotRecordLaunchesAShot) {
    BlasterShot shot;
    shot.angles = {0.5f, 0.25f, 0.4f, 0.2f};
    shot.muzzle = {Ps2Float::from_host(1), Ps2Float::from_host(2), Ps2Float::from_host(3)};
    shot.aim_origin = {Ps2Float::from_host(4), Ps2Float::from_host(5), Ps2Float::from_host(6)};
    shot.locked = 1;
    // Row 9 does not exist in the table used further down. The conversion passes it on unchecked,
    // and the launch drops the target but still fires.
    shot.target = 9;
    shot.upgrade = 2;
    const ShotLaunch l = shot_launch_of(shot);
    EXPECT_EQ(l.yaw, 0.5f);
    EXPECT_EQ(l.pitch, 0.25f);
    EXPECT_EQ(l.aim_yaw, 0.4f);
    EXPECT_EQ(l.aim_pitch, 0.2f);
    EXPECT_EQ(l.muzzle, (V3{1, 2, 3}));
    // The spawn point comes from the shot's aim origin and not from its muzzle; the launch uses
    // the muzzle as the start of its wall check.
    EXPECT_EQ(l.spawn, (V3{4, 5, 6}));
    EXPECT_TRUE(l.has_target);
    EXPECT_EQ(l.target, 9u);
    EXPECT_EQ(l.range_level, 2);
    LaunchRig r;
    BlasterShotSpawns spawns;
    spawns.blaster_shot_spawn(r.hero, r.mobys, r.tick, r.game, r.seed, shot);
    EXPECT_EQ(spawns.launched, 1u);
    EXPECT_EQ(r.mobys[2].class_id, kBlasterShotClass);
    r.game.spawn_rule = nullptr;
    spawns.blaster_shot_spawn(r.hero, r.mobys, r.tick, r.game, r.seed, shot);
    // The count goes up only for launches that got a row, so the failed second spawn leaves it at
    // 1.
    EXPECT_EQ(spawns.launched, 1u);
}

// ---- Headless ------------------------------------------------------------------

// Three shots a run from (104, 100, 10), twenty ticks apart: one locked on a
// target moby, one into the walls (x = 120, then back and forth), one up
// and away; the hero's ricochet level per run.
struct ShotLevel {
    // The rig sits on the heap because its context points at its own particle system. The level is
    // returned and moved by value, and a rig stored inside it would leave that pointer aimed at
    // the old place. The view is held the same way for the same reason.
    std::unique_ptr<FlightRig> rig = std::make_unique<FlightRig>();
    std::unique_ptr<ViewRecord> view;  // the camera of a run that has one
};

// Covers each table row, the seed, the particle counts and the damage records. The sprites
// themselves are not added, so a change in their layout alone shows here only if it reaches one of
// these.
void digest_shots(Digest& d, const ShotLevel& level) {
    const FlightRig& r = *level.rig;
    for (uint64_t row = 0; row < r.ctx.table.size(); ++row) digest_fields(d, r.ctx.table.records[row]);
    d.add(r.ctx.seed, r.particles.live_count, r.particles.owner_freed_count);
    for (const DamageRecord& rec : r.ctx.game.damage_table.records) d.add(rec.source, rec.hit_kind);
}

std::vector<uint64_t> shot_run(uint8_t ricochet, bool camera = false) {
    auto build = [ricochet, camera] {
        ShotLevel l;
        FlightRig& r = *l.rig;
        r.with_particles();
        if (camera) {
            // Behind the shots, looking along +y, its up axis the world's.
            l.view = std::make_unique<ViewRecord>(
                view_frustum_record({100, 80, 14}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0.5f, 0.5f));
            r.ctx.view = l.view.get();
        }
        r.ctx.hero.ricochet_level = ricochet;
        r.moby(kShotTarget).class_id = 77;
        r.moby(kShotTarget).state = 1;
        // Seen from the launch point the target lies 6 along x and 4 along y, and atan2(4, 6) =
        // 0.5880026 is the yaw used for the first shot.
        r.place(kShotTarget, 110, 104, 10);
        r.solid(kShotTarget, 1.0f);
        return l;
    };
    auto tick = [](ShotLevel& l, uint64_t t) {
        FlightRig& r = *l.rig;
        HeroRecord& hero = r.ctx.hero;
        MobyArray& table = r.ctx.table;
        // The shots leave at ticks 0, 20 and 40. At range level 3 each lives at most 65 ticks, so
        // the last is over before the run of 120 ends.
        if (t % 20 == 0 && t < 60) {
            test::RecordingGameServices services = shot_services();
            ItemTickInfo info;
            info.env.hero_row = 0;
            info.frame = static_cast<int32_t>(t);
            ShotLaunch launch;
            launch.spawn = {104, 100, 10};
            launch.muzzle = {104, 100, 10};
            // A negative pitch points up, which takes the third shot clear of the walls.
            launch.pitch = t == 40 ? -0.5f : 0.0f;
            launch.yaw = t == 0 ? 0.5880026f : 0.0f;
            launch.has_target = t == 0;
            launch.target = kShotTarget;
            launch.range_level = 3;
            // Emptied before each launch so that the drain below gets the requests of this shot
            // alone.
            hero.effect_requests.clear();
            blaster_shot_launch(hero, table, info, services, r.ctx.seed, launch);
            hero_fx_drain(hero, r.particles);
        }
        // The spawned shots lie behind the hero, the rig's own shot row and the target. Row 1 has
        // the shot's class as well but no launched shot in it, so the loop starts at row 3.
        for (uint64_t row = 3; row < table.size(); ++row)
            if (table[row].class_id == kBlasterShotClass && table[row].state < 128)
                blaster_shot_update(r.ctx, row);
    };
    EXPECT_TRUE(test::runs_repeatably(build, tick, digest_shots, 120));
    return test::run_headless(build, tick, digest_shots, 120);
}

// Each name must match the one its test asks for, and 120 is the number of ticks in a run.
const test::GoldenDigests kShotGoldens[] = {
    {"shots at ricochet 0", 120, 0x2a634b25dbfb904b,
     {0xcb0ff7f2cd5a176c, 0x34d987e35ce6da3e, 0xbe360596688b2a06}},
    {"shots at ricochet 1", 120, 0x3b7fe87c0a651968,
     {0xcb0ff7f2cd5a176c, 0x310528abf9431945, 0xa7b4883744a9440b}},
    {"shots at ricochet 3", 120, 0xd2268dc94a128107,
     {0xcb0ff7f2cd5a176c, 0x310528abf9431945, 0xcfb8b19deaf471ab}},
    {"shots at ricochet 0 under a camera", 120, 0xb0a6a8e69db8420f,
     {0x16025e7e6df15a09, 0x76cfeebe1ac37bf2, 0x0dd41c54f66aabaf}},
};

TEST(BlasterShotHeadless, ShotsAtATargetAndAWallArePinned) {
    const std::vector<uint64_t> zero = shot_run(0);
    const std::vector<uint64_t> one = shot_run(1);
    const std::vector<uint64_t> three = shot_run(3);
    // The three shots do not fill all 120 ticks with change, so only more than half of the digests
    // have to differ.
    EXPECT_GT(test::distinct_digests(zero), 60u);
    EXPECT_NE(zero, one) << "the ricochet level tells";
    EXPECT_NE(one, three) << "more bounces at level 3";
    EXPECT_TRUE(test::matches_golden(kShotGoldens, "shots at ricochet 0", zero));
    EXPECT_TRUE(test::matches_golden(kShotGoldens, "shots at ricochet 1", one));
    EXPECT_TRUE(test::matches_golden(kShotGoldens, "shots at ricochet 3", three));
}

// Under a camera the trail's sparks turn about the camera's up axis: the run
// leaves the camera-less one.
TEST(BlasterShotHeadless, ShotsUnderACameraArePinned) {
    const std::vector<uint64_t> plain = shot_run(0);
    const std::vector<uint64_t> viewed = shot_run(0, true);
    // Without a camera the axis is zero and no trail spark is made. With one, sparks take three
    // more draws each, which moves the seed and with it the digest.
    EXPECT_NE(plain, viewed);
    EXPECT_TRUE(test::matches_golden(kShotGoldens, "shots at ricochet 0 under a camera", viewed));
}

}  // namespace
}  // namespace qz::game
