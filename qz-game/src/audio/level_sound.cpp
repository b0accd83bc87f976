/*
 * Turns the bytes of a level's files into one LevelSoundData, step by step, with each error given
 * the name of the file it came from. The order matters twice: gadget definitions are applied to
 * the level definitions already read, and the variable blocks are found from the instances already
 * read. Bank, tracks and collision end up behind shared pointers to const data.
 */
#include "qz-game/src/audio/level_sound.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/src/checked.hpp"
#include "core/src/text_format.hpp"
#include "qz-formats/src/level/level_header.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/sound/vag.hpp"

namespace qz::game {

using formats::Bytes;
using formats::FResult;

FResult<std::array<uint32_t, kMusicTracks>> level_music_words(Bytes level_header) {
    QZ_TRY(formats::LevelSoundDescriptor d, formats::parse_level_header(level_header));
    std::array<uint32_t, kMusicTracks> words{};
    // Each track has four little-endian bytes, so track 2 is read from offset 8.
    for (size_t k = 0; k < kMusicTracks; ++k) words[k] = formats::load_le32(d.data() + 4 * k);
    return words;
}

FResult<MusicTrack> load_music_track(Bytes bytes) {
    QZ_TRY(formats::VagFile vag, formats::parse_vagp(bytes));
    QZ_TRY(formats::SampleInfo info, formats::scan_sample(vag.body, 0));
    MusicTrack t;
    t.name = std::move(vag.name);
    t.sample_rate = vag.sample_rate;
    // The scan counts the blocks that belong to the sample, starting at offset 0; 100 blocks of 16
    // bytes give a length of 1600.
    t.length = info.blocks * formats::kAdpcmBlockSize;
    // Copies just those blocks, so the track does not depend on the caller's bytes and anything
    // after them is dropped.
    t.data = std::make_shared<const std::vector<uint8_t>>(vag.body.begin(),
                                                          vag.body.begin() + static_cast<std::ptrdiff_t>(t.length));
    return t;
}

Res<LevelSoundData> audio_load_level(Bytes bank, Bytes core, const formats::CoreHeader& header, Bytes class_data,
                                     Bytes gameplay, Bytes level_header, const TrackFiles& tracks,
                                     std::optional<formats::LevelCollision> collision, const SoundFileNames& names) {
    LevelSoundData out;
    QZ_TRY(formats::SoundBank parsed, with_context(formats::parse_sound_bank(bank), names.bank));
    out.bank = std::make_shared<const formats::SoundBank>(std::move(parsed));
    QZ_TRY(out.defs, with_context(formats::read_level_sound_defs(core, header, class_data),
                                  names.core + ": level sound definitions"));
    QZ_TRY(auto gadgets, with_context(formats::load_gadget_classes(header, class_data), names.core + ": gadget classes"));
    // The entries refer to the bytes held in gadgets, which must therefore stay alive and
    // unchanged until the definitions have been applied.
    std::vector<formats::GadgetSoundClass> gadget_headers;
    gadget_headers.reserve(gadgets.size());
    for (const auto& g : gadgets) gadget_headers.push_back({g.class_id, Bytes(g.bytes)});
    QZ_CHECK(with_context(formats::apply_gadget_sound_defs(out.defs, gadget_headers),
                          names.core + ": gadget sound definitions"));
    QZ_TRY(out.instances, with_context(formats::read_sound_instances(gameplay), names.gameplay + ": sound instances"));
    QZ_TRY(out.instance_pvars, with_context(formats::instance_pvar_blocks(out.instances, gameplay),
                                            names.gameplay + ": sound instance variables"));
    QZ_TRY(auto words, with_context(level_music_words(level_header), names.level_header));
    for (size_t k = 0; k < kMusicTracks; ++k) {
        const auto& file = tracks[k];
        // A zero word or an absent file leaves the slot null and is no error, and opening that
        // track later answers 0. A file that is present for a nonzero word but cannot be parsed
        // ends the whole load.
        if (words[k] == 0 || !file) continue;
        QZ_TRY(MusicTrack track, with_context(load_music_track(*file), music_track_file_name(k)));
        out.music[k] = std::make_shared<const MusicTrack>(std::move(track));
    }
    QZ_TRY(out.env_points,
           with_context(formats::read_env_sample_points(gameplay), names.gameplay + ": env sample points"));
    if (collision) out.collision = std::make_shared<const formats::LevelCollision>(std::move(*collision));
    return out;
}

// Works on incomplete data too: a null bank counts as 0 sounds and 0 samples. Empty track slots
// are skipped, so a name's place in the list is not its track number.
std::string audio_load_summary(const LevelSoundData& data, double milliseconds) {
    std::vector<std::string> names;
    for (const auto& t : data.music)
        if (t) names.push_back(debug_str(t->name));
    return fmt::format(
        "audio: {} sounds, {} samples, {} level defs, {} sound instances, music [{}]; load {:.1f} ms "
        "(QZ_AUDIO=0 disables, QZ_AUDIO_WAV=path records 10 s)",
        data.bank ? data.bank->sounds.size() : 0, data.bank ? data.bank->samples.size() : 0,
        data.defs.level_defs.size(), data.instances.size(), fmt::join(names, ", "), milliseconds);
}

// Track 7 gives "music/007.bin"; the number is not checked against kMusicTracks.
std::string music_track_file_name(size_t track) { return fmt::format("music/{:03}.bin", track); }

}  // namespace qz::game
