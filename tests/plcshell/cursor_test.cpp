// Display control through the runtime host's hook 20: the settings files,
// the background picture, the cursor behaviour and the C-string codec of
// the QWS server in the runtime's process.
//
// curs_ctrl reads its settings once per process and sets the display up
// once, so every scenario runs in a child process of its own.
#include "boardroot.h"
#include "casename.h"
#include "outputcapture.h"
#include "plcruntime.h"
#include "qwsserver.h"
#include "tempdir.h"

#include <QApplication>
#include <QBrush>
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QTextCodec>
#include <QWSMouseHandler>
#include <QWSServer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

const char *const kRotate = "mnt/ufs/root/rotate";
const char *const kCodec = "mnt/ufs/root/cp";
const char *const kCursor = "etc/cursor";
const char *const kLandscape = "mnt/ufs/root/CoDeSysSP/stop_plc.jpg";
const char *const kPortrait = "mnt/ufs/root/CoDeSysSP/stop_plc_v.jpg";

// What stands where a settings file or picture is looked for, instead of a
// regular file: nothing may wait on it, and what cannot be read counts as
// missing.
enum class NotAFile { No, Fifo, Folder };

class Pointer : public QWSMouseHandler {
public:
    void resume() override {}
    void suspend() override {}
    void moveTo(int x, int y) { mouseChanged(QPoint(x, y), 0); }
};

// The runtime process: the host with libPlcShell loaded, delivering hooks.
struct Runtime {
    Runtime()
    {
        std::string error;
        loaded = rt.load(PLCSHELL_LIBRARY, &error);
        EXPECT_TRUE(loaded) << error;
    }
    void hook20() { EXPECT_EQ(rt.hook(20), 0); }
    std::string cp() const
    {
        const char *name = rt.symbolAs<const char *>("CP");
        return name ? std::string(name, 20) : "(CP not exported)";
    }
    plcrt::Runtime rt;
    bool loaded = false;
};

// The QWS server of the process, with or without a mouse handler.
struct Server {
    explicit Server(bool withPointer = true) : app(makeQwsServer("runtime"))
    {
        if (withPointer)
            addPointer();
    }
    Pointer *addPointer()
    {
        pointer = new Pointer;
        QWSServer::setMouseHandler(pointer);
        return pointer;
    }
    static bool cursorShown() { return QWSServer::isCursorVisible(); }
    static QBrush background() { return qwsServer->backgroundBrush(); }

    std::unique_ptr<QApplication> app;
    Pointer *pointer = nullptr;
};

std::string codecName(QTextCodec *codec)
{
    return codec ? codec->name().constData() : "null";
}

class CursCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(tmp_.path().empty());
        root_ = tmp_.path();
        useBoardRoot(root_, {"mnt/ufs/root/CoDeSysSP", "etc"});
    }

    void put(const std::string &file, const std::string &bytes)
    {
        std::ofstream(root_ / file, std::ios::binary) << bytes;
    }
    void putPicture(const std::string &file, const char *fixture)
    {
        fs::copy_file(fs::path(CURSOR_PICTURES) / fixture, root_ / file,
                      fs::copy_options::overwrite_existing);
    }
    void remove(const std::string &file) { fs::remove(root_ / file); }
    void putNotAFile(const std::string &file, NotAFile what)
    {
        if (what == NotAFile::Fifo)
            ASSERT_EQ(mkfifo((root_ / file).c_str(), 0600), 0);
        else if (what == NotAFile::Folder)
            fs::create_directory(root_ / file);
    }

    // Runs `scenario` in a fresh process; its failures fail the test, and
    // so does a scenario that hangs.
    static void inChild(const std::function<void()> &scenario)
    {
        EXPECT_EXIT(
            {
                alarm(30);
                scenario();
                std::fflush(stdout);
                std::exit(::testing::Test::HasFailure() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    }

    // What `f` writes on standard output.
    static std::string stdoutOf(const std::function<void()> &f)
    {
        OutputCapture out(STDOUT_FILENO);
        f();
        return out.text();
    }

    TempDir tmp_{"cursor"};
    fs::path root_;
};

// ---------------------------------------------------------------- cursor file

struct CursorCase {
    const char *name;
    std::optional<std::string> file;
    int mode;   // 0 automatic, 1 hidden, 2 shown
    NotAFile instead = NotAFile::No;
};

PRINT_CASE_BY_NAME(CursorCase)

class CursorFile : public CursCtrl, public ::testing::WithParamInterface<CursorCase> {};

// The setup shows the cursor only in mode 2 and hides it only in mode 1;
// afterwards only mode 0 reacts to the pointer.
TEST_P(CursorFile, ChoosesTheCursorBehaviour)
{
    const CursorCase &c = GetParam();
    if (c.file)
        put(kCursor, *c.file);
    putNotAFile(kCursor, c.instead);
    inChild([&] {
        Server server;
        Runtime runtime;
        QWSServer::setCursorVisible(c.mode == 1);
        runtime.hook20();
        EXPECT_EQ(Server::cursorShown(), c.mode == 2) << "after the setup";

        QWSServer::setCursorVisible(false);
        server.pointer->moveTo(3, 4);
        runtime.hook20();
        EXPECT_EQ(Server::cursorShown(), c.mode == 0) << "after a pointer movement";
    });
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorFile,
    ::testing::Values(CursorCase{"OffWithLineFeed", std::string("off\n"), 1},
                      CursorCase{"OffWithoutLineFeed", std::string("off"), 2},
                      CursorCase{"Auto", std::string("auto"), 0},
                      CursorCase{"AutoWithLineFeed", std::string("auto\n"), 0},
                      CursorCase{"BlankThenAuto", std::string(" auto"), 2},
                      CursorCase{"Xoff", std::string("xoff"), 1},
                      CursorCase{"OnWithLineFeed", std::string("on\n\n"), 2},
                      CursorCase{"Empty", std::string(), 2},
                      CursorCase{"Missing", std::nullopt, 2},
                      CursorCase{"FifoWithoutWriter", std::nullopt, 2, NotAFile::Fifo},
                      CursorCase{"Folder", std::nullopt, 2, NotAFile::Folder}),
    [](const ::testing::TestParamInfo<CursorCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- codec file

struct CodecCase {
    const char *name;
    std::optional<std::string> file;
    std::string printed;
    std::string cp;            // the 20 bytes of CP, without the zero padding
    const char *codec;         // name of the codec for C strings, or "null"
    NotAFile instead = NotAFile::No;
};

PRINT_CASE_BY_NAME(CodecCase)

class CodecFile : public CursCtrl, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(CodecFile, SetsTheCodecForCStrings)
{
    const CodecCase &c = GetParam();
    if (c.file)
        put(kCodec, *c.file);
    putNotAFile(kCodec, c.instead);
    inChild([&] {
        Server server;
        Runtime runtime;
        // Something other than the expected result, so that "null" shows.
        QTextCodec::setCodecForCStrings(QTextCodec::codecForName("ISO-8859-5"));

        EXPECT_EQ(stdoutOf([&] { runtime.hook20(); }), c.printed);

        std::string cp = c.cp;
        cp.resize(20, '\0');
        EXPECT_EQ(runtime.cp(), cp);
        EXPECT_EQ(codecName(QTextCodec::codecForCStrings()), c.codec);
        // The name is looked up exactly as read, line end included.
        EXPECT_EQ(QTextCodec::codecForCStrings(), QTextCodec::codecForName(QByteArray(c.cp.c_str())));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodecFile,
    ::testing::Values(
        CodecCase{"Koi8rWithLineFeed", std::string("KOI8-R\n"), "set cp = KOI8-R\n\n\r", "KOI8-R\n",
                  "KOI8-R"},
        CodecCase{"PlainName", std::string("UTF-8"), "set cp = UTF-8\n\r", "UTF-8", "UTF-8"},
        CodecCase{"UnknownName", std::string("NO-SUCH-CODEC\n"), "set cp = NO-SUCH-CODEC\n\n\r",
                  "NO-SUCH-CODEC\n", "null"},
        // Only the first 19 of 30 bytes count: they name IBM850 by an
        // alias that one more letter would spoil.
        CodecCase{"ThirtyBytes", std::string("csPC850MultilingualXXXXXXXXXXX"),
                  "set cp = csPC850Multilingual\n\r", "csPC850Multilingual", "IBM850"},
        CodecCase{"Empty", std::string(), "set cp = \n\r", "", "null"},
        CodecCase{"Missing", std::nullopt, "", "", "null"},
        // Read without waiting: no writer, so nothing to read.
        CodecCase{"FifoWithoutWriter", std::nullopt, "set cp = \n\r", "", "null", NotAFile::Fifo},
        CodecCase{"Folder", std::nullopt, "", "", "null", NotAFile::Folder}),
    [](const ::testing::TestParamInfo<CodecCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- background

struct PictureCase {
    const char *name;
    bool rotate;
    const char *portrait;    // fixture for stop_plc_v.jpg, or "" for none
    const char *landscape;   // fixture for stop_plc.jpg, or "" for none
    int width;               // expected texture size; 0: background unchanged
    int height;
    NotAFile rotateInstead = NotAFile::No;   // with `rotate`: the rotation file is this
};

PRINT_CASE_BY_NAME(PictureCase)

class Background : public CursCtrl, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(Background, ComesFromThePictureOfTheScreenOrientation)
{
    const PictureCase &c = GetParam();
    if (c.rotate && c.rotateInstead == NotAFile::No)
        put(kRotate, "");
    if (c.rotate)
        putNotAFile(kRotate, c.rotateInstead);
    for (auto [file, fixture] : {std::pair{kPortrait, c.portrait}, std::pair{kLandscape, c.landscape}}) {
        if (std::string(fixture) == "broken")
            put(file, "no picture in here\n");
        else if (std::string(fixture) == "fifo")
            putNotAFile(file, NotAFile::Fifo);
        else if (*fixture)
            putPicture(file, fixture);
    }
    put(kCursor, "off\n");
    put(kCodec, "KOI8-R");
    inChild([&] {
        Server server;
        Runtime runtime;
        const Qt::BrushStyle before = Server::background().style();
        runtime.hook20();

        const QBrush brush = Server::background();
        if (c.width) {
            EXPECT_EQ(brush.style(), Qt::TexturePattern);
            EXPECT_EQ(brush.textureImage().width(), c.width);
            EXPECT_EQ(brush.textureImage().height(), c.height);
        } else {
            EXPECT_EQ(brush.style(), before);
        }
        // Cursor and codec are applied whatever became of the picture.
        EXPECT_FALSE(Server::cursorShown());
        EXPECT_EQ(codecName(QTextCodec::codecForCStrings()), "KOI8-R");
    });
}

INSTANTIATE_TEST_SUITE_P(
    Table, Background,
    ::testing::Values(PictureCase{"Portrait", true, "portrait.jpg", "landscape.jpg", 272, 480},
                      PictureCase{"Landscape", false, "portrait.jpg", "landscape.jpg", 480, 272},
                      PictureCase{"PortraitMissing", true, "", "landscape.jpg", 0, 0},
                      PictureCase{"LandscapeMissing", false, "portrait.jpg", "", 0, 0},
                      PictureCase{"PortraitBroken", true, "broken", "landscape.jpg", 0, 0},
                      PictureCase{"LandscapeBroken", false, "portrait.jpg", "broken", 0, 0},
                      PictureCase{"LandscapeFifo", false, "portrait.jpg", "fifo", 0, 0},
                      PictureCase{"RotateFifo", true, "portrait.jpg", "landscape.jpg", 272, 480, NotAFile::Fifo}),
    [](const ::testing::TestParamInfo<PictureCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- server lifecycle

// The first hook 20 reads the settings even before a server exists; the
// display is set up once a server with a mouse handler is there, with the
// settings of that first call.
TEST_F(CursCtrl, WaitsForTheServerAndItsMouseHandler)
{
    put(kCodec, "KOI8-R\n");
    put(kCursor, "off\n");
    putPicture(kLandscape, "landscape.jpg");
    putPicture(kPortrait, "portrait.jpg");
    inChild([&] {
        Runtime runtime;
        EXPECT_EQ(stdoutOf([&] { runtime.hook20(); }), "set cp = KOI8-R\n\n\r");

        // Settings changed now count only from the next start.
        put(kRotate, "");
        put(kCodec, "UTF-8");
        remove(kCursor);

        Server server(false);
        EXPECT_EQ(stdoutOf([&] {
                      runtime.hook20();
                      runtime.hook20();
                  }),
                  "");
        EXPECT_TRUE(Server::cursorShown());
        EXPECT_NE(Server::background().style(), Qt::TexturePattern);
        EXPECT_EQ(QTextCodec::codecForCStrings(), nullptr);

        server.addPointer();
        runtime.hook20();
        EXPECT_FALSE(Server::cursorShown());
        EXPECT_EQ(Server::background().style(), Qt::TexturePattern);
        EXPECT_EQ(Server::background().textureImage().width(), 480);
        EXPECT_EQ(codecName(QTextCodec::codecForCStrings()), "KOI8-R");

        // Set up once: the display is not set again.
        QWSServer::setCursorVisible(true);
        QWSServer::setBackground(QBrush(Qt::SolidPattern));
        QTextCodec::setCodecForCStrings(nullptr);
        runtime.hook20();
        EXPECT_TRUE(Server::cursorShown());
        EXPECT_EQ(Server::background().style(), Qt::SolidPattern);
        EXPECT_EQ(QTextCodec::codecForCStrings(), nullptr);
    });
}

TEST_F(CursCtrl, IsExportedByItsPlainName)
{
    put(kCursor, "off\n");
    inChild([&] {
        Server server;
        Runtime runtime;
        auto curs_ctrl = runtime.rt.symbolAs<void (*)()>("curs_ctrl");
        ASSERT_NE(curs_ctrl, nullptr);
        curs_ctrl();
        EXPECT_FALSE(Server::cursorShown());
    });
}

// ---------------------------------------------------------------- automatic mode

// Hook 20 calls until the cursor is hidden (0: not within `limit`).
int callsUntilHidden(Runtime &runtime, int limit = 3000)
{
    for (int i = 1; i <= limit; ++i) {
        runtime.hook20();
        if (!Server::cursorShown())
            return i;
    }
    return 0;
}

// With the pointer resting at (0, 0) from the start, nothing counts as
// movement; the cursor goes on the 1001st still call. Every movement
// shows it again and starts the count anew.
TEST_F(CursCtrl, AutomaticModeHidesAfterAThousandStillCalls)
{
    put(kCursor, "auto\n");
    inChild([&] {
        Server server;
        Runtime runtime;
        server.pointer->moveTo(0, 0);
        runtime.hook20();   // setup
        EXPECT_TRUE(Server::cursorShown());
        EXPECT_EQ(callsUntilHidden(runtime), 1001);

        server.pointer->moveTo(100, 50);
        runtime.hook20();
        EXPECT_TRUE(Server::cursorShown());
        EXPECT_EQ(callsUntilHidden(runtime), 1001);

        // Still: the hide is repeated every 1001 calls.
        QWSServer::setCursorVisible(true);
        EXPECT_EQ(callsUntilHidden(runtime), 1001);

        // Moving on every call: shown every time, never hidden.
        for (int i = 0; i < 2500; ++i) {
            QWSServer::setCursorVisible(false);
            server.pointer->moveTo(i % 2 ? 10 : 11, 20);
            runtime.hook20();
            ASSERT_TRUE(Server::cursorShown()) << "call " << i;
        }
    });
}

// An application may close its mice (the server deletes their handlers)
// and give the server a new one; the tracking pauses without a handler and
// then follows the new one. Handlers change only through the server, as in
// an application: one deleted behind the server's back stays registered in
// Qt 4.8, a dangling pointer.
TEST_F(CursCtrl, AutomaticModeFollowsAReplacedMouseHandler)
{
    put(kCursor, "auto");
    inChild([&] {
        Server server;
        Runtime runtime;
        runtime.hook20();   // setup with the first handler

        qwsServer->closeMouse();
        QWSServer::setCursorVisible(true);
        EXPECT_EQ(callsUntilHidden(runtime, 1500), 0);

        Pointer *second = server.addPointer();
        ASSERT_EQ(QWSServer::mouseHandler(), second);
        QWSServer::setCursorVisible(false);
        second->moveTo(30, 40);
        runtime.hook20();
        EXPECT_TRUE(Server::cursorShown());
        EXPECT_EQ(callsUntilHidden(runtime), 1001);
    });
}

} // namespace
