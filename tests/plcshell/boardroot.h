// The component finds its fixed paths (settings, the ready LED) below the
// folder PANEL_BOARD_ROOT names: the tests make one in their temporary
// folder, with the folders the board has there.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>

// `root`, with `folders` (relative paths) made below it, as the board root.
inline void useBoardRoot(const std::filesystem::path &root, std::initializer_list<const char *> folders)
{
    for (const char *folder : folders)
        std::filesystem::create_directories(root / folder);
    setenv("PANEL_BOARD_ROOT", root.c_str(), 1);
}
