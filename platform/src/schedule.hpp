// Schedules: named lists of systems run in a fixed order on one thread.
//
// A system has a name, the sets it belongs to, before/after constraints that
// name systems or sets, and run conditions. The order is a topological sort
// of the constraints in which, among the systems free to run next, the one
// added first goes first: adding a system never reorders unrelated ones.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/src/world.hpp"

namespace qz::platform {

using SystemFn = std::function<void(World&)>;
using Condition = std::function<bool(World&)>;

// The standard schedules of one frame, in the order App::update runs them.
namespace schedule {
inline const std::string Startup = "Startup";          // once, before the first frame
inline const std::string PostStartup = "PostStartup";  // once, after Startup
inline const std::string First = "First";
inline const std::string PreUpdate = "PreUpdate";
inline const std::string FixedUpdate = "FixedUpdate";  // n times a frame, n from the time update
inline const std::string AfterFixedMainLoop = "AfterFixedMainLoop";
inline const std::string Update = "Update";
inline const std::string PostUpdate = "PostUpdate";
inline const std::string Last = "Last";
}  // namespace schedule

// Names of the platform's own systems, for before/after constraints.
namespace system_name {
inline const std::string TimeUpdate = "time_update_system";  // First
inline const std::string Input = "input_system";             // PreUpdate
}  // namespace system_name

struct System {
    std::string name;
    SystemFn run;
    std::vector<std::string> sets;
    std::vector<std::string> run_before;
    std::vector<std::string> run_after;
    std::vector<Condition> conditions;
    uint32_t last_run = 0;

    System&& in_set(std::string set) && {
        sets.push_back(std::move(set));
        return std::move(*this);
    }
    System&& before(std::string other) && {
        run_before.push_back(std::move(other));
        return std::move(*this);
    }
    System&& after(std::string other) && {
        run_after.push_back(std::move(other));
        return std::move(*this);
    }
    System&& run_if(Condition c) && {
        conditions.push_back(std::move(c));
        return std::move(*this);
    }
};

// make_system("name", fn).in_set("S").after("other").run_if(cond)
inline System make_system(std::string name, SystemFn fn) {
    System s;
    s.name = std::move(name);
    s.run = std::move(fn);
    return s;
}

// Constraints and conditions that apply to every member of a set.
struct SetConfig {
    std::string name;
    std::vector<std::string> run_before;
    std::vector<std::string> run_after;
    std::vector<Condition> conditions;

    SetConfig&& before(std::string other) && {
        run_before.push_back(std::move(other));
        return std::move(*this);
    }
    SetConfig&& after(std::string other) && {
        run_after.push_back(std::move(other));
        return std::move(*this);
    }
    SetConfig&& run_if(Condition c) && {
        conditions.push_back(std::move(c));
        return std::move(*this);
    }
};
inline SetConfig make_set(std::string name) {
    SetConfig s;
    s.name = std::move(name);
    return s;
}

class Schedule {
public:
    explicit Schedule(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // A second system of the same name in one schedule is a programming error.
    void add(System s);
    // Merges into the set's configuration (constraints and conditions add up).
    void configure_set(SetConfig c);
    // Runs every system whose conditions hold, in order, applying the world's
    // commands after each one.
    void run(World& world);
    // The system names in run order (sorts when needed).
    std::vector<std::string> order();
    bool contains(const std::string& system_name) const;

private:
    void sort();
    bool conditions_hold(const System& s, World& world) const;

    std::string name_;
    std::vector<System> systems_;
    std::map<std::string, SetConfig> sets_;
    std::vector<size_t> order_;
    bool sorted_ = false;
    bool running_ = false;
};

class Schedules {
public:
    Schedule& get_or_add(const std::string& name);
    Schedule* find(const std::string& name);
    bool contains(const std::string& name) const { return by_name_.count(name) != 0; }
    // Runs the named schedule; does nothing when it does not exist.
    void run(const std::string& name, World& world);

private:
    std::map<std::string, Schedule> by_name_;
};

// Common run conditions.
template <class T>
Condition resource_exists() {
    return [](World& w) { return w.has_resource<T>(); };
}
template <class T>
Condition resource_changed() {
    return [](World& w) { return w.resource_changed<T>(); };
}
inline Condition not_(Condition c) {
    return [c = std::move(c)](World& w) { return !c(w); };
}

}  // namespace qz::platform
