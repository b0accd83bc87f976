// The screen tints' record: the QZ_SCREEN_TINT forms, the first four
// entries packed into the pass's 24 words, and the camera's component
// written only when a word changes.
#include "qz-engine/src/post/screen_tint.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "core/src/switches.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine {
namespace {

TEST(ScreenTintSwitch, TheFormsOfColourColonBlend) {
    struct Case {
        const char* text;
        std::optional<game::ScreenTintEntry> want;
    };
    // Both sides are bare hexadecimal with an optional plus sign, split by a single colon. The
    // limit is on the value and not on the number of digits, so leading zeros pass while 1FFFFFFFF
    // and 100 fail. Spaces, a minus sign, an 0x prefix and an empty side are refused.
    const Case cases[] = {
        {"800000FF:44", game::ScreenTintEntry{0x800000FFu, 0x44}},
        {"FF:44", game::ScreenTintEntry{0xFFu, 0x44}},  // red 255, alpha 0
        {"+80ff00ff:+C4", game::ScreenTintEntry{0x80FF00FFu, 0xC4}},
        {"FFFFFFFF:FF", game::ScreenTintEntry{0xFFFFFFFFu, 0xFF}},
        {"abcdef09:a0", game::ScreenTintEntry{0xABCDEF09u, 0xA0}},  // every lower-case digit
        {"ABCDEF:AF", game::ScreenTintEntry{0xABCDEFu, 0xAF}},
        {"FG:44", std::nullopt},
        {"FF:g", std::nullopt},
        {"0:0", game::ScreenTintEntry{0, 0}},
        {"00000000800000FF:44", game::ScreenTintEntry{0x800000FFu, 0x44}},  // leading zeros do not overflow
        {"1FFFFFFFF:44", std::nullopt},  // past 32 bits
        {"FF:100", std::nullopt},        // past a byte
        {":44", std::nullopt},
        {"FF:", std::nullopt},
        {"FF44", std::nullopt},
        {"-FF:44", std::nullopt},
        {"FF:-4", std::nullopt},
        {"+:44", std::nullopt},
        {" FF:44", std::nullopt},
        {"FF:44:1", std::nullopt},
        {"0xFF:44", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_screen_tint(c.text), c.want) << c.text;
}

TEST(ScreenTintRecord, TheFirstFourTintsTheirBlendsAndTheCount) {
    std::array<uint32_t, 24> none{};
    EXPECT_EQ(screen_tint_record({}).words, none);
    const std::vector<game::ScreenTintEntry> five{
        {0x800000FFu, 0x44}, {0x01020304u, 0x48}, {0xA0B0C0D0u, 0x00}, {0x7F000000u, 0xFF}, {0x80FFFFFFu, 0x44}};
    const ScreenTint r = screen_tint_record(five);
    // Words 0 to 15 hold four colours with one byte a word, lowest byte first: 0x800000FF becomes
    // 255, 0, 0, 0x80. Words 16 to 19 hold the blends in the same order, word 20 the count, and
    // the last three stay zero.
    const std::array<uint32_t, 24> want{255,  0,    0,    0x80, 4,    3,    2, 1,    0xD0, 0xC0, 0xB0, 0xA0,
                                        0,    0,    0,    0x7F, 0x44, 0x48, 0, 0xFF, 4,    0,    0,    0};
    EXPECT_EQ(r.words, want) << "the fifth (the switch's, always last) is dropped";
    // A one-entry view of the same list shows that slots past the count are cleared.
    const ScreenTint one = screen_tint_record(std::span(five).first(1));
    EXPECT_EQ(one.words[20], 1u);
    EXPECT_EQ(one.words[17], 0u);
    EXPECT_EQ(one.words[4], 0u) << "the slots past the count are zero";
}

// Sets the switch for one scope and clears it on the way out, also when a failed ASSERT returns
// early. It clears the switch instead of restoring an earlier value, so two of these should not be
// nested.
struct TintEnv {
    explicit TintEnv(const char* value) {
        set_switch("QZ_SCREEN_TINT", value ? std::optional<std::string>(value) : std::nullopt);
    }
    ~TintEnv() { set_switch("QZ_SCREEN_TINT", std::nullopt); }
};

TEST(UpdateScreenTint, TheGamesTintsThenTheSwitchsOnTheWorldCamera) {
    platform::World w;
    update_screen_tint(w);  // no camera: nothing
    const platform::Entity camera = w.spawn();
    w.insert(camera, WorldCamera{});
    {
        TintEnv env(nullptr);
        update_screen_tint(w);
        w.apply_commands();
        ASSERT_NE(w.get<ScreenTint>(camera), nullptr) << "inserted even with no tint";
        EXPECT_EQ(w.get<ScreenTint>(camera)->words[20], 0u);
    }
    {
        TintEnv env("800000FF:44");
        update_screen_tint(w);
        w.apply_commands();
        const ScreenTint& t = *w.get<ScreenTint>(camera);
        // 800000FF reads as red 255 and alpha 128, and the blend 0x44 goes to word 16.
        EXPECT_EQ(t.words[20], 1u);
        EXPECT_EQ((std::array<uint32_t, 5>{t.words[0], t.words[1], t.words[2], t.words[3], t.words[16]}),
                  (std::array<uint32_t, 5>{255, 0, 0, 128, 0x44}));
        // The game's pulse comes first, the switch's after it.
        gameplay::Play play;
        // Console globals are raw 32-bit words, so the float is stored as its bit pattern;
        // converting 1.0f to an integer would store 1 instead.
        play.game.game.console_globals[game::kPulseGlobal] = std::bit_cast<uint32_t>(1.0f);
        w.insert_resource(std::move(play));
        update_screen_tint(w);
        w.apply_commands();
        const ScreenTint& both = *w.get<ScreenTint>(camera);
        // Words 3 and 7 are the alphas of the first and second tints. Finding the switch's 128 in
        // word 7 proves that it was added after the pulse.
        EXPECT_EQ(both.words[20], 2u);
        EXPECT_EQ(both.words[3], 32u) << "the pulse's alpha at frame 0";
        EXPECT_EQ(both.words[7], 128u);
    }
    {
        TintEnv env("not a tint");
        update_screen_tint(w);
        w.apply_commands();
        // The play state from the block above is still in the world, so the one tint left is the
        // pulse.
        EXPECT_EQ(w.get<ScreenTint>(camera)->words[20], 1u) << "an unreadable switch is ignored";
    }
}

}  // namespace
}  // namespace qz::engine
