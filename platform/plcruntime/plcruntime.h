// A PC host that plays the PLC runtime for libPlcShell: it loads the
// component as the runtime's component manager does, answers its
// registrations and service lookups, keeps an application list, delivers
// the hooks and calls the IEC externals from PLC task threads.
//
// One Runtime at a time per process (the component-manager entries are
// plain C functions without a context).
#pragma once

#include "componentInterface.h"
#include "plcShellIec.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plcrt {

// The twenty services the component looks up, in the component's order.
extern const std::vector<std::string> kServiceNames;

struct App {
    std::string name;
    int32_t state = 0;      // 1: running
    uint32_t flags = 0;     // 0x20: blink
};

struct Registration {
    int32_t kind;
    uint32_t cmpId;
    std::vector<PlcFunctionRow> rows;   // end row excluded
};

struct Lookup {
    std::string name;
    int32_t option;
};

class Runtime {
public:
    Runtime();
    ~Runtime();   // stops tasks and hook 20, hook 12, unloads
    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;

    // --- what the runtime offers (set before the calls that use it) ---
    void failLookup(const std::string &service, int32_t code);
    void failRegistration(int32_t kind, int32_t code);
    void omitCMRegisterAPI();                  // init record without it
    void omitCMGetAPI2();
    void failConfigApplication(int32_t code);  // IoMgrGetConfigApplication

    // --- the application list, read by the component's ready thread ---
    void setConfiguredApp(std::optional<std::string> name);
    void setApps(std::vector<App> apps);
    void setAppState(const std::string &name, int32_t state, uint32_t flags = 0);

    // --- loading and the component frame ---
    // dlopen + ComponentEntry; false with a message on failure.
    bool load(const std::string &path, std::string *error = nullptr);
    // Hook 12 if hook 4 was delivered and not yet ended, then dlclose.
    void unload();
    bool loaded() const { return handle_ != nullptr; }
    // The runtime's usual start: ExportFunctions, ImportFunctions,
    // CreateInstance(8448), hook 4. Returns the first failing result.
    int32_t start();

    PlcInitRecord &init() { return init_; }
    int32_t exportFunctions() { return init_.exportFunctions(); }
    int32_t importFunctions() { return init_.importFunctions(); }
    PlcInstance *createInstance(uint32_t classId) { return init_.createInstance(classId); }
    int32_t hook(uint32_t hook);
    void startCycleHook(std::chrono::milliseconds period);   // hook 20
    void stopCycleHook();

    // A name exported by the component (dlsym), or nullptr.
    void *symbol(const char *name) const;
    template <typename T> T symbolAs(const char *name) const
    {
        return reinterpret_cast<T>(symbol(name));
    }

    // --- what the component did ---
    std::vector<Registration> registrations() const;
    std::vector<Lookup> lookups() const;
    int unexpectedServiceCalls() const { return unexpectedCalls_.load(); }

    // --- IEC externals, called by name with their parameter block ---
    bool hasExternal(const std::string &name) const;
    void callExternal(const std::string &name, void *params) const;
    int32_t sysexecute(const std::string &command);

    // Services (the component calls these through its pf variables).
    static int32_t ioMgrGetConfigApplication(char *name, int32_t *capacity);
    static PlcAppRecord *appGetFirstApp(int32_t *result);
    static PlcAppRecord *appGetNextApp(PlcAppRecord *previous, int32_t *result);

private:
    static int32_t cmRegisterAPI(const PlcFunctionRow *table, uintptr_t, int32_t kind, uint32_t cmpId);
    static int32_t cmGetAPI2(const char *name, PlcVoidFn *entry, int32_t option, uintptr_t, uintptr_t);
    static void unexpectedService();

    void *handle_ = nullptr;
    PlcInitRecord init_{};
    bool hooked_ = false;

    mutable std::mutex mutex_;
    std::map<std::string, int32_t> failLookups_;
    std::map<int32_t, int32_t> failRegistrations_;
    std::optional<int32_t> failConfig_;
    bool omitRegisterAPI_ = false;
    bool omitGetAPI2_ = false;
    std::vector<Registration> registrations_;
    std::vector<Lookup> lookups_;
    std::map<std::string, PlcVoidFn> externals_;
    std::optional<std::string> configuredApp_;
    std::vector<App> apps_;
    std::vector<PlcAppRecord> walk_;   // the records of the current walk
    std::atomic<int> unexpectedCalls_{0};

    std::thread cycle_;
    std::mutex cycleMutex_;
    std::condition_variable cycleWake_;
    bool cycleStop_ = false;
};

// An instance of the IEC function block whose body is sysexecute2__main,
// as an IEC program holds it.
class CommandBlock {
public:
    explicit CommandBlock(const Runtime &runtime);
    void setCommand(const std::string &command);   // at most 256 bytes, unterminated at 256
    void setRawCommand(const char *bytes, size_t n); // exactly these bytes, no terminator added
    void clearCommand() { fb_.command[0] = 0; }
    void execute();                                // one execution of the block
    std::string output() const;                    // the output line after the execution
    bool done() const { return fb_.done != 0; }
    int32_t slot() const { return fb_.slot; }
    PlcCommandBlock &raw() { return fb_; }

private:
    const Runtime &runtime_;
    PlcCommandBlock fb_{};
};

// An instance of the IEC function block whose body is sysexecute3__main.
class StatusCommandBlock {
public:
    explicit StatusCommandBlock(const Runtime &runtime);
    void setCommand(const std::string &command);   // at most 256 bytes, unterminated at 256
    void clearCommand() { fb_.command[0] = 0; }
    void setTimeout(int32_t ms) { fb_.timeout = ms; }
    void setAbort(bool on) { fb_.abort = on; }
    void setErrorLines(bool on) { fb_.errorLines = on; }
    void execute();                                // one execution of the block
    std::string line() const;                      // the output line after the execution
    bool done() const { return fb_.done != 0; }
    int32_t status() const { return fb_.status; }
    bool timedOut() const { return fb_.timedOut != 0; }
    int32_t slot() const { return fb_.slot; }
    PlcStatusCommandBlock &raw() { return fb_; }

private:
    const Runtime &runtime_;
    PlcStatusCommandBlock fb_{};
};

// A PLC task: a thread that runs `cycle` every `period` until it is
// stopped (destructor) or the cycle returns false.
class PlcTask {
public:
    PlcTask(std::chrono::microseconds period, std::function<bool()> cycle);
    ~PlcTask();
    void stop();
    bool running() const { return !finished_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// Runs `block` until it reports done, one execution per `period`; returns
// the non-empty output lines in order. Gives up after `timeout`
// (std::nullopt).
std::optional<std::vector<std::string>> runToDone(
    CommandBlock &block, std::chrono::milliseconds timeout,
    std::chrono::microseconds period = std::chrono::milliseconds(2));
// The same for SYSEXECUTE3, from its next start (a done flag it shows
// before is taken as stale); STATUS and TIMEDOUT are in the block.
std::optional<std::vector<std::string>> runToDone(
    StatusCommandBlock &block, std::chrono::milliseconds timeout,
    std::chrono::microseconds period = std::chrono::milliseconds(2));

} // namespace plcrt
