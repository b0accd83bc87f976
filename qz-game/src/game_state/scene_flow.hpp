// The records of the scene and level-flow requests that class code leaves for
// the engine side beyond the short request form: the bodies of the scene
// requests that carry points or records, the pending scene commands and the
// pickup report.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

// Scene request kinds.
namespace scene_kind {
inline constexpr uint16_t kPoints = 0;      // body ScenePoints
inline constexpr uint16_t kRecords = 1;     // body SceneRecordPair
inline constexpr uint16_t kValues = 2;      // argument: the first value's bits, extra: the second's
inline constexpr uint16_t kLevel = 5;       // word: the byte value, argument: the current level
inline constexpr uint16_t kPlacement = 6;   // nothing
inline constexpr uint16_t kCommand = 7;     // word: the byte value, argument, extra
inline constexpr uint16_t kFlagEvent = 24;  // extra: the flag word
inline constexpr uint16_t kCameraPoints = 27;  // body ScenePoints: a camera place and its three angles
}  // namespace scene_kind

struct ScenePoints {
    uint8_t sub_kind = 0;
    uint8_t value = 0;
    std::array<formats::Ps2Float, 3> point{};
    std::array<formats::Ps2Float, 3> second{};
    uint32_t word = 0;
    friend bool operator==(const ScenePoints&, const ScenePoints&) = default;
};

// Two 16-byte records handed on unchanged.
struct SceneRecordPair {
    std::array<std::array<uint8_t, 16>, 2> records{};
    friend bool operator==(const SceneRecordPair&, const SceneRecordPair&) = default;
};

// The command's bytes from 4 on, handed on unchanged (the bomb view's kind 8).
struct ScenePayload {
    std::array<uint8_t, 44> bytes{};
    friend bool operator==(const ScenePayload&, const ScenePayload&) = default;
};

using SceneRequestBody = std::variant<std::monostate, ScenePoints, SceneRecordPair, ScenePayload>;

// A pending scene command (48 bytes on the console).
struct SceneCommand {
    uint8_t kind = 0;
    uint8_t value = 0;
    uint32_t word = 0;
    uint16_t short_value = 0;
    std::array<formats::Ps2Float, 3> point{};
    std::array<formats::Ps2Float, 3> second{};
    std::array<uint8_t, 16> tail{};
    friend bool operator==(const SceneCommand&, const SceneCommand&) = default;
};

inline constexpr size_t kSceneHistoryLimit = 64;

}  // namespace qz::game
