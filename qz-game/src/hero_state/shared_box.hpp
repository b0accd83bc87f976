// A small counted box: one value shared by the records that hold the box. A
// copy of the holder shares the value (the count rises by one); dropping the
// last holder frees it. The value is never edited in place: the engine side
// replaces a holder's box with a fresh one. A count that would pass its
// 32-bit limit stops the program.
#pragma once

#include <cstdint>
#include <utility>

#include "core/src/fatal.hpp"

namespace qz::game {

template <class T>
class SharedBox {
public:
    // No box.
    SharedBox() = default;
    static SharedBox make(T value) {
        SharedBox b;
        b.node_ = new Node{std::move(value), 1};
        return b;
    }

    SharedBox(const SharedBox& other) : node_(other.node_) { retain(); }
    SharedBox(SharedBox&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    SharedBox& operator=(const SharedBox& other) {
        if (node_ != other.node_) {
            SharedBox copy(other);
            std::swap(node_, copy.node_);
        }
        return *this;
    }
    SharedBox& operator=(SharedBox&& other) noexcept {
        if (this != &other) {
            release();
            node_ = std::exchange(other.node_, nullptr);
        }
        return *this;
    }
    ~SharedBox() { release(); }

    explicit operator bool() const { return node_ != nullptr; }
    bool present() const { return node_ != nullptr; }
    // The value; the box must be present.
    const T& operator*() const {
        if (!node_) fatal_line("a shared box was read while absent");
        return node_->value;
    }
    const T* operator->() const { return &**this; }
    const T* get() const { return node_ ? &node_->value : nullptr; }
    // How many holders share the box (0 without one).
    uint32_t use_count() const { return node_ ? node_->count : 0; }
    // Whether both hold the same box.
    bool same_box(const SharedBox& other) const { return node_ == other.node_; }

    friend bool operator==(const SharedBox& a, const SharedBox& b) {
        if (!a.node_ || !b.node_) return a.node_ == b.node_;
        return a.node_ == b.node_ || a.node_->value == b.node_->value;
    }

private:
    struct Node {
        T value;
        uint32_t count;
    };
    void retain() {
        if (!node_) return;
        if (node_->count == UINT32_MAX) fatal_line("shared box: reference count overflow");
        ++node_->count;
    }
    void release() {
        if (node_ && --node_->count == 0) delete node_;
        node_ = nullptr;
    }
    Node* node_ = nullptr;
};

}  // namespace qz::game
