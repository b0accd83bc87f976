#include "platform/src/renderer.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "platform/src/default_plugins.hpp"

namespace qz::platform {

namespace {

void delete_target(uint32_t& fbo, uint32_t& colour, uint32_t& depth) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (colour) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = colour = depth = 0;
}

std::vector<GLint> format_samples(GLenum format) {
    GLint n = 0;
    glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &n);
    std::vector<GLint> out(size_t(std::max(n, 0)));
    if (n > 0) glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, n, out.data());
    return out;
}

std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& d : v) s += (s.empty() ? "" : ",") + d;
    return s;
}

// std140 layout of the View block.
struct ViewBlock {
    float clip_from_world[16];
    float clip_from_view[16];
    float view_from_world[16];
    float world_from_view[16];
    float viewport[4];
};

void store(float* dst, const Mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) dst[c * 4 + r] = m.m[c][r];
}

}  // namespace

struct Renderer::View {
    Mat4 clip_from_world;
    Mat4 view_from_world;
};

Renderer::Renderer() {
    // Every target is an offscreen framebuffer whose row 0 is the top row.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    const auto colour = format_samples(GL_RGBA8);
    const auto depth = format_samples(GL_DEPTH_COMPONENT32F);
    limits_.msaa_sample_counts = {1};
    for (GLint n : {2, 4, 8})
        if (std::count(colour.begin(), colour.end(), n) && std::count(depth.begin(), depth.end(), n))
            limits_.msaa_sample_counts.push_back(uint32_t(n));
    GLint tex = 0, rb = 0, fw = 0, fh = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &fw);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &fh);
    limits_.max_texture_size = uint32_t(std::max(1, std::min({tex, rb, fw, fh})));

    glCreateBuffers(1, &view_ubo_);
    glNamedBufferData(view_ubo_, sizeof(ViewBlock), nullptr, GL_DYNAMIC_DRAW);

    const uint8_t magenta[4] = {255, 0, 255, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &fallback_texture_);
    glTextureStorage2D(fallback_texture_, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(fallback_texture_, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, magenta);

    // A unit quad centred on the origin; uv (0, 0) is the image's top left.
    quad_mesh_.topology = Mesh::Topology::TriangleStrip;
    quad_mesh_.positions = {{-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
    quad_mesh_.uvs = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
}

Renderer::~Renderer() {
    auto drop_target = [&](Target& t) { delete_target(t.fbo, t.colour, t.depth); };
    for (auto& [id, img] : images_) {
        if (img.texture) glDeleteTextures(1, &img.texture);
        drop_target(img.target);
    }
    for (auto& [id, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(4, m.buffers);
    }
    if (quad_.vao) {
        glDeleteVertexArrays(1, &quad_.vao);
        glDeleteBuffers(4, quad_.buffers);
    }
    for (auto& [id, b] : buffers_) glDeleteBuffers(1, &b.buffer);
    for (auto& [key, p] : programs_)
        if (p.id) glDeleteProgram(p.id);
    for (auto& [key, t] : msaa_) drop_target(t);
    if (window_.colour) glDeleteTextures(1, &window_.colour);
    window_.colour = 0;
    drop_target(window_);
    glDeleteBuffers(1, &view_ubo_);
    glDeleteTextures(1, &fallback_texture_);
}

namespace {

// A framebuffer with a colour texture (single-sampled) or renderbuffer
// (multisampled) and a 32-bit float depth renderbuffer.
void make_target(uint32_t& fbo, uint32_t& depth, uint32_t colour_texture, uint32_t& colour_rb, uint32_t w,
                 uint32_t h, uint32_t samples) {
    glCreateFramebuffers(1, &fbo);
    glCreateRenderbuffers(1, &depth);
    if (samples > 1) {
        glCreateRenderbuffers(1, &colour_rb);
        glNamedRenderbufferStorageMultisample(colour_rb, GLsizei(samples), GL_RGBA8, GLsizei(w), GLsizei(h));
        glNamedRenderbufferStorageMultisample(depth, GLsizei(samples), GL_DEPTH_COMPONENT32F, GLsizei(w), GLsizei(h));
        glNamedFramebufferRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_rb);
    } else {
        glNamedRenderbufferStorage(depth, GL_DEPTH_COMPONENT32F, GLsizei(w), GLsizei(h));
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour_texture, 0);
    }
    glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::fprintf(stderr, "render: a %ux%u target with %u samples is incomplete\n", w, h, samples);
}

GLenum gl_filter(ImageFilter f) { return f == ImageFilter::Nearest ? GL_NEAREST : GL_LINEAR; }

}  // namespace

void Renderer::sync_assets(World& world) {
    const uint32_t max = limits_.max_texture_size;
    if (const Images* images = world.resource<Images>()) {
        for (auto it = images_.begin(); it != images_.end();) {
            if (images->contains(ImageHandle{it->first})) {
                ++it;
                continue;
            }
            if (it->second.texture) glDeleteTextures(1, &it->second.texture);
            delete_target(it->second.target.fbo, it->second.target.colour, it->second.target.depth);
            it = images_.erase(it);
        }
        for (const auto& [id, entry] : images->entries()) {
            GpuImage& g = images_[id];
            if (g.version == entry.version) continue;
            g.version = entry.version;
            const Image& img = entry.value;
            const uint32_t w = std::clamp(img.width, 1u, max), h = std::clamp(img.height, 1u, max);
            if (g.texture && (g.width != w || g.height != h)) {
                glDeleteTextures(1, &g.texture);
                g.texture = 0;
                delete_target(g.target.fbo, g.target.colour, g.target.depth);
            }
            if (!g.texture) {
                glCreateTextures(GL_TEXTURE_2D, 1, &g.texture);
                glTextureStorage2D(g.texture, 1, GL_RGBA8, GLsizei(w), GLsizei(h));
                g.width = w;
                g.height = h;
            }
            glTextureParameteri(g.texture, GL_TEXTURE_MIN_FILTER, gl_filter(img.filter));
            glTextureParameteri(g.texture, GL_TEXTURE_MAG_FILTER, gl_filter(img.filter));
            glTextureParameteri(g.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTextureParameteri(g.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (img.pixels.size() == size_t(img.width) * img.height * 4 && img.width == w && img.height == h) {
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTextureSubImage2D(g.texture, 0, 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE,
                                    img.pixels.data());
            }
            if (img.render_target && !g.target.fbo) {
                uint32_t unused = 0;
                make_target(g.target.fbo, g.target.depth, g.texture, unused, w, h, 1);
                g.target.width = w;
                g.target.height = h;
            }
        }
    }
    if (const Meshes* meshes = world.resource<Meshes>()) {
        for (auto it = meshes_.begin(); it != meshes_.end();) {
            if (meshes->contains(Handle<Mesh>{it->first})) {
                ++it;
                continue;
            }
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(4, it->second.buffers);
            it = meshes_.erase(it);
        }
    }
    if (const StorageBuffers* buffers = world.resource<StorageBuffers>()) {
        for (auto it = buffers_.begin(); it != buffers_.end();) {
            if (buffers->contains(Handle<StorageBuffer>{it->first})) {
                ++it;
                continue;
            }
            glDeleteBuffers(1, &it->second.buffer);
            it = buffers_.erase(it);
        }
        for (const auto& [id, entry] : buffers->entries()) {
            GpuBuffer& g = buffers_[id];
            if (g.version == entry.version) continue;
            g.version = entry.version;
            if (g.buffer) glDeleteBuffers(1, &g.buffer);
            glCreateBuffers(1, &g.buffer);
            const auto& bytes = entry.value.bytes;
            // A zero-sized buffer cannot be bound; keep at least one word.
            std::vector<uint8_t> data(bytes.begin(), bytes.end());
            if (data.size() < 4) data.resize(4, 0);
            glNamedBufferData(g.buffer, GLsizeiptr(data.size()), data.data(), GL_DYNAMIC_DRAW);
        }
    }
}

namespace {

void upload_mesh(const Mesh& mesh, uint32_t& vao, uint32_t (&buffers)[4], int32_t& count, bool& indexed,
                 uint32_t& mode) {
    if (vao) {
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(4, buffers);
    }
    glCreateVertexArrays(1, &vao);
    glCreateBuffers(4, buffers);
    auto attribute = [&](GLuint index, GLuint buffer, const void* data, size_t bytes, GLint comps) {
        glNamedBufferData(buffer, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
        glVertexArrayVertexBuffer(vao, index, buffer, 0, GLsizei(comps * sizeof(float)));
        glVertexArrayAttribFormat(vao, index, comps, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, index, index);
        glEnableVertexArrayAttrib(vao, index);
    };
    attribute(0, buffers[0], mesh.positions.data(), mesh.positions.size() * sizeof(Vec3), 3);
    if (mesh.uvs.size() == mesh.positions.size() && !mesh.uvs.empty())
        attribute(1, buffers[1], mesh.uvs.data(), mesh.uvs.size() * sizeof(Vec2), 2);
    if (mesh.colours.size() == mesh.positions.size() && !mesh.colours.empty())
        attribute(2, buffers[2], mesh.colours.data(), mesh.colours.size() * sizeof(Vec4), 4);
    indexed = !mesh.indices.empty();
    if (indexed) {
        glNamedBufferData(buffers[3], GLsizeiptr(mesh.indices.size() * 4), mesh.indices.data(), GL_STATIC_DRAW);
        glVertexArrayElementBuffer(vao, buffers[3]);
    }
    count = int32_t(indexed ? mesh.indices.size() : mesh.positions.size());
    mode = mesh.topology == Mesh::Topology::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
}

GLuint compile_stage(GLenum stage, const std::string& source, std::string& log) {
    const GLuint s = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::string msg(size_t(std::max(len, 1)), '\0');
        glGetShaderInfoLog(s, len, nullptr, msg.data());
        log = msg.c_str();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

const Renderer::Program& Renderer::program(const std::string& folder, const PipelineKey& key) {
    if (auto it = programs_.find(key); it != programs_.end()) return it->second;
    Program& p = programs_[key];
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "render: shader %s [%s]: %s\n", key.shader.c_str(), joined(key.defines).c_str(),
                     why.c_str());
    };
    GLuint stages[2] = {0, 0};
    const std::pair<GLenum, const char*> kinds[2] = {{GL_VERTEX_SHADER, "vert"}, {GL_FRAGMENT_SHADER, "frag"}};
    for (int i = 0; i < 2; ++i) {
        const std::string path = fmt::format("{}/shaders/{}.{}.glsl", folder, key.shader, kinds[i].second);
        auto text = read_text(path);
        if (!text) {
            fail("cannot read " + path);
            break;
        }
        auto source = specialise_shader(*text, key.defines);
        if (!source) {
            fail(path + ": " + source.error().alternate());
            break;
        }
        std::string log;
        stages[i] = compile_stage(kinds[i].first, source.value(), log);
        if (!stages[i]) {
            fail(path + ": " + log);
            break;
        }
    }
    if (stages[0] && stages[1]) {
        const GLuint prog = glCreateProgram();
        glAttachShader(prog, stages[0]);
        glAttachShader(prog, stages[1]);
        glLinkProgram(prog);
        GLint ok = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (ok) {
            p.id = prog;
        } else {
            char msg[2048] = {0};
            glGetProgramInfoLog(prog, sizeof msg, nullptr, msg);
            fail(std::string("linking: ") + msg);
            glDeleteProgram(prog);
        }
    }
    for (GLuint s : stages)
        if (s) glDeleteShader(s);
    return p;
}

Renderer::GpuImage* Renderer::gpu_image(ImageHandle h) {
    auto it = images_.find(h.id);
    return it == images_.end() ? nullptr : &it->second;
}

Renderer::Target* Renderer::msaa_target(const RenderTarget& t, uint32_t samples, uint32_t w, uint32_t h) {
    Target& m = msaa_[{uint8_t(t.kind), t.is_window() ? 0u : t.image.id, samples}];
    if (m.fbo && (m.width != w || m.height != h)) delete_target(m.fbo, m.colour, m.depth);
    if (!m.fbo) {
        make_target(m.fbo, m.depth, 0, m.colour, w, h, samples);
        m.width = w;
        m.height = h;
        m.samples = samples;
    }
    return &m;
}

void Renderer::draw_mesh(const Material& material, const Mesh& mesh, const GpuMesh& gpu,
                         const Mat4& world_from_local, const std::string& folder) {
    const Program& p = program(folder, pipeline_key(material, mesh));
    if (!p.id || gpu.count == 0) return;
    glUseProgram(p.id);
    float m[16];
    store(m, world_from_local);
    glProgramUniformMatrix4fv(p.id, 0, 1, GL_FALSE, m);
    for (const auto& [unit, image] : material.textures) {
        const GpuImage* g = gpu_image(image);
        glBindTextureUnit(unit, g && g->texture ? g->texture : fallback_texture_);
    }
    for (const auto& [binding, buffer] : material.storage_buffers) {
        auto it = buffers_.find(buffer.id);
        if (it != buffers_.end()) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, it->second.buffer);
    }
    switch (material.blend) {
        case BlendMode::Opaque: glDisable(GL_BLEND); break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
    }
    if (material.depth_test) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GREATER);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(material.depth_write ? GL_TRUE : GL_FALSE);
    if (material.double_sided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    glBindVertexArray(gpu.vao);
    if (gpu.indexed)
        glDrawElements(gpu.mode, gpu.count, GL_UNSIGNED_INT, nullptr);
    else
        glDrawArrays(gpu.mode, 0, gpu.count);
}

void Renderer::draw_camera(World& world, Entity e, const std::string& folder, uint64_t& views) {
    const Camera& cam = *world.get<Camera>(e);
    Target* target = nullptr;
    float scale = cam.target.scale_factor;
    if (cam.target.is_window()) {
        target = &window_;
        if (const PrimaryWindow* w = world.resource<PrimaryWindow>()) scale = w->effective_scale_factor();
    } else {
        GpuImage* g = gpu_image(cam.target.image);
        if (!g || !g->target.fbo) return;
        target = &g->target;
    }
    if (!(scale > 0)) scale = 1;
    const uint32_t tw = target->width, th = target->height;
    uint32_t vx = 0, vy = 0, vw = tw, vh = th;
    float min_depth = 0, max_depth = 1;
    if (cam.viewport) {
        vx = std::min(cam.viewport->x, tw - 1);
        vy = std::min(cam.viewport->y, th - 1);
        vw = std::clamp(cam.viewport->width, 1u, tw - vx);
        vh = std::clamp(cam.viewport->height, 1u, th - vy);
        min_depth = cam.viewport->min_depth;
        max_depth = cam.viewport->max_depth;
    }
    uint32_t samples = 1;
    if (const Msaa* msaa = world.get<Msaa>(e)) {
        const auto& ok = limits_.msaa_sample_counts;
        if (std::find(ok.begin(), ok.end(), msaa->samples) != ok.end()) samples = msaa->samples;
    }
    Target* draw = samples > 1 ? msaa_target(cam.target, samples, tw, th) : target;
    ++views;

    glBindFramebuffer(GL_FRAMEBUFFER, draw->fbo);
    glViewport(GLint(vx), GLint(vy), GLsizei(vw), GLsizei(vh));
    glDepthRangef(min_depth, max_depth);
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(vx), GLint(vy), GLsizei(vw), GLsizei(vh));
    glDepthMask(GL_TRUE);
    if (cam.clear.mode != ClearColorConfig::Mode::None) {
        ClearColor c = cam.clear.colour;
        if (cam.clear.mode == ClearColorConfig::Mode::Default) {
            const ClearColor* d = world.resource<ClearColor>();
            c = d ? *d : ClearColor{};
        }
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        glClearNamedFramebufferfv(draw->fbo, GL_COLOR, 0, rgba);
    }
    const float zero = 0.0f;
    glClearNamedFramebufferfv(draw->fbo, GL_DEPTH, 0, &zero);

    // Projection and view.
    const float lw = float(vw) / scale, lh = float(vh) / scale;
    Mat4 clip_from_view = Mat4::identity();
    if (Projection* p = world.get_mut<Projection>(e)) {
        p->get().update(lw, lh);
        clip_from_view = p->get().clip_from_view();
    } else if (world.has<Camera2d>(e)) {
        OrthographicProjection o;
        o.update(lw, lh);
        clip_from_view = o.clip_from_view();
    }
    const Transform* t = world.get<Transform>(e);
    const Mat4 world_from_view = t ? t->matrix() : Mat4::identity();
    View view;
    view.view_from_world = world_from_view.inverse();
    view.clip_from_world = clip_from_view * view.view_from_world;
    ViewBlock block{};
    store(block.clip_from_world, view.clip_from_world);
    store(block.clip_from_view, clip_from_view);
    store(block.view_from_world, view.view_from_world);
    store(block.world_from_view, world_from_view);
    block.viewport[0] = float(vx);
    block.viewport[1] = float(vy);
    block.viewport[2] = float(vw);
    block.viewport[3] = float(vh);
    glNamedBufferSubData(view_ubo_, 0, sizeof block, &block);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, view_ubo_);

    const RenderLayers cam_layers = world.get<RenderLayers>(e) ? *world.get<RenderLayers>(e) : RenderLayers{};
    auto visible = [&](Entity d) {
        const RenderLayers* l = world.get<RenderLayers>(d);
        return (l ? *l : RenderLayers{}).intersects(cam_layers);
    };

    // Meshes: opaque ones in entity order, blended ones from far to near.
    const Meshes* meshes = world.resource<Meshes>();
    const Materials* materials = world.resource<Materials>();
    if (meshes && materials) {
        struct Item {
            Entity e;
            const Mesh* mesh;
            const Material* material;
            Mat4 world_from_local;
            float depth;
        };
        std::vector<Item> opaque, blended;
        for (Entity d : world.entities_with<MeshDraw>()) {
            if (!visible(d)) continue;
            const MeshDraw& md = *world.get<MeshDraw>(d);
            const Mesh* mesh = meshes->get(md.mesh);
            const Material* mat = materials->get(md.material);
            if (!mesh || !mat) continue;
            GpuMesh& g = meshes_[md.mesh.id];
            if (const auto v = meshes->version(md.mesh); g.version != *v) {
                upload_mesh(*mesh, g.vao, g.buffers, g.count, g.indexed, g.mode);
                g.version = *v;
            }
            const Transform* dt = world.get<Transform>(d);
            const Mat4 wfl = dt ? dt->matrix() : Mat4::identity();
            const Vec3 pos{wfl.m[3][0], wfl.m[3][1], wfl.m[3][2]};
            const float depth = -view.view_from_world.transform_point(pos).z;
            (mat->blend == BlendMode::Opaque ? opaque : blended).push_back({d, mesh, mat, wfl, depth});
        }
        std::stable_sort(blended.begin(), blended.end(), [](const Item& a, const Item& b) {
            return a.depth != b.depth ? a.depth > b.depth : a.e < b.e;
        });
        for (auto* list : {&opaque, &blended})
            for (const Item& it : *list) {
                const MeshDraw& md = *world.get<MeshDraw>(it.e);
                draw_mesh(*it.material, *it.mesh, meshes_[md.mesh.id], it.world_from_local, folder);
            }
    }

    // Sprites, by ascending z.
    std::vector<std::pair<float, Entity>> sprites;
    for (Entity d : world.entities_with<Sprite>())
        if (visible(d)) sprites.push_back({world.get<Transform>(d) ? world.get<Transform>(d)->translation.z : 0, d});
    std::stable_sort(sprites.begin(), sprites.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    if (!sprites.empty() && !quad_.vao) upload_mesh(quad_mesh_, quad_.vao, quad_.buffers, quad_.count, quad_.indexed, quad_.mode);
    const Images* images = world.resource<Images>();
    for (const auto& [z, d] : sprites) {
        const Sprite& s = *world.get<Sprite>(d);
        Vec2 size{1, 1};
        if (s.custom_size) size = *s.custom_size;
        else if (const Image* img = images ? images->get(s.image) : nullptr) size = {float(img->width), float(img->height)};
        const Transform* st = world.get<Transform>(d);
        Transform sized = st ? *st : Transform{};
        sized.scale = {sized.scale.x * size.x, sized.scale.y * size.y, sized.scale.z};
        Material m;
        m.shader = "sprite";
        m.textures = {{0, s.image}};
        m.blend = BlendMode::Alpha;
        m.depth_test = false;
        m.depth_write = false;
        draw_mesh(m, quad_mesh_, quad_, sized.matrix(), folder);
    }

    if (draw != target)
        glBlitNamedFramebuffer(draw->fbo, target->fbo, GLint(vx), GLint(vy), GLint(vx + vw), GLint(vy + vh),
                               GLint(vx), GLint(vy), GLint(vx + vw), GLint(vy + vh), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glDisable(GL_SCISSOR_TEST);
}

Res<Picture> Renderer::read_back(const RenderTarget& source) {
    uint32_t texture = 0, w = 0, h = 0;
    if (source.is_window()) {
        texture = window_.colour;
        w = window_.width;
        h = window_.height;
    } else if (const GpuImage* g = gpu_image(source.image)) {
        texture = g->texture;
        w = g->width;
        h = g->height;
    }
    if (!texture) return Err{Error(fmt::format("the image {} to capture does not exist", source.image.id))};
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(p.rgba.size()), p.rgba.data());
    return p;
}

void Renderer::render(World& world, uint32_t dw, uint32_t dh) {
    sync_assets(world);
    const std::string folder = world.resource<AssetFolder>() ? world.resource<AssetFolder>()->path
                                                             : std::string(QZ_SOURCE_DIR) + "/assets";
    dw = std::clamp(dw, 1u, limits_.max_texture_size);
    dh = std::clamp(dh, 1u, limits_.max_texture_size);
    if (window_.width != dw || window_.height != dh) {
        if (window_.colour) glDeleteTextures(1, &window_.colour);
        window_.colour = 0;
        delete_target(window_.fbo, window_.colour, window_.depth);
        glCreateTextures(GL_TEXTURE_2D, 1, &window_.colour);
        glTextureStorage2D(window_.colour, 1, GL_RGBA8, GLsizei(dw), GLsizei(dh));
        uint32_t unused = 0;
        make_target(window_.fbo, window_.depth, window_.colour, unused, dw, dh, 1);
        window_.width = dw;
        window_.height = dh;
    }
    // Whatever no camera covers shows the clear colour.
    const ClearColor* cc = world.resource<ClearColor>();
    const ClearColor c = cc ? *cc : ClearColor{};
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    glClearNamedFramebufferfv(window_.fbo, GL_COLOR, 0, rgba);

    std::vector<std::pair<int32_t, Entity>> cameras;
    for (Entity e : world.entities_with<Camera>())
        if (world.get<Camera>(e)->active) cameras.push_back({world.get<Camera>(e)->order, e});
    std::stable_sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    uint64_t views = 0;
    for (const auto& [order, e] : cameras) draw_camera(world, e, folder, views);

    // The window framebuffer's row 0 is its top row; the back buffer's is its bottom row.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBlitNamedFramebuffer(window_.fbo, 0, 0, 0, GLint(dw), GLint(dh), 0, GLint(dh), GLint(dw), 0,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);

    // Captures: read everything first, then hand the pictures over.
    std::vector<std::pair<Entity, Res<Picture>>> captured;
    for (Entity e : world.entities_with<Screenshot>()) captured.emplace_back(e, read_back(world.get<Screenshot>(e)->source));
    for (auto& [e, picture] : captured) {
        Screenshot* s = world.get_mut<Screenshot>(e);
        auto callback = s ? std::move(s->on_captured) : nullptr;
        world.despawn(e);
        if (callback) callback(world, std::move(picture));
    }

    ++frames_;
    uint64_t known = 0;
    for (const auto& [key, p] : programs_) known += p.id != 0;
    world.insert_resource(RenderStats{frames_, views, known, 0});
    world.run_schedule(schedule::Render);
    world.apply_commands();
}

}  // namespace qz::platform
