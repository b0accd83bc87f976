// The menus' 3D models frame by frame: the canvases follow the request,
// animations advance by the frames the request counted (at most 8), a new
// request key restarts a part, each part is placed where its request or
// the hero's attachment point says, and only shown parts are written.
#include "qz-engine/src/menu_models/menu_models_pose.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/src/visibility.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/frame_mobys.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/travel/pose_frames.hpp"

namespace qz::engine::menu_models {
namespace {

namespace enc = formats::test;

// A one-joint sequence of `frames` frames, each with its own step.
formats::MobySequence pose_test_sequence(size_t frames, float step) {
    enc::SequenceSpec s;
    for (size_t k = 0; k < frames; ++k) {
        enc::FrameSpec f;
        f.step = step;
        f.word4 = uint16_t(16 * k);
        f.quats = {{int16_t(1000 * k), 0, 0, 32767}};
        s.frames.push_back(f);
    }
    const std::vector<uint8_t> bytes = enc::encode_sequence(s, 0);
    auto read = formats::read_moby_sequence_at(bytes, 0);
    EXPECT_TRUE(read) << (read ? "" : read.error().message());
    return read ? *read : formats::MobySequence{};
}

std::shared_ptr<formats::MobyBindPose> pose_test_class(size_t sequences) {
    auto pose = std::make_shared<formats::MobyBindPose>();
    pose->joint_count = 1;
    pose->bind = {formats::identity_matrix()};
    pose->joint_records = {{}};
    pose->joint_words = {0};
    for (size_t k = 0; k < sequences; ++k) pose->sequences.push_back(pose_test_sequence(4 + k, 0.25f));
    return pose;
}

// A set-up of the given parts (role, class id), each with three sequences,
// palette slots of two matrices one after the other.
PreviewRt pose_test_rt(const std::vector<std::pair<uint8_t, int32_t>>& parts) {
    PreviewRt rt;
    uint32_t base = 0;
    for (const auto& [role, id] : parts) {
        PreviewPart p;
        p.pose = pose_test_class(3);
        p.role = role;
        p.class_id = id;
        preview_part_anim_start(p, 0);
        rt.models.push_back(std::move(p));
        rt.parts.push_back({base, 2, 512.0f});
        base += 2;
    }
    rt.palette_total = base;
    rt.palette_bytes.assign(size_t{base} * 64, 0);
    rt.instance_bytes.assign(parts.size() * kMobyInstanceBytes, 0);
    return rt;
}

std::vector<bool> pose_shown(const std::vector<std::optional<PoseSlot>>& slots) {
    std::vector<bool> out;
    for (const auto& s : slots) out.push_back(s.has_value());
    return out;
}

TEST(MenuModelsPose, TheElapsedFramesAreCappedAndNeverGoBack) {
    struct Case {
        uint64_t frame, last;
        uint32_t want;
    };
    const Case cases[] = {{5, 5, 0}, {6, 5, 1}, {12, 5, 7}, {13, 5, 8}, {25, 5, 8}, {3, 5, 0}, {0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(preview_elapsed(c.frame, c.last), c.want) << c.frame << " " << c.last;
}

TEST(MenuModelsPose, ItemRecordsAndMatrixRows) {
    const std::vector<std::array<uint32_t, 4>> table{{1, 2, 3, 4}, {5, 6, 7, 8}};
    struct Case {
        const std::vector<std::array<uint32_t, 4>>* table;
        int32_t index;
        std::array<uint32_t, 4> want;
    };
    const Case cases[] = {{&table, 0, {1, 2, 3, 4}}, {&table, 1, {5, 6, 7, 8}}, {&table, -4, {1, 2, 3, 4}},
                          {&table, 2, {}},           {nullptr, 0, {}}};
    for (const Case& c : cases) EXPECT_EQ(vec16_get_or_zero(c.table, c.index), c.want) << c.index;
    formats::Ps2Mat4 m{};
    for (size_t r = 0; r < 4; ++r) m[r].x = formats::Ps2Float::from_host(float(r + 1));
    const formats::Ps2Mat34 rows = pick_matrix_rows(m, 3, 0, 2);
    EXPECT_EQ(rows[0].x.to_host(), 4.0f);
    EXPECT_EQ(rows[1].x.to_host(), 1.0f);
    EXPECT_EQ(rows[2].x.to_host(), 3.0f);
}

// Each canvas is on while its sub-request is there, at its rectangle with
// the console's focal pair, tangents and the rectangle's centre; the gold
// bolt's canvas is on as state 1 over a clear black; an off canvas is -1
// over the dark colour.
TEST(MenuModelsPose, TheCanvasesFollowTheRequest) {
    const std::array<float, 4> dark{8.0f / 255.0f, 8.0f / 255.0f, 16.0f / 255.0f, 1.0f};
    struct Case {
        const char* name;
        void (*set)(GadgetsPreview&);
        size_t canvas;
        int32_t state;
    };
    const Case cases[] = {
        {"hero", [](GadgetsPreview& g) { g.hero_kind = 0; g.hero_rect = {10, 20, 100, 50}; }, 0, 0},
        {"item", [](GadgetsPreview& g) { g.item_kind = 1; g.item_rect = {10, 20, 100, 50}; }, 1, 0},
        {"ammo", [](GadgetsPreview& g) { g.ammo.kind = 0; g.ammo_rect = {10, 20, 100, 50}; }, 2, 0},
        {"ammo ends", [](GadgetsPreview& g) { g.ammo.kind = 255; g.ammo_rect = {10, 20, 100, 50}; }, 2, 0},
        {"bolt", [](GadgetsPreview& g) { g.bolt.kind = 1; g.bolt_rect = {10, 20, 100, 50}; }, 3, 1},
        {"girl", [](GadgetsPreview& g) { g.girl_tag = -1; g.girl_rect = {10, 20, 100, 50}; }, 4, 0},
        {"girl blended", [](GadgetsPreview& g) { g.girl_tag = 7; g.girl_rect = {10, 20, 100, 50}; }, 4, 0},
    };
    for (const Case& c : cases) {
        GadgetsPreview g;
        c.set(g);
        const auto views = preview_canvas_views(g);
        for (size_t k = 0; k < 5; ++k) {
            const screen_canvas::CanvasView& v = views[k];
            if (k != c.canvas) {
                EXPECT_EQ(v.state, -1) << c.name << " " << k;
                EXPECT_EQ(v.clear_colour, dark) << c.name << " " << k;
                continue;
            }
            EXPECT_EQ(v.state, c.state) << c.name;
            const std::array<float, 4> clear = c.state == 1 ? std::array<float, 4>{} : dark;
            EXPECT_EQ(v.clear_colour, clear) << c.name;
            EXPECT_EQ(v.rect, (std::array<float, 4>{10, 20, 100, 50})) << c.name;
            EXPECT_EQ(v.centre, (std::array<float, 2>{60, 45})) << c.name;
            EXPECT_NEAR(v.projection[0], 406.34921f, 1e-3) << c.name;
            EXPECT_NEAR(v.projection[1], 426.01126f, 1e-3) << c.name;
            EXPECT_EQ(v.fixed_scale, 1) << c.name;
            EXPECT_EQ(v.scale, (std::array<float, 2>{0.63f, 0.48825f})) << c.name;
        }
    }
    // Nothing asked: every canvas off.
    for (const auto& v : preview_canvas_views(GadgetsPreview{})) EXPECT_EQ(v.state, -1);
}

// Role 7 answers when its class is the previewed one, role 8 when the
// preview's kind is 1. A new key (item x 1000 + sequence) restarts the
// part on that sequence (the last one when past it); the same key goes on
// by the frames counted.
TEST(MenuModelsPose, TheItemPreviewRestartsOnANewKeyAndGoesOnWithTheSame) {
    PreviewRt rt = pose_test_rt({{7, 50}, {8, 601}, {7, 51}});
    ItemPoseFromHeroJoints joints;
    GadgetsPreview g;
    g.item_kind = 0;
    g.item_class = 50;
    g.item_anim_a = 3;
    g.item_anim_b = 1;
    g.item_pos = {10.0f, -20.0f};
    g.item_depth = 5.0f;
    g.frame = 1;
    auto slots = preview_pose_frame(rt, g, {}, joints);
    EXPECT_EQ(pose_shown(slots), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(rt.models[0].anim_key, 3001);
    EXPECT_EQ(rt.models[0].anim.current_sequence, 1);
    EXPECT_EQ(slots[0]->pos, (std::array<float, 2>{266.0f, 236.0f}));
    EXPECT_EQ(slots[0]->depth, 69.0f);
    // The model: a restart on sequence 1 and one step.
    PreviewPart model;
    model.pose = rt.models[0].pose;
    preview_part_anim_start(model, 1);
    formats::anim_advance(model.anim, *model.pose);
    EXPECT_EQ(rt.models[0].anim, model.anim);
    EXPECT_EQ(slots[0]->joints, formats::evaluate_pose_default(*model.pose, model.anim, nullptr));
    // The same key three frames on: three more steps, no restart.
    g.frame = 4;
    slots = preview_pose_frame(rt, g, {}, joints);
    for (int k = 0; k < 3; ++k) formats::anim_advance(model.anim, *model.pose);
    EXPECT_EQ(rt.models[0].anim, model.anim);
    // The same counter again: nothing moves.
    slots = preview_pose_frame(rt, g, {}, joints);
    EXPECT_EQ(rt.models[0].anim, model.anim);
    // Only the sequence byte changes: a restart, on the last sequence.
    g.item_anim_b = 9;
    g.frame = 5;
    slots = preview_pose_frame(rt, g, {}, joints);
    EXPECT_EQ(rt.models[0].anim_key, 3009);
    EXPECT_EQ(rt.models[0].anim.current_sequence, 2);
    // Kind 1: the role-8 part, whatever the class.
    g.item_kind = 1;
    g.item_class = 77;
    g.frame = 6;
    slots = preview_pose_frame(rt, g, {}, joints);
    EXPECT_EQ(pose_shown(slots), (std::vector<bool>{false, true, false}));
    // A class that is not in the roster: nothing shown.
    g.item_kind = 0;
    slots = preview_pose_frame(rt, g, {}, joints);
    EXPECT_EQ(pose_shown(slots), (std::vector<bool>{false, false, false}));
}

// A counter that jumps by 20 advances the animations by 8 frames.
TEST(MenuModelsPose, AJumpOfTheCounterAdvancesAtMostEightFrames) {
    std::vector<formats::MobyAnimState> after;
    for (const uint64_t jump : {20u, 8u, 7u}) {
        PreviewRt rt = pose_test_rt({{9, 74}});
        ItemPoseFromHeroJoints joints;
        GadgetsPreview g;
        g.ammo.kind = 0;
        g.ammo.class_id = 74;
        g.frame = 1;
        preview_pose_frame(rt, g, {}, joints);
        PreviewPart model;
        model.pose = rt.models[0].pose;
        model.anim = rt.models[0].anim;
        g.frame += jump;
        preview_pose_frame(rt, g, {}, joints);
        for (uint64_t k = 0; k < std::min<uint64_t>(jump, 8); ++k) formats::anim_advance(model.anim, *model.pose);
        EXPECT_EQ(rt.models[0].anim, model.anim) << jump;
        after.push_back(rt.models[0].anim);
    }
    EXPECT_EQ(after[0], after[1]);
    EXPECT_NE(after[1], after[2]);  // the steps do move the animation
}

// The pause menu's item preview as the request's item block: the turning
// item (kind 14) word for word, else the plain model (kind 20), else none.
TEST(MenuModelsPose, TheMenusItemPreviewBecomesTheRequestsItemBlock) {
    game::PauseMenu menu;
    GadgetsPreview g;
    g.item_kind = 0;
    gadgets_preview_item_from_menu(g, nullptr);
    EXPECT_EQ(g.item_kind, kPreviewAbsent);
    gadgets_preview_item_from_menu(g, &menu);
    EXPECT_EQ(g.item_kind, kPreviewAbsent);
    // (the two words the game leaves 0 given values of their own here)
    menu.model_preview = {true, {1, 2, 3, 4}, 6, 433, 6.0f, 0x3f800000u, -0.3f, {0x40000000u, 0x40400000u}, 1.25f, 0x0302};
    gadgets_preview_item_from_menu(g, &menu);
    EXPECT_EQ(g.item_kind, 3);  // the u16's two bytes in their order
    EXPECT_EQ(g.item_anim_b, 2);
    EXPECT_EQ(g.item_rect, (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(g.item_anim_a, 6);
    EXPECT_EQ(g.item_class, 433);
    EXPECT_EQ(g.item_pos, (std::array<float, 2>{6.0f, 1.0f}));
    EXPECT_EQ(g.item_depth, -0.3f);
    EXPECT_EQ(g.item_angles, (std::array<float, 3>{2.0f, 3.0f, 1.25f}));
    menu.item_preview = {true, {5, 6, 7, 8}, 2, 479, 10.0f, 20.0f, {0x40000000u, 0x40400000u, 0x40800000u}, 0.5f, 6, 1};
    gadgets_preview_item_from_menu(g, &menu);
    EXPECT_EQ(g.item_rect, (std::array<int32_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(g.item_anim_a, 2);
    EXPECT_EQ(g.item_class, 479);
    EXPECT_EQ(g.item_pos, (std::array<float, 2>{10.0f, 20.0f}));
    EXPECT_EQ(g.item_depth, 2.0f);
    EXPECT_EQ(g.item_angles, (std::array<float, 3>{3.0f, 4.0f, 0.5f}));
    EXPECT_EQ(g.item_anim_b, 6);
    EXPECT_EQ(g.item_kind, 1);
    menu.item_preview.wanted = menu.model_preview.wanted = false;
    gadgets_preview_item_from_menu(g, &menu);
    EXPECT_EQ(g.item_kind, kPreviewAbsent);
}

// The hero page's block from the first model request; state 2 is none.
TEST(MenuModelsPose, TheMenusFirstModelRequestBecomesTheHeroPage) {
    game::PauseMenu menu;
    GadgetsPreview g;
    g.hero_kind = 0;
    gadgets_preview_hero_from_menu(g, nullptr);
    EXPECT_EQ(g.hero_kind, kPreviewAbsent);
    g.hero_kind = 0;
    gadgets_preview_hero_from_menu(g, &menu);
    EXPECT_EQ(g.hero_kind, kPreviewAbsent);
    menu.model_requests[0] = {1, {10, 20, 30, 40}, {5, 6, 7, 0xFFFFFFFFu}, {1, 0, 1}};
    menu.model_requests[1] = {0, {}, {}, {}};
    gadgets_preview_hero_from_menu(g, &menu);
    EXPECT_EQ(g.hero_kind, 1);
    EXPECT_EQ(g.hero_flags, (std::array<uint8_t, 2>{0, 1}));
    EXPECT_EQ(g.hero_rect, (std::array<int32_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(g.hero_items, (std::array<int32_t, 4>{5, 6, 7, -1}));
    menu.model_requests[0].state = 2;
    gadgets_preview_hero_from_menu(g, &menu);
    EXPECT_EQ(g.hero_kind, kPreviewAbsent);
}

// The Helpdesk girl's block from the menu's pose request: absent without
// one; tag -1 without a pose to blend from, 0 with it.
TEST(MenuModelsPose, TheMenusHelpdeskPoseBecomesTheGirl) {
    game::PauseMenu menu;
    GadgetsPreview g;
    g.girl_tag = 0;
    g.girl_snapshot = formats::MobyFrame{};
    gadgets_preview_girl_from_menu(g, nullptr);
    EXPECT_EQ(g.girl_tag, kGirlPoseAbsent);
    EXPECT_FALSE(g.girl_snapshot);
    g.girl_tag = 0;
    gadgets_preview_girl_from_menu(g, &menu);
    EXPECT_EQ(g.girl_tag, kGirlPoseAbsent);
    game::HelpdeskPose pose;
    pose.rect = {1, 2, 3, 4};
    pose.anim.current_sequence = 2;
    pose.anim.phase = formats::Ps2Float::from_host(0.5f);
    menu.helpdesk_pose = pose;
    gadgets_preview_girl_from_menu(g, &menu);
    EXPECT_EQ(g.girl_tag, kGirlPoseNoBlend);
    EXPECT_FALSE(g.girl_snapshot);
    EXPECT_EQ(g.girl_rect, pose.rect);
    EXPECT_EQ(g.girl_anim, pose.anim);
    formats::MobyFrame captured;
    captured.payload = {1, 2, 3};
    menu.helpdesk_pose->snapshot = captured;
    gadgets_preview_girl_from_menu(g, &menu);
    EXPECT_EQ(g.girl_tag, 0);
    EXPECT_EQ(g.girl_snapshot, captured);
}

// The ammunition entry stands for role 9 and the gold bolt for role 10, by
// class, restarting on sequence 0 keyed by the class; kind 2 skips an entry,
// kind 255 ends the list.
TEST(MenuModelsPose, TheAmmunitionAndGoldBoltEntries) {
    struct Case {
        uint8_t ammo_kind, bolt_kind;
        int32_t ammo_class;
        std::vector<bool> want;
    };
    const Case cases[] = {
        {0, 0, 74, {true, false, true}},  {2, 0, 74, {false, false, true}}, {255, 0, 74, {false, false, false}},
        {0, 255, 74, {true, false, false}}, {0, 2, 186, {false, true, false}},
    };
    for (const Case& c : cases) {
        PreviewRt rt = pose_test_rt({{9, 74}, {9, 186}, {10, 1134}});
        ItemPoseFromHeroJoints joints;
        GadgetsPreview g;
        g.ammo.kind = c.ammo_kind;
        g.ammo.class_id = c.ammo_class;
        g.ammo.pos = {1.0f, 2.0f};
        g.ammo.depth = 3.0f;
        g.bolt.kind = c.bolt_kind;
        g.bolt.class_id = 1134;
        g.frame = 1;
        const auto slots = preview_pose_frame(rt, g, {}, joints);
        EXPECT_EQ(pose_shown(slots), c.want) << int(c.ammo_kind) << " " << int(c.bolt_kind);
        for (size_t i = 0; i < 3; ++i)
            if (slots[i]) {
                EXPECT_EQ(rt.models[i].anim_key, rt.models[i].class_id);
                EXPECT_EQ(rt.models[i].anim.current_sequence, 0);
            }
        if (slots[0]) {
            EXPECT_EQ(slots[0]->pos, (std::array<float, 2>{257.0f, 258.0f}));
            EXPECT_EQ(slots[0]->depth, 67.0f);
        }
    }
}

// The girl's parts take the request's animation state as it is (not
// advanced) and stand at (258.2, 256.0), depth 62.4; tag -1 has no blend.
TEST(MenuModelsPose, TheHelpdeskGirlTakesTheRequestsAnimation) {
    PreviewRt rt = pose_test_rt({{11, 1957}, {7, 50}});
    ItemPoseFromHeroJoints joints;
    GadgetsPreview g;
    g.girl_tag = -1;
    g.girl_anim.current_sequence = 2;
    g.girl_anim.target_sequence = 2;
    g.girl_anim.phase = formats::Ps2Float::from_host(0.5f);
    g.frame = 3;
    const auto slots = preview_pose_frame(rt, g, {}, joints);
    EXPECT_EQ(pose_shown(slots), (std::vector<bool>{true, false}));
    EXPECT_EQ(rt.models[0].anim, g.girl_anim);
    EXPECT_EQ(slots[0]->pos, (std::array<float, 2>{258.2f, 256.0f}));
    EXPECT_EQ(slots[0]->depth, 62.4f);
    EXPECT_EQ(slots[0]->joints, formats::evaluate_pose_default(*rt.models[0].pose, g.girl_anim, nullptr));
}

// The hero stands at (260, 256), depth 63.4; his held parts hang on the
// attachment points their role names, an absent point hiding the part;
// the head items of role 12 only when their flag is 1.
TEST(MenuModelsPose, TheHeroAndHisHeldPartsAtTheirAttachmentPoints) {
    struct Case {
        std::vector<uint8_t> points;  // attachment ids that read
        uint8_t kind407, flag614;
        uint8_t flag618 = 0;
        std::vector<bool> want;  // hero, 601, 407, 614, 433 (role 4, not held), 618
    };
    const Case cases[] = {
        {{5, 7, 8}, 1, 1, 0, {true, true, true, true, false, false}},
        {{5, 7, 8}, 0, 1, 1, {true, true, false, true, false, true}},
        {{5, 7, 8}, 0, 0, 1, {true, true, false, false, false, true}},
        {{7, 8}, 1, 0, 0, {true, false, true, false, false, false}},
        {{}, 1, 1, 1, {true, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        PreviewRt rt = pose_test_rt({{0, 0}, {1, 601}, {12, 407}, {12, 614}, {4, 433}, {12, 618}});
        for (const uint8_t id : c.points) rt.attachments.push_back({id, {0}});
        ItemPoseFromHeroJoints joints;
        GadgetsPreview g;
        g.hero_kind = c.kind407;
        g.hero_flags = {c.flag614, c.flag618};
        g.frame = 1;
        const auto slots = preview_pose_frame(rt, g, {}, joints);
        EXPECT_EQ(pose_shown(slots), c.want) << c.points.size() << int(c.kind407);
        ASSERT_TRUE(slots[0]);
        EXPECT_EQ(slots[0]->pos, (std::array<float, 2>{260.0f, 256.0f}));
        EXPECT_EQ(slots[0]->depth, 63.4f);
        EXPECT_FALSE(rt.hero_first_frame);
        // An attachment record: the joint's matrix through the hero's placement.
        if (slots[1]) {
            const formats::Ps2Mat4 joint = formats::pose_matrices(*rt.models[0].pose, rt.models[0].anim, nullptr,
                                                                  std::vector<formats::PoseJointList>{{0}})[0];
            const formats::Ps2Vec place{formats::Ps2Float::from_host(260.0f), formats::Ps2Float::from_host(256.0f),
                                        formats::Ps2Float::from_host(63.4f), formats::ps2::kZero};
            const formats::Ps2Mat4 m = formats::ps2_matrix_compose_offset(
                joint, slots[0]->rows, place, formats::Ps2Float::from_host(512.0f));
            EXPECT_EQ(slots[1]->pos, (std::array<float, 2>{m[3].x.to_host(), m[3].y.to_host()}));
            EXPECT_EQ(slots[1]->depth, m[3].z.to_host());
        }
    }
    // With his joint list 24 its first joint is scaled by the hero's joint
    // scale factor, taken on the page's first frame.
    for (const float scale : {2.0f, 1.0f}) {
        PreviewRt scaled = pose_test_rt({{0, 0}});
        scaled.hero_joints[2] = {true, 0};
        PreviewGameView game;
        game.joint_scale = scale;
        ItemPoseFromHeroJoints joint_pose;
        GadgetsPreview g;
        g.hero_kind = 0;
        g.frame = 1;
        const auto slots = preview_pose_frame(scaled, g, game, joint_pose);
        EXPECT_EQ(scaled.joint_scale, scale);
        formats::JointManipulator m;
        m.scale = {scale, scale, scale};
        const std::array<formats::JointManipulator, 1> override{m};
        const PreviewPart& hero = scaled.models[0];
        EXPECT_EQ(slots[0]->joints, formats::evaluate_pose(*hero.pose, hero.anim, nullptr, {}, override)) << scale;
        if (scale != 1.0f) {
            EXPECT_NE(slots[0]->joints, formats::evaluate_pose_default(*hero.pose, hero.anim, nullptr));
        }
    }
    // A hero without a skeleton has no points: his held parts stay hidden.
    {
        PreviewRt bare = pose_test_rt({{0, 0}, {1, 601}});
        bare.models[0].pose.reset();
        bare.attachments.push_back({5, {0}});
        ItemPoseFromHeroJoints joint_pose;
        GadgetsPreview g;
        g.hero_kind = 0;
        g.frame = 1;
        EXPECT_EQ(pose_shown(preview_pose_frame(bare, g, {}, joint_pose)), (std::vector<bool>{true, false}));
    }
    // Without the hero page the next one starts afresh.
    PreviewRt rt = pose_test_rt({{0, 0}});
    rt.hero_first_frame = false;
    ItemPoseFromHeroJoints joints;
    preview_pose_frame(rt, GadgetsPreview{}, {}, joints);
    EXPECT_TRUE(rt.hero_first_frame);
}

// The held items come from the hero's item table: a class changed this
// frame restarts its part and its item selects the page's model record.
TEST(MenuModelsPose, AHeldItemThatChangesRestartsItsPart) {
    PreviewRt rt = pose_test_rt({{0, 0}, {3, 50}, {3, 51}});
    rt.attachments.push_back({1, {0}});
    const std::vector<std::array<uint32_t, 4>> items{{0, 0, 0, 0}, {0, 1, 50, 0}, {0, 1, 51, 0}, {0, 1, 0, 0}};
    PreviewGameView game;
    game.items = &items;
    ItemPoseFromHeroJoints joints;
    struct Step {
        int32_t item;
        std::array<int32_t, 3> held;
        std::vector<bool> want;
    };
    const Step steps[] = {
        {1, {50, -1, -1}, {true, true, false}},
        {2, {51, -1, -1}, {true, false, true}},
        {3, {-1, -1, -1}, {true, false, false}},  // a class below 1 is none
        {9, {-1, -1, -1}, {true, false, false}},  // past the table
    };
    uint64_t frame = 0;
    for (const Step& s : steps) {
        rt.models[2].anim.phase = formats::Ps2Float::from_host(0.75f);
        GadgetsPreview g;
        g.hero_kind = 0;
        g.hero_items = {s.item, 0, 0, 0};
        g.frame = ++frame;
        const auto slots = preview_pose_frame(rt, g, game, joints);
        EXPECT_EQ(rt.held_classes, s.held) << s.item;
        EXPECT_EQ(pose_shown(slots), s.want) << s.item;
        if (s.item == 2) {
            EXPECT_NE(rt.models[2].anim.phase.bits, formats::Ps2Float::from_host(0.75f).bits);
        }
    }
}

// The write-out: a shown part's joints into its palette slots (at most its
// size), its instance record at its index from its placement in the scene
// basis; a hidden part leaves its bytes as they were.
TEST(MenuModelsPose, ShownPartsAreWrittenAtTheirPlaces) {
    PreviewRt rt = pose_test_rt({{7, 50}, {7, 51}});
    std::vector<std::optional<PoseSlot>> slots(2);
    PoseSlot s;
    formats::Ps2Mat4 a{}, b{}, c{};
    a[0].x = formats::Ps2Float::from_host(1.5f);
    b[1].y = formats::Ps2Float::from_host(2.5f);
    c[2].z = formats::Ps2Float::from_host(3.5f);
    s.joints = {a, b, c};  // one more than the part's two slots
    s.rows = formats::euler_to_matrix(formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kZero);
    s.pos = {300.0f, 200.0f};
    s.depth = 70.0f;
    slots[1] = s;
    rt.instance_bytes[0] = 0xAB;
    const platform::Transform anchor = platform::Transform::from_translation({5, 6, 7});
    const PreviewWrite write = preview_write_out(rt, slots, anchor, {});
    EXPECT_FALSE(write.placed[0]);
    ASSERT_TRUE(write.placed[1]);
    EXPECT_EQ(rt.instance_bytes[0], 0xAB);
    float v = 0;
    std::memcpy(&v, rt.palette_bytes.data() + 2 * 64, 4);
    EXPECT_EQ(v, 1.5f);
    std::memcpy(&v, rt.palette_bytes.data() + 3 * 64 + 16 + 4, 4);
    EXPECT_EQ(v, 2.5f);
    EXPECT_EQ(rt.palette_bytes.size(), 4u * 64);  // the third matrix is not written
    const platform::Mat4 world = preview_placement(preview_scene_basis(anchor, rt.scene), s, 512.0f);
    const auto record = menu_render::moby_instance_record_bytes(world, nullptr, 2);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), rt.instance_bytes.begin() + kMobyInstanceBytes));
    // The placement: rows at half scale (512 / 1024) and the place itself,
    // in render axes ((x, y, z) becomes (x, z, -y)).
    const platform::Mat4 local = preview_placement(platform::Mat4::identity(), s, 512.0f);
    const float want[4][3] = {{0.5f, 0, 0}, {0, 0, -0.5f}, {0, 0.5f, 0}, {300.0f, 70.0f, -200.0f}};
    for (size_t c = 0; c < 4; ++c)
        for (size_t r = 0; r < 3; ++r) EXPECT_EQ(local.m[c][r], want[c][r]) << c << " " << r;
    // With the level's lights the record carries a light block.
    PreviewRt lit = pose_test_rt({{7, 50}, {7, 51}});
    lit.lights.emplace();
    lit.lights->count = 16;
    lit.light_words_a = {formats::ps2::kOne.bits, formats::ps2::kOne.bits, 0, 0};
    lit.light_words_b = {formats::ps2::kOne.bits, 0, 0, 0};
    preview_write_out(lit, slots, anchor, {});
    EXPECT_NE(std::vector<uint8_t>(lit.instance_bytes.begin() + kMobyInstanceBytes + 64, lit.instance_bytes.end()),
              std::vector<uint8_t>(record.begin() + 64, record.end()));
}

// The menu light: record 14 of the level's lights made of the two overlay
// word groups (colour and back factor, then direction), named by 0x0E0E with
// the ambient 0x202020 and 128; a role-3 or role-7 part whose item flag is
// 1 takes the tinted form, every other part the plain one.
TEST(MenuModelsPose, ThePartsAreLitByTheMenuLightInRecordFourteen) {
    struct Case {
        uint8_t role;
        uint8_t flag;
        bool tinted;
    };
    const Case cases[] = {{3, 1, true}, {7, 1, true}, {3, 0, false}, {7, 2, false}, {0, 1, false}, {9, 1, false}};
    for (const Case& c : cases) {
        PreviewRt rt = pose_test_rt({{c.role, 50}});
        rt.lights.emplace();
        rt.lights->count = 4;
        rt.lights->records[0].rows[0].x = formats::Ps2Float::from_host(0.75f);  // a level light the word does not name
        const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
        rt.light_words_a = {bits(0.5f), bits(0.25f), bits(0.125f), bits(1.0f)};
        rt.light_words_b = {bits(0.6f), bits(0.0f), bits(-0.8f), 0};
        std::vector<std::optional<PoseSlot>> slots(1);
        PoseSlot s;
        s.joints = {formats::identity_matrix()};
        s.rows = formats::euler_to_matrix(formats::ps2::kZero, formats::ps2::kZero,
                                          formats::Ps2Float::from_host(0.5f));
        s.pos = {260.0f, 256.0f};
        s.depth = 63.4f;
        slots[0] = s;
        PreviewGameView game;
        game.item_flag = [&](int32_t) { return c.flag; };
        const platform::Transform anchor = platform::Transform::from_translation({1, 2, 3});
        preview_write_out(rt, slots, anchor, game);
        formats::DirectionalLights table = *rt.lights;
        const auto row = [](float x, float y, float z, float w) {
            return formats::Ps2Vec{formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y),
                                   formats::Ps2Float::from_host(z), formats::Ps2Float::from_host(w)};
        };
        table.records[14].rows = {row(0.5f, 0.25f, 0.125f, 1.0f), row(0.6f, 0.0f, -0.8f, 0.0f), formats::Ps2Vec{},
                                  formats::Ps2Vec{}};
        const formats::MobyLightMatrix m{s.rows[0], s.rows[1], s.rows[2]};
        const formats::MobyLightMatrices light = c.tinted ? formats::moby_light_setup(m, table, 0x0E0E, 0x202020, 128)
                                                          : formats::light_matrices(m, table, 0x0E0E, 0x202020, 128);
        const platform::Mat4 world = preview_placement(preview_scene_basis(anchor, rt.scene), s, 512.0f);
        const auto record = menu_render::moby_instance_record_bytes(world, &light, 0);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), rt.instance_bytes.begin()))
            << int(c.role) << " " << int(c.flag);
    }
}

// The system: while the menu mode is not 3 every canvas is off whatever
// the request holds; the parts' entities are shown and moved only on change.
TEST(MenuModelsPose, TheSystemHonoursTheRequestOnlyInTheMenuMode) {
    platform::World w;
    PreviewRt rt = pose_test_rt({{9, 74}});
    screen_canvas::Canvases canvases;
    for (uint64_t k = 0; k < 5; ++k) {
        canvases.list.emplace_back();
        rt.canvases.push_back(k);
    }
    const platform::Entity e = w.spawn();
    w.insert(e, platform::Visibility::Hidden);
    w.insert(e, platform::Transform{});
    rt.models[0].entities = {e};
    w.insert_resource(std::move(rt));
    w.insert_resource(std::move(canvases));
    GadgetsPreview g;
    g.ammo.kind = 0;
    g.ammo.class_id = 74;
    g.ammo.pos = {2.0f, 0.0f};  // ahead of the menu camera
    g.ammo_rect = {1, 2, 3, 4};
    g.frame = 1;
    w.insert_resource(g);
    w.insert_resource(gameplay::MenuMode{});
    ItemPoseFromHeroJoints joints;
    const auto state = [&](size_t k) { return w.resource<screen_canvas::Canvases>()->list[k].view.state; };
    menu_models_pose_system(w, joints);
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(state(k), -1) << k;
    EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Hidden);
    EXPECT_EQ(w.resource<PreviewRt>()->last_frame, 1u);  // the counter is still followed
    w.res_mut<gameplay::MenuMode>().mode = 3;
    w.res_mut<GadgetsPreview>().frame = 2;
    menu_models_pose_system(w, joints);
    EXPECT_EQ(state(2), 0);
    EXPECT_EQ(state(0), -1);
    EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Inherited);
    EXPECT_TRUE(w.resource<PreviewRt>()->models[0].shown);
    // Moved to its placement: the instance record's matrix.
    const std::vector<uint8_t>& bytes = w.resource<PreviewRt>()->instance_bytes;
    const platform::Transform placed = moby_record_transform(std::span<const uint8_t>(bytes).subspan(0, 64));
    EXPECT_EQ(w.get<platform::Transform>(e)->translation.x, placed.translation.x);
    EXPECT_EQ(w.get<platform::Transform>(e)->translation.z, placed.translation.z);
    EXPECT_NE(placed.translation.z, 0.0f);
    // A still frame (same counter): the entity's transform is not written again.
    const auto ticks = [&] {
        std::array<uint32_t, 2> t{};
        w.get_with_tick<platform::Transform>(e, t[0]);
        w.get_with_tick<platform::Visibility>(e, t[1]);
        return t;
    };
    w.end_system();
    const std::array<uint32_t, 2> before = ticks();
    menu_models_pose_system(w, joints);
    w.end_system();
    EXPECT_EQ(ticks(), before);
    // The menu closes: hidden again.
    w.res_mut<gameplay::MenuMode>().mode = 0;
    menu_models_pose_system(w, joints);
    EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Hidden);
    EXPECT_EQ(state(2), -1);
    // Without PreviewRt nothing happens.
    w.remove_resource<PreviewRt>();
    menu_models_pose_system(w, joints);
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

// Each menu tick counts one request frame; without a pause menu the item
// block is absent; without the resource nothing happens.
TEST(MenuModelsPose, EachMenuTickCountsARequestFrame) {
    platform::World w;
    gadgets_preview_system(w);
    EXPECT_FALSE(w.resource<GadgetsPreview>());
    GadgetsPreview g;
    g.item_kind = 1;
    g.frame = 41;
    w.insert_resource(g);
    gadgets_preview_system(w);
    gadgets_preview_system(w);
    EXPECT_EQ(w.resource<GadgetsPreview>()->frame, 43u);
    EXPECT_EQ(w.resource<GadgetsPreview>()->item_kind, kPreviewAbsent);
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

namespace enc = formats::test;

// A skeleton of `joints` joints, each turned its own way in every frame (so
// two joint numbers never pose alike), its rest positions `rest` x (j + 1)
// apart and `sequences` sequences of a few frames.
std::shared_ptr<formats::MobyBindPose> pose_test_skeleton(uint32_t joints, float rest, size_t sequences) {
    auto pose = std::make_shared<formats::MobyBindPose>();
    pose->joint_count = joints;
    for (uint32_t j = 0; j < joints; ++j) {
        pose->bind.push_back(formats::identity_matrix());
        const formats::Ps2Float r = formats::Ps2Float::from_host(rest * float(j + 1));
        pose->joint_records.push_back({r, r, r});
        pose->joint_words.push_back(j == 0 ? 0 : enc::parent_word(j - 1));
    }
    for (size_t s = 0; s < sequences; ++s) {
        enc::SequenceSpec spec;
        for (size_t k = 0; k < 3; ++k) {
            enc::FrameSpec f;
            f.step = 0.5f;
            f.word4 = uint16_t(16 * k);
            for (uint32_t j = 0; j < joints; ++j)
                f.quats.push_back({int16_t(150 * (j + 1) + 40 * k), int16_t(-90 * j), int16_t(20 * s), 30000});
            spec.frames.push_back(f);
        }
        const std::vector<uint8_t> bytes = enc::encode_sequence(spec, 0);
        auto read = formats::read_moby_sequence_at(bytes, 0);
        EXPECT_TRUE(read) << (read ? "" : read.error().message());
        pose->sequences.push_back(read ? *read : formats::MobySequence{});
    }
    return pose;
}

// The items held in the hero's hands and on his back take their pose from
// his own joints, renumbered 1, 2, ... in the item's frame after an unturned
// root: class 433 in role 4 the first fifteen of its list and six unturned
// joints after them, any other role-4 item joints 8 and 10, role 5 joints
// 100 to 103, role 6 joints 94 to 97.
TEST(MenuModelsPose, HeldItemsArePosedFromTheHerosOwnJoints) {
    struct Case {
        uint8_t role;
        int32_t class_id;
        std::vector<uint8_t> joints;
        uint32_t pad;
        std::vector<uint8_t> near;  // a list one joint off, which must pose otherwise
        uint32_t near_pad;
    };
    const std::vector<uint8_t> list433{8, 9, 10, 16, 17, 25, 26, 29, 30, 33, 34, 35, 36, 41, 44};
    const Case cases[] = {
        {4, 433, list433, 6, list433, 7},
        {4, 433, list433, 6, list433, 5},
        {4, 71, {8, 10}, 0, {8, 11}, 0},
        {5, 72, {100, 101, 102, 103}, 0, {100, 101, 102, 104}, 0},
        {6, 72, {94, 95, 96, 97}, 0, {95, 96, 97, 98}, 0},
    };
    for (const Case& c : cases) {
        PreviewRt rt = pose_test_rt({{0, 0}, {c.role, c.class_id}});
        rt.models[0].pose = pose_test_skeleton(106, 3.0f, 1);
        rt.models[1].pose = pose_test_skeleton(23, 5.0f, 1);
        for (const uint8_t id : {2, 3, 4}) rt.attachments.push_back({id, {0}});
        const std::vector<std::array<uint32_t, 4>> items{{0, 0, 0, 0}, {0, 0, uint32_t(c.class_id), 0}};
        PreviewGameView game;
        game.items = &items;
        ItemPoseFromHeroJoints joint_pose;
        GadgetsPreview g;
        g.hero_kind = 0;
        g.hero_items = {0, c.role == 4 ? 0 : 1, c.role == 4 ? 1 : 0, -1};
        g.frame = 1;
        preview_pose_frame(rt, g, game, joint_pose);
        g.frame = 3;
        const auto slots = preview_pose_frame(rt, g, game, joint_pose);
        ASSERT_TRUE(slots[1]) << int(c.role);
        const PreviewPart& hero = rt.models[0];
        const PreviewPart& item = rt.models[1];
        const auto posed = [&](const std::vector<uint8_t>& joints, uint32_t pad) {
            const auto frame = game::build_moby_pose(*hero.pose, hero.anim, hero.blend ? &*hero.blend : nullptr, {}, {},
                                                     item.pose.get(), joints, pad);
            EXPECT_TRUE(frame);
            formats::MobyAnimState held;
            held.current_sequence = formats::kSnapshotSequence;
            held.target_sequence = formats::kSnapshotSequence;
            return frame ? formats::evaluate_pose_default(*item.pose, held, &*frame) : std::vector<formats::Ps2Mat4>{};
        };
        EXPECT_EQ(slots[1]->joints, posed(c.joints, c.pad)) << int(c.role) << " " << c.class_id;
        EXPECT_NE(slots[1]->joints, posed(c.near, c.near_pad)) << int(c.role) << " " << c.class_id;
    }
}

// Class 607 in role 2 plays its sequence 6 through eight times, then goes
// on to sequence 1 and stays there.
TEST(MenuModelsPose, Class607PlaysItsSequenceSixEightTimesThenGoesOn) {
    PreviewRt rt = pose_test_rt({{0, 0}, {2, 607}});
    rt.models[1].pose = pose_test_skeleton(2, 1.0f, 7);
    rt.attachments.push_back({5, {0}});
    const std::vector<std::array<uint32_t, 4>> items{{0, 0, 0, 0}, {0, 0, 607, 0}};
    PreviewGameView game;
    game.items = &items;
    ItemPoseFromHeroJoints joint_pose;
    GadgetsPreview g;
    g.hero_kind = 0;
    g.hero_items = {0, 0, 0, 1};
    std::vector<uint8_t> loops;  // the count each time it changed
    uint64_t frames_on_1 = 0;
    for (uint64_t frame = 1; frame <= 200; ++frame) {
        g.frame = frame;
        const uint8_t before = rt.models[1].loops;
        const auto slots = preview_pose_frame(rt, g, game, joint_pose);
        ASSERT_TRUE(slots[1]);
        const PreviewPart& p = rt.models[1];
        if (frame == 1) {
            EXPECT_EQ(p.anim.target_sequence, 6);
            EXPECT_EQ(p.loops, 8);
        }
        if (frame > 1 && p.loops != before) loops.push_back(p.loops);
        if (p.loops > 0) {
            EXPECT_EQ(p.anim.target_sequence, 6) << frame;
        }
        if (p.anim.target_sequence == 1) ++frames_on_1;
    }
    EXPECT_EQ(loops, (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_GT(frames_on_1, 0u);
    EXPECT_EQ(rt.models[1].anim.target_sequence, 1);
    EXPECT_EQ(rt.models[1].loops, 0);
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

// A set-up with fewer canvases than views sets only those it has; an index
// past the canvas list is passed over.
TEST(MenuModelsPose, OnlyTheSetUpsOwnCanvasesAreSet) {
    platform::World w;
    PreviewRt rt = pose_test_rt({{9, 74}});
    rt.canvases = {0, 9};
    screen_canvas::Canvases canvases;
    for (int k = 0; k < 5; ++k) canvases.list.emplace_back();
    w.insert_resource(std::move(rt));
    w.insert_resource(std::move(canvases));
    GadgetsPreview g;
    g.hero_kind = 0;
    g.ammo.kind = 0;
    g.ammo.class_id = 74;
    g.frame = 1;
    w.insert_resource(g);
    gameplay::MenuMode mode;
    mode.mode = 3;
    w.insert_resource(mode);
    ItemPoseFromHeroJoints joints;
    menu_models_pose_system(w, joints);
    const auto& list = w.resource<screen_canvas::Canvases>()->list;
    EXPECT_EQ(list[0].view.state, 0);
    for (size_t k = 1; k < 5; ++k) EXPECT_EQ(list[k].view.state, -1) << k;
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

// A track's extra model is looked for among all the parts, the first one
// included: here the role-13 part stands before the hero.
TEST(MenuModelsPose, ATracksExtraModelIsFoundWhereverItStands) {
    PreviewRt rt = pose_test_rt({{13, 186}, {0, 0}});
    game::MenuModelAnimTables tables;
    tables.records.resize(36);
    tables.records[1].w = {0, 0, 1, 30, 1, 2, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0};
    tables.records[2].w = {0, 0, 2, 0, 1, 0, 186, 1, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0};
    rt.slot = game::preview_slot_new(tables);
    const std::vector<std::array<uint32_t, 4>> items{{0, 0, 0, 0}, {0, 1, 50, 0}, {0, 1, 51, 0}};
    PreviewGameView game;
    game.items = &items;
    ItemPoseFromHeroJoints joint_pose;
    GadgetsPreview g;
    g.hero_kind = 0;
    g.hero_items = {2, 0, 0, 0};  // item 2 selects record 2
    bool shown = false;
    for (uint64_t frame = 1; frame <= 200 && !shown; ++frame) {
        g.frame = frame;
        const auto slots = preview_pose_frame(rt, g, game, joint_pose);
        shown = rt.extras[0].used && rt.extras[0].part == 0 && slots[0].has_value();
    }
    EXPECT_TRUE(shown) << rt.slot.current << " " << rt.extras[0].used << " " << rt.extras[0].part;
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

// An item's flag byte is found by its class's place among the first 36
// entries of the item-class list.
TEST(MenuModelsPose, TheItemFlagOfAClassIsFoundAmongTheFirstThirtySixItems) {
    game::ItemClassTable classes;
    for (uint32_t k = 0; k < 40; ++k) classes.entries.emplace_back(k, static_cast<uint16_t>(100 + k));
    classes.entries[7].second = 105;  // a second item of class 105, after the first
    std::array<uint8_t, 37> flags{};
    for (size_t k = 0; k < flags.size(); ++k) flags[k] = static_cast<uint8_t>(k + 1);
    struct Case {
        int32_t class_id;
        uint8_t want;
    };
    const Case cases[] = {
        {100, 1}, {105, 6}, {135, 36}, {136, 0} /* the 37th entry is not searched */, {99, 0}, {-1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(item_flag_of_class(classes, flags, c.class_id), c.want) << c.class_id;
    EXPECT_EQ(item_flag_of_class(std::nullopt, flags, 100), 0);
    classes.entries.resize(3);
    EXPECT_EQ(item_flag_of_class(classes, flags, 102), 3);
    EXPECT_EQ(item_flag_of_class(classes, flags, 103), 0) << "past a short list";
}

// In the program the posing reads Play: the item table the set-up read, the
// hero's head scale and his equipment's item flags; a role-3 part takes
// the flag of its class as its variant.
TEST(MenuModelsPose, PlayGivesTheHeroHisItemsTheirFlagsAndHisJointScale) {
    gameplay::Play play;
    game::ItemClassTable classes;
    for (uint32_t k = 0; k < 5; ++k) classes.entries.emplace_back(k, static_cast<uint16_t>(600 + k));
    play.item_classes = classes;
    play.game.tick.hero.equipment.aim.item_upgrade[3] = 1;
    play.game.tick.hero.head_scale = formats::Ps2Float::from_host(1.5f);
    PreviewRt rt = pose_test_rt({{0, 0}, {3, 603}, {7, 602}});
    rt.item_table = {{}, {}, {0, 9, 602, 0}, {0, 9, 603, 0}};
    rt.attachments.push_back({9, {0}});
    const PreviewGameView view = preview_game_view(play, rt);
    EXPECT_EQ(view.items, &rt.item_table);
    EXPECT_EQ(view.joint_scale, 1.5f);
    ASSERT_TRUE(view.item_flag);
    EXPECT_EQ(view.item_flag(603), 1);
    EXPECT_EQ(view.item_flag(602), 0);
    EXPECT_EQ(view.item_flag(700), 0);
    // Item 3 held (role 3): its class from the table, at the point its
    // record names; the role-3 part takes its class's flag.
    GadgetsPreview g;
    g.hero_kind = 0;
    g.hero_items = {3, 0, 0, 0};
    g.frame = 1;
    ItemPoseFromHeroJoints joints;
    const auto slots = preview_pose_frame(rt, g, view, joints);
    EXPECT_EQ(pose_shown(slots), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(rt.held_classes[0], 603);
    EXPECT_EQ(rt.joint_scale, 1.5f);
    preview_write_out(rt, slots, platform::Transform{}, view);
    EXPECT_EQ(rt.models[1].variant, 1);
    EXPECT_EQ(rt.models[2].variant, 0);
    // Without Play's view nothing is held.
    PreviewRt bare = pose_test_rt({{0, 0}, {3, 603}});
    bare.item_table = rt.item_table;
    bare.attachments.push_back({9, {0}});
    EXPECT_EQ(pose_shown(preview_pose_frame(bare, g, {}, joints)), (std::vector<bool>{true, false}));
}

// The system takes Play's view when there is a Play: the held item shows.
TEST(MenuModelsPose, TheSystemPosesTheHeldItemsOfPlay) {
    for (const bool with_play : {false, true}) {
        platform::World w;
        PreviewRt rt = pose_test_rt({{0, 0}, {3, 603}});
        rt.item_table = {{}, {}, {}, {0, 9, 603, 0}};
        rt.attachments.push_back({9, {0}});
        for (uint64_t k = 0; k < 5; ++k) rt.canvases.push_back(k);
        screen_canvas::Canvases canvases;
        canvases.list.resize(5);
        w.insert_resource(std::move(rt));
        w.insert_resource(std::move(canvases));
        GadgetsPreview g;
        g.hero_kind = 0;
        g.hero_items = {3, 0, 0, 0};
        g.frame = 1;
        w.insert_resource(g);
        w.insert_resource(gameplay::MenuMode{.mode = 3});
        if (with_play) w.insert_resource(gameplay::Play{});
        ItemPoseFromHeroJoints joints;
        menu_models_pose_system(w, joints);
        EXPECT_TRUE(w.resource<PreviewRt>()->models[0].shown);
        EXPECT_EQ(w.resource<PreviewRt>()->models[1].shown, with_play) << with_play;
    }
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

// A part whose item flag changes switches its meshes' material; the change
// is reported once, and only for roles 3 and 7; the first frame reports
// every such part (its variant is not known before).
TEST(MenuModelsPose, AChangedItemFlagSwitchesThePartsMaterialOnce) {
    PreviewRt rt = pose_test_rt({{3, 603}, {7, 602}, {9, 603}});
    std::map<int32_t, uint8_t> flags = {{603, 1}, {602, 0}};
    PreviewGameView view;
    view.item_flag = [&flags](int32_t c) { return flags.contains(c) ? flags[c] : uint8_t{0}; };
    const std::vector<std::optional<PoseSlot>> none(3);
    const PreviewWrite first = preview_write_out(rt, none, platform::Transform{}, view);
    EXPECT_EQ(first.materials, (std::vector<PreviewMaterialChange>{{0, 603, 1}, {1, 602, 0}}));
    EXPECT_TRUE(preview_write_out(rt, none, platform::Transform{}, view).materials.empty()) << "unchanged";
    flags[603] = 2;
    EXPECT_EQ(preview_write_out(rt, none, platform::Transform{}, view).materials,
              (std::vector<PreviewMaterialChange>{{0, 603, 2}}));

    // The material: the alternate set kept for (part, class) follows
    // variant 1; any other variant is the normal material.
    platform::World w;
    MobyGroupRenderState group;
    group.cache.alternate_sets[{1, 602}] = MobyAlternateEnvSet{};
    struct Case {
        PreviewMaterialChange change;
        bool switched;
    };
    const Case cases[] = {
        {{1, 602, 1}, true}, {{1, 602, 2}, false}, {{1, 602, 1}, true}, {{1, 602, 0}, false},
        {{0, 602, 1}, false} /* no set for part 0: the set of part 1 stays */, {{1, -1, 1}, false},
    };
    for (const Case& c : cases) {
        set_part_material(w.commands(), group, c.change);
        w.apply_commands();
        EXPECT_EQ(group.cache.alternate_sets.at({1, 602}).switched, c.switched)
            << c.change.part << " " << c.change.class_id << " " << int(c.change.variant);
    }
    EXPECT_EQ(group.cache.alternate_sets.size(), 1u);
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

// The held item poses it is asked for, and the joints it gives back.
class RecordingItemJointPose final : public ItemJointPose {
public:
    std::vector<std::pair<uint8_t, uint8_t>> calls;
    std::vector<formats::Ps2Mat4> pose(const formats::MobyBindPose&, const formats::MobyAnimState&,
                                       const formats::MobyFrame*, const formats::MobyBindPose&,
                                       const formats::MobyAnimState&, const formats::MobyFrame*, uint8_t first,
                                       uint8_t last) override {
        calls.emplace_back(first, last);
        formats::Ps2Mat4 m{};
        m[3].x = formats::Ps2Float::from_host(7.0f);
        return {m};
    }
};

// When the first held item is 17, 20 or 25 its role-3 part is posed over
// the hero's joints 55 to 70; any other first item (whatever the other
// words hold) is posed whole.
TEST(MenuModelsPose, TheFirstHeldItemsSeventeenTwentyAndTwentyFiveArePosedOverTheHerosJoints) {
    struct Case {
        std::array<int32_t, 4> items;
        bool over_joints;
    };
    const Case cases[] = {
        {{17, 0, 0, 0}, true}, {{20, 0, 0, 0}, true}, {{25, 0, 0, 0}, true},
        {{16, 0, 0, 0}, false}, {{21, 0, 0, 0}, false}, {{5, 17, 20, 25}, false},
    };
    for (const Case& c : cases) {
        PreviewRt rt = pose_test_rt({{0, 0}, {3, 603}});
        rt.item_table.resize(26);
        rt.item_table[size_t(c.items[0])] = {0, 9, 603, 0};
        rt.attachments.push_back({9, {0}});
        PreviewGameView view;
        view.items = &rt.item_table;
        GadgetsPreview g;
        g.hero_kind = 0;
        g.hero_items = c.items;
        g.frame = 1;
        RecordingItemJointPose joints;
        const auto slots = preview_pose_frame(rt, g, view, joints);
        ASSERT_TRUE(slots[1]) << c.items[0];
        if (c.over_joints) {
            EXPECT_EQ(joints.calls, (std::vector<std::pair<uint8_t, uint8_t>>{{55, 70}})) << c.items[0];
            ASSERT_EQ(slots[1]->joints.size(), 1u);
            EXPECT_EQ(slots[1]->joints[0][3].x.to_host(), 7.0f);
        } else {
            EXPECT_TRUE(joints.calls.empty()) << c.items[0] << " " << c.items[1];
            EXPECT_EQ(slots[1]->joints, formats::evaluate_pose_default(*rt.models[1].pose, rt.models[1].anim, nullptr));
        }
    }
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

// The console's menu camera stands at (256, 256, 64) of its screen space,
// looking along +x (screen x to the left along y, screen y down along z):
// through the scene basis a place lies in the canvas camera's own axes
// (looking along -z), 128 to the console's unit, so the hero and the girl
// stand on the camera's axis in front of it, beyond its near plane (32),
// and a place aside lies aside; the world camera's transform then carries
// them into the world.
TEST(MenuModelsPose, TheSceneBasisPutsThePlacesInFrontOfTheCanvasCamera) {
    struct Case {
        std::array<float, 3> place;  // x, y, depth
        platform::Vec3 want;         // in the camera's axes
    };
    const Case cases[] = {
        {{260.0f, 256.0f, 63.4f}, {0, -76.8f, -512.0f}},     // the hero
        {{258.2f, 256.0f, 62.4f}, {0, -204.8f, -281.6f}},    // the Helpdesk girl
        {{257.0f, 258.0f, 64.5f}, {-256.0f, 64.0f, -128.0f}},  // ahead, to the left and up
    };
    const platform::Mat4 scene = menu_scene_matrix();
    const platform::Transform anchor{{10, 20, 30}, platform::Quat::from_axis_angle({0, 1, 0}, 0.5f), {1, 1, 1}};
    for (const Case& c : cases) {
        PoseSlot s;
        s.rows = formats::euler_to_matrix(formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kZero);
        s.pos = {c.place[0], c.place[1]};
        s.depth = c.place[2];
        const platform::Mat4 own = preview_placement(preview_scene_basis(platform::Transform{}, scene), s, 1024.0f);
        EXPECT_NEAR(own.m[3][0], c.want.x, 0.01) << c.place[0];
        EXPECT_NEAR(own.m[3][1], c.want.y, 0.01) << c.place[0];
        EXPECT_NEAR(own.m[3][2], c.want.z, 0.01) << c.place[0];
        // The model's own axes are scaled the same 128 times: its height
        // (console z) is the camera's up.
        EXPECT_NEAR(own.m[2][1], 128.0f, 1e-3);
        const platform::Vec3 world = preview_placement(preview_scene_basis(anchor, scene), s, 1024.0f)
                                         .transform_point({0, 0, 0});
        const platform::Vec3 expect = anchor.matrix().transform_point(c.want);
        EXPECT_NEAR(world.x, expect.x, 0.01);
        EXPECT_NEAR(world.y, expect.y, 0.01);
        EXPECT_NEAR(world.z, expect.z, 0.01);
    }
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

// A class of `joints` joints at rest (identity binds, no translations) with
// one sequence of two frames; joint j of frame f turns by its own quaternion
// (`quat` of j and f), every other joint stays.
formats::MobyBindPose hand_pose_class(size_t joints, const std::function<std::array<int16_t, 4>(size_t, size_t)>& quat) {
    formats::MobyBindPose pose;
    pose.joint_count = static_cast<uint32_t>(joints);
    pose.bind.assign(joints, formats::identity_matrix());
    pose.joint_records.assign(joints, {});
    pose.joint_words.assign(joints, 0);
    enc::SequenceSpec s;
    for (size_t f = 0; f < 2; ++f) {
        enc::FrameSpec frame;
        frame.step = 0.25f;
        for (size_t j = 0; j < joints; ++j) frame.quats.push_back(quat(j, f));
        s.frames.push_back(frame);
    }
    const std::vector<uint8_t> bytes = enc::encode_sequence(s, 0);
    auto read = formats::read_moby_sequence_at(bytes, 0);
    EXPECT_TRUE(read) << (read ? "" : read.error().message());
    if (read) pose.sequences.push_back(*read);
    return pose;
}

std::array<int16_t, 4> hand_quat(size_t j, int16_t turn) {
    // A turn about x by an amount of the joint's own, normalised enough.
    const int16_t x = static_cast<int16_t>(200 * (j % 40) + turn);
    const double w = std::sqrt(32767.0 * 32767.0 - double(x) * x);
    return {x, 0, 0, static_cast<int16_t>(w)};
}

// A held glove's joints 1..16 take the rotations of the hero's joints 55..70:
// the glove comes out as a glove whose own frame holds those rotations at
// joints 1..16 (joint 0 at rest); its own animation does not show; a turn of
// a hero joint outside 55..70 changes nothing, one inside changes that
// finger alone. A hero whose pose cannot be captured leaves the glove posed
// whole.
TEST(MenuModelsPose, TheGlovesFingersTakeTheRotationsOfTheHerosHandJoints) {
    constexpr size_t kHeroJoints = 72, kGloveJoints = 17;
    const auto hero_with = [&](size_t turned_joint) {
        return hand_pose_class(kHeroJoints, [&](size_t j, size_t) {
            return hand_quat(j, int16_t(j == turned_joint ? 3000 : 0));
        });
    };
    const formats::MobyBindPose hero = hero_with(kHeroJoints);
    // The glove's own frames turn every joint, by other amounts each frame.
    const formats::MobyBindPose glove = hand_pose_class(kGloveJoints, [](size_t j, size_t f) {
        return hand_quat(j + 7, int16_t(1500 * (f + 1)));
    });
    // The second model: a glove whose frame holds the hand's rotations.
    const formats::MobyBindPose expected_glove = hand_pose_class(kGloveJoints, [](size_t j, size_t) {
        return j == 0 ? std::array<int16_t, 4>{0, 0, 0, 32767} : hand_quat(54 + j, 0);
    });
    formats::MobyAnimState hero_state{};
    hero_state.speed = formats::ps2::kOne;
    hero_state.step = formats::ps2::kOne;
    formats::MobyAnimState glove_state = hero_state;
    glove_state.current_frame = 1;
    glove_state.phase = formats::Ps2Float::from_host(0.5f);
    ItemPoseFromHeroJoints joint_pose;
    const std::vector<formats::Ps2Mat4> posed =
        joint_pose.pose(glove, glove_state, nullptr, hero, hero_state, nullptr, 55, 70);
    formats::MobyAnimState at_start = hero_state;
    EXPECT_EQ(posed, formats::evaluate_pose_default(expected_glove, at_start, nullptr));
    EXPECT_NE(posed, formats::evaluate_pose_default(glove, glove_state, nullptr));
    // Its own frame does not show.
    formats::MobyAnimState other = glove_state;
    other.current_frame = 0;
    other.phase = formats::ps2::kZero;
    EXPECT_EQ(joint_pose.pose(glove, other, nullptr, hero, hero_state, nullptr, 55, 70), posed);
    // Hero joints outside the hand change nothing; one inside moves its finger alone.
    EXPECT_EQ(joint_pose.pose(glove, glove_state, nullptr, hero_with(54), hero_state, nullptr, 55, 70), posed);
    EXPECT_EQ(joint_pose.pose(glove, glove_state, nullptr, hero_with(71), hero_state, nullptr, 55, 70), posed);
    for (const size_t finger : {size_t{55}, size_t{60}, size_t{70}}) {
        const std::vector<formats::Ps2Mat4> turned =
            joint_pose.pose(glove, glove_state, nullptr, hero_with(finger), hero_state, nullptr, 55, 70);
        ASSERT_EQ(turned.size(), posed.size());
        for (size_t j = 0; j < posed.size(); ++j)
            EXPECT_EQ(turned[j] == posed[j], j != finger - 54) << finger << " " << j;
    }
    // Without a capturable pose (no sequence and no blend) the glove is posed whole.
    formats::MobyAnimState lost = hero_state;
    lost.current_sequence = formats::kSnapshotSequence;
    EXPECT_EQ(joint_pose.pose(glove, glove_state, nullptr, hero, lost, nullptr, 55, 70),
              formats::evaluate_pose_default(glove, glove_state, nullptr));
}

}  // namespace
}  // namespace qz::engine::menu_models
