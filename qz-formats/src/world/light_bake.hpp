// The console-exact light bakes of the world geometry: tfrag vertex colours,
// the per-instance light records and colour tables of shrubs and ties, and
// the world bounding spheres of shrub and tie instances. Every step is one
// console float operation, in the order the console took them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/world/shrub.hpp"
#include "qz-formats/src/world/tfrag.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::formats {

// ---- Tfrags ------------------------------------------------------------------

// A light entry's four words taken in the order 0, 2, 3, 1: (word 0, base
// colour, light word, normal index pair with i in the low byte).
std::array<uint16_t, 4> tfrag_light_entry_view(const std::array<uint16_t, 4>& entry);
// The negated table normal (-p, -q, -Q.second, Q.second).
Ps2Vec tfrag_normal(const NormalTable& normals, uint8_t i, uint8_t j);
// One vertex colour: red | green << 8 | blue << 16 | alpha << 24.
uint32_t tfrag_vertex_colour(const DirectionalLights& lights, const Ps2Vec& normal, const std::array<uint16_t, 4>& view);
// The fragment's colour list with its lit vertices replaced.
std::vector<uint32_t> bake_tfrag_lights(const Tfrag& tfrag, const DirectionalLights& lights,
                                        const NormalTable& normals);

// The two lights that a 16-bit light word gives a vertex (colour 1 with its
// back factor, direction 1, colour 2 with its back factor, direction 2): one
// record's rows, or the blend of two records with both directions
// normalised.
struct LightRows {
    Ps2Vec c1, d1, c2, d2;
};

// The light rows of every word that a level's fragments light their
// vertices with, each word's computed once: a level has far fewer words than
// vertices, and the blend of two records is most of a vertex's cost.
class TfragLightTable {
public:
    // The words of the fragments' lit vertices, their rows not computed yet.
    TfragLightTable(const DirectionalLights& lights, std::span<const Tfrag> tfrags);
    // A table whose words are gathered side by side: add_words on any
    // ranges of the fragments, at the same time if need be, then
    // index_words once all have returned.
    explicit TfragLightTable(const DirectionalLights& lights);
    void add_words(std::span<const Tfrag> tfrags);
    void index_words();
    // The number of different words.
    size_t word_count() const { return words_.size(); }
    // Computes the rows of the words [begin, end) of word_count(); ranges
    // that do not overlap may be computed side by side.
    void compute(size_t begin, size_t end);
    // The rows of a word: from the table once computed, else computed here.
    LightRows rows(uint16_t word) const;

private:
    const DirectionalLights* lights_;
    std::vector<std::atomic<uint64_t>> seen_;  // one bit a word, set by add_words
    std::vector<uint32_t> slot_;                // for each word, its index in words_, or kNone
    std::vector<uint16_t> words_;               // ascending
    std::vector<LightRows> rows_;
    std::vector<uint8_t> computed_;
};

// The light rows of each word, computed by the first bake that meets it and
// kept for the others: no gathering of the words beforehand, so that each
// fragment can be lit as soon as it is read. Any number of threads may bake
// with one memo at once; a thread that meets a word another one is still
// computing computes it too (the same rows), so no bake waits for another.
class TfragLightMemo {
public:
    explicit TfragLightMemo(const DirectionalLights& lights);
    TfragLightMemo(const TfragLightMemo&) = delete;
    TfragLightMemo& operator=(const TfragLightMemo&) = delete;
    LightRows rows(uint16_t word);

private:
    static constexpr size_t kWords = size_t{1} << 16;
    const DirectionalLights* lights_;
    // 0: not met, 1: being computed, 2: its rows stored.
    std::unique_ptr<std::atomic<uint8_t>[]> state_;
    // The rows of every word, as bytes: only the pages of the words met are
    // ever touched.
    std::unique_ptr<std::byte[]> rows_;
};

// bake_tfrag_lights with the rows of each vertex's word from the table: the
// same colours.
std::vector<uint32_t> bake_tfrag_lights(const Tfrag& tfrag, const TfragLightTable& table, const NormalTable& normals);
// The same colours written over the fragment's own colour list.
void bake_tfrag_lights_in_place(Tfrag& tfrag, const TfragLightTable& table, const NormalTable& normals);
void bake_tfrag_lights_in_place(Tfrag& tfrag, TfragLightMemo& memo, const NormalTable& normals);

// ---- Shrubs and ties -----------------------------------------------------------

// Rows 0-2 colours 1-3, rows 3-5 the x, y and z of the turned directions;
// shrubs: row 6 the ambient lanes, row 7 the back factors; ties: row 6 the
// back factors.
struct InstanceLightRecord {
    std::array<Ps2Vec, 8> rows{};
    friend bool operator==(const InstanceLightRecord&, const InstanceLightRecord&) = default;
};

InstanceLightRecord bake_shrub_lights(const ShrubInstance& instance, const DirectionalLights& lights);
InstanceLightRecord bake_tie_lights(const TieInstance& instance, const DirectionalLights& lights);
// A normal word: signed x, y, z in units of 1/32768 (the fourth value unused).
uint32_t shrub_normal_colour(const InstanceLightRecord& record, const std::array<int16_t, 4>& normal);
uint32_t tie_normal_colour(const InstanceLightRecord& record, const std::array<int16_t, 4>& normal, uint16_t colour);
std::array<uint32_t, 24> shrub_instance_colours(const ShrubClass& cls, const ShrubInstance& instance,
                                                const DirectionalLights& lights);
std::array<uint32_t, 64> tie_instance_colours(const TieClass& cls, const TieInstance& instance,
                                              const DirectionalLights& lights);
// The colour the renderers give an instance whose class is missing.
inline constexpr uint32_t kUnlitInstanceColour = 0x80808080u;

// The class bounding sphere carried into the level: centre x, y, z and radius.
Ps2Vec shrub_world_sphere(const ShrubClass& cls, const ShrubInstance& instance);
Ps2Vec tie_world_sphere(const TieClass& cls, const TieInstance& instance);

// Where an address of the console's shrub buffers points.
struct ShrubVuSlot {
    uint8_t kind = 0;   // 0 vertex slot, 1 header slot, 2 outside both buffers
    uint8_t index = 0;  // vertex 0-23 or header 0-3
    uint16_t base = 0;  // 238 or 379; for kind 2 the 10-bit address
    uint32_t group = 0;
    friend bool operator==(const ShrubVuSlot&, const ShrubVuSlot&) = default;
};
ShrubVuSlot shrub_vu_slot(uint32_t address);

}  // namespace qz::formats
