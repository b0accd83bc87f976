// The pack biter: the block length that wakes it, its start, the chances
// drawn only when the tests before them hold, the hit lockout, the hits
// without damage that still alert the pack, the knock-backs and the kill,
// the freeze beyond 40.0, the body gate, the deadly ground, the zig-zag of
// the roam, the bite's frame, facing and reach, and the run with the pack.
#include "qz-game/src/moby_update/classes/units/zaduvo/pack_biter.hpp"

#include <initializer_list>
#include <optional>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/pack_field.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
constexpr uint64_t kBiter = 1, kMate = 2, kOther = 3;
constexpr float kDeg = 0.017453292f;

struct BiterRig : test::PackField {
    BiterRig() : PackField(5) {
        biter(kBiter, 110, 110);
        hero_at(116, 110);
        ctx.seed = 0x2468ACEu;
    }
    float pf(uint64_t at, uint64_t row = kBiter) { return ch::pvar_f32(ctx.table, row, at); }
    void tick(uint64_t row = kBiter) {
        pack_biter_update(ctx, row);
        if (moby(row).state < moby_state::kRemovedStatic && (moby(row).flags & moby_flag::kNoAnimAdvance) == 0)
            moby_anim_advance(ctx, row);
    }
    // The biter started (state 1) where it stands.
    void started() {
        tick();
        ASSERT_EQ(moby(kBiter).state, 1);
    }
    // A hit on the row: strength, attack kind (marked push), from a moby row
    // when given (then unmarked).
    void strike(uint64_t row, float strength, int16_t kind = 0, std::optional<uint64_t> from = std::nullopt) {
        HitTemplate h;
        h.source_kind = from ? 1 : 0;
        h.source = from.value_or(0);
        h.hit_kind = 0x10000;
        h.strength = ch::w(strength);
        h.direction_present = 1;
        h.hit_value = kind;
        h.direction = ch::point(1, 0, 1, from ? 0.0f : Ps2Float::from_bits(kPlanarPushMarker).to_host());
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // A seed from which the first n draws answer the 1/19 chance as asked.
    static uint32_t seed_where(std::initializer_list<bool> hits) {
        for (uint32_t s = 1;; ++s) {
            uint32_t x = s;
            bool ok = true;
            for (bool want : hits) ok = ok && ((rand_field15(rand_next(x)) % 19u == 0) == want);
            if (ok) return s;
        }
    }
    int steps(uint32_t from) const { return test::steps_between(from, ctx.seed); }
};

TEST(PackBiter, ABlockShorterThan564BytesLeavesEverythingAlone) {
    for (const uint64_t size : {563u, 564u}) {
        BiterRig r;
        r.moby(kBiter).pvars.resize(size);
        const MobyRecord before = r.moby(kBiter);
        const uint32_t seed = r.ctx.seed;
        pack_biter_update(r.ctx, kBiter);
        if (size == 563) {
            EXPECT_EQ(r.moby(kBiter), before);
            EXPECT_EQ(r.ctx.seed, seed);
        } else {
            EXPECT_EQ(r.moby(kBiter).state, 1);
        }
    }
}

TEST(PackBiter, TheStartKeepsItsHomeAboveTheGroundItSnapsTo) {
    BiterRig r;
    r.place(kBiter, 110, 110, 9.5f);
    uint32_t x = r.ctx.seed;
    const bool mirrored = (rand_next(x) & 1u) != 0;
    const uint32_t seed = r.ctx.seed;
    r.tick();
    const MobyRecord& m = r.moby(kBiter);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(ch::f(m.position.z), 8.0f);
    EXPECT_EQ(r.pf(472), 9.5f) << "home is taken before the snap";
    EXPECT_EQ(r.pf(32), 1.0f);
    EXPECT_EQ(r.pf(420), 3.0f * 0.016666668f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kBiter, 384), 909u);
    EXPECT_EQ((m.flags & moby_flag::kMirrorMiddleRow) != 0, mirrored);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kBiter, 208), 0x5e050000u);
    EXPECT_EQ(m.anim.target_sequence, 2);
    EXPECT_EQ(r.steps(seed), 2) << "the mirror bit and the blend";
}

// The wait's two chances: each drawn only when the tests before it hold.
TEST(PackBiter, TheWaitDrawsItsChancesOnlyWhenTheirTestsHold) {
    struct Case {
        const char* what;
        float hero_z;
        bool alerted;
        std::initializer_list<bool> draws;
        uint8_t state;
    };
    const Case cases[] = {
        {"target 9 above, calm: no draw", 17.0f, false, {}, 1},
        {"target 9 above, alerted, miss", 17.0f, true, {false}, 1},
        {"target 9 above, alerted, roams", 17.0f, true, {true}, 3},
        {"target level, calm, miss", 8.0f, false, {false}, 1},
        {"target level, watches", 8.0f, false, {true}, 2},
        {"target level, alerted, miss then roam", 8.0f, true, {false, true}, 3},
        {"target level, alerted, two misses", 8.0f, true, {false, false}, 1},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.hero_at(116, 110, c.hero_z);
        r.moby(kBiter).scene_state = c.alerted ? 1 : 0;
        r.ctx.seed = BiterRig::seed_where(c.draws);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.moby(kBiter).state, c.state) << c.what;
        // The watch adds its blend; a roam its sign, its timer and its blend.
        const int extra = c.state == 2 ? 1 : (c.state == 3 ? 3 : 0);
        EXPECT_EQ(r.steps(seed), int(c.draws.size()) + extra) << c.what;
    }
}

// Hits are taken while the lockout counter is below 45: a survived hit sets
// it to 60, so the next 15 ticks ignore hits and the 16th takes one again
// (the second 0.5 kills).
TEST(PackBiter, TheLockoutIgnoresFifteenTicksOfHits) {
    for (const int k : {15, 16}) {
        BiterRig r;
        r.biter(kMate, 104, 110);
        r.group(1, {kBiter, kMate});
        r.started();
        r.strike(kBiter, 0.5f);
        r.tick();
        ASSERT_EQ(r.moby(kBiter).state, 6);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBiter, 38), 60);
        EXPECT_EQ(r.pf(32), 0.5f);
        r.moby(kMate).scene_state = 0;
        for (int i = 1; i < k; ++i) r.tick();
        r.strike(kBiter, 0.5f);
        r.tick();
        EXPECT_EQ(r.moby(kMate).scene_state, k == 16 ? 1 : 0) << "hit on tick " << k;
        EXPECT_EQ(r.pf(32), k == 16 ? 0.0f : 0.5f) << k;
        EXPECT_EQ(r.moby(kBiter).state, k == 16 ? 99 : 6) << k;
        EXPECT_EQ(r.moby(kBiter).damage_slot, 255) << k;
    }
}

// An attacker of class 176 or 177 does 1.0 while the lockout counter is 0
// and nothing otherwise; the pack is alerted either way.
TEST(PackBiter, ClassesOf176And177HitOnlyWithoutLockout) {
    struct Case {
        uint16_t attacker;
        uint16_t lockout;
        float health;
        uint8_t state;
    };
    const Case cases[] = {{176, 0, 0.0f, 99}, {177, 0, 0.0f, 99}, {176, 30, 1.0f, 1}, {177, 3, 1.0f, 1},
                          {178, 30, 0.75f, 6}};
    for (const Case& c : cases) {
        BiterRig r;
        r.biter(kMate, 104, 110);
        r.group(1, {kBiter, kMate});
        r.moby(kOther).class_id = c.attacker;
        r.moby(kOther).state = 1;
        r.started();
        // The counter is lowered before the test: one more than wanted.
        pvar_write_u16(r.ctx.table, kBiter, 38, c.lockout == 0 ? 0 : uint16_t(c.lockout + 1));
        r.strike(kBiter, 0.25f, 0, kOther);
        r.tick();
        EXPECT_EQ(r.pf(32), c.health) << c.attacker << " " << c.lockout;
        EXPECT_EQ(r.moby(kBiter).state, c.state) << c.attacker << " " << c.lockout;
        EXPECT_EQ(r.moby(kMate).scene_state, 1) << c.attacker << " " << c.lockout;
    }
}

TEST(PackBiter, KnockBacksBySurvivalAndAttackKind) {
    struct Case {
        float strength;
        int16_t kind;
        float h, v, mark_a, mark_b;
        uint8_t state, sequence, red;
    };
    const Case cases[] = {
        {0.5f, 0, 0.050000004f, 0.116666675f, 5.0f, 10.0f, 6, 6, 250},
        {0.5f, 180, 0.0675f, 0.1575f, 5.0f, 10.0f, 6, 6, 250},
        {1.0f, 0, 0.13333334f, 0.16666667f, 11.0f, 18.0f, 99, 5, 120},
        {1.0f, 180, 0.18f, 0.225f, 11.0f, 18.0f, 99, 5, 120},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.moby(kBiter).flags |= moby_flag::kCollected;
        r.strike(kBiter, c.strength, c.kind);
        r.tick();
        const MobyRecord& m = r.moby(kBiter);
        const bool killed = c.state == 99;
        EXPECT_EQ(r.pf(312), c.h) << c.strength << " " << c.kind;
        EXPECT_EQ(r.pf(316), c.v) << c.strength << " " << c.kind;
        EXPECT_EQ(r.pf(368), c.mark_a);
        EXPECT_EQ(r.pf(372), c.mark_b);
        EXPECT_EQ(r.pf(304), 0.008f);
        EXPECT_EQ(m.state, c.state);
        EXPECT_EQ(m.anim.target_sequence, c.sequence);
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kBiter, 279), c.red);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBiter, 38), killed ? 0 : 60);
        EXPECT_EQ((m.flags & moby_flag::kCollected) != 0, !killed);
        // The kill is reported at once, not at the explosion.
        EXPECT_EQ(r.game().destroyed_ids.contains({int32_t(r.game().current_level), int16_t(kBiter)}), killed);
        // Flung away from the hero (at +x): heading along +x turned half round.
        EXPECT_LT(r.pf(288), 0.0f) << "x velocity";
    }
}

TEST(PackBiter, TheKilledBiterExplodesWhenItsDeathSequenceWraps) {
    BiterRig r;
    r.started();
    r.strike(kBiter, 1.0f);
    r.tick();
    ASSERT_EQ(r.moby(kBiter).state, 99);
    int ticks = 0;
    const size_t events = r.game().moby_events.size();
    while (r.moby(kBiter).state == 99 && ticks < 200) {
        r.tick();
        ++ticks;
    }
    EXPECT_GE(r.moby(kBiter).state, moby_state::kRemovedStatic);
    EXPECT_GT(ticks, 30) << "the 32-frame sequence ran out first";
    ASSERT_GT(r.game().moby_events.size(), events);
    EXPECT_EQ(r.game().moby_events.back().sound, 6) << "the burst's sound";
}

// Beyond 40.0 from the hero in x and y nothing after the hit intake runs:
// the countdown at 520 stays, the deadly ground is not tested.
TEST(PackBiter, FrozenWhileTheHeroIsFartherThan40) {
    struct Case {
        float hero_x;
        bool deadly;
        uint32_t countdown;
        bool removed;
    };
    const Case cases[] = {{149.9f, false, 4, false}, {150.1f, false, 5, false}, {149.9f, true, 4, true},
                          {150.1f, true, 5, false}};
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        if (c.deadly) r.place(kBiter, 146, 110 - 26, 8);
        else r.place(kBiter, 110, 110, 8);
        const float bx = ch::f(r.moby(kBiter).position.x), by = ch::f(r.moby(kBiter).position.y);
        r.hero_at(c.hero_x + (bx - 110.0f), by, 30);
        pvar_write_u32(r.ctx.table, kBiter, 520, 5);
        r.tick();
        EXPECT_EQ(r.moby(kBiter).state >= moby_state::kRemovedStatic, c.removed) << c.hero_x << " " << c.deadly;
        if (!c.removed) {
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kBiter, 520), c.countdown) << c.hero_x;
        }
    }
}

TEST(PackBiter, TheBodyGateSleepsUnlessTheHeroIsInBodyTwo) {
    struct Case {
        uint32_t gate;
        uint8_t body;
        bool dormant;
        uint8_t distance;
        uint32_t countdown;
    };
    const Case cases[] = {{1, 0, true, 255, 5}, {1, 2, false, 64, 4}, {0, 0, false, 7, 4}, {1, 1, true, 255, 5}};
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.moby(kBiter).activation_distance = 7;
        r.moby(kBiter).kept_in_grid = 1;
        r.moby(kBiter).flags = static_cast<uint16_t>(c.dormant ? moby_flag::kCollected
                                                               : moby_flag::kSimple | moby_flag::kNoAnimAdvance);
        pvar_write_u32(r.ctx.table, kBiter, 552, c.gate);
        pvar_write_u32(r.ctx.table, kBiter, 520, 5);
        r.ctx.hero.active_body = c.body;
        r.tick();
        const MobyRecord& m = r.moby(kBiter);
        const uint16_t sleep = moby_flag::kSimple | moby_flag::kNoAnimAdvance;
        if (c.gate != 0) {
            EXPECT_EQ((m.flags & sleep) == sleep, c.dormant) << int(c.body);
            EXPECT_EQ((m.flags & moby_flag::kCollected) != 0, !c.dormant) << int(c.body);
            EXPECT_EQ(m.kept_in_grid, 0) << "no class template: 0 either way";
        }
        EXPECT_EQ(m.activation_distance, c.distance) << c.gate << " " << int(c.body);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBiter, 520), c.countdown) << c.gate << " " << int(c.body);
    }
}

// Less than 0.1 above ground of surface class 1, in any state below 128,
// after the state's handler.
TEST(PackBiter, DeadlyGroundBlowsItUp) {
    struct Case {
        const char* what;
        float x, y, z;
        uint8_t state;
        bool removed;
    };
    const Case cases[] = {
        {"on the patch", 148, 84, 8.0f, 1, true},
        {"0.09 above the patch", 148, 84, 8.09f, 1, true},
        {"0.15 above the patch", 148, 84, 8.15f, 1, false},
        {"in the pit", 156, 156, 4.0f, 1, true},
        {"ordinary ground", 110, 110, 8.0f, 1, false},
        {"biting on the patch", 148, 84, 8.0f, 4, true},
        {"watching on the patch", 148, 84, 8.0f, 2, true},
        {"state 128 on the patch: no tail", 148, 84, 8.0f, 128, false},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.place(kBiter, c.x, c.y, c.z);
        r.hero_at(c.x + 30, c.y, 30);
        r.moby(kBiter).state = c.state;
        const size_t events = r.game().moby_events.size();
        r.tick();
        EXPECT_EQ(r.moby(kBiter).state >= moby_state::kRemovedStatic, c.removed) << c.what;
        EXPECT_EQ(r.game().moby_events.size() > events, c.removed) << c.what;
    }
}

// The roam's offset keeps its size but takes a random sign at each start
// and flips when the roam timer runs out.
TEST(PackBiter, TheRoamZigZags) {
    for (const bool flip : {false, true}) {
        BiterRig r;
        r.started();
        uint32_t s = 1;
        for (uint32_t x = s; rand_bit16(rand_next(x)) != flip; x = ++s) {
        }
        r.ctx.seed = s;
        uint32_t model = r.ctx.seed;
        rand_next(model);
        const float frames = ch::f(ps2_rand_float(model, ch::w(30.0f), ch::w(90.0f)));
        r.moby(kBiter).scene_state = 1;
        pack_biter_start_roam(r.ctx, kBiter);
        const float want = (flip ? -30.0f : 30.0f) * kDeg;
        EXPECT_EQ(r.pf(500), want) << flip;
        EXPECT_EQ(r.pf(504), flip ? -30.0f : 30.0f) << flip;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBiter, 528), uint32_t(frames)) << flip;
        EXPECT_EQ(r.moby(kBiter).state, 3);
        EXPECT_EQ(r.moby(kBiter).scene_state, 0);
        // The timer's last tick: the offset turns the other way and a new
        // timer of 30 to 90 ticks is drawn.
        pvar_write_u32(r.ctx.table, kBiter, 528, 1);
        r.hero_at(130, 110);
        r.tick();
        EXPECT_EQ(r.pf(500), -want) << flip;
        const uint32_t timer = pvar_read_u32(r.ctx.table, kBiter, 528);
        EXPECT_GE(timer, 30u);
        EXPECT_LT(timer, 90u);
    }
}

// The bite lands on the tick the frame is exactly 13.0, with the target
// within 2.0 and 0.5 in height, and the biter facing it within 15 degrees
// after its quick turn (at most 0.05 a tick from rest).
TEST(PackBiter, TheBiteFrameFacingAndReach) {
    struct Case {
        const char* what;
        float angle_deg, distance, dz;
        int32_t frame;
        bool bites;
    };
    const Case cases[] = {
        {"straight ahead", 0.0f, 1.5f, 0.0f, 13, true},
        {"17.5 degrees off", 17.5f, 1.5f, 0.0f, 13, true},
        {"20 degrees off", 20.0f, 1.5f, 0.0f, 13, false},
        {"frame 12", 0.0f, 1.5f, 0.0f, 12, false},
        {"frame 14", 0.0f, 1.5f, 0.0f, 14, false},
        {"2.1 away", 0.0f, 2.1f, 0.0f, 13, false},
        {"exactly 2.0 away", 0.0f, 2.0f, 0.0f, 13, false},
        {"0.45 above", 0.0f, 1.5f, 0.45f, 13, true},
        {"0.55 above", 0.0f, 1.5f, 0.55f, 13, false},
        {"exactly 0.5 above", 0.0f, 1.5f, 0.5f, 13, false},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.moby(kBiter).rotation.z = ch::w(0.0f);
        const float a = c.angle_deg * kDeg;
        r.hero_at(110 + c.distance * host::cos_f32(a), 110 + c.distance * host::sin_f32(a), 8 + c.dz);
        r.moby(kBiter).state = 4;
        moby_set_anim_frame(r.ctx, kBiter, 1, c.frame);
        r.moby(kBiter).anim.phase = ch::w(0.0f);
        r.moby(r.ctx.hero_slot).damage_slot = 255;
        pack_biter_update(r.ctx, kBiter);
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, r.ctx.hero_slot);
        ASSERT_EQ(e.has_value(), c.bites) << c.what;
        if (!e) continue;
        const DamageRecord& d = r.game().damage_table.records[*e];
        EXPECT_EQ(d.source, kBiter);
        EXPECT_EQ(ch::f(d.strength), 1.0f);
        EXPECT_EQ(d.hit_kind, 1);
        EXPECT_EQ(ch::f(d.hit_point.z), 8 + c.dz + 0.75f) << c.what;
        const float h = ch::f(r.moby(kBiter).rotation.z);
        EXPECT_EQ(ch::f(d.direction.x), 0.2f * host::cos_f32(h)) << c.what;
        EXPECT_EQ(ch::f(d.direction.y), 0.2f * host::sin_f32(h)) << c.what;
    }
}

// State 13: the step ahead is pushed 2.0 away from every biter or class-0
// moby it comes within 2.0 of, the heading nudged away, up to the first free
// slot; then the leash to the leader.
TEST(PackBiter, TheRunWithThePackDodgesUpToTheFirstFreeSlot) {
    struct Case {
        const char* what;
        uint8_t slot2_state;
        uint16_t other_class;
        bool dodges;
    };
    const Case cases[] = {
        {"a biter ahead", 1, kPackBiterClass, true},
        {"a class-0 moby ahead", 1, 0, true},
        {"another class ahead", 1, 7, false},
        {"beyond a free slot", moby_state::kFree, kPackBiterClass, false},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.hero_at(140, 110);
        r.moby(kMate).state = c.slot2_state;
        r.moby(kMate).class_id = 7;
        r.place(kMate, 90, 130, 8);
        r.moby(kOther).state = 1;
        r.moby(kOther).class_id = c.other_class;
        r.place(kOther, 111, 110.5f, 8.5f);
        pvar_write_u32(r.ctx.table, kBiter, 536, uint32_t(kOther + 1));
        r.moby(kBiter).rotation.z = ch::w(0.0f);
        r.moby(kBiter).state = 13;
        r.moby(kBiter).scene_state = 1;
        r.tick();
        const MobyRecord& m = r.moby(kBiter);
        if (c.dodges) {
            EXPECT_EQ(ch::f(m.rotation.z), -0.02617994f) << c.what;
            // Pushed away in x and y by the distance in x, y and z.
            const float l = host::sqrt_f32(1.0f + 0.25f + 0.25f);
            EXPECT_EQ(ch::f(m.position.x), 111.0f + 2.0f * (-1.0f / l)) << c.what;
        } else {
            EXPECT_EQ(ch::f(m.rotation.z), 0.0f) << c.what;
            EXPECT_EQ(ch::f(m.position.x), 110.0f + 3.0f * 0.016666668f) << c.what;
        }
        EXPECT_EQ(m.state, 13) << c.what << ": the leader is within the leash";
        EXPECT_EQ(m.scene_state, 0) << c.what;
    }
}

TEST(PackBiter, TheLeashSendsARunnerHome) {
    struct Case {
        const char* what;
        int32_t leader;
        float leader_x;
        uint8_t state;
    };
    const Case cases[] = {
        {"no leader", 0, 114, 5},          {"leader 5.9 away", int32_t(kOther + 1), 115.9f, 13},
        {"leader 6.5 away", int32_t(kOther + 1), 116.5f, 5}, {"leader past the table", 10000, 114, 5},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.hero_at(140, 110);
        r.moby(kOther).state = 1;
        r.moby(kOther).class_id = 7;
        r.place(kOther, c.leader_x + 3.0f * 0.016666668f, 110, 8);
        pvar_write_u32(r.ctx.table, kBiter, 536, uint32_t(c.leader));
        r.moby(kBiter).rotation.z = ch::w(0.0f);
        r.moby(kBiter).state = 13;
        r.tick();
        EXPECT_EQ(r.moby(kBiter).state, c.state) << c.what;
    }
}

// The rig (7) and the dying flight (99) read no hit: a pending one keeps
// its slot; any other state takes it.
TEST(PackBiter, TheRigAndTheDyingFlightTakeNoHits) {
    for (const uint8_t state : {uint8_t{7}, uint8_t{99}, uint8_t{8}}) {
        BiterRig r;
        r.started();
        r.moby(kBiter).state = state;
        r.strike(kBiter, 0.5f);
        r.tick();
        const bool taken = state == 8;
        EXPECT_EQ(r.pf(32), taken ? 0.5f : 1.0f) << int(state);
        EXPECT_EQ(r.moby(kBiter).damage_slot == 255, taken) << int(state);
    }
}

// Knocked back or dying over no ground, the biter is removed without a
// burst once it is below z 0.
TEST(PackBiter, AFlightBelowZeroRemovesItSilently) {
    struct Case {
        uint8_t state;
        float z;
        bool removed;
    };
    const Case cases[] = {{6, 0.3f, false}, {6, 0.001f, true}, {99, 0.3f, false}, {99, 0.001f, true}};
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.place(kBiter, 60, 60, c.z);
        r.hero_at(70, 60);
        r.moby(kBiter).state = c.state;
        ch::set_pvar_vec(r.ctx.table, kBiter, 288, {0.0f, 0.0f, -0.01f, 1.0f});
        const size_t events = r.game().moby_events.size();
        r.tick();
        EXPECT_EQ(r.moby(kBiter).state >= moby_state::kRemovedStatic, c.removed) << int(c.state) << " " << c.z;
        EXPECT_EQ(r.game().moby_events.size(), events) << int(c.state) << " " << c.z;
    }
}

// An alert request (56) sets the aggression timer to 240 and is cleared;
// while the timer runs the sight range is 20.0, else 12.0.
TEST(PackBiter, AnAlertRequestWidensTheRangeFor240Ticks) {
    for (const uint32_t request : {0u, 1u}) {
        BiterRig r;
        r.started();
        r.hero_at(116, 110, 17);
        pvar_write_u32(r.ctx.table, kBiter, 56, request);
        r.tick();
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBiter, 56), 0u) << request;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBiter, 532), request != 0 ? 239 : 0) << request;
        EXPECT_EQ(r.pf(508), request != 0 ? 20.0f : 12.0f) << request;
    }
}

// The watch goes back to sequence 2 when its sequence 4 wraps, and only then.
TEST(PackBiter, TheWatchReturnsToSequenceTwoWhenFourWraps) {
    struct Case {
        uint8_t next;
        bool wrapped;
        uint8_t want;
    };
    const Case cases[] = {{4, true, 2}, {4, false, 4}, {3, true, 3}};
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.hero_at(116, 110, 17);  // out of the chances' height
        r.moby(kBiter).state = 2;
        r.moby(kBiter).anim.target_sequence = c.next;
        r.moby(kBiter).anim.advance_flags = c.wrapped ? 2 : 0;
        pack_biter_update(r.ctx, kBiter);
        EXPECT_EQ(r.moby(kBiter).anim.target_sequence, c.want) << int(c.next) << " " << c.wrapped;
    }
}

// A roam gives up (give-up timer 50, state 5) when the target is steeper
// than 1:1 from where the tick began, measured over x and y.
TEST(PackBiter, TheRoamGivesUpOnASteepTarget) {
    struct Case {
        float hero_z;
        uint8_t state;
        uint32_t give_up;
    };
    const Case cases[] = {{12.5f, 5, 50}, {11.5f, 3, 0}};
    for (const Case& c : cases) {
        BiterRig r;
        r.place(kBiter, 104, 110, 8);
        r.hero_at(108, 110, c.hero_z);
        r.started();
        pack_biter_start_roam(r.ctx, kBiter);
        r.moby(kBiter).rotation.z = ch::w(0.0f);
        ch::set_pvar_f32(r.ctx.table, kBiter, 500, 0.0f);
        ch::set_pvar_f32(r.ctx.table, kBiter, 400, r.pf(420));  // at its running speed
        r.tick();
        EXPECT_EQ(r.moby(kBiter).state, c.state) << c.hero_z;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBiter, 548), c.give_up) << c.hero_z;
    }
}

// A neighbour right on the biter puts the step onto the neighbour's x and y.
TEST(PackBiter, TheRunWithThePackOntoANeighbourInItsPlace) {
    BiterRig r;
    r.place(kBiter, 104, 110, 8);
    r.started();
    r.hero_at(140, 110);
    r.moby(kOther).state = 1;
    r.moby(kOther).class_id = kPackBiterClass;
    r.place(kOther, 104, 110, 8);
    pvar_write_u32(r.ctx.table, kBiter, 536, uint32_t(kOther + 1));
    r.moby(kBiter).rotation.z = ch::w(0.0f);
    r.moby(kBiter).state = 13;
    r.tick();
    EXPECT_EQ(ch::f(r.moby(kBiter).position.x), 104.0f);
    EXPECT_EQ(ch::f(r.moby(kBiter).position.y), 110.0f);
}

// The walk aims at a point 2.0 ahead along the heading: with a top speed
// out of the way the walker brakes once ten times its step passes that
// distance, so accelerations of 0.19 and 0.21 fall on either side,
// whichever way the biter faces. Against the walker's speed rule with the
// goal 2.0 away.
TEST(PackBiter, TheWalkAimsTwoUnitsAhead) {
    struct Case {
        float heading, accel;
    };
    const Case cases[] = {{0.0f, 0.19f}, {0.0f, 0.21f}, {1.5707964f, 0.19f}, {1.5707964f, 0.21f}};
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.hero_at(110 + 8.0f * host::cos_f32(c.heading), 110 + 8.0f * host::sin_f32(c.heading));
        r.moby(kBiter).state = 3;
        r.moby(kBiter).rotation.z = ch::w(c.heading);
        ch::set_pvar_f32(r.ctx.table, kBiter, 500, 0.0f);
        pvar_write_u32(r.ctx.table, kBiter, 528, 100);
        ch::set_pvar_f32(r.ctx.table, kBiter, 400, 0.0f);
        ch::set_pvar_f32(r.ctx.table, kBiter, 412, c.accel);
        ch::set_pvar_f32(r.ctx.table, kBiter, 416, 0.5f);
        ch::set_pvar_f32(r.ctx.table, kBiter, 420, 1.0f);
        r.tick();
        ASSERT_EQ(ch::f(r.moby(kBiter).rotation.z), c.heading) << "the target straight ahead";
        const float gx = 2.0f * host::cos_f32(c.heading), gy = 2.0f * host::sin_f32(c.heading);
        const float dist = host::sqrt_f32(gy * gy + gx * gx);
        float want = std::min(c.accel, c.accel * dist);
        if (10.0f * want > dist) want = want - 0.5f * want;
        EXPECT_EQ(r.pf(400), want) << c.heading << " " << c.accel;
    }
}

// The shadow: while drawn and within 38.0 of the camera, the ground band
// under the biter and shadow byte 30.
TEST(PackBiter, TheShadowWhileDrawnAndNearTheCamera) {
    struct Case {
        uint8_t active;
        float view_y;
        bool shadow;
    };
    const Case cases[] = {{1, 120, true}, {0, 120, false}, {1, 148.5f, false}, {1, 147.5f, true}};
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.moby(kBiter).shadow_byte = 0;
        r.moby(kBiter).ground_band = {};
        r.moby(kBiter).always_active = c.active;
        r.ctx.view_position = ch::point(110, c.view_y, 8, 1);
        pack_biter_update(r.ctx, kBiter);
        EXPECT_EQ(r.moby(kBiter).shadow_byte, c.shadow ? 30 : 0) << int(c.active) << " " << c.view_y;
        EXPECT_EQ(ch::f(r.moby(kBiter).ground_band[1]), c.shadow ? 8.2f : 0.0f) << int(c.active) << " " << c.view_y;
    }
}

// The hold on its way home: a bite when the target is near and not steep,
// the way home resumed when it is far and not steep, and otherwise, on the
// tick the sequence wraps, a new sequence from the second of three draws
// (4 when its bits 16 and 17 are clear, else 2).
TEST(PackBiter, TheHoldBitesGoesHomeOrShufflesItsSequence) {
    struct Case {
        const char* what;
        float hero_x, hero_z;
        bool wrapped;
        std::optional<bool> second_clear;  // the second draw's bits 16 and 17
        uint8_t state, sequence;
        int draws;
    };
    const Case cases[] = {
        {"near, level: bite", 105.0f, 8.0f, false, std::nullopt, 4, 1, 1},
        {"far, level: home", 100.0f, 8.0f, false, std::nullopt, 5, 0, 1},
        {"steep 1.5: holds", 106.0f, 11.0f, false, std::nullopt, 12, 4, 0},
        {"steep, wrapped: sequence 4", 106.0f, 11.0f, true, true, 12, 4, 3},
        {"steep, wrapped: sequence 2", 106.0f, 11.0f, true, false, 12, 2, 3},
    };
    for (const Case& c : cases) {
        BiterRig r;
        r.started();
        r.place(kBiter, 104, 110, 8);
        r.moby(kBiter).rotation.z = ch::w(0.0f);
        r.hero_at(c.hero_x, 110, c.hero_z);
        r.moby(kBiter).state = 12;
        r.moby(kBiter).anim.target_sequence = 4;
        r.moby(kBiter).anim.advance_flags = c.wrapped ? 2 : 0;
        if (c.second_clear) {
            uint32_t s = 1;
            for (;; ++s) {
                uint32_t x = s;
                rand_next(x);
                if (((rand_next(x) & 0x30000u) == 0) == *c.second_clear) break;
            }
            r.ctx.seed = s;
        }
        const uint32_t seed = r.ctx.seed;
        pack_biter_update(r.ctx, kBiter);
        EXPECT_EQ(r.moby(kBiter).state, c.state) << c.what;
        EXPECT_EQ(r.moby(kBiter).anim.target_sequence, c.sequence) << c.what;
        EXPECT_EQ(r.steps(seed), c.draws) << c.what;
    }
}

// The fall of the bite (and the run with the pack) probes from 0.5 above
// the biter: a floor 0.55 above its feet is not found, so it keeps falling.
TEST(PackBiter, TheFallProbesFromHalfAUnitAbove) {
    for (const float z : {7.45f, 7.55f}) {
        BiterRig r;
        r.started();
        r.place(kBiter, 110, 110, z);
        r.hero_at(130, 110);
        r.moby(kBiter).state = 4;
        pack_biter_update(r.ctx, kBiter);
        const float got = ch::f(r.moby(kBiter).position.z);
        if (z < 7.5f) {
            EXPECT_LT(got, z) << z;
        } else {
            EXPECT_EQ(got, 8.0f) << z;
        }
    }
}

// Walking into a solid moby: the roam does not take the obstruction for an
// arrival, and the way home gives the tick's step back and holds (state 12,
// sequence 4).
TEST(PackBiter, AnObstacleIsNoArrivalAndSendsTheWayHomeIntoTheHold) {
    for (const uint8_t state : {uint8_t{3}, uint8_t{5}}) {
        BiterRig r;
        r.started();
        r.place(kBiter, 104, 110, 8);
        r.moby(kBiter).rotation.z = ch::w(0.0f);
        r.moby(kOther).state = 1;
        r.moby(kOther).class_id = 7;
        r.place(kOther, state == 3 ? 105.1f : 104.6f, 110, 8.0f);
        r.solid(kOther, 0.6f);
        r.hero_at(state == 3 ? 112 : 96, 110);
        ch::set_pvar_vec(r.ctx.table, kBiter, 464, {112.0f, 110.0f, 8.0f, 1.0f});  // home beyond the obstacle
        ch::set_pvar_f32(r.ctx.table, kBiter, 500, 0.0f);
        pvar_write_u32(r.ctx.table, kBiter, 528, 100);
        ch::set_pvar_f32(r.ctx.table, kBiter, 400, r.pf(420));
        r.moby(kBiter).state = state;
        pack_biter_update(r.ctx, kBiter);
        if (state == 3) {
            EXPECT_NE(r.moby(kBiter).state, 4);
        } else {
            EXPECT_EQ(r.moby(kBiter).state, 12);
            EXPECT_EQ(r.moby(kBiter).anim.target_sequence, 4);
            EXPECT_EQ(ch::f(r.moby(kBiter).position.x), 104.0f);
        }
    }
}

// The start's snap looks from 0.5 above the biter: a floor 0.55 above its
// feet is missed (z 0.0, nothing found), one 0.45 above is taken.
TEST(PackBiter, TheStartSnapsOnlyToGroundWithinHalfAUnitAbove) {
    for (const float z : {7.45f, 7.55f}) {
        BiterRig r;
        r.place(kBiter, 110, 110, z);
        r.tick();
        EXPECT_EQ(ch::f(r.moby(kBiter).position.z), z < 7.5f ? 0.0f : 8.0f) << z;
    }
}

}  // namespace
}  // namespace qz::game
