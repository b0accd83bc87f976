// One placement pass of the hero's items: the worn-item classes (an id past
// the game's list takes the fixed table), the antenna's pulse against a
// plainly written model, the squash, and the visibility rules with and
// without the game.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qz-engine/src/moby_attach/hero_items_pass.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"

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

}  // namespace
}  // namespace qz::engine
