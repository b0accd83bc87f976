#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"

#include <gtest/gtest.h>

#include <bit>

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "platform/src/time.hpp"
#include "qz-engine/src/gameplay/sequence_sets.hpp"
#include "qz-engine/src/level/class_routine_maps.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-game/tests/support/placed_mobys.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

formats::MobyInstanceRecord placed(int32_t class_id) {
    formats::MobyInstanceRecord r;
    r.bytes[0] = 120;
    for (size_t k = 0; k < 4; ++k) r.bytes[24 + k] = uint8_t(uint32_t(class_id) >> (8 * k));
    for (size_t k = 0; k < 4; ++k) r.bytes[88 + k] = 0xff;  // no private variables
    return r;
}

// A level of the given classes (each in the level's class table), every
// instance passing the spawn test with class slot 0 unless `spawned` says
// otherwise.
LevelData level_of(std::vector<int32_t> classes, std::vector<bool> spawned = {}) {
    LevelData level;
    level.level = 1;
    level.collision.emplace();
    level.mobys.class_count = 2;
    for (size_t i = 0; i < classes.size(); ++i) {
        const auto id = static_cast<uint32_t>(classes[i]);
        if (std::find(level.moby_class_ids.begin(), level.moby_class_ids.end(), id) == level.moby_class_ids.end())
            level.moby_class_ids.push_back(id);
        level.moby_instances.push_back(placed(classes[i]));
        if (spawned.empty() || spawned[i]) {
            level.spawn_records.push_back(SpawnedInstance{0, 1.0f});
        } else {
            level.spawn_records.push_back(std::nullopt);
        }
    }
    level.gameplay = game::test::gameplay_of(level.moby_instances, 0);
    return level;
}

// An app with the gameplay plug-in and the level; level start's output per
// frame. Its clock stands still, so no frame runs a fixed step (and so no game
// tick), however slowly the machine runs the frames.
struct StartRig {
    ScopedEnv env{{"QZ_PLAY", std::nullopt},     {"QZ_PLAY_SCRIPT", std::nullopt}, {"QZ_PLAY_FLY", std::nullopt},
                  {"QZ_HUD_HELP", std::nullopt}, {"QZ_DEBUG_HIT", std::nullopt},   {"QZ_PLAY_TRACE", std::nullopt}};
    ManualClock clock;
    App app;
    explicit StartRig(LevelData level, bool occlusion = true) {
        app.set_clock(clock.clock());
        // The class-routine maps are built once per process, with their
        // notice of a missing overlay on the first build only: built here.
        testing::internal::CaptureStderr();
        level_class_routine_maps(start_level_from_env());
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStdout();
        GameplayPlugin plugin;
        plugin.build(app);
        testing::internal::GetCapturedStdout();
        // The start's own steps read the data folder; these tests are about the start around them.
        app.world().insert_resource(LevelStartStepsSlot{std::make_shared<NoLevelStartSteps>()});
        app.world().insert_resource(std::move(level));
        app.world().insert_resource(LevelGeneration{0});
        if (occlusion) app.world().insert_resource(MobyOcclusion{});
    }
    std::string out;  // the last frame's standard output
    std::string frame() {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        app.update();
        out = testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    }
};

TEST(LevelStart, HardFailuresEndTheStartWithOneLine) {
    struct Case {
        const char* label;
        LevelData level;
        std::optional<AdoptedInstance> adopted;
        std::string line;
    };
    LevelData no_collision = level_of({0});
    no_collision.collision.reset();
    LevelData bad_slot = level_of({0});
    bad_slot.spawn_records[0]->class_slot = 2;
    LevelData short_spawns = level_of({5, 0});
    short_spawns.spawn_records.pop_back();
    std::vector<Case> cases;
    cases.push_back({"no collision", std::move(no_collision), {}, "gameplay: no collision mesh: no game tick\n"});
    cases.push_back({"no class 0", level_of({5, 6}), {},
                     "gameplay: no placed class-0 (Brannik) instance on this level: no game tick\n"});
    cases.push_back({"class 0 without a spawn record", level_of({0, 5}, {false, true}), {},
                     "gameplay: no placed class-0 (Brannik) instance on this level: no game tick\n"});
    cases.push_back({"past the shorter list", std::move(short_spawns), {},
                     "gameplay: no placed class-0 (Brannik) instance on this level: no game tick\n"});
    cases.push_back({"class slot past the records", std::move(bad_slot), {},
                     "gameplay: Brannik's class slot 2 is past the level's 2 class records: no game tick\n"});
    cases.push_back({"adopt index at the count", level_of({0, 5}), AdoptedInstance{1, 2},
                     "gameplay: moby table not built (adopted instance 2 is not among the level's 2 placed instances): "
                     "no game tick\n"});
    cases.push_back({"adopt index past the count", level_of({0, 5}), AdoptedInstance{1, 3},
                     "gameplay: moby table not built (adopted instance 3 is not among the level's 2 placed instances): "
                     "no game tick\n"});
    cases.push_back({"hero instance not created", level_of({5, 0}), AdoptedInstance{1, 1},
                     "gameplay: Brannik's instance 1 was not created by the spawn test: no game tick\n"});
    for (Case& c : cases) {
        StartRig rig(std::move(c.level));
        if (c.adopted) rig.app.world().insert_resource(*c.adopted);
        EXPECT_EQ(rig.frame(), c.line) << c.label;
        EXPECT_FALSE(rig.app.world().has_resource<Play>()) << c.label;
        EXPECT_FALSE(rig.app.world().has_resource<PlayView>()) << c.label;
        EXPECT_EQ(rig.frame(), "") << c.label << ": nothing is retried on the same level";
    }
}

// An adopted instance takes the table's free dynamic slot; the play state
// holds it as present, with its row and its placed-instance index.
TEST(LevelStart, AnAdoptedInstanceIsPresentInThePlayState) {
    StartRig rig(level_of({0, 5}));
    rig.app.world().insert_resource(AdoptedInstance{1, 1});
    rig.frame();
    ASSERT_TRUE(rig.app.world().has_resource<Play>());
    const Play& play = rig.app.world().res<Play>();
    EXPECT_EQ(play.adopted, (AdoptedMoby{1, play.game.tick.mobys.first_dynamic, 1}));
}

TEST(LevelStart, WaitsForTheMobyRenderStateThenStartsOncePerLevel) {
    StartRig rig(level_of({7, 0, 0}, {true, false, true}), false);
    EXPECT_EQ(rig.frame(), "");
    EXPECT_EQ(rig.frame(), "");
    EXPECT_FALSE(rig.app.world().has_resource<Play>()) << "no moby render state yet";
    rig.app.world().insert_resource(MobyOcclusion{});
    EXPECT_EQ(rig.frame(), "gameplay: MobyTable::hero() = Some(1), using moby 2 (instance 2)\n");
    ASSERT_TRUE(rig.app.world().has_resource<Play>());
    const Play& play = rig.app.world().res<Play>();
    EXPECT_EQ(play.hero_moby, 2u) << "the first class-0 instance with a spawn record";
    EXPECT_EQ(play.game.tick.hero_row, 2u);
    EXPECT_EQ(play.level, 1u);
    EXPECT_NE(play.game.tick.seed, 1234u) << "the hero's set-up draws from the seed 1234";
    EXPECT_EQ(play.respawn_request, 0);
    EXPECT_EQ(play.death_reload, 0);
    EXPECT_TRUE(rig.app.world().has_resource<PlayView>());
    EXPECT_EQ(rig.app.world().res<PlayView>().value_b, 745472.0f);

    EXPECT_EQ(rig.app.world().res<FixedTime>().steps_run, 0u) << "the rig's clock stands still: no game tick";

    rig.app.world().res_mut<Play>().level = 99;
    rig.frame();
    EXPECT_EQ(rig.app.world().res<Play>().level, 99u) << "the same level is not started again";
    rig.app.world().insert_resource(LevelGeneration{1});
    rig.frame();
    EXPECT_EQ(rig.app.world().res<Play>().level, 1u) << "a new generation starts the level anew";
}

TEST(LevelStart, TheTablesHeroIsTheFirstLiveCandidateOfClassZero) {
    const auto moby = [](uint16_t class_id, uint8_t state, uint8_t candidate) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        m.hero_candidate = candidate;
        return m;
    };
    struct Case {
        std::vector<game::MobyRecord> records;
        std::optional<uint64_t> hero;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{moby(0, 0, 1)}, 0},
        {{moby(5, 0, 1), moby(0, 252, 1)}, 1},
        {{moby(0, 253, 1), moby(0, 0, 0), moby(0, 128, 2)}, 2},  // removed, then no candidate
        {{moby(0, 255, 1), moby(1, 0, 1)}, std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        game::MobyArray table;
        table.records = cases[i].records;
        EXPECT_EQ(moby_table_hero(table), cases[i].hero) << i;
    }
}

TEST(LevelStart, TheInstanceMapWinsWhenTheTablesHeroDisagrees) {
    {
        StartRig rig(level_of({0, 5}));
        EXPECT_EQ(rig.frame(), "");
    }
    // Instance 1 is of class 0 but did not pass the spawn test; the table
    // still made it a moby, the first hero candidate.
    StartRig rig(level_of({7, 0, 0}, {true, false, true}));
    EXPECT_EQ(rig.frame(), "gameplay: MobyTable::hero() = Some(1), using moby 2 (instance 2)\n");
    ASSERT_TRUE(rig.app.world().has_resource<Play>());
    EXPECT_EQ(rig.app.world().res<Play>().hero_moby, 2u);
}

TEST(LevelStart, TheHeroSummaryLine) {
    HeroSummary plain;
    plain.instance = 4;
    plain.moby = 3;
    plain.class_slot = 1;
    plain.position = {1.0f, -2.5f, 0.0625f};
    plain.yaw = 1.5707964f;
    plain.fidget_timer = 233;
    plain.death_height = -40.0f;
    plain.static_count = 6;
    plain.not_created = 2;
    plain.dynamic_slots = 0;
    plain.palette_slots = 2;
    HeroSummary ship = plain;
    ship.ship = 5;
    ship.ship_hidden_by_npc = true;
    ship.hero_entities_hidden = 3;
    ship.not_created_hidden = 1;
    ship.mesh_entities = 7;
    HeroSummary wild = plain;
    wild.yaw = -std::numeric_limits<float>::infinity();
    wild.death_height = std::numeric_limits<float>::quiet_NaN();
    wild.position[0] = std::numeric_limits<float>::infinity();
    wild.ship = 0;
    const std::vector<std::pair<HeroSummary, std::string>> cases = {
        {plain,
         "gameplay: Brannik = instance 4 = moby 3 (class slot 1), ground-snapped to [1.000, -2.500, 0.062] yaw 1.5708, "
         "fidget timer 233; death z -40; moby table 6 static (2 instances not created by the spawn test, 0 entities "
         "hidden) + 0 dynamic slots (spawnable count; ship None); 0 gameplay entities hidden, drawn as an extra "
         "instance (0 entities, 2 palette slots)\n"},
        {ship,
         "gameplay: Brannik = instance 4 = moby 3 (class slot 1), ground-snapped to [1.000, -2.500, 0.062] yaw 1.5708, "
         "fidget timer 233; death z -40; moby table 6 static (2 instances not created by the spawn test, 1 entities "
         "hidden) + 0 dynamic slots (spawnable count; ship Some(5), hidden by the mission NPC); 3 gameplay entities "
         "hidden, drawn as an extra instance (7 entities, 2 palette slots)\n"},
        {wild,
         "gameplay: Brannik = instance 4 = moby 3 (class slot 1), ground-snapped to [340282346638528859811704183484516925440.000, -2.500, 0.062] "
         "yaw -340282346638528859811704183484516925440.0000, fidget timer 233; death z 340282350000000000000000000000000000000; moby table 6 "
         "static (2 instances not created by the spawn test, 0 entities hidden) + 0 dynamic slots (spawnable count; "
         "ship Some(0)); 0 gameplay entities hidden, drawn as an extra instance (0 entities, 2 palette slots)\n"},
    };
    for (const auto& [summary, line] : cases) EXPECT_EQ(hero_summary_line(summary), line);
}

TEST(LevelStart, TheSummaryLineFollowsTheHeroMeshes) {
    LevelData level = level_of({5, 0, 6});
    level.death_height = -12.5f;
    StartRig rig(std::move(level));
    EXPECT_EQ(rig.frame(), "");
    ASSERT_TRUE(rig.app.world().has_resource<Play>());
    const Play& play = rig.app.world().res<Play>();
    EXPECT_EQ(play.hero_instance, 1u);
    EXPECT_EQ(rig.out, fmt::format("gameplay: Brannik = instance 1 = moby {} (class slot 0), ground-snapped to "
                                   "[0.000, 0.000, 0.000] yaw 0.0000, fidget timer {}; death z -12.5; moby table {} "
                                   "static (0 instances not created by the spawn test, 0 entities hidden) + {} dynamic "
                                   "slots (spawnable count; ship None); 0 gameplay entities hidden, drawn as an extra "
                                   "instance (0 entities, 0 palette slots)\n",
                                   play.hero_moby, play.game.tick.hero.look_timer, play.game.tick.mobys.first_dynamic,
                                   play.game.tick.mobys.size() - play.game.tick.mobys.first_dynamic));
}

// The instance refresh starts with every placed moby but the hero's own
// instance once his meshes draw him; without them his instance is refreshed
// like any other.
TEST(LevelStart, TheHerosOwnMeshesTakeHisInstanceOutOfTheRefresh) {
    World w;
    for (const bool own_meshes : {false, true}) {
        Play play;
        play.game.tick.mobys.records.resize(3);
        play.instance_map = {0, 1, 2};
        play.hero_instance = 1;
        if (own_meshes) play.hero_mesh.entities = {w.spawn()};
        std::vector<uint64_t> tracked;
        for (const TrackedMoby& t : play_instance_refresh(play).tracker) tracked.push_back(t.instance);
        EXPECT_EQ(tracked, own_meshes ? (std::vector<uint64_t>{0, 2}) : (std::vector<uint64_t>{0, 1, 2}))
            << own_meshes;
    }
}

// QZ_HERO_AT moves the moby before the hero record is made from it, so the
// hero himself starts there and the summary shows the place; the objects see
// him there too: the services context's hero (the record) and his moby in
// the table, which their blasts and queries find.
TEST(LevelStart, TheHeroStartsWhereQzHeroAtPutHim) {
    StartRig rig(level_of({5, 0}));
    rig.app.world().insert_resource(LevelStartStepsSlot{std::make_shared<GameplayStartSteps>(fs::path("/nonexistent"))});
    ScopedEnv env({{"QZ_HERO_AT", "1, 2, 3, 0.5"}});
    rig.frame();
    ASSERT_TRUE(rig.app.world().has_resource<Play>());
    const Play& play = rig.app.world().res<Play>();
    const game::HeroRecord& hero = play.game.tick.hero;
    EXPECT_EQ(std::make_tuple(hero.position.x.to_host(), hero.position.y.to_host(), hero.position.z.to_host()),
              std::make_tuple(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(hero.rotation.z.to_host(), 0.5f);
    EXPECT_EQ(play.saved_hero_moby.position.y.to_host(), 2.0f) << "the saved record is the moby as placed";
    const game::MobyRecord& moby = play.game.tick.mobys[play.hero_moby];
    EXPECT_EQ(std::make_tuple(moby.position.x.to_host(), moby.position.y.to_host(), moby.position.z.to_host()),
              std::make_tuple(1.0f, 2.0f, 3.0f));
    EXPECT_NE(rig.out.find("gameplay: QZ_HERO_AT: Brannik placed at [1.0, 2.0, 3.0], yaw 0.5\n"), std::string::npos);
    EXPECT_NE(rig.out.find("ground-snapped to [1.000, 2.000, 3.000] yaw 0.5000, "), std::string::npos) << rig.out;
}

// The follow camera starts from the player's options: turn speed, the pitch
// flag as the look's vertical sense, the yaw flag carried along, the mirror.
TEST(LevelStart, TheFollowCameraStartsFromTheOptionsSummary) {
    struct Case {
        const char* label;
        game::ProgressSummary summary;
        game::CameraStartRecord record;
    };
    auto bytes = [](std::initializer_list<std::pair<size_t, uint8_t>> set) {
        game::CameraStartRecord r{};
        for (const auto& [at, value] : set) r[at] = value;
        return r;
    };
    const std::vector<Case> cases = {
        {"all clear", {0, 0, 0, {}}, bytes({})},
        {"turn speed 2, yaw only", {2, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}}, bytes({{0, 2}, {9, 1}})},
        {"pitch only", {1, 0, 0, {0, 1, 0, 0, 0, 0, 0, 0}}, bytes({{0, 1}, {8, 1}})},
        {"mirror twice, mirror_anim not at all", {0, 7, 9, {0, 0, 1, 1, 1, 1, 1, 1}}, bytes({{10, 1}, {11, 1}})},
        {"a wide first word", {0x0102030405060708u, 0, 0, {}},
         bytes({{0, 8}, {1, 7}, {2, 6}, {3, 5}, {4, 4}, {5, 3}, {6, 2}, {7, 1}})},
    };
    for (const Case& c : cases) EXPECT_EQ(slot_record_init(c.summary), c.record) << c.label;

    const game::CameraSettings defaults{1, 1, 1, 0};
    EXPECT_EQ(game::camera_settings_of(game::default_camera_start_record()), defaults);
    EXPECT_EQ(camera_start_of(nullptr).record, game::default_camera_start_record());
    EXPECT_EQ(camera_start_of(nullptr).kept_anim_byte, 0);
    // With a start state the record is made from its summary (never the
    // default), and the summary's last byte is the kept animation byte. That
    // byte is a flag: a stored 2 reads as 1, so it never asks for the default.
    for (const uint8_t last : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        StartState start;
        start.progress.words_21_27[6] = 2;
        start.progress.flag_28 = 1;
        start.progress.record_7[5] = last;
        const CameraStart c = camera_start_of(&start);
        EXPECT_EQ(c.record, slot_record_init(game::progress_summary(start.progress))) << int{last};
        EXPECT_NE(c.record, game::default_camera_start_record()) << int{last};
        EXPECT_EQ(c.kept_anim_byte, last != 0 ? 1 : 0);
    }

    // Level start reads the camera's settings from the record; the play state
    // keeps them for the camera's rebuilds.
    {
        StartRig rig(level_of({0}));
        rig.frame();
        const Play& play = rig.app.world().res<Play>();
        EXPECT_EQ(play.camera_settings, defaults) << "without a start state";
        EXPECT_EQ(play.kept_anim_byte, 0);
        EXPECT_EQ(play.hero_anim, game::HeroAnimState{});
    }
    StartState start;
    start.progress.words_21_27[6] = 0x0107;  // the low byte, at most 2
    start.progress.words_21_27[5] = 0x100;   // pitch: only the low byte counts
    start.progress.words_21_27[4] = 1;       // yaw
    start.progress.record_7[4] = 3;          // mirror
    start.progress.record_7[5] = 1;          // mirror_anim: the kept animation byte
    StartRig rig(level_of({0}));
    rig.app.world().insert_resource(start);
    rig.frame();
    const Play& play = rig.app.world().res<Play>();
    EXPECT_EQ(play.camera_settings, (game::CameraSettings{2, 0, 1, 1}));
    EXPECT_EQ(play.kept_anim_byte, 1);
    EXPECT_EQ(play.hero_anim.kept_anim_byte, 1) << "the hero's animation state holds it too";
    // The follow camera is made with them, and the tick state keeps them.
    EXPECT_EQ(play.game.tick.camera.settings_copy, play.camera_settings);
    EXPECT_EQ(play.game.tick.camera_settings, play.camera_settings);
}

// The start state's level records reach the table build where its reader
// looks for them: a spawn id killed for good stays away, a mission that is
// not under way keeps its instance away, and the slot words keep both halves.
TEST(LevelStart, TheSavedProgressOfTheLevelDecidesWhichInstancesAppear) {
    StartState start;
    game::LevelProgress& saved = start.progress.levels[1];
    saved.killed_bits[0] = 0x20;            // spawn id 5
    saved.short_pairs[3] = {-2, 7};
    saved.flags_3004[2] = 0xff;             // mission 2 is not under way
    saved.flags_3008[2] = 0x11;             // another block: no mission byte
    const std::vector<std::vector<uint8_t>> table = moby_level_table(start);
    ASSERT_EQ(table.size(), start.progress.levels.size());
    ASSERT_EQ(table[1].size(), game::kLevelSaveSectionSize);
    const formats::SpawnProgress read = game::level_entry_record(std::span<const uint8_t>(table[1]));
    EXPECT_EQ(read.id_bits[0], 0x20);
    EXPECT_EQ(read.group_slots[3], 0xfffe) << "the low half of the slot word";
    EXPECT_EQ(table[1][2304 + 12 + 2], 7) << "the pair's second value in the high half";
    std::array<uint8_t, 16> missions{};
    missions[2] = 0xff;
    EXPECT_EQ(read.key_table, missions);
    EXPECT_EQ(game::level_entry_record(std::span<const uint8_t>(table[0])).id_bits[0], 0) << "only level 1's";

    // Instance 1: killed-ever rule, spawn id 5. Instance 2: mission rule, mission 2.
    auto ruled = [](formats::MobyInstanceRecord r, uint8_t mission, uint32_t flags, int32_t id) {
        r.bytes[4] = mission;
        for (size_t k = 0; k < 4; ++k) r.bytes[8 + k] = uint8_t(flags >> (8 * k));
        for (size_t k = 0; k < 4; ++k) r.bytes[12 + k] = uint8_t(uint32_t(id) >> (8 * k));
        return r;
    };
    auto level_with_rules = [&] {
        LevelData level = level_of({0, 7, 7, 7});
        level.moby_instances[1] = ruled(level.moby_instances[1], 0, 0x4, 5);
        level.moby_instances[2] = ruled(level.moby_instances[2], 2, 0x1, 9);
        level.moby_instances[3] = ruled(level.moby_instances[3], 3, 0x1, 10);
        return level;
    };
    for (const bool with_start : {false, true}) {
        StartRig rig(level_with_rules());
        if (with_start) rig.app.world().insert_resource(start);
        rig.frame();
        const Play& play = rig.app.world().res<Play>();
        ASSERT_EQ(play.instance_map.size(), 4u);
        EXPECT_EQ(play.instance_map[1].has_value(), !with_start) << "killed for good";
        EXPECT_EQ(play.instance_map[2].has_value(), !with_start) << "its mission is not under way";
        EXPECT_TRUE(play.instance_map[3].has_value()) << with_start;
        EXPECT_EQ(play.missions, (with_start ? missions : std::array<uint8_t, 16>{})) << "the visit's mission bytes";
    }
}

TEST(LevelStart, TheSwitchesOfTheStart) {
    const std::vector<std::pair<const char*, std::optional<int32_t>>> help = {
        {" 7 ", 7}, {"+7", 7}, {"-3", -3}, {"7a", std::nullopt}, {"", std::nullopt}, {"2147483648", std::nullopt},
        {"2147483647", 2147483647}};
    for (const auto& [text, want] : help) EXPECT_EQ(parse_hud_help(text), want) << text;

    EXPECT_EQ(parse_debug_hits("hero@100, 12@5, nope, 3@x", 42),
              (std::vector<PendingHit>{{42, 100}, {12, 5}}));
    EXPECT_EQ(parse_debug_hits(" hero @+9,+4@ 1", 2), (std::vector<PendingHit>{{2, 9}}))
        << "the part after the separator is not trimmed";
    EXPECT_EQ(parse_debug_hits("", 2), std::vector<PendingHit>{});

    for (const auto& [text, on] : std::vector<std::pair<const char*, bool>>{
             {"1", true}, {" 1 ", true}, {"yes", false}, {"2", false}, {"11", false}}) {
        ScopedEnv env({{"QZ_PLAY_TRACE", text}});
        EXPECT_EQ(play_trace_enabled(), on) << text;
    }

    // Read at the start: the play state carries them.
    StartRig rig(level_of({0}));
    ScopedEnv env({{"QZ_HUD_HELP", "+12"}, {"QZ_DEBUG_HIT", "hero@3"}, {"QZ_PLAY_TRACE", "1"}});
    rig.frame();
    const Play& play = rig.app.world().res<Play>();
    EXPECT_EQ(play.hud_help, (HudHelpRequest{1, 12}));
    EXPECT_EQ(play.pending_hits, (std::vector<PendingHit>{{0, 3}}));
    EXPECT_EQ(play.play_trace, 1);
}

// A hit on a row the moby table does not have is said, with the row and the
// table's size, and skipped; the others stay in their order.
TEST(LevelStart, DebugHitsOnRowsPastTheTableAreSkipped) {
    struct Case {
        std::vector<PendingHit> hits;
        size_t rows;
        std::vector<PendingHit> kept;
        std::string notes;
    };
    const std::vector<Case> cases = {
        {{{0, 1}, {5, 2}}, 6, {{0, 1}, {5, 2}}, ""},
        {{{6, 0}, {2, 9}}, 6, {{2, 9}},
         "warning: QZ_DEBUG_HIT: moby row 6 is not on this level (6 mobys, rows 0 to 5); its hit at tick 0 is "
         "skipped\n"},
        {{{UINT64_MAX, 3}}, 1, {},
         "warning: QZ_DEBUG_HIT: moby row 18446744073709551615 is not on this level (1 mobys, rows 0 to 0); its hit "
         "at tick 3 is skipped\n"},
        {{{0, 3}}, 0, {}, "warning: QZ_DEBUG_HIT: moby row 0 is not on this level (0 mobys); its hit at tick 3 is skipped\n"},
    };
    for (const Case& c : cases) {
        std::string notes;
        EXPECT_EQ(hits_on_table(c.hits, c.rows, notes), c.kept) << c.notes;
        EXPECT_EQ(notes, c.notes);
    }

    // At level start: the line on standard error, and the hero's hit kept.
    StartRig rig(level_of({0}));
    ScopedEnv env({{"QZ_DEBUG_HIT", "1000000@4, hero@3"}});
    const std::string err = rig.frame();
    const Play& play = rig.app.world().res<Play>();
    EXPECT_EQ(play.pending_hits, (std::vector<PendingHit>{{play.hero_moby, 3}}));
    const size_t rows = play.game.tick.mobys.size();
    EXPECT_EQ(err, fmt::format("warning: QZ_DEBUG_HIT: moby row 1000000 is not on this level ({} mobys, rows 0 to "
                               "{}); its hit at tick 4 is skipped\n",
                               rows, rows - 1));
}

TEST(LevelStart, TheSyntheticFolderPlacesTheHeroAndItsNeighbours) {
    SyntheticLevelSpec spec;
    spec.placed_mobys = placed_mobys_with_hero();
    spec.pvar_blocks = placed_moby_blocks();
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "level-start";
    write_first_game_folder(root, {{1, spec}});
    auto loaded = load_level_now(root, 1);
    ASSERT_TRUE(loaded.ok()) << loaded.error().alternate();
    LevelData level = std::move(loaded).value();
    ASSERT_EQ(level.moby_instances.size(), 6u);
    EXPECT_EQ(level.moby_instances[0].i32(24), 0);
    EXPECT_EQ(level.moby_instances[2].i32(24), 501);
    EXPECT_EQ(level.moby_instances[2].pvar_index(), 0);
    EXPECT_EQ(level.moby_instances[3].rule_flags(), 0x1u);
    EXPECT_EQ(level.moby_instances[5].instance_id(), 5);
    // Every placed class is a class of the level (after the two empty ones,
    // which the class list skips), so every instance passes the spawn test
    // with its class's index and the natural size its scale word gives.
    ASSERT_EQ(level.spawn_records.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(level.spawn_records[i], (SpawnedInstance{i, 1024.0f})) << i;
    // The hero stands on the floor where the level places him.
    const auto [hx, hy, hz] = kSyntheticHeroStart;
    EXPECT_EQ(std::bit_cast<float>(level.moby_instances[0].u32(48)), hx);
    EXPECT_EQ(std::bit_cast<float>(level.moby_instances[0].u32(52)), hy);
    EXPECT_EQ(std::bit_cast<float>(level.moby_instances[0].u32(56)), hz);

    {
        LevelData unspawned = level;
        unspawned.spawn_records.clear();
        StartRig rig(std::move(unspawned));
        EXPECT_EQ(rig.frame(), "gameplay: no placed class-0 (Brannik) instance on this level: no game tick\n");
    }
    StartRig rig(std::move(level));
    EXPECT_EQ(rig.frame(), "");
    ASSERT_TRUE(rig.app.world().has_resource<Play>());
    EXPECT_EQ(rig.app.world().res<Play>().hero_moby, 0u);
    // The class templates hold each class's scale and class data.
    const auto& templates = *rig.app.world().res<Play>().class_templates;
    for (uint16_t id : {0, 500, 501, 502, 503, 504}) {
        ASSERT_TRUE(templates.contains(id)) << id;
        EXPECT_EQ(templates.at(id).spawn.scale.to_host(), 1.0f) << id;
        EXPECT_TRUE(templates.at(id).class_data) << id;
    }
    EXPECT_FALSE(templates.at(7).class_data) << "a class without a block has none";
    // The hero animation services play the sequences of the hero's class
    // record; an override finds those of its own class.
    const Play& play = rig.app.world().res<Play>();
    const LevelData& data = rig.app.world().res<LevelData>();
    ASSERT_TRUE(play.sequences.hero);
    EXPECT_EQ(play.sequences.hero->record, data.class_data.at(play.hero_class_slot));
    ASSERT_NE(class_sequence_set(play.sequences, 501), nullptr);
    EXPECT_EQ(class_sequence_set(play.sequences, 501)->pose, data.class_data.at(2).get());
    EXPECT_EQ(class_sequence_set(play.sequences, 7), nullptr);
}

TEST(LevelStart, TheSyntheticFolderRunsTheStartStepsInOrder) {
    SyntheticLevelSpec spec;
    spec.placed_mobys = placed_mobys_with_hero();
    spec.pvar_blocks = placed_moby_blocks();
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "level-start-steps";
    write_first_game_folder(root, {{1, spec}});
    auto loaded = load_level_now(root, 1);
    ASSERT_TRUE(loaded.ok()) << loaded.error().alternate();
    StartRig rig(std::move(loaded).value());
    auto steps = std::make_shared<GameplayStartSteps>(root);
    rig.app.world().insert_resource(LevelStartStepsSlot{steps});
    rig.frame();
    ASSERT_TRUE(rig.app.world().has_resource<Play>());
    EXPECT_EQ(steps->steps_run(),
              (std::vector<std::string>{"game state", "level entry", "ship record", "help log table", "level map",
                                        "address set", "level value", "reset blocks", "paths", "shared data",
                                        "trigger volumes", "level cameras", "joint lists", "group lists", "talk tables",
                                        "instance groups", "moby collision", "unported routines", "load pass",
                                        "scheduler-driven statics"}));
    const Play& play = rig.app.world().res<Play>();
    EXPECT_EQ(play.tick(), 1u) << "the load pass counts as one tick";
    ASSERT_TRUE(play.load_pass);
    // The summary, then the load pass's line, at the end of the start.
    const size_t summary = rig.out.find("gameplay: Brannik = instance 0 = moby 0 (class slot 0), ");
    ASSERT_NE(summary, std::string::npos) << rig.out;
    const size_t next = rig.out.find('\n', summary) + 1;
    EXPECT_EQ(rig.out.substr(next), load_pass_line(*play.load_pass)) << rig.out;
    EXPECT_TRUE(rig.out.substr(next).starts_with("gameplay: moby load pass: ")) << rig.out;
    // One item per dynamic slot of the table, the buffers sized for them.
    const game::MobyArray& mobys = play.game.tick.mobys;
    EXPECT_EQ(play.items.first_dynamic, mobys.first_dynamic);
    EXPECT_EQ(play.items.count, mobys.size() - mobys.first_dynamic);
    EXPECT_GE(play.items.count, 1u);
    EXPECT_EQ(play.items.skip, std::optional<uint64_t>(play.hero_moby));
    EXPECT_EQ(play.items.instance_bytes.size(), play.items.count * 208);
    EXPECT_EQ(play.items.joint_bytes.size(), play.items.count * play.items.joints_per_item * 64);
}

TEST(LevelStart, TheHelpLogTableTheMapAndTheTalkSlotsComeFromTheLevel) {
    SyntheticLevelSpec spec;
    spec.placed_mobys = placed_mobys_with_hero();
    spec.placed_mobys[1].talk_slot = 3;
    spec.pvar_blocks = placed_moby_blocks();
    spec.help_log_table = {7, 1, 9, 0xFFFF};
    spec.map_tables = true;
    spec.map_pictures = true;
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "level-start-tables";
    write_first_game_folder(root, {{1, spec}, {5, spec}});
    struct Case {
        const char* name;
        std::optional<uint8_t> second_map;  // none: no start state
        std::string map_line;
    };
    const Case cases[] = {
        {"no start state", std::nullopt, "gameplay: map loaded (file 5), 96 of 262144 pixels fogged\n"},
        // The saved map bytes start 0x5a: the block form, four 4 x 4 blocks.
        {"the second map", 1, "gameplay: map loaded (file 24), 64 of 262144 pixels fogged\n"},
        {"the first map", 0, "gameplay: map loaded (file 5), 64 of 262144 pixels fogged\n"},
    };
    for (const Case& c : cases) {
        auto loaded = load_level_now(root, 5);
        ASSERT_TRUE(loaded.ok()) << loaded.error().alternate();
        StartRig rig(std::move(loaded).value());
        World& w = rig.app.world();
        w.remove_resource<StartState>();
        if (c.second_map) {
            StartState start;
            start.progress.misc_bytes_4[2] = *c.second_map;
            start.progress.levels[5].area_3002[0] = 0x5a;
            w.insert_resource(std::move(start));
        }
        w.insert_resource(LevelStartStepsSlot{std::make_shared<GameplayStartSteps>(root)});
        const std::string err = rig.frame();
        ASSERT_TRUE(w.has_resource<Play>()) << c.name << err;
        // Level 5's tables lie 0x140 bytes past the reference addresses:
        // found through the code.
        EXPECT_EQ(*w.res<Play>().game.game.help_state.help_table, (std::vector<uint16_t>{7, 1, 9, 0xFFFF})) << c.name;
        EXPECT_NE(rig.out.find(c.map_line), std::string::npos) << c.name << rig.out;
        const game::MapState& map = w.res<Play>().game.game.map_state;
        EXPECT_EQ(map.level, 5u);
        ASSERT_TRUE(map.map_file);
        EXPECT_EQ((*map.map_file->bytes)[40], c.second_map == 1 ? 24 : 5) << c.name << ": the packed lump unpacked";
        EXPECT_EQ(map.alternate_map, c.second_map.value_or(0)) << c.name;
        // A save whose first byte is 0x5a (block form): its first block row.
        EXPECT_EQ(map.fog[0], c.second_map ? 0xf0 : 0) << c.name;
        const auto word = [](const auto& bytes, size_t at) {
            uint32_t v = 0;
            for (size_t k = 0; k < 4; ++k) v |= uint32_t{bytes[at + k]} << (8 * k);
            return v;
        };
        for (uint32_t level = 0; level < 19; ++level) {
            const auto s = synthetic_map_sources(level);
            const float xs = (s[4] - s[6]) / (s[0] - s[2]), ys = (s[5] - s[7]) / (s[1] - s[3]);
            const MapProjection p{s[4] - s[0] * xs, xs, s[5] - s[1] * ys, ys};
            EXPECT_EQ(word(*map.transforms, 16 * level), std::bit_cast<uint32_t>(p.x_offset)) << level;
            EXPECT_EQ(word(*map.transforms, 16 * level + 4), std::bit_cast<uint32_t>(p.x_scale)) << level;
            EXPECT_EQ(word(*map.transforms, 16 * level + 8), std::bit_cast<uint32_t>(p.y_offset)) << level;
            EXPECT_EQ(word(*map.transforms, 16 * level + 12), std::bit_cast<uint32_t>(p.y_scale)) << level;
            EXPECT_EQ(word(*map.colour_rules, 256 * level + 252), 0x1000 * level + 63) << level;
            EXPECT_EQ(map.views[level].scroll_x, int32_t(level)) << level;
            EXPECT_EQ(map.views[level].scroll_y, 0xab) << level;
        }
        // The one placed moby with a talk slot; the overlay holds no talk tables.
        EXPECT_NE(rig.out.find("interact: 1 talk slots (instance +0x74): [(1, 3)]\n"), std::string::npos) << rig.out;
        EXPECT_EQ(w.res<Play>().game.game.interaction_slots, (std::map<uint64_t, int32_t>{{1, 3}}));
        EXPECT_NE(err.find("interact: talk tables not found in the overlay: NPC talk disabled\n"), std::string::npos)
            << err;
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
