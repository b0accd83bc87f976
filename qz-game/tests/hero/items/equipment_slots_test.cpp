// The two equipment slots: the automatic boots and head-item requests, the
// restore after them, the removal (one tick for boots, the put-away sequence
// for the head item, or at once when that sequence cannot start), and the
// one draw of the generator that every change makes.
#include <gtest/gtest.h>

#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"

namespace qz::game::test {
namespace {

uint32_t next_seed(uint32_t s) { return s * 1103515245u + 12345u; }

// A head-item animation set for item 6 with `sequences` sequences of four frames.
SharedBox<EquipmentAnimSet> head_set(size_t sequences) {
    formats::MobyBindPose pose;
    pose.joint_count = 1;
    for (size_t k = 0; k < sequences; ++k) {
        formats::MobySequence seq;
        seq.header[16] = 4;
        seq.frames.resize(4);
        pose.sequences.push_back(seq);
    }
    return SharedBox<EquipmentAnimSet>::make(EquipmentAnimSet{{EquipmentAnimRecord{6, 1289, pose}}, {}});
}

HeroRecord hero_wearing_boots(uint32_t boots) {
    HeroRecord h = hero_record_default();
    h.boots_channel_state = 2;
    h.boots_item = boots;
    h.boots_request = boots;
    h.equipment.slot_a.target = boots;
    return h;
}

// One change of slot A per row: the hero's situation, what the slot ends
// with after the deciding tick.
TEST(EquipmentSlots, BootsRequestsTable) {
    struct Case {
        const char* what;
        uint32_t worn;  // 0: the slot is empty
        uint32_t state, kind;
        uint8_t grind_boots, magnet, reradazozi;
        uint32_t pending;  // set before the tick
        uint32_t target, saved, restore_item, phase;
        bool changed;
    };
    const Case cases[] = {
        {"wet with boots: off, remembered", 28, 51, 17, 0, 0, 0, 0, 0, 0, 28, 3, true},
        {"wet by state 18", 29, 18, 0, 0, 0, 0, 0, 0, 0, 29, 3, true},
        {"wet without boots: nothing", 0, 51, 17, 0, 0, 0, 0, 0, 0, 0, 0, false},
        {"grinding with the flag over Reradazozi", 28, 40, 15, 1, 0, 0, 0, 29, 29, 28, 3, true},
        {"grinding with the flag, empty", 0, 40, 15, 1, 0, 0, 0, 29, 29, 38, 0, true},
        {"grinding without the flag", 28, 40, 15, 0, 0, 0, 0, 28, 28, 0, 2, false},
        {"grind boots already kept", 29, 40, 15, 1, 0, 0, 0, 29, 29, 0, 2, false},
        {"magnetic, empty", 0, 0, 0, 0, 1, 1, 0, 28, 28, 38, 0, true},
        {"magnetic needs both flags", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, false},
        {"a request for 38 empties", 29, 0, 0, 0, 0, 0, 38, 0, 0, 0, 3, true},
        {"a request for what is there is dropped", 29, 0, 0, 0, 0, 0, 29, 29, 29, 0, 2, false},
    };
    for (const Case& c : cases) {
        HeroRecord h = c.worn != 0 ? hero_wearing_boots(c.worn) : hero_record_default();
        h.state = c.state;
        h.state_kind = c.kind;
        h.equipment.grind_boots = c.grind_boots;
        h.magnet_ground = c.magnet;
        h.has_reradazozi = c.reradazozi;
        h.equipment.slot_a.pending = c.pending;
        uint32_t seed = 77;
        equipment_slots_step(h, seed);
        EXPECT_EQ(h.equipment.slot_a.target, c.target) << c.what;
        EXPECT_EQ(h.boots_request, c.saved) << c.what;
        EXPECT_EQ(h.boots_pending_item, c.restore_item) << c.what;
        EXPECT_EQ(h.boots_channel_state, c.phase) << c.what;
        EXPECT_EQ(h.equipment.slot_a.pending, 0u) << c.what;
        EXPECT_EQ(seed != 77, c.changed) << c.what;
        if (c.changed) {
            EXPECT_EQ(h.boots_channel_frames, 3u) << c.what;
        }
    }
    // With the slot empty the automatic boots are asked for even when the
    // save already keeps them (only a worn pair that the save keeps is left).
    for (const bool magnetic : {false, true}) {
        HeroRecord h = hero_record_default();
        const uint32_t boots = magnetic ? 28 : 29;
        h.state = magnetic ? 0 : 40;
        h.state_kind = magnetic ? 0 : 15;
        h.equipment.grind_boots = magnetic ? 0 : 1;
        h.magnet_ground = magnetic ? 1 : 0;
        h.has_reradazozi = magnetic ? 1 : 0;
        h.boots_request = boots;
        uint32_t seed = 77;
        equipment_slots_step(h, seed);
        EXPECT_EQ(h.equipment.slot_a.target, boots) << magnetic;
        EXPECT_EQ(h.boots_pending_item, 38u) << magnetic;
        EXPECT_NE(seed, 77u) << magnetic;
    }
}

TEST(EquipmentSlots, BootsComeOffOnTheNextTickAndComeBackOnTheRestoreFlag) {
    HeroRecord h = hero_wearing_boots(28);
    h.state = 51;
    h.state_kind = 17;
    uint32_t seed = 5;
    equipment_slots_step(h, seed);
    ASSERT_EQ(h.boots_channel_state, 3u);
    EXPECT_EQ(h.equipment.slot_a.removing_ticks, 0);
    equipment_slots_step(h, seed);
    EXPECT_EQ(h.boots_channel_state, 0u) << "no animation to wait for";
    EXPECT_EQ(h.boots_item, 0u);
    EXPECT_EQ(h.equipment.slot_a.removing_ticks, 1);
    // Out of the water the hero core raises the restore flag.
    h.state = 0;
    h.state_kind = 0;
    h.boots_recheck = 1;
    equipment_slots_step(h, seed);
    EXPECT_EQ(h.boots_recheck, 0u);
    EXPECT_EQ(h.boots_pending_item, 0u);
    EXPECT_EQ(h.boots_request, 28u) << "the hero frame update puts them on again from here";
    EXPECT_EQ(h.equipment.slot_a.target, 28u);
}

TEST(EquipmentSlots, AChangeDrawsTheHeadLookDelayOnceAndEndsTheUse) {
    HeroRecord h = hero_wearing_boots(29);
    h.equipment.slot_a.pending = 38;
    h.item_pose_active = 1;
    h.item_pose_release = 1;
    h.item_pose_begin_request = 1;
    h.item_layers[0].state = 0;  // still playing: it fades out
    uint32_t seed = 123456;
    equipment_slots_step(h, seed);
    const uint32_t s1 = next_seed(123456);
    EXPECT_EQ(seed, s1);
    EXPECT_EQ(h.back_fidget_timer, 50 + ((s1 >> 16) & 0x7FFF) % 41);
    EXPECT_EQ(h.item_pose_begin_request, 0);
    EXPECT_EQ(h.item_pose_active, 0);
    EXPECT_EQ(h.item_pose_release, 0);
    EXPECT_EQ(h.item_layer_release, 1);
    EXPECT_EQ(h.idle_restart_request, 0);
}

TEST(EquipmentSlots, ItemUseFinish) {
    struct Case {
        uint8_t active;
        uint8_t layer_state;
        uint32_t state;
        uint8_t release, idle;
    };
    const Case cases[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 2, 0, 0, 1}, {1, 2, 3, 0, 0}};
    for (const Case& c : cases) {
        HeroRecord h = hero_record_default();
        h.item_pose_active = c.active;
        h.item_pose_release = 1;
        h.item_layers[0].state = c.layer_state;
        h.state = c.state;
        item_use_finish(h);
        EXPECT_EQ(h.item_layer_release, c.release);
        EXPECT_EQ(h.idle_restart_request, c.idle);
        EXPECT_EQ(h.item_pose_active, 0);
        EXPECT_EQ(h.item_pose_release, c.active ? 0 : 1) << "nothing happens while no use is active";
    }
}

// Under water with the underwater-item flag the head item is asked for
// without touching the saved item; back on land the restore empties the slot
// through the put-away sequence.
TEST(EquipmentSlots, TheHeadItemUnderWaterAndItsPutAway) {
    HeroRecord h = hero_record_default();
    h.has_o2_mask = 1;
    h.head_base_request = 0;
    h.state = 51;
    h.state_kind = 17;
    uint32_t seed = 9;
    equipment_slots_step(h, seed);
    EXPECT_EQ(h.head_request, 6u);
    EXPECT_EQ(h.head_base_request, 0u) << "the automatic head item never overwrites the saved item";
    EXPECT_EQ(h.equipment.slot_b.restore_item, 38u);
    // The hero frame update fills the slot; model with a put-away sequence.
    h.head_channel_state = 2;
    h.head_item = 6;
    h.head_anim_set = head_set(3);
    h.head_anim_layer = HeadAnimLayer{{}, 6};
    h.head_anim_layer->layer.anim.step = ps2::kOne;
    equipment_slots_step(h, seed);
    EXPECT_EQ(h.head_channel_state, 2u) << "still under water: no change";
    h.state = 0;
    h.state_kind = 0;
    equipment_slots_step(h, seed);
    EXPECT_EQ(h.head_channel_state, 3u);
    EXPECT_EQ(h.head_request, 0u);
    ASSERT_TRUE(h.head_anim_layer);
    EXPECT_EQ(h.head_anim_layer->layer.anim.target_sequence, 2) << "the put-away sequence";
    for (int i = 0; i < 3; ++i) {
        equipment_slots_step(h, seed);
        EXPECT_EQ(h.head_channel_state, 3u) << "the removal waits for the sequence";
        EXPECT_TRUE(h.head_anim_layer);
    }
    EXPECT_EQ(h.equipment.slot_b.removing_ticks, 3);
    h.head_anim_layer->layer.anim.advance_flags = 0x2;
    equipment_slots_step(h, seed);
    EXPECT_EQ(h.head_channel_state, 0u);
    EXPECT_EQ(h.head_item, 0u);
    EXPECT_FALSE(h.head_anim_layer) << "the model is released";
}

// A head-item model whose class has no sequence 2 (or no record at all)
// would wait for the put-away for good: the slot empties on the tick of the
// change.
TEST(EquipmentSlots, AHeadItemWithoutAPutAwaySequenceEmptiesAtOnce) {
    for (int variant = 0; variant < 3; ++variant) {
        HeroRecord h = hero_record_default();
        h.head_channel_state = 2;
        h.head_item = 6;
        h.head_request = 6;
        h.equipment.slot_b.pending = 38;
        h.head_anim_layer = HeadAnimLayer{{}, 6};
        if (variant == 0) h.head_anim_set = head_set(2);  // sequences 0 and 1 only
        if (variant == 1) h.head_anim_set = SharedBox<EquipmentAnimSet>::make(EquipmentAnimSet{});
        uint32_t seed = 3;
        equipment_slots_step(h, seed);
        EXPECT_EQ(h.head_channel_state, 0u) << variant;
        EXPECT_EQ(h.head_item, 0u) << variant;
        EXPECT_FALSE(h.head_anim_layer) << variant;
        EXPECT_EQ(h.head_request, 0u) << variant;
        EXPECT_EQ(h.head_base_request, 0u) << variant << ": a request for 38 sets both";
    }
}

TEST(EquipmentSlots, ASlotWithoutAModelEmptiesOnItsNextTick) {
    HeroRecord h = hero_record_default();
    h.head_channel_state = 3;
    h.head_item = 6;
    uint32_t seed = 3;
    equipment_slots_step(h, seed);
    EXPECT_EQ(h.head_channel_state, 0u);
    EXPECT_EQ(seed, 3u);
}

}  // namespace
}  // namespace qz::game::test
