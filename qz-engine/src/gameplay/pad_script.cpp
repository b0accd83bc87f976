/*
 * Turns a text script of timed pad actions into steps and plays them back as pad frames. Parsing
 * cuts the text at commas, then each piece into a tick range and an action, and stops at the first
 * error with a message that quotes the piece. Playback folds the steps covering a given frame into
 * one pad, in script order. Both sides share the step layout, in which a and b hold either a
 * button mask or the bits of two floats.
 */
#include "qz-engine/src/gameplay/pad_script.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <string>

#include <fmt/format.h>

#include "core/src/utf8.hpp"

namespace qz::engine::gameplay {

namespace {

struct ButtonName {
    const char* name;
    uint16_t mask;
};
// CIRCLE and O, and CROSS and X, are two spellings of one mask.
constexpr ButtonName kButtons[] = {
    {"L2", 0x0001},     {"R2", 0x0002},     {"L1", 0x0004},    {"R1", 0x0008},     {"TRIANGLE", 0x0010},
    {"CIRCLE", 0x0020}, {"O", 0x0020},      {"CROSS", 0x0040}, {"X", 0x0040},      {"SQUARE", 0x0080},
    {"SELECT", 0x0100}, {"L3", 0x0200},     {"R3", 0x0400},    {"START", 0x0800},  {"UP", 0x1000},
    {"RIGHT", 0x2000},  {"DOWN", 0x4000},   {"LEFT", 0x8000},
};

// "L2, R2, ..., LEFT": the names a press takes, for the message of a wrong one.
std::string button_names() {
    std::string out;
    for (const ButtonName& b : kButtons) out += (out.empty() ? "" : ", ") + std::string(b.name);
    return out;
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Runs of blanks separate words and never yield an empty one. The views point into the given text,
// which must outlive them.
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && ascii_space(s[i])) ++i;
        const size_t start = i;
        while (i < s.size() && !ascii_space(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Unlike the word split, this keeps empty parts: "a++b" gives "a", "" and "b", and an empty text
// gives one empty part. The parser relies on that to notice a missing button name.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

std::optional<uint16_t> pad_button_mask(std::string_view name) {
    std::string upper(name);
    // Only a to z are folded, so the result does not depend on the locale.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const ButtonName& b : kButtons)
        if (upper == b.name) return b.mask;
    return std::nullopt;
}

std::variant<std::vector<PadScriptStep>, std::string> parse_pad_script(std::string_view text) {
    std::vector<PadScriptStep> steps;
    for (std::string_view raw : split(text, ',')) {
        const std::string_view piece = trim_ws(raw);
        // Blank pieces are passed over, so a trailing comma is harmless and an empty text gives an
        // empty script.
        if (piece.empty()) continue;
        // The cut is at the first colon, and dashes are looked for only in the range before it, so
        // the minus in "10-200:stick 0 -127" stays with the number.
        const size_t colon = piece.find(':');
        if (colon == std::string_view::npos) return fmt::format("{}: expected range:action", piece);
        const std::string_view range = piece.substr(0, colon);
        const std::string_view action = piece.substr(colon + 1);

        // Without a dash both ends are the same text: "5:press x" covers tick 5 alone.
        std::string_view first_text = range, last_text = range;
        if (const size_t dash = range.find('-'); dash != std::string_view::npos) {
            first_text = range.substr(0, dash);
            last_text = range.substr(dash + 1);
        }
        auto tick = [&](std::string_view t) -> std::variant<uint64_t, std::string> {
            const std::string_view trimmed = trim_ws(t);
            if (auto v = parse_unsigned(trimmed)) return *v;
            constexpr const char* kTicks = "ticks are numbers from 0, as in 5:press x or 10-200:stick 0 -127";
            // An open range such as "-5" or "5-" ends up here, since one side of the dash is
            // empty.
            if (trimmed.empty()) return fmt::format("{}: a tick is missing ({})", piece, kTicks);
            return fmt::format("{}: bad tick {} ({})", piece, trimmed, kTicks);
        };
        auto first = tick(first_text);
        if (auto* e = std::get_if<std::string>(&first)) return *e;
        auto last = tick(last_text);
        if (auto* e = std::get_if<std::string>(&last)) return *e;
        PadScriptStep step;
        step.first = std::get<uint64_t>(first);
        step.last = std::get<uint64_t>(last);
        // Equal ends are allowed because the range includes both.
        if (step.last < step.first) return fmt::format("{}: empty range", piece);

        const std::vector<std::string_view> words = words_of(trim_ws(action));
        // Action words must be lower case, though button names may be in either case. The names
        // must be joined without blanks, since "L1 + R1" would count as three words.
        if (words.size() == 2 && words[0] == "press") {
            uint32_t mask = 0;
            for (std::string_view name : split(words[1], '+')) {
                const auto bit = pad_button_mask(name);
                if (!bit && name.empty())
                    return fmt::format("{}: a button name is missing (buttons, joined by +: {})", piece,
                                       button_names());
                if (!bit) return fmt::format("{}: unknown button {} (buttons: {})", piece, name, button_names());
                // "L1+R1" gives 0x0004 | 0x0008 = 0x000C.
                mask |= *bit;
            }
            step.kind = PadScriptStep::Buttons;
            step.a = mask;
        } else if (words.size() == 3 && (words[0] == "stick" || words[0] == "rstick")) {
            std::array<float, 2> xy{};
            for (size_t k = 0; k < 2; ++k) {
                const auto v = parse_decimal_f32(words[k + 1]);
                if (!v) return fmt::format("{}: bad number {}", piece, words[k + 1]);
                xy[k] = *v;
            }
            step.kind = words[0] == "stick" ? PadScriptStep::LeftStick : PadScriptStep::RightStick;
            // The floats are stored by their bits, and playback casts them back without loss.
            step.a = std::bit_cast<uint32_t>(xy[0]);
            step.b = std::bit_cast<uint32_t>(xy[1]);
        } else {
            return fmt::format("{}: expected `stick x y`, `rstick x y` or `press B[+B]`", piece);
        }
        steps.push_back(step);
    }
    return steps;
}

uint64_t pad_script_last_tick(std::span<const PadScriptStep> steps) {
    // An empty script also gives 0, the same as one that ends on tick 0.
    uint64_t last = 0;
    for (const PadScriptStep& s : steps) last = std::max(last, s.last);
    return last;
}

game::PadFrame play_script_pad(std::span<const PadScriptStep> script, uint64_t frame) {
    game::PadFrame pad;
    // Each matching step is applied to the pad built so far, so overlapping steps combine, such as
    // a stick push held across a press. A frame that no step covers gets the default pad.
    for (const PadScriptStep& s : script) {
        if (frame < s.first || frame > s.last) continue;
        if (s.kind == PadScriptStep::LeftStick) {
            pad = game::pad_frame_with_left_stick(pad, std::bit_cast<float>(s.a), std::bit_cast<float>(s.b));
        } else if (s.kind == PadScriptStep::RightStick) {
            pad = game::pad_frame_with_right_stick(pad, std::bit_cast<float>(s.a), std::bit_cast<float>(s.b));
        } else {
            pad = game::pad_frame_press(pad, s.a);
        }
    }
    return pad;
}

}  // namespace qz::engine::gameplay
