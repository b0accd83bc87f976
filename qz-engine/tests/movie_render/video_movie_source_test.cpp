// The movie object behind the plug-in's MovieSource: a small movie file made
// with the container and video writers, opened and read to its end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qz-engine/src/movie_render/video_movie_source.hpp"
#include "qz-formats/tests/support/pss_writers.hpp"
#include "qz-video/src/movie.hpp"
#include "qz-video/tests/support/mpeg2_writer.hpp"

namespace qz::engine::movie_render {
namespace {

namespace ft = qz::formats::testing;
namespace vt = qz::video::test;

// In macroblocks of 16 by 16 the picture is 2 by 2, numbered 0 to 3 row by row, so a stream can
// have at most four pictures that each still have a white macroblock of their own.
constexpr uint32_t kSourceW = 32, kSourceH = 32;

// Luma 16 (black) or 235 (white) per macroblock, grey chroma: picture k has
// its macroblock k white, the rest black.
std::vector<uint8_t> source_test_stream(uint32_t pictures, bool bad_last_slice) {
    vt::SequenceSpec seq;
    seq.width = kSourceW;
    seq.height = kSourceH;
    seq.frame_rate_code = 4;
    vt::StreamWriter w;
    for (uint32_t k = 0; k < pictures; ++k) {
        vt::PictureSpec pic;
        pic.temporal_reference = k;
        // Blocks 0 to 3 of a macroblock are its luma and the rest its chroma. The value 128 keeps
        // chroma neutral, so the decoded colours are pure black and white.
        std::vector<vt::SliceSpec> slices = vt::flat_intra_slices(
            kSourceW, kSourceH, [&](uint32_t mb, int block) { return block < 4 ? (mb == k ? 235 : 16) : 128; });
        // The picture is only two macroblock rows high, so row 9 lies well below it. The pictures
        // before the last stay well formed.
        if (bad_last_slice && k + 1 == pictures) slices.back().row = 9;
        w.picture(pic, slices);
    }
    w.sequence_end();
    return vt::with_sequence(seq, w.bytes());
}

// Every listed channel carries the same bytes, so which one was opened shows in the opening's
// channel number, not in the samples. An empty list gives a file with video only.
std::vector<uint8_t> source_test_file(const std::vector<uint8_t>& video, std::vector<uint8_t> channels) {
    std::vector<int16_t> tone(28 * 16);
    // A sawtooth that climbs from -7000 to 6500 in 28 steps and starts again, 16 times over,
    // within the range of int16_t.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(int(i % 28) * 500 - 7000);
    ft::PssAudioLayout layout;
    const std::vector<uint8_t> body = ft::pss_audio_body({tone, tone}, layout.interleave);
    std::map<uint8_t, std::vector<uint8_t>> audio;
    for (uint8_t c : channels) audio[c] = ft::pss_audio_bytes(layout, body, -1);
    return ft::pss_file_bytes(video, audio, 200);
}

TEST(MovieVideoSource, OpensWithTheObjectsFiguresAndGivesThePicturesInOrderThenTheEnd) {
    const std::vector<uint8_t> file = source_test_file(source_test_stream(3, false), {2, 5});
    // The same bytes opened directly give the reference for the pack count and the audio. It is a
    // separate object, so taking the track from the source's movie leaves this one's audio in
    // place.
    auto direct = video::movie_open(file, 5);
    ASSERT_TRUE(direct.ok()) << direct.error();

    VideoMovieSource source;
    MovieOpenResult opened = source.open(file, 5);
    // Index 0 holds the open movie and index 1 the error text. The message after << is evaluated
    // only when the assertion fails, so std::get<1> does not throw on success.
    ASSERT_EQ(opened.index(), 0u) << std::get<1>(opened);
    // The reference points at what the result holds, so opened has to outlive every use of movie.
    OpenMovie& movie = *std::get<0>(opened);
    const MovieOpening& o = movie.opening();
    EXPECT_EQ(o.width, kSourceW);
    EXPECT_EQ(o.height, kSourceH);
    EXPECT_EQ(o.rate_numerator, 30000u);
    EXPECT_EQ(o.rate_denominator, 1001u);
    EXPECT_EQ(o.channels, (std::vector<uint8_t>{2, 5}));
    EXPECT_EQ(o.channel, std::optional<uint8_t>(5));
    EXPECT_EQ(o.source_rate, 22050u);
    EXPECT_EQ(o.packs, direct->packs);
    EXPECT_GT(o.packs, 1u);

    std::optional<std::vector<MovieFrameSample>> track = movie.take_audio();
    ASSERT_TRUE(track.has_value());
    ASSERT_TRUE(direct->audio.has_value());
    ASSERT_EQ(track->size(), direct->audio->size());
    ASSERT_FALSE(track->empty());
    for (size_t i = 0; i < track->size(); ++i) {
        EXPECT_EQ((*track)[i].left, (*direct->audio)[i].left) << i;
        EXPECT_EQ((*track)[i].right, (*direct->audio)[i].right) << i;
    }
    EXPECT_FALSE(movie.take_audio().has_value()) << "the track is moved out once";

    std::vector<uint8_t> rgba;
    for (uint32_t k = 0; k < 3; ++k) {
        const MoviePictureStep step = movie.next_rgba(rgba);
        ASSERT_EQ(step.kind, MoviePictureStep::Kind::Picture) << k << step.error;
        ASSERT_EQ(rgba.size(), size_t{kSourceW} * kSourceH * 4) << k;
        // Steps of 5 and 3 reach all four macroblocks without checking every pixel. For example x
        // = 18, y = 20 gives mb = 1 * 2 + 1 = 3, which is black in all three pictures.
        for (uint32_t y = 0; y < kSourceH; y += 5)
            for (uint32_t x = 0; x < kSourceW; x += 3) {
                const uint32_t mb = (y / 16) * (kSourceW / 16) + x / 16;
                // Video-range luma 235 and 16 must come out stretched to full-range 255 and 0.
                const uint8_t want = mb == k ? 255 : 0;
                const size_t at = (size_t{y} * kSourceW + x) * 4;
                ASSERT_EQ(rgba[at], want) << k << " " << x << "," << y;
                ASSERT_EQ(rgba[at + 1], want) << k << " " << x << "," << y;
                ASSERT_EQ(rgba[at + 2], want) << k << " " << x << "," << y;
                ASSERT_EQ(rgba[at + 3], 255) << k << " " << x << "," << y;
            }
    }
    EXPECT_EQ(movie.next_rgba(rgba).kind, MoviePictureStep::Kind::End);
}

TEST(MovieVideoSource, WithoutAudioTheTrackIsNone) {
    VideoMovieSource source;
    MovieOpenResult opened = source.open(source_test_file(source_test_stream(1, false), {}), 0);
    ASSERT_EQ(opened.index(), 0u) << std::get<1>(opened);
    OpenMovie& movie = *std::get<0>(opened);
    // Channel 0 was asked for, yet the opening reports no channel rather than echoing the request.
    EXPECT_EQ(movie.opening().channel, std::nullopt);
    EXPECT_EQ(movie.opening().source_rate, 0u);
    EXPECT_FALSE(movie.take_audio().has_value());
}

TEST(MovieVideoSource, ErrorsAreTheMovieObjectsTexts) {
    VideoMovieSource source;
    // Opening: a file that is no container.
    const std::vector<uint8_t> junk(64, 0x5a);
    auto direct = video::movie_open(junk, 0);
    ASSERT_FALSE(direct.ok());
    MovieOpenResult opened = source.open(junk, 0);
    ASSERT_EQ(opened.index(), 1u);
    EXPECT_EQ(std::get<1>(opened), direct.error());
    EXPECT_FALSE(std::get<1>(opened).empty());

    // Decoding: the second picture's slice lies below the picture.
    const std::vector<uint8_t> file = source_test_file(source_test_stream(2, true), {0});
    auto reference = video::movie_open(file, 0);
    ASSERT_TRUE(reference.ok()) << reference.error();
    std::string want;
    // Four steps are more than the two pictures need, and the bound keeps the loop finite if no
    // error ever comes.
    for (int i = 0; i < 4 && want.empty(); ++i) {
        auto step = video::next_picture(*reference);
        if (!step.ok()) want = step.error();
    }
    // Pins the reason for the failure, so that two equal but unrelated errors cannot satisfy the
    // comparison at the end.
    ASSERT_NE(want.find("outside the picture"), std::string::npos) << want;
    MovieOpenResult bad = source.open(file, 0);
    ASSERT_EQ(bad.index(), 0u) << std::get<1>(bad);
    std::vector<uint8_t> rgba;
    MoviePictureStep step;
    for (int i = 0; i < 4; ++i) {
        step = bad.index() == 0 ? std::get<0>(bad)->next_rgba(rgba) : MoviePictureStep{};
        // Stops at the first step that is not a picture, so step still holds that result for the
        // checks below. An End here would fail them just as a missing error would.
        if (step.kind != MoviePictureStep::Kind::Picture) break;
    }
    EXPECT_EQ(step.kind, MoviePictureStep::Kind::Failed);
    EXPECT_EQ(step.error, want);
}

}  // namespace
}  // namespace qz::engine::movie_render
