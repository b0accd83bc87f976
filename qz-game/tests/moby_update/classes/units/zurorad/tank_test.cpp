// The level-8 tank: its start in each waiting mode, the parts it spawns or
// keeps, the hidden wait that only an exact 1.0 ends, the barrier break with
// and without room for rubble, the removal by another routine, the drive's
// speed ramp, point index and ground, the engine sound without a provider,
// the turret's aim limits; and headless patrols.
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/tank_field.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace tpv = tank_pv;
using test::kTankRow;

// Shorthand for the tank's row. Reads and writes go through `ctx.table` to the live record, so a
// value read after `tick()` is what that tick left, and a value set before it is what the next
// tick sees.
struct TankRig : test::TankField {
    using TankField::TankField;
    MobyRecord& me() { return moby(kTankRow); }
    float pf(uint64_t at) { return ch::pvar_f32(ctx.table, kTankRow, at); }
    int32_t pi(uint64_t at) { return ch::pvar_i32(ctx.table, kTankRow, at); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kTankRow, at, static_cast<uint32_t>(v)); }
    // Part A comes before part B, and a slot that `tank_part` does not resolve is left out. The
    // result has zero to two rows, and the same row appears twice when both slots name it.
    std::vector<uint64_t> parts() {
        std::vector<uint64_t> out;
        for (uint64_t at : {tpv::kPartA, tpv::kPartB})
            if (auto p = tank_part(ctx, kTankRow, at)) out.push_back(*p);
        return out;
    }
};

// Each case gets a fresh rig and one tick, so what is checked is the work of the start state
// alone. The expectations after the barrier count hold for all seven cases, whichever waiting mode
// was chosen.
TEST(TankStart, EachWaitingModeAndTheFieldsItSets) {
    struct Case {
        const char* what;
        bool trigger, barrier;
        uint8_t byte46;
        // Byte 46 exists only from a length of 47 on. At 46 bytes the barrier counts as unbroken,
        // so the tank has to check the length before it reads the byte.
        size_t bytes;  // the level byte table's length
        uint8_t state, sequence;
        uint16_t hidden_flags;  // 0x41 expected on the tank
        bool keeps_1000;
        size_t barrier_left;
    };
    const Case cases[] = {
        {"patrol", false, false, 0, 128, tank_state::kPatrol, 1, 0, true, 4},
        {"trigger", true, false, 0, 128, tank_state::kHidden, 0, 0x41, false, 4},
        {"trigger wins over barrier", true, true, 0, 128, tank_state::kHidden, 0, 0x41, false, 4},
        {"barrier", false, true, 0, 128, tank_state::kBarrier, 0, 0x41, true, 4},
        {"barrier broken before", false, true, 1, 128, tank_state::kPatrol, 1, 0, true, 0},
        {"broken before, 47 bytes", false, true, 1, 47, tank_state::kPatrol, 1, 0, true, 0},
        {"46 bytes: not broken", false, true, 0, 46, tank_state::kBarrier, 0, 0x41, true, 4},
    };
    for (const Case& c : cases) {
        TankRig r;
        if (c.trigger) r.trigger();
        if (c.barrier) r.barrier();
        // The zero fill comes first and the byte is written only where it fits. The 47-byte case
        // therefore sets the last element, and the 46-byte case leaves the table without one to
        // set.
        r.game().level_bytes.assign(c.bytes, 0);
        if (c.bytes > 46) r.game().level_bytes[46] = c.byte46;
        // Turned before the first tick, because the start copies the heading into `kYaw`. The
        // check for 0.75 below would pass on neither a zeroed yaw nor one taken later from the
        // drive.
        r.me().rotation.z = ch::w(0.75f);
        r.tick();
        EXPECT_EQ(r.me().state, c.state) << c.what;
        EXPECT_EQ(r.me().anim.target_sequence, c.sequence) << c.what;
        EXPECT_EQ(r.me().flags & 0x41, c.hidden_flags) << c.what;
        EXPECT_EQ((r.me().flags & 0x1000) != 0, c.keeps_1000) << c.what;
        size_t left = 0;
        // A barrier row counts as standing while its state is below `kDormant`. Four are expected
        // to stand in each case except the two where the barrier was broken before, which expect
        // none.
        for (uint64_t b : test::kTankBarrierRows) left += r.moby(b).state < moby_state::kDormant ? 1 : 0;
        EXPECT_EQ(left, c.barrier_left) << c.what;
        EXPECT_EQ(r.me().state < moby_state::kDormant, true) << c.what;  // never its own barrier
        EXPECT_EQ(r.pf(tpv::kHealth), 9.0f) << c.what;
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kTankRow, 46), 1) << c.what;
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kTankRow, 40), 3) << c.what;
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kTankRow, 42), 12) << c.what;
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kTankRow, 62) & 2, 2) << c.what;
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kTankRow, 88), 14) << c.what;
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kTankRow, 90), 13) << c.what;
        EXPECT_EQ(r.pf(48), 3.0f) << c.what;
        // Compared as raw bits, so a cruise speed that is off by the last place fails. The value
        // is about 0.03333, and the drive test below waits for exactly these bits.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kTankRow, tpv::kCruise), 0x3d088889u) << c.what;
        EXPECT_EQ(r.pf(tpv::kYaw), 0.75f) << c.what;
        ASSERT_EQ(r.parts().size(), 2u) << c.what;
    }
}

TEST(TankStart, ThePartsItSpawnsAndThoseItKeeps) {
    TankRig r;
    // Row 0 gets a colour and a render word that no default would match. Finding both on the new
    // parts shows that the start takes them from row 0 and not from the tank.
    r.moby(0).colour = {1, 2, 3, 4};
    r.moby(0).render_word = 0x55;
    r.tick();
    const auto parts = r.parts();
    ASSERT_EQ(parts.size(), 2u);
    // In slot order: part A is expected with 0x4000 and part B with 0xC000. This relies on
    // `parts()` returning A first.
    const uint16_t flags[] = {0x4000, 0xC000};
    for (size_t k = 0; k < 2; ++k) {
        const MobyRecord& p = r.moby(parts[k]);
        EXPECT_EQ(p.class_id, kTankPartClass);
        EXPECT_EQ(p.flags, flags[k]);
        EXPECT_EQ(p.spawn_mark, 64);
        EXPECT_EQ(p.activation_distance, 64);
        EXPECT_EQ(p.always_active, 1);
        EXPECT_EQ(p.render_word, 0x55u);
        EXPECT_EQ(p.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(p.position, r.me().position);
    }
    // Counts live rows of the class over the whole table, so a spawned part that no slot refers to
    // would show up here.
    EXPECT_EQ(r.live_of(kTankPartClass).size(), 2u);
    // A tank whose level data names its parts keeps them.
    TankRig k;
    k.moby(7).class_id = kTankPartClass;
    k.moby(7).state = 1;
    // The slots count rows from one: 8 stands for row 7. Both name the same row, so `parts()`
    // gives 7 twice, and a live count of 1 shows that nothing was spawned beside it.
    k.set_i(tpv::kPartA, 8);
    k.set_i(tpv::kPartB, 8);
    k.tick();
    EXPECT_THAT(k.parts(), ::testing::ElementsAre(7u, 7u));
    EXPECT_EQ(k.live_of(kTankPartClass).size(), 1u);
}

// 0.999 and 1.0000001 lie on either side of 1.0. A test written as "at least one", or one with a
// tolerance, would release the tank for one of them and fail here.
TEST(TankHidden, OnlyAnExactOneReleasesIt) {
    for (const float value : {0.0f, 0.999f, 1.0000001f, 1.0f}) {
        TankRig r;
        r.trigger();
        r.tick();
        r.hero_at(135, 130);  // a target near the trigger point
        // Written after the first tick, so the tank is already in its hidden state when the value
        // changes. The hero is in place as well, which leaves the value as the sole thing that can
        // hold the tank back.
        ch::set_pvar_f32(r.ctx.table, test::kTankTriggerRow, 0, value);
        for (int n = 0; n < 5; ++n) r.tick();
        if (value != 1.0f) {
            EXPECT_EQ(r.me().state, tank_state::kHidden) << value;
            EXPECT_EQ(r.me().flags & 0x41, 0x41) << value;
            EXPECT_EQ(ch::f(r.me().position.x), 100.0f) << value;
            continue;
        }
        // Five ticks after the release the tank may be patrolling or firing at the hero, so only
        // leaving the hidden state is required.
        EXPECT_NE(r.me().state, tank_state::kHidden);
        EXPECT_EQ(r.me().flags & 0x41, 0);
        EXPECT_EQ(r.me().flags & 0x1000, 0x1000);
        for (uint64_t p : r.parts()) EXPECT_EQ(r.moby(p).flags & 0x41, 0);
        // Released at the trigger path's point and driving from there.
        EXPECT_NEAR(ch::f(r.me().position.x), 130.0f, 0.5f);
        EXPECT_NEAR(ch::f(r.me().position.y), 130.0f, 0.5f);
    }
}

// The release and the change of state are two separate steps. An exact 1.0 shows the tank and
// moves it to the trigger path's point, but without a target it remains in `kHidden`.
TEST(TankHidden, ReleasedWithoutATargetItShowsButStaysInItsState) {
    TankRig r;
    r.trigger();
    r.tick();
    ch::set_pvar_f32(r.ctx.table, test::kTankTriggerRow, 0, 1.0f);
    r.tick();
    EXPECT_EQ(r.me().state, tank_state::kHidden);
    // One mask checks both changes: 0x1000 has to be set, and 0x40 and 0x01 have to be clear.
    EXPECT_EQ(r.me().flags & 0x1041, 0x1000);
    EXPECT_EQ(ch::f(r.me().position.x), 130.0f);
}

TEST(TankBarrier, NothingUntilATargetThenTheBreakInThatTick) {
    // The two table sizes decide whether rubble fits. With 32 dynamic rows, 32 is below 52 and no
    // rubble is expected at all, not even a part of it; with 120 the full 40 pieces are. The rest
    // of the break has to be the same for both.
    for (const uint64_t dynamic : {32u, 120u}) {
        TankRig r(dynamic);
        r.barrier();
        r.tick();
        ASSERT_EQ(r.me().state, tank_state::kBarrier);
        // Waiting must not draw random numbers. If it did, the seed at the break, and with it the
        // rubble, would depend on how long the hero took to arrive.
        const uint32_t seed = r.ctx.seed;
        for (int n = 0; n < 3; ++n) r.tick();
        EXPECT_EQ(r.me().state, tank_state::kBarrier);
        EXPECT_EQ(r.ctx.seed, seed);
        r.hero_at(110, 110);
        // One tick does the whole break: the state, the flags, the level byte, the rubble and the
        // thrown pieces are all read after this single call.
        r.tick();
        EXPECT_EQ(r.me().state, tank_state::kPatrol) << dynamic;
        EXPECT_EQ(r.me().flags & 0x41, 0);
        EXPECT_EQ(r.game().level_bytes.at(46), 1);
        const size_t rubble = r.live_of(784).size() + r.live_of(785).size();
        EXPECT_EQ(rubble, dynamic < 50 + 2 ? 0u : 40u) << dynamic;
        if (rubble > 0) {
            // Both kinds, each as the seed's parity picks.
            EXPECT_FALSE(r.live_of(784).empty());
            EXPECT_FALSE(r.live_of(785).empty());
            // Spread over the rubble cuboid, around (140, 140, 8), half-size 2.
            float spread = 0;
            for (uint16_t c : {784, 785}) {
                for (uint64_t s : r.live_of(c)) {
                    const ch::Vec4 p = ch::vec(r.moby(s).position);
                    for (size_t k = 0; k < 3; ++k) {
                        const float d = std::abs(p[k] - (k < 2 ? 140.0f : 8.0f));
                        // The half-size is 2, and the extra 0.0001 allows for rounding when the
                        // offset is added to the centre.
                        EXPECT_LE(d, 2.0001f) << s;
                        spread = std::max(spread, d);
                    }
                    EXPECT_EQ(p[3], 1.0f);
                    EXPECT_EQ(r.moby(s).state, 1);  // thrown
                }
            }
            // Staying inside the cuboid would also be true of pieces stacked at its centre. At
            // least one of the 120 coordinates has to lie more than 1.5 from it.
            EXPECT_GT(spread, 1.5f);
        }
        // The post explodes and goes; the pieces are thrown, never removed.
        EXPECT_GE(r.moby(test::kTankBarrierRows[0]).state, moby_state::kRemovedStatic);
        for (size_t k = 1; k < test::kTankBarrierRows.size(); ++k) {
            const MobyRecord& piece = r.moby(test::kTankBarrierRows[k]);
            EXPECT_EQ(piece.state, 1);
            // An assertion, since the reads that follow need the block: the float at offset 56
            // ends at byte 60, and a shorter block would make its value meaningless.
            ASSERT_GE(piece.pvars.size(), 64u);
            const float up = ch::pvar_f32(r.ctx.table, test::kTankBarrierRows[k], 56);
            EXPECT_GE(up, 0.13333334f);
            EXPECT_LE(up, 0.20000002f);
        }
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, test::kTankBarrierRows[3], 16 + 8), 8.224f);  // the last row
    }
}

// The order matters. The byte is set only after the first tick has put the tank into `kBarrier`;
// set earlier, the start would take the barrier for broken and go straight to patrol, as the start
// cases show.
TEST(TankBarrier, ABarrierBrokenAgainTellsTheLevel) {
    TankRig r;
    r.barrier();
    r.tick();
    r.game().level_bytes.assign(128, 0);
    r.game().level_bytes[46] = 1;
    r.hero_at(110, 110);
    // Emptied just before the break, so `front()` is the first event of that tick and not one left
    // from the start.
    r.game().moby_events.clear();
    r.tick();
    ASSERT_FALSE(r.game().moby_events.empty());
    EXPECT_EQ(r.game().moby_events.front().sound, 6);
    EXPECT_EQ(r.game().moby_events.front().slot, kTankRow);
}

// Firing ends for two separate reasons, checked in turn on the same tank: the target is lost
// although it is near, or it is known but too far off.
TEST(TankFiring, ATargetLostNearByEndsTheFiring) {
    TankRig r;
    r.tick();
    r.hero_at(108, 100);
    r.tick();
    ASSERT_EQ(r.me().state, tank_state::kFiring);
    r.hero_at(89, 100);  // 11 away but outside the region: no target
    r.tick();
    EXPECT_EQ(r.me().state, tank_state::kPatrol);
    EXPECT_EQ(r.me().anim.target_sequence, 1);
    // And a target still known but past 22 ends it too.
    r.hero_at(108, 100);
    r.tick();
    ASSERT_EQ(r.me().state, tank_state::kFiring);
    // About 56 away on the diagonal from (100, 100), well past 22, while the hero still counts as
    // a target.
    r.hero_at(140, 140);
    r.tick();
    EXPECT_EQ(r.me().state, tank_state::kPatrol);
}

// The hint is asked for when firing starts, and only if it was not shown before and the weapon is
// not owned. The cases change one condition at a time; -1 in `reset_word` stands for no request.
TEST(TankFiring, TheWeaponHintOnceAndNotWithTheWeapon) {
    struct Case {
        const char* what;
        int16_t shown;
        uint8_t owned;
        int32_t pending;
    };
    const Case cases[] = {{"never shown", 0, 0, 8004}, {"shown before", 1, 0, -1}, {"weapon owned", 0, 1, -1}};
    for (const Case& c : cases) {
        TankRig r;
        // Two words for each of 148 hints, so hint 90 begins at word 180. Every other word stays
        // 0xFFFF.
        std::vector<uint16_t> table(2 * 148, 0xFFFF);
        table[2 * 90] = 1;
        r.game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(table);
        set_hint_slot_record(r.game().help_state, 90, {0, c.shown, 0});
        InventoryCopy items;
        items.bytes[11] = c.owned;
        // The context keeps the address of `items`, so the copy has to live until the case's last
        // tick.
        r.ctx.inventory = &items;
        r.tick();
        r.hero_at(108, 100);
        r.tick();
        // Has to hold before the hint is judged: without firing, the -1 of the last two cases
        // would prove nothing.
        ASSERT_EQ(r.me().state, tank_state::kFiring) << c.what;
        EXPECT_EQ(r.game().help_state.reset_word, c.pending) << c.what;
        if (c.pending != -1) {
            EXPECT_EQ(r.game().help_state.pending_index, 90u) << c.what;
        }
    }
}

TEST(TankRemoval, ByteTwoRemovesTankAndPartsWithNothingElse) {
    TankRig r;
    r.tick();
    // The part rows are noted before the removal, since afterwards the tank's own row is gone and
    // its slots are no longer a dependable way to find them.
    const auto parts = r.parts();
    pvar_write_u8(r.ctx.table, kTankRow, tpv::kRemove, 2);
    // The log and the events are emptied so that only the removing tick counts. That tick must
    // raise no event and must not reach `take_hits`, which means the byte is looked at first.
    r.log().clear();
    r.game().moby_events.clear();
    r.tick();
    EXPECT_GE(r.me().state, moby_state::kRemovedStatic);
    for (uint64_t p : parts) EXPECT_GE(r.moby(p).state, moby_state::kRemovedStatic);
    EXPECT_TRUE(r.game().moby_events.empty());
    for (const std::string& call : r.log().calls()) EXPECT_EQ(call.find("take_hits"), std::string::npos);
}

// The destruction is requested before the very first tick. The state is still `kStart`, the damage
// slot still holds 7 and no parts exist, so neither the start nor the hit handling ran.
TEST(TankTick, AFinalDestructionEndsTheTickBeforeAnythingElse) {
    TankRig r;
    r.combat.destroy = true;
    r.me().damage_slot = 7;
    r.tick();
    EXPECT_EQ(r.me().state, tank_state::kStart);
    EXPECT_EQ(r.me().damage_slot, 7);
    EXPECT_TRUE(r.parts().empty());
}

TEST(TankDrive, TheSpeedRampsToCruiseInSixtyTicks) {
    TankRig r;
    r.tick();
    int ticks = 0;
    // The loop waits for exact equality, so the ramp has to land on the cruise speed itself and
    // not swing around it. The limit of 100 ends the loop if it never does.
    while (r.pf(tpv::kSpeed) != ch::f(Ps2Float{0x3d088889u}) && ticks < 100) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 60);
    // Carried along: the parts stand where the tank stands, at its heading.
    for (uint64_t p : r.parts()) {
        EXPECT_EQ(r.moby(p).position, r.me().position);
        EXPECT_EQ(r.moby(p).rotation, r.me().rotation);
        // The parts' animation speed follows the drive. At cruise that is about 0.03333 / 0.06667,
        // or 0.5.
        EXPECT_FLOAT_EQ(ch::f(r.moby(p).anim.speed), r.pf(tpv::kSpeed) / 0.06666667f);
    }
    EXPECT_EQ(ch::f(r.me().position.z), 8.0f);  // on the floor
}

// The drive is called directly for a single step after one normal tick has filled the tank's
// fields. Indices outside the four points wrap round: -1 becomes 3 and 5 becomes 1.
TEST(TankDrive, ThePointIndexAndPathEdges) {
    struct Case {
        const char* what;
        int32_t path, index;
        float goal_x, goal_y;  // where the first step heads
        bool moves;
    };
    const Case cases[] = {
        {"point 1", 0, 1, 106, 100, true},
        {"-1 is point 3", 0, -1, 100, 106, true},
        {"5 is point 1", 0, 5, 106, 100, true},
        {"no path", -1, 0, 0, 0, false},
        {"past the table", 9, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        TankRig r;
        r.tick();
        r.set_i(tpv::kPatrolPath, c.path);
        r.set_i(tpv::kPatrolPoint, c.index);
        ch::set_pvar_f32(r.ctx.table, kTankRow, tpv::kSpeed, 0.5f);
        ch::set_pvar_f32(r.ctx.table, kTankRow, tpv::kTurnSpeed, 0.0f);
        // The tank already faces the expected goal, because its turn speed is 0. For point 1 at
        // (106, 100) the heading is 0, and for point 3 at (100, 106) it is a quarter turn.
        r.me().rotation.z = ch::w(std::atan2(c.goal_y - 100.0f, c.goal_x - 100.0f));
        const Ps2Vec was = r.me().position;
        zurorad_tank_drive(r.ctx, kTankRow);
        if (!c.moves) {
            EXPECT_EQ(r.me().position, was) << c.what;
            // The speed is checked along with the position: without a usable path the drive leaves
            // before it touches the ramp, so 0.5 stays 0.5.
            EXPECT_EQ(r.pf(tpv::kSpeed), 0.5f) << c.what;
            continue;
        }
        const float dx = ch::f(r.me().position.x) - 100.0f, dy = ch::f(r.me().position.y) - 100.0f;
        EXPECT_NEAR(std::atan2(dy, dx), std::atan2(c.goal_y - 100.0f, c.goal_x - 100.0f), 1e-4f) << c.what;
    }
    // One point: the goal stays point 0 when it is reached.
    TankRig one;
    one.tick();
    // A path of one point, placed 0.2 ahead so that it counts as reached. The next index, 0 + 1,
    // has to wrap to 0 and not run off the end of the path.
    one.game().path_table[0] = {ch::point(100.2f, 100, 8, 0)};
    one.set_i(tpv::kPatrolPoint, 0);
    zurorad_tank_drive(one.ctx, kTankRow);
    EXPECT_EQ(one.pi(tpv::kPatrolPoint), 0);
    // Reaching point 1 moves on to point 2.
    TankRig next;
    next.tick();
    next.game().path_table[0][1] = ch::point(100.2f, 100, 8, 0);
    next.set_i(tpv::kPatrolPoint, 1);
    zurorad_tank_drive(next.ctx, kTankRow);
    EXPECT_EQ(next.pi(tpv::kPatrolPoint), 2);
}

TEST(TankEngine, WithoutAProviderEveryMovingTickAsksAgain) {
    TankRig r;
    r.ctx.sound = nullptr;
    r.tick();
    // A step of 0.01 counts as moving, and 0.001 further down as standing. The movement is set by
    // hand so that the sound logic does not depend on the speed ramp.
    ch::set_pvar_vec(r.ctx.table, kTankRow, tpv::kMovement, {0.01f, 0, 0, 0});
    r.game().moby_events.clear();
    for (int n = 0; n < 4; ++n) zurorad_tank_drive(r.ctx, kTankRow);
    // Four drives give four requests. Without a provider no voice number comes back, `kVoice`
    // stays -1, and so the next drive asks once more.
    EXPECT_EQ(r.game().moby_events.size(), 4u);
    EXPECT_EQ(r.game().moby_events.back().sound, 1);
    EXPECT_EQ(r.game().moby_events.back().kind, 4u);
    EXPECT_EQ(r.pi(tpv::kVoice), -1);
    EXPECT_EQ(r.pi(tpv::kVolume), 1);
    // Standing, a voice without a provider fades by 17 and then is let go.
    ch::set_pvar_vec(r.ctx.table, kTankRow, tpv::kMovement, {0.001f, 0, 0, 0});
    r.set_i(tpv::kVoice, 3);
    r.set_i(tpv::kVolume, 272);
    zurorad_tank_drive(r.ctx, kTankRow);
    // 272 - 17 = 255. The voice is still held after this step; the next drive lets it go and
    // leaves the volume at 255.
    EXPECT_EQ(r.pi(tpv::kVolume), 255);
    EXPECT_EQ(r.pi(tpv::kVoice), 3);
    zurorad_tank_drive(r.ctx, kTankRow);
    EXPECT_EQ(r.pi(tpv::kVoice), -1);
    EXPECT_EQ(r.pi(tpv::kVolume), 255);
    // Moving with a voice: the volume climbs by 17.
    ch::set_pvar_vec(r.ctx.table, kTankRow, tpv::kMovement, {0.01f, 0, 0, 0});
    r.set_i(tpv::kVoice, 2);
    r.set_i(tpv::kVolume, 1020);
    zurorad_tank_drive(r.ctx, kTankRow);
    // 1020 + 17 = 1037. The second drive adds nothing, so the climb stops once the volume has
    // passed its limit, and the limit may be overshot by part of a step.
    EXPECT_EQ(r.pi(tpv::kVolume), 1037);
    zurorad_tank_drive(r.ctx, kTankRow);
    EXPECT_EQ(r.pi(tpv::kVolume), 1037);
}

// The yaw is the target's direction minus the heading, wrapped to within half a turn. The pitch is
// negative for a target above the gun, which sits 3 above the tank's origin, and is held between
// -0.7853982 and 0.34906584.
TEST(TankTurret, TheAimTargetsAndTheirLimits) {
    struct Case {
        const char* what;
        float dx, dy, dz, heading, yaw, pitch;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"ahead, level with the gun", 10, 0, 3, 0, 0, 0},
        {"straight above: minus the heading", 0, 0, 50, 1.0f, -1.0f, -0.7853982f},
        {"straight above, heading past pi", 0, 0, 50, -3.5f, 3.5f - 2 * pi, -0.7853982f},
        {"far below: the upward limit", 1, 0, -100, 0, 0, 0.34906584f},
        {"behind across the seam", -10, -0.01f, 3, 3.0f, std::atan2(-0.01f, -10.0f) - 3.0f + 2 * pi, 0},
    };
    for (const Case& c : cases) {
        const TankAim a = tank_aim_targets(c.dx, c.dy, c.dz, c.heading);
        EXPECT_NEAR(a.yaw, c.yaw, 1e-5f) << c.what;
        EXPECT_NEAR(a.pitch, c.pitch, 1e-6f) << c.what;
    }
    // The square of 1e30 does not fit in a float. The limits still have to hold at such distances,
    // and a NaN would fail both comparisons.
    EXPECT_GE(tank_aim_targets(0, 0, 1e30f, 0).pitch, -0.7853982f);
    EXPECT_LE(tank_aim_targets(0, 0, -1e30f, 0).pitch, 0.34906584f);
}

// The lanes are compared by size only, because a quaternion and its negative are the same
// rotation. For a pitch of 0 and a yaw of 0.5, x and y are 0 and z is sin 0.25, about 0.247.
TEST(TankTurret, TheRotationIsPitchThenYaw) {
    for (const auto& [p, y] : {std::pair{0.3f, 1.1f}, {-0.7f, -2.9f}, {0.0f, 0.5f}, {0.2f, 0.0f}}) {
        const Ps2Vec q = tank_turret_rotation(p, y);
        // (cos p/2, axis y sin p/2) then (cos y/2, axis z sin y/2): a
        // rotation whose x lane is -(sin p/2)(sin y/2) up to the sign rule.
        const double sp = std::sin(p / 2.0), cp = std::cos(p / 2.0), sy = std::sin(y / 2.0), cy = std::cos(y / 2.0);
        // With unit length and the other three lanes checked, w can only be plus or minus cos(p/2)
        // cos(y/2), so it needs no check of its own. The sum is done in double to add no rounding.
        const double len = std::sqrt(double(ch::f(q.x)) * ch::f(q.x) + double(ch::f(q.y)) * ch::f(q.y) +
                                     double(ch::f(q.z)) * ch::f(q.z) + double(ch::f(q.w)) * ch::f(q.w));
        EXPECT_NEAR(len, 1.0, 1e-5) << p << " " << y;
        EXPECT_NEAR(std::abs(ch::f(q.x)), std::abs(sp * sy), 1e-5) << p << " " << y;
        EXPECT_NEAR(std::abs(ch::f(q.y)), std::abs(sp * cy), 1e-5) << p << " " << y;
        EXPECT_NEAR(std::abs(ch::f(q.z)), std::abs(cp * sy), 1e-5) << p << " " << y;
    }
}

// Headless patrols: the hero comes near (firing), leaves (patrol again);
// and a hidden tank whose trigger reads 0.999, then 1.0.
struct PatrolRun : TankRig {
    // The trigger has to be in place before the first tick, since the tank picks its waiting mode
    // there. The fixed seed makes two runs draw the same random numbers.
    explicit PatrolRun(bool hidden) : hidden_(hidden) {
        if (hidden) trigger();
        ctx.seed = 0x3c1u;
    }
    // The script depends on `t` alone, and its changes come before the tick, so they take effect
    // in that same tick. The hidden run is released at 120 but has no target until the hero comes
    // at 150.
    void step(uint64_t t) {
        ctx.frame = t;
        if (t == 150) hero_at(115, 112);  // 12 or so away: fire
        if (t == 330) hero_at(400, 400);
        if (hidden_ && t == 60) ch::set_pvar_f32(ctx.table, test::kTankTriggerRow, 0, 0.999f);
        if (hidden_ && t == 120) ch::set_pvar_f32(ctx.table, test::kTankTriggerRow, 0, 1.0f);
        tick();
    }
    bool hidden_;
};

// The digests belong to this script, this seed and 600 ticks. A change to any of them, or to what
// the tank does, calls for new values.
const test::GoldenDigests kTankGoldens[] = {
    {"TankPatrol", 600, 0x5b156ff765c52373,
     {0xa75ba14343f00e97, 0xbc348c1ce183844e, 0x8443e00f1449ae76, 0xd970a5871227d888, 0x8fb381a2db657b36,
      0xba64fa1413ca7151, 0x48929e9fade2b2e2, 0xa091acc78f3366c6, 0xa91ca3c0453c595f, 0x8b5aa1047c4a2efb,
      0xe3d5ac27ed112d20}},
    {"TankHidden", 600, 0xce3e58c2bb1485d1,
     {0x8faca4e93f544804, 0x5a309eed498ce2bd, 0xd791459854eb9179, 0xba5898b9fd1d1e62, 0xda0683a650d3dca9,
      0xdde8f9eca1772d23, 0x4ef10006398b2da2, 0x927c59aa7a614327, 0x695ee4801da61ccf, 0xe3bf97103c73b085,
      0x2c1104ffca27102f}},
};

TEST(TankHeadless, PatrolsRunRepeatablyAndAsPinned) {
    for (const bool hidden : {false, true}) {
        const char* name = hidden ? "TankHidden" : "TankPatrol";
        auto build = [hidden] { return std::make_unique<PatrolRun>(hidden); };
        auto tick = [](std::unique_ptr<PatrolRun>& f, uint64_t t) { f->step(t); };
        auto digest = [](Digest& d, const std::unique_ptr<PatrolRun>& f) { d.add(f->digest()); };
        const auto digests = test::run_headless(build, tick, digest, 600);
        // A second full run is compared first. If this fails, the run does not repeat itself; if
        // only the pinned comparison fails, the behaviour has changed.
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600))) << name;
        EXPECT_TRUE(test::matches_golden(kTankGoldens, name, digests)) << name;
    }
}

TEST(TankHeadless, ThePatrolFiresWhileTheHeroIsNear) {
    PatrolRun run(false);
    std::array<int, 16> seen{};
    std::array<int, 4> goals{};
    int fired = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.step(t);
        // `at` throws for a goal index outside 0 to 3, so the run also checks that the stored
        // index stays within the path.
        ++goals.at(static_cast<size_t>(run.pi(tpv::kPatrolPoint)));
        if (run.me().state < seen.size()) ++seen[run.me().state];
        // The checks sit around the script's events: 149 is the last tick before the hero arrives,
        // 200 lies within the stay, and 400 is well after the hero leaves at 330.
        if (t == 149) {
            EXPECT_EQ(run.me().state, tank_state::kPatrol);
        }
        if (t == 200) {
            EXPECT_EQ(run.me().state, tank_state::kFiring);
        }
        if (t == 400) {
            EXPECT_EQ(run.me().state, tank_state::kPatrol);
        }
    }
    for (const std::string& call : run.log().calls()) fired += call.rfind("fire(", 0) == 0 ? 1 : 0;
    // One shot for each tick that ends in the firing state, counted from the log of the whole run.
    // The hero is near for 180 ticks, so more than 100 of them are expected.
    EXPECT_EQ(fired, seen[tank_state::kFiring]);
    EXPECT_GT(seen[tank_state::kFiring], 100);
    // Round the loop: every point is the goal in turn.
    for (int g : goals) EXPECT_GT(g, 0);
    // It keeps to the square's band (corners cut by the turn).
    EXPECT_NEAR(ch::f(run.me().position.x), 103.0f, 5.0f);
    EXPECT_NEAR(ch::f(run.me().position.y), 103.0f, 5.0f);
}

TEST(TankHeadless, TheHiddenTankWaitsForExactlyOneAndATarget) {
    PatrolRun run(true);
    for (uint64_t t = 0; t < 600; ++t) {
        run.step(t);
        // This covers ticks 120 to 149 too, when the trigger already reads 1.0 but no target
        // exists. The tank has to leave the state in the very tick the hero arrives.
        if (t < 150) {
            ASSERT_EQ(run.me().state, tank_state::kHidden) << t;
        }
        if (t == 150) {
            EXPECT_NE(run.me().state, tank_state::kHidden);
        }
    }
    EXPECT_EQ(run.me().flags & 0x41, 0);
    // Driven from the trigger point toward the patrol's first point.
    EXPECT_LT(ch::f(run.me().position.x), 130.0f);
    EXPECT_GT(ch::f(run.me().position.x), 100.0f);
}

}  // namespace
}  // namespace qz::game
