// kbdkeymap learn: the first step of a key map for a new keypad. Prints
// the scancode of each key pressed and, with a key map, what the map does
// with it; or a key map with an entry for each new scancode.

#include "commands.h"
#include "eventsource.h"
#include "inputfile.h"
#include "kbdconstants.h"
#include "keymap.h"
#include "keymapview.h"
#include "skeleton.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>


namespace {

QByteArray effectOf(const KeyMap &map, int code)
{
    const int modifier = map.modifierFor(code);
    if (modifier >= 0)
        return "modifier " + modifierNames(map.modifiers.at(modifier).modKey);
    const int key = map.keyFor(code);
    if (key < 0)
        return QByteArray("not in the key map");
    const KeyEntry &entry = map.keys.at(key);
    const QByteArray levels = levelsText(entry);
    return "key " + keyText(entry.qtKey, entry.unicode) + (levels.isEmpty() ? QByteArray() : "; " + levels);
}

} // namespace

int learnCommand(int argc, char **argv)
{
    static const struct option options[] = {
        { "skeleton", no_argument, 0, 's' },
        { 0, 0, 0, 0 }
    };
    const char *mapFile = 0;
    bool skeleton = false;
    int option;
    while ((option = getopt_long(argc, argv, "+m:", options, 0)) != -1) {
        if (option == 'm')
            mapFile = optarg;
        else if (option == 's')
            skeleton = true;
        else
            return usage();
    }
    if (argc - optind > 1)
        return usage();

    const char *fromEnvironment = getenv(kbdDeviceVariable);
    const char *device = optind < argc ? argv[optind]
                         : fromEnvironment ? fromEnvironment : defaultKbdDevice;
    if (mapFile && strcmp(mapFile, "-") == 0 && strcmp(device, "-") == 0) {
        fprintf(stderr, "kbdkeymap: the key map and the device cannot both be standard input\n");
        return exitTrouble;
    }

    KeyMap map;
    if (mapFile) {
        QByteArray text;
        if (!readInputFile(mapFile, text))
            return exitTrouble;
        readKeyMapQuietly(text, map);
    }

    EventSource events;
    if (!events.open(device))
        return exitTrouble;
    if (skeleton)
        beginSkeleton();
    else
        fprintf(stderr, "kbdkeymap: press the keys of %s one by one (interrupt to stop)\n",
                inputFileName(device));

    QList<int> seen;
    InputRecord event;
    EventSource::Result result;
    while ((result = events.next(event)) == EventSource::gotEvent) {
        if (event.type != inputKeyEvent || event.value != 1)
            continue;
        const int code = int(event.code);
        if (skeleton) {
            if (!seen.contains(code)) {
                seen.append(code);
                if (map.modifierFor(code) < 0 && map.keyFor(code) < 0)
                    writeSkeletonEntry(code);
            }
        } else {
            const QByteArray name = scancodeName(code);
            printf("%s %d", name.isEmpty() ? "?" : name.constData(), code);
            if (mapFile)
                printf(": %s", effectOf(map, code).constData());
            printf("\n");
        }
        fflush(stdout);
    }
    if (skeleton)
        endSkeleton();
    return result == EventSource::endOfStream ? exitOk : exitTrouble;
}
