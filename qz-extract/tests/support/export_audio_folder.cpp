/*
 * Builds small sound files in memory and lays them out on disk as one level's folder. The bank and
 * stream builders return plain bytes and share no state, so a test can take one alone.
 * write_audio_fixture_level calls them and adds a level header and two odd file names beside the
 * numbered music.
 */
#include "qz-extract/tests/support/export_audio_folder.hpp"

#include <array>
#include <fmt/format.h>
#include <fstream>

#include "qz-formats/src/sound/vag.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"

namespace qz::extract::testing {
namespace {

namespace st = formats::testing;

void audio_fixture_write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::vector<uint8_t> audio_fixture_bank() {
    using formats::kAdpcmEnd;
    using formats::kAdpcmLoopStart;
    using formats::kAdpcmRepeat;
    // Each flag stands for one 16-byte block, so these 11 blocks end at 176 and the next sample's
    // two at 208. The tones below give those offsets as plain numbers, so a change to a sample's
    // length must be carried over to them.
    std::vector<uint8_t> flags0(11, 0);
    flags0[3] = kAdpcmLoopStart;
    flags0[10] = kAdpcmEnd | kAdpcmRepeat;
    std::vector<uint8_t> data = st::adpcm_sample(flags0);
    const auto s1 = st::adpcm_sample({0, kAdpcmEnd});
    data.insert(data.end(), s1.begin(), s1.end());
    const auto s2 = st::adpcm_sample({0, 0, kAdpcmEnd | kAdpcmRepeat});
    data.insert(data.end(), s2.begin(), s2.end());

    std::vector<st::SoundSpec> sounds(2);
    sounds[0].grains = {st::tone_grain(1, 0, -2), st::GrainSpec{3, 5, {}}};
    sounds[1].flags = 1;
    sounds[1].grains = {st::tone_grain(9, 176, 60, 7), st::tone_grain(1, 176, -5), st::tone_grain(1, 208, 0)};
    return st::sound_bank_bytes(sounds, data);
}

std::vector<uint8_t> audio_fixture_vag_without_end() {
    std::vector<uint8_t> body(1000, 0x11);
    // 62 whole blocks fit in 1000 bytes, and the last 8 bytes keep 0x11. The flag byte has to be
    // cleared because the fill value 0x11 has bit 0 set, which marks the end of a sample.
    for (size_t b = 0; b + 16 <= body.size(); b += 16) {
        body[b] = 0x21;      // filter 2, shift 1
        body[b + 1] = 0x00;  // no flags
    }
    return st::vagp_bytes("noend", 22050, body);
}

std::vector<uint8_t> audio_fixture_vag_looped() {
    return st::vagp_bytes("tune", 32000,
                          st::adpcm_sample({0, formats::kAdpcmLoopStart, 0, formats::kAdpcmEnd | formats::kAdpcmRepeat}));
}

void write_audio_fixture_level(const std::filesystem::path& data, uint32_t level) {
    const std::filesystem::path dir = data / "levels" / fmt::format("{:02}", level);
    audio_fixture_write(dir / "sound_bank.bin", audio_fixture_bank());
    std::array<uint32_t, 15> words{};
    for (uint32_t k = 0; k < 15; ++k) words[k] = k + 1;
    words[1] = 0xFFFFFFFFu;
    audio_fixture_write(dir / "level_header.bin", st::level_header_with_music(words));
    // Sorted as text, 10 comes before 2; sorted as numbers, after it.
    for (const char* name : {"1.bin", "10.bin", "2.bin"}) audio_fixture_write(dir / "music" / name, audio_fixture_vag_looped());
    audio_fixture_write(dir / "music/readme.txt", {'h', 'i'});
    audio_fixture_write(dir / "music/x.BIN", audio_fixture_vag_looped());
    audio_fixture_write(dir / "speech/0.bin", audio_fixture_vag_without_end());
}

}  // namespace qz::extract::testing
