// The one call through which the game obtains the unpacked contents of a
// WAD-packed data file: results are kept in memory as shared bytes, taken
// from the on-disk cache when a valid lump exists, and otherwise unpacked and
// written as a lump at once, so the cache builds itself as files are first
// used. When the cache cannot be used, or is switched off, files are
// unpacked in memory and that is said once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine-cache/src/cache.hpp"
#include "core/src/version.hpp"

namespace qz::cache {

// Immutable payload bytes shared by every holder.
using SharedBytes = std::shared_ptr<const formats::ByteBuffer>;

inline constexpr std::string_view kLazyWriter = "qz-data " QZ_VERSION " (lazy build)";

struct StoreOptions {
    bool enabled = true;    // false: unpack in memory, no cache folder
    bool perf_log = false;  // one timing line per request
    // One cache for every source folder; when absent (always, in the game)
    // each source folder has its own.
    std::optional<CacheTarget> fixed_target;
    // Where the standard-output and standard-error lines go (whole lines,
    // with their line feed); the process's streams when empty.
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
};

// The options from the environment's values (null when unset): the cache is
// off only when QZ_CACHE is exactly "0"; the timing log is on when
// QZ_PERF_LOG is set, not empty and not exactly "0".
StoreOptions store_options(const char* qz_cache, const char* qz_perf_log);

class CacheStore {
public:
    explicit CacheStore(StoreOptions options = {});
    CacheStore(const CacheStore&) = delete;
    CacheStore& operator=(const CacheStore&) = delete;

private:
    friend CResult<SharedBytes> cached_decompress(CacheStore&, const fs::path&, std::string_view);
    friend void forget_level_lumps(CacheStore&, const fs::path&, uint32_t);

    void say(std::string_view line) const;
    void complain(std::string_view line) const;
    std::optional<CacheTarget> decide_source(const fs::path& source);

    StoreOptions options_;
    // Held for each whole request, file reads, unpacking and writing included,
    // so that no file is unpacked or written twice at once in the process.
    std::mutex mutex_;
    std::map<fs::path, std::optional<CacheTarget>> sources_;  // absent target: in memory
    std::map<std::pair<fs::path, std::string>, SharedBytes> memory_;
};

// The unpacked data file `name` of the source folder. A failure to use or to
// write the cache is never an error here; a data file that is missing,
// unreadable or not a valid WAD stream is (Read or Wad), and nothing is kept
// for it.
CResult<SharedBytes> cached_decompress(CacheStore& store, const fs::path& source, std::string_view name);

// The process-wide store, made from the environment on first use.
CacheStore& data_cache_store();

// Through the process-wide store: "levels/{:02}/core_data.bin",
// "levels/{:02}/gameplay_ntsc.bin" and "levels/{:02}/hud_bank_{}.bin".
CResult<SharedBytes> open_level_data(const fs::path& source, uint32_t level);
CResult<SharedBytes> read_level_lump(const fs::path& source, uint32_t level);
CResult<SharedBytes> hud_bank_lump(const fs::path& source, uint32_t level, uint32_t bank);

// Drops from memory every file of the level's folder "levels/{:02}/" of that
// source; holders keep their bytes.
void forget_level_lumps(CacheStore& store, const fs::path& source, uint32_t level);

}  // namespace qz::cache
