#include "standins.h"
#include "removalonsignal.h"

#include <QFile>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeWhole(const QByteArray &path, const QByteArray &content)
{
    FILE *out = fopen(path.constData(), "wb");
    if (!out)
        return false;
    const bool ok = fwrite(content.constData(), 1, size_t(content.size()), out) == size_t(content.size());
    // fclose stands first so that it runs after a failed write too. Its result counts because
    // buffered bytes may be written only then.
    return fclose(out) == 0 && ok;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Replaces each text of an element that is exactly `from` (white space
// around it allowed) by `to`.
void replaceText(QByteArray &xml, const QByteArray &from, const QByteArray &to)
{
    int at = 0;
    while ((at = xml.indexOf(from, at)) >= 0) {
        int before = at;
        while (before > 0 && isSpace(xml.at(before - 1)))
            --before;
        int after = at + from.size();
        while (after < xml.size() && isSpace(xml.at(after)))
            ++after;
        // The path must fill the text: with /a/b as `from`, >/a/b< is replaced, but /a/b within
        // >/a/b/c< is not, because a / follows it and not a <.
        if (before > 0 && xml.at(before - 1) == '>' && after < xml.size() && xml.at(after) == '<') {
            xml.replace(at, from.size(), to);
            // Goes on behind the inserted text, so that it is not searched itself.
            at += to.size();
        } else {
            at += from.size();
        }
    }
}

// Must be called before anything else can change errno.
bool failed(const char *what, const QByteArray &path)
{
    fprintf(stderr, "kbdkeymap: cannot %s %s: %s\n", what, path.constData(), strerror(errno));
    return false;
}

} // namespace

StandIns::StandIns()
{
    const char *base = getenv("TMPDIR");
    QByteArray name = QByteArray(base && *base ? base : "/tmp") + "/kbdkeymap.XXXXXX";
    // mkdtemp fills in the Xs within name's own buffer. If it fails, folder stays empty, which
    // prepare checks.
    if (mkdtemp(name.data()))
        folder = name;
    removeOnSignal();
}

StandIns::~StandIns()
{
    for (int i = 0; i < standIns.size(); ++i) {
        if (standIns.at(i).file != standIns.at(i).real)
            unlink(standIns.at(i).file.constData());
    }
    if (!map.isEmpty())
        unlink(map.constData());
    unlinkDevice();
    if (!folder.isEmpty())
        rmdir(folder.constData());
    ::removeOnSignal(QList<QByteArray>(), QByteArray());
}

bool StandIns::linkDevice(const QByteArray &node)
{
    // Named before it is made: an interrupt between the two leaves nothing.
    link = folder + "/event0";
    removeOnSignal();
    if (symlink(node.constData(), link.constData()) == 0)
        return true;
    failed("make", link);
    link.clear();
    return false;
}

void StandIns::unlinkDevice()
{
    if (link.isEmpty())
        return;
    unlink(link.constData());
    link.clear();
    removeOnSignal();
}

void StandIns::removeOnSignal() const
{
    QList<QByteArray> files;
    for (int i = 0; i < standIns.size(); ++i) {
        if (standIns.at(i).file != standIns.at(i).real)
            files.append(standIns.at(i).file);
    }
    files.append(map);
    files.append(link);
    ::removeOnSignal(files, folder);
}

bool StandIns::prepare(const QByteArray &keyMap, const QList<QString> &paths, bool live)
{
    if (folder.isEmpty())
        return failed("make a working folder in", QByteArray(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp"));

    QByteArray xml = keyMap;

    // Each path once; one that contains another is replaced first.
    QList<QString> distinct;
    for (int i = 0; i < paths.size(); ++i) {
        if (distinct.contains(paths.at(i)))
            continue;
        int at = 0;
        while (at < distinct.size() && distinct.at(at).size() >= paths.at(i).size())
            ++at;
        distinct.insert(at, paths.at(i));
    }

    for (int i = 0; i < distinct.size(); ++i) {
        StandIn standIn;
        standIn.real = QFile::encodeName(distinct.at(i));
        standIn.file = live ? standIn.real
                            : folder + "/brightness-" + QByteArray::number(i + 1);
        standIns.append(standIn);
        if (!live) {
            removeOnSignal();
            if (!writeWhole(standIn.file, QByteArray()))
                return failed("make", standIn.file);
            // The key map's text is UTF-8, XML's own encoding.
            replaceText(xml, distinct.at(i).toUtf8(), QFile::decodeName(standIn.file).toUtf8());
        }
    }

    map = folder + "/keymap.xml";
    removeOnSignal();
    if (!writeWhole(map, xml))
        return failed("write", map);
    return true;
}
