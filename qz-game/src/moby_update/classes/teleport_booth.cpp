/*
 * Drives a booth through opening, beaming, transfer and closing, with its progress held in the
 * private block and its state in the moby record. Each update first handles activation and the
 * enable gate, then runs one state's step. A used booth opens its doors, lowers its beam to 0 and
 * hands over to the partner by writing the partner's state, doors and beam directly; the partner's
 * own updates then raise the beam and shut the doors. The steps move on when a value reaches its
 * goal, so the doors and the beam depend on landing on their end values.
 */
#include "qz-game/src/moby_update/classes/teleport_booth.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/moby_rotation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"

namespace qz::game {

namespace {


constexpr uint16_t kBoothHidden = 0x01;
// Contains the kBoothHidden bit, so setting or clearing this mask acts on that bit too.
constexpr uint16_t kBoothHiddenAll = 0x41;
constexpr uint8_t kBoothNoGroup = 255;
constexpr int32_t kBoothMessageSlot = 4;
constexpr uint32_t kBoothInteractPressed = 0x10;
constexpr uint32_t kBoothBodyGiant = 2;
constexpr uint32_t kBoothBeamUnitLevel = 1;
constexpr uint32_t kBoothBeamUnitAddress = 0x3094f0;
constexpr float kBoothDimBelow = 0.65f;
constexpr float kBoothOverrideBelow = 1.15f;
constexpr float kBoothRaise = 0.2f;

// The levels that share a table start at different indices in it; teleporter_help_text adds the
// start to the booth's variant.
constexpr std::array<int32_t, 12> kBoothTextsA = {13002, 13003, 1036, 1035, 7001, 7002,
                                                  17006, 17007, 17008, 17005, 17003, 0};
constexpr std::array<int32_t, 12> kBoothTextsB = {8015, 8013, 12010, 12011, 21487, 21488, 18004, 18003, 0, 2, 0, 1};

int32_t booth_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    // The word is taken as signed, so a stored 0xffffffff reads as the -1 that marks an absent
    // partner, cuboid, group or voice.
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
float booth_f32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return pvar_read_word(t, slot, offset).to_host();
}
void booth_put_f32(MobyArray& t, uint64_t slot, uint64_t offset, float value) {
    pvar_write_f32(t, slot, offset, Ps2Float::from_host(value));
}

// The linked mobys (words 20, 24, 28: row + 1) shown or hidden.
void booth_show_linked(ServicesContext& ctx, uint64_t slot, bool shown) {
    for (uint64_t k = 0; k < 3; ++k) {
        // A link of 5 means row 4; zero, negative and past-the-table links are passed over, so a
        // booth may have fewer than three.
        const int32_t link = booth_i32(ctx.table, slot, booth_pvar::kLinked + 4 * k);
        if (link <= 0) continue;
        const uint64_t row = static_cast<uint64_t>(link) - 1;
        if (row >= ctx.table.size()) continue;
        MobyRecord& m = ctx.table[row];
        if (shown) {
            m.flags = static_cast<uint16_t>(m.flags & ~kBoothHidden);
            m.always_active = 1;
        } else {
            m.flags = static_cast<uint16_t>(m.flags | kBoothHidden);
            m.always_active = 0;
        }
    }
}

// Two records count: a non-zero entry under the spawn id alone, or the pair of current level and
// spawn id. Either one is enough.
bool booth_activated(const ServicesContext& ctx, const MobyRecord& m) {
    const BoothWords& b = ctx.game.booths;
    const auto hit = b.activated_ids.find(m.spawn_id);
    if (hit != b.activated_ids.end() && hit->second != 0) return true;
    return b.activated_on_level.contains({wrapping_cast<int32_t>(ctx.game.current_level), m.spawn_id});
}

// The booth's group to state 1, or the booth itself without a group.
void booth_group_on(ServicesContext& ctx, uint64_t slot) {
    const uint8_t group = ctx.table[slot].group;
    if (group == kBoothNoGroup)
        ctx.table[slot].state = booth_state::kIdle;
    else
        group_set_state(ctx, group, booth_state::kIdle);
}

void booth_activate(ServicesContext& ctx, uint64_t slot) {
    const int16_t id = ctx.table[slot].spawn_id;
    // A negative spawn id is switched on but leaves no record.
    if (id >= 0) {
        ctx.game.booths.activated_ids[id] = 1;
        ctx.game.booths.activated_on_level.insert({wrapping_cast<int32_t>(ctx.game.current_level), id});
    }
    booth_group_on(ctx, slot);
    MobyRecord& m = ctx.table[slot];
    m.flags = static_cast<uint16_t>(m.flags & ~kBoothHidden);
    m.always_active = 1;
    m.kept_in_grid = class_grid_byte(ctx, m.class_id);
    booth_show_linked(ctx, slot, true);
    // Catches a booth that the group call left inactive, so activation does not depend on the
    // group reaching this slot.
    if (ctx.table[slot].state == booth_state::kInactive) ctx.table[slot].state = booth_state::kIdle;
}

// The beam's drawing, run by the deferred calls after the updates.
void booth_queue_beam(ServicesContext& ctx, uint64_t slot) {
    const std::optional<uint16_t> unit = unit_record_at(kBoothBeamUnitLevel, kBoothBeamUnitAddress);
    if (!unit) return;
    // The unit goes in the upper 16 bits and the call kind in the lower: unit 3 gives 0x00030000
    // with the kind or-ed in. Without a unit record nothing is queued.
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*unit} << 16 | deferred_kind::kBatches, slot));
}

// The beam one step nearer the goal; below 1.15 (outside the arrival states)
// the hero override pair is set, the hero dimmed below 0.65.
void booth_beam_step(ServicesContext& ctx, uint64_t slot, float goal) {
    booth_queue_beam(ctx, slot);
    // Falling from 1.95 to 0 takes 30 steps: 29 full ones leave about 0.017 and the last lands on
    // 0. The hero is dimmed from the 20th step, when the beam is near 0.617.
    const float beam = teleporter_beam_toward(booth_f32(ctx.table, slot, booth_pvar::kBeam), goal);
    booth_put_f32(ctx.table, slot, booth_pvar::kBeam, beam);
    const uint8_t state = ctx.table[slot].state;
    // State 4 is not exempt, so a hero who has just arrived stays dimmed until the partner's
    // rising beam reaches 0.65. State 8 raises its beam without touching him.
    if (beam < kBoothOverrideBelow && state != booth_state::kArrivalOpen && state != booth_state::kClosing) {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.camera_flag = 1;
        s.camera_flag_value = beam < kBoothDimBelow ? 1 : 0;
    }
}

void booth_seek(ServicesContext& ctx, uint64_t slot, float goal, uint64_t value, uint64_t speed) {
    pvar_seek_value(ctx, slot, goal, value, speed);
}

// State 1: the hero at this booth presses the interaction input.
void booth_idle(ServicesContext& ctx, uint64_t slot) {
    const int32_t group = booth_i32(ctx.table, slot, booth_pvar::kLevelGroup);
    // A booth with a level group stays unusable until level_request_pending reports true for that
    // group.
    if (group != -1 && !level_request_pending(ctx, wrapping_cast<uint32_t>(group))) return;
    if (booth_i32(ctx.table, slot, booth_pvar::kPartner) == -1) return;
    if (hero_body_override(ctx) == kBoothBodyGiant) return;
    const HeroRecord& hero = ctx.hero;
    // The hero's target must be this very row; the tag is checked as well, since the row alone
    // does not identify the booth.
    if (hero.interaction_target.tag != 1 || hero.interaction_target.row != slot) return;
    if (hero.interaction_busy != 0) return;
    // Shown before the button is tested, so the text is up on each update in which the hero could
    // enter.
    teleporter_prompt(ctx.table, ctx.game, slot);
    if ((ctx.game.pad_bits & kBoothInteractPressed) == 0) return;

    push_moby_event(ctx, 0, 0, slot);
    ctx.table[slot].state = booth_state::kWalkIn;
    pvar_write_u32(ctx.table, slot, booth_pvar::kEntering, 0xffffffffu);
    // Both speeds are cleared so that the opening seeks do not start with what an earlier door
    // movement left in them.
    booth_put_f32(ctx.table, slot, booth_pvar::kSpeedA, 0.0f);
    booth_put_f32(ctx.table, slot, booth_pvar::kSpeedB, 0.0f);
    const MobyRecord& m = ctx.table[slot];
    // The walk ends at the booth's own position and z rotation; booth_walk_in then watches the
    // hero's state to learn how it went.
    hero_snapshot_add_override(hero_snapshot_refresh(ctx),
                               walk_to_point_override({{m.position.x, m.position.y, m.position.z}, m.rotation.z, 0}));
    const Ps2Vec centre = ctx.table[slot].position;
    collision_query_objects_ctx(ctx, Ps2Float::from_host(1.5f), Ps2Float::from_host(20.0f), 1.0f, slot, centre,
                                0x10000, 0, 1, 0);
}

// State 2: both doors open, then the hero's walk decides.
void booth_walk_in(ServicesContext& ctx, uint64_t slot) {
    // One seek per update: door B does not start until door A has reached 1, and the hero is not
    // looked at until both have.
    if (booth_f32(ctx.table, slot, booth_pvar::kDoorA) < 1.0f) return booth_seek(ctx, slot, 1.0f, booth_pvar::kDoorA, booth_pvar::kSpeedA);
    if (booth_f32(ctx.table, slot, booth_pvar::kDoorB) < 1.0f) return booth_seek(ctx, slot, 1.0f, booth_pvar::kDoorB, booth_pvar::kSpeedB);
    // Mode word 4 holds the booth here with its doors open, whatever the hero does.
    if (ctx.game.booths.mode_word == 4) return;
    const uint32_t hero_state = ctx.hero.state;
    // State 103 starts the beam from full. States 101 and 102 keep the booth waiting. Anything
    // outside 101 to 103 drops the transfer, and kBeamIn shuts the doors again.
    if (hero_state == 103) {
        booth_put_f32(ctx.table, slot, booth_pvar::kBeam, kBoothBeamFull);
        ctx.table[slot].state = booth_state::kBeamOut;
    } else if (hero_state < 101 || hero_state > 103) {
        ctx.table[slot].state = booth_state::kBeamIn;
    }
}

// States 4 and 8: the beam rises to full, then the doors close.
void booth_beam_in(ServicesContext& ctx, uint64_t slot) {
    if (booth_f32(ctx.table, slot, booth_pvar::kBeam) < kBoothBeamFull) return booth_beam_step(ctx, slot, kBoothBeamFull);
    // The doors close in the reverse order of opening, B and then A. The speed words go with the
    // order and not with the door: kSpeedA serves the first seek of a pair and kSpeedB the second.
    if (booth_f32(ctx.table, slot, booth_pvar::kDoorB) > 0.0f) return booth_seek(ctx, slot, 0.0f, booth_pvar::kDoorB, booth_pvar::kSpeedA);
    if (booth_f32(ctx.table, slot, booth_pvar::kDoorA) <= 0.0f) {
        ctx.table[slot].state = booth_state::kIdle;
        return;
    }
    booth_seek(ctx, slot, 0.0f, booth_pvar::kDoorA, booth_pvar::kSpeedB);
}

}  // namespace

std::optional<int32_t> teleporter_help_text(uint32_t level, uint32_t variant) {
    const std::array<int32_t, 12>* table = nullptr;
    // Held in 64 bits, so adding the level's start to a large 32-bit variant cannot wrap round to
    // a valid index.
    uint64_t index = variant;
    switch (level) {
        case 1:
        case 7:
        case 13: table = &kBoothTextsA; break;
        case 8: table = &kBoothTextsB; break;
        case 12: table = &kBoothTextsB, index += 2; break;
        case 16: table = &kBoothTextsB, index += 4; break;
        case 17: table = &kBoothTextsA, index += 6; break;
        case 18: table = &kBoothTextsB, index += 6; break;
        default: return std::nullopt;
    }
    // The test is on the sum: level 17 with variant 0 reads entry 6 (17006), with variant 5 entry
    // 11, and with variant 6 it has no text.
    if (index >= table->size()) return std::nullopt;
    return at(*table, index);
}

float teleporter_beam_toward(float level, float goal) {
    const float gap = goal - level;
    // Snapping to the goal prevents an overshoot and makes the result exactly equal to it, which
    // the kBeamOut test against 0.0 needs.
    if (std::abs(gap) <= kBoothBeamStep) return goal;
    return gap > 0.0f ? level + kBoothBeamStep : level - kBoothBeamStep;
}

void teleporter_prompt(const MobyArray& table, GameState& game, uint64_t slot) {
    const uint32_t variant = pvar_read_u32(table, slot, booth_pvar::kVariant);
    // Without a text for the level and variant, the message slot is left as it was.
    if (const std::optional<int32_t> text = teleporter_help_text(game.current_level, variant))
        show_message_text(game, kBoothMessageSlot, *text);
}

void teleporter_transfer(ServicesContext& ctx, uint64_t slot) {
    // The partner is stored as a plain row, unlike the linked mobys, which are stored as row + 1.
    // Row 0 is therefore a valid partner.
    const int32_t partner = booth_i32(ctx.table, slot, booth_pvar::kPartner);
    if (partner < 0 || static_cast<uint64_t>(partner) >= ctx.table.size()) return;
    const uint64_t p = static_cast<uint64_t>(partner);
    if (ctx.table[p].pvars.size() < booth_pvar::kSize) return;

    const MobyRecord& to = ctx.table[p];
    // The hero is set down 0.2 above the partner's position, with the partner's rotation.
    const std::array<Ps2Float, 3> point{to.position.x, to.position.y,
                                        Ps2Float::from_host(to.position.z.to_host() + kBoothRaise)};
    hero_snapshot_place(ctx, point, to.rotation, 0, false);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    // The same pair that booth_beam_step sets below 0.65, so the dimming carries on across the
    // move.
    s.camera_flag = 1;
    s.camera_flag_value = 1;
    if (ctx.sound != nullptr) {
        for (uint64_t k = 0; k < 2; ++k) {
            const int32_t voice = booth_i32(ctx.table, slot, booth_pvar::kVoices + 4 * k);
            if (voice != -1) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), narrow<uint32_t>(slot));
        }
    }

    // The partner joins the sequence midway, with its doors fully open and its beam at 0, as if it
    // had done the opening itself. Its next steps raise the beam and close the doors behind the
    // hero.
    ctx.table[p].state = booth_state::kBeamIn;
    for (uint64_t offset : {booth_pvar::kBeam, booth_pvar::kSpeedA, booth_pvar::kSpeedB}) booth_put_f32(ctx.table, p, offset, 0.0f);
    booth_put_f32(ctx.table, p, booth_pvar::kDoorA, 1.0f);
    booth_put_f32(ctx.table, p, booth_pvar::kDoorB, 1.0f);
    push_moby_event(ctx, 1, 0, p);

    // This booth skips the closing steps: its doors go to 0 at once and its beam back to full,
    // ready for the next use.
    ctx.table[slot].state = booth_state::kIdle;
    for (uint64_t offset : {booth_pvar::kDoorA, booth_pvar::kDoorB, booth_pvar::kSpeedA, booth_pvar::kSpeedB}) booth_put_f32(ctx.table, slot, offset, 0.0f);
    booth_put_f32(ctx.table, slot, booth_pvar::kBeam, kBoothBeamFull);
    moby_apply_pvar_rotation(ctx, slot);
}

void teleporter_update(ServicesContext& ctx, uint64_t slot) {
    if (ctx.table[slot].pvars.size() < booth_pvar::kSize) return;
    bool activated = booth_activated(ctx, ctx.table[slot]);
    const int32_t cuboid = booth_i32(ctx.table, slot, booth_pvar::kCuboid);
    // A booth in its first run is left out, as kInitial reads the remembered activation itself.
    // Once activated, the cuboid is not tested again.
    if (ctx.table[slot].state != booth_state::kInitial && cuboid != -1 && !activated &&
        point_in_hero_joint_box(ctx, ctx.hero.position, cuboid)) {
        booth_activate(ctx, slot);
        activated = true;
    }
    // Comes after the cuboid test, so an activation is remembered even while the gate is shut. The
    // early return freezes the state, and a booth not yet set up waits in kInitial until the word
    // is non-zero.
    if (booth_i32(ctx.table, slot, booth_pvar::kEnableGated) != 0) {
        MobyRecord& m = ctx.table[slot];
        if (ctx.game.booths.enable_word == 0) {
            m.kept_in_grid = 0;
            m.flags = static_cast<uint16_t>(m.flags | kBoothHiddenAll);
            return;
        }
        m.kept_in_grid = class_grid_byte(ctx, m.class_id);
        m.flags = static_cast<uint16_t>(m.flags & ~kBoothHiddenAll);
    }

    // Read after the activation above, so a booth just switched on can take its idle step in the
    // same update.
    const uint8_t state = ctx.table[slot].state;
    switch (state) {
        case booth_state::kInitial: {
            ctx.table[slot].activation_distance = 255;
            spawn_class315(ctx, slot);
            if (booth_i32(ctx.table, slot, booth_pvar::kStartActive) != 0 || activated) {
                ctx.table[slot].state = booth_state::kBecomingActive;
            } else {
                MobyRecord& m = ctx.table[slot];
                // The linked mobys are hidden with the booth, and booth_activate brings them back
                // together. Meanwhile the switch takes its default branch for this state.
                m.state = booth_state::kInactive;
                m.flags = static_cast<uint16_t>(m.flags | kBoothHidden);
                m.always_active = 0;
                m.kept_in_grid = 0;
                booth_show_linked(ctx, slot, false);
            }
            break;
        }
        case booth_state::kBecomingActive:
            // The group is set first because booth_idle may move this booth on to kWalkIn; the
            // other order would overwrite that.
            booth_group_on(ctx, slot);
            booth_idle(ctx, slot);
            break;
        case booth_state::kIdle: booth_idle(ctx, slot); break;
        case booth_state::kWalkIn: booth_walk_in(ctx, slot); break;
        case booth_state::kBeamOut:
            // The update that brings the beam to 0 does not move the hero; the transfer follows on
            // the next one.
            if (booth_f32(ctx.table, slot, booth_pvar::kBeam) == 0.0f)
                teleporter_transfer(ctx, slot);
            else
                booth_beam_step(ctx, slot, 0.0f);
            break;
        case booth_state::kBeamIn:
        // Both states share the steps and differ in the hero override, which booth_beam_step
        // leaves alone in kClosing.
        case booth_state::kClosing: booth_beam_in(ctx, slot); break;
        // Opens the doors in the same order as booth_walk_in, but no hero state is awaited: the
        // beam restarts from 0 and kClosing finishes the sequence.
        case booth_state::kArrivalOpen:
            if (booth_f32(ctx.table, slot, booth_pvar::kDoorA) < 1.0f) {
                booth_seek(ctx, slot, 1.0f, booth_pvar::kDoorA, booth_pvar::kSpeedA);
            } else if (booth_f32(ctx.table, slot, booth_pvar::kDoorB) < 1.0f) {
                booth_seek(ctx, slot, 1.0f, booth_pvar::kDoorB, booth_pvar::kSpeedB);
            } else {
                push_moby_event(ctx, 1, 0, slot);
                ctx.table[slot].state = booth_state::kClosing;
                booth_put_f32(ctx.table, slot, booth_pvar::kBeam, 0.0f);
            }
            break;
        // Returns before the rotation is applied, unlike the states above.
        default: return;  // 5 and 9 and above
    }
    moby_apply_pvar_rotation(ctx, slot);
}

}  // namespace qz::game
