/*
 * Gathers helpers that carry console data over to host types: a water and fog test, a camera pose,
 * walks over float records in a program image, a queue of scene events, and folds that convert
 * records in bulk. The walks share one pattern, a cursor that moves forward and an error flag that
 * tells a failure from the end. The event queue is the only changing state kept between calls, and
 * its mutex guards each access. The folds add to the output they are given and do not clear it.
 */
#include "qz-game/src/engine_glue/engine_glue.hpp"

#include <deque>
#include <mutex>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

using formats::ps2_to_ieee;

bool in_water_fog_zone(const WaterState& water, const std::array<Ps2Float, 3>& position) {
    return water_fog_zone_height(water, position).has_value();
}

std::optional<Ps2Float> water_fog_zone_height(const WaterState& water, const std::array<Ps2Float, 3>& position) {
    const float x = position[0].to_host(), y = position[1].to_host(), z = position[2].to_host();
    if (water.water_bodies) {
        const WaterHeight surface = water_height_at(*water.water_bodies, position[0], position[1], position[2]);
        // A water body found at the position wins; the fog window is consulted only when there is
        // none.
        if (surface.found) return surface.height;
    }
    const FogWindow& w = water.fog_window;
    if (w.active == 0) return std::nullopt;
    const float dz = z - w.height;
    // The height must lie strictly within half a unit: for a window at 10, z = 10.4 passes and
    // 10.5 does not. Writing the test as a negated "less than" also turns away a NaN, as does the
    // radius test below.
    if (!((dz < 0.0f ? -dz : dz) < 0.5f)) return std::nullopt;
    const float dx = x - w.centre_x, dy = y - w.centre_y;
    if (!(host::sqrt_f32(dx * dx + dy * dy) < w.radius)) return std::nullopt;
    return Ps2Float::from_host(w.height);
}

CameraPose position_record_from(const CameraOutput& view) {
    CameraPose pose;
    for (size_t i = 0; i < 3; ++i) pose.eye[i] = ps2_to_ieee(view.eye[i]).to_host();
    pose.rotation = sanitize_transform_ps2(view.rows);
    return pose;
}

std::optional<std::array<float, 3>> ee_read_vec3_scaled(const formats::EeImage& image, uint32_t address, float scale) {
    std::array<float, 3> out{};
    for (uint32_t i = 0; i < 3; ++i) {
        auto v = formats::ee_read_f32(image, address + 4 * i);
        if (!v.ok()) return std::nullopt;
        out[i] = v->to_host() * scale;
    }
    return out;
}

namespace {

template <size_t N>
std::optional<std::array<float, N>> walk_next(EeRecordWalk& walk, uint8_t& error, uint32_t stride) {
    // Reaching the count returns none with the flag untouched, while a failed read sets it, so
    // callers test the flag after the loop.
    if (walk.index >= walk.count) return std::nullopt;
    const uint32_t at = walk.base + stride * walk.index;
    walk.index += 1;
    std::array<float, N> out{};
    for (uint32_t i = 0; i < N; ++i) {
        auto v = formats::ee_read_f32(*walk.image, at + 4 * i);
        if (!v.ok()) {
            error = 1;
            return std::nullopt;
        }
        out[i] = v->to_host();
    }
    return out;
}

struct SceneEventQueue {
    std::mutex mutex;
    std::deque<SceneEvent> events;
};

// The queue is a local static, built on first use, and the language makes that first construction
// thread-safe.
SceneEventQueue& scene_event_queue() {
    static SceneEventQueue queue;
    return queue;
}

}  // namespace

std::optional<std::array<float, 2>> ee_pairs_next(EeRecordWalk& walk, uint8_t& error) {
    return walk_next<2>(walk, error, 8);
}
// The vector fills 12 of the 16 bytes, so the last word of each record is skipped.
std::optional<std::array<float, 3>> ee_vec3_stride16_next(EeRecordWalk& walk, uint8_t& error) {
    return walk_next<3>(walk, error, 16);
}
std::optional<std::array<float, 3>> ee_vec3_next(EeRecordWalk& walk, uint8_t& error) {
    return walk_next<3>(walk, error, 12);
}

void push_scene_event(SceneEvent event) {
    SceneEventQueue& q = scene_event_queue();
    const std::lock_guard lock(q.mutex);
    q.events.push_back(std::move(event));
}

// Copying out and clearing happen under one lock, so an event pushed from another thread lands
// either in this batch or in the next, and none is lost between the two steps. The batch is in
// push order.
std::vector<SceneEvent> drain_scene_events() {
    SceneEventQueue& q = scene_event_queue();
    const std::lock_guard lock(q.mutex);
    std::vector<SceneEvent> out(std::make_move_iterator(q.events.begin()), std::make_move_iterator(q.events.end()));
    q.events.clear();
    return out;
}

void class_routine_entries_fold(std::span<const ClassRoutineEntry> entries,
                                const std::map<uint32_t, uint32_t>& address_codes, uint32_t empty_code,
                                const formats::LoadedOverlay& image,
                                std::map<uint16_t, std::pair<uint32_t, uint32_t>>& out) {
    constexpr uint32_t kNone = 255;
    // A routine counts as empty by its first two code words, so both must lie inside the code.
    // Address 0 is turned down before any lookup.
    auto empty_routine_at = [&image](uint32_t address) {
        if (address == 0) return false;
        const auto i = image.code_index(address);
        if (!i || *i + 1 >= image.code.size()) return false;
        return image.code[*i] == 0x03e00008 && image.code[*i + 1] == 0;
    };
    for (const ClassRoutineEntry& e : entries) {
        uint32_t code = kNone;
        // Only the low byte is compared with 255. A table hit whose low byte is 255 therefore
        // counts as no hit, and the empty-routine test still gets its turn.
        if (const auto hit = address_codes.find(e.address); hit != address_codes.end() && (hit->second & 0xff) != kNone)
            code = hit->second;
        else if ((empty_code & 0xff) != kNone && empty_routine_at(e.address))
            code = empty_code;
        // An entry that matches nothing is still recorded, with code 255. When a class id comes up
        // again, the later entry replaces the earlier one.
        out.insert_or_assign(e.class_id, std::pair{code, e.address});
    }
}

void q15_point_transform_fold(std::span<const uint32_t> points, const std::array<uint16_t, 4>& factors,
                              const std::array<uint16_t, 2>& scale, std::vector<uint32_t>& out) {
    // The console's 32-bit multiplies keep the low word.
    auto s16 = [](int32_t n) { return static_cast<int32_t>(wrapping_cast<int16_t>(n)); };
    // Doubling wraps to 16 bits, so a factor of 0x2000 becomes 16384 while 0x4000 becomes -32768.
    auto twice = [&](uint16_t v) { return s16(wrapping_mul(int32_t{v}, 2)); };
    const int32_t a0 = twice(factors[0]), a1 = twice(factors[1]), b0 = twice(factors[2]), b1 = twice(factors[3]);
    const int32_t sx = twice(scale[0]), sy = twice(scale[1]);
    auto clamp = [](int32_t v) { return v < -32767 ? -32768 : v >= 32767 ? 32767 : v; };
    out.reserve(out.size() + points.size());
    for (uint32_t p : points) {
        // The low half of a point is x and the high half y, both signed. With x = 1000, y = 0 and
        // both the factor and the scale 0x2000, x2 is 2000, su is 2000 * 16384 >> 16 = 500, and u
        // is 16384 * 500 >> 15 = 250.
        const int32_t x2 = 2 * int32_t{wrapping_cast<int16_t>(p & 0xffff)};
        const int32_t y2 = 2 * int32_t{wrapping_cast<int16_t>(p >> 16)};
        const int32_t su = wrapping_add(wrapping_mul(x2, a0) >> 16, wrapping_mul(y2, b0) >> 16);
        const int32_t sv = wrapping_add(wrapping_mul(x2, a1) >> 16, wrapping_mul(y2, b1) >> 16);
        const int32_t u = clamp(wrapping_mul(sx, su) >> 15);
        const int32_t v = clamp(wrapping_mul(sy, sv) >> 15);
        // Masking u keeps the sign bits of a negative value out of the half that holds v: -1 goes
        // in as 0xFFFF.
        out.push_back((wrapping_cast<uint32_t>(v) << 16) | (wrapping_cast<uint32_t>(u) & 0xffff));
    }
}

void shadow_segments_fold(std::span<const ShadowSegmentIn> segments, std::span<const Float44> joints,
                          uint32_t parameter, const JointPointTransform& transform, std::vector<ShadowSegment>& out) {
    static const Float44 kIdentity = {Float4{1, 0, 0, 0}, Float4{0, 1, 0, 0}, Float4{0, 0, 1, 0}, Float4{0, 0, 0, 1}};
    // An index outside the joints gets the identity matrix. It is returned by reference, so the
    // identity has to be static to outlive the call.
    auto joint = [&](int64_t index) -> const Float44& {
        return index >= 0 && static_cast<uint64_t>(index) < joints.size() ? joints[index] : kIdentity;
    };
    // The product is taken in 64 bits so that the most negative trim cannot overflow. A trim of
    // -256 gives a factor of 1, one whole segment length.
    auto factor = [](int32_t trim) { return static_cast<float>(-16 * int64_t{trim}) * (1.0f / 4096.0f); };
    out.reserve(out.size() + segments.size());
    for (const ShadowSegmentIn& s : segments) {
        ShadowSegment r;
        r.trim_d = s.trim_d;
        if (s.kind == 1) {
            r.a = transform(joint(s.joints[0]), s.a, parameter);
            r.b = transform(joint(s.joints[1]), s.b, parameter);
            // A negative trim lengthens the segment instead: a moves away from b and the trim is
            // then used up. With a at 2, b at 0 and a trim of -128 the factor is 0.5 and a moves
            // to 3.
            if (r.trim_d < 0) {
                const float f = factor(r.trim_d);
                for (size_t i = 0; i < 3; ++i) r.a[i] = r.a[i] + (r.a[i] - r.b[i]) * f;
                r.trim_d = 0;
            }
            r.trim_e = s.trim_e;
            // This end is measured against the a already moved above, so the order of the two
            // steps affects the result. Carrying on the same numbers, a trim of -128 here moves b
            // to -1.5, not -1.
            if (r.trim_e < 0) {
                const float f = factor(r.trim_e);
                for (size_t i = 0; i < 3; ++i) r.b[i] = r.b[i] + (r.b[i] - r.a[i]) * f;
                r.trim_e = 0;
            }
            r.flag = 1;
        } else {
            // The other kinds have one point. A negative joint index means joint 0 here, where
            // kind 1 would take the identity, and trim_d passes through unchanged even when
            // negative.
            r.a = transform(joint(std::max(s.joints[0], 0)), s.a, parameter);
            r.b = {};
            r.trim_e = 0;
        }
        out.push_back(r);
    }
}

std::array<float, 12> transform_quad_points(const std::array<float, 12>& points,
                                            const std::array<std::array<float, 3>, 4>& transform) {
    const auto& [x_axis, y_axis, z_axis, t] = transform;
    std::array<float, 12> out{};
    for (size_t k = 0; k < 4; ++k) {
        const float x = points[3 * k], y = points[3 * k + 1], z = points[3 * k + 2];
        // The rows of the transform are the axes, so the point (1, 0, 0) lands on x_axis + t. The
        // terms are summed z, y, x, then translation; float addition depends on grouping, so
        // another order can change the last bits.
        for (size_t c = 0; c < 3; ++c) out[3 * k + c] = z * z_axis[c] + y * y_axis[c] + x * x_axis[c] + t[c];
    }
    return out;
}

}  // namespace qz::game
