// plcruntime: runs libPlcShell on a PC the way the PLC runtime does, and
// plays a small IEC program from a script, so that an integrator can try
// the component's commands without the panel. The script language is in
// kHelp below (plcruntime -h); doc/runtime-host.md shows it and an example.
#include "plcruntime.h"
#include "ballast.h"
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
    // Makes one of fb2 and fb3 and leaves the other null. The methods below test fb3 to choose the
    // block, so exactly one of the two has to exist.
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
    // Runs the block once and returns the output line of that one execution; cycle() takes an
    // empty string as no line.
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
    int32_t slot() const { return fb3 ? fb3->slot() : fb2->slot(); }

    std::unique_ptr<plcrt::CommandBlock> fb2;
    std::unique_ptr<plcrt::StatusCommandBlock> fb3;
    // cycle() passes over a block that is not active. The block stays in the map and keeps its
    // state for the next run of the same ID.
    bool active = false;
    // Cleared by run(), set by cycle() when the run ends, and polled by wait().
    bool finished = false;
    // What has been printed of this run of the block.
    int32_t shownSlot = 0;
    // Latched as soon as this run shows a SLOT other than 0, so it stays true when SLOT returns to
    // 0 at the end.
    bool hadSlot = false;
    bool shownWaiting = false;
};

// LINE as an IEC string literal, so that its line end (or the lack of
// one) and every other byte show: $L, $R, $T, $$, $' and $hh.
std::string iecLiteral(const std::string &text)
{
    // For example, the text it's 5$ followed by a line feed becomes 'it$'s 5$$$L'.
    std::string out = "'";
    // The bytes are taken as unsigned so that 0xC3 prints as $C3; a negative char would be widened
    // to FFFFFFC3 and cut off by the small buffer.
    for (unsigned char c : text) {
        switch (c) {
        case '\n': out += "$L"; break;
        case '\r': out += "$R"; break;
        case '\t': out += "$T"; break;
        // The dollar sign and the quote are printable, so they need cases of their own: bare, one
        // would read as the start of an escape and the other as the end of the literal.
        case '$': out += "$$"; break;
        case '\'': out += "$'"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                // Room for the dollar sign, two hex digits and the terminating zero.
                char hex[4];
                std::snprintf(hex, sizeof hex, "$%02X", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    return out + "'";
}

// Inputs of a SYSEXECUTE3 block; the defaults are what run3 uses without -t and -e. A pointer to
// this also tells Program::run() which kind of block to make.
struct Options3 {
    int32_t timeout = 0;
    bool errorLines = false;
};

// The IEC program of the script: named blocks that one PLC task executes in turn. The script's
// thread calls the public methods while the task's thread is in cycle(), so both take mutex_
// before they touch a block. The Runtime must outlive this object, since the blocks and the task
// work through it.
class Program {
public:
    explicit Program(plcrt::Runtime &rt) : rt_(rt) {}
    ~Program() { task_.reset(); }

    // Starts a run of block `id` and returns at once; the task does the work. Without options the
    // block is a SYSEXECUTE2, with them a SYSEXECUTE3.
    void run(const std::string &id, const std::string &command, const Options3 *options = nullptr)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto &block = blocks_[id];
        // An ID keeps its block from run to run unless the kind changes: after "run a", a "run3 a"
        // compares false with true and gets a new block.
        if (!block || bool(block->fb3) != (options != nullptr))
            block = std::make_unique<Block>(rt_, options != nullptr);
        block->setCommand(command);
        if (options) {
            block->fb3->setTimeout(options->timeout);
            block->fb3->setErrorLines(options->errorLines);
            // A reused block still has ABORT set if its last run was aborted, and the new run must
            // not begin with it.
            block->fb3->setAbort(false);
        }
        block->active = true;
        block->finished = false;
        // Starts from the SLOT the block shows now, so that a value left by an earlier run is not
        // printed as a change.
        block->shownSlot = block->slot();
        block->hadSlot = false;
        block->shownWaiting = false;
        // The first run starts the task, which then serves every later block too. Its first
        // cycle() waits for the lock held here. The constant true keeps the task going until task_
        // is reset.
        if (!task_)
            task_ = std::make_unique<plcrt::PlcTask>(1ms, [this] { cycle(); return true; });
    }

    // Only empties COMMAND. The block stays active, so the task goes on executing it and prints
    // its remaining lines and DONE. An unknown ID is ignored.
    void stop(const std::string &id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = blocks_.find(id);
        if (it != blocks_.end())
            it->second->clearCommand();
    }

    // Has no effect on an unknown ID or a SYSEXECUTE2 block, which has no ABORT. The input stays
    // set until the next run() of the ID.
    void abort(const std::string &id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = blocks_.find(id);
        if (it != blocks_.end() && it->second->fb3)
            it->second->fb3->setAbort(true);
    }

    // Polls until the block's run has ended; false means that the time ran out. An ID that was
    // never run counts as finished, so a mistyped one does not hold up the script.
    bool wait(const std::string &id, std::chrono::seconds timeout)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                // Held for the check alone: the task needs the same lock for its cycle, so it must
                // be free during the sleep.
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = blocks_.find(id);
                if (it == blocks_.end() || it->second->finished)
                    return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Stops the task but keeps the blocks. It has to come before the component is unloaded,
    // because cycle() calls into it.
    void end() { task_.reset(); }

private:
    // Executes every active block once and prints what changed: SLOT,
    // LINE, DONE (with STATUS and TIMEDOUT of SYSEXECUTE3).
    void cycle()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto &[id, block] : blocks_) {
            if (!block->active)
                continue;
            // SLOT and DONE are outputs of the execution, so they are read after it.
            const std::string line = block->execute();
            const int32_t slot = block->slot();
            block->hadSlot = block->hadSlot || slot != 0;
            // SYSEXECUTE2 leaves DONE of the last run set until it gets a slot.
            const bool done = block->done() && (block->hadSlot || block->fb3);
            // A change that comes with DONE is left to the DONE line, which carries SLOT itself: 0
            // to 3 prints "SLOT 3", while 3 to 0 at the end prints only "DONE, SLOT 0".
            if (slot != block->shownSlot && !done) {
                std::printf("[%s] SLOT %d\n", id.c_str(), int(slot));
                block->shownSlot = slot;
            } else if (slot == 0 && !block->hadSlot && !done && !block->shownWaiting) {
                std::printf("[%s] SLOT 0, waiting for a slot\n", id.c_str());
                block->shownWaiting = true;
            }
            // Comes before the DONE output, so a line delivered by the last execution is still
            // printed ahead of it.
            if (!line.empty())
                std::printf("[%s] LINE %s\n", id.c_str(), iecLiteral(line).c_str());
            if (done) {
                // The program takes its command back so that it does not start again.
                block->clearCommand();
                block->active = false;
                // wait() can see this only once the lock is released, and by then the DONE line
                // has been printed and flushed.
                block->finished = true;
                block->shownSlot = slot;
                if (block->fb3)
                    std::printf("[%s] DONE, SLOT %d, STATUS %d%s\n", id.c_str(), int(slot),
                                int(block->fb3->status()), block->fb3->timedOut() ? ", TIMEDOUT" : "");
                else
                    std::printf("[%s] DONE, SLOT %d\n", id.c_str(), int(slot));
            }
            // Whoever reads standard output through a pipe gets each line at once, not when the
            // buffer fills.
            std::fflush(stdout);
        }
    }

    plcrt::Runtime &rt_;
    // Guards blocks_ and the contents of the blocks. task_ needs no guard: only the script's
    // thread sets or resets it.
    std::mutex mutex_;
    // Sorted by ID, which is also the order in which cycle() executes the blocks. Entries are not
    // removed.
    std::map<std::string, std::unique_ptr<Block>> blocks_;
    std::unique_ptr<plcrt::PlcTask> task_;
};

// The unread part of the script line without its leading blanks; blanks inside and at the end
// stay, as a command may need them. Empty when nothing is left.
std::string rest(std::istringstream &in)
{
    std::string text;
    std::getline(in, text);
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

const char kUsage[] = "usage: plcruntime [-q] [-l COMPONENT] [-r BOARD_ROOT] [SCRIPT | -]\n";

const char kHelp[] =
    "\n"
    "Loads COMPONENT (default libPlcShell.so.1, found as dlopen finds it) as the\n"
    "PLC runtime does, and plays the IEC program of SCRIPT (standard input\n"
    "without one, or with -) line by line.\n"
    "  -q             the process is also the QWS server, as the runtime is on the\n"
    "                 panel (keyboard driver from QWS_KEYBOARD); its event loop\n"
    "                 runs during \"sleep\", and every key event it receives is\n"
    "                 printed\n"
    "  -l COMPONENT   the component to load\n"
    "  -r BOARD_ROOT  look up the panel's fixed paths (ready LED, settings files,\n"
    "                 pictures) below this folder\n"
    "  -h             this text\n"
    "\n"
    "Script lines (# starts a comment):\n"
    "  config NAME | config -     the configured application (- for none)\n"
    "  app NAME STATE [FLAGS]     add or change an application record\n"
    "                             (STATE 1 = running, FLAGS e.g. 0x20)\n"
    "  fail SERVICE CODE          make a service lookup fail (before start)\n"
    "  start [MS]                 ExportFunctions, ImportFunctions, CreateInstance,\n"
    "                             hook 4, then hook 20 every MS milliseconds\n"
    "                             (default 50); prints \"start: R\"\n"
    "  exec COMMAND               SYSEXECUTE in the script's task; prints\n"
    "                             \"exec: status N\" (N as system() returns it)\n"
    "  run ID COMMAND             SYSEXECUTE2 block ID runs COMMAND; one PLC task\n"
    "                             executes every block once a millisecond\n"
    "  run3 ID [-t MS] [-e] COMMAND\n"
    "                             the same with a SYSEXECUTE3 block: -t sets its\n"
    "                             TIMEOUT in ms, -e its STDERR\n"
    "  abort ID                   set block ID's ABORT (SYSEXECUTE3)\n"
    "  stop ID                    empty block ID's COMMAND (a stop request)\n"
    "  wait ID [SECONDS]          wait until block ID is done (default 30); prints\n"
    "                             \"[ID] still running after N s\" if it is not\n"
    "  sleep SECONDS              fractions too (0.5)\n"
    "  led                        print what the ready LED has been given\n"
    "  ballast MB                 hold MB megabytes that a thread rewrites every\n"
    "                             100 ms, as a runtime holds its application's\n"
    "                             data (0: none); prints \"ballast: MB MB\"\n"
    "  hook N                     deliver hook N; prints \"hook N: R\"\n"
    "  say TEXT                   print TEXT\n"
    "  end                        hook 12 and unload (also at the end of the script)\n"
    "With -q also:\n"
    "  pointer                    give the server its mouse handler\n"
    "  mouse X Y                  move the pointer\n"
    "  display                    print the background, cursor and C-string codec\n"
    "\n"
    "What the task prints of block ID, after the execution that shows it:\n"
    "  [ID] SLOT n                      SLOT became n (1 to 9)\n"
    "  [ID] SLOT 0, waiting for a slot  all nine slots are in use (said once)\n"
    "  [ID] LINE 'text$L'               LINE, as an IEC string: $L line feed,\n"
    "                                   $R carriage return, $T tab, $$ and $' for\n"
    "                                   $ and ', $hh any other byte; without $L at\n"
    "                                   its end, a piece of a longer line or a last\n"
    "                                   line without a line feed\n"
    "  [ID] DONE, SLOT 0                DONE: ended, every line delivered\n"
    "  [ID] DONE, SLOT 0, STATUS N      the same for SYSEXECUTE3, with \", TIMEDOUT\"\n"
    "                                   when TIMEDOUT is TRUE\n"
    "Once a block is done, the task empties its COMMAND so that it does not\n"
    "start again.\n"
    "\n"
    "Exit status: 0; 1 when the component cannot be loaded or a wait ran out;\n"
    "2 for a usage error, a script that cannot be read or an unknown script line.\n";

} // namespace

int main(int argc, char **argv)
{
    std::string component = "libPlcShell.so.1";
    bool server = false;
    int opt;
    // A colon marks an option that takes a value, so -l and -r without one end in the default
    // case.
    while ((opt = getopt(argc, argv, "ql:r:h")) != -1) {
        switch (opt) {
        case 'q':
            server = true;
            break;
        case 'l':
            component = optarg;
            break;
        case 'r':
            // The 1 replaces a value inherited from the environment. This happens before the
            // component is loaded.
            setenv("PANEL_BOARD_ROOT", optarg, 1);
            break;
        case 'h':
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        default:
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::ifstream file;
    std::istream *script = &std::cin;
    if (optind < argc && std::string(argv[optind]) != "-") {
        // Opened ahead of the server and the component, so an unreadable script ends with 2 before
        // either is started.
        file.open(argv[optind]);
        if (!file) {
            std::fprintf(stderr, "plcruntime: cannot read %s\n", argv[optind]);
            return 2;
        }
        script = &file;
    }

    // Made after the options and the script name have been read, since it takes argc by reference.
    // Declared before the Runtime, it is destroyed after it.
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
    std::unique_ptr<plcrt::Ballast> ballast;
    // The exit status. A wait that runs out sets 1 and the script goes on; an unknown line sets 2
    // and ends it, replacing an earlier 1.
    int status = 0;
    std::string text;
    while (std::getline(*script, text)) {
        std::istringstream in(text);
        std::string cmd;
        // Skips blank lines too. Only a # at the start of the first word makes a comment, so "say
        // # x" prints "# x".
        if (!(in >> cmd) || cmd[0] == '#')
            continue;
        if (cmd == "config") {
            std::string name = rest(in);
            rt.setConfiguredApp(name == "-" ? std::nullopt : std::optional<std::string>(name));
        } else if (cmd == "app") {
            // Read as text because stoul with base 0 accepts a 0x prefix, which reading a number
            // from the stream does not by default: 0x20 and 32 give the same flags.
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
            // Text that is not a number is read as 0, so it gets the default period as well, as
            // does a negative number.
            rt.startCycleHook(std::chrono::milliseconds(period > 0 ? period : 50));
        } else if (cmd == "exec") {
            // Called in this thread, so the next script line waits for its return, unlike run.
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
            // Takes options up to the first other word, which begins the command: "-t 500 -e ls
            // -l" gives a timeout of 500, error lines and the command "ls  -l".
            while (in >> word) {
                if (word == "-t" && in >> options.timeout)
                    continue;
                if (word == "-e") {
                    options.errorLines = true;
                    continue;
                }
                std::string more;
                std::getline(in, more);
                // `more` still begins with the blanks after the word, so joining the two restores
                // the spacing of the script.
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
            // Stays 30 when nothing follows the ID.
            int seconds = 30;
            in >> id >> seconds;
            if (!program.wait(id, std::chrono::seconds(seconds))) {
                std::printf("[%s] still running after %d s\n", id.c_str(), seconds);
                status = 1;
            }
        } else if (cmd == "sleep") {
            double seconds = 0;
            in >> seconds;
            // Cuts off fractions of a millisecond: 0.5 becomes 500 ms, 0.0015 becomes 1 ms.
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
                // With a zero byte as the delimiter, the whole file is read, line ends included.
                // Without a path or a readable file the text stays empty.
                std::getline(led, shown, '\0');
            }
            std::printf("led: \"%s\"\n", shown.c_str());
        } else if (cmd == "ballast") {
            size_t megabytes = 0;
            in >> megabytes;
            // The old image goes before the new one is made, so that the two do not add up.
            ballast.reset();
            if (megabytes)
                ballast = std::make_unique<plcrt::Ballast>(megabytes, true);
            // Shifting by 20 turns bytes into megabytes: 67108864 gives 64.
            std::printf("ballast: %zu MB\n", ballast ? ballast->bytes() >> 20 : 0);
        } else if (cmd == "hook") {
            uint32_t n = 0;
            in >> n;
            std::printf("hook %u: %d\n", n, rt.hook(n));
        } else if (qws && cmd == "pointer") {
            // Without -q the three server commands fail their test of qws and end up as unknown
            // script lines.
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
    // The task must stop before the component is unloaded, or a block could be executing in code
    // that is no longer there. An unknown line and "end" come through here too.
    program.end();
    rt.unload();
    return status;
}
