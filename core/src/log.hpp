// The programs' report lines: "area: text", one whole line per call (so lines
// of several threads never interleave), progress to stdout and warnings to
// stderr. Areas are short lower-case names ("render", "fog", "level switch").
#pragma once

#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace qz {

void log_line_out(std::string_view area, std::string_view text);
void log_line_err(std::string_view area, std::string_view text);

template <class... Args>
void log_info(std::string_view area, fmt::format_string<Args...> form, Args&&... args) {
    log_line_out(area, fmt::format(form, std::forward<Args>(args)...));
}

template <class... Args>
void log_warn(std::string_view area, fmt::format_string<Args...> form, Args&&... args) {
    log_line_err(area, fmt::format(form, std::forward<Args>(args)...));
}

}  // namespace qz
