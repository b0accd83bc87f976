/*
 * Turns the game's two lists of deferred effect calls into two cached meshes, at most once per
 * play tick. draw_fx finds the camera, gathers fog, textures and game state into a context, and
 * has append_fx_list_groups translate the calls in order into draw groups through a helper or
 * builder per kind. The FxDraw resource carries the caches, the glass reflections and the last
 * tick from frame to frame, and is replaced when a level unloads. The draw system must run after
 * the pose is evaluated and before visibility and the material's draw records.
 */
#include "qz-engine/src/fx_draw/fx_lists.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "platform/src/camera.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/fx_draw/moby_fx_sources.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/effects/moby_fx_frame.hpp"
#include "qz-game/src/travel/ship/ship.hpp"

namespace qz::engine {

namespace {

// Kinds the list walk draws.
constexpr uint8_t kFxKindNanotech = 1;
constexpr uint8_t kFxKindShipGlass = 2;
constexpr uint8_t kFxKindArc = 3;
constexpr uint8_t kFxKindGlowRing = 5;
constexpr uint8_t kFxKindThruster = 7;
constexpr uint8_t kFxKindSprites = 8;
constexpr uint8_t kFxKindBatches = 9;
constexpr uint8_t kFxKindQuadsA = 13;
constexpr uint8_t kFxKindQuadsB = 14;
constexpr uint8_t kFxKindShipTrails = 15;
constexpr uint8_t kFxKindColourQuads = 16;
constexpr uint8_t kFxKindHologram = 18;
constexpr uint8_t kFxKindAttachedGlows = 19;

constexpr uint64_t kFxColourQuadTexture = 8;
// A hero body glow of this kind is absent.
constexpr uint8_t kFxNoBodyGlow = 255;

constexpr uint16_t kFxFirstShipClass = 530;
// Console units within which a reflective moby keeps refreshing.
constexpr float kFxReflectionNear = 16.0f;
constexpr float kFxHologramSize = 0.2f;
constexpr float kFxHologramPush = 0.08f;

// The list bases lie below the other effects' bases. The reticle starts at 900048, which leaves
// positions 0 to 47 of list 1 below it; in list 2 the suck vortex starts at 3000064.
constexpr float kFxList1Base = 900000.0f;
constexpr float kFxList2Base = 3000000.0f;

float fx_list_host(formats::Ps2Float f) { return formats::ps2_to_ieee(f).to_host(); }

FxPoint3 fx_list_position(const game::MobyRecord& m) {
    return {fx_list_host(m.position.x), fx_list_host(m.position.y), fx_list_host(m.position.z)};
}

FxMatrix fx_list_matrix(const std::array<formats::Ps2Float, 16>& words) {
    FxMatrix out{};
    for (size_t k = 0; k < 16; ++k) out[k] = fx_list_host(words[k]);
    return out;
}

// The empty additive group that sprites, hologram points and attached glows fill with camera
// squares.
FxPrimGroup fx_list_glow_group() {
    FxPrimGroup g;
    g.texture = kFxGlowTexture;
    g.mode = 1;
    return g;
}

// The world matrix of kind 2: the moby renderer's when it has the
// row (live), else the one the game logic stored with the call.
std::optional<std::pair<FxMatrix, bool>> fx_list_world_matrix(const FxListContext& c, uint64_t row) {
    // The flag in the pair tells the caller whether the matrix is the renderer's; the glass then
    // refreshes its reflection at any distance. A row found in neither place gives none, and its
    // glass is not drawn.
    if (std::optional<FxMatrix> live = c.sources.live_matrix(row)) return std::pair{*live, true};
    const auto it = c.game.deferred.transforms.find(row);
    if (it == c.game.deferred.transforms.end()) return std::nullopt;
    return std::pair{fx_list_matrix(it->second), false};
}

// The glass list of a ship class: none below class 530, past the lists or
// where the level's tables did not read.
const ShipGlass* fx_list_glass_of(const FxListContext& c, uint16_t class_id) {
    if (c.meshes == nullptr || !c.meshes->ship_glass || class_id < kFxFirstShipClass) return nullptr;
    const auto& lists = *c.meshes->ship_glass;
    // The class check above keeps this unsigned subtraction from wrapping. Class 530 reads list 0
    // and class 532 list 2; a list that is present in the table but empty also gives none.
    const uint64_t index = uint64_t{class_id} - kFxFirstShipClass;
    if (index >= lists.size() || !lists[index]) return nullptr;
    return &*lists[index];
}

void fx_list_ship_glass(const FxListContext& c, uint64_t row, std::vector<FxPrimGroup>& groups) {
    if (row >= c.mobys.size()) return;
    const game::MobyRecord& m = c.mobys[row];
    const ShipGlass* glass = fx_list_glass_of(c, m.class_id);
    if (glass == nullptr) return;
    const auto matrix = fx_list_world_matrix(c, row);
    if (!matrix) return;
    const FxPoint3 at_moby = fx_list_position(m);
    // Nearness is a square in x and y, and height does not count. A camera 15 units away on both
    // axes is near although it is about 21 away, while exactly 16 on either axis is not.
    const float dx = c.camera[0] - at_moby[0];
    const float dy = c.camera[1] - at_moby[1];
    const bool near = dx < kFxReflectionNear && dx > -kFxReflectionNear && dy < kFxReflectionNear &&
                      dy > -kFxReflectionNear;
    // The uvs freeze when all three reasons fail: a stored matrix, a far camera, and a level or
    // flow mode of 0.
    const bool refresh = matrix->second || near || (c.game.current_level != 0 && c.game.flow_mode != 0);
    // The reflection state is looked up by row and outlives the call, which lets the uvs freeze
    // and blend across frames.
    groups.push_back(fx_list_mesh(*glass, matrix->first, c.camera, refresh, c.reflections[row]));
}

// The hero's attached items as kind 19 reads them. The renderer keeps no
// world points of their joints, so anchors 1 and 3 find none yet.
std::vector<FxAttachedItem> fx_hero_items(const MobyAttach* attach) {
    std::vector<FxAttachedItem> out;
    if (attach == nullptr) return out;
    for (const AttachedItem& item : attach->items) {
        FxAttachedItem v;
        // The number must match those fx_anchor_point searches for: 0, 3 and 5.
        v.kind = static_cast<uint8_t>(item.kind);
        v.active = item.shown != 0;
        for (size_t r = 0; r < 3; ++r)
            v.axes[r] = {fx_list_host(item.world[r].x), fx_list_host(item.world[r].y), fx_list_host(item.world[r].z)};
        v.translation = {fx_list_host(item.position.x), fx_list_host(item.position.y), fx_list_host(item.position.z)};
        out.push_back(v);
    }
    return out;
}

void fx_list_sprites(const FxListContext& c, const game::DeferredCall& call, std::vector<FxPrimGroup>& groups) {
    // The hooks decide what the call's value and argument mean and return finished billboards.
    // Those of one call share a group, and a call without billboards adds none.
    const game::FxBillboards sprites = game::unit_fx_hooks_a_with(c.hooks, c.mobys, c.game, call.value, call.argument);
    if (sprites.empty()) return;
    FxPrimGroup g = fx_list_glow_group();
    for (const game::FxBillboard& s : sprites)
        fx_camera_square(g.buffers, s.position, s.half_size, s.camera_offset, s.colour, c.camera);
    groups.push_back(std::move(g));
}

void fx_list_hologram(const FxListContext& c, std::vector<FxPrimGroup>& groups) {
    const game::HologramRecord& h = c.game.hologram;
    // The flag switches the whole record: at 0 its points are ignored, otherwise they are drawn in
    // the record's one colour.
    if (h.flag == 0) return;
    FxPrimGroup g = fx_list_glow_group();
    for (const auto& p : h.points)
        fx_camera_square(g.buffers, {fx_list_host(p[0]), fx_list_host(p[1]), fx_list_host(p[2])}, kFxHologramSize,
                         kFxHologramPush, h.colour, c.camera);
    groups.push_back(std::move(g));
}

void fx_list_nanotech(const FxListContext& c, uint64_t row, std::vector<FxPrimGroup>& groups) {
    if (c.meshes == nullptr || !c.meshes->nanotech_glow) return;
    const std::optional<NanotechGlowState> state = nanotech_glow_state(c.mobys, row);
    if (!state) return;
    // Three groups are added even when some hold no quads, in the order strips, glow, refraction.
    for (FxPrimGroup& g : fx_nanotech_glow(*c.meshes->nanotech_glow, *state, c.camera)) groups.push_back(std::move(g));
}

void fx_list_quad_map(const std::map<uint64_t, game::FxPrimBatch>& map, uint64_t row,
                      std::vector<FxPrimGroup>& groups) {
    const auto it = map.find(row);
    // A row without a batch, or with an empty one, adds no group.
    if (it != map.end() && !it->second.prims.empty()) groups.push_back(fx_batch_group(it->second));
}

void fx_list_colour_quads(const FxListContext& c, std::vector<FxPrimGroup>& groups) {
    const std::vector<game::FxColourQuad>& quads = c.game.deferred.colour_quads;
    if (quads.empty()) return;
    FxPrimGroup g;
    g.texture = kFxColourQuadTexture;
    g.mode = 1;
    // Here u changes between the first two corners and v between the first and third, unlike the
    // camera square, where v changes first. Corners handed in must follow this order to show the
    // texture the right way round.
    for (const game::FxColourQuad& q : quads)
        push_quad(g.buffers, q.corners, {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}},
                  {q.colour, q.colour, q.colour, q.colour});
    groups.push_back(std::move(g));
}

void fx_list_attached_square(const FxListContext& c, const game::FxAttachedSprite& s, FxPrimGroup& g) {
    if ((s.colour >> 24) == 0) return;
    // Anchor 0 needs no attached item, so the position is used directly. Other anchors may find no
    // item or joint, and the square is then left out for this build.
    const std::optional<FxPoint3> at = s.anchor == 0 ? std::optional<FxPoint3>(s.position)
                                                     : fx_anchor_point(c.hero_items, s);
    if (!at) return;
    fx_camera_square(g.buffers, *at, s.size, s.push, s.colour, c.camera);
}

// Kind 19: outside modes 2 and 6 the hero's body glow and (while he is
// himself) his item sprites; in modes 2 and 6 the game state's sprites.
void fx_list_attached_glows(const FxListContext& c, std::vector<FxPrimGroup>& groups) {
    FxPrimGroup g = fx_list_glow_group();
    const uint32_t mode = c.game.flow_mode;
    if (mode != 2 && mode != 6) {
        if (c.hero != nullptr) {
            const game::BodyGlow& b = c.hero->body_glow;
            if (b.kind != kFxNoBodyGlow) {
                // The body glow takes the same path as a sprite: its kind becomes the anchor and
                // its lift the push toward the camera. A kind of 2 thus reads x, y and z in the
                // shown hand item's frame.
                game::FxAttachedSprite single;
                single.anchor = b.kind;
                single.position = {fx_list_host(b.x), fx_list_host(b.y), fx_list_host(b.z)};
                single.size = fx_list_host(b.size);
                single.push = fx_list_host(b.lift);
                single.colour = b.colour;
                fx_list_attached_square(c, single, g);
            }
            if (c.hero->active_body == 0)
                for (const game::FxAttachedSprite& s : c.hero->attached_sprites) fx_list_attached_square(c, s, g);
        }
    } else {
        for (const game::FxAttachedSprite& s : c.game.deferred.attached_sprites) fx_list_attached_square(c, s, g);
    }
    // Pushed even when no square went in, unlike the sprite and hologram groups, which are skipped
    // when their source is empty.
    groups.push_back(std::move(g));
}

// Kind 15: the ship's two trails from the trail ring, in the colours of the
// ship variant; in the flight view's texture while a flight plays.
void fx_list_ship_trails(const FxListContext& c, std::vector<FxPrimGroup>& groups) {
    const game::GameState& g = c.game;
    // The low 16 bits are read as a signed number and then held to 0 to 2: -1 gives variant 0, 7
    // gives 2, and 65536 gives 0 because its low half is zero.
    const int32_t variant = game::wrapping_cast<int16_t>(game::wrapping_cast<uint16_t>(g.ship.ship_number));
    const bool flight = g.flow_mode == 6 && g.space_travel_kind == 4;
    const game::FxPrimBatch trails =
        game::ship_trail_mesh(g.space_scene.trail_ring, g.space_scene.trail_colours,
                              game::narrow<uint32_t>(std::clamp(variant, 0, 2)), flight);
    if (!trails.prims.empty()) groups.push_back(fx_batch_group(trails));
}

}  // namespace

std::optional<NanotechGlowState> nanotech_glow_state(const game::MobyArray& mobys, uint64_t row) {
    const std::optional<game::MobyFxFrame> frame = game::moby_fx_frame(mobys, row);
    if (!frame) return std::nullopt;
    NanotechGlowState out;
    out.position = frame->position;
    // The tag's bits are reinterpreted as a console float, not converted from an integer:
    // 0x3F800000 is a lift of 1.0.
    out.lift = fx_list_host(formats::Ps2Float::from_bits(frame->tag));
    out.orientation = frame->rotation;
    out.parent_position = frame->frame_position;
    out.flag = frame->flag;
    return out;
}

FxPrimGroup fx_batch_group(const game::FxPrimBatch& batch) {
    FxPrimGroup g;
    g.texture = batch.texture;
    // The flag byte is reread as signed, so 0xFF becomes mode -1.
    g.mode = std::bit_cast<int8_t>(batch.flag_a);
    g.subtract = batch.flag_b;
    for (const game::FxPrim& p : batch.prims) push_quad(g.buffers, p.corners, p.uv, p.colours);
    return g;
}

// Groups are appended in call order and earlier contents of `groups` are kept. A call may add no
// group, one or several, so a group's position is not its call's position.
void append_fx_list_groups(const FxListContext& c, std::span<const game::DeferredCall> list,
                           std::vector<FxPrimGroup>& groups) {
    for (const game::DeferredCall& call : list) {
        // For most kinds the argument is a moby row or a map key; it comes unchecked from the
        // call, so what is reached through it tests the bounds or looks it up first.
        const uint64_t row = call.argument;
        switch (call.kind) {
        case kFxKindNanotech:
            fx_list_nanotech(c, row, groups);
            break;
        case kFxKindShipGlass:
            fx_list_ship_glass(c, row, groups);
            break;
        case kFxKindArc:
            if (c.arcs != nullptr)
                if (const auto it = c.arcs->find(row); it != c.arcs->end())
                    groups.push_back(fx_batch_group(game::build_arc_quads(it->second)));
            break;
        case kFxKindGlowRing:
            if (row < c.mobys.size()) {
                const game::MobyRecord& m = c.mobys[row];
                // A moby for which the sources give no colour gets no ring.
                if (const auto colour = c.sources.glow_ring_colour(m))
                    groups.push_back(fx_glow_ring(fx_list_matrix(m.matrix), fx_list_position(m), *colour, c.camera));
            }
            break;
        case kFxKindThruster:
            if (c.hero != nullptr)
                for (FxPrimGroup& g : c.sources.thruster_flame_prims({c.mobys, *c.hero, c.item_model, c.level}, row,
                                                                     c.camera))
                    groups.push_back(std::move(g));
            break;
        case kFxKindSprites:
            fx_list_sprites(c, call, groups);
            break;
        case kFxKindBatches:
            // One call can yield several batches, each with its own texture and mode, hence a
            // group for each that holds prims.
            for (const game::FxPrimBatch& b : game::unit_fx_hooks_b_with(c.hooks, c.mobys, c.game, call.value, row))
                if (!b.prims.empty()) groups.push_back(fx_batch_group(b));
            break;
        case kFxKindQuadsA:
            fx_list_quad_map(c.game.deferred.quad_groups_a, row, groups);
            break;
        case kFxKindQuadsB:
            fx_list_quad_map(c.game.deferred.quad_groups_b, row, groups);
            break;
        case kFxKindShipTrails:
            fx_list_ship_trails(c, groups);
            break;
        case kFxKindColourQuads:
            fx_list_colour_quads(c, groups);
            break;
        case kFxKindHologram:
            fx_list_hologram(c, groups);
            break;
        case kFxKindAttachedGlows:
            fx_list_attached_glows(c, groups);
            break;
        // Other kinds are passed over without adding a group.
        default:
            break;
        }
    }
}

void draw_fx(platform::World& world) {
    std::optional<FxPoint3> camera;
    world.each<const platform::Camera, const platform::Camera3d, const platform::Transform>(
        [&](platform::Entity, const platform::Camera&, const platform::Camera3d&, const platform::Transform& t) {
            // The first camera found wins. Its place goes from render axes (y up) to console axes
            // (z up): (1, 2, 3) becomes (1, -3, 2).
            if (!camera) camera = FxPoint3{t.translation.x, -t.translation.z, t.translation.y};
        });
    // Leaving before the tick is recorded means the same tick is still built once a camera exists.
    if (!camera) return;
    if (world.resource<FxDraw>() == nullptr) world.insert_resource(FxDraw{});
    FxDraw& fx = world.res_mut<FxDraw>();
    const gameplay::Play* play = world.resource<gameplay::Play>();
    // The tick alone would not do: without a play state 0 is stored, and a new play at tick 0
    // would look already built. `had_play` tells the two apart. Without a play state the function
    // goes on each time with empty lists, so old effects do not linger.
    if (play && fx.had_play && play->tick() == fx.last_tick) return;
    fx.had_play = play != nullptr;
    fx.last_tick = play ? play->tick() : 0;

    const LevelData* level = world.resource<LevelData>();
    FxPrimInputs inputs;
    // The frame's own fog wins over the level's; with neither, the inputs keep their default.
    if (const GameFog* fog = world.resource<GameFog>())
        inputs.fog = fog->uniform;
    else if (level)
        inputs.fog = fog_uniform_from_level(level->fog);
    if (level && level->particles.banks) inputs.textures = &level->particles.banks->fx_textures;

    std::vector<FxPrimGroup> g1, g2;
    if (play) {
        // Built on the stack as the fallback source. The context refers to it, as it does to
        // `items` below, so both must live until the two lists have been walked.
        MobyFxSources own({&play->refresh, world.resource<MobyOcclusion>(), world.resource<MobyAnim>()});
        const FxDrawSources* given = world.resource<FxDrawSources>();
        // Sources supplied through the resource replace the fallback whole; the two are not mixed.
        FxListSources& sources = given && given->lists ? *given->lists : own;
        const LevelFxMeshes* meshes = level && level->water.fx_meshes ? &*level->water.fx_meshes : nullptr;
        game::UnitHooks* hooks = gameplay::engine_moby_routines(world).unit_hooks;
        const std::vector<FxAttachedItem> items = fx_hero_items(world.resource<MobyAttach>());
        const game::ItemModel* model = play->game.tick.item_model ? &*play->game.tick.item_model : nullptr;
        const FxListContext context{play->game.tick.mobys, play->game.game,
                                    hooks ? *hooks : game::default_unit_hooks(), sources, meshes, *camera,
                                    fx.reflections, &play->game.tick.hero, items, model, play->level, &play->arcs};
        // Both lists are walked with the same context, and so share one set of reflection states.
        append_fx_list_groups(context, play->game.game.deferred.calls, g1);
        append_fx_list_groups(context, play->game.game.deferred.second, g2);
    }
    // Called outside the play check, so that without a play state both caches are rebuilt from
    // empty lists.
    build_fx_prim_mesh(fx.list1, world, inputs, std::move(g1), kFxList1Base, "list-1 callback");
    build_fx_prim_mesh(fx.list2, world, inputs, std::move(g2), kFxList2Base, "list-2 callback");
}

void FxDrawPlugin::build(platform::App& app) {
    // Added only when absent, so that effect plug-ins can be registered in any order without
    // adding it twice.
    if (!app.has_plugin("FxPrimPlugin")) app.add_plugin<FxPrimPlugin>();
    app.insert_resource(FxDraw{});
    // A new level starts with new caches: the old level's entities went
    // with it.
    app.add_system(level_schedule::LevelUnload, platform::make_system("reset_fx_draw", [](platform::World& world) {
                       // The replacement also forgets the last tick and the reflections, so the
                       // next level is built on its first frame even if its tick equals the old
                       // one, and no glass blends from another moby's uvs.
                       world.insert_resource(FxDraw{});
                   }));
    // After the frame's ticks and Update; before the visibility pass and the
    // FX material's draw records, so that what it shows, hides or spawns is
    // drawn in this frame; after the joint palette's evaluation, so that
    // kind 2 reads this tick's pose.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system(kDrawFxSystem, draw_fx)
                       .before(platform::visibility_set::Propagate)
                       .after_if_present(kEvaluateMobyPalette)
                       .before_if_present(kFxPrimMaterialDrawsSystem));
}

}  // namespace qz::engine
