/*
 * Turns systems and their before/after constraints into one run order, then runs them one at a
 * time against a World. Adding a system or configuring a set only marks the order stale; the next
 * build works it out again, and running or listing a schedule builds it first. Constraints on sets
 * are expanded to their members, so the sort deals only with system indexes. During a run, each
 * system's conditions are checked just before its turn, and the world's commands are applied
 * before the next system is considered.
 */
#include "platform/src/schedule.hpp"

#include <set>

#include <fmt/format.h>

#include "core/src/fatal.hpp"

namespace qz::platform {

void Schedule::add(System s) {
    if (contains(s.name)) fatal("internal error: system {} added twice to schedule {}", s.name, name());
    systems_.push_back(std::move(s));
    built_ = false;
}

void Schedule::configure_set(SetConfig c) {
    // The first call for a set creates its entry, and later calls append to it, so several callers
    // can each add constraints to the same set.
    auto& slot = sets_.try_emplace(c.set, c.set).first->second;
    for (auto& b : c.run_before) slot.run_before.push_back(b);
    for (auto& a : c.run_after) slot.run_after.push_back(a);
    for (auto& cond : c.conditions) slot.conditions.push_back(std::move(cond));
    built_ = false;
}

bool Schedule::contains(std::string_view system_name) const {
    for (const auto& s : systems_)
        if (s.name == system_name) return true;
    return false;
}

// The work is skipped while `built_` holds. A failed build leaves it false, so the next call tries
// again and reports the error anew.
Res<void> Schedule::build() {
    if (built_) return {};
    const size_t n = systems_.size();
    // The members of each system name and of each set.
    std::map<std::string_view, std::vector<size_t>> by_system, by_set;
    for (size_t i = 0; i < n; ++i) {
        by_system[systems_[i].name].push_back(i);
        for (const SetLabel set : systems_[i].sets) by_set[set.name()].push_back(i);
    }
    for (const auto& [set, cfg] : sets_) by_set[set.name()];  // a configured set exists, even without members
    std::vector<std::set<size_t>> succ(n);
    std::vector<size_t> indegree(n, 0);
    auto edge = [&](size_t from, size_t to) {
        // Skipping self edges lets a system run before a set it belongs to, meaning before the
        // other members. Each pair counts once: a repeated constraint that raised the indegree to
        // 2 would be lowered only once by the sort, and the system would never become ready.
        if (from != to && succ[from].insert(to).second) ++indegree[to];
    };
    auto link = [&](std::string_view subject, const std::vector<size_t>& subjects,
                     const std::vector<Constraint>& constraints, bool before) -> Res<void> {
        for (const Constraint& c : constraints) {
            const auto& names = c.names_set ? by_set : by_system;
            auto it = names.find(c.name);
            if (it == names.end()) {
                if (c.optional) continue;
                return Err{Error(fmt::format(
                    "schedule {}: {} runs {} {} {}, which is not in this schedule (a misspelt label, or "
                    "{}_if_present for one that another plug-in may not add)",
                    name(), subject, before ? "before" : "after", c.names_set ? "set" : "system", c.name,
                    before ? "before" : "after"))};
            }
            // Every subject is paired with every named system. A configured set without members
            // passes the lookup but adds no edges.
            for (size_t a : subjects)
                for (size_t b : it->second) before ? edge(a, b) : edge(b, a);
        }
        return {};
    };
    for (size_t i = 0; i < n; ++i) {
        const std::string subject = "system " + systems_[i].name;
        QZ_CHECK(link(subject, {i}, systems_[i].run_before, true));
        QZ_CHECK(link(subject, {i}, systems_[i].run_after, false));
    }
    for (const auto& [set, cfg] : sets_) {
        const std::string subject = fmt::format("set {}", set.name());
        const auto& members = by_set[set.name()];
        QZ_CHECK(link(subject, members, cfg.run_before, true));
        QZ_CHECK(link(subject, members, cfg.run_after, false));
    }
    // Kahn's algorithm, always taking the earliest-added ready system.
    std::set<size_t> ready;
    for (size_t i = 0; i < n; ++i)
        if (indegree[i] == 0) ready.insert(i);
    order_.clear();
    while (!ready.empty()) {
        // The set is sorted, so its first element is the lowest index. With A, B and C added in
        // that order and A running after C, B and C start ready, and the order is B, C, A.
        size_t i = *ready.begin();
        ready.erase(ready.begin());
        order_.push_back(i);
        for (size_t j : succ[i])
            if (--indegree[j] == 0) ready.insert(j);
    }
    if (order_.size() != n) {
        std::string cycle;
        // Systems that merely wait on the cycle never reach zero either, so they are listed too:
        // if A and B block each other and C runs after B, all three appear.
        for (size_t i = 0; i < n; ++i)
            if (indegree[i] != 0) cycle += (cycle.empty() ? "" : ", ") + systems_[i].name;
        return Err{Error(fmt::format("schedule {} has an ordering cycle among: {}", name(), cycle))};
    }
    built_ = true;
    return {};
}

void Schedule::build_or_stop() {
    if (auto built = build(); !built) fatal("internal error: {}", built.error().message());
}

std::vector<std::string> Schedule::order() {
    build_or_stop();
    std::vector<std::string> out;
    for (size_t i : order_) out.push_back(systems_[i].name);
    return out;
}

// The system's own conditions come first, then those of its sets, stopping at the first false, so
// a later condition may not be called at all.
bool Schedule::conditions_hold(const System& s, World& world) const {
    for (const auto& c : s.conditions)
        if (!c(world)) return false;
    for (const SetLabel set : s.sets) {
        auto it = sets_.find(set);
        if (it == sets_.end()) continue;
        for (const auto& c : it->second.conditions)
            if (!c(world)) return false;
    }
    return true;
}

void Schedule::run(World& world) {
    if (running_) fatal("internal error: schedule {} run from inside itself", name());
    build_or_stop();
    running_ = true;
    // A schedule run from inside a system (a level switch, for one) must give
    // that system its change-detection view back when it returns.
    const uint32_t outer_last_run = world.last_run_tick();
    // Indexes stay valid: systems cannot be added to a running schedule's list
    // (adding goes through App before the run or between frames).
    const std::vector<size_t> order = order_;
    for (size_t i : order) {
        System& s = systems_[i];
        // The conditions are checked after this call, so a test such as resource_changed inside
        // them is measured against this system's own last run.
        world.begin_system(s.last_run);
        const bool go = conditions_hold(s, world);
        if (go) {
            s.run(world);
            // A system that was skipped keeps its old tick, so it sees every
            // change made since it last really ran.
            s.last_run = world.change_tick();
        }
        world.end_system();
        // This happens for skipped systems too, and before the next one's conditions are checked,
        // so those see the commands' effects.
        world.apply_commands();
    }
    running_ = false;
    world.restore_last_run_tick(outer_last_run);
}

// An existing schedule is returned unchanged. Map entries do not move, so the reference stays
// valid while other schedules are added.
Schedule& Schedules::get_or_add(ScheduleLabel label) { return by_label_.try_emplace(label, label).first->second; }

Schedule* Schedules::find(ScheduleLabel label) {
    auto it = by_label_.find(label);
    return it == by_label_.end() ? nullptr : &it->second;
}

void Schedules::run(ScheduleLabel label, World& world) {
    if (auto* s = find(label)) s->run(world);
}

Res<void> Schedules::build_all() {
    for (auto& [label, s] : by_label_) QZ_CHECK(s.build());
    return {};
}

}  // namespace qz::platform
