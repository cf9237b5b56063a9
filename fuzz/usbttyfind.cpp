// The input as a small sysfs-like tree of one USB device (interface folders
// with ttyUSB entries and endpoint folders whose "type" files say the
// transfer type; gaps, odd names, missing or unreadable type files) and a
// command line (notation at buildTree), then usbttyfind's own code on them,
// in this process (usbttyfind_shim.c: its exits come back here as returns).
//
// Properties: the program ends with status 0, 1 or 2; it prints only when
// it ends with 1, and only names of ttyUSB entries; it says why when it
// ends with 2; and when it returns by itself it has given back every
// allocation, pattern and file it took.

#include "fuzzsupport.h"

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

std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = std::min(text.find(' ', from), text.size());
        if (end > from)
            out.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

bool isPortName(const std::string &name)
{
    for (size_t at = name.find("ttyUSB"); at != std::string::npos; at = name.find("ttyUSB", at + 1)) {
        if (at + 6 < name.size() && name[at + 6] >= '0' && name[at + 6] <= '9')
            return true;
    }
    return false;
}

// One entry of an interface folder, in the notation of the case runner:
//   name        a folder (a ttyUSB port gets its tty folder, as the kernel makes it)
//   name=Text   an endpoint folder whose "type" file reads Text ("/" starts a new line)
//   name=@      an endpoint folder whose "type" is a dangling link
//   name=%      an endpoint folder whose "type" is a folder
//   name!       a plain file
void addEntry(const std::string &iface, const std::string &entry)
{
    const size_t eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    const bool plainFile = eq == std::string::npos && !name.empty() && name.back() == '!';
    if (plainFile)
        name.pop_back();
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == ".." || name.size() > 200)
        return;
    const std::string path = iface + "/" + name;
    if (plainFile) {
        makeFile(path, "");
        return;
    }
    makeDir(path);
    if (eq == std::string::npos) {
        if (isPortName(name))
            makeDir(path + "/tty");
        return;
    }
    std::string text = entry.substr(eq + 1);
    if (text == "@") {
        symlink("missing", (path + "/type").c_str());
    } else if (text == "%") {
        makeDir(path + "/type");
    } else {
        std::replace(text.begin(), text.end(), '/', '\n');
        makeFile(path + "/type", text + "\n");
    }
}

// The input as text: lines "K: entry entry..." fill interface folder
// 1-1:1.K of the device folder; a line "$ arg arg..." is the command line,
// with {T} standing for the device folder's path and '' for an empty
// argument. Without a command line, the program is given the first port of
// the highest interface, with -s.
std::vector<std::string> buildTree(const std::string &text, const std::string &device)
{
    std::vector<std::string> args;
    bool haveArgs = false;
    int highest = 0;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = std::min(text.find('\n', from), text.size());
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line[0] == '$') {
            haveArgs = true;
            args.clear();
            for (std::string word : words(line.substr(1))) {
                if (word == "''")
                    word.clear();
                for (size_t at; (at = word.find("{T}")) != std::string::npos;)
                    word.replace(at, 3, device);
                if (args.size() < 8)
                    args.push_back(word);
            }
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == 0 || colon > 2 || line.find_first_not_of("0123456789") != colon)
            continue;
        const int k = std::stoi(line.substr(0, colon));
        highest = std::max(highest, k);
        const std::string iface = device + "/1-1:1." + std::to_string(k);
        makeDir(iface);
        const std::vector<std::string> entries = words(line.substr(colon + 1));
        for (size_t i = 0; i < entries.size() && i < 16; ++i)
            addEntry(iface, entries[i]);
    }
    if (!haveArgs)
        args = {"-s", device + "/1-1:1." + std::to_string(highest) + "/ttyUSB0/tty/ttyUSB0"};
    return args;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string root = fuzz::scratchDir() + "/tree";
    const std::string device = root + "/1-1";
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    makeDir(root);
    makeDir(device);

    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> args = buildTree(text, device);
    // Relative paths of the command line stay inside the scratch folder.
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(fuzz::scratchDir().c_str()) != 0)
        fuzz::fail("cannot enter %s", fuzz::scratchDir().c_str());
    const int status = runProgram(args);
    if (fchdir(here) != 0)
        fuzz::fail("cannot return to the working folder");
    close(here);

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
