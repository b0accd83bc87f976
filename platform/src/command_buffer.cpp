/*
 * Packs records into a list of blocks and walks them back in push order. Pushes fill the block at
 * current_ and move on when it lacks room; consume then visits every record once and rewinds,
 * keeping the blocks for the next round. run_all and clear differ only in passing a world or null,
 * which decides whether a record runs before it is destroyed.
 */
#include "platform/src/command_buffer.hpp"

#include <algorithm>

namespace qz::platform {

std::byte* CommandBuffer::allocate(size_t total) {
    while (current_ < blocks_.size()) {
        Block& b = blocks_[current_];
        if (b.capacity - b.used >= total) {
            std::byte* at = b.bytes.get() + b.used;
            b.used += total;
            return at;
        }
        // Records stay in push order: a block is never filled again once left.
        if (b.used == 0 && b.capacity < total) {
            // A kept block that is empty yet too small is dropped, and the code below allocates a
            // larger one in its place.
            b = Block{};
            break;
        }
        ++current_;
    }
    if (current_ == blocks_.size()) blocks_.emplace_back();
    Block& b = blocks_[current_];
    if (!b.bytes) {
        // A record over 64 KiB gets a block of exactly its own size.
        b.capacity = std::max(kBlockSize, total);
        b.bytes = std::make_unique_for_overwrite<std::byte[]>(b.capacity);
    }
    b.used = total;
    return b.bytes.get();
}

template <class F>
void CommandBuffer::consume(F&& each_record) {
    for (size_t i = 0; i < blocks_.size() && i <= current_; ++i) {
        Block& b = blocks_[i];
        for (size_t at = 0; at < b.used;) {
            auto* h = std::launder(reinterpret_cast<Header*>(b.bytes.get() + at));
            const Header header = *h;
            each_record(header.run, b.bytes.get() + at + kHeaderSize);
            at += header.size;
        }
        b.used = 0;
    }
    current_ = 0;
    count_ = 0;
}

void CommandBuffer::run_all(World& world) {
    consume([&](RunFn run, std::byte* record) { run(record, &world); });
}

void CommandBuffer::clear() {
    consume([](RunFn run, std::byte* record) { run(record, nullptr); });
}

}  // namespace qz::platform
