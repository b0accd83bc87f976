/*
 * Turns the world's mesh draws and sprites into a flat list of draw items once a frame.
 * extract_draws first syncs the caches with the material and mesh collections, then looks up each
 * entity's pipeline and material ids, so sync has to come before the lookups. Pipelines and
 * bindings are append-only tables whose positions are the ids, while the per-asset tables are
 * indexed by handle and use version 0 for an absent asset. Sprites share one pipeline and need
 * neither collection.
 */
#include "platform/src/draw_extract.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/src/visibility.hpp"

namespace qz::platform {

namespace {

// The fixed layout of the sprite quad: positions and uvs.
constexpr uint8_t kSpriteLayout = 1;

// Makes v[index] valid, filling new elements with `fill`; a vector already long enough is left
// alone. Growing may move the elements, so references into v taken before the call must not be
// used after it.
template <class T>
void grow_to(std::vector<T>& v, size_t index, const T& fill = T{}) {
    if (index >= v.size()) v.resize(index + 1, fill);
}

// A mesh of the vertex layout, for the layout's defines.
Mesh shape_of(uint8_t layout) {
    // One element per array is enough, as mesh_layout looks only at whether an array is empty.
    // Layout 3 gives a mesh with both uvs and colours.
    Mesh m;
    if (layout & 1) m.uvs.resize(1);
    if (layout & 2) m.colours.resize(1);
    return m;
}

PipelineDesc layout_pipeline(const Material& m, uint8_t layout) { return pipeline_desc(m, shape_of(layout)); }

}  // namespace

uint8_t mesh_layout(const Mesh& mesh) {
    return uint8_t((mesh.uvs.empty() ? 0 : 1) | (mesh.colours.empty() ? 0 : 2));
}

PipelineDesc pipeline_desc(const Material& m, const Mesh& shape) {
    return {pipeline_key(m, shape), m.blend,         m.target_blend, m.depth_test,
            m.depth_compare,        m.depth_write,   m.double_sided};
}

// An explicit alpha mode decides alone, whatever the blend state says. Without one, target_blend
// takes precedence over blend, and a target_blend equal to the default BlendState counts as
// opaque.
Phase material_phase(const Material& m) {
    if (m.alpha_mode) {
        switch (*m.alpha_mode) {
            case AlphaMode::Opaque: return Phase::Opaque;
            case AlphaMode::Mask: return Phase::AlphaMask;
            case AlphaMode::Blend: return Phase::Transparent;
        }
    }
    const bool blends = m.target_blend ? *m.target_blend != BlendState{} : m.blend != BlendMode::Opaque;
    return blends ? Phase::Transparent : Phase::Opaque;
}

// The pipeline table is still empty here, so the sprite pipeline gets id 0. Depth test and write
// are off, which leaves the draw order to decide which sprite ends up on top.
DrawCaches::DrawCaches() {
    Material m;
    m.shader = "sprite";
    m.blend = BlendMode::Alpha;
    m.depth_test = false;
    m.depth_write = false;
    sprite_pipeline_ = pipeline_id(layout_pipeline(m, kSpriteLayout));
}

// Positions are taken as present in every mesh, uvs are read from layout bit 0, and any other id
// is searched for in the mesh's sorted attribute list. The first missing id ends the check, so a
// mesh lacking two attributes is reported for one of them.
bool DrawCaches::has_required(const MaterialEntry& m, const MeshEntry& g, Handle<Material> material,
                              Handle<Mesh> mesh) {
    for (uint32_t id : m.required) {
        if (id == kPositionAttribute || (id == kUvAttribute && (g.layout & 1) != 0) ||
            std::binary_search(g.attributes.begin(), g.attributes.end(), id))
            continue;
        const std::pair<uint32_t, uint32_t> pair{material.id, mesh.id};
        if (std::find(warned_.begin(), warned_.end(), pair) == warned_.end()) {
            warned_.push_back(pair);
            std::fprintf(stderr, "render: mesh %u lacks the vertex attribute %#x that material %u needs; not drawn\n",
                         mesh.id, id, material.id);
        }
        return false;
    }
    return true;
}

// Equal descriptions share an id, the position in pipelines_. The map and the vector must grow
// together: the size read before the insertion is the index that push_back then fills.
uint32_t DrawCaches::pipeline_id(PipelineDesc desc) {
    auto [it, added] = pipeline_ids_.try_emplace(desc, uint32_t(pipelines_.size()));
    if (added) pipelines_.push_back(std::move(desc));
    return it->second;
}

uint32_t DrawCaches::new_material(MaterialBinding binding) {
    bindings_.push_back(std::move(binding));
    return uint32_t(bindings_.size() - 1);
}

// Works in two steps per collection: refresh the entries whose version moved, then mark those no
// longer listed as absent. Slots are kept for removed assets so that handles go on indexing the
// tables directly.
void DrawCaches::sync(const Materials* materials, const Meshes* meshes) {
    if (meshes && meshes->stamp() != meshes_stamp_) {
        meshes_stamp_ = meshes->stamp();
        std::vector<bool> present(meshes_.size(), false);
        for (const auto& [id, entry] : meshes->entries()) {
            grow_to(meshes_, id);
            // The table may just have grown, and present must stay as long as it for the indexing
            // here and in the loop below.
            present.resize(meshes_.size(), false);
            present[id] = true;
            MeshEntry& g = meshes_[id];
            if (g.version == entry.version) continue;
            g = {entry.version, mesh_layout(entry.value), {}};
            for (const VertexAttribute& a : entry.value.attributes) g.attributes.push_back(a.id);
            // has_required searches this list with binary_search, which needs it ascending.
            std::sort(g.attributes.begin(), g.attributes.end());
        }
        for (size_t id = 0; id < meshes_.size(); ++id)
            if (!present[id]) meshes_[id].version = 0;
    } else if (!meshes) {
        meshes_.clear();
        meshes_stamp_ = 0;
    }
    if (materials && materials->stamp() != materials_stamp_) {
        materials_stamp_ = materials->stamp();
        std::vector<bool> present(materials_.size(), false);
        for (const auto& [id, entry] : materials->entries()) {
            grow_to(materials_, id);
            present.resize(materials_.size(), false);
            present[id] = true;
            MaterialEntry& e = materials_[id];
            if (e.version == entry.version) continue;
            e.version = entry.version;
            const Material& mat = entry.value;
            MaterialBinding binding{mat.textures, mat.storage_buffers, mat.uniform_blocks, entry.version};
            // A changed material overwrites its binding in place and keeps its id, so bindings_
            // gains an entry only the first time a handle is met.
            if (e.material == kNone) e.material = new_material(std::move(binding));
            else bindings_[e.material] = std::move(binding);
            e.phase = material_phase(mat);
            e.depth_bias = mat.depth_bias;
            e.required = mat.required_attributes;
            // All four layouts are resolved now, so mesh_draw only has to index by the mesh's
            // layout. Layouts are part of the program key, hence one material can take up to four
            // pipeline ids.
            for (uint8_t layout = 0; layout < kMeshLayouts; ++layout) e.pipeline[layout] = pipeline_id(layout_pipeline(mat, layout));
        }
        for (size_t id = 0; id < materials_.size(); ++id)
            if (!present[id]) materials_[id].version = 0;
    } else if (!materials) {
        // The entries are marked absent rather than cleared, unlike the meshes: their material ids
        // remain, and are used again if the collection comes back.
        for (auto& e : materials_) e.version = 0;
        materials_stamp_ = 0;
    }
}

DrawCaches::Drawn DrawCaches::sprite(ImageHandle image) {
    grow_to(sprite_materials_, image.id, kNone);
    uint32_t& m = sprite_materials_[image.id];
    // Sprite bindings come from no material asset, so their version is 0. The image goes to
    // texture unit 0.
    if (m == kNone) m = new_material(MaterialBinding{{{0, image}}, {}, {}, 0});
    return {sprite_pipeline_, m, Phase::Transparent};
}

// A matrix is reused only if it was kept and both generation and tick match; the generation guards
// against an entity index given to a new entity. For a Transform changed at tick 7, a call with
// now 7 computes without keeping, a call with now 8 computes and keeps, and one with now 9 reuses.
// The reference lasts until a later call grows the table or recomputes the slot.
const Mat4& DrawCaches::world_from_local(Entity e, const Transform& t, uint32_t changed_tick, uint32_t now) {
    grow_to(matrices_, e.index);
    CachedMatrix& c = matrices_[e.index];
    if (c.kept && c.generation == e.generation && c.tick == changed_tick) return c.matrix;
    c = {e.generation, changed_tick, changed_tick != now, t.matrix()};
    return c.matrix;
}

void extract_draws(World& world, DrawCaches& caches, std::vector<DrawItem>& items) {
    items.clear();
    caches.sync(world.resource<Materials>(), world.resource<Meshes>());
    auto layers_of = [&](Entity e) {
        const RenderLayers* l = world.get<RenderLayers>(e);
        return (l ? *l : RenderLayers{}).mask;
    };
    if (world.has_resource<Meshes>() && world.has_resource<Materials>()) {
        const uint32_t now = world.change_tick();
        world.each<const MeshDraw>([&](Entity e, const MeshDraw& md) {
            // An entity without a ViewVisibility counts as visible.
            if (const ViewVisibility* v = world.get<ViewVisibility>(e); v && !v->visible) return;
            const auto drawn = caches.mesh_draw(md.material, md.mesh);
            if (!drawn) return;
            uint32_t tick = 0;
            const Transform* t = world.get_with_tick<Transform>(e, tick);
            const MeshTag* tag = world.get<MeshTag>(e);
            // The matrix is copied into the item here, before the next entity can grow the cache.
            // A mesh without a Transform is drawn at the origin.
            items.push_back({t ? caches.world_from_local(e, *t, tick, now) : Mat4::identity(), e, layers_of(e),
                             md.mesh.id, drawn->pipeline, drawn->material, PassSlot::Main, drawn->phase,
                             tag ? tag->value : 0u, drawn->depth_bias});
        });
    }
    const Images* images = world.resource<Images>();
    world.each<const Sprite>([&](Entity e, const Sprite& s) {
        // A custom size wins over the image's pixel size, and a sprite with neither stays a unit
        // quad.
        Vec2 size{1, 1};
        if (s.custom_size) size = *s.custom_size;
        else if (const Image* img = images ? images->get(s.image) : nullptr) size = {float(img->width), float(img->height)};
        const Transform* t = world.get<Transform>(e);
        Transform sized = t ? *t : Transform{};
        // The size multiplies the entity's own scale: a 64 by 32 image at scale 2 covers 128 by 64
        // units. The scaled copy is local, so the Transform itself is untouched.
        sized.scale = {sized.scale.x * size.x, sized.scale.y * size.y, sized.scale.z};
        const DrawCaches::Drawn drawn = caches.sprite(s.image);
        items.push_back(
            {sized.matrix(), e, layers_of(e), 0, drawn.pipeline, drawn.material, PassSlot::Sprites, drawn.phase});
    });
}

}  // namespace qz::platform
