// Our decoder against an outside decoder's pictures: small streams written
// by a general-purpose encoder, and that tool's own decoded planes (the
// README beside the fixtures gives the command lines). The inverse
// transforms differ by design, so samples may differ by a little.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "qz-video/src/mpeg2.hpp"
#include "qz_build_paths.hpp"

namespace {

using namespace qz::video;

// Reads a whole fixture unformatted, so bytes that look like white space are kept. ASSERT macros
// cannot be used in a function that returns a value, so a file that does not open records a
// failure and gives an empty vector.
std::vector<uint8_t> ffmpeg_fixture_bytes(const std::string &name) {
  const std::filesystem::path p = std::filesystem::path(QZ_SOURCE_DIR) /
                                  "qz-video/tests/fixtures/ffmpeg" / name;
  std::ifstream in(p, std::ios::binary);
  EXPECT_TRUE(in.good()) << p;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name is both the stem of the two fixture files and the test's suffix, so it must keep to
// characters that gtest accepts in names.
struct FfmpegCase {
  const char *name;
  uint32_t width, height;
  std::size_t pictures;
};

class VideoAgainstFfmpeg : public ::testing::TestWithParam<FfmpegCase> {};

TEST_P(VideoAgainstFfmpeg, PicturesInDisplayOrderWithinTwoAndAbove48Db) {
  const FfmpegCase &c = GetParam();
  const auto stream = ffmpeg_fixture_bytes(std::string(c.name) + ".m2v");
  const auto planes = ffmpeg_fixture_bytes(std::string(c.name) + ".yuv");
  const std::size_t luma = std::size_t{c.width} * c.height;
  // One full luma plane and two quarter-size chroma planes: 64 x 48 gives 3072 + 2 * 768 = 4608
  // bytes.
  const std::size_t frame = luma + 2 * (luma / 4);
  ASSERT_EQ(planes.size(), frame * c.pictures);

  Mpeg2Decoder d =
      decoder_new(std::make_shared<const std::vector<uint8_t>>(stream));
  std::vector<PictureRef> got;
  // Allows one call more than the expected pictures, to see the end. A decoder that gives too many
  // also stops here and then fails the count check.
  for (std::size_t guard = 0; guard <= c.pictures; ++guard) {
    auto r = next_picture(d);
    ASSERT_TRUE(r) << r.error();
    if (!r.value())
      break;
    got.push_back(*r.value());
  }
  ASSERT_EQ(got.size(), c.pictures);

  for (std::size_t i = 0; i < got.size(); ++i) {
    const Picture &p = *got[i];
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    // Walks the reference planes in file order, Y, Cb, Cr, moving on by one plane at the end of
    // each pass.
    const uint8_t *want = planes.data() + i * frame;
    const std::vector<uint8_t> *ours[3] = {&p.y, &p.cb, &p.cr};
    const std::size_t sizes[3] = {luma, luma / 4, luma / 4};
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(ours[k]->size(), sizes[k]);
      int worst = 0;
      double squared = 0;
      for (std::size_t s = 0; s < sizes[k]; ++s) {
        const int diff = int{(*ours[k])[s]} - int{want[s]};
        worst = std::max(worst, std::abs(diff));
        squared += double(diff) * diff;
      }
      const double mse = squared / double(sizes[k]);
      const double psnr = mse == 0 ? 1e9 : 10 * std::log10(255.0 * 255.0 / mse);
      EXPECT_LE(worst, 2) << c.name << " picture " << i << " plane " << k;
      // The tighter of the two limits: 48 dB needs a mean squared error of about 1.03 or less. A
      // plane off by 1 everywhere passes with 48.13 dB; off by 2 everywhere it meets the sample
      // limit but gives 42.1 dB and fails.
      EXPECT_GE(psnr, 48.0) << c.name << " picture " << i << " plane " << k;
      want += sizes[k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, VideoAgainstFfmpeg,
                         ::testing::Values(FfmpegCase{"intra", 64, 48, 6},
                                           FfmpegCase{"ipb", 64, 48, 10},
                                           FfmpegCase{"interlaced", 96, 64, 10},
                                           FfmpegCase{"altscan", 64, 64, 8}),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

} // namespace
