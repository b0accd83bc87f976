/*
 * Checks writing and reading PNG files on a real folder. One test writes a small picture, has the
 * external pngcheck program judge it and reads it back; the other makes writes fail and looks at
 * the message and at what is left on disk. Both start from an emptied folder of their own, so
 * counting its entries is meaningful.
 */
#include "qz_build_paths.hpp"
#include "platform/src/png_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qz::platform {
namespace {

namespace fs = std::filesystem;

// Deletes whatever an earlier run left under this name, so each test needs a name of its own.
fs::path fresh(const std::string& name) {
    const fs::path d = fs::path(QZ_TEST_TMP) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

TEST(PngFile, WritesAPictureThatPngcheckAcceptsAndReadsBack) {
    const fs::path dir = fresh("png-write");
    const fs::path file = dir / "p.png";
    // 3 x 2 pixels of 3 bytes make 18 values, in two rows of 9.
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252, 0, 0, 0, 255, 255, 255};
    ASSERT_TRUE(write_png_rgb8(file, 3, 2, rgb).ok());
    // Needs pngcheck on the PATH; a shell that cannot find it returns nonzero too.
    EXPECT_EQ(std::system(("pngcheck -q " + file.string() + " >/dev/null").c_str()), 0);
    auto back = read_png(file);
    ASSERT_TRUE(back.ok()) << back.error().debug();
    EXPECT_EQ(back.value().width, 3u);
    EXPECT_EQ(back.value().height, 2u);
    EXPECT_EQ(back.value().channels, 3u);
    EXPECT_EQ(back.value().pixels, rgb);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(PngFile, FailuresNameTheFileAndLeaveNothing) {
    const fs::path dir = fresh("png-fail");
    const std::vector<uint8_t> rgb(12, 7);
    struct Case {
        const char* what;
        fs::path path;
        uint32_t w, h;
        size_t bytes;
        const char* message_part;
    };
    // Twelve bytes fit 2 x 2 x 3, so the first case fails only for its folder; 3 x 2 would need
    // 18.
    for (const Case& c : std::vector<Case>{
             {"missing folder", dir / "nope" / "p.png", 2, 2, 12, "nope/p.png"},
             {"wrong byte count", dir / "p.png", 3, 2, 12, "12 bytes given for a 3x2"},
             {"empty picture", dir / "p.png", 0, 2, 0, "0x2"},
         }) {
        auto r = write_png_rgb8(c.path, c.w, c.h, std::span(rgb.data(), c.bytes));
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_NE(r.error().alternate().find(c.message_part), std::string::npos) << r.error().alternate();
    }
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_FALSE(read_png(dir / "absent.png").ok());
}

}  // namespace
}  // namespace qz::platform
