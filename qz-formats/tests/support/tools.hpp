// Running outside tools from tests (assemblers, linkers, readelf), without a
// shell: the program is found on PATH and its standard output captured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qz::formats::testing {

// The tool's full path, or nothing when it is not on PATH.
std::optional<std::filesystem::path> find_tool(const std::string& name);

struct ToolRun {
    int status = -1;  // exit status; -1 when it could not be started or was killed
    std::string out;  // standard output
    std::string err;  // standard error
};
// Runs argv[0] (searched on PATH) with the arguments and waits for it.
ToolRun run_tool(const std::vector<std::string>& argv);

// A fresh, empty folder under `base` named after `name`.
std::filesystem::path fresh_dir(const std::filesystem::path& base, const std::string& name);

std::vector<uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The tools the MIPS fixtures need, with a message naming the missing ones
// (empty when all are there).
std::string missing_mips_tools();

// Assembles `source` (GNU as syntax for the console's processor) and links it
// with its .text at `text_address` (and .data at `data_address` when given).
// Returns the linked ELF file's path, or a message in `error`.
std::optional<std::filesystem::path> build_mips_elf(const std::filesystem::path& dir, const std::string& name,
                                                    const std::string& source, uint32_t text_address,
                                                    std::optional<uint32_t> data_address, std::string& error);

// The same with a linker script of our own (sections placed by it).
std::optional<std::filesystem::path> build_mips_elf_scripted(const std::filesystem::path& dir, const std::string& name,
                                                             const std::string& source, const std::string& script,
                                                             std::string& error);

// The symbol table of an object or executable as nm prints it: name -> value.
std::map<std::string, uint32_t> nm_symbols(const std::filesystem::path& file);

// The program headers as readelf lists them: {type, offset, vaddr, filesz}.
struct ReadelfSegment {
    std::string type;
    uint64_t offset = 0, vaddr = 0, file_size = 0;
};
std::vector<ReadelfSegment> readelf_segments(const std::filesystem::path& file);

// The contents of one section as little-endian words, per objdump -s.
std::vector<uint8_t> objdump_section(const std::filesystem::path& file, const std::string& section,
                                     uint32_t& address);

}  // namespace qz::formats::testing
