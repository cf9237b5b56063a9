// What the driver plug-in offers the dynamic linker: the two entry points
// that the plug-in loader looks up, and none of the handler's tables or
// internals, which could otherwise bind to or be bound by another library
// in the server's process.

#include "elfsymbols.h"
#include "pluginfolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(DriverPluginLibrary, ExportsOnlyThePluginEntryPoints)
{
    const std::string image = readFile(builtPlugin("kbdkeymap"));
    ASSERT_GT(image.size(), size_t(EI_NIDENT));
    ASSERT_EQ(std::memcmp(image.data(), ELFMAG, SELFMAG), 0);
    const std::set<std::string> expected = {
        "qt_plugin_instance",
        "qt_plugin_query_verification_data",
    };
    EXPECT_EQ(definedDynamicSymbols(image), expected);
}

} // namespace
