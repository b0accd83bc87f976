// One placement pass of the hero's items: the worn-item classes (an id past
// the game's list takes the fixed table), the antenna's pulse against a
// plainly written model, the squash, and the visibility rules with and
// without the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qz-engine/src/gameplay/moby_pose.hpp"
#include "qz-engine/src/moby_attach/hero_items_pass.hpp"
#include "qz-game/src/hero/items/attachment_pose.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;

TEST(HeroItemsPass, WornItemClasses) {
    using List = std::optional<std::vector<int32_t>>;
    struct Case {
        const char* name;
        uint32_t id;
        List list;
        std::optional<uint32_t> want;
    };
    const std::vector<Case> cases = {
        {"no list: the table", 5, std::nullopt, 433},
        {"no list: a boot", 29, std::nullopt, 195},
        {"no list: an id the table lacks", 8, std::nullopt, std::nullopt},
        {"the list's class", 6, List{{0, 0, 0, 0, 0, 0, 700}}, 700},
        {"a class below 1 in the list: the table", 6, List{{0, 0, 0, 0, 0, 0, 0}}, 1289},
        {"a negative class in the list: the table", 7, List{{0, 0, 0, 0, 0, 0, 0, -3}}, 1290},
        {"an id past the list: the table", 28, List{{0, 0, 0}}, 173},
        {"an id past the list the table lacks", 40, List{{0, 0, 0}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(worn_item_class(c.id, c.list), c.want) << c.name;
}

// The pulse as written out: the angle of the counter's place in its
// 120-frame cycle, the console's sine, components in double arithmetic.
uint32_t pulse_model(int64_t n) {
    const int64_t m = ((n % 120) + 120) % 120;
    const float a = 2.0f * 3.1415927f * (static_cast<float>(m) / 120.0f) - 3.1415927f;
    float s = formats::ps2_sincos(Ps2Float::from_host(a)).sin.to_host();
    if (!std::isfinite(s)) s = std::copysign(std::numeric_limits<float>::max(), s);
    const int64_t r = std::min<int64_t>(static_cast<int64_t>(std::trunc(double{90.0f * s})) + 215, 255);
    const int64_t g = static_cast<int64_t>(std::trunc(double{50.0f * s})) + 50;
    const int64_t b = static_cast<int64_t>(std::trunc(double{10.0f * s})) + 20;
    return static_cast<uint32_t>((r & 0xff) | (g & 0xff) << 8 | (b & 0xff) << 16 | int64_t{128} << 24);
}

TEST(HeroItemsPass, ThePulseAgreesWithThePlainModel) {
    for (int32_t n = -240; n <= 240; ++n) EXPECT_EQ(antenna_pulse_colour(n), pulse_model(n)) << n;
    EXPECT_EQ(antenna_pulse_colour(-1), antenna_pulse_colour(119));
    EXPECT_EQ(antenna_pulse_colour(0), antenna_pulse_colour(120));
    // Half-way round the cycle the sine is 0.
    EXPECT_EQ(antenna_pulse_colour(60), 0x801432d7u);
    // The counter read as signed: the largest and smallest words stay in the cycle.
    EXPECT_EQ(antenna_pulse_colour(std::numeric_limits<int32_t>::min()), pulse_model(std::numeric_limits<int32_t>::min()));
    EXPECT_EQ(antenna_pulse_colour(std::numeric_limits<int32_t>::max()), pulse_model(std::numeric_limits<int32_t>::max()));
}

AttachedItem squash_item(ItemKind kind, int16_t class_id, uint64_t slot = 0) {
    AttachedItem i;
    i.kind = kind;
    i.class_id = class_id;
    i.slot = slot;
    i.label = std::to_string(class_id);
    i.position = {Ps2Float::from_host(12.0f), Ps2Float::from_host(-6.0f), Ps2Float::from_host(5.0f), {}};
    for (Ps2Vec& axis : i.world) axis = {Ps2Float::from_host(1.0f), Ps2Float::from_host(2.0f), Ps2Float::from_host(3.0f), {}};
    return i;
}

TEST(HeroItemsPass, TheSquash) {
    struct Case {
        AttachedItem item;
        float times;  // of the distance from the pivot in x and y
    };
    std::vector<Case> cases = {
        {squash_item(ItemKind::Back, 607), 0.25f},     {squash_item(ItemKind::Back, 601), 0.5f},
        {squash_item(ItemKind::Boot, 173, 2), 0.25f}, {squash_item(ItemKind::Boot, 173, 3), 0.5f},
        {squash_item(ItemKind::Gadget, 618, 7), 0.5f}, {squash_item(ItemKind::Gadget, 614, 7), 0.25f},
        {squash_item(ItemKind::Head, 433, 4), 0.25f},  {squash_item(ItemKind::Hand, 71), 1.0f},
        {squash_item(ItemKind::Hook, 209, 1), 1.0f},   {squash_item(ItemKind::Antenna, 1204, 5), 1.0f},
    };
    std::vector<AttachedItem> items;
    for (const Case& c : cases) items.push_back(c.item);
    squash_items(items, SquashState{1, 0.5f, 4.0f, 2.0f});
    for (size_t k = 0; k < cases.size(); ++k) {
        const AttachedItem& i = items[k];
        const float t = cases[k].times;
        EXPECT_EQ(i.position.x.to_host(), 4.0f + 8.0f * t) << i.label;
        EXPECT_EQ(i.position.y.to_host(), 2.0f - 8.0f * t) << i.label;
        EXPECT_EQ(i.position.z.to_host(), 5.0f) << i.label;
        for (const Ps2Vec& axis : i.world) {
            EXPECT_EQ(axis.x.to_host(), 1.0f * t) << i.label;
            EXPECT_EQ(axis.y.to_host(), 2.0f * t) << i.label;
            EXPECT_EQ(axis.z.to_host(), 3.0f) << i.label;
        }
    }
    // Factor 1 and a squash that is off leave every item as it was.
    for (const SquashState s : {SquashState{1, 1.0f, 4.0f, 2.0f}, SquashState{0, 0.5f, 4.0f, 2.0f}}) {
        std::vector<AttachedItem> same = {squash_item(ItemKind::Back, 607)};
        squash_items(same, s);
        EXPECT_EQ(same[0].position.x.to_host(), 12.0f);
        EXPECT_EQ(same[0].world[1].y.to_host(), 2.0f);
    }
    // A pivot that is not finite counts as the largest float of its sign.
    std::vector<AttachedItem> far = {squash_item(ItemKind::Back, 601)};
    squash_items(far, SquashState{1, 0.5f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN()});
    const float big = std::numeric_limits<float>::max();
    EXPECT_EQ(far[0].position.x.to_host(), big + (12.0f - big) * 0.5f);
    EXPECT_TRUE(std::isfinite(far[0].position.y.to_host()));
}

// A small set of items as the set-up makes them, with one-joint classes.
MobyAttach pass_attach() {
    auto cls = std::make_shared<const MobyClassAnim>();
    MobyAttach a;
    a.slot_joints = {{0, {0}}, {2, {0}}, {3, {0}}, {4, {0}}, {5, {0}}, {7, {0}}};
    a.zinko_joints = {0};
    a.hero_scale = Ps2Float::from_host(1024.0f);
    auto add = [&](const char* label, int16_t id, uint64_t slot, ItemKind kind, uint8_t shown, uint32_t gadget = 0) {
        AttachedItem i;
        i.anim = cls;
        i.label = label;
        i.class_id = id;
        i.slot = slot;
        i.kind = kind;
        i.shown = shown;
        i.gadget = gadget;
        i.scale = Ps2Float::from_host(1024.0f);
        a.items.push_back(i);
    };
    add("wrench", 71, 0, ItemKind::Hand, 1);
    add("back pack", 607, 5, ItemKind::Back, 1);
    add("Zinko", 601, 5, ItemKind::Back, 1);
    add("Zinko antenna", 1204, 5, ItemKind::Antenna, 0);
    add("head item", 433, 4, ItemKind::Head, 0);
    add("left boot", 173, 2, ItemKind::Boot, 0);
    add("right boot", 173, 3, ItemKind::Boot, 0);
    add("Riv-o-Verer", 614, 7, ItemKind::Gadget, 0, 33);
    add("Vivavezev hook", 209, 1, ItemKind::Hook, 0);
    return a;
}

std::string shown_of(const MobyAttach& a) {
    std::string s;
    for (const AttachedItem& i : a.items) s += i.shown == 1 ? '1' : '0';
    return s;
}

// Builds no pose.
struct NoItemPose final : ItemPoseBuilder {
    std::optional<formats::MobyFrame> build(const MobyClassAnim&, const formats::MobyAnimState&, const formats::MobyFrame*,
                                            std::span<const formats::JointManipulator>, std::span<const uint8_t>, uint8_t,
                                            const MobyClassAnim*) override {
        return std::nullopt;
    }
};

// Records what the boots and head items ask of the pose builder.
struct RecordingPoses final : ItemPoseBuilder {
    std::vector<std::vector<uint8_t>> asked;
    std::vector<const MobyClassAnim*> targets;  // the skeleton each pose is built for
    std::optional<formats::MobyFrame> build(const MobyClassAnim&, const formats::MobyAnimState&, const formats::MobyFrame*,
                                            std::span<const formats::JointManipulator>, std::span<const uint8_t> joints,
                                            uint8_t mode, const MobyClassAnim* item) override {
        targets.push_back(item);
        std::vector<uint8_t> row(joints.begin(), joints.end());
        row.push_back(mode);
        asked.push_back(row);
        return formats::MobyFrame{};
    }
};

TEST(HeroItemsPass, WhatIsShown) {
    const MobyClassAnim hero;
    ItemBlock hand;
    hand.class_id = 71;
    hand.position = {Ps2Float::from_host(1), Ps2Float::from_host(2), Ps2Float::from_host(3), {}};
    hand.state.current_frame = 4;
    BackBlock back;
    back.on = 1;
    back.class_id = 607;
    back.colour = 0x11223344;
    HeroItemInputs worn;
    worn.hand = hand;
    worn.back = back;
    worn.zinko = ItemBlock{};
    worn.boots_item = 28;
    worn.head_item = 5;
    worn.head_mode = 2;
    worn.owned[33] = 1;
    worn.hook = ItemBlock{};
    struct Case {
        const char* name;
        std::optional<HeroItemInputs> game;
        const char* want;  // wrench, pack, Zinko, antenna, head, boots, gadget, hook
    };
    HeroItemInputs held = worn;
    held.hide_held = 1;
    HeroItemInputs riding = worn;
    riding.active_body = 1;
    HeroItemInputs locked = worn;
    locked.back_lock = 1;
    HeroItemInputs off = worn;
    off.back->on = 0;
    off.boots_item = 29;
    off.head_item = 99;
    off.owned[33] = 0;
    off.hand->class_id = 72;
    off.hook.reset();
    // Another body with the hand model out for hand state 8 keeps the wrench,
    // but not in a cut-scene, for another hand state, or with the flag clear.
    HeroItemInputs riding_out = riding;
    riding_out.hand->flag = 1;
    riding_out.hand_state = 8;
    HeroItemInputs riding_scene = riding_out;
    riding_scene.scene_state = 2;
    HeroItemInputs riding_state = riding_out;
    riding_state.hand_state = 27;
    HeroItemInputs riding_flag = riding_out;
    riding_flag.hand->flag = 0;
    HeroItemInputs hidden_out = riding_out;
    hidden_out.active_body = 0;
    hidden_out.hidden = 1;
    const std::vector<Case> cases = {
        {"outside play", std::nullopt, "000000000"},
        {"everything worn", worn, "111111111"},
        {"the held item hidden", held, "011111110"},
        {"another body", riding, "000000000"},
        {"the back items locked", locked, "100011111"},
        {"nothing of it worn", off, "001100000"},
        {"another body, the hand model out in hand state 8", riding_out, "100000000"},
        {"the same in a cut-scene", riding_scene, "000000000"},
        {"the same in another hand state", riding_state, "000000000"},
        {"the same with the hand's flag clear", riding_flag, "000000000"},
        {"hidden, the hand model out in hand state 8", hidden_out, "100000000"},
    };
    for (const Case& c : cases) {
        MobyAttach a = pass_attach();
        RecordingPoses poses;
        hero_items_pass(a, hero, {}, nullptr, c.game ? &*c.game : nullptr, poses);
        EXPECT_EQ(shown_of(a), c.want) << c.name;
        EXPECT_EQ(a.pass, 1u) << c.name;
    }
    // A shown wrench takes the hand block; the back colour goes to Zinko; the
    // boots ask for their joints, the class-433 helmet for its fifteen.
    MobyAttach a = pass_attach();
    a.items[5].anim = std::make_shared<const MobyClassAnim>();  // each boot its own skeleton
    RecordingPoses poses;
    hero_items_pass(a, hero, {}, nullptr, &worn, poses);
    EXPECT_EQ(a.items[0].position.y.to_host(), 2.0f);
    EXPECT_EQ(a.items[0].state.current_frame, 4);
    EXPECT_EQ(a.items[2].colour_on, 1u);
    EXPECT_EQ(a.items[2].colour, 0x11223344u);
    EXPECT_EQ(a.items[3].colour, antenna_pulse_colour(0));
    ASSERT_EQ(poses.asked.size(), 3u);
    EXPECT_EQ(poses.asked[0], (std::vector<uint8_t>{8, 9, 10, 16, 17, 25, 26, 29, 30, 33, 34, 35, 36, 41, 44, 6}));
    EXPECT_EQ(poses.asked[1], (std::vector<uint8_t>{100, 101, 102, 103, 0}));
    EXPECT_EQ(poses.asked[2], (std::vector<uint8_t>{94, 95, 96, 97, 0}));
    EXPECT_EQ(poses.targets, (std::vector<const MobyClassAnim*>{a.items[4].anim.get(), a.items[5].anim.get(),
                                                                  a.items[6].anim.get()}));
    EXPECT_EQ(a.items[5].state.current_sequence, 255);
    EXPECT_EQ(a.items[5].state.hold, 1);
    // Zinko's colour follows the back block alone: on with its colour while
    // it is there (Zinko's own block or not), off without it.
    struct ZinkoCase {
        const char* what;
        bool back, zinko;
        uint32_t colour_on;
    };
    for (const ZinkoCase& z : {ZinkoCase{"both blocks", true, true, 1}, ZinkoCase{"no Zinko block", true, false, 1},
                               ZinkoCase{"no back block", false, true, 0}}) {
        HeroItemInputs in = worn;
        if (!z.back) in.back.reset();
        if (!z.zinko) in.zinko.reset();
        MobyAttach coloured = pass_attach();
        coloured.items[2].colour = 0x55;
        coloured.items[2].colour_on = 1;
        hero_items_pass(coloured, hero, {}, nullptr, &in, poses);
        EXPECT_EQ(coloured.items[2].colour_on, z.colour_on) << z.what;
        EXPECT_EQ(coloured.items[2].colour, z.back ? 0x11223344u : 0x55u) << z.what;
        EXPECT_EQ(coloured.items[2].shown, z.back && z.zinko ? 1 : 0) << z.what;
    }
    // Without a pose the boot keeps its state.
    MobyAttach kept = pass_attach();
    kept.items[5].state.current_frame = 9;
    NoItemPose none;
    hero_items_pass(kept, hero, {}, nullptr, &worn, none);
    EXPECT_EQ(kept.items[5].state.current_frame, 9);
    EXPECT_EQ(kept.items[5].shown, 1);
}

// A hand item's variant byte: the variant table at its class's place among
// the first 37 records of the game's item-class list.
TEST(HeroItemsPass, TheVariantByte) {
    using List = std::optional<std::vector<int32_t>>;
    struct Case {
        const char* name;
        List list;
        uint8_t want;
    };
    std::vector<int32_t> late(40, 0);
    late[37] = 71;
    const std::vector<Case> cases = {
        {"the class at a place whose variant is set", List{{0, 0, 71}}, 1},
        {"the class at a place whose variant is 0", List{{0, 71}}, 0},
        {"the first place counts", List{{0, 0, 71, 71}}, 1},
        {"past the first 37 records", List{late}, 0},
        {"no list", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        MobyAttach a = pass_attach();
        a.items[0].variant = 7;
        HeroItemInputs in;
        in.item_classes = c.list;
        in.variants[2] = 1;
        in.variants[37 - 1] = 1;
        NoItemPose poses;
        hero_items_pass(a, MobyClassAnim{}, {}, nullptr, &in, poses);
        EXPECT_EQ(a.items[0].variant, c.want) << c.name;
    }
}

// The back items take their block's state and are not advanced over it;
// without the back block, or outside play, they play on by themselves.
TEST(HeroItemsPass, TheBackItemsAdvanceOnlyWithoutTheirBlock) {
    formats::MobyAnimState playing;
    playing.speed = Ps2Float::from_host(1.0f);
    playing.phase = Ps2Float::from_host(0.25f);
    playing.step = Ps2Float::from_host(0.125f);
    BackBlock back;
    back.on = 1;
    back.class_id = 607;
    back.block.state = playing;
    HeroItemInputs worn;
    worn.back = back;
    HeroItemInputs bare;
    struct Case {
        const char* name;
        const HeroItemInputs* game;
        bool advanced;
    };
    const Case cases[] = {{"the back block", &worn, false}, {"no back block", &bare, true}, {"outside play", nullptr, true}};
    for (const Case& c : cases) {
        MobyAttach a = pass_attach();
        a.items[1].state = playing;
        NoItemPose poses;
        hero_items_pass(a, MobyClassAnim{}, {}, nullptr, c.game, poses);
        formats::MobyAnimState once = playing;
        formats::anim_advance(once, *a.items[1].anim);
        ASSERT_NE(once.phase.bits, playing.phase.bits) << "the class plays on";
        EXPECT_EQ(a.items[1].state.phase.bits, (c.advanced ? once : playing).phase.bits) << c.name;
    }
}

// A shown hand item's colour override: the state-27 colour in hand state
// 27, then the hand colour in its own state while it is on, which takes
// the first one's place.
TEST(HeroItemsPass, TheHandItemsColour) {
    struct Case {
        const char* name;
        uint32_t hand_state, colour_state, colour_on;
        uint32_t on, colour;
    };
    const Case cases[] = {
        {"hand state 27", 27, 5, 1, 1, 0x27},
        {"the hand colour in its state", 5, 5, 1, 1, 0x55},
        {"the hand colour over the state-27 one", 27, 27, 1, 1, 0x55},
        {"the hand colour off", 5, 5, 0, 0, 0},
        {"the hand colour of another state", 5, 6, 1, 0, 0},
    };
    for (const Case& c : cases) {
        MobyAttach a = pass_attach();
        HeroItemInputs in;
        in.hand = ItemBlock{};
        in.hand->class_id = 71;
        in.hand_state = c.hand_state;
        in.state27_colour = 0x27;
        in.hand_colour_state = c.colour_state;
        in.hand_colour_on = c.colour_on;
        in.hand_colour = 0x55;
        NoItemPose poses;
        hero_items_pass(a, MobyClassAnim{}, {}, nullptr, &in, poses);
        ASSERT_EQ(a.items[0].shown, 1) << c.name;
        EXPECT_EQ(a.items[0].colour_on, c.on) << c.name;
        EXPECT_EQ(a.items[0].colour, c.colour) << c.name;
    }
}

// Zinko's colour override is the back colour while the back block is
// there, also when his own block is not (he is hidden then), and off
// without it.
TEST(HeroItemsPass, ZinkoWearsTheBackColourWhileTheBackIsWorn) {
    BackBlock back;
    back.on = 1;
    back.class_id = 607;
    back.colour = 0x11223344;
    HeroItemInputs riding;
    riding.back = back;
    riding.zinko = ItemBlock{};
    HeroItemInputs off_him = riding;
    off_him.zinko.reset();
    HeroItemInputs bare;
    struct Case {
        const char* name;
        const HeroItemInputs* game;
        uint8_t shown;
        uint32_t on;
    };
    const Case cases[] = {{"riding on the back", &riding, 1, 1},
                          {"the back without his block", &off_him, 0, 1},
                          {"no back", &bare, 0, 0},
                          {"outside play", nullptr, 0, 0}};
    for (const Case& c : cases) {
        MobyAttach a = pass_attach();
        a.items[2].colour_on = 1;
        a.items[2].colour = 0x99;
        NoItemPose poses;
        hero_items_pass(a, MobyClassAnim{}, {}, nullptr, c.game, poses);
        EXPECT_EQ(a.items[2].shown, c.shown) << c.name;
        EXPECT_EQ(a.items[2].colour_on, c.on) << c.name;
        if (c.on) {
            EXPECT_EQ(a.items[2].colour, 0x11223344u) << c.name;
        }
    }
}

// The pass with the game's builder: a worn boot shows the hero's pose on the
// boot's four joints as joints 1 to 4 of its own skeleton, its state frozen
// on that snapshot.
TEST(HeroItemsPass, TheBootsWearTheHerosPoseOnTheirOwnJoints) {
    formats::test::FrameSpec frame;
    for (int j = 0; j < 104; ++j) frame.quats.push_back({0, 0, 0, 0x7fff});
    frame.quats[101] = {1200, -3400, 560, 0x7000};
    frame.quats[95] = {-10, 20, -30, 0x7ff0};
    MobyClassAnim hero;
    hero.joint_count = 104;
    for (uint32_t j = 0; j < 104; ++j) {
        formats::Ps2Mat4 m{};
        for (int i = 0; i < 4; ++i) m[i][i] = Ps2Float::from_host(1.0f);
        hero.bind.push_back(m);
        hero.joint_records.push_back({Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(0)});
        hero.joint_words.push_back(0);
    }
    formats::MobySequence seq;
    seq.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(frame), 0));
    seq.header[16] = 1;
    hero.sequences.push_back(std::move(seq));
    formats::MobyAnimState at_rest;
    at_rest.speed = Ps2Float::from_host(1.0f);

    HeroItemInputs worn;
    worn.boots_item = 28;
    MobyAttach a = pass_attach();
    ItemPoseFrameBuilder poses;
    hero_items_pass(a, hero, at_rest, nullptr, &worn, poses);
    struct Row {
        size_t item;
        std::array<int16_t, 4> joint2;  // the second listed joint, now joint 2
    };
    const Row rows[] = {{5, {1200, -3400, 560, 0x7000}}, {6, {-10, 20, -30, 0x7ff0}}};
    for (const Row& row : rows) {
        const AttachedItem& boot = a.items[row.item];
        EXPECT_EQ(boot.shown, 1) << boot.label;
        ASSERT_TRUE(boot.snapshot.has_value()) << boot.label;
        ASSERT_EQ(boot.snapshot->quaternions.size(), 5u) << boot.label;
        EXPECT_EQ(boot.snapshot->quaternions[0], (std::array<int16_t, 4>{0, 0, 0, 0x7fff})) << boot.label;
        EXPECT_EQ(boot.snapshot->quaternions[2], row.joint2) << boot.label;
        EXPECT_EQ(boot.state.current_sequence, formats::kSnapshotSequence) << boot.label;
    }
    // A hero without a frame to take gives no pose: the boot keeps its state.
    MobyAttach kept = pass_attach();
    kept.items[5].state.current_frame = 9;
    hero_items_pass(kept, MobyClassAnim{}, {}, nullptr, &worn, poses);
    EXPECT_FALSE(kept.items[5].snapshot.has_value());
    EXPECT_EQ(kept.items[5].state.current_frame, 9);
}

// Zinko's manipulators: the look record needs the look flag, the back block
// and a look joint the remap maps; the wiggle rows need the timer and the
// back block, come last row first, skip rows whose joint the remap lacks,
// weigh by the ramp at the timer (read as unsigned after sign extension)
// and scale their offsets by his scale.
TEST(ZinkoManipulators, TheLookAndTheWiggle) {
    // Console joints 0..5: 1 -> 7, 3 unmapped, 2 -> 12, 4 -> 14, 5 -> 15.
    const std::vector<uint8_t> remap = {0, 7, 12, 255, 14, 15};
    HeroItemInputs worn;
    worn.back = BackBlock{};
    worn.look.angle = {Ps2Float::from_host(0.5f), Ps2Float::from_host(-0.25f), Ps2Float::from_host(2.5f)};
    worn.look.scale = Ps2Float::from_host(1.5f);
    worn.look.offset = {Ps2Float::from_host(3), Ps2Float::from_host(4), Ps2Float::from_host(5)};
    worn.look_joint = 1;
    worn.look_flag = 1;
    const Ps2Float scale = Ps2Float::from_host(0.5f);
    const JointManipulatorRecord look =
        gameplay::pose_manipulator_record(game::hero_attachment_pose(worn.look, 7));
    struct LookCase {
        const char* what;
        uint8_t flag;
        bool back;
        int16_t joint;
        bool look;
    };
    const LookCase looks[] = {
        {"the look on mapped joint 1", 1, true, 1, true},
        {"the flag clear", 0, true, 1, false},
        {"no back block", 1, false, 1, false},
        {"a negative look joint", 1, true, -1, false},
        {"a look joint past the remap", 1, true, 6, false},
        {"a look joint the remap lacks", 1, true, 3, false},
    };
    for (const LookCase& c : looks) {
        HeroItemInputs in = worn;
        in.look_flag = c.flag;
        in.look_joint = c.joint;
        if (!c.back) in.back.reset();
        const std::vector<JointManipulatorRecord> got = zinko_manipulators(in, remap, scale);
        ASSERT_EQ(got.size(), c.look ? 1u : 0u) << c.what;
        if (c.look) {
            EXPECT_EQ(got[0], look) << c.what;
            EXPECT_EQ(got[0][44], 7) << c.what;
            EXPECT_EQ(got[0][45], 0) << c.what;
        }
    }

    struct WiggleCase {
        const char* what;
        int16_t timer;
        float weight;
    };
    const WiggleCase wiggles[] = {
        {"timer 1", 1, 0.2f},
        {"timer 7: the top of the ramp", 7, 1.0f},
        {"timer 34: 34 mod 22 = 12", 34, 0.9f},
        {"timer -1: 2^64 - 1 mod 22 = 15", -1, 0.6f},
        {"timer -5: 2^64 - 5 mod 22 = 11", -5, 1.0f},
        {"timer -32768: 2^64 - 32768 mod 22 = 6", -32768, 0.9f},
        {"timer 21: the ramp's end", 21, 0.0f},
    };
    HeroItemInputs still = worn;
    still.look_flag = 0;
    for (const WiggleCase& c : wiggles) {
        HeroItemInputs in = still;
        in.wiggle_timer = c.timer;
        const std::vector<JointManipulatorRecord> got = zinko_manipulators(in, remap, scale);
        ASSERT_EQ(got.size(), 3u) << c.what << ": joint 3 has no class joint";
        const std::array<uint8_t, 3> joints = {15, 14, 12};
        for (size_t k = 0; k < got.size(); ++k) {
            const formats::JointManipulator m = decode_joint_manipulator(got[k]);
            EXPECT_EQ(m.joint, joints[k]) << c.what;
            EXPECT_EQ(m.mode, 1) << c.what;
            EXPECT_EQ(m.h, c.weight) << c.what;
            EXPECT_EQ(m.scale, (std::array<float, 3>{1, 1, 1})) << c.what;
        }
        // Console joint 5, then 4, then 2.
        const formats::JointManipulator j5 = decode_joint_manipulator(got[0]);
        EXPECT_EQ(j5.quaternion, (std::array<float, 4>{-0.0009f, -0.00443f, 0.43679f, 0.89951f})) << c.what;
        EXPECT_EQ(j5.translation, (std::array<float, 3>{1821.16f * 0.5f, -410.78f * 0.5f, 2293.52f * 0.5f})) << c.what;
        const formats::JointManipulator j2 = decode_joint_manipulator(got[2]);
        EXPECT_EQ(j2.quaternion, (std::array<float, 4>{0.14938f, -0.04963f, 0.31572f, 0.93568f})) << c.what;
        EXPECT_EQ(j2.translation, (std::array<float, 3>{1808.79f * 0.5f, 426.97f * 0.5f, 1522.16f * 0.5f})) << c.what;
    }
    HeroItemInputs both = worn;
    both.wiggle_timer = 7;
    const std::vector<JointManipulatorRecord> got = zinko_manipulators(both, remap, scale);
    ASSERT_EQ(got.size(), 4u) << "the look first, then the wiggle";
    EXPECT_EQ(got[0], look);
    both.back.reset();
    EXPECT_TRUE(zinko_manipulators(both, remap, scale).empty()) << "no back block: neither";
    both.back = BackBlock{};
    EXPECT_EQ(zinko_manipulators(both, {}, scale).size(), 0u) << "an empty remap maps nothing";
}

// The pass rebuilds Zinko's list every run (only his); outside play the
// list is empty.
TEST(ZinkoManipulators, ThePassRebuildsZinkosListEachRun) {
    HeroItemInputs in;
    in.back = BackBlock{};
    in.zinko = ItemBlock{};
    in.wiggle_timer = 7;
    NoItemPose poses;
    MobyAttach a = pass_attach();
    a.zinko_remap = {0, 0, 0, 0, 0, 0};
    a.items[2].manipulators.assign(9, JointManipulatorRecord{});
    hero_items_pass(a, MobyClassAnim{}, {}, nullptr, &in, poses);
    EXPECT_EQ(a.items[2].manipulators, zinko_manipulators(in, a.zinko_remap, a.items[2].scale));
    EXPECT_EQ(a.items[2].manipulators.size(), 4u);
    EXPECT_TRUE(a.items[1].manipulators.empty()) << "the pack keeps its own";
    hero_items_pass(a, MobyClassAnim{}, {}, nullptr, nullptr, poses);
    EXPECT_TRUE(a.items[2].manipulators.empty());
}

// The glow factor: 0.5 added in console arithmetic to the console sine with
// its exponent lowered by one (exponents below 2 give zero).
TEST(GadgetGlow, TheFactor) {
    for (float phase : {0.0f, 0.0349066f, 1.0f, -2.5f, 3.1415927f, -3.1415927f}) {
        const float s = formats::ps2_sincos(Ps2Float::from_host(phase)).sin.to_host();
        const Ps2Float model = formats::ps2_add(Ps2Float::from_host(s / 2.0f), Ps2Float::from_host(0.5f));
        EXPECT_EQ(gadget_glow_factor(Ps2Float::from_host(phase)).bits, model.bits) << phase;
    }
    // A tiny sine has exponent 1: halved it is zero, the factor exactly 0.5.
    EXPECT_EQ(gadget_glow_factor(Ps2Float{0x00800001u}).bits, Ps2Float::from_host(0.5f).bits);
}

// The three glowing gadgets, owned, each with its glow word.
std::vector<AttachedItem> glow_items() {
    auto cls = std::make_shared<const MobyClassAnim>();
    std::vector<AttachedItem> items;
    auto add = [&](int16_t id, uint32_t gadget, uint32_t glow) {
        AttachedItem i;
        i.anim = cls;
        i.class_id = id;
        i.kind = ItemKind::Gadget;
        i.gadget = gadget;
        i.glow_word = glow;
        items.push_back(i);
    };
    add(614, 33, 0x11);
    add(618, 34, 0x80402010u);
    add(407, 35, 0x22);
    items[2].pivot = 1;
    items[2].pivot_joint = 3;
    return items;
}

// The colours written out in double arithmetic from the stepped phases.
uint32_t glow_model_rgba(double r, double g, double b, double a) {
    auto c = [](double v) { return static_cast<uint32_t>(std::trunc(v)) & 0xff; };
    return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

TEST(GadgetGlow, ThePhasesAndColours) {
    HeroItemInputs in;
    in.owned[33] = in.owned[34] = in.owned[35] = 1;
    struct Case {
        const char* what;
        uint32_t scene;
        float start;  // of both phases
        float riv_step, roda_step, zuv_step;
    };
    const Case cases[] = {
        {"play", 0, 0.0f, 0.0349066f, 0.0494510f, 0.0319977f},
        {"scene state 2", 2, 0.0f, 0.0203622f, 0.0261799f, 0.0232711f},
        {"scene state 6 steps as play", 6, 1.0f, 0.0349066f, 0.0494510f, 0.0319977f},
        {"the phase wraps past pi", 0, 3.13f, 0.0349066f, 0.0494510f, 0.0319977f},
    };
    for (const Case& c : cases) {
        std::vector<AttachedItem> items = glow_items();
        in.scene_state = c.scene;
        items[0].glow_phase = items[1].glow_phase = items[2].glow_phase = c.start;
        gadget_glow_step(items, in);
        auto stepped = [](float from, float by) {
            float v = formats::ps2_add(Ps2Float::from_host(from), Ps2Float::from_host(by)).to_host();
            if (v >= 3.1415927f) v = formats::ps2_sub(formats::ps2_sub(Ps2Float::from_host(v), formats::ps2::kPi),
                                                      formats::ps2::kPi).to_host();
            return v;
        };
        const float riv = stepped(c.start, c.riv_step);
        const float roda = stepped(c.start, c.roda_step);
        const float zuv = stepped(roda, c.zuv_step);
        EXPECT_EQ(items[0].glow_phase, riv) << c.what;
        EXPECT_EQ(items[1].glow_phase, roda) << c.what;
        EXPECT_EQ(items[2].glow_phase, c.start) << c.what << ": the Zuvudevir's phase is not kept";
        auto f = [](float p) { return double{gadget_glow_factor(Ps2Float::from_host(p)).to_host()}; };
        const double fr = f(riv), fz = f(zuv);
        EXPECT_EQ(items[0].colour, glow_model_rgba(80 * fr + 210 * (1 - fr), 80 * fr + 210 * (1 - fr),
                                                   40 * fr + 210 * (1 - fr), 0)) << c.what;
        if (c.scene == 2) {
            const double fd = f(roda);
            EXPECT_EQ(items[1].colour, glow_model_rgba(80 * fd + 210 * (1 - fd), 30, 30, 0)) << c.what;
        } else {
            const uint32_t base = roda > 0 && roda < 1.9198622f ? 0x1e1ed2u : 0x1ee628u;
            EXPECT_EQ(items[1].colour,
                      glow_model_rgba(0.07f * float(base & 0xfa) + 0.93f * float(0x10),
                                      0.07f * float((base >> 8) & 0xfe) + 0.93f * float(0x20), 0.93f * float(0x40) + 2.1f,
                                      0.93f * float(0x80)))
                << c.what;
        }
        EXPECT_EQ(items[2].colour, glow_model_rgba(80 * fz + 170 * (1 - fz), 80 * fz + 200 * (1 - fz),
                                                   150 * fz + 170 * (1 - fz), 0)) << c.what;
        for (const AttachedItem& i : items) EXPECT_EQ(i.colour_on, 1u) << c.what;
    }
    // The Roda Dadorod's two bases on either side of 1.9198622, and its
    // override colour in place of its glow word while the override is on.
    struct RodaCase {
        const char* what;
        float start;
        uint32_t colour_on, colour;
        uint32_t want;
    };
    auto roda_want = [](uint32_t base, uint32_t g) {
        return glow_model_rgba(0.07f * float(base & 0xfa) + 0.93f * float(g & 0xff),
                               0.07f * float((base >> 8) & 0xfe) + 0.93f * float((g >> 8) & 0xff),
                               0.93f * float((g >> 16) & 0xff) + 2.1f, 0.93f * float(g >> 24));
    };
    const RodaCase rodas[] = {
        {"just below the turn", 1.8f, 0, 0, roda_want(0x1e1ed2, 0x80402010u)},
        {"past the turn", 1.9f, 0, 0, roda_want(0x1ee628, 0x80402010u)},
        {"at or below 0", -0.0494510f, 0, 0, roda_want(0x1ee628, 0x80402010u)},
        {"the override's colour", 1.0f, 1, 0xff00ff00u, roda_want(0x1e1ed2, 0xff00ff00u)},
    };
    in.scene_state = 0;
    for (const RodaCase& c : rodas) {
        std::vector<AttachedItem> items = glow_items();
        items[1].glow_phase = c.start;
        items[1].colour_on = c.colour_on;
        items[1].colour = c.colour;
        gadget_glow_step(items, in);
        EXPECT_EQ(items[1].colour, c.want) << c.what;
    }
    // Not owned: neither phase nor colour moves, and the Zuvudevir starts
    // from 0; a glow word of 0 steps the phase but sets no colour.
    std::vector<AttachedItem> items = glow_items();
    items[1].glow_phase = 1.0f;
    items[0].glow_word = 0;
    HeroItemInputs lacking = in;
    lacking.owned[34] = 0;
    gadget_glow_step(items, lacking);
    EXPECT_EQ(items[1].glow_phase, 1.0f);
    EXPECT_EQ(items[1].colour_on, 0u);
    EXPECT_EQ(items[0].glow_phase, 0.0349066f);
    EXPECT_EQ(items[0].colour_on, 0u);
    const double fz = double{gadget_glow_factor(Ps2Float::from_host(0.0319977f)).to_host()};
    EXPECT_EQ(items[2].colour, glow_model_rgba(80 * fz + 170 * (1 - fz), 80 * fz + 200 * (1 - fz),
                                               150 * fz + 170 * (1 - fz), 0));
    // Only the first item of each class glows.
    std::vector<AttachedItem> twice = glow_items();
    twice.push_back(twice[0]);
    gadget_glow_step(twice, in);
    EXPECT_EQ(twice[0].glow_phase, 0.0349066f);
    EXPECT_EQ(twice[3].glow_phase, 0.0f);
}

// The Zuvudevir's rotor: the first step lays a neutral record on the pivot
// joint (none without a pivot) and marks the first step done; later steps
// turn that record's rotation about x by the step's phase, on both sides of
// cos = 0.
TEST(GadgetGlow, TheZuvudevirsRotor) {
    HeroItemInputs in;
    in.owned[34] = in.owned[35] = 1;
    std::vector<AttachedItem> items = glow_items();
    gadget_glow_step(items, in);
    ASSERT_EQ(items[2].manipulators.size(), 1u);
    EXPECT_EQ(items[2].first_time, 1);
    formats::JointManipulator neutral;
    neutral.joint = 3;
    EXPECT_EQ(items[2].manipulators[0], encode_joint_manipulator(neutral));

    struct Case {
        const char* what;
        float roda;  // the Roda Dadorod's phase before the step
    };
    for (const Case& c : {Case{"cos above 0", 0.5f}, Case{"cos below 0", 2.9f}, Case{"negative phase", -2.0f}}) {
        items[1].glow_phase = c.roda;
        JointManipulatorRecord before = items[2].manipulators[0];
        gadget_glow_step(items, in);
        const float p = formats::ps2_add(Ps2Float::from_host(items[1].glow_phase), Ps2Float::from_host(0.0319977f)).to_host();
        const double cs = 2.0 * std::cos(double{p}), sn = std::sin(double{p});
        const double root = std::sqrt(std::fabs(cs) + 2.0);
        const double x = cs >= 0 ? -sn / root : root / 2.0, w = cs >= 0 ? root / 2.0 : -sn / root;
        const formats::JointManipulator m = decode_joint_manipulator(items[2].manipulators[0]);
        EXPECT_NEAR(m.quaternion[0], x, 1e-6) << c.what;
        EXPECT_EQ(m.quaternion[1], 0.0f) << c.what;
        EXPECT_EQ(m.quaternion[2], 0.0f) << c.what;
        EXPECT_NEAR(m.quaternion[3], w, 1e-6) << c.what;
        EXPECT_TRUE(std::equal(before.begin() + 16, before.end(), items[2].manipulators[0].begin() + 16))
            << c.what << ": only the rotation changes";
        EXPECT_EQ(items[2].manipulators.size(), 1u) << c.what;
    }
    // Without a pivot the first step marks itself done and lays nothing; an
    // empty list is never turned.
    std::vector<AttachedItem> bare = glow_items();
    bare[2].pivot = 0;
    gadget_glow_step(bare, in);
    gadget_glow_step(bare, in);
    EXPECT_EQ(bare[2].first_time, 1);
    EXPECT_TRUE(bare[2].manipulators.empty());
}

// In the pass the glow steps once per new game tick while the hero himself
// is the active body; shown gadgets play on only in such a run. In the
// cut-scene states no actor is found, so the gadgets are hidden, but the
// glow still steps for the hero.
// In the scene states the items of every slot follow the cut-scene actor:
// each is put on his joint of its slot (his pose, axes, position and scale)
// with its axes normalised; the hook and the antenna are not; the gadget is
// shown because an actor is there, and the glow steps once per listed actor
// and once for the hero. Outside the scene states the actor is not followed.
TEST(HeroItemsPass, TheCutSceneActorCarriesTheItems) {
    SceneActorBody actor;
    actor.cls = std::make_shared<const MobyClassAnim>(game::test::moved_joint_class());
    actor.state.current_frame = 1;
    actor.world = {formats::Ps2Vec{{}, Ps2Float::from_host(2), {}, {}},
                   formats::Ps2Vec{Ps2Float::from_host(-2), {}, {}, {}},
                   formats::Ps2Vec{{}, {}, Ps2Float::from_host(2), {}}};
    actor.position = {Ps2Float::from_host(10), Ps2Float::from_host(20), Ps2Float::from_host(30), {}};
    actor.scale = Ps2Float::from_host(2048);
    HeroItemInputs in;
    in.owned[33] = 1;
    in.tick = 5;
    in.scene_state = 2;
    in.actor_count = 2;
    in.actor = actor;

    // The model: the actor's joint 0 placed by his matrix, the axes made unit.
    const formats::PoseJointList list = {0};
    const std::vector<formats::Ps2Mat4> joint =
        formats::pose_joint_matrices(*actor.cls, actor.state, nullptr, std::span(&list, 1), {}, {});
    ASSERT_EQ(joint.size(), 1u);
    const formats::Ps2Mat4 placed =
        formats::ps2_matrix_compose_offset(joint[0], actor.world, actor.position, actor.scale);
    formats::Ps2Mat34 axes = {placed[0], placed[1], placed[2]};
    formats::ps2_normalize_axes(axes);

    NoItemPose poses;
    MobyAttach a = pass_attach();
    hero_items_pass(a, MobyClassAnim{}, {}, nullptr, &in, poses);
    HeroItemInputs play = in;
    play.scene_state = 3;
    MobyAttach b = pass_attach();
    hero_items_pass(b, MobyClassAnim{}, {}, nullptr, &play, poses);
    MobyAttach hero = pass_attach();
    HeroItemInputs alone = in;
    alone.actor.reset();
    hero_items_pass(hero, MobyClassAnim{}, {}, nullptr, &alone, poses);
    for (size_t k = 0; k < a.items.size(); ++k) {
        const AttachedItem& item = a.items[k];
        SCOPED_TRACE(item.label);
        const bool follows = item.kind != ItemKind::Hook && item.kind != ItemKind::Antenna;
        if (follows) {
            EXPECT_EQ(item.position, placed[3]);
            EXPECT_EQ(item.world, axes);
        } else {
            EXPECT_EQ(item.position, hero.items[k].position);
            EXPECT_EQ(item.world, hero.items[k].world);
        }
        EXPECT_EQ(b.items[k].position, hero.items[k].position) << "scene state 3 is play";
    }
    EXPECT_NE(hero.items[0].position, placed[3]);
    EXPECT_EQ(a.items[7].shown, 1) << "the gadget, for the actor";
    // Three glow steps: the two actors and the hero.
    MobyAttach glow = pass_attach();
    for (int k = 0; k < 3; ++k) gadget_glow_step(glow.items, in);
    EXPECT_EQ(a.items[7].glow_phase, glow.items[7].glow_phase);
    MobyAttach twice = pass_attach();
    for (int k = 0; k < 2; ++k) gadget_glow_step(twice.items, in);
    EXPECT_NE(twice.items[7].glow_phase, glow.items[7].glow_phase);
    // Without an actor in the list the gadget stays hidden.
    HeroItemInputs none = alone;
    none.actor_count = 0;
    MobyAttach c = pass_attach();
    hero_items_pass(c, MobyClassAnim{}, {}, nullptr, &none, poses);
    EXPECT_EQ(c.items[7].shown, 0);
}

TEST(GadgetGlow, OncePerNewTickInThePass) {
    formats::MobyAnimState playing;
    playing.speed = Ps2Float::from_host(1.0f);
    playing.phase = Ps2Float::from_host(0.25f);
    playing.step = Ps2Float::from_host(0.125f);
    HeroItemInputs in;
    in.owned[33] = 1;
    in.tick = 5;
    MobyAttach a = pass_attach();
    AttachedItem& riv = a.items[7];
    riv.glow_word = 0x11;
    riv.state = playing;
    NoItemPose poses;
    hero_items_pass(a, MobyClassAnim{}, {}, nullptr, &in, poses);
    EXPECT_EQ(a.last_tick, 5u);
    EXPECT_EQ(riv.glow_phase, 0.0349066f);
    EXPECT_EQ(riv.shown, 1);
    formats::MobyAnimState once = playing;
    formats::anim_advance(once, *riv.anim);
    ASSERT_NE(once.phase.bits, playing.phase.bits);
    EXPECT_EQ(riv.state.phase.bits, once.phase.bits);
    // The same tick again: nothing moves.
    hero_items_pass(a, MobyClassAnim{}, {}, nullptr, &in, poses);
    EXPECT_EQ(riv.glow_phase, 0.0349066f);
    EXPECT_EQ(riv.state.phase.bits, once.phase.bits);
    EXPECT_EQ(a.pass, 2u);

    struct Case {
        const char* what;
        uint8_t body;
        uint32_t scene;
        float phase;  // after one new tick from 0
        uint8_t shown;
        bool played;
    };
    const Case cases[] = {
        {"another body: no glow step", 1, 0, 0.0f, 0, false},
        {"scene state 2: no actor, the hero's step", 0, 2, 0.0203622f, 0, false},
        {"scene state 6: no actor, the hero's step", 0, 6, 0.0349066f, 0, false},
        {"scene state 3 is play", 0, 3, 0.0349066f, 1, true},
    };
    for (const Case& c : cases) {
        MobyAttach b = pass_attach();
        b.items[7].state = playing;
        HeroItemInputs g = in;
        g.active_body = c.body;
        g.scene_state = c.scene;
        hero_items_pass(b, MobyClassAnim{}, {}, nullptr, &g, poses);
        EXPECT_EQ(b.items[7].glow_phase, c.phase) << c.what;
        EXPECT_EQ(b.items[7].shown, c.shown) << c.what;
        EXPECT_EQ(b.items[7].state.phase.bits, (c.played ? once : playing).phase.bits) << c.what;
        EXPECT_EQ(b.last_tick, 5u) << c.what;
    }
    // Outside play no tick is seen.
    MobyAttach c = pass_attach();
    hero_items_pass(c, MobyClassAnim{}, {}, nullptr, nullptr, poses);
    EXPECT_FALSE(c.last_tick.has_value());
    EXPECT_EQ(c.items[7].glow_phase, 0.0f);
}

}  // namespace
}  // namespace qz::engine
