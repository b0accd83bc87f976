/*
 * Routes each manager moby's update by its kind and holds the services those updates share. Words
 * at console addresses are looked up among written values first and then in the level's data.
 * Writes to a body go to the built container when it has that body, otherwise to the source record
 * a rebuild copies, so managers need not know which exists. For the kinds that share a container,
 * the manager of body 0 steps it and queues the draw.
 */
#include "qz-game/src/water/managers/water_managers.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"
#include "qz-game/src/water/ripple_drip.hpp"
#include "qz-game/src/water/ripple_fountain.hpp"
#include "qz-game/src/water/world/water_world.hpp"

namespace qz::game {

namespace {

// The deferred call that draws the water this frame.
constexpr uint32_t kWaterDrawCall = 4;

// Gives the first record of the kind, or null when there is no world or no such record.
const WaterManagerData* water_managers_data_of(const WaterState& water, uint64_t kind) {
    if (!water.water_world) return nullptr;
    for (const WaterManagerData& d : water.water_world->manager_data)
        if (d.kind_index == kind) return &d;
    return nullptr;
}

// The pointer leads into the container and is dead after a rebuild, so it should not be kept
// across one. An index that is negative or too large gives null.
WaterBody* water_managers_container_body(WaterState& water, int64_t body) {
    if (!water.water_bodies || body < 0) return nullptr;
    const uint64_t i = static_cast<uint64_t>(body);
    return i < water.water_bodies->bodies.size() ? &water.water_bodies->bodies[i] : nullptr;
}

WaterBodySource* water_managers_source(WaterState& water, int64_t body) {
    if (body < 0) return nullptr;
    const uint64_t i = static_cast<uint64_t>(body);
    return i < water.water_sources.size() ? &water.water_sources[i] : nullptr;
}

// Eight neighbours are packed four to a word, lowest byte first: number 6 is bits 16 to 23 of the
// second word. The other three bytes are kept.
void water_managers_set_neighbour(WaterBody& b, size_t which, uint8_t value) {
    uint32_t& word = b.words[water_word::kSourceWords + which / 4];
    const uint32_t shift = static_cast<uint32_t>(8 * (which % 4));
    word = (word & ~(0xFFu << shift)) | uint32_t{value} << shift;
}

bool water_managers_near(float a, float b) { return creature_host::abs_f(a - b) < 0.1f; }

void water_ripple_zones_update(ServicesContext& ctx, uint64_t slot) {
    WaterState& water = ctx.game.water_state;
    const WaterWorld& world = *water.water_world;
    if (!world.ripple_zone_data) return;
    if (ctx.table[slot].state == 0) {
        // The old container is released before the new one is built, so that the two do not exist
        // side by side.
        water.water_bodies.reset();
        water.water_bodies = ripple_zones_build(*world.ripple_zone_data, world.zone_cuboids, world.light_direction,
                                                ctx.seed);
        water.water_look.values = water_look_rebuilt_values();
        MobyRecord& m = ctx.table[slot];
        m.state = 1;
        m.activation_distance = 255;
        m.position.z = Ps2Float::from_host(m.position.z.to_host() + 0.5f);
        // The first update only builds; stepping and drawing start with the next one.
        return;
    }
    if (!water.water_bodies) return;
    WaterBodies& bodies = *water.water_bodies;
    const std::array<Ps2Float, 3> viewer{formats::ps2_to_ieee(ctx.view_position.x),
                                         formats::ps2_to_ieee(ctx.view_position.y),
                                         formats::ps2_to_ieee(ctx.view_position.z)};
    std::vector<WaterCuboidVolume> cuboids;
    cuboids.reserve(world.cuboids.size());
    for (const formats::WaterCuboid& c : world.cuboids) cuboids.push_back(cuboid_volume_of(c));
    WaterLastResult r = ripple_zones_update(bodies, viewer, cuboids, ctx.seed);
    const int32_t v = r.active_zone;
    // With no active zone the colours stay as the last zone left them.
    if (v >= 0) {
        if (v >= 1 && v <= 3) {
            water.water_look.colour_b = {0, 40, 48};
            water.water_look.colour_a = {0, 40, 48, 64};
        } else {
            water.water_look.colour_b = {24, 48, 144};
            water.water_look.colour_a = {24, 48, 144, 48};
        }
    }
    // The draw is queued, not done here, so it is requested even when no drip or fountain follows.
    deferred_push(ctx.game.deferred, deferred_call_of(kWaterDrawCall, slot));
    if (const auto [fires, point] = ripple_drip_timer(bodies, v, ctx.seed); fires) {
        spawn_drip(ctx, 0.2f, point);
        // The new timer is 300 to 1200 ticks and is drawn after the drip has been spawned, which
        // fixes its place in the sequence of random numbers.
        bodies.drip_timer = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 901 + 300);
        r.timed_drips = strict_add(r.timed_drips, 1);
    }
    // The pool outlives the call and is carried from one update to the next.
    static FountainParticlesPool fountain_particles;
    ripple_fountain(bodies, r, ctx.seed, ctx.frame, ctx.particles, fountain_particles);
}

void water_plane_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.activation_distance = 255;
        m.flags |= 1;
        m.kept_in_grid = 0;
        m.state = 1;
        return;
    }
    if (m.state != 1) return;
    WaterState& water = ctx.game.water_state;
    const std::array<Ps2Float, 3> p = hero_position(ctx.hero);
    const int32_t c = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, 0));
    const auto& cuboids = water.water_world->cuboids;
    // Outside the cuboid, or with an unusable index, the plane is switched off and the hero's
    // snapshot is left alone.
    if (c < 0 || static_cast<uint64_t>(c) >= cuboids.size() ||
        !point_in_cuboid(cuboid_volume_of(cuboids[static_cast<size_t>(c)]), p)) {
        water.water_plane.active = 0;
        return;
    }
    hero_snapshot_refresh(ctx).water_mode = 5;
    // One wave takes 360 frames, from about -3.14 to 3.12. The height starts near 59.5, is lowest
    // at frame 90 with 59.25 and highest at frame 270 with 59.75.
    const float angle = static_cast<float>(ctx.frame % 360) * 0.017444445f - 3.14f;
    // The plane is centred on the hero and moves along with him on each update; its height comes
    // from the wave alone.
    water.water_plane.x = p[0].to_host();
    water.water_plane.y = p[1].to_host();
    water.water_plane.z = p[2].to_host();
    water.water_plane.height = host::sin_f32(angle) * 0.25f + 59.5f;
    water.water_plane.radius = 48.0f;
    water.water_plane.active = 1;
}

// The select and value globals of the mask override, by kind.
struct WaterMaskOverrideGlobals {
    uint32_t select = 0, value = 0;
};
// Kinds without a pair of globals give nothing, and water_mask_override then leaves their masks
// alone.
std::optional<WaterMaskOverrideGlobals> water_managers_override_globals(uint64_t kind) {
    switch (kind) {
        case 1: return WaterMaskOverrideGlobals{0x161d10, 0x161d14};
        case 3: return WaterMaskOverrideGlobals{0x161b30, 0x161b34};
        case 6: return WaterMaskOverrideGlobals{0x161ef0, 0x161ef4};
        default: return std::nullopt;
    }
}

}  // namespace

// Both a rebuild and the set-up of the ripple zones put these values back, so a kind that wants
// others has to set them afterwards, as the flood does.
std::array<Ps2Float, 4> water_look_rebuilt_values() {
    return {ps2::kZero, Ps2Float::from_bits(0x47000000), Ps2Float::from_bits(0x437f0000),
            Ps2Float::from_bits(0x42400000)};
}

void water_record_install(WaterState& water, std::shared_ptr<const WaterWorld> world) {
    water.water_sources.clear();
    if (world) {
        for (const WaterManagerData& d : world->manager_data) {
            // The first record that has sources supplies them all; later records are not merged
            // in. Without a world the list stays empty and the look is unchanged.
            if (d.sources.empty()) continue;
            water.water_sources = d.sources;
            break;
        }
        water.water_look = world->look;
    }
    // Moved last, because the world is still read above.
    water.water_world = std::move(world);
}

// A written value wins over the level's data of the kind, even when it is 0. An address found in
// neither place reads as 0, which lets counters start without being set.
uint32_t water_global_read(const WaterState& water, uint64_t kind, uint32_t address) {
    if (const auto it = water.water_globals.find(address); it != water.water_globals.end()) return it->second;
    if (const WaterManagerData* d = water_managers_data_of(water, kind)) {
        if (const auto it = d->words.find(address); it != d->words.end()) return it->second;
    }
    return 0;
}

void water_global_write(WaterState& water, uint32_t address, uint32_t value) { water.water_globals[address] = value; }

// Kinds without masks show all 16 blocks. For the others, a word written at the body's table
// address comes before the level's table, and a body past the end of that table gets 0.
uint16_t water_mask_read(const WaterState& water, uint64_t kind, uint64_t body) {
    const WaterManagerKind& k = qz::at(water_manager_kinds(), kind);
    if (!k.has_masks) return 0xFFFF;
    const uint64_t address = uint64_t{k.mask_table} + body * k.mask_stride;
    if (address <= 0xFFFFFFFFu) {
        const auto it = water.water_globals.find(static_cast<uint32_t>(address));
        if (it != water.water_globals.end()) return static_cast<uint16_t>(it->second & 0xFFFFu);
    }
    if (const WaterManagerData* d = water_managers_data_of(water, kind))
        return body < d->masks.size() ? d->masks[body] : uint16_t{0};
    return 0;
}

void water_body_write_mask(WaterState& water, int64_t body, uint16_t mask) {
    if (WaterBody* b = water_managers_container_body(water, body)) {
        uint32_t& word = b->words[water_word::kBlockMask];
        // Only the low half is the mask: 0x12345678 with mask 0x00FF becomes 0x123400FF.
        word = (word & 0xFFFF0000u) | mask;
    } else if (WaterBodySource* s = water_managers_source(water, body)) {
        s->block_mask = mask;
    }
}

void water_body_write_tag(WaterState& water, int64_t body, uint16_t tag) {
    if (WaterBody* b = water_managers_container_body(water, body)) {
        uint32_t& word = b->words[water_word::kSourceWords + 8];
        // The tag is the high half of its word; the low half is kept.
        word = (word & 0xFFFFu) | uint32_t{tag} << 16;
    } else if (WaterBodySource* s = water_managers_source(water, body)) {
        s->surface_tag = tag;
    }
}

void water_body_write_base(WaterState& water, int64_t body, Ps2Float height) {
    if (WaterBody* b = water_managers_container_body(water, body)) {
        // The working height has very small values flushed to zero, while the copy keeps the exact
        // bits.
        b->words[water_word::kBaseHeight] = formats::ps2_flush_zero(height).bits;
        b->words[water_word::kBaseHeightCopy] = height.bits;
    } else if (WaterBodySource* s = water_managers_source(water, body)) {
        s->base_height = height;
    }
}

bool water_bodies_rebuild(WaterState& water, uint64_t kind, bool clear_masks, uint16_t tag) {
    // Tested before anything is touched, so a failed rebuild leaves the old container, tag and
    // look in place.
    if (!water_managers_data_of(water, kind) || !water.water_world->ripple_params) return false;
    // Masks are cleared in a copy, so the source records keep theirs for a later rebuild.
    std::vector<WaterBodySource> copies = water.water_sources;
    if (clear_masks)
        for (WaterBodySource& s : copies) s.block_mask = 0;
    water.water_bodies.reset();
    water.water_bodies = water_bodies_new(copies, *water.water_world->ripple_params, water.water_world->light_direction);
    // Kept for the managers that write the tag to their bodies on later updates.
    water.water_tag = tag;
    water.water_look.values = water_look_rebuilt_values();
    return true;
}

// Gives the calling manager the next free body number and stores it at the byte offset. Number 0
// also builds the container, with the masks cleared, so a body that no manager takes stays hidden.
void water_body_add(ServicesContext& ctx, uint64_t slot, uint64_t kind, uint32_t counter, uint64_t offset,
                    const std::array<uint32_t, 2>& extra) {
    WaterState& water = ctx.game.water_state;
    const uint32_t n = water_global_read(water, kind, counter);
    water_global_write(water, counter, strict_add(n, 1u));
    pvar_write_u32(ctx.table, slot, offset, n);
    MobyRecord& m = ctx.table[slot];
    if (const auto t = ctx.classes.class_spawn_template(m.class_id))
        m.scale = Ps2Float::from_host(t->scale.to_host() * 2.0f);
    m.activation_distance = 255;
    m.flags |= 1;
    if (n == 0 && !water_bodies_rebuild(water, kind, true, water_tag::kRebuilt)) return;
    // The container may have fewer bodies than there are managers. The moby is then set up, but no
    // body is written.
    WaterBody* b = water_managers_container_body(water, static_cast<int64_t>(n));
    if (!b) return;
    b->words[water_word::kOriginX] = formats::ps2_flush_zero(m.position.x).bits;
    b->words[water_word::kOriginY] = formats::ps2_flush_zero(m.position.y).bits;
    b->words[water_word::kBaseHeight] = formats::ps2_flush_zero(m.position.z).bits;
    // These copies keep the exact bits. water_bodies_link compares the first two, so linking has
    // to wait until the bodies involved have been placed.
    b->words[water_word::kSourceWords + 2] = m.position.x.bits;
    b->words[water_word::kSourceWords + 3] = m.position.y.bits;
    b->words[water_word::kSourceWords + 4] = m.position.z.bits;
    b->words[water_word::kSourceWords + 5] = extra[0];
    b->words[water_word::kSourceWords + 6] = extra[1];
    uint32_t& tag_word = b->words[water_word::kSourceWords + 8];
    tag_word = (tag_word & 0xFFFFu) | uint32_t{water_tag::kAdded} << 16;
    uint32_t& mask_word = b->words[water_word::kBlockMask];
    mask_word = (mask_word & 0xFFFF0000u) | 0xFFFFu;
    // Done last, when the body's position is in place.
    water_body_set_box(*b, water.water_bodies->constants);
}

// Finds the bodies whose positions lie one step of 16 away and stores their indices as neighbours.
// Only this body's list is written, so each body needs its own call.
void water_bodies_link(WaterState& water, int64_t body) {
    WaterBody* b = water_managers_container_body(water, body);
    if (!b) return;
    // 255 marks a side without a neighbour; filling all eight first drops the links of an earlier
    // call.
    for (size_t i = 0; i < 8; ++i) water_managers_set_neighbour(*b, i, 255);
    const auto& all = water.water_bodies->bodies;
    const float xb = b->f32(water_word::kSourceWords + 2).to_host(), yb = b->f32(water_word::kSourceWords + 3).to_host();
    for (size_t j = 0; j < all.size(); ++j) {
        if (static_cast<int64_t>(j) == body) continue;
        // Differences are this body minus the other. From (100, 100), a body at (100, 84) has dy
        // 16 and becomes neighbour 0, and one at (116, 100) has dx -16 and becomes neighbour 3.
        const float dx = xb - all[j].f32(water_word::kSourceWords + 2).to_host();
        const float dy = yb - all[j].f32(water_word::kSourceWords + 3).to_host();
        // The console keeps the low byte of the index.
        const uint8_t id = static_cast<uint8_t>(j & 0xFFu);
        int which = -1;
        // The straight sides take numbers 0 to 3 and the diagonals 4 to 7. If two bodies fit the
        // same side, the one with the higher index stays.
        if (water_managers_near(dx, 0.0f)) {
            which = water_managers_near(dy, 16.0f) ? 0 : water_managers_near(dy, -16.0f) ? 2 : -1;
        } else if (water_managers_near(dy, 0.0f)) {
            which = water_managers_near(dx, 16.0f) ? 1 : water_managers_near(dx, -16.0f) ? 3 : -1;
        } else if (water_managers_near(dx, -16.0f)) {
            which = water_managers_near(dy, 16.0f) ? 5 : water_managers_near(dy, -16.0f) ? 7 : -1;
        } else if (water_managers_near(dx, 16.0f)) {
            which = water_managers_near(dy, 16.0f) ? 4 : water_managers_near(dy, -16.0f) ? 6 : -1;
        }
        if (which >= 0) water_managers_set_neighbour(*b, static_cast<size_t>(which), id);
    }
}

void water_random_drip(uint32_t& seed, WaterState& water, int64_t body, int32_t divisor, Ps2Float impulse) {
    // One number is drawn on each call and two more when the drip falls. They come before the body
    // is looked up, so the seed moves on alike whether or not the body exists.
    const uint32_t r = rand_field15(rand_next(seed));
    if (divisor == 0) fatal("randi(0): division by zero (break 7 on the PS2)");
    // A divisor of 200 lets about one call in 200 through.
    if (static_cast<int32_t>(r) % divisor != 0) return;
    const Ps2Float four = Ps2Float::from_bits(0x40800000), minus_four = Ps2Float::from_bits(0xc0800000);
    const Ps2Float dx = ps2_rand_float(seed, minus_four, four);
    const Ps2Float dy = ps2_rand_float(seed, minus_four, four);
    WaterBody* b = water_managers_container_body(water, body);
    if (!b) return;
    // An impulse with a zero exponent is passed on as negative zero.
    const Ps2Float push = impulse.exponent() == 0 ? Ps2Float::from_bits(ps2::kSign) : impulse;
    const uint64_t i = static_cast<uint64_t>(body);
    water_bodies_hit(*water.water_bodies, b->f32(water_word::kOriginX) + dx, b->f32(water_word::kOriginY) + dy,
                     ps2::kOne, push, i, i + 1, true);
}

void water_group_level_at(ServicesContext& ctx, uint64_t slot, uint64_t offset) {
    const Ps2Float z = ctx.table[slot].position.z;
    for (uint64_t member : group_members(ctx, ctx.table[slot].group)) {
        // Every member is moved, with no test of its class, so each must hold its body index at
        // this offset.
        ctx.table[member].position.z = z;
        const int32_t body = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, member, offset));
        if (body >= 0) water_body_write_base(ctx.game.water_state, body, z);
    }
}

bool water_manager_out_of_view(const ServicesContext& ctx, const MobyRecord& moby, uint64_t kind) {
    // Without a view the water counts as hidden, and the callers then write mask 0.
    if (ctx.view == nullptr) return true;
    const Ps2Float far = Ps2Float::from_host(kind == 4 || kind == 5 ? 64.0f : 48.0f);
    // The bounds are held at 1024 times the scale of the view test.
    const Ps2Vec sphere = formats::vec4_scale_ps2(moby.bounds, Ps2Float::from_bits(0x3A800000));  // 1/1024
    return sphere_outside_view(*ctx.view, far, sphere);
}

void water_manager_tick_owner(ServicesContext& ctx, uint64_t slot, int64_t body) {
    // Only the manager of body 0 goes on. If each manager did, the container would be stepped
    // several times per round.
    if (body != 0) return;
    if (ctx.game.water_state.water_bodies) water_bodies_tick(*ctx.game.water_state.water_bodies);
    // Queued even when there is no container.
    deferred_push(ctx.game.deferred, deferred_call_of(kWaterDrawCall, slot));
}

void water_mask_override(ServicesContext& ctx, uint64_t kind, int64_t body) {
    const auto globals = water_managers_override_globals(kind);
    if (!globals || body < 0) return;
    WaterState& water = ctx.game.water_state;
    const uint32_t g = water_global_read(water, kind, globals->select);
    // The override applies to the body whose number is in the select word. A select word found
    // nowhere reads as 0 and so picks body 0.
    if (body == 0 ? g != 0 : static_cast<int64_t>(g) != body) return;
    const uint32_t c = water_global_read(water, kind, globals->value);
    water_body_write_mask(water, body, static_cast<uint16_t>(c & 0xFFFFu));
    const WaterManagerKind& k = qz::at(water_manager_kinds(), kind);
    const uint64_t address = uint64_t{k.mask_table} + static_cast<uint64_t>(body) * k.mask_stride;
    // The value is also stored at the body's table address. water_mask_read finds it there from
    // now on, so the mask stays after the select word has moved to another body.
    water_global_write(water, narrow<uint32_t>(address), c);
}

void water_manager_update(ServicesContext& ctx, uint64_t slot, uint8_t kind) {
    // The kinds' updates use the world without testing for it, so this check has to stay ahead of
    // them.
    if (!ctx.game.water_state.water_world) return;
    switch (kind) {
        case 0: water_ripple_zones_update(ctx, slot); break;
        case 1: water_flood_update(ctx, slot); break;
        case 2: water_plane_update(ctx, slot); break;
        case 3: water_pools_update(ctx, slot); break;
        case 4: water_tide_update(ctx, slot); break;
        case 5: water_rising_update(ctx, slot); break;
        case 6: water_swinging_update(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
