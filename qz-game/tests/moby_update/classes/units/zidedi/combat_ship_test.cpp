// The combat ship of level 13: its registry row; the set-up and the cleared
// respawn group (a parked ship with group 255 is never compared); boarding
// by the trigger box and by Triangle beside the ship, the fade and the
// boarding tick (seat, controlled-moby block, hero state 50, the HUD's
// take-over, the HUD hook); the start phase and the boost; the hits (states
// that ignore them, the mask, a strength equal to the hull, the attacker
// class); the contacts (ignored classes, a moby's cost and its pause, the
// level's crash); lasers and missiles with their cooldowns; landing, the
// mission's end, the wreck and the death path; the arena's pull; a headless
// flight, pinned.
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ship_laser.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace sp = combat_ship_pvar;
namespace ss = combat_ship_state;
namespace pad = combat_ship_pad;
using test::kShipRow;

constexpr uint64_t kOther = 2;

struct ShipRig : test::ZidediArena {
    uint64_t frame = 10;
    float fv(uint64_t at) { return pvar_read_word(ctx.table, kShipRow, at).to_host(); }
    int32_t iv(uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kShipRow, at)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kShipRow, at, Ps2Float::from_host(v)); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kShipRow, at, std::bit_cast<uint32_t>(v)); }
    MobyRecord& ship() { return moby(kShipRow); }
    uint8_t state() { return ship().state; }
    void tick() {
        ctx.frame = frame++;
        zidedi_combat_ship_update(ctx, kShipRow);
    }
    void ticks(int n) {
        for (int k = 0; k < n; ++k) tick();
    }
    // Set up and boarded through the trigger box: flying after the tick
    // that returns.
    void board() {
        set_i(sp::kTriggerCuboid, test::kShipTriggerCuboid);
        hero_at(340, 300, 210);
        tick();  // set-up
        tick();  // parked: the hero is inside the box
        tick();  // the fade reaches 1: boarded
        ASSERT_EQ(state(), ss::kFlying);
    }
    std::array<float, 3> at() {
        const Ps2Vec& p = ship().position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    size_t live(uint16_t id) {
        size_t n = 0;
        for (uint64_t r = 0; r < ctx.table.size(); ++r) n += moby(r).class_id == id && moby(r).state < 128;
        return n;
    }
    size_t events(int32_t sound) {
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == kShipRow && e.sound == sound;
        return n;
    }
    size_t requests(uint16_t code) {
        size_t n = 0;
        for (const SceneRequest& r : game().scene_requests) n += r.code == code;
        return n;
    }
    // A hit on the ship from the moby in `source`.
    void hit(float strength, uint32_t mask, uint64_t source_kind = 1, uint64_t source = kOther, uint8_t flags = 0) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.source = source;
        h.hit_kind = std::bit_cast<int32_t>(mask);
        h.strength = Ps2Float::from_host(strength);
        h.direction = {Ps2Float::from_host(0.0f), Ps2Float::from_host(0.3f), Ps2Float::from_host(0.0f), {}};
        h.byte_a = flags;
        damage_submit(ctx.table, game().damage_table, kShipRow, h);
    }
    float hull() { return game().controlled.hull.to_host(); }
    uint8_t hero_state_asked() {
        for (const HeroOverride& o : hero_snapshot(ctx).overrides)
            if (o.kind == 0) return uint8_t(o.word_arg);
        return 255;
    }
};

TEST(CombatShip, RunsFromItsRegistryRow) {
    EXPECT_EQ(kUnitRows[572].name, "U424 69");
    EXPECT_EQ(unit_routines()[572], &zidedi_combat_ship_update);
    EXPECT_EQ(kUnitRows[kCombatShipHudIndex].name, "U424 69 hud");
}

// ---- Set-up and parking ----------------------------------------------------------

TEST(CombatShip, SetsUpAndWaitsParked) {
    ShipRig r;
    r.ship().rotation = {Ps2Float::from_host(0.1f), {}, Ps2Float::from_host(0.5f), {}};
    r.tick();
    EXPECT_EQ(r.state(), ss::kParked);
    EXPECT_EQ(r.fv(sp::kHome), 330.0f);
    EXPECT_EQ(r.fv(sp::kHomeRotation + 8), 0.5f);
    EXPECT_EQ(r.fv(sp::kYaw), 0.5f);
    EXPECT_EQ(r.iv(sp::kMission), 1);
    EXPECT_EQ(r.iv(sp::kEndTimer), 1);
    EXPECT_EQ(r.iv(sp::kMarker), -1);
    EXPECT_EQ(r.iv(sp::kMarkerTimer), 575);
    EXPECT_EQ(r.ship().scale.to_host(), 2.0f);
    // The field of view from the view tangent: 2 atan(t).
    EXPECT_NEAR(r.fv(sp::kView), 2.0f * std::atan(0.63f), 1e-6f);
    // The hero far away: parked, nothing shown, the shadow recorded.
    r.ticks(5);
    EXPECT_EQ(r.state(), ss::kParked);
    EXPECT_EQ(r.fv(sp::kFade), 0.0f);
}

TEST(CombatShip, AClearedRespawnGroupRemovesIt) {
    struct Case {
        const char* what;
        uint8_t group;
        uint8_t start;
        bool removed;
    };
    const Case cases[] = {
        {"set-up, group 4 cleared", 4, ss::kSetUp, true},
        {"parked, group 4 cleared", 4, ss::kParked, true},
        {"set-up, group 255 cleared", 255, ss::kSetUp, true},
        {"parked, group 255 never compared", 255, ss::kParked, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRig r;
        r.ship().respawn_group = c.group;
        r.ship().state = c.start;
        r.game().flow_requests.push_back(FlowRequest{2, c.group, 0});
        r.tick();
        EXPECT_EQ(r.state() == ss::kRemoved, c.removed);
        if (!c.removed) continue;
        r.tick();
        EXPECT_EQ(r.state(), moby_state::kRemovedStatic);
    }
}

// ---- Boarding -------------------------------------------------------------------------

TEST(CombatShip, BoardsFromTheTriggerBoxAfterTheFade) {
    ShipRig r;
    r.game().help_state.open = 4;
    r.game().help_machine.ticks_in_stage = 1;
    for (uint64_t k = 0; k < 3; ++k) {
        r.set_f(sp::kCameraAngleSpeeds + 4 * k, 1.1f);
        r.set_f(sp::kCameraOffsetSpeeds + 4 * k, 1.1f);
    }
    r.board();
    const ControlledMoby& c = r.game().controlled;
    EXPECT_EQ(c.flag, 1u);
    EXPECT_EQ(c.row, kShipRow);
    EXPECT_EQ(c.class_id, kCombatShipClass);
    EXPECT_EQ(c.counters, (std::array<uint8_t, 7>{10, 20, 20, 3, 3, 3, 1}));
    EXPECT_EQ(c.hull.to_host(), 255.0f);
    EXPECT_EQ(c.hull_max.to_host(), 256.0f);
    EXPECT_EQ(c.third.to_host(), 100.0f);
    // On the seat (raised by 3, then the first flight step). The seat's
    // angles become the moby's rotation, but the flight steers with the
    // ship angles taken before it (yaw 0), which then overwrite it.
    EXPECT_NEAR(r.at()[0], 320.1f, 0.01f);
    EXPECT_NEAR(r.at()[2], 213.0f, 0.01f);
    EXPECT_NEAR(r.fv(sp::kYaw), 0.0f, 1e-4f);
    EXPECT_NEAR(r.ship().rotation.z.to_host(), 0.0f, 1e-4f);
    EXPECT_EQ(r.ship().scale.to_host(), 0.5f);
    EXPECT_EQ(r.fv(sp::kFade), 1.0f);
    EXPECT_EQ(r.game().fade_level.to_host(), 1.0f);
    EXPECT_EQ(r.hero_state_asked(), 50);
    EXPECT_EQ(hero_snapshot(r.ctx).mode_word, 257u);
    EXPECT_EQ(r.game().special_view, (SpecialView{1, r.frame - 1, 2}));
    // The help texts are held while he flies.
    EXPECT_EQ(r.game().help_machine.keep, 1);
    EXPECT_EQ(r.game().help_machine.repeat_delay, 60);
    EXPECT_EQ(r.game().help_state.open, 6);
    EXPECT_EQ(r.game().help_machine.ticks_in_stage, 3u);
    // The hero is put on the seat as hero state 50.
    const HeroSnapshot snap = hero_snapshot(r.ctx);
    // (The snapshot's pose then follows the ship, as every flying tick.)
    EXPECT_EQ(snap.pose_position[0], r.ship().position.x);
    bool placed = false;
    for (const HeroOverride& o : snap.overrides) placed |= o.kind == 1 && o.word_arg == 50;
    EXPECT_TRUE(placed);
    EXPECT_EQ(r.requests(scene_kind::kPoints), 1u);
    for (const SceneRequest& q : r.game().scene_requests) {
        if (q.code != scene_kind::kPoints) continue;
        const ScenePoints& p = std::get<ScenePoints>(q.body);
        EXPECT_EQ(p.sub_kind, 0);
        EXPECT_EQ(p.value, 0);
        EXPECT_EQ(p.word, 0u);
        EXPECT_EQ(p.point[0].to_host(), 320.0f);  // the seat, before the raise
        EXPECT_EQ(p.point[2].to_host(), 210.0f);
        EXPECT_EQ(p.second[2].to_host(), 0.25f);
    }
    EXPECT_EQ(r.requests(scene_kind::kRecords), 2u);
    // The camera's place (flag 1) and then its angles (flag 1), each with the
    // other record flagged 0.
    std::vector<SceneRecordPair> pairs;
    for (const SceneRequest& q : r.game().scene_requests)
        if (q.code == scene_kind::kRecords) pairs.push_back(std::get<SceneRecordPair>(q.body));
    ASSERT_EQ(pairs.size(), 2u);
    const auto flag = [](const std::array<uint8_t, 16>& rec) { return rec[0] | rec[1] << 8 | rec[2] << 16 | rec[3] << 24; };
    const auto word = [](const std::array<uint8_t, 16>& rec, size_t k) {
        uint32_t w = 0;
        for (size_t b = 0; b < 4; ++b) w |= uint32_t(rec[4 * k + b]) << (8 * b);
        return std::bit_cast<float>(w);
    };
    EXPECT_EQ(flag(pairs[0].records[0]), 1);
    EXPECT_EQ(flag(pairs[0].records[1]), 0);
    EXPECT_EQ(flag(pairs[1].records[0]), 0);
    EXPECT_EQ(flag(pairs[1].records[1]), 1);
    // Chase view on boarding: 15.5 / 4 behind the ship and 1 above it.
    EXPECT_NEAR(word(pairs[0].records[0], 1), r.at()[0] - 3.75f, 0.01f);
    EXPECT_NEAR(word(pairs[0].records[0], 3), r.at()[2] + 1.0f, 0.01f);
    EXPECT_EQ(word(pairs[1].records[1], 3), r.fv(sp::kCameraAngles + 8));
    // The smoothing speeds start from rest.
    for (const uint64_t at : {sp::kCameraAngleSpeeds, sp::kCameraOffsetSpeeds})
        for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(r.fv(at + 4 * k), 0.0f) << at + 4 * k;
    EXPECT_EQ(r.requests(scene_kind::kCameraPoints), 1u);
    EXPECT_EQ(r.events(0), 1u);  // the engine sound
    // The HUD hook of "U424 69 hud" is queued for the ship.
    bool queued = false;
    for (const DeferredCall& d : r.game().deferred.calls)
        queued |= d.kind == deferred_kind::kFrameHook && d.value == kCombatShipHudIndex && d.argument == kShipRow;
    EXPECT_TRUE(queued);
    EXPECT_EQ(r.iv(sp::kMission), 1);
}

TEST(CombatShip, BoardingHoldsTheHelpTexts) {
    struct Case {
        uint8_t stage;
        uint32_t count;
        uint8_t stage_after;
        uint32_t count_after;
    };
    const Case cases[] = {{0, 2, 8, 2}, {1, 2, 7, 0}, {3, 2, 7, 0}, {4, 1, 6, 3}, {5, 2, 6, 0}, {6, 2, 6, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stage));
        ShipRig r;
        r.game().help_state.open = c.stage;
        r.game().help_machine.ticks_in_stage = c.count;
        r.game().help_state.reset_word = 7;
        r.board();
        EXPECT_EQ(r.game().help_state.open, c.stage_after);
        EXPECT_EQ(r.game().help_machine.ticks_in_stage, c.count_after);
        EXPECT_EQ(r.game().help_state.reset_word, c.stage == 0 ? -1 : 7);
    }
    // Help already held (by a bomb's view) is left as it is.
    ShipRig r;
    r.game().help_machine.keep = 1;
    r.game().help_state.open = 4;
    r.board();
    EXPECT_EQ(r.game().help_state.open, 4);
    EXPECT_EQ(r.game().help_machine.repeat_delay, 0);
}

TEST(CombatShip, BoardsWithTriangleBesideIt) {
    struct Case {
        const char* what;
        float hero_x;
        uint32_t held;
        bool boards;
    };
    // Ship sphere 1.5 at x 330, hero sphere 0.5: a gap below 2 within 4 of it.
    const Case cases[] = {
        {"beside, Triangle", 333.9f, pad::kTriangle, true},
        {"beside, no button", 333.9f, 0, false},
        {"beside, Cross", 333.9f, pad::kCross, false},
        {"too far, Triangle", 334.1f, pad::kTriangle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRig r;
        r.hero_at(c.hero_x, 300, 210);
        r.tick();
        r.pad(c.held);
        r.tick();
        EXPECT_EQ(r.state() == ss::kBoarding, c.boards);
        EXPECT_EQ(r.game().message_box_text_id == kCombatShipPromptText, c.hero_x < 334.0f);
    }
    // Boarding fades out over 15 ticks, then flies.
    ShipRig r;
    r.hero_at(333, 300, 210);
    r.tick();
    r.pad(pad::kTriangle);
    r.tick();
    r.pad(0);
    int n = 0;
    while (r.state() == ss::kBoarding && n < 40) r.tick(), ++n;
    EXPECT_EQ(n, 15);
    EXPECT_EQ(r.state(), ss::kFlying);
}

// ---- Flight -----------------------------------------------------------------------------

TEST(CombatShip, StartsSlowlyThenCruisesAndBoosts) {
    ShipRig r;
    r.board();
    // The boarding tick: 0.1 and the first start step.
    EXPECT_EQ(r.fv(sp::kSpeed), 0.1f + 0.003f);
    float s = r.fv(sp::kSpeed);
    // The start phase ignores the pad: 120 ticks of +0.003 in all.
    r.pad(pad::kCross, 1.0f, 0.0f);
    for (int k = 0; k < 120; ++k) {
        r.tick();
        s = s + 0.003f;
        ASSERT_EQ(r.fv(sp::kSpeed), s) << k;
    }
    // Cross held: +0.035 a tick up to 0.5, the boost sound started.
    r.pad(0);
    r.pad(pad::kCross);
    r.tick();
    EXPECT_EQ(r.fv(sp::kSpeed), std::min(s + 0.035f, 0.5f));
    EXPECT_EQ(r.events(1), 1u);
    for (int k = 0; k < 20; ++k) r.tick();
    EXPECT_EQ(r.fv(sp::kSpeed), 0.5f);
    EXPECT_NEAR(r.fv(sp::kBoost), 1.0f, 1e-6f);
    // Released: a tenth of the excess a tick back toward the cruise speed.
    r.pad(0);
    r.tick();
    EXPECT_EQ(r.fv(sp::kSpeed), 0.5f + (0.40000004f - 0.5f) * 0.1f);
    EXPECT_EQ(r.iv(sp::kBoostVoice), -1);
    for (int k = 0; k < 400; ++k) r.tick();
    EXPECT_NEAR(r.fv(sp::kSpeed), 0.40000004f, 1e-6f);
    EXPECT_NEAR(r.fv(sp::kBoost), 0.0f, 1e-5f);
    // The field of view follows the boost: 65 degrees at cruise.
    EXPECT_NEAR(r.fv(sp::kView), 1.134464f, 1e-4f);
}

TEST(CombatShip, TheStickSteersOnlyAfterTheFirstTicks) {
    ShipRig r;
    r.board();
    const float yaw = r.fv(sp::kYaw);
    r.pad(0, 1.0f, 0.0f);
    for (int k = 0; k < 4; ++k) r.tick();  // ticks 2 to 5 since boarding
    EXPECT_EQ(r.fv(sp::kTurnInput), 0.0f);
    EXPECT_NEAR(r.fv(sp::kYaw), yaw, 1e-4f);  // the arena's faint pull alone
    r.tick();
    EXPECT_GT(r.fv(sp::kTurnInput), 0.0f);
    r.tick();
    EXPECT_LT(r.fv(sp::kYaw), yaw);  // a right stick turns to the right
}

TEST(CombatShip, TheArenaPullsItBackTowardItsCentre) {
    struct Case {
        const char* what;
        std::array<float, 3> at;
        float yaw;
        bool turned;
    };
    const Case cases[] = {
        {"near the centre, facing out", {540, 512, 320}, 0.0f, false},
        {"at the edge, facing out", {1000, 512, 320}, 0.0f, true},
        {"at the edge, facing in", {1000, 512, 320}, 3.1415927f, false},
        {"high above the centre, level", {512, 512, 500}, 0.0f, true},
        // Without an arena box: centre (512, 512, 320), vertical reach 260.
        {"no arena box, far above its centre", {512, 512, 620}, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRig r;
        r.board();
        if (c.at[2] == 620) r.set_i(sp::kArenaCuboid, -1);
        r.ship().position = {Ps2Float::from_host(c.at[0]), Ps2Float::from_host(c.at[1]), Ps2Float::from_host(c.at[2]),
                             Ps2Float::from_host(1.0f)};
        r.set_f(sp::kYaw, c.yaw);
        r.tick();
        const float turn = std::fabs(std::remainder(r.fv(sp::kYaw) - c.yaw, 6.2831855f)) + std::fabs(r.fv(sp::kPitch));
        if (c.turned) {
            EXPECT_GT(turn, 0.1f);
        } else {
            EXPECT_LT(turn, 1e-6f);
        }
    }
}

// ---- Hits ---------------------------------------------------------------------------------

TEST(CombatShip, TakesHitsOnlyWhileFlying) {
    struct Case {
        const char* what;
        uint8_t state;
        float strength;
        uint32_t mask;
        uint64_t kind;
        float hull;
        uint8_t after;
    };
    const Case cases[] = {
        {"flying, 10", ss::kFlying, 10, 0x10000, 1, 245, ss::kFlying},
        {"flying, bit 0 of the mask", ss::kFlying, 10, 0x1, 1, 245, ss::kFlying},
        {"flying, mask without its bits", ss::kFlying, 10, 0x200000, 1, 255, ss::kFlying},
        {"flying, kind 2", ss::kFlying, 10, 0x10000, 2, 255, ss::kFlying},
        // Wrecked before the state switch, which then stops its sounds.
        {"flying, strength equal to the hull", ss::kFlying, 255, 0x10000, 1, 0, ss::kWreckTimer},
        {"flying, just below the hull", ss::kFlying, 254.9f, 0x10000, 1, 0.100006f, ss::kFlying},
        {"landing", ss::kLanding, 300, 0x10000, 1, 255, ss::kParked},
        {"wreck timer", ss::kWreckTimer, 300, 0x10000, 1, 255, ss::kWreckTimer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRig r;
        r.board();
        r.ship().state = c.state;
        if (c.state == ss::kWreckTimer) pvar_write_u16(r.ctx.table, kShipRow, sp::kWreckTimer, 50);
        r.hit(c.strength, c.mask, c.kind);
        r.tick();
        EXPECT_NEAR(r.hull(), c.hull, 1e-4f);
        EXPECT_EQ(r.state(), c.after);
        EXPECT_EQ(r.ship().damage_slot, 255);
        if (c.strength == 255) {
            EXPECT_EQ(r.ship().flags & 0x41, 0x41);
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kShipRow, sp::kWreckTimer), 240);
            EXPECT_EQ(r.ship().kept_in_grid, 0);
            // The ship's own shake comes before the blast's.
            ASSERT_FALSE(r.game().shake_requests.empty());
            EXPECT_EQ(r.game().shake_requests.front().strength.to_host(), 0.2f);
            EXPECT_EQ(r.game().shake_requests.front().duration, 5u);
            EXPECT_EQ(r.game().shake_requests.front().flag, 0);
        }
    }
}

TEST(CombatShip, RemembersItsAttackerAndShowsTheHull) {
    struct Case {
        uint16_t attacker;
        float strength;
        int32_t remembered;
    };
    const Case cases[] = {{82, 5, 82}, {83, 5, 83}, {84, 5, 0}, {82, 300, 10082}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attacker);
        ShipRig r;
        r.moby(kOther).class_id = c.attacker;
        r.moby(kOther).state = 1;
        r.board();
        r.hit(c.strength, 0x10000);
        r.tick();
        EXPECT_EQ(r.iv(sp::kAttacker), c.remembered);
        // Cleared again at the start of the next tick.
        if (r.state() == ss::kFlying) {
            EXPECT_EQ(r.game().controlled.hud_hull, int32_t((255.0f - c.strength) * (1.0f / 256.0f) * 200.0f));
            r.tick();
            EXPECT_EQ(r.iv(sp::kAttacker), 0);
        }
    }
}

TEST(CombatShip, AHitWithItsPushFlagShakesAndPushesTheShip) {
    ShipRig r;
    r.board();
    r.ship().scene_state = 1;  // held: the push alone moves it
    const std::array<float, 3> before = r.at();
    r.hit(10, 0x10000, 1, kOther, 1);
    r.tick();
    ASSERT_EQ(r.game().shake_requests.size(), 1u);
    EXPECT_EQ(r.game().shake_requests[0].strength.to_host(), 1.0f);
    EXPECT_EQ(r.game().shake_requests[0].duration, 4u);
    EXPECT_EQ(r.game().shake_requests[0].flag, 0);
    // The push (0, 0.3, 0) is cut to 0.05.
    EXPECT_NEAR(r.at()[1] - before[1], 0.05f, 5e-5f);
    EXPECT_NEAR(r.at()[0], before[0], 5e-5f);
    // Along the push there is nothing to reflect: the course stays.
    EXPECT_NEAR(r.fv(sp::kYaw), 0.0f, 1e-4f);
    // A push against the course turns it round by strength x 0.005 of the
    // reflected heading (half a turn, to the side the arena's faint pull
    // left): 10 x 0.005 x pi.
    HitTemplate back;
    back.source_kind = 1;
    back.source = kOther;
    back.hit_kind = 0x10000;
    back.strength = Ps2Float::from_host(10.0f);
    back.direction = {Ps2Float::from_host(-0.3f), {}, {}, Ps2Float::from_host(2.0f)};
    back.byte_a = 1;
    damage_submit(r.ctx.table, r.game().damage_table, kShipRow, back);
    r.tick();
    EXPECT_NEAR(std::fabs(r.fv(sp::kYaw)), 0.05f * 3.1415927f, 1e-4f);
    EXPECT_NEAR(r.fv(sp::kPitch), 0.0f, 1e-4f);
    // The push's fourth word goes onto the position's.
    EXPECT_EQ(r.ship().position.w.to_host(), 3.0f);
}

// ---- Contacts ----------------------------------------------------------------------------

TEST(CombatShip, ContactsWithMobysCostHullWithAPauseButSomeClassesNothing) {
    struct Case {
        const char* what;
        uint16_t class_id;
        float hull;
    };
    const Case cases[] = {{"a crate", 500, 250},     {"class 402", 402, 255}, {"class 1218", 1218, 255},
                          {"class 1219", 1219, 255}, {"class 82", 82, 255},   {"class 83", 83, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRig r;
        r.board();
        MobyRecord& o = r.moby(kOther);
        o.class_id = c.class_id;
        o.state = 1;
        const std::array<float, 3> p = r.at();
        r.place(kOther, p[0] + 0.6f, p[1], p[2]);
        r.solid(kOther, 1.0f);
        r.follow(kOther);
        r.ship().scene_state = 1;  // held in place
        const float speed = r.fv(sp::kSpeed);
        r.tick();
        EXPECT_EQ(r.hull(), c.hull);
        if (c.hull == 255) {
            EXPECT_EQ(r.fv(sp::kSpeed), 0.0001f);
            continue;
        }
        EXPECT_NE(r.fv(sp::kSpeed), speed);
        // Turned a tenth of the way toward its course reflected off the crate
        // (half a turn).
        EXPECT_NEAR(std::fabs(r.fv(sp::kYaw)), 0.1f * 3.1415927f, 0.02f);
        // At most once per 10 ticks: ten more ticks in contact cost 5 once more.
        r.place(kOther, r.at()[0] + 0.6f, r.at()[1], r.at()[2]);
        r.follow(kOther);
        for (int k = 0; k < 10; ++k) {
            r.place(kOther, r.at()[0] + 0.6f, r.at()[1], r.at()[2]);
            r.follow(kOther);
            r.tick();
        }
        EXPECT_EQ(r.hull(), 245.0f);
        EXPECT_EQ(r.state(), ss::kFlying);
    }
}

TEST(CombatShip, AContactWrecksItOnlyBelowZeroHull) {
    for (const float start : {5.0f, 4.0f}) {
        SCOPED_TRACE(start);
        ShipRig r;
        r.board();
        r.game().controlled.hull = Ps2Float::from_host(start);
        MobyRecord& o = r.moby(kOther);
        o.class_id = 500;
        o.state = 1;
        const std::array<float, 3> p = r.at();
        r.place(kOther, p[0] + 0.6f, p[1], p[2]);
        r.solid(kOther, 1.0f);
        r.follow(kOther);
        r.tick();
        EXPECT_EQ(r.hull(), start - 5.0f);
        EXPECT_EQ(r.state(), start == 5.0f ? ss::kFlying : ss::kWrecked);
        // This wreck leaves the flags as they were.
        EXPECT_EQ(r.ship().flags & 0x41, 0);
    }
}

TEST(CombatShip, TheWorldSwitchesWithTheFlight) {
    ShipRig r;
    // Group 1 is the arena's; row 3 a level object of class 11; row 4 a
    // turret (class 258) in state 3.
    auto& groups = r.game().groups.groups;
    groups.resize(2);
    groups[1] = {uint16_t(kOther), 0xFFFF};
    r.moby(kOther).group = 1;
    r.moby(kOther).state = 1;
    r.moby(kOther).class_id = 600;
    r.moby(3).class_id = 11;
    r.moby(3).state = 1;
    r.moby(4).class_id = 258;
    r.moby(4).state = 3;
    r.set_i(sp::kArenaGroup, 1);
    r.board();
    EXPECT_EQ(r.moby(3).flags & moby_flag::kNoUpdate, moby_flag::kNoUpdate);
    EXPECT_EQ(r.moby(kOther).flags & moby_flag::kNoUpdate, 0);
    EXPECT_EQ(r.moby(kOther).always_active, 1);
    EXPECT_EQ(r.moby(4).state, 0);
    r.moby(4).state = 3;
    r.game().controlled.request = 1;
    r.ticks(2);
    ASSERT_EQ(r.state(), ss::kParked);
    EXPECT_EQ(r.moby(3).flags & moby_flag::kNoUpdate, 0);
    EXPECT_EQ(r.moby(kOther).flags & moby_flag::kNoUpdate, moby_flag::kNoUpdate);
    EXPECT_EQ(r.moby(kOther).always_active, 0);
    EXPECT_EQ(r.moby(4).state, 0);
    // Of the five classes whose updates alone are switched, the drawing is
    // left alone; a turret that is not running keeps its state.
    ShipRig u;
    u.moby(3).class_id = 127;
    u.moby(3).state = 1;
    u.moby(3).always_active = 0;
    u.moby(3).flags = moby_flag::kSimple;
    u.moby(4).class_id = 258;
    u.moby(4).state = 128;
    u.board();
    EXPECT_EQ(u.moby(3).flags, moby_flag::kSimple | moby_flag::kNoUpdate);
    EXPECT_EQ(u.moby(3).always_active, 0);
    EXPECT_EQ(u.moby(4).state, 128);
}

TEST(CombatShip, AimsFromItsCourseAndTurnsItsCameraByAGain) {
    ShipRig r;
    r.ship().rotation.z = Ps2Float::from_host(0.5f);
    r.board();
    EXPECT_NEAR(r.fv(sp::kAimBase), 0.1f * std::cos(0.5f), 1e-7f);
    EXPECT_NEAR(r.fv(sp::kAimBase + 4), 0.1f * std::sin(0.5f), 1e-7f);
    EXPECT_EQ(r.fv(sp::kAimBase + 8), 0.0f);
    // A camera roll 1 away from its target (0) closes 15 % of the gap in a tick.
    r.set_f(sp::kCameraAngles, 1.0f);
    r.set_f(sp::kCameraAngleSpeeds, 0.0f);
    r.tick();
    EXPECT_NEAR(r.fv(sp::kCameraAngles), 0.85f, 2e-3f);
}

TEST(CombatShip, UnderL3TheStickIsFinerAndSettlesSlowly) {
    // Under L3 the input aims at stick / 0.0122718 x 0.0157080 (1.28) with a
    // limit of 0.08, so it settles (within 1 % of the limit) only after
    // about 240 ticks; without L3 it aims at the stick itself.
    ShipRig r;
    r.board();
    r.pad(pad::kL3, 0.0f, 1.0f);
    r.ticks(150);
    const float target = 1.0f / 0.012271847f * 0.015707964f;
    EXPECT_GT(r.fv(sp::kClimbInput), 1.2f);
    EXPECT_LT(r.fv(sp::kClimbInput), target);
    r.ticks(150);
    EXPECT_EQ(r.fv(sp::kClimbInput), target);
    r.pad(0, 0.0f, 1.0f);
    r.ticks(300);
    EXPECT_EQ(r.fv(sp::kClimbInput), 1.0f);
}

TEST(CombatShip, TheLevelWrecksItAtOnce) {
    ShipRig r;
    r.board();
    // Down onto the creature arena's floor (z 8 over x, y 80..160).
    r.ship().position = {Ps2Float::from_host(120), Ps2Float::from_host(120), Ps2Float::from_host(8.8f),
                         Ps2Float::from_host(1)};
    r.tick();
    EXPECT_EQ(r.state(), ss::kWrecked);
    EXPECT_EQ(r.hull(), 0.0f);
    EXPECT_EQ(r.ship().flags & 0x41, 0x41);
    // The wreck: sounds stopped, the timer runs 240 ticks, then the death path.
    r.tick();
    EXPECT_EQ(r.state(), ss::kWreckTimer);
    EXPECT_EQ(r.iv(sp::kEngineVoice), -1);
    r.game().death_reload = 1;
    r.ticks(300);
    EXPECT_EQ(r.state(), ss::kWreckTimer);  // waits for the reload
    r.game().death_reload = 0;
    r.tick();
    EXPECT_EQ(r.state(), ss::kSetUp);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kShipRow, sp::kWreckTimer), 0);
    bool no_health = false;
    for (const HeroOverride& o : hero_snapshot(r.ctx).overrides) no_health |= o.kind == 3;
    EXPECT_TRUE(no_health);
    EXPECT_EQ(r.at()[0], 330.0f);  // home again
    EXPECT_EQ(r.requests(scene_kind::kLevel), 1u);
}

// ---- Weapons ------------------------------------------------------------------------------

TEST(CombatShip, FiresLasersEveryFourTicksFromAlternateGuns) {
    ShipRig r;
    r.board();
    const size_t before = r.live(kShipLaserClass);
    r.pad(pad::kSquare);
    for (int k = 0; k < 12; ++k) r.tick();
    EXPECT_EQ(r.live(kShipLaserClass), before + 3);
    EXPECT_EQ(r.events(3), 3u);
    EXPECT_EQ(at(r.ship().pvars, sp::kGunSelect) & 1, 1);
    // L1 fires as well; nothing held, nothing fired.
    r.pad(pad::kL1);
    r.ticks(4);
    EXPECT_EQ(r.events(3), 4u);
    r.pad(0);
    r.ticks(8);
    EXPECT_EQ(r.events(3), 4u);
    // A cooldown of 1 or below fires in the tick it runs out.
    for (const int32_t cooldown : {1, -5}) {
        r.set_i(sp::kLaserCooldown, cooldown);
        r.pad(pad::kSquare);
        const size_t shots = r.events(3);
        r.tick();
        EXPECT_EQ(r.events(3), shots + 1) << cooldown;
        r.pad(0);
    }
}

TEST(CombatShip, FiresItsMissilesWhileItHasThem) {
    ShipRig r;
    r.board();
    r.pad(pad::kR1);
    r.tick();
    EXPECT_EQ(r.game().controlled.counters[0], 9);
    EXPECT_EQ(r.iv(sp::kMissileCooldown), 30);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kShipRow, sp::kLauncher), 1);
    EXPECT_EQ(r.live(kCombatShipMissileClass), 1u);
    r.pad(pad::kCircle);
    r.ticks(30);
    EXPECT_EQ(r.game().controlled.counters[0], 8);
    r.game().controlled.counters[0] = 0;
    r.ticks(40);
    EXPECT_EQ(r.live(kCombatShipMissileClass), 2u);
    EXPECT_EQ(r.events(2), 2u);
}

// ---- The flight's end ---------------------------------------------------------------------

TEST(CombatShip, LandsOnRequestAndWaitsAgain) {
    ShipRig r;
    r.board();
    r.ticks(30);
    r.game().controlled.request = 1;
    r.tick();
    EXPECT_EQ(r.state(), ss::kLanding);
    r.tick();
    EXPECT_EQ(r.state(), ss::kParked);
    EXPECT_EQ(r.at(), (std::array<float, 3>{330, 300, 210}));
    EXPECT_EQ(r.fv(sp::kFade), 0.99f);
    EXPECT_EQ(r.hero_state_asked(), 0);
    EXPECT_EQ(hero_snapshot(r.ctx).mode_word, 1u);
    EXPECT_EQ(r.iv(sp::kEngineVoice), -1);
    EXPECT_EQ(r.requests(scene_kind::kLevel), 1u);
    for (const SceneRequest& q : r.game().scene_requests) {
        if (q.code == scene_kind::kLevel) {
            EXPECT_EQ(q.word, 0u);
        }
    }
    // The hero is put at home with the exit box's angles.
    EXPECT_EQ(hero_snapshot(r.ctx).pose_heading[0].to_host(), 1.0f);
    // With a landing box he is put there instead, in hero state 0.
    ShipRig q;
    q.set_i(sp::kLandCuboid, test::kShipLandCuboid);
    q.board();
    q.game().controlled.request = 1;
    q.ticks(2);
    const HeroSnapshot landed = hero_snapshot(q.ctx);
    EXPECT_EQ(landed.pose_position[0].to_host(), 310.0f);
    EXPECT_EQ(landed.pose_heading[0].to_host(), 2.0f);
    bool put = false;
    for (const HeroOverride& o : landed.overrides) put |= o.kind == 1 && o.word_arg == 0;
    EXPECT_TRUE(put);
    // The fade runs back to 0 while parked.
    r.game().controlled.request = 0;
    r.hero_at(100, 100, 9);
    r.ticks(15);
    EXPECT_EQ(r.fv(sp::kFade), 0.0f);
}

TEST(CombatShip, EndsTheMissionWhenItsFlagIsSpent) {
    ShipRig r;
    r.ship().respawn_group = 6;
    r.board();
    r.set_i(sp::kMission, 0);
    r.tick();
    EXPECT_EQ(r.state(), ss::kMissionOver);
    EXPECT_EQ(r.iv(sp::kEndTimer), 1200);
    r.tick();
    EXPECT_EQ(r.state(), ss::kRemoved);
    EXPECT_NEAR(r.at()[0], 700.0f, 1e-4f);
    EXPECT_NEAR(r.at()[2], 300.57318f, 1e-3f);
    bool cleared = false;
    for (const FlowRequest& q : r.game().flow_requests) cleared |= q.kind == 2 && q.value == 6;
    EXPECT_TRUE(cleared);
    r.tick();
    EXPECT_EQ(r.state(), moby_state::kRemovedStatic);
}

TEST(CombatShip, DoesNothingWhileTheHeroIsHeldByAScene) {
    ShipRig r;
    r.ship().pvars.resize(40);
    r.ctx.hero.state = 114;
    r.tick();
    EXPECT_EQ(r.state(), ss::kSetUp);
    EXPECT_EQ(r.ship().pvars.size(), 40u);
    r.ctx.hero.state = 0;
    r.tick();
    EXPECT_EQ(r.state(), ss::kParked);
    EXPECT_EQ(r.ship().pvars.size(), sp::kBlock);
}

// ---- A headless flight --------------------------------------------------------------------------

// The hero walks up to the ship and presses Triangle; the ship flies a
// scripted course (a crate rammed, a turn, a boost, a climb, lasers and a
// missile), its bolts fly, and it lands on request.
struct ShipRun {
    ShipRig rig;
    ShipRun() {
        rig.hero_at(333, 300, 210);
        MobyRecord& o = rig.moby(kOther);
        o.class_id = 500;
        o.state = 1;
        rig.place(kOther, 362, 310.6f, 213);
        rig.solid(kOther, 2.0f);
        rig.follow(kOther);
    }
    void tick(uint64_t t) {
        uint32_t held = 0;
        float x = 0, y = 0;
        if (t == 2) held = pad::kTriangle;
        if (t > 160 && t < 220) x = 0.8f;
        if (t > 240 && t < 280) y = -0.6f;
        if (t > 200 && t < 260) held |= pad::kCross;
        if (t % 50 < 20) held |= pad::kSquare;
        if (t == 300) held |= pad::kR1;
        rig.pad(held, x, y);
        if (t == 450) rig.game().controlled.request = 1;
        rig.ctx.frame = t;
        zidedi_combat_ship_update(rig.ctx, kShipRow);
        for (uint64_t s = 0; s < rig.ctx.table.size(); ++s)
            if (rig.moby(s).class_id == kShipLaserClass && rig.moby(s).state < 128) ship_laser_update(rig.ctx, s);
    }
};

void ship_digest(Digest& d, const std::unique_ptr<ShipRun>& r) {
    const GameState& g = r->rig.game();
    d.add(r->rig.ctx.seed, uint64_t(g.scene_requests.size()), uint64_t(g.moby_events.size()),
          uint64_t(g.deferred.calls.size()), g.fade_level, g.hud_projection_factor);
    digest_fields(d, g.controlled);
    digest_fields(d, g.special_view);
    d.add(g.help_machine.keep, g.help_machine.repeat_delay, g.help_state.open, g.help_machine.ticks_in_stage,
          g.help_state.reset_word);
    for (const SceneRequest& q : g.scene_requests) d.add(q.code);
    const MobyArray& t = r->rig.ctx.table;
    for (uint64_t s = 0; s < t.size(); ++s) d.add(t[s].class_id, t[s].state, t[s].position, t[s].rotation, t[s].pvars);
}

const test::GoldenDigests kShipGoldens[] = {
    {"CombatShip", 480, 0x7ea4821b1b29b8fe,
     {0x54407d49ec2346b9, 0x906526343ede478d, 0x01f080eaa28915ea, 0x02d59af8bfdf6c2e, 0x20ccb7cc03c26cc5,
      0x304af26b88dd66ca, 0x9dc25469a052da6e, 0x38c82156ffa5e96e, 0xd8dfb7d7d6937809}},
};

TEST(CombatShipHeadless, BoardsFliesAndLandsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ShipRun>(); };
    const auto tick = [](std::unique_ptr<ShipRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, ship_digest, 480);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, ship_digest, 480)));
    EXPECT_TRUE(test::matches_golden(kShipGoldens, "CombatShip", digests));
    EXPECT_GE(test::distinct_digests(digests), 450u);
    auto r = build();
    for (uint64_t t = 0; t < 480; ++t) tick(r, t);
    EXPECT_EQ(r->rig.state(), ss::kParked);
    EXPECT_GE(r->rig.events(3), 20u);
    EXPECT_EQ(r->rig.game().controlled.counters[0], 9);
}

}  // namespace
}  // namespace qz::game
