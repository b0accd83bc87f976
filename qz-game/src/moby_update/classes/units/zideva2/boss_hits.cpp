// The level-18 boss's fall watch, hit step and camera step, and the
// withdrawal of its published health (see boss.hpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vbh = vuduza_boss_hit_pvar;
using host_words::f;
using host_words::h;

// The flinch bit lies outside the hit mask. A hit needs a mask bit to be read at all, and the
// flinch bit as well to start the flinch animation.
constexpr uint32_t kVbhHitMask = 0x330000, kVbhFlinchBit = 0x80000;
constexpr uint64_t kVbhNoHit = 2;
constexpr uint16_t kVbhOwnLobClass = 564, kVbhOwnRingClass = 624, kVbhMineClass = 568;
constexpr uint16_t kVbhWeakSourceClass = 305, kVbhHeavySourceClass = 177;
constexpr uint16_t kVbhFallPadClass = 587;
constexpr uint32_t kVbhDeathFallState = 119, kVbhGrindHurtState = 66, kVbhGrindKind = 15;
constexpr uint8_t kVbhFlinchSequence = 14;
// Health is counted in these units: the stage floors are fractions of it, and the health display
// gets it as its full value.
constexpr float kVbhFullHealth = 350.0f;
constexpr float kVbhTargetRange = 512.0f;
constexpr float kVbhAuraRadius = 5.8f;
constexpr float kVbhCameraRate = 0.0022222225f, kVbhCameraTop = 0.13333334f;
constexpr float kVbhStageReach = 25.0f, kVbhLiftReach = 20.0f, kVbhLandingReach = 15.0f;
// Radians: 10 degrees one way and 20 degrees the other, used as the second rotation word of the
// carrier's two poses.
constexpr float kVbhTiltDown = -0.17453292f, kVbhTiltUp = 0.34906584f;
constexpr uint64_t kVbhCodeWalk = 48;
constexpr uint8_t kVbhSwitchCode = 18;

using VbhVec = std::array<float, 4>;

namespace vbh_state {
// Hub states are the closed range 12 to 19, so the chase state counts as one of them for damage
// and for the countdown watch.
constexpr uint8_t kIntroFight = 2, kCarrierWait = 3, kSceneWait = 7, kHubFirst = 12, kChase = 19, kFinal = 21,
                  kLost = 25, kDefeat = 26;
}  // namespace vbh_state

// Pvars are stored as raw words; these helpers convert them to host floats and signed integers and
// back without changing the bits of an integer. A stored 0xffffffff thus reads as -1, which
// several fields here use for "none".
float vbh_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void vbh_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }
int32_t vbh_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
void vbh_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}
VbhVec vbh_vec(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec vbh_word(const VbhVec& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }

// Durations are written as nominal frame counts and scaled by the game's frame time factor before
// they are stored in a timer.
int32_t vbh_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

uint32_t vbh_global(const GameState& g, uint32_t address) {
    // Uses find and not the index operator, so that reading an absent global gives 0 without
    // creating an entry.
    const auto it = g.console_globals.find(address);
    return it == g.console_globals.end() ? 0u : it->second;
}

bool vbh_hub_state(uint8_t s) { return s >= vbh_state::kHubFirst && s <= vbh_state::kChase; }

// A level field holding a plain row: valid inside the table.
std::optional<uint64_t> vbh_plain_row(const MobyArray& t, int32_t v) {
    // The sign is tested first; a negative value cast to unsigned would otherwise be a huge row
    // number.
    if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(v);
}

// The block word of entry i of a per-stage table at `base`.
uint64_t vbh_entry(uint64_t base, int32_t i) {
    // Entries are 4 bytes wide, so i = 2 gives base + 8. The sum is done signed because the stage
    // index is signed.
    return static_cast<uint64_t>(static_cast<int64_t>(base) + 4 * int64_t{i});
}

// The centre of cuboid n with its fourth word; zero when there is none.
VbhVec vbh_cuboid_centre(const ServicesContext& ctx, uint32_t n) {
    const formats::LevelShape* box = formats::level_shape(ctx.game.shared_level_record->shapes,
                                                          formats::ShapeKind::Cuboid, wrapping_cast<int32_t>(n));
    if (box == nullptr) return {};
    return {formats::shape_float(*box, 48), formats::shape_float(*box, 52), formats::shape_float(*box, 56),
            formats::shape_float(*box, 60)};
}

// The first point of path n; zero for a missing or empty path.
VbhVec vbh_path_start(const ServicesContext& ctx, uint32_t n) {
    const std::vector<PathPoints>& paths = ctx.game.path_table;
    if (n >= paths.size() || paths[n].empty()) return {};
    return vbh_vec(paths[n].front());
}

// Distance in the ground plane only; height plays no part in the camera and arena tests that use
// it.
float vbh_flat_gap(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The display key has the moby's id in its upper 16 bits and the offset of the integer health
// field in its lower ones. A moby without a spawn id uses its row with bit 0x8000 set, so row 3
// becomes 0x8003. Showing and hiding must build the same key, or the withdrawal would name another
// display.
uint32_t vbh_health_key(const MobyArray& t, uint64_t row) {
    const MobyRecord& m = t[row];
    const uint32_t id = m.spawn_id >= 0 ? static_cast<uint32_t>(m.spawn_id) : (wrapping_cast<uint32_t>(row) | 0x8000u);
    return wrapping_add(wrapping_mul(id, 65536u), static_cast<uint32_t>(vbh::kHealthInt));
}

// The health display's descriptor: {10, key, 16, full value, -1 (i16), 6}.
std::array<uint32_t, 5> vbh_descriptor(uint32_t key) {
    // The last word packs two 16-bit values, giving 0x0006ffff: -1 in the low half and 6 in the
    // high half.
    return {10u, key, 16u, static_cast<uint32_t>(kVbhFullHealth), 0xffffu | (6u << 16)};
}

void vbh_show_health(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Logs the current integer health first and the descriptor second, both under one key. It does
    // so on each call, whether or not the display is already up, and then marks the display as
    // shown so that a later withdrawal goes through.
    const uint32_t key = vbh_health_key(t, row);
    EventLogEntry value;
    value.kind = 5;
    value.payload = {key, pvar_read_u32(t, row, vbh::kHealthInt), 0, 0, 0};
    event_log_append(ctx.game.event_log, value);
    EventLogEntry shown;
    shown.kind = 0;
    shown.payload = vbh_descriptor(key);
    event_log_append(ctx.game.event_log, shown);
    vbh_set_i32(t, row, vbh::kHealthShown, 1);
}

// The follow camera's kind-22 command: the two values at 4 and 8 and the
// camera slot at 16 (the body's bytes follow the command's first four).
void vbh_request_pair(ServicesContext& ctx, float a, float b, uint64_t slot) {
    SceneRequest r;
    r.code = 22;
    ScenePayload body;
    // The floats travel as their raw bits, split into bytes with the lowest first.
    const uint32_t wa = f(a).bits, wb = f(b).bits;
    for (size_t i = 0; i < 4; ++i) {
        at(body.bytes, i) = static_cast<uint8_t>(wa >> (8 * i));
        at(body.bytes, 4 + i) = static_cast<uint8_t>(wb >> (8 * i));
    }
    // Offset 12 in the body is offset 16 in the command, because the body starts after the
    // command's first four bytes.
    for (size_t i = 0; i < 8; ++i) at(body.bytes, 12 + i) = static_cast<uint8_t>(slot >> (8 * i));
    r.body = body;
    ctx.game.scene_requests.push_back(r);
}

// ---- Hits ---------------------------------------------------------------------------

struct VbhHit {
    // The record handed to the hit reaction, with its source kind normalised. The other fields
    // keep what the normalising loses: whether the hit counts, which class it came from and its
    // original flag bits.
    DamageRecord copy;
    bool counted = false;
    uint16_t source_class = 0;
    uint32_t flags = 0;
};

// The tick's hit as the boss reads it: kind 2 (no hit) unless the slot names
// an entry of the table aimed at this boss with one of the bits 0x330000;
// the boss's own shots and an unarmed mine do nothing.
VbhHit vbh_read_hit(ServicesContext& ctx, uint64_t row) {
    // Starts from "no hit" and upgrades only when the slot, the target and the flag bits all
    // agree. The table entry itself is left unchanged, since the edits go to a copy.
    MobyArray& t = ctx.table;
    VbhHit hit;
    hit.copy.source_kind = kVbhNoHit;
    const uint8_t slot = t[row].damage_slot;
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    // Slot 255 means no hit is pending. The target test rejects an entry that is aimed at another
    // moby.
    if (slot != 255 && slot < ring.size() && ring[slot].target == row) {
        const DamageRecord& e = ring[slot];
        const uint32_t flags = wrapping_cast<uint32_t>(e.hit_kind);
        if ((flags & kVbhHitMask) == 0) {
            // Releases the slot, as an entry without a mask bit is of no use to the boss; the
            // returned record stays "no hit".
            t[row].damage_slot = 255;
        } else {
            hit.copy = e;
            hit.flags = flags;
            // Kind 0 counts without a look at its source, so source_class stays 0 and no class
            // multiplier applies to it later.
            if (e.source_kind == 0) {
                hit.counted = true;
            } else if (e.source_kind != kVbhNoHit) {
                const bool known = e.source < t.size();
                // A source row outside the table gives class 0. Such a hit still counts, as it
                // matches neither the boss's own shots nor the mine.
                hit.source_class = known ? t[e.source].class_id : uint16_t{0};
                const bool own = hit.source_class == kVbhOwnLobClass || hit.source_class == kVbhOwnRingClass;
                const bool unarmed = known && hit.source_class == kVbhMineClass && t[e.source].template_byte == 0;
                // What remains becomes kind 1, and an ignored source becomes kind 2, so the
                // reaction sees it as no hit.
                hit.copy.source_kind = own || unarmed ? kVbhNoHit : 1;
                hit.counted = !(own || unarmed);
            }
        }
    }
    // Set even when there is no hit, so the reaction is given this boss as the target in either
    // case.
    hit.copy.target = row;
    return hit;
}

// Steps 4 to 7 of the hit step: true when the hit crossed the stage's floor.
bool vbh_take_damage(ServicesContext& ctx, uint64_t row, float floor) {
    // Reads the hit, lets the shared reaction turn it into damage, then applies that damage down
    // to the stage's floor. The reaction and the flash tick run on each call, with or without a
    // hit, so the steps around the damage block must not be moved inside it.
    MobyArray& t = ctx.table;
    const VbhHit hit = vbh_read_hit(ctx, row);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit.copy, vbh::kHitBlock, 0, 4);
    bool crossed = false;
    const uint8_t s = t[row].state;
    // Damage is dropped when the response is 1, and outside the intro fight and the hub states, so
    // the boss loses no health while it waits or travels.
    if (r.response != 1 && (s == vbh_state::kIntroFight || vbh_hub_state(s))) {
        float damage = h(r.damage);
        if (hit.counted && hit.copy.source_kind == 1) {
            // A hit of 10 becomes 6.66 from the first class and 30 from the second.
            if (hit.source_class == kVbhWeakSourceClass) damage = damage * 0.666f;
            else if (hit.source_class == kVbhHeavySourceClass) damage = damage * 3.0f;
        }
        // The full damage goes into one of two sums, chosen by whether the hero is grinding,
        // before health is clamped to the floor. The camera step reads the grinding sum.
        const uint64_t sum = ctx.hero.state_kind == kVbhGrindKind ? vbh::kDamageGrinding : vbh::kDamageOther;
        vbh_set_f32(t, row, sum, vbh_f32(t, row, sum) + damage);
        if (damage != 0.0f) {
            // The flinch is limited to the intro fight, and is not restarted while it is already
            // the target animation.
            if (hit.counted && s == vbh_state::kIntroFight && (hit.flags & kVbhFlinchBit) != 0 &&
                t[row].anim.target_sequence != kVbhFlinchSequence)
                moby_play_anim(ctx, row, kVbhFlinchSequence, 5, 1);
            const float before = vbh_f32(t, row, vbh::kHealth);
            const float after = before - damage;
            // One hit can't take health past the floor. At stage 0 with health 260, a hit of 30
            // gives after = 230, so health is stored as 250 and the crossing is reported.
            vbh_set_f32(t, row, vbh::kHealth, floor > after ? floor : after);
            pvar_write_u8(t, row, vbh::kTimers + 7, 240);
            creature_flash_start(ctx, row, vbh::kTimers);
            // The exact comparison works because the clamp stores the floor itself: a floor of 0
            // leaves exactly 0. Defeat hides the display and leaves crossed false, so no stage
            // advance follows it.
            if (vbh_f32(t, row, vbh::kHealth) == 0.0f) {
                vuduza_boss_hide_health(t, ctx.game, row);
                t[row].state = vbh_state::kDefeat;
                play_anim_if_new_scaled(ctx, row, 0, 20);
                vuduza_boss_stop_loop_sound(ctx, row);
                vbh_set_i32(t, row, vbh::kTimerB, 0);
            } else {
                // "floor <= before" also holds when health already sits on the floor, so a further
                // damaging hit reports the crossing again if the first report led to no advance.
                crossed = after < floor && floor <= before;
            }
        }
    }
    // Released only after the hit has been read and used, so that the same entry isn't applied
    // again on the next step.
    t[row].damage_slot = 255;
    // The integer copy is what the health display publishes, so it is refreshed after the clamp.
    vbh_set_i32(t, row, vbh::kHealthInt, saturating_cast<int32_t>(vbh_f32(t, row, vbh::kHealth)));
    creature_flash_tick(ctx, row, vbh::kTimers);
    return crossed;
}

// ---- Children -----------------------------------------------------------------------

// A valid child reference, or a fresh child of the class (drawn, always
// updated, animation 1 from frame 0); none when no slot was free.
std::optional<uint64_t> vbh_child(ServicesContext& ctx, uint64_t row, uint64_t field, uint16_t class_id) {
    MobyArray& t = ctx.table;
    const uint32_t ref = pvar_read_u32(t, row, field);
    // References hold row + 1, with 0 for none, hence the subtraction here and the addition when a
    // new child is stored.
    if (vuduza_boss_ref_valid(t, ref)) return uint64_t{ref} - 1u;
    const SlotSpawn s = spawn_moby(ctx, class_id);
    // The field is left as it was when no slot is free, so the next step tries the spawn again.
    if (!s.taken) return std::nullopt;
    pvar_write_u32(t, row, field, wrapping_cast<uint32_t>(s.slot + 1));
    t[s.slot].activation_distance = 255;
    t[s.slot].always_active = 1;
    moby_play_anim(ctx, s.slot, 1, 0, 0);
    return s.slot;
}

// The child carried at the joint of `carrier`: the boss's mode and flag
// words (bit 0x100 set), the joint's rotation rows and world position.
void vbh_attach(ServicesContext& ctx, uint64_t row, uint64_t child, uint64_t carrier, uint32_t joint) {
    MobyArray& t = ctx.table;
    // Pose and position are both taken from the carrier, which may be the boss or its first child;
    // the mode and flags come from the boss in either case.
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, carrier, joint, nullptr);
    const HostVec4 p = moby_joint_world(ctx, carrier, joint);
    MobyRecord& c = t[child];
    c.spawn_mark = t[row].spawn_mark;
    c.flags = static_cast<uint16_t>(t[row].flags | 0x100u);
    // Only the first three rows go into the matrix; the position is written separately from the
    // joint's world point.
    for (size_t r = 0; r < 3; ++r) {
        const Ps2Vec& v = pose[r];
        at(c.matrix, 4 * r) = v.x;
        at(c.matrix, 4 * r + 1) = v.y;
        at(c.matrix, 4 * r + 2) = v.z;
        at(c.matrix, 4 * r + 3) = v.w;
    }
    c.position = {f(p[0]), f(p[1]), f(p[2]), f(p[3])};
    // Must follow the position write, because the grid entry is refreshed for the place the child
    // now has.
    moby_refresh_grid(ctx.game, t, ctx.classes, child);
}

void vbh_children(ServicesContext& ctx, uint64_t row) {
    // The first child is placed before the second, since the second hangs on joint 0 of the first
    // and would otherwise follow last step's pose.
    const std::optional<uint64_t> a = vbh_child(ctx, row, vbh::kChildARef, kVuduzaBossChildA);
    if (a) vbh_attach(ctx, row, *a, row, 4);
    const std::optional<uint64_t> b = vbh_child(ctx, row, vbh::kChildBRef, kVuduzaBossChildB);
    if (!b) return;
    const uint32_t ref_a = pvar_read_u32(ctx.table, row, vbh::kChildARef);
    // The reference is read again from the block: without a valid first child, the second one
    // stays where it is.
    if (vuduza_boss_ref_valid(ctx.table, ref_a)) vbh_attach(ctx, row, *b, uint64_t{ref_a} - 1u, 0);
}

// ---- Target and countdown -----------------------------------------------------------

void vbh_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A negative region means no region limit, and the search then gets flag 0 instead of 1.
    const int32_t region = vbh_i32(t, row, vbh::kTargetRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, row, kVbhTargetRange, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, row, vbh::kTargetInfo, pick.position);
    pvar_write_vec4(t, row, vbh::kTargetInfo + 16, pick.rotation);
    pvar_write_vec4(t, row, vbh::kTargetInfo + 32, pick.aim_point_alt);
    pvar_write_vec4(t, row, vbh::kTargetInfo + 48, pick.aim_point);
    uint32_t ref = pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u;
    pvar_write_u32(t, row, vbh::kTargetKind, pick.mode);
    // With nothing found, the hero becomes the target if one exists. The stored kind and the four
    // vectors still come from the search.
    if (ref == 0 && ctx.hero_found) ref = wrapping_cast<uint32_t>(ctx.hero_slot + 1);
    pvar_write_u32(t, row, vbh::kTargetRef, ref);
}

void vbh_countdown_watch(ServicesContext& ctx, uint64_t row) {
    namespace vc = vuduza_countdown_pad_pvar;
    // Follows the countdown pad while the boss is in a hub state. An expired countdown leads to
    // the lost state by way of the scene wait; a stopped one starts the chase.
    MobyArray& t = ctx.table;
    if (!vbh_hub_state(t[row].state)) return;
    const std::optional<uint64_t> m = vbh_plain_row(t, vbh_i32(t, row, vbh::kCountdownIndex));
    if (!m) return;
    if (t[*m].state == vuduza_countdown_pad_state::kCountdown) {
        // A block too short for the frames left counts as time still left.
        const bool out = t[*m].pvars.size() >= vc::kBlock && pvar_read_u32(t, *m, vc::kTicks) == 0;
        if (!out) return;
        t[row].state = vbh_state::kSceneWait;
        vuduza_boss_hold(t, row);
        level_request_0(ctx, 7, 0);
        // The lost state isn't entered directly: it is stored as the state to resume, while the
        // boss itself goes to the scene wait.
        pvar_write_u32(t, row, vbh::kResumeState, vbh_state::kLost);
    } else if (t[*m].state == vuduza_countdown_pad_state::kStopped) {
        // Moving the pad out of "stopped" makes this branch run once; otherwise each step would
        // restart the chase timers and spawn another aura.
        t[*m].state = vuduza_countdown_pad_state::kLowered;
        t[row].state = vbh_state::kChase;
        play_anim_if_new_scaled(ctx, row, 1, 20);
        vbh_set_i32(t, row, vbh::kTimerB, vbh_frames(ctx, 600));
        pvar_write_u32(t, row, vbh::kCloseViewDone, 0);
        vbh_set_i32(t, row, vbh::kTimerA, vbh_frames(ctx, 20));
        const std::optional<uint64_t> aura =
            vuduza_boss_spawn_aura(ctx, kVbhAuraRadius, row, pvar_read_vec4(t, row, vbh::kBasePos));
        // Stored as 0 when no aura could be spawned, in line with the other row + 1 references.
        pvar_write_u32(t, row, vbh::kAuraRef, aura ? wrapping_cast<uint32_t>(*aura + 1) : 0u);
    }
}

// ---- Stages -------------------------------------------------------------------------

void vbh_reset_fight(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Must come before the advance that follows in the hit step, which then reads stage 0 and lays
    // out stage 1.
    vbh_set_i32(t, row, vbh::kStage, 0);
    for (uint64_t k = 0; k < 4; ++k)
        if (const std::optional<uint64_t> rail = vbh_plain_row(t, vbh_i32(t, row, vbh::kRailRefs + 4 * k)))
            grind_path_reset(ctx, *rail);
    // Cleared so that one request causes one reset.
    ctx.game.console_globals[kVuduzaFightResetGlobal] = 0;
}

void vbh_final_part(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].state = vbh_state::kFinal;
    vuduza_boss_stop_loop_sound(ctx, row);
    play_anim_if_new_scaled(ctx, row, 0, 20);
    const VbhVec base = vbh_vec(pvar_read_vec4(t, row, vbh::kBasePos));
    const VuduzaPoint hero{h(ctx.hero.position.x), h(ctx.hero.position.y), h(ctx.hero.position.z), 0.0f};
    const std::optional<uint64_t> pylon =
        vuduza_boss_far_pylon(ctx, base, hero, vbh_i32(t, row, vbh::kPylonGroup));
    pvar_write_u32(t, row, vbh::kPylonRef, pylon ? wrapping_cast<uint32_t>(*pylon + 1) : 0u);
    // Both damage sums start again from zero for the final part.
    vbh_set_f32(t, row, vbh::kDamageOther, 0.0f);
    vbh_set_f32(t, row, vbh::kDamageGrinding, 0.0f);
}

// u scaled to `length`; zero when u is zero.
std::array<float, 2> vbh_scaled(float x, float y, float length) {
    // The zero test avoids a division by zero when the two points share the same x and y.
    const float d = host::sqrt_f32(x * x + y * y);
    if (d == 0.0f) return {0.0f, 0.0f};
    return {x / d * length, y / d * length};
}

// The next stage: its path, group and start laid out, the carrier launched
// from the last arena to the landing point.
void vbh_next_stage(ServicesContext& ctx, uint64_t row, int32_t s) {
    // State and stage fields are written first, then the geometry is worked out from the tables.
    // Paths and groups are indexed by the new stage, but the cuboid by the old one, because the
    // carrier leaves from the arena just fought in.
    MobyArray& t = ctx.table;
    t[row].state = vbh_state::kCarrierWait;
    const int32_t next = wrapping_add(s, 1);
    vbh_set_i32(t, row, vbh::kStage, next);
    const uint32_t path = pvar_read_u32(t, row, vbh_entry(vbh::kStagePaths, next));
    pvar_write_u32(t, row, vbh::kPathIndex, path);
    pvar_write_u32(t, row, vbh::kPathPoint, 1);
    pvar_write_u32(t, row, vbh::kCurrentGroup, pvar_read_u32(t, row, vbh_entry(vbh::kStageGroups, next)));
    vbh_set_f32(t, row, vbh::kMoveSpeed, 0.0f);

    const VbhVec p = vbh_path_start(ctx, path);
    const VbhVec c = vbh_cuboid_centre(ctx, pvar_read_u32(t, row, vbh_entry(vbh::kStageCuboids, s)));
    // The start lies 25 units from the old arena's centre towards the new path. With the centre at
    // (0, 0) and the path start at (30, 40), the offset is (15, 20).
    const std::array<float, 2> u = vbh_scaled(p[0] - c[0], p[1] - c[1], kVbhStageReach);
    const VbhVec start{c[0] + u[0], c[1] + u[1], c[2], c[3] + (p[3] - c[3])};
    pvar_write_vec4(t, row, vbh::kStageStartPos, vbh_word(start));
    // The yaw points from the start back to the centre. The lift point is 20 units along it and 3
    // higher, which in the same example is (3, 4).
    const float yaw = host::angle_of(c[1] - start[1], c[0] - start[0]);
    pvar_write_vec4(t, row, vbh::kStageStartRot, vbh_word({0.0f, 0.0f, yaw, 0.0f}));
    const VbhVec lift{start[0] + kVbhLiftReach * host::cos_f32(yaw), start[1] + kVbhLiftReach * host::sin_f32(yaw),
                      start[2] + 3.0f, start[3] + 0.0f};

    // For a stage of 0 or more this is the old stage's index again; the max keeps a negative value
    // off the tables.
    const int32_t k = std::max(0, next - 1);
    VbhVec q = vbh_cuboid_centre(ctx, pvar_read_u32(t, row, vbh_entry(vbh::kLandingCuboids, k)));
    // The probe starts 20 units above the cuboid's centre, and the height it finds replaces the
    // centre's own.
    const GroundBelow ground = probe_ground_below(ctx, vbh_word({q[0], q[1], q[2] + 20.0f, q[3]}), 0.5f, 0);
    q[2] = ground.height;
    const VbhVec b = vbh_cuboid_centre(ctx, pvar_read_u32(t, row, vbh_entry(vbh::kStageCuboids, k)));
    const std::array<float, 2> away = vbh_scaled(q[0] - b[0], q[1] - b[1], kVbhLandingReach);
    // Continues the line from the old arena through the landing cuboid by 15 units, and rises 15
    // above the ground found there.
    const VbhVec landing{q[0] + away[0], q[1] + away[1], q[2] + kVbhLandingReach, q[3] + (b[3] - q[3])};
    // Replaces the fourth word with a yaw. It has to come after the landing point, which still
    // uses the old fourth word.
    q[3] = host::angle_of(q[1] - landing[1], q[0] - landing[0]);
    const VbhVec r1{0.0f, kVbhTiltDown, host::angle_of(start[1] - lift[1], start[0] - lift[0]), 0.0f};
    const VbhVec r2{0.0f, kVbhTiltUp, host::angle_of(p[1] - landing[1], p[0] - landing[0]), 0.0f};

    const uint32_t carrier = pvar_read_u32(t, row, vbh::kCarrierRef);
    // Without a valid carrier nothing is launched, though the new state and stage fields are
    // already in place.
    if (!vuduza_boss_ref_valid(t, carrier)) return;
    moby_launch_setup(ctx, uint64_t{carrier} - 1u,
                      {vbh_word(lift), vbh_word(landing), vbh_word(r1), vbh_word(r2), vbh_word(q)}, 180, 60, 0);
}

void vbh_advance(ServicesContext& ctx, uint64_t row) {
    const int32_t s = vbh_i32(ctx.table, row, vbh::kStage);
    // Stages 0 and 1 move on to the next stage; from stage 2 the final part begins instead.
    if (s >= 2) vbh_final_part(ctx, row);
    else vbh_next_stage(ctx, row, s);
}

// ---- Camera -------------------------------------------------------------------------

// States 0, 1, 10, 11 and 27: the first code-18 camera among the first 48
// switched to, the health withdrawn, and past state 1 the close distance and
// eye height asked for once the hero has stood on a class-587 moby or the
// pylon scene has run.
void vbh_switch_camera(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const auto& lists = ctx.game.unit_maps.lists;
    const auto it = lists.find(kLevelCameraKinds);
    if (it == lists.end() || it->second.empty()) return;
    const std::vector<uint8_t>& codes = it->second.front();
    const HeroRecord& hero = ctx.hero;
    // The ground contact is noted inside the walk, before the code is tested, so it is recorded
    // even when no code-18 camera follows. The flag is set here and not cleared.
    for (uint64_t i = 0; i < codes.size() && i < kVbhCodeWalk; ++i) {
        if (pvar_read_u32(t, row, vbh::kContact587Seen) == 0 && hero.ground_hit_kind == 1 &&
            hero.ground_hit_moby < t.size() && t[hero.ground_hit_moby].class_id == kVbhFallPadClass)
            pvar_write_u32(t, row, vbh::kContact587Seen, 1);
        if (codes[i] != kVbhSwitchCode) continue;
        push_camera_trigger(ctx, i);
        vuduza_boss_hide_health(t, ctx.game, row);
        const bool seen = pvar_read_u32(t, row, vbh::kContact587Seen) != 0 ||
                          vbh_global(ctx.game, kVuduzaPylonSceneGlobal) != 0;
        // Of the states that reach this function, the test leaves out 0 and 1, so the two requests
        // are made in 10, 11 and 27.
        if (t[row].state > 1 && seen) {
            scene_request_10(ctx, f(10.0f), f(0.003f), 0);
            scene_request_11(ctx, f(5.0f), f(0.003f));
        }
        return;
    }
}

}  // namespace

float vuduza_boss_health_floor(int32_t stage) {
    // Stage 0 gives 5/7 of full health, 250; stage 1 gives 200 and stage 2 gives 150.
    return ((7.0f - static_cast<float>(stage)) + -2.0f) / 7.0f * kVbhFullHealth;
}

uint8_t vuduza_boss_distance_code(float d) {
    // Four steps per unit, less one: a distance of 10 gives 39, and from 64 units on the code
    // stays at 255. Widening to 64 bits lets the subtraction go below zero before the clamp.
    const int64_t n = int64_t{saturating_cast<int32_t>(d * 8.0f * 0.5f)} - 1;
    return static_cast<uint8_t>(std::clamp<int64_t>(n, 0, 255));
}

std::array<float, 2> vuduza_boss_camera_targets(float d) {
    // Distances are limited to 6 to 16 and mapped to 0 to 1. A distance of 6 gives {16, 5}, 11
    // gives {12.5, 4} and 16 gives {9, 3}, so the values shrink as the hero moves away.
    const float near = (std::fmin(16.0f, std::fmax(6.0f, d)) - 6.0f) / 10.0f;
    return {16.0f - 7.0f * near, 5.0f - 2.0f * near};
}

void vuduza_boss_hide_health(MobyArray& table, GameState& game, uint64_t row) {
    // -1 marks a display already withdrawn, so repeated calls log the withdrawal once until it is
    // shown again.
    if (vbh_i32(table, row, vbh::kHealthShown) == -1) return;
    EventLogEntry gone;
    gone.kind = 2;
    gone.payload = vbh_descriptor(vbh_health_key(table, row));
    event_log_append(game.event_log, gone);
    vbh_set_i32(table, row, vbh::kHealthShown, -1);
}

void vuduza_boss_fall_watch(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Once a fall is noted, later calls return here, so it adds to the count at most once while
    // the flag stays set.
    if (pvar_read_u32(t, row, vbh::kFallNoted) != 0) return;
    const HeroRecord& hero = ctx.hero;
    // The contact moby stays remembered while the hero has no contact.
    if (hero.ground_hit_kind != 0)
        pvar_write_u32(t, row, vbh::kHeroContactRef, wrapping_cast<uint32_t>(hero.ground_hit_moby + 1));
    if (hero.state != kVbhDeathFallState) return;
    pvar_write_u32(t, row, vbh::kFallNoted, 1);
    // A reference of 0 wraps to the largest 64-bit value and fails the table size test below.
    const uint64_t on = uint64_t{pvar_read_u32(t, row, vbh::kHeroContactRef)} - 1u;
    if (on < t.size() && t[on].class_id == kVbhFallPadClass) {
        // The index operator creates the count at 0 on the first fall.
        uint32_t& falls = ctx.game.console_globals[kVuduzaFallCountGlobal];
        falls = wrapping_add(falls, 1u);
    }
}

void vuduza_boss_hit_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Written back from the class template on each step, before the child poses are taken.
    t[row].scale = f(ctx.classes.template_scale(t[row].class_id));
    {
        const Ps2Vec& p = t[row].position;
        const Ps2Vec& hp = ctx.hero.position;
        const float dx = h(p.x) - h(hp.x), dy = h(p.y) - h(hp.y), dz = h(p.z) - h(hp.z);
        pvar_write_u8(t, row, vbh::kDistanceCode, vuduza_boss_distance_code(host::sqrt_f32(dx * dx + dy * dy + dz * dz)));
    }
    // The floor is taken from the stage as it stands before this step's damage; a crossing may
    // raise the stage further down.
    const float floor = vuduza_boss_health_floor(vbh_i32(t, row, vbh::kStage));
    const bool ended = vbh_take_damage(ctx, row, floor);
    vbh_children(ctx, row);
    vbh_target(ctx, row);
    // This may change the state by itself, but an advance later in the same step writes its own
    // state over it.
    vbh_countdown_watch(ctx, row);

    const bool reset = vbh_global(ctx.game, kVuduzaFightResetGlobal) != 0;
    const bool alive = ctx.hero.health != 0;
    // With the hero at zero health nothing advances. A pending reset stays in its global for a
    // later step, and health held at the floor lets a later hit report the crossing again.
    if (!alive) return;
    if (!ended && !reset) return;
    // The reset goes first, so that the advance starts from stage 0 and not from the stage the
    // fight had reached.
    if (reset) vbh_reset_fight(ctx, row);
    vbh_advance(ctx, row);
}

void vuduza_boss_camera_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Counts down to 0 and stays there; the guard keeps the unsigned value from wrapping.
    const uint32_t v = pvar_read_u32(t, row, vbh::kCloseViewTimer);
    pvar_write_u32(t, row, vbh::kCloseViewTimer, v >= 2 ? v - 1 : 0u);

    const HeroRecord& hero = ctx.hero;
    const VbhVec base = vbh_vec(pvar_read_vec4(t, row, vbh::kBasePos));
    // The default pair follows the hero's flat distance to the boss's base point. Some states
    // below replace it, and the others keep it.
    std::array<float, 2> target =
        vuduza_boss_camera_targets(vbh_flat_gap(h(hero.position.x), h(hero.position.y), base[0], base[1]));
    const uint8_t s = t[row].state;
    switch (s) {
        case 0:
        case 1:
        case 10:
        case 11:
        case 27: vbh_switch_camera(ctx, row); break;
        case 6:
        case 9: target = {10.0f, 5.0f}; break;
        case vbh_state::kChase: {
            const bool grinding = hero.state_kind == kVbhGrindKind || hero.state == kVbhGrindHurtState;
            // The close view needs all of these: a grinding hero, the view not yet done, at most
            // 25 grinding damage and the timer run out.
            if (grinding && pvar_read_u32(t, row, vbh::kCloseViewDone) == 0 &&
                vbh_f32(t, row, vbh::kDamageGrinding) <= 25.0f && pvar_read_u32(t, row, vbh::kCloseViewTimer) == 0) {
                target = {10.0f, 1.0f};
            } else {
                const VbhVec arena = vbh_cuboid_centre(ctx, pvar_read_u32(t, row, vbh::kArenaCuboid));
                // Otherwise a hero within 28 units of the arena's centre gets a fixed pair, and
                // one further out keeps the default.
                if (vbh_flat_gap(h(hero.position.x), h(hero.position.y), arena[0], arena[1]) < 28.0f)
                    target = {14.0f, 4.0f};
            }
            break;
        }
        default:
            // States without a case of their own publish the health display on each step while
            // health is above zero.
            if (vbh_f32(t, row, vbh::kHealth) > 0.0f) vbh_show_health(ctx, row);
            break;
    }

    const int32_t slot = vbh_i32(t, row, vbh::kCameraSlot);
    // The timer and the per-state work above are already done by this point; a negative slot skips
    // just the camera pair.
    if (slot < 0) return;
    std::vector<std::array<float, 2>>& pairs = ctx.game.camera_pairs;
    const bool inside = static_cast<uint64_t>(slot) < pairs.size();
    // A slot past the end of the list starts from {0, 0} and its result isn't stored back, though
    // the request is still sent.
    std::array<float, 2> pair = inside ? pairs[static_cast<size_t>(slot)] : std::array<float, 2>{0.0f, 0.0f};
    float speed_a = vbh_f32(t, row, vbh::kCameraSpeedA), speed_b = vbh_f32(t, row, vbh::kCameraSpeedB);
    // The two values are eased towards their targets with separate speeds, which are kept in the
    // boss's block so that the motion carries on from step to step.
    seek_with_braking(target[0], kVbhCameraRate, kVbhCameraRate, kVbhCameraTop, pair[0], speed_a);
    seek_with_braking(target[1], kVbhCameraRate, kVbhCameraRate, kVbhCameraTop, pair[1], speed_b);
    vbh_set_f32(t, row, vbh::kCameraSpeedA, speed_a);
    vbh_set_f32(t, row, vbh::kCameraSpeedB, speed_b);
    if (inside) pairs[static_cast<size_t>(slot)] = pair;
    // Sent after the pair is stored, so the request and the list hold the same values for this
    // step.
    vbh_request_pair(ctx, pair[0], pair[1], static_cast<uint64_t>(slot));
}

// These three members only forward to the free functions above, which hold the behaviour.
void VuduzaBossBuiltSteps::fall_watch(ServicesContext& ctx, uint64_t row) { vuduza_boss_fall_watch(ctx, row); }
void VuduzaBossBuiltSteps::hit_step(ServicesContext& ctx, uint64_t row) { vuduza_boss_hit_step(ctx, row); }
void VuduzaBossBuiltSteps::camera_step(ServicesContext& ctx, uint64_t row) { vuduza_boss_camera_step(ctx, row); }

}  // namespace qz::game
