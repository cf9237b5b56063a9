/*
 * The PLC runtime's interface to its components: the init record that the
 * component manager hands to a component's ComponentEntry, the function
 * tables of its registrations, the instance record, the hook numbers and
 * the application record that the runtime's application services return.
 * The runtime defines these records; a component and anything that plays
 * the runtime (the PC host) build against this header.
 *
 * On the panel (32-bit ARM) every word is 32 bits wide, pointers included,
 * and the offsets below are part of the runtime's interface; the checks at
 * the end of this file hold them on every build whose pointers are 4 bytes.
 * On a 64-bit PC build the pointer words simply grow, and host and
 * component agree because both are built from this header.
 *
 * C++98 and C compatible.
 */
#ifndef PLC_COMPONENTINTERFACE_H
#define PLC_COMPONENTINTERFACE_H

#include <stddef.h>
#include <stdint.h>

#include "plcLayout.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PLC_HOOK_INIT = 4,
    PLC_HOOK_EXIT = 12,
    PLC_HOOK_CYCLE = 20,
    PLC_API_KIND_ITF = 0,               /* CMRegisterAPI: interface table */
    PLC_API_KIND_EXTERNALS = 1,         /* CMRegisterAPI: IEC externals */
    PLC_IMPORT_REQUIRED = 0,            /* CMGetAPI2 options */
    PLC_IMPORT_OPTIONAL = 2,
    PLC_APP_RUNNING = 1,                /* PlcAppRecord.state */
    PLC_APP_FLAG_BLINK = 0x20           /* PlcAppRecord.flags */
};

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

/* Layout checks: the 32-bit ones hold where pointers are 4 bytes (the board). */
PLC_LAYOUT32(offsetof(PlcInitRecord, cmpId) == 0);
PLC_LAYOUT32(offsetof(PlcInitRecord, exportFunctions) == 4);
PLC_LAYOUT32(offsetof(PlcInitRecord, importFunctions) == 8);
PLC_LAYOUT32(offsetof(PlcInitRecord, getVersion) == 12);
PLC_LAYOUT32(offsetof(PlcInitRecord, createInstance) == 16);
PLC_LAYOUT32(offsetof(PlcInitRecord, deleteInstance) == 20);
PLC_LAYOUT32(offsetof(PlcInitRecord, hookFunction) == 24);
PLC_LAYOUT32(offsetof(PlcInitRecord, cmRegisterAPI) == 28);
PLC_LAYOUT32(offsetof(PlcInitRecord, cmGetAPI) == 32);
PLC_LAYOUT32(offsetof(PlcInitRecord, cmCallHook) == 36);
PLC_LAYOUT32(offsetof(PlcInitRecord, cmRegisterClass) == 40);
PLC_LAYOUT32(offsetof(PlcInitRecord, cmCreateInstance) == 44);
PLC_LAYOUT32(offsetof(PlcInitRecord, cmRegisterAPI2) == 48);
PLC_LAYOUT32(offsetof(PlcInitRecord, cmGetAPI2) == 52);
PLC_LAYOUT32(sizeof(PlcInitRecord) == 56);

PLC_LAYOUT32(offsetof(PlcFunctionRow, function) == 0);
PLC_LAYOUT32(offsetof(PlcFunctionRow, name) == 4);
PLC_LAYOUT32(offsetof(PlcFunctionRow, signature) == 8);
PLC_LAYOUT32(offsetof(PlcFunctionRow, version) == 12);
PLC_LAYOUT32(sizeof(PlcFunctionRow) == 16);

PLC_LAYOUT32(offsetof(PlcBaseObject, refCount) == 4);
PLC_LAYOUT32(offsetof(PlcInstance, base) == 0);
PLC_LAYOUT32(offsetof(PlcInstance, refCount) == 4);
PLC_LAYOUT32(offsetof(PlcInstance, untouched) == 8);
PLC_LAYOUT32(offsetof(PlcInstance, addRef) == 12);
PLC_LAYOUT32(offsetof(PlcInstance, release) == 16);
PLC_LAYOUT32(offsetof(PlcInstance, queryInterface) == 20);
PLC_LAYOUT32(offsetof(PlcInstance, itf) + offsetof(PlcInterfaceRecord, instance) == 24);
PLC_LAYOUT32(offsetof(PlcInstance, itf) + offsetof(PlcInterfaceRecord, reserved) == 28);
PLC_LAYOUT32(sizeof(PlcInstance) == 32);


PLC_LAYOUT(offsetof(PlcAppRecord, state) == 40);
PLC_LAYOUT(offsetof(PlcAppRecord, flags) == 44);
PLC_LAYOUT(offsetof(PlcAppRecord, name) == 80);

#ifdef __cplusplus
}
#endif

#endif
