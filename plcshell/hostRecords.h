/*
 * Records exchanged between the PLC runtime and the PlcShell component.
 *
 * On the panel (32-bit ARM) every word is 32 bits wide, pointers included,
 * and the offsets below are part of the runtime's interface; the checks at
 * the end of this file hold them on every build whose pointers are 4 bytes.
 * On a 64-bit PC build the pointer words simply grow, and host and
 * component agree because both are built from this header.
 *
 * C++98 and C compatible.
 */
#ifndef PLCSHELL_HOSTRECORDS_H
#define PLCSHELL_HOSTRECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PLCSHELL_CMP_ID = 8448,             /* 0x2100 */
    PLCSHELL_HOOK_INIT = 4,
    PLCSHELL_HOOK_EXIT = 12,
    PLCSHELL_HOOK_CYCLE = 20,
    PLCSHELL_ITF_ID = 37,
    PLCSHELL_API_KIND_ITF = 0,          /* CMRegisterAPI: interface table */
    PLCSHELL_API_KIND_EXTERNALS = 1,    /* CMRegisterAPI: IEC externals */
    PLCSHELL_IMPORT_REQUIRED = 0,       /* CMGetAPI2 options */
    PLCSHELL_IMPORT_OPTIONAL = 2,
    PLCSHELL_APP_RUNNING = 1,           /* PlcAppRecord.state */
    PLCSHELL_APP_FLAG_BLINK = 0x20      /* PlcAppRecord.flags */
};

#define PLCSHELL_VERSION 0x03050000u

/* Any entry point as stored in a table; cast to its real type to call it. */
typedef void (*PlcVoidFn)(void);

/* One row of a function table; a table ends with {0, "", 0, 0}. */
typedef struct PlcFunctionRow {
    PlcVoidFn function;
    const char *name;
    uint32_t signature;
    uint32_t version;
} PlcFunctionRow;

/* Reference-counted object that word 0 of the instance record may name. */
typedef struct PlcBaseObject {
    void *reserved;
    int32_t refCount;
} PlcBaseObject;

struct PlcInstance;

/* Interface record handed out for interface id 37. */
typedef struct PlcInterfaceRecord {
    struct PlcInstance *instance;
    uint32_t reserved;
} PlcInterfaceRecord;

typedef int32_t (*PlcRefCountFn)(struct PlcInstance *instance);
typedef void *(*PlcQueryInterfaceFn)(struct PlcInstance *instance, uint32_t itfId);

/* The component's instance record: eight words on the board. */
typedef struct PlcInstance {
    PlcBaseObject *base;                /* 0 */
    int32_t refCount;                   /* 4 */
    uint32_t untouched;                 /* 8 */
    PlcRefCountFn addRef;               /* 12 */
    PlcRefCountFn release;              /* 16 */
    PlcQueryInterfaceFn queryInterface; /* 20 */
    PlcInterfaceRecord itf;             /* 24, 28 */
} PlcInstance;

/* Entries the component writes into the init record. */
typedef int32_t (*PlcExportFunctionsFn)(void);
typedef int32_t (*PlcImportFunctionsFn)(void);
typedef uint32_t (*PlcGetVersionFn)(void);
typedef PlcInstance *(*PlcCreateInstanceFn)(uint32_t classId);
typedef int32_t (*PlcDeleteInstanceFn)(PlcInstance *instance);
typedef int32_t (*PlcHookFn)(uint32_t hook, uintptr_t param1, uintptr_t param2);

/* Component-manager entries the runtime writes into the init record. */
typedef int32_t (*PlcCMRegisterAPIFn)(const PlcFunctionRow *table, uintptr_t reserved,
                                      int32_t kind, uint32_t cmpId);
typedef int32_t (*PlcCMGetAPI2Fn)(const char *name, PlcVoidFn *entry, int32_t option,
                                  uintptr_t reserved1, uintptr_t reserved2);

typedef struct PlcInitRecord {
    uint32_t cmpId;                         /* 0   out */
    PlcExportFunctionsFn exportFunctions;   /* 4   out */
    PlcImportFunctionsFn importFunctions;   /* 8   out */
    PlcGetVersionFn getVersion;             /* 12  out */
    PlcCreateInstanceFn createInstance;     /* 16  out */
    PlcDeleteInstanceFn deleteInstance;     /* 20  out */
    PlcHookFn hookFunction;                 /* 24  out */
    PlcCMRegisterAPIFn cmRegisterAPI;       /* 28  in */
    PlcVoidFn cmGetAPI;                     /* 32  in */
    PlcVoidFn cmCallHook;                   /* 36  in */
    PlcVoidFn cmRegisterClass;              /* 40  in */
    PlcVoidFn cmCreateInstance;             /* 44  in */
    PlcVoidFn cmRegisterAPI2;               /* 48  in */
    PlcCMGetAPI2Fn cmGetAPI2;               /* 52  in */
} PlcInitRecord;

/* Runtime services the component calls (the other imports are only stored). */
#define PLCSHELL_CONFIG_APP_SIZE 255
typedef int32_t (*PlcIoMgrGetConfigApplicationFn)(char *name, int32_t *capacity);
struct PlcAppRecord;
typedef struct PlcAppRecord *(*PlcAppGetFirstAppFn)(int32_t *result);
typedef struct PlcAppRecord *(*PlcAppGetNextAppFn)(struct PlcAppRecord *previous, int32_t *result);

/* Application record, owned by the runtime. The component reads only state,
   flags and the zero-terminated name; the name's capacity is the runtime's. */
typedef struct PlcAppRecord {
    uint8_t reserved0[40];
    int32_t state;                      /* 40 */
    uint32_t flags;                     /* 44 */
    uint8_t reserved48[32];
    char name[256];                     /* 80 */
} PlcAppRecord;

/* Parameter block of the IEC function sysexecute. */
typedef struct SysExecuteParams {
    char command[84];                   /* 0, zero-terminated when shorter */
    int32_t result;                     /* 84 */
} SysExecuteParams;

/* Instance of the IEC function block whose body is sysexecute2__main. */
typedef struct PlcCommandBlock {
    uint8_t untouched[4];               /* 0 */
    char command[256];                  /* 4, written by the IEC program */
    char output[256];                   /* 260, one output line per execution */
    uint8_t done;                       /* 516 */
    uint8_t padding[3];
    int32_t slot;                       /* 520, 0 or the slot in use */
} PlcCommandBlock;

/* Parameter block of sysexecute2__main. */
typedef struct SysExecute2Params {
    PlcCommandBlock *instance;          /* 0 */
} SysExecute2Params;

/* Instance of the IEC function block whose body is sysexecute3__main.
   Every word falls on its natural boundary with no padding between
   variables, so any packing rule of the IEC compiler lays it out alike. */
typedef struct PlcStatusCommandBlock {
    uint8_t untouched[4];               /* 0 */
    char command[256];                  /* 4, written by the IEC program */
    int32_t timeout;                    /* 260, ms; 0: no time limit */
    uint8_t abort;                      /* 264, the program's: end the command */
    uint8_t errorLines;                 /* 265, the program's: standard error too */
    char line[256];                     /* 266, one output line per execution */
    uint8_t done;                       /* 522 */
    uint8_t timedOut;                   /* 523 */
    int32_t status;                     /* 524, once done */
    int32_t slot;                       /* 528, 0 or the slot in use */
    uint32_t waitingSince;              /* 532, the component's: when it began to wait for a slot */
} PlcStatusCommandBlock;

/* Parameter block of sysexecute3__main. */
typedef struct SysExecute3Params {
    PlcStatusCommandBlock *instance;    /* 0 */
} SysExecute3Params;

/*
 * Layout checks. PLCSHELL_LAYOUT32 holds on builds with 4-byte pointers
 * (the board); PLCSHELL_LAYOUT holds everywhere.
 */
#define PLCSHELL_CHECK_JOIN2(a, b) a##b
#define PLCSHELL_CHECK_JOIN(a, b) PLCSHELL_CHECK_JOIN2(a, b)
#define PLCSHELL_LAYOUT(cond) \
    typedef char PLCSHELL_CHECK_JOIN(plcshell_layout_check_, __LINE__)[(cond) ? 1 : -1]
#define PLCSHELL_LAYOUT32(cond) PLCSHELL_LAYOUT(sizeof(void *) != 4 || (cond))

PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, cmpId) == 0);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, exportFunctions) == 4);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, importFunctions) == 8);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, getVersion) == 12);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, createInstance) == 16);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, deleteInstance) == 20);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, hookFunction) == 24);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, cmRegisterAPI) == 28);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, cmGetAPI) == 32);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, cmCallHook) == 36);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, cmRegisterClass) == 40);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, cmCreateInstance) == 44);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, cmRegisterAPI2) == 48);
PLCSHELL_LAYOUT32(offsetof(PlcInitRecord, cmGetAPI2) == 52);
PLCSHELL_LAYOUT32(sizeof(PlcInitRecord) == 56);

PLCSHELL_LAYOUT32(offsetof(PlcFunctionRow, function) == 0);
PLCSHELL_LAYOUT32(offsetof(PlcFunctionRow, name) == 4);
PLCSHELL_LAYOUT32(offsetof(PlcFunctionRow, signature) == 8);
PLCSHELL_LAYOUT32(offsetof(PlcFunctionRow, version) == 12);
PLCSHELL_LAYOUT32(sizeof(PlcFunctionRow) == 16);

PLCSHELL_LAYOUT32(offsetof(PlcBaseObject, refCount) == 4);
PLCSHELL_LAYOUT32(offsetof(PlcInstance, base) == 0);
PLCSHELL_LAYOUT32(offsetof(PlcInstance, refCount) == 4);
PLCSHELL_LAYOUT32(offsetof(PlcInstance, untouched) == 8);
PLCSHELL_LAYOUT32(offsetof(PlcInstance, addRef) == 12);
PLCSHELL_LAYOUT32(offsetof(PlcInstance, release) == 16);
PLCSHELL_LAYOUT32(offsetof(PlcInstance, queryInterface) == 20);
PLCSHELL_LAYOUT32(offsetof(PlcInstance, itf) + offsetof(PlcInterfaceRecord, instance) == 24);
PLCSHELL_LAYOUT32(offsetof(PlcInstance, itf) + offsetof(PlcInterfaceRecord, reserved) == 28);
PLCSHELL_LAYOUT32(sizeof(PlcInstance) == 32);

PLCSHELL_LAYOUT32(offsetof(SysExecute2Params, instance) == 0);
PLCSHELL_LAYOUT32(sizeof(SysExecute2Params) == 4);

PLCSHELL_LAYOUT(offsetof(PlcAppRecord, state) == 40);
PLCSHELL_LAYOUT(offsetof(PlcAppRecord, flags) == 44);
PLCSHELL_LAYOUT(offsetof(PlcAppRecord, name) == 80);

PLCSHELL_LAYOUT(offsetof(SysExecuteParams, command) == 0);
PLCSHELL_LAYOUT(offsetof(SysExecuteParams, result) == 84);
PLCSHELL_LAYOUT(sizeof(SysExecuteParams) == 88);

PLCSHELL_LAYOUT(offsetof(PlcCommandBlock, command) == 4);
PLCSHELL_LAYOUT(offsetof(PlcCommandBlock, output) == 260);
PLCSHELL_LAYOUT(offsetof(PlcCommandBlock, done) == 516);
PLCSHELL_LAYOUT(offsetof(PlcCommandBlock, slot) == 520);
PLCSHELL_LAYOUT(sizeof(PlcCommandBlock) == 524);

PLCSHELL_LAYOUT32(offsetof(SysExecute3Params, instance) == 0);
PLCSHELL_LAYOUT32(sizeof(SysExecute3Params) == 4);

PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, command) == 4);
PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, timeout) == 260);
PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, abort) == 264);
PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, errorLines) == 265);
PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, line) == 266);
PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, done) == 522);
PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, timedOut) == 523);
PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, status) == 524);
PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, slot) == 528);
PLCSHELL_LAYOUT(offsetof(PlcStatusCommandBlock, waitingSince) == 532);
PLCSHELL_LAYOUT(sizeof(PlcStatusCommandBlock) == 536);

#ifdef __cplusplus
}
#endif

#endif
