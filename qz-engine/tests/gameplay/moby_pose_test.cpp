// The level's game-driven joint palettes: the refresh hands the animated
// mobys' states to their entries, and the palette system poses the entries
// whose state changed into their slots' palette ranges once per frame in
// which a tick ran, uploading only changed bytes.
#include "qz-engine/src/gameplay/moby_pose.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/tests/support/anim_random.hpp"

namespace qz::engine::gameplay {
namespace {

TEST(MobyPose, AnEntryTakesTheMobysStateOnlyWhenItDiffers) {
    MobyAnim anim;
    anim.entries.resize(3);
    formats::MobyAnimState s;
    s.current_sequence = 2;
    s.phase = formats::Ps2Float::from_host(0.5f);
    EXPECT_TRUE(store_joint_pose_if_changed(anim, 1, s));
    EXPECT_EQ(anim.entries[1], s);
    EXPECT_FALSE(store_joint_pose_if_changed(anim, 1, s));
    EXPECT_EQ(anim.entries[0], formats::MobyAnimState{}) << "the other entries are left alone";
    EXPECT_DEATH(store_joint_pose_if_changed(anim, 3, s), "animation entry 3 is past the 3 entries");
}

// Two placed slots of one class (three joints, palette bases 1 and 4 of an
// eight-matrix palette), each driven by a game moby; a third slot is the
// hero's placed one, hidden for good.
struct PoseRig {
    platform::App app;
    formats::test::AnimRandom random{7, true};
    std::shared_ptr<formats::MobyBindPose> pose;
    platform::Handle<platform::StorageBuffer> palette;
    PoseRig() {
        pose = std::make_shared<formats::MobyBindPose>(random.pose_class(3));
        LevelData level;
        level.mobys.classes.resize(1);
        level.mobys.classes[0].cls.header[8] = 3;
        level.class_data = {pose};
        platform::StorageBuffers buffers;
        palette = buffers.add({std::vector<uint8_t>(8 * 64, 0), "moby palette"});
        MobyOcclusion store;
        store.palette_buffer = palette;
        store.slots.resize(3);
        store.hidden = {0, 0, 1};
        store.instance_bytes.assign(3 * 208, 0);
        const uint32_t bases[3] = {1, 4, 7};
        for (size_t i = 0; i < 3; ++i) {
            store.slots[i].occupied = true;
            std::memcpy(store.instance_bytes.data() + 208 * i + 192, &bases[i], 4);
        }
        store.class_meshes[0];
        MobyAnim anim;
        anim.entries.resize(3);
        Play play;
        play.game.tick.mobys.records.resize(3);
        play.game.tick.frame = 1;
        for (uint64_t i = 0; i < 3; ++i) play.refresh.dynamic.push_back({i, i, 1, i});
        platform::World& w = app.world();
        w.insert_resource(std::move(level));
        w.insert_resource(std::move(buffers));
        w.insert_resource(std::move(store));
        w.insert_resource(std::move(anim));
        w.insert_resource(std::move(play));
        app.add_system(platform::schedule::PostUpdate, pose_level_mobys_system());
    }
    Play& play() { return app.world().res_mut<Play>(); }
    void tick_with(uint64_t row, const formats::MobyAnimState& s) {
        play().game.tick.mobys.records[row].anim = s;
        store_refreshed_poses(play(), app.world().res_mut<MobyAnim>());
        play().game.tick.frame += 1;
    }
    const std::vector<uint8_t>& bytes() { return app.world().res<platform::StorageBuffers>().get(palette)->bytes; }
    std::optional<uint64_t> version() { return app.world().res<platform::StorageBuffers>().version(palette); }
};

TEST(MobyPose, TheChangedEntriesArePosedIntoTheirSlotsRanges) {
    PoseRig rig;
    // Two states whose poses differ (a state naming a missing frame poses identities).
    const formats::MobyAnimState a = rig.random.state(*rig.pose);
    formats::MobyAnimState b = rig.random.state(*rig.pose);
    for (int k = 0; k < 100 && pose_palette_bytes(*rig.pose, b, 3) == pose_palette_bytes(*rig.pose, a, 3); ++k)
        b = rig.random.state(*rig.pose);
    rig.tick_with(0, a);
    rig.tick_with(1, b);
    rig.tick_with(2, b);
    rig.app.update();
    const std::vector<uint8_t> pa = pose_palette_bytes(*rig.pose, a, 3), pb = pose_palette_bytes(*rig.pose, b, 3);
    ASSERT_EQ(pa.size(), 3u * 64);
    ASSERT_NE(pa, pb);
    const std::vector<uint8_t>& p = rig.bytes();
    EXPECT_TRUE(std::equal(pa.begin(), pa.end(), p.begin() + 64)) << "slot 0 at matrix 1";
    EXPECT_TRUE(std::equal(pb.begin(), pb.end(), p.begin() + 4 * 64)) << "slot 1 at matrix 4";
    for (size_t m : {0, 7})
        EXPECT_TRUE(std::all_of(p.begin() + 64 * m, p.begin() + 64 * (m + 1), [](uint8_t x) { return x == 0; }))
            << "matrix " << m << ": outside the posed ranges, and the hidden slot's";

    // No tick: nothing runs. A tick that changes no state: no upload.
    const auto before = rig.version();
    rig.app.update();
    rig.play().game.tick.frame += 1;
    rig.app.update();
    EXPECT_EQ(rig.version(), before);
    // Slot 1 takes slot 0's state: only its range changes.
    rig.tick_with(1, a);
    rig.app.update();
    EXPECT_NE(rig.version(), before);
    EXPECT_TRUE(std::equal(pa.begin(), pa.end(), rig.bytes().begin() + 4 * 64));
}

TEST(MobyPose, APoseIsCutToTheSlotsPaletteSize) {
    formats::test::AnimRandom random{11, true};
    const formats::MobyBindPose pose = random.pose_class(5);
    const formats::MobyAnimState s = random.state(pose);
    const std::vector<formats::Ps2Mat4> full = formats::evaluate_pose_default(pose, s, nullptr);
    ASSERT_GE(full.size(), 5u);
    const std::vector<uint8_t> cut = pose_palette_bytes(pose, s, 2);
    ASSERT_EQ(cut.size(), 2u * 64);
    float m[16];
    std::memcpy(m, cut.data() + 64, 64);
    for (size_t r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(m[4 * r + size_t(k)], full[1][r][k].to_host()) << r << "," << k;
    EXPECT_EQ(pose_palette_bytes(pose, s, 9).size(), full.size() * 64) << "no more matrices than the pose has";
}

}  // namespace
}  // namespace qz::engine::gameplay
