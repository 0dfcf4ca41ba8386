// Instructions per second of dis68 against binutils' objdump, both as whole
// processes, on 1 MiB of real 68020 code and on 1 MiB of random bytes.
//   bench_disasm [PATH-TO-DIS68]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string find_in_path(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string find_dis68(int argc, char** argv)
{
    if (argc > 1)
        return argv[1];
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        std::string dir = self;
        dir = dir.substr(0, dir.rfind('/'));
        for (const char* rel : {"/../dis68", "/dis68"})
            if (access((dir + rel).c_str(), X_OK) == 0)
                return dir + rel;
    }
    return find_in_path("dis68");
}

// Runs the command with its output to /dev/null; returns the seconds taken.
double time_command(const std::vector<std::string>& args)
{
    std::fflush(stdout);  // the child must not write our buffered text again
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> v;
        for (const auto& a : args)
            v.push_back(const_cast<char*>(a.c_str()));
        v.push_back(nullptr);
        execv(v[0], v.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

double best_of(const std::vector<std::string>& args, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        double t = time_command(args);
        if (t < 0)
            return -1;
        if (t < best)
            best = t;
    }
    return best;
}

// Instructions in a listing: dis68 lines that are not continuation rows;
// objdump lines of the form "addr:<TAB>words<TAB>text".
long count_instructions(const std::string& command, bool objdump)
{
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    long count = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        if (objdump) {
            char* tab = std::strchr(line, '\t');
            count += tab && tab > line && tab[-1] == ':' && std::strchr(tab + 1, '\t');
        } else {
            count += line[0] != '>';
        }
    }
    pclose(p);
    return count;
}

void report(const char* input, const std::string& file, const std::string& dis68,
            const std::string& objdump)
{
    std::vector<std::string> ours = {dis68, file};
    std::vector<std::string> theirs = {objdump, "-D", "-z", "-b", "binary",
                                       "-m", "m68k:68020", "--insn-width=32", file};
    long n_ours = count_instructions("'" + dis68 + "' '" + file + "'", false);
    long n_theirs = count_instructions("'" + objdump + "' -D -z -b binary -m m68k:68020 "
                                       "--insn-width=32 '" + file + "'", true);
    double t_ours = best_of(ours, 7), t_theirs = best_of(theirs, 3);
    if (t_ours <= 0 || t_theirs <= 0 || n_ours <= 0 || n_theirs <= 0) {
        std::printf("%-14s  run failed\n", input);
        return;
    }
    double r_ours = double(n_ours) / t_ours, r_theirs = double(n_theirs) / t_theirs;
    std::printf("%-14s dis68   %8ld instr %7.4f s %7.2f M instr/s\n", input, n_ours, t_ours,
                r_ours / 1e6);
    std::printf("%-14s objdump %8ld instr %7.4f s %7.2f M instr/s\n", input, n_theirs, t_theirs,
                r_theirs / 1e6);
    std::printf("%-14s dis68 / objdump: %.1f times\n", input, r_ours / r_theirs);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dis68 = find_dis68(argc, argv);
    std::string objdump = find_in_path("m68k-linux-gnu-objdump");
    std::string objcopy = find_in_path("m68k-linux-gnu-objcopy");
    if (dis68.empty() || objdump.empty() || objcopy.empty()) {
        std::fprintf(stderr, "bench_disasm: needs dis68 (argument or beside this program) and "
                             "m68k-linux-gnu-objdump and -objcopy on PATH\n");
        return 1;
    }
    char dir[] = "/tmp/bench-disasm-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("bench_disasm: mkdtemp");
        return 1;
    }
    std::string d = dir;
    const size_t MIB = 1 << 20;

    std::string text = d + "/text.bin", code = d + "/code.bin", random = d + "/random.bin";
    std::string cmd = "'" + objcopy + "' -O binary --only-section=.text "
                      "/usr/m68k-linux-gnu/lib/libc.so.6 '" + text + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "bench_disasm: cannot extract the m68k C library's text\n");
        return 1;
    }
    {
        std::ifstream in(text, std::ios::binary);
        std::vector<char> bytes(MIB);
        in.read(bytes.data(), std::streamsize(MIB));
        std::ofstream(code, std::ios::binary).write(bytes.data(), in.gcount());
    }
    {
        std::vector<char> bytes(MIB);
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (char& b : bytes) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b = char(x >> 24);
        }
        std::ofstream(random, std::ios::binary).write(bytes.data(), std::streamsize(MIB));
    }
    std::printf("dis68: %s\nobjdump: %s\n", dis68.c_str(), objdump.c_str());
    report("68020 code", code, dis68, objdump);
    report("random bytes", random, dis68, objdump);
    std::system(("rm -rf '" + d + "'").c_str());
    return 0;
}
