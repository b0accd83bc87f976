/*
 * Hands out and recycles entity slots, keeps parent and child links in step, runs queued commands,
 * and does the bookkeeping by which stores remember how they cover each other. Spawning and
 * despawning share the generation table and the free list, and a handle is valid only while its
 * generation matches. Queued despawns and attachments check their entities when they run and are
 * skipped if one is gone, whereas calling World::set_parent directly with a missing entity stops
 * the program.
 */
#include "platform/src/world.hpp"

#include <atomic>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "core/src/log.hpp"
#include "platform/src/schedule.hpp"

namespace qz::platform {

std::string to_string(Entity e) { return fmt::format("{}v{}", e.index, e.generation); }

// One counter serves components and resources alike, in order of first use, so ids can differ
// between runs and both tables may have empty places.
size_t detail::next_type_id() {
    static std::atomic<size_t> next{0};
    return next++;
}

std::string demangled_type_name(const char* mangled) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (!d) return mangled;
    std::string out = d;
    std::free(d);
    return out;
}

void detail::missing_resource(std::string_view type) {
    fatal("internal error: the resource {} is not in the world", type);
}

void detail::edit_during_query(const char* what, std::string_view type) {
    fatal("internal error: {} of {} while a query walks its store; queue it on Commands", what, type);
}

detail::StoreBase::Cover detail::StoreBase::learn_alignment(const StoreBase& other) {
    // Both ordered: the same entities means the same owner in every slot.
    const bool same = std::equal(owners.begin(), owners.end(), other.owners.begin(), other.owners.end());
    // cover_of calls this only for stores of equal size, so any difference means this store lacks
    // an entity of the other: {1, 2, 3} against {1, 2, 4} gives kSome.
    const Cover cover = same ? Cover::kSame : Cover::kSome;
    remember(other, cover);
    return cover;
}

void detail::StoreBase::remember(const StoreBase& other, Cover cover, SlotList&& slots) {
    // A count of one can be the asking walk itself, which has locked the store by the time its
    // filters are made ready.
    if (walkers > 1) return;
    CoverMemo* entry = nullptr;
    for (CoverMemo& m : memo_)
        if (m.other == &other) entry = &m;
    if (!entry) {
        entry = &memo_[memo_next_];
        memo_next_ = (memo_next_ + 1) % uint32_t(memo_.size());
    }
    *entry = {&other, other.membership, membership, cover, std::move(slots)};
}

void World::learn_cover(detail::StoreBase& s, const detail::StoreBase& driver) {
    const detail::SparseView v = detail::sparse_view(&s);
    const uint32_t count = static_cast<uint32_t>(driver.size());
    const Entity* const owners = driver.owners.data();
    std::vector<uint32_t> found;
    // A driver of 100 entities has its slots kept by a store of 400 or more. Misses are noted as
    // kNoSlot, but the list is dropped unless every entity was found.
    if (s.keeps_slots_for(driver)) found.resize(count);
    bool all = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slot = v.slot(owners[i].index);
        all = all && slot != detail::kNoSlot;
        if (!found.empty()) found[i] = slot;
    }
    s.learn_cover(driver, all, std::move(found));
}

void detail::StoreBase::mark_changed(const SlotList& slots, uint32_t now) {
    for (SlotMark& m : slot_marks_) {
        // This compares the shared pointers, not the contents. When two other lists are already
        // marked, a third has both written out first.
        if (m.slots == slots) {
            m.tick = now;
            return;
        }
    }
    if (slot_marks_.size() == kSlotMarks) settle(now);
    slot_marks_.push_back({slots, now});
}

// A slot written on its own after its list was marked keeps the newer tick: with a mark at 10 and
// the slot at 12, 12 stays.
void detail::StoreBase::settle(uint32_t now) const {
    for (const SlotMark& m : slot_marks_)
        for (const uint32_t s : *m.slots) changed[s] = later(changed[s], m.tick, now);
    slot_marks_.clear();
}

// ---- Commands

bool detail::entity_gone(const World& w, Entity e, std::string_view what, std::string_view type) {
    if (w.alive(e)) return false;
    log_warn("commands", "{}{} skipped: entity {} is gone", what, type, to_string(e));
    return true;
}

void detail::DespawnCommand::run(World& w) {
    if (!entity_gone(w, e, "despawn")) w.despawn(e);
}

void detail::SetParentCommand::run(World& w) {
    if (!w.alive(child) || !w.alive(parent)) {
        log_warn("commands", "set_parent skipped: entity {} or {} is gone", to_string(child), to_string(parent));
        return;
    }
    w.set_parent(child, parent);
}

Entity Commands::spawn() { return world_->spawn(); }

void Commands::despawn(Entity e) { queue_.push<detail::DespawnCommand>(e); }

void Commands::set_parent(Entity child, Entity parent) { queue_.push<detail::SetParentCommand>(child, parent); }

void Commands::apply() {
    // Edits may queue further edits (and apply them from inside, when one
    // runs a schedule); those run after the current batch.
    while (!queue_.empty()) {
        CommandBuffer batch;
        // If A in the batch [A, B] queues C, C runs after B, unless A calls apply itself: that
        // call finds only C in the queue and runs it before B.
        batch.swap(queue_);
        batch.run_all(*world_);
        if (queue_.empty()) queue_.swap(batch);  // keeps the grown blocks for the next edits
    }
}

// ---- World

World::World() : commands_(*this), schedules_(std::make_unique<Schedules>()) {}
World::~World() = default;

Entity World::spawn() {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(generations_.size());
        generations_.push_back(0);
        live_.push_back(false);
    }
    live_[index] = true;
    ++alive_count_;
    return Entity{index, generations_[index]};
}

bool World::alive(Entity e) const {
    return e.index < generations_.size() && live_[e.index] && generations_[e.index] == e.generation;
}

void World::require_alive(Entity e, std::string_view what) const {
    if (!alive(e)) {
        fatal("internal error: insert of {} into entity {}, which does not exist", what, to_string(e));
    }
}

void World::detach_from_parent(Entity child) {
    const Parent* p = get<Parent>(child);
    if (!p) return;
    if (auto* c = get_mut<Children>(p->entity)) std::erase(c->entities, child);
    remove<Parent>(child);
}

void World::set_parent(Entity child, Entity parent) {
    require_alive(child, "Parent");
    require_alive(parent, "Children");
    // Detaching first keeps a child from being listed twice: attaching a again to the parent of
    // [a, b] gives [b, a].
    detach_from_parent(child);
    insert(child, Parent{parent});
    auto* c = get_mut<Children>(parent);
    if (!c) c = &insert(parent, Children{});
    c->entities.push_back(child);
}

void World::remove_parent(Entity child) {
    if (alive(child)) detach_from_parent(child);
}

bool World::despawn(Entity e) {
    if (!alive(e)) return false;
    detach_from_parent(e);
    // Depth first, children before their parent; a copy because the list shrinks.
    if (const auto* c = get<Children>(e)) {
        std::vector<Entity> kids = c->entities;
        for (Entity k : kids) {
            // Without its Parent, the child's own despawn does not come back to this entity's
            // list. A child whose Parent names another entity is detached from that one by the
            // nested call.
            if (const auto* kp = get<Parent>(k)) {
                if (kp->entity == e) remove<Parent>(k);
            }
            despawn(k);
        }
    }
    // Done before the index is freed, so that its next owner starts without components.
    for (auto& s : stores_)
        if (s) s->remove(e.index, change_tick_);
    live_[e.index] = false;
    // Old handles go stale here: once 7v0 is despawned, the next entity in that slot is 7v1.
    ++generations_[e.index];
    free_.push_back(e.index);
    --alive_count_;
    return true;
}

void World::run_schedule(ScheduleLabel label) { schedules_->run(label, *this); }

}  // namespace qz::platform
