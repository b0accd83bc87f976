/*
 * Picks a detail mode for every terrain fragment each frame and hands the modes to the renderer
 * through a storage buffer. tfrag_lod_state_new prepares bounds, switch distances and the buffer
 * once per level; tfrag_mode_system then takes the first 3D camera and the occlusion mask, runs
 * mode_of on the fragments that are not occluded and rewrites the buffer. A second system derives
 * fade constants from the same LOD scale and the fog and copies them into the materials. All of it
 * hangs on the TfragLodState resource, which is released when the level unloads.
 */
#include "qz-engine/src/world/tfrag_lod.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/display/timed_screenshot.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"

namespace qz::engine {

using namespace qz::platform;

// A raw value of 100 becomes 6400. Even −32768 × 64 = −2097152 is below 2^24 in size, so the
// floats are exact.
std::array<float, 24> tfrag_cube_corners(const std::array<std::array<int16_t, 4>, 8>& cube) {
    std::array<float, 24> out{};
    for (size_t k = 0; k < 8; ++k)
        for (size_t a = 0; a < 3; ++a) out[3 * k + a] = float(int32_t(cube[k][a])) * 64.0f;
    return out;
}

TfragLodInfo TfragLodInfoFromBounds::of(const formats::Tfrag& tfrag) {
    return {tfrag.header.bounding_sphere()[3], 0};
}

// The checks come before the cast because converting an out-of-range float to an integer is
// undefined. 2^31 itself is already too large, hence >=, while −2^31 still fits, hence the strict
// < below.
int32_t saturating_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// For L = 10 this gives 61440, 40960 and 20480. mode_of tests them in this order and relies on
// them descending, which holds for a positive L.
TfragSwitchDistances tfrag_switch_distances(float L) {
    return {saturating_i32(6.0f * L * 1024.0f), saturating_i32(4.0f * L * 1024.0f), saturating_i32(2.0f * L * 1024.0f)};
}

// With L = 10, Far doubles the first distance from 61440 to 122880. Maximum makes it 61440000, and
// a larger L may saturate there instead of overflowing.
TfragSwitchDistances tfrag_switch_distances_for(DetailLevel detail, float L, const TfragSwitchDistances& original) {
    float m = 0;
    switch (detail) {
        case DetailLevel::Far: m = 2.0f; break;
        case DetailLevel::Farther: m = 4.0f; break;
        case DetailLevel::Maximum: m = 1000.0f; break;
        default: return original;
    }
    return {saturating_i32(6.0f * L * m * 1024.0f), saturating_i32(4.0f * L * m * 1024.0f),
            saturating_i32(2.0f * L * m * 1024.0f)};
}

namespace {

// What a frame's camera gives every tfrag's test: the products that do not
// depend on the tfrag, made once (the same float operations as made inline).
struct ModeFrame {
    // Held by reference, so a ModeFrame must not outlive the camera it was made from.
    const TfragCamera& c;
    // A side plane leans by tan, so a sphere of radius r reaches r · sqrt(tan² + 1) sideways
    // before it touches the plane.
    float slope_x, slope_y;      // sqrt(tan² + 1)
    float scale_x, scale_y;      // 32 · tan
    // These put the depth range on −w to w with w = z / 32: z = 32 gives Z = −1 with w = 1, and z
    // = far gives Z = far / 32 = w. The far distance must differ from 32, or the divisions are by
    // zero.
    float z_mul, z_div, z_off;   // far + 32, 32 · (far − 32), 2 · far / (far − 32)
    explicit ModeFrame(const TfragCamera& cam)
        : c(cam),
          slope_x(std::sqrt(cam.tan_x * cam.tan_x + 1.0f)),
          slope_y(std::sqrt(cam.tan_y * cam.tan_y + 1.0f)),
          scale_x(32.0f * cam.tan_x),
          scale_y(32.0f * cam.tan_y),
          z_mul(cam.far + 32.0f),
          z_div(32.0f * (cam.far - 32.0f)),
          z_off(2.0f * cam.far / (cam.far - 32.0f)) {}
};

inline float dot3(float x, float y, float z, const std::array<float, 3>& a) { return x * a[0] + y * a[1] + z * a[2]; }

// Goes from cheap to costly: the sphere against the frustum, then the eight cube corners if the
// sphere crosses a plane, and last the distance steps. Returning 0 means culled and 2 means
// clipped; the other values depend on distance alone or on the flag.
uint32_t mode_of(const TfragBounds& b, const TfragLodInfo& info, const ModeFrame& f, const TfragSwitchDistances& d) {
    const TfragCamera& c = f.c;
    const float r = b.sphere[3];
    const float dx = b.sphere[0] - c.position[0], dy = b.sphere[1] - c.position[1], dz = b.sphere[2] - c.position[2];
    const float o = dot3(dx, dy, dz, c.forward);
    // o is the depth of the centre along the view axis, not its straight distance. The fragment
    // goes when its nearest point lies beyond 512000 or its farthest is no deeper than 32.
    if (o - r > 512000.0f || o + r <= 32.0f) return 0;
    const float sx = std::fabs(dot3(dx, dy, dz, c.right)), kx = r * f.slope_x;
    if (sx - kx > c.tan_x * o) return 0;
    const float sy = std::fabs(dot3(dx, dy, dz, c.up)), ky = r * f.slope_y;
    if (sy - ky > c.tan_y * o) return 0;
    // A sphere wholly within the side planes, the near depth of 32 and the far distance can be
    // neither culled nor clipped, so the corner loop is skipped.
    const bool inside = c.tan_x * o - (kx + sx) >= 0.0f && (o - r) - 32.0f >= 0.0f && c.far > r + o &&
                        c.tan_y * o - (ky + sy) >= 0.0f;
    if (!inside) {
        // A bit survives the ANDs only if all eight corners are outside the same plane. Corners
        // with flags 1 and 2 leave 0, since a cube reaching past both sides may still cross the
        // view.
        uint32_t all = 0x3f;
        bool clip = false;
        for (size_t k = 0; k < 8; ++k) {
            const float qx = b.corners[3 * k] - c.position[0], qy = b.corners[3 * k + 1] - c.position[1],
                        qz = b.corners[3 * k + 2] - c.position[2];
            const float X = dot3(qx, qy, qz, c.right) / f.scale_x;
            const float Y = dot3(qx, qy, qz, c.up) / f.scale_y;
            const float z = dot3(qx, qy, qz, c.forward);
            const float W = z / 32.0f;
            const float Z = z * f.z_mul / f.z_div - f.z_off;
            // The absolute value keeps the limits −w and w in order for corners behind the camera,
            // where W is negative.
            const float w = std::fabs(W);
            const uint32_t flags = (X > w ? 1u : 0u) | (X < -w ? 2u : 0u) | (Y > w ? 4u : 0u) | (Y < -w ? 8u : 0u) |
                                   (Z > w ? 16u : 0u) | (Z < -w ? 32u : 0u);
            all &= flags;
            // Sideways, clipping starts only at four times the view's width. With w = 10, X = 30
            // is outside the view but 30 / 4 = 7.5 needs no clipping, while X = 50 gives 12.5 and
            // does. Crossing the near or far plane always clips.
            const float gx = X / 4.0f, gy = Y / 4.0f;
            clip = clip || (flags & 48u) != 0 || gx > w || gx < -w || gy > w || gy < -w;
        }
        // Culling is decided first, because a cube wholly outside one plane usually sets clip as
        // well.
        if (all != 0) return 0;
        if (clip) return 2;
    }
    if (info.lod2_flag != 0) return 6;
    // The nearest and farthest depths of the fragment decide whether it lies within one step or
    // straddles a switch distance. With distances 61440, 40960, 20480 and a radius of 2000, depth
    // 60000 spans 58000 to 62000 and gives 8, 50000 gives 10, 42000 gives 14, 21000 gives 16 and
    // 10000 gives 20.
    const int32_t near = saturating_i32(o - info.lod_radius), far_edge = saturating_i32(o + info.lod_radius);
    if (near >= d[0]) return 6;
    if (far_edge >= d[0]) return 8;
    if (near >= d[1]) return 10;
    if (far_edge >= d[1]) return 14;
    if (near < d[2] && far_edge < d[2]) return 20;
    return 16;
}

// Maps a mode to its position in kTfragModes, so the two orders must stay the same. Mode 20 takes
// the default.
size_t counter_of(uint32_t mode) {
    switch (mode) {
        case 0: return 0;
        case 2: return 1;
        case 6: return 2;
        case 8: return 3;
        case 10: return 4;
        case 14: return 5;
        case 16: return 6;
        default: return 7;
    }
}

}  // namespace

uint32_t tfrag_lod_mode(const TfragBounds& bounds, const TfragLodInfo& info, const TfragCamera& camera,
                        const TfragSwitchDistances& d) {
    return mode_of(bounds, info, ModeFrame(camera), d);
}

// The spans info and modes must be at least as long as bounds, as they are indexed unchecked; only
// words may be shorter. Counters are added to, not reset, so the caller passes fresh ones.
void tfrag_lod_modes(std::span<const TfragBounds> bounds, std::span<const TfragLodInfo> info,
                     std::span<const uint16_t> words, const formats::OcclusionMask* mask, const TfragCamera& camera,
                     const TfragSwitchDistances& d, bool lod_off, std::span<uint32_t> modes, TfragModeCounts& counts) {
    const ModeFrame frame(camera);
    for (size_t i = 0; i < bounds.size(); ++i) {
        if (mask && occluded(*mask, i < words.size() ? words[i] : uint16_t(0x7f80))) {
            modes[i] = 0;
            ++counts.counts[0];
            ++counts.occluded;
            continue;
        }
        uint32_t m = mode_of(bounds[i], info[i], frame, d);
        // This also replaces the clip mode 2, so with LOD off only the culled and the 20 counters
        // grow.
        if (lod_off && m != 0) m = 20;
        modes[i] = m;
        ++counts.counts[counter_of(m)];
    }
}

// The third header word holds the bits of a float, so it is reinterpreted, not converted.
float TfragLodState::lod_scale() const { return std::bit_cast<float>(block_header[2]); }

TfragLodState tfrag_lod_state_new(const LevelData& level, StorageBuffers& buffers) {
    TfragLodState s;
    // At least one entry is kept so that a level without tfrags still gets mode and light words.
    // Three tfrags make 12 mode bytes, 12 light bytes and the 256-byte table, 280 in all.
    const size_t count = level.tfrags.size(), n = std::max<size_t>(count, 1);
    s.bounds.reserve(count);
    s.info.reserve(count);
    for (const formats::Tfrag& t : level.tfrags) {
        s.bounds.push_back({tfrag_cube_corners(t.cube), t.header.bounding_sphere()});
        s.info.push_back(TfragLodInfoFromBounds::of(t));
    }
    s.occlusion_words = level.occlusion.tfrag_words;
    s.light_part.assign(4 * n + 256, 0);
    for (size_t i = 0; i < n; ++i) {
        s.light_part[4 * i] = 0xff;
        s.light_part[4 * i + 1] = 0xff;
    }
    StorageBuffer lod;
    lod.bytes.assign(4 * n, 0);
    lod.bytes.insert(lod.bytes.end(), s.light_part.begin(), s.light_part.end());
    lod.label = "tfrag LOD buffer";
    s.lod_buffer = buffers.add(std::move(lod));
    // The buffer is also listed here because release_tfrag_lod_assets frees what the lists hold
    // and does not look at lod_buffer.
    s.buffers.push_back(s.lod_buffer);
    // The header must be stored before the distances are made, since lod_scale reads it.
    s.block_header = level.tfrag_mips.block_header;
    s.distances = tfrag_switch_distances(s.lod_scale());
    s.lod_off = env_counts_as("QZ_LOD", "0");
    return s;
}

std::string tfrag_modes_line(const TfragModeCounts& c) {
    const auto& n = c.counts;
    return fmt::format("tfrag modes: culled {} ({} occluded), clip {}, LOD2 {}, 0x8 {}, 0xa {}, 0xe {}, 0x10 {}, 0x14 {}",
                       n[0], c.occluded, n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
}

namespace {

// The first 3D camera: its position and axes in console axes, its projection's slopes and far distance.
std::optional<TfragCamera> first_camera(World& world) {
    std::optional<TfragCamera> out;
    world.each<const Camera, const Camera3d, const Transform>([&](Entity e, const Camera&, const Camera3d&,
                                                                   const Transform& t) {
        // This return ends the visit of one entity, not the walk, so later cameras are passed over
        // here.
        if (out) return;
        TfragCamera c;
        // Swaps the axes from y up to z up: the point (1, 2, 3) at scale 1024 becomes (1024,
        // −3072, 2048). Directions use scale 1 to stay unit length.
        auto console = [](Vec3 v, float scale) {
            return std::array<float, 3>{v.x * scale, -(v.z * scale), v.y * scale};
        };
        c.position = console(t.translation, 1024.0f);
        c.right = console(t.right(), 1.0f);
        c.up = console(t.up(), 1.0f);
        c.forward = console(t.forward(), 1.0f);
        // A camera without a GameProjection keeps the default slopes and far distance of
        // TfragCamera.
        if (const Projection* p = world.get<Projection>(e))
            if (const GameProjection* g = p->as<GameProjection>()) {
                c.tan_x = g->tan_x;
                c.tan_y = g->tan_y;
                c.far = g->far_units;
            }
        out = c;
    });
    return out;
}

DetailLevel detail_of(const World& world) {
    const GraphicsSettings* g = world.resource<GraphicsSettings>();
    return g ? g->detail : DetailLevel::Original;
}

double elapsed_seconds(const World& world) {
    const Time* t = world.resource<Time>();
    return t ? std::chrono::duration<double>(t->elapsed).count() : 0.0;
}

}  // namespace

std::optional<TfragModeCounts> write_tfrag_modes(World& world, TfragLodState& state, const formats::OcclusionMask* mask,
                                                 std::vector<uint32_t>& modes, std::vector<uint8_t>& bytes) {
    const auto camera = first_camera(world);
    if (!camera) return std::nullopt;
    const TfragSwitchDistances d = tfrag_switch_distances_for(detail_of(world), state.lod_scale(), state.distances);
    const size_t n = state.count();
    // Sized like the mode part of the buffer, with its one spare word when there are no tfrags;
    // first(n) below keeps that word out of the modes.
    modes.assign(std::max<size_t>(n, 1), 0);
    TfragModeCounts counts;
    tfrag_lod_modes(state.bounds, state.info, state.occlusion_words, mask, *camera, d, state.lod_off,
                    std::span(modes).first(n), counts);
    // The layout must match the one made in tfrag_lod_state_new: modes first, then the light part.
    // The light part is copied again on each call, so changes made to it in the state go along
    // with the modes.
    bytes.resize(modes.size() * 4 + state.light_part.size());
    std::memcpy(bytes.data(), modes.data(), modes.size() * 4);
    std::memcpy(bytes.data() + modes.size() * 4, state.light_part.data(), state.light_part.size());
    if (StorageBuffers* buffers = world.resource_bypass_change<StorageBuffers>())
        write_storage_buffer_if_changed(*buffers, state.lod_buffer, bytes);
    return counts;
}

void release_tfrag_lod_assets(World& world, const TfragLodState& s) {
    if (auto* a = world.resource_mut<StorageBuffers>())
        for (auto h : s.buffers) a->remove(h);
    if (auto* a = world.resource_mut<Images>())
        for (auto h : s.images) a->remove(h);
    if (auto* a = world.resource_mut<Meshes>())
        for (auto h : s.meshes) a->remove(h);
    if (auto* a = world.resource_mut<TfragMaterials>())
        for (auto h : s.materials) a->remove(h);
}

System tfrag_mode_system() {
    // The captured values live as long as the system, so the print time carries over and the two
    // vectors can reuse their storage between frames.
    return make_system("tfrag_mode_system", [last_print = 0.0, modes = std::vector<uint32_t>{},
                                             bytes = std::vector<uint8_t>{}](World& world) mutable {
        TfragLodState* state = world.resource_bypass_change<TfragLodState>();
        if (!state) return;
        OcclusionFrame* frame = world.resource_mut<OcclusionFrame>();
        std::optional<formats::OcclusionMask> mask;
        if (frame) mask = frame->mask;
        const std::optional<TfragModeCounts> got = write_tfrag_modes(world, *state, mask ? &*mask : nullptr, modes, bytes);
        if (!got) return;
        const TfragModeCounts& counts = *got;
        const size_t n = state->count();
        if (frame) {
            // counts[0] includes the occluded ones, so they are taken out for the second number.
            // Of 100 tfrags with 40 culled, 15 of them occluded, this stores 15, 25 and 60.
            frame->tfrags = {counts.occluded, counts.counts[0] - counts.occluded, n - counts.counts[0]};
        }
        const double now = elapsed_seconds(world);
        // Prints at most once a second, and only if the counters differ from those last printed. A
        // change that comes too early is not lost: it is compared again on later frames.
        if (counts.counts != state->last_printed && now - last_print >= 1.0) {
            state->last_printed = counts.counts;
            last_print = now;
            std::printf("%s\n", tfrag_modes_line(counts).c_str());
        }
    });
}

// e is the fog change per 1024 units, so f6, f4 and f2 are the switch distances expressed as fog
// change. With L = 10, k = 1, fog from 0 to 1024000 and values 0 to 1, they are 0.06, 0.04 and
// 0.02, and h and i are 50. Then h · f6 − h · x falls from 1 at f4 to 0 at f6. The near and far
// distances, the two fog values, and zero for L and k must not coincide, or a division is by zero.
std::array<float, 17> tfrag_lod_fade_rows(float L, float k, float n, float f, float a, float b) {
    const float e = (b - a) / ((f - n) / 1024.0f);
    const float f6 = e * 6.0f * L * k, f4 = e * 4.0f * L * k, f2 = e * 2.0f * L * k;
    const float h = 1.0f / (f6 - f4), i = 1.0f / (f4 - f2);
    return {0.5f * h,       -h,     0, f6,  //
            0.5f * i,       -i,     0, f4,  //
            -0.5f * f4 * h, h * f6, 0, 0,   //
            -0.5f * f2 * i, i * f4, 0, 0,   //
            (b - a) / (f - n)};
}

void tfrag_lod_fade_system(World& world) {
    const TfragLodState* state = world.resource<TfragLodState>();
    TfragMaterials* materials = world.resource_bypass_change<TfragMaterials>();
    if (!state || !materials) return;
    const FogSettings* fog_settings = world.resource<FogSettings>();
    const LevelData* level = world.resource<LevelData>();
    if (!fog_settings && !level) return;
    // The live fog settings win over the level's own fog, which serves only when that resource is
    // absent.
    const LevelFog& fog = fog_settings ? fog_settings->current_fog : level->fog;
    const auto rows = tfrag_lod_fade_rows(state->lod_scale(), draw_distance_factor(detail_of(world)), fog.near,
                                          fog.far, fog.near_value, fog.far_value);
    // The ids are gathered first so that get_mut is not called while entries() is being walked.
    std::vector<uint32_t> ids;
    for (const auto& [id, entry] : materials->entries()) ids.push_back(id);
    for (uint32_t id : ids) {
        TfragMaterial* m = materials->get_mut(Handle<TfragMaterial>{id});
        // Only the first 17 constants are overwritten; whatever follows them stays.
        std::copy(rows.begin(), rows.end(), m->constants.begin());
    }
}

namespace {

// LevelUnload: the state goes, and with it everything the level's tfrag build made.
void remove_tfrag_lod_state(World& world) {
    // The assets are released first, because their handles are kept in the state that is then
    // removed.
    if (const TfragLodState* s = world.resource<TfragLodState>()) release_tfrag_lod_assets(world, *s);
    world.commands().remove_resource<TfragLodState>();
}

}  // namespace

void TfragLodPlugin::build(App& app) {
    app.add_system(schedule::Startup, make_system("novsync_system", novsync_system));
    app.add_system(level_schedule::LevelUnload, make_system("remove_tfrag_lod_state", remove_tfrag_lod_state));
    // The modes need this frame's occlusion mask and the fade rows its current fog, so each system
    // below runs after the set it reads from.
    app.configure_set(schedule::PostUpdate, make_set(OcclusionSet));
    app.configure_set(schedule::PostUpdate, make_set(FogSet));
    app.add_system(schedule::PostUpdate, tfrag_mode_system().after(OcclusionSet));
    app.add_system(schedule::PostUpdate, make_system("tfrag_lod_fade_system", tfrag_lod_fade_system).after(FogSet));
}

}  // namespace qz::engine
