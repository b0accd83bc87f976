// The player's homing rockets of both levels over the zidedi arena: the
// block, the aim straight at the locked target, the loss of the lock (a
// jump, another class, a hidden target) and the braking, the fuel, contact
// (its launcher never stops it) and the blast's sound by class, the box,
// the smoke's draws and the modes in a particle system; headless runs. Their
// registry rows and the boss ship's parts'.
#include <bit>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/shared/ship_missile.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_parts.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace smp = ship_missile_pvar;
using formats::Ps2Float;

// Rows are stored in the rocket's block as row + 1, so a word of 0 means "no moby": the target in
// row 5 is written as 6, and a lost lock reads back as 0.
constexpr uint64_t kRocketRow = 3, kRocketTargetRow = 5, kRocketOtherRow = 6;

// A rocket of the class in row 3 at (500, 500, 300), speed 0.6, 400 ticks
// of fuel, launched by the ship (row 1), locked on the class-500 moby of
// row 5 at (540, 510, 290).
struct RocketRig : test::ZidediArena {
    explicit RocketRig(uint16_t class_id = kCombatShipMissileClass) {
        MobyRecord& m = moby(kRocketRow);
        m.class_id = class_id;
        m.state = 0;
        m.always_active = 1;
        // The block has exactly the size the update asks for and starts all zero, so a field a
        // test doesn't write, such as the yaw turn, starts at 0.
        m.pvars.assign(smp::kBlock, 0);
        // Elements 0, 5, 10 and 15 are the diagonal, which gives a 4x4 identity. The spark test
        // overwrites the first three rows with a turned frame.
        for (const uint64_t i : {0u, 5u, 10u, 15u}) m.matrix[i] = Ps2Float::from_host(1.0f);
        place(kRocketRow, 500, 500, 300);
        pvar_write_f32(ctx.table, kRocketRow, smp::kSpeed, Ps2Float::from_host(0.6f));
        pvar_write_u32(ctx.table, kRocketRow, smp::kFuel, 400);
        pvar_write_u32(ctx.table, kRocketRow, smp::kLauncher, uint32_t{test::kShipRow + 1});
        MobyRecord& o = moby(kRocketTargetRow);
        o.class_id = 500;
        o.state = 1;
        // In the grid, the target can't meet the hidden-target rule, which also needs it to be out
        // of the grid.
        o.kept_in_grid = 1;
        place(kRocketTargetRow, 540, 510, 290);
        // The last seen position starts at the target's own place, so the first tick measures no
        // jump. A test that moves the target afterwards creates a jump of exactly the distance
        // moved.
        pvar_write_vec4(ctx.table, kRocketRow, smp::kSeen, o.position);
        pvar_write_u32(ctx.table, kRocketRow, smp::kTarget, uint32_t{kRocketTargetRow + 1});
        // The class is remembered beside the row, so that a row since taken by another class can
        // be told from the original target.
        pvar_write_u32(ctx.table, kRocketRow, smp::kTargetClass, 500);
    }
    MobyRecord& rocket() { return moby(kRocketRow); }
    // Calls the routine directly instead of through the registry, so one call is one tick of the
    // rocket alone; the other mobys stay where the test put them.
    void tick() { ship_missile_update(ctx, kRocketRow); }
    float f(uint64_t at) const { return pvar_read_word(ctx.table, kRocketRow, at).to_host(); }
    int32_t target() const { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kRocketRow, smp::kTarget)); }
    // State 253 marks the moby as removed. It says nothing of the reason, so tests pair it with
    // the blast sound to tell an explosion from a quiet removal.
    bool removed() { return rocket().state == 253; }
    // The blast's sound event of the rocket: -1 none.
    int32_t blast_sound() const {
        // The last event of the row wins. An event that itself carries -1 reads the same as no
        // event at all, so -1 alone doesn't prove that nothing exploded.
        int32_t sound = -1;
        for (const MobyEvent& e : ctx.game.moby_events)
            if (e.slot == kRocketRow) sound = e.sound;
        return sound;
    }
    // Sets up row 6 as an obstacle. The position is written before the solid and follow calls, the
    // same order the headless run uses for its moving target.
    void solid_other(uint16_t class_id, float x, float y, float z) {
        MobyRecord& o = moby(kRocketOtherRow);
        o.class_id = class_id;
        o.state = 1;
        place(kRocketOtherRow, x, y, z);
        solid(kRocketOtherRow, 1.0f);
        follow(kRocketOtherRow);
    }
};

TEST(ShipMissileRows, TheRocketsAndTheBossShipsPartsLeaveTheStandIn) {
    const auto routines = unit_routines();
    struct Row {
        size_t index;
        UnitRoutine routine;
    };
    // Indexes 584 and 585 must hold the same function: one update serves both rockets and tells
    // them apart by class.
    for (const Row& r : {Row{576, &vizod_ship_pieces_update}, Row{577, &vizod_ship_shield_update},
                         Row{578, &vizod_ship_parts_update}, Row{579, &vizod_ship_mine_update},
                         Row{584, &ship_missile_update}, Row{585, &ship_missile_update}})
        EXPECT_EQ(routines[r.index], r.routine) << r.index;
}

TEST(ShipMissile, AShortBlockRemovesItAtOnce) {
    RocketRig r;
    // One byte short of the full block is enough to be refused.
    r.rocket().pvars.resize(smp::kBlock - 1);
    const uint32_t seed = r.ctx.seed;
    r.tick();
    EXPECT_TRUE(r.removed());
    // A normal tick makes 18 draws for the smoke, so an unchanged seed shows that the update gave
    // up before it reached them.
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(ShipMissile, StraightAtItsLockedTargetWithoutATurnLimit) {
    for (const uint16_t c : {kCombatShipMissileClass, kDadurudeShipMissileClass}) {
        SCOPED_TRACE(c);
        RocketRig r(c);
        r.tick();
        // Target minus rocket: (540, 510, 290) - (500, 500, 300). The yaw comes to about 0.245 and
        // the pitch to about 0.238, and both must be reached in this one tick.
        const float dx = 40, dy = 10, dz = -10;
        const float yaw = host::atan2_f32(dy, dx);
        // The minus makes a positive pitch point down: the target is 10 below, so pitch is
        // positive and the z speed is 0.6 * -sin(pitch), about -0.14.
        const float pitch = -host::atan2_f32(dz, host::sqrt_f32(dx * dx + dy * dy));
        EXPECT_EQ(r.rocket().rotation.z.to_host(), yaw);
        EXPECT_EQ(r.rocket().rotation.y.to_host(), pitch);
        const float cp = host::cos_f32(pitch);
        // About 0.566 along x, which is 0.6 * 40 / 42.4. The checks are exact, so the order of
        // these products matters: another grouping could round differently.
        const float vx = 0.6f * (host::cos_f32(yaw) * cp), vz = 0.6f * -host::sin_f32(pitch);
        EXPECT_EQ(r.f(smp::kVelocity), vx);
        EXPECT_EQ(r.f(smp::kVelocity + 8), vz);
        // The position moves by the new velocity in the same tick, so the aim is taken before the
        // step.
        EXPECT_EQ(r.rocket().position.x.to_host(), 500.0f + vx);
        EXPECT_EQ(r.rocket().position.z.to_host(), 300.0f + vz);
        EXPECT_EQ(r.target(), int32_t(kRocketTargetRow + 1));
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRocketRow, smp::kFuel), 399u);
    }
}

TEST(ShipMissile, TheLockLostForGoodAndTheTurnsBraking) {
    struct Case {
        const char* what;
        uint16_t rocket;
        // How far the target is moved along y from where the rocket last saw it.
        float jump;
        uint16_t target_class;
        uint16_t flags;
        uint8_t kept;
        bool lost;
    };
    const uint16_t z = kCombatShipMissileClass, d = kDadurudeShipMissileClass;
    // The limit is inclusive: 2.9 keeps the lock and 3.0 loses it. The hidden rule needs the flags
    // 0x1001 and a target out of the grid together; dropping either part keeps the lock. The
    // dadurude rocket ignores both the class change and the hidden rule.
    const Case cases[] = {
        {"2.9 away", z, 2.9f, 500, 0, 1, false},
        {"3.0 away", z, 3.0f, 500, 0, 1, true},
        {"another class", z, 0, 501, 0, 1, true},
        {"another class, dadurude", d, 0, 501, 0, 1, false},
        {"hidden, flagged and out of the grid", z, 0, 500, 0x1001, 0, true},
        {"hidden and flagged in the grid", z, 0, 500, 0x1001, 1, false},
        {"hidden only", z, 0, 500, 0x0001, 0, false},
        {"hidden, flagged, out of the grid, dadurude", d, 0, 500, 0x1001, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RocketRig r(c.rocket);
        // A turn is planted so that the braking has something to reduce; the zeroed block would
        // leave nothing to see.
        pvar_write_f32(r.ctx.table, kRocketRow, smp::kYawTurn, Ps2Float::from_host(0.3f));
        MobyRecord& t = r.moby(kRocketTargetRow);
        t.class_id = c.target_class;
        t.flags = c.flags;
        t.kept_in_grid = c.kept;
        r.place(kRocketTargetRow, 540, 510 + c.jump, 290);
        r.tick();
        EXPECT_EQ(r.target(), c.lost ? 0 : int32_t(kRocketTargetRow + 1));
        // The rest holds only for a lost lock; a rocket that keeps it aims straight at the target
        // instead of coasting on its turn.
        if (!c.lost) continue;
        EXPECT_LT(std::fabs(r.f(smp::kYawTurn)), 0.3f) << "braking";
        // Without a target the rocket may still turn by what is left of the planted 0.3, hence a
        // bound just above it.
        EXPECT_NEAR(r.rocket().rotation.z.to_host(), 0.0f, 0.31f);
        // The old target's row is wiped before the second tick, and the target word must still be
        // 0: the rocket doesn't take up a lock again.
        r.moby(kRocketTargetRow) = MobyRecord{};
        r.tick();
        EXPECT_EQ(r.target(), 0);
    }
}

TEST(ShipMissile, FuelOneMovesOnceAndGoes) {
    // With 2 the rocket lives on with 1 left; with 1 it spends the last and goes; with 0 it still
    // makes its move and goes.
    for (const int32_t fuel : {2, 1, 0}) {
        SCOPED_TRACE(fuel);
        RocketRig r;
        pvar_write_u32(r.ctx.table, kRocketRow, smp::kFuel, uint32_t(fuel));
        r.tick();
        EXPECT_GT(r.rocket().position.x.to_host(), 500.0f);
        EXPECT_EQ(r.removed(), fuel <= 1);
        // Starting from 0 the word stays 0. A plain unsigned decrement would wrap to 4294967295
        // and leave the rocket with endless fuel.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRocketRow, smp::kFuel), fuel == 2 ? 1u : 0u);
        // Running out is silent, unlike a contact.
        EXPECT_EQ(r.blast_sound(), -1);
    }
}

TEST(ShipMissile, ContactExplodesItWithItsClasssSound) {
    struct Case {
        const char* what;
        uint16_t rocket;
        uint16_t other;
        // When set, the obstacle in row 6 becomes the rocket's launcher, replacing the ship.
        bool launcher;
        bool explodes;
        int32_t sound;
    };
    const uint16_t z = kCombatShipMissileClass, d = kDadurudeShipMissileClass;
    // The same crate gives sound 0 for one rocket and -1 for the other, so there the removal is
    // the proof of the hit. Only the launcher's row is spared; the obstacle's class, even the
    // boss's 388, makes no difference.
    const Case cases[] = {{"a crate", z, 500, false, true, 0},
                          {"a crate, dadurude", d, 500, false, true, -1},
                          {"its launcher", z, 500, true, false, -1},
                          {"a mine (no class spared)", z, 83, false, true, 0},
                          {"the boss", z, 388, false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RocketRig r(c.rocket);
        // The obstacle stands 0.4 ahead on x, less than the first step of about 0.57, so a single
        // tick has to meet it.
        r.solid_other(c.other, 500.4f, 500, 300);
        if (c.launcher) pvar_write_u32(r.ctx.table, kRocketRow, smp::kLauncher, uint32_t{kRocketOtherRow + 1});
        r.tick();
        EXPECT_EQ(r.removed(), c.explodes);
        EXPECT_EQ(r.blast_sound(), c.sound);
    }
    RocketRig r;
    r.place(kRocketRow, 110, 110, 9);
    // The lock is cleared because the aim would otherwise replace the pitch set by hand on the
    // next line.
    pvar_write_u32(r.ctx.table, kRocketRow, smp::kTarget, 0);
    // A quarter turn of positive pitch points straight down, so a speed of 2 would take z from 9
    // to about 7 in one tick.
    r.rocket().rotation.y = Ps2Float::from_host(1.5707964f);
    pvar_write_f32(r.ctx.table, kRocketRow, smp::kSpeed, Ps2Float::from_host(2.0f));
    r.tick();
    EXPECT_TRUE(r.removed()) << "diving through the floor";
    EXPECT_EQ(r.blast_sound(), 0);
}

TEST(ShipMissile, LeavingTheBoxRemovesItWithoutABlast) {
    RocketRig r;
    // At a rotation of zero the step of 0.6 would carry x from 1020.9 to 1021.5. The target is
    // cleared so that the rocket doesn't turn back towards 540.
    r.place(kRocketRow, 1020.9f, 500, 300);
    pvar_write_u32(r.ctx.table, kRocketRow, smp::kTarget, 0);
    r.tick();
    EXPECT_TRUE(r.removed());
    EXPECT_EQ(r.blast_sound(), -1);
}

TEST(ShipMissile, EighteenDrawsOfSmokeATickWithoutParticles) {
    for (const uint16_t c : {kCombatShipMissileClass, kDadurudeShipMissileClass}) {
        RocketRig r(c);
        const uint32_t before = r.ctx.seed;
        r.tick();
        // The seed must advance even with nothing to draw the smoke into. Other code that draws
        // from the same seed would get different numbers if a draw were skipped.
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), 18) << c;
    }
}

TEST(ShipMissile, TheModesOfItsSmokeAndSparksInAParticleSystem) {
    // (The types' own mode is 72 too: the dadurude exhaust and sparks keep it.)
    struct Case {
        uint16_t rocket;
        // The blend expected of the three puffs after the first; the first is 72 for both classes.
        uint8_t trail;
    };
    const Case cases[] = {{kCombatShipMissileClass, 72}, {kDadurudeShipMissileClass, 68}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rocket);
        RocketRig r(c.rocket);
        ParticleSystem ps = particle_system_new(std::nullopt, {});
        // The context keeps only a pointer, so the system has to outlive the tick.
        r.ctx.particles = &ps;
        r.tick();
        std::vector<uint8_t> puffs, sparks;
        for (const Particle& p : ps.particles) {
            if (p.is_free()) continue;
            if (p.type() == 44) puffs.push_back(p.blend());
            if (p.type() == 21) sparks.push_back(p.blend());
        }
        // Fixes the count before the indexing below: one exhaust puff and three trail puffs, found
        // in that order in the system.
        ASSERT_EQ(puffs.size(), 4u);
        ASSERT_EQ(sparks.size(), 3u);
        EXPECT_EQ(puffs[0], 72);
        for (size_t i = 1; i < 4; ++i) EXPECT_EQ(puffs[i], c.trail) << i;
        for (const uint8_t b : sparks) EXPECT_EQ(b, 72);
        // The count kept per type has to agree with the live particles found by the scan.
        EXPECT_EQ(r.game().particle_types.counts.at(21), 3u);
    }
}

// The sparks fly off the rocket's third matrix row turned about its first:
// 0.02 long and square to the first row, whatever the turn.
TEST(ShipMissile, ItsSparksLeaveSquareToItsFirstRow) {
    for (const uint16_t c : {kCombatShipMissileClass, kDadurudeShipMissileClass}) {
        SCOPED_TRACE(c);
        RocketRig r(c);
        // This frame differs from the yaw and pitch the tick aims at (about 0.245 and 0.238), so
        // the checks pass only if the sparks take their direction from the matrix and not from the
        // new rotation.
        const float yaw = 0.5f, pitch = 0.3f;
        const float cy = host::cos_f32(yaw), sy = host::sin_f32(yaw), cp = host::cos_f32(pitch),
                    sp = host::sin_f32(pitch);
        // Rows: forward, left, up of a rocket turned by yaw and pitched.
        const float rows[12] = {cy * cp, sy * cp, -sp, 0, -sy, cy, 0, 0, cy * sp, sy * sp, cp, 0};
        // Only the three direction rows are replaced; the fourth stays as the rig left it.
        for (size_t i = 0; i < 12; ++i) r.rocket().matrix[i] = Ps2Float::from_host(rows[i]);
        ParticleSystem ps = particle_system_new(std::nullopt, {});
        r.ctx.particles = &ps;
        r.tick();
        int sparks = 0;
        for (const Particle& p : ps.particles) {
            if (p.is_free() || p.type() != 21) continue;
            const Ps2Vec v = p.vec4_at(32);
            const float x = v.x.to_host(), y = v.y.to_host(), z = v.z.to_host();
            // A zero dot product with the forward row means square to it. The turn is random, so
            // only this and the length can be checked, not the direction itself.
            EXPECT_NEAR(x * rows[0] + y * rows[1] + z * rows[2], 0.0f, 1e-6f);
            EXPECT_NEAR(host::sqrt_f32(x * x + y * y + z * z), 0.02f, 1e-6f);
            ++sparks;
        }
        // Without the count, a tick that made no sparks would pass, since the loop above would
        // check nothing.
        EXPECT_EQ(sparks, 3);
    }
}

void rocket_digest(Digest& d, const std::unique_ptr<RocketRig>& r) {
    const MobyRecord& m = r->ctx.table[kRocketRow];
    // The block brings in velocity, fuel and lock, and the seed catches a changed number of draws
    // even where the rocket itself moves the same.
    d.add(m.state, m.position, m.rotation, m.scale, m.pvars, r->blast_sound(), r->ctx.seed);
}

// The names are looked up by the test below, and 200 is the number of ticks it runs. The hashes
// pin recorded results, so a change to the hashed fields or to their order changes them as well as
// a change in behaviour.
const test::GoldenDigests kRocketGoldens[] = {
    {"ShipMissile295", 200, 0xcea0c53aa18fab63,
     {0xa7e888f4d041c4f8, 0x0800ba2c2549fb7b, 0x3764c95ef1edc0b9, 0xe243028cc73442f4, 0x26d8ab34aa86cb14}},
    {"ShipMissile1034", 200, 0x17d663434667a6de,
     {0x85f4d0a9c300dc32, 0x49cefc6aba383f61, 0x9ac51df404dc0f22, 0x41bce6f8447c6df4, 0xdf5bbe4d541cbc9f}},
};

// After a target circling ahead, catching it and exploding.
TEST(ShipMissileHeadless, ChasingAndHittingRepeatablyAndAsPinned) {
    for (const uint16_t c : {kCombatShipMissileClass, kDadurudeShipMissileClass}) {
        SCOPED_TRACE(c);
        const auto build = [c] {
            auto r = std::make_unique<RocketRig>(c);
            // The rig's target has no collision of its own; without this call the rocket could not
            // hit it.
            r->solid(kRocketTargetRow, 1.0f);
            r->follow(kRocketTargetRow);
            return r;
        };
        // Set by any run and never cleared, so it tells that the rocket was removed at some tick,
        // not at which one.
        bool hit = false;
        const auto tick = [&hit](std::unique_ptr<RocketRig>& r, uint64_t t) {
            // The target circles at radius 2 by 0.1 radians a tick, about 0.2 of movement. At tick
            // 0 it jumps from (540, 510) to (542, 510), which is 2.0. Both stay under the 3.0 that
            // would lose the lock.
            const float a = float(t) * 0.1f;
            r->place(kRocketTargetRow, 540 + 2.0f * host::cos_f32(a), 510 + 2.0f * host::sin_f32(a), 290);
            r->follow(kRocketTargetRow);
            r->tick();
            // The target is some 43 away and the rocket flies 0.6 a tick, so it arrives after
            // roughly 70 of the 200 ticks. The 400 ticks of fuel can't run out in that time, so
            // fuel is not what removes it.
            hit = hit || r->removed();
        };
        const auto digests = test::run_headless(build, tick, rocket_digest, 200);
        // A second run from a fresh rig has to match tick for tick, which would expose state kept
        // between runs.
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rocket_digest, 200)));
        EXPECT_TRUE(hit);
        const char* name = c == kCombatShipMissileClass ? "ShipMissile295" : "ShipMissile1034";
        EXPECT_TRUE(test::matches_golden(kRocketGoldens, name, digests));
    }
}

}  // namespace
}  // namespace qz::game
