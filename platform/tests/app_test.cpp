/*
 * Runs the scheduler, the frame loop of App, input folding and typed resources, and compares the
 * results with literal expectations. Many cases share one pattern: systems append to a Log owned
 * by the test, a schedule or app.update() runs them, and the log then tells both which systems ran
 * and in what order. The systems hold references into the test's locals, so those must outlive
 * every run. Errors that stop the process are checked with EXPECT_DEATH, which runs the statement
 * in a child process and matches its stderr against a pattern.
 */
#include "platform/src/app.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace qz::platform {
namespace {

using Log = std::vector<std::string>;

constexpr ScheduleLabel S{"S"};
constexpr ScheduleLabel Custom{"Custom"};
// A label and a plain string with the same text name the same system: after(Z) finds the one added
// as "z".
constexpr SystemLabel A{"a"}, B{"b"}, Z{"z"}, NotInThisApp{"not_in_this_app"};
constexpr SetLabel SetS{"S"}, Late{"Late"}, Early{"Early"}, Gated{"Gated"};

// The returned function copies the text but only refers to the log, so the text may be a temporary
// while the log must live as long as the system can run.
SystemFn note(Log& log, std::string what) {
    return [&log, what](World&) { log.push_back(what); };
}

// At each step the earliest added system with nothing left to wait for goes next. That rule gives
// every expected order in the table, so swapping two add calls can change a row's result.
TEST(Schedule, OrdersByConstraintsThenByInsertion) {
    struct Case {
        const char* what;
        std::function<void(Schedule&, Log&)> add;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"insertion order when unconstrained",
         [](Schedule& s, Log& l) {
             // The names are not in alphabetical order, so sorting by name would fail this row.
             for (auto n : {"c", "a", "b"}) s.add(make_system(n, note(l, n)));
         },
         {"c", "a", "b"}},
        {"after moves a system behind its target only",
         [](Schedule& s, Log& l) {
             // Z is named before any system "z" exists: constraints are resolved when the schedule
             // is built, not when they are added. Only x is held back, so y keeps its place ahead
             // of z.
             s.add(make_system("x", note(l, "x")).after(Z));
             s.add(make_system("y", note(l, "y")));
             s.add(make_system("z", note(l, "z")));
         },
         {"y", "z", "x"}},
        {"before of a set puts the system ahead of every member",
         [](Schedule& s, Log& l) {
             s.add(make_system("m1", note(l, "m1")).in_set(SetS));
             s.add(make_system("free", note(l, "free")));
             s.add(make_system("m2", note(l, "m2")).in_set(SetS));
             // Added last, yet it holds back m1 and m2. The first system free to run is "free",
             // then "early", and only then the two members in insertion order.
             s.add(make_system("early", note(l, "early")).before(SetS));
         },
         {"free", "early", "m1", "m2"}},
        {"set constraints apply to all members",
         [](Schedule& s, Log& l) {
             // The sets are ordered before either has a member. l1 has to wait for e2 as well as
             // e1, although e2 is added after it.
             s.configure_set(make_set(Late).after(Early));
             s.add(make_system("l1", note(l, "l1")).in_set(Late));
             s.add(make_system("e1", note(l, "e1")).in_set(Early));
             s.add(make_system("l2", note(l, "l2")).in_set(Late));
             s.add(make_system("e2", note(l, "e2")).in_set(Early));
         },
         {"e1", "e2", "l1", "l2"}},
        {"an optional constraint naming nothing here is ignored",
         [](Schedule& s, Log& l) {
             // The absent label adds no ordering, so the only constraint left is b before a, which
             // reverses the insertion order.
             s.add(make_system(A, note(l, "a")).after_if_present(NotInThisApp));
             s.add(make_system(B, note(l, "b")).before(A));
         },
         {"b", "a"}},
    };
    for (const auto& c : cases) {
        World w;
        Log log;
        auto& s = w.schedules().get_or_add(S);
        c.add(s, log);
        w.run_schedule(S);
        EXPECT_EQ(log, c.expected) << c.what;
        // order() lists system names, and each system logs its own name, so one expected list
        // checks both the computed order and the actual run.
        EXPECT_EQ(s.order(), c.expected) << c.what;
    }
}

TEST(Schedule, RunConditionsOfSystemsAndSets) {
    World w;
    Log log;
    // The conditions capture these flags by reference and are asked again on each run, so flipping
    // a flag between runs takes effect without rebuilding anything.
    bool set_on = false, sys_on = true;
    auto& s = w.schedules().get_or_add(S);
    s.configure_set(make_set(Gated).run_if([&](World&) { return set_on; }));
    s.add(make_system("gated", note(log, "gated")).in_set(Gated));
    s.add(make_system("own", note(log, "own")).run_if([&](World&) { return sys_on; }));
    // This system runs only when its set's condition and its own both hold.
    s.add(make_system("both", note(log, "both")).in_set(Gated).run_if([&](World&) { return sys_on; }));
    w.run_schedule(S);
    set_on = true;
    w.run_schedule(S);
    sys_on = false;
    w.run_schedule(S);
    // Run 1 has the set off and gives "own"; run 2 has both flags on and gives "gated", "own",
    // "both"; run 3 has sys_on off and leaves "gated".
    EXPECT_EQ(log, (Log{"own", "gated", "own", "both", "gated"}));
}

TEST(Schedule, AConstraintNamingNothingFailsTheBuildNamingIt) {
    // Physcs and Rendr are used only as constraint targets and never added, so a constraint on
    // either names nothing.
    constexpr SystemLabel Physics{"physics_system"}, Physcs{"physcs_system"};
    constexpr SetLabel Render{"Render"}, Rendr{"Rendr"}, Audio{"Audio"};
    struct Case {
        const char* what;
        std::function<void(Schedule&)> add;
        std::string error;  // empty: builds
    };
    const std::vector<Case> cases = {
        {"a misspelt system",
         [&](Schedule& s) {
             s.add(make_system(Physics, [](World&) {}));
             s.add(make_system("move_system", [](World&) {}).after(Physcs));
         },
         "schedule S: system move_system runs after system physcs_system, which is not in this schedule (a "
         "misspelt label, or after_if_present for one that another plug-in may not add)"},
        {"a misspelt set",
         [&](Schedule& s) {
             s.add(make_system("draw_system", [](World&) {}).in_set(Render));
             s.add(make_system(Physics, [](World&) {}).before(Rendr));
         },
         "schedule S: system physics_system runs before set Rendr, which is not in this schedule (a misspelt "
         "label, or before_if_present for one that another plug-in may not add)"},
        {"a set's own constraint",
         [&](Schedule& s) {
             s.add(make_system("draw_system", [](World&) {}).in_set(Render));
             // The set itself exists through draw_system, so the error is about its target, and it
             // names the set rather than the member as the constrained side.
             s.configure_set(make_set(Render).after(Physcs));
         },
         "schedule S: set Render runs after system physcs_system, which is not in this schedule (a misspelt "
         "label, or after_if_present for one that another plug-in may not add)"},
        {"a system's name is not a set's",
         [&](Schedule& s) {
             s.add(make_system(Physics, [](World&) {}));
             // A system with this very text is present, but the target is a SetLabel: systems and
             // sets are looked up separately.
             s.add(make_system("x", [](World&) {}).after(SetLabel{"physics_system"}));
         },
         "schedule S: system x runs after set physics_system, which is not in this schedule (a misspelt "
         "label, or after_if_present for one that another plug-in may not add)"},
        {"optional constraints may name nothing",
         [&](Schedule& s) {
             s.add(make_system("x", [](World&) {}).after_if_present(Physcs).before_if_present(Rendr));
             s.configure_set(make_set(Audio).after_if_present(Physcs));
         },
         ""},
        {"a configured set without members is there",
         [&](Schedule& s) {
             // Configuring a set is enough to make it a valid target; before(Audio) then orders
             // nothing, as there are no members.
             s.configure_set(make_set(Audio).run_if([](World&) { return true; }));
             s.add(make_system("x", [](World&) {}).before(Audio));
         },
         ""},
    };
    for (const Case& c : cases) {
        World w;
        Schedule& s = w.schedules().get_or_add(S);
        c.add(s);
        // Called directly, build() hands the error back as a value, so the whole message can be
        // compared without a child process.
        const Res<void> built = s.build();
        EXPECT_EQ(built.ok() ? "" : built.error().message(), c.error) << c.what;
    }
}

TEST(ScheduleDeath, AMisspeltConstraintStopsTheAppBeforeTheFirstFrame) {
    auto start = [] {
        App app;
        app.add_system(schedule::Startup, make_system("never", [](World&) { std::fputs("a system ran\n", stderr); }));
        // The bad constraint sits in Last, which a frame reaches after Startup. Stopping before
        // "never" prints therefore requires the schedules to be checked before the first one runs.
        app.add_system(schedule::Last, make_system("late_system", [](World&) {}).after(SystemLabel{"input_sytem"}));
        app.update();
    };
    // The ^ ties the match to the start of stderr, so a line printed by the Startup system ahead
    // of the error would fail the test.
    EXPECT_DEATH(start(), "^internal error: schedule Last: system late_system runs after system input_sytem, which is "
                          "not in this schedule");
}

// Each system waits for the other, so neither can ever go first. The message has to list both.
TEST(ScheduleDeath, CycleStopsWithTheSystemsNamed) {
    EXPECT_DEATH(
        {
            World w;
            auto& s = w.schedules().get_or_add(S);
            s.add(make_system(A, [](World&) {}).after(B));
            s.add(make_system(B, [](World&) {}).after(A));
            w.run_schedule(S);
        },
        "ordering cycle among: a, b");
}

// Logs its build and finish calls under the given name. Two instances of this one type can be
// added under different names, because App tells plug-ins apart by name().
struct Named : Plugin {
    Named(std::string n, Log& l) : n_(std::move(n)), log_(l) {}
    std::string name() const override { return n_; }
    void build(App&) override { log_.push_back("build " + n_); }
    void finish(App&) override { log_.push_back("finish " + n_); }
    std::string n_;
    Log& log_;
};

TEST(App, PluginsBuildAtOnceAndFinishInOrderBeforeTheFirstFrame) {
    Log log;
    App app;
    app.add_plugin<Named>("A", log);
    app.add_plugin<Named>("B", log);
    EXPECT_TRUE(app.has_plugin("A"));
    EXPECT_FALSE(app.has_plugin("C"));
    app.add_system(schedule::Startup, make_system("startup", note(log, "startup")));
    app.update();
    // The second update must add nothing to the log: finish and Startup belong to the first frame
    // only.
    app.update();
    EXPECT_EQ(log, (Log{"build A", "build B", "finish A", "finish B", "startup"}));
    EXPECT_EQ(app.plugin_names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_DEATH(app.add_plugin<Named>("A", log), "plug-in A added twice");
}

TEST(App, FrameRunsTheStandardSchedulesInOrder) {
    App app;
    Log log;
    // Registered in exactly the reverse of the running order, so the log can only come out right
    // if the frame decides the order.
    for (const ScheduleLabel s : {schedule::Last, schedule::PostUpdate, schedule::Update, schedule::AfterFixedMainLoop,
                                  schedule::FixedPostUpdate, schedule::FixedUpdate, schedule::PreUpdate, schedule::First, schedule::PostStartup,
                                  schedule::Startup})
        app.add_system(s, make_system("note", note(log, std::string(s.name()))));
    app.insert_resource(TimeUpdateStrategy{TimeUpdateStrategy::Mode::FixedSteps, 2});
    app.update();
    EXPECT_EQ(log, (Log{"Startup", "PostStartup", "First", "PreUpdate", "FixedUpdate", "FixedPostUpdate",
                        "FixedUpdate", "FixedPostUpdate", "AfterFixedMainLoop", "Update", "PostUpdate", "Last"}));
    log.clear();
    // With no fixed steps both fixed schedules drop out, while AfterFixedMainLoop still runs once.
    // The two startup schedules do not come back either.
    app.world().resource_mut<TimeUpdateStrategy>()->steps = 0;
    app.update();
    EXPECT_EQ(log, (Log{"First", "PreUpdate", "AfterFixedMainLoop", "Update", "PostUpdate", "Last"}));
}

TEST(App, NamedScheduleRunsOnlyOnDemandFromASystem) {
    App app;
    Log log;
    app.add_schedule(Custom);
    app.add_system(Custom, make_system("inner", note(log, "inner")));
    app.add_system(schedule::Update, make_system("outer", [&](World& w) {
        log.push_back("outer");
        // The nested run finishes before outer goes on. Nothing else triggers Custom, hence a
        // single "inner" in the log.
        w.run_schedule(Custom);
    }));
    app.update();
    EXPECT_EQ(log, (Log{"outer", "inner"}));
}

// Fixed steps per frame under the automatic strategy, driven by a manual clock.
TEST(App, AutomaticStrategyRunsTheFixedStepAsOftenAsTimeAllows) {
    App app;
    ManualClock clock;
    app.set_clock(clock.clock());
    int steps = 0;
    app.add_system(schedule::FixedUpdate, make_system("count", [&](World&) { ++steps; }));
    const std::chrono::microseconds frames[] = {
        std::chrono::microseconds(0),       // first frame: no elapsed time
        std::chrono::microseconds(16'667),  // one step
        std::chrono::microseconds(8'334),   // half a step: none yet
        std::chrono::microseconds(8'334),   // the other half: one
        std::chrono::microseconds(50'001),  // three
        std::chrono::seconds(2),            // capped at 250 ms: fifteen
    };
    std::vector<int> per_frame;
    for (auto d : frames) {
        clock.advance(d);
        // Reset before the update, so each entry counts one frame; steps_run keeps the total, 0 +
        // 1 + 0 + 1 + 3 + 15 = 20.
        steps = 0;
        app.update();
        per_frame.push_back(steps);
    }
    // Time left over is carried forward: 8,334 µs runs no step, and the next 8,334 µs brings the
    // sum to 16,668 µs, enough for one.
    EXPECT_EQ(per_frame, (std::vector<int>{0, 1, 0, 1, 3, 15}));
    EXPECT_EQ(app.world().resource<FixedTime>()->steps_run, 20u);
}

TEST(App, FixedStepsStrategyAdvancesVirtualTimeByWholeSteps) {
    App app;
    ManualClock clock;
    app.set_clock(clock.clock());
    app.insert_resource(TimeUpdateStrategy{TimeUpdateStrategy::Mode::FixedSteps, 3});
    clock.advance(std::chrono::seconds(5));  // real time does not matter
    app.update();
    const Time& t = *app.world().resource<Time>();
    // After the frame, delta covers all three steps together, not just the last one.
    EXPECT_EQ(t.delta, FixedTime{}.step * 3);
    EXPECT_EQ(app.world().resource<FixedTime>()->steps_run, 3u);
}

TEST(App, RunWithoutRunnerEndsOnAppExit) {
    App app;
    app.add_system(schedule::Update, make_system("quit", [](World& w) {
        // The exit request must be made in the first frame, or frames() would exceed 1. Its value,
        // 7, becomes the result of run().
        if (w.resource<FixedTime>() && w.change_tick() > 0) w.commands().insert_resource(AppExit{7});
    }));
    EXPECT_EQ(app.run(), 7);
    EXPECT_EQ(app.frames(), 1u);
}

TEST(Input, EventsFoldIntoStateOncePerFrame) {
    App app;
    auto& events = app.world().resource_bypass_change<InputEvents>()->pending;
    using K = InputEvent::Kind;
    // The two motions add up: 2 + 3 = 5 across and -1 + 4 = 3 down. For the pad events the second
    // field is the button or axis and the third the pad's id, so the pad is added before its
    // events.
    events = {{K::KeyDown, 26}, {K::MouseDown, 3}, {K::MouseMotion, 0, 0, 2, -1}, {K::MouseMotion, 0, 0, 3, 4},
              {K::PadAdded, 0, 5, 0, 0, "pad"}, {K::PadDown, 0, 5}, {K::PadAxis, 1, 5, -0.5f}};
    app.update();
    // These references are read again after the second update, so the state has to be changed in
    // place.
    const auto& kb = app.world().resource<Keyboard>()->keys;
    const auto& mouse = *app.world().resource<Mouse>();
    const auto& pad = app.world().resource<Gamepads>()->pads.at(5);
    EXPECT_TRUE(kb.is_pressed(26) && kb.was_just_pressed(26));
    EXPECT_TRUE(mouse.buttons.was_just_pressed(3));
    EXPECT_EQ(mouse.motion_x, 5);
    EXPECT_EQ(mouse.motion_y, 3);
    EXPECT_EQ(pad.name, "pad");
    EXPECT_TRUE(pad.buttons.was_just_pressed(0));
    EXPECT_EQ(pad.axes.at(1), -0.5f);

    // Only the key is mentioned this time. The mouse button stays pressed but is no longer just
    // pressed, and the motion starts again from zero.
    events = {{K::KeyUp, 26}};
    app.update();
    EXPECT_FALSE(kb.is_pressed(26));
    EXPECT_FALSE(kb.was_just_pressed(26));
    EXPECT_TRUE(kb.was_just_released(26));
    EXPECT_TRUE(mouse.buttons.is_pressed(3));
    EXPECT_FALSE(mouse.buttons.was_just_pressed(3));
    EXPECT_EQ(mouse.motion_x, 0);
}

TEST(Resources, ResHandsOutWhatMustBeThereAndResMutMarksIt) {
    struct Counter {
        int n = 0;
    };
    World w;
    w.insert_resource(Counter{});
    std::vector<std::string> seen;
    auto& sched = w.schedules().get_or_add(S);
    int run = 0;
    // With no constraint between them, insertion order puts the writer ahead of the reader, which
    // sees a write in the same run.
    sched.add(make_system("writer", [&](World& world) {
        ++run;
        if (run == 2) world.res_mut<Counter>().n += 1;
        if (run == 3) (void)world.res<Counter>().n;
    }));
    sched.add(make_system("reader", [&](World& world) {
        seen.push_back(fmt::format("{} {}", world.res<Counter>().n, world.resource_changed<Counter>()));
    }));
    for (int i = 0; i < 3; ++i) w.run_schedule(S);
    // Run 1 reports the insertion itself as a change, run 2 the res_mut write; in run 3 the writer
    // only reads through res, which marks nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"0 true", "1 true", "1 false"}));
}

TEST(ResourcesDeath, ResOfAnAbsentResourceStopsWithItsTypeName) {
    auto read = [] {
        World w;
        (void)w.res<FixedTime>();
    };
    EXPECT_DEATH(read(), "^internal error: the resource qz::platform::FixedTime is not in the world\n");
    auto write = [] {
        World w;
        w.insert_resource(Time{});
        // A resource that was removed must be reported just like one never inserted, and through
        // res_mut as well as res.
        w.remove_resource<Time>();
        w.res_mut<Time>();
    };
    EXPECT_DEATH(write(), "^internal error: the resource qz::platform::Time is not in the world\n");
}

}  // namespace
}  // namespace qz::platform
