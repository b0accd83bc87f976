/*
 * Prepares shader source for the GLSL compiler and works out which pipeline a material and mesh
 * need together. A pipeline key joins the material's defines with those of the mesh's layout.
 * Includes are expanded recursively, and defines are written in right after the #version line;
 * both steps emit #line directives so that compiler messages still point at lines of the original
 * files.
 */
#include "platform/src/material.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qz::platform {

std::vector<std::string> Mesh::layout_defines() const {
    std::vector<std::string> out;
    if (!uvs.empty()) out.push_back("VERTEX_UVS");
    if (!colours.empty()) out.push_back("VERTEX_COLORS");
    return out;
}

// With duplicate ids the first one wins. The pointer lasts only as long as the attribute list
// stays unchanged.
const VertexAttribute* Mesh::attribute(uint32_t id) const {
    for (const VertexAttribute& a : attributes)
        if (a.id == id) return &a;
    return nullptr;
}

std::vector<std::string> Mesh::attribute_names() const {
    std::vector<std::string> out{"Vertex_Position"};
    if (!uvs.empty()) out.push_back("Vertex_Uv");
    if (!colours.empty()) out.push_back("Vertex_Color");
    for (const VertexAttribute& a : attributes) out.push_back(a.name);
    return out;
}

// Sorting makes the key independent of the order of defines, and it must come before std::unique,
// which drops only neighbouring duplicates: B, A from the material and A from the mesh become A,
// B.
PipelineKey pipeline_key(const Material& material, const Mesh& mesh) {
    PipelineKey key{material.shader, material.defines};
    for (auto& d : mesh.layout_defines()) key.defines.push_back(std::move(d));
    std::sort(key.defines.begin(), key.defines.end());
    key.defines.erase(std::unique(key.defines.begin(), key.defines.end()), key.defines.end());
    return key;
}

namespace {

Res<std::string> expand(const std::string& source,
                        const std::function<std::optional<std::string>(const std::string&)>& read, int depth) {
    std::string out;
    size_t pos = 0, line_no = 0;
    while (pos < source.size()) {
        const size_t end = source.find('\n', pos);
        const size_t line_end = end == std::string::npos ? source.size() : end;
        const std::string_view line(source.data() + pos, line_end - pos);
        ++line_no;
        const size_t first = line.find_first_not_of(" \t");
        const std::string_view body = first == std::string_view::npos ? std::string_view{} : line.substr(first);
        // This directive is dropped because the includes are resolved here, before the compiler
        // sees them.
        if (body.starts_with("#extension") && body.find("GL_GOOGLE_include_directive") != std::string_view::npos) {
            out += '\n';  // the line stays counted
        } else if (body.starts_with("#include")) {
            // A lone quote makes both positions equal and is refused like a missing one. Text
            // after the closing quote is dropped.
            const size_t open = body.find('"'), close = body.rfind('"');
            if (open == std::string_view::npos || close <= open)
                return Err{Error(fmt::format("line {}: #include without a quoted file name", line_no))};
            const std::string name(body.substr(open + 1, close - open - 1));
            // The shader itself is depth 0, so snippets may nest eight levels deep. The limit also
            // ends a snippet that includes itself.
            if (depth >= 8) return Err{Error(fmt::format("{}: snippets include each other too deep", name))};
            const auto text = read(name);
            if (!text) return Err{Error(fmt::format("cannot read the included {}", name))};
            QZ_TRY(std::string inner, expand(*text, read, depth + 1));
            // Numbering restarts for the snippet's own lines.
            out += "#line 1\n";
            out += inner;
            if (!inner.empty() && inner.back() != '\n') out += '\n';
            out += fmt::format("#line {}\n", line_no + 1);
        } else {
            out.append(line);
            if (end != std::string::npos) out += '\n';
        }
        // The last line had no newline, so nothing follows it.
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return out;
}

}  // namespace

Res<std::string> expand_shader_includes(const std::string& source,
                                        const std::function<std::optional<std::string>(const std::string&)>& read) {
    return expand(source, read, 0);
}

// "NAME=VALUE" is split at its first equals sign, so A=B=C defines A as B=C; a bare NAME is
// defined with no value. Fails when no line starts with #version, as with an empty source.
Res<std::string> specialise_shader(const std::string& source, const std::vector<std::string>& defines) {
    // #version must stay the first directive; comments may precede it.
    size_t pos = 0;
    while (pos < source.size()) {
        const size_t end = source.find('\n', pos);
        const size_t line_end = end == std::string::npos ? source.size() : end;
        const std::string_view line(source.data() + pos, line_end - pos);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line.substr(first).starts_with("#version")) {
            std::string out = source.substr(0, line_end);
            out += '\n';
            for (const std::string& d : defines) {
                const size_t eq = d.find('=');
                if (eq == std::string::npos)
                    out += fmt::format("#define {}\n", d);
                else
                    out += fmt::format("#define {} {}\n", d.substr(0, eq), d.substr(eq + 1));
            }
            // Keeps the line numbers of the compiler's messages those of the file.
            const auto version_line = std::count(source.begin(), source.begin() + pos, '\n') + 1;
            out += fmt::format("#line {}\n", version_line + 1);
            if (end != std::string::npos) out += source.substr(end + 1);
            return out;
        }
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return Err{Error("the shader has no #version line")};
}

}  // namespace qz::platform
