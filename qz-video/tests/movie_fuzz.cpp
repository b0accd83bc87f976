// The movie object on any file: the first byte is the preferred channel, the
// rest the file. Opening either fails with a container, audio or decoder text
// or gives a movie whose pictures come out at its size until the end or a
// decoder error; the work is bounded (at most one picture per byte).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/pss_writers.hpp"
#include "qz-video/src/movie.hpp"
#include "qz-video/tests/support/mpeg2_writer.hpp"

namespace {

// Aborts rather than returning, since a fuzz run counts a crash, and not a return value, as a
// finding.
void movie_fuzz_fail(const char* what) {
    std::fprintf(stderr, "movie fuzz: %s\n", what);
    std::abort();
}

// substr clamps to the text's length, so a text shorter than head compares unequal instead of
// reading past its end.
bool movie_fuzz_starts(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

std::vector<uint8_t> movie_fuzz_video() {
    using namespace qz::video::test;
    SequenceSpec s;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(true);
    PictureSpec i;
    w.picture(i, flat_intra_slices(s.width, s.height, [](uint32_t mb, int b) { return 40 + 30 * b + 5 * static_cast<int>(mb); }));
    PictureSpec p;
    p.type = 2;
    p.temporal_reference = 1;
    SliceSpec sl;
    MacroblockSpec m;
    m.flags = 2;  // forward motion
    m.delta[0][0] = {3, -1};
    sl.macroblocks.push_back(m);
    // An address increment of 2 leaves one skipped macroblock between the two coded ones.
    m.increment = 2;
    sl.macroblocks.push_back(m);
    w.picture(p, {sl});
    w.sequence_end();
    return w.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using namespace qz::formats::testing;
    std::vector<std::vector<int16_t>> tone(2, std::vector<int16_t>(28 * 8));
    // The largest index is 223, so the ramps reach 29213 and -17171 and fit int16_t. The cast of i
    // comes before the minus sign, as negating a size_t would wrap.
    for (size_t i = 0; i < tone[0].size(); ++i) {
        tone[0][i] = static_cast<int16_t>(i * 131);
        tone[1][i] = static_cast<int16_t>(-static_cast<int32_t>(i) * 77);
    }
    const auto mono = pss_audio_bytes({16, 22050, 1, 32}, pss_audio_body({tone[0]}, 32));
    const auto stereo = pss_audio_bytes({16, 44100, 2, 64}, pss_audio_body(tone, 64));
    const auto video = movie_fuzz_video();
    // Puts the preferred channel in front of the file, the layout that LLVMFuzzerTestOneInput
    // takes apart again.
    auto with_channel = [](uint8_t channel, std::vector<uint8_t> file) {
        file.insert(file.begin(), channel);
        return file;
    };
    add_fuzz_seeds(argc, argv,
                   {{"two_channels", with_channel(1, pss_file_bytes(video, {{0, stereo}, {1, mono}}, 120))},
                    {"no_audio", with_channel(0, pss_file_bytes(video, {}, 200))}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no preferred channel, and size - 1 would wrap.
    if (size == 0) return 0;
    auto opened = qz::video::movie_open(qz::formats::Bytes(data + 1, size - 1), data[0]);
    if (!opened) {
        const std::string& e = opened.error();
        if (!movie_fuzz_starts(e, "pss") && !movie_fuzz_starts(e, "mpeg2 at 0x") &&
            e != "no sequence header in the video stream")
            movie_fuzz_fail("an error that is no step's own");
        return 0;
    }
    qz::video::Movie& m = opened.value();
    // A chosen channel and its track must come together, and a chosen channel needs a nonzero
    // source rate.
    if (m.channel.has_value() != m.audio.has_value() || (m.channel && m.source_rate == 0))
        movie_fuzz_fail("audio without its channel");
    std::vector<uint8_t> rgba;
    // Allows size + 1 calls. Leaving the loop by its condition means that each call gave a
    // picture, which breaks the bound and is reported below it.
    for (size_t pictures = 0; pictures <= size; ++pictures) {
        auto r = qz::video::next_picture(m);
        if (!r) {
            if (!movie_fuzz_starts(r.error(), "mpeg2 at 0x")) movie_fuzz_fail("a picture error that is not wrapped");
            return 0;
        }
        // An empty optional is the normal end of the stream.
        if (!r.value()) return 0;
        const qz::video::Picture& p = **r.value();
        if (p.width != m.width || p.height != m.height) movie_fuzz_fail("picture size differs from the movie");
        qz::video::frame_to_rgba(p, rgba);
        if (rgba.size() != size_t{m.width} * m.height * 4) movie_fuzz_fail("RGBA size");
    }
    movie_fuzz_fail("more pictures than bytes");
    return 0;
}
