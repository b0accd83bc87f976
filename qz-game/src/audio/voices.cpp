/*
 * Turns volumes, pans and priorities into hardware voice state. A new tone first claims a voice
 * through `voice_allocate`; `pan_volume` gives a linear left and right pair, and
 * `voice_volume_register` packs such a pair into the register word. Claims keep the linear pair,
 * so `set_group_volume` can recompute registers from it at each volume change without accumulating
 * error. All of them share the tables in `SoundPlayer`, which `sound_player_new` must fill first.
 */
#include "qz-game/src/audio/voices.hpp"

#include <algorithm>
#include <numbers>
#include <tuple>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {

// One side of the square law, in 64 bits: the console's value wherever its
// 32-bit arithmetic holds (factors up to 1448), the register half saturating
// at 0x7fff beyond.
uint32_t voices_law_half(int64_t factor, int16_t x) {
    const int64_t y = strict_mul(factor, int64_t{std::min<int16_t>(x, 32766)});
    // |y / 1024| past 2^31 squares past any register value: clamp it first.
    const int64_t q = std::clamp<int64_t>(y / 1024, -(int64_t{1} << 31), int64_t{1} << 31);
    // With factor 1024, x = 16383 gives q = 16383, m = 8191 and a result of 4095; full scale gives
    // 16383.
    const int64_t m = strict_mul(q, q) / 32766;
    // Squaring loses the sign, so it is restored here; y from -1023 to -1 already truncated to q =
    // 0.
    const int64_t v = y < -1023 ? -m : m;
    if (v > 0xffff || v < -0xffff) return 0x7fff;
    return uint32_t{wrapping_cast<uint16_t>(v)} >> 1;
}

uint32_t voices_linear_half(int16_t x) { return uint32_t{wrapping_cast<uint16_t>(x)} >> 1; }

int16_t voices_side(int64_t v) { return narrow<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

// Negative handles sort after all non-negative ones, -1 last.
bool UnsignedHandleOrder::operator()(int32_t a, int32_t b) const {
    return wrapping_cast<uint32_t>(a) < wrapping_cast<uint32_t>(b);
}

std::array<PanEntry, kPanEntries> build_pan_table() {
    std::array<PanEntry, kPanEntries> table{};
    for (size_t i = 0; i < kPanEntries; ++i) {
        // Each index is half a degree, so indices 0 to 179 sweep one quarter turn; index 90 is 45
        // degrees, where cosine and sine are equal.
        const double a = double(narrow<int32_t>(i)) * std::numbers::pi / 360.0;
        const double c = std::clamp(host::cos_f64(a) * 16383.0, -32768.0, 32767.0);
        const double s = std::clamp(host::sin_f64(a) * 16383.0, -32768.0, 32767.0);
        qz::at(table, i) = PanEntry{saturating_cast<int16_t>(c), saturating_cast<int16_t>(s)};
    }
    // Replaces the computed sine of about 143, so it must follow the loop.
    qz::at(table, 1).sin = 182;
    return table;
}

SoundPlayer sound_player_new() {
    SoundPlayer p;
    p.group_volumes.fill(1024);
    p.group_scales.fill(0x10000);
    p.voice_ranges.fill(VoiceRange{0, 47});
    // Ranges include both ends: these groups can't take voices 0 to 23, while the others may use
    // all 48.
    for (size_t g : {size_t{1}, size_t{2}, size_t{4}}) qz::at(p.voice_ranges, g) = VoiceRange{24, 47};
    p.pan_table = build_pan_table();
    return p;
}

VoicePick voice_allocate(SoundPlayer& player, SpuState& spu, uint8_t group, int8_t priority) {
    const VoiceRange range = qz::at(player.voice_ranges, std::min<size_t>(group, kVoiceGroups - 1));
    if (range.last < range.first) return {};
    std::optional<uint64_t> chosen;
    for (uint64_t v = range.first; v <= range.last; ++v) {
        const VoiceClaim& c = qz::at(player.claims, v);
        // A sound's claim can outlive its tone, so a claim whose voice has died counts as free.
        if (c.state == kClaimFree || (c.state == kClaimSound && !voice_alive(qz::at(spu.voices, v), c.voice_id))) {
            chosen = v;
            break;
        }
    }
    if (!chosen) {
        for (uint64_t v = range.first; v <= range.last; ++v) {
            const VoiceClaim& c = qz::at(player.claims, v);
            // Equal priority may be displaced, and the victim may belong to another group, as only
            // range and priority are tested.
            if (c.state != kClaimSound || c.priority > priority) continue;
            if (!chosen) {
                chosen = v;
                continue;
            }
            const VoiceClaim& best = qz::at(player.claims, *chosen);
            // Lowest priority goes first, then earliest start, then lowest index: for a request of
            // priority 4, a 3 started at tick 20 loses before a 3 from tick 40.
            if (std::tie(c.priority, c.start_tick, v) < std::tie(best.priority, best.start_tick, *chosen)) chosen = v;
        }
        if (!chosen) return {};
        // Silences the displaced tone at once, without a release.
        Envelope& env = qz::at(spu.voices, *chosen).envelope;
        env.phase = kEnvOff;
        env.level = 0;
    }
    qz::at(player.claims, *chosen) = VoiceClaim{};
    return {true, *chosen};
}

int64_t group_factor(const SoundPlayer& player, uint8_t group) {
    const int64_t volume = qz::at(player.group_volumes, group);
    const int64_t scale = qz::at(player.group_scales, group);
    return strict_mul(volume, scale) / 0x10000;
}

uint32_t voice_volume_register(const SoundPlayer& player, int16_t left, int16_t right, uint8_t group) {
    if (group >= 15) return voices_linear_half(right) << 16 | voices_linear_half(left);
    const int64_t s = group_factor(player, group);
    return voices_law_half(s, right) << 16 | voices_law_half(s, left);
}

void set_group_volume(SoundPlayer& player, uint8_t group, int32_t volume, SpuState& spu) {
    if (group >= kVoiceGroups) return;
    int32_t& stored = qz::at(player.group_volumes, group);
    // An unchanged volume rewrites nothing, even if the group's scale has changed since.
    if (stored == volume) return;
    stored = volume;
    for (size_t v = 0; v < player.claims.size(); ++v) {
        const VoiceClaim& c = qz::at(player.claims, v);
        SpuVoice& voice = qz::at(spu.voices, v);
        // A differing key-on count means the voice was started again after this claim, so its
        // register belongs to another tone.
        if (c.state == kClaimFree || c.group != group || c.voice_id != voice.key_on_count) continue;
        voice.volume = voice_volume_register(player, c.left, c.right, group);
    }
}

PanPair pan_volume(const SoundPlayer& player, int32_t sound_volume, int32_t sound_pan, int32_t tone_volume,
                   int32_t tone_pan) {
    // 258 / 127 scales two full volumes of 127 to 32766; products that would divide to zero return
    // silence early.
    int64_t e = strict_mul(strict_mul(int64_t{tone_volume}, int64_t{sound_volume}), int64_t{258});
    if (e >= -126 && e <= 126) return {};
    e /= 127;
    if (player.mono != 0) return {voices_side(e), voices_side(e)};
    int64_t a = (int64_t{sound_pan} + int64_t{tone_pan}) % 360;
    if (a < 0) a += 360;
    // Rotates the circle so that full left (270) is index 0, centre is 90 and full right is 180.
    a = a < 270 ? a + 90 : a - 270;
    int64_t left = 0;
    int64_t right = 0;
    if (a < 180) {
        const PanEntry p = qz::at(player.pan_table, narrow<size_t>(a));
        left = strict_mul(e, int64_t{p.cos}) / 16383;
        right = strict_mul(e, int64_t{p.sin}) / 16383;
    } else {
        // The rear half swaps cosine and sine to sweep back from right to left, so pan 180 sounds
        // like the centre.
        const PanEntry p = qz::at(player.pan_table, narrow<size_t>(a - 180));
        left = strict_mul(e, int64_t{p.sin}) / 16383;
        right = strict_mul(e, int64_t{p.cos}) / 16383;
    }
    return {voices_side(left), voices_side(right)};
}

}  // namespace qz::game
