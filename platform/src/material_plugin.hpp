// Typed materials: a renderer's own material type M, kept in its own asset
// collection (Assets<M>) and attached to entities with `MeshMaterial3d<M>`
// beside a `Mesh3d`. `MaterialPlugin<M>` turns each M into the platform's
// Material (M::as_material()) and keeps a `MeshDraw` on every entity that
// has both components, so extraction and the renderer need to know nothing
// of M.
//
// The draws are kept up to date in PostUpdate before the view check, so an
// entity spawned before then is drawn in the same frame; the materials are
// converted again in Last when an M changed (every mutable access counts),
// after every system of the frame that edits them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"
#include "platform/src/visibility.hpp"

namespace qz::platform {

struct Mesh3d {
    Handle<Mesh> handle;
};
template <class M>
struct MeshMaterial3d {
    Handle<M> handle;
};
// On the entities whose MeshDraw a typed material plug-in keeps.
struct TypedMaterialDraw {};

// Which platform Material each M stands for, and the M version it was made from.
template <class M>
struct PreparedMaterials {
    struct Entry {
        Handle<Material> material;
        uint64_t version = 0;
    };
    std::map<uint32_t, Entry> by_id;
};

// The platform Material of a typed one, made (or made again) when missing
// or out of date.
template <class M>
Handle<Material> prepare_material(World& world, Handle<M> handle) {
    const Assets<M>* typed = world.resource<Assets<M>>();
    if (!typed) return {};
    const auto version = typed->version(handle);
    auto& prepared = world.res_mut<PreparedMaterials<M>>();
    if (!version) return {};
    auto [it, added] = prepared.by_id.try_emplace(handle.id);
    if (!added && it->second.version == *version) return it->second.material;
    Materials& materials = world.res_mut<Materials>();
    Material made = typed->get(handle)->as_material();
    if (it->second.material && materials.contains(it->second.material)) *materials.get_mut(it->second.material) = std::move(made);
    else it->second.material = materials.add(std::move(made));
    it->second.version = *version;
    return it->second.material;
}

template <class M>
class MaterialPlugin : public Plugin {
public:
    explicit MaterialPlugin(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    void build(App& app) override {
        World& w = app.world();
        if (!w.has_resource<Assets<M>>()) w.insert_resource(Assets<M>{});
        if (!w.has_resource<Materials>()) w.insert_resource(Materials{});
        w.insert_resource(PreparedMaterials<M>{});
        app.add_system(schedule::First, make_system(name_ + " events", [](World& world) {
                           if (auto* a = world.resource_bypass_change<Assets<M>>()) a->update_events();
                       }));
        app.add_system(schedule::PostUpdate, make_system(name_ + " draws", material_draws_system)
                                                 .before(visibility_set::CheckVisibility));
        app.add_system(schedule::Last, make_system(name_ + " prepare", prepare_changed_system));
    }

    // Every entity with a Mesh3d and a MeshMaterial3d<M> gets (or keeps) its MeshDraw.
    static void material_draws_system(World& world) {
        std::vector<std::pair<Entity, MeshDraw>> writes;
        world.each<const Mesh3d, const MeshMaterial3d<M>>([&](Entity e, const Mesh3d& mesh, const MeshMaterial3d<M>& m) {
            const MeshDraw want{mesh.handle, prepare_material<M>(world, m.handle)};
            const MeshDraw* now = world.get<MeshDraw>(e);
            if (!now || now->mesh != want.mesh || now->material != want.material) writes.push_back({e, want});
        });
        for (const auto& [e, draw] : writes) {
            world.insert(e, draw);
            if (!world.has<TypedMaterialDraw>(e)) world.insert(e, TypedMaterialDraw{});
        }
    }
    // Converts again every M whose version moved; drops those that are gone.
    static void prepare_changed_system(World& world) {
        const Assets<M>* typed = world.resource<Assets<M>>();
        if (!typed) return;
        std::vector<uint32_t> ids;
        for (const auto& [id, entry] : typed->entries()) ids.push_back(id);
        for (uint32_t id : ids) prepare_material<M>(world, Handle<M>{id});
        auto& prepared = world.res_mut<PreparedMaterials<M>>();
        for (auto it = prepared.by_id.begin(); it != prepared.by_id.end();) {
            if (typed->contains(Handle<M>{it->first})) {
                ++it;
                continue;
            }
            world.res_mut<Materials>().remove(it->second.material);
            it = prepared.by_id.erase(it);
        }
    }

private:
    std::string name_;
};

}  // namespace qz::platform
