// The component frame as the PLC runtime sees it: init record,
// registrations, service lookups, the instance record and its counts,
// hooks, unloading, and the library's dynamic symbol table.
#include "elfsymbols.h"
#include "filecontent.h"
#include "fixture.h"

#include <dlfcn.h>

#include <cstring>
#include <set>

namespace {

// The tests load the component library into a test runtime, call its entry points as the runtime
// would, and compare what the runtime recorded with fixed expectations. All of them share the
// fixture's rt_, and a test that runs several cases replaces it so that each case starts from a
// newly loaded library. The calls build on each other: loadComponent comes first, then
// ExportFunctions, ImportFunctions and CreateInstance, and hook 4 last, where threads are needed.
// The final test needs no runtime and reads the library's file instead.
class FrameTest : public ComponentTest {
protected:
    PlcVoidFn service(const std::string &name) const
    {
        // The library exports a variable for each service, such as pfLogAdd for LogAdd, and the
        // symbol's address is that variable's address, hence the extra dereference. A null result
        // means either that the variable is absent or that no function has been stored in it.
        auto *var = rt_->symbolAs<PlcVoidFn *>(("pf" + name).c_str());
        return var ? *var : nullptr;
    }
};

TEST_F(FrameTest, ComponentEntryExchangesTheEntryPoints)
{
    loadComponent();
    PlcInitRecord &init = rt().init();
    EXPECT_EQ(init.cmpId, 8448u);
    EXPECT_NE(init.exportFunctions, nullptr);
    EXPECT_NE(init.importFunctions, nullptr);
    EXPECT_NE(init.createInstance, nullptr);
    EXPECT_NE(init.deleteInstance, nullptr);
    EXPECT_NE(init.hookFunction, nullptr);
    ASSERT_NE(init.getVersion, nullptr);
    EXPECT_EQ(init.getVersion(), 0x03050000u);
}

TEST_F(FrameTest, ExportFunctionsRegistersTheThreeExternalsAndAnEmptyInterface)
{
    loadComponent();
    ASSERT_EQ(rt().exportFunctions(), 0);
    auto regs = rt().registrations();
    // This stops the test on a wrong size because regs[0] and regs[1] are indexed below.
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].kind, 1);
    EXPECT_EQ(regs[0].cmpId, 8448u);
    ASSERT_EQ(regs[0].rows.size(), 3u);
    EXPECT_STREQ(regs[0].rows[0].name, "sysexecute2__main");
    EXPECT_EQ(regs[0].rows[0].signature, 0x07F95C7Au);
    EXPECT_EQ(regs[0].rows[0].version, 0x01000002u);
    // Comparing with the address of the exported symbol catches a row that pairs the right name
    // with another function.
    EXPECT_EQ(reinterpret_cast<void *>(regs[0].rows[0].function), rt().symbol("sysexecute2__main"));
    EXPECT_STREQ(regs[0].rows[1].name, "sysexecute");
    EXPECT_EQ(regs[0].rows[1].signature, 0xAA1CB7F2u);
    EXPECT_EQ(regs[0].rows[1].version, 0x01000002u);
    EXPECT_EQ(reinterpret_cast<void *>(regs[0].rows[1].function), rt().symbol("sysexecute"));
    // Not exported by name: the runtime finds it through this row alone.
    EXPECT_STREQ(regs[0].rows[2].name, "sysexecute3__main");
    EXPECT_NE(regs[0].rows[2].function, nullptr);
    EXPECT_EQ(rt().symbol("sysexecute3__main"), nullptr);
    EXPECT_EQ(regs[1].kind, 0);
    EXPECT_EQ(regs[1].cmpId, 8448u);
    EXPECT_TRUE(regs[1].rows.empty());
}

TEST_F(FrameTest, ExportFunctionsPassesFailuresOn)
{
    struct Case {
        const char *what;
        bool omitRegisterAPI;
        int32_t failKind, failCode;
        int32_t result;
        size_t registered;
    };
    // A failKind of -1 sets no failure, 1 refuses the table of externals and 0 the interface
    // table. The externals go first, so refusing them leaves nothing registered, while refusing
    // the interface table leaves the one registration already made. The runtime's own code, 0x55
    // or 0x66, must come back unchanged.
    const Case cases[] = {
        {"no CMRegisterAPI", true, -1, 0, 3, 0},
        {"externals refused", false, 1, 0x55, 0x55, 0},
        {"interface table refused", false, 0, 0x66, 0x66, 1},
    };
    for (const Case &c : cases) {
        // Assignment alone would construct the new runtime before destroying the old one, so two
        // would exist at once.
        rt_.reset();
        rt_ = std::make_unique<plcrt::Runtime>();
        if (c.omitRegisterAPI)
            rt().omitCMRegisterAPI();
        if (c.failKind >= 0)
            rt().failRegistration(c.failKind, c.failCode);
        loadComponent();
        EXPECT_EQ(rt().exportFunctions(), c.result) << c.what;
        EXPECT_EQ(rt().registrations().size(), c.registered) << c.what;
    }
}

TEST_F(FrameTest, ImportFunctionsLooksUpTheServicesInOrder)
{
    loadComponent();
    ASSERT_EQ(rt().importFunctions(), 0);
    auto lookups = rt().lookups();
    ASSERT_EQ(lookups.size(), plcrt::kServiceNames.size());
    for (size_t i = 0; i < lookups.size(); ++i) {
        EXPECT_EQ(lookups[i].name, plcrt::kServiceNames[i]);
        EXPECT_EQ(lookups[i].option, i < 2 ? 2 : 0) << lookups[i].name;
        EXPECT_NE(service(lookups[i].name), nullptr) << lookups[i].name;
    }
}

TEST_F(FrameTest, ImportFunctionsStopsAtTheFirstFailingRequiredLookup)
{
    struct Case {
        std::string failing;
        int32_t result;      // of ImportFunctions
        size_t lookedUp;     // names looked up
    };
    // SysCpuCallIecFuncWithParams is the third name: its failure ends the import after three
    // lookups, with two pointers filled and the rest null. ServerRegisterServiceHandler is the
    // last of the 20, so there only the result 7 differs from a full run.
    const std::vector<Case> cases = {
        {"LogAdd", 0, 20},                   // optional: ignored
        {"SysMemIsValidPointer", 0, 20},
        {"SysCpuCallIecFuncWithParams", 7, 3},
        {"AppGetNextApp", 7, 13},
        {"ServerRegisterServiceHandler", 7, 20},
    };
    for (const Case &c : cases) {
        rt_.reset();
        rt_ = std::make_unique<plcrt::Runtime>();
        rt().failLookup(c.failing, 7);
        loadComponent();
        EXPECT_EQ(rt().importFunctions(), c.result) << c.failing;
        EXPECT_EQ(rt().lookups().size(), c.lookedUp) << c.failing;
        for (size_t i = 0; i < plcrt::kServiceNames.size(); ++i) {
            const std::string &name = plcrt::kServiceNames[i];
            // A pointer stays null if its lookup failed, even an ignored one, or if the import
            // stopped before reaching it.
            bool filled = i < c.lookedUp && name != c.failing;
            EXPECT_EQ(service(name) != nullptr, filled) << c.failing << ": " << name;
        }
    }

    rt_.reset();
    rt_ = std::make_unique<plcrt::Runtime>();
    rt().omitCMGetAPI2();
    loadComponent();
    // This is the same code that ExportFunctions returns when CMRegisterAPI is absent.
    EXPECT_EQ(rt().importFunctions(), 3);
}

TEST_F(FrameTest, InstanceRecordCountsItsReferences)
{
    loadComponent();
    EXPECT_EQ(rt().createInstance(8447), nullptr);
    PlcInstance *rec = rt().createInstance(8448);
    ASSERT_NE(rec, nullptr);
    // The later checks are relative to this value, so the test does not fix the count that a first
    // CreateInstance leaves.
    int32_t count = rec->refCount;
    EXPECT_EQ(rt().createInstance(8448), rec);
    EXPECT_EQ(rec->refCount, count + 1);
    EXPECT_EQ(rec->base, nullptr);
    ASSERT_TRUE(rec->addRef && rec->release && rec->queryInterface);

    EXPECT_EQ(rec->addRef(rec), count + 2);
    EXPECT_EQ(rec->release(rec), count + 1);
    EXPECT_EQ(rec->addRef(nullptr), 0);
    EXPECT_EQ(rec->release(nullptr), 0);

    EXPECT_EQ(rec->queryInterface(rec, 5), nullptr);
    EXPECT_EQ(rec->queryInterface(rec, 0), nullptr);  // no base object
    // Neither failed query may take a reference, since the caller got no pointer that it could
    // release.
    EXPECT_EQ(rec->refCount, count + 1);
    // Interface 37 is embedded in the record itself. Handing it out takes a reference, and its
    // instance field leads back to the record.
    void *itf = rec->queryInterface(rec, 37);
    EXPECT_EQ(itf, &rec->itf);
    EXPECT_EQ(rec->itf.instance, rec);
    EXPECT_EQ(rec->itf.reserved, 0u);
    EXPECT_EQ(rec->refCount, count + 2);

    PlcBaseObject base{nullptr, 4};
    rec->base = &base;
    EXPECT_EQ(rec->queryInterface(rec, 0), &base);
    EXPECT_EQ(base.refCount, 5);
    // The base object is a local of this test, while the record lives on until the fixture is torn
    // down, so the pointer must not stay behind.
    rec->base = nullptr;

    // DeleteInstance stops at 0; Release does not.
    for (int i = 0; i < count + 5; ++i)
        EXPECT_EQ(rt().init().deleteInstance(rec), 0);
    // The count was count + 2 when last checked and the loop makes count + 5 calls, so the surplus
    // calls have to meet the floor of 0.
    EXPECT_EQ(rec->refCount, 0);
    EXPECT_EQ(rec->release(rec), -1);
}

TEST_F(FrameTest, SmallEntriesAndDataWords)
{
    loadComponent();
    auto open = rt().symbolAs<int32_t (*)(uint32_t, int32_t *)>("PlcShellOpen");
    auto doAnything = rt().symbolAs<int32_t (*)()>("PlcShellDoAnything");
    auto second = rt().symbolAs<int32_t (*)(void *)>("PlcShellDoAnythingTheSecond");
    auto singleton = rt().symbolAs<int32_t (*)()>("PlcShellSingleton");
    ASSERT_TRUE(open && doAnything && second && singleton);
    // Starting at 7 makes the 1 that PlcShellOpen stores visible. The call with a null pointer
    // must skip the store and still return -1.
    int32_t result = 7;
    EXPECT_EQ(open(0, &result), -1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(open(0, nullptr), -1);
    EXPECT_EQ(doAnything(), 0);
    EXPECT_EQ(second(&result), 1);
    EXPECT_EQ(second(nullptr), 0);
    EXPECT_EQ(singleton(), 0);
    EXPECT_EQ(*rt().symbolAs<int32_t *>("pri"), 0);
    EXPECT_EQ(*rt().symbolAs<void **>("s_pTask"), nullptr);
}

TEST_F(FrameTest, HookFourSetsUpTheInstanceAndStartsTheThreads)
{
    loadComponent();
    ASSERT_EQ(rt().exportFunctions(), 0);
    ASSERT_EQ(rt().importFunctions(), 0);
    PlcInstance *rec = rt().createInstance(8448);
    int32_t count = rec->refCount;
    EXPECT_EQ(rt().hook(4), 0);
    EXPECT_EQ(rec->refCount, count + 1);
    EXPECT_EQ(rec->itf.instance, rec);
    EXPECT_EQ(ledAfter(1).substr(0, 1), "0") << "the ready thread runs";
    EXPECT_EQ(rt().hook(20), 0);
    EXPECT_EQ(rt().hook(99), 0);
}

// Hook 4 (re)starts whichever thread is not running, once: after hook 12,
// before it, and again and again; the reference count rises once.
TEST_F(FrameTest, HookFourStartsTheComponentWhateverCameBefore)
{
    enum Step { Init, Exit, Pause };
    struct Case {
        const char *what;
        std::vector<Step> steps;   // after load, ExportFunctions, ImportFunctions, CreateInstance
    };
    const std::vector<Case> cases = {
        {"hook 4", {Init}},
        {"hook 12, then hook 4 after the threads ended", {Init, Pause, Exit, Pause, Init}},
        {"hook 12, then hook 4 at once", {Init, Pause, Exit, Init}},
        {"hook 12 before the first hook 4", {Exit, Init}},
        {"hook 4 again and again", {Init, Pause, Init, Init, Exit, Init, Init}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt_.reset();
        // The file of the previous case goes away between the two runtimes, so the characters
        // counted below come from this case alone.
        fs::remove(path("sys/class/leds/ready/brightness"));
        rt_ = std::make_unique<plcrt::Runtime>();
        configureRunningApp();
        loadComponent();
        ASSERT_EQ(rt().exportFunctions(), 0);
        ASSERT_EQ(rt().importFunctions(), 0);
        PlcInstance *rec = rt().createInstance(8448);
        const int32_t count = rec->refCount;
        for (Step step : c.steps) {
            if (step == Pause)
                std::this_thread::sleep_for(1500ms);
            else
                EXPECT_EQ(rt().hook(step == Init ? 4 : 12), 0);
        }
        // Neither repeated starts nor hook 12 may change this: the last row calls hook 4 five
        // times and still expects a single extra reference.
        EXPECT_EQ(rec->refCount, count + 1);

        plcrt::CommandBlock block(rt());
        block.setCommand("echo ran");
        auto lines = plcrt::runToDone(block, 30s);
        EXPECT_EQ(lines, std::vector<std::string>{"ran\n"}) << "a worker runs";
        // The ready thread goes on, and no second one truncates the LED
        // under it: the file only ever grows, by "0"s.
        std::string seen = led();
        // Each poll requires the earlier content as a prefix. Going from "00" to "000" passes, but
        // a second thread that truncated the file to "0" would fail the comparison.
        ASSERT_TRUE(waitFor([&] {
            std::string now = led();
            EXPECT_EQ(now.compare(0, seen.size(), seen), 0) << seen << " then " << now;
            seen = now;
            return now.size() >= 4;
        }, 30s)) << seen;
        EXPECT_EQ(seen.find_first_not_of('0'), std::string::npos) << seen;
    }
}

TEST_F(FrameTest, ASecondHookFourDoesNotStartASecondWorker)
{
    startRunningApp();
    EXPECT_EQ(rt().hook(4), 0);
    plcrt::CommandBlock block(rt());
    // Appending makes a double run visible, as the file would then hold two lines instead of one.
    block.setCommand("echo x >> " + path("runs").string());
    ASSERT_TRUE(plcrt::runToDone(block, 60s));
    EXPECT_EQ(readFile(path("runs")), "x\n");
}

// The runtime may unload the library right after hook 12, while its
// threads pause, a background command runs, or a PLC task is inside
// sysexecute: the unload waits for them, a bounded time.
TEST_F(FrameTest, TheLibraryCanBeUnloadedWhileItsCodeIsBusy)
{
    enum class Busy { Pausing, BackgroundCommand, TaskInSysexecute };
    struct Case {
        const char *what;
        Busy busy;
    };
    const Case cases[] = {
        {"both threads in their pauses", Busy::Pausing},
        {"a background command running", Busy::BackgroundCommand},
        {"a PLC task inside sysexecute", Busy::TaskInSysexecute},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        plcrt::CommandBlock block(rt());
        std::thread task;
        int32_t status = 0;
        if (c.busy == Busy::Pausing) {
            ledAfter(2);
        } else if (c.busy == Busy::BackgroundCommand) {
            configureRunningApp();
            block.setCommand("echo up; sleep 0.5");
            ASSERT_TRUE(waitFor([&] { block.execute(); return !block.output().empty(); }, 60s));
        } else {
            const fs::path inside = path("inside");
            fs::remove(inside);
            const std::string command = "touch " + inside.string() + "; sleep 1";
            task = std::thread([this, command, &status] { status = rt().sysexecute(command); });
            ASSERT_TRUE(waitFor([&] { return fs::exists(inside); }, 30s));
        }
        // Hook 12 and dlclose now.
        const auto unloading = std::chrono::steady_clock::now();
        rt().unload();
        EXPECT_LT(std::chrono::steady_clock::now() - unloading, 3s) << "the unload waits a bounded time";
        if (task.joinable()) {
            task.join();
            EXPECT_EQ(status, -1) << "the task left sysexecute without its command's status";
        }
        EXPECT_EQ(dlopen(PLCSHELL_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the library is really gone";
        std::this_thread::sleep_for(1200ms);  // a thread left behind would crash by now
    }
}

// Unloading with commands running leaves no descriptor and no process
// behind, however often the runtime loads, starts and unloads. The commands
// run on, in sessions of their own, until they end.
TEST_F(FrameTest, LoadStartUnloadCyclesLeaveNothingBehind)
{
    configureRunningApp();
    auto descriptors = [] {
        std::set<int> fds;
        for (const auto &[fd, target] : openDescriptors())
            fds.insert(fd);
        return fds;
    };
    const fs::path running = path("running");
    fs::create_directories(running);
    // The set is taken before the first start, so whatever a cycle opens and does not close shows
    // up as a difference.
    const std::set<int> before = descriptors();
    const std::map<int, char> earlier = childProcesses();  // left by an earlier unload in this process
    for (int cycle = 0; cycle < 3; ++cycle) {
        start();
        std::vector<std::unique_ptr<plcrt::CommandBlock>> blocks;
        for (int i = 0; i < 3; ++i) {
            blocks.push_back(std::make_unique<plcrt::CommandBlock>(rt()));
            // The directory serves as the stop signal: each command loops while it exists, so all
            // nine are still running at the checks, and removing it at the end lets them finish.
            blocks.back()->setCommand("echo up; while [ -d " + running.string() + " ]; do sleep 0.05; done");
            ASSERT_TRUE(waitFor([&] { blocks.back()->execute(); return blocks.back()->output() == "up\n"; }, 60s));
        }
        rt().unload();
    }
    EXPECT_EQ(descriptors(), before);
    std::map<int, char> left = childProcesses();
    for (const auto &[pid, state] : earlier)
        left.erase(pid);
    // The nine commands still run at this point, yet none of them may remain a child of this
    // process.
    EXPECT_EQ(left, (std::map<int, char>{}));
    fs::remove(running);
}

TEST(PlcShellLibrary, ExportsOnlyTheRuntimesNames)
{
    const std::string image = readFile(PLCSHELL_LIBRARY);
    // The size is checked first so that the comparison with the ELF magic stays within the image.
    ASSERT_GT(image.size(), size_t(EI_NIDENT));
    ASSERT_EQ(std::memcmp(image.data(), ELFMAG, SELFMAG), 0);
    const std::set<std::string> names = definedDynamicSymbols(image);

    std::set<std::string> expected = {
        "ComponentEntry", "PlcShellOpen", "PlcShellDoAnything", "PlcShellDoAnythingTheSecond",
        "PlcShellSingleton", "sysexecute", "sysexecute2__main", "alloc_bl", "ExecThread",
        "RefreshAppStatus", "curs_ctrl", "CP", "pri", "s_pTask",
    };
    for (const std::string &service : plcrt::kServiceNames)
        expected.insert("pf" + service);
    // Comparing whole sets catches a missing name as well as an extra one. With 20 services this
    // makes 34 names, and sysexecute3__main must not be among them, because it is reached only
    // through its registration row.
    EXPECT_EQ(names, expected);
}

} // namespace
