/*
 * Draws the active cameras of a world with OpenGL into offscreen targets and reads captures back
 * from them. A frame first brings the GPU copies of changed assets up to date, then extracts the
 * draw items once; each camera builds its list from them and submits it in runs that share
 * pipeline, material and mesh. Cameras share the item vector, the view uniform buffer and the GL
 * state, so what one camera takes out or appends is put back or dropped before the next. Meshes
 * and programs are built when first drawn, images and storage buffers up front.
 */
#include "qz_build_paths.hpp"
#include "platform/src/renderer.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "platform/src/default_plugins.hpp"
#include "platform/src/ui_layout.hpp"

namespace qz::platform {

namespace {

// Marks that `submit` has bound no pipeline or material yet, so its first run sets all the state
// it needs.
constexpr uint32_t kNone = UINT32_MAX;
// Where instanced programs find their transforms.
constexpr GLuint kInstanceBinding = 7;
// The tags lie parallel to the transforms: one index reads both buffers.
constexpr GLuint kInstanceTagBinding = 8;
// Uniform locations the shaders have to declare themselves. An instanced program reads the index
// of its run's first element at location 1; a program without instancing takes its transform at
// location 0, and its tag and uv rectangle at 2 and 3.
constexpr GLint kFirstInstanceLocation = 1;
constexpr GLint kMeshTagLocation = 2;
constexpr GLint kUvRectLocation = 3;
// How many frames a display target is kept without being used.
constexpr uint64_t kDisplayTargetFrames = 60;

// Every enumerator returns inside the switch; the return after it only serves a value outside the
// enum.
GLenum gl_factor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SrcColor: return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstColor: return GL_DST_COLOR;
        case BlendFactor::OneMinusDstColor: return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::DstAlpha: return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ONE;
}
GLenum gl_op(BlendOp op) {
    switch (op) {
        case BlendOp::Add: return GL_FUNC_ADD;
        case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
        case BlendOp::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOp::Min: return GL_MIN;
        case BlendOp::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}
// The fallback to GREATER fits the depth convention of `draw_camera`, which clears depth to 0 so
// that larger values win.
GLenum gl_compare(DepthCompare c) {
    switch (c) {
        case DepthCompare::Never: return GL_NEVER;
        case DepthCompare::Less: return GL_LESS;
        case DepthCompare::Equal: return GL_EQUAL;
        case DepthCompare::LessEqual: return GL_LEQUAL;
        case DepthCompare::Greater: return GL_GREATER;
        case DepthCompare::NotEqual: return GL_NOTEQUAL;
        case DepthCompare::GreaterEqual: return GL_GEQUAL;
        case DepthCompare::Always: return GL_ALWAYS;
    }
    return GL_GREATER;
}
GLenum gl_address(AddressMode a) {
    switch (a) {
        case AddressMode::ClampToEdge: return GL_CLAMP_TO_EDGE;
        case AddressMode::Repeat: return GL_REPEAT;
        case AddressMode::MirrorRepeat: return GL_MIRRORED_REPEAT;
    }
    return GL_CLAMP_TO_EDGE;
}

// Asks twice: first how many sample counts the format has, then for the counts themselves, so the
// vector is as long as the driver's list. A format with none gives an empty vector.
std::vector<GLint> format_samples(GLenum format) {
    GLint n = 0;
    glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &n);
    std::vector<GLint> out(size_t(std::max(n, 0)));
    if (n > 0) glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, n, out.data());
    return out;
}

// Returns nothing when the file cannot be opened, which lets callers tell a missing file from an
// empty one. Binary mode keeps the line endings as they are.
std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Used for log messages: the defines A and B come out as "A,B", with no comma at either end.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& d : v) s += (s.empty() ? "" : ",") + d;
    return s;
}


// Writes column after column, the order GL expects when it is told not to transpose: column 3, row
// 1 lands at index 13.
void store(float* dst, const Mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) dst[c * 4 + r] = m.m[c][r];
}

}  // namespace

// std140 layout of the View block.
struct ViewBlock {
    // Order and sizes must match the shaders' block byte for byte: four matrices of 64 bytes and
    // one vec4 make 272 bytes without padding. `draw_camera` fills the block, and `draw_ui`
    // replaces its matrices for the length of the interface draws.
    float clip_from_world[16];
    float clip_from_view[16];
    float view_from_world[16];
    float world_from_view[16];
    // Left, top, width and height, in physical pixels of the target.
    float viewport[4];
};

// Needs a current GL context, since it queries limits and creates objects at once. The quad's
// vertices are only stored here; `gpu_mesh` uploads them when the quad is first drawn.
Renderer::Renderer() {
    // Every target is an offscreen framebuffer whose row 0 is the top row.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Colour and depth of one framebuffer must have the same sample count, so a count is kept only
    // when both formats offer it. With 8, 4, 2 for colour and 4, 2 for depth the list becomes 1,
    // 2, 4.
    const auto colour = format_samples(GL_RGBA8);
    const auto depth = format_samples(GL_DEPTH_COMPONENT32F);
    limits_.msaa_sample_counts = {1};
    for (GLint n : {2, 4, 8})
        if (std::count(colour.begin(), colour.end(), n) && std::count(depth.begin(), depth.end(), n))
            limits_.msaa_sample_counts.push_back(uint32_t(n));
    // A target uses a texture, a renderbuffer and a framebuffer of one size, so the smallest of
    // the four limits holds. The floor of 1 gives the later clamps a valid range.
    GLint tex = 0, rb = 0, fw = 0, fh = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &fw);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &fh);
    limits_.max_texture_size = uint32_t(std::max(1, std::min({tex, rb, fw, fh})));
    GLint layers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
    limits_.max_array_layers = uint32_t(std::max(1, layers));
    // The limit is asked for only when one of these extensions defines the enum; `sync_assets`
    // sets the matching texture parameter only while the stored value is above 1.
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        GLfloat most = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
        anisotropy_ = std::max(1.0f, most);
    }

    // Sized once; each camera overwrites the contents in place.
    view_ubo_ = create_gl_buffer();
    glNamedBufferData(view_ubo_.get(), sizeof(ViewBlock), nullptr, GL_DYNAMIC_DRAW);
    // These two get their storage in `submit`, which grows them together.
    instances_ = create_gl_buffer();
    instance_tags_ = create_gl_buffer();
    // The full-screen passes read their picture texel for texel.
    pass_sampler_ = create_gl_sampler();
    glSamplerParameteri(pass_sampler_.get(), GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(pass_sampler_.get(), GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(pass_sampler_.get(), axis, GL_CLAMP_TO_EDGE);
    glSamplerParameterf(pass_sampler_.get(), GL_TEXTURE_MIN_LOD, 0.0f);
    glSamplerParameterf(pass_sampler_.get(), GL_TEXTURE_MAX_LOD, 32.0f);
    pass_records_ = create_gl_buffer();
    pass_vao_ = create_gl_vertex_array();
    // Offsets at which parts of a uniform buffer are bound must be multiples of this value. An
    // answer of 0 leaves the member as it was.
    GLint align = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    if (align > 0) uniform_alignment_ = uint32_t(align);

    // Bound by `submit` in place of a texture the GPU does not have, so a missing image shows up
    // as plain magenta.
    const uint8_t magenta[4] = {255, 0, 255, 255};
    fallback_texture_ = create_gl_texture_2d();
    glTextureStorage2D(fallback_texture_.get(), 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(fallback_texture_.get(), 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, magenta);

    // A unit quad centred on the origin; uv (0, 0) is the image's top left.
    quad_mesh_.topology = Mesh::Topology::TriangleStrip;
    // Strip order: top left, bottom left, top right, bottom right. The uvs below follow the same
    // order, with y growing upwards in the mesh and v growing downwards in the image.
    quad_mesh_.positions = {{-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
    quad_mesh_.uvs = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
}

Renderer::~Renderer() = default;

namespace {

// Attaches depth (and, multisampled, its own colour renderbuffer; otherwise
// the colour texture) to a new framebuffer of the target.
void make_target(GlFramebuffer& fbo, GlRenderbuffer& colour_rb, GlRenderbuffer& depth,
                 uint32_t colour_texture, uint32_t w, uint32_t h, uint32_t samples) {
    fbo = create_gl_framebuffer();
    depth = create_gl_renderbuffer();
    if (samples > 1) {
        // A multisampled target draws into its own renderbuffer and is resolved later, so
        // `colour_texture` is not used here and may be 0, as it is from `msaa_target`.
        colour_rb = create_gl_renderbuffer();
        glNamedRenderbufferStorageMultisample(colour_rb.get(), GLsizei(samples), GL_RGBA8, GLsizei(w), GLsizei(h));
        // The depth buffer has to match the colour buffer's sample count, or the framebuffer is
        // incomplete.
        glNamedRenderbufferStorageMultisample(depth.get(), GLsizei(samples), GL_DEPTH_COMPONENT32F, GLsizei(w),
                                              GLsizei(h));
        glNamedFramebufferRenderbuffer(fbo.get(), GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_rb.get());
    } else {
        glNamedRenderbufferStorage(depth.get(), GL_DEPTH_COMPONENT32F, GLsizei(w), GLsizei(h));
        glNamedFramebufferTexture(fbo.get(), GL_COLOR_ATTACHMENT0, colour_texture, 0);
    }
    glNamedFramebufferRenderbuffer(fbo.get(), GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.get());
    if (glCheckNamedFramebufferStatus(fbo.get(), GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::fprintf(stderr, "render: a %ux%u target with %u samples is incomplete\n", w, h, samples);
}

// Covers magnification and sampling without mip levels; the minifying filters that also choose
// between levels are picked in `sync_assets`.
GLenum gl_filter(ImageFilter f) { return f == ImageFilter::Nearest ? GL_NEAREST : GL_LINEAR; }

}  // namespace

// Runs at the start of each frame, before anything looks up a GPU copy. Copies whose asset is gone
// are dropped, then images and storage buffers whose version changed are uploaded again. Meshes
// are only dropped here, because `gpu_mesh` uploads them when they are drawn.
void Renderer::sync_assets(World& world) {
    const uint32_t max = limits_.max_texture_size;
    if (const Images* images = world.resource<Images>()) {
        std::erase_if(images_, [&](const auto& kv) { return !images->contains(ImageHandle{kv.first}); });
        for (const auto& [id, entry] : images->entries()) {
            GpuImage& g = images_[id];
            // An unchanged version skips the image, so an untouched asset costs one comparison a
            // frame.
            if (g.version == entry.version) continue;
            g.version = entry.version;
            const Image& img = entry.value;
            // GL takes no storage of zero size, and none past the limit found in the constructor.
            const uint32_t w = std::clamp(img.width, 1u, max), h = std::clamp(img.height, 1u, max);
            // A chain whose bytes do not add up, or of a clamped size, is shown as one level.
            const bool whole = img.width == w && img.height == h && img.pixels.size() == img.chain_bytes();
            // A 4 × 2 image of 3 levels is whole at 32 + 8 + 4 = 44 bytes; any other byte count
            // leaves it one level. A render target also has one, as only level 0 is attached to
            // its framebuffer.
            const uint32_t levels = whole && !img.render_target ? std::clamp(img.mip_levels, 1u, 16u) : 1u;
            // An array keeps its layers only within the GPU's limit; past it,
            // or as a render target, it is drawn as one blank layer.
            const uint32_t layers = img.render_target ? 0u : std::min(img.array_layers, limits_.max_array_layers);
            // False when the layer count had to change. The upload below depends on it, because
            // `pixels` is laid out for the image's own number of layers.
            const bool layers_whole = layers == img.array_layers;
            const GLenum format = img.format == ImageFormat::Rgba16Float ? GL_RGBA16F : GL_RGBA8;
            // Texture storage is immutable, so a new size, level count, format or layer count
            // needs a new texture. The target goes with it, since its framebuffer still attaches
            // the old one. With the same shape the texture stays and only its texels and sampling
            // are set again.
            if (g.texture &&
                (g.width != w || g.height != h || g.levels != levels || g.format != format || g.layers != layers)) {
                g.texture.reset();
                g.target = Target{};
            }
            if (!g.texture) {
                if (layers > 0) {
                    g.texture = create_gl_texture_2d_array();
                    glTextureStorage3D(g.texture.get(), GLsizei(levels), format, GLsizei(w), GLsizei(h),
                                       GLsizei(layers));
                } else {
                    g.texture = create_gl_texture_2d();
                    glTextureStorage2D(g.texture.get(), GLsizei(levels), format, GLsizei(w), GLsizei(h));
                }
                g.layers = layers;
                g.width = w;
                g.height = h;
                g.levels = levels;
                g.format = format;
            }
            const GLuint t = g.texture.get();
            if (img.sampler) {
                const Sampler& smp = *img.sampler;
                const bool mip = levels > 1;
                // GL folds the filter within a level and the one between levels into a single
                // enum. Linear within and Nearest between gives GL_LINEAR_MIPMAP_NEAREST when
                // there are several levels, and plain GL_LINEAR when there is one.
                const GLenum min = smp.min_filter == ImageFilter::Nearest
                                       ? (mip ? (smp.mip_filter == ImageFilter::Nearest ? GL_NEAREST_MIPMAP_NEAREST
                                                                                         : GL_NEAREST_MIPMAP_LINEAR)
                                              : GL_NEAREST)
                                       : (mip ? (smp.mip_filter == ImageFilter::Nearest ? GL_LINEAR_MIPMAP_NEAREST
                                                                                         : GL_LINEAR_MIPMAP_LINEAR)
                                              : GL_LINEAR);
                glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, GLint(min));
                glTextureParameteri(t, GL_TEXTURE_MAG_FILTER, gl_filter(smp.mag_filter));
                glTextureParameteri(t, GL_TEXTURE_WRAP_S, GLint(gl_address(smp.address_u)));
                glTextureParameteri(t, GL_TEXTURE_WRAP_T, GLint(gl_address(smp.address_v)));
                glTextureParameteri(t, GL_TEXTURE_WRAP_R, GLint(gl_address(smp.address_w)));
                glTextureParameterf(t, GL_TEXTURE_MIN_LOD, smp.lod_min);
                glTextureParameterf(t, GL_TEXTURE_MAX_LOD, smp.lod_max);
                // A request of 16 on a GPU that stops at 8 becomes 8, and a request of 0 becomes
                // 1, the lowest value GL takes.
                if (anisotropy_ > 1.0f)
                    glTextureParameterf(t, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                        std::clamp(float(smp.anisotropy_clamp), 1.0f, anisotropy_));
            } else {
                // Neither of these filters looks at mip levels, so only level 0 is sampled, even
                // when more were uploaded.
                glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, gl_filter(img.filter));
                glTextureParameteri(t, GL_TEXTURE_MAG_FILTER, gl_filter(img.filter));
                glTextureParameteri(t, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTextureParameteri(t, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            }
            if (whole && layers_whole && layers > 0 && !img.pixels.empty()) {
                // Rows follow one another without padding. The setting is context-wide state, so
                // it is made before the upload and not taken for granted.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                size_t at = 0;
                for (uint32_t k = 0; k < levels; ++k) {
                    const uint32_t lw = std::max(1u, w >> k), lh = std::max(1u, h >> k);
                    glTextureSubImage3D(t, GLint(k), 0, 0, 0, GLsizei(lw), GLsizei(lh), GLsizei(layers), GL_RGBA,
                                        GL_UNSIGNED_BYTE, img.pixels.data() + at);
                    // A level holds all its layers back to back, so one call uploads the level and
                    // the offset moves by its bytes times the layers: with 2 layers of 4 × 4,
                    // level 1 starts at byte 128.
                    at += size_t(lw) * lh * 4 * layers;
                }
            } else if (whole && layers == 0 && !img.pixels.empty()) {
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                // The offset cannot run past the end of `pixels`: `whole` has already established
                // that the level sizes add up to exactly its length.
                size_t at = 0;
                for (uint32_t k = 0; k < levels; ++k) {
                    const uint32_t lw = std::max(1u, w >> k), lh = std::max(1u, h >> k);
                    glTextureSubImage2D(t, GLint(k), 0, 0, GLsizei(lw), GLsizei(lh), GL_RGBA, GL_UNSIGNED_BYTE,
                                        img.pixels.data() + at);
                    at += size_t(lw) * lh * 4;
                }
            }
            // A new version of the same shape keeps its framebuffer; an image whose texture was
            // replaced above lost its target there and gets a new one.
            if (img.render_target && !g.target.fbo) {
                make_target(g.target.fbo, g.target.colour, g.target.depth, t, w, h, 1);
                g.target.width = w;
                g.target.height = h;
            }
        }
    }
    if (const Meshes* meshes = world.resource<Meshes>())
        std::erase_if(meshes_, [&](const auto& kv) { return !meshes->contains(Handle<Mesh>{kv.first}); });
    if (const StorageBuffers* buffers = world.resource<StorageBuffers>()) {
        std::erase_if(buffers_,
                      [&](const auto& kv) { return !buffers->contains(Handle<StorageBuffer>{kv.first}); });
        for (const auto& [id, entry] : buffers->entries()) {
            GpuBuffer& g = buffers_[id];
            if (g.version == entry.version) continue;
            g.version = entry.version;
            // Each version gets a new buffer object, so the size may change freely; `submit` looks
            // the buffer up again each time it binds a material.
            g.buffer = create_gl_buffer();
            const auto& bytes = entry.value.bytes;
            // A zero-sized buffer cannot be bound; keep at least one word.
            std::vector<uint8_t> data(bytes.begin(), bytes.end());
            if (data.size() < 4) data.resize(4, 0);
            glNamedBufferData(g.buffer.get(), GLsizeiptr(data.size()), data.data(), GL_DYNAMIC_DRAW);
        }
    }
}

namespace {

}  // namespace

// Builds a vertex array with one buffer per attribute, where the buffer binding has the same index
// as the attribute: 0 positions, 1 uvs, 2 colours, then the mesh's own attributes at the locations
// they name. `buffers[3]` holds the indices. New objects replace what `g` held, so a first upload
// and a new version take the same path.
void Renderer::upload_mesh(const Mesh& mesh, GpuMesh& g) {
    g.vao = create_gl_vertex_array();
    for (auto& b : g.buffers) b = create_gl_buffer();
    const GLuint vao = g.vao.get();
    // The stride is `comps` floats, 12 bytes for a position, so this relies on Vec2, Vec3 and Vec4
    // having no padding.
    auto attribute = [&](GLuint index, const void* data, size_t bytes, GLint comps) {
        const GLuint buffer = g.buffers[index].get();
        glNamedBufferData(buffer, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
        glVertexArrayVertexBuffer(vao, index, buffer, 0, GLsizei(comps * sizeof(float)));
        glVertexArrayAttribFormat(vao, index, comps, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, index, index);
        glEnableVertexArrayAttrib(vao, index);
    };
    attribute(0, mesh.positions.data(), mesh.positions.size() * sizeof(Vec3), 3);
    // Uvs and colours count only when there is one per position, since a shorter array would be
    // read past its end. An attribute left out stays disabled, and a shader that reads it gets the
    // context's constant value.
    if (mesh.uvs.size() == mesh.positions.size() && !mesh.uvs.empty())
        attribute(1, mesh.uvs.data(), mesh.uvs.size() * sizeof(Vec2), 2);
    if (mesh.colours.size() == mesh.positions.size() && !mesh.colours.empty())
        attribute(2, mesh.colours.data(), mesh.colours.size() * sizeof(Vec4), 4);
    g.attributes.clear();
    const size_t vertices = mesh.positions.size();
    for (const VertexAttribute& a : mesh.attributes) {
        // The built-in attributes win over a custom one at the same location, though 1 and 2 are
        // free when the mesh has no uvs or no colours. GL guarantees only the locations 0 to 15.
        const bool taken = a.location == 0 || (a.location == 1 && !mesh.uvs.empty()) ||
                           (a.location == 2 && !mesh.colours.empty()) || a.location >= 16;
        // 4 vertices of 3 components need exactly 12 words. A mismatch drops this attribute alone;
        // the rest of the mesh is still uploaded.
        if (a.components < 1 || a.components > 4 || a.words.size() != vertices * a.components || taken) continue;
        GlBuffer& buffer = g.attributes.emplace_back(create_gl_buffer());
        const GLuint index = a.location;
        glNamedBufferData(buffer.get(), GLsizeiptr(a.words.size() * 4), a.words.data(), GL_STATIC_DRAW);
        glVertexArrayVertexBuffer(vao, index, buffer.get(), 0, GLsizei(a.components * 4));
        if (a.format == VertexFormat::U32) glVertexArrayAttribIFormat(vao, index, a.components, GL_UNSIGNED_INT, 0);
        else glVertexArrayAttribFormat(vao, index, a.components, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, index, index);
        glEnableVertexArrayAttrib(vao, index);
    }
    g.indexed = !mesh.indices.empty();
    if (g.indexed) {
        glNamedBufferData(g.buffers[3].get(), GLsizeiptr(mesh.indices.size() * 4), mesh.indices.data(),
                          GL_STATIC_DRAW);
        glVertexArrayElementBuffer(vao, g.buffers[3].get());
    }
    // The number of indices, or of vertices when there are none. A mesh with neither gives 0,
    // which `submit` skips.
    g.count = int32_t(g.indexed ? mesh.indices.size() : mesh.positions.size());
    g.mode = mesh.topology == Mesh::Topology::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
}

namespace {

// Returns an empty shader on failure, with the driver's message in `log`; on success `log` is left
// alone.
GlShader compile_stage(GLenum stage, const std::string& source, std::string& log) {
    GlShader s(glCreateShader(stage));
    const char* text = source.c_str();
    glShaderSource(s.get(), 1, &text, nullptr);
    glCompileShader(s.get());
    GLint ok = 0;
    glGetShaderiv(s.get(), GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s.get(), GL_INFO_LOG_LENGTH, &len);
        // The reported length includes the terminating zero. One byte is kept even when the driver
        // reports none, and the assignment through c_str() below cuts the text at the terminator.
        std::string msg(size_t(std::max(len, 1)), '\0');
        glGetShaderInfoLog(s.get(), len, nullptr, msg.data());
        log = msg.c_str();
        return GlShader{};
    }
    return s;
}

}  // namespace

// Takes both stages through the same steps: read, expand includes, specialise by the defines,
// compile; then links them. `names[0]` is the vertex shader and `names[1]` the fragment shader, so
// the name "sky" in folder "a" is read from a/shaders/sky.vert.glsl. The first step that fails
// calls `fail` with its reason and ends in an empty program.
GlProgram Renderer::link_shader_pair(const std::string& folder, const std::array<std::string, 2>& names,
                                     const std::vector<std::string>& defines,
                                     const std::function<void(const std::string&)>& fail) {
    GlShader stages[2];
    const std::pair<GLenum, const char*> kinds[2] = {{GL_VERTEX_SHADER, "vert"}, {GL_FRAGMENT_SHADER, "frag"}};
    for (int i = 0; i < 2; ++i) {
        const std::string path = fmt::format("{}/shaders/{}.{}.glsl", folder, names[size_t(i)], kinds[i].second);
        auto text = read_text(path);
        if (!text) {
            fail("cannot read " + path);
            return GlProgram{};
        }
        // Includes are expanded before the source is specialised, so the defines reach the
        // included snippets too.
        auto read_snippet = [&](const std::string& name) { return read_text(fmt::format("{}/shaders/{}", folder, name)); };
        auto expanded = expand_shader_includes(*text, read_snippet);
        if (!expanded) {
            fail(path + ": " + expanded.error().alternate());
            return GlProgram{};
        }
        auto source = specialise_shader(*expanded, defines);
        if (!source) {
            fail(path + ": " + source.error().alternate());
            return GlProgram{};
        }
        std::string log;
        stages[i] = compile_stage(kinds[i].first, source.value(), log);
        if (!stages[i]) {
            fail(path + ": " + log);
            return GlProgram{};
        }
    }
    GlProgram prog(glCreateProgram());
    glAttachShader(prog.get(), stages[0].get());
    glAttachShader(prog.get(), stages[1].get());
    glLinkProgram(prog.get());
    GLint ok = 0;
    glGetProgramiv(prog.get(), GL_LINK_STATUS, &ok);
    if (ok) return prog;
    char msg[2048] = {0};
    glGetProgramInfoLog(prog.get(), sizeof msg, nullptr, msg);
    fail(std::string("linking: ") + msg);
    return GlProgram{};
}

// A first cache in front of `program_for_key`, indexed by pipeline, so a known pipeline needs no
// key comparison. Pipelines with equal keys share one program. The stored pointers rely on the
// entries of `programs_` keeping their addresses while others are added.
const Renderer::Program& Renderer::program(const std::string& folder, uint32_t pipeline) {
    if (pipeline < pipeline_programs_.size() && pipeline_programs_[pipeline]) return *pipeline_programs_[pipeline];
    const Program& p = program_for_key(folder, caches_.pipeline(pipeline).program);
    // Grown on demand; the slots in between are null, meaning not looked up yet.
    if (pipeline >= pipeline_programs_.size()) pipeline_programs_.resize(pipeline + 1, nullptr);
    pipeline_programs_[pipeline] = &p;
    return p;
}

// The entry is made before the build and stays when the build fails, so a shader that does not
// compile is reported once instead of being tried again every frame. Callers have to test `id`.
const Renderer::Program& Renderer::program_for_key(const std::string& folder, const PipelineKey& key) {
    auto [it, added] = programs_.try_emplace(key);
    Program& p = it->second;
    if (!added) return p;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "render: shader %s [%s]: %s\n", key.shader.c_str(), joined(key.defines).c_str(),
                     why.c_str());
    };
    GlProgram prog = link_shader_pair(folder, {key.shader, key.shader}, key.defines, fail);
    if (prog) {
        // How a program takes its per-draw data is read from the linked result. A storage block
        // called Instances means transforms come from a buffer, and tags then from the
        // InstanceTags block. Without it, the tag is a uniform, used only when it sits at the
        // location `submit` writes to.
        p.instanced = glGetProgramResourceIndex(prog.get(), GL_SHADER_STORAGE_BLOCK, "Instances") != GL_INVALID_INDEX;
        p.tags = p.instanced
                     ? glGetProgramResourceIndex(prog.get(), GL_SHADER_STORAGE_BLOCK, "InstanceTags") != GL_INVALID_INDEX
                     : glGetUniformLocation(prog.get(), "mesh_tag") == kMeshTagLocation;
        // Instanced programs are given no uv rectangle, so only the uniform path looks for one.
        p.uv_rect = !p.instanced && glGetUniformLocation(prog.get(), "uv_rect") == kUvRectLocation;
        p.id = std::move(prog);
    }
    return p;
}

// Null when `sync_assets` has made no copy under this handle; callers must check.
Renderer::GpuImage* Renderer::gpu_image(ImageHandle h) {
    auto it = images_.find(h.id);
    return it == images_.end() ? nullptr : &it->second;
}

// Id 0 means the built-in unit quad, uploaded on first use. Another id is looked up among the
// world's meshes and uploaded when its version in the caches differs from the uploaded one, so
// only meshes that are drawn cost an upload. Null when the mesh is not in the world.
Renderer::GpuMesh* Renderer::gpu_mesh(const Meshes* meshes, uint32_t mesh) {
    if (mesh == 0) {
        if (!quad_.vao) upload_mesh(quad_mesh_, quad_);
        return &quad_;
    }
    const Mesh* m = meshes ? meshes->get(Handle<Mesh>{mesh}) : nullptr;
    if (!m) return nullptr;
    GpuMesh& g = meshes_[mesh];
    if (const uint64_t v = caches_.mesh_version(Handle<Mesh>{mesh}); g.version != v) {
        upload_mesh(*m, g);
        g.version = v;
    }
    return &g;
}

// Keeps one multisampled target for each kind, image and sample count, so cameras that agree on
// all three share its colour and depth. The window uses image id 0 in the key, and the kind keeps
// it apart from images.
Renderer::Target* Renderer::msaa_target(const RenderTarget& t, uint32_t samples, uint32_t w, uint32_t h) {
    Target& m = msaa_[{uint8_t(t.kind), t.is_window() ? 0u : t.image.id, samples}];
    if (m.fbo && (m.width != w || m.height != h)) m = Target{};
    if (!m.fbo) {
        // No colour texture is passed, so `samples` must be above 1 for the framebuffer to have a
        // colour attachment.
        make_target(m.fbo, m.colour, m.depth, 0, w, h, samples);
        m.width = w;
        m.height = h;
        m.samples = samples;
    }
    return &m;
}

// Draws the entries in their given order, merging neighbours with the same pipeline, material and
// mesh into runs. The caller binds the framebuffer, the viewport and the view block beforehand.
// Returns how many items could not be drawn for want of a program or a mesh, and puts the first
// such reason in `why` when it is given.
size_t Renderer::submit(const Meshes* meshes, const std::string& folder, std::span<const DrawList::Entry> entries,
                        std::string* why) {
    size_t failed = 0;
    // At least doubles, so a slowly growing scene seldom reallocates: from 100, a call with 120
    // entries makes room for 200 and one with 500 for 500. A transform takes 64 bytes and a tag 4.
    if (entries.size() > instance_capacity_) {
        instance_capacity_ = std::max(entries.size(), instance_capacity_ * 2);
        glNamedBufferData(instances_.get(), GLsizeiptr(instance_capacity_ * 64), nullptr, GL_STREAM_DRAW);
        glNamedBufferData(instance_tags_.get(), GLsizeiptr(instance_capacity_ * 4), nullptr, GL_STREAM_DRAW);
    }
    std::vector<float> transforms;
    std::vector<uint32_t> tags;
    // Runs of one call lie one after another in the instance buffers. The next call starts at 0
    // again; GL keeps the new writes in order behind the draws already issued.
    uint32_t next_instance = 0;
    // Tracked within one call only, because the code between two calls changes the same GL state.
    uint32_t bound_pipeline = kNone, bound_material = kNone;
    const GpuMesh* bound_mesh = nullptr;
    for (size_t i = 0; i < entries.size();) {
        const DrawItem& first = items_[entries[i].item];
        // Only neighbours are merged, since moving an item would change what blends over what.
        // Pipelines A, A, B, A give three runs.
        size_t end = i + 1;
        while (end < entries.size()) {
            const DrawItem& it = items_[entries[end].item];
            if (it.pipeline != first.pipeline || it.material != first.material || it.mesh != first.mesh) break;
            ++end;
        }
        const Program& p = program(folder, first.pipeline);
        const GpuMesh* gpu = gpu_mesh(meshes, first.mesh);
        // An empty mesh is passed over without counting as a failure, while a missing program or
        // mesh counts every item of the run.
        if (!p.id || !gpu || gpu->count == 0) {
            if (!p.id || !gpu) {
                if (failed == 0 && why)
                    *why = !p.id ? fmt::format("pipeline {}: its program did not build", first.pipeline)
                                 : fmt::format("mesh {}: not there", first.mesh);
                failed += end - i;
            }
            i = end;
            continue;
        }
        if (first.pipeline != bound_pipeline) {
            bound_pipeline = first.pipeline;
            const PipelineDesc& d = caches_.pipeline(first.pipeline);
            glUseProgram(p.id.get());
            // A pipeline's own blend state takes the place of its blend mode altogether, equations
            // included.
            if (d.target_blend) {
                const BlendState& b = *d.target_blend;
                glEnable(GL_BLEND);
                glBlendFuncSeparate(gl_factor(b.colour.src), gl_factor(b.colour.dst), gl_factor(b.alpha.src),
                                    gl_factor(b.alpha.dst));
                glBlendEquationSeparate(gl_op(b.colour.op), gl_op(b.alpha.op));
            } else {
                // An earlier pipeline may have left another equation set, and the modes below are
                // all meant as sums.
                glBlendEquation(GL_FUNC_ADD);
                switch (d.blend) {
                    case BlendMode::Opaque: glDisable(GL_BLEND); break;
                    // Alpha is accumulated as coverage and not scaled by itself: 0.5 drawn over
                    // 0.5 leaves 0.5 + 0.5 × 0.5 = 0.75.
                    case BlendMode::Alpha:
                        glEnable(GL_BLEND);
                        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                        break;
                    // Adds the colour scaled by its alpha and leaves the target's alpha as it was.
                    case BlendMode::Additive:
                        glEnable(GL_BLEND);
                        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                        break;
                }
            }
            if (d.depth_test) {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(gl_compare(d.depth_compare));
            } else {
                // With the test off GL writes no depth either, whatever the mask below says.
                glDisable(GL_DEPTH_TEST);
            }
            glDepthMask(d.depth_write ? GL_TRUE : GL_FALSE);
            if (d.double_sided) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
        }
        if (first.material != bound_material) {
            bound_material = first.material;
            const MaterialBinding& b = caches_.binding(first.material);
            for (const auto& [unit, image] : b.textures) {
                const GpuImage* g = gpu_image(image);
                glBindTextureUnit(unit, g && g->texture ? g->texture.get() : fallback_texture_.get());
            }
            for (const auto& [binding, buffer] : b.storage_buffers) {
                auto it = buffers_.find(buffer.id);
                if (it != buffers_.end()) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, it->second.buffer.get());
            }
            if (!b.uniform_blocks.empty()) {
                if (first.material >= uniforms_.size()) uniforms_.resize(first.material + 1);
                GpuUniforms& u = uniforms_[first.material];
                // Uniform buffers are kept per material index and filled again only when the
                // binding's version or number of blocks changes. A fresh slot has no blocks, so
                // the second test catches it even if the versions happen to agree.
                if (u.version != b.version || u.blocks.size() != b.uniform_blocks.size()) {
                    u.version = b.version;
                    u.blocks.clear();
                    for (const auto& [binding, bytes] : b.uniform_blocks) {
                        GlBuffer buffer = create_gl_buffer();
                        std::vector<uint8_t> data(bytes);
                        // Padded to one vec4, so that an empty block still has storage to bind.
                        if (data.size() < 16) data.resize(16, 0);
                        glNamedBufferData(buffer.get(), GLsizeiptr(data.size()), data.data(), GL_DYNAMIC_DRAW);
                        u.blocks.emplace_back(binding, std::move(buffer));
                    }
                }
                // Binding 0 belongs to the view block, so a material's block with that number is
                // not bound.
                for (const auto& [binding, buffer] : u.blocks)
                    if (binding != 0) glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer.get());
            }
        }
        if (gpu != bound_mesh) {
            bound_mesh = gpu;
            glBindVertexArray(gpu->vao.get());
        }
        auto draw = [&](GLsizei instances) {
            if (gpu->indexed)
                glDrawElementsInstanced(gpu->mode, gpu->count, GL_UNSIGNED_INT, nullptr, instances);
            else
                glDrawArraysInstanced(gpu->mode, 0, gpu->count, instances);
            ++draw_calls_;
        };
        if (p.instanced) {
            // The vector holds this run alone, while its place in the GPU buffer comes after the
            // earlier runs; the capacity check at the top has already made room for all entries.
            transforms.resize((end - i) * 16);
            for (size_t k = i; k < end; ++k) store(&transforms[(k - i) * 16], items_[entries[k].item].world_from_local);
            glNamedBufferSubData(instances_.get(), GLintptr(next_instance) * 64, GLsizeiptr(transforms.size() * 4),
                                 transforms.data());
            // Bound per run: a material may have bound its own buffer there.
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kInstanceBinding, instances_.get());
            if (p.tags) {
                tags.resize(end - i);
                for (size_t k = i; k < end; ++k) tags[k - i] = items_[entries[k].item].tag;
                glNamedBufferSubData(instance_tags_.get(), GLintptr(next_instance) * 4, GLsizeiptr(tags.size() * 4),
                                     tags.data());
                glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kInstanceTagBinding, instance_tags_.get());
            }
            // The instance number restarts at 0 in every draw, so the program is told where its
            // run begins: after a run of 3 items the next one reads from index 3.
            glProgramUniform1ui(p.id.get(), kFirstInstanceLocation, next_instance);
            next_instance += uint32_t(end - i);
            draw(GLsizei(end - i));
        } else {
            // Without the storage block each item is a draw of its own. Uniform values stay in the
            // program, so every item has to set them anew.
            for (size_t k = i; k < end; ++k) {
                float m[16];
                store(m, items_[entries[k].item].world_from_local);
                glProgramUniformMatrix4fv(p.id.get(), 0, 1, GL_FALSE, m);
                if (p.tags) glProgramUniform1ui(p.id.get(), kMeshTagLocation, items_[entries[k].item].tag);
                if (p.uv_rect) glProgramUniform4fv(p.id.get(), kUvRectLocation, 1, items_[entries[k].item].uv_rect.data());
                draw(1);
            }
        }
        // Runs skipped above never get here, so the statistics count drawn items only.
        drawn_items_ += end - i;
        i = end;
    }
    return failed;
}

// Draws one camera: chooses the target, clears it, fills the view block, then draws the world, the
// display effects, the sprites and the interface. Items meant for before the shadows or for the
// effects leave the list first and return once drawn. A multisampled picture is resolved at the
// end, or, when the camera has passes, before those passes and everything that follows them.
void Renderer::draw_camera(World& world, Entity e, const std::string& folder, uint64_t& views) {
    const Camera& cam = *world.get<Camera>(e);
    Target* target = nullptr;
    float scale = cam.target.scale_factor;
    if (cam.target.is_window()) {
        target = &window_;
        if (const PrimaryWindow* w = world.resource<PrimaryWindow>()) scale = w->effective_scale_factor();
    } else {
        GpuImage* g = gpu_image(cam.target.image);
        // A camera whose image is gone or has no framebuffer draws nothing and is not counted in
        // `views`.
        if (!g || !g->target.fbo) return;
        target = &g->target;
    }
    // Written as a negation so that NaN becomes 1 too; the scale is a divisor further down.
    if (!(scale > 0)) scale = 1;
    const uint32_t tw = target->width, th = target->height;
    uint32_t vx = 0, vy = 0, vw = tw, vh = th;
    float min_depth = 0, max_depth = 1;
    if (cam.viewport) {
        // Cut to the target, but never below one pixel. On a target 800 wide, x 700 with width 300
        // becomes width 100, and x 900 becomes 799 with width 1.
        vx = std::min(cam.viewport->x, tw - 1);
        vy = std::min(cam.viewport->y, th - 1);
        vw = std::clamp(cam.viewport->width, 1u, tw - vx);
        vh = std::clamp(cam.viewport->height, 1u, th - vy);
        min_depth = cam.viewport->min_depth;
        max_depth = cam.viewport->max_depth;
    }
    const GpuImage* image_target = cam.target.is_window() ? nullptr : gpu_image(cam.target.image);
    const bool float_target = image_target != nullptr && image_target->format == GL_RGBA16F;
    // The insertion succeeds only the first time, so each camera is reported once and not every
    // frame.
    if (world.has<Hdr>(e) && !float_target && hdr_said_.insert(e.bits()).second)
        std::fprintf(stderr, "render: camera %s is HDR but its target has 8-bit channels; drawn in 8 bits\n",
                     to_string(e).c_str());
    uint32_t samples = 1;
    // A count the GPU does not offer falls back to 1. Float targets stay single-sampled because
    // `make_target` gives multisampled ones an 8-bit colour buffer.
    if (const Msaa* msaa = world.get<Msaa>(e); msaa && !float_target) {
        const auto& ok = limits_.msaa_sample_counts;
        if (std::find(ok.begin(), ok.end(), msaa->samples) != ok.end()) samples = msaa->samples;
    }
    Target* draw = samples > 1 ? msaa_target(cam.target, samples, tw, th) : target;
    ++views;

    const GLuint fbo = draw->fbo.get();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(GLint(vx), GLint(vy), GLsizei(vw), GLsizei(vh));
    glDepthRangef(min_depth, max_depth);
    // The viewport does not limit clears but the scissor does, so a camera with a small viewport
    // leaves the rest of the target alone.
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(vx), GLint(vy), GLsizei(vw), GLsizei(vh));
    // Clears obey the depth mask as well, and the last pipeline drawn may have switched it off.
    glDepthMask(GL_TRUE);
    if (cam.clear.mode != ClearColorConfig::Mode::None) {
        ClearColor c = cam.clear.colour;
        if (cam.clear.mode == ClearColorConfig::Mode::Default) {
            const ClearColor* d = world.resource<ClearColor>();
            c = d ? *d : ClearColor{};
        }
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        glClearNamedFramebufferfv(fbo, GL_COLOR, 0, rgba);
    }
    // Cleared to 0, so anything in front of the empty background passes a Greater comparison. A
    // camera that does not clear draws against the depth already in its target.
    if (cam.depth == DepthLoad::Clear) {
        const float zero = 0.0f;
        glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &zero);
    }

    // Projection and view.
    const float lw = float(vw) / scale, lh = float(vh) / scale;
    // Stays the identity for a camera with neither a Projection nor a Camera2d.
    Mat4 clip_from_view = Mat4::identity();
    if (Projection* p = world.get_mut<Projection>(e)) {
        // Updated before it is read, so a change of window or viewport size shows in this very
        // frame.
        p->get().update(lw, lh);
        const SubCameraView* sub = world.get<SubCameraView>(e);
        clip_from_view = sub ? p->get().clip_from_view_for_sub_view(sub->full_size, sub->offset, sub->size)
                             : p->get().clip_from_view();
    } else if (world.has<Camera2d>(e)) {
        OrthographicProjection o;
        o.update(lw, lh);
        clip_from_view = o.clip_from_view();
    }
    // The view matrix is the inverse of the camera's own transform; a camera without one looks
    // from the origin.
    const Transform* t = world.get<Transform>(e);
    const Mat4 world_from_view = t ? t->matrix() : Mat4::identity();
    ViewSetup view;
    view.view_from_world = world_from_view.inverse();
    const Mat4 clip_from_world = clip_from_view * view.view_from_world;
    ViewBlock block{};
    store(block.clip_from_world, clip_from_world);
    store(block.clip_from_view, clip_from_view);
    store(block.view_from_world, view.view_from_world);
    store(block.world_from_view, world_from_view);
    block.viewport[0] = float(vx);
    block.viewport[1] = float(vy);
    block.viewport[2] = float(vw);
    block.viewport[3] = float(vh);
    // The buffer is shared by all cameras, so this has to come before the camera's first draw.
    glNamedBufferSubData(view_ubo_.get(), 0, sizeof block, &block);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, view_ubo_.get());

    const RenderLayers* layers = world.get<RenderLayers>(e);
    view.layers = layers ? *layers : RenderLayers{};
    // Built anew for each camera; the phase and slot positions asked for below belong to this
    // build.
    list_.build(items_, view);
    const Meshes* meshes = world.resource<Meshes>();
    const bool camera3d = world.has<Camera3d>(e);
    // The tagged world draws come first in the transparent phase; their
    // leading run is drawn before the shadows.
    stash_pre_shadow(camera3d ? world.resource<PreShadowPass>() : nullptr);
    // The display-space effects are taken out of the main pass and blended
    // after it, over its depth, before the picture is resolved.
    const DisplayEffectPass* effects = camera3d ? world.resource<DisplayEffectPass>() : nullptr;
    // Emptied for every camera, because what is drawn and put back below must be this camera's own
    // items.
    effect_stash_.clear();
    if (effects) effect_stats_.items_taken += list_.take_transparent(PassSlot::Main, items_, effects->entities, effect_stash_);
    // Null unless the camera is 3D and carries a ShadowVolumeView. A pass without vertices counts
    // as no volumes, and the main pass then needs no split on its account.
    const ShadowVolumePass* shadows = camera3d && world.has<ShadowVolumeView>(e) ? world.resource<ShadowVolumePass>()
                                                                                  : nullptr;
    const bool volumes = shadows && shadows->vertices && !shadows->vertices->empty();
    if (volumes || !pre_shadow_stash_.empty()) {
        // Opaque and alpha-mask items, the draws before the shadows, the
        // shadows over them, then the transparent items.
        const size_t transparent = list_.phase_begin(PassSlot::Main, Phase::Transparent);
        submit(meshes, folder, list_.entries().first(transparent));
        if (!pre_shadow_stash_.empty()) draw_pre_shadow(meshes, folder);
        if (volumes) {
            // The image is there: a camera whose image has no GPU copy returned at the top.
            const uint32_t frame_texture =
                cam.target.is_window() ? window_colour_.get() : gpu_image(cam.target.image)->texture.get();
            const ViewFrame frame{target, draw, frame_texture, vx, vy, vw, vh, samples, e.bits()};
            if (draw_shadow_volumes(frame, *shadows, folder)) ++shadow_stats_.views_drawn;
            else ++shadow_stats_.views_skipped;
        }
        submit(meshes, folder, list_.entries().subspan(transparent, list_.slot_end(PassSlot::Main) - transparent));
        // Only after the transparent items are drawn, since these items would otherwise be drawn a
        // second time with them.
        if (!pre_shadow_stash_.empty()) list_.put_back(pre_shadow_stash_, items_);
    } else {
        submit(meshes, folder, list_.entries().first(list_.slot_end(PassSlot::Main)));
    }
    if (!effect_stash_.empty()) {
        const uint32_t frame_texture = cam.target.is_window() ? window_colour_.get() : gpu_image(cam.target.image)->texture.get();
        const ViewFrame frame{target, draw, frame_texture, vx, vy, vw, vh, samples, e.bits()};
        if (compose_display_effects(frame, meshes, folder, effects->blit_shader)) ++effect_stats_.views_composed;
        else ++effect_stats_.views_skipped;
        // The list is whole again before the start of the sprites is asked for below.
        list_.put_back(effect_stash_, items_);
    }
    // With passes before the user-interface layer, the sprites wait for them.
    const auto runs = pass_runs_.find(e.bits());
    const bool passes = runs != pass_runs_.end();
    const auto entries = list_.entries();
    const size_t ui = list_.slot_end(PassSlot::Main);
    if (!passes) {
        // Without passes the sprites and the interface go to the same framebuffer as the world, so
        // they are multisampled whenever it is.
        submit(meshes, folder, entries.subspan(ui));
        draw_ui(world, e, meshes, folder, {lw, lh}, block, fbo, {vx, vy, vw, vh});
    }

    // Resolves the samples into the real target, within the viewport only. Source and destination
    // rectangles are equal, because GL does not scale a multisampled blit. Depth is not copied.
    if (draw != target)
        glBlitNamedFramebuffer(fbo, target->fbo.get(), GLint(vx), GLint(vy), GLint(vx + vw), GLint(vy + vh),
                               GLint(vx), GLint(vy), GLint(vx + vw), GLint(vy + vh), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (passes) {
        const GpuImage* image = cam.target.is_window() ? nullptr : gpu_image(cam.target.image);
        const uint32_t own = image ? image->texture.get() : window_colour_.get();
        const std::array<uint32_t, 4> rect{vx, vy, vw, vh};
        run_passes(e, PassPlace::BeforeUi, cam.target, *target, own, folder, rect);
        if (ui < entries.size()) {
            // The sprites go over the resolved picture, single-sampled.
            glBindFramebuffer(GL_FRAMEBUFFER, target->fbo.get());
            // Viewport, scissor and the view block are set again because the passes may have left
            // others behind.
            glViewport(GLint(vx), GLint(vy), GLsizei(vw), GLsizei(vh));
            glEnable(GL_SCISSOR_TEST);
            glScissor(GLint(vx), GLint(vy), GLsizei(vw), GLsizei(vh));
            glBindBufferBase(GL_UNIFORM_BUFFER, 0, view_ubo_.get());
            submit(meshes, folder, entries.subspan(ui));
        }
        draw_ui(world, e, meshes, folder, {lw, lh}, block, target->fbo.get(), rect);
        run_passes(e, PassPlace::AfterUi, cam.target, *target, own, folder, rect);
    }
    // Off again, or the next clear or blit would be cut to this camera's viewport.
    glDisable(GL_SCISSOR_TEST);
}

// Draws the interface through `submit` like everything else. Since entries name items by index,
// the nodes are appended to `items_` for the duration of the call. The view block gets the
// interface's projection and is given the camera's values back at the end, for whatever draws
// next. Without nodes nothing is touched.
void Renderer::draw_ui(World& world, Entity camera, const Meshes* meshes, const std::string& folder, Vec2 view,
                       const ViewBlock& camera_block, uint32_t fbo, const std::array<uint32_t, 4>& rect) {
    const std::vector<UiDraw> draws = ui_draws_for_camera(world, camera, view);
    if (draws.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(GLint(rect[0]), GLint(rect[1]), GLsizei(rect[2]), GLsizei(rect[3]));
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(rect[0]), GLint(rect[1]), GLsizei(rect[2]), GLsizei(rect[3]));
    // A copy, so the viewport stays the camera's. Only the matrices are replaced, and with an
    // identity view both clip matrices are the same.
    ViewBlock block = camera_block;
    const Mat4 clip = ui_clip_from_world(view);
    store(block.clip_from_world, clip);
    store(block.clip_from_view, clip);
    store(block.view_from_world, Mat4::identity());
    store(block.world_from_view, Mat4::identity());
    glNamedBufferSubData(view_ubo_.get(), 0, sizeof block, &block);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, view_ubo_.get());
    // The nodes go after the list's items, drawn in stacking order, and are
    // dropped again once drawn.
    const size_t base = items_.size();
    std::vector<DrawList::Entry> entries;
    for (const UiDraw& d : draws) {
        // A material takes precedence over an image, and an image alone is drawn as a sprite. A
        // node with neither, or whose material has no quad draw, is left out.
        const auto drawn = d.material ? caches_.quad_draw(d.material)
                                      : (d.image ? std::optional(caches_.sprite(d.image)) : std::nullopt);
        if (!drawn) continue;
        DrawItem item;
        item.world_from_local = ui_rect_transform(d.rect);
        item.entity = d.node;
        // The built-in unit quad of `gpu_mesh`, placed by the transform above.
        item.mesh = 0;
        item.pipeline = drawn->pipeline;
        item.material = drawn->material;
        item.phase = drawn->phase;
        item.uv_rect = d.uv;
        // `submit` reads only the item index and keeps the order of the vector, so the stacking
        // order is simply the order of these pushes.
        entries.push_back({0, d.node.index, uint32_t(items_.size())});
        items_.push_back(item);
    }
    submit(meshes, folder, entries);
    items_.resize(base);
    glNamedBufferSubData(view_ubo_.get(), 0, sizeof camera_block, &camera_block);
}

// Reads level 0 of the window's colour texture or of an image. Fails when the source has no
// texture, for instance after its image was removed.
Res<Picture> Renderer::read_back(const RenderTarget& source) {
    uint32_t texture = 0, w = 0, h = 0;
    if (source.is_window()) {
        texture = window_colour_.get();
        w = window_.width;
        h = window_.height;
    } else if (const GpuImage* g = gpu_image(source.image)) {
        texture = g->texture.get();
        w = g->width;
        h = g->height;
    }
    if (!texture) return Err{Error(fmt::format("the image {} to capture does not exist", source.image.id))};
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The GPU's row 0 is already the top row, so nothing has to be flipped. GL converts float
    // texels to bytes and clamps them on the way: 1.5 reads as 255.
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(p.rgba.size()), p.rgba.data());
    return p;
}

// Only the first window camera in draw order decides, since later ones draw over what it left.
// Without any window camera the answer is false, and the caller clears.
bool Renderer::first_window_camera_clears_all(World& world, const std::vector<std::pair<int32_t, Entity>>& cameras) {
    for (const auto& [order, e] : cameras) {
        const Camera& cam = *world.get<Camera>(e);
        if (!cam.target.is_window()) continue;
        // Single-sampled, it clears the window itself, all of it, before
        // anything reads or draws there.
        const Msaa* msaa = world.get<Msaa>(e);
        // A multisampled camera clears its own target and not the window. The test looks at the
        // requested sample count, even one the GPU does not offer; at worst the window is cleared
        // once more than needed.
        return cam.clear.mode != ClearColorConfig::Mode::None && !cam.viewport && (!msaa || msaa->samples <= 1);
    }
    return false;
}

// Draws one frame, with `dw` × `dh` as the size of the window's offscreen target. Assets come
// first, because cameras look up their GPU copies. Captures come after the last camera and the
// frame copies, so they see the finished pictures, and the statistics and the Render schedule come
// last.
void Renderer::render(World& world, uint32_t dw, uint32_t dh) {
    sync_assets(world);
    const std::string folder = world.resource<AssetFolder>() ? world.resource<AssetFolder>()->path
                                                             : std::string(QZ_SOURCE_DIR) + "/assets";
    // A size of 0 becomes 1, since GL storage cannot be empty.
    dw = std::clamp(dw, 1u, limits_.max_texture_size);
    dh = std::clamp(dh, 1u, limits_.max_texture_size);
    // Texture storage cannot be resized, so a new size means a new texture, framebuffer and depth
    // buffer. The window's multisampled targets follow in `msaa_target`, which compares sizes
    // itself.
    if (window_.width != dw || window_.height != dh) {
        window_ = Target{};
        window_colour_ = create_gl_texture_2d();
        glTextureStorage2D(window_colour_.get(), 1, GL_RGBA8, GLsizei(dw), GLsizei(dh));
        make_target(window_.fbo, window_.colour, window_.depth, window_colour_.get(), dw, dh, 1);
        window_.width = dw;
        window_.height = dh;
    }
    std::vector<std::pair<int32_t, Entity>> cameras;
    world.each<const Camera>([&](Entity e, const Camera& cam) {
        if (cam.active) cameras.push_back({cam.order, e});
    });
    // Equal orders fall back to the entity, so the sequence does not depend on how the world
    // stores its cameras.
    std::stable_sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    // Whatever no camera covers shows the clear colour; a first window camera
    // that clears all of the window itself leaves nothing of this clear.
    if (!first_window_camera_clears_all(world, cameras)) {
        const ClearColor* cc = world.resource<ClearColor>();
        const ClearColor c = cc ? *cc : ClearColor{};
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        glClearNamedFramebufferfv(window_.fbo.get(), GL_COLOR, 0, rgba);
    }
    // These describe a single frame and are added to by each camera, so they start from zero here.
    draw_calls_ = drawn_items_ = 0;
    effect_stats_ = {};
    shadow_stats_ = {};
    pre_shadow_stats_ = {};
    // Extracted once and shared by all cameras, which is why `draw_ui` trims the vector back to
    // its old length.
    extract_draws(world, caches_, items_);
    uint64_t views = 0;
    prepare_passes(world, cameras);
    for (const auto& [order, e] : cameras) draw_camera(world, e, folder, views);
    // Display targets unused for a while are let go.
    std::erase_if(display_targets_, [&](const auto& kv) { return kv.second.frame + kDisplayTargetFrames <= frames_ + 1; });
    // `frames_` is raised further down, so `frames_ + 1` is the number of the current frame. A
    // target last used in frame 100 is dropped in frame 160.
    std::erase_if(shadow_targets_, [&](const auto& kv) { return kv.second.frame + kDisplayTargetFrames <= frames_ + 1; });

    run_frame_copies(world, folder);

    // Captures: read everything first, then hand the pictures over.
    std::vector<std::pair<Entity, Res<Picture>>> captured;
    // All reading is done before any callback runs, so a callback that changes the world cannot
    // disturb this loop or another request's picture.
    for (Entity e : world.entities_with<Screenshot>()) captured.emplace_back(e, read_back(world.get<Screenshot>(e)->source));
    for (auto& [e, picture] : captured) {
        // Looked up again, as an earlier callback may have removed the entity. The function is
        // moved out before the despawn destroys the component that owns it.
        Screenshot* s = world.get_mut<Screenshot>(e);
        auto callback = s ? std::move(s->on_captured) : nullptr;
        world.despawn(e);
        // Called after the despawn, so a callback may spawn its next request without meeting the
        // old one.
        if (callback) callback(world, std::move(picture));
    }

    // Raised before the statistics are written, so their frame count includes this one.
    ++frames_;
    uint64_t known = 0;
    // A program that failed to build keeps its entry but has no id, and is not counted.
    for (const auto& [key, p] : programs_) known += bool(p.id);
    world.insert_resource(RenderStats{frames_, views, known, 0, draw_calls_, drawn_items_});
    if (world.has_resource<DisplayEffectPass>()) {
        effect_stats_.targets_kept = display_targets_.size();
        world.insert_resource(effect_stats_);
    }
    if (world.has_resource<ShadowVolumePass>()) world.insert_resource(shadow_stats_);
    if (world.has_resource<PreShadowPass>()) world.insert_resource(pre_shadow_stats_);
    // Runs after the statistics are inserted and the captures handed over, so its systems see this
    // frame's results.
    world.run_schedule(schedule::Render);
    world.apply_commands();
}

}  // namespace qz::platform
