// The shadow plug-in: its switches and start line, the level's shadow state
// from the class blocks and the light section, and what it registers.
#include "qz-engine/src/shadows/shadow_render.hpp"

#include <gtest/gtest.h>

#include "core/src/switches.hpp"
#include "platform/src/camera.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/shadow_level.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

namespace ts = test_support;

// The switches as a case sets them, the process's snapshot put back after.
class ShadowSwitchScope {
public:
    // The snapshot is taken here, so a scope has to be constructed before the first set_switch it
    // is meant to undo.
    ShadowSwitchScope() : saved_(switch_values()) {}
    // Runs on every way out of the block, including the early return of a failed ASSERT, so
    // changed switches don't reach the next case or test.
    ~ShadowSwitchScope() { set_switch_values(saved_); }

private:
    SwitchValues saved_;
};

// Each row goes through read_shadow_switches and shadow_start_line together, so the text pins
// which source won: a readable QZ_SHADOWS first, then the settings key, then the default.
TEST(ShadowPlugin, SwitchesSettingsKeyAndStartLine) {
    struct Case {
        std::optional<std::string> shadows, debug, key;
        const char* line;
    };
    // Only "0" turns the switch off and only "off" turns the key off, both after trimming blanks:
    // " 0\t" is off, while "false" and "OFF" count as on. In the last row the lone byte 0xFF,
    // which is not valid UTF-8, is passed over as if unset, so the key decides.
    const Case cases[] = {
        {{}, {}, {}, "shadows: on (default)\n"},
        {"0", {}, {}, "shadows: off (QZ_SHADOWS)\n"},
        {" 0\t", {}, {}, "shadows: off (QZ_SHADOWS)\n"},
        {"false", {}, {}, "shadows: on (QZ_SHADOWS)\n"},
        {"1", {}, "off", "shadows: on (QZ_SHADOWS)\n"},
        {"0", {}, "on", "shadows: off (QZ_SHADOWS)\n"},
        {{}, {}, "off", "shadows: off (settings file)\n"},
        {{}, {}, " off ", "shadows: off (settings file)\n"},
        {{}, {}, "OFF", "shadows: on (settings file)\n"},
        {{}, {}, "on", "shadows: on (settings file)\n"},
        {{}, "1", {}, "shadows: on (default), QZ_SHADOW_DEBUG: count target shown\n"},
        {{}, " 1 ", {}, "shadows: on (default), QZ_SHADOW_DEBUG: count target shown\n"},
        {{}, "2", {}, "shadows: on (default)\n"},
        {"\xff", {}, "off", "shadows: off (settings file)\n"},
    };
    // One scope per row, inside the loop: the switches go back before the next row sets its own.
    for (const Case& c : cases) {
        ShadowSwitchScope scope;
        set_switch("QZ_SHADOWS", c.shadows);
        set_switch("QZ_SHADOW_DEBUG", c.debug);
        const ShadowSwitches s = read_shadow_switches(c.key);
        EXPECT_EQ(shadow_start_line(s), c.line) << c.shadows.value_or("-") << " / " << c.key.value_or("-");
        // An unset switch stops at the first operand, so the optional is not dereferenced when
        // empty. "2" gives false, as debug takes "1" alone, blanks aside.
        EXPECT_EQ(s.settings.debug, c.debug && (*c.debug == "1" || *c.debug == " 1 "));
    }
}

// Builds a level whose light section has a 16-byte head (the count, then 12 zero bytes) and one
// record of 16 floats, 64 bytes, per light. Floats 4 to 6 of record r are r + 1, 0 and -1, so each
// light can be told apart: record 2 reads back as {3, 0, -1, 0}.
LevelData shadow_level_data(size_t lights) {
    LevelData level;
    formats::world_test::ByteWriter w;
    w.i32(int32_t(lights)).zeros(12);
    for (size_t r = 0; r < lights; ++r)
        for (int i = 0; i < 16; ++i) w.f32(i == 4 ? float(r + 1) : i == 6 ? -1.0f : 0.0f);
    level.gameplay = formats::world_test::gameplay_file({{4, w.bytes}});
    // Listed in descending order so that a class's index differs from its rank by id: 12 sits at
    // index 1 and 11 at index 2, which the class_slots check relies on.
    for (int32_t id : {13, 12, 11}) {
        formats::LevelMobyClass c;
        c.class_id = id;
        level.mobys.classes.push_back(c);
    }
    return level;
}

TEST(ShadowPlugin, LevelShadowStateFromTheClassBlocksAndLights) {
    const LevelData level = shadow_level_data(3);
    const ShadowLevelLoad load = shadow_game_for_level(level, ts::shadow_fixture_core());
    EXPECT_EQ(load.out, "shadows: 2 classes with a shadow block\n");
    EXPECT_EQ(load.err, "");
    const ShadowGame& g = load.game;
    // The load alone leaves the per-tick state at its start values; nothing has ticked yet.
    EXPECT_EQ(g.stamp_valid, 0u);
    EXPECT_EQ(g.angle, 0.0f);
    EXPECT_EQ(g.directions, (std::array<ShadowDirection, 4>{}));
    // The table has 16 entries whatever the level's count; with 3 lights, entries 3 and up stay at
    // their default.
    ASSERT_EQ(g.level_lights.size(), 16u);
    EXPECT_EQ(g.level_lights[0], (ShadowDirection{1, 0, -1, 0})) << "the record's first direction";
    EXPECT_EQ(g.level_lights[2], (ShadowDirection{3, 0, -1, 0}));
    EXPECT_EQ(g.level_lights[3], (ShadowDirection{})) << "past the level's count";
    ASSERT_EQ(g.class_shadows.size(), 2u);
    const auto& sphere = *g.class_shadows.at(ts::kShadowSphereClass);
    ASSERT_EQ(sphere.size(), 1u);
    EXPECT_FALSE(sphere[0].capsule());
    EXPECT_EQ(sphere[0].segments_a, 8);
    const auto& capsules = *g.class_shadows.at(ts::kShadowCapsuleClass);
    ASSERT_EQ(capsules.size(), 2u);
    EXPECT_TRUE(capsules[1].capsule()) << "the last record is a capsule too";
    // The segment count is signed and the load keeps the sign.
    EXPECT_EQ(capsules[1].segments_a, -64);
    // Maps a class id to its index in the level's class list. Class 13 is in that list but has no
    // shadow block, so it gets no entry.
    EXPECT_EQ(g.class_slots, (std::map<uint16_t, uint64_t>{{11, 2}, {12, 1}}));
}

TEST(ShadowPlugin, UnreadBlocksAndLongPrimitives) {
    // A damaged block: no shadows, the lights kept.
    gameplay::LevelCore core = ts::shadow_core_of({ts::shadow_class_block(
        {ts::shadow_sphere_record(0, 8, {0, 0, 0, 1}, false)})});  // no last record
    ShadowLevelLoad load = shadow_game_for_level(shadow_level_data(1), core);
    EXPECT_EQ(load.out, "");
    // rfind with start 0 and result 0 is a starts-with test. Together with the ends_with below it
    // leaves the reader's own reason, between the brackets, unpinned.
    EXPECT_EQ(load.err.rfind("shadows: shadow blocks not read (moby class 11 shadow: ", 0), 0u) << load.err;
    EXPECT_TRUE(load.err.ends_with("): no shadows\n")) << load.err;
    EXPECT_TRUE(load.game.class_shadows.empty());
    EXPECT_EQ(load.game.level_lights.size(), 16u);
    // A core that does not read, and lights that do not read.
    load = shadow_game_for_level(LevelData{}, Res<gameplay::LevelCore>(Err{Error("decompressing core_data")}));
    // The empty LevelData has no light section to read either, yet the whole text is this one
    // line: missing lights leave the table empty without a message.
    EXPECT_EQ(load.err, "shadows: shadow blocks not read (decompressing core_data): no shadows\n");
    EXPECT_TRUE(load.game.level_lights.empty());
    // Over 1024 segments: kept, warned once per class.
    core = ts::shadow_core_of(
        {ts::shadow_class_block({ts::shadow_sphere_record(0, 8, {0, 0, 0, 1}, false),
                                 ts::shadow_capsule_record(0, 1, 4, 2000, {}, {}, false),
                                 ts::shadow_sphere_record(0, 1025, {0, 0, 0, 1}, true)}),
         ts::shadow_class_block({ts::shadow_sphere_record(0, 1024, {0, 0, 0, 1}, true)})});
    load = shadow_game_for_level(LevelData{}, core);
    EXPECT_EQ(load.out, "shadows: 2 classes with a shadow block\n");
    // Class 11 has two primitives over the limit, 2000 and 1025 segments, and only the first is
    // named. The second class, at exactly 1024, gets no warning, so the limit itself is allowed.
    EXPECT_EQ(load.err, "shadows: class 11 primitive 1: 2000 segments: not drawn\n");
    // The warning drops nothing from the state: all three primitives are still there, the long
    // ones included.
    EXPECT_EQ(load.game.class_shadows.at(11)->size(), 3u);
    // A capsule whose end A is at the limit and end B past it names B's count.
    core = ts::shadow_core_of({ts::shadow_class_block({ts::shadow_capsule_record(0, 1, 1024, 1025, {}, {}, true)})});
    load = shadow_game_for_level(LevelData{}, core);
    EXPECT_EQ(load.err, "shadows: class 11 primitive 0: 1025 segments: not drawn\n");
}

// Class 0 (the hero's) is a class like any other; a negative class id has
// no class to belong to.
TEST(ShadowPlugin, TheHerosClassZeroKeepsItsBlock) {
    gameplay::LevelCore core = ts::shadow_core_of(
        {ts::shadow_class_block({ts::shadow_sphere_record(0, 8, {0, 0, 0, 1}, true)}),
         ts::shadow_class_block({ts::shadow_sphere_record(0, 8, {0, 0, 0, 1}, true)})});
    // Bytes 4 to 7 of a class record hold its id, overwritten here in place of the helper's own:
    // all zero gives 0, all 0xFF gives -1.
    std::fill_n(core.header.moby_classes.at(0).bytes.begin() + 4, 4, uint8_t{0});
    std::fill_n(core.header.moby_classes.at(1).bytes.begin() + 4, 4, uint8_t{0xFF});
    const ShadowLevelLoad load = shadow_game_for_level(LevelData{}, core);
    EXPECT_EQ(load.err, "");
    EXPECT_EQ(load.out, "shadows: 2 classes with a shadow block\n");
    ASSERT_EQ(load.game.class_shadows.size(), 1u);
    EXPECT_EQ(load.game.class_shadows.count(0), 1u);
}

// A class id keeps its block exactly when it fits 16 bits: 0 and 65535 do,
// 65536 and -1 do not (all four are counted in the line).
TEST(ShadowPlugin, ClassIdsAtTheEndsOfSixteenBits) {
    const std::vector<uint8_t> block = ts::shadow_class_block({ts::shadow_sphere_record(0, 8, {0, 0, 0, 1}, true)});
    gameplay::LevelCore core = ts::shadow_core_of({block, block, block, block});
    const uint32_t ids[] = {0, 0xFFFF, 0x10000, 0xFFFFFFFF};
    // Writes the id low byte first: 0x10000 becomes 00 00 01 00.
    for (size_t k = 0; k < 4; ++k)
        for (size_t b = 0; b < 4; ++b) core.header.moby_classes.at(k).bytes.at(4 + b) = uint8_t(ids[k] >> (8 * b));
    const ShadowLevelLoad load = shadow_game_for_level(LevelData{}, core);
    EXPECT_EQ(load.err, "");
    EXPECT_EQ(load.out, "shadows: 4 classes with a shadow block\n");
    std::vector<uint16_t> kept;
    for (const auto& [id, defs] : load.game.class_shadows) kept.push_back(id);
    EXPECT_EQ(kept, (std::vector<uint16_t>{0, 0xFFFF}));
}

// Without level data the level-start step says so and still inserts an
// empty shadow state (no classes cast).
TEST(ShadowPlugin, WithoutLevelDataTheStepSaysSoAndCastsNothing) {
    platform::World world;
    // Both streams are captured before the call, as the step prints its lines itself instead of
    // returning them like shadow_game_for_level.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    load_shadow_classes(world);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shadows: shadow blocks not read (no level data): no shadows\n");
    const ShadowGame* g = world.resource<ShadowGame>();
    // Has to be an ASSERT: the lines below dereference the pointer.
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->class_shadows.empty());
    EXPECT_EQ(g->stamp_valid, 0);
}

TEST(ShadowPlugin, RegistersItsSystemsAndTagsTheFlyCamera) {
    ShadowSwitchScope scope;
    // The switches must be set before add_plugin, since the settings are checked right after it
    // with no tick run in between.
    set_switch("QZ_SHADOWS", "0");
    set_switch("QZ_SHADOW_DEBUG", "1");
    set_switch("QZ_PLAY", "0");
    platform::App app;
    app.add_plugin<ShadowPlugin>();
    const ShadowSettings* s = app.world().resource<ShadowSettings>();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->enabled);
    EXPECT_TRUE(s->debug);
    // Switched off, the plug-in still inserts its volumes and the renderer's pass, so code that
    // looks them up finds them either way.
    EXPECT_NE(app.world().resource<ShadowVolumes>(), nullptr);
    EXPECT_NE(app.world().resource<platform::ShadowVolumePass>(), nullptr);
    const platform::Entity fly = app.world().spawn();
    app.world().insert(fly, platform::Camera3d{});
    app.world().insert(fly, FlyCam{});
    // A camera without FlyCam, to show that Camera3d alone does not earn the tag.
    const platform::Entity other = app.world().spawn();
    app.world().insert(other, platform::Camera3d{});
    tag_shadow_cameras(app.world());
    EXPECT_TRUE(app.world().has<ShadowCamera>(fly));
    EXPECT_FALSE(app.world().has<ShadowCamera>(other));
}

TEST(ShadowPlugin, PrepareHandsTheVolumesToTheRenderer) {
    platform::World w;
    w.insert_resource(platform::ShadowVolumePass{});
    ShadowVolumes v;
    v.vertices = std::make_shared<const ShadowVertexList>(ShadowVertexList{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    v.debug = true;
    w.insert_resource(v);
    prepare_shadow_gpu(w);
    const auto& pass = *w.resource<platform::ShadowVolumePass>();
    // Compares shared pointers, not contents: the pass must hold the very same vertex list, not a
    // copy of it.
    EXPECT_EQ(pass.vertices, v.vertices);
    EXPECT_TRUE(pass.debug);
    // With the volumes gone the next prepare has to clear the pass, or it would go on holding the
    // last list.
    w.remove_resource<ShadowVolumes>();
    prepare_shadow_gpu(w);
    EXPECT_EQ(w.resource<platform::ShadowVolumePass>()->vertices, nullptr);
}

}  // namespace
}  // namespace qz::engine
