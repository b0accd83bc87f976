// The gadgetbot's companions and glow sprites (see gadgetbot_companions.hpp).
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_companions.hpp"

#include <bit>
#include <cmath>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace pv = gadgetbot_pvar;

// The two ends of the seal pulse. Both have 0x80 in the top byte, so a blend between them moves
// only the three lower bytes, from 0x46 to 0x82. The dark end is also the colour an unsealed
// marker settles on.
constexpr uint32_t kGreyDark = 0x80464646u, kGreyLight = 0x80828282u;
constexpr uint32_t kBurstFlag = 0x10000u;
constexpr uint32_t kLevel = 6;
constexpr uint8_t kCompanionAux = 96;
constexpr float kGlowHalf = 0.057f, kLargeGlowHalf = 0.114f, kGlowPull = 0.08f;

// dx and dy hold the strike's ground direction and mean something only when hit is true; otherwise
// they stay 0.
struct BubbleHit {
    bool hit = false;
    float dx = 0, dy = 0;
};

// The bubble's damage intake: a hit carries flag 0x10000 and is not of kind
// 2; the damage slot is emptied in every case.
BubbleHit bubble_hit(ServicesContext& ctx, uint64_t row) {
    BubbleHit out;
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, row);
    if (entry) {
        const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
        if ((wrapping_cast<uint32_t>(r.hit_kind) & kBurstFlag) != 0 && r.source_kind != 2)
            out = {true, h(r.direction.x), h(r.direction.y)};
    }
    ctx.table[row].damage_slot = 255;
    return out;
}

// Plays the burst and turns the row into a hidden leftover that gadgetbot_bubble_update counts
// down and despawns. The caller must have seen hit.hit, because the chunks drift along the
// strike's direction.
void bubble_burst(ServicesContext& ctx, uint64_t row, const BubbleHit& hit) {
    push_moby_event(ctx, 0, 0, row);
    const Ps2Vec pos = ctx.table[row].position;
    const Ps2Vec smoke{pos.x, pos.y, f(h(pos.z) + 0.3f), pos.w};
    // All six puffs start at the same point, 0.3 above the bubble's position; only the first has
    // the slightly larger 1.075.
    for (int k = 0; k < 6; ++k)
        spawn_particle_type13(ctx, f(0.3f), f(1.01f), f(k == 0 ? 1.075f : 1.07f), std::bit_cast<uint32_t>(0.05f),
                              std::bit_cast<uint32_t>(50000.0f), smoke, f(1.0f), 0x40808080u);
    const float d = host::angle_of(hit.dy, hit.dx);
    const float cd = host::cos_f32(d), sd = host::sin_f32(d);
    // Each draw advances the shared seed, so the order of these statements is part of the result.
    // Swapping two of them, or folding them into one call's arguments, changes this burst and
    // every later draw from the seed.
    for (int k = 0; k < 10; ++k) {
        const float ox = h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.2f)));
        const float oy = h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.2f)));
        const float oz = rand_float_host(ctx.seed, 0.15f, 0.55f);
        const float a = h(ps2_rand_angle(ctx.seed));
        const float s = rand_float_host(ctx.seed, 2.0f, 4.5f) / 60.0f;
        // The same division by 60 as its neighbours, already worked out: 0.7 / 60 to 1.5 / 60.
        const float r = rand_float_host(ctx.seed, 0.011666667f, 0.025000002f);
        const float u = rand_float_host(ctx.seed, 2.0f, 7.0f) / 60.0f;
        const Ps2Vec at{f(h(pos.x) + ox), f(h(pos.y) + oy), f(h(pos.z) + oz), pos.w};
        // The strike adds at most 0.025 along its direction, while the random scatter is at least
        // 2 / 60 = 0.033. A chunk can therefore still fly back against the strike; the burst only
        // leans with it.
        const Ps2Vec velocity{f(cd * r + host::cos_f32(a) * s), f(sd * r + host::sin_f32(a) * s), f(u), f(0.0f)};
        spawn_debris_chunk(ctx, at, velocity, 0.3f);
    }
    // The record is looked up after the spawns, so no reference into the table is held across
    // them.
    MobyRecord& m = ctx.table[row];
    m.kept_in_grid = 0;
    m.state = 2;
    m.flags |= 0x0001;  // hidden
    // In state 2 scene_state is the countdown to the despawn, so it has to be set together with
    // the state.
    m.scene_state = wrapping_cast<uint8_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 15));
}

using V3 = std::array<float, 3>;

V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector comes back as zero instead of being divided by its length; bubble_sphere_map_step
// has a case for that result.
V3 unit(const V3& a) {
    const float l = host::sqrt_f32(dot(a, a));
    return l == 0.0f ? V3{} : V3{a[0] / l, a[1] / l, a[2] / l};
}

// The moby's frame: its three matrix rows and its position.
struct Frame {
    std::array<V3, 3> rows{};
    V3 origin{};
    // Rotates without moving, as normals need: each component of v scales one matrix row and the
    // sums are the world axes. The fourth component is ignored.
    V3 turn(const std::array<Ps2Float, 4>& v) const {
        V3 out{};
        for (size_t i = 0; i < 3; ++i) out[i] = h(v[0]) * rows[0][i] + h(v[1]) * rows[1][i] + h(v[2]) * rows[2][i];
        return out;
    }
    // The same rotation followed by the moby's position, for points.
    V3 place(const std::array<Ps2Float, 4>& v) const {
        const V3 t = turn(v);
        return {origin[0] + t[0], origin[1] + t[1], origin[2] + t[2]};
    }
};

Frame frame_of(const MobyRecord& m) {
    Frame fr;
    // The matrix holds four words to a row, hence the stride of 4; the fourth word is skipped. The
    // translation comes from the position field instead.
    for (size_t r = 0; r < 3; ++r) fr.rows[r] = {h(m.matrix[4 * r]), h(m.matrix[4 * r + 1]), h(m.matrix[4 * r + 2])};
    fr.origin = {h(m.position.x), h(m.position.y), h(m.position.z)};
    return fr;
}

}  // namespace

std::array<float, 2> bubble_sphere_map_step(const std::array<float, 3>& r) {
    if (r[0] == 0.0f && r[1] == 0.0f && r[2] == 0.0f) return {0.5f, 0.5f};
    // The short form of the sphere-map divisor holds only for a unit r, so callers must normalise
    // first. For (0, 0, 1) m is 4 and the result is the centre (0.5, 0.5); for (1, 0, 0) m is 2.83
    // and the result is about (0.854, 0.5).
    const float m = 2.0f * host::sqrt_f32(2.0f * (r[2] + 1.0f));
    return {r[0] / m + 0.5f, r[1] / m + 0.5f};
}

std::optional<FxPrimBatch> gadgetbot_bubble_batch(const MobyArray& table, uint64_t row, const BubbleMesh* mesh) {
    if (mesh == nullptr || row >= table.size() || table[row].pvars.size() < kGadgetbotBubbleBlock)
        return std::nullopt;
    // The eye point is the one gadgetbot_bubble_update stored in the block when it asked for the
    // mesh.
    const Ps2Vec e = pvar_read_vec4(table, row, 0);
    const V3 eye{h(e.x), h(e.y), h(e.z)};
    const Frame fr = frame_of(table[row]);
    std::vector<V3> world;
    world.reserve(mesh->positions.size());
    for (const auto& v : mesh->positions) world.push_back(fr.place(v));
    std::vector<std::array<float, 2>> mapped;
    // The distance is measured once from the bubble's origin and leaves out height, so all corners
    // of a batch use the same kind of coordinates. An empty mapped list later tells the corner
    // loop to use the mesh's own.
    if (std::fabs(eye[0] - fr.origin[0]) < 16.0f && std::fabs(eye[1] - fr.origin[1]) < 16.0f) {
        mapped.reserve(world.size());
        for (size_t k = 0; k < world.size(); ++k) {
            const V3 d = unit(sub(world[k], eye));
            // A vertex without a normal gets a zero one, which leaves the view direction
            // unreflected.
            const V3 n = k < mesh->second_positions.size() ? unit(fr.turn(mesh->second_positions[k])) : V3{};
            // Mirrors d about n as d - 2(d.n)n. With d = (0, 0, -1) and n = (0, 0, 1), twice is -2
            // and the reflection is (0, 0, 1).
            const float twice = 2.0f * dot(d, n);
            mapped.push_back(bubble_sphere_map_step(unit({d[0] - twice * n[0], d[1] - twice * n[1], d[2] - twice * n[2]})));
        }
    }
    FxPrimBatch batch;
    batch.texture = kGadgetbotBubbleTexture;
    for (size_t q = 0; q < mesh->quads.size(); ++q) {
        const V3 point = fr.place(at(mesh->quad_vectors_a, q));
        const V3 normal = fr.turn(at(mesh->quad_vectors_b, q));
        // Drops faces that point away from the eye. With the eye at z 5, a face at z 1 and a
        // normal along +z, the product is negative and the face stays; an edge-on face, at exactly
        // 0, stays too.
        if (dot(sub(point, eye), normal) > 0.0f) continue;
        FxPrim prim;
        for (size_t c = 0; c < 4; ++c) {
            // A corner has separate indices for its position and its texture coordinates; the
            // sphere-mapped list follows the position index.
            const BubbleCorner corner = mesh->quads[q][c];
            prim.corners[c] = at(world, corner.position);
            if (!mapped.empty()) {
                prim.uv[c] = at(mapped, corner.position);
            } else if (corner.texture < mesh->uvs.size()) {
                prim.uv[c] = {h(mesh->uvs[corner.texture][0]), h(mesh->uvs[corner.texture][1])};
            }
            prim.colours[c] = 0x20808080u;
        }
        batch.prims.push_back(prim);
    }
    return batch;
}

uint32_t gadgetbot_seal_pulse(uint64_t frame) {
    // The remainder is taken before the conversion to float, so a large frame number loses no
    // precision. Frame 0 gives k = 0.5, the lightest grey falls near frame 37 and the darkest near
    // frame 112.
    float m = host::kTwoPi * static_cast<float>(frame % 150) / 150.0f;
    if (m > host::kPi) m -= host::kTwoPi;
    const float k = (host::sin_f32(m) + 1.0f) / 2.0f;
    return rgba_lerp_ps2(f(k), kGreyDark, kGreyLight);
}

std::optional<uint64_t> gadgetbot_spawn_companion(ServicesContext& ctx, uint64_t bot, uint16_t class_id) {
    // The spawn comes first, so the references to the bot and the new row are taken only once the
    // table has its new entry.
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return std::nullopt;
    const MobyRecord& b = ctx.table[bot];
    const Ps2Vec position = b.position;
    const Ps2Float heading = b.rotation.z;
    const uint32_t light = b.render_word;
    const std::array<uint8_t, 4> colour = b.colour;
    MobyRecord& m = ctx.table[s.slot];
    m.position = position;
    m.rotation.x = f(0.0f);
    m.rotation.y = f(0.0f);
    m.rotation.z = heading;
    m.render_word = light;
    m.colour = colour;
    m.spawn_mark = kCompanionAux;
    m.always_active = 1;
    if (class_id == kGadgetbotBubbleClass) {
        m.flags |= 0x1000;
        m.activation_distance = kCompanionAux;
    } else {
        // The marker remembers its bot here: a set mark and the bot's row, which
        // gadgetbot_marker_update reads. The bubble gets no such link, so a caller that needs one
        // must keep the returned slot.
        m.reserved_pair = {1, bot};
        m.activation_distance = 0;
    }
    // The grid is refreshed last, once the position and activation distance are set.
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return s.slot;
}

void gadgetbot_bubble_update(ServicesContext& ctx, uint64_t row) {
    pvar_extend(ctx.table, row, kGadgetbotBubbleBlock);
    // Runs before the switch so that the damage slot is emptied in every state. A hit taken in
    // state 0 or 2 is used up without a burst.
    const BubbleHit hit = bubble_hit(ctx, row);
    MobyRecord& m = ctx.table[row];
    switch (m.state) {
        case 0: m.state = 1; return;
        case 1: {
            m.colour_override = gadgetbot_seal_pulse(ctx.frame);
            if (hit.hit) bubble_burst(ctx, row, hit);
            // Reads the row afresh, since bubble_burst may have changed it. A bubble that is not
            // drawn keeps its old eye point and asks for no mesh.
            if (ctx.table[row].always_active == 0) return;
            const Ps2Vec eye = ctx.view_position;
            pvar_write_vec4(ctx.table, row, 0, {eye.x, eye.y, eye.z, f(1.0f)});
            const std::optional<uint16_t> record = unit_record_at(kLevel, kGadgetbotBubbleAddress);
            if (record) deferred_push(ctx.game.deferred, {deferred_kind::kBatches, 0, *record, 0, row});
            return;
        }
        case 2:
            // Testing for 1 or less keeps the unsigned byte from wrapping below 0. A count of 15
            // gives 14 decrements, then the despawn on the fifteenth tick.
            if (m.scene_state <= 1) {
                m.scene_state = 0;
                despawn_moby(ctx, row);
                return;
            }
            --m.scene_state;
            return;
        default: return;
    }
}

void gadgetbot_marker_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // The stored row is checked against the table before it is used as an index. A bot in state 0
    // or 1 counts as sealed.
    const bool sealed = m.reserved_pair[0] != 0 && m.reserved_pair[1] < ctx.table.size() &&
                        ctx.table[m.reserved_pair[1]].state < 2;
    // Once unsealed, the colour covers a tenth of its remaining way to dark grey each tick, so the
    // pulse fades out instead of jumping.
    m.colour_override = sealed ? gadgetbot_seal_pulse(ctx.frame) : rgba_lerp_ps2(f(0.1f), m.colour_override, kGreyDark);
}

std::vector<FxBillboard> gadgetbot_glow_items(const MobyArray& table, const GameState& game, uint64_t row,
                                              bool large_bots) {
    std::vector<FxBillboard> items;
    if (row >= table.size()) return items;
    const MobyRecord& caller = table[row];
    const uint8_t g = caller.group;
    // A row whose group number is out of range or has no member list yields no sprites.
    if (g >= 128 || g >= game.groups.groups.size() || !game.groups.groups[g]) return items;
    const float half = large_bots ? kLargeGlowHalf : kGlowHalf;
    for (const uint16_t entry : *game.groups.groups[g]) {
        // Only the low 15 bits of an entry are the moby's index; the top bit must be masked off
        // before the table is read.
        const uint64_t member = entry & 0x7fffu;
        if (member >= table.size()) continue;
        const MobyRecord& m = table[member];
        // A group can hold other classes, and the glow offsets are valid only in a full gadgetbot
        // block, so both are checked before the reads.
        if (m.always_active == 0 || m.class_id != caller.class_id || m.pvars.size() < pv::kBlock) continue;
        const uint32_t colour = pvar_read_u32(table, member, pv::kGlowColour);
        for (uint64_t j = 0; j < 3; ++j) {
            const Ps2Vec p = pvar_read_vec4(table, member, pv::kGlowPoints + 16 * j);
            items.push_back({half, kGlowPull, {h(p.x), h(p.y), h(p.z)}, colour});
        }
    }
    return items;
}

}  // namespace qz::game
