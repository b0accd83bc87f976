// Read-only mappings of files, and a guard that turns a fault on a mapped page
// (the file was truncated or shrank while mapped, or its device failed) into
// a return value instead of the SIGBUS that would end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz::extract {

// The first `n` bytes of an open file, mapped read-only. Empty (not mapped)
// when `n` is 0, when the file is shorter than `n`, or when the system cannot
// map it: the caller then reads the file instead. The descriptor is not
// owned; it must stay open while the mapping is used.
class MappedFile {
public:
    MappedFile() = default;
    static MappedFile map(int fd, uint64_t n);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool mapped() const { return data_ != nullptr; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }
    int fd() const { return fd_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int fd_ = -1;
};

// Runs body(context) with a fault on a page inside one of `ranges` turned
// into an early return: the index of the range whose page faulted, or -1
// when body ran to its end. A fault anywhere else goes on to what handled
// SIGBUS before (by default the end of the process). body is cut short at
// the fault, so it must hold nothing that needs cleaning up: no destructors,
// locks or allocations within it, only plain reads and writes of memory that
// the caller owns.
int run_guarded(std::span<const std::span<const uint8_t>> ranges, void (*body)(void*), void* context);

}  // namespace qz::extract
