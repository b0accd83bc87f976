// The sound bank and VAGp readers on any bytes: each returns a value or a
// FormatError, never a fault; what a bank hands on holds together (every
// sound's grains inside the grain list, every sample scanned inside the
// sample data), and a VAGp body's samples scan or fail cleanly.
#include <cstdio>
#include <cstdlib>

#include "qz-formats/src/sound/sound_bank.hpp"
#include "qz-formats/src/sound/vag.hpp"

namespace {

using namespace qz::formats;

void sound_fuzz_fail(const char* what) {
    std::fprintf(stderr, "sound fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes in(data, size);
    if (auto bank = parse_sound_bank(in); bank.ok()) {
        uint64_t next = 0;
        for (uint64_t i = 0; i < bank->sounds.size(); ++i) {
            const BankSound& s = bank->sounds[i];
            if (s.grain_start != next || s.grain_end < s.grain_start) sound_fuzz_fail("grain ranges not in order");
            next = s.grain_end;
            (void)sound_grains(*bank, i);
        }
        if (next != bank->grains.size()) sound_fuzz_fail("grains outside every sound");
        for (const SampleInfo& info : bank->samples) {
            if (info.offset % 16 != 0 || info.blocks == 0) sound_fuzz_fail("a sample without blocks");
            if (info.offset + 16 * info.blocks > bank->sample_data.size()) sound_fuzz_fail("a sample past the data");
            AdpcmHistory h;
            for (uint64_t k = 0; k < info.blocks; ++k)
                (void)decode_adpcm_block(Bytes(bank->sample_data).subspan(info.offset + 16 * k, 16), h);
        }
        for (const Grain& g : bank->grains) {
            const Tone t = tone_params(g);
            (void)tone_pitch(t.center_note, static_cast<uint8_t>(t.center_fine), static_cast<uint16_t>(g.delay),
                             static_cast<int16_t>(g.kind));
        }
    }
    if (auto vag = parse_vagp(in); vag.ok()) {
        if (vag->body.size() + kVagHeaderSize > size) sound_fuzz_fail("a body past the file");
        if (auto info = scan_sample(vag->body, 0); info.ok() && 16 * info->blocks > vag->body.size())
            sound_fuzz_fail("a scanned sample past the body");
    }
    if (size >= 8) {
        uint16_t w[4];
        for (int k = 0; k < 4; ++k) w[k] = static_cast<uint16_t>(data[2 * k] | (data[2 * k + 1] << 8));
        (void)note_to_pitch(w[0], w[1], w[2], static_cast<int16_t>(w[3]));
    }
    return 0;
}
