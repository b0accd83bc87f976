/*
 * Builds the default start record and unpacks settings from a record by byte position, so both
 * functions must keep to the same layout.
 */
#include "qz-game/src/cameras/camera_settings.hpp"

#include <cstddef>

namespace qz::game {

CameraStartRecord default_camera_start_record() {
    CameraStartRecord r{};
    r[0] = 1;
    r[8] = 1;
    r[9] = 1;
    return r;
}

CameraSettings camera_settings_of(const CameraStartRecord& record) {
    CameraSettings s;
    s.turn_speed = 0;
    // Byte 7 is shifted in first and byte 0 ends up lowest, whatever the host's byte order.
    for (int i = 7; i >= 0; --i) s.turn_speed = s.turn_speed << 8 | record[std::size_t(i)];
    s.vertical_normal = record[8];
    s.flag2 = record[9];
    s.mirror = record[10];
    return s;
}

}  // namespace qz::game
