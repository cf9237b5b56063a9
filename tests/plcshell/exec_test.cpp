// Shell commands from IEC code, end to end through the runtime host:
// sysexecute, the background command block and its line protocol, slots,
// stop requests, the clean-up when the application stops, and several
// PLC tasks at once.
#include "fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

namespace {

class CommandTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        startRunningApp();
    }

    std::string gate(const std::string &name) const
    {
        // Commands start with a program: the nice prefix goes in front of
        // them. The gate also opens when the test's folder goes away.
        return "sh -c 'while [ -d " + root_.string() + " ] && [ ! -e " + path(name).string() +
               " ]; do sleep 0.02; done'";
    }
    void open(const std::string &name) const { std::ofstream(path(name)).put('x'); }
};

std::string shellOf(const std::string &command)
{
    // What a command that prints its shell's argument list sees.
    return "sh -c " + command + " \n";
}

const std::string kShowShell = "tr '\\0' ' ' < /proc/$$/cmdline; echo";

TEST_F(CommandTest, BackgroundCommandsDeliverTheirOutputLineByLine)
{
    struct Case {
        const char *what;
        std::string command;
        std::vector<std::string> lines;
        std::chrono::milliseconds collectAfter = 0ms;  // block not executed meanwhile
        int rounds = 1;                                // command left in place
        bool unterminated = false;                     // command fills all 256 bytes
    };
    const std::string renice = "renice -n 0 -p $$ >/dev/null; " + kShowShell;
    const std::string longCommand = "echo " + std::string(251, 'b');
    const std::vector<Case> cases = {
        {"two short lines, then done", "echo one; echo two", {"one\n", "two\n"}},
        {"no output, then done", "true", {}},
        {"a 300-character line in two pieces", "head -c 300 /dev/zero | tr '\\0' a; echo",
         {std::string(253, 'a'), std::string(47, 'a') + "\n"}},
        {"last line without newline while the pending line was full", "echo one; printf two",
         {"one\n", "two"}, 2500ms},
        {"commands run through nice", kShowShell, {"/bin/sh -c " + kShowShell + " \n"}},
        {"at niceness 19", "cut -d' ' -f19 /proc/self/stat", {"19\n"}},
        {"a command calling renice runs as it is", renice, {shellOf(renice)}},
        {"a command left in place starts again", "echo again", {"again\n"}, 0ms, 2},
        {"an unterminated command is cut at 255 characters", longCommand,
         {std::string(250, 'b') + "\n"}, 0ms, 1, true},
    };
    ASSERT_LE(cases.size(), 9u);

    std::vector<std::vector<std::vector<std::string>>> seen(cases.size());
    std::vector<std::thread> tasks;
    for (size_t i = 0; i < cases.size(); ++i) {
        tasks.emplace_back([&, i] {
            const Case &c = cases[i];
            plcrt::CommandBlock block(rt());
            if (c.unterminated) {
                block.setRawCommand(c.command.data(), c.command.size());
            } else {
                block.setCommand(c.command);
            }
            for (int round = 0; round < c.rounds; ++round) {
                if (c.collectAfter > 0ms) {
                    block.execute();
                    std::this_thread::sleep_for(c.collectAfter);
                }
                auto lines = plcrt::runToDone(block, 60s);
                seen[i].push_back(lines.value_or(std::vector<std::string>{"<timed out>"}));
                EXPECT_EQ(block.slot(), 0);
            }
        });
    }
    for (auto &t : tasks)
        t.join();
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<std::vector<std::string>> expected(cases[i].rounds, cases[i].lines);
        EXPECT_EQ(seen[i], expected) << cases[i].what;
    }
}

// Whatever the shell accepts works as a command, at the lowest priority
// (niceness 19: Linux caps the increment of 20 there) unless the command
// sets its own.
TEST_F(CommandTest, CommandsAreWholeShellCommandsAtTheLowestPriority)
{
    struct Case {
        std::string command;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"cd / && pwd", {"/\n"}},
        {"for w in a b; do echo $w; done", {"a\n", "b\n"}},
        {"if [ -d / ]; then echo yes; else echo no; fi", {"yes\n"}},
        {"(echo sub; echo shell)", {"sub\n", "shell\n"}},
        {"X=7 printenv X", {"7\n"}},
        {"exec echo replaced", {"replaced\n"}},
        {"echo \"two  spaces\" 'and $quotes'", {"two  spaces and $quotes\n"}},
        {"nice", {"19\n"}},
        {"nice -n 3 nice", {"3\n"}},
    };
    std::vector<std::optional<std::vector<std::string>>> seen(cases.size());
    std::vector<std::thread> tasks;
    for (size_t i = 0; i < cases.size(); ++i) {
        tasks.emplace_back([&, i] {
            plcrt::CommandBlock block(rt());
            block.setCommand(cases[i].command);
            seen[i] = plcrt::runToDone(block, 60s);
        });
    }
    for (auto &t : tasks)
        t.join();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].lines) << cases[i].command;
}

// A block only ever sees its own command. Its handle may name a slot that
// another block took after the clean-up of an application stop, or it may
// be a copy of the instance that started the command (an IEC assignment
// copies the handle): then its command is over for it (for a copy, once
// the original has executed after it), and neither its executions nor its
// stop request touch the other block's command.
TEST_F(CommandTest, ABlockSeesAndStopsOnlyItsOwnCommand)
{
    struct Case {
        const char *what;
        bool copy;          // else: the slot was taken over after a stop
        bool stopRequest;   // the stale block's command emptied
    };
    const Case cases[] = {
        {"taken over, command in place", false, false},
        {"taken over, stop request", false, true},
        {"copy, command in place", true, false},
        {"copy, stop request", true, true},
    };
    auto ledShowsNext = [&](char c) {
        size_t from = led().size();
        return waitFor([&] { return led().find(c, from) != std::string::npos; }, 30s);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        plcrt::CommandBlock owner(rt());
        owner.setCommand("echo mine; " + gate("gate"));
        ASSERT_TRUE(waitFor([&] { owner.execute(); return owner.output() == "mine\n"; }, 60s));
        const int32_t slot = owner.slot();

        plcrt::CommandBlock copy(rt()), taker(rt());
        plcrt::CommandBlock &stale = c.copy ? copy : owner;
        plcrt::CommandBlock *other = &owner;
        if (c.copy) {
            copy.raw() = owner.raw();
        } else {
            // The application stops: the clean-up closes the command and
            // frees the slot; it runs again, and another block takes the slot
            // before the owner is executed again.
            rt().setAppState("App", 0);
            ASSERT_TRUE(ledShowsNext('1'));
            std::this_thread::sleep_for(200ms);
            rt().setAppState("App", PLC_APP_RUNNING);
            ASSERT_TRUE(ledShowsNext('0'));
            taker.setCommand("echo theirs; sleep 0.5; echo still");
            taker.execute();
            ASSERT_EQ(taker.slot(), slot);
            other = &taker;
        }
        if (c.stopRequest)
            stale.clearCommand();

        stale.execute();
        if (c.copy) {
            // A copy looks like an instance that an online change moved
            // until the original executes again: it waits, without a line.
            EXPECT_FALSE(stale.done());
            EXPECT_EQ(stale.slot(), slot);
            EXPECT_EQ(stale.output(), "");
            owner.execute();
            EXPECT_EQ(owner.output(), "");
            stale.execute();
        }
        EXPECT_TRUE(stale.done());
        EXPECT_EQ(stale.slot(), 0);
        EXPECT_EQ(stale.output(), "");
        std::vector<std::string> staleLines, otherLines;
        auto cycle = [&] {
            if (!stale.done() || stale.slot() != 0)
                stale.execute();
            if (!stale.output().empty())
                staleLines.push_back(stale.output());
            other->execute();
            if (!other->output().empty())
                otherLines.push_back(other->output());
        };
        if (c.copy) {
            // The original goes on with its command until its gate opens.
            for (int i = 0; i < 100; ++i) {
                cycle();
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_FALSE(owner.done()) << "the copy did not stop the original";
            EXPECT_EQ(owner.slot(), slot);
            open("gate");
            ASSERT_TRUE(waitFor([&] { cycle(); return owner.done(); }, 60s));
            EXPECT_TRUE(otherLines.empty());
        } else {
            ASSERT_TRUE(waitFor([&] { cycle(); return taker.done(); }, 60s));
            EXPECT_EQ(otherLines, (std::vector<std::string>{"theirs\n", "still\n"}));
            open("gate");
        }
        EXPECT_TRUE(staleLines.empty());
        std::filesystem::remove(path("gate"));
    }
}

TEST_F(CommandTest, ATenthCommandWaitsForOneOfNineSlots)
{
    std::vector<std::unique_ptr<plcrt::CommandBlock>> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(std::make_unique<plcrt::CommandBlock>(rt()));
        blocks.back()->setCommand(i < 9 ? "echo up; " + gate("gate") : "echo tenth");
    }
    std::vector<std::vector<std::string>> lines(10);
    auto cycle = [&] {
        for (int i = 0; i < 10; ++i) {
            blocks[i]->execute();
            if (!blocks[i]->output().empty())
                lines[i].push_back(blocks[i]->output());
        }
    };
    auto nineUp = [&] {
        cycle();
        return std::all_of(lines.begin(), lines.begin() + 9, [](auto &l) { return !l.empty(); });
    };
    ASSERT_TRUE(waitFor(nineUp, 60s));
    std::set<int32_t> slots;
    for (int i = 0; i < 9; ++i)
        slots.insert(blocks[i]->slot());
    EXPECT_EQ(slots, (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(blocks[9]->slot(), 0);

    open("gate");
    ASSERT_TRUE(waitFor([&] { cycle(); return blocks[9]->done(); }, 60s));
    EXPECT_EQ(lines[9], std::vector<std::string>{"tenth\n"});
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(blocks[i]->done() || blocks[i]->slot() != 0) << i;
}

TEST_F(CommandTest, AStopRequestEndsTheCommandWithoutWaitingForIt)
{
    // A chatty command, and a silent one that would keep running for long.
    plcrt::CommandBlock chatty(rt()), silent(rt());
    chatty.setCommand("sh -c 'while true; do echo tick; sleep 0.01; done'");
    silent.setCommand("echo $$; exec sleep 120");
    std::vector<std::string> ticks;
    std::string silentPid;
    ASSERT_TRUE(waitFor([&] {
        chatty.execute();
        silent.execute();
        if (!chatty.output().empty())
            ticks.push_back(chatty.output());
        if (!silent.output().empty())
            silentPid = silent.output();
        return ticks.size() >= 3 && !silentPid.empty();
    }, 60s));

    chatty.clearCommand();
    silent.clearCommand();
    auto stoppedAt = std::chrono::steady_clock::now();
    auto chattyRest = plcrt::runToDone(chatty, 25s);
    auto silentRest = plcrt::runToDone(silent, 25s);
    ASSERT_TRUE(chattyRest && silentRest);
    EXPECT_TRUE(silentRest->empty());
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 25s) << "not held up by the silent command";
    ticks.insert(ticks.end(), chattyRest->begin(), chattyRest->end());  // pieces, never parts of lines
    EXPECT_EQ(std::set<std::string>(ticks.begin(), ticks.end()), std::set<std::string>{"tick\n"});
    kill(std::stoi(silentPid), SIGTERM);
}

TEST_F(CommandTest, ASilentCommandDoesNotHoldUpAChattyOne)
{
    plcrt::CommandBlock silent(rt()), chatty(rt());
    silent.setCommand(gate("gate"));
    chatty.setCommand("seq 0 49");
    silent.execute();
    auto lines = plcrt::runToDone(chatty, 25s);
    EXPECT_FALSE(silent.done());
    open("gate");
    ASSERT_TRUE(lines);
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back(std::to_string(i) + "\n");
    EXPECT_EQ(*lines, expected);
    auto silentLines = plcrt::runToDone(silent, 60s);
    ASSERT_TRUE(silentLines);
    EXPECT_TRUE(silentLines->empty());
}

TEST_F(CommandTest, AnApplicationStopClosesEveryCommandOncePerStop)
{
    auto ledShows = [&](char c) { return waitFor([&] { std::string l = led(); return !l.empty() && l.back() == c; }, 30s); };

    // Three lines wait: one pending, one read ahead, one in the pipe. Then
    // the command writes on until its pipe is closed, and says so.
    plcrt::CommandBlock first(rt());
    first.setCommand("echo a1; echo a2; echo a3; touch " + path("printed").string() +
                     "; sh -c 'while echo more; do sleep 0.05; done'; touch " + path("closed").string());
    first.execute();
    ASSERT_TRUE(waitFor([&] { return fs::exists(path("printed")); }, 60s));
    std::this_thread::sleep_for(1s);  // the worker hands the lines on meanwhile
    rt().setAppState("App", 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(path("closed")); }, 60s)) << "the clean-up closed the pipe";
    auto rest = plcrt::runToDone(first, 30s);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, std::vector<std::string>{"a1\n"}) << "the pending line still arrives";

    // While the application stays stopped, commands are not closed again.
    plcrt::CommandBlock second(rt());
    second.setCommand("sleep 1.5; echo b");
    auto lines = plcrt::runToDone(second, 60s);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, std::vector<std::string>{"b\n"});

    // The next stop closes again.
    rt().setAppState("App", PLC_APP_RUNNING);
    ASSERT_TRUE(ledShows('0'));
    plcrt::CommandBlock third(rt());
    third.setCommand("echo c; " + gate("gate2"));
    std::vector<std::string> thirdLines;
    ASSERT_TRUE(executeUntilALine(third, thirdLines, 60s));
    rt().setAppState("App", 0);
    ASSERT_TRUE(ledShows('1'));
    auto thirdRest = plcrt::runToDone(third, 30s);
    EXPECT_TRUE(thirdRest && thirdRest->empty());
    open("gate1");
    open("gate2");
}

// Stopped commands run on (their helpers leave, so they are init's); none
// is killed, and none leaves a zombie or any other child once it has
// ended, however many were stopped.
TEST_F(CommandTest, StoppedCommandsLeaveNoChildProcesses)
{
    const fs::path ended = path("ended");
    fs::create_directories(ended);
    const std::map<int, char> earlier = childProcesses();  // left by an earlier unload in this process
    auto children = [&] {
        std::map<int, char> now = childProcesses();
        for (const auto &[pid, state] : earlier)
            now.erase(pid);
        return now;
    };
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<plcrt::CommandBlock>> blocks;
        for (int i = 0; i < 9; ++i) {
            blocks.push_back(std::make_unique<plcrt::CommandBlock>(rt()));
            blocks.back()->setCommand("echo up; sleep 1; touch " + (ended / std::to_string(round * 9 + i)).string());
        }
        std::set<int> up;
        ASSERT_TRUE(waitFor([&] {
            for (int i = 0; i < 9; ++i) {
                blocks[i]->execute();
                if (blocks[i]->output() == "up\n")
                    up.insert(i);
            }
            return up.size() == 9;
        }, 60s));
        for (auto &block : blocks) {
            block->clearCommand();
            ASSERT_TRUE(plcrt::runToDone(*block, 10s));
        }
    }
    auto zombies = [&] {
        int n = 0;
        for (const auto &[pid, state] : children())
            n += state == 'Z';
        return n;
    };
    EXPECT_LE(children().size(), 9u) << "at most the helpers of the last round's commands";
    EXPECT_TRUE(waitFor([&] { return zombies() == 0; }, 10s));
    // Every stopped command ran to its end.
    EXPECT_TRUE(waitFor([&] {
        return std::distance(fs::directory_iterator(ended), fs::directory_iterator()) == 45;
    }, 30s));
    EXPECT_TRUE(waitFor([&] { return children().empty(); }, 10s)) << children().size() << " left";
}

TEST_F(CommandTest, SysexecuteReturnsTheStatusOfSystem)
{
    struct Case {
        std::string command;
        int32_t status;
    };
    const std::string file = path("made").string();
    const std::vector<Case> cases = {
        {"true", 0},
        {"exit 3", 3 << 8},
        {"echo x > " + file, 0},
        {std::string(84, 'x'), 127 << 8},  // fills the field: no terminator
    };
    for (const Case &c : cases) {
        // The parameter block alone on the heap, its result word not zero,
        // so that a read past the command shows.
        auto params = std::make_unique<SysExecuteParams>();
        std::memset(params.get(), 'A', sizeof *params);
        std::memcpy(params->command, c.command.data(), std::min(c.command.size(), sizeof params->command));
        if (c.command.size() < sizeof params->command)
            params->command[c.command.size()] = 0;
        rt().callExternal("sysexecute", params.get());
        EXPECT_EQ(params->result, c.status) << c.command;
    }
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(CommandTest, TasksReservingAtOnceGetDifferentSlots)
{
    auto allocBl = rt().symbolAs<int32_t (*)()>("alloc_bl");
    ASSERT_NE(allocBl, nullptr);
    std::mutex mutex;
    std::vector<int32_t> got;
    std::vector<std::thread> tasks;
    for (int t = 0; t < 4; ++t) {
        tasks.emplace_back([&] {
            for (int32_t slot; (slot = allocBl()) != 0;) {
                std::lock_guard<std::mutex> lock(mutex);
                got.push_back(slot);
            }
        });
    }
    for (auto &t : tasks)
        t.join();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Several PLC tasks run more blocks than there are slots, each block
// starting its command again and again: every block gets exactly its own
// lines, in order, every time.
TEST_F(CommandTest, SeveralTasksShareTheSlotsWithoutMixingLines)
{
    const int kTasks = 3, kBlocksPerTask = 4, kRounds = 3, kLines = 30;
    std::atomic<int> failures{0};
    std::vector<std::string> problems(kTasks);
    std::vector<std::thread> tasks;
    for (int t = 0; t < kTasks; ++t) {
        tasks.emplace_back([&, t] {
            struct Program {
                std::unique_ptr<plcrt::CommandBlock> block;
                std::string id;
                std::vector<std::string> lines;
                int rounds = 0;
                bool started = false;  // done from the last round stays set until a slot is free
            };
            std::vector<Program> programs;
            for (int b = 0; b < kBlocksPerTask; ++b) {
                Program p{std::make_unique<plcrt::CommandBlock>(rt()), std::to_string(t) + "." + std::to_string(b), {}, 0, false};
                p.block->setCommand("seq -f " + p.id + "-%g 0 " + std::to_string(kLines - 1));
                programs.push_back(std::move(p));
            }
            auto deadline = std::chrono::steady_clock::now() + 240s;
            int finished = 0;
            while (finished < kBlocksPerTask && std::chrono::steady_clock::now() < deadline) {
                for (Program &p : programs) {
                    if (p.rounds == kRounds)
                        continue;
                    p.block->execute();
                    if (!p.block->output().empty())
                        p.lines.push_back(p.block->output());
                    p.started = p.started || p.block->slot() != 0;
                    if (!p.started || !p.block->done())
                        continue;
                    p.started = false;
                    for (int i = 0; i < kLines; ++i) {
                        std::string want = p.id + "-" + std::to_string(i) + "\n";
                        if (size_t(i) >= p.lines.size() || p.lines[i] != want) {
                            failures++;
                            problems[t] += p.id + " round " + std::to_string(p.rounds) + " line " + std::to_string(i) +
                                           ": " + (size_t(i) < p.lines.size() ? p.lines[i] : "missing") + "; ";
                            break;
                        }
                    }
                    if (p.lines.size() != size_t(kLines))
                        failures++;
                    p.lines.clear();
                    if (++p.rounds == kRounds) {
                        p.block->clearCommand();
                        ++finished;
                    }
                }
                std::this_thread::sleep_for(1ms);
            }
            if (finished < kBlocksPerTask) {
                failures++;
                problems[t] += "timed out; ";
            }
        });
    }
    for (auto &t : tasks)
        t.join();
    EXPECT_EQ(failures.load(), 0) << problems[0] << problems[1] << problems[2];
}

} // namespace

namespace {

// Commands inherit no descriptor of the runtime process beyond their
// standard ones: not the ready LED, not another command's pipe.
TEST_F(ComponentTest, CommandsInheritNoDescriptorOfTheComponent)
{
    const std::map<int, std::string> before = openDescriptors();
    startRunningApp();
    ASSERT_TRUE(waitFor([&] { return !led().empty(); }, 30s));

    // Other commands hold pipes meanwhile.
    std::vector<std::unique_ptr<plcrt::CommandBlock>> others;
    for (int i = 0; i < 2; ++i) {
        others.push_back(std::make_unique<plcrt::CommandBlock>(rt()));
        others.back()->setCommand("echo up; while [ -d " + root_.string() + " ] && [ ! -e " +
                                  path("gate").string() + " ]; do sleep 0.02; done");
        ASSERT_TRUE(waitFor([&] { others.back()->execute(); return others.back()->output() == "up\n"; }, 60s));
    }
    std::set<std::string> components;
    for (const auto &[fd, target] : openDescriptors()) {
        auto old = before.find(fd);
        if ((old == before.end() || old->second != target) && target.rfind("/proc/", 0) != 0)
            components.insert(target);
    }
    ASSERT_FALSE(components.empty());

    const std::string list = "ls -l /proc/$$/fd";
    std::vector<std::string> lines;
    plcrt::CommandBlock block(rt());
    block.setCommand(list);
    auto background = plcrt::runToDone(block, 60s);
    ASSERT_TRUE(background);
    lines = *background;
    ASSERT_EQ(rt().sysexecute(list + " > " + path("fds").string()), 0);
    std::ifstream fds(path("fds"));
    for (std::string line; std::getline(fds, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 4u);

    for (const std::string &line : lines) {
        size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        std::string target = line.substr(arrow + 4);
        if (!target.empty() && target.back() == '\n')
            target.pop_back();
        EXPECT_EQ(components.count(target), 0u) << line;
    }
    std::ofstream(path("gate")).put('x');
}

// The clean-up follows the application on a panel whose ready LED is
// missing or fails.
TEST_F(ComponentTest, AnApplicationStopClosesCommandsWithoutAReadyLed)
{
    struct Case {
        const char *what;
        std::function<void(const fs::path &led)> breakLed;
    };
    const Case cases[] = {
        {"no LED", [](const fs::path &led) { fs::remove_all(led.parent_path()); }},
        {"the LED file is a folder", [](const fs::path &led) { fs::create_directory(led); }},
        {"writes to the LED fail", [](const fs::path &led) { fs::create_symlink("/dev/full", led); }},
        {"the LED file is a FIFO without a reader", [](const fs::path &led) { mkfifo(led.c_str(), 0600); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt_.reset();
        fs::remove_all(path("sys"));
        fs::create_directories(path("sys/class/leds/ready"));
        c.breakLed(path("sys/class/leds/ready/brightness"));
        rt_ = std::make_unique<plcrt::Runtime>();
        startRunningApp();

        plcrt::CommandBlock block(rt());
        block.setCommand("echo up; while [ -d " + root_.string() + " ]; do echo tick; sleep 0.1; done");
        ASSERT_TRUE(waitFor([&] { block.execute(); return block.output() == "up\n"; }, 60s));
        rt().setAppState("App", 0);
        auto stoppedAt = std::chrono::steady_clock::now();
        EXPECT_TRUE(plcrt::runToDone(block, 5s));
        EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 3s);
        // A reader frees a ready thread that waits in the FIFO's open(), so
        // that the unload does not wait for it for ever.
        const fs::path led = path("sys/class/leds/ready/brightness");
        const int reader = fs::is_fifo(led) ? ::open(led.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        rt_.reset();
        if (reader >= 0)
            close(reader);
    }
}

} // namespace
