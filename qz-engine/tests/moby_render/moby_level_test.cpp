// The moby load step on a small synthetic level (classes from the moby
// encoder, placed instances, lights, a GS image with environment maps): the
// light records and shared colour sets under the switches, rooted instances
// on a floor, the environment-map bounds (also offsets near 2^31) and the
// errors with their contexts.
#include "qz-engine/src/moby_render/moby_level.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "qz-engine/tests/support/moby_level_files.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::engine {
namespace {

namespace ft = formats::testing;
using test_support::ScopedEnv;

using Placed = test_support::PlacedMoby;
using Level = test_support::MobyLevelFiles;
Level level(const std::vector<Placed>& placed, int32_t lights = 2, bool broken_class = false) {
    Level l = test_support::moby_level_files(placed, lights, broken_class);
    EXPECT_EQ(l.files.header_error, "");
    return l;
}

// Two instances of class 7 alike (their red words differ only above the
// byte), one with another red byte, one of a class the level lacks.
std::vector<Placed> four_placed() {
    std::vector<Placed> p(4);
    p[1].colour[0] = 0x140;
    p[2].colour[0] = 0x41;
    p[3].class_id = 55;
    return p;
}

TEST(MobyLevelData, LightRecordsAndColourSetsUnderTheSwitches) {
    using K = MobyLightKind;
    struct Case {
        const char* what;
        std::optional<std::string> cpu, check, no_light;
        bool lit;
        std::array<K, 4> kinds;
        size_t sets;
    };
    const Case cases[] = {
        {"switches off", {}, {}, {}, true, {K::Plain, K::Plain, K::Plain, K::NoClass}, 0},
        {"cpu light, trimmed", " 1 ", {}, {}, true, {K::ColourSet, K::ColourSet, K::ColourSet, K::NoClass}, 2},
        {"light check", {}, "1", {}, true, {K::ColourSet, K::ColourSet, K::ColourSet, K::NoClass}, 2},
        {"cpu light 2 is off", "2", {}, {}, true, {K::Plain, K::Plain, K::Plain, K::NoClass}, 0},
        {"QZ_NO_LIGHT=0 keeps lights", {}, {}, "0", true, {K::Plain, K::Plain, K::Plain, K::NoClass}, 0},
        {"QZ_NO_LIGHT=' 0' is off", {}, {}, " 0", false, {K::Plain, K::Plain, K::Plain, K::NoClass}, 0},
        {"unlit cpu sets are grey", "1", {}, "1", false, {K::ColourSet, K::ColourSet, K::ColourSet, K::NoClass}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env{{"QZ_MOBY_CPU_LIGHT", c.cpu}, {"QZ_MOBY_LIGHT_CHECK", c.check}, {"QZ_NO_LIGHT", c.no_light}};
        Level l = level(four_placed());
        auto r = build_moby_level_data(l.input());
        ASSERT_TRUE(r.ok()) << r.error().message();
        const MobyLevelData& d = r.value();
        EXPECT_EQ(d.class_count, 2u);
        EXPECT_EQ(d.instance_count, 4u);
        EXPECT_EQ(d.lights.has_value(), c.lit);
        EXPECT_EQ(l.boot_reads, c.lit ? 1 : 0);
        ASSERT_EQ(d.light_records.size(), 4u);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(d.light_records[i].kind, c.kinds[i]) << i;
        ASSERT_EQ(d.colour_sets.size(), c.sets);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(d.light_records[i].class_index, 0u);
            EXPECT_EQ(d.light_records[i].setup.has_value(), c.lit);
            // 2.0 (class) times 1.5 (instance).
            EXPECT_EQ(d.light_records[i].scale.to_host(), 3.0f);
        }
        if (c.sets == 2) {
            // The two alike instances share the first set.
            EXPECT_EQ(d.light_records[0].colour_set, 0u);
            EXPECT_EQ(d.light_records[1].colour_set, 0u);
            EXPECT_EQ(d.light_records[2].colour_set, 1u);
            ASSERT_EQ(d.colour_sets[0].colours.size(), 1u);
            ASSERT_EQ(d.colour_sets[0].colours[0].size(), 3u);
            if (!c.lit) {
                for (uint32_t colour : d.colour_sets[0].colours[0]) EXPECT_EQ(colour, 0x80808080u);
            }
        }
        EXPECT_EQ(d.cpu_light, c.cpu && (*c.cpu == " 1 " || *c.cpu == "1"));
    }
}

// QZ_MOBY_LIGHT_CHECK prints one line after the light pass: each new colour
// set compared once; without lights the sets are grey and nothing is compared.
TEST(MobyLevelData, TheLightCheckLine) {
    struct Case {
        const char* what;
        std::optional<std::string> cpu, check, no_light;
        std::string line;
    };
    const std::string head = "moby light check (identity palette, 2 distinct colour sets): ";
    const Case cases[] = {
        {"lit", {}, "1", {}, head},
        {"unlit", {}, "1", "1",
         head + "0 vertices, max per-channel |GPU f32 replica \u2212 CPU exact| = 0, 0 vertices differ by > 1, 0 "
                "differ at all\n"},
        {"off", {}, {}, {}, ""},
        {"cpu light alone", "1", {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env{{"QZ_MOBY_CPU_LIGHT", c.cpu}, {"QZ_MOBY_LIGHT_CHECK", c.check}, {"QZ_NO_LIGHT", c.no_light}};
        Level l = level(four_placed());
        testing::internal::CaptureStdout();
        auto r = build_moby_level_data(l.input());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(r.ok()) << r.error().message();
        const size_t at = out.find("moby light check");
        if (c.line.empty()) {
            EXPECT_EQ(at, std::string::npos) << out;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) + 1 - at);
        EXPECT_EQ(line.substr(0, c.line.size()), c.line);
        if (c.no_light) {
            EXPECT_EQ(line, c.line);
        } else {
            // Two sets of three vertices each.
            EXPECT_NE(line.find("): 6 vertices, max per-channel |GPU f32 replica \u2212 CPU exact| = "),
                      std::string::npos)
                << line;
        }
    }
}

TEST(MobyLevelData, ErrorsNameTheirStep) {
    ScopedEnv env{{"QZ_NO_LIGHT", std::nullopt}};
    struct Case {
        const char* what;
        std::function<void(Level&)> damage;
        std::string error;
    };
    const Case cases[] = {
        {"class", [](Level& l) { l = level(four_placed(), 2, true); }, "parsing moby classes: moby class 7"},
        {"instances", [](Level& l) { l.files.gameplay = {1, 2, 3}; }, "parsing moby instances"},
        {"lights", [](Level& l) { l = level(four_placed(), -1); }, "parsing directional lights"},
        {"boot", [](Level& l) { l.boot.clear(); }, "boot/SCUS_010.01: not found"},
        {"normals", [](Level& l) { l.boot = ft::mips_elf(std::vector<ft::ElfSegment>{}); },
         "reading the normal table from the boot ELF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level l = level(four_placed());
        c.damage(l);
        auto r = build_moby_level_data(l.input());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().alternate().rfind(c.error, 0), 0u) << r.error().alternate();
    }
}

TEST(MobyLevelData, RootedInstancesGoOnTheFloor) {
    ScopedEnv env{{"QZ_NO_LIGHT", "1"}};
    // A floor at height 10 over x, y 96..104.
    const formats::LevelCollision floor = game::test::LevelBuilder().floor(24, 25, 24, 25, 10.0).build();
    std::vector<Placed> placed(4);
    placed[0] = {7, 1, {100, 100, 15}, {}, 0, 1, 0.5f};   // rooted over the floor: z 10.5
    placed[1] = {7, 1, {100, 100, 15}, {}, 0, 0, 0.5f};   // not rooted
    placed[2] = {7, 1, {200, 200, 15}, {}, 0, 1, 0.5f};   // rooted over a hole
    placed[3] = {55, 1, {101, 99, 12}, {}, 0, 7, 0.0f};   // rooted, class unknown: still placed
    struct Case {
        const char* what;
        bool with_collision;
        std::array<float, 4> z;
        uint64_t moved;
    };
    const Case cases[] = {
        {"with collision", true, {10.5f, 15, 15, 10}, 2},
        {"without collision", false, {15, 15, 15, 12}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level l = level(placed);
        auto r = build_moby_level_data(l.input(c.with_collision ? &floor : nullptr));
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(r.value().rooted_moved, c.moved);
        for (size_t i = 0; i < 4; ++i) {
            const float z = std::bit_cast<float>(r.value().instances[i].u32(moby_instance::kPosition + 8));
            EXPECT_NEAR(z, c.z[i], 1e-4f) << i;
        }
    }
}

TEST(MobyLevelData, EnvironmentMapBounds) {
    // A GS image of 40,000 bytes: map A's pixels at 0 (16,384), B's at 16,384
    // (4,096), C's at 20,480 (16,384), one palette at 36,864 whose colour 5
    // is opaque red.
    std::vector<uint8_t> gs(40000, 5);
    const std::vector<ft::Rgba> colours(6, ft::Rgba{255, 0, 0, 0x80});
    const std::vector<uint8_t> palette = ft::console_palette(colours);
    std::copy(palette.begin(), palette.end(), gs.begin() + 36864);
    constexpr int32_t kPal = 36864;
    struct Case {
        const char* what;
        MobyEnvMapPlaces places;
        size_t size;
        std::array<bool, 3> present;
    };
    const Case cases[] = {
        {"all three", {{{0, kPal}, {16384, kPal}, {20480, kPal}}}, gs.size(), {true, true, true}},
        {"negative offsets", {{{-1, kPal}, {16384, -16}, {20480, kPal}}}, gs.size(), {false, false, true}},
        {"B's palette past the end", {{{0, kPal}, {16384, 39000}, {20480, kPal}}}, gs.size(), {true, false, true}},
        {"image cut before C's palette end", {{{0, 0}, {16384, 0}, {20480, kPal}}}, 37000, {true, true, false}},
        {"pixels end exactly at the end", {{{0, kPal}, {35904, kPal}, {23616, kPal}}}, 40000, {true, true, true}},
        // Offsets whose sum with the size would wrap 32 bits.
        {"offsets near 2^31", {{{0x7FFFF000, kPal}, {16384, 0x7FFFFF00}, {20480, INT32_MAX}}}, gs.size(),
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto maps = decode_moby_env_maps(formats::Bytes(gs).first(c.size), c.places);
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(maps[i].has_value(), c.present[i]) << i;
            if (!maps[i]) continue;
            EXPECT_EQ(maps[i]->width, kMobyEnvMapSide[i]);
            EXPECT_EQ(maps[i]->rgba.size(), 4u * kMobyEnvMapSide[i] * kMobyEnvMapSide[i]);
            if (c.places[i].palette != kPal) continue;
            EXPECT_EQ(maps[i]->rgba[0], 255);
            EXPECT_EQ(maps[i]->rgba[3], 255);  // alpha 0x80 reads as opaque
        }
    }
    EXPECT_EQ(moby_env_map_index(-2), 0u);
    EXPECT_EQ(moby_env_map_index(-3), 1u);
    EXPECT_EQ(moby_env_map_index(7), 1u);
    EXPECT_EQ(moby_env_map_index(-4), 2u);
}

// Each slot's 20-byte animation header: the joint count and its 16, the
// fixed 0x8002 and the 24 of a class whose header flag byte is set; a slot
// without a class counts nothing whatever its neighbours hold.
TEST(MobyInstanceAnimHeaders, OneHeaderPerSlotFromItsClass) {
    auto make = [](uint8_t joints, uint8_t flag) {
        formats::LevelMobyClass c;
        c.cls.header[8] = joints;
        c.cls.header[9] = flag;
        return c;
    };
    const formats::LevelMobyClass none = make(0, 0), plain = make(5, 0), flagged = make(255, 1), flag_only = make(0, 0x80);
    struct Case {
        const formats::LevelMobyClass* cls;
        uint32_t words[4];
        uint16_t halves[2];
    };
    const Case cases[] = {
        {&plain, {0, 5, 0, 16}, {0x8002, 0}},
        {nullptr, {0, 0, 0, 0}, {0x8002, 0}},
        {&flagged, {0, 255, 0, 16}, {0x8002, 24}},
        {&none, {0, 0, 0, 0}, {0x8002, 0}},
        {&flag_only, {0, 0, 0, 0}, {0x8002, 24}},
    };
    std::vector<const formats::LevelMobyClass*> slots;
    for (const Case& c : cases) slots.push_back(c.cls);
    const std::vector<uint8_t> out = moby_instance_anim_headers(slots);
    ASSERT_EQ(out.size(), std::size(cases) * kMobyAnimHeaderBytes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> want(kMobyAnimHeaderBytes);
        for (size_t w = 0; w < 4; ++w)
            for (size_t b = 0; b < 4; ++b) want[4 * w + b] = static_cast<uint8_t>(cases[i].words[w] >> (8 * b));
        for (size_t h = 0; h < 2; ++h)
            for (size_t b = 0; b < 2; ++b) want[16 + 2 * h + b] = static_cast<uint8_t>(cases[i].halves[h] >> (8 * b));
        EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin() + i * kMobyAnimHeaderBytes));
    }
    EXPECT_TRUE(moby_instance_anim_headers({}).empty());
}

// The class header's fields as the load reads them (little-endian words at
// their offsets), each byte of them distinct so that a neighbour's byte or
// a wrong shift shows.
TEST(MobyLevelData, ClassHeaderFields) {
    formats::LevelMobyClass c;
    for (size_t i = 0; i < c.cls.header.size(); ++i) c.cls.header[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(moby_class::glow_word(c), 0x44434241u);
    EXPECT_EQ(moby_class::mode_bits(c), 0x4645);
    EXPECT_EQ(moby_class::scale(c).bits, 0x28272625u);
    EXPECT_EQ(moby_class::lod_distance(c), 15);
    EXPECT_EQ(moby_class::grid_byte(c), 1);  // word 16 positive
    c.cls.header[19] = 0x80;
    EXPECT_EQ(moby_class::grid_byte(c), 0);  // negative
    c.cls.header[16] = c.cls.header[17] = c.cls.header[18] = c.cls.header[19] = 0;
    EXPECT_EQ(moby_class::grid_byte(c), 0);
}

// Each instance is lit with its own colour bytes packed red, green, blue
// from the low byte (the bytes above them in the words ignored).
TEST(MobyLevelData, InstanceLightTakesItsColourBytesInOrder) {
    ScopedEnv env{{"QZ_NO_LIGHT", std::nullopt}};
    std::vector<Placed> placed(2);
    placed[0].colour = {0x140, 0x250, 0x360};
    placed[1].colour = {0x10, 0x90, 0xF0};
    placed[1].light_word = 0x00800100;
    Level l = level(placed);
    auto r = build_moby_level_data(l.input());
    ASSERT_TRUE(r.ok()) << r.error().message();
    const MobyLevelData& d = r.value();
    ASSERT_TRUE(d.lights.has_value());
    const uint32_t packed[] = {0x605040, 0xF09010};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const MobyLightRecord& rec = d.light_records.at(i);
        ASSERT_TRUE(rec.setup.has_value());
        const formats::MobyLightMatrices want =
            formats::light_matrices(rec.rotation, d.lights->lights, placed[i].light_word, packed[i], 128);
        EXPECT_EQ(*rec.setup, want);
    }
    // The two colours light differently: the packing reaches the block.
    EXPECT_NE(*d.light_records[0].setup, *d.light_records[1].setup);
}

// Instances alike but for one colour byte get colour sets of their own,
// whichever byte it is (the green byte here equals the other's blue one).
TEST(MobyLevelData, EachColourByteKeysItsOwnColourSet) {
    ScopedEnv env{{"QZ_MOBY_CPU_LIGHT", "1"}, {"QZ_MOBY_LIGHT_CHECK", std::nullopt}, {"QZ_NO_LIGHT", std::nullopt}};
    const std::array<uint32_t, 3> base = {0x10, 0x20, 0x30};
    const std::array<uint32_t, 3> changed = {0x11, 0x30, 0x31};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::vector<Placed> placed(2);
        placed[0].colour = base;
        placed[1].colour = base;
        placed[1].colour[k] = changed[k];
        Level l = level(placed);
        auto r = build_moby_level_data(l.input());
        ASSERT_TRUE(r.ok()) << r.error().message();
        const MobyLevelData& d = r.value();
        ASSERT_EQ(d.colour_sets.size(), 2u);
        EXPECT_EQ(d.light_records.at(0).colour_set, 0u);
        EXPECT_EQ(d.light_records.at(1).colour_set, 1u);
    }
}

// A floor below one unit of height still takes a rooted moby (only a hit
// at or under zero height is no floor).
TEST(MobyLevelData, ALowFloorStillTakesARootedMoby) {
    ScopedEnv env{{"QZ_NO_LIGHT", "1"}};
    const formats::LevelCollision floor = game::test::LevelBuilder().floor(24, 25, 24, 25, 0.5).build();
    std::vector<Placed> placed(1);
    placed[0] = {7, 1, {100, 100, 0.9f}, {}, 0, 1, 0.25f};
    Level l = level(placed);
    auto r = build_moby_level_data(l.input(&floor));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r.value().rooted_moved, 1u);
    EXPECT_NEAR(std::bit_cast<float>(r.value().instances[0].u32(moby_instance::kPosition + 8)), 0.75f, 1e-4f);
}

}  // namespace
}  // namespace qz::engine
