// The plug-in loader as the server uses it: the verification text read
// from the file's ".qtplugin" section before anything is loaded, plug-ins
// for other Qt builds refused without being loaded, one root object per
// plug-in, and the keyboard-driver factory looking through the kbddrivers
// folders of the library paths.

#include "casename.h"
#include "outputcapture.h"
#include "pluginfolder.h"

#include <QCoreApplication>
#include <QKbdDriverFactory>
#include <QKbdDriverPlugin>
#include <QPluginLoader>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <link.h>
#include <ostream>
#include <cstdlib>
#include <string>

namespace {

// The byte array is a temporary that lives until the return value has been built from it. The copy
// ends at the first NUL.
std::string str(const QString &s)
{
    return s.toLocal8Bit().constData();
}

// No line feed follows the build key, so in the file the terminating NUL comes directly after it.
const std::string expectedVerificationText = "pattern=QT_PLUGIN_VERIFICATION_DATA\n"
                                             "version=" QT_VERSION_STR "\n"
                                             "debug=false\n"
                                             "buildkey=" QT_BUILD_KEY;

// Goes the way of the driver factory: load the file, take its root object, then ask that object
// for the factory interface with qobject_cast.
TEST(PluginLoader, LoadsAFittingPluginAndHandsOutItsFactoryInterface)
{
    QPluginLoader loader(QString::fromLocal8Bit(pluginCopy("kbdkeymap").c_str()));
    EXPECT_EQ(str(loader.fileName()), pluginCopy("kbdkeymap"));
    ASSERT_TRUE(loader.load()) << str(loader.errorString());
    EXPECT_TRUE(loader.isLoaded());

    QObject *root = loader.instance();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->metaObject()->className(), "AT91SAM926xKbdDriverPlugin");
    QWSKeyboardHandlerFactoryInterface *factory =
        qobject_cast<QWSKeyboardHandlerFactoryInterface *>(root);
    ASSERT_NE(factory, nullptr);
    // The interface is a second base and lies at its own address. Asking for it by name must give
    // the same pointer as the compiler's own conversion.
    EXPECT_EQ(static_cast<QFactoryInterface *>(factory), qobject_cast<QFactoryInterface *>(root));
    EXPECT_EQ(qobject_cast<QKbdDriverPlugin *>(root), root);
}

// The text, with its NUL, is in the file where the loader reads it.
TEST(PluginLoader, PluginCarriesTheVerificationTextOfThisQtBuild)
{
    const std::string image = readFile(builtPlugin("kbdkeymap"));
    // The NUL is part of the search. Without it a longer build key that merely begins with the
    // expected one would match too.
    EXPECT_NE(image.find(expectedVerificationText + '\0'), std::string::npos);
}

// One file that the loader must refuse. make is a function so that the file is built when its test
// runs, not while the table is being initialised.
struct Refusal
{
    const char *name;
    std::string (*make)();  // the file to load
    const char *why;         // part of the error text
};

// Gives a copy of the plug-in another build key by changing the bytes in the file. The old text
// must be present, because replace() throws when find() has found nothing.
std::string withBuildKey(const char *key)
{
    std::string image = readFile(builtPlugin("kbdkeymap"));
    const std::string from = "buildkey=" QT_BUILD_KEY;
    std::string to = std::string("buildkey=") + key;
    // The new text is filled up with NULs to the old length, since any shift would break the
    // offsets stored in the ELF file. For "x" that is the 10 characters of "buildkey=x" and NULs
    // for the rest. A longer key would be cut.
    to.resize(from.size(), '\0');
    image.replace(image.find(from), from.size(), to);
    const std::string path = privateCopy("kbdkeymap");
    writeFile(path, image);
    return path;
}

PRINT_CASE_BY_NAME(Refusal)

// A copy of a fitting plug-in whose ".qtplugin" section header claims far
// more bytes than the file holds (headers of this machine's word size).
std::string withHugeSection()
{
    std::string image = readFile(builtPlugin("fits"));
    // The headers are copied out and back with memcpy because the string's bytes carry no promise
    // of alignment for these structures.
    ElfW(Ehdr) eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    ElfW(Shdr) names;
    // e_shstrndx is the index of the section that holds the section names. Its header is needed
    // first, as the other headers give their name only as an offset into that section.
    std::memcpy(&names, image.data() + eh.e_shoff + eh.e_shstrndx * sizeof names, sizeof names);
    for (int i = 0; i < eh.e_shnum; ++i) {
        char *at = image.data() + eh.e_shoff + i * sizeof(ElfW(Shdr));
        ElfW(Shdr) sh;
        std::memcpy(&sh, at, sizeof sh);
        if (std::strcmp(image.data() + names.sh_offset + sh.sh_name, ".qtplugin") == 0) {
            // This is half of the type's range, 0x7fffffffffffffff with 64-bit sizes. It is far
            // beyond the end of the file, yet adding the section's offset does not wrap round to a
            // small number.
            sh.sh_size = ~decltype(sh.sh_size)(0) / 2;
            std::memcpy(at, &sh, sizeof sh);
        }
    }
    const std::string path = privateCopy("fits");
    writeFile(path, image);
    return path;
}

// The last member tells the kinds of refusal apart: a different build key, a version that does not
// fit, or a file in which no valid plug-in data can be found.
const Refusal refusals[] = {
    {"WrongBuildKey", [] { return pluginCopy("wrongkey"); }, "build key"},
    {"NewerMinorVersion", [] { return pluginCopy("newer"); }, "incompatible Qt library"},
    {"OtherMajorVersion", [] { return pluginCopy("major"); }, "incompatible Qt library"},
    {"BuildKeyChangedInTheFile", [] { return withBuildKey("x"); }, "build key"},
    {"LibraryWithoutSection", [] { return std::string(QTCORE_LIBRARY); }, "not a valid Qt plugin"},
    {"NotAnElfFile",
     [] {
         // The text holds the pattern line, so finding that line alone must not be enough to
         // accept a file that has no ELF structure.
         const std::string path = privateCopy("fits") + ".txt";
         writeFile(path, "pattern=QT_PLUGIN_VERIFICATION_DATA\n");
         return path;
     },
     "not a valid Qt plugin"},
    {"SectionLargerThanTheFile", withHugeSection, "not a valid Qt plugin"},
    {"TruncatedElfFile",
     [] {
         // The first 4096 bytes keep the ELF header, but the section header table it points to
         // usually stands near the end of a file and is then cut off.
         const std::string path = privateCopy("fits");
         writeFile(path, readFile(path).substr(0, 4096));
         return path;
     },
     "not a valid Qt plugin"},
};

class RefusedPlugin : public ::testing::TestWithParam<Refusal>
{
};

// Runs once for each entry in refusals. Besides the failed load it checks that the file was not
// mapped into the process, since mapping could already run the library's initialisers.
TEST_P(RefusedPlugin, IsNeverLoaded)
{
    const std::string path = GetParam().make();
    QPluginLoader loader(QString::fromLocal8Bit(path.c_str()));
    EXPECT_FALSE(loader.load());
    EXPECT_FALSE(loader.isLoaded());
    // instance() tries to load the file on its own, so it is a second way in that has to be
    // refused as well.
    EXPECT_EQ(loader.instance(), nullptr);
    EXPECT_NE(str(loader.errorString()).find(GetParam().why), std::string::npos)
        << str(loader.errorString());
    if (path != QTCORE_LIBRARY) { // loaded anyway, as this program's Qt
        EXPECT_FALSE(isMapped(path)) << "refused before the dynamic linker saw it";
    }
}

// The entry's name becomes part of the test's name, so it must be unique and made of characters
// that are allowed there.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedPlugin, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal> &i) { return i.param.name; });

TEST(PluginLoader, OlderPatchReleaseOfTheSameMinorVersionFits)
{
    QPluginLoader loader(QString::fromLocal8Bit(privateCopy("fits").c_str()));
    EXPECT_TRUE(loader.load()) << str(loader.errorString());
}

TEST(PluginLoader, MissingFileIsNotSetAndNotLoaded)
{
    // The loader keeps a file name only if it finds the file. load() must nevertheless leave a
    // message behind.
    QPluginLoader loader(QString::fromLocal8Bit((pluginRoot() + "/missing.so").c_str()));
    EXPECT_TRUE(loader.fileName().isEmpty());
    EXPECT_FALSE(loader.load());
    EXPECT_FALSE(loader.errorString().isEmpty());
}

TEST(PluginLoader, LoadersShareOneRootObjectUntilTheLastUnloads)
{
    // The last isMapped() check holds only if no other loader in the process uses the same file.
    const std::string path = privateCopy("fits");
    QPluginLoader first(QString::fromLocal8Bit(path.c_str()));
    QPluginLoader second(QString::fromLocal8Bit(path.c_str()));
    QPointer<QObject> root = first.instance();
    ASSERT_FALSE(root.isNull());
    // This call also loads the library for the second loader. Without it the second would have no
    // share, and unloading the first would already remove the library.
    EXPECT_EQ(second.instance(), root.data());

    // The call returns false because the library stays, but the first loader has still given up
    // its share, as isLoaded() then shows.
    EXPECT_FALSE(first.unload()) << "the second loader still uses it";
    EXPECT_FALSE(first.isLoaded());
    EXPECT_FALSE(root.isNull());
    EXPECT_TRUE(isMapped(path));

    EXPECT_TRUE(second.unload());
    EXPECT_TRUE(root.isNull()) << "unloading deletes the root object";
    EXPECT_FALSE(isMapped(path));
    // The loader holds nothing any more, so there is nothing to unload.
    EXPECT_FALSE(second.unload());
}

TEST(LibraryPaths, ComeFromQtPluginPathAndCanBeExtended)
{
    char real[PATH_MAX];
    // The path from the environment is expected in the list with its symbolic links resolved, so
    // the root is resolved before the search.
    ASSERT_NE(realpath(pluginRoot().c_str(), real), nullptr);
    const QString root = QString::fromLocal8Bit(real);
    EXPECT_EQ(QCoreApplication::libraryPaths().indexOf(root), 0);

    const QString extra = QString::fromLocal8Bit((pluginRoot() + "/kbddrivers").c_str());
    QCoreApplication::addLibraryPath(QString::fromLocal8Bit((pluginRoot() + "/nowhere").c_str()));
    QCoreApplication::addLibraryPath(extra);
    // Added twice on purpose: the count below must still be 1.
    QCoreApplication::addLibraryPath(extra);
    EXPECT_EQ(QCoreApplication::libraryPaths().indexOf(extra), 0) << "prepended";
    EXPECT_EQ(QCoreApplication::libraryPaths().count(extra), 1);
    // Only extra stands before root. Had the missing folder been taken in, root would be at 2.
    EXPECT_EQ(QCoreApplication::libraryPaths().indexOf(root), 1) << "missing folders are skipped";
    // The list belongs to the whole process, so the folder is taken out again before other tests
    // look for drivers.
    QCoreApplication::removeLibraryPath(extra);
    EXPECT_EQ(QCoreApplication::libraryPaths().indexOf(extra), -1);
}

TEST(KbdDriverFactory, OffersTheDriversOfFittingPluginsOnly)
{
    const QStringList keys = QKbdDriverFactory::keys();
    EXPECT_TRUE(keys.contains(QLatin1String("at91sam926xkbdhandler"))) << str(keys.join(QLatin1String(",")));
    EXPECT_TRUE(keys.contains(QLatin1String("fixture")));
    // These plug-ins must neither offer a key nor have been mapped while the factory was
    // collecting the keys.
    for (const char *refused : {"wrongkey", "newer", "major"}) {
        EXPECT_FALSE(keys.contains(QLatin1String(refused))) << refused;
        EXPECT_FALSE(isMapped(pluginCopy(refused))) << refused;
    }
}

TEST(KbdDriverFactory, PassesTheKeyLowerCasedAndTheDeviceAsGiven)
{
    // Both create() calls return null, so the result can't tell whether a plug-in was asked. The
    // line printed to standard output can.
    OutputCapture out(STDOUT_FILENO);
    EXPECT_EQ(QKbdDriverFactory::create(QLatin1String("FiXTure"), QLatin1String("/dev/Input:X")), nullptr);
    EXPECT_EQ(QKbdDriverFactory::create(QLatin1String("unknown"), QLatin1String("d")), nullptr);
    // The key arrives as "fixture" while the capitals in the device name are kept. There is one
    // line only, so the unknown key reached no create() that prints.
    EXPECT_EQ(out.text(), "fixture create(fixture, /dev/Input:X)\n");
}

} // namespace
