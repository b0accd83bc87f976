// The level-5 sliding door leaf (see slide_door.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/slide_door.hpp"

#include <array>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace sldp = slide_door_pvar;
namespace sds = slide_door_state;
using host_words::f;
using host_words::h;

constexpr float kSlideDoorAccel = 0.005555556f;
constexpr float kSlideDoorBrake = 0.0083333347f;
constexpr float kSlideDoorSinkBrake = 0.011111112f;
constexpr float kSlideDoorTop = 0.16666667f;
constexpr float kSlideDoorSink = 5.9f;
constexpr float kSlideDoorArrived = 0.01f;
constexpr uint16_t kSlideDoorMirrored = 0x8000;

float slide_door_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void slide_door_set_f32(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t slide_door_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

// The cuboid's translation row (x, y, z, w), its second axis made unit
// length (zero when it has none) and its heading.
struct SlideDoorFrame {
    std::array<float, 4> origin{};
    std::array<float, 3> axis{};
    float heading = 0.0f;
};

// The shape's matrix has rows of 16 bytes, so byte 48 starts the translation and byte 16 the
// second axis.
SlideDoorFrame slide_door_frame(const formats::LevelShape& k) {
    SlideDoorFrame r;
    for (size_t i = 0; i < 4; ++i) r.origin[i] = formats::shape_float(k, 48 + 4 * i);
    const float ax = formats::shape_float(k, 16), ay = formats::shape_float(k, 20), az = formats::shape_float(k, 24);
    const float length = host::sqrt_f32(ax * ax + ay * ay + az * az);
    // Dividing by the length takes the cuboid's scale out, so the slide distance counts in world
    // units: (0, 4, 0) becomes (0, 1, 0). An axis without length stays zero, which avoids the
    // division and puts every offset at the origin.
    if (length != 0.0f) r.axis = {ax / length, ay / length, az / length};
    r.heading = formats::shape_euler(k)[2];
    return r;
}

// origin + s x axis, the origin's w kept.
Ps2Vec slide_door_along(const SlideDoorFrame& k, float s) {
    return {f(k.origin[0] + s * k.axis[0]), f(k.origin[1] + s * k.axis[1]), f(k.origin[2] + s * k.axis[2]),
            f(k.origin[3])};
}

// A negative row or one past the table counts as no signal, so such a leaf stays closed.
bool slide_door_signalled(const MobyArray& t, int32_t row) {
    return row >= 0 && static_cast<uint64_t>(row) < t.size() && t[static_cast<uint64_t>(row)].scene_state != 0;
}

// The leaf starts at d and heads for 3d on the same side: with d = 2 and side -1 it goes from -2
// to -6 along the axis. The seek runs in one dimension over the distance left, and the resulting
// speed is then turned back into a vector towards the target.
void slide_door_slide(MobyArray& t, uint64_t slot, const SlideDoorFrame& k, float side, float d) {
    const Ps2Vec target = slide_door_along(k, side * (3.0f * d));
    Ps2Vec& p = t[slot].position;
    const float dx = h(target.x) - h(p.x), dy = h(target.y) - h(p.y), dz = h(target.z) - h(p.z);
    const float dist = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    const float vx = slide_door_f32(t, slot, sldp::kVelocity), vy = slide_door_f32(t, slot, sldp::kVelocity + 4),
                vz = slide_door_f32(t, slot, sldp::kVelocity + 8);
    // Speed is not stored by itself; it is the length of the velocity written last tick.
    float speed = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
    // A throwaway start for the seek, which wants a position to move. Only the updated speed is
    // used; the leaf itself moves by the vector below.
    float from = 0.0f;
    seek_with_braking(dist, kSlideDoorAccel, kSlideDoorBrake, kSlideDoorTop, from, speed);
    std::array<float, 3> v{};
    // On the target there is no direction to divide by, so the velocity becomes zero.
    if (dist != 0.0f) v = {dx / dist * speed, dy / dist * speed, dz / dist * speed};
    for (size_t i = 0; i < 3; ++i) slide_door_set_f32(t, slot, sldp::kVelocity + 4 * i, v[i]);
    p.x = f(h(p.x) + v[0]);
    p.y = f(h(p.y) + v[1]);
    p.z = f(h(p.z) + v[2]);
    // The distance was measured before this tick's move, so the sink begins the tick after the
    // leaf is first found this close.
    if (dist < kSlideDoorArrived) t[slot].state = sds::kSinking;
}

// Only z moves, starting at the z speed the slide left behind. A cuboid at height 10 gives a floor
// of 4.1.
void slide_door_sink(MobyArray& t, uint64_t slot, const SlideDoorFrame& k) {
    const float floor = k.origin[2] - kSlideDoorSink;
    float z = h(t[slot].position.z);
    float speed = slide_door_f32(t, slot, sldp::kVelocity + 8);
    seek_with_braking(floor, kSlideDoorAccel, kSlideDoorSinkBrake, kSlideDoorTop, z, speed);
    t[slot].position.z = f(z);
    slide_door_set_f32(t, slot, sldp::kVelocity + 8, speed);
    // Tested on the new height, once the leaf has passed under the floor; the resting state then
    // has no case and leaves it there.
    if (floor > z) t[slot].state = sds::kRest;
}

}  // namespace

void rorive_slide_door_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < sldp::kBlock) return;
    // The cuboid is looked up anew each tick, before the state is touched. A tick without it
    // changes nothing, and the leaf goes on from the same state once it is found.
    if (ctx.game.shared_level_record == nullptr) return;
    const formats::LevelShape* cuboid = formats::level_shape(ctx.game.shared_level_record->shapes,
                                                             formats::ShapeKind::Cuboid,
                                                             slide_door_i32(t, slot, sldp::kCuboid));
    if (cuboid == nullptr) return;
    const SlideDoorFrame k = slide_door_frame(*cuboid);
    const bool mirrored = slide_door_i32(t, slot, sldp::kSide) != 0;
    const float side = mirrored ? -1.0f : 1.0f;
    const float d = slide_door_f32(t, slot, sldp::kDistance);
    switch (t[slot].state) {
        case sds::kPlace:
            // The whole position is replaced, so the leaf stands by its cuboid wherever the level
            // data put it.
            t[slot].position = slide_door_along(k, side * d);
            t[slot].rotation.z = f(k.heading);
            if (mirrored) t[slot].flags |= kSlideDoorMirrored;
            // The signal is first tested on the next tick, because this case does not fall
            // through.
            t[slot].state = sds::kClosed;
            break;
        case sds::kClosed:
            if (!slide_door_signalled(t, slide_door_i32(t, slot, sldp::kWatched))) break;
            // Leaving the closed state right after the event makes it a single one per opening.
            push_moby_event(ctx, 0, 0, slot);
            t[slot].state = sds::kSliding;
            // Clears the three velocity lanes and the word behind them, so the slide starts from
            // rest whatever the block held.
            for (uint64_t at = 0; at < 16; at += 4) pvar_write_u32(t, slot, at, 0);
            break;
        case sds::kSliding: slide_door_slide(t, slot, k, side, d); break;
        case sds::kSinking: slide_door_sink(t, slot, k); break;
        default: break;
    }
}

}  // namespace qz::game
