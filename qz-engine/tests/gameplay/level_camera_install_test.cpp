// Level start installs the level's camera records as the follow camera's
// list: each record's activation header, the class-3 request row and the
// fields of the class blocks, read from a gameplay file's cameras and
// private-variable sections, with the level's volume table beside them; the
// selection then runs on what was installed.
#include "qz-engine/src/gameplay/start_steps.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::engine::gameplay {
namespace {

using game::test::CameraBlob;
using game::test::camera_blob;

struct LciFile {
    std::vector<std::array<uint32_t, 8>> records;
    std::vector<std::vector<uint8_t>> blocks;
    void add(uint32_t class_id, const CameraBlob& blob, float yaw = 0.0f) {
        records.push_back({class_id, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f),
                           std::bit_cast<uint32_t>(3.0f), 0, 0, std::bit_cast<uint32_t>(yaw),
                           static_cast<uint32_t>(blocks.size())});
        blocks.push_back(blob.bytes);
    }
    std::vector<uint8_t> bytes() const {
        formats::testing::GameplayWriter w;
        w.set_section("cameras", formats::testing::cameras_section(records));
        formats::testing::set_pvar_sections(w, blocks);
        return w.bytes();
    }
};

TEST(LevelCameraInstall, TheMappedFieldsOfEachClass) {
    LciFile file;
    file.add(3, camera_blob(8, 7).index(36, 2).size(60), 0.5f);  // row 0
    file.add(3, camera_blob(8, 7).size(39));                     // row 1: too short for a row
    CameraBlob flyby = camera_blob(9, 9);
    flyby.volumes(-1, 0, -1, -1).index(40, 4).index(48, 30).index(52, -1).byte(56, 0).byte(57, 1).size(80);
    file.add(19, flyby);  // row 2
    CameraBlob follow_up = camera_blob(10, 9);
    follow_up.word(32, 1).index(36, 5).size(64);
    file.add(21, follow_up);                                                   // row 3
    file.add(8, camera_blob(6, 4).volumes(-1, 0, -1, -1).word(32, 1).size(76));  // row 4
    file.add(22, camera_blob(11, 0).transition(6).size(76));                   // row 5
    file.add(17, camera_blob(3, 0).real(0, 0.25f).size(88));                  // row 6

    platform::World w;
    LevelData level;
    level.level = 1;
    level.gameplay = file.bytes();
    w.insert_resource(std::move(level));
    Play play;
    auto record = std::make_shared<game::SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {game::test::cuboid_at(0, 0, 0)};
    record->shapes = shapes;
    play.game.game.shared_level_record = record;
    GameplayStartSteps steps(std::filesystem::path("/nonexistent"));
    testing::internal::CaptureStdout();
    steps.level_cameras(w, play);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "gameplay: 7 camera records, 0 class-17 regions (ported: false)\n");

    const game::FollowCamera& camera = play.game.tick.camera;
    ASSERT_EQ(camera.level_cameras.size(), 7u);
    EXPECT_EQ(camera.level_views, record->shapes);
    const auto& c = camera.level_cameras;
    // Record words: class, position, yaw.
    EXPECT_EQ(c[0].kind(), 3u);
    EXPECT_EQ(c[0].position().y, formats::Ps2Float::from_host(2.0f));
    EXPECT_EQ(c[0].yaw(), formats::Ps2Float::from_host(0.5f));
    // Header: priority, activation, transition, volumes.
    EXPECT_EQ(c[0].header.priority, 8);
    EXPECT_EQ(c[0].header.activation, 7);
    EXPECT_EQ(c[5].header.transition, 6);
    EXPECT_EQ(c[2].header.cuboid_index, 0);
    EXPECT_EQ(c[2].header.sphere_index, -1);
    EXPECT_EQ(c[6].header.word_0, std::bit_cast<uint32_t>(0.25f));  // the view overlay's turn rate
    // Class 3: the request row from 40 bytes on.
    EXPECT_EQ(c[0].request_row, 2);
    EXPECT_EQ(c[1].request_row, -1);
    EXPECT_EQ(c[2].request_row, -1);
    // Class 19: the moby row, required state and kind, the two trigger bytes.
    ASSERT_TRUE(c[2].kind19_20.has_value());
    EXPECT_EQ(c[2].kind19_20->moby_row(), 4);
    EXPECT_EQ(c[2].kind19_20->required_state(), 30);
    EXPECT_EQ(c[2].kind19_20->required_kind(), -1);
    EXPECT_EQ(c[2].kind19_20->standing_trigger(), 0);
    EXPECT_EQ(c[2].kind19_20->disabled(), 1);
    // Class 21: armed, the first event row.
    ASSERT_TRUE(c[3].kind21.has_value());
    EXPECT_EQ(c[3].kind21->first_word, 1u);
    EXPECT_EQ(c[3].kind21->extra_rows[0], 5);
    // Class 8: its block is there (the orbit's presence).
    EXPECT_TRUE(c[4].kind8.has_value());
    EXPECT_EQ(c[4].kind8->word_32, 1u);
    // Class 22: the head and the inline words.
    ASSERT_TRUE(c[5].kind22.has_value());
    EXPECT_TRUE(c[5].kind22->inline_words.has_value());

    // The selection on the installed list: the disabled fly-by is rejected,
    // the armed follow-up (priority 10) beats the class-8 record in cuboid 0.
    game::FollowCamera selecting = camera;
    selecting.kind_enabled.fill(1);  // as a new follow camera has them
    game::HeroRecord hero;
    game::CameraContext context;
    context.hero = &hero;
    EXPECT_EQ(game::level_camera_select(selecting, context), (game::CameraSelection{true, 21}));
    EXPECT_EQ(selecting.level_camera_row, 3u);
    selecting.level_cameras[3].kind21->first_word = 2;  // started: the class-8 record
    EXPECT_EQ(game::level_camera_select(selecting, context), (game::CameraSelection{true, 8}));
    EXPECT_EQ(selecting.level_camera_row, 4u);
}

// The units read the level cameras' kinds from the game state: one byte a
// camera in the follow camera's order, the class word's low byte; a second
// install (the death reload) replaces the list, an empty level empties it.
TEST(LevelCameraInstall, TheKindListHandedToTheUnits) {
    LciFile file;
    file.add(3, camera_blob(8, 7).size(40));
    file.add(18, camera_blob(4, 0).size(72));
    file.add(0x112, camera_blob(2, 0).size(40));  // a class above 255: its low byte, 18
    file.add(19, camera_blob(9, 9).size(80));
    platform::World w;
    LevelData level;
    level.level = 6;
    level.gameplay = file.bytes();
    w.insert_resource(std::move(level));
    Play play;
    play.game.game.unit_maps.lists[game::kLevelCameraKinds] = {{1, 2, 3, 4, 5, 6}, {7}};  // a stale list
    GameplayStartSteps steps(std::filesystem::path("/nonexistent"));
    testing::internal::CaptureStdout();
    steps.level_cameras(w, play);
    testing::internal::GetCapturedStdout();
    const auto& lists = play.game.game.unit_maps.lists;
    ASSERT_TRUE(lists.contains(game::kLevelCameraKinds));
    EXPECT_EQ(lists.at(game::kLevelCameraKinds), (std::vector<std::vector<uint8_t>>{{3, 18, 18, 19}}));

    LciFile second;
    second.add(22, camera_blob(11, 0).transition(6).size(76));
    second.add(18, camera_blob(4, 0).size(72));
    std::vector<uint8_t> bytes = second.bytes();
    auto records = formats::read_level_cameras(bytes);
    ASSERT_TRUE(records);
    install_level_cameras(play, *records, bytes);
    EXPECT_EQ(lists.at(game::kLevelCameraKinds), (std::vector<std::vector<uint8_t>>{{22, 18}}));
    std::vector<formats::LevelCamera> none;
    install_level_cameras(play, none, bytes);
    EXPECT_EQ(lists.at(game::kLevelCameraKinds), (std::vector<std::vector<uint8_t>>{{}}));
}

}  // namespace
}  // namespace qz::engine::gameplay
