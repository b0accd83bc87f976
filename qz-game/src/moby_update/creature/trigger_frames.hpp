// Trigger frames: a moby that things stand on, ride with or are fastened to
// publishes in its private variables how it moved and turned this frame. The
// frame built from that record and the moby's current position and axes
// moves poses (a position and three Euler angles) between world space and
// the moby's local space and carries a pose along with the moby's motion;
// `moby_place_attached` places the mobys fastened to a carrier from a table
// of entries in the carrier's private variables.
//
// Positions are plain single precision; rotations are built and combined in
// double precision with the host maths' double sin, cos and atan2. The Euler
// matrix E(x, y, z) = Rx(x) Ry(y) Rz(z) is a row-vector rotation: row k is
// the k-th local axis in world axes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace qz::game {

struct MobyRecord;
struct ServicesContext;

using Vec3f = std::array<float, 3>;
using Mat3d = std::array<std::array<double, 3>, 3>;

struct TriggerFrame {
    Vec3f shift{};  // the position change of the frame
    float extra = 0.0f;
    Vec3f turn{};  // the rotation change, Euler angles
    uint32_t trigger_flags = 0;
    Vec3f origin{};                        // the moby's position
    std::array<Vec3f, 3> axes{};           // rows 0..2 of the moby's world matrix
    uint8_t limit = 0;                     // the moby's priority: the selector's upper bound
    friend bool operator==(const TriggerFrame&, const TriggerFrame&) = default;
};

struct Pose {
    Vec3f position{};
    Vec3f angles{};
    friend bool operator==(const Pose&, const Pose&) = default;
};

// E(x, y, z), the two products (Rx Ry, then times Rz) taken in full.
Mat3d euler_rotation_f64(const Vec3f& angles);
// a b, every product in full (zero entries included), k summed in order.
Mat3d mat3_product_f64(const Mat3d& a, const Mat3d& b);

// (present, offset): flag 0x20, a block of at least 4 bytes, the i32 at 0
// not negative and the block holding offset + 32 bytes.
std::pair<bool, int32_t> moby_has_target_record(const MobyRecord& moby);
// Flag 0x20, a block of at least 12 bytes, the i32 at 8 above 0 and the
// block holding offset + 64 bytes.
bool moby_has_trigger_record(const MobyRecord& moby);
std::optional<TriggerFrame> moby_trigger_frame(const MobyRecord& moby);

// The local pose (rewritten when the frame's flag 0x4 asks the pose to keep
// following the moby after its shift) in world space. A selector not 0 and
// below the frame's limit adds the shift cut to length 1.
Pose trigger_frame_to_world(const TriggerFrame& frame, uint8_t selector, Pose& local);
Pose trigger_frame_to_local(const TriggerFrame& frame, const Pose& world);
// The pose moved by the frame's shift and turned about the moby's position
// by its turn; a zero turn only shifts (the angles come back as they were).
Pose trigger_frame_carry(const TriggerFrame& frame, const Pose& pose);
// A point resting in the moby's volume carried along with it: moved by the
// frame's shift, then turned about the moby's position by its turn.
Vec3f volume_contains_point(const TriggerFrame& frame, const Vec3f& point);

// Places the `count` 48-byte entries at `offset` of the carrier's private
// variables: each names the slot of an attached moby (negative: none) with
// its position and rotation relative to the carrier. Stops at the first
// entry the block does not hold; a carrier slot past the array stops the
// program.
void moby_place_attached(ServicesContext& ctx, uint64_t carrier, uint64_t offset, uint32_t count);

}  // namespace qz::game
