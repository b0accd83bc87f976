// Values taken out of a level camera's private-variable block: the common
// 32-byte head, and the parameter records of camera types 3, 17, 18 and 23.
// Members are named by their byte offset in the block and kind (f float,
// w word, h 16-bit, b byte) and stand in the block's record order.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

struct CameraHead {
    Ps2Float f0;
    uint32_t w8, w12, w16, w20;
    Ps2Float f24;
    uint32_t w28;
    bool operator==(const CameraHead&) const = default;
};

struct CameraParams3 {
    Ps2Float f0;
    uint32_t w8, w12, w16, w20;
    Ps2Float f24, f28, f0_again;
    uint32_t w32, w36, w40, w44, w48;
    Ps2Float f56;
    uint16_t h52, h54;
    bool operator==(const CameraParams3&) const = default;
};

struct CameraParams17 {
    Ps2Float f0;
    uint32_t w8, w12, w16, w20;
    Ps2Float f24, f28, f0_again, f32;
    uint32_t w36, w40;
    Ps2Float f48, f56, f60, f64, f68;
    uint32_t w76;
    Ps2Float f80;
    uint16_t h44, h46, h52, h54, h72, h74;
    uint32_t w84;
    bool operator==(const CameraParams17&) const = default;
};

struct CameraParams18 {
    Ps2Float f0;
    uint32_t w8, w12, w16, w20;
    Ps2Float f24, f28, f0_again, f36;
    uint32_t w40;
    Ps2Float f44, f48, f52, f56, f64;
    uint32_t w68;
    Ps2Float f76;
    uint32_t w80;
    uint16_t h32, h60, h62;
    uint8_t b34;
    bool operator==(const CameraParams18&) const = default;
};

struct CameraParams23 {
    Ps2Float f0;
    uint32_t w8, w12, w16, w20;
    Ps2Float f24, f28;
    uint32_t w32;
    Ps2Float f40, f44, f48;
    uint32_t w52;
    Ps2Float f56, f60, f64;
    uint16_t h36, h38;
    uint32_t w68;
    bool operator==(const CameraParams23&) const = default;
};

// None when the block is too short; these never fail otherwise.
std::optional<CameraHead> read_camera_head(Bytes block);
std::optional<CameraParams3> read_camera_params_3(Bytes block);
std::optional<CameraParams17> read_camera_params_17(Bytes block);
std::optional<CameraParams18> read_camera_params_18(Bytes block);
std::optional<CameraParams23> read_camera_params_23(Bytes block);

}  // namespace qz::formats
