/*
 * Advances the flight by one tick per flight_step call: it moves the clock, changes scene or chunk
 * when one runs out, evaluates the camera key, moves the planet and the stars, poses the actors
 * and fills the frame's flight view. What lasts between ticks is kept in SpaceTravel, and the
 * trail points go to the ring in the game state. place_flight_actors has to run before ship_view,
 * because the ship's joint matrix is taken from the moby and the pose copy that it has just
 * updated.
 */
#include "qz-game/src/travel/space/flight.hpp"

#include <algorithm>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/scene_player/camera.hpp"
#include "qz-game/src/travel/space/actor_poses.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-game/src/travel/space/space_starters.hpp"

namespace qz::game {

namespace {

// The last row of kFlightVariants. next_flight_variant yields 0 to 3, so the arrival is entered by
// assignment and not by the draw.
constexpr uint64_t kArrival = 4;
constexpr uint16_t kFlightHiddenFlag = 0x0001;
// Both the length of the shrink and the trail alpha before it, so the alpha falls from 56 without
// a jump when the shrink begins.
constexpr int32_t kShrinkTicks = 56;
constexpr Ps2Float kFlightFadeStep = Ps2Float::from_host(0.25f);
constexpr Ps2Float kTrailBack = Ps2Float::from_host(3.5f);
// A track key lasts two ticks and a tick has two sub-steps, so one sub-step is a quarter of the
// way between keys.
constexpr Ps2Float kSubStep = Ps2Float::from_host(0.25f);
constexpr float kFlightViewFov = 0.63f;

// fov_floor is the least camera tangent, drift_x and drift_y scale the star drift, and weight goes
// to the view unchanged.
struct FlightVariantRow {
    float fov_floor;
    float drift_x, drift_y;
    float weight;
};
constexpr std::array<FlightVariantRow, 5> kFlightVariants = {{
    {0.3f, 0.6f, 0.15f, 0.0f},
    {0.3f, 1.0f, 1.0f, 0.0f},
    {0.3f, 0.9f, -0.4f, 0.0f},
    {0.3f, -0.3f, -0.9f, 0.0f},
    {0.63f, 0.4f, 0.4f, 3.0f},
}};

constexpr std::array<float, 19> kPlanetScales = {0.8f, 1.0f, 0.9f, 1.4f, 0.9f, 1.1f, 1.3f, 0.8f, 1.2f, 1.5f,
                                                 1.1f, 0.7f, 1.3f, 1.2f, 1.1f, 1.0f, 1.2f, 1.1f, 0.8f};
// A square of side 160 about the origin in the plane y = 0; planet_quad scales it before moving
// it.
constexpr std::array<std::array<float, 3>, 4> kPlanetCorners = {
    {{-80.0f, 0.0f, 80.0f}, {80.0f, 0.0f, 80.0f}, {-80.0f, 0.0f, -80.0f}, {80.0f, 0.0f, -80.0f}}};

// The trail emitters' fallback along rows 1 and 2 by ship variant (left,
// right), 3.5 back along row 0.
struct FlightTrailEmitters {
    std::array<float, 2> left, right;
};
constexpr std::array<FlightTrailEmitters, 3> kFlightTrailEmitters = {{
    {{1.5f, 1.2f}, {-1.5f, 1.2f}},
    {{1.8f, 2.6f}, {-1.8f, 2.6f}},
    {{1.2f, 1.2f}, {-1.2f, 1.2f}},
}};

const FlightVariantRow& variant_row(uint64_t variant) { return qz::at(kFlightVariants, std::min(variant, kArrival)); }

// The key's first three words are taken as raw float bits. Past the end of the track the caller's
// fallback point is returned.
std::array<Ps2Float, 3> track_point(const std::vector<std::array<uint32_t, 4>>& track, uint64_t k,
                                    const std::array<Ps2Float, 3>& otherwise) {
    if (k >= track.size()) return otherwise;
    const auto& s = qz::at(track, k);
    return {Ps2Float{s[0]}, Ps2Float{s[1]}, Ps2Float{s[2]}};
}

// Goes out along row 1, up along row 2 and 3.5 back along row 0. The terms are added in a fixed
// order because regrouping them can change the float rounding.
std::array<Ps2Float, 3> behind_ship(const MobyRecord& m, const std::array<float, 2>& along) {
    const Ps2Float y = Ps2Float::from_host(along[0]), z = Ps2Float::from_host(along[1]);
    std::array<Ps2Float, 3> out{};
    for (size_t k = 0; k < 3; ++k)
        qz::at(out, k) =
            ((m.position[static_cast<int>(k)] + y * qz::at(m.matrix, 4 + k)) + z * qz::at(m.matrix, 8 + k)) -
            kTrailBack * qz::at(m.matrix, k);
    return out;
}

std::array<Ps2Float, 3> translation(const Ps2Mat4& m) { return {m[3][0], m[3][1], m[3][2]}; }

// The left and right points share one index, so both sides must be written together. The index
// wraps from 31 to 0 and the count stops at 32, after which the oldest pair is overwritten.
void push_trail_points(TrailRing& ring, const std::array<Ps2Float, 3>& left, const std::array<Ps2Float, 3>& right) {
    ring.newest = (ring.newest + 1) & 31;
    ring.count = std::min<uint64_t>(ring.count + 1, 32);
    qz::at(ring.left, ring.newest) = left;
    qz::at(ring.right, ring.newest) = right;
}

// Replaces bits 24 to 31 of the three colour words and keeps the rest: alpha 56 sets them to 0x38.
void set_trail_alpha(GameState& game, int32_t alpha) {
    const uint64_t top = uint64_t{wrapping_cast<uint8_t>(alpha)} << 24;
    for (uint64_t& w : game.space_scene.trail_colours) w = (w & ~uint64_t{0xFF000000}) | top;
}

// The scene has ended: true when the flight is over.
bool next_flight_scene(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame) {
    remove_space_actors(travel, ctx);
    // While neither flag is set, scenes_played returns to 0 and leaves here as 1. So when a flag
    // is set during such a scene, its end finds 1 and starts the arrival, which counts 2, and the
    // arrival's end finds 2 and finishes the flight.
    if (travel.final_flight != 0 || travel.arrival != 0) {
        if (travel.scenes_played > 1) {
            frame.outcome = space_outcome::kFlightOver;
            travel.mode = space_mode::kIdle;
            return true;
        }
        if (travel.scenes_played == 1)
            travel.variant = kArrival;
        else
            travel.variant = next_flight_variant(travel.variant, ctx.seed);
    } else {
        travel.scenes_played = 0;
        travel.variant = next_flight_variant(travel.variant, ctx.seed);
    }
    // The ring is emptied so that no trail band joins the last scene's points to the new scene's.
    TrailRing& ring = ctx.game.space_scene.trail_ring;
    ring.newest = 0;
    ring.count = 0;
    travel.planet_position = {Ps2Float::from_host(-370.0f), Ps2Float::from_host(-280.0f), Ps2Float::from_host(280.0f),
                              Ps2Float{}};
    travel.scenes_played = strict_add(travel.scenes_played, 1u);
    select_flight_scene(travel, ctx);
    return false;
}

// What a sub-step hands back for the draw record. place_flight_actors runs two per tick and keeps
// the second; the moby and the trail ring are changed by both.
struct SubStep {
    Ps2Float blend{};
    std::array<Ps2Float, 3> position{};
    uint32_t ship_fade_on = 0;
    Ps2Float ship_fade{};
    uint8_t trail = 0;
    Ps2Float heading{};
};

// Places the moby between track keys a and a + 1, installs the pose of key a, adds a pair of trail
// points and, in the arrival, shrinks the ship. An actor without a spawned moby gets its blend and
// position and nothing more.
SubStep actor_sub_step(SpaceTravel& travel, ServicesContext& ctx, const formats::SceneActor& actor, uint64_t i,
                       const SpaceActorSlot& slot, uint64_t a, Ps2Float blend, int32_t end) {
    SubStep out;
    out.blend = blend;
    const std::array<Ps2Float, 3> sa = track_point(actor.track, a, {});
    // Past the last key the second point falls back to the first, so the actor holds its last
    // position instead of sliding towards zero.
    const std::array<Ps2Float, 3> sb = track_point(actor.track, a + 1, sa);
    const Ps2Float rest = ps2::kOne - blend;
    for (size_t k = 0; k < 3; ++k) qz::at(out.position, k) = qz::at(sa, k) * rest + qz::at(sb, k) * blend;
    if (slot.state != actor_slot::kSpawned) return out;

    const uint64_t moby = slot.moby;
    {
        MobyRecord& m = ctx.table[moby];
        m.position.x = out.position[0];
        m.position.y = out.position[1];
        m.position.z = out.position[2];
        m.anim.phase = blend;
        m.applied_sequence = 255;
        m.reserved_word = 511;
        // Sequence 2 stands until the pose copy is at hand; then the index where the scene
        // animation was installed replaces it.
        m.anim.current_sequence = m.anim.target_sequence = 2;
        m.anim.current_frame = m.anim.next_frame = 0;
    }
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, moby);
    const std::optional<ActorPose> pose = actor_pose(travel, ctx.classes, i, slot.class_id, &actor.sequence);
    if (pose && qz::at(travel.pose_cache, i).state != pose_entry::kEmpty) {
        // `pose` still shares the copy here, so a new key is installed in a clone and `pose` keeps
        // the old one. The joint matrices below therefore come from the cache entry and not from
        // `pose`. The second sub-step has the same key and returns early.
        patch_actor_pose(travel, i, actor.sequence.frames, a);
        MobyRecord& m = ctx.table[moby];
        m.anim.current_sequence = m.anim.target_sequence = qz::at(travel.pose_cache, i).sequence;
    }

    const std::optional<Ps2Mat4> left = actor_joint_matrix(travel, ctx, i, slot.class_id, &actor.sequence, moby, 1);
    const std::optional<Ps2Mat4> right = actor_joint_matrix(travel, ctx, i, slot.class_id, &actor.sequence, moby, 2);
    TrailRing& ring = ctx.game.space_scene.trail_ring;
    // Both joints are needed; if one is missing, both sides use the fixed offsets, so a pair never
    // mixes the two sources.
    if (left && right) {
        push_trail_points(ring, translation(*left), translation(*right));
    } else {
        const int16_t ship = wrapping_cast<int16_t>(ctx.game.ship.ship_number);
        // The clamp keeps the table index valid: -1 uses row 0 and 7 uses row 2.
        const size_t variant = static_cast<size_t>(std::clamp<int16_t>(ship, 0, 2));
        const FlightTrailEmitters& e = qz::at(kFlightTrailEmitters, variant);
        const MobyRecord& m = ctx.table[moby];
        push_trail_points(ring, behind_ship(m, e.left), behind_ship(m, e.right));
    }

    if (std::min(travel.variant, kArrival) == kArrival) {
        if (travel.final_flight != 0) {
            ctx.table[moby].flags |= kFlightHiddenFlag;
            // Drops the points pushed just above, so a hidden ship leaves no trail in the ring.
            ring.count = 0;
            out.trail = 1;
        }
        int32_t alpha = kShrinkTicks;
        if (travel.tick > end - kShrinkTicks) {
            const std::optional<MobySpawnTemplate> spawn =
                ctx.classes.class_spawn_template(wrapping_cast<uint16_t>(slot.class_id));
            const Ps2Float scale = spawn ? spawn->scale : ps2::kOne;
            // The scale starts from the template's and not from the moby's, which earlier ticks
            // have already shrunk. With end 300 and tick 272 the ship is at 28/56, half its size,
            // and the trail alpha is 28.
            const Ps2Float shrunk = ps2_int_to_float(end - travel.tick) * scale / ps2_int_to_float(kShrinkTicks);
            ctx.table[moby].scale = shrunk;
            out.ship_fade_on = 1;
            out.ship_fade = shrunk;
            alpha = end - travel.tick;
        }
        set_trail_alpha(ctx.game, alpha);
    }
    out.heading = ctx.table[moby].rotation.z;
    return out;
}

void place_flight_actors(SpaceTravel& travel, ServicesContext& ctx, const formats::SceneChunk& chunk, int32_t end,
                         SpaceTravelFrame& frame) {
    const uint64_t f = static_cast<uint64_t>(std::max(travel.chunk_frame, 0));
    const uint64_t a = f / 2;
    // Frame 5 gives key 2 with blends 0.5 and 0.75, frame 4 the same key with 0 and 0.25. The two
    // frames together cover the key interval in quarter steps.
    const Ps2Float odd = (f & 1) != 0 ? ps2::kHalf : ps2::kZero;
    for (size_t i = 0; i < chunk.actors.size(); ++i) {
        const formats::SceneActor& actor = qz::at(chunk.actors, i);
        // An actor beyond the slot list is treated as having no moby; it still gets a draw record.
        SpaceActorSlot slot{actor_slot::kNoMoby, 0, actor.class_id};
        if (i < travel.actor_slots.size()) slot = qz::at(travel.actor_slots, i);
        SubStep last;
        for (int j = 0; j < 2; ++j) {
            const Ps2Float blend = kSubStep * ps2_int_to_float(j) + odd;
            // Each pass for a spawned actor adds one trail pair, so with one such actor the 32
            // places hold the last 16 ticks.
            last = actor_sub_step(travel, ctx, actor, i, slot, a, blend, end);
        }
        if (slot.state == actor_slot::kEnd) continue;
        SpaceActorDraw draw;
        draw.slot_state = slot.state;
        draw.moby = slot.moby;
        draw.ship_fade_on = last.ship_fade_on;
        draw.ship_fade = last.ship_fade;
        draw.actor = i;
        draw.chunk = travel.chunk;
        draw.class_id = slot.class_id;
        draw.blend = last.blend;
        draw.position = last.position;
        draw.heading = last.heading;
        draw.flight = 1;
        draw.flight_key = wrapping_cast<uint8_t>(a);
        draw.trail = last.trail;
        draw.key_a = wrapping_cast<uint8_t>(a);
        draw.key_b = wrapping_cast<uint8_t>(a + 1);
        frame.actor_draws.push_back(draw);
    }
}

// view.state stays 0 unless slot 0 holds a moby, this is not the final flight and joint list 0
// gives a matrix. The ship's class is set before the matrix is tried, so it can be present with
// state 0.
void ship_view(SpaceTravel& travel, ServicesContext& ctx, const formats::SceneChunk* chunk, FlightView& view) {
    view.state = 0;
    view.ship_shown = travel.final_flight != 0 ? 0 : 1;
    view.ship_class = 0;
    const bool slot0 = !travel.actor_slots.empty() && travel.actor_slots.front().state != actor_slot::kNoMoby;
    if (!slot0 || travel.final_flight != 0) return;
    const SpaceActorSlot s = travel.actor_slots.front();
    const formats::MobySequence* animation =
        chunk && !chunk->actors.empty() ? &chunk->actors.front().sequence : nullptr;
    view.ship_class = wrapping_cast<int16_t>(ctx.table[s.moby].class_id);
    const std::optional<Ps2Mat4> m = actor_joint_matrix(travel, ctx, 0, s.class_id, animation, s.moby, 0);
    if (!m) return;
    view.state = 1;
    view.ship_joint = *m;
}

}  // namespace

// With scale 1.4 and a point at x = -370, a corner at x = -80 lands at -80 * 1.4 - 370 = -482.
std::array<std::array<float, 3>, 4> planet_quad(const std::array<std::array<float, 3>, 4>& corners, float scale,
                                                const std::array<float, 3>& point) {
    std::array<std::array<float, 3>, 4> out{};
    for (size_t c = 0; c < 4; ++c)
        for (size_t k = 0; k < 3; ++k)
            qz::at(qz::at(out, c), k) = qz::at(qz::at(corners, c), k) * scale + qz::at(point, k);
    return out;
}

float flight_planet_scale(uint32_t planet) {
    return planet < kPlanetScales.size() ? qz::at(kPlanetScales, planet) : 1.0f;
}

uint64_t next_flight_variant(uint64_t variant, uint32_t& seed) {
    const uint32_t draw = rand_field15(rand_next(seed));
    // The step is 1, 2 or 3 and so not a multiple of 4, which is why a variant cannot follow
    // itself. Variant 3 with draw 7 gives 3 + 1 + 1 = 5, and 5 & 3 = 1.
    return (variant + draw % 3 + 1) & 3;
}

void flight_step(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame) {
    ctx.game.deferred.calls.clear();
    ctx.game.deferred.second.clear();
    travel.fade = std::max(travel.fade - kFlightFadeStep, ps2::kZero);
    // The tick before the advance, so the request below goes out on the step that begins at tick
    // 0.
    const int32_t t0 = travel.tick;
    travel.tick = strict_add(travel.tick, 1);
    travel.chunk_frame = strict_add(travel.chunk_frame, 1);
    if (t0 == 0 && travel.final_flight == 0) frame.requests.push_back({6, wrapping_cast<uint32_t>(travel.variant)});
    if (!travel.scene || !*travel.scene) {
        frame.outcome = space_outcome::kFlightOver;
        travel.mode = space_mode::kIdle;
        return;
    }
    // The first chunk's end_tick serves as the end of the whole scene, whichever chunk is playing.
    int32_t end = qz::at((**travel.scene).chunks, 0).end_tick;
    if (travel.tick >= end) {
        if (next_flight_scene(travel, ctx, frame)) return;
        // The scene has been replaced: it may be empty now, and `end` must be read again from the
        // new one.
        if (!travel.scene || !*travel.scene) return;
        end = qz::at((**travel.scene).chunks, 0).end_tick;
    } else if (travel.chunk_frame > 95) {
        load_space_chunk(travel, ctx, strict_add(travel.chunk, uint64_t{1}));
    }
    // Bound after the scene and chunk changes above, which can replace what it refers to.
    const formats::CutScene& scene = **travel.scene;
    const formats::SceneChunk* chunk =
        travel.chunk < scene.chunks.size() ? &qz::at(scene.chunks, travel.chunk) : nullptr;
    const FlightVariantRow& row = variant_row(travel.variant);

    // The camera, as the key stores it.
    const uint64_t key = static_cast<uint64_t>(std::max(travel.chunk_frame, 0));
    // Without a key for this frame travel.camera keeps its last value, and frame.camera is not
    // set.
    if (chunk && key < chunk->cameras.size()) {
        SceneCamera camera = scene_camera_eval(qz::at(chunk->cameras, key));
        const Ps2Float floor = Ps2Float::from_host(row.fov_floor);
        if (camera.fov_tangent < floor) camera.fov_tangent = floor;
        travel.camera = camera;
        frame.camera = camera;
    }

    // The planet's motion and the star drift, in plain floats.
    float a = 1.0f;
    const bool arrival = std::min(travel.variant, kArrival) == kArrival;
    if (arrival) {
        // Falls in a straight line towards 0 at the end, so the planet and the drift slow down
        // together. With end 600 and tick 150 it is 0.75, and the planet moves 0.225 in x and
        // 0.375 in y.
        a = static_cast<float>(end - travel.tick) / static_cast<float>(end);
        Ps2Vec& p = travel.planet_position;
        p.x = Ps2Float::from_host(p.x.to_host() + 0.3f * a);
        p.y = Ps2Float::from_host(p.y.to_host() + 0.5f * a);
    }
    // Negative for the first 120 scaled frames, so the drift runs up to zero and then beyond. If
    // the scaled count is 120, tick 90 of variant 0 gives h = -30 * 20 = -600 and a drift of -360
    // in x and -90 in y.
    const int32_t since = strict_sub(travel.tick, ps2_scale_frames(ctx.game.frame_time_factor, 120));
    const float h = a * static_cast<float>(strict_mul(since, 20));
    travel.drift = {Ps2Float::from_host(row.drift_x * h), Ps2Float::from_host(row.drift_y * h),
                    Ps2Float::from_host(0.0f * h), Ps2Float::from_host(h)};
    travel.variant_weight = Ps2Float::from_host(row.weight);

    if (chunk) place_flight_actors(travel, ctx, *chunk, end, frame);

    FlightView& view = frame.flight;
    ship_view(travel, ctx, chunk, view);
    if (arrival) {
        view.planet_shown = 1;
        const Ps2Vec& p = travel.planet_position;
        view.planet_corners = planet_quad(kPlanetCorners, flight_planet_scale(travel.destination_planet),
                                          {p.x.to_host(), p.y.to_host(), p.z.to_host()});
        // Dark through tick 60, then two steps per tick: 2 at tick 61 and the full 128 from tick
        // 124.
        view.brightness = travel.tick < 61 ? 0 : std::min(strict_sub(strict_mul(travel.tick, 2), 120), 128);
    } else {
        view.planet_shown = 0;
        view.brightness = 0;
    }
    view.variant = std::min(travel.variant, kArrival);
    view.drift = travel.drift;
    view.variant_weight = travel.variant_weight.to_host();
    // The view gets at least 0.63, while travel.camera keeps its own tangent, which the variant
    // row may let down to 0.3.
    view.fov_tangent = travel.camera.fov_tangent.to_host() > kFlightViewFov ? travel.camera.fov_tangent.to_host()
                                                                             : kFlightViewFov;
    view.destination_planet = travel.destination_planet;
    travel.actor_draws = frame.actor_draws;
}

}  // namespace qz::game
