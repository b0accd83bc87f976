// The glove's bomb: the held bomb's checks and its pulsing glow (the
// counter wraps), the thrown bomb's glow, a throw at a wall, onto a soft
// floor and through the hero (pinned headless runs), the camera shake by
// distance, the colour flags, the scatter's counts and its zero divisor,
// and the arc trace against a plainly written model.
#include "qz-game/src/moby_update/classes/bomb.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace bf = bomb_field;
constexpr uint64_t kBmtBomb = 1;

Ps2Float bmt_w(float v) { return Ps2Float::from_host(v); }
int16_t bmt_i16(const MobyArray& t, uint64_t o) { return static_cast<int16_t>(pvar_read_u16(t, kBmtBomb, o)); }

struct RecordingBlast final : BombBlast {
    std::vector<uint64_t> rows;
    void bomb_blast_step(ServicesContext& ctx, uint64_t row) override {
        rows.push_back(row);
        ctx.table[row].state = moby_state::kRemoved;
    }
};

// A floor of surface 1 at z 8 over x, y 80..160 but for a soft floor
// (surface 0) over x, y 128..144, and the wall y = 160 (surface 2) from z 8
// to 16; the hero at (100, 100, 8) holds the bomb glove; the bomb in row 1.
formats::LevelCollision bmt_level() {
    test::LevelBuilder b;
    for (int16_t x = 20; x < 40; ++x)
        for (int16_t y = 20; y < 40; ++y) b.floor(x, x, y, y, 8, (x >= 32 && x < 36 && y >= 32 && y < 36) ? 0 : 1);
    for (int16_t x = 20; x < 40; ++x) {
        const double x0 = 4.0 * x;
        b.quad({x, 39, 2}, {x0 + 4, 160, 8}, {x0, 160, 8}, {x0, 160, 16}, {x0 + 4, 160, 16}, 2);
    }
    return b.build();
}

struct GloveBombRig : test::ArenaRig {
    RecordingBlast blast;
    static test::SyntheticLevelBuilder with_free_slots() {
        test::SyntheticLevelBuilder b;
        b.dynamic_slots(40);
        return b;
    }
    explicit GloveBombRig(int statics = 2) : ArenaRig(statics, with_free_slots()) {
        level.world->level = bmt_level();
        ctx.hero.position = test::vec(100, 100, 8);
        place(0, 100, 100, 8);
        solid(0, 0.5f);
        ctx.hero.held_item.emplace();
        ctx.hero.held_item->held_item_class = kBombHeldItemClass;
        MobyRecord& m = moby(kBmtBomb);
        m.class_id = kBombMobyClass;
        m.state = 0;
        m.pvars.assign(bf::kSize, 0);
    }
    // A bomb as the glove throws it.
    void thrown(float x, float y, float z, float vx, float vy, float vz) {
        MobyRecord& m = moby(kBmtBomb);
        m.state = 1;
        m.position = test::vec(x, y, z);
        pvar_write_vec4(ctx.table, kBmtBomb, bf::kVelocity, test::vec(vx, vy, vz));
        pvar_write_u16(ctx.table, kBmtBomb, bf::kFuse, 300);
        pvar_write_u16(ctx.table, kBmtBomb, bf::kGlow, 30);
    }
    void tick() {
        ++ctx.frame;
        if (moby(kBmtBomb).state < 128) bomb_update_with(ctx, kBmtBomb, blast);
    }
    bool gone() { return moby(kBmtBomb).state >= 128; }
};

TEST(BombHeld, GoesWhenTheHeroChangesItemOrBody) {
    struct Case {
        const char* name;
        bool held;
        uint16_t item_class;
        uint8_t body;
        bool kept;
    };
    for (const Case c : {Case{"held", true, kBombHeldItemClass, 0, true}, Case{"no item", false, 0, 0, false},
                         Case{"another item", true, 193, 0, false},
                         Case{"another body", true, kBombHeldItemClass, 1, false}}) {
        GloveBombRig r;
        if (!c.held) r.ctx.hero.held_item.reset();
        if (c.held) r.ctx.hero.held_item->held_item_class = c.item_class;
        r.ctx.hero.active_body = c.body;
        r.tick();
        EXPECT_EQ(!r.gone(), c.kept) << c.name;
    }
}

// This tick's snapshot names the body: kind 5 its own byte, kind 6 the
// hero's own, in slot order; a stale or empty snapshot counts for nothing.
TEST(BombHeld, TheSnapshotsOverridesNameTheBody) {
    struct Case {
        const char* name;
        uint64_t stamp_delta;
        uint64_t state_word;
        std::array<uint8_t, 2> kinds;
        uint8_t body_byte;
        bool kept;
    };
    for (const Case c : {Case{"kind 5 names body 1", 0, 0, {5, 255}, 1, false},
                         Case{"kind 5 names body 0", 0, 0, {5, 255}, 0, true},
                         Case{"kind 6 after kind 5", 0, 0, {5, 6}, 1, true},
                         Case{"kind 5 after kind 6", 0, 0, {6, 5}, 1, false},
                         Case{"a stale snapshot", 1, 0, {5, 255}, 1, true},
                         Case{"an empty snapshot", 0, 2, {5, 255}, 1, true}}) {
        GloveBombRig r;
        r.ctx.frame = 40;
        HeroSnapshot snap;
        snap.state_word = c.state_word;
        snap.overrides[0].kind = c.kinds[0];
        snap.overrides[1].kind = c.kinds[1];
        snap.overrides[0].byte_arg = c.body_byte;
        snap.overrides[1].byte_arg = c.body_byte;
        r.game().hero_snapshot_cache.emplace(41 - c.stamp_delta, snap);
        r.tick();  // frame 41
        EXPECT_EQ(!r.gone(), c.kept) << c.name;
    }
}

TEST(BombHeld, HidesWithTheHerosHideBytesAndShowsOnceThrown) {
    GloveBombRig r;
    r.ctx.hero.held_item_hidden = 1;
    r.tick();
    EXPECT_EQ(r.moby(kBmtBomb).flags & 0x41, 0x41);
    r.ctx.hero.held_item_hidden = 0;
    r.tick();
    EXPECT_EQ(r.moby(kBmtBomb).flags & 0x41, 0);
    r.ctx.hero.item_hidden_state = 1;
    r.thrown(100, 100, 20, 0, 0, 0.1f);
    r.tick();
    EXPECT_EQ(r.moby(kBmtBomb).flags & 0x41, 0) << "a thrown bomb is never hidden";
}

// g = (truncate(96 sin t) - 97) mod 256 with t = counter x 0.068 brought
// into [-pi, pi), written out in host floats for counters whose t needs at
// most one turn.
TEST(BombHeld, PulsesGreyAndItsCounterWraps) {
    // The grey (truncate(96 sin(counter x 0.068)) - 97) mod 256, at counters
    // whose 96 sin lies well inside a whole number (-1: not checked).
    struct Case {
        int16_t before;
        int16_t after;
        int grey;
    };
    for (const Case c : {Case{0, 1, 165}, Case{9, 10, 219}, Case{40, 41, 192}, Case{59, 60, 82}, Case{69, 70, 64},
                         Case{91, 92, 157}, Case{32767, -32768, -1}}) {
        GloveBombRig r;
        pvar_write_u16(r.ctx.table, kBmtBomb, bf::kGlow, static_cast<uint16_t>(c.before));
        r.tick();
        ASSERT_FALSE(r.gone());
        EXPECT_EQ(bmt_i16(r.ctx.table, bf::kGlow), c.after) << c.before;
        const std::array<uint8_t, 4> colour = r.moby(kBmtBomb).colour;
        EXPECT_EQ(colour[0], colour[1]);
        EXPECT_EQ(colour[1], colour[2]);
        EXPECT_EQ(colour[3], 255);
        if (c.grey >= 0) {
            EXPECT_EQ(colour[0], c.grey) << c.before;
        }
    }
}

TEST(BombThrown, TheGlowCoolsOverThirtyTicks) {
    struct Case {
        int16_t before;
        uint8_t red;
        uint8_t green;
    };
    // v = c / 30 of the new counter: red 255 - 127 v, green and blue 64 + 64 v.
    for (const Case c : {Case{30, 132, 125}, Case{16, 191, 96}, Case{1, 255, 64}, Case{0, 255, 64}}) {
        GloveBombRig r;
        r.thrown(100, 100, 30, 0, 0, 0.2f);
        pvar_write_u16(r.ctx.table, kBmtBomb, bf::kGlow, static_cast<uint16_t>(c.before));
        r.tick();
        const std::array<uint8_t, 4> colour = r.moby(kBmtBomb).colour;
        EXPECT_EQ(colour[0], c.red) << c.before;
        EXPECT_EQ(colour[1], c.green) << c.before;
        EXPECT_EQ(colour[2], c.green) << c.before;
        EXPECT_EQ(colour[3], 255);
    }
}

// In flight, with a particle system, every eighth tick leaves a smoke puff:
// the draws of the puff replayed plainly from the tick's seed (the bomb
// draws nothing else before it), at a frame-time factor of 1.5. Once landed
// it smokes no more.
TEST(BombThrown, InFlightItSmokesEveryEighthTick) {
    GloveBombRig r;
    test::RecordingParticles pool;
    MobyRoutines routines = default_moby_routines();
    routines.particles = &pool;
    ParticleSystem system;
    r.ctx.routines = &routines;
    r.ctx.particles = &system;
    r.game().frame_time_factor = bmt_w(1.5f);
    r.thrown(120, 120, 14, 0.02f, -0.01f, 0.03f);
    for (int k = 0; k < 7; ++k) r.tick();
    ASSERT_TRUE(pool.type02.empty()) << "ticks 1 to 7";
    uint32_t seed = r.ctx.seed;
    const Ps2Vec v = pvar_read_vec4(r.ctx.table, kBmtBomb, bf::kVelocity);
    const Ps2Vec at = r.moby(kBmtBomb).position;
    r.tick();
    ASSERT_EQ(r.ctx.frame, 8u);
    ASSERT_EQ(pool.type02.size(), 1u);
    const Type02Params& p = pool.type02[0];
    Ps2Vec d{};
    ps2_rand_direction(seed, ps2::kZero, bmt_w(0.016666668f), d);
    const Ps2Float half = bmt_w(0.5f);
    EXPECT_EQ(p.position, at);
    EXPECT_EQ(p.velocity[0].bits, (d.x + half * v.x).bits);
    EXPECT_EQ(p.velocity[1].bits, (d.y + half * v.y).bits);
    EXPECT_EQ(p.velocity[2].bits, (d.z + half * v.z).bits);
    EXPECT_EQ(p.start_size.bits, ps2_rand_float(seed, bmt_w(0.25f), bmt_w(0.15f)).bits);
    EXPECT_EQ(p.end_size.bits, ps2_rand_float(seed, bmt_w(0.15f), bmt_w(0.05f)).bits);
    EXPECT_EQ(p.start_colour, rgba_lerp_ps2(ps2_rand_float(seed, ps2::kZero, ps2::kOne), 0x804080ffu, 0x8040ffffu));
    EXPECT_EQ(p.end_colour, rgba_lerp_ps2(ps2_rand_float(seed, ps2::kZero, ps2::kOne), 0x80104040u, 0x80002080u));
    const auto ticks = [&seed](float lo, float hi, float base) {
        const float r = ps2_rand_float(seed, bmt_w(lo), bmt_w(hi)).to_host();
        return static_cast<int32_t>(std::trunc((r + 1.0f) * base * 1.5f));
    };
    const int32_t a = ticks(0.0f, 1.0f, 1.0f), b = ticks(-0.5f, 0.5f, 30.0f), c = ticks(-0.5f, 0.5f, 10.0f);
    EXPECT_NEAR(p.time_a, a, 1);
    EXPECT_NEAR(p.time_b, b, 1);
    EXPECT_NEAR(p.time_c, c, 1);
    EXPECT_GE(p.time_b, 22);
    EXPECT_LE(p.time_b, 67);
    EXPECT_EQ(p.end_velocity[0].to_host(), 0.0f);
    EXPECT_EQ(p.end_velocity[1].to_host(), 0.0f);
    EXPECT_FLOAT_EQ(p.end_velocity[2].to_host(), -static_cast<float>(p.time_b) / 900.0f);
    EXPECT_EQ(p.options, 65561);
    for (int k = 0; k < 8; ++k) r.tick();
    EXPECT_EQ(pool.type02.size(), 2u) << "tick 16";
    // Landed: no more smoke.
    pvar_write_u16(r.ctx.table, kBmtBomb, bf::kLanded, 1);
    for (int k = 0; k < 8 && !r.gone(); ++k) r.tick();
    EXPECT_EQ(pool.type02.size(), 2u);
}

TEST(BombThrown, AtAWallItExplodesOnContactAndItsBlastStarts) {
    GloveBombRig r;
    r.thrown(120, 158, 11, 0, 0.2f, 0.0f);
    for (int i = 0; i < 30 && !r.gone(); ++i) r.tick();
    ASSERT_TRUE(r.gone());
    ASSERT_EQ(r.blast.rows.size(), 1u) << "a bomb that never lay runs its blast";
    EXPECT_EQ(r.moby(kBmtBomb).position.y.to_host(), 160.0f) << "moved to the hit point";
    ASSERT_EQ(r.game().shake_requests.size(), 1u);
    ASSERT_FALSE(r.game().moby_events.empty());
}

TEST(BombThrown, OnASoftFloorItLandsSlidesAndGoesOffWhenItsFuseRunsOut) {
    GloveBombRig r;
    r.thrown(136, 136, 8.04f, 0.01f, 0, -0.05f);
    r.tick();
    ASSERT_FALSE(r.gone());
    EXPECT_EQ(bmt_i16(r.ctx.table, bf::kLanded), 1);
    EXPECT_EQ(pvar_read_word(r.ctx.table, kBmtBomb, bf::kVelocity + 8).to_host(), -0.025f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, kBmtBomb, bf::kVelocity).to_host(), 0.0f);
    r.tick();
    // Once landed the fall slows to a tenth of the gravity.
    EXPECT_EQ(pvar_read_word(r.ctx.table, kBmtBomb, bf::kVelocity + 8).bits,
              (bmt_w(-0.025f) + bmt_w(-0.00030555559f)).bits);
    int ticks = 2;
    while (!r.gone() && ticks < 400) {
        r.tick();
        ++ticks;
    }
    ASSERT_TRUE(r.gone());
    EXPECT_GE(ticks, 280);
    EXPECT_TRUE(r.blast.rows.empty()) << "no area hit once it has lain for 20 ticks";
    ASSERT_FALSE(r.game().moby_events.empty());
}

// The pool's water is the soft floor: landing splashes once at the water's
// height, each tick on the ground tries the ripple with one draw, and the
// late blast adds the surface burst's splash.
TEST(BombThrown, InThePoolItSplashesRipplesAndBurstsAtTheSurface) {
    GloveBombRig r;
    const auto splashes = [&r] {
        uint64_t n = 0;
        for (const MobyRecord& m : r.ctx.table.records) n += m.class_id == 775 && m.state < moby_state::kDormant;
        return n;
    };
    const auto droplets = [&r] {
        const auto it = r.game().particle_types.counts.find(35);
        return it == r.game().particle_types.counts.end() ? uint64_t{0} : it->second;
    };
    r.thrown(136, 136, 8.04f, 0.01f, 0, -0.05f);
    r.tick();
    ASSERT_EQ(bmt_i16(r.ctx.table, bf::kLanded), 1);
    EXPECT_EQ(splashes(), 1u);
    EXPECT_EQ(droplets(), 16u);
    for (int t = 0; t < 8; ++t) {
        const uint32_t before = r.ctx.seed;
        r.ctx.frame |= 1;  // an odd frame: no smoke draw
        r.tick();
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), 1) << "the ripple's draw, tick " << t;
    }
    // A short fuse: it goes off in the water's reach, some 23 ticks after
    // landing (sunk about 0.6), past the 20 ticks that make it a late blast.
    pvar_write_u16(r.ctx.table, kBmtBomb, bf::kFuse, 14);
    while (!r.gone() && r.ctx.frame < 400) r.tick();
    ASSERT_TRUE(r.gone());
    EXPECT_EQ(splashes(), 2u) << "the surface burst of the late blast";
    EXPECT_EQ(droplets(), 32u);
    EXPECT_TRUE(r.blast.rows.empty()) << "a late blast: no area hit";
}

TEST(BombThrown, EarlyInItsFlightItPassesThroughTheHero) {
    struct Case {
        int16_t fuse;
        bool passes;
    };
    // Four clear ticks before the hero: a throw at 294 meets him with 290 left.
    for (const Case c : {Case{300, true}, Case{294, true}, Case{293, false}, Case{289, false}}) {
        GloveBombRig r;
        ASSERT_TRUE(r.ctx.hero_found);
        r.thrown(98.5f, 100, 8.3f, 0.25f, 0, 0.003f);
        pvar_write_u16(r.ctx.table, kBmtBomb, bf::kFuse, static_cast<uint16_t>(c.fuse));
        for (int i = 0; i < 12 && !r.gone(); ++i) r.tick();
        EXPECT_EQ(!r.gone(), c.passes) << c.fuse;
    }
}

// The explosion's event: kind 0 (1 with the upgrade) and the bomb's class
// again near the throw; kind 22 and no second class once it lay 20 ticks.
TEST(BombThrown, TheExplosionsEventByUpgradeAndTimeOnTheGround) {
    struct Case {
        uint8_t upgrade;
        int16_t lain;
        int32_t kind;
        uint16_t second;
    };
    for (const Case c : {Case{0, 0, 0, kBombMobyClass}, Case{1, 0, 1, kBombMobyClass}, Case{0, 19, 0, kBombMobyClass},
                         Case{0, 20, 22, 0}, Case{1, 40, 22, 0}}) {
        GloveBombRig r;
        r.ctx.hero.equipment.aim.item_upgrade[10] = c.upgrade;
        r.thrown(100, 130, 20, 0, 0, 0.0f);
        pvar_write_u16(r.ctx.table, kBmtBomb, bf::kFuse, 1);
        // Landed bombs count up first: start one below.
        if (c.lain > 0) pvar_write_u16(r.ctx.table, kBmtBomb, bf::kLanded, static_cast<uint16_t>(c.lain - 1));
        r.tick();
        ASSERT_FALSE(r.game().moby_events.empty());
        const MobyEvent& e = r.game().moby_events.back();
        EXPECT_EQ(e.sound, c.kind) << int{c.upgrade} << " " << c.lain;
        EXPECT_EQ(e.class_id_again, c.second) << int{c.upgrade} << " " << c.lain;
        EXPECT_EQ(r.blast.rows.size(), c.lain < 20 ? 1u : 0u);
    }
}

TEST(BombThrown, TheShakeFallsWithTheHerosDistance) {
    struct Case {
        float x;
        float strength;
    };
    for (const Case c : {Case{100, 0.4f}, Case{110, 0.225f}, Case{121, 0.050000012f}}) {
        GloveBombRig r;
        r.place(0, 100, 100, 20);
        r.thrown(c.x, 100, 20, 0, 0, 0.0f);
        pvar_write_u16(r.ctx.table, kBmtBomb, bf::kFuse, 1);
        r.tick();
        ASSERT_TRUE(r.gone());
        ASSERT_EQ(r.game().shake_requests.size(), 1u);
        EXPECT_NEAR(r.game().shake_requests[0].strength.to_host(), c.strength, 1e-6f) << c.x;
        EXPECT_EQ(r.game().shake_requests[0].duration, 25u);
    }
}

TEST(BombThrown, WithoutTheHeroMobyTheShakeIsMeasuredFromTheViewPosition) {
    // The hero's moby stands by the blast, but the tick found no hero: the
    // view position, 21 away, is the hero's place.
    GloveBombRig r;
    r.place(0, 100, 100, 20);
    r.ctx.hero_found = false;
    r.ctx.view_position = Ps2Vec{Ps2Float::from_host(121.0f), Ps2Float::from_host(100.0f),
                                 Ps2Float::from_host(20.0f), Ps2Float::from_host(0.0f)};
    r.thrown(100, 100, 20, 0, 0, 0.0f);
    pvar_write_u16(r.ctx.table, kBmtBomb, bf::kFuse, 1);
    r.tick();
    ASSERT_TRUE(r.gone());
    ASSERT_EQ(r.game().shake_requests.size(), 1u);
    EXPECT_NEAR(r.game().shake_requests[0].strength.to_host(), 0.050000012f, 1e-6f);
}

TEST(BombScatter, ColourFlagsRearrangeTheFirstThreeBytes) {
    struct Case {
        uint8_t flags;
        uint32_t out;
    };
    // Bytes b0 = 0x11, b1 = 0x22, b2 = 0x33, alpha 0x44.
    for (const Case c : {Case{0, 0x44332211u}, Case{1, 0x44331122u}, Case{2, 0x44223311u}, Case{3, 0x44113322u},
                         Case{4, 0x44112233u}, Case{5, 0x44221133u}, Case{6, 0x44113322u}, Case{7, 0x44223311u}}) {
        EXPECT_EQ(bomb_colour_swizzle(0x44332211u, c.flags), c.out) << int{c.flags};
    }
}

TEST(BombScatter, SpawnsItsPiecesAndStopsOnAZeroDivisor) {
    struct Case {
        int32_t divisor;
        bool big;
        size_t pieces;
    };
    // 10 / k, 4 / k more when big, and one toward the hero; the flashes are
    // effect mobys too: three near the hero, five beyond 9.
    for (const Case c : {Case{1, false, 11}, Case{1, true, 15}, Case{2, true, 8}, Case{20, false, 1}}) {
        GloveBombRig r;
        const uint64_t before = r.ctx.table.free_count;
        bomb_scatter_spawn(r.ctx, bomb_scatter_style(), kBmtBomb, test::vec(101, 100, 8), test::vec(0, 0, 0.03f),
                           test::vec(0, 0, 1), ps2::kOne, c.divisor, c.big, 0);
        EXPECT_EQ(before - r.ctx.table.free_count, c.pieces + 3) << c.divisor;
    }
    GloveBombRig r;
    EXPECT_DEATH(bomb_scatter_spawn(r.ctx, bomb_scatter_style(), kBmtBomb, test::vec(101, 100, 8), {}, {}, ps2::kOne,
                                    0, false, 0),
                 "divide by zero");
}

// Sparks: n = truncate(t) + 1 below 6 units from the hero, of size
// rand_float(8, 10) x S / 60 - (7 - t) / 60, first argument S x 400000,
// colours from the style's tables, lifetimes of 15 to 20 and fades of 25 to
// 30 ticks.
TEST(BombScatter, SparksBySizeColourAndLife) {
    float smallest = 1.0f;
    for (const uint32_t seed : {3u, 99u, 0xABCDEFu, 0x13572468u, 7u}) {
        GloveBombRig r;
        ParticleSystem particles;
        r.ctx.particles = &particles;
        r.ctx.seed = seed;
        bomb_scatter_spawn(r.ctx, bomb_scatter_style(), kBmtBomb, test::vec(105, 100, 8), test::vec(0, 0, 0.03f),
                           test::vec(0, 0, 1), ps2::kOne, 1, false, 0);
        const auto& sparks = r.run.particles.type11;
        ASSERT_EQ(sparks.size(), 6u) << seed;
        for (const auto& spark : sparks) {
            const float size = spark.b.to_host();
            EXPECT_GE(size, 8.0f / 60.0f - 2.0f / 60.0f - 1e-6f);
            EXPECT_LT(size, 10.0f / 60.0f - 2.0f / 60.0f + 1e-6f);
            smallest = std::min(smallest, size);
            EXPECT_EQ(spark.a.to_host(), 400000.0f);
            const auto& first = bomb_scatter_style().first_colours;
            const auto& second = bomb_scatter_style().second_colours;
            EXPECT_NE(std::find(first.begin(), first.end(), static_cast<uint32_t>(spark.ints[0])), first.end());
            EXPECT_NE(std::find(second.begin(), second.end(), static_cast<uint32_t>(spark.ints[1])), second.end());
            EXPECT_GE(spark.ints[2], 15);
            EXPECT_LE(spark.ints[2], 20);
            EXPECT_GE(spark.ints[3], 25);
            EXPECT_LE(spark.ints[3], 30);
        }
    }
    EXPECT_LT(smallest, 9.0f / 60.0f - 2.0f / 60.0f) << "the draw starts at 8";
}

// The bomb's explosion style as its record lays it out: at 24 the debris
// class 122 (16 bits), the combine byte 1 and the debris colour 127, 127,
// 127; the two spark colour tables; the five flash layers.
TEST(BombScatter, TheStyleRecordsFigures) {
    const BombScatterStyle& s = bomb_scatter_style();
    EXPECT_EQ(s.debris_class, 122);
    EXPECT_EQ(s.combine_flags, 1);
    EXPECT_EQ(s.debris_colour, (std::array<uint8_t, 3>{127, 127, 127}));
    EXPECT_EQ(s.first_colours, (std::array<uint32_t, 6>{0x4f008fffu, 0x4f008fffu, 0x4f007fffu, 0x4f006fffu,
                                                        0x2fffffffu, 0x2fffffffu}));
    EXPECT_EQ(s.second_colours, (std::array<uint32_t, 6>{0x2f005f7fu, 0x2f004f7fu, 0x2f003f7fu, 0x2f00004fu,
                                                         0x2f000000u, 0x3f000000u}));
    struct Layer {
        float size;
        int32_t ticks;
        std::array<uint8_t, 4> colour;
    };
    const Layer layers[] = {{4.0f, 15, {127, 127, 127, 32}}, {4.0f, 24, {127, 32, 0, 32}}, {4.0f, 20, {127, 63, 0, 48}},
                            {3.5f, 27, {96, 16, 0, 64}},     {3.0f, 29, {32, 0, 0, 32}}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s.flashes.at(i).size, layers[i].size) << i;
        EXPECT_EQ(s.flashes.at(i).ticks, layers[i].ticks) << i;
        EXPECT_EQ(s.flashes.at(i).colour, layers[i].colour) << i;
    }
}

// The spark count and the size cut by the distance to the hero: truncate(t)
// + 1 below 6, else 4; the cut (7 - t) / 60 below 7, else none.
TEST(BombScatter, SparkCountAndSizeCutByTheHerosDistance) {
    struct Case {
        float distance;
        size_t sparks;
        float cut;  // x 60
    };
    const Case cases[] = {
        {0.0f, 1, 7.0f}, {2.5f, 3, 4.5f}, {5.75f, 6, 1.25f}, {6.5f, 4, 0.5f}, {7.5f, 4, 0.0f}, {12.0f, 4, 0.0f},
    };
    for (const Case& c : cases) {
        GloveBombRig r;
        ParticleSystem particles;
        r.ctx.particles = &particles;
        r.ctx.seed = 99u;
        bomb_scatter_spawn(r.ctx, bomb_scatter_style(), kBmtBomb, test::vec(100.0f + c.distance, 100, 8),
                           test::vec(0, 0, 0.03f), test::vec(0, 0, 1), ps2::kOne, 1, false, 0);
        const auto& sparks = r.run.particles.type11;
        ASSERT_EQ(sparks.size(), c.sparks) << c.distance;
        for (const auto& spark : sparks) {
            EXPECT_GE(spark.b.to_host(), (8.0f - c.cut) / 60.0f - 1e-6f) << c.distance;
            EXPECT_LT(spark.b.to_host(), (10.0f - c.cut) / 60.0f + 1e-6f) << c.distance;
        }
    }
}

// The blast near the throw hits a moby within half a unit with strength 2
// and hit kind 0x830000.
TEST(BombThrown, TheBlastHitsWhatIsWithinHalfAUnit) {
    GloveBombRig r;
    constexpr uint64_t kNear = 2;
    r.moby(kNear).class_id = 77;
    r.moby(kNear).state = 1;
    r.place(kNear, 100.3f, 130, 20);
    r.solid(kNear, 0.05f);
    r.thrown(100, 130, 20, 0, 0, 0.0f);
    pvar_write_u16(r.ctx.table, kBmtBomb, bf::kFuse, 1);
    r.tick();
    ASSERT_TRUE(r.gone());
    bool hit = false;
    for (const DamageRecord& d : r.game().damage_table.records) {
        if (d.target != kNear || d.source != kBmtBomb) continue;
        hit = true;
        EXPECT_EQ(d.strength.to_host(), 2.0f);
        EXPECT_EQ(d.hit_kind, 0x830000);
    }
    EXPECT_TRUE(hit);
}

// The explosion leaves the effect moby (class 639) at the blast with the
// bomb's record: a scale word of 1.0 at 8, three 20.0s and two 0.01s from
// 52, 70 and 0x80000 after them, bytes ff 00 00 00 at 104.
TEST(BombThrown, TheExplosionLeavesItsEffectMobyAtTheBlast) {
    GloveBombRig r;
    r.thrown(120, 150, 11, 0, 0.2f, 0.02f);  // at the wall
    for (int i = 0; i < 60 && !r.gone(); ++i) r.tick();
    ASSERT_TRUE(r.gone());
    const MobyRecord* fx = nullptr;
    for (const MobyRecord& m : r.ctx.table.records)
        if (m.class_id == kCreatureFxMobyClass && m.state < 128) fx = &m;
    ASSERT_NE(fx, nullptr);
    EXPECT_NEAR(fx->position.y.to_host(), 160.0f, 0.01f) << "at the wall";
    const auto word = [&](uint64_t o) {
        return uint32_t{fx->pvars.at(o)} | uint32_t{fx->pvars.at(o + 1)} << 8 | uint32_t{fx->pvars.at(o + 2)} << 16 |
               uint32_t{fx->pvars.at(o + 3)} << 24;
    };
    EXPECT_EQ(word(8), 0x3f800000u);
    EXPECT_EQ(word(36), 0x00ff0000u);
    EXPECT_EQ(word(48), 0x0d800064u);
    for (uint64_t o : {52u, 56u, 60u}) EXPECT_EQ(word(o), 0x41a00000u) << o;
    for (uint64_t o : {64u, 68u}) EXPECT_EQ(word(o), 0x3c23d70au) << o;
    EXPECT_EQ(word(72), 70u);
    EXPECT_EQ(word(76), 0x80000u);
    EXPECT_EQ(word(104), 0x000000ffu);
    EXPECT_EQ(fx->spawn_mark, 0);
}

// The bomb's own hit on what it flies into: hit kind 0x830000, plus one once
// the fuse is under 290.
TEST(BombThrown, ItsContactHitIsMarkedLateInTheFlight) {
    for (const int16_t fuse : {int16_t{300}, int16_t{290}, int16_t{289}, int16_t{100}}) {
        GloveBombRig r;
        constexpr uint64_t kStruck = 2;
        r.moby(kStruck).class_id = 77;
        r.moby(kStruck).state = 1;
        r.place(kStruck, 100, 130, 20);
        r.solid(kStruck, 0.5f);
        r.thrown(98, 130, 20, 0.5f, 0, 0.0f);
        pvar_write_u16(r.ctx.table, kBmtBomb, bf::kFuse, static_cast<uint16_t>(fuse));
        for (int i = 0; i < 8 && !r.gone(); ++i) r.tick();
        bool late = false, whole = false;
        for (const DamageRecord& d : r.game().damage_table.records) {
            if (d.target == kStruck && d.source == kBmtBomb && d.hit_kind == 0x830001) late = true;
            // The contact's own record, field by field.
            whole = whole || (d.target == kStruck && d.source == kBmtBomb && d.source_kind == 1 &&
                              (d.hit_kind & ~1) == 0x830000 && d.strength.to_host() == 2.0f &&
                              d.hit_value == 121 && d.byte_a == 2 && d.byte_b == 1 && d.direction_present == 1 &&
                              d.direction.z.to_host() == 1.0f && d.direction.w.to_host() == 5627.9248f);
        }
        EXPECT_EQ(late, fuse - 3 < 290) << fuse;
        EXPECT_TRUE(whole) << fuse;
    }
}

// The flashes: the two wide layers only beyond 9 units of the hero; every
// layer but the first takes the colour flags.
TEST(BombScatter, FlashesByDistanceWithTheColourFlags) {
    struct Case {
        float x;
        uint8_t flags;
        std::vector<std::array<uint8_t, 3>> colours;
    };
    const Case cases[] = {
        {105, 0, {{127, 63, 0}, {96, 16, 0}, {32, 0, 0}}},
        {110, 0, {{127, 127, 127}, {127, 32, 0}, {127, 63, 0}, {96, 16, 0}, {32, 0, 0}}},
        {110, 4, {{127, 127, 127}, {0, 32, 127}, {0, 63, 127}, {0, 16, 96}, {0, 0, 32}}},
    };
    for (const Case& c : cases) {
        GloveBombRig r;
        const uint64_t first = r.ctx.table.size() - r.ctx.table.free_count;
        bomb_scatter_spawn(r.ctx, bomb_scatter_style(), kBmtBomb, test::vec(c.x, 100, 8), test::vec(0, 0, 0.03f),
                           test::vec(0, 0, 1), ps2::kOne, 20, false, c.flags);
        std::vector<std::array<uint8_t, 3>> seen;
        std::vector<uint32_t> lives;
        for (uint64_t row = first; row < r.ctx.table.size(); ++row) {
            const MobyRecord& m = r.ctx.table[row];
            if (m.class_id != 1192 || m.state >= 128) continue;
            seen.push_back({m.colour[0], m.colour[1], m.colour[2]});
            lives.push_back(pvar_read_u32(r.ctx.table, row, 20));
        }
        EXPECT_EQ(seen, c.colours) << c.x << " " << int{c.flags};
        const std::vector<uint32_t> all = {15, 24, 20, 27, 29};
        EXPECT_EQ(lives, std::vector<uint32_t>(all.end() - static_cast<std::ptrdiff_t>(seen.size()), all.end())) << c.x;
    }
}

TEST(BombScatter, TheVelocityLeavesTheSurfaceAtTheDrawnSpeed) {
    for (uint32_t s0 : {1u, 77u, 0xDEADBEEFu}) {
        uint32_t seed = s0;
        const Ps2Vec v = bomb_scatter_velocity(test::vec(0, 0, 1), ps2::kOne, test::vec(1, 0, 0), seed, bmt_w(3.5f),
                                               bmt_w(6.5f));
        uint32_t model = s0;
        for (int i = 0; i < 3; ++i) rand_next(model);
        const float speed = ps2_rand_float(model, bmt_w(3.5f), bmt_w(6.5f)).to_host() / 60.0f;
        EXPECT_EQ(seed, model);
        const float dx = v.x.to_host() - 1.0f, dy = v.y.to_host(), dz = v.z.to_host();
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), speed, 1e-5f) << s0;
        EXPECT_GE(dz, 0.0f) << "away from the surface";
    }
}

// ---- The arc against a plain model ---------------------------------------------------

// A flat floor at height h for x < wall_x, a wall at x = wall_x, and a
// moby standing at a point; the segments asked for are kept.
struct PlaneWorld {
    float floor = 0.0f;
    float wall_x = 1e9f;
    uint32_t floor_surface = 1;
    std::vector<std::array<Ps2Vec, 2>> asked;
    BombArcWorld world() {
        BombArcWorld w;
        w.segment = [this](const Ps2Vec& a, const Ps2Vec& b, uint32_t) {
            asked.push_back({a, b});
            CollisionResult r;
            const float az = a.z.to_host(), bz = b.z.to_host(), ax = a.x.to_host(), bx = b.x.to_host();
            if (ax < wall_x && bx >= wall_x) {
                r.kind = kHitLevel;
                r.surface_word = 2;
                r.point = test::vec(wall_x, b.y.to_host(), bz);
                r.normal = test::vec(-1, 0, 0);
                return r;
            }
            if (az > floor && bz <= floor) {
                const float f = (az - floor) / (az - bz);
                r.kind = kHitLevel;
                r.surface_word = floor_surface;
                r.point = test::vec(ax + f * (bx - ax), a.y.to_host() + f * (b.y.to_host() - a.y.to_host()), floor);
                r.normal = test::vec(0, 0, 1);
            }
            return r;
        };
        w.moby_position = [](uint64_t) { return test::vec(0, 0, 0); };
        return w;
    }
};

// The model: ten ticks a step, the step's rise the sum of the ten falling
// speeds; the first step whose end is at or below the floor ends the arc.
struct ArcModel {
    int steps = 0;
    float end_x = 0.0f;
};
ArcModel arc_model(float x, float z, float vx, float vz, float g, int length, float floor, bool fast) {
    if (fast) {
        vx *= 1.5f;
        vz /= 1.5f;
    }
    ArcModel m;
    for (int step = 1; step < length; ++step) {
        float dz = 0.0f;
        for (int k = 0; k < 10; ++k) {
            dz += vz;
            vz -= g;
        }
        x += 10.0f * vx;
        z += dz;
        m.steps = step;
        m.end_x = x;
        if (z <= floor) return m;
    }
    m.steps = -1;
    return m;
}

TEST(BombArcTrace, MatchesAPlainModelOverAFloor) {
    struct Case {
        float vx, vz, g;
        int length;
        bool fast;
    };
    for (const Case c : {Case{0.1f, 0.05f, 0.003055556f, 300, false}, Case{0.2f, 0.1f, 0.003055556f, 300, true},
                         Case{0.05f, -0.01f, 0.003055556f, 30, false}, Case{0.3f, 0.2f, 0.001f, 300, false},
                         Case{0.1f, 0.9f, 0.0001f, 5, false}}) {
        PlaneWorld w;
        BombArcRequest q;
        q.start = test::vec(0, 0, 2);
        q.velocity = test::vec(c.vx, 0, c.vz);
        q.gravity = bmt_w(c.g);
        q.length = c.length;
        q.fast = c.fast;
        const BombArcResult r = bomb_arc_trace(q, w.world());
        const ArcModel m = arc_model(0, 2, c.vx, c.vz, c.g, c.length, 0, c.fast);
        if (m.steps < 0) {
            EXPECT_EQ(r.kind, kHitNone) << c.vx << " " << c.vz;
            EXPECT_EQ(w.asked.size(), static_cast<size_t>(c.length - 1));
            continue;
        }
        ASSERT_EQ(r.kind, kHitLevel) << c.vx << " " << c.vz;
        EXPECT_EQ(w.asked.size(), static_cast<size_t>(m.steps));
        EXPECT_NEAR(w.asked.back()[1].x.to_host(), m.end_x, 1e-4f);
        EXPECT_EQ(r.point.z.to_host(), 0.0f);
    }
}

TEST(BombArcTrace, SoftFloorsWhileRisingAndTheFirstSegment) {
    // A soft floor (surface 0) ends the arc only while it falls.
    PlaneWorld soft;
    soft.floor_surface = 0;
    BombArcRequest q;
    q.start = test::vec(0, 0, 2);
    q.velocity = test::vec(0.1f, 0, 0.05f);
    q.gravity = bmt_w(0.003055556f);
    q.length = 300;
    EXPECT_EQ(bomb_arc_trace(q, soft.world()).kind, kHitNone) << "a soft level floor is passed";
    // A moby met while the arc still rises on a surface word of 0 is passed;
    // falling, the arc ends on the ground below it.
    for (const bool rising : {true, false}) {
        PlaneWorld w;
        BombArcWorld world = w.world();
        world.segment = [&, rising](const Ps2Vec& a, const Ps2Vec& b, uint32_t flags) {
            CollisionResult r;
            if (flags == 16 && a.x.to_host() < 1.0f && b.x.to_host() >= 1.0f) {
                r.kind = kHitMoby;
                r.moby_index = 5;
                r.surface_word = 0;
                r.point = b;
            } else if (flags == 2) {
                r.kind = kHitLevel;
                r.surface_word = 1;
                r.point = test::vec(9, 9, 9);
            }
            return r;
        };
        BombArcRequest m;
        m.start = test::vec(0, 0, 2);
        m.velocity = test::vec(0.05f, 0, rising ? 0.2f : -0.01f);
        m.gravity = bmt_w(0.0001f);
        m.length = 5;
        const BombArcResult r = bomb_arc_trace(m, world);
        EXPECT_EQ(r.kind, rising ? kHitNone : kHitMoby) << rising;
        if (!rising) {
            EXPECT_EQ(r.moby, 5u) << "the landing names the moby met";
            EXPECT_EQ(r.point.x.to_host(), 9.0f);
        }
    }
    // The first segment, from the hero to the start, meets the wall first.
    PlaneWorld wall;
    wall.wall_x = -0.5f;
    q.first_segment = true;
    q.first_point = test::vec(-1, 0, 2);
    const BombArcResult r = bomb_arc_trace(q, wall.world());
    EXPECT_EQ(r.kind, kHitLevel);
    EXPECT_EQ(r.point.x.to_host(), -0.5f);
    EXPECT_EQ(wall.asked.size(), 1u);
}

// ---- The aim -------------------------------------------------------------------------

// A held bomb aiming: the hero at (100, 100, 8) faces +x, the glove's throw
// velocity (0.1, 0, 0.05). His moby, where the first segment starts, is a
// unit above the floor (a segment that starts on the floor meets it at once).
struct AimRig : GloveBombRig {
    explicit AimRig(int statics = 2) : GloveBombRig(statics) {
        place(0, 100, 100, 9);
        follow(0);
        ctx.hero.equipment.aim.aim_vector = {bmt_w(1.0f), bmt_w(0.0f), bmt_w(0.0f)};
        pvar_write_u32(ctx.table, kBmtBomb, bf::kAiming, 1);
        pvar_write_vec4(ctx.table, kBmtBomb, bf::kVelocity, test::vec(0.1f, 0, 0.05f));
    }
    size_t lines_now() const { return ctx.game.line_effects.frame == ctx.frame ? ctx.game.line_effects.lines.size() : 0; }
    std::array<float, 3> aim_point() const {
        const Ps2Vec a = pvar_read_vec4(ctx.table, kBmtBomb, bf::kAimPoint);
        return {a.x.to_host(), a.y.to_host(), a.z.to_host()};
    }
};

// The plain model of the held throw's landing on the floor at z 8: from the
// point beside the hand, ten ticks a step; the crossing of the step that
// ends at or below the floor.
std::array<float, 3> held_landing_model(float vx, float vz) {
    const float a = -0.361968f;
    float x = 100.0f + std::cos(a) * 0.859039f, y = 100.0f + std::sin(a) * 0.859039f, z = 8.0f + 0.49082f;
    for (int step = 1; step < 300; ++step) {
        float dz = 0.0f;
        for (int k = 0; k < 10; ++k) {
            dz += vz;
            vz -= 0.003055556f;
        }
        const float nx = x + 10.0f * vx, nz = z + dz;
        if (nz <= 8.0f) {
            const float f = (z - 8.0f) / (z - nz);
            return {x + f * (nx - x), y, 8.0f};
        }
        x = nx;
        z = nz;
    }
    return {0, 0, 0};
}

TEST(BombAim, AimsOnlyWhenOnMovingAndFree) {
    struct Case {
        const char* name;
        void (*set)(AimRig&);
        bool aims;
    };
    const Case cases[] = {
        {"aiming", [](AimRig&) {}, true},
        {"aim off", [](AimRig& r) { pvar_write_u32(r.ctx.table, kBmtBomb, bf::kAiming, 0); }, false},
        {"aim word 2", [](AimRig& r) { pvar_write_u32(r.ctx.table, kBmtBomb, bf::kAiming, 2); }, false},
        {"stopped", [](AimRig& r) { pvar_write_u16(r.ctx.table, kBmtBomb, bf::kAimStopped, 1); }, false},
        {"no velocity",
         [](AimRig& r) { pvar_write_vec4(r.ctx.table, kBmtBomb, bf::kVelocity, test::vec(0, 0, 0)); }, false},
        {"only a z velocity",
         [](AimRig& r) { pvar_write_vec4(r.ctx.table, kBmtBomb, bf::kVelocity, test::vec(0, 0, 0.05f)); }, true},
        {"hero in state 114", [](AimRig& r) { r.ctx.hero.state = 114; }, false},
        {"aim blocked", [](AimRig& r) { r.ctx.game.aim_block = 1; }, false},
    };
    for (const Case& c : cases) {
        AimRig r;
        c.set(r);
        r.tick();
        EXPECT_EQ(r.lines_now(), c.aims ? 1u : 0u) << c.name;
        // The floor's normal as the query gives it (not of unit length).
        const Ps2Vec n = pvar_read_vec4(r.ctx.table, kBmtBomb, bf::kAimNormal);
        EXPECT_EQ(n.z.to_host() > 0.0f, c.aims) << c.name;
        EXPECT_EQ(n.x.to_host(), 0.0f) << c.name;
        if (c.aims) {
            const LineEffect& line = r.ctx.game.line_effects.lines.back();
            EXPECT_EQ(line.style->first, 17u) << c.name;
            EXPECT_EQ(line.start, r.aim_point()) << c.name;
            EXPECT_EQ(line.end[2], n.z.to_host()) << c.name;
        }
    }
}

TEST(BombAim, TheAimPointIsNinetyFivePercentOfTheWayToTheLanding) {
    struct Case {
        float vx, vz, carry, carry_z = 0.0f;
    };
    for (const Case c : {Case{0.1f, 0.05f, 0.0f}, Case{0.05f, 0.1f, 0.0f}, Case{0.1f, 0.05f, 0.04f},
                         Case{0.1f, 0.05f, 0.04f, 0.03f}}) {
        AimRig r;
        qz::at(r.ctx.hero.equipment.aim.item_upgrade, size_t{11}) = 1;  // another item's upgrade changes nothing
        pvar_write_vec4(r.ctx.table, kBmtBomb, bf::kVelocity, test::vec(c.vx, 0, c.vz));
        if (c.carry != 0.0f) {
            // Riding (state kind 15): the carried velocity joins the throw's.
            r.ctx.hero.state_kind = 15;
            r.ctx.hero.ride_carry = test::vec(c.carry, 0, c.carry_z);
        }
        r.tick();
        const std::array<float, 3> land = held_landing_model(c.vx + c.carry, c.vz + c.carry_z);
        const std::array<float, 3> aim = r.aim_point();
        EXPECT_NEAR(aim[0], 100.0f + 0.95f * (land[0] - 100.0f), 2e-3f) << c.vx << " " << c.carry;
        EXPECT_NEAR(aim[1], 100.0f + 0.95f * (land[1] - 100.0f), 2e-3f) << c.vx << " " << c.carry;
        EXPECT_NEAR(aim[2], 9.0f + 0.95f * (8.0f - 9.0f), 1e-4f) << "from the hero's moby";
        // The throw's own velocity is left as it was.
        EXPECT_EQ(pvar_read_vec4(r.ctx.table, kBmtBomb, bf::kVelocity).x.to_host(), c.vx);
    }
}

TEST(BombAim, TheUpgradedGloveThrowsTheFastArcFromTheThrowState) {
    // The fast arc: one and a half times the speed over the ground, two
    // thirds of the rise; only with the upgrade and in hero state 1.
    for (const bool upgraded : {false, true})
        for (const uint32_t state : {0u, 1u}) {
            AimRig r;
            qz::at(r.ctx.hero.equipment.aim.item_upgrade, size_t{10}) = upgraded ? 1 : 0;
            r.ctx.hero.state = state;
            r.tick();
            const bool fast = upgraded && state == 1;
            const std::array<float, 3> land =
                fast ? held_landing_model(0.1f * 1.5f, 0.05f / 1.5f) : held_landing_model(0.1f, 0.05f);
            EXPECT_NEAR(r.aim_point()[0], 100.0f + 0.95f * (land[0] - 100.0f), 2e-3f) << upgraded << state;
        }
}

TEST(BombAim, ALinkOutsideTheTableIsLetGo) {
    // One past the last row, further on, and a negative link.
    for (const uint32_t past : {1u, 5u, 0u}) {
        AimRig r;
        const uint32_t link = past == 0 ? 0x80000000u : static_cast<uint32_t>(r.ctx.table.size()) + past;
        pvar_write_u32(r.ctx.table, kBmtBomb, bf::kTracked, link);
        pvar_write_u32(r.ctx.table, kBmtBomb, bf::kTrackedTicks, 5);
        r.tick();
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtBomb, bf::kTracked), 0u) << link;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtBomb, bf::kTrackedTicks), 0u) << link;
    }
}

TEST(BombAim, InFlightTheFuseIsTheArcAndTheHerosStopWordEndsTheAim) {
    // No hero moby: the first segment starts at the bomb (with one, it would
    // start inside him and, the fuse under 290, end the arc below him).
    AimRig r;
    r.ctx.hero_found = false;
    r.thrown(100, 100, 12, 0.1f, 0, 0.0f);
    pvar_write_u32(r.ctx.table, kBmtBomb, bf::kAiming, 1);
    // A short fuse: the arc has two steps and does not reach the floor.
    pvar_write_u16(r.ctx.table, kBmtBomb, bf::kFuse, 3);
    r.tick();
    EXPECT_EQ(r.lines_now(), 0u) << "two steps of ten ticks stay above the floor";
    pvar_write_u16(r.ctx.table, kBmtBomb, bf::kFuse, 200);
    r.tick();
    EXPECT_EQ(r.lines_now(), 1u);
    EXPECT_EQ(bmt_i16(r.ctx.table, bf::kAimStopped), 0);
    r.ctx.hero.aim_lock = 1;
    r.tick();
    EXPECT_EQ(r.lines_now(), 1u) << "the tick that stops the aim still aims";
    EXPECT_EQ(bmt_i16(r.ctx.table, bf::kAimStopped), 1);
    r.tick();
    EXPECT_EQ(r.lines_now(), 0u);
}

TEST(BombAim, FollowsTheMobyItLandsOnAndLetsItGo) {
    constexpr uint64_t kTarget = 2;
    const std::array<float, 3> land = held_landing_model(0.1f, 0.05f);
    struct Case {
        const char* name;
        uint16_t flags;
        uint8_t state;
        int32_t ticks_before;
        bool kept;
    };
    for (const Case c : {Case{"flagged and live", 0x10, 1, 0, true}, Case{"not flagged", 0, 1, 0, false},
                         Case{"dying", 0x10, 253, 0, false}, Case{"tracked 30 ticks", 0x10, 1, 29, true},
                         Case{"tracked 31 ticks", 0x10, 1, 30, false}}) {
        AimRig r(3);
        r.place(kTarget, land[0], land[1], 8.5f);
        r.solid(kTarget, 1.0f);
        r.tick();
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtBomb, bf::kTracked), kTarget + 1) << c.name;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtBomb, bf::kTrackedTicks), 0u) << c.name;
        EXPECT_EQ(pvar_read_vec4(r.ctx.table, kBmtBomb, bf::kTrackedAt).x.to_host(), land[0]) << c.name;
        // It moves by 0.25 in x and -0.125 in y: the count goes up and the
        // move is kept, lane by lane.
        const Ps2Vec was = r.moby(kTarget).position;
        r.place(kTarget, land[0] + 0.25f, land[1] - 0.125f, 8.5f);
        r.moby(kTarget).position.w = bmt_w(2.0f);
        r.follow(kTarget);
        r.tick();
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtBomb, bf::kTrackedTicks), 1u) << c.name;
        const Ps2Vec now = r.moby(kTarget).position;
        const Ps2Vec move = pvar_read_vec4(r.ctx.table, kBmtBomb, bf::kTrackedMove);
        EXPECT_EQ(move.x.bits, (now.x - was.x).bits) << c.name;
        EXPECT_EQ(move.y.bits, (now.y - was.y).bits) << c.name;
        EXPECT_EQ(move.z.bits, (now.z - was.z).bits) << c.name;
        EXPECT_EQ(move.w.bits, (now.w - was.w).bits) << c.name;
        EXPECT_EQ(move.x.to_host(), (bmt_w(land[0] + 0.25f) - bmt_w(land[0])).to_host()) << c.name;
        // It leaves the arc: the link is kept while it is live, flagged and
        // tracked for fewer than 31 ticks.
        pvar_write_u32(r.ctx.table, kBmtBomb, bf::kTrackedTicks, static_cast<uint32_t>(c.ticks_before + 1));
        r.place(kTarget, 150, 150, 30);
        r.follow(kTarget);
        r.moby(kTarget).flags = c.flags;
        r.moby(kTarget).state = c.state;
        r.tick();
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtBomb, bf::kTracked), c.kept ? kTarget + 1 : 0u) << c.name;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtBomb, bf::kTrackedTicks),
                  c.kept ? static_cast<uint32_t>(c.ticks_before + 1) : 0u)
            << c.name;
    }
}

// ---- Headless ----------------------------------------------------------------------

struct BombLevel {
    std::unique_ptr<GloveBombRig> rig = std::make_unique<GloveBombRig>();
};

void bmt_digest(Digest& d, const BombLevel& level) {
    const GloveBombRig& r = *level.rig;
    for (const MobyRecord& m : r.ctx.table.records) digest_fields(d, m);
    d.add(r.ctx.seed, r.ctx.game.shake_requests.size(), r.ctx.game.moby_events.size(), r.blast.rows.size());
}

std::vector<uint64_t> bomb_run(float x, float y, float z, float vx, float vy, float vz) {
    auto build = [=] {
        BombLevel l;
        l.rig->thrown(x, y, z, vx, vy, vz);
        return l;
    };
    auto tick = [](BombLevel& l, uint64_t) { l.rig->tick(); };
    EXPECT_TRUE(test::runs_repeatably(build, tick, bmt_digest, 320));
    return test::run_headless(build, tick, bmt_digest, 320);
}

const test::GoldenDigests kBombGoldens[] = {
    {"bomb at a wall", 320, 0x03629afee3b162d9,
     {0x62c749c83076586c, 0x9ef49e5b7764e18c, 0x9ef49e5b7764e18c, 0x9ef49e5b7764e18c, 0x9ef49e5b7764e18c,
      0x9ef49e5b7764e18c, 0x9ef49e5b7764e18c}},
    {"bomb onto a soft floor", 320, 0x06b61b730884a6ea,
     {0xbe6617e7426b9084, 0xbafd269e2bcbef85, 0x1f3eac071181be61, 0xa3d88db18924501a, 0x70ab16d4c8783558,
      0x8900a6c75cd580d1, 0x8900a6c75cd580d1}},
    {"bomb through the hero", 320, 0x2bcf72a822810a3b,
     {0x40fa68c14dc3fd03, 0xd64cec50245fec5a, 0xd64cec50245fec5a, 0xd64cec50245fec5a, 0xd64cec50245fec5a,
      0xd64cec50245fec5a, 0xd64cec50245fec5a}},
};

TEST(BombHeadless, ThrowsAtAWallOntoASoftFloorAndThroughTheHeroArePinned) {
    const std::vector<uint64_t> wall = bomb_run(120, 150, 11, 0, 0.2f, 0.02f);
    const std::vector<uint64_t> soft = bomb_run(130, 136, 11, 0.05f, 0, 0.02f);
    const std::vector<uint64_t> hero = bomb_run(98.5f, 100, 8.3f, 0.25f, 0, 0.03f);
    EXPECT_GT(test::distinct_digests(soft), 250u);
    EXPECT_TRUE(test::matches_golden(kBombGoldens, "bomb at a wall", wall));
    EXPECT_TRUE(test::matches_golden(kBombGoldens, "bomb onto a soft floor", soft));
    EXPECT_TRUE(test::matches_golden(kBombGoldens, "bomb through the hero", hero));
}

}  // namespace
}  // namespace qz::game
