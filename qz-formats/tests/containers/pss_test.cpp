/*
 * Checks the movie container from single packets up to decoded sound. Files built by the writers,
 * or byte by byte, go through demux_pss, which yields one packet a call and keeps its state in a
 * PssReader, and through split_pss, which joins the payloads by stream. A joined audio stream then
 * passes to read_pss_audio_header and its body to decode_pss_audio, whose frames are compared with
 * hand-worked values and with a slow model. Error tests compare whole messages, so a change of
 * wording or of the order of checks fails here. The last test runs the full path on encoded tones.
 */
#include "qz-formats/src/containers/pss.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qz-formats/tests/support/pss_writers.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using testing::PssAudioLayout;
using testing::PssWriter;
using testing::pss_audio_body;
using testing::pss_audio_bytes;
using testing::pss_file_bytes;

std::vector<uint8_t> pss_cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Without stuffing the pack is 14 bytes long, which is why the error cases that begin with it
// expect their fault at 0xe.
std::vector<uint8_t> pss_pack() { return PssWriter().pack().bytes; }

// Every packet of a file, or the error that stopped the reader.
struct PssRead {
    // The payloads are views into the file given to pss_read_all, so that vector has to outlive
    // this struct.
    std::vector<PssPacket> packets;
    // Stays empty when the reader came to the end without an error.
    std::string error;
    // The reader as the last call left it, for checks of its counters and flags.
    PssReader reader;
};

// Packets read before an error are kept, so a caller that expects a clean file has to check the
// error or the packet count as well.
PssRead pss_read_all(const std::vector<uint8_t>& file) {
    PssRead out;
    out.reader.bytes = file;
    // The bound lets a reader that never finishes fail the test instead of hanging it; the files
    // here hold far fewer than 1000 packets.
    for (int guard = 0; guard < 1000; ++guard) {
        auto r = demux_pss(out.reader);
        if (!r.ok()) {
            out.error = r.error().message();
            break;
        }
        if (!*r) break;
        out.packets.push_back(**r);
    }
    return out;
}

TEST(PssDemux, ErrorsNameTheOffsetAndTheBytes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string error;
    };
    // Each file breaks one rule at a known offset. In the overrun case the length 100 plus the 6
    // bytes before it makes 0x6a, against 0xa bytes in the file. A PES header must begin with the
    // bits 10, so 0x0F, 0x40 and 0xC0 are refused where 0x81 passes. In the case of the long PES
    // header, a packet of 5 bytes has 2 left after the fixed 3, but the header claims 3.
    const std::vector<Case> cases = {
        {"no start code", {0, 0, 2, 0xBA, 0x44, 5, 6, 7, 8, 9}, "pss: no start code at 0x0 ([00, 00, 02, ba, 44, 05, 06, 07])"},
        {"no start code after a pack, fewer than 8 bytes", pss_cat({pss_pack(), {0, 1, 0, 0xE0, 9}}),
         "pss: no start code at 0xe ([00, 01, 00, e0, 09])"},
        {"a file that ends in a pack header", {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3},
         "pss: truncated pack header at 0x0"},
        {"an MPEG-1 pack", pss_cat({pss_pack(), {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1, 0, 0}}),
         "pss: pack at 0xe is not MPEG-2"},
        {"a pack whose top bits are 11", {0, 0, 1, 0xBA, 0xC4, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8},
         "pss: pack at 0x0 is not MPEG-2"},
        {"a sequence header code", pss_cat({pss_pack(), {0, 0, 1, 0xB3, 0, 0}}), "pss: unexpected start code 0xb3 at 0xe"},
        {"the code below the end code", {0, 0, 1, 0xB8, 0, 0}, "pss: unexpected start code 0xb8 at 0x0"},
        {"a picture start code", {0, 0, 1, 0x00, 0, 0}, "pss: unexpected start code 0x0 at 0x0"},
        {"a packet header cut short", {0, 0, 1, 0xE0, 0}, "pss: truncated packet header at 0x0"},
        {"a packet that runs past the end", {0, 0, 1, 0xE0, 0, 100, 0x81, 0, 0, 1},
         "pss: packet 0xe0 at 0x0 runs past the end (0x6a > 0xa)"},
        {"a video packet of 2 bytes", {0, 0, 1, 0xE0, 0, 2, 0x81, 0}, "pss: packet 0xe0 at 0x0 has no MPEG-2 PES header"},
        {"an MPEG-1 video header", {0, 0, 1, 0xE0, 0, 3, 0x0F, 0, 0},
         "pss: packet 0xe0 at 0x0 has no MPEG-2 PES header"},
        {"an MPEG-1 header on private stream 1", {0, 0, 1, 0xBD, 0, 3, 0x40, 0, 0},
         "pss: packet 0xbd at 0x0 has no MPEG-2 PES header"},
        {"an MPEG audio packet without a header", {0, 0, 1, 0xC0, 0, 3, 0xC0, 0, 0},
         "pss: packet 0xc0 at 0x0 has no MPEG-2 PES header"},
        {"a PES header longer than its packet", {0, 0, 1, 0xEF, 0, 5, 0x81, 0x80, 3, 0, 0},
         "pss: PES header of 0xef at 0x0 longer than the packet"},
        {"a sub-stream header FF A0 00", PssWriter().pes(0xBD, std::vector<uint8_t>{0xFF, 0xA0, 0x00, 0x00, 7}).bytes,
         "pss: private stream 1 at 0x0 has no audio sub-stream header ([ff, a0, 00, 00])"},
        {"a sub-stream header FF A1 01", PssWriter().pes(0xBD, std::vector<uint8_t>{0xFF, 0xA1, 0x01, 0x00}).bytes,
         "pss: private stream 1 at 0x0 has no audio sub-stream header ([ff, a1, 01, 00])"},
        {"a sub-stream header cut to 3 bytes", PssWriter().pes(0xBD, std::vector<uint8_t>{0xFF, 0xA1, 0x00}).bytes,
         "pss: private stream 1 at 0x0 has no audio sub-stream header ([ff, a1, 00])"},
        {"a sub-stream header of FE", pss_cat({pss_pack(), PssWriter().pes(0xBD, std::vector<uint8_t>{0xFE, 0xA1, 0, 0}).bytes}),
         "pss: private stream 1 at 0xe has no audio sub-stream header ([fe, a1, 00, 00])"},
    };
    for (const Case& c : cases) {
        const PssRead r = pss_read_all(c.file);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_TRUE(r.reader.finished) << c.what;
        // A finished reader gives nothing more.
        PssReader again = r.reader;
        auto next = demux_pss(again);
        // After an error the next call succeeds with no packet; it does not report the same error
        // twice.
        ASSERT_TRUE(next.ok()) << c.what;
        EXPECT_FALSE(*next) << c.what;
        // split_pss stops at the same first error.
        const auto s = split_pss(c.file);
        ASSERT_FALSE(s.ok()) << c.what;
        EXPECT_EQ(s.error().message(), c.error) << c.what;
    }
}

TEST(PssDemux, PacketsCarryTheirKindStreamPositionAndTimeStamps) {
    const std::vector<uint8_t> v1 = {0, 0, 1, 0xB3, 1, 2}, v2 = {9, 8, 7}, a = {0x10, 0x20}, pad = {0xFF, 0xFF, 0xFF};
    PssWriter w;
    // The positions add up from the part sizes. The first video packet takes 6 + 3 + 10 + 6 = 25
    // bytes, so the audio packet starts at 52; that one takes 6 + 3 + 5 + 4 + 2 = 20 with its
    // 4-byte sub-stream header, so the next starts at 72.
    w.pack(3)                                  // 17 bytes
        .plain(0xBB, std::vector<uint8_t>{1, 2, 3, 4})  // system header at 17
        .video(v1, 0x1FFFFFFFFull, 0x123456789ull)      // at 27
        .audio(1, a, 4500)                              // at 27 + 9 + 10 + 6
        .pes(0xE7, v2)                                  // second video stream id, no stamps
        .pes(0xC0, v2, 90000)                           // MPEG audio: other
        .plain(0xBE, pad)                               // padding
        .plain(0xFF, v2);
    const PssRead r = pss_read_all(w.bytes);
    ASSERT_EQ(r.error, "");
    // Eight parts were written but seven packets come out: the pack header is only counted in the
    // reader's packs.
    ASSERT_EQ(r.packets.size(), 7u);
    struct Want {
        PssPacketKind kind;
        uint8_t stream;
        uint64_t position;
        std::optional<uint64_t> pts, dts;
        std::vector<uint8_t> payload;
    };
    // For audio the stream field is the sub-stream number 1, not the packet's id 0xBD, and the
    // payload starts after the sub-stream header. The first pts, 0x1FFFFFFFF, is the largest value
    // 33 bits can hold.
    const std::vector<Want> want = {
        {PssPacketKind::Other, 0xBB, 17, {}, {}, {1, 2, 3, 4}},
        {PssPacketKind::Video, 0xE0, 27, 0x1FFFFFFFFull, 0x123456789ull, v1},
        {PssPacketKind::Audio, 1, 52, 4500, {}, a},
        {PssPacketKind::Video, 0xE7, 72, {}, {}, v2},
        {PssPacketKind::Other, 0xC0, 84, 90000, {}, v2},
        {PssPacketKind::Other, 0xBE, 101, {}, {}, pad},
        {PssPacketKind::Other, 0xFF, 110, {}, {}, v2},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        const PssPacket& p = r.packets[i];
        EXPECT_EQ(p.kind, want[i].kind) << i;
        EXPECT_EQ(p.stream, want[i].stream) << i;
        EXPECT_EQ(p.position, want[i].position) << i;
        EXPECT_EQ(p.pts, want[i].pts) << i;
        EXPECT_EQ(p.dts, want[i].dts) << i;
        EXPECT_EQ(std::vector<uint8_t>(p.payload.begin(), p.payload.end()), want[i].payload) << i;
        EXPECT_GE(p.payload.data(), w.bytes.data()) << "a view into the file";
    }
    EXPECT_EQ(r.reader.packs, 1u);
    EXPECT_TRUE(r.reader.finished);
    // The file has no end code, so finished was set by running out of bytes; the two flags are
    // separate.
    EXPECT_FALSE(r.reader.end_code);
}

TEST(PssDemux, TimeStampsNeedTheirFlagAndHeaderLength) {
    // flags, header length, header bytes (a pts of 0x1_2345_6789 and a dts of 77).
    const auto pts = testing::pss_time_stamp_bytes(3, 0x123456789ull);
    const auto dts = testing::pss_time_stamp_bytes(1, 77);
    struct Case {
        uint8_t flags;
        uint8_t header;
        std::optional<uint64_t> pts, dts;
    };
    // Bit 0x80 announces a pts and needs 5 header bytes; a dts needs both top bits and 10 bytes.
    // So 0xC0 with 9 bytes gives only the pts, and 0x40 alone gives neither, though its 10 bytes
    // are there. The lower six flag bits do not matter to the stamps.
    const Case cases[] = {
        {0x80, 5, 0x123456789ull, {}}, {0x80, 4, {}, {}},  {0x00, 10, {}, {}},
        {0xC0, 10, 0x123456789ull, 77}, {0xC0, 9, 0x123456789ull, {}}, {0x40, 10, {}, {}},
        {0xBF, 10, 0x123456789ull, {}}, {0xFF, 12, 0x123456789ull, 77},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> header(c.header, 0xFF);
        // Copies only as much of each stamp as the header has room for: a length of 4 leaves a cut
        // pts, a length of 9 a whole pts and 4 bytes of the dts. What lies beyond the stamps stays
        // 0xFF.
        for (size_t i = 0; i < 5 && i < header.size(); ++i) header[i] = pts[i];
        for (size_t i = 0; i < 5 && 5 + i < header.size(); ++i) header[5 + i] = dts[i];
        // The packet length counts the 3 fixed bytes, the header and 2 payload bytes. It is at
        // most 17 here, so the high length byte can stay 0.
        std::vector<uint8_t> file = {0, 0, 1, 0xE0, 0, uint8_t(3 + c.header + 2), 0x81, c.flags, c.header};
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), {0xAA, 0xBB});
        const PssRead r = pss_read_all(file);
        ASSERT_EQ(r.packets.size(), 1u) << r.error;
        EXPECT_EQ(r.packets[0].pts, c.pts) << int(c.flags) << " " << int(c.header);
        EXPECT_EQ(r.packets[0].dts, c.dts) << int(c.flags) << " " << int(c.header);
        // The payload begins where the header length says, even when a stamp was refused;
        // otherwise header bytes would leak into the stream.
        EXPECT_EQ(r.packets[0].payload.size(), 2u);
        EXPECT_EQ(r.packets[0].payload[0], 0xAA);
    }
}

TEST(PssSplit, VideoAndEachAudioSubStreamAreJoinedInFileOrder) {
    std::vector<uint8_t> video(5000), zero(4100), one(1500);
    // The three patterns repeat after 256 bytes, and 2000 is no multiple of that, so chunks joined
    // in the wrong order would not match.
    for (size_t i = 0; i < video.size(); ++i) video[i] = uint8_t(i * 7);
    for (size_t i = 0; i < zero.size(); ++i) zero[i] = uint8_t(i * 3 + 1);
    for (size_t i = 0; i < one.size(); ++i) one[i] = uint8_t(i * 5 + 2);
    // Sub-stream 1 is handed over before 0, so the result has to go by the stream number and not
    // by the order of arrival. At 2000 bytes a chunk, the 5000 video bytes make 3 packets.
    const auto file = pss_file_bytes(video, {{1, one}, {0, zero}}, 2000);
    const auto s = split_pss(file);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->video, video);
    ASSERT_EQ(s->audio.size(), 2u);
    EXPECT_EQ(s->audio.at(0), zero);
    EXPECT_EQ(s->audio.at(1), one);
    EXPECT_EQ(s->first_video_pts, 900u);
    EXPECT_EQ(s->packs, 3u);
    EXPECT_EQ(s->video_packets, 3u);
    EXPECT_EQ(s->audio_packets, 4u);  // 3 of stream 0, 1 of stream 1
    EXPECT_EQ(s->other_packets, 0u);
    EXPECT_TRUE(s->end_code);
    EXPECT_EQ(s->trailing_bytes, 0u);
}

TEST(PssSplit, TheEndOfReadingAndWhatFollowsIt) {
    const std::vector<uint8_t> v = {1, 2, 3}, w2 = {4, 5};
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<uint8_t> video;
        std::optional<uint64_t> first_pts;
        uint64_t packs, video_packets, other_packets, trailing;
        bool end_code;
    };
    // Trailing bytes are those after the point where reading stopped. In the first case they are a
    // whole video packet of 6 + 3 + 2 = 11 bytes and two more, 13 in all. Three bytes cannot hold
    // a start code and so end the file without an error. In the last case the pack asks for 7
    // stuffing bytes and has 1; it still counts as a pack and leaves nothing over.
    const std::vector<Case> cases = {
        {"data after the end code is ignored",
         pss_cat({PssWriter().pack().video(v).end().video(w2).bytes, {0xDE, 0xAD}}), v, {}, 1, 1, 0, 8 + 3 + 2, true},
        {"three bytes after the last packet end quietly", pss_cat({PssWriter().pack().video(v, 5).bytes, {0, 0, 1}}), v,
         5, 1, 1, 0, 3, false},
        {"the first pts comes from the first packet that has one",
         PssWriter().video(v).video(w2, 1234).video(v, 99).plain(0xBE, v).bytes, {1, 2, 3, 4, 5, 1, 2, 3}, 1234, 0, 3, 1,
         0, false},
        {"pack stuffing is skipped", PssWriter().pack(7).pack(1).video(w2).end().bytes, w2, {}, 2, 1, 0, 0, true},
        {"an empty file", {}, {}, {}, 0, 0, 0, 0, false},
        {"stuffing past the end", {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xFF, 0xFF}, {}, {}, 1, 0, 0, 0,
         false},
    };
    for (const Case& c : cases) {
        const auto s = split_pss(c.file);
        ASSERT_TRUE(s.ok()) << c.what << ": " << s.error();
        EXPECT_EQ(s->video, c.video) << c.what;
        EXPECT_EQ(s->first_video_pts, c.first_pts) << c.what;
        EXPECT_EQ(s->packs, c.packs) << c.what;
        EXPECT_EQ(s->video_packets, c.video_packets) << c.what;
        EXPECT_EQ(s->other_packets, c.other_packets) << c.what;
        EXPECT_EQ(s->trailing_bytes, c.trailing) << c.what;
        EXPECT_EQ(s->end_code, c.end_code) << c.what;
        EXPECT_TRUE(s->audio.empty()) << c.what;
    }
}

TEST(PssSplit, InterleavedSubStreamsKeepTheirOwnOrder) {
    PssWriter w;
    w.audio(1, std::vector<uint8_t>{10, 11}).audio(0, std::vector<uint8_t>{1}).audio(1, std::vector<uint8_t>{12});
    // The last audio packet has an empty payload: it adds no bytes to stream 1 but is still one of
    // the 5 packets counted below.
    w.audio(0, std::vector<uint8_t>{2, 3}).audio(1, std::vector<uint8_t>{}).end();
    const auto s = split_pss(w.bytes);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_EQ(s->audio.size(), 2u);
    // The map is ordered by stream number, so 0 comes first although stream 1 was met first in the
    // file.
    EXPECT_EQ(s->audio.begin()->first, 0);
    EXPECT_EQ(s->audio.at(0), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(s->audio.at(1), (std::vector<uint8_t>{10, 11, 12}));
    EXPECT_EQ(s->audio_packets, 5u);
}

// ---- The audio stream header ------------------------------------------------

TEST(PssAudioHeader, ReadsTheLayoutAndCutsTheBody) {
    const std::vector<uint8_t> body(100, 0x5A);
    struct Case {
        // The size to be stated in the header; a negative value makes the writer state the real
        // one, 100 here.
        int64_t body_bytes;
        size_t body;
    };
    // The body is the smaller of the stated size and the bytes present: 64 cuts it to 64, while
    // 1000 leaves the 100 there are.
    for (const Case c : {Case{-1, 100}, Case{64, 64}, Case{1000, 100}, Case{0, 0}}) {
        const auto bytes = pss_audio_bytes({16, 44100, 1, 256, 7, 9}, body, c.body_bytes);
        const auto r = read_pss_audio_header(bytes);
        ASSERT_TRUE(r.ok()) << r.error();
        // The header keeps the size as stated, so with 1000 it is larger than the body; callers
        // have to take the length from the body.
        EXPECT_EQ(r->header, (PssAudioHeader{16, 44100, 1, 256, 7, 9, uint32_t(c.body_bytes < 0 ? 100 : c.body_bytes)}));
        EXPECT_EQ(r->body.size(), c.body);
        // The body is a view into the input, not a copy. It starts at 40: 8 bytes of tag and size,
        // the 24 bytes that size gives, then 8 more for the SSbd tag and its size.
        EXPECT_EQ(r->body.data(), bytes.data() + 40);
    }
}

TEST(PssAudioHeader, ErrorsInTheirOrder) {
    const std::vector<uint8_t> none;
    // Takes the bytes by value and returns the patched copy, so the good header stays intact for
    // the other cases. The patch must fit inside the vector.
    auto with = [](std::vector<uint8_t> b, size_t at, std::initializer_list<uint8_t> v) {
        std::copy(v.begin(), v.end(), b.begin() + at);
        return b;
    };
    const auto good = pss_audio_bytes({}, none);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    // Cases with two faults fix the order of the checks: a missing SSbd is reported before a wrong
    // kind, and a wrong kind before a bad layout. The header size is little-endian, so a 1 at byte
    // 5 makes 0x118; a reader that looked at the low byte alone would accept it.
    const std::vector<Case> cases = {
        {"39 bytes", test::cut(good, 39), "pss audio: 39 bytes, no SShd header"},
        {"nothing", {}, "pss audio: 0 bytes, no SShd header"},
        {"another magic", with(good, 0, {'S', 'S', 'h', 'D'}), "pss audio: bad SShd header [53, 53, 68, 44, 18, 00, 00, 00]"},
        {"header size 25", with(good, 4, {25}), "pss audio: bad SShd header [53, 53, 68, 64, 19, 00, 00, 00]"},
        {"header size 24 + 2^8", with(good, 5, {1}), "pss audio: bad SShd header [53, 53, 68, 64, 18, 01, 00, 00]"},
        {"no SSbd, checked before the kind", with(with(good, 32, {'S', 'S', 'B', 'd'}), 8, {0}),
         "pss audio: no SSbd at 0x20 ([53, 53, 42, 64])"},
        {"kind 17", pss_audio_bytes({17}, none), "pss audio: type 0x11 is not SPU ADPCM"},
        {"kind 0, checked before the layout", pss_audio_bytes({0, 0, 0, 0}, none), "pss audio: type 0x0 is not SPU ADPCM"},
        {"rate 0", pss_audio_bytes({16, 0, 2, 16, 1, 2}, none),
         "pss audio: unsupported layout AudioHeader { kind: 16, rate: 0, channels: 2, interleave: 16, loop_start: 1, "
         "loop_end: 2, body_bytes: 0 }"},
        {"no channels", pss_audio_bytes({16, 8000, 0, 16}, none),
         "pss audio: unsupported layout AudioHeader { kind: 16, rate: 8000, channels: 0, interleave: 16, loop_start: 0, "
         "loop_end: 0, body_bytes: 0 }"},
        {"three channels", pss_audio_bytes({16, 8000, 3, 16}, none, 5),
         "pss audio: unsupported layout AudioHeader { kind: 16, rate: 8000, channels: 3, interleave: 16, loop_start: 0, "
         "loop_end: 0, body_bytes: 5 }"},
        {"interleave 0", pss_audio_bytes({16, 8000, 1, 0}, none),
         "pss audio: unsupported layout AudioHeader { kind: 16, rate: 8000, channels: 1, interleave: 0, loop_start: 0, "
         "loop_end: 0, body_bytes: 0 }"},
        {"interleave 24", pss_audio_bytes({16, 8000, 1, 24}, none),
         "pss audio: unsupported layout AudioHeader { kind: 16, rate: 8000, channels: 1, interleave: 24, loop_start: 0, "
         "loop_end: 0, body_bytes: 0 }"},
    };
    for (const Case& c : cases) {
        const auto r = read_pss_audio_header(c.bytes);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().message(), c.error) << c.what;
    }
    // The smallest accepted layouts: rate 1 and an interleave of a single 16-byte block, with one
    // channel and with two.
    for (uint32_t ok_layout : {1u, 2u}) EXPECT_TRUE(read_pss_audio_header(pss_audio_bytes({16, 1, ok_layout, 16}, none)).ok());
}

// ---- The ADPCM body ---------------------------------------------------------

// The decoding as the layout describes it, one sample at a time: the row,
// the channel's chunk, the block, the nibble; filters above 4 as 4.
std::vector<StereoFrame> plain_pss_audio(uint32_t channels, uint32_t interleave, const std::vector<uint8_t>& body) {
    // Weights of the last two samples in 64ths; the shift by 6 below divides them out.
    static const int64_t coef[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    // Only whole rows count; the division drops a partial row at the end.
    const size_t rows = body.size() / (channels * interleave);
    std::vector<StereoFrame> out(rows * interleave / 16 * 28);
    // One history a channel, declared outside the loops because it runs on from block to block and
    // from row to row.
    int64_t s1[2] = {0, 0}, s2[2] = {0, 0};
    for (size_t row = 0; row < rows; ++row) {
        for (uint32_t c = 0; c < channels; ++c) {
            for (size_t b = 0; b < interleave / 16; ++b) {
                // With 2 channels and interleave 32, block 1 of channel 1 in row 1 lies at 64 + 32
                // + 16 = 112, and its frames start at (2 + 1) * 28 = 84.
                const size_t at = row * channels * interleave + c * interleave + b * 16;
                const int64_t shift = body[at] & 15;
                const int64_t filter = std::min(body[at] >> 4, 4);
                for (size_t i = 0; i < 28; ++i) {
                    // Samples start at the block's third byte, after the head and flag bytes, with
                    // the low nibble first.
                    const int64_t n = (body[at + 2 + i / 2] >> (i % 2 ? 4 : 0)) & 15;
                    // Moving the nibble to the top of 16 bits gives it its sign: 8 becomes 0x8000,
                    // or -32768, and a shift of 12 makes it -8.
                    const int64_t x = int64_t(int16_t(uint16_t(n << 12))) >> shift;
                    int64_t y = x + ((s1[c] * coef[filter][0] + s2[c] * coef[filter][1] + 32) >> 6);
                    // Clamped before it enters the history, so later samples are predicted from
                    // the value that was put out and not from the unclamped sum.
                    y = std::clamp<int64_t>(y, -32768, 32767);
                    // The older sample has to be taken over first; after the next line the
                    // previous value is gone.
                    s2[c] = s1[c];
                    s1[c] = y;
                    StereoFrame& f = out[(row * interleave / 16 + b) * 28 + i];
                    if (channels == 1) f = {int16_t(y), int16_t(y)};
                    else if (c == 0) f.left = int16_t(y);
                    else f.right = int16_t(y);
                }
            }
        }
    }
    return out;
}

TEST(PssAudioDecode, MatchesAPlainModelOverRandomBodies) {
    // The fixed seed makes the run repeatable, so the case number in a failure message is enough
    // to find its body again.
    test::SplitMix rng{73};
    for (int n = 0; n < 300; ++n) {
        const uint32_t channels = 1 + rng.below(2);
        const uint32_t interleave = 16 * (1 + rng.below(8));
        // Lengths are mostly not a whole number of rows, which also tests that both decoders drop
        // the same tail.
        std::vector<uint8_t> body(rng.below(2000));
        for (uint8_t& b : body) b = uint8_t(rng.u32());
        // Mostly real filters and shifts, sometimes any header byte.
        for (size_t at = 0; at + 16 <= body.size(); at += 16)
            if (rng.below(4) != 0) body[at] = uint8_t(rng.below(5) << 4 | rng.below(13));
        const PssAudioHeader h{16, 22050, channels, interleave, 0, 0, uint32_t(body.size())};
        ASSERT_EQ(decode_pss_audio(h, body), plain_pss_audio(channels, interleave, body))
            << n << ": " << channels << " channels, interleave " << interleave << ", " << body.size() << " bytes";
    }
}

TEST(PssAudioDecode, RowsFiltersAndShiftsAtTheirEdges) {
    auto block = [](uint8_t head, uint8_t nibbles) {
        std::vector<uint8_t> b(16, nibbles);
        b[0] = head;
        b[1] = 0x07;  // loop and end flags change nothing
        return b;
    };
    // 48 bytes, 2 channels, interleave 16: one row from the first 32 bytes.
    const auto left = block(0x0C, 0x11), right = block(0x0B, 0xFF), rest = block(0x00, 0x77);
    // The third block is loud, 28672 at its first sample, so it would be plain to see if the half
    // row were decoded.
    const auto body = pss_cat({left, right, rest});
    const auto frames = decode_pss_audio({16, 1, 2, 16, 0, 0, 48}, body);
    ASSERT_EQ(frames.size(), 28u);
    EXPECT_EQ(frames[0], (StereoFrame{1, -2}));  // 4096 >> 12, -4096 >> 11
    // With filter 0 the history has no weight, so the last frame equals the first.
    EXPECT_EQ(frames[27], (StereoFrame{1, -2}));
    // Less than a row gives nothing.
    EXPECT_TRUE(decode_pss_audio({16, 1, 2, 32, 0, 0, 0}, body).empty());
    // Filter 7 is filter 4; shifts 13 to 15 shift that far.
    const auto seven = pss_cat({block(0x0C, 0x77), block(0x7C, 0x77)});
    // The first block leaves a history of 7 and 7, which makes the second block depend on its
    // filter. Filter 4 starts it with 7 + ((7 * 122 - 7 * 60 + 32) >> 6) = 14, filter 3 with 12;
    // hence the unequal comparison below.
    const auto four = pss_cat({block(0x0C, 0x77), block(0x4C, 0x77)});
    EXPECT_EQ(decode_pss_audio({16, 1, 1, 32, 0, 0, 0}, seven), decode_pss_audio({16, 1, 1, 32, 0, 0, 0}, four));
    EXPECT_NE(decode_pss_audio({16, 1, 1, 32, 0, 0, 0}, seven), decode_pss_audio({16, 1, 1, 32, 0, 0, 0},
                                                                                  pss_cat({block(0x0C, 0x77), block(0x3C, 0x77)})));
    struct Shift {
        uint8_t shift;
        int16_t seven, eight;  // nibble 7 and nibble 8 (-8) with no filter
    };
    // The shift is arithmetic and rounds down: at 13, 28672 gives 3 and -32768 gives -4; at 15
    // they give 0 and -1.
    for (const Shift s : {Shift{0, 28672, -32768}, Shift{12, 7, -8}, Shift{13, 3, -4}, Shift{14, 1, -2}, Shift{15, 0, -1}}) {
        // The byte 0x87 puts nibble 7 in even samples and 8 in odd ones. The header states a body
        // of 0 bytes and a whole block is still decoded: the length comes from the body passed in.
        const auto f = decode_pss_audio({16, 1, 1, 16, 0, 0, 0}, block(s.shift, 0x87));
        ASSERT_EQ(f.size(), 28u);
        EXPECT_EQ(f[0].left, s.seven) << int(s.shift);
        EXPECT_EQ(f[1].left, s.eight) << int(s.shift);
        EXPECT_EQ(f[1].right, s.eight) << "mono on both sides";
    }
    // The history runs on across rows: filter 1 of a constant rises to the clamp.
    std::vector<uint8_t> loud;
    // Each block is a row of its own here. The first sample is 28672, and the second would be
    // 28672 + 26880 = 55552, so it is clamped already.
    for (int k = 0; k < 40; ++k) {
        const auto b = block(0x10, 0x77);
        loud.insert(loud.end(), b.begin(), b.end());
    }
    const auto rising = decode_pss_audio({16, 1, 1, 16, 0, 0, 0}, loud);
    EXPECT_EQ(rising.back().left, 32767);
    // This comparison is the one that shows a lost history: a decoder that cleared it at each row
    // would start every row at 28672 again, yet still end on 32767.
    EXPECT_EQ(rising, plain_pss_audio(1, 16, loud));
}

TEST(PssAudioDecode, AWrittenMovieGivesBackItsSound) {
    // Two channels of a 440 Hz and a 660 Hz tone, encoded, carried in a
    // movie file in chunks, split out, read and decoded.
    std::vector<std::vector<int16_t>> tones(2, std::vector<int16_t>(28 * 160));
    // 4480 samples are 160 blocks a channel, or exactly 10 rows at interleave 256, so no padding
    // enters the frame count. The tones differ in pitch, size and sign, so swapped channels would
    // miss the tolerance.
    for (size_t i = 0; i < tones[0].size(); ++i) {
        tones[0][i] = int16_t(std::lround(9000.0 * std::sin(double(i) * 2 * M_PI * 440 / 22050)));
        tones[1][i] = int16_t(std::lround(-12000.0 * std::sin(double(i) * 2 * M_PI * 660 / 22050)));
    }
    const auto stream = pss_audio_bytes({16, 22050, 2, 256}, pss_audio_body(tones, 256));
    // The stream of 40 + 5120 bytes is carried in chunks of 700, which is no multiple of 16, so
    // blocks are split between packets and only a correct join can be decoded.
    const auto file = pss_file_bytes(std::vector<uint8_t>(300, 0xEE), {{0, stream}}, 700);
    const auto split = split_pss(file);
    ASSERT_TRUE(split.ok()) << split.error();
    const auto audio = read_pss_audio_header(split->audio.at(0));
    ASSERT_TRUE(audio.ok()) << audio.error();
    EXPECT_EQ(audio->header.rate, 22050u);
    const auto frames = decode_pss_audio(audio->header, audio->body);
    ASSERT_EQ(frames.size(), 28u * 160);
    for (size_t i = 0; i < frames.size(); ++i) {
        // ADPCM loses detail, so the samples are compared within 300, small against peaks of 9000
        // and 12000.
        ASSERT_NEAR(frames[i].left, tones[0][i], 300) << i;
        ASSERT_NEAR(frames[i].right, tones[1][i], 300) << i;
    }
}

}  // namespace
}  // namespace qz::formats
