/*
 * Runs load_kep2_front_end on a synthetic data folder built afresh for each test, and checks both
 * what it returns and the exact text of its failures. A good load is followed from the folder
 * through the plug-in's take_data to the decoded textures, strings and log line; the failure cases
 * then damage one thing at a time in an intact folder. The loader also reads QZ_PLAY_SCRIPT, so
 * tests that call it set or clear that variable first.
 */
#include "qz-engine/src/kep2/front_end_load.hpp"

#include <gtest/gtest.h>

#include "qz_build_paths.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/kep2_writers.hpp"

namespace qz::engine::kep2 {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;

// Naming the folder after the running test keeps tests apart, so this must be called inside a test
// body: outside one, current_test_info() is null. Old contents are removed, so nothing from an
// earlier run can satisfy a load.
fs::path load_test_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(QZ_TEST_TMP) / "kep2_front_end_load" / info->name();
    fs::remove_all(dir);
    return dir;
}

// Success becomes the text "loaded", which lets one string comparison cover good and bad loads
// alike. A failure joins its chain with " | ", outermost context first.
std::string load_error_text(const Res<FrontEndPlugin>& r) {
    if (r.ok()) return "loaded";
    std::string out;
    for (const auto& m : r.error().chain()) out += (out.empty() ? "" : " | ") + m;
    return out;
}

TEST(Kep2FrontEndLoad, LoadsTheFixture) {
    const ScopedEnv env{{"QZ_PLAY_SCRIPT", std::nullopt}};
    const fs::path dir = load_test_dir();
    test_support::write_kep2_front_end_files(dir);
    auto plugin = load_kep2_front_end(dir);
    ASSERT_TRUE(plugin.ok()) << load_error_text(plugin);
    EXPECT_FALSE(plugin->script.has_value());
    auto data = plugin->take_data();
    ASSERT_TRUE(data.has_value());
    EXPECT_FALSE(plugin->take_data().has_value()) << "taken once";
    EXPECT_EQ(data->data_folder, dir);
    ASSERT_EQ(data->menu_rows.size(), 3u);
    EXPECT_EQ(data->menu_rows[0].kind, 4u);
    EXPECT_EQ(data->menu_rows[2].scale, 0.8f);
    EXPECT_EQ(data->strings.size(), 4u);
    EXPECT_EQ(data->gui_sprites.size(), 2u);
    // The font tables hold four bytes per character, indexed by character code. For 'A' (65) the
    // first byte is (65 % 16) * 16 = 16.
    EXPECT_EQ(data->font_a[4 * 'A' + 3], 12);
    EXPECT_EQ(data->font_b[4 * 'A'], ('A' % 16) * 16);
    ASSERT_EQ(data->textures.size(), 8u);
    for (size_t t = 0; t < 3; ++t) EXPECT_EQ(data->textures[t].width, 256u);
    for (size_t t = 3; t < 8; ++t) {
        const auto& tex = data->textures[t];
        // Checked before the alpha loop, because an empty or short rgba would let that loop pass
        // without looking at every pixel.
        ASSERT_EQ(tex.rgba.size(), size_t{tex.width} * tex.height * 4) << t;
        for (size_t i = 3; i < tex.rgba.size(); i += 4) ASSERT_EQ(tex.rgba[i], 128) << t;  // 255 stored in the logos
    }
    EXPECT_EQ(data->textures[3].width, 512u);
    EXPECT_EQ(data->textures[7].width, 512u);
    EXPECT_EQ(data->textures[7].height, 416u);
    EXPECT_EQ(data->textures[7].rgba[0], 0);
    EXPECT_EQ(data->movie_directory.size(), 64u);
    // The fixture's movie archives exist but are empty; a size of zero is accepted, while an
    // absent archive fails the load.
    EXPECT_EQ(data->movie_archive_sizes, (std::vector<uint64_t>{0, 0, 0}));
    EXPECT_EQ(front_end_loaded_line(*data),
              "kep2: front end loaded: 4 strings, 2 GUI sprites, main menu [\"New Game\", \"Load Game\", \"Options\"]\n");
}

TEST(Kep2FrontEndLoad, LabelsInTheLogLine) {
    game2::Kep2FrontEndData data;
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is a plain "(" and cannot continue it. Only
    // the 0xC3 is replaced by U+FFFD in the log line, and "(x" survives.
    data.strings = {{1, "a\"b\\c"}, {2, std::string("\xC3\x28x", 3)}, {3, ""}};
    // The second number is the string's id. Id 99 is not in the table and prints as "", just like
    // id 3, whose text is empty.
    data.menu_rows = {{1, 1, 0, 0}, {1, 2, 0, 0}, {1, 3, 0, 0}, {1, 99, 0, 0}};
    EXPECT_EQ(front_end_loaded_line(data),
              "kep2: front end loaded: 3 strings, 0 GUI sprites, main menu [\"a\\\"b\\\\c\", \"\xEF\xBF\xBD(x\", \"\", \"\"]\n");
    EXPECT_EQ(data.strings[2], std::string("\xC3\x28x", 3)) << "the stored text keeps its bytes";
}

TEST(Kep2FrontEndLoad, Failures) {
    const ScopedEnv env{{"QZ_PLAY_SCRIPT", std::nullopt}};
    const fs::path dir = load_test_dir();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        std::string error;  // the chain, outermost first; {} for the folder
    };
    auto drop = [](const char* name) { return [name](const fs::path& d) { fs::remove(d / name); }; };
    // Rewrites the header so that the last misc range starts at sector 1 and ends at the file's
    // end plus extra sectors. With an 8192-byte MISC.WAD the count is 4 - 1 = 3, ending at byte
    // 8192; one extra sector would end at 10240.
    auto misc_count = [](uint32_t extra) {
        return [extra](const fs::path& d) {
            const auto files = formats::testing::kep2_front_end_files();
            const auto misc_size = fs::file_size(d / "G/MISC.WAD");
            formats::testing::Kep2HdrSpec spec;
            spec.misc = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, uint32_t(misc_size / 2048) - 1 + extra}};
            spec.gui = {1, uint32_t(fs::file_size(d / "G/HUD.WAD") / 2048) - 1};
            test_support::put_file(d / "QZ2.HDR", formats::testing::kep2_hdr_bytes(spec));
        };
    };
    const Case cases[] = {
        {"sector range ends at the file's end", misc_count(0), "loaded"},
        {"one sector more", misc_count(1), "MISC.WAD: the front end's part is past the file"},
        {"no header", drop("QZ2.HDR"), "reading {}/QZ2.HDR | No such file or directory"},
        {"damaged header",
         [](const fs::path& d) { test_support::put_file(d / "QZ2.HDR", std::vector<uint8_t>(64, 0x2b)); },
         "QZ2.HDR | QZ2.HDR: global header 0 at 0x0 has size 0x2b2b2b2b"},
        {"no MISC.WAD", drop("G/MISC.WAD"), "reading {}/G/MISC.WAD | No such file or directory"},
        {"no boot executable", drop("SCUS_020.02"), "reading {}/SCUS_020.02 | No such file or directory"},
        {"no first movie archive", drop("G/MPEG.WAD"), "G/MPEG.WAD in {} | No such file or directory"},
        {"no last movie archive", drop("G/MPEG2.WAD"), "G/MPEG2.WAD in {} | No such file or directory"},
    };
    for (const auto& c : cases) {
        // Damage stays on disk, so the folder is rebuilt for every case.
        fs::remove_all(dir);
        test_support::write_kep2_front_end_files(dir);
        c.damage(dir);
        std::string want = c.error;
        // Each search restarts at the front of the string, so the loop ends only if the folder's
        // path contains no "{}" itself.
        for (size_t at; (at = want.find("{}")) != std::string::npos;) want.replace(at, 2, dir.string());
        EXPECT_EQ(load_error_text(load_kep2_front_end(dir)), want) << c.what;
    }
    // The palette textures must be three.
    for (const uint32_t count : {2u, 4u}) {
        fs::remove_all(dir);
        test_support::write_kep2_front_end_files(dir, true, count);
        EXPECT_EQ(load_error_text(load_kep2_front_end(dir)),
                  fmt::format("the front end has {} textures, 3 expected", count));
    }
}

TEST(Kep2FrontEndLoad, PadScript) {
    const fs::path dir = load_test_dir();
    // Passing false leaves out the movie archives, so a load with a valid script still fails, at
    // the first archive.
    test_support::write_kep2_front_end_files(dir, false);
    {
        const ScopedEnv env{{"QZ_PLAY_SCRIPT", "0-5:press cross"}};
        const auto r = load_kep2_front_end(dir);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(load_error_text(r).find("G/MPEG.WAD in "), std::string::npos) << "the script parsed first";
    }
    test_support::write_kep2_front_end_files(dir);
    {
        const ScopedEnv env{{"QZ_PLAY_SCRIPT", "0-5:press cross"}};
        auto r = load_kep2_front_end(dir);
        ASSERT_TRUE(r.ok()) << load_error_text(r);
        ASSERT_TRUE(r->script.has_value());
        // A range of ticks is one script entry: "0-5" does not expand into six.
        EXPECT_EQ(r->script->size(), 1u);
    }
    {
        const ScopedEnv env{{"QZ_PLAY_SCRIPT", "0-5:press nosuchbutton"}};
        const auto r = load_kep2_front_end(dir);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().chain().size(), 1u) << "the parser's text alone: " << load_error_text(r);
    }
}

}  // namespace
}  // namespace qz::engine::kep2
