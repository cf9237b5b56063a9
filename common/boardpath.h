/*
 * Fixed paths of the panel's file system.
 *
 * The image build uses every path exactly as written. A test build
 * (PANEL_BOARD_ROOT_FROM_ENV defined) looks it up under the folder named
 * by the environment variable PANEL_BOARD_ROOT when that is set, so that a
 * test can point the component at a temporary folder.
 *
 * C++98; no heap; safe to call from any thread as long as nobody changes
 * the environment at the same time.
 */
#ifndef PANEL_BOARDPATH_H
#define PANEL_BOARDPATH_H

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

/* Writes the file-system path of the board file `path` into `buf` (capacity
   `size`, terminator included). Returns buf, or 0 when it does not fit. */
inline const char *panelBoardPath(const char *path, char *buf, size_t size)
{
    const char *root = "";
#ifdef PANEL_BOARD_ROOT_FROM_ENV
    const char *env = getenv("PANEL_BOARD_ROOT");
    if (env)
        root = env;
#endif
    size_t rootLen = strlen(root);
    size_t pathLen = strlen(path);
    if (rootLen + pathLen + 1 > size)
        return 0;
    memcpy(buf, root, rootLen);
    memcpy(buf + rootLen, path, pathLen + 1);
    return buf;
}

#endif
