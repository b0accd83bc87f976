// Asset collections: values held by the world and referred to by handle.
//
// The renderer keeps GPU copies keyed by handle and refreshes one whenever
// its version moves (every mutable access counts as a modification), so
// systems edit assets in place without talking to the GPU. Versions are
// drawn from one process-wide counter, so an asset of a collection that
// replaced another is never taken for the old one at the same handle.
//
// Every addition, modification and removal is also an event. Events are
// kept for two frames (the app calls `update_events` at the start of each
// one), so a reader that runs once a frame, anywhere in it, sees each event
// exactly once through its own cursor.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qz::platform {

namespace detail {
inline uint64_t next_asset_stamp() {
    static std::atomic<uint64_t> next{1};
    return next++;
}
}  // namespace detail

template <class T>
struct Handle {
    uint32_t id = 0;  // 0 is no asset
    explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
    friend constexpr bool operator<(Handle a, Handle b) { return a.id < b.id; }
};

enum class AssetEventKind : uint8_t { Added, Modified, Removed };
template <class T>
struct AssetEvent {
    AssetEventKind kind;
    Handle<T> handle;
};

// Where a reader of a collection's events is: the next event it has not read.
struct AssetEventCursor {
    uint64_t next = 0;
};

template <class T>
class Assets {
public:
    struct Entry {
        T value;
        uint64_t version = 0;
    };

    Handle<T> add(T value) {
        const Handle<T> h{next_id_++};
        stamp_ = detail::next_asset_stamp();
        entries_.emplace(h.id, Entry{std::move(value), stamp_});
        events_.push_back({AssetEventKind::Added, h});
        return h;
    }
    const T* get(Handle<T> h) const {
        auto it = entries_.find(h.id);
        return it == entries_.end() ? nullptr : &it->second.value;
    }
    // Mutable access marks the asset modified.
    T* get_mut(Handle<T> h) {
        auto it = entries_.find(h.id);
        if (it == entries_.end()) return nullptr;
        it->second.version = stamp_ = detail::next_asset_stamp();
        events_.push_back({AssetEventKind::Modified, h});
        return &it->second.value;
    }
    // Signals a change made without get_mut.
    void mark_modified(Handle<T> h) {
        if (auto it = entries_.find(h.id); it != entries_.end()) {
            it->second.version = stamp_ = detail::next_asset_stamp();
            events_.push_back({AssetEventKind::Modified, h});
        }
    }
    std::optional<uint64_t> version(Handle<T> h) const {
        auto it = entries_.find(h.id);
        if (it == entries_.end()) return std::nullopt;
        return it->second.version;
    }
    bool remove(Handle<T> h) {
        stamp_ = detail::next_asset_stamp();
        const bool removed = entries_.erase(h.id) != 0;
        if (removed) events_.push_back({AssetEventKind::Removed, h});
        return removed;
    }
    bool contains(Handle<T> h) const { return entries_.count(h.id) != 0; }
    size_t size() const { return entries_.size(); }
    // In ascending handle order.
    const std::map<uint32_t, Entry>& entries() const { return entries_; }
    // A value no other state of any collection has had (copies aside): it
    // moves with every addition, modification and removal, so what mirrors
    // the collection is refreshed only when its stamp differs.
    uint64_t stamp() const { return stamp_; }

    // The events the cursor has not read yet (of the last two frames), in
    // the order they happened; the cursor moves past them.
    template <class F>
    void read_events(AssetEventCursor& cursor, F&& f) const {
        uint64_t i = cursor.next < events_base_ ? events_base_ : cursor.next;
        for (; i < events_base_ + events_.size(); ++i) f(events_[size_t(i - events_base_)]);
        cursor.next = i;
    }
    // Drops the events of the frame before last.
    void update_events() {
        const size_t drop = size_t(frame_start_ - events_base_);
        events_.erase(events_.begin(), events_.begin() + std::ptrdiff_t(drop));
        events_base_ = frame_start_;
        frame_start_ = events_base_ + events_.size();
    }

private:
    std::vector<AssetEvent<T>> events_;
    uint64_t events_base_ = 0;  // the sequence number of events_[0]
    uint64_t frame_start_ = 0;  // of this frame's first event
    std::map<uint32_t, Entry> entries_;
    uint64_t stamp_ = detail::next_asset_stamp();
    uint32_t next_id_ = 1;
};

}  // namespace qz::platform
