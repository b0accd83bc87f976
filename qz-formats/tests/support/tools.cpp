/*
 * Runs external programs for tests and builds small MIPS ELF files with them. run_tool is the
 * base: the assembler, linker, nm, readelf and objdump calls go through it and use its captured
 * output. The build functions write their input files into an existing directory and report
 * failure by an empty optional and an error text. The functions that parse tool output do not look
 * at the exit status, so output without matching lines gives an empty result.
 */
#include "qz-formats/tests/support/tools.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program. It is passed on at the spawn so that the tool
// inherits the test's environment.
extern char** environ;

namespace qz::formats::testing {

// Takes the first PATH directory, in order, that holds an executable of this name. Empty PATH
// entries are skipped, not read as the current directory.
std::optional<std::filesystem::path> find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::filesystem::path p = std::filesystem::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return std::nullopt;
}

// Starts argv[0] by PATH search and without a shell, so arguments need no quoting. It returns only
// after both output streams have ended and the tool has been waited for, or early when nothing
// could be started.
ToolRun run_tool(const std::vector<std::string>& argv) {
    ToolRun run;
    if (argv.empty()) return run;
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0) return run;
    if (::pipe(err_pipe) != 0) {
        ::close(out_pipe[0]), ::close(out_pipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child, in the order added: its standard output and error become the
    // pipes' write ends, then it drops the read ends.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    std::vector<char*> args;
    // posix_spawnp wants non-const pointers but does not change the strings. They point into argv,
    // which outlives the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent must also close its own write ends before it reads. While one stays open, the
    // pipe never reports its end and the loop below would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The error number is the return value itself. No child exists here, so there is nothing to
    // wait for.
    if (rc != 0) {
        ::close(out_pipe[0]), ::close(err_pipe[0]);
        run.err = "cannot start " + argv[0];
        return run;
    }
    // Drain both pipes together so that neither can fill up and stall the tool.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable, because poll may report the end of a pipe by POLLHUP
            // alone and only the read returning 0 closes it here.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll ignores entries with a negative descriptor, so the other pipe can go on
                // alone.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit gives its code, 0 to 255; a tool ended by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Deletes an existing directory of this name with everything in it, then creates it empty, along
// with missing parents.
std::filesystem::path fresh_dir(const std::filesystem::path& base, const std::string& name) {
    auto dir = base / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An empty result means that every listed tool was found; otherwise the text names the absent
// ones, separated by commas.
std::string missing_mips_tools() {
    std::string missing;
    for (const char* t : {"mipsel-linux-gnu-as", "mipsel-linux-gnu-ld", "mipsel-linux-gnu-nm",
                          "mipsel-linux-gnu-readelf", "mipsel-linux-gnu-objdump"}) {
        if (!find_tool(t)) missing += std::string(missing.empty() ? "" : ", ") + t;
    }
    if (missing.empty()) return {};
    return "missing on PATH: " + missing + " (install binutils-mipsel-linux-gnu, see scripts/packages.txt)";
}

namespace {
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

// Assembles `source` and links it with the extra linker options.
std::optional<std::filesystem::path> assemble_and_link(const std::filesystem::path& dir, const std::string& name,
                                                       const std::string& source, std::vector<std::string> options,
                                                       std::string& error) {
    const auto src = dir / (name + ".s");
    const auto obj = dir / (name + ".o");
    const auto elf = dir / (name + ".elf");
    {
        // The inner scope closes the stream, so the source is fully written out before the
        // assembler opens it.
        std::ofstream out(src);
        out << source;
    }
    auto as = run_tool({"mipsel-linux-gnu-as", "-march=r5900", "-mabi=eabi", "-EL", "-o", obj.string(),
                        src.string()});
    if (as.status != 0) {
        error = "assembling " + name + ": " + as.err;
        return std::nullopt;
    }
    // The entry address is given as 0, so the sources need not define a start symbol.
    std::vector<std::string> ld = {"mipsel-linux-gnu-ld", "-EL", "-nostdlib", "-e", "0"};
    ld.insert(ld.end(), options.begin(), options.end());
    ld.insert(ld.end(), {"-o", elf.string(), obj.string()});
    auto link = run_tool(ld);
    if (link.status != 0) {
        error = "linking " + name + ": " + link.err;
        return std::nullopt;
    }
    return elf;
}

}  // namespace

std::optional<std::filesystem::path> build_mips_elf(const std::filesystem::path& dir, const std::string& name,
                                                    const std::string& source, uint32_t text_address,
                                                    std::optional<uint32_t> data_address, std::string& error) {
    // The addresses go to the linker as hex text, such as -Ttext=0x100000. Without a data address
    // the linker places the data itself.
    std::vector<std::string> options = {"-Ttext=" + hex(text_address)};
    if (data_address) options.push_back("-Tdata=" + hex(*data_address));
    return assemble_and_link(dir, name, source, options, error);
}

std::optional<std::filesystem::path> build_mips_elf_scripted(const std::filesystem::path& dir, const std::string& name,
                                                             const std::string& source, const std::string& script,
                                                             std::string& error) {
    const auto path = dir / (name + ".ld");
    {
        // Closed by its scope for the same reason as the source: the linker reads this file next.
        std::ofstream out(path);
        out << script;
    }
    return assemble_and_link(dir, name, source, {"-T", path.string()}, error);
}

std::map<std::string, uint32_t> nm_symbols(const std::filesystem::path& file) {
    std::map<std::string, uint32_t> out;
    auto run = run_tool({"mipsel-linux-gnu-nm", file.string()});
    std::stringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream f(line);
        std::string value, type, name;
        // A line such as "00100000 T start" gives start the value 0x100000. Undefined symbols have
        // no value column, so the third read fails and they are skipped. If a name occurs twice,
        // the last one wins.
        if (!(f >> value >> type >> name)) continue;
        out[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    }
    return out;
}

std::vector<ReadelfSegment> readelf_segments(const std::filesystem::path& file) {
    std::vector<ReadelfSegment> out;
    auto run = run_tool({"mipsel-linux-gnu-readelf", "-lW", file.string()});
    std::stringstream lines(run.out);
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        std::stringstream f(line);
        std::string type, offset, vaddr, paddr, filesz;
        // A blank line ends the table once its heading has been seen; blank lines before it are
        // passed over.
        if (!(f >> type)) {
            if (in_table) break;
            continue;
        }
        if (type == "Type") {
            in_table = true;
            continue;
        }
        if (!in_table) continue;
        if (!(f >> offset >> vaddr >> paddr >> filesz)) continue;
        // Rejects lines inside the table that are not segments, such as the note on the program
        // interpreter. The physical address is read only to reach the file size after it.
        if (offset.rfind("0x", 0) != 0) continue;
        out.push_back({type, std::stoull(offset, nullptr, 16), std::stoull(vaddr, nullptr, 16),
                       std::stoull(filesz, nullptr, 16)});
    }
    return out;
}

// Sets address from the first data line only; without one it keeps the caller's value.
std::vector<uint8_t> objdump_section(const std::filesystem::path& file, const std::string& section,
                                     uint32_t& address) {
    std::vector<uint8_t> out;
    auto run = run_tool({"mipsel-linux-gnu-objdump", "-s", "-j", section, file.string()});
    std::stringstream lines(run.out);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        // " 1000 00000000 01000000 ...  ascii": an address then up to four groups.
        if (line.size() < 2 || line[0] != ' ') continue;
        std::stringstream f(line);
        std::string addr;
        f >> addr;
        if (addr.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        if (first) address = static_cast<uint32_t>(std::stoul(addr, nullptr, 16));
        first = false;
        // Four groups of 8 digits and the 3 spaces between them make 35 characters. The fixed
        // width keeps out the text column, whose characters could look like hex digits.
        const std::string hex = line.substr(line.find(addr) + addr.size() + 1, 35);
        for (size_t i = 0; i + 1 < hex.size(); ++i) {
            if (hex[i] == ' ') continue;
            if (!std::isxdigit(static_cast<unsigned char>(hex[i])) ||
                !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
                break;
            out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            // Together with the loop's own step this moves past both digits of the byte.
            ++i;
        }
    }
    return out;
}

}  // namespace qz::formats::testing
