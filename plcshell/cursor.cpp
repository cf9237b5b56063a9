/*
 * Display control of the QWS server (background, cursor, C-string codec).
 * Placeholder until the display control lands: the cycle hook already
 * calls it.
 */
#include "plcShell.h"

extern "C" {
char CP[20];

void curs_ctrl(void)
{
}
}
