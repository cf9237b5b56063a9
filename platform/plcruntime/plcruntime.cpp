/*
 * Hosts a component library in a PC process and answers it as the PLC runtime would. load opens
 * the library and hands it a record of static functions; start then has it register its tables and
 * look up services, and those calls reach the single Runtime through g_runtime. Registered
 * externals land in a map by name, from which callExternal and the command blocks run them, and
 * runToDone repeats a block until it finishes. mutex_ guards the shared lists and is not held
 * while the host calls into the library, because callbacks from there take it again.
 */
#include "plcruntime.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace plcrt {

// cmGetAPI2 answers a name outside this list with kErrNoObject. A listed name without its own
// branch there gets the counting stub.
const std::vector<std::string> kServiceNames = {
    "LogAdd", "SysMemIsValidPointer",
    "SysCpuCallIecFuncWithParams", "SettgGetIntValue", "SettgSetIntValue",
    "SettgGetStringValue", "SettgSetStringValue", "SysMemFreeArea",
    "SysMemAllocArea", "SysMemFreeData", "SysMemAllocData",
    "IoMgrGetConfigApplication", "AppGetNextApp", "AppGetFirstApp",
    "ServerFinishRequest", "ServerUnRegisterProtocolHandler",
    "ServerRegisterProtocolHandler2", "ServerUnRegisterServiceHandler",
    "ServerRegisterServiceHandler2", "ServerRegisterServiceHandler",
};

namespace {

std::atomic<Runtime *> g_runtime{nullptr};

Runtime &current()
{
    Runtime *rt = g_runtime.load();
    if (!rt)
        throw std::logic_error("no PLC runtime host");
    return *rt;
}

// Runtime error codes the host answers with.
constexpr int32_t kErrFailed = 1;
constexpr int32_t kErrNoObject = 0x10;

} // namespace

Runtime::Runtime()
{
    // Of two hosts constructed at once only one wins the exchange. The loser throws, so its
    // destructor does not run and the winner's pointer stays in place.
    Runtime *expected = nullptr;
    if (!g_runtime.compare_exchange_strong(expected, this))
        throw std::logic_error("one PLC runtime host per process");
}

Runtime::~Runtime()
{
    // The exit hook may call services, which need g_runtime, so the pointer is cleared only after
    // unloading.
    unload();
    g_runtime.store(nullptr);
}

void Runtime::failLookup(const std::string &service, int32_t code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failLookups_[service] = code;
}

void Runtime::failRegistration(int32_t kind, int32_t code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failRegistrations_[kind] = code;
}

// Read when load fills the init record, so a later call has no effect on a component already
// loaded.
void Runtime::omitCMRegisterAPI() { omitRegisterAPI_ = true; }
void Runtime::omitCMGetAPI2() { omitGetAPI2_ = true; }

void Runtime::failConfigApplication(int32_t code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failConfig_ = code;
}

void Runtime::setConfiguredApp(std::optional<std::string> name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    configuredApp_ = std::move(name);
}

void Runtime::setApps(std::vector<App> apps)
{
    std::lock_guard<std::mutex> lock(mutex_);
    apps_ = std::move(apps);
}

void Runtime::setAppState(const std::string &name, int32_t state, uint32_t flags)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (App &app : apps_) {
        if (app.name == name) {
            app.state = state;
            app.flags = flags;
            return;
        }
    }
    apps_.push_back(App{name, state, flags});
}

bool Runtime::load(const std::string &path, std::string *error)
{
    if (handle_) {
        if (error)
            *error = "already loaded";
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the component's symbols out of the global scope, so symbol() searches through the
    // handle.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        if (error)
            *error = dlerror();
        return false;
    }
    auto entry = reinterpret_cast<int32_t (*)(PlcInitRecord *)>(dlsym(handle_, "ComponentEntry"));
    if (!entry) {
        if (error)
            *error = "no ComponentEntry in " + path;
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    // A fresh record drops the function pointers of an earlier load; ComponentEntry fills in the
    // component's own, which start and hook call.
    init_ = PlcInitRecord{};
    init_.cmRegisterAPI = omitRegisterAPI_ ? nullptr : &Runtime::cmRegisterAPI;
    init_.cmGetAPI = &Runtime::unexpectedService;
    init_.cmCallHook = &Runtime::unexpectedService;
    init_.cmRegisterClass = &Runtime::unexpectedService;
    init_.cmCreateInstance = &Runtime::unexpectedService;
    init_.cmRegisterAPI2 = &Runtime::unexpectedService;
    init_.cmGetAPI2 = omitGetAPI2_ ? nullptr : &Runtime::cmGetAPI2;
    int32_t result = entry(&init_);
    // The library stays open after a non-zero result, so unload must run before another load.
    if (result != 0) {
        if (error)
            *error = "ComponentEntry returned " + std::to_string(result);
        return false;
    }
    return true;
}

void Runtime::unload()
{
    // The cycle thread calls into the library, so it has to be joined before dlclose unmaps that
    // code.
    stopCycleHook();
    if (!handle_)
        return;
    if (hooked_)
        hook(PLC_HOOK_EXIT);
    dlclose(handle_);
    handle_ = nullptr;
    // Locked only now: a service called from the exit hook takes the same non-recursive mutex and
    // would deadlock. The externals point into the closed library and must go.
    std::lock_guard<std::mutex> lock(mutex_);
    externals_.clear();
}

int32_t Runtime::start()
{
    // A failure before the last step leaves hooked_ false, so unload then sends no exit hook.
    if (int32_t r = exportFunctions())
        return r;
    if (int32_t r = importFunctions())
        return r;
    // The class the component announced in its init record.
    if (!createInstance(init_.cmpId))
        return kErrNoObject;
    return hook(PLC_HOOK_INIT);
}

int32_t Runtime::hook(uint32_t n)
{
    // Set before the call, so an init hook that returns an error is still paired with an exit hook
    // in unload.
    if (n == PLC_HOOK_INIT)
        hooked_ = true;
    else if (n == PLC_HOOK_EXIT)
        hooked_ = false;
    return init_.hookFunction(n, 0, 0);
}

void Runtime::startCycleHook(std::chrono::milliseconds period)
{
    // Assigning to a std::thread that is still joinable terminates the process. After the join
    // nobody else reads cycleStop_, so it is reset without the lock.
    stopCycleHook();
    cycleStop_ = false;
    cycle_ = std::thread([this, period] {
        std::unique_lock<std::mutex> lock(cycleMutex_);
        // True means stop, false means the period ran out. The wait starts after the previous hook
        // returns: a 100 ms period and a 30 ms hook give starts about 130 ms apart.
        while (!cycleWake_.wait_for(lock, period, [this] { return cycleStop_; })) {
            lock.unlock();
            init_.hookFunction(PLC_HOOK_CYCLE, 0, 0);
            lock.lock();
        }
    });
}

void Runtime::stopCycleHook()
{
    if (!cycle_.joinable())
        return;
    {
        // Without the lock the flag could change between the thread's check and its wait; the
        // wake-up would be lost and the stop delayed by up to a period.
        std::lock_guard<std::mutex> lock(cycleMutex_);
        cycleStop_ = true;
    }
    cycleWake_.notify_all();
    // Waits for a hook in progress, so the cycle hook itself must not call this.
    cycle_.join();
}

void *Runtime::symbol(const char *name) const
{
    // On Linux a null handle equals RTLD_DEFAULT and would search the whole process.
    return handle_ ? dlsym(handle_, name) : nullptr;
}

std::vector<Registration> Runtime::registrations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return registrations_;
}

std::vector<Lookup> Runtime::lookups() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lookups_;
}

bool Runtime::hasExternal(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return externals_.count(name) != 0;
}

void Runtime::callExternal(const std::string &name, void *params) const
{
    PlcVoidFn fn;
    {
        // The lock covers the lookup only, so externals can run in parallel and call services. The
        // library must stay loaded until the call returns.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = externals_.find(name);
        if (it == externals_.end())
            throw std::runtime_error("IEC external not registered: " + name);
        fn = it->second;
    }
    // The runtime calls every external with one pointer to its parameter block.
    reinterpret_cast<void (*)(void *)>(fn)(params);
}

int32_t Runtime::sysexecute(const std::string &command)
{
    SysExecuteParams params{};
    // A command of 84 characters or more fills the field without a terminator.
    std::memcpy(params.command, command.data(), std::min(command.size(), sizeof params.command));
    callExternal("sysexecute", &params);
    return params.result;
}

int32_t Runtime::cmRegisterAPI(const PlcFunctionRow *table, uintptr_t, int32_t kind, uint32_t cmpId)
{
    Runtime &rt = current();
    std::lock_guard<std::mutex> lock(rt.mutex_);
    auto failing = rt.failRegistrations_.find(kind);
    if (failing != rt.failRegistrations_.end())
        return failing->second;
    Registration reg{kind, cmpId, {}};
    // The end row has no function and a null or empty name. A row with just one of the two is
    // still recorded, but only a row with both becomes callable; a repeated name replaces the
    // earlier function.
    for (const PlcFunctionRow *row = table; row->function || (row->name && row->name[0]); ++row) {
        reg.rows.push_back(*row);
        if (kind == PLC_API_KIND_EXTERNALS && row->function && row->name)
            rt.externals_[row->name] = row->function;
    }
    rt.registrations_.push_back(reg);
    return 0;
}

int32_t Runtime::cmGetAPI2(const char *name, PlcVoidFn *entry, int32_t option, uintptr_t, uintptr_t)
{
    Runtime &rt = current();
    std::lock_guard<std::mutex> lock(rt.mutex_);
    // Recorded before the failure check, so refused lookups are listed too.
    rt.lookups_.push_back(Lookup{name, option});
    auto failing = rt.failLookups_.find(name);
    if (failing != rt.failLookups_.end())
        return failing->second;
    const std::string n = name;
    // These three are also in kServiceNames, so they must be matched before the general search,
    // which would give them the stub.
    if (n == "IoMgrGetConfigApplication")
        *entry = reinterpret_cast<PlcVoidFn>(&Runtime::ioMgrGetConfigApplication);
    else if (n == "AppGetFirstApp")
        *entry = reinterpret_cast<PlcVoidFn>(&Runtime::appGetFirstApp);
    else if (n == "AppGetNextApp")
        *entry = reinterpret_cast<PlcVoidFn>(&Runtime::appGetNextApp);
    else if (std::find(kServiceNames.begin(), kServiceNames.end(), n) != kServiceNames.end())
        *entry = &Runtime::unexpectedService;
    else
        return kErrNoObject;
    return 0;
}

void Runtime::unexpectedService()
{
    // Avoids current(), which would throw into the component when no host exists.
    if (Runtime *rt = g_runtime.load())
        rt->unexpectedCalls_++;
}

int32_t Runtime::ioMgrGetConfigApplication(char *name, int32_t *capacity)
{
    Runtime &rt = current();
    std::lock_guard<std::mutex> lock(rt.mutex_);
    if (rt.failConfig_)
        return *rt.failConfig_;
    if (!rt.configuredApp_)
        return kErrFailed;
    if (*capacity <= 0)
        return kErrFailed;
    // One byte is kept for the terminator: with capacity 8, an 11-character name is cut to 7
    // characters plus the zero.
    size_t n = std::min(rt.configuredApp_->size(), size_t(*capacity) - 1);
    std::memcpy(name, rt.configuredApp_->data(), n);
    name[n] = 0;
    return 0;
}

// Each walk works on a copy of the list taken at its first record, so
// tests can change the list while the component walks it.
PlcAppRecord *Runtime::appGetFirstApp(int32_t *result)
{
    Runtime &rt = current();
    std::lock_guard<std::mutex> lock(rt.mutex_);
    // Records handed out point into walk_, so a new first call ends any earlier walk. The zeroed
    // records also keep the last name byte 0 when strncpy fills the rest.
    rt.walk_.assign(rt.apps_.size(), PlcAppRecord{});
    for (size_t i = 0; i < rt.apps_.size(); ++i) {
        PlcAppRecord &rec = rt.walk_[i];
        rec.state = rt.apps_[i].state;
        rec.flags = rt.apps_[i].flags;
        std::strncpy(rec.name, rt.apps_[i].name.c_str(), sizeof rec.name - 1);
    }
    if (result)
        *result = rt.walk_.empty() ? kErrNoObject : 0;
    return rt.walk_.empty() ? nullptr : &rt.walk_[0];
}

PlcAppRecord *Runtime::appGetNextApp(PlcAppRecord *previous, int32_t *result)
{
    Runtime &rt = current();
    std::lock_guard<std::mutex> lock(rt.mutex_);
    // Starts as the end position, so a null or foreign record ends the walk. With three records,
    // index 2 gives next 3, which also ends it.
    size_t next = rt.walk_.size();
    if (previous >= rt.walk_.data() && previous < rt.walk_.data() + rt.walk_.size())
        next = size_t(previous - rt.walk_.data()) + 1;
    if (result)
        *result = next < rt.walk_.size() ? 0 : kErrNoObject;
    return next < rt.walk_.size() ? &rt.walk_[next] : nullptr;
}

CommandBlock::CommandBlock(const Runtime &runtime) : runtime_(runtime) {}

void CommandBlock::setCommand(const std::string &command)
{
    // Clears the tail of a longer earlier command.
    std::memset(fb_.command, 0, sizeof fb_.command);
    std::memcpy(fb_.command, command.data(), std::min(command.size(), sizeof fb_.command));
}

void CommandBlock::setRawCommand(const char *bytes, size_t n)
{
    // Bytes past n keep their old value: "ls" with n 2 over "reboot" leaves "lsboot".
    std::memcpy(fb_.command, bytes, std::min(n, sizeof fb_.command));
}

void CommandBlock::execute()
{
    // The parameter block holds only a pointer, so the slot and done flag persist in fb_ between
    // executions.
    SysExecute2Params params{&fb_};
    runtime_.callExternal("sysexecute2__main", &params);
}

std::string CommandBlock::output() const
{
    // strnlen stops at the field's end when the line fills it without a terminator.
    return std::string(fb_.output, strnlen(fb_.output, sizeof fb_.output));
}

StatusCommandBlock::StatusCommandBlock(const Runtime &runtime) : runtime_(runtime) {}

void StatusCommandBlock::setCommand(const std::string &command)
{
    std::memset(fb_.command, 0, sizeof fb_.command);
    std::memcpy(fb_.command, command.data(), std::min(command.size(), sizeof fb_.command));
}

void StatusCommandBlock::execute()
{
    SysExecute3Params params{&fb_};
    runtime_.callExternal("sysexecute3__main", &params);
}

std::string StatusCommandBlock::line() const
{
    return std::string(fb_.line, strnlen(fb_.line, sizeof fb_.line));
}

PlcTask::PlcTask(std::chrono::microseconds period, std::function<bool()> cycle)
    : thread_([this, period, cycle] {
          // Deadlines advance by whole periods from the start, so delays do not add up; after an
          // overrun, cycles follow without sleeping until caught up.
          auto next = std::chrono::steady_clock::now();
          while (!stop_.load() && cycle()) {
              next += period;
              std::this_thread::sleep_until(next);
          }
          finished_.store(true);
      })
{
}

PlcTask::~PlcTask() { stop(); }

void PlcTask::stop()
{
    // Does not interrupt the sleep, so the join can last until the next deadline. The cycle must
    // not call stop, as it would join its own thread.
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
}

namespace {

// Executes the block every `period` until `finished()` holds after an
// execution, collecting each execution's output line; nothing when
// `timeout` passes first.
template <typename Block, typename Finished, typename Line>
std::optional<std::vector<std::string>> executeUntil(Block &block, std::chrono::milliseconds timeout,
                                                     std::chrono::microseconds period,
                                                     Finished finished, Line lineOf)
{
    std::vector<std::string> lines;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        block.execute();
        // Tested before the line is read, so the finishing execution adds no line.
        if (finished())
            return lines;
        std::string line = lineOf();
        if (!line.empty())
            lines.push_back(line);
        // Checked after an execution, so even a zero timeout runs the block once.
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        next += period;
        std::this_thread::sleep_until(next);
    }
}

} // namespace

std::optional<std::vector<std::string>> runToDone(CommandBlock &block, std::chrono::milliseconds timeout,
                                                  std::chrono::microseconds period)
{
    // The done flag of an earlier run stays set until the block gets a slot.
    bool started = block.slot() != 0;
    return executeUntil(block, timeout, period,
                        [&] {
                            // Latches the first slot seen. With a stale done flag and slot 0 the
                            // run goes on; after slot 3 has appeared, done counts even if the slot
                            // is 0 again.
                            started = started || block.slot() != 0;
                            return started && block.done();
                        },
                        [&] { return block.output(); });
}

std::optional<std::vector<std::string>> runToDone(StatusCommandBlock &block, std::chrono::milliseconds timeout,
                                                  std::chrono::microseconds period)
{
    // The done flag of an earlier run is not this one's.
    if (block.slot() == 0)
        block.raw().done = 0;
    // With a slot already held, the done flag belongs to the current run and was kept.
    return executeUntil(block, timeout, period, [&] { return block.done(); },
                        [&] { return block.line(); });
}

} // namespace plcrt
