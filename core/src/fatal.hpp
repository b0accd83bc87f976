// The one stop for a programming error: the message goes to stderr as one
// line and the program aborts, so that the crash hook (when installed) records
// it. Recoverable failures are Results, never this.
#pragma once

#include <string>
#include <utility>

#include <fmt/format.h>

namespace qz {

[[noreturn]] void fatal_line(const std::string& message);

template <class... Args>
[[noreturn]] void fatal(fmt::format_string<Args...> form, Args&&... args) {
    fatal_line(fmt::format(form, std::forward<Args>(args)...));
}

}  // namespace qz
