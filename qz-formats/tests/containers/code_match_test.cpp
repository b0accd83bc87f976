#include "qz-formats/src/containers/code_match.hpp"

#include <gtest/gtest.h>

#include <set>

#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/tools.hpp"

namespace qz::formats {
namespace {

using testing::BuiltProgram;

TEST(CodeMatch, RoutinesFoundAgainAtTheirNewAddresses) {
    const BuiltProgram* ref = testing::reference_program();
    const BuiltProgram* moved = testing::moved_program();
    ASSERT_TRUE(ref && moved);
    const CodeMatch match = code_match_new(ref->loaded, moved->loaded);
    EXPECT_FALSE(match.identical);
    for (const char* routine : {"main_loop", "use_table", "use_table_decoy", "use_gp", "text_routine", "draw_fonts",
                                "callback", "ripple_guard", "scan_target", "tri0", "tri1", "tri2", "caller0",
                                "handler0", "caller1", "handler1", "caller2", "handler2", "caller3", "handler3"}) {
        const uint32_t r = ref->at(routine), x = moved->at(routine);
        ASSERT_NE(r, x);
        EXPECT_EQ(code_match_candidates(match, r), std::vector<uint32_t>{x}) << routine;
        EXPECT_TRUE(code_match_unique(match, r)) << routine;
        EXPECT_TRUE(overlay_code_lookup(match, r, x)) << routine;
        EXPECT_FALSE(overlay_code_lookup(match, r, x + 4)) << routine;
    }
    // use_table and its decoy share their first four words: the window finds both.
    const auto body = routine_body(ref->loaded, ref->at("use_table"));
    ASSERT_TRUE(body);
    const auto norm = normalize_mips_words(std::span(ref->loaded.code).subspan(body->first, 4));
    const auto window = match.windows.find(CodeWindow{{norm[0].word, norm[1].word, norm[2].word, norm[3].word}});
    ASSERT_NE(window, match.windows.end());
    EXPECT_EQ(window->second, (std::vector<uint32_t>{moved->at("use_table"), moved->at("use_table_decoy")}));

    // Two copies in the moved build; a routine whose tail changed has none.
    EXPECT_EQ(code_match_candidates(match, ref->at("twin")),
              (std::vector<uint32_t>{moved->at("twin"), moved->at("twin_copy")}));
    EXPECT_FALSE(code_match_unique(match, ref->at("twin")));
    EXPECT_TRUE(code_match_candidates(match, ref->at("use_long")).empty());
    EXPECT_TRUE(code_match_candidates(match, ref->loaded.code_base - 4).empty());
    EXPECT_TRUE(code_match_candidates(match, ref->at("main_loop") + 2).empty());
}

TEST(CodeMatch, DataAddressesTranslated) {
    const BuiltProgram* ref = testing::reference_program();
    const BuiltProgram* moved = testing::moved_program();
    ASSERT_TRUE(ref && moved);
    CodeMatch match = code_match_new(ref->loaded, moved->loaded);
    EXPECT_FALSE(match.reference_map.has_value());
    // Formed by lui/addiu, lui/ori, lui/load pairs, through the global pointer,
    // and (long_table) found only by the shorter window of the second pass.
    for (const char* symbol : {"data_table", "decoy_table", "gp_var", "gp_var2", "gp_table_ptr", "item_table0",
                               "item_table1", "item_table3a", "item_table3b", "glyphs1", "glyphs2", "glyphs3",
                               "ripple_a", "ripple_c", "ripple_e", "callback", "long_table"}) {
        const auto t = code_match_translate(match, ref->at(symbol));
        ASSERT_TRUE(t.has_value()) << symbol;
        EXPECT_EQ(*t, moved->at(symbol)) << symbol;
    }
    EXPECT_TRUE(match.reference_map.has_value());
    // Only the duplicated routine forms it: neither pass can choose.
    EXPECT_FALSE(code_match_translate(match, ref->at("twin_table")).has_value());
    // Never formed by any code.
    EXPECT_FALSE(code_match_translate(match, ref->at("descriptor_a")).has_value());
}

TEST(CodeMatch, IdenticalImagesMapEveryAddressToItself) {
    const BuiltProgram* ref = testing::reference_program();
    ASSERT_TRUE(ref);
    auto again = load_level_overlay(ref->program.overlay);
    ASSERT_TRUE(again.ok());
    CodeMatch match = code_match_new(ref->loaded, *again);
    EXPECT_TRUE(match.identical);
    EXPECT_TRUE(match.windows.empty());
    const uint32_t twin = ref->at("twin");
    EXPECT_EQ(code_match_candidates(match, twin), std::vector<uint32_t>{twin});
    EXPECT_TRUE(code_match_candidates(match, ref->loaded.code_base - 4).empty());
    EXPECT_TRUE(code_match_unique(match, 0x12345678));
    EXPECT_TRUE(overlay_code_lookup(match, twin, twin));
    EXPECT_FALSE(overlay_code_lookup(match, twin, twin + 4));
    EXPECT_EQ(code_match_translate(match, 0x12345678), 0x12345678u);
    EXPECT_FALSE(match.reference_map.has_value());
}

// Hand-made code sections: routines that open with zero words, and loaded code
// with long empty stretches.
LoadedOverlay overlay_of(uint32_t base, std::vector<uint32_t> code, std::set<uint32_t> entries) {
    LoadedOverlay o;
    o.code = std::move(code);
    o.code_base = base;
    o.code_end = uint64_t{base} + 4 * o.code.size();
    o.entries = std::move(entries);
    return o;
}

// Every loaded address whose code normalises like the reference routine: the
// plain search the window table speeds up.
std::vector<uint32_t> every_match(const LoadedOverlay& ref, uint32_t a, const LoadedOverlay& loaded) {
    const auto body = routine_body(ref, a);
    const auto norm = normalize_mips_words(std::span(ref.code).subspan(body->first, body->second));
    std::vector<uint32_t> out;
    for (size_t i = 0; i + norm.size() <= loaded.code.size(); ++i) {
        const auto at = normalize_mips_words(std::span(loaded.code).subspan(i, norm.size()));
        if (std::equal(at.begin(), at.end(), norm.begin(), [](auto& x, auto& y) { return x.word == y.word; }))
            out.push_back(loaded.code_base + static_cast<uint32_t>(4 * i));
    }
    return out;
}

TEST(CodeMatch, RoutinesOpeningWithZerosAcrossEmptyStretches) {
    constexpr uint32_t kAddiu = 0x25280005, kAddu = 0x01095021;  // addiu t0,t1,5; addu t2,t0,t1
    constexpr uint32_t kLui = 0x3C080020, kLw = 0x8D091234;      // lui t0,0x20; lw t1,0x1234(t0)
    constexpr uint32_t kLuiMoved = 0x3C080021, kLwMoved = 0x8D090010;
    // Five zeros then code; four zeros forming an address; nothing but zeros.
    const LoadedOverlay ref = overlay_of(0x100000,
                                         {0, 0, 0, 0, 0, kAddiu, kAddu, kAddiu,  //
                                          0, 0, 0, 0, kLui, kLw, kAddu,          //
                                          0, 0, 0, 0, 0, 0},
                                         {0x100000, 0x100020, 0x10003C});
    std::vector<uint32_t> code;
    auto zeros = [&](size_t n) { code.insert(code.end(), n, 0u); };
    auto put = [&](std::initializer_list<uint32_t> w) { code.insert(code.end(), w); };
    put({kAddiu});
    zeros(20000);
    put({kAddiu});
    zeros(4);
    put({kAddiu, kAddu, kAddiu});  // four zeros: too few
    zeros(5);
    put({kAddiu, kAddu, kAddiu});  // the copy
    zeros(6);
    put({kAddiu, kAddu, kAddiu});  // six zeros: one too many at its start, the copy one word on
    zeros(4);
    put({kLuiMoved, kLwMoved, kAddu});
    zeros(3);
    const LoadedOverlay loaded = overlay_of(0x200000, code, {});
    const CodeMatch match = code_match_new(ref, loaded);
    ASSERT_FALSE(match.identical);

    struct Case {
        uint32_t routine;
        size_t matches;
    };
    for (const Case c : {Case{0x100000, 2}, Case{0x100020, 1}, Case{0x10003C, 20000 - 6 + 1 + 1}}) {
        const auto plain = every_match(ref, c.routine, loaded);
        EXPECT_EQ(plain.size(), c.matches) << std::hex << c.routine;
        EXPECT_EQ(code_match_candidates(match, c.routine), plain) << std::hex << c.routine;
    }
    // The address formed after the four zeros is found again in the copy.
    CodeMatch translating = code_match_new(ref, loaded);
    EXPECT_EQ(code_match_translate(translating, 0x00201234), 0x00210010u);
}

TEST(CodeMatch, RoutineBodies) {
    const BuiltProgram* ref = testing::reference_program();
    ASSERT_TRUE(ref);
    const LoadedOverlay& o = ref->loaded;
    auto words = [&](uint32_t a) {
        auto b = routine_body(o, a);
        return b ? static_cast<int64_t>(b->second) : -1;
    };
    // Up to the next entry, or 0x8000 bytes, or the end of the code.
    EXPECT_EQ(words(ref->at("use_table")), 6);
    EXPECT_EQ(words(ref->at("use_table") + 8), 4);
    EXPECT_EQ(words(ref->at("scan_target")), 0x8000 / 4);
    EXPECT_EQ(words(ref->at("handler3")), static_cast<int64_t>((o.code_end - ref->at("handler3")) / 4));
    EXPECT_EQ(words(o.code_base - 4), -1);
    EXPECT_EQ(words(static_cast<uint32_t>(o.code_end)), -1);
}

TEST(CodeMatch, WaterCallSites) {
    const BuiltProgram* ref = testing::reference_program();
    const BuiltProgram* moved = testing::moved_program();
    ASSERT_TRUE(ref && moved);
    auto expected = [](const BuiltProgram& p) {
        return std::vector<WaterCallSite>{
            {7, p.at("item_table0"), 0x11, 0},  {7, p.at("item_table0"), 0x12, 0},
            {9, p.at("item_table1"), 0x21, 0},  {0x20, p.at("gp_table_ptr"), 0x31, 1},
            {3, p.at("item_table3a"), 0x41, 2}, {4, p.at("item_table3b"), 0x41, 2},
        };
    };
    EXPECT_EQ(scan_water_call_sites(code_match_new(ref->loaded, moved->loaded)), expected(*moved));
    auto again = load_level_overlay(ref->program.overlay);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(scan_water_call_sites(code_match_new(ref->loaded, *again)), expected(*ref));
    // Without the called routine in the loaded code there is nothing to scan.
    EXPECT_TRUE(scan_water_call_sites(code_match_new(moved->loaded, ref->loaded)).empty());
}

TEST(CodeMatch, RippleAddressGroups) {
    const BuiltProgram* ref = testing::reference_program();
    const BuiltProgram* moved = testing::moved_program();
    ASSERT_TRUE(ref && moved);
    EXPECT_EQ(ref->at("ripple_guard"), 0x2B7A48u);
    EXPECT_EQ(ref->at("ripple_a"), 0x1CAD00u);
    CodeMatch match = code_match_new(ref->loaded, moved->loaded);
    const auto params = ripple_param_addresses(match);
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(*params, (std::array<uint32_t, 6>{moved->at("ripple_a"), moved->at("ripple_b"), moved->at("ripple_c"),
                                                moved->at("ripple_d"), moved->at("ripple_e"), moved->at("ripple_f")}));
    // The zone group's guard routine is not in this program.
    EXPECT_FALSE(ripple_zone_addresses(match).has_value());

    auto again = load_level_overlay(ref->program.overlay);
    ASSERT_TRUE(again.ok());
    CodeMatch same = code_match_new(ref->loaded, *again);
    const auto zones = ripple_zone_addresses(same);
    ASSERT_TRUE(zones.has_value());
    EXPECT_EQ(zones->body_count, 21u);
    EXPECT_EQ(zones->zone_count, 7u);
    EXPECT_EQ(zones->addresses,
              (std::array<uint32_t, 7>{0x1E34C0, 0x1FA5E8, 0x1FA608, 0x1FA628, 0x1FA590, 0x1FA650, 0x1FA6A0}));
}

}  // namespace
}  // namespace qz::formats
