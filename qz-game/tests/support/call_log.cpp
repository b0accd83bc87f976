#include "qz-game/tests/support/call_log.hpp"

#include <algorithm>

namespace qz::game::test {

std::string describe_arg(formats::Ps2Float v) { return formats::debug_ps2(v); }

std::string describe_arg(const formats::Ps2Vec& v) {
    return fmt::format("[{}, {}, {}, {}]", describe_arg(v.x), describe_arg(v.y), describe_arg(v.z),
                       describe_arg(v.w));
}

std::string describe_arg(std::string_view s) { return fmt::format("\"{}\"", s); }

size_t CallLog::count(std::string_view name) const {
    return size_t(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& line) {
        return line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '(';
    }));
}

}  // namespace qz::game::test
