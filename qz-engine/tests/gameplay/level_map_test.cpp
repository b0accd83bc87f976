// The map's inputs: the picture lump's checks, the projection from its
// source points (a vertical or horizontal pair of points gives the largest
// finite float), the map tables read whole or not at all, the set-up's
// lines, and the talk slots of placed mobys.
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-engine/src/gameplay/interaction_tables.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-game/tests/support/map_fixtures.hpp"
#include "qz-game/tests/support/talk_fixtures.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;
// Expected wherever a division by zero would give an infinity: the projection hands on the largest
// finite float of the same sign instead.
constexpr float kMax = std::numeric_limits<float>::max();

// Builds a zero-filled lump of exactly `size` bytes that starts with as many of the eight offsets
// as fit whole. With 31 bytes the loop ends after the seventh, since the eighth would need bytes
// 28 to 31, so a lump that is too short can be made without writing past the vector.
std::vector<uint8_t> picture(std::array<uint32_t, 8> o, size_t size) {
    std::vector<uint8_t> b(size, 0);
    for (size_t k = 0; k < 8 && 4 * k + 4 <= size; ++k) std::memcpy(b.data() + 4 * k, &o[k], 4);
    return b;
}

TEST(MapPicture, ParsedOnlyWithOrderedOffsetsAndLargeEnoughSections) {
    // The smallest layout that passes: 32 bytes of offsets, a first section of 520 bytes (32 to
    // 552), an empty one (b to c), then two of 0x40000 bytes, which end at 524840. The remaining
    // offsets all equal e, so the sections after it are empty too.
    constexpr uint32_t a = 32, b = a + 520, c = b, d = c + 0x40000, e = d + 0x40000;
    struct Case {
        const char* name;
        std::array<uint32_t, 8> offsets;
        size_t size;
        bool ok;
    };
    // Each bad lump breaks one rule and keeps the others where it can, so that a check that is
    // lost shows up by name. Taking one byte off d, for example, leaves 0x3FFFF bytes before it
    // and 0x40001 after it, and only the second section is short. The out-of-order lump is e + 2
    // bytes long, so none of its offsets is past the end. The offsets near 2^32 are in order, but
    // adding a section size to them in 32 bits would wrap: 0xFFFFFFF0 + 0x40000 gives 0x3FFF0.
    const Case cases[] = {
        {"the smallest valid lump", {a, b, c, d, e, e, e, e}, e, true},
        {"31 bytes", {a, b, c, d, e, e, e, e}, 31, false},
        {"the last offset past the end", {a, b, c, d, e, e, e, e + 1}, e, false},
        {"out of order", {a, b, c, d, e, e + 2, e + 1, e + 2}, e + 2, false},
        {"the first section 519 bytes", {a, b - 1, c, d, e, e, e, e}, e, false},
        {"the second section one short of 0x40000", {a, b, c, d - 1, e, e, e, e}, e, false},
        {"the third section one short of 0x40000", {a, b, c, d, e - 1, e - 1, e - 1, e - 1}, e, false},
        {"offsets near 2^32", {a, b, c, 0xFFFFFFF0, 0xFFFFFFF8, 0xFFFFFFF8, 0xFFFFFFF8, 0xFFFFFFF8}, e, false},
    };
    for (const Case& k : cases) {
        const auto p = parse_map_picture(picture(k.offsets, k.size));
        EXPECT_EQ(p.has_value(), k.ok) << k.name;
        // A refused lump has no value to look into; an accepted one must keep its offsets as
        // stored and the whole lump, not just the sections.
        if (p) {
            EXPECT_EQ(p->offsets, k.offsets);
            EXPECT_EQ(p->bytes->size(), k.size);
        }
    }
}

TEST(MapPicture, ReadPlainOrPackedOrNotAtAll) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "level-map" / "pictures";
    // Files left by an earlier run have to go, because the last check needs file 7 to be absent.
    fs::remove_all(root);
    const fs::path dir = root / "global" / "unknown_0820";
    test_support::put_file(dir / "005.bin", test_support::synthetic_map_picture(5));
    test_support::put_file(dir / "024.bin", formats::wad_pack(test_support::synthetic_map_picture(24)));
    // Half of a packed lump: its start is unchanged, so it still looks packed, but the data ends
    // early.
    std::vector<uint8_t> broken = formats::wad_pack(test_support::synthetic_map_picture(6));
    broken.resize(broken.size() / 2);
    test_support::put_file(dir / "006.bin", broken);
    // Byte 40 lies just past the 32 bytes of offsets and holds the number given to the synthetic
    // picture. It shows that the right file was read and, for 24, that the bytes returned are the
    // unpacked ones.
    EXPECT_EQ((*read_map_picture(root, 5)->bytes)[40], 5);
    EXPECT_EQ((*read_map_picture(root, 24)->bytes)[40], 24);
    EXPECT_FALSE(read_map_picture(root, 6)) << "a packed lump that does not unpack";
    EXPECT_FALSE(read_map_picture(root, 7)) << "no file";
}

// Runs the same kinds of file through the loader used by the map pages and through
// load_map_picture. The two must agree on which files can be used, and the loader must also say on
// standard error why one cannot.
TEST(MapPicture, TheMapPagesLoaderNamesTheFileItCannotUse) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "level-map" / "page-files";
    fs::remove_all(root);
    const fs::path dir = root / "global" / "unknown_0820";
    test_support::put_file(dir / "003.bin", test_support::synthetic_map_picture(3));
    test_support::put_file(dir / "022.bin", formats::wad_pack(test_support::synthetic_map_picture(22)));
    std::vector<uint8_t> packed = formats::wad_pack(test_support::synthetic_map_picture(6));
    packed.resize(packed.size() / 2);
    test_support::put_file(dir / "006.bin", packed);
    // Long enough for the eight offsets, but each reads as 0xFFFFFFFF, far past the 64 bytes. The
    // file is therefore read and then refused for its offsets, not for its length.
    test_support::put_file(dir / "008.bin", std::vector<uint8_t>(64, 0xFF));
    struct Case {
        uint32_t number;
        const char* file;
        const char* reason;  // empty: the file is read
    };
    const Case cases[] = {
        {3, "003.bin", ""},
        {22, "022.bin", ""},
        {6, "006.bin", "not unpacked"},
        {8, "008.bin", "its eight section offsets do not fit the file"},
        {7, "007.bin", "not read"},
    };
    DataFolderMapFiles files(root);
    for (const Case& c : cases) {
        // The capture covers the loader's call alone and ends before load_map_picture runs, so
        // `said` holds nothing but the loader's own words.
        testing::internal::CaptureStderr();
        const std::optional<game::MapFileView> file = files.load(c.number);
        const std::string said = testing::internal::GetCapturedStderr();
        const Res<MapPicture> direct = load_map_picture(root, c.number);
        EXPECT_EQ(file.has_value(), direct.ok()) << c.file;
        if (*c.reason == '\0') {
            ASSERT_TRUE(file) << c.file;
            EXPECT_EQ((*file->bytes)[40], c.number);
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_FALSE(file) << c.file;
        const std::string path = (dir / c.file).string();
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // full path and the reason are fixed; whatever detail follows the reason is left open.
        EXPECT_EQ(said.rfind(fmt::format("menus: map file {}: {}", path, c.reason), 0), 0u) << said;
        EXPECT_EQ(said.back(), '\n');
    }
}

TEST(MapProjection, TheLineThroughTwoPointsPerAxis) {
    struct Case {
        const char* name;
        // Two source points (s0, s1) and (s2, s3), then the picture points (s4, s5) and (s6, s7)
        // they land on. The wanted values are in the order x offset, x scale, y offset, y scale.
        std::array<float, 8> s;
        MapProjection want;
    };
    // The scale is the picture distance over the source distance, and the offset is what remains
    // at the first point. In "offsets", x gives (5 - 517) / (10 - 110) = 5.12 and 5 - 10 * 5.12 =
    // -46.2. The points that share a coordinate share 3 or 7 and not 0, because 0 times infinity
    // is not a number and the offset's sign would then be open.
    const Case cases[] = {
        {"plain", {0, 0, 100, 200, 0, 0, 512, 256}, {0, -512.0f / -100, 0, -256.0f / -200}},
        {"offsets", {10, 20, 110, 120, 5, 6, 517, 262}, {5 - 10 * 5.12f, 5.12f, 6 - 20 * 2.56f, 2.56f}},
        // s0 = s2: the x factor is infinite and so is the offset; both are
        // handed on as the largest finite float of their sign.
        {"s0 = s2", {3, 0, 3, 100, 0, 0, 512, 256}, {kMax, -kMax, 0, 2.56f}},
        {"s1 = s3, falling picture y", {0, 7, 100, 7, 0, 0, 512, -256}, {0, 5.12f, -kMax, kMax}},
    };
    for (const Case& c : cases) EXPECT_EQ(map_projection(c.s), c.want) << c.name;
    // 0 / 0: not finite either; what comes out is a largest finite float.
    const MapProjection nan = map_projection({1, 1, 1, 1, 2, 2, 2, 2});
    // Compared without the sign, since the sign of a 0 / 0 result is not something to rely on.
    EXPECT_EQ(std::abs(nan.x_scale), kMax);
    EXPECT_EQ(std::abs(nan.y_offset), kMax);
}

// A level overlay with the three map tables at their reference addresses
// moved by `moved`; the 64-word tables cut `short_by` bytes short.
std::vector<uint8_t> map_overlay(size_t short_by, uint32_t moved = 0) {
    using namespace formats::testing;
    // Sizes for 19 levels: 32 bytes of source points (eight floats), 256 bytes of table (64 words)
    // and 8 bytes for the pair (two words) each. `short_by` comes off the end of the tables, so it
    // is the last level's table that loses bytes.
    std::vector<uint8_t> sources(32 * 19), tables(256 * 19 - short_by), pairs(8 * 19);
    for (uint32_t c = 0; c < 19; ++c) {
        // The second picture x is the level's number, so every level gets a scale of its own, c /
        // 10. A table read from the wrong level shows up at once: level 3 gives 0.3 and level 18
        // gives 1.8.
        const float f[8] = {0, 0, 10, 10, 0, 0, float(c), 1};
        std::memcpy(sources.data() + 32 * c, f, 32);
    }
    const OverlaySectionSpec s[] = {{kMapSourcesAddress + moved, sources, 1}, {kMapTablesAddress + moved, tables, 1},
                                    {kMapPairsAddress + moved, pairs, 1}};
    return overlay_file(s);
}

TEST(MapTables, ReadWholeOrNotAtAll) {
    // Four bytes short means that just one word, the 64th of level 18, is missing.
    const std::vector<uint8_t> whole = map_overlay(0), cut = map_overlay(4);
    auto menu = load_menu_data(whole, whole);
    ASSERT_TRUE(menu.ok());
    const auto tables = find_map_tables(*menu);
    ASSERT_TRUE(tables);
    EXPECT_EQ((*tables)[18].projection.x_scale, -18.0f / -10);
    // Loading the cut overlay still succeeds; the missing word comes to light only when the tables
    // are looked up.
    auto short_menu = load_menu_data(cut, whole);
    ASSERT_TRUE(short_menu.ok());
    EXPECT_FALSE(find_map_tables(*short_menu)) << "the last level's table runs past the image: no map at all";
    // The address is that of the last pair word, 148 bytes into a section of 152. Two words would
    // run 4 bytes past it, and the read gives nothing at all rather than the one word that fits.
    // One word reads as 0, as the pairs were left zero.
    EXPECT_FALSE(read_overlay_words(*menu, kMapPairsAddress + 8 * 19 - 4, 2));
    EXPECT_EQ(read_overlay_words(*menu, kMapPairsAddress + 8 * 19 - 4, 1), (std::vector<uint32_t>{0}));
    EXPECT_FALSE(load_menu_data(std::vector<uint8_t>{1, 2}, whole).ok());
    // 8 bits from 0xFF, one each from 0x01 and 0x80, and none from 0.
    EXPECT_EQ(count_set_bits(std::vector<uint8_t>{0xFF, 0x01, 0x80, 0}), 10u);
}

// A level whose overlay moved the tables: they are read at the addresses the
// menu data translates the reference addresses to, and only there.
TEST(MapTables, AMovedOverlayIsReadWhereTheAddressesAreTranslated) {
    constexpr uint32_t kMoved = 0x40000;
    const std::vector<uint8_t> moved = map_overlay(0, kMoved);
    auto menu = load_menu_data(moved, moved);
    ASSERT_TRUE(menu.ok());
    EXPECT_FALSE(find_map_tables(*menu)) << "untranslated, the reference addresses hold nothing";
    // The translation is keyed by the reference address and gives the moved one. All three tables
    // need an entry, because they are found together or not at all.
    for (const uint32_t a : {kMapSourcesAddress, kMapTablesAddress, kMapPairsAddress}) menu->address_map[a] = a + kMoved;
    const auto tables = find_map_tables(*menu);
    ASSERT_TRUE(tables);
    EXPECT_EQ((*tables)[18].projection.x_scale, -18.0f / -10);
    EXPECT_EQ((*tables)[3].projection.x_scale, -3.0f / -10);
}

// The map moves after a normal tick only, and not while the hero in his own
// body rides the hoverboard or is held in state 50.
TEST(MapStepDue, OnlyAfterANormalTickAndNotOnTheBoardOrHeld) {
    struct Case {
        const char* name;
        uint32_t outcome, kind, state, body;
        bool due;
    };
    // The board and state 50 hold the map back only for body 0: body 1 passes with both at once.
    // The outcome counts for any body, so body 1 after a bad tick is refused. State 49 is there to
    // show that 50 is compared exactly and is not a lower limit.
    const Case cases[] = {
        {"walking", 0, 0, 1, 0, true},
        {"a tick that did not run the hero", 1, 0, 1, 0, false},
        {"an unported state", 2, 0, 1, 0, false},
        {"on the hoverboard", 0, game::hero_kind::kHoverboard, 1, 0, false},
        {"held in state 50", 0, 0, 50, 0, false},
        {"state 49", 0, 0, 49, 0, true},
        {"another body on the board", 0, game::hero_kind::kHoverboard, 50, 1, true},
        {"another body, bad tick", 1, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        game::TickOutcome outcome;
        outcome.kind = c.outcome;
        game::HeroRecord hero;
        hero.state_kind = c.kind;
        hero.state = c.state;
        hero.active_body = c.body;
        EXPECT_EQ(map_step_due(outcome, hero), c.due) << c.name;
    }
}

TEST(LevelMapSetUp, OneLineForEachOutcome) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "level-map" / "set-up";
    fs::remove_all(root);
    // Level 1 is complete, level 2 lacks one table word and level 3 has two bytes that are no
    // overlay. Level 4 gets no file, which is the one case reported as "not read"; an overlay that
    // is there but unusable is reported as tables not found.
    test_support::put_file(root / "levels/01/overlay.bin", map_overlay(0));
    test_support::put_file(root / "levels/02/overlay.bin", map_overlay(4));
    test_support::put_file(root / "levels/03/overlay.bin", {9, 9});
    test_support::put_file(root / "global/unknown_0820/001.bin", test_support::synthetic_map_picture(1));
    struct Case {
        uint32_t level;
        std::string out, err;
        bool replaced;
    };
    const Case cases[] = {
        {1, "gameplay: map loaded (file 1), 96 of 262144 pixels fogged\n", "", true},
        {4, "", "gameplay: overlay not read: no map\n", false},
        {2, "", "gameplay: map tables not found: no map\n", false},
        {3, "", "gameplay: map tables not found: no map\n", false},
    };
    for (const Case& c : cases) {
        LevelMap map;
        game::MapState state = game::map_state_new();
        // A marker no case uses as its level: a set-up that fails must leave the state as it was,
        // so 99 has to survive.
        state.level = 99;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        install_level_map(map, state, root, c.level, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.level;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.level;
        EXPECT_EQ(state.level, c.replaced ? c.level : 99u) << c.level;
    }
    // Without level 1's overlay there is no map either.
    fs::remove(root / "levels/01/overlay.bin");
    // Level 5 has a complete overlay of its own, so the line about the overlay can come only from
    // level 1's, removed just above.
    test_support::put_file(root / "levels/05/overlay.bin", map_overlay(0));
    LevelMap map;
    game::MapState state = game::map_state_new();
    testing::internal::CaptureStderr();
    install_level_map(map, state, root, 5, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gameplay: overlay not read: no map\n");
    EXPECT_FALSE(state.map_file);
}

// The tables block: each level's 64 rule words, its projection among the
// transforms and its two view words, each in its own place.
TEST(MapTables, TheBlockPutsEachLevelsWordsInTheirPlaces) {
    MapTables tables{};
    // Every value names its own place, so a swapped level or word cannot pass: word 63 of level 2
    // is 2063, and the pair of level 2 is 21 and 22. The projection moves in quarters, which a
    // float holds exactly.
    for (size_t c = 0; c < kMapLevels; ++c) {
        for (size_t k = 0; k < 64; ++k) tables[c].table[k] = uint32_t(1000 * c + k);
        tables[c].projection = {float(c) + 0.25f, float(c) + 0.5f, float(c) + 0.75f, float(c) + 1.0f};
        tables[c].pair = {uint32_t(c * 10 + 1), uint32_t(c * 10 + 2)};
    }
    const std::vector<uint8_t> block = map_tables_block(tables);
    // Has to stop the test on a wrong size: `word` below copies from fixed offsets and does not
    // check them.
    ASSERT_EQ(block.size(), game::kMapTablesBlockBytes);
    const auto word = [&](size_t at) {
        uint32_t w = 0;
        std::memcpy(&w, block.data() + at, 4);
        return w;
    };
    for (size_t c = 0; c < kMapLevels; ++c) {
        EXPECT_EQ(word(256 * c), 1000 * c) << c;
        EXPECT_EQ(word(256 * c + 252), 1000 * c + 63) << c;
        // The transforms follow the rule words of all levels, 16 bytes a level, so level 3's begin
        // 48 bytes into them.
        const size_t t = game::kMapColourRuleBytes + 16 * c;
        EXPECT_EQ(std::bit_cast<float>(word(t)), tables[c].projection.x_offset) << c;
        EXPECT_EQ(std::bit_cast<float>(word(t + 4)), tables[c].projection.x_scale) << c;
        EXPECT_EQ(std::bit_cast<float>(word(t + 8)), tables[c].projection.y_offset) << c;
        EXPECT_EQ(std::bit_cast<float>(word(t + 12)), tables[c].projection.y_scale) << c;
        // The two view words are checked through map_load, the block's reader, and not by offset.
        // This also shows that views are filled when no map file is given.
        const game::MapState s = game::map_load(block, uint32_t(c), 0, std::nullopt, {});
        EXPECT_EQ(s.views[c].scroll_x, int32_t(c * 10 + 1)) << c;
        EXPECT_EQ(s.views[c].scroll_y, int32_t(c * 10 + 2)) << c;
    }
}

// The map step hands the hero's x, y and z to the map in that order: y is
// the map's row, z is checked against the height band of class 1 (0..10,
// the first tile's class).
TEST(LevelMapSetUp, TheStepUncoversAtTheHerosXYWithinHisHeight) {
    game::test::MapFileSpec spec;
    spec.tiles[0] = game::test::map_tile_bytes({{1, 256}, {1, 256}, {1, 256}, {1, 256}});
    // Offset 0 and scale 1 on both axes make a position its own pixel: (100.5, 200.5) falls on
    // (100, 200).
    const auto block = game::test::map_tables_block_for(3, {0, 1, 0, 1}, {{1, {0.0f, 10.0f, 0, 0}}});
    struct Case {
        const char* what;
        std::array<float, 3> position;
        std::array<uint32_t, 2> cleared, fogged;
    };
    // The pixel that must stay fogged is chosen to catch a mix-up. (100, 5) would be cleared if z
    // were taken for the row. In the last case (32, 20), just outside the class 1 tile, is cleared
    // while (16, 20) is not, so the step did run and it was the height that held the pixel back.
    const Case cases[] = {
        {"class 0 at (100, 200), height 5", {100.5f, 200.5f, 5.0f}, {100, 200}, {100, 5}},
        {"class 1 at (16, 20) within its band", {16.5f, 20.5f, 5.0f}, {16, 20}, {100, 200}},
        {"class 1 above its band stays fogged", {16.5f, 20.5f, 50.0f}, {32, 20}, {16, 20}},
    };
    for (const Case& c : cases) {
        game::MapState state = game::map_load(block, 3, 0, game::test::synthetic_map_file(spec), {});
        // A set bit is a fogged pixel. Starting from full fog makes every cleared bit the work of
        // this one step.
        std::fill(state.fog.begin(), state.fog.end(), uint8_t{0xFF});
        MapStepRecord r;
        r.position = c.position;
        r.level = 3;
        GameMapLogic().map_step(state, r);
        EXPECT_FALSE(game::map_fog_bit(state.fog, c.cleared[0], c.cleared[1])) << c.what;
        EXPECT_TRUE(game::map_fog_bit(state.fog, c.fogged[0], c.fogged[1])) << c.what;
    }
}

TEST(TalkSlots, PlacedMobysWithASlotThatTheTableCreated) {
    std::vector<formats::MobyInstanceRecord> placed(4);
    // Slots and rows go together by index. Moby 0 has a row but slot -1, moby 2 has a slot but no
    // row, and only 1 and 3 have both. The pairs hold the table row first and the slot second: (7,
    // 2) and (9, 5).
    const int32_t slots[] = {-1, 2, 0, 5};
    for (size_t i = 0; i < 4; ++i) std::memcpy(placed[i].bytes.data() + 0x74, &slots[i], 4);
    const std::vector<std::optional<uint64_t>> rows = {0, 7, std::nullopt, 9};
    EXPECT_EQ(talk_slot_pairs(placed, rows), (std::vector<std::pair<uint64_t, int32_t>>{{7, 2}, {9, 5}}));
    std::vector<formats::MobyInstanceRecord> none(2);
    // Four bytes of 0xFF read as -1, which means no talk slot.
    std::memset(none[0].bytes.data() + 0x74, 0xFF, 4);
    std::memset(none[1].bytes.data() + 0x74, 0xFF, 4);
    EXPECT_TRUE(talk_slot_pairs(none, rows).empty());

    // No overlay: talk stays off, an empty list is printed, the slots still enter.
    game::GameState g;
    // Kept to show that a failed read leaves the installed tables alone.
    const auto tables = g.level_tables;
    const InteractionInstall r = install_interaction_tables(g, fs::path(QZ_TEST_TMP) / "level-map" / "none", 2, placed,
                                                            rows, nullptr);
    // Only the two ends of the line are compared, as the text between them depends on the path and
    // on the reason for the failure.
    EXPECT_TRUE(r.err.starts_with("interact: overlay not read (reading ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("): NPC talk disabled\n")) << r.err;
    EXPECT_EQ(r.out, "interact: 2 talk slots (instance +0x74): [(7, 2), (9, 5)]\n");
    EXPECT_EQ(g.level_tables, tables);
    EXPECT_EQ(g.interaction_slots, (std::map<uint64_t, int32_t>{{7, 2}, {9, 5}}));
    const InteractionInstall empty =
        install_interaction_tables(g, fs::path(QZ_TEST_TMP) / "level-map" / "none", 2, none, rows, nullptr);
    EXPECT_EQ(empty.out, "interact: 0 talk slots (instance +0x74): []\n");
}

// The level's texts become the game state's text table; a level without
// texts leaves an empty one: the previous level's texts never linger.
TEST(TalkTables, TheLevelsTextsBecomeTheTextTable) {
    // Id 7 is there twice on purpose: the lookup has to give the earlier text, "seven", and not
    // "late".
    const std::vector<formats::TextMessage> texts = {
        {{'H', 'o', 'l', 'd'}, 21098, 0}, {{'s', 'e', 'v', 'e', 'n'}, 7, 0}, {{'l', 'a', 't', 'e'}, 7, 0}};
    const auto text = [](const game::GameState& g, uint32_t id) {
        const std::span<const uint8_t> t = formats::message_text(*g.text_table, id);
        return std::string(t.begin(), t.end());
    };
    game::GameState g;
    install_level_text(g, texts);
    EXPECT_EQ(text(g, 21098), "Hold");
    EXPECT_EQ(text(g, 7), "seven") << "the first of an id";
    install_level_text(g, {});
    // An id the table lacks gives the fixed missing-message text, not an empty one, so callers
    // always have something to show.
    EXPECT_EQ(text(g, 7), std::string(formats::kMissingMessageText));
    EXPECT_TRUE(g.text_table->empty());
}

TEST(TalkTables, TheLineCountsTheNodeListsThatHoldAScript) {
    // The fixture's slots 0, 1, 2, 4 and 5 have scripts; the others none.
    game::test::TalkData with_scripts = game::test::talk_data();
    game::test::TalkData without = with_scripts;
    // Slot value -1 stands for no script. The tables themselves stay in the overlay, so a count of
    // 0 must still end in an install and not in the "not found" line.
    std::fill(without.slots.begin(), without.slots.end(), -1);
    struct Case {
        const char* name;
        const game::test::TalkData* data;
        size_t lists;
    };
    const Case cases[] = {{"five slots with scripts", &with_scripts, 5}, {"no slot with a script", &without, 0}};
    for (const Case& c : cases) {
        const fs::path root = fs::path(QZ_TEST_TMP) / "level-map" / "talk";
        // Each round writes its own overlay to the same path, so the folder is emptied first.
        fs::remove_all(root);
        std::vector<formats::testing::OverlaySectionSpec> specs;
        for (const formats::OverlaySection& s : game::test::talk_sections(*c.data))
            specs.push_back({s.address, s.data, s.word});
        test_support::put_file(root / "levels/02/overlay.bin", formats::testing::overlay_file(specs));
        game::GameState g;
        // With no placed mobys and no rows the second printed line is the empty slot list, which
        // leaves the first line to tell the cases apart.
        const InteractionInstall r = install_interaction_tables(g, root, 2, {}, {}, nullptr);
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.out, fmt::format("interact: talk tables: {} node lists, level ranges [{}]\n"
                                     "interact: 0 talk slots (instance +0x74): []\n",
                                     c.lists, fmt::join(c.data->ranges, ", ")))
            << c.name;
        ASSERT_TRUE(g.level_tables) << c.name;
        EXPECT_EQ(g.level_tables->level_ranges, c.data->ranges) << c.name << ": the tables are installed";
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
