// Bytes decoded into a small sysfs-like tree of one USB device (interface
// folders with ttyUSB entries and endpoint folders whose "type" files say
// the transfer type, with gaps, odd names, missing or unreadable type
// files) and a command line, then usbttyfind's own code on them, in this
// process (usbttyfind_shim.c: its exits come back here as returns).
//
// Properties: the program ends with status 0, 1 or 2; it prints only when
// it ends with 1, and only names of ttyUSB entries; it says why when it
// ends with 2; and when it returns by itself it has given back every
// allocation, pattern and file it took.

#include "fuzzsupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int usbttyfind_main(int argc, char **argv);

namespace {

// What the program holds while it runs.
std::set<void *> heap;
std::set<FILE *> files;
std::vector<regex_t> patterns;

std::jmp_buf exitJump;
int exitStatus;
std::string output;
std::string messages;

void message(const char *format, va_list args, const char *errnoText)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    messages += text;
    if (errnoText)
        messages += std::string(": ") + errnoText;
    messages += '\n';
}

} // namespace

extern "C" {

[[noreturn]] void usbttyfind_exit(int status)
{
    exitStatus = status;
    std::longjmp(exitJump, 1);
}

[[noreturn]] void usbttyfind_err(int status, const char *format, ...)
{
    const int saved = errno;
    va_list args;
    va_start(args, format);
    message(format, args, std::strerror(saved));
    va_end(args);
    usbttyfind_exit(status);
}

[[noreturn]] void usbttyfind_errx(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    message(format, args, nullptr);
    va_end(args);
    usbttyfind_exit(status);
}

void *usbttyfind_malloc(size_t size)
{
    void *p = std::malloc(size);
    if (p)
        heap.insert(p);
    return p;
}

void usbttyfind_free(void *p)
{
    heap.erase(p);
    std::free(p);
}

int usbttyfind_scandir(const char *dir, struct dirent ***names, int (*keep)(const struct dirent *),
                       int (*order)(const struct dirent **, const struct dirent **))
{
    const int n = scandir(dir, names, keep, order);
    if (n >= 0) {
        heap.insert(*names);
        for (int i = 0; i < n; ++i)
            heap.insert((*names)[i]);
    }
    return n;
}

int usbttyfind_regcomp(regex_t *re, const char *pattern, int flags)
{
    const int rc = regcomp(re, pattern, flags);
    if (rc == 0)
        patterns.push_back(*re);
    return rc;
}

void usbttyfind_regfree(regex_t *re)
{
    auto same = [re](const regex_t &p) { return std::memcmp(&p, re, sizeof p) == 0; };
    patterns.erase(std::remove_if(patterns.begin(), patterns.end(), same), patterns.end());
    regfree(re);
}

FILE *usbttyfind_fopen(const char *path, const char *mode)
{
    FILE *f = std::fopen(path, mode);
    if (f)
        files.insert(f);
    return f;
}

int usbttyfind_fclose(FILE *f)
{
    files.erase(f);
    return std::fclose(f);
}

int usbttyfind_puts(const char *s)
{
    output += s;
    output += '\n';
    return 1;
}

} // extern "C"

namespace {

// The program as a process would run it; its exit status.
int runProgram(std::vector<std::string> args)
{
    args.insert(args.begin(), "usbttyfind");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    optind = 0; // getopt starts afresh
    opterr = 0; // and keeps its complaints to itself
    output.clear();
    messages.clear();

    if (setjmp(exitJump) == 0) {
        const int status = usbttyfind_main(int(args.size()), argv.data());
        if (!heap.empty() || !files.empty() || !patterns.empty())
            fuzz::fail("usbttyfind returned %d holding %zu allocations, %zu files, %zu patterns",
                       status, heap.size(), files.size(), patterns.size());
        return status;
    }
    // Ended through exit: the process would give everything back now.
    for (FILE *f : files)
        std::fclose(f);
    files.clear();
    for (regex_t &re : patterns)
        regfree(&re);
    patterns.clear();
    for (void *p : heap)
        std::free(p);
    heap.clear();
    return exitStatus;
}

// A name of safe characters from the input ("/" only when `slashes`), never "..".
std::string nameFrom(FuzzedDataProvider &in, size_t maxLength, bool slashes)
{
    static const char plain[] = "0123456789abcdefABCDEF:._-+ ttyUSBep";
    std::string s = in.ConsumeRandomLengthString(maxLength);
    for (char &c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        c = slashes && u % 8 == 0 ? '/' : plain[u % (sizeof plain - 1)];
    }
    for (size_t at; (at = s.find("..")) != std::string::npos;)
        s[at + 1] = '_';
    return s.empty() || s == "." ? "x" + s : s;
}

// Entries are made as far as the tree allows: a name the input uses twice
// keeps its first kind.
void makeDir(const std::string &path)
{
    mkdir(path.c_str(), 0755);
}

void makeFile(const std::string &path, const std::string &text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (write(fd, text.data(), text.size()) != ssize_t(text.size()))
        fuzz::fail("cannot write %s", path.c_str());
    close(fd);
}

std::string endpointName(FuzzedDataProvider &in)
{
    static const char *const forms[] = {"ep_%02x", "ep_%X", "ep_%x0", "ep_0%xg"};
    char name[32];
    std::snprintf(name, sizeof name, forms[in.ConsumeIntegralInRange(0, 3)],
                  unsigned(in.ConsumeIntegral<uint8_t>()));
    return name;
}

void addEntry(FuzzedDataProvider &in, const std::string &iface)
{
    static const char *const types[] = {"Interrupt\n", "Bulk\n", "Control\n", "Isoc\n",
                                        "interrupt", "Bulk\nINTERRUPT\n", ""};
    const std::string port = "ttyUSB" + std::to_string(in.ConsumeIntegralInRange(0, 15));
    const std::string ep = iface + "/" + endpointName(in);
    switch (in.ConsumeIntegralInRange(0, 10)) {
    case 0:
    case 1:
        makeDir(iface + "/" + port);
        makeDir(iface + "/" + port + "/tty");
        break;
    case 2:
        makeFile(iface + "/" + port, "");
        break;
    case 3:
    case 4:
        makeDir(ep);
        makeFile(ep + "/type", types[in.ConsumeIntegralInRange(0, 6)]);
        break;
    case 5:
        makeDir(ep);
        makeFile(ep + "/type", in.ConsumeRandomLengthString(1500));
        break;
    case 6:
        makeDir(ep);
        break;
    case 7: // "type" that cannot be read as a file
        makeDir(ep);
        if (in.ConsumeBool())
            makeDir(ep + "/type");
        else
            symlink("missing", (ep + "/type").c_str());
        break;
    case 8: // an entry whose name only contains "type"
        makeDir(ep);
        makeFile(ep + "/" + nameFrom(in, 6, false) + "type", "Interrupt\n");
        break;
    case 9: // an endpoint that is no folder
        makeFile(ep, "Interrupt\n");
        break;
    default:
        if (in.ConsumeBool())
            makeDir(iface + "/" + nameFrom(in, 12, false));
        else
            makeFile(iface + "/" + nameFrom(in, 12, false), "");
        break;
    }
}

std::vector<std::string> commandLine(FuzzedDataProvider &in, const std::string &device)
{
    static const char *const options[] = {"-a", "-d", "-s", "-x", "-as", "-sd", "--", "-"};
    std::vector<std::string> args;
    if (in.ConsumeIntegralInRange(0, 7) != 0)
        args.push_back("-s");
    for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
        args.push_back(options[in.ConsumeIntegralInRange(0, 7)]);

    const std::string port = "ttyUSB" + std::to_string(in.ConsumeIntegralInRange(0, 15));
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
    case 1:
        args.push_back(device + "/1-1:1." + std::to_string(in.ConsumeIntegralInRange(-1, 7)) + "/"
                       + port + "/tty/" + port);
        break;
    case 2:
        args.push_back(device + "/1-1:1." + nameFrom(in, 12, false) + "/" + port);
        break;
    case 3:
        args.push_back(device + "/" + nameFrom(in, 40, true));
        break;
    case 4:
        args.push_back("");
        break;
    default:
        break; // no operand
    }
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        args.push_back(nameFrom(in, 8, false));
    return args;
}

bool isPortName(const std::string &line)
{
    for (size_t at = line.find("ttyUSB"); at != std::string::npos; at = line.find("ttyUSB", at + 1)) {
        if (at + 6 < line.size() && line[at + 6] >= '0' && line[at + 6] <= '9')
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string root = fuzz::scratchDir() + "/tree";
    const std::string device = root + "/1-1";
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    makeDir(root);
    makeDir(device);

    const int interfaces = in.ConsumeIntegralInRange(0, 6);
    for (int k = 0; k < interfaces; ++k) {
        if (in.ConsumeIntegralInRange(0, 7) == 0)
            continue; // a gap
        const std::string iface = device + "/1-1:1." + std::to_string(k);
        makeDir(iface);
        for (int n = in.ConsumeIntegralInRange(0, 5); n > 0; --n)
            addEntry(in, iface);
    }

    const int status = runProgram(commandLine(in, device));

    if (status < 0 || status > 2)
        fuzz::fail("exit status %d", status);
    if (!output.empty() && status != 1)
        fuzz::fail("printed %s and ended with %d", output.c_str(), status);
    for (size_t from = 0; from < output.size();) {
        const size_t end = output.find('\n', from);
        const std::string line = output.substr(from, end - from);
        if (!isPortName(line))
            fuzz::fail("printed \"%s\", which names no ttyUSB port", line.c_str());
        from = end + 1;
    }
    if (status == 2 && messages.empty())
        fuzz::fail("ended with 2 without a message");
    if (status == 0 && !messages.empty())
        fuzz::fail("ended with 0 after \"%s\"", messages.c_str());
    return 0;
}
