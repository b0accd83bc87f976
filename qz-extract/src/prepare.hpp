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

}  // namespace qz::extract
