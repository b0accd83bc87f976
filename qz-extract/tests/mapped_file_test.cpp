#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "qz-extract/src/mapped_file.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/src/workers.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/pseudo_random.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;

using testing::pseudo_random;

// An open file of `n` pseudo-random bytes, closed at the end of the scope.
struct TempFile {
    fs::path path;
    std::vector<uint8_t> bytes;
    int fd = -1;

    TempFile(const fs::path& dir, const std::string& name, size_t n, uint32_t seed)
        : path(dir / name), bytes(pseudo_random(n, seed)) {
        testing::write_file(path, testing::text_of_bytes(bytes));
        fd = ::open(path.c_str(), O_RDONLY);
    }
    ~TempFile() {
        if (fd >= 0) ::close(fd);
    }
};

std::string hex_of(const std::optional<XResult<Sha1Digest>>& d) {
    if (!d) return "(none)";
    if (!d->ok()) return fmt::format("error {}: {}", int{d->error().code}, d->error().message);
    return hex_lower(d->value());
}

// The digests of two files read through the buffer, as verify does where a
// file cannot be mapped.
std::array<std::string, 2> read_pair(const TempFile& a, const TempFile& b) {
    PoolState st;
    std::vector<uint8_t> buffer(2 * 65536);
    ::lseek(a.fd, 0, SEEK_SET);
    ::lseek(b.fd, 0, SEEK_SET);
    auto r = sha1_file_pair({a.fd, b.fd}, {a.bytes.size(), b.bytes.size()}, buffer, st);
    return {hex_of(std::move(r[0])), hex_of(std::move(r[1]))};
}

TEST(MappedFile, MapsOnlyWhatTheFileHolds) {
    const fs::path dir = testing::fresh_dir("mapped-file-map");
    TempFile f(dir, "data.bin", 10000, 1);
    struct Case {
        uint64_t n;
        bool mapped;
    };
    const Case cases[] = {{0, false}, {1, true}, {9999, true}, {10000, true}, {10001, false}, {uint64_t{1} << 40, false}};
    for (const Case& c : cases) {
        const MappedFile m = MappedFile::map(f.fd, c.n);
        EXPECT_EQ(m.mapped(), c.mapped) << c.n;
        if (!c.mapped) continue;
        ASSERT_EQ(m.bytes().size(), c.n);
        EXPECT_TRUE(std::equal(m.bytes().begin(), m.bytes().end(), f.bytes.begin())) << c.n;
    }
    // What the system cannot map: a pipe, a closed descriptor.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "abcd", 4), 4);
    EXPECT_FALSE(MappedFile::map(fds[0], 4).mapped());
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(MappedFile::map(fds[0], 4).mapped());
    // A moved mapping is held once.
    MappedFile a = MappedFile::map(f.fd, 100);
    MappedFile b = std::move(a);
    EXPECT_FALSE(a.mapped());
    ASSERT_TRUE(b.mapped());
    EXPECT_EQ(b.bytes()[99], f.bytes[99]);
}

// The mapped digests against the read ones and sha1sum, over lengths around
// the piece and block edges, in pairs of unequal lengths and alone.
TEST(MappedFile, DigestsAreThoseOfTheReadPath) {
    const fs::path dir = testing::fresh_dir("mapped-file-digests");
    constexpr size_t kPiece = 4096;
    struct Case {
        size_t a, b;
    };
    const Case cases[] = {
        {1, 1},         {63, 64},           {65, 4095},         {kPiece, kPiece + 1}, {3 * kPiece + 17, 1},
        {100000, 7},    {200000, 200000},   {64 * 1024, 65537},
    };
    for (const Case& c : cases) {
        const std::string at = fmt::format("{}+{}", c.a, c.b);
        TempFile a(dir, "a.bin", c.a, static_cast<uint32_t>(c.a)), b(dir, "b.bin", c.b, static_cast<uint32_t>(c.b) + 7);
        const MappedFile ma = MappedFile::map(a.fd, c.a), mb = MappedFile::map(b.fd, c.b);
        ASSERT_TRUE(ma.mapped() && mb.mapped()) << at;
        const auto read = read_pair(a, b);
        EXPECT_EQ(read[0], testing::sha1sum_of(a.path)) << at;
        EXPECT_EQ(read[1], testing::sha1sum_of(b.path)) << at;
        PoolState st;
        auto both = sha1_mapped_files({&ma, &mb}, kPiece, st);
        EXPECT_EQ(hex_of(both[0]), read[0]) << at;
        EXPECT_EQ(hex_of(both[1]), read[1]) << at;
        EXPECT_EQ(st.progress.load(), c.a + c.b) << at;
        // One alone, in either place.
        PoolState one;
        auto first = sha1_mapped_files({&ma, nullptr}, kPiece, one);
        auto second = sha1_mapped_files({nullptr, &mb}, kPiece, one);
        EXPECT_EQ(hex_of(first[0]), read[0]) << at;
        EXPECT_FALSE(first[1]) << at;
        EXPECT_FALSE(second[0]) << at;
        EXPECT_EQ(hex_of(second[1]), read[1]) << at;
    }
    // A stop leaves both unfinished files cancelled.
    TempFile a(dir, "a.bin", 50000, 3), b(dir, "b.bin", 50000, 4);
    const MappedFile ma = MappedFile::map(a.fd, 50000), mb = MappedFile::map(b.fd, 50000);
    PoolState st;
    const std::atomic<bool> cancel{true};
    st.cancel = &cancel;
    auto stopped = sha1_mapped_files({&ma, &mb}, kPiece, st);
    EXPECT_EQ(hex_of(stopped[0]), "error 99: cancelled");
    EXPECT_EQ(hex_of(stopped[1]), "error 99: cancelled");
}

// A file that shrinks once mapped: the pages past its new end fault, and the
// file fails as a read of it would (its partner is unharmed); a file short
// by less than a page, whose last page still reads (as zeros), too.
TEST(MappedFile, FileShrunkWhileMappedFailsAsItsReadWould) {
    const fs::path dir = testing::fresh_dir("mapped-file-shrunk");
    constexpr size_t kSize = 256 * 1024;
    struct Case {
        off_t keep;
        size_t piece;
    };
    const Case cases[] = {{0, 65536}, {4096, 65536}, {100000, 4096}, {kSize - 4096, 1 << 20}, {kSize - 1, 65536}};
    for (const Case& c : cases) {
        for (size_t shrunk = 0; shrunk < 2; ++shrunk) {
            const std::string at = fmt::format("keep {} piece {} file {}", c.keep, c.piece, shrunk);
            TempFile a(dir, "a.bin", kSize, 5), b(dir, "b.bin", kSize, 6);
            const std::array<const TempFile*, 2> files = {&a, &b};
            const auto read = read_pair(a, b);
            const MappedFile ma = MappedFile::map(a.fd, kSize), mb = MappedFile::map(b.fd, kSize);
            ASSERT_EQ(::truncate(files[shrunk]->path.c_str(), c.keep), 0);
            PoolState st;
            auto r = sha1_mapped_files({&ma, &mb}, c.piece, st);
            EXPECT_EQ(hex_of(r[shrunk]), "error 40: failed to fill whole buffer") << at;
            EXPECT_EQ(hex_of(r[1 - shrunk]), read[1 - shrunk]) << at;
            // The read path says the same of the shrunk file.
            EXPECT_EQ(read_pair(a, b)[shrunk], "error 40: failed to fill whole buffer") << at;
        }
    }
}

// Another thread truncates the file while it is being hashed: when the cut
// comes before the hash ends, the file fails, and the process never ends.
TEST(MappedFile, FileTruncatedByAnotherThreadWhileHashed) {
    const fs::path dir = testing::fresh_dir("mapped-file-race");
    constexpr size_t kSize = 16u << 20, kPiece = 64u << 10;
    int cut_mid_hash = 0;
    for (int attempt = 0; attempt < 20 && cut_mid_hash < 3; ++attempt) {
        TempFile a(dir, "a.bin", kSize, 8);
        const MappedFile m = MappedFile::map(a.fd, kSize);
        ASSERT_TRUE(m.mapped());
        PoolState st;
        uint64_t progress_after_cut = 0;
        std::thread cutter([&] {
            // A hash that ends without counting a piece still lets the cutter go.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (st.progress.load() == 0 && std::chrono::steady_clock::now() < give_up)
                std::this_thread::yield();
            (void)::truncate(a.path.c_str(), static_cast<off_t>(kSize / 3 + attempt * 4096));
            progress_after_cut = st.progress.load();
        });
        auto r = sha1_mapped_files({&m, nullptr}, kPiece, st);
        cutter.join();
        // Cut before the last piece was counted: the hash had not ended.
        if (progress_after_cut < kSize) {
            EXPECT_EQ(hex_of(r[0]), "error 40: failed to fill whole buffer") << attempt;
        }
        if (progress_after_cut + kPiece < kSize) ++cut_mid_hash;
    }
    EXPECT_GE(cut_mid_hash, 1);
}

// A fault outside the watched pages, and a SIGBUS sent by a process, still
// end the process as they would without the guard.
TEST(MappedFileDeathTest, FaultsNotWatchedStillEndTheProcess) {
    const fs::path dir = testing::fresh_dir("mapped-file-death");
    TempFile f(dir, "data.bin", 3 * 4096, 9);
    // The guard is installed by a first run.
    int ran = 0;
    auto count = [](void* n) { ++*static_cast<int*>(n); };
    EXPECT_EQ(run_guarded({}, count, &ran), -1);
    EXPECT_EQ(ran, 1);
    EXPECT_EXIT(
        {
            const MappedFile m = MappedFile::map(f.fd, 3 * 4096);
            if (::ftruncate(::open(f.path.c_str(), O_WRONLY), 0) != 0) std::_Exit(3);
            volatile uint8_t sink = m.bytes()[8192];
            (void)sink;
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    const auto raise_while_watched = [&] {
        const MappedFile m = MappedFile::map(f.fd, 3 * 4096);
        const std::span<const uint8_t> watched[] = {m.bytes()};
        run_guarded(watched, [](void*) { ::raise(SIGBUS); }, nullptr);
    };
    EXPECT_EXIT(
        {
            raise_while_watched();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace qz::extract
