/*
 * Collects submitted frames in memory up to a limit, then turns them into one WAV image and writes
 * it in a single atomic write. The limit comes from a text in seconds, and creation reserves room
 * for that many frames, so collecting need not reallocate. Reaching the limit triggers the write
 * from inside the collecting call, and a direct call to the writer covers a run that ends earlier.
 * The written flag joins the two paths: whichever comes first sets it, and the other then does
 * nothing.
 */
#include "qz-engine/src/audio_out/wav_dump.hpp"

#include <fmt/format.h>

#include <limits>
#include <new>
#include <stdexcept>

#include "core/src/atomic_write.hpp"
#include "core/src/fatal.hpp"
#include "core/src/utf8.hpp"

namespace qz::engine::audio_out {
namespace {

// Low byte first, as RIFF requires: 48,000 is 0xBB80 and goes out as 80 BB 00 00.
void wav_put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>((v >> shift) & 0xff));
}
void wav_put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// The array reference accepts only literals of four characters plus the terminator, which the loop
// leaves out.
void wav_put_tag(std::vector<uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::optional<uint64_t> parse_wav_seconds(std::string_view text) {
    text = trim_ws(text);
    const std::optional<uint64_t> n = parse_unsigned(text, kMaxWavSeconds);
    if (!n || *n == 0) return std::nullopt;
    return n;
}

uint64_t wav_limit_frames(std::optional<std::string_view> seconds) {
    const std::optional<uint64_t> n = seconds ? parse_wav_seconds(*seconds) : std::nullopt;
    return n ? *n * kSampleRate : kDefaultWavSeconds * kSampleRate;
}

std::vector<uint8_t> wav_file_bytes(std::span<const StereoFrame> frames) {
    // Keeps the 32-bit casts below exact: 22,369 s is 1,073,712,000 frames or 4,294,848,000 bytes,
    // which still fits with 36 added.
    if (frames.size() > kMaxWavSeconds * kSampleRate)
        fatal("a WAV dump of {} frames is beyond the RIFF size fields", frames.size());
    const uint32_t data_bytes = static_cast<uint32_t>(frames.size() * 4);
    std::vector<uint8_t> out;
    out.reserve(44 + frames.size() * 4);
    wav_put_tag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, so it is the 44 header bytes less 8,
    // plus the data.
    wav_put_u32(out, data_bytes + 36);
    wav_put_tag(out, "WAVE");
    wav_put_tag(out, "fmt ");
    wav_put_u32(out, 16);
    wav_put_u16(out, 1);  // PCM
    wav_put_u16(out, 2);  // channels
    wav_put_u32(out, static_cast<uint32_t>(kSampleRate));
    wav_put_u32(out, static_cast<uint32_t>(kSampleRate * 4));  // bytes per second
    wav_put_u16(out, 4);                                       // block align
    wav_put_u16(out, 16);                                      // bits per sample
    wav_put_tag(out, "data");
    wav_put_u32(out, data_bytes);
    for (const StereoFrame& f : frames) {
        wav_put_u16(out, static_cast<uint16_t>(f.left));
        wav_put_u16(out, static_cast<uint16_t>(f.right));
    }
    return out;
}

std::optional<WavDump> wav_dump_new(const std::string& path, uint64_t limit) {
    if (path.empty()) return std::nullopt;
    WavDump dump;
    dump.path = std::filesystem::path(path);
    dump.limit = limit;
    try {
        dump.frames.reserve(static_cast<size_t>(limit));
    } catch (const std::bad_alloc&) {
        dump.limit = kDefaultWavSeconds * kSampleRate;
    } catch (const std::length_error&) {
        dump.limit = kDefaultWavSeconds * kSampleRate;
    }
    // Does nothing after a successful reserve; it makes the reservation for the shorter limit
    // after a failed one.
    if (dump.frames.capacity() < dump.limit) dump.frames.reserve(static_cast<size_t>(dump.limit));
    return dump;
}

void wav_dump_collect(WavDump& dump, std::span<const StereoFrame> frames, std::FILE* out, std::FILE* err) {
    if (dump.written) return;
    // Cannot wrap, because take never lets the frames pass the limit. At the default 480,000
    // frames, steps of 800 fill the dump on the 600th call.
    const uint64_t room = dump.limit - dump.frames.size();
    const uint64_t take = frames.size() < room ? frames.size() : room;
    dump.frames.insert(dump.frames.end(), frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(take));
    if (dump.frames.size() >= dump.limit) write_audio_wav_dump(dump, out, err);
}

void write_audio_wav_dump(WavDump& dump, std::FILE* out, std::FILE* err) {
    if (dump.written) return;
    dump.written = true;
    const std::vector<uint8_t> bytes = wav_file_bytes(dump.frames);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto done = write_file_atomically(dump.path, text);
    const std::string shown = dump.path.string();
    if (done) {
        const double seconds = static_cast<double>(dump.frames.size()) / static_cast<double>(kSampleRate);
        std::fputs(fmt::format("audio: wrote {:.2f} s to {}\n", seconds, shown).c_str(), out);
        std::fflush(out);
    } else {
        // Flushing out first keeps earlier output ahead of the error when both streams end at the
        // same place.
        std::fflush(out);
        std::fputs(fmt::format("audio: cannot write {}: {}\n", shown, done.error().text()).c_str(), err);
    }
}

}  // namespace qz::engine::audio_out
