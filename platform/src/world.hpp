// The entity-component store the engine side is built on.
//
// Entities are an index plus a generation, so a stale handle never reaches a
// newer entity that reuses its slot. Every component type has one sparse-set
// store; queries visit entities in ascending index order, so nothing depends
// on insertion history or addresses. Resources are singletons that may be
// absent, stamped with the tick at which they were added and last changed.
//
// Structural edits (spawn, despawn, insert, remove) made while iterating a
// query go through Commands, which the schedule applies after the system.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace qz::platform {

struct Entity {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    friend constexpr bool operator==(Entity, Entity) = default;
    friend constexpr bool operator<(Entity a, Entity b) {
        return a.index != b.index ? a.index < b.index : a.generation < b.generation;
    }
    // The 64-bit identifier used where entities are ordered or printed.
    constexpr uint64_t bits() const { return (uint64_t{generation} << 32) | index; }
};
std::string to_string(Entity e);  // "7v0"

// The hierarchy, kept consistent by World::set_parent and World::despawn.
struct Parent {
    Entity entity;
};
struct Children {
    std::vector<Entity> entities;  // in the order they were attached
};

// Query filters.
template <class... Ts>
struct With {};
template <class... Ts>
struct Without {};

namespace detail {
size_t next_type_id();
template <class T>
size_t type_id() {
    static const size_t id = next_type_id();
    return id;
}

struct StoreBase {
    virtual ~StoreBase() = default;
    virtual bool contains(uint32_t index) const = 0;
    virtual void remove(uint32_t index) = 0;
    virtual size_t size() const = 0;
    virtual const std::vector<Entity>& entities() const = 0;
};

inline constexpr uint32_t kNoSlot = UINT32_MAX;

template <class T>
struct Store final : StoreBase {
    std::vector<uint32_t> sparse;  // entity index -> position in dense, or kNoSlot
    std::vector<Entity> owners;
    std::vector<T> dense;

    bool contains(uint32_t index) const override { return index < sparse.size() && sparse[index] != kNoSlot; }
    T* get(uint32_t index) { return contains(index) ? &dense[sparse[index]] : nullptr; }
    T& put(Entity e, T&& value) {
        if (e.index >= sparse.size()) sparse.resize(e.index + 1, kNoSlot);
        if (sparse[e.index] != kNoSlot) {
            dense[sparse[e.index]] = std::move(value);
            return dense[sparse[e.index]];
        }
        sparse[e.index] = static_cast<uint32_t>(dense.size());
        owners.push_back(e);
        dense.push_back(std::move(value));
        return dense.back();
    }
    void remove(uint32_t index) override {
        if (!contains(index)) return;
        const uint32_t pos = sparse[index];
        const uint32_t last = static_cast<uint32_t>(dense.size() - 1);
        if (pos != last) {
            dense[pos] = std::move(dense[last]);
            owners[pos] = owners[last];
            sparse[owners[pos].index] = pos;
        }
        dense.pop_back();
        owners.pop_back();
        sparse[index] = kNoSlot;
    }
    size_t size() const override { return dense.size(); }
    const std::vector<Entity>& entities() const override { return owners; }
};

struct ResourceBase {
    virtual ~ResourceBase() = default;
    uint32_t added_tick = 0;
    uint32_t changed_tick = 0;
};
template <class T>
struct ResourceBox final : ResourceBase {
    explicit ResourceBox(T&& v) : value(std::move(v)) {}
    T value;
};

template <class F>
struct FilterList;
}  // namespace detail

class World;
class Schedules;

// An ordered queue of world edits. Entities spawned through it exist at once
// (their ids can be used in later commands); an edit whose target entity is
// gone by the time it is applied is logged and skipped.
class Commands {
public:
    explicit Commands(World& w) : world_(&w) {}

    Entity spawn();
    void despawn(Entity e);
    template <class T>
    void insert(Entity e, T value);
    template <class T>
    void remove(Entity e);
    void set_parent(Entity child, Entity parent);
    template <class T>
    void insert_resource(T value);
    template <class T>
    void remove_resource();
    // Any other edit.
    void add(std::function<void(World&)> edit) { queue_.push_back(std::move(edit)); }

    bool empty() const { return queue_.empty(); }
    // Applies the queued edits in order (edits queued by edits run after them).
    void apply();

private:
    void on_entity(Entity e, const char* what, std::function<void(World&)> edit);
    World* world_;
    std::vector<std::function<void(World&)>> queue_;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- entities
    Entity spawn();
    bool alive(Entity e) const;
    // Despawns the entity and all its descendants; false when it was gone.
    bool despawn(Entity e);
    size_t entity_count() const { return alive_count_; }
    // Attaches `child` under `parent` (detaching it from any former parent).
    void set_parent(Entity child, Entity parent);
    void remove_parent(Entity child);

    // --- components
    template <class T>
    T& insert(Entity e, T value) {
        require_alive(e, typeid(T).name());
        return store<T>().put(e, std::move(value));
    }
    template <class T>
    T* get(Entity e) {
        if (!alive(e)) return nullptr;
        auto* s = find_store<T>();
        return s ? s->get(e.index) : nullptr;
    }
    template <class T>
    bool has(Entity e) {
        return get<T>(e) != nullptr;
    }
    template <class T>
    void remove(Entity e) {
        if (!alive(e)) return;
        if (auto* s = find_store<T>()) s->remove(e.index);
    }

    // Calls f(Entity, Cs&...) for every entity that has all of Cs and passes
    // the With/Without filters, in ascending entity order. Use Commands for
    // structural edits inside f.
    template <class... Cs, class F, class... Filters>
    void each(F&& f, Filters... filters);
    // The entities a query with the same arguments would visit.
    template <class... Cs, class... Filters>
    std::vector<Entity> entities_with(Filters... filters);

    // --- resources
    template <class T>
    T& insert_resource(T value) {
        auto id = detail::type_id<T>();
        if (id >= resources_.size()) resources_.resize(id + 1);
        resources_[id] = std::make_unique<detail::ResourceBox<T>>(std::move(value));
        resources_[id]->added_tick = resources_[id]->changed_tick = change_tick_;
        return static_cast<detail::ResourceBox<T>*>(resources_[id].get())->value;
    }
    // Read access; does not count as a change.
    template <class T>
    const T* resource() const {
        auto* b = find_resource<T>();
        return b ? &b->value : nullptr;
    }
    // Write access; marks the resource changed.
    template <class T>
    T* resource_mut() {
        auto* b = find_resource<T>();
        if (!b) return nullptr;
        b->changed_tick = change_tick_;
        return &b->value;
    }
    // Write access that leaves the change tick alone.
    template <class T>
    T* resource_bypass_change() {
        auto* b = find_resource<T>();
        return b ? &b->value : nullptr;
    }
    template <class T>
    bool has_resource() const {
        return find_resource<T>() != nullptr;
    }
    // Added or changed since the running system last ran.
    template <class T>
    bool resource_changed() const {
        auto* b = find_resource<T>();
        return b && b->changed_tick > last_run_tick_;
    }
    template <class T>
    bool resource_added() const {
        auto* b = find_resource<T>();
        return b && b->added_tick > last_run_tick_;
    }
    template <class T>
    std::optional<T> remove_resource() {
        auto id = detail::type_id<T>();
        if (id >= resources_.size() || !resources_[id]) return std::nullopt;
        std::optional<T> out(std::move(static_cast<detail::ResourceBox<T>*>(resources_[id].get())->value));
        resources_[id].reset();
        return out;
    }

    // --- commands, ticks, schedules
    Commands& commands() { return commands_; }
    void apply_commands() { commands_.apply(); }

    // The tick advances once per system run; change detection compares a
    // resource's ticks with the last run of the system now running.
    uint32_t change_tick() const { return change_tick_; }
    uint32_t last_run_tick() const { return last_run_tick_; }
    // Used by the schedule runner around each system.
    uint32_t begin_system(uint32_t system_last_run) {
        last_run_tick_ = system_last_run;
        return ++change_tick_;
    }
    // Edits made between systems (by commands, the runner, the renderer or a
    // test) get a tick of their own, newer than every system that has run,
    // so the system that ran last sees them too.
    void end_system() { last_run_tick_ = change_tick_++; }
    void restore_last_run_tick(uint32_t t) { last_run_tick_ = t; }

    Schedules& schedules() { return *schedules_; }
    // Runs a schedule by name (no-op when it does not exist).
    void run_schedule(const std::string& name);

private:
    template <class T>
    detail::Store<T>& store() {
        auto id = detail::type_id<T>();
        if (id >= stores_.size()) stores_.resize(id + 1);
        if (!stores_[id]) stores_[id] = std::make_unique<detail::Store<T>>();
        return *static_cast<detail::Store<T>*>(stores_[id].get());
    }
    template <class T>
    detail::Store<T>* find_store() {
        auto id = detail::type_id<T>();
        return id < stores_.size() ? static_cast<detail::Store<T>*>(stores_[id].get()) : nullptr;
    }
    template <class T>
    const detail::ResourceBox<T>* find_resource() const {
        auto id = detail::type_id<T>();
        return id < resources_.size() ? static_cast<const detail::ResourceBox<T>*>(resources_[id].get()) : nullptr;
    }
    template <class T>
    detail::ResourceBox<T>* find_resource() {
        auto id = detail::type_id<T>();
        return id < resources_.size() ? static_cast<detail::ResourceBox<T>*>(resources_[id].get()) : nullptr;
    }
    void require_alive(Entity e, const char* what) const;
    void detach_from_parent(Entity child);
    // Candidates for a query: the smallest store among the required types.
    template <class... Cs>
    std::vector<Entity> candidates();
    template <class C>
    bool store_has(uint32_t index) {
        auto* s = find_store<C>();
        return s && s->contains(index);
    }
    template <class... Cs>
    bool has_all(uint32_t index) {
        return (store_has<Cs>(index) && ...);
    }
    template <class... Cs>
    bool has_none(uint32_t index) {
        return (!store_has<Cs>(index) && ...);
    }
    template <class... Ts>
    bool pass(uint32_t index, With<Ts...>) {
        return has_all<Ts...>(index);
    }
    template <class... Ts>
    bool pass(uint32_t index, Without<Ts...>) {
        return has_none<Ts...>(index);
    }

    std::vector<uint32_t> generations_;
    std::vector<bool> live_;
    std::vector<uint32_t> free_;
    size_t alive_count_ = 0;
    std::vector<std::unique_ptr<detail::StoreBase>> stores_;
    std::vector<std::unique_ptr<detail::ResourceBase>> resources_;
    Commands commands_;
    uint32_t change_tick_ = 1;
    uint32_t last_run_tick_ = 0;
    std::unique_ptr<Schedules> schedules_;
};

// ---- template bodies

template <class... Cs>
std::vector<Entity> World::candidates() {
    static_assert(sizeof...(Cs) > 0, "a query needs at least one component type");
    const std::vector<Entity>* best = nullptr;
    bool missing = false;
    auto consider = [&](detail::StoreBase* s) {
        if (!s) {
            missing = true;
            return;
        }
        if (!best || s->size() < best->size()) best = &s->entities();
    };
    (consider(find_store<Cs>()), ...);
    if (missing || !best) return {};
    std::vector<Entity> out(*best);
    std::sort(out.begin(), out.end());
    return out;
}

template <class... Cs, class... Filters>
std::vector<Entity> World::entities_with(Filters... filters) {
    std::vector<Entity> out;
    for (Entity e : candidates<Cs...>())
        if (has_all<Cs...>(e.index) && (pass(e.index, filters) && ...)) out.push_back(e);
    return out;
}

template <class... Cs, class F, class... Filters>
void World::each(F&& f, Filters... filters) {
    for (Entity e : entities_with<Cs...>(filters...)) {
        if (!alive(e) || !has_all<Cs...>(e.index)) continue;  // removed by an earlier call
        f(e, *find_store<Cs>()->get(e.index)...);
    }
}

template <class T>
void Commands::insert(Entity e, T value) {
    on_entity(e, typeid(T).name(),
              [e, v = std::make_shared<T>(std::move(value))](World& w) { w.insert<T>(e, std::move(*v)); });
}
template <class T>
void Commands::remove(Entity e) {
    on_entity(e, typeid(T).name(), [e](World& w) { w.remove<T>(e); });
}
template <class T>
void Commands::insert_resource(T value) {
    add([v = std::make_shared<T>(std::move(value))](World& w) { w.insert_resource<T>(std::move(*v)); });
}
template <class T>
void Commands::remove_resource() {
    add([](World& w) { w.remove_resource<T>(); });
}

}  // namespace qz::platform
