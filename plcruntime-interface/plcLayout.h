/*
 * Compile-time checks of the records that the component shares with
 * another party, which lays them out on its own: the runtime's records
 * (componentInterface.h) and the IEC compiler's parameter blocks
 * (plcShellIec.h). PLC_LAYOUT(cond) holds on every build; PLC_LAYOUT32(cond)
 * only where pointers are 4 bytes (the board): on a 64-bit PC build the
 * pointer words simply grow, and both sides agree because both are built
 * from the same header.
 *
 * Each check declares the same array again, of one element where it holds
 * and of negative size, a compile error, where it does not. C and C++
 * allow such a declaration any number of times, so the checks of any
 * number of headers live side by side in one translation unit.
 *
 * C++98 and C compatible.
 */
#ifndef PLC_LAYOUT_H
#define PLC_LAYOUT_H

#ifdef __cplusplus
#define PLC_LAYOUT(cond) extern "C" char plc_layout_check[(cond) ? 1 : -1]
#else
#define PLC_LAYOUT(cond) extern char plc_layout_check[(cond) ? 1 : -1]
#endif
#define PLC_LAYOUT32(cond) PLC_LAYOUT(sizeof(void *) != 4 || (cond))

#endif
