// The temporary files an interrupted or failed write may leave behind.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qz::extract::testing {

// Every file below `dir` whose name ends in ".partial".
inline std::vector<std::string> partial_files(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
        const std::string p = it->path().string();
        if (p.size() > 8 && p.substr(p.size() - 8) == ".partial") out.push_back(p);
    }
    return out;
}

}  // namespace qz::extract::testing
