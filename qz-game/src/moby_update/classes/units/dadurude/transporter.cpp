/*
 * Runs a pad that carries the hero to another pad of the same table, as a state machine whose
 * working values all live in the pad's own block. A start tick leads to idle; the button opens
 * three arms, the hero's state then picks sending or folding up again, and sending ends by writing
 * straight into the destination's block, so that pad's next update plays the arrival. One beam
 * level drives both the beam and the hero's fade, running down on the sender and up on the
 * receiver. Arm poses are recomputed from extension and tilt instead of being accumulated.
 */
#include "qz-game/src/moby_update/classes/units/dadurude/transporter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/classes/units/shared/unit_fx_quads.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace tp = dadurude_transporter_pvar;
namespace ts = dadurude_transporter_state;

constexpr uint16_t kTransporterHidden = 0x0001;
constexpr int32_t kTransporterMessageSlot = 11;
constexpr uint32_t kTransporterActionButton = 0x10;
constexpr uint32_t kTransporterBeamLevel = 11;
constexpr uint32_t kTransporterBeamAddress = 0x2f2d58;
// One fifteenth, so a beam level change of 1.0 takes 15 ticks.
constexpr float kTransporterBeamStep = 0.06666667f;
constexpr float kTransporterFadeBelow = 1.15f;
constexpr float kTransporterHiddenBelow = 0.65f;
constexpr float kTransporterArmDrop = 0.4f;
// Radians: the arms rest at -20 degrees and swing 60 further, so full tilt is -80 degrees.
constexpr float kTransporterArmRest = -0.34906584f;
constexpr float kTransporterArmSwing = 1.0471976f;
constexpr float kTransporterLowGround = 138.0f;
constexpr uint64_t kTransporterLowFlag = 85;

// Reinterprets the stored word as signed, so 0xffffffff reads as the -1 that marks an unset link.
int32_t transporter_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
float transporter_f32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return pvar_read_word(t, slot, offset).to_host();
}
void transporter_put_f32(MobyArray& t, uint64_t slot, uint64_t offset, float value) {
    pvar_write_f32(t, slot, offset, Ps2Float::from_host(value));
}

// The arm of word 20 + 4 k: its row, none for 0, a row past the table or a
// block too short to hold the word.
std::optional<uint64_t> transporter_arm(const MobyArray& t, uint64_t slot, uint64_t k) {
    const uint64_t offset = tp::kArms + 4 * k;
    if (t[slot].pvars.size() < offset + 4) return std::nullopt;
    const int32_t link = transporter_i32(t, slot, offset);
    if (link <= 0) return std::nullopt;
    // Arm links hold row + 1 (5 means row 4), which leaves 0 free for none. The destination words
    // hold the plain row instead.
    const uint64_t row = static_cast<uint64_t>(link) - 1;
    if (row >= t.size()) return std::nullopt;
    return row;
}

void transporter_show_one(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    m.flags = static_cast<uint16_t>(m.flags & ~kTransporterHidden);
    m.always_active = 1;
    // Hiding zeroes this byte, so showing has to fetch it again from the class.
    m.kept_in_grid = class_grid_byte(ctx, m.class_id);
}

void transporter_hide_one(MobyRecord& m) {
    m.flags = static_cast<uint16_t>(m.flags | kTransporterHidden);
    m.always_active = 0;
    m.kept_in_grid = 0;
}

// A negative group never counts as cleared, and the test comes first so that a negative number is
// not cast to a huge flag index.
bool transporter_group_cleared(const ServicesContext& ctx, int32_t group) {
    return group >= 0 && level_request_pending(ctx, static_cast<uint32_t>(group));
}

// Without a unit record no beam is queued, but the caller still steps the level, so the sequence
// keeps its timing.
void transporter_queue_beam(ServicesContext& ctx, uint64_t slot) {
    const std::optional<uint16_t> unit = unit_record_at(kTransporterBeamLevel, kTransporterBeamAddress);
    if (!unit) return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*unit} << 16 | deferred_kind::kBatches, slot));
}

// Queues the beam, moves its level a step toward the target and, below 1.15,
// fades the hero (hidden below 0.65).
void transporter_beam_step(ServicesContext& ctx, uint64_t slot, float target) {
    transporter_queue_beam(ctx, slot);
    const float level = dadurude_transporter_beam_toward(transporter_f32(ctx.table, slot, tp::kBeam), target);
    transporter_put_f32(ctx.table, slot, tp::kBeam, level);
    // Tests the level after the step. Falling from 1.2 it becomes about 1.13 and sets the flag
    // with value 0; once under 0.65 the value is 1. At 1.15 or above the snapshot is left alone.
    if (level < kTransporterFadeBelow) {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.camera_flag = 1;
        s.camera_flag_value = level < kTransporterHiddenBelow ? 1 : 0;
    }
}

// Extension and tilt are not reset here: the opening starts from the closed pose that idle is
// entered with after a send or a finished fold. The speeds are zeroed so that neither seek
// inherits motion from an earlier run.
void transporter_activate(ServicesContext& ctx, uint64_t slot) {
    push_moby_event(ctx, 0, 0, slot);
    ctx.table[slot].state = ts::kOpening;
    transporter_put_f32(ctx.table, slot, tp::kSpeedSecond, 0.0f);
    transporter_put_f32(ctx.table, slot, tp::kSpeedFirst, 0.0f);
    const MobyRecord& m = ctx.table[slot];
    // The hero is walked to the pad's own position and turned to its heading; the opening state
    // later waits on his state.
    const WalkToPoint walk{{m.position.x, m.position.y, m.position.z}, m.rotation.z, 0};
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), walk_to_point_override(walk));
    const Ps2Vec centre = ctx.table[slot].position;
    collision_query_objects_ctx(ctx, Ps2Float::from_host(1.5f), Ps2Float::from_host(20.0f), 1.0f, slot, centre,
                                0x10000, 0, 1, 0);
}

void transporter_idle(ServicesContext& ctx, uint64_t slot) {
    // A pad without a destination stops here: it shows no prompt, and does not reveal itself when
    // its group clears. A sender reveals it on arrival.
    if (transporter_i32(ctx.table, slot, tp::kDestination) == -1) return;
    const int32_t group = transporter_i32(ctx.table, slot, tp::kVisibilityGroup);
    if (group >= 0 && (ctx.table[slot].flags & kTransporterHidden) != 0 && transporter_group_cleared(ctx, group))
        dadurude_transporter_show(ctx, slot);
    // The hero stands on the pad: his contact in force (the ledge contact
    // while he hangs, else the ground contact) names it and he is not in the
    // air.
    const HeroRecord& hero = ctx.hero;
    if (!path_platform_ridden(hero, slot) || hero.airborne_frames != 0) return;
    dadurude_transporter_prompt(ctx.table, ctx.game, slot);
    // The prompt is requested on each tick he stands here, but the button counts only while this
    // slot owns the message box, so a press meant for another message cannot start the pad.
    if (ctx.game.message_box_owner == uint32_t{kTransporterMessageSlot} &&
        (ctx.game.pad_bits & kTransporterActionButton) != 0)
        transporter_activate(ctx, slot);
}

// One phase per tick, in a fixed order: extend, tilt, then decide. The decision also waits until
// the prompt has given up the message box.
void transporter_opening(ServicesContext& ctx, uint64_t slot) {
    if (transporter_f32(ctx.table, slot, tp::kExtension) < 1.0f) {
        pvar_seek_value(ctx, slot, 1.0f, tp::kExtension, tp::kSpeedFirst);
    } else if (transporter_f32(ctx.table, slot, tp::kTilt) < 1.0f) {
        pvar_seek_value(ctx, slot, 1.0f, tp::kTilt, tp::kSpeedSecond);
    } else if (ctx.game.message_box_owner != uint32_t{kTransporterMessageSlot}) {
        const uint32_t hero_state = ctx.hero.state;
        // State 103 sends him. 101 and 102 keep the pad waiting, and any other state abandons the
        // trip: the receiving state then folds the arms, at once if the beam level is already
        // full.
        if (hero_state == 103) {
            dadurude_transporter_arm_beam(ctx.table, slot);
            ctx.table[slot].state = ts::kSending;
        } else if (hero_state != 101 && hero_state != 102) {
            ctx.table[slot].state = ts::kReceiving;
        }
    }
    dadurude_transporter_place_arms(ctx, slot);
}

void transporter_send(ServicesContext& ctx, uint64_t slot) {
    // The exact comparison with zero works because the last step returns the target itself. The
    // tick that reaches zero still ends here, so the move happens on the next one.
    if (transporter_f32(ctx.table, slot, tp::kBeam) != 0.0f) return transporter_beam_step(ctx, slot, 0.0f);
    const int32_t alternate = transporter_i32(ctx.table, slot, tp::kAlternate);
    const uint8_t alternate_group = at(ctx.table[slot].pvars, tp::kAlternateGroup);
    // The alternate wins once its group is cleared; otherwise the normal destination is used. The
    // group is a byte, so it cannot be negative.
    const int32_t d = alternate != -1 && transporter_group_cleared(ctx, alternate_group)
                          ? alternate
                          : transporter_i32(ctx.table, slot, tp::kDestination);
    if (d < 0 || static_cast<uint64_t>(d) >= ctx.table.size()) return;
    const uint64_t to = static_cast<uint64_t>(d);

    const MobyRecord& dest = ctx.table[to];
    // Placed 0.2 above the destination's origin.
    const std::array<Ps2Float, 3> point{dest.position.x, dest.position.y,
                                        Ps2Float::from_host(dest.position.z.to_host() + 0.2f)};
    hero_snapshot_place(ctx, point, dest.rotation, 0, true);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    // No beam step runs on this tick, so the flag is set by hand to keep the hero hidden across
    // the move.
    s.camera_flag = 1;
    s.camera_flag_value = 1;
    const int32_t first = transporter_i32(ctx.table, slot, tp::kArrivalFirst);
    const int32_t second = transporter_i32(ctx.table, slot, tp::kArrivalSecond);
    if (first != -1 && second != -1 && ctx.sound != nullptr)
        ctx.sound->set_value(wrapping_cast<uint32_t>(first), wrapping_cast<uint32_t>(second));

    // The destination may still be hidden by its own group, so it and its arms are revealed before
    // he arrives.
    dadurude_transporter_show(ctx, to);
    ctx.table[to].state = ts::kReceiving;
    if (ctx.table[to].pvars.size() >= kDadurudeTransporterBlock) {
        // The destination starts with no beam and its arms fully open, which makes its receiving
        // state raise the beam first and fold the arms afterwards. A block too short for these
        // words gets only the state.
        for (const uint64_t offset : {tp::kBeam, tp::kSpeedFirst, tp::kSpeedSecond})
            dadurude_transporter_clear(ctx.table, to, offset);
        transporter_put_f32(ctx.table, to, tp::kTilt, 1.0f);
        transporter_put_f32(ctx.table, to, tp::kExtension, 1.0f);
    }
    push_moby_event(ctx, 1, 0, to);

    ctx.table[slot].state = ts::kIdle;
    // The sender's arms close in a single step, without the folding animation, once he has gone.
    for (const uint64_t offset : {tp::kExtension, tp::kTilt, tp::kSpeedFirst, tp::kSpeedSecond})
        dadurude_transporter_clear(ctx.table, slot, offset);
    // Left full so that a later abandoned opening skips the beam phase of receiving and goes
    // straight to folding.
    dadurude_transporter_arm_beam(ctx.table, slot);
    dadurude_transporter_place_arms(ctx, slot);
}

// Undoes the opening in reverse: beam up to full, tilt down, extension in, then idle. An abandoned
// opening comes through here too.
void transporter_receive(ServicesContext& ctx, uint64_t slot) {
    // Written on every receiving tick with the hero below this height, whether he has travelled or
    // not.
    if (ctx.hero.position.z.to_host() < kTransporterLowGround) set_level_int(ctx, kTransporterLowFlag, 1);
    if (transporter_f32(ctx.table, slot, tp::kBeam) < kDadurudeTransporterBeamFull) {
        transporter_beam_step(ctx, slot, kDadurudeTransporterBeamFull);
    } else if (transporter_f32(ctx.table, slot, tp::kTilt) > 0.0f) {
        // The speed words follow the order of the moves, not the value moved: the first serves
        // extension when opening but tilt when folding.
        pvar_seek_value(ctx, slot, 0.0f, tp::kTilt, tp::kSpeedFirst);
    } else if (transporter_f32(ctx.table, slot, tp::kExtension) > 0.0f) {
        pvar_seek_value(ctx, slot, 0.0f, tp::kExtension, tp::kSpeedSecond);
    } else {
        ctx.table[slot].state = ts::kIdle;
    }
    dadurude_transporter_place_arms(ctx, slot);
}

}  // namespace

// Indices 1, 2 and 4 share one text. An unknown index gives 0, which the prompt passes on like any
// other number.
int32_t dadurude_transporter_prompt_text(int32_t index) {
    switch (index) {
        case 0: return 11021;
        case 1:
        case 2:
        case 4: return 11020;
        case 3: return 11019;
        default: return 0;
    }
}

uint32_t dadurude_transporter_prompt(const MobyArray& table, GameState& game, uint64_t slot) {
    const int32_t index = transporter_i32(table, slot, tp::kPrompt);
    return show_message_text(game, kTransporterMessageSlot, dadurude_transporter_prompt_text(index));
}

float dadurude_transporter_extension(const MobyArray& table, uint64_t slot) {
    return transporter_f32(table, slot, tp::kExtension);
}

void dadurude_transporter_arm_beam(MobyArray& table, uint64_t slot) {
    transporter_put_f32(table, slot, tp::kBeam, kDadurudeTransporterBeamFull);
}

void dadurude_transporter_clear(MobyArray& table, uint64_t slot, uint64_t offset) {
    pvar_write_u32(table, slot, offset, 0);
}

void dadurude_transporter_show(ServicesContext& ctx, uint64_t slot) {
    transporter_show_one(ctx, slot);
    // Each link is looked up separately, so a missing arm does not stop the others from being
    // shown.
    for (uint64_t k = 0; k < 3; ++k)
        if (const std::optional<uint64_t> arm = transporter_arm(ctx.table, slot, k)) transporter_show_one(ctx, *arm);
}

float dadurude_transporter_beam_toward(float level, float target) {
    const float gap = target - level;
    if (std::abs(gap) <= kTransporterBeamStep) return target;
    return gap > 0.0f ? level + kTransporterBeamStep : level - kTransporterBeamStep;
}

void dadurude_transporter_place_arms(ServicesContext& ctx, uint64_t slot) {
    if (ctx.table[slot].pvars.size() < 40) return;
    const float extension = transporter_f32(ctx.table, slot, tp::kExtension);
    const float tilt = transporter_f32(ctx.table, slot, tp::kTilt);
    for (uint64_t k = 0; k < 3; ++k) {
        const std::optional<uint64_t> row = transporter_arm(ctx.table, slot, k);
        if (!row) continue;
        const Ps2Vec pad = ctx.table[slot].position;
        MobyRecord& arm = ctx.table[*row];
        arm.position.x = pad.x;
        arm.position.y = pad.y;
        arm.position.z = Ps2Float::from_host(pad.z.to_host() - kTransporterArmDrop);
        arm.position.w = pad.w;
        // The rest angle goes in before the matrix is built, so the slide direction does not
        // depend on the current tilt. The arm's own x and z rotation are kept and give each arm
        // its direction.
        arm.rotation.y = Ps2Float::from_host(kTransporterArmRest);
        const Ps2Vec r0 = at(matrix_from_euler_ps2({arm.rotation.x, arm.rotation.y, arm.rotation.z}), 0);
        const float x = r0.x.to_host(), y = r0.y.to_host(), z = r0.z.to_host();
        // Guards the division by the row's length; a zero row leaves the arm at the lowered pad
        // centre.
        if (x != 0.0f || y != 0.0f || z != 0.0f) {
            // Signed distance along the row: extension 0 gives -1.2, 0.5 gives 0 and 1 gives 1.2,
            // so an opening arm slides through the centre to the other side.
            const float f = (2.4f * extension - 1.2f) / host::sqrt_f32(x * x + y * y + z * z);
            arm.position.x = Ps2Float::from_host(arm.position.x.to_host() + f * x);
            arm.position.y = Ps2Float::from_host(arm.position.y.to_host() + f * y);
            arm.position.z = Ps2Float::from_host(arm.position.z.to_host() + f * z);
        }
        // The real angle replaces the rest angle once the position is settled.
        arm.rotation.y = Ps2Float::from_host(kTransporterArmRest - kTransporterArmSwing * tilt);
        // Must follow the move, since the arm's position has just been rewritten.
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, *row);
    }
}

// Low while the level is high, rising as it falls: 1.15 gives 0.1, 0.9 gives 0.6, and 0.65 or less
// gives the full 1.1. The beam is thus at its tallest by the level at which the hero is hidden.
float dadurude_transporter_beam_height(float b) {
    if (b >= kTransporterFadeBelow) return 0.1f;
    return std::min(1.0f, std::max(0.0f, (kTransporterFadeBelow - b) * 2.0f)) + 0.1f;
}

// Checks the slot and the block itself and returns no batch when the word at the offset cannot be
// read.
FxBatch dadurude_transporter_beam_fx(const MobyArray& table, uint64_t slot, uint32_t offset) {
    if (slot >= table.size()) return std::nullopt;
    const MobyRecord& m = table[slot];
    if (m.pvars.size() < uint64_t{offset} + 4) return std::nullopt;
    const float b = transporter_f32(table, slot, offset);
    std::array<std::array<float, 3>, 3> rows{};
    // Takes three lanes of each four-lane matrix row (elements 0 to 2, 4 to 6, 8 to 10); the
    // fourth lane is dropped.
    for (size_t k = 0; k < 3; ++k)
        for (size_t lane = 0; lane < 3; ++lane) at(at(rows, k), lane) = at(m.matrix, 4 * k + lane).to_host();
    const std::array<float, 3> centre{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
    FxPrimBatch batch;
    batch.prims = beam_ring_items(dadurude_transporter_beam_height(b), rows, centre, b);
    batch.texture = 19;
    batch.flag_a = 1;
    batch.flag_b = 0;
    return batch;
}

void dadurude_transporter_update(ServicesContext& ctx, uint64_t slot) {
    // A shorter block disables the pad entirely, which lets the state handlers read their words
    // without checking the size again.
    if (ctx.table[slot].pvars.size() < kDadurudeTransporterBlock) return;
    switch (ctx.table[slot].state) {
        case ts::kStart: {
            ctx.table[slot].state = ts::kIdle;
            spawn_class315(ctx, slot);
            const int32_t group = transporter_i32(ctx.table, slot, tp::kVisibilityGroup);
            // Hides the pad and its arms until the group clears. A pad whose group is already
            // cleared at this point, or that has none, is left as it is.
            if (group >= 0 && !transporter_group_cleared(ctx, group)) {
                transporter_hide_one(ctx.table[slot]);
                for (uint64_t k = 0; k < 3; ++k)
                    if (const std::optional<uint64_t> arm = transporter_arm(ctx.table, slot, k))
                        transporter_hide_one(ctx.table[*arm]);
            }
            dadurude_transporter_place_arms(ctx, slot);
            break;
        }
        case ts::kIdle: transporter_idle(ctx, slot); break;
        case ts::kOpening: transporter_opening(ctx, slot); break;
        case ts::kSending: transporter_send(ctx, slot); break;
        case ts::kReceiving: transporter_receive(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
