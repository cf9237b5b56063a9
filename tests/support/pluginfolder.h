#ifndef TEST_SUPPORT_PLUGINFOLDER_H
#define TEST_SUPPORT_PLUGINFOLDER_H

// Shared by the driver plug-in tests and the plug-in loader tests: a
// plug-in folder laid out as the server expects it.
//
// Before main() the folder <tmp>/plugins/kbddrivers receives copies of
// libkbdkeymap and of the fixture plug-ins (one that fits this Qt build,
// three made for other builds), and QT_PLUGIN_PATH names <tmp>/plugins.

#include "filecontent.h"
#include "inputevent.h"

#include <cstdint>
#include <string>

// The folder named by QT_PLUGIN_PATH, and the copies in its kbddrivers folder.
const std::string &pluginRoot();
std::string pluginCopy(const std::string &name); // "kbdkeymap", "fits", "wrongkey", "newer", "major"

// A private copy of a built plug-in under a fresh name, outside the
// plug-in path (a library of its own for the dynamic linker).
std::string privateCopy(const std::string &name);

// The original build outputs.
std::string builtPlugin(const std::string &name);

// True when the dynamic linker has mapped this file into the process.
bool isMapped(const std::string &path);

#endif
