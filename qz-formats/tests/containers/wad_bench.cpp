// WAD unpacking of level-like data beside zlib's inflate of the same plain
// bytes, both in MB/s of unpacked output (1 MB = 10^6 bytes).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "qz-formats/src/containers/wad.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::formats {
namespace {

struct Streams {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> wad;
    std::vector<uint8_t> zlib;
};

// Built on the first call and shared by both benchmarks, which call it before their timed loops so
// that packing is not measured.
const Streams& streams() {
    static const Streams s = [] {
        Streams out;
        out.plain = level_like_data(size_t{24} << 20, 2024);
        out.wad = wad_pack(out.plain, WadPackOptions{1 << 20});
        // compressBound gives the worst-case size; compress2 takes zsize as the capacity and
        // overwrites it with the length used.
        uLongf zsize = compressBound(out.plain.size());
        out.zlib.resize(zsize);
        if (compress2(out.zlib.data(), &zsize, out.plain.data(), out.plain.size(), Z_DEFAULT_COMPRESSION) != Z_OK) {
            std::fprintf(stderr, "zlib compress failed\n");
            std::abort();
        }
        // Drops the unused tail, which would otherwise lower the reported ratio.
        out.zlib.resize(zsize);
        return out;
    }();
    return s;
}

void report(benchmark::State& state, size_t packed) {
    const auto plain = static_cast<double>(streams().plain.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain));
    // The library multiplies this per-iteration value by the iteration count and divides by the
    // elapsed time. 24 MiB of plain bytes counts as about 25.17 MB.
    state.counters["MB/s"] = benchmark::Counter(plain / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratio"] = plain / static_cast<double>(packed);
}

void BM_WadDecompress(benchmark::State& state) {
    const Streams& s = streams();
    for (auto _ : state) {
        auto out = wad_decompress(s.wad);
        if (!out.ok() || out->size() != s.plain.size()) state.SkipWithError("wad_decompress failed");
        benchmark::DoNotOptimize(out->data());
    }
    report(state, s.wad.size());
}
BENCHMARK(BM_WadDecompress)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
    const Streams& s = streams();
    for (auto _ : state) {
        // Allocated and zero-filled inside the timed loop, so that cost is part of the inflate
        // figure.
        std::vector<uint8_t> out(s.plain.size());
        uLongf size = out.size();
        // size goes in as the capacity and comes back as the length written, so the second test
        // catches a stream that inflates cleanly to too few bytes.
        if (uncompress(out.data(), &size, s.zlib.data(), s.zlib.size()) != Z_OK || size != s.plain.size())
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    report(state, s.zlib.size());
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::formats
