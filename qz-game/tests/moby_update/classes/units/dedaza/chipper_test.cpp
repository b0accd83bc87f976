// The dedaza chipper and its chips: the short block, the start values and
// the walker's, the idle draw only out of range, the work state's twenty
// chips and their draws (failed spawns included), hits (the fatal 2.0, the
// hit pause, the stagger's knock-back and its decay, a flinch during the
// swing), the region's escape, the death's explosion and debris; chips that
// fall through and fade, bounce only into surfaces after their grace; the
// registry rows; a headless run of work, chase and death, pinned.
#include "qz-game/src/moby_update/classes/units/dedaza/chipper.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace cp = dedaza_chipper_pvar;
namespace cs = dedaza_chipper_state;
namespace kp = dedaza_chip_pvar;
namespace ch = creature_host;

// The table row that the chipper takes in these tests. Bystanders are stood in rows 2 and 3, so a
// new test should not reuse those numbers for something else in the same rig.
constexpr uint64_t kChipper = 1;

// The chipper on the arena's floor inside the territory (path 0, the square
// 96..124), its home at (110, 110), sight 10; the hero far outside. Its
// sequences run 40 frames (the work's throw at 36, the swing's window 16 to
// 27), the flinch (5) 20, so that the escape that follows starts below
// frame 28.
struct ChipperRig : test::UnitArena {
    ChipperRig() : UnitArena(3) {
        // Seventeen entries cover sequences 0 to 16; 16 is the highest one the tests play or
        // expect.
        std::vector<int> frames(17, 40);
        frames[5] = 20;
        level.level.classes->data[kDedazaChipperClass] = test::creature_class_data(frames);
        // About 56.6 units from the chipper, beyond its sight of 10 and also beyond the 20 it has
        // when alerted, so nothing engages until a test moves the hero.
        hero_at(150, 150);
        // A fixed seed gives two rigs with the same set-up the same draws, which the tests that
        // compare rigs rely on.
        ctx.seed = 0x51a7u;
    }
    // Prepares the row but runs no update, so the start values are still unwritten when this
    // returns. Tests call step() once to get past the start state and then set up their case. A
    // region of -1 stands for no region, which takes the territory checks out of play.
    void chipper(bool working = false, int32_t region = test::kUnitTerritory) {
        MobyRecord& m = moby(kChipper);
        m.class_id = kDedazaChipperClass;
        m.state = cs::kStart;
        m.always_active = 1;
        // The block is zeroed first, so the values read after the first step come from the start
        // state or from the three fields written below.
        m.pvars.assign(cp::kBlock, 0);
        place(kChipper, 110, 110, 8);
        m.matrix = {};
        // Entries 0, 5, 10 and 15 are the diagonal of the flat 4 by 4 matrix, so together with the
        // clearing above this is the identity.
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        pvar_write_u8(ctx.table, kChipper, cp::kStartWorking, working ? 1 : 0);
        // The bits are kept as they are, so -1 goes into the unsigned field as 0xFFFFFFFF.
        pvar_write_u32(ctx.table, kChipper, cp::kRegion, std::bit_cast<uint32_t>(region));
        ch::set_pvar_f32(ctx.table, kChipper, cp::kSight, 10.0f);
    }
    // The offset comes first and the row second, the reverse of ch::pvar_f32, so that the row can
    // default to the chipper.
    float f(uint64_t at, uint64_t row = kChipper) { return ch::pvar_f32(ctx.table, row, at); }
    uint16_t u16(uint64_t at, uint64_t row = kChipper) { return pvar_read_u16(ctx.table, row, at); }
    uint8_t state() { return moby(kChipper).state; }
    // One whole tick: the update runs first and sees the frame left by the tick before, then the
    // animation advances. The update may remove the row, hence the check between them. Tests that
    // set advance_flags by hand call the update alone, so no advance comes between the update and
    // what they check.
    void step() {
        dedaza_chipper_update(ctx, kChipper);
        if (!gone(kChipper)) moby_anim_advance(ctx, kChipper);
    }
    // Returns a copied list of rows, so a caller can go on to update chips, and have them removed,
    // while it walks the list.
    std::vector<uint64_t> chips() {
        std::vector<uint64_t> out;
        for (uint64_t r = ctx.table.first_dynamic; r < ctx.table.size(); ++r)
            if (!gone(r) && moby(r).class_id == kDedazaChipClass) out.push_back(r);
        return out;
    }
};

TEST(DedazaChipper, AShortBlockDoesNothing) {
    ChipperRig r;
    r.chipper();
    // One byte less than the block needs, the largest size that must still be refused.
    r.moby(kChipper).pvars.resize(cp::kBlock - 1);
    const uint32_t seed = r.ctx.seed;
    dedaza_chipper_update(r.ctx, kChipper);
    EXPECT_EQ(r.state(), cs::kStart);
    // The unchanged seed shows that the refusal comes before any random draw.
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(DedazaChipper, TheStartWritesItsValuesAndPicksIdleOrWork) {
    // Both ways out of the start state are held to the same values, so neither branch may skip any
    // of them.
    for (bool working : {false, true}) {
        ChipperRig r;
        r.chipper(working);
        r.step();
        EXPECT_EQ(r.state(), working ? cs::kWork : cs::kIdle);
        if (working) {
            EXPECT_EQ(r.moby(kChipper).anim.target_sequence, 11);
        }
        // Full health is 2.0, the same amount that the fatal hit of strength 3 takes in the tests
        // below.
        EXPECT_EQ(r.f(cp::kHealth), 2.0f);
        EXPECT_EQ(r.u16(36), 2);
        EXPECT_EQ(r.moby(kChipper).pvars[40], 1);
        EXPECT_EQ(r.moby(kChipper).pvars[88], 8);
        EXPECT_EQ(r.moby(kChipper).pvars[90], 8);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kChipper, 492), 3u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kChipper, 464), 10u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kChipper, 512), 10u);
        EXPECT_EQ(r.f(620), -0.785398185f);
        EXPECT_EQ(r.f(800), 0.785398185f);
        EXPECT_EQ(r.f(624), 1.57079637f);
        EXPECT_EQ(r.f(796), -1.57079637f);
        EXPECT_EQ(r.f(548), 0.00277777808f);
        EXPECT_EQ(r.moby(kChipper).pvars[530], 255);
        EXPECT_EQ(r.moby(kChipper).pvars[771], 13);
        // The home is taken from where the row stands on its first tick. A test that moves the
        // chipper later has to write the home itself if it should follow.
        const Ps2Vec home = pvar_read_vec4(r.ctx.table, kChipper, cp::kHome);
        EXPECT_EQ(home.x.to_host(), 110.0f);
        EXPECT_EQ(home.y.to_host(), 110.0f);
        EXPECT_NE(r.moby(kChipper).pvars[cp::kTiltManip + 1], 0) << "the tilt manipulator installed";
    }
}

// Each case runs two rigs that differ only in the sequence-end flag. Subtracting their draw counts
// leaves the draws that the sequence end causes and cancels whatever else the tick draws.
TEST(DedazaChipper, AnIdleSequenceEndDrawsOnlyWhenTheTargetIsOutOfRange) {
    struct Case {
        const char* what;
        float hero_x;
        uint64_t draws;
    };
    // The hero stands 40 units away in the first case and 5 in the second, on either side of the
    // sight of 10.
    const Case cases[] = {{"out of range", 150.0f, 1}, {"in range", 115.0f, 0}};
    for (const Case& c : cases) {
        std::array<uint64_t, 2> steps{};
        for (int ended = 0; ended < 2; ++ended) {
            ChipperRig r;
            r.chipper(false, -1);
            r.step();
            r.hero_at(c.hero_x, 110);
            pvar_write_u16(r.ctx.table, kChipper, cp::kAttackPause, 50);  // no engaging
            r.moby(kChipper).anim.advance_flags = ended ? 0x02 : 0x00;
            const uint32_t seed = r.ctx.seed;
            dedaza_chipper_update(r.ctx, kChipper);
            steps[size_t(ended)] = test::lcg_steps(seed, r.ctx.seed);
            if (ended && c.draws == 0) {
                EXPECT_EQ(r.moby(kChipper).anim.target_sequence, 0) << c.what << ": sequence 0, no draw";
            }
        }
        // The counts are unsigned, so if the ended rig drew less than the other the difference
        // would wrap to a huge number and fail here.
        EXPECT_EQ(steps[1] - steps[0], c.draws) << c.what;
    }
}

TEST(DedazaChipper, ItsShadowIsProbedOnlyWithin27OfTheCamera) {
    struct Case {
        float camera_x;
        uint8_t shadow;
    };
    // The chipper is at x 110, so the cameras are 20 and 27.5 units away, one on each side of the
    // limit of 27.
    for (const Case& c : {Case{130.0f, 21}, Case{137.5f, 0}}) {
        ChipperRig r;
        r.chipper();
        r.step();
        // Cleared after the first step, so a value written back then cannot pass for the result of
        // the second step.
        r.moby(kChipper).shadow_byte = 0;
        r.ctx.view_position = ch::point(c.camera_x, 110, 8, 500);  // the w lane takes no part
        r.step();
        EXPECT_EQ(r.moby(kChipper).shadow_byte, c.shadow) << c.camera_x;
    }
}

// Works out the expected pick from the seed and compares it with the sequence chosen, over forty
// seeds.
TEST(DedazaChipper, TheIdleDrawPicksSequenceOneInSix) {
    std::array<int, 2> picked{};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ChipperRig r;
        r.chipper(false, -1);
        r.step();
        pvar_write_u16(r.ctx.table, kChipper, cp::kAttackPause, 50);
        r.moby(kChipper).anim.advance_flags = 0x02;
        // Seeded just before the update, so the test also requires that the idle draw is the first
        // draw of its tick. Another draw placed ahead of it would shift the results.
        r.ctx.seed = seed;
        dedaza_chipper_update(r.ctx, kChipper);
        // One step of the generator, then its 15-bit field modulo 6: a remainder of 5 picks
        // sequence 1, and 0 to 4 pick sequence 0.
        const uint8_t want = rand_field15(rand_step(seed)) % 6 == 5 ? 1 : 0;
        EXPECT_EQ(r.moby(kChipper).anim.target_sequence, want) << seed;
        ++picked[want];
    }
    // Without these two checks the test would also pass if the forty seeds happened to give one
    // sequence only.
    EXPECT_GT(picked[0], 0);
    EXPECT_GT(picked[1], 0);
}

TEST(DedazaChipper, ItEngagesOnlyWithinItsSightAndDoublesItWhenAlerted) {
    struct Case {
        const char* what;
        float hero_x;
        uint16_t alert;
        uint8_t state;
    };
    // The distances are 10, 9.9 and 14. The comparison is strict, so 10 itself stays idle, while
    // 14 passes because an alert doubles the sight to 20. Engaging leads to the turn state, not
    // straight to the chase.
    const Case cases[] = {
        {"exactly at 10: not within", 120.0f, 0, cs::kIdle},
        {"just within", 119.9f, 0, cs::kTurn},
        {"at 14 alerted: within 20", 124.0f, 30, cs::kTurn},
    };
    for (const Case& c : cases) {
        ChipperRig r;
        r.chipper();
        r.step();
        r.hero_at(c.hero_x, 110);
        pvar_write_u16(r.ctx.table, kChipper, cp::kAlertTimer, c.alert);
        r.step();
        EXPECT_EQ(r.state(), c.state) << c.what;
    }
}

TEST(DedazaChipper, TheWakeStateChasesOrIdlesWhenItsSequenceEnds) {
    struct Case {
        const char* what;
        int32_t region;
        float hero_x;
        uint8_t sequence;
        bool ended;
        uint8_t state;
    };
    // The hero at (126.5, 104) is about 17.6 units away, beyond the sight of 10, yet the first
    // case still chases. The choice on waking rests on the region and not on the sight.
    const Case cases[] = {
        {"no region: chase", -1, 126.5f, 2, true, cs::kChase},
        {"target inside: chase", test::kUnitTerritory, 118.0f, 2, true, cs::kChase},
        {"target outside: idle", test::kUnitTerritory, 126.5f, 2, true, cs::kIdle},
        {"not ended: waits", -1, 126.5f, 2, false, cs::kWake},
        {"another sequence: waits", -1, 126.5f, 3, true, cs::kWake},
    };
    for (const Case& c : cases) {
        ChipperRig r;
        r.chipper(false, c.region);
        r.step();
        r.hero_at(c.hero_x, 104);
        moby_play_anim(r.ctx, kChipper, c.sequence, 0, 0);
        // Written after the play call, so that whatever starting a sequence does to the flags
        // cannot undo the case.
        r.moby(kChipper).anim.advance_flags = c.ended ? 0x02 : 0x00;
        r.moby(kChipper).state = cs::kWake;
        dedaza_chipper_update(r.ctx, kChipper);
        EXPECT_EQ(r.state(), c.state) << c.what;
    }
}

TEST(DedazaChipper, TheChaseKeepsToItsRegion) {
    // Facing +x in the territory (x up to 124): the point 2 ahead of x
    // 121.5 is inside, of x 123.9 outside (also once the walk has turned it
    // a little toward the target). The hero inside at (118, 104), outside
    // at (126.5, 104).
    struct Case {
        const char* what;
        float x;
        float hero_x, hero_y;
        uint16_t alert;
        uint8_t state;
    };
    // The alert matters in the rows where the target is outside: it turns going home into settling
    // when the way ahead is out, and keeps the chase going when the way ahead is in.
    const Case cases[] = {
        {"ahead in, target in", 121.5f, 118.0f, 104.0f, 0, cs::kChase},
        {"ahead out, target in: turn", 123.9f, 118.0f, 104.0f, 0, cs::kTurn},
        {"ahead out, target out: home", 123.9f, 126.5f, 104.0f, 0, cs::kHome},
        {"ahead out, target out, alerted: settle", 123.9f, 126.5f, 104.0f, 30, cs::kSettle},
        {"ahead in, target out: home", 121.5f, 126.5f, 104.0f, 0, cs::kHome},
        {"ahead in, target out, alerted: on", 121.5f, 126.5f, 104.0f, 30, cs::kChase},
    };
    for (const Case& c : cases) {
        ChipperRig r;
        r.chipper();
        r.place(kChipper, c.x, 110, 8);  // before the start: the walker holds it there
        r.step();
        // With a heading of 0 the point 2 ahead is at x + 2: 123.5 from 121.5, still inside the
        // edge at 124, and 125.9 from 123.9, outside it.
        r.moby(kChipper).rotation.z = ch::w(0.0f);
        r.moby(kChipper).state = cs::kChase;
        r.hero_at(c.hero_x, c.hero_y);
        pvar_write_u16(r.ctx.table, kChipper, cp::kAlertTimer, c.alert);
        r.step();
        EXPECT_EQ(r.state(), c.state) << c.what;
    }
}

// The expected heading and rate come from angular_approach itself, so this pins the gain, damping
// and limit that the turn state passes for each goal, and not the formula.
TEST(DedazaChipper, TurnsTowardItsTargetOrItsHomeAtTheirRates) {
    struct Case {
        const char* what;
        bool home;
        float gain, damping, limit;
    };
    const Case cases[] = {
        {"toward the target", false, 0.03f, 0.3f, 0.107628644f},
        {"toward home", true, 0.000872664736f, 0.00174532947f, 0.069813177f},
    };
    for (const Case& c : cases) {
        ChipperRig r;
        r.chipper();
        r.step();
        r.hero_at(112, 118);  // up and to the left
        moby_play_anim(r.ctx, kChipper, 16, 0, 0);
        r.moby(kChipper).state = cs::kTurn;
        r.moby(kChipper).rotation.z = ch::w(-1.0f);
        if (c.home) {
            // This flag makes the turn state aim at the home instead of the target. The home is
            // moved to x 100, due -x of the chipper, so the heading wanted is pi.
            r.moby(kChipper).scene_state |= dedaza_chipper_flag::kTurnHome;
            pvar_write_vec4(r.ctx.table, kChipper, cp::kHome, ch::point(100, 110, 8, 1));
        }
        ch::set_pvar_f32(r.ctx.table, kChipper, cp::kTurnRate, 0.01f);
        // Toward the hero the offset is (2, 8), a heading of about 1.33. Toward home the goal lies
        // 4.14 from the starting -1.0, more than half a turn, so that case also takes in the wrap.
        const float goal = c.home ? 3.14159274f : std::atan2(8.0f, 2.0f);
        float rate = 0.01f;
        const float want = angular_approach(-1.0f, goal, c.gain, c.damping, c.limit, rate);
        r.step();
        EXPECT_EQ(r.moby(kChipper).rotation.z.to_host(), want) << c.what;
        EXPECT_EQ(r.f(cp::kTurnRate), rate) << c.what;
    }
}

// Runs the throw once with plenty of free slots and once with five, to show that a failed spawn
// still spends the draws made for its chip. The random sequence after a throw would otherwise
// depend on how full the table is differently from what is pinned here.
TEST(DedazaChipper, WorkThrowsTwentyChipsSpendingTheirDrawsEvenWhenSpawnsFail) {
    for (uint64_t room : {uint64_t{64}, uint64_t{5}}) {
        ChipperRig r;
        r.chipper(true, -1);
        r.step();
        // Fill all but `room` free slots.
        uint64_t filled = 0;
        const uint64_t free = r.ctx.table.size() - r.ctx.table.first_dynamic;
        // Slots are taken from the front until `room` are left: with 100 free and a room of 5, 95
        // are filled. If there are no more than `room` to begin with, the loop does nothing, which
        // is why the count expected below also takes the smaller of `room` and `free`.
        for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size() && free - filled > room; ++s) {
            r.moby(s).state = 1;
            r.moby(s).class_id = 60;
            ++filled;
        }
        bool thrown = false;
        for (int k = 0; k < 200 && !thrown; ++k) {
            const uint32_t seed = r.ctx.seed;
            const auto before = r.chips().size();
            r.step();
            // The loop never updates the chips, so none can vanish between the two counts and the
            // unsigned difference cannot wrap.
            const uint64_t spawned = r.chips().size() - before;
            if (spawned == 0) continue;
            thrown = true;
            EXPECT_EQ(spawned, std::min<uint64_t>(20, std::min(room, free)));
            const uint64_t steps = test::lcg_steps(seed, r.ctx.seed);
            // Each of the twenty attempts costs 8 draws, and each chip that does spawn costs 6
            // more: 160 + 120 = 280 for twenty chips, 160 + 30 = 190 for five. One further draw in
            // the same tick is allowed.
            EXPECT_TRUE(steps == 20 * 8 + 6 * spawned || steps == 20 * 8 + 6 * spawned + 1) << steps;
            for (uint64_t c : r.chips()) {
                const MobyRecord& m = r.moby(c);
                EXPECT_EQ(pvar_read_u32(r.ctx.table, c, kp::kThrower), kChipper);
                EXPECT_EQ(pvar_read_u16(r.ctx.table, c, kp::kBounces), 0);
                EXPECT_EQ(pvar_read_u16(r.ctx.table, c, kp::kGrace), 20);
                EXPECT_EQ(m.spawn_mark, 126);
                EXPECT_EQ(m.activation_distance, 255);
                EXPECT_EQ(m.always_active, 1);
                EXPECT_GE(m.pvars.size(), kp::kGrownBlock);
                const float radius = ch::pvar_f32(r.ctx.table, c, kp::kRadius);
                // The radius runs from 0.0875 up to, but not including, 0.175.
                EXPECT_GE(radius, 0.35f / 4.0f);
                EXPECT_LT(radius, 0.7f / 4.0f);
                const Ps2Vec v = pvar_read_vec4(r.ctx.table, c, kp::kVelocity);
                EXPECT_GE(v.z.to_host(), 0.0f - 1e-6f);
                EXPECT_LE(v.z.to_host(), 0.1f + 1e-6f);
            }
        }
        // The checks above sit behind a spawn, so without this a chipper that never throws would
        // pass.
        EXPECT_TRUE(thrown) << room;
    }
}

TEST(DedazaChipper, HitsTakeHealthOnlyOutsideTheHitPause) {
    // Strength 3 is 2.0 of damage to the chipper's weight: fatal from full
    // health, whatever the reaction.
    ChipperRig r;
    r.chipper(false, -1);
    r.step();
    r.hit(kChipper, 3.0f, false);
    r.step();
    EXPECT_EQ(r.state(), cs::kDying);
    EXPECT_LE(r.f(cp::kHealth), 0.0f);
    EXPECT_EQ(r.f(272), 14.0f);
    EXPECT_EQ(r.f(276), 24.0f);
    // 255 marks an empty slot, so the update has taken the hit off the row and it cannot count
    // again next tick.
    EXPECT_EQ(r.moby(kChipper).damage_slot, 255);

    ChipperRig paused;
    paused.chipper(false, -1);
    paused.step();
    // The same fatal hit as above, but with the pause running: the health must stay at its full
    // 2.0.
    pvar_write_u16(paused.ctx.table, kChipper, cp::kHitPause, 5);
    // Cleared so that the 350 checked below can come only from this hit.
    pvar_write_u32(paused.ctx.table, kChipper, 224, 0);
    paused.hit(kChipper, 3.0f, false);
    paused.step();
    EXPECT_EQ(paused.f(cp::kHealth), 2.0f);
    EXPECT_EQ(paused.state(), cs::kIdle);
    EXPECT_EQ(pvar_read_u32(paused.ctx.table, kChipper, 224), 350u) << "perceived all the same";
    EXPECT_EQ(paused.f(232), 0.35f);
}

// An unmarked hit, so the knock-back starts at its full 2/15 and is not scaled by the hit's
// length.
TEST(DedazaChipper, AWeakHitReactsAndItsKnockbackDecaysIn15Ticks) {
    ChipperRig r;
    r.chipper(false, -1);
    r.step();
    r.hit(kChipper, 0.6f, false);
    r.step();
    EXPECT_LT(r.f(cp::kHealth), 2.0f);
    EXPECT_GT(r.f(cp::kHealth), 0.0f);
    // 2/15 (halved for a flinch from classes 305 and 176), less 2/225 a
    // tick: 15 steps of the tail, the first on the hit's own tick.
    const float k0 = r.f(cp::kKnockback);
    ASSERT_GT(k0, 0.0f);
    EXPECT_NEAR(k0, 2.0f / 15.0f - 2.0f / 225.0f, 1e-6f);
    // The hit's own tick counts as 1. After it 0.1333 - 0.0089 = 0.1244 is left, and after 15
    // ticks 15 * 2/225 = 2/15 has been taken off, which leaves nothing.
    for (int tick = 2; tick <= 15; ++tick) {
        r.step();
        EXPECT_NEAR(r.f(cp::kKnockback), 2.0f / 15.0f - float(tick) * 2.0f / 225.0f, 1e-6f) << tick;
    }
    EXPECT_NEAR(r.f(cp::kKnockback), 0.0f, 1e-6f);
    EXPECT_EQ(r.u16(cp::kAlertTimer) > 0, true) << "alerted by the hit";
}

TEST(DedazaChipper, AFlinchDuringTheSwingOnlyTiltsAndTheSwingStrikesInItsWindow) {
    ChipperRig r;
    r.chipper(false, -1);
    r.step();
    r.stand(2, 110, 110, 8);  // in the swing's reach
    r.stand(3, 115, 110, 8);  // out of it
    moby_play_anim(r.ctx, kChipper, 4, 0, 0);
    r.moby(kChipper).state = cs::kAttack;
    std::string window;
    for (int k = 0; k < 30; ++k) {
        // Read before the step, because the update acts on this frame and the animation moves on
        // only afterwards.
        const float frame = moby_anim_frame(r.ctx, kChipper);
        // Emptied before each step so that a strike shows for its own tick. This also drops the
        // strike left by the extra step taken further down.
        r.moby(2).damage_slot = 255;
        r.step();
        const bool struck = r.moby(2).damage_slot != 255;
        // Both bounds are strict: no strike at exactly 16 or 27.
        EXPECT_EQ(struck, frame > 16.0f && frame < 27.0f) << frame;
        EXPECT_EQ(r.moby(3).damage_slot, 255) << frame;
        if (struck) {
            // Toward the hero at (150, 150, 8), 1/12 long.
            const DamageRecord& d = r.game().damage_table.records[r.moby(2).damage_slot];
            // The hero is 40 away on both axes, so the direction lies at 45 degrees and each part
            // is 0.0833 * 0.7071, about 0.0589. It points at the hero, although the one struck
            // stands elsewhere.
            EXPECT_NEAR(d.direction.x.to_host(), 0.0833333358f * 0.70710678f, 1e-6f);
            EXPECT_NEAR(d.direction.y.to_host(), 0.0833333358f * 0.70710678f, 1e-6f);
            EXPECT_EQ(d.hit_kind, 0x10001);
            EXPECT_EQ(d.source, kChipper);
        }
        // The marked hit lands inside the strike window, so the strikes checked on later frames
        // also show that the swing was not cut short. The same hit on an idle chipper leads to the
        // flinch state.
        if (frame >= 20.0f && frame < 21.0f) {
            r.hit(kChipper, 0.6f, true);
            // Read after the hit is placed but before the step, since the health is taken by the
            // update.
            const float health = r.f(cp::kHealth);
            r.step();
            EXPECT_EQ(r.state(), cs::kAttack) << "the swing goes on";
            EXPECT_EQ(r.moby(kChipper).anim.target_sequence, 4);
            // The tilt has already decayed once, by the factor 0.96, on the tick that set it.
            EXPECT_EQ(r.f(cp::kTilt), -0.52359879f * 0.96f);
            EXPECT_LT(r.f(cp::kHealth), health);
        }
    }
}

TEST(DedazaChipper, AFlinchEscapesWithinItsRegion) {
    // The hit pushes the chipper about a unit away from the hero before its
    // flinch ends and it looks 6 units ahead along each candidate heading.
    struct Case {
        const char* what;
        float x, hero_x;
        uint64_t draws;  // one sign for each pair of candidates tried
        float offset;    // of the chosen heading from straight away; < 0: none
    };
    // After a push of about a unit, 6 units ahead at 30 degrees off reaches x 109 - 5.2 = 103.8 in
    // the first case, inside the edge at 96. From 100 it reaches 94.8 and fails, while 60 degrees
    // off gives 100 - 3 = 97 and passes. From 98.5 even 60 degrees gives 95.5, so no heading is
    // left.
    const Case cases[] = {
        {"room behind: the first candidate", 110.0f, 115.0f, 1, 0.5235988f},
        {"near the edge: the 60-degree pair", 101.0f, 113.0f, 4, 1.0471976f},
        {"at the edge: none, so it idles", 99.5f, 111.5f, 5, -1.0f},
    };
    for (const Case& c : cases) {
        ChipperRig r;
        r.chipper();
        r.step();
        r.place(kChipper, c.x, 110, 8);
        // The home moves with the chipper, so the distance to its old home plays no part.
        pvar_write_vec4(r.ctx.table, kChipper, cp::kHome, r.moby(kChipper).position);
        r.hero_at(c.hero_x, 110);
        r.hit(kChipper, 0.6f, true);
        r.step();
        ASSERT_EQ(r.state(), cs::kFlinch) << c.what;
        int k = 0;
        // The flag stays up while the flinch plays and drops on the tick that picks the escape.
        // The seed is saved anew before each step, so only that tick's draws are counted.
        while ((r.moby(kChipper).scene_state & dedaza_chipper_flag::kFreshFlinch) != 0 && k < 200) {
            const uint32_t seed = r.ctx.seed;
            r.step();
            ++k;
            if ((r.moby(kChipper).scene_state & dedaza_chipper_flag::kFreshFlinch) == 0) {
                EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), c.draws) << c.what;
            }
        }
        if (c.offset < 0.0f) {
            EXPECT_EQ(r.state(), cs::kIdle) << c.what;
            EXPECT_EQ(r.moby(kChipper).anim.target_sequence, 0) << c.what;
            continue;
        }
        EXPECT_EQ(r.moby(kChipper).anim.target_sequence, 16) << c.what << ": the escape turn";
        // Straight away from the hero is pi; the candidate pi + offset or
        // pi - offset, brought into one turn.
        const float h = r.f(cp::kEscapeHeading);
        const float pi = 3.14159274f, turn = 6.2831855f;
        // With an offset of 0.5236, pi + offset is 3.665, past half a turn, and becomes -2.618;
        // the other side is 2.618. A draw decides the side, so either is accepted, but the match
        // is exact and depends on the order of these operations.
        const float up = pi + c.offset - turn, down = pi - c.offset;
        EXPECT_TRUE(h == up || h == down) << c.what << " " << h;
        // It backs off along the escape heading, then idles.
        const float x0 = r.moby(kChipper).position.x.to_host();
        for (int t = 0; t < 120 && r.state() == cs::kFlinch; ++t) r.step();
        // Both candidate headings have a part toward -x, so a smaller x shows the retreat
        // whichever side was drawn.
        EXPECT_LT(r.moby(kChipper).position.x.to_host(), x0 - 0.2f) << c.what;
        EXPECT_EQ(r.state(), cs::kIdle) << c.what;
    }
}

// The same hit with and without the mark: the marked one starts at half of 2/15, so 0.0578 is left
// after its first tick against 0.1244. The 1.0 passed last has no part in either value.
TEST(DedazaChipper, AMarkedHitScalesTheKnockbackByItsFlatLength) {
    for (bool marked : {false, true}) {
        ChipperRig r;
        r.chipper(false, -1);
        r.step();
        r.hit(kChipper, 0.6f, marked, 0.5f, 1.0f);
        r.step();
        const float v = 2.0f / 15.0f;
        EXPECT_NEAR(r.f(cp::kKnockback), (marked ? v * 0.5f : v) - 2.0f / 225.0f, 1e-6f) << marked;
    }
}

TEST(DedazaChipper, DeathExplodesAndLeavesThreeDebris) {
    ChipperRig r;
    r.chipper(false, -1);
    r.step();
    r.hit(kChipper, 3.0f, false);
    r.step();
    ASSERT_EQ(r.state(), cs::kDying);
    r.stand(2, 110.5f, 110, 8);  // beside it: the explosion has no blast
    const auto before = r.live();
    int ticks = 0;
    while (!r.gone(kChipper) && ticks < 400) {
        r.step();
        ++ticks;
    }
    EXPECT_TRUE(r.gone(kChipper));
    // One count for each of the classes 1739 to 1741. The loop above updates nothing but the
    // chipper, so the debris is still where it was spawned when it is counted.
    std::array<int, 3> debris{};
    for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s)
        if (!r.gone(s) && r.moby(s).class_id >= 1739 && r.moby(s).class_id <= 1741) ++debris[r.moby(s).class_id - 1739];
    EXPECT_EQ(debris, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(r.moby(2).damage_slot, 255);
    (void)before;
}

TEST(DedazaChipper, FallingBelowTwoRemovesIt) {
    ChipperRig r;
    r.chipper(false, -1);
    r.step();
    r.place(kChipper, 60, 60, 3.0f);  // off the floor, and at home there
    pvar_write_vec4(r.ctx.table, kChipper, cp::kHome, r.moby(kChipper).position);
    // unit_flags of 6 as a whole holds it in the air.
    r.moby(kChipper).scene_state = 6;
    r.step();
    EXPECT_EQ(r.moby(kChipper).position.z.to_host(), 3.0f);
    r.moby(kChipper).scene_state = 0;
    // Computed before the step: the speed grows by this amount first, and the new speed moves the
    // chipper in the same tick.
    const float fall = r.f(cp::kFallSpeed) + 0.00272222259f;
    r.step();
    // Plain 3.0 - fall could differ in the last bit. The test keeps the raising by 2 and lowering
    // again, in this order, because it compares exactly.
    EXPECT_EQ(r.moby(kChipper).position.z.to_host(), ((3.0f + 2.0f) - fall) - 2.0f);
    int ticks = 0;
    while (!r.gone(kChipper) && ticks < 200) {
        r.step();
        ++ticks;
    }
    EXPECT_TRUE(r.gone(kChipper));
    // Starting from rest, 27 ticks of this growth drop 27 * 28 / 2 * 0.00272 = 1.03 units, enough
    // to go from 3 to below 2, so 40 leaves some margin.
    EXPECT_LT(ticks, 40);
}

// ---- Chips ------------------------------------------------------------------------------

struct ChipRig : ChipperRig {
    uint64_t chip = 0;
    ChipRig(float z, float vz, uint16_t bounces, uint16_t grace) {
        chip = ctx.table.first_dynamic;
        MobyRecord& m = moby(chip);
        m.class_id = kDedazaChipClass;
        m.state = 0;
        m.alpha = 128;
        m.scale = ch::w(1.0f);
        m.pvars.assign(kp::kGrownBlock, 0);
        place(chip, 110, 110, z);
        // The fall is measured from this height, so it has to match the height the chip is placed
        // at.
        ch::set_pvar_f32(ctx.table, chip, kp::kStartHeight, z);
        ch::set_pvar_f32(ctx.table, chip, kp::kRadius, 0.3f);
        pvar_write_u16(ctx.table, chip, kp::kBounces, bounces);
        pvar_write_u16(ctx.table, chip, kp::kGrace, grace);
        pvar_write_vec4(ctx.table, chip, kp::kVelocity, ch::point(0.01f, 0.0f, vz, 0.0f));
        ch::set_pvar_f32(ctx.table, chip, kp::kSpinY, 0.2f);
    }
    float z() { return moby(chip).position.z.to_host(); }
};

TEST(DedazaChip, AThrownChipFallsThroughFadesAndGoes) {
    // With no bounces the floor at 8 does not stop it.
    ChipRig r(9.0f, 0.02f, 0, 20);
    int ticks = 0;
    while (r.moby(r.chip).state == 0 && ticks < 400) {
        dedaza_chip_update(r.ctx, r.chip);
        ++ticks;
    }
    EXPECT_EQ(r.moby(r.chip).state, 1);
    EXPECT_LT(r.z(), 6.0f) << "through the floor at 8, 3 below its start";
    const uint32_t seed = r.ctx.seed;
    int fading = 0;
    float last_z = r.z();
    while (!r.gone(r.chip) && fading < 100) {
        dedaza_chip_update(r.ctx, r.chip);
        ++fading;
        // The last update removes the row, so the height is read only while the chip is still
        // there.
        if (!r.gone(r.chip)) {
            EXPECT_LT(r.z(), last_z) << "still moving while it fades";
            last_z = r.z();
        }
    }
    // After 31 ticks the alpha is 128 - 124 = 4, not yet below 4; the 32nd brings it to 0 and the
    // 33rd removes the chip.
    EXPECT_EQ(fading, 33) << "128 down by 4 a tick to below 4, then removed";
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(DedazaChip, BouncesOnlyAfterItsGraceAndOnlyIntoASurface) {
    struct Case {
        const char* what;
        float vz;
        uint16_t grace;
        bool bounced;
    };
    const Case cases[] = {
        {"falling onto the floor", -0.05f, 0, true},
        {"in its grace", -0.05f, 3, false},
        {"rising away from the floor", 0.05f, 0, false},
    };
    for (const Case& c : cases) {
        // At 8.2 with a radius of 0.3 the chip already overlaps the floor at 8 in each case, so
        // what decides the bounce is the grace and the direction of travel, not whether it
        // touches.
        ChipRig r(8.2f, c.vz, 2, c.grace);
        const uint32_t seed = r.ctx.seed;
        dedaza_chip_update(r.ctx, r.chip);
        const uint16_t left = pvar_read_u16(r.ctx.table, r.chip, kp::kBounces);
        EXPECT_EQ(left, c.bounced ? 1 : 2) << c.what;
        // A bounce costs two draws; a tick without one costs none.
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), c.bounced ? 2u : 0u) << c.what;
        if (c.bounced) {
            const Ps2Vec v = pvar_read_vec4(r.ctx.table, r.chip, kp::kVelocity);
            EXPECT_GT(v.z.to_host(), 0.0f) << c.what;
            // Gravity is added before the bounce, so the speed into the floor is 0.05 + 0.0056 =
            // 0.0556, and three quarters of it, about 0.0417, comes back upward. The part along
            // the floor is scaled by the same 0.75.
            EXPECT_NEAR(v.z.to_host(), 0.75f * (0.05f + 0.00555555616f), 1e-4f) << c.what;
            EXPECT_NEAR(v.x.to_host(), 0.75f * 0.01f, 1e-6f) << c.what << ": along the floor, kept";
            EXPECT_EQ(v.y.to_host(), 0.0f) << c.what;
            EXPECT_EQ(ch::pvar_f32(r.ctx.table, r.chip, kp::kSpinX), 0.0f);
        }
    }
}

TEST(DedazaChipper, TheRegistryRowsRunTheChipperAndTheChip) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U170 563") {
            // The routine table runs parallel to the rows, so the same index must lead from a
            // row's name to its update.
            EXPECT_EQ(unit_routines()[k], &dedaza_chipper_update);
            ++found;
        }
        if (kUnitRows[k].name == "U170 1516 chip") {
            EXPECT_EQ(unit_routines()[k], &dedaza_chip_update);
            ++found;
        }
    }
    // A renamed or missing row would skip its check in the loop, and this count catches that.
    EXPECT_EQ(found, 2);
}

// ---- Headless --------------------------------------------------------------------------

// A working chipper in its territory; the hero walks up to it from tick
// 100 to 250, the chipper turns on it and swings; weak hits at 330 and 390,
// a fatal one at 520.
struct ChipperRun {
    ChipperRig rig;
    ChipperRun() {
        rig.chipper(true);
    }
    void tick(uint64_t t) {
        if (t >= 100 && t <= 250) {
            // Goes from 0 to 1 over the 150 ticks, which takes the hero from (150, 150) to (112,
            // 112), about 2.8 units from the chipper's home.
            const float k = static_cast<float>(t - 100) / 150.0f;
            rig.hero_at(150.0f - 38.0f * k, 150.0f - 38.0f * k);
        }
        if (t == 330 || t == 390) rig.hit(kChipper, 0.6f, true);
        if (t == 520) rig.hit(kChipper, 3.0f, false);
        if (!rig.gone(kChipper)) rig.step();
        // Chips run after the chipper, so a chip gets its first update in the tick that throws it.
        // They also go on flying once the chipper is gone. Swapping the two lines would change the
        // pinned digests.
        for (uint64_t c : rig.chips()) dedaza_chip_update(rig.ctx, c);
    }
};

// Takes in each row of the table, so chips and debris count as well as the chipper, and the seed,
// so that one draw more or less shows even when no row has changed yet.
void chipper_digest(Digest& d, const std::unique_ptr<ChipperRun>& r) {
    for (const MobyRecord& m : r->rig.ctx.table.records)
        d.add(m.state, m.position, m.rotation, m.scale, m.alpha, m.class_id, m.scene_state, m.pvars);
    d.add(r->rig.ctx.seed);
}

// These values depend on the rig's seed and frame counts and on the script in ChipperRun::tick, as
// well as on the routines, so a change to any of them can call for new ones. The length of 600 has
// to agree with the run in the test below.
const test::GoldenDigests kChipperGoldens[] = {
    {"DedazaChipper", 600, 0x2518c58d634fcee4,
     {0x3775f040dc97f76a, 0xa21cdab4642d555e, 0x40cec9385c6b3102, 0x2f0093326e366e33, 0x5b065d0e2af091e7,
      0x8637b4ab6b193fdf, 0x04d185eafbe36e54, 0x46980f7c80d767ed, 0x4dc9d03c350bdb63, 0x19827ba84ab46e25,
      0x8ddd58dddaa35078}},
};

TEST(DedazaChipperHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ChipperRun>(); };
    const auto tick = [](std::unique_ptr<ChipperRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, chipper_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, chipper_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kChipperGoldens, "DedazaChipper", digests));
    // A run that froze early would still repeat itself perfectly; asking for more than 400
    // different digests rules that out.
    EXPECT_GT(test::distinct_digests(digests), 400u);

    // Plays the script once more and watches the states, because matching digests do not show that
    // the run really went through throwing, chasing, swinging and death.
    ChipperRun run;
    bool threw = false, chased = false, died = false, struck = false;
    for (uint64_t t = 1; t <= 600; ++t) {
        run.tick(t);
        threw = threw || !run.rig.chips().empty();
        // The state is read only while the row exists. Turning toward the hero counts as chasing
        // here.
        if (!run.rig.gone(kChipper)) chased = chased || run.rig.state() == cs::kChase || run.rig.state() == cs::kTurn;
        died = died || run.rig.gone(kChipper);
        struck = struck || (!run.rig.gone(kChipper) && run.rig.state() == cs::kAttack);
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(chased);
    EXPECT_TRUE(died);
    EXPECT_TRUE(struck);
}

}  // namespace
}  // namespace qz::game
