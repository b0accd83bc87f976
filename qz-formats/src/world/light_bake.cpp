/*
 * Lights level geometry through emulated PS2 float operations. A 16-bit light word is first turned
 * into two coloured directional lights, taken from one light record or blended from two. Tfrag
 * bakes apply those rows to each vertex, computing them directly, reading them from a table filled
 * beforehand or from a memo filled on demand; all three sources rest on the same calculation and
 * so agree. Shrub and tie bakes first fold the rows and the instance matrix into a record, which
 * then lights the class normals. Sums must keep their order, since rounding makes another order
 * give other bits.
 */
#include "qz-formats/src/world/light_bake.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

namespace {

using ps2::kOne;
using ps2::kZero;

// A back factor as the bakes keep it: a zero exponent reads as +0.
Ps2Float clean_zero(Ps2Float v) { return exponent_zero(v) ? kZero : v; }

using Rows = LightRows;

// The two light rows the bakes use, with the blend of a 16-bit light word.
Rows world_rows(const DirectionalLights& lights, uint32_t word, bool weighted_back) {
    const LightChoice ch = light_word16(word);
    const LightRecord& a = light_record(lights, ch.a);
    // Without a blend the rows are returned as stored, and the directions are not normalised.
    if (!ch.blend) return {a.rows[0], a.rows[1], a.rows[2], a.rows[3]};
    const LightRecord& b = light_record(lights, ch.b);
    const Ps2Float t = blend_weight(ch.amount);
    const Ps2Float u = ps2_add(kOne, ps2_neg(t));
    std::array<Ps2Vec, 4> x;
    for (int r = 0; r < 4; ++r) {
        const Ps2Vec au = vec4_scale_ps2(a.rows[r], u), bt = vec4_scale_ps2(b.rows[r], t);
        for (int l = 0; l < 4; ++l) x[r][l] = ps2_add(au[l], bt[l]);
        // Unweighted back factors are summed whole. Factors 0.5 and 0.25 give 0.75 at any weight,
        // where the weighted form at t = 0.25 gives 0.375 + 0.0625 = 0.4375. Shrubs use the
        // unweighted form, ties and tfrags the weighted one.
        if (!weighted_back) x[r].w = ps2_add(a.rows[r].w, b.rows[r].w);
    }
    // A weighted sum of two different unit directions is shorter than 1 and would dim the light,
    // so the directions are normalised again; the colour rows are not.
    return {x[0], normalise_direction(x[1]), x[2], normalise_direction(x[3])};
}

uint32_t pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
}

}  // namespace

// ---- Tfrags ------------------------------------------------------------------

std::array<uint16_t, 4> tfrag_light_entry_view(const std::array<uint16_t, 4>& e) { return {e[0], e[2], e[3], e[1]}; }

// Builds a three-part normal from two table pairs p and q. Its length is 1 when both pairs have
// length 1: p = (0.6, 0.8) and q = (0.8, 0.6) give (-0.48, -0.64, -0.6).
Ps2Vec tfrag_normal(const NormalTable& normals, uint8_t i, uint8_t j) {
    const auto& p = normals.entries[i];
    const auto& q = normals.entries[j];
    const Ps2Float pp = ps2_mul(p[0], q[0]), qq = ps2_mul(p[1], q[0]);
    return {ps2_negate_clean(pp), ps2_negate_clean(qq), ps2_negate_clean(q[1]), q[1]};
}

namespace {

uint32_t vertex_colour(Rows r, const Ps2Vec& n, const std::array<uint16_t, 4>& view) {
    // The back factors travel in the w lanes of the colour rows. They are taken out and the lanes
    // zeroed, in this by-value copy, because the four-lane sum below would otherwise add them to
    // alpha.
    const Ps2Float k1 = clean_zero(r.c1.w), k2 = clean_zero(r.c2.w);
    r.c1.w = kZero;
    r.c2.w = kZero;
    const Ps2Float dot1 = ps2_dot3(n, r.d1), dot2 = ps2_dot3(n, r.d2);
    // The back factor decides what a surface turned away receives: a dot of -0.5 with factor -0.4
    // gives max(-0.5, 0.2) = 0.2, and with factor 0 gives no light.
    const Ps2Float i1 = ps2_max(dot1, ps2_mul(dot1, k1)), i2 = ps2_max(dot2, ps2_mul(dot2, k2));

    // The base colour has five bits per channel and one alpha bit: 0x8421 unpacks to 8, 8, 8 and
    // 128.
    const uint32_t c = view[1];
    const Ps2Vec base = vec4_scale_ps2(
        {accumulator(8 * (c & 31)), accumulator(8 * ((c >> 5) & 31)), accumulator(8 * ((c >> 10) & 31)),
         accumulator(128 * (c >> 15))},
        kOne);
    Ps2Vec s;
    for (int l = 0; l < 4; ++l) s[l] = ps2_add(ps2_add(base[l], ps2_mul(r.c1[l], i1)), ps2_mul(r.c2[l], i2));
    // Alpha is the low byte of the lane's float bits, taken without the accumulator_byte step of
    // the colour lanes.
    return pack(accumulator_byte(s.x, 255), accumulator_byte(s.y, 255), accumulator_byte(s.z, 255),
                static_cast<uint8_t>(s.w.bits));
}

// The lit vertices of a fragment, each with the rows of its light word.
// `out` holds the fragment's colour list, or is that list itself.
template <class RowsOf>
void bake_into(std::vector<uint32_t>& out, const Tfrag& t, const NormalTable& normals, const RowsOf& rows_of) {
    // The shortest of the three lengths wins: 24 colours, 18 light entries and a header count of
    // 20 light 18 vertices, and the last 6 keep their colour.
    const size_t k = std::min({out.size(), t.lights.size(), size_t{t.header.light_count()}});
    const uint8_t selector = t.header.light_selector();
    for (size_t v = 0; v < k; ++v) {
        std::array<uint16_t, 4> view = tfrag_light_entry_view(t.lights[v]);
        const Ps2Vec n = tfrag_normal(normals, static_cast<uint8_t>(view[3]), static_cast<uint8_t>(view[3] >> 8));
        // A selector without its top bit replaces the light word of each vertex with its low four
        // bits, so 0x03 lights the whole fragment with word 3. add_words makes the same choice and
        // must stay in step with this.
        if (!(selector & 0x80)) view[2] = selector & 15;
        out[v] = vertex_colour(rows_of(view[2]), n, view);
    }
}

template <class RowsOf>
std::vector<uint32_t> bake(const Tfrag& t, const NormalTable& normals, const RowsOf& rows_of) {
    std::vector<uint32_t> out = t.rgba;
    bake_into(out, t, normals, rows_of);
    return out;
}

constexpr uint32_t kNone = UINT32_MAX;

}  // namespace

uint32_t tfrag_vertex_colour(const DirectionalLights& lights, const Ps2Vec& n, const std::array<uint16_t, 4>& view) {
    return vertex_colour(world_rows(lights, view[2], true), n, view);
}

std::vector<uint32_t> bake_tfrag_lights(const Tfrag& t, const DirectionalLights& lights, const NormalTable& normals) {
    return bake(t, normals, [&](uint16_t word) { return world_rows(lights, word, true); });
}

TfragLightTable::TfragLightTable(const DirectionalLights& lights, std::span<const Tfrag> tfrags)
    : TfragLightTable(lights) {
    add_words(tfrags);
    index_words();
}

// seen_ gets its full 1024 elements here because atomics cannot be moved by a growing vector. The
// lights are kept by pointer and must outlive the table.
TfragLightTable::TfragLightTable(const DirectionalLights& lights)
    : lights_(&lights), seen_((size_t{1} << 16) / 64), slot_(size_t{1} << 16, kNone) {}

void TfragLightTable::add_words(std::span<const Tfrag> tfrags) {
    const auto add = [&](uint16_t word) {
        // Word 200 is bit 8 of element 3. Relaxed order is enough for setting bits; index_words
        // sees them all only because the caller waits for the adding threads first.
        std::atomic<uint64_t>& bits = seen_[word >> 6];
        const uint64_t bit = uint64_t{1} << (word & 63);
        // Most words are seen already: a load, and a write only for a new one.
        if (!(bits.load(std::memory_order_relaxed) & bit)) bits.fetch_or(bit, std::memory_order_relaxed);
    };
    for (const Tfrag& t : tfrags) {
        // The same limit as in bake_into, so words that light no vertex are not gathered.
        const size_t k = std::min({t.rgba.size(), t.lights.size(), size_t{t.header.light_count()}});
        if (k == 0) continue;
        const uint8_t selector = t.header.light_selector();
        if (!(selector & 0x80)) {
            add(selector & 15);
            continue;
        }
        for (size_t v = 0; v < k; ++v) add(tfrag_light_entry_view(t.lights[v])[2]);
    }
}

void TfragLightTable::index_words() {
    words_.clear();
    for (size_t i = 0; i < seen_.size(); ++i) {
        // Clearing the lowest set bit each turn visits the words in ascending order: element 3
        // holding 0x101 yields 192, then 200.
        for (uint64_t bits = seen_[i].load(std::memory_order_relaxed); bits != 0; bits &= bits - 1) {
            const auto word = static_cast<uint16_t>(64 * i + static_cast<size_t>(std::countr_zero(bits)));
            slot_[word] = static_cast<uint32_t>(words_.size());
            words_.push_back(word);
        }
    }
    rows_.resize(words_.size());
    // Indexing again drops all computed flags, because a word's index may have moved.
    computed_.assign(words_.size(), 0);
}

void TfragLightTable::compute(size_t begin, size_t end) {
    for (size_t i = begin; i < end && i < words_.size(); ++i) {
        rows_[i] = world_rows(*lights_, words_[i], true);
        // One whole byte per flag lets threads on neighbouring ranges write without touching the
        // same memory. The flags are not atomic, so calls to rows() must wait until compute has
        // returned.
        computed_[i] = 1;
    }
}

LightRows TfragLightTable::rows(uint16_t word) const {
    const uint32_t at = slot_[word];
    // A word that was not gathered or not computed yet costs time but gives the same rows.
    if (at != kNone && computed_[at]) return rows_[at];
    return world_rows(*lights_, word, true);
}

std::vector<uint32_t> bake_tfrag_lights(const Tfrag& t, const TfragLightTable& table, const NormalTable& normals) {
    return bake(t, normals, [&](uint16_t word) { return table.rows(word); });
}

void bake_tfrag_lights_in_place(Tfrag& t, const TfragLightTable& table, const NormalTable& normals) {
    // The loop never reads the old colours, so it can overwrite them as it goes, and a second bake
    // gives the same result.
    bake_into(t.rgba, t, normals, [&](uint16_t word) { return table.rows(word); });
}

// make_unique zeroes the states, so each word starts as not met. The row storage is left
// uninitialised on purpose and may be read only where the state is 2.
TfragLightMemo::TfragLightMemo(const DirectionalLights& lights)
    : lights_(&lights),
      state_(std::make_unique<std::atomic<uint8_t>[]>(kWords)),
      rows_(std::make_unique_for_overwrite<std::byte[]>(kWords * sizeof(LightRows))) {}

LightRows TfragLightMemo::rows(uint16_t word) {
    static_assert(std::is_trivially_copyable_v<LightRows>);
    std::byte* const at = rows_.get() + size_t{word} * sizeof(LightRows);
    // This acquire pairs with the release store below: a thread that sees 2 also sees the complete
    // row bytes.
    uint8_t state = state_[word].load(std::memory_order_acquire);
    LightRows r;
    if (state == 2) {
        std::memcpy(&r, at, sizeof r);
        return r;
    }
    r = world_rows(*lights_, word, true);
    // Only the thread that moves the state from 0 to 1 writes the shared bytes. The others return
    // their own copy, so two threads never write the same rows. The exchange publishes no data and
    // can be relaxed.
    if (state == 0 && state_[word].compare_exchange_strong(state, 1, std::memory_order_relaxed)) {
        std::memcpy(at, &r, sizeof r);
        state_[word].store(2, std::memory_order_release);
    }
    return r;
}

void bake_tfrag_lights_in_place(Tfrag& t, TfragLightMemo& memo, const NormalTable& normals) {
    bake_into(t.rgba, t, normals, [&](uint16_t word) { return memo.rows(word); });
}

// ---- Shrubs and ties -----------------------------------------------------------

namespace {

enum class Family { Shrub, Tie };

InstanceLightRecord bake_instance(Family fam, const std::array<float, 16>& m, uint32_t word,
                                  const DirectionalLights& lights) {
    const Rows r = world_rows(lights, word, fam == Family::Tie);
    InstanceLightRecord rec;
    const Ps2Float k1 = clean_zero(r.c1.w), k2 = clean_zero(r.c2.w);
    rec.rows[0] = {r.c1.x, r.c1.y, r.c1.z, kZero};
    rec.rows[1] = {r.c2.x, r.c2.y, r.c2.z, kZero};

    std::array<Ps2Vec, 3> axes;
    for (size_t g = 0; g < 3; ++g) {
        const Ps2Vec v{Ps2Float::from_host(m[4 * g]), Ps2Float::from_host(m[4 * g + 1]),
                       Ps2Float::from_host(m[4 * g + 2]), kZero};
        const Ps2Float len2 = ps2_dot3(v, v);
        // Dividing by the length removes the instance's scale from its axes. The two families take
        // different operations to the same quantity, which can differ in the last bits, so they
        // are not interchangeable.
        const Ps2Float s = fam == Family::Shrub ? ps2_rsqrt(kOne, len2) : ps2_div(kOne, ps2_sqrt(len2));
        axes[g] = {ps2_mul(v.x, s), ps2_mul(v.y, s), ps2_mul(v.z, s), kZero};
    }
    // The console's product of -c and r, keeping c's own sign for a zero r.
    auto f = [](Ps2Float c, Ps2Float r) {
        if (exponent_zero(r)) return Ps2Float{c.bits & ps2::kSign};
        return ps2_mul(ps2_neg(c), r);
    };
    // Takes the dot product of the negated light direction with each instance axis. This brings
    // the light into the instance's own space, so class normals can be used unturned. Direction
    // (0, -1, 0) against a first axis of (0, 1, 0) gives 1 in out[0].
    auto turn = [&](const Ps2Vec& d) {
        std::array<Ps2Float, 3> out;
        for (size_t i = 0; i < 3; ++i) {
            const Ps2Vec& n = axes[i];
            Ps2Float v = ps2_add(ps2_add(f(d.x, n.x), f(d.y, n.y)), f(d.z, n.z));
            if (fam == Family::Shrub) v = clean_zero(v);
            out[i] = v;
        }
        return out;
    };
    const auto d1 = turn(r.d1), d2 = turn(r.d2);
    // Stored transposed: lane k of rows 3, 4 and 5 together is direction k, the way normal_colour
    // reads it. Only two lights are filled, so its third pass adds nothing.
    for (size_t i = 0; i < 3; ++i) rec.rows[3 + i] = {d1[i], d2[i], kZero, kZero};
    rec.rows[fam == Family::Shrub ? 7 : 6] = {k1, k2, kZero, kZero};
    return rec;
}

uint32_t normal_colour(const InstanceLightRecord& rec, const std::array<int16_t, 4>& normal, const Ps2Vec& base,
                       int back_row) {
    // Scales by 1/32768: 16384 becomes 0.5 and -32768 becomes -1.
    const Ps2Vec n{Ps2Float::from_host(static_cast<float>(normal[0]) * 0x1p-15f),
                   Ps2Float::from_host(static_cast<float>(normal[1]) * 0x1p-15f),
                   Ps2Float::from_host(static_cast<float>(normal[2]) * 0x1p-15f), kZero};
    std::array<Ps2Float, 3> intensity;
    for (int k = 0; k < 3; ++k) {
        const Ps2Float dot = ps2_add(ps2_add(ps2_mul(n.x, rec.rows[3][k]), ps2_mul(n.y, rec.rows[4][k])), ps2_mul(n.z, rec.rows[5][k]));
        intensity[k] = ps2_max(dot, ps2_mul(dot, rec.rows[back_row][k]));
    }
    Ps2Vec s;
    for (int l = 0; l < 4; ++l)
        s[l] = ps2_add(ps2_add(ps2_add(base[l], ps2_mul(rec.rows[0][l], intensity[0])), ps2_mul(rec.rows[1][l], intensity[1])),
                   ps2_mul(rec.rows[2][l], intensity[2]));
    return pack(accumulator_byte(s.x, 243), accumulator_byte(s.y, 243), accumulator_byte(s.z, 243),
                static_cast<uint8_t>(s.w.bits));
}

}  // namespace

InstanceLightRecord bake_shrub_lights(const ShrubInstance& instance, const DirectionalLights& lights) {
    InstanceLightRecord rec = bake_instance(Family::Shrub, instance.matrix, instance.dir_lights & 0xffff, lights);
    const uint32_t w = instance.colour[0] | (instance.colour[1] << 8) | (instance.colour[2] << 16);
    // Anything in colour[2] above its low eight bits reaches the top byte of w and is merged into
    // the alpha lane. The colour rows carry zero there, so with a zero top byte the final alpha is
    // 0x80.
    rec.rows[6] = {accumulator(w & 0xff), accumulator((w >> 8) & 0xff), accumulator((w >> 16) & 0xff),
                   Ps2Float{0x47800080u | (w >> 24)}};
    return rec;
}

InstanceLightRecord bake_tie_lights(const TieInstance& instance, const DirectionalLights& lights) {
    return bake_instance(Family::Tie, instance.matrix, static_cast<uint32_t>(instance.directional_lights) & 0xffff,
                         lights);
}

uint32_t shrub_normal_colour(const InstanceLightRecord& record, const std::array<int16_t, 4>& normal) {
    return normal_colour(record, normal, record.rows[6], 7);
}

uint32_t tie_normal_colour(const InstanceLightRecord& record, const std::array<int16_t, 4>& normal, uint16_t c) {
    const Ps2Vec base{accumulator(8 * (c & 31u)), accumulator(8 * ((c >> 5) & 31u)), accumulator(8 * ((c >> 10) & 31u)),
                      accumulator((c & 0x8000) ? 0x80 : 0)};
    return normal_colour(record, normal, base, 6);
}

std::array<uint32_t, 24> shrub_instance_colours(const ShrubClass& cls, const ShrubInstance& instance,
                                                const DirectionalLights& lights) {
    const InstanceLightRecord rec = bake_shrub_lights(instance, lights);
    std::array<uint32_t, 24> out;
    for (size_t k = 0; k < 24; ++k)
        out[k] = shrub_normal_colour(rec, k < cls.normals.size() ? cls.normals[k] : std::array<int16_t, 4>{});
    return out;
}

std::array<uint32_t, 64> tie_instance_colours(const TieClass& cls, const TieInstance& instance,
                                              const DirectionalLights& lights) {
    const InstanceLightRecord rec = bake_tie_lights(instance, lights);
    std::array<uint32_t, 64> out;
    for (size_t k = 0; k < 64; ++k)
        out[k] = tie_normal_colour(rec, k < cls.normals.size() ? cls.normals[k] : std::array<int16_t, 4>{},
                                   instance.ambient_rgba5551[k]);
    return out;
}

// ---- World spheres ----------------------------------------------------------------

namespace {

Ps2Vec world_sphere(const std::array<uint32_t, 4>& sphere, uint32_t scale_bits, const std::array<float, 16>& m,
                    bool radius_signed_zero) {
    const auto f = [&](size_t i) { return Ps2Float::from_host(m[i]); };
    const Ps2Float cx{sphere[0]}, cy{sphere[1]}, cz{sphere[2]}, r{sphere[3]};
    Ps2Vec c;
    for (size_t i = 0; i < 3; ++i) {
        Ps2Float v = ps2_add(ps2_add(ps2_mul(cx, f(i)), ps2_mul(cy, f(4 + i))), ps2_mul(cz, f(8 + i)));
        // Adds a zero that carries the radius's sign, which can change only the sign of a zero
        // centre lane.
        if (radius_signed_zero) v = ps2_add(v, Ps2Float{r.bits & ps2::kSign});
        c[static_cast<int>(i)] = v;
    }
    std::array<Ps2Float, 3> len;
    for (size_t j = 0; j < 3; ++j) {
        const Ps2Float x = f(4 * j), y = f(4 * j + 1), z = f(4 * j + 2);
        len[j] = ps2_sqrt(ps2_add(ps2_add(ps2_mul(x, x), ps2_mul(y, y)), ps2_mul(z, z)));
    }
    // The longest axis scales the radius, so the sphere still encloses the model under uneven
    // scaling: lengths 1, 2 and 3 with radius 4 give 12.
    Ps2Float most = len[1].to_host() > len[0].to_host() ? len[1] : len[0];
    if (len[2].to_host() > most.to_host()) most = len[2];
    c.w = ps2_mul(r, most);
    const Ps2Vec s = vec4_scale_ps2(c, Ps2Float{scale_bits});
    // The translation is added after the class scale, which therefore does not move the instance's
    // position.
    return {ps2_add(s.x, f(12)), ps2_add(s.y, f(13)), ps2_add(s.z, f(14)), s.w};
}

}  // namespace

Ps2Vec shrub_world_sphere(const ShrubClass& cls, const ShrubInstance& instance) {
    return world_sphere(cls.header.bsphere_bits(), cls.header.scale_bits(), instance.matrix, false);
}

Ps2Vec tie_world_sphere(const TieClass& cls, const TieInstance& instance) {
    return world_sphere(cls.header.bsphere_bits(), cls.header.scale_bits(), instance.matrix, true);
}

ShrubVuSlot shrub_vu_slot(uint32_t address) {
    const uint32_t a = address & 0x3ff;
    uint32_t b;
    uint16_t base;
    // One compare tests both ends, as an address below 239 wraps to a large value: 238 gives
    // 0xffff. The buffers cover 239 to 378 and 380 to 519, so 379 belongs to neither.
    if (((a - 239) & 0xffff) < 140) {
        b = a - 239;
        base = 238;
    } else if (((a - 380) & 0xffff) < 140) {
        b = a - 380;
        base = 379;
    } else {
        ShrubVuSlot out;
        out.kind = 2;
        out.base = static_cast<uint16_t>(a);
        return out;
    }
    ShrubVuSlot out;
    out.base = base;
    // Each buffer is five groups of 28: four header slots, then 24 vertex slots. Address 300 gives
    // b = 61, group 2, remainder 5, hence vertex 1.
    out.group = b / 28;
    const uint32_t r = b % 28;
    if (r < 4) {
        out.kind = 1;
        out.index = static_cast<uint8_t>(r);
    } else {
        out.kind = 0;
        out.index = static_cast<uint8_t>(r - 4);
    }
    return out;
}

}  // namespace qz::formats
