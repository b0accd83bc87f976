// Level 14's carrier, patrol ship and payload, and the flight, flame and
// destruction routines they share (see carrier.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/carrier.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace vcs = voruziz_ship_pvar;
namespace vcp = voruziz_payload_pvar;
using host_words::f;
using host_words::h;
using voruziz_words::f32_at;
using voruziz_words::i32_at;
using voruziz_words::put_f32;
using voruziz_words::put_i32;

// Level number on which destroyed ships are counted toward the kill message; on other levels
// voruziz_carrier_destroyed skips the count.
constexpr uint32_t kCarrierLevel = 14;
// Camera mode the flight with a payload depends on: carrier_fly removes the carrier on the first
// tick the mode differs.
constexpr uint32_t kCarrierFlightCamera = 19;
constexpr uint32_t kCarrierBurstingHit = 0x800000u;
constexpr uint64_t kCarrierBlastKind = 2;
constexpr float kCarrierPathStep = 0.20000002f;
// Heading error, in radians (about 1.45 degrees), at which the bank reaches its full
// kCarrierRollMax.
constexpr float kCarrierRollRange = 0.025307275f;
constexpr float kCarrierRollMax = 0.87266463f;  // 50 degrees
constexpr float kCarrierPitchWindow = 0.34906584f;  // 20 degrees
constexpr float kCarrierYawWindow = 0.4886922f;     // 28 degrees
constexpr float kCarrierPi = 3.1415927f;
constexpr float kCarrierTwoPi = 6.2831855f;
// The payload is let go on the first tick the cursor's segment index is greater than this, so at
// 56.
constexpr int32_t kCarrierReleaseSegment = 55;
// Serves twice: as the distance at which the payload counts as arrived and as the length of its
// step per tick. Changing it changes both the speed and the arrival test.
constexpr float kPayloadReach = 0.40000004f;
constexpr float kPayloadRoll = 0.034906585f;  // 2 degrees
constexpr float kPayloadTurn = 0.025f;
constexpr uint32_t kThrusterGlow = 0x7F204080u, kThrusterFlame = 0x7FFFFFFFu, kThrusterSmoke = 0x7F404040u;

using CarrierLanes = std::array<float, 4>;

int32_t carrier_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Turns a row word from a private block into an index, or nothing when it is negative or past the
// array. Zero is a valid row here, so callers that treat zero differently must test the word
// themselves.
std::optional<uint64_t> carrier_row(const MobyArray& t, int32_t n) {
    if (n < 0 || static_cast<uint64_t>(n) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// States from kRemovedStatic upward belong to removed mobies. The callers test this before a
// despawn, so that a row already removed is not removed twice.
bool carrier_running(const MobyRecord& m) { return m.state < moby_state::kRemovedStatic; }

// The pointer leads into the game's own path table, so a write through it changes the path for
// every ship that names it. Null when the number is out of range.
PathPoints* carrier_path(GameState& g, int32_t n) {
    if (n < 0 || static_cast<uint64_t>(n) >= g.path_table.size()) return nullptr;
    return &at(g.path_table, static_cast<uint64_t>(n));
}

CarrierLanes carrier_lanes(const Ps2Vec& p) { return {h(p.x), h(p.y), h(p.z), h(p.w)}; }
// Row r of the moby's matrix, words 4r to 4r+3. The callers use row 0 as forward, row 1 as
// sideways and row 2 as up.
CarrierLanes carrier_axis(const MobyRecord& m, uint64_t r) {
    return {h(at(m.matrix, 4 * r)), h(at(m.matrix, 4 * r + 1)), h(at(m.matrix, 4 * r + 2)), h(at(m.matrix, 4 * r + 3))};
}
// p + s * v, lane by lane.
CarrierLanes carrier_along(const CarrierLanes& p, float s, const CarrierLanes& v) {
    return {p[0] + s * v[0], p[1] + s * v[1], p[2] + s * v[2], p[3] + s * v[3]};
}
Ps2Vec carrier_vec(const CarrierLanes& l) { return {f(l[0]), f(l[1]), f(l[2]), f(l[3])}; }

// Both changes belong together: voruziz_carrier_unhide clears the same flag bits and takes the
// grid value from the class template again, so the old value need not be saved here.
void carrier_hide(MobyRecord& m) {
    m.flags = static_cast<uint16_t>(m.flags | voruziz_words::kHiddenSkip);
    m.kept_in_grid = 0;
}

// |a| folded into [0, pi].
float carrier_fold(float a) {
    // Meant for angles within one full turn either way: 6.0 folds to about 0.283, while an input
    // above two pi would come out negative.
    const float e = std::fabs(a);
    return e > kCarrierPi ? kCarrierTwoPi - e : e;
}

// Stops the voice kept at `at` when it plays for this moby; the slot then
// holds -1.
void carrier_silence(ServicesContext& ctx, uint64_t row, uint64_t at_offset) {
    // The voice number may meanwhile have passed to another moby, so the owner is compared before
    // the release. The slot is set to -1 in every case, which lets carrier_loop start the sound
    // afresh.
    const int32_t voice = i32_at(ctx.table, row, at_offset);
    if (ctx.sound != nullptr && voice >= 0) {
        const VoiceOwner v = sound_voice_query(ctx, voice);
        if (v.found && v.owner == row) ctx.sound->release_voice(static_cast<uint32_t>(voice), static_cast<uint32_t>(row));
    }
    put_i32(ctx.table, row, at_offset, -1);
}

// A looping class sound kept at `at`: started again whenever it no longer
// plays for the moby.
void carrier_loop(ServicesContext& ctx, uint64_t row, uint64_t at_offset, int32_t sound) {
    const int32_t voice = i32_at(ctx.table, row, at_offset);
    // With a sound system the voice must still belong to this moby. Without one, any value but -1
    // counts as playing, so the event is not pushed again each tick once a voice number is stored.
    const bool playing = ctx.sound != nullptr
                             ? voice >= 0 && ctx.sound->voice_owned(static_cast<uint32_t>(voice), static_cast<uint32_t>(row))
                             : voice != -1;
    if (!playing) put_i32(ctx.table, row, at_offset, push_moby_event(ctx, sound, 4, row));
}

// The shared hit test: true for a hit that destroys a ship. The damage slot
// is cleared whatever it held.
bool carrier_hit(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // The slot is read and then emptied before any test, so one hit is judged once, even when the
    // caller's state makes it ignore the result. 255 means no hit.
    const uint8_t slot = m.damage_slot;
    m.damage_slot = 255;
    const DamageTable& damage = ctx.game.damage_table;
    if (slot == 255 || slot >= damage.records.size()) return false;
    const DamageRecord& r = at(damage.records, slot);
    if (r.target != row) return false;
    // Two conditions: the hit kind must carry the bursting bit, and the source must not be of kind
    // 2. A bursting hit from a kind 2 source therefore leaves the ship whole.
    return (wrapping_cast<uint32_t>(r.hit_kind) & kCarrierBurstingHit) != 0 && r.source_kind != kCarrierBlastKind;
}

// The point of the path the ship steers toward this tick; the cursor moves on.
SplineSample carrier_path_step(MobyArray& t, uint64_t row, const PathPoints& path, bool looped) {
    // The points are copied into host floats for the spline code, w included, which holds the
    // segment length that voruziz_carrier_path_prepare wrote.
    std::vector<SplinePoint> points(path.size());
    for (size_t i = 0; i < path.size(); ++i) points[i] = {h(path[i].x), h(path[i].y), h(path[i].z), h(path[i].w)};
    // The place on the path lives in the private block between ticks: it is loaded here, moved by
    // spline_point_at, and stored again below. Without the two stores the ship would steer toward
    // the same point forever.
    SplineCursor cursor{i32_at(t, row, vcs::kSegment), f32_at(t, row, vcs::kDistance)};
    const SplineSample s = spline_point_at(points, points.size(), looped, kCarrierPathStep, cursor);
    put_i32(t, row, vcs::kSegment, cursor.index);
    put_f32(t, row, vcs::kDistance, cursor.distance);
    return s;
}

Ps2Vec carrier_target(const SplineVec& p) { return {f(p.x), f(p.y), f(p.z), f(1.0f)}; }

// ---- flames ------------------------------------------------------------------------

struct CarrierPuff {
    // What one call of carrier_emit needs: the shape words, a signed direction and the colour,
    // whose top byte stays 0x7F in the three thruster colours.
    Type23Words shape;
    int32_t direction = 0;
    uint32_t colour = 0;
};

std::optional<uint32_t> carrier_emit(ServicesContext& ctx, const CarrierPuff& p, const CarrierLanes& at_point) {
    // An index is handed back only after the spawn succeeded and the index was checked against the
    // particle list, so callers may pass it straight to carrier_particle, which does no null test
    // of its own.
    const auto [spawned, index] = spawn_particle_type23(ctx, p.shape, carrier_vec(at_point), p.direction, Ps2Vec{}, p.colour);
    if (!spawned || ctx.particles == nullptr || index >= ctx.particles->particles.size()) return std::nullopt;
    return index;
}

Particle& carrier_particle(ServicesContext& ctx, uint32_t index) { return at(ctx.particles->particles, index); }

void carrier_fade(Particle& p, int32_t life, uint8_t alpha) {
    // The life fills both the particle's frame count and its fade length, so the puff fades over
    // its whole life. The fade field has 8 bits, so a life above 255 frames would wrap there but
    // not in the 16-bit count.
    p.set_frames_u16(wrapping_cast<uint16_t>(life));
    p.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
    p.set_puff_phase(2);
    p.set_puff_peak_alpha(alpha);
}

// Two glows at w and three flames a little ahead of it.
void carrier_jet(ServicesContext& ctx, const CarrierLanes& w, const CarrierLanes& ahead, const VoruzizThrusters& at_) {
    for (int k = 0; k < 2; ++k) {
        // Two draws a glow: bits 16 to 19 of the first give a size of 0 to 15, and a bit of the
        // second gives the sign. The seed is stored before the spawn, so these two draws are used
        // up even when no particle is made.
        const uint32_t s1 = rand_step(ctx.seed);
        const uint32_t s2 = rand_step(s1);
        ctx.seed = s2;
        const int32_t d = static_cast<int32_t>((s1 >> 16) & 15u);
        const CarrierPuff glow{{f(0.2f), f(1.0f), f(0.9f), f(200000.0f)}, rand_bit16(s2) ? -d : d, kThrusterGlow};
        if (const std::optional<uint32_t> i = carrier_emit(ctx, glow, w)) {
            Particle& p = carrier_particle(ctx, *i);
            carrier_fade(p, carrier_frames(ctx, 12), 127);
            if (at_.tinted) p.set_depth_window(at_.tint);
        }
    }
    const CarrierLanes flame_at{w[0] + ahead[0], w[1] + ahead[1], w[2] + ahead[2], w[3] + ahead[3]};
    const std::array<float, 3> sizes = {100000.0f, 80000.0f, 60000.0f};
    const std::array<int32_t, 3> directions = {16, -16, 16};
    const int32_t life = carrier_frames(ctx, 2);
    // The flames shrink as their lives double: with a base life of 2 frames they last 2, 4 and 8,
    // so the largest goes out first and the smallest lingers.
    for (uint64_t k = 0; k < 3; ++k) {
        const CarrierPuff flame{{f(0.05f), f(1.0f), f(1.0f), f(at(sizes, k))}, at(directions, k), kThrusterFlame};
        const std::optional<uint32_t> i = carrier_emit(ctx, flame, flame_at);
        if (!i) continue;
        // This draw follows a successful spawn, unlike those of the glows, so a flame that found
        // no particle does not move the seed here. Moving it above the test would shift all later
        // random values.
        const uint32_t s1 = rand_next(ctx.seed);
        Particle& p = carrier_particle(ctx, *i);
        carrier_fade(p, life << k, 127);
        // The remainder by 255 gives angles 0 to 254.
        p.set_angle(static_cast<uint8_t>(rand_field15(s1) % 255u));
        if (at_.tinted) p.set_depth_window(at_.tint);
    }
}

void carrier_smoke(ServicesContext& ctx, const CarrierLanes& at_point) {
    const uint32_t s1 = rand_step(ctx.seed);
    const uint32_t s2 = rand_step(s1);
    ctx.seed = s2;
    // About one call in three makes no smoke. The first two draws are already stored by then, so a
    // skipped puff costs two draws and a made one at least four.
    if (rand_field15(s2) % 3u == 0) return;
    const uint32_t s3 = rand_step(s2);
    const uint32_t s4 = rand_step(s3);
    ctx.seed = s4;
    const int32_t d = static_cast<int32_t>((s3 >> 16) & 3u);
    // The shade comes from the first draw, made before the skip test. Multiplying by 0x010101 adds
    // the same 0 to 64 to the three low bytes: k = 64 turns 0x7F404040 into 0x7F808080, with no
    // carry into the top byte.
    const uint32_t k = rand_field15(s1) % 65u;
    const CarrierPuff smoke{{f(0.05f), f(1.0f), f(1.0f), f(300000.0f)}, rand_bit16(s4) ? -d : d,
                            kThrusterSmoke + k * 0x010101u};
    const std::optional<uint32_t> i = carrier_emit(ctx, smoke, at_point);
    if (!i) return;
    const uint32_t s5 = rand_next(ctx.seed);
    Particle& p = carrier_particle(ctx, *i);
    carrier_fade(p, carrier_frames(ctx, 60), 64);
    // One more random bit, drawn after the spawn, gives some of the puffs another blend, so the
    // trail is a mix of two kinds.
    if (rand_bit16(s5)) p.set_blend(68);
}

}  // namespace

// ---- shared routines -------------------------------------------------------------

void voruziz_carrier_path_prepare(GameState& game, MobyArray& table, uint64_t row) {
    const int32_t n = i32_at(table, row, vcs::kPath);
    PathPoints* path = carrier_path(game, n);
    if (path == nullptr) return;
    // Each point's w receives the distance to the next point: from (0, 0, 0) to (3, 4, 0) it
    // becomes 5. The last point has no successor and keeps its w. Just x, y and z are read, so
    // preparing a shared path again gives the same lengths.
    for (size_t i = 0; path->size() >= 2 && i + 1 < path->size(); ++i) {
        const Ps2Vec& a = (*path)[i];
        const Ps2Vec& b = (*path)[i + 1];
        const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
        (*path)[i].w = f(host::sqrt_f32(dz * dz + (dy * dy + dx * dx)));
    }
    // The cursor is reset here because voruziz_carrier_path_start does not do it; whoever calls
    // that function alone must clear both words, as carrier_back does.
    put_i32(table, row, vcs::kSegment, 0);
    put_f32(table, row, vcs::kDistance, 0.0f);
    voruziz_carrier_path_start(game, table, row, n);
}

void voruziz_carrier_path_start(GameState& game, MobyArray& table, uint64_t row, int32_t n) {
    const PathPoints* path = carrier_path(game, n);
    if (path == nullptr) return;
    // A path of one point takes the zero vector as its second, and an empty path takes it for
    // both, so the function still places the ship without reading past the end.
    const Ps2Vec p0 = path->empty() ? Ps2Vec{} : path->front();
    const Ps2Vec p1 = path->size() >= 2 ? (*path)[1] : Ps2Vec{};
    MobyRecord& m = table[row];
    m.position = p0;
    const float dx = h(p1.x) - h(p0.x), dy = h(p1.y) - h(p0.y);
    // The heading points along the first segment. When that segment has no horizontal extent, as
    // on a vertical climb, the heading is set to 0 instead of asking for the angle of a zero
    // vector.
    m.rotation.z = f(dx != 0.0f || dy != 0.0f ? host::atan2_f32(dy, dx) : 0.0f);
    // Speeds left from an earlier flight would carry the ship off the start point on its next
    // damped step, so all six are cleared. Pitch and roll themselves keep their values and ease
    // out in flight.
    for (uint64_t k : {vcs::kVelocity, vcs::kVelocity + 4, vcs::kVelocity + 8, vcs::kRollSpeed, vcs::kPitchSpeed,
                       vcs::kTurnSpeed})
        put_f32(table, row, k, 0.0f);
}

void voruziz_carrier_steer(ServicesContext& ctx, uint64_t row, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    {
        // Each axis has its own velocity word, which the damped step adjusts toward the remaining
        // offset before it is added to the position. The arithmetic stays in console floats so
        // that its rounding is kept.
        Ps2Vec& p = t[row].position;
        const std::array<Ps2Float*, 3> lanes = {&p.x, &p.y, &p.z};
        const std::array<Ps2Float, 3> goal = {target.x, target.y, target.z};
        for (uint64_t i = 0; i < 3; ++i) {
            Ps2Float v = pvar_read_word(t, row, vcs::kVelocity + 4 * i);
            formats::ps2_damped_step(formats::ps2_sub(at(goal, i), *at(lanes, i)), f(0.01f), f(0.2f), Ps2Float{}, v);
            pvar_write_f32(t, row, vcs::kVelocity + 4 * i, v);
            *at(lanes, i) = formats::ps2_add(*at(lanes, i), v);
        }
    }
    const Ps2Vec& p = t[row].position;
    const float dx = h(target.x) - h(p.x), dy = h(target.y) - h(p.y);
    // The position has already moved at this point; with either horizontal offset at 0.01 or less,
    // heading, pitch and roll keep this tick's values, and their speeds are left alone too.
    if (std::fabs(dx) <= 0.01f || std::fabs(dy) <= 0.01f) return;
    const float a = host::atan2_f32(dy, dx);
    // Taken before the turn below, so that the bank follows the heading error the tick began with
    // and not what is left after turning.
    const float e = wrap_angle(h(t[row].rotation.z) - a);
    moby_turn_damped(ctx, row, a, 0.01f, 0.2f, 0.0f, vcs::kTurnSpeed);

    const float dz = h(target.z) - h(t[row].position.z);
    // Elevation of the target above the horizontal. It is negated for the pitch, since a negative
    // rotation.y raises the nose: a target higher than the ship gives a negative goal.
    const float w = host::angle_of(dz, host::sqrt_f32(dx * dx + dy * dy));
    MobyRecord& m = t[row];
    Ps2Float pitch_speed = pvar_read_word(t, row, vcs::kPitchSpeed);
    formats::ps2_damped_step(formats::ps2_sub(f(-w), m.rotation.y), f(0.01f), f(0.2f), Ps2Float{}, pitch_speed);
    pvar_write_f32(t, row, vcs::kPitchSpeed, pitch_speed);
    m.rotation.y = formats::ps2_add(m.rotation.y, pitch_speed);

    // The bank grows with the heading error and then stays at its limit: an error of 0.01265 is
    // half the range and asks for 25 degrees, while anything past 0.0253 asks for 50.
    const float r = std::clamp(e / kCarrierRollRange, -1.0f, 1.0f) * kCarrierRollMax;
    Ps2Float roll_speed = pvar_read_word(t, row, vcs::kRollSpeed);
    formats::ps2_damped_step(formats::ps2_sub(f(r), m.rotation.x), f(0.003f), f(0.2f), Ps2Float{}, roll_speed);
    pvar_write_f32(t, row, vcs::kRollSpeed, roll_speed);
    m.rotation.x = formats::ps2_add(m.rotation.x, roll_speed);
}

// Shared by carrier and patrol ship, which number their destroyed state differently (3 and 2),
// hence the parameter. The moby is hidden, not despawned, because its record must go on counting
// down to its return. The countdown is not set here: it was loaded at the start or by
// carrier_back.
void voruziz_carrier_destroyed(ServicesContext& ctx, uint64_t row, uint8_t state) {
    GameState& g = ctx.game;
    if (g.current_level == kCarrierLevel) {
        int32_t& kills = g.kill_counters[kVoruzizShipKillCounter];
        kills = strict_add(kills, 1);
        const bool told = kVoruzizShipKillFlag < g.story_flags.size() && at(g.story_flags, kVoruzizShipKillFlag) != 0;
        // The story flag makes the message come once. Testing for 3 or more, not exactly 3, still
        // brings it when the count is already higher and the flag is unset. A flag index beyond
        // the array counts as not told.
        if (kills >= 3 && !told) {
            story_flag_set(ctx, kVoruzizShipKillFlag);
            if (ctx.sound != nullptr) ctx.sound->play_sound(1, 0, ctx.seed);
            g.message_seq = strict_add(g.message_seq, 1);
            g.message_id = kVoruzizShipKillMessage;
            g.message_frames = 0xFFFFFFFFu;
        }
    }
    MobyArray& t = ctx.table;
    t[row].state = state;
    // The blast is placed while the record still holds the ship's last position; carrier_back
    // later moves it to the start of the path.
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 5.0f, 13.0f, row, t[row].position, -1);
    carrier_hide(t[row]);
    const int32_t voice = i32_at(t, row, vcs::kVoice);
    if (ctx.sound != nullptr && voice >= 0 && ctx.sound->voice_owned(static_cast<uint32_t>(voice), static_cast<uint32_t>(row)))
        ctx.sound->release_voice(static_cast<uint32_t>(voice), static_cast<uint32_t>(row));
    put_i32(t, row, vcs::kVoice, -1);
}

void voruziz_carrier_unhide(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    m.flags = static_cast<uint16_t>(m.flags & ~voruziz_words::kHiddenSkip);
    // A class without a template gets 0, so such a moby stays out of the grid even when shown
    // again.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}

void voruziz_carrier_thrusters(ServicesContext& ctx, uint64_t row, const VoruzizThrusters& at_) {
    const MobyRecord& m = ctx.table[row];
    const CarrierLanes forward = carrier_axis(m, 0), side = carrier_axis(m, 1), up = carrier_axis(m, 2);
    // The offsets run along the ship's own axes, so the nozzles turn with it. A negative back lies
    // behind the ship. The pair sits at plus and minus side from v; a single jet burns at v itself
    // and side is not used.
    const CarrierLanes v = carrier_along(carrier_along(carrier_lanes(m.position), at_.back, forward), at_.up, up);
    const CarrierLanes w = at_.pair ? carrier_along(v, at_.side, side) : v;
    // A quarter unit forward, with w 0 so that adding it leaves the w of the jet's point
    // unchanged.
    const CarrierLanes ahead{0.25f * forward[0], 0.25f * forward[1], 0.25f * forward[2], 0.0f};
    carrier_jet(ctx, w, ahead, at_);
    // Smoke rises once per call, half a unit behind the middle point even for a pair. It stands
    // between the two jets, and since all three draw from the same seed, changing the order
    // changes every random value that follows.
    if (at_.smoke) carrier_smoke(ctx, carrier_along(v, -0.5f, forward));
    if (at_.pair) carrier_jet(ctx, carrier_along(v, -at_.side, side), ahead, at_);
}

void push_flag_event_25(ServicesContext& ctx, int64_t word) {
    // A negative word in the level data means that no event is wanted, and nothing is queued.
    if (word < 0) return;
    SceneRequest r;
    r.code = kVoruzizFlagEvent25;
    r.extra = static_cast<uint64_t>(word);
    ctx.game.scene_requests.push_back(r);
}

// ---- the carrier -----------------------------------------------------------------

namespace {

bool carrier_recorded(const ServicesContext& ctx, uint64_t row) {
    return moby_spawn_id_marked(ctx.game, ctx.table, row);
}

void carrier_remove_all(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The order matters: the target's row is read from the payload's private block, so the target
    // goes first, then the payload, then the carrier. The block size is tested because the payload
    // extends its block in its own update, which may not have run yet.
    if (const std::optional<uint64_t> payload = carrier_row(t, i32_at(t, row, vcs::kPayload))) {
        if (carrier_running(t[*payload]) && t[*payload].pvars.size() >= vcp::kBlock) {
            const std::optional<uint64_t> target = carrier_row(t, i32_at(t, *payload, vcp::kTarget));
            if (target && carrier_running(t[*target])) despawn_moby(ctx, *target);
        }
        if (carrier_running(t[*payload])) despawn_moby(ctx, *payload);
    }
    despawn_moby(ctx, row);
}

void carrier_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // carrier_wait marks this spawn when the flight begins. A carrier that starts with the mark
    // already set has had its flight, so it leaves together with its payload and target.
    if (carrier_recorded(ctx, row)) {
        carrier_remove_all(ctx, row);
        return;
    }
    // The path and all three group words must be given by the level; a carrier lacking one is
    // despawned, and its payload is left alone.
    const bool ready = carrier_path(ctx.game, i32_at(t, row, vcs::kPath)) != nullptr &&
                       i32_at(t, row, vcs::kGroups) >= 0 && i32_at(t, row, vcs::kGroups + 4) >= 0 &&
                       i32_at(t, row, vcs::kGroups + 8) >= 0;
    if (!ready) {
        despawn_moby(ctx, row);
        return;
    }
    // This comes before the choice of state, so even a carrier that waits hidden already stands at
    // the start of its path, facing along it.
    voruziz_carrier_path_prepare(ctx.game, t, row);
    const int32_t payload = i32_at(t, row, vcs::kPayload);
    MobyRecord& m = t[row];
    if (payload != 0) {
        m.state = 1;
        m.activation_distance = 255;
        carrier_hide(m);
        if (const std::optional<uint64_t> p = carrier_row(t, payload))
            t[*p].flags = static_cast<uint16_t>(t[*p].flags | voruziz_words::kHiddenSkip);
        // Phase 0 is hanging under the carrier, 1 is to be let go, 2 is let go; carrier_carry
        // moves it on.
        put_i32(t, row, vcs::kPhase, 0);
    } else {
        m.state = 2;
        m.activation_distance = 128;
    }
    t[row].spawn_mark = 128;
    put_i32(t, row, vcs::kVoice, -1);
    // The respawn time is loaded in advance, because destruction does not set it.
    put_i32(t, row, vcs::kCountdown, carrier_frames(ctx, 500));
}

// The moby the payload keeps for its impact, when the payload is a moby
// with its block and the row it names lies in the array.
std::optional<uint64_t> carrier_drop_target(const MobyArray& t, uint64_t payload) {
    if (t[payload].pvars.size() < vcp::kBlock) return std::nullopt;
    return carrier_row(t, i32_at(t, payload, vcp::kTarget));
}

bool carrier_looked_at(ServicesContext& ctx, uint64_t row, uint64_t target) {
    const MobyRecord& tm = ctx.table[target];
    const Ps2Vec& hero = ctx.hero.position;
    const float dx = h(tm.position.x) - h(hero.x), dy = h(tm.position.y) - h(hero.y);
    // The point looked for lies 4 units above the target's position, both for the angles and for
    // the line of sight below.
    const float dz = h(tm.position.z) + 4.0f - h(hero.z);
    // The camera pitch and the elevation have opposite signs, so they are added: a pitch of -0.1
    // toward an elevation of 0.1 gives an error of 0.
    const float pitch_error =
        carrier_fold(h(ctx.hero.input.camera_vector[1]) + host::angle_of(dz, host::sqrt_f32(dx * dx + dy * dy)));
    const float yaw_error = carrier_fold(h(ctx.camera_yaw) - host::angle_of(dy, dx));
    // Written as negated comparisons so that an angle that is not a number fails the test too.
    if (!(pitch_error < kCarrierPitchWindow) || !(yaw_error < kCarrierYawWindow)) return false;
    const Ps2Vec to{tm.position.x, tm.position.y, f(h(tm.position.z) + 4.0f), tm.position.w};
    static_cast<void>(row);
    // The angles are measured from the hero, but the clear line is tested from the viewpoint.
    // Whatever the segment hits on the way means the target is hidden from view.
    return collision_segment_query(ctx, ctx.view_position, to, 18, 1, target).kind == kHitNone;
}

void carrier_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Nothing is changed until all the tests below have passed, so a tick that fails one simply
    // tries again on the next.
    for (uint64_t k = 0; k < 3; ++k)
        if (!level_request_pending(ctx, pvar_read_u32(t, row, vcs::kGroups + 4 * k))) return;
    const HeroRecord& hero = ctx.hero;
    if (hero.contact_frames != 0 || hero.ground_hit_kind != 0) return;
    const std::array<float, 3> hp = {h(hero.position.x), h(hero.position.y), h(hero.position.z)};
    if (!point_in_level_cuboid(ctx, i32_at(t, row, vcs::kViewZone), hp)) return;
    const std::optional<uint64_t> payload = carrier_row(t, i32_at(t, row, vcs::kPayload));
    if (!payload) return;
    const std::optional<uint64_t> target = carrier_drop_target(t, *payload);
    if (!target || !carrier_looked_at(ctx, row, *target)) return;
    // From here the flight is under way. The mark is set at its beginning, not its end, so a
    // flight that is cut short is not offered again to a later start of this spawn.
    moby_mark_destroyed(ctx, row);
    voruziz_carrier_unhide(ctx, row);
    t[*payload].flags = static_cast<uint16_t>(t[*payload].flags & ~voruziz_words::kHiddenSkip);
    t[row].state = 2;
    push_flag_event(ctx, i32_at(t, row, vcs::kEvent));
    t[*target].spawn_mark = 255;
    t[*target].activation_distance = 255;
}

// Keeps the payload under the carrier until the path's segment 56, where it
// lets it go.
void carrier_carry(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Once the phase is 2 the payload flies by itself, and writing its position here would pull it
    // back under the carrier.
    const int32_t phase = i32_at(t, row, vcs::kPhase);
    if (phase != 0 && phase != 1) return;
    if (phase == 0 && i32_at(t, row, vcs::kSegment) > kCarrierReleaseSegment) put_i32(t, row, vcs::kPhase, 1);
    const std::optional<uint64_t> payload = carrier_row(t, i32_at(t, row, vcs::kPayload));
    if (!payload) return;
    const MobyRecord& c = t[row];
    // The hanging point is 0.21 forward and 1.24 below the carrier along its own axes, so the
    // payload swings with its pitch and roll.
    const CarrierLanes under = carrier_along(carrier_along(carrier_lanes(c.position), 0.21f, carrier_axis(c, 0)), -1.24f,
                                             carrier_axis(c, 2));
    MobyRecord& p = t[*payload];
    p.position = {f(under[0]), f(under[1]), f(under[2]), p.position.w};
    p.rotation = c.rotation;
    // On the release tick the payload is still placed first, so it starts from the exact hanging
    // point. State 2 is the payload's flight state, and phase 2 makes the release happen once.
    if (i32_at(t, row, vcs::kPhase) == 1) {
        p.state = 2;
        put_i32(t, row, vcs::kPhase, 2);
    }
}

// False when the carrier left the level this tick.
bool carrier_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t payload = i32_at(t, row, vcs::kPayload);
    if (const PathPoints* path = carrier_path(ctx.game, i32_at(t, row, vcs::kPath))) {
        const SplineSample s = carrier_path_step(t, row, *path, payload < 0);
        // A flight with a payload ends at the end of the path or as soon as the camera leaves the
        // flight mode. The voice is stopped before the despawn, while the private block holding
        // its number still belongs to this moby.
        if (payload != 0 && (s.end != 0 || ctx.camera_mode != kCarrierFlightCamera)) {
            push_flag_event_25(ctx, i32_at(t, row, vcs::kEvent));
            carrier_silence(ctx, row, vcs::kVoice);
            despawn_moby(ctx, row);
            // The row is gone, so the caller must return at once: thrusters and sound would
            // otherwise run for a removed moby.
            return false;
        }
        voruziz_carrier_steer(ctx, row, carrier_target(s.point));
    }
    if (payload != 0) carrier_carry(ctx, row);
    return true;
}

// The respawn countdown; true on the tick it runs out.
bool carrier_count_down(MobyArray& t, uint64_t row) {
    // A count of 500 answers false 499 times and true on the 500th call. The last value is left at
    // 1, so without a reload by the caller each further call would answer true; a count of 0 or
    // less runs out at once.
    const int32_t c = i32_at(t, row, vcs::kCountdown);
    if (c > 1) {
        put_i32(t, row, vcs::kCountdown, c - 1);
        return false;
    }
    return true;
}

void carrier_back(ServicesContext& ctx, uint64_t row, uint8_t state) {
    MobyArray& t = ctx.table;
    voruziz_carrier_unhide(ctx, row);
    put_i32(t, row, vcs::kCountdown, carrier_frames(ctx, 500));
    t[row].state = state;
    // The path lengths are still in the table from the first preparation, so resetting the cursor
    // and placing the ship is enough.
    put_i32(t, row, vcs::kSegment, 0);
    put_f32(t, row, vcs::kDistance, 0.0f);
    voruziz_carrier_path_start(ctx.game, t, row, i32_at(t, row, vcs::kPath));
}

}  // namespace

void voruziz_carrier_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The block is extended before anything reads it, since the words of the private block reach
    // past what a level may have supplied.
    pvar_extend(t, row, vcs::kBlock);
    // carrier_hit stands first on purpose: the tests are cut short from the left, and the damage
    // slot must be emptied even when the payload word or the state rules out destruction.
    if (carrier_hit(ctx, row) && i32_at(t, row, vcs::kPayload) == -1 && t[row].state != 3)
        voruziz_carrier_destroyed(ctx, row, 3);
    switch (t[row].state) {
        case 0:
            carrier_start(ctx, row);
            if (!carrier_running(t[row])) return;
            break;
        case 1: carrier_wait(ctx, row); break;
        case 2:
            if (!carrier_fly(ctx, row)) return;
            break;
        case 3:
            if (carrier_count_down(t, row)) {
                put_i32(t, row, vcs::kCountdown, 0);
                carrier_back(ctx, row, 2);
            }
            break;
        default: return;
    }
    // The state is read again because the switch may have changed it: a ship that came back this
    // tick already burns its engines, while one that waits or is destroyed stays dark and silent.
    if (t[row].state != 2) return;
    voruziz_carrier_thrusters(ctx, row, {-5.75f, 0.3f, true, 0.5f, true, false, 0});
    carrier_loop(ctx, row, vcs::kVoice, 0);
}

void voruziz_carrier_patrol_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vcs::kBlock);
    // Its states are 0 for the start, 1 for flight and 2 for destroyed, one fewer than the
    // carrier's. A hit in state 2 is still consumed, so it cannot strike the ship when it returns.
    if (carrier_hit(ctx, row) && t[row].state != 2) voruziz_carrier_destroyed(ctx, row, 2);
    switch (t[row].state) {
        case 0: {
            const PathPoints* path = carrier_path(ctx.game, i32_at(t, row, vcs::kPath));
            if (path == nullptr || path->empty()) {
                despawn_moby(ctx, row);
                return;
            }
            voruziz_carrier_path_prepare(ctx.game, t, row);
            MobyRecord& m = t[row];
            m.state = 1;
            m.activation_distance = 255;
            m.spawn_mark = 255;
            put_i32(t, row, vcs::kVoice, -1);
            put_i32(t, row, vcs::kCountdown, carrier_frames(ctx, 500));
            break;
        }
        case 1:
            if (const PathPoints* path = carrier_path(ctx.game, i32_at(t, row, vcs::kPath)))
                voruziz_carrier_steer(ctx, row, carrier_target(carrier_path_step(t, row, *path, true).point));
            break;
        case 2:
            if (carrier_count_down(t, row)) carrier_back(ctx, row, 1);
            break;
        default: break;
    }
    const uint8_t s = t[row].state;
    if (s == 0 || s == 2 || !carrier_running(t[row])) return;
    // The flames depend on this field, but the engine sound below does not and keeps looping
    // without them.
    if (t[row].always_active != 0) {
        // The upper bits of the spawn mark become the depth tint: a mark of 255 gives 0x74, and
        // 128 gives 0x44. The low four bits are always 4.
        const uint8_t tint = static_cast<uint8_t>(((t[row].spawn_mark >> 1) & 0xF0u) | 4u);
        voruziz_carrier_thrusters(ctx, row, {-3.75f, 1.05f, true, 0.35f, false, true, tint});
    }
    carrier_loop(ctx, row, vcs::kVoice, 0);
}

void voruziz_carrier_payload_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vcp::kBlock);
    switch (t[row].state) {
        case 0: {
            if (i32_at(t, row, vcp::kCuboid) < 0 || i32_at(t, row, vcp::kTarget) < 0) {
                despawn_moby(ctx, row);
                return;
            }
            // After this setup the payload rests in state 1, where its update does nothing; the
            // carrier moves it and later sets state 2.
            MobyRecord& m = t[row];
            m.state = 1;
            m.activation_distance = 255;
            m.position.z = f(h(m.position.z) + 1.5f);
            put_i32(t, row, vcp::kVoice, -1);
            put_i32(t, row, vcp::kCountdown, carrier_frames(ctx, 30));
            return;
        }
        case 2: break;
        default: return;
    }
    // The origin stands in as the goal when the level has no such cuboid.
    CarrierLanes goal{0.0f, 0.0f, 0.0f, 1.0f};
    const int32_t cuboid = i32_at(t, row, vcp::kCuboid);
    if (cuboid >= 0)
        if (const formats::LevelShape* c =
                formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid))
            goal = {formats::shape_float(*c, 48), formats::shape_float(*c, 52), formats::shape_float(*c, 56), 1.0f};
    put_i32(t, row, vcp::kCountdown, std::max(i32_at(t, row, vcp::kCountdown) - 1, 0));

    MobyRecord& m = t[row];
    const float dx = goal[0] - h(m.position.x), dy = goal[1] - h(m.position.y), dz = goal[2] - h(m.position.z);
    const float d = host::sqrt_f32(dz * dz + (dx * dx + dy * dy));
    // Below one step's length the payload is set exactly on the goal instead of flying past it.
    // The negated comparison also ends the flight when the distance is not a number.
    if (!(d >= kPayloadReach)) {
        carrier_silence(ctx, row, vcp::kVoice);
        // The target is removed before the blast and the payload after it, because the blast still
        // takes its row and position from the payload.
        if (const std::optional<uint64_t> target = carrier_row(t, i32_at(t, row, vcp::kTarget))) despawn_moby(ctx, *target);
        t[row].position = carrier_vec(goal);
        explode_at(ctx, kVoruzizPayloadBlast, row, t[row].position, 0);
        despawn_moby(ctx, row);
        return;
    }
    // A steady roll of 2 degrees a tick, one full turn in 180 ticks, wrapped so that the angle
    // does not grow without end.
    m.rotation.x = f(wrap_angle(h(m.rotation.x) + kPayloadRoll));
    const float pitch = h(m.rotation.y);
    const float want_pitch = -host::angle_of(dz, host::sqrt_f32(dx * dx + dy * dy));
    // Each tick closes 2.5 percent of what is left. The difference is wrapped first so that it
    // turns the short way: for the heading below, from 3.0 to -3.0 the raw difference is -6.0 but
    // the wrapped one about 0.283, a step of 0.007.
    m.rotation.y = f(wrap_angle(pitch + wrap_angle(want_pitch - pitch) * kPayloadTurn));
    const float heading = h(m.rotation.z);
    m.rotation.z = f(wrap_angle(heading + wrap_angle(host::angle_of(dy, dx) - heading) * kPayloadTurn));
    // The step follows the nose, not the line to the goal, so the payload flies a curve that bends
    // as it turns. The matrix is not rebuilt here after the angles change.
    const CarrierLanes forward = carrier_axis(m, 0);
    const CarrierLanes p = carrier_lanes(m.position);
    m.position = {f(p[0] + kPayloadReach * forward[0]), f(p[1] + kPayloadReach * forward[1]),
                  f(p[2] + kPayloadReach * forward[2]), f(p[3] + 0.0f)};
    voruziz_carrier_thrusters(ctx, row, {-0.3f, 0.0f, false, 0.0f, true, false, 0});
    carrier_loop(ctx, row, vcp::kVoice, 1);
}

}  // namespace qz::game
