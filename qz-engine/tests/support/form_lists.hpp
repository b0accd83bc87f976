// The values that a form of a switch or a settings key lists ("0 or 1",
// "4:3, 16:10, 16:9 or fill"), for tests that hold a form's text to its rule:
// the rule takes each listed value and none of the probes it does not list;
// an "(exactly)" form takes no blank around a value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::engine::test_support {

// None when the form is words ("a number of seconds") rather than a list.
inline std::vector<std::string> listed_values(std::string form, bool& exactly) {
    constexpr std::string_view kExactly = " (exactly)";
    exactly = form.ends_with(kExactly);
    if (exactly) form.resize(form.size() - kExactly.size());
    std::vector<std::string> out;
    if (form.find(" or ") == std::string::npos) return out;
    for (size_t at = 0;;) {
        const size_t comma = form.find(", ", at), either = form.find(" or ", at);
        const size_t end = std::min(comma, either);
        out.push_back(form.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + (end == comma ? 2 : 4);
    }
    for (const std::string& v : out)
        if (v.find(' ') != std::string::npos) return {};
    return out;
}

inline constexpr const char* kFormProbes[] = {"0",   "1",    "2",      "3",     "8",     "9",   "on",      "off",
                                              "yes", "4:3",  "720p",   "window", "sharp", "all", "original", "far"};

}  // namespace qz::engine::test_support
