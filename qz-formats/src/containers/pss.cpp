/*
 * Walks a program stream packet by packet and decodes the audio it carries. A PssReader holds the
 * position: pss_next steps over pack headers and stops at a packet, the end or an error, and
 * demux_pss makes an error final, so that a finished reader gives no more packets. split_pss walks
 * the file twice with fresh readers, first for the sizes, then to gather the payloads. Each audio
 * buffer it fills is a stream for read_pss_audio_header, whose header and body decode_pss_audio
 * turns into frames.
 */
#include "qz-formats/src/containers/pss.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "qz-formats/src/sound/vag.hpp"

namespace qz::formats {

namespace {

constexpr uint8_t kPssPack = 0xBA;
constexpr uint8_t kPssEnd = 0xB9;
constexpr uint8_t kPssFirstPacket = 0xBB;
constexpr uint8_t kPssPrivate1 = 0xBD;
// The fixed part of an MPEG-2 pack header; the low three bits of its last byte count the stuffing
// bytes that follow.
constexpr uint64_t kPssPackHeader = 14;
constexpr uint64_t kPssPacketHeader = 6;

// "[00, 01, ff]": up to `most` bytes of `bytes` from `at`, as a byte list's
// hexadecimal debug form.
std::string pss_hex_bytes(Bytes bytes, uint64_t at, uint64_t most) {
    std::string out = "[";
    // With `at` past the end the inner difference is 0, so the result is "[]" and nothing is read.
    const uint64_t end = at + std::min(most, bytes.size() - std::min<uint64_t>(at, bytes.size()));
    for (uint64_t i = at; i < end; ++i) {
        if (i != at) out += ", ";
        out += fmt::format("{:02x}", bytes[i]);
    }
    out += "]";
    return out;
}

// The offset can lie past the end, since a pack's stuffing count is added unchecked; without the
// clamp the subtraction would wrap to a huge count.
uint64_t pss_remaining(const PssReader& r) { return r.bytes.size() - std::min<uint64_t>(r.offset, r.bytes.size()); }

// The 33-bit time stamp of the 5 bytes at `at`, none when fewer than 5 lie
// before `end`; the marker bits are not checked.
std::optional<uint64_t> pss_time_stamp(Bytes b, uint64_t at, uint64_t end) {
    if (at > end || end - at < 5) return std::nullopt;
    // The pieces hold 3, 8, 7, 8 and 7 bits. For 21 00 05 bf 21 they give 0, 0, 2 << 15 = 65536,
    // 191 << 7 = 24448 and 16, together 90000, one second of the 90 kHz clock.
    return ((uint64_t{b[at]} >> 1) & 7) << 30 | uint64_t{b[at + 1]} << 22 | (uint64_t{b[at + 2]} >> 1) << 15 |
           uint64_t{b[at + 3]} << 7 | uint64_t{b[at + 4]} >> 1;
}

FResult<std::optional<PssPacket>> pss_next(PssReader& r) {
    const Bytes b = r.bytes;
    while (pss_remaining(r) >= 4) {
        const uint64_t at = r.offset;
        // There is no search for the next start code: one must stand exactly at the offset, so
        // even zero padding between packets is an error.
        if (b[at] != 0 || b[at + 1] != 0 || b[at + 2] != 1)
            return FormatError::msg(fmt::format("pss: no start code at {:#x} ({})", at, pss_hex_bytes(b, at, 8)));
        const uint8_t code = b[at + 3];
        if (code == kPssPack) {
            if (pss_remaining(r) < kPssPackHeader)
                return FormatError::msg(fmt::format("pss: truncated pack header at {:#x}", at));
            // The top two bits are 01 in an MPEG-2 pack; an MPEG-1 pack starts with 0010 and has a
            // shorter header.
            if ((b[at + 4] >> 6) != 1) return FormatError::msg(fmt::format("pss: pack at {:#x} is not MPEG-2", at));
            // A last byte of 0xfa gives 2 stuffing bytes, so a pack at 0 leaves the offset at 16.
            // If the stuffing runs past the file, the loop ends as at a normal end.
            r.offset = at + kPssPackHeader + (b[at + 13] & 7u);
            ++r.packs;
            continue;
        }
        if (code == kPssEnd) {
            r.offset = at + 4;
            r.finished = true;
            r.end_code = true;
            return std::optional<PssPacket>{};
        }
        if (code < kPssFirstPacket)
            return FormatError::msg(fmt::format("pss: unexpected start code {:#x} at {:#x}", code, at));
        if (pss_remaining(r) < kPssPacketHeader)
            return FormatError::msg(fmt::format("pss: truncated packet header at {:#x}", at));
        // Big-endian, counting the bytes after the length field: 07 ec is 2028, so the packet ends
        // 2034 bytes after its start code.
        const uint64_t length = uint64_t{b[at + 4]} << 8 | b[at + 5];
        const uint64_t end = at + kPssPacketHeader + length;
        if (end > b.size())
            return FormatError::msg(fmt::format("pss: packet {:#x} at {:#x} runs past the end ({:#x} > {:#x})", code,
                                                at, end, b.size()));
        PssPacket p;
        p.position = at;
        p.stream = code;
        p.kind = PssPacketKind::Other;
        uint64_t start = at + kPssPacketHeader;
        // Only these streams have their PES header parsed. Packets 0xC0 to 0xDF are parsed but
        // stay Other; the remaining codes keep everything after the 6-byte header as payload.
        if (code == kPssPrivate1 || (code >= 0xC0 && code <= 0xEF)) {
            if (length < 3 || (b[at + 6] >> 6) != 2)
                return FormatError::msg(
                    fmt::format("pss: packet {:#x} at {:#x} has no MPEG-2 PES header", code, at));
            const uint8_t flags = b[at + 7];
            const uint64_t header = b[at + 8];
            // Nine bytes are the 6-byte packet header, two flag bytes and the length byte;
            // `header` counts the optional fields and stuffing after them. The check below must
            // come before `end - start` is used, which would wrap otherwise.
            start = at + 9 + header;
            if (start > end)
                return FormatError::msg(
                    fmt::format("pss: PES header of {:#x} at {:#x} longer than the packet", code, at));
            if ((flags & 0x80) != 0 && header > 4) p.pts = pss_time_stamp(b, at + 9, start);
            // A decoding time stamp counts only when both top flag bits are set, and it lies
            // behind the 5 bytes of the presentation stamp, hence 10 header bytes and offset 14.
            if (flags >= 0xC0 && header >= 10) p.dts = pss_time_stamp(b, at + 14, start);
            if (code == kPssPrivate1) {
                if (end - start < 4 || b[start] != 0xFF || b[start + 1] != 0xA1 || b[start + 2] != 0x00)
                    return FormatError::msg(
                        fmt::format("pss: private stream 1 at {:#x} has no audio sub-stream header ({})", at,
                                    pss_hex_bytes(b.first(end), start, 4)));
                p.kind = PssPacketKind::Audio;
                // The sub-stream id replaces 0xBD, which all audio packets share; split_pss keys
                // its audio buffers by it.
                p.stream = b[start + 3];
                start += 4;
            } else if (code >= 0xE0) {
                p.kind = PssPacketKind::Video;
            }
        }
        p.payload = b.subspan(start, end - start);
        // Moved only once every check has passed, so after an error the offset still points at the
        // start code that failed.
        r.offset = end;
        return std::optional<PssPacket>{p};
    }
    // Fewer than 4 bytes are left, too few for a start code. This is a normal end, but end_code
    // stays false.
    r.finished = true;
    return std::optional<PssPacket>{};
}

}  // namespace

FResult<std::optional<PssPacket>> demux_pss(PssReader& reader) {
    if (reader.finished) return std::optional<PssPacket>{};
    auto r = pss_next(reader);
    // An error is reported once; later calls return none, just as at the end, so a caller has to
    // look at the first failure.
    if (!r.ok()) reader.finished = true;
    return r;
}

FResult<PssStreams> split_pss(Bytes file) {
    PssStreams out;
    // A first walk sizes the buffers, so that each payload is copied once.
    {
        PssReader sizing{file};
        uint64_t video = 0;
        std::map<uint8_t, uint64_t> audio;
        for (;;) {
            // Both walks read the same bytes, so a malformed packet already ends the split here,
            // before any payload is copied.
            QZ_TRY(std::optional<PssPacket> p, demux_pss(sizing));
            if (!p) break;
            if (p->kind == PssPacketKind::Video) video += p->payload.size();
            if (p->kind == PssPacketKind::Audio) audio[p->stream] += p->payload.size();
        }
        out.video.reserve(video);
        for (const auto& [id, bytes] : audio) out.audio[id].reserve(bytes);
    }
    PssReader reader{file};
    for (;;) {
        QZ_TRY(std::optional<PssPacket> p, demux_pss(reader));
        if (!p) break;
        switch (p->kind) {
        case PssPacketKind::Video:
            // The first stamp found, which need not be on the first video packet.
            if (!out.first_video_pts && p->pts) out.first_video_pts = p->pts;
            out.video.insert(out.video.end(), p->payload.begin(), p->payload.end());
            ++out.video_packets;
            break;
        case PssPacketKind::Audio: {
            std::vector<uint8_t>& s = out.audio[p->stream];
            s.insert(s.end(), p->payload.begin(), p->payload.end());
            ++out.audio_packets;
            break;
        }
        case PssPacketKind::Other: ++out.other_packets; break;
        }
    }
    out.packs = reader.packs;
    // After an end code this counts whatever follows its 4 bytes; without one, at most 3 bytes can
    // be left.
    out.trailing_bytes = pss_remaining(reader);
    out.end_code = reader.end_code;
    return out;
}

std::string debug_form(const PssAudioHeader& h) {
    return fmt::format(
        "AudioHeader {{ kind: {}, rate: {}, channels: {}, interleave: {}, loop_start: {}, loop_end: {}, "
        "body_bytes: {} }}",
        h.kind, h.rate, h.channels, h.interleave, h.loop_start, h.loop_end, h.body_bytes);
}

FResult<PssAudio> read_pss_audio_header(Bytes stream) {
    // This check covers all the fixed-position reads below, the last of which ends at byte 39.
    if (stream.size() < kPssAudioHeaderSize)
        return FormatError::msg(fmt::format("pss audio: {} bytes, no SShd header", stream.size()));
    const uint8_t* p = stream.data();
    // 24 is the size of the six 32-bit fields from byte 8 to 31, which puts the SSbd tag at 32 and
    // its size at 36.
    if (std::memcmp(p, "SShd", 4) != 0 || load_le32(p + 4) != 24)
        return FormatError::msg(fmt::format("pss audio: bad SShd header {}", pss_hex_bytes(stream, 0, 8)));
    if (std::memcmp(p + 32, "SSbd", 4) != 0)
        return FormatError::msg(fmt::format("pss audio: no SSbd at 0x20 ({})", pss_hex_bytes(stream, 32, 4)));
    PssAudio out;
    PssAudioHeader& h = out.header;
    h.kind = load_le32(p + 8);
    h.rate = load_le32(p + 12);
    h.channels = load_le32(p + 16);
    h.interleave = load_le32(p + 20);
    h.loop_start = load_le32(p + 24);
    h.loop_end = load_le32(p + 28);
    h.body_bytes = load_le32(p + 36);
    if (h.kind != kPssAudioSpuAdpcm)
        return FormatError::msg(fmt::format("pss audio: type {:#x} is not SPU ADPCM", h.kind));
    if (h.rate == 0 || (h.channels != 1 && h.channels != 2) || h.interleave == 0 || h.interleave % 16 != 0)
        return FormatError::msg(fmt::format("pss audio: unsupported layout {}", debug_form(h)));
    // A view into `stream`, not a copy: the stream's storage must outlive the returned body.
    out.body = stream.subspan(kPssAudioHeaderSize,
                              std::min<uint64_t>(h.body_bytes, stream.size() - kPssAudioHeaderSize));
    return out;
}

std::vector<StereoFrame> decode_pss_audio(const PssAudioHeader& header, Bytes body) {
    // Tested again because a header can be filled in by hand; a zero channel count or interleave
    // would make row_bytes 0 and the division below fail.
    if ((header.channels != 1 && header.channels != 2) || header.interleave == 0 || header.interleave % 16 != 0)
        fatal("decode_pss_audio: unsupported layout {}", debug_form(header));
    const uint64_t interleave = header.interleave;
    // A row holds one interleave chunk per channel. Two channels at 512 give 1024 bytes, 32 blocks
    // per channel and 896 frames a row; a 2500-byte body has 2 rows, 1792 frames, and its last 452
    // bytes are dropped.
    const uint64_t row_bytes = header.channels * interleave;
    const uint64_t rows = body.size() / row_bytes;
    const uint64_t blocks = interleave / kAdpcmBlockSize;  // per channel and row
    std::vector<StereoFrame> out(rows * blocks * kAdpcmBlockSamples);
    // One history per channel, kept across blocks and rows, because ADPCM predicts each sample
    // from those before it. Sharing or resetting it would distort the sound.
    std::array<AdpcmHistory, 2> history{};
    const bool mono = header.channels == 1;
    for (uint64_t row = 0; row < rows; ++row) {
        for (uint64_t c = 0; c < header.channels; ++c) {
            const uint8_t* chunk = body.data() + row * row_bytes + c * interleave;
            for (uint64_t k = 0; k < blocks; ++k) {
                std::array<uint8_t, kAdpcmBlockSize> block;
                std::memcpy(block.data(), chunk + k * kAdpcmBlockSize, kAdpcmBlockSize);
                const AdpcmSamples s = decode_adpcm_block(block, history[c]);
                // Both channels of a row address the same frames, each filling its own side: row
                // 1, block 3 at 32 blocks a row is block 35, starting at frame 980.
                StereoFrame* frame = out.data() + (row * blocks + k) * kAdpcmBlockSamples;
                if (mono) {
                    for (size_t i = 0; i < kAdpcmBlockSamples; ++i) frame[i] = {s[i], s[i]};
                } else if (c == 0) {
                    for (size_t i = 0; i < kAdpcmBlockSamples; ++i) frame[i].left = s[i];
                } else {
                    for (size_t i = 0; i < kAdpcmBlockSamples; ++i) frame[i].right = s[i];
                }
            }
        }
    }
    return out;
}

}  // namespace qz::formats
