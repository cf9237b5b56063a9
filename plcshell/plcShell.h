/*
 * What libPlcShell exports by name, with C linkage. Everything else of the
 * component is reached through the init record or the instance record.
 */
#ifndef PLCSHELL_PLCSHELL_H
#define PLCSHELL_PLCSHELL_H

#include "componentInterface.h"
#include "plcShellIec.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t ComponentEntry(PlcInitRecord *init);

int32_t PlcShellOpen(uint32_t value, int32_t *result);
int32_t PlcShellDoAnything(void);
int32_t PlcShellDoAnythingTheSecond(void *p);
int32_t PlcShellSingleton(void);

/* IEC externals and the command worker. */
int32_t sysexecute(SysExecuteParams *params);
void sysexecute2__main(SysExecute2Params *params);
void sysexecute3__main(SysExecute3Params *params);
int32_t alloc_bl(void);
void *ExecThread(void *arg);

/* Ready indicator. */
void *RefreshAppStatus(void *arg);

/* Display control, called on every cycle hook. */
void curs_ctrl(void);
extern char CP[20];

extern int32_t pri;
extern void *s_pTask;

/* Runtime services, filled by ImportFunctions. */
extern PlcVoidFn pfLogAdd;
extern PlcVoidFn pfSysMemIsValidPointer;
extern PlcVoidFn pfSysCpuCallIecFuncWithParams;
extern PlcVoidFn pfSettgGetIntValue;
extern PlcVoidFn pfSettgSetIntValue;
extern PlcVoidFn pfSettgGetStringValue;
extern PlcVoidFn pfSettgSetStringValue;
extern PlcVoidFn pfSysMemFreeArea;
extern PlcVoidFn pfSysMemAllocArea;
extern PlcVoidFn pfSysMemFreeData;
extern PlcVoidFn pfSysMemAllocData;
extern PlcVoidFn pfIoMgrGetConfigApplication;
extern PlcVoidFn pfAppGetNextApp;
extern PlcVoidFn pfAppGetFirstApp;
extern PlcVoidFn pfServerFinishRequest;
extern PlcVoidFn pfServerUnRegisterProtocolHandler;
extern PlcVoidFn pfServerRegisterProtocolHandler2;
extern PlcVoidFn pfServerUnRegisterServiceHandler;
extern PlcVoidFn pfServerRegisterServiceHandler2;
extern PlcVoidFn pfServerRegisterServiceHandler;

#ifdef __cplusplus
}
#endif

#endif
