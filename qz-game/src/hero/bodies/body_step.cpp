/*
 * Carries what the hero record asks for over into the moby table, once per tick. State code fills
 * queues and requests in the record; hero_body_tick applies the moby commands first, then updates
 * the active body's accessories, requests and glow, and applies the hits last. Queues are swapped
 * out before they are worked through, so an entry takes effect once. zuvovuzaz_frame_effects
 * prepares the tint, points and colour that the tick then publishes, and the Giant's beam is
 * remembered between ticks in a console global.
 */
#include "qz-game/src/hero/bodies/body_step.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/bodies/body_moves.hpp"
#include "qz-game/src/hero/bodies/body_ops.hpp"
#include "qz-game/src/hero/bodies/companion/companion.hpp"
#include "qz-game/src/hero/frame_update.hpp"
#include "qz-game/src/hero/fx/joint_points.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/sound_queue.hpp"
#include "qz-game/src/hero/bodies/hologram.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"

namespace qz::game {

using host_words::f;

namespace {

// Moby fields of the body step that the moby record keeps in its reserved
// words: the link word, the range word and the display byte.
void body_set_link_word(MobyRecord& m, uint32_t link) { m.reserved_pair[0] = link; }
void body_set_range_word(MobyRecord& m, uint16_t range) { m.reserved_word = range; }
void body_set_draw_word(MobyRecord& m, uint16_t draw) { m.spawn_mark = draw; }

// Bits of MobyRecord::flags. The hidden bit is what body_visible tests, the manipulated bit is set
// where a colour is written to a body or to the new light, and the stopped bit is set and cleared
// on the hero moby together with the hidden one.
constexpr uint16_t kBodyHiddenFlag = 0x1;
constexpr uint16_t kBodyManipulatedFlag = 0x10;
constexpr uint16_t kBodyAnimStoppedFlag = 0x40;

// Red is the lowest byte and alpha the highest: (75, 0, 0, 30) packs to 0x1E00004B. body_byte_of
// uses the same order, so k = 3 reads alpha.
uint32_t body_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}
uint8_t body_byte_of(uint32_t word, int k) { return static_cast<uint8_t>(word >> (8 * k)); }
std::array<uint8_t, 4> body_bytes_of(uint32_t word) {
    return {body_byte_of(word, 0), body_byte_of(word, 1), body_byte_of(word, 2), body_byte_of(word, 3)};
}
uint32_t body_word_of(const std::array<uint8_t, 4>& b) { return body_rgba(b[0], b[1], b[2], b[3]); }

Ps2Vec body_finite_vec(const Ps2Vec& v) { return {body_finite(v.x), body_finite(v.y), body_finite(v.z), body_finite(v.w)}; }

bool body_visible(const MobyRecord& m) { return (m.flags & kBodyHiddenFlag) == 0; }

// The hero's accessory spawn: position and rotation the hero's, draw 64 and
// range 256.
std::optional<uint64_t> zinko_accessory_spawn(HeroRecord& hero, MobyArray& table, GameServices& game, uint16_t class_id,
                                        uint64_t frame) {
    // A failed spawn returns nothing and the caller leaves its stored row empty, so the spawn is
    // tried again on the next tick.
    const SpawnedMoby s = game.spawn_class_moby(table, class_id, frame);
    if (s.found == 0) return std::nullopt;
    MobyRecord& m = table[s.row];
    m.position = body_finite_vec(hero.position);
    m.rotation = body_finite_vec(hero.rotation);
    body_set_draw_word(m, 64);
    body_set_range_word(m, 256);
    return s.row;
}

// The two ends of a pulse: zinko_light_colour_of reaches dim when the sine is 1 and bright when it
// is -1.
struct ZinkoFlashColours {
    uint32_t dim, bright;
};
// Indexed by zinko_flash_kind. Entry 0 serves when no flash runs and for kinds outside 1..4.
constexpr std::array<ZinkoFlashColours, 5> kZinkoFlashColours = {{
    {0x1E00004Bu, 0x281414C8u},  // default: (75, 0, 0, 30), (200, 20, 20, 40)
    {0x1E004B00u, 0x2814C814u},  // 1
    {0x1E004B4Bu, 0x2814C8C8u},  // 2
    {0x1E000078u, 0x323232FAu},  // 3
    {0x1E4B0000u, 0x28F01414u},  // 4
}};

// The phase plus a step (plain add), console-normalised, wrapped by one step
// of two console additions of pi, non-finite values replaced.
Ps2Float zinko_light_phase_step(Ps2Float phase, float step) {
    Ps2Float p = f(phase.to_host() + step);
    p = hero_wrap_angle(p);
    return body_finite(p);
}

// The mask wraps and does not clamp, so 300 would come out as 44. Callers pass weighted averages
// of two bytes, which stay within a byte.
uint8_t zinko_colour_byte(Ps2Float v) { return static_cast<uint8_t>(saturating_cast<int32_t>(v.to_host()) & 0xFF); }

// byte = truncation(0.1 target + 0.9 current), per byte.
uint32_t body_colour_toward(uint32_t current, uint32_t target) {
    std::array<uint8_t, 4> out{};
    for (int k = 0; k < 4; ++k) {
        // For current 100 and target 205 this gives 20.5 + 90 = 110.5, stored as 110. Because of
        // the truncation a rising byte stops just short of its target: 191 toward 200 gives 191.9,
        // which is 191 again.
        const Ps2Float v = f(0.1f) * ps2_int_to_float(body_byte_of(target, k)) + f(0.9f) * ps2_int_to_float(body_byte_of(current, k));
        out[static_cast<size_t>(k)] = zinko_colour_byte(v);
    }
    return body_word_of(out);
}

// Zinko's light colour of the phase: dim t + bright (1 - t), t = 0.5 sin + 0.5.
uint32_t zinko_light_colour_of(Ps2Float phase, const ZinkoFlashColours& pair) {
    // At phase 0 the sine is 0 and t is 0.5, so the default red is halfway between 75 and 200:
    // 137.5, stored as 137.
    const Ps2Float s = formats::ps2_sincos(phase).sin;
    const Ps2Float t = ps2::kHalf * s + ps2::kHalf;
    const Ps2Float u = ps2::kOne - t;
    std::array<uint8_t, 4> out{};
    for (int k = 0; k < 4; ++k) {
        const Ps2Float c = ps2_int_to_float(body_byte_of(pair.dim, k)) * t + ps2_int_to_float(body_byte_of(pair.bright, k)) * u;
        out[static_cast<size_t>(k)] = zinko_colour_byte(c);
    }
    return body_word_of(out);
}

// Puts the gear moby at the body's joint 5 and picks its sequence. Position and matrix are written
// before the grid refresh, so the refresh works from this tick's place.
void zinko_gear_follow(ServicesContext& ctx, uint64_t body_moby, uint64_t gear_moby, Ps2Float yaw, bool gliding) {
    const Ps2Mat4 joint = moby_class_joint_pose(ctx, body_moby, 5, nullptr);
    MobyRecord& gear = ctx.table[gear_moby];
    gear.position = joint[3];
    // The negated yaw is combined with the joint's rotation. Both matrices get a plain last row,
    // which keeps the joint's translation out of the product; the position above already carries
    // it.
    const Ps2Mat34 turn = sanitize_mat3x4_ps2(formats::euler_to_matrix(ps2::kZero, ps2::kZero, formats::ps2_neg(yaw)));
    const Ps2Mat4 yaw_rows{turn[0], turn[1], turn[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    const Ps2Mat4 joint_rows{joint[0], joint[1], joint[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    const Ps2Mat4 rows = mat4_transform_rows(yaw_rows, joint_rows);
    // The three rows are stored one after another, four values each: row 1, column 2 lands in
    // element 6.
    for (size_t r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) gear.matrix[4 * r + static_cast<size_t>(c)] = rows[r][c];
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, gear_moby);
    // The sequence already aimed at is compared first, so an animation starts on a change and is
    // not restarted on each tick.
    const uint8_t next = ctx.table[gear_moby].anim.target_sequence;
    if (gliding) {
        if (next != 1) moby_play_anim(ctx, gear_moby, 1, 0, 10);
    } else if (next != 0) {
        moby_play_anim(ctx, gear_moby, 0, 0, 17);
    }
}

// Order matters in two places. The light is moved before the flash counter goes down, so it sees
// the count from before this tick, and the flash request is read last, so a new flash first shows
// on the following tick.
void zinko_body_step(HeroRecord& hero, MobyArray& table, uint64_t body, GameServices& game,
                     TickSoundServices& sound, uint32_t& seed, uint64_t frame) {
    // 1. The light moby.
    if (!hero.zinko_light_moby) {
        // The enlargement by 1.7 and the starting colour are applied once, on the tick the spawn
        // succeeds. The moby's colour and zinko_light_colour are separate values with different
        // alphas, both faded in step 4; the glow uses the second.
        if (const std::optional<uint64_t> row = zinko_accessory_spawn(hero, table, game, body_class::kZinkoLight, frame)) {
            MobyRecord& m = table[*row];
            m.colour = {215, 50, 20, 128};
            m.scale = m.scale * f(1.7f);
            m.flags = static_cast<uint16_t>(m.flags | kBodyManipulatedFlag);
            hero.zinko_light_moby = *row;
            hero.zinko_light_colour = body_rgba(215, 50, 20, 48);
        }
    }
    // 2. The light follows joint 7.
    if (body_visible(table[body]) && hero.zinko_light_moby) {
        const uint64_t light = *hero.zinko_light_moby;
        const bool large = hero.zinko_light_boost != 0;
        const auto countdown = wrapping_cast<uint16_t>(hero.zinko_flash_frames);
        game.run_with_services(
            [&](ServicesContext& ctx) { body_companion_follow(ctx, body, light, large, countdown); });
    }
    // 3. The phase.
    hero.zinko_light_phase = zinko_light_phase_step(hero.zinko_light_phase, 0.049450997f);
    ZinkoFlashColours pair = kZinkoFlashColours[0];
    if (hero.zinko_flash_frames != 0) {
        // The count is lowered before it is tested. A flash set to 57 therefore shows its colours
        // for 56 ticks, and the step from 1 to 0 already uses the default pair.
        hero.zinko_flash_frames = strict_sub(hero.zinko_flash_frames, int16_t{1});
        if (hero.zinko_flash_frames > 0) {
            // This step comes on top of the usual one: about 0.253 radians a tick, a pulse of some
            // 25 ticks, against about 127 ticks without a flash.
            hero.zinko_light_phase = zinko_light_phase_step(hero.zinko_light_phase, 0.20362175f);
            if (hero.zinko_flash_kind >= 1 && hero.zinko_flash_kind <= 4) pair = kZinkoFlashColours[hero.zinko_flash_kind];
        }
    }
    // 4. The colour.
    const uint32_t target = zinko_light_colour_of(hero.zinko_light_phase, pair);
    if (hero.zinko_light_moby) {
        MobyRecord& light = table[*hero.zinko_light_moby];
        // The stored colour is only moved a tenth of the way toward the target, so a change of
        // flash kind fades in over several ticks.
        light.colour = body_bytes_of(body_colour_toward(body_word_of(light.colour), target));
    }
    hero.zinko_light_colour = body_colour_toward(hero.zinko_light_colour, target);
    // 5. The gear moby.
    if (!hero.zinko_gear_moby) {
        if (const std::optional<uint64_t> row = zinko_accessory_spawn(hero, table, game, body_class::kZinkoGear, frame)) {
            hero.zinko_gear_moby = *row;
            game.run_with_services([&](ServicesContext& ctx) { body_companion_refresh_grid(ctx, *row); });
        }
    }
    // Not an else of the spawn above: a new gear moby is placed on the joint in the same tick.
    // Unlike the light, the gear follows while the body is hidden too.
    if (hero.zinko_gear_moby) {
        const uint64_t gear = *hero.zinko_gear_moby;
        const Ps2Float yaw = body_finite(hero.rotation.z);
        const bool gliding = hero.state == 79;
        game.run_with_services([&](ServicesContext& ctx) { zinko_gear_follow(ctx, body, gear, yaw, gliding); });
    }
    // 6. The flash request.
    if (hero.zinko_flash_request != 0) {
        // Reading also clears the request, so the sound and the flash start once. Request 1 plays
        // sound 17 and selects colour pair 1; a request above 4 still pulses fast but with the
        // default colours.
        const uint32_t request = std::exchange(hero.zinko_flash_request, 0u);
        sound.sound_play_for_moby(table[body], strict_add(request, 16u), 0, seed);
        hero.zinko_flash_kind = narrow<uint16_t>(request);
        hero.zinko_flash_frames = 57;
    }
}

// Does nothing when no moby slot is to be had. The lifetime is written to two private words, at
// offsets 4 and 8, between the speed at 0 and the reach at 12.
void giant_shockwave_spawn(ServicesContext& ctx, Ps2Float size, Ps2Float speed, Ps2Float reach,
                           const HeroVec3& point, int32_t lifetime) {
    const SlotSpawn spawn = spawn_moby(ctx, body_class::kShockwave);
    if (!spawn.taken) return;
    MobyRecord& m = ctx.table[spawn.slot];
    m.position = {point[0], point[1], point[2], m.position.w};
    m.reserved_7f80 = 32896;
    m.reserved_pair[1] = 112;
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(body_class::kShockwave);
    const Ps2Float class_scale = t ? t->scale : ps2::kOne;
    // The scale is twice the size times the class's own scale, or times 1 without a template. Size
    // 2 thus gives four times the class scale.
    m.scale = (ps2::kTwo * size) * class_scale;
    body_set_range_word(m, 511);
    body_set_draw_word(m, 255);
    m.state = 0;
    // The private data must hold 16 bytes before the four writes below, the last of which covers
    // bytes 12 to 15.
    if (m.pvars.size() < 16) pvar_extend(ctx.table, spawn.slot, 16);
    pvar_write_f32(ctx.table, spawn.slot, 0, speed);
    pvar_write_u32(ctx.table, spawn.slot, 4, wrapping_cast<uint32_t>(lifetime));
    pvar_write_u32(ctx.table, spawn.slot, 8, wrapping_cast<uint32_t>(lifetime));
    pvar_write_f32(ctx.table, spawn.slot, 12, reach);
}

// The beam moby registered under the beam variable, when one is.
std::optional<uint64_t> giant_registered_beam(const ServicesContext& ctx) {
    const auto it = ctx.game.console_globals.find(kHeadBeamVariable);
    if (it == ctx.game.console_globals.end() || it->second == 0) return std::nullopt;
    // The variable holds the row plus one, so that 0 can mean no beam: a beam in row 0 is stored
    // as 1.
    return uint64_t{it->second} - 1;
}

// Spawns the beam and registers its row at once, which is how giant_beam_aim and giant_beam_stop
// find it on later requests. If no slot is taken the variable is left alone, and the next aim
// request tries again.
void giant_beam_spawn(ServicesContext& ctx, const HeroVec3& point) {
    const SlotSpawn spawn = spawn_moby(ctx, body_class::kHeadBeam);
    if (!spawn.taken) return;
    const uint64_t row = spawn.slot;
    ctx.game.console_globals[kHeadBeamVariable] = narrow<uint32_t>(row + 1);
    if (ctx.table[row].pvars.size() < 128) pvar_extend(ctx.table, row, 128);
    MobyRecord& m = ctx.table[row];
    body_set_range_word(m, 511);
    body_set_draw_word(m, 255);
    m.state = 0;
    m.position = {point[0], point[1], point[2], m.position.w};
    std::map<uint32_t, uint32_t>& vars = ctx.game.console_globals;
    vars[0x15F324] = 255;
    vars[0x15F334] = 0xFFFFFF;
    vars[0x15F338] = 66;
    vars[0x15F33C] = 31;
    vars[0x15F328] = 0;
    vars[0x15F320] = 0;
    vars[0x15F330] = 0;
    pvar_write_u32(ctx.table, row, 16, 0);  // private word 4
    // The light entry the beam holds, -1 for none: under a heavy light load it
    // takes none, and its stop must then free none.
    std::optional<uint32_t> entry;
    // At a load factor above 0.8 no light is requested. A failed insert ends the same way, with
    // 0xFFFF stored at offset 44.
    if (!(ctx.game.load_factor > f(0.8f))) {
        std::array<uint32_t, 8> payload{};
        payload[4] = point[0].bits;
        payload[5] = point[1].bits;
        payload[6] = point[2].bits;
        entry = slot8_insert(ctx.game.light_slots, payload, ctx.game.load_factor);
    }
    pvar_write_u16(ctx.table, row, 44, entry ? narrow<uint16_t>(*entry) : uint16_t{0xFFFF});
}

// The first aim request spawns the beam already at the point and returns; later ones move it. If
// the registered row now holds some other class, nothing is touched and the registration stays
// until a stop request clears it.
void giant_beam_aim(ServicesContext& ctx, const HeroVec3& point) {
    const std::optional<uint64_t> beam = giant_registered_beam(ctx);
    if (!beam) {
        giant_beam_spawn(ctx, point);
        return;
    }
    if (*beam >= ctx.table.size() || ctx.table[*beam].class_id != body_class::kHeadBeam) return;
    MobyRecord& m = ctx.table[*beam];
    m.position = {point[0], point[1], point[2], m.position.w};
    // Byte 46 needs 47 bytes of private data. It is set on each request that moves an existing
    // beam, not on the one that spawns it.
    if (m.pvars.size() < 47) pvar_extend(ctx.table, *beam, 47);
    ctx.table[*beam].pvars[46] = 1;
}

// Ends the beam in three steps: release its light entry, despawn the moby, clear the registration.
// A registration that no longer points at a beam is simply cleared, so another moby in that row is
// not despawned.
void giant_beam_stop(ServicesContext& ctx) {
    const std::optional<uint64_t> beam = giant_registered_beam(ctx);
    if (!beam) return;
    if (*beam >= ctx.table.size() || ctx.table[*beam].class_id != body_class::kHeadBeam) {
        ctx.game.console_globals[kHeadBeamVariable] = 0;
        return;
    }
    // A beam whose state is not 0 is left as it is and stays registered, so a later stop request
    // can still find it.
    if (ctx.table[*beam].state != 0) return;
    ctx.game.console_globals[0x15F320] = 0;
    ctx.game.console_globals[0x15F330] = 0;
    // The light entry is read before the despawn, while the private data still belongs to the
    // beam. The test for less than 8 rejects 0xFFFF and keeps the index within the light slots.
    const uint16_t entry = ctx.table[*beam].pvars.size() >= 46 ? pvar_read_u16(ctx.table, *beam, 44) : uint16_t{0xFFFF};
    if (entry < 8) ctx.game.light_slots.slots[entry].state = 0;
    despawn_moby(ctx, *beam);
    ctx.game.console_globals[kHeadBeamVariable] = 0;
}

}  // namespace

// Works through the queue in the order it was filled. Each command checks its own row, so one with
// a row past the table is skipped and the rest still run.
void hero_moby_commands_apply(HeroRecord& hero, MobyArray& table, uint64_t hero_moby, GameServices& game,
                              uint64_t frame) {
    const std::vector<HeroMobyCommand> commands = std::exchange(hero.moby_commands, {});
    const bool hero_valid = hero_moby < table.size();
    for (const HeroMobyCommand& c : commands) {
        if (const auto* x = c.as<MobyFlagsCommand>()) {
            if (x->moby_index >= table.size()) continue;
            MobyRecord& m = table[x->moby_index];
            // Set first, then clear: a bit present in both masks ends up cleared.
            m.flags = static_cast<uint16_t>((m.flags | x->set_mask) & ~x->clear_mask);
        } else if (const auto* x = c.as<HeroMobyHideCommand>()) {
            if (!hero_valid) continue;
            MobyRecord& m = table[hero_moby];
            // Just the lowest bit of hidden counts, so a value of 2 shows the moby.
            m.flags = static_cast<uint16_t>((x->hidden & 1) != 0 ? (m.flags | kBodyHiddenFlag) : (m.flags & ~kBodyHiddenFlag));
        } else if (const auto* x = c.as<HeroMobyLinkCommand>()) {
            if (hero_valid) body_set_link_word(table[hero_moby], x->link);
        } else if (const auto* x = c.as<HeroMobyPlaceCommand>()) {
            if (hero_valid) table[hero_moby].position = x->position;
        } else if (const auto* x = c.as<MobyRemoveCommand>()) {
            // Rows with a state of 128 or more are passed over.
            if (x->moby_index < table.size() && table[x->moby_index].state < 128)
                game.despawn_moby_at(table, x->moby_index, frame);
        }
    }
}

// A strike goes through the object query with its own push and option values, a directed hit
// through the general query with a filled hit template. Both name the body as their origin.
void body_hits_apply(ServicesContext& ctx, uint64_t body_moby, const std::vector<BodyHitRequest>& hits) {
    for (const BodyHitRequest& r : hits) {
        if (const auto* s = r.as<BodyStrike>()) {
            const Ps2Vec centre{s->centre[0], s->centre[1], s->centre[2], ps2::kOne};
            collision_query_objects_ctx(ctx, s->radius, s->amount, s->push.to_host(), body_moby, centre,
                                        wrapping_cast<int32_t>(s->damage_word), s->option_a, s->option_b,
                                        s->query_word);
        } else if (const auto* d = r.as<BodyDirectedHit>()) {
            const MobyRecord& body = ctx.table[body_moby];
            HitTemplate hit;
            hit.source_kind = 1;
            hit.source = body_moby;
            hit.hit_kind = 263;
            hit.strength = d->amount;
            hit.direction = {d->dir_x, d->dir_y, d->push, f(5627.925f)};
            hit.direction_present = d->damage_word;
            hit.hit_value = wrapping_cast<int16_t>(body.class_id);
            const Ps2Vec centre{d->centre[0], d->centre[1], d->centre[2], ps2::kOne};
            collision_query_ctx(ctx, d->radius, centre, 16, 1, body_moby, hit);
        }
    }
}

// Handles the requests in queue order, so an aim followed by a stop in the same tick does both.
void giant_requests_apply(ServicesContext& ctx, uint64_t body_moby, const std::vector<GiantRequest>& requests,
                          Ps2Float frame_time, BodyNeighbours& neighbours) {
    for (const GiantRequest& r : requests) {
        if (const auto* m = r.as<GiantMissileRequest>()) {
            neighbours.giant_missile_launch(ctx, m->heading, ps2::kZero, f(0.5f), body_moby, m->point, std::nullopt);
        } else if (const auto* s = r.as<GiantShockwaveRequest>()) {
            // The lifetime of 25 frames is scaled by the game's frame time factor, and the speed
            // by the frame_time argument: with 1/60, 15 becomes 0.25 per tick.
            const int32_t lifetime = formats::ps2_scale_frames(ctx.game.frame_time_factor, 25);
            giant_shockwave_spawn(ctx, ps2::kTwo, f(15.0f) * frame_time, f(40.0f), s->point, lifetime);
        } else if (const auto* a = r.as<GiantBeamAimRequest>()) {
            giant_beam_aim(ctx, a->point);
        } else if (r.as<GiantBeamStopRequest>()) {
            giant_beam_stop(ctx);
        }
    }
}

// Seats the hero moby on joint 5 of the body, with the joint's position and the angles taken from
// its rotation rows.
void giant_rider_follow(ServicesContext& ctx, uint64_t body_moby, uint64_t hero_moby) {
    if (hero_moby >= ctx.table.size()) return;
    const Ps2Mat4 joint = moby_class_joint_pose(ctx, body_moby, 5, nullptr);
    Ps2Mat4 rows;
    // The order 0, 1, 2, 3 leaves the rows in place. The call is there for its other effect,
    // turning components with a zero exponent into plain zeros before the angles are taken.
    mat4_rows_select(rows, {0, 1, 2, 3}, joint);
    const Ps2Vec angles = body_finite_vec(matrix_to_euler(rows));
    MobyRecord& m = ctx.table[hero_moby];
    m.position = joint[3];
    m.rotation = angles;
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, hero_moby);
}

// The commands run even without a body, since they may also show, place or remove mobys. The later
// steps need a body row inside the table.
void hero_body_tick(HeroRecord& hero, MobyArray& table, uint64_t hero_moby, HeroAnimServices& anim,
                    GameServices& game, TickSoundServices& sound, uint32_t& seed, uint64_t frame,
                    BodyNeighbours& neighbours) {
    // 1. The commands.
    hero_moby_commands_apply(hero, table, hero_moby, game, frame);
    // 2. Nothing more without a body.
    if (hero.active_body == 0 || !hero.body_moby) {
        // Requests queued without a body are dropped, otherwise they would fire from the next body
        // that appears. The exit for a row past the table does the same.
        hero.body_hits.clear();
        hero.giant_requests.clear();
        return;
    }
    const uint64_t body = *hero.body_moby;
    const bool hero_valid = hero_moby < table.size();
    // 3. The hero moby hides.
    if (hero_valid) table[hero_moby].flags = static_cast<uint16_t>(table[hero_moby].flags | kBodyHiddenFlag);
    // A body moby past the table (level data naming a moby that is not
    // there) leaves nothing more to do, as without a body moby.
    if (body >= table.size()) {
        hero.body_hits.clear();
        hero.giant_requests.clear();
        return;
    }
    // 4. The body's animation record for the moby runtime.
    if (anim.anim_override_owner() == std::optional<uint64_t>{body}) {
        const std::optional<formats::MobyFrame> record = anim.anim_override_snapshot();
        game.run_with_services([&](ServicesContext& ctx) {
            std::vector<std::optional<formats::MobyFrame>>& slots = ctx.game.class_anim_slots;
            if (slots.size() <= body) slots.resize(narrow<size_t>(body) + 1);
            slots[narrow<size_t>(body)] = record;
        });
    }
    // 5. The tint.
    if (hero.body_tint_pending != 0) {
        // zuvovuzaz_frame_effects sets this mark again on each of its calls, so its fading tint
        // keeps reaching the body.
        hero.body_tint_pending = 0;
        MobyRecord& m = table[body];
        m.flags = static_cast<uint16_t>(m.flags | kBodyManipulatedFlag);
        m.colour = body_bytes_of(hero.body_tint);
    }
    // 6. Zinko.
    if (hero.active_body == 1) zinko_body_step(hero, table, body, game, sound, seed, frame);
    // 7. The Zuvovuzaz.
    if (hero.active_body == 3) {
        const uint32_t colour = hero.hologram_colour;
        const std::array<HeroVec3, 3> points = hero.hologram_points;
        game.run_with_services([&](ServicesContext& ctx) { hologram_publish(ctx, body, colour, points); });
    }
    // 8. Giant Zinko.
    if (hero.active_body == 2) {
        // The Giant is the exception to step 3: while he is visible the hero moby is shown again
        // and rides on him. When he is hidden, the hero stays hidden and is marked as stopped too.
        if (!body_visible(table[body])) {
            if (hero_valid)
                table[hero_moby].flags = static_cast<uint16_t>(table[hero_moby].flags | kBodyHiddenFlag | kBodyAnimStoppedFlag);
        } else {
            if (hero_valid)
                table[hero_moby].flags =
                    static_cast<uint16_t>(table[hero_moby].flags & ~(kBodyHiddenFlag | kBodyAnimStoppedFlag));
            game.run_with_services([&](ServicesContext& ctx) { giant_rider_follow(ctx, body, hero_moby); });
            anim.anim_play_and_advance(129, 10);
        }
        if (hero_valid) table[hero_moby].reserved_byte = 0;
        // Taken out of the record before they run, and applied whether or not the Giant is
        // visible.
        const std::vector<GiantRequest> requests = std::exchange(hero.giant_requests, {});
        if (!requests.empty())
            game.run_with_services([&](ServicesContext& ctx) {
                giant_requests_apply(ctx, body, requests, kSixtiethWord, neighbours);
            });
    }
    // 9. The glow.
    if (hero.active_body == 1 || hero.active_body == 2) {
        // Cleared first, so a hidden body or a joint without an anchor leaves no glow over from
        // the previous tick.
        hero.body_glow = BodyGlow::none();
        if (body_visible(table[body])) {
            const uint32_t joint = hero.active_body == 1 ? 7 : 6;
            BodyGlowAnchor anchor;
            game.run_with_services([&](ServicesContext& ctx) { anchor = body_glow_anchor(ctx, body, joint); });
            if (anchor.tag == 1) {
                const HeroVec3& p = anchor.position;
                if (hero.active_body == 2) {
                    hero.body_glow = BodyGlow::point(p[0], p[1], p[2] - f(0.07f), f(0.25f), f(0.08f),
                                                     body_rgba(192, 0, 0, 48));
                } else {
                    // Target sizes are 0.07 at rest and 0.1015 in a flash, each times 1.7 with the
                    // boost, which makes 0.119 at rest.
                    Ps2Float glow = hero.zinko_flash_frames != 0 ? f(0.1015f) : f(0.07f);
                    if (hero.zinko_light_boost != 0) glow = glow * f(1.7f);
                    Ps2Float d = glow - hero.zinko_glow_size;
                    const Ps2Float step = f(0.003f);
                    // The size moves by at most 0.003 a tick in either direction, so going from
                    // 0.07 to 0.1015 takes 11 ticks.
                    if (d > step) d = step;
                    if (d < formats::ps2_neg(step)) d = formats::ps2_neg(step);
                    hero.zinko_glow_size = hero.zinko_glow_size + d;
                    const Ps2Float lower = hero.zinko_light_boost != 0 ? f(0.01f) : f(0.02f);
                    hero.body_glow = BodyGlow::point(p[0], p[1], p[2] - lower, hero.zinko_glow_size, f(0.08f),
                                                     hero.zinko_light_colour);
                }
            }
        }
    }
    // 10. The hits.
    const std::vector<BodyHitRequest> hits = std::exchange(hero.body_hits, {});
    if (!hits.empty()) game.run_with_services([&](ServicesContext& ctx) { body_hits_apply(ctx, body, hits); });
}

// While switch_timer runs a second call does nothing, not even the sound. The sound is played
// directly if both a sink and a seed are given; otherwise it is queued where the active body's
// sounds are collected.
void hero_switch_effect(HeroRecord& hero, uint32_t sound, const HeroSoundPlayer* sink, uint32_t* seed) {
    if (hero.switch_timer != 0) return;
    if (sink != nullptr && seed != nullptr) {
        sink->play(sound, 0, *seed);
    } else if (hero.active_body == 0) {
        HeroSoundCommand c;
        c.kind = sound_command::kPlayOnce;
        c.sound = sound;
        c.slot = 0;
        hero.sound_commands.push_back(c);
    } else if (hero.active_body == 3) {
        hero_zuvovuzaz_sound_record(hero, {BodySound{sound, 0}});
    } else {
        hero.body_sounds.push_back({sound, 0});
    }
    hero.switch_pulse_frame = 1;
    // This 18 is also the divisor of the fade in zuvovuzaz_frame_effects; change the two together.
    hero.switch_timer = 18;
}

// The wrap keeps the shorter way round: 3.0 less -3.0 is 6.0 and comes back as about -0.283.
Ps2Float angle_sub_wrap(Ps2Float a, Ps2Float b) { return hero_wrap_angle(a - b); }

// Scales the vectors and the scalar ground speed together so that they keep agreeing. The w
// components are left alone.
void hero_scale_motion(HeroRecord& hero, Ps2Float factor) {
    for (Ps2Vec* v : {&hero.frame_displacement, &hero.effective_velocity, &hero.velocity, &hero.push_velocity}) {
        v->x = v->x * factor;
        v->y = v->y * factor;
        v->z = v->z * factor;
    }
    hero.ground_speed = hero.ground_speed * factor;
}

// Does nothing for other bodies. It prepares values for hero_body_tick to publish, and ends by
// deciding whether the body should be left.
void zuvovuzaz_frame_effects(HeroRecord& hero, const HeroFrameArgs& args, int32_t frame) {
    if (hero.active_body != 3) return;
    // 1. The fast animation's spring.
    if (hero.zuvovuzaz_fast_anim != 0) hero.body_spring_bank[6].scale_request = f(1.9f);
    // 2. The pulse (plain floats).
    const int32_t period = hero.hologram_pulse_kind == 2 ? 50 : hero.hologram_pulse_kind == 1 ? 90 : 170;
    // One turn of the sine per period, shifted by half a turn. With a period of 170, frames 0 and
    // 85 give about 0, and the peak lies three quarters of the way through.
    const float phase = static_cast<float>(frame % period) / static_cast<float>(period);
    const float d = host::sin_f32(phase * host::kTwoPi - host::kPi);
    auto trunc = [](float v) { return saturating_cast<int32_t>(v); };
    std::array<int32_t, 3> target{};
    // Kind 2 swings mainly in red, the others mainly in green. At d = 0 that is (180, 25, 20)
    // against (50, 180, 20).
    if (hero.hologram_pulse_kind == 2) {
        target[0] = std::min(trunc(70.0f * d) + 180, 255);
        target[1] = std::min(trunc(20.0f * d) + 50, 255) / 2;
    } else {
        target[0] = std::min(trunc(20.0f * d) + 50, 255);
        target[1] = std::min(trunc(70.0f * d) + 180, 255);
    }
    target[2] = 20 + trunc(10.0f * d);
    // 3. The tint moves toward it (alpha toward 128).
    const uint32_t goal = body_rgba(static_cast<uint8_t>(target[0]), static_cast<uint8_t>(target[1]),
                               static_cast<uint8_t>(target[2]), 128);
    std::array<uint8_t, 4> tint{};
    for (int k = 0; k < 4; ++k) {
        // The same one-tenth step as body_colour_toward, but in host floats.
        const float v = 0.1f * static_cast<float>(body_byte_of(goal, k)) + 0.9f * static_cast<float>(body_byte_of(hero.hologram_tint, k));
        tint[static_cast<size_t>(k)] = static_cast<uint8_t>(saturating_cast<int32_t>(v) & 0xFF);
    }
    hero.hologram_tint = body_word_of(tint);
    hero.body_tint = hero.hologram_tint;
    hero.body_tint_pending = 1;
    // 4. The points.
    for (size_t j = 0; j < 3; ++j) {
        // Joints 0, 1 and 2 of the current pose; step 7 of hero_body_tick passes these points on
        // with the colour.
        const Ps2Vec p = hero_joint_point(hero, args.animation, hero.moby_snapshot, j);
        hero.hologram_points[j] = {p.x, p.y, p.z};
    }
    // 5. The colour, fading with the switch timer.
    const uint8_t alpha = hero.switch_timer != 0
                              ? static_cast<uint8_t>(saturating_cast<int32_t>(
                                    static_cast<float>(hero.switch_timer) / 18.0f * 48.0f))
                              : uint8_t{48};
    // The tint's own alpha is replaced. While the switch timer runs the alpha follows it, 48 at 18
    // and 24 at 9; with the timer at 0 it is 48.
    hero.hologram_colour = (hero.hologram_tint & 0x00FFFFFFu) | uint32_t{alpha} << 24;
    // 6.
    hero.hologram_pulse_kind = 0;
    // 7. The leave test.
    bool leave = false;
    // A request for 0 or 31 is no reason to leave by itself and is cleared; then the magnet
    // ground, grounded frames and the Reradazozi together decide. Any other item means leaving,
    // and that request stays in the record.
    if (hero.requested_item == 0 || hero.requested_item == 31) {
        hero.requested_item = 0;
        leave = hero.magnet_ground != 0 && hero.grounded_frames != 0 && hero.has_reradazozi != 0;
    } else {
        leave = true;
    }
    if (leave && hero.switch_timer == 0) hero_switch_effect(hero, 25);
}

}  // namespace qz::game
