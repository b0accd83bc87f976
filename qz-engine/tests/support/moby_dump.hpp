// Reading a program run's moby dump (QZ_DUMP_MOBYS) in tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace qz::engine::test_support {

// The place in the moby dump of the first moby of the class, none when the
// dump holds no such moby.
inline std::optional<std::array<float, 3>> dumped_moby_position(const std::string& out, uint16_t class_id) {
    const size_t line = out.find(fmt::format("class {:5} ", class_id), out.find("dump: tick "));
    if (line == std::string::npos) return std::nullopt;
    const size_t pos = out.find("pos (", line);
    std::array<float, 3> p{};
    if (pos == std::string::npos || std::sscanf(out.c_str() + pos, "pos (%f, %f, %f)", &p[0], &p[1], &p[2]) != 3)
        return std::nullopt;
    return p;
}

}  // namespace qz::engine::test_support
