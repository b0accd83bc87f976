// Asset collections: values held by the world and referred to by handle.
//
// The renderer keeps GPU copies keyed by handle and refreshes one whenever
// its version moves (every mutable access counts as a modification), so
// systems edit assets in place without talking to the GPU.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace qz::platform {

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
        uint64_t version = 1;
    };

    Handle<T> add(T value) {
        const Handle<T> h{next_id_++};
        entries_.emplace(h.id, Entry{std::move(value), 1});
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
        ++it->second.version;
        return &it->second.value;
    }
    // Signals a change made without get_mut.
    void mark_modified(Handle<T> h) {
        if (auto it = entries_.find(h.id); it != entries_.end()) ++it->second.version;
    }
    std::optional<uint64_t> version(Handle<T> h) const {
        auto it = entries_.find(h.id);
        if (it == entries_.end()) return std::nullopt;
        return it->second.version;
    }
    bool remove(Handle<T> h) { return entries_.erase(h.id) != 0; }
    bool contains(Handle<T> h) const { return entries_.count(h.id) != 0; }
    size_t size() const { return entries_.size(); }
    // In ascending handle order.
    const std::map<uint32_t, Entry>& entries() const { return entries_; }

private:
    std::map<uint32_t, Entry> entries_;
    uint32_t next_id_ = 1;
};

}  // namespace qz::platform
