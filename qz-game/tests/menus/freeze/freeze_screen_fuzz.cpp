// A freeze screen of a random kind stepped with random card statuses, flags,
// presence, buttons and levels: nothing may crash or trip a sanitizer, and
// each answer keeps the rules every kind shares: the card's flags change
// only in the dialog's bits, a result is 2 until the screen closes and then
// the mode it names, the voice stops only on a close, the card dialog's
// counter counts each call, its timers never fall below 0, and a status
// without a rule leaves both the answer and the flags untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qz-game/src/menus/freeze/freeze_screen.hpp"

namespace {

bool fuzz_status_has_rule(int32_t status) {
    switch (status) {
        case 2: case 3: case 4: case 5: case 6: case 9: case 12: case 13: case 16: case 17: case 18: case 19:
        case 20: case 21: case 23: case 24: return true;
        default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    if (size < 3) return 0;
    const int32_t kind = data[0] % 9;
    const int32_t return_mode = static_cast<int32_t>(data[2] % 10) - 1;
    FreezeScreen s = freeze_screen_new(kind, static_cast<int8_t>(data[1]), return_mode);
    bool closed = false;
    for (size_t at = 3; at + 5 <= size && !closed; at += 5) {
        FreezeCard card{data[at] % 28, uint32_t{data[at + 1]} | uint32_t{data[at + 1]} << 8, uint8_t(data[at + 2] & 1)};
        const uint32_t pressed = uint32_t{data[at + 3]} | (uint32_t{data[at + 4]} & 0x08u) << 8;
        const uint32_t level = data[at + 4] >> 4;
        const FreezeCard before = card;
        const FreezeScreen was = s;
        const FreezeStepResult r = freeze_screen_step(s, pressed, card, level);
        if ((card.flags ^ before.flags) & ~0x7Fu) std::abort();
        if (card.status != before.status || card.present != before.present) std::abort();
        if (r.closed > 1 || r.stop_voice > 1) std::abort();
        if (r.closed == 0 && (r.result != 2 || r.stop_voice != 0)) std::abort();
        if (r.closed == 1) {
            const bool back = kind == freeze_kind::kCardDialog || kind == freeze_kind::kSixtyHertz;
            if (r.result != (back ? return_mode : 0)) std::abort();
            const bool keeps_voice = back && (return_mode == 3 || return_mode == 4);
            if (r.stop_voice != (keeps_voice ? 0 : 1)) std::abort();
            closed = true;
        }
        if (s.timer_a < 0 || s.timer_b < 0 || s.counter < 0) std::abort();
        if (kind != freeze_kind::kCardDialog && card.flags != before.flags) std::abort();
        if (kind == freeze_kind::kCardDialog) {
            if (s.counter != was.counter + 1) std::abort();
            if (!fuzz_status_has_rule(before.status) && (!(r == FreezeStepResult{}) || card.flags != before.flags))
                std::abort();
            if (r.save_now != 0 && before.status != 4 && before.status != 19 && before.status != 23 &&
                before.status != 24)
                std::abort();
            if (r.pause_kind != 0 && before.status != 16) std::abort();
        }
        if (kind > freeze_kind::kSixtyHertz && !(r == FreezeStepResult{})) std::abort();
    }
    return 0;
}
