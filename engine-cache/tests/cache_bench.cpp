// read_lump of a fresh lump (one read and one XXH64 pass over the payload)
// against a plain read of the same file, in MB/s of file bytes; XXH64 alone
// over the bytes beside them.
//
// What is compared. Every case allocates its buffer afresh in each iteration
// and frees it after, so neither side reads into memory that the other had to
// fault in (the allocator hands both the same freed memory back below glibc's
// 32 MiB mmap ceiling, and fresh pages to both above it). The plain read is
// the least work that yields what read_lump yields, a std::vector<uint8_t>
// holding the file: open, fstat, the vector of the file's size, one read and
// the read that finds the end. BM_RawRead is the same into a buffer that is
// not zero-filled first: its gap to BM_PlainRead is the vector's zero fill,
// which read_lump cannot skip either. BM_ReadLumpVsPlainRead alternates
// read_lump and the plain read in each iteration, so that both meet the same
// machine load, and reports read_lump's time as a multiple of the plain
// read's ("x_plain"; the target is at most 1.3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "engine-cache/src/cache.hpp"
#include "engine-cache/tests/support/data_folder.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::cache {
namespace {

constexpr const char* kName = "levels/00/core_data.bin";

// A data folder in the temporary folder with one source and its fresh lump,
// removed when the program ends.
struct Folder {
    CacheTarget target;
    fs::path lump;
    uint64_t lump_bytes = 0;

    explicit Folder(size_t payload_size) {
        const fs::path root = fs::temp_directory_path() / fmt::format("quelm-cache-bench-{}-{}", getpid(), payload_size);
        fs::remove_all(root);
        target = cache_target(root);
        const std::vector<uint8_t> payload = formats::level_like_data(payload_size, 7);
        const std::vector<uint8_t> source = formats::wad_pack(payload);
        fs::create_directories((root / kName).parent_path());
        const Bytes slices[] = {source};
        if (!write_atomic(root / kName, slices).ok() || !write_lump(target, kName, payload, source).ok()) {
            std::fprintf(stderr, "cannot write the benchmark's files in %s\n", root.c_str());
            std::abort();
        }
        lump = lump_path(target, kName);
        lump_bytes = fs::file_size(lump);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(target.source, ec);
    }
};

// Payloads of 1 MiB (a HUD bank or a gameplay file), 8 MiB (a level core)
// and 32 MiB, each made once.
const Folder& folder(size_t mib) {
    static const Folder small(size_t{1} << 20), level(size_t{8} << 20), large(size_t{32} << 20);
    return mib == 1 ? small : mib == 8 ? level : large;
}

// The whole file in a `Buffer` made by `make(size)`.
template <class Buffer, class Make>
Buffer read_whole(const fs::path& path, Make make) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
    const auto size = static_cast<size_t>(st.st_size);
    Buffer buffer = make(size);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, &buffer[0] + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    uint8_t end = 0;
    benchmark::DoNotOptimize(::read(fd, &end, 1));
    ::close(fd);
    return buffer;
}

std::vector<uint8_t> plain_read(const fs::path& path) {
    return read_whole<std::vector<uint8_t>>(path, [](size_t size) { return std::vector<uint8_t>(size); });
}

void report(benchmark::State& state, uint64_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadLump(benchmark::State& state) {
    const Folder& f = folder(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        auto payload = read_lump(f.target, kName);
        if (!payload.ok()) state.SkipWithError(payload.error().message().c_str());
        benchmark::DoNotOptimize(payload->data());
    }
    report(state, f.lump_bytes);
}
BENCHMARK(BM_ReadLump)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
    const Folder& f = folder(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const auto bytes = plain_read(f.lump);
        if (bytes.size() != f.lump_bytes) state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state, f.lump_bytes);
}
BENCHMARK(BM_PlainRead)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_RawRead(benchmark::State& state) {
    const Folder& f = folder(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // new uint8_t[n] without "()" leaves the bytes uninitialised.
        const auto bytes = read_whole<std::unique_ptr<uint8_t[]>>(
            f.lump, [](size_t size) { return std::unique_ptr<uint8_t[]>(new uint8_t[size]); });
        benchmark::DoNotOptimize(bytes.get());
    }
    report(state, f.lump_bytes);
}
BENCHMARK(BM_RawRead)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// Plain read and read_lump of one file in turns; `cold` evicts it before each.
// From the page cache the ratio is bounded by XXH64's speed against a memory
// copy (see BM_Xxh64); from the disk, as at a level's first load, the read dominates.
void read_lump_vs_plain_read(benchmark::State& state, bool cold) {
    using Clock = std::chrono::steady_clock;
    const Folder& f = folder(static_cast<size_t>(state.range(0)));
    Clock::duration lump{}, plain{};
    for (auto _ : state) {
        if (cold) evict_from_page_cache(f.lump);
        const auto a = Clock::now();
        benchmark::DoNotOptimize(plain_read(f.lump).data());
        const auto b = Clock::now();
        if (cold) evict_from_page_cache(f.lump);
        const auto c = Clock::now();
        auto payload = read_lump(f.target, kName);
        const auto d = Clock::now();
        if (!payload.ok()) state.SkipWithError(payload.error().message().c_str());
        benchmark::DoNotOptimize(payload->data());
        plain += b - a;
        lump += d - c;
    }
    state.counters["x_plain"] = std::chrono::duration<double>(lump) / std::chrono::duration<double>(plain);
}
void BM_ReadLumpVsPlainRead(benchmark::State& state) { read_lump_vs_plain_read(state, false); }
void BM_ReadLumpVsPlainReadCold(benchmark::State& state) { read_lump_vs_plain_read(state, true); }
BENCHMARK(BM_ReadLumpVsPlainRead)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLumpVsPlainReadCold)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// A whole file read from the disk (evicted before each read) into a vector
// of its size, in pieces of range(1) KiB (0: in one read), and read_file of
// the same file: the measurement behind the piece size of the cache's reads.
void BM_ColdReadInPieces(benchmark::State& state) {
    const Folder& f = folder(static_cast<size_t>(state.range(0)));
    const size_t piece = static_cast<size_t>(state.range(1)) << 10;
    for (auto _ : state) {
        state.PauseTiming();
        evict_from_page_cache(f.lump);
        state.ResumeTiming();
        const int fd = ::open(f.lump.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
        for (size_t done = 0; done < bytes.size();) {
            const size_t want = piece == 0 ? bytes.size() - done : std::min(piece, bytes.size() - done);
            const ssize_t n = ::read(fd, bytes.data() + done, want);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state, f.lump_bytes);
}
BENCHMARK(BM_ColdReadInPieces)
    ->ArgNames({"MiB", "KiB"})
    ->ArgsProduct({{1, 8, 32}, {0, 64, 128, 256, 512, 1024}})
    ->Unit(benchmark::kMillisecond);

void BM_ColdReadFile(benchmark::State& state) {
    const Folder& f = folder(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        evict_from_page_cache(f.lump);
        state.ResumeTiming();
        auto bytes = read_file(f.lump);
        if (!bytes.ok()) state.SkipWithError("read_file failed");
        benchmark::DoNotOptimize(bytes->data());
    }
    report(state, f.lump_bytes);
}
BENCHMARK(BM_ColdReadFile)->ArgName("MiB")->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_Xxh64(benchmark::State& state) {
    const Folder& f = folder(static_cast<size_t>(state.range(0)));
    const std::vector<uint8_t> bytes = plain_read(f.lump);
    for (auto _ : state) benchmark::DoNotOptimize(xxh64(bytes));
    report(state, f.lump_bytes);
}
BENCHMARK(BM_Xxh64)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::cache
