// Asset collections: values held by the world and referred to by handle.
//
// The renderer keeps GPU copies keyed by handle and refreshes one whenever
// its version moves (every mutable access counts as a modification), so
// systems edit assets in place without talking to the GPU. Versions are
// drawn from one process-wide counter, so an asset of a collection that
// replaced another is never taken for the old one at the same handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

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
        return &it->second.value;
    }
    // Signals a change made without get_mut.
    void mark_modified(Handle<T> h) {
        if (auto it = entries_.find(h.id); it != entries_.end()) it->second.version = stamp_ = detail::next_asset_stamp();
    }
    std::optional<uint64_t> version(Handle<T> h) const {
        auto it = entries_.find(h.id);
        if (it == entries_.end()) return std::nullopt;
        return it->second.version;
    }
    bool remove(Handle<T> h) {
        stamp_ = detail::next_asset_stamp();
        return entries_.erase(h.id) != 0;
    }
    bool contains(Handle<T> h) const { return entries_.count(h.id) != 0; }
    size_t size() const { return entries_.size(); }
    // In ascending handle order.
    const std::map<uint32_t, Entry>& entries() const { return entries_; }
    // A value no other state of any collection has had (copies aside): it
    // moves with every addition, modification and removal, so what mirrors
    // the collection is refreshed only when its stamp differs.
    uint64_t stamp() const { return stamp_; }

private:
    std::map<uint32_t, Entry> entries_;
    uint64_t stamp_ = detail::next_asset_stamp();
    uint32_t next_id_ = 1;
};

}  // namespace qz::platform
