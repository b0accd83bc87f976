/*
 * Builds the plug-in into fresh apps under chosen values of QZ_PLAY, QZ_PLAY_SCRIPT and
 * QZ_PLAY_FLY, then checks the resources, printed text and system order that the build leaves
 * behind. The variables are read during the build, so a test holds the result of play_env in a
 * local before it builds. build_into captures standard output around the build, which lets a test
 * compare the whole start text. Tests that read a schedule's full order or run the unload schedule
 * call finish on the app first.
 */
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/src/text_format.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/particle_render/particle_plugin.hpp"
#include "qz-engine/src/world/game_play_link.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;
using test_support::ScopedEnv;
using Opt = std::optional<std::string>;

// Passes all three variables on in every call, with an empty optional for one the test leaves out,
// so a test states its complete play environment and does not depend on the shell that runs it.
// The result has to live in a named local for as long as the variables are needed.
ScopedEnv play_env(Opt play = {}, Opt script = {}, Opt fly = {}) {
    return ScopedEnv({{"QZ_PLAY", play}, {"QZ_PLAY_SCRIPT", script}, {"QZ_PLAY_FLY", fly}});
}

// Builds the plug-in into a fresh app and returns what it printed.
std::string build_into(App& app, std::optional<StartProgress> start = {}) {
    // The capture opens before the plug-in is constructed and closes after build, so text from
    // either step is in the result.
    testing::internal::CaptureStdout();
    GameplayPlugin plugin(std::move(start));
    plugin.build(app);
    return testing::internal::GetCapturedStdout();
}

// A missing name records a failure but does not stop the test, and the result is then
// order.size(), past every real index. With 5 systems a missing one yields 5, so a later "x before
// missing" check would pass by itself; the EXPECT_NE here is what fails the test.
size_t index_of(const std::vector<std::string>& order, std::string_view name) {
    const auto it = std::find(order.begin(), order.end(), name);
    EXPECT_NE(it, order.end()) << name;
    return size_t(it - order.begin());
}

// One plug-in object is built into two apps. The first build moves the start state out of the
// plug-in, so the second world gets neither StartState nor HeroStatus.
TEST(GameplayPlugin, CarriesTheStartStateIntoTheWorldOnce) {
    auto env = play_env();
    StartProgress start;
    start.state.step_counter = 7;
    start.status.hit_points = 4;
    GameplayPlugin plugin(start);
    App first;
    // One capture spans both builds and its text is dropped; it just keeps the start output out of
    // the test log.
    testing::internal::CaptureStdout();
    plugin.build(first);
    App second;
    plugin.build(second);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first.world().has_resource<StartState>());
    ASSERT_TRUE(first.world().has_resource<HeroStatus>());
    EXPECT_EQ(first.world().res<StartState>().step_counter, 7u);
    EXPECT_EQ(first.world().res<HeroStatus>().hit_points, 4);
    EXPECT_FALSE(second.world().has_resource<StartState>()) << "the first build took the start state";
    EXPECT_FALSE(second.world().has_resource<HeroStatus>());
}

// The value is compared after the blanks around it are dropped, and it has to be exactly "0": " 0
// " turns play mode off, while "00", "false" and an empty value leave it on, as does an unset
// variable.
TEST(GameplayPlugin, OnlyALoneZeroTurnsPlayModeOff) {
    struct Case {
        Opt play;
        bool on;
    };
    const std::vector<Case> cases = {{{}, true}, {"0", false}, {" 0 ", false}, {"00", true},
                                     {"false", true}, {"1", true}, {"", true}};
    for (const Case& c : cases) {
        auto env = play_env(c.play);
        App app;
        const std::string out = build_into(app, StartProgress{});
        const std::string label = c.play.value_or("(unset)");
        // The start state is checked outside the on/off column because fly-camera-only runs
        // receive it too.
        EXPECT_TRUE(app.world().has_resource<StartState>()) << label << ": the start state comes in either way";
        EXPECT_EQ(app.world().has_resource<TickBudget>(), c.on) << label;
        EXPECT_EQ(app.world().has_resource<game::PadFrame>(), c.on) << label;
        EXPECT_EQ(app.world().has_resource<PadScript>(), c.on) << label;
        EXPECT_EQ(app.world().has_resource<GameCameraActive>(), c.on) << label;
        // The find result is a pointer that is tested before use, so an app without a PreUpdate
        // schedule counts the same as one whose schedule lacks the system.
        Schedule* pre = app.world().schedules().find(schedule::PreUpdate);
        EXPECT_EQ(pre && pre->contains("level_start_system"), c.on) << label;
        if (!c.on) {
            // The whole output is compared, which also shows that the play controls are not
            // printed when play mode is off.
            EXPECT_EQ(out, "gameplay: QZ_PLAY=0: fly camera only, no game tick\n") << label;
        } else {
            EXPECT_EQ(out, std::string(kPlayControlsHelp) + "\n") << label;
        }
    }
}

TEST(GameplayPlugin, PrintsTheEightLinesOfPlayControls) {
    const std::string help = kPlayControlsHelp;
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits at each newline. The text after the last newline is not reached by the loop and is
    // pushed afterwards, so 7 newlines give 8 lines.
    for (size_t at; (at = help.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(help.substr(start, at - start));
    lines.push_back(help.substr(start));
    ASSERT_EQ(lines.size(), 8u);
    // 26 is the column where the text starts: "play controls (PS2 pad):" is 24 characters plus 2
    // spaces, and "engine keys:" is 12 plus 14.
    const std::string indent(26, ' ');
    for (size_t i : {1, 2, 3, 4, 6, 7}) {
        EXPECT_EQ(lines[i].substr(0, 26), indent) << i;
        EXPECT_NE(lines[i][26], ' ') << i;
    }
    EXPECT_EQ(lines[0], "play controls (PS2 pad):  left stick = WASD / arrow keys (Shift: half stick = walk) | "
                        "X = Space | [] = J | O = K | /\\ = L");
    // The start output names no developer's scratch files.
    EXPECT_EQ(lines[7], indent + "F9 = dump the hero and the mobys near him | F10 = the respawn state | N = noclip "
                                 "(dev builds)");
    // 40 characters cover the 26 columns of heading and padding and the first 14 of the text.
    EXPECT_EQ(lines[5].substr(0, 40), "engine keys:              Tab = fly came");
    EXPECT_EQ(lines[3], indent + "gamepad: sticks, South = X, East = O, West = [], North = /\\, bumpers L1/R1, "
                                 "triggers L2/R2,");
    // The build adds the final newline when it prints, so one in the constant would give an empty
    // line in the start output.
    EXPECT_NE(help.back(), '\n');
}

// The bool in each pair is the state of the game camera, the opposite of the fly camera: "1", with
// or without blanks around it, gives false, and every other value listed gives true.
TEST(GameplayPlugin, TheFlyCameraStartsActiveOnlyForOne) {
    const std::vector<std::pair<Opt, bool>> cases = {{{}, true}, {"1", false}, {" 1 ", false}, {"yes", true},
                                                     {"2", true}, {"0", true}};
    for (const auto& [fly, game_camera] : cases) {
        auto env = play_env({}, {}, fly);
        App app;
        build_into(app);
        EXPECT_EQ(app.world().res<GameCameraActive>().active, game_camera) << fly.value_or("(unset)");
    }
}

// Empty pieces between commas are skipped, so this script holds one step. The announced range runs
// from tick 0 to the last scripted tick, here 0..=3, although the step itself covers tick 3 alone.
TEST(GameplayPlugin, AScriptDrivesThePadAndIsAnnounced) {
    auto env = play_env({}, ",,3:press x,,");
    App app;
    const std::string out = build_into(app);
    EXPECT_EQ(out, std::string(kPlayControlsHelp) +
                       "\ngameplay: QZ_PLAY_SCRIPT drives the pad for ticks 0..=3  (keyboard and gamepad ignored)\n");
    const PadScript& script = app.world().res<PadScript>();
    ASSERT_TRUE(script.steps);
    EXPECT_EQ(script.steps->size(), 1u);
    EXPECT_FALSE(malformed_play_script());

    // Set while the earlier environment is still in scope. Locals are destroyed in reverse order,
    // so this one is undone before the outer one.
    auto none = play_env();
    App app3;
    build_into(app3);
    EXPECT_FALSE(app3.world().res<PadScript>().steps) << "no switch, no script";
}

TEST(GameplayPlugin, AMalformedScriptEndsTheStart) {
    auto env = play_env({}, "10-5:press x");
    EXPECT_EQ(malformed_play_script(), "QZ_PLAY_SCRIPT: 10-5:press x: empty range");
    // The block runs in a child process, so ending the start does not end the test run. The
    // expected text is matched as a regular expression against the child's standard error, and
    // this message has no character that needs escaping.
    EXPECT_DEATH(
        {
            App app;
            GameplayPlugin plugin;
            plugin.build(app);
        },
        "QZ_PLAY_SCRIPT: 10-5:press x: empty range");
    // The first button, x, is accepted in lower case; the message quotes the whole piece but names
    // just the button that failed.
    auto unknown = play_env({}, "1:press x+jump");
    EXPECT_EQ(malformed_play_script(), "QZ_PLAY_SCRIPT: 1:press x+jump: unknown button jump (buttons: L2, R2, L1, R1, "
                                       "TRIANGLE, CIRCLE, O, CROSS, X, SQUARE, SELECT, L3, R3, START, UP, RIGHT, "
                                       "DOWN, LEFT)");
    // A script that is no text, or holds no step, would leave the pad at rest
    // for the whole run: it ends the start as well.
    const std::vector<std::pair<std::string, std::string>> unusable = {
        {"3:press x\xff", "QZ_PLAY_SCRIPT: \"3:press x\\xff\" is not UTF-8 text"},
        {"", "QZ_PLAY_SCRIPT: \"\" holds no steps (expected range:action pieces, e.g. 0-59:stick 0 -127)"},
        {" , ,", "QZ_PLAY_SCRIPT: \" , ,\" holds no steps (expected range:action pieces, e.g. 0-59:stick 0 -127)"},
    };
    // A variable set to an empty string is an error here, unlike an unset one, which starts
    // without a script. The byte 0xff is quoted as the four characters \xff, so the message itself
    // stays readable text.
    for (const auto& [script, message] : unusable) {
        auto scoped = play_env({}, script);
        EXPECT_EQ(malformed_play_script(), message) << debug_str(script);
    }
}

TEST(GameplayPlugin, SchedulesTheGameplaySystemsInTheirOrder) {
    auto env = play_env();
    App app;
    // Brings particle_sim_step into the fixed schedule, so that the gameplay tick can be compared
    // with it.
    app.add_plugin<qz::engine::ParticlePlugin>();
    build_into(app);
    app.configure_set(schedule::FixedUpdate, make_set(MenuFrameSet));
    // An empty system gives MenuFrameSet a member whose place shows up in the order.
    app.add_system(schedule::FixedUpdate, make_system("menu_frame_probe", [](World&) {}).in_set(MenuFrameSet));
    // The moby renderer's level-of-detail pass, which the hero's meshes come
    // before and the visibility feedback after.
    app.add_system(schedule::PostUpdate, make_system(kUpdateMobyLod, [](World&) {}));
    // The orders are read after finish, when the plug-ins and the systems added here are all in
    // place.
    app.finish();
    Schedules& schedules = app.world().schedules();
    const auto pre = schedules.find(schedule::PreUpdate)->order();
    const size_t input = index_of(pre, "input_system");
    const size_t start = index_of(pre, "level_start_system");
    const size_t pad = index_of(pre, "input_map_system");
    const size_t budget = index_of(pre, "tick_budget_system");
    const size_t keys = index_of(pre, "engine_keys_system");
    EXPECT_LT(input, start);
    EXPECT_LT(start, pad);
    EXPECT_LT(pad, budget);
    EXPECT_LT(budget, keys);
    const auto fixed = schedules.find(schedule::FixedUpdate)->order();
    EXPECT_LT(index_of(fixed, "gameplay_tick_system"), index_of(fixed, "particle_sim_step"));
    EXPECT_LT(index_of(fixed, "gameplay_tick_system"), index_of(fixed, "tick_count_system"));
    EXPECT_LT(index_of(fixed, "menu_frame_probe"), index_of(fixed, "tick_count_system"));

    const auto post = schedules.find(schedule::PostUpdate)->order();
    const size_t propagate = index_of(post, "visibility_propagate_system");
    const size_t mesh = index_of(post, "hero_mesh_system");
    // Looked up by its literal name although it was added through kUpdateMobyLod, so this also
    // fixes the text of that constant.
    const size_t lod = index_of(post, "update_moby_lod");
    EXPECT_LT(mesh, propagate);
    EXPECT_LT(mesh, lod);
    EXPECT_LT(index_of(post, "hero_hidden_sync_system"), propagate);
    EXPECT_GT(index_of(post, "moby_visible_feedback_system"), lod);
    EXPECT_GT(index_of(post, "moby_visible_feedback_system"), mesh);
    const auto update = schedules.find(schedule::Update)->order();
    // The indices are dropped on purpose: the lookup alone fails the test when the system is
    // missing, and no order is required of these two.
    index_of(update, "moby_dump_system");
    index_of(update, "respawn_probe_system");
}

TEST(GameplayPlugin, LeavingALevelTakesThePlayStateAndTheBudget) {
    auto env = play_env();
    App app;
    build_into(app);
    World& w = app.world();
    // The level's resources are put in by hand, so no level has to be started before the unload
    // schedule runs.
    w.insert_resource(Play{});
    w.insert_resource(AmmoTable{});
    w.insert_resource(HeldWeapon{});
    w.insert_resource(PlayView{});
    // A count other than 0 makes the reset visible. The budget resource itself survives the
    // unload, and its count goes from 2 to 0.
    w.insert_resource(TickBudget{2});
    w.insert_resource(MenuMode{});
    app.finish();
    w.run_schedule(level_schedule::LevelUnload);
    EXPECT_FALSE(w.has_resource<Play>());
    EXPECT_FALSE(w.has_resource<AmmoTable>());
    EXPECT_FALSE(w.has_resource<HeldWeapon>());
    EXPECT_FALSE(w.has_resource<PlayView>());
    EXPECT_EQ(w.res<TickBudget>().count, 0u);
    EXPECT_TRUE(w.has_resource<MenuMode>()) << "only the level's own resources go";
}

// The star sky and the world lights reach the level's play state through the
// link the plug-in installs: none before the level starts, the level's own
// after (the write marks it changed, the read does not).
TEST(GameplayPlugin, LinksTheWorldToTheLevelsPlayState) {
    auto env = play_env();
    App app;
    build_into(app);
    World& w = app.world();
    EXPECT_EQ(linked_game_play(w), nullptr);
    EXPECT_EQ(linked_game_play_mut(w), nullptr);
    Play play;
    play.game.tick.seed = 77;
    w.insert_resource(std::move(play));
    ASSERT_NE(linked_game_play(w), nullptr);
    // Addresses are compared, not values: the link has to point into the Play resource itself,
    // since a write to a copy would be lost.
    EXPECT_EQ(linked_game_play(w), &w.res<Play>().game);
    EXPECT_EQ(linked_game_play_mut(w), &w.res<Play>().game);
    EXPECT_EQ(linked_game_play(w)->tick.seed, 77u);
    // Without play mode there is no link.
    auto off = play_env("0");
    // Play is present in this world as well, so the null result comes from the build with
    // QZ_PLAY=0 having installed no link.
    App fly;
    build_into(fly);
    fly.world().insert_resource(Play{});
    EXPECT_EQ(linked_game_play(fly.world()), nullptr);
}

}  // namespace
}  // namespace qz::engine::gameplay
