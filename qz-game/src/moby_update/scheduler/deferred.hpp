// Deferred unit calls: calls that class code queues for a well-defined later
// point. At the start of the next moby run the block is exchanged for a fresh
// one and its calls are run; the effect calls among them are read by the
// engine's effect drawing first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

inline constexpr size_t kDeferredQueueLimit = 64;

struct DeferredCall {
    uint8_t kind = 0;
    uint8_t byte = 0;
    uint16_t value = 0;  // the registry index of a unit call
    uint32_t reserved = 0;
    uint64_t argument = 0;  // the moby slot the call acts on, or -1
    friend bool operator==(const DeferredCall&, const DeferredCall&) = default;
};

using MobyTransform = std::array<formats::Ps2Float, 16>;

struct DeferredBlock {
    std::vector<DeferredCall> calls;  // at most 64; the push operations fill it
    std::vector<DeferredCall> second;
    std::vector<DeferredCall> third;
    // Per-frame scratch of class code; the last list owns a byte list per entry.
    std::array<std::vector<std::vector<uint8_t>>, 4> frame_lists;
    std::map<uint64_t, MobyTransform> transforms;  // slot -> transform, with a kind 2 or 3 call
    // The effect drawing's tables: slot -> quads of a kind 13 or kind 14 call,
    // the coloured quads of kind 16 and the glow squares kind 19 draws in
    // modes 2 and 6.
    std::map<uint64_t, FxPrimBatch> quad_groups_a, quad_groups_b;
    std::vector<FxColourQuad> colour_quads;
    std::vector<FxAttachedSprite> attached_sprites;
    std::map<uint64_t, std::vector<uint8_t>> frame_map_a;
    std::map<uint64_t, std::vector<uint8_t>> frame_map_b;
    std::array<uint32_t, 4> words{};
    uint32_t last_word = 2;
    // What the second body's value call left: the pending flag (1 once it
    // was called), its nine-word record and its word.
    uint32_t pending = 0;
    std::array<uint32_t, 9> pending_record{};
    uint32_t pending_word = 0;
    friend bool operator==(const DeferredBlock&, const DeferredBlock&) = default;
};

// A fresh block: every queue and map empty, the last word 2.
inline DeferredBlock deferred_block_new() { return DeferredBlock{}; }

// Call kinds the drain runs (the others are effect calls or discarded).
namespace deferred_kind {
inline constexpr uint8_t kFireField = 0;
inline constexpr uint8_t kTerminal = 5;  // the hologram terminal's drawing, read by the effect drawing
inline constexpr uint8_t kBillboards = 8;   // read by the effect drawing (unit_fx_hooks_a)
inline constexpr uint8_t kBatches = 9;      // read by the effect drawing (unit_fx_hooks_b)
inline constexpr uint8_t kWeaponAlign = 7;
inline constexpr uint8_t kCoin = 10;
inline constexpr uint8_t kScreenStatic = 11;
inline constexpr uint8_t kFrameHook = 12;
inline constexpr uint8_t kShip = 14;
inline constexpr uint8_t kStreak = 16;
inline constexpr uint8_t kTrespasserLock = 17;
inline constexpr uint8_t kValueCall = 18;  // queued by the second body's value call
inline constexpr uint8_t kMobyCall = 19;   // queued by the item step's and the joint calls
}  // namespace deferred_kind

struct ServicesContext;

// The call packed as its first word: kind | byte << 8 | value << 16.
constexpr DeferredCall deferred_call_of(uint32_t code, uint64_t argument) {
    return {static_cast<uint8_t>(code & 0xff), static_cast<uint8_t>((code >> 8) & 0xff),
            static_cast<uint16_t>(code >> 16), 0, argument};
}

// Appends a call while the call queue holds at most 63 entries; false (and
// nothing queued) when it is full.
bool deferred_push(DeferredBlock& block, const DeferredCall& call);
// The same on the second queue (drained after the call queue).
bool deferred_push_second(DeferredBlock& block, const DeferredCall& call);
// The same with a transform stored under the argument (replacing one stored
// earlier in the frame); a full queue takes neither.
void push_deferred_raw(DeferredBlock& block, uint32_t code, uint64_t argument, const MobyTransform& transform);

// The registry index of the unit record of (level, console address), found
// by scanning the registry from its start.
std::optional<uint16_t> unit_record_at(uint32_t level, uint32_t address);

// The beast tongue's effect call (level 7): while the first of the beast
// effect counters is above 0, every counter becomes min(counter, 64) - 4 and
// a kind-9 call of "U254 1106 tongue" for the argument is queued.
void push_deferred_unit_call(ServicesContext& ctx, uint64_t argument);

// Step 2 of every moby run: the block is exchanged for a fresh one and the
// calls of the old one are run in the order third queue, call queue, second
// queue, each on its moby when that is a slot of the table in a state below
// 128. Calls pushed meanwhile land in the fresh block.
void deferred_calls_drain(ServicesContext& ctx);

// The three callbacks the hero's item step and his second body hand to the
// services. Each queues its call on the call queue; a full queue (64) takes
// nothing and says nothing, and the callback's other effects happen anyway.
//
// The item step's: {19, the moby `moby` names when it is called}.
using DeferredMobyCall = std::function<void(ServicesContext&)>;
DeferredMobyCall queue_moby_call(const uint64_t& moby);

// The second body's value call: {18, argument}; then the pending flag 1, the
// record and the word kept in the block; returns the word and the record's
// last word.
struct DeferredValueResult {
    uint32_t word = 0;
    uint32_t last = 0;
    friend bool operator==(const DeferredValueResult&, const DeferredValueResult&) = default;
};
using DeferredValueCall = std::function<DeferredValueResult(ServicesContext&)>;
DeferredValueCall queue_value_call(uint64_t argument, uint32_t word, const std::array<uint32_t, 9>& record);

// The second body's joint call: the world position of joint list `joint` of
// moby `moby` (moby_joint_world) into `out`, then {19, moby}.
using DeferredJointCall = std::function<void(ServicesContext&)>;
DeferredJointCall queue_joint_call(std::optional<std::array<float, 4>>& out, uint64_t moby, uint32_t joint);

// The effects of the kinds the drain runs itself.
void weapon_attach_align(ServicesContext& ctx, uint64_t slot);
void screen_static_build(ServicesContext& ctx, uint64_t slot);
void streak_build(ServicesContext& ctx);

}  // namespace qz::game
