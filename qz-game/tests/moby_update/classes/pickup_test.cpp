// Ammo pickups: the wait and the fade-in, the reach and the room rule of
// collection, the fall-out collection, the faint state while the hero stands
// inside without room, gravity and landing, the flight to the hero and the
// growing in.
#include "qz-game/src/moby_update/classes/pickup.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr uint32_t kPickupTestItem = 10;

// A pickup of class 204 (item 10, 5 rounds) in slot 1, resting on the floor
// at (x, y); the hero has `have` of at most `max` rounds.
struct AmmoPickupLevel {
    test::BoltLevel b{1, 0};
    InventoryCopy inventory;
    AmmoPickupLevel(float x, float y, int32_t have = 3, uint16_t max = 10) {
        MobySpawnTemplate t;
        t.scale = f(1.0f);
        t.kept_in_grid = 1;
        b.level.classes->templates[204] = t;
        MobyRecord& m = b.level.table.records[1];
        m.class_id = 204;
        m.state = 1;
        m.alpha = 0;
        m.scale = f(1.0f);
        m.position = {f(x), f(y), f(test::kBoltFloor), f(0)};
        m.pvars.assign(48, 0);
        pvar_write_u32(b.level.table, 1, 0, 5);
        pvar_write_u32(b.level.table, 1, 8, kPickupTestItem);
        pvar_write_f32(b.level.table, 1, 40, f(test::kBoltFloor));
        inventory.values[kPickupTestItem] = have;
        inventory.first_words[kPickupTestItem] = max;
    }
    ServicesContext context(uint64_t frame) {
        ServicesContext ctx = b.context(frame);
        ctx.inventory = &inventory;
        return ctx;
    }
    MobyRecord& pickup() { return b.level.table.records[1]; }
};

TEST(AmmoPickups, FadesInAndWaits) {
    AmmoPickupLevel p(20, 20);
    ServicesContext ctx = p.context(5);
    pvar_write_u32(p.b.level.table, 1, 32, 2);
    ammo_pickups_update(ctx, 1);
    EXPECT_EQ(pvar_read_u32(p.b.level.table, 1, 32), 1u);
    EXPECT_EQ(p.pickup().alpha, 4) << "128 / 30 a tick, truncated";
    ammo_pickups_update(ctx, 1);
    EXPECT_EQ(pvar_read_u32(p.b.level.table, 1, 32), 0u);
    EXPECT_EQ(p.pickup().alpha, 9) << "faded to 8, then one more: the wait ended this tick";
    p.pickup().alpha = 126;
    ammo_pickups_update(ctx, 1);
    EXPECT_EQ(p.pickup().alpha, 129) << "at 128, then one more while it waits to be taken";
    p.pickup().state = 0;
    ammo_pickups_update(ctx, 1);
    EXPECT_EQ(p.pickup().state, 1);
}

TEST(AmmoPickups, CollectionByReachRoomHealthAndWait) {
    struct Case {
        const char* what;
        float dx, dz;
        int32_t have;
        int32_t health;
        int32_t wait;
        float vx;
        bool collected;
    };
    const Case cases[] = {
        {"in reach with room", 2.9f, 0.0f, 3, 4, 0, 0, true}, {"at the reach itself", 3.0f, 0.0f, 3, 4, 0, 0, true},
        {"beyond it", 3.1f, 0.0f, 3, 4, 0, 0, false},         {"at the height limit", 0.0f, 1.75f, 3, 4, 0, 0, true},
        {"above it", 0.0f, 1.8f, 3, 4, 0, 0, false},          {"no room", 1.0f, 0.0f, 10, 4, 0, 0, false},
        {"a dead hero", 1.0f, 0.0f, 3, 0, 0, 0, false},       {"still waiting", 1.0f, 0.0f, 3, 4, 2, 0, false},
        {"still moving", 1.0f, 0.0f, 3, 4, 0, 0.01f, false},
    };
    for (const Case& c : cases) {
        AmmoPickupLevel p(20, 20, c.have);
        p.b.hero_at(20 + c.dx, 20, -c.dz);
        p.b.level.hero.health = c.health;
        pvar_write_u32(p.b.level.table, 1, 32, uint32_t(c.wait));
        pvar_write_f32(p.b.level.table, 1, 16, f(c.vx));
        if (c.vx != 0) p.b.level.world->level = formats::LevelCollision{};  // nothing to land on
        ServicesContext ctx = p.context(5);
        ammo_pickups_update(ctx, 1);
        EXPECT_EQ(p.pickup().state == 2, c.collected) << c.what;
    }
}

TEST(AmmoPickups, FallenFarBelowItsHomeIsCollectedAnywhere) {
    AmmoPickupLevel p(20, 20);
    p.b.hero_at(40, 40, 0);
    pvar_write_f32(p.b.level.table, 1, 40, f(test::kBoltFloor + 2.5f));
    ServicesContext ctx = p.context(5);
    ammo_pickups_update(ctx, 1);
    EXPECT_EQ(p.pickup().state, 2);
}

TEST(AmmoPickups, InsideWithoutRoomTurnsFaintAndLeavesOnceApart) {
    AmmoPickupLevel p(20, 20, 10);
    p.b.hero_at(40, 40, 0);
    MobyArray& t = p.b.level.table;
    const auto sphere = [&](uint64_t s, float x, float r) {
        t.records[s].bounds = {f(x * 1024), f(0), f(0), f(r * 1024)};
    };
    const struct {
        float hero_x;
        uint8_t state;
    } steps[] = {{0.85f, 1}, {0.75f, 3}, {0.95f, 3}, {1.0f, 1}};
    for (const auto& s : steps) {
        sphere(1, 0.0f, 0.5f);
        sphere(0, s.hero_x, 0.5f);
        ServicesContext ctx = p.context(5);
        ammo_pickups_update(ctx, 1);
        EXPECT_EQ(p.pickup().state, s.state) << s.hero_x;
    }
    // The faint pulse: at frame 30 of the minute's second the alpha aims at
    // 10 + 5 (sin 0 = 0), at most 128 / 30 a tick.
    p.pickup().state = 3;
    p.pickup().alpha = 14;
    sphere(0, 0.5f, 0.5f);
    ServicesContext pulse = p.context(30);
    ammo_pickups_update(pulse, 1);
    EXPECT_EQ(p.pickup().state, 3);
    EXPECT_EQ(p.pickup().alpha, 15);
    // Inside with room again: back to waiting.
    sphere(0, 0.5f, 0.5f);
    p.pickup().state = 3;
    p.inventory.values[kPickupTestItem] = 2;
    ServicesContext ctx = p.context(5);
    ammo_pickups_update(ctx, 1);
    EXPECT_EQ(p.pickup().state, 1);
}

TEST(AmmoPickups, GravityAndLanding) {
    AmmoPickupLevel p(20, 20);
    p.b.hero_at(40, 40, 0);
    MobyArray& t = p.b.level.table;
    p.pickup().position.z = f(test::kBoltFloor + 3.0f);
    pvar_write_f32(t, 1, 24, f(0.05f));
    ServicesContext ctx = p.context(5);
    ammo_pickups_update(ctx, 1);
    const float g = 0.0013611113f;
    EXPECT_EQ(p.pickup().position.z, f((test::kBoltFloor + 3.0f) + (0.05f - g)));
    EXPECT_EQ(pvar_read_word(t, 1, 24), f(0.05f - 2.0f * g));
    for (int k = 0; k < 200 && ammo_pickup_velocity(t, 1)[2] != 0.0f; ++k) ammo_pickups_update(ctx, 1);
    EXPECT_EQ(ammo_pickup_velocity(t, 1), (std::array<float, 3>{0, 0, 0}));
    EXPECT_NEAR(p.pickup().position.z.to_host(), test::kBoltFloor, 1e-3f) << "on the floor";
}

// Sunk 0.2 into the floor, its probe sphere (radius 0.4 round z + 0.5)
// reaches below the floor. A moving pickup, whichever lane moves, is pushed
// out of it first; a resting one is not probed and stays sunk.
TEST(AmmoPickups, OnlyAMovingPickupIsPushedOutOfWhatItsSphereMeets) {
    struct Case {
        std::array<float, 3> velocity;
        bool pushed;
    };
    const Case cases[] = {{{0, 0, 0}, false},
                          {{0.05f, 0, 0}, true},
                          {{0, 0.05f, 0}, true},
                          {{0, 0, 0.2f}, true},
                          {{-0.05f, 0, 0.2f}, true}};
    for (const Case& c : cases) {
        AmmoPickupLevel p(20, 20);
        p.b.hero_at(40, 40, 0);
        MobyArray& t = p.b.level.table;
        const float sunk = test::kBoltFloor - 0.2f;
        p.pickup().position.z = f(sunk);
        for (size_t i = 0; i < 3; ++i) pvar_write_f32(t, 1, 16 + 4 * i, f(c.velocity[i]));
        ServicesContext ctx = p.context(5);
        ammo_pickups_update(ctx, 1);
        const float z = p.pickup().position.z.to_host();
        if (c.pushed)
            EXPECT_GT(z, sunk + 0.05f) << c.velocity[0] << " " << c.velocity[1] << " " << c.velocity[2];
        else
            EXPECT_LE(z, sunk) << "at rest";
    }
}

TEST(AmmoPickups, FlightToTheHeroEndsOnArrival) {
    AmmoPickupLevel p(20, 20);
    p.b.hero_at(24, 20, 0);
    MobyArray& t = p.b.level.table;
    p.pickup().state = 2;
    pvar_write_f32(t, 1, 36, f(0.13333334f));
    ServicesContext ctx = p.context(5);
    ammo_pickups_update(ctx, 1);
    EXPECT_NEAR(pvar_read_word(t, 1, 36).to_host(), 0.13333334f - 0.0066666678f, 1e-7f);
    const std::array<float, 3> v = ammo_pickup_velocity(t, 1);
    EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 0.0066666678f, 1e-7f) << "the speed starts from rest";
    int ticks = 0;
    while (p.pickup().state == 2 && ticks < 400) {
        ammo_pickups_update(ctx, 1);
        ++ticks;
    }
    EXPECT_LT(ticks, 400);
    EXPECT_GE(p.pickup().state, moby_state::kRemovedStatic);
    // One tick of a flight at speed 0.5 from 5 units away (3 east, 4 north):
    // the speed rises by 1/150, it steps that far toward the collect point,
    // and its scale aims at 0.3 of the template's (4.49 left over 30 ticks at
    // that speed is less), shrinking by at most a tenth.
    AmmoPickupLevel r(20, 20);
    r.b.hero_at(23, 24, 0);
    r.b.level.hero.head_point = {f(23), f(24), f(test::kBoltFloor), f(0)};
    r.pickup().state = 2;
    pvar_write_f32(r.b.level.table, 1, 16, f(0.5f));
    ServicesContext rc = r.context(5);
    ammo_pickups_update(rc, 1);
    const float s = 0.5f + 0.0066666678f;
    EXPECT_NEAR(r.pickup().position.x.to_host(), 20.0f + 3.0f * s / 5.0f, 1e-5f);
    EXPECT_NEAR(r.pickup().position.y.to_host(), 20.0f + 4.0f * s / 5.0f, 1e-5f);
    EXPECT_NEAR(r.pickup().scale.to_host(), 0.9f, 1e-6f);
    // From 15 units away (9 east, 12 north) what is left after the step,
    // 15 - s, over 30 ticks at that speed is 0.953 of the way: the scale aims
    // there, within a tenth of the template's.
    AmmoPickupLevel far(20, 20);
    far.b.hero_at(29, 32, 0);
    far.b.level.hero.head_point = {f(29), f(32), f(test::kBoltFloor), f(0)};
    far.pickup().state = 2;
    pvar_write_f32(far.b.level.table, 1, 16, f(0.5f));
    ServicesContext fc = far.context(5);
    ammo_pickups_update(fc, 1);
    EXPECT_NEAR(far.pickup().position.y.to_host(), 20.0f + 12.0f * s / 15.0f, 1e-5f);
    EXPECT_NEAR(far.pickup().scale.to_host(), (15.0f - s) / (30.0f * s + 0.01f), 1e-5f);
    // At scale 0 it is gone at once.
    AmmoPickupLevel q(20, 20);
    q.pickup().state = 2;
    q.pickup().scale = f(0);
    ServicesContext qc = q.context(5);
    ammo_pickups_update(qc, 1);
    EXPECT_GE(q.pickup().state, moby_state::kRemovedStatic);
}

TEST(AmmoPickups, GrowsInToItsTemplateScale) {
    AmmoPickupLevel p(20, 20);
    p.b.hero_at(40, 40, 0);
    p.pickup().state = 4;
    p.pickup().scale = f(0);
    ServicesContext ctx = p.context(5);
    ammo_pickups_update(ctx, 1);
    EXPECT_EQ(p.pickup().scale, f(0.03f));
    int ticks = 1;
    while (p.pickup().state == 4 && ticks < 400) {
        ammo_pickups_update(ctx, 1);
        ++ticks;
    }
    EXPECT_EQ(p.pickup().state, 1);
    EXPECT_EQ(p.pickup().scale, f(1.0f));
    EXPECT_EQ(p.pickup().kept_in_grid, 1);
    // 0.97^n < 0.01 first at n = 152.
    EXPECT_EQ(ticks, 152);
    // Without a template it never ends.
    p.b.level.classes->templates.erase(204);
    p.pickup().state = 4;
    for (int k = 0; k < 50; ++k) ammo_pickups_update(ctx, 1);
    EXPECT_EQ(p.pickup().state, 4);
}

}  // namespace
}  // namespace qz::game
