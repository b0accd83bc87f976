// The class-1258 shot spawner on the unit arena: the shot's record and block
// for aims up, down and level (and a zero vector), its glows, and a full
// table leaving everything as it was.
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/gun_turret.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace gtch = creature_host;
namespace gtsp = zaduvo_shot1258_pvar;

constexpr uint64_t kShooterRow = 1;

// The class template gets scale 0.5 here, so the scale of 2.0 checked on the shot is the spawner's
// factor of four at work. A test that changes this scale must change that expectation with it.
struct ShotRig : test::UnitArena {
    ShotRig() : UnitArena(6) {
        MobySpawnTemplate tpl;
        tpl.scale = gtch::w(0.5f);
        level.level.classes->templates[kZaduvoShot1258Class] = tpl;
        place(kShooterRow, 110, 110, 9);
        hero_at(113, 114, 9);  // 5 from (110, 110, 9)
    }
    // Finds shots by scanning the table for live rows of the shot class, because the tests read
    // nothing back from the spawn call itself. The scan starts at row 1, so row 0 is not looked
    // at.
    std::vector<uint64_t> shots() const {
        std::vector<uint64_t> out;
        for (uint64_t r = 1; r < ctx.table.size(); ++r)
            if (!gone(r) && ctx.table[r].class_id == kZaduvoShot1258Class) out.push_back(r);
        return out;
    }
};

// Heading is the angle of the vector in the x-y plane, and pitch is minus its climb angle. For
// (0.6, 0, 0.8) the climb is asin(0.8) = 0.9273, so pitch is -0.9273. The descending diagonal
// gives a positive 0.6155 and a heading of 45 degrees. The zero vector must give zero angles, not
// NaN.
TEST(ZaduvoShot1258, TheShotFacesAlongItsVectorAndCarriesItsBlock) {
    struct Case {
        std::array<float, 4> d;
        float pitch, heading;
    };
    const float third = 0.57735026f;
    for (const Case c : {Case{{1, 0, 0, 0}, 0.0f, 0.0f}, Case{{0, 2, 0, 0}, 0.0f, 1.5707964f},
                         Case{{0.6f, 0, 0.8f, 0}, -0.92729521f, 0.0f}, Case{{third, third, -third, 0}, 0.61547971f, 0.78539819f},
                         Case{{-1, 0, 0, 0}, 0.0f, 3.1415927f}, Case{{0, 0, 0, 0}, 0.0f, 0.0f}}) {
        ShotRig r;
        const uint32_t seed = r.ctx.seed;
        const Ps2Vec at_point = gtch::point(110, 110, 9, 1);
        // The case (0, 2, 0, 0) is not of unit length: its angles must come out as for a unit
        // vector, while the block must still hold the 2.
        const Ps2Vec d = gtch::point(c.d[0], c.d[1], c.d[2], c.d[3]);
        const uint64_t glows = r.game().particle_types.counts[26];
        spawn_shot1258(r.ctx, kShooterRow, at_point, d, 90);
        const std::vector<uint64_t> made = r.shots();
        ASSERT_EQ(made.size(), 1u);
        const uint64_t s = made[0];
        const MobyRecord& m = r.moby(s);
        EXPECT_NEAR(m.rotation.y.to_host(), c.pitch, 1e-6f) << c.d[0] << " " << c.d[2];
        EXPECT_NEAR(m.rotation.z.to_host(), c.heading, 1e-6f) << c.d[0] << " " << c.d[1];
        EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
        EXPECT_EQ(m.position, at_point);
        EXPECT_EQ(m.scale.to_host(), 2.0f) << "four times the class's scale";
        EXPECT_EQ(m.spawn_mark, 255) << "its draw distance";
        EXPECT_EQ(m.render_word, 0u) << "its light word stays the spawn's";
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.alpha, 64);
        EXPECT_NE(m.flags & 0x200, 0);
        ASSERT_GE(m.pvars.size(), gtsp::kBlock);
        MobyArray& t = r.ctx.table;
        EXPECT_EQ(pvar_read_vec4(t, s, gtsp::kDirection), d) << "stored as given";
        // The wobble is a small random angle, so just its bound is checked: 0.02618 radians is 1.5
        // degrees to either side.
        const float wobble = gtch::pvar_f32(t, s, gtsp::kWobble);
        EXPECT_LE(std::fabs(wobble), 0.026179941f);
        EXPECT_EQ(pvar_read_u32(t, s, gtsp::kWord20), 5u);
        // The block stores the shooter as its row plus one, so row 1 reads back as 2.
        EXPECT_EQ(pvar_read_u32(t, s, gtsp::kShooter), kShooterRow + 1);
        EXPECT_EQ(pvar_read_u16(t, s, gtsp::kLife), 90u);
        EXPECT_EQ(pvar_read_u16(t, s, gtsp::kLifeCopy), 90u);
        EXPECT_NEAR(gtch::pvar_f32(t, s, gtsp::kHeroGap), 5.0f, 1e-5f);
        EXPECT_EQ(pvar_read_u32(t, s, gtsp::kWord36), 9u);
        EXPECT_EQ(pvar_read_u32(t, s, gtsp::kWord40), 10u);
        EXPECT_EQ(r.game().particle_types.counts[26] - glows, 2u) << "its two glows";
        // The spawn draws random numbers, so a successful call has to move the shared seed. The
        // full-table test relies on the opposite.
        EXPECT_NE(r.ctx.seed, seed);
    }
}

TEST(ZaduvoShot1258, ATableWithoutAFreeSlotGetsNoShotAndNoDraws) {
    ShotRig r;
    // Both signs of a free row are removed: each gone row gets a state, and the free count drops
    // to zero. Doing one without the other would leave the table contradicting itself.
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (r.gone(s)) r.moby(s).state = 3;
    r.ctx.table.free_count = 0;
    // Seed and counts are taken after the table is filled, so any difference later can come from
    // the spawn call alone.
    const uint32_t seed = r.ctx.seed;
    const auto counts = r.game().particle_types.counts;
    spawn_shot1258(r.ctx, kShooterRow, gtch::point(110, 110, 9, 1), gtch::point(1, 0, 0, 0), 90);
    EXPECT_TRUE(r.shots().empty());
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(r.game().particle_types.counts, counts);
}


namespace gtup = zaduvo_gun_turret_pvar;
constexpr uint64_t kTurretRow = 1, kTurretHeroRow = 2;

// A turret at (110, 110, 9) and a hero moby that can stand on it.
struct TurretRig : test::UnitArena {
    // The hero stands well away during the first tick, so a test begins with the start done, the
    // turret in state 4 and nobody on the seat.
    TurretRig() : UnitArena(6) {
        place(kTurretRow, 110, 110, 9);
        place(kTurretHeroRow, 120, 120, 9);
        ctx.hero_found = true;
        ctx.hero_slot = kTurretHeroRow;
        hero_at(120, 120, 9);
        tick();  // the start
    }
    void tick() { zaduvo_gun_turret_update(ctx, kTurretRow); }
    // The seat is 0.4 above joint 3, read from the turret's present pose, so a later turn does not
    // carry the hero along. The ground moby is set to the turret even when stands is false, which
    // leaves the ground hit kind as the one thing that tells the two apart.
    void on_seat(bool stands) {
        const HostVec4 j = moby_joint_world(ctx, kTurretRow, 3);
        hero_at(j[0], j[1], j[2] + 0.4f);
        ctx.hero.ground_hit_kind = stands ? 1 : 0;
        ctx.hero.ground_hit_moby = kTurretRow;
    }
    void away() {
        hero_at(120, 120, 9);
        ctx.hero.ground_hit_kind = 0;
    }
    // The tests see three values: 0 while the seat is free, 1 once a hero is taken, and 2 after a
    // release while he has not yet stepped off.
    uint8_t seat() const { return ctx.table[kTurretRow].scene_state; }
    uint8_t state() const { return ctx.table[kTurretRow].state; }
};

TEST(ZaduvoGunTurret, TakesOnlyAHeroWhoStandsOnItAliveAndFree) {
    struct Case {
        uint32_t phase;
        uint32_t state;
        bool stands;
        uint8_t seat;
    };
    // Phases 7 and 20 and state 61 each refuse the hero while everything else would allow him.
    // Phase 6 with state 3 shows that nonzero values alone are no bar.
    for (const Case c : {Case{0, 0, true, 1}, Case{7, 0, true, 0}, Case{20, 0, true, 0}, Case{0, 61, true, 0},
                         Case{0, 0, false, 0}, Case{6, 3, true, 1}}) {
        TurretRig r;
        ASSERT_EQ(r.state(), 4);
        r.on_seat(c.stands);
        r.ctx.hero.state_phase = c.phase;
        r.ctx.hero.state = c.state;
        r.tick();
        EXPECT_EQ(r.seat(), c.seat) << c.phase << " " << c.state << " " << c.stands;
        // Mounting takes two ticks: the first marks the seat, the second moves the turret from
        // state 4 to 5. The other tests tick twice after on_seat for this reason.
        r.tick();
        EXPECT_EQ(r.state(), c.seat == 1 ? 5 : 4) << "mounted on the next tick";
    }
}

// The start spawns the turret's base: drawn as far as the turret is updated,
// updated everywhere, and lit by its own light word, not by that range.
TEST(ZaduvoGunTurret, TheBaseIsDrawnWithinTheTurretsUpdateRange) {
    constexpr uint16_t kBaseClass = 324;
    for (const uint8_t range : {uint8_t{40}, uint8_t{255}}) {
        // TurretRig would already have run the start in its constructor. The bare arena lets the
        // range and light word be set before the first tick, which is when the base is spawned.
        test::UnitArena r(6);
        r.place(kTurretRow, 110, 110, 9);
        r.hero_at(120, 120, 9);
        r.moby(kTurretRow).activation_distance = range;
        // A nonzero light word on the turret makes a base that copied it stand out from one that
        // kept zero.
        r.moby(kTurretRow).render_word = 0x00c0ffeeu;
        zaduvo_gun_turret_update(r.ctx, kTurretRow);
        uint64_t base = 0;
        for (uint64_t s = 1; s < r.ctx.table.size(); ++s)
            if (!r.gone(s) && r.ctx.table[s].class_id == kBaseClass) base = s;
        ASSERT_NE(base, 0u) << int(range);
        const MobyRecord& b = r.moby(base);
        EXPECT_EQ(b.spawn_mark, range) << "its draw distance";
        EXPECT_EQ(b.activation_distance, range);
        EXPECT_EQ(b.always_active, 1);
        EXPECT_EQ(b.render_word, 0u) << "its light word is not the range";
    }
}

TEST(ZaduvoGunTurret, PitchStopsAtThirtyDegreesWithItsRateCleared) {
    for (const float stick : {-1.0f, 1.0f}) {
        TurretRig r;
        r.on_seat(true);
        r.tick();
        r.tick();
        ASSERT_EQ(r.state(), 5);
        r.ctx.hero.input.pad.game_sticks[3] = gtch::w(stick);
        // The stick is held for all 600 ticks, so the rate must read zero at the stop even while
        // input still pushes against it. The limit is pi/6 = 0.5235988, compared exactly, and a
        // negative stick raises the barrel.
        for (int k = 0; k < 600; ++k) r.tick();
        const float p = gtch::pvar_f32(r.ctx.table, kTurretRow, gtup::kPitch);
        EXPECT_EQ(p, stick < 0 ? 0.5235988f : -0.5235988f);
        EXPECT_EQ(gtch::pvar_f32(r.ctx.table, kTurretRow, gtup::kPitchRate), 0.0f);
    }
}

TEST(ZaduvoGunTurret, AfterReleaseTheHeroMustStepOffAndWaitSixtyTicks) {
    TurretRig r;
    r.on_seat(true);
    r.tick();
    r.tick();
    ASSERT_EQ(r.state(), 5);
    // The press lasts a single tick and is cleared by hand, since the rig does not reset the pad
    // between ticks.
    r.ctx.hero.input.pad.pressed = 0x10;
    r.tick();
    r.ctx.hero.input.pad.pressed = 0;
    EXPECT_EQ(r.seat(), 2);
    EXPECT_EQ(r.state(), 4);
    // Waiting on the seat does not count towards the cooldown: it is loaded with 60 on the tick
    // that finds the hero gone.
    for (int k = 0; k < 30; ++k) r.tick();
    EXPECT_EQ(r.seat(), 2) << "still on the seat";
    r.away();
    r.tick();
    EXPECT_EQ(r.seat(), 0);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kTurretRow, gtup::kCooldown), 60u);
    r.on_seat(true);
    int taken_after = 0;
    // The cap of 200 ends the loop if the hero is never taken again. The sixtieth tick is itself
    // the one that seats him, hence exactly 60.
    while (r.seat() == 0 && taken_after < 200) {
        r.tick();
        ++taken_after;
    }
    EXPECT_EQ(r.seat(), 1);
    EXPECT_EQ(taken_after, 60);
}

TEST(ZaduvoGunTurret, EachShotLeavesItsMuzzleAlongTheBarrelAndMarksTheMuzzle) {
    struct Case {
        uint32_t joint;
        uint16_t muzzle;
        float heading, pitch;
    };
    for (const Case c : {Case{1, 0, 0.0f, 0.0f}, Case{2, 1, 0.0f, 0.0f}, Case{2, 1, -1.5707964f, 0.5235988f}}) {
        TurretRig r;
        r.level.level.classes->templates[kZaduvoShot1258Class] = MobySpawnTemplate{};
        r.ctx.table[kTurretRow].rotation.z = gtch::w(c.heading);
        // Pitch is written straight into the block and the shot fired by a direct call, so no
        // mounting or aiming ticks can disturb the angles.
        gtch::set_pvar_f32(r.ctx.table, kTurretRow, gtup::kPitch, c.pitch);
        const uint64_t sprays = r.game().particle_types.counts[27];
        const size_t shakes = r.game().shake_requests.size();
        zaduvo_gun_turret_fire(r.ctx, kTurretRow, c.joint);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kTurretRow, gtup::kMuzzle), c.muzzle);
        EXPECT_EQ(r.game().particle_types.counts[27] - sprays, 6u) << "five sprays and a flash";
        EXPECT_EQ(r.game().shake_requests.size() - shakes, 2u);
        uint64_t shot = 0;
        for (uint64_t k = 1; k < r.ctx.table.size(); ++k)
            if (!r.gone(k) && r.ctx.table[k].class_id == kZaduvoShot1258Class) shot = k;
        ASSERT_NE(shot, 0u);
        // The barrel points a quarter turn ahead of the turret's heading. With heading -pi/2 and
        // pitch 30 degrees, y is 0 and the direction is (0.866, 0, 0.5). With both at zero it is
        // (0, 1, 0).
        const float y = c.heading + 1.5707964f;
        const Ps2Vec d = pvar_read_vec4(r.ctx.table, shot, zaduvo_shot1258_pvar::kDirection);
        EXPECT_NEAR(d.x.to_host(), std::cos(y) * std::cos(c.pitch), 1e-6f);
        EXPECT_NEAR(d.y.to_host(), std::sin(y) * std::cos(c.pitch), 1e-6f);
        EXPECT_NEAR(d.z.to_host(), std::sin(c.pitch), 1e-6f);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, shot, zaduvo_shot1258_pvar::kLife), 90u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, shot, zaduvo_shot1258_pvar::kShooter), kTurretRow + 1);
    }
}

// The seed is digested along with the turret's record, so a changed number of random draws shows
// up even when the record looks the same.
void turret_digest(Digest& d, const std::unique_ptr<TurretRig>& r) {
    const MobyRecord& m = r->ctx.table[kTurretRow];
    d.add(m.state, m.scene_state, m.position, m.rotation, m.pvars);
    d.add(r->ctx.seed);
}

// These values belong to the 600-tick schedule below and to the fields in turret_digest; changing
// either calls for new ones.
const test::GoldenDigests kTurretGoldens[] = {
    {"ZaduvoGunTurret", 600, 0x51d98574c3d6c16d,
     {0x3467dfb40fafc078, 0x33d26c1701f8443d, 0xdf7b257c8ad97d93, 0x0571e816e5b4b14e, 0x5fe0d8bf6625d0d1,
      0xda9afdf407bad2ca, 0x460e55e258fdfa46, 0x371463f8fd07be17, 0xc11a0d4c6bbd8245, 0x12f4339a2cb3a912,
      0x107fe75a677b0ca1}},
};

TEST(ZaduvoGunTurretHeadless, MountedAimedReleasedRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TurretRig>(); };
    const auto tick = [](std::unique_ptr<TurretRig>& r, uint64_t t) {
        if (t == 50) r->hero_at(112, 111, 9);
        if (t == 120) r->on_seat(true);
        // The two stick inputs overlap from tick 200 to 299, so the run covers each alone and both
        // together.
        r->ctx.hero.input.pad.game_sticks[2] = gtch::w(t >= 150 && t < 300 ? 0.6f : 0.0f);
        r->ctx.hero.input.pad.game_sticks[3] = gtch::w(t >= 200 && t < 350 ? -0.8f : 0.0f);
        r->ctx.hero.input.pad.pressed = t == 400 ? 0x10u : 0u;
        if (t == 450) r->away();
        // The hero returns 100 ticks after stepping off, past the cooldown of 60, so the run also
        // covers a second mount.
        if (t == 550) r->on_seat(true);
        r->ctx.frame = t;
        r->tick();
    };
    const auto digests = test::run_headless(build, tick, turret_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, turret_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTurretGoldens, "ZaduvoGunTurret", digests));
    // A turret that did nothing would also repeat itself perfectly; requiring over 200 different
    // digests shows that the run really moves.
    EXPECT_GT(test::distinct_digests(digests), 200u);
}

}  // namespace
}  // namespace qz::game
