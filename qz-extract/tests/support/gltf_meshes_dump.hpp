// A glTF pair read back by an outside reader (python's json and struct), one
// line per mesh and primitive, so tests of the mesh exporters see what a
// consumer of the document sees.
#pragma once

#include <filesystem>
#include <string>

namespace qz::extract::testing {

// For every mesh: "mesh <name> <extras>", then per primitive
// "  <material name or -> <extras>" and "    <attribute> [values]" for each
// attribute in name order and the indices last. Floats print with repr.
std::string gltf_meshes_dump(const std::filesystem::path& gltf, const std::filesystem::path& bin);

}  // namespace qz::extract::testing
