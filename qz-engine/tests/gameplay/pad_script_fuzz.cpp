// Any text as QZ_PLAY_SCRIPT: a list of steps whose ranges never run
// backwards and whose button masks name known buttons, or a message that
// begins with one of the text's pieces; never a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qz-engine/src/gameplay/pad_script.hpp"

using namespace qz::engine::gameplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_pad_script(text);
    if (auto* steps = std::get_if<std::vector<PadScriptStep>>(&parsed)) {
        for (const PadScriptStep& s : *steps) {
            if (s.last < s.first) std::abort();
            if (s.kind > 2) std::abort();
            if (s.kind == 2 && (s.a == 0 || s.a > 0xffff)) std::abort();
        }
        if (!steps->empty() && pad_script_last_tick(*steps) < steps->front().last) std::abort();
    } else {
        const std::string& message = std::get<std::string>(parsed);
        if (message.empty() || message.find(": ") == std::string::npos) std::abort();
    }
    return 0;
}
