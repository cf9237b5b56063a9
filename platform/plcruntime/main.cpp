// plcruntime: runs libPlcShell on a PC the way the PLC runtime does, and
// plays a small IEC program from a script, so that an integrator can try
// the component's commands without the panel.
//
//   plcruntime [-q] [-l COMPONENT] [-r BOARD_ROOT] [SCRIPT | -]
//
// With -q the process is also the QWS server, as the runtime is on the
// panel (keyboard driver from QWS_KEYBOARD); its event loop runs during
// "sleep", and every key event it receives is printed.
//
// Script lines (# starts a comment):
//   config NAME | config -     the configured application (- for none)
//   app NAME STATE [FLAGS]     add or change an application record
//                              (STATE 1 = running, FLAGS e.g. 0x20)
//   fail SERVICE CODE          make a service lookup fail (before start)
//   start [MS]                 ExportFunctions, ImportFunctions,
//                              CreateInstance, hook 4; hook 20 every MS
//                              milliseconds (default 50)
//   exec COMMAND               sysexecute in the script's task; prints the status
//   run ID COMMAND             background command in function block ID; a
//                              PLC task executes every block once a
//                              millisecond and prints "[ID] line"
//   run3 ID [-t MS] [-e] COMMAND
//                              the same with a SYSEXECUTE3 block: -t sets
//                              its time limit in ms, -e delivers standard
//                              error too; at the end it prints
//                              "[ID] done, status N" (", timed out")
//   abort ID                   set block ID's ABORT (SYSEXECUTE3)
//   stop ID                    empty block ID's command (stop request)
//   wait ID [SECONDS]          wait until block ID is done (default 30)
//   sleep SECONDS
//   led                        print what the ready LED has been given
//   hook N                     deliver hook N
//   say TEXT                   print TEXT
//   end                        hook 12 and unload (also at the end of the script)
// With -q also:
//   pointer                    give the server its mouse handler
//   mouse X Y                  move the pointer
//   display                    print the background, cursor and C-string codec
#include "plcruntime.h"
#include "boardpath.h"
#include "qwsserver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// A SYSEXECUTE2 block, or a SYSEXECUTE3 block (withStatus).
struct Block {
    Block(const plcrt::Runtime &rt, bool withStatus)
    {
        if (withStatus)
            fb3 = std::make_unique<plcrt::StatusCommandBlock>(rt);
        else
            fb2 = std::make_unique<plcrt::CommandBlock>(rt);
    }
    void setCommand(const std::string &command)
    {
        fb3 ? fb3->setCommand(command) : fb2->setCommand(command);
    }
    void clearCommand() { fb3 ? fb3->clearCommand() : fb2->clearCommand(); }
    std::string execute()
    {
        if (fb3) {
            fb3->execute();
            return fb3->line();
        }
        fb2->execute();
        return fb2->output();
    }
    bool done() const { return fb3 ? fb3->done() : fb2->done(); }

    std::unique_ptr<plcrt::CommandBlock> fb2;
    std::unique_ptr<plcrt::StatusCommandBlock> fb3;
    bool active = false;
    bool finished = false;
};

struct Options3 {
    int32_t timeout = 0;
    bool errorLines = false;
};

class Program {
public:
    explicit Program(plcrt::Runtime &rt) : rt_(rt) {}
    ~Program() { task_.reset(); }

    void run(const std::string &id, const std::string &command, const Options3 *options = nullptr)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto &block = blocks_[id];
        if (!block || bool(block->fb3) != (options != nullptr))
            block = std::make_unique<Block>(rt_, options != nullptr);
        block->setCommand(command);
        if (options) {
            block->fb3->setTimeout(options->timeout);
            block->fb3->setErrorLines(options->errorLines);
            block->fb3->setAbort(false);
        }
        block->active = true;
        block->finished = false;
        if (!task_)
            task_ = std::make_unique<plcrt::PlcTask>(1ms, [this] { cycle(); return true; });
    }

    void stop(const std::string &id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = blocks_.find(id);
        if (it != blocks_.end())
            it->second->clearCommand();
    }

    void abort(const std::string &id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = blocks_.find(id);
        if (it != blocks_.end() && it->second->fb3)
            it->second->fb3->setAbort(true);
    }

    bool wait(const std::string &id, std::chrono::seconds timeout)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = blocks_.find(id);
                if (it == blocks_.end() || it->second->finished)
                    return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    void end() { task_.reset(); }

private:
    void cycle()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto &[id, block] : blocks_) {
            if (!block->active)
                continue;
            std::string line = block->execute();
            if (!line.empty()) {
                if (line.back() == '\n')
                    line.pop_back();
                std::printf("[%s] %s\n", id.c_str(), line.c_str());
            }
            if (block->done()) {
                // The program takes its command back so that it does not start again.
                block->clearCommand();
                block->active = false;
                block->finished = true;
                if (block->fb3)
                    std::printf("[%s] done, status %d%s\n", id.c_str(), block->fb3->status(),
                                block->fb3->timedOut() ? ", timed out" : "");
                else
                    std::printf("[%s] done\n", id.c_str());
            }
            std::fflush(stdout);
        }
    }

    plcrt::Runtime &rt_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Block>> blocks_;
    std::unique_ptr<plcrt::PlcTask> task_;
};

std::string rest(std::istringstream &in)
{
    std::string text;
    std::getline(in, text);
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

void usage()
{
    std::fprintf(stderr, "usage: plcruntime [-q] [-l COMPONENT] [-r BOARD_ROOT] [SCRIPT | -]\n");
}

} // namespace

int main(int argc, char **argv)
{
    std::string component = "libPlcShell.so.1";
    bool server = false;
    int opt;
    while ((opt = getopt(argc, argv, "ql:r:h")) != -1) {
        switch (opt) {
        case 'q':
            server = true;
            break;
        case 'l':
            component = optarg;
            break;
        case 'r':
            setenv("PANEL_BOARD_ROOT", optarg, 1);
            break;
        default:
            usage();
            return opt == 'h' ? 0 : 2;
        }
    }
    std::ifstream file;
    std::istream *script = &std::cin;
    if (optind < argc && std::string(argv[optind]) != "-") {
        file.open(argv[optind]);
        if (!file) {
            std::fprintf(stderr, "plcruntime: cannot read %s\n", argv[optind]);
            return 2;
        }
        script = &file;
    }

    std::unique_ptr<plcrt::QwsServer> qws;
    if (server)
        qws = std::make_unique<plcrt::QwsServer>(argc, argv);
    plcrt::Runtime rt;
    std::string error;
    if (!rt.load(component, &error)) {
        std::fprintf(stderr, "plcruntime: %s\n", error.c_str());
        return 1;
    }
    Program program(rt);
    int status = 0;
    std::string text;
    while (std::getline(*script, text)) {
        std::istringstream in(text);
        std::string cmd;
        if (!(in >> cmd) || cmd[0] == '#')
            continue;
        if (cmd == "config") {
            std::string name = rest(in);
            rt.setConfiguredApp(name == "-" ? std::nullopt : std::optional<std::string>(name));
        } else if (cmd == "app") {
            std::string name, flags = "0";
            int32_t state = 0;
            in >> name >> state >> flags;
            rt.setAppState(name, state, uint32_t(std::stoul(flags, nullptr, 0)));
        } else if (cmd == "fail") {
            std::string service;
            int32_t code = 1;
            in >> service >> code;
            rt.failLookup(service, code);
        } else if (cmd == "start") {
            int32_t r = rt.start();
            std::printf("start: %d\n", r);
            int period = 50;
            in >> period;
            rt.startCycleHook(std::chrono::milliseconds(period > 0 ? period : 50));
        } else if (cmd == "exec") {
            std::printf("exec: status %d\n", rt.sysexecute(rest(in)));
        } else if (cmd == "run") {
            std::string id;
            in >> id;
            program.run(id, rest(in));
        } else if (cmd == "run3") {
            std::string id, word;
            in >> id;
            Options3 options;
            std::string command;
            while (in >> word) {
                if (word == "-t" && in >> options.timeout)
                    continue;
                if (word == "-e") {
                    options.errorLines = true;
                    continue;
                }
                std::string more;
                std::getline(in, more);
                command = word + more;
                break;
            }
            program.run(id, command, &options);
        } else if (cmd == "abort") {
            std::string id;
            in >> id;
            program.abort(id);
        } else if (cmd == "stop") {
            std::string id;
            in >> id;
            program.stop(id);
        } else if (cmd == "wait") {
            std::string id;
            int seconds = 30;
            in >> id >> seconds;
            if (!program.wait(id, std::chrono::seconds(seconds))) {
                std::printf("[%s] still running after %d s\n", id.c_str(), seconds);
                status = 1;
            }
        } else if (cmd == "sleep") {
            double seconds = 0;
            in >> seconds;
            auto time = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::duration<double>(seconds));
            if (qws)
                qws->processEvents(time);
            else
                std::this_thread::sleep_for(time);
        } else if (cmd == "led") {
            char path[512];
            std::string shown;
            if (panelBoardPath("/sys/class/leds/ready/brightness", path, sizeof path)) {
                std::ifstream led(path);
                std::getline(led, shown, '\0');
            }
            std::printf("led: \"%s\"\n", shown.c_str());
        } else if (cmd == "hook") {
            uint32_t n = 0;
            in >> n;
            std::printf("hook %u: %d\n", n, rt.hook(n));
        } else if (qws && cmd == "pointer") {
            qws->attachPointer();
        } else if (qws && cmd == "mouse") {
            int x = 0, y = 0;
            in >> x >> y;
            qws->movePointer(x, y);
        } else if (qws && cmd == "display") {
            std::printf("display: %s\n", plcrt::QwsServer::display().c_str());
        } else if (cmd == "say") {
            std::printf("%s\n", rest(in).c_str());
        } else if (cmd == "end") {
            break;
        } else {
            std::fprintf(stderr, "plcruntime: unknown script line: %s\n", text.c_str());
            status = 2;
            break;
        }
        std::fflush(stdout);
    }
    program.end();
    rt.unload();
    return status;
}
