// The level water load step: the water switch, the draw order of the
// water classes, the fire-field table and the step's failures, over data
// folders of hand-made overlays and gameplay files.
#include "qz-engine/src/water_render/level_water.hpp"

#include <bit>
#include <fstream>

#include <gtest/gtest.h>

#include "core/src/switches.hpp"
#include "qz-game/src/water/world/water_world.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using formats::world_test::ConsoleMemory;

// Holds QZ_WATER at one value for the life of the object. The destructor unsets the switch rather
// than putting back an earlier value, so scopes must not be nested.
struct WaterSwitchScope {
    explicit WaterSwitchScope(std::optional<std::string> water) { set_switch("QZ_WATER", std::move(water)); }
    ~WaterSwitchScope() { set_switch("QZ_WATER", std::nullopt); }
};

// The value has to be exactly "0" once the blanks around it are gone: " 0 " turns the water off,
// while "00", the empty string and "off" leave it on, as does an unset switch.
TEST(LevelWaterSwitch, OnlyZeroAfterTrimmingTurnsTheWaterOff) {
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {{std::nullopt, true}, {"0", false}, {"00", true}, {"1", true}, {" 0", false}, {" 0 ", false},
                 {"", true},           {"off", true}};
    for (const auto& c : cases) {
        // Built anew for each case, so the switch is unset again before the next value is set.
        const WaterSwitchScope s(c.value);
        EXPECT_EQ(water_enabled(), c.on) << c.value.value_or("(unset)");
    }
}

// An instance record with just its class word filled in, at bytes 24 to 27, low byte first:
// 0x51234 is stored as 34 12 05 00. The full 32 bits are kept because the class matching treats
// the upper half differently for strips and surfaces.
formats::MobyInstanceRecord instance_of(uint32_t class_id) {
    formats::MobyInstanceRecord r;
    for (size_t k = 0; k < 4; ++k) r.bytes[24 + k] = static_cast<uint8_t>(class_id >> (8 * k));
    return r;
}

// water_draw_classes walks the instances in order and adds an entry the first time a class of
// water turns up: a strip class as itself, a surface class as the shared entry 0xFFFF. Classes
// that are neither add nothing.
TEST(LevelWaterClasses, FirstAppearanceOrderOfStripAndSurfaceClasses) {
    std::vector<WaterStripGroup> groups(2);
    groups[0].class_id = 994;
    groups[1].class_id = 0x1234;
    // 994 is also the class of a strip group, which sets up the precedence case. 0x10000 + 77 does
    // not fit in 16 bits, so an instance class cut to its low half could not match it.
    const std::vector<uint32_t> surfaces = {751, 994, 0x10000 + 77};
    struct Case {
        const char* name;
        std::vector<uint32_t> instances;
        bool has_surfaces;
        std::vector<uint16_t> expected;
    };
    // In the first case 751 gives 0xFFFF, 5 is skipped, 994 and 0x1234 give themselves, and the
    // repeats of 751 and 994 add nothing. In the low-bits case 0x51234 & 0xFFFF is 0x1234, a strip
    // class, so the entry is the 16-bit class and not the instance's whole word.
    const std::vector<Case> cases = {
        {"order of first appearance", {751, 5, 994, 751, 0x1234, 994}, true, {0xFFFF, 994, 0x1234}},
        {"strip class wins over a surface class", {994, 751}, true, {994, 0xFFFF}},
        {"no surface list: surfaces add nothing", {751, 994}, false, {994}},
        {"strip match by the low 16 bits", {0x51234}, true, {0x1234}},
        {"surface match by the whole word", {77, 0x10000 + 77}, true, {0xFFFF}},
        {"nothing of water", {1, 2, 3}, true, {}},
        {"none", {}, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<formats::MobyInstanceRecord> instances;
        for (uint32_t id : c.instances) instances.push_back(instance_of(id));
        EXPECT_EQ(water_draw_classes(groups, surfaces, c.has_surfaces, instances), c.expected) << c.name;
    }
}

// ---- The fire field ----------------------------------------------------------------------

constexpr uint32_t kL1Table = 0x1FA840, kL1Alpha4 = 0x161C98, kL1Alpha12 = 0x161CA0;

// Level 1's fire field: every word its own address but the quad indices
// ((q + k) mod 12), and the two alpha lists.
ConsoleMemory fire_field_memory(uint32_t table = kL1Table, uint32_t alpha4 = kL1Alpha4,
                                uint32_t alpha12 = kL1Alpha12) {
    ConsoleMemory m;
    // 0x300 bytes is the exact extent of the table: its last list starts at 0x2A0 and holds 12
    // pairs of 8 bytes, ending at 0x300.
    m.section(table, 0x300);
    for (uint32_t a = table; a < table + 0x300; a += 4) m.put_u32(a, a);
    // Must come after the address fill, which covers the quad words too. The largest index is 5 +
    // 3 = 8, so an untouched table has no index out of range and gives no warning.
    for (uint32_t q = 0; q < 6; ++q)
        for (uint32_t k = 0; k < 4; ++k) m.put_u32(table + 0x1E0 + 16 * q + 4 * k, (q + k) % 12);
    // One section holds both alpha lists, so alpha12 has to lie close behind alpha4. With the
    // defaults the section runs from 0x161C90 to 0x161CB0; the four bytes end at 0x161C9C and the
    // twelve at 0x161CAC.
    m.section(alpha4 & ~0xFu, 0x20);
    for (uint8_t i = 0; i < 4; ++i) m.put_bytes(alpha4 + i, std::vector<uint8_t>{static_cast<uint8_t>(0x10 + i)});
    for (uint8_t i = 0; i < 12; ++i) m.put_bytes(alpha12 + i, std::vector<uint8_t>{static_cast<uint8_t>(0x40 + i)});
    return m;
}

// For overlays known to parse, as the result is unwrapped without a check. The image refers to the
// bytes passed in and does not own them, so the vector has to outlive it.
formats::EeImage image_of(const std::vector<uint8_t>& bytes) { return formats::parse_overlay_image(bytes).value(); }

// The float whose raw bits are the address itself, not the address converted to a number. This is
// what a reader gets from a word of fire_field_memory, so a failed comparison shows which offset
// was read instead.
Ps2Float at_word(uint32_t a) { return Ps2Float::from_bits(a); }

// The table's lists lie back to back: corners at 0, their texture pairs at 0x40, the two point
// lists at 0x60 and 0x120, the quads at 0x1E0 and the two lists of pairs at 0x240 and 0x2A0. The
// checks favour first and last entries, where a wrong start or stride shows.
TEST(LevelWaterFireField, ReadsEveryListAtItsOffset) {
    const std::vector<uint8_t> bytes = fire_field_memory().overlay();
    const auto t = read_fire_field(image_of(bytes), fire_field_sources()[1]);
    ASSERT_TRUE(t.ok()) << t.error().alternate();
    const uint32_t b = kL1Table;
    EXPECT_EQ(t->corners[3], (std::array{at_word(b + 0x30), at_word(b + 0x34), at_word(b + 0x38), at_word(b + 0x3C)}));
    EXPECT_EQ(t->corner_uvs[2], (std::array{at_word(b + 0x50), at_word(b + 0x54)}));
    // Points are four words, so entry 11 starts 16 * 11 = 176 bytes in and its second word is at
    // 0x60 + 176 + 4 = 0x114.
    EXPECT_EQ(t->points_a[11][1], at_word(b + 0x60 + 16 * 11 + 4));
    EXPECT_EQ(t->points_b[0][0], at_word(b + 0x120));
    EXPECT_EQ(t->points_b[11][3], at_word(b + 0x120 + 16 * 11 + 12));
    EXPECT_EQ(t->uvs_a[5], (std::array{at_word(b + 0x240 + 40), at_word(b + 0x244 + 40)}));
    // The last word of the table, at 0x2A0 + 88 + 4 = 0x2FC. A section one word shorter would not
    // hold it.
    EXPECT_EQ(t->uvs_b[11][1], at_word(b + 0x2A0 + 88 + 4));
    EXPECT_EQ(t->quads[5], (std::array<uint32_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(t->quads[4][3], 7u);
    EXPECT_EQ(t->corner_alpha, (std::array<uint8_t, 4>{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(t->point_alpha[0], 0x40);
    EXPECT_EQ(t->point_alpha[11], 0x4B);
}

// Reading does not reject or clamp a bad index: the table keeps it as stored,
// fire_field_quad_in_range refuses the quad, and the warning lists the bad points.
TEST(LevelWaterFireField, AnIndexPastElevenIsKeptAndNamedInOneWarning) {
    // 11 is the last good index and 12 the first bad one. The last case writes its indices out of
    // order to show that the warning goes by quad and then by point, and that 0xFFFFFFFF is
    // printed unsigned.
    const struct {
        std::vector<std::array<uint32_t, 3>> puts;  // quad, point, index
        std::string warning;
    } cases[] = {
        {{}, ""},
        {{{2, 1, 11}}, ""},
        {{{0, 0, 12}}, "water: fire-field quad 0 point 0 names point 12 of 12: not drawn"},
        {{{5, 3, 0xFFFFFFFF}, {1, 2, 40}, {1, 1, 13}},
         "water: fire-field quad 1 point 1 names point 13 of 12, quad 5 point 3 names point 4294967295 of 12: "
         "not drawn"},
    };
    for (const auto& c : cases) {
        ConsoleMemory m = fire_field_memory();
        // Quads are 16 bytes and their indices 4 bytes each, so quad 5 point 3 lands at 0x1E0 + 80
        // + 12 = 0x23C, the last index word.
        for (const auto& [quad, point, index] : c.puts) m.put_u32(kL1Table + 0x1E0 + 16 * quad + 4 * point, index);
        const std::vector<uint8_t> bytes = m.overlay();
        const auto t = read_fire_field(image_of(bytes), fire_field_sources()[1]);
        ASSERT_TRUE(t.ok()) << t.error().alternate();
        for (const auto& [quad, point, index] : c.puts) {
            EXPECT_EQ(t->quads[quad][point], index);
            // The range check is on the whole quad but the expectation on a single index. It works
            // because no case puts both a good and a bad index into the same quad; a new case has
            // to keep to that.
            EXPECT_EQ(fire_field_quad_in_range(t->quads[quad]), index < 12) << quad;
        }
        EXPECT_EQ(fire_field_quads_warning(*t).value_or(""), c.warning);
    }
    // The alpha bytes outside the image.
    const std::vector<uint8_t> bytes = fire_field_memory(kL1Table, 0x150000, 0x150008).overlay();
    // The source still names 0x161C98 while the lists now sit at 0x150000. The table itself is in
    // place, so the failure is that of the four corner alpha bytes, and the error gives their
    // address and length.
    const auto t = read_fire_field(image_of(bytes), fire_field_sources()[1]);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().alternate(), "EE address 0x161c98 (+0x4) is not in the overlay");
}

// The array is indexed by position, not by level number: entry 2 belongs to level 14. In each
// entry checked here the point alpha list starts 8 bytes after the corner alpha list.
TEST(LevelWaterFireField, SourcesOfTheThreeLevels) {
    const auto& s = fire_field_sources();
    EXPECT_EQ(s[0].level, 0u);
    EXPECT_EQ(s[0].table, 0x1E11A0u);
    EXPECT_EQ(s[0].corner_alpha, 0x1619A0u);
    EXPECT_EQ(s[0].point_alpha, 0x1619A8u);
    EXPECT_EQ(s[1].level, 1u);
    EXPECT_EQ(s[2].level, 14u);
    EXPECT_EQ(s[2].table, 0x1E04D0u);
    EXPECT_EQ(s[2].corner_alpha, 0x161D38u);
    EXPECT_EQ(s[2].point_alpha, 0x161D40u);
}

// ---- The load step ------------------------------------------------------------------------

void put_level_file(const fs::path& root, uint32_t level, const std::string& name, const std::vector<uint8_t>& b) {
    // The level number is padded to two digits, so level 1 goes to levels/01, the folder name the
    // step's own error texts show.
    const fs::path dir = root / "levels" / fmt::format("{:02}", level);
    fs::create_directories(dir);
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before a test calls the load step.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                      std::streamsize(b.size()));
}

// A gameplay file whose one section set here is the moby instances, in the order given. That order
// matters, as the draw order of the water classes follows it.
std::vector<uint8_t> gameplay_with(std::vector<int32_t> classes) {
    formats::testing::GameplayWriter w;
    std::vector<formats::testing::MobyInstanceFields> mobys(classes.size());
    for (size_t i = 0; i < classes.size(); ++i) mobys[i].class_id = classes[i];
    w.set_section("moby_instances", formats::testing::moby_instances_section(mobys));
    return w.bytes();
}

// Gives each test a folder named after it, so tests do not see one another's level files. TearDown
// unsets QZ_WATER even when a failed ASSERT has left the test early, which keeps a switched-off
// water from leaking into the next test.
struct LevelWaterFolder : ::testing::Test {
    fs::path root = test_support::fresh_dir(std::string("level-water-") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<uint8_t> gameplay = gameplay_with({5, 751});
    void TearDown() override { set_switch("QZ_WATER", std::nullopt); }
};

// Both levels get the same overlay bytes, so the level number alone decides whether the table is
// read. Level 2 is not among the sources and gets no fire field.
TEST_F(LevelWaterFolder, ReadsTheFireFieldOnlyOnItsLevels) {
    const std::vector<uint8_t> overlay = fire_field_memory().overlay();
    for (uint32_t level : {1u, 2u}) put_level_file(root, level, "overlay.bin", overlay);
    testing::internal::CaptureStderr();
    const auto one = load_level_water(root, 1, gameplay);
    const auto two = load_level_water(root, 2, gameplay);
    // The captured text is taken before the first ASSERT. An ASSERT that returned with the capture
    // still running would break the next test that starts one.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(one.ok()) << one.error().alternate();
    ASSERT_TRUE(two.ok()) << two.error().alternate();
    ASSERT_TRUE(one->fire_field);
    EXPECT_EQ(one->fire_field->quads[1], (std::array<uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_FALSE(two->fire_field);  // the same data at level 1's addresses
    // The effect meshes are present although their glow tables are not in this overlay: that gap
    // is a line on standard error, checked below, and does not fail the step.
    EXPECT_TRUE(one->fx_meshes);
    // No water module, no strip table, no surface: nothing of water.
    EXPECT_TRUE(one->strip_groups.empty());
    // The gameplay file does hold a moby of class 751, but this program gives no list of surface
    // classes, so it adds no entry.
    EXPECT_TRUE(one->water_classes.empty());
    EXPECT_NE(err.find("fx: nanotech glow tables: EE address 0x301c00 (+0x4) is not in the overlay"), std::string::npos)
        << err;
}

TEST_F(LevelWaterFolder, AnOutOfRangeFireFieldIndexIsOneWarningOfTheLevel) {
    ConsoleMemory m = fire_field_memory();
    m.put_u32(kL1Table + 0x1E0, 12);
    // Quad 4 point 2: 16 * 4 + 8 = 72 bytes into the quads.
    m.put_u32(kL1Table + 0x1E0 + 16 * 4 + 8, 99);
    put_level_file(root, 1, "overlay.bin", m.overlay());
    testing::internal::CaptureStderr();
    const auto r = load_level_water(root, 1, gameplay);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << r.error().alternate();
    ASSERT_TRUE(r->fire_field);
    // The quads between the two damaged ones are read as usual; a bad index does not cost the
    // level its table.
    EXPECT_EQ(r->fire_field->quads[1], (std::array<uint32_t, 4>{1, 2, 3, 4}));
    const std::string line = "water: fire-field quad 0 point 0 names point 12 of 12, quad 4 point 2 names point 99 "
                             "of 12: not drawn\n";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    // Searching again from the end of the line found above shows that both quads share one warning
    // and that no second one follows.
    EXPECT_EQ(err.find("water: fire-field", at + line.size()), std::string::npos) << err;
}

// With the switch at "0" the step returns a good record, but the fire field, the effect meshes and
// the water classes stay empty.
TEST_F(LevelWaterFolder, TheWaterSwitchOffStopsAfterTheWaterWorld) {
    ConsoleMemory m = fire_field_memory();
    m.put_u32(kL1Table + 0x1E0, 12);  // not read with the water off
    put_level_file(root, 1, "overlay.bin", m.overlay());
    set_switch("QZ_WATER", "0");
    testing::internal::CaptureStderr();
    const auto r = load_level_water(root, 1, gameplay);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << r.error().alternate();
    // The overlay does carry a fire-field table for this level, so its absence here comes from the
    // switch.
    EXPECT_FALSE(r->fire_field);
    EXPECT_FALSE(r->fx_meshes);
    EXPECT_TRUE(r->water_classes.empty());
    // The water world is still built (this bare program has none of its
    // tables: its line), the effect meshes are not.
    EXPECT_EQ(err.rfind("water: level water data not read (", 0), 0u) << err;
    EXPECT_EQ(err.find("fx: "), std::string::npos) << err;
}

TEST_F(LevelWaterFolder, ABrokenWaterWorldIsReportedAndTheStepGoesOn) {
    put_level_file(root, 3, "overlay.bin", fire_field_memory().overlay());
    // The same broken file is loaded with the water off and on. Both runs report the water world
    // and carry on; what differs is whether the step gets as far as reading the moby instances
    // from that file.
    for (const char* water : {"0", "1"}) {
        set_switch("QZ_WATER", std::string(water));
        testing::internal::CaptureStderr();
        // A gameplay file too short for its header: the water world's cuboids do not read.
        const std::vector<uint8_t> broken(16, 0);
        const auto r = load_level_water(root, 3, broken);
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 matches at the very start only, so this checks that the report is
        // the first thing written.
        EXPECT_EQ(err.rfind("water: level water data not read (", 0), 0u) << err;
        EXPECT_NE(err.find("): no water managers\n"), std::string::npos) << err;
        if (std::string(water) == "0") {
            // The step has ended before the moby instances are needed, so the broken file costs
            // the record nothing but its water world.
            ASSERT_TRUE(r.ok()) << r.error().alternate();
            EXPECT_FALSE(r->water_world);
        } else {
            // The moby instances of the same file do not read either; the
            // error names the file.
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().alternate().rfind("levels/03/gameplay_ntsc.bin: ", 0), 0u) << r.error().alternate();
        }
    }
}

// Unlike a broken water world, an unreadable overlay is an error of the whole step. The missing
// case has to run first, as the second half puts a file at the same path.
TEST_F(LevelWaterFolder, AMissingOrBrokenOverlayFailsTheStep) {
    const auto missing = load_level_water(root, 4, gameplay);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().alternate().find("overlay.bin"), std::string::npos) << missing.error().alternate();
    put_level_file(root, 4, "overlay.bin", {1, 2, 3});
    const auto broken = load_level_water(root, 4, gameplay);
    ASSERT_FALSE(broken.ok());
    // The text is built from the file's path, the stage that failed and the parser's own reason.
    // Three bytes hold no section.
    EXPECT_EQ(broken.error().alternate(), "levels/04/overlay.bin: parsing the level overlay: overlay has no sections");
}

// ---- The water modules' program as the level's overlay -----------------------------------

// A light, two cuboids and, in this order, a moby of class 5, the
// ripple-zone moby (class 751, its private variables holding the zones'
// cuboids), a moby of the first strip list's class (0x11) and another 751.
std::vector<uint8_t> water_program_gameplay() {
    formats::testing::GameplayWriter w;
    formats::testing::ByteBuilder light;
    // A count of 1 and three zero words make a 16-byte header, followed by one light of 16 words.
    // Words 4 and 5 are 0.6 and -0.8, which form a vector of length 1 (0.36 + 0.64).
    light.add_u32(1);
    for (int i = 0; i < 3; ++i) light.add_u32(0);
    for (int i = 0; i < 16; ++i) light.add_u32(std::bit_cast<uint32_t>(i == 4 ? 0.6f : i == 5 ? -0.8f : 0.0f));
    w.set_section("directional_lights", light.bytes());
    formats::testing::ByteBuilder cuboids;
    cuboids.add_u32(2);
    for (int i = 0; i < 3; ++i) cuboids.add_u32(0);
    // Word k of cuboid r is r * 100 + k, so a value tells where it came from: 105 is word 5 of the
    // second cuboid.
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t k = 0; k < 32; ++k) cuboids.add_u32(r * 100 + k);
    w.set_section("cuboids", cuboids.bytes());
    std::vector<formats::testing::MobyInstanceFields> mobys(4);
    mobys[0].class_id = 5;
    // The variable blocks are deliberately crossed: the first moby uses block 1, eight zero bytes,
    // and the 751 moby block 0. A reader that paired blocks with mobys by position would hand the
    // zones the wrong one.
    mobys[0].pvar_index = 1;
    mobys[1].class_id = 751;
    mobys[1].pvar_index = 0;
    mobys[2].class_id = 0x11;
    mobys[3].class_id = 751;
    w.set_section("moby_instances", formats::testing::moby_instances_section(mobys));
    formats::testing::ByteBuilder block;
    // Block 0 as eight signed words; the cast stores -1 as 0xFFFFFFFF.
    for (int32_t v : {3, -1, 0, 1, 2, 4, 5, 99}) block.add_u32(static_cast<uint32_t>(v));
    const std::vector<std::vector<uint8_t>> blocks = {block.bytes(), std::vector<uint8_t>(8, 0)};
    formats::testing::set_pvar_sections(w, blocks);
    return w.bytes();
}

TEST_F(LevelWaterFolder, TheWaterModulesProgramThroughTheReaders) {
    const auto* program = formats::testing::overlay_program("water_level", formats::testing::water_level_layout());
    ASSERT_TRUE(program);
    put_level_file(root, 1, "overlay.bin", program->program.overlay);
    testing::internal::CaptureStderr();
    const auto r = load_level_water(root, 1, water_program_gameplay());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << r.error().alternate() << "\n" << err;
    // The strip lists of the setup calls, each read whole: class, wave
    // flag and record count.
    const struct {
        uint16_t class_id;
        uint8_t kind;
        size_t strips;
    } groups[] = {{0x11, 0, 7}, {0x12, 0, 7}, {0x21, 0, 9}, {0x31, 1, 32}, {0x41, 2, 3}, {0x41, 2, 4}};
    // Groups are kept one per strip list, not one per class: 0x41 is registered with two lists, of
    // 3 and 4 strips, and appears twice. The sizes are asserted before the loops index into them.
    ASSERT_EQ(r->strip_groups.size(), std::size(groups));
    for (size_t i = 0; i < std::size(groups); ++i) {
        const WaterStripGroup& g = r->strip_groups[i];
        EXPECT_EQ(g.class_id, groups[i].class_id) << i;
        EXPECT_EQ(g.kind, groups[i].kind) << i;
        ASSERT_EQ(g.strips.size(), groups[i].strips) << i;
        for (size_t n = 0; n < g.strips.size(); ++n) {
            const formats::WaterStrip& strip = g.strips[n];
            ASSERT_EQ(strip.vertices.size(), 4u);
            ASSERT_EQ(strip.pairs.size(), 4u);
            const auto& p = formats::testing::kFixtureStripPoints;
            // Record n of a list is the fixture's strip moved by 2 * n in its first coordinate, so
            // record 3 is off by 6. Reading at a wrong stride or repeating a record would show.
            // The values are compared as raw bits, as the vertices hold words.
            EXPECT_EQ(strip.vertices[3][0], std::bit_cast<uint32_t>(p[3][0] + 2.0f * float(n))) << i << " " << n;
            EXPECT_EQ(strip.vertices[1][1], std::bit_cast<uint32_t>(p[1][1]));
            EXPECT_EQ(strip.pairs[1][1], std::bit_cast<uint32_t>(1.0f));
            EXPECT_EQ(strip.word_16, 0u);
            EXPECT_EQ(strip.word_20, 2u);
            EXPECT_EQ(strip.half_60, 0x2040);
            EXPECT_EQ(strip.float_92, Ps2Float::from_host(19.5f));
        }
    }
    // 751 (the ripple zones' class) first, then the strip class 0x11; class
    // 5 carries no water and the second 751 adds nothing.
    EXPECT_EQ(r->water_classes, (std::vector<uint16_t>{kWaterSurfaceClass, 0x11}));
    ASSERT_TRUE(r->water_world);
    ASSERT_TRUE(r->water_world->ripple_zone_data);
    EXPECT_EQ(r->water_world->ripple_zone_data->bodies.size(), 21u);
    EXPECT_TRUE(r->water_world->ripple_params);
    ASSERT_TRUE(r->fire_field);
    // The program's table has the same index pattern as fire_field_memory, so all six quads are in
    // range.
    for (uint32_t q = 0; q < 6; ++q)
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(r->fire_field->quads[q][k], (q + k) % 12);
    EXPECT_TRUE(r->fx_meshes);
    EXPECT_EQ(err.find("water: level water data not read"), std::string::npos) << err;

    // The water switch off: the water world alone.
    set_switch("QZ_WATER", "0");
    // The text is captured and dropped, which keeps the step's lines out of the test's output.
    testing::internal::CaptureStderr();
    const auto off = load_level_water(root, 1, water_program_gameplay());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(off.ok());
    // This program gave six groups a moment ago, so the empty list is the work of the switch and
    // not of missing data.
    EXPECT_TRUE(off->strip_groups.empty());
    EXPECT_TRUE(off->water_classes.empty());
    EXPECT_TRUE(off->water_world);
    EXPECT_FALSE(off->fire_field);
}

TEST_F(LevelWaterFolder, AFireFieldIndexOfTwelveInTheProgramIsWarnedOnce) {
    const auto* program = formats::testing::overlay_program("water_level", formats::testing::water_level_layout());
    ASSERT_TRUE(program);
    // A copy, so that the edit below does not touch the program the other tests use.
    std::vector<uint8_t> overlay = program->program.overlay;
    // The first quad index, found by its value (0) after the table's points.
    const auto image = formats::parse_overlay_image(overlay);
    ASSERT_TRUE(image.ok());
    const auto slice = formats::ee_slice(*image, formats::testing::kFixtureFireFieldQuads, 4);
    ASSERT_TRUE(slice.ok());
    // The slice points into the overlay's own bytes, so the difference of the two pointers turns a
    // console address into an offset in the file. It would mean nothing if the image held a copy.
    const size_t at = size_t(slice->data() - overlay.data());
    // Changes the low byte of a little-endian word that was 0, which makes the whole index 12.
    // Quad 0 becomes 12, 1, 2, 3.
    overlay[at] = 12;
    put_level_file(root, 1, "overlay.bin", overlay);
    testing::internal::CaptureStderr();
    const auto r = load_level_water(root, 1, water_program_gameplay());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << r.error().alternate();
    ASSERT_TRUE(r->fire_field);
    EXPECT_FALSE(fire_field_quad_in_range(r->fire_field->quads[0]));
    const std::string line = "water: fire-field quad 0 point 0 names point 12 of 12: not drawn\n";
    const size_t said = err.find(line);
    EXPECT_NE(said, std::string::npos) << err;
    EXPECT_EQ(err.find("water: fire-field", said + line.size()), std::string::npos) << err;
}

// ---- A moved level's strips through the code match --------------------------------------

// Level 1 holds the reference program, level 5 the moved build with the
// same strip set-up calls elsewhere and their tables elsewhere: the loader
// finds the registrations through the code match and reads every group at
// its moved address; the level's mobys of three strip classes (and one of
// none, and repeats) give the draw order of their first appearance.
TEST_F(LevelWaterFolder, AMovedLevelsStripRegistrationsOfThreeClasses) {
    const auto* reference = formats::testing::overlay_program("water_level", formats::testing::water_level_layout());
    const auto* moved =
        formats::testing::overlay_program("water_moved_level", formats::testing::water_moved_level_layout());
    ASSERT_TRUE(reference && moved);
    // Level 1's overlay has to be in the same root even though level 5 is the one loaded, as the
    // code match takes it as its reference.
    put_level_file(root, 1, "overlay.bin", reference->program.overlay);
    put_level_file(root, 5, "overlay.bin", moved->program.overlay);
    testing::internal::CaptureStderr();
    const auto r = load_level_water(root, 5, gameplay_with({0x41, 5, 0x21, 0x41, 0x11, 0x21}));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << r.error().alternate() << "\n" << err;
    // The table names are looked up in the layout of either build. Classes 0x11 and 0x12 share
    // item_table0, so two groups may start at the same address.
    const struct {
        uint16_t class_id;
        uint8_t kind;
        const char* table;
        size_t strips;
    } groups[] = {{0x11, 0, "item_table0", 7},  {0x12, 0, "item_table0", 7},  {0x21, 0, "item_table1", 9},
                  {0x31, 1, "gp_table_ptr", 32}, {0x41, 2, "item_table3a", 3}, {0x41, 2, "item_table3b", 4}};
    ASSERT_EQ(r->strip_groups.size(), std::size(groups));
    for (size_t i = 0; i < std::size(groups); ++i) {
        const WaterStripGroup& g = r->strip_groups[i];
        EXPECT_EQ(g.class_id, groups[i].class_id) << i;
        EXPECT_EQ(g.kind, groups[i].kind) << i;
        EXPECT_EQ(g.first, moved->at(groups[i].table)) << i;
        // The same table lies elsewhere in the reference program. Without this check a loader that
        // used level 1's addresses could go unnoticed if the two layouts ever agreed.
        EXPECT_NE(g.first, reference->at(groups[i].table)) << i;
        ASSERT_EQ(g.strips.size(), groups[i].strips) << i;
        for (size_t n = 0; n < g.strips.size(); ++n) {
            const formats::WaterStrip& strip = g.strips[n];
            // Strip records are 96 bytes apart, so record 2 of a group is at first + 192.
            EXPECT_EQ(strip.address, g.first + 96 * n);
            ASSERT_EQ(strip.vertices.size(), 4u);
            const auto& p = formats::testing::kFixtureStripPoints;
            EXPECT_EQ(strip.vertices[2][0], std::bit_cast<uint32_t>(p[2][0] + 2.0f * float(n))) << i << " " << n;
            EXPECT_EQ(strip.pairs[2][0], std::bit_cast<uint32_t>(1.0f));
            EXPECT_EQ(strip.half_60, 0x2040);
        }
    }
    // The order is that of the mobys, 0x41 before 0x21 before 0x11, the reverse of the
    // registrations. 0x41 appears once despite its two groups, 5 matches no group, and 0x12 and
    // 0x31 are registered but have no moby in the level.
    EXPECT_EQ(r->water_classes, (std::vector<uint16_t>{0x41, 0x21, 0x11}));
    EXPECT_FALSE(r->fire_field);  // level 5 has none
}

}  // namespace
}  // namespace qz::engine
