// The second game's play mode in the world: the camera toggle, the pad
// script switch, and the play tick's start-up, pad choice, trace and
// hand-over over a small level with a class-0 instance.
#include "qz-engine/src/kep2/kep2_play_plugin.hpp"

#include <SDL2/SDL_scancode.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/kep2/front_end_plugin.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game2/tests/support/kep2_collision_world.hpp"
#include "qz-game2/tests/support/recording_kep2_hero_step.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine::kep2 {
namespace {

using test_support::ScopedEnv;

// Stores the float's bit pattern at a byte offset in the raw record, in the host's byte order. The
// offset is not checked, so at + 4 must stay inside the record's bytes.
void kep2_play_put_f32(formats::MobyInstanceRecord& r, size_t at, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    std::memcpy(r.bytes.data() + at, &bits, 4);
}

// A level with an instance of class 5 first and the hero (class 0) at
// (20, 20, 40) turned 0.75 second, class 0 at class slot 1 (its class data
// not read, as on a second-game level), and the test collision world when
// `collision`.
LevelData kep2_play_level(bool collision, bool hero = true) {
    // Instances and classes are listed in the same order, class 5 then class 0, so the hero has
    // instance index 1 and class index 1. The tests below expect both numbers, and an index
    // wrongly left at 0 would show.
    LevelData level;
    formats::MobyInstanceRecord other;
    other.bytes[moby_instance::kClassId] = 5;
    level.moby_instances.push_back(other);
    if (hero) {
        // The class id is not written for the hero: a fresh record already reads as class 0, which
        // is what the start-up search looks for.
        formats::MobyInstanceRecord h;
        kep2_play_put_f32(h, moby_instance::kPosition, 20.0f);
        kep2_play_put_f32(h, moby_instance::kPosition + 4, 20.0f);
        kep2_play_put_f32(h, moby_instance::kPosition + 8, game2::test::kKep2FloorZ);
        // The third rotation component is the turn about the vertical axis, which the start-up
        // line prints as yaw 0.75.
        kep2_play_put_f32(h, moby_instance::kRotation + 8, 0.75f);
        level.moby_instances.push_back(h);
    }
    // The class table is filled even when hero is false, so a level can have the class-0 record
    // and still no instance of it. The first idle case depends on that.
    formats::LevelMobyClass c5, c0;
    c5.class_id = 5;
    c0.class_id = 0;
    level.mobys.classes = {c5, c0};
    if (collision) level.collision = game2::test::kep2_collision_world().level;
    return level;
}

// A world holding what kep2_tick reads, plus a recording hero step that the rig and the world
// share. Because both hold the same object, a test can read through step->calls what the tick
// asked of the hero.
struct Kep2PlayWorld {
    platform::World w;
    std::shared_ptr<game2::test::RecordingKep2HeroStep> step;
    // By default the camera is in Play and there is no script, so the pad in the world drives the
    // hero. A test that wants another pad or hero step inserts it again afterwards, which replaces
    // the one put in here.
    explicit Kep2PlayWorld(LevelData level, Kep2CameraMode::Mode mode = Kep2CameraMode::Play,
                           std::optional<std::vector<gameplay::PadScriptStep>> script = std::nullopt) {
        w.insert_resource(std::move(level));
        w.insert_resource(game::PadFrame{});
        w.insert_resource(Kep2PadScript{std::move(script)});
        w.insert_resource(Kep2CameraMode{mode});
        // The recorder gets no collision world of its own. Whether a running tick happens at all
        // depends on the collision in the level, not on this pointer.
        const game::CollisionWorld* world = nullptr;
        step = std::make_shared<game2::test::RecordingKep2HeroStep>(world);
        w.insert_resource(Kep2HeroStepSlot{step});
    }
    // One frame of the play mode. What the tick queued is applied before the test looks at the
    // world, so each check sees the finished result of that tick.
    void tick() {
        kep2_tick(w);
        w.apply_commands();
    }
};

// Each case runs the toggle once on a fresh world and checks the printed line, the new mode and
// the flag that says whether the game camera is active. Without a mode resource the system must do
// nothing, not even create one.
TEST(Kep2PlayPlugin, CameraToggle) {
    struct Case {
        const char* what;
        bool tab, has_mode;
        Kep2CameraMode::Mode from;
        std::string printed;
        Kep2CameraMode::Mode to;
    };
    const Case cases[] = {
        {"Tab in Fly", true, true, Kep2CameraMode::Fly, "kep2: camera: Play\n", Kep2CameraMode::Play},
        {"Tab in Play", true, true, Kep2CameraMode::Play, "kep2: camera: Fly\n", Kep2CameraMode::Fly},
        {"no Tab", false, true, Kep2CameraMode::Fly, "", Kep2CameraMode::Fly},
        {"no mode", true, false, Kep2CameraMode::Play, "", Kep2CameraMode::Play},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::World w;
        platform::Keyboard kb;
        if (c.tab) kb.keys.press(SDL_SCANCODE_TAB);
        // W is down in every case, so the no-Tab case shows that another key does not switch the
        // camera.
        kb.keys.press(SDL_SCANCODE_W);
        w.insert_resource(kb);
        if (c.has_mode) w.insert_resource(Kep2CameraMode{c.from});
        testing::internal::CaptureStdout();
        kep2_camera_toggle_system(w);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // There is no mode to read here, so the checks further down are skipped; the lookups there
        // need the resource to exist.
        if (!c.has_mode) {
            EXPECT_FALSE(w.has_resource<Kep2CameraMode>());
            EXPECT_FALSE(w.has_resource<GameCameraActive>());
            continue;
        }
        EXPECT_EQ(w.res<Kep2CameraMode>().mode, c.to);
        // The active flag is only looked up after a switch. It must agree with the new mode: true
        // for Play, false for Fly.
        if (c.tab) {
            EXPECT_EQ(w.res<GameCameraActive>().active, c.to == Kep2CameraMode::Play);
        }
    }
}

// The parser returns either a pad script or an error text. Inside the script, steps is optional,
// and the difference matters: no value means the real pad is used, while an empty list is a script
// that presses nothing.
TEST(Kep2PlayPlugin, ScriptSwitch) {
    struct Case {
        const char* what;
        std::optional<std::string> value;
        bool error;
        // No value here expects steps to be unset; 0 expects a list that is present but empty. So
        // a blank variable counts as no script, but " , ,  " counts as a script with zero steps.
        std::optional<size_t> steps;
    };
    const Case cases[] = {
        {"unset", std::nullopt, false, std::nullopt},
        {"blank", "   ", false, std::nullopt},
        {"only commas and blanks", " , ,  ", false, 0},
        {"two pieces", "0-119:stick 0 -1,60:press x", false, 2},
        {"a bad piece", "0-119:wobble", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env{{"QZ_PLAY_SCRIPT", c.value}};
        const auto got = kep2_pad_script_from_env();
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<std::string>(got));
            // Searching backwards from position 0 can only match at the start, so this asks that
            // the message begins with the variable's name.
            EXPECT_EQ(std::get<std::string>(got).rfind("QZ_PLAY_SCRIPT: ", 0), 0u);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Kep2PadScript>(got));
        const auto& steps = std::get<Kep2PadScript>(got).steps;
        EXPECT_EQ(steps.has_value(), c.steps.has_value());
        // If only one side has a value, the check above has already failed, and this guard keeps
        // the test from reading an empty optional.
        if (steps && c.steps) {
            EXPECT_EQ(steps->size(), *c.steps);
        }
    }
}

// The first tick only finds the hero, makes the play state and publishes a view; hero steps begin
// with the second. After one start tick and two running ticks the counter is 2, while the trace
// lines are numbered 0 and 1, the count before each step.
TEST(Kep2PlayPlugin, StartUpThenRunningTicks) {
    // The trace switch must be set before the first tick, because the play state made there
    // carries it, as the check of s0.trace shows.
    ScopedEnv env{{"QZ_PLAY_TRACE", "1"}};
    Kep2PlayWorld rig(kep2_play_level(true));
    testing::internal::CaptureStdout();
    rig.tick();
    const std::string start = testing::internal::GetCapturedStdout();
    EXPECT_EQ(start, "kep2: Brannik at (20.0, 20.0, 40.0), yaw 0.75: game tick on\n");
    ASSERT_TRUE(rig.w.has_resource<game2::Kep2PlayState>());
    ASSERT_TRUE(rig.w.has_resource<gameplay::PlayView>());
    // This reference is used only until the next tick; the state is looked up again after the
    // running ticks.
    const game2::Kep2PlayState& s0 = rig.w.res<game2::Kep2PlayState>();
    EXPECT_EQ(s0.tick, 0u);
    EXPECT_EQ(s0.hero_instance_index, 1u);
    EXPECT_EQ(s0.hero_class_index, 1u);
    EXPECT_EQ(s0.trace, 1);
    EXPECT_TRUE(rig.step->calls.empty()) << "the hero does not move in the start tick";
    EXPECT_EQ(rig.w.res<gameplay::PlayView>().view, game2::kep2_camera_view(s0.camera));
    EXPECT_EQ(rig.w.res<gameplay::PlayView>().value_a, 0.63f);
    EXPECT_EQ(rig.w.res<gameplay::PlayView>().value_b, 745472.0f);

    // Replaces the neutral pad with one holding Cross. It comes after the start tick, so the first
    // recorded step is also the first to see it.
    rig.w.insert_resource(game::pad_frame_press(game::PadFrame{}, game::pad::kCross));
    testing::internal::CaptureStdout();
    rig.tick();
    rig.tick();
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace.rfind("kep2 tick 0: state 0x0/0 pos (20.00, 20.00, 40.00) vel (0.000, 0.000, 0.000) ", 0), 0u)
        << trace;
    EXPECT_NE(trace.find("\nkep2 tick 1: state 0x0/0 "), std::string::npos) << trace;
    // Three ticks in total but two calls, since the start tick makes none.
    ASSERT_EQ(rig.step->calls.size(), 2u);
    EXPECT_NE(rig.step->calls[0].held & game::pad::kCross, 0u) << "Play: the real pad";
    const game2::Kep2PlayState& s = rig.w.res<game2::Kep2PlayState>();
    EXPECT_EQ(s.tick, 2u);
    EXPECT_EQ(rig.w.res<gameplay::PlayView>().view, game2::kep2_camera_view(s.camera));
}

// The real pad holds Cross in every case, so the buttons the hero step receives tell which source
// was chosen: Cross for the real pad, Square for the script, nothing for the neutral pad. The hero
// keeps stepping in Fly, but without input.
TEST(Kep2PlayPlugin, PadChoice) {
    const game::PadFrame cross = game::pad_frame_press(game::PadFrame{}, game::pad::kCross);
    struct Case {
        const char* what;
        Kep2CameraMode::Mode mode;
        std::optional<std::vector<gameplay::PadScriptStep>> script;
        uint32_t want_held;
    };
    // First and last are both 0, so the step covers running tick 0 alone, which is the only
    // running tick this test makes.
    const gameplay::PadScriptStep square{.first = 0, .last = 0, .kind = gameplay::PadScriptStep::Buttons,
                                         .a = game::pad::kSquare};
    const Case cases[] = {
        {"Fly: the neutral pad", Kep2CameraMode::Fly, std::nullopt, 0},
        {"a script wins over the real pad", Kep2CameraMode::Play, std::vector{square}, game::pad::kSquare},
        {"an empty script: neutral", Kep2CameraMode::Play, std::vector<gameplay::PadScriptStep>{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kep2PlayWorld rig(kep2_play_level(true), c.mode, c.script);
        rig.w.insert_resource(cross);
        // The first tick starts the play mode and the second is running tick 0, hence the single
        // call expected below.
        rig.tick();
        rig.tick();
        ASSERT_EQ(rig.step->calls.size(), 1u);
        // Both buttons are in the mask, so the script case also fails if the real pad's Cross were
        // mixed in with the scripted Square.
        EXPECT_EQ(rig.step->calls[0].held & (game::pad::kCross | game::pad::kSquare), c.want_held);
    }
}

// Each block leaves out one thing the play tick needs and checks how far it still gets. Three of
// them form no play state, one forms it but never advances, and the front-end block starts late.
TEST(Kep2PlayPlugin, IdleCases) {
    {
        SCOPED_TRACE("no class-0 instance: the message on every tick");
        Kep2PlayWorld rig(kep2_play_level(true, false));
        testing::internal::CaptureStderr();
        // The second tick repeats the message because no play state was kept from the first, so
        // the search for the hero runs again.
        rig.tick();
        rig.tick();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "kep2: no class-0 instance on this level: no Brannik, no game tick\n"
                  "kep2: no class-0 instance on this level: no Brannik, no game tick\n");
        EXPECT_FALSE(rig.w.has_resource<game2::Kep2PlayState>());
    }
    {
        SCOPED_TRACE("no class-0 record: silent");
        LevelData level = kep2_play_level(true);
        // The hero's instance still has class 0, but the level no longer has a class record for
        // it. This is the opposite of the block above, and here the tick gives up without a word.
        level.mobys.classes[1].class_id = 7;
        Kep2PlayWorld rig(std::move(level));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        rig.tick();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(rig.w.has_resource<game2::Kep2PlayState>());
    }
    {
        SCOPED_TRACE("no collision: the state forms, no tick runs");
        Kep2PlayWorld rig(kep2_play_level(false));
        testing::internal::CaptureStdout();
        // The first tick forms the state. The other two would normally bring the counter to 2, but
        // without collision it stays at 0 and the hero step is not called.
        for (int i = 0; i < 3; ++i) rig.tick();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(rig.w.has_resource<game2::Kep2PlayState>());
        EXPECT_EQ(rig.w.res<game2::Kep2PlayState>().tick, 0u);
        EXPECT_TRUE(rig.step->calls.empty());
    }
    {
        SCOPED_TRACE("no level: the tick does not run");
        // Built by hand because the rig puts a level into each world it makes.
        platform::World w;
        w.insert_resource(game::PadFrame{});
        w.insert_resource(Kep2PadScript{});
        w.insert_resource(Kep2CameraMode{});
        testing::internal::CaptureStderr();
        kep2_tick(w);
        w.apply_commands();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(w.has_resource<game2::Kep2PlayState>());
    }
    {
        SCOPED_TRACE("the front end still on screen");
        Kep2PlayWorld rig(kep2_play_level(true));
        // A fresh front end counts as unfinished and holds the play mode back completely, without
        // even the start-up line.
        rig.w.insert_resource(Kep2FrontEnd{});
        testing::internal::CaptureStdout();
        rig.tick();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(rig.w.has_resource<game2::Kep2PlayState>());
        // Marking the same front end as finished is enough; the resource stays in the world and
        // the next tick starts the play mode.
        rig.w.resource_mut<Kep2FrontEnd>()->finished = 1;
        testing::internal::CaptureStdout();
        rig.tick();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(rig.w.has_resource<game2::Kep2PlayState>());
    }
}

// A hero class index past the level's class table stops the program.
TEST(Kep2PlayPluginDeathTest, ClassIndexOutsideTheTable) {
    // The start tick has to run first, since it creates the state whose index is changed below and
    // sets that index itself.
    Kep2PlayWorld rig(kep2_play_level(true));
    testing::internal::CaptureStdout();
    rig.tick();
    testing::internal::GetCapturedStdout();
    // The level has two classes, so 0 and 1 are valid and 2 is the first index past the end.
    rig.w.resource_mut<game2::Kep2PlayState>()->hero_class_index = 2;
    // The tick runs in a child process that is expected to die, so this process's world is
    // untouched and its counter stays at 0.
    EXPECT_DEATH(rig.tick(), "hero class index 2 outside the level's 2 classes");
    // With a valid index again the tick runs normally and the counter reaches 1, which shows that
    // the index alone caused the stop.
    rig.w.resource_mut<game2::Kep2PlayState>()->hero_class_index = 1;
    rig.tick();
    EXPECT_EQ(rig.w.res<game2::Kep2PlayState>().tick, 1u);
}

// The hero's instance record and his animation entry after a running
// tick: his slot (1) takes his position in render axes and his scale, his
// entry (0) his animation core, the hero mark and his blend-source pose.
TEST(Kep2PlayPlugin, HandOverToTheRenderer) {
    // The two flags vary the path to the animation entry: linked says whether occlusion slot 1
    // points to entry 0, and anim whether the animation resource exists. The occlusion slot itself
    // must be filled in all three cases.
    struct Case {
        const char* what;
        bool linked, anim;
    };
    const Case cases[] = {
        {"slot and entry", true, true}, {"no entry link", false, true}, {"no animation", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelData level = kep2_play_level(true);
        // Spawn records run parallel to the instances: none for the class-5 one, and for the hero
        // class slot 1 with scale 0.5, the scale looked for in his slot later.
        level.spawn_records = {std::nullopt, SpawnedInstance{.class_slot = 1, .scale = 0.5f}};
        Kep2PlayWorld rig(std::move(level));
        // Takes the place of the rig's recorder. With 0.5 given here, the one running tick moves
        // the hero from x 20 to 20.5, so the checks can tell his new position from his spawn
        // position. The slot must be inserted again, or the world would keep the old recorder.
        rig.step = std::make_shared<game2::test::RecordingKep2HeroStep>(nullptr, 0.5f);
        rig.w.insert_resource(Kep2HeroStepSlot{rig.step});
        MobyOcclusion occlusion;
        // Two slots, two byte records and two links, one for each instance in the level, so index
        // 1 means the hero in all of them.
        occlusion.slots.resize(2);
        occlusion.slots[1].occupied = true;
        occlusion.instance_bytes.resize(2 * kMobyInstanceBytes);
        occlusion.anim_links = {std::nullopt, c.linked ? std::optional<uint64_t>{0} : std::nullopt};
        rig.w.insert_resource(std::move(occlusion));
        if (c.anim) {
            const MobyAnimSeed seed{.class_index = 1, .first_matrix = 0, .matrix_count = 1};
            rig.w.insert_resource(moby_anim_new(std::span(&seed, 1), {std::nullopt, 0}, 1, {}, true));
        }
        testing::internal::CaptureStdout();
        rig.tick();
        EXPECT_FALSE(rig.w.res<MobyOcclusion>().slots[1].lod.scale == 0.5f) << "the start tick hands nothing over";
        // The pose handed over comes from this snapshot, so it must be present before the running
        // tick. It can only be set now, because the start tick creates the play state.
        rig.w.resource_mut<game2::Kep2PlayState>()->hero_anim.blend_snapshot = formats::MobyFrame{};
        rig.tick();
        testing::internal::GetCapturedStdout();
        const game2::Kep2PlayState& s = rig.w.res<game2::Kep2PlayState>();
        const MobyOcclusion& occ = rig.w.res<MobyOcclusion>();
        // Render axes are game x, game z and minus game y: the hero at (20.5, 20, 40) becomes
        // (20.5, 40, -20).
        EXPECT_EQ(occ.slots[1].world_translation, (std::array<float, 3>{20.5f, 40.0f, -20.0f}));
        EXPECT_EQ(occ.slots[1].lod.scale, 0.5f);
        // The slot holds the hero's rotation as nine floats, one row after another, without
        // transposing.
        const game2::Kep2Rows& rows = s.hero.rows;
        EXPECT_EQ(occ.slots[1].lod.rotation,
                  (std::array<float, 9>{rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1], rows[1][2],
                                        rows[2][0], rows[2][1], rows[2][2]}));
        // Unturned rows would match a default rotation, so this makes sure the comparison above
        // means something.
        EXPECT_NE(rows[0][1], 0.0f) << "the hero turned 0.75 gives rows off the axes";
        EXPECT_TRUE(occ.dirty);
        if (!c.anim) continue;
        const MobyAnim& anim = rig.w.res<MobyAnim>();
        // Without a link the hero's data must not reach entry 0. Either no entry data was made, or
        // the entry lacks the hero mark.
        if (!c.linked) {
            EXPECT_TRUE(anim.entry_data.empty() || anim.entry_data[0].hero == 0);
            continue;
        }
        // The expected values are computed from the hero's animation after the tick, so the entry
        // must hold this tick's state and not the one before it.
        const formats::MobyAnimState want = game::hero_anim_core(s.hero_anim);
        const formats::MobyAnimState& got = anim.instances[0].state;
        EXPECT_EQ(got.phase, want.phase);
        EXPECT_EQ(got.speed, want.speed);
        EXPECT_EQ(got.step, want.step);
        EXPECT_EQ(got.current_sequence, want.current_sequence);
        EXPECT_EQ(got.target_sequence, want.target_sequence);
        ASSERT_EQ(anim.entry_data.size(), 1u);
        EXPECT_EQ(anim.entry_data[0].hero, 1);
        EXPECT_TRUE(anim.entry_data[0].pose.has_value());
    }
}

}  // namespace
}  // namespace qz::engine::kep2

namespace qz::engine::kep2 {
namespace {

// Runs the real program on a second-game demo folder, which is written before each test starts.
// The tests judge a run by its exit status, its two output streams and the last picture it saved.
class Kep2PlayProgram : public test_support::DemoProgramTest {
protected:
    Kep2PlayProgram() : DemoProgramTest("kep2-play-program-") {
        test_support::DemoVariant v;
        v.second_game = true;
        test_support::write_demo_folder(data, v);
    }
};

// One trace line of the program: its tick, state, sub-state and position.
struct Kep2TraceTick {
    uint32_t tick = 0, state = 0, sub = 0;
    float x = 0.0f, z = 0.0f;
};

// Collects the trace lines in the order they were printed. For "kep2 tick 0: state 0x2/0 pos
// (4.00, 2.00, 54.00)" it gives tick 0, state 2, sub 0, x 4 and z 54. A line that does not match
// the full pattern is left out.
std::vector<Kep2TraceTick> kep2_trace_ticks(const std::string& out) {
    std::vector<Kep2TraceTick> ticks;
    size_t at = 0;
    while ((at = out.find("kep2 tick ", at)) != std::string::npos) {
        Kep2TraceTick t;
        float y = 0.0f;
        // Six fields must be read. The state is hexadecimal and its 0x prefix is accepted by %x; y
        // is read only to get to z.
        if (std::sscanf(out.c_str() + at, "kep2 tick %u: state %x/%u pos (%f, %f, %f)", &t.tick, &t.state, &t.sub,
                        &t.x, &y, &t.z) == 6)
            ticks.push_back(t);
        // Steps over the ten characters of "kep2 tick ", so the next search cannot find the same
        // line again.
        at += 10;
    }
    return ticks;
}

// The start level at once: the help, the hero found, a trace line a tick
// from tick 0; with QZ_PLAY=0 none of it; a bad script ends the start.
// Held forward, the hero runs along the floor from tick 0; Cross at tick 60
// jumps at full stick (state 0x9): up off the floor to his peak and back
// down onto it, then running on; the stick let go, he stands.
TEST_F(Kep2PlayProgram, StartLevelTraceAndSwitches) {
    // 130 frames leave room for ticks 0 to 120. The script holds the stick through tick 119, so
    // tick 120 is the first without input.
    const test_support::ProgramRun run = play(130, {{"QZ_LEVEL", "0"},
                                                   {"QZ_DETERMINISTIC", "1"},
                                                   {"QZ_PLAY_FLY", "0"},
                                                   {"QZ_PLAY_TRACE", "1"},
                                                   {"QZ_PLAY_SCRIPT", "0-119:stick 0 -1,60:press x"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t help = run.out.find(std::string(gameplay::kPlayControlsHelp) + "\n");
    const size_t start = run.out.find("kep2: Brannik at (");
    const size_t first = run.out.find("kep2 tick 0: state 0x2/0 pos (4.00, 2.00, 54.00) ");
    ASSERT_NE(help, std::string::npos) << run.out;
    ASSERT_NE(start, std::string::npos) << run.out;
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_LT(help, start);
    EXPECT_LT(start, first);
    EXPECT_NE(run.out.find("), yaw ", start), std::string::npos);
    EXPECT_NE(run.out.find(": game tick on\n", start), std::string::npos);
    EXPECT_NE(run.out.find("\nkep2 tick 1: "), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("armour not attached"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("no class-0 instance"), std::string::npos) << run.err;

    const std::vector<Kep2TraceTick> ticks = kep2_trace_ticks(run.out);
    // The loop below indexes ticks 0 to 120 directly, so fewer than 121 lines must end the test
    // here.
    ASSERT_GE(ticks.size(), 121u) << run.out;
    float peak = 0.0f;
    uint32_t peak_tick = 0;
    for (uint32_t k = 0; k <= 120; ++k) {
        const Kep2TraceTick& t = ticks[k];
        ASSERT_EQ(t.tick, k);
        // Expected states: 0x2 for ticks 0 to 59, 0x9 for 60 to 94, 0x2 again for 95 to 119 and
        // 0x0 at 120.
        const uint32_t want = k < 60 || (k >= 95 && k < 120) ? 0x2u : k < 95 ? 0x9u : 0x0u;
        EXPECT_EQ(t.state, want) << "tick " << k;
        // This holds at tick 120 too: the state is already standing, yet x still grows on that
        // tick.
        if (k > 0) {
            EXPECT_GT(t.x, ticks[k - 1].x) << "tick " << k << ": the hero keeps moving forward";
        }
        // The jump state is left out because height varies in it. Its last tick, 94, is already
        // back at floor height and is checked on its own below.
        if (t.state != 0x9) {
            EXPECT_EQ(t.z, test_support::kDemoKep2FloorZ) << "tick " << k << ": on the floor";
        }
        // A strict comparison keeps the first tick at the greatest height, even if later ticks
        // print the same two decimals.
        if (t.z > peak) {
            peak = t.z;
            peak_tick = k;
        }
    }
    EXPECT_EQ(ticks[8].sub, 1u) << "running at full speed";
    // Comparing floats exactly works here because the trace prints two decimals, and reading them
    // back gives the same float as the literal.
    EXPECT_EQ(peak, 54.84f);
    EXPECT_EQ(peak_tick, 78u);
    EXPECT_EQ(ticks[66].z, 54.11f) << "off the floor";
    EXPECT_EQ(ticks[92].z, 54.18f) << "coming down";
    EXPECT_EQ(ticks[94].z, test_support::kDemoKep2FloorZ) << "landed";
    EXPECT_EQ(ticks[120].x, 15.02f);

    // Play off: no help, no hero, no trace, and frame 60 is frame 30 though
    // the script holds the stick and presses Cross.
    const std::map<std::string, std::string> off_env = {{"QZ_LEVEL", "0"},
                                                        {"QZ_PLAY", " 0 "},
                                                        {"QZ_PLAY_TRACE", "1"},
                                                        {"QZ_DETERMINISTIC", "1"},
                                                        {"QZ_GFX_ANTI_ALIASING", "off"},
                                                        {"QZ_PLAY_SCRIPT", "0-119:stick 0 -1,20:press x"}};
    // The value " 0 " has blanks around it and must still switch play off, though a trace and a
    // script are asked for.
    const test_support::ProgramRun off = play(30, off_env);
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(off.out.find("play controls (PS2 pad):"), std::string::npos) << off.out;
    EXPECT_EQ(off.out.find("kep2: Brannik at"), std::string::npos) << off.out;
    EXPECT_EQ(off.out.find("kep2 tick "), std::string::npos) << off.out;
    // The picture has to be read before the second run, which saves its own under the same name.
    const auto off_early = platform::read_png(dir / "last.png");
    ASSERT_TRUE(off_early.ok());
    ASSERT_EQ(play(60, off_env).status, 0);
    const auto off_late = platform::read_png(dir / "last.png");
    ASSERT_TRUE(off_late.ok());
    EXPECT_EQ(test_support::box_pixels_changed(*off_early, *off_late, 0, off_early->width, 0, off_early->height), 0u)
        << "nothing moves";

    // The bad script is reported before the controls help is printed, and the program ends with
    // status 2.
    const test_support::ProgramRun bad = play(30, {{"QZ_LEVEL", "0"}, {"QZ_PLAY_SCRIPT", "0-10:wobble"}});
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_NE(bad.err.find("QZ_PLAY_SCRIPT: "), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("play controls (PS2 pad):"), std::string::npos) << bad.out;
}

// Through the front end: the play mode waits for "New Game", then finds
// the hero.
TEST_F(Kep2PlayProgram, GameTickOnFollowsNewGame) {
    // No level is named, so the program opens with the front end, and the script's Start and Cross
    // presses have to lead through it to the new game. The run goes on to frame 345 so that the
    // play mode can start after the last press.
    const test_support::ProgramRun run = play(345, {{"QZ_DETERMINISTIC", "1"},
                                                    {"QZ_KEP2_TRACE", "1"},
                                                    {"QZ_PLAY_SCRIPT", "310:press start,330:press cross"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t new_game = run.out.find("kep2: New Game: level 00\n");
    const size_t tick_on = run.out.find(": game tick on\n");
    ASSERT_NE(new_game, std::string::npos) << run.out;
    ASSERT_NE(tick_on, std::string::npos) << run.out;
    EXPECT_LT(new_game, tick_on);
    // The first and last matches are at the same place, so the line was printed exactly once.
    EXPECT_EQ(run.out.find("kep2: Brannik at ("), run.out.rfind("kep2: Brannik at (")) << "one start-up";
}

}  // namespace
}  // namespace qz::engine::kep2


namespace qz::engine::kep2 {
namespace {

// The armour's orange (its picture 0) as the hero's box draws it.
bool kep2_armour_orange(const platform::PngPicture& p, uint32_t x, uint32_t y) {
    // Pixels are stored row by row with interleaved channels: in a picture 10 wide with 4
    // channels, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92. The caller keeps x and y inside the
    // picture and makes sure there are at least three channels.
    const size_t at = (size_t{y} * p.width + x) * p.channels;
    return p.pixels[at] > 200 && p.pixels[at + 1] > 100 && p.pixels[at + 1] < 180 && p.pixels[at + 2] < 80;
}

// The demo floor's green.
bool kep2_floor_green(const platform::PngPicture& p, uint32_t x, uint32_t y) {
    const size_t at = (size_t{y} * p.width + x) * p.channels;
    // Green must lead both red and blue by more than 100: with red and blue at 50, a green of 151
    // passes and 150 does not. The orange test above cannot also pass, as it needs red over 200
    // and green under 180.
    return p.pixels[at + 1] > p.pixels[at] + 100 && p.pixels[at + 1] > p.pixels[at + 2] + 100;
}

// The game camera behind the running hero: at frames 20 and 80 the middle
// of the picture is his armour's orange, his feet stand on the drawn floor
// (green just below the orange in the middle column), and the two frames
// differ as he runs on.
TEST_F(Kep2PlayProgram, CaptureShowsTheArmouredHeroOnTheFloor) {
    std::vector<platform::PngPicture> shots;
    for (const uint64_t frame : {uint64_t{20}, uint64_t{80}}) {
        SCOPED_TRACE(frame);
        // Each frame comes from a separate run from the start with the same script, so the later
        // picture continues the same motion as the earlier one.
        const test_support::ProgramRun run = play(frame, {{"QZ_LEVEL", "0"},
                                                          {"QZ_DETERMINISTIC", "1"},
                                                          {"QZ_PLAY_FLY", "0"},
                                                          {"QZ_GFX_ANTI_ALIASING", "off"},
                                                          {"QZ_PLAY_SCRIPT", "0-119:stick 0 -1"}});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("armour not attached"), std::string::npos) << run.err;
        auto shot = platform::read_png(dir / "last.png");
        ASSERT_TRUE(shot.ok());
        const platform::PngPicture& p = *shot;
        // Both colour tests read three channels of a pixel, so a picture with fewer must stop
        // here.
        ASSERT_GE(p.channels, 3u);
        // The hero's box on the screen: the middle tenth across, the
        // picture's third quarter down.
        const uint32_t x0 = p.width * 45 / 100, x1 = p.width * 55 / 100, y0 = p.height / 2, y1 = p.height * 3 / 4;
        uint64_t orange = 0, all_orange = 0;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                if (!kep2_armour_orange(p, x, y)) continue;
                ++all_orange;
                if (x >= x0 && x < x1 && y >= y0 && y < y1) ++orange;
            }
        // More than 95 % of the box must be orange. In a 1000 by 800 picture the box is 100 by 200
        // pixels, so over 19000 of its 20000 are needed.
        EXPECT_GT(orange, uint64_t{x1 - x0} * (y1 - y0) * 95 / 100) << "the armour fills the hero's box";
        // The upper limit is a fifth of the whole picture, 160000 pixels at that size, so a screen
        // flooded with orange fails.
        EXPECT_LT(all_orange, uint64_t{p.width} * p.height / 5) << "and not the picture";
        // Starts halfway down the middle column and walks down while the next pixel is orange. It
        // ends on the last orange row, or on the picture's bottom row, which the next check
        // rejects.
        uint32_t feet = y0;
        while (feet + 1 < p.height && kep2_armour_orange(p, p.width / 2, feet + 1)) ++feet;
        ASSERT_LT(feet + 3, p.height);
        // Looking three rows down skips the two rows right below the orange, where an edge pixel
        // could be neither colour.
        EXPECT_TRUE(kep2_floor_green(p, p.width / 2, feet + 3)) << "the floor under his feet, row " << feet;
        // Moves the picture out, so p, which refers to it, must not be used after this.
        shots.push_back(std::move(*shot));
    }
    ASSERT_EQ(shots.size(), 2u);
    // More than one pixel in a hundred must differ between the two frames.
    EXPECT_GT(test_support::box_pixels_changed(shots[0], shots[1], 0, shots[0].width, 0, shots[0].height),
              uint64_t{shots[0].width} * shots[0].height / 100);
}

}  // namespace
}  // namespace qz::engine::kep2

namespace qz::engine::kep2 {
namespace {

// 600 running ticks of the play mode over the second-game demo level as
// the program loads it, the hero's own step under a script: a walk, a run
// with a jump (0x9) at tick 90 and its second jump (0xe) at 112, a crouch
// (0x4) and at 200 the long jump out of it (0xb, the stick pulled back),
// then the run off the floor's far end, a ledge (tick 360), the fall and
// the landing on the lower floor (tick 389). Every 60th
// digest of the hero, the camera and the animation record.
std::vector<uint64_t> kep2_play_rig_run(const std::filesystem::path& data) {
    ::testing::internal::CaptureStdout();
    auto loaded = load_start_level(data, 0, LevelEntry{});
    ::testing::internal::GetCapturedStdout();
    // A failure here returns an empty list, and the calling test stops on its size.
    if (!loaded.ok()) {
        ADD_FAILURE() << loaded.error().debug();
        return {};
    }
    auto script = gameplay::parse_pad_script(
        "0-59:stick 0 -0.4,60-195:stick 0 -1,196-205:stick 0 1,206-599:stick 0 -1,90:press x,112:press x,"
        "180-215:press r1,200:press x");
    // The parser returns either the steps or an error text, so the variant is checked before the
    // steps are taken out.
    if (!std::holds_alternative<std::vector<gameplay::PadScriptStep>>(script)) {
        ADD_FAILURE() << std::get<std::string>(script);
        return {};
    }
    platform::World w;
    w.insert_resource(std::move(loaded->data));
    w.insert_resource(game::PadFrame{});
    w.insert_resource(Kep2PadScript{std::get<std::vector<gameplay::PadScriptStep>>(std::move(script))});
    w.insert_resource(Kep2CameraMode{});
    std::vector<uint64_t> out;
    std::vector<uint32_t> states;  // the state after each running tick
    std::vector<float> heights;    // and the hero's height
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // 601 passes: t = 0 is the start-up tick, which does not move the hero, and t = 1 to 600 are
    // running ticks 0 to 599. So states[k] is the state after the tick the script calls k.
    for (int t = 0; t <= 600; ++t) {
        kep2_tick(w);
        w.apply_commands();
        const game2::Kep2PlayState* s = w.resource<game2::Kep2PlayState>();
        if (!s) break;
        // Both lists grow together, so an index valid for one is valid for the other.
        if (t > 0) states.push_back(s->hero.state), heights.push_back(s->hero.position[2]);
        // Taken at t = 60, 120 and so on to 600, which makes ten digests.
        if (t > 0 && t % 60 == 0) {
            game::Digest d;
            // The pinned numbers depend on what is added and in which order, so a change to this
            // list changes every one of them.
            d.add(s->hero, s->camera, s->hero_anim, s->tick);
            out.push_back(d.finish());
        }
    }
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    const game2::Kep2PlayState* s = w.resource<game2::Kep2PlayState>();
    EXPECT_TRUE(s && s->tick == 600u);
    // Pairs of tick and the state expected after it. A scripted press acts on its own tick: Cross
    // at 90 gives 0x9 after tick 90.
    const std::pair<uint32_t, uint32_t> moves[] = {{0, 0x2}, {90, 0x9}, {112, 0xe}, {195, 0x4}, {200, 0xb}, {360, 0x6}};
    EXPECT_EQ(states.size(), 600u);
    for (const auto& [tick, state] : moves) {
        // If the loop ended early the list is shorter, and the size check above has already
        // reported it.
        if (tick < states.size()) {
            EXPECT_EQ(states[tick], state) << "tick " << tick;
        }
    }
    if (s) {
        for (float v : s->hero.position) EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(s->hero.position[2], test_support::kDemoKep2LowerFloorZ) << "he ends on the lower floor";
    }
    // Off the ledge he falls, and lands on the lower floor 4 units down.
    size_t landed = 360;
    while (landed < states.size() && states[landed] == 0x6) ++landed;
    // Returning here keeps the lookups below inside the lists when the fall state lasts to the
    // end.
    if (landed >= states.size()) {
        ADD_FAILURE() << "he never lands";
        return out;
    }
    // Ticks 360 to 388 are the 29 ticks of falling, and 389 is the first in another state. Had he
    // not been falling at 360, the scan would have stopped there and this would fail.
    EXPECT_EQ(landed, size_t{389}) << "a fall of 29 ticks";
    EXPECT_EQ(heights[landed], test_support::kDemoKep2LowerFloorZ) << "tick " << landed;
    // During the fall he must be strictly between the two floors, so he has left the upper one by
    // tick 360 and reaches the lower one only on the landing tick.
    for (size_t t = 360; t < landed; ++t) {
        EXPECT_LT(heights[t], test_support::kDemoKep2FloorZ) << "tick " << t;
        EXPECT_GT(heights[t], test_support::kDemoKep2LowerFloorZ) << "tick " << t;
    }
    return out;
}

// Runs the same script twice on the same folder. The first comparison shows that a run repeats
// exactly, and the second ties the result to fixed digests, so a change in the hero, the camera or
// the animation shows up.
TEST(Kep2PlayRig, SixHundredTicksOnTheDemoLevel) {
    ScopedEnv env{{"QZ_PLAY_TRACE", std::nullopt}};
    const std::filesystem::path dir = test_support::fresh_dir("kep2-play-rig-SixHundredTicksOnTheDemoLevel");
    test_support::DemoVariant v;
    v.second_game = true;
    test_support::write_demo_folder(dir / "data", v);
    const std::vector<uint64_t> a = kep2_play_rig_run(dir / "data");
    // A failed run returns an empty list, and two empty lists would compare equal, so the size is
    // checked first.
    ASSERT_EQ(a.size(), 10u);
    EXPECT_EQ(a, kep2_play_rig_run(dir / "data"));
    // Entry k, counted from 0, is the state after (k + 1) * 60 running ticks. If entry 3 is the
    // first to differ, the change appeared between the 181st and the 240th tick, around the long
    // jump.
    const std::vector<uint64_t> pinned = {4705250139961770265ull,  7951377633943711979ull,  7649062649908358997ull,
                                          8138308391891848674ull,  16861170384815384938ull, 6390034650663725418ull,
                                          16359554892866591055ull, 8423392428920978786ull,  15194286557618720326ull,
                                          897668538700386564ull};
    EXPECT_EQ(a, pinned) << ::testing::PrintToString(a);
}

}  // namespace
}  // namespace qz::engine::kep2
