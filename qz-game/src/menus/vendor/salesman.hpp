// The vendor's salesman: he greets the hero, comments now and then on the
// browsing, chatters after long idle spells, and speaks his line at a fixed
// point of each talking animation. Random choices take one step of the
// game's generator; its bit 16 picks the variant of a line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/menus/vendor/tables.hpp"

namespace qz::game::vendor {

// What the vendor's animations touch of a moby animation state.
struct VendorAnimState {
    float blend = 0;
    float rate = 0;  // the rate factor
    float speed = 0;
    uint8_t sequence = 0;  // 255: the track's own
    uint8_t frame = 0;
    uint8_t target_sequence = 0;
    uint8_t target_frame = 0;
    uint8_t flags = 0;  // bit 1: the sequence has reached its end
    friend bool operator==(const VendorAnimState&, const VendorAnimState&) = default;
};
inline constexpr uint8_t kVendorAnimEnded = 2;

// The animation services of a class (starting or blending into a sequence,
// advancing one step), which the moby animation code provides.
class VendorAnimator {
public:
    virtual ~VendorAnimator() = default;
    virtual void play(VendorAnimState& state, const VendorClassAnim& cls, uint8_t sequence, int32_t start,
                      int32_t blend) = 0;
    virtual void advance(VendorAnimState& state, const VendorClassAnim& cls) = 0;
};

// The moby animation's own play and advance over the class's sequences (its
// `pose`), in the console's arithmetic. The vendor's state maps onto the
// moby state: blend = phase, rate factor = speed, speed = step, the frame
// bytes = current and next frame, flags = the advance flags.
class VendorSequenceAnimator final : public VendorAnimator {
public:
    void play(VendorAnimState& state, const VendorClassAnim& cls, uint8_t sequence, int32_t start,
              int32_t blend) override;
    void advance(VendorAnimState& state, const VendorClassAnim& cls) override;
};
formats::MobyAnimState vendor_moby_anim_state(const VendorAnimState& state);
VendorAnimState vendor_anim_state(const formats::MobyAnimState& state);

inline constexpr int32_t kTrackAbsent = -2, kTrackOwn = -1;

struct SalesmanAnim {
    int32_t track = kTrackAbsent;  // -2 not started
    int64_t last_line_frame = 0;
    VendorAnimState anim;
    int32_t frames_in_state = 0;
    uint32_t variant = 0;
    uint32_t line_base = 0;
    int32_t line = 0;
    uint8_t line_wanted = 0;
    uint8_t line_armed = 0;
    uint8_t line_stage = 0;  // 1 requested, 2 ready, 3 spoken
    uint8_t state = 0;  // 0 idle, 2 idle after talking, 3 returning, 4..6 talking, 10 greeting, 11 comment, 12 chatter
    friend bool operator==(const SalesmanAnim&, const SalesmanAnim&) = default;
};

inline constexpr std::array<int32_t, 6> kDefaultTalkThresholds = {100, 100, 200, 100, 44, 100};

// One step of the game's generator; its bit 16.
uint32_t vendor_random_bit(uint32_t& seed);

SalesmanAnim salesman_greeting(const VendorClassAnim& cls, uint32_t line_base, uint32_t& seed,
                               VendorAnimator& animator);
void salesman_event_cursor_moved(SalesmanAnim& s, uint32_t& seed, uint64_t frame_counter);
// The line spoken this step, if any.
std::optional<int32_t> salesman_step(SalesmanAnim& s, const VendorClassAnim& cls,
                                     const std::array<int32_t, 6>& thresholds, VendorAnimator& animator);
// The animation's position in sixteenths of the frames' time values.
float salesman_position(const SalesmanAnim& s, const VendorClassAnim& cls);

}  // namespace qz::game::vendor
