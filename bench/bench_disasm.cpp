// Instructions per second of dis68 against binutils' objdump, both as whole
// processes (median of 5), on the m68k C library's text and on 1 MiB of
// random bytes; against capstone in this process (decode only, and with the
// text of every line written out) where capstone is installed; and against
// the floor of reading the input and writing dis68's listing.
//   bench_disasm [PATH-TO-DIS68]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#ifdef DBG68_CAPSTONE
#include <capstone/capstone.h>
#endif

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
// A child's wall-clock time and the processor time it used (user and
// system, from wait4): on a shared machine the second shifts far less with
// the load of others.
struct Times {
    double wall = -1, cpu = -1;
};

Times time_command(const std::vector<std::string>& args)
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
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {std::chrono::duration<double>(end - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

constexpr int RUNS = 5;

double median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The medians of both times, each over its own runs.
Times median_of(const std::vector<std::string>& args, int runs)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        Times t = time_command(args);
        if (t.wall < 0)
            return {};
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    return {median(wall), median(cpu)};
}

double median_in_process(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

std::vector<char> read_all(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#ifdef DBG68_CAPSTONE
// Capstone over the bytes in memory. With `out`, every instruction is
// written as a line in dis68's layout (address, words, text); a word capstone
// does not take counts as a raw word of 2 bytes, as in dis68.
long capstone_pass(const std::vector<uint8_t>& bytes, FILE* out)
{
    csh handle;
    if (cs_open(CS_ARCH_M68K, cs_mode(CS_MODE_BIG_ENDIAN | CS_MODE_M68K_020), &handle) != CS_ERR_OK)
        return -1;
    cs_insn* insn = cs_malloc(handle);
    const uint8_t* code = bytes.data();
    size_t size = bytes.size();
    uint64_t address = 0;
    long count = 0;
    char line[512];
    while (size >= 2) {
        uint64_t at = address;
        const uint8_t* first = code;
        bool taken = cs_disasm_iter(handle, &code, &size, &address, insn);
        if (!taken) {
            code += 2;
            size -= 2;
            address += 2;
        }
        ++count;
        if (!out)
            continue;
        int n = std::snprintf(line, sizeof line, "%9llX: ", static_cast<unsigned long long>(at));
        size_t length = taken ? insn->size : 2;
        for (size_t k = 0; k < 8; k += 2)
            n += k < length ? std::snprintf(line + n, sizeof line - size_t(n), "%02X%02X ", first[k], first[k + 1])
                            : std::snprintf(line + n, sizeof line - size_t(n), "     ");
        n += taken ? std::snprintf(line + n, sizeof line - size_t(n), "%s %s\n", insn->mnemonic, insn->op_str)
                   : std::snprintf(line + n, sizeof line - size_t(n), "\n");
        std::fwrite(line, 1, size_t(n), out);
    }
    cs_free(insn, 1);
    cs_close(&handle);
    return count;
}
#endif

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
    Times m_ours = median_of(ours, RUNS);
    double t_ours = m_ours.wall, t_theirs = median_of(theirs, RUNS).wall;
    if (t_ours <= 0 || t_theirs <= 0 || n_ours <= 0 || n_theirs <= 0) {
        std::printf("%-14s  run failed\n", input);
        return;
    }
    double r_ours = double(n_ours) / t_ours, r_theirs = double(n_theirs) / t_theirs;
    std::printf("%-14s dis68      %8ld instr %7.4f s %7.2f M instr/s\n", input, n_ours, t_ours, r_ours / 1e6);
    std::printf("%-14s objdump    %8ld instr %7.4f s %7.2f M instr/s   dis68 %.1f times as fast (goal 20)\n",
                input, n_theirs, t_theirs, r_theirs / 1e6, r_ours / r_theirs);

    // The floor: a process that reads the input and writes as much as dis68's
    // listing of it (cat of both files to /dev/null).
    std::string listing_file = file + ".lst";
    std::system(("'" + dis68 + "' '" + file + "' > '" + listing_file + "'").c_str());
    std::string cat = find_in_path("cat");
    Times m_floor = median_of({cat, file, listing_file}, RUNS);
    std::printf("%-14s cat of the input and the listing %7.4f s   dis68 %.1f times the floor (goal at most 3)\n",
                input, m_floor.wall, t_ours / m_floor.wall);
    std::printf("%-14s the same in processor time: dis68 %7.4f s, cat %7.4f s   dis68 %.1f times the floor\n",
                input, m_ours.cpu, m_floor.cpu, m_ours.cpu / m_floor.cpu);
    FILE* null = std::fopen("/dev/null", "w");
#ifdef DBG68_CAPSTONE
    std::vector<char> raw = read_all(file);
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    long n_cs = 0;
    double t_decode = median_in_process([&] { n_cs = capstone_pass(bytes, nullptr); });
    double t_text = median_in_process([&] { capstone_pass(bytes, null); });
    if (n_cs > 0) {
        double r_decode = double(n_cs) / t_decode, r_text = double(n_cs) / t_text;
        std::printf("%-14s capstone   %8ld instr %7.4f s %7.2f M instr/s decode only   dis68 %.1f times as fast "
                    "(goal 4)\n", input, n_cs, t_decode, r_decode / 1e6, r_ours / r_decode);
        std::printf("%-14s capstone   %8ld instr %7.4f s %7.2f M instr/s with text     dis68 %.1f times as fast "
                    "(goal 6)\n", input, n_cs, t_text, r_text / 1e6, r_ours / r_text);
    }
#else
    std::printf("%-14s capstone not measured: libcapstone-dev was not there at build time\n", input);
#endif
    std::fclose(null);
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

    std::string text = d + "/text.bin", random = d + "/random.bin";
    std::string cmd = "'" + objcopy + "' -O binary --only-section=.text "
                      "/usr/m68k-linux-gnu/lib/libc.so.6 '" + text + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "bench_disasm: cannot extract the m68k C library's text\n");
        return 1;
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
    report("libc .text", text, dis68, objdump);
    report("random bytes", random, dis68, objdump);
    std::system(("rm -rf '" + d + "'").c_str());
    return 0;
}
