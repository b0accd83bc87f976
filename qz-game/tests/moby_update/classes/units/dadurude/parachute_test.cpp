// The level-11 pickup parachute: removal when its pickup is gone, the
// opening, hits that it survives and the one that shoots it down (its
// pickup let go), hits that do not count, the collapse with and without
// class animation data, and a headless run of a parachute shot down, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/parachute.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace pct = dadurude_parachute_pvar;

// Row 0 is left unnamed here and serves as a pickup in a later test. Links hold the row plus one,
// so row 2 is linked as 3.
constexpr uint64_t kPctChute = 1;
constexpr uint64_t kPctPickup = 2;
constexpr uint64_t kPctShooter = 3;

// A small table with a parachute, the pickup it carries and a shooter. Passing false leaves the
// parachute's class without animation data, which the collapse test needs.
struct ParachuteRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 2);
    uint64_t frame = 1;
    explicit ParachuteRig(bool with_data = true) {
        level.game.current_level = 11;
        if (with_data) level.classes->data[kDadurudeParachuteClass] = test::creature_class_data(5, 20);
        MobyRecord& c = m(kPctChute);
        c.class_id = kDadurudeParachuteClass;
        c.state = 0;
        // Two bits are set, so that a test can see 0x1000 cleared while 0x0010 stays.
        c.flags = 0x1010;
        // A low start lets a test reach 0 within a few ticks of collapse.
        c.alpha = 3;
        // Just long enough to hold the pickup link. The first update has to grow the block, and
        // the health and flash fields are used after that.
        c.pvars.assign(pct::kPickup + 4, 0);
        link(kPctPickup + 1);
        m(kPctPickup).class_id = 1218;
        m(kPctPickup).state = 1;
        m(kPctShooter).class_id = 50;
        m(kPctShooter).state = 1;
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    // Takes the stored form, row plus one, with 0 for no pickup.
    void link(uint32_t v) { pvar_write_u32(level.table, kPctChute, pct::kPickup, v); }
    float health() { return pvar_read_word(level.table, kPctChute, pct::kHealth).to_host(); }
    void set_health(float v) { pvar_write_f32(level.table, kPctChute, pct::kHealth, f(v)); }
    uint8_t flash() { return m(kPctChute).pvars.at(pct::kFlashLevel); }
    uint8_t state() { return m(kPctChute).state; }
    // Runs the update alone. The animation does not advance here, so tests set its flags and
    // frames themselves.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        parachute_update(ctx, kPctChute);
    }
    // A hit of the given kind and strength in ring entry 7, aimed at the parachute.
    // With `push` a planar push of level 1 and size 3: a reaction that does
    // not kill outright.
    void hit(int32_t kind, float strength, uint64_t target = kPctChute, bool push = false) {
        DamageRecord& d = level.game.damage_table.records.at(7);
        // Starts from an empty record, so that a push from an earlier hit does not carry over into
        // this one.
        d = DamageRecord{};
        d.source_kind = 1;
        d.source = kPctShooter;
        d.target = target;
        d.hit_kind = kind;
        d.strength = f(strength);
        if (push) {
            // The marker is compared as bits, so it is written as bits rather than converted from
            // a number.
            d.direction.w = Ps2Float::from_bits(kPlanarPushMarker);
            d.byte_a = 1;
            d.byte_b = 3;
        }
        // The hit is found through this slot. The update sets it back to 255, meaning no hit, once
        // it has looked at it.
        m(kPctChute).damage_slot = 7;
    }
    void hanging() {
        tick();
        // Flag 0x2 tells the update that the running sequence has finished, which takes the
        // parachute from state 1 to 2.
        m(kPctChute).anim.advance_flags = 0x2;
        tick();
        // Left set, the flag would also end the next sequence at once, such as the hurt one after
        // a hit.
        m(kPctChute).anim.advance_flags = 0;
        ASSERT_EQ(state(), 2);
    }
};

TEST(DadurudeParachute, GoesWhenItsPickupIsGone) {
    struct Case {
        const char* what;
        uint32_t link;
        uint8_t pickup_state, chute_state;
        bool removed;
    };
    // A pickup in 253 or 254 counts as gone, but one in 255 does not. State 3 ignores the link, so
    // a collapse plays out without a pickup, and state 4 is removed even with a live one.
    const Case cases[] = {
        {"link 0", 0, 1, 0, true},
        {"link past the table", 99, 1, 0, true},
        {"pickup in 253", kPctPickup + 1, 253, 1, true},
        {"pickup in 254", kPctPickup + 1, 254, 2, true},
        {"pickup in 255 stays linked", kPctPickup + 1, 255, 2, false},
        {"a live pickup", kPctPickup + 1, 1, 1, false},
        {"collapsing keeps on", 0, 1, 3, false},
        {"state 4 goes anyway", kPctPickup + 1, 1, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParachuteRig r;
        r.link(c.link);
        r.m(kPctPickup).state = c.pickup_state;
        r.m(kPctChute).state = c.chute_state;
        r.tick();
        EXPECT_EQ(moby_state::is_removed(r.state()), c.removed);
        // The block is grown before the link is judged, so this holds for the removed cases too.
        EXPECT_EQ(r.m(kPctChute).pvars.size(), pct::kBlock) << "grown to 116 first";
    }
}

TEST(DadurudeParachute, OpensThenHangs) {
    ParachuteRig r;
    r.tick();
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.m(kPctChute).anim.target_sequence, 1);
    r.tick();
    EXPECT_EQ(r.state(), 1) << "until the opening has finished";
    // A slot left over from the opening is cleared on the tick that enters state 2, so it does not
    // reach the hanging state.
    r.m(kPctChute).damage_slot = 9;
    r.m(kPctChute).anim.advance_flags = 0x2;
    r.tick();
    EXPECT_EQ(r.state(), 2);
    EXPECT_EQ(r.m(kPctChute).damage_slot, 255);
    // Already heading to sequence 1: the start leaves the animation alone.
    ParachuteRig again;
    again.m(kPctChute).anim.target_sequence = 1;
    // Restarting the sequence would disturb this phase, so finding 0.25 again shows that it was
    // left running.
    again.m(kPctChute).anim.phase = f(0.25f);
    again.tick();
    EXPECT_EQ(again.m(kPctChute).anim.phase.to_host(), 0.25f);
    EXPECT_EQ(again.state(), 1);
}

TEST(DadurudeParachute, FirstCountingHitShootsItDown) {
    // A fresh block's health is 0; a hit whose reaction kills outright (no
    // push: reaction 1) takes any health to 0.
    for (const float health : {0.0f, 3.0f})
    for (const uint8_t pickup : {uint8_t{1}, uint8_t{255}}) {
        SCOPED_TRACE(::testing::Message() << "pickup " << int(pickup) << " health " << health);
        ParachuteRig r;
        r.hanging();
        // Set after hanging, when the block has been grown. With 3 health a hit of strength 1
        // would leave 2, so the 0 below shows the outright kill.
        r.set_health(health);
        // Changed after hanging as well. State 255 marks a free slot, which does not remove the
        // parachute and must not be set falling either.
        r.m(kPctPickup).state = pickup;
        r.hit(0x10000, 1.0f);
        r.tick();
        EXPECT_EQ(r.state(), 3);
        EXPECT_EQ(r.health(), 0.0f);
        EXPECT_EQ(r.m(kPctChute).flags, 0x0010) << "bit 0x1000 cleared";
        EXPECT_EQ(r.flash(), 120);
        EXPECT_EQ(r.m(kPctChute).anim.target_sequence, 2);
        EXPECT_EQ(r.m(kPctChute).damage_slot, 255);
        EXPECT_EQ(r.m(kPctPickup).state, pickup == 255 ? 255 : kDadurudeParachutePickupFalls)
            << "a free slot is not touched";
    }
}

TEST(DadurudeParachute, PickupInRowZeroFallsToo) {
    ParachuteRig r;
    // Link 1 is row 0, while link 0 means none. It is set before the first tick, which would
    // otherwise use the link from the rig.
    r.link(1);
    r.m(0).state = 1;
    r.hanging();
    r.hit(0x10000, 1.0f);
    r.tick();
    EXPECT_EQ(r.state(), 3);
    EXPECT_EQ(r.m(0).state, kDadurudeParachutePickupFalls);
}

TEST(DadurudeParachute, SurvivedHitFlashesAndReturnsToHanging) {
    ParachuteRig r;
    r.hanging();
    r.set_health(3.0f);
    // With the push the strength is subtracted instead of killing outright: 3 - 1 leaves 2. The
    // flash is then 250, against 120 for the hit that shoots it down.
    r.hit(0x200000, 1.0f, kPctChute, true);
    r.tick();
    EXPECT_EQ(r.state(), 2);
    EXPECT_EQ(r.health(), 2.0f);
    EXPECT_EQ(r.flash(), 250);
    EXPECT_EQ(pvar_read_u16(r.level.table, kPctChute, pct::kHitTimer), 60);
    EXPECT_EQ(r.m(kPctChute).anim.target_sequence, 4);
    EXPECT_EQ(r.m(kPctPickup).state, 1);
    // Marks the hurt sequence 4 as finished, which lets the update go back to sequence 1. The
    // state stays 2 all the while.
    r.m(kPctChute).anim.advance_flags = 0x2;
    r.tick();
    EXPECT_EQ(r.m(kPctChute).anim.target_sequence, 1) << "back to hanging when the hurt sequence ends";
    EXPECT_EQ(r.state(), 2);
}

TEST(DadurudeParachute, HitsThatDoNotCount) {
    struct Case {
        const char* what;
        int32_t kind;
        uint64_t target;
    };
    const Case cases[] = {
        {"no live-hit bit", 0x40000, kPctChute},
        {"aimed at another moby", 0x10000, kPctPickup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParachuteRig r;
        r.hanging();
        // Health above 0 makes a wrongly counted hit show, as a lower value or as a collapse.
        r.set_health(3.0f);
        r.hit(c.kind, 1.0f, c.target);
        r.tick();
        EXPECT_EQ(r.state(), 2);
        EXPECT_EQ(r.health(), 3.0f);
        EXPECT_EQ(r.flash(), 0);
        // A hit that does not count is still used up, so it is not looked at again on the next
        // tick.
        EXPECT_EQ(r.m(kPctChute).damage_slot, 255);
    }
    // A slot past the ring is no hit either.
    ParachuteRig past;
    past.hanging();
    past.m(kPctChute).damage_slot = 200;
    past.tick();
    EXPECT_EQ(past.state(), 2);
    EXPECT_EQ(past.m(kPctChute).damage_slot, 255);
}

TEST(DadurudeParachute, CollapseEndsPastFrameThirteenAndAHalf) {
    ParachuteRig r;
    r.m(kPctChute).state = 3;
    // No pickup is needed, because a collapsing parachute does not check its link.
    r.link(0);
    // Current and target are both the collapse sequence, so the frame numbers set below belong to
    // it.
    r.m(kPctChute).anim.current_sequence = 2;
    r.m(kPctChute).anim.target_sequence = 2;
    r.m(kPctChute).anim.current_frame = 13;
    r.m(kPctChute).anim.next_frame = 14;
    r.tick();
    EXPECT_EQ(r.state(), 3) << "frame 13";
    EXPECT_EQ(r.m(kPctChute).alpha, 2);
    r.m(kPctChute).anim.current_frame = 14;
    r.m(kPctChute).anim.next_frame = 15;
    r.tick();
    // Frame 13 is short of 13.5 and frame 14 is past it. Alpha drops by one on each of the two
    // ticks, from 3 to 1, and the tick after this one removes the parachute.
    EXPECT_EQ(r.state(), 4);
    EXPECT_EQ(r.m(kPctChute).alpha, 1);
    r.tick();
    EXPECT_TRUE(moby_state::is_removed(r.state()));

    // Without class animation data it never ends, its alpha stopping at 0.
    ParachuteRig bare(false);
    bare.m(kPctChute).state = 3;
    // Frame 19 is well past the limit, so what keeps the collapse going here is the missing class
    // data. Ten ticks also run on after alpha has used up its 3.
    bare.m(kPctChute).anim.current_frame = 19;
    for (int t = 0; t < 10; ++t) bare.tick();
    EXPECT_EQ(bare.state(), 3);
    EXPECT_EQ(bare.m(kPctChute).alpha, 0);
}

TEST(DadurudeParachute, IsTheRowOfItsRecord) {
    // The row after the pickups' own. Routine and name have to stay at the same index.
    EXPECT_EQ(unit_routines()[601], &parachute_update);
    EXPECT_EQ(kUnitRows[601].name, "1219 parachute");
}

struct ParachuteRun {
    ParachuteRig rig;
    void tick(uint64_t t) {
        // By tick 5 the block has been grown and can hold the health. The pushed hit at 40 takes 1
        // and leaves 0.5, so it is survived, and the one at 80 has no push and takes whatever is
        // left.
        if (t == 5) rig.set_health(1.5f);
        if (t == 40) rig.hit(0x10000, 1.0f, kPctChute, true);
        if (t == 80) rig.hit(0x10000, 1.0f);
        rig.tick();
        // The animation advances after the update, so a sequence that finishes now is noticed on
        // the next tick. The frame number was already raised by the tick above.
        if (!moby_state::is_removed(rig.state())) {
            ServicesContext ctx = rig.level.context(rig.frame);
            moby_anim_advance(ctx, kPctChute);
        }
    }
};

// Takes in every record, so a change to the pickup or the shooter shows as well. The seed is added
// because a random draw more or less would change it even where no record differs.
void parachute_digest(Digest& d, const std::unique_ptr<ParachuteRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) {
        d.add(m.state, m.flags, m.alpha, m.colour, m.damage_slot, m.pvars);
        d.add(m.anim.phase, m.anim.current_sequence, m.anim.current_frame, m.anim.target_sequence, m.anim.advance_flags);
    }
    d.add(l.seed);
}

// These depend on the fields fed in above and on the ticks at which the run places its hits, so
// changing either means new values.
const test::GoldenDigests kParachuteGoldens[] = {
    {"Parachute", 200, 0x49ad0623ffaba69c,
     {0xe0cb470be207246b, 0x1b22a2f1d737dfd8, 0x406e5d0d195ef085, 0x406e5d0d195ef085, 0x406e5d0d195ef085}},
};

TEST(DadurudeParachuteHeadless, ShotDownRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ParachuteRun>(); };
    const auto tick = [](std::unique_ptr<ParachuteRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, parachute_digest, 200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, parachute_digest, 200)));
    EXPECT_TRUE(test::matches_golden(kParachuteGoldens, "Parachute", digests));
    ParachuteRun end;
    for (uint64_t t = 0; t < 200; ++t) end.tick(t);
    EXPECT_TRUE(moby_state::is_removed(end.rig.state()));
    // The pickup's own update is not run here, so the state given to it by the shot-down parachute
    // is still there at the end.
    EXPECT_EQ(end.rig.m(kPctPickup).state, kDadurudeParachutePickupFalls);
}

}  // namespace
}  // namespace qz::game
