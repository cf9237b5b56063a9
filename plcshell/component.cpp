/*
 * Component frame: what the PLC runtime sees of libPlcShell. The entry
 * ComponentEntry exchanges entry points with the runtime; the frame
 * registers the IEC externals, looks up the runtime services, hands out
 * the single instance record and dispatches the hooks, which start and
 * stop the component's two threads and drive the display control.
 */
#include "plcShell.h"
#include "plcShell_p.h"
#include "commandstart.h"

#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

namespace {

/* The component's class id (0x2100), the id of its interface, and its version. */
const uint32_t kComponentId = 8448;
const uint32_t kInterfaceId = 37;
const uint32_t kVersion = 0x03050000u;

} // namespace

/* ------------------------------------------------------------------ */
/* Exported data                                                       */
/* ------------------------------------------------------------------ */

extern "C" {
int32_t pri = 0;
void *s_pTask = 0;

PlcVoidFn pfLogAdd;
PlcVoidFn pfSysMemIsValidPointer;
PlcVoidFn pfSysCpuCallIecFuncWithParams;
PlcVoidFn pfSettgGetIntValue;
PlcVoidFn pfSettgSetIntValue;
PlcVoidFn pfSettgGetStringValue;
PlcVoidFn pfSettgSetStringValue;
PlcVoidFn pfSysMemFreeArea;
PlcVoidFn pfSysMemAllocArea;
PlcVoidFn pfSysMemFreeData;
PlcVoidFn pfSysMemAllocData;
PlcVoidFn pfIoMgrGetConfigApplication;
PlcVoidFn pfAppGetNextApp;
PlcVoidFn pfAppGetFirstApp;
PlcVoidFn pfServerFinishRequest;
PlcVoidFn pfServerUnRegisterProtocolHandler;
PlcVoidFn pfServerRegisterProtocolHandler2;
PlcVoidFn pfServerUnRegisterServiceHandler;
PlcVoidFn pfServerRegisterServiceHandler2;
PlcVoidFn pfServerRegisterServiceHandler;
}

/* ------------------------------------------------------------------ */
/* Frame state                                                         */
/* ------------------------------------------------------------------ */

namespace {

/* Runtime error code for a component manager that lacks an entry. */
const int32_t kErrNoEntry = 3;

/* The run flag: 1 while the component's threads are to run. */
int32_t run_thread = 1;

/* The two component-manager entries that the component calls; the
   runtime's other entries in the init record are not needed. */
PlcCMRegisterAPIFn s_pfCMRegisterAPI;
PlcCMGetAPI2Fn s_pfCMGetAPI2;

/* Threads the library has started; joined when it is unloaded so that
   none of them runs our code after it is gone. */
pthread_mutex_t s_threadsLock = PTHREAD_MUTEX_INITIALIZER;
pthread_t s_threads[16];
int s_threadCount;

/* The reference that hook 4 takes for the running component: once per
   load, however often the hook comes. */
int32_t s_hookReference;

} // namespace

/* ------------------------------------------------------------------ */
/* Small exported entries                                              */
/* ------------------------------------------------------------------ */

extern "C" int32_t PlcShellOpen(uint32_t, int32_t *result)
{
    if (result)
        *result = 1;
    return -1;
}

extern "C" int32_t PlcShellDoAnything(void)
{
    return 0;
}

extern "C" int32_t PlcShellDoAnythingTheSecond(void *p)
{
    return p ? 1 : 0;
}

extern "C" int32_t PlcShellSingleton(void)
{
    return 0;
}

/* ------------------------------------------------------------------ */
/* Instance, registrations, services, threads and hooks                */
/* ------------------------------------------------------------------ */

namespace {

PlcInstance s_CPlcShell;

/* The entries that the runtime calls through the init record and the
   instance record carry the runtime's own names. */

int32_t AddRef(PlcInstance *instance)
{
    return instance ? atomicAdd(&instance->refCount, 1) : 0;
}

int32_t Release(PlcInstance *instance)
{
    return instance ? atomicAdd(&instance->refCount, -1) : 0;
}

void *QueryInterface(PlcInstance *instance, uint32_t itfId)
{
    if (!instance)
        return 0;
    if (itfId == kInterfaceId) {
        atomicAdd(&instance->refCount, 1);
        instance->itf.instance = instance;
        instance->itf.reserved = 0;
        return &instance->itf;
    }
    if (itfId == 0 && instance->base) {
        atomicAdd(&instance->base->refCount, 1);
        return instance->base;
    }
    return 0;
}

void fillInstance()
{
    s_CPlcShell.base = 0;
    s_CPlcShell.addRef = AddRef;
    s_CPlcShell.release = Release;
    s_CPlcShell.queryInterface = QueryInterface;
}

void setUpInstance()
{
    fillInstance();
    atomicAdd(&s_CPlcShell.refCount, 1);
}

const PlcFunctionRow s_ExternalsTable[] = {
    { reinterpret_cast<PlcVoidFn>(sysexecute2__main), "sysexecute2__main", 0x07F95C7Au, 0x01000002u },
    { reinterpret_cast<PlcVoidFn>(sysexecute), "sysexecute", 0xAA1CB7F2u, 0x01000002u },
    /* Its signature is the number that the development tool gives the
       declaration in PlcShell.st; until a library built by that tool
       carries one, the row has none. */
    { reinterpret_cast<PlcVoidFn>(sysexecute3__main), "sysexecute3__main", 0u, 0x01000002u },
    { 0, "", 0, 0 }
};

const PlcFunctionRow s_ItfTable[] = {
    { 0, "", 0, 0 }
};

struct Import {
    const char *name;
    PlcVoidFn *entry;
};

const Import s_optionalImports[] = {
    { "LogAdd", &pfLogAdd },
    { "SysMemIsValidPointer", &pfSysMemIsValidPointer }
};

const Import s_requiredImports[] = {
    { "SysCpuCallIecFuncWithParams", &pfSysCpuCallIecFuncWithParams },
    { "SettgGetIntValue", &pfSettgGetIntValue },
    { "SettgSetIntValue", &pfSettgSetIntValue },
    { "SettgGetStringValue", &pfSettgGetStringValue },
    { "SettgSetStringValue", &pfSettgSetStringValue },
    { "SysMemFreeArea", &pfSysMemFreeArea },
    { "SysMemAllocArea", &pfSysMemAllocArea },
    { "SysMemFreeData", &pfSysMemFreeData },
    { "SysMemAllocData", &pfSysMemAllocData },
    { "IoMgrGetConfigApplication", &pfIoMgrGetConfigApplication },
    { "AppGetNextApp", &pfAppGetNextApp },
    { "AppGetFirstApp", &pfAppGetFirstApp },
    { "ServerFinishRequest", &pfServerFinishRequest },
    { "ServerUnRegisterProtocolHandler", &pfServerUnRegisterProtocolHandler },
    { "ServerRegisterProtocolHandler2", &pfServerRegisterProtocolHandler2 },
    { "ServerUnRegisterServiceHandler", &pfServerUnRegisterServiceHandler },
    { "ServerRegisterServiceHandler2", &pfServerRegisterServiceHandler2 },
    { "ServerRegisterServiceHandler", &pfServerRegisterServiceHandler }
};

int32_t ExportFunctions()
{
    if (!s_pfCMRegisterAPI)
        return kErrNoEntry;
    int32_t result = s_pfCMRegisterAPI(s_ExternalsTable, 0, PLC_API_KIND_EXTERNALS, kComponentId);
    if (result != 0)
        return result;
    return s_pfCMRegisterAPI(s_ItfTable, 0, PLC_API_KIND_ITF, kComponentId);
}

int32_t ImportFunctions()
{
    if (!s_pfCMGetAPI2)
        return kErrNoEntry;
    for (size_t i = 0; i < sizeof s_optionalImports / sizeof s_optionalImports[0]; ++i)
        s_pfCMGetAPI2(s_optionalImports[i].name, s_optionalImports[i].entry, PLC_IMPORT_OPTIONAL, 0, 0);
    for (size_t i = 0; i < sizeof s_requiredImports / sizeof s_requiredImports[0]; ++i) {
        int32_t result = s_pfCMGetAPI2(s_requiredImports[i].name, s_requiredImports[i].entry,
                                       PLC_IMPORT_REQUIRED, 0, 0);
        if (result != 0)
            return result;
    }
    return 0;
}

uint32_t CmpGetVersion()
{
    return kVersion;
}

PlcInstance *CreateInstance(uint32_t classId)
{
    if (classId != kComponentId)
        return 0;
    setUpInstance();
    return &s_CPlcShell;
}

int32_t DeleteInstance(PlcInstance *instance)
{
    if (!instance)
        return 0;
    int32_t count = atomicLoad(&instance->refCount);
    while (count > 0 && !atomicSwap(&instance->refCount, count, count - 1))
        count = atomicLoad(&instance->refCount);
    return 0;
}

/* Room in the list of threads to join at unload for one more. Threads
   that have ended are forgotten. The list fills up only while threads
   that stepped down are still on their way out (hooks 12 and 4 in quick
   succession): wait a little for one of them, but never for a thread that
   is still at work, which would hold up the runtime's hook for good. */
bool roomForThread()
{
    const int capacity = int(sizeof s_threads / sizeof s_threads[0]);
    for (int tries = 0;; ++tries) {
        int kept = 0;
        for (int i = 0; i < s_threadCount; ++i) {
            if (pthread_tryjoin_np(s_threads[i], 0) != 0)
                s_threads[kept++] = s_threads[i];
        }
        s_threadCount = kept;
        if (s_threadCount < capacity)
            return true;
        if (tries == 100)
            return false;
        usleep(1000);
    }
}

void startThreads()
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    struct sched_param param;
    memset(&param, 0, sizeof param);
    param.sched_priority = 0;
    pthread_attr_setschedparam(&attr, &param);

    /* A thread that is still running carries on; see the ends of
       RefreshAppStatus and ExecThread. */
    pthread_t thread;
    pthread_mutex_lock(&s_threadsLock);
    if (!readyThreadActive() && roomForThread()
        && pthread_create(&thread, &attr, RefreshAppStatus, 0) == 0)
        s_threads[s_threadCount++] = thread;
    if (!commandWorkerActive() && roomForThread()
        && pthread_create(&thread, &attr, ExecThread, 0) == 0)
        s_threads[s_threadCount++] = thread;
    pthread_mutex_unlock(&s_threadsLock);
    pthread_attr_destroy(&attr);
}

int32_t HookFunction(uint32_t hook, uintptr_t, uintptr_t)
{
    switch (hook) {
    case PLC_HOOK_INIT:
        fillInstance();
        if (atomicSwap(&s_hookReference, int32_t(0), int32_t(1)))
            atomicAdd(&s_CPlcShell.refCount, 1);
        QueryInterface(&s_CPlcShell, kInterfaceId);
        s_CPlcShell.release(&s_CPlcShell);
        /* Also after hook 12: the runtime may start the component again. */
        atomicStore(&run_thread, int32_t(1));
        prepareCommandStarts();
        startThreads();
        break;
    case PLC_HOOK_EXIT:
        atomicStore(&run_thread, int32_t(0));
        sleep(0);
        break;
    case PLC_HOOK_CYCLE:
        curs_ctrl();
        break;
    default:
        break;
    }
    return 0;
}

/* The runtime may unload the library right after hook 12, while the
   threads still sleep, or while PLC tasks are inside its externals: end
   them before the code goes away. */
__attribute__((destructor)) void unloadPlcShell()
{
    atomicStore(&run_thread, int32_t(0));
    wakeReadyThreadForUnload();
    endCommandCalls();
    pthread_mutex_lock(&s_threadsLock);
    for (int i = 0; i < s_threadCount; ++i)
        pthread_join(s_threads[i], 0);
    s_threadCount = 0;
    pthread_mutex_unlock(&s_threadsLock);
    dropBackgroundCommands();
}

} // namespace

bool threadsMayRun()
{
    return atomicLoad(&run_thread) != 0;
}

extern "C" int32_t ComponentEntry(PlcInitRecord *init)
{
    s_pfCMRegisterAPI = init->cmRegisterAPI;
    s_pfCMGetAPI2 = init->cmGetAPI2;
    locateCommandHelper();

    init->exportFunctions = ExportFunctions;
    init->importFunctions = ImportFunctions;
    init->getVersion = CmpGetVersion;
    init->createInstance = CreateInstance;
    init->deleteInstance = DeleteInstance;
    init->hookFunction = HookFunction;
    init->cmpId = kComponentId;
    return 0;
}
