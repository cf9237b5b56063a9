// kbdkeymap try: key presses and releases through the driver's own handler
// class, without a QWS server: what the server would receive and what the
// LED and buzzer files get, event by event.

#include "at91sam926xkbdhandler.h"
#include "commands.h"
#include "inputfile.h"
#include "inputrecord.h"
#include "kbdconstants.h"
#include "keymap.h"
#include "keymapview.h"
#include "namehints.h"
#include "ptykeypad.h"
#include "removalonsignal.h"
#include "standins.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>

#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>


namespace {

// A record as the handler will read it: a recording's bytes go to the
// handler as they stand.
struct Record
{
    unsigned char bytes[InputRecord::size];

    InputRecord decoded() const { return decodeInputRecord(bytes); }
};

// A value of 1 is a press, 0 a release. Numbers typed by the user fit the 16-bit code, because
// scancodeFromText refuses those above 0xFFFF.
Record keyRecord(int code, int value)
{
    InputRecord event;
    event.type = inputKeyEvent;
    event.code = quint16(code);
    event.value = value;
    Record r;
    encodeInputRecord(event, r.bytes);
    return r;
}

// The handler as the server keeps it, with the key events it would hand
// to the server written down instead.
class ObservedHandler : public AT91SAM926xKbdHandler
{
public:
    virtual void processKeyEvent(int unicode, int keycode, Qt::KeyboardModifiers modifiers,
                                 bool isPress, bool autoRepeat)
    {
        delivered.append("key event: " + keyText(keycode, unsigned(unicode)) + ", modifiers "
                         + modifierNames(unsigned(int(modifiers))) + (isPress ? ", press" : ", release")
                         + (autoRepeat ? ", auto-repeat" : ""));
    }

    // Emptied before each record and printed after it, so that the lines belong to the record just
    // fed in.
    QList<QByteArray> delivered;
};

// The step that ends the events with the keypad going away.
const char unplugStep[] = "unplug";

// Parses "KEY_A" (press and release), "+KEY_A" (press), "-KEY_A" (release);
// a scancode is a name or a number.
bool parseWord(const char *word, QList<Record> &records)
{
    const char sign = word[0] == '+' || word[0] == '-' ? word[0] : 0;
    const char *name = sign ? word + 1 : word;
    const int code = scancodeFromText(name);
    if (code < 0) {
        const QString hint = scancodeHint(QString::fromAscii(name));
        fprintf(stderr, "kbdkeymap: unknown scancode \"%s\"%s%s%s\n", name,
                hint.isEmpty() ? "" : "; did you mean ", hint.toAscii().constData(),
                hint.isEmpty() ? "" : "?");
        return false;
    }
    if (sign != '-')
        records.append(keyRecord(code, 1));
    if (sign != '+')
        records.append(keyRecord(code, 0));
    return true;
}

// The records of a recording ("-": standard input).
bool readRecording(const char *file, QList<Record> &records)
{
    const bool standardInput = strcmp(file, "-") == 0;
    const char *path = inputFileName(file);
    FILE *in = standardInput ? stdin : fopen(file, "rb");
    if (!in) {
        fprintf(stderr, "kbdkeymap: cannot read %s: %s\n", path, strerror(errno));
        return false;
    }
    Record r;
    size_t n;
    // The loop ends at the first short read and leaves its size in n: 0 when the recording ends on
    // a whole record, otherwise the length of the broken tail.
    while ((n = fread(r.bytes, 1, sizeof r.bytes, in)) == sizeof r.bytes)
        records.append(r);
    // A short read may mean the end or an error, and only ferror tells which. It has to be asked
    // before the stream is closed.
    const bool failed = ferror(in);
    if (!standardInput)
        fclose(in);
    if (failed) {
        fprintf(stderr, "kbdkeymap: cannot read %s\n", path);
        return false;
    }
    if (n != 0)
        fprintf(stderr, "kbdkeymap: %s: the last %u bytes are not a whole event; left out\n", path,
                unsigned(n));
    return true;
}

// Makes the bytes written to a brightness file visible on one line: 255 and a newline come out as
// "255\n", quotes included.
QByteArray escaped(const QByteArray &bytes)
{
    QByteArray out = "\"";
    for (int i = 0; i < bytes.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up compare as large numbers and print as two digits:
        // 0xe9 becomes \xe9.
        const unsigned char c = bytes.at(i);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Reads the file from its start at each call. One that cannot be opened counts as empty.
QByteArray contentOf(const QByteArray &path)
{
    QByteArray content;
    FILE *in = fopen(path.constData(), "rb");
    if (!in)
        return content;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        content.append(buffer, int(n));
    fclose(in);
    return content;
}

// What each brightness file got since the last look: the bytes written to
// a stand-in, or what a real (live) file reads now when that changed.
class WriteWatch
{
public:
    WriteWatch(const StandIns &standIns, const QByteArray &buzzer, bool live)
        : standIns(standIns), buzzer(buzzer), live(live)
    {
        for (int i = 0; i < standIns.files().size(); ++i)
            seen.append(live ? contentOf(standIns.files().at(i).file) : QByteArray());
    }

    void print()
    {
        // The handler writes the LED before the buzzer.
        for (int buzzerPass = 0; buzzerPass < 2; ++buzzerPass) {
            for (int i = 0; i < seen.size(); ++i) {
                const StandIn &standIn = standIns.files().at(i);
                // A file is reported in one pass only. If an LED and the buzzer share a path, it
                // appears as the buzzer.
                if ((standIn.real == buzzer) != (buzzerPass == 1))
                    continue;
                const QByteArray now = contentOf(standIn.file);
                const char *what = buzzerPass ? "buzzer" : "LED";
                if (live && now != seen.at(i))
                    printf("    %s %s now reads %s\n", what, standIn.real.constData(),
                           escaped(now).constData());
                else if (!live && now.size() > seen.at(i).size())
                    printf("    %s %s gets %s\n", what, standIn.real.constData(),
                           escaped(now.mid(seen.at(i).size())).constData());
                seen[i] = now;
            }
        }
    }

private:
    // Held by reference: the StandIns object must outlive the watch, and its list must not change
    // meanwhile.
    const StandIns &standIns;
    QByteArray buzzer;
    bool live;
    // The last known contents, with the same indexes as standIns.files().
    QList<QByteArray> seen;
};

void printHeading(const InputRecord &event)
{
    // Any value other than 0 and 1 is shown as a repeat.
    const char *action = event.value == 0 ? "release" : event.value == 1 ? "press" : "repeat";
    const QByteArray name = scancodeName(int(event.code));
    printf("%s %s (%u)\n", action, name.isEmpty() ? "?" : name.constData(), unsigned(event.code));
}

// The brightness files that the records may light: the LED of each entry
// they reach, and the buzzer.
QList<QByteArray> filesLitBy(const KeyMap &map, const QList<Record> &records)
{
    QList<QByteArray> files;
    for (int i = 0; i < records.size(); ++i) {
        const InputRecord event = records.at(i).decoded();
        if (event.type != inputKeyEvent)
            continue;
        const int modifier = map.modifierFor(event.code);
        const int key = map.keyFor(event.code);
        const QByteArray led = modifier >= 0 ? ledPathOf(map.modifiers.at(modifier))
                               : key >= 0    ? ledPathOf(map.keys.at(key))
                                             : QByteArray();
        if (!led.isEmpty() && !files.contains(led))
            files.append(led);
    }
    if (!buzzerPathOf(map).isEmpty())
        files.append(buzzerPathOf(map));
    return files;
}

// What the handler says on standard error while the keypad goes (its
// warning that the device closed) is the panel's business, not the tool's.
class QuietStandardError
{
public:
    QuietStandardError() : saved(-1)
    {
        fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved = null < 0 ? -1 : fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError() { end(); }

    // Standard error as it was.
    void end()
    {
        fflush(stderr);
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            ::close(saved);
            saved = -1;
        }
    }

private:
    int saved;
};

} // namespace

int tryCommand(int argc, char **argv)
{
    static const struct option options[] = {
        { "live", no_argument, 0, 'l' },
        { "events", required_argument, 0, 'e' },
        { 0, 0, 0, 0 }
    };
    bool live = false;
    const char *recording = 0;
    int option;
    while ((option = getopt_long(argc, argv, "+", options, 0)) != -1) {
        if (option == 'l')
            live = true;
        else if (option == 'e')
            recording = optarg;
        else
            return usage();
    }
    if (optind >= argc || (recording && optind + 1 != argc))
        return usage();
    const char *file = argv[optind];
    if (recording && namesStandardInput(recording) && namesStandardInput(file)) {
        fprintf(stderr, "kbdkeymap: the key map and the recording cannot both be standard input\n");
        return exitTrouble;
    }
    QByteArray text;
    if (!readInputFile(file, text))
        return exitTrouble;

    // A recording ends as the device did; the steps end so when they say so.
    QList<Record> records;
    if (recording && !readRecording(recording, records))
        return exitTrouble;
    bool unplug = recording != 0;
    for (int i = optind + 1; i < argc; ++i) {
        if (strcmp(argv[i], unplugStep) == 0 && i + 1 == argc) {
            unplug = true;
        } else if (strcmp(argv[i], unplugStep) == 0) {
            fprintf(stderr, "kbdkeymap: \"%s\" ends the events: no step can follow it\n", unplugStep);
            return usage();
        } else if (!parseWord(argv[i], records)) {
            return usage();
        }
    }

    KeyMap map;
    readKeyMapQuietly(text, map);
    QList<QString> paths = ledPaths(map);
    const QByteArray buzzer = buzzerPathOf(map);
    paths.append(map.buzzerPath);
    paths.removeAll(QString());
    paths.removeAll(QString::fromAscii(""));

    StandIns standIns;
    if (!standIns.prepare(text, paths, live))
        return exitTrouble;
    PtyKeypad keypad;
    if (!keypad.open() || !standIns.linkDevice(keypad.device()))
        return exitTrouble;
    setenv(kbdDeviceVariable, standIns.device().constData(), 1);
    setenv(keyMapFileVariable, standIns.keyMap().constData(), 1);

    int appArgc = 1;
    char *appArgv[] = { argv[0], 0 };
    QCoreApplication app(appArgc, appArgv);
    // The handler's lines on standard error (the auto-repeat and grab it
    // cannot set on a pseudo-terminal) are the panel's business too.
    QuietStandardError quietStart;
    ObservedHandler handler;
    quietStart.end();

    // Nothing may reach a real LED or buzzer unless asked for.
    QList<QByteArray> written;
    const QList<QString> leds = ledPaths(handler.keyMap());
    for (int i = 0; i < leds.size(); ++i)
        written.append(QFile::encodeName(leds.at(i)));
    written.append(QFile::encodeName(handler.buzzerFile()));
    for (int i = 0; !live && i < written.size(); ++i) {
        bool standIn = written.at(i).isEmpty();
        for (int s = 0; s < standIns.files().size(); ++s)
            standIn = standIn || written.at(i) == standIns.files().at(s).file;
        if (!standIn) {
            fprintf(stderr, "kbdkeymap: cannot stand in for the brightness file %s "
                            "(written with XML escapes?); use --live to write it\n",
                    written.at(i).constData());
            return exitTrouble;
        }
    }

    // What the tool lights on the panel, it switches off when a signal ends
    // it; otherwise the handler does, as the keypad goes or at its end.
    if (live)
        switchOffOnSignal(filesLitBy(map, records));

    // What the driver would set on the keypad's device as it opens it.
    if (map.setsRepeat())
        printf("the driver sets the keypad's auto-repeat: %s\n", repeatText(map).constData());
    if (map.grab)
        printf("the driver takes the keypad for the server alone\n");

    WriteWatch watch(standIns, buzzer, live);
    unsigned modifiers = unsigned(int(handler.currentModifiers()));
    for (int i = 0; i <= records.size(); ++i) {
        handler.delivered.clear();
        if (i < records.size()) {
            const Record &record = records.at(i);
            keypad.deliver(record.bytes, int(sizeof record.bytes));
            const InputRecord event = record.decoded();
            if (event.type == inputKeyEvent) {
                printHeading(event);
                const int code = int(event.code);
                const int key = map.keyFor(code);
                if (map.modifierFor(code) < 0 && key < 0)
                    printf("    not in the key map\n");
                // The characters of each level, and the modifiers choose.
                else if (map.modifierFor(code) < 0 && event.value == 1
                         && map.keys.at(key).levels)
                    printf("    levels: %s; %s\n",
                           keyText(map.keys.at(key).qtKey, map.keys.at(key).unicode).constData(),
                           levelsText(map.keys.at(key)).constData());
            }
        } else if (unplug) {
            // As a keypad unplugged: its link goes first, as udev removes it.
            standIns.unlinkDevice();
            {
                QuietStandardError quiet;
                keypad.unplug();
            }
            printf("end of the events: the keypad goes away\n");
        } else {
            break;
        }
        const unsigned now = unsigned(int(handler.currentModifiers()));
        if (now != modifiers)
            printf("    modifiers: %s\n", modifierNames(now).constData());
        modifiers = now;
        watch.print();
        for (int e = 0; e < handler.delivered.size(); ++e)
            printf("    %s\n", handler.delivered.at(e).constData());
    }
    fflush(stdout);
    return exitOk;
}
