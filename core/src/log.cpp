/*
 * Writes a log line as "area: text" to stdout or stderr and flushes it at once.
 */
#include "core/src/log.hpp"

#include <cstdio>
#include <string>

namespace qz {
namespace {

void write_line(std::FILE* to, std::string_view area, std::string_view text) {
    std::string line;
    // The 3 covers the colon, the space and the newline.
    line.reserve(area.size() + text.size() + 3);
    line.append(area).append(": ").append(text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), to);
    std::fflush(to);
}

}  // namespace

void log_line_out(std::string_view area, std::string_view text) { write_line(stdout, area, text); }
void log_line_err(std::string_view area, std::string_view text) { write_line(stderr, area, text); }

}  // namespace qz
