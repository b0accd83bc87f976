/*
 * Moves and tests single level objects through their records in the shared table, with settings
 * and state kept as words at fixed offsets in each record's private bytes. The jet code keeps a
 * sound handle and a fall speed there between calls, so each call builds on what the last one
 * stored. The fan code turns one opening value into headings and positions for child records. The
 * zone code reads its shapes from the same kind of block and answers yes at the first shape that
 * holds the point. Small helpers at the end filter slot lists and append to the event log.
 */
#include "qz-game/src/moby_update/services/unit_helpers.hpp"

#include <algorithm>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

using host::kPi;
using host::kTwoPi;
constexpr uint64_t kJetVoice = 480;
constexpr uint64_t kJetFallSpeed = 232;
constexpr int32_t kNoVoice = -1;
// Four 8-bit lanes, lowest byte first: 127, 15, 15 and 64. The grey value differs only in the two
// middle lanes.
constexpr uint32_t kRedExhaust = 127 | 15 << 8 | 15 << 16 | 64u << 24;
constexpr uint32_t kGreyExhaust = 127 | 127 << 8 | 127 << 16 | 64u << 24;

using host_words::f;

// Can be called on every engine-on update: it starts a sound only when the stored handle no longer
// stands for a running one, then stores the new handle for the next call and for the release in
// rarovi_jet_exhaust.
void jet_engine_sound(ServicesContext& ctx, uint64_t slot) {
    const int32_t voice = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, kJetVoice));
    if (ctx.sound != nullptr) {
        // Ownership is asked for this slot, so a voice that has since passed to another owner
        // counts as lost and the sound starts again. Without a sound service, any stored handle
        // other than -1 counts as playing.
        if (ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot))) return;
    } else if (voice != kNoVoice) {
        return;
    }
    const int32_t started = push_moby_event(ctx, 7, 4, slot);
    pvar_write_u32(ctx.table, slot, kJetVoice, wrapping_cast<uint32_t>(started));
}

// Ten passes over four joint lists give forty particles a call. All random draws come from the
// shared seed, so adding, removing or reordering a draw changes every later random result that
// uses it.
void jet_exhaust_particles(ServicesContext& ctx, uint64_t slot) {
    constexpr float kSixtieth = 1.0f / 60.0f;
    for (int pass = 0; pass < 10; ++pass) {
        for (uint32_t list = 2; list <= 5; ++list) {
            // The two sideways parts are scaled by 20/60, so a draw of 1 gives about 0.33. The
            // third draw, 0.8 to 1.2, becomes about -0.27 to -0.4 along matrix row 2 further down.
            const float a = ps2_rand_float(ctx.seed, f(1.0f), f(-1.0f)).to_host() * kSixtieth * 20.0f;
            const float b = ps2_rand_float(ctx.seed, f(1.0f), f(-1.0f)).to_host() * kSixtieth * 20.0f;
            const float c = ps2_rand_float(ctx.seed, f(0.8f), f(1.2f)).to_host();
            const uint32_t s1 = rand_next(ctx.seed);
            // An odd draw makes a red particle. As 100 is even, the remainder by 100 leaves the
            // parity unchanged, so about half come out red.
            const bool red = ((s1 >> 16) & 0x7fff) % 100 % 2 == 1;
            const HostVec4 o = class_joint_offset(ctx, slot, list);
            const float size = ps2_rand_float(ctx.seed, f(1.5f), f(3.0f)).to_host() * 210000.0f;
            const uint32_t k = (rand_next(ctx.seed) >> 16) & 0x7fff;
            // Red particles get 10 to 15 frames and grey ones 20 to 30, before scaling by the
            // frame time factor.
            const int32_t frames = static_cast<int32_t>(red ? k % 6 + 10 : k % 11 + 20);
            const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);

            const MobyRecord& m = ctx.table[slot];
            auto row = [&m](size_t r, size_t lane) { return m.matrix[4 * r + lane].to_host(); };
            const float c_down = c * kSixtieth * -20.0f;
            const std::array<float, 4> p = {m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host(),
                                            m.position.w.to_host()};
            Type22Request request;
            for (size_t i = 0; i < 4; ++i) {
                // Turns the joint offset by the matrix rows and adds the moby's position. The
                // brackets fix the order of the float additions, and another order can round
                // differently.
                const float at = ((p[i] + o[0] * row(0, i)) + o[1] * row(1, i)) + o[2] * row(2, i);
                request.words[i] = Ps2Float::from_host(at).bits;
            }
            for (size_t i = 0; i < 3; ++i) {
                // The same turn as above but without the position, since this is a direction and
                // not a place.
                const float v = (a * row(0, i) + b * row(1, i)) + c_down * row(2, i);
                request.words[4 + i] = Ps2Float::from_host(v).bits;
            }
            request.words[7] = 0;
            request.words[8] = Ps2Float::from_host(size).bits;
            request.words[9] = red ? kRedExhaust : kGreyExhaust;
            request.words[10] = 0x272727;
            request.words[11] = wrapping_cast<uint32_t>(life);
            spawn_particle_type22(ctx, request);
        }
    }
}

void jet_fall(ServicesContext& ctx, uint64_t slot) {
    // The speed grows by about 1/120 on each call and is not scaled by the frame time factor.
    const float v = pvar_read_word(ctx.table, slot, kJetFallSpeed).to_host() + 0.0083333347f;
    pvar_write_f32(ctx.table, slot, kJetFallSpeed, Ps2Float::from_host(v));
    const Ps2Vec at = ctx.table[slot].position;
    // The height is held 2 above the fallen position while the probe is built, so the segment
    // starts 2.5 above it and can still meet ground that this step would pass through. With z 10
    // and speed 0.5, z is 11.5 here, the probe starts at 12 and the fallen height is 9.5.
    float z = at.z.to_host() - (v - 2.0f);
    const Ps2Vec top{at.x, at.y, formats::ps2_add(f(z), f(0.5f)), at.w};
    const Ps2Vec bottom{at.x, at.y, f(0.01f), at.w};
    const CollisionResult hit = collision_segment_query(ctx, top, bottom, 2, 0, 0);
    // With no hit the ground counts as height 0, so the moby cannot end below 0.
    const float ground = hit.kind == kHitNone ? 0.0f : formats::ps2_to_ieee(hit.point.z).to_host();
    z = z - 2.0f;
    // Landing snaps to the ground and clears the speed, so the next fall starts from rest. In the
    // example above, ground at 9.8 is higher than 9.5 and z becomes 9.8.
    if (ground > z) {
        z = ground;
        pvar_write_f32(ctx.table, slot, kJetFallSpeed, f(0.0f));
    }
    ctx.table[slot].position.z = Ps2Float::from_host(z);
}

constexpr uint64_t kFanOpening = 108;  // the f32 at 108..111 is the last one the fan reads
constexpr uint64_t kFanRows = 4;
// 15 degrees between columns; one degree.
constexpr float kFanColumnStep = 0.2617994f;
constexpr float kFanDegree = 0.017453292f;
constexpr uint64_t kFanColumns = 6;

// x, y, z scaled to length `length` (zero for a zero vector), w kept.
std::array<float, 4> with_length(const std::array<float, 4>& v, float length) {
    const float n = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Avoids a division by zero when the matrix row has no length.
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f, v[3]};
    // A negative length also reverses the vector, which fan_children_place uses with -10.
    const float k = length / n;
    return {v[0] * k, v[1] * k, v[2] * k, v[3]};
}

std::array<float, 4> host_matrix_row(const MobyRecord& m, size_t r) {
    return {m.matrix[4 * r].to_host(), m.matrix[4 * r + 1].to_host(), m.matrix[4 * r + 2].to_host(),
            m.matrix[4 * r + 3].to_host()};
}

constexpr uint64_t kZoneSelector = 126;  // the last byte the zone reads
constexpr uint64_t kZoneCuboids = 6;

// Even-odd crossings of a ray toward +x against the closed polygon.
bool inside_path(const PathPoints& points, const std::array<float, 3>& p) {
    // Only x and y are compared, so height plays no part. An empty path skips the loop and gives
    // false.
    bool inside = false;
    for (size_t i = 0; i < points.size(); ++i) {
        const Ps2Vec& a = points[i];
        // The remainder joins the last point back to the first, so the path need not repeat its
        // first point.
        const Ps2Vec& b = points[(i + 1) % points.size()];
        const float xi = a.x.to_host(), yi = a.y.to_host(), xj = b.x.to_host(), yj = b.y.to_host();
        // One end of the edge is excluded and the other included, so a vertex level with the point
        // is not counted twice where the path passes through it. A horizontal edge fails both
        // tests, which keeps yj - yi from being zero in the division below.
        const bool spans = (p[1] > yi && p[1] <= yj) || (p[1] <= yi && p[1] > yj);
        // An edge counts when its crossing has a smaller x than the point. For a square from 0 to
        // 4 and the point (1, 2), the edge at x 0 counts and the one at x 4 does not, so one
        // crossing means inside.
        if (spans && p[0] > xi + (xj - xi) * (p[1] - yi) / (yj - yi)) inside = !inside;
    }
    return inside;
}

}  // namespace

void rarovi_jet_exhaust(ServicesContext& ctx, uint64_t slot, bool engine_on) {
    if (engine_on) {
        jet_engine_sound(ctx, slot);
        jet_exhaust_particles(ctx, slot);
        return;
    }
    const int32_t voice = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, kJetVoice));
    if (voice != kNoVoice && ctx.sound != nullptr) {
        const uint32_t owner = wrapping_cast<uint32_t>(slot);
        // The voice may belong to another moby by now, and releasing it without this test would
        // cut off that moby's sound.
        if (ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), owner))
            ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), owner);
    }
    // Cleared in every state and even without a sound service, since a stale handle would stop
    // jet_engine_sound from starting the sound again in that case.
    pvar_write_u32(ctx.table, slot, kJetVoice, wrapping_cast<uint32_t>(kNoVoice));
    const uint8_t state = ctx.table[slot].state;
    if (state < 2 || state == 64) return;
    jet_fall(ctx, slot);
    // Read after the fall, so the hit is centred on the new position.
    const Ps2Vec centre = ctx.table[slot].position;
    collision_query_objects_ctx(ctx, f(2.5f), f(50.0f), 1.0f, slot, centre, 0x10000, 0, 1, 0);
}

// Each child's angle is worked out from its row, its column and the opening, then its matrix is
// rebuilt, and only then its position, which depends on that new matrix.
void fan_children_place(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& fan = ctx.table[slot];
    const std::vector<uint8_t>& b = fan.pvars;
    // This one check covers the unchecked word reads below: the last child word starts at 24 * 3 +
    // 4 * 5 = 92, well before byte 111.
    at(b, kFanOpening + 3);  // a shorter block stops here
    const std::array<float, 4> forward = with_length(host_matrix_row(fan, 0), 7.0f);
    const std::array<float, 4> side = with_length(host_matrix_row(fan, 1), 7.0f);
    const float opening = Ps2Float::from_bits(formats::load_le32(b.data() + kFanOpening)).to_host();
    // Rows 0 and 1 swing over the whole opening: 90 degrees at 0, 0 at 0.5 and -90 at 1. Rows 2
    // and 3 use low_b, which stays at 90 until 0.5 and then drops to 0 at 1.
    const float low_a = std::max(90.0f - 180.0f * opening, -90.0f);
    const float low_b = std::min(90.0f, std::max(0.0f, 90.0f - 180.0f * (opening - 0.5f)));
    const float heading = fan.rotation.z.to_host();
    const float base_odd = host::one_turn_wrap(heading), base_even = host::one_turn_wrap(heading + kPi);
    const std::array<float, 4> centre = {fan.position.x.to_host(), fan.position.y.to_host(), fan.position.z.to_host(),
                                         fan.position.w.to_host()};

    for (uint64_t r = 0; r < kFanRows; ++r) {
        for (uint64_t i = 0; i < kFanColumns; ++i) {
            const int32_t child = wrapping_cast<int32_t>(formats::load_le32(ctx.table[slot].pvars.data() + 24 * r + 4 * i));
            if (child < 0 || static_cast<uint64_t>(child) >= ctx.table.size()) continue;
            // Rows 0 and 1 stand 7 units forward along matrix row 0, and rows 2 and 3 as far
            // behind.
            const float sign = r < 2 ? 1.0f : -1.0f;
            std::array<float, 4> base = {centre[0] + sign * forward[0], centre[1] + sign * forward[1],
                                         centre[2] + sign * forward[2], centre[3] + sign * forward[3]};
            // The six columns are centred on zero: -37.5, -22.5, -7.5, 7.5, 22.5 and 37.5 degrees.
            float t = (static_cast<float>(i) - 2.5f) * kFanColumnStep;
            const float u = (r < 2 ? low_a : low_b) * kFanDegree;
            const bool odd = r % 2 == 1;
            float turn_base;
            if (odd) {
                t = host::one_turn_wrap(t + u);
                if (t < -kPi / 4.0f) t = t + kPi / 2.0f;
                turn_base = base_odd;
            } else {
                t = host::one_turn_wrap(t - u);
                // A child past 45 degrees comes back in at the other edge of the quarter turn. In
                // row 0 at opening 0.75, u is -45 degrees: column 2 lands on 37.5 and stays, while
                // column 3 reaches 52.5 and becomes -37.5. Odd rows mirror this.
                if (t > kPi / 4.0f) t = t - kPi / 2.0f;
                turn_base = base_even;
            }
            // Children not yet fanned out are held at the edge by the clamp. In row 1 at opening
            // 0, columns 0 to 5 would lie at 52.5 to 127.5 degrees, so all six stack at 45.
            const float child_heading = host::one_turn_wrap(std::clamp(t, -kPi / 4.0f, kPi / 4.0f) + turn_base);

            MobyRecord& m = ctx.table[static_cast<uint64_t>(child)];
            m.rotation.z = Ps2Float::from_host(child_heading);
            const Ps2Mat34 rows = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
            for (size_t k = 0; k < 3; ++k) {
                m.matrix[4 * k] = rows[k].x;
                m.matrix[4 * k + 1] = rows[k].y;
                m.matrix[4 * k + 2] = rows[k].z;
                m.matrix[4 * k + 3] = rows[k].w;
            }
            // Needs the matrix just written: the child is set 10 units back along its own row 1,
            // then 7 units to one side of the fan by odd or even row.
            const std::array<float, 4> n = with_length(host_matrix_row(m, 1), -10.0f);
            const float across = odd ? 1.0f : -1.0f;
            for (size_t k = 0; k < 3; ++k) base[k] = base[k] + (n[k] + across * side[k]);
            m.position.x = Ps2Float::from_host(base[0]);
            m.position.y = Ps2Float::from_host(base[1]);
            m.position.z = Ps2Float::from_host(base[2]);
            m.position.w = Ps2Float::from_host(base[3]);
            // Comes last because the grid refresh must see the new position and matrix.
            moby_refresh_grid(ctx.game, ctx.table, ctx.classes, static_cast<uint64_t>(child));
        }
    }
}

bool activation_zone_contains(const ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const std::vector<uint8_t>& b = m.pvars;
    // Checking the highest byte first also covers the unchecked word reads below, which end at
    // byte 31.
    const uint8_t selector = at(b, kZoneSelector);  // a shorter block stops here
    const Ps2Vec& watched = selector == 0 ? ctx.hero.position : ctx.view_position;
    const std::array<float, 3> p = {watched.x.to_host(), watched.y.to_host(), watched.z.to_host()};
    auto word = [&b](uint64_t offset) { return formats::load_le32(b.data() + offset); };

    const float radius = Ps2Float::from_bits(word(4)).to_host();
    // A zero or negative radius switches the sphere test off, and a point exactly on the radius is
    // outside.
    if (radius > 0.0f) {
        const float dx = m.position.x.to_host() - p[0], dy = m.position.y.to_host() - p[1],
                    dz = m.position.z.to_host() - p[2];
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < radius) return true;
    }

    const int32_t path = wrapping_cast<int32_t>(word(0));
    // A negative or out-of-range path index, an empty path or an absent level record just skips
    // this shape, and the cuboids are still tried.
    if (path >= 0 && ctx.game.shared_level_record) {
        const std::vector<PathPoints>& paths = ctx.game.shared_level_record->paths;
        if (static_cast<uint64_t>(path) < paths.size() && !paths[path].empty() && inside_path(paths[path], p))
            return true;
    }

    for (uint64_t k = 0; k < kZoneCuboids; ++k) {
        const int32_t j = wrapping_cast<int32_t>(word(8 + 4 * k));
        // Only -1 marks an unused entry here; other values go on to the cuboid test.
        if (j != -1 && point_in_level_cuboid(ctx, j, p)) return true;
    }
    return false;
}

bool class_property_flag(const GameState& game, const MobyRecord& moby) {
    return std::find(game.flagged_classes.begin(), game.flagged_classes.end(), moby.class_id) !=
           game.flagged_classes.end();
}

std::vector<uint64_t> member_slots_masked(std::span<const uint16_t> members, const MobyArray& table) {
    std::vector<uint64_t> out;
    for (uint16_t m : members) {
        // For example, 0x8005 gives slot 5. Order and duplicates are kept.
        const uint64_t slot = m & 0x7fff;
        if (slot < table.size()) out.push_back(slot);
    }
    return out;
}

void event_log_push(EventLog& log, const std::array<uint32_t, 5>& payload) {
    EventLogEntry e;
    e.kind = 0;
    e.payload = payload;
    event_log_append(log, e);
}

void event_log_push_value(EventLog& log, const std::array<uint32_t, 5>& payload, uint32_t value) {
    EventLogEntry e;
    e.kind = 1;
    // The bits are kept and read as signed, so 0xffffffff is stored as -1.
    e.value = wrapping_cast<int32_t>(value);
    e.payload = payload;
    event_log_append(log, e);
}

}  // namespace qz::game
