// Reading a program run's moby dump (QZ_DUMP_MOBYS) in tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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

// Every moby of the class in the moby dump, in row order: its place and
// state.
struct DumpedMoby {
    std::array<float, 3> pos{};
    uint32_t state = 0;
};

inline std::vector<DumpedMoby> dumped_mobys(const std::string& out, uint16_t class_id) {
    std::vector<DumpedMoby> found;
    const std::string key = fmt::format("class {:5} ", class_id);
    size_t at = out.find("dump: tick ");
    while (at != std::string::npos && (at = out.find(key, at)) != std::string::npos) {
        DumpedMoby m;
        if (std::sscanf(out.c_str() + at + key.size(), "state %x", &m.state) != 1) break;
        const size_t pos = out.find("pos (", at);
        if (pos == std::string::npos ||
            std::sscanf(out.c_str() + pos, "pos (%f, %f, %f)", &m.pos[0], &m.pos[1], &m.pos[2]) != 3)
            break;
        found.push_back(m);
        at = pos;
    }
    return found;
}

}  // namespace qz::engine::test_support
