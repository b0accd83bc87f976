// A cell that lends what it holds to one writer or to any number of readers
// at a time, checked at run time: a borrow that conflicts with one still held
// stops the program with the cell's message. The engine keeps the game state
// in one, shared by the moby frame hook and the tick's state services, each
// operation of which borrows it for its own length only.
//
//   BorrowCell<GameState> cell(game);
//   { auto w = cell.borrow_mut(); w->flow_mode = 1; }   // released here
//   const uint32_t mode = cell.borrow()->flow_mode;
#pragma once

#include <cstdint>
#include <utility>

#include "core/src/fatal.hpp"

namespace qz::game {

template <class T>
class BorrowCell {
public:
    explicit BorrowCell(T& value) : value_(&value) {}
    BorrowCell(const BorrowCell&) = delete;
    BorrowCell& operator=(const BorrowCell&) = delete;

    class Ref {
    public:
        explicit Ref(const BorrowCell& c) : c_(&c) { ++c_->readers_; }
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        ~Ref() { --c_->readers_; }
        const T& operator*() const { return *c_->value_; }
        const T* operator->() const { return c_->value_; }

    private:
        const BorrowCell* c_;
    };

    class RefMut {
    public:
        explicit RefMut(BorrowCell& c) : c_(&c) { c_->writer_ = true; }
        RefMut(const RefMut&) = delete;
        RefMut& operator=(const RefMut&) = delete;
        ~RefMut() { c_->writer_ = false; }
        T& operator*() const { return *c_->value_; }
        T* operator->() const { return c_->value_; }

    private:
        BorrowCell* c_;
    };

    // Shared: stops when a writer holds the cell.
    Ref borrow() const {
        if (writer_) fatal_line("already mutably borrowed: BorrowError");
        return Ref(*this);
    }
    // Exclusive: stops when anyone holds the cell.
    RefMut borrow_mut() {
        if (writer_ || readers_ != 0) fatal_line("already borrowed: BorrowMutError");
        return RefMut(*this);
    }

private:
    T* value_;
    mutable uint64_t readers_ = 0;
    bool writer_ = false;
};

}  // namespace qz::game
