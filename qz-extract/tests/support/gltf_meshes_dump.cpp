/*
 * Turns a glTF document and its binary buffer into text by handing both paths to a short Python
 * script, whose printed output is the return value. The script follows each attribute and index
 * accessor through its buffer view to plain numbers.
 */
#include "qz-extract/tests/support/gltf_meshes_dump.hpp"

#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract::testing {

std::string gltf_meshes_dump(const std::filesystem::path& gltf, const std::filesystem::path& bin) {
    // The script travels between double quotes in the command, so its own strings use single
    // quotes; a double quote, dollar sign or backquote here would be taken by the shell. Values
    // are read tightly packed from the view's byteOffset.
    const std::string script =
        "import json, struct, sys\n"
        "d = json.load(open(sys.argv[1])); b = open(sys.argv[2], 'rb').read()\n"
        "fmt = {5121: 'B', 5123: 'H', 5125: 'I', 5126: 'f'}\n"
        "width = {'SCALAR': 1, 'VEC2': 2, 'VEC3': 3, 'VEC4': 4}\n"
        "def values(i):\n"
        "    a = d['accessors'][i]; v = d['bufferViews'][a['bufferView']]; n = width[a['type']]\n"
        "    flat = struct.unpack_from('<%d%s' % (a['count'] * n, fmt[a['componentType']]), b, v['byteOffset'])\n"
        "    return [flat[k] if n == 1 else tuple(flat[k:k + n]) for k in range(0, len(flat), n)]\n"
        "def compact(x): return json.dumps(x, separators=(',', ':'))\n"
        "for m in d.get('meshes', []):\n"
        "    print('mesh', m['name'], compact(m.get('extras')))\n"
        "    for p in m['primitives']:\n"
        "        name = d['materials'][p['material']]['name'] if 'material' in p else '-'\n"
        "        print(' ', name, compact(p.get('extras')))\n"
        "        for k in sorted(p['attributes']): print('   ', k, values(p['attributes'][k]))\n"
        "        print('    indices', values(p['indices']))\n";
    return run_output("python3 -c \"" + script + "\" '" + gltf.string() + "' '" + bin.string() + "'");
}

}  // namespace qz::extract::testing
