/*
 * Flies a moby along a path from the game's path table, with engine trails, sound and a pulsing
 * glow, and breaks it into debris when it is hit. The update goes from start through flying to
 * destroyed, and the class id picks one of two variants that set the looks, the block size and
 * some pvar offsets. In the first two states an active flyer stores its glow colour and points in
 * its pvars, and the group's draw is queued at most once a frame for each valid marker. The glow
 * hook reads those pvars back for all members of the group, so both sides must use the same
 * variant and offsets.
 */
#include "qz-game/src/moby_update/classes/units/vazera_path_flyer.hpp"

#include <algorithm>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace path_flyer_pv = path_flyer_pvar;

constexpr float kPi = 3.14159274f;
constexpr float kPhaseStep = 0.104719765f;  // 6 degrees a tick
// Distance per tick along the first segment; the slow pace is a quarter of the normal one.
constexpr float kPace = 0.33333334f, kSlowPace = 0.083333336f;
constexpr uint8_t kFlying = 1, kDestroyed = 2;

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Fills the fields that the variants share and spreads the arrays over the rest, so the order
// matters: two colours for each pair, then carry, drift and spread, then the life spread and the
// two timer bases.
EngineTrailParams trail_record(std::array<uint32_t, 4> colours, std::array<float, 3> spread,
                               std::array<int32_t, 3> timers, float size_divisor) {
    EngineTrailParams p;
    p.size1 = {f(0.333f), f(0.75f)};
    p.size2 = {f(1.0f), f(2.0f)};
    p.colour1 = {colours[0], colours[1]};
    p.colour2 = {colours[2], colours[3]};
    p.carry = spread[0];
    p.drift = spread[1];
    p.spread = spread[2];
    p.life_spread = timers[0];
    p.timer_b_base = timers[1];
    p.timer_c_base = timers[2];
    p.jitter = f(0.5f);
    p.layer_base = 96;
    p.size_divisor = size_divisor;
    return p;
}

PathFlyerVariant variant_a() {
    PathFlyerVariant v;
    v.trail = trail_record({rgba(255, 128, 0, 96), rgba(192, 160, 32, 96), rgba(64, 32, 128, 32), rgba(32, 16, 96, 32)},
                           {0.666f, 0.333f, 1.5f}, {23, 11, 11}, 1.0f);
    // Both trails are equal here, so the choice made in flyer_fly changes nothing for this
    // variant.
    v.trail_level10 = v.trail;
    v.debris = {1522, 1525, 1936};
    v.nozzles = 3;
    v.glow_points = 3;
    v.first_glow_joint = 3;
    v.glow_size = 0.9f;
    v.glow_push = 0.45f;
    return v;
}

PathFlyerVariant variant_b() {
    PathFlyerVariant v;
    v.level10_trail = true;
    v.trail = trail_record({rgba(255, 128, 0, 96), rgba(96, 64, 32, 96), rgba(64, 32, 128, 32), rgba(32, 16, 96, 32)},
                           {0.666f, 0.333f, 1.5f}, {15, 15, 15}, 1.0f);
    v.trail_level10 =
        trail_record({rgba(255, 128, 0, 96), rgba(96, 64, 32, 96), rgba(32, 96, 48, 16), rgba(80, 96, 96, 32)},
                     {-0.1665f, -0.08325f, -0.375f}, {15, 15, 15}, 1.5f);
    v.debris = {1526, 1528, 1529};
    v.nozzles = 2;
    v.glow_points = 6;
    v.first_glow_joint = 2;
    v.glow_size = 1.2f;
    v.glow_push = 0.57f;
    return v;
}

// The smallest pvar block each variant needs. The update and the glow hook check it before they
// use the offsets below, which also differ between the variants.
uint64_t block_of(bool b) { return b ? path_flyer_pv::kBlockB : path_flyer_pv::kBlockA; }
uint64_t glow_colour_at(bool b) { return b ? path_flyer_pv::kGlowColourB : path_flyer_pv::kGlowColourA; }
uint64_t marker_at(bool b) { return b ? path_flyer_pv::kMarkerB : path_flyer_pv::kMarkerA; }

// Truncated toward zero, 0 for NaN, saturated, low byte kept.
uint32_t channel_byte(float v) { return wrapping_cast<uint32_t>(saturating_cast<int32_t>(v)) & 0xffu; }

float distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y), dz = h(a.z) - h(b.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// A valid hit of another kind than 2 with a positive strength; an invalid
// entry is let go.
bool flyer_hit(ServicesContext& ctx, uint64_t slot) {
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    if (!entry) return false;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    // The bit 0x10000 marks a valid entry. Only an invalid one is detached, by setting the slot to
    // 255; a valid hit of kind 2 or without strength is ignored but stays attached.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x10000u) == 0) {
        ctx.table[slot].damage_slot = 255;
        return false;
    }
    return r.source_kind != 2 && h(r.strength) > 0.0f;
}

bool engine_voice_plays(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    // Without a sound service any word but -1 counts as playing, so the start event is not pushed
    // again each tick.
    if (ctx.sound == nullptr) return voice != -1;
    return ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

// One more in the console word; true once it passes `limit`.
bool count_up(GameState& game, uint32_t word, int32_t limit) {
    const int32_t c = strict_add(wrapping_cast<int32_t>(ps2_global_read(game.console_globals, word)), int32_t{1});
    game.console_globals[word] = wrapping_cast<uint32_t>(c);
    // True for every count past the limit and not just the first: a limit of 2 gives true for the
    // third, the fourth and so on.
    return c > limit;
}

// Prepares the flyer and sets its state to flying. Without a usable path it despawns the moby and
// leaves before that state is set, which is how the caller recognises the failure.
void flyer_start(ServicesContext& ctx, uint64_t slot, bool b, const PathPoints* points) {
    MobyArray& t = ctx.table;
    t[slot].activation_distance = 255;
    t[slot].spawn_mark = 255;
    if (b && ctx.game.current_level == 10) t[slot].scale = f(h(t[slot].scale) * 0.5f);
    if (points == nullptr || points->empty()) {
        despawn_moby(ctx, slot);
        return;
    }
    const uint64_t n = points->size();
    pvar_write_u8(t, slot, path_flyer_pv::kByte44, 40);
    // A path of one point has no second point to read, so a default vector takes its place.
    const Ps2Vec second = n == 1 ? Ps2Vec{} : at(*points, 1);
    pvar_write_f32(t, slot, path_flyer_pv::kPaceLength, f(distance(at(*points, 0), second)));
    pvar_write_u8(t, slot, path_flyer_pv::kStarted, 1);
    t[slot].position = at(*points, 0);
    // A random phase keeps flyers that start together from pulsing in step.
    pvar_write_f32(t, slot, path_flyer_pv::kPhase, ps2_rand_angle(ctx.seed));
    pvar_write_u32(t, slot, path_flyer_pv::kVoice, 0xffffffffu);
    t[slot].state = kFlying;
    t[slot].flags |= 0x10;
    const float fraction = h(pvar_read_word(t, slot, path_flyer_pv::kStartFraction));
    // A fraction of 0.25 on a path of 8 points starts the flyer at parameter 2.
    pvar_write_f32(t, slot, path_flyer_pv::kParameter, f(static_cast<float>(n) * fraction));
}

// The flying tick; false when the flyer was despawned.
bool flyer_fly(ServicesContext& ctx, uint64_t slot, bool b, const PathFlyerVariant& v, const PathPoints& points,
               bool hit) {
    MobyArray& t = ctx.table;
    const uint32_t level = ctx.game.current_level;
    if (b && level == 10 && hero_body_override(ctx) == 1) {
        despawn_moby(ctx, slot);
        return false;
    }
    const int32_t voice = wrapping_cast<int32_t>(pvar_read_u32(t, slot, path_flyer_pv::kVoice));
    if (!engine_voice_plays(ctx, slot, voice))
        pvar_write_u32(t, slot, path_flyer_pv::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 1, 4, slot)));

    // A path whose first two points coincide has no pace: the flyer stays.
    const uint64_t n = points.size();
    const float count = static_cast<float>(n);
    const float pace_length = h(pvar_read_word(t, slot, path_flyer_pv::kPaceLength));
    float parameter = h(pvar_read_word(t, slot, path_flyer_pv::kParameter));
    if (pace_length != 0.0f) {
        // The first segment's length turns the pace into a parameter step: a length of 10 gives
        // about 0.033 a tick. Past the point count the parameter wraps, so with 8 points 8.01
        // becomes 0.01.
        const float next = (b && level == 10 ? kSlowPace : kPace) / pace_length + parameter;
        parameter = count < next ? next - count : next;
        pvar_write_f32(t, slot, path_flyer_pv::kParameter, f(parameter));
    }
    // Saved before the position is overwritten, because the trails need the movement of this tick.
    const Ps2Vec before = t[slot].position;
    const bool looping = level == 9 || (level == 10 && b);
    const PathSample s = path_sample(points, n, looping, parameter, true);
    MobyRecord& m = t[slot];
    m.position = {f(s.position[0]), f(s.position[1]), f(s.position[2]), f(s.position[3])};
    m.rotation = {f(s.orientation[0]), f(s.orientation[1]), f(s.orientation[2]), f(s.orientation[3])};
    uint8_t grid = 0;
    // With x or y below 8, or without a class template, the flag becomes 0; otherwise it takes the
    // template's value. It is decided anew each tick, since the flyer can cross that border.
    if (s.position[0] >= 8.0f && s.position[1] >= 8.0f) {
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        if (tpl) grid = tpl->kept_in_grid;
    }
    m.kept_in_grid = grid;

    if (m.always_active != 0) {
        const EngineTrailParams& trail = level == 10 && v.level10_trail ? v.trail_level10 : v.trail;
        const std::array<float, 3> movement = {s.position[0] - h(before.x), s.position[1] - h(before.y),
                                               s.position[2] - h(before.z)};
        // One trail per nozzle, and the nozzles are joints 0, 1 and so on. The joints are read
        // after the new position and rotation are set.
        for (uint32_t k = 0; k < v.nozzles; ++k) {
            const HostVec4 joint = moby_joint_world(ctx, slot, k);
            engine_trail_emit(ctx, trail, {f(joint[0]), f(joint[1]), f(joint[2]), f(joint[3])}, movement);
        }
    }
    // Only the state changes here. The flyer still glows in this tick and breaks up in the next.
    if (hit) t[slot].state = kDestroyed;
    return true;
}

// Counts the loss for the story, pushes an event and spawns one piece for each debris class. The
// despawn comes last because the pieces take their position, rotation and direction from this
// moby.
void flyer_break_up(ServicesContext& ctx, uint64_t slot, const PathFlyerVariant& v) {
    GameState& game = ctx.game;
    // On level 2 the third loss raises flag 2. On level 9 the fifth raises flag 15, and a loss is
    // counted only while the hero is in state 50, as the count is the last test.
    if (game.current_level == 2 && count_up(game, kPathFlyerCountWord2, 2)) story_flag_raise(ctx, 2);
    if (game.current_level == 9 && ctx.hero.state == 50 && count_up(game, kPathFlyerCountWord9, 4))
        story_flag_raise(ctx, 15);
    push_moby_event(ctx, 0, 0, slot);
    const int32_t life = formats::ps2_scale_frames(game.frame_time_factor, 90);
    for (const uint16_t cls : v.debris) {
        // The record is fetched anew for each piece, and position and rotation are copied out, so
        // no reference into the table is held across a spawn.
        const MobyRecord& m = ctx.table[slot];
        const float k = 0.15f;
        // The pieces fly along the moby's first matrix row at 0.15, with 0.08 added upward.
        Ps2Vec spread = {f(k * h(m.matrix[0])), f(k * h(m.matrix[1])), f(k * h(m.matrix[2]) + 0.08f),
                         f(k * h(m.matrix[3]))};
        Ps2Vec spin{};
        const Ps2Vec position = m.position, rotation = m.rotation;
        spawn_moby_spread(ctx, slot, cls, position, rotation, life, 0, spread, spin, Ps2Vec{});
    }
    despawn_moby(ctx, slot);
}

// The pulse, the glow points and, once per group and tick, the effect call.
void flyer_glow(ServicesContext& ctx, uint64_t slot, bool b, const PathFlyerVariant& v) {
    MobyArray& t = ctx.table;
    const float phase = h(pvar_read_word(t, slot, path_flyer_pv::kPhase));
    t[slot].colour_override = path_flyer_pulse_colour(phase);
    // The phase moves 6 degrees a tick, so a pulse lasts 60 ticks, and it is kept from -pi up to
    // but not including pi. From 3.1 it goes to about 3.205 and wraps to about -3.078.
    float next = phase + kPhaseStep;
    if (next >= kPi || next != next) next = next - kPi - kPi;
    else if (next < -kPi) next = next + kPi + kPi;
    pvar_write_f32(t, slot, path_flyer_pv::kPhase, f(next));

    // Group 255 means no group. The hook draws by group, so such a flyer has no use for stored
    // points.
    if (t[slot].group != 255) {
        for (uint32_t k = 0; k < v.glow_points; ++k) {
            const HostVec4 p = moby_joint_world(ctx, slot, v.first_glow_joint + k);
            pvar_write_vec4(t, slot, path_flyer_pv::kGlowPoints + 16 * uint64_t{k}, {f(p[0]), f(p[1]), f(p[2]), f(p[3])});
        }
        // The pulse colour keeps its low 24 bits and gets 0x30 as alpha. The hook later tests the
        // red in the lowest byte.
        pvar_write_u32(t, slot, glow_colour_at(b), (t[slot].colour_override & 0x00ffffffu) | 0x30000000u);
    }

    const uint32_t stamp = static_cast<uint32_t>(ctx.frame & 0xffffffffu);
    if (stamp == 0) return;
    const int32_t offset = wrapping_cast<int32_t>(pvar_read_u32(t, slot, marker_at(b)));
    std::vector<uint8_t>& marks = ctx.game.marker_buffer;
    // Flyers with the same marker offset share four bytes. The first one in a frame writes the
    // stamp and the others find it and leave, so the draw is queued once. The offset is compared
    // with the size before the subtraction, which could otherwise wrap. An offset out of range
    // skips the marker, and the draw is queued without it.
    if (offset >= 0 && uint64_t(offset) <= marks.size() && marks.size() - uint64_t(offset) >= 4) {
        const size_t o = static_cast<size_t>(offset);
        const uint32_t word = uint32_t{marks[o]} | uint32_t{marks[o + 1]} << 8 | uint32_t{marks[o + 2]} << 16 |
                              uint32_t{marks[o + 3]} << 24;
        if (word == stamp) return;
        for (size_t i = 0; i < 4; ++i) marks[o + i] = static_cast<uint8_t>(stamp >> (8 * i));
    }
    const std::optional<uint16_t> record = unit_record_at(2, b ? kPathFlyerAddressB : kPathFlyerAddressA);
    if (!record) return;
    // The record number goes into the upper 16 bits and the kind of call into the lower ones.
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBillboards, slot));
}

}  // namespace

bool path_flyer_is_b(uint16_t class_id) { return class_id == kPathFlyerClassB || class_id == kPathFlyerClassB2; }

const PathFlyerVariant& path_flyer_variant(bool b) {
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const PathFlyerVariant a = variant_a(), bb = variant_b();
    return b ? bb : a;
}

uint32_t path_flyer_pulse_colour(float phase) {
    // The clamp leaves only the top of the sine: g is above 0 where the sine exceeds 0.75, so the
    // flyer flashes briefly and stays dim in between. At a phase of pi/2 the colour is (192, 48,
    // 48), and at 0 it is (32, 32, 48).
    float g = 4.0f * host::sin_f32(phase) - 3.0f;
    if (g < 0.0f) g = 0.0f;
    if (g > 1.0f) g = 1.0f;
    const float k = 1.0f - g;
    const uint32_t r = channel_byte(192.0f * g + 32.0f * k), gr = channel_byte(48.0f * g + 32.0f * k),
                   bl = channel_byte(48.0f * g + 48.0f * k);
    const uint32_t a = std::min<uint32_t>(wrapping_cast<uint32_t>(std::max(saturating_cast<int32_t>(128.0f * g + 128.0f * k), 0)), 255u);
    return r | gr << 8 | bl << 16 | a << 24;
}

// Runs one tick of the state machine. A block too short for the variant stops it before any pvar
// is read.
void vazera_path_flyer_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const bool b = path_flyer_is_b(t[slot].class_id);
    if (t[slot].pvars.size() < block_of(b)) return;
    const PathFlyerVariant& v = path_flyer_variant(b);
    // Evaluated in every state, so an invalid damage entry is let go even when the result is not
    // used.
    const bool hit = flyer_hit(ctx, slot);

    const int32_t path = wrapping_cast<int32_t>(pvar_read_u32(t, slot, path_flyer_pv::kPath));
    const std::vector<PathPoints>& paths = ctx.game.path_table;
    const PathPoints* points = nullptr;
    // An index outside the table leaves points null. State 0 then despawns the flyer, and the
    // flying state goes on with an empty path.
    if (path >= 0 && static_cast<uint64_t>(path) < paths.size()) points = &at(paths, static_cast<uint64_t>(path));
    const PathPoints none;

    switch (t[slot].state) {
        case 0:
            flyer_start(ctx, slot, b, points);
            // Anything but the flying state means the start failed and the moby is gone, so the
            // glow below must not run.
            if (t[slot].state != kFlying) return;
            break;
        case kFlying:
            if (!flyer_fly(ctx, slot, b, v, points != nullptr ? *points : none, hit)) return;
            break;
        case kDestroyed: flyer_break_up(ctx, slot, v); return;
        default: return;
    }
    // Reached from the starting tick too, so the pulse begins before the first movement.
    if (t[slot].always_active != 0) flyer_glow(ctx, slot, b, v);
}

// Builds the billboards of the whole group from one member's slot, which fits the update queueing
// a single draw per marker. A slot outside the table, or a group that is out of range or unset,
// gives an empty list.
FxBillboards vazera_path_flyer_glow_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size()) return {};
    const MobyRecord& self = table.records[slot];
    const auto& groups = game.groups.groups;
    if (self.group >= groups.size() || !groups[self.group]) return {};
    const bool b = path_flyer_is_b(self.class_id);
    const PathFlyerVariant& v = path_flyer_variant(b);
    FxBillboards out;
    for (const uint16_t member : *groups[self.group]) {
        if (member >= table.size()) continue;
        const MobyRecord& m = table.records[member];
        // Members of another class are skipped because their blocks may be laid out differently,
        // and short blocks because the glow words would lie outside them.
        if (m.always_active == 0 || m.class_id != self.class_id || m.pvars.size() < block_of(b)) continue;
        const uint32_t colour = pvar_read_u32(table, member, glow_colour_at(b));
        // Only the bright part of the pulse is drawn. Red is 32 + 160 * g, so g has to be a little
        // above 0.6 to pass 128.
        if ((colour & 0xffu) <= 128) continue;
        for (uint32_t k = 0; k < v.glow_points; ++k) {
            // Points lie 16 bytes apart, as flyer_glow writes them; x, y and z are read and the
            // fourth word is left out.
            const uint64_t at_k = path_flyer_pv::kGlowPoints + 16 * uint64_t{k};
            FxBillboard s;
            s.half_size = v.glow_size;
            s.camera_offset = v.glow_push;
            s.position = {h(pvar_read_word(table, member, at_k)), h(pvar_read_word(table, member, at_k + 4)),
                          h(pvar_read_word(table, member, at_k + 8))};
            s.colour = colour;
            out.push_back(s);
        }
    }
    return out;
}

}  // namespace qz::game
