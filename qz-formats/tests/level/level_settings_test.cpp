/*
 * Checks the three readers of the level settings in a gameplay file: background colour, fog and
 * death height. Each takes the whole file and finds the section through the offset stored in its
 * first word. The first test writes known fields and reads them back; the second shortens the file
 * step by step to pin down how many bytes each reader needs and which error it gives.
 */
#include "qz-formats/src/level/level_settings.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/level_settings_writer.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats {
namespace {

using testing::ByteBuilder;
using testing::GameplayWriter;
using testing::LevelSettingsSpec;

TEST(LevelSettings, ReadsTheFieldsOfTheSection) {
    LevelSettingsSpec spec;
    // 511 is 0x1FF, so its low byte gives 255; 0x12345601 gives 1, where clamping would give 255.
    spec.background = {0x12345601, 511, 0x80};  // only the low bytes count, no clamping
    spec.fog_colour = {3, 0x104, 0xFFFFFFFF};
    spec.fog_near = 1000.5f;
    spec.fog_far = 64000;
    spec.fog_near_value = 255;
    spec.fog_far_value = 17;
    spec.death_height = -12.25f;
    GameplayWriter w;
    w.set_section("directional_lights", std::vector<uint8_t>(20, 0xEE));  // the section need not come first
    w.set_section("level_settings", testing::level_settings_bytes(spec));
    const auto file = w.bytes();

    auto colour = read_background_colour(file);
    ASSERT_TRUE(colour.ok()) << colour.error().message();
    EXPECT_EQ(*colour, (std::array<uint8_t, 3>{0x01, 255, 0x80}));
    auto fog = read_level_fog(file);
    ASSERT_TRUE(fog.ok()) << fog.error().message();
    EXPECT_EQ(*fog, (LevelFog{1000.5f, 64000, 255, 17, {3, 4, 255}}));
    auto death = read_death_height(file);
    ASSERT_TRUE(death.ok()) << death.error().message();
    EXPECT_EQ(*death, -12.25f);
}

TEST(LevelSettings, EachReaderChecksOnlyTheBytesItReads) {
    constexpr const char* kShort = "gameplay file too short for level settings";
    constexpr const char* kNone = "gameplay file has no level-settings section";
    // Makes a file of zeros apart from the section offset p in its first word, so just the offset
    // and the length decide the outcome.
    auto settings_at = [](uint32_t p, size_t length) {
        ByteBuilder b(length);
        b.put_u32(0, p);
        return b.take();
    };
    struct Case {
        std::vector<uint8_t> file;
        const char* colour;  // nullptr: read
        const char* fog;
        const char* death;
    };
    // From the section start, colour needs 12 bytes, fog 40 and death height 44. An offset of 0
    // means no section and is reported as such even in a 4-byte file, while 3 bytes cannot hold
    // the offset and count as too short. In 32 bits 0xFFFFFFF8 + 12 would wrap to 4 and seem to
    // fit in 64 bytes.
    const std::vector<Case> cases = {
        {std::vector<uint8_t>(3), kShort, kShort, kShort},
        {settings_at(0, 4), kNone, kNone, kNone},
        {settings_at(0, 400), kNone, kNone, kNone},
        {settings_at(16, 16 + 11), kShort, kShort, kShort},
        {settings_at(16, 16 + 12), nullptr, kShort, kShort},
        {settings_at(16, 16 + 40), nullptr, nullptr, kShort},  // ends 4 bytes before the death height
        {settings_at(16, 16 + 44), nullptr, nullptr, nullptr},
        {settings_at(0xFFFFFFF8u, 64), kShort, kShort, kShort},  // the sum is taken in 64 bits
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auto check = [&](const auto& r, const char* want, const char* what) {
            if (!want) {
                // The streamed part is evaluated only when the expectation fails, so error() is
                // not called on a good result.
                EXPECT_TRUE(r.ok()) << i << " " << what << ": " << r.error().message();
            } else {
                // ASSERT returns from this lambda alone; the remaining readers and cases still
                // run.
                ASSERT_FALSE(r.ok()) << i << " " << what;
                EXPECT_EQ(r.error().message(), want) << i << " " << what;
            }
        };
        check(read_background_colour(c.file), c.colour, "colour");
        check(read_level_fog(c.file), c.fog, "fog");
        check(read_death_height(c.file), c.death, "death height");
    }
}

}  // namespace
}  // namespace qz::formats
