// The IEC side of the background command blocks (SYSEXECUTE2 and
// SYSEXECUTE3), through the PLC runtime host with libPlcShell loaded and
// started as the runtime starts it. The bytes are a stretch of an IEC
// program's life: a sequence of operations on a few function-block
// instances of each kind (executions; commands set, left unterminated or
// taken back; slot handles, done flags, statuses, output lines and the
// block's own wait word overwritten with any value; time limits, aborts
// and standard error set; instances copied onto each other), calls of
// sysexecute, application stops and starts (the clean-up), the exit and
// init hooks, and short pauses in which the worker gets on with the
// commands.
//
// The program's instances live for the whole run, as an IEC program's do,
// and the worker's one-second start delay means that the commands of one
// input run during later ones; an input that fails may therefore need the
// state that the inputs before it left to fail again.
// Commands come from a fixed list of harmless, quick ones; text from the
// input only ever follows them as a shell comment.
//
// Properties, beside the sanitizers': an execution with a handle outside
// 0 to 9 touches nothing but the output line; every output line delivered
// is terminated and is a piece of the output of the command that this very
// instance started, through the handle its start gave it; a SYSEXECUTE3
// status is -1 or an exit code (128 + a signal is one too); sysexecute
// returns its command's status; descriptors and unreaped children do not
// pile up over the run (watchResources).

#include "fuzzsupport.h"
#include "plcruntime.h"
#include "procfds.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace {

// Background commands and the pieces of output a block receives from each
// (a line with its newline, or 253 characters of a longer one).
struct Background {
    const char *command;
    std::set<std::string> pieces;
};
const Background backgroundCommands[] = {
    {"echo x", {"x\n"}},
    {"true", {}},
    {"printf 'a\\nb'", {"a\n", "b"}},
    {"seq 1 40", [] {
         std::set<std::string> s;
         for (int i = 1; i <= 40; ++i)
             s.insert(std::to_string(i) + "\n");
         return s;
     }()},
    {"printf '%0300d\\n' 0", {std::string(253, '0'), std::string(47, '0') + "\n"}},
    {"nice -n 1 echo n", {"n\n"}},
    {"printf 'a\\0b\\n\\0c\\n'", {"ab\n", "c\n"}},   // NULs are left out
};
const int backgroundCount = sizeof backgroundCommands / sizeof backgroundCommands[0];

struct Status {
    const char *command;
    int32_t status;
};
const Status foregroundCommands[] = {{"true", 0}, {"exit 3", 3 << 8}, {"echo x >/dev/null", 0}};

// What SYSEXECUTE3 instances run: quick ones, and one that a short time
// limit or an abort catches running.
const Background statusCommands[] = {
    {"echo x", {"x\n"}},
    {"exit 3", {}},
    {"sleep 0.2; echo late", {"late\n"}},
    {"seq 1 5; exit 255", {"1\n", "2\n", "3\n", "4\n", "5\n"}},
};
const int statusCount = sizeof statusCommands / sizeof statusCommands[0];

const int kBlocks = 4;
const int kMaxOperations = 64;
const int kPauseBudgetMs = 25;
const char kApp[] = "App";

plcrt::Runtime *rt;
PlcCommandBlock *blocks[kBlocks];

// The commands each instance started and has not yet seen end, by the
// handle each start gave it. An instance is known by its address, so a
// handle the program overwrote, or copied from another instance, gives it
// lines only when it names one of these; any other handle must show the
// command ended, never another command's lines. A slot that another
// instance's start takes is no longer the earlier owner's.
std::map<int32_t, const Background *> started[kBlocks];

// The same for the SYSEXECUTE3 instances. Slots are one pool: a start of
// either kind takes the slot from every earlier owner of both kinds.
PlcStatusCommandBlock *statusBlocks[kBlocks];
std::map<int32_t, const Background *> started3[kBlocks];

// A block that presents a handle it did not get by a start is taken for
// the slot's owner moved by an online change once the owner has not
// executed for a while: it may get the owner's lines. Never those of the
// other block type.
void mayTakeOver(std::map<int32_t, const Background *> (&owners)[kBlocks], int b, int32_t handle)
{
    for (int k = 0; k < kBlocks; ++k) {
        const auto own = owners[k].find(handle);
        if (k != b && own != owners[k].end())
            owners[b][handle] = own->second;
    }
}

// A line that block b received through `handle` comes from the command
// it started under that handle; `kind` names the block type in messages.
void checkOwnLine(const std::map<int32_t, const Background *> &owned, const char *kind, int b,
                  int32_t handle, const char *line)
{
    const auto own = owned.find(handle);
    if (own == owned.end())
        fuzz::fail("%sblock %d received \"%s\" through handle %d, which it did not get by a start",
                   kind, b, line, int(handle));
    if (!own->second || !own->second->pieces.count(line))
        fuzz::fail("%sblock %d received \"%s\", which its command \"%s\" does not print", kind, b,
                   line, own->second ? own->second->command : "?");
}

void takenByAStart(int32_t slot)
{
    for (auto &owned : started)
        owned.erase(slot);
    for (auto &owned : started3)
        owned.erase(slot);
}

const Background *backgroundOf(const char *text, const Background *list = backgroundCommands,
                               int count = backgroundCount)
{
    for (int i = 0; i < count; ++i) {
        const Background &b = list[i];
        const size_t n = std::strlen(b.command);
        if (std::strncmp(text, b.command, n) == 0 && (text[n] == 0 || text[n] == ' '))
            return &b;
    }
    return nullptr;
}

void load()
{
    std::string error;
    if (!rt->load(PLCSHELL_LIBRARY, &error))
        fuzz::fail("cannot load the component: %s", error.c_str());
    if (const int32_t r = rt->start())
        fuzz::fail("the component did not start: %d", r);
}

void execute(int b)
{
    PlcCommandBlock *fb = blocks[b];
    const int32_t before = fb->slot;
    const bool starts = before == 0 && fb->command[0] != 0;
    char untouched[sizeof fb->untouched];
    std::memcpy(untouched, fb->untouched, sizeof untouched);

    SysExecute2Params params{fb};
    rt->callExternal("sysexecute2__main", &params);

    if (std::memcmp(untouched, fb->untouched, sizeof untouched) != 0)
        fuzz::fail("an execution wrote into the instance's first four bytes");
    if (before < 0 || before > 9) {
        if (fb->slot != before || fb->output[0] != 0)
            fuzz::fail("an execution with handle %d changed the handle to %d or left output",
                       int(before), int(fb->slot));
        return;
    }
    if (fb->slot < 0 || fb->slot > 9)
        fuzz::fail("an execution left handle %d", int(fb->slot));
    if (!starts && before != 0 && fb->slot == 0)
        started[b].erase(before);
    if (starts) {
        // The output line is not touched by a start.
        if (fb->slot != 0) {
            takenByAStart(fb->slot);
            started[b][fb->slot] = backgroundOf(fb->command);
        }
        return;
    }
    if (!std::memchr(fb->output, 0, sizeof fb->output))
        fuzz::fail("an execution left an unterminated output line");
    if (!fb->output[0])
        return;
    checkOwnLine(started[b], "", b, before, fb->output);
}

void execute3(int b)
{
    PlcStatusCommandBlock *fb = statusBlocks[b];
    const int32_t before = fb->slot;
    const bool starts = before == 0 && fb->command[0] != 0 && !fb->abort;
    const PlcStatusCommandBlock old = *fb;

    SysExecute3Params params{fb};
    rt->callExternal("sysexecute3__main", &params);

    if (std::memcmp(old.untouched, fb->untouched, sizeof old.untouched) != 0)
        fuzz::fail("a SYSEXECUTE3 execution wrote into the instance's first four bytes");
    if (std::memcmp(old.command, fb->command, sizeof old.command) != 0 || old.timeout != fb->timeout
        || old.abort != fb->abort || old.errorLines != fb->errorLines)
        fuzz::fail("a SYSEXECUTE3 execution changed an input");
    if (before < 0 || before > 9) {
        if (fb->slot != before || fb->line[0] != 0 || fb->status != old.status || fb->done != old.done)
            fuzz::fail("a SYSEXECUTE3 execution with handle %d changed more than its line", int(before));
        return;
    }
    if (fb->slot < 0 || fb->slot > 9)
        fuzz::fail("a SYSEXECUTE3 execution left handle %d", int(fb->slot));
    if (!std::memchr(fb->line, 0, sizeof fb->line))
        fuzz::fail("a SYSEXECUTE3 execution left an unterminated line");
    if (fb->status != old.status && (fb->status < -1 || fb->status > 255))
        fuzz::fail("SYSEXECUTE3 reported status %d", int(fb->status));
    if (!starts && before != 0 && fb->slot == 0)
        started3[b].erase(before);
    if (starts && fb->slot != 0) {
        takenByAStart(fb->slot);
        started3[b][fb->slot] = backgroundOf(fb->command, statusCommands, statusCount);
        return;
    }
    if (!fb->line[0])
        return;
    checkOwnLine(started3[b], "SYSEXECUTE3 ", b, before, fb->line);
}

// A command of the list, terminated, or filling all 256 bytes without a
// terminator: the rest is a shell comment of letters from the input.
void setCommand(FuzzedDataProvider &in, PlcCommandBlock *fb, bool unterminated)
{
    const char *text = backgroundCommands[in.ConsumeIntegralInRange(0, backgroundCount - 1)].command;
    std::memset(fb->command, 0, sizeof fb->command);
    std::strcpy(fb->command, text);
    if (!unterminated)
        return;
    const size_t length = std::strlen(text);
    fb->command[length] = ' ';
    fb->command[length + 1] = '#';
    const char letter = char('a' + in.ConsumeIntegralInRange(0, 25));
    std::memset(fb->command + length + 2, letter, sizeof fb->command - length - 2);
}

void sysexecute(FuzzedDataProvider &in)
{
    const Status &c = foregroundCommands[in.ConsumeIntegralInRange(0, 2)];
    auto *params = new SysExecuteParams;
    std::memset(params->command, in.ConsumeBool() ? 0 : ' ', sizeof params->command);
    std::memcpy(params->command, c.command, std::strlen(c.command));
    params->result = in.ConsumeIntegral<int32_t>();
    rt->callExternal("sysexecute", params);
    if (params->result != c.status)
        fuzz::fail("sysexecute(\"%s\") stored %d", c.command, int(params->result));
    delete params;
}

// Children of this process that have ended and are not reaped.
std::set<pid_t> zombieChildren()
{
    std::set<pid_t> out;
    const pid_t self = getpid();
    DIR *proc = opendir("/proc");
    while (dirent *d = proc ? readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(d->d_name);
        if (pid <= 0)
            continue;
        char path[64], stat[512] = {};
        std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
        FILE *f = std::fopen(path, "r");
        if (!f)
            continue;
        const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
        std::fclose(f);
        stat[n] = 0;
        const char *end = std::strrchr(stat, ')');
        char state = 0;
        int parent = 0;
        if (end && std::sscanf(end + 1, " %c %d", &state, &parent) == 2 && parent == self
            && state == 'Z')
            out.insert(pid);
    }
    if (proc)
        closedir(proc);
    return out;
}

int openDescriptors()
{
    return int(openFiles().size());
}

int baseDescriptors;

// Every two seconds. A command that has ended stays unreaped while its
// output waits for its block, so up to nine children (one per slot) may
// stay so for long; more than that which stayed since the last look, or
// more descriptors than nine running commands explain, end the run.
void watchResources()
{
    static auto last = std::chrono::steady_clock::now();
    static std::set<pid_t> zombies;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::seconds(2))
        return;
    last = now;
    const std::set<pid_t> current = zombieChildren();
    int stayed = 0;
    for (pid_t pid : current)
        stayed += int(zombies.count(pid));
    if (stayed > 9)
        fuzz::fail("%d children have stayed unreaped for more than two seconds", stayed);
    zombies = current;
    const int fds = openDescriptors();
    if (fds > baseDescriptors + 2 * 9 + 8)
        fuzz::fail("%d descriptors open, %d after start", fds, baseDescriptors);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string board = fuzz::scratchDir() + "/board";
    std::filesystem::create_directories(board + "/sys/class/leds/ready");
    setenv("PANEL_BOARD_ROOT", board.c_str(), 1);

    rt = new plcrt::Runtime;
    rt->setConfiguredApp(std::string(kApp));
    rt->setApps({{kApp, PLC_APP_RUNNING, 0}});
    load();
    for (PlcCommandBlock *&fb : blocks)
        fb = new PlcCommandBlock{};
    for (PlcStatusCommandBlock *&fb : statusBlocks)
        fb = new PlcStatusCommandBlock{};
    std::atexit([] { rt->unload(); });
    baseDescriptors = openDescriptors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int pausedMs = 0;
    for (int op = 0; op < kMaxOperations && in.remaining_bytes() > 0; ++op) {
        const int b = in.ConsumeIntegralInRange(0, kBlocks - 1);
        PlcCommandBlock *fb = blocks[b];
        PlcStatusCommandBlock *fb3 = statusBlocks[b];
        switch (in.ConsumeIntegralInRange(0, 25)) {
        case 0: case 1: case 2: case 3: case 4:
            execute(b);
            break;
        case 5:
            for (int i = 0; i < kBlocks; ++i)
                execute(i);
            break;
        case 6: case 7:
            setCommand(in, fb, false);
            break;
        case 8:
            setCommand(in, fb, true);
            break;
        case 9: // a stop request at the next execution
            fb->command[0] = 0;
            break;
        case 10: {
            const int32_t handle = in.ConsumeBool() ? in.ConsumeIntegralInRange(-1, 11)
                                                    : in.ConsumeIntegral<int32_t>();
            fb->slot = handle;
            mayTakeOver(started, b, handle);
            break;
        }
        case 11:
            fb->done = in.ConsumeIntegral<uint8_t>();
            break;
        case 12:
            std::memset(fb->output, in.ConsumeIntegral<char>(), sizeof fb->output);
            break;
        case 13: { // an assignment of instances in IEC code
            const int to = in.ConsumeIntegralInRange(0, kBlocks - 1);
            if (to != b) {
                std::memcpy(blocks[to], fb, sizeof *fb);
                mayTakeOver(started, to, fb->slot);
            }
            break;
        }
        case 14:
            rt->setAppState(kApp, in.ConsumeBool() ? PLC_APP_RUNNING : 0);
            break;
        case 15:
            rt->setConfiguredApp(in.ConsumeBool() ? std::optional<std::string>(kApp) : std::nullopt);
            break;
        case 16: {
            const int ms = in.ConsumeIntegralInRange(0, 8);
            if (pausedMs + ms <= kPauseBudgetMs) {
                pausedMs += ms;
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
            break;
        }
        case 17:
            sysexecute(in);
            break;
        case 18:
            rt->hook(PLC_HOOK_EXIT);
            rt->hook(PLC_HOOK_INIT);
            break;
        case 20: case 21:
            execute3(b);
            break;
        case 22: {
            const char *text = statusCommands[in.ConsumeIntegralInRange(0, statusCount - 1)].command;
            std::memset(fb3->command, 0, sizeof fb3->command);
            std::strcpy(fb3->command, text);
            if (in.ConsumeBool()) {   // unterminated, the rest a shell comment
                const size_t length = std::strlen(text);
                fb3->command[length] = ' ';
                fb3->command[length + 1] = '#';
                std::memset(fb3->command + length + 2, 'c', sizeof fb3->command - length - 2);
            }
            break;
        }
        case 23:
            switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0:
                fb3->timeout = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 300) : in.ConsumeIntegral<int32_t>();
                break;
            case 1:
                fb3->abort = in.ConsumeIntegral<uint8_t>();
                break;
            case 2:
                fb3->errorLines = in.ConsumeIntegral<uint8_t>();
                break;
            default:
                fb3->command[0] = 0;   // a stop request at the next execution
                break;
            }
            break;
        case 24:
            switch (in.ConsumeIntegralInRange(0, 4)) {
            case 0:
                fb3->slot = in.ConsumeBool() ? in.ConsumeIntegralInRange(-1, 11) : in.ConsumeIntegral<int32_t>();
                mayTakeOver(started3, b, fb3->slot);
                break;
            case 1:
                fb3->done = in.ConsumeIntegral<uint8_t>();
                break;
            case 2:
                fb3->status = in.ConsumeIntegral<int32_t>();
                break;
            case 3:
                fb3->waitingSince = in.ConsumeIntegral<uint32_t>();
                break;
            default:
                std::memset(fb3->line, in.ConsumeIntegral<char>(), sizeof fb3->line);
                break;
            }
            break;
        case 25: { // an assignment of instances, or all of them executed
            const int to = in.ConsumeIntegralInRange(0, kBlocks);
            if (to == kBlocks) {
                for (int i = 0; i < kBlocks; ++i)
                    execute3(i);
            } else if (to != b) {
                // As an online change that moves an instance, the copy may
                // take the original's commands over.
                std::memcpy(statusBlocks[to], fb3, sizeof *fb3);
                started3[to].insert(started3[b].begin(), started3[b].end());
            }
            break;
        }
        default:
            // The exit hook alone: the component stays stopped until a later
            // init hook. Unloading is left to the unit tests: libFuzzer keeps
            // the coverage counters of an unmapped library and writes into
            // whatever is mapped there next.
            if (in.ConsumeIntegralInRange(0, 3) == 0)
                rt->hook(PLC_HOOK_EXIT);
            break;
        }
    }
    watchResources();
    return 0;
}
