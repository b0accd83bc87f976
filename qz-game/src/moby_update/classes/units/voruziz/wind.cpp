// Level 14's wind zone with its motes (see wind.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/wind.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace wd_pv = voruziz_wind_pvar;
using host_words::f;
using host_words::h;
using host_words::kSixtieth;
using voruziz_words::f32_at;
using voruziz_words::i16_at;
using voruziz_words::i32_at;
using voruziz_words::put_f32;
using voruziz_words::put_i16;

using WindXyz = std::array<float, 3>;

// Blows the hero along a heading and streams drifting motes through a cuboid, with all its state
// in the zone's pvar block. The first update measures the mote cuboid and fills the stream; later
// ones act on where the hero stands. Inside the activity cuboid the motes are stepped and two
// deferred calls are queued, one storing the view point in the block and one building
// camera-facing quads from it. The push ramps up while the hero has the right footing inside the
// push cuboid, and fades once that ends.
constexpr float kWindPi = 3.1415927f, kWindTwoPi = 6.2831855f;
// Units per second; times a sixtieth it gives a drift of about 0.333 per tick.
constexpr float kWindDrift = 20.0f;
// Tested separately on x and y around the view position, so the region is a square and height
// plays no part.
constexpr float kWindCameraReach = 8.0f;
constexpr float kWindBehind = 2.3561945f;  // 135 degrees
// The decay and cut counts are scaled to the frame time where they are used, but the fade length
// goes into the alpha formula unscaled.
constexpr int32_t kWindDecayFrames = 30, kWindShortDecayFrames = 15, kWindCutLife = 20, kWindFadeFrames = 30;
constexpr uint64_t kWindFirstHeld = 24;  // motes from here stay dead while the hero is in the source
constexpr uint64_t kWindTexture = 48;

int32_t wind_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// Null stands for "no cuboid", including when there is no level record; the callers check for it.
const formats::LevelShape* wind_cuboid(const GameState& game, int32_t index) {
    if (game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

// Each axis is a row of 16 bytes, so axis 1 is read at 16, 20 and 24, and its length is the
// cuboid's extent along that axis.
float wind_axis_length(const formats::LevelShape& s, uint64_t axis) {
    const float x = formats::shape_float(s, 16 * axis), y = formats::shape_float(s, 16 * axis + 4),
                z = formats::shape_float(s, 16 * axis + 8);
    return host::sqrt_f32(z * z + (y * y + x * x));
}

// A unit vector built from the heading alone, so the wind blows level whatever the zone's pitch.
WindXyz wind_direction(const MobyRecord& m) {
    const float heading = h(m.rotation.z);
    return {host::cos_f32(heading), host::sin_f32(heading), 0.0f};
}

WindXyz wind_hero(const ServicesContext& ctx) { return {h(ctx.hero.position.x), h(ctx.hero.position.y), h(ctx.hero.position.z)}; }

// 1 / n, or 0 for a length of no frames: the ramp is then complete at once.
float wind_ramp_rate(int32_t n) { return n == 0 ? 0.0f : 1.0f / static_cast<float>(n); }

// Arms the counter and its rate together, since wind_push multiplies one by the other. For 30
// frames that is 30 and 1/30.
void wind_reset_ramp(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t n = wind_frames(ctx, i16_at(t, row, wd_pv::kRampLength));
    put_i16(t, row, wd_pv::kRamp, n);
    put_f32(t, row, wd_pv::kRampRate, wind_ramp_rate(n));
}

void wind_add_push(ServicesContext& ctx, float amount, const WindXyz& d) {
    // Adds to the hero's push vector instead of replacing it, so other contributions of the tick
    // remain. The vertical part is left alone.
    Ps2Vec& push = hero_snapshot_refresh(ctx).copied_vectors[0];
    push.x = f(h(push.x) + amount * d[0]);
    push.y = f(h(push.y) + amount * d[1]);
}

void wind_console_words(ServicesContext& ctx, const WindXyz& d) {
    std::map<uint32_t, uint32_t>& words = ctx.game.console_globals;
    // The globals are 32-bit words, so the floats are stored by bit pattern and must be read back
    // the same way.
    words[kVoruzizWindDriftX] = std::bit_cast<uint32_t>(d[0] * kWindDrift * kSixtieth);
    words[kVoruzizWindDriftY] = std::bit_cast<uint32_t>(d[1] * kWindDrift * kSixtieth);
    words[kVoruzizWindDriftZ] = std::bit_cast<uint32_t>(0.0f);
    words[kVoruzizWindDriftOne] = std::bit_cast<uint32_t>(1.0f);
}

// The wind takes hold on a slippery floor or while the boots' landing ticks run, and not with a
// jump block set or during the Vivavezev state.
bool wind_push_footing(const HeroRecord& hero) {
    return hero.jump_block == 0 && hero.state_kind != hero_kind::kVivavezev &&
           (hero.on_slippery_floor != 0 || hero.boots.landing_ticks != 0);
}

void wind_push(ServicesContext& ctx, uint64_t row, const WindXyz& d) {
    MobyArray& t = ctx.table;
    // The counter drops before it is used: with 30 frames the first tick has 29 left and pushes at
    // 1/30, and the thirtieth has 0 left and pushes at full speed. A rate of 0 gives full speed at
    // once.
    const int32_t r = std::max(int32_t{i16_at(t, row, wd_pv::kRamp)} - 1, 0);
    put_i16(t, row, wd_pv::kRamp, r);
    at(t[row].pvars, wd_pv::kPushActive) = 1;
    const float q = f32_at(t, row, wd_pv::kRampRate), v = f32_at(t, row, wd_pv::kPushSpeed);
    wind_add_push(ctx, (1.0f - static_cast<float>(r) * q) * v * kSixtieth, d);
    // Rearmed on each push tick, so the fade has its whole length from the moment the push stops.
    const int32_t decay = wind_frames(ctx, kWindDecayFrames);
    put_i16(t, row, wd_pv::kDecay, decay);
    put_f32(t, row, wd_pv::kDecayRate, 1.0f / static_cast<float>(decay));
}

void wind_decay(ServicesContext& ctx, uint64_t row, const WindXyz& d) {
    MobyArray& t = ctx.table;
    const int32_t counter = i16_at(t, row, wd_pv::kDecay);
    if (at(t[row].pvars, wd_pv::kPushActive) == 0 || counter == 0) return;
    int32_t left = std::max(counter - 1, 0);
    put_i16(t, row, wd_pv::kDecay, left);
    // On the last tick the push is closed and the ramp rewound, so the next entry builds up from
    // nothing. Coming back before this point carries on with the ramp where it stood.
    if (counter < 2) {
        at(t[row].pvars, wd_pv::kPushActive) = 0;
        wind_reset_ramp(ctx, row);
    }
    // Off the slippery floor or in a jump the fade is cut short. At normal frame time 29 left
    // becomes 15 with rate 1/15, so this tick pushes at full speed and the next at 14/15. Count
    // and rate have to change together.
    if (!(ctx.hero.jump_block == 0 && ctx.hero.on_slippery_floor != 0)) {
        const int32_t short_decay = wind_frames(ctx, kWindShortDecayFrames);
        if (short_decay < left) {
            left = short_decay;
            put_i16(t, row, wd_pv::kDecay, left);
            put_f32(t, row, wd_pv::kDecayRate, 1.0f / static_cast<float>(short_decay));
        }
    }
    const float v = f32_at(t, row, wd_pv::kPushSpeed);
    wind_add_push(ctx, static_cast<float>(left) * (v * kSixtieth) * f32_at(t, row, wd_pv::kDecayRate), d);
}

void wind_queue_hooks(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint16_t> record = unit_record_at(14, kVoruzizWindHookAddress);
    // Without a record nothing is queued, so the motes move but are not drawn.
    if (!record) return;
    // The record number takes the upper 16 bits and the call kind is combined into the rest; both
    // calls carry the zone's row.
    const uint32_t code = uint32_t{*record} << 16;
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

float wind_word(const MobyRecord& m, uint64_t offset) {
    // A read past the end of the block gives 0 instead of failing. The bytes are joined lowest
    // first.
    if (offset + 4 > m.pvars.size()) return 0.0f;
    uint32_t w = 0;
    for (uint64_t i = 0; i < 4; ++i) w |= uint32_t{at(m.pvars, offset + i)} << (8 * i);
    return std::bit_cast<float>(w);
}

int16_t wind_half(const MobyRecord& m, uint64_t offset) {
    if (offset + 2 > m.pvars.size()) return 0;
    return std::bit_cast<int16_t>(static_cast<uint16_t>(at(m.pvars, offset) | (at(m.pvars, offset + 1) << 8)));
}

// Operand order matters: swapping the two flips the result's sign.
WindXyz wind_cross(const WindXyz& a, const WindXyz& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

void voruziz_wind_update(ServicesContext& ctx, uint64_t row) {
    pvar_ensure_len(ctx, row, kVoruzizWindBlockBytes);
    MobyArray& t = ctx.table;
    const WindXyz d = wind_direction(t[row]);
    if (t[row].state == 0) {
        t[row].state = 1;
        const formats::LevelShape* motes = wind_cuboid(ctx.game, i32_at(t, row, wd_pv::kMoteCuboid));
        // A zone lacking any of its three cuboids is removed on its first tick, before motes are
        // made.
        if (motes == nullptr || i32_at(t, row, wd_pv::kPushCuboid) < 0 || i32_at(t, row, wd_pv::kActivity) < 0) {
            despawn_moby(ctx, row);
            return;
        }
        at(t[row].pvars, wd_pv::kPushActive) = 0;
        // Motes start this far upwind of the centre. An axis length of 10 gives 20, so they travel
        // 40 in all.
        put_f32(t, row, wd_pv::kStream, 2.0f * wind_axis_length(*motes, 0));
        put_f32(t, row, wd_pv::kSpread, wind_axis_length(*motes, 1));
        put_f32(t, row, wd_pv::kRise, wind_axis_length(*motes, 2));
        wind_reset_ramp(ctx, row);
        // The stream, spread and rise lengths above must be stored first, as each spawn reads
        // them.
        for (uint64_t j = 0; j < kVoruzizWindMotes; ++j) voruziz_wind_spawn_mote(ctx, row, j, d[0], d[1], 0.0f);
    }
    const WindXyz p = wind_hero(ctx);
    // Outside the activity cuboid the motes stand still and no drawing is queued; just a push
    // already under way goes on fading.
    if (point_in_level_cuboid(ctx, i32_at(t, row, wd_pv::kActivity), p)) {
        wind_console_words(ctx, d);
        voruziz_wind_motes_step(ctx, row);
        if (wind_push_footing(ctx.hero) && point_in_level_cuboid(ctx, i32_at(t, row, wd_pv::kPushCuboid), p)) {
            wind_push(ctx, row, d);
            // Skips the fade, which would otherwise add a second push on the same tick and use up
            // the counter just armed.
            return;
        }
    }
    wind_decay(ctx, row, d);
}

void voruziz_wind_spawn_mote(ServicesContext& ctx, uint64_t row, uint64_t j, float gx, float gy, float gz) {
    MobyArray& t = ctx.table;
    // Keeps the per-mote writes below within their arrays.
    if (j >= kVoruzizWindMotes) return;
    const formats::LevelShape* cuboid = wind_cuboid(ctx.game, i32_at(t, row, wd_pv::kMoteCuboid));
    if (cuboid == nullptr) return;  // the mote stays as it is
    const WindXyz c{formats::shape_float(*cuboid, 48), formats::shape_float(*cuboid, 52), formats::shape_float(*cuboid, 56)};
    const float l = f32_at(t, row, wd_pv::kStream);
    // The four draws share one seed, so reordering them would change the motes that come out.
    const float m = h(ps2_rand_signed(ctx.seed, f(0.0f), pvar_read_word(t, row, wd_pv::kSpread)));
    const float u = h(ps2_rand_signed(ctx.seed, f(0.0f), pvar_read_word(t, row, wd_pv::kRise)));
    const float s = h(ps2_rand_float(ctx.seed, f(2.0f), f(6.0f)));
    const float fast = h(ps2_rand_float(ctx.seed, f(15.0f), f(40.0f)));
    const uint64_t mote = wd_pv::kMotes + 16 * j;
    // Upwind by the stream length, then sideways by m and up by u. With heading 0, centre (100,
    // 50), length 20 and m 3 the mote starts at (80, 53).
    put_f32(t, row, mote, c[0] - gx * l - gy * m + 0.0f * u);
    put_f32(t, row, mote + 4, gx * m + (c[1] - gy * l) + 0.0f * u);
    put_f32(t, row, mote + 8, u + (0.0f * m + (c[2] - gz * l)));
    put_f32(t, row, mote + 12, s);
    const float speed = fast * kSixtieth;
    put_f32(t, row, wd_pv::kSpeed + 4 * j, speed);
    // Long enough to cross twice the stream length: 20 at 0.5 per tick gives 80 frames before
    // scaling, ending 20 beyond the centre.
    const int32_t life = wind_frames(ctx, saturating_cast<int32_t>(l * 2.0f / speed));
    put_i16(t, row, wd_pv::kLife + 2 * j, life);
    put_i16(t, row, wd_pv::kTotalLife + 2 * j, life);
    // Starts transparent; the step raises it from here.
    put_i16(t, row, wd_pv::kAlpha + 2 * j, 0);
}

void voruziz_wind_motes_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const WindXyz d = wind_direction(t[row]);
    WindXyz q = wind_hero(ctx);
    // Tests a point 1.0 above the hero's position against the mote cuboid.
    q[2] += 1.0f;
    const bool in_source = point_in_level_cuboid(ctx, i32_at(t, row, wd_pv::kMoteCuboid), q);
    const float hx = h(fx_finite_word(ctx.view_position.x)), hy = h(fx_finite_word(ctx.view_position.y));
    float a = std::fabs(h(t[row].rotation.z) - h(ctx.camera_yaw));
    // Folds the difference to the shorter way round: 6.0 becomes about 0.283. Beyond 135 degrees
    // the camera looks largely into the wind.
    if (a >= kWindPi) a = kWindTwoPi - a;
    for (uint64_t j = 0; j < kVoruzizWindMotes; ++j) {
        const uint64_t life_at = wd_pv::kLife + 2 * j;
        int32_t left = i16_at(t, row, life_at);
        if (left > 1) {
            left -= 1;
            const int32_t total = i16_at(t, row, wd_pv::kTotalLife + 2 * j);
            // With a total of 80, alpha is about 1.7 at 79 left, peaks at 50 with 50 left, and is
            // 25 at 25 left. A total of 30 or less stays in the first branch, so the second never
            // divides by zero.
            const float alpha = total - kWindFadeFrames < left
                                    ? static_cast<float>(total - left) / static_cast<float>(kWindFadeFrames) * 50.0f
                                    : static_cast<float>(left) / static_cast<float>(total - kWindFadeFrames) * 50.0f;
            put_i16(t, row, wd_pv::kAlpha + 2 * j, saturating_cast<int16_t>(alpha));
            const uint64_t mote = wd_pv::kMotes + 16 * j;
            const float speed = f32_at(t, row, wd_pv::kSpeed + 4 * j);
            const float x = f32_at(t, row, mote) + d[0] * speed, y = f32_at(t, row, mote + 4) + d[1] * speed;
            put_f32(t, row, mote, x);
            put_f32(t, row, mote + 4, y);
            // A mote near the camera that is blowing towards it gets at most 20 scaled frames
            // more. Its alpha follows on the next tick, as this tick's is already stored.
            if (in_source && std::fabs(x - hx) < kWindCameraReach && std::fabs(y - hy) < kWindCameraReach &&
                a > kWindBehind) {
                const int32_t cut = wind_frames(ctx, kWindCutLife);
                if (cut < left) left = cut;
            }
            put_i16(t, row, life_at, left);
        } else {
            put_i16(t, row, life_at, 0);
            // A finished mote normally restarts on the same tick. The held ones keep life 0, are
            // retried each tick, and return once the hero is out of the source.
            if (!(in_source && j >= kWindFirstHeld)) voruziz_wind_spawn_mote(ctx, row, j, d[0], d[1], 0.0f);
        }
    }
    wind_queue_hooks(ctx, row);
}

void voruziz_wind_frame_hook(ServicesContext& ctx, uint64_t row) {
    // The call arrives through the queue with just a row number, so the row and its block size are
    // checked again before writing.
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < kVoruzizWindBlockBytes) return;
    const Ps2Vec& v = ctx.view_position;
    // The batch builder gets no services context, so the eye has to be left in the block for it.
    pvar_write_vec4(ctx.table, row, wd_pv::kViewPoint,
                    Ps2Vec{fx_finite_word(v.x), fx_finite_word(v.y), fx_finite_word(v.z), f(1.0f)});
}

std::optional<FxPrimBatch> voruziz_wind_fx_hook(const MobyArray& table, uint64_t row) {
    if (row >= table.size() || table[row].pvars.size() < kVoruzizWindBlockBytes) return std::nullopt;
    const MobyRecord& m = table[row];
    const WindXyz eye{wind_word(m, wd_pv::kViewPoint), wind_word(m, wd_pv::kViewPoint + 4),
                      wind_word(m, wd_pv::kViewPoint + 8)};
    FxPrimBatch list;
    list.texture = kWindTexture;
    list.flag_a = 1;
    list.flag_b = 0;
    for (uint64_t j = 0; j < kVoruzizWindMotes; ++j) {
        // A life of 0 marks a dead mote, which gets no quad.
        if (wind_half(m, wd_pv::kLife + 2 * j) == 0) continue;
        const uint64_t mote = wd_pv::kMotes + 16 * j;
        const WindXyz p{wind_word(m, mote), wind_word(m, mote + 4), wind_word(m, mote + 8)};
        const float s = wind_word(m, mote + 12);
        WindXyz n{p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        const float ln = host::sqrt_f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A mote exactly at the eye has no direction, and the zero vector avoids a division by
        // zero.
        n = ln == 0.0f ? WindXyz{} : WindXyz{n[0] / ln, n[1] / ln, n[2] / ln};
        WindXyz w{-n[1], n[0], 0.0f};
        const float lw = host::sqrt_f32(n[0] * n[0] + n[1] * n[1]);
        // Seen straight up or down there is no sideways direction; w stays zero and the quad
        // shrinks to a point.
        if (lw != 0.0f) w = {w[0] / lw, w[1] / lw, 0.0f};
        // For a view along (1, 0, 0), w is (0, 1, 0) and e is (0, 0, 1), so the quad faces the
        // eye.
        const WindXyz e = wind_cross(n, w);
        const auto corner = [&](float sw, float se) -> std::array<float, 3> {
            // The size is a half edge: 2 makes a quad 4 across.
            return {p[0] + (sw * w[0] + se * e[0]) * s, p[1] + (sw * w[1] + se * e[1]) * s,
                    p[2] + (sw * w[2] + se * e[2]) * s};
        };
        FxPrim prim;
        prim.corners = {corner(1, 1), corner(1, -1), corner(-1, 1), corner(-1, -1)};
        prim.uv = {{{1, 1}, {0, 1}, {1, 0}, {0, 0}}};
        const uint32_t alpha = static_cast<uint32_t>(static_cast<uint16_t>(wind_half(m, wd_pv::kAlpha + 2 * j))) & 0xFFu;
        // Grey in the three low bytes and alpha on top: alpha 50 gives 0x327F7F7F.
        const uint32_t colour = 127u | (127u << 8) | (127u << 16) | (alpha << 24);
        prim.colours = {colour, colour, colour, colour};
        list.prims.push_back(prim);
    }
    // With all motes dead this is an empty batch, not nullopt.
    return list;
}

}  // namespace qz::game
