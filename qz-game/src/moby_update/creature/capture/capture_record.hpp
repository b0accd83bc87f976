// The Dora Dezeri's capture as the creature and the weapon share it: the
// capture kind of a moby class, the fourteen static capture profiles, the
// 176-byte capture record in the creature's private variables and the small
// state operations both sides call (enter or leave the held state, drop a
// creature being pulled, release it, give it its landing state).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

inline constexpr uint8_t kNoCaptureKind = 255;

// One capture kind's static profile.
struct CaptureProfile {
    std::optional<uint32_t> fire_event;      // event pushed when fired in the rolling mode
    std::span<const uint8_t> allowed_states;  // empty: any state
    uint64_t record_offset = 0;               // of the capture record in the private variables
    struct ReleaseAnim {
        uint8_t sequence = 0;
        int32_t blend_frames = 0;
    };
    std::optional<ReleaseAnim> release_anim;
    std::optional<uint16_t> required_class;  // the pull takes only this class
    uint8_t blocked_state = 0;               // with the required class: not taken in this state
    std::optional<uint8_t> landing_state;    // none: removed (or handed over for variant 1)
    bool restore_saved = false;
    uint8_t release_mode = 0;  // 0 back to the held state, 1 nothing, 2 the kind-6 reset
    uint8_t variant = 0;       // 1 kind 8's linked counter and hand-over, 2 states 9, 11, 13 exempt
    uint8_t held_state = 0;
    uint8_t restore_state = 0;
    std::array<uint8_t, 9> phase_anims{};
};

// Phases (the index into phase_anims).
namespace capture_phase {
inline constexpr uint32_t kPulled = 1, kLifted = 2, kDrawnIn = 3, kStored = 4, kFired = 5, kRolling = 6,
                          kDropped = 7;
}

// Byte offsets inside the capture record.
namespace capture_field {
inline constexpr uint64_t kMouth = 0;          // 3 x f32
inline constexpr uint64_t kKeepAlive = 12;     // f32
inline constexpr uint64_t kVelocity = 16;      // 4 x f32
inline constexpr uint64_t kStartOrientation = 32;  // quaternion x, y, z, w
inline constexpr uint64_t kPosition = 48;      // 4 x f32
inline constexpr uint64_t kLastTarget = 64;    // 4 x f32
inline constexpr uint64_t kContact = 80;       // 4 x f32
inline constexpr uint64_t kPullWord = 96;
inline constexpr uint64_t kStartDistance = 100;  // f32
inline constexpr uint64_t kState = 104;        // u16
inline constexpr uint64_t kSlot = 106;         // u16, 0xFFFF none
inline constexpr uint64_t kProgress = 108;     // f32
inline constexpr uint64_t kVariantWord = 112;  // 0x5E050000 + v
inline constexpr uint64_t kTarget = 116;       // i32 moby index + 1
inline constexpr uint64_t kFallSpeed = 120;    // f32
inline constexpr uint64_t kRegrowth = 124;     // f32
inline constexpr uint64_t kRadius = 128;       // f32
inline constexpr uint64_t kMaskAtEnd = 132;    // u32
inline constexpr uint64_t kMaskAfterImpact = 136;  // u32
inline constexpr uint64_t kStepLimit = 140;    // f32
inline constexpr uint64_t kTargetHeight = 144;  // f32
inline constexpr uint64_t kCountdown = 148;    // i32
inline constexpr uint64_t kDrawStep = 152;     // f32
inline constexpr uint64_t kFireEvent = 156;    // u16, bit 15 none
inline constexpr uint64_t kImpactEvent = 158;  // u16, bit 15 none
inline constexpr uint64_t kSize = 176;
}  // namespace capture_field

// Record states (at kState).
namespace capture_state_value {
inline constexpr uint16_t kFree = 0, kPulled = 1, kLifted = 2, kDrawnIn = 3, kStored = 4, kFired = 5, kRolling = 6,
                          kDropped = 7, kExempt = 8;
}

inline constexpr uint32_t kCaptureVariantBase = 0x5E050000;

// The kind of the moby's class: the game state's class-to-kind map when it
// holds any entry, else the built-in list (577: 0; 572 and 866: 1; 270: 2).
uint8_t capture_kind(const ServicesContext& ctx, uint64_t row);
// The profile of the kind; the class-866 row of kind 1 for a moby of class 866.
const CaptureProfile* capture_profile(const ServicesContext& ctx, uint64_t row);
// The profile of a kind and class id; none past 13.
const CaptureProfile* capture_profile_of_kind(uint8_t kind, uint16_t class_id);
// The whole table in kind order, the class-866 row of kind 1 last.
std::span<const CaptureProfile> capture_profile_table();

// The record's offset when it is present: state neither 253 nor 254, a
// private block that is not empty and reaches the record's end, the
// full-template byte 1, a profile.
std::optional<uint64_t> capture_record_offset(const ServicesContext& ctx, uint64_t row);

// The sequence of a phase: the variant table's for a record whose variant
// word is 0x5E050000 + 0..2, else the profile's; 0 without a profile.
uint8_t capture_anim(const ServicesContext& ctx, uint64_t row, uint32_t phase);
// The record state, when the record is present.
std::optional<uint16_t> capture_state(const ServicesContext& ctx, uint64_t row);

// The weapon's capture, store and fire steps report their result here.
uint32_t capture_set_held(ServicesContext& ctx, uint64_t row, const CaptureProfile& profile, uint32_t taken);
// The keep-alive ran out or the weapon lost the creature.
void capture_release(ServicesContext& ctx, uint64_t row);
// True when the creature is stored (and left alone).
bool capture_drop(ServicesContext& ctx, uint64_t row);
void capture_land_state(ServicesContext& ctx, uint64_t row, uint8_t state);
void release_reset_kind6(ServicesContext& ctx, uint64_t row);
void play_anim_if_new_blend3(ServicesContext& ctx, uint64_t row, uint8_t sequence);

}  // namespace qz::game
