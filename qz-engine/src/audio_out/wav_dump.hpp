// The WAV dump of the audio output (QZ_AUDIO_WAV): the first frames the game
// submits are kept, and written once as a 48,000 Hz, two-channel, 16-bit PCM
// file when the limit is reached or at the end of the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qz-engine/src/audio_out/output_ring.hpp"

namespace qz::engine::audio_out {

inline constexpr uint64_t kDefaultWavSeconds = 10;
// The longest dump the 32-bit RIFF size fields describe: 22,369 s of
// 192,000 bytes, plus the 36 header bytes the RIFF field counts.
inline constexpr uint64_t kMaxWavSeconds = 22369;

// QZ_AUDIO_WAV_SECONDS as a frame limit: trimmed, one optional "+", decimal
// digits, 1..22369 seconds; anything else (unset too) is 10 s.
uint64_t wav_limit_frames(std::optional<std::string_view> seconds);
// The seconds of a valid QZ_AUDIO_WAV_SECONDS text (1..22369).
std::optional<uint64_t> parse_wav_seconds(std::string_view text);

// The whole file: the 44-byte header, then per frame left and right.
std::vector<uint8_t> wav_file_bytes(std::span<const StereoFrame> frames);

struct WavDump {
    std::filesystem::path path;
    std::vector<StereoFrame> frames;  // reserved to `limit` at creation
    uint64_t limit = kDefaultWavSeconds * kSampleRate;
    bool written = false;
};

// A dump at `path` collecting `limit` frames; none for an empty path. When
// the frames cannot be reserved the limit falls back to 10 s.
std::optional<WavDump> wav_dump_new(const std::string& path, uint64_t limit);

// Keeps as many of `frames` as the limit leaves room for, and writes the file
// when the limit is reached.
void wav_dump_collect(WavDump& dump, std::span<const StereoFrame> frames, std::FILE* out, std::FILE* err);

// Writes the file once (never again, also after a failure): "audio: wrote
// {seconds} s to {path}" on `out`, or "audio: cannot write {path}: {error}"
// on `err`.
void write_audio_wav_dump(WavDump& dump, std::FILE* out, std::FILE* err);

}  // namespace qz::engine::audio_out
