/*
 * Moves a large flying carrier through its states: set-up at the start of its path, waiting in a
 * hover, travelling the path, holding at the end, and falling once beaten. Each tick the update
 * first restores a saved pose if the carrier is falling, then runs the handler of the current
 * state, then tints the fleet and keeps the engine sound in step with the state. In the three
 * flying states the handler changes the carrier's pose first and places the attachments after it,
 * so they follow the new pose. Attachment rows live in the carrier's private block, while progress
 * flags and the falling slots are console global words shared with the turret code. On the first
 * beaten tick the attachment rows pass from the block to the falling slots, and removal at the end
 * looks in both.
 */
#include "qz-game/src/moby_update/classes/units/rerer/carrier.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier_turrets.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_links.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace cb = carrier_block;
namespace fs = falling_slots;
namespace cp = rerer_carrier_pvar;
namespace cw = rerer_carrier_words;
namespace cs = rerer_carrier_state;
namespace ch = creature_host;

// The bit pattern of -1.0f, since the globals hold raw 32-bit words.
constexpr uint32_t kMinusOneBits = 0xBF800000u;
constexpr uint16_t kHideFlags = 0x41;
constexpr float kHoverLow = 52.0f;
// Equal to the low rise in carrier_hover, so a carrier set up while the hero is low already stands
// at its hover height.
constexpr float kSetUpLift = 3.0f;

// ---- Words --------------------------------------------------------------------

int32_t carrier_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) { return ch::pvar_i32(ctx.table, row, at); }
void carrier_set_i32(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}
float carrier_f32(const ServicesContext& ctx, uint64_t row, uint64_t at) { return ch::pvar_f32(ctx.table, row, at); }
void carrier_set_f32(ServicesContext& ctx, uint64_t row, uint64_t at, float v) {
    ch::set_pvar_f32(ctx.table, row, at, v);
}
uint32_t carrier_global(const ServicesContext& ctx, uint32_t address) {
    return ps2_global_read(ctx.game.console_globals, address);
}
void carrier_set_global(ServicesContext& ctx, uint32_t address, uint32_t v) { ctx.game.console_globals[address] = v; }

int32_t carrier_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The row of attachment record k (-1 none).
int32_t attached_row(const ServicesContext& ctx, uint64_t row, uint32_t k) {
    return carrier_i32(ctx, row, cb::part_moby(k));
}
// Takes a signed 64-bit row so that -1 is turned down before the cast to unsigned could make it a
// huge index.
bool row_valid(const ServicesContext& ctx, int64_t r) { return r >= 0 && uint64_t(r) < ctx.table.size(); }
bool row_running(const ServicesContext& ctx, int64_t r) {
    return row_valid(ctx, r) && ctx.table[uint64_t(r)].state < moby_state::kDormant;
}

// The moby of turret i, when its slot names a record whose row is a valid moby.
std::optional<uint64_t> turret_moby(const ServicesContext& ctx, uint64_t row, uint32_t i) {
    // The slot holds the number of an attachment record, not a row, so the lookup has two steps:
    // slot 5 leads to part_moby(5), and the row stored there is the turret. A slot of -1 reads as
    // 0xFFFFFFFF and fails the range check.
    const uint32_t q = pvar_read_u32(ctx.table, row, cb::turret_part(i));
    if (q >= kCarrierPartCount) return std::nullopt;
    const int32_t t = attached_row(ctx, row, q);
    if (!row_valid(ctx, t)) return std::nullopt;
    return uint64_t(t);
}

// ---- Cuboids -------------------------------------------------------------------

const formats::LevelShape* carrier_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}
bool cuboid_holds(const ServicesContext& ctx, int32_t n, const Ps2Vec& p) {
    // A cuboid that is not in the level holds nothing, so a trigger without its shape does not
    // fire.
    if (carrier_cuboid(ctx, n) == nullptr) return false;
    return point_in_level_cuboid(ctx, n, {p.x.to_host(), p.y.to_host(), p.z.to_host()});
}
bool pvar_cuboid_holds(const ServicesContext& ctx, uint64_t row, uint64_t at, const Ps2Vec& p) {
    return cuboid_holds(ctx, carrier_i32(ctx, row, at), p);
}

// ---- Shared steps --------------------------------------------------------------

const std::vector<Ps2Vec>* carrier_path(const ServicesContext& ctx, uint64_t row) {
    const int32_t p = carrier_i32(ctx, row, cp::kPath);
    if (p < 0 || uint64_t(p) >= ctx.game.path_table.size()) return nullptr;
    return &ctx.game.path_table[uint64_t(p)];
}

// The phases live in the private block and are shared by waiting, travelling and holding, so the
// motion runs on without a jump when the state changes.
void bob_and_wobble(ServicesContext& ctx, uint64_t row) {
    moby_bob_z(ctx, row, 0.7f, 0.020362176f, cp::kBobPhase, cp::kBobLast);
    moby_wobble_tilt(ctx, row, 0.034906585f, 0.010181088f, 0.008726647f, cp::kWobblePhase, cp::kWobbleDir);
}

void place_attached(ServicesContext& ctx, uint64_t row) { moby_place_attached(ctx, row, 0, kRererCarrierAttached); }

// A value moved toward the target by at most `step`, landing on it when closer.
float step_toward(float value, float target, float step) {
    // The clamp makes the value land exactly on the target. carrier_travel_step relies on this
    // when it compares the braked speed with 0.0f.
    if (value < target) return std::min(value + step, target);
    if (value > target) return std::max(value - step, target);
    return value;
}

// ---- State 0: set-up -------------------------------------------------------------

// Whether the carrier's group counts as done, so that the carrier and its
// fleet leave the level at once.
bool carrier_group_done(const ServicesContext& ctx, uint64_t row) {
    return level_request_pending(ctx, ctx.table[row].respawn_group);
}

// The carrier goes last because the rows of its fleet are read from its own block.
void carrier_remove_all(ServicesContext& ctx, uint64_t row) {
    for (uint32_t k = 0; k < kRererCarrierAttached; ++k) {
        const int32_t r = attached_row(ctx, row, k);
        // A slot already free or removed is left as it is.
        if (row_valid(ctx, r) && ctx.table[uint64_t(r)].state < moby_state::kRemovedStatic)
            despawn_moby(ctx, uint64_t(r));
    }
    despawn_moby(ctx, row);
}

void carrier_set_up(ServicesContext& ctx, uint64_t row) {
    carrier_set_global(ctx, cw::kUnderWay, 0);
    if (carrier_group_done(ctx, row)) {
        carrier_remove_all(ctx, row);
        return;
    }
    carrier_set_global(ctx, turret_words::kTurretsBeaten, 0);
    // Runs while the carrier still has the pose it came with; position and heading are overwritten
    // just below.
    moby_capture_attached(ctx, row, 0, kRererCarrierAttached);
    MobyRecord& m = ctx.table[row];
    const std::vector<Ps2Vec>* path = carrier_path(ctx, row);
    const bool has_points = path != nullptr && !path->empty();
    // Without path points the carrier stands at the origin with base height and heading 0.
    m.position = has_points ? path->front() : Ps2Vec{};
    // Taken before the set-up lift is added, so the hover rises are measured from the path's
    // height and the lift is not counted twice.
    carrier_set_f32(ctx, row, cp::kBaseHeight, m.position.z.to_host());
    float heading = 0.0f;
    if (has_points) {
        const Ps2Vec& p0 = path->front();
        // A path of one point uses the origin as its second point, so the heading then runs from
        // that point toward the origin.
        const Ps2Vec p1 = path->size() > 1 ? (*path)[1] : Ps2Vec{};
        const float dy = p1.y.to_host() - p0.y.to_host(), dx = p1.x.to_host() - p0.x.to_host();
        if (dy != 0.0f || dx != 0.0f) heading = host::atan2_f32(dy, dx);
    }
    m.rotation.z = ch::w(heading);
    if (ctx.hero.position.z.to_host() < kHoverLow) m.position.z = ch::w(m.position.z.to_host() + kSetUpLift);
    for (uint32_t i = 0; i < kCarrierTurretCount; ++i) {
        const std::optional<uint64_t> t = turret_moby(ctx, row, i);
        if (!t) continue;
        // The block is lengthened first so that the health field lies inside it.
        pvar_extend(ctx.table, *t, turret_block::kLength);
        pvar_write_f32(ctx.table, *t, turret_block::kHealth, host_words::f(kCarrierTurretStrength));
    }
    carrier_set_global(ctx, fs::kFirstBlock, kMinusOneBits);
    // Zero marks a free falling slot. carrier_beaten fills only the slots that are still zero, so
    // a value left from an earlier run would keep an attachment out.
    for (uint32_t j = 0; j < fs::kCount; ++j) carrier_set_global(ctx, fs::kSlotWords + 4 * j, 0);
    // -1 means no voice is held; carrier_engine_sound starts one only on that value, and 0 would
    // pass for a real voice.
    carrier_set_i32(ctx, row, cp::kVoice, -1);
    pvar_write_u16(ctx.table, row, cb::kHitPoints, kRererCarrierHitPoints);
    ctx.table[row].state = cs::kWaiting;
}

// ---- State 1: waiting --------------------------------------------------------------

void carrier_hide(ServicesContext& ctx, uint64_t row) {
    // Tested against the view position, not the hero. The flags are set or cleared anew each
    // waiting tick, on the carrier and its attachments alike, and other flag bits are kept.
    const bool hide = pvar_cuboid_holds(ctx, row, cp::kHideCuboid, ctx.view_position);
    const auto apply = [&](uint64_t r) {
        uint16_t& flags = ctx.table[r].flags;
        flags = hide ? uint16_t(flags | kHideFlags) : uint16_t(flags & ~kHideFlags);
    };
    apply(row);
    for (uint32_t k = 0; k < kRererCarrierAttached; ++k) {
        const int32_t r = attached_row(ctx, row, k);
        if (row_valid(ctx, r)) apply(uint64_t(r));
    }
}

// Picks a height above the base and eases toward it: 10 while the hero is in the lift cuboid,
// otherwise 3 while the hero is low, and 19 while the climb timer runs. With neither of the first
// two conditions it sinks or rises back to the base by a thirtieth of a unit a tick and returns,
// leaving the climb timer and climb speed as they were.
void carrier_hover(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const Ps2Vec& hero = ctx.hero.position;
    const float base = carrier_f32(ctx, row, cp::kBaseHeight);
    float rise = 0.0f;
    if (pvar_cuboid_holds(ctx, row, cp::kLiftCuboid, hero)) {
        rise = 10.0f;
    } else if (hero.z.to_host() <= kHoverLow) {
        rise = 3.0f;
    } else {
        m.position.z = ch::w(step_toward(m.position.z.to_host(), base, 0.033333335f));
        return;
    }
    // Set again on each tick the hero spends in the climb cuboid, so the countdown really begins
    // when the hero leaves it. A timer of 90 gives 89 ticks at height 19, read as 90 down to 2;
    // the tick that reads 1 only clears it and uses the lower rise.
    if (pvar_cuboid_holds(ctx, row, cp::kClimbCuboid, hero)) carrier_set_i32(ctx, row, cp::kClimbTimer, carrier_scaled(ctx, 90));
    const int32_t timer = carrier_i32(ctx, row, cp::kClimbTimer);
    if (timer >= 2) {
        carrier_set_i32(ctx, row, cp::kClimbTimer, timer - 1);
        rise = 19.0f;
    } else if (timer == 1) {
        carrier_set_i32(ctx, row, cp::kClimbTimer, 0);
    }
    const Ps2Float target = ch::w(rise + base);
    Ps2Float speed = pvar_read_word(ctx.table, row, cp::kClimbSpeed);
    // Updates the speed in place; the height changes only when that speed is added below.
    formats::ps2_damped_step(formats::ps2_sub(target, m.position.z), ch::w(0.03f), ch::w(0.3f), ch::w(0.045f), speed);
    const Ps2Float z = formats::ps2_add(m.position.z, speed);
    // Compares the distance as an integer with the sign bit and the lowest bit masked off, which
    // orders floats by magnitude. Below about 0.00045 the height snaps to the target and the speed
    // is cleared, so the carrier comes to rest instead of creeping around it.
    if ((formats::ps2_sub(target, z).bits & 0x7FFFFFFEu) < 0x39EBEDFAu) {
        m.position.z = target;
        speed = Ps2Float{};
    } else {
        m.position.z = z;
    }
    pvar_write_f32(ctx.table, row, cp::kClimbSpeed, speed);
}

void carrier_wait(ServicesContext& ctx, uint64_t row) {
    carrier_hide(ctx, row);
    carrier_hover(ctx, row);
    bob_and_wobble(ctx, row);
    place_attached(ctx, row);
    // The carrier departs when the hero enters the start cuboid or when the force word is set,
    // whichever comes first.
    const bool start = pvar_cuboid_holds(ctx, row, cp::kStartCuboid, ctx.hero.position) ||
                       carrier_global(ctx, turret_words::kTurretsForce) != 0;
    if (!start) return;
    carrier_set_global(ctx, cw::kUnderWay, 1);
    for (uint32_t i = 0; i < kCarrierTurretCount; ++i)
        if (const std::optional<uint64_t> t = turret_moby(ctx, row, i)) ctx.table[*t].damage_slot = 255;
    ctx.table[row].state = cs::kTravelling;
}

// ---- State 2: travelling ----------------------------------------------------------

// One step along the path; false when the carrier has come to its stop.
bool carrier_travel_step(ServicesContext& ctx, uint64_t row, const std::vector<Ps2Vec>& path) {
    // The path must have at least one point, which carrier_travel checks; the index arithmetic
    // below divides by this count.
    const int64_t n = int64_t(path.size());
    const int64_t c = ch::pvar_i16(ctx.table, row, cp::kPoint);
    float speed = carrier_f32(ctx, row, cp::kPathSpeed);
    // Speeds up to 0.1333 a tick over 48 ticks, then brakes to rest over 60 once the point index
    // reaches n - 11. With 40 points, points 0 to 28 cruise and braking starts at 29. A path of 11
    // points or fewer never cruises, so a carrier at speed 0 goes straight to holding.
    const bool cruising = c < n - 11;
    speed = cruising ? step_toward(speed, 0.13333334f, 0.002777778f) : step_toward(speed, 0.0f, 0.0022222225f);
    carrier_set_f32(ctx, row, cp::kPathSpeed, speed);
    if (!cruising && speed == 0.0f) {
        ctx.table[row].state = cs::kHolding;
        return false;
    }
    // Wraps in both directions, so the point after the last is the first and a negative stored
    // index still lands in the path.
    const auto point = [&](int64_t i) -> const Ps2Vec& { return path[uint64_t(((i % n) + n) % n)]; };
    const Ps2Vec& a = point(c);
    const Ps2Vec& b = point(c + 1);
    const float dx = b.x.to_host() - a.x.to_host(), dy = b.y.to_host() - a.y.to_host(),
                dz = b.z.to_host() - a.z.to_host();
    const float len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    MobyRecord& m = ctx.table[row];
    // Moves parallel to the leg from a to b rather than toward b, so a sideways offset from the
    // path is kept. For a leg of (3, 4, 0) and speed 0.1 the step is (0.06, 0.08, 0). Two equal
    // points give no movement instead of a division by zero.
    if (len != 0.0f) {
        m.position.x = ch::w(m.position.x.to_host() + dx * speed / len);
        m.position.y = ch::w(m.position.y.to_host() + dy * speed / len);
        m.position.z = ch::w(m.position.z.to_host() + dz * speed / len);
    }
    float target = (dy != 0.0f || dx != 0.0f) ? host::atan2_f32(dy, dx) : 0.0f;
    // Over the last legs the carrier already turns to the holding heading while it still flies
    // along the path. With 40 points this begins at point 21, eight points before braking.
    if (c > n - 20) target = kRererCarrierHoldHeading;
    moby_turn_damped(ctx, row, target, 0.0015f, 0.3f, 0.0029088822f, cp::kTurnSpeed);
    // The distance is measured to a, the start of the current leg, and ignores height. The index
    // moves on when a is within 5 units, or when it lies more than 90 degrees off the heading and
    // so has been passed. At most one point is taken each tick.
    const float ax = a.x.to_host() - m.position.x.to_host(), ay = a.y.to_host() - m.position.y.to_host();
    bool advance = host::sqrt_f32(ax * ax + ay * ay) < 5.0f;
    if (!advance) {
        const float toward = host::atan2_f32(ay, ax);
        advance = ch::abs_by_compare(wrap_angle(toward - m.rotation.z.to_host())) > 1.5707964f;
    }
    if (advance) pvar_write_u16(ctx.table, row, cp::kPoint, wrapping_cast<uint16_t>((((c + 1) % n) + n) % n));
    return true;
}

void carrier_travel(ServicesContext& ctx, uint64_t row) {
    bob_and_wobble(ctx, row);
    const std::vector<Ps2Vec>* path = carrier_path(ctx, row);
    // On the tick the carrier stops, the attachments and turrets are left for carrier_hold to
    // handle on the next one. Without a usable path the step is skipped, and the carrier bobs in
    // place with its turrets still running.
    if (path != nullptr && !path->empty() && !carrier_travel_step(ctx, row, *path)) return;
    place_attached(ctx, row);
    carrier_turrets_step(ctx, row);
}

// ---- State 3: holding ----------------------------------------------------------------

void carrier_hold(ServicesContext& ctx, uint64_t row) {
    // Counts the holding ticks, and is raised before carrier_turrets_step runs in the same tick.
    uint32_t& wake = ctx.game.console_globals[turret_words::kTurretsWake];
    wake = strict_add(wake, 1u);
    MobyRecord& m = ctx.table[row];
    // Uses the same turn speed field and the same rates as the travelling turn, so a turn begun on
    // the path carries on smoothly here.
    Ps2Float speed = pvar_read_word(ctx.table, row, cp::kTurnSpeed);
    formats::ps2_turn_toward(ch::w(kRererCarrierHoldHeading), ch::w(0.0015f), ch::w(0.3f), ch::w(0.0029088822f),
                             m.rotation.z, speed, -1);
    pvar_write_f32(ctx.table, row, cp::kTurnSpeed, speed);
    bob_and_wobble(ctx, row);
    place_attached(ctx, row);
    carrier_turrets_step(ctx, row);
}

// ---- State 4: beaten -------------------------------------------------------------------

std::array<uint8_t, 16> camera_record(const std::array<float, 3>& v) {
    std::array<uint8_t, 16> r{};
    const std::array<uint32_t, 4> words{1, std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                                        std::bit_cast<uint32_t>(v[2])};
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < 4; ++k) at(r, 4 * i + k) = uint8_t(at(words, i) >> (8 * k));
    return r;
}

void ending_camera_move(ServicesContext& ctx, uint64_t row) {
    // The blend is advanced and stored before the cuboids are looked up, so a missing shape costs
    // the picture but does not stop the sequence from reaching its end.
    float blend = carrier_f32(ctx, row, cp::kBlend), speed = carrier_f32(ctx, row, cp::kBlendSpeed);
    seek_with_braking(1.0f, 0.000185f, 0.000185f, 0.0066666673f, blend, speed);
    carrier_set_f32(ctx, row, cp::kBlend, blend);
    carrier_set_f32(ctx, row, cp::kBlendSpeed, speed);
    const formats::LevelShape* from = carrier_cuboid(ctx, carrier_i32(ctx, row, cp::kCameraFrom));
    const formats::LevelShape* to = carrier_cuboid(ctx, carrier_i32(ctx, row, cp::kCameraTo));
    if (from == nullptr || to == nullptr) return;
    const std::array<float, 3> p0 = formats::shape_centre(*from), p1 = formats::shape_centre(*to);
    const std::array<float, 3> a0 = formats::shape_euler(*from), a1 = formats::shape_euler(*to);
    std::array<float, 3> p{}, a{};
    for (size_t i = 0; i < 3; ++i) at(p, i) = at(p0, i) + (at(p1, i) - at(p0, i)) * blend;
    // The first angle is held at the starting cuboid's value; only the other two are blended.
    a[0] = wrap_angle(a0[0]);
    // Wrapping the difference makes the turn take the short way round. From 3.0 to -3.0 the raw
    // difference of -6.0 becomes about 0.283, so halfway is near 3.14 and not 0.
    for (size_t i = 1; i < 3; ++i) at(a, i) = wrap_angle(at(a0, i) + wrap_angle(at(a1, i) - at(a0, i)) * blend);
    scene_request_1(ctx, camera_record(p), camera_record(a));
}

// Removes what is left of the fleet and the carrier; the level moves on.
void carrier_remove_fleet(ServicesContext& ctx, uint64_t row) {
    for (uint32_t k = 0; k < kRererCarrierAttached; ++k) {
        const int32_t r = attached_row(ctx, row, k);
        // -1 means the attachment was handed over, so its row is looked up in the falling slot of
        // the same number. Slot values of 0 and -1 both mean none. The running check keeps a row
        // that has already gone from being despawned again.
        if (r == -1) {
            const int32_t falling = std::bit_cast<int32_t>(carrier_global(ctx, fs::kSlotWords + 4 * k));
            if (falling >= 1 && row_running(ctx, falling)) despawn_moby(ctx, uint64_t(falling));
        } else {
            if (row_running(ctx, r)) despawn_moby(ctx, uint64_t(r));
            carrier_set_i32(ctx, row, cb::part_moby(k), -1);
        }
    }
    carrier_set_global(ctx, cw::kUnderWay, 0);
    level_request_0(ctx, 7, 0);
    despawn_moby(ctx, row);
}

// False when the carrier has left the level.
bool carrier_ending(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const int32_t from = carrier_i32(ctx, row, cp::kCameraFrom), to = carrier_i32(ctx, row, cp::kCameraTo);
    // Without both camera cuboids there is no ending sequence: the carrier stays in the beaten
    // state and the fall simply goes on.
    if (from == -1 || to == -1) return true;
    // The record's template byte serves as the step counter. Start and removal take one tick each
    // and the move lasts until the blend reaches 1; both camera steps return true, so the fleet
    // keeps falling while the camera moves.
    switch (m.template_byte) {
    case rerer_carrier_ending::kCameraStart:
        m.template_byte = rerer_carrier_ending::kCameraMove;
        if (const formats::LevelShape* c = carrier_cuboid(ctx, from))
            scene_request_1(ctx, camera_record(formats::shape_centre(*c)), camera_record(formats::shape_euler(*c)));
        carrier_set_global(ctx, cw::kEndingCamera, 1);
        ctx.game.scene_flag = 1;
        return true;
    case rerer_carrier_ending::kCameraMove:
        if (carrier_f32(ctx, row, cp::kBlend) < 1.0f) {
            ending_camera_move(ctx, row);
        } else {
            m.template_byte = rerer_carrier_ending::kRemove;
            ctx.game.scene_flag = 0;
            scene_request_5(ctx, 3);
        }
        return true;
    case rerer_carrier_ending::kRemove:
        carrier_remove_fleet(ctx, row);
        return false;
    default:
        return true;
    }
}

void carrier_beaten(ServicesContext& ctx, uint64_t row) {
    // Must come first: once the fleet is removed, nothing below may touch the carrier's block or
    // the falling slots.
    if (!carrier_ending(ctx, row)) return;
    const uint16_t ticks = pvar_read_u16(ctx.table, row, cp::kFallTicks);
    if (ticks == 0) {
        for (uint32_t k = 0; k < kRererCarrierAttached; ++k) {
            const uint32_t slot = fs::kSlotWords + 4 * k;
            // A slot that is already filled keeps its row. An attachment without a moby stores -1,
            // which is not zero, so its slot no longer counts as free.
            if (carrier_global(ctx, slot) == 0) carrier_set_global(ctx, slot, std::bit_cast<uint32_t>(attached_row(ctx, row, k)));
            carrier_set_i32(ctx, row, cb::part_moby(k), -1);
        }
        // From the next tick on this makes carrier_restore_place take the carrier's pose from the
        // saved words.
        carrier_set_global(ctx, cw::kCarrierFalling, 1);
        for (uint32_t s = 0; s < fs::kCount; ++s) level_global_slot_random(ctx, row, s);
    }
    // The counter only tells the first fall tick from the others: it stops
    // at its top instead of running over.
    pvar_write_u16(ctx.table, row, cp::kFallTicks, saturating_add(ticks, uint16_t{1}));
    level_global_sync(ctx, row);
}

// ---- End of tick -----------------------------------------------------------------------

void carrier_engine_sound(ServicesContext& ctx, uint64_t row) {
    const uint8_t state = ctx.table[row].state;
    const int32_t voice = carrier_i32(ctx, row, cp::kVoice);
    if (state == cs::kWaiting || state == cs::kTravelling || state == cs::kHolding) {
        // A result of -1 leaves the field unchanged, so the next tick asks again. This runs after
        // the state handler, so the sound starts on the same tick as a successful set-up.
        if (voice == -1) carrier_set_i32(ctx, row, cp::kVoice, push_moby_event(ctx, 0, 4, row));
        return;
    }
    // With no sound service the voice number is kept, so it can still be released on a later tick.
    if (voice < 0 || ctx.sound == nullptr) return;
    const VoiceOwner owner = sound_voice_query(ctx, voice);
    // The voice may meanwhile have passed to another moby, so it is released only while this row
    // still owns it. The number is forgotten either way.
    if (owner.found && owner.owner == row) ctx.sound->release_voice(uint32_t(voice), uint32_t(row));
    carrier_set_i32(ctx, row, cp::kVoice, -1);
}

void carrier_restore_place(ServicesContext& ctx, uint64_t row) {
    // Set-up is left out because it writes the pose itself.
    if (ctx.table[row].state == cs::kSetUp || carrier_global(ctx, cw::kCarrierFalling) == 0) return;
    // The words are copied as raw bits, all four of each vector, so no value is rounded on the
    // way.
    const std::array<uint32_t, 4> p = console_words_read4(ctx.game, cw::kSavedPlace);
    const std::array<uint32_t, 4> r = console_words_read4(ctx.game, cw::kSavedRotation);
    MobyRecord& m = ctx.table[row];
    m.position = {Ps2Float::from_bits(p[0]), Ps2Float::from_bits(p[1]), Ps2Float::from_bits(p[2]),
                  Ps2Float::from_bits(p[3])};
    m.rotation = {Ps2Float::from_bits(r[0]), Ps2Float::from_bits(r[1]), Ps2Float::from_bits(r[2]),
                  Ps2Float::from_bits(r[3])};
}

}  // namespace

// The period must not be zero. The first two bytes swing together around 180 by up to 70, the
// third around 70 by up to 10, and the top byte stays at 0x80. Phase 0 gives 180, 180, 70, that is
// 0x8046B4B4; a quarter period later the values are near 110, 110, 60, and at three quarters near
// 250, 250, 80.
uint32_t rerer_carrier_pulse_colour(int64_t phase, int32_t period) {
    const float s = host::sin_f32(float(phase) / float(period) * 6.2831855f - 3.1415927f);
    const int32_t v = std::min(saturating_add(saturating_cast<int32_t>(s * 70.0f), 180), 255);
    const int32_t blue = saturating_add(saturating_cast<int32_t>(s * 10.0f), 70);
    return uint32_t(uint8_t(v)) | uint32_t(uint8_t(v)) << 8 | uint32_t(uint8_t(blue)) << 16 | 0x80u << 24;
}

void rerer_carrier_pulse(ServicesContext& ctx, uint64_t row) {
    const int32_t period = carrier_scaled(ctx, 170);
    // A scaled period of zero leaves the colours as they are and avoids a remainder by zero below.
    if (period == 0) return;
    const uint64_t length = period < 0 ? uint64_t(-int64_t{period}) : uint64_t(period);
    // The phase comes from the global frame count, so the carrier and its attachments share one
    // colour on each tick and no phase has to be stored.
    const int64_t phase = int64_t(ctx.frame % length);
    const uint32_t colour = rerer_carrier_pulse_colour(phase, period);
    const auto tint = [&](uint64_t r) {
        MobyRecord& m = ctx.table[r];
        // Mobys of this class keep their own colour even when attached.
        if (m.class_id == kRererCarrierUnpulsedClass) return;
        m.colour_override = colour;
        m.flags = uint16_t(m.flags | moby_flag::kColourOverride);
    };
    for (uint32_t k = 0; k < kRererCarrierAttached; ++k) {
        const int32_t r = attached_row(ctx, row, k);
        if (row_valid(ctx, r)) tint(uint64_t(r));
    }
    tint(row);
}

void rerer_carrier_update(ServicesContext& ctx, uint64_t row) {
    // Must come before everything else, since the steps below read and write fields throughout the
    // block.
    pvar_extend(ctx.table, row, kRererCarrierBlock);
    carrier_restore_place(ctx, row);
    switch (ctx.table[row].state) {
    case cs::kSetUp:
        carrier_set_up(ctx, row);
        // A carrier removed during set-up or at the end of the fall gets no tint and starts no
        // sound on its dead row.
        if (moby_state::is_removed(ctx.table[row].state)) return;
        break;
    case cs::kWaiting:
        carrier_wait(ctx, row);
        break;
    case cs::kTravelling:
        carrier_travel(ctx, row);
        break;
    case cs::kHolding:
        carrier_hold(ctx, row);
        break;
    case cs::kBeaten:
        carrier_beaten(ctx, row);
        if (moby_state::is_removed(ctx.table[row].state)) return;
        break;
    // An unknown state does no work of its own, but is still tinted, and the sound step then lets
    // go of a voice it holds.
    default:
        break;
    }
    rerer_carrier_pulse(ctx, row);
    carrier_engine_sound(ctx, row);
}

}  // namespace qz::game
