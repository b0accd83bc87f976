// Schedules: labelled lists of systems run in a fixed order on one thread.
//
// A system has a name, the sets it belongs to, before/after constraints that
// name systems or sets, and run conditions. The order is a topological sort
// of the constraints in which, among the systems free to run next, the one
// added first goes first: adding a system never reorders unrelated ones.
//
// A constraint must name something in its schedule: a system of that name,
// or a set that has members or was configured there. Building the order
// fails, naming the constraint, when it does not; `before_if_present` and
// `after_if_present` name a system or set that another plug-in may not add.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/labels.hpp"
#include "platform/src/world.hpp"

namespace qz::platform {

using SystemFn = std::function<void(World&)>;
using Condition = std::function<bool(World&)>;

// The standard schedules of one frame, in the order App::update runs them.
namespace schedule {
inline constexpr ScheduleLabel Startup{"Startup"};          // once, before the first frame
inline constexpr ScheduleLabel PostStartup{"PostStartup"};  // once, after Startup
inline constexpr ScheduleLabel First{"First"};
inline constexpr ScheduleLabel PreUpdate{"PreUpdate"};
inline constexpr ScheduleLabel FixedUpdate{"FixedUpdate"};  // n times a frame, n from the time update
// Right after FixedUpdate in each fixed step, so after each game tick.
inline constexpr ScheduleLabel FixedPostUpdate{"FixedPostUpdate"};
inline constexpr ScheduleLabel AfterFixedMainLoop{"AfterFixedMainLoop"};  // once a frame, after the fixed steps
inline constexpr ScheduleLabel Update{"Update"};
inline constexpr ScheduleLabel PostUpdate{"PostUpdate"};
inline constexpr ScheduleLabel Last{"Last"};
}  // namespace schedule

// The platform's own systems, for before/after constraints.
namespace system_name {
inline constexpr SystemLabel TimeUpdate{"time_update_system"};  // First
inline constexpr SystemLabel Input{"input_system"};             // PreUpdate
}  // namespace system_name

// One before/after constraint: a system or a set, by label.
struct Constraint {
    std::string_view name;
    bool names_set = false;
    bool optional = false;  // may name what is not in the schedule
};

namespace detail {
// The before/after and run-condition builders shared by systems and sets.
template <class Self>
struct Constrained {
    std::vector<Constraint> run_before;
    std::vector<Constraint> run_after;
    std::vector<Condition> conditions;

    Self&& before(SystemLabel other) && { return add(run_before, {other.name(), false, false}); }
    Self&& before(SetLabel other) && { return add(run_before, {other.name(), true, false}); }
    Self&& after(SystemLabel other) && { return add(run_after, {other.name(), false, false}); }
    Self&& after(SetLabel other) && { return add(run_after, {other.name(), true, false}); }
    Self&& before_if_present(SystemLabel other) && { return add(run_before, {other.name(), false, true}); }
    Self&& before_if_present(SetLabel other) && { return add(run_before, {other.name(), true, true}); }
    Self&& after_if_present(SystemLabel other) && { return add(run_after, {other.name(), false, true}); }
    Self&& after_if_present(SetLabel other) && { return add(run_after, {other.name(), true, true}); }
    Self&& run_if(Condition c) && {
        conditions.push_back(std::move(c));
        return static_cast<Self&&>(*this);
    }

private:
    Self&& add(std::vector<Constraint>& list, Constraint c) {
        list.push_back(c);
        return static_cast<Self&&>(*this);
    }
};
}  // namespace detail

struct System : detail::Constrained<System> {
    std::string name;
    SystemFn run;
    std::vector<SetLabel> sets;
    uint32_t last_run = 0;

    System&& in_set(SetLabel set) && {
        sets.push_back(set);
        return std::move(*this);
    }
};

// make_system("name", fn).in_set(Set).after(system_name::Input).run_if(cond).
// Systems that others order themselves against are made from their label.
inline System make_system(std::string name, SystemFn fn) {
    System s;
    s.name = std::move(name);
    s.run = std::move(fn);
    return s;
}
inline System make_system(SystemLabel label, SystemFn fn) { return make_system(std::string(label.name()), std::move(fn)); }

// Constraints and conditions that apply to every member of a set.
struct SetConfig : detail::Constrained<SetConfig> {
    explicit SetConfig(SetLabel s) : set(s) {}
    SetLabel set;
};
inline SetConfig make_set(SetLabel set) { return SetConfig(set); }

class Schedule {
public:
    explicit Schedule(ScheduleLabel label) : label_(label) {}
    ScheduleLabel label() const { return label_; }
    std::string_view name() const { return label_.name(); }

    // A second system of the same name in one schedule is a programming error.
    void add(System s);
    // Merges into the set's configuration (constraints and conditions add up).
    void configure_set(SetConfig c);
    // Orders the systems; fails naming the first constraint that names
    // nothing in this schedule, or the systems of an ordering cycle.
    Res<void> build();
    // Runs every system whose conditions hold, in order, applying the world's
    // commands after each one. A schedule that does not build stops the
    // program with the reason.
    void run(World& world);
    // The system names in run order (builds when needed).
    std::vector<std::string> order();
    bool contains(std::string_view system_name) const;
    bool contains(SystemLabel system) const { return contains(system.name()); }

private:
    void build_or_stop();
    bool conditions_hold(const System& s, World& world) const;

    ScheduleLabel label_;
    std::vector<System> systems_;
    std::map<SetLabel, SetConfig> sets_;
    std::vector<size_t> order_;
    bool built_ = false;
    bool running_ = false;
};

class Schedules {
public:
    Schedule& get_or_add(ScheduleLabel label);
    Schedule* find(ScheduleLabel label);
    bool contains(ScheduleLabel label) const { return by_label_.count(label) != 0; }
    // Runs the schedule; does nothing when it does not exist.
    void run(ScheduleLabel label, World& world);
    // Builds every schedule, stopping at the first that fails.
    Res<void> build_all();

private:
    std::map<ScheduleLabel, Schedule> by_label_;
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
