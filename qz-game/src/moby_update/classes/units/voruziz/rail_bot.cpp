// Level 14's rail bot (see rail_bot.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/unit_spark.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_parts.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

// Reads three consecutive 4-byte words from `offset` as x, y and z, turning each from the
// console's float form into a host float. The drawing code uses it for points that the tick stored
// earlier in the moby's block.
FxPoint rail_bot_point(const MobyArray& table, uint64_t row, uint64_t offset) {
    FxPoint p{};
    for (uint64_t k = 0; k < 3; ++k)
        at(p, k) = formats::ps2_to_ieee(pvar_read_word(table, row, offset + 4 * k)).to_host();
    return p;
}

namespace rb_pv = rail_bot_pvar;
namespace rb_st = rail_bot_state;
namespace rb_mode = rail_bot_mode;
using host_words::f;
using host_words::h;
using voruziz_words::f32_at;
using voruziz_words::i16_at;
using voruziz_words::i32_at;
using voruziz_words::put_f32;
using voruziz_words::put_i16;
using voruziz_words::put_i32;

using RbRows = std::array<std::array<float, 3>, 3>;

// Given by its bits because it is one step above the nearest float to 0.2 (0x3E4CCCCD, used for
// the damping below); writing 0.2f would change the ride by a rounding step each tick.
constexpr float kRbRideStep = std::bit_cast<float>(0x3E4CCCCEu);  // 0.20000002
constexpr float kRbBehindHero = 9.0f;
constexpr float kRbSearchLimit = 20.0f, kRbSearchStep = 5.0f;
constexpr float kRbTurnLimit = 1.2217305f;  // 70 degrees
constexpr Ps2Float kRbChaseGain = Ps2Float::from_bits(0x3C23D70Au);     // 0.01
constexpr Ps2Float kRbChaseDamping = Ps2Float::from_bits(0x3E4CCCCDu);  // 0.2
constexpr uint32_t kRbKnockMarker = 0x45AFDF66u;                        // 5627.9248
// Clears bits 0x1000, 0x40 and 0x01. Set-up then sets 0x41 and the appearance sets 0x1000, so the
// two states of the flags exclude each other while the other bits survive.
constexpr uint16_t kRailBotFlagsKeep = 0xEFBE;
constexpr uint16_t kRailBotDrawn = 0x1000;
constexpr int32_t kRbNoLight = -1;
constexpr uint32_t kRbSparkRgb = 0x7F7F7Fu;
constexpr uint8_t kRbEmergeSequence = 2, kRbRideSequence = 0;

// The bot's burst: no blast, the debris and embers of a small wreck, its sound 1.
constexpr ExplosionRecord kRailBotBurst{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 5, 1, 1};

// Frame counts in this code are passed through here, so a duration follows the game's frame time
// factor instead of being a fixed number of ticks.
int32_t rb_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// The rail (a grind path of the level); none for a bad index or an empty path.
std::vector<SplinePoint> rb_rail_points(const ServicesContext& ctx, int32_t index) {
    // The points are copied into host floats on each call, with w kept as the segment's length.
    // Callers must handle an empty result, since a missing level record, a bad index and an empty
    // path all look the same.
    const auto& record = ctx.game.shared_level_record;
    if (record == nullptr || record->shapes == nullptr || index < 0 ||
        static_cast<uint64_t>(index) >= record->shapes->grind_paths.size())
        return {};
    const formats::PathPoints& raw = at(record->shapes->grind_paths, static_cast<uint64_t>(index)).points;
    std::vector<SplinePoint> out;
    out.reserve(raw.size());
    for (const Ps2Vec& p : raw) out.push_back({h(p.x), h(p.y), h(p.z), h(p.w)});
    return out;
}

// The rail index is read from the block each time, so bots of one group can follow different
// rails.
std::vector<SplinePoint> rb_bot_rail(const ServicesContext& ctx, uint64_t row) {
    return rb_rail_points(ctx, i32_at(ctx.table, row, rb_pv::kRail));
}

// A level path; none for a bad index.
const PathPoints* rb_level_path(const GameState& g, int32_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= g.path_table.size()) return nullptr;
    return &at(g.path_table, static_cast<uint64_t>(index));
}

// Point 0 of a level path, the zero vector for a bad or empty one.
Ps2Vec rb_first_point(const GameState& g, int32_t index) {
    const PathPoints* p = rb_level_path(g, index);
    return p == nullptr || p->empty() ? Ps2Vec{} : p->front();
}

// A cursor is a segment index and the distance into that segment; the two fields only make sense
// together, so they are read and written as a pair.
SplineCursor rb_cursor(const MobyArray& t, uint64_t row) {
    return {i32_at(t, row, rb_pv::kCursorSegment), f32_at(t, row, rb_pv::kCursorDistance)};
}

void rb_put_cursor(MobyArray& t, uint64_t row, const SplineCursor& c) {
    put_i32(t, row, rb_pv::kCursorSegment, c.index);
    put_f32(t, row, rb_pv::kCursorDistance, c.distance);
}

void rb_put_xyz(MobyRecord& m, const SplineVec& p) {
    m.position.x = f(p.x);
    m.position.y = f(p.y);
    m.position.z = f(p.z);
}

// The w lanes (segment lengths) of the points from `from` up to `to` - 1;
// points past the rail add nothing.
float rb_length_between(const std::vector<SplinePoint>& rail, int32_t from, int32_t to) {
    // `from` is included and `to` is not: from 2 to 5 adds the lengths of segments 2, 3 and 4.
    // When `to` is not above `from` the sum is 0.
    float sum = 0.0f;
    for (int32_t k = from; k < to; ++k)
        if (k >= 0 && static_cast<uint64_t>(k) < rail.size()) sum += at(rail, static_cast<uint64_t>(k)).length;
    return sum;
}

int32_t rb_nearest_segment(const std::vector<SplinePoint>& rail, const SplineVec& p) {
    // Segment 0 stands in when the search finds nothing, so a caller cannot tell a miss from a
    // true hit on the first segment.
    const std::optional<SplineNearest> n = spline_nearest(rail, rail.size(), false, kRbSearchLimit, kRbSearchStep, 0.0f, p);
    return n ? n->index : 0;
}

// The light slot the bot holds given back.
void rb_light_off(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < rb_pv::kLight + 4) return;  // a group member without the bot's block
    const int32_t held = i32_at(ctx.table, row, rb_pv::kLight);
    if (held == kRbNoLight) return;
    // Only an index from 0 to 7 names a slot; the field is set back to -1 either way, which makes
    // a second call do nothing.
    if (held >= 0 && held < 8) at(ctx.game.light_slots.slots, static_cast<uint64_t>(held)).state = 0;
    put_i32(ctx.table, row, rb_pv::kLight, kRbNoLight);
}

// The bot's light: a slot taken while it holds none, then written.
void rb_light_on(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& colour, const std::array<float, 4>& sphere) {
    // Words 0 to 3 are the colour and 4 to 7 the sphere. The same payload serves the insertion and
    // the rewrite below, so a new slot and a held one end up with the same contents.
    std::array<uint32_t, 8> payload{};
    for (uint64_t k = 0; k < 4; ++k) {
        at(payload, k) = std::bit_cast<uint32_t>(at(colour, k));
        at(payload, 4 + k) = std::bit_cast<uint32_t>(at(sphere, k));
    }
    // A slot is asked for only while the field is -1. Later calls reuse the held index, so calling
    // this every tick moves one light and does not use up the eight slots.
    if (i32_at(ctx.table, row, rb_pv::kLight) == kRbNoLight) {
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, payload, ctx.game.load_factor);
        put_i32(ctx.table, row, rb_pv::kLight, taken ? static_cast<int32_t>(*taken) : kRbNoLight);
    }
    const int32_t held = i32_at(ctx.table, row, rb_pv::kLight);
    // When no slot was given the field stays -1 and the bot goes without a light this tick; the
    // next call asks again.
    if (held < 0 || held >= 8) return;
    LightSlot& slot = at(ctx.game.light_slots.slots, static_cast<uint64_t>(held));
    slot.state = 1;
    for (uint64_t k = 0; k < 4; ++k) {
        at(slot.colour, k) = at(payload, k);
        at(slot.sphere, k) = Ps2Float::from_bits(at(payload, 4 + k));
    }
}

Ps2Vec rb_vec(const std::array<float, 4>& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }

void rb_queue_glow_hooks(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint16_t> record = unit_record_at(14, kRailBotGlowsAddress);
    // Without a record for the glows nothing is queued, so neither hook runs for this row.
    if (!record) return;
    const uint32_t code = uint32_t{*record} << 16;
    // The record number goes in the upper 16 bits and the hook kind in the lower ones. The frame
    // hook is queued ahead of the batches, and both carry the row they belong to.
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

// The eye glow's centre, the eye light (states 3 to 5), four sparks at the
// eye, joint 6's glow centre and the glow record's two hooks.
void rb_tick_fx(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec v = to_ieee_lanes(ctx.view_position);
    const HostVec4 j = moby_joint_world(ctx, row, 1);
    const float dx = j[0] - h(v.x), dy = j[1] - h(v.y), dz = j[2] - h(v.z);
    const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    std::array<float, 3> eye{j[0], j[1], j[2]};
    // Moves the glow half a unit from joint 1 toward the view. With the joint 10 away along x, k
    // is 0.05 and x shifts by 10 * 0.05 = 0.5. At distance zero there is no direction, and the
    // joint's own place is kept.
    if (length != 0.0f) {
        const float k = 0.5f / length;
        eye = {j[0] - dx * k, j[1] - dy * k, j[2] - dz * k};
    }
    for (uint64_t k = 0; k < 3; ++k) put_f32(ctx.table, row, rb_pv::kGlowEye + 4 * k, at(eye, k));

    const uint8_t state = ctx.table[row].state;
    // The chase is left out because its step runs its own light at the muzzle through the same
    // slot; writing the eye light there as well would overwrite it.
    if (state >= rb_st::kEmerge && state <= rb_st::kRide)
        rb_light_on(ctx, row, {0.5f, 0.5f, 1.0f, 0.0f}, {j[0], j[1], j[2] + 1.0f, 6.0f});

    voruziz_glow_sparks(ctx, rb_vec(j), row, 3);
    pvar_write_vec4(ctx.table, row, rb_pv::kGlowSix, rb_vec(moby_joint_world(ctx, row, 6)));
    rb_queue_glow_hooks(ctx, row);
}

// From frame 3 of the emerge sequence the slide runs too; at the sequence's
// end the ride sequence starts.
bool rb_slide_step(ServicesContext& ctx, uint64_t row);

void rb_emerge_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The slide's result is ignored here: even when its countdown has run out, the state changes
    // only at the end of the sequence. The slide state then finds a count below 2 and finishes on
    // its first tick.
    if (const formats::MobyBindPose* cls = ctx.classes.class_data(t[row].class_id))
        if (anim_frame_of(*cls, t[row].anim) >= 3.0f) rb_slide_step(ctx, row);
    const formats::MobyAnimState& a = t[row].anim;
    // The flag counts only when the current sequence is also the target one, so an end reported
    // while another sequence is still being reached does not start the slide state.
    if ((a.advance_flags & 0x2u) != 0 && a.current_sequence == a.target_sequence) {
        t[row].state = rb_st::kSlide;
        moby_play_anim(ctx, row, kRbRideSequence, 0, 10);
        t[row].anim.speed = f(1.0f);
    }
}

// The straight line from the entry point (m = 1) to the rail's first point
// (m = 0); true on the tick whose count before the step was below 2.
bool rb_slide_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t d = i32_at(t, row, rb_pv::kCountdown);
    // The count stops at 0, so further calls hold the bot at the end of the line instead of
    // carrying it past.
    const int32_t left = std::max(strict_sub(d, 1), 0);
    put_i32(t, row, rb_pv::kCountdown, left);
    const float m = f32_at(t, row, rb_pv::kSlideRate) * static_cast<float>(left);
    const std::vector<SplinePoint> rail = rb_bot_rail(ctx, row);
    const std::array<float, 4> g = rail.empty() ? std::array<float, 4>{}
                                                : std::array<float, 4>{rail[0].x, rail[0].y, rail[0].z, rail[0].length};
    const Ps2Vec e = rb_first_point(ctx.game, i32_at(t, row, rb_pv::kEntry));
    const std::array<float, 4> ev{h(e.x), h(e.y), h(e.z), h(e.w)};
    std::array<float, 4> p{};
    // All four lanes are blended, so the position's w runs from the entry point's w to the length
    // of the rail's first segment.
    for (uint64_t k = 0; k < 4; ++k) at(p, k) = (at(ev, k) - at(g, k)) * m + at(g, k);
    t[row].position = rb_vec(p);
    return d < 2;
}

// Prepares what the later states read: the ride starts from the zeroed cursor, which is where the
// slide ends, and the chase uses the start segment and the stretch to work out how far it has
// come.
void rb_init_rail(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    put_f32(t, row, rb_pv::kChaseOffset, kRbBehindHero);
    put_f32(t, row, rb_pv::kCursorDistance, 0.0f);
    put_i32(t, row, rb_pv::kCursorSegment, 0);
    const std::vector<SplinePoint> rail = rb_bot_rail(ctx, row);
    const PathPoints* markers = rb_level_path(ctx.game, i32_at(t, row, rb_pv::kMarkers));
    const auto marker = [&](uint64_t k) {
        // A marker that is not there becomes the zero vector, and the end segment is then the one
        // nearest to the origin.
        if (markers == nullptr || markers->size() <= k) return SplineVec{};
        const Ps2Vec& q = at(*markers, k);
        return SplineVec{h(q.x), h(q.y), h(q.z)};
    };
    const int32_t end = rb_nearest_segment(rail, marker(2));
    put_i16(t, row, rb_pv::kEndSegment, end);
    int32_t start = 0;
    if (markers != nullptr && markers->size() >= 2) start = rb_nearest_segment(rail, marker(1));
    put_i16(t, row, rb_pv::kStartSegment, start);
    // The indices are read back from their 16-bit fields, so the stretch is measured between the
    // same values the chase will later use.
    const int32_t from = i16_at(t, row, rb_pv::kStartSegment), to = i16_at(t, row, rb_pv::kEndSegment);
    put_f32(t, row, rb_pv::kStretch, rb_length_between(rail, from, to));
}

// The bot needs a rail with points, a marker path of exactly three points and an end cuboid other
// than -1. The cuboid's index is only compared with -1 here; whether the shape exists is tested
// when the bot bursts.
bool rb_valid(const ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    if (rb_bot_rail(ctx, row).empty()) return false;
    const PathPoints* markers = rb_level_path(ctx.game, i32_at(t, row, rb_pv::kMarkers));
    if (markers == nullptr || markers->size() != 3) return false;
    return i32_at(t, row, rb_pv::kEndCuboid) != -1;
}

void rb_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A bot with incomplete level data is removed before its other fields are touched, so the
    // later states can count on the rail and markers found here.
    if (!rb_valid(ctx, row)) {
        despawn_moby(ctx, row);
        return;
    }
    rb_init_rail(ctx, row);
    MobyRecord& m = t[row];
    m.kept_in_grid = 0;
    m.state = rb_st::kWaitCamera;
    m.flags = static_cast<uint16_t>((m.flags & kRailBotFlagsKeep) | 0x41u);
    // -1 has to be written before any light call: a field left at 0 would read as slot 0, and
    // switching the light off would then free a slot the bot never took.
    put_i32(t, row, rb_pv::kLight, kRbNoLight);
    // Joints 2, 3 and 4 get the head, torso and gun blocks. Each 64-byte block is cleared before
    // its manipulator is installed, so the manipulator does not start from old bytes.
    for (const auto& [joint, offset] : {std::pair<uint32_t, uint64_t>{2, rb_pv::kHead}, {3, rb_pv::kTorso}, {4, rb_pv::kGun}}) {
        for (uint64_t k = 0; k < 64; ++k) at(t[row].pvars, offset + k) = 0;
        joint_manip_install(ctx, row, joint, row, offset);
    }
}

// The appearance: shown, the emerge sequence at half speed, the slide's
// 60 frames, at the entry point.
void rb_come_out(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    put_i32(t, row, rb_pv::kCountdown, 0);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[row].class_id);
    t[row].flags = static_cast<uint16_t>((t[row].flags & kRailBotFlagsKeep) | kRailBotDrawn);
    // Set-up had taken the bot out of the grid; the class's template gives the value back, or 0
    // when there is no template.
    t[row].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    t[row].state = rb_st::kEmerge;
    moby_set_anim_frame(ctx, row, kRbEmergeSequence, 0);
    t[row].anim.speed = f(0.5f);
    const int32_t ticks = rb_frames(ctx, 60);
    put_i32(t, row, rb_pv::kCountdown, ticks);
    // The rate is the inverse of the scaled count, so rate times ticks left runs from about 1 down
    // to 0 whatever the frame time. Count and rate must be set together.
    put_f32(t, row, rb_pv::kSlideRate, 1.0f / static_cast<float>(ticks));
    const PathPoints* entry = rb_level_path(ctx.game, i32_at(t, row, rb_pv::kEntry));
    // Without an entry point the bot stays where it is here, but the slide step will use the zero
    // vector as the line's start.
    if (entry != nullptr && !entry->empty()) t[row].position = entry->front();
}

// Walks 0.2 along the rail each tick. The sample call moves the cursor it is given, so the cursor
// has to be stored back or the bot would stand still. The update has no way out of this state by
// itself; the chase start sets the next one from outside.
void rb_ride(ServicesContext& ctx, uint64_t row) {
    const std::vector<SplinePoint> rail = rb_bot_rail(ctx, row);
    if (rail.empty()) return;
    SplineCursor c = rb_cursor(ctx.table, row);
    const SplineSample q = spline_point_at(rail, rail.size(), false, kRbRideStep, c);
    rb_put_xyz(ctx.table[row], q.point);
    rb_put_cursor(ctx.table, row, c);
}

// In state 6: true when the bot burst in its end cuboid (and is gone).
bool rb_burst_at_end(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t cuboid = i32_at(t, row, rb_pv::kEndCuboid);
    // An unset cuboid, a missing level record and an index without a shape all mean that the bot
    // cannot burst, and the chase goes on.
    if (cuboid == -1 || ctx.game.shared_level_record == nullptr ||
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid) == nullptr)
        return false;
    if (!point_in_hero_joint_box(ctx, t[row].position, cuboid)) return false;
    const HostVec4 p = moby_joint_world(ctx, row, 2);
    const float heading = h(t[row].rotation.z);
    const SlotSpawn piece = spawn_class325(ctx, row, p);
    if (piece.taken && piece.slot < t.size()) {
        // The piece's first two words get a vector 0.4 long along the bot's heading: heading 0
        // gives (0.4, 0). They are written only when a slot was really taken.
        pvar_write_f32(t, piece.slot, 0, f(host::cos_f32(heading) * 0.4f));
        pvar_write_f32(t, piece.slot, 4, f(host::sin_f32(heading) * 0.4f));
    }
    spawn_class403(ctx, row, 13.0f, 0);
    explode_at(ctx, kRailBotBurst, row, t[row].position, 0);
    // The removal comes last because the spawns and the burst above still read the bot's row and
    // position. The true result tells the update to leave the row alone for the rest of the tick.
    despawn_moby(ctx, row);
    return true;
}

// Values too small for a normal float become zero, as the console's arithmetic treats them, so the
// chase adds up the same numbers.
Ps2Float rb_flushed(Ps2Float v) { return formats::ps2_flush_zero(v); }

// The gun's block: the quaternion, the flag, scale 1, the raised
// translation; then the manipulator of its key, when the moby holds it.
void rb_write_gun(ServicesContext& ctx, uint64_t row, const Ps2Vec& q) {
    MobyArray& t = ctx.table;
    pvar_write_vec4(t, row, rb_pv::kGun + 16, q);
    at(t[row].pvars, rb_pv::kGun + 3) = 1;
    put_f32(t, row, rb_pv::kGun + 12, 1.0f);
    pvar_write_vec4(t, row, rb_pv::kGun + 32, rb_vec({1.0f, 1.0f, 1.0f, 1.0f}));
    // The lift is divided by the moby's scale: scale 1 gives 512 and scale 2 gives 256, so a
    // larger bot gets a smaller offset in its own units.
    pvar_write_vec4(t, row, rb_pv::kGun + 48, rb_vec({0.0f, 512.0f / h(t[row].scale), 0.0f, 1.0f}));
    // The key joins the moby's row (upper half) with the gun block's offset (lower half). Keys and
    // manipulators are parallel lists, so the place of the key is also the place of the record to
    // replace.
    const uint32_t key = wrapping_cast<uint32_t>(row << 16 | rb_pv::kGun);
    const std::vector<uint32_t>& keys = t[row].manipulator_keys;
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) return;
    const uint64_t k = static_cast<uint64_t>(found - keys.begin());
    // The record is built after the block has been written, so the manipulator held by the moby
    // takes this tick's rotation and not the last one.
    const JointManipulator record = joint_manip_record(ctx, row, rb_pv::kGun);
    at(t[row].manipulators, k) = record;
}

// Takes the first three rows and lanes only; the fourth row, which holds the position, is left
// out.
RbRows rb_pose_rotation(const Ps2Mat4& m) {
    RbRows r{};
    for (uint64_t i = 0; i < 3; ++i) r[i] = {h(m[i].x), h(m[i].y), h(m[i].z)};
    return r;
}

// The aim frame toward the point: row 1 the direction, row 2 the level side,
// row 0 their cross product.
RbRows rb_aim_frame(const Ps2Vec& from, const std::array<float, 3>& to) {
    std::array<float, 3> d{to[0] - h(from.x), to[1] - h(from.y), to[2] - h(from.z)};
    const float n = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (n != 0.0f) d = {d[0] / n, d[1] / n, d[2] / n};
    else d = {};
    std::array<float, 3> s{-d[1], d[0], 0.0f};
    const float ns = host::sqrt_f32(s[0] * s[0] + s[1] * s[1]);
    if (ns != 0.0f) s = {s[0] / ns, s[1] / ns, 0.0f};
    else s = {};
    const std::array<float, 3> c{d[1] * s[2] - d[2] * s[1], d[2] * s[0] - d[0] * s[2], d[0] * s[1] - d[1] * s[0]};
    return {c, d, s};
}

void rb_beam_ray(ServicesContext& ctx, uint64_t row, const Ps2Vec& aim) {
    MobyArray& t = ctx.table;
    const float heading = h(t[row].rotation.z);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    // The direction points level along the heading with z = 1 added. The fourth lane is a marker
    // given by its bits, so it must be passed on unchanged and not treated as part of the vector.
    hit.direction = {f(host::cos_f32(heading)), f(host::sin_f32(heading)), f(1.0f), Ps2Float{kRbKnockMarker}};
    hit.hit_kind = 0x00010001;
    hit.strength = f(1.0f);
    hit.direction_present = 1;
    hit.hit_value = wrapping_cast<int16_t>(t[row].class_id);
    hit.byte_a = 0;
    hit.byte_b = 1;  // the 16-bit word 256
    // The muzzle's position is row 3 of the matrix that the chase step stored earlier in the same
    // tick; calling this before that store would fire from an old place.
    const Ps2Vec muzzle = pvar_read_vec4(t, row, rb_pv::kMuzzle + 48);
    (void)collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, muzzle, aim, 9, 1, row, hit);
}

}  // namespace

// Unpacks the request's bytes: the cursor at 0 and 4, the position at 8, 12 and 16, the heading at
// 20 and the override at 24. Each word is copied out with memcpy, which needs no alignment; floats
// keep their exact bits.
RailBotRequest rail_bot_request_of(const FrameRequest& request) {
    const auto word = [&](size_t at_byte) {
        uint32_t w = 0;
        std::memcpy(&w, request.actor_bytes.data() + at_byte, sizeof(w));
        return w;
    };
    RailBotRequest r;
    r.kind = request.actor_tag;
    r.hero_cursor = {wrapping_cast<int32_t>(word(0)), std::bit_cast<float>(word(4))};
    r.position = {Ps2Float::from_bits(word(8)), Ps2Float::from_bits(word(12)), Ps2Float::from_bits(word(16))};
    r.heading = Ps2Float::from_bits(word(20));
    r.override_value = word(24);
    r.bot = request.actor_word;
    return r;
}

void voruziz_rail_bot_actor_request(ServicesContext& ctx, const FrameRequest& request) {
    voruziz_rail_bot_chase_start(ctx, rail_bot_request_of(request));
}

void voruziz_rail_bot_chase_start(ServicesContext& ctx, const RailBotRequest& request) {
    MobyArray& t = ctx.table;
    if (request.bot >= t.size()) return;
    std::array<float, 3> hero{};
    SplineCursor hero_cursor{};
    // Kind 1 carries the hero's place and rail cursor with it, so they come from the request and
    // are also put into the hero snapshot. Any other kind takes both from the live hero.
    if (request.kind == 1) {
        hero_snapshot_place(ctx, request.position, Ps2Vec{Ps2Float{}, Ps2Float{}, request.heading, Ps2Float{}},
                            request.override_value, false);
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.pair_request = {1, wrapping_cast<uint32_t>(request.hero_cursor.index), f(request.hero_cursor.distance)};
        hero = {h(request.position[0]), h(request.position[1]), h(request.position[2])};
        hero_cursor = request.hero_cursor;
    } else {
        hero = {h(ctx.hero.position.x), h(ctx.hero.position.y), h(ctx.hero.position.z)};
        hero_cursor = ctx.hero.grind_path_position;
    }
    const MobyRecord& named = t[request.bot];
    // One heading, from the named bot to the hero, serves the whole group. It is worked out before
    // the loop because the loop may move the named bot itself.
    const float heading = host::angle_of(hero[1] - h(named.position.y), hero[0] - h(named.position.x));
    const std::vector<uint64_t> members = group_members(ctx, named.group);
    // At most the first three members of the group join the chase, and rows past the table are
    // skipped.
    for (uint64_t k = 0; k < members.size() && k < 3; ++k) {
        const uint64_t row = at(members, k);
        if (row >= t.size()) continue;
        t[row].state = rb_st::kChase;
        t[row].rotation.z = f(heading);
        // Each bot starts from its own copy of the hero's cursor and steps 9 back on its own rail.
        // Without the copy the second bot would start 9 further back than the first. A bot with no
        // rail keeps its place and the hero's cursor.
        SplineCursor c = hero_cursor;
        const std::vector<SplinePoint> rail = rb_bot_rail(ctx, row);
        if (!rail.empty()) {
            const SplineSample q = spline_point_at(rail, rail.size(), false, -kRbBehindHero, c);
            rb_put_xyz(t[row], q.point);
        }
        rb_put_cursor(t, row, c);
        pvar_write_vec4(t, row, rb_pv::kChaseVelocity, Ps2Vec{});
        // The ride's eye light is given back here because the chase no longer writes it; a muzzle
        // light takes a slot later if needed.
        rb_light_off(ctx, row);
    }
}

void voruziz_rail_bot_aim_head(ServicesContext& ctx, uint64_t row, float base) {
    const MobyRecord& m = ctx.table[row];
    const float dy = h(ctx.hero.position.y) - h(m.position.y), dx = h(ctx.hero.position.x) - h(m.position.x);
    const float a = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
    // The angle is wrapped before it is limited, so the head turns the short way round. A hero 100
    // degrees off the base turns it by 70, and one straight behind also stops at the limit.
    const float turn = std::clamp(wrap_angle(a - base), -kRbTurnLimit, kRbTurnLimit);
    moby_set_joint_axis_rotation(ctx, row, row, rb_pv::kHead, turn, 2);
}

// Expresses the wanted rotation relative to joint 5 by multiplying it with that joint's transposed
// rows. The rows are normalized first, since a transpose is an inverse only without scale. If the
// wanted rows equal joint 5's, the product is the identity.
std::array<float, 4> voruziz_rail_bot_gun_quat(const ServicesContext& ctx, uint64_t row, const RbRows& m) {
    const RbRows r5 = normalize_rows3(rb_pose_rotation(moby_class_joint_pose(ctx, row, 5, nullptr)));
    RbRows p{};
    for (uint64_t i = 0; i < 3; ++i)
        for (uint64_t j = 0; j < 3; ++j) p[i][j] = m[i][0] * r5[j][0] + m[i][1] * r5[j][1] + m[i][2] * r5[j][2];
    return quat_from_matrix(p);
}

// One tick of the chase: it picks a goal on the rail relative to the hero, pulls the bot toward
// it, turns the bot along the rail and then runs the gun's modes kept in scene_state. The order
// matters, because aiming uses the cursor, position and heading set earlier in the same tick.
void voruziz_rail_bot_chase_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<SplinePoint> rail = rb_bot_rail(ctx, row);
    if (rail.empty()) return;
    const uint64_t n = rail.size();

    const int32_t segment = i32_at(t, row, rb_pv::kCursorSegment);
    const int32_t start = i16_at(t, row, rb_pv::kStartSegment);
    // The cursor still holds last tick's goal here. Before the start segment the offset keeps its
    // value, which is 9 after set-up.
    if (segment >= start) {
        const float s = rb_length_between(rail, std::max(start, 0), segment);
        const float progress = (s + f32_at(t, row, rb_pv::kCursorDistance)) / f32_at(t, row, rb_pv::kStretch);
        // The offset falls from 9 behind the hero to 3 ahead: progress 0 gives 9, 0.5 gives 3 and
        // 1 gives -3. fmin holds it there past the end, and also gives 1 when the quotient is not
        // a number.
        put_f32(t, row, rb_pv::kChaseOffset, std::fmin(progress, 1.0f) * -12.0f + 9.0f);
    }

    const SplineVec hero{h(ctx.hero.position.x), h(ctx.hero.position.y), h(ctx.hero.position.z)};
    const std::optional<SplineNearest> near = spline_nearest(rail, n, false, kRbSearchLimit, kRbSearchStep, 0.0f, hero);
    SplineCursor c = near ? SplineCursor{near->index, near->distance} : SplineCursor{};
    // The offset is negated, so a positive one walks back from the hero. The stored cursor is that
    // of the goal, not of the bot, which lags behind it.
    const SplineSample goal = spline_point_at(rail, n, false, -f32_at(t, row, rb_pv::kChaseOffset), c);
    rb_put_cursor(t, row, c);

    const std::array<float, 3> goal_xyz{goal.point.x, goal.point.y, goal.point.z};
    std::array<Ps2Float*, 3> lanes{&t[row].position.x, &t[row].position.y, &t[row].position.z};
    for (uint64_t i = 0; i < 3; ++i) {
        const Ps2Float p = rb_flushed(*at(lanes, i));
        // The velocity lives in the block between ticks. The damped step changes it in place, from
        // the gap to the goal, before it is added to the position; each axis is handled alone.
        Ps2Float v = rb_flushed(pvar_read_word(t, row, rb_pv::kChaseVelocity + 4 * i));
        formats::ps2_damped_step(formats::ps2_sub(rb_flushed(f(at(goal_xyz, i))), p), kRbChaseGain, kRbChaseDamping,
                                 Ps2Float{}, v);
        *at(lanes, i) = formats::ps2_to_ieee(formats::ps2_add(p, v));
        pvar_write_f32(t, row, rb_pv::kChaseVelocity + 4 * i, formats::ps2_to_ieee(v));
    }

    const uint64_t k = static_cast<uint64_t>(std::max(i32_at(t, row, rb_pv::kCursorSegment), 0));
    // The heading follows the rail from the cursor's point to the one 5 further on, which smooths
    // short bends. Both are held to the last point: with 10 points and cursor 7 it looks from 7 to
    // 9.
    const SplinePoint& a = at(rail, std::min(k, n - 1));
    const SplinePoint& b = at(rail, std::min(k + 5, n - 1));
    const float heading = host::angle_of(b.y - a.y, b.x - a.x);
    t[row].rotation.z = f(heading);

    uint8_t& mode = t[row].scene_state;
    if (mode == rb_mode::kDelayed) {
        const int32_t left = i32_at(t, row, rb_pv::kAttackDelay);
        // A delay of 3 counts to 2, then to 1, and on the third tick the start mode is set; the
        // block below then handles it in the same tick.
        if (left >= 2) {
            put_i32(t, row, rb_pv::kAttackDelay, left - 1);
        } else {
            put_i32(t, row, rb_pv::kAttackDelay, 0);
            mode = rb_mode::kStart;
        }
    }
    if (mode == rb_mode::kStart) {
        put_i32(t, row, rb_pv::kFiring, rb_frames(ctx, 140));
        put_i32(t, row, rb_pv::kRamp, 0);
        mode = rb_mode::kAimIn;
        // The gun's rest rotation is taken once, from joint 4's pose at the start of the attack.
        // Both ramps blend against this stored value, so the gun goes back to where it came from.
        const std::array<float, 4> rest =
            voruziz_rail_bot_gun_quat(ctx, row, rb_pose_rotation(moby_class_joint_pose(ctx, row, 4, nullptr)));
        pvar_write_vec4(t, row, rb_pv::kGunRest, rb_vec(rest));
    }
    float base = heading;
    if (mode == rb_mode::kAimIn || mode == rb_mode::kFiring || mode == rb_mode::kRampOut) {
        const Ps2Mat4 muzzle = moby_class_joint_pose(ctx, row, 0, nullptr);
        for (uint64_t r = 0; r < 4; ++r) pvar_write_vec4(t, row, rb_pv::kMuzzle + 16 * r, at(muzzle, r));

        // The share of firing time left runs from 1 to 0, which moves the aim point from 1 to 14
        // ahead of the cursor; at half time it is 7.5 ahead. The count also runs during the
        // aim-in, so the sweep has begun before the beam starts.
        const float sweep = static_cast<float>(i32_at(t, row, rb_pv::kFiring)) / static_cast<float>(rb_frames(ctx, 140));
        // The aim walks on a copy of the cursor, so looking ahead does not move the chase's own
        // place on the rail.
        SplineCursor ahead = rb_cursor(t, row);
        const SplineSample aim = spline_point_at(rail, n, false, sweep * -13.0f + 14.0f, ahead);
        const std::array<float, 3> aim_xyz{aim.point.x, aim.point.y, aim.point.z};
        const Ps2Vec aim_point = rb_vec({aim.point.x, aim.point.y, aim.point.z, 1.0f});
        pvar_write_vec4(t, row, rb_pv::kAim, aim_point);

        const MobyRecord& m = t[row];
        const float aim_angle = host::angle_of(aim.point.y - h(m.position.y), aim.point.x - h(m.position.x));
        const float g = wrap_angle(aim_angle - heading);

        const int32_t ramp_full = rb_frames(ctx, 30);
        int32_t ramp = strict_add(i32_at(t, row, rb_pv::kRamp), 1);
        // With a full ramp of 30 the phase ends on its 31st tick. While firing, the ramp stays at
        // its full value, so this branch is taken again on each firing tick and repeats the claim.
        if (ramp_full < ramp) {
            if (mode == rb_mode::kRampOut) {
                mode = rb_mode::kIdle;
            } else {
                voruziz_arcs_claim(ctx.game, row, 3, 1);
                mode = rb_mode::kFiring;
            }
            ramp = ramp_full;
        }
        put_i32(t, row, rb_pv::kRamp, ramp);

        const float part = static_cast<float>(ramp) / static_cast<float>(ramp_full);
        const bool ramping = mode == rb_mode::kAimIn || mode == rb_mode::kRampOut;
        // At tick 6 of 30 the aim-in gives 0.2 and the ramp-out 0.8: the same count serves both,
        // read forward or backward.
        const float blend = mode == rb_mode::kAimIn ? part : mode == rb_mode::kRampOut ? 1.0f - part : 1.0f;

        // The turn is limited to 70 degrees before it is scaled, so a target far to the side still
        // ramps evenly up to the limit.
        float torso = std::clamp(g, -kRbTurnLimit, kRbTurnLimit);
        if (ramping) torso = torso * blend;
        moby_set_joint_axis_rotation(ctx, row, row, rb_pv::kTorso, torso, 2);

        const std::array<float, 4> aimed = voruziz_rail_bot_gun_quat(ctx, row, rb_aim_frame(t[row].position, aim_xyz));
        Ps2Vec q = rb_vec(aimed);
        if (ramping) q = quat_slerp_ps2(rb_flushed(f(blend)), pvar_read_vec4(t, row, rb_pv::kGunRest), q);
        rb_write_gun(ctx, row, q);

        const int32_t firing = i32_at(t, row, rb_pv::kFiring);
        // When the firing count runs out, the mode changes to the ramp-out with a ramp of 0. The
        // blend worked out above is kept for the rest of this tick, so coming from firing it is
        // still 1.
        if (firing >= 2) {
            put_i32(t, row, rb_pv::kFiring, firing - 1);
        } else if (mode == rb_mode::kAimIn || mode == rb_mode::kFiring) {
            put_i32(t, row, rb_pv::kFiring, 0);
            mode = rb_mode::kRampOut;
            put_i32(t, row, rb_pv::kRamp, 0);
        }

        const std::array<float, 4> mp{h(muzzle[3].x), h(muzzle[3].y), h(muzzle[3].z), h(muzzle[3].w)};
        if (mode == rb_mode::kAimIn || mode == rb_mode::kRampOut) {
            // The spark sits 0.3 along the muzzle's row 0, in front of the muzzle's own position.
            const std::array<float, 4> glow{mp[0] + 0.3f * h(muzzle[0].x), mp[1] + 0.3f * h(muzzle[0].y),
                                            mp[2] + 0.3f * h(muzzle[0].z), mp[3] + 0.3f * h(muzzle[0].w)};
            if (const auto s = unit_spark(ctx, rb_vec(glow), Ps2Vec{}, row)) {
                Particle& p = at(ctx.particles->particles, *s);
                // Size and alpha follow the blend: 0 gives 1000 and 16, 1 gives 120000 and 127. If
                // no spark could be made the whole block is skipped.
                p.set_u32(12, std::bit_cast<uint32_t>(119000.0f * blend + 1000.0f));
                const float alpha = std::clamp(111.0f * blend + 16.0f, -32768.0f, 32767.0f);
                p.set_i16(spark69::kAlphaBase, saturating_cast<int16_t>(alpha));
                const int32_t life = rb_frames(ctx, 4);
                p.set_u16(spark69::kMode, 1);
                p.set_frames(wrapping_cast<int16_t>(life));
                // The inverse is taken from the same scaled life as the frame count, so both must
                // change together.
                p.set_u32(spark69::kInverseLife, std::bit_cast<uint32_t>(1.0f / static_cast<float>(life)));
                p.set_u32(spark69::kRgb, kRbSparkRgb);
            }
            rb_light_on(ctx, row, {1.0f, 1.0f, 2.0f, 0.0f}, {mp[0], mp[1], mp[2] - 0.5f, 4.9f * blend + 0.1f});
            voruziz_rail_bot_aim_head(ctx, row, aim_angle);
            return;
        }
        if (mode == rb_mode::kFiring) {
            std::array<ArcVec, 4> source{};
            for (uint64_t r = 0; r < 4; ++r) {
                const Ps2Vec w = pvar_read_vec4(t, row, rb_pv::kMuzzle + 16 * r);
                at(source, r) = {h(w.x), h(w.y), h(w.z), h(w.w)};
            }
            const ArcVec target{aim.point.x, aim.point.y, aim.point.z, 1.0f};
            // The arcs get this tick's muzzle matrix and target. If the supply reports failure the
            // arcs are claimed again, so a later tick can supply them.
            if (!voruziz_arcs_supply(ctx.game, row, source, target)) voruziz_arcs_claim(ctx.game, row, 3, 1);
            rb_beam_ray(ctx, row, aim_point);
            voruziz_rail_bot_aim_head(ctx, row, aim_angle);
            return;
        }
        base = aim_angle;  // the ramp-out ended this tick
    }
    // Reached when no attack is running or the ramp-out has just ended; giving the light back on
    // each such tick costs nothing once the slot is free.
    rb_light_off(ctx, row);
    voruziz_rail_bot_aim_head(ctx, row, base);
}

void voruziz_rail_bot_update(ServicesContext& ctx, uint64_t row) {
    if (row >= ctx.table.size()) return;
    // The block is brought to its full length before any state runs, because the states read their
    // fields without testing the size.
    pvar_ensure_len(ctx, row, kRailBotBlockBytes);
    MobyRecord& m = ctx.table[row];
    switch (m.state) {
    case rb_st::kSetUp:
        rb_set_up(ctx, row);
        return;
    case rb_st::kWaitCamera:
        if (ctx.camera_mode == kRailBotWakeCamera) {
            put_i32(ctx.table, row, rb_pv::kCountdown, rb_frames(ctx, i32_at(ctx.table, row, rb_pv::kDelay)));
            m.state = rb_st::kDelay;
        }
        return;
    case rb_st::kDelay: {
        const int32_t left = i32_at(ctx.table, row, rb_pv::kCountdown);
        // A delay of 0 or 1 lets the bot appear on the next tick. It also takes its first emerge
        // step and effects on the tick it appears, so it is not shown for a tick without them.
        if (left >= 2) {
            put_i32(ctx.table, row, rb_pv::kCountdown, left - 1);
            return;
        }
        rb_come_out(ctx, row);
        rb_emerge_step(ctx, row);
        rb_tick_fx(ctx, row);
        return;
    }
    case rb_st::kEmerge:
        rb_emerge_step(ctx, row);
        rb_tick_fx(ctx, row);
        return;
    case rb_st::kSlide:
        if (rb_slide_step(ctx, row)) {
            ctx.table[row].state = rb_st::kRide;
            put_i32(ctx.table, row, rb_pv::kCountdown, rb_frames(ctx, 120));
        }
        rb_tick_fx(ctx, row);
        return;
    case rb_st::kRide:
        rb_ride(ctx, row);
        rb_tick_fx(ctx, row);
        return;
    case rb_st::kChase:
        voruziz_rail_bot_chase_step(ctx, row);
        // The burst is tested after the step, against the position just reached. A bot that burst
        // is gone, so its effects must not be run.
        if (rb_burst_at_end(ctx, row)) return;
        rb_tick_fx(ctx, row);
        return;
    default:
        return;
    }
}

// Copies the view position into the moby's block, since the drawing function below gets only the
// table and a row. It has to run before the quads are built, or they would face an earlier view.
void voruziz_rail_bot_glows_hook(ServicesContext& ctx, uint64_t row) {
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < kRailBotBlockBytes) return;
    const Ps2Vec& v = ctx.view_position;
    pvar_write_f32(ctx.table, row, rail_bot_pvar::kViewPoint, fx_finite_word(v.x));
    pvar_write_f32(ctx.table, row, rail_bot_pvar::kViewPoint + 4, fx_finite_word(v.y));
    pvar_write_f32(ctx.table, row, rail_bot_pvar::kViewPoint + 8, fx_finite_word(v.z));
    pvar_write_f32(ctx.table, row, rail_bot_pvar::kViewPoint + 12, Ps2Float::from_host(1.0f));
}

std::vector<FxPrimBatch> voruziz_rail_bot_glows_fx(const MobyArray& table, uint64_t row) {
    // A block shorter than the bot's own gives no batch, which keeps the three point reads below
    // inside the block.
    if (row >= table.size() || table[row].pvars.size() < kRailBotBlockBytes) return {};
    const FxPoint eye = rail_bot_point(table, row, rail_bot_pvar::kViewPoint);
    const FxPoint none{};
    FxPrimBatch list;
    list.prims.push_back(fx_glow_quad(eye, rail_bot_point(table, row, rail_bot_pvar::kGlowEye), 0.4f, none, 0x80FFFFFFu));
    list.prims.push_back(fx_glow_quad(eye, rail_bot_point(table, row, rail_bot_pvar::kGlowSix), 0.2f, none, 0x202020FFu));
    list.texture = 11;
    list.flag_a = 1;
    list.flag_b = 0;
    return {std::move(list)};
}

}  // namespace qz::game
