// The follow camera's settings out of the level start's 32-byte record.
#include "qz-game/src/cameras/camera_settings.hpp"

#include <gtest/gtest.h>

namespace qz::game {
namespace {

// The turn speed is bytes 0-7 little-endian; bytes 8, 9 and 10 are the
// vertical input, flag2 and the mirror; byte 11 and the rest are not read.
TEST(CameraSettingsRecord, FieldsAtTheirBytes) {
    CameraStartRecord r{};
    r[0] = 0x02;
    r[1] = 0x01;
    r[7] = 0x80;
    r[8] = 0;
    r[9] = 7;
    r[10] = 1;
    r[11] = 0;
    r[31] = 0xFF;
    const CameraSettings s = camera_settings_of(r);
    EXPECT_EQ(s.turn_speed, 0x8000000000000102ull);
    EXPECT_EQ(s.vertical_normal, 0);
    EXPECT_EQ(s.flag2, 7);
    EXPECT_EQ(s.mirror, 1);
    r[11] = 1;
    r[31] = 0;
    EXPECT_EQ(camera_settings_of(r), s) << "byte 11 and the tail change nothing";
}

// Without a saved summary: first word 1, second word 0x101, the rest zero;
// read back, the camera's own defaults.
TEST(CameraSettingsRecord, TheDefaultRecord) {
    CameraStartRecord want{};
    want[0] = 1;
    want[8] = 1;
    want[9] = 1;
    EXPECT_EQ(default_camera_start_record(), want);
    EXPECT_EQ(camera_settings_of(default_camera_start_record()), CameraSettings{});
}

}  // namespace
}  // namespace qz::game
