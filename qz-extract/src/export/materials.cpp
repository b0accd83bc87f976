/*
 * Builds glTF materials for draws and returns their index, reusing an earlier material when the
 * same key comes again. gltf_material forms a text key, looks it up, and on a miss adds the image,
 * sampler, texture and material to the builder before storing the new index. Cached indices point
 * into that builder's material array, so a cache must stay with one builder.
 */
#include "qz-extract/src/export/materials.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-extract/src/export/export_files.hpp"

namespace qz::extract {
namespace {

// The file name of `path` without its trailing ".png" suffixes.
std::string material_png_stem(std::string_view path) {
    // Without a slash the whole path is the name. "a/b.png.png" gives "b".
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    while (name.ends_with(".png")) name.remove_suffix(4);
    return std::string(name);
}

// The literal is split before "As" because A is a hex digit and would otherwise be read as part of
// the \xB7 escape.
constexpr std::string_view kMaterialBlend =
    "Cout = ((Cs \xE2\x88\x92 Cd)\xC2\xB7" "As >> 7) + Cd; As = At\xC2\xB7" "Af >> 7 (0x80 = 1.0)";

}  // namespace

// The key leaves out alpha_test, aref, test_1 and folder, so draws that share a cache and a key
// must agree on them; the first draw's values are the ones recorded.
uint64_t gltf_material(MaterialCache& cache, GltfBuilder& b, std::string_view folder, const DrawState& state,
                       const std::optional<TextureRef>& texture, const std::array<uint32_t, 4>& sampler,
                       std::optional<std::string_view> special) {
    // Lengths before the texts keep keys apart whatever the texts hold.
    const std::string key = fmt::format(
        "{}:{}|{}|{},{},{},{}|{}", state.pass.size(), state.pass,
        texture ? fmt::format("{}:{}{}", texture->path.size(), texture->path, texture->has_alpha ? 'a' : 'o') : "-",
        sampler[0], sampler[1], sampler[2], sampler[3], special ? fmt::format("+{}", *special) : "-");
    if (const auto it = cache.by_key.find(key); it != cache.by_key.end()) return it->second;

    JsonValue pbr = JsonValue::object();
    json_obj_push_f32(pbr, "metallicFactor", 0.0f);
    json_obj_push_f32(pbr, "roughnessFactor", 1.0f);
    std::string name;
    if (texture) {
        // The image and sampler must exist first, since the texture refers to both by index.
        const uint64_t image = gltf_image(b, relative_to_root(folder, texture->path));
        const uint64_t samp = gltf_sampler(b, sampler[0], sampler[1], sampler[2], sampler[3]);
        const uint64_t tex = gltf_texture(b, image, samp);
        JsonValue ref = JsonValue::object();
        json_obj_push_int(ref, "index", static_cast<int64_t>(tex));
        json_obj_push_value(pbr, "baseColorTexture", std::move(ref));
        name = fmt::format("{}:{}", state.pass, material_png_stem(texture->path));
    } else if (special) {
        name = fmt::format("{}:{}", state.pass, *special);
    } else {
        name = fmt::format("{}:untextured", state.pass);
    }

    const bool alpha_test = state.alpha_test == 1;
    JsonValue ps2 = JsonValue::object();
    json_obj_push_str(ps2, "pass", state.pass);
    json_obj_push_string(ps2, "test_1", fmt::format("0x{:x}", state.test_1));
    json_obj_push_str(ps2, "alpha_1", "0x8000000044");
    json_obj_push_str(ps2, "tfx", "MODULATE");
    json_obj_push_str(ps2, "blend", kMaterialBlend);
    if (alpha_test) json_obj_push_int(ps2, "aref", state.aref);
    json_obj_push_str(ps2, "alpha_test", alpha_test ? "As >= AREF writes RGB and Z; As < AREF writes blended RGB only"
                                                    : "none (sky: ZTST ALWAYS)");
    if (special) json_obj_push_str(ps2, "special", *special);

    // MASK or BLEND as the alpha test and the special text say; none is opaque.
    std::optional<std::string_view> mode;
    // An empty optional compares unequal to a text, so no separate check is needed.
    const bool vertex_alpha = special == std::string_view("vertex_alpha");
    const bool gouraud = special == std::string_view("gouraud");
    if (texture && texture->has_alpha) {
        // Vertex alpha varies smoothly over a surface, so it selects BLEND even when the alpha
        // test is on.
        mode = alpha_test && !vertex_alpha ? "MASK" : "BLEND";
    } else if (vertex_alpha) {
        mode = "BLEND";
    } else if (gouraud) {
        mode = alpha_test ? "MASK" : "BLEND";
    }

    JsonValue m = JsonValue::object();
    json_obj_push_string(m, "name", std::move(name));
    json_obj_push_value(m, "doubleSided", JsonValue(true));
    json_obj_push_value(m, "pbrMetallicRoughness", std::move(pbr));
    json_obj_push_value(m, "extensions",
                        json_obj_with_object(JsonValue::object(), "KHR_materials_unlit", JsonValue::object()));
    if (mode) {
        // The factor is 1/128: an aref of 0x40 gives a cutoff of 0.5.
        json_obj_push_str(m, "alphaMode", *mode);
        // AREF with 0x80 as 1.0, in single precision.
        if (*mode == "MASK") json_obj_push_f32(m, "alphaCutoff", static_cast<float>(state.aref) * 0.0078125f);
    }
    json_obj_push_value(m, "extras", json_obj_with_object(JsonValue::object(), "ps2", std::move(ps2)));
    const uint64_t index = gltf_push_value(b.materials, std::move(m));
    // Stored last, because the index is known only after the push.
    cache.by_key.emplace(key, index);
    return index;
}

}  // namespace qz::extract
