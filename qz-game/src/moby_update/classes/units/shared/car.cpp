// The level-14 flying car "U520 1417" (see car.hpp).
#include "qz-game/src/moby_update/classes/units/shared/car.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace car_pv = voruziz_car_pvar;
namespace car_st = voruziz_car_state;
using voruziz_words::f32_at;
using voruziz_words::i32_at;
using voruziz_words::kEngineLoop;
using voruziz_words::kEngineSound;
using voruziz_words::kHiddenSkip;
using voruziz_words::put_f32;
using voruziz_words::put_i32;
using host_words::f;
using host_words::h;

constexpr uint32_t kBurstingHit = 0x800000u;
constexpr float kFrame = 0.016666668f;
// The aim point may drop to a height of 10.0, below the 25.0 at which the car is wrecked, so the
// lower limit on the aim does not keep a car that is weighed down long enough from crashing.
constexpr float kWreckHeight = 25.0f, kLowestTarget = 10.0f;
// Both are height per update. The sink speed is capped at a third of a unit, while the recovery is
// a twelfth, so one unit of sink takes 12 updates to undo.
constexpr float kMaxSink = 0.33333334f, kSinkRecovery = 0.083333336f;
constexpr Ps2Float kDamping = Ps2Float::from_bits(0x3E4CCCCDu);  // 0.2
constexpr Ps2Float kGain = Ps2Float::from_bits(0x3C23D70Au);     // 0.01
constexpr Ps2Float kRollGain = Ps2Float::from_bits(0x3B449BA6u); // 0.003
// Radians. The bank grows in proportion to the heading error and is full, about 50 degrees, at an
// error of only about 1.45 degrees; an error of 0.01265 gives half of it, about 25 degrees.
constexpr float kBankPerError = 0.025307275f, kFullBank = 0.87266463f;
// The steps are radians per update: the first phase comes round in about 126 updates and the
// second in about 251.
constexpr float kWobble = 0.15f, kWobbleStepA = 0.05f, kWobbleStepB = 0.025f;
// The first two are values of the hero's state, the last two of its state_kind; the two fields are
// numbered separately and must not be compared with each other's constants.
constexpr uint32_t kHeroPull = 37, kHeroArrive = 38, kHeroSwingKind = 14, kHeroPullKind = 13;


// The target is kept as a signed row number. A negative or out-of-range one means no target, and
// each caller then goes on with the car alone.
std::optional<uint64_t> car_target(const MobyArray& t, uint64_t row) {
    const int32_t k = i32_at(t, row, car_pv::kTarget);
    if (k < 0 || static_cast<uint64_t>(k) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(k);
}

// Gives a pointer into the shared path table, so writes through it change the path itself. An
// index out of range and an empty path both come back as null, so a caller with a pointer can
// count on at least one point.
PathPoints* path_of(ServicesContext& ctx, uint64_t row) {
    const int32_t index = i32_at(ctx.table, row, car_pv::kPath);
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return nullptr;
    PathPoints& p = at(ctx.game.path_table, static_cast<uint64_t>(index));
    return p.empty() ? nullptr : &p;
}

void hide(MobyRecord& m) { m.flags = static_cast<uint16_t>(m.flags | kHiddenSkip); }
void show(MobyRecord& m) { m.flags = static_cast<uint16_t>(m.flags & ~kHiddenSkip); }

// The car also leaves the grid while hidden, which its target does not; show_car must undo both,
// so use this pair for the car and plain hide and show for the target.
void hide_car(MobyRecord& m) {
    hide(m);
    m.kept_in_grid = 0;
}

// The grid setting is not saved when the car is hidden but read again from the class's spawn
// template; a class without a template gets 0.
void show_car(const ServicesContext& ctx, MobyRecord& m) {
    show(m);
    const std::optional<MobySpawnTemplate> spawn = ctx.classes.class_spawn_template(m.class_id);
    m.kept_in_grid = spawn ? spawn->kept_in_grid : 0;
}

// The damped approach of a console word toward the target (both stored as
// console words).
void damped(Ps2Float target, Ps2Float gain, Ps2Float& current, Ps2Float& speed) {
    // The speed is updated first and the new speed is then added to the value, with no time
    // factor, so the stored speeds are amounts per update. Swapping the two steps would make the
    // motion lag by one update.
    const Ps2Float c = formats::ps2_flush_zero(current);
    Ps2Float v = formats::ps2_flush_zero(speed);
    formats::ps2_damped_step(formats::ps2_sub(formats::ps2_flush_zero(target), c), gain, kDamping, Ps2Float{}, v);
    speed = formats::ps2_to_ieee(v);
    current = formats::ps2_to_ieee(formats::ps2_add(c, v));
}

// The value lives in the moby record (a position or rotation lane) and its speed in the pvars at
// speed_at, which is how the motion carries over from one update to the next.
void damped_at(MobyArray& t, uint64_t row, Ps2Float target, Ps2Float gain, Ps2Float& current, uint64_t speed_at) {
    Ps2Float v = pvar_read_word(t, row, speed_at);
    damped(target, gain, current, v);
    pvar_write_f32(t, row, speed_at, v);
}

// Decides whether the swing heading is requested and the hang countdown restarted. It is stricter
// than loads on the target kind, which must be exactly 1, but takes the whole pull kind, where
// loads takes only states 37 and 38.
bool hangs_on(const HeroRecord& hero, uint64_t target) {
    return (hero.state_kind == kHeroSwingKind && hero.swing_target_kind == 1 && hero.swing_target_handle == target) ||
           (hero.state_kind == kHeroPullKind && hero.pull_target_kind == 1 && hero.pull_target_handle == target);
}

// Decides in voruziz_car_fly whether the hero's weight makes the car sink. Only the low byte of
// the target kind is tested, and any non-zero value will do.
bool loads(const HeroRecord& hero, uint64_t target) {
    return ((hero.state == kHeroPull || hero.state == kHeroArrive) && (hero.pull_target_kind & 0xFFu) != 0 &&
            hero.pull_target_handle == target) ||
           (hero.state_kind == kHeroSwingKind && (hero.swing_target_kind & 0xFFu) != 0 && hero.swing_target_handle == target);
}

// A hit for the car clears its damage slot; a bursting hit that is not of
// kind 2 wrecks it.
bool hit_taken(MobyArray& t, const DamageTable& damage, uint64_t row) {
    MobyRecord& m = t[row];
    // 255 means no hit is waiting. A slot past the end of the table, or a record aimed at another
    // row, is left as it is.
    if (m.damage_slot == 255 || m.damage_slot >= damage.records.size()) return false;
    const DamageRecord& r = at(damage.records, m.damage_slot);
    if (r.target != row) return false;
    // Cleared before the hit is judged, so a hit that does not wreck the car is used up too and is
    // not looked at again on the next update.
    m.damage_slot = 255;
    return (wrapping_cast<uint32_t>(r.hit_kind) & kBurstingHit) != 0 && r.source_kind != kNoHitKind;
}

// One-time setup. The car ends up flying, or hidden when it has a trigger cuboid. It relies on the
// caller having extended the pvars to kBlock, since the manipulator bytes are filled right up to
// that offset.
void start(ServicesContext& ctx, uint64_t row, CarNeighbours& neighbours) {
    MobyArray& t = ctx.table;
    // Without a path there is nothing to fly along, so the moby is removed before any of its words
    // are set up.
    if (path_of(ctx, row) == nullptr) {
        despawn_moby(ctx, row);
        return;
    }
    // Has to come before the first flight: it stores the segment lengths that are handed to the
    // spline walk and puts the car on the first point.
    voruziz_car_measure_spline(ctx, row);
    MobyRecord& m = t[row];
    m.state = car_st::kFlying;
    m.activation_distance = 255;
    m.spawn_mark = 255;
    // -1 stands for no voice, so keep_car_engine starts the engine sound at the end of the first
    // update that leaves the car flying.
    put_i32(t, row, car_pv::kVoice, -1);
    // The wait after a wreck is loaded in advance, here and at each return, because
    // voruziz_car_crash does not set it.
    pvar_write_u16(t, row, car_pv::kRespawn, wrapping_cast<uint16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 500)));
    for (uint64_t at_word : {car_pv::kSink, car_pv::kSinkSpeed, car_pv::kWobbleA, car_pv::kWobbleB, car_pv::kHang}) pvar_write_u32(t, row, at_word, 0);
    const std::optional<uint64_t> target = car_target(t, row);
    if (target) {
        t[*target].spawn_mark = m.spawn_mark;
        t[*target].activation_distance = m.activation_distance;
    }
    // The block is zeroed before the install so that no old bytes remain in the manipulator
    // record.
    std::fill(t[row].pvars.begin() + car_pv::kManipulator, t[row].pvars.begin() + car_pv::kBlock, uint8_t{0});
    joint_manip_install(ctx, row, 0, row, car_pv::kManipulator);
    neighbours.creature_timer_tick(ctx, row, car_pv::kTimer);
    // A negative trigger means no cuboid: the car flies from the start. Otherwise it and its
    // target are hidden until the hero enters the cuboid.
    if (i32_at(t, row, car_pv::kTrigger) < 0) return;
    hide_car(t[row]);
    if (target) hide(t[*target]);
    t[row].state = car_st::kHidden;
}

// Waits at the start of the path until the hero's position is inside the trigger cuboid. The
// engine sound can start in the same update, since the state is read again after the switch, but
// the car first moves on the next one.
void hidden(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t cuboid = i32_at(t, row, car_pv::kTrigger);
    if (cuboid < 0 || !point_in_hero_joint_box(ctx, ctx.hero.position, cuboid)) return;
    show_car(ctx, t[row]);
    if (const std::optional<uint64_t> target = car_target(t, row)) show(t[*target]);
    t[row].state = car_st::kFlying;
}

// One update of flight: joint manipulator, wobble, the move along the path, then the target
// hanging from the car. The target is placed after the move so that it follows the car's new
// position.
void flying(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    at(t[row].pvars, car_pv::kManipulator + 2) = 1;
    for (uint64_t k = 0; k < 3; ++k) pvar_write_f32(t, row, car_pv::kManipulator + 32 + 4 * k, Ps2Float::from_bits(0x38D1B717u));
    // The key joins the row in the upper half and the record's pvar offset in the lower 16 bits;
    // row 5 with an offset of 0x80 would give 0x00050080.
    const uint32_t key = wrapping_cast<uint32_t>(row << 16 | car_pv::kManipulator);
    const std::vector<uint32_t>& keys = t[row].manipulator_keys;
    const auto found = std::find(keys.begin(), keys.end(), key);
    // The moby's manipulator list holds its own copy of the record, so the pvar writes above reach
    // it only through this refresh. With no matching key nothing is updated.
    if (found != keys.end()) {
        const uint64_t k = static_cast<uint64_t>(found - keys.begin());
        const JointManipulator record = joint_manip_record(ctx, row, car_pv::kManipulator);
        at(t[row].manipulators, k) = record;
    }
    // One phase sets how far the car tilts and the other in which direction: with a at a quarter
    // turn and b at 0, x is 0 and y is 0.15. These writes replace last update's tilt, so the
    // damped pitch and roll in voruziz_car_fly start from the wobble and only their speeds carry
    // over. Keep this before the flight step.
    const float a = f32_at(t, row, car_pv::kWobbleA), b = f32_at(t, row, car_pv::kWobbleB);
    const float s = host::sin_f32(a) * kWobble;
    t[row].rotation.x = f(host::sin_f32(b) * s);
    t[row].rotation.y = f(host::cos_f32(b) * s);
    put_f32(t, row, car_pv::kWobbleA, wrap_angle(a + kWobbleStepA));
    put_f32(t, row, car_pv::kWobbleB, wrap_angle(b + kWobbleStepB));
    // False means there is no path or the car has just crashed. A crash has already hidden the
    // target and moved it away, so it must not be placed under the car again.
    if (!voruziz_car_fly(ctx, row)) return;
    const std::optional<uint64_t> target = car_target(t, row);
    if (!target) return;
    voruziz_car_place_target(t, row, *target);
    // While the hero hangs on, the request is repeated and the countdown set back to 30 scaled
    // frames on every update, and the target's own words below are left alone.
    if (hangs_on(ctx.hero, *target)) {
        voruziz_car_hang_request(ctx, row);
        put_i32(t, row, car_pv::kHang, formats::ps2_scale_frames(ctx.game.frame_time_factor, 30));
        return;
    }
    // Counts down to 0 and stays there. From 30, the next 29 updates still find a non-zero count
    // and write 2.0 to the target; the 30th reaches 0 and writes the normal values.
    const int32_t hang = i32_at(t, row, car_pv::kHang);
    put_i32(t, row, car_pv::kHang, hang < 2 ? 0 : hang - 1);
    // The words written below lie at offsets 32 to 47 of the target's pvars, not the car's, so the
    // target's block must be large enough first.
    pvar_extend(t, *target, 64);
    if (i32_at(t, row, car_pv::kHang) != 0) {
        put_f32(t, *target, 32, 2.0f);
        return;
    }
    put_f32(t, *target, 32, 0.0f);
    // A target of another class keeps the 0.0 just written; only the car's own target class gets
    // the four words that follow.
    if (t[*target].class_id != kVoruzizCarTargetClass) return;
    put_f32(t, *target, 32, 40.0f);
    pvar_write_f32(t, *target, 44, Ps2Float::from_bits(0x3ECCCCCEu));
    put_f32(t, *target, 36, 0.01f);
    put_f32(t, *target, 40, 0.2f);
}

// Counts the wait down, then puts the car back at the start of its path. A count of 500 is lowered
// on 499 updates and the car returns on the 500th.
void wrecked(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int16_t c = wrapping_cast<int16_t>(pvar_read_u16(t, row, car_pv::kRespawn));
    if (c >= 2) {
        pvar_write_u16(t, row, car_pv::kRespawn, wrapping_cast<uint16_t>(static_cast<int16_t>(c - 1)));
        return;
    }
    MobyRecord& m = t[row];
    m.colour = {at(m.pvars, car_pv::kColour), at(m.pvars, car_pv::kColour + 1), at(m.pvars, car_pv::kColour + 2), 0};
    show_car(ctx, m);
    // Loaded again for the next wreck; without it the spent count would bring the car back at
    // once.
    pvar_write_u16(t, row, car_pv::kRespawn, wrapping_cast<uint16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 500)));
    m.state = car_st::kFlying;
    if (const PathPoints* path = path_of(ctx, row)) {
        const PathPoints copy = *path;
        voruziz_car_reset_to_spline(t, row, copy);
    }
    if (const std::optional<uint64_t> target = car_target(t, row)) {
        show(t[*target]);
        voruziz_car_place_target(t, row, *target);
    }
    // A car with a trigger does not fly off straight away but goes back to waiting for the hero to
    // enter the cuboid.
    if (i32_at(t, row, car_pv::kTrigger) >= 0) {
        t[row].state = car_st::kHidden;
        hide_car(t[row]);
    }
}

// Starts the engine loop again whenever the stored voice no longer belongs to this car. Without a
// sound system any word but -1 counts as playing, so the event is not pushed on every update.
void keep_car_engine(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = i32_at(t, row, car_pv::kVoice);
    const bool alive = ctx.sound != nullptr
                           ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))
                           : voice != -1;
    if (!alive) put_i32(t, row, car_pv::kVoice, push_moby_event(ctx, kEngineSound, kEngineLoop, row));
}

namespace car_talker_pv = voruziz_car_talker_pvar;

constexpr std::array<uint16_t, 1> kTalkerClasses = {kVoruzizCarTalkerClass};
constexpr uint8_t kTalkerStart = 0, kTalkerIdle = 1, kTalkerTalking = 2;
constexpr uint64_t kTalkedFlag = 1, kSecondFlag = 97;
// The mask clears bits 0, 1, 2 and 6 of the held moby's flags; bits 1 and 2 are then set again and
// the hidden bits taken from the holder, in voruziz_car_attach_to_joint.
constexpr uint16_t kAttachKeep = 0xFFB8, kAttachOutOfOrder = 0x06, kGridRefresh = 0x0100;

// The head on joint 1 and the body on joint 0, their glance words after
// them; the eyes 2.0 up, the whole pitch to the head.
constexpr LookConfig kCarTalkerLook = [] {
    LookConfig c;
    // Each look block takes 128 bytes, so the body's block starts 128 after the head's and the
    // glance point 256 after it; moving one means moving the others.
    c.head_block = car_talker_pv::kLook;
    c.head_joint = 1;
    c.body_block = car_talker_pv::kLook + 128;
    c.body_joint = 0;
    c.glance_point = car_talker_pv::kLook + 256;
    c.watch_timer = 376;
    c.glance_timer = 380;
    c.eye_height = 2.0f;
    c.head_pitch_gain = 1.0f;
    return c;
}();

// Level bytes too short to hold the flag count as not talked.
bool talked(const GameState& g) { return g.level_bytes.size() > kTalkedFlag && at(g.level_bytes, kTalkedFlag) != 0; }

// After the talk: the flags, the message, the checkpoint, the group and the
// level flow's next step.
void car_talker_reward(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    // Lets the animation run again; it was stopped at speed 0 when the talk began.
    t[row].anim.speed = f(1.0f);
    // With this flag set the idle state starts no second talk, and a talker that begins its
    // updates later removes itself.
    set_level_byte(ctx, kTalkedFlag, 1);
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = kVoruzizCarTalkerMessage;
    g.message_frames = wrapping_cast<uint32_t>(formats::ps2_scale_frames(g.frame_time_factor, 300));
    set_level_byte(ctx, kSecondFlag, 1);
    // 255 means the talker belongs to no group, and then no group request is made.
    if (t[row].respawn_group != 255) level_request_2(ctx, t[row].respawn_group);
    const int32_t cuboid = i32_at(t, row, car_talker_pv::kCheckpoint);
    // A negative index or a cuboid that is not found gives null, and the talk then ends without a
    // new checkpoint.
    if (const formats::LevelShape* box =
            cuboid < 0 ? nullptr : formats::level_shape(g.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid)) {
        RestartPoint point;
        for (size_t k = 0; k < 3; ++k) {
            at(point.position, k) = f(formats::shape_float(*box, 48 + 4 * k));
            at(point.rotation, k) = f(formats::shape_float(*box, 112 + 4 * k));
        }
        checkpoint_commit(ctx, point);
    }
    level_request_5(ctx);
    t[row].state = kTalkerIdle;
}

// The prop on joint 2; a new one when it is gone: despawned (253, 254), its
// slot freed (255) or taken by another class.
void talker_prop(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The word holds the slot plus one, so 0 means no prop: slot 12 is stored as 13, and a 0
    // becomes -1 and fails the range test.
    const int64_t p = int64_t{i32_at(t, row, car_talker_pv::kProp)} - 1;
    if (p >= 0 && static_cast<uint64_t>(p) < t.size()) {
        const MobyRecord& prop = t[static_cast<uint64_t>(p)];
        if (prop.state < 253 && prop.class_id == kVoruzizCarTalkerPropClass) {
            voruziz_car_attach_to_joint(ctx, row, static_cast<uint64_t>(p), 2);
            return;
        }
    }
    const SlotSpawn spawn = spawn_moby(ctx, kVoruzizCarTalkerPropClass);
    // When no slot is free the word goes back to 0, and the spawn is tried again on the next
    // update.
    if (!spawn.taken) {
        put_i32(t, row, car_talker_pv::kProp, 0);
        return;
    }
    MobyRecord& prop = t[spawn.slot];
    // A new prop starts at the talker's own position and rotation; it is first attached to the
    // joint on the next update, when the stored slot is found.
    prop.position = t[row].position;
    prop.rotation = t[row].rotation;
    moby_refresh_grid(ctx.game, t, ctx.classes, spawn.slot);
    prop.spawn_mark = t[row].spawn_mark;
    prop.always_active = 1;
    put_i32(t, row, car_talker_pv::kProp, wrapping_cast<int32_t>(spawn.slot + 1));
}

}  // namespace

// Moves the path cursor on, works out the point to aim at and eases the car toward it, so the car
// trails the path instead of sitting on it. Returns false when there is no path or the car
// crashed, and the caller must then stop its own work on the car.
bool voruziz_car_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const PathPoints* path = path_of(ctx, row);
    if (path == nullptr) return false;
    std::vector<SplinePoint> points;
    points.reserve(path->size());
    for (const Ps2Vec& p : *path) points.push_back({h(p.x), h(p.y), h(p.z), h(p.w)});
    const bool closed = pvar_read_u16(t, row, car_pv::kClosed) != 0;
    SplineCursor cursor{i32_at(t, row, car_pv::kCursorSegment), f32_at(t, row, car_pv::kCursorDistance)};
    // The speed is per second and the step a sixtieth of it: a speed of 30 moves the cursor 0.5
    // units per update. The cursor is written back below so that the next update goes on from
    // there.
    const SplineSample q = spline_point_at(points, points.size(), closed, f32_at(t, row, car_pv::kSpeed) * kFrame, cursor);
    put_i32(t, row, car_pv::kCursorSegment, cursor.index);
    put_f32(t, row, car_pv::kCursorDistance, cursor.distance);
    // Only an open path ends in a crash; a closed one goes round. The height tested is the one
    // left by the previous update, before this one's move.
    if ((!closed && q.end != 0) || h(t[row].position.z) <= kWreckHeight) {
        voruziz_car_crash(ctx, row);
        return false;
    }
    const std::optional<uint64_t> target = car_target(t, row);
    // With weight on it the car sinks faster and faster up to the cap: an acceleration of 0.1
    // gives speeds of 0.1, 0.2, 0.3 and then 0.333. Once the load is gone the speed drops to 0 at
    // once, while the sink itself shrinks gradually and stops at 0.
    if (target && loads(ctx.hero, *target)) {
        const float w = std::fmin(f32_at(t, row, car_pv::kSinkSpeed) + f32_at(t, row, car_pv::kSinkAcceleration), kMaxSink);
        put_f32(t, row, car_pv::kSinkSpeed, w);
        put_f32(t, row, car_pv::kSink, f32_at(t, row, car_pv::kSink) + w);
    } else {
        put_f32(t, row, car_pv::kSinkSpeed, 0.0f);
        put_f32(t, row, car_pv::kSink, std::fmax(f32_at(t, row, car_pv::kSink) - kSinkRecovery, 0.0f));
    }
    const std::array<float, 3> aim = {q.point.x, q.point.y, std::fmax(q.point.z - f32_at(t, row, car_pv::kSink), kLowestTarget)};
    MobyRecord& m = t[row];
    const std::array<Ps2Float*, 3> lanes = {&m.position.x, &m.position.y, &m.position.z};
    // The sink is not applied to the position directly; it lowers the aim, and the height follows
    // with the same damping as x and y.
    for (uint64_t k = 0; k < 3; ++k) damped_at(t, row, f(at(aim, k)), kGain, *at(lanes, k), car_pv::kVelocity + 4 * k);
    const float dx = aim[0] - h(m.position.x), dy = aim[1] - h(m.position.y), dz = aim[2] - h(m.position.z);
    // Heading, pitch and roll change only when the aim is more than 0.01 away in both x and y;
    // otherwise all three steps are skipped and their speeds stay as they are.
    if (std::fabs(dx) > 0.01f && std::fabs(dy) > 0.01f) {
        const float a = host::atan2_f32(dy, dx);
        // Taken before the turn below, so the bank answers to the error the car had at the start
        // of this update, not to what is left of it.
        const float e = wrap_angle(h(m.rotation.z) - a);
        moby_turn_damped(ctx, row, a, 0.01f, 0.2f, 0.0f, car_pv::kTurnSpeed);
        const float flat = dx * dx + dy * dy;
        const float pitch = dz == 0.0f && flat == 0.0f ? 0.0f : host::atan2_f32(dz, host::sqrt_f32(flat));
        const float roll = std::clamp(e / kBankPerError, -1.0f, 1.0f) * kFullBank;
        MobyRecord& n = t[row];
        // The sign is turned round: an aim point above the car drives rotation.y negative. Roll
        // uses the smaller gain, 0.003 against 0.01, so it builds up more slowly than pitch.
        damped_at(t, row, f(-pitch), kGain, n.rotation.y, car_pv::kPitchSpeed);
        damped_at(t, row, f(roll), kRollGain, n.rotation.x, car_pv::kRollSpeed);
    }
    return true;
}

// Reached from a bursting hit and from the flight step. It hides the car and its target and ends
// the engine sound, while the wait before the return is left to wrecked.
void voruziz_car_crash(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 5.0f, 13.0f, row, t[row].position, -1);
    t[row].state = car_st::kWrecked;
    hide_car(t[row]);
    if (const std::optional<uint64_t> target = car_target(t, row)) {
        MobyRecord& m = t[*target];
        // The target is moved away as well as hidden; voruziz_car_place_target brings it back
        // under the car later.
        m.position = {f(5.0f), f(5.0f), f(5.0f), m.position.w};
        hide(m);
    }
    const int32_t voice = i32_at(t, row, car_pv::kVoice);
    if (voice >= 0 && ctx.sound != nullptr) {
        const VoiceQuery q = ctx.sound->query_voice(wrapping_cast<uint32_t>(voice));
        // The stored voice may have ended and been given to another moby, so it is released only
        // while it is active and owned by this car.
        if (q.active && q.owner == row) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    }
    put_i32(t, row, car_pv::kVoice, -1);
}

// Stores in each point's w the distance to the next point, the last one measuring back to the
// first. Points (0,0,0) and (3,4,0) both get 5; a single point gets 0. The lengths go into the
// shared path table, so others using the same path see them.
void voruziz_car_measure_spline(ServicesContext& ctx, uint64_t row) {
    PathPoints* path = path_of(ctx, row);
    if (path == nullptr) return;
    const PathPoints copy = *path;
    const uint64_t n = copy.size();
    for (uint64_t i = 0; i < n; ++i) {
        const Ps2Vec& a = at(copy, i);
        const Ps2Vec& b = at(copy, (i + 1) % n);
        const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y), dz = h(a.z) - h(b.z);
        at(*path, i).w = f(host::sqrt_f32(dx * dx + dy * dy + dz * dz));
    }
    voruziz_car_reset_to_spline(ctx.table, row, copy);
}

// Needs at least one point. Puts the cursor and the car on the first point, facing the second, and
// clears the velocity and turning speeds so that motion from before a wreck does not carry over.
void voruziz_car_reset_to_spline(MobyArray& table, uint64_t row, std::span<const Ps2Vec> points) {
    put_i32(table, row, car_pv::kCursorSegment, 0);
    put_f32(table, row, car_pv::kCursorDistance, 0.0f);
    const Ps2Vec& p0 = at(points, 0);
    const Ps2Vec& p1 = points.size() > 1 ? at(points, 1) : p0;
    MobyRecord& m = table[row];
    m.position = p0;
    const float dx = h(p1.x) - h(p0.x), dy = h(p1.y) - h(p0.y);
    // With a single point, or a second one straight above or below the first, there is no
    // direction to take and the heading is 0.
    m.rotation.z = f(dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx));
    for (uint64_t at_word : {car_pv::kVelocity, car_pv::kVelocity + 4, car_pv::kVelocity + 8, car_pv::kRollSpeed, car_pv::kPitchSpeed,
                             car_pv::kTurnSpeed})
        put_f32(table, row, at_word, 0.0f);
}

// Turns the car-relative offset by the car's matrix and adds the car's position. With an unturned
// car at height 40, an offset of (0, 0, -3) puts the target at height 37. The matrix is used as it
// stands in the record and is not rebuilt here.
void voruziz_car_place_target(MobyArray& table, uint64_t row, uint64_t target) {
    const MobyRecord& car = table[row];
    const float ox = f32_at(table, row, car_pv::kTargetOffset), oy = f32_at(table, row, car_pv::kTargetOffset + 4),
                oz = f32_at(table, row, car_pv::kTargetOffset + 8);
    const auto lane = [&](uint64_t k, Ps2Float p) {
        // The sum is kept in this order because single-precision addition rounds at each step, and
        // regrouping the terms could change the last bits.
        return f((oz * h(car.matrix[8 + k]) + (oy * h(car.matrix[4 + k]) + ox * h(car.matrix[k]))) + h(p));
    };
    const Ps2Vec p = {lane(0, car.position.x), lane(1, car.position.y), lane(2, car.position.z), car.position.w};
    table[target].position = p;
}

void voruziz_car_hang_request(ServicesContext& ctx, uint64_t row) {
    SceneRequest r;
    r.code = kSceneSwingHeading;
    // The heading is passed as the raw bits of the console word, not as a converted number.
    r.argument = ctx.table[row].rotation.z.bits;
    ctx.game.scene_requests.push_back(r);
}

void voruziz_car_update_with(ServicesContext& ctx, uint64_t row, CarNeighbours& neighbours) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, car_pv::kBlock);
    // hit_taken comes first in the test on purpose: a hit on a car already wrecked is still
    // cleared but does not set off a second explosion.
    if (hit_taken(t, ctx.game.damage_table, row) && t[row].state != car_st::kWrecked) voruziz_car_crash(ctx, row);
    switch (t[row].state) {
        case car_st::kStart: start(ctx, row, neighbours); break;
        case car_st::kHidden: hidden(ctx, row); break;
        case car_st::kFlying: flying(ctx, row); break;
        case car_st::kWrecked: wrecked(ctx, row); break;
        default: break;
    }
    // The state is read again after the switch, so a car that has just crashed or been hidden gets
    // no new engine sound, and one that has just returned gets it in the same update.
    if (t[row].state == car_st::kFlying) keep_car_engine(ctx, row);
}

// The game's own answer to the timer call made in start; voruziz_car_update_with takes the
// interface so that a caller can supply another.
void GameCarNeighbours::creature_timer_tick(ServicesContext& ctx, uint64_t row, uint64_t record) {
    creature_flash_start(ctx, row, record);
}

void voruziz_car_update(ServicesContext& ctx, uint64_t row) {
    static GameCarNeighbours neighbours;
    voruziz_car_update_with(ctx, row, neighbours);
}

// Puts the held moby on a joint of the holder: position from the joint pose, axes from its first
// three rows, then flags. Lengths are taken out of the axes, so a scaled joint does not scale the
// held moby's matrix.
void voruziz_car_attach_to_joint(ServicesContext& ctx, uint64_t holder, uint64_t held, uint32_t joint) {
    MobyArray& t = ctx.table;
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, holder, joint, nullptr);
    t[held].position = pose[3];
    moby_anim_advance(ctx, held);
    moby_refresh_grid(ctx.game, t, ctx.classes, held);
    // The axis rows to unit length (console arithmetic, on the transposed
    // rows, whose columns the normalisation scales).
    Ps2Mat34 columns{};
    for (size_t r = 0; r < 3; ++r) {
        const std::array<Ps2Float, 4> row = {pose[r].x, pose[r].y, pose[r].z, pose[r].w};
        at(columns, 0)[r] = row[0];
        at(columns, 1)[r] = row[1];
        at(columns, 2)[r] = row[2];
    }
    formats::ps2_normalize_axes(columns);
    MobyRecord& m = t[held];
    // Turns the columns back into rows, which undoes the transposing above. Only three words of
    // each row are written; the fourth keeps its value.
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) at(m.matrix, 4 * r + c) = at(columns, c)[r];
    // Bit 8 is set only for the second grid refresh, which must follow the new matrix; the saved
    // flags are put back afterwards so that the bit does not stay on.
    const uint16_t flags = m.flags;
    m.flags = static_cast<uint16_t>(flags | kGridRefresh);
    moby_refresh_grid(ctx.game, t, ctx.classes, held);
    MobyRecord& n = t[held];
    n.flags = flags;
    // The held moby's visibility follows bit 0 of the holder on each call, so hiding the holder
    // hides it too.
    const uint16_t hidden = (t[holder].flags & 0x01) != 0 ? kHiddenSkip : 0;
    n.flags = static_cast<uint16_t>((n.flags & kAttachKeep) | kAttachOutOfOrder | hidden);
}

// Runs the talker from start through idle and talking and back to idle. The look step and the prop
// come after the switch in each state; only the removal of a talker already spoken to skips them.
void voruziz_car_talker_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    pvar_extend(t, row, car_talker_pv::kBlock);
    // Acts only when the lock and the active interaction both belong to this talker. Both are
    // cleared before the dialog is shown, so this branch is not taken again on the next update.
    if (g.interaction_lock == 1 && g.interaction_active == 1 && g.interaction_moby == row) {
        g.interaction_lock = 0;
        g.interaction_active = 0;
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~1u);
        interact_show_dialog(ctx, row, car_talker_pv::kInteraction, true);
    }
    scene_big_head_manip(ctx, kTalkerClasses, 1, f(2.75f));
    switch (t[row].state) {
        case kTalkerStart: {
            if (talked(g)) {
                despawn_moby(ctx, row);
                return;
            }
            MobyRecord& m = t[row];
            m.state = kTalkerIdle;
            (void)interact_script_fetch(ctx, row, car_talker_pv::kInteraction);
            // The ground band reaches 0.2 below and above the height the talker has at its start.
            const float z = h(m.position.z);
            m.ground_band = {f(z - 0.2f), f(z + 0.2f)};
            break;
        }
        case kTalkerIdle:
            // The flag is tested first, so once the talk is done the interaction step is not run
            // at all.
            if (!talked(g) && moby_interact_step(ctx, row, car_talker_pv::kInteraction).started) {
                MobyRecord& m = t[row];
                const float heading = h(m.rotation.z);
                InteractionSpot& spot = g.interaction_spot;
                spot.flag = 1;
                // The spot lies 2.5 units in front of the talker and faces back at it: a talker at
                // (10, 20) with heading 0 gives (12.5, 20) and a heading of half a turn.
                spot.position = {f(h(m.position.x) + 2.5f * host::cos_f32(heading)),
                                 f(h(m.position.y) + 2.5f * host::sin_f32(heading)), m.position.z};
                spot.heading = f(host::one_turn_wrap(heading + 3.1415927f));
                m.anim.speed = f(0.0f);
                m.state = kTalkerTalking;
            }
            break;
        case kTalkerTalking:
            // The talk counts as over when the flow mode is not 2 and this moby no longer holds
            // the active interaction; the reward then runs once, as it sets the state back to
            // idle.
            if (g.flow_mode != 2 && !(g.interaction_active == 1 && g.interaction_moby == row)) car_talker_reward(ctx, row);
            break;
        default: break;
    }
    const auto [gain, damping] = look_at_hero_step(ctx, row, kCarTalkerLook);
    look_joints_update(ctx, row, kCarTalkerLook, gain, damping);
    talker_prop(ctx, row);
}

}  // namespace qz::game
