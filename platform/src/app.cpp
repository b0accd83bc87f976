/*
 * Fills a world with the standard schedules, core resources and built-in systems, then drives it
 * frame by frame. Plug-ins are built as they are added, and finish completes them and builds the
 * schedules. Both update and run call finish first, and its flag makes the later calls return at
 * once.
 */
#include "platform/src/app.hpp"

#include "core/src/fatal.hpp"
#include "platform/src/material.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/visibility.hpp"

namespace qz::platform {

App::App() {
    for (const ScheduleLabel label :
         {schedule::Startup, schedule::PostStartup, schedule::First, schedule::PreUpdate, schedule::FixedUpdate,
          schedule::FixedPostUpdate, schedule::AfterFixedMainLoop, schedule::Update, schedule::PostUpdate, schedule::Last})
        world_.schedules().get_or_add(label);
    world_.insert_resource(Clock::system());
    world_.insert_resource(Time{});
    world_.insert_resource(FixedTime{});
    world_.insert_resource(TimeUpdateStrategy{});
    world_.insert_resource(Keyboard{});
    world_.insert_resource(Mouse{});
    world_.insert_resource(Gamepads{});
    world_.insert_resource(InputEvents{});
    add_system(schedule::First, make_system(system_name::TimeUpdate, time_update_system));
    // None of these collections is inserted by the constructor, so each may be absent. Running in
    // First sets the frame boundary: events raised during frame 1 survive this step in frame 2 and
    // are dropped by it in frame 3.
    add_system(schedule::First, make_system("asset_events_system", [](World& w) {
                   if (auto* a = w.resource_bypass_change<Meshes>()) a->update_events();
                   if (auto* a = w.resource_bypass_change<Materials>()) a->update_events();
                   if (auto* a = w.resource_bypass_change<StorageBuffers>()) a->update_events();
                   if (auto* a = w.resource_bypass_change<Images>()) a->update_events();
               }));
    add_system(schedule::PreUpdate, make_system(system_name::Input, input_system));
    add_system(schedule::PostUpdate, make_system("visibility_propagate_system", visibility_propagate_system)
                                         .in_set(visibility_set::Propagate));
    // The explicit order makes the check run after this frame's propagation; being in the same
    // schedule does not state that by itself.
    add_system(schedule::PostUpdate, check_visibility_system()
                                         .in_set(visibility_set::CheckVisibility)
                                         .after(visibility_set::Propagate));
}

App& App::add_plugin(std::unique_ptr<Plugin> plugin) {
    const std::string name = plugin->name();
    if (has_plugin(name)) fatal("internal error: plug-in {} added twice", name);
    // Stored before build, so has_plugin already reports it while it builds. A build step may add
    // more plug-ins and make the vector reallocate; the object itself stays put behind its
    // unique_ptr.
    plugins_.push_back(std::move(plugin));
    plugins_.back()->build(*this);
    return *this;
}

bool App::has_plugin(std::string_view name) const {
    for (const auto& p : plugins_)
        if (p->name() == name) return true;
    return false;
}

std::vector<std::string> App::plugin_names() const {
    std::vector<std::string> out;
    for (const auto& p : plugins_) out.push_back(p->name());
    return out;
}

App& App::add_system(ScheduleLabel schedule, System system) {
    world_.schedules().get_or_add(schedule).add(std::move(system));
    return *this;
}

App& App::configure_set(ScheduleLabel schedule, SetConfig set) {
    world_.schedules().get_or_add(schedule).configure_set(std::move(set));
    return *this;
}

App& App::add_schedule(ScheduleLabel label) {
    world_.schedules().get_or_add(label);
    return *this;
}

void App::finish() {
    if (finished_) return;
    // Set before the loop, so a finish step that calls finish again does not start a second pass.
    finished_ = true;
    // By index: a finish step may add plug-ins, which are then built and finished too.
    for (size_t i = 0; i < plugins_.size(); ++i) plugins_[i]->finish(*this);
    if (auto built = world_.schedules().build_all(); !built) fatal("internal error: {}", built.error().message());
}

void App::update() {
    finish();
    if (!started_) {
        started_ = true;
        world_.run_schedule(schedule::Startup);
        world_.run_schedule(schedule::PostStartup);
    }
    // Counted after the startup schedules: Startup systems see frames() as 0, and systems of the
    // first frame see 1.
    ++frames_;
    world_.run_schedule(schedule::First);
    world_.run_schedule(schedule::PreUpdate);
    const FixedTime* fixed_time = world_.resource<FixedTime>();
    // Copied before the loop, so a fixed-step system that changes steps_this_frame does not alter
    // the number of passes in this frame.
    const uint32_t steps = fixed_time ? fixed_time->steps_this_frame : 0;
    for (uint32_t i = 0; i < steps; ++i) {
        world_.run_schedule(schedule::FixedUpdate);
        world_.run_schedule(schedule::FixedPostUpdate);
        // Looked up again on each pass, as the systems just run may have changed the world's
        // resources. The counters move after both schedules, so systems in a pass see elapsed
        // without that pass's own step.
        if (auto* fixed = world_.resource_bypass_change<FixedTime>()) {
            ++fixed->steps_run;
            fixed->elapsed += fixed->step;
        }
    }
    world_.run_schedule(schedule::AfterFixedMainLoop);
    world_.run_schedule(schedule::Update);
    world_.run_schedule(schedule::PostUpdate);
    world_.run_schedule(schedule::Last);
}

int App::run() {
    finish();
    // A runner owns the whole loop and its result is returned as is. Without one, AppExit is
    // tested before each frame, so if it is already present no frame runs, not even Startup.
    if (runner_) return runner_(*this);
    while (!world_.has_resource<AppExit>()) update();
    return world_.res<AppExit>().code;
}

}  // namespace qz::platform
