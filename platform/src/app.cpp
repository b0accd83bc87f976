#include "platform/src/app.hpp"

#include <cstdio>
#include <cstdlib>

namespace qz::platform {

App::App() {
    for (const auto* name : {&schedule::Startup, &schedule::PostStartup, &schedule::First, &schedule::PreUpdate,
                             &schedule::FixedUpdate, &schedule::AfterFixedMainLoop, &schedule::Update,
                             &schedule::PostUpdate, &schedule::Last})
        world_.schedules().get_or_add(*name);
    world_.insert_resource(Clock::system());
    world_.insert_resource(Time{});
    world_.insert_resource(FixedTime{});
    world_.insert_resource(TimeUpdateStrategy{});
    world_.insert_resource(Keyboard{});
    world_.insert_resource(Mouse{});
    world_.insert_resource(Gamepads{});
    world_.insert_resource(InputEvents{});
    add_system(schedule::First, make_system(system_name::TimeUpdate, time_update_system));
    add_system(schedule::PreUpdate, make_system(system_name::Input, input_system));
}

App& App::add_plugin(std::unique_ptr<Plugin> plugin) {
    const std::string name = plugin->name();
    if (has_plugin(name)) {
        std::fprintf(stderr, "internal error: plug-in %s added twice\n", name.c_str());
        std::abort();
    }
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

App& App::add_system(const std::string& schedule, System system) {
    world_.schedules().get_or_add(schedule).add(std::move(system));
    return *this;
}

App& App::configure_set(const std::string& schedule, SetConfig set) {
    world_.schedules().get_or_add(schedule).configure_set(std::move(set));
    return *this;
}

App& App::add_schedule(const std::string& name) {
    world_.schedules().get_or_add(name);
    return *this;
}

void App::finish() {
    if (finished_) return;
    finished_ = true;
    // By index: a finish step may add plug-ins, which are then built and finished too.
    for (size_t i = 0; i < plugins_.size(); ++i) plugins_[i]->finish(*this);
}

void App::update() {
    finish();
    if (!started_) {
        started_ = true;
        world_.run_schedule(schedule::Startup);
        world_.run_schedule(schedule::PostStartup);
    }
    ++frames_;
    world_.run_schedule(schedule::First);
    world_.run_schedule(schedule::PreUpdate);
    const uint32_t steps = world_.resource<FixedTime>() ? world_.resource<FixedTime>()->steps_this_frame : 0;
    for (uint32_t i = 0; i < steps; ++i) {
        world_.run_schedule(schedule::FixedUpdate);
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
    if (runner_) return runner_(*this);
    while (!world_.has_resource<AppExit>()) update();
    return world_.resource<AppExit>()->code;
}

}  // namespace qz::platform
