#include "standins.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

bool readWhole(const std::string &path, std::string &content)
{
    FILE *in = fopen(path.c_str(), "rb");
    if (!in)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        content.append(buffer, n);
    const bool ok = !ferror(in);
    fclose(in);
    return ok;
}

bool writeWhole(const std::string &path, const std::string &content)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = fwrite(content.data(), 1, content.size(), out) == content.size();
    return fclose(out) == 0 && ok;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Replaces each text of an element that is exactly `from` (white space
// around it allowed) by `to`.
void replaceText(std::string &xml, const std::string &from, const std::string &to)
{
    size_t at = 0;
    while ((at = xml.find(from, at)) != std::string::npos) {
        size_t before = at;
        while (before > 0 && isSpace(xml[before - 1]))
            --before;
        size_t after = at + from.size();
        while (after < xml.size() && isSpace(xml[after]))
            ++after;
        if (before > 0 && xml[before - 1] == '>' && after < xml.size() && xml[after] == '<') {
            xml.replace(at, from.size(), to);
            at += to.size();
        } else {
            at += from.size();
        }
    }
}

bool longerFirst(const std::string &a, const std::string &b)
{
    return a.size() > b.size();
}

} // namespace

StandIns::StandIns()
{
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kbdkeymap.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(&name[0]))
        folder = &name[0];
}

StandIns::~StandIns()
{
    for (size_t i = 0; i < standIns.size(); ++i) {
        if (standIns[i].file != standIns[i].real)
            unlink(standIns[i].file.c_str());
    }
    if (!map.empty())
        unlink(map.c_str());
    if (!fifo.empty())
        unlink(fifo.c_str());
    if (!folder.empty())
        rmdir(folder.c_str());
}

bool StandIns::prepare(const std::string &path, const std::vector<std::string> &paths, bool live)
{
    if (!valid()) {
        fprintf(stderr, "kbdkeymap: cannot make a working folder: %s\n", strerror(errno));
        return false;
    }
    fifo = folder + "/event0";
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        fprintf(stderr, "kbdkeymap: cannot make %s: %s\n", fifo.c_str(), strerror(errno));
        fifo.clear();
        return false;
    }

    std::vector<std::string> distinct(paths);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // A path that contains another is replaced first.
    std::stable_sort(distinct.begin(), distinct.end(), longerFirst);

    std::string xml;
    if (!readWhole(path, xml)) {
        fprintf(stderr, "kbdkeymap: cannot read %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    for (size_t i = 0; i < distinct.size(); ++i) {
        StandIn standIn;
        standIn.real = distinct[i];
        if (live) {
            standIn.file = distinct[i];
        } else {
            char name[32];
            snprintf(name, sizeof name, "/brightness-%u", unsigned(i + 1));
            standIn.file = folder + name;
            if (!writeWhole(standIn.file, std::string())) {
                fprintf(stderr, "kbdkeymap: cannot make %s: %s\n", standIn.file.c_str(),
                        strerror(errno));
                return false;
            }
            replaceText(xml, standIn.real, standIn.file);
        }
        standIns.push_back(standIn);
    }
    map = folder + "/keymap.xml";
    if (!writeWhole(map, xml)) {
        fprintf(stderr, "kbdkeymap: cannot write %s: %s\n", map.c_str(), strerror(errno));
        map.clear();
        return false;
    }
    return true;
}

std::string StandIns::fileFor(const std::string &real) const
{
    for (size_t i = 0; i < standIns.size(); ++i) {
        if (standIns[i].real == real)
            return standIns[i].file;
    }
    return std::string();
}
