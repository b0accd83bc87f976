// The swamp beast's falls and death: the fall's sequence by the sixth left,
// the phase raised to the end of its round, the platform nearer the hero,
// the drop below the swamp floor, the drain of a sixth while it lies downed
// (and a death there), the climb-out point of each drop point, the climb
// onto the bank, the dying and dead states; its light, its ring and glob
// spawns; and a headless run through three falls and the death.
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace pv = beast_pv;
namespace st = beast_state;
constexpr uint64_t kFallBeast = 1, kFallShooter = 2, kFallPlatformA = 3, kFallPlatformB = 4, kFallRaised = 5,
                   kFallMarker = 6;

struct FallRig : test::SwampArena {
    explicit FallRig(uint8_t state = st::kFallStart, float health = 30.0f, int16_t maximum = 30) {
        run.install(ctx, nullptr);
        animated(kSwampBeastClass, 15, 240);
        beast(kFallBeast, state, health, maximum);
        swamp_paths(kFallBeast);
        MobyArray& t = ctx.table;
        for (uint64_t at : {pv::kStompCool, pv::kCloseCool, pv::kFireCool}) pvar_write_u16(t, kFallBeast, at, 1000);
        pvar_write_u8(t, kFallBeast, 412, 7);
        for (uint8_t k = 0; k < 4; ++k) pvar_write_u8(t, kFallBeast, 468 + k, static_cast<uint8_t>(k + 10));
        ch::set_pvar_f32(t, kFallBeast, 440, 7.0f);
        me().anim.speed = ch::w(1.0f);
        ctx.seed = 0xfa11u;
    }
    MobyRecord& me() { return moby(kFallBeast); }
    float pf(uint64_t at) { return ch::pvar_f32(ctx.table, kFallBeast, at); }
    int32_t pi(uint64_t at) { return ch::pvar_i32(ctx.table, kFallBeast, at); }
    uint8_t pb(uint64_t at) { return ch::pvar_u8(ctx.table, kFallBeast, at); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kFallBeast, at, static_cast<uint32_t>(v)); }
    void tick() { tick_beast(kFallBeast); }
    // A platform of drop point 0 on the row whose +40 names the cuboid.
    void platform(uint64_t row, int32_t cuboid, bool second) {
        MobyRecord& m = moby(row);
        m.class_id = 1113;
        m.state = 1;
        m.pvars.assign(48, 0);
        pvar_write_u32(ctx.table, row, 40, static_cast<uint32_t>(cuboid));
        set_i(second ? 484 : 472, static_cast<int32_t>(row));
    }
};

// The fall's sequence by the whole sixth left, and the phase raised to the
// end of its round (capped at 8).
TEST(SwampBeastFall, TheSequenceAndThePhase) {
    struct Case {
        float health;
        int16_t maximum;
        uint8_t phase, sequence, phase_after;
    };
    const Case cases[] = {
        {5.0f, 30, 0, 8, 2},  {5.5f, 30, 1, 11, 2}, {5.0f, 35, 2, 8, 2}, {5.5f, 35, 3, 11, 5},
        {0.5f, 5, 4, 11, 5},  {30.0f, 30, 6, 11, 8}, {1.0f, 30, 7, 8, 8}, {1.0f, 30, 8, 8, 8},
    };
    for (const Case& c : cases) {
        FallRig r(st::kFallStart, c.health, c.maximum);
        r.me().scene_state = c.phase;
        r.tick();
        EXPECT_EQ(r.me().state, st::kFalling) << c.health << " " << c.maximum;
        EXPECT_EQ(r.me().anim.target_sequence, c.sequence) << c.health << " " << c.maximum;
        EXPECT_EQ(r.me().scene_state, c.phase_after) << int(c.phase);
    }
}

// The chosen platform (unit byte 1) is the one whose cuboid is nearer the
// hero, and the beast turns to it; one platform alone is chosen unturned.
TEST(SwampBeastFall, ThePlatformNearerTheHero) {
    struct Case {
        const char* what;
        bool first, second;
        float hero_x, hero_y;
        uint8_t first_byte, second_byte;
        float heading;
    };
    // Cuboid 0 lies at (140, 140), cuboid 1 at (90, 90); the beast at (120, 120).
    const float to_a = creature_angle_to(120, 120, 140, 140), to_b = creature_angle_to(120, 120, 90, 90);
    const Case cases[] = {
        {"hero near the first", true, true, 138, 138, 1, 0, to_a},
        {"hero near the second", true, true, 95, 92, 0, 1, to_b},
        {"one platform", true, false, 95, 92, 1, 0, 0.0f},
        {"no first platform", false, true, 95, 92, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        FallRig r;
        if (c.first) r.platform(kFallPlatformA, test::kUnitCuboidA, false);
        if (c.second) r.platform(kFallPlatformB, test::kUnitCuboidB, true);
        r.hero_at(c.hero_x, c.hero_y);
        r.tick();
        EXPECT_EQ(r.moby(kFallPlatformA).scene_state, c.first_byte) << c.what;
        EXPECT_EQ(r.moby(kFallPlatformB).scene_state, c.second_byte) << c.what;
        EXPECT_FLOAT_EQ(r.me().rotation.z.to_host(), c.heading) << c.what;
    }
}

// Phase 8 drops under gravity until below the swamp floor; other phases land
// at frame 80 of the fall's sequence.
TEST(SwampBeastFall, TheDropLandsBelowTheFloor) {
    FallRig r(st::kFalling);
    r.me().scene_state = 8;
    ch::set_pvar_vec(r.ctx.table, kFallBeast, pv::kMoved, {0.5f, 0.0f, 0.0f, 0.0f});
    int ticks = 0;
    while (r.me().state == st::kFalling && ticks < 20) {
        r.tick();
        ++ticks;
    }
    // z: 8 - 0.163 - 0.327 - 0.49 - 0.653 falls below 7 on the fourth tick.
    EXPECT_EQ(ticks, 4);
    EXPECT_LT(r.me().position.z.to_host(), 7.0f);
    EXPECT_NEAR(r.me().position.x.to_host(), 120.0f + 0.5f * (0.7f + 0.49f + 0.343f + 0.2401f), 1e-4f);
    EXPECT_EQ(r.me().state, st::kDowned);
    EXPECT_EQ(r.pi(352), 10);
    EXPECT_EQ(r.pi(356), 5);
    EXPECT_EQ(r.pb(pv::kShimmerMode), 2);

    for (const float frame : {79.0f, 80.0f}) {
        FallRig q(st::kFalling);
        moby_set_anim_frame(q.ctx, kFallBeast, 8, static_cast<int32_t>(frame));
        q.tick();
        EXPECT_EQ(q.me().state, frame > 79.0f ? st::kDowned : st::kFalling) << frame;
    }
}

// Downed: a point of health per run of the timer until a sixth is drained
// (the last wait twice as long), then the climb out; a beast that runs out
// of health there dies.
TEST(SwampBeastDowned, TheDrainTakesASixth) {
    struct Case {
        const char* what;
        float health;
        int16_t maximum;
        int ticks;  // to the state change
        float health_after;
        uint8_t state_after;
    };
    const Case cases[] = {
        // Drains at 1, 11, 21, 31, 41; the wait after the last is 20; up at 61.
        {"a sixth drained", 30, 30, 61, 25, st::kClimb},
        {"nothing to drain", 4, 5, 1, 4, st::kClimb},
        {"drained to death", 3, 30, 21, 0, st::kDying},
    };
    for (const Case& c : cases) {
        FallRig r(st::kDowned, c.health, c.maximum);
        r.set_i(352, 1);
        r.set_i(356, c.maximum / 6);
        int ticks = 0;
        while (r.me().state == st::kDowned && ticks < 200) {
            r.tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << c.what;
        EXPECT_FLOAT_EQ(r.pf(pv::kHealth), c.health_after) << c.what;
        EXPECT_EQ(r.me().state, c.state_after) << c.what;
        if (c.state_after == st::kDying) {
            EXPECT_EQ(r.me().anim.target_sequence, 8) << c.what;
            EXPECT_EQ(r.pb(pv::kFlashValue), 250) << c.what;
        }
    }
}

// Getting up: the drop point's bit cleared, its climb-out point (the nearer
// of points 2 and 3 for drop point 2) and the walk-path point tagged with it.
TEST(SwampBeastDowned, GettingUpPicksTheClimbOutPoint) {
    struct Case {
        const char* what;
        uint8_t k;
        size_t drop_points;
        float hero_x, hero_y;
        uint8_t flags;
        ch::Vec4 target;
        int32_t path_point;
    };
    const ch::Vec4 kept{1, 2, 3, 4}, origin{0, 0, 0, 0};
    const Case cases[] = {
        {"drop point 0", 0, 4, 130, 120, 6, {104, 104, 8, 1}, 10},
        {"drop point 1", 1, 4, 130, 120, 5, {136, 104, 8, 1}, 11},
        {"drop point 1 without its point", 1, 1, 130, 120, 5, kept, 11},
        {"drop point 2, hero nearer point 2", 2, 4, 140, 140, 3, {136, 136, 8, 1}, 12},
        {"drop point 2, hero nearer point 3", 2, 4, 100, 140, 3, {104, 136, 8, 1}, 12},
        {"drop point 2, hero between", 2, 4, 120, 140, 3, {136, 136, 8, 1}, 12},
        {"drop point 2 of three points: the origin is nearer", 2, 3, 30, 30, 3, origin, 12},
        {"drop point 2 of two points", 2, 2, 140, 140, 3, origin, 12},
        {"another drop point", 3, 4, 130, 120, 7, kept, 13},
    };
    for (const Case& c : cases) {
        FallRig r(st::kDowned, 4, 5);
        r.set_i(pv::kArena, -1);  // the hero anywhere
        r.game().path_table[test::kSwampDropPath].resize(c.drop_points);
        pvar_write_u8(r.ctx.table, kFallBeast, 413, c.k);
        ch::set_pvar_vec(r.ctx.table, kFallBeast, 288, kept);
        r.hero_at(c.hero_x, c.hero_y);
        r.tick();
        EXPECT_EQ(r.me().state, st::kClimb) << c.what;
        EXPECT_EQ(r.pb(412), c.flags) << c.what;
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kFallBeast, 288), c.target) << c.what;
        EXPECT_EQ(r.pi(pv::kPathPoint), c.path_point) << c.what;
    }
}

// Downed at frames 168 and 168.5 of its sequence: a ring from each foot,
// the second with a shake.
TEST(SwampBeastDowned, TwoRingsAsItLandsInTheSwamp) {
    FallRig r(st::kDowned);
    r.set_i(352, 100);
    moby_set_anim_frame(r.ctx, kFallBeast, 8, 167);
    const auto rings = [&r] {
        int n = 0;
        for (uint64_t i = 0; i < r.ctx.table.size(); ++i)
            if (!r.gone(i) && r.moby(i).class_id == 1046) ++n;
        return n;
    };
    std::array<int, 4> seen{};
    std::array<size_t, 4> shakes{};
    for (size_t i = 0; i < 4; ++i) {
        r.tick();
        seen[i] = rings();
        shakes[i] = r.game().shake_requests.size();
    }
    EXPECT_EQ(seen, (std::array<int, 4>{0, 1, 2, 2}));
    // Each ring brings its own shake, the second foot's the beast's too.
    EXPECT_EQ(shakes[1] - shakes[0], 1u);
    EXPECT_EQ(shakes[2] - shakes[1], 2u);
    EXPECT_EQ(r.pi(352), 96);
}

// The climb: at frame 199 the bank point and heading are taken, and once
// sequence 10 plays the beast stands there and walks.
TEST(SwampBeastClimb, OntoTheBankAndWalking) {
    FallRig r(st::kClimb);
    r.platform(kFallPlatformA, test::kUnitCuboidA, false);
    r.moby(kFallPlatformA).scene_state = 1;
    r.me().scene_state = 2;
    ch::set_pvar_vec(r.ctx.table, kFallBeast, 288, {0, 0, 9.5f, 0});
    moby_set_anim_frame(r.ctx, kFallBeast, 11, 150);
    r.tick();
    EXPECT_EQ(r.me().state, st::kClimb);  // not yet at frame 199
    moby_set_anim_frame(r.ctx, kFallBeast, 11, 199);
    r.tick();
    // Joint 10 of a class without joints is the beast's origin.
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kFallBeast, 192)[2], 9.5f);
    EXPECT_EQ(r.me().anim.target_sequence, 10);
    for (int i = 0; i < 40 && r.me().state == st::kClimb; ++i) r.tick();
    EXPECT_EQ(r.me().state, st::kWalk);
    EXPECT_EQ(r.me().position.z.to_host(), 9.5f);
    EXPECT_EQ(r.me().position.w.to_host(), 1.0f);
    EXPECT_EQ(r.me().rotation.z.to_host(), r.pf(204));
    EXPECT_EQ(r.moby(kFallPlatformA).scene_state, 0);
    EXPECT_EQ(r.me().anim.speed.to_host(), 1.5f);
    EXPECT_EQ(r.me().scene_state, 3);
    EXPECT_EQ(r.pi(664), 0);
}

// Dying: the meter withdrawn once; at the end of the sequence the blast, the
// marker's pulse and the dead depth. Dead: the raised moby climbs a tenth of
// the way to 34.6 per tick and the beast is removed once it is at 34.5.
TEST(SwampBeastDeath, DyingThenDead) {
    FallRig r(st::kDying, 0, 30);
    r.set_i(pv::kMeterShown, 1);
    ch::set_pvar_f32(r.ctx.table, kFallBeast, 440, 5.0f);  // the swamp floor
    MobyRecord& marker = r.moby(kFallMarker);
    marker.class_id = 1200;
    marker.state = 1;
    marker.pvars.assign(208, 0);
    marker.flags = 0x41;
    r.set_i(460, static_cast<int32_t>(kFallMarker));
    MobyRecord& raised = r.moby(kFallRaised);
    raised.class_id = 1201;
    raised.state = 1;
    r.place(kFallRaised, 120, 130, 33.0f);
    r.set_i(464, static_cast<int32_t>(kFallRaised));
    const size_t log_before = r.game().event_log.entries.size();
    r.me().anim.advance_flags = 0;
    zezadu_beast_update(r.ctx, kFallBeast);
    ASSERT_EQ(r.game().event_log.entries.size(), log_before + 1);
    EXPECT_EQ(r.game().event_log.entries.back().kind, 3u);
    EXPECT_EQ(r.game().event_log.entries.back().payload,
              beast_meter_record(beast_meter_key(r.ctx.table, kFallBeast), 30));
    EXPECT_EQ(r.pi(pv::kMeterShown), -1);
    EXPECT_EQ(r.me().state, st::kDying);
    const size_t shakes = r.game().shake_requests.size();
    r.me().anim.advance_flags = 2;
    zezadu_beast_update(r.ctx, kFallBeast);
    EXPECT_EQ(r.game().event_log.entries.size(), log_before + 1);  // once
    EXPECT_EQ(r.me().state, st::kDead);
    EXPECT_EQ(r.me().position.z.to_host(), 20.0f);
    EXPECT_EQ(r.me().flags & 0x41, 0x41);
    EXPECT_EQ(r.moby(kFallMarker).state, 2);  // the marker's pulse
    EXPECT_GT(r.game().shake_requests.size(), shakes);  // the blast's shake
    // The blast at the swamp floor + 1 under the beast, in the plain fire
    // colours: its two far shells (the hero is beyond the far distance of
    // 10), its main shell and its flash.
    std::vector<std::array<uint8_t, 3>> shells;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
        const MobyRecord& m = r.moby(s);
        if (m.class_id != kBlastShellClass || m.state >= moby_state::kRemovedStatic) continue;
        shells.push_back({m.colour[0], m.colour[1], m.colour[2]});
        EXPECT_EQ(ch::f(m.position.x), 120.0f) << s;
        EXPECT_EQ(ch::f(m.position.z), 6.0f) << s;
    }
    EXPECT_EQ(shells,
              (std::vector<std::array<uint8_t, 3>>{{150, 150, 150}, {127, 127, 80}, {127, 127, 0}, {255, 255, 255}}));
    std::vector<float> heights;
    while (!r.gone(kFallBeast) && heights.size() < 100) {
        r.tick();
        heights.push_back(r.moby(kFallRaised).position.z.to_host());
    }
    // A tenth of the rest each tick until 34.5 is reached; the next tick
    // removes the beast and leaves the raised moby where it is.
    ASSERT_GE(heights.size(), 3u);
    ASSERT_LT(heights.size(), 100u);
    EXPECT_NEAR(heights[0], 33.0f + 1.6f * 0.1f, 1e-5f);
    const size_t n = heights.size();
    for (size_t i = 0; i + 2 < n; ++i) {
        EXPECT_LT(heights[i], 34.5f) << i;
        EXPECT_NEAR(34.6f - heights[i + 1], 0.9f * (34.6f - heights[i]), 1e-5f) << i;
    }
    EXPECT_GE(heights[n - 2], 34.5f);
    EXPECT_EQ(heights[n - 1], heights[n - 2]);
}

TEST(SwampBeastDeath, WithoutARaisedMobyTheFirstDeadTickRemovesIt) {
    FallRig r(st::kDead, 0, 30);
    r.tick();
    EXPECT_TRUE(r.gone(kFallBeast));
}

// The light: a slot taken for a first call, the 7/8 kept on a re-trigger of
// the same kind, no slot under load or for no time, and given back free.
TEST(SwampBeastLight, SetTakesAndRetriggers) {
    const Ps2Vec spot = ch::point(1, 2, 3, 6);
    {
        FallRig r(st::kIdle);
        beast_light_set(r.ctx, kFallBeast, 10.0f, 1, &spot, 30, 0x80006080u, 0);
        const int16_t slot = ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightSlot);
        ASSERT_EQ(slot, 0);
        const LightSlot& l = r.game().light_slots.slots[0];
        EXPECT_EQ(l.state, 1);
        EXPECT_EQ(l.colour, (std::array<uint32_t, 4>{ch::w(1.0f).bits, ch::w(0.75f).bits, 0, 0}));
        EXPECT_EQ(l.sphere, (std::array<Ps2Float, 4>{spot.x, spot.y, spot.z, spot.w}));
        EXPECT_EQ(r.game().light_slots.keys[0], 1u);
        EXPECT_EQ(ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightLeft), 30);
        EXPECT_EQ(ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightKind), 1);
        // Re-triggered with 28 of 30 left: kept, as 7/8 of 30 is 26.
        pvar_write_u16(r.ctx.table, kFallBeast, pv::kLightLeft, 28);
        beast_light_set(r.ctx, kFallBeast, 10.0f, 1, nullptr, 60, 0x80006080u, 0);
        EXPECT_EQ(ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightLeft), 28);
        EXPECT_EQ(ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightLength), 30);
        EXPECT_EQ(l.sphere[3].to_host(), 10.0f);  // the radius without a position
        // With 20 left it is raised to 26.
        pvar_write_u16(r.ctx.table, kFallBeast, pv::kLightLeft, 20);
        beast_light_set(r.ctx, kFallBeast, 10.0f, 1, nullptr, 60, 0x80006080u, 0);
        EXPECT_EQ(ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightLeft), 26);
        // Another kind starts over.
        beast_light_set(r.ctx, kFallBeast, 10.0f, 2, nullptr, 60, 0x80006080u, 0);
        EXPECT_EQ(ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightLeft), 60);
        beast_light_free(r.ctx, kFallBeast);
        EXPECT_EQ(l.state, 0);
        EXPECT_EQ(ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightSlot), -1);
    }
    struct Refused {
        const char* what;
        float load;
        int16_t n;
        bool all_busy;
    };
    const Refused refused[] = {{"no time", 0, 0, false}, {"load", 0.85f, 30, false}, {"all busy", 0, 30, true}};
    for (const Refused& c : refused) {
        FallRig r(st::kIdle);
        r.game().load_extra = ch::w(c.load);
        if (c.all_busy)
            for (LightSlot& s : r.game().light_slots.slots) s.state = 1;
        beast_light_set(r.ctx, kFallBeast, 10.0f, 1, &spot, c.n, 0x80006080u, 0);
        EXPECT_EQ(ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightSlot), -1) << c.what;
        EXPECT_EQ(ch::pvar_i16(r.ctx.table, kFallBeast, pv::kLightLeft), 0) << c.what;
    }
}

// The ring's and the glob's fields and blocks.
TEST(SwampBeastSpawns, RingAndGlob) {
    FallRig r(st::kIdle);
    r.hero_at(130, 120);
    const std::vector<bool> before = r.live();
    ASSERT_TRUE(beast_spawn_ring(r.ctx, kBeastRing, kFallBeast, ch::point(125, 120, 8, 1)));
    const uint64_t ring = r.made_since(before);
    ASSERT_LT(ring, r.ctx.table.size());
    const MobyRecord& m = r.moby(ring);
    EXPECT_EQ(m.class_id, 1046);
    EXPECT_GE(m.pvars.size(), 32u);
    EXPECT_EQ(m.spawn_mark, 255);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.flags & 0x200, 0x200);
    EXPECT_EQ(ch::vec(m.position), (ch::Vec4{125, 120, 8, 1}));
    const std::array<float, 8> want{1.0f, 25.0f, 1.0f, 0.13333334f, 2.0f, 0, 0, 1.0f};
    for (uint64_t i : {0, 1, 2, 3, 4, 7}) EXPECT_EQ(ch::pvar_f32(r.ctx.table, ring, 4 * i), want[i]) << i;
    EXPECT_EQ(ch::pvar_i32(r.ctx.table, ring, 20), 2);  // the beast's index + 1
    EXPECT_EQ(ch::pvar_i32(r.ctx.table, ring, 24), 58);
    ASSERT_FALSE(r.game().shake_requests.empty());
    EXPECT_FLOAT_EQ(r.game().shake_requests.back().strength.to_host(), 0.3f - 5.0f / 100.0f);
    EXPECT_EQ(r.game().shake_requests.back().duration, 20u);

    const uint32_t seed = r.ctx.seed;
    const std::vector<bool> before_glob = r.live();
    ASSERT_TRUE(beast_spawn_glob(r.ctx, ch::point(121, 120, 10, 0), ch::point(0.1f, 0, 0.05f, 0), kFallBeast));
    const uint64_t glob = r.made_since(before_glob);
    ASSERT_LT(glob, r.ctx.table.size());
    const MobyRecord& g = r.moby(glob);
    EXPECT_EQ(g.class_id, 1049);
    EXPECT_GE(g.pvars.size(), 20u);
    EXPECT_EQ(g.alpha, 48);
    EXPECT_EQ(g.always_active, 1);  // it bursts where it lands
    uint32_t s = seed;
    const Ps2Float rx = ps2_rand_angle(s), ry = ps2_rand_angle(s), rz = ps2_rand_angle(s);
    EXPECT_EQ(g.rotation, (Ps2Vec{rx, ry, rz, ps2::kZero}));
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, glob, 0), (ch::Vec4{0.1f, 0, 0.05f, 0}));
    EXPECT_EQ(ch::pvar_i32(r.ctx.table, glob, 16), 2);
}

// ---- Headless --------------------------------------------------------------

// Three falls and the death: hits take the beast down a sixth at a time,
// each third ends in a fall at the next drop point, and the last drain kills
// it.
struct FallRun : FallRig {
    FallRun() : FallRig(st::kIdle) {
        platform(kFallPlatformA, test::kUnitCuboidA, false);
        platform(kFallPlatformB, test::kUnitCuboidB, true);
        MobyRecord& raised = moby(kFallRaised);
        raised.class_id = 1201;
        raised.state = 1;
        place(kFallRaised, 120, 130, 30.0f);
        set_i(464, static_cast<int32_t>(kFallRaised));
    }
    void step(uint64_t t) {
        ctx.frame = t;
        hero_at(130.0f - 0.04f * static_cast<float>(t % 250), 120.0f + 0.05f * static_cast<float>(t % 90));
        if (gone(kFallBeast)) return;
        MobyRecord& m = me();
        // Hits while it stands or walks; a fall once a third is hit.
        const bool up = m.state == st::kIdle || m.state == st::kApproach || m.state == st::kWalk || m.state == st::kTurn;
        if (up && t % 23 == 7) hit_from(kFallBeast, kFallShooter, 60, 2.0f);
        if (up && m.scene_state % 3 == 1) {
            pvar_write_u8(ctx.table, kFallBeast, 413, static_cast<uint8_t>((m.scene_state / 3) % 3));
            m.state = st::kFallStart;
        }
        tick();
    }
};

const test::GoldenDigests kBeastFallGoldens[] = {
    {"BeastFalls", 3000, 0xa6c95d8d73bda582,
     {0x5bedfb3f1ca860ff, 0x2e1c642a69874679, 0x340a9e19f967d73c, 0x7961463ba4fb6765, 0xec356cfb5333444e,
      0x1e7ba9425231e3b2, 0xf08ec856d215ff96, 0xcadf86d99d526c8b, 0xcd6cce7c46afd373, 0x52e195eae4053e5b,
      0x2a9a364ba0612d63, 0xf8ff5d0758c1fd15, 0x92c39c80c844cbe9, 0xb71709261b477cec, 0x362a2e57abf0f694,
      0x4c7b0be506ad7bc9, 0xb9b6ae3145ebd00f, 0x04cb87c53db50a2c, 0x45fb7eee04efc9a9, 0x2bc8ca2ebfe3fc49,
      0x29dbbf6d7c7b44ce, 0xc317009a44daea91, 0x53281ed92a666d75, 0xb9f4f54355bde0b3, 0xaf69baea2619fa5a,
      0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2,
      0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2,
      0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2,
      0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2,
      0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2, 0x215c9242f388f1c2,
      0x215c9242f388f1c2}},
};

auto fall_build = [] { return std::make_unique<FallRun>(); };
auto fall_tick = [](std::unique_ptr<FallRun>& f, uint64_t t) { f->step(t); };
auto fall_digest = [](Digest& d, const std::unique_ptr<FallRun>& f) {
    for (uint64_t row : {kFallBeast, kFallPlatformA, kFallPlatformB, kFallRaised}) {
        const MobyRecord& m = f->ctx.table[row];
        d.add(m.position, m.rotation, m.pvars, m.state, m.scene_state, m.flags, m.anim.target_sequence);
    }
    d.add(f->ctx.seed, f->game());
};

TEST(SwampBeastFallsHeadless, ThreeFallsAndTheDeathRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(fall_build, fall_tick, fall_digest, 3000);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(fall_build, fall_tick, fall_digest, 3000)));
    EXPECT_TRUE(test::matches_golden(kBeastFallGoldens, "BeastFalls", digests));
}

TEST(SwampBeastFallsHeadless, TheRunGoesThroughEveryFallState) {
    FallRun run;
    std::array<int, 17> seen{};
    int falls = 0;
    uint8_t last = 0;
    std::string trail;
    for (uint64_t t = 0; t < 3000; ++t) {
        run.step(t);
        if (run.gone(kFallBeast)) break;
        const uint8_t s = run.me().state;
        if (s < seen.size()) ++seen[s];
        if (s == st::kFalling && last != st::kFalling) ++falls;
        if (s != last) trail += " " + std::to_string(t) + ":" + std::to_string(s);
        last = s;
    }
    // The fall start passes within its tick.
    for (uint8_t s : {st::kHitReaction, st::kFalling, st::kDowned, st::kClimb, st::kWalk, st::kDying, st::kDead})
        EXPECT_GT(seen[s], 0) << int(s) << trail;
    EXPECT_EQ(falls, 3);
    EXPECT_TRUE(run.gone(kFallBeast));
    EXPECT_GE(run.moby(kFallRaised).position.z.to_host(), 34.5f);
}

}  // namespace
}  // namespace qz::game
