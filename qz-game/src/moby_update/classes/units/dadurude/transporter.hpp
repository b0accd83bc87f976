// The dadurude transporter (class 318, unit "U359 318"): a pad with three
// arms that beams the hero to its partner pad. On the pad the hero sees a
// prompt; the action button walks him to the centre, the arms open, the
// beam level falls while he fades out, he is placed on the destination pad
// whose beam rises while he fades back in, and its arms close. A pad may stay
// hidden until its group is cleared and may switch to an alternate
// destination once another group is cleared. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kDadurudeTransporterClass = 318;
inline constexpr uint64_t kDadurudeTransporterBlock = 64;

namespace dadurude_transporter_pvar {
inline constexpr uint64_t kDestination = 0;
inline constexpr uint64_t kAlternate = 4;
inline constexpr uint64_t kVisibilityGroup = 8;
inline constexpr uint64_t kAlternateGroup = 12;  // byte
inline constexpr uint64_t kPrompt = 16;
inline constexpr uint64_t kArms = 20;            // 20, 24, 28: row + 1, 0 none
inline constexpr uint64_t kExtension = 32;
inline constexpr uint64_t kTilt = 36;
inline constexpr uint64_t kSpeedFirst = 40;
inline constexpr uint64_t kSpeedSecond = 44;
inline constexpr uint64_t kArrivalFirst = 48;
inline constexpr uint64_t kArrivalSecond = 52;
inline constexpr uint64_t kBeam = 60;
}  // namespace dadurude_transporter_pvar

namespace dadurude_transporter_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kOpening = 2, kSending = 3, kReceiving = 4;
}  // namespace dadurude_transporter_state

inline constexpr float kDadurudeTransporterBeamFull = 1.95f;

void dadurude_transporter_update(ServicesContext& ctx, uint64_t slot);
// Shows the pad and the arms its words 20, 24 and 28 name.
void dadurude_transporter_show(ServicesContext& ctx, uint64_t slot);
// The prompt of the pad's prompt index in message slot 11, and its answer.
uint32_t dadurude_transporter_prompt(const MobyArray& table, GameState& game, uint64_t slot);
// The game text of a prompt index: 0 11021, 1 11020, 2 11020, 3 11019,
// 4 11020, any other 0.
int32_t dadurude_transporter_prompt_text(int32_t index);
float dadurude_transporter_extension(const MobyArray& table, uint64_t slot);
void dadurude_transporter_arm_beam(MobyArray& table, uint64_t slot);
void dadurude_transporter_clear(MobyArray& table, uint64_t slot, uint64_t offset);
// The arms placed about the pad: at its position 0.4 lower, slid along each
// arm's first matrix row by 2.4 x (word 32) - 1.2 and tilted to
// -0.34906584 - 1.0471976 x (word 36).
void dadurude_transporter_place_arms(ServicesContext& ctx, uint64_t slot);
// The beam level one tick nearer the target: 0.06666667 a tick, the target
// itself once within that step.
float dadurude_transporter_beam_toward(float level, float target);
// The beam band's half-height for a beam level b.
float dadurude_transporter_beam_height(float b);
// The 32 quads of the beam (texture 19, flag a 1); none for a row outside the
// table or a block shorter than offset + 4.
FxBatch dadurude_transporter_beam_fx(const MobyArray& table, uint64_t slot, uint32_t offset);

}  // namespace qz::game
