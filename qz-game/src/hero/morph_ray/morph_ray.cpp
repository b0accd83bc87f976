/*
 * Runs the held beam item for one tick, from the fire button to the beam, its light and its sound
 * commands. The handler first settles whether the hero is firing; if not, it lets the target go,
 * fades the light and returns. While firing it takes an aim, lets the target picker turn it toward
 * a candidate, drains the held target and then steps the beam with the result. Everything that
 * lasts between ticks sits in the hero's MorphState: the held target, the countdowns, the light's
 * slot and the beam. The stop routine puts that state out from outside the handler.
 */
#include "qz-game/src/hero/morph_ray/morph_ray.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

constexpr float kMrPi = 3.14159265f;
constexpr float kMrTwoPi = 6.28318531f;
constexpr float kMrCone = 0.17453292f;
constexpr uint32_t kMrNoLight = 0xffffffffu;

// The difference of two angles folded into [0, pi].
float mr_wrapped(float a, float b) {
    // One fold is enough only while the two angles lie within a full turn of each other. For 3.0
    // and -3.0 the difference is 6.0, which folds to about 0.283.
    const float d = std::fabs(a - b);
    return d >= kMrPi ? kMrTwoPi - d : d;
}
// The unit vector for a yaw about z and a pitch up from the xy plane.
MorphVec mr_ray(float yaw, float pitch) {
    const float cp = host::cos_f32(pitch);
    return {host::cos_f32(yaw) * cp, host::sin_f32(yaw) * cp, host::sin_f32(pitch)};
}

// The target header of a moby: its offset in the private block when the
// block is flagged and long enough for it.
std::optional<uint32_t> mr_header(const MobyRecord& m) {
    // Four bytes are needed before the offset itself can be read.
    if ((m.flags & 0x20) == 0 || m.pvars.size() < 4) return std::nullopt;
    const uint32_t h = uint32_t{m.pvars[0]} | uint32_t{m.pvars[1]} << 8 | uint32_t{m.pvars[2]} << 16 |
                       uint32_t{m.pvars[3]} << 24;
    // An offset of 0 means no header. The sum is made in 64 bits so that a huge offset cannot wrap
    // past the size test. The 20 bytes cover every header read below, the last being the float at
    // +16.
    if (h == 0 || m.pvars.size() < uint64_t{h} + 20) return std::nullopt;
    return h;
}
float mr_header_f32(const MobyRecord& m, uint32_t at) {
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 4; ++i) bits |= uint32_t{qz::at(m.pvars, uint64_t{at} + i)} << (8 * i);
    return hv::load(Ps2Float::from_bits(bits));
}
int16_t mr_header_i16(const MobyRecord& m, uint32_t at) {
    return wrapping_cast<int16_t>(uint32_t{qz::at(m.pvars, at)} | uint32_t{qz::at(m.pvars, uint64_t{at} + 1)} << 8);
}

// Payload order: four colour words, three position words, then a fixed 7.5. The handler reads
// words 0 to 3 back as the colour, so the order must stay as it is.
EffectPayload mr_light(const std::array<float, 4>& colour, const MorphVec& at) {
    const auto w = [](float v) { return Ps2Float::from_host(v).bits; };
    return {w(colour[0]), w(colour[1]), w(colour[2]), w(colour[3]), w(at[0]), w(at[1]), w(at[2]), w(7.5f)};
}

void mr_free_light(MorphState& s, GameServices& game) {
    // The slot is marked empty after clearing, so a second call does nothing and cannot clear a
    // request that has since been given the same slot.
    if (s.morph_light_slot == kMrNoLight) return;
    game.clear_effect_request(s.morph_light_slot);
    s.morph_light_slot = kMrNoLight;
}

void mr_stop_hum(HeroEquipment& e) {
    // The stop command is queued only while loop 5 is active, so calling this on each idle tick
    // does not fill the queue.
    if (e.gadget_loops[5].active != 0) e.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, 5, 0, 0, 0});
}

}  // namespace

std::vector<MorphCandidate> morph_collect_targets(const MobyArray& mobys, std::span<const uint64_t> targets,
                                                  GameServices& game) {
    std::vector<MorphCandidate> out;
    for (const uint64_t index : targets) {
        // Rows past the end of the table are skipped before anything is read from them.
        if (index >= mobys.size()) continue;
        const MobyRecord& m = mobys[index];
        if (m.state >= 128 || m.class_id == 1422 || m.class_id == 1106) continue;
        const std::optional<uint32_t> h = mr_header(m);
        if (!h || m.always_active != 1) continue;
        const auto [known, category] = game.class_lookup(m.class_id);
        if (!known || category != 5) continue;
        const MorphVec p = hv::point(m.position);
        // The aim point is the position raised by the header's float at +16; the radius is the
        // header's byte at +10. Both reads rely on the header test above.
        out.push_back({index, p, {p[0], p[1], p[2] + mr_header_f32(m, *h + 16)}, 1, qz::at(m.pvars, uint64_t{*h} + 10)});
    }
    return out;
}

std::pair<bool, uint64_t> morph_pick_target(std::span<const MorphCandidate> candidates, const MorphVec& origin,
                                            float& yaw, float& pitch, const MorphVec& hero_position,
                                            const MorphVec& hero_moby, float hero_moby_yaw, float ground_pitch,
                                            const MorphLineTest& line) {
    // Nothing when the way from the hero's moby up to the muzzle is not clear.
    if (line({hero_moby[0], hero_moby[1], origin[2]}, origin).kind != 2) return {false, 0};
    // Half the ground pitch is added to the pitch for the cone's ray only; the pitch handed back
    // never contains it.
    const float lower = 0.5f * ground_pitch;
    // The reach in units. It shrinks to the distance of each candidate accepted, so a later one
    // must be as near or nearer.
    float best = 8.0f;
    bool found = false;
    uint64_t index = 0;
    MorphVec ray = mr_ray(yaw, pitch + lower);
    for (const MorphCandidate& c : candidates) {
        const MorphVec& a = c.aim_point;
        const MorphVec d = hv::sub(a, origin);
        const float cy = hv::heading(d[1], d[0]);
        const float cp = hv::heading(d[2], hv::flat(d));
        const float r = hv::length(d);
        // Within 2.5 units the cone is not asked: the candidate must lie within 60 degrees of the
        // hero moby's facing, less than 2 units above or below the muzzle, with a wholly clear
        // line. It then wins at once, even over one already found. A candidate failing this still
        // gets the cone test.
        if (r < 2.5f) {
            const MorphVec f = hv::sub(c.position, hero_position);
            const float k = hv::heading(f[1], f[0]);
            if (mr_wrapped(hero_moby_yaw, k) < 1.0471976f && std::fabs(origin[2] - a[2]) < 2.0f &&
                line(origin, a).kind == 2) {
                yaw = cy;
                pitch = cp;
                return {true, c.index};
            }
        }
        if (r > best) continue;
        // The ray is taken to the candidate's own distance, so the gap to the aim point is a chord
        // of a circle of radius r, and the angle is 2 * asin(chord / 2r). The cap at 1 keeps
        // rounding from pushing asin out of its domain.
        const MorphVec p = hv::add(origin, hv::scale(ray, r));
        float e = 2.0f * host::asin_f32(std::min(1.0f, hv::length(hv::sub(p, a)) / (2.0f * r)));
        // Outside the cone, the angle the radius covers is taken off. A radius byte of 8 is 1.0
        // unit; at distance 4 it covers about 0.253, so an angle of 0.4 becomes 0.147 and passes
        // the 0.1745 limit. An origin inside the radius is refused, as no such angle exists there.
        if (e > kMrCone && c.has_radius != 0) {
            const float radius = static_cast<float>(c.radius) * 0.125f;
            if (!(r > radius)) continue;
            e = std::max(0.0f, e - host::asin_f32(std::min(1.0f, radius / r)));
        }
        // Written as a negation so that a NaN angle is refused too.
        if (!(e < kMrCone)) continue;
        const MorphLine seen = line(origin, a);
        // A line that ends on the candidate itself counts as seen; one that ends on another moby
        // does not.
        if (seen.kind == 0 || (seen.kind == 1 && seen.index != c.index)) continue;
        found = true;
        index = c.index;
        pitch = cp;
        best = r;
        // The pitch turns for each accepted candidate, but the yaw only when it is within 10
        // degrees, so a target let in by its radius may leave the yaw alone. The ray is rebuilt
        // from the new angles, so later candidates are measured from the turned aim and their
        // order matters.
        if (mr_wrapped(yaw, cy) < kMrCone) yaw = cy;
        ray = mr_ray(yaw, pitch + lower);
    }
    return {found, index};
}

void morph_ray_stop(HeroRecord& hero, GameServices& game) {
    HeroEquipment& e = hero.equipment;
    MorphState& s = e.morph;
    mr_free_light(s, game);
    s.target_held = 0;
    s.target_taken = 0;
    s.morph_firing = 0;
    // The ended mark makes the next firing tick restart the chain at the muzzle.
    s.morph_beam.ended = 1;
    s.morph_beam.active = 0;
    mr_stop_hum(e);
}

void morph_ray_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                       uint32_t& seed, MorphRayNeighbours& neighbours) {
    // Nothing without a held model and its class.
    if (!hero.held_item || !tick.env.model) return;
    const ItemClassRecord* found_cls = tick.env.model->class_record(hero.held_item->held_item_class);
    if (!found_cls) return;
    const ItemClassRecord cls = item_class_clone(*found_cls);
    HeldItem& held = *hero.held_item;
    HeroEquipment& e = hero.equipment;
    MorphState& s = e.morph;
    MorphBeam& beam = s.morph_beam;
    const formats::MobyAnimState& player = held.layer.anim;
    const uint8_t gold = qz::at(e.aim.item_upgrade, kMorphRayItem);
    const MorphVec r1 = hv::point(held.held_item_rows[1]);
    const float r1_length = hv::length(r1);
    // Half a unit along row 1, subtracted from the muzzle to place the light. A zero row gives no
    // offset instead of a division by zero.
    const MorphVec light_offset = r1_length == 0.0f ? MorphVec{} : hv::scale(r1, 0.5f / r1_length);
    // The first tick after a draw.
    if (held.held_item_mode == 0) {
        held.held_item_mode = 1;
        // The slot must hold the no-light value before the code below tests it.
        s.morph_light_slot = kMrNoLight;
        s.morph_light_timer = 0;
        mr_stop_hum(e);
    }
    // Ready once the draw has played its first frames.
    const bool ready = player.target_sequence != 0 || anim_frame_of(cls.pose, player) >= 6.0f;
    // The count is stepped before the firing test, so it also runs down while idle. A firing tick
    // that finds it at 0 reloads it to 15.
    if (s.beam_pulse != 0) --s.beam_pulse;
    const bool pulse_out = s.beam_pulse == 0;
    const uint32_t kind = hero.state_kind;
    const PadState* pad = tick.env.pad;
    const bool firing = ready && (kind == 0 || kind == 1 || kind == 4 || kind == 5 || kind == 12) &&
                        hero.held_item_tag != 3 && pad && (pad->buttons & hero.attack_button_mask) != 0;
    s.morph_firing = firing ? 1 : 0;
    if (!firing) {
        // Not firing: the target is let go and the light fades.
        s.target_held = 0;
        s.beam_on = 0;
        s.target_taken = 0;
        s.retarget_timer = 0;
        beam.ended = 1;
        if (s.morph_light_slot != kMrNoLight) {
            // The fade starts at 20, which gives a factor of 1.0, and the last step at 1 gives
            // 0.05 before the slot is freed. The light stays at the last firing tick's muzzle,
            // since the origin is not updated here. A timer already at 0 sets the light black and
            // frees it in the same tick.
            const float f = static_cast<float>(s.morph_light_timer) * 0.05f;
            game.set_effect_request(s.morph_light_slot,
                                    mr_light({f, f, 0.25f * f, 0.0f}, hv::sub(s.beam_origin, light_offset)));
            if (s.morph_light_timer > 0) --s.morph_light_timer;
            if (s.morph_light_timer == 0) mr_free_light(s, game);
        }
        mr_stop_hum(e);
        e.dodirudid_use.hold_pose_request = 0;
        item_use_finish(hero);
        if (hero.held_item_tag == 3) mr_free_light(s, game);
        return;
    }
    // Firing.
    if (hero.item_pose_active == 0) e.dodirudid_use.hold_pose_request = 1;
    s.beam_on = 1;
    if (pulse_out) s.beam_pulse = 15;
    s.beam_origin = hv::point(gun_muzzle_point(hero, tick, 0));
    // The aim.
    MorphVec d{};
    if (hero.state == 30 && e.aim.cinematic_aim != 0) {
        // First person: along the camera when the tick has it, else along
        // the hero's facing.
        d = tick.env.camera_present ? hv::point(tick.env.camera_rows[0]) : hv::point(hero.rotation_matrix[0]);
    } else {
        // Firing from state 1 asks for state 30.
        if (hero.state == 1) {
            hero.state_request = 1;
            hero.state_request_state = 30;
        }
        d = e.aim.torso_aim_active != 0 ? hv::scale(r1, -1.0f) : hv::point(hero.rotation_matrix[0]);
    }
    // Only the headings of the direction are used, so it need not be of unit length.
    s.beam_yaw = hv::heading(d[1], d[0]);
    s.beam_pitch = hv::heading(d[2], hv::flat(d));
    // The hero's moby: its place and facing.
    const uint64_t me = tick.env.hero_row;
    // Without a row of its own in the table, the hero's record supplies place and facing.
    const bool have_me = me < mobys.size();
    const MorphVec h = have_me ? hv::point(mobys[me].position) : hv::point(hero.position);
    const float k = have_me ? hv::load(mobys[me].rotation.z) : hv::load(hero.rotation.z);
    const std::vector<MorphCandidate> candidates =
        tick.env.target_rows ? morph_collect_targets(mobys, *tick.env.target_rows, game) : std::vector<MorphCandidate>{};
    // Adapts the level query to the picker's three answers: no hit is clear, kind 1 is a moby with
    // its index, and any other hit is blocked.
    const MorphLineTest line = [&](const MorphVec& from, const MorphVec& to) {
        const SegmentQueryHit hit = game.query_segment_full(mobys, hv::flushed(from), hv::flushed(to), 6, 1, me);
        if (hit.kind == kHitNone) return MorphLine{2, 0};
        if (hit.kind == 1) return MorphLine{1, hit.moby};
        return MorphLine{0, 0};
    };
    // The yaw and pitch are passed by reference, so the stored aim is already turned toward the
    // target when the beam uses it below.
    const auto [found, index] = morph_pick_target(candidates, s.beam_origin, s.beam_yaw, s.beam_pitch,
                                                  hv::point(hero.position), h, k, hv::load(hero.ground_pitch), line);
    if (s.retarget_timer != 0) --s.retarget_timer;
    const bool t0 = s.retarget_timer == 0;
    // A target that went is dropped; one found may be taken, drained and morphed.
    bool dropped = false;
    // The index test comes first, since the row is read only if it exists.
    if (s.target_held == 1 && (s.target_index >= mobys.size() || mobys[s.target_index].state == 253 ||
                               mobys[s.target_index].state == 254)) {
        s.target_held = 0;
        s.retarget_timer = 0;
        dropped = true;
    }
    // After a drop any find is taken at once. Otherwise the timer must have run out and the find
    // must differ from the held target, so the beam cannot flicker between two enemies within the
    // 30 ticks set at a take.
    const bool take = dropped ? found : found && t0 && (s.target_held == 0 || s.target_index != index);
    if (take) {
        s.target_held = 1;
        s.target_index = index;
        const MobyRecord& m = mobys[index];
        const std::optional<uint32_t> hd = mr_header(m);
        s.target_toughness = hd ? static_cast<float>(mr_header_i16(m, *hd + 4)) : 0.0f;
        s.morph_left = hd ? mr_header_f32(m, *hd) : 0.0f;
        s.retarget_timer = 30;
        // A toughness of 1 or less leaves nothing to drain, so the morph below runs in this same
        // tick.
        if (s.target_toughness <= 1.0f) s.morph_left = 0.0f;
        s.target_taken = 1;
    }
    if (!dropped || take) {
        // The drain goes on through ticks where nothing is found, as long as the timer runs. At
        // level 0 it takes 0.05 a tick, so 3.0 lasts about 60 ticks; at level 1 it takes 0.0665,
        // about 46 ticks.
        if (found || !t0) {
            s.morph_left = std::max(0.0f, s.morph_left - 0.050000004f * (1.0f + 0.33f * static_cast<float>(gold)));
            // Progress runs from 0 to 10000: with 1.5 left of 2.0 it is 2500. Zero toughness
            // counts as complete and avoids the division.
            s.morph_progress = s.target_toughness == 0.0f
                                   ? 10000
                                   : 10000 - saturating_cast<int32_t>(10000.0f * s.morph_left / s.target_toughness);
        }
        if (s.target_held == 1 && s.morph_left <= 0.0f) {
            std::optional<uint64_t> result;
            const uint64_t target = s.target_index;
            // The result is read right after this call, so the callback must have run by the time
            // it returns. The target is let go even when the morph returns nothing.
            game.run_with_services([&](ServicesContext& ctx) { result = neighbours.morph(ctx, target, tick.frame); });
            if (result) s.morph_results.push_back(*result);
            s.target_held = 0;
        }
    }
    if (beam.ended == 1) {
        neighbours.chain_restart(beam, s.beam_origin, r1);
        beam.ended = 0;
    }
    beam.gold_beam = gold != 0 ? 1 : 0;
    // The beam's target and length.
    BeamTarget target;
    float length = 8.0f;
    // The target may have been held since an earlier tick, or just let go by the morph, so its row
    // and header are looked up afresh.
    const std::optional<uint32_t> held_header =
        s.target_held == 1 && s.target_index < mobys.size() ? mr_header(mobys[s.target_index]) : std::nullopt;
    if (held_header) {
        const MobyRecord& m = mobys[s.target_index];
        target = {1, s.target_index, hv::point(m.position), mr_header_f32(m, *held_header + 16)};
        // The length is the horizontal distance only; height does not count. The free beam below
        // is cut at a hit by the same measure.
        length = hv::flat(hv::sub(target.position, s.beam_origin));
    } else {
        const MorphVec end = hv::add(s.beam_origin, hv::scale(mr_ray(s.beam_yaw, s.beam_pitch), 8.0f));
        const auto [hit, point] = game.query_segment(mobys, hv::flushed(s.beam_origin), hv::flushed(end), 20, 1, me);
        if (hit) length = hv::flat(hv::sub(hv::point(point), s.beam_origin));
    }
    beam.active = 1;
    // A negative frame becomes 0 before the conversion to unsigned.
    beam.frame = narrow<uint64_t>(std::max(tick.frame, 0));
    const MorphVec gravity = hv::point(hero.gravity_direction);
    neighbours.beam_step(beam, s.beam_origin, r1, s.beam_yaw, s.beam_pitch, target, length, gravity, seed,
                         hero.effect_requests);
    // The light.
    const std::array<float, 4> glow{0.9921875f, 0.9921875f, 0.25f, 0.0f};
    if (s.morph_light_slot == kMrNoLight) {
        const int32_t slot = game.add_effect_request(mr_light(glow, hv::point(held.held_item_position)));
        // A negative slot means no light was given; the marker stays and the next firing tick asks
        // again.
        if (slot >= 0) s.morph_light_slot = narrow<uint32_t>(slot);
    } else {
        // Refilled on each firing tick that has a light, so the fade starts from its full length
        // on release.
        s.morph_light_timer = 20;
        const EffectSlot now = game.effect_request(s.morph_light_slot);
        std::array<float, 4> colour = glow;
        // A slot in use keeps the colour it has now and only its place is moved.
        if (now.in_use != 0)
            for (size_t i = 0; i < 4; ++i) colour[i] = hv::load(Ps2Float::from_bits(now.payload[i]));
        game.set_effect_request(s.morph_light_slot, mr_light(colour, hv::sub(s.beam_origin, light_offset)));
    }
    // The hum.
    e.gadget_sound_queue.push_back(GadgetSoundCommand{5, 0, 0, 4, 5, 0, 0});
    if (hero.held_item_tag == 3) mr_free_light(s, game);
}

}  // namespace qz::game
