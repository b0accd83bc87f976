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

PipelineKey pipeline_key(const Material& material, const Mesh& mesh) {
    PipelineKey key{material.shader, material.defines};
    for (auto& d : mesh.layout_defines()) key.defines.push_back(std::move(d));
    std::sort(key.defines.begin(), key.defines.end());
    key.defines.erase(std::unique(key.defines.begin(), key.defines.end()), key.defines.end());
    return key;
}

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
