/*
 * Keeps the game's positioned sounds in a table of slots and turns them into a list of driver
 * commands. A request claims a slot and leaves it in state 7; the next step works out its volume,
 * pan, pitch and occlusion and sends the play command, and later steps send updates or a stop. The
 * step works in passes that share per-slot marks and volumes, so their order matters: owners and
 * distance first, then occlusion, then the commands. Random draws for probe points and bends
 * advance the caller's seed, so adding, dropping or reordering a draw changes what follows.
 */
#include "qz-game/src/audio/voice_players.hpp"

#include <limits>

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

using formats::ps2_add;
using formats::ps2_div;
using formats::ps2_flush_zero;
using formats::ps2_float_to_int;
using formats::ps2_mul;
using formats::ps2_sqrt;
using formats::ps2_sub;

constexpr Ps2Float kVpThreeHundred = Ps2Float::from_bits(0x43960000u);     // 300.0
constexpr Ps2Float kVpMinus180 = Ps2Float::from_bits(0xC3340000u);         // -180.0
constexpr Ps2Float kVpInversePi = Ps2Float::from_bits(0x3EA2F983u);        // 1/pi
constexpr Ps2Float kVpThreeQuarters = Ps2Float::from_bits(0x3F400000u);    // 0.75
constexpr Ps2Float kVpProbeNear = Ps2Float::from_bits(0x3F000000u);        // 0.5
constexpr Ps2Float kVpProbeFar = Ps2Float::from_bits(0x40C00000u);         // 6.0
constexpr int32_t kVpNoteUnits = 1524;

Ps2Float vp_pf(float f) { return ps2_flush_zero(Ps2Float::from_host(f)); }
float vp_hf(Ps2Float p) { return formats::ps2_to_ieee(p).to_host(); }

// Both 0 and -1 stand for no driver sound; a slot with either has nothing to update or stop.
bool vp_busy_handle(int32_t h) { return h != 0 && h != -1; }

// Leaves the driver handle alone; the command pass has already set it to -1 when it calls this.
void vp_free_slot(VoiceSlot& s) {
    s.state = 0;
    s.owner_kind = 2;
    s.emitter = -1;
}

Ps2Float vp_dot(const std::array<Ps2Float, 3>& d, const SlotPoint& row) {
    return ps2_add(ps2_add(ps2_mul(d[0], vp_pf(row[0])), ps2_mul(d[1], vp_pf(row[1]))), ps2_mul(d[2], vp_pf(row[2])));
}

// 0.75 of the way from the listener to `p`, at most 64 units long (plain floats).
SlotPoint vp_path_end(const SlotPoint& listener, const SlotPoint& p) {
    // A sound 40 units away gives a path of 30; one 200 away gives 150, which is cut to 64. What
    // lies in the last quarter before the sound therefore does not block it.
    SlotPoint v{0.75f * (p[0] - listener[0]), 0.75f * (p[1] - listener[1]), 0.75f * (p[2] - listener[2])};
    const float len = console_length(v);
    if (len >= 64.0f) {
        const float k = 64.0f / len;
        v = {v[0] * k, v[1] * k, v[2] * k};
    }
    return {listener[0] + v[0], listener[1] + v[1], listener[2] + v[2]};
}

bool vp_blocked(const VoiceCollision* collision, const SlotPoint& from, const SlotPoint& to) {
    // Without a collision world nothing is blocked.
    return collision != nullptr && collision->segment_hit(from, to).has_value();
}

int32_t vp_saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

std::optional<SlotPoint> LevelVoiceCollision::segment_hit(const SlotPoint& a, const SlotPoint& b) const {
    const Ps2Vec pa{vp_pf(a[0]), vp_pf(a[1]), vp_pf(a[2]), Ps2Float{}};
    const Ps2Vec pb{vp_pf(b[0]), vp_pf(b[1]), vp_pf(b[2]), Ps2Float{}};
    const CollisionResult hit = collision_query_segment(world_, nullptr, pa, pb, 0x82, 0, 0);
    if (hit.kind == kHitNone) return std::nullopt;
    return SlotPoint{vp_hf(hit.point.x), vp_hf(hit.point.y), vp_hf(hit.point.z)};
}

int32_t distance_volume(float d_in, float near_in, float far_in, int32_t volume_near, int32_t volume_far,
                        uint8_t falloff) {
    const Ps2Float d = vp_pf(d_in), near = vp_pf(near_in), far = vp_pf(far_in);
    // The two early returns also guard the division: past them near < d < far holds, so den is
    // above zero even for a definition whose distances are equal or swapped.
    if (d <= near) return volume_near;
    if (d >= far) return volume_far;
    // The difference of two file words can pass 32 bits: it saturates.
    const Ps2Float diff = formats::ps2_int_to_float(saturating_sub(volume_near, volume_far));
    Ps2Float num = ps2_sub(far, d);
    Ps2Float den = ps2_sub(far, near);
    // With near 10, far 30, volumes 1024 and 0 and d 15, the linear share is 15/20 and gives 768;
    // squared it is 225/400 and gives 576.
    if ((falloff & 0x01) != 0) {
        num = ps2_mul(num, num);
        den = ps2_mul(den, den);
    }
    const int32_t step = ps2_float_to_int(ps2_div(ps2_mul(num, diff), den));
    return saturating_add(volume_far, step);
}

float console_length(const SlotPoint& v) {
    const Ps2Float x = vp_pf(v[0]), y = vp_pf(v[1]), z = vp_pf(v[2]);
    const Ps2Float sum = ps2_add(ps2_add(ps2_mul(x, x), ps2_mul(y, y)), ps2_mul(z, z));
    return vp_hf(ps2_sqrt(sum));
}

int32_t pan_degrees(const SlotPoint& p, const VoiceListener& listener) {
    const std::array<Ps2Float, 3> d{ps2_sub(vp_pf(p[0]), vp_pf(listener.position[0])),
                                    ps2_sub(vp_pf(p[1]), vp_pf(listener.position[1])),
                                    ps2_sub(vp_pf(p[2]), vp_pf(listener.position[2]))};
    const Ps2Float a = vp_dot(d, listener.rows[0]);
    const Ps2Float b = vp_dot(d, listener.rows[1]);
    // Fades the pan in with distance in the listener's plane: 0 up to one unit, full from two.
    // This keeps a sound passing through the listener from jumping between sides. At 1.5 units an
    // angle of 90 degrees comes out near -45.
    Ps2Float f = ps2_sub(ps2_sqrt(ps2_add(ps2_mul(a, a), ps2_mul(b, b))), ps2::kOne);
    if (f < ps2::kZero) f = ps2::kZero;
    if (f > ps2::kOne) f = ps2::kOne;
    const Ps2Float angle = ps2_atan2(a, b);
    return ps2_float_to_int(ps2_mul(ps2_mul(ps2_mul(angle, kVpMinus180), f), kVpInversePi));
}

SlotPoint probe_point(const SlotPoint& listener, const VoiceCollision* collision, uint32_t& seed) {
    // The three draws come before the collision test, so a hit or a miss leaves the seed at the
    // same value. Their order is part of the random sequence.
    const Ps2Float alpha = ps2_rand_angle(seed);
    const Ps2Float beta = ps2_rand_angle(seed);
    const Ps2Float rho = ps2_rand_float(seed, kVpProbeNear, kVpProbeFar);
    const formats::Ps2SinCos sa = formats::ps2_sincos(alpha);
    const formats::Ps2SinCos sb = formats::ps2_sincos(beta);
    const Ps2Float lx = vp_pf(listener[0]), ly = vp_pf(listener[1]), lz = vp_pf(listener[2]);
    const Ps2Float px = ps2_add(lx, ps2_mul(ps2_mul(rho, sa.cos), sb.cos));
    const Ps2Float py = ps2_add(ly, ps2_mul(ps2_mul(rho, sa.sin), sb.cos));
    const Ps2Float pz = ps2_add(lz, ps2_mul(rho, sb.sin));
    SlotPoint point{vp_hf(px), vp_hf(py), vp_hf(pz)};
    if (collision != nullptr) {
        if (const std::optional<SlotPoint> hit = collision->segment_hit(listener, point)) {
            // A point behind a surface is pulled back to three quarters of the way to the hit, on
            // the listener's side: a hit 4 units away gives a point 3 units away.
            const Ps2Float hx = ps2_add(lx, ps2_mul(kVpThreeQuarters, ps2_sub(vp_pf((*hit)[0]), lx)));
            const Ps2Float hy = ps2_add(ly, ps2_mul(kVpThreeQuarters, ps2_sub(vp_pf((*hit)[1]), ly)));
            const Ps2Float hz = ps2_add(lz, ps2_mul(kVpThreeQuarters, ps2_sub(vp_pf((*hit)[2]), lz)));
            point = {vp_hf(hx), vp_hf(hy), vp_hf(hz)};
        }
    }
    return point;
}

int32_t start_voice(VoiceTable& table, const formats::SoundDef& def, uint32_t flags, uint32_t owner, uint8_t kind,
                    const PositionSource& source_a, const PositionSource& source_b, int32_t volume,
                    const SlotPoint& listener, uint32_t& seed) {
    // The definition and the request must agree: a sound that follows its owner needs the
    // stop-when-quiet flag, and one that does not must come without it.
    if ((def.follows_owner != 0) != ((flags & kVoiceStopWhenQuiet) != 0)) return -1;
    // kVoiceSlots means none found. Slots from 26 up are a reserve that only odd kinds may use,
    // and only when the first 26 are taken.
    size_t index = kVoiceSlots;
    for (size_t i = 0; i < 26; ++i) {
        if (table.slots[i].state == 0) {
            index = i;
            break;
        }
    }
    if (index == kVoiceSlots && (kind & 1) != 0) {
        for (size_t i = 26; i < kVoiceSlots; ++i) {
            if (table.slots[i].state == 0) {
                index = i;
                break;
            }
        }
    }
    if (index == kVoiceSlots) return -1;
    VoiceSlot& s = qz::at(table.slots, index);
    s.near_distance = def.near_distance;
    s.far_distance = def.far_distance;
    s.volume_far = def.volume_far;
    s.volume_near = def.volume_near;
    s.bend_low = def.bend_low;
    s.bend_high = def.bend_high;
    // Byte 0 holds follows_owner, byte 1 the falloff bits, the high half the bank sound: 1, 3 and
    // 0x25 pack to 0x00250301. The step unpacks the first two again.
    s.def_flags = uint32_t{def.follows_owner} | uint32_t{def.falloff} << 8 |
                  uint32_t{static_cast<uint16_t>(def.bank_sound)} << 16;
    s.def_extra = def.extra;
    s.request_id = -1;
    s.bank_sound = static_cast<uint16_t>(def.bank_sound);
    s.emitter = -1;
    s.volume = volume;
    // Kind 2 means no owner to track; the branch for the other kinds below replaces it.
    s.owner_kind = 2;
    s.second_position = {};
    if (kind == 2) {
        if (source_b.present == 1) {
            s.position = source_b.position;
        } else {
            // Heard at the listener: volume only, no falloff. The two bits are
            // set, not added, so that a request holding them keeps its others.
            s.position = listener;
            flags |= 0x11;
        }
    } else {
        const bool own = (source_a.present & 1) != 0;
        s.position[0] = own ? source_a.position[0] : listener[0];
        s.position[1] = own ? source_a.position[1] : listener[1];
        const float z = own ? source_a.position[2] : listener[2];
        // The sound sits one unit above its source. The step takes this unit off again when it
        // measures the owner's motion, so the two places must agree.
        s.position[2] = vp_hf(ps2_add(vp_pf(z), ps2::kOne));
        s.owner = owner;
        s.owner_kind = kind;
    }
    // This value serves only the audibility test. The slot keeps the unscaled volume, since the
    // step applies the distance again as things move.
    int32_t v = volume;
    if ((flags & kVoiceNoFalloff) == 0) {
        const SlotPoint off{vp_hf(ps2_sub(vp_pf(s.position[0]), vp_pf(listener[0]))),
                            vp_hf(ps2_sub(vp_pf(s.position[1]), vp_pf(listener[1]))),
                            vp_hf(ps2_sub(vp_pf(s.position[2]), vp_pf(listener[2])))};
        v = distance_volume(console_length(off), s.near_distance, s.far_distance, s.volume_near, s.volume_far,
                            def.falloff);
    }
    if (v < 32) {
        // The slot stays free; what was written into it is overwritten by the
        // next claim.
        s.owner_kind = 2;
        return -1;
    }
    s.flags = static_cast<uint8_t>(flags & 0xffu);
    // Claims the slot, after the last possible refusal; a return before this leaves it free.
    s.state = 7;
    s.occlusion_pos = 0;
    int32_t bend = def.bend_low;
    // The bend is drawn from the low bound up to, but not including, the high one: 100 and 110
    // with a draw of 37 give 107. Equal bounds draw nothing and leave the seed alone.
    const int32_t n = wrapping_sub(def.bend_high, def.bend_low);
    if (n != 0) {
        const int32_t r = static_cast<int32_t>(rand_field15(rand_next(seed)));
        bend = wrapping_add(bend, n == -1 ? 0 : r % n);
    }
    s.bend = bend;
    s.driver_handle = -1;
    return static_cast<int32_t>(index);
}

std::vector<SoundCommand> voice_players_step(VoiceTable& table, const VoiceContext& context) {
    std::vector<SoundCommand> out;
    const VoiceListener& lis = context.listener;
    const SlotPoint& cam = lis.position;

    // 1. The probe origin.
    const bool probing = context.view_mode == 0 || context.view_mode == 2;
    const SlotPoint origin = probing ? probe_point(cam, context.collision, context.seed) : cam;

    // 2. The listener history and velocity.
    if (table.history_ready == 0) {
        // Filling the whole history with the first position makes the first velocity zero, not a
        // leap from the origin.
        table.listener_history.fill(cam);
        table.history_ready = 1;
    }
    table.history_index = (table.history_index + 1) % 4;
    qz::at(table.listener_history, table.history_index) = cam;
    SlotPoint velocity{};
    int accepted = 0;
    for (uint64_t k = 0; k < 3; ++k) {
        // Four positions give three differences, newest first. Adding 4 or 3 before subtracting k
        // keeps the unsigned index from going below zero: at index 0 the pairs are 0-3, 3-2 and
        // 2-1.
        const SlotPoint& newer = qz::at(table.listener_history, (table.history_index + 4 - k) % 4);
        const SlotPoint& older = qz::at(table.listener_history, (table.history_index + 3 - k) % 4);
        const SlotPoint diff{newer[0] - older[0], newer[1] - older[1], newer[2] - older[2]};
        // A move of a unit or more in one step counts as a cut: it and the older differences are
        // dropped. If it is the newest one, the velocity is zero and no pitch jump is heard.
        if (console_length(diff) >= 1.0f) break;
        velocity = {velocity[0] + diff[0], velocity[1] + diff[1], velocity[2] + diff[2]};
        ++accepted;
    }
    if (accepted >= 2) {
        const float c = static_cast<float>(accepted);
        velocity = {velocity[0] / c, velocity[1] / c, velocity[2] / c};
    }

    // 3. The six group volumes.
    const int64_t e = context.effects_volume, m = context.music_volume;
    const bool scene = context.cutscene != 0;
    // The products are 64-bit, so large settings cannot overflow before they are saturated. An
    // effects volume of 1000 gives group 0 800, or 400 in a cut-scene, where the music group is
    // silent.
    const std::array<int64_t, 6> groups{
        scene ? 8 * e / 20 : 8 * e / 10,
        scene ? 0 : (lis.underwater != 0 ? 3 * m / 5 : m),
        context.menu_music != 0 ? m : 8 * e / 10,
        scene ? 7 * e / 20 : 7 * e / 10,
        7 * e / 10,
        e,
    };
    for (size_t g = 0; g < groups.size(); ++g)
        out.emplace_back(SetGroupVolumeCommand{static_cast<uint8_t>(g), vp_saturate(groups[g])});

    // 4. Pass 1: owners, volumes and marks.
    std::array<uint8_t, kVoiceSlots> marks{};
    // Mark bits: 0x01 send a volume, 0x02 also pan, 0x04 also pitch, 0x08 test occlusion, 0x10
    // only query, 0x20 stop. Zero means the slot is skipped.
    std::array<int32_t, kVoiceSlots> vols{};
    std::array<float, kVoiceSlots> dopplers{};
    const bool heard_view = context.view_mode == 0 || context.view_mode == 2 || context.view_mode == 6;
    for (size_t i = 0; i < kVoiceSlots; ++i) {
        VoiceSlot& s = table.slots[i];
        // The command pass clears the handle, so a started slot is passed over here until a new
        // handle has been stored in it.
        if (s.state != 7 && !vp_busy_handle(s.driver_handle)) continue;
        std::optional<SlotPoint> owner_at;
        if (s.owner_kind != 2) {
            owner_at = context.mobys.moby_position(s.owner);
            if (!owner_at) {
                // When the owner is gone, the sound stays at its last position as an ownerless
                // one, unless its definition follows the owner; then it is stopped. State 6 has
                // already been sent its stop, and state 4 gets one just below.
                s.owner_kind = 2;
                if (s.state != 4 && s.state != 6 && (s.def_flags & 0xffu) != 0) {
                    marks[i] = 0x20;
                    continue;
                }
            }
        }
        if (s.state == 4) {
            marks[i] = 0x20;
            continue;
        }
        // In the other views running sounds are only queried and keep their last settings, but a
        // newly claimed slot still goes on to be played.
        if (!heard_view && s.state != 7) {
            marks[i] = 0x10;
            continue;
        }
        SlotPoint motion{};
        if (owner_at && (s.flags & kVoiceStayPut) == 0) {
            const SlotPoint& o = *owner_at;
            // Motion is measured before the position is overwritten. With the owner going from z 5
            // to 5.5, the slot goes from 6 to 6.5 and the motion is 0.5.
            motion = {o[0] - s.position[0], o[1] - s.position[1], o[2] - (s.position[2] - 1.0f)};
            s.position = {o[0], o[1], o[2] + 1.0f};
        }
        const SlotPoint to{vp_hf(ps2_sub(vp_pf(cam[0]), vp_pf(s.position[0]))),
                           vp_hf(ps2_sub(vp_pf(cam[1]), vp_pf(s.position[1]))),
                           vp_hf(ps2_sub(vp_pf(cam[2]), vp_pf(s.position[2])))};
        const float len = console_length(to);
        float doppler = 0.0f;
        // A sound exactly at the listener has no direction; skipping it avoids a division by zero.
        if (len > 0.0f) {
            // The speed of sound and listener towards one another along the line between them,
            // positive when they close in, which raises the note later.
            doppler = (to[0] / len) * (motion[0] - velocity[0]) + (to[1] / len) * (motion[1] - velocity[1]) +
                      (to[2] / len) * (motion[2] - velocity[2]);
        }
        dopplers[i] = doppler;
        const uint8_t falloff = static_cast<uint8_t>((s.def_flags >> 8) & 0xffu);
        // 1024 is full volume: a slot volume of 800 with a factor of 512 gives 400.
        int32_t factor = 1024;
        int32_t vol = s.volume;
        uint8_t mark = 0;
        if ((s.flags & kVoiceNoFalloff) == 0) {
            factor = distance_volume(len, s.near_distance, s.far_distance, s.volume_near, s.volume_far, falloff);
            vol = vp_saturate(int64_t{s.volume} * factor / 1024);
            // Falloff bit 1 exempts a sound from occlusion, and so does playing without falloff.
            if ((falloff & 0x02) == 0) mark |= 0x08;
        }
        if (lis.underwater != 0 && (falloff & 0x04) == 0 && s.position[2] > lis.water_height) vol /= 2;
        mark |= 0x01;
        vols[i] = vol;
        // Both the distance factor and the resulting volume must be low, so a sound quiet only
        // because of the water or its own volume is not stopped for it.
        if (factor < 32 && vol <= 31 && (s.flags & kVoiceStopWhenQuiet) != 0) {
            marks[i] = 0x20;
            continue;
        }
        if ((s.flags & kVoiceVolumeOnly) == 0) {
            mark |= 0x02;
            if ((s.flags & kVoiceNoPitch) == 0) mark |= 0x04;
        }
        marks[i] = mark;
    }

    // 5. Pass 2: occlusion.
    for (size_t i = 0; i < kVoiceSlots; ++i) {
        if ((marks[i] & 0x08) == 0) continue;
        VoiceSlot& s = table.slots[i];
        if (s.state == 7) {
            if (!probing) continue;
            // The six points are drawn at most once per tick and shared by the slots that start in
            // it, which bounds the extra random draws.
            if (table.probe_ready != 1 || table.probe_tick != context.tick) {
                for (SlotPoint& p : table.probe_points) p = probe_point(cam, context.collision, context.seed);
                table.probe_ready = 1;
                table.probe_tick = context.tick;
            }
            const SlotPoint end = vp_path_end(cam, s.position);
            for (size_t k = 0; k < 6; ++k) {
                const uint8_t blocked = vp_blocked(context.collision, table.probe_points[k], end) ? 1 : 0;
                // One ray fills six entries, so a new sound starts with a full history instead of
                // fading in or out. Four blocked rays of six make 24 entries and turn a volume of
                // 600 into 400.
                for (size_t j = 0; j < 6; ++j) qz::at(s.occlusion, 6 * k + j) = blocked;
            }
        } else if (probing) {
            const uint64_t previous = s.occlusion_pos % 36;
            s.occlusion_pos = (s.occlusion_pos + 1) % 36;
            // Mixing in the slot number spreads the rays over the ticks. Stop-when-quiet sounds
            // are tested every second tick, others every fourth; between tests the last result is
            // copied on. Slot 3 at tick 7 has phase 4, so an ordinary sound is tested then.
            const uint32_t phase = context.tick ^ static_cast<uint32_t>(i);
            const bool now = (s.flags & kVoiceStopWhenQuiet) != 0 ? (phase & 1) != 0 : (phase % 4) == 0;
            uint8_t entry = qz::at(s.occlusion, previous);
            if (now) entry = vp_blocked(context.collision, origin, vp_path_end(cam, s.position)) ? 1 : 0;
            qz::at(s.occlusion, s.occlusion_pos) = entry;
        }
        // Up to 18 blocked entries cost nothing, and from there the volume falls evenly: 27 leave
        // half, 36 leave silence. The formula would give exactly 1 at 18, so there is no step
        // where it sets in.
        int n = 0;
        for (uint8_t b : s.occlusion) n += b != 0 ? 1 : 0;
        if (n > 35) {
            vols[i] = 0;
        } else if (n >= 19) {
            vols[i] = vp_saturate(int64_t{36 - n} * vols[i] / 18);
        }
    }

    // 6. Pass 3: the commands.
    for (size_t i = 0; i < kVoiceSlots; ++i) {
        const uint8_t mark = marks[i];
        if (mark == 0) continue;
        VoiceSlot& s = table.slots[i];
        // Taken before it is cleared, as the commands below still need the old handle.
        const int32_t handle = s.driver_handle;
        s.driver_handle = -1;
        if ((mark & 0x20) != 0) {
            // A slot that was never played has no driver sound, so it is freed at once. A started
            // one is stopped, queried and kept in state 6.
            if (s.state == 7) {
                vp_free_slot(s);
            } else {
                out.emplace_back(StopSoundCommand{handle});
                out.emplace_back(QuerySoundCommand{handle, i});
                s.state = 6;
            }
            continue;
        }
        if ((mark & 0x10) != 0) {
            out.emplace_back(QuerySoundCommand{handle, i});
            continue;
        }
        // Tells an update which values count: 1 volume, 6 pan, 8 note, 16 bend. The play command
        // takes the values without it.
        int32_t flags = 1;
        if (s.bend != 0) flags |= 16;
        int32_t pan = 0;
        if ((mark & 0x02) != 0) {
            pan = pan_degrees(s.position, lis);
            flags |= 6;
        }
        int32_t note = 0;
        if ((mark & 0x04) != 0) {
            const int64_t shift = ps2_float_to_int(ps2_mul(vp_pf(dopplers[i]), kVpThreeHundred));
            // Multiplying in 64 bits before dividing keeps the precision: a closing speed of 0.5
            // gives 150 and then a note shift of 308.
            note = vp_saturate(shift * kVpNoteUnits / 741);
            flags |= 8;
        }
        const uint8_t falloff = static_cast<uint8_t>((s.def_flags >> 8) & 0xffu);
        // Lowers the note under water even for a sound without pitch changes, hence the flag is
        // set again; falloff bit 3 exempts a sound.
        if (lis.underwater != 0 && (falloff & 0x08) == 0) {
            note = saturating_sub(note, kVpNoteUnits);
            flags |= 8;
        }
        if (s.state == 7) {
            out.emplace_back(PlaySoundCommand{s.bank_sound, vols[i], pan, note, s.bend, i});
            s.state = 1;
        } else {
            out.emplace_back(UpdateSoundCommand{handle, flags, vols[i], pan, note, s.bend, i});
        }
    }
    return out;
}

}  // namespace qz::game
