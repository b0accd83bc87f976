/*
 * Checks how a CacheStore answers requests for unpacked game files: from its memory, from lumps on
 * disk, or by unpacking the source and writing a lump. Most tests run a store over a throwaway
 * data folder, collect the lines it prints in a Log, and compare both the bytes and the exact
 * lines. A second store on the same folder stands for the next run of the program, since it starts
 * with empty memory and has to go by what is on disk. When the cache folder cannot be used, the
 * store must still deliver the bytes.
 */
#include "engine-cache/src/store.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "engine-cache/tests/support/data_folder.hpp"
#include "qz-formats/tests/support/tools.hpp"

namespace qz::cache {
namespace {

// The lines a store prints, standard output and standard error apart.
struct Log {
    std::vector<std::string> out, err;
};

// The callbacks hold a reference to the log, so the Log has to outlive the store; the tests
// declare it first for that reason. Each line is copied into a string because the view need not
// stay valid after the call.
StoreOptions logged(Log& log, bool enabled = true, bool perf_log = false) {
    StoreOptions o;
    o.enabled = enabled;
    o.perf_log = perf_log;
    o.out = [&log](std::string_view line) { log.out.emplace_back(line); };
    o.err = [&log](std::string_view line) { log.err.emplace_back(line); };
    return o;
}

const std::string kCore = "levels/00/core_data.bin";
const std::string kGameplay = "levels/00/gameplay_ntsc.bin";

// Checks the bytes against the fixture's unpacked copy and returns the shared pointer itself, so
// callers can test with == whether two requests got the same object. Failures use EXPECT and a
// null result, as ASSERT needs a function returning void. The name must be one the fixture knows,
// or at() throws.
SharedBytes request(CacheStore& store, const DataFolder& data, const std::string& name) {
    auto r = cached_decompress(store, data.root, name);
    EXPECT_TRUE(r.ok()) << name << ": " << r.error().message();
    if (!r.ok()) return nullptr;
    EXPECT_EQ(**r, data.plain.at(name)) << name;
    return *r;
}

std::string building_line(const std::string& reason) {
    return "qz-data: " + reason +
           "; building it as lumps are first used (quelm-extract prepare builds it all at once)\n";
}

void expect_cached_line(const std::string& line, const std::string& name) {
    // regex_match has to cover the whole line, including its end: the line break inside the raw
    // string is part of the pattern. Sizes and times vary from run to run, so just their form with
    // one decimal is fixed.
    const std::regex form("qz-data: cached " + name +
                          R"( \([0-9]+\.[0-9] MiB; decompressed in [0-9]+\.[0-9] ms, written in [0-9]+\.[0-9] ms\)
)");
    EXPECT_TRUE(std::regex_match(line, form)) << line;
}

TEST(CacheStore, FirstRunBuildsLumpsAndTheNextReadsThem) {
    const DataFolder data = make_data_folder("store_first_run");
    const fs::path cache = data.root / "cache" / "v1";
    {
        // The block ends the first store's life, and its memory with it, before the sources are
        // overwritten below.
        Log log;
        CacheStore store(logged(log));
        const SharedBytes core = request(store, data, kCore);
        request(store, data, kGameplay);
        EXPECT_EQ(request(store, data, kCore), core) << "a second request shares the first one's bytes";
        // One line announces the build and one follows for each new lump. The third request was
        // served from memory and adds nothing.
        ASSERT_EQ(log.out.size(), 3u);
        EXPECT_EQ(log.out[0], building_line("no engine cache in " + cache.string() + " yet"));
        expect_cached_line(log.out[1], kCore);
        expect_cached_line(log.out[2], kGameplay);
        EXPECT_TRUE(log.err.empty());
        EXPECT_TRUE(fs::exists(lump_path(cache_target(data.root), kCore)));
    }
    // The next run takes the lumps: sources of the same size that are no longer
    // WAD streams would fail any unpacking.
    for (const auto& name : {kCore, kGameplay})
        put(data.root / name, std::vector<uint8_t>(fs::file_size(data.root / name), 0));
    Log log;
    CacheStore store(logged(log));
    request(store, data, kCore);
    request(store, data, kGameplay);
    // The streamed log.out[0] is evaluated when the check fails, and then the list has at least
    // one line, so the index is valid.
    EXPECT_TRUE(log.out.empty()) << log.out[0];
    EXPECT_TRUE(log.err.empty());
}

TEST(CacheStore, ADemoFoldersFirstRunDoesNotSendTheUserToTheExtractor) {
    // quelm-extract prepare checks a folder against its disc's file table and
    // refuses one that quelm-demo-folder wrote, so its note is not given there.
    const DataFolder data = make_data_folder("store_demo_first_run");
    // The written_by value is what sets this folder apart; the expected line is the usual one
    // without the closing note about quelm-extract.
    put(data.root / "extract-info.json",
        std::string(R"({"game":"kep1","disc":"SCUS_010.01","data_format":1,"written_by":"quelm-demo-folder"})"));
    Log log;
    CacheStore store(logged(log));
    request(store, data, kCore);
    ASSERT_EQ(log.out.size(), 2u);
    EXPECT_EQ(log.out[0], "qz-data: no engine cache in " + (data.root / "cache" / "v1").string() +
                              " yet; building it as lumps are first used\n");
    expect_cached_line(log.out[1], kCore);
}

TEST(CacheStore, SwitchedOffUnpacksInMemoryAndStillShares) {
    const DataFolder a = make_data_folder("store_off_a");
    const DataFolder b = make_data_folder("store_off_b");
    Log log;
    CacheStore store(logged(log, false));
    const SharedBytes first = request(store, a, kCore);
    // Equal pointers show that unpacked bytes are kept and shared in memory even with the cache on
    // disk switched off.
    EXPECT_EQ(request(store, a, kCore), first);
    request(store, a, kGameplay);
    request(store, b, kCore);
    const std::string line = "qz-data: QZ_CACHE=0: decompressing game data in memory, no engine cache\n";
    // Three files from two folders give two lines, so the notice belongs to a folder's first
    // request. No "cached" line may appear, as nothing is written.
    EXPECT_EQ(log.out, (std::vector<std::string>{line, line})) << "one line per source folder";
    EXPECT_FALSE(fs::exists(a.root / "cache"));
    EXPECT_FALSE(fs::exists(b.root / "cache"));
}

TEST(CacheStore, CacheThatCannotBeCreatedUnpacksInMemory) {
    const DataFolder data = make_data_folder("store_blocked");
    put(data.root / "cache", std::string("a file where the folder should be"));
    Log log;
    CacheStore store(logged(log));
    request(store, data, kCore);
    request(store, data, kGameplay);
    const std::string cache = (data.root / "cache" / "v1").string();
    // The plain file named cache gets in the way twice: reading the stamp fails with "Not a
    // directory", which counts as stale rather than missing, and then creating v1 fails the same
    // way. Two requests give one line, so the decision for the folder is made once and kept.
    EXPECT_EQ(log.err, (std::vector<std::string>{"qz-data: the engine cache in " + cache +
                                                 " is stale (unreadable stamp: Not a directory), and it cannot be "
                                                 "created (cannot write " +
                                                 cache + ": Not a directory); decompressing in memory\n"}));
    EXPECT_TRUE(log.out.empty());
}

TEST(CacheStore, MissingLumpsAreRebuiltSilentlyAndCorruptOnesWithANotice) {
    const DataFolder data = make_data_folder("store_rebuild");
    const CacheTarget target = cache_target(data.root);
    {
        Log log;
        CacheStore store(logged(log));
        request(store, data, kCore);
        request(store, data, kGameplay);
    }
    fs::remove(lump_path(target, kCore));
    std::vector<uint8_t> lump = formats::testing::read_file(lump_path(target, kGameplay));
    // Changing the first payload byte leaves the trailer readable, so the damage shows up as a
    // hash mismatch.
    lump[0] ^= 0xFF;
    put(lump_path(target, kGameplay), lump);

    Log log;
    CacheStore store(logged(log));
    request(store, data, kCore);
    request(store, data, kGameplay);
    // The deleted lump produces its "cached" line alone, while the damaged one produces a notice
    // first. A missing lump is normal in a cache that fills as it is used, a corrupt one is not.
    ASSERT_EQ(log.out.size(), 3u);
    expect_cached_line(log.out[0], kCore);
    EXPECT_EQ(log.out[1], "qz-data: cached " + kGameplay + " is corrupt (payload hash mismatch); rebuilding it\n");
    expect_cached_line(log.out[2], kGameplay);
    EXPECT_TRUE(read_lump(target, kGameplay).ok());
}

TEST(CacheStore, AnotherExtractionMakesTheWholeCacheStale) {
    const DataFolder data = make_data_folder("store_stale");
    const CacheTarget target = cache_target(data.root);
    // Taken before the description file is replaced, because the stale notice quotes both the old
    // and the new id.
    const std::string old_manifest = manifest_id(data.root).value();
    {
        Log log;
        CacheStore store(logged(log));
        request(store, data, kCore);
        request(store, data, kGameplay);
    }
    put(data.root / "extract-info.json", std::string(R"({"game":"kep1","disc":"another"})"));
    const std::string new_manifest = manifest_id(data.root).value();

    Log log;
    CacheStore store(logged(log));
    request(store, data, kCore);
    ASSERT_EQ(log.out.size(), 2u);
    EXPECT_EQ(log.out[0], building_line("the engine cache in " + target.cache.string() +
                                        " is stale (built from another extraction (\"" + old_manifest + "\" vs \"" +
                                        new_manifest + "\"))"));
    expect_cached_line(log.out[1], kCore);
    // The second store was asked for the core file alone. The gameplay lump is gone although its
    // source did not change, since a stale stamp condemns all the lumps together.
    EXPECT_FALSE(fs::exists(lump_path(target, kGameplay))) << "the reset empties the lump folder";
}

TEST(CacheStore, TimingLogAndForgettingALevel) {
    const DataFolder data = make_data_folder("store_perf");
    const std::string l3 = "levels/03/core_data.bin", bank = "levels/03/hud_bank_1.bin", l4 = "levels/04/core_data.bin";
    {
        Log log;
        CacheStore store(logged(log, true, true));
        request(store, data, l3);
        request(store, data, bank);
        request(store, data, l4);
        // One building line, then a "cached" line and a timing line for each of three files, makes
        // 1 + 3 * 2 = 7. Index 2 is therefore the timing line of the first file.
        ASSERT_EQ(log.out.size(), 7u);
        EXPECT_TRUE(std::regex_match(log.out[2], std::regex("qz-data: " + l3 +
                                                            R"(: decompressed from Tier 0 \(0\.0 MiB, [0-9]+\.[0-9] ms\)
)")))
            << log.out[2];
    }
    Log log;
    CacheStore store(logged(log, true, true));
    const SharedBytes kept = request(store, data, l3);
    request(store, data, bank);
    request(store, data, l4);
    request(store, data, l4);
    // Drops level 3 from the store's memory but leaves its lumps on disk, so the next request for
    // l3 reads the engine cache again while l4, a different level, still comes from memory.
    forget_level_lumps(store, data.root, 3);
    EXPECT_EQ(*kept, data.plain.at(l3)) << "holders keep their bytes";
    request(store, data, l3);
    request(store, data, l4);

    // One line for each of the six requests, in order. Answers from memory carry no time, and the
    // 0.0 MiB holds because the fixture's files are small enough to round down to it.
    std::vector<std::string> expected_forms = {
        "qz-data: " + l3 + R"(: engine cache \(0\.0 MiB, [0-9]+\.[0-9] ms\)
)",
        "qz-data: " + bank + R"(: engine cache \(0\.0 MiB, [0-9]+\.[0-9] ms\)
)",
        "qz-data: " + l4 + R"(: engine cache \(0\.0 MiB, [0-9]+\.[0-9] ms\)
)",
        "qz-data: " + l4 + R"(: memory \(0\.0 MiB\)
)",
        "qz-data: " + l3 + R"(: engine cache \(0\.0 MiB, [0-9]+\.[0-9] ms\)
)",
        "qz-data: " + l4 + R"(: memory \(0\.0 MiB\)
)",
    };
    // Must be an ASSERT: the loop below indexes log.out by the expected count.
    ASSERT_EQ(log.out.size(), expected_forms.size());
    for (size_t i = 0; i < expected_forms.size(); ++i)
        EXPECT_TRUE(std::regex_match(log.out[i], std::regex(expected_forms[i]))) << i << ": " << log.out[i];
}

TEST(CacheStore, DamagedOrMissingSourcesFailAndAreNotKept) {
    const DataFolder data = make_data_folder("store_damaged");
    const std::string l4 = "levels/04/core_data.bin";
    // The good packed bytes are saved before the file is damaged, so that they can be put back
    // inside the loop.
    const std::vector<uint8_t> packed = formats::testing::read_file(data.root / l4);
    put(data.root / l4, std::string("not packed at all"));
    // The errors must read the same with the cache on and off, as the fault lies in the source and
    // not in the cache.
    for (const bool enabled : {true, false}) {
        Log log;
        CacheStore store(logged(log, enabled));
        const auto damaged = cached_decompress(store, data.root, l4);
        ASSERT_FALSE(damaged.ok());
        EXPECT_EQ(damaged.error().message(), (data.root / l4).string() +
                                                 " is not a valid WAD stream (not a WAD stream); the game data is damaged");
        const auto missing = cached_decompress(store, data.root, "levels/09/core_data.bin");
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().message(),
                  "cannot read " + (data.root / "levels/09/core_data.bin").string() + ": No such file or directory");
        EXPECT_EQ(missing.error().kind, CacheError::Kind::Read);

        put(data.root / l4, packed);
        // The same store failed on this file a moment ago. Success now shows that a failure is not
        // stored as the file's answer, so repairing the file needs no restart.
        request(store, data, l4);  // the next request tries again
        // Damages the file again so that the second pass starts from the same state as the first.
        put(data.root / l4, std::string("not packed at all"));
    }
}

// A data folder that does not exist is not made by the cache: the read
// fails naming the file, and nothing is printed or written.
TEST(CacheStore, AMissingDataFolderGetsNoCacheFolder) {
    const DataFolder data = make_data_folder("store_missing_root");
    const fs::path absent = data.root / "no-such-folder";
    Log log;
    CacheStore store(logged(log));
    // The second attempt must fail just as the first did, which shows that the first left nothing
    // behind, in memory or on disk, that changes the answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto r = cached_decompress(store, absent, kCore);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), "cannot read " + (absent / kCore).string() + ": No such file or directory");
    }
    EXPECT_FALSE(fs::exists(absent));
    EXPECT_TRUE(log.out.empty());
    EXPECT_TRUE(log.err.empty());
}

TEST(CacheStore, FailedLumpWriteSwitchesTheSourceToMemory) {
    const DataFolder data = make_data_folder("store_write_fails");
    const CacheTarget target = cache_target(data.root);
    Log log;
    CacheStore store(logged(log));
    request(store, data, kCore);
    const fs::path blocked = target.cache / "wad" / "levels" / "03";
    // The stamp and the first lump are already written, so the store considers the cache usable.
    // The plain file blocks level 03 alone, which makes a single lump write fail later on.
    put(blocked, std::string("a file where the folder should be"));
    // Looking for the lump runs into the plain file and reports it as corrupt, and the rebuild
    // then fails to write. The request still returns the right bytes, as request checks.
    request(store, data, "levels/03/core_data.bin");
    request(store, data, "levels/04/core_data.bin");
    EXPECT_EQ(log.err, (std::vector<std::string>{"qz-data: cannot write the engine cache (cannot write " +
                                                 blocked.string() +
                                                 ": Not a directory); decompressing in memory from now on\n"}));
    ASSERT_EQ(log.out.size(), 3u) << "the building line, the first lump and the notice only";
    EXPECT_EQ(log.out[2], "qz-data: cached levels/03/core_data.bin is corrupt (unreadable: Not a directory); rebuilding it\n");
    // Level 04 could have been written, but after one failed write the store stops trying for this
    // folder, so no lump appears and no further line is printed.
    EXPECT_FALSE(fs::exists(lump_path(target, "levels/04/core_data.bin")));
}

TEST(CacheStore, ConcurrentRequestsUnpackOnce) {
    const DataFolder data = make_data_folder("store_threads");
    Log log;
    CacheStore store(logged(log));
    // Sized before the threads start, so each thread writes its own element and the vector does
    // not move under them. The results and the log are read after all threads have joined.
    std::vector<SharedBytes> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = cached_decompress(store, data.root, kCore).value(); });
    for (auto& t : threads) t.join();
    // Compares pointers: all eight requests must share one object, not eight equal copies.
    for (const auto& g : got) EXPECT_EQ(g, got[0]);
    EXPECT_EQ(*got[0], data.plain.at(kCore));
    // The building line and one "cached" line: a second unpacking by another thread would have
    // added one more.
    ASSERT_EQ(log.out.size(), 2u);
    expect_cached_line(log.out[1], kCore);
}

TEST(CacheStore, OptionsFromTheEnvironment) {
    struct Case {
        const char* cache;
        const char* perf;
        bool enabled;
        bool perf_log;
    };
    // A null pointer stands for an unset variable. The cache is switched off by exactly "0"; with
    // a space before or after, it stays on. The timing log is off when unset, empty or "0", and on
    // for the other values tried, "1" and "yes".
    const Case cases[] = {
        {nullptr, nullptr, true, false}, {"0", nullptr, false, false}, {" 0", "", true, false},
        {"1", "0", true, false},         {"", "1", true, true},        {"0 ", "yes", true, true},
    };
    for (const auto& c : cases) {
        const StoreOptions o = store_options(c.cache, c.perf);
        EXPECT_EQ(o.enabled, c.enabled) << (c.cache ? c.cache : "unset");
        EXPECT_EQ(o.perf_log, c.perf_log) << (c.perf ? c.perf : "unset");
    }
}

TEST(CacheStore, ProcessWideWrappersNameTheLevelFiles) {
    const DataFolder data = make_data_folder("store_wrappers");
    EXPECT_EQ(&data_cache_store(), &data_cache_store());
    const auto core = open_level_data(data.root, 3);
    ASSERT_TRUE(core.ok()) << core.error().message();
    EXPECT_EQ(**core, data.plain.at("levels/03/core_data.bin"));
    // Equal pointers prove that the wrapper goes through the process-wide store under the same
    // file name; a store of its own would return equal bytes at another address.
    EXPECT_EQ(*core, cached_decompress(data_cache_store(), data.root, "levels/03/core_data.bin").value());
    // The level number is padded to two digits in the folder name and the bank number is not:
    // level 3, bank 1 is levels/03/hud_bank_1.bin.
    EXPECT_EQ(*hud_bank_lump(data.root, 3, 1).value(), data.plain.at("levels/03/hud_bank_1.bin"));
    EXPECT_EQ(*read_level_lump(data.root, 0).value(), data.plain.at(kGameplay));
}

}  // namespace
}  // namespace qz::cache
