// Display control of the QWS server that runs in the PLC runtime process:
// background picture, mouse cursor behaviour and the C-string codec, taken
// from the panel's settings files. curs_ctrl() runs on every hook 20.
#include "plcShell.h"
#include "boardpath.h"
#include "openwithoutwaiting.h"

#include <QBrush>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTextCodec>
#include <QWSMouseHandler>
#include <QWSServer>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

// Codec name from the codec file; the last byte stays 0.
extern "C" {
char CP[20];
}

namespace {

enum CursorMode {
    CursorUnread,       // settings not read yet
    CursorAutomatic,    // shown while the pointer moves, hidden when it rests
    CursorHidden,       // hidden once at the setup
    CursorShown         // shown once at the setup
};

CursorMode cursor_mode = CursorUnread;
// The rotation file existed: portrait screen.
bool vrt = false;
// The server's mouse handler; non-null once the display setup has run.
QWSMouseHandler *mice = 0;
// Pointer position at the last movement seen in automatic mode.
QPoint old_pos(0, 0);
// Calls in a row without movement in automatic mode.
int cnt = 0;

const int kHideAfterStillCalls = 1000;

// Opens a settings file of the panel for reading. Hook 20 never waits on
// one (a FIFO there, say): a read that would wait fails, and the file
// counts as missing.
FILE *openBoardFile(const char *path)
{
    char buf[512];
    const char *where = panelBoardPath(path, buf, sizeof buf);
    return where ? panelFopenWithoutWaiting(where, "r") : 0;
}

// True when `needle` occurs within the first `len` bytes of `buf`.
bool contains(const char *buf, size_t len, const char *needle)
{
    const size_t n = strlen(needle);
    for (size_t i = 0; i + n <= len; ++i) {
        if (memcmp(buf + i, needle, n) == 0)
            return true;
    }
    return false;
}

void readSettings()
{
    FILE *f = openBoardFile("/mnt/ufs/root/rotate");
    if (f) {
        vrt = true;
        fclose(f);
    } else {
        vrt = false;
    }

    f = openBoardFile("/mnt/ufs/root/cp");
    if (f) {
        // Whatever the count, a shorter file leaves all of itself in CP.
        const size_t got = fread(CP, 1, sizeof CP - 1, f);
        (void)got;
        // One that cannot be read (a folder, a FIFO with nothing in it
        // yet) is skipped as a missing one is.
        const bool unreadable = ferror(f) != 0;
        fclose(f);
        if (unreadable)
            memset(CP, 0, sizeof CP);
        else
            printf("set cp = %s\n\r", CP);
    }

    f = openBoardFile("/etc/cursor");
    if (!f) {
        cursor_mode = CursorShown;
        return;
    }
    char word[4];
    if (fread(word, 1, sizeof word, f) != sizeof word)
        cursor_mode = CursorShown;
    else if (contains(word, sizeof word, "auto"))
        cursor_mode = CursorAutomatic;
    else if (contains(word, sizeof word, "off"))
        cursor_mode = CursorHidden;
    else
        cursor_mode = CursorShown;
    fclose(f);
}

void applyBackground()
{
    char buf[512];
    const char *path = panelBoardPath(vrt ? "/mnt/ufs/root/CoDeSysSP/stop_plc_v.jpg"
                                                 : "/mnt/ufs/root/CoDeSysSP/stop_plc.jpg",
                                      buf, sizeof buf);
    // Qt opens the picture and would wait on anything but a regular file
    // (a FIFO there): that is skipped as a missing picture is.
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    QImage image(vrt ? 272 : 480, vrt ? 480 : 272, QImage::Format_RGB555);
    if (image.load(QFile::decodeName(path), 0))
        QWSServer::setBackground(QBrush(image));
}

} // namespace

void curs_ctrl(void)
{
    if (cursor_mode == CursorUnread)
        readSettings();

    if (!qwsServer)
        return;

    if (!mice) {
        mice = QWSServer::mouseHandler();
        if (!mice)
            return;
        applyBackground();
        if (cursor_mode == CursorHidden)
            QWSServer::setCursorVisible(false);
        else if (cursor_mode == CursorShown)
            QWSServer::setCursorVisible(true);
        // The name as read, line end included; an unknown name gives null,
        // which restores Qt's default.
        QTextCodec::setCodecForCStrings(QTextCodec::codecForName(QByteArray(CP)));
        return;
    }

    if (cursor_mode != CursorAutomatic)
        return;

    // The server may have replaced and deleted the handler it had at the
    // setup, so follow the one it uses now.
    QWSMouseHandler *current = QWSServer::mouseHandler();
    if (!current)
        return;
    mice = current;

    const QPoint pos = mice->pos();
    if (pos.x() != old_pos.x() || pos.y() != old_pos.y()) {
        QWSServer::setCursorVisible(true);
        old_pos = pos;
        cnt = 0;
        return;
    }
    if (cnt < kHideAfterStillCalls) {
        ++cnt;
        return;
    }
    cnt = 0;
    QWSServer::setCursorVisible(false);
}
