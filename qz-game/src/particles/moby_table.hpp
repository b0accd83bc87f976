// A table keyed by moby row (or by a row and a joint) that the particle
// system rebuilds every frame: a vector of entries kept in key order, so a
// rebuild reuses the storage of the last one and a lookup is a binary
// search. Iteration runs in key order.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "core/src/fatal.hpp"

namespace qz::game {

template <class K, class V>
class MobyKeyedTable {
public:
    using Entry = std::pair<K, V>;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Empties the table and keeps its storage.
    void clear() { entries_.clear(); }
    void reserve(size_t n) { entries_.reserve(n); }

    bool contains(const K& key) const { return find(key) != entries_.end(); }
    // The entry of the key; a missing key stops the program.
    const V& at(const K& key) const {
        const auto it = find(key);
        if (it == entries_.end()) fatal_line("particle moby table: no entry for the key");
        return it->second;
    }
    // The entry of the key, made with a default value when absent.
    V& operator[](const K& key) {
        const auto it = lower(key);
        if (it != entries_.end() && it->first == key) return it->second;
        return entries_.emplace(it, key, V{})->second;
    }
    void insert_or_assign(const K& key, const V& value) { (*this)[key] = value; }
    // An entry whose key is above every key held: appended at the end. Keys
    // out of order stop the program (the table would no longer be sorted).
    void append(const K& key, const V& value) { append_entry(key) = value; }
    // The same with a default value, returned for the caller to fill in
    // place (a value built aside and copied in costs a reload of it).
    V& append_entry(const K& key) {
        if (!entries_.empty() && !(entries_.back().first < key)) fatal_line("particle moby table: key out of order");
        return entries_.emplace_back(key, V{}).second;
    }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    friend bool operator==(const MobyKeyedTable&, const MobyKeyedTable&) = default;

private:
    auto lower(const K& key) {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const Entry& e, const K& k) { return e.first < k; });
    }
    auto find(const K& key) const {
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                         [](const Entry& e, const K& k) { return e.first < k; });
        return it != entries_.end() && it->first == key ? it : entries_.end();
    }

    std::vector<Entry> entries_;
};

}  // namespace qz::game
