#include "qz-extract/src/text.hpp"

#include <cstdint>

#include "core/src/text_format.hpp"

namespace qz::extract {

std::string display(const std::filesystem::path& p) { return qz::utf8_lossy(p.native()); }

std::string quote_arg(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string strip_controls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x20 || b == 0x7F) continue;
        // C1 controls are U+0080..U+009F, encoded C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < s.size()) {
            const auto c = static_cast<uint8_t>(s[i + 1]);
            if (c >= 0x80 && c <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string_view next_line(std::string_view& text) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    return line;
}

std::string shortest(double v) { return display_f64(v); }

}  // namespace qz::extract
