// HUD headers with their banks, and GUI sprite blocks, of any shape.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/ui/hud_banks.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    (void)read_gui_block(all);
    // The first half is the header; the rest is split into the five banks.
    const Bytes header = all.first(size / 2), rest = all.subspan(size / 2);
    std::array<Bytes, kHudBankCount> banks;
    const size_t part = rest.size() / kHudBankCount;
    for (size_t i = 0; i < kHudBankCount; ++i) banks[i] = rest.subspan(i * part, part);
    auto hud = read_hud_banks(header, banks);
    if (!hud.ok()) return 0;
    for (const auto& icon : hud->icons)
        for (int32_t n = 0; n < 4; ++n) (void)hud_icon_frame(*hud, icon.i16(0), n);
    for (size_t f = 0; f < hud->frames.size() && f < 64; ++f) (void)hud_frame_rgba(*hud, static_cast<int32_t>(f));
    return 0;
}
