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
// A query's other stores are read at the walked store's own slots when they
// hold the same entities, so the walk is then a plain loop; otherwise each
// entity is looked up in them, without a check once a walk has found that a
// store holds every entity of the walked one. What walks learn of the
// stores is kept until an entity joins or leaves one of them.
//
// Structural edits (spawn, despawn, insert, remove) made while iterating a
// query go through Commands, which the schedule applies after the system.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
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
// (get_mut, a query that hands it out without const, or a write through Mut).
template <class... Ts>
struct With {};
template <class... Ts>
struct Without {};
template <class T>
struct Added {};
template <class T>
struct Changed {};

// A query term for a component the system may or may not write: the query
// hands out a Mut<T>, and only a write access (operator*, operator->) or
// mark_changed() counts as a change of that entity's component; get() reads
// without one. A plain `T` term counts every visited entity as changed.
template <class T>
class Mut {
public:
    static_assert(!std::is_const_v<T>, "Mut<const T>: use a const T term to read");
    Mut(T& value, uint32_t& changed, uint32_t now) : value_(&value), changed_(&changed), now_(now) {}

    T& operator*() const {
        mark_changed();
        return *value_;
    }
    T* operator->() const {
        mark_changed();
        return value_;
    }
    const T& get() const { return *value_; }
    void mark_changed() const { *changed_ = now_; }

private:
    T* value_;
    uint32_t* changed_;
    uint32_t now_;
};

namespace detail {
size_t next_type_id();
template <class T>
[[gnu::always_inline]] inline size_t type_id() {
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

// Places the arrays of a page or more at a chosen offset past a page start.
// A query walks the arrays of several stores side by side, slot by slot; were
// they all at the same offset (as large blocks from the heap are), a load of
// one array would often wait on a recent store to another whose address
// matches it in its low twelve bits. Each store's arrays get offsets of
// their own instead.
template <class T>
struct StaggeredAllocator {
    static constexpr size_t kPage = 4096;
    static_assert(alignof(T) <= 128, "components aligned beyond 128 bytes");
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    size_t offset = 0;  // a multiple of 128 below kPage

    StaggeredAllocator() = default;
    explicit StaggeredAllocator(size_t offset) : offset(offset % kPage / 128 * 128) {}
    template <class U>
    StaggeredAllocator(const StaggeredAllocator<U>& other) : offset(other.offset) {}

    size_t max_size() const { return (SIZE_MAX - kPage) / sizeof(T); }
    T* allocate(size_t n) {
        if (n > max_size()) throw std::bad_array_new_length();
        if (n * sizeof(T) < kPage) return std::allocator<T>().allocate(n);
        auto* page = static_cast<std::byte*>(::operator new(n * sizeof(T) + kPage, std::align_val_t{kPage}));
        return reinterpret_cast<T*>(page + offset);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) < kPage) return std::allocator<T>().deallocate(p, n);
        ::operator delete(reinterpret_cast<std::byte*>(p) - offset, std::align_val_t{kPage});
    }
    template <class U>
    friend bool operator==(const StaggeredAllocator& a, const StaggeredAllocator<U>& b) {
        return a.offset == b.offset;
    }
};
// The offsets of the arrays of the n-th store of a world: a sixteenth of a
// page apart, its tick array half of that past its components.
inline size_t stagger_of_store(size_t n) { return n % 16 * 256; }

// The later of two ticks, both at most `now` and fewer than 2^32 ticks old.
constexpr uint32_t later(uint32_t a, uint32_t b, uint32_t now) { return uint32_t(now - a) <= uint32_t(now - b) ? a : b; }

// The part of a component store that does not depend on the type: which
// entity owns each dense slot, its ticks, and the sparse index. The dense
// arrays are in ascending entity order whenever `ordered` is set; edits that
// break the order clear it, and the next query restores it once.
struct StoreBase {
    StoreBase(const std::string& type, size_t stagger)
        : type(type), changed(StaggeredAllocator<uint32_t>(stagger + 128)) {}
    virtual ~StoreBase() = default;

    const std::string& type;
    std::vector<uint32_t> sparse;  // entity index -> dense slot, or kNoSlot
    std::vector<uint64_t> present;  // one bit per entity index: what With and Without read
    std::vector<Entity> owners;
    std::vector<uint32_t> added;    // tick of insertion, per slot
    // Tick of the last insertion or mutable access, per slot. A walk that
    // hands out every component of the store for writing sets `all_changed`
    // instead of every slot: a slot's tick is the later of the two. A walk
    // that hands out a set of slots known in advance (those of a smaller
    // store's entities) for writing marks the set instead, and the marks are
    // written out into `changed` when it is next read, or before the slots
    // move (settle_marks).
    mutable std::vector<uint32_t, StaggeredAllocator<uint32_t>> changed;
    bool has_all_changed = false;
    uint32_t all_changed = 0;
    bool ordered = true;
    uint32_t walkers = 0;  // queries walking the store right now
    // Counts the edits of which entities the store holds (insertions of new
    // entities, removals), so that what was learnt of its layout can be kept
    // until the next one.
    uint64_t membership = 0;

    size_t size() const { return owners.size(); }
    uint32_t slot(uint32_t index) const { return index < sparse.size() ? sparse[index] : kNoSlot; }
    bool contains(uint32_t index) const {
        return index / 64 < present.size() && (present[index / 64] >> (index % 64) & 1) != 0;
    }
    uint32_t changed_tick(uint32_t s, uint32_t now) const {
        settle_marks(now);
        return has_all_changed ? later(changed[s], all_changed, now) : changed[s];
    }
    void mark_all_changed(uint32_t now) {
        has_all_changed = true;
        all_changed = now;
        slot_marks_.clear();  // all older
    }
    // The slots here of a smaller store's entities, in its order.
    using SlotList = std::shared_ptr<const std::vector<uint32_t>>;
    // Marks every slot of the list changed at `now`.
    void mark_changed(const SlotList& slots, uint32_t now);
    // Writes the marks of slot lists into `changed`. `now`: the world's tick,
    // no earlier than any of them.
    void settle_marks(uint32_t now) const {
        if (!slot_marks_.empty()) settle(now);
    }
    // How this store covers the entities of `other`, as far as is known:
    // kSame, both ordered and holding the same entities, so that their slots
    // match one for one; kAll, it holds every entity of `other`; kSome, it
    // lacks some; kUnknown, not known yet (a walk that looks every entity of
    // `other` up in this store can tell, through learn_cover). With kAll,
    // `slots` may give the slot here of each slot of `other`, in order (kept
    // when `other` is much smaller, whose entities are far apart here).
    enum class Cover : uint8_t { kUnknown, kSome, kAll, kSame };
    Cover cover_of(const StoreBase& other, const SlotList** slots = nullptr) {
        if (&other == this) return Cover::kSame;
        if (size() < other.size()) return Cover::kSome;
        for (const CoverMemo& m : memo_) {
            if (m.other == &other && m.other_membership == other.membership && m.own_membership == membership) {
                if (slots && m.slots) *slots = &m.slots;
                return m.cover == Cover::kSame && !(ordered && other.ordered) ? Cover::kAll : m.cover;
            }
        }
        if (size() == other.size() && ordered && other.ordered) return learn_alignment(other);
        return Cover::kUnknown;
    }
    bool aligned_with(const StoreBase& other) { return cover_of(other, nullptr) == Cover::kSame; }
    // Whether a walk driven by `other` that learns this store's cover should
    // keep the slots it found.
    bool keeps_slots_for(const StoreBase& other) const { return other.size() * 4 <= size(); }
    void learn_cover(const StoreBase& other, bool all, std::vector<uint32_t>&& slots) {
        SlotList kept;
        if (all && !slots.empty()) kept = std::make_shared<const std::vector<uint32_t>>(std::move(slots));
        remember(other, all ? Cover::kAll : Cover::kSome, std::move(kept));
    }
    // `now`: the world's tick.
    virtual void remove(uint32_t index, uint32_t now) = 0;
    void make_ordered() {
        if (!ordered) reorder();
    }

protected:
    virtual void reorder() = 0;
    void guard(const char* what) const {
        if (walkers != 0) edit_during_query(what, type);
    }

private:
    // The last few answers of cover_of, valid while neither store's
    // membership has changed (the slots move only after such a change).
    struct CoverMemo {
        const StoreBase* other = nullptr;
        uint64_t other_membership = 0, own_membership = 0;
        Cover cover = Cover::kUnknown;
        SlotList slots;  // may be null
    };
    std::array<CoverMemo, 4> memo_{};
    uint32_t memo_next_ = 0;
    Cover learn_alignment(const StoreBase& other);
    // Kept only when no outer walk reads this store, since one may be using
    // the slots of the entry it would replace.
    void remember(const StoreBase& other, Cover cover, SlotList&& slots = {});

    // Slot lists marked changed and not yet written out; a list marked again
    // takes the later tick.
    struct SlotMark {
        SlotList slots;
        uint32_t tick = 0;
    };
    static constexpr size_t kSlotMarks = 2;
    mutable std::vector<SlotMark> slot_marks_;
    void settle(uint32_t now) const;
};

template <class T>
struct Store final : StoreBase {
    explicit Store(size_t stagger) : StoreBase(type_name<T>(), stagger), dense(StaggeredAllocator<T>(stagger)) {}
    std::vector<T, StaggeredAllocator<T>> dense;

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
        ++membership;
        if (!owners.empty() && owners.back().index > e.index) {
            settle_marks(tick);  // the next walk moves the slots
            ordered = false;
        }
        sparse[e.index] = static_cast<uint32_t>(dense.size());
        owners.push_back(e);
        added.push_back(tick);
        changed.push_back(tick);
        dense.push_back(std::move(value));
        return dense.back();
    }
    void remove(uint32_t index, uint32_t now) override {
        const uint32_t pos = slot(index);
        if (pos == kNoSlot) return;
        guard("a removal");
        settle_marks(now);
        ++membership;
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
    // No slot list is marked here: the edits that break the order settle them.
    void reorder() override {
        const size_t n = dense.size();
        std::vector<uint32_t> by_entity(n);
        for (size_t i = 0; i < n; ++i) by_entity[i] = static_cast<uint32_t>(i);
        std::sort(by_entity.begin(), by_entity.end(),
                  [&](uint32_t a, uint32_t b) { return owners[a].index < owners[b].index; });
        std::vector<T, StaggeredAllocator<T>> d(dense.get_allocator());
        std::vector<Entity> o;
        std::vector<uint32_t> a;
        std::vector<uint32_t, StaggeredAllocator<uint32_t>> c(changed.get_allocator());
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
    // Set when the store holds a run of consecutive entities from `first`
    // on, in order: the slot is then the distance from it.
    bool run = false;
    uint32_t first = 0;
    [[gnu::always_inline]] uint32_t slot(uint32_t index) const { return index < size ? sparse[index] : kNoSlot; }
    // The slots of the driving store's entities here, when kept.
    const uint32_t* slots = nullptr;
    // The slot of the entity in the driving store's slot i, which the store
    // is known to hold.
    [[gnu::always_inline]] uint32_t held_slot(uint32_t index, uint32_t i) const {
        return slots ? slots[i] : sparse[index];
    }
};
inline SparseView sparse_view(const StoreBase* s) {
    if (!s) return {};
    SparseView v{s->sparse.data(), s->sparse.size()};
    if (s->ordered && s->size() != 0) {
        v.first = s->owners.front().index;
        v.run = s->owners.back().index - v.first == s->size() - 1;
    }
    return v;
}
struct PresenceView {
    const uint64_t* words = nullptr;
    size_t size = 0;  // in words
    [[gnu::always_inline]] bool contains(uint32_t index) const {
        return index / 64 < size && (words[index / 64] >> (index % 64) & 1) != 0;
    }
};
inline PresenceView presence_view(const StoreBase* s) {
    return s ? PresenceView{s->present.data(), s->present.size()} : PresenceView{};
}

// A query filter made ready for one walk: the stores it reads, then (once
// the walk has ordered and locked its stores) their raw views. A test that
// every entity of the driving store passes is trivial and drops out of the
// walk; pass() gets the entity's index and its slot in the driving store.
template <bool Present, size_t N>
struct PresenceTest {
    std::array<StoreBase*, N> stores;  // null: no entity has the type
    std::array<PresenceView, N> views{};
    bool always = false;
    // A With store the size of the driving one may hold the same entities.
    void order_for(const StoreBase& driver) {
        if constexpr (Present)
            for (StoreBase* s : stores)
                if (s->size() == driver.size()) s->make_ordered();
    }
    void ready(const StoreBase& driver) {
        always = true;
        for (size_t k = 0; k < N; ++k) {
            views[k] = presence_view(stores[k]);
            always = always && (Present ? stores[k]->aligned_with(driver) : !stores[k] || stores[k]->size() == 0);
        }
    }
    bool trivial() const { return always; }
    template <size_t K>
    [[gnu::always_inline]] bool pass(uint32_t index, uint32_t, const std::array<uint32_t, K>&) const {
        if (always) return true;
        for (const PresenceView& v : views)
            if (v.contains(index) != Present) return false;
        return true;
    }
};
// P: the position of the filter's type among the query's components (whose
// slot the walk has found already), or the count of them when it is none.
template <bool OfInsertion, size_t P>
struct TickTest {
    std::array<StoreBase*, 1> stores;
    uint32_t last_run, now;
    SparseView view{};
    const uint32_t* ticks = nullptr;
    uint32_t span = 0;     // a tick passes when it is fewer than this before now
    bool aligned = false;  // the store's slots are the driving store's
    bool every = false;    // every component of the store passes
    void order_for(const StoreBase& driver) {
        if (stores[0]->size() == driver.size()) stores[0]->make_ordered();
    }
    void ready(const StoreBase& driver) {
        StoreBase& s = *stores[0];
        if (!OfInsertion) s.settle_marks(now);
        aligned = s.aligned_with(driver);
        view = sparse_view(&s);
        ticks = OfInsertion ? s.added.data() : s.changed.data();
        // A slot's change is the later of its own tick and the store's.
        every = !OfInsertion && s.has_all_changed && newer(s.all_changed, last_run, now);
        // newer(tick, last_run, now), with no tick passing as newer than now.
        span = every ? UINT32_MAX : uint32_t(now - last_run);
    }
    bool trivial() const { return aligned && every; }
    template <size_t K>
    [[gnu::always_inline]] bool pass(uint32_t index, uint32_t i, const std::array<uint32_t, K>& slots) const {
        uint32_t s;
        if constexpr (P < K) {
            s = slots[P];
        } else {
            s = aligned ? i : view.slot(index);
            if (s == kNoSlot) return false;
        }
        return uint32_t(now - ticks[s]) < span;
    }
};
template <class T>
struct FilterStores;
template <bool P, size_t N>
struct FilterStores<PresenceTest<P, N>> {
    static constexpr size_t count = N;
};
template <bool I, size_t P>
struct FilterStores<TickTest<I, P>> {
    static constexpr size_t count = 1;
};

// The position of the first of Ts that is T, or the count of Ts.
template <class T, class Tuple>
struct PositionIn;
template <class T>
struct PositionIn<T, std::tuple<>> {
    static constexpr size_t value = 0;
};
template <class T, class U, class... Us>
struct PositionIn<T, std::tuple<U, Us...>> {
    static constexpr size_t value = std::is_same_v<T, U> ? 0 : 1 + PositionIn<T, std::tuple<Us...>>::value;
};

// The test a filter makes in a walk over the component types `Terms` (a
// std::tuple).
template <class Terms, class Filter>
struct TestOf;
template <class Terms, class... Ts>
struct TestOf<Terms, With<Ts...>> {
    using type = PresenceTest<true, sizeof...(Ts)>;
};
template <class Terms, class... Ts>
struct TestOf<Terms, Without<Ts...>> {
    using type = PresenceTest<false, sizeof...(Ts)>;
};
template <class Terms, class T>
struct TestOf<Terms, Added<T>> {
    using type = TickTest<true, PositionIn<T, Terms>::value>;
};
template <class Terms, class T>
struct TestOf<Terms, Changed<T>> {
    using type = TickTest<false, PositionIn<T, Terms>::value>;
};

// What a query's component term reads and hands out: `const C` as const C&,
// `C` as C& counting every visited entity as changed, Mut<C> as a Mut<C>.
template <class C>
struct Term {
    using Component = std::remove_const_t<C>;
    static constexpr bool marks_visits = !std::is_const_v<C>;
};
template <class T>
struct Term<Mut<T>> {
    using Component = T;
    static constexpr bool marks_visits = false;
};
template <class T>
struct Term<const Mut<T>> {
    static_assert(sizeof(T) == 0, "a const Mut<C> term: use Mut<C> to write, const C to read");
};
template <class C>
using component_t = typename Term<C>::Component;

// The term's argument for the entity in `slot`. `AtOnce`: the walk has
// marked the slots it visits changed before it started.
template <class C, bool AtOnce>
[[gnu::always_inline]] inline decltype(auto) hand_out(component_t<C>* dense, uint32_t* changed, uint32_t slot, uint32_t now) {
    if constexpr (std::is_same_v<C, Mut<component_t<C>>>) {
        return C(dense[slot], changed[slot], now);
    } else if constexpr (std::is_const_v<C>) {
        return static_cast<C&>(dense[slot]);
    } else {
        if constexpr (!AtOnce) changed[slot] = now;
        return static_cast<C&>(dense[slot]);
    }
}

// Counts walkers of the stores of one walk for its length. Each store counts
// once, so that `walkers` above one means another walk.
template <size_t N>
struct WalkLocks {
    std::array<StoreBase*, N> stores{};  // nulls allowed
    WalkLocks() = default;
    WalkLocks(const WalkLocks&) = delete;
    WalkLocks& operator=(const WalkLocks&) = delete;
    // Once only.
    void lock(const std::array<StoreBase*, N>& s) {
        stores = s;
        for (size_t k = 0; k < N; ++k) {
            for (size_t j = 0; j < k && stores[k]; ++j)
                if (stores[j] == stores[k]) stores[k] = nullptr;
            if (stores[k]) ++stores[k]->walkers;
        }
    }
    ~WalkLocks() {
        for (StoreBase* st : stores)
            if (st) --st->walkers;
    }
};

template <class Tests>
struct FilterStoreCount;
template <class... Ts>
struct FilterStoreCount<std::tuple<Ts...>> {
    static constexpr size_t value = (FilterStores<Ts>::count + ... + 0);
};

// A walk over K stores made ready: its stores ordered and locked (until the
// plan ends), its driving store chosen, its filters' tests prepared, and
// what is known of how the other stores cover the driving one. `none`: no
// entity can be visited.
// Its arrays are set only where `none` is false (a plan is made on every
// walk, so they are not cleared first).
template <size_t K, class Tests>
struct WalkPlan {
    static constexpr size_t kLocked = K + FilterStoreCount<Tests>::value;
    bool none = true;
    WalkLocks<kLocked> locks;
    std::array<StoreBase*, K> stores;
    Tests tests;
    StoreBase* driver = nullptr;
    size_t driver_k = K;  // K: a With filter's store drives
    std::array<StoreBase::Cover, K> covers;
    std::array<const StoreBase::SlotList*, K> kept, visited;
    std::array<SparseView, K> views;
    bool all_aligned = false, all_covered = false, filtered = false, total = false, at_once = false;
    bool runs = false, all_kept = false, runs_or_same = false;
    uint32_t n = 0;
    const Entity* owners = nullptr;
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
        changed_tick = s->changed_tick(slot, change_tick_);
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
        if (auto* s = find_store<T>()) s->remove(e.index, change_tick_);
    }

    // Calls f(Entity, Cs&...) for every entity that has all of Cs and passes
    // the filters (With, Without, Added, Changed), in ascending entity order.
    // A `const C` is handed out as `const C&` and does not count as a change;
    // a Mut<C> is handed out as such and counts as a change where it is
    // written; any other C counts as changed for every entity visited (from
    // the start of the walk, when no filter turns an entity away and the
    // walk knows in advance which entities of C it visits: all of them, or
    // those of a much smaller store that an earlier walk found C to hold).
    // The walk is over the stores themselves: structural edits (insertions of new components,
    // removals, despawns) of the stores of Cs or of the filters' types stop
    // the program while it runs, so use Commands for them; replacing a
    // component's value is fine.
    template <class... Cs, class F, class... Filters>
    [[gnu::always_inline]] void each(F&& f, Filters... filters);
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
        if (!stores_[id]) stores_[id] = std::make_unique<detail::Store<T>>(detail::stagger_of_store(store_count_++));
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
    // `Terms`: the query's component types, as a std::tuple.
    template <class Terms, class... Ts>
    typename detail::TestOf<Terms, With<Ts...>>::type prepare(With<Ts...>, bool& none) {
        detail::PresenceTest<true, sizeof...(Ts)> t{{find_store<Ts>()...}};
        for (const auto* s : t.stores) none = none || !s;
        return t;
    }
    template <class Terms, class... Ts>
    typename detail::TestOf<Terms, Without<Ts...>>::type prepare(Without<Ts...>, bool&) {
        return {{find_store<Ts>()...}};
    }
    template <class Terms, class T>
    typename detail::TestOf<Terms, Added<T>>::type prepare(Added<T>, bool& none) {
        detail::StoreBase* s = find_store<T>();
        none = none || !s;
        return {{s}, last_run_tick_, change_tick_};
    }
    template <class Terms, class T>
    typename detail::TestOf<Terms, Changed<T>>::type prepare(Changed<T>, bool& none) {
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
    template <class Terms, class... Filters>
    using PlanOf = detail::WalkPlan<std::tuple_size_v<Terms>, std::tuple<typename detail::TestOf<Terms, Filters>::type...>>;
    template <class... Cs, class Begin, class... Filters>
    [[gnu::always_inline]] void walk(Begin&& begin, Filters... filters);
    template <class... Cs, class Plan, class... Filters>
    void plan_walk(Plan& plan, Filters... filters);
    // Looks every entity of `driver` up in `s` and tells `s` what it found.
    static void learn_cover(detail::StoreBase& s, const detail::StoreBase& driver);
    template <class... Cs, class Plan, class Visit>
    static void run_walk(Plan& plan, Visit& visit);

    std::vector<uint32_t> generations_;
    std::vector<bool> live_;
    std::vector<uint32_t> free_;
    size_t alive_count_ = 0;
    std::vector<std::unique_ptr<detail::StoreBase>> stores_;
    size_t store_count_ = 0;
    std::vector<std::unique_ptr<detail::ResourceBase>> resources_;
    Commands commands_;
    uint32_t change_tick_ = 1;
    uint32_t last_run_tick_ = 0;
    std::unique_ptr<Schedules> schedules_;
};

// ---- template bodies

// Walks the smallest of the stores every visited entity must be in, in
// place (ordered first when an edit disturbed it). Once the stores are
// ordered and locked, begin(at_once, stores of Cs, visited) gives the
// visitor, which is then called as visit(std::bool_constant<at_once>,
// entity, slots) with the entity's slot in the store of each of Cs.
// `at_once` says that the walk visits a set of slots of each store of Cs
// known in advance, which the visitor may mark changed at once: all of them
// where `visited` is null, else the slots it lists. Every store the walk
// reads refuses structural edits until it ends.
//
// When every store of Cs holds the same entities as the driving one, they
// share its slots and the walk reads no sparse index; when moreover no
// filter can turn an entity away, it is a plain loop over the slots.
// Otherwise the driving store's slot is the loop counter and the others are
// looked up.
template <class... Cs, class Begin, class... Filters>
inline void World::walk(Begin&& begin, Filters... filters) {
    PlanOf<std::tuple<detail::component_t<Cs>...>, Filters...> plan;
    plan_walk<Cs...>(plan, filters...);
    if (plan.none) return;
    auto visit = begin(plan.at_once, plan.stores, plan.visited);
    run_walk<Cs...>(plan, visit);
}

// The walk's set-up, out of line: it never sees the visitor, so that what
// the visitor's caller keeps in registers (a running sum, a count) stays
// there through the loop run_walk puts in the caller.
template <class... Cs, class Plan, class... Filters>
[[gnu::noinline]] void World::plan_walk(Plan& plan, Filters... filters) {
    static_assert(sizeof...(Cs) > 0, "a query needs at least one component type");
    constexpr size_t K = sizeof...(Cs);
    plan.stores = {find_store<detail::component_t<Cs>>()...};
    for (detail::StoreBase* s : plan.stores)
        if (!s) return;
    bool none = false;
    using Terms = std::tuple<detail::component_t<Cs>...>;
    plan.tests = std::make_tuple(prepare<Terms>(filters, none)...);
    if (none) return;
    auto& tests = plan.tests;
    const auto& stores = plan.stores;
    detail::StoreBase* driver = stores[0];
    for (detail::StoreBase* s : stores)
        if (s->size() < driver->size()) driver = s;
    std::apply([&](const auto&... t) { (consider_driver(t, driver), ...); }, tests);
    // A store being walked is always ordered, so ordering never moves the
    // components an outer walk has handed out.
    for (detail::StoreBase* s : stores) s->make_ordered();
    driver->make_ordered();
    std::apply([&](auto&... t) { (t.order_for(*driver), ...); }, tests);

    // A store not yet known to hold every entity of the driving one or not
    // is looked up for each of them once, when no outer walk reads it (else
    // it could not keep what it learns), so that the loop never has to.
    using Cover = detail::StoreBase::Cover;
    bool all_aligned = true, all_covered = true;
    size_t driver_k = K;  // K: a With filter's store drives
    plan.kept.fill(nullptr);
    plan.visited.fill(nullptr);
    for (size_t k = 0; k < K; ++k) {
        detail::StoreBase* const s = stores[k];
        plan.covers[k] = s->cover_of(*driver, &plan.kept[k]);
        if (plan.covers[k] == Cover::kUnknown && s->walkers == 0) {
            learn_cover(*s, *driver);
            plan.covers[k] = s->cover_of(*driver, &plan.kept[k]);
        }
        all_aligned = all_aligned && plan.covers[k] == Cover::kSame;
        all_covered = all_covered && plan.covers[k] >= Cover::kAll;
        if (s == driver && driver_k == K) driver_k = k;
    }

    // The driving store is one of these: a store of Cs or a With filter's.
    std::array<detail::StoreBase*, Plan::kLocked> locked{};
    size_t at = 0;
    for (detail::StoreBase* s : stores) locked[at++] = s;
    std::apply([&](const auto&... t) { ((std::copy(t.stores.begin(), t.stores.end(), locked.begin() + at),
                                         at += t.stores.size()),
                                        ...); },
               tests);
    plan.locks.lock(locked);

    std::apply([&](auto&... t) { (t.ready(*driver), ...); }, tests);
    plan.filtered = !std::apply([](const auto&... t) { return (t.trivial() && ... && true); }, tests);
    plan.total = all_aligned && !plan.filtered;
    // A walk over every entity of the driving store that no filter turns
    // away visits every slot of a store that holds the same entities, and
    // the kept slots of one that holds more. A walk that hands out a store
    // for writing whose slots it would only find as it goes marks each.
    constexpr std::array<bool, K> kMarks{detail::Term<Cs>::marks_visits...};
    bool at_once = all_covered && !plan.filtered;
    for (size_t k = 0; k < K; ++k) {
        if (plan.covers[k] != Cover::kSame) plan.visited[k] = plan.kept[k];
        if (kMarks[k] && plan.covers[k] != Cover::kSame && !plan.kept[k]) at_once = false;
    }
    plan.at_once = at_once;
    plan.all_aligned = all_aligned;
    plan.all_covered = all_covered;
    plan.driver = driver;
    plan.driver_k = driver_k;
    plan.n = static_cast<uint32_t>(driver->size());
    plan.owners = driver->owners.data();
    plan.runs = plan.all_kept = true;
    for (size_t k = 0; k < K; ++k) {
        plan.views[k] = detail::sparse_view(stores[k]);
        plan.views[k].slots = plan.kept[k] ? (*plan.kept[k])->data() : nullptr;
    }
    plan.runs_or_same = true;
    for (size_t k = 0; k < K; ++k) {
        plan.runs = plan.runs && (k == driver_k || plan.views[k].run);
        plan.all_kept = plan.all_kept && (k == driver_k || plan.views[k].slots);
        plan.runs_or_same =
            plan.runs_or_same && (k == driver_k || plan.views[k].run || plan.covers[k] == Cover::kSame);
    }
    plan.none = false;
}

// The walk's loops, in the caller. The loops are unrolled so that a short
// body is not bound by how its few instructions per entity happen to fall
// across fetch blocks.
template <class... Cs, class Plan, class Visit>
[[gnu::always_inline]] inline void World::run_walk(Plan& plan, Visit& visit) {
    constexpr size_t K = sizeof...(Cs);
    const uint32_t n = plan.n;
    const Entity* const owners = plan.owners;
    auto same_slot = [](uint32_t i) __attribute__((always_inline)) {
        std::array<uint32_t, K> slots;
        slots.fill(i);
        return slots;
    };
    if (plan.total) {
#pragma GCC unroll 4
        for (uint32_t i = 0; i < n; ++i) visit(std::true_type{}, owners[i], same_slot(i));
        return;
    }
    auto passes = [](const auto& t, uint32_t index, uint32_t i, const std::array<uint32_t, K>& slots)
                      __attribute__((always_inline)) {
        return std::apply(
            [&](const auto&... test) __attribute__((always_inline)) { return (test.pass(index, i, slots) && ... && true); },
            t);
    };
    if (plan.all_aligned) {
        const auto t = plan.tests;
#pragma GCC unroll 2
        for (uint32_t i = 0; i < n; ++i) {
            const Entity e = owners[i];
            const std::array<uint32_t, K> slots = same_slot(i);
            if (passes(t, e.index, i, slots)) visit(std::false_type{}, e, slots);
        }
        return;
    }
    // One loop per driving store, so that its slot is known to be the
    // counter. A store known to hold every entity of the driving one is
    // looked up without a check; the others are checked. Checked loops also test the filters; the others test them only when
    // some filter can turn an entity away. Runs: every other store holds a
    // run of consecutive entities, so no index is read at all; RunsOrSame:
    // each other store holds such a run or the same entities as the
    // driving one. Kept: every
    // other store has kept the slots of the driving one's entities, so the
    // slot is read from those lists without a test per entity. AtOnce: the
    // visitor has marked what it writes.
    enum Lookup { kChecked, kHeld, kKept, kRuns, kRunsOrSame };
    auto loop = [&]<size_t D, Lookup L, bool Tested, bool AtOnce, size_t... I>(
                    std::integral_constant<size_t, D>, std::integral_constant<Lookup, L>, std::bool_constant<Tested>,
                    std::bool_constant<AtOnce>, std::index_sequence<I...>) __attribute__((always_inline)) {
        constexpr bool Checked = L == kChecked;
        static_assert(!AtOnce || (!Tested && !Checked), "only a walk no entity is turned away from marks at once");
        const auto t = plan.tests;
        const std::array<detail::SparseView, K> v = plan.views;
        [[maybe_unused]] std::array<uint32_t, K> same{};  // all ones where the store shares the driving one's slots
        if constexpr (L == kRunsOrSame)
            for (size_t k = 0; k < K; ++k) same[k] = plan.covers[k] == detail::StoreBase::Cover::kSame ? ~0u : 0u;
        std::array<uint32_t, K> slots;
#pragma GCC unroll 4
        for (uint32_t i = 0; i < n; ++i) {
            const Entity e = owners[i];
            if constexpr (Checked) {
                bool found = true;
                ((slots[I] = I == D ? i : v[I].slot(e.index), found = found && slots[I] != detail::kNoSlot), ...);
                if (!found) continue;
            } else if constexpr (L == kHeld) {
                ((slots[I] = I == D ? i : v[I].held_slot(e.index, i)), ...);
            } else if constexpr (L == kKept) {
                ((slots[I] = I == D ? i : v[I].slots[i]), ...);
            } else if constexpr (L == kRuns) {
                ((slots[I] = I == D ? i : e.index - v[I].first), ...);
            } else {
                ((slots[I] = I == D ? i : ((e.index - v[I].first) & ~same[I]) | (i & same[I])), ...);
            }
            if constexpr (Tested) {
                if (!passes(t, e.index, i, slots)) continue;
            }
            visit(std::bool_constant<AtOnce>{}, e, slots);
        }
    };
    constexpr bool kHasFilters = std::tuple_size_v<decltype(plan.tests)> > 0;
    constexpr bool kAnyMarks = (detail::Term<Cs>::marks_visits || ...);
    auto run = [&]<size_t D>(std::integral_constant<size_t, D> d) __attribute__((always_inline)) {
        const auto cs = std::index_sequence_for<Cs...>{};
        using Checked = std::integral_constant<Lookup, kChecked>;
        using Held = std::integral_constant<Lookup, kHeld>;
        using Kept = std::integral_constant<Lookup, kKept>;
        using Runs = std::integral_constant<Lookup, kRuns>;
        using RunsOrSame = std::integral_constant<Lookup, kRunsOrSame>;
        const std::false_type each_marks;
        if (!plan.all_covered) {
            loop(d, Checked{}, std::bool_constant<kHasFilters>{}, each_marks, cs);
        } else if (kHasFilters && plan.filtered) {
            if (plan.runs) loop(d, Runs{}, std::bool_constant<kHasFilters>{}, each_marks, cs);
            else if (plan.runs_or_same) loop(d, RunsOrSame{}, std::bool_constant<kHasFilters>{}, each_marks, cs);
            else loop(d, Held{}, std::bool_constant<kHasFilters>{}, each_marks, cs);
        } else if (kAnyMarks && plan.at_once) {
            if (plan.runs) loop(d, Runs{}, std::false_type{}, std::bool_constant<kAnyMarks>{}, cs);
            else if (plan.all_kept) loop(d, Kept{}, std::false_type{}, std::bool_constant<kAnyMarks>{}, cs);
            else loop(d, Held{}, std::false_type{}, std::bool_constant<kAnyMarks>{}, cs);
        } else if (plan.runs) {
            loop(d, Runs{}, std::false_type{}, each_marks, cs);
        } else if (plan.runs_or_same) {
            loop(d, RunsOrSame{}, std::false_type{}, each_marks, cs);
        } else if (plan.all_kept) {
            loop(d, Kept{}, std::false_type{}, each_marks, cs);
        } else {
            loop(d, Held{}, std::false_type{}, each_marks, cs);
        }
    };
    [&]<size_t... D>(std::index_sequence<D...>) __attribute__((always_inline)) {
        (void)((plan.driver_k == D && (run(std::integral_constant<size_t, D>{}), true)) || ...);
    }(std::make_index_sequence<K + 1>{});
}

template <class... Cs, class... Filters>
std::vector<Entity> World::entities_with(Filters... filters) {
    std::vector<Entity> out;
    walk<Cs...>([&](bool, const auto&, const auto&) { return [&](auto, Entity e, const auto&) { out.push_back(e); }; },
                filters...);
    return out;
}

template <class... Cs, class F, class... Filters>
inline void World::each(F&& f, Filters... filters) {
    constexpr size_t K = sizeof...(Cs);
    const uint32_t now = change_tick_;
    walk<Cs...>(
        [&](bool at_once, const std::array<detail::StoreBase*, K>& stores,
            const std::array<const detail::StoreBase::SlotList*, K>& visited) {
            // Raw arrays, taken once the walk has ordered and locked the stores.
            std::tuple<detail::component_t<Cs>*...> dense;
            std::array<uint32_t*, K> changed;
            [&]<size_t... I>(std::index_sequence<I...>) {
                ((std::get<I>(dense) = static_cast<detail::Store<detail::component_t<Cs>>*>(stores[I])->dense.data(),
                  changed[I] = stores[I]->changed.data(),
                  detail::Term<Cs>::marks_visits && at_once
                      ? (visited[I] ? stores[I]->mark_changed(*visited[I], now) : stores[I]->mark_all_changed(now))
                      : void()),
                 ...);
            }(std::index_sequence_for<Cs...>{});
            return [&f, dense, changed, now]<bool AtOnce>(std::bool_constant<AtOnce>, Entity e,
                                                         const std::array<uint32_t, K>& slots)
                       __attribute__((always_inline)) {
                [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
                    f(e, detail::hand_out<Cs, AtOnce>(std::get<I>(dense), changed[I], slots[I], now)...);
                }(std::index_sequence_for<Cs...>{});
            };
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
