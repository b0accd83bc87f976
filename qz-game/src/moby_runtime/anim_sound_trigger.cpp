/*
 * Puts both animation positions on one sixteenth-frame scale and returns the first trigger in list
 * order between them.
 */
#include "qz-game/src/moby_runtime/anim_sound_trigger.hpp"

#include <algorithm>

#include "qz-game/src/core/convert.hpp"

namespace qz::game {

namespace {

// In 64 bits: a saturated phase plus the frame cannot overflow.
int64_t sixteenths(const HeroAnimQuery& q) {
    const float scaled = q.phase.to_host() * 16.0f;
    // Frame 3 at phase 0.5 gives 8 + 48 = 56.
    return int64_t{saturating_cast<int32_t>(scaled)} + int64_t{q.from_frame} * 16;
}

}  // namespace

std::optional<uint32_t> anim_sound_trigger(const formats::MobyBindPose& cls, const HeroAnimQuery& previous,
                                           const HeroAnimQuery& current) {
    if (previous.active_seq != previous.target_seq) return std::nullopt;
    const formats::MobySequence* s = cls.sequence(current.active_seq);
    if (!s || s->trigger_count() == 0 || s->triggers.empty()) return std::nullopt;
    const int64_t from = sixteenths(previous), to = sixteenths(current);
    const size_t n = std::min<size_t>(s->trigger_count(), s->triggers.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t t = s->triggers[i];
        // The signed cast makes an upper half of 0xFFFF time -1.
        const int64_t time = static_cast<int16_t>(t >> 16);
        // From 56 to 60, time 56 is excluded and 60 fires; a position that stands still or runs
        // back fires nothing.
        if (from < time && time <= to) return t;
    }
    return std::nullopt;
}

}  // namespace qz::game
