// A headless run of the menus' 3D models: 300 frames of a scripted request
// over a synthetic roster (the item preview turning and switching items,
// the ammunition model, the hero page with his held items, the Helpdesk
// girl, the menu closing and opening again), one digest per frame over the
// request, the models' state and buffers and the canvas records; two runs
// agree and the digests are pinned.
#include "qz-engine/src/menu_models/menu_models_pose.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/src/visibility.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine::menu_models {
namespace {

// The pins depend on the roster, the script and the order in which the run feeds its digest, so a
// change to one of these moves them even when the posing is unchanged.
const game::test::GoldenDigests kMenuModelsRunGoldens[] = {
    {"MenuModels.Run300", 300, 0x0aa9a272e638c791,
     {0x2f866801116dbd35, 0x5be9448bc9191ab6, 0x8477e81fa68e57ca, 0xd312c48aed5b38cd, 0xdbb8fa3938ba267a,
      0x75efdfd3159cc7c4}},
};

// A sequence of `frames` frames over `joints` joints, turning joint 0.
formats::MobySequence run_sequence(size_t frames, size_t joints, float step) {
    // The frames are encoded to bytes and read back through the format reader, so the parts hold
    // sequences in the form the reader gives.
    formats::test::SequenceSpec s;
    for (size_t k = 0; k < frames; ++k) {
        formats::test::FrameSpec f;
        f.step = step;
        f.word4 = uint16_t(16 * k);
        // The first component grows with the frame and is offset by the joint, so joints of one
        // part differ: frame 2, joint 1 gives 1450. With at most 7 frames and 3 joints the largest
        // value is 4300, well inside int16_t.
        for (size_t j = 0; j < joints; ++j) f.quats.push_back({int16_t(700 * k + 50 * j), 0, 0, 32767});
        s.frames.push_back(f);
    }
    const std::vector<uint8_t> bytes = formats::test::encode_sequence(s, 0);
    auto read = formats::read_moby_sequence_at(bytes, 0);
    // A failed read gives a sequence without frames and does not stop the test here.
    return read ? *read : formats::MobySequence{};
}

// The order of the parts matters: the run looks them up by index, 0 being the hero, 6 the class
// 433 part, 7 class 407 and 11 the girl. A new part belongs at the end, or those indices must move
// with it.
PreviewRt run_roster() {
    // (role, class, joints)
    const std::vector<std::array<int32_t, 3>> parts = {
        {0, 0, 3}, {1, 601, 1}, {3, 50, 2}, {7, 50, 2}, {3, 51, 1}, {7, 51, 1},
        {4, 433, 2}, {12, 407, 1}, {13, 186, 1}, {9, 74, 1}, {10, 1134, 1}, {11, 1957, 2}};
    PreviewRt rt;
    // The running joint total is each part's first palette slot. Joint counts 3, 1, 2 put the
    // first three parts at 0, 3 and 4, and the twelve together take 18 slots, or 1152 palette
    // bytes.
    uint32_t base = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto [role, id, joints] = parts[i];
        PreviewPart p;
        // Each part gets a pose of its own, even the two parts of one class, so a sequence swapped
        // in one does not reach the other.
        p.pose = std::make_shared<formats::MobyBindPose>();
        p.pose->joint_count = static_cast<uint32_t>(joints);
        for (int32_t j = 0; j < joints; ++j) {
            p.pose->bind.push_back(formats::identity_matrix());
            p.pose->joint_records.push_back({});
            p.pose->joint_words.push_back(j == 0 ? 0u : 0u);
        }
        // Three sequences cover the numbers 0 to 2 that the script asks for. Their lengths vary by
        // sequence and by part: the hero's have 3, 4 and 5 frames, those of part 2 have 5, 6 and
        // 7.
        for (size_t s = 0; s < 3; ++s) p.pose->sequences.push_back(run_sequence(3 + s + i % 3, size_t(joints), 0.2f));
        p.role = static_cast<uint8_t>(role);
        p.class_id = id;
        // The start looks at the pose's sequences to choose between playing and standing still, so
        // it comes after they are filled in, and before the part is moved into the list.
        preview_part_anim_start(p, 0);
        rt.models.push_back(std::move(p));
        rt.parts.push_back({base, uint32_t(joints), 256.0f + 64.0f * float(i)});
        rt.roster.push_back({id, static_cast<uint8_t>(role), 0});
        base += uint32_t(joints);
    }
    rt.palette_total = base;
    rt.palette_bytes.assign(size_t{base} * 64, 0);
    rt.instance_bytes.assign(parts.size() * kMobyInstanceBytes, 0);
    // Ids 1 and 4 are the attachments named by the run's item table. The joints listed must stay
    // below the hero's joint count of 3.
    rt.attachments = {{1, {0}}, {4, {1}}, {5, {2}}, {8, {1, 2}}};
    rt.lights.emplace();
    rt.lights->count = 16;
    rt.light_words_a = {formats::ps2::kOne.bits, 0x3f000000u, 0, 0};
    rt.light_words_b = {formats::ps2::kOne.bits, 0, 0, 0};
    // The hero page's script: record 1 plays hero sequence 1 for a while,
    // then 2; record 2 brings class 186 in as an extra model.
    game::MenuModelAnimTables tables;
    tables.records.resize(36);
    tables.records[1].w = {0, 0, 1, 30, 1, 2, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0};
    tables.records[2].w = {0, 0, 2, 0, 1, 0, 186, 1, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0};
    rt.slot = game::preview_slot_new(tables);
    rt.hero_seq_base = 0;
    for (uint64_t k = 0; k < 5; ++k) rt.canvases.push_back(k);
    return rt;
}

// The request of frame f: the counter moves by 1, by 2 every 7th frame and
// not at all every 11th.
GadgetsPreview run_request(int f, uint64_t& counter) {
    // The test for 11 comes first, so frame 77, a multiple of both, does not move the counter.
    // Frame 0 leaves it at 0, frame 6 reaches 6 and frame 7 makes it 8.
    counter += f % 11 == 0 ? 0 : f % 7 == 0 ? 2 : 1;
    GadgetsPreview g;
    g.frame = counter;
    // The windows overlap on purpose of coverage: item and ammunition share frames 100 to 119,
    // ammunition and hero 150 to 199, hero and girl 240 to 259. Outside its window a widget keeps
    // the defaults of the fresh request.
    if (f < 120) {
        g.item_kind = 0;
        g.item_rect = {40, 60, 200, 160};
        g.item_class = f < 60 ? 50 : 51;
        // The two animation numbers change at different frames, so frames 60 to 89 ask for 2 and 1
        // together.
        g.item_anim_a = f < 60 ? 1 : 2;
        g.item_anim_b = f < 90 ? 1 : 2;
        g.item_angles = {0.0f, 0.01f * float(f), 0.0f};
        g.item_pos = {2.0f, -3.0f};
        g.item_depth = 4.0f;
    }
    if (f >= 100 && f < 200) {
        g.ammo_rect = {300, 60, 80, 80};
        g.ammo.kind = 0;
        g.ammo.class_id = 74;
        g.ammo.angles = {0.0f, 0.0f, 0.02f * float(f)};
        g.bolt_rect = {300, 160, 80, 80};
        g.bolt.kind = f < 150 ? 2 : 0;
        g.bolt.class_id = 1134;
    }
    if (f >= 150 && f < 260) {
        g.hero_kind = f < 220 ? 1 : 0;
        g.hero_rect = {0, 0, 256, 416};
        // These are rows of the run's item table, 0 standing for nothing held. Frame 160 has row 1
        // alone, class 50; frame 205 has rows 2 and 3, classes 51 and 433.
        g.hero_items = {f < 190 ? 1 : 2, 0, f < 200 ? 0 : 3, 0};
    }
    if (f >= 240) {
        g.girl_tag = -1;
        g.girl_rect = {100, 100, 200, 200};
        g.girl_anim.current_sequence = uint8_t(f % 3);
        g.girl_anim.target_sequence = uint8_t(f % 3);
        // The phase climbs from 0 to 0.49 and starts again at each multiple of 50, so it falls
        // back to 0 at frame 250.
        g.girl_anim.phase = formats::Ps2Float::from_host(0.01f * float(f % 50));
    }
    return g;
}

// All state is built inside the call, so a second call starts from the same point. The
// expectations in the loop are checked in each run.
std::vector<uint64_t> menu_models_run() {
    platform::World w;
    w.insert_resource(run_roster());
    screen_canvas::Canvases canvases;
    canvases.list.resize(5);
    w.insert_resource(std::move(canvases));
    w.insert_resource(gameplay::MenuMode{});
    w.insert_resource(GadgetsPreview{});
    const platform::Entity camera = w.spawn();
    w.insert(camera, FlyCam{});
    w.insert(camera, platform::Transform::from_translation({10.0f, 20.0f, 30.0f}));
    // The items the hero holds: item 1 is class 50, 2 class 51 (both on
    // attachment 1), 3 class 433; item 2's first word 2 makes its track
    // play the role-4 part.
    const std::vector<std::array<uint32_t, 4>> items{{0, 0, 0, 0}, {0, 1, 50, 0}, {2, 1, 51, 0}, {0, 4, 433, 0}};
    ItemPoseFromHeroJoints joints;
    std::vector<uint64_t> out;
    uint64_t counter = 0;
    // These gather over the whole run, because two runs in which the script never took effect
    // would still agree with each other.
    bool extra_seen = false, selected_seen = false, role4_seen = false;
    for (int f = 0; f < 300; ++f) {
        w.res_mut<gameplay::MenuMode>().mode = f >= 280 && f < 290 ? 0 : 3;
        w.insert_resource(run_request(f, counter));
        // The posing with the hero's item table.
        PreviewRt& rt = w.res_mut<PreviewRt>();
        // This is a copy: while the menu is shut only the copy is blanked, keeping the frame
        // counter, and the digest below still takes the full request from the world.
        GadgetsPreview request = w.res<GadgetsPreview>();
        if (w.res<gameplay::MenuMode>().mode != 3) request = GadgetsPreview{.frame = request.frame};
        const auto views = preview_canvas_views(request);
        for (size_t k = 0; k < 5; ++k) w.res_mut<screen_canvas::Canvases>().list[k].view = views[k];
        PreviewGameView game;
        game.items = &items;
        const auto slots = preview_pose_frame(rt, request, game, joints);
        // Writing out needs this frame's slots, so it follows the posing; the digest then sees the
        // palette and instance bytes it leaves.
        const PreviewWrite write = preview_write_out(rt, slots, *w.get<platform::Transform>(camera), game);
        if (f == 160) {
            EXPECT_EQ(rt.held_classes, (std::array<int32_t, 3>{50, -1, -1}));
        }
        if (f == 205) {
            EXPECT_EQ(rt.held_classes, (std::array<int32_t, 3>{51, 433, -1}));
            EXPECT_TRUE(slots.at(7)) << "class 407 while its flag is 1";
        }
        if (f == 230) {
            EXPECT_FALSE(slots.at(7)) << "class 407 only while its flag is 1";
        }
        // The part index of an extra slot is looked at only once the slot is in use.
        extra_seen = extra_seen || (rt.extras[0].used && slots.at(rt.extras[0].part));
        selected_seen = selected_seen || rt.slot.current != -1;
        role4_seen = role4_seen || slots.at(6).has_value();
        if (f == 270) {
            EXPECT_TRUE(slots.at(11) && !slots.at(0)) << "the girl, not the hero";
        }
        if (f == 285) {
            EXPECT_TRUE(std::none_of(write.placed.begin(), write.placed.end(), [](const auto& p) { return p.has_value(); }))
                << "the menu is shut";
        }
        game::Digest d;
        const GadgetsPreview& g = w.res<GadgetsPreview>();
        d.add(g.frame, g.item_kind, g.item_class, g.item_anim_a, g.item_anim_b, g.ammo.kind, g.bolt.kind, g.hero_kind,
              g.girl_tag);
        for (const float a : g.item_angles) d.add(a);
        // Of the blend only its presence enters the digest, not its contents.
        for (const PreviewPart& p : rt.models)
            d.add(p.anim.phase, p.anim.speed, p.anim.step, p.anim.current_sequence, p.anim.current_frame,
                  p.anim.target_sequence, p.anim.next_frame, p.anim_key, p.variant, p.blend.has_value());
        d.add(rt.last_frame, rt.held_classes[0], rt.held_classes[1], rt.held_classes[2], rt.role2_class,
              rt.hero_first_frame, rt.slot.current, rt.slot.countdown, uint64_t{rt.slot.tracks.size()});
        for (const PreviewExtraSlot& e : rt.extras) d.add(e.used, uint64_t{e.part});
        d.add(rt.palette_bytes);
        d.add(rt.instance_bytes);
        for (const auto& placed : write.placed) d.add(placed.has_value());
        for (const screen_canvas::Canvas& c : w.res<screen_canvas::Canvases>().list) {
            d.add(c.view.state, c.view.fixed_scale);
            for (const float v : c.view.clear_colour) d.add(v);
            for (const float v : c.view.rect) d.add(v);
            for (const float v : c.view.centre) d.add(v);
        }
        out.push_back(d.finish());
    }
    EXPECT_TRUE(selected_seen) << "a held item selects a record of the script";
    EXPECT_TRUE(extra_seen) << "the script brings an extra model in";
    EXPECT_TRUE(role4_seen) << "the role-4 item hangs on attachment 4";
    return out;
}

TEST(MenuModelsRun, ThreeHundredFramesRepeatAndArePinned) {
    const std::vector<uint64_t> a = menu_models_run();
    // Agreement between the runs is checked apart from the pins, so a result that varies from run
    // to run can be told from one that has changed steadily.
    EXPECT_TRUE(game::test::same_digests(a, menu_models_run()));
    // Repeats are allowed for: the counter stands still on 28 of the 300 frames and the menu is
    // shut for 10.
    EXPECT_GT(game::test::distinct_digests(a), 250u) << "the models move nearly every frame";
    EXPECT_TRUE(game::test::matches_golden(kMenuModelsRunGoldens, "MenuModels.Run300", a));
}

}  // namespace
}  // namespace qz::engine::menu_models
