// read_lump of a fresh lump (one read and one XXH64 pass over the payload)
// beside a plain read of the same file and XXH64 alone over its bytes, in
// MB/s of file bytes: read_lump should cost the sum of the other two.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "engine-cache/src/cache.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::cache {
namespace {

constexpr const char* kName = "levels/00/core_data.bin";

// A data folder in the temporary folder with one source and its fresh lump,
// removed when the program ends.
struct Folder {
    CacheTarget target;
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
        lump_bytes = fs::file_size(lump_path(target, kName));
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
    const fs::path path = lump_path(f.target, kName);
    for (auto _ : state) {
        auto bytes = read_file(path);
        if (!bytes.ok()) state.SkipWithError(bytes.error().message().c_str());
        benchmark::DoNotOptimize(bytes->data());
    }
    report(state, f.lump_bytes);
}
BENCHMARK(BM_PlainRead)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_Xxh64(benchmark::State& state) {
    const Folder& f = folder(static_cast<size_t>(state.range(0)));
    const std::vector<uint8_t> bytes = read_file(lump_path(f.target, kName)).value();
    for (auto _ : state) benchmark::DoNotOptimize(xxh64(bytes));
    report(state, f.lump_bytes);
}
BENCHMARK(BM_Xxh64)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::cache
