// kbdkeymap show: the table the handler will use, as a person reads it or,
// with --tsv, for scripts.

#include "commands.h"
#include "inputfile.h"
#include "kbdconstants.h"
#include "keymap.h"
#include "keymapview.h"

#include <QString>

#include <getopt.h>
#include <stdio.h>

namespace {

// Keeps a column of the readable table filled where there is nothing to show.
QByteArray orDash(const QByteArray &text)
{
    return text.isEmpty() ? QByteArray("-") : text;
}

// Why an entry never reaches the handler's lookup (KeyMap's answer), the
// modifier first as the handler looks it up; empty when it does.
QByteArray deadReason(unsigned why)
{
    if (why & KeyMap::noScancode)
        return QByteArray("never fires: no scancode");
    if (why & KeyMap::alsoAModifier)
        return QByteArray("never fires: also a modifier");
    if (why & KeyMap::scancodeTakenEarlier)
        return QByteArray("never fires: scancode taken earlier");
    return QByteArray();
}

const KeyEntry::Level extraLevels[] = { KeyEntry::shiftLevel, KeyEntry::groupSwitchLevel };

void showReadable(const KeyMap &map)
{
    printf("%-18s %5s  %-16s %-10s  %-12s %-6s  %s\n", "SCANCODE", "CODE", "QT KEY", "VALUE",
           "CHARACTER", "BUZZER", "LED");
    for (int i = 0; i < map.keys.size(); ++i) {
        const KeyEntry &key = map.keys.at(i);
        const QByteArray dead = deadReason(map.whyKeyNeverFires(i));
        printf("%-18s %5d  %-16s %-10s  %-12s %-6s  %s%s%s\n",
               orDash(scancodeName(key.scancode)).constData(), key.scancode,
               orDash(qtKeyName(key.qtKey)).constData(), hex(unsigned(key.qtKey), 8).constData(),
               unicodeText(key.unicode).constData(), key.buzzer ? "on" : "-",
               orDash(ledPathOf(key)).constData(), dead.isEmpty() ? "" : "  # ", dead.constData());
        // Its levels, under the key's own Qt key and character.
        for (int l = 0; l < 2; ++l) {
            const KeyEntry::Level level = extraLevels[l];
            if (key.hasLevel(level))
                printf("  %-22s  %-16s %-10s  %s\n", levelName(level),
                       orDash(qtKeyName(key.qtKeyAt(level))).constData(),
                       hex(unsigned(key.qtKeyAt(level)), 8).constData(),
                       unicodeText(key.unicodeAt(level)).constData());
        }
    }
    printf("\n%-18s %5s  %-16s %-6s  %s\n", "MODIFIER", "CODE", "HOLDS DOWN", "BUZZER", "LED");
    for (int i = 0; i < map.modifiers.size(); ++i) {
        const ModifierEntry &modifier = map.modifiers.at(i);
        const QByteArray dead = deadReason(map.whyModifierNeverFires(i));
        printf("%-18s %5d  %-16s %-6s  %s%s%s\n",
               orDash(scancodeName(modifier.scancode)).constData(), modifier.scancode,
               modifierNames(modifier.modKey).constData(), modifier.buzzer ? "on" : "-",
               orDash(ledPathOf(modifier)).constData(), dead.isEmpty() ? "" : "  # ", dead.constData());
    }
    printf("\nbuzzer: %s\n", map.buzzerPath.isEmpty() ? "none" : buzzerPathOf(map).constData());
    printf("auto-repeat: %s\n", repeatText(map).constData());
    printf("grab: %s\n", map.grab ? "on, the keypad for the server alone" : "off");
}

void showTsv(const KeyMap &map)
{
    printf("kind\tscancode\tcode\tqtkey\tvalue\tunicode\tbuzzer\tled\tfires\n");
    for (int i = 0; i < map.keys.size(); ++i) {
        const KeyEntry &key = map.keys.at(i);
        printf("key\t%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n", scancodeName(key.scancode).constData(),
               key.scancode, qtKeyName(key.qtKey).constData(), hex(unsigned(key.qtKey), 8).constData(),
               key.unicode == noCharacter ? "" : hex(key.unicode, 4).constData(), key.buzzer ? "on" : "off",
               ledPathOf(key).constData(), deadReason(map.whyKeyNeverFires(i)).isEmpty() ? "yes" : "no");
        // A line of its own for each level: kind "shift" or "groupswitch".
        for (int l = 0; l < 2; ++l) {
            const KeyEntry::Level level = extraLevels[l];
            if (!key.hasLevel(level))
                continue;
            const unsigned unicode = key.unicodeAt(level);
            printf("%s\t%s\t%d\t%s\t%s\t%s\t\t\t%s\n",
                   level == KeyEntry::shiftLevel ? "shift" : "groupswitch",
                   scancodeName(key.scancode).constData(), key.scancode,
                   qtKeyName(key.qtKeyAt(level)).constData(),
                   hex(unsigned(key.qtKeyAt(level)), 8).constData(),
                   unicode == noCharacter ? "" : hex(unicode, 4).constData(),
                   deadReason(map.whyKeyNeverFires(i)).isEmpty() ? "yes" : "no");
        }
    }
    for (int i = 0; i < map.modifiers.size(); ++i) {
        const ModifierEntry &modifier = map.modifiers.at(i);
        printf("modifier\t%s\t%d\t%s\t%s\t\t%s\t%s\t%s\n", scancodeName(modifier.scancode).constData(),
               modifier.scancode, modifierNames(modifier.modKey).constData(),
               hex(modifier.modKey, 8).constData(), modifier.buzzer ? "on" : "off",
               ledPathOf(modifier).constData(), deadReason(map.whyModifierNeverFires(i)).isEmpty() ? "yes" : "no");
    }
    if (!map.buzzerPath.isEmpty())
        printf("buzzer\t\t\t\t\t\t\t%s\t\n", buzzerPathOf(map).constData());
    // The device's settings that the key map sets, each in the value column.
    if (map.repeatDelay != KeyMap::notSet)
        printf("repeat-delay\t\t\t\t%d\t\t\t\t\n", map.repeatDelay);
    if (map.repeatPeriod != KeyMap::notSet)
        printf("repeat-period\t\t\t\t%d\t\t\t\t\n", map.repeatPeriod);
    if (map.grab)
        printf("grab\t\t\t\ton\t\t\t\t\n");
}

} // namespace

int showCommand(int argc, char **argv)
{
    static const struct option options[] = {
        { "tsv", no_argument, 0, 't' },
        { 0, 0, 0, 0 }
    };
    bool tsv = false;
    int option;
    // The + ends the options at the first operand; there are no short options.
    while ((option = getopt_long(argc, argv, "+", options, 0)) != -1) {
        if (option == 't')
            tsv = true;
        else
            return usage();
    }
    if (argc - optind != 1)
        return usage();
    QByteArray text;
    if (!readInputFile(argv[optind], text))
        return exitTrouble;

    KeyMap map;
    readKeyMapQuietly(text, map);
    if (tsv)
        showTsv(map);
    else
        showReadable(map);
    // Dead entries do not change the exit status.
    return exitOk;
}
