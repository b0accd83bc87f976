// Extraction speed on a synthetic image of 2 GiB and more, beside cp + sync
// and sha1sum of the same bytes, and the SHA-1 block functions alone.
//
// The big run is a benchmark of its own (BM_ExtractAndVerify2GiB); run it
// alone with --benchmark_filter=2GiB. It prints its ratios on standard output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/src/workers.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/test_db.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> random_bytes(size_t n) {
    std::vector<uint8_t> b(n);
    std::mt19937_64 g(1);
    for (size_t i = 0; i + 8 <= n; i += 8) {
        const uint64_t v = g();
        std::memcpy(b.data() + i, &v, 8);
    }
    return b;
}

void sha1_blocks(benchmark::State& state, Sha1BlockFn fn) {
    if (!fn) {
        state.SkipWithError("no SHA extensions on this processor");
        return;
    }
    const auto data = random_bytes(size_t{1} << 24);
    for (auto _ : state) {
        Sha1 s(fn);
        sha1_update(s, data);
        benchmark::DoNotOptimize(sha1_finish(s));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
void BM_Sha1Portable(benchmark::State& s) { sha1_blocks(s, &sha1_blocks_portable); }
void BM_Sha1Accelerated(benchmark::State& s) { sha1_blocks(s, sha1_blocks_accelerated()); }
BENCHMARK(BM_Sha1Portable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Accelerated)->Unit(benchmark::kMillisecond);

// Hashing a file from the page cache, as each verify worker does.
void BM_Sha1FileRange(benchmark::State& state) {
    const fs::path dir = fs::path(QZ_BINARY_DIR) / "bench-tmp" / "sha1-file-range";
    fs::create_directories(dir);
    const fs::path file = dir / "data.bin";
    const auto data = random_bytes(size_t{256} << 20);
    testing::write_file(file, std::string(data.begin(), data.end()));
    std::vector<uint8_t> buffer(4194304);
    for (auto _ : state) {
        PoolState st;
        const int fd = ::open(file.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(sha1_file_range(fd, data.size(), buffer, st));
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    fs::remove_all(dir);
}
BENCHMARK(BM_Sha1FileRange)->Unit(benchmark::kMillisecond);

double seconds_of(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void shell(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int kRounds = 5;

void BM_ExtractAndVerify2GiB(benchmark::State& state) {
    const uint64_t threads = 4;
    const fs::path dir = fs::path(QZ_BINARY_DIR) / "bench-tmp" / "extract-2gib";
    fs::remove_all(dir);
    fs::create_directories(dir);
    testing::Kep1Disc d;
    d.movies = 16;
    d.movie_bytes = 128u << 20;
    const fs::path iso = testing::make_kep1_disc(dir, d);
    const BuildDb db = testing::db_from_disc(iso);  // also brings the image into the page cache
    const double bytes = static_cast<double>(fs::file_size(iso));
    const EventSink quiet = [](ExtractEvent) {};
    for (auto _ : state) {
        const fs::path copy = dir / "copy.iso", out = dir / "data";
        // The disk of a shared machine is noisy: cp and extract take turns and
        // the medians are compared.
        std::vector<double> cps, exs;
        uint64_t copied = 0;
        for (int round = 0; round < kRounds; ++round) {
            fs::remove_all(out);
            shell("sync");
            cps.push_back(seconds_of([&] { shell("cp '" + iso.string() + "' '" + copy.string() + "' && sync"); }));
            fs::remove(copy);
            shell("sync");
            exs.push_back(seconds_of([&] {
                auto r = extract_command(iso, out, db, {threads, nullptr, false}, quiet);
                if (!r.ok()) std::fprintf(stderr, "extract: %s\n", r.error().message.c_str());
                else copied = r->bytes;
                shell("sync");
            }));
        }
        const double cp = median(cps), ex = median(exs);
        const double sum = seconds_of([&] { shell("sha1sum '" + iso.string() + "' >/dev/null"); });
        const double rd = seconds_of([&] { shell("cat '" + out.string() + "'/global/mpegs/*.bin >/dev/null"); });
        uint64_t verified = 0;
        const double ve = seconds_of([&] {
            auto r = verify_command(out, db, threads, nullptr, quiet);
            if (!r.ok()) std::fprintf(stderr, "verify: %s\n", r.error().message.c_str());
            else verified = r->bytes;
        });
        // One core's SHA-1, as the tool computes it.
        const auto block = random_bytes(size_t{1} << 28);
        const double core = seconds_of([&] { benchmark::DoNotOptimize(sha1_digest(block)); });
        const double mib = 1048576.0;
        const double cp_rate = bytes / mib / cp, ex_rate = static_cast<double>(copied) / mib / ex;
        const double read_rate = static_cast<double>(verified) / mib / rd;
        const double core_rate = static_cast<double>(block.size()) / mib / core;
        const double ve_rate = static_cast<double>(verified) / mib / ve;
        const double ve_target = std::min(read_rate, static_cast<double>(threads) * core_rate);
        state.SetIterationTime(ex);
        state.counters["extract_MiBps"] = ex_rate;
        state.counters["cp_sync_MiBps"] = cp_rate;
        state.counters["extract_vs_cp"] = ex_rate / cp_rate;
        state.counters["verify_MiBps"] = ve_rate;
        state.counters["verify_vs_target"] = ve_rate / ve_target;
        std::printf(
            "image %.0f MiB, medians of %d rounds; extract %.0f MiB/s, cp+sync %.0f MiB/s: ratio %.2f (target 0.80)\n"
            "verify %.0f MiB/s; read %.0f MiB/s, one core's SHA-1 %.0f MiB/s x %llu threads, sha1sum %.0f MiB/s: "
            "ratio %.2f of min(read, threads x SHA-1) (target 0.80)\n",
            bytes / mib, kRounds, ex_rate, cp_rate, ex_rate / cp_rate, ve_rate, read_rate, core_rate,
            static_cast<unsigned long long>(threads), bytes / mib / sum, ve_rate / ve_target);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ExtractAndVerify2GiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace qz::extract
