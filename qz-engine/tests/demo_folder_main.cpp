// quelm-demo-folder <folder>: writes the demo data folder, whose level 1 the
// game plays (QZ_LEVEL=1 quelm --data-dir <folder>).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "qz-engine/tests/support/demo_level.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: quelm-demo-folder <folder>\n"
                             "writes the demo data folder (a folder that does not exist, is empty, or holds an "
                             "earlier demo folder)\n");
        return 2;
    }
    const fs::path dir = argv[1];
    // The folder is emptied first: only an empty one or a data folder (its
    // marker file toc.bin) may be written over.
    std::error_code ec;
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec)) {
            std::fprintf(stderr, "quelm-demo-folder: %s is not a folder\n", dir.string().c_str());
            return 1;
        }
        if (!fs::is_empty(dir, ec) && !fs::is_regular_file(dir / "toc.bin", ec)) {
            std::fprintf(stderr, "quelm-demo-folder: %s is neither empty nor a data folder; nothing written\n",
                         dir.string().c_str());
            return 1;
        }
    }
    try {
        qz::engine::test_support::write_demo_folder(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quelm-demo-folder: writing %s: %s\n", dir.string().c_str(), e.what());
        return 1;
    }
    std::printf("demo folder written to %s\nplay it: QZ_LEVEL=1 quelm --data-dir %s\n", dir.string().c_str(),
                dir.string().c_str());
    return 0;
}
