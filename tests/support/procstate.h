// Processes as /proc shows them: a process's state and parent, this
// process's children, whether a process runs, and the pid a command wrote
// into a file.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// A process's state letter ('Z' for a zombie; 0 when it is gone) and its
// parent, from the stat file in its folder under /proc.
struct ProcessState {
    char state = 0;
    int ppid = 0;
};

inline ProcessState processState(const std::filesystem::path &dir)
{
    std::ifstream in(dir / "stat");
    std::string stat;
    std::getline(in, stat);
    ProcessState s;
    // The command name before the state may hold anything, ')' too.
    const size_t paren = stat.rfind(')');
    if (paren != std::string::npos)
        std::istringstream(stat.substr(paren + 1)) >> s.state >> s.ppid;
    return s;
}

// Processes whose parent is this process, with their state letter.
inline std::map<int, char> childProcesses()
{
    std::map<int, char> children;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const ProcessState s = processState(it->path());
        if (s.state && s.ppid == getpid())
            children[std::stoi(name)] = s.state;
    }
    return children;
}

// The pid a command wrote into `file` (0 while there is none).
inline pid_t pidIn(const std::filesystem::path &file)
{
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

// Whether `pid` runs; a zombie does not, and /proc tells it apart.
inline bool alive(pid_t pid)
{
    const char state = processState("/proc/" + std::to_string(pid)).state;
    return state && state != 'Z';
}
