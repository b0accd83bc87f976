// The engine's feedback into the moby records and the hero's meshes: which
// mobys the engine shows, the twin requests, the hero hidden with his moby.
#include "qz-engine/src/gameplay/engine_feedback.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "platform/src/camera.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"

namespace qz::engine::gameplay {
namespace {

// Six rows: 0 the hero (slot 0), 1 .. 3 static with slots 1 .. 3, row 4
// static without a slot, row 5 dynamic. Slot 1 is linked and shown, slot 2
// linked but hidden by its level of detail, slot 3 not linked; the hero's
// slot is culled.
struct FeedbackRig {
    Play play;
    MobyOcclusion occlusion;
    FeedbackRig() {
        play.game.tick.mobys.records.resize(6);
        play.game.tick.mobys.first_dynamic = 5;
        // The feedback writes 0 or 1, so a 7 that survives marks a row it left alone.
        for (auto& m : play.game.tick.mobys.records) m.always_active = 7;
        // Indexed by slot, with the moby row as the value. No entry names row 4, which is what
        // leaves that row without a slot.
        play.instance_map = {0, 1, 2, 3, std::nullopt};
        play.hero_moby = 0;
        // One entry for each slot; the absent one makes slot 3 unlinked.
        occlusion.anim_links = {0, 1, 2, std::nullopt};
        occlusion.lod_states.resize(4);
        // Level 2 is the culled level. The hero gets it on purpose, to show that his row is exempt
        // from the rule.
        occlusion.lod_states[0].level = 2;
        occlusion.lod_states[2].level = 2;
        occlusion.settings.resize(4);
    }
    std::vector<int> visible() const {
        std::vector<int> v;
        for (const auto& m : play.game.tick.mobys.records) v.push_back(m.always_active);
        return v;
    }
};

TEST(MobyVisibleFeedback, StaticRowsFromTheirSlotsTheHeroAlwaysShown) {
    FeedbackRig rig;
    moby_visible_feedback(rig.play, rig.occlusion);
    // Row 1 is linked at level 0 and reads 1. Row 2 is linked but at level 2, row 3 has no link
    // and row 4 has no slot, so these three read 0.
    EXPECT_EQ(rig.visible(), (std::vector<int>{1, 1, 0, 0, 0, 7}))
        << "the hero's byte is 1 though culled; the dynamic row keeps its byte";
    // The adopted moby (a dynamic row here) follows its slot's rule.
    rig.play.adopted = {1, 5, 1};
    moby_visible_feedback(rig.play, rig.occlusion);
    EXPECT_EQ(rig.visible()[5], 1);
    // Same row, now with slot 3, which has no link, so the byte drops from 1 to 0.
    rig.play.adopted = {1, 5, 3};
    moby_visible_feedback(rig.play, rig.occlusion);
    EXPECT_EQ(rig.visible()[5], 0);
}

TEST(MobyVisibleFeedback, DynamicRowsTakeTheItemRunsVisibleBytes) {
    FeedbackRig rig;
    rig.play.game.tick.mobys.records.resize(8);  // dynamic rows 5, 6, 7
    // The added rows need the marker value too, or row 7 could not be told from one that was
    // written.
    for (size_t row = 5; row < 8; ++row) rig.play.game.tick.mobys.records[row].always_active = 7;
    rig.play.items.first_dynamic = 5;
    // Entry i belongs to row first_dynamic + i, so these two bytes cover rows 5 and 6.
    rig.play.items.visible = {0, 1};
    moby_visible_feedback(rig.play, rig.occlusion);
    EXPECT_EQ(rig.visible(), (std::vector<int>{1, 1, 0, 0, 0, 0, 1, 7}))
        << "rows 5 and 6 from the list; row 7, past it, keeps its byte";
    // A list longer than the table stops at its end; the hero's own row,
    // which the item run skips, stays shown.
    rig.play.hero_moby = 5;
    // Five bytes from row 5 on would reach row 9, but the table ends at row 7, so the last two
    // have nowhere to go. Entry 0 says hidden for row 5, which is now the hero's.
    rig.play.items.visible = {0, 0, 0, 1, 1};
    moby_visible_feedback(rig.play, rig.occlusion);
    // Row 0 is no longer the hero's and falls under the slot rule, so its culled slot gives 0. Row
    // 5 reads 1 despite its entry.
    EXPECT_EQ(rig.visible(), (std::vector<int>{0, 1, 0, 0, 0, 1, 0, 0}));
}

TEST(TwinSelectorSync, EachSlotTakesItsMobysTwinRequest) {
    FeedbackRig rig;
    // Bit 0x800 is the twin request. The 0x801 of the next row shows that bit 0, the hidden bit,
    // does not get in its way.
    rig.play.game.tick.mobys.records[1].flags = 0x800;
    rig.play.game.tick.mobys.records[2].flags = 0x801;
    rig.play.instance_map.push_back(5);  // slot 5: past the settings
    // The result says whether any slot's setting changed. A null set leaves the choice to the
    // flags alone.
    EXPECT_TRUE(twin_selector_sync(rig.play, rig.occlusion, nullptr));
    const auto twins = [&rig] {
        std::vector<int> out;
        for (const auto& s : rig.occlusion.settings) out.push_back(s.twin);
        return out;
    };
    EXPECT_EQ(twins(), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_FALSE(twin_selector_sync(rig.play, rig.occlusion, nullptr)) << "nothing changed the second time";
    // A row in the twin set keeps the twin whatever its flags say.
    const std::set<uint64_t> casters = {2, 3, 5};
    // The set holds moby rows. Row 3 gains the twin without the flag, row 2 had it already, row 1
    // keeps it by its flag although it is not in the set, and row 5 maps to a slot without
    // settings.
    EXPECT_TRUE(twin_selector_sync(rig.play, rig.occlusion, &casters));
    EXPECT_EQ(twins(), (std::vector<int>{0, 1, 1, 1}));
    const std::set<uint64_t> none;
    // An empty set acts like a null one. Slot 3 loses its twin, and that counts as a change.
    EXPECT_TRUE(twin_selector_sync(rig.play, rig.occlusion, &none));
    EXPECT_EQ(twins(), (std::vector<int>{0, 1, 1, 0})) << "out of the set the flags decide again";
}

TEST(HeroHiddenSync, TheHerosMeshesFollowBitZeroOfHisMoby) {
    platform::World w;
    FeedbackRig rig;
    const platform::Entity a = w.spawn(), b = w.spawn();
    w.insert(a, platform::Visibility::Inherited);
    w.insert(b, platform::Visibility::Inherited);
    rig.play.hero_mesh.entities = {a, b};
    rig.play.game.tick.mobys.records[0].flags = 1;
    // The play is moved into the world here, so the steps after this reach it through the world
    // and not through the rig.
    w.insert_resource(std::move(rig.play));
    hero_hidden_sync(w);
    EXPECT_EQ(*w.get<platform::Visibility>(a), platform::Visibility::Hidden);
    EXPECT_EQ(*w.get<platform::Visibility>(b), platform::Visibility::Hidden);
    EXPECT_EQ(w.res<Play>().hero_hidden, 1) << "the byte the sync copied is kept";
    w.resource_bypass_change<Play>()->game.tick.mobys.records[0].flags = 0;
    EXPECT_EQ(w.res<Play>().hero_hidden, 1) << "until the next sync";
    // Showing the hero again puts his meshes back to Inherited, the value they started with.
    hero_hidden_sync(w);
    EXPECT_EQ(*w.get<platform::Visibility>(a), platform::Visibility::Inherited);
    EXPECT_EQ(w.res<Play>().hero_hidden, 0);
}


using formats::Ps2Float;

// Builds a camera from its eye, forward and up in game axes: row 0 is forward and row 2 is up.
// Neither is normalized here, so tests can pass rows that are long or lean.
game::CameraOutput camera_view(std::array<float, 3> eye, std::array<float, 3> forward, std::array<float, 3> up) {
    game::CameraOutput v;
    for (size_t i = 0; i < 3; ++i) v.eye[i] = Ps2Float::from_host(eye[i]);
    v.rows[0] = {Ps2Float::from_host(forward[0]), Ps2Float::from_host(forward[1]), Ps2Float::from_host(forward[2]), {}};
    // The side row stays zero, so a correct rotation has to come from the forward and up rows.
    v.rows[1] = {};
    v.rows[2] = {Ps2Float::from_host(up[0]), Ps2Float::from_host(up[1]), Ps2Float::from_host(up[2]), {}};
    return v;
}

// Compares within 1e-6 on each axis, since rotations pick up rounding. A NaN on any axis makes it
// false.
bool near(platform::Vec3 a, platform::Vec3 b) {
    return std::abs(a.x - b.x) < 1e-6f && std::abs(a.y - b.y) < 1e-6f && std::abs(a.z - b.z) < 1e-6f;
}

TEST(GameCameraSync, TheWindowWidensOnlyPastFourByThree) {
    struct Case {
        uint32_t w, h;
        float factor;
    };
    // The factor is width / height over 4/3, never below 1. For 1920x1080 that is 1.7778 / 1.3333
    // = 1.3333, while 800x800 would give 0.75 and is raised to 1. A zero height counts as 1, so
    // 2000x0 gives 2000 / 1.3333 = 1500.
    const Case cases[] = {
        {1920, 1080, 1.3333334f}, {1024, 768, 1.0f}, {640, 480, 1.0f}, {800, 800, 1.0f},
        {0, 0, 1.0f},             {0, 768, 1.0f},    {2000, 0, 1500.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(camera_aspect_factor(c.w, c.h), c.factor, 1e-5f) << c.w << "x" << c.h;
    }
}

TEST(GameCameraSync, TheViewInRenderAxesOrNoneWithoutAnOrientation) {
    // Looking along game +x with game +z up, from (1, 2, 3).
    const auto t = camera_view_transform(camera_view({1, 2, 3}, {1, 0, 0}, {0, 0, 1}));
    ASSERT_TRUE(t);
    // Game (x, y, z) becomes render (x, z, -y), so the eye (1, 2, 3) lands at (1, 3, -2).
    EXPECT_EQ(t->translation, (platform::Vec3{1, 3, -2}));
    EXPECT_TRUE(near(t->forward(), {1, 0, 0}));
    EXPECT_TRUE(near(t->up(), {0, 1, 0}));
    EXPECT_EQ(t->scale, (platform::Vec3{1, 1, 1}));
    // Looking along game +y (render -z): the identity rotation.
    const auto ahead = camera_view_transform(camera_view({0, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    ASSERT_TRUE(ahead);
    EXPECT_TRUE(near(ahead->forward(), {0, 0, -1}));
    // An up row that leans is made square to the forward row.
    const auto lean = camera_view_transform(camera_view({0, 0, 0}, {0, 2, 0}, {0, 1, 1}));
    ASSERT_TRUE(lean);
    // Up (0, 1, 1) loses its part along forward, which leaves game +z, the render +y. The forward
    // row of length 2 does not disturb the result.
    EXPECT_TRUE(near(lean->up(), {0, 1, 0}));
    // The exponent 255 is the largest float on the console.
    game::CameraOutput far = camera_view({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    // The host would read these bits as infinity, and those of the next line as a NaN. Both have
    // to become finite before they reach a transform.
    far.eye[0] = Ps2Float::from_bits(0x7F800000u);
    far.eye[1] = Ps2Float::from_bits(0xFFFFFFFFu);
    const auto big = camera_view_transform(far);
    ASSERT_TRUE(big);
    const float largest = std::numeric_limits<float>::max();
    // Game y holds the negative extreme, and the axis change negates it, so render z comes out as
    // the positive one.
    EXPECT_EQ(big->translation, (platform::Vec3{largest, 0, largest}));
    EXPECT_FALSE(camera_view_transform(game::CameraOutput{})) << "all-zero rows";
    // With forward and up parallel there is no side direction to build a rotation from, so no
    // transform is returned.
    EXPECT_FALSE(camera_view_transform(camera_view({5, 5, 5}, {0, 0, 3}, {0, 0, 1}))) << "forward along up";
}

// A world with one world camera at `start`, a game projection, the play
// view and the camera mode.
struct CameraRig {
    platform::World w;
    platform::Entity camera;
    // A place that none of the views leads to, so finding it afterwards proves the camera was not
    // moved.
    platform::Transform start = platform::Transform::from_translation({7, 8, 9});
    explicit CameraRig(bool game_camera) {
        camera = w.spawn();
        w.insert(camera, WorldCamera{});
        w.insert(camera, start);
        w.insert(camera, platform::Projection::of(GameProjection{}));
        w.insert_resource(GameCameraActive{game_camera});
        // A 16:9 window, which makes the widening factor 4/3 instead of 1.
        w.insert_resource(platform::PrimaryWindow{1920, 1080});
        // The eye lands at (1, 3, -2) in render axes. 0.5 is the tangent the projection starts
        // from and 1000 the far distance.
        w.insert_resource(PlayView{camera_view({1, 2, 3}, {1, 0, 0}, {0, 0, 1}), 0.5f, 1000.0f});
    }
    const platform::Transform& transform() { return *w.get<platform::Transform>(camera); }
    const GameProjection& projection() { return *w.get<platform::Projection>(camera)->as<GameProjection>(); }
};

TEST(GameCameraSync, TheGameCameraTakesThePlayViewOnlyInGameCameraMode) {
    CameraRig game(true);
    game_camera_sync(game.w);
    EXPECT_EQ(game.transform().translation, (platform::Vec3{1, 3, -2}));
    EXPECT_TRUE(near(game.transform().forward(), {1, 0, 0}));
    EXPECT_FLOAT_EQ(game.projection().tan_x, 0.5f * (16.0f / 9.0f) / (4.0f / 3.0f));
    // The height takes no part in the widening: 0.5 x 0.775 = 0.3875, whatever the window's shape,
    // while the width grows to 0.5 x 4/3 = 0.6667.
    EXPECT_FLOAT_EQ(game.projection().tan_y, 0.5f * 0.775f);
    EXPECT_EQ(game.projection().far_units, 1000.0f);
    EXPECT_EQ(game.projection().near, 32.0f) << "the near distance stays";

    CameraRig fly(false);
    game_camera_sync(fly.w);
    EXPECT_EQ(fly.transform().translation, fly.start.translation) << "the fly camera keeps its place";
    // 0.63 is what a default GameProjection holds, so this shows the projection was not written
    // either.
    EXPECT_EQ(fly.projection().tan_x, 0.63f);

    // A view without an orientation leaves the place; the projection follows.
    CameraRig unplaced(true);
    unplaced.w.res_mut<PlayView>().view = game::CameraOutput{};
    game_camera_sync(unplaced.w);
    EXPECT_EQ(unplaced.transform().translation, unplaced.start.translation);
    EXPECT_EQ(unplaced.projection().far_units, 1000.0f);

    CameraRig no_view(true);
    // With no play view there is nothing to copy, so both the place and the projection stay as
    // they were.
    no_view.w.remove_resource<PlayView>();
    game_camera_sync(no_view.w);
    EXPECT_EQ(no_view.transform().translation, no_view.start.translation);
    EXPECT_EQ(no_view.projection().tan_x, 0.63f);
}

TEST(SceneCameraSync, TheSceneCameraHoldsTheViewWhileItIsOnAndTheGameCameraDrives) {
    struct Case {
        const char* name;
        uint32_t present, enabled;
        // Absent means the world has no camera mode at all, which counts as the game camera
        // driving.
        std::optional<bool> game_camera;
        bool moved;
    };
    // The two words are tested differently: enabled may be any nonzero value, such as 5, while
    // present has to be exactly 1, so 2 is refused.
    const Case cases[] = {
        {"present and on", 1, 1, true, true},
        {"no camera mode", 1, 5, std::nullopt, true},
        {"the fly camera", 1, 1, false, false},
        {"not enabled", 1, 0, true, false},
        {"not present", 0, 1, true, false},
        {"present word 2", 2, 1, true, false},
    };
    for (const Case& c : cases) {
        CameraRig rig(true);
        if (c.game_camera) {
            rig.w.insert_resource(GameCameraActive{*c.game_camera});
        } else {
            rig.w.remove_resource<GameCameraActive>();
        }
        rig.w.insert_resource(SceneCamera{c.present, camera_view({4, 5, 6}, {0, 1, 0}, {0, 0, 1}), c.enabled});
        scene_camera_sync(rig.w);
        // The scene eye (4, 5, 6) in render axes is (4, 6, -5).
        const platform::Vec3 want = c.moved ? platform::Vec3{4, 6, -5} : rig.start.translation;
        EXPECT_EQ(rig.transform().translation, want) << c.name;
    }
}

TEST(InstanceHide, TheSlotsAReloadTookAwayAreHiddenOnce) {
    platform::World w;
    Play play;
    // Slots 1 and 3 exist in the store of four; 9 lies outside and must be passed over without a
    // write.
    play.slots_to_hide = {1, 3, 9};
    w.insert_resource(std::move(play));
    MobyOcclusion occlusion;
    occlusion.lod_states.resize(4);
    w.insert_resource(std::move(occlusion));
    std::vector<platform::Entity> meshes;
    // The tag of a mesh is its slot, so the meshes at index 0 and 2 are to be hidden and the one
    // at index 1, with tag 2, is to stay.
    for (const uint32_t tag : {1u, 2u, 3u}) {
        const platform::Entity e = w.spawn();
        w.insert(e, platform::MeshTag{tag});
        w.insert(e, platform::MeshMaterial3d<MobyMaterial>{});
        w.insert(e, platform::Visibility::Inherited);
        meshes.push_back(e);
    }
    const platform::Entity hero = w.spawn();  // the hero's own meshes carry slot tags too
    w.insert(hero, platform::MeshTag{1});
    w.insert(hero, platform::MeshMaterial3d<MobyMaterial>{});
    // This marker is what spares the hero: his tag of 1 and his material match a listed slot like
    // any other mesh.
    w.insert(hero, BrannikMesh{});
    w.insert(hero, platform::Visibility::Inherited);
    instance_hide(w);
    // Changes a system has queued take effect only here, so this must come before the checks.
    w.apply_commands();
    EXPECT_EQ(*w.get<platform::Visibility>(meshes[0]), platform::Visibility::Hidden);
    EXPECT_EQ(*w.get<platform::Visibility>(meshes[1]), platform::Visibility::Inherited);
    EXPECT_EQ(*w.get<platform::Visibility>(meshes[2]), platform::Visibility::Hidden);
    EXPECT_EQ(*w.get<platform::Visibility>(hero), platform::Visibility::Inherited);
    std::vector<int> levels;
    for (const auto& s : w.res<MobyOcclusion>().lod_states) levels.push_back(s.level);
    // Hiding a slot also sets its level of detail to 2, the culled level, so the store agrees with
    // the meshes.
    EXPECT_EQ(levels, (std::vector<int>{0, 2, 0, 2})) << "slot 9 lies past the store";
    // The first run empties the list. Left in place, it would hide the mesh again in the second
    // run below.
    EXPECT_TRUE(w.res<Play>().slots_to_hide.empty());
    // Shown again by the level of detail, a slot stays shown: the list is spent.
    *w.get_mut<platform::Visibility>(meshes[0]) = platform::Visibility::Inherited;
    instance_hide(w);
    w.apply_commands();
    EXPECT_EQ(*w.get<platform::Visibility>(meshes[0]), platform::Visibility::Inherited);
}

TEST(UnloadDespawn, TheHerosMeshesAndTheirParentsGo) {
    platform::World w;
    const platform::Entity mesh = w.spawn(), lod = w.spawn(), other = w.spawn();
    // Either marker is enough to be removed: this entity has only the mesh one and the next only
    // the level-of-detail one.
    w.insert(mesh, BrannikMesh{});
    w.insert(lod, BrannikLod{1});
    w.insert(other, WorldCamera{});
    unload_despawn(w);
    w.apply_commands();
    EXPECT_FALSE(w.alive(mesh));
    EXPECT_FALSE(w.alive(lod));
    // Carries neither marker, so the world camera outlives the unload.
    EXPECT_TRUE(w.alive(other));
}

}  // namespace
}  // namespace qz::engine::gameplay
