// Records of many types, stored one after another in blocks that never
// move, run in the order they were pushed.
//
// Each record is a small header (the function that runs and destroys it,
// and its size) followed by the record itself. The blocks are kept when the
// buffer is emptied, so a steady stream of edits allocates nothing once the
// blocks have grown to fit a frame's worth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qz::platform {

class World;

namespace detail {
inline constexpr size_t kRecordAlign = alignof(std::max_align_t);
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kRecordAlign);
constexpr size_t record_round_up(size_t n) { return (n + kRecordAlign - 1) / kRecordAlign * kRecordAlign; }
}  // namespace detail

class CommandBuffer {
public:
    CommandBuffer() = default;
    ~CommandBuffer() { clear(); }
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    // R needs `void run(World&)`; it is built from args in place.
    template <class R, class... Args>
    void push(Args&&... args) {
        static_assert(alignof(R) <= kAlign, "a command record may not need more than the default alignment");
        constexpr size_t total = kHeaderSize + round_up(sizeof(R));
        std::byte* at = allocate(total);
        new (at) Header{&run_record<R>, static_cast<uint32_t>(total)};
        new (at + kHeaderSize) R{std::forward<Args>(args)...};
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // Runs every record in order, destroying each after it ran, and leaves
    // the buffer empty. Records pushed meanwhile must go to another buffer.
    void run_all(World& world);
    // Destroys every record without running it.
    void clear();
    void swap(CommandBuffer& other) noexcept {
        blocks_.swap(other.blocks_);
        std::swap(current_, other.current_);
        std::swap(count_, other.count_);
    }

private:
    static constexpr size_t kAlign = detail::kRecordAlign;
    static constexpr size_t kBlockSize = 64 * 1024;
    static constexpr size_t round_up(size_t n) { return detail::record_round_up(n); }

    // `world` null: destroy only.
    using RunFn = void (*)(std::byte* record, World* world);
    struct Header {
        RunFn run;
        uint32_t size;  // header and record, rounded up to kAlign
    };
    static constexpr size_t kHeaderSize = detail::record_round_up(sizeof(Header));

    template <class R>
    static void run_record(std::byte* record, World* world) {
        R* r = std::launder(reinterpret_cast<R*>(record));
        if (world) r->run(*world);
        r->~R();
    }

    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        size_t capacity = 0;
        size_t used = 0;
    };
    std::byte* allocate(size_t total);
    template <class F>
    void consume(F&& each_header);

    std::vector<Block> blocks_;
    size_t current_ = 0;  // the block being filled
    size_t count_ = 0;
};

}  // namespace qz::platform
