// The follow camera's settings: how fast the first-person look turns, whether
// its vertical input is taken as it is, and whether the view is mirrored.
// Level start hands them in as a 32-byte start record; the camera keeps a
// copy, and the play state keeps them for every rebuild of the camera.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct CameraSettings {
    uint64_t turn_speed = 1;      // 0, 1 or 2; larger values count as 2
    uint8_t vertical_normal = 1;  // 0: the look's vertical input is negated
    uint8_t flag2 = 1;            // carried with the record; no camera routine reads it
    uint8_t mirror = 0;           // 1: the view's side axis is forward x up
    friend bool operator==(const CameraSettings&, const CameraSettings&) = default;
};

// Bytes 0-7: the turn speed (little-endian); 8: vertical_normal; 9: flag2;
// 10: mirror; 11: a second copy of the mirror byte; the rest zero.
using CameraStartRecord = std::array<uint8_t, 32>;

// The record without a saved summary: turn speed 1, vertical input as it is,
// flag2 set, no mirror (first word 1, second word 0x101).
CameraStartRecord default_camera_start_record();
// The settings the follow camera reads from the record's first 11 bytes.
CameraSettings camera_settings_of(const CameraStartRecord& record);

}  // namespace qz::game
