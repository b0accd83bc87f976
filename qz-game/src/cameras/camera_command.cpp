/*
 * Reads and writes integers inside a command record by byte offset, least significant byte first
 * and one byte at a time, so neither alignment nor the host's byte order matters. Payload offsets
 * count from the start of the record while the payload array begins after the head, so one shared
 * check converts and bounds them. The setters return the record so that calls can be chained.
 */
#include "qz-game/src/cameras/follow_camera.hpp"

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::game {

namespace {

constexpr size_t kCameraCommandHead = 4;

// The payload byte of a record offset; the record's 48 bytes bound it.
size_t cam_command_index(size_t offset, size_t width) {
    // An 8-byte value at 40 ends at 48 and passes, giving payload index 36; at 41 it fails.
    if (offset < kCameraCommandHead || offset + width > CameraCommand::kSize)
        fatal("camera command: a {}-byte value at byte {} lies outside the record's head or end", width, offset);
    return offset - kCameraCommandHead;
}

}  // namespace

uint32_t CameraCommand::u32_at(size_t offset) const {
    const size_t i = cam_command_index(offset, 4);
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= uint32_t{at(payload, i + k)} << (8 * k);
    return v;
}

uint64_t CameraCommand::u64_at(size_t offset) const {
    const size_t i = cam_command_index(offset, 8);
    uint64_t v = 0;
    for (size_t k = 0; k < 8; ++k) v |= uint64_t{at(payload, i + k)} << (8 * k);
    return v;
}

int16_t CameraCommand::i16_at_2() const {
    // Bytes 0xFE and 0xFF join to 0xFFFE, which wraps to -2.
    return wrapping_cast<int16_t>(option2 | option3 << 8);
}

CameraCommand& CameraCommand::put_u32(size_t offset, uint32_t value) {
    const size_t i = cam_command_index(offset, 4);
    for (size_t k = 0; k < 4; ++k) at(payload, i + k) = wrapping_cast<uint8_t>(value >> (8 * k));
    return *this;
}

CameraCommand& CameraCommand::put_u64(size_t offset, uint64_t value) {
    const size_t i = cam_command_index(offset, 8);
    for (size_t k = 0; k < 8; ++k) at(payload, i + k) = wrapping_cast<uint8_t>(value >> (8 * k));
    return *this;
}

CameraCommand& CameraCommand::put_i16_at_2(int16_t value) {
    option2 = wrapping_cast<uint8_t>(value);
    option3 = wrapping_cast<uint8_t>(value >> 8);
    return *this;
}

}  // namespace qz::game
