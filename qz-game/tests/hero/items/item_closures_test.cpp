// The item handlers' closure bodies over a small arena: the held slots'
// refresh and grid release, the coin effect request and its queue limit, the
// camera filter, the held matrix against a plain product, the launch of a
// held creature in both modes, the shot with its target choice, the lure,
// the beam query and the forward to a provider.
#include "qz-game/src/hero/items/item_closures.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/tests/support/points.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;

constexpr uint16_t kCaptureClass = 577;  // kind 0: record at 96
// Byte offset of the capture record inside the creature's pvars. The tests add it to each
// capture_field offset, so a read or write without it lands in the 96 bytes ahead of the record.
constexpr uint64_t kRec = 96;

using formats::test::f;

// Common arena for the tests below: rows 1 to 12 stand in a line at y 100, z 8, four units apart
// (row 1 at x 104, row 12 at x 148), all in state 1. They have no capture record until creature()
// gives them one, which is how tests get a row that must be refused.
struct ClosureArena : test::ArenaRig {
    ClosureArena() : ArenaRig(12) {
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
        // The pvars are replaced by a zeroed block that ends with the record, so a field the test
        // does not write reads 0. Anything a test wants in the pvars has to be written after this
        // call.
        moby(row).pvars.assign(kRec + capture_field::kSize, 0);
        pvar_write_u16(ctx.table, row, kRec + capture_field::kState, state);
        pvar_write_u16(ctx.table, row, kRec + capture_field::kSlot, link);
        // With the top bit set, a launch raises no sound event. Tests that expect a sound
        // overwrite this field first.
        pvar_write_u16(ctx.table, row, kRec + capture_field::kFireEvent, 0x8000);
    }
    uint16_t record_state(uint64_t row) { return pvar_read_u16(ctx.table, row, kRec + capture_field::kState); }
};

// Slot values are row + 1, with 0 for an empty slot. A slot survives the refresh when its creature
// has a capture record, is stored or drawn in, and has a link other than 0xFFFF; otherwise it is
// set to 0.
TEST(HeldSlotsRefresh, KeepsStoredAndIncomingCreaturesWithALink) {
    struct Case {
        const char* what;
        uint16_t state, link;
        bool usable;
        bool kept;
        // Both counts are packed in one 64-bit value: one stored creature gives 1, one drawn-in
        // creature gives 1 << 32.
        uint64_t counts;  // held low, incoming high
    };
    const Case cases[] = {
        {"stored with a link", capture_state_value::kStored, 2, true, true, 1},
        {"drawn in with a link", capture_state_value::kDrawnIn, 2, true, true, uint64_t{1} << 32},
        {"drawn in without a link", capture_state_value::kDrawnIn, 0xFFFF, true, false, 0},
        {"stored without a link", capture_state_value::kStored, 0xFFFF, true, false, 0},
        {"fired", capture_state_value::kFired, 2, true, false, 0},
        {"no capture record", capture_state_value::kStored, 2, false, false, 0},
    };
    for (const Case& c : cases) {
        ClosureArena a;
        // In the "no capture record" row the creature is not set up at all, so its state and link
        // columns play no part; slot 2 then names a plain moby.
        if (c.usable) a.creature(3, c.state, c.link);
        HeldEnemyState& held = a.game().held_enemies;
        held.slots[2] = 4;  // row 3
        held.status_a = 7, held.status_b = 8, held.status_c = 9, held.status_word = 0x1234;
        // Stale counts on purpose: the refresh has to count again from the slots instead of adding
        // to what it finds.
        held.held_count = 5, held.incoming_count = 6;
        std::array<uint8_t, 64> orientation{};
        // Marks the first and the last byte, so a copy that stops short of 64 bytes shows up in
        // the comparison.
        orientation[0] = 1, orientation[63] = 0x3f;
        const HeldRefreshOutput out = held_slots_refresh(a.ctx, orientation, 0xabcd);
        // The output carries the status values as they were before the call, while the state
        // itself is cleared (checked below). A caller that needs them must take them from here.
        // The last member is the number of slots visited: 5 without the extra slots.
        EXPECT_EQ(out, (HeldRefreshOutput{7, 8, 9, 0x1234, c.counts, 5})) << c.what;
        EXPECT_EQ(held.slots[2], c.kept ? 4 : 0) << c.what;
        EXPECT_EQ(held.active, 1u);
        EXPECT_EQ(held.owner, 0xabcdu);
        EXPECT_EQ(held.orientation, orientation);
        EXPECT_EQ(held.status_a | held.status_b | held.status_c, 0);
        EXPECT_EQ(held.status_word, 0u);
    }
}

// Without the extra byte slots 0 to 4 are walked, with it slots 0 to 9. Slots 7 and 8 therefore
// show both sides: one holds a creature worth keeping, the other a fired one that is dropped as
// soon as its slot is visited.
TEST(HeldSlotsRefresh, TheExtraSlotsOnlyWithTheirByteAndRowsPastTheTable) {
    for (const uint8_t extra : {uint8_t{0}, uint8_t{1}}) {
        ClosureArena a;
        a.creature(1, capture_state_value::kStored, 0);
        a.creature(7, capture_state_value::kStored, 7);
        a.creature(8, capture_state_value::kFired, 8);
        HeldEnemyState& held = a.game().held_enemies;
        held.extra_slots = extra;
        held.slots[0] = 2;    // row 1, stored
        held.slots[7] = 8;    // row 7, stored
        held.slots[8] = 9;    // row 8, fired
        // Stands for row 99999. It sits in slot 4, which is visited in both variants, so the row
        // check has to come before the moby is read.
        held.slots[4] = 100000;  // past the table
        const HeldRefreshOutput out = held_slots_refresh(a.ctx, {}, 0);
        EXPECT_EQ(held.slots[4], 0) << "a row past the table is emptied";
        EXPECT_EQ(held.slots[0], 2);
        EXPECT_EQ(out.visited, extra ? 10u : 5u);
        // Rows 1 and 7 are stored, but row 7 sits in slot 7 and counts only with the extra slots.
        // Nothing is drawn in, so the high half stays 0 and the packed value equals the held
        // count.
        EXPECT_EQ(out.counts, extra ? 2u : 1u);
        EXPECT_EQ(held.held_count, extra ? 2u : 1u);
        EXPECT_EQ(held.slots[7], 8) << "kept, or left alone without the extra slots";
        EXPECT_EQ(held.slots[8], extra ? 0 : 9) << "emptied only when visited";
    }
}

// The release walks the same slots as the refresh, but leaves the slot values alone and looks at
// no capture record: these rows have none and are still released.
TEST(HeldSlotsReleaseGrid, OccupiedVisitedSlotsOnly) {
    for (const uint8_t extra : {uint8_t{0}, uint8_t{1}}) {
        ClosureArena a;
        for (uint64_t row = 1; row <= 3; ++row) {
            a.moby(row).kept_in_grid = 1;
            // Two flags are set so that the test can tell clearing kCollected from clearing the
            // whole flag word; kTarget must survive.
            a.moby(row).flags = moby_flag::kCollected | moby_flag::kTarget;
        }
        HeldEnemyState& held = a.game().held_enemies;
        held.extra_slots = extra;
        held.slots[1] = 2;  // row 1
        held.slots[6] = 3;  // row 2
        // A negative value and one past the table are both unusable slot values. Slot 3 is visited
        // in both variants, slot 9 only with the extra slots.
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
    ClosureArena a;
    held_count_set(a.game(), 4);
    EXPECT_EQ(a.game().held_enemies.held_count, 4u);
}

TEST(DodovoviEffectRequest, KindTenOnTheSecondQueueUpToSixtyFour) {
    ClosureArena a;
    auto& q = a.game().deferred.second;
    // Starts two short of the limit of 64, so two requests fit and the third is refused with
    // false. A refused request must leave the queue as it is, which the size check below confirms.
    q.assign(62, DeferredCall{3, 0, 0, 0, 1});
    const size_t first_queue = a.game().deferred.calls.size();
    EXPECT_TRUE(dodovovi_effect_request(a.game(), 41));
    EXPECT_TRUE(dodovovi_effect_request(a.game(), 42));
    EXPECT_FALSE(dodovovi_effect_request(a.game(), 43));
    ASSERT_EQ(q.size(), 64u);
    EXPECT_EQ(q[62], (DeferredCall{10, 0, 0, 0, 41}));
    EXPECT_EQ(q[63], (DeferredCall{10, 0, 0, 0, 42}));
    EXPECT_EQ(a.game().deferred.calls.size(), first_queue) << "the first queue is not touched";
}

// Only status 1 is looked up in the excluded set. Status 2 with object 3 comes back as 2 although
// 3 is excluded, while status 1 with the same object becomes 0.
TEST(CameraQueryFilter, NothingPassesAndExcludedObjectsBecomeZero) {
    const std::set<uint64_t> excluded{3, 9};
    struct Case {
        uint32_t status;
        uint64_t object;
        uint32_t out;
    };
    for (const Case& c : {Case{2, 3, 2}, Case{1, 3, 0}, Case{1, 4, 1}, Case{0, 9, 0}, Case{5, 10, 5}})
        EXPECT_EQ(camera_query_filter(c.status, c.object, excluded), c.out) << c.status << " " << c.object;
}

TEST(MobySetHeldMatrix, RotationTimesTheAxesOnlyWhenEnabled) {
    // The axes are neither symmetric nor of unit length. In the product, column 0 is -r[i][1],
    // column 1 is r[i][0] and column 2 is 2 * r[i][2], so using the transposed axes would flip
    // signs and the factor 2 shows that the axes are not normalised.
    const std::array<std::array<Ps2Float, 3>, 3> axes = {{{f(0), f(1), f(0)}, {f(-1), f(0), f(0)}, {f(0), f(0), f(2)}}};
    for (const uint8_t enable : {uint8_t{0}, uint8_t{1}}) {
        ClosureArena a;
        const uint64_t row = 2;
        // Fills the matrix with a value the product does not give, so each element the call leaves
        // alone can be recognised by its 9.
        for (size_t k = 0; k < 16; ++k) a.moby(row).matrix[k] = f(9.0f);
        a.moby(row).flags = 0;
        HeldEnemyState& held = a.game().held_enemies;
        held_set_vortex_axes(held, axes);
        // Byte 0 of the orientation block is the enable. It is written after the axes, so the
        // value under test holds whatever the setter leaves in that byte.
        held.orientation[0] = enable;
        const Ps2Vec e{f(1.5707964f), f(0), f(1.5707964f), f(0)};
        moby_set_held_matrix(a.ctx, row, e);
        // Checked for both enable values: kNoRefresh is raised and kStoredMatrix stays clear even
        // when the matrix itself is not written.
        EXPECT_EQ(a.moby(row).flags & (moby_flag::kNoRefresh | moby_flag::kStoredMatrix), moby_flag::kNoRefresh);
        const formats::Ps2Mat34 r = formats::euler_to_matrix(e.x, e.y, e.z);
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) {
                float want = 9.0f;
                if (enable) {
                    // The plain row-times-matrix product.
                    want = 0;
                    for (size_t k = 0; k < 3; ++k) want += r[i][k].to_host() * axes[k][j].to_host();
                }
                // The moby's matrix is stored four floats to a row, so element (i, j) is at i * 4
                // + j. Only the upper 3 by 3 part takes the product; index 3 and index 12 below
                // lie outside it.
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
    // The w lane of the launch vector selects the mode, and it is compared as exact bits: the mark
    // plus one already gives an ordinary shot. Code that computes or rounds this lane would lose
    // the rolling launch.
    const Case cases[] = {{kRollingLaunchMark, capture_state_value::kRolling},
                          {Ps2Float::from_host(1.2345f).bits, capture_state_value::kFired},
                          {kRollingLaunchMark + 1, capture_state_value::kFired},
                          {0, capture_state_value::kFired}};
    for (const Case& c : cases) {
        ClosureArena a;
        a.creature(2, capture_state_value::kStored, 1);
        // This word is moved into rig_word by a rolling launch only; an ordinary shot leaves
        // rig_word at 0.
        pvar_write_u32(a.ctx.table, 2, kRec + capture_field::kMaskAfterImpact, 0x5151);
        // The two low flag bits have to be cleared by the launch while kTarget is kept, so the
        // expected flag word afterwards is kTarget alone.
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
        // The launch was given no target, and the field keeps row + 1, so 0 means none.
        EXPECT_EQ(pvar_read_u32(a.ctx.table, 2, kRec + capture_field::kTarget), 0u);
        // The w lane, at byte 12 of the velocity, is stored bit for bit, mark included, so the
        // record still tells which kind of launch was asked for.
        EXPECT_EQ(pvar_read_u32(a.ctx.table, 2, kRec + capture_field::kVelocity + 12), c.w_bits);
        EXPECT_TRUE(a.game().moby_events.empty()) << "no sound with the top bit set";
    }
}

TEST(CreatureRigLaunch, RefusedTargetAndTheNudgeNearTheHero) {
    {
        ClosureArena a;
        a.creature(2, capture_state_value::kExempt, 1);
        // A refused launch returns 0 and changes neither the record's state nor the moby's
        // activity. Row 3 below is refused for another reason: it has no capture record to launch
        // from.
        EXPECT_EQ(creature_rig_launch(a.ctx, 2, f(0), Ps2Vec{}, false, 0), 0u) << "an exempt record";
        EXPECT_EQ(a.record_state(2), capture_state_value::kExempt);
        EXPECT_EQ(a.moby(2).always_active, 0);
        EXPECT_EQ(creature_rig_launch(a.ctx, 3, f(0), Ps2Vec{}, false, 0), 0u) << "no capture record";
    }
    // A creature released very close to the hero is moved on by one launch vector. At 0.5 from him
    // it goes by (1, 2, 3), at 1.5 it keeps its place; the limit lies between these two distances.
    for (const float offset : {0.5f, 1.5f}) {
        ClosureArena a;
        a.creature(2, capture_state_value::kStored, 1);
        pvar_write_u16(a.ctx.table, 2, kRec + capture_field::kFireEvent, 12);
        a.moby(2).position = a.ctx.hero.position;
        a.moby(2).position.x = a.moby(2).position.x + f(offset);
        const Ps2Vec before = a.moby(2).position;
        a.moby(5).flags |= moby_flag::kTarget;
        a.moby(5).pvars.assign(64, 0);
        // The first word of the target's pvars is the byte offset of its header. The launch sets
        // bit 0x80 in byte 30 of that header, which is byte 58 here, so the pvars must reach that
        // far.
        a.moby(5).pvars[0] = 28;  // header word
        const Ps2Vec v{f(1), f(2), f(3), f(0)};
        EXPECT_EQ(creature_rig_launch(a.ctx, 2, f(0.75f), v, true, 5), 2u);
        // Target row 5 is stored as 6, because 0 is taken by "no target". The caller still passes
        // the plain row together with a flag.
        EXPECT_EQ(pvar_read_u32(a.ctx.table, 2, kRec + capture_field::kTarget), 6u);
        EXPECT_EQ(pvar_read_word(a.ctx.table, 2, kRec + capture_field::kTargetHeight), f(0.75f));
        // The last known target point is lifted by the target height (0.75 here), so it is the
        // point aimed at and not the target's own position.
        EXPECT_EQ(pvar_read_word(a.ctx.table, 2, kRec + capture_field::kLastTarget + 8), a.moby(5).position.z + f(0.75f));
        EXPECT_EQ(a.moby(5).pvars[28 + 30] & 0x80, 0x80) << "the target's header is marked";
        const bool near = offset < 1.0f;
        EXPECT_EQ(a.moby(2).position.x, near ? before.x + f(1) : before.x) << offset;
        EXPECT_EQ(a.moby(2).position.z, near ? before.z + f(3) : before.z) << offset;
        ASSERT_EQ(a.game().moby_events.size(), 1u);
        EXPECT_EQ(a.game().moby_events[0].sound, 12);
        EXPECT_EQ(a.game().moby_events[0].slot, 2u);
    }
}

// The full launch does the same work and then deals with the moby's state and the rolling sound.
// The creature's own fire event is silenced by the helper, so the single event of the rolling case
// comes from the kind's table, not from the record.
TEST(CreatureRigLaunchFull, TheHeldStateAndTheRollingFireEvent) {
    for (const bool rolling : {false, true}) {
        ClosureArena a;
        a.creature(2, capture_state_value::kStored, 1);
        a.moby(2).state = 7;  // kind 0's held state
        const Ps2Vec v{f(0), f(0), f(0), rolling ? Ps2Float{kRollingLaunchMark} : f(0)};
        EXPECT_EQ(creature_rig_launch_full(a.ctx, 2, f(0), v, false, 0), 2u);
        EXPECT_EQ(a.moby(2).state, 7) << "taken: the held state";
        ASSERT_EQ(a.game().moby_events.size(), rolling ? 1u : 0u);
        if (rolling) {
            EXPECT_EQ(a.game().moby_events[0].sound, 2) << "kind 0's fire event";
        }
    }
    // Row 2 was not set up as a creature here, so the full launch passes on the 0 of the refusal.
    ClosureArena a;
    EXPECT_EQ(creature_rig_launch_full(a.ctx, 2, f(0), Ps2Vec{}, false, 0), 0u);
}

// ---- The shot and its target --------------------------------------------------

constexpr uint16_t kTargetClass = 900;  // kind word 5

using test::point_at;

// An arena for the target search. The hero stands at (50, 50), far from the targets, so the cone
// and yaw rules decide by default; tests of the near rule move him next to the muzzle.
struct Range : ClosureArena {
    Range() {
        level.level.classes->templates[kTargetClass].kind_word = 5;
        ctx.hero.position = point_at(50, 50, 8);
        ctx.hero.rotation = {};
    }
    // A target creature whose point (0.5 above it) is (x, y, z).
    void target(uint64_t row, float x, float y, float z, float radius = 0) {
        // Meets every condition for a candidate: active state, collected, hero candidate and a
        // class of kind 5. The tests for refused candidates then take away one condition at a
        // time.
        MobyRecord& m = moby(row);
        m.class_id = kTargetClass;
        m.state = 1;
        m.flags |= moby_flag::kCollected;
        m.hero_candidate = 1;
        m.position = point_at(x, y, z - 0.5f);
        // The bounding radius is written at 1024 per world unit, so a radius of 10 is stored as
        // 10240.
        m.bounds.w = f(radius * 1024.0f);
    }
    // The defaults put the muzzle at (100, 120, 10) aiming along +x, let the sight line start at
    // the muzzle, and exclude row 0, which no test offers as a candidate.
    SuckPick pick(std::vector<uint64_t> rows, Ps2Vec muzzle = point_at(100, 120, 10), Ps2Vec aim = point_at(1, 0, 0),
                  std::optional<Ps2Vec> sight = std::nullopt, float heading = 0) {
        return suck_target_pick(ctx, rows, 0, muzzle, aim, sight.value_or(muzzle), ctx.hero.position, heading);
    }
};

TEST(SuckTargetPick, TheAimConeAndTheYaw) {
    struct Case {
        const char* what;
        float y;  // the target 10 ahead, this far aside
        bool found;
    };
    // The offsets are 10 times the tangent of the angle: 0.8749 for 5 degrees, 2.6795 for 15,
    // 5.7735 for 30. The third case is the telling one: it passes the cone of 26 degrees but fails
    // the narrower yaw test.
    const Case cases[] = {
        {"straight ahead", 120, true},
        {"5 degrees aside", 120.8749f, true},
        {"15 degrees aside: in the cone, off the yaw", 122.6795f, false},
        {"30 degrees aside: out of the cone", 125.7735f, false},
    };
    for (const Case& c : cases) {
        Range r;
        r.target(3, 110, c.y, 10);
        const SuckPick p = r.pick({3});
        EXPECT_EQ(p.found, c.found ? 1u : 0u) << c.what;
        EXPECT_EQ(p.row, c.found ? std::optional<uint64_t>(3) : std::nullopt) << c.what;
    }
    Range r;
    EXPECT_EQ(r.pick({}), SuckPick{}) << "no candidates";
}

// The cone in height: 20 degrees above the aim is in it, 30 degrees not.
// Without a target header the creature is aimed at 0.5 above its position:
// a point 4.8 above the aim 10 ahead (25.6 degrees) is inside the cone of 26,
// 4.9 would not be.
TEST(SuckTargetPick, TheConeAboveTheAim) {
    struct Case {
        float z;  // the target 10 ahead, its point this high
        bool found;
    };
    // The targets lie exactly along the aim when seen from above, so the yaw test passes in each
    // case and the cone alone decides.
    for (const Case c : {Case{13.6397f, true}, Case{15.7735f, false}, Case{14.8f, true}, Case{14.9f, false}}) {
        Range r;
        r.target(3, 110, 120, c.z);
        EXPECT_EQ(r.pick({3}).found, c.found ? 1u : 0u) << c.z;
    }
}

// The near rule across the angle's wrap: a hero heading of -2.9 and a
// creature seen at +2.9 are 0.48 apart, within 60 degrees.
TEST(SuckTargetPick, TheNearRuleWrapsTheHeadingDifference) {
    Range r;
    r.ctx.hero.position = point_at(96, 120, 8);
    const float x = 96 + 4 * std::cos(2.9f), y = 120 + 4 * std::sin(2.9f);
    r.target(3, x, y, 10);
    // The muzzle is one unit past the creature and aims away from it, so the cone cannot choose it
    // and the near rule has to. A plain subtraction gives 5.8 radians and would reject it; wrapped
    // it is 0.48.
    EXPECT_EQ(r.pick({3}, point_at(x + 1, y, 10), point_at(1, 0, 0), std::nullopt, -2.9f), (SuckPick{1, 3u}));
}

TEST(SuckTargetPick, CandidatesThatDoNotCount) {
    struct Case {
        const char* what;
        void (*spoil)(Range&);
    };
    // Each spoiler breaks one condition on a target that is otherwise found straight ahead, so a
    // miss can be put down to that condition.
    const Case cases[] = {
        {"dormant", [](Range& r) { r.moby(3).state = 128; }},
        {"not collected", [](Range& r) { r.moby(3).flags &= uint16_t(~moby_flag::kCollected); }},
        {"no hero candidate", [](Range& r) { r.moby(3).hero_candidate = 0; }},
        {"a class of another kind", [](Range& r) { r.moby(3).class_id = 901; }},
    };
    for (const Case& c : cases) {
        Range r;
        r.target(3, 110, 120, 10);
        c.spoil(r);
        EXPECT_EQ(r.pick({3}).found, 0u) << c.what;
    }
    Range r;
    r.target(3, 110, 120, 10);
    EXPECT_EQ(suck_target_pick(r.ctx, std::vector<uint64_t>{3, 99999}, 3, point_at(100, 120, 10), point_at(1, 0, 0),
                               point_at(100, 120, 10), r.ctx.hero.position, 0)
                  .found,
              0u)
        << "the excluded row, and a row past the table skipped";
}

TEST(SuckTargetPick, ANearerCandidateInTheConeShadowsFartherOnes) {
    for (const float radius : {0.0f, 10.0f}) {
        Range r;
        r.target(3, 110, 125.7735f, 10, radius);  // 30 degrees aside, 11.5 away
        r.target(4, 120, 120, 10);                 // straight ahead, 20 away
        // With radius 0 row 3 is outside the cone and row 4 is picked. With radius 10 nothing is
        // picked, not even row 4: a candidate inside the cone sets the distance to beat even when
        // the yaw test then rejects it.
        const SuckPick p = r.pick({3, 4});
        // A wide creature is inside the cone: it is not chosen (off the yaw),
        // but it is nearer than the one behind it.
        EXPECT_EQ(p.found, radius == 0 ? 1u : 0u) << radius;
    }
}

TEST(SuckTargetPick, ACloseCreatureInFrontOfTheHeroAtOnce) {
    for (const float heading : {0.0f, 3.1415927f}) {
        Range r;
        r.ctx.hero.position = point_at(96, 120, 8);
        r.target(3, 100, 122, 10);  // 2 from the muzzle, square to the aim
        r.target(4, 110, 120, 10);  // well aimed
        // Seen from the hero, row 3 is 4 ahead and 2 aside, about 27 degrees, so with heading 0 it
        // wins although it is at a right angle to the aim. With the hero turned round it is about
        // 153 degrees off, and the usual search picks row 4.
        const SuckPick p = r.pick({3, 4}, point_at(100, 120, 10), point_at(1, 0, 0), std::nullopt, heading);
        EXPECT_EQ(p, (SuckPick{1, heading == 0 ? 3u : 4u})) << heading;
    }
}

TEST(SuckTargetPick, ABlockedSightEndsTheSearch) {
    // The arena's wall stands at y = 160; the muzzle is in front of it.
    const Ps2Vec muzzle = point_at(100, 159, 10);
    for (const bool blocker : {false, true}) {
        Range r;
        r.target(3, 110, 158.5f, 10);  // aimed, clear
        r.target(4, 105, 160.5f, 10);  // nearer, behind the wall
        r.target(5, 103, 158.8f, 10);  // nearer still, clear
        // The order of the rows matters. Row 3 is accepted first, then row 4 is nearer but hidden,
        // and the search stops there with row 3 although row 5 is nearer still and clear. Skipping
        // hidden candidates instead of stopping would change the answer to row 5.
        std::vector<uint64_t> rows{3, 4, 5};
        if (!blocker) rows = {3, 5};
        EXPECT_EQ(r.pick(rows, muzzle), (SuckPick{1, blocker ? 3u : 5u})) << blocker;
    }
}

// A solid moby on the sight line blocks it unless it is the excluded one
// (the moby that looks).
TEST(SuckTargetPick, TheExcludedMobyNeverBlocksTheSight) {
    for (const bool excluded : {true, false}) {
        Range r;
        r.target(4, 110, 120, 10);  // well aimed, 10 ahead
        // A plate of the moby's own mesh across the sight line, seen from
        // either side.
        r.moby(2).class_id = 950;
        r.place(2, 104, 120, 10);
        r.solid(2, 1.5f);
        test::ClassCollisionSpec plate;
        // A square in the plane x = 0, across the sight line. Its two triangles are listed twice
        // with opposite winding, so it blocks from both sides.
        plate.vertices = {{0, -1024, -1024}, {0, 1024, -1024}, {0, -1024, 1024}, {0, 1024, 1024}};
        plate.faces = {{0, 1, 2, 1}, {1, 3, 2, 1}, {0, 2, 1, 1}, {1, 2, 3, 1}};
        // The collision map is shared and const, so the plate goes into a copy and the pointer is
        // replaced.
        ClassCollisionMap map = *r.game().class_collisions;
        map[950] = test::read_class_collision(plate);
        r.game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
        const Ps2Vec muzzle = point_at(100, 120, 10);
        // Row 2 is not among the candidates in either case; the excluded row is passed on to the
        // sight test as well. Without that, a moby with a mesh of its own could block its own
        // view.
        const SuckPick p = suck_target_pick(r.ctx, std::vector<uint64_t>{4}, excluded ? 2 : 0, muzzle,
                                            point_at(1, 0, 0), muzzle, r.ctx.hero.position, 0);
        EXPECT_EQ(p, excluded ? (SuckPick{1, 4u}) : SuckPick{}) << excluded;
    }
}

// A held creature in slot `slot` (row + 1 kept), its capture record stored.
void hold(ClosureArena& a, size_t slot, uint64_t row) {
    // Link 0 is a valid link; 0xFFFF is the value for none.
    a.creature(row, capture_state_value::kStored, 0);
    a.game().held_enemies.slots[slot] = int32_t(row + 1);
}

TEST(HeldFire, FiresTheFirstHeldEnemy) {
    for (const uint8_t extra : {uint8_t{0}, uint8_t{1}}) {
        Range r;
        r.game().held_enemies.extra_slots = extra;
        // Row 7 goes into slot 6, beyond the five that are walked without the extra slots. The
        // shot must then fire nothing and leave the slot at 8.
        hold(r, 6, 7);
        HeldShot shot{point_at(90, 100, 9), 1, {}, point_at(0.5f, 0, 0), point_at(90, 100, 9), r.ctx.hero.position, 0, f(0)};
        // Holds a value no search here would give, so that an untouched target can be told from a
        // rewritten one.
        HeldTarget target{0, 42};
        uint32_t fired = 0;
        held_fire(r.ctx, shot, target, fired);
        EXPECT_EQ(fired, extra ? 1u : 0u) << "slot 6 only with the extra slots";
        EXPECT_EQ(r.game().held_enemies.slots[6], extra ? 0 : 8);
        EXPECT_EQ(target, (HeldTarget{0, 42})) << "mode 1: no search";
        // A fired creature is set down at the shot's first point and takes the shot's vector as
        // its velocity. Its slot is emptied at the same time, so it cannot be fired twice.
        if (extra) {
            EXPECT_EQ(r.moby(7).position.x, f(90));
            EXPECT_EQ(r.moby(7).position.z, f(9));
            EXPECT_EQ(r.record_state(7), capture_state_value::kFired);
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, 7, kRec + capture_field::kVelocity), (Ps2Vec{f(0.5f), f(0), f(0), f(0)}));
            EXPECT_EQ(r.moby(7).flags & moby_flag::kStoredMatrix, 0);
        }
    }
    Range r;
    // Slot 3 is filled before slot 1, to show that the slot number decides and not the order of
    // filling. One call fires one creature, so slot 3 keeps its value.
    hold(r, 3, 4);
    hold(r, 1, 2);
    HeldShot shot{point_at(90, 100, 9), 1, {}, point_at(1, 0, 0), point_at(90, 100, 9), r.ctx.hero.position, 0, f(0)};
    HeldTarget target;
    uint32_t fired = 0;
    held_fire(r.ctx, shot, target, fired);
    EXPECT_EQ(r.game().held_enemies.slots[1], 0) << "the first in slot order";
    EXPECT_EQ(r.game().held_enemies.slots[3], 5);
}

TEST(HeldFire, AimsAtTheTargetFoundExceptItself) {
    Range r;
    hold(r, 0, 3);
    // The held creature itself would count as a target.
    r.level.level.classes->templates[kCaptureClass].kind_word = 5;
    // Together with the kind word above this makes the held creature a full candidate, and it is
    // in the row list too. The shot has to pass its row as the excluded one, or it could aim at
    // itself.
    r.moby(3).flags |= moby_flag::kCollected;
    r.target(5, 120, 120, 10);
    HeldShot shot{point_at(100, 120, 10), 0, {3, 5}, point_at(1, 0, 0), point_at(100, 120, 10), r.ctx.hero.position, 0, f(0.25f)};
    HeldTarget target;
    uint32_t fired = 0;
    held_fire(r.ctx, shot, target, fired);
    // The caller's target holds the plain row 5, while the creature's record, checked below, holds
    // 6 for the same row.
    EXPECT_EQ(target, (HeldTarget{1, 5}));
    EXPECT_EQ(fired, 1u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, 3, kRec + capture_field::kTarget), 6u);
    EXPECT_EQ(pvar_read_word(r.ctx.table, 3, kRec + capture_field::kTargetHeight), f(0.25f));
}

// ---- The lure -------------------------------------------------------------------

struct Lure : ClosureArena {
    Lure() {
        ctx.hero.position = point_at(100, 100, 8);
        ctx.hero.rotation = {};  // facing +x
    }
    void crate(uint64_t row, uint16_t cls, float x, float y) {
        MobyRecord& m = moby(row);
        m.class_id = cls;
        m.state = 1;
        m.position = point_at(x, y, 8);
        m.flags |= moby_flag::kTarget;
        m.pvars.assign(64, 0);
        // Word 0 of the pvars points to the header at 28, and the lure's mark is the word 24 bytes
        // into it, at byte 52. lured() reads that word directly.
        pvar_write_u32(ctx.table, row, 0, 28);  // the header at 28
    }
    uint32_t lured(uint64_t row) { return pvar_read_u32(ctx.table, row, 28 + 24); }
};

TEST(TauntScan, OnlyInModeOne) {
    Lure l;
    l.crate(1, 500, 104, 100);
    uint32_t counter = 3;
    const uint32_t seed = l.ctx.seed;
    // The last argument is the mode. In mode 0 the scan returns an empty result, draws nothing
    // from the generator and leaves the counter at 3, although a crate stands right at the lure.
    EXPECT_EQ(taunt_scan(l.ctx, std::vector<uint64_t>{1}, point_at(104, 100, 8), 6, counter, 7, 0), TauntResult{});
    EXPECT_EQ(l.ctx.seed, seed);
    EXPECT_EQ(counter, 3u);
    EXPECT_EQ(l.lured(1), 0u);
}

// Two areas are at work. Crates within 6 of the lure point are lured, which takes in 1, 2 and 5;
// crates in front of the hero within 12 of him may be attacked, which takes in 1, 2 and 3. Crate 3
// is exactly 12 away and still counts.
TEST(TauntScan, AttacksTheDrawnCrateAndLuresTheNearOnes) {
    Lure l;
    l.crate(1, 500, 104, 100);  // at the lure
    l.crate(2, 511, 108, 100);
    l.crate(3, 505, 112, 100);  // beyond the radius
    l.crate(4, 500, 96, 100);   // behind the hero
    l.crate(5, 502, 106, 100);  // another class: lured, never attacked
    pvar_write_u32(l.ctx.table, 2, 28 + 24, 77);  // lured before
    l.moby(6).class_id = 74;
    l.moby(6).state = 1;
    // Row 6 is not in the list handed in, so the scan finds mobys of class 74 in the table by
    // itself. The height of 40 does not matter: 3 by 1 in the plane is about 3.2, inside the
    // radius. Row 7 is nearer but dormant.
    l.moby(6).position = point_at(107, 101, 40);  // near in x and y
    l.moby(6).pvars.assign(16, 0);
    l.moby(7).class_id = 74;
    l.moby(7).state = 200;
    l.moby(7).position = point_at(105, 100, 8);
    const std::vector<uint64_t> rows{1, 2, 3, 4, 5};
    uint32_t counter = 0;
    // A copy of the generator that runs alongside the scan. Each scan that finds crates draws
    // twice, first for the pick and then for the timer, so the copy must take its steps in that
    // order to predict both.
    uint32_t model = l.ctx.seed;
    TauntResult r = taunt_scan(l.ctx, rows, point_at(104, 100, 8), 6, counter, 7, 1);
    EXPECT_EQ(test::lcg_steps(model, l.ctx.seed), 2u) << "the pick and the timer";
    rand_next(model);
    // The timer comes from the second draw and lies between 5 and 45 ticks.
    EXPECT_EQ(r.timer, int32_t(rand_field15(rand_next(model)) % 41 + 5));
    EXPECT_EQ(r.flag, 1u);
    EXPECT_EQ(counter, 3u) << "crates 1, 2 and 3 are in front within 12";
    // Crate 2 is reported although its mark was kept: the list names what is in reach, not what
    // was newly marked.
    EXPECT_EQ(r.rows, (std::vector<uint64_t>{1, 2, 5, 6}));
    // The mark is the source row plus one, 7 + 1. A mark that is already there is not overwritten,
    // which is why crate 2 still reads 77.
    EXPECT_EQ(l.lured(1), 8u);
    EXPECT_EQ(l.lured(2), 77u) << "kept";
    EXPECT_EQ(l.lured(3), 0u);
    EXPECT_EQ(l.lured(4), 0u);
    // The pvars had 16 bytes and the mark goes to byte 120, so they are grown to 128 before the
    // write.
    EXPECT_EQ(l.moby(6).pvars.size(), 128u);
    EXPECT_EQ(pvar_read_u32(l.ctx.table, 6, 120), 8u);
    ASSERT_NE(l.moby(1).damage_slot, 255) << "no earlier scan: the first eligible crate";
    const DamageRecord& hit = l.game().damage_table.records.at(l.moby(1).damage_slot);
    EXPECT_EQ(hit.source, 7u);
    EXPECT_EQ(hit.hit_kind, 0x10000);
    EXPECT_EQ(hit.direction_present, 0u) << "a crate at the lure point gets no direction";
    EXPECT_EQ(l.moby(2).damage_slot, 255);

    // The next scan draws over the three eligible crates.
    const uint32_t chosen = rand_field15(rand_next(model)) % 3;
    r = taunt_scan(l.ctx, rows, point_at(104, 100, 8), 6, counter, 7, 1);
    const uint64_t attacked = std::array<uint64_t, 3>{1, 2, 3}[chosen];
    // If the draw gives crate 1 again there is nothing new to check: it already has a damage slot,
    // and at the lure point it gets no direction.
    if (attacked != 1) {
        ASSERT_NE(l.moby(attacked).damage_slot, 255) << chosen;
        const DamageRecord& second = l.game().damage_table.records.at(l.moby(attacked).damage_slot);
        EXPECT_EQ(second.direction.x.to_host(), 1.5f) << "towards the crate, 1.5 long";
        EXPECT_EQ(second.direction.y, f(0));
    }
    EXPECT_EQ(counter, 3u);

    // A scan with no crate in reach leaves the count at 0 for the next draw.
    l.ctx.hero.position = point_at(300, 300, 8);
    r = taunt_scan(l.ctx, std::vector<uint64_t>{1, 2, 3}, point_at(300, 300, 8), 6, counter, 7, 1);
    EXPECT_EQ(r.flag, 0u);
    EXPECT_EQ(counter, 0u);
}

// ---- The beam ------------------------------------------------------------------

struct FakeBeam final : BeamQueryProvider {
    CollisionResult answer;
    std::vector<std::pair<Ps2Vec, Ps2Vec>> asked;
    CollisionResult segment_query(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask) override {
        EXPECT_EQ(mask, 6u);
        asked.push_back({from, to});
        return answer;
    }
};

TEST(MorphBeamQuery, TheProviderFirstThenTheLevel) {
    struct Case {
        const char* what;
        uint64_t provider_kind;
        bool world;
        float to_z;
        uint64_t kind;
    };
    // Kind 1 is a moby, 0 the level and 2 nothing hit. The first row goes through the floor as
    // well, yet the provider's moby is returned; the level is tried only when the provider has no
    // hit, and a missing world then leaves the answer at 2.
    const Case cases[] = {
        {"the provider's moby", 1, true, 4, 1},
        {"through the floor", 2, true, 4, 0},
        {"above the floor", 2, true, 10, 2},
        {"no world", 2, false, 4, 2},
    };
    for (const Case& c : cases) {
        ClosureArena a;
        if (!c.world) a.ctx.collision_world = nullptr;
        FakeBeam beam;
        beam.answer.kind = c.provider_kind;
        beam.answer.moby_index = 9;
        const CollisionResult r = morph_beam_query(a.ctx, beam, point_at(100, 100, 12), point_at(100, 100, c.to_z));
        EXPECT_EQ(r.kind, c.kind) << c.what;
        if (c.kind == 1) {
            EXPECT_EQ(r.moby_index, 9u) << c.what;
        }
        ASSERT_EQ(beam.asked.size(), 1u);
        EXPECT_EQ(beam.asked[0].first.w, f(0)) << "fourth lanes 0";
    }
    ClosureArena a;
    FakeBeam beam;
    // The first two lanes have a zero exponent with a nonzero fraction, which the console treats
    // as zero. Each becomes a zero of its own sign, 12 is kept, and the w of 3 is replaced by 0.
    const Ps2Vec from{Ps2Float{0x00000001}, Ps2Float{0x80000007}, f(12), f(3)};
    morph_beam_query(a.ctx, beam, from, point_at(100, 100, 4));
    EXPECT_EQ(beam.asked[0].first, (Ps2Vec{Ps2Float{0}, Ps2Float{0x80000000}, f(12), f(0)}))
        << "zero-exponent lanes become signed zeros";
}

TEST(ProviderForward, HandsTheArgumentsOnAndTheAnswerBack) {
    struct Provider {
        std::vector<int> seen;
        int add(int a, int b) {
            seen.push_back(a);
            seen.push_back(b);
            return a + b;
        }
    } p;
    EXPECT_EQ(provider_forward(p, &Provider::add, 2, 40), 42);
    // The order of the two values shows that the arguments were not swapped, which the sum alone
    // could not.
    EXPECT_EQ(p.seen, (std::vector<int>{2, 40}));
}

}  // namespace
}  // namespace qz::game
