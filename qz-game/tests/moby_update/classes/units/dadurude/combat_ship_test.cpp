// The combat ship of level 11: its registry row; the set-up and a cleared
// respawn group; boarding only with item 7 (the hint otherwise) and the
// boarding tick; the hits (a strength equal to the hull is fatal, the
// states that ignore them); the start phase that neither boosts nor counts
// the hint; the arena's edge bending the stick; the fighter launches and
// their limit; landing winning over the mission's end; the mission's end;
// the cost of a contact with a moby; the fighter launch itself; a headless
// flight, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/combat_ship.hpp"

#include <bit>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ship_laser.hpp"
#include "qz-game/src/moby_update/classes/units/shared/ship_missile.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/dadurude_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

namespace sp = dadurude_ship_pvar;
namespace ss = dadurude_ship_state;
using test::kDadShipRow;

constexpr uint64_t kDadOther = 2;

struct DadShipRig : test::DadurudeArena {
    uint64_t frame = 10;
    float fv(uint64_t at) { return pvar_read_word(ctx.table, kDadShipRow, at).to_host(); }
    int32_t iv(uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kDadShipRow, at)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kDadShipRow, at, Ps2Float::from_host(v)); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kDadShipRow, at, std::bit_cast<uint32_t>(v)); }
    MobyRecord& ship() { return moby(kDadShipRow); }
    uint8_t state() { return ship().state; }
    void tick() {
        ctx.frame = frame++;
        dadurude_combat_ship_update(ctx, kDadShipRow);
    }
    void ticks(int n) {
        for (int k = 0; k < n; ++k) tick();
    }
    // Set up, Triangle beside it, the fade: flying after the call.
    void board() {
        hero_at(331, 300, 300);
        tick();
        pad(pad::kTriangle);
        tick();
        pad(0);
        for (int n = 0; n < 20 && state() == ss::kBoarding; ++n) tick();
        ASSERT_EQ(state(), ss::kFlying);
    }
    void hit(float strength, uint32_t mask, uint8_t flags = 0) {
        HitTemplate h;
        h.source_kind = 1;
        h.source = kDadOther;
        h.hit_kind = std::bit_cast<int32_t>(mask);
        h.strength = Ps2Float::from_host(strength);
        h.direction = {Ps2Float::from_host(0.0f), Ps2Float::from_host(0.3f), Ps2Float::from_host(0.0f), {}};
        h.byte_a = flags;
        damage_submit(ctx.table, game().damage_table, kDadShipRow, h);
    }
    float hull() { return game().controlled.hull.to_host(); }
    size_t fighters_out() {
        size_t n = 0;
        for (uint64_t k = 0; k < test::kDadFighters; ++k) n += moby(test::kDadFirstFighter + k).state == 5;
        return n;
    }
};

TEST(DadurudeShip, RunsFromItsRegistryRow) {
    EXPECT_EQ(kUnitRows[595].name, "U384 1242");
    EXPECT_EQ(unit_routines()[595], &dadurude_combat_ship_update);
    EXPECT_EQ(kUnitRows[kDadurudeShipHudIndex].name, "U384 1242 hud");
}

TEST(DadurudeShip, SetsUpParkedOrHiddenWhenItsGroupIsCleared) {
    DadShipRig r;
    r.ship().rotation = {Ps2Float::from_host(0.1f), {}, Ps2Float::from_host(0.5f), {}};
    r.tick();
    EXPECT_EQ(r.state(), ss::kParked);
    EXPECT_EQ(r.fv(sp::kHome), 330.0f);
    EXPECT_EQ(r.fv(sp::kHomeRotation + 8), 0.5f);
    EXPECT_EQ(r.fv(sp::kYaw), 0.5f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kDadShipRow, sp::kTargets), 1u);
    EXPECT_EQ(r.iv(sp::kEndTimer), 1);
    EXPECT_EQ(r.ship().scale.to_host(), 2.0f);
    // Parked with the hero away: a fade left over runs back toward 0.
    r.set_f(sp::kFade, 0.5f);
    r.tick();
    EXPECT_EQ(r.fv(sp::kFade), 0.5f - 0.06666667f);
    EXPECT_EQ(r.game().fade_level.to_host(), 0.5f - 0.06666667f);

    DadShipRig c;
    c.ship().respawn_group = 4;
    c.ship().always_active = 1;
    c.game().flow_requests.push_back(FlowRequest{2, 4, 0});
    c.tick();
    EXPECT_EQ(c.state(), ss::kDone);
    EXPECT_EQ(c.ship().always_active, 0);
    EXPECT_NE(c.ship().flags & moby_flag::kSimple, 0);
    // Done: it stays (never despawned) and the fade runs back to 0.
    c.set_f(sp::kFade, 0.1f);
    c.ticks(3);
    EXPECT_EQ(c.state(), ss::kDone);
    EXPECT_EQ(c.fv(sp::kFade), 0.0f);
}

TEST(DadurudeShip, BoardsOnlyWithItemSeven) {
    struct Case {
        const char* what;
        uint8_t item;
        float hero_x;
        uint32_t held;
        bool boards;
        bool prompt;
    };
    // Ship sphere 1.5 at x 330, hero sphere 0.5: they overlap within 2.
    const Case cases[] = {
        {"item, touching, Triangle", 1, 331.9f, pad::kTriangle, true, true},
        {"item, touching, Cross", 1, 331.9f, pad::kCross, false, true},
        {"item, apart, Triangle", 1, 332.1f, pad::kTriangle, false, false},
        {"no item, touching, Triangle", 0, 331.9f, pad::kTriangle, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DadShipRig r;
        r.items.bytes[kDadurudeShipItem] = c.item;
        r.hero_at(c.hero_x, 300, 300);
        r.tick();
        r.pad(c.held);
        r.tick();
        EXPECT_EQ(r.state() == ss::kBoarding, c.boards);
        EXPECT_EQ(r.game().message_box_text_id == 11017, c.prompt);
    }
    // Boarding: the fade to 1 in 15 ticks, then the controlled-moby block
    // and the help text 11004 of help index 85.
    DadShipRig r;
    std::vector<uint16_t> help(2 * 148, 0xFFFF);
    help[2 * 85] = 1;
    r.game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(help);
    r.ship().rotation.z = Ps2Float::from_host(0.75f);
    r.board();
    EXPECT_EQ(r.game().help_state.reset_word, 11004);
    EXPECT_EQ(r.game().help_state.pending_index, 85u);
    const ControlledMoby& c = r.game().controlled;
    EXPECT_EQ(c.flag, 1u);
    EXPECT_EQ(c.row, kDadShipRow);
    EXPECT_EQ(c.class_id, kDadurudeShipClass);
    EXPECT_EQ(c.counters, (std::array<uint8_t, 7>{10, 20, 20, 3, 3, 3, 1}));
    EXPECT_EQ(c.hull.to_host(), 255.0f);
    EXPECT_EQ(r.fv(sp::kYaw), 0.75f);
    EXPECT_EQ(r.fv(sp::kCameraOffset), -3.75f);
    EXPECT_EQ(r.fv(sp::kCameraOffset + 8), 1.0f);
    EXPECT_EQ(r.ship().position.z.to_host(), 330.0f);  // raised by 30, no flight yet
    EXPECT_EQ(r.ship().scale.to_host(), 0.5f);
    EXPECT_EQ(r.iv(sp::kLaunchTimer), 1800);
    EXPECT_EQ(r.iv(sp::kGaugeStep), 255);
    EXPECT_EQ(hero_snapshot(r.ctx).mode_word, 257u);
    // The first flying tick queues the HUD hook of "U384 1242 hud".
    r.tick();
    bool queued = false;
    for (const DeferredCall& d : r.game().deferred.calls)
        queued |= d.kind == deferred_kind::kFrameHook && d.value == kDadurudeShipHudIndex && d.argument == kDadShipRow;
    EXPECT_TRUE(queued);
}

TEST(DadurudeShip, HitsLowerTheHullAndOneAsStrongAsItWrecks) {
    struct Case {
        const char* what;
        float strength;
        uint32_t mask;
        uint8_t state;
        float hull_after;
        uint8_t state_after;
    };
    const Case cases[] = {
        {"weaker than the hull", 100.0f, 0x10000, ss::kFlying, 155.0f, ss::kFlying},
        {"equal to the hull", 255.0f, 0x1, ss::kFlying, 0.0f, ss::kWrecked},
        {"outside the mask", 300.0f, 0x40000, ss::kFlying, 255.0f, ss::kFlying},
        {"while parked", 300.0f, 0x10000, ss::kParked, 255.0f, ss::kParked},
        {"while wrecked", 300.0f, 0x10000, ss::kWrecked, 255.0f, ss::kWrecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DadShipRig r;
        r.board();
        r.ship().state = c.state;
        r.set_i(sp::kEndTimer, 50);
        r.hit(c.strength, c.mask);
        r.tick();
        EXPECT_EQ(r.hull(), c.hull_after);
        EXPECT_EQ(r.state(), c.state_after);
        EXPECT_EQ(r.ship().damage_slot, 255);
        if (c.state_after == ss::kWrecked && c.state == ss::kFlying) {
            EXPECT_EQ(r.game().controlled.class_id, 0xFFFF);
            EXPECT_EQ(r.game().controlled.flag, 0u);
        }
    }
    // A push (flag bit 0): the ship moves by it and turns off it (flying at
    // yaw -0.5, into the push; 64 x 0.03125 x 0.1 of the turn to +0.5).
    DadShipRig r;
    r.board();
    r.set_f(sp::kYaw, -0.5f);
    const float y = r.ship().position.y.to_host();
    const float yaw = r.fv(sp::kYaw);
    r.hit(64.0f, 0x10000, 1);
    r.tick();
    EXPECT_GT(r.ship().position.y.to_host(), y + 0.25f);
    EXPECT_NEAR(r.fv(sp::kYaw), yaw + 0.2f, 1e-5f);
}

TEST(DadurudeShip, TheStartPhaseNeitherBoostsNorCountsTheHint) {
    DadShipRig r;
    r.board();
    r.pad(pad::kCross);
    float s = r.fv(sp::kSpeed);
    while (std::bit_cast<int16_t>(pvar_read_u16(r.ctx.table, kDadShipRow, sp::kSinceBoarding)) < 121) {
        r.tick();
        s += 0.003f;
        ASSERT_EQ(r.fv(sp::kSpeed), s);
    }
    EXPECT_EQ(hint_slot(r.game(), 28).shown, 0);
    r.tick();
    EXPECT_EQ(r.fv(sp::kSpeed), s + 0.035f);
    EXPECT_EQ(hint_slot(r.game(), 28).shown, 1);
    EXPECT_NE(hint_slot(r.game(), 28).level_mask & 0x80000000u, 0u);
    // Released: back toward the cruise speed 0.4.
    r.pad(0);
    r.ticks(200);
    EXPECT_NEAR(r.fv(sp::kSpeed), 0.4f, 1e-4f);
}

TEST(DadurudeShip, TheArenaEdgeBendsTheStick) {
    struct Case {
        const char* what;
        float x, z;      // the ship, flying +x at the start speed
        bool flagged;    // request bit 1
        int turn_sign;   // of the smoothed turn input: 0 none
        int climb_sign;  // of the smoothed climb input
    };
    // Reach 300 around x 512: the predicted point is 60 x 0.103 ahead. At
    // the reach the turn input goes negative, which turns the yaw up toward
    // the centre behind the ship.
    const Case cases[] = {
        {"well inside", 512, 400, false, 0, 0},
        {"at the reach", 808, 400, true, -1, 0},
        {"under the top", 512, 595, true, 0, -1},
        {"near the floor", 512, 252, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DadShipRig r;
        r.board();
        r.set_f(sp::kTurnInput, 0.0f);
        r.set_f(sp::kClimbInput, 0.0f);
        r.ship().position.x = Ps2Float::from_host(c.x);
        r.ship().position.y = Ps2Float::from_host(512.0f);
        r.ship().position.z = Ps2Float::from_host(c.z);
        pvar_write_u16(r.ctx.table, kDadShipRow, sp::kSinceBoarding, 6);
        r.tick();
        EXPECT_EQ((r.game().controlled.request & 2) != 0, c.flagged);
        const float t = r.fv(sp::kTurnInput), y = r.fv(sp::kClimbInput);
        EXPECT_EQ((t > 0) - (t < 0), c.turn_sign) << t;
        EXPECT_EQ((y > 0) - (y < 0), c.climb_sign) << y;
        // The next tick clears the bit before the flight body sets it again.
        r.ship().position.x = Ps2Float::from_host(512.0f);
        r.ship().position.z = Ps2Float::from_host(400.0f);
        r.tick();
        EXPECT_EQ(r.game().controlled.request & 2, 0);
    }
}

TEST(DadurudeShip, LaunchesFightersWhileTargetsRemain) {
    struct Case {
        uint16_t targets;
        uint16_t shown;
        size_t most;
    };
    const Case cases[] = {{1, 1, 4}, {3, 2, 2}, {5, 5, 0}, {1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets);
        DadShipRig r;
        r.board();
        size_t most = 0;
        for (int k = 0; k < 3000; ++k) {
            pvar_write_u16(r.ctx.table, kDadShipRow, sp::kTargets, c.targets);
            pvar_write_u16(r.ctx.table, kDadShipRow, sp::kTargetsShown, c.shown);
            r.tick();
            most = std::max(most, r.fighters_out());
        }
        EXPECT_EQ(most, c.most);
    }
    // The first launch waits for the 1800-tick timer, then 240 between.
    DadShipRig r;
    r.board();
    pvar_write_u16(r.ctx.table, kDadShipRow, sp::kTargetsShown, 1);
    r.ticks(1790);
    EXPECT_EQ(r.fighters_out(), 0u);
    int n = 0;
    while (r.fighters_out() == 0 && n < 200) r.tick(), ++n;
    EXPECT_EQ(r.fighters_out(), 1u);
    EXPECT_EQ(r.iv(sp::kLaunchTimer), 240);
}

TEST(DadurudeShip, LandingWinsOverTheMissionsEnd) {
    DadShipRig r;
    r.board();
    pvar_write_u16(r.ctx.table, kDadShipRow, sp::kTargets, 0);
    r.game().controlled.request = 1;
    r.tick();
    EXPECT_EQ(r.state(), ss::kLanding);
    r.tick();
    EXPECT_EQ(r.state(), ss::kParked);
    EXPECT_EQ(r.fv(sp::kFade), 0.99f);
    EXPECT_EQ(r.ship().position.z.to_host(), 300.0f);  // home again
    const HeroSnapshot& snap = hero_snapshot(r.ctx);
    EXPECT_EQ(snap.mode_word, 1u);
    // The hero is asked back into state 0, and the view back to the level.
    bool own_state = false;
    for (const HeroOverride& o : snap.overrides) own_state |= o.kind == 0 && o.word_arg == 0 && o.byte_arg == 1;
    EXPECT_TRUE(own_state);
    size_t back = 0;
    for (const SceneRequest& q : r.game().scene_requests)
        back += q.code == scene_kind::kLevel && q.word == 0 && q.argument == 11;
    EXPECT_EQ(back, 1u);
}

TEST(DadurudeShip, MissilesFlyAtTheTargetOnlyOnceTheLockIsComplete) {
    struct Case {
        int32_t link;
        int32_t lock;
        uint32_t aimed_at;  // the missile's target link, 0 none
    };
    const Case cases[] = {
        {int32_t(test::kDadFirstTarget) + 1, 500, uint32_t(test::kDadFirstTarget) + 1},
        {int32_t(test::kDadFirstTarget) + 1, 501, 0},
        {0, 0, 0},
        {100000, 0, 0},  // past the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        DadShipRig r;
        r.board();
        r.set_i(sp::kTargetLink, c.link);
        r.set_i(sp::kLockTimer, c.lock);
        r.pad(pad::kR1);
        r.tick();
        uint64_t missiles = 0;
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
            if (r.moby(s).class_id != kDadurudeShipMissileClass || r.moby(s).state >= 128) continue;
            ++missiles;
            EXPECT_EQ(pvar_read_u32(r.ctx.table, s, 36), c.aimed_at);
        }
        EXPECT_EQ(missiles, 1u);
        EXPECT_EQ(r.game().controlled.counters[0], 9);
        EXPECT_EQ(r.iv(sp::kMissileCooldown), 30);
    }
}

TEST(DadurudeShip, NoTargetsLeftEndTheMission) {
    DadShipRig r;
    r.ship().respawn_group = 6;
    r.board();
    r.ticks(20);  // the boarding fade back to 0
    EXPECT_EQ(r.fv(sp::kFade), 0.0f);
    pvar_write_u16(r.ctx.table, kDadShipRow, sp::kTargets, 0);
    r.tick();
    ASSERT_EQ(r.state(), ss::kMissionOver);
    EXPECT_EQ(r.iv(sp::kEndTimer), 180);
    int n = 0;
    while (r.state() == ss::kMissionOver && n < 400) r.tick(), ++n;
    // The timer's 179 further ticks, then the fade to 1 (in 15 steps of 1/15).
    EXPECT_GE(n, 179 + 14);
    EXPECT_LE(n, 179 + 16);
    EXPECT_EQ(r.state(), ss::kDone);
    EXPECT_EQ(r.ship().position.x.to_host(), 700.0f);  // the leave box
    EXPECT_EQ(r.ship().always_active, 0);
    bool cleared = false;
    for (const FlowRequest& q : r.game().flow_requests) cleared |= q.kind == 2 && q.value == 6;
    EXPECT_TRUE(cleared);
}

TEST(DadurudeShip, AMobyContactCostsFiveAndWrecksOnlyBelowZero) {
    struct Case {
        float hull;
        float after;
        uint8_t state;
    };
    const Case cases[] = {{5.0f, 0.0f, ss::kFlying}, {4.0f, -1.0f, ss::kWrecked}, {100.0f, 95.0f, ss::kFlying}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hull);
        DadShipRig r;
        r.board();
        MobyRecord& o = r.moby(kDadOther);
        o.class_id = 500;
        o.state = 1;
        r.place(kDadOther, r.ship().position.x.to_host() + 1.0f, r.ship().position.y.to_host(),
                r.ship().position.z.to_host());
        r.solid(kDadOther, 2.0f);
        r.game().controlled.hull = Ps2Float::from_host(c.hull);
        r.tick();
        EXPECT_EQ(r.hull(), c.after);
        EXPECT_EQ(r.state(), c.state);
        if (c.state == ss::kFlying) {
            EXPECT_EQ(r.iv(sp::kContactCooldown), 10);
        }
    }
}

TEST(FleetLaunch, PlacesTheFirstChosenFighterAheadOfTheView) {
    test::DadurudeArena r;
    r.hero_at(100, 100, 50);
    // Group numbers outside a signed byte launch nothing and draw nothing.
    const uint32_t seed = r.ctx.seed;
    EXPECT_FALSE(fleet_turret_launch_fighter(r.ctx, 300, kDadurudeShipFighterClass, {}));
    EXPECT_EQ(r.ctx.seed, seed);
    // A class no member has: nothing drawn either.
    EXPECT_FALSE(fleet_turret_launch_fighter(r.ctx, test::kDadFighterGroup, 77, {}));
    EXPECT_EQ(r.ctx.seed, seed);
    // Words the launch clears (+152 for any class but 1843).
    for (uint64_t k = 0; k < test::kDadFighters; ++k) {
        pvar_extend(r.ctx.table, test::kDadFirstFighter + k, 192);
        for (const uint64_t at : {uint64_t{152}, uint64_t{188}})
            pvar_write_f32(r.ctx.table, test::kDadFirstFighter + k, at, Ps2Float::from_host(9.0f));
    }
    int calls = 0;
    while (!fleet_turret_launch_fighter(r.ctx, test::kDadFighterGroup, kDadurudeShipFighterClass, {0.5f, 0.0f}))
        ++calls;
    EXPECT_LT(calls, 50);
    uint64_t launched = 0;
    for (uint64_t k = 0; k < test::kDadFighters; ++k)
        if (r.moby(test::kDadFirstFighter + k).state == 5) launched = test::kDadFirstFighter + k;
    const MobyRecord& f = r.moby(launched);
    EXPECT_EQ(f.scene_state, 1);
    EXPECT_EQ(f.kept_in_grid, 1);
    EXPECT_EQ(f.flags & moby_flag::kSimple, 0);
    EXPECT_EQ(f.pvars.size(), 720u);
    EXPECT_EQ(pvar_read_word(r.ctx.table, launched, 108).to_host(), 0.33333334f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, launched, 148).to_host(), 5.0f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, launched, 176).to_host(), 100.0f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, launched, 184).to_host(), 50.0f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, launched, 188).to_host(), 0.0f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, launched, 152).to_host(), 0.0f);
    // 6 ahead along +x (yaw 0, the pitch held to 10 degrees) and 12 to the side.
    const float dx = f.position.x.to_host() - 100.0f, dy = f.position.y.to_host() - 100.0f,
                dz = f.position.z.to_host() - 50.0f;
    EXPECT_NEAR(dx * dx + dy * dy + dz * dz, 36.0f + 144.0f, 0.01f);
    EXPECT_LT(dz, 6.0f * 0.18f);
}

// ---- The HUD hook ---------------------------------------------------------------------------

struct DadHudRig : DadShipRig {
    DadHudRig() {
        ship().pvars.assign(sp::kBlock, 0);
        pvar_write_u16(ctx.table, kDadShipRow, sp::kTargetGroup, uint16_t(test::kDadTargetGroup));
        ControlledMoby& c = game().controlled;
        c.hull = c.hull_max = Ps2Float::from_host(256.0f);
        c.counters = {10, 20, 20, 3, 3, 3, 1};
        set_f(sp::kHullShown, 256.0f);
        ctx.view_position = {Ps2Float::from_host(500.0f), Ps2Float::from_host(500.0f), Ps2Float::from_host(400.0f),
                             Ps2Float::from_host(1.0f)};
        game().hud_projection_factor = Ps2Float::from_host(0.6f);
        // The reticle mid-screen: targets off the screen (projected to the
        // corner) are not under it.
        set_i(sp::kReticleX, 256);
        set_i(sp::kReticleY, 208);
    }
    std::vector<HudQuad> hud() {
        game().hud_quads.clear();
        dadurude_combat_ship_hud(ctx, kDadShipRow);
        return game().hud_quads;
    }
    // The reticle on target row r's screen point.
    void aim_at(uint64_t r) {
        HudPoint h;
        world_to_hud_point(h, ctx, hv::point(moby(r).position), 0);
        ASSERT_NE(h.visible, 0);
        set_i(sp::kReticleX, h.x);
        set_i(sp::kReticleY, h.y);
    }
};

TEST(DadurudeShipHud, RunsAsTheFrameHookOfItsRecord) {
    DadHudRig r;
    LevelUnitHooks hooks;
    r.game().hud_quads.clear();
    unit_frame_hooks_with(hooks, r.ctx, kDadurudeShipHudIndex, kDadShipRow);
    // The gauge, the two targets' radar dots, the pips, the reticle and the
    // marker of the target mid-screen under it.
    EXPECT_EQ(r.game().hud_quads.size(), 2u + 2u + 20u * 23u + 3u + 4u);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kDadShipRow, sp::kTargets), 2u);
    EXPECT_EQ(r.iv(sp::kTargetLink), int32_t(test::kDadFirstTarget) + 1);
}

TEST(DadurudeShipHud, DrawsNothingForAShortBlock) {
    DadHudRig r;
    r.ship().pvars.resize(sp::kBlock - 1);
    const std::vector<uint8_t> before = r.ship().pvars;
    EXPECT_TRUE(r.hud().empty());
    EXPECT_EQ(r.ship().pvars, before);
}

TEST(DadurudeShipHud, TheGaugeStepRunsFromTwoToTwoFiftyThree) {
    struct Case {
        float hull;
        float shown;  // the display value before the call
        float shown_after;
        uint32_t step;
    };
    const Case cases[] = {
        {256.0f, 256.0f, 256.0f, 253}, {0.0f, 0.0f, 0.0f, 2},     {-20.0f, -20.0f, -20.0f, 2},
        {128.0f, 128.0f, 128.0f, 127}, {100.0f, 0.0f, 1.0f, 2},   {100.0f, 99.0f, 99.2f, 99},
        {0.0f, 256.0f, 255.0f, 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hull);
        DadHudRig r;
        r.game().controlled.hull = Ps2Float::from_host(c.hull);
        r.set_f(sp::kHullShown, c.shown);
        const std::vector<HudQuad> q = r.hud();
        EXPECT_FLOAT_EQ(r.fv(sp::kHullShown), c.shown_after);
        EXPECT_EQ(uint32_t(r.iv(sp::kGaugeStep)), c.step);
        ASSERT_GE(q.size(), 2u);
        EXPECT_EQ(q[0].texture, 60u);
        EXPECT_EQ(q[1].texture, 61u);
        EXPECT_EQ(q[0].corners[3], (std::array<float, 2>{496, 400}));
    }
}

TEST(DadurudeShipHud, RadarDotsFadeBeyondThirtyEightAndStopAtFortySix) {
    struct Case {
        float dy;  // the target south of the view: straight ahead on the radar
        bool drawn;
        uint32_t colour;
    };
    const Case cases[] = {{-210.0f, true, 0x75808080}, {-294.0f, true, 0x3a808080}, {-322.0f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        DadHudRig r;
        r.game().controlled.counters = {0, 0, 0, 0, 0, 0, 0};  // no pips
        r.place(test::kDadFirstTarget, 500, 500 + c.dy, 400);
        r.place(test::kDadFirstTarget + 1, 500, 500 + 1000, 400);
        const std::vector<HudQuad> q = r.hud();
        // Gauge (2), radar, reticle (3).
        ASSERT_EQ(q.size(), c.drawn ? 6u : 5u);
        if (!c.drawn) continue;
        EXPECT_EQ(q[2].texture, 62u);
        EXPECT_EQ(q[2].colour, c.colour);
        const float x = float(int(-c.dy * 0.14285715f) + 429);
        EXPECT_EQ(q[2].corners[0], (std::array<float, 2>{x, 333}));
        EXPECT_EQ(q[2].corners[3], (std::array<float, 2>{x + 7, 340}));
    }
}

TEST(DadurudeShipHud, PipsFillTwoColumns) {
    DadHudRig r;
    r.place(test::kDadFirstTarget, 500, 2000, 400);
    r.place(test::kDadFirstTarget + 1, 500, 2000, 400);
    const std::vector<HudQuad> q = r.hud();
    // 20 pips of 23 triangles after the gauge, then the reticle's three.
    ASSERT_EQ(q.size(), 2u + 20u * 23u + 3u);
    std::vector<std::array<float, 2>> tips;
    for (size_t i = 0; i < 20; ++i) {
        const HudQuad& first = q[2 + 23 * i];
        EXPECT_EQ(first.colour, i < 10 ? 0x50008f00u : 0x20004f00u) << i;
        tips.push_back({first.corners[0][0] + 16.0f, first.corners[0][1] + 7.0f});  // the pip's place
    }
    for (size_t i = 0; i < 20; ++i) {
        const bool second = i > 10;
        const float y = 64.0f + 18.0f * float(second ? i - 11 : i);
        EXPECT_EQ(tips[i], (std::array<float, 2>{second ? 54.0f : 24.0f, y})) << i;
    }
}

TEST(DadurudeShipHud, LocksAfterAHundredFramesUnderTheReticle) {
    DadHudRig r;
    r.aim_at(test::kDadFirstTarget);
    r.hud();
    EXPECT_EQ(r.iv(sp::kTargetLink), int32_t(test::kDadFirstTarget) + 1);
    EXPECT_EQ(r.iv(sp::kLockTimer), 600);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kDadShipRow, sp::kTargets), 2u);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kDadShipRow, sp::kTargetsShown), 2u);
    // Locking: the marker's alpha grows from 0 at 600 to 96 at 550 and
    // its quadrants close in from 6 times the size.
    std::vector<HudQuad> locking = r.hud();
    EXPECT_EQ(r.iv(sp::kLockTimer), 599);
    for (int k = 0; k < 49; ++k) locking = r.hud();
    EXPECT_EQ(r.iv(sp::kLockTimer), 550);
    EXPECT_EQ(locking.back().colour, 0x6000ff00u);
    for (int k = 0; k < 49; ++k) r.hud();
    EXPECT_EQ(r.iv(sp::kLockTimer), 501);
    EXPECT_EQ(r.iv(236), 0);
    std::vector<HudQuad> q = r.hud();
    EXPECT_EQ(r.iv(sp::kLockTimer), 500);
    EXPECT_EQ(r.iv(236), int32_t(test::kDadFirstTarget) + 1);
    // The marker: four quadrants of sprite 66 at the end, blinking every 20 frames.
    ASSERT_GE(q.size(), 4u);
    for (size_t k = q.size() - 4; k < q.size(); ++k) EXPECT_EQ(q[k].texture, 66u);
    const uint32_t at500 = q.back().colour;
    for (int k = 0; k < 20; ++k) q = r.hud();
    EXPECT_NE(q.back().colour, at500);
    // Down to 0 it stays.
    for (int k = 0; k < 600; ++k) r.hud();
    EXPECT_EQ(r.iv(sp::kLockTimer), 0);
    // A target that dies drops the lock at once; the other one, behind it on
    // the same line of sight, is taken and the lock starts again.
    r.moby(test::kDadFirstTarget).state = 253;
    r.hud();
    EXPECT_EQ(r.iv(sp::kTargetLink), int32_t(test::kDadFirstTarget) + 2);
    EXPECT_EQ(r.iv(sp::kLockTimer), 600);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kDadShipRow, sp::kTargets), 1u);  // the dead one is no target
}

TEST(DadurudeShipHud, WithoutMissilesTheLinkIsClearedAndNoMarkerDrawn) {
    DadHudRig r;
    r.aim_at(test::kDadFirstTarget);
    r.hud();
    ASSERT_EQ(r.iv(sp::kTargetLink), int32_t(test::kDadFirstTarget) + 1);
    r.game().controlled.counters[0] = 0;
    const std::vector<HudQuad> q = r.hud();
    EXPECT_EQ(r.iv(sp::kTargetLink), 0);
    for (const HudQuad& h : q) EXPECT_NE(h.texture, 66u);
}

TEST(DadurudeShipHud, AsksForTheMissileHintWhenFewAreLeft) {
    struct Case {
        const char* what;
        uint8_t missiles;
        int16_t shown;   // hint 87's count
        int32_t timer;   // 288 before the call
        uint8_t panel;   // the panel state byte
        bool asked;
        int32_t timer_after;
    };
    const Case cases[] = {
        {"four left, never shown", 4, 0, 0, 0, true, 1200},
        {"five left", 5, 0, 0, 0, false, 0},
        {"four left, a panel open", 4, 0, 0, 1, false, 1200},
        {"none left, shown once, timer run out", 0, 1, 1, 0, true, 1200},
        {"none left, shown once, timer running", 0, 1, 2, 0, false, 1},
        {"none left, shown twice", 0, 2, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DadHudRig r;
        r.game().controlled.counters[0] = c.missiles;
        help_record_store(r.game(), 87, HintSlot{0, c.shown, 0});
        help_record_store(r.game(), 86, HintSlot{0, 1, 0});
        r.set_i(sp::kMissileHintTimer, c.timer);
        r.game().help_state.open = c.panel;
        r.hud();
        EXPECT_EQ(r.game().help_state.reset_word == 11006, c.asked);
        EXPECT_EQ(r.iv(sp::kMissileHintTimer), c.timer_after);
    }
}

TEST(DadurudeShipHud, AsksForTheLowHullHintAtOnceThenAfterAWhile) {
    DadHudRig r;
    help_record_store(r.game(), 86, HintSlot{0, 1, 0});
    help_record_store(r.game(), 87, HintSlot{0, 1, 0});
    r.set_i(sp::kMissileHintTimer, 5000);
    r.game().controlled.hull = Ps2Float::from_host(63.0f);  // below a quarter of 256
    r.set_f(sp::kHullShown, 63.0f);
    r.hud();
    EXPECT_EQ(r.game().help_state.reset_word, 11007);
    EXPECT_EQ(r.game().help_state.pending_index, 88u);
    // Met once: it waits 1800 frames below a quarter before asking again.
    r.game().help_state.reset_word = -1;
    help_record_store(r.game(), 88, HintSlot{0, 1, 0});
    for (int k = 0; k < 1800; ++k) r.hud();
    EXPECT_EQ(r.game().help_state.reset_word, -1);
    EXPECT_EQ(r.iv(sp::kLowHullCount), 1800);
    r.hud();
    EXPECT_EQ(r.game().help_state.reset_word, 11007);
    // Back at a quarter: the hint counts as met and the wait starts over.
    r.game().controlled.hull = Ps2Float::from_host(64.0f);
    r.set_f(sp::kHullShown, 64.0f);
    r.hud();
    EXPECT_EQ(r.iv(sp::kLowHullCount), 0);
    EXPECT_EQ(hint_slot(r.game(), 88).shown, 2);
}

TEST(DadurudeShipHud, AsksForTheIdleHintOnlyWhileItWasNeverShown) {
    DadHudRig r;
    help_record_store(r.game(), 87, HintSlot{0, 1, 0});
    r.set_i(sp::kMissileHintTimer, 100000);
    for (int k = 0; k < 3601; ++k) r.hud();
    EXPECT_EQ(r.iv(sp::kIdleCount), 3601);
    EXPECT_EQ(r.game().help_state.reset_word, -1);
    r.hud();
    EXPECT_EQ(r.game().help_state.reset_word, 11005);
    EXPECT_EQ(r.game().help_state.pending_index, 86u);
    help_record_store(r.game(), 86, HintSlot{0, 1, 0});
    r.hud();
    EXPECT_EQ(r.iv(sp::kIdleCount), 3602);  // no longer counted
}

// ---- A headless flight --------------------------------------------------------------------------

// The hero boards, the ship flies a scripted course (a turn, a boost, a climb
// toward the top, lasers and missiles), fighters launch while the scripted
// HUD counts shrink, and the last target's loss ends the mission.
struct DadShipRun {
    DadShipRig rig;
    void tick(uint64_t t) {
        uint32_t held = 0;
        float x = 0, y = 0;
        if (t == 0) rig.hero_at(331, 300, 300);
        if (t == 2) held = pad::kTriangle;
        if (t > 160 && t < 260) x = 0.8f;
        if (t > 300 && t < 420) y = -0.9f;
        if (t > 200 && t < 260) held |= pad::kCross;
        if (t % 50 < 20) held |= pad::kSquare;
        if (t == 330 || t == 331) held |= pad::kR1;
        if (t == 340) held |= pad::kLeft;
        rig.pad(held, x, y);
        rig.set_i(sp::kLaunchTimer, std::min(rig.iv(sp::kLaunchTimer), 40));
        if (rig.state() == ss::kFlying) {
            pvar_write_u16(rig.ctx.table, kDadShipRow, sp::kTargets, t < 600 ? 1 : 0);
            pvar_write_u16(rig.ctx.table, kDadShipRow, sp::kTargetsShown, 1);
        }
        rig.ctx.frame = t;
        dadurude_combat_ship_update(rig.ctx, kDadShipRow);
        for (uint64_t s = 0; s < rig.ctx.table.size(); ++s)
            if (rig.moby(s).class_id == kShipLaserClass && rig.moby(s).state < 128) ship_laser_update(rig.ctx, s);
    }
};

void dad_ship_digest(Digest& d, const std::unique_ptr<DadShipRun>& r) {
    const GameState& g = r->rig.game();
    d.add(r->rig.ctx.seed, uint64_t(g.scene_requests.size()), uint64_t(g.moby_events.size()),
          uint64_t(g.deferred.calls.size()), g.fade_level, g.hud_projection_factor);
    digest_fields(d, g.controlled);
    digest_fields(d, g.special_view);
    d.add(g.help_state.reset_word, uint64_t(g.flow_requests.size()));
    for (const SceneRequest& q : g.scene_requests) d.add(q.code);
    const MobyArray& t = r->rig.ctx.table;
    for (uint64_t s = 0; s < t.size(); ++s) d.add(t[s].class_id, t[s].state, t[s].position, t[s].rotation, t[s].pvars);
}

const test::GoldenDigests kDadShipGoldens[] = {
    {"DadurudeShip", 900, 0x469b52fdd7249537,
     {0x83c3eee1715c7abe, 0x8cb1c1a86683f165, 0x4a5348c23fb19a37, 0xbaf0cc104754306b, 0x306d13f75f8327ff,
      0x8a18232e6ce653c0, 0x3eff6ce94ac8a80f, 0xae9eec9bea0e4625, 0xeacc0b84b6ab40e8, 0xbe5e815bea0b0819,
      0x119d053fc4298fce, 0x3a02b8d989b24d7d, 0xe31593f203bd5796, 0x4d2eb0481a5dcc32, 0x2734609382301c15,
      0x2734609382301c15}},
};

TEST(DadurudeShipHeadless, BoardsFightsAndEndsTheMissionRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DadShipRun>(); };
    const auto tick = [](std::unique_ptr<DadShipRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, dad_ship_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dad_ship_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kDadShipGoldens, "DadurudeShip", digests));
    EXPECT_GE(test::distinct_digests(digests), 800u);
    auto r = build();
    for (uint64_t t = 0; t < 900; ++t) tick(r, t);
    EXPECT_EQ(r->rig.state(), ss::kDone);
    EXPECT_GE(r->rig.fighters_out(), 1u);
    EXPECT_EQ(r->rig.game().controlled.counters[0], 9);  // one missile: the cooldown
}

}  // namespace
}  // namespace qz::game
