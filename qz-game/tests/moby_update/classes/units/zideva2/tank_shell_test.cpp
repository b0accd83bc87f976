// The patrol tank's shell and tracks: the homing turn that keeps the speed,
// the shell within 0.1 of the aim point vanishing without a blast and the
// one within a step landing on it, the push of the hit (away from a live
// class-46 owner, else along the flight, a stale owner too), the lifetime's
// last frame, the blast at the point the frame began from, the spin, and
// the tracks (level-placed ones frozen on both levels, the tank's left to
// it); a headless volley, pinned.
#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tank.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vtsp = vuduza_tank_shell_pvar;
using ShellV4 = std::array<float, 4>;

// Rows of the arena's table that the tests fill by hand. An owner is stored in a shell's block as
// its row plus one, so the owner in row 2 is written as 3 and a field of 0 stands for no owner.
constexpr uint64_t kShellOwner = 2, kShellVictim = 3, kShellStaticTrack = 4;
// Indexes into unit_routines() and unit_registry(). The track test compares the registry names at
// these three rows first, so a shift in the table shows up there by name.
constexpr uint16_t kShellRow18 = 246, kTrackRow18 = 247, kTrackRow8 = 505;

struct TankShellRig : test::UnitArena {
    // The rig owns the particle system and the context borrows the raw pointer, so the smoke of a
    // flying shell can be counted after the updates.
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    TankShellRig() : UnitArena(6) {
        ctx.particles = particles.get();
        // The shell, the blast shell and the track share one bare template at scale 1, registered
        // before the first spawn of these classes.
        MobySpawnTemplate plain;
        plain.scale = Ps2Float::from_host(1.0f);
        level.level.classes->templates[kVuduzaTankShellClass] = plain;
        level.level.classes->templates[kBlastShellClass] = plain;
        level.level.classes->templates[kVuduzaTankTrackClass] = plain;
        // The hero stands at z 9 while the homing tests expect the shell at z 10: the aim point is
        // one unit above where he is placed.
        hero_at(100, 140, 9);
        MobyRecord& o = moby(kShellOwner);
        // The owner starts as class 1454, not 46, so a hit pushes along the flight unless a test
        // changes the class first.
        o.class_id = 1454;
        o.state = 1;
        place(kShellOwner, 100, 100, 12);
    }
    // A shell at p flying at v for `life` frames, fired by `owner_field` - 1.
    uint64_t shell(const ShellV4& p, const ShellV4& v, uint16_t life = 240, bool homing = false,
                   uint32_t owner_field = kShellOwner + 1) {
        const SlotSpawn s = spawn_moby(ctx, kVuduzaTankShellClass);
        // A plain EXPECT, since an ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(s.taken);
        MobyRecord& m = moby(s.slot);
        m.state = 0;
        m.position = words(p);
        // Zeroing the block has to come before the field writes below, because assign would wipe
        // them. Whatever is not written afterwards reads as 0.
        m.pvars.assign(vtsp::kBlock, 0);
        pvar_write_vec4(ctx.table, s.slot, vtsp::kVelocity, words(v));
        pvar_write_u16(ctx.table, s.slot, vtsp::kLife, life);
        pvar_write_u16(ctx.table, s.slot, vtsp::kHoming, homing ? 1 : 0);
        pvar_write_u32(ctx.table, s.slot, vtsp::kOwner, owner_field);
        return s.slot;
    }
    // Converts all four lanes, and lanes() below goes the other way. The fourth lane matters
    // because the shell adds it to its position like the other three.
    static Ps2Vec words(const ShellV4& v) {
        return {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2]),
                Ps2Float::from_host(v[3])};
    }
    ShellV4 at(uint64_t row) { return lanes(moby(row).position); }
    ShellV4 velocity(uint64_t row) { return lanes(pvar_read_vec4(ctx.table, row, vtsp::kVelocity)); }
    static ShellV4 lanes(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()}; }
    uint16_t life(uint64_t row) { return pvar_read_u16(ctx.table, row, vtsp::kLife); }
    // The blast shells alive (a blast raises one, or three far from the hero).
    uint64_t blasts() {
        // Removed records are skipped. The tests take this count before an update and compare it
        // afterwards, so a rise means that a blast was raised in that frame.
        uint64_t n = 0;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == kBlastShellClass && !moby_state::is_removed(ctx.table[s].state)) ++n;
        return n;
    }
    // The target of the direct hits and the blast, alive in state 1 with a solid of 1. Its default
    // class 500 is neither a shell nor a track, so the headless loop runs no routine for it.
    void victim(float x, float y, float z, uint16_t class_id = 500) {
        MobyRecord& m = moby(kShellVictim);
        m.class_id = class_id;
        m.state = 1;
        place(kShellVictim, x, y, z);
        solid(kShellVictim, 1.0f);
        follow(kShellVictim);
    }
    // Finds the shell's direct hit on the victim. Hit kind 1 keeps it apart from the blast's
    // records, which carry 0x810001. The result points into the damage table and is null when no
    // such hit was recorded, so callers check it before reading.
    const DamageRecord* victim_hit() {
        for (const DamageRecord& d : game().damage_table.records)
            if (d.target == kShellVictim && d.source_kind == 1 && d.hit_kind == 1) return &d;
        return nullptr;
    }
};

// ---- Homing ----------------------------------------------------------------------------------

TEST(VuduzaTankShell, HomingTurnsOntoTheAimPointLandsOnItWithinAStepAndVanishesWithinATenth) {
    // Neither flag set means that the shell is still in flight after one frame. The distances to
    // the aim point are 10, 0.3, about 0.12 and about 0.05 against a step of 0.5, so they fall on
    // each side of both limits.
    struct Case {
        const char* what;
        ShellV4 from;
        bool gone, landed;
    };
    // The hero's aim point is (100, 140, 10), the shell's speed 0.5.
    const Case cases[] = {
        {"far: turned onto the hero at its own speed", {100, 130, 10, 1}, false, false},
        {"within a step: lands on the aim point", {100, 139.7f, 10, 1}, false, true},
        {"just over a tenth away: lands", {100, 139.88f, 10, 1}, false, true},
        {"under a tenth away: vanishes", {100, 139.95f, 10, 1}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TankShellRig r;
        // The shell starts along +x although the aim point lies along +y, so a turn can't be
        // mistaken for the old course.
        const uint64_t s = r.shell(c.from, {0.5f, 0, 0, 0}, 240, true);
        const uint64_t blasts = r.blasts();
        vuduza_tank_shell_update(r.ctx, s);
        EXPECT_EQ(r.gone(s), c.gone);
        EXPECT_EQ(r.blasts(), blasts) << "no blast either way";
        if (c.gone) {
            // The record can still be read after the removal. An exact match shows that the
            // distance is tested before any movement.
            EXPECT_EQ(r.at(s), c.from) << "it did not move";
            continue;
        }
        const ShellV4 v = r.velocity(s);
        if (c.landed) {
            // Exact on purpose: the shell is put on the aim point and not merely stepped toward
            // it. That leaves a distance of zero, which is under a tenth, for the next frame.
            EXPECT_EQ(r.at(s)[1], 140.0f);
            EXPECT_EQ(r.at(s)[2], 10.0f);
            // Nothing moved: the next frame finds it on the point and it vanishes.
            vuduza_tank_shell_update(r.ctx, s);
            // The hero has not moved between the two calls, so the second one takes the vanishing
            // branch, again without raising a blast.
            EXPECT_TRUE(r.gone(s));
            EXPECT_EQ(r.blasts(), blasts);
        } else {
            // The turn replaces the direction and keeps the length: (0.5, 0, 0) becomes (0, 0.5,
            // 0).
            EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 0.5f, 1e-6f) << "the speed is kept";
            EXPECT_EQ(v[0], 0.0f);
            EXPECT_NEAR(v[1], 0.5f, 1e-6f);
            EXPECT_NEAR(r.moby(s).rotation.z.to_host(), 1.5707964f, 1e-6f) << "heading along the turn";
            // The turn takes effect in the frame it is made: 130 plus a step of 0.5 along the new
            // direction gives 130.5.
            EXPECT_NEAR(r.at(s)[1], 130.5f, 1e-5f);
        }
    }
    // Without the homing flag the shell keeps its course, its fourth lane too.
    TankShellRig r;
    // The fourth lane of the velocity is 0.25, so the position's fourth lane must go from 1 to
    // 1.25 along with x going from 100 to 100.5.
    const uint64_t s = r.shell({100, 130, 10, 1}, {0.5f, 0, 0, 0.25f});
    vuduza_tank_shell_update(r.ctx, s);
    EXPECT_EQ(r.velocity(s), (ShellV4{0.5f, 0, 0, 0.25f}));
    EXPECT_EQ(r.at(s), (ShellV4{100.5f, 130, 10, 1.25f}));
}

// Heading is rotation.z and pitch is rotation.y. A climb gives a negative pitch, so straight up is
// minus a quarter turn. With no horizontal part to the direction, the heading becomes 0 and does
// not keep its old value.
TEST(VuduzaTankShell, FacesAlongItsTurnOnlyWhenTheAimPointIsBeyondAStep) {
    struct Case {
        const char* what;
        ShellV4 from;
        float heading, pitch;
    };
    // The aim point is (100, 140, 10); the shell's speed 0.5, its heading and
    // pitch 0.3 before the turn.
    const Case cases[] = {
        {"turned along -x", {110, 140, 10, 1}, 3.1415927f, 0.0f},
        {"turned straight up: no heading", {100, 140, 4, 1}, 0.0f, -1.5707964f},
        {"exactly a step away: lands, not turned", {100, 139.5f, 10, 1}, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TankShellRig r;
        const uint64_t s = r.shell(c.from, {0.5f, 0, 0, 0}, 240, true);
        // The 0.3 is a marker that no turn in the table produces. It tells a shell that was left
        // alone (third case, still 0.3) from one that was turned to an angle of 0.
        r.moby(s).rotation.z = Ps2Float::from_host(0.3f);
        r.moby(s).rotation.y = Ps2Float::from_host(0.3f);
        vuduza_tank_shell_update(r.ctx, s);
        // The shell must outlive the frame in all three cases, the one that lands on the aim point
        // included, since landing and vanishing are separate frames.
        ASSERT_FALSE(r.gone(s));
        EXPECT_NEAR(r.moby(s).rotation.z.to_host(), c.heading, 1e-6f);
        EXPECT_NEAR(r.moby(s).rotation.y.to_host(), c.pitch, 1e-6f);
    }
    // At a speed of 1 turned onto +y: a heading of a quarter turn.
    TankShellRig r;
    // A second speed, so that a heading that only came out right for a velocity of length 0.5
    // would be caught.
    const uint64_t s = r.shell({100, 130, 10, 1}, {1.0f, 0, 0, 0}, 240, true);
    vuduza_tank_shell_update(r.ctx, s);
    EXPECT_EQ(r.velocity(s)[1], 1.0f);
    EXPECT_NEAR(r.moby(s).rotation.z.to_host(), 1.5707964f, 1e-6f);
}

// ---- Hits ------------------------------------------------------------------------------------

TEST(VuduzaTankShell, HitPushesAwayFromALiveClass46OwnerElseAlongItsFlight) {
    // The push has length 2, the strength of the hit. Away from the owner it is the horizontal
    // unit vector from the owner to the point where the shell began the frame: (103, 104) less
    // (100, 100) is (3, 4), over 5 gives (0.6, 0.8). With the owner at (99, 101) the offset is (4,
    // 3), which gives (0.8, 0.6).
    struct Case {
        const char* what;
        uint16_t owner_class;
        uint8_t owner_state;
        uint32_t owner_field;
        ShellV4 push;
        std::array<float, 2> owner_at = {100, 100};
    };
    // The shell flies along +y at 0.5 from (103, 104, 12) onto a victim at
    // (103, 105.2, 12); the owner stands at (100, 100, 12).
    const ShellV4 away{2 * 0.6f, 2 * 0.8f, 0, 5627.9248f};
    // The flight (0, 0.5, 0) is scaled to length 2, while the fourth lane stays at the velocity's
    // own 0.25. That lane also separates the two kinds of push in the comparison below.
    const ShellV4 along{0, 2, 0, 0.25f};
    const Case cases[] = {
        {"class-46 owner", 46, 1, kShellOwner + 1, away},
        {"class-46 owner off the diagonal", 46, 1, kShellOwner + 1, {2 * 0.8f, 2 * 0.6f, 0, 5627.9248f}, {99, 101}},
        {"class-46 owner despawned (253)", 46, 253, kShellOwner + 1, along},
        {"class-46 owner freed (254)", 46, 254, kShellOwner + 1, along},
        {"another owner", 1454, 1, kShellOwner + 1, along},
        {"no owner", 46, 1, 0, along},
        {"a stale owner past the table", 46, 1, 100000, along},
        {"an owner just past the table", 46, 1, 0xFFFFFFFFu, along},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TankShellRig r;
        // The owner is changed before the shell is fired, and the shell stores only the row. Its
        // class, state and place are therefore looked up through the link, and a removed owner
        // (253 or 254) no longer counts even though its class is still 46.
        r.moby(kShellOwner).class_id = c.owner_class;
        r.moby(kShellOwner).state = c.owner_state;
        r.place(kShellOwner, c.owner_at[0], c.owner_at[1], 12);
        r.victim(103, 105.2f, 12);
        // 0xFFFFFFFF in the case table is a placeholder, because the table's size is only known
        // once the rig exists. It is replaced by size + 1, which names row size, the first row
        // past the end.
        const uint32_t field =
            c.owner_field == 0xFFFFFFFFu ? static_cast<uint32_t>(r.ctx.table.size() + 1) : c.owner_field;
        const uint64_t s = r.shell({103, 104, 12, 1}, {0, 0.5f, 0, 0.25f}, 240, false, field);
        int ticks = 0;
        // The limit of ten frames keeps a shell that misses from flying on for its whole life. The
        // assert after the loop then reports it.
        while (!r.gone(s) && ticks < 10) {
            vuduza_tank_shell_update(r.ctx, s);
            ++ticks;
        }
        ASSERT_TRUE(r.gone(s));
        const DamageRecord* d = r.victim_hit();
        // Stops the test before a null record is read by the checks below.
        ASSERT_NE(d, nullptr);
        // The hit is credited to the shell's own row, not to the owner's.
        EXPECT_EQ(d->source, s);
        EXPECT_EQ(d->strength.to_host(), 2.0f);
        EXPECT_EQ(d->direction_present, 1u);
        EXPECT_EQ(d->hit_value, int16_t{kVuduzaTankShellClass});
        EXPECT_EQ(d->byte_a, 0);
        EXPECT_EQ(d->byte_b, 0);
        const ShellV4 got = TankShellRig::lanes(d->direction);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.push[k], 1e-5f) << "lane " << k;
    }
}

TEST(VuduzaTankShell, TheOwnerIsNotHitButAnyoneElseIs) {
    // A shot through its owner flies on; without an owner it hits it.
    for (const uint32_t owner : {uint32_t{kShellOwner + 1}, 0u}) {
        // The shell covers 16 times 0.25, or 4 units, from y 98 to y 102, and so crosses the owner
        // at y 100 completely. Surviving means that it passed through and not that it fell short.
        SCOPED_TRACE(owner);
        TankShellRig r;
        r.solid(kShellOwner, 1.0f);
        r.follow(kShellOwner);
        const uint64_t s = r.shell({100, 98, 12, 1}, {0, 0.25f, 0, 0}, 240, false, owner);
        for (int k = 0; k < 16 && !r.gone(s); ++k) vuduza_tank_shell_update(r.ctx, s);
        // The same geometry serves both runs. Only the link differs: with 0 nobody is exempt and
        // the shell ends on the body it would otherwise pass through.
        EXPECT_EQ(r.gone(s), owner == 0);
    }
}

// The count is lowered first and the shell ends when nothing is left: 2 becomes 1 and it flies on,
// 1 becomes 0 and it blasts. A life of 0 must stay 0, since lowering the unsigned 16-bit field
// would wrap to 65535 and keep the shell alive for a very long time.
TEST(VuduzaTankShell, LifetimeRunsOutOnTheFrameAfterItReachesOne) {
    struct Case {
        uint16_t life;
        bool gone;
        uint16_t left;
    };
    const Case cases[] = {{0, true, 0}, {1, true, 0}, {2, false, 1}, {240, false, 239}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        TankShellRig r;
        const uint64_t s = r.shell({120, 120, 12, 1}, {0.25f, 0, 0, 0}, c.life);
        const uint64_t blasts = r.blasts();
        vuduza_tank_shell_update(r.ctx, s);
        EXPECT_EQ(r.gone(s), c.gone);
        EXPECT_EQ(r.life(s), c.left);
        // Running out of life raises a blast, unlike vanishing at the aim point, so the count must
        // rise exactly in the cases where the shell is gone.
        EXPECT_EQ(r.blasts() > blasts, c.gone);
        if (!c.gone) {
            // The frame that leaves a life of 1 is still a full frame of flight: 120 plus 0.25.
            EXPECT_EQ(r.at(s), (ShellV4{120.25f, 120, 12, 1}));
        }
    }
}

TEST(VuduzaTankShell, BlastsAtThePointTheFrameBeganFrom) {
    // A shell falling onto the floor (z 8) from just above it.
    TankShellRig r;
    // One step takes the shell from z 8.2 to 7.7, through the floor at 8. The blast must stand at
    // 8.2, not at the floor or below it.
    const uint64_t s = r.shell({120, 120, 8.2f, 1}, {0, 0, -0.5f, 0});
    const uint64_t blasts = r.blasts();
    vuduza_tank_shell_update(r.ctx, s);
    ASSERT_TRUE(r.gone(s));
    ASSERT_GT(r.blasts(), blasts);
    bool at_start = false;
    for (uint64_t k = 0; k < r.ctx.table.size(); ++k) {
        const MobyRecord& m = r.ctx.table[k];
        if (m.class_id != kBlastShellClass || moby_state::is_removed(m.state)) continue;
        // One match is enough, because a blast may raise three shells and only the main one is
        // required to stand at the starting point.
        at_start = at_start || r.at(k) == ShellV4{120, 120, 8.2f, 1};
    }
    EXPECT_TRUE(at_start) << "the main shell stands where the frame began";
    // The plain variant: the main shell (alpha 48) is yellow-green; no debris mobys.
    for (uint64_t k = 0; k < r.ctx.table.size(); ++k) {
        const MobyRecord& m = r.ctx.table[k];
        EXPECT_FALSE(m.class_id == 122 && !moby_state::is_removed(m.state)) << "debris in slot " << k;
        // Alpha 48 picks the main shell out of those the blast may have raised. The colour is
        // checked on that one alone.
        if (m.class_id != kBlastShellClass || moby_state::is_removed(m.state) || m.alpha != 48) continue;
        EXPECT_EQ(m.colour[0], 127);
        EXPECT_EQ(m.colour[1], 127);
        EXPECT_EQ(m.colour[2], 0);
    }
    // The shell's blast reaches the victim within 1.5, with a strength of 1.
    TankShellRig near;
    // The victim is about 1.04 away from the starting point (1 along x, 0.3 up), inside the
    // blast's reach of 1.5 but not in the shell's downward path.
    near.victim(121, 120, 8.5f);
    const uint64_t n = near.shell({120, 120, 8.2f, 1}, {0, 0, -0.5f, 0});
    vuduza_tank_shell_update(near.ctx, n);
    bool blasted = false;
    for (const DamageRecord& d : near.game().damage_table.records) {
        // This kind marks the blast's damage. A direct hit has kind 1 and strength 2, so the two
        // can't be confused.
        if (d.target != kShellVictim || d.hit_kind != 0x810001) continue;
        blasted = true;
        EXPECT_EQ(d.strength.to_host(), 1.0f);
    }
    EXPECT_TRUE(blasted);
}

TEST(VuduzaTankShell, SpinsSixDegreesAFrameWrappingAtPi) {
    // Six degrees are 0.10471976 radians. From 3.1 the sum is about 3.2047, past pi, and a full
    // turn is taken off to give about -3.0785. The expected value subtracts pi twice for that.
    const struct {
        float roll, after;
    } cases[] = {{0.0f, 0.10471976f}, {3.1f, 3.1f + 0.10471976f - 3.1415927f - 3.1415927f}, {-1.0f, -1.0f + 0.10471976f}};
    for (const auto& c : cases) {
        TankShellRig r;
        const uint64_t s = r.shell({120, 120, 12, 1}, {0.25f, 0, 0, 0});
        r.moby(s).rotation.x = Ps2Float::from_host(c.roll);
        vuduza_tank_shell_update(r.ctx, s);
        EXPECT_NEAR(r.moby(s).rotation.x.to_host(), c.after, 1e-6f) << c.roll;
    }
}

TEST(VuduzaTankShell, GrowsAShortBlockAndLeavesSmokeBehind) {
    // A block of only its velocity's first lane: grown with zeros, so the
    // lifetime is 0 and the shell blasts where it is.
    TankShellRig r;
    const uint64_t s = r.shell({120, 120, 12, 1}, {0.25f, 0, 0, 0});
    // Four bytes leave one float of the block. The routine has to cope with a block shorter than
    // its layout before it reads the life further in.
    r.moby(s).pvars.resize(4);
    const uint64_t blasts = r.blasts();
    vuduza_tank_shell_update(r.ctx, s);
    EXPECT_TRUE(r.gone(s));
    EXPECT_GT(r.blasts(), blasts);
    // A flying shell leaves one smoke puff a frame.
    TankShellRig fly;
    const uint64_t f = fly.shell({120, 120, 12, 1}, {0.25f, 0, 0, 0});
    // The seed is kept to show at the end that the flight drew from the shared random stream. A
    // change in the number of draws would shift everything that uses the stream later.
    const uint32_t seed = fly.ctx.seed;
    for (int k = 0; k < 3; ++k) vuduza_tank_shell_update(fly.ctx, f);
    EXPECT_EQ(fly.game().particle_types.counts.at(44), 3u);
    // Each puff lives 10 frames (no particle update runs here).
    int puffs = 0;
    // Looks at the particles themselves as well as the counter above: three updates must leave
    // three live puffs of type 44.
    for (const Particle& k : fly.particles->particles) {
        if (k.type() != 44) continue;
        ++puffs;
        EXPECT_EQ(k.frames(), 10);
    }
    EXPECT_EQ(puffs, 3);
    EXPECT_NE(fly.ctx.seed, seed);
}

// ---- Tracks ----------------------------------------------------------------------------------

TEST(VuduzaTankTrack, LevelPlacedTracksFreezeOnBothLevelsTheTanksAreLeftAlone) {
    const auto routines = unit_routines();
    EXPECT_EQ(unit_registry()[kShellRow18].name, "U598 41");
    EXPECT_EQ(unit_registry()[kTrackRow18].name, "U598 331");
    EXPECT_EQ(unit_registry()[kTrackRow8].name, "U292 331");
    // The same routine behaviour is expected from both levels' rows, each with a fresh rig so that
    // the first pass leaves nothing behind.
    for (const uint16_t row : {kTrackRow18, kTrackRow8}) {
        SCOPED_TRACE(row);
        TankShellRig r;
        MobyRecord& placed = r.moby(kShellStaticTrack);
        placed.class_id = kVuduzaTankTrackClass;
        placed.state = 1;
        placed.flags = 0x4000;
        placed.anim.speed = Ps2Float::from_host(1.5f);
        // The two tracks must lie on either side of first_dynamic for the test to mean anything:
        // rows below it belong to the level, rows from it on are spawned.
        ASSERT_LT(kShellStaticTrack, r.ctx.table.first_dynamic);
        const SlotSpawn d = spawn_moby(r.ctx, kVuduzaTankTrackClass);
        ASSERT_TRUE(d.taken);
        ASSERT_GE(d.slot, r.ctx.table.first_dynamic);
        r.moby(d.slot).flags = 0x8000;
        r.moby(d.slot).anim.speed = Ps2Float::from_host(1.5f);
        // Both tracks go through the same routine with the same starting speed of 1.5, so a
        // difference afterwards comes from the records and not from the call.
        routines[row](r.ctx, kShellStaticTrack);
        routines[row](r.ctx, d.slot);
        EXPECT_EQ(placed.anim.speed.to_host(), 0.0f);
        // Bit 0x40 is added and 0x4000 survives, so the routine must set the bit and not overwrite
        // the flags.
        EXPECT_EQ(placed.flags, 0x4040);
        EXPECT_EQ(r.moby(d.slot).anim.speed.to_host(), 1.5f);
        EXPECT_EQ(r.moby(d.slot).flags, 0x8000);
    }
}

// ---- Headless --------------------------------------------------------------------------------

// A volley from a tank's spot every 20 ticks: shells along the ground, some
// homing on the hero as he circles, some into a victim, owners live, of
// class 46 or gone; a level-placed track and a spawned one the test drives
// as a tank would. 600 ticks through the routine table.
struct TankShellRun {
    TankShellRig r;
    uint64_t driven = 0;
    // The number of the shot decides its whole make-up, so the run needs no random choice of its
    // own and repeats exactly.
    uint32_t fired = 0;
    TankShellRun() {
        r.victim(112, 100, 10);
        MobyRecord& placed = r.moby(kShellStaticTrack);
        placed.class_id = kVuduzaTankTrackClass;
        placed.state = 1;
        placed.anim.speed = Ps2Float::from_host(1.0f);
        // The slot of the spawned track is kept, because tick() writes to that record as a tank
        // would.
        driven = spawn_moby(r.ctx, kVuduzaTankTrackClass).slot;
    }
    void tick(uint64_t t) {
        r.ctx.frame = t + 1;
        // At 0.02 radians a tick the hero goes almost twice round his circle in 600 ticks, so the
        // homing shells meet him at changing bearings.
        const float a = 0.02f * static_cast<float>(t);
        r.hero_at(100 + 10 * std::cos(a), 100 + 10 * std::sin(a), 9);
        if (t % 20 == 0) {
            // Counted before use, so the first shot is number 1: it homes, has the owner linked
            // and lives 41 frames. A shot falls on every twentieth tick from 0, which makes 30 in
            // 600 ticks.
            ++fired;
            const float k = static_cast<float>(fired);
            // The class is set on the one shared owner record, so shells already in flight see the
            // change too.
            r.moby(kShellOwner).class_id = fired % 3 == 0 ? 46 : 1454;
            const uint32_t owner = fired % 5 == 4 ? 0 : kShellOwner + 1;
            (void)r.shell({100, 100, 10 + 0.1f * (fired % 7), 1},
                          {0.3f * std::cos(k), 0.3f * std::sin(k), -0.004f * (fired % 4), 0}, 40 + fired % 50,
                          fired % 2 == 1, owner);
        }
        // The speed and place are written before the routines run. If the routine touched a
        // spawned track, the digest taken from the records would change.
        MobyRecord& d = r.moby(driven);
        d.anim.speed = Ps2Float::from_host(0.01f * static_cast<float>(t % 200));
        d.position = TankShellRig::words({100 + 0.01f * t, 100, 8, 1});
        const auto routines = unit_routines();
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
            const MobyRecord& m = r.ctx.table[s];
            // States from 128 up are skipped, so a shell that ended earlier is not updated again.
            if (m.state >= 128) continue;
            if (m.class_id == kVuduzaTankShellClass) routines[kShellRow18](r.ctx, s);
            if (m.class_id == kVuduzaTankTrackClass) routines[kTrackRow18](r.ctx, s);
        }
        // The blasts' shells live a frame here, so the slots stay free.
        for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s)
            if (r.ctx.table[s].class_id == kBlastShellClass && r.ctx.table[s].state < 128) despawn_moby(r.ctx, s);
    }
};

// Every record goes in, with its raw block, then the damage records, the particle counts and the
// seed. The order and choice of fields are part of the pinned values, so changing either means
// pinning them again.
void tank_shell_digest(Digest& d, const std::unique_ptr<TankShellRun>& run) {
    const MobyArray& t = run->r.ctx.table;
    for (const MobyRecord& m : t.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.pvars, m.flags, m.anim.speed);
    for (const DamageRecord& h : run->r.ctx.game.damage_table.records)
        d.add(h.target, h.source, h.hit_kind, h.strength, h.direction);
    for (const auto& [type, count] : run->r.ctx.game.particle_types.counts) d.add(type, count);
    d.add(run->r.ctx.seed);
}

// The name has to match the one passed to matches_golden below, and the 600 is the number of ticks
// that the test runs.
const test::GoldenDigests kTankShellGoldens[] = {
    {"VuduzaTankShell", 600, 0x1fee314ae58c1262,
     {0xa8eec26a289bef38, 0x2fb91802591b9e6a, 0x6c31cbf5d695fcb0, 0x6c5b21d78e47e93b, 0x165c4c49571ce1bf,
      0x547355bd4ef85290, 0xd8e5889bb68634fb, 0x16636f7995cfb732, 0x6c4a5009fca29388, 0x8d7ce4561df687d9,
      0x8315c40e15e0e840}},
};

TEST(VuduzaTankShellHeadless, VolleyRunsRepeatablyAndAsPinned) {
    // Each call of run_headless builds its own run, so the two runs compared share no state and
    // must agree from the start.
    const auto build = [] { return std::make_unique<TankShellRun>(); };
    const auto tick = [](std::unique_ptr<TankShellRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, tank_shell_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, tank_shell_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTankShellGoldens, "VuduzaTankShell", digests));
    // A run that stood still would also repeat perfectly. Asking for more than 500 different
    // digests shows that the state keeps changing.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
