/*
 * Builds a temporary plug-in folder during static initialisation and answers path queries against
 * it. One table of built libraries feeds both the shared copies, made once by the constructor, and
 * the private ones, made on request. The folder is deleted when static objects are destroyed at
 * exit.
 */
#include "pluginfolder.h"
#include "tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

const std::map<std::string, std::string> &builtPlugins()
{
    // A function-local static is ready on first use, even when that use comes from another static
    // initialiser.
    static const std::map<std::string, std::string> files = {
        {"kbdkeymap", KBDKEYMAP_PLUGIN},
        {"fits", FIXTURE_FITS},
        {"wrongkey", FIXTURE_WRONGKEY},
        {"newer", FIXTURE_NEWER},
        {"major", FIXTURE_MAJOR},
    };
    return files;
}

// Lives until the end of the process; made before main() so that
// QT_PLUGIN_PATH is set before anything asks for the library paths.
struct PluginFolder
{
    TempDir tmp{"kbdplugins"};
    int copies = 0;

    PluginFolder()
    {
        std::filesystem::create_directories(tmp.file("plugins/kbddrivers"));
        for (const auto &p : builtPlugins())
            std::filesystem::copy_file(p.second, tmp.file("plugins/kbddrivers/lib" + p.first + ".so"));
        setenv("QT_PLUGIN_PATH", tmp.file("plugins").c_str(), 1);
    }
};

PluginFolder &folder()
{
    static PluginFolder f;
    return f;
}

const bool madeBeforeMain = (folder(), true);

} // namespace

const std::string &pluginRoot()
{
    static const std::string root = folder().tmp.file("plugins");
    return root;
}

std::string pluginCopy(const std::string &name)
{
    return pluginRoot() + "/kbddrivers/lib" + name + ".so";
}

std::string builtPlugin(const std::string &name)
{
    return builtPlugins().at(name);
}

std::string privateCopy(const std::string &name)
{
    PluginFolder &f = folder();
    // The counter rises before use, so if fits is copied first it becomes private1-fits.so and the
    // next copy starts with private2; copy_file would throw on a name already taken.
    const std::string path = f.tmp.file("private" + std::to_string(++f.copies) + "-" + name + ".so");
    std::filesystem::copy_file(builtPlugin(name), path);
    return path;
}

bool isMapped(const std::string &path)
{
    return readFile("/proc/self/maps").find(path) != std::string::npos;
}

