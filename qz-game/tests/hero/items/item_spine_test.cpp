// The equipment spine: drawing the held model, the selection's switches
// (square to the wrench, the circle button, the menus' requests), the put-away
// that takes two ticks, the handler dispatch by row kind, the wet and board
// blocks, the attachment poses, the shared glow and the hero's light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/gadgets/metal_detector.hpp"
#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-game/src/hero/items/attachment_pose.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

TEST(ItemSpine, TheFirstDrawPutsTheWrenchInHand) {
    ItemRig r;
    r.update();
    ASSERT_TRUE(r.hero.held_item);
    EXPECT_EQ(r.hero.held_item_id, 8u);
    EXPECT_EQ(r.hero.held_item_tag, 2u);
    EXPECT_EQ(r.hero.attack_button_mask, 0x80u);
    EXPECT_EQ(r.hero.held_item->held_item_class, 71);
    EXPECT_EQ(r.hero.held_item->layer.anim.target_sequence, 1) << "the wrench starts sequence 1";
    EXPECT_EQ(r.hero.equipment.class_flags, 0x11);
    // The model sits on the hand: the joint's translation through the hero moby.
    EXPECT_EQ(r.hero.equipment.hand_point, (std::array<Ps2Float, 3>{rf(10.5f), rf(20.0f), rf(31.0f)}));
    EXPECT_EQ(r.hero.held_item->held_item_position, r.hero.equipment.hand_point);
}

TEST(ItemSpine, WhatIsDrawn) {
    struct Case {
        const char* what;
        uint32_t next, wrench_drawn, selected, requested;
        int32_t not_before;
        uint32_t held_id;
        bool model;
        uint32_t mask;
    };
    const Case cases[] = {
        {"nothing chosen: the wrench", 0, 0, 0, 0, 0, 8, true, 0x80},
        {"the wrench being drawn wins over the selection", 0, 1, 15, 0, 0, 8, true, 0x80},
        {"the selected gun", 0, 0, 15, 0, 0, 15, true, 0x20},
        {"the next item first", 15, 1, 0, 0, 0, 15, true, 0x20},
        {"a board weapon request does not hold the draw back", 0, 0, 15, 36, 0, 15, true, 0x20},
        {"another request holds it back", 0, 0, 15, 12, 0, 0, false, 0},
        {"not before the put-away's tick", 0, 0, 15, 0, 10, 0, false, 0},
        {"an item without a class is held without a model", 11, 0, 0, 0, 0, 11, false, 0},
    };
    for (const Case& c : cases) {
        ItemRig r;
        r.hero.equipment.next_item = c.next;
        r.selection.wrench_drawn = c.wrench_drawn;
        r.selection.selected = c.selected;
        r.selection.requested = c.requested;
        r.hero.equipment.draw_not_before = c.not_before;
        items_update(r.hero, r.selection, r.mobys, r.anim, r.seed, r.tick(), r.game, r.handlers);
        EXPECT_EQ(r.hero.held_item_id, c.held_id) << c.what;
        EXPECT_EQ(r.hero.held_item.has_value(), c.model) << c.what;
        // A request switches on the same tick (the dispatch's selection).
        EXPECT_EQ(r.hero.held_item_tag, c.requested != 0 ? 3u : c.model ? 2u : 0u) << c.what;
        EXPECT_EQ(r.hero.attack_button_mask, c.mask) << c.what;
    }
}

// The drawn model's player: a class whose one sequence is a single still
// frame is not advanced and takes its hold from the top bit of that
// sequence's flag byte (no other header byte); the first sequence's trigger
// count is copied whenever the class has sequences.
TEST(ItemSpine, TheDrawnModelsPlayerReadsTheFirstSequence) {
    struct Case {
        const char* what;
        size_t sequences, frames;
        uint8_t byte49, flags, triggers;
        bool still;
        uint8_t hold;
    };
    const Case cases[] = {
        {"one still frame, the flag's top bit set", 1, 1, 0x00, 0x80, 3, true, 1},
        {"one still frame, only byte 49's top bit set", 1, 1, 0x80, 0x7F, 0, true, 0},
        {"one sequence of two frames moves and is not held", 1, 2, 0x00, 0x80, 5, false, 0},
        {"two still sequences move and are not held", 2, 1, 0x00, 0x80, 2, false, 0},
    };
    for (const Case& c : cases) {
        ItemRig r;
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*r.model.classes);
        for (ItemClassRecord& k : *classes)
            if (k.class_id == 200) {
                k.pose = item_class_pose(c.sequences, c.frames);
                for (auto& seq : k.pose.sequences) {
                    seq->header[1] = c.byte49;
                    seq->header[17] = c.flags;
                    seq->header[18] = c.triggers;
                }
            }
        r.model.classes = classes;
        r.selection.selected = 15;
        r.update();
        ASSERT_TRUE(r.hero.held_item) << c.what;
        const formats::MobyAnimState& a = r.hero.held_item->layer.anim;
        EXPECT_EQ(a.speed, c.still ? ps2::kZero : ps2::kOne) << c.what;
        EXPECT_EQ(a.hold, c.hold) << c.what;
        EXPECT_EQ(a.trigger_count, c.triggers) << c.what;
    }
}

// Square while a gun is in hand: the switch is decided on one tick (the put-
// away sequence starts, the head-look delay is drawn once), completed on the
// next, and the wrench is drawn two ticks after that.
// The gloves' model hangs on the hand's composed rows as they are; every
// other model takes them normalised and advances its own sequence.
// The draw hands the slot's flags to the hero core as its layer mode; the
// switch leaves them and sets the hand pose's variant for the heavy guns only.
TEST(ItemSpine, TheDrawGivesTheLayerModeAndTheSwitchTheHoldPose) {
    for (const auto& [item, flags] : {std::pair<uint32_t, uint8_t>{8, 0x11}, {15, 0x22}, {12, 0}}) {
        ItemRig r;
        r.hero.held_item_layer_mode = 0x7F;
        r.selection.selected = item;
        r.update();
        ASSERT_EQ(r.hero.held_item_id, item);
        EXPECT_EQ(r.hero.equipment.class_flags, flags) << item;
        EXPECT_EQ(r.hero.held_item_layer_mode, flags) << item;
        EXPECT_EQ(r.hero.equipment.hold_pose, 0) << item;
    }
    struct Case {
        uint32_t next;
        int16_t gun_timer, heavy_timer;
        uint8_t hold_pose;
    };
    const Case cases[] = {
        {15, 70, 0, 0}, {14, 70, 0, 0}, {18, 70, 0, 0}, {19, 70, 0, 0}, {22, 70, 0, 0}, {26, 70, 0, 0},
        {9, 70, 70, 3}, {11, 70, 70, 3}, {13, 70, 70, 3}, {16, 70, 70, 3}, {23, 70, 70, 3},
        {12, 0, 0, 0},  {10, 0, 0, 0},  {24, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ItemRig r;
        r.update();  // the wrench in hand
        ASSERT_EQ(r.hero.held_item_layer_mode, 0x11);
        r.selection.requested = c.next;
        r.select();
        ASSERT_EQ(r.hero.held_item_tag, 3u) << c.next;
        EXPECT_EQ(r.hero.item_select_countdown_a, c.gun_timer) << c.next;
        EXPECT_EQ(r.hero.item_select_countdown_b, c.heavy_timer) << c.next;
        EXPECT_EQ(r.hero.equipment.hold_pose, c.hold_pose) << c.next;
        EXPECT_EQ(r.hero.held_item_layer_mode, 0x11) << "the held model's flags stay: " << c.next;
    }
}

// The switch sets the hold layers that are playing fading (an off one stays
// off); the item pose's layers are left to the use's end.
TEST(ItemSpine, TheSwitchFadesTheHoldLayers) {
    ItemRig r;
    r.update();  // the wrench in hand
    r.hero.hold_layers[0].state = 0;
    r.hero.hold_layers[1].state = 2;
    r.hero.item_layers[0].state = 0;
    r.hero.item_layers[1].state = 0;
    r.selection.requested = 15;
    r.select();
    ASSERT_EQ(r.hero.held_item_tag, 3u);
    EXPECT_EQ(r.hero.hold_layers[0].state, 1);
    EXPECT_EQ(r.hero.hold_layers[1].state, 2);
    EXPECT_EQ(r.hero.item_layers[0].state, 0);
    EXPECT_EQ(r.hero.item_layers[1].state, 0);
}

// The held model's sequence sound on gadget loop 2: started on a tick whose
// counter is a multiple of 4 when the loop is off; asked for again on such
// ticks while it plays the sequence's sound; stopped once the loop's sound
// is not the sequence's (another sound, none, or not marked playing), and
// stopped by the dispatch while nothing is in hand.
TEST(ItemSpine, TheSequenceSoundOnLoopTwo) {
    struct Case {
        const char* what;
        bool held, active, playing;
        int32_t stored;
        uint8_t sound;
        int32_t frame;
        int16_t queued;  // the command's kind, -1 none
        uint32_t playing_after;
        int32_t stored_after;
    };
    const Case cases[] = {
        {"off, no sound", true, false, false, 0, 255, 12, -1, 0, 0},
        {"off, a sound on a fourth tick", true, false, false, 0, 7, 12, 5, 1, 7},
        {"off, a sound between", true, false, false, 0, 7, 13, -1, 0, 0},
        {"playing it, a fourth tick", true, true, true, 7, 7, 16, 5, 1, 7},
        {"playing it, between", true, true, true, 7, 7, 15, -1, 1, 7},
        {"playing another sound", true, true, true, 5, 7, 16, 6, 0, 5},
        {"not marked playing", true, true, false, 7, 7, 16, 6, 0, 7},
        {"the sequence has none", true, true, true, 255, 255, 16, 6, 0, 255},
        {"nothing in hand, the loop on", false, true, true, 7, 7, 15, 6, 0, 7},
        {"nothing in hand, the loop off", false, false, true, 7, 7, 16, -1, 1, 7},
    };
    for (const Case& c : cases) {
        ItemRig r;
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*r.model.classes);
        for (ItemClassRecord& k : *classes)
            if (k.class_id == 71)
                for (auto& seq : k.pose.sequences) seq->header[17] = c.sound;
        r.model.classes = classes;
        r.frame = 1;
        if (c.held) {
            r.update();  // the wrench drawn, its sequence blending in
            r.update();  // the blend done
            ASSERT_TRUE(r.hero.held_item) << c.what;
        } else {
            r.hero.equipment.draw_not_before = 100;  // nothing is drawn this tick
        }
        HeroEquipment& e = r.hero.equipment;
        e.gadget_loops[2].active = c.active ? 1 : 0;
        e.loop2_sound_playing = c.playing ? 1 : 0;
        e.loop2_sound = c.stored;
        e.gadget_sound_queue.clear();
        r.frame = c.frame;
        r.update();
        ASSERT_EQ(r.hero.held_item.has_value(), c.held) << c.what;
        if (c.queued < 0) {
            EXPECT_TRUE(e.gadget_sound_queue.empty()) << c.what;
        } else if (c.queued == 5) {
            EXPECT_EQ(e.gadget_sound_queue, (std::vector<GadgetSoundCommand>{{5, 0, c.sound, 4, 2, 0, 0}})) << c.what;
        } else {
            EXPECT_EQ(e.gadget_sound_queue, (std::vector<GadgetSoundCommand>{{6, 0, 0, 2, 0, 0, 0}})) << c.what;
        }
        EXPECT_EQ(e.loop2_sound_playing, c.playing_after) << c.what;
        EXPECT_EQ(e.loop2_sound, c.stored_after) << c.what;
    }
}

// The switch hold-back (mode 2) is kept only while the wrench or item 9 or
// 23 is in hand.
TEST(ItemSpine, TheSwitchHoldBackIsKeptForThreeItems) {
    for (const auto& [item, kept] : {std::pair<uint32_t, bool>{8, true}, {9, true}, {23, true}, {15, false}}) {
        ItemRig r;
        r.hero.held_item_id = item;
        r.hero.equipment.switch_mode = 2;
        r.select();
        EXPECT_EQ(r.hero.equipment.switch_mode, kept ? 2 : 0) << item;
    }
}

// A landing jump attack strikes once at the stored point, radius 0.4.
TEST(ItemSpine, TheJumpAttacksStrikeAtItsPoint) {
    ItemRig r;
    r.hero.wrench_slam_request = 1;
    r.hero.wrench_slam.values = {rf(1), rf(2), rf(3), rf(4), rf(0.5f), rf(0.6f), rf(0.7f), rf(0)};
    r.update();
    EXPECT_EQ(r.hero.wrench_slam_request, 0u);
    ASSERT_EQ(r.game.count('o'), 1u);
    const RecordingGameServices::Query& q = r.game.queries.front();
    EXPECT_EQ(q.from, (Ps2Vec{rf(1), rf(2), rf(3), rf(4)}));
    EXPECT_EQ(q.radius, rf(0.4f));
    EXPECT_EQ(q.flags, 16u);
    EXPECT_EQ(q.hit.direction, (Ps2Vec{rf(0.5f), rf(0.6f), rf(0.7f), rf(0)}));
}

TEST(ItemSpine, GlovesKeepTheHandsRowsAsTheyAre) {
    for (const uint32_t item : {10u, 17u, 20u, 25u, 15u, 11u}) {
        ItemRig r;
        r.model.slots[item] = {0, 200, 0};
        // The hero's moby twice the unit size in its rows.
        MobyRecord& m = r.mobys.records[0];
        m.matrix[0] = rf(2);
        m.matrix[5] = rf(2);
        m.matrix[10] = rf(2);
        r.selection.selected = item;
        r.selection.wrench_drawn = 0;
        r.update();
        ASSERT_TRUE(r.hero.held_item) << item;
        ASSERT_EQ(r.hero.held_item_id, item);
        const bool glove = item != 15 && item != 11;
        EXPECT_EQ(r.hero.held_item->held_item_rows[0].x, rf(glove ? 2.0f : 1.0f)) << item;
        EXPECT_EQ(r.hero.held_item->held_item_rows[2].z, rf(glove ? 2.0f : 1.0f)) << item;
        formats::MobyAnimState drawn{};
        drawn.speed = rf(1);
        drawn.step = rf(1);
        EXPECT_EQ(r.hero.held_item->layer.anim == drawn, glove) << item << ": the sequence advances";
    }
}

// A held glove's fingers follow the hand: its model's joints 1..16 take the
// rotations of the hero's joints 55..70 from the layered pose, and its player
// shows that captured pose from its start. Without a class record, or without
// a layered pose, the model keeps what it had.
TEST(ItemSpine, GloveFingersTakeTheHandsPose) {
    formats::MobyFrame hand;
    for (int j = 0; j < 72; ++j)
        for (const int v : {j, 1000 + j, 2000 + j, -j}) {
            const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
            hand.payload.push_back(static_cast<uint8_t>(u));
            hand.payload.push_back(static_cast<uint8_t>(u >> 8));
        }
    struct Case {
        const char* what;
        uint32_t item;
        bool class_record, pose, follows;
    };
    const Case cases[] = {
        {"a glove with its class and the hand's pose", 20, true, true, true},
        {"every glove", 25, true, true, true},
        {"a glove whose class is gone", 10, false, true, false},
        {"no layered pose", 17, true, false, false},
        {"a gun", 15, true, true, false},
    };
    for (const Case& c : cases) {
        ItemRig r;
        r.model.slots[c.item] = {0, 200, 0};
        r.selection.selected = c.item;
        r.selection.wrench_drawn = 0;
        r.hero.item_layers[1].serial = 11;
        r.hero.hold_layers[0].serial = 12;
        r.hero.hand_pose_layer.serial = 14;
        r.update();
        ASSERT_EQ(r.hero.held_item_id, c.item) << c.what;
        ASSERT_TRUE(r.hero.held_item) << c.what;
        ASSERT_FALSE(r.hero.held_item->layer.snapshot) << c.what;
        // The hand is posed with the item layers, the hold layers, then the hand pose.
        const std::vector<ItemLayer> layers{r.hero.item_layers[0], r.hero.item_layers[1], r.hero.hold_layers[0],
                                            r.hero.hold_layers[1], r.hero.hand_pose_layer};
        EXPECT_EQ(r.anim.layered_layers, layers) << c.what;
        if (c.pose) r.anim.pose_snapshot = hand;
        if (!c.class_record) r.model.classes = std::make_shared<std::vector<ItemClassRecord>>();
        formats::MobyAnimState& a = r.hero.held_item->layer.anim;
        a.current_frame = 3;
        a.phase = rf(0.5f);
        r.update();
        const std::optional<formats::MobyFrame>& held = r.hero.held_item->layer.snapshot;
        EXPECT_EQ(held.has_value(), c.follows) << c.what;
        EXPECT_EQ(a.current_sequence == formats::kSnapshotSequence, c.follows) << c.what;
        EXPECT_EQ(a.current_frame, c.follows ? 0 : 3) << c.what;
        if (!c.follows) continue;
        EXPECT_EQ(a.phase, ps2::kZero) << c.what;
        ASSERT_EQ(held->quaternions.size(), 17u) << c.what;
        EXPECT_EQ(held->quaternions[0], (std::array<int16_t, 4>{0, 0, 0, 32767})) << c.what;
        for (int16_t k = 1; k <= 16; ++k) {
            const int16_t j = static_cast<int16_t>(54 + k);
            EXPECT_EQ(held->quaternions[static_cast<size_t>(k)],
                      (std::array<int16_t, 4>{j, static_cast<int16_t>(1000 + j), static_cast<int16_t>(2000 + j),
                                              static_cast<int16_t>(-j)}))
                << c.what << ": model joint " << k;
        }
        EXPECT_EQ(held->payload.size(), 17u * 8) << c.what << ": the rotations only";
        EXPECT_TRUE(held->scale_records.empty() && held->translation_records.empty()) << c.what;
    }
}

TEST(ItemSpine, SquareSwitchesToTheWrenchOverTheTwoTickPutAway) {
    ItemRig r;
    r.selection.selected = 15;
    r.update();
    ASSERT_EQ(r.hero.held_item_id, 15u);
    r.update();  // held: frames count up
    const uint32_t before = r.seed;
    r.press(0x80);
    const int32_t decide = r.frame;
    r.update();
    EXPECT_EQ(r.seed, rig_next_seed(before)) << "one draw, for the head-look delay";
    EXPECT_EQ(r.hero.back_fidget_timer, 50 + ((r.seed >> 16) & 0x7FFF) % 41);
    EXPECT_EQ(r.hero.held_item_tag, 3u);
    EXPECT_EQ(r.hero.equipment.next_item, 8u);
    EXPECT_EQ(r.selection.wrench_drawn, 1u);
    EXPECT_EQ(r.hero.equipment.held_frames, 3u);
    ASSERT_TRUE(r.hero.held_item);
    EXPECT_EQ(r.hero.held_item->layer.anim.target_sequence, 2) << "the put-away sequence";
    EXPECT_EQ(r.hero.item_return_id, 0u) << "the gun is remembered only with the latch";
    EXPECT_EQ(r.handlers.runs.back(), (std::pair<uint32_t, int32_t>{15, decide})) << "the old handler still runs";
    r.update();
    EXPECT_FALSE(r.hero.held_item);
    EXPECT_EQ(r.hero.held_item_tag, 0u);
    EXPECT_EQ(r.hero.held_item_id, 0u);
    EXPECT_EQ(r.hero.equipment.put_away_count, 1);
    EXPECT_EQ(r.hero.equipment.draw_not_before, decide + 1 + 2);
    r.update();
    r.update();
    EXPECT_FALSE(r.hero.held_item) << "no draw before the tick's frame + 2";
    r.update();
    ASSERT_TRUE(r.hero.held_item);
    EXPECT_EQ(r.hero.held_item_id, 8u);
}

// A switch decided on a tick that carries no item model set still puts the
// held model away (phase 3), only without its put-away sequence.
TEST(ItemSpine, ASwitchWithoutTheModelSetStartsNoSequence) {
    ItemRig r;
    r.selection.selected = 15;
    r.update();
    ASSERT_TRUE(r.hero.held_item);
    const uint8_t sequence = r.hero.held_item->layer.anim.target_sequence;
    r.press(0x80);
    ItemTickInfo t = r.tick();
    t.env.model = nullptr;
    item_select(r.hero, r.selection, r.seed, t);
    EXPECT_EQ(r.hero.held_item_tag, 3u);
    EXPECT_EQ(r.hero.equipment.next_item, 8u);
    ASSERT_TRUE(r.hero.held_item);
    EXPECT_EQ(r.hero.held_item->layer.anim.target_sequence, sequence);
}

TEST(ItemSpine, TheLatchRemembersTheGun) {
    ItemRig r;
    r.selection.selected = 15;
    r.update();
    r.hero.reset_mark = 1;
    r.update();
    EXPECT_EQ(r.hero.held_item_tag, 3u);
    EXPECT_EQ(r.hero.item_return_id, 15u);
    EXPECT_EQ(r.hero.reset_mark, 0);
    // With weapons blocked the selection latches the wrench itself, on the
    // board (state kind 22) only while the board byte is clear.
    struct Case {
        uint32_t kind;
        uint8_t board;
        bool latched;
    };
    for (const Case& c : {Case{0, 0, true}, Case{0, 1, true}, Case{22, 0, true}, Case{22, 1, false}}) {
        ItemRig g;
        g.selection.selected = 15;
        g.update();
        g.hero.item_stowed = 1;
        g.hero.state_kind = c.kind;
        g.hero.hoverboard_flag = c.board;
        g.select();
        EXPECT_EQ(g.hero.held_item_tag, c.latched ? 3u : 2u) << c.kind << " " << int(c.board);
        EXPECT_EQ(g.hero.item_return_id, c.latched ? 15u : 0u) << c.kind << " " << int(c.board);
    }
    // The board weapon latches the wrench off the board, never on it (there
    // the board byte keeps the blocked weapons' latch away too).
    for (const uint32_t kind : {0u, 22u}) {
        ItemRig g;
        g.model.slots[36] = {0, 200, 0};
        g.selection.selected = 36;
        g.hero.state_kind = kind;
        g.hero.hoverboard_flag = 1;
        g.update();  // drawn, then the dispatch's selection
        ASSERT_EQ(g.hero.held_item_id, 36u);
        EXPECT_EQ(g.hero.held_item_tag, kind == 0 ? 3u : 2u) << kind;
        EXPECT_EQ(g.hero.item_return_id, kind == 0 ? 36u : 0u) << kind;
    }
}

TEST(ItemSpine, RequestsFromTheMenus) {
    struct Case {
        const char* what;
        uint32_t requested;
        uint32_t state, kind;
        uint32_t selected_after, next_after, requested_after;
        bool switches;
    };
    const Case cases[] = {
        {"38 empties the hands", 38, 0, 0, 0, 0, 0, true},
        {"another gun", 12, 0, 0, 12, 12, 0, true},
        {"the board weapon keeps its request", 36, 0, 0, 15, 36, 36, true},
        {"the Zuvovuzaz in state 101 is cleared", 31, 101, 1, 15, 0, 0, false},
        {"the Zuvovuzaz needs a walking kind", 31, 7, 4, 31, 31, 0, true},
        {"the Zuvovuzaz refused in a ledge kind", 31, 20, 3, 15, 0, 0, false},
        {"the item already coming", 15, 0, 0, 15, 0, 0, false},
    };
    for (const Case& c : cases) {
        ItemRig r;
        r.selection.selected = 15;
        r.update();
        ASSERT_EQ(r.hero.held_item_id, 15u);
        r.hero.equipment.next_item = c.requested == 15 ? 15 : 0;
        r.hero.state = c.state;
        r.hero.state_kind = c.kind;
        r.selection.requested = c.requested;
        r.select();
        EXPECT_EQ(r.selection.selected, c.selected_after) << c.what;
        if (c.requested != 15) {
            EXPECT_EQ(r.hero.equipment.next_item, c.next_after) << c.what;
        }
        EXPECT_EQ(r.selection.requested, c.switches ? 0u : c.requested_after) << c.what;
        EXPECT_EQ(r.hero.held_item_tag, c.switches ? 3u : 2u) << c.what;
    }
}

TEST(ItemSpine, ARequestFor38DrawsTheWrenchNext) {
    ItemRig r;
    r.selection.selected = 15;
    r.update();
    r.selection.requested = 38;
    for (int i = 0; i < 5; ++i) r.update();
    ASSERT_TRUE(r.hero.held_item);
    EXPECT_EQ(r.hero.held_item_id, 8u);
    EXPECT_EQ(r.selection.selected, 0u);
}

TEST(ItemSpine, TheCountdownHoldsTheSwitchBack) {
    ItemRig r;
    r.selection.selected = 15;
    r.update();
    r.hero.equipment.switch_mode = 1;
    r.hero.equipment.switch_delay = 3;
    r.press(0x80);
    r.select();
    EXPECT_EQ(r.hero.held_item_tag, 2u);
    EXPECT_EQ(r.hero.item_switch_lockout, 2);
    r.press(0x80);
    r.select();
    EXPECT_EQ(r.hero.held_item_tag, 2u);
    r.press(0x80);
    r.select();
    EXPECT_EQ(r.hero.held_item_tag, 3u) << "the third tick completes the countdown";
}

TEST(ItemSpine, WetOrOnTheBoardOnlyTheWrench) {
    struct Case {
        uint32_t state, kind;
        uint8_t gravity;
        bool blocked;
        uint8_t hidden;
    };
    const Case cases[] = {{51, 17, 0, true, 1}, {117, 7, 0, true, 1}, {107, 22, 0, true, 1}, {0, 0, 1, true, 0},
                          {18, 7, 0, false, 1}, {20, 3, 0, false, 1}, {0, 0, 0, false, 0}};
    for (const Case& c : cases) {
        ItemRig r;
        r.selection.selected = 15;
        r.update();
        r.hero.state = c.state;
        r.hero.state_kind = c.kind;
        r.hero.gravity_mode = c.gravity;
        r.update();
        EXPECT_EQ(r.hero.item_stowed, c.blocked ? 1 : 0) << c.state;
        EXPECT_EQ(r.hero.attack_block, c.blocked ? 1 : 0) << c.state;
        EXPECT_EQ(r.hero.item_hidden_state, c.hidden) << c.state;
        if (c.blocked && c.kind != 22) {
            EXPECT_EQ(r.hero.equipment.next_item, 8u) << c.state << ": the latch";
        }
    }
}

// With the weapons blocked and the wrench in hand only a request for the
// drones or the board weapon goes on to a switch; the disguise request is
// dropped and any other waits.
TEST(ItemSpine, BlockedWeaponsLetTheWrenchTakeOnlyTwoRequests) {
    struct Case {
        uint32_t requested;
        uint32_t tag, requested_after, next;
    };
    const Case cases[] = {{24, 3, 0, 24}, {36, 3, 0, 36}, {31, 2, 0, 0}, {15, 2, 15, 0}};
    for (const Case& c : cases) {
        ItemRig r;
        r.update();  // the wrench in hand
        ASSERT_EQ(r.hero.held_item_id, 8u);
        r.hero.item_stowed = 1;
        r.selection.requested = c.requested;
        r.select();
        EXPECT_EQ(r.hero.held_item_tag, c.tag) << c.requested;
        EXPECT_EQ(r.selection.requested, c.requested_after) << c.requested;
        EXPECT_EQ(r.hero.equipment.next_item, c.next) << c.requested;
    }
}

TEST(ItemSpine, TheHandlerRunsByTheRowsKind) {
    {
        ItemRig r;
        r.selection.selected = 15;
        r.update();
        EXPECT_EQ(r.handlers.runs, (std::vector<std::pair<uint32_t, int32_t>>{{15, 10}}));
    }
    {
        ItemRig r;  // the Vivavezev only records its deferred call
        r.selection.selected = 12;
        r.update();
        EXPECT_TRUE(r.handlers.runs.empty());
        EXPECT_EQ(r.hero.item_trigger_request, 1u);
        EXPECT_EQ(r.hero.item_trigger_item, 12u);
        EXPECT_EQ(r.hero.equipment.deferred_tick, 10);
    }
    {
        ItemRig r;  // no model: nothing runs
        r.selection.selected = 15;
        r.model.slots[15].model_class = 999;
        r.update();
        EXPECT_EQ(r.hero.held_item_id, 15u);
        EXPECT_TRUE(r.handlers.runs.empty());
    }
    {
        ItemRig r;  // id 24 has no row
        r.selection.selected = 24;
        r.model.slots[24] = {0, 200, 0};
        r.update();
        EXPECT_EQ(r.hero.held_item_id, 24u);
        EXPECT_TRUE(r.hero.held_item);
        EXPECT_TRUE(r.handlers.runs.empty());
    }
}

// When the held model's sequence wraps, the dispatch gives way to the hold
// sequence 1 and the handler of the same tick still reads the finished bit
// (the drawn items leave their drawing mode on it); with the hold byte set
// there is no restart.
TEST(ItemSpine, TheRestartToSequenceOneKeepsTheFinishedBitForTheHandler) {
    for (const uint8_t hold : {uint8_t{0}, uint8_t{1}}) {
        ItemRig r;
        r.selection.selected = 15;
        r.update();
        ASSERT_TRUE(r.hero.held_item) << int(hold);
        // The draw sequence about to pass its last frame.
        formats::MobyAnimState& a = r.hero.held_item->layer.anim;
        const formats::MobySequence* seq = r.model.class_record(r.hero.held_item->held_item_class)->pose.sequence(0);
        ASSERT_NE(seq, nullptr);
        a.current_sequence = a.target_sequence = 0;
        a.next_frame = static_cast<uint8_t>(seq->frame_count() - 1);
        a.phase = Ps2Float::from_host(0.9f);
        a.step = Ps2Float::from_host(0.5f);
        a.speed = Ps2Float::from_host(1.0f);
        a.hold = hold;
        r.handlers.flags_seen.clear();
        r.update();
        ASSERT_EQ(r.handlers.flags_seen.size(), 1u) << int(hold);
        EXPECT_NE(r.handlers.flags_seen[0] & 2, 0) << int(hold) << ": the handler sees the end";
        EXPECT_EQ(r.hero.held_item->layer.anim.target_sequence, hold == 0 ? 1 : 0) << int(hold);
    }
}

TEST(ItemSpine, TheKindTwoRowThroughTheHeroCore) {
    RecordingHandlers handlers;
    TableItemHandlers table(handlers);
    EXPECT_EQ(table.item_tag(12), 2);
    EXPECT_EQ(table.item_tag(8), 1);
    EXPECT_EQ(table.item_tag(31), 0);
    EXPECT_EQ(table.item_tag(24), 0);
}

TEST(ItemSpine, TheDronesSpendAmmunitionWhenLimited) {
    struct Case {
        uint8_t limited;
        int32_t ammo;
        bool launched;
        int calls;
        int32_t ammo_after, shots_after;
    };
    const Case cases[] = {{1, 2, true, 1, 1, 1}, {1, 0, true, 0, 0, 0}, {0, 0, true, 1, 0, 0}, {1, 2, false, 1, 2, 0}};
    for (const Case& c : cases) {
        ItemRig r;
        r.hero.equipment.ammo_limited[24] = c.limited;
        r.hero.item_counts[24] = c.ammo;
        r.handlers.drones = c.launched;
        r.selection.drone_launch = 1;
        r.update();
        EXPECT_EQ(r.handlers.drone_calls, c.calls);
        EXPECT_EQ(r.hero.item_counts[24], c.ammo_after);
        EXPECT_EQ(r.hero.equipment.shots[24], c.shots_after);
        EXPECT_EQ(r.selection.drone_launch, 0);
    }
    // The selection only marks the launch; the dispatch that follows spends it.
    ItemRig r;
    r.selection.drone_launch = 1;
    r.selection.requested = 15;
    r.select();
    EXPECT_EQ(r.hero.equipment.drone_launch_pending, 1);
    EXPECT_EQ(r.selection.requested, 0u);
}

// The Dodirudid's flame goes out once another item is in hand: its flame
// moby, its light or its sound loop 0, each alone, run its stop (every flame
// slot dying); with none of them, or with the Dodirudid held, nothing stops.
TEST(ItemSpine, TheDodirudidStopsWhenAnotherItemIsHeld) {
    struct Case {
        const char* what;
        uint32_t held;
        uint8_t flame_moby;
        uint32_t light;
        uint32_t loop0;
        bool stops;
    };
    const Case cases[] = {
        {"nothing running", 8, 0, 0xffffffffu, 0, false},
        {"its flame moby", 8, 1, 0xffffffffu, 0, true},
        {"its light", 8, 0, 5, 0, true},
        {"its sound loop", 8, 0, 0xffffffffu, 1, true},
        {"all, the Dodirudid held", 16, 1, 5, 1, false},
    };
    for (const Case& c : cases) {
        ItemRig r;
        r.update();  // the wrench in hand
        r.hero.held_item_id = c.held;
        DodirudidState& d = r.hero.equipment.dodirudid;
        d.flame_moby_present = c.flame_moby;
        d.flame_moby = 99;  // beyond the table: nothing to despawn
        d.light_slot = c.light;
        r.hero.equipment.gadget_loops[0].active = c.loop0;
        for (FlameSlot& f : d.flame_slots) f.state = 1;
        r.update();
        for (const FlameSlot& f : d.flame_slots) EXPECT_EQ(f.state, c.stops ? 2 : 1) << c.what;
        if (c.stops) {
            EXPECT_EQ(d.light_slot, 0xffffffffu) << c.what;
            EXPECT_EQ(d.flame_moby_present, 0) << c.what;
        }
    }
}

TEST(ItemSpine, AttachmentPosesOfTheTwoAngles) {
    struct Case {
        float angle;
        std::array<float, 4> q;
    };
    const Case cases[] = {{0.5f, {-0.24740396f, 0.0f, 0.0f, 0.96891242f}},
                          {2.5f, {0.94898462f, 0.0f, 0.0f, -0.31532234f}}};
    for (const Case& c : cases) {
        JointSpring s;
        s.angle = {rf(c.angle), {}, {}};
        s.scale = rf(1.0f);
        const JointManipulator m = hero_attachment_pose(s, 3);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(m.rotation[i].to_host(), c.q[i], 1e-6f) << c.angle << " " << i;
        EXPECT_EQ(m.joint, 3);
    }
}

TEST(ItemSpine, AttachmentsThroughTheJointMap) {
    HeroRecord h = hero_record_default();
    h.item_spring_bank[0].code = (h.item_spring_bank[0].code & 0xFFFF0000u) | 2;
    h.item_spring_bank[1].code = (h.item_spring_bank[1].code & 0xFFFF0000u) | 1;
    h.item_spring_bank[2].code = (h.item_spring_bank[2].code & 0xFFFF0000u) | 7;
    h.equipment.attach_slots = {0, 1, 2, 5};
    const std::vector<uint8_t> map{9, 255, 4};
    attachments_rebuild(h, map);
    ASSERT_EQ(h.equipment.attachments.size(), 1u) << "joint 1 maps to 255, joint 7 is past the map, slot 5 skipped";
    EXPECT_EQ(h.equipment.attachments[0].joint, 4);
}

// The dispatch's slot step while a model is held: a slot whose spring moves
// goes on the list (once), one that has come to rest leaves it, one without
// a joint is not looked at; the poses follow the held class's joint map.
TEST(ItemSpine, TheHeldModelsSlotsFollowTheirSprings) {
    ItemRig r;
    r.model.class_attach_map = {{300, {20, 21, 22}}, {71, {10, 11, 12}}};
    r.update();
    ASSERT_EQ(r.hero.held_item_id, 8u);
    std::array<JointSpring, 3>& bank = r.hero.item_spring_bank;
    bank[0].code = (bank[0].code & 0x00FF0000u) | 2;  // moving: an angle to turn to
    bank[0].angle_impulse[0] = rf(0.3f);
    bank[1].code = (bank[1].code & 0x00FF0000u) | 1;  // at rest
    bank[1].scale_request = rf(1.0f);
    r.hero.equipment.attach_slots = {1, 2};  // slot 2 names no joint
    for (int tick = 0; tick < 2; ++tick) {
        r.update();
        EXPECT_EQ(r.hero.equipment.attach_slots, (std::vector<uint8_t>{2, 0})) << tick;
        bank[0].angle_impulse[0] = rf(0.3f);
    }
    EXPECT_EQ(bank[0].code >> 24, 5u) << "the step marks the slot's state";
    EXPECT_EQ(bank[1].code >> 24, 5u);
    ASSERT_EQ(r.hero.equipment.attachments.size(), 1u);
    EXPECT_EQ(r.hero.equipment.attachments[0].joint, 12) << "joint 2 through the wrench's map";
}

TEST(ItemSpine, TheDetectorsBeamTurnsJointThreeOfTheMapFirst) {
    struct Case {
        const char* what;
        uint32_t item;
        uint8_t beam_on;
        std::vector<uint8_t> map;
        size_t poses;
    };
    const Case cases[] = {
        {"the beam on", kDezuzUraradorItem, 1, {9, 255, 4, 6}, 2},
        {"the beam off", kDezuzUraradorItem, 0, {9, 255, 4, 6}, 1},
        {"another item", 15, 1, {9, 255, 4, 6}, 1},
        {"a map of three", kDezuzUraradorItem, 1, {9, 255, 4}, 1},
        {"joint 3 unmapped", kDezuzUraradorItem, 1, {9, 255, 4, 255}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h = hero_record_default();
        h.item_spring_bank[0].code = (h.item_spring_bank[0].code & 0xFFFF0000u) | 2;
        h.equipment.attach_slots = {0};
        h.held_item_id = c.item;
        h.equipment.detector.beam_on = c.beam_on;
        h.equipment.detector.rotation = {0.6f, 0.0f, 0.0f, 0.8f};
        attachments_rebuild(h, c.map);
        const std::vector<JointManipulator>& a = h.equipment.attachments;
        ASSERT_EQ(a.size(), c.poses);
        EXPECT_EQ(a.back().joint, 4) << "the slot's pose comes last";
        if (c.poses == 2) {
            JointManipulator beam;
            beam.rotation = {rf(0.6f), rf(0.0f), rf(0.0f), rf(0.8f)};
            beam.joint = 6;
            EXPECT_EQ(a[0], beam);
        }
    }
}

TEST(ItemSpine, ADrawPutsTheDetectorsBeamAtRest) {
    ItemRig r;
    DetectorBlock& d = r.hero.equipment.detector;
    d.beam_on = 1;
    d.rotation = {0.6f, 0.0f, 0.0f, 0.8f};
    d.beam_colour = 0xFF3333FFu;
    d.head = {1, 2, 3};
    d.beam_end = {4, 5, 6};
    r.update();
    ASSERT_TRUE(r.hero.held_item);
    EXPECT_EQ(d.beam_on, 0);
    EXPECT_EQ(d.rotation, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(d.beam_colour, 0x80808080u);
    EXPECT_EQ(d.head, (std::array<float, 3>{}));
    EXPECT_EQ(d.beam_end, (std::array<float, 3>{4, 5, 6})) << "only the head is cleared";
}

// The shared glow over a plain model of its formula.
TEST(ItemSpine, TheSharedGlowPulses) {
    HeroRecord h = hero_record_default();
    float angle = 0.0f;
    for (int tick = 0; tick < 200; ++tick) {
        item_lights_step(h, false, false);
        angle += 0.03781547f;
        if (angle > 3.14159265f) angle -= 6.2831853f;
        const float w = std::sin(angle) * 0.5f + 0.5f;
        const uint32_t expect = uint32_t(int(50 * w + 110 * (1 - w))) | uint32_t(int(140 * (1 - w) + 50 * w)) << 8 |
                                uint32_t(int(90 * w + 110 * (1 - w))) << 16 | uint32_t(int(128 * w + 128 * (1 - w))) << 24;
        ASSERT_EQ(h.equipment.glow_colour, expect) << tick;
    }
    EXPECT_TRUE(h.equipment.item_lights.empty());
}

TEST(ItemSpine, LightsOfTheHeadItemAndTheHeldGlow) {
    HeroRecord h = hero_record_default();
    h.head_item = 5;
    item_lights_step(h, true, false);
    ASSERT_EQ(h.equipment.item_lights.size(), 2u);
    EXPECT_EQ(h.equipment.item_lights[0].kind, 3);
    EXPECT_EQ(h.equipment.item_lights[1].kind, 259);
    EXPECT_EQ(h.equipment.item_lights[1].colour, 0x301EAA1Eu);
    // The Zadazeru's glow fades in from black and is kept while it stays.
    h.held_item_id = 13;
    item_lights_step(h, false, true);
    EXPECT_EQ(h.equipment.held_glow.item, 13u);
    const uint32_t first = h.equipment.held_glow.colour;
    EXPECT_EQ(first, 0x0201010Au) << "angle 0.0785 lies in the bright range: byte 0 +10.5, byte 1 +1";
    item_lights_step(h, false, true);
    const float ten = 10.0f;
    EXPECT_EQ(h.equipment.held_glow.colour & 0xFF, uint32_t(int(ten * 0.95f + 10.5f)));
    EXPECT_EQ(h.equipment.item_lights.back().kind, 1);
    // Another item starts from black again.
    h.held_item_id = 19;
    item_lights_step(h, false, true);
    EXPECT_EQ(h.equipment.held_glow.item, 19u);
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// An attach point of the held model: its joint list posed on the model's
// own sequence player (here the grip turned by the frame's quaternion about
// y), the head joint's rest offset (0, 0, 512) carried through the model's
// rows and position at the class's scale; against a plain rotation of the
// offset. Missing and empty points give none.
// The hero's cinematic byte puts out both the head item's lights and the
// held item's glow in the tick's update; the state kind plays no part.
TEST(ItemSpine, TheCinematicBytePutsTheItemLightsOut) {
    struct Case {
        const char* what;
        uint8_t cinematic;
        uint32_t state_kind;
        bool lit;
    };
    const Case cases[] = {
        {"clear", 0, 0, true},
        {"clear, state kind 24", 0, 24, true},
        {"set", 1, 0, false},
        {"set, state kind 24", 1, 24, false},
    };
    for (const Case& c : cases) {
        ItemRig r;
        r.update();  // the wrench in hand
        ASSERT_TRUE(r.hero.held_item.has_value()) << c.what;
        r.hero.held_item_id = 13;  // an item with a glow of its own
        r.hero.head_item = 5;
        r.hero.head_channel_state = 1;
        r.hero.moby_flag_request = c.cinematic;
        r.hero.state_kind = c.state_kind;
        r.update();
        const std::vector<ItemLight>& lights = r.hero.equipment.item_lights;
        const bool head = std::any_of(lights.begin(), lights.end(), [](const ItemLight& l) { return l.kind == 259; });
        const bool glow = std::any_of(lights.begin(), lights.end(), [](const ItemLight& l) { return l.kind == 1; });
        EXPECT_EQ(head, c.lit) << c.what << ": the head item's light";
        EXPECT_EQ(glow, c.lit) << c.what << ": the held item's glow light";
        EXPECT_EQ(r.hero.equipment.held_glow.item, c.lit ? 13u : 0u) << c.what;
    }
}

TEST(ItemSpine, TheHeldModelsAttachPoints) {
    struct Case {
        const char* what;
        double turn;   // the grip's turn about y, radians
        bool tilted;   // rows turned a quarter about x: z becomes -y
        float scale;
    };
    const Case cases[] = {
        {"at rest", 0.0, false, 1.0f},
        {"a sixth turned", std::numbers::pi / 6, false, 1.0f},
        {"a quarter turned", std::numbers::pi / 2, false, 1.0f},
        {"turned over", std::numbers::pi, false, 1.0f},
        {"rows tilted", 0.0, true, 1.0f},
        {"twice the scale", std::numbers::pi / 3, false, 2.0f},
    };
    for (const Case& c : cases) {
        const auto q = [](double v) { return static_cast<int16_t>(std::lround(32767.0 * v)); };
        ItemClassRecord cls;
        cls.pose = wrench_pose({0, q(std::sin(c.turn / 2)), 0, q(std::cos(c.turn / 2))});
        cls.attach_points = {{0}, {0, 1}, {}};
        cls.scale = rf(c.scale);
        HeldItem held;
        held.held_item_position = {rf(10), rf(20), rf(30)};
        held.held_item_rows = c.tilted ? Ps2Mat34{Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, {}, rf(1), {}},
                                                  Ps2Vec{{}, rf(-1), {}, {}}}
                                       : Ps2Mat34{Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}},
                                                  Ps2Vec{{}, {}, rf(1), {}}};
        const std::optional<Ps2Vec> grip = held_attach_point(held, cls, 0);
        const std::optional<Ps2Vec> head = held_attach_point(held, cls, 1);
        ASSERT_TRUE(grip && head) << c.what;
        EXPECT_EQ(grip->x, rf(10)) << c.what;
        EXPECT_EQ(grip->z, rf(30)) << c.what;
        // The offset of half a unit (times the scale), turned about y.
        const double r = 0.5 * c.scale;
        const double side = r * std::sin(c.turn), up = r * std::cos(c.turn);
        EXPECT_NEAR(std::fabs(head->x.to_host() - 10.0), std::fabs(side), 2e-4) << c.what;
        if (c.tilted) {
            EXPECT_NEAR(head->y.to_host(), 20.0 - up, 2e-4) << c.what;
            EXPECT_NEAR(head->z.to_host(), 30.0, 2e-4) << c.what;
        } else {
            EXPECT_NEAR(head->y.to_host(), 20.0, 2e-4) << c.what;
            EXPECT_NEAR(head->z.to_host(), 30.0 + up, 2e-4) << c.what;
        }
        EXPECT_FALSE(held_attach_point(held, cls, 2)) << "an empty list is no point: " << c.what;
        EXPECT_FALSE(held_attach_point(held, cls, 3)) << "past the points: " << c.what;
    }
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// The held items' own glows, tick by tick against a plain reading of their
// table (host single precision, bytes truncated): the angle step, the target
// colour and its fade, and the light each adds.
struct GlowModel {
    uint32_t item = 0;
    bool active = false;
    uint32_t frames = 0;
    float angle = 0.0f;
    uint32_t colour = 0;
    static uint8_t byte(uint32_t c, int i) { return uint8_t(c >> (8 * i)); }
    static uint32_t pack(int b0, int b1, int b2, int b3) {
        return uint32_t(uint8_t(b0)) | uint32_t(uint8_t(b1)) << 8 | uint32_t(uint8_t(b2)) << 16 | uint32_t(uint8_t(b3)) << 24;
    }
    static float wrap(float a) {
        if (a > 3.14159265f) a -= 6.2831853f;
        if (a < -3.14159265f) a += 6.2831853f;
        return a;
    }
    static uint32_t fade(uint32_t target, uint32_t prev, float k, float keep) {
        int b[4];
        for (int i = 0; i < 4; ++i) b[i] = int(k * float(byte(target, i)) + keep * float(byte(prev, i)));
        return pack(b[0], b[1], b[2], b[3]);
    }
    // One tick; the light it adds (kind 0: none).
    ItemLight step() {
        ItemLight light;
        if (item == 13) {
            angle = wrap(angle + 0.07853982f);
            const bool in = angle > 0.0f && angle < 2.0943952f;
            colour = pack(int(float(byte(colour, 0)) * 0.95f + (in ? 10.5f : 1.0f)),
                          int(float(byte(colour, 1)) * 0.95f + (in ? 1.0f : 10.5f)),
                          int(float(byte(colour, 2)) * 0.95f + 1.0f), int(float(byte(colour, 3)) * 0.95f + 2.0f));
            light = {1, {Ps2Float::from_host(0.1f), Ps2Float::from_host(0.03f), {}, {}}, {}, colour};
        } else if (item == 16) {
            angle = wrap(angle + (active ? 0.0785398f : 0.0523599f));
            const float s = host::sin_f32(angle);
            const int a = int(20.0f * s + 30.0f), b = int(90.0f * s + 150.0f);
            const uint32_t target = active ? pack(b, a, a, 32) : pack(a, b, a, 32);
            colour = fade(target, colour, 0.13f, 0.87f);
            const int alpha = std::min(int(frames) - 50, 32);
            light = {257, {Ps2Float::from_host(0.15f), Ps2Float::from_host(0.04f), {}, {}}, {},
                     (target & 0xFFFFFFu) | uint32_t(uint8_t(alpha)) << 24};
        } else if (item == 17 || item == 20) {
            angle = wrap(angle + 0.072722055f);
            const float limit = item == 17 ? 2.2689281f : 2.4434609f;
            const bool bright = angle <= 0.0f || angle >= limit;
            uint32_t target = item == 17 ? (bright ? 0x28C8C8C8u : 0x280A0A0Au) : (bright ? 0x00DCDCDCu : 0x000A0A0Au);
            target = pack(byte(target, 0) & 0xDE, byte(target, 1) & 0xDE, byte(target, 2) & 0xDE, byte(target, 3));
            colour = fade(target, colour, 0.07f, 0.93f);
            const int b1 = byte(colour, 1);
            const uint32_t alpha = ((uint32_t(b1) * 0x28F600u) & 0x3F000000u) >> 24;
            light.kind = 2;
            light.values = item == 17 ? std::array<Ps2Float, 4>{Ps2Float::from_host(0.01734525f),
                                                                Ps2Float::from_host(-0.03917729f),
                                                                Ps2Float::from_host(0.0962345f), Ps2Float::from_host(0.15f)}
                                      : std::array<Ps2Float, 4>{Ps2Float::from_host(0.01710421f),
                                                                Ps2Float::from_host(-0.09391942f),
                                                                Ps2Float::from_host(0.14095412f), Ps2Float::from_host(0.17f)};
            light.radius = Ps2Float::from_host(0.1f);
            light.colour = pack(int(float(byte(colour, 0)) * 0.2f), b1, int(float(byte(colour, 2)) * 0.2f), int(alpha));
        } else if (item == 19) {
            angle = wrap(angle + (active ? 0.1221731f : 0.0378155f));
            const float s = host::sin_f32(angle);
            const uint32_t target = active ? pack(int(30.0f * s + 50.0f), int(30.0f * s + 50.0f), int(90.0f * s + 170.0f), 128)
                                           : pack(int(70.0f * s + 100.0f), int(40.0f * s + 70.0f), int(40.0f * s + 70.0f), 128);
            colour = fade(target, colour, 0.15f, 0.85f);
        }
        return light;
    }
};

TEST(ItemSpine, TheHeldItemsGlowsAgainstTheirTable) {
    struct Case {
        uint32_t item;
        bool active;
        uint32_t frames;
        float start_angle;
    };
    const Case cases[] = {{13, false, 0, 0.0f},   {16, false, 51, 0.0f}, {16, true, 60, 1.0f},  {16, false, 90, -2.0f},
                          {17, false, 0, 0.0f},   {17, false, 0, 2.1f},  {20, false, 0, 0.0f},  {20, true, 0, 2.3f},
                          {19, false, 0, 0.0f},   {19, true, 0, -0.5f}};
    for (const Case& c : cases) {
        HeroRecord h = hero_record_default();
        h.held_item_id = c.item;
        h.item_pose_active = c.active ? 1 : 0;
        h.equipment.held_frames = c.frames;
        h.equipment.held_glow = {c.item, 0, Ps2Float::from_host(c.start_angle), 0, 1};
        GlowModel m{c.item, c.active, c.frames, c.start_angle, 0};
        for (int tick = 0; tick < 200; ++tick) {
            item_lights_step(h, false, true);
            const ItemLight want = m.step();
            ASSERT_EQ(h.equipment.held_glow.colour, m.colour) << c.item << " tick " << tick;
            ASSERT_EQ(h.equipment.held_glow.angle, Ps2Float::from_host(m.angle)) << c.item << " tick " << tick;
            if (want.kind == 0) {
                ASSERT_TRUE(h.equipment.item_lights.empty()) << c.item;
            } else {
                ASSERT_EQ(h.equipment.item_lights.size(), 1u) << c.item;
                ASSERT_EQ(h.equipment.item_lights[0], want) << c.item << " tick " << tick;
            }
        }
    }
    // The Zara Revur's bright turn begins exactly where its angle reaches
    // the limit: a step that lands on 2.2689281 is bright, one just short of
    // it is not.
    for (const float target : {2.2689281f, std::nextafter(2.2689281f, 0.0f)}) {
        HeroRecord h = hero_record_default();
        h.held_item_id = 17;
        float start = target - 0.072722055f;
        while (start + 0.072722055f < target) start = std::nextafter(start, 4.0f);
        while (start + 0.072722055f > target) start = std::nextafter(start, 0.0f);
        ASSERT_EQ(start + 0.072722055f, target);
        h.equipment.held_glow = {17, 0, Ps2Float::from_host(start), 0, 1};
        item_lights_step(h, false, true);
        const bool bright = target >= 2.2689281f;
        EXPECT_EQ(h.equipment.held_glow.colour, bright ? 0x020E0E0Eu : 0x02000000u) << target;
    }
    // Outside the glowing items, and for the Dodirudid before its 51st
    // tick, no glow of its own.
    for (const auto& [item, frames] : {std::pair<uint32_t, uint32_t>{14, 0}, {16, 50}, {21, 0}}) {
        HeroRecord h = hero_record_default();
        h.held_item_id = item;
        h.equipment.held_frames = frames;
        item_lights_step(h, false, true);
        EXPECT_EQ(h.equipment.held_glow.on, 0u) << item;
        EXPECT_TRUE(h.equipment.item_lights.empty()) << item;
    }
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// What the services closures run over: the rig's table and a game state of
// their own, on a copy of the hero record.
struct HeroLightWorld {
    uint32_t seed = 7;
    FakeClassProvider classes;
    std::unique_ptr<GameState> state = std::make_unique<GameState>();
};

void hero_light_runs(RecordingGameServices& game, HeroLightWorld& world, MobyArray& table, const HeroRecord& hero) {
    game.run_rule = [&world, &table, &hero](const std::function<void(ServicesContext&)>& body) {
        HeroRecord copy = hero;
        ServicesContext ctx = services_context_new(table, copy, world.seed, world.classes, *world.state, 0);
        body(ctx);
    };
}

// The hero's light: lit for the glider and the thruster pack while not busy,
// reset each tick while the hero is himself and left alone while a body is
// active; the light hook's call for his moby is queued while it or an item
// light is lit.
TEST(ItemSpine, TheHeroLightAndTheLightHook) {
    const HeroLight lit{4, rf(0.015f), {rf(0.057f), rf(0.08f)}, 0x280000C0u};
    const HeroLight earlier{7, rf(1.0f), {rf(2.0f), rf(3.0f)}, 0x11223344u};
    struct Case {
        const char* what;
        uint32_t pack;
        uint16_t busy;
        uint8_t body;
        bool head_light;  // the head item's lights are on
        bool lit;         // the light comes out lit
        bool call;        // the hook's call is queued
    };
    const Case cases[] = {
        {"the glider", 2, 0, 0, false, true, true},
        {"the thruster pack", 3, 0, 0, false, true, true},
        {"a busy glider", 2, 1, 0, false, false, false},
        {"a busy thruster pack with item lights", 3, 1, 0, true, false, true},
        {"the diving pack", 4, 0, 0, false, false, false},
        {"the diving pack with item lights", 4, 0, 0, true, false, true},
        {"no pack", 0, 0, 0, false, false, false},
        {"a glider with item lights", 2, 0, 0, true, true, true},
        {"a body is active", 2, 0, 1, false, false, false},
        {"a body is active, with item lights", 2, 0, 1, true, false, false},
    };
    for (const Case& c : cases) {
        ItemRig r;
        RecordingGameServices game;
        HeroLightWorld world;
        hero_light_runs(game, world, r.mobys, r.hero);
        r.hero.pack_item = c.pack;
        r.hero.pack_busy = c.busy;
        r.hero.active_body = c.body;
        r.hero.equipment.hero_light = earlier;
        if (c.head_light) {
            r.hero.head_item = 5;
            r.hero.head_channel_state = 2;
        }
        items_update(r.hero, r.selection, r.mobys, r.anim, r.seed, r.tick(), game, r.handlers);
        const HeroLight& got = r.hero.equipment.hero_light;
        if (c.body != 0) {
            EXPECT_EQ(got, earlier) << c.what;
        } else if (c.lit) {
            EXPECT_EQ(got, lit) << c.what;
        } else {
            EXPECT_EQ(got.type, 255) << c.what;
        }
        EXPECT_EQ(game.runs, c.call ? 1u : 0u) << c.what;
        const std::vector<DeferredCall>& calls = world.state->deferred.calls;
        ASSERT_EQ(calls.size(), c.call ? 1u : 0u) << c.what;
        if (c.call) {
            EXPECT_EQ(calls[0], (DeferredCall{19, 0, 0, 0, 0})) << c.what << ": kind 19 on the hero's moby";
        }
    }
}

// A full call queue takes no more; the light is lit all the same.
TEST(ItemSpine, TheLightHookOnAFullQueue) {
    ItemRig r;
    RecordingGameServices game;
    HeroLightWorld world;
    hero_light_runs(game, world, r.mobys, r.hero);
    world.state->deferred.calls.assign(64, DeferredCall{10, 0, 0, 0, 1});
    r.hero.pack_item = 3;
    items_update(r.hero, r.selection, r.mobys, r.anim, r.seed, r.tick(), game, r.handlers);
    EXPECT_EQ(r.hero.equipment.hero_light.type, 4);
    EXPECT_EQ(game.runs, 1u);
    ASSERT_EQ(world.state->deferred.calls.size(), 64u);
    EXPECT_EQ(world.state->deferred.calls.back().kind, 10);
}

}  // namespace
}  // namespace qz::game::test
