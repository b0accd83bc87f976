/*
 * Turns the text of developer switches into numbers or lists. The single-value parsers trim, parse
 * within a range and return nothing on failure. The list readers share one comma splitter and do
 * not fail as a whole: pieces that read are kept in order, and the others only raise the bad
 * count. Nothing is stored between calls, but the thread limit depends on the machine.
 */
#include "qz-engine/src/settings/switch_forms.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/src/utf8.hpp"

namespace qz::engine {

namespace {

// Calls `piece` with each comma-separated piece of `text`, trimmed.
template <class F>
void for_each_piece(std::string_view text, F&& piece) {
    // Empty pieces are passed on as well: empty text gives one, and "1,,2" gives three with an
    // empty one in the middle.
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        piece(trim_ws(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

std::optional<uint64_t> parse_hex(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        uint64_t d = 0;
        if (c >= '0' && c <= '9')
            d = uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint64_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = uint64_t(c - 'A' + 10);
        else
            return std::nullopt;
        // One more shift would lose the top digit once any of the upper four bits is set. Leading
        // zeros do no harm; "1F" goes 1, then 1 * 16 + 15 = 31.
        if (v > (UINT64_MAX >> 4)) return std::nullopt;
        v = v << 4 | d;
    }
    return v;
}

std::optional<float> finite_number(std::string_view piece) {
    const std::optional<float> v = parse_decimal_f32(piece);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<int32_t> parse_i32_value(std::string_view text) {
    const auto v = parse_signed(trim_ws(text), INT32_MIN, INT32_MAX);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<uint64_t> parse_tick_value(std::string_view text) { return parse_unsigned(trim_ws(text)); }

std::optional<float> parse_distance_value(std::string_view text) {
    const std::optional<float> v = finite_number(trim_ws(text));
    if (!v || !(*v >= 0.0f)) return std::nullopt;
    return v;
}

uint32_t task_thread_limit_for(uint32_t cores) {
    constexpr uint32_t kMostThreads = 256;
    // hardware_concurrency may report 0, which counts as one core and gives 4. Widening before the
    // multiplication keeps a huge count from wrapping; 8 cores give 32, and 100 give 400, cut to
    // 256.
    return std::min<uint64_t>(uint64_t{std::max(cores, 1u)} * 4, kMostThreads);
}

uint32_t task_thread_limit() { return task_thread_limit_for(std::thread::hardware_concurrency()); }

std::optional<uint32_t> parse_task_threads(std::string_view text) {
    const auto n = parse_unsigned(trim_ws(text), task_thread_limit());
    if (!n) return std::nullopt;
    return static_cast<uint32_t>(*n);
}

std::optional<uint32_t> parse_ship_kind(std::string_view text) {
    const auto n = parse_unsigned(trim_ws(text));
    if (!n || *n >= 3) return std::nullopt;
    return static_cast<uint32_t>(*n);
}

// "1,x,3" gives the numbers 1 and 3 with bad at 1, so an index matches the place in the text only
// while bad is 0.
NumberList read_number_list(std::string_view text) {
    NumberList out;
    for_each_piece(text, [&](std::string_view piece) {
        if (const auto v = finite_number(piece))
            out.numbers.push_back(*v);
        else
            ++out.bad;
    });
    return out;
}

ItemList read_item_list(std::string_view text, uint64_t limit, bool hex) {
    ItemList out;
    for_each_piece(text, [&](std::string_view piece) {
        std::optional<uint64_t> v;
        if (piece.starts_with("0x")) {
            if (hex) v = parse_hex(piece.substr(2));
        } else {
            v = parse_unsigned(piece);
        }
        // Comparing before the cast keeps a large value from wrapping into range. With limit 37
        // and hex allowed, "3,0x10,99" keeps 3 and 16 and counts 99 as bad.
        if (v && *v < limit)
            out.kept.push_back(static_cast<uint32_t>(*v));
        else
            ++out.bad;
    });
    return out;
}

DebugHitList read_debug_hits(std::string_view text) {
    DebugHitList out;
    for_each_piece(text, [&](std::string_view piece) {
        const size_t at = piece.find('@');
        if (at == std::string_view::npos) {
            ++out.bad;
            return;
        }
        const std::string_view who = trim_ws(piece.substr(0, at));
        const bool hero = who == "hero";
        const std::optional<uint64_t> row = hero ? std::optional<uint64_t>{} : parse_unsigned(who);
        // The tick is taken as it stands after the "@".
        const std::optional<uint64_t> tick = parse_unsigned(piece.substr(at + 1));
        // The row is empty both for the hero and for a row that failed to read, so the flag has to
        // tell them apart. "hero@120" gives no row and tick 120.
        if ((hero || row) && tick)
            out.hits.push_back(DebugHit{row, *tick});
        else
            ++out.bad;
    });
    return out;
}

}  // namespace qz::engine
