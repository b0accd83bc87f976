// The chickens on the creature arena: the transformation of a moby (its
// place, heading, ground, colour, draws, target header and the ring of 20),
// the call of the morph beam, and the chicken's update: a placed chicken's
// start, its flight from the hero, its lifetime under load, damage, death in
// feathers or a blast with the bursts the load allows, falling off the
// level and dying on a kind-0 surface; a headless run of placed and
// transformed chickens, pinned.
#include "qz-game/src/moby_update/classes/chicken.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ckpv = chicken_pvar;

constexpr uint16_t kChickenTargetClass = 90;
constexpr uint16_t kChickenBurstClass = 428;
constexpr uint64_t kChickenStatics = 24;

Ps2Vec chicken_at(float x, float y, float z) { return {f(x), f(y), f(z), f(1.0f)}; }

// The arena with 24 static rows (targets or placed chickens) and 64 dynamic
// slots; the chicken's class has a template of scale 0.5 and animations; the
// hero stands at (90, 100, 9).
struct ChickenRig : test::ArenaRig {
    explicit ChickenRig(uint64_t dynamic = 64)
        : ArenaRig(int(kChickenStatics), test::SyntheticLevelBuilder().dynamic_slots(dynamic)) {
        MobySpawnTemplate tpl;
        tpl.scale = f(0.5f);
        tpl.kept_in_grid = 1;
        level.level.classes->templates[kChickenClass] = tpl;
        animated(kChickenClass);
        ctx.hero.position = chicken_at(90.0f, 100.0f, 9.0f);
        for (uint64_t row = 1; row <= kChickenStatics; ++row) moby(row).state = moby_state::kRemovedStatic;
    }
    // A moby of the target class standing at the point.
    void target(uint64_t row, float x, float y, float z) {
        MobyRecord& m = moby(row);
        m.class_id = kChickenTargetClass;
        m.state = 1;
        m.position = chicken_at(x, y, z);
        m.colour = {10, 20, 30, 40};
        m.render_word = 0x12345678u;
        m.pvars.assign(64, 0);
    }
    // A placed chicken (state 0) of the class's scale.
    void placed(uint64_t row, float x, float y, float z, uint64_t block = ckpv::kSize) {
        MobyRecord& m = moby(row);
        m.class_id = kChickenClass;
        m.state = chicken_state::kPlaced;
        m.position = chicken_at(x, y, z);
        m.scale = f(0.5f);
        m.pvars.assign(block, 0);
    }
    std::optional<uint64_t> transform(uint64_t row, uint8_t mode = 0) { return chicken_transform(ctx, row, mode); }
    void update(uint64_t row) { chicken_update(ctx, row); }
    float pf(uint64_t row, uint64_t offset) { return pvar_read_word(ctx.table, row, offset).to_host(); }
    int32_t pi(uint64_t row, uint64_t offset) { return int32_t(pvar_read_u32(ctx.table, row, offset)); }
    void wf(uint64_t row, uint64_t offset, float v) { pvar_write_f32(ctx.table, row, offset, f(v)); }
    void wi(uint64_t row, uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, row, offset, uint32_t(v)); }
    bool gone(uint64_t row) { return moby(row).state == moby_state::kRemoved || moby(row).state == moby_state::kRemovedStatic; }
    uint64_t count_class(uint16_t class_id) {
        uint64_t n = 0;
        for (const MobyRecord& m : ctx.table.records) n += m.class_id == class_id && m.state < moby_state::kDormant;
        return n;
    }
    uint64_t particles_of(uint8_t type) {
        const auto& c = game().particle_types.counts;
        const auto it = c.find(type);
        return it == c.end() ? 0 : it->second;
    }
    // A chicken running in state 1 with the given health, its timers far off.
    uint64_t running(float x, float y, float z, float health = 1.0f) {
        placed(1, x, y, z);
        update(1);
        wf(1, ckpv::kHealth, health);
        pvar_write_u16(ctx.table, 1, ckpv::kIdleTimer, 1000);
        pvar_write_u16(ctx.table, 1, ckpv::kCluckTimer, 1000);
        return 1;
    }
};

// ---- The transformation ------------------------------------------------------------

TEST(ChickenTransform, TheChickenTakesTheTargetsPlaceFacingAwayFromTheHero) {
    ChickenRig rig;
    ParticleSystem particles;
    rig.ctx.particles = &particles;
    rig.target(2, 100.0f, 103.0f, 8.0f);
    const uint32_t seed = rig.ctx.seed;
    const std::optional<uint64_t> made = rig.transform(2);
    ASSERT_TRUE(made.has_value());
    const uint64_t c = *made;
    const MobyRecord& m = rig.moby(c);
    EXPECT_EQ(m.class_id, kChickenClass);
    EXPECT_EQ(m.state, chicken_state::kIdle);
    EXPECT_TRUE(rig.gone(2)) << "the target is removed";
    EXPECT_EQ(m.position, chicken_at(100.0f, 103.0f, 8.0f));
    EXPECT_EQ(m.rotation.z.to_host(), host::atan2_f32(3.0f, 10.0f)) << "facing away from the hero";
    EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
    EXPECT_EQ(m.rotation.y.to_host(), 0.0f);
    EXPECT_EQ(m.pvars.size(), ckpv::kSize);
    EXPECT_EQ(m.activation_distance, 127);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.spawn_mark, 127);
    EXPECT_EQ(m.kept_in_grid, 1) << "the template's grid byte";
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(m.render_word, 0x12345678u);
    // Two draws, in order: the animation speed, then the cluck delay.
    uint32_t model = seed;
    EXPECT_EQ(m.anim.speed, ps2_rand_float(model, f(0.85f), f(1.15f)));
    EXPECT_EQ(int16_t(pvar_read_u16(rig.ctx.table, c, ckpv::kCluckTimer)), ps2_rand_range(model, 120, 300));
    EXPECT_EQ(rig.ctx.seed, model) << "no other draw";
    EXPECT_EQ(pvar_read_u16(rig.ctx.table, c, ckpv::kIdleTimer), 0);
    EXPECT_EQ(rig.pi(c, ckpv::kLifetime), -1);
    EXPECT_EQ(rig.pf(c, ckpv::kHealth), 1.0f);
    EXPECT_EQ(rig.pi(c, ckpv::kMorphMode), 0);
    EXPECT_EQ(m.scene_state, 0);
    // The target header and its block.
    EXPECT_EQ(m.flags & 0x1020, 0x1020);
    EXPECT_EQ(rig.pi(c, 0), 0);
    EXPECT_EQ(rig.pi(c, 16), 128);
    EXPECT_EQ(rig.pi(c, 20), 224);
    EXPECT_EQ(rig.pf(c, 348), 0.05f);
    EXPECT_EQ(rig.pf(c, 352), 0.863f);
    EXPECT_EQ(rig.pi(c, 356), 4);
    EXPECT_EQ(rig.pi(c, 360), 3);
    EXPECT_EQ(rig.pf(c, 364), 0.625f);
    EXPECT_EQ(pvar_read_u16(rig.ctx.table, c, 380), 0xffff);
    EXPECT_EQ(pvar_read_u16(rig.ctx.table, c, 382), 0xffff);
    for (uint64_t o : {384u, 388u, 392u, 396u}) EXPECT_EQ(rig.pi(c, o), -1) << o;
    // The ring, the cluck, the flash.
    EXPECT_EQ(rig.game().chicken_ring.entries[0], c + 1);
    EXPECT_EQ(rig.game().chicken_ring.next, 1u);
    ASSERT_FALSE(rig.game().moby_events.empty());
    const MobyEvent& e = rig.game().moby_events.back();
    EXPECT_EQ(e.slot, c);
    EXPECT_EQ(e.sound, 1);
    EXPECT_EQ(e.class_id, kChickenClass);
    EXPECT_EQ(rig.particles_of(5), 1u);
    ASSERT_EQ(rig.run.particles.type05.size(), 1u);
    const test::RecordingParticles::Type05Spawn flash{f(1000000.0f), f(0.0f), m.position, {127, 127, 127}, 15};
    EXPECT_EQ(rig.run.particles.type05[0], flash) << "a grey flash of 15 frames, growing from nothing";
}

// Without a template of the chicken's class the chicken takes no grid byte.
TEST(ChickenTransform, WithoutAClassTemplateItIsKeptOutOfTheGrid) {
    ChickenRig rig;
    rig.level.level.classes->templates.erase(kChickenClass);
    rig.target(2, 100.0f, 103.0f, 8.0f);
    const uint64_t c = *rig.transform(2);
    EXPECT_EQ(rig.moby(c).kept_in_grid, 0);
    EXPECT_EQ(rig.moby(c).state, chicken_state::kIdle);
}

TEST(ChickenTransform, WithoutAFreeSlotNothingChanges) {
    ChickenRig rig(0);
    rig.target(2, 100.0f, 103.0f, 8.0f);
    const MobyArray before = rig.ctx.table;
    const uint32_t seed = rig.ctx.seed;
    EXPECT_FALSE(rig.transform(2).has_value());
    EXPECT_EQ(rig.ctx.table, before);
    EXPECT_EQ(rig.ctx.seed, seed);
    EXPECT_EQ(rig.game().chicken_ring, ChickenRing{});
}

TEST(ChickenTransform, TheColourComesFromTheTargetsHeaderWhenItHasOne) {
    ChickenRig rig;
    rig.target(2, 100.0f, 103.0f, 8.0f);
    MobyRecord& t = rig.moby(2);
    t.flags = moby_flag::kTarget;
    pvar_write_u32(rig.ctx.table, 2, 12, 40);
    for (uint8_t k = 0; k < 4; ++k) t.pvars[40 + 4 + k] = uint8_t(0xa0 + k);
    const uint64_t c = *rig.transform(2);
    EXPECT_EQ(rig.moby(c).colour, (std::array<uint8_t, 4>{0xa0, 0xa1, 0xa2, 0}));
    EXPECT_EQ(rig.moby(c).render_word, 0u) << "the prefix is not copied then";
}

// Where the chicken stands: on the ground under a target at or below it
// (tilted to the ramp), at the target's height above it.
TEST(ChickenTransform, TheChickenStandsOnTheGroundUnlessTheTargetStoodAboveIt) {
    struct Row {
        float x, z;
        float want_z;
        bool tilted;
    };
    // The ramp rises from z 8 at x 160 to 12 at x 176.
    const Row rows[] = {
        {100.0f, 8.0f, 8.0f, false},  {100.0f, 7.8f, 8.0f, false}, {100.0f, 9.5f, 9.5f, false},
        {168.0f, 9.7f, 10.0f, true},  {168.0f, 10.5f, 10.5f, false},
    };
    for (const Row& r : rows) {
        ChickenRig rig;
        rig.ctx.hero.position = chicken_at(r.x - 5.0f, 100.0f, 9.0f);
        rig.target(2, r.x, 100.0f, r.z);
        const uint64_t c = *rig.transform(2);
        const MobyRecord& m = rig.moby(c);
        EXPECT_NEAR(m.position.z.to_host(), r.want_z, 1e-4f) << r.x << " " << r.z;
        if (r.tilted) {
            EXPECT_NEAR(m.rotation.y.to_host(), -std::atan(0.25f), 1e-4f) << "rolled down the ramp's slope";
            EXPECT_EQ(std::fabs(m.rotation.x.to_host()), 0.0f) << "no pitch across it";
        } else {
            EXPECT_EQ(m.rotation.y.to_host(), 0.0f) << r.x << " " << r.z;
        }
    }
}

TEST(ChickenTransform, ATargetWhoseHeaderAsksToBeKeptStaysWithItsByteRaised) {
    struct Row {
        uint8_t byte;
        bool kept;
        uint8_t after;
    };
    const Row rows[] = {{1, true, 2}, {0, false, 0}, {2, false, 2}};
    for (const Row& r : rows) {
        ChickenRig rig;
        rig.target(2, 100.0f, 103.0f, 8.0f);
        rig.moby(2).flags = moby_flag::kTarget;
        pvar_write_u32(rig.ctx.table, 2, 0, 32);
        rig.moby(2).pvars[32 + 14] = r.byte;
        ASSERT_TRUE(rig.transform(2).has_value());
        EXPECT_EQ(!rig.gone(2), r.kept) << int(r.byte);
        EXPECT_EQ(rig.moby(2).pvars[32 + 14], r.after) << int(r.byte);
    }
}

TEST(ChickenTransform, ModeOneMakesAToughChickenWithoutTargetHeaderThatGrows) {
    ChickenRig rig;
    rig.target(2, 100.0f, 103.0f, 8.0f);
    const uint64_t c = *rig.transform(2, 1);
    EXPECT_EQ(rig.pf(c, ckpv::kHealth), 4.0f);
    EXPECT_EQ(rig.pi(c, ckpv::kMorphMode), 1);
    EXPECT_EQ(rig.moby(c).scene_state, 1);
    EXPECT_EQ(rig.moby(c).flags & moby_flag::kTarget, 0);
    EXPECT_EQ(rig.pi(c, 16), 0) << "no header words";
    EXPECT_EQ(rig.pi(c, 20), 0);
    EXPECT_EQ(rig.game().chicken_ring.entries[0], c + 1) << "still kept in the ring";
    // Each update closes a tenth of the gap to four times the template's 0.5.
    float scale = rig.moby(c).scale.to_host();
    for (int k = 0; k < 3; ++k) {
        rig.update(c);
        scale = scale + (4.0f * 0.5f - scale) * 0.1f;
        EXPECT_EQ(rig.moby(c).scale.to_host(), scale) << k;
    }
}

// Twenty-one transformations: the first chicken is told to leave (lifetime
// 1) and goes at its first update unseen; the 21st takes slot 0 and installs
// its header.
TEST(ChickenTransform, TheTwentyFirstPushesTheFirstOutOfTheRing) {
    ChickenRig rig;
    std::vector<uint64_t> made;
    for (uint64_t k = 0; k < 21; ++k) {
        rig.target(2 + k, 100.0f + float(k), 103.0f, 8.0f);
        made.push_back(*rig.transform(2 + k));
        if (k < 20) {
            EXPECT_EQ(rig.pi(made[0], ckpv::kLifetime), -1) << k;
        }
    }
    const ChickenRing& ring = rig.game().chicken_ring;
    EXPECT_EQ(ring.entries[0], made[20] + 1);
    EXPECT_EQ(ring.entries[19], made[19] + 1);
    EXPECT_EQ(ring.next, 1u);
    EXPECT_EQ(rig.pi(made[0], ckpv::kLifetime), 1);
    EXPECT_EQ(rig.pi(made[1], ckpv::kLifetime), -1);
    EXPECT_EQ(rig.moby(made[20]).flags & 0x1020, 0x1020);
    // Seen, it stays (its lifetime run out); unseen, it goes.
    rig.update(made[0]);
    EXPECT_FALSE(rig.gone(made[0]));
    EXPECT_EQ(rig.pi(made[0], ckpv::kLifetime), 0);
    rig.moby(made[0]).always_active = 0;
    rig.update(made[0]);
    EXPECT_TRUE(rig.gone(made[0]));
}

TEST(ChickenTransform, AnOlderChickenHeldByItsRigCostsTheNewOneItsHeader) {
    ChickenRig rig;
    rig.placed(3, 110.0f, 110.0f, 8.0f);
    rig.moby(3).state = chicken_state::kRigged;
    rig.game().chicken_ring.entries[0] = 3 + 1;
    rig.target(2, 100.0f, 103.0f, 8.0f);
    const uint64_t c = *rig.transform(2);
    EXPECT_EQ(rig.pf(c, ckpv::kHealth), 0.0f);
    EXPECT_EQ(rig.moby(c).flags & moby_flag::kTarget, 0);
    EXPECT_EQ(rig.pi(c, 16), 0);
    EXPECT_EQ(rig.pi(3, ckpv::kLifetime), 1) << "and the old one is told to leave";
}

// Entries that name no older chicken: another class, a removed moby, a short
// block, a row past the table, and the new chicken's own row (its last
// holder gone and the row taken again).
TEST(ChickenTransform, RingEntriesThatNameNoOlderChickenAreSkipped) {
    struct Row {
        const char* what;
        uint32_t entry;  // 0: the row the new chicken will take
        uint16_t class_id;
        uint8_t state;
        uint64_t block;
        int32_t lifetime;
    };
    const Row rows[] = {
        {"another class", 4, kChickenTargetClass, 1, ckpv::kSize, -1},
        {"removed", 4, kChickenClass, moby_state::kRemoved, ckpv::kSize, -1},
        {"short block", 4, kChickenClass, 1, 200, -1},
        {"past the table", 5000, 0, 0, 0, 0},
        {"its own row", 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        ChickenRig rig;
        if (r.entry == 4) {
            rig.placed(3, 110.0f, 110.0f, 8.0f, r.block);
            rig.moby(3).class_id = r.class_id;
            rig.moby(3).state = r.state;
            if (r.block >= 116) rig.wi(3, ckpv::kLifetime, -1);
        }
        rig.target(2, 100.0f, 103.0f, 8.0f);
        const uint64_t own = rig.ctx.table.first_dynamic;
        rig.game().chicken_ring.entries[0] = r.entry == 0 ? uint32_t(own + 1) : r.entry;
        const uint64_t c = *rig.transform(2);
        EXPECT_EQ(rig.pi(c, ckpv::kLifetime), -1) << r.what;
        EXPECT_EQ(rig.moby(c).flags & 0x1020, 0x1020) << r.what;
        if (r.entry == 4 && r.block >= 116) {
            EXPECT_EQ(rig.pi(3, ckpv::kLifetime), r.lifetime) << r.what;
        }
        EXPECT_EQ(rig.game().chicken_ring.entries[0], c + 1) << r.what;
    }
}

TEST(ChickenTransform, TheBeamsCallRaisesTheStoryFlagOnlyForClass625OnLevel5) {
    struct Row {
        uint32_t level;
        uint16_t class_id;
        bool raised;
    };
    const Row rows[] = {{5, 625, true}, {4, 625, false}, {5, 624, false}};
    for (const Row& r : rows) {
        ChickenRig rig;
        rig.game().current_level = r.level;
        rig.game().chicken_ring.morph_mode = 1;
        rig.target(2, 100.0f, 103.0f, 8.0f);
        rig.moby(2).class_id = r.class_id;
        MorphRayChickens beam;
        const std::optional<uint64_t> c = beam.morph(rig.ctx, 2, 7);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(rig.pi(*c, ckpv::kMorphMode), 1) << "the game state's mode";
        const bool set = rig.game().story_flags.size() > 8 && rig.game().story_flags[8] != 0;
        EXPECT_EQ(set, r.raised) << r.level << " " << r.class_id;
    }
}

// ---- The helpers ------------------------------------------------------------------

TEST(ChickenHelpers, AheadForwardAndDistance) {
    ChickenRig rig;
    rig.placed(1, 100.0f, 100.0f, 8.0f);
    rig.moby(1).rotation.z = f(0.5f);
    const std::array<float, 4> ahead = chicken_point_ahead(1, rig.ctx.table, 2.0f, {1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_EQ(ahead[0], 1.0f + host::cos_f32(0.5f) * 2.0f);
    EXPECT_EQ(ahead[1], 2.0f + host::sin_f32(0.5f) * 2.0f);
    EXPECT_EQ(ahead[2], 3.0f);
    EXPECT_EQ(ahead[3], 4.0f);
    EXPECT_EQ(chicken_hero_distance(1, 103.0f, 104.0f, rig.ctx.table), 5.0f);
    struct Row {
        float dx, dy, dz, d;
        bool forward;
    };
    const Row rows[] = {
        {1.0f, 0.5f, 0.0f, 1.0f, true},      // ahead
        {-1.0f, 0.0f, 0.0f, 1.0f, false},    // behind
        {0.0f, 0.0f, 0.0f, 1.0f, false},     // not moved
        {0.008f, 0.005f, 0.0f, 1.0f, false}, // not farther than d / 100
        {0.012f, 0.0f, 0.0f, 1.0f, true},
        {0.012f, 0.0f, 0.0f, 2.0f, false},
        {0.0f, 0.0f, 0.5f, 1.0f, true},      // straight up: its direction atan2(0, 0) is 0
        {-0.1f, 1.0f, 0.0f, 1.0f, true},     // 67 degrees from the heading
        {-1.0f, -0.4f, 0.0f, 1.0f, false},   // 187 degrees round, folded to 173
    };
    for (const Row& r : rows) {
        const std::array<float, 4> p = {100.0f + r.dx, 100.0f + r.dy, 8.0f + r.dz, 1.0f};
        EXPECT_EQ(chicken_moved_forward(1, r.d, rig.ctx.table, p), r.forward) << r.dx << " " << r.dy << " " << r.dz;
    }
    // Headings across the wrap: 3.0 and a point at -3.0 are 0.28 apart.
    rig.moby(1).rotation.z = f(3.0f);
    const std::array<float, 4> across = {100.0f + host::cos_f32(-3.0f), 100.0f + host::sin_f32(-3.0f), 8.0f, 1.0f};
    EXPECT_TRUE(chicken_moved_forward(1, 1.0f, rig.ctx.table, across));
}

// ---- The update ----------------------------------------------------------------------

TEST(ChickenUpdate, APlacedChickenStartsPeckingWithItsTimers) {
    ChickenRig rig;
    rig.placed(1, 100.0f, 100.0f, 8.0f);
    rig.ctx.hero.position = chicken_at(130.0f, 130.0f, 9.0f);
    const uint32_t seed = rig.ctx.seed;
    rig.update(1);
    EXPECT_EQ(rig.moby(1).state, chicken_state::kIdle);
    EXPECT_EQ(rig.pi(1, ckpv::kLifetime), -1);
    EXPECT_EQ(rig.pf(1, ckpv::kHealth), 1.0f);
    uint32_t model = seed;
    const int16_t cluck = int16_t(ps2_rand_range(model, 120, 300));
    EXPECT_EQ(int16_t(pvar_read_u16(rig.ctx.table, 1, ckpv::kCluckTimer)), cluck - 1) << "and counted down once";
    EXPECT_EQ(rig.moby(1).position.z.to_host(), 8.0f) << "standing on the floor";
}

TEST(ChickenUpdate, ShortBlocksAndLyingChickensAreLeftAlone) {
    ChickenRig rig;
    rig.placed(1, 100.0f, 100.0f, 8.0f, 127);
    const MobyArray before = rig.ctx.table;
    rig.update(1);
    EXPECT_EQ(rig.ctx.table, before);
    rig.placed(1, 100.0f, 100.0f, 12.0f);
    rig.moby(1).state = chicken_state::kLying;
    const MobyArray lying = rig.ctx.table;
    const uint32_t seed = rig.ctx.seed;
    rig.update(1);
    EXPECT_EQ(rig.ctx.table, lying) << "not even falling";
    EXPECT_EQ(rig.ctx.seed, seed);
}

// With the hero three units east the chicken turns away (state 2), walks
// (3) and runs (4) from him until it is more than six off, and pecks again.
TEST(ChickenUpdate, TheChickenTurnsAwayAndRunsFromTheHero) {
    ChickenRig rig;
    const uint64_t c = rig.running(110.0f, 100.0f, 8.0f);
    pvar_write_u16(rig.ctx.table, c, ckpv::kIdleTimer, 30);
    rig.ctx.hero.position = chicken_at(113.0f, 100.0f, 9.0f);
    rig.update(c);
    EXPECT_EQ(rig.moby(c).state, chicken_state::kTurning);
    EXPECT_EQ(rig.moby(c).anim.target_sequence, 3);
    std::set<uint8_t> states;
    float farthest = 0;
    for (int k = 0; k < 600; ++k) {
        rig.update(c);
        states.insert(rig.moby(c).state);
        const float d = chicken_hero_distance(c, 113.0f, 100.0f, rig.ctx.table);
        farthest = std::max(farthest, d);
    }
    EXPECT_TRUE(states.count(chicken_state::kWalking)) << "it walked";
    EXPECT_GT(farthest, 6.0f) << "it got away";
    EXPECT_EQ(rig.moby(c).state, chicken_state::kIdle) << "and pecks out of reach";
    // Turning at most 0.75 degrees a tick it ran round in an arc and ends
    // facing straight away from him.
    const MobyRecord& m = rig.moby(c);
    const float away = host::atan2_f32(m.position.y.to_host() - 100.0f, m.position.x.to_host() - 113.0f);
    EXPECT_NEAR(m.rotation.z.to_host(), away, 0.02f);
    EXPECT_NEAR(rig.moby(c).position.z.to_host(), 8.0f, 1e-5f) << "on the floor";
}

TEST(ChickenUpdate, AFarHeroLeavesItPecking) {
    ChickenRig rig;
    const uint64_t c = rig.running(110.0f, 100.0f, 8.0f);
    rig.ctx.hero.position = chicken_at(130.0f, 100.0f, 9.0f);
    const Ps2Vec at_start = rig.moby(c).position;
    for (int k = 0; k < 200; ++k) rig.update(c);
    EXPECT_EQ(rig.moby(c).state, chicken_state::kIdle);
    EXPECT_EQ(rig.moby(c).position.x, at_start.x);
    EXPECT_EQ(rig.moby(c).position.y, at_start.y);
}

// The lifetime of a transformed chicken, with and without load: the draws
// as a plain model of the rule.
TEST(ChickenUpdate, ALimitedLifetimeCountsDownAndThinsUnderLoad) {
    struct Row {
        int32_t lifetime;
        bool visible;
        float load, load2;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {5, false, 0.0f, 0.0f},  {1, true, 0.0f, 0.0f},   {1, false, 0.0f, 0.0f},  {0, true, 0.0f, 0.0f},
        {9, false, 0.95f, 0.0f}, {9, false, 0.0f, 0.95f}, {9, true, 0.95f, 0.0f},  {9, false, 1.5f, 0.0f},
        {9, true, 1.5f, 0.0f},   {9, true, 0.0f, 1.01f},  {9, false, inf, 0.0f},   {9, true, 0.9f, 1.0f},
    };
    for (const Row& r : rows) {
        // 45: the first draw mod 99 is 0; 37: the third mod 24 is 0 (the
        // first not mod 199); 192: the first mod 199 is 0.
        for (uint32_t seed : {1u, 77u, 4242u, 0x5eed0001u, 45u, 37u, 192u}) {
            ChickenRig rig;
            const uint64_t c = rig.running(110.0f, 100.0f, 8.0f);
            rig.ctx.hero.position = chicken_at(140.0f, 140.0f, 9.0f);
            rig.wi(c, ckpv::kLifetime, r.lifetime);
            rig.moby(c).always_active = r.visible ? 1 : 0;
            rig.game().load_factor = f(r.load);
            rig.game().load_extra = f(r.load2);
            rig.ctx.seed = seed;
            // The model.
            uint32_t s = seed;
            const auto draw = [&] { return int32_t(rand_field15(rand_next(s))); };
            int32_t life = r.lifetime > 1 ? r.lifetime - 1 : 0;
            bool removed = r.lifetime <= 1 && !r.visible;
            float health = 1.0f;
            const bool above09 = r.load > 0.9f || r.load2 > 0.9f, above1 = r.load > 1.0f || r.load2 > 1.0f;
            if (!removed && above09 && !r.visible) {
                if (draw() % 199 == 0) removed = true;
                else life = draw() % 11 + 20;
            }
            if (!removed && above1) {
                const int32_t d = draw();
                if (!r.visible) removed = d % 24 == 0;
                else if (d % 99 == 0) health = 0.0f;
                else life = draw() % 11 + 20;
            }
            rig.update(c);
            const std::string what = std::to_string(r.lifetime) + (r.visible ? " seen " : " unseen ") +
                                     std::to_string(r.load) + "/" + std::to_string(r.load2) + " seed " +
                                     std::to_string(seed);
            // Killed (health 0), a chicken of limited lifetime goes in the
            // same update.
            EXPECT_EQ(rig.gone(c), removed || health == 0.0f) << what;
            if (removed || health == 0.0f) continue;
            EXPECT_EQ(rig.pi(c, ckpv::kLifetime), life) << what;
        }
    }
}

// The hit of a damage record: read when the cooldown is 0 or 1, dropped
// during a longer one; stale records and kind 2 do no harm.
TEST(ChickenUpdate, DamageIsTakenOutsideTheCooldown) {
    struct Row {
        int32_t cooldown;
        uint64_t kind;
        int32_t hit_kind;
        float want_health;
        int32_t want_cooldown;
    };
    const Row rows[] = {
        {0, 1, 0x20000, 3.5f, 25}, {1, 1, 0x20000, 3.5f, 25}, {2, 1, 0x20000, 4.0f, 1},
        {0, 2, 0x20000, 4.0f, 0},  {0, 1, 0, 4.0f, 0},
    };
    for (const Row& r : rows) {
        ChickenRig rig;
        const uint64_t c = rig.running(110.0f, 100.0f, 8.0f, 4.0f);
        rig.ctx.hero.position = chicken_at(140.0f, 140.0f, 9.0f);
        rig.wi(c, ckpv::kHitCooldown, r.cooldown);
        DamageRecord& d = rig.game().damage_table.records[5];
        d.target = c;
        d.source_kind = r.kind;
        d.hit_kind = r.hit_kind;
        d.strength = f(0.5f);
        rig.moby(c).damage_slot = 5;
        const size_t sounds = rig.game().moby_events.size();
        rig.update(c);
        EXPECT_EQ(rig.pf(c, ckpv::kHealth), r.want_health) << r.cooldown << " " << r.kind << " " << r.hit_kind;
        EXPECT_EQ(rig.pi(c, ckpv::kHitCooldown), r.want_cooldown) << r.cooldown;
        EXPECT_EQ(rig.moby(c).damage_slot, 255);
        EXPECT_EQ(rig.game().moby_events.size() - sounds, r.want_health < 4.0f ? 1u : 0u);
    }
    // A slot past the table or naming another moby is only cleared.
    ChickenRig rig;
    const uint64_t c = rig.running(110.0f, 100.0f, 8.0f, 4.0f);
    rig.moby(c).damage_slot = 200;
    rig.update(c);
    EXPECT_EQ(rig.moby(c).damage_slot, 255);
    EXPECT_EQ(rig.pf(c, ckpv::kHealth), 4.0f);
}

// A death: 20 feathers a unit of relative size (none below 1), then 5 to 8
// bursts, halved above a load of 0.85 and one above 1.0; the count drawn
// after the feathers' draws.
TEST(ChickenUpdate, ADeathShedsFeathersAndBurstsAsTheLoadAllows) {
    struct Row {
        float load, load2, scale;
    };
    const Row rows[] = {
        {0.0f, 0.0f, 0.5f},  {0.85f, 0.85f, 0.5f}, {0.86f, 0.0f, 0.5f}, {0.0f, 0.9f, 0.5f},
        {1.0f, 0.0f, 0.5f},  {1.01f, 0.0f, 0.5f},  {0.0f, 2.0f, 0.5f},  {0.0f, 0.0f, 0.4f},
        {0.0f, 0.0f, 1.0f},
    };
    for (const Row& r : rows) {
        for (uint32_t seed : {3u, 999u, 0xabcdefu}) {
            ChickenRig rig;
            const uint64_t c = rig.running(110.0f, 100.0f, 8.0f, 0.5f);
            rig.moby(c).scale = f(r.scale);
            rig.ctx.hero.position = chicken_at(140.0f, 140.0f, 9.0f);
            rig.game().load_factor = f(r.load);
            rig.game().load_extra = f(r.load2);
            rig.ctx.seed = seed;
            const int32_t feathers = int32_t(r.scale / 0.5f) * 20;
            // Nine steps a feather: eight draws and the particle's own.
            const uint32_t s = rand_steps(seed, 9 * feathers + 1);
            int32_t bursts = int32_t((s >> 16) & 3u) + 5;
            if (r.load > 0.85f || r.load2 > 0.85f) bursts >>= 1;
            if (r.load > 1.0f || r.load2 > 1.0f) bursts = 1;
            const size_t sounds = rig.game().moby_events.size();
            rig.update(c);
            const std::string what = std::to_string(r.load) + "/" + std::to_string(r.load2) + " scale " +
                                     std::to_string(r.scale) + " seed " + std::to_string(seed);
            EXPECT_EQ(rig.particles_of(22), uint64_t(feathers)) << what;
            EXPECT_EQ(rig.count_class(kChickenBurstClass), uint64_t(bursts)) << what;
            EXPECT_EQ(rig.game().moby_events.size() - sounds, 1u) << "one cry: " << what;
            // A level chicken is left lying, out of the grid and not drawn.
            const MobyRecord& m = rig.moby(c);
            EXPECT_EQ(m.state, chicken_state::kLying) << what;
            EXPECT_EQ(m.kept_in_grid, 0);
            EXPECT_EQ(m.flags & 0x41, 0x41);
            EXPECT_EQ(m.scene_state, 0);
        }
    }
}

TEST(ChickenUpdate, TheFeathersFlyFromTheStartAsAPlainModelHasThem) {
    ChickenRig rig;
    const uint64_t c = rig.running(110.0f, 100.0f, 8.0f, 0.0f);
    rig.ctx.hero.position = chicken_at(140.0f, 140.0f, 9.0f);
    rig.ctx.seed = 12345;
    uint32_t s = 12345;
    rig.update(c);
    ASSERT_EQ(rig.creature.type22.size(), 0u) << "no particle system: counted only";
    EXPECT_EQ(rig.particles_of(22), 20u);
    // Again with the particle system: the records.
    ChickenRig with;
    with.creature.particles_succeed = true;
    const auto particles = std::make_unique<ParticleSystem>();
    with.ctx.particles = particles.get();
    const uint64_t d = with.running(110.0f, 100.0f, 8.0f, 0.0f);
    with.ctx.hero.position = chicken_at(140.0f, 140.0f, 9.0f);
    with.ctx.seed = 12345;
    with.update(d);
    ASSERT_EQ(with.creature.type22.size(), 20u);
    for (size_t k = 0; k < 20; ++k) {
        const float dd = ps2_rand_float(s, f(0.0f), f(0.37f)).to_host();
        const float a1 = ps2_rand_angle(s).to_host(), a2 = ps2_rand_angle(s).to_host();
        const float lift = ps2_rand_float(s, f(0.25f), f(0.5f)).to_host();
        const float sp = ps2_rand_float(s, f(0.0016666668f), f(0.016666668f)).to_host();
        const float a3 = ps2_rand_angle(s).to_host(), a4 = ps2_rand_angle(s).to_host();
        const int32_t life = ps2_rand_range(s, 30, 57);
        rand_next(s);  // the particle's own step
        const Type22Request& q = with.creature.type22[k];
        const auto word = [](float v) { return Ps2Float::from_host(v).bits; };
        using host::cos_f32, host::sin_f32;
        EXPECT_EQ(q.words[0], word(110.0f + dd * cos_f32(a1) * cos_f32(a2))) << k;
        EXPECT_EQ(q.words[1], word(100.0f + dd * sin_f32(a1) * cos_f32(a2))) << k;
        EXPECT_EQ(q.words[2], word(8.0f + (dd * sin_f32(a2) + lift))) << k;
        EXPECT_EQ(q.words[4], word(sp * (cos_f32(a3) * cos_f32(a4)))) << k;
        EXPECT_EQ(q.words[5], word(sp * (sin_f32(a3) * cos_f32(a4)))) << k;
        EXPECT_EQ(q.words[6], word(sp * sin_f32(a4))) << k;
        EXPECT_EQ(q.words[3], Ps2Float::from_host(1.0f).bits) << "the start's fourth lane";
        EXPECT_EQ(q.words[7], 0u);
        EXPECT_EQ(q.words[8], word(150000.0f)) << k;
        EXPECT_EQ(q.words[9], 0x3f7f7f7fu);
        EXPECT_EQ(q.words[10], 0x002f2f2fu);
        EXPECT_EQ(q.words[11], uint32_t(life)) << k;
    }
}

// A transformed chicken of unlimited lifetime is left lying as a placed one
// is; one the ring told to leave is removed.
TEST(ChickenUpdate, AChickenMadeInModeOneExplodesInsteadOfSheddingFeathers) {
    ChickenRig rig;
    rig.target(2, 110.0f, 100.0f, 8.0f);
    const uint64_t c = *rig.transform(2, 1);
    rig.ctx.hero.position = chicken_at(140.0f, 140.0f, 9.0f);
    rig.wf(c, ckpv::kHealth, 0.5f);
    const size_t shakes = rig.game().shake_requests.size();
    rig.update(c);
    EXPECT_EQ(rig.moby(c).state, chicken_state::kLying);
    EXPECT_EQ(rig.pi(c, ckpv::kMorphMode), 0);
    EXPECT_EQ(rig.particles_of(22), 0u) << "no feathers";
    EXPECT_GT(rig.game().shake_requests.size(), shakes) << "the blast shakes the view";
    EXPECT_GE(rig.count_class(kChickenBurstClass), 1u);
    ChickenRig leaving;
    leaving.target(2, 110.0f, 100.0f, 8.0f);
    const uint64_t d = *leaving.transform(2, 1);
    leaving.wi(d, ckpv::kLifetime, 30);
    leaving.wf(d, ckpv::kHealth, 0.5f);
    leaving.update(d);
    EXPECT_TRUE(leaving.gone(d));
}

TEST(ChickenUpdate, OneThatLandsOnAKindZeroSurfaceDiesOnItsNextUpdate) {
    ChickenRig rig;
    const uint64_t c = rig.running(136.0f, 136.0f, 8.0f);
    rig.ctx.hero.position = chicken_at(100.0f, 100.0f, 9.0f);
    rig.update(c);
    EXPECT_EQ(rig.pf(c, ckpv::kHealth), 0.0f);
    EXPECT_EQ(rig.moby(c).state, chicken_state::kIdle);
    rig.update(c);
    EXPECT_EQ(rig.moby(c).state, chicken_state::kLying);
    // On the ordinary floor nothing happens.
    ChickenRig floor;
    const uint64_t d = floor.running(110.0f, 110.0f, 8.0f);
    floor.update(d);
    EXPECT_EQ(floor.pf(d, ckpv::kHealth), 1.0f);
}

TEST(ChickenUpdate, OneThatFallsBelowHeightZeroIsRemoved) {
    // Off the floor the missing ground counts as height 0: one that falls
    // to within a quarter unit above it lands there; one already further
    // below is removed.
    ChickenRig rig;
    rig.placed(1, 40.0f, 40.0f, -0.3f);
    rig.update(1);
    EXPECT_TRUE(rig.gone(1));
    ChickenRig low;
    low.placed(1, 40.0f, 40.0f, 0.002f);
    low.update(1);
    EXPECT_FALSE(low.gone(1));
    EXPECT_EQ(low.moby(1).position.z.to_host(), 0.0f);
    EXPECT_EQ(low.pf(1, ckpv::kFallSpeed), 0.0f);
    // Above the void it falls faster every tick.
    ChickenRig high;
    const uint64_t d = high.running(40.0f, 40.0f, 5.0f);
    float fall = high.pf(d, ckpv::kFallSpeed), z = high.moby(d).position.z.to_host();
    EXPECT_EQ(fall, 0.0027222226f) << "falling from the first update";
    for (int k = 0; k < 5; ++k) {
        high.update(d);
        fall += 0.0027222226f;
        z -= fall;
        EXPECT_EQ(high.moby(d).position.z.to_host(), z) << k;
    }
}

// On the ramp (rising to +x at atan(1/4)) the chicken's roll closes a
// tenth of the gap (0.104719765 of it) each tick; its pitch stays 0 facing
// along the slope.
TEST(ChickenUpdate, OnASlopeItTiltsTowardTheGroundATenthATick) {
    ChickenRig rig;
    rig.placed(1, 168.0f, 100.0f, 10.0f);
    rig.ctx.hero.position = chicken_at(140.0f, 100.0f, 9.0f);
    const float slope = -std::atan(0.25f);
    float roll = 0.0f;
    for (int k = 0; k < 40; ++k) {
        rig.update(1);
        roll = roll + 0.104719765f * (slope - roll);
        EXPECT_NEAR(rig.moby(1).rotation.y.to_host(), roll, 2e-5f) << k;
        EXPECT_NEAR(rig.moby(1).rotation.x.to_host(), 0.0f, 1e-6f) << k;
    }
    EXPECT_NEAR(rig.moby(1).position.z.to_host(), 10.0f, 1e-4f) << "on the ramp";
}

// Running from the hero into the arena's wall (the plane y = 160) at an
// angle, it reaches the wall in about 50 ticks; from then on its steps are
// turned along the wall and taken by the slide: it keeps gaining ground
// along the wall, a radius (0.5) off it.
TEST(ChickenUpdate, RunningIntoTheWallItSlidesAlongIt) {
    ChickenRig rig;
    const uint64_t c = rig.running(120.0f, 158.0f, 8.0f);
    rig.ctx.hero.position = chicken_at(119.0f, 156.5f, 9.0f);
    rig.moby(c).rotation.z = f(host::atan2_f32(1.5f, 1.0f));
    rig.moby(c).state = chicken_state::kRunning;
    float x = rig.moby(c).position.x.to_host();
    int along_the_wall = 0;
    for (int k = 0; k < 150; ++k) {
        rig.update(c);
        const MobyRecord& m = rig.moby(c);
        ASSERT_EQ(m.state, chicken_state::kRunning) << k;
        EXPECT_LT(m.position.y.to_host(), 160.0f) << k;
        EXPECT_GT(m.position.x.to_host(), x) << k;
        along_the_wall += m.position.y.to_host() > 159.45f;
        x = m.position.x.to_host();
    }
    EXPECT_GT(along_the_wall, 80) << "a radius off the wall for most of the run";
}

// Near the hero, pecking out its pause: it turns once its heading is more
// than 30 degrees (0.5235988) off the way away from him.
TEST(ChickenUpdate, ItTurnsAwayOnlyBeyondThirtyDegrees) {
    struct Row {
        float heading;
        uint8_t state;
    };
    const Row rows[] = {{0.5235988f, chicken_state::kIdle}, {0.5235989f, chicken_state::kTurning},
                        {-0.5235989f, chicken_state::kTurning}, {0.3f, chicken_state::kIdle}};
    for (const Row& r : rows) {
        ChickenRig rig;
        const uint64_t c = rig.running(110.0f, 100.0f, 8.0f);
        rig.ctx.hero.position = chicken_at(107.0f, 100.0f, 9.0f);  // away is heading 0
        rig.moby(c).rotation.z = f(r.heading);
        rig.update(c);
        EXPECT_EQ(rig.moby(c).state, r.state) << r.heading;
    }
}

// The ground probes start half a unit above the chicken: ground 0.55 above
// its feet (the ramp over a void) is not found, and it falls.
TEST(ChickenUpdate, GroundMoreThanHalfAUnitAboveIsNotFound) {
    ChickenRig rig;
    rig.placed(1, 168.0f, 100.0f, 9.45f);
    rig.ctx.hero.position = chicken_at(140.0f, 100.0f, 9.0f);
    rig.update(1);
    EXPECT_EQ(rig.moby(1).position.z.to_host(), 9.45f - 0.0027222226f);
    ChickenRig near;
    near.placed(1, 168.0f, 100.0f, 9.55f);
    near.ctx.hero.position = chicken_at(140.0f, 100.0f, 9.0f);
    near.update(1);
    EXPECT_NEAR(near.moby(1).position.z.to_host(), 10.0f, 1e-4f) << "0.45 below it, it stands on it";
}

// When the cluck timer runs out the chicken clucks: sound 1 when the draw
// mod 100 is above 74, else 0; and the next cluck 120 to 300 frames off.
TEST(ChickenUpdate, ItClucksWhenItsTimerRunsOut) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
        ChickenRig rig;
        const uint64_t c = rig.running(110.0f, 100.0f, 8.0f);
        rig.ctx.hero.position = chicken_at(140.0f, 140.0f, 9.0f);
        pvar_write_u16(rig.ctx.table, c, ckpv::kCluckTimer, 1);
        rig.ctx.seed = seed;
        uint32_t s = seed;
        const int32_t sound = int32_t(rand_field15(rand_next(s)) % 100) > 74 ? 1 : 0;
        const int32_t next = ps2_rand_range(s, 120, 300);
        const size_t before = rig.game().moby_events.size();
        rig.update(c);
        ASSERT_EQ(rig.game().moby_events.size(), before + 1) << seed;
        EXPECT_EQ(rig.game().moby_events.back().sound, sound) << seed;
        EXPECT_EQ(int16_t(pvar_read_u16(rig.ctx.table, c, ckpv::kCluckTimer)), next) << seed;
    }
    // Above 1 it only counts down.
    ChickenRig rig;
    const uint64_t c = rig.running(110.0f, 100.0f, 8.0f);
    pvar_write_u16(rig.ctx.table, c, ckpv::kCluckTimer, 2);
    const size_t before = rig.game().moby_events.size();
    rig.update(c);
    EXPECT_EQ(rig.game().moby_events.size(), before);
    EXPECT_EQ(pvar_read_u16(rig.ctx.table, c, ckpv::kCluckTimer), 1);
}

// ---- Headless ---------------------------------------------------------------------

// Two placed chickens and a row of targets on the arena; the hero walks a
// figure through them and every 50 ticks the next target becomes a chicken
// (every fourth in mode 1), some seen, some not; a damage record lands now
// and then. Every running chicken is updated each tick.
struct ChickenRun {
    std::unique_ptr<ChickenRig> rig = std::make_unique<ChickenRig>(40);
    uint64_t next_target = 3;
    ChickenRun() {
        rig->placed(1, 100.0f, 100.0f, 8.0f);
        rig->placed(2, 104.0f, 98.0f, 8.0f);
        for (uint64_t row = 3; row <= kChickenStatics; ++row)
            rig->target(row, 96.0f + float(row), 106.0f - float(row % 5), 8.0f);
    }
    void tick(uint64_t t) {
        const float a = float(t) * 0.02f;
        rig->ctx.hero.position = chicken_at(102.0f + 8.0f * host::sin_f32(a), 102.0f + 5.0f * host::sin_f32(2.0f * a), 9.0f);
        rig->game().load_factor = f(t % 200 < 40 ? 0.95f : 0.3f);
        if (t % 50 == 25 && next_target <= kChickenStatics) {
            rig->game().chicken_ring.morph_mode = next_target % 4 == 0 ? 1 : 0;
            const std::optional<uint64_t> c = rig->transform(next_target);
            if (c) rig->moby(*c).always_active = next_target % 3 == 0 ? 0 : 1;
            ++next_target;
        }
        MobyArray& table = rig->ctx.table;
        for (uint64_t row = 1; row < table.size(); ++row) {
            MobyRecord& m = table.records[row];
            if (m.class_id != kChickenClass || m.state >= moby_state::kDormant) continue;
            if (t % 97 == 60 && row % 2 == 1) {
                DamageRecord& d = rig->game().damage_table.records[row % 64];
                d = {};
                d.target = row;
                d.source_kind = 1;
                d.hit_kind = 0x20000;
                d.strength = f(0.75f);
                m.damage_slot = uint8_t(row % 64);
            }
            chicken_update(rig->ctx, row);
        }
        ++rig->ctx.frame;
    }
};

void chicken_digest(Digest& d, const std::unique_ptr<ChickenRun>& r) {
    const MobyArray& table = r->rig->ctx.table;
    for (uint64_t row = 1; row < table.size(); ++row) {
        const MobyRecord& m = table.records[row];
        if (m.class_id != kChickenClass) continue;
        d.add(row, m.position, m.rotation, m.pvars, m.state, m.scale, m.flags, m.anim.target_sequence);
    }
    const GameState& g = r->rig->game();
    d.add(g.chicken_ring.entries, g.chicken_ring.next, uint64_t(g.moby_events.size()), r->rig->ctx.seed);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kChickenGoldens[] = {
    {"Chickens", 600, 0x45346fb54ad1f26f,
     {0xdc3b06db1b29ce7b, 0x75c926088663985a, 0xf6469833e1153009, 0x822f47ccedba878e, 0xcc7edbf237ae4a20,
      0x918a7ddd04929237, 0x4bb26ce4682a75ea, 0x3b7d927ea9264313, 0xad588733dd6f1979, 0xcec5346d6b67a67a,
      0xc3daeaa3c01f357e}},
};

TEST(ChickenHeadless, PlacedAndTransformedChickensRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ChickenRun>(); };
    const auto tick = [](std::unique_ptr<ChickenRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, chicken_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, chicken_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kChickenGoldens, "Chickens", digests));
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
