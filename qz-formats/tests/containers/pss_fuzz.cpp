// The movie container reader on any bytes: packets are views inside the
// file that follow one another, the split counts what the packet reader
// yields, and every audio sub-stream whose header reads decodes to the
// frame count of its whole rows; never a fault or a hang.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "qz-formats/src/containers/pss.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/pss_writers.hpp"

namespace {

using namespace qz::formats;

// Aborting makes the fuzzer keep the input as a crash, so a broken rule is reported in the same
// way as a memory fault.
void pss_fuzz_fail(const char* what) {
    std::fprintf(stderr, "pss fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using namespace qz::formats::testing;
    // 560 samples a channel fill 20 ADPCM blocks of 28. The ramps pass the 16-bit range and wrap
    // (338 * 97 = 32786), which puts a jump into the sound.
    std::vector<std::vector<int16_t>> tone(2, std::vector<int16_t>(28 * 20));
    for (size_t i = 0; i < tone[0].size(); ++i) {
        tone[0][i] = int16_t(i * 97);
        tone[1][i] = int16_t(-int32_t(i) * 61);
    }
    const auto mono = pss_audio_bytes({16, 22050, 1, 32}, pss_audio_body({tone[0]}, 32));
    const auto stereo = pss_audio_bytes({16, 48000, 2, 64}, pss_audio_body(tone, 64));
    // The payload itself holds start codes such as 00 00 01 B3, so a reader that loses its place
    // in a packet soon meets one of them.
    const std::vector<uint8_t> video = {0, 0, 1, 0xB3, 0x20, 0x01, 0xA0, 0x14, 0, 0, 1, 0, 0, 0x0F, 0xFF, 0xF8};
    PssWriter mixed;
    mixed.pack(2).plain(0xBB, std::vector<uint8_t>{0x80, 1, 2, 3}).video(video, 900, 600).audio(1, mono, 900);
    mixed.pes(0xC0, video, 1200).plain(0xBE, std::vector<uint8_t>(8, 0xFF)).end();
    mixed.bytes.insert(mixed.bytes.end(), {0xDE, 0xAD});
    add_fuzz_seeds(argc, argv,
                   {{"two_streams", pss_file_bytes(video, {{0, stereo}, {1, mono}}, 96)},
                    {"mixed_packets", mixed.bytes}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes file(data, size);
    PssReader reader{file};
    uint64_t video = 0, audio = 0, other = 0, last_end = 0;
    for (;;) {
        // Each packet must move the offset on. As the file is finite, this check is also what
        // bounds the loop.
        const uint64_t before = reader.offset;
        auto r = demux_pss(reader);
        if (!r.ok()) {
            if (r.error().message().rfind("pss: ", 0) != 0) pss_fuzz_fail("an error without its area");
            if (!reader.finished) pss_fuzz_fail("an error left the reader running");
            break;
        }
        if (!*r) {
            if (!reader.finished) pss_fuzz_fail("the end left the reader running");
            break;
        }
        const PssPacket& p = **r;
        if (reader.offset <= before) pss_fuzz_fail("the reader did not move on");
        // Six bytes are the start code and the length field. Pack headers may lie between two
        // packets, so a gap after last_end is allowed but an overlap is not.
        if (p.position < last_end || p.position + 6 > reader.offset) pss_fuzz_fail("a packet out of place");
        if (p.payload.data() < data || p.payload.data() + p.payload.size() != data + reader.offset)
            pss_fuzz_fail("a payload that does not end its packet");
        if (p.pts && *p.pts >> 33) pss_fuzz_fail("a time stamp wider than 33 bits");
        last_end = reader.offset;
        if (p.kind == PssPacketKind::Video) ++video;
        else if (p.kind == PssPacketKind::Audio) ++audio;
        else ++other;
    }
    const auto split = split_pss(file);
    // A failed split returns no counts to compare. On success both walks covered the same packets,
    // so the three totals must agree.
    if (!split.ok()) return 0;
    if (split->video_packets != video || split->audio_packets != audio || split->other_packets != other)
        pss_fuzz_fail("the split counts other packets than the reader");
    if (split->trailing_bytes > size) pss_fuzz_fail("more trailing bytes than the file");
    for (const auto& [id, stream] : split->audio) {
        const auto a = read_pss_audio_header(stream);
        if (!a.ok()) continue;
        const PssAudioHeader& h = a->header;
        if (a->body.size() > h.body_bytes) pss_fuzz_fail("a body longer than its header says");
        // A header that reads has one or two channels and a nonzero interleave, so the divisor is
        // not zero; the 64-bit product cannot wrap. With 2 channels, interleave 64 and 300 body
        // bytes there are 2 rows, thus 2 * 64 / 16 * 28 = 224 frames.
        const uint64_t rows = a->body.size() / (uint64_t{h.channels} * h.interleave);
        if (decode_pss_audio(h, a->body).size() != rows * h.interleave / 16 * 28) pss_fuzz_fail("wrong frame count");
    }
    return 0;
}
