// The entity-component store the engine side is built on.
//
// Entities are an index plus a generation, so a stale handle never reaches a
// newer entity that reuses its slot. Every component type has one sparse-set
// store whose dense arrays are kept in ascending entity order (restored once,
// lazily, after edits that disturb it), so a query walks the smallest store
// it needs in place and visits entities in ascending index order: nothing
// depends on insertion history or addresses. Components and resources (the
// singletons, which may be absent) are stamped with the tick at which they
// were added and last changed.
//
// Structural edits (spawn, despawn, insert, remove) made while iterating a
// query go through Commands, which the schedule applies after the system.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/src/command_buffer.hpp"
#include "platform/src/labels.hpp"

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

// The type's full name ("qz::platform::Time"), for messages.
std::string demangled_type_name(const char* mangled);
template <class T>
const std::string& type_name() {
    static const std::string name = demangled_type_name(typeid(T).name());
    return name;
}

// Query filters. Added and Changed compare a component's ticks with the last
// run of the system now running, as resource_added and resource_changed do;
// a component counts as changed when it was inserted or accessed mutably
// (get_mut, or a query that hands it out without const).
template <class... Ts>
struct With {};
template <class... Ts>
struct Without {};
template <class T>
struct Added {};
template <class T>
struct Changed {};

namespace detail {
size_t next_type_id();
template <class T>
size_t type_id() {
    static const size_t id = next_type_id();
    return id;
}

inline constexpr uint32_t kNoSlot = UINT32_MAX;

// Ticks wrap: `tick` is later than `last_run` when it is fewer ticks before
// `now`. Exact for ticks up to 2^31 ticks old.
constexpr bool newer(uint32_t tick, uint32_t last_run, uint32_t now) {
    return uint32_t(now - tick) < uint32_t(now - last_run);
}

// Stops the program: a structural edit of a store that a query is walking.
[[noreturn]] void edit_during_query(const char* what, std::string_view type);
// Stops the program: res<T>() of a resource that is absent.
[[noreturn]] void missing_resource(std::string_view type);

// The part of a component store that does not depend on the type: which
// entity owns each dense slot, its ticks, and the sparse index. The dense
// arrays are in ascending entity order whenever `ordered` is set; edits that
// break the order clear it, and the next query restores it once.
struct StoreBase {
    explicit StoreBase(const std::string& type) : type(type) {}
    virtual ~StoreBase() = default;

    const std::string& type;
    std::vector<uint32_t> sparse;  // entity index -> dense slot, or kNoSlot
    std::vector<uint64_t> present;  // one bit per entity index: what With and Without read
    std::vector<Entity> owners;
    std::vector<uint32_t> added;    // tick of insertion, per slot
    std::vector<uint32_t> changed;  // tick of the last insertion or mutable access, per slot
    bool ordered = true;
    uint32_t walkers = 0;  // queries walking the store right now

    size_t size() const { return owners.size(); }
    uint32_t slot(uint32_t index) const { return index < sparse.size() ? sparse[index] : kNoSlot; }
    bool contains(uint32_t index) const {
        return index / 64 < present.size() && (present[index / 64] >> (index % 64) & 1) != 0;
    }
    virtual void remove(uint32_t index) = 0;
    void make_ordered() {
        if (!ordered) reorder();
    }

protected:
    virtual void reorder() = 0;
    void guard(const char* what) const {
        if (walkers != 0) edit_during_query(what, type);
    }
};

template <class T>
struct Store final : StoreBase {
    Store() : StoreBase(type_name<T>()) {}
    std::vector<T> dense;

    T* get(uint32_t index) {
        const uint32_t s = slot(index);
        return s == kNoSlot ? nullptr : &dense[s];
    }
    const T* get(uint32_t index) const {
        const uint32_t s = slot(index);
        return s == kNoSlot ? nullptr : &dense[s];
    }
    T& put(Entity e, T&& value, uint32_t tick) {
        if (const uint32_t s = slot(e.index); s != kNoSlot) {
            dense[s] = std::move(value);
            changed[s] = tick;
            return dense[s];
        }
        guard("an insertion");
        if (e.index >= sparse.size()) {
            sparse.resize(size_t(e.index) + 1, kNoSlot);
            present.resize(sparse.size() / 64 + 1, 0);
        }
        present[e.index / 64] |= uint64_t{1} << (e.index % 64);
        if (!owners.empty() && owners.back().index > e.index) ordered = false;
        sparse[e.index] = static_cast<uint32_t>(dense.size());
        owners.push_back(e);
        added.push_back(tick);
        changed.push_back(tick);
        dense.push_back(std::move(value));
        return dense.back();
    }
    void remove(uint32_t index) override {
        const uint32_t pos = slot(index);
        if (pos == kNoSlot) return;
        guard("a removal");
        const uint32_t last = static_cast<uint32_t>(dense.size() - 1);
        if (pos != last) {
            dense[pos] = std::move(dense[last]);
            owners[pos] = owners[last];
            added[pos] = added[last];
            changed[pos] = changed[last];
            sparse[owners[pos].index] = pos;
            ordered = false;
        }
        dense.pop_back();
        owners.pop_back();
        added.pop_back();
        changed.pop_back();
        sparse[index] = kNoSlot;
        present[index / 64] &= ~(uint64_t{1} << (index % 64));
    }

protected:
    void reorder() override {
        const size_t n = dense.size();
        std::vector<uint32_t> by_entity(n);
        for (size_t i = 0; i < n; ++i) by_entity[i] = static_cast<uint32_t>(i);
        std::sort(by_entity.begin(), by_entity.end(),
                  [&](uint32_t a, uint32_t b) { return owners[a].index < owners[b].index; });
        std::vector<T> d;
        std::vector<Entity> o;
        std::vector<uint32_t> a, c;
        d.reserve(n);
        o.reserve(n);
        a.reserve(n);
        c.reserve(n);
        for (uint32_t from : by_entity) {
            d.push_back(std::move(dense[from]));
            o.push_back(owners[from]);
            a.push_back(added[from]);
            c.push_back(changed[from]);
        }
        dense = std::move(d);
        owners = std::move(o);
        added = std::move(a);
        changed = std::move(c);
        for (size_t i = 0; i < n; ++i) sparse[owners[i].index] = static_cast<uint32_t>(i);
        ordered = true;
    }
};

// A store's sparse index as raw memory for the length of one walk: the walk
// locks the stores it reads, so nothing reallocates them meanwhile.
struct SparseView {
    const uint32_t* sparse = nullptr;
    size_t size = 0;
    uint32_t slot(uint32_t index) const { return index < size ? sparse[index] : kNoSlot; }
};
inline SparseView sparse_view(const StoreBase* s) {
    return s ? SparseView{s->sparse.data(), s->sparse.size()} : SparseView{};
}
struct PresenceView {
    const uint64_t* words = nullptr;
    size_t size = 0;  // in words
    bool contains(uint32_t index) const { return index / 64 < size && (words[index / 64] >> (index % 64) & 1) != 0; }
};
inline PresenceView presence_view(const StoreBase* s) {
    return s ? PresenceView{s->present.data(), s->present.size()} : PresenceView{};
}

// A query filter made ready for one walk: the stores it reads, then (once
// the walk has ordered its stores) their raw views.
template <bool Present, size_t N>
struct PresenceTest {
    std::array<StoreBase*, N> stores;  // null: no entity has the type
    std::array<PresenceView, N> views{};
    void ready() {
        for (size_t k = 0; k < N; ++k) views[k] = presence_view(stores[k]);
    }
    bool pass(uint32_t index) const {
        for (const PresenceView& v : views)
            if (v.contains(index) != Present) return false;
        return true;
    }
};
template <bool OfInsertion>
struct TickTest {
    std::array<StoreBase*, 1> stores;
    uint32_t last_run, now;
    SparseView view{};
    const uint32_t* ticks = nullptr;
    void ready() {
        view = sparse_view(stores[0]);
        ticks = (OfInsertion ? stores[0]->added : stores[0]->changed).data();
    }
    bool pass(uint32_t index) const {
        const uint32_t s = view.slot(index);
        return s != kNoSlot && newer(ticks[s], last_run, now);
    }
};
template <class T>
struct FilterStores;
template <bool P, size_t N>
struct FilterStores<PresenceTest<P, N>> {
    static constexpr size_t count = N;
};
template <bool I>
struct FilterStores<TickTest<I>> {
    static constexpr size_t count = 1;
};

// Counts walkers of the stores of one walk for its length.
template <size_t N>
struct WalkLocks {
    std::array<StoreBase*, N> stores{};  // nulls allowed
    WalkLocks(const WalkLocks&) = delete;
    explicit WalkLocks(const std::array<StoreBase*, N>& s) : stores(s) {
        for (StoreBase* st : stores)
            if (st) ++st->walkers;
    }
    ~WalkLocks() {
        for (StoreBase* st : stores)
            if (st) --st->walkers;
    }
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
}  // namespace detail

class World;
class Schedules;

// An ordered queue of world edits. Entities spawned through it exist at once
// (their ids can be used in later commands); an edit whose target entity is
// gone by the time it is applied is logged and skipped. Each edit is a typed
// record in one buffer: queuing one allocates nothing of its own.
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
    // Any other edit: a callable taking World&.
    template <class F>
    void add(F&& edit);

    bool empty() const { return queue_.empty(); }
    size_t size() const { return queue_.size(); }
    // Applies the queued edits in order (edits queued by edits run after them).
    void apply();

private:
    World* world_;
    CommandBuffer queue_;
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
    // Inserts or replaces; a replacement counts as a change, not an addition.
    template <class T>
    T& insert(Entity e, T value) {
        require_alive(e, type_name<T>());
        return store<T>().put(e, std::move(value), change_tick_);
    }
    // Read access; does not count as a change.
    template <class T>
    const T* get(Entity e) const {
        if (!alive(e)) return nullptr;
        const auto* s = find_store<T>();
        return s ? s->get(e.index) : nullptr;
    }
    // Read access with the tick of the component's last change (insertion or
    // mutable access), for what mirrors components outside the schedule.
    template <class T>
    const T* get_with_tick(Entity e, uint32_t& changed_tick) const {
        if (!alive(e)) return nullptr;
        const auto* s = find_store<T>();
        const uint32_t slot = s ? s->slot(e.index) : detail::kNoSlot;
        if (slot == detail::kNoSlot) return nullptr;
        changed_tick = s->changed[slot];
        return &s->dense[slot];
    }
    // Write access; marks the component changed.
    template <class T>
    T* get_mut(Entity e) {
        if (!alive(e)) return nullptr;
        auto* s = find_store<T>();
        const uint32_t slot = s ? s->slot(e.index) : detail::kNoSlot;
        if (slot == detail::kNoSlot) return nullptr;
        s->changed[slot] = change_tick_;
        return &s->dense[slot];
    }
    template <class T>
    bool has(Entity e) const {
        return get<T>(e) != nullptr;
    }
    template <class T>
    void remove(Entity e) {
        if (!alive(e)) return;
        if (auto* s = find_store<T>()) s->remove(e.index);
    }

    // Calls f(Entity, Cs&...) for every entity that has all of Cs and passes
    // the filters (With, Without, Added, Changed), in ascending entity order.
    // A `const C` is handed out as `const C&` and does not count as a change;
    // any other C counts as changed for every entity visited. The walk is over
    // the stores themselves: structural edits (insertions of new components,
    // removals, despawns) of the stores of Cs or of the filters' types stop
    // the program while it runs, so use Commands for them; replacing a
    // component's value is fine.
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
    // The resource that must be there: its absence is a programming error and
    // stops the program with the type's name. resource<T>() is for the places
    // where absence is a state.
    template <class T>
    const T& res() const {
        auto* b = find_resource<T>();
        if (!b) detail::missing_resource(type_name<T>());
        return b->value;
    }
    template <class T>
    T& res_mut() {
        auto* b = find_resource<T>();
        if (!b) detail::missing_resource(type_name<T>());
        b->changed_tick = change_tick_;
        return b->value;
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
        return b && detail::newer(b->changed_tick, last_run_tick_, change_tick_);
    }
    template <class T>
    bool resource_added() const {
        auto* b = find_resource<T>();
        return b && detail::newer(b->added_tick, last_run_tick_, change_tick_);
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

    // The tick advances once per system run; change detection compares the
    // ticks of resources and components with the last run of the system now
    // running.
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
    // Runs a schedule (no-op when it does not exist).
    void run_schedule(ScheduleLabel label);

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
    const detail::Store<T>* find_store() const {
        auto id = detail::type_id<T>();
        return id < stores_.size() ? static_cast<const detail::Store<T>*>(stores_[id].get()) : nullptr;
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
    void require_alive(Entity e, std::string_view what) const;
    void detach_from_parent(Entity child);

    // Filters made ready for a walk; `none` is set when no entity can pass.
    template <class... Ts>
    detail::PresenceTest<true, sizeof...(Ts)> prepare(With<Ts...>, bool& none) {
        detail::PresenceTest<true, sizeof...(Ts)> t{{find_store<Ts>()...}};
        for (const auto* s : t.stores) none = none || !s;
        return t;
    }
    template <class... Ts>
    detail::PresenceTest<false, sizeof...(Ts)> prepare(Without<Ts...>, bool&) {
        return {{find_store<Ts>()...}};
    }
    template <class T>
    detail::TickTest<true> prepare(Added<T>, bool& none) {
        detail::StoreBase* s = find_store<T>();
        none = none || !s;
        return {{s}, last_run_tick_, change_tick_};
    }
    template <class T>
    detail::TickTest<false> prepare(Changed<T>, bool& none) {
        detail::StoreBase* s = find_store<T>();
        none = none || !s;
        return {{s}, last_run_tick_, change_tick_};
    }
    // A With filter's stores may drive the walk (they bound it as Cs do).
    template <size_t N>
    static void consider_driver(const detail::PresenceTest<true, N>& t, detail::StoreBase*& smallest) {
        for (detail::StoreBase* s : t.stores)
            if (s->size() < smallest->size()) smallest = s;
    }
    template <class T>
    static void consider_driver(const T&, detail::StoreBase*&) {}
    template <class... Cs, class Ready, class Visit, class... Filters>
    void walk(Ready&& ready, Visit&& visit, Filters... filters);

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

// Walks the smallest of the stores every visited entity must be in, in
// place (ordered first when an edit disturbed it): calls ready() once the
// stores are ordered and locked, then visit(entity, slots) with the entity's
// slot in the store of each of Cs. Every store the walk reads refuses
// structural edits until it ends.
template <class... Cs, class Ready, class Visit, class... Filters>
void World::walk(Ready&& ready, Visit&& visit, Filters... filters) {
    static_assert(sizeof...(Cs) > 0, "a query needs at least one component type");
    constexpr size_t K = sizeof...(Cs);
    const std::array<detail::StoreBase*, K> stores{find_store<std::remove_const_t<Cs>>()...};
    for (detail::StoreBase* s : stores)
        if (!s) return;
    bool none = false;
    auto tests = std::make_tuple(prepare(filters, none)...);
    if (none) return;
    detail::StoreBase* driver = stores[0];
    for (detail::StoreBase* s : stores)
        if (s->size() < driver->size()) driver = s;
    std::apply([&](const auto&... t) { (consider_driver(t, driver), ...); }, tests);
    // A store being walked is always ordered, so ordering never moves the
    // components an outer walk has handed out.
    for (detail::StoreBase* s : stores) s->make_ordered();
    driver->make_ordered();

    constexpr size_t kLocked = K + 1 + (detail::FilterStores<decltype(prepare(filters, none))>::count + ... + 0);
    std::array<detail::StoreBase*, kLocked> locked{};
    size_t at = 0;
    for (detail::StoreBase* s : stores) locked[at++] = s;
    locked[at++] = driver;
    std::apply([&](const auto&... t) { ((std::copy(t.stores.begin(), t.stores.end(), locked.begin() + at),
                                         at += t.stores.size()),
                                        ...); },
               tests);
    const detail::WalkLocks<kLocked> locks(locked);
    std::apply([](auto&... t) { (t.ready(), ...); }, tests);
    ready();

    std::array<detail::SparseView, K> views;
    size_t driver_k = K;
    for (size_t k = 0; k < K; ++k) {
        views[k] = detail::sparse_view(stores[k]);
        if (stores[k] == driver && driver_k == K) driver_k = k;
    }
    const size_t n = driver->size();
    const Entity* owners = driver->owners.data();
    // One loop per driving store (D == K: a With filter's store drives), so
    // that the driver's own slot is the loop counter, known at compile time.
    auto loop = [&]<size_t D, size_t... I>(std::integral_constant<size_t, D>, std::index_sequence<I...>) {
        std::array<uint32_t, K> slots;
        for (size_t i = 0; i < n; ++i) {
            const Entity e = owners[i];
            if (!(((slots[I] = I == D ? static_cast<uint32_t>(i) : views[I].slot(e.index)) != detail::kNoSlot) && ...))
                continue;
            if (!std::apply([&](const auto&... t) { return (t.pass(e.index) && ...); }, tests)) continue;
            visit(e, slots);
        }
    };
    [&]<size_t... D>(std::index_sequence<D...>) {
        ((driver_k == D ? (loop(std::integral_constant<size_t, D>{}, std::index_sequence_for<Cs...>{}), 0) : 0), ...);
    }(std::make_index_sequence<K + 1>{});
}

template <class... Cs, class... Filters>
std::vector<Entity> World::entities_with(Filters... filters) {
    std::vector<Entity> out;
    walk<Cs...>([] {}, [&](Entity e, const auto&) { out.push_back(e); }, filters...);
    return out;
}

template <class... Cs, class F, class... Filters>
void World::each(F&& f, Filters... filters) {
    const uint32_t now = change_tick_;
    const std::tuple<detail::Store<std::remove_const_t<Cs>>*...> typed{find_store<std::remove_const_t<Cs>>()...};
    // Raw arrays, taken once the walk has ordered and locked the stores.
    std::tuple<std::remove_const_t<Cs>*...> dense{};
    std::array<uint32_t*, sizeof...(Cs)> changed{};
    walk<Cs...>(
        [&] {
            [&]<size_t... I>(std::index_sequence<I...>) {
                ((std::get<I>(dense) = std::get<I>(typed)->dense.data(),
                  changed[I] = std::get<I>(typed)->changed.data()),
                 ...);
            }(std::index_sequence_for<Cs...>{});
        },
        [&](Entity e, const std::array<uint32_t, sizeof...(Cs)>& slots) {
            [&]<size_t... I>(std::index_sequence<I...>) {
                (
                    [&] {
                        if constexpr (!std::is_const_v<Cs>) changed[I][slots[I]] = now;
                    }(),
                    ...);
                f(e, static_cast<Cs&>(std::get<I>(dense)[slots[I]])...);
            }(std::index_sequence_for<Cs...>{});
        },
        filters...);
}

namespace detail {
// The command records. An edit of an entity that is gone is skipped with
// "commands: <what> skipped: entity <e> is gone" on stderr.
bool entity_gone(const World& w, Entity e, std::string_view what, std::string_view type = {});

struct DespawnCommand {
    Entity e;
    void run(World& w);
};
struct SetParentCommand {
    Entity child, parent;
    void run(World& w);
};
template <class T>
struct InsertCommand {
    Entity e;
    T value;
    void run(World& w) {
        if (!entity_gone(w, e, "insert of ", type_name<T>())) w.insert<T>(e, std::move(value));
    }
};
template <class T>
struct RemoveCommand {
    Entity e;
    void run(World& w) {
        if (!entity_gone(w, e, "removal of ", type_name<T>())) w.remove<T>(e);
    }
};
template <class T>
struct InsertResourceCommand {
    T value;
    void run(World& w) { w.insert_resource<T>(std::move(value)); }
};
template <class T>
struct RemoveResourceCommand {
    void run(World& w) { w.remove_resource<T>(); }
};
template <class F>
struct CustomCommand {
    F edit;
    void run(World& w) { edit(w); }
};
}  // namespace detail

template <class T>
void Commands::insert(Entity e, T value) {
    queue_.push<detail::InsertCommand<T>>(e, std::move(value));
}
template <class T>
void Commands::remove(Entity e) {
    queue_.push<detail::RemoveCommand<T>>(e);
}
template <class T>
void Commands::insert_resource(T value) {
    queue_.push<detail::InsertResourceCommand<T>>(std::move(value));
}
template <class T>
void Commands::remove_resource() {
    queue_.push<detail::RemoveResourceCommand<T>>();
}
template <class F>
void Commands::add(F&& edit) {
    queue_.push<detail::CustomCommand<std::decay_t<F>>>(std::forward<F>(edit));
}

}  // namespace qz::platform
