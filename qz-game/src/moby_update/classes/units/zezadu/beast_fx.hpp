// The swamp beast's effects that are not mobys: the quads of its beam, its
// shimmer, its fire line and its shock rings, drawn from the beast's (or the
// ring's) private block and the game state's beast-effect block. Plain
// single precision, the ring's angle steps in console additions.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct BeastFxBlock;
struct GameState;
struct MobyArray;
struct ServicesContext;

// The effect records' console addresses.
namespace beast_fx_hook {
inline constexpr uint32_t kRing = 0x30dcf0, kFireLine = 0x312420, kShimmer = 0x312dc8, kTongue = 0x317910,
                          kBeam = 0x3131b0;
}

// The draw of the record at `address` for the moby: the beam's own list,
// one batch for the others, none for a moby outside the table, a block
// shorter than the draw needs or another address.
std::vector<FxPrimBatch> zezadu_beast_fx_hook_draw(const MobyArray& table, const GameState& game, uint32_t address,
                                                   uint64_t moby);

// The draws themselves (the beast's index; the ring's for the ring).
std::vector<FxPrimBatch> zezadu_beast_fx_beam_draw(const MobyArray& table, const GameState& game, uint64_t moby);
std::vector<FxPrimBatch> zezadu_beast_fx_fire_line_draw(const MobyArray& table, const GameState& game, uint64_t moby);
std::vector<FxPrimBatch> zezadu_beast_fx_shimmer_draw(const MobyArray& table, const GameState& game, uint64_t moby);
std::vector<FxPrimBatch> zezadu_beast_fx_ring_draw(const MobyArray& table, const GameState& game, uint64_t moby);
// The tongue's tube: 20 quads between each pair of its ten rings, lit by
// the rings' brightness, the tip ring dark and the root ring faint.
FxPrimBatch zezadu_beast_fx_tongue_draw(const BeastFxBlock& fx);

// The scheduled step of the record at `address` for the beast: the beam's
// or the fire line's; nothing for another address.
void zezadu_beast_fx_frame_hook(ServicesContext& ctx, uint32_t address, uint64_t moby);
// The fire line from the beast's joint 2 toward its aim (+320) swaying with
// the frame: where it meets the world it burns, and it leaves a trail of
// four more fires along the ground when it met the world the step before.
void zezadu_beast_fx_fire_line_step(ServicesContext& ctx, uint64_t moby);
// The beam from +272 along +304 for the length +364: its ring centre and
// end written back, and a hit on what it meets (or on what lies at its end).
void zezadu_beast_fx_beam_step(ServicesContext& ctx, uint64_t moby);

// The tongue's tick while it is out, from the anchor (the mouth): rebuilt
// along the beast's heading after a reset, bent toward the raised hero with
// a lag, wobbling and pulsing, its rings laid around it, its draw queued and
// its crawlers started and moved down the tube. The least distance from the
// raised hero to its segments (1000 at most).
float zezadu_beast_fx_tongue_step(ServicesContext& ctx, uint64_t moby, const Ps2Vec& anchor);
// The tongue withdrawn: rebuilt at its next step, its crawlers let go.
void zezadu_beast_fx_tongue_reset(ServicesContext& ctx, uint64_t moby);

// The glob the beast spits (class 1049): it flies under gravity, spins,
// grows to 2.8 times its class's scale and trails sparks; it passes through
// the beast and its kin and bursts (or only reports the impact) on anything
// else, and is gone when it leaves the world box.
void zezadu_beast_fx_update(ServicesContext& ctx, uint64_t moby);
// The shock ring (class 1046): it grows from its start radius to its end
// radius, fading in over the first fifth and out over the last, hits what
// stands in its band and queues its draw.
void zezadu_beast_fx_ring_update(ServicesContext& ctx, uint64_t moby);
// The ring's hit on the target when it stands in the ring's band.
void zezadu_beast_fx_ring_hit(ServicesContext& ctx, uint64_t target, uint64_t ring);
// The ring's opacity at the fraction t of its growth.
uint8_t beast_ring_opacity(float t);

// ((x + pi) / 2 pi - its whole part) * 2 pi - pi, in that order.
float beast_fx_wrap(float x);

}  // namespace qz::game
