/*
 * Serves an unpacked data file from the cheapest place that has it: the in-memory map, then the
 * lump on disk, then the WAD source, which is unpacked and written back as a lump. Whether a
 * source folder uses the disk is settled at its first request and remembered beside the results; a
 * failed lump write later turns the disk off for that source. One mutex guards both maps for the
 * length of a request. The level openers only build a file name and go through the process-wide
 * store.
 */
#include "engine-cache/src/store.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/src/switches.hpp"

namespace qz::cache {
namespace {

using Clock = std::chrono::steady_clock;

// The factor is 2^-20, so 8388608 bytes give 8.0.
double mib(size_t bytes) { return static_cast<double>(bytes) * 9.5367431640625e-7; }

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Written by length, since a string_view need not end in a null; the flush makes the line appear
// at once even when the stream is a buffered pipe.
void write_stream(FILE* stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace

// An empty value counts as unset for both switches: "" leaves the cache on and the log off, "0"
// turns both off, and "00" leaves both on.
StoreOptions store_options(const char* qz_cache, const char* qz_perf_log) {
    StoreOptions o;
    o.enabled = !(qz_cache && std::strcmp(qz_cache, "0") == 0);
    o.perf_log = qz_perf_log && *qz_perf_log && std::strcmp(qz_perf_log, "0") != 0;
    return o;
}

namespace {

// extract-info.json's "written_by" as quelm-demo-folder writes it.
bool written_by_demo_tool(const fs::path& source) {
    // The search wants this exact spelling, without a space after the colon. An unreadable
    // description counts as not written by the tool, which only affects the hint in the log line.
    auto bytes = read_file(source / kManifestFile, kManifestCap);
    if (!bytes.ok()) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return text.find(R"("written_by":"quelm-demo-folder")") != std::string_view::npos;
}

}  // namespace

CacheStore::CacheStore(StoreOptions options) : options_(std::move(options)) {}

// Runs with the store's mutex held, so a callback in `out` or `err` must not call back into the
// store: the mutex is not recursive and would deadlock.
void CacheStore::say(std::string_view line) const {
    if (options_.out) {
        options_.out(line);
    } else {
        write_stream(stdout, line);
    }
}

void CacheStore::complain(std::string_view line) const {
    if (options_.err) {
        options_.err(line);
    } else {
        write_stream(stderr, line);
    }
}

// The cache target of a source folder seen for the first time, or none when
// its files are to be unpacked in memory.
std::optional<CacheTarget> CacheStore::decide_source(const fs::path& source) {
    if (!options_.enabled) {
        say("qz-data: QZ_CACHE=0: decompressing game data in memory, no engine cache\n");
        return std::nullopt;
    }
    // A data folder that is not there gets no cache folder made inside it:
    // its reads fail and name the file.
    std::error_code ec;
    // The error_code overload keeps a failed lookup from throwing; it then counts as no folder.
    if (!fs::is_directory(source, ec)) return std::nullopt;
    CacheTarget target = options_.fixed_target ? *options_.fixed_target : cache_target(source);
    auto status = check_stamp(target);
    if (!status.ok()) {
        complain(fmt::format("qz-data: cannot check the engine cache ({}); decompressing in memory\n",
                             status.error().message()));
        return std::nullopt;
    }
    std::string reason;
    switch (status->kind) {
        case CacheStatus::Kind::Fresh:
            return target;
        case CacheStatus::Kind::Missing:
            reason = fmt::format("no engine cache in {} yet", target.cache.string());
            break;
        case CacheStatus::Kind::Stale:
            reason = fmt::format("the engine cache in {} is stale ({})", target.cache.string(), status->reason);
            break;
    }
    // Missing and Stale both end here: the folder is emptied and stamped before the first lump
    // goes in, so lumps of an older extraction cannot mix with new ones.
    if (auto reset = reset_cache(target, kLazyWriter); !reset.ok()) {
        complain(fmt::format("qz-data: {}, and it cannot be created ({}); decompressing in memory\n", reason,
                             reset.error().message()));
        return std::nullopt;
    }
    // The extractor builds a cache only for a folder it can check against its
    // disc: not for one that quelm-demo-folder wrote.
    say(fmt::format("qz-data: {}; building it as lumps are first used{}\n", reason,
                    written_by_demo_tool(source) ? "" : " (quelm-extract prepare builds it all at once)"));
    return target;
}

CResult<SharedBytes> cached_decompress(CacheStore& store, const fs::path& source, std::string_view name) {
    // Taken before the lock, so the logged time includes waiting for another request to finish.
    const auto start = Clock::now();
    std::lock_guard lock(store.mutex_);
    const std::pair<fs::path, std::string> key{source, std::string(name)};

    if (const auto hit = store.memory_.find(key); hit != store.memory_.end()) {
        if (store.options_.perf_log)
            store.say(fmt::format("qz-data: {}: memory ({:.1f} MiB)\n", name, mib(hit->second->size())));
        return hit->second;
    }

    auto entry = store.sources_.find(source);
    // An absent target is stored too, so the decision and its messages come once per source path,
    // not once per file.
    if (entry == store.sources_.end()) entry = store.sources_.emplace(source, store.decide_source(source)).first;
    // A reference into the map, so that the reset after a failed write lasts beyond this request.
    std::optional<CacheTarget>& target = entry->second;

    formats::ByteBuffer payload;
    const char* label;
    if (!target) {
        QZ_TRY(Unwadded file, read_file_unwad(source, name));
        payload = std::move(file.payload);
        label = "decompressed in memory";
    } else if (auto lump = read_lump(*target, name); lump.ok()) {
        payload = std::move(lump).value();
        label = "engine cache";
    } else {
        // A missing lump is the normal case while the cache fills, so only a corrupt or stale one
        // is reported.
        if (lump.error().kind != LumpStatus::Kind::Missing)
            store.say(fmt::format("qz-data: cached {} is {}; rebuilding it\n", name, lump.error().message()));
        const auto unpack_start = Clock::now();
        QZ_TRY(Unwadded file, read_file_unwad(source, name));
        const double unpack_ms = ms_since(unpack_start);
        const auto write_start = Clock::now();
        if (auto written = write_lump(*target, name, file.payload, file.source); written.ok()) {
            store.say(fmt::format("qz-data: cached {} ({:.1f} MiB; decompressed in {:.1f} ms, written in {:.1f} ms)\n",
                                  name, mib(file.payload.size()), unpack_ms, ms_since(write_start)));
        } else {
            store.complain(fmt::format(
                "qz-data: cannot write the engine cache ({}); decompressing in memory from now on\n",
                written.error().message()));
            // The request still succeeds from the bytes already unpacked; later ones for this
            // source skip both reading and writing lumps.
            target.reset();
        }
        // Moved only now, because write_lump and the size in the log line still need the payload.
        payload = std::move(file.payload);
        label = "decompressed from Tier 0";
    }

    SharedBytes shared = std::make_shared<const formats::ByteBuffer>(std::move(payload));
    if (store.options_.perf_log)
        store.say(fmt::format("qz-data: {}: {} ({:.1f} MiB, {:.1f} ms)\n", name, label, mib(shared->size()),
                              ms_since(start)));
    // Reached only on success, so a file that failed is tried again at the next request.
    store.memory_[key] = shared;
    return shared;
}

CacheStore& data_cache_store() {
    // Function-local statics are initialised once, so later changes to the environment have no
    // effect on the store.
    static const std::optional<std::string> cache = switch_raw("QZ_CACHE"), perf_log = switch_raw("QZ_PERF_LOG");
    static CacheStore store(store_options(cache ? cache->c_str() : nullptr, perf_log ? perf_log->c_str() : nullptr));
    return store;
}

CResult<SharedBytes> open_level_data(const fs::path& source, uint32_t level) {
    // The level is padded to at least two digits: 3 gives levels/03/core_data.bin, 12 gives
    // levels/12/core_data.bin.
    return cached_decompress(data_cache_store(), source, fmt::format("levels/{:02}/core_data.bin", level));
}

CResult<SharedBytes> read_level_lump(const fs::path& source, uint32_t level) {
    return cached_decompress(data_cache_store(), source, fmt::format("levels/{:02}/gameplay_ntsc.bin", level));
}

CResult<SharedBytes> hud_bank_lump(const fs::path& source, uint32_t level, uint32_t bank) {
    return cached_decompress(data_cache_store(), source, fmt::format("levels/{:02}/hud_bank_{}.bin", level, bank));
}

void forget_level_lumps(CacheStore& store, const fs::path& source, uint32_t level) {
    // The closing slash matters: without it, level 10 would also match levels/100/.
    const std::string prefix = fmt::format("levels/{:02}/", level);
    std::lock_guard lock(store.mutex_);
    // The decision in sources_ stays, so the next request for such a file can go straight to its
    // lump.
    std::erase_if(store.memory_, [&](const auto& item) {
        return item.first.first == source && item.first.second.starts_with(prefix);
    });
}

}  // namespace qz::cache
