// The level-11 thrower and its orb on the thrower field: start and parking,
// the sight gate, the wind-up, hold and throw, hits (with a held orb), the
// knock-back's end inside and outside the territory, and the orb's glow,
// growth, keep-alive, flight and blast, with its draws counted.
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/thrower_field.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace thr_pv = dadurude_thrower_pvar;
namespace orb_pv = dadurude_thrower_orb_pvar;

// Row 0 of the table is the hero's moby, so the thrower starts at row 1. Words that name a row in
// a pvar block hold the row plus one, with 0 for none: the hero as target reads 1, this thrower as
// an orb's owner reads 2.
constexpr uint64_t kThrowerRow = 1;
constexpr uint64_t kThrowerBystander = 2;

// The default scene is ready for a throw: the hero stands 12 units east of the thrower at the same
// height, inside its range of 24 and its territory. Tests that need an idle thrower have to move
// the hero away or park the thrower.
struct ThrowerRig : test::ThrowerField {
    ThrowerRig() {
        thrower(kThrowerRow, 104, 110);
        hero_at(116, 110);
    }
    float f(uint64_t row, uint64_t at) const { return ch::pvar_f32(ctx.table, row, at); }
    int32_t i(uint64_t row, uint64_t at) const { return ch::pvar_i32(ctx.table, row, at); }
    // Ticks until the predicate holds (at most n); whether it did.
    template <class P>
    bool run_until(P&& p, int n = 400) {
        // The predicate is tested before each tick, so one that already holds costs no tick at
        // all. A caller waiting for the same state a second time must first wait for the thrower
        // to leave it. After n ticks the predicate is tested once more, so the last tick counts
        // too.
        for (int k = 0; k < n; ++k) {
            if (p()) return true;
            tick();
        }
        return p();
    }
    // Turns the one-based slot word into a row. With an empty slot the word is 0 and the cast
    // gives a huge row number, so the tests call this only once kHeldOrb has been seen nonzero.
    uint64_t held_orb() const { return static_cast<uint64_t>(i(kThrowerRow, thr_pv::kHeldOrb) - 1); }
    // The glow size the blast's glow moby (the creature effect moby) was
    // given, -1 without one.
    float blast_glow() const {
        // The search skips row 0, the hero, and takes the first live effect moby it finds. Tests
        // use -1 to mean that there was no blast, so the value has to be read soon after the
        // blast, while its glow is still in the table.
        for (uint64_t s = 1; s < ctx.table.size(); ++s)
            if (!gone(s) && ctx.table[s].class_id == kCreatureFxMobyClass) return f(s, 52);
        return -1.0f;
    }
};

// Only x, y and z are measured. The fourth lane is left out because an orb's flight moves it as
// well.
float thrower_gap3(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = b.x.to_host() - a.x.to_host(), dy = b.y.to_host() - a.y.to_host(),
                dz = b.z.to_host() - a.z.to_host();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- Block sizes, start --------------------------------------------------------------

TEST(DadurudeThrower, TheThrowerAndTheOrbRunFromTheirRegistryRows) {
    // The name table and the routine table are parallel arrays joined only by index. Inserting a
    // row in one without the other would give a unit another unit's update, which these pairs of
    // checks would catch.
    EXPECT_EQ(kUnitRows[113].name, "U373 1231");
    EXPECT_EQ(unit_routines()[113], &dadurude_thrower_creature_update);
    EXPECT_EQ(kUnitRows[114].name, "U373 1297");
    EXPECT_EQ(unit_routines()[114], &dadurude_thrower_orb_update);
}

// Each update needs a block of a least size, 480 bytes for the thrower and 44 for the orb, and
// does nothing on a shorter one. The cases stand on both sides of each limit: 479 must leave
// everything alone, 480 must run.
TEST(DadurudeThrower, AShortBlockLeavesTheThrowerAndTheOrbAlone) {
    struct Case {
        bool orb;
        uint64_t size;
        bool runs;
    };
    for (const Case c : {Case{false, 479, false}, Case{false, 480, true}, Case{true, 43, false},
                         Case{true, 44, true}}) {
        ThrowerRig r;
        const uint64_t row = c.orb ? kThrowerBystander : kThrowerRow;
        if (c.orb) {
            r.moby(row).class_id = kDadurudeThrowerOrbClass;
            r.moby(row).state = 1;
            pvar_write_u32(r.ctx.table, row, 0, 0);
        }
        r.moby(row).pvars.resize(c.size, 0);
        // The whole record is copied so that a write to any of its fields shows. The seed and the
        // count of type 59 particles are looked at as well, since an update can leave traces
        // outside its own record.
        const MobyRecord before = r.moby(row);
        const uint32_t seed = r.ctx.seed;
        if (c.orb) dadurude_thrower_orb_update(r.ctx, row);
        else dadurude_thrower_creature_update(r.ctx, row);
        const bool changed = !(r.moby(row) == before) || r.ctx.seed != seed ||
                             r.game().particle_types.counts.count(59) != 0;
        EXPECT_EQ(changed, c.runs) << (c.orb ? "orb " : "thrower ") << c.size;
    }
}

TEST(DadurudeThrower, ItStartsWithItsRecordAndParksAtItsPathsFirstPoint) {
    struct Case {
        uint32_t parked;
        int32_t path;
        uint8_t state;
        std::array<float, 3> at;
    };
    const Case cases[] = {
        {0, test::kUnitEntryPath, 3, {104, 110, 8}},  // stands where it was put
        {1, test::kUnitEntryPath, 1, {100, 100, 8}},  // the path's first point
        {1, 7, 1, {0, 0, 0}},                         // no such path: the origin
        {1, 2, 1, {0, 0, 0}},                         // a path without points
    };
    for (const Case& c : cases) {
        ThrowerRig r;
        // The empty path appended here serves the case with path 2, a path that exists but has no
        // points. Path 7 stays past the end of the path table. Both must fall back to the origin
        // instead of reading a point that is not there.
        r.game().path_table.push_back({});
        pvar_write_u32(r.ctx.table, kThrowerRow, thr_pv::kParked, c.parked);
        pvar_write_u32(r.ctx.table, kThrowerRow, thr_pv::kStartPath, static_cast<uint32_t>(c.path));
        // The hero is about 132 units off, far beyond the range of 24. That keeps an unparked
        // thrower idle in state 3 through the 30 further ticks below; with a hero in reach it
        // would go on to state 4.
        r.hero_at(200, 200);
        r.ctx.view_position = ch::point(104, 110, 10);  // the camera near: a shadow
        r.tick();
        const MobyRecord& m = r.moby(kThrowerRow);
        EXPECT_EQ(m.state, c.state) << c.path;
        EXPECT_EQ(ch::vec(m.position)[0], c.at[0]) << c.path;
        EXPECT_EQ(ch::vec(m.position)[1], c.at[1]) << c.path;
        EXPECT_EQ(ch::vec(m.position)[2], c.at[2]) << c.path;
        EXPECT_EQ(r.f(kThrowerRow, thr_pv::kHealth), 3.0f);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kThrowerRow, 36), 3);
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kThrowerRow, 40), 2);
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kThrowerRow, 42), 6);
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kThrowerRow, 88), 8);
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kThrowerRow, 90), 8);
        EXPECT_EQ(r.f(kThrowerRow, thr_pv::kRange), 24.0f);
        EXPECT_EQ(m.scale.to_host(), 2.0f) << "twice the template's scale";
        EXPECT_EQ(m.shadow_byte, 22);
        EXPECT_EQ(m.pvars.size(), 480u) << "no joint manipulator while the switch is off";
        // Parked throwers stay parked.
        for (int k = 0; k < 30; ++k) r.tick();
        // State 1 must not be left by itself, and an unparked thrower must still be idle, so
        // neither the start nor the parking may be run over again with a different outcome on a
        // later tick.
        EXPECT_EQ(r.moby(kThrowerRow).state, c.parked != 0 ? 1 : 3);
    }
}

// ---- Sight ---------------------------------------------------------------------------

TEST(DadurudeThrower, OnlyATargetWithin24AcrossAnd3InHeightStartsAThrow) {
    // A territory of -1 lifts the territory test, which lets the range be tried alone: the thrower
    // stands at x 104, so x 127.9 is 23.9 away and in sight while 128.1 is 24.1 away and not.
    struct Case {
        float x, y, z;
        int32_t territory;
        bool throws;
    };
    const Case cases[] = {
        {116, 110, 8, test::kUnitTerritory, true},
        {116, 110, 11.0f, test::kUnitTerritory, true},   // 3.0 above: still in sight
        {116, 110, 11.01f, test::kUnitTerritory, false}, // more than 3.0 above
        {116, 110, 4.99f, test::kUnitTerritory, false},  // more than 3.0 below
        {127.9f, 110, 8, -1, true},                      // 23.9 away, no territory to keep to
        {128.1f, 110, 8, -1, false},                     // beyond 24.0
        {130, 110, 8, test::kUnitTerritory, false},      // outside the territory
    };
    for (const Case& c : cases) {
        ThrowerRig r;
        pvar_write_u32(r.ctx.table, kThrowerRow, thr_pv::kTerritory, static_cast<uint32_t>(c.territory));
        r.hero_at(c.x, c.y, c.z);
        // One tick is not enough to judge by: the thrower sets up its record in its first update
        // and is in state 3 after it when nobody is near. By the end of the second it must have
        // moved on to the wind-up, state 4, or have stayed in 3.
        r.tick();
        r.tick();
        EXPECT_EQ(r.moby(kThrowerRow).state, c.throws ? 4 : 3) << c.x << " " << c.z;
        // Code 2 means that no target is in sight. The index alone cannot tell, because it names
        // the hero in both outcomes, so code that acts on the target has to look at the code
        // first.
        EXPECT_EQ(r.i(kThrowerRow, thr_pv::kTargetCode) != 2, c.throws) << c.x << " " << c.z;
        EXPECT_EQ(r.i(kThrowerRow, thr_pv::kTargetIndex), 1) << "the hero, found or not";
    }
}

// ---- The throw -----------------------------------------------------------------------

TEST(DadurudeThrower, ItConjuresTheOrbAtFrame15HoldsItAndThrowsItAtFrame33) {
    ThrowerRig r;
    // The hero is 10 east and 10 north of the thrower, so the heading to reach is atan2(10, 10),
    // or 0.7853982. A diagonal makes both horizontal parts of the velocity nonzero, so a swapped
    // sine and cosine or a lost axis would be easier to notice than on an axis.
    r.hero_at(114, 120);  // north-east: the facing turns to 45 degrees
    ASSERT_TRUE(r.run_until([&] { return r.i(kThrowerRow, thr_pv::kHeldOrb) != 0; }));
    EXPECT_EQ(r.moby(kThrowerRow).state, 4);
    EXPECT_EQ(r.moby(kThrowerRow).anim.target_sequence, 2);
    const uint64_t orb = r.held_orb();
    ASSERT_EQ(r.orbs(), std::vector<uint64_t>{orb});
    EXPECT_EQ(r.moby(orb).state, 1);
    EXPECT_EQ(r.i(orb, orb_pv::kThrower), int32_t(kThrowerRow + 1));
    EXPECT_EQ(r.moby(orb).spawn_mark, 64);
    EXPECT_EQ(r.moby(orb).activation_distance, 255);
    EXPECT_EQ(r.moby(orb).always_active, 1);
    // Held two ahead and one up, refreshed every tick.
    for (int k = 0; k < 8; ++k) {
        // Along the facing the thrower's rows hold as its tick begins.
        const float fx = r.moby(kThrowerRow).matrix[0].to_host(), fy = r.moby(kThrowerRow).matrix[1].to_host();
        // The row is divided by its ground length, so that 2.0 below is a distance in units
        // whatever length the row itself has.
        const float fl = std::sqrt(fx * fx + fy * fy);
        r.tick();
        const ch::Vec4 p = ch::vec(r.moby(kThrowerRow).position);
        EXPECT_NEAR(ch::f(r.moby(orb).position.x), p[0] + 2.0f * fx / fl, 1e-4f);
        EXPECT_NEAR(ch::f(r.moby(orb).position.y), p[1] + 2.0f * fy / fl, 1e-4f);
        EXPECT_NEAR(ch::f(r.moby(orb).position.z), p[2] + 1.0f, 1e-4f);
        // Set to 5 by the thrower, then counted down by the orb's own tick.
        EXPECT_EQ(r.i(orb, orb_pv::kKeepAlive), 4) << "kept alive while held";
    }
    // State 2 is an orb in flight, state 1 one that is held. In the tick of the release the
    // thrower empties its slot and goes to state 5, so from then on it no longer moves the orb or
    // keeps it alive.
    ASSERT_TRUE(r.run_until([&] { return r.moby(orb).state == 2; }));
    EXPECT_EQ(r.i(kThrowerRow, thr_pv::kHeldOrb), 0);
    EXPECT_EQ(r.moby(kThrowerRow).state, 5);
    EXPECT_EQ(r.moby(kThrowerRow).anim.target_sequence, 3);
    EXPECT_NEAR(moby_anim_frame(r.ctx, kThrowerRow), 33.0f, 1.0f);
    const ch::Vec4 v = ch::pvar_vec(r.ctx.table, orb, orb_pv::kVelocity);
    // The speed is fixed at 0.5 and only the direction comes from the facing: at 45 degrees x and
    // y each get about 0.354. The height part is zero, so the orb flies level.
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.5f, 1e-6f) << "0.5 a tick";
    const float h = ch::f(r.moby(kThrowerRow).rotation.z);
    EXPECT_NEAR(h, 0.7853982f, 0.05f);
    EXPECT_NEAR(v[0], 0.5f * std::cos(h), 0.01f) << "along the facing, toward the hero";
    EXPECT_NEAR(v[1], 0.5f * std::sin(h), 0.01f) << "along the facing, toward the hero";
    EXPECT_EQ(v[2], 0.0f);
    // Recovery, then idle and a new wind-up.
    ASSERT_TRUE(r.run_until([&] { return r.moby(kThrowerRow).state == 6; }, 60));
    EXPECT_EQ(r.moby(kThrowerRow).anim.target_sequence, 4);
    ASSERT_TRUE(r.run_until([&] { return r.moby(kThrowerRow).state != 6; }, 60));
    EXPECT_EQ(r.moby(kThrowerRow).state, 3);
}

// ---- Hits ----------------------------------------------------------------------------

TEST(DadurudeThrower, AHitWhileHoldingAnOrbRemovesItAtOnce) {
    struct Case {
        float strength;
        uint8_t state;
        uint8_t red;
        uint8_t sequence;
        bool destroyed_set;
    };
    // The hit deals its strength: 1.0 knocks back (health 3 to 2), 6.0 kills.
    for (const Case c : {Case{1.0f, 7, 120, 5, false}, Case{6.0f, 8, 240, 6, true}}) {
        ThrowerRig r;
        ASSERT_TRUE(r.run_until([&] { return r.i(kThrowerRow, thr_pv::kHeldOrb) != 0; }));
        // The row has to be noted before the hit, because the hit empties the slot and the orb
        // could not be found through the thrower any more.
        const uint64_t orb = r.held_orb();
        r.hit(kThrowerRow, c.strength, false);
        r.tick();
        EXPECT_EQ(r.moby(kThrowerRow).state, c.state) << c.strength;
        EXPECT_TRUE(r.gone(orb)) << c.strength;
        EXPECT_EQ(r.i(kThrowerRow, thr_pv::kHeldOrb), 0);
        EXPECT_EQ(r.moby(kThrowerRow).anim.target_sequence, c.sequence);
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kThrowerRow, thr_pv::kFlash + 7), c.red);
        // A kill enters the thrower in the destroyed set under the pair of current level and row,
        // and leaves its collected flag clear. A thrower that is only knocked back is not entered
        // and still has the flag set.
        EXPECT_EQ(r.game().destroyed_ids.count({r.game().current_level, int16_t(kThrowerRow)}) != 0, c.destroyed_set);
        EXPECT_EQ((r.moby(kThrowerRow).flags & moby_flag::kCollected) == 0, c.destroyed_set);
        if (c.state == 7) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kThrowerRow, thr_pv::kCountdown), 60u) << "raised by 60";
        }
        // 255 in the damage slot means that no hit is waiting. The update has to put it back once
        // it has taken the hit, or the same hit would be dealt again on the next tick.
        EXPECT_EQ(r.moby(kThrowerRow).damage_slot, 255);
    }
}

TEST(DadurudeThrower, TheKnockBackTakesThePushOnlyWithItsMarker) {
    // With the marker the push of 3 along the ground and 1.5 up multiplies the fixed speeds: a
    // light hit launches at 3 * 0.0667 = 0.2 across and 1.5 * 0.0667 = 0.1 up, a killing one at
    // 0.4 and 0.2. The apex and landing values depend on the kind of hit alone, not on the marker.
    struct Case {
        float strength;
        bool marked;
        float horizontal, vertical, apex, landing;
    };
    // The push (3, 0, 1.5): with the marker its ground length and height
    // scale the launch; without it the fixed speeds hold.
    const Case cases[] = {
        {1.0f, false, 0.06666667f, 0.06666667f, 3.0f, 6.0f},
        {1.0f, true, 3.0f * 0.06666667f, 1.5f * 0.06666667f, 3.0f, 6.0f},
        {6.0f, false, 0.13333334f, 0.13333334f, 4.0f, 10.0f},
        {6.0f, true, 3.0f * 0.13333334f, 1.5f * 0.13333334f, 4.0f, 10.0f},
    };
    for (const Case& c : cases) {
        ThrowerRig r;
        r.tick();
        // The byte is set to 5 beforehand so that the check for 0 proves a write. Without this it
        // might have been 0 all along. It is set after the first tick, once the start has filled
        // in the block.
        pvar_write_u8(r.ctx.table, kThrowerRow, thr_pv::kKnock + 61, 5);
        r.hit(kThrowerRow, c.strength, c.marked, 3.0f, 1.5f);
        r.tick();
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kThrowerRow, thr_pv::kKnock + 61), 0) << "the record's byte cleared";
        EXPECT_NEAR(r.f(kThrowerRow, thr_pv::kKnock + 24), c.horizontal, 1e-6f) << c.strength << c.marked;
        EXPECT_NEAR(r.f(kThrowerRow, thr_pv::kKnock + 28), c.vertical, 1e-6f) << c.strength << c.marked;
        EXPECT_EQ(r.f(kThrowerRow, thr_pv::kKnock + 80), c.apex);
        EXPECT_EQ(r.f(kThrowerRow, thr_pv::kKnock + 84), c.landing);
        EXPECT_EQ(r.f(kThrowerRow, thr_pv::kKnock + 16), 0.0055555557f) << "gravity";
        EXPECT_EQ(r.f(kThrowerRow, thr_pv::kKnock + 20), 0.0005f);
        // This value and those around it are the same in all four cases: neither the strength of
        // the hit nor its marker changes them.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kThrowerRow, thr_pv::kKnock + 32), 512u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kThrowerRow, thr_pv::kKnock + 36), 9u);
        EXPECT_EQ(r.f(kThrowerRow, thr_pv::kKnock + 40), 0.5f);
    }
}

TEST(DadurudeThrower, AHitWhileDyingIsIgnored) {
    ThrowerRig r;
    r.tick();
    r.hit(kThrowerRow, 6.0f, false);
    r.tick();
    ASSERT_EQ(r.moby(kThrowerRow).state, 8);
    // The killing hit takes the health from 3 to -3. A second hit of 2 must not bring it to -5,
    // yet it must still be taken out of the damage slot, so that it does not stay pending through
    // the dying flight.
    const float health = r.f(kThrowerRow, thr_pv::kHealth);
    r.hit(kThrowerRow, 2.0f, false);
    r.tick();
    EXPECT_EQ(r.f(kThrowerRow, thr_pv::kHealth), health);
    EXPECT_EQ(r.moby(kThrowerRow).damage_slot, 255);
    // The dying flight ends in the blast and the thrower's removal.
    ASSERT_TRUE(r.run_until([&] { return r.gone(kThrowerRow); }, 200));
    EXPECT_EQ(r.blast_glow(), 10.0f) << "the blast's flash";
}

TEST(DadurudeThrower, AKnockBackEndingOutsideItsTerritoryDestroysIt) {
    // A missing territory means opposite things in two places. For sight, -1 lets the thrower
    // attack anywhere, but at the end of a knock-back having no territory, or naming one that does
    // not exist, counts as being outside, and the thrower blows up.
    struct Case {
        float x;
        int32_t territory;
        bool survives;
    };
    const Case cases[] = {
        {110, test::kUnitTerritory, true},   // lands inside the square
        {110, -1, false},                    // no territory at all
        {110, 9, false},                     // no such region
        {125.5f, test::kUnitTerritory, false},  // pushed out across its edge (x 124)
    };
    for (const Case& c : cases) {
        ThrowerRig r;
        // Sets the thrower up again in the same row at the case's own x; the rig's constructor had
        // already put one at x 104.
        r.thrower(kThrowerRow, c.x, 110);
        pvar_write_u32(r.ctx.table, kThrowerRow, thr_pv::kTerritory, static_cast<uint32_t>(c.territory));
        r.tick();
        r.hit(kThrowerRow, 1.0f, false);
        r.tick();
        ASSERT_EQ(r.moby(kThrowerRow).state, 7) << c.x;
        // The knock-back can end in two ways, so the wait accepts both removal and a change of
        // state. The removal is tested first, since the state of a removed row says nothing about
        // how the knock-back ended.
        ASSERT_TRUE(r.run_until([&] { return r.gone(kThrowerRow) || r.moby(kThrowerRow).state != 7; }, 300)) << c.x;
        EXPECT_EQ(!r.gone(kThrowerRow), c.survives) << c.x << " " << c.territory;
        // The glow moby tells a blast from a plain removal: 10 is the size it is given by the
        // thrower's blast, and -1 means that the thrower landed without one.
        EXPECT_EQ(r.blast_glow(), c.survives ? -1.0f : 10.0f) << "the blast's flash";
        if (c.survives) {
            EXPECT_EQ(r.moby(kThrowerRow).state, 3);
        }
    }
}

// ---- The orb -------------------------------------------------------------------------

struct ThrowerOrbRig : ThrowerRig {
    // The particle system is installed only by the tests that look at single particles. The others
    // run without it, which also shows that the orb works when there is nowhere to send them.
    ParticleSystem ps;
    std::pair<bool, uint64_t> spawn(float x = 110, float y = 110, float z = 12) {
        // The last argument is the delay in ticks before the orb starts to grow, kept in its
        // timer. The result is a success flag and the orb's row, and the flag has to be tested
        // first because a failure gives row 0, which is the hero's.
        return dadurude_thrower_spawn_orb(ctx, kThrowerRow, ch::point(x, y, z, 1), 5);
    }
    // Only the orbs run (the thrower stands still).
    void orb_tick() {
        // Since the thrower is not updated here, nothing refreshes the orb's keep-alive count. A
        // held orb therefore lasts five ticks unless the test rewrites the count or launches the
        // orb.
        for (uint64_t o : orbs()) dadurude_thrower_orb_update(ctx, o);
    }
};

TEST(DadurudeThrower, TheOrbsSpawnDrawsFourGlowBytesThenThreePerRingSpark) {
    for (const bool particles : {false, true}) {
        ThrowerOrbRig r;
        if (particles) r.run.install(r.ctx, &r.ps);
        const float heading = 0.7f, pitch = -0.3f;
        r.moby(kThrowerRow).rotation = ch::point(0, pitch, heading);
        // The model is a copy of the seed that is advanced by hand, four draws for the glow bytes
        // and then 3 * 50 for the ring, 154 in all. The order matters: the glow bytes are checked
        // against the first four draws, so drawing the ring first would change them.
        uint32_t model = r.ctx.seed;
        std::array<uint8_t, 4> spins{};
        // The remainder by 255 gives a start value from 0 to 254, so 255 never comes up.
        for (uint8_t& s : spins) s = static_cast<uint8_t>(rand_field15(rand_next(model)) % 255u);
        for (int k = 0; k < 150; ++k) rand_next(model);
        const auto [spawned, orb] = r.spawn(110, 104, 12);
        ASSERT_TRUE(spawned);
        // The seed must end at the same value with and without a particle system. If the draws
        // were skipped when nothing is shown, every later random choice would depend on whether
        // particles are installed.
        EXPECT_EQ(r.ctx.seed, model) << "particles " << particles;
        // The thrower's rotation rows: facing, across, up.
        const float ch_ = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch);
        // The rows follow from heading and pitch with no roll. The facing has -sin(pitch) as its
        // height, so the pitch of -0.3 tilts it upward, by about 0.296.
        const std::array<float, 12> rows{cp * ch_, cp * sh, -sp, 0, -sh, ch_, 0, 0, sp * ch_, sp * sh, cp, 0};
        for (size_t k = 0; k < 12; ++k) EXPECT_NEAR(r.moby(orb).matrix[k].to_host(), rows[k], 1e-5f) << k;
        EXPECT_EQ(r.moby(orb).rotation, r.moby(kThrowerRow).rotation);
        for (uint64_t k = 0; k < 4; ++k) {
            EXPECT_EQ(ch::pvar_u8(r.ctx.table, orb, orb_pv::kGlowSpin + k), spins[k]);
            // The step bytes alternate between 1 and 255. In eight bits 255 equals minus one, so
            // adding it steps a byte back by one, wrapping at the ends.
            EXPECT_EQ(ch::pvar_u8(r.ctx.table, orb, orb_pv::kGlowStep + k), k % 2 == 0 ? 1 : 255);
            EXPECT_EQ(ch::pvar_u8(r.ctx.table, orb, orb_pv::kGlowSize + k), 10 * (k + 1));
        }
        EXPECT_EQ(r.game().particle_types.counts[2], 50u);
        EXPECT_EQ(r.moby(orb).pvars.size(), 128u);
        EXPECT_EQ(r.moby(orb).scale.to_host(), 0.0f);
        EXPECT_EQ(r.i(orb, orb_pv::kTimer), 5);
        EXPECT_EQ(r.i(orb, orb_pv::kKeepAlive), 5);
        if (!particles) continue;
        // The ring: 2.5 to 3.0 out, each spark reaching the centre in 26 ticks.
        const auto& ring = r.run.particles.type02;
        ASSERT_EQ(ring.size(), 50u);
        for (const Type02Params& p : ring) {
            const float d = thrower_gap3(p.position, r.moby(orb).position);
            EXPECT_GE(d, 2.5f - 1e-4f);
            EXPECT_LE(d, 3.0f + 1e-4f);
            // Carrying each spark 26 ticks along its velocity must land it on the orb. The speed
            // is thus the distance over 26, from about 0.096 for a spark 2.5 out to 0.115 for one
            // 3.0 out, and all of them arrive together.
            const Ps2Vec reach = ch::point(p.position.x.to_host() + 26.0f * p.velocity[0].to_host(),
                                           p.position.y.to_host() + 26.0f * p.velocity[1].to_host(),
                                           p.position.z.to_host() + 26.0f * p.velocity[2].to_host());
            EXPECT_LT(thrower_gap3(reach, r.moby(orb).position), 1e-3f);
            // In the plane across the facing.
            const float ox = p.position.x.to_host() - 110.0f, oy = p.position.y.to_host() - 104.0f,
                        oz = p.position.z.to_host() - 12.0f;
            // The dot product with the facing row is the spark's offset along the facing. Zero
            // means that the ring lies flat across the throwing direction, tilted with the pitch.
            EXPECT_NEAR(ox * rows[0] + oy * rows[1] + oz * rows[2], 0.0f, 1e-4f);
            EXPECT_EQ(p.start_colour, 0x4000a0ffu);
            EXPECT_EQ(p.options, 0x10008);
        }
    }
}

TEST(DadurudeThrower, WithoutAFreeSlotNoOrbIsMadeAndNothingIsDrawn) {
    ThrowerOrbRig r;
    // Every dynamic slot is made to look taken, and the free count is set to zero to match, so the
    // table is full by either measure.
    for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s) {
        r.moby(s).state = 1;
        r.moby(s).class_id = 50;
    }
    r.ctx.table.free_count = 0;
    const uint32_t seed = r.ctx.seed;
    EXPECT_EQ(r.spawn(), (std::pair<bool, uint64_t>{false, 0}));
    // The slot has to be claimed before the first random draw. A failed spawn that had already
    // drawn would shift the sequence for everything that draws after it.
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(DadurudeThrower, TheOrbGlowsAwayFromTheCameraAndGrowsAfterItsDelay) {
    ThrowerOrbRig r;
    r.run.install(r.ctx, &r.ps);
    const auto [spawned, orb] = r.spawn(110, 104, 12);
    ASSERT_TRUE(spawned);
    // The camera is 10 off in x and 10 off in z, so the unit vector from it to the orb is 0.7071
    // on both axes, negative in each, and y plays no part. The last glow, 0.6 out, lies about
    // 0.424 past the centre on each axis.
    r.ctx.view_position = ch::point(120, 104, 22, 1);  // the camera up along +x and +z
    auto& glows = r.run.particles.glows;
    // Tick k (from 1): the delay runs out on tick 5, then scale and factor
    // step by a twentieth of their targets.
    for (int k = 1; k <= 30; ++k) {
        glows.clear();
        // Stands in for the thrower's refresh. Without it the orb would run out of keep-alive and
        // vanish on the fifth tick, just as it begins to grow.
        pvar_write_u32(r.ctx.table, orb, orb_pv::kKeepAlive, 5);
        // The factor is read before the tick because the glows are drawn with the value from
        // before this tick's growth step. On the first tick of growth, k = 5, they still have size
        // 0.
        const float factor = r.f(orb, orb_pv::kGlowFactor);
        r.orb_tick();
        ASSERT_EQ(glows.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            // Along the unit vector from the camera, 0.3 + 0.1 i past the centre.
            const float away = (0.3f + 0.1f * float(i)) * 0.70710677f;
            EXPECT_NEAR(glows[i].position.x.to_host(), 110.0f - away, 1e-5f) << k;
            EXPECT_EQ(glows[i].position.y.to_host(), 104.0f);
            EXPECT_NEAR(glows[i].position.z.to_host(), 12.0f - away, 1e-5f) << k;
            // At the full factor of 2 the four glows measure 0.5, 1.0, 1.5 and 2.0.
            EXPECT_EQ(glows[i].size.to_host(), float(10 * (i + 1)) * factor * 0.025f);
            EXPECT_EQ(glows[i].ints, (std::array<int32_t, 4>{53, 1, 2, 0}));
        }
        // From the first colour toward the second in thirds of 0.333: the
        // last stops just short of it.
        EXPECT_EQ(glows[0].colour, 0x50000080u);
        EXPECT_LT((glows[3].colour >> 8) & 0xFFu, 0x70u);
        EXPECT_GT((glows[2].colour >> 8) & 0xFFu, (glows[1].colour >> 8) & 0xFFu);
        // The first step falls on k = 5 with a scale of 0.075 and a factor of 0.1. Twenty steps
        // reach 1.5 and 2.0 on k = 24, and the ticks left up to 30 show that neither goes past its
        // target.
        const int grown = std::max(0, k - 4);
        EXPECT_NEAR(r.moby(orb).scale.to_host(), std::min(1.5f, 0.075f * float(grown)), 1e-5f) << k;
        EXPECT_NEAR(r.f(orb, orb_pv::kGlowFactor), std::min(2.0f, 0.1f * float(grown)), 1e-5f) << k;
    }
    // An exact comparison on purpose: twenty additions of 0.075 in floating point need not sum to
    // 1.5, so the last step must store the target itself.
    EXPECT_EQ(r.moby(orb).scale.to_host(), test::kThrowerOrbTemplateScale) << "the target taken exactly";
    // The camera on the orb: no side to keep to, the glows at its centre.
    r.ctx.view_position = r.moby(orb).position;
    glows.clear();
    pvar_write_u32(r.ctx.table, orb, orb_pv::kKeepAlive, 5);
    r.orb_tick();
    ASSERT_EQ(glows.size(), 4u);
    for (const auto& g : glows) EXPECT_EQ(thrower_gap3(g.position, r.moby(orb).position), 0.0f);
    EXPECT_EQ(r.f(orb, orb_pv::kGlowFactor), 2.0f);
}

TEST(DadurudeThrower, AnAbandonedOrbVanishesFiveTicksLaterWithoutExploding) {
    ThrowerOrbRig r;
    const auto [spawned, orb] = r.spawn();
    ASSERT_TRUE(spawned);
    // The count starts at 5 and falls by one a tick, so the orb is still there before the fifth
    // tick and gone after it. This is how an orb whose thrower has stopped refreshing it goes
    // away.
    for (int k = 1; k <= 5; ++k) {
        EXPECT_FALSE(r.gone(orb)) << k;
        r.orb_tick();
    }
    EXPECT_TRUE(r.gone(orb));
    EXPECT_EQ(r.i(orb, orb_pv::kKeepAlive), 0);
    EXPECT_TRUE(r.game().shake_requests.empty()) << "no blast";
}

TEST(DadurudeThrower, AFlyingOrbExplodesOnTheLevelOnAnotherMobyOrAfter60Ticks) {
    // The tick counts follow from the path. Unlinked: after one tick the orb is at x 103, 1.22
    // from the thrower's centre and beyond 0.6 + 0.333; after two it is at 103.5, 0.86 away, and
    // explodes. Hero: tick 10 ends 0.78 from its centre, beyond 0.4 + 0.333, and tick 11 ends 0.6
    // away.
    struct Case {
        const char* what;
        std::array<float, 3> from, velocity;
        bool bystander;
        int ticks;
        bool linked = true;
        bool solid_hero = false;
    };
    const Case cases[] = {
        {"open air", {90, 100, 14}, {0.5f, 0, 0}, false, 60},       // 30 units, then the blast
        {"floor", {90, 100, 9.2f}, {0, 0, -0.5f}, false, 3},        // crosses z 8 on the third tick
        {"bystander", {90, 100, 14}, {0.5f, 0, 0}, true, 10},       // meets the moby at x 95.5
        // 0.7 above the thrower's centre: clear of its collision (0.6) for
        // the segment, within reach of the orb's sphere (0.333 more).
        {"own thrower", {102.5f, 110, 8.7f}, {0.5f, 0, 0}, false, 60},
        {"unlinked", {102.5f, 110, 8.7f}, {0.5f, 0, 0}, false, 2, false},  // the same moby, not its thrower
        // Without a thrower nobody is left out, the hero's moby (row 0) neither.
        // 0.6 above the hero's centre: clear of its collision (0.4) for the
        // segment, within reach of the orb's sphere.
        {"hero", {90, 100, 14.6f}, {0.5f, 0, 0}, false, 11, false, true},
    };
    for (const Case& c : cases) {
        ThrowerOrbRig r;
        if (c.bystander) {
            r.moby(kThrowerBystander).class_id = 50;
            r.moby(kThrowerBystander).state = 1;
            r.stand(kThrowerBystander, 95.5f, 100, 14);
        }
        if (c.solid_hero) r.stand(0, 95.5f, 100, 14);
        const auto [spawned, orb] = r.spawn(c.from[0], c.from[1], c.from[2]);
        ASSERT_TRUE(spawned);
        // Clearing the link makes the thrower an obstacle like any other moby, since the flight
        // leaves out only the row that the link names. The pair of cases with the same start and
        // velocity differs in this word alone.
        if (!c.linked) pvar_write_u32(r.ctx.table, orb, orb_pv::kThrower, 0);
        // The launch puts the orb in flight and starts its timer again at 60, replacing the growth
        // delay that the spawn had put there.
        dadurude_thrower_launch_orb(r.ctx, orb, ch::point(c.velocity[0], c.velocity[1], c.velocity[2], 0));
        int n = 0;
        Ps2Vec last{};
        // The cap of 100 keeps an orb that never explodes from hanging the test; it then fails on
        // the tick count instead.
        while (!r.gone(orb) && n < 100) {
            // The position is kept from before each tick, since a removed orb has no place worth
            // reading. In open air the last one kept is x 119.5, after 59 moves, and the sixtieth
            // step brings it to 120.
            last = r.moby(orb).position;
            r.orb_tick();
            ++n;
        }
        EXPECT_EQ(n, c.ticks) << c.what;
        EXPECT_FALSE(r.game().shake_requests.empty()) << c.what << ": the blast";
        if (std::string(c.what) == "open air") {
            EXPECT_NEAR(last.x.to_host() + 0.5f, 120.0f, 1e-3f) << "30 units";
        }
    }
}

TEST(DadurudeThrower, AFlyingOrbShedsOneSparkATick) {
    ThrowerOrbRig r;
    r.run.install(r.ctx, &r.ps);
    const auto [spawned, orb] = r.spawn(90, 100, 14);
    ASSERT_TRUE(spawned);
    // The fourth lane gets a velocity of its own, 0.25, which no real direction would have. It
    // shows that the move adds whole vectors, so a launch must pass a fourth lane of 0 if the
    // position's is to stay put.
    dadurude_thrower_launch_orb(r.ctx, orb, ch::point(0.5f, 0, 0, 0.25f));
    EXPECT_EQ(r.i(orb, orb_pv::kTimer), 60);
    const float w0 = ch::f(r.moby(orb).position.w);
    auto& sparks = r.run.particles.type02;
    for (int k = 0; k < 10; ++k) {
        sparks.clear();
        // Kept before the update because the spark is left where the orb was, not where the tick
        // takes it.
        const Ps2Vec at_point = r.moby(orb).position;
        r.orb_tick();
        ASSERT_EQ(sparks.size(), 1u) << k;
        const Type02Params& p = sparks[0];
        EXPECT_EQ(p.position, at_point) << "where the orb was";
        for (const auto& v : {p.velocity, p.end_velocity}) {
            const float l = std::sqrt(v[0].to_host() * v[0].to_host() + v[1].to_host() * v[1].to_host() +
                                      v[2].to_host() * v[2].to_host());
            EXPECT_GE(l, 0.016666f);
            EXPECT_LE(l, 0.050001f);
        }
        EXPECT_EQ(p.start_size.to_host(), 0.2f);
        EXPECT_EQ(p.end_size.to_host(), 0.1f);
        EXPECT_EQ((std::array<int32_t, 3>{p.time_a, p.time_b, p.time_c}), (std::array<int32_t, 3>{10, 10, 10}));
        EXPECT_EQ(p.options, 0x10008);
        for (uint32_t c : {p.start_colour, p.end_colour}) {
            EXPECT_EQ(c & 0xFF0000FFu, 0x800000FFu) << std::hex << c << ": red full, alpha 0x80, no blue";
            EXPECT_GE((c >> 8) & 0xFF, 0x20u);
        }
        EXPECT_EQ(r.i(orb, orb_pv::kTimer), 59 - k);
        EXPECT_EQ(ch::f(r.moby(orb).position.w), w0 + 0.25f * float(k + 1)) << "all four lanes move";
    }
}

TEST(DadurudeThrower, TheHeldOrbStaysTwoAlongTheFacingAndOneUp) {
    struct Case {
        float heading, pitch;
    };
    for (const Case c : {Case{0.0f, 0.0f}, Case{2.0f, 0.0f}, Case{-1.0f, 0.4f}, Case{0.5f, -0.6f}}) {
        ThrowerOrbRig r;
        r.tick();
        // An idle thrower would turn toward the hero and undo the angles set below. A parked one
        // keeps them, and it still carries its orb.
        r.moby(kThrowerRow).state = 1;  // parked: it does not turn
        r.moby(kThrowerRow).rotation = ch::point(0, c.pitch, c.heading);
        const auto [spawned, orb] = r.spawn();
        ASSERT_TRUE(spawned);
        pvar_write_u32(r.ctx.table, kThrowerRow, thr_pv::kHeldOrb, uint32_t(orb + 1));
        // The count is set low so that survival proves the refresh: counted down once a tick, a 2
        // would run out within the two ticks that follow.
        pvar_write_u32(r.ctx.table, orb, orb_pv::kKeepAlive, 2);
        r.tick();  // the rows built from the angles
        // A second tick is needed because the orb is placed by the matrix from before the update.
        // The first tick only brings that matrix in line with the new angles.
        r.tick();
        const ch::Vec4 p = ch::vec(r.moby(kThrowerRow).position);
        const float h = ch::f(r.moby(kThrowerRow).rotation.z);
        const float x = std::cos(c.pitch) * std::cos(h), y = std::cos(c.pitch) * std::sin(h), z = -std::sin(c.pitch);
        EXPECT_NEAR(ch::f(r.moby(orb).position.x), p[0] + 2.0f * x, 1e-4f) << c.heading << " " << c.pitch;
        EXPECT_NEAR(ch::f(r.moby(orb).position.y), p[1] + 2.0f * y, 1e-4f) << c.heading << " " << c.pitch;
        // The orb follows the pitch along the facing, but the one unit up is along the world's z,
        // not the thrower's tilted up. At a pitch of 0.4 it is 1.84 out over the ground and 1 -
        // 0.78 = 0.22 above the thrower.
        EXPECT_NEAR(ch::f(r.moby(orb).position.z), p[2] + 2.0f * z + 1.0f, 1e-4f) << c.heading << " " << c.pitch;
        EXPECT_FALSE(r.gone(orb)) << "refreshed to 5 each tick";
    }
}

TEST(DadurudeThrower, AHeavierThrowerOnlyFlashesUnderALightHit) {
    // With the weight byte raised to 3 a light hit gives reaction code 9: the
    // flash at 250, the health lower, no knock-back.
    ThrowerRig r;
    r.tick();
    // The weight has to be written after the first tick, because the start fills in its own value
    // of 2 and would overwrite it.
    pvar_write_u8(r.ctx.table, kThrowerRow, 40, 3);
    r.hit(kThrowerRow, 1.0f, false);
    r.tick();
    EXPECT_EQ(r.moby(kThrowerRow).state, 4);
    EXPECT_EQ(ch::pvar_u8(r.ctx.table, kThrowerRow, thr_pv::kFlash + 7), 250);
    EXPECT_LT(r.f(kThrowerRow, thr_pv::kHealth), 3.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kThrowerRow, thr_pv::kCountdown), 0u);
}

TEST(DadurudeThrower, WithTheSwitchOnItsJointIsScaledBy2_5) {
    ThrowerRig r;
    // The switch is set before the first tick, as the block is given its size when the thrower
    // starts. With it on the block is 64 bytes longer, 544 instead of 480.
    r.game().manipulators_enabled = 1;
    r.tick();
    ASSERT_EQ(r.moby(kThrowerRow).pvars.size(), 544u);
    for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(r.f(kThrowerRow, thr_pv::kJoint + 32 + 4 * k), 2.5f);
}

TEST(DadurudeThrower, TheHeldOrbSlotIsCheckedAgainstTheTable) {
    // The slot word is one-based, so a word equal to the table's size names the last row and is
    // still valid, while size + 1 is the first that points past the end. A check against the size
    // written with the wrong comparison would fail one of the first two cases.
    struct Case {
        int64_t past_end;  // the slot word less the table's size
        bool refreshed;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{1000, false}}) {
        ThrowerRig r;
        r.tick();
        r.moby(kThrowerRow).state = 1;
        const uint64_t last = r.ctx.table.size() - 1;
        r.moby(last).class_id = kDadurudeThrowerOrbClass;
        r.moby(last).state = 1;
        r.moby(last).pvars.assign(orb_pv::kMinimum, 0);
        const int64_t word = static_cast<int64_t>(r.ctx.table.size()) + c.past_end;
        pvar_write_u32(r.ctx.table, kThrowerRow, thr_pv::kHeldOrb, static_cast<uint32_t>(word));
        // The update is called directly, so the orb's own update does not run and the count reads
        // the full 5. After a whole tick it would read 4.
        dadurude_thrower_creature_update(r.ctx, kThrowerRow);
        EXPECT_EQ(r.i(last, orb_pv::kKeepAlive) == 5, c.refreshed) << c.past_end;
        EXPECT_EQ(ch::f(r.moby(last).position.z) == 9.0f, c.refreshed) << c.past_end;
        // A kill drops only an orb the slot names.
        r.hit(kThrowerRow, 6.0f, false);
        dadurude_thrower_creature_update(r.ctx, kThrowerRow);
        // A word past the end must not remove any moby, but the slot is cleared all the same, so a
        // bad word does not outlive the kill.
        EXPECT_EQ(r.gone(last), c.refreshed) << c.past_end;
        EXPECT_EQ(r.i(kThrowerRow, thr_pv::kHeldOrb), 0);
    }
}

TEST(DadurudeThrower, ItWindsUpAndThrowsTowardANearerDecoy) {
    // A decoy (class 203 in state 3) 10 south, the hero 12 east: the target
    // is the decoy, and the wind-up and the throw turn toward it; once it is
    // no decoy the hero is the target again.
    ThrowerRig r;
    r.moby(kThrowerBystander).class_id = 203;
    r.moby(kThrowerBystander).state = 3;
    r.place(kThrowerBystander, 104, 100, 8);
    r.tick();
    r.tick();
    // The decoy's row 2 is stored as 3. At 10 units it is nearer than the hero at 12, which
    // decides the choice.
    EXPECT_EQ(r.i(kThrowerRow, thr_pv::kTargetIndex), int32_t(kThrowerBystander + 1));
    EXPECT_EQ(r.moby(kThrowerRow).state, 4);
    ASSERT_TRUE(r.run_until([&] { return r.moby(kThrowerRow).state == 6; }, 200));
    EXPECT_NEAR(ch::f(r.moby(kThrowerRow).rotation.z), -1.5707964f, 0.05f) << "facing the decoy";
    // Waits for idle first. The thrower is still in state 6 here, and the next wait for 6 would
    // otherwise return at once with the old facing.
    ASSERT_TRUE(r.run_until([&] { return r.moby(kThrowerRow).state == 3; }, 200));
    r.moby(kThrowerBystander).state = 1;  // no longer a decoy: the hero is the target
    ASSERT_TRUE(r.run_until([&] { return r.moby(kThrowerRow).state == 6; }, 200));
    EXPECT_NEAR(ch::f(r.moby(kThrowerRow).rotation.z), 0.0f, 0.05f) << "facing the hero";
}

TEST(DadurudeThrower, HealthAtOrBelowZeroKillsAboveItKnocksBack) {
    // The health starts at 3 and is not held at zero, so a hit of 4 leaves -1. Exactly zero
    // already kills, while 0.5 left after a hit of 2.5 is enough for a mere knock-back.
    struct Case {
        float strength;  // the damage it deals
        float health;
        uint8_t state;
    };
    for (const Case c : {Case{2.0f, 1.0f, 7}, Case{2.5f, 0.5f, 7}, Case{3.0f, 0.0f, 8}, Case{4.0f, -1.0f, 8}}) {
        ThrowerRig r;
        r.tick();
        r.hit(kThrowerRow, c.strength, false);
        r.tick();
        EXPECT_EQ(r.f(kThrowerRow, thr_pv::kHealth), c.health) << c.strength;
        EXPECT_EQ(r.moby(kThrowerRow).state, c.state) << c.strength;
    }
}

TEST(DadurudeThrower, ItsWeightPicksTheReactionOfALightHit) {
    // The weight byte (40) picks the reaction: the lightest (0) is killed
    // outright with health left, 1 and 2 are knocked back, 3 only flashes.
    struct Case {
        uint8_t weight;
        uint8_t state;
        uint8_t red;
    };
    for (const Case c : {Case{0, 8, 240}, Case{1, 7, 120}, Case{2, 7, 120}, Case{3, 4, 250}}) {
        ThrowerRig r;
        r.tick();
        pvar_write_u8(r.ctx.table, kThrowerRow, 40, c.weight);
        r.hit(kThrowerRow, 1.0f, false);
        r.tick();
        EXPECT_EQ(r.moby(kThrowerRow).state, c.state) << int(c.weight);
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kThrowerRow, thr_pv::kFlash + 7), c.red) << int(c.weight);
        // A hit of 1 leaves health in every row, so the kill at weight 0 comes from the weight
        // alone. Health above zero is therefore no proof that a thrower is alive.
        EXPECT_GT(r.f(kThrowerRow, thr_pv::kHealth), 0.0f) << int(c.weight);
    }
}

TEST(DadurudeThrower, AKnockBackRaisesItsCountdownBy60UpToItsTop) {
    // A countdown of 10 steps down to 9 and is raised to 69; one of 1 reaches 0 and gives 60. A 0
    // stays at 0 instead of wrapping, so it gives 60 too. Near the top the sum is held at the
    // largest value: 0xFFFFFFEF + 60 would otherwise wrap round to 43 and cut a long countdown
    // short.
    struct Case {
        uint32_t before, after;  // the countdown steps down first
    };
    for (const Case c : {Case{0, 60}, Case{1, 60}, Case{10, 69}, Case{0xFFFFFFF0u, 0xFFFFFFFFu}}) {
        ThrowerRig r;
        r.tick();
        pvar_write_u32(r.ctx.table, kThrowerRow, thr_pv::kCountdown, c.before);
        r.hit(kThrowerRow, 1.0f, false);
        r.tick();
        ASSERT_EQ(r.moby(kThrowerRow).state, 7);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kThrowerRow, thr_pv::kCountdown), c.after) << c.before;
    }
}

}  // namespace
}  // namespace qz::game
