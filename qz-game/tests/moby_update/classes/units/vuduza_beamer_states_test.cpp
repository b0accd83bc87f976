// The vuduza beamer's states on the unit arena: the set-up's paths and
// removal, two hits of 1.0 kill (the knock-back with and without the mark),
// the alert's longer range, the region-bound search while waiting, the
// rival that stands nearer, the path walk that never stops on a point, the
// fourth beamer that waits for a slot, a burst of exactly four loops, a ray
// on the hero that ends the beam at once, the death burst's pieces; and a
// headless run of the manager and two beamers through the moby run's units,
// pinned.
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza_beamer.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza_beams.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace bp = beamer_pvar;
namespace bs = beamer_state;

// Drives the beamer's update function directly on a small test arena and reads back its state,
// pvars, beam slot and damage records. The arena fixture holds the hero, up to four beamers and
// the beam manager; its tick runs one update and then one animation step. A beamer begins in state
// 0, so the first tick is usually spent on the set-up, and tests place the hero, a hit or a
// position after it, because the set-up writes several of those fields. Tests about the beam
// itself also need the manager's row. The headless run at the end plays a longer scene twice and
// compares both runs and pinned digests.
constexpr uint64_t kA = 1, kB = 2, kC = 3, kD = 4, kManagerRow = 5;
constexpr float kHeight = 8.5f;  // above the arena's floor, so the level rays run free

struct BeamerArena : test::UnitArena {
    BeamerArena() : UnitArena(6) {
        animated(kBeamerClass, 13, 6);
        // The beamer rows begin as removed, so a test with one beamer has no idle neighbours;
        // beamer() brings a row to life by writing state 0.
        for (uint64_t r : {kA, kB, kC, kD}) moby(r).state = moby_state::kRemovedStatic;
        // Parks the hero about 212 away from a beamer at (150, 150) and outside the territory
        // square, so a set-up tick can't start a search or a burst before the test moves the hero.
        hero_at(300, 300);
    }
    // A beamer at the point: no region, path or rival unless given.
    void beamer(uint64_t row, float x, float y, int32_t path = -1, int32_t region = -1, int32_t rival = -1) {
        MobyRecord& m = moby(row);
        m.class_id = kBeamerClass;
        m.state = 0;
        // Clearing the block must come before the pvar writes below, which would otherwise be
        // wiped. State 0 with a zeroed block makes the next update run the set-up.
        m.pvars.assign(bp::kBlock, 0);
        place(row, x, y, kHeight);
        m.position.w = ch::w(1.0f);
        solid(row, 0.5f);
        pvar_write_u32(ctx.table, row, bp::kRegion, wrapping_cast<uint32_t>(region));
        pvar_write_u32(ctx.table, row, bp::kPath, wrapping_cast<uint32_t>(path));
        // A missing rival has to be written as -1: the zeroed block would name row 0, which is a
        // valid rival.
        pvar_write_u32(ctx.table, row, bp::kRival, wrapping_cast<uint32_t>(rival));
    }
    void manager() {
        MobyRecord& m = moby(kManagerRow);
        m.class_id = kBeamManagerClass;
        m.state = 0;
        m.pvars.assign(8, 0);
    }
    // The update, then the animation step of the moby run.
    void tick(uint64_t row) {
        // The update may remove the beamer, so the state is read again after it and the animation
        // step is left out for a removed row.
        vuduza_beamer_update(ctx, row);
        if (moby(row).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, row);
    }
    void ticks(uint64_t row, int n) {
        for (int i = 0; i < n; ++i) tick(row);
    }
    uint8_t state(uint64_t row) { return moby(row).state; }
    float pf(uint64_t row, uint64_t at) { return ch::pvar_f32(ctx.table, row, at); }
    int32_t pi(uint64_t row, uint64_t at) { return ch::pvar_i32(ctx.table, row, at); }
    // Ticks until the state is reached; false when it never was.
    bool until(uint64_t row, uint8_t s, int most = 600) {
        // Takes no tick when the state is already reached. The check after the loop also counts a
        // state reached on the very last tick.
        for (int i = 0; i < most && state(row) != s; ++i) tick(row);
        return state(row) == s;
    }
    // The hero's moby standing solid at the point.
    void solid_hero(float x, float y) {
        // The height is passed so that the hero stands level with the beamers, where their rays
        // run; solid() then gives the rays something to meet.
        hero_at(x, y, kHeight);
        solid(ctx.hero_slot, 1.0f);
    }
};

TEST(VuduzaBeamerStates, TheSetUpFollowsThePathAndRegion) {
    struct Case {
        const char* what;
        int32_t path, region;
        uint8_t state;  // 253: removed
        float x;        // after the set-up
    };
    // The last column tells whether the set-up moved the beamer: 150 is where it was placed, 100
    // is the x of the path's first point. Only the two cases that end waiting are moved.
    const Case cases[] = {
        {"no path: guards", -1, -1, bs::kGuard, 150},
        {"a path past the table: guards", 7, 0, bs::kGuard, 150},
        {"a path and no region: removed", test::kUnitEntryPath, -1, moby_state::kRemovedStatic, 150},
        {"a path and a region: waits at its first point", test::kUnitEntryPath, test::kUnitTerritory,
         bs::kWaitAtStart, 100},
        {"a region of -2 is a region too", test::kUnitEntryPath, -2, bs::kWaitAtStart, 100},
    };
    for (const Case& c : cases) {
        BeamerArena r;
        r.beamer(kA, 150, 150, c.path, c.region);
        vuduza_beamer_update(r.ctx, kA);
        // A removed beamer may carry 253 or a higher state, so that case takes the whole range,
        // while the other cases must match exactly.
        EXPECT_EQ(r.state(kA) == c.state || (c.state == 253 && r.state(kA) >= 253), true) << c.what;
        EXPECT_EQ(ch::f(r.moby(kA).position.x), c.x) << c.what;
        if (c.state >= 253) continue;
        EXPECT_EQ(r.pf(kA, bp::kHealth), 2.0f) << c.what;
        // The next point to walk to is 1 for guards as well as for beamers on a path: point 0 is
        // where a waiting beamer already stands.
        EXPECT_EQ(r.pi(kA, bp::kPathPoint), 1) << c.what;
        // Home keeps the place where the beamer was put, x = 150, even in the cases where the
        // set-up moves it to x = 100.
        EXPECT_EQ(ch::f(pvar_read_vec4(r.ctx.table, kA, bp::kHome).x), 150.0f) << c.what;
        EXPECT_EQ(r.moby(kA).anim.target_sequence, 1) << c.what;
        EXPECT_EQ(r.moby(kA).pvars[88], 14) << c.what;
        EXPECT_EQ(r.moby(kA).pvars[90], 8) << c.what;
    }
    // The side of the firing offset is bit 16 of the set-up's draw.
    for (bool side : {false, true}) {
        BeamerArena r;
        r.beamer(kA, 150, 150);
        // Looks for the smallest seed whose first draw has the wanted bit. This relies on the side
        // being taken from the first draw of the set-up; another draw placed before it would shift
        // the result.
        uint32_t seed = 1;
        while (rand_bit16(rand_step(seed)) != side) ++seed;
        r.ctx.seed = seed;
        vuduza_beamer_update(r.ctx, kA);
        EXPECT_EQ((r.moby(kA).flags & 0x8000u) != 0, side);
    }
}

TEST(VuduzaBeamerStates, TwoHitsOfOneKill) {
    struct Case {
        const char* what;
        bool marked;
        float dx, dz;
        float first_h, first_v, last_h, last_v;
    };
    // The mark multiplies the horizontal push by 3 and the vertical push by 2, on both hits: the
    // first hit goes from about 0.058 to 0.175 and from about 0.079 to 0.158. The products stay in
    // float because the comparison below is exact.
    const Case cases[] = {
        {"unmarked", false, 3.0f, 2.0f, 0.058333334f, 0.079166673f, 0.16666667f, 0.15833335f},
        {"marked", true, 3.0f, 2.0f, 0.058333334f * 3.0f, 0.079166673f * 2.0f, 0.16666667f * 3.0f,
         0.15833335f * 2.0f},
    };
    for (const Case& c : cases) {
        BeamerArena r;
        r.beamer(kA, 150, 150);
        // The set-up tick gives the beamer its health of 2.0, so it must run before the hit. The
        // first hit then leaves 1.0 and the second leaves 0.
        r.tick(kA);
        ASSERT_EQ(r.state(kA), bs::kGuard) << c.what;
        r.hit(kA, 1.0f, c.marked, c.dx, c.dz);
        r.tick(kA);
        EXPECT_EQ(r.state(kA), bs::kHitReaction) << c.what;
        EXPECT_EQ(r.pf(kA, bp::kHealth), 1.0f) << c.what;
        EXPECT_EQ(r.pf(kA, 136), c.first_h) << c.what;
        EXPECT_EQ(r.pf(kA, 140), c.first_v) << c.what;
        EXPECT_EQ(r.moby(kA).pvars[103], 250) << c.what;
        EXPECT_EQ(r.pf(kA, 192), -1.0f) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kA, 148), 9u) << c.what;
        // 255 means that no damage is pending: the update has consumed the hit, so the next tick
        // doesn't count it again.
        EXPECT_EQ(r.moby(kA).damage_slot, 255) << c.what;
        ASSERT_TRUE(r.until(kA, bs::kGuard)) << c.what << ": the reaction ends";
        EXPECT_EQ(r.moby(kA).anim.target_sequence, 1) << c.what;
        // The reaction's cooldown (at 32 + 28) lets the next hit from the same source in.
        for (int i = 0; i < 600 && pvar_read_u16(r.ctx.table, kA, 60) != 0; ++i) r.tick(kA);
        r.hit(kA, 1.0f, c.marked, c.dx, c.dz);
        r.tick(kA);
        EXPECT_EQ(r.state(kA), bs::kDying) << c.what;
        EXPECT_EQ(r.pf(kA, bp::kHealth), 0.0f) << c.what;
        EXPECT_EQ(r.pf(kA, 136), c.last_h) << c.what;
        EXPECT_EQ(r.pf(kA, 140), c.last_v) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kA, 148), 41u) << c.what;
        EXPECT_EQ(r.pf(kA, 192), 7.0f) << c.what;
        EXPECT_EQ(r.pf(kA, 196), 16.0f) << c.what;
        EXPECT_EQ(r.moby(kA).pvars[103], 120) << c.what;
        EXPECT_EQ(r.moby(kA).kept_in_grid, 0) << c.what;
        EXPECT_EQ(r.moby(kA).flags & moby_flag::kCollected, 0) << c.what;
        // A dying beamer takes no further hit.
        r.hit(kA, 1.0f, false);
        r.tick(kA);
        EXPECT_EQ(r.pf(kA, bp::kHealth), 0.0f) << c.what;
    }
}

TEST(VuduzaBeamerStates, TheDeathBurstLeavesThreePiecesAndTheBeamerGoes) {
    BeamerArena r;
    r.beamer(kA, 150, 150);
    r.tick(kA);
    // Lowers the health from 2.0 to 1.0 so that a single hit kills, without waiting for the
    // reaction and its cooldown first.
    pvar_write_f32(r.ctx.table, kA, bp::kHealth, ch::w(1.0f));
    r.hit(kA, 1.0f, false);
    r.tick(kA);
    ASSERT_EQ(r.state(kA), bs::kDying);
    // Cleared only once the beamer is dying, so sounds from the hit itself don't count and the
    // check below sees only what comes between here and the removal.
    r.ctx.game.moby_events.clear();
    for (int i = 0; i < 600 && r.state(kA) == bs::kDying; ++i) r.tick(kA);
    EXPECT_GE(r.state(kA), moby_state::kRemovedStatic);
    // The burst's explosion is a silent one: no sound event of the beamer.
    EXPECT_TRUE(std::none_of(r.ctx.game.moby_events.begin(), r.ctx.game.moby_events.end(),
                             [](const MobyEvent& e) { return e.slot == kA; }));
    std::vector<uint16_t> pieces;
    for (const MobyRecord& m : r.ctx.table.records)
        if (m.state < moby_state::kRemovedStatic && (m.class_id == 1933 || m.class_id == 1934 || m.class_id == 1935))
            pieces.push_back(m.class_id);
    // The list is built in row order and compared whole, so a missing piece, a second copy of one
    // or a different order of rows fails.
    EXPECT_EQ(pieces, (std::vector<uint16_t>{1933, 1934, 1935}));
    EXPECT_TRUE(std::any_of(r.ctx.table.records.begin(), r.ctx.table.records.end(), [](const MobyRecord& m) {
        return m.class_id == kBeamerDebrisClass && m.state < moby_state::kRemovedStatic;
    }));
}

TEST(VuduzaBeamerStates, RangesFollowTheAlertAndTheWait) {
    // The territory square spans 96..124; the hero stands at (hero_x, 110).
    struct Case {
        const char* what;
        bool waiting, alerted;
        float x, hero_x;
        uint32_t kind;
    };
    // The guard cases bracket the limits: between 23 and 25 without the alert, between 36 and 38
    // with it. For a waiting beamer distance doesn't decide: 65 away at x = 120 is found, 10 away
    // at x = 140 is not, because the square ends at 124.
    const Case cases[] = {
        {"guard, 23 away", false, false, 150, 173, 0},
        {"guard, 25 away", false, false, 150, 175, kNoTarget},
        {"guard alerted, 36 away", false, true, 150, 186, 0},
        {"guard alerted, 38 away", false, true, 150, 188, kNoTarget},
        {"waiting, 60 away in the region", true, false, 60, 120, 0},
        {"waiting, 65 away in the region: the hero is not held to the range", true, false, 55, 120, 0},
        {"waiting, 10 away outside the region", true, false, 130, 140, kNoTarget},
    };
    for (const Case& c : cases) {
        BeamerArena r;
        if (c.waiting) r.beamer(kA, 150, 150, test::kUnitEntryPath, test::kUnitTerritory);
        else r.beamer(kA, 150, 150);
        r.tick(kA);
        ASSERT_EQ(r.state(kA), c.waiting ? bs::kWaitAtStart : bs::kGuard) << c.what;
        // Moved only after the set-up, which would put a waiting beamer back on its path's first
        // point. Both stand at y = 110, so the distance in the plane is just the difference in x,
        // such as 173 - 150 = 23.
        r.moby(kA).position = ch::point(c.x, 110, kHeight, 1);
        if (c.alerted) pvar_write_u32(r.ctx.table, kA, bp::kAlerted, 1);
        r.hero_at(c.hero_x, 110);
        // Three different values other than zero, so a rotation that was really copied can't be
        // mistaken for a cleared field.
        r.moby(r.ctx.hero_slot).rotation = ch::point(0.25f, 0.5f, 1.5f, 0);
        vuduza_beamer_update(r.ctx, kA);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kA, bp::kTargetKind), c.kind) << c.what;
        // The search's four vectors as found: position, rotation, head and look points.
        const bool in_reach = !(c.waiting && c.kind == kNoTarget);
        // A guard fills these vectors even when the hero is too far to be a target, as at 25 away,
        // so kNoTarget alone doesn't mean they are empty. They are left unchecked only for the
        // waiting beamer whose hero is outside the region.
        if (in_reach) {
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, kA, bp::kTarget + 16), r.moby(r.ctx.hero_slot).rotation) << c.what;
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, kA, bp::kTarget + 32), r.ctx.hero.head_point) << c.what;
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, kA, bp::kTarget + 48), r.ctx.hero.look_point) << c.what;
        }
        // Found or not, the hero is the one to face.
        EXPECT_EQ(r.pi(kA, bp::kTargetRef), int32_t(r.ctx.hero_slot) + 1) << c.what;
        EXPECT_EQ(ch::f(pvar_read_vec4(r.ctx.table, kA, bp::kTarget).x), c.hero_x) << c.what;
        if (c.waiting) {
            EXPECT_EQ(r.state(kA), c.kind == 0 ? bs::kWalk : bs::kWaitAtStart) << c.what;
        }
        // The alert flag works once: the same update that searches with the longer range also
        // clears the flag and starts the timer. The timer is held to bounds, 179 to 299, and not
        // to one value.
        if (c.alerted) {
            const uint16_t t = pvar_read_u16(r.ctx.table, kA, bp::kAlertTimer);
            EXPECT_GE(t, 179) << c.what;
            EXPECT_LE(t, 299) << c.what;
            EXPECT_EQ(r.pi(kA, bp::kAlerted), 0) << c.what;
        }
    }
}

TEST(VuduzaBeamerStates, TheAlertTimerCountsDownAndEnds) {
    BeamerArena r;
    r.beamer(kA, 150, 150);
    r.tick(kA);
    pvar_write_u16(r.ctx.table, kA, bp::kAlertTimer, 3);
    // Starting from 3, the fourth update finds the timer already at 0 and must leave it there; a
    // plain decrement of the unsigned 16-bit value would wrap to 65535 and keep the alert going.
    const uint16_t expected[] = {2, 1, 0, 0};
    for (uint16_t e : expected) {
        vuduza_beamer_update(r.ctx, kA);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kA, bp::kAlertTimer), e);
    }
}

TEST(VuduzaBeamerStates, ANearerRivalBecomesTheTarget) {
    struct Case {
        const char* what;
        float rival_x;
        uint8_t rival_state;
        int32_t rival;
        int32_t ref;  // 0: the hero's + 1
        int32_t kept_rival;
        uint32_t kind;
    };
    // The beamer is at x = 150 and the hero at 170, so 20 away: a rival at 160 is nearer, one at
    // 200 is not. A rival that is merely farther stays recorded, while one that is removed or has
    // a row past the table is forgotten as -1.
    const Case cases[] = {
        {"nearer than the hero", 160, 0, int32_t(kB), int32_t(kB) + 1, int32_t(kB), 1},
        {"farther than the hero", 200, 0, int32_t(kB), 0, int32_t(kB), 0},
        {"despawned", 160, moby_state::kRemovedStatic, int32_t(kB), 0, -1, 0},
        {"freed for reuse", 160, moby_state::kRemoved, int32_t(kB), 0, -1, 0},
        {"past the table", 160, 0, 1000, 0, -1, 0},
    };
    for (const Case& c : cases) {
        BeamerArena r;
        r.beamer(kA, 150, 150, -1, -1, c.rival);
        r.place(kB, c.rival_x, 150, kHeight);
        r.moby(kB).state = c.rival_state;
        r.moby(kB).class_id = 77;
        r.tick(kA);
        r.hero_at(170, 150);
        vuduza_beamer_update(r.ctx, kA);
        // The stored reference is the row plus one, so the hero in row 0 is kept as 1 and can't be
        // confused with a zeroed field.
        const int32_t ref = c.ref == 0 ? int32_t(r.ctx.hero_slot) + 1 : c.ref;
        EXPECT_EQ(r.pi(kA, bp::kTargetRef), ref) << c.what;
        EXPECT_EQ(r.pi(kA, bp::kRival), c.kept_rival) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kA, bp::kTargetKind), c.kind) << c.what;
        if (c.ref != 0) {
            EXPECT_EQ(ch::f(pvar_read_vec4(r.ctx.table, kA, bp::kTarget).x), c.rival_x) << c.what;
        }
    }
}

TEST(VuduzaBeamerStates, MobyZeroCanBeTheRival) {
    // A decoy 20 away is the search's find; the rival, moby 0 (the hero's
    // moby, 10 away), stands nearer and takes its place.
    BeamerArena r;
    r.beamer(kA, 150, 150, -1, -1, 0);
    r.tick(kA);
    r.hero_at(160, 150);
    r.moby(kB).class_id = 203;
    r.moby(kB).state = 3;
    r.place(kB, 150, 170, kHeight);
    vuduza_beamer_update(r.ctx, kA);
    ASSERT_EQ(r.ctx.hero_slot, 0u);
    EXPECT_EQ(r.pi(kA, bp::kTargetRef), 1);
    // The kind tells how the target was chosen, not who it is: the same hero moby gives 0 when the
    // search finds it and 1 here, where it is taken as the rival.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kA, bp::kTargetKind), 1u);
    EXPECT_EQ(ch::f(pvar_read_vec4(r.ctx.table, kA, bp::kTarget).x), 160.0f);
    // Row 0 must survive the check for a valid rival; a test for a positive row would drop it as
    // if it were -1.
    EXPECT_EQ(r.pi(kA, bp::kRival), 0);
}

// One walking step from a given point: past the path's end the point walked
// to is the origin; a point nearer than the squared distance can tell (the
// distance is 0) is reached with the whole difference, bit for bit.
TEST(VuduzaBeamerStates, AWalkStepPastTheEndHeadsForTheOriginAndATinyGapIsClosedWhole) {
    struct Case {
        const char* name;
        std::vector<std::array<float, 3>> path;
        int32_t path_point;
        std::array<float, 3> from;
        std::array<float, 3> want;  // the position after the step; NaN: only nearer the origin
    };
    const float kAny = std::nanf("");
    // In the first case index 1 is already past a path of one point. In the second the differences
    // are about 1e-30 to 2e-30, and their squares, near 1e-60, are below the smallest float, so
    // the squared distance becomes 0 and can't serve as a divisor for the direction.
    const Case cases[] = {
        {"one point, walked past it", {{150, 150, kHeight}}, 1, {120, 90, kHeight}, {kAny, kAny, kAny}},
        {"a tiny gap", {{50, 50, 0}, {2e-30f, -3e-30f, 4e-30f}}, 1, {1e-30f, -1e-30f, 2e-30f},
         {2e-30f, -3e-30f, 4e-30f}},
    };
    for (const Case& c : cases) {
        BeamerArena r;
        r.beamer(kA, c.from[0], c.from[1]);
        PathPoints pts;
        for (const auto& q : c.path) pts.push_back(ch::point(q[0], q[1], q[2], 1.0f));
        // The index is taken before the push, when the table's size equals the row that the new
        // path will get.
        const int32_t path = int32_t(r.ctx.game.path_table.size());
        r.ctx.game.path_table.push_back(pts);
        pvar_write_u32(r.ctx.table, kA, bp::kPath, uint32_t(path));
        pvar_write_u32(r.ctx.table, kA, bp::kPathPoint, uint32_t(c.path_point));
        ch::set_pvar_f32(r.ctx.table, kA, bp::kWalkSpeed, 0.1f);
        r.moby(kA).position = ch::point(c.from[0], c.from[1], c.from[2], 1.0f);
        // Entering the walk directly skips the set-up, which would reset the path point, so the
        // path, the point, the speed and the position are all written by hand above.
        r.moby(kA).state = bs::kWalk;
        r.tick(kA);
        const ch::Vec4 got = ch::vec(r.moby(kA).position);
        if (std::isnan(c.want[0])) {
            // From (120, 90) the origin is 150 away in the plane. Only a smaller distance and a
            // smaller height are asked for, which proves the heading without fixing the length of
            // the step.
            EXPECT_LT(std::hypot(got[0], got[1]), std::hypot(c.from[0], c.from[1])) << c.name;
            EXPECT_LT(got[2], c.from[2]) << c.name;
            continue;
        }
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(c.want[k])) << c.name << " " << k;
    }
}

TEST(VuduzaBeamerStates, ThePathWalkPassesEachPointAndEndsAtTheLast) {
    BeamerArena r;
    r.beamer(kA, 150, 150, test::kUnitEntryPath, test::kUnitTerritory);
    r.hero_at(112, 104);  // in the region: the beamer sets off
    // The hero is already in the region, yet the first tick only runs the set-up; the search that
    // sends the beamer off comes with the second.
    r.tick(kA);
    ASSERT_EQ(r.state(kA), bs::kWaitAtStart);
    r.tick(kA);
    ASSERT_EQ(r.state(kA), bs::kWalk);
    EXPECT_EQ(r.moby(kA).anim.target_sequence, 9);
    // Records the path point whenever it changes, so the list compared below shows a skipped,
    // repeated or reversed point.
    std::vector<int32_t> seen{r.pi(kA, bp::kPathPoint)};
    float closest = 1e9f;
    for (int i = 0; i < 600 && r.state(kA) == bs::kWalk; ++i) {
        r.tick(kA);
        if (seen.back() != r.pi(kA, bp::kPathPoint)) seen.push_back(r.pi(kA, bp::kPathPoint));
        const float speed = r.pf(kA, bp::kWalkSpeed);
        EXPECT_LE(speed, 0.20000002f);
        const ch::Vec4 p = ch::vec(r.moby(kA).position);
        // Keeps the smallest distance to the corner at (106, 100), as the sum of the x and y gaps.
        // It would reach 0 only if the beamer stood exactly on that point after some tick.
        closest = std::min(closest, std::abs(p[0] - 106.0f) + std::abs(p[1] - 100.0f));
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(r.state(kA), bs::kGuard);
    EXPECT_EQ(r.moby(kA).anim.target_sequence, 1);
    EXPECT_GT(closest, 0.0f) << "it turns before it stands on a point";
    const ch::Vec4 p = ch::vec(r.moby(kA).position);
    EXPECT_NEAR(p[0], 110.0f, 0.5f);
    EXPECT_NEAR(p[1], 104.0f, 0.5f);
}

TEST(VuduzaBeamerStates, AFourthBeamerWaitsForASlot) {
    BeamerArena r;
    r.manager();
    r.hero_at(150, 160);
    const uint64_t rows[] = {kA, kB, kC, kD};
    // The four stand at x = 146, 148, 150 and 152, at most about 10.8 from the hero, so range
    // holds none of them back and only the slots can.
    for (uint64_t i = 0; i < 4; ++i) r.beamer(rows[i], 146.0f + 2.0f * float(i), 150);
    // For each row the first tick is the set-up and the second looks for the hero and a slot. The
    // rows go in order, so the first three take the slots and the fourth finds none left.
    for (uint64_t row : rows) r.ticks(row, 2);
    for (uint64_t row : {kA, kB, kC}) {
        EXPECT_EQ(r.state(row), bs::kWindUp) << row;
        EXPECT_TRUE(beam_slot_owned(r.game(), row)) << row;
    }
    EXPECT_EQ(r.state(kD), bs::kGuard);
    EXPECT_FALSE(beam_slot_owned(r.game(), kD));
    // A hit frees the first one's slot; the fourth takes it on its next frame.
    r.hit(kA, 1.0f, false);
    r.tick(kA);
    EXPECT_EQ(r.state(kA), bs::kHitReaction);
    EXPECT_FALSE(beam_slot_owned(r.game(), kA));
    r.tick(kD);
    EXPECT_EQ(r.state(kD), bs::kWindUp);
    // The result is an optional index, so this fails on an empty one too. Index 0 shows that the
    // fourth beamer got the slot given up after the hit.
    EXPECT_EQ(beam_slot_owned(r.game(), kD), 0u);
}

TEST(VuduzaBeamerStates, ABurstLastsFourLoopsAndRefreshesItsSlot) {
    BeamerArena r;
    r.manager();
    r.beamer(kA, 150, 150);
    r.hero_at(150, 170);  // 20 away, beside the beam's reach
    vuduza_beams_update(r.ctx, kManagerRow);
    for (int i = 0; i < 2000 && r.state(kA) != bs::kFire; ++i) r.tick(kA);
    ASSERT_EQ(r.state(kA), bs::kFire);
    int loops = 0;
    bool refreshed = true;
    for (int i = 0; i < 2000 && r.state(kA) == bs::kFire; ++i) {
        // The manager runs before the beamer in this loop, so the slot state read after the tick
        // shows what the beamer's own update did to it in that frame.
        vuduza_beams_update(r.ctx, kManagerRow);
        // Read before the tick, this flag was left by the previous animation step and is the one
        // the coming update acts on. Reading it after the tick would shift the count by a frame
        // and lose the loop that ends the burst.
        if ((r.moby(kA).anim.advance_flags & 2) != 0) ++loops;
        r.tick(kA);
        if (r.state(kA) == bs::kFire) {
            const auto s = beam_slot_owned(r.game(), kA);
            // A lost slot is treated as free, which makes the check below fail instead of reading
            // through an empty optional.
            const uint32_t st = s ? r.game().beam_records.slots[*s].state : beam_state::kFree;
            refreshed = refreshed && (st == beam_state::kRefreshed || st == beam_state::kFirstFrame);
        }
    }
    EXPECT_EQ(loops, 4);
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(r.state(kA), bs::kRecover);
    EXPECT_EQ(r.moby(kA).anim.target_sequence, 12);
    EXPECT_FALSE(beam_slot_owned(r.game(), kA));
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kA, bp::kBeamLoops), 4);
    ASSERT_TRUE(r.until(kA, bs::kGuard));
    EXPECT_EQ(r.moby(kA).anim.target_sequence, 1);
}

TEST(VuduzaBeamerStates, TheBeamEndsWhereItsRayMeetsSomething) {
    // The beam points along the facing, 5 long, unless the second ray stops it.
    BeamerArena r;
    r.manager();
    r.beamer(kA, 150, 150);
    r.place(kB, 153, 150, kHeight);
    r.moby(kB).class_id = 77;
    r.moby(kB).state = 0;
    r.solid(kB, 0.5f);
    r.hero_at(150, 160);
    vuduza_beams_update(r.ctx, kManagerRow);
    r.moby(kA).rotation.z = ch::w(0.0f);
    ASSERT_TRUE(r.until(kA, bs::kFire));
    r.tick(kA);
    const auto s = beam_slot_owned(r.game(), kA);
    ASSERT_TRUE(s);
    const BeamSlot& slot = r.game().beam_records.slots[*s];
    EXPECT_EQ(slot.pose[3][0], ch::f(r.moby(kA).position.x));
    // The slot holds the beam's start in the last row of its pose and its far point in end. The
    // moby stands 3 ahead along x, inside the beam's full length of 5, so the reach must come out
    // shorter.
    const float reach = slot.end[0] - slot.pose[3][0];
    EXPECT_GT(reach, 0.0f);
    EXPECT_LT(reach, 5.0f) << "stopped by the moby ahead";
    // The rays hurt what they meet: the moby ahead has this beamer's hit.
    ASSERT_NE(r.moby(kB).damage_slot, 255);
    // The damage slot is an index into this table, and 255 means none, so it has to be ruled out
    // before the lookup.
    const DamageRecord& d = r.game().damage_table.records[r.moby(kB).damage_slot];
    EXPECT_EQ(d.source_kind, 1u);
    EXPECT_EQ(d.source, kA);
    EXPECT_EQ(d.hit_value, int16_t(kBeamerClass));
    EXPECT_EQ(d.direction.w.bits, 0x45AFDF66u);
    EXPECT_EQ(d.strength, ch::w(1.0f));
    // The lowest bit is masked because it is the firing flag, which may or may not be set on this
    // hit; the rest of the kind is fixed.
    EXPECT_EQ(d.hit_kind & ~1, 0x10000);
}

TEST(VuduzaBeamerStates, ARayOnTheHeroEndsTheBeamAtOnce) {
    BeamerArena r;
    r.manager();
    r.beamer(kA, 150, 150);
    r.solid_hero(153, 150);
    vuduza_beams_update(r.ctx, kManagerRow);
    ASSERT_TRUE(r.until(kA, bs::kFire));
    bool stopped = false;
    for (int i = 0; i < 200 && r.state(kA) == bs::kFire && !stopped; ++i) {
        r.tick(kA);
        // The slot is given up while the state stays at kFire, so losing the slot and the end of
        // the burst are two separate events.
        stopped = !beam_slot_owned(r.game(), kA);
    }
    ASSERT_TRUE(stopped) << "a ray on the hero while the beam is on";
    EXPECT_EQ(r.state(kA), bs::kFire) << "the burst ends by its loops";
    EXPECT_EQ(r.moby(kA).anim.target_sequence, 7);
    ASSERT_NE(r.moby(r.ctx.hero_slot).damage_slot, 255);
    EXPECT_EQ(r.game().damage_table.records[r.moby(r.ctx.hero_slot).damage_slot].hit_kind, 0x10001)
        << "the hit carries the firing flag";
}

// A ray on the level (the beam, along the beamer's x axis, meets the arena's
// ramp rising from x = 160) stands for the hero only when the level has no
// hero moby: with one the beam goes on until its loops end; without, it
// stops at once.
TEST(VuduzaBeamerStates, ARayOnTheLevelEndsTheBeamOnlyWithoutAHeroMoby) {
    for (const bool hero_found : {true, false}) {
        SCOPED_TRACE(hero_found ? "a hero moby" : "no hero moby");
        BeamerArena r;
        r.manager();
        r.beamer(kA, 158, 150);
        // The hero is about 12.8 away, near enough for a guard to fire at, but off the x axis, so
        // the rays can meet only the ramp.
        r.solid_hero(150, 140);
        vuduza_beams_update(r.ctx, kManagerRow);
        ASSERT_TRUE(r.until(kA, bs::kFire));
        // Changed only once the beamer is firing, so both runs reach the burst in the same way and
        // differ only in how a ray on the level is read.
        r.ctx.hero_found = hero_found;
        bool stopped = false;
        int firing = 0;
        for (int i = 0; i < 200 && r.state(kA) == bs::kFire && !stopped; ++i, ++firing) {
            r.tick(kA);
            // A burst that ends by its loops gives up the slot too, but leaves kFire in the same
            // tick; asking for both keeps that ordinary end from counting as a stop.
            stopped = !beam_slot_owned(r.game(), kA) && r.state(kA) == bs::kFire;
            if (const auto slot = beam_slot_owned(r.game(), kA)) {
                // With a clear way the beam would reach 158 + 5 = 163, so any smaller x shows that
                // the ramp cut it short.
                EXPECT_LT(r.game().beam_records.slots[*slot].end[0], 163.0f) << "the beam ends on the ramp";
            }
        }
        EXPECT_EQ(stopped, !hero_found);
        if (hero_found) {
            EXPECT_GT(firing, 20) << "the burst ran to its loops";
            EXPECT_EQ(r.moby(r.ctx.hero_slot).damage_slot, 255) << "the ramp took the rays";
        }
    }
}

// The end step's four sparkle sizes against a plain model of the seed: the
// velocity's three draws, then per spawn its own three draws and its size
// (the last one's after a choice draw: 180000 when bits 16 to 18 are clear).
TEST(VuduzaBeamerStates, TheEyeSparkleSizesFollowTheSeed) {
    // The seed is taken by reference because the draw must also advance the model; later sizes
    // depend on that.
    const auto size_of = [](uint32_t& s, float lo, float hi) {
        return formats::ps2_to_ieee(ps2_rand_float(s, ch::w(lo), ch::w(hi))).to_host();
    };
    bool wide = false, fixed = false;
    for (uint32_t seed = 1; seed < 40; ++seed) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
        MobyRecord& m = level.table.records[kA];
        m.class_id = kBeamerClass;
        m.pvars.assign(bp::kBlock, 0);
        level.seed = seed * 7919u;
        uint32_t model = level.seed;
        // These results are thrown away: the calls only move the model past the velocity's draws,
        // so that the sizes start from the right seed.
        ps2_rand_angle(model);
        ps2_rand_angle(model);
        ps2_rand_float(model, ch::w(0.005f), ch::w(0.03f));
        std::vector<float> expected;
        for (int spawn = 1; spawn <= 4; ++spawn) {
            for (int k = 0; k < 3; ++k) rand_next(model);
            // The choice draw is reached only on the fourth spawn, since the test for a smaller
            // number comes first. A run therefore takes 20 draws, or 19 when the last size is the
            // fixed one: 3 for the velocity, 12 for the spawns, 3 sizes, the choice and perhaps
            // its size.
            if (spawn == 1) expected.push_back(size_of(model, 6000.0f, 32000.0f));
            else if (spawn < 4 || (rand_next(model) & 0x70000u) != 0) expected.push_back(size_of(model, 20000.0f, 120000.0f));
            else expected.push_back(180000.0f);
        }
        (expected.back() == 180000.0f ? fixed : wide) = true;
        ServicesContext ctx = level.context(1);
        ctx.routines = nullptr;
        vuduza_beamer_tail(ctx, kA);
        std::vector<float> made;
        for (const Particle& p : level.particles->particles)
            if (p.u8(0) != 0) made.push_back(std::bit_cast<float>(p.u32(12)));
        // Sizes are compared as sorted lists because a particle's place in the pool need not
        // follow the spawn order. The expected list may be sorted only now, as the check of its
        // last entry above relies on the order of the spawns.
        std::sort(made.begin(), made.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected) << seed;
        // Equal seeds at the end also show that the number of draws agrees, which the sizes alone
        // can't prove for draws taken after the last one.
        EXPECT_EQ(ctx.seed, model) << seed;
    }
    EXPECT_TRUE(wide && fixed) << "both forms of the last size";
}

TEST(VuduzaBeamerStates, TheUnitRowRunsTheBeamer) {
    const auto routines = unit_routines();
    for (uint64_t i = 0; i < kUnitCount; ++i)
        if (kUnitRows[i].name == "U36 1440") {
            // Ties the row's name to its index; the routine table uses the same index, so a row
            // inserted before it would show up here.
            EXPECT_EQ(i, 257u);
            EXPECT_EQ(routines[i], &vuduza_beamer_update);
        }
}

// ---- Headless ----

// The manager and two beamers on the arena: one waits at its path's start
// in the region and walks to its post when the hero comes in, the other
// guards with the first as its rival; the hero walks a slow circle through
// both ranges, and a hit lands every 400 ticks.
struct BeamerRun {
    BeamerArena r;
    BeamerRun() {
        r.manager();
        r.beamer(kA, 150, 150, test::kUnitEntryPath, test::kUnitTerritory);
        r.beamer(kB, 130, 120, -1, -1, int32_t(kA));
        r.ctx.seed = 0x5EED;
    }
    void tick(uint64_t t) {
        // One turn takes about 1571 ticks, so 1800 ticks cover a little more than a full circle.
        // The hero starts at x = 132, outside the square that ends at 124, and first crosses into
        // it near tick 282, so the first beamer really has to wait.
        const float a = 0.004f * static_cast<float>(t);
        r.hero_at(118.0f + 14.0f * host::cos_f32(a), 110.0f + 14.0f * host::sin_f32(a), kHeight);
        r.ctx.frame = t + 1;
        // Empties the calls queued by earlier ticks before new ones are added; the beamers' end
        // step queues one only while the list has room.
        deferred_calls_drain(r.ctx);
        // Lands at ticks 399, 799, 1199 and 1599. A beamer has 2.0 health, so two accepted hits
        // kill it, and the check on the state below then leaves the removed row alone.
        if (t % 400 == 399) r.hit(kB, 1.0f, true, 0.5f, 0.5f);
        // The manager runs before the beamers on even ticks and after them on odd ones, so the run
        // covers both orders.
        if (t % 2 == 0) vuduza_beams_update(r.ctx, kManagerRow);
        for (uint64_t row : {kA, kB})
            if (r.state(row) < moby_state::kRemovedStatic) r.tick(row);
        if (t % 2 == 1) vuduza_beams_update(r.ctx, kManagerRow);
    }
};

void beamer_digest(Digest& d, const std::unique_ptr<BeamerRun>& run) {
    const ServicesContext& ctx = run->r.ctx;
    for (uint64_t row : {kA, kB, kManagerRow}) {
        digest_fields(d, ctx.table[row]);
    }
    // With the seed in the digest, one draw too many or too few shows even when no field of the
    // three rows has changed yet.
    d.add(ctx.game.beam_records.slots, ctx.game.beam_records.batches, ctx.seed);
    for (const auto& [type, n] : ctx.game.particle_types.counts) d.add(type, n);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kBeamerGoldens[] = {
    {"VuduzaBeamers", 1800, 0x42ca7551ed670e62,
     {0x73a4e04e8dfc9483, 0xb3b32e6c4d8cc9fb, 0x11b72f6d901d5387, 0xbaa24be379fe976f, 0x13ab3ebb099dd260,
      0xf51dc92f207a7c77, 0xd8b55b8d821f292f, 0xc597166069dfc079, 0x9512e62f328b3c4c, 0xe9f8a9fb3f2e8090,
      0xd4c4bea2a626ca1b, 0x498a641872a9c6a2, 0x61346c344e6a6db6, 0xf161c043d04b4e3e, 0xb23a4b5863c88430,
      0x5d178bcd252d7309, 0x584a9d27122afd54, 0x8a66b871e92413a1, 0x04417245779d5b42, 0x5dc8d1044106ab54,
      0xa161498062aa9ac5, 0xe0f0c7bd4440e769, 0x73b4c7e8de107299, 0x2f154977f24d174c, 0xb1289d4b8b1dd4b5,
      0x66f4cba18d83f700, 0xdfa3e352d75efd03, 0xc52ac902c8125f10, 0xbd7b174ec1cba7a3, 0x7b43085f4facc2a7,
      0x84d1352382fb8df4}},
};

TEST(VuduzaBeamerHeadless, TheManagerAndTwoBeamersRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BeamerRun>(); };
    const auto tick = [](std::unique_ptr<BeamerRun>& run, uint64_t t) { run->tick(t); };
    const auto digests = test::run_headless(build, tick, beamer_digest, 1800);
    // A second run from a fresh build must give the same digests, which would catch state carried
    // over from the first; only then is the result held against the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, beamer_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kBeamerGoldens, "VuduzaBeamers", digests));
    // Both beamers fired: the states they passed through.
    BeamerRun run;
    std::array<std::array<bool, 9>, 2> seen{};
    for (uint64_t t = 0; t < 1800; ++t) {
        run.tick(t);
        for (uint64_t i = 0; i < 2; ++i) {
            const uint8_t s = run.r.state(i == 0 ? kA : kB);
            // Removed states start at 253, far past this table of nine, so they must be filtered
            // out before indexing.
            if (s < 9) seen[i][s] = true;
        }
    }
    for (uint8_t s : {bs::kWaitAtStart, bs::kWalk, bs::kGuard, bs::kWindUp, bs::kFire, bs::kRecover})
        EXPECT_TRUE(seen[0][s]) << "first beamer, state " << int(s);
    // The second beamer has no path, so waiting and walking aren't expected of it; the hit
    // reaction is, because the timed hits go to this one.
    for (uint8_t s : {bs::kGuard, bs::kWindUp, bs::kFire, bs::kHitReaction}) EXPECT_TRUE(seen[1][s]) << int(s);
}

}  // namespace
}  // namespace qz::game
