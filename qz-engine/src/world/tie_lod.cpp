/*
 * Turns bounding spheres, the camera and the occlusion mask into the LOD buffer once per frame.
 * tie_lod_state_new allocates the buffer and the state; update_tie_lods then fills a TieLodFrame,
 * has tie_lod_records make the records through tie_lod_record, hides or shows entities and uploads
 * the records plus the tail. The tail kept in TieLodState is the master copy of the world light
 * words: an upload writes it behind the records, so write_world_light_words changes it before the
 * buffer. Infos, records, entity lists and visible flags share the instance index.
 */
#include "qz-engine/src/world/tie_lod.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/time.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::engine {

std::atomic<uint8_t> missile_view_active{0};

using namespace qz::platform;
using formats::Ps2Float;

namespace {

constexpr float kCappedDrawDistance = 144.0f;
constexpr Ps2Float k256 = Ps2Float::from_host(256.0f);

float dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// x × 256 on the exponent field, saturating.
Ps2Float times_256(Ps2Float x) {
    const uint32_t e = x.exponent(), sign = x.bits & formats::ps2::kSign;
    if (e == 0) return {sign};
    // Exponent 247 still fits, as 247 + 8 = 255 is a finite console exponent; from 248 on the
    // result is the largest magnitude with x's sign.
    if (e + 8 > 255) return {sign | formats::ps2::kMagnitude};
    return {x.bits + (8u << 23)};
}

}  // namespace

// Linear in e between the two fog distances, which are stored in 1/1024 units while e is not. Near
// 10240, far 102400 and the values 200 and 20 give k = -2, so e = 55 yields 200 + 20 - 110 = 110.
uint32_t tie_fog_value(const formats::LevelFog& fog, float e) {
    const Ps2Float n = Ps2Float::from_host(fog.near), f = Ps2Float::from_host(fog.far);
    const Ps2Float i1 = Ps2Float::from_host(fog.near_value), i2 = Ps2Float::from_host(fog.far_value);
    const Ps2Float k = (i2 - i1) / formats::ps2_div_1024(f - n);
    Ps2Float v = (i1 - k * formats::ps2_div_1024(n)) + k * Ps2Float::from_host(e);
    if (v > i1) v = i1;
    if (v < i2) v = i2;
    if (v < formats::ps2::kZero) v = formats::ps2::kZero;
    const Ps2Float top = Ps2Float::from_host(255.0f);
    if (v > top) v = top;
    return static_cast<uint32_t>(formats::ps2_float_to_int(v));
}

TieLodRecord tie_lod_record(const TieInstanceInfo& info, uint16_t word, uint32_t index, const TieLodFrame& frame,
                            TieLodCount& count) {
    TieLodRecord r;
    // An occluded instance leaves with the default record: its word 3 means not drawn, and its
    // sway stays zero.
    if (frame.mask && occluded(*frame.mask, word)) {
        count = kTieOccluded;
        return r;
    }
    const TieCamera& cam = frame.camera;
    float d = info.draw_distance;
    if (frame.cap) d = std::min(d, kCappedDrawDistance);
    bool drawn = d != 0.0f;
    float depth = 0.0f;
    if (drawn) {
        // The console's up axis is z: the centre (x, y, z) becomes (x, z, -y) in render axes, from
        // which the camera position is subtracted.
        const std::array<float, 3> v = {info.sphere[0] - cam.position[0], info.sphere[2] - cam.position[1],
                                        -info.sphere[1] - cam.position[2]};
        const float r0 = info.sphere[3];
        depth = -dot(cam.back, v);
        // The side planes slant, so a sphere reaches them from further out than its radius, by the
        // factor sqrt(tan * tan + 1). At slope 0.63 a radius of 10 counts as about 11.8, so at
        // depth 100 the centre may lie about 74.8 off the axis.
        const float sx = std::sqrt(cam.tan_x * cam.tan_x + 1.0f), sy = std::sqrt(cam.tan_y * cam.tan_y + 1.0f);
        // Not drawn when the whole sphere ends before depth 1/32, when its centre lies beyond the
        // draw distance (r0 stands on both sides and cancels) or when it is wholly outside a side
        // plane.
        if (depth + r0 <= 0.03125f || depth - r0 > d - r0 || std::fabs(dot(cam.right, v)) - r0 * sx > cam.tan_x * depth ||
            std::fabs(dot(cam.up, v)) - r0 * sy > cam.tan_y * depth)
            drawn = false;
    }
    if (drawn) {
        uint32_t lod = 0;
        Ps2Float t = formats::ps2::kZero, w = formats::ps2::kZero, weight = k256;
        // The centre may lie behind the camera while the sphere reaches in front of it; the depth
        // then counts as 0.
        const float e = std::max(depth, 0.0f);
        if (frame.lod_off) {
            count = kTieLod0;
        } else {
            const Ps2Float E = Ps2Float::from_host(e);
            const Ps2Float d0 = Ps2Float::from_host(info.lod_distances[0] * frame.detail_factor);
            const Ps2Float d1 = Ps2Float::from_host(info.lod_distances[1] * frame.detail_factor);
            const Ps2Float d2 = Ps2Float::from_host(info.lod_distances[2] * frame.detail_factor);
            // With switch distances 20, 40 and 80, depth 20 is plain LOD 0, depth 30 is LOD 0 with
            // t 0.5 and w 128, depth 50 is LOD 1 with t 0.25, w 64 and weight 192, and depth 90 is
            // LOD 2. The d2 test comes before the d1 test, since a depth beyond 80 is beyond 40
            // too.
            if (!(d0 - E).negative()) {
                count = kTieLod0;
            } else if ((d2 - E).negative()) {
                lod = 2;
                count = kTieLod2;
            } else if ((d1 - E).negative()) {
                lod = 1;
                // Here d1 < E <= d2 holds, so the divisor is above zero and t goes up to 1; the
                // branch below has the same guarantee with d0 and d1.
                t = (E - d1) / (d2 - d1);
                w = times_256(t);
                weight = k256 - w;
                count = kTieLod1;
            } else {
                t = (E - d0) / (d1 - d0);
                w = times_256(t);
                weight = k256 - w;
                count = w.is_zero() ? kTieLod0 : kTieLod0Morph;
            }
        }
        // Fog 110 with LOD 1 packs to 0x6E01.
        r.word = tie_fog_value(frame.fog, e) << 8 | lod;
        r.t = host_float(t);
        r.w = host_float(w);
        r.weight = host_float(weight);
    } else {
        count = kTieCulled;
    }
    // Computed for culled instances too; only occluded ones skip it. The offset is in console
    // axes, where the camera's y is its negated render z, which turns that subtraction into a sum.
    if (info.sway && frame.sway) {
        const std::array<float, 3> p = {info.base[0] - cam.position[0], info.base[1] + cam.position[2],
                                        info.base[2] - cam.position[1]};
        if (auto s = formats::tie_sway(static_cast<int16_t>(info.sway_mode), index * 64u, frame.tick, p))
            r.sway = {s->first, s->second};
    }
    return r;
}

std::string tie_lods_line(const TieLodCounts& c) {
    return fmt::format("tie LODs: occluded {}, culled {}, LOD0 {} + {} morphing, LOD1 {} (morphing), LOD2 {}", c[0],
                       c[1], c[2], c[3], c[4], c[5]);
}

void TieLodState::set_instance_entities(size_t index, std::vector<Entity> entities) {
    if (index < instance_entities.size()) instance_entities[index] = std::move(entities);
}

void TieLodState::write_world_light_words(std::span<const uint16_t> words, std::span<const uint8_t> block,
                                          StorageBuffers& buffers) {
    const size_t n = count();
    for (size_t i = 0; i < n && i < words.size(); ++i) formats::store_le32(&tail[16 * i], words[i]);
    std::memcpy(tail.data() + 16 * n, block.data(), std::min<size_t>(block.size(), 256));
    if (const StorageBuffer* b = buffers.get(buffer)) {
        // The tail is located from the buffer's end, so the records before it stay as they are;
        // get_mut is reached only when the bytes differ.
        if (b->bytes.size() >= tail.size() &&
            std::memcmp(b->bytes.data() + b->bytes.size() - tail.size(), tail.data(), tail.size()) != 0) {
            StorageBuffer* m = buffers.get_mut(buffer);
            std::memcpy(m->bytes.data() + m->bytes.size() - tail.size(), tail.data(), tail.size());
        }
    }
}

TieLodState tie_lod_state_new(std::vector<TieInstanceInfo> infos, std::vector<uint16_t> occlusion_words,
                              const formats::LevelFog& fog, StorageBuffers& buffers) {
    if (occlusion_words.size() != infos.size()) fatal("one occlusion word per tie instance");
    TieLodState s;
    const size_t n = infos.size();
    s.infos = std::move(infos);
    s.occlusion_words = std::move(occlusion_words);
    s.instance_entities.resize(n);
    // Matches the Visibility::Inherited the entities are spawned with, so the first hidden record
    // counts as a change.
    s.visible.assign(n, 1);
    s.tail.assign(16 * n + 256, 0);
    for (size_t i = 0; i < n; ++i) formats::store_le32(&s.tail[16 * i], 0xffff);
    s.last_counts.fill(UINT64_MAX);
    s.fog = fog;
    s.lod_off = env_counts_as("QZ_TIE_LOD", "0");
    s.cpu_cull = !env_counts_as("QZ_TIE_CPU_CULL", "0");
    s.sway = !env_counts_as("QZ_SWAY", "0");
    // 32 bytes per record, 16 per tail entry and the 256-byte table: 100 instances take 5056
    // bytes. The first word 3 leaves each instance undrawn until the first update.
    std::vector<uint8_t> bytes(32 * n + s.tail.size(), 0);
    for (size_t i = 0; i < n; ++i) bytes[32 * i] = 3;
    std::memcpy(bytes.data() + 32 * n, s.tail.data(), s.tail.size());
    s.buffer = buffers.add(StorageBuffer{std::move(bytes), "tie LODs"});
    return s;
}

TieLodCounts tie_lod_records(const TieLodState& state, const TieLodFrame& frame, std::vector<TieLodRecord>& records) {
    TieLodCounts counts{};
    const size_t n = std::min(state.infos.size(), state.occlusion_words.size());
    records.resize(n);
    for (size_t i = 0; i < n; ++i) {
        TieLodCount c = kTieCulled;
        records[i] = tie_lod_record(state.infos[i], state.occlusion_words[i], static_cast<uint32_t>(i), frame, c);
        ++counts[c];
    }
    return counts;
}

namespace {

std::optional<TieCamera> first_tie_camera(World& world) {
    std::optional<TieCamera> out;
    world.each<const Camera, const Camera3d, const Transform>(
        [&](Entity e, const Camera&, const Camera3d&, const Transform& t) {
            // Keeps the first camera visited; one without a GameProjection keeps the default
            // slopes.
            if (out) return;
            TieCamera c;
            auto arr = [](Vec3 v) { return std::array<float, 3>{v.x, v.y, v.z}; };
            c.position = arr(t.translation);
            c.right = arr(t.right());
            c.up = arr(t.up());
            c.back = arr(t.back());
            if (const Projection* p = world.get<Projection>(e))
                if (const GameProjection* g = p->as<GameProjection>()) {
                    c.tan_x = g->tan_x;
                    c.tan_y = g->tan_y;
                }
            out = c;
        });
    return out;
}

}  // namespace

System update_tie_lods() {
    return make_system("update_tie_lods", [last_print = 0.0, records = std::vector<TieLodRecord>{},
                                           bytes = std::vector<uint8_t>{}](World& world) mutable {
        TieLodState* state = world.resource_bypass_change<TieLodState>();
        if (!state) return;
        const auto camera = first_tie_camera(world);
        // Without a camera the buffer keeps the records it last received.
        if (!camera) return;
        TieLodFrame frame;
        frame.camera = *camera;
        OcclusionFrame* occlusion = world.resource_mut<OcclusionFrame>();
        if (occlusion) frame.mask = &occlusion->mask;
        const GraphicsSettings* g = world.resource<GraphicsSettings>();
        frame.detail_factor = draw_distance_factor(g ? g->detail : DetailLevel::Original);
        frame.cap = missile_view_active.load(std::memory_order_relaxed) != 0;
        // Whole fixed steps elapsed: 1 s at a step of 20 ms is tick 50. A zero step cannot be
        // divided by, so the tick then stays 0.
        if (const FixedTime* ft = world.resource<FixedTime>(); ft && ft->step.count() > 0)
            frame.tick = static_cast<uint32_t>(static_cast<uint64_t>(ft->elapsed.count() / ft->step.count()));
        frame.fog = state->fog;
        frame.lod_off = state->lod_off;
        frame.sway = state->sway;
        const TieLodCounts counts = tie_lod_records(*state, frame, records);

        if (state->cpu_cull) {
            for (size_t i = 0; i < records.size(); ++i) {
                const bool hidden = (records[i].word & 0xff) == 3;
                // Visibility is written only on a change. An instance without entities is passed
                // over and its flag left alone.
                if (hidden != !state->visible[i] && !state->instance_entities[i].empty()) {
                    state->visible[i] = hidden ? 0 : 1;
                    for (Entity e : state->instance_entities[i])
                        if (Visibility* v = world.get_mut<Visibility>(e))
                            *v = hidden ? Visibility::Hidden : Visibility::Inherited;
                }
            }
        }
        if (occlusion)
            occlusion->ties = {counts[kTieOccluded], counts[kTieCulled],
                               counts[kTieLod0] + counts[kTieLod0Morph] + counts[kTieLod1] + counts[kTieLod2]};
        // Must keep the layout tie_lod_state_new made, records and then tail;
        // write_world_light_words relies on the tail being last.
        bytes.resize(records.size() * sizeof(TieLodRecord) + state->tail.size());
        if (!records.empty()) std::memcpy(bytes.data(), records.data(), records.size() * sizeof(TieLodRecord));
        std::memcpy(bytes.data() + records.size() * sizeof(TieLodRecord), state->tail.data(), state->tail.size());
        if (StorageBuffers* buffers = world.resource_bypass_change<StorageBuffers>())
            write_storage_buffer_if_changed(*buffers, state->buffer, bytes);

        const Time* time = world.resource<Time>();
        const double now = time ? std::chrono::duration<double>(time->elapsed).count() : 0.0;
        // Counts held back by the one-second limit do not reach last_counts, so a change that
        // persists is still printed later.
        if (counts != state->last_counts && now - last_print >= 1.0) {
            state->last_counts = counts;
            last_print = now;
            std::printf("%s\n", tie_lods_line(counts).c_str());
        }
    });
}

}  // namespace qz::engine
