// The hero's layer slots turned into animation layers: which slots are
// kept, their order by serial, what each layer takes from its slot and its
// tables, and the layers reaching the pose through the animation services.
#include "qz-game/src/hero/anim/render_entries.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/anim/hero_anim_services.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The defaults make a slot that is kept: state 0 is on and source 0 needs no holding class. The
// two sequences, 3 and 30, lie on either side of the limit at 23, and the weight, phase and frames
// all differ, so a layer that mixed up two fields would show it.
ItemLayer slot(uint8_t kind, uint32_t serial, uint8_t source = 0, uint8_t state = 0) {
    ItemLayer l;
    l.joint_list = kind;
    l.serial = serial;
    l.source = source;
    l.state = state;
    l.weight = f(0.75f);
    l.phase = f(0.25f);
    l.from_seq = 3;
    l.from_frame = 1;
    l.to_seq = 30;
    l.to_frame = 2;
    return l;
}

// The lists begin with different bytes (1, 3 and 4), so the first byte of a layer's joint list
// tells which kind it came from. `first` points at this object's own `grip` and all() hands out
// pointers to its members, so the object has to outlive the tables and must not be copied
// carelessly.
struct Tables {
    std::vector<uint8_t> list12{1, 2}, list13{3}, list24{4, 5, 6};
    formats::MobyBindPose grip;
    HeroLayerOverride first{{9, 8}, &grip};
    HeroLayerTables all() const { return {{&list12, &list13, &list24}, {&first, nullptr}}; }
};

// One row per slot set: the kinds kept, in the order they come out.
TEST(RenderEntries, WhichSlotsAreKeptAndInWhatOrder) {
    const Tables t;
    struct Case {
        const char* what;
        std::vector<ItemLayer> slots;
        HeroLayerTables tables;
        std::vector<uint8_t> kinds;  // the joint list's first byte of each layer
    };
    // The copy holds only pointers, so clearing the entry for kind 13 leaves `t` and the other
    // rows' tables as they were.
    HeroLayerTables no13 = t.all();
    no13.models[1] = nullptr;
    // Sorting is by serial, highest first. 0x80000000 read as a signed number would be negative
    // and come last, giving 4, 1, 3 instead of 3, 4, 1. A serial of 0 is still a valid slot, and a
    // source that names no holding class drops the whole layer instead of falling back to the
    // hero's own frames.
    const Case cases[] = {
        {"five empty slots", std::vector<ItemLayer>(5), t.all(), {}},
        {"each of the three kinds", {slot(12, 1), slot(13, 1), slot(24, 1)}, t.all(), {1, 3, 4}},
        {"another kind", {slot(14, 1), slot(2, 1), slot(12, 0)}, t.all(), {1}},
        {"kind 13 while its list is not loaded", {slot(13, 1), slot(24, 1)}, no13, {4}},
        {"off (state 2)", {slot(12, 1, 0, 2), slot(24, 1, 0, 1)}, t.all(), {4}},
        {"serials 5 and 9: 9 first", {slot(12, 5), slot(24, 9)}, t.all(), {4, 1}},
        {"equal serials keep slot order", {slot(24, 7), slot(12, 7), slot(13, 7)}, t.all(), {4, 1, 3}},
        {"the highest serial first, unsigned", {slot(12, 1), slot(13, 0x80000000u), slot(24, 2)}, t.all(), {3, 4, 1}},
        {"source 3 or more", {slot(12, 1, 3), slot(13, 1, 255), slot(24, 1, 1)}, t.all(), {4}},
        {"source 2 without a second holding class", {slot(12, 1, 2), slot(13, 1, 1)}, t.all(), {3}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> kinds;
        // An empty joint list is recorded as 0, which starts no list in the tables, so it fails
        // the comparison and front() is never called on an empty vector.
        for (const formats::AnimLayer& l : collect_render_entries(c.slots, c.tables))
            kinds.push_back(l.joint_list.empty() ? 0 : l.joint_list.front());
        EXPECT_EQ(kinds, c.kinds) << c.what;
    }
}

TEST(RenderEntries, WhatALayerTakesFromItsSlotAndItsTables) {
    const Tables t;
    const std::vector<ItemLayer> own = {slot(24, 1)};
    const std::vector<formats::AnimLayer> a = collect_render_entries(own, t.all());
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].joint_list, t.list24);
    EXPECT_TRUE(a[0].joint_map.empty());
    EXPECT_EQ(a[0].other_class, nullptr);
    // Without a holding class the hero's own frames are marked 0 and 2. With one, as in the rows
    // further down, both own frames are marked 0.
    EXPECT_EQ(std::make_tuple(a[0].source_a, a[0].source_b), std::make_tuple(0, 2)) << "both frames the hero's own";
    EXPECT_EQ(a[0].n, f(0.25f)) << "blended by the phase";
    EXPECT_EQ(a[0].k, f(0.75f)) << "weighed by the weight";
    EXPECT_EQ(std::make_tuple(a[0].sequence_a, a[0].frame_a, a[0].sequence_b, a[0].frame_b),
              std::make_tuple(3, 1, 30, 2));

    // With a holding class: a frame is the holding class's when its
    // sequence is below 23.
    struct Case {
        uint8_t from_seq, to_seq, source_a, source_b;
    };
    // Each frame is judged by itself: 22 is the last sequence of the holding class and 23 the
    // first of the hero's own. 255 must compare as a large unsigned number, not as -1.
    for (const Case c : {Case{3, 30, 1, 0}, Case{22, 22, 1, 1}, Case{23, 0, 0, 1}, Case{255, 23, 0, 0}}) {
        ItemLayer s = slot(12, 1, 1);
        s.from_seq = c.from_seq;
        s.to_seq = c.to_seq;
        const std::vector<formats::AnimLayer> b = collect_render_entries(std::span(&s, 1), t.all());
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(std::make_tuple(b[0].source_a, b[0].source_b), std::make_tuple(c.source_a, c.source_b))
            << int{c.from_seq} << " " << int{c.to_seq};
        // The holding class is set even in the row 255 and 23, where neither frame comes from it.
        EXPECT_EQ(b[0].other_class, &t.grip);
        EXPECT_EQ(b[0].joint_map, t.first.joint_map);
        EXPECT_EQ(b[0].joint_list, t.list12);
    }
}

TEST(RenderEntries, TheHeroRecordsFiveSlotsInTheirOrder) {
    HeroRecord hero;
    hero.item_layers[0].serial = 1;
    hero.item_layers[1].serial = 2;
    hero.hold_layers[0].serial = 3;
    hero.hold_layers[1].serial = 4;
    hero.hand_pose_layer.serial = 5;
    std::vector<uint32_t> serials;
    // The slots come out in record order, unsorted. That order matters later, because slots with
    // equal serials keep it when they become layers.
    for (const ItemLayer& l : hero_layer_slots(hero)) serials.push_back(l.serial);
    EXPECT_EQ(serials, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    for (const ItemLayer& l : hero_layer_slots(HeroRecord{})) EXPECT_EQ(l.state, 2) << "a fresh record's are off";
}

// Through the animation services: a hold layer on the posed joints changes
// their matrices; while the override is posed no layer applies; without
// tables the sequences alone pose.
TEST(RenderEntries, TheServicesPoseWithTheLayers) {
    formats::test::AnimRandom random{11, true};
    formats::MobyBindPose pose = random.pose_class(4);
    // The random sequences are replaced by exactly two of three frames each, to line up with the
    // two sequences of three frames in `set`.
    pose.sequences.clear();
    for (int q = 0; q < 2; ++q) {
        formats::MobySequence s;
        for (int k = 0; k < 3; ++k) s.frames.push_back(random.frame(4));
        s.header[16] = 3;
        pose.sequences.push_back(std::move(s));
    }
    HeroSequenceSet set;
    set.sequences.resize(2, HeroSequence{std::vector<HeroAnimFrame>(3, HeroAnimFrame{f(1.0f), 0}), 3, 255, 0});
    set.pose = &pose;
    // Copied after the pose is set, so both sets share the one pose.
    HeroSequenceSet other_set = set;

    const std::vector<uint8_t> joints12 = {0, 1, 2, 3};
    const HeroLayerTables tables{{&joints12, nullptr, nullptr}, {}};
    ItemLayer hold = slot(12, 1);
    hold.weight = f(1.0f);
    hold.phase = f(0.0f);
    // Sequence 1, frame 2 is neither of the hero's own frames (sequence 0, frames 0 and 1), so at
    // full weight the layer has something to change. The posed joints 2 and 3 are both in the
    // layer's joint list.
    hold.from_seq = 1;
    hold.from_frame = 2;
    const std::array<ItemLayer, 1> layers{hold};
    const std::vector<uint8_t> posed = {2, 3};

    // State, override and table are built anew in each call, so an override from one call cannot
    // reach the next.
    auto pose_with = [&](const HeroLayerTables& t, bool with_override) {
        HeroAnimState hero;
        hero.active_seq = 0;
        hero.from_frame = 0;
        hero.target_seq = 0;
        hero.to_frame = 1;
        std::optional<HeroAnimState> over;
        HeroLayerTableSource source(t);
        HeroAnimTable table(hero, set, over,
                            [&](uint16_t id) -> const HeroSequenceSet* { return id == 500 ? &other_set : nullptr; },
                            source);
        if (with_override) table.anim_set_override(1, 500, formats::MobyAnimState{}, 0, 0);
        return table.anim_pose_joints_layered(posed, layers);
    };
    const std::vector<Ps2Mat4> layered = pose_with(tables, false);
    const std::vector<Ps2Mat4> plain = pose_with(HeroLayerTables{}, false);
    ASSERT_FALSE(layered.empty());
    EXPECT_NE(layered, plain) << "the hold layer reaches the pose";
    // Both sides have the override, so the only difference is the layer tables. Comparing with
    // `plain` would mix in the override's own effect.
    EXPECT_EQ(pose_with(tables, true), pose_with(HeroLayerTables{}, true)) << "the override's entries lay nothing";
}

}  // namespace
}  // namespace qz::game
