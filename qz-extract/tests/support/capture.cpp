/*
 * Splits text into lines without their newlines: "a\n\nb" gives "a", "" and "b". A final newline
 * adds no empty line, and empty text gives none.
 */
#include "qz-extract/tests/support/capture.hpp"

namespace qz::extract::testing {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

}  // namespace qz::extract::testing
