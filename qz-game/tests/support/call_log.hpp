// The log of a recording fake: each call of a service operation appends one
// line, "name(arg, arg)", so a test compares the calls a routine made, in
// order, with one list.
//
//   struct RecordingSounds final : TickSoundServices {
//       CallLog& log;
//       int answer = 0;
//       int play(uint16_t sound, Ps2Float volume) override {
//           log.add("play", sound, volume);
//           return answer;
//       }
//   };
//   EXPECT_THAT(log.calls(), ElementsAre("play(7, 1(0x3f800000))"));
//
// Arguments read as: integers in decimal, bool as true/false, enums as their
// number, a Ps2Float as its value and word ("1.5(0x3fc00000)"), a Ps2Vec as
// its four lanes in brackets, host floats in their shortest form, strings
// quoted, and anything else fmt can format as fmt formats it.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game::test {

std::string describe_arg(formats::Ps2Float v);
std::string describe_arg(const formats::Ps2Vec& v);
std::string describe_arg(std::string_view s);
inline std::string describe_arg(const char* s) { return describe_arg(std::string_view(s)); }
inline std::string describe_arg(const std::string& s) { return describe_arg(std::string_view(s)); }
inline std::string describe_arg(bool b) { return b ? "true" : "false"; }

template <class T>
    requires(std::is_enum_v<T>)
std::string describe_arg(T v) {
    return fmt::format("{}", static_cast<std::underlying_type_t<T>>(v));
}

template <class T>
    requires(std::is_arithmetic_v<T> && !std::same_as<T, bool>)
std::string describe_arg(T v) {
    return fmt::format("{}", v);
}

class CallLog {
public:
    template <class... Args>
    void add(std::string_view name, const Args&... args) {
        const std::vector<std::string> parts{describe_arg(args)...};
        calls_.push_back(fmt::format("{}({})", name, fmt::join(parts, ", ")));
    }

    const std::vector<std::string>& calls() const { return calls_; }
    // How many calls of that operation the log holds.
    size_t count(std::string_view name) const;
    void clear() { calls_.clear(); }

private:
    std::vector<std::string> calls_;
};

// One expected log line, formatted as the log writes it.
template <class... Args>
std::string call(std::string_view name, const Args&... args) {
    CallLog l;
    l.add(name, args...);
    return l.calls().front();
}

}  // namespace qz::game::test
