/*
 * Each step unpacks an instance's five stored words into signed heads, runs the routine its
 * o_class selects against the listener, and writes the heads back. The routines share the same
 * helpers: count_down decides whether a play may start, start and claim obtain a voice and mark
 * it, and rearm sets the next wait. A voice counts as the instance's own only while the slot's
 * emitter equals the instance's index, so a remembered slot that has passed to another emitter is
 * left alone. Delays and random positions draw from the one seed, so the order of instances and
 * the number of draws change later results.
 */
#include "qz-game/src/audio/level_instances.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// The five heads of an instance as signed words.
struct LiHeads {
    int32_t def_index = -1;
    int32_t delay_min = 0;
    int32_t delay_max = 0;
    // Counted in steps, while the two delays are in seconds; rearm converts between them.
    int32_t countdown = 0;
    int32_t slot = -1;
};

LiHeads li_read(const std::array<uint32_t, 5>& w) {
    return {std::bit_cast<int32_t>(w[0]), std::bit_cast<int32_t>(w[1]), std::bit_cast<int32_t>(w[2]),
            std::bit_cast<int32_t>(w[3]), std::bit_cast<int32_t>(w[4])};
}

void li_write(std::array<uint32_t, 5>& w, const LiHeads& h) {
    w = {std::bit_cast<uint32_t>(h.def_index), std::bit_cast<uint32_t>(h.delay_min),
         std::bit_cast<uint32_t>(h.delay_max), std::bit_cast<uint32_t>(h.countdown), std::bit_cast<uint32_t>(h.slot)};
}

// a - b in console floats.
SlotPoint li_console_diff(const SlotPoint& a, const SlotPoint& b) {
    SlotPoint out{};
    for (size_t k = 0; k < 3; ++k)
        out[k] = formats::ps2_to_ieee(formats::ps2_sub(formats::ps2_flush_zero(Ps2Float::from_host(a[k])),
                                                       formats::ps2_flush_zero(Ps2Float::from_host(b[k]))))
                     .to_host();
    return out;
}

// Lives for one instance in one step and holds only references. The heads it changes are the
// caller's local copy, which reaches the stored words through li_write afterwards.
struct LiStep {
    AudioState& audio;
    const VoiceListener& listener;
    uint32_t& seed;
    const formats::SoundInstance& inst;
    int32_t index;
    LiHeads& h;

    // The range test comes before the table access, because the slot comes from stored words and
    // is -1 when no voice is held. A voice with another emitter gives null, as no slot does.
    VoiceSlot* mine() {
        if (h.slot < 0 || h.slot > 29) return nullptr;
        VoiceSlot& s = qz::at(audio.voice_table.slots, static_cast<size_t>(h.slot));
        return s.emitter == index ? &s : nullptr;
    }
    bool mine_busy() {
        const VoiceSlot* s = mine();
        return s != nullptr && s->state != 0;
    }
    // True when a play may start now.
    bool count_down() {
        // From 3 the calls give 2, 1 and 0, and the third lets the play start. A negative value is
        // first raised to 1 and so reaches 0 at once. At 0 it stays there until rearm sets a new
        // wait.
        if (h.countdown != 0) h.countdown = std::max(h.countdown, 1) - 1;
        return h.countdown == 0;
    }
    void rearm() {
        // Without a positive maximum the countdown stays at 0, so the next play may start as soon
        // as the voice is idle.
        if (h.delay_max <= 0) return;
        const uint32_t field = rand_field15(rand_next(seed));
        const int32_t n = wrapping_sub(h.delay_max, h.delay_min);
        if (n == 0) fatal_line("randi(0): division by zero (break 7 on the PS2)");
        // The maximum itself is not drawn when it exceeds the minimum: with delays 2 and 5, n is 3
        // and r is 0, 1 or 2. An r of 1 gives 3 seconds and a countdown of 180. Any remainder by
        // -1 is 0, so that case skips the division.
        const int32_t r = n == -1 ? 0 : static_cast<int32_t>(field) % n;
        const int32_t seconds =
            saturating_cast<int32_t>(static_cast<float>(int64_t{h.delay_min} + r) + 0.5f);
        h.countdown = saturating_cast<int32_t>(static_cast<float>(seconds) * 60.0f);
    }
    // A voice in state 7 is freed here, with its emitter cleared, while other states except 0 and
    // 6 are set to 4. The slot is forgotten in each case, so mine() returns null from then on.
    void release() {
        if (VoiceSlot* s = mine()) {
            if (s->state == 7) {
                s->state = 0;
                s->owner_kind = 2;
                s->emitter = -1;
            } else if (s->state != 0 && s->state != 6) {
                s->state = 4;
            }
        }
        h.slot = -1;
    }
    SlotPoint position() const { return {inst.matrix[12], inst.matrix[13], inst.matrix[14]}; }
    // Takes a point in the instance's own axes to the world: c scales the matrix rows starting at
    // 0, 4 and 8, and the translation at 12 is added. The point (1, 0, 0) gives the position plus
    // the first row.
    SlotPoint at_local(const std::array<float, 3>& c) const {
        const auto& m = inst.matrix;
        SlotPoint p = position();
        for (size_t k = 0; k < 3; ++k) p[k] = p[k] + c[0] * m[k] + c[1] * m[4 + k] + c[2] * m[8 + k];
        return p;
    }
    int32_t start(const formats::SoundDef& def, uint32_t flags, int32_t volume) {
        return start_voice(audio.voice_table, def, flags, 0, 2, PositionSource{}, PositionSource{1, position()},
                           volume, listener.position, seed);
    }
    // A negative slot is stored too, so after a failed start mine() returns null and the next step
    // can try again.
    void claim(int32_t slot) {
        h.slot = slot;
        if (slot < 0) return;
        VoiceSlot& s = qz::at(audio.voice_table.slots, static_cast<size_t>(slot));
        s.request_id = static_cast<int16_t>(h.def_index);
        s.emitter = index;
    }
    std::optional<formats::SoundDef> def() const {
        // Must precede the cast, which would turn -1 into a huge unsigned index.
        if (h.def_index < 0) return std::nullopt;
        return find_sound_def(audio.level.defs, 0, 0, static_cast<uint64_t>(h.def_index));
    }
    std::array<float, 3> local_of_listener() const {
        const SlotPoint p = position();
        return formats::emitter_local_point(
            inst, {listener.position[0] - p[0], listener.position[1] - p[1], listener.position[2] - p[2]});
    }

    void point() {
        if (h.def_index < 0) return;
        const SlotPoint p = position();
        const float d = console_length(li_console_diff(listener.position, p));
        // The gap of 1 between starting and releasing keeps a listener at the edge from toggling
        // the sound. With range 10, a distance of 9.5 may start it, 10.5 changes nothing and 11.5
        // releases it.
        if (inst.range > d) {
            const std::optional<formats::SoundDef> sd = def();
            // The countdown is tested last, so it runs only while the definition exists and the
            // voice is idle; the wait is measured from the end of a sound, not its start.
            if (!sd || mine_busy() || !count_down()) return;
            claim(start(*sd, sd->follows_owner != 0 ? kVoiceStopWhenQuiet : 0, 1024));
            rearm();
        } else if (d > inst.range + 1.0f) {
            release();
        }
    }

    // Works in the box's local space, where the box spans -1 to 1 on each axis. The range is taken
    // into the same space, so the lengths compared below share one scale.
    void nearest_box() {
        const std::array<float, 3> local = local_of_listener();
        const std::array<float, 3> extent = formats::emitter_local_point(inst, {inst.range, inst.range, inst.range});
        const float extent_len = console_length(extent);
        const float local_len = console_length(local);
        if (local_len >= extent_len) {
            release();
            return;
        }
        const std::optional<formats::SoundDef> sd = def();
        if (!sd) return;
        std::array<float, 3> clamped = local;
        int32_t volume = sd->volume_near;
        const bool inside = std::abs(local[0]) <= 1.0f && std::abs(local[1]) <= 1.0f && std::abs(local[2]) <= 1.0f;
        if (!inside) {
            // Clamping gives the nearest point of the box: (2, 0.5, -3) becomes (1, 0.5, -1). The
            // volume then depends on where the listener's length lies between that point's length
            // and the range's.
            for (float& c : clamped) c = std::clamp(c, -1.0f, 1.0f);
            volume = distance_volume(local_len, console_length(clamped), extent_len, sd->volume_near, sd->volume_far,
                                     sd->falloff);
        }
        VoiceSlot* s = nullptr;
        if (mine_busy()) {
            s = mine();
        } else {
            if (!count_down()) {
                h.slot = -1;
                return;
            }
            // The volume is worked out here from the box, so the voice is started without its own
            // falloff.
            const uint32_t flags = kVoiceNoFalloff | (sd->follows_owner != 0 ? kVoiceStopWhenQuiet : 0);
            claim(start(*sd, flags, volume));
            rearm();
            s = mine();
        }
        if (s == nullptr) return;
        // Written on each step, also for a voice already playing, so the sound slides along the
        // box and changes volume as the listener moves.
        s->volume = volume;
        s->position = at_local(clamped);
    }

    void random_box() {
        const std::array<float, 3> local = local_of_listener();
        const std::array<float, 3> extent = formats::emitter_local_point(inst, {inst.range, inst.range, inst.range});
        // The converted range can have negative components, hence the absolute values. Leaving the
        // area only returns: a voice already playing is not released and the countdown stands
        // still.
        for (size_t c = 0; c < 3; ++c)
            if (!(std::abs(local[c]) <= std::abs(extent[c]) + 1.0f)) return;
        if (mine_busy()) return;
        if (!count_down()) {
            h.slot = -1;
            return;
        }
        if (const std::optional<formats::SoundDef> sd = def()) {
            claim(start(*sd, 0, 1024));
            if (VoiceSlot* s = mine()) {
                const Ps2Float lo = Ps2Float::from_host(-1.0f), hi = ps2::kOne;
                // Drawn only when a voice was obtained, one draw per axis in x, y, z order;
                // changing the order or number of draws would shift every later use of the seed.
                const float r0 = ps2_rand_float(seed, lo, hi).to_host();
                const float r1 = ps2_rand_float(seed, lo, hi).to_host();
                const float r2 = ps2_rand_float(seed, lo, hi).to_host();
                s->position = at_local({r0, r1, r2});
            }
        } else {
            h.slot = -1;
        }
        rearm();
    }

    // Uses neither range nor countdown: the sound starts when the listener is under water and no
    // own voice is busy, starts again after it ends, and is released on surfacing.
    void under_water() {
        if (VoiceSlot* s = mine()) {
            const bool busy = s->state != 0;
            if (listener.underwater == 0) {
                if (busy) release();
                return;
            }
            if (busy) return;
        } else if (listener.underwater == 0) {
            return;
        }
        // A negative index looks up definition 0 here, whereas def() finds none for it.
        const std::optional<formats::SoundDef> sd =
            find_sound_def(audio.level.defs, 0, 0, static_cast<uint64_t>(std::max(h.def_index, 0)));
        if (!sd) {
            h.slot = -1;
            return;
        }
        h.slot = start_voice(audio.voice_table, *sd, 0x15, 0, 2, PositionSource{}, PositionSource{}, 1024,
                             listener.position, seed);
        // Without this mark mine() would not recognise the voice on the next step, and another
        // would be started.
        if (h.slot >= 0) qz::at(audio.voice_table.slots, static_cast<size_t>(h.slot)).emitter = index;
    }
};

}  // namespace

void level_instances_step(AudioState& audio, const VoiceListener& listener, uint32_t& seed) {
    for (size_t i = 0; i < audio.instances.size(); ++i) {
        const formats::SoundInstance& inst = audio.instances[i];
        // The heads lie in a list parallel to the instances, so both must keep the same order and
        // length.
        std::array<uint32_t, 5>& words = qz::at(audio.instance_pvar_heads, i);
        LiHeads h = li_read(words);
        LiStep step{audio, listener, seed, inst, narrow<int32_t>(i), h};
        switch (inst.o_class) {
            case 0: step.point(); break;
            case 1: step.nearest_box(); break;
            case 2: step.random_box(); break;
            case 5: step.under_water(); break;
            default: break;
        }
        li_write(words, h);
    }
}

}  // namespace qz::game
