// A level's loaded sound data: its parsed bank, sound definitions, placed
// sound instances with their private variables, environment sample points
// and up to 15 music tracks. Built once per level from the bytes the engine
// read, immutable afterwards; the large parts are shared so that the audio
// state can be rebuilt from it cheaply.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/level/sound_defs.hpp"
#include "qz-formats/src/sound/sound_bank.hpp"

namespace qz::game {

inline constexpr size_t kMusicTracks = 15;

struct MusicTrack {
    std::string name;
    std::shared_ptr<const std::vector<uint8_t>> data;  // the blocks up to and including the end block
    uint64_t length = 0;                               // bytes in data, a multiple of 16
    uint32_t sample_rate = 0;
};

struct LevelSoundData {
    formats::LevelSoundDefs defs;
    std::vector<formats::SoundInstance> instances;
    std::vector<formats::PvarBlock> instance_pvars;  // one per instance
    std::vector<formats::EnvSamplePoint> env_points;
    std::shared_ptr<const formats::SoundBank> bank;
    std::array<std::shared_ptr<const MusicTrack>, kMusicTracks> music;
    std::shared_ptr<const formats::LevelCollision> collision;
};

using TrackFiles = std::array<std::optional<std::vector<uint8_t>>, kMusicTracks>;

// The music track words of a level header (one u32 per track, 0: no track).
formats::FResult<std::array<uint32_t, kMusicTracks>> level_music_words(formats::Bytes level_header);

formats::FResult<MusicTrack> load_music_track(formats::Bytes bytes);

// The names the load's errors give the files they came from.
struct SoundFileNames {
    std::string bank = "sound_bank.bin";
    std::string core = "core_data.bin";
    std::string gameplay = "gameplay_ntsc.bin";
    std::string level_header = "level_header.bin";
};

// `class_data` holds the moby class headers and the gadget streams (the
// level's core data). The first error ends the load, with the file it is in.
Res<LevelSoundData> audio_load_level(formats::Bytes bank, formats::Bytes core, const formats::CoreHeader& header,
                                     formats::Bytes class_data, formats::Bytes gameplay, formats::Bytes level_header,
                                     const TrackFiles& tracks, std::optional<formats::LevelCollision> collision,
                                     const SoundFileNames& names = {});

// The one-line summary of a load: sounds, samples, level definitions,
// instances and the loaded tracks' names, with the load's time.
std::string audio_load_summary(const LevelSoundData& data, double milliseconds);

// The music file name of track k: "music/" and k in three digits, ".bin".
std::string music_track_file_name(size_t track);

}  // namespace qz::game
