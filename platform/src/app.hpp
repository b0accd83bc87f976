// The application: a world, its schedules and the plug-ins that fill them.
//
// A plug-in has a name, a build step (register resources and systems) and a
// finish step that runs once after every plug-in is built, before the first
// frame. `update()` runs exactly one frame and needs no window, so schedule,
// pacing and level logic are tested headless; `run()` hands the app to the
// runner (the window's event loop when the window plug-in is present).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/input.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/time.hpp"
#include "platform/src/world.hpp"

namespace qz::platform {

class App;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    virtual void build(App&) {}
    virtual void finish(App&) {}
};

// A plug-in that only carries its name; its subsystem fills it in later.
class NamedPlugin : public Plugin {
public:
    explicit NamedPlugin(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }

private:
    std::string name_;
};

// Inserted to end the run loop; `code` is the runner's return value.
struct AppExit {
    int code = 0;
};

class App {
public:
    App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    World& world() { return world_; }

    // Builds the plug-in at once. A second plug-in with the same name is a
    // programming error.
    App& add_plugin(std::unique_ptr<Plugin> plugin);
    template <class P, class... Args>
    App& add_plugin(Args&&... args) {
        return add_plugin(std::make_unique<P>(std::forward<Args>(args)...));
    }
    bool has_plugin(std::string_view name) const;
    std::vector<std::string> plugin_names() const;

    App& add_system(ScheduleLabel schedule, System system);
    App& configure_set(ScheduleLabel schedule, SetConfig set);
    // A schedule run on demand (World::run_schedule).
    App& add_schedule(ScheduleLabel label);
    template <class T>
    App& insert_resource(T value) {
        world_.insert_resource<T>(std::move(value));
        return *this;
    }
    // Replaces the clock that Time reads.
    App& set_clock(Clock clock) {
        world_.insert_resource<Clock>(std::move(clock));
        return *this;
    }

    // Calls every plug-in's finish once (update() does it when needed), then
    // builds every schedule: a constraint that names nothing, or a cycle,
    // stops the program before the first frame.
    void finish();
    // One frame: on the first call finish, Startup and PostStartup; then
    // First, PreUpdate, the fixed step (FixedUpdate then FixedPostUpdate) n
    // times, AfterFixedMainLoop, Update, PostUpdate and Last.
    void update();
    uint64_t frames() const { return frames_; }

    using Runner = std::function<int(App&)>;
    void set_runner(Runner runner) { runner_ = std::move(runner); }
    // Runs the app with its runner; without one, updates until AppExit.
    int run();

private:
    World world_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    bool finished_ = false;
    bool started_ = false;
    uint64_t frames_ = 0;
    Runner runner_;
};

}  // namespace qz::platform
