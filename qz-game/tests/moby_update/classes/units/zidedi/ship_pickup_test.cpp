// The ships' floating pickups: the hand-over from setup to shown, the link
// and return-delay waits, the refills and their caps (applied without a
// flying ship, the ship's event only with a live one), the touch, the pull
// toward the flown ship and its limits, the shrink and the return or the
// removal, the clamp, the bob, the row, and a pinned headless run of a ship
// flying through two pickups.
#include "qz-game/src/moby_update/classes/units/zidedi/ship_pickup.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace spk_p = ship_pickup_pvar;

// Table rows of the rig: the pickup under test and the object its link can point at. The headless
// run adds a second pickup in row 4, and the row-zero test links to row 0.
constexpr uint64_t kSpkPickup = 2, kSpkLinked = 3;
constexpr float kSpkScale = 2.0f;

float spk_h(Ps2Float v) { return v.to_host(); }
Ps2Float spk_w(float v) { return Ps2Float::from_host(v); }

// Arena with one pickup and one ship, ready for state 0. The defaults are the simplest path: shown
// at start, returning, no link and no delay, so a test changes just the field it is about. The
// ship has 10 of 20 missiles and 100 of 200 health, which leaves room for a refill to show.
struct SpkRig : test::ZidediArena {
    explicit SpkRig(uint16_t cls = kShipPickupMissileClass) : ZidediArena(6) {
        MobySpawnTemplate t;
        t.scale = spk_w(kSpkScale);
        t.kept_in_grid = 1;
        level.level.classes->templates[kShipPickupMissileClass] = t;
        level.level.classes->templates[kShipPickupRepairClass] = t;
        ShipStatus& s = game().ship_status;
        s.active = 1;
        s.ship_row = test::kShipRow;
        s.health = 100.0f;
        s.health_max = 200.0f;
        s.bytes[kShipMissiles] = 10;
        s.bytes[kShipMissileLimit] = 20;
        MobyRecord& p = moby(kSpkPickup);
        p.class_id = cls;
        p.state = 0;
        // The block starts with 14 bytes, and the setup test expects kBlock bytes after the first
        // tick.
        p.pvars.assign(14, 0);
        set(spk_p::kLink, -1);
        set(spk_p::kLinkState, -1);
        set(spk_p::kDelay, -1);
        p.pvars[spk_p::kShownAtStart] = 1;
        p.pvars[spk_p::kReturns] = 1;
        place(kSpkPickup, 400, 400, 300);
        moby(kSpkLinked).class_id = 50;
        moby(kSpkLinked).state = 1;
        // 300 away on both x and y, about 424 in all, so neither the touch nor the pull (which
        // ends at 40) acts until a test moves the ship.
        ship_at(700, 700, 300);
        ctx.frame = 2;
    }
    MobyRecord& p() { return moby(kSpkPickup); }
    void set(uint64_t at, int32_t v) {
        // A field past the current end grows the block first. The wait cases need this, as they
        // set the countdown on a pickup that never runs state 0.
        if (at + 4 > p().pvars.size()) pvar_extend(ctx.table, kSpkPickup, spk_p::kBlock);
        pvar_write_u32(ctx.table, kSpkPickup, at, std::bit_cast<uint32_t>(v)); }
    int32_t get(uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kSpkPickup, at)); }
    // Moves the ship and gives it a solid sphere of radius 1 there, so the pickup's touch probe
    // can hit it. Tests of the pull call place() alone instead, to keep the touch out of the
    // result.
    void ship_at(float x, float y, float z) {
        place(test::kShipRow, x, y, z);
        solid(test::kShipRow, 1.0f);
    }
    // Half of what flying takes: the ship's active flag must also be 1, which the constructor has
    // already set.
    void fly() { ctx.hero.state = 50; }
    void tick() {
        ship_pickup_update(ctx, kSpkPickup);
        ++ctx.frame;
    }
    // Until the pickup is in the state, at most `limit` ticks; the count.
    int ticks_to(uint8_t state, int limit = 400) {
        // The state is read after each tick, so the smallest answer is 1 even if the pickup was in
        // that state before the call. Running out of ticks gives -1, which the wait cases use as
        // their expected value for never.
        for (int n = 1; n <= limit; ++n) {
            tick();
            if (p().state == state) return n;
        }
        return -1;
    }
    float x() { return spk_h(p().position.x); }
};

TEST(ZidediShipPickup, SetupHandsOverToShown) {
    // Placed shown: available at once at the full template scale.
    SpkRig shown;
    shown.tick();
    EXPECT_EQ(shown.p().state, 4);
    EXPECT_EQ(spk_h(shown.p().scale), kSpkScale);
    EXPECT_EQ(shown.p().pvars.size(), spk_p::kBlock);
    // Placed hidden, no link, no delay: shown on the third frame.
    SpkRig hidden;
    hidden.p().pvars[spk_p::kShownAtStart] = 0;
    // Both flags start at 1, so the zeros expected while hidden prove that setup clears them and
    // does not merely leave them alone.
    hidden.p().always_active = 1;
    hidden.p().kept_in_grid = 1;
    // State 2, the wait for a link, is missing because a link of -1 goes from 1 straight to 3.
    const uint8_t seen[] = {1, 3, 4};
    for (const uint8_t s : seen) {
        hidden.tick();
        EXPECT_EQ(hidden.p().state, s);
        if (s != 4) {
            EXPECT_EQ(hidden.p().always_active, 0);
            EXPECT_EQ(hidden.p().kept_in_grid, 0);
            EXPECT_EQ(hidden.p().flags & 1u, 1u);
        }
    }
    EXPECT_EQ(hidden.p().always_active, 1);
    EXPECT_EQ(hidden.p().kept_in_grid, 1) << "the template's";
    EXPECT_EQ(hidden.p().flags & 1u, 0u);
    EXPECT_FLOAT_EQ(spk_h(hidden.p().scale), 0.1f * kSpkScale);
    // Without a template: scale 0 and kept out of the grid.
    SpkRig bare;
    // Showing reads the scale and the grid flag from the class template. With the template gone
    // the pickup still reaches state 4 on the third tick, but with zeros for both.
    bare.level.level.classes->templates.erase(kShipPickupMissileClass);
    bare.p().pvars[spk_p::kShownAtStart] = 0;
    EXPECT_EQ(bare.ticks_to(4, 5), 3);
    EXPECT_EQ(spk_h(bare.p().scale), 0.0f);
    EXPECT_EQ(bare.p().kept_in_grid, 0);
}

TEST(ZidediShipPickup, WaitsForItsLinkAndDelay) {
    // One wait, started in state 1. Without a link the path is 1, 3, 4 in two ticks; a link other
    // than -1 adds state 2 and so a third tick, even when its wait is met at once. A countdown of
    // n with a delay set takes n + 1 ticks: for 5, one tick to reach state 3, then five lowerings,
    // the last of which shows the pickup.
    struct Case {
        const char* what;
        int32_t link, link_state;
        uint8_t linked;
        int32_t delay, countdown;
        int ticks;  // from state 1 to 4; -1 never within 50
    };
    const Case cases[] = {
        {"no link, no delay", -1, -1, 1, -1, 0, 2},
        {"a negative link other than -1", -5, 7, 1, -1, 0, 3},
        {"a link past the table", 9999, 7, 1, -1, 0, 3},
        {"any state will do", static_cast<int32_t>(kSpkLinked), -1, 1, -1, 0, 3},
        {"the state reached", static_cast<int32_t>(kSpkLinked), 7, 7, -1, 0, 3},
        {"the link removed (253)", static_cast<int32_t>(kSpkLinked), 7, 253, -1, 0, 3},
        {"the link removed (254)", static_cast<int32_t>(kSpkLinked), 7, 254, -1, 0, 3},
        {"the state not reached", static_cast<int32_t>(kSpkLinked), 7, 6, -1, 0, -1},
        {"a free linked slot is no removal", static_cast<int32_t>(kSpkLinked), 7, 255, -1, 0, -1},
        {"countdown 5 with a delay", -1, -1, 1, 10, 5, 2 + 4 + 0},
        {"countdown 1", -1, -1, 1, 10, 1, 2},
        {"countdown 2", -1, -1, 1, 10, 2, 3},
        {"countdown ignored without a delay", -1, -1, 1, -1, 30, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpkRig r;
        r.p().state = 1;
        r.set(spk_p::kLink, c.link);
        r.set(spk_p::kLinkState, c.link_state);
        r.set(spk_p::kDelay, c.delay);
        r.set(spk_p::kCountdown, c.countdown);
        r.moby(kSpkLinked).state = c.linked;
        EXPECT_EQ(r.ticks_to(4, 50), c.ticks);
        if (c.ticks > 0) {
            // Without a delay the countdown must come through untouched, so the 30 in the last
            // case is still 30. With a delay it has run down to 0.
            EXPECT_EQ(r.get(spk_p::kCountdown), c.delay == -1 ? c.countdown : 0);
        }
    }
}

// Zero is a valid row, so a check that took link 0 for no link would let the pickup through on the
// first tick here.
TEST(ZidediShipPickup, RowZeroIsALink) {
    SpkRig r;
    r.p().state = 2;
    r.set(spk_p::kLink, 0);
    r.set(spk_p::kLinkState, 7);
    r.moby(0).state = 6;
    r.tick();
    EXPECT_EQ(r.p().state, 2) << "row 0 not yet in state 7";
    r.moby(0).state = 7;
    r.tick();
    EXPECT_EQ(r.p().state, 3);
}

TEST(ZidediShipPickup, RefillsCappedAndTheShipsEvent) {
    // One collection by touch, with the counts before and after. Missiles rise by 5 and health by
    // 10, then the cap applies: 18 + 5 stops at 20, and 25 comes down to 20. For 253 the sum is
    // 258, which would wrap to 2 if it were kept in a byte before the cap; 255 is expected.
    struct Case {
        const char* what;
        uint16_t cls;
        uint8_t missiles, limit;
        float health, max;
        uint64_t active;
        uint8_t ship_state;
        uint8_t want_missiles;
        float want_health;
        int event;  // -1 none
    };
    const Case cases[] = {
        {"five missiles", kShipPickupMissileClass, 10, 20, 100, 200, 1, 1, 15, 100, 4},
        {"capped at the limit", kShipPickupMissileClass, 18, 20, 100, 200, 1, 1, 20, 100, 4},
        {"already above the limit", kShipPickupMissileClass, 25, 20, 100, 200, 1, 1, 20, 100, 4},
        {"a limit near the top of a byte", kShipPickupMissileClass, 253, 255, 100, 200, 1, 1, 255, 100, 4},
        {"ten health", kShipPickupRepairClass, 10, 20, 100, 200, 1, 1, 10, 110, 5},
        {"health capped", kShipPickupRepairClass, 10, 20, 195, 200, 1, 1, 10, 200, 5},
        {"no ship: refilled, no event", kShipPickupMissileClass, 10, 20, 100, 200, 0, 1, 15, 100, -1},
        {"a removed ship: no event", kShipPickupRepairClass, 10, 20, 100, 200, 1, 254, 10, 110, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpkRig r(c.cls);
        // Runs the setup with the ship far away, so the pickup is in state 4 before the counts are
        // set and the ship arrives.
        r.tick();
        ShipStatus& s = r.game().ship_status;
        s.bytes[kShipMissiles] = c.missiles;
        s.bytes[kShipMissileLimit] = c.limit;
        s.health = c.health;
        s.health_max = c.max;
        s.active = c.active;
        // The ship touches the pickup; the hero does not fly it. The block
        // names a removed ship in the last case.
        r.ship_at(401, 400, r.p().position.z.to_host());
        // Only the row named in the ship's status changes. The solid ship stays in kShipRow and
        // still touches the pickup, so the refill happens while the event finds a removed ship.
        if (c.ship_state != 1) {
            s.ship_row = kSpkLinked;
            r.moby(kSpkLinked).state = c.ship_state;
        }
        // Drops anything queued so far, so the size checked below counts just this tick's events.
        r.game().moby_events.clear();
        r.tick();
        EXPECT_EQ(r.p().state, 5);
        EXPECT_EQ(s.bytes[kShipMissiles], c.want_missiles);
        EXPECT_EQ(s.health, c.want_health);
        EXPECT_EQ(r.p().kept_in_grid, 0);
        ASSERT_EQ(r.game().moby_events.size(), c.event < 0 ? 0u : 1u);
        if (c.event >= 0) {
            EXPECT_EQ(r.game().moby_events[0].sound, c.event);
            EXPECT_EQ(r.game().moby_events[0].slot, test::kShipRow);
        }
    }
}

TEST(ZidediShipPickup, TouchReachesTwoFromTheJoint) {
    // Not flying: only the probe (radius 2 about joint 0, here the pickup's
    // position) against the ship's sphere of radius 1 collects.
    struct Case {
        // Distance along x. Contact ends at 2 + 1 = 3, so 2.99 collects and 3.01 does not. The bob
        // moves the pickup by about 0.014 in height during the tick, which lengthens 2.99 only to
        // about 2.99003 and cannot change the outcome.
        float gap;
        uint16_t ship_class;
        uint8_t state;
    };
    const Case cases[] = {{2.99f, 69, 5}, {3.01f, 69, 4}, {2.0f, 1242, 5}, {2.0f, 1379, 5}, {2.0f, 71, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gap " << c.gap << " class " << c.ship_class);
        SpkRig r;
        r.tick();
        r.moby(test::kShipRow).class_id = c.ship_class;
        r.ship_at(400 + c.gap, 400, r.p().position.z.to_host());
        r.tick();
        EXPECT_EQ(r.p().state, c.state);
    }
}

TEST(ZidediShipPickup, PulledTowardTheFlownShip) {
    // One tick of pull. The step is 0.8 divided by the square root of the distance, so it grows as
    // the ship nears: about 0.128 at 39 and 0.4 at 4. The range includes 4 and excludes 40; below
    // 4 the pickup is collected instead.
    struct Case {
        const char* what;
        float gap;
        bool fly, visible;
        uint16_t ship_class;
        uint8_t ship_state;
        float step;  // toward the ship along x; -1 collected
    };
    const float at39 = 0.8f / std::sqrt(39.0f);
    const Case cases[] = {
        {"at 39", 39.0f, true, true, 69, 1, at39},
        {"at exactly 4", 4.0f, true, true, 1379, 1, 0.4f},
        {"inside 4: collected", 3.9f, true, true, 1242, 1, -1},
        {"at 40: out of reach", 40.0f, true, true, 69, 1, 0.0f},
        {"not flying", 39.0f, false, true, 69, 1, 0.0f},
        {"hidden pickups stay", 39.0f, true, false, 69, 1, 0.0f},
        {"not a ship class", 39.0f, true, true, 70, 1, 0.0f},
        {"a removed ship", 3.0f, true, true, 69, 253, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpkRig r;
        r.p().always_active = c.visible ? 1 : 0;
        r.tick();
        r.moby(test::kShipRow).class_id = c.ship_class;
        // Same height as the pickup, so the pull runs along x and the change in x is the whole
        // step.
        r.place(test::kShipRow, 400 + c.gap, 400, r.p().position.z.to_host());
        // A marker value: the pull is expected to carry the ship's w over to the pickup along with
        // the move.
        r.moby(test::kShipRow).position.w = spk_w(7.0f);
        r.moby(test::kShipRow).state = c.ship_state;
        if (c.fly) r.fly();
        const float before = r.x();
        r.tick();
        if (c.step < 0) {
            EXPECT_EQ(r.p().state, 5);
            continue;
        }
        EXPECT_EQ(r.p().state, 4);
        EXPECT_NEAR(r.x() - before, c.step, 5e-5f) << "x near 400 holds about 3e-5";
        if (c.step > 0) {
            EXPECT_EQ(spk_h(r.p().position.w), 7.0f) << "the ship's w";
        }
    }
    // The active flag must be exactly 1 for flying.
    SpkRig two;
    two.tick();
    two.game().ship_status.active = 2;
    // At a gap of 2 a flown ship would collect, so staying in state 4 shows that an active flag of
    // 2 does not count as flying. It has to be place() here: with ship_at() the touch would
    // collect at this gap anyway.
    two.place(test::kShipRow, 402, 400, two.p().position.z.to_host());
    two.fly();
    two.tick();
    EXPECT_EQ(two.p().state, 4);
}

TEST(ZidediShipPickup, ShrinksThenReturnsOrGoes) {
    // The shrink against a plain model of its scale.
    float model = kSpkScale;
    int model_ticks = 0;
    // Each step covers 30% of the way to 1% of the template scale, and the shrink ends below 5% of
    // it. From 2.0 the first step gives 1.406; after eight steps the scale is about 0.134 and
    // after nine about 0.0999, under the limit of 0.1. The target must stay below the limit, or
    // the loop would not end.
    while (!(model < 0.05f * kSpkScale)) {
        model = model + (0.01f * kSpkScale - model) * 0.3f;
        ++model_ticks;
    }
    for (const bool returns : {true, false}) {
        SCOPED_TRACE(returns ? "returns" : "removed");
        SpkRig r;
        r.p().pvars[spk_p::kReturns] = returns ? 1 : 0;
        r.set(spk_p::kDelay, 12);
        r.tick();
        // Enters the shrink directly, without a touch, so no refill or event is involved.
        r.p().state = 5;
        r.p().scale = spk_w(kSpkScale);
        EXPECT_EQ(r.ticks_to(6, 100), model_ticks);
        // An exact comparison, so the model has to do its float arithmetic in the same way as the
        // routine; a rearranged formula could differ in the last bits.
        EXPECT_EQ(spk_h(r.p().scale), model);
        r.tick();
        if (!returns) {
            EXPECT_TRUE(moby_state::is_removed(r.p().state));
            continue;
        }
        EXPECT_EQ(r.p().state, 1);
        // The return reloads the countdown from the delay, which is what makes the next wait last.
        EXPECT_EQ(r.get(spk_p::kCountdown), 12);
        EXPECT_EQ(r.p().always_active, 0);
        EXPECT_EQ(r.p().flags & 1u, 1u);
        EXPECT_FLOAT_EQ(spk_h(r.p().scale), 0.1f * kSpkScale);
        // 1 -> 3, eleven lowerings, then shown.
        EXPECT_EQ(r.ticks_to(4, 50), 1 + 11 + 1);
    }
    // The spin while shrinking: twice the gap to the template scale.
    SpkRig spin;
    spin.tick();
    spin.p().state = 5;
    // The gap to the template scale is 2.0 - 1.5 = 0.5, so the turn is 1.0. It is taken from the
    // scale before this tick's shrink; the scale after it, about 1.056, would give about 1.89. The
    // usual spin is not added on top.
    spin.p().scale = spk_w(1.5f);
    spin.p().rotation.z = spk_w(0.0f);
    spin.tick();
    EXPECT_FLOAT_EQ(spk_h(spin.p().rotation.z), 1.0f);
}

TEST(ZidediShipPickup, ClampsSpinsAndBobs) {
    SpkRig r;
    r.tick();
    // Outside the bounds on each axis: x is raised to 20, y is lowered to 1003 and the height is
    // raised to at least 20.
    r.place(kSpkPickup, 10, 2000, 5);
    const float heading = spk_h(r.p().rotation.z);
    r.tick();
    EXPECT_EQ(r.x(), 20.0f);
    EXPECT_EQ(spk_h(r.p().position.y), 1003.0f);
    EXPECT_GE(spk_h(r.p().position.z), 20.0f);
    // The idle spin per frame, 1/480 of a full turn.
    EXPECT_FLOAT_EQ(spk_h(r.p().rotation.z) - heading, 0.013089971f);
    // The bob: the height follows 0.7 sin(phase), the phase 0.020362176 a
    // frame; 309 frames make one period (about 308.6).
    SpkRig b;
    const float z0 = spk_h(b.p().position.z);
    double phase = 0;
    float low = 1e9f, high = -1e9f;
    for (int n = 1; n <= 309; ++n) {
        b.tick();
        // The phase advances before the height is compared, so the first frame already stands
        // about 0.014 above the start.
        phase += 0.020362176;
        const float z = spk_h(b.p().position.z);
        EXPECT_NEAR(z - z0, 0.7 * std::sin(phase), 2e-4) << n;
        low = std::min(low, z - z0);
        high = std::max(high, z - z0);
    }
    // 309 frames overshoot the period slightly: the phase ends about 0.0087 past a full turn,
    // which leaves a height of about 0.006, within the tolerance.
    EXPECT_NEAR(spk_h(b.p().position.z) - z0, 0.0f, 0.01f);
    EXPECT_NEAR(high, 0.7f, 1e-3f);
    EXPECT_NEAR(low, -0.7f, 1e-3f);
}

// The routine table and the row table are indexed alike, so entry 590 must match in both.
TEST(ZidediShipPickup, IsTheRowOfItsRecord) {
    EXPECT_EQ(unit_routines()[590], &ship_pickup_update);
    EXPECT_EQ(kUnitRows[590].name, "U433 224 228");
}

// A ship flying through a returning missile pickup and a repair pickup that
// is removed once taken, and back again.
struct SpkRun {
    SpkRig rig;
    SpkRun() {
        rig.set(spk_p::kDelay, 30);
        MobyRecord& q = rig.moby(4);
        // Copies the whole record, including the delay set above, so the changes that make it a
        // hidden, non-returning repair pickup must come after this line.
        q = rig.p();
        q.class_id = kShipPickupRepairClass;
        q.pvars[spk_p::kReturns] = 0;
        q.pvars[spk_p::kShownAtStart] = 0;
        rig.place(4, 460, 402, 300);
        rig.fly();
    }
    void tick(uint64_t t) {
        // The ship covers x from 340 to 488.5 in 100 ticks, then jumps back to 340. It passes the
        // missile pickup at 400 around tick 40 and the repair pickup at 460 around tick 80 of each
        // lap.
        const float x = 340.0f + static_cast<float>(t % 100) * 1.5f;
        rig.ship_at(x, 401, 300);
        ship_pickup_update(rig.ctx, kSpkPickup);
        // The repair pickup does not return, so its updates stop once it is removed.
        if (!moby_state::is_removed(rig.moby(4).state)) ship_pickup_update(rig.ctx, 4);
        // Advanced once for both pickups; calling the rig's tick() for each would move the frame
        // twice.
        ++rig.ctx.frame;
    }
};

// Covers both pickups, the ship's health and byte counts, and the number of events, so a change in
// any of these alters the digest. The events' contents are not included.
void spk_digest(Digest& d, const std::unique_ptr<SpkRun>& r) {
    for (const uint64_t row : {kSpkPickup, uint64_t{4}}) {
        const MobyRecord& m = r->rig.moby(row);
        d.add(m.state, m.flags, m.kept_in_grid, m.always_active, m.scale, m.position, m.rotation, m.pvars);
    }
    const ShipStatus& s = r->rig.game().ship_status;
    d.add(s.health, s.bytes, r->rig.game().moby_events.size());
}

const test::GoldenDigests kSpkGoldens[] = {
    {"ShipPickups", 240, 0xecc1cdba447d505c,
     {0x140a854cde612420, 0x872210e3533f849e, 0xba05ff93de0c6e36, 0x4936161ac584585a, 0x5e06ba649ff556b1}},
};

// Two fresh runs must agree with each other before the pinned values mean anything. The last run
// repeats the same 240 ticks without digests, to check in plain terms what the pinned values
// cannot explain.
TEST(ZidediShipPickupHeadless, FlyThroughRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SpkRun>(); };
    const auto tick = [](std::unique_ptr<SpkRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, spk_digest, 240);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, spk_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kSpkGoldens, "ShipPickups", digests));
    SpkRun end;
    for (uint64_t t = 0; t < 240; ++t) end.tick(t);
    EXPECT_TRUE(moby_state::is_removed(end.rig.moby(4).state)) << "the repair pickup taken for good";
    // One pickup takes the missiles from 10 to 15, so more than 15 needs a second one after the
    // return.
    EXPECT_GT(end.rig.game().ship_status.bytes[kShipMissiles], 15) << "the missile pickup taken more than once";
}

}  // namespace
}  // namespace qz::game
