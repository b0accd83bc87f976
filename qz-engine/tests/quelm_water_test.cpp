// The real program on a synthetic level whose overlay is the water
// modules' program: the level load reads its water through the overlay
// readers, the level start sums it up in its one line, and with no
// gameplay running the engine's own ripple simulation drives the patches
// and the statistics line comes every 60 frames. QZ_WATER=0 turns it all off.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

std::vector<std::string> quelm_water_lines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = out.find(prefix, at)) != std::string::npos) {
        const size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? out.size() : end;
    }
    return lines;
}

// Level 1: the water program's overlay, the FX texture banks, the
// ripple-zone moby (class 751, its private variables naming the zones'
// cuboids) and a moby of the first strip list's class (0x11), two cuboids.
SyntheticLevelSpec water_program_level(const std::vector<uint8_t>& overlay) {
    SyntheticLevelSpec spec;
    spec.overlay = overlay;
    spec.particle_banks = true;
    spec.placed_mobys = {{5, 0, 1, 0, 0, 0, -1, -1}, {751, 0, 2, 0, 0, 0, 0, -1}, {0x11, 0, 3, 0, 0, 0, -1, -1}};
    formats::testing::ByteBuilder block;
    for (int32_t v : {3, -1, 0, 1, 2, 4, 5, 99}) block.add_u32(static_cast<uint32_t>(v));
    spec.pvar_blocks = {block.bytes()};
    spec.edit_gameplay = [](formats::testing::GameplayWriter& w) {
        formats::testing::ByteBuilder cuboids;
        cuboids.add_u32(2);
        for (int i = 0; i < 3; ++i) cuboids.add_u32(0);
        for (uint32_t r = 0; r < 2; ++r)
            for (uint32_t k = 0; k < 32; ++k) cuboids.add_u32(std::bit_cast<uint32_t>(float(r * 100 + k)));
        w.set_section("cuboids", cuboids.bytes());
    };
    return spec;
}

struct QuelmWater : ::testing::Test {
    fs::path dir = fresh_dir(std::string("quelm-water-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    ProgramRun run(std::map<std::string, std::string> extra) {
        const auto* program =
            formats::testing::overlay_program("water_level", formats::testing::water_level_layout());
        if (!program) return {};
        write_first_game_folder(data, {{1, water_program_level(program->program.overlay)}});
        std::map<std::string, std::string> env = {
            {"QZ_SETTINGS_FILE", "0"},  {"QZ_LEVEL", "1"},           {"QZ_PLAY_FLY", "1"},
            {"QZ_RESOLUTION", "416p"},  {"QZ_SCREENSHOT_FRAME", "125"}, {"QZ_SCREENSHOT", (dir / "last.png").string()},
        };
        for (auto& [k, v] : extra) env[k] = v;
        return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
    }
};

TEST_F(QuelmWater, TheLevelStartSumsUpTheWaterAndTheStatisticsFollow) {
    const ProgramRun r = run({{"QZ_PLAY", "0"}, {"QZ_WATER_STATS", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto order = quelm_water_lines(r.out, "water: draw order ");
    ASSERT_EQ(order.size(), 1u) << r.out << r.err;
    // The ripple zones' class first, then the strip class 0x11 with its 7
    // strips; all 21 bodies of the modules are active; 7 x 2 strip layers
    // and 21 x 2 patch layers make 56 draws. The managers' words between
    // are the fixture's pattern.
    EXPECT_EQ(order[0].rfind("water: draw order [65535, 17]; strips [(17, 7)]; ripple patches 21 of 21 (module true, "
                             "751 zones Some([[",
                             0),
              0u)
        << order[0];
    EXPECT_TRUE(order[0].ends_with("]], [3, -1, 0, 1, 2, 4, 5]), managers [751]); 56 draws")) << order[0];
    const auto ticks = quelm_water_lines(r.out, "water: tick ");
    ASSERT_EQ(ticks.size(), 2u) << r.out;
    const std::regex shape(R"(water: tick (60|120) active patches [0-9]+ clock [0-9.e+-]+ render buffer [012])");
    for (const std::string& l : ticks) EXPECT_TRUE(std::regex_match(l, shape)) << l;
    EXPECT_EQ(ticks[0].rfind("water: tick 60 ", 0), 0u);
    EXPECT_EQ(ticks[1].rfind("water: tick 120 ", 0), 0u);
}

TEST_F(QuelmWater, WaterOffDrawsNothingOfIt) {
    const ProgramRun r = run({{"QZ_PLAY", "0"}, {"QZ_WATER_STATS", "1"}, {"QZ_WATER", "0"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(quelm_water_lines(r.out, "water: ").empty()) << r.out;
}

// Frame 120 from above the strips (x 80 .. 94, y 60 .. 72 at height 19.5),
// with and without the water: the strips' layers change the middle of the
// picture, and nothing of the water is drawn with QZ_WATER=0.
TEST_F(QuelmWater, TheCaptureAtFrameOneHundredTwentyShowsTheStrips) {
    const auto capture = [&](const std::string& name, const std::string& water) {
        const fs::path shot = dir / name;
        const ProgramRun r = run({{"QZ_PLAY", "0"},
                                  {"QZ_WATER", water},
                                  {"QZ_ASPECT", "4:3"},
                                  {"QZ_CAM", "87,66,34,87,66.01,19.5"},
                                  {"QZ_SCREENSHOT_FRAME", "120"},
                                  {"QZ_SCREENSHOT", shot.string()}});
        EXPECT_EQ(r.status, 0) << r.err;
        auto picture = platform::read_png(shot);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : platform::PngPicture{};
    };
    const platform::PngPicture on = capture("water.png", "1");
    const platform::PngPicture off = capture("no-water.png", "0");
    ASSERT_EQ(on.width, off.width);
    ASSERT_EQ(on.height, off.height);
    ASSERT_GT(on.width, 0u);
    // The pixels of the middle third that the water changed.
    size_t changed = 0, middle = 0;
    const uint32_t c = on.channels;
    for (uint32_t y = on.height / 3; y < 2 * on.height / 3; ++y)
        for (uint32_t x = on.width / 3; x < 2 * on.width / 3; ++x) {
            const size_t at = (size_t(y) * on.width + x) * c;
            ++middle;
            if (!std::equal(on.pixels.begin() + std::ptrdiff_t(at), on.pixels.begin() + std::ptrdiff_t(at + 3),
                            off.pixels.begin() + std::ptrdiff_t(at)))
                ++changed;
        }
    EXPECT_GT(changed, middle / 4) << changed << " of " << middle;
}

// Level 1's fire-field table with the first point of its first quad naming
// point 12 of a table of 12: the quad is dropped with one warning and the
// level plays.
TEST(QuelmWaterBroken, AFireFieldQuadPastElevenIsOneWarningAndTheLevelPlays) {
    constexpr uint32_t table = 0x1FA840, alpha4 = 0x161C98, alpha12 = 0x161CA0;
    formats::world_test::ConsoleMemory m;
    m.section(table, 0x300);
    for (uint32_t a = table; a < table + 0x300; a += 4) m.put_u32(a, a);
    for (uint32_t q = 0; q < 6; ++q)
        for (uint32_t k = 0; k < 4; ++k) m.put_u32(table + 0x1E0 + 16 * q + 4 * k, (q + k) % 12);
    m.put_u32(table + 0x1E0, 12);
    m.section(alpha4 & ~0xFu, 0x20);
    for (uint8_t i = 0; i < 4; ++i) m.put_bytes(alpha4 + i, std::vector<uint8_t>{static_cast<uint8_t>(0x10 + i)});
    for (uint8_t i = 0; i < 12; ++i) m.put_bytes(alpha12 + i, std::vector<uint8_t>{static_cast<uint8_t>(0x40 + i)});
    SyntheticLevelSpec spec;
    spec.overlay = m.overlay();
    const fs::path dir = fresh_dir("quelm-water-ff-quad");
    write_first_game_folder(dir / "data", {{1, spec}});
    const ProgramRun r = run_program(quelm_binary(), {"--data-dir", (dir / "data").string()},
                                     {{"QZ_SETTINGS_FILE", "0"},
                                      {"QZ_LEVEL", "1"},
                                      {"QZ_RESOLUTION", "416p"},
                                      {"QZ_SCREENSHOT_FRAME", "3"},
                                      {"QZ_SCREENSHOT", (dir / "last.png").string()}},
                                     120);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string line = "water: fire-field quad 0 point 0 names point 12 of 12: not drawn\n";
    const size_t at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("water: fire-field", at + line.size()), std::string::npos) << "one warning\n" << r.err;
    EXPECT_TRUE(fs::exists(dir / "last.png"));
}

// Level 0 whose overlay's nanotech glow routine forms 46 data addresses:
// the level loads and plays, and the load says why it has no glow.
TEST(QuelmWaterBroken, FortySixNanotechReferencesAreSaidAndTheLevelPlays) {
    const auto* program = formats::testing::overlay_program("fx_tables_46", formats::testing::fx_tables_layout(46, 7));
    ASSERT_TRUE(program);
    SyntheticLevelSpec spec;
    spec.overlay = program->program.overlay;
    const fs::path dir = fresh_dir("quelm-water-nanotech-46");
    write_first_game_folder(dir / "data", {{0, spec}});
    const ProgramRun r = run_program(quelm_binary(), {"--data-dir", (dir / "data").string()},
                                     {{"QZ_SETTINGS_FILE", "0"},
                                      {"QZ_LEVEL", "0"},
                                      {"QZ_RESOLUTION", "416p"},
                                      {"QZ_SCREENSHOT_FRAME", "3"},
                                      {"QZ_SCREENSHOT", (dir / "last.png").string()}},
                                     120);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("fx: nanotech glow tables: 0x2d9810: 46 data references, expected 47\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(dir / "last.png"));
}

}  // namespace
}  // namespace qz::engine

// The program on a synthetic level 5 whose overlay holds the sea's liquid
// grid (its state record and the grid module's tables at the addresses the
// sea's code forms; level 5 is its own reference): the level load reads the
// grid's animated texture (pictures 3 .. 6, two ticks each) out of the core's
// FX bank and says so when the bank or a picture is missing: without the
// bank "sea: no FX bank: the liquid grids are not drawn", with a picture of
// 64 x 32 "sea: 879 sea: FX frames 3..+4 are not all 64x64: not drawn", with
// every picture 64 x 64 neither.
namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace sea_ft = formats::testing;

constexpr uint32_t kSeaGridTables = 0x1cb380;  // the strip order 256 bytes before, the data 16 after
constexpr uint32_t kSeaGridState = 0x211b20;
constexpr uint16_t kSeaFirstPicture = 3;
constexpr uint8_t kSeaPictures = 4, kSeaTicks = 2;

// The liquid grid: 7 x 7 cells of 2 units at (10, 10), one block, its
// animation from picture 3 over 4 pictures of 2 ticks; and the tables of the
// level's other water, which its own program (the reference) names.
std::vector<sea_ft::OverlaySectionSpec> sea_grid_sections() {
    sea_ft::ByteBuilder tables(256 + 16 + 992);
    sea_ft::ByteBuilder grid(128 + 512);
    grid.put_f32(0, 10.0f).put_f32(4, 10.0f).put_f32(8, 19.0f).put_f32(12, 400.0f);
    grid.put_f32(16, 2.0f).put_f32(20, 2.0f).put_u32(24, 0x00070007);
    grid.put_u32(48, uint32_t{kSeaTicks} << 24);
    grid.put_u32(52, kSeaGridState + 128).put_u32(56, kSeaGridState + 64);
    grid.put_u32(60, kSeaFirstPicture | uint32_t{kSeaPictures} << 16);
    // Level 5's flood water reads its 48 bodies, their masks and word lists
    // wherever its reference puts them (zeros here), and its level words.
    constexpr uint32_t kFloodBodies = 0x1d6880, kFloodWordsEnd = 0x20b440;
    constexpr uint32_t kFloodLevelWords = 0x161d10, kFloodLevelWordsEnd = 0x161d38;
    return {{kSeaGridTables - 256, tables.bytes(), 1},
            {kSeaGridState, grid.bytes(), 1},
            {kFloodBodies, std::vector<uint8_t>(kFloodWordsEnd - kFloodBodies, 0), 1},
            {kFloodLevelWords, std::vector<uint8_t>(kFloodLevelWordsEnd - kFloodLevelWords, 0), 1}};
}

// The FX bank of `sides.size()` pictures (palette then pixels each), or none.
std::function<void(sea_ft::CoreWriter&)> sea_fx_core(std::vector<std::pair<int32_t, int32_t>> sides, bool with_bank) {
    return [sides, with_bank](sea_ft::CoreWriter& core) {
        std::vector<uint8_t> bank;
        core.fx_textures.clear();
        for (size_t n = 0; n < sides.size(); ++n) {
            const auto [w, h] = sides[n];
            const auto palette = static_cast<int32_t>(bank.size());
            bank.resize(bank.size() + 1024, uint8_t(16 * n));
            const auto pixels = static_cast<int32_t>(bank.size());
            bank.resize(bank.size() + size_t(w * h), uint8_t(n));
            formats::Record16 r;
            const int32_t words[4] = {palette, pixels, w, h};
            for (size_t k = 0; k < 4; ++k)
                for (size_t i = 0; i < 4; ++i) r.bytes[4 * k + i] = uint8_t(uint32_t(words[k]) >> (8 * i));
            core.fx_textures.push_back(r);
        }
        if (with_bank) core.set_block(sea_ft::CoreBlockField::FxBank, bank);
    };
}

struct QuelmSea : ::testing::Test {
    fs::path dir = fresh_dir(std::string("quelm-sea-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    ProgramRun run(std::vector<std::pair<int32_t, int32_t>> sides, bool with_bank) {
        SyntheticLevelSpec spec;
        spec.overlay = sea_ft::overlay_file(sea_grid_sections());
        spec.edit_core = sea_fx_core(std::move(sides), with_bank);
        write_first_game_folder(data, {{5, spec}});
        const std::map<std::string, std::string> env = {
            {"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "5"},           {"QZ_PLAY", "0"},
            {"QZ_RESOLUTION", "416p"}, {"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "last.png").string()},
        };
        return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 120);
    }
};

TEST_F(QuelmSea, TheLevelLoadSaysWhyTheLiquidGridIsNotDrawn) {
    const std::vector<std::pair<int32_t, int32_t>> good(7, {64, 64});
    std::vector<std::pair<int32_t, int32_t>> narrow = good;
    narrow[5] = {64, 32};
    const std::string no_bank = "sea: no FX bank: the liquid grids are not drawn\n";
    const std::string not_square = "sea: 879 sea: FX frames 3..+4 are not all 64\u00d764: not drawn\n";
    struct Case {
        const char* label;
        std::vector<std::pair<int32_t, int32_t>> sides;
        bool bank;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"no FX bank", good, false, no_bank},
        {"picture 5 of 64 x 32", narrow, true, not_square},
        {"every picture 64 x 64", good, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.sides, c.bank);
        EXPECT_EQ(r.status, 0) << c.label << r.err;
        EXPECT_NE(r.out.find("level 05 from"), std::string::npos) << c.label << r.out;
        EXPECT_EQ(r.err.find("water: level water data not read"), std::string::npos) << c.label << r.err;
        for (const std::string* line : {&no_bank, &not_square}) {
            const bool want = c.line && *c.line == *line;
            EXPECT_EQ(r.err.find(*line) != std::string::npos, want) << c.label << "\n" << r.err;
        }
    }
}

}  // namespace
}  // namespace qz::engine
