/*
 * The parameter blocks of libPlcShell's IEC externals, as the IEC
 * declarations beside this file (PlcShell.st) lay them out: what the
 * runtime passes to sysexecute, sysexecute2__main and sysexecute3__main.
 * The component reads and writes them; anything that plays the IEC program
 * (the PC host, tests, fuzz targets) fills them through this header.
 *
 * C++98 and C compatible.
 */
#ifndef PLCSHELL_IEC_H
#define PLCSHELL_IEC_H

#include <stddef.h>
#include <stdint.h>

#include "plcLayout.h"

#ifdef __cplusplus
extern "C" {
#endif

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

/* Layout checks: the 32-bit ones hold where pointers are 4 bytes (the board). */
PLC_LAYOUT32(offsetof(SysExecute2Params, instance) == 0);
PLC_LAYOUT32(sizeof(SysExecute2Params) == 4);

PLC_LAYOUT(offsetof(SysExecuteParams, command) == 0);
PLC_LAYOUT(offsetof(SysExecuteParams, result) == 84);
PLC_LAYOUT(sizeof(SysExecuteParams) == 88);

PLC_LAYOUT(offsetof(PlcCommandBlock, command) == 4);
PLC_LAYOUT(offsetof(PlcCommandBlock, output) == 260);
PLC_LAYOUT(offsetof(PlcCommandBlock, done) == 516);
PLC_LAYOUT(offsetof(PlcCommandBlock, slot) == 520);
PLC_LAYOUT(sizeof(PlcCommandBlock) == 524);

PLC_LAYOUT32(offsetof(SysExecute3Params, instance) == 0);
PLC_LAYOUT32(sizeof(SysExecute3Params) == 4);

PLC_LAYOUT(offsetof(PlcStatusCommandBlock, command) == 4);
PLC_LAYOUT(offsetof(PlcStatusCommandBlock, timeout) == 260);
PLC_LAYOUT(offsetof(PlcStatusCommandBlock, abort) == 264);
PLC_LAYOUT(offsetof(PlcStatusCommandBlock, errorLines) == 265);
PLC_LAYOUT(offsetof(PlcStatusCommandBlock, line) == 266);
PLC_LAYOUT(offsetof(PlcStatusCommandBlock, done) == 522);
PLC_LAYOUT(offsetof(PlcStatusCommandBlock, timedOut) == 523);
PLC_LAYOUT(offsetof(PlcStatusCommandBlock, status) == 524);
PLC_LAYOUT(offsetof(PlcStatusCommandBlock, slot) == 528);
PLC_LAYOUT(offsetof(PlcStatusCommandBlock, waitingSince) == 532);
PLC_LAYOUT(sizeof(PlcStatusCommandBlock) == 536);

#ifdef __cplusplus
}
#endif

#endif
