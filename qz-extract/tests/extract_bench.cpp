// Extraction and verification speed on a synthetic image of 2 GiB and more,
// beside cp + sync and plain reads of the same bytes, and the SHA-1 block
// functions alone.
//
// The big runs share one image (BM_Extract2GiB, BM_Verify2GiB/threads:N);
// run them alone with --benchmark_filter=2GiB. They print their ratios on
// standard output.
#include "qz_build_paths.hpp"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/mapped_file.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/src/tables.hpp"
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

// Two streams side by side on one core, in bytes of both.
void BM_Sha1AcceleratedPair(benchmark::State& state) {
    if (!sha1_pair_blocks_accelerated()) {
        state.SkipWithError("no SHA extensions on this processor");
        return;
    }
    const auto a = random_bytes(size_t{1} << 24), b = random_bytes(size_t{1} << 24);
    for (auto _ : state) {
        Sha1 x, y;
        sha1_update_pair(x, a, y, b);
        benchmark::DoNotOptimize(sha1_finish(x));
        benchmark::DoNotOptimize(sha1_finish(y));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * a.size()));
}
BENCHMARK(BM_Sha1AcceleratedPair)->Unit(benchmark::kMillisecond);

// Files of 128 MiB in the page cache, one per benchmark thread, made once
// and removed when the program ends.
struct CachedFiles {
    fs::path dir = fs::path(QZ_BINARY_DIR) / "bench-tmp" / "sha1-file-range";
    std::vector<fs::path> files;
    ~CachedFiles() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const std::vector<fs::path>& cached_files(size_t count) {
    static std::mutex mu;
    static CachedFiles cached;
    std::lock_guard lock(mu);
    const fs::path& dir = cached.dir;
    std::vector<fs::path>& files = cached.files;
    while (files.size() < count) {
        fs::create_directories(dir);
        const fs::path file = dir / fmt::format("data-{}.bin", files.size());
        auto data = random_bytes(size_t{128} << 20);
        data[0] = static_cast<uint8_t>(files.size());
        testing::write_file(file, std::string(data.begin(), data.end()));
        files.push_back(file);
    }
    return files;
}

// Hashing a file from the page cache as a verify worker does with a file on
// its own, with a read buffer of range(0) KiB, on one or several threads
// (each its own file): the measurement behind the size verify reads with.
void BM_Sha1FileRange(benchmark::State& state) {
    const fs::path file = cached_files(static_cast<size_t>(state.threads()))[static_cast<size_t>(state.thread_index())];
    const uint64_t size = fs::file_size(file);
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)) << 10);
    for (auto _ : state) {
        PoolState st;
        const int fd = ::open(file.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(sha1_file_range(fd, size, buffer, st));
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Sha1FileRange)
    ->ArgName("KiB")
    ->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->Arg(4096)
    ->Threads(1)->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Two files of the page cache hashed side by side, as a verify worker does
// (pieces of range(0) KiB each), on one or several threads.
void BM_Sha1FilePair(benchmark::State& state) {
    const auto t = static_cast<size_t>(state.thread_index());
    const auto& files = cached_files(2 * static_cast<size_t>(state.threads()));
    const std::array<fs::path, 2> pair = {files[2 * t], files[2 * t + 1]};
    const std::array<uint64_t, 2> size = {fs::file_size(pair[0]), fs::file_size(pair[1])};
    std::vector<uint8_t> buffer(2 * (static_cast<size_t>(state.range(0)) << 10));
    for (auto _ : state) {
        PoolState st;
        const std::array<int, 2> fd = {::open(pair[0].c_str(), O_RDONLY), ::open(pair[1].c_str(), O_RDONLY)};
        benchmark::DoNotOptimize(sha1_file_pair(fd, size, buffer, st));
        for (int f : fd) ::close(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (size[0] + size[1])));
}
BENCHMARK(BM_Sha1FilePair)
    ->ArgName("KiB")
    ->Arg(64)->Arg(128)->Arg(256)->Arg(512)
    ->Threads(1)->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same two files hashed from their mappings, as verify does where the
// system maps them (pieces of range(0) KiB of each between the checks for a
// stop): the copy into a read buffer is what it saves.
void BM_Sha1MappedPair(benchmark::State& state) {
    const auto t = static_cast<size_t>(state.thread_index());
    const auto& files = cached_files(2 * static_cast<size_t>(state.threads()));
    const std::array<fs::path, 2> pair = {files[2 * t], files[2 * t + 1]};
    const std::array<uint64_t, 2> size = {fs::file_size(pair[0]), fs::file_size(pair[1])};
    for (auto _ : state) {
        PoolState st;
        const std::array<int, 2> fd = {::open(pair[0].c_str(), O_RDONLY), ::open(pair[1].c_str(), O_RDONLY)};
        {
            const std::array<MappedFile, 2> maps = {MappedFile::map(fd[0], size[0]), MappedFile::map(fd[1], size[1])};
            benchmark::DoNotOptimize(
                sha1_mapped_files({&maps[0], &maps[1]}, static_cast<size_t>(state.range(0)) << 10, st));
        }
        for (int f : fd) ::close(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (size[0] + size[1])));
}
BENCHMARK(BM_Sha1MappedPair)
    ->ArgName("KiB")
    ->Arg(256)->Arg(1024)->Arg(4096)
    ->Threads(1)->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
constexpr double kMiB = 1048576.0;

// The image of 2 GiB and more (16 movies of 128 MiB) with its build
// database, made once and removed when the program ends; `data` is filled by
// the first extraction.
struct BigImage {
    fs::path dir, iso, data;
    BuildDb db;
    double bytes = 0;

    BigImage() {
        dir = fs::path(QZ_BINARY_DIR) / "bench-tmp" / "extract-2gib";
        fs::remove_all(dir);
        fs::create_directories(dir);
        testing::Kep1Disc d;
        d.movies = 16;
        d.movie_bytes = 128u << 20;
        iso = testing::make_kep1_disc(dir, d);
        db = testing::db_from_disc(iso);  // also brings the image into the page cache
        bytes = static_cast<double>(fs::file_size(iso));
        data = dir / "data";
    }
    ~BigImage() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Extracts into `data` (emptied first); the bytes copied, or 0 on a failure.
    uint64_t extract() const {
        fs::remove_all(data);
        auto r = extract_command(iso, data, db, {4, nullptr, false}, [](ExtractEvent) {});
        if (!r.ok()) {
            std::fprintf(stderr, "extract: %s\n", r.error().message.c_str());
            return 0;
        }
        return r->bytes;
    }
    // A data folder to verify, extracted on first use.
    const fs::path& extracted() {
        if (!fs::exists(data / "extract-info.json")) extract();
        return data;
    }
};

BigImage& big_image() {
    static BigImage image;
    return image;
}

void BM_Extract2GiB(benchmark::State& state) {
    BigImage& img = big_image();
    for (auto _ : state) {
        const fs::path copy = img.dir / "copy.iso";
        // The disk of a shared machine is noisy: cp and extract take turns and
        // the medians are compared.
        std::vector<double> cps, exs;
        uint64_t copied = 0;
        for (int round = 0; round < kRounds; ++round) {
            fs::remove_all(img.data);
            shell("sync");
            cps.push_back(seconds_of([&] { shell("cp '" + img.iso.string() + "' '" + copy.string() + "' && sync"); }));
            fs::remove(copy);
            shell("sync");
            exs.push_back(seconds_of([&] {
                copied = img.extract();
                shell("sync");
            }));
        }
        const double cp = median(cps), ex = median(exs);
        const double cp_rate = img.bytes / kMiB / cp, ex_rate = static_cast<double>(copied) / kMiB / ex;
        state.SetIterationTime(ex);
        state.counters["extract_MiBps"] = ex_rate;
        state.counters["cp_sync_MiBps"] = cp_rate;
        state.counters["extract_vs_cp"] = ex_rate / cp_rate;
        std::printf("image %.0f MiB, medians of %d rounds; extract %.0f MiB/s, cp+sync %.0f MiB/s: ratio %.2f "
                    "(target 0.80)\n",
                    img.bytes / kMiB, kRounds, ex_rate, cp_rate, ex_rate / cp_rate);
    }
}
BENCHMARK(BM_Extract2GiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The files verify checks: every row of the disc's table.
std::vector<fs::path> table_files(const BigImage& img) {
    std::vector<fs::path> files;
    auto rows = load_build_table(img.db.front());
    if (!rows.ok()) std::abort();
    for (const TableRow& r : *rows) files.push_back(img.data / r.path);
    return files;
}

// The files read to their ends on `threads` threads in pieces of 128 KiB
// (what cat does), into nothing.
void read_files(const std::vector<fs::path>& files, uint64_t threads) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (uint64_t t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            std::vector<uint8_t> buffer(size_t{128} << 10);
            for (size_t i; (i = next.fetch_add(1)) < files.size();) {
                const int fd = ::open(files[i].c_str(), O_RDONLY);
                while (::read(fd, buffer.data(), buffer.size()) > 0) {
                }
                ::close(fd);
            }
        });
    for (auto& t : pool) t.join();
}

// verify on a warm data folder of 2 GiB with range(0) threads, beside the
// read of the same files by cat and by as many threads as verify has, and
// one core's SHA-1 times the threads. The rounds alternate (read, verify,
// parallel read, SHA-1) so that all meet the same machine load.
void BM_Verify2GiB(benchmark::State& state) {
    const auto threads = static_cast<uint64_t>(state.range(0));
    BigImage& img = big_image();
    const fs::path& data = img.extracted();
    const std::vector<fs::path> files = table_files(img);
    std::string cat = "cat";
    for (const fs::path& f : files) cat += " '" + f.string() + "'";
    cat += " >/dev/null";
    const auto block = random_bytes(size_t{1} << 28);
    const EventSink quiet = [](ExtractEvent) {};
    for (auto _ : state) {
        std::vector<double> reads, parallel_reads, verifies, cores;
        uint64_t verified = 0;
        read_files(files, threads);  // warm
        for (int round = 0; round < kRounds; ++round) {
            reads.push_back(seconds_of([&] { shell(cat); }));
            verifies.push_back(seconds_of([&] {
                auto r = verify_command(data, img.db, threads, nullptr, quiet);
                if (!r.ok()) std::fprintf(stderr, "verify: %s\n", r.error().message.c_str());
                else verified = r->bytes;
            }));
            parallel_reads.push_back(seconds_of([&] { read_files(files, threads); }));
            // One core's SHA-1, as the tool computes it.
            cores.push_back(seconds_of([&] { benchmark::DoNotOptimize(sha1_digest(block)); }));
        }
        const double v = static_cast<double>(verified) / kMiB;
        const double ve_rate = v / median(verifies), read_rate = v / median(reads);
        const double parallel_rate = v / median(parallel_reads);
        const double core_rate = static_cast<double>(block.size()) / kMiB / median(cores);
        const double hash_rate = static_cast<double>(threads) * core_rate;
        const double target = std::min(read_rate, hash_rate), strict = std::min(parallel_rate, hash_rate);
        state.SetIterationTime(median(verifies));
        state.counters["verify_MiBps"] = ve_rate;
        state.counters["verify_vs_target"] = ve_rate / target;
        state.counters["verify_vs_parallel"] = ve_rate / strict;
        std::printf("verify, %llu threads, medians of %d rounds: %.0f MiB/s; read (cat) %.0f MiB/s, read on %llu "
                    "threads %.0f MiB/s, one core's SHA-1 %.0f MiB/s x %llu = %.0f MiB/s\n"
                    "  ratio %.2f of min(read, threads x SHA-1) (target 0.90 at 4 threads); %.2f of min(read on "
                    "%llu threads, threads x SHA-1)\n",
                    static_cast<unsigned long long>(threads), kRounds, ve_rate, read_rate,
                    static_cast<unsigned long long>(threads), parallel_rate, core_rate,
                    static_cast<unsigned long long>(threads), hash_rate, ve_rate / target, ve_rate / strict,
                    static_cast<unsigned long long>(threads));
    }
}
BENCHMARK(BM_Verify2GiB)->ArgName("threads")->Arg(1)->Arg(4)->Arg(8)->Arg(15)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace qz::extract
