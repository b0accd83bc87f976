#include "platform/src/schedule.hpp"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace qz::platform {

void Schedule::add(System s) {
    if (contains(s.name)) {
        std::fprintf(stderr, "internal error: system %s added twice to schedule %s\n", s.name.c_str(), name_.c_str());
        std::abort();
    }
    systems_.push_back(std::move(s));
    sorted_ = false;
}

void Schedule::configure_set(SetConfig c) {
    auto& slot = sets_.try_emplace(c.name, make_set(c.name)).first->second;
    for (auto& b : c.run_before) slot.run_before.push_back(std::move(b));
    for (auto& a : c.run_after) slot.run_after.push_back(std::move(a));
    for (auto& cond : c.conditions) slot.conditions.push_back(std::move(cond));
    sorted_ = false;
}

bool Schedule::contains(const std::string& system_name) const {
    for (const auto& s : systems_)
        if (s.name == system_name) return true;
    return false;
}

void Schedule::sort() {
    const size_t n = systems_.size();
    // Members of each name: a system's own name, and every set it belongs to.
    std::map<std::string, std::vector<size_t>> members;
    for (size_t i = 0; i < n; ++i) {
        members[systems_[i].name].push_back(i);
        for (const auto& set : systems_[i].sets) members[set].push_back(i);
    }
    std::vector<std::set<size_t>> succ(n);
    std::vector<size_t> indegree(n, 0);
    auto edge = [&](size_t from, size_t to) {
        if (from != to && succ[from].insert(to).second) ++indegree[to];
    };
    // Constraints naming nothing in this schedule are ignored: the system or
    // set they name may belong to a plug-in that is not part of this app.
    auto order_names = [&](const std::vector<size_t>& subjects, const std::vector<std::string>& names, bool before) {
        for (const auto& name : names) {
            auto it = members.find(name);
            if (it == members.end()) continue;
            for (size_t a : subjects)
                for (size_t b : it->second) before ? edge(a, b) : edge(b, a);
        }
    };
    for (size_t i = 0; i < n; ++i) {
        order_names({i}, systems_[i].run_before, true);
        order_names({i}, systems_[i].run_after, false);
    }
    for (const auto& [name, cfg] : sets_) {
        auto it = members.find(name);
        if (it == members.end()) continue;
        order_names(it->second, cfg.run_before, true);
        order_names(it->second, cfg.run_after, false);
    }
    // Kahn's algorithm, always taking the earliest-added ready system.
    std::set<size_t> ready;
    for (size_t i = 0; i < n; ++i)
        if (indegree[i] == 0) ready.insert(i);
    order_.clear();
    while (!ready.empty()) {
        size_t i = *ready.begin();
        ready.erase(ready.begin());
        order_.push_back(i);
        for (size_t j : succ[i])
            if (--indegree[j] == 0) ready.insert(j);
    }
    if (order_.size() != n) {
        std::string cycle;
        for (size_t i = 0; i < n; ++i)
            if (indegree[i] != 0) cycle += (cycle.empty() ? "" : ", ") + systems_[i].name;
        std::fprintf(stderr, "internal error: schedule %s has an ordering cycle among: %s\n", name_.c_str(),
                     cycle.c_str());
        std::abort();
    }
    sorted_ = true;
}

std::vector<std::string> Schedule::order() {
    if (!sorted_) sort();
    std::vector<std::string> out;
    for (size_t i : order_) out.push_back(systems_[i].name);
    return out;
}

bool Schedule::conditions_hold(const System& s, World& world) const {
    for (const auto& c : s.conditions)
        if (!c(world)) return false;
    for (const auto& set : s.sets) {
        auto it = sets_.find(set);
        if (it == sets_.end()) continue;
        for (const auto& c : it->second.conditions)
            if (!c(world)) return false;
    }
    return true;
}

void Schedule::run(World& world) {
    if (running_) {
        std::fprintf(stderr, "internal error: schedule %s run from inside itself\n", name_.c_str());
        std::abort();
    }
    if (!sorted_) sort();
    running_ = true;
    // A schedule run from inside a system (a level switch, for one) must give
    // that system its change-detection view back when it returns.
    const uint32_t outer_last_run = world.last_run_tick();
    // Indexes stay valid: systems cannot be added to a running schedule's list
    // (adding goes through App before the run or between frames).
    const std::vector<size_t> order = order_;
    for (size_t i : order) {
        System& s = systems_[i];
        world.begin_system(s.last_run);
        const bool go = conditions_hold(s, world);
        if (go) {
            s.run(world);
            // A system that was skipped keeps its old tick, so it sees every
            // change made since it last really ran.
            s.last_run = world.change_tick();
        }
        world.end_system();
        world.apply_commands();
    }
    running_ = false;
    world.restore_last_run_tick(outer_last_run);
}

Schedule& Schedules::get_or_add(const std::string& name) { return by_name_.try_emplace(name, name).first->second; }

Schedule* Schedules::find(const std::string& name) {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &it->second;
}

void Schedules::run(const std::string& name, World& world) {
    if (auto* s = find(name)) s->run(world);
}

}  // namespace qz::platform
