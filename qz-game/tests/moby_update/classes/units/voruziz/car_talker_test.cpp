// The level-12 car talker (class 282): its start (gone once level flag 1 is
// set), the talk's reward (flags 1 and 97, message 12007, checkpoint, group,
// the level flow's kind-5 step) and its prop held on joint 2, respawned when
// its slot is despawned, freed or taken by another class; a headless run,
// pinned.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/shared/car.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace tpv = voruziz_car_talker_pvar;
using test::i32_of;

// Slot index of the talker's record, and also the key under which the rig files its interaction
// slot.
constexpr uint64_t kTalker = 1;

// Builds level 12 with one talker at (20, 20, 3), one checkpoint station and a living hero.
// update() runs the talker's routine alone, so whatever else a test needs to change, such as the
// hero's place or the end of a dialog, it has to set by hand.
struct CarTalkerRig {
    test::VoruzizLevel v;
    int32_t checkpoint = 0;
    CarTalkerRig() {
        v.level.game.current_level = 12;
        v.groups.level = 12;
        // The y of 40 and the last angle of 1.25 are the values the talk test later finds in the
        // restart record.
        checkpoint = v.add_station({30, 40, 5}, {0, 0, 1.25f});
        auto tables = std::make_shared<TalkTables>();
        tables->level_ranges.assign(20, 4);
        // Level 12 is pointed at entry 0 because node_lists holds just one list; the other levels
        // keep 4, which lies past its end.
        tables->level_ranges[12] = 0;
        tables->node_lists = {{InteractionEntry{5, 7, 0, 0, 0, 0, 0, 1}, InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1}}};
        v.level.game.level_tables = tables;
        v.level.game.interaction_slots[kTalker] = 0;
        v.level.hero.health = 8;
        MobyRecord& m = talker();
        m.class_id = kVoruzizCarTalkerClass;
        m.state = 0;
        // The group comes back as the value of the kind-2 flow request, and the mark of 77 set
        // below is expected again on the prop.
        m.respawn_group = 4;
        m.spawn_mark = 77;
        m.pvars.assign(128, 0);
        m.position = {Ps2Float::from_host(20), Ps2Float::from_host(20), Ps2Float::from_host(3), Ps2Float::from_host(1)};
        test::put_i32(m, tpv::kCheckpoint, checkpoint);
        test::put_f32(m, tpv::kInteraction + 12, 1.0f);  // the level's talk range
        // Parked 40 units away on both x and y, so no talk starts until a test moves the hero
        // closer.
        v.put_hero(60, 60, 0);
    }
    MobyRecord& talker() { return v.moby(kTalker); }
    void update() {
        ServicesContext ctx = v.context();
        voruziz_car_talker_update(ctx, kTalker);
    }
    // The pvar holds the prop's slot plus one, so a stored 0 means no prop and comes out here as
    // -1. Check for that before casting the result to an unsigned slot.
    int64_t prop() { return int64_t{i32_of(talker(), tpv::kProp)} - 1; }
};

TEST(VoruzizCarTalker, IsTheBuiltRoutineOfItsRow) {
    // The routine table runs parallel to kUnitRows, so the row's position found by name is also
    // the index of its routine.
    const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [](const auto& r) { return r.name == "U394 282"; });
    ASSERT_NE(it, kUnitRows.end());
    EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], &voruziz_car_talker_update);
}

TEST(VoruzizCarTalker, StartsIdleWithItsPropOrIsGoneOnceFlagOneIsSet) {
    CarTalkerRig rig;
    rig.update();
    EXPECT_EQ(rig.talker().state, 1);
    // The talker stands at z 3, and its band starts 0.2 below that. The sum is written in floats
    // so that the exact comparison rounds the same way.
    EXPECT_EQ(rig.talker().ground_band[0].to_host(), 3.0f - 0.2f);
    ASSERT_GE(rig.prop(), 0);
    const MobyRecord& prop = rig.v.moby(uint64_t(rig.prop()));
    EXPECT_EQ(prop.class_id, kVoruzizCarTalkerPropClass);
    EXPECT_EQ(prop.spawn_mark, 77);
    EXPECT_EQ(prop.always_active, 1);
    CarTalkerRig flagged;
    // Two bytes are just enough to hold flag 1, which must be set before the first update because
    // that is when the start checks it.
    flagged.v.level.game.level_bytes.assign(2, 0);
    flagged.v.level.game.level_bytes[1] = 1;
    flagged.update();
    EXPECT_GE(flagged.talker().state, 253);
}

TEST(VoruzizCarTalker, TheTalkRaisesTheFlagsPostsItsMessageAndStoresTheCheckpoint) {
    CarTalkerRig rig;
    rig.update();
    // One unit from the talker along x and at its height, which is close enough for the next
    // update to open the talk.
    rig.v.put_hero(21, 20, 3);
    rig.update();
    ASSERT_EQ(rig.talker().state, 2);
    EXPECT_EQ(rig.talker().anim.speed.to_host(), 0.0f);
    const InteractionSpot& spot = rig.v.level.game.interaction_spot;
    // The talker's x of 20 plus 2.5.
    EXPECT_EQ(spot.position[0].to_host(), 22.5f);
    EXPECT_EQ(spot.heading.to_host(), 3.1415927f - 6.2831855f) << "half a turn, wrapped";
    rig.update();
    EXPECT_EQ(rig.talker().state, 2) << "held while the dialog runs";
    // No dialog runs in this rig, so clearing the field stands for the player finishing it; the
    // next update then pays out the reward.
    rig.v.level.game.interaction_active = 0;
    rig.update();
    GameState& g = rig.v.level.game;
    EXPECT_EQ(rig.talker().state, 1);
    EXPECT_EQ(rig.talker().anim.speed.to_host(), 1.0f);
    // The rig never sizes the level bytes, so they must have grown by now for flag 97 to have a
    // place.
    ASSERT_EQ(g.level_bytes.size(), 128u);
    EXPECT_EQ(g.level_bytes[1], 1);
    EXPECT_EQ(g.level_bytes[97], 1);
    EXPECT_EQ(g.message_id, kVoruzizCarTalkerMessage);
    EXPECT_EQ(g.message_frames, 300u);
    EXPECT_EQ(g.restart_record.set, 1);
    EXPECT_EQ(g.restart_record.position[1].to_host(), 40.0f);
    EXPECT_EQ(g.restart_record.rotation[2].to_host(), 1.25f);
    // Order matters here: the group request with the rig's respawn group 4 comes first, then the
    // kind-5 step.
    ASSERT_EQ(g.flow_requests.size(), 2u);
    EXPECT_EQ(g.flow_requests[0].kind, 2u);
    EXPECT_EQ(g.flow_requests[0].value, 4);
    EXPECT_EQ(g.flow_requests[1].kind, 5u);
    // With flag 1 set it offers no second talk.
    rig.update();
    // The hero still stands at (21, 20), so it is the flag and not the distance that keeps the
    // talker idle.
    EXPECT_EQ(rig.talker().state, 1);
}

TEST(VoruzizCarTalker, APropThatIsGoneOrNoLongerItsOwnIsReplaced) {
    struct Case {
        uint8_t state;
        uint16_t class_id;
        bool kept;
    };
    // 253 and 254 despawned; 255 a freed slot and another class in the slot
    // count as gone too (else the talker would pose a stranger every tick).
    for (const Case& c : {Case{1, 287, true}, Case{200, 287, true}, Case{253, 287, false}, Case{254, 287, false},
                          Case{255, 287, false}, Case{1, 300, false}}) {
        CarTalkerRig rig;
        rig.update();
        const int64_t first = rig.prop();
        ASSERT_GE(first, 0);
        // This reference is read again after the update, so it relies on the records staying where
        // they are while a new prop is spawned.
        MobyRecord& prop = rig.v.moby(uint64_t(first));
        prop.state = c.state;
        prop.class_id = c.class_id;
        // Taken after the state and class are overwritten but before the update, so a difference
        // later can come only from the talker's routine.
        const uint16_t flags_before = prop.flags;
        rig.update();
        if (c.kept) {
            EXPECT_EQ(rig.prop(), first) << int(c.state);
            // Both bits of 0x06 must be set, hence the comparison with the whole mask rather than
            // a test for non-zero.
            EXPECT_EQ(prop.flags & 0x06, 0x06) << "held: out of the update order and the grid";
            EXPECT_EQ(prop.flags & 0x100, 0);
            continue;
        }
        // A fresh prop (a freed slot may be taken again at once).
        ASSERT_GE(rig.prop(), 0);
        const MobyRecord& fresh = rig.v.moby(uint64_t(rig.prop()));
        EXPECT_EQ(fresh.class_id, kVoruzizCarTalkerPropClass) << int(c.state);
        EXPECT_LT(fresh.state, 253) << int(c.state);
        if (c.class_id != 287) {
            // The stranger still occupies its slot with state 1, so the new prop has to land in
            // another one. The 253 to 255 cases make no such check, as their slot may be reused.
            EXPECT_NE(rig.prop(), first);
            EXPECT_EQ(prop.flags, flags_before) << "the stranger is left alone";
        }
    }
}

TEST(VoruzizCarTalker, ThePropIsHiddenExactlyWhenTheTalkerIs) {
    CarTalkerRig rig;
    rig.update();
    // The first update spawns the prop; the second runs with the prop already in place, so the
    // flags read below are those of a held one.
    rig.update();
    MobyRecord& prop = rig.v.moby(uint64_t(rig.prop()));
    EXPECT_EQ(prop.flags & 0x41, 0);
    rig.talker().flags |= 0x01;
    rig.update();
    // The talker's single bit 0x01 puts both 0x40 and 0x01 on the prop, and clearing it must take
    // both off again.
    EXPECT_EQ(prop.flags & 0x41, 0x41);
    rig.talker().flags &= ~0x01;
    rig.update();
    EXPECT_EQ(prop.flags & 0x41, 0);
}

TEST(VoruzizCarTalker, AFailedPropSpawnIsTriedAgain) {
    CarTalkerRig rig;
    std::vector<uint8_t> states;
    // State 0 makes each dynamic slot count as taken, so the spawn finds no room. The old states
    // are saved in slot order to be put back afterwards.
    for (uint64_t s = rig.v.level.table.first_dynamic; s < rig.v.level.table.size(); ++s) {
        states.push_back(rig.v.level.table.records[s].state);
        rig.v.level.table.records[s].state = 0;
    }
    rig.update();
    EXPECT_EQ(i32_of(rig.talker(), tpv::kProp), 0);
    // k counts from 0 in step with s, giving each slot its own saved state and so making room for
    // the next try.
    for (uint64_t s = rig.v.level.table.first_dynamic, k = 0; s < rig.v.level.table.size(); ++s, ++k)
        rig.v.level.table.records[s].state = states[k];
    rig.update();
    EXPECT_GT(i32_of(rig.talker(), tpv::kProp), 0);
}

// ---- Headless ------------------------------------------------------------------------------

struct CarTalkerRun {
    CarTalkerRig rig;
    // Each change lands before the update of its tick: the hero walks up at 30, the dialog ends at
    // 90, and at 150 the prop is despawned so that the run also covers a respawn. That last step
    // needs a prop to exist, since prop() would otherwise give -1.
    void tick(uint64_t t) {
        if (t == 30) rig.v.put_hero(21, 20, 3);
        if (t == 90) rig.v.level.game.interaction_active = 0;
        if (t == 150) rig.v.moby(uint64_t(rig.prop())).state = 254;
        rig.update();
    }
};

void car_talker_digest(Digest& d, const std::unique_ptr<CarTalkerRun>& r) { test::digest_fields(d, r->rig.v.level); }

// The name and the 300 ticks must agree with those used in the test below. A deliberate change in
// the talker's behaviour that alters the digested level state means new values here.
const test::GoldenDigests kCarTalkerGoldens[] = {
    {"VoruzizCarTalker", 300, 0x6bd5b87b959440f2,
     {0x517085bcf591da20, 0x2698724a45bdabbd, 0xf5485da9c07c8100, 0x95e49aef8a04c080, 0xfce40589b24e0175,
      0x7924a3723f6b0e44}},
};

TEST(VoruzizCarTalkerHeadless, RunsRepeatablyAndAsPinned) {
    // Each run gets a newly built rig, so nothing carries over from the first run to the second.
    const auto build = [] { return std::make_unique<CarTalkerRun>(); };
    const auto tick = [](std::unique_ptr<CarTalkerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, car_talker_digest, 300);
    // Comparing two runs with each other shows up behaviour that varies between runs, separately
    // from a mismatch with the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, car_talker_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kCarTalkerGoldens, "VoruzizCarTalker", digests));
}

}  // namespace
}  // namespace qz::game
