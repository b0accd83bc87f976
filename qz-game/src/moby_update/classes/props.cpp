/*
 * Updates five kinds of level props: a lift, a sliding door, a spinner, an object that is shot
 * away and a platform that collapses under the hero. All but the shootable keep their progress in
 * the moby's state and private block, and do nothing if the block is too small. State 0 is their
 * first tick, which records the starting values that later ticks build on. The small helpers at
 * the top give them shared rules for timers, distances and angles. Sounds, camera commands and
 * shakes are handed on as events or requests, not carried out here.
 */
#include "qz-game/src/moby_update/classes/props.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

float props_read(const MobyArray& t, uint64_t slot, uint64_t offset) { return pvar_read_word(t, slot, offset).to_host(); }
void props_write(MobyArray& t, uint64_t slot, uint64_t offset, float v) {
    pvar_write_f32(t, slot, offset, Ps2Float::from_host(v));
}
uint8_t props_read_u8(const MobyArray& t, uint64_t slot, uint64_t offset) { return at(t[slot].pvars, offset); }
int32_t props_read_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}

int32_t props_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
// Keeps the low 16 bits, to fit the timer fields that props_countdown_u16 works on.
uint16_t props_frames_u16(const ServicesContext& ctx, int32_t n) { return wrapping_cast<uint16_t>(props_frames(ctx, n)); }

// The u16 timer rule of the props: 2 or more counts down, 1 or 0 becomes 0.
// True when it counted down.
bool props_countdown_u16(MobyArray& t, uint64_t slot, uint64_t offset) {
    // A timer of 3 returns true twice and false on the third call. It then stays at 0 and goes on
    // returning false, so a caller that must act once has to change its state as well.
    const uint16_t v = pvar_read_u16(t, slot, offset);
    if (v >= 2) {
        pvar_write_u16(t, slot, offset, static_cast<uint16_t>(v - 1));
        return true;
    }
    pvar_write_u16(t, slot, offset, 0);
    return false;
}

void props_sound(ServicesContext& ctx, uint64_t slot, int32_t n) { push_moby_event(ctx, n, 0, slot); }

// The header the level's platform records start with.
void props_header(MobyArray& t, uint64_t slot, uint16_t kind) {
    pvar_write_u32(t, slot, 32, 0);
    pvar_write_u16(t, slot, 36, 0);
    pvar_write_u8(t, slot, 40, 4);
    pvar_write_u16(t, slot, 62, kind);
}

std::array<float, 3> props_hero(const ServicesContext& ctx) {
    const Ps2Vec h = console_form(ctx.hero.position);
    return {h.x.to_host(), h.y.to_host(), h.z.to_host()};
}

float props_horizontal(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return host::sqrt_f32(dx * dx + dy * dy);
}

// One wrap into [-pi, pi) by a single 2 pi step; a NaN stays.
float props_wrap(float a) {
    constexpr float kTwoPi = 6.2831855f;
    constexpr float kPi = 3.1415927f;
    if (a < -kPi) return a + kTwoPi;
    if (a >= kPi) return a - kTwoPi;
    return a;
}

// Exponent 0 covers zero and the denormals, which the console's float unit treats as zero, so
// neither counts as positive.
bool props_positive(Ps2Float x) { return !x.negative() && x.exponent() != 0; }

// Drops loose pieces around the platform's rest point while the debris timer runs. The caller runs
// it once a tick, so it also serves as the clock that the last step of collapse_update waits on.
void collapse_debris(ServicesContext& ctx, uint64_t slot) {
    using namespace collapse_pvar;
    MobyArray& t = ctx.table;
    if (!props_countdown_u16(t, slot, kDebrisTimer)) return;
    // Passes for remainders 0 to 4, about one tick in twenty.
    if (rand_field15(rand_next(ctx.seed)) % 100 > 4) return;
    const Ps2Float lo = Ps2Float::from_host(-0.008333334f), hi = Ps2Float::from_host(0.008333334f);
    // The draws below share the game's seed, so their order decides which piece appears and where.
    const float vx = ps2_rand_float(ctx.seed, lo, hi).to_host();
    const float vy = ps2_rand_float(ctx.seed, lo, hi).to_host();
    const float r = ps2_rand_float(ctx.seed, Ps2Float::from_host(2.0f), Ps2Float::from_host(3.0f)).to_host();
    const float a = ps2_rand_angle(ctx.seed).to_host();
    // Picks one of the classes 696, 697 and 698; the lifetime on the next line falls between 180
    // and 300.
    const uint16_t class_id = narrow<uint16_t>(696u + rand_field15(rand_next(ctx.seed)) % 3u);
    const int32_t lifetime = narrow<int32_t>(180u + rand_field15(rand_next(ctx.seed)) % 121u);
    const Ps2Vec rest = pvar_read_vec4(t, slot, kRest);
    DebrisSpin piece;
    piece.scale = 0.05f;
    piece.gravity = 1.0f;
    piece.spin = 1.0f;
    piece.life_seconds = 0.75f;
    // A ring 2 to 3 units from the rest point, at the platform's original height even after it has
    // sunk.
    piece.position = {rest.x.to_host() + host::cos_f32(a) * r, rest.y.to_host() + host::sin_f32(a) * r,
                      rest.z.to_host(), rest.w.to_host()};
    piece.velocity = {vx, vy, 0.0f, 0.0f};
    piece.class_id = class_id;
    piece.value = lifetime;
    piece.extra = 0;
    spawn_debris_spin(ctx, piece);
}

// The final pose, used both when a fall ends and when the platform starts out already collapsed,
// so the two end at the same height: a rest height of 50 gives 30.
void collapse_sink_to_rest(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_write_vec4(t, slot, collapse_pvar::kFall, {});
    t[slot].state = 4;
    t[slot].position.z = Ps2Float::from_host(props_read(t, slot, collapse_pvar::kRest + 8) - 20.0f);
}

// Null when the block names no cuboid or no level record is loaded. Both callers test for that and
// then do nothing, so such a platform is not triggered.
const formats::LevelShape* collapse_cuboid(const ServicesContext& ctx, uint64_t slot) {
    const int32_t index = props_read_i32(ctx.table, slot, collapse_pvar::kCuboid);
    if (index < 0 || !ctx.game.shared_level_record) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

// The hero must be at or above the cuboid's centre, less than 10 units away horizontally, and in
// one of three state kinds. An offset of (6, 8) is exactly 10 and does not trigger. The negated
// comparisons also turn a NaN away.
bool collapse_triggered(const ServicesContext& ctx, uint64_t slot) {
    const formats::LevelShape* box = collapse_cuboid(ctx, slot);
    if (box == nullptr) return false;
    const std::array<float, 3> c = formats::shape_centre(*box);
    const std::array<float, 3> h = props_hero(ctx);
    if (!(h[2] >= c[2])) return false;
    if (!(props_horizontal(h[0], h[1], c[0], c[1]) < 10.0f)) return false;
    const uint32_t kind = ctx.hero.state_kind;
    return kind == 0 || kind == 1 || kind == 9;
}

// A camera command as a scene request: the kind as its code, the 32 bytes
// that follow the command's first four as the two records.
void collapse_camera_push(ServicesContext& ctx, uint16_t kind, const std::array<uint32_t, 5>& words) {
    SceneRecordPair pair{};
    // Five words fill 20 of the 32 bytes, so the fifth word opens the second record and the rest
    // stays zero.
    std::array<uint8_t, 32> bytes{};
    std::memcpy(bytes.data(), words.data(), sizeof(words));
    std::memcpy(pair.records[0].data(), bytes.data(), 16);
    std::memcpy(pair.records[1].data(), bytes.data() + 16, 16);
    SceneRequest r;
    r.code = kind;
    r.body = pair;
    ctx.game.scene_requests.push_back(r);
}

uint32_t props_bits(float v) { return std::bit_cast<uint32_t>(v); }

}  // namespace

// Shuttles between two heights with a pause at each end. The scene state is 0 or 1 while waiting
// on that side and 2 while moving, and one timer serves both the pause and the trip. The start
// pose is read first so that the carrier record can be given this tick's movement.
void lift_update(ServicesContext& ctx, uint64_t slot) {
    using namespace lift_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < kSize) return;
    const Ps2Vec before = t[slot].position;
    const Ps2Vec turn = t[slot].rotation;
    if (t[slot].state == 0) {
        props_header(t, slot, 13);
        pvar_write_u16(t, slot, kTimer, props_frames_u16(ctx, 120));
        // Kept so that each return to the starting side can set the height exactly.
        pvar_write_f32(t, slot, kRestHeight, t[slot].position.z);
        t[slot].scene_state = props_read_u8(t, slot, kStartSide);
        pvar_write_u32(t, slot, kSpare, 0xFFFFFFFFu);
        t[slot].state = 1;
        t[slot].spawn_mark = 255;
        t[slot].activation_distance = 255;
    }
    // Counts before the tests below, so a pause or trip that runs out is acted on in the same
    // tick.
    props_countdown_u16(t, slot, kTimer);
    const uint8_t mode = t[slot].scene_state;
    if ((mode == 0 || mode == 1) && pvar_read_u16(t, slot, kTimer) == 0) {
        // Seconds to ticks at 60 a second: 2.5 gives 150 before the frame-time scaling.
        const int32_t ticks = saturating_cast<int32_t>(props_read(t, slot, kTravelTime) * 60.0f);
        // A travel shorter than one tick still takes one; a negative count
        // (a negative travel time) divides as it is.
        const int32_t frames = props_frames(ctx, ticks);
        const int32_t n = frames == 0 ? 1 : frames;
        float step = props_read(t, slot, kTravel) / static_cast<float>(n);
        // The step is subtracted from z, so with a positive travel side 0 sends the lift down and
        // side 1 brings it back up.
        if (mode == 1) step = -step;
        props_write(t, slot, kStep, step);
        t[slot].scene_state = 2;
        pvar_write_u16(t, slot, kTimer, wrapping_cast<uint16_t>(props_frames(ctx, ticks)));
        props_sound(ctx, slot, mode);
    }
    if (t[slot].scene_state == 2) {
        const float step = props_read(t, slot, kStep);
        t[slot].position.z = Ps2Float::from_host(t[slot].position.z.to_host() - step);
        if (pvar_read_u16(t, slot, kTimer) == 0) {
            // The sign of the step tells which side was reached: a positive travel leaving side 0
            // has a positive step and ends on side 1.
            const uint8_t side = step < 0.0f ? 0 : 1;
            t[slot].scene_state = side;
            // Clears the rounding error of the repeated small steps, which would otherwise add up
            // over many trips.
            if (side == props_read_u8(t, slot, kStartSide)) t[slot].position.z = pvar_read_word(t, slot, kRestHeight);
            pvar_write_u16(t, slot, kTimer, props_frames_u16(ctx, 120));
        }
    }
    const Ps2Vec after = t[slot].position;
    const std::array<Ps2Float, 4> moved{Ps2Float::from_host(after.x.to_host() - before.x.to_host()),
                                        Ps2Float::from_host(after.y.to_host() - before.y.to_host()),
                                        Ps2Float::from_host(after.z.to_host() - before.z.to_host()),
                                        Ps2Float::from_host(after.w.to_host() - before.w.to_host())};
    const std::array<Ps2Float, 3> rot{turn.x, turn.y, turn.z};
    const std::array<Ps2Float, 3> rot_after{t[slot].rotation.x, t[slot].rotation.y, t[slot].rotation.z};
    // Written on every tick, at rest too, so the movement of an earlier tick does not linger in
    // the record. The two rotations are equal because the lift does not turn.
    trigger_record_store(t[slot].pvars, kCarrier, moved, rot, rot_after);
}

// States 1 to 4 are closed, opening, open and closing. The states change only the open fraction,
// from 0 to 1; the position is worked out from it and the home point at the end, so it does not
// drift however often the door reverses.
void sliding_door_update(ServicesContext& ctx, uint64_t slot) {
    using namespace door_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < kSize) return;
    // With a frame-time factor of 1 the step is 0.05, so the door needs 20 ticks to open fully.
    const float frames = formats::ps2_mul(ctx.game.frame_time_factor, Ps2Float::from_host(20.0f)).to_host();
    const float step = 1.0f / frames;
    const bool left = t[slot].class_id == kDoorLeftClass;
    if (t[slot].state == 0) {
        pvar_write_vec4(t, slot, kHome, t[slot].position);
        props_write(t, slot, kOpen, 0.0f);
        t[slot].state = 1;
    } else if (t[slot].state <= 4) {
        const Ps2Vec home = pvar_read_vec4(t, slot, kHome);
        const std::array<float, 3> h = props_hero(ctx);
        const float d = props_horizontal(h[0], h[1], home.x.to_host(), home.y.to_host());
        const float dz = std::abs(t[slot].position.z.to_host() - h[2]);
        const float radius = props_read(t, slot, kRadius);
        const float open = props_read(t, slot, kOpen);
        // The height test keeps a hero on another floor from opening the door.
        const bool near = radius > d && dz < 2.0f;
        switch (t[slot].state) {
            case 1:
                if (near) {
                    t[slot].state = 2;
                    // Only the left class plays the sound, so a left and a right leaf moving
                    // together are heard once.
                    if (left) props_sound(ctx, slot, 0);
                }
                break;
            case 2:
                if (open + step < 1.0f) {
                    props_write(t, slot, kOpen, open + step);
                } else {
                    props_write(t, slot, kOpen, 1.0f);
                    t[slot].state = 3;
                }
                break;
            case 3: {
                const Ps2Vec v = console_form(ctx.view_position);
                const float vx = v.x.to_host() - home.x.to_host(), vy = v.y.to_host() - home.y.to_host(),
                            vz = v.z.to_host() - home.z.to_host();
                const float view_distance = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
                // Closing needs both the hero and the view to be beyond 1.1 times the radius. With
                // a radius of 10 the door opens inside 10 and closes past 11, which stops it from
                // flickering at the edge and from shutting in front of the view.
                if (d > 1.1f * radius && 1.1f * radius < view_distance) {
                    t[slot].state = 4;
                    if (left) props_sound(ctx, slot, 0);
                }
                break;
            }
            default:
                if (near) {
                    // Opening resumes from the current fraction, without a jump and without a
                    // second sound.
                    t[slot].state = 2;
                } else if (open - step > 0.0f) {
                    props_write(t, slot, kOpen, open - step);
                } else {
                    props_write(t, slot, kOpen, 0.0f);
                    t[slot].state = 1;
                }
                break;
        }
    }
    const Ps2Vec home = pvar_read_vec4(t, slot, kHome);
    const float open = props_read(t, slot, kOpen);
    const float reach = left ? 2.0f : -2.0f;
    const float heading = t[slot].rotation.z.to_host();
    // Half open at heading 0, the left leaf stands 1 unit towards +x and the other 1 unit towards
    // -x.
    t[slot].position.x = Ps2Float::from_host(home.x.to_host() + host::cos_f32(heading) * open * reach);
    t[slot].position.y = Ps2Float::from_host(home.y.to_host() + host::sin_f32(heading) * open * reach);
}

// Turns one way at full speed for a while, slows, and speeds up the other way. The spin is the
// speed as a fraction from -1 to 1, and the direction is the end it is heading for.
void spinner_update(ServicesContext& ctx, uint64_t slot) {
    using namespace spinner_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < kSize) return;
    if (t[slot].state == 0) {
        if (ctx.hero_found) t[slot].render_word = t[ctx.hero_slot].render_word;
        t[slot].state = 1;
        pvar_write_f32(t, slot, kSpin, ps2_rand_float(ctx.seed, Ps2Float::from_host(-1.0f), Ps2Float::from_host(1.0f)));
        props_write(t, slot, kDirection, (ctx.seed & 1u) != 0 ? -1.0f : 1.0f);
        // The direction came from the seed's lowest bit without a draw, so the seed is moved on
        // here and the next user does not start from the same value.
        rand_next(ctx.seed);
    }
    HitTemplate sweep;
    sweep.source_kind = 1;
    sweep.source = slot;
    // Bit 0x10000 is the one shootable_update asks for, so this hit passes its first test.
    sweep.hit_kind = 0x00010001;
    creature_host::objects_near(ctx, Ps2Float::from_host(1.2f), t[slot].position, 16, 1, slot, sweep);
    float spin = props_read(t, slot, kSpin);
    float direction = props_read(t, slot, kDirection);
    // An exact comparison works because the clamps below set the spin to exactly -1 or 1. The
    // timer therefore runs only at full speed, and 1 or less reverses the direction.
    if (spin == direction) {
        const int32_t timer = props_read_i32(t, slot, kReverse);
        if (timer >= 2) {
            pvar_write_u32(t, slot, kReverse, wrapping_cast<uint32_t>(timer - 1));
        } else {
            direction = -direction;
            props_write(t, slot, kDirection, direction);
            pvar_write_u32(t, slot, kReverse, wrapping_cast<uint32_t>(props_frames(ctx, 90)));
        }
    }
    // Going from 1 to -1 takes about 30 ticks, passing through a standstill halfway.
    spin = spin + direction * 0.06666667f;
    if (spin < -1.0f) spin = -1.0f;
    if (spin > 1.0f) spin = 1.0f;
    props_write(t, slot, kSpin, spin);
    // Full speed is 12 degrees a tick, a whole turn in 30 ticks. With a change this small a single
    // wrap keeps an angle that was in range in range.
    t[slot].rotation.z = Ps2Float::from_host(props_wrap(t[slot].rotation.z.to_host() - 0.20943953f * spin));
}

// Despawns the moby on a hit that has bit 0x10000, a positive strength and a source kind other
// than 2. A hit without the bit is dismissed by setting the damage slot to 255.
void shootable_update(ServicesContext& ctx, uint64_t slot) {
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    if (!entry) return;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x10000u) == 0) {
        ctx.table[slot].damage_slot = 255;
        return;
    }
    if (r.source_kind != 2 && props_positive(r.strength)) despawn_moby(ctx, slot);
}

// Queues four commands, each float sent as its raw bits. They are queued again on every tick of
// the delay and the fall, and not at all without a cuboid.
void collapse_camera_commands(ServicesContext& ctx, uint64_t slot) {
    const formats::LevelShape* box = collapse_cuboid(ctx, slot);
    if (box == nullptr) return;
    // The cuboid's first two words end the first record and its third word opens the second.
    collapse_camera_push(ctx, 12, {props_bits(0.13962634f), 0, box->u32(0), box->u32(4), box->u32(8)});
    collapse_camera_push(ctx, 10, {props_bits(7.0f), props_bits(0.02f), 0, 0, 0});
    collapse_camera_push(ctx, 11, {props_bits(2.5f), props_bits(0.02f), 0, 0, 0});
    collapse_camera_push(ctx, 14, {props_bits(3.5f), props_bits(0.02f), 0, 0, 0});
}

// States are 1 waiting, 2 shaking before the drop, 3 falling and 4 sunk. The checks are separate
// ifs in that order, so one tick can pass through several: a delay of 0 goes from the trigger to
// the first step of the fall at once.
void collapse_update(ServicesContext& ctx, uint64_t slot) {
    using namespace collapse_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < kSize) return;
    // Runs before the states, so the debris timer loses one a tick whichever branch is taken
    // below, the early return included.
    if (t[slot].state != 1) collapse_debris(ctx, slot);
    if (t[slot].state == 0) {
        pvar_write_vec4(t, slot, kRest, t[slot].position);
        props_header(t, slot, 5);
        t[slot].state = 1;
        // A platform whose spawn id is already marked starts out sunk. Setting the marker to -1
        // also keeps the closing scene step from running for a collapse that did not happen now.
        if (moby_spawn_id_marked(ctx.game, t, slot)) {
            collapse_sink_to_rest(ctx, slot);
            pvar_write_u32(t, slot, kSceneMarker, 0xFFFFFFFFu);
        }
    }
    if (t[slot].state == 1 && collapse_triggered(ctx, slot)) {
        // Between 300 and 600 scaled frames, drawn once per collapse and independent of the delay
        // and the fall.
        const int32_t debris = ps2_rand_range(ctx.seed, props_frames(ctx, 300), props_frames(ctx, 600));
        pvar_write_u16(t, slot, kDebrisTimer, wrapping_cast<uint16_t>(debris));
        const uint16_t delay = pvar_read_u16(t, slot, kDelay);
        pvar_write_u16(t, slot, kDelayTimer, props_frames_u16(ctx, int32_t{delay}));
        t[slot].state = 2;
        ctx.game.shake_requests.push_back({Ps2Float::from_host(0.4f), wrapping_cast<uint32_t>(props_frames(ctx, 30)), 0});
        props_sound(ctx, slot, 1);
    }
    if (t[slot].state == 2) {
        collapse_camera_commands(ctx, slot);
        if (!props_countdown_u16(t, slot, kDelayTimer)) {
            pvar_write_vec4(t, slot, kFall, {});
            pvar_write_u16(t, slot, kFallTimer, props_frames_u16(ctx, 45));
            t[slot].state = 3;
        }
    }
    if (t[slot].state == 3) {
        collapse_camera_commands(ctx, slot);
        Ps2Vec fall = pvar_read_vec4(t, slot, kFall);
        // The speed grows by this much each tick, so the drop after n ticks is about n(n + 1) /
        // 240 units: 8.6 after 45 ticks, and past 20 on the 69th.
        fall.z = Ps2Float::from_host(fall.z.to_host() - 0.008333335f);
        pvar_write_vec4(t, slot, kFall, fall);
        Ps2Vec& p = t[slot].position;
        p = {Ps2Float::from_host(p.x.to_host() + fall.x.to_host()), Ps2Float::from_host(p.y.to_host() + fall.y.to_host()),
             Ps2Float::from_host(p.z.to_host() + fall.z.to_host()), Ps2Float::from_host(p.w.to_host() + fall.w.to_host())};
        // The distance is not looked at until the timer has run out. After that the timer stays at
        // 0 and the test is made on every tick.
        if (props_countdown_u16(t, slot, kFallTimer)) return;
        if (props_read(t, slot, kRest + 8) - t[slot].position.z.to_host() > 20.0f) {
            ctx.game.shake_requests.push_back(
                {Ps2Float::from_host(0.1f), wrapping_cast<uint32_t>(props_frames(ctx, 20)), 0});
            // Replaces the overshoot of the last step with exactly 20 units below rest and moves
            // to state 4, so the shake, the sound and the records here happen once.
            collapse_sink_to_rest(ctx, slot);
            props_sound(ctx, slot, 0);
            ctx.game.destroyed_ids.insert({wrapping_cast<int32_t>(ctx.game.current_level), t[slot].spawn_id});
            ctx.game.active_ids.insert(t[slot].spawn_id);
        }
    }
    // Waits for both the landing and the end of the debris, whichever comes later. The marker is
    // set to -1 inside, so the scene is released only once.
    if (t[slot].state == 4 && pvar_read_u16(t, slot, kDebrisTimer) == 0 &&
        props_read_i32(t, slot, kSceneMarker) != -1) {
        scene_request_5(ctx, 0);
        hero_snapshot_set_slot0(ctx, 0, 1);
        ctx.game.scene_lock = 0;
        pvar_write_u32(t, slot, kSceneMarker, 0xFFFFFFFFu);
    }
}

}  // namespace qz::game
