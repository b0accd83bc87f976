// Small game-logic routines that the engine side calls directly rather than
// through the game tick: a water question, the camera pose of a view, console
// float reads for the water renderer, the process-wide scene event queue, the
// class-routine step of the registry maps, and three point transforms of the
// movie start and the shadow renderer. All but the scene event queue are pure
// functions of their arguments.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct CameraOutput;
struct WaterState;

// ---- Water and the camera pose -----------------------------------------------

// True when the water body has a surface under the point, or else when the
// fog window is active, |z - window height| < 0.5 and the point lies inside
// the window's radius (plain floats).
bool in_water_fog_zone(const WaterState& water, const std::array<formats::Ps2Float, 3>& position);
// The same test with the surface height it finds: the body's surface, or the
// fog window's height; none when the point is not in water.
std::optional<formats::Ps2Float> water_fog_zone_height(const WaterState& water,
                                                       const std::array<formats::Ps2Float, 3>& position);

// The engine's pose record of a camera view.
struct CameraPose {
    std::array<float, 3> eye{};
    std::array<float, 9> rotation{};  // the view's three rows, sanitised
    uint32_t word = 0;
    uint8_t byte = 0;
    friend bool operator==(const CameraPose&, const CameraPose&) = default;
};
CameraPose position_record_from(const CameraOutput& view);

// ---- Console float reads ----------------------------------------------------------

// (x s, y s, z s) of the three floats at a, a + 4 and a + 8; none when a read fails.
std::optional<std::array<float, 3>> ee_read_vec3_scaled(const formats::EeImage& image, uint32_t address, float scale);

// The walk over a run of console records: each next() reads record `index`
// and moves on; the first failed read sets the error flag and ends the walk.
struct EeRecordWalk {
    const formats::EeImage* image = nullptr;
    uint32_t base = 0;
    uint32_t index = 0;
    uint32_t count = 0;
};
// (x, y) at base + 8 i.
std::optional<std::array<float, 2>> ee_pairs_next(EeRecordWalk& walk, uint8_t& error);
// (x, y, z) at base + 16 i.
std::optional<std::array<float, 3>> ee_vec3_stride16_next(EeRecordWalk& walk, uint8_t& error);
// (x, y, z) at base + 12 i.
std::optional<std::array<float, 3>> ee_vec3_next(EeRecordWalk& walk, uint8_t& error);

// ---- The scene event queue ---------------------------------------------------------

struct SceneEvent {
    int32_t kind = 0;  // 0 scene starts, 1 speech, 2 stop speech, 3 scene ends
    int32_t value = 0;
    std::shared_ptr<const std::vector<uint8_t>> payload;
    friend bool operator==(const SceneEvent&, const SceneEvent&) = default;
};

// The one process-wide queue: many pushers, one drainer, under one mutex.
void push_scene_event(SceneEvent event);
// Every queued event, oldest first; the queue is left empty.
std::vector<SceneEvent> drain_scene_events();

// ---- The class-routine step of the registry maps -----------------------------------

struct ClassRoutineEntry {
    uint16_t class_id = 0;
    uint32_t address = 0;  // the class's routine in the loaded overlay
};

// For every entry in order: the address map's code when it holds the address
// with a routine (low byte not 255); else `empty_code` when that code has a
// routine and the address is an empty console routine of the image (jr ra
// with an empty delay slot); else 255 (no routine). A later entry for a class
// replaces an earlier one.
void class_routine_entries_fold(std::span<const ClassRoutineEntry> entries,
                                const std::map<uint32_t, uint32_t>& address_codes, uint32_t empty_code,
                                const formats::LoadedOverlay& image,
                                std::map<uint16_t, std::pair<uint32_t, uint32_t>>& out);

// ---- Point transforms ------------------------------------------------------------

// Appends one packed point per input (x the low, y the high signed half),
// transformed by the 2 x 2 factors {a0, a1, b0, b1} and scaled, in Q15.
void q15_point_transform_fold(std::span<const uint32_t> points, const std::array<uint16_t, 4>& factors,
                              const std::array<uint16_t, 2>& scale, std::vector<uint32_t>& out);

using Float4 = std::array<float, 4>;
using Float44 = std::array<Float4, 4>;

struct ShadowSegmentIn {
    uint16_t kind = 0;  // 1: two joints and two endpoints; other kinds one joint and one point
    std::array<int32_t, 2> joints{};
    int32_t trim_d = 0;
    int32_t trim_e = 0;
    Float4 a{};
    Float4 b{};
};

struct ShadowSegment {
    int32_t trim_d = 0;
    int32_t trim_e = 0;
    Float4 a{};
    Float4 b{};
    uint8_t flag = 0;
    friend bool operator==(const ShadowSegment&, const ShadowSegment&) = default;
};

// How the shadow renderer moves a point into a joint's frame.
using JointPointTransform = std::function<Float4(const Float44& joint, const Float4& point, uint32_t parameter)>;

// Appends one segment per input. A joint index past the table takes the
// identity matrix. A negative trim pushes that endpoint outward, away from
// the other, by 16 |trim| / 4096 of the segment, and becomes 0.
void shadow_segments_fold(std::span<const ShadowSegmentIn> segments, std::span<const Float44> joints,
                          uint32_t parameter, const JointPointTransform& transform, std::vector<ShadowSegment>& out);

// The four points (x, y, z each) through the transform given by its x, y and
// z axis rows and its translation: z Z + y Y + x X + T, added in that order.
std::array<float, 12> transform_quad_points(const std::array<float, 12>& points,
                                            const std::array<std::array<float, 3>, 4>& transform);

}  // namespace qz::game
