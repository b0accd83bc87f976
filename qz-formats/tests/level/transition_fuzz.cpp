// Transition lumps and IRX lumps of any shape, packed or not.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/transition.hpp"

using namespace qz::formats;

// The fuzzer's entry point discards each reader's result, because bad input is expected to come
// back as a failed result and what a run looks for is a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    if (auto lump = read_transition_lump(all); lump.ok()) {
        const Bytes l(*lump);
        // Levels run to 19 and variants to 5, one past the last that exists, so the refusals are
        // exercised as well.
        for (uint32_t level = 0; level < 20; ++level) {
            (void)transition_picture(l, level);
            (void)transition_caption(l, level % 7, level);
        }
        for (uint32_t v = 0; v < 6; ++v) (void)transition_flight_variant(l, v);
        (void)transition_flight_sky(l);
        (void)transition_sound_bank(l);
        (void)read_transition_fx_textures(l);
    }
    if (auto irx = read_irx_lump(all); irx.ok()) {
        // Index 6 is one past the sixth Third picture, so its pair lies beyond the 112-byte
        // header.
        for (uint32_t i = 0; i < 7; ++i) {
            (void)read_boot_picture(*irx, {BootPictureKind::First, i % 2});
            (void)read_boot_picture(*irx, {BootPictureKind::Second, i});
            (void)read_boot_picture(*irx, {BootPictureKind::Third, i});
        }
    }
    return 0;
}
