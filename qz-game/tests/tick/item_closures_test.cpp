// The item handlers' closure bodies over a small arena: the held slots'
// refresh and grid release, the coin effect request and its queue limit, the
// camera filter, the held matrix against a plain product, and the launch of a
// held creature in both modes.
#include "qz-game/src/tick/item_closures.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;

constexpr uint16_t kCaptureClass = 577;  // kind 0: record at 96
// Byte offset of the capture record in a moby's pvars; the capture_field offsets used below are
// added to it.
constexpr uint64_t kRec = 96;

using formats::test::f;

// Rows 1 to 12 stand 4 units apart along x, from 104 to 148, all in state 1. None is a capture
// creature until creature() is called for it, which several tests use for their refused cases.
struct Arena : test::ArenaRig {
    Arena() : ArenaRig(12) {
        animated(kCaptureClass);
        for (uint64_t row = 1; row <= 12; ++row) {
            place(row, 100.0f + static_cast<float>(row) * 4, 100, 8);
            moby(row).state = 1;
        }
    }
    // A usable capture creature in its record state and link.
    void creature(uint64_t row, uint16_t state, uint16_t link) {
        moby(row).class_id = kCaptureClass;
        moby(row).hero_candidate = 1;
        // Replaces the whole block with zeros, so a test that needs other record fields must write
        // them after this call.
        moby(row).pvars.assign(kRec + capture_field::kSize, 0);
        pvar_write_u16(ctx.table, row, kRec + capture_field::kState, state);
        pvar_write_u16(ctx.table, row, kRec + capture_field::kSlot, link);
        // With the top bit set a launch queues no sound event; a test that expects one overwrites
        // this word.
        pvar_write_u16(ctx.table, row, kRec + capture_field::kFireEvent, 0x8000);
    }
    uint16_t record_state(uint64_t row) { return pvar_read_u16(ctx.table, row, kRec + capture_field::kState); }
};

TEST(HeldSlotsRefresh, KeepsStoredAndIncomingCreaturesWithALink) {
    struct Case {
        const char* what;
        uint16_t state, link;
        bool usable;
        bool kept;
        uint64_t counts;  // held low, incoming high
    };
    // A creature stays only with both a stored or drawn-in state and a link, 0xFFFF standing for
    // no link. Each dropped case breaks one of these conditions or has no record at all.
    const Case cases[] = {
        {"stored with a link", capture_state_value::kStored, 2, true, true, 1},
        {"drawn in with a link", capture_state_value::kDrawnIn, 2, true, true, uint64_t{1} << 32},
        {"drawn in without a link", capture_state_value::kDrawnIn, 0xFFFF, true, false, 0},
        {"stored without a link", capture_state_value::kStored, 0xFFFF, true, false, 0},
        {"fired", capture_state_value::kFired, 2, true, false, 0},
        {"no capture record", capture_state_value::kStored, 2, false, false, 0},
    };
    for (const Case& c : cases) {
        Arena a;
        if (c.usable) a.creature(3, c.state, c.link);
        HeldEnemyState& held = a.game().held_enemies;
        // Slots hold the row plus one, which leaves 0 free to mean empty.
        held.slots[2] = 4;  // row 3
        held.status_a = 7, held.status_b = 8, held.status_c = 9, held.status_word = 0x1234;
        // Stale counts that must not leak into the result: the expected counts are worked out
        // afresh from the slots, so a kept stored creature gives 1 and not 6.
        held.held_count = 5, held.incoming_count = 6;
        std::array<uint8_t, 64> orientation{};
        orientation[0] = 1, orientation[63] = 0x3f;
        const HeldRefreshOutput out = held_slots_refresh(a.ctx, orientation, 0xabcd);
        // The output carries the status values from before the call, while the checks below find
        // them zeroed in the state. They have to be read out before they are cleared. The final 5
        // is the number of slots visited.
        EXPECT_EQ(out, (HeldRefreshOutput{7, 8, 9, 0x1234, c.counts, 5})) << c.what;
        EXPECT_EQ(held.slots[2], c.kept ? 4 : 0) << c.what;
        EXPECT_EQ(held.active, 1u);
        EXPECT_EQ(held.owner, 0xabcdu);
        EXPECT_EQ(held.orientation, orientation);
        // The OR is zero only if all three status fields are.
        EXPECT_EQ(held.status_a | held.status_b | held.status_c, 0);
        EXPECT_EQ(held.status_word, 0u);
    }
}

TEST(HeldSlotsRefresh, TheExtraSlotsOnlyWithTheirByteAndRowsPastTheTable) {
    for (const uint8_t extra : {uint8_t{0}, uint8_t{1}}) {
        Arena a;
        a.creature(1, capture_state_value::kStored, 0);
        a.creature(7, capture_state_value::kStored, 7);
        a.creature(8, capture_state_value::kFired, 8);
        HeldEnemyState& held = a.game().held_enemies;
        // The byte decides whether the walk covers slots 0 to 4 or all ten, so slots 7 and 8 below
        // are reached in the second run only.
        held.extra_slots = extra;
        held.slots[0] = 2;    // row 1, stored
        held.slots[7] = 8;    // row 7, stored
        held.slots[8] = 9;    // row 8, fired
        // Stands for row 99999 in a small table. Slot 4 is the last of the first five, so it is
        // visited in both runs.
        held.slots[4] = 100000;  // past the table
        const HeldRefreshOutput out = held_slots_refresh(a.ctx, {}, 0);
        EXPECT_EQ(held.slots[4], 0) << "a row past the table is emptied";
        EXPECT_EQ(held.slots[0], 2);
        // Visited counts the slots walked over, empty ones included, whereas counts takes in just
        // the creatures that were kept: row 1 alone, or rows 1 and 7 with the extra slots. The
        // fired row 8 adds to neither run's count.
        EXPECT_EQ(out.visited, extra ? 10u : 5u);
        EXPECT_EQ(out.counts, extra ? 2u : 1u);
        EXPECT_EQ(held.held_count, extra ? 2u : 1u);
        EXPECT_EQ(held.slots[7], 8) << "kept, or left alone without the extra slots";
        EXPECT_EQ(held.slots[8], extra ? 0 : 9) << "emptied only when visited";
    }
}

TEST(HeldSlotsReleaseGrid, OccupiedVisitedSlotsOnly) {
    for (const uint8_t extra : {uint8_t{0}, uint8_t{1}}) {
        Arena a;
        for (uint64_t row = 1; row <= 3; ++row) {
            a.moby(row).kept_in_grid = 1;
            // Two flags are set so that the checks can tell clearing kCollected from wiping the
            // whole word.
            a.moby(row).flags = moby_flag::kCollected | moby_flag::kTarget;
        }
        HeldEnemyState& held = a.game().held_enemies;
        held.extra_slots = extra;
        held.slots[1] = 2;  // row 1
        held.slots[6] = 3;  // row 2
        // A negative slot is not empty, yet names no row, so it has to be passed over without
        // touching the table. The same goes for 99999 in slot 9, which is reached when the extra
        // slots are on.
        held.slots[3] = -5;
        held.slots[9] = 99999;
        held_slots_release_grid(a.ctx);
        EXPECT_EQ(a.moby(1).kept_in_grid, 0);
        EXPECT_EQ(a.moby(1).flags, moby_flag::kTarget);
        EXPECT_EQ(a.moby(2).kept_in_grid, extra ? 0 : 1);
        EXPECT_EQ(a.moby(2).flags, extra ? moby_flag::kTarget : (moby_flag::kCollected | moby_flag::kTarget));
        EXPECT_EQ(a.moby(3).kept_in_grid, 1) << "in no slot";
    }
}

TEST(HeldCountSet, SetsTheCount) {
    Arena a;
    held_count_set(a.game(), 4);
    EXPECT_EQ(a.game().held_enemies.held_count, 4u);
}

TEST(DodovoviEffectRequest, KindTenOnTheSecondQueueUpToSixtyFour) {
    Arena a;
    auto& q = a.game().deferred.second;
    // 62 entries of another kind leave room for exactly two requests before the limit of 64, and
    // can't be mistaken for the new ones.
    q.assign(62, DeferredCall{3, 0, 0, 0, 1});
    const size_t first_queue = a.game().deferred.calls.size();
    EXPECT_TRUE(dodovovi_effect_request(a.game(), 41));
    EXPECT_TRUE(dodovovi_effect_request(a.game(), 42));
    // A full queue refuses the request by returning false; the size check below shows that nothing
    // was added or pushed out.
    EXPECT_FALSE(dodovovi_effect_request(a.game(), 43));
    ASSERT_EQ(q.size(), 64u);
    EXPECT_EQ(q[62], (DeferredCall{10, 0, 0, 0, 41}));
    EXPECT_EQ(q[63], (DeferredCall{10, 0, 0, 0, 42}));
    EXPECT_EQ(a.game().deferred.calls.size(), first_queue) << "the first queue is not touched";
}

TEST(CameraQueryFilter, NothingPassesAndExcludedObjectsBecomeZero) {
    const std::set<uint64_t> excluded{3, 9};
    struct Case {
        uint32_t status;
        uint64_t object;
        uint32_t out;
    };
    // Of these cases only status 1 with an excluded object changes, to 0. Status 2 for the same
    // object 3 stays 2, and status 1 for object 4, which is not excluded, stays 1.
    for (const Case& c : {Case{2, 3, 2}, Case{1, 3, 0}, Case{1, 4, 1}, Case{0, 9, 0}, Case{5, 10, 5}})
        EXPECT_EQ(camera_query_filter(c.status, c.object, excluded), c.out) << c.status << " " << c.object;
}

TEST(MobySetHeldMatrix, RotationTimesTheAxesOnlyWhenEnabled) {
    // A quarter turn about z with the third axis doubled. It is not symmetric, so a transposed
    // matrix or swapped factors would give other numbers, and the 2 shows that the axes' length is
    // kept.
    const std::array<std::array<Ps2Float, 3>, 3> axes = {{{f(0), f(1), f(0)}, {f(-1), f(0), f(0)}, {f(0), f(0), f(2)}}};
    for (const uint8_t enable : {uint8_t{0}, uint8_t{1}}) {
        Arena a;
        const uint64_t row = 2;
        // The 9 marks elements that were not written: the entire matrix when the product is off,
        // the fourth row and column when it is on.
        for (size_t k = 0; k < 16; ++k) a.moby(row).matrix[k] = f(9.0f);
        a.moby(row).flags = 0;
        HeldEnemyState& held = a.game().held_enemies;
        held_set_vortex_axes(held, axes);
        // The first orientation byte switches the product on. The flags come out the same either
        // way, with kNoRefresh set and kStoredMatrix clear.
        held.orientation[0] = enable;
        const Ps2Vec e{f(1.5707964f), f(0), f(1.5707964f), f(0)};
        moby_set_held_matrix(a.ctx, row, e);
        EXPECT_EQ(a.moby(row).flags & (moby_flag::kNoRefresh | moby_flag::kStoredMatrix), moby_flag::kNoRefresh);
        const formats::Ps2Mat34 r = formats::euler_to_matrix(e.x, e.y, e.z);
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) {
                float want = 9.0f;
                if (enable) {
                    // The plain row-times-matrix product.
                    want = 0;
                    // With these axes each row (a, b, c) of the rotation becomes (-b, a, 2c),
                    // which is handy when checking a failure by hand.
                    for (size_t k = 0; k < 3; ++k) want += r[i][k].to_host() * axes[k][j].to_host();
                }
                // The matrix is stored in rows of four, so row 1, column 2 is element 6.
                EXPECT_NEAR(a.moby(row).matrix[i * 4 + j].to_host(), want, 1e-6f) << i << j << " " << int(enable);
            }
        EXPECT_EQ(a.moby(row).matrix[3].to_host(), 9.0f) << "the fourth column stays";
        EXPECT_EQ(a.moby(row).matrix[12].to_host(), 9.0f) << "the fourth row stays";
    }
}

TEST(CreatureRigLaunch, TheMarkSelectsTheRollingLaunch) {
    struct Case {
        uint32_t w_bits;
        uint16_t state;
    };
    // The mark is matched as an exact bit pattern in the velocity's w word: a pattern just one
    // higher gives an ordinary fired launch, as do 0 and a normal float.
    const Case cases[] = {{kRollingLaunchMark, capture_state_value::kRolling},
                          {Ps2Float::from_host(1.2345f).bits, capture_state_value::kFired},
                          {kRollingLaunchMark + 1, capture_state_value::kFired},
                          {0, capture_state_value::kFired}};
    for (const Case& c : cases) {
        Arena a;
        a.creature(2, capture_state_value::kStored, 1);
        // A rolling launch copies this mask into the moby's rig_word; a fired one leaves 0 there.
        pvar_write_u32(a.ctx.table, 2, kRec + capture_field::kMaskAfterImpact, 0x5151);
        // The launch must clear the two low bits and keep kTarget.
        a.moby(2).flags = 0x3 | moby_flag::kTarget;
        const Ps2Vec v{f(1), f(2), f(3), Ps2Float{c.w_bits}};
        EXPECT_EQ(creature_rig_launch(a.ctx, 2, f(0.5f), v, false, 0), 2u) << std::hex << c.w_bits;
        EXPECT_EQ(a.record_state(2), c.state);
        EXPECT_EQ(a.moby(2).rig_word, c.state == capture_state_value::kRolling ? 0x5151u : 0u);
        EXPECT_EQ(a.moby(2).flags, moby_flag::kTarget);
        EXPECT_EQ(a.moby(2).always_active, 1);
        EXPECT_EQ(a.moby(2).anim.target_sequence,
                  capture_anim(a.ctx, 2, c.state == capture_state_value::kRolling ? capture_phase::kRolling
                                                                                   : capture_phase::kFired));
        EXPECT_EQ(pvar_read_u32(a.ctx.table, 2, kRec + capture_field::kCountdown), 300u);
        EXPECT_EQ(pvar_read_u32(a.ctx.table, 2, kRec + capture_field::kTarget), 0u);
        // The w word is stored bit for bit, mark included, behind the x, y and z of the velocity.
        EXPECT_EQ(pvar_read_u32(a.ctx.table, 2, kRec + capture_field::kVelocity + 12), c.w_bits);
        EXPECT_TRUE(a.game().moby_events.empty()) << "no sound with the top bit set";
    }
}

TEST(CreatureRigLaunch, RefusedTargetAndTheNudgeNearTheHero) {
    {
        Arena a;
        // A refusal returns 0 and must leave the state and always_active as they were, so a caller
        // can treat it as nothing having happened.
        a.creature(2, capture_state_value::kExempt, 1);
        EXPECT_EQ(creature_rig_launch(a.ctx, 2, f(0), Ps2Vec{}, false, 0), 0u) << "an exempt record";
        EXPECT_EQ(a.record_state(2), capture_state_value::kExempt);
        EXPECT_EQ(a.moby(2).always_active, 0);
        EXPECT_EQ(creature_rig_launch(a.ctx, 3, f(0), Ps2Vec{}, false, 0), 0u) << "no capture record";
    }
    // One offset on each side of the distance of 1 from the hero that the expectations below use.
    for (const float offset : {0.5f, 1.5f}) {
        Arena a;
        a.creature(2, capture_state_value::kStored, 1);
        // Replaces the silent word from creature(), so this launch queues an event with sound 12.
        pvar_write_u16(a.ctx.table, 2, kRec + capture_field::kFireEvent, 12);
        a.moby(2).position = a.ctx.hero.position;
        a.moby(2).position.x = a.moby(2).position.x + f(offset);
        const Ps2Vec before = a.moby(2).position;
        a.moby(5).flags |= moby_flag::kTarget;
        a.moby(5).pvars.assign(64, 0);
        // The first word gives the header's offset in the block. The marked byte is at 28 + 30 =
        // 58, inside the 64 bytes assigned above.
        a.moby(5).pvars[0] = 28;  // header word
        const Ps2Vec v{f(1), f(2), f(3), f(0)};
        EXPECT_EQ(creature_rig_launch(a.ctx, 2, f(0.75f), v, true, 5), 2u);
        // The target is stored as row plus one, like the slots, so row 5 reads as 6 and 0 means no
        // target.
        EXPECT_EQ(pvar_read_u32(a.ctx.table, 2, kRec + capture_field::kTarget), 6u);
        EXPECT_EQ(pvar_read_word(a.ctx.table, 2, kRec + capture_field::kTargetHeight), f(0.75f));
        // Byte 8 of the last target is its z: the target's own height plus the 0.75 passed in.
        EXPECT_EQ(pvar_read_word(a.ctx.table, 2, kRec + capture_field::kLastTarget + 8), a.moby(5).position.z + f(0.75f));
        EXPECT_EQ(a.moby(5).pvars[28 + 30] & 0x80, 0x80) << "the target's header is marked";
        const bool near = offset < 1.0f;
        // Close to the hero the creature is moved on by one whole velocity, 1 in x and 3 in z;
        // farther away it stays where it was.
        EXPECT_EQ(a.moby(2).position.x, near ? before.x + f(1) : before.x) << offset;
        EXPECT_EQ(a.moby(2).position.z, near ? before.z + f(3) : before.z) << offset;
        ASSERT_EQ(a.game().moby_events.size(), 1u);
        EXPECT_EQ(a.game().moby_events[0].sound, 12);
        EXPECT_EQ(a.game().moby_events[0].slot, 2u);
    }
}

TEST(CreatureRigLaunchFull, TheHeldStateAndTheRollingFireEvent) {
    for (const bool rolling : {false, true}) {
        Arena a;
        a.creature(2, capture_state_value::kStored, 1);
        // Differs from the 1 that the arena gives each row, so the check can tell a kept state
        // from one that was reset.
        a.moby(2).state = 7;  // kind 0's held state
        const Ps2Vec v{f(0), f(0), f(0), rolling ? Ps2Float{kRollingLaunchMark} : f(0)};
        EXPECT_EQ(creature_rig_launch_full(a.ctx, 2, f(0), v, false, 0), 2u);
        EXPECT_EQ(a.moby(2).state, 7) << "taken: the held state";
        // The record's own fire event is silent here, so the single event of the rolling launch
        // comes from the full launch, with sound 2. Without the mark nothing is queued.
        ASSERT_EQ(a.game().moby_events.size(), rolling ? 1u : 0u);
        if (rolling) {
            EXPECT_EQ(a.game().moby_events[0].sound, 2) << "kind 0's fire event";
        }
    }
    // In a fresh arena row 2 has no capture record, so the refusal of the inner launch must come
    // back as 0.
    Arena a;
    EXPECT_EQ(creature_rig_launch_full(a.ctx, 2, f(0), Ps2Vec{}, false, 0), 0u);
}

}  // namespace
}  // namespace qz::game
