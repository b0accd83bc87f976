/*
 * Checks opening a movie, stepping through its pictures, converting them to RGBA and resampling
 * its sound. Small containers are built in memory from the video and audio fixtures, opened with
 * movie_open and then read with next_picture. The conversion and the resampler are compared with
 * plain models that work out each pixel or frame directly, besides a few values worked out by
 * hand. Error texts are compared in full, so a change of wording in the container, audio or
 * decoder code shows up here. Broken preconditions are covered by death tests, because they end
 * the process instead of returning an error.
 */
#include "qz-video/src/movie.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "qz-formats/tests/support/pss_writers.hpp"
#include "qz-video/tests/support/mpeg2_writer.hpp"

namespace {

using namespace qz::video;
using namespace qz::video::test;
using qz::formats::StereoFrame;
using qz::formats::testing::PssAudioLayout;
using qz::formats::testing::pss_audio_body;
using qz::formats::testing::pss_audio_bytes;
using qz::formats::testing::pss_file_bytes;

// ---- fixtures: a small video stream and audio sub-streams -------------------

constexpr uint32_t kMovieWidth = 48, kMovieHeight = 32;

// Two I pictures (temporal references 0 and 1) of flat blocks at 30000/1001 x 2.
std::vector<uint8_t> movie_video() {
    SequenceSpec s;
    s.width = kMovieWidth;
    s.height = kMovieHeight;
    // The field is one less than the multiplier: 1 doubles 30000/1001 to the 60000/1001 that the
    // opening test expects.
    s.frame_rate_n = 1;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(true);
    for (uint32_t t = 0; t < 2; ++t) {
        PictureSpec p;
        p.temporal_reference = t;
        // The first luma block of macroblock 0 is 30 in picture 0 and 80 in picture 1, which lets
        // the display order test tell them apart. The largest luma value, for macroblock 5, block
        // 3 and t = 1, is 30 + 100 + 27 + 50 = 207, so nothing clips.
        w.picture(p, flat_intra_slices(s.width, s.height, [t](uint32_t mb, int b) {
            return b < 4 ? static_cast<int>(30 + 20 * mb + 9 * b + 50 * t) : 100 + 20 * b;
        }));
    }
    return w.bytes();
}

// A sub-stream of `frames` samples per channel: a ramp per channel, offset by id.
std::vector<uint8_t> movie_audio(uint8_t id, uint32_t rate, uint32_t channels, std::size_t frames = 280) {
    std::vector<std::vector<int16_t>> samples(channels);
    // Samples run from -10000 to 9999. Because c is unsigned the whole sum is too, so the
    // subtraction wraps for small values; the cast to int16_t brings it back, and a remainder of 0
    // becomes -10000.
    for (uint32_t c = 0; c < channels; ++c)
        for (std::size_t k = 0; k < frames; ++k)
            samples[c].push_back(static_cast<int16_t>((static_cast<int>(k) * 97 + 3000 * id + 7000 * c) % 20000 - 10000));
    PssAudioLayout layout;
    layout.rate = rate;
    layout.channels = channels;
    layout.interleave = 64;
    return pss_audio_bytes(layout, pss_audio_body(samples, layout.interleave));
}

// Gives a fixed text on success, so that rows which must open and rows which must fail share one
// expected-text column.
std::string movie_open_error(const std::vector<uint8_t>& file, uint8_t preferred = 0) {
    auto m = movie_open(file, preferred);
    return m ? std::string("(opened)") : m.error();
}

// ---- movie_open --------------------------------------------------------------

TEST(MovieOpen, ChoosesTheChannelAndKeepsTheStreamFields) {
    struct Case {
        std::vector<uint8_t> ids;
        uint8_t preferred;
        std::optional<uint8_t> chosen;
    };
    // Each id has its own rate and layout, so the source rate names the stream read.
    const std::map<uint8_t, std::pair<uint32_t, uint32_t>> kinds = {
        {0, {48000, 2}}, {1, {22050, 1}}, {2, {44100, 2}}, {3, {11025, 2}}, {7, {32000, 1}}, {9, {8000, 2}}};
    // The preferred id wins when the file has it, otherwise the lowest id is taken: of 3, 7 and 9,
    // preferring 7 gives 7 and preferring 2 gives 3. With no audio at all there is no channel,
    // which is not an error.
    for (const Case& c : {Case{{1, 2}, 0, 1}, Case{{1, 2}, 2, 2}, Case{{1, 2}, 1, 1}, Case{{}, 0, std::nullopt},
                          Case{{0}, 5, 0}, Case{{3, 7, 9}, 7, 7}, Case{{3, 7, 9}, 2, 3}, Case{{0, 9}, 9, 9}}) {
        std::map<uint8_t, std::vector<uint8_t>> audio;
        for (uint8_t id : c.ids) audio[id] = movie_audio(id, kinds.at(id).first, kinds.at(id).second);
        const std::vector<uint8_t> file = pss_file_bytes(movie_video(), audio, 100);
        auto opened = movie_open(file, c.preferred);
        ASSERT_TRUE(opened.ok()) << opened.error();
        const Movie& m = opened.value();
        const std::string what = fmt::format("ids {} preferred {}", c.ids.size(), c.preferred);
        EXPECT_EQ(m.channels, c.ids) << what;
        EXPECT_EQ(m.channel, c.chosen) << what;
        EXPECT_EQ(m.width, kMovieWidth);
        EXPECT_EQ(m.height, kMovieHeight);
        EXPECT_EQ(m.rate_numerator, 60000u);
        EXPECT_EQ(m.rate_denominator, 1001u);
        EXPECT_EQ(m.packs, qz::formats::split_pss(file).value().packs);
        EXPECT_GT(m.packs, 1u);
        if (!c.chosen) {
            // Without a channel the source rate must be 0 and the track absent, so a caller can
            // tell silence from an empty track.
            EXPECT_EQ(m.source_rate, 0u) << what;
            EXPECT_FALSE(m.audio.has_value()) << what;
            continue;
        }
        const uint32_t rate = kinds.at(*c.chosen).first;
        EXPECT_EQ(m.source_rate, rate) << what;
        // The track is the chosen stream decoded, then resampled to 48000 Hz.
        auto header = qz::formats::read_pss_audio_header(audio.at(*c.chosen));
        ASSERT_TRUE(header.ok());
        const auto decoded = qz::formats::decode_pss_audio(header.value().header, header.value().body);
        ASSERT_TRUE(m.audio.has_value()) << what;
        // The product is formed before the division, so the frame count is rounded down once, at
        // the end.
        EXPECT_EQ(m.audio->size(), decoded.size() * 48000 / rate) << what;
        // This shows that movie_open passes the right stream and rate on; whether resample_samples
        // itself is right is settled by the MovieResample tests.
        EXPECT_EQ(*m.audio, resample_samples(decoded, rate, 48000)) << what;
    }
}

TEST(MovieOpen, FailuresAreTheTextsOfTheFailingStep) {
    const std::vector<uint8_t> video = movie_video();
    // Cut to 12 bytes, too short for a header. It serves both as the chosen stream, where opening
    // must fail, and as an unchosen one, where it must do no harm.
    std::vector<uint8_t> cut_audio = movie_audio(1, 22050, 2);
    cut_audio.resize(12);
    std::vector<uint8_t> bad_layout = movie_audio(1, 22050, 2);
    bad_layout[16] = 3;  // three channels
    SequenceSpec bad_rate;
    bad_rate.frame_rate_code = 0;
    StreamWriter bad_rate_stream;
    // The user data takes a 4-byte start code and 3 bytes, so the sequence header begins at offset
    // 7, the 0x7 in the decoder row's text.
    bad_rate_stream.user_data({1, 2, 3}).sequence_header(bad_rate);
    // A video stream with start codes but no sequence header. Paired with the cut audio it fixes
    // the order of the steps: the audio error must be the one reported.
    StreamWriter no_header;
    no_header.group(true).user_data({4});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint8_t preferred;
        std::string text;
    };
    // The last row shows that damage in a sub-stream that was not chosen does not stop the movie
    // from opening.
    const std::vector<Case> cases = {
        {"container", {0, 0, 2, 0xBA, 9, 9}, 0, "pss: no start code at 0x0 ([00, 00, 02, ba, 09, 09])"},
        {"audio header", pss_file_bytes(video, {{1, cut_audio}}), 0, "pss audio: 12 bytes, no SShd header"},
        {"audio layout", pss_file_bytes(video, {{1, bad_layout}}), 1,
         "pss audio: unsupported layout AudioHeader { kind: 16, rate: 22050, channels: 3, interleave: 64, "
         "loop_start: 0, loop_end: 0, body_bytes: 384 }"},
        {"audio before video", pss_file_bytes(no_header.bytes(), {{1, cut_audio}}), 1,
         "pss audio: 12 bytes, no SShd header"},
        {"no sequence, valid audio", pss_file_bytes(no_header.bytes(), {{1, movie_audio(1, 22050, 2)}}), 1,
         "no sequence header in the video stream"},
        {"no video at all", pss_file_bytes({}, {}), 0, "no sequence header in the video stream"},
        {"decoder", pss_file_bytes(bad_rate_stream.bytes(), {}), 0, "mpeg2 at 0x7: frame_rate_code 0"},
        // 3696 frames (33 whole rows) at 1 Hz would be 3696 s at 48000 Hz; 280
        // frames at 4 Hz make 70 s (3,360,000 frames) and are accepted.
        {"track over an hour", pss_file_bytes(video, {{1, movie_audio(1, 1, 2, 3640)}}), 1,
         "pss audio: 3696 frames at 1 Hz make more than an hour at 48000 Hz"},
        {"track under an hour", pss_file_bytes(video, {{1, movie_audio(1, 4, 2)}}), 1, "(opened)"},
        {"another channel is damaged", pss_file_bytes(video, {{1, movie_audio(1, 22050, 2)}, {2, cut_audio}}), 1,
         "(opened)"},
    };
    for (const Case& c : cases) EXPECT_EQ(movie_open_error(c.file, c.preferred), c.text) << c.name;
}

// ---- next_picture ------------------------------------------------------------

TEST(MoviePictures, InDisplayOrderThenNoneAndTheDecoderErrorsWrapped) {
    auto opened = movie_open(pss_file_bytes(movie_video(), {}), 0);
    ASSERT_TRUE(opened.ok()) << opened.error();
    // Moved out because next_picture changes the movie as it advances; opened must not be read
    // after this.
    Movie m = std::move(opened.value());
    for (uint16_t t = 0; t < 2; ++t) {
        auto p = next_picture(m);
        ASSERT_TRUE(p.ok()) << p.error();
        ASSERT_TRUE(p.value().has_value());
        const Picture& pic = **p.value();
        EXPECT_EQ(pic.temporal_reference, t);
        EXPECT_EQ(pic.width, kMovieWidth);
        EXPECT_EQ(pic.y.at(0), 30 + 50 * t);
    }
    // The end is a lasting state: asking again must give an empty optional each time, not an error
    // or a repeated picture.
    for (int again = 0; again < 2; ++again) {
        auto end = next_picture(m);
        ASSERT_TRUE(end.ok());
        EXPECT_FALSE(end.value().has_value());
    }
    // A picture of coding type 0 after the sequence: the wrapped text, with
    // the position of the picture's start code in the video stream.
    SequenceSpec s;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s);
    // Taken before the picture is written, so it is the offset of that picture's start code.
    const std::size_t at = w.size();
    PictureSpec bad;
    bad.type = 0;
    w.picture(bad, flat_intra_slices(s.width, s.height, [](uint32_t, int) { return 128; }));
    // Opening succeeds although the first picture is bad; the error appears when that picture is
    // asked for.
    auto damaged = movie_open(pss_file_bytes(w.bytes(), {}), 0);
    ASSERT_TRUE(damaged.ok()) << damaged.error();
    auto e = next_picture(damaged.value());
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error(), fmt::format("mpeg2 at {:#x}: picture_coding_type 0", at));
}

// ---- frame_to_rgba -----------------------------------------------------------

std::vector<uint8_t> movie_rgba_model(const Picture& p) {
    // Plain 16.16 fixed-point conversion, one pixel at a time, that the real one must match byte
    // for byte. Planes are read with at(), so a wrong index throws instead of comparing stray
    // bytes.
    std::vector<uint8_t> out;
    out.reserve(std::size_t{p.width} * p.height * 4);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const int32_t Y = p.y.at(y * p.width + x);
            // Each chroma sample covers a 2 x 2 square of luma: pixels (2, 0) and (3, 1) both read
            // chroma sample (1, 0). Subtracting 128 makes neutral chroma zero.
            const int32_t cb = p.cb.at((y / 2) * (p.width / 2) + x / 2) - 128;
            const int32_t cr = p.cr.at((y / 2) * (p.width / 2) + x / 2) - 128;
            // The constant 1188176 is 16 * 76309 - 32768: it takes away luma's black level of 16
            // and adds one half before the shift, so the result is rounded to nearest. With
            // neutral chroma, Y = 16 leaves 32768, which shifts to 0, and Y = 235 gives 255.
            const int32_t a = 76309 * Y;
            for (int32_t v : {(a + 104597 * cr - 1188176) >> 16, (a - 53279 * cr - 25675 * cb - 1188176) >> 16,
                              (a + 132201 * cb - 1188176) >> 16})
                out.push_back(static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v));
            out.push_back(255);
        }
    return out;
}

// A flat picture whose planes fit its size. Width and height must be even, since the halves are
// integer divisions and an odd size would lose a chroma column or row.
Picture movie_picture(uint32_t w, uint32_t h, uint8_t y, uint8_t cb, uint8_t cr) {
    Picture p;
    p.width = w;
    p.height = h;
    p.y.assign(std::size_t{w} * h, y);
    p.cb.assign(std::size_t{w / 2} * (h / 2), cb);
    p.cr.assign(std::size_t{w / 2} * (h / 2), cr);
    return p;
}

TEST(MovieRgba, FlatColoursAndThePlainModelOverRandomPictures) {
    struct Case {
        uint8_t y, cb, cr;
        std::array<uint8_t, 3> rgb;
    };
    // Expected values include sums that clamp at either end. For Y, Cb and Cr all 0, green is
    // (53279 * 128 + 25675 * 128 - 1188176) >> 16 = 136, while red and blue are negative and
    // become 0.
    for (const Case& c : {Case{16, 128, 128, {0, 0, 0}}, Case{235, 128, 128, {255, 255, 255}},
                          Case{0, 0, 0, {0, 136, 0}}, Case{255, 255, 255, {255, 125, 255}},
                          Case{128, 0, 255, {255, 77, 0}}, Case{81, 90, 240, {254, 0, 0}},
                          Case{145, 54, 34, {0, 255, 1}}, Case{41, 240, 110, {0, 0, 255}}}) {
        // Starts with the wrong size and nonzero contents, so the conversion has to resize it to 4
        // * 2 * 4 = 32 bytes and overwrite the old ones.
        std::vector<uint8_t> out(7, 9);
        frame_to_rgba(movie_picture(4, 2, c.y, c.cb, c.cr), out);
        ASSERT_EQ(out.size(), 32u);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(out[4 * k], c.rgb[0]) << int{c.y} << " " << int{c.cb} << " " << int{c.cr};
            EXPECT_EQ(out[4 * k + 1], c.rgb[1]) << int{c.y} << " " << int{c.cb} << " " << int{c.cr};
            EXPECT_EQ(out[4 * k + 2], c.rgb[2]) << int{c.y} << " " << int{c.cb} << " " << int{c.cr};
            EXPECT_EQ(out[4 * k + 3], 255);
        }
    }
    std::mt19937 rng(73);
    std::vector<uint8_t> out(100000, 7);  // shrinks and grows to each picture
    for (int n = 0; n < 60; ++n) {
        // Even sizes from 2 x 2 to 80 x 48, so widths that are no multiple of a larger block are
        // met as well.
        const uint32_t w = 2 * (1 + rng() % 40), h = 2 * (1 + rng() % 24);
        Picture p = movie_picture(w, h, 0, 0, 0);
        for (auto* plane : {&p.y, &p.cb, &p.cr})
            for (uint8_t& v : *plane) v = static_cast<uint8_t>(rng());
        frame_to_rgba(p, out);
        ASSERT_EQ(out, movie_rgba_model(p)) << w << "x" << h;
    }
}

// Every (Y, Cb, Cr) triple once: chroma sample (cx, cy) of a 4096 x 4096
// picture holds Cb = cx mod 256, Cr = cy mod 256, and its four luma samples
// four of the 256 values of Y, so each rounding edge of each sum is met.
TEST(MovieRgba, EveryColourMatchesThePlainModel) {
    Picture p = movie_picture(4096, 4096, 0, 0, 0);
    for (uint32_t cy = 0; cy < 2048; ++cy)
        for (uint32_t cx = 0; cx < 2048; ++cx) {
            p.cb[cy * 2048 + cx] = static_cast<uint8_t>(cx % 256);
            p.cr[cy * 2048 + cx] = static_cast<uint8_t>(cy % 256);
            // Numbers the 8 x 8 tiles of 256 x 256 chroma samples from 0 to 63. Each tile holds
            // every Cb and Cr pair once and supplies four luma values: tile 0 has 0 to 3, tile 63
            // has 252 to 255.
            const uint32_t q = cx / 256 + 8 * (cy / 256);
            for (uint32_t l = 0; l < 2; ++l)
                for (uint32_t k = 0; k < 2; ++k)
                    p.y[(2 * cy + l) * 4096 + 2 * cx + k] = static_cast<uint8_t>(4 * q + 2 * l + k);
        }
    std::vector<uint8_t> out;
    frame_to_rgba(p, out);
    // Compared as a bool because each vector holds 67,108,864 bytes, which EXPECT_EQ-style output
    // would try to print on a mismatch.
    ASSERT_TRUE(out == movie_rgba_model(p));
}

// A 4 x 4 picture needs 16 luma and 4 + 4 chroma bytes; dropping one Cr byte must stop the process
// before any plane is read out of range.
TEST(MovieRgbaDeathTest, PlanesThatDoNotFitThePictureStop) {
    Picture p = movie_picture(4, 4, 16, 128, 128);
    p.cr.pop_back();
    std::vector<uint8_t> out;
    EXPECT_DEATH(frame_to_rgba(p, out), "frame_to_rgba: planes of 16, 4 and 3 bytes for a 4×4 picture");
}

// ---- resample_samples --------------------------------------------------------

std::vector<StereoFrame> movie_resample_model(const std::vector<StereoFrame>& in, uint32_t from, uint32_t to) {
    // The empty check comes before the division, so empty input is accepted even with a source
    // rate of 0.
    if (in.empty()) return {};
    if (from == to) return in;
    const uint64_t n = uint64_t{in.size()} * to / from;
    std::vector<StereoFrame> out;
    for (uint64_t j = 0; j < n; ++j) {
        // Positions are counted in units of 1/to of a source frame, so no rounding error builds
        // up. From 22050 to 48000, output 3 has p = 66150, hence source frame 1 and a fraction of
        // 18150 / 48000.
        const uint64_t p = j * from, i = p / to, f = p % to;
        // Since j is below n, i always stays inside the input; i + 1 may not, so the last frame is
        // repeated there.
        const StereoFrame a = in.at(i), b = in.at(std::min<uint64_t>(i + 1, in.size() - 1));
        auto lerp = [&](int64_t x, int64_t y) {
            // The casts keep the arithmetic signed, as a falling slope times an unsigned fraction
            // would wrap. Division truncates toward zero: halfway from 5 to 2 is 5 + (-3 / 2) = 4.
            return static_cast<int16_t>(x + static_cast<int64_t>(f) * (y - x) / static_cast<int64_t>(to));
        };
        out.push_back({lerp(a.left, b.left), lerp(a.right, b.right)});
    }
    return out;
}

TEST(MovieResample, EdgesOfTheRates) {
    EXPECT_TRUE(resample_samples({}, 22050, 48000).empty());
    // A source rate of 0 is tolerated when there is nothing to convert; with even one frame it
    // stops the process, as the death test shows.
    EXPECT_TRUE(resample_samples({}, 0, 48000).empty());
    const std::vector<StereoFrame> three = {{1, -1}, {-32768, 32767}, {5, 6}};
    EXPECT_EQ(resample_samples(three, 44100, 44100), three);
    EXPECT_EQ(resample_samples(three, 48000, 1000), std::vector<StereoFrame>{}) << "3 x 1000 / 48000 = 0 frames";
    // 28 mono frames at 22050 Hz: 60 frames at 48000 Hz, both sides alike.
    std::vector<StereoFrame> mono;
    for (int k = 0; k < 28; ++k) mono.push_back({static_cast<int16_t>(1000 * k - 9000), static_cast<int16_t>(1000 * k - 9000)});
    const auto up = resample_samples(mono, 22050, 48000);
    ASSERT_EQ(up.size(), 60u);
    for (const StereoFrame& f : up) EXPECT_EQ(f.left, f.right);
    EXPECT_EQ(up, movie_resample_model(mono, 22050, 48000));
    // Frame 1 sits at 22050 / 48000 of the way from frame 0 to 1: -9000 + 459 (truncated).
    EXPECT_EQ(up[1].left, -9000 + 22050 * 1000 / 48000);
    // Past the last source frame the last one is held (b = frame count - 1).
    EXPECT_EQ(up.back().left, 18000);
    // Halving the rate takes every other frame.
    const auto down = resample_samples(mono, 48000, 24000);
    ASSERT_EQ(down.size(), 14u);
    for (std::size_t j = 0; j < down.size(); ++j) EXPECT_EQ(down[j], mono[2 * j]);
}

TEST(MovieResample, MatchesThePlainModelOverRandomInputs) {
    std::mt19937 rng(2026);
    const std::array<uint32_t, 9> rates = {1, 8000, 11025, 22050, 32000, 44100, 48000, 96000, 192000};
    for (int n = 0; n < 400; ++n) {
        std::vector<StereoFrame> in(1 + rng() % 700);
        for (StereoFrame& f : in) {
            // About a quarter of the left samples sit at a limit of int16_t. Neighbours at
            // opposite limits differ by 65535, and that times a fraction near 192000 needs more
            // than 32 bits.
            const bool extreme = rng() % 4 == 0;
            f.left = static_cast<int16_t>(extreme ? (rng() % 2 ? 32767 : -32768) : static_cast<int>(rng() % 65536) - 32768);
            f.right = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768);
        }
        uint32_t from = 0, to = 0;
        // Draws again until the output is small enough: 700 frames from 1 Hz to 48000 Hz would
        // make 33,600,000. Neither way of choosing from can give 0, so the division in the
        // condition is defined.
        do {  // at most 100,000 frames out
            from = n % 3 == 0 ? 1 + rng() % 250000 : rates[rng() % rates.size()];
            to = n % 2 == 0 ? 48000 : (n % 5 == 0 ? 1 + rng() % 250000 : rates[rng() % rates.size()]);
        } while (uint64_t{in.size()} * to / from > 100000);
        ASSERT_EQ(resample_samples(in, from, to), movie_resample_model(in, from, to))
            << in.size() << " frames " << from << " -> " << to;
    }
}

TEST(MovieResampleDeathTest, ARateOfZeroToConvertFromStops) {
    const std::vector<StereoFrame> one = {{1, 2}};
    EXPECT_DEATH((void)resample_samples(one, 0, 48000), "resample_samples: 1 frames from a rate of 0");
}

}  // namespace
