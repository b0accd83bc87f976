/*
 * Checks how a level's fog record becomes the fog uniform, what state the fog settings of a new
 * level start in, and which texts are read as six camera numbers. The uniform and the settings
 * depend on environment variables read during the call, so those tests hold a ScopedEnv around it.
 * The number parser depends on its text alone.
 */
#include "qz-engine/src/view/fog_state.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using test_support::ScopedEnv;

TEST(Fog, UniformFromTheLevelRecord) {
    ScopedEnv env({{"QZ_FOG", std::nullopt}});
    // The record gives a start and an end depth, the value F at each, and a colour. F falls from
    // 255 at 0 to 48 at 32768, so the slope is -207 / 32768 and the value at depth 0 is 255.
    const FogUniform u = fog_uniform_from_level({0, 32768, 255, 48, {24, 48, 144}});
    EXPECT_EQ(u.colour, (std::array<float, 4>{24 / 255.0f, 48 / 255.0f, 144 / 255.0f, 1.0f}));
    EXPECT_EQ(u.ramp[0], -207.0f / 32768.0f);
    EXPECT_EQ(u.ramp[1], 255.0f);
    EXPECT_EQ(u.ramp[2], 48.0f);
    EXPECT_EQ(u.ramp[3], 255.0f);

    // The slope is taken as ((f1 - f0) * 32 / d) / 32 in single precision.
    const FogRecord odd{1000, 7001, 200, 17, {}};
    const float expected = ((17.0f - 200.0f) * 32.0f / 6001.0f) * 0.03125f;
    EXPECT_EQ(fog_uniform_from_level(odd).ramp[0], expected);
    // The second word is where the line would stand at depth 0: (7001 * 200 - 1000 * 17) / 6001 is
    // about 230.5, which falls to 200 at depth 1000.
    EXPECT_EQ(fog_uniform_from_level(odd).ramp[1], (7001.0f * 200.0f - 1000.0f * 17.0f) / 6001.0f);

    // Equal depths divide by zero, and the uniform passes the infinite slope on unchanged.
    const FogUniform flat = fog_uniform_from_level({500, 500, 255, 0, {}});
    EXPECT_FALSE(std::isfinite(flat.ramp[0]));
}

TEST(Fog, SwitchTurnsTheFogOffOnlyForZero) {
    for (const auto& [value, enabled] : std::vector<std::pair<std::string, float>>{
             {" 0 ", 0.0f}, {"0", 0.0f}, {"00", 1.0f}, {"false", 1.0f}, {"off", 1.0f}}) {
        ScopedEnv env({{"QZ_FOG", value}});
        // The fourth colour component is the on/off flag of the fog, not an opacity.
        EXPECT_EQ(fog_uniform_from_level({0, 10, 0, 0, {}}).colour[3], enabled) << value;
    }
}

// The settings take the level's tables and fog, the underwater look and
// zeroes for the rest; the two switches are read trimmed, each exact value
// alone changing them.
TEST(Fog, SettingsOfANewLevel) {
    FogWorld world;
    // The sizes differ from table to table, so a mix-up between them would show.
    world.zones.circles.resize(3);
    world.zones.records.resize(2);
    world.point_lights.lights.resize(4);
    world.point_lights.grid = {7, 8};
    world.collision.emplace();
    const FogRecord level{100, 900, 250, 40, {1, 2, 3}};
    {
        ScopedEnv env({{"QZ_FOG_ZONES", std::nullopt}, {"QZ_UNDERWATER", std::nullopt}});
        const FogSettings s = fog_settings_new(world, level);
        EXPECT_EQ(s.zones.circles.size(), 3u);
        EXPECT_EQ(s.zones.records.size(), 2u);
        EXPECT_EQ(s.point_lights.lights.size(), 4u);
        EXPECT_EQ(s.point_lights.grid, (std::vector<uint32_t>{7, 8}));
        EXPECT_TRUE(s.collision.has_value());
        EXPECT_EQ(s.current_fog, level);
        EXPECT_EQ(s.tint, (std::array<uint8_t, 4>{24, 48, 144, 64}));
        EXPECT_EQ(s.underwater_fog, (FogRecord{0, 32768, 255, 48, {24, 48, 144}}));
        EXPECT_EQ(s.saved_fog, FogRecord{});
        EXPECT_FALSE(s.in_zone || s.placement_seen || s.fog_request_seen || s.underwater);
        // The counters are unsigned, so one sum checks that they all start at zero.
        EXPECT_EQ(s.zone_index + s.placement_frame + s.fog_request_frame, 0u);
        EXPECT_EQ(s.event_saved + s.event_cursor, 0u);
        EXPECT_EQ(s.zone_t, 0.0f);
        EXPECT_TRUE(s.zones_enabled);
        EXPECT_EQ(s.underwater_mode, FogSettings::kUnderwaterDetect);
    }
    struct Case {
        std::optional<std::string> zones, underwater;
        bool zones_enabled;
        uint8_t mode;
    };
    // Blanks are trimmed, then the whole text must match: 0 turns the zones off, and 0 or 1 picks
    // never or always for the underwater look. Longer texts such as 00, or a digit followed by a
    // stray byte, leave the defaults.
    const Case cases[] = {
        {"0", "1", false, FogSettings::kUnderwaterAlways},
        {" 0 ", " 0\t", false, FogSettings::kUnderwaterNever},
        {"1", "yes", true, FogSettings::kUnderwaterDetect},
        {"00", "2", true, FogSettings::kUnderwaterDetect},
        {"off", "", true, FogSettings::kUnderwaterDetect},
        {"0\xff", "1\xff", true, FogSettings::kUnderwaterDetect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zones.value_or("unset") + " / " + c.underwater.value_or("unset"));
        ScopedEnv env({{"QZ_FOG_ZONES", c.zones}, {"QZ_UNDERWATER", c.underwater}});
        const FogSettings s = fog_settings_new({}, level);
        EXPECT_EQ(s.zones_enabled, c.zones_enabled);
        EXPECT_EQ(s.underwater_mode, c.mode);
    }
}

TEST(Fog, CameraNumbers) {
    using Six = std::optional<std::array<float, 6>>;
    EXPECT_EQ(parse_camera_numbers("1,2,3,4,5,6"), (Six{{1, 2, 3, 4, 5, 6}}));
    // Signs, exponents, blanks around a number and a missing digit on either side of the point are
    // accepted.
    EXPECT_EQ(parse_camera_numbers(" -1.5 , +2, .5, 3., 1e2 ,-0 "), (Six{{-1.5f, 2, 0.5f, 3, 100, -0.0f}}));
    // The first and last digits both open a number.
    EXPECT_EQ(parse_camera_numbers("9,-9.5,+90,0,09,99e1"), (Six{{9, -9.5f, 90, 0, 9, 990}}));
    // Too small for a float: 0, as a decimal parse rounds it.
    EXPECT_EQ(parse_camera_numbers("1e-50,-1e-400,3,4,5,6"), (Six{{0, -0.0f, 3, 4, 5, 6}}));
    // One bad piece rejects the whole text. A number too large for a float, such as 1e50, is
    // refused, unlike one too small, which becomes 0. The words inf and nan, hexadecimal, a blank
    // inside a piece and an empty piece are refused too.
    for (const char* bad : {"1,2,3,4,5", "1,2,3,4,5,6,7", "1,2,3,4,5,", "1,2,3,4,5,x", "1,2,3,4,5,inf",
                            "1,2,3,4,5,nan", "1,2,3,4,5,1e50", "1,2,3,4,5,1e5000", "1,2,3,4,5,0x10", "1,2,3,4,5,6 6", "", "1;2;3;4;5;6", "1,2,3,4,,6"})
        EXPECT_EQ(parse_camera_numbers(bad), Six{}) << bad;
}

}  // namespace
}  // namespace qz::engine
