// The fleet's hero ship: its registry row; set-up (the flight objects off, a
// spent respawn group); boarding's three conditions, the 15-tick fade and
// the boarding tick; the remote view's takeover of the HUD panel; hits by
// state, a strength equal to the health, the display health; the position
// clamp; the flight's speed, boost and the stick's late start; the combat
// area's turn-back and the centring pull; bumps, crashes on a turret or the
// level; missiles and lasers; landing, the mission's end and removal; and
// headless flights, pinned.
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/fleet_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"

namespace qz::game {
namespace {

namespace hsp = fleet_ship_pvar;
namespace hss = fleet_ship_state;
namespace hpad = fleet_ship_pad;
using test::kFleetShipRow;

// Row of the moby the tests borrow as the hit's source and as the solid obstacle.
constexpr uint64_t kHsOther = 6;
constexpr uint16_t kHsLaserClass = 1009;

// Test bench around the fleet arena. It calls the ship's update directly on its own row, so no
// scheduler or other moby's update runs between ticks, and the tests arrange or check state
// through the ship's raw pvar block. A test normally boards first and then overwrites only the
// values its case depends on.
struct HeroShipRig : test::FleetArena {
    // The frame number the next tick will use. tick() advances it afterwards, so frame - 1 is the
    // frame that has just run; the HUD stamp check after boarding depends on that.
    uint64_t frame = 10;
    float fv(uint64_t at) { return pvar_read_word(ctx.table, kFleetShipRow, at).to_host(); }
    // The block stores plain 32-bit words, so the signed view is a bit cast. A stored 0xffffffff
    // reads back as -1, the value used for "no voice" and "no cuboid".
    int32_t iv(uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kFleetShipRow, at)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kFleetShipRow, at, Ps2Float::from_host(v)); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kFleetShipRow, at, std::bit_cast<uint32_t>(v)); }
    MobyRecord& ship() { return moby(kFleetShipRow); }
    uint8_t state() { return ship().state; }
    ShipStatus& status() { return game().ship_status; }
    void tick() {
        ctx.frame = frame++;
        fleet_hero_ship_update(ctx, kFleetShipRow);
    }
    void ticks(int n) {
        for (int k = 0; k < n; ++k) tick();
    }
    // Beside the parked ship, Triangle pressed: boarding from the next tick.
    void walk_up_and_press() {
        // One unit from the parked ship at x 330, which is well inside the boarding range.
        hero_at(331, 300, 210);
        tick();  // set-up
        pad(hpad::kTriangle);
        // The press must be new on a tick when the ship is already parked, so set-up needs its own
        // tick before this one. The pad is released afterwards so that Triangle does not stay held
        // into the flight.
        tick();
        pad(0);
    }
    // Boarded and flying: the boarding tick has run.
    void board() {
        // A failed ASSERT in a helper returns from the helper only. The calling test would carry
        // on with a ship that is not flying, so read the first failure in the log before the later
        // ones.
        walk_up_and_press();
        ASSERT_EQ(state(), hss::kBoarding);
        // The fade grows by about 1/15 a tick. The fifteenth tick reaches 1, runs the boarding
        // work and already performs the first flight step, so a test starts with one run behind
        // it.
        ticks(15);
        ASSERT_EQ(state(), hss::kFlying);
    }
    std::array<float, 3> at() {
        const Ps2Vec& p = ship().position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    void put_at(float x, float y, float z) {
        ship().position = {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z),
                           Ps2Float::from_host(1)};
    }
    size_t live(uint16_t id) {
        size_t n = 0;
        // States from 128 up count as no longer live, so a shot that has been removed but still
        // occupies its row is left out.
        for (uint64_t r = 0; r < ctx.table.size(); ++r) n += moby(r).class_id == id && moby(r).state < 128;
        return n;
    }
    size_t events(int32_t sound) {
        // Counts the whole event list, which keeps growing over the ticks of a test. Compare with
        // an earlier count to see what a single tick added.
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == kFleetShipRow && e.sound == sound;
        return n;
    }
    size_t requests(uint16_t code) {
        size_t n = 0;
        for (const SceneRequest& r : game().scene_requests) n += r.code == code;
        return n;
    }
    // Files a hit in the damage table and changes nothing on the ship yet; the next tick takes it
    // up. The default direction (0, 0.3, 0) matters only when the push bit, 1, is set in flags.
    void hit(float strength, uint32_t mask, uint64_t source_kind = 1, uint8_t flags = 0, float px = 0.0f,
             float py = 0.3f) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.source = kHsOther;
        // The mask's top bits may be set, so it is carried into the signed field bit for bit
        // rather than converted by value.
        h.hit_kind = std::bit_cast<int32_t>(mask);
        h.strength = Ps2Float::from_host(strength);
        h.direction = {Ps2Float::from_host(px), Ps2Float::from_host(py), Ps2Float::from_host(0.0f), {}};
        h.byte_a = flags;
        damage_submit(ctx.table, game().damage_table, kFleetShipRow, h);
    }
    uint32_t hero_state_asked() {
        // Returns the argument of the first override of kind 0. 255 stands for none asked, so a
        // test expecting state 0 cannot pass just because nothing was requested.
        for (const HeroOverride& o : hero_snapshot(ctx).overrides)
            if (o.kind == 0) return o.word_arg;
        return 255;
    }
    // A solid moby of the class just ahead of the held ship.
    void obstacle(uint16_t class_id) {
        MobyRecord& o = moby(kHsOther);
        o.class_id = class_id;
        o.state = 1;
        const std::array<float, 3> p = at();
        // 0.6 along x is less than the obstacle's own size of 1.0, so the two overlap from the
        // first tick and contact does not depend on the ship's speed.
        place(kHsOther, p[0] + 0.6f, p[1], p[2]);
        solid(kHsOther, 1.0f);
        follow(kHsOther);
        ship().scene_state = 1;  // held in place
    }
};

TEST(FleetHeroShip, RunsFromItsRegistryRow) {
    EXPECT_EQ(kUnitRows[591].name, "U568 1379");
    // Row 591 runs the ship's update. Row 592 is its HUD hook, which the flight queues by that
    // number, so moving either row breaks the deferred call checked in the boarding test.
    EXPECT_EQ(unit_routines()[591], &fleet_hero_ship_update);
    EXPECT_EQ(kUnitRows[592].name, "U568 1379 hud");
    EXPECT_EQ(kUnitRows[592].address, kFleetHeroShipHudAddress);
}

// ---- Set-up -------------------------------------------------------------------------

TEST(FleetHeroShip, SetsUpParkedWithTheFlightObjectsOff) {
    HeroShipRig r;
    // A block shorter than the ship needs: set-up has to resize it before writing, or the later
    // fields would lie outside it.
    r.ship().pvars.resize(40);
    r.ship().rotation = {Ps2Float::from_host(0.1f), Ps2Float::from_host(0.2f), Ps2Float::from_host(0.3f), {}};
    r.tick();
    EXPECT_EQ(r.state(), hss::kParked);
    EXPECT_EQ(r.ship().pvars.size(), hsp::kBlock);
    EXPECT_EQ(r.iv(hsp::kTargetsLeft), 1);
    EXPECT_EQ(r.iv(hsp::kEndCountdown), 1);
    EXPECT_EQ(r.iv(hsp::kMark), -1);
    // Set-up stores the place where it found the ship. A crash or a landing brings the ship back
    // to this stored x of 330.
    EXPECT_EQ(r.fv(hsp::kParked), 330.0f);
    EXPECT_EQ(r.fv(hsp::kYaw), 0.3f);
    EXPECT_EQ(r.ship().scale.to_host(), 2.0f);
    // The field of view from the level's tangent of its half.
    const float fov = 2.0f * std::atan2(r.game().hud_projection_factor.to_host(), 1.0f);
    EXPECT_NEAR(r.fv(hsp::kFov), fov, 1e-6f);
    EXPECT_EQ(r.fv(hsp::kStartFov), r.fv(hsp::kFov));
    // A nonzero value in flag bits 0x3 means switched off. Parked, the group rows are off and the
    // object rows are on; boarding swaps the two sets, and the end of the mission swaps them back.
    for (const uint64_t g : test::kFleetGroupRows) EXPECT_NE(r.moby(g).flags & 0x3, 0) << g;
    for (const uint64_t o : test::kFleetObjectRows) EXPECT_EQ(r.moby(o).flags & 0x3, 0) << o;
}

TEST(FleetHeroShip, ASpentRespawnGroupSendsItAwayOnceDark) {
    HeroShipRig r;
    r.ship().respawn_group = 5;
    // Marks group 5 as spent before the first tick, so set-up goes straight to the leaving state
    // instead of parking.
    level_request_2(r.ctx, 5);
    // Less than one fade step of about 0.067, so a single tick brings it to exactly 0. Removal
    // then waits for the tick after that.
    r.set_f(hsp::kFade, 0.05f);
    r.tick();
    EXPECT_EQ(r.state(), hss::kGone);
    r.tick();  // fades to 0 first
    EXPECT_EQ(r.fv(hsp::kFade), 0.0f);
    EXPECT_EQ(r.state(), hss::kGone);
    r.tick();
    EXPECT_GE(r.state(), moby_state::kDormant);
}

// ---- Boarding -------------------------------------------------------------------------

TEST(FleetHeroShip, BoardsOnlyBesideItWithThePromptAndTriangleThisTick) {
    struct Case {
        const char* what;
        float hero_x;
        bool box_taken;
        bool earlier;
        uint32_t pressed;
        bool boards;
    };
    // The gap is the distance between centres less 2.0, and it must be strictly below 2.0. At x
    // 334 that is 4.0 - 2.0 = 2.0, which just fails; at 331 it is negative and passes.
    const Case cases[] = {
        {"all three", 331, false, false, hpad::kTriangle, true},
        // centre gap 3.5 minus radii 2.0 = 1.5: still below 2.0
        {"gap 1.5", 333.5f, false, false, hpad::kTriangle, true},
        {"gap 2.0", 334.0f, false, false, hpad::kTriangle, false},
        {"prompt refused", 331, true, false, hpad::kTriangle, false},
        {"held from earlier", 331, false, true, hpad::kTriangle, false},
        {"Cross instead", 331, false, false, hpad::kCross, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroShipRig r;
        r.hero_at(c.hero_x, 300, 210);
        r.tick();
        // The box already belongs to another owner, so the ship's prompt is refused, and without
        // its prompt the ship ignores Triangle even at close range.
        if (c.box_taken) r.game().message_box_owner = 3;
        // Feeding the same buttons twice makes them look held from the tick before. The second
        // call then brings no new press.
        if (c.earlier) r.pad(c.pressed);
        r.pad(c.pressed);
        r.tick();
        EXPECT_EQ(r.state(), c.boards ? hss::kBoarding : hss::kParked);
        // The prompt depends on the distance and a free box, not on the button. It is therefore
        // expected even in the cases where Cross or a held Triangle fails to board.
        if (!c.box_taken && c.hero_x < 334.0f) {
            EXPECT_EQ(r.game().message_box_text_id, kFleetHeroShipPromptText);
        }
    }
}

TEST(FleetHeroShip, BoardingTakesDownItsShownPromptAndNeedsAHero) {
    // The prompt may have been granted without being on screen yet. Only a shown message is taken
    // down on boarding; one not yet shown stays with the ship's owner number, 7.
    for (const uint8_t showing : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(showing));
        HeroShipRig r;
        r.hero_at(331, 300, 210);
        r.tick();
        r.game().message_showing = showing;
        r.game().message_box_state = 2;
        // The counter is compared with its earlier value, so the check is that boarding releases
        // the box once when the message shows and not at all otherwise.
        const uint32_t released = r.game().message_box_released;
        r.pad(hpad::kTriangle);
        r.tick();
        EXPECT_EQ(r.state(), hss::kBoarding);
        EXPECT_EQ(r.game().message_box_owner, showing != 0 ? 0u : 7u);
        EXPECT_EQ(r.game().message_box_state == 0, showing != 0);
        EXPECT_EQ(r.game().message_box_released, released + showing);
    }
    // No hero: no prompt and no boarding, even with his moby beside it.
    HeroShipRig r;
    r.hero_at(331, 300, 210);
    r.tick();
    r.ctx.hero_found = false;
    r.pad(hpad::kTriangle);
    r.tick();
    EXPECT_EQ(r.state(), hss::kParked);
    EXPECT_EQ(r.game().message_box_owner, 0u);
}

TEST(FleetHeroShip, TheFadeTakesFifteenTicksAndTheBoardingTickFlies) {
    HeroShipRig r;
    r.walk_up_and_press();
    // A leftover camera offset. It must be gone after the boarding tick, which proves that
    // boarding resets the offsets rather than smoothing on from old values.
    r.set_f(hsp::kCameraOffset + 4, 5.0f);
    // 14 steps give about 0.933, still short of 1, so nothing of the flight may have started: the
    // status block must be inactive.
    r.ticks(14);
    EXPECT_EQ(r.state(), hss::kBoarding);
    EXPECT_NEAR(r.fv(hsp::kFade), 14 * 0.06666667f, 1e-5f);
    EXPECT_EQ(r.status().active, 0u);
    // Emptied so that the request counts below cover the boarding tick alone. The message box is
    // freed too, because this tick claims it under a different owner number, 6.
    r.game().scene_requests.clear();
    r.game().message_box_owner = 0;
    r.tick();
    EXPECT_EQ(r.state(), hss::kFlying);
    EXPECT_EQ(r.game().message_box_owner, 6u);
    const SceneRequest* points = nullptr;
    for (const SceneRequest& q : r.game().scene_requests)
        if (q.code == scene_kind::kPoints && points == nullptr) points = &q;
    ASSERT_NE(points, nullptr);
    // std::get throws if the request carries another kind of body, so a wrong payload fails the
    // test here instead of being misread.
    const ScenePoints& sp0 = std::get<ScenePoints>(points->body);
    EXPECT_EQ(sp0.sub_kind, 1);
    EXPECT_EQ(sp0.point[0].to_host(), 320.0f);
    EXPECT_EQ(sp0.second[1].to_host(), 0.0f);
    EXPECT_EQ(sp0.second[2].to_host(), 0.25f);
    // Exact on purpose: the sum of fifteen rounded steps has to be held at 1, not left slightly
    // beside it.
    EXPECT_EQ(r.fv(hsp::kFade), 1.0f);
    EXPECT_EQ(r.game().fade_level.to_host(), 1.0f);
    const ShipStatus& s = r.status();
    EXPECT_EQ(s.active, 1u);
    EXPECT_EQ(s.ship_row, kFleetShipRow);
    EXPECT_EQ(s.class_id, kFleetHeroShipClass);
    // The ship starts one point short of the maximum of 256, which is why a full ship shows 199
    // rather than 200 on the display scale.
    EXPECT_EQ(s.health, 255.0f);
    EXPECT_EQ(s.health_max, 256.0f);
    EXPECT_EQ(s.third, 100.0f);
    EXPECT_EQ(s.bytes, (std::array<uint8_t, 8>{10, 20, 20, 3, 3, 1, 0, 0}));
    EXPECT_EQ(s.hud_override, (HudOverrideStamp{1, r.frame - 1, 2}));
    EXPECT_EQ(r.iv(hsp::kBarLength), 255);
    // The camera offsets start at (-3.75, 0, 1.0), then the first smoothing step.
    EXPECT_NEAR(r.fv(hsp::kCameraOffset + 4), 0.0f, 1e-6f);
    EXPECT_EQ(r.hero_state_asked(), 50u);
    // Moved to the start box, raised by 3, a quarter of its size; the first
    // flight step ran (0.1 + 0.003) and queued its HUD hook.
    EXPECT_EQ(r.fv(hsp::kSpeed), 0.103f);
    // Counts flight runs since boarding. The slow start and the delayed stick are both timed by
    // it, so it must be 1 and not 0 after the boarding tick.
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kFleetShipRow, hsp::kSinceBoarding), 1);
    // Position and heading are compared loosely because the first flight step, about 0.1 units
    // long, has already moved the ship off the start box.
    EXPECT_NEAR(r.ship().rotation.z.to_host(), 0.25f, 1e-3f);
    EXPECT_NEAR(r.at()[2], 213.0f, 0.2f);
    EXPECT_NEAR(r.at()[0], 320.0f, 0.2f);
    EXPECT_EQ(r.ship().scale.to_host(), 0.5f);
    EXPECT_EQ(r.requests(0), 1u);
    EXPECT_EQ(r.requests(1), 2u);
    ASSERT_FALSE(r.game().deferred.calls.empty());
    // The HUD hook has to be the last call queued. It names registry row 592 and passes the ship's
    // row, which is how the hook finds its ship.
    EXPECT_EQ(r.game().deferred.calls.back().kind, deferred_kind::kFrameHook);
    EXPECT_EQ(r.game().deferred.calls.back().value, 592);
    EXPECT_EQ(r.game().deferred.calls.back().argument, kFleetShipRow);
    EXPECT_EQ(r.game().remote_view.flag, 1);
    EXPECT_EQ(r.game().remote_view.timer, 60);
    // 257 is 0x101. After a landing the word is 1, so the bit 0x100 is present for the flight
    // only.
    EXPECT_EQ(hero_snapshot(r.ctx).mode_word, 257u);
    // The flight objects on, class 805 off.
    for (const uint64_t g : test::kFleetGroupRows) EXPECT_EQ(r.moby(g).flags & 0x3, 0) << g;
    for (const uint64_t o : test::kFleetObjectRows) EXPECT_NE(r.moby(o).flags & 0x3, 0) << o;
}

TEST(FleetHeroShip, TheRemoteViewTakesTheHudPanel) {
    struct Case {
        uint8_t flag, panel;
        int32_t count;
        uint8_t panel_after;
        int32_t count_after, pending_after;
    };
    // With the view's flag already set nothing changes, not even the timer. Otherwise the panel
    // moves on by its state: 0 goes to 8 and drops the pending entry to -1, 4 and 5 go to 6, 1 and
    // 3 go to 7, while 6 and 9 stay as they are. The count changes only for 1, 3, 4 and 5.
    const Case cases[] = {
        {0, 0, 3, 8, 3, -1}, {0, 4, 1, 6, 3, 7}, {0, 5, 2, 6, 0, 7}, {0, 1, 2, 7, 0, 7},
        {0, 3, 2, 7, 0, 7},  {0, 6, 2, 6, 2, 7}, {0, 9, 2, 9, 2, 7}, {1, 0, 3, 0, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.flag) << " " << int(c.panel));
        HeroShipRig r;
        // A reference into the game state, so the checks after the flight begins read the live
        // view and not the values set here.
        RemoteView& rv = r.game().remote_view;
        rv = {c.flag, 5, c.panel, c.count, 7};
        r.walk_up_and_press();
        r.ticks(15);
        ASSERT_EQ(r.state(), hss::kFlying);
        EXPECT_EQ(rv.flag, 1);
        EXPECT_EQ(rv.timer, c.flag != 0 ? 5 : 60);
        EXPECT_EQ(rv.panel_state, c.panel_after);
        EXPECT_EQ(rv.panel_count, c.count_after);
        EXPECT_EQ(rv.panel_pending, c.pending_after);
    }
}

// ---- Hits --------------------------------------------------------------------------------

TEST(FleetHeroShip, HitsCountOnlyWhileFlying) {
    struct Case {
        const char* what;
        uint8_t state;
        float strength;
        uint32_t mask;
        uint64_t kind;
        float health_after;
        uint8_t state_after;
    };
    // The strength is subtracted only when the ship is flying, the mask has an accepted bit and
    // the source kind fits: 255 - 20 = 235. A strength equal to the health is already fatal, and a
    // stronger one leaves 0, not a negative number.
    const Case cases[] = {
        {"flying", hss::kFlying, 20, 0x1, 1, 235, hss::kFlying},
        {"mask 0x10000", hss::kFlying, 20, 0x10000, 1, 235, hss::kFlying},
        {"no mask bit", hss::kFlying, 20, 0x2, 1, 255, hss::kFlying},
        {"kind 2", hss::kFlying, 20, 0x1, 2, 255, hss::kFlying},
        {"equal to the health", hss::kFlying, 255, 0x1, 1, 0, hss::kDestroyed},
        {"above the health", hss::kFlying, 300, 0x1, 1, 0, hss::kDestroyed},
        {"boarding", hss::kBoarding, 300, 0x1, 1, 255, hss::kBoarding},
        {"mission over", hss::kMissionOver, 300, 0x1, 1, 255, hss::kMissionOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroShipRig r;
        r.board();
        r.ship().state = c.state;
        // Keeps the mission-over case from finishing its countdown during the single tick, which
        // would change the state for a reason unrelated to the hit.
        r.set_i(hsp::kEndCountdown, 100);
        r.set_f(hsp::kFade, 0.0f);
        r.ship().scene_state = 1;
        r.hit(c.strength, c.mask, c.kind);
        // Half faded: one more step gives about 0.57, so the boarding case stays in its state and
        // shows that the hit alone does nothing.
        if (c.state == hss::kBoarding) r.set_f(hsp::kFade, 0.5f);
        r.tick();
        EXPECT_EQ(r.status().health, c.health_after);
        EXPECT_EQ(r.state(), c.state_after);
        // 255 means that no damage record is attached. It is checked in the ignored cases as well,
        // because a hit that does not count must still be taken off the ship rather than be kept
        // for a later state.
        EXPECT_EQ(r.ship().damage_slot, 255);
    }
}

TEST(FleetHeroShip, ShotDownItWaitsThirtyTicksThenParksAgain) {
    HeroShipRig r;
    r.board();
    r.hit(255, 0x1);
    r.tick();
    EXPECT_EQ(r.state(), hss::kDestroyed);
    // Set to 30, and the destroyed state's first tick runs at once.
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kFleetShipRow, hsp::kCountdown), 29);
    EXPECT_EQ(r.ship().flags & 0x41, 0x41);
    // The status block is given up as soon as the ship is destroyed: no class, not active. The
    // remote view, in contrast, stays on until the wait is over.
    EXPECT_EQ(r.status().class_id, 0xffff);
    EXPECT_EQ(r.status().active, 0u);
    EXPECT_EQ(hero_snapshot(r.ctx).posed, 1u);
    EXPECT_EQ(hero_snapshot(r.ctx).pose_position[2].to_host(), 210.2f);
    // Searches the whole list, since other shakes may be queued in the same tick and the order is
    // not part of the rule.
    bool light = false;
    for (const auto& q : r.game().shake_requests) light |= q.strength.to_host() == 0.2f;
    EXPECT_TRUE(light);
    // A hit while destroyed is dropped.
    r.hit(10, 0x1);
    // The countdown goes from 29 to 1. The next tick brings it to 0 and does the whole reset: view
    // off, ship back at its parked place, level request sent.
    r.ticks(28);
    EXPECT_EQ(r.state(), hss::kDestroyed);
    EXPECT_EQ(r.game().remote_view.flag, 1);
    r.tick();
    EXPECT_EQ(r.state(), hss::kSetUp);
    EXPECT_EQ(r.game().remote_view.flag, 0);
    EXPECT_EQ(r.at()[0], 330.0f);
    EXPECT_EQ(r.at()[2], 210.0f);
    EXPECT_EQ(r.requests(scene_kind::kLevel), 1u);
    for (const SceneRequest& q : r.game().scene_requests)
        if (q.code == scene_kind::kLevel) {
            EXPECT_EQ(q.word, 0u);
        }
    bool three = false;
    for (const HeroOverride& o : hero_snapshot(r.ctx).overrides) three |= o.kind == 3;
    EXPECT_TRUE(three);
    // Set-up runs again from the start, so a ship lost in flight can be boarded a second time.
    r.tick();
    EXPECT_EQ(r.state(), hss::kParked);
}

TEST(FleetHeroShip, AHitWithItsPushBitShakesAndPushesTheShip) {
    HeroShipRig r;
    r.board();
    // With the scene state set the flight's own motion is held, so the whole change of position
    // comes from the push.
    r.ship().scene_state = 1;
    const std::array<float, 3> before = r.at();
    const float yaw = r.fv(hsp::kYaw);
    r.hit(20, 0x1, 1, 1);
    r.tick();
    EXPECT_EQ(r.game().shake_requests.back().strength.to_host(), 1.0f);
    // The push (0, 0.3, 0) is cut to 0.05.
    EXPECT_NEAR(r.at()[1] - before[1], 0.05f, 1e-4f);
    EXPECT_NE(r.fv(hsp::kYaw), yaw);
    // A push across the course leaves it as it was; the pitch still moves a
    // tenth of (damage x 0.05) toward the course's own climb, -pitch.
    // Near the middle: no pull.
    r.put_at(520, 512, 320);
    r.set_f(hsp::kYaw, 0.0f);
    r.set_f(hsp::kPitch, 0.2f);
    r.hit(20, 0x1, 1, 1);
    r.tick();
    EXPECT_NEAR(r.fv(hsp::kYaw), 0.0f, 1e-6f);
    // The damage factor is 20 x 0.05 = 1, so a full tenth of the difference applies. From 0.2 to
    // the goal -0.2 is -0.4, and the pitch ends at 0.16.
    EXPECT_NEAR(r.fv(hsp::kPitch), 0.2f + 0.1f * (-0.4f), 1e-5f);
    // A push against the course reflects it: the yaw turns a tenth of the
    // way to the reflected heading, pi - 0.2.
    r.put_at(520, 512, 320);
    r.set_f(hsp::kYaw, 0.2f);
    r.set_f(hsp::kPitch, 0.0f);
    r.hit(20, 0x1, 1, 1, -0.3f, 0.0f);
    r.tick();
    // The heading starts 0.2 away from the wall's reverse, and the difference to the goal is (pi -
    // 0.2) - 0.2 = 2.7416. A tenth of that brings the yaw to about 0.474.
    EXPECT_NEAR(r.fv(hsp::kYaw), 0.2f + 0.1f * (3.1415927f - 0.4f), 1e-5f);
}

TEST(FleetHeroShip, ShowsItsHealthAsAScoreOf200) {
    struct Case {
        float health;
        int32_t shown;
    };
    // The shown value is health x 200 / 256, cut to a whole number: 255 gives 199.2 and shows 199,
    // and 1.28 gives 1. NaN has to show 0, and a value too large for the integer stops at its
    // maximum instead of overflowing.
    const Case cases[] = {{255, 199}, {128, 100}, {1.28f, 1}, {0, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        HeroShipRig r;
        r.board();
        r.status().health = c.health;
        r.ship().scene_state = 1;
        r.tick();
        EXPECT_EQ(r.status().display_health, c.shown);
    }
    // Not refreshed for a block naming another ship.
    HeroShipRig r;
    r.board();
    // The status block is shared game state. When it names another row, this ship must leave the
    // display value alone, so the 7 survives.
    r.status().ship_row = 3;
    r.status().display_health = 7;
    r.tick();
    EXPECT_EQ(r.status().display_health, 7);
}

TEST(FleetHeroShip, IsKeptInsideTheLevelInEveryState) {
    for (const uint8_t state : {hss::kParked, hss::kFlying}) {
        SCOPED_TRACE(int(state));
        HeroShipRig r;
        if (state == hss::kFlying) r.board();
        else r.tick();
        r.ship().scene_state = 1;
        // Out of range in x and y together: each axis is limited separately, to 15 and 1008 here,
        // while the height of 500 is within bounds. The second position tests the lower limit in
        // z.
        r.put_at(5, 2000, 500);
        r.tick();
        EXPECT_EQ(r.at()[0], 15.0f);
        EXPECT_EQ(r.at()[1], 1008.0f);
        r.put_at(500, 500, -40);
        r.tick();
        EXPECT_EQ(r.at()[2], 15.0f);
    }
}

// ---- Flight -------------------------------------------------------------------------------

TEST(FleetHeroShip, StartsSlowlyThenCruisesAndBoosts) {
    HeroShipRig r;
    r.board();  // the first of the 121 start runs
    // Cross is held through the whole start to show that it neither boosts nor leaves a boost
    // waiting; a fresh press is needed afterwards.
    r.pad(hpad::kCross);
    r.ticks(120);
    // Every start run adds 0.003 to the initial 0.1. With the run inside board() that makes 121
    // runs: 0.1 + 121 x 0.003 = 0.463, which is above the cruising speed of 0.4.
    EXPECT_NEAR(r.fv(hsp::kSpeed), 0.463f, 2e-5f);
    EXPECT_EQ(r.events(1), 0u);  // no boost during the start
    // Cross is pressed anew: the boost sound, then 0.035 a tick up to 0.5.
    r.pad(0);
    // The release needs a tick of its own to be seen. The excess shrinks meanwhile, 0.463 to
    // 0.4567, which is why the starting speed is read only after it.
    r.tick();
    r.pad(hpad::kCross);
    const float s0 = r.fv(hsp::kSpeed);
    r.tick();
    EXPECT_EQ(r.events(1), 1u);
    EXPECT_NEAR(r.fv(hsp::kSpeed), std::min(s0 + 0.035f, 0.5f), 1e-6f);
    r.ticks(5);
    EXPECT_EQ(r.fv(hsp::kSpeed), 0.5f);
    EXPECT_NEAR(r.fv(hsp::kBoost), 1.0f, 1e-5f);
    // Released: a tenth of the excess a tick back toward 0.4.
    r.pad(0);
    r.tick();
    // The excess over 0.4 is 0.1 at full boost, and a tenth of it is lost in the tick: 0.5 - 0.01
    // = 0.49. The boost voice is dropped in the same tick.
    EXPECT_NEAR(r.fv(hsp::kSpeed), 0.49f, 1e-6f);
    EXPECT_EQ(r.iv(hsp::kBoostVoice), -1);
    // From below: 0.025 a tick, and 0.4 once past 0.375.
    struct Case {
        float from, to;
    };
    // The step from below must not overshoot: 0.374 still takes the full 0.025, while 0.39 would
    // reach 0.415 and is set to 0.4 instead.
    const Case cases[] = {{0.2f, 0.225f}, {0.374f, 0.399f}, {0.375f, 0.4f}, {0.39f, 0.4f}, {0.4f, 0.4f}};
    for (const Case& c : cases) {
        r.set_f(hsp::kSpeed, c.from);
        // The scene state holds the ship's position but not its speed, so the speed rule can be
        // tested without flying into anything.
        r.ship().scene_state = 1;
        r.tick();
        EXPECT_NEAR(r.fv(hsp::kSpeed), c.to, 1e-6f) << c.from;
    }
}

TEST(FleetHeroShip, TheStickSteersFromTheSixthRun) {
    HeroShipRig r;
    r.walk_up_and_press();
    // The stick is already at full deflection when the flight starts. The input staying at 0 is
    // therefore due to the run count and not to a centred stick.
    r.pad(0, 1.0f, 0.0f);
    r.ticks(15);  // run 1
    r.ticks(4);   // runs 2 to 5
    EXPECT_EQ(r.fv(hsp::kYawInput), 0.0f);
    r.tick();  // run 6
    EXPECT_GT(r.fv(hsp::kYawInput), 0.0f);
    // The input is smoothed, so even full stick gives only a small first value.
    EXPECT_LE(r.fv(hsp::kYawInput), 0.1f);
    // Full stick right turns it clockwise, and banks it.
    const float yaw = r.fv(hsp::kYaw);
    r.ticks(30);
    EXPECT_LT(r.fv(hsp::kYaw), yaw);
    EXPECT_GT(r.fv(hsp::kRoll), 0.0f);
}

TEST(FleetHeroShip, ThePitchIsHeldWithinEightyDegrees) {
    HeroShipRig r;
    r.board();
    // Without either cuboid, and held at the level's middle, neither the turn-back nor the
    // centring pull acts, so the stick is the only influence on the pitch.
    r.set_i(hsp::kCentringCuboid, -1);
    r.set_i(hsp::kCombatCuboid, -1);
    r.ship().scene_state = 1;
    r.put_at(512, 512, 320);
    // Just below the limit of 80 degrees, 1.39626336. The negative input keeps raising the pitch,
    // and after ten ticks it must rest on the limit exactly.
    r.set_f(hsp::kPitch, 1.39f);
    r.set_f(hsp::kPitchInput, -1.0f);
    r.pad(0, 0.0f, -1.0f);
    r.ticks(10);
    EXPECT_EQ(r.fv(hsp::kPitch), 1.39626336f);
}

TEST(FleetHeroShip, TheCombatAreaTurnsItBackBeforeTheEdge) {
    struct Case {
        const char* what;
        float x, y, z, yaw;
        bool edge;
        bool yaw_pushed;
        float pitch_sign;
    };
    // The area is entered with a margin of 10 inside its faces. Sideways, the point 24 ahead
    // decides: 880 + 24 = 904 lies past 902, but with the yaw reversed it is near 856 and nothing
    // happens. In height the limits are 560 and 80.
    const Case cases[] = {
        {"the middle", 600, 512, 320, 0, false, false, 0},
        // 60 ticks at 0.4 ahead: 24 units past x = 880, beyond 912 - 10.
        {"heading for the side", 880, 512, 320, 0, true, true, 0},
        {"away from the side", 880, 512, 320, 3.14f, false, false, 0},
        {"heading for the top", 600, 512, 565, 0, true, false, -1},
        {"near the bottom", 600, 512, 75, 0, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroShipRig r;
        r.board();
        r.set_i(hsp::kCentringCuboid, -1);
        // Flies past the 121 start runs, so that the case measures normal flight and the speed set
        // below is not replaced by the start's own steps.
        r.ticks(130);
        r.ship().scene_state = 1;
        r.put_at(c.x, c.y, c.z);
        r.set_f(hsp::kYaw, c.yaw);
        r.set_f(hsp::kPitch, 0);
        const float d = std::cos(c.yaw);
        // The look-ahead follows the stored direction, not the yaw. Both have to agree here, or
        // the point tested would lie on the wrong side.
        r.set_f(hsp::kDirection, d);
        r.set_f(hsp::kDirection + 4, 0);
        r.set_f(hsp::kDirection + 8, 0);
        r.set_f(hsp::kSpeed, 0.4f);
        r.set_f(hsp::kYawInput, 0);
        r.set_f(hsp::kPitchInput, 0);
        // Cleared so that bit 2 can only come from this tick; the 130 ticks before may have set
        // it.
        r.status().bytes[kShipFlags] = 0;
        r.tick();
        EXPECT_EQ((r.status().bytes[kShipFlags] & 2) != 0, c.edge);
        EXPECT_EQ(r.fv(hsp::kYawInput) != 0.0f, c.yaw_pushed);
        if (c.pitch_sign == 0) EXPECT_EQ(r.fv(hsp::kPitchInput), 0.0f);
        else EXPECT_EQ(std::signbit(r.fv(hsp::kPitchInput)), c.pitch_sign < 0);
    }
}

// From rest the first smoothing step moves an input 0.03 of the way to its
// goal: the goal of the turn-back (k x side) and of the climb (p x t) shows
// in the inputs after one tick. The area is 400 wide about (512, 512) and
// spans z 70..570; the point looked at lies 24 ahead (0.4 x 60).
TEST(FleetHeroShip, TheTurnBackGrowsOverTheLastTenUnits) {
    struct Case {
        const char* what;
        float x, z, yaw, pitch;
        float dx, dz;
        float yaw_goal, pitch_goal;
    };
    // The goal is the distance past the margin over 10, limited to 1. 883 + 24 = 907 is 5 past 902
    // and gives 0.5, while 893 + 24 = 917 is 15 past it and gives 1. On the far side 141 - 24 =
    // 117 is 5 short of 122. A height of 565 is 5 past 560; a pitch of 0.2617994, 15 degrees,
    // halves that to 0.25.
    const Case cases[] = {
        {"ten short", 877, 320, 0, 0, 1, 0, 0, 0},
        {"eight short", 880, 320, 0, 0, 1, 0, -0.2f, 0},
        {"five short", 883, 320, 0, 0, 1, 0, -0.5f, 0},
        {"five past it", 893, 320, 0, 0, 1, 0, -1.0f, 0},
        {"past it", 908, 320, 0, 0, 1, 0, -1.0f, 0},
        {"the far side", 141, 320, 3.0f, 0, -1, 0, 0.5f, 0},
        {"at the top's margin", 600, 560, 0, 0, 1, 0, 0, 0},
        {"below the top", 600, 562, 0, 0, 1, 0, 0, -0.2f},
        {"near the top", 600, 565, 0, 0, 1, 0, 0, -0.5f},
        {"climbing to it", 600, 541, 0, 0, 0, 1, 0, -0.5f},
        {"near the top, nosed up", 600, 565, 0, 0.2617994f, 1, 0, 0, -0.25f},
        {"above the bottom", 600, 78, 0, 0, 1, 0, 0, 0.2f},
        {"near the bottom", 600, 75, 0, 0, 1, 0, 0, 0.5f},
        {"near the bottom, nosed down", 600, 75, 0, -0.2617994f, 1, 0, 0, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroShipRig r;
        r.board();
        r.ticks(130);
        r.set_i(hsp::kCentringCuboid, -1);
        r.ship().scene_state = 1;
        r.put_at(c.x, 512, c.z);
        r.set_f(hsp::kYaw, c.yaw);
        r.set_f(hsp::kPitch, c.pitch);
        r.set_f(hsp::kDirection, c.dx);
        r.set_f(hsp::kDirection + 4, 0);
        r.set_f(hsp::kDirection + 8, c.dz);
        r.set_f(hsp::kSpeed, 0.4f);
        // The smoothing carries a speed for each input as well as the input itself. Both must
        // start from 0, or the first step would not be the plain 0.03 of the goal.
        for (const uint64_t at : {hsp::kYawInput, hsp::kYawInputSpeed, hsp::kPitchInput, hsp::kPitchInputSpeed})
            r.set_f(at, 0);
        r.status().bytes[kShipFlags] = 0;
        r.tick();
        // A goal of -0.5 thus shows as -0.015 after one tick.
        EXPECT_NEAR(r.fv(hsp::kYawInput), 0.03f * c.yaw_goal, 1e-6f);
        EXPECT_NEAR(r.fv(hsp::kPitchInput), 0.03f * c.pitch_goal, 1e-6f);
        // The warning bit follows the turn-back itself: it is set when either goal is nonzero and
        // stays clear right at the margin.
        EXPECT_EQ((r.status().bytes[kShipFlags] & 2) != 0, c.yaw_goal != 0 || c.pitch_goal != 0);
    }
}

TEST(FleetHeroShip, TheFineBitScalesTheStickByPiOver200PerPiOver256) {
    for (const bool fine : {false, true}) {
        SCOPED_TRACE(fine);
        HeroShipRig r;
        r.board();
        // The stick is ignored before the sixth run, so the flight has to be past it before the
        // inputs mean anything.
        r.ticks(10);
        r.set_i(hsp::kCombatCuboid, -1);
        r.ship().scene_state = 1;
        r.put_at(512, 512, 320);
        for (const uint64_t at : {hsp::kYawInput, hsp::kYawInputSpeed, hsp::kPitchInput, hsp::kPitchInputSpeed})
            r.set_f(at, 0);
        r.pad(fine ? hpad::kFine : 0, 0.5f, -0.5f);
        r.tick();
        // The factor is 256 / 200 = 1.28, so half stick counts as 0.64 and the first step is
        // 0.0192 instead of 0.015.
        const float goal = fine ? 0.5f * 256.0f / 200.0f : 0.5f;
        EXPECT_NEAR(r.fv(hsp::kYawInput), 0.03f * goal, 1e-6f);
        EXPECT_NEAR(r.fv(hsp::kPitchInput), -0.03f * goal, 1e-6f);
    }
}

TEST(FleetHeroShip, TheCentringPullIsMeasuredFromTheLevelMiddle) {
    struct Case {
        const char* what;
        float x, y, z;
        bool yaw_turns, pitch_turns;
    };
    // The three places are 28 and 438 units from the middle in the plane, and 280 above it.
    // Distance in the plane turns the yaw alone and height turns the pitch alone.
    const Case cases[] = {
        {"near the middle", 540, 512, 320, false, false},
        {"far out", 950, 512, 320, true, false},
        {"high above", 540, 512, 600, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroShipRig r;
        r.board();
        // The centring area moved away: the horizontal distance still counts
        // from (512, 512).
        r.set_i(hsp::kCombatCuboid, -1);
        r.set_i(hsp::kCentringCuboid, -1);
        r.ship().scene_state = 1;
        r.put_at(c.x, c.y, c.z);
        r.set_f(hsp::kYaw, 1.0f);
        r.set_f(hsp::kPitch, 0.0f);
        r.tick();
        // Compared exactly: inside the quiet zone the pull has to leave the yaw untouched, not
        // merely change it by very little.
        EXPECT_EQ(r.fv(hsp::kYaw) != 1.0f, c.yaw_turns);
        EXPECT_EQ(r.fv(hsp::kPitch) != 0.0f, c.pitch_turns);
    }
    // A centring cuboid elsewhere moves only the goal.
    HeroShipRig r;
    r.board();
    r.set_i(hsp::kCombatCuboid, -1);
    // Here the centring cuboid is kept at its usual place. Near the middle the yaw must still not
    // move.
    r.ship().scene_state = 1;
    r.put_at(540, 512, 320);
    r.set_f(hsp::kYaw, 1.0f);
    r.tick();
    EXPECT_EQ(r.fv(hsp::kYaw), 1.0f);
}

TEST(FleetHeroShip, MovesAlongItsCourseAndTurnsTheCamera) {
    HeroShipRig r;
    r.board();
    const std::array<float, 3> p = r.at();
    r.tick();
    const float s = r.fv(hsp::kSpeed);
    const std::array<float, 3> q = r.at();
    // The speed read after the tick equals the distance covered in it, so the speed is advanced
    // before the ship is moved.
    EXPECT_NEAR(std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]), s, 1e-3f);
    // The direction must keep length 1, since the step is the direction times the speed and the
    // look-ahead uses it in the same way.
    EXPECT_NEAR(r.fv(hsp::kDirection) * r.fv(hsp::kDirection) + r.fv(hsp::kDirection + 4) * r.fv(hsp::kDirection + 4) +
                    r.fv(hsp::kDirection + 8) * r.fv(hsp::kDirection + 8),
                1.0f, 1e-5f);
    // The field of view heads for 1.134 at no boost, its tangent in the game state.
    const float fov = r.fv(hsp::kFov);
    // The inverse of what set-up does with the same factor: there the angle comes from the tangent
    // of its half, here the tangent is written back from the smoothed angle.
    EXPECT_NEAR(r.game().hud_projection_factor.to_host(), std::tan(fov / 2), 1e-5f);
    // Held by a group: no motion.
    r.ship().scene_state = 1;
    const std::array<float, 3> held = r.at();
    r.tick();
    EXPECT_EQ(r.at(), held);
}

TEST(FleetHeroShip, KeepsItsEngineSoundGoing) {
    HeroShipRig r;
    r.board();
    r.ship().scene_state = 1;
    // With the provider: a voice it does not own is started again.
    size_t before = r.events(0);
    // A voice number the provider does not recognise as the ship's, as happens when the voice was
    // reused. Only the provider can tell, so without one the number itself is believed.
    r.set_i(hsp::kEngineVoice, 5);
    r.tick();
    ASSERT_EQ(r.events(0), before + 1);
    EXPECT_EQ(r.game().moby_events.back().kind, 4u);
    // Without: any voice but -1 is kept.
    r.ctx.sound = nullptr;
    before = r.events(0);
    r.set_i(hsp::kEngineVoice, 5);
    r.tick();
    EXPECT_EQ(r.events(0), before);
    r.set_i(hsp::kEngineVoice, -1);
    r.tick();
    EXPECT_EQ(r.events(0), before + 1);
}

TEST(FleetHeroShip, SetsTheMusicForTheFlightAndAfter) {
    using Values = std::vector<std::pair<uint32_t, uint32_t>>;
    HeroShipRig r;
    test::RecordingSound sound;
    r.ctx.sound = &sound;
    // A reference to the recorder's list. Both ships below share this recorder, so the list has to
    // be cleared between them.
    Values& set = sound.values_set;
    r.board();
    EXPECT_EQ(set, (Values{{2, 4}}));
    r.hit(255, 0x1);
    // The tick that takes the hit already counts the wait down to 29, so 30 ticks in all lead back
    // to set-up.
    r.ticks(30);
    ASSERT_EQ(r.state(), hss::kSetUp);
    EXPECT_EQ(set, (Values{{2, 4}, {0, 5}}));
    // A landing ends the flight's music too.
    HeroShipRig l;
    l.ctx.sound = &sound;
    set.clear();
    l.board();
    l.status().bytes[kShipFlags] = 1;
    // One tick enters the landing state and the next one parks the ship.
    l.ticks(2);
    ASSERT_EQ(l.state(), hss::kParked);
    EXPECT_EQ(set, (Values{{2, 4}, {0, 5}}));
}

TEST(FleetHeroShip, TheVerticalPullAimsAtTheCentringArea) {
    HeroShipRig r;
    r.board();
    // The area's centre off the level's middle: (600, 400, 320), vertical
    // radius 150; 280 above it the pull is whole.
    r.move_cuboid(test::kFleetCentringCuboid, 600, 400, 320);
    r.ship().scene_state = 1;
    r.put_at(552, 512, 600);
    r.set_f(hsp::kYaw, 1.0f);
    r.set_f(hsp::kPitch, 0.0f);
    r.tick();
    EXPECT_EQ(r.fv(hsp::kYaw), 1.0f);  // 40 from (512, 512): no horizontal pull
    // The whole pull aims the pitch in a single tick. The centre is 48 and 112 away in the plane,
    // about 122 in all, and 280 below, which gives about 1.16, under the pitch limit of 1.396.
    EXPECT_NEAR(r.fv(hsp::kPitch), std::atan2(280.0f, std::hypot(48.0f, 112.0f)), 1e-5f);
}

TEST(FleetHeroShip, BumpsCostFiveOncePerTenTicksAndSomeClassesNothing) {
    struct Case {
        uint16_t class_id;
        float health;
    };
    // Class 500 stands for an ordinary obstacle, which costs 5. The other classes are exempt: the
    // contact exists just the same but takes no health.
    const Case cases[] = {{500, 250}, {0, 255}, {82, 255}, {83, 255}, {402, 255}, {1218, 255}, {1219, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.class_id);
        HeroShipRig r;
        r.board();
        r.obstacle(c.class_id);
        const float speed = r.fv(hsp::kSpeed);
        r.tick();
        EXPECT_EQ(r.status().health, c.health);
        if (c.health == 255) continue;
        // The bump comes after the normal speed step of the start: 0.103 + 0.003 = 0.106, cut to
        // 70 percent, is 0.0742.
        EXPECT_NEAR(r.fv(hsp::kSpeed), (speed + 0.003f) * 0.7f, 1e-6f);
        EXPECT_EQ(r.iv(hsp::kBumpCooldown), 10);
        // The ship stays in contact all the while. Nine ticks bring the cooldown from 10 to 1
        // without further cost; the tenth ends it and bumps again.
        r.ticks(9);
        EXPECT_EQ(r.status().health, 250.0f);
        r.tick();
        EXPECT_EQ(r.status().health, 245.0f);
        EXPECT_EQ(r.state(), hss::kFlying);
    }
}

TEST(FleetHeroShip, ABumpToExactlyZeroFliesOnAndBelowZeroBlowsUp) {
    // The limit differs from that of a hit: 5 - 5 = 0 keeps flying, while 4 - 5 = -1 destroys the
    // ship and the health stays at -1.
    for (const float start : {5.0f, 4.0f}) {
        SCOPED_TRACE(start);
        HeroShipRig r;
        r.board();
        r.status().health = start;
        r.obstacle(500);
        r.tick();
        EXPECT_EQ(r.status().health, start - 5.0f);
        EXPECT_EQ(r.state(), start == 5.0f ? hss::kFlying : hss::kDestroyed);
        // A ship lost to a bump does not get the two flag bits that a shot or a crash sets, and
        // its countdown is not started either.
        EXPECT_EQ(r.ship().flags & 0x41, 0);
        if (start == 5.0f) continue;
        r.tick();  // no countdown: parked again at once
        EXPECT_EQ(r.state(), hss::kSetUp);
    }
}

TEST(FleetHeroShip, ATurretOrTheLevelDestroysItAtOnce) {
    for (const bool level : {false, true}) {
        SCOPED_TRACE(level);
        HeroShipRig r;
        r.board();
        if (level) {
            // Down onto the creature arena's floor (z 8 over x, y 80..160).
            r.put_at(120, 120, 8.8f);
        } else {
            r.obstacle(347);
        }
        r.tick();
        if (!level) {
            bool blasted = false;
            // The turret is hurt as well: the crash files a damage record of strength 100 against
            // it. The level has nothing to receive one, so only the turret case looks for it.
            for (const DamageRecord& d : r.game().damage_table.records)
                blasted |= d.target == kHsOther && d.strength.to_host() == 100.0f;
            EXPECT_TRUE(blasted);
        }
        EXPECT_EQ(r.state(), hss::kDestroyed);
        EXPECT_EQ(r.status().health, 0.0f);
        EXPECT_EQ(r.ship().flags & 0x41, 0x41);
        // Still the full 30 here, against 29 after a shot: the crash is found too late in the tick
        // for the destroyed state to run at once, so the reset comes one tick later.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kFleetShipRow, hsp::kCountdown), 30);
        r.ticks(29);
        EXPECT_EQ(r.state(), hss::kDestroyed);
        r.tick();
        EXPECT_EQ(r.state(), hss::kSetUp);
    }
}

TEST(FleetHeroShip, QueuesItsHudHookWhileTheQueueHasRoom) {
    HeroShipRig r;
    r.board();
    r.game().deferred.calls.clear();
    r.tick();
    EXPECT_EQ(r.game().deferred.calls.size(), 1u);
    // Fills the queue to its limit of 64. The ship must then skip its hook for the tick rather
    // than grow the queue.
    r.game().deferred.calls.resize(64);
    r.tick();
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
}

// ---- Weapons --------------------------------------------------------------------------------

TEST(FleetHeroShip, FiresLasersEveryFourTicksFromAlternateMuzzles) {
    HeroShipRig r;
    r.board();
    // The arena may already hold mobies of the laser's class, so the shots are counted as an
    // increase.
    const size_t before = r.live(kHsLaserClass);
    r.pad(hpad::kSquare);
    r.ticks(12);
    EXPECT_EQ(r.live(kHsLaserClass), before + 3);
    EXPECT_EQ(r.events(3), 3u);
    // The low bit flips with each shot, so three shots leave it at 1 and the fourth would leave
    // from the first muzzle again.
    EXPECT_EQ(at(r.ship().pvars, hsp::kMuzzle) & 1, 1);
    // L1 fires as well as Square, and the change of button does not upset the rhythm: four ticks
    // give one more shot.
    r.pad(hpad::kL1);
    r.ticks(4);
    EXPECT_EQ(r.events(3), 4u);
    r.pad(0);
    r.ticks(8);
    EXPECT_EQ(r.events(3), 4u);
}

TEST(FleetHeroShip, FiresTenMissilesOverFourLaunchers) {
    HeroShipRig r;
    r.board();
    r.pad(hpad::kR1);
    r.tick();
    EXPECT_EQ(r.status().bytes[kShipMissiles], 9);
    EXPECT_EQ(r.iv(hsp::kMissileCooldown), 30);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kFleetShipRow, hsp::kLauncher), 1);
    r.pad(hpad::kCircle);
    // R1 set the cooldown to 30, and Circle, the other missile button, has to wait it out: after
    // 29 ticks nothing has left, on the next one the second missile goes.
    r.ticks(29);
    EXPECT_EQ(r.status().bytes[kShipMissiles], 9);
    r.tick();
    EXPECT_EQ(r.status().bytes[kShipMissiles], 8);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kFleetShipRow, hsp::kLauncher), 2);
    // The remaining eight missiles need 240 ticks. The other 120 show that an empty ship fires
    // nothing more, so the sound count stays at 10.
    r.ticks(30 * 12);
    EXPECT_EQ(r.status().bytes[kShipMissiles], 0);
    EXPECT_EQ(r.events(2), 10u);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kFleetShipRow, hsp::kLauncher), 10 % 4);
}

// ---- The flight's end ---------------------------------------------------------------------

TEST(FleetHeroShip, LandsOnRequestAndParksAgain) {
    HeroShipRig r;
    r.board();
    r.ticks(20);
    // Bit 1 of the ship's flags is the request to land. The flight sees it on its next tick.
    r.status().bytes[kShipFlags] = 1;
    r.tick();
    EXPECT_EQ(r.state(), hss::kLanding);
    r.tick();
    EXPECT_EQ(r.state(), hss::kParked);
    // Left just below 1 so that the picture stays dark while parked fading begins, and not at 1,
    // where the boarding fade would have no step to take.
    EXPECT_EQ(r.fv(hsp::kFade), 0.99f);
    EXPECT_EQ(r.at()[0], 330.0f);
    EXPECT_EQ(r.ship().scale.to_host(), 2.0f);
    EXPECT_EQ(hero_snapshot(r.ctx).pose_position[0].to_host(), 300.0f);  // the exit box
    EXPECT_EQ(hero_snapshot(r.ctx).mode_word, 1u);
    EXPECT_EQ(r.hero_state_asked(), 0u);
    EXPECT_EQ(r.status().active, 1u);  // landing leaves the block
    // The flight objects stay as they were.
    for (const uint64_t o : test::kFleetObjectRows) EXPECT_NE(r.moby(o).flags & 0x3, 0) << o;
    // Boarded again at once: from 0.99 the fade is 1 in one step.
    r.status().bytes[kShipFlags] = 0;
    r.game().message_box_owner = 0;
    r.hero_at(331, 300, 210);
    r.pad(hpad::kTriangle);
    r.tick();
    r.pad(0);
    ASSERT_EQ(r.state(), hss::kBoarding);
    r.tick();
    EXPECT_EQ(r.state(), hss::kFlying);
}

TEST(FleetHeroShip, WithNoTargetLeftTheMissionEndsAndTheShipGoes) {
    HeroShipRig r;
    r.board();
    r.ticks(20);
    // Given only now, after set-up, so that the group is not yet spent. The end of the mission is
    // what marks it.
    r.ship().respawn_group = 6;
    r.set_i(hsp::kTargetsLeft, 0);
    r.tick();
    EXPECT_EQ(r.state(), hss::kMissionOver);
    EXPECT_EQ(r.iv(hsp::kEndCountdown), 180);
    // 180 - 179 = 1, so the picture must not have begun to darken. The next tick ends the
    // countdown and takes the first of the fifteen fade steps.
    r.ticks(179);
    EXPECT_EQ(r.fv(hsp::kFade), 0.0f);
    r.ticks(14);
    EXPECT_EQ(r.state(), hss::kMissionOver);
    r.tick();
    EXPECT_EQ(r.state(), hss::kGone);
    EXPECT_NEAR(r.at()[0], 700.0f, 1e-3f);
    EXPECT_EQ(r.at()[2], 20.0f + 0.57318f);
    // The restart record receives the rotation for a later start of the level, and it differs from
    // the ship's own final rotation of -0.5.
    EXPECT_EQ(r.game().restart_record.rotation[0].to_host(), 0.1f);
    EXPECT_EQ(r.game().restart_record.rotation[1].to_host(), 0.0f);
    EXPECT_EQ(r.game().restart_record.rotation[2].to_host(), 1.0f);
    EXPECT_EQ(r.ship().rotation.z.to_host(), -0.5f);
    // The same mark that makes set-up send a ship away, so it does not come back once the mission
    // is done.
    EXPECT_TRUE(level_request_pending(r.ctx, 6));
    EXPECT_EQ(hero_snapshot(r.ctx).pose_position[0].to_host(), 300.0f);
    for (const uint64_t o : test::kFleetObjectRows) EXPECT_EQ(r.moby(o).flags & 0x3, 0) << o;
    r.ticks(15);
    EXPECT_EQ(r.state(), hss::kGone);
    // Removed once the fade is exactly 0 (the last step may leave a rest).
    for (int k = 0; k < 3 && r.state() == hss::kGone; ++k) r.tick();
    EXPECT_TRUE(moby_state::is_removed(r.state()));
}

// ---- Headless flights ------------------------------------------------------------------------

// The hero walks up and boards; the script then steers, boosts, fires, and
// ends as the case says: the targets run out, a turret is rammed, or a
// landing is asked for.
enum class HsEnding { Mission, Crash, Landing };

// One scripted flight for the headless runner. The script depends on the tick number alone, so
// that two runs built alike have to produce the same states.
struct HsRun {
    HeroShipRig rig;
    HsEnding ending;
    explicit HsRun(HsEnding e) : ending(e) {
        rig.hero_at(331, 300, 210);
        MobyRecord& o = rig.moby(kHsOther);
        // Class 500 is one of those that cost health on contact; placed ahead of the start box, it
        // can bring bumps into the recorded flight.
        o.class_id = 500;
        o.state = 1;
        rig.place(kHsOther, 340, 303, 214);
        rig.solid(kHsOther, 2.0f);
        rig.follow(kHsOther);
    }
    void tick(uint64_t t) {
        uint32_t held = 0;
        float x = 0, y = 0;
        // The ship sets itself up on tick 0, so the press on tick 2 is new. The flight then begins
        // on tick 17 and its slow start lasts to tick 137, which is why Cross is held only after
        // 160.
        if (t == 2) held = hpad::kTriangle;
        if (t > 60 && t < 120) x = 0.7f;
        if (t > 150 && t < 200) y = -0.5f;
        if (t > 160 && t < 220) held |= hpad::kCross;
        if (t % 40 < 12) held |= hpad::kSquare;
        if (t == 100 || t == 250) held |= hpad::kR1;
        rig.pad(held, x, y);
        // The three endings are identical up to this tick and part only here.
        if (t == 260) {
            if (ending == HsEnding::Mission) rig.set_i(hsp::kTargetsLeft, 0);
            if (ending == HsEnding::Landing) rig.status().bytes[kShipFlags] = 1;
            if (ending == HsEnding::Crash) {
                // Row 7, because row 6 already holds the obstacle. It is placed at the ship's
                // current position plus 0.5, so the crash cannot be missed.
                MobyRecord& tur = rig.moby(7);
                tur.class_id = 347;
                tur.state = 1;
                const std::array<float, 3> p = rig.at();
                rig.place(7, p[0] + 0.5f, p[1], p[2]);
                rig.solid(7, 1.5f);
                rig.follow(7);
            }
        }
        // The frame comes from the script and the update is called directly, bypassing the rig's
        // own counter, so that the runner's tick number is the only clock.
        rig.ctx.frame = t;
        fleet_hero_ship_update(rig.ctx, kFleetShipRow);
    }
};

void hs_digest(Digest& d, const std::unique_ptr<HsRun>& r) {
    const GameState& g = r->rig.game();
    // The random seed and the list sizes are included so that an extra random draw or a stray
    // request shows up even when the ship's own path stays the same.
    d.add(r->rig.ctx.seed, uint64_t(g.scene_requests.size()), uint64_t(g.moby_events.size()),
          uint64_t(g.deferred.calls.size()), g.fade_level, g.hud_projection_factor);
    const ShipStatus& s = g.ship_status;
    // The floats go in as bits, so the smallest rounding difference changes the digest.
    d.add(s.active, s.ship_row, std::bit_cast<uint32_t>(s.health), std::bit_cast<uint32_t>(s.health_max),
          std::bit_cast<uint32_t>(s.third), s.display_health, s.class_id, s.hud_override.active,
          s.hud_override.stamp, s.hud_override.kind);
    for (const uint8_t b : s.bytes) d.add(b);
    const RemoteView& v = g.remote_view;
    d.add(v.flag, v.timer, v.panel_state, v.panel_count, v.panel_pending);
    for (const SceneRequest& q : g.scene_requests) d.add(q.code);
    const MobyArray& t = r->rig.ctx.table;
    // Covers the whole table, since the flight also spawns shots and switches other rows. Here s
    // is the row index and hides the status block of the same name.
    for (uint64_t s = 0; s < t.size(); ++s) d.add(t[s].class_id, t[s].state, t[s].position, t[s].rotation, t[s].pvars);
}

// A deliberate change to the flight alters these values. The first five entries agree across the
// three runs because the scripts differ only from tick 260 on; a change that breaks this agreement
// affects the common part.
const test::GoldenDigests kHsGoldens[] = {
    {"FleetShipMission", 480, 0xc69bbc558b13ff7f,
     {0x65a202de0b71e24d, 0x9af2a539ae000a5c, 0x4e752dd50328a8ea, 0x25dd6daaacc182d8, 0x1cb37d6605fdef9c,
      0x5343ffd00d2ec050, 0xf26babec58bd4bf9, 0xffe653b1ad7a8aa3, 0x0f3c1ac6b821077e}},
    {"FleetShipCrash", 320, 0xfde7db3fe9b63d97,
     {0x65a202de0b71e24d, 0x9af2a539ae000a5c, 0x4e752dd50328a8ea, 0x25dd6daaacc182d8, 0x1cb37d6605fdef9c,
      0xfcd4998bf3077581, 0xfcd4998bf3077581}},
    {"FleetShipLanding", 320, 0x6238ea98a17fca37,
     {0x65a202de0b71e24d, 0x9af2a539ae000a5c, 0x4e752dd50328a8ea, 0x25dd6daaacc182d8, 0x1cb37d6605fdef9c,
      0xac6447a242ef8e68, 0xac6447a242ef8e68}},
};

TEST(FleetHeroShipHeadless, FlightsEndRepeatablyAndAsPinned) {
    struct Case {
        const char* name;
        HsEnding ending;
        uint64_t ticks;
        uint8_t final_state;
    };
    const Case cases[] = {
        {"FleetShipMission", HsEnding::Mission, 480, moby_state::kRemovedStatic},
        {"FleetShipCrash", HsEnding::Crash, 320, hss::kParked},
        {"FleetShipLanding", HsEnding::Landing, 320, hss::kParked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto build = [&] { return std::make_unique<HsRun>(c.ending); };
        const auto tick = [](std::unique_ptr<HsRun>& r, uint64_t t) { r->tick(t); };
        const auto digests = test::run_headless(build, tick, hs_digest, c.ticks);
        // Two fresh runs are compared before the pinned values, which separates a flight that is
        // not repeatable from one that merely changed.
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, hs_digest, c.ticks)));
        EXPECT_TRUE(test::matches_golden(kHsGoldens, c.name, digests));
        // Guards against a pinned run in which nothing happens: of 320 ticks at least 240 must
        // differ, of 480 at least 360.
        EXPECT_GE(test::distinct_digests(digests), c.ticks * 3 / 4);
        // The runner hands back digests only, so the flight is played once more to look at the
        // ship's last state and its laser count.
        auto r = build();
        for (uint64_t t = 0; t < c.ticks; ++t) tick(r, t);
        EXPECT_EQ(r->rig.state(), c.final_state);
        // Square is held for 12 ticks out of 40. From tick 40 to 251 that makes six bursts of
        // about three shots, comfortably above 10.
        EXPECT_GE(r->rig.events(3), 10u);
    }
}

}  // namespace
}  // namespace qz::game
