// The level-11 parachute pickups: the parachute opened on the first tick
// (and tried again when no slot was free), the sinking and the hand-over
// once it is open, the rocking under it and the pull toward the flown ship,
// the collection by touch, by the height-blind test at the middle point and
// by distance, with the refills and their caps, the pop on anything else,
// the free fall, the bounds, the row, and a pinned headless run of a pickup
// drifting down to a ship.
#include "qz-game/src/moby_update/classes/units/dadurude/parachute_pickups.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/combat_ship.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/parachute.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/dadurude_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

namespace ppk = parachute_pickups_pvar;

// Rows in the moby table. A link to a row is stored as the row plus one, so a link to the pickup
// in row 2 reads 3.
constexpr uint64_t kPpkPickup = 2, kPpkOther = 3;
// Taken off the vertical velocity each tick, before the position moves by that velocity.
constexpr float kPpkGravity = 0.0027222226f;

float ppk_h(Ps2Float v) { return v.to_host(); }
Ps2Float ppk_w(float v) { return Ps2Float::from_host(v); }
Ps2Vec ppk_v(float x, float y, float z, float w = 0.0f) { return {ppk_w(x), ppk_w(y), ppk_w(z), ppk_w(w)}; }

// An arena with a pickup in state 0, a second moby and a ship. The ship starts some 424 units away
// from the pickup, so nothing touches or collects it until a test moves one of them. The status
// block starts with 10 of 20 missiles and 40 of 200 health, the numbers that the refill checks
// build on.
struct PpkRig : test::DadurudeArena {
    explicit PpkRig(uint16_t cls = kParachuteMissilePickupClass, int dynamic = 48) : DadurudeArena(dynamic, 4) {
        ShipStatus& s = game().ship_status;
        s.active = 1;
        s.ship_row = test::kDadShipRow;
        s.health = 40.0f;
        s.health_max = 200.0f;
        s.bytes[kShipMissiles] = 10;
        s.bytes[kShipMissileLimit] = 20;
        MobyRecord& p = moby(kPpkPickup);
        p.class_id = cls;
        p.state = 0;
        p.always_active = 1;
        place(kPpkPickup, 400, 400, 300);
        // Gives the pickup a block of size 32 to start with. The first test checks that one update
        // leaves it holding at least kBlock.
        pvar_extend(ctx.table, kPpkPickup, 32);
        set_velocity(0.1f, 0.0f, 0.0f);
        moby(kPpkOther).class_id = 50;
        moby(kPpkOther).state = 1;
        ship_at(700, 700, 300);
        hero_at(100, 100, 9);
        ctx.frame = 2;
    }
    MobyRecord& p() { return moby(kPpkPickup); }
    void set_velocity(float x, float y, float z, float w = 0.0f) {
        pvar_write_vec4(ctx.table, kPpkPickup, ppk::kVelocity, ppk_v(x, y, z, w));
    }
    Ps2Vec vec(uint64_t at) { return pvar_read_vec4(ctx.table, kPpkPickup, at); }
    // Decodes the stored link: 0 means no parachute, and any other value is the row plus one, so 5
    // names row 4. It does not check the row against the table size.
    std::optional<uint64_t> chute() {
        const uint32_t c = pvar_read_u32(ctx.table, kPpkPickup, ppk::kChute);
        if (c == 0) return std::nullopt;
        return c - 1;
    }
    void ship_at(float x, float y, float z) {
        place(test::kDadShipRow, x, y, z);
        solid(test::kDadShipRow, 1.0f);
    }
    // Hero state 50 is what the update takes as flying the ship. Without this call the pull and
    // the collection by distance stay off, while touch still collects.
    void fly() { ctx.hero.state = 50; }
    // Runs the update of the pickup's row alone. Nothing in this rig calls the parachute's own
    // update, so the tests set its animation sequence by hand.
    void tick() {
        vuduza_shots_pickups_update(ctx, kPpkPickup);
        ++ctx.frame;
    }
    // Opened and hanging: the parachute's current sequence set to open.
    void hanging() {
        tick();
        // A failed ASSERT returns from this helper only, so the calling test still runs on and may
        // report further failures.
        ASSERT_TRUE(chute());
        // The pickup leaves state 1 when it finds its parachute playing sequence 1, so this has to
        // be set between the two ticks.
        moby(*chute()).anim.current_sequence = 1;
        tick();
        ASSERT_EQ(p().state, 2);
    }
};

TEST(DadurudeParachutePickups, OpensAParachuteFirst) {
    PpkRig r;
    r.p().rotation = ppk_v(0.1f, 0.2f, 0.3f);
    r.tick();
    EXPECT_GE(r.p().pvars.size(), ppk::kBlock);
    EXPECT_EQ(r.p().state, 1);
    ASSERT_TRUE(r.chute());
    const MobyRecord& c = r.moby(*r.chute());
    EXPECT_EQ(c.class_id, kDadurudeParachuteClass);
    EXPECT_EQ(c.state, 0);
    EXPECT_GE(c.pvars.size(), dadurude_parachute_pvar::kBlock);
    // The link back uses the same row plus one, so the parachute holds 3 for the pickup in row 2.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, *r.chute(), dadurude_parachute_pvar::kPickup), kPpkPickup + 1);
    EXPECT_EQ(c.spawn_mark, 255);
    EXPECT_EQ(c.activation_distance, 255);
    EXPECT_EQ(c.always_active, 1);
    EXPECT_EQ(c.template_byte, 0);
    EXPECT_EQ(c.position, r.p().position);
    EXPECT_EQ(c.rotation, r.p().rotation);
    // Without animation data the joint is the parachute's position: the
    // pickup hangs at the anchor, no offset.
    EXPECT_EQ(r.vec(ppk::kAnchor), r.p().position);
    EXPECT_EQ(r.vec(ppk::kOffset), Ps2Vec{});
    EXPECT_EQ(ppk_h(pvar_read_word(r.ctx.table, kPpkPickup, ppk::kPhase)), 0.0f);

    // A link just past the table names no parachute: a new one is opened.
    PpkRig past;
    past.tick();
    past.p().state = 1;
    const uint64_t old = *past.chute();
    // Keeps the old parachute's row occupied, so the replacement has to land in another row.
    past.moby(old).state = 1;
    // Valid links run from 1 to the table size. Size plus one decodes to a row equal to the size,
    // the first one outside the table.
    pvar_write_u32(past.ctx.table, kPpkPickup, ppk::kChute, static_cast<uint32_t>(past.ctx.table.size() + 1));
    past.tick();
    ASSERT_TRUE(past.chute());
    EXPECT_LT(*past.chute(), past.ctx.table.size());
    EXPECT_NE(*past.chute(), old);
    EXPECT_EQ(past.moby(*past.chute()).class_id, kDadurudeParachuteClass);

    // With animation data the parachute starts its sequence 2 at frame 13.
    PpkRig anim;
    // Set before the first tick, because the sequence is chosen when the parachute is made.
    anim.animated(kDadurudeParachuteClass, 5, 20);
    anim.tick();
    ASSERT_TRUE(anim.chute());
    EXPECT_EQ(anim.moby(*anim.chute()).anim.target_sequence, 2);
    EXPECT_EQ(anim.moby(*anim.chute()).anim.next_frame, 13);

    // No free slot: no parachute, and a new try at the next attach.
    PpkRig full;
    // Occupies each free or removed row, so that the spawn finds no slot. The pickup must still go
    // on to state 1.
    for (MobyRecord& m : full.ctx.table.records)
        if (m.state == moby_state::kFree || m.state == moby_state::kRemoved) m.state = 1;
    full.tick();
    EXPECT_EQ(full.p().state, 1);
    EXPECT_FALSE(full.chute());
    const Ps2Vec at = full.p().position;
    // The second try finds no slot either. The pickup moves all the same, by about 0.1 * 0.9 =
    // 0.09 along x, and the anchor is expected at the place it has moved to.
    full.tick();
    EXPECT_EQ(full.vec(ppk::kAnchor), full.p().position) << "anchored where it is";
    EXPECT_EQ(full.vec(ppk::kOffset), Ps2Vec{});
    EXPECT_NE(full.p().position, at) << "drifting without one";
}

TEST(DadurudeParachutePickups, SinksUntilTheParachuteIsOpen) {
    PpkRig r;
    // Four different components, so that an axis left out or mixed up shows in the comparison.
    r.set_velocity(0.5f, -0.2f, 0.1f, 0.3f);
    r.tick();
    // A plain model of the opening's velocity and drift.
    float vx = 0.5f, vy = -0.2f, vz = 0.1f, vw = 0.3f;
    // The first tick opens the parachute without moving the pickup sideways, so x and y start from
    // 400. Height and w are read back after that tick.
    float x = 400, y = 400, z = ppk_h(r.p().position.z), w = ppk_h(r.p().position.w);
    for (int n = 0; n < 3; ++n) {
        r.tick();
        // The slowing comes before gravity, and the order shows in the result: 0.1 * 0.9 -
        // 0.0027222 gives 0.0872778, while the other way round would give about 0.08755. Gravity
        // acts on z alone, and w is slowed like the rest.
        vx *= 0.9f, vy *= 0.9f, vz *= 0.9f, vw *= 0.9f;
        vz -= kPpkGravity;
        x += vx, y += vy, z += vz, w += vw;
        EXPECT_EQ(r.p().state, 1);
        // The comparison is exact, so the model has to make the same float operations in the same
        // order as the update.
        EXPECT_EQ(ppk_h(r.p().position.x), x);
        EXPECT_EQ(ppk_h(r.p().position.y), y);
        EXPECT_EQ(ppk_h(r.p().position.z), z);
        EXPECT_EQ(ppk_h(r.vec(ppk::kVelocity).w), vw);
    }
    // Open: one more step, then the velocity slowed by 0.8 and state 2.
    r.moby(*r.chute()).anim.current_sequence = 1;
    // This tick still makes the whole opening step before the extra slowing. For x that is 0.5 *
    // 0.9^4 = 0.32805, then times 0.8, about 0.26244.
    r.tick();
    vx *= 0.9f, vz *= 0.9f;
    vz -= kPpkGravity;
    EXPECT_EQ(r.p().state, 2);
    EXPECT_EQ(ppk_h(r.vec(ppk::kVelocity).x), vx * 0.8f);
    EXPECT_EQ(ppk_h(r.vec(ppk::kVelocity).z), vz * 0.8f);
    // The parachute glued to the pickup.
    EXPECT_EQ(r.moby(*r.chute()).position, r.p().position);
}

// Each case hangs a pickup, stops it and runs one tick. The rocking must happen in every case, the
// pull only when the ship is nearer than 40, flown, and active, with the pickup visible.
TEST(DadurudeParachutePickups, RocksAndIsDrawnTowardTheShip) {
    struct Case {
        const char* what;
        float gap;  // the ship along +x, at the pickup's height
        bool fly, visible;
        uint64_t active;
        bool pulled;
    };
    // The first case meets every condition, and the later ones change one thing each. The last
    // shows that any nonzero active value counts, not just 1.
    const Case cases[] = {
        {"at 39, flying", 39.0f, true, true, 1, true},
        {"at 40", 40.0f, true, true, 1, false},
        {"not flying", 39.0f, false, true, 1, false},
        {"hidden", 39.0f, true, false, 1, false},
        {"the block active as 2", 39.0f, true, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PpkRig r;
        r.hanging();
        // The opening leaves some velocity behind. With it cleared, what is read after the tick is
        // the pull and one tick of gravity and nothing else.
        r.set_velocity(0.0f, 0.0f, 0.0f);
        r.place(kPpkPickup, 400, 400, 300);
        r.p().always_active = c.visible ? 1 : 0;
        r.game().ship_status.active = c.active;
        // Read back rather than assumed, so that the gap to the ship is measured from where the
        // pickup really stands.
        const float x0 = ppk_h(r.p().position.x), z0 = ppk_h(r.p().position.z);
        r.ship_at(x0 + c.gap, 400, z0);
        r.moby(test::kDadShipRow).position.w = ppk_w(5.0f);
        if (c.fly) r.fly();
        const float heading = ppk_h(r.p().rotation.z);
        const float phase = ppk_h(pvar_read_word(r.ctx.table, kPpkPickup, ppk::kPhase));
        const float pw = ppk_h(r.p().position.w);
        r.tick();
        EXPECT_EQ(r.p().state, 2);
        EXPECT_FLOAT_EQ(ppk_h(r.p().rotation.z) - heading, 0.00058177643f);
        // The phase is advanced first and the tilt taken from the new value, as cos(phase) *
        // 0.7853982, an eighth of a turn at most either way. At this step a full swing takes about
        // 240 ticks. The slow turn about z is added separately.
        const float ph = phase + 0.026179941f;
        EXPECT_FLOAT_EQ(ppk_h(pvar_read_word(r.ctx.table, kPpkPickup, ppk::kPhase)), ph);
        EXPECT_FLOAT_EQ(ppk_h(r.p().rotation.y), std::cos(ph) * 0.7853982f);
        const Ps2Vec v = r.vec(ppk::kVelocity);
        // The pull weakens with the square root of the distance: at 39 it is 0.8 / 6.245, about
        // 0.128.
        const float pull = c.pulled ? 0.8f / std::sqrt(c.gap) : 0.0f;
        EXPECT_NEAR(ppk_h(v.x), pull, 1e-6f);
        // The ship is at the pickup's own height, so the pull adds nothing to z.
        EXPECT_NEAR(ppk_h(v.z), -kPpkGravity, 1e-6f);
        // The w velocity is the whole difference between the two w values, not scaled by distance
        // as x is.
        EXPECT_EQ(ppk_h(v.w), c.pulled ? 5.0f - pw : 0.0f);
    }
}

TEST(DadurudeParachutePickups, CollectedAndRefilled) {
    struct Case {
        const char* what;
        uint16_t cls;
        float dx, dy, dz;  // the ship from the pickup
        bool fly, solid_ship;
        uint8_t missiles, limit;
        float health;
        uint64_t active;
        bool collected;
        uint8_t want_missiles;
        float want_health;
        // The expected sound number, or -1 when no event may be sent.
        int event;
    };
    // A missile pickup adds 5 and a health pickup a quarter of the maximum: 40 + 200 / 4 = 90.
    // Both are then capped, so 18 + 5 gives 20 and 190 + 50 gives 200. The missile sum is cut to a
    // byte before the cap: 253 + 5 = 258 becomes 2, which is under the limit of 255 and stays. The
    // distance limit is strict, since 3.9 collects and 4.0 does not. With the block inactive the
    // refill still happens, but without an event.
    const Case cases[] = {
        {"touched, not flying", kParachuteMissilePickupClass, 1.2f, 0, 0, false, true, 10, 20, 40, 1, true, 15, 40, 4},
        {"touched at the probe's edge", kParachuteMissilePickupClass, 1.545f, 0, 0, false, true, 10, 20, 40, 1, true, 15, 40, 4},
        {"just clear of the probe", kParachuteMissilePickupClass, 1.555f, 0, 0, false, true, 10, 20, 40, 1, false, 10, 40, -1},
        {"within 4", kParachuteMissilePickupClass, 3.9f, 0, 0, true, false, 10, 20, 40, 1, true, 15, 40, 4},
        {"at 4: not yet", kParachuteMissilePickupClass, 4.0f, 0, 0, true, false, 10, 20, 40, 1, false, 10, 40, -1},
        {"far above, over it", kParachuteMissilePickupClass, 1.0f, 0, 30, true, false, 10, 20, 40, 1, true, 15, 40, 4},
        {"within 4, not flying", kParachuteMissilePickupClass, 3.0f, 0, 0, false, false, 10, 20, 40, 1, false, 10, 40, -1},
        {"missiles capped", kParachuteMissilePickupClass, 3.0f, 0, 0, true, false, 18, 20, 40, 1, true, 20, 40, 4},
        {"missiles wrap as a byte", kParachuteMissilePickupClass, 3.0f, 0, 0, true, false, 253, 255, 40, 1, true, 2, 40, 4},
        {"a quarter of the health", kParachuteHealthPickupClass, 3.0f, 0, 0, true, false, 10, 20, 40, 1, true, 10, 90, 5},
        {"health capped", kParachuteHealthPickupClass, 3.0f, 0, 0, true, false, 10, 20, 190, 1, true, 10, 200, 5},
        {"touched, no block: no event", kParachuteHealthPickupClass, 1.2f, 0, 0, false, true, 10, 20, 40, 0, true, 10, 90, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PpkRig r(c.cls);
        r.hanging();
        ShipStatus& s = r.game().ship_status;
        // Set after the pickup hangs, so the opening ticks run with the rig's own values and the
        // case applies to the measured tick alone.
        s.bytes[kShipMissiles] = c.missiles;
        s.bytes[kShipMissileLimit] = c.limit;
        s.health = c.health;
        s.active = c.active;
        r.set_velocity(0, 0, 0);
        // Collected before it moves: the tests measure from where it is.
        const float x0 = ppk_h(r.p().position.x), y0 = ppk_h(r.p().position.y), z0 = ppk_h(r.p().position.z);
        if (c.solid_ship) {
            r.ship_at(x0 + c.dx, y0 + c.dy, z0 + c.dz);
        } else {
            r.place(test::kDadShipRow, x0 + c.dx, y0 + c.dy, z0 + c.dz);
        }
        if (c.fly) r.fly();
        // Read before the tick, because the checks after the collection still need the row.
        const uint64_t chute = *r.chute();
        // Both marks start at 1, so the zeros expected later can only come from the collection.
        r.p().kept_in_grid = 1;
        r.moby(chute).kept_in_grid = 1;
        // Drops events from the opening, so the count below belongs to this tick.
        r.game().moby_events.clear();
        r.tick();
        EXPECT_EQ(r.p().state, c.collected ? 5 : 2) << "collected (4), then done in the same tick";
        EXPECT_EQ(s.bytes[kShipMissiles], c.want_missiles);
        EXPECT_EQ(s.health, c.want_health);
        ASSERT_EQ(r.game().moby_events.size(), c.event < 0 ? 0u : 1u);
        if (c.event >= 0) {
            EXPECT_EQ(r.game().moby_events[0].sound, c.event);
            // The event is sent from the ship's row, not from the pickup's.
            EXPECT_EQ(r.game().moby_events[0].slot, test::kDadShipRow);
        }
        if (!c.collected) continue;
        EXPECT_EQ(r.p().kept_in_grid, 0);
        EXPECT_EQ(r.moby(chute).kept_in_grid, 0);
        r.tick();
        EXPECT_TRUE(moby_state::is_removed(r.p().state));
    }
}

TEST(DadurudeParachutePickups, PopsOnAnythingElse) {
    // The level: the arena floor at z 8 (the bounds would take it below 20).
    PpkRig floor;
    floor.hanging();
    floor.place(kPpkPickup, 120, 120, 8.3f);
    // Clears the counts, so that only particles made by the pop are counted.
    floor.game().particle_types = {};
    floor.tick();
    EXPECT_EQ(floor.p().state, 5) << "popped in the same tick";
    // The pop: three sparks (type 15), five embers (type 8) and fire (type
    // 11); no shells, glow or debris.
    for (const auto& [type, count] : floor.game().particle_types.counts) {
        SCOPED_TRACE(::testing::Message() << "type " << int(type));
        if (type == 15) EXPECT_EQ(count, 3u);
        else if (type == 8) EXPECT_EQ(count, 5u);
        else EXPECT_EQ(type, 11);
    }
    // The loop above looks only at types that turned up and would pass on an empty list, so this
    // makes sure that the sparks were there.
    EXPECT_EQ(floor.game().particle_types.counts.count(15), 1u);
    for (const MobyRecord& m : floor.ctx.table.records) EXPECT_NE(m.class_id, 122) << "no debris";
    floor.tick();
    EXPECT_TRUE(moby_state::is_removed(floor.p().state)) << "gone in the next";
    // Another class's moby.
    PpkRig other;
    other.hanging();
    other.fly();
    const float x0 = ppk_h(other.p().position.x), z0 = ppk_h(other.p().position.z);
    other.place(kPpkOther, x0 + 1.2f, 400, z0);
    other.solid(kPpkOther, 1.0f);
    // The flown ship at 3 is near enough to collect by distance, yet the contact with the other
    // moby at 1.2 decides. The missile count staying at 10 confirms it.
    other.ship_at(x0 + 3.0f, 400, z0);
    other.tick();
    EXPECT_EQ(other.p().state, 5) << "popped, not collected";
    EXPECT_EQ(other.game().ship_status.bytes[kShipMissiles], 10);
}

TEST(DadurudeParachutePickups, FallsFreeAndKeepsInBounds) {
    PpkRig r;
    r.tick();
    // The fall is entered by hand here; in play the parachute sets this state when it is shot
    // down.
    r.p().state = 3;
    r.set_velocity(0.5f, 0.25f, -1.0f, 0.0f);
    const float z0 = ppk_h(r.p().position.z);
    r.tick();
    EXPECT_EQ(ppk_h(r.p().position.z), z0 + (-1.0f - kPpkGravity));
    // The full 0.5 is added: unlike the opening, the free fall does not slow the sideways
    // velocity.
    EXPECT_EQ(ppk_h(r.p().position.x), 400.5f);
    struct Case {
        float x, y, z;
        float wx, wy, wz;
        bool gone;
    };
    // Positions outside the bounds are brought back, x from 10 to 20, and y or z from 2000 to
    // 1003. Being too low is different: at 19 the pickup is removed instead of lifted.
    const Case cases[] = {
        {10, 2000, 500, 20, 1003, 500, false},
        {500, 500, 2000, 500, 500, 1003, false},
        {500, 500, 19.0f, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        PpkRig b;
        b.tick();
        b.p().state = 3;
        b.set_velocity(0, 0, 0);
        // Raised by one tick of gravity, so that the fall ends at the height the case names. At
        // 2000 a float cannot hold that sum exactly, hence the tolerance on z.
        b.place(kPpkPickup, c.x, c.y, c.z + kPpkGravity);
        b.tick();
        if (c.gone) {
            EXPECT_TRUE(moby_state::is_removed(b.p().state));
            continue;
        }
        EXPECT_EQ(ppk_h(b.p().position.x), c.wx);
        EXPECT_EQ(ppk_h(b.p().position.y), c.wy);
        EXPECT_NEAR(ppk_h(b.p().position.z), c.wz, 1e-3f);
    }
}

TEST(DadurudeParachutePickups, IsTheRowOfItsRecord) {
    // The routine and the row name are looked up by the same index, so moving one table without
    // the other fails here.
    EXPECT_EQ(unit_routines()[600], &vuduza_shots_pickups_update);
    EXPECT_EQ(kUnitRows[600].name, "1218 pickups");
}

// A health pickup drifting down under its parachute while the flown ship
// closes in from below and beside it.
struct PpkRun {
    PpkRig rig{kParachuteHealthPickupClass};
    PpkRun() {
        rig.fly();
        rig.set_velocity(0.05f, 0.02f, 0.0f);
    }
    void tick(uint64_t t) {
        // The first tick made the parachute. Marking it open at tick 6 lets the run cover several
        // opening steps before the pickup hangs.
        if (t == 6 && rig.chute()) rig.moby(*rig.chute()).anim.current_sequence = 1;
        const float k = static_cast<float>(t);
        // The ship's place depends on the tick number alone: x starts at 460 and falls by 0.4 a
        // tick, passing 400 at tick 150.
        rig.ship_at(400.0f + 60.0f - 0.4f * k, 400, 290);
        // A removed pickup is not updated again, though the ship keeps moving.
        if (!moby_state::is_removed(rig.p().state)) rig.tick();
    }
};

// Covers the pickup, its parachute while linked, the ship's status and the event count. The ship's
// position is left out, as it follows from the tick number.
void ppk_digest(Digest& d, const std::unique_ptr<PpkRun>& r) {
    const MobyRecord& m = r->rig.p();
    d.add(m.state, m.kept_in_grid, m.position, m.rotation, m.pvars);
    if (const std::optional<uint64_t> c = r->rig.chute()) d.add(r->rig.moby(*c).position, r->rig.moby(*c).state);
    const ShipStatus& s = r->rig.game().ship_status;
    d.add(s.health, s.bytes, r->rig.game().moby_events.size());
}

// Adding or dropping a field in ppk_digest changes these values just as a change in behaviour
// does.
const test::GoldenDigests kPpkGoldens[] = {
    {"ParachutePickup", 200, 0xc674983674b114ff,
     {0xf4c95212ea35d9d0, 0xd8be5f1a3e227610, 0x4b707403ad00651b, 0x4b707403ad00651b, 0x4b707403ad00651b}},
};

TEST(DadurudeParachutePickupsHeadless, DriftsToTheShipRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PpkRun>(); };
    const auto tick = [](std::unique_ptr<PpkRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, ppk_digest, 200);
    // A second run from a fresh build must agree tick for tick, which catches state carried over
    // between runs.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, ppk_digest, 200)));
    EXPECT_TRUE(test::matches_golden(kPpkGoldens, "ParachutePickup", digests));
    PpkRun end;
    for (uint64_t t = 0; t < 200; ++t) end.tick(t);
    EXPECT_TRUE(moby_state::is_removed(end.rig.p().state));
    // One refill gives 40 + 50 = 90; a second one would show as 140.
    EXPECT_EQ(end.rig.game().ship_status.health, 90.0f) << "collected once";
}

}  // namespace
}  // namespace qz::game
