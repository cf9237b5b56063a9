// libkbdkeymap's plug-in entry: the driver key, create() with its letter
// case rules and its two lines on standard output, and the one root object
// behind qt_plugin_instance().

#include "keypadsetup.h"
#include "outputcapture.h"
#include "pluginfolder.h"

#include <QKbdDriverPlugin>
#include <QPluginLoader>
#include <QPointer>
#include <QWSKeyboardHandler>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string str(const QString &s)
{
    // The byte array is a temporary that lives until the end of this statement; the returned
    // std::string has copied the characters by then.
    return s.toLocal8Bit().constData();
}

// The plug-in's factory interface, loaded from the plug-in folder; the
// handlers it makes find no device and no key map.
class DriverPlugin : public ::testing::Test
{
protected:
    // The device and key map are set before instance() loads the plug-in. If loading fails, root
    // is null, the cast gives null too, and the assertion prints the loader's own error. A fatal
    // failure in SetUp() keeps the test body from running.
    void SetUp() override
    {
        useDevice("/nonexistent/event0");
        useKeyMapFile("/nonexistent/keymap.xml");
        root = loader.instance();
        factory = qobject_cast<QWSKeyboardHandlerFactoryInterface *>(root);
        ASSERT_NE(factory, nullptr) << str(loader.errorString());
    }

    QPluginLoader loader{QString::fromLocal8Bit(pluginCopy("kbdkeymap").c_str())};
    QObject *root = nullptr;
    // The same object as root seen through its interface, so it dangles once root is deleted.
    QWSKeyboardHandlerFactoryInterface *factory = nullptr;
};

TEST_F(DriverPlugin, ServesOneDriverKey)
{
    const QStringList keys = factory->keys();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(str(keys.at(0)), "at91sam926xkbdhandler");
}

struct CreateCase
{
    const char *driver;
    bool makesHandler;
};

// Only letter case is forgiven. A blank before or after the key, a shortened key and an empty one
// must all be refused.
const CreateCase createCases[] = {
    {"at91sam926xkbdhandler", true},
    {"AT91SAM926XKBDHANDLER", true},
    {"At91Sam926xKbdHandler", true},
    {" at91sam926xkbdhandler", false},
    {"at91sam926xkbdhandler ", false},
    {"at91sam926xkbd", false},
    {"", false},
};

TEST_F(DriverPlugin, CreateMatchesTheKeyInAnyLetterCaseOnlyAndReportsEachCall)
{
    for (const CreateCase &c : createCases) {
        // A new capture for each case, started before create(), so that the text compared belongs
        // to this call alone.
        OutputCapture out(STDOUT_FILENO);
        std::unique_ptr<QWSKeyboardHandler> handler(
            factory->create(QString::fromLatin1(c.driver), QLatin1String("/dev/input/event7")));
        // The first line is expected for each call, even a refused one; the second only when a
        // handler is made.
        const std::string expected = c.makesHandler ? "[ AT91SAM926xKbdDriverPlugin:create ]\n"
                                                      "[ Loading AT91SAM926xKbdHandler ]\n"
                                                    : "[ AT91SAM926xKbdDriverPlugin:create ]\n";
        EXPECT_EQ(out.text(), expected) << '"' << c.driver << '"';
        EXPECT_EQ(handler != nullptr, c.makesHandler) << '"' << c.driver << '"';
        if (handler) {
            // QWSKeyboardHandler does not derive from QObject, so reaching the handler's QObject
            // side takes a cross cast at run time.
            QObject *asObject = dynamic_cast<QObject *>(handler.get());
            ASSERT_NE(asObject, nullptr);
            EXPECT_STREQ(asObject->metaObject()->className(), "AT91SAM926xKbdHandler");
        }
    }
}

typedef QObject *(*InstanceFunction)();

InstanceFunction instanceFunctionOf(const std::string &path)
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded. The function found is
    // therefore the one in the loader's copy, and null comes back if nothing was loaded.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return nullptr;
    InstanceFunction f = reinterpret_cast<InstanceFunction>(dlsym(lib, "qt_plugin_instance"));
    dlclose(lib); // drops only the reference taken here
    return f;
}

TEST_F(DriverPlugin, KeepsOneRootObjectAndMakesANewOneOnlyAfterItsDeletion)
{
    InstanceFunction instance = instanceFunctionOf(pluginCopy("kbdkeymap"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance(), root);
    EXPECT_EQ(instance(), root);

    // The factory pointer is invalid from here on, so the rest of the test uses only instance()
    // and the loader.
    delete root;
    QObject *renewed = instance();
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(instance(), renewed);
    EXPECT_EQ(loader.instance(), renewed) << "the loader's guarded pointer lost the old one";
    EXPECT_STREQ(renewed->metaObject()->className(), "AT91SAM926xKbdDriverPlugin");
}

// Qt's plug-in loader asks for the root object from any thread, one at a
// time under its lock: every call gives the same object, and a new one
// comes only once the old one is deleted.
TEST(DriverPluginInstance, AskedUnderALockFromManyThreadsGivesOneObjectUntilItIsDeleted)
{
    // A copy of its own, so that no root object exists yet.
    const std::string path = privateCopy("kbdkeymap");
    void *lib = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    InstanceFunction instance = reinterpret_cast<InstanceFunction>(dlsym(lib, "qt_plugin_instance"));
    ASSERT_NE(instance, nullptr);

    std::mutex loaderLock;
    const auto askFromThreads = [&] {
        std::vector<QObject *> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (QObject *&slot : seen)
            threads.emplace_back([&slot, &loaderLock, instance] {
                std::lock_guard<std::mutex> lock(loaderLock);
                slot = instance();
            });
        for (std::thread &t : threads)
            t.join();
        return seen;
    };
    for (int round = 0; round < 2; ++round) {
        const std::vector<QObject *> seen = askFromThreads();
        ASSERT_NE(seen[0], nullptr);
        for (QObject *o : seen)
            EXPECT_EQ(o, seen[0]) << "round " << round;
        EXPECT_STREQ(seen[0]->metaObject()->className(), "AT91SAM926xKbdDriverPlugin");
        EXPECT_EQ(instance(), seen[0]);
        delete seen[0];
    }
}

} // namespace
