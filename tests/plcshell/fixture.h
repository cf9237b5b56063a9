// Shared set-up of the component tests: a temporary board root for the
// fixed paths, and the runtime host that loads libPlcShell.so.1.
#pragma once

#include "plcruntime.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Processes whose parent is this process, with their state letter
// ('Z' for a zombie).
inline std::map<int, char> childProcesses()
{
    std::map<int, char> children;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(it->path() / "stat");
        std::string stat;
        std::getline(in, stat);
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(paren + 1));
        char state = 0;
        int ppid = 0;
        if (rest >> state >> ppid && ppid == getpid())
            children[std::stoi(name)] = state;
    }
    return children;
}

// The pid a command wrote into `file` (0 while there is none).
inline pid_t pidIn(const fs::path &file)
{
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

// Whether `pid` runs; a zombie does not, and /proc tells it apart.
inline bool alive(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// This process's descriptors and what they refer to.
inline std::map<int, std::string> openDescriptors()
{
    std::map<int, std::string> fds;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        fs::path target = fs::read_symlink(it->path(), linkError);
        if (!linkError)
            fds[std::stoi(it->path().filename().string())] = target.string();
    }
    return fds;
}

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(tmp_.path().empty());
        root_ = tmp_.path();
        fs::create_directories(root_ / "sys/class/leds/ready");
        setenv("PANEL_BOARD_ROOT", root_.c_str(), 1);
        rt_ = std::make_unique<plcrt::Runtime>();
    }

    void TearDown() override
    {
        rt_.reset();
    }

    // Loads the component and starts it as the runtime does.
    void start()
    {
        std::string error;
        ASSERT_TRUE(rt_->load(PLCSHELL_LIBRARY, &error)) << error;
        ASSERT_EQ(rt_->start(), 0);
    }

    // Starts the component with its configured application running, so
    // that no clean-up interferes.
    void startRunningApp()
    {
        rt_->setConfiguredApp("App");
        rt_->setApps({{"App", PLC_APP_RUNNING, 0}});
        start();
    }

    plcrt::Runtime &rt() { return *rt_; }
    fs::path path(const std::string &name) const { return root_ / name; }

    // Everything written to the ready LED so far, in order.
    std::string led() const
    {
        std::ifstream in(root_ / "sys/class/leds/ready/brightness");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    template <typename Pred> static bool waitFor(Pred pred, std::chrono::milliseconds timeout)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // Waits until the LED has been given at least n characters; returns them.
    std::string ledAfter(size_t n, std::chrono::milliseconds timeout = 30s) const
    {
        waitFor([&] { return led().size() >= n; }, timeout);
        return led();
    }

    TempDir tmp_{"plcshell"};
    fs::path root_;
    std::unique_ptr<plcrt::Runtime> rt_;
};
