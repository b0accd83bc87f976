// The equipment spine: drawing the held model, the selection's switches
// (square to the wrench, the circle button, the menus' requests), the put-away
// that takes two ticks, the handler dispatch by row kind, the wet and board
// blocks, the attachment poses and the shared glow.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-game/src/items/attachment_pose.hpp"
#include "qz-game/tests/hero/items/item_rig.hpp"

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

// Square while a gun is in hand: the switch is decided on one tick (the put-
// away sequence starts, the head-look delay is drawn once), completed on the
// next, and the wrench is drawn two ticks after that.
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

TEST(ItemSpine, TheLatchRemembersTheGun) {
    ItemRig r;
    r.selection.selected = 15;
    r.update();
    r.hero.reset_mark = 1;
    r.update();
    EXPECT_EQ(r.hero.held_item_tag, 3u);
    EXPECT_EQ(r.hero.item_return_id, 15u);
    EXPECT_EQ(r.hero.reset_mark, 0);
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
        EXPECT_EQ(r.hero.item_stowed != 0, c.blocked) << c.state;
        EXPECT_EQ(r.hero.attack_block != 0, c.blocked) << c.state;
        EXPECT_EQ(r.hero.item_hidden_state, c.hidden) << c.state;
        if (c.blocked && c.kind != 22) {
            EXPECT_EQ(r.hero.equipment.next_item, 8u) << c.state << ": the latch";
        }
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
