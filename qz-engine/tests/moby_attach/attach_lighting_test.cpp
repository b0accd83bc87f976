// The attached items' records as the GPU reads them: each lit with the
// level's directional lights, the hero's light word and colour (the tinted
// form for an item in its variant), unlit without a light set, and the
// frame's point lights that reach the item; and the colour overrides and
// material variants, passed on only when they change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_attach/attach_plugin.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-engine/tests/support/turned_class.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;

Ps2Vec lit_vec(float x, float y, float z, float w = 0) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// Four directional records, each its own direction and colour.
LevelLights lit_level() {
    LevelLights l;
    l.lights.count = 4;
    for (size_t r = 0; r < 4; ++r) {
        const float k = float(r + 1);
        l.lights.records[r].rows = {lit_vec(0.3f * k, -0.5f, 0.8f, 0), lit_vec(0.6f, 0.2f * k, -0.4f, 0),
                                    lit_vec(40.0f * k, 90.0f, 20.0f + k, 128), lit_vec(10.0f, 12.0f * k, 30.0f, 1)};
    }
    return l;
}

// A quarter turn about z, at (10, 20, 3), twice the unit size, palette base 7.
AttachedItem lit_item() {
    AttachedItem i;
    i.world = {lit_vec(0, 1, 0), lit_vec(-1, 0, 0), lit_vec(0, 0, 1)};
    i.position = lit_vec(10, 20, 3);
    i.scale = Ps2Float::from_host(2048.0f);
    i.joint_offset = 7;
    return i;
}

uint32_t lit_word_at(std::span<const uint8_t> bytes, size_t at) {
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

std::array<float, 9> lit_rows(const AttachedItem& i) {
    std::array<float, 9> rows{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) rows[3 * r + c] = i.world[r][int(c)].to_host();
    return rows;
}

// The record's head from the item's place and the light block the light
// routines give for these inputs.
std::array<uint8_t, 192> lit_head(const AttachedItem& i, const LevelLights& l, uint32_t word, uint32_t ambient,
                                  bool tinted) {
    const formats::MobyLightMatrix m = {i.world[0], i.world[1], i.world[2]};
    const formats::MobyLightMatrices block = tinted ? formats::moby_light_setup(m, l.lights, word, ambient, 0x80)
                                                    : formats::light_matrices(m, l.lights, word, ambient, 0x80);
    return encode_moby_instance({i.position.x.to_host(), i.position.y.to_host(), i.position.z.to_host()}, lit_rows(i),
                                i.scale.to_host(), &block);
}

TEST(AttachedItemRecord, LitByTheLevelsLightsWithTheHerosWordAndColour) {
    const LevelLights lights = lit_level();
    const std::array<uint8_t, 3> colour = {0x20, 0x40, 0x60};
    const uint32_t ambient = 0x604020;
    const AttachedItem base = lit_item();
    const auto record = attached_item_record(base, &lights, 0x400201, colour, {});
    EXPECT_EQ(lit_word_at(record, 192), 7u) << "the palette base";
    EXPECT_EQ(lit_word_at(record, 196), 0u) << "lit";
    EXPECT_TRUE(std::equal(record.begin(), record.begin() + 192, lit_head(base, lights, 0x400201, ambient, false).begin()));

    // Each input on its own changes the record, as the light routines say.
    struct Case {
        const char* what;
        uint32_t word;
        std::array<uint8_t, 3> colour;
        void (*edit)(AttachedItem&);
        bool tinted;
    };
    const Case cases[] = {
        {"another light word", 0x800103, colour, [](AttachedItem&) {}, false},
        {"another colour", 0x400201, {0x70, 0x10, 0x05}, [](AttachedItem&) {}, false},
        {"turned the other way", 0x400201, colour,
         [](AttachedItem& i) { i.world = {lit_vec(0, -1, 0), lit_vec(1, 0, 0), lit_vec(0, 0, 1)}; }, false},
        {"in its variant: the tinted form", 0x400201, colour, [](AttachedItem& i) { i.variant = 1; }, true},
    };
    for (const Case& c : cases) {
        AttachedItem item = base;
        c.edit(item);
        const auto r = attached_item_record(item, &lights, c.word, c.colour, {});
        const uint32_t amb = uint32_t{c.colour[0]} | uint32_t{c.colour[1]} << 8 | uint32_t{c.colour[2]} << 16;
        EXPECT_TRUE(std::equal(r.begin(), r.begin() + 192, lit_head(item, lights, c.word, amb, c.tinted).begin())) << c.what;
        EXPECT_NE(r, record) << c.what;
        EXPECT_EQ(lit_word_at(r, 196), 0u) << c.what;
    }

    // Without a light set the item is unlit: mode 2 and no light block.
    const auto unlit = attached_item_record(base, nullptr, 0x400201, colour, {});
    EXPECT_EQ(lit_word_at(unlit, 196), 2u);
    const std::array<uint8_t, 192> plain = encode_moby_instance({10, 20, 3}, lit_rows(base), 2048.0f, nullptr);
    EXPECT_TRUE(std::equal(unlit.begin(), unlit.begin() + 192, plain.begin()));
}

// The point lights of the frame that reach the item's own position go into
// its record; one that reaches only the hero's place does not.
TEST(AttachedItemRecord, ThePointLightsThatReachTheItem) {
    const LevelLights lights = lit_level();
    const AttachedItem item = lit_item();
    const std::array<float, 3> at = {10, 20, 3};
    auto light = [](std::array<float, 3> p, float r, std::array<float, 3> colour) {
        PointLight l;
        l.position = p;
        l.radius = r;
        l.colour = colour;
        return l;
    };
    const auto none = attached_item_record(item, &lights, 0x400201, {}, {});
    const std::vector<PointLight> far = {light({30, 20, 3}, 5, {1, 1, 1})};
    EXPECT_EQ(attached_item_record(item, &lights, 0x400201, {}, far), none) << "out of its reach";

    const std::vector<PointLight> two = {light({11, 20, 3}, 4, {0.5f, 0, 0}), light({10, 18, 3}, 3, {0, 0, 0.75f})};
    for (size_t n : {size_t{1}, size_t{2}}) {
        const std::span<const PointLight> lit(two.data(), n);
        auto expected = none;
        write_point_light(expected, accumulate_point_light(lit, n, at, lit_rows(item)));
        const auto r = attached_item_record(item, &lights, 0x400201, {}, lit);
        EXPECT_EQ(r, expected) << n << " lights";
        EXPECT_NE(r, none) << n;
    }
    EXPECT_NE(attached_item_record(item, &lights, 0x400201, {}, std::span<const PointLight>(two.data(), 1)),
              attached_item_record(item, &lights, 0x400201, {}, two))
        << "every light of the frame counts";
}

// The hero's light word and colour come from his moby row; none without it.
TEST(AttachedItemRecord, TheHerosLightWordAndColourFromHisRow) {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(3);
    play.hero_moby = 1;
    play.game.tick.mobys.records[1].render_word = 0x123456;
    play.game.tick.mobys.records[1].colour = {9, 8, 7, 6};
    play.game.tick.mobys.records[0].render_word = 0x999;
    game::HeldItem held;
    held.held_item_position = {Ps2Float::from_host(1.5f), Ps2Float::from_host(-2.0f), Ps2Float::from_host(3.25f)};
    held.held_item_class = 71;
    held.held_item_mode = 2;
    play.game.tick.hero.held_item = held;
    HeroItemInputs in = hero_item_inputs(play);
    EXPECT_EQ(in.light_word, 0x123456u);
    EXPECT_EQ(in.colour, (std::array<uint8_t, 3>{9, 8, 7}));
    ASSERT_TRUE(in.hand);
    EXPECT_EQ(in.hand->position.x.to_host(), 1.5f);
    EXPECT_EQ(in.hand->position.y.to_host(), -2.0f);
    EXPECT_EQ(in.hand->position.z.to_host(), 3.25f);
    EXPECT_EQ(in.hand->class_id, 71);
    EXPECT_EQ(in.hand->flag, 2);
    play.hero_moby = 3;
    in = hero_item_inputs(play);
    EXPECT_EQ(in.light_word, 0u) << "a hero row past the table";
    EXPECT_EQ(in.colour, (std::array<uint8_t, 3>{}));
}

// What the hero wears, as the game's record holds it: the back item's first
// part is the pack (its class the one level start found for the pack item
// its channel shows, on while that channel runs), its second Zinko; the head
// layer's class is its item's (the item-class list's, else the fixed table);
// the boots and head ids and the head channel's state are the slots'.
TEST(HeroItemInputs, TheBackItemTheHeadLayerAndTheSlots) {
    gameplay::Play play;
    HeroItemInputs in = hero_item_inputs(play);
    EXPECT_FALSE(in.back);
    EXPECT_FALSE(in.zinko);
    EXPECT_FALSE(in.head);
    EXPECT_FALSE(in.item_classes) << "no item-class list";

    gameplay::BackItemRecord packs;
    packs.back_packs = {{2, 607, nullptr}, {3, 608, nullptr}};
    game::HeroRecord& hero = play.game.tick.hero;
    game::BackItem b;
    b.part_a.anim.current_sequence = 5;
    b.part_a.snapshot = formats::MobyFrame{};
    b.part_b.anim.current_sequence = 9;
    b.back_item_kind = 3;
    b.back_item_variant = 3;
    b.back_item_colour = 0x80402010u;
    hero.back_item = b;
    struct PackCase {
        const char* what;
        bool record;
        uint32_t variant, kind;
        int16_t class_id;
    };
    const PackCase packs_cases[] = {
        {"the Radiveza-Vava's class", true, 3, 3, 608},
        {"the pack on its channel's start", true, 2, 2, 607},
        {"a channel back at rest", true, 2, 0, 607},
        {"a pack item the level has no class for", true, 4, 3, 0},
        {"no back items on the level", false, 2, 3, 0},
    };
    for (const PackCase& c : packs_cases) {
        play.back_items = c.record ? std::optional(packs) : std::nullopt;
        hero.back_item->back_item_variant = c.variant;
        hero.back_item->back_item_kind = c.kind;
        in = hero_item_inputs(play);
        ASSERT_TRUE(in.back) << c.what;
        EXPECT_EQ(in.back->class_id, c.class_id) << c.what;
        EXPECT_EQ(in.back->block.class_id, c.class_id) << c.what;
        EXPECT_EQ(in.back->on, c.kind) << c.what;
        EXPECT_EQ(in.back->colour, 0x80402010u) << c.what;
        EXPECT_EQ(in.back->block.state.current_sequence, 5) << c.what;
        EXPECT_EQ(in.back->block.snapshot, &*hero.back_item->part_a.snapshot) << c.what;
        ASSERT_TRUE(in.zinko) << c.what;
        EXPECT_EQ(in.zinko->state.current_sequence, 9) << c.what;
        EXPECT_EQ(in.zinko->snapshot, nullptr) << c.what << ": Zinko's part has no snapshot";
        EXPECT_EQ(in.zinko->class_id, kZinkoClass) << c.what;
    }

    hero.boots_item = 28;
    hero.head_item = 6;
    hero.head_channel_state = 3;
    game::HeadAnimLayer head;
    head.item_id = 6;
    head.layer.anim.current_sequence = 2;
    hero.head_anim_layer = head;
    in = hero_item_inputs(play);
    EXPECT_EQ(in.boots_item, 28u);
    EXPECT_EQ(in.head_item, 6u);
    EXPECT_EQ(in.head_mode, 3u);
    ASSERT_TRUE(in.head);
    EXPECT_EQ(in.head->class_id, 1289) << "item 6 from the fixed table";
    EXPECT_EQ(in.head->state.current_sequence, 2);

    gameplay::ItemClassTable table;
    for (uint32_t id = 0; id < 7; ++id) table.entries.emplace_back(id, uint16_t(id == 6 ? 1300 : id == 0 ? 0xFFFF : 0));
    play.item_classes = table;
    in = hero_item_inputs(play);
    ASSERT_TRUE(in.item_classes);
    ASSERT_EQ(in.item_classes->size(), 7u) << "one class per item id";
    EXPECT_EQ((*in.item_classes)[0], -1) << "the definitions' class read signed";
    EXPECT_EQ((*in.item_classes)[6], 1300);
    EXPECT_EQ(in.head->class_id, 1300) << "the list's class first";
    hero.head_anim_layer->item_id = 5;
    EXPECT_EQ(hero_item_inputs(play).head->class_id, 433) << "a class below 1 in the list takes the table";
    hero.head_anim_layer->item_id = 7;
    EXPECT_EQ(hero_item_inputs(play).head->class_id, 1290) << "an id past the list takes the table";
    hero.head_anim_layer->item_id = 12;
    EXPECT_EQ(hero_item_inputs(play).head->class_id, 0) << "an id past the list and the table";
}

// The rest of what the pass reads: the hook while the Vivavezev's model
// layer is out (its pose, the hook's rows and place), the owned and variant
// tables, the frame's scene role, the tick counter's low word, the layers
// of the hero's slots, the manipulators of his row (for his joints) and of
// his held model's attachment slots (for the hand items), each word of a
// record as the game wrote it.
TEST(HeroItemInputs, TheHookTheTablesTheLayersAndTheManipulators) {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(2);
    play.hero_moby = 1;
    HeroItemInputs in = hero_item_inputs(play);
    EXPECT_FALSE(in.hook) << "the rope's layer is in";
    EXPECT_TRUE(in.layers.empty());
    EXPECT_TRUE(in.manipulators.empty());
    EXPECT_TRUE(in.manipulator_records.empty());
    EXPECT_EQ(in.scene_state, 0u);

    game::HeroRecord& hero = play.game.tick.hero;
    game::ModelLayer rope;
    rope.anim.current_sequence = 4;
    rope.snapshot = formats::MobyFrame{};
    hero.vivavezev_state.rope_pose = rope;
    hero.equipment.vivavezev.hook.rows = {lit_vec(0, 1, 0), lit_vec(-1, 0, 0), lit_vec(0, 0, 1)};
    hero.equipment.vivavezev.hook.position = {Ps2Float::from_host(4), Ps2Float::from_host(-5), Ps2Float::from_host(6)};
    hero.owned_items[33] = 1;
    hero.equipment.aim.item_upgrade[2] = 1;
    play.game.game.scene_state = 6;
    play.game.tick.frame = (uint64_t{1} << 32) + 0xFFFFFFFFu;
    // A hand-pose layer on list 24, and one of list 12 that has finished.
    play.item_classes = gameplay::ItemClassTable{};
    play.hero_anim.kept_sequences[2] = {3, 4, 5};
    hero.hand_pose_layer.joint_list = 24;
    hero.hand_pose_layer.state = 1;
    hero.hand_pose_layer.from_seq = 7;
    hero.hand_pose_layer.weight = Ps2Float::from_host(0.5f);
    hero.item_layers[0].joint_list = 12;
    hero.item_layers[0].state = 2;
    game::JointManipulator m;
    m.rotation = {Ps2Float::from_host(0.1f), Ps2Float::from_host(0.2f), Ps2Float::from_host(0.3f),
                  Ps2Float::from_host(0.9f)};
    m.mode = Ps2Float::from_host(0.25f).bits;
    m.scale = {Ps2Float::from_host(1.5f), Ps2Float::from_host(2), Ps2Float::from_host(3)};
    m.offset = {Ps2Float::from_host(-7), Ps2Float::from_host(8), Ps2Float::from_host(9)};
    m.joint = 11;
    m.extra = 1;
    play.game.tick.mobys.records[1].manipulators = {m};
    play.game.tick.mobys.records[0].manipulators = {m, m};
    game::JointManipulator slot = m;
    slot.joint = 2;
    slot.extra = 0;
    hero.equipment.attachments = {slot, m};

    in = hero_item_inputs(play);
    ASSERT_TRUE(in.hook);
    EXPECT_EQ(in.hook->state.current_sequence, 4);
    EXPECT_EQ(in.hook->snapshot, &*hero.vivavezev_state.rope_pose->snapshot);
    EXPECT_EQ(in.hook->world[1].x.to_host(), -1.0f);
    EXPECT_EQ(in.hook->world[0].y.to_host(), 1.0f);
    EXPECT_EQ(in.hook->position.x.to_host(), 4.0f);
    EXPECT_EQ(in.hook->position.y.to_host(), -5.0f);
    EXPECT_EQ(in.hook->position.z.to_host(), 6.0f);
    EXPECT_EQ(in.owned[33], 1);
    EXPECT_EQ(in.owned[32], 0);
    EXPECT_EQ(in.variants[2], 1);
    EXPECT_EQ(in.variants[33], 0);
    EXPECT_EQ(in.scene_state, 6u);
    EXPECT_EQ(in.frame_counter, 0xFFFFFFFFu) << "the low word, which the pulse reads as -1";
    ASSERT_EQ(in.layers.size(), 1u) << "the finished layer is left out";
    EXPECT_EQ(in.layers[0].joint_list, (std::vector<uint8_t>{3, 4, 5}));
    EXPECT_EQ(in.layers[0].sequence_a, 7);
    EXPECT_EQ(in.layers[0].k.to_host(), 0.5f);
    ASSERT_EQ(in.manipulators.size(), 1u) << "the hero's own row, not row 0";
    const formats::JointManipulator& got = in.manipulators[0];
    EXPECT_EQ(got.quaternion, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.9f}));
    EXPECT_EQ(got.h, 0.25f);
    EXPECT_EQ(got.scale, (std::array<float, 3>{1.5f, 2, 3}));
    EXPECT_EQ(got.translation, (std::array<float, 3>{-7, 8, 9}));
    EXPECT_EQ(got.joint, 11);
    EXPECT_EQ(got.mode, 1);
    ASSERT_EQ(in.manipulator_records.size(), 2u);
    const formats::JointManipulator first = decode_joint_manipulator(in.manipulator_records[0]);
    EXPECT_EQ(first.joint, 2);
    EXPECT_EQ(first.mode, 0);
    EXPECT_EQ(first.h, 0.25f);
    EXPECT_EQ(first.translation, (std::array<float, 3>{-7, 8, 9}));
    EXPECT_EQ(decode_joint_manipulator(in.manipulator_records[1]).joint, 11);

    hero.vivavezev_state.rope_pose.reset();
    EXPECT_FALSE(hero_item_inputs(play).hook) << "the hook's rows alone are no hook";
}

// The hero counts as hidden while his hidden request stands (the byte the
// tick copies to his row's flags); the glows step on the game's tick
// counter, all 64 bits of it.
// The cut-scene actor: in scene state 2 from the scene's first list, in 6
// from its second, none in other states. Listed rows of the hero's class
// below state 253 count; the last is followed with its class data, pose,
// manipulators, axes, position and scale; other classes, gone rows and
// rows past the table are passed over.
TEST(HeroItemInputs, TheCutSceneActorFromTheScenesList) {
    gameplay::Play play;
    struct Row {
        uint16_t cls;
        uint8_t state;
    };
    for (const Row r : {Row{0, 252}, Row{0, 253}, Row{5, 1}, Row{0, 0}}) {
        game::MobyRecord m;
        m.class_id = r.cls;
        m.state = r.state;
        play.game.tick.mobys.records.push_back(m);
    }
    game::MobyRecord& last = play.game.tick.mobys.records[3];
    last.position = {Ps2Float::from_host(7), Ps2Float::from_host(8), Ps2Float::from_host(9), {}};
    last.scale = Ps2Float::from_host(2.0f);
    last.anim.current_frame = 3;
    for (size_t k = 0; k < 12; ++k) last.matrix[k] = Ps2Float::from_host(static_cast<float>(k + 1));
    last.manipulators.resize(1);
    last.manipulators[0].joint = 4;
    auto first = std::make_shared<const formats::MobyBindPose>();
    auto later = std::make_shared<const formats::MobyBindPose>();
    ActiveScene scene;
    scene.actors_a = {{0, first}, {1, first}, {2, first}, {3, later}, {9, first}};
    scene.actors_b = {{0, first}, {2, later}};
    struct Case {
        uint32_t scene_state;
        uint32_t count;
        const formats::MobyBindPose* cls;  // none: no actor
    };
    const Case cases[] = {{2, 2, later.get()}, {6, 1, first.get()}, {3, 0, nullptr}, {0, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene_state);
        play.game.game.scene_state = c.scene_state;
        HeroItemInputs in;
        scene_actor_inputs(play, scene, in);
        EXPECT_EQ(in.actor_count, c.count);
        ASSERT_EQ(in.actor.has_value(), c.cls != nullptr);
        if (!in.actor) continue;
        EXPECT_EQ(in.actor->cls.get(), c.cls);
    }
    play.game.game.scene_state = 2;
    HeroItemInputs in;
    scene_actor_inputs(play, scene, in);
    ASSERT_TRUE(in.actor);
    EXPECT_EQ(in.actor->position, last.position);
    EXPECT_EQ(in.actor->scale, last.scale);
    EXPECT_EQ(in.actor->state.current_frame, 3);
    EXPECT_EQ(in.actor->world[1][2], Ps2Float::from_host(7.0f)) << "row 1, column 2";
    EXPECT_EQ(in.actor->world[2][3], Ps2Float::from_host(12.0f));
    ASSERT_EQ(in.actor->manipulators.size(), 1u);
    EXPECT_EQ(in.actor->manipulators[0].joint, 4);
    // The source reads the scene when there is one.
    platform::World w;
    w.insert_resource(play);
    EXPECT_EQ(PlayHeroItemSource{}.inputs(w)->actor_count, 0u);
    w.insert_resource(scene);
    EXPECT_EQ(PlayHeroItemSource{}.inputs(w)->actor_count, 2u);
}

TEST(HeroItemInputs, TheHiddenRequestAndTheTickCounter) {
    gameplay::Play play;
    struct Case {
        uint8_t request;
        uint64_t frame;
        uint8_t hidden;
    };
    const Case cases[] = {{0, 0, 0}, {1, 7, 1}, {2, (uint64_t{3} << 32) + 9, 2}};
    for (const Case& c : cases) {
        play.game.tick.hero.moby_flag_request = c.request;
        play.game.tick.frame = c.frame;
        const HeroItemInputs in = hero_item_inputs(play);
        EXPECT_EQ(in.hidden, c.hidden) << int{c.request};
        EXPECT_EQ(in.tick, c.frame) << int{c.request};
    }
    play.game.tick.hero.hide_request = 1;
    play.game.tick.hero.moby_flag_request = 0;
    EXPECT_EQ(hero_item_inputs(play).hidden, 0) << "the held item's hide request is not the hero's";
}

TEST(AttachedItemRecord, TheColourWordOfAnOverride) {
    EXPECT_EQ(attached_item_colour_word(0xAABBCCDDu, true), 0x01BBCCDDu) << "red low, the glow bit, no alpha";
    EXPECT_EQ(attached_item_colour_word(0x00000000u, true), 0x01000000u);
    EXPECT_EQ(attached_item_colour_word(0xAABBCCDDu, false), 0u) << "glows off";
}

// One world with two items sharing a group: the records follow the level's
// lights; a colour override is written into the item's LOD word 3 only when
// a new word is turned on; a variant switches the item's metal set.
struct LitAttachWorld {
    platform::World w;
    platform::Handle<platform::StorageBuffer> lod, instances;
    platform::ImageHandle base_image{1}, alternate_image{2};

    LitAttachWorld() {
        platform::StorageBuffers buffers;
        MobyAttach attach;
        attach.group = std::make_shared<MobyGroupRenderState>();
        attach.group->palette_buffer = buffers.add({{}, "palette"});
        attach.group->instance_buffer = instances = buffers.add({{}, "instances"});
        attach.group->lod_buffer = lod = buffers.add({std::vector<uint8_t>(2 * 64, 0), "item colours"});
        attach.group->cache.alternate_sets[{1, 607}] = MobyAlternateEnvSet{{}, base_image, alternate_image, false};
        attach.joint_total = 2;
        attach.hero_light = 0x400201;
        for (int16_t id : {int16_t{71}, int16_t{607}}) {
            AttachedItem item = lit_item();
            item.anim = std::make_shared<const MobyClassAnim>();
            item.class_id = id;
            item.joint_count = 1;
            item.joint_offset = id == 71 ? 0 : 1;
            attach.items.push_back(item);
        }
        w.insert_resource(std::move(buffers));
        w.insert_resource(std::move(attach));
    }
    MobyAttach& attach() { return w.res_mut<MobyAttach>(); }
    void pass() {
        attach().pass += 1;
        animate_hero_items(w);
        w.apply_commands();
    }
    uint32_t colour_word(size_t item) { return lit_word_at(w.res<platform::StorageBuffers>().get(lod)->bytes, 64 * item + 12); }
    uint32_t mode(size_t item) {
        return lit_word_at(w.res<platform::StorageBuffers>().get(instances)->bytes, kMobyInstanceBytes * item + 196);
    }
    bool switched() { return attach().group->cache.alternate_sets.at({1, 607}).switched; }
};

TEST(MobyAttachPlugin, TheLevelsLightsReachTheItemsRecords) {
    LitAttachWorld a;
    a.pass();
    EXPECT_EQ(a.mode(0), 2u) << "no level data: unlit";
    LevelData level;
    a.w.insert_resource(std::move(level));
    a.pass();
    EXPECT_EQ(a.mode(1), 2u) << "a level without its light set";
    a.w.res_mut<LevelData>().mobys.lights = lit_level();
    a.pass();
    EXPECT_EQ(a.mode(0), 0u);
    EXPECT_EQ(a.mode(1), 0u);
    const std::vector<uint8_t> lit = a.w.res<platform::StorageBuffers>().get(a.instances)->bytes;
    const auto expected = attached_item_record(a.attach().items[1], &*a.w.res<LevelData>().mobys.lights, 0x400201,
                                               a.attach().hero_colour, {});
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lit.begin() + kMobyInstanceBytes));
    PointLightFrame frame;
    PointLight p;
    p.position = {10.5f, 20, 3};
    p.radius = 2;
    p.colour = {1, 0.5f, 0.25f};
    frame.lights = {p};
    a.w.insert_resource(std::move(frame));
    a.pass();
    EXPECT_NE(a.w.res<platform::StorageBuffers>().get(a.instances)->bytes, lit) << "the frame's point light";
}

// Each item's pose goes into the palette at its joint offset, every word of
// every row; an item with a longer range than its pose fills only the pose's
// matrices, and the rest of the palette stays identity.
TEST(MobyAttachPlugin, ThePaletteHoldsEachItemsPoseAtItsOffset) {
    LitAttachWorld a;
    const auto turned = test_support::turned_two_joint_class();
    for (AttachedItem& item : a.attach().items) {
        item.anim = turned;
        item.state.current_sequence = item.state.target_sequence = 0;
    }
    a.attach().items[0].joint_offset = 3;
    a.attach().items[0].joint_count = 2;
    a.attach().items[1].joint_offset = 0;
    a.attach().items[1].joint_count = 1;
    a.attach().joint_total = 6;
    a.pass();
    const std::vector<formats::Ps2Mat4> pose =
        formats::evaluate_pose(*turned, a.attach().items[0].state, nullptr, {}, {});
    ASSERT_EQ(pose.size(), 2u);
    ASSERT_NE(pose[0], formats::identity_matrix());
    ASSERT_NE(pose[1], pose[0]);
    const std::vector<uint8_t>& palette =
        a.w.res<platform::StorageBuffers>().get(a.w.res<MobyAttach>().group->palette_buffer)->bytes;
    ASSERT_EQ(palette.size(), 6u * 64);
    const formats::Ps2Mat4 identity = formats::identity_matrix();
    const formats::Ps2Mat4* expected[6] = {&pose[0], &identity, &identity, &pose[0], &pose[1], &identity};
    for (size_t m = 0; m < 6; ++m)
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c)
                EXPECT_EQ(lit_word_at(palette, 64 * m + 16 * r + 4 * c), (*expected[m])[r][int(c)].bits)
                    << "matrix " << m << " row " << r << " word " << c;
}

TEST(MobyAttachPlugin, ColourOverridesAndVariantsPassOnWhenTheyChange) {
    LitAttachWorld a;
    a.pass();
    EXPECT_EQ(a.colour_word(0), 0u) << "no override on";
    EXPECT_FALSE(a.switched()) << "variant 0 applied first: the base set";
    a.attach().items[0].colour_on = 1;
    a.attach().items[0].colour = 0x80102030;
    a.pass();
    EXPECT_EQ(a.colour_word(0), 0x01102030u);
    EXPECT_EQ(a.colour_word(1), 0u) << "only the item's own record";
    // Turning it off writes nothing: the last word stays.
    a.attach().items[0].colour_on = 0;
    a.attach().items[0].colour = 0x80445566;
    a.pass();
    EXPECT_EQ(a.colour_word(0), 0x01102030u);
    // The same word again is not written again (another writer's word stays);
    // a new word is.
    a.attach().items[0].colour_on = 1;
    a.attach().items[0].colour = 0x80102030;
    std::vector<uint8_t>& bytes = a.w.res_mut<platform::StorageBuffers>().get_mut(a.lod)->bytes;
    std::fill(bytes.begin() + 12, bytes.begin() + 16, uint8_t{0});
    a.pass();
    EXPECT_EQ(a.colour_word(0), 0u);
    a.attach().items[0].colour = 0x80445566;
    a.pass();
    EXPECT_EQ(a.colour_word(0), 0x01445566u);

    a.attach().items[1].variant = 1;
    a.pass();
    EXPECT_TRUE(a.switched()) << "the variant's metal set";
    a.attach().items[1].variant = 0;
    a.pass();
    EXPECT_FALSE(a.switched());

    // Class 0 names a class like any other.
    a.attach().group->cache.alternate_sets[{1, 0}] = MobyAlternateEnvSet{{}, a.base_image, a.alternate_image, false};
    a.attach().items[1].class_id = 0;
    a.attach().items[1].variant = 1;
    a.pass();
    EXPECT_TRUE(a.attach().group->cache.alternate_sets.at({1, 0}).switched) << "class 0's variant set";
}

}  // namespace
}  // namespace qz::engine
