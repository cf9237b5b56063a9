// Shared set-up of the component tests: a temporary board root for the
// fixed paths, the runtime host that loads libPlcShell.so.1 and starts it,
// and what the tests look at in /proc.
#pragma once

#include "boardroot.h"
#include "plcruntime.h"
#include "procfds.h"
#include "procstate.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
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
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What became of the test that is running now, run again as a program of
// its own (rerunCurrentTest).
enum class Rerun { Passed, Failed, CannotRun };

// Runs the test that is running now again, as a program of its own behind
// `wrapper` (a command line that runs its arguments after it, as `unshare
// -m` does), through the ARM build's emulator where the tests run under
// one, with the environment variable `marker` set, so that the test knows
// it runs there. Its output goes into `log`. CannotRun: the program could
// not be started behind the wrapper (status 126).
inline Rerun rerunCurrentTest(const std::string &marker, const std::string &wrapper, const fs::path &log)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string emulator = PLCSHELL_TEST_EMULATOR;  // the ARM build's, under which this runs
    const std::string command = marker + "=1 " + wrapper + " " + emulator + " '" + self + "' --gtest_filter='" +
                                filter + "' >'" + log.string() + "' 2>&1";
    const int rc = std::system(command.c_str());
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 126)
        return Rerun::CannotRun;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 && text.str().find("[  PASSED  ] 1 test") != std::string::npos
        ? Rerun::Passed : Rerun::Failed;
}

// This process's descriptors and what they refer to, by number.
inline std::map<int, std::string> openDescriptors()
{
    std::map<int, std::string> fds;
    for (const OpenFile &f : openFiles())
        fds[f.fd] = f.path;
    return fds;
}

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(tmp_.path().empty());
        root_ = tmp_.path();
        useBoardRoot(root_, {"sys/class/leds/ready"});
        rt_ = std::make_unique<plcrt::Runtime>();
    }

    void TearDown() override
    {
        rt_.reset();
    }

    // Loads libPlcShell.so.1 (or the copy in library_) into the runtime host.
    void loadComponent()
    {
        std::string error;
        ASSERT_TRUE(rt_->load(library_, &error)) << error;
    }

    // The component copied alone into a folder of the test, where the
    // runtime host then loads it from: no command helper beside it.
    fs::path useComponentWithoutHelper()
    {
        const fs::path folder = root_ / "component";
        fs::create_directories(folder);
        library_ = (folder / fs::path(PLCSHELL_LIBRARY).filename()).string();
        fs::copy_file(PLCSHELL_LIBRARY, library_, fs::copy_options::overwrite_existing);
        return folder;
    }

    // The command helper as it lies beside the component in the build.
    static fs::path builtHelper() { return fs::path(PLCSHELL_LIBRARY).parent_path() / "plcshellrun"; }

    // Loads the component and starts it as the runtime does.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(loadComponent());
        ASSERT_EQ(rt_->start(), 0);
    }

    // Loads the component and starts it step by step, going on after an
    // import that fails: a runtime that lacks services the component asks
    // for still creates it and calls its hooks.
    void startWhateverTheImports()
    {
        ASSERT_NO_FATAL_FAILURE(loadComponent());
        ASSERT_EQ(rt_->exportFunctions(), 0);
        rt_->importFunctions();
        ASSERT_NE(rt_->createInstance(rt_->init().cmpId), nullptr);
        rt_->hook(PLC_HOOK_INIT);
    }

    // The configured application is there and runs.
    void configureRunningApp()
    {
        rt_->setConfiguredApp("App");
        rt_->setApps({{"App", PLC_APP_RUNNING, 0}});
    }

    // Starts the component with its configured application running, so
    // that no clean-up interferes.
    void startRunningApp()
    {
        configureRunningApp();
        start();
    }

    // Waits until the LED has been given `chars` characters, and a moment
    // longer: the component's first pass, with the clean-up it makes when
    // the application does not run, is behind the commands that follow.
    void settle(size_t chars = 1)
    {
        ASSERT_TRUE(waitFor([&] { return led().size() >= chars; }, 30s));
        std::this_thread::sleep_for(100ms);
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

    // Executes `block` until `lines` holds a line, collecting what it gives.
    static bool executeUntilALine(plcrt::CommandBlock &block, std::vector<std::string> &lines,
                                  std::chrono::milliseconds timeout)
    {
        return waitFor([&] {
            block.execute();
            if (!block.output().empty())
                lines.push_back(block.output());
            return !lines.empty();
        }, timeout);
    }

    // Waits until the LED has been given at least n characters; returns them.
    std::string ledAfter(size_t n, std::chrono::milliseconds timeout = 30s) const
    {
        waitFor([&] { return led().size() >= n; }, timeout);
        return led();
    }

    TempDir tmp_{"plcshell"};
    fs::path root_;
    std::string library_ = PLCSHELL_LIBRARY;
    std::unique_ptr<plcrt::Runtime> rt_;
};
