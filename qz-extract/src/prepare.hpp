// The steps of the prepare command: which lumps exist and how each is made
// ready in the engine data cache, exposed for tests.
#pragma once

#include <string>
#include <vector>

#include "engine-cache/src/cache.hpp"
#include "qz-extract/src/commands.hpp"

namespace qz::extract {

struct LumpResult {
    bool built = false;  // false: the existing lump was kept
    uint64_t payload_bytes = 0;
};

// The level files that have lumps, level by level in ascending number.
XResult<std::vector<std::string>> lump_list(const fs::path& data);
cache::CResult<LumpResult> ensure_lump(const cache::CacheTarget& target, const std::string& name);
ExtractError cache_error(const cache::CacheError& e);
// The command's work on a folder whose lock the caller holds; `name_skipped`
// names the level files that are not the build's and get no lump.
XResult<PrepareStats> prepare_locked(const fs::path& data, const BuildDb& db, uint64_t threads,
                                     const std::atomic<bool>* cancel, const EventSink& sink, bool name_skipped);

}  // namespace qz::extract
