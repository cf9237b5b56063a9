// kbdkeymap show: the table the handler will use, as a person reads it or,
// with --tsv, for scripts.

#include "commands.h"
#include "inputfile.h"
#include "keymap.h"
#include "keymapview.h"

#include <QString>

#include <getopt.h>
#include <stdio.h>


namespace {

QByteArray orDash(const QByteArray &text)
{
    return text.isEmpty() ? QByteArray("-") : text;
}

// Why an entry never reaches the handler's lookup; empty when it does.
QByteArray deadKeyReason(const KeyMap &map, int index)
{
    const int code = map.keys.at(index).scancode;
    if (code < 0)
        return QByteArray("never fires: no scancode");
    if (map.modifierFor(code) >= 0)
        return QByteArray("never fires: also a modifier");
    if (map.keyFor(code) != index)
        return QByteArray("never fires: scancode taken earlier");
    return QByteArray();
}

QByteArray deadModifierReason(const KeyMap &map, int index)
{
    const int code = map.modifiers.at(index).scancode;
    if (code < 0)
        return QByteArray("never fires: no scancode");
    if (map.modifierFor(code) != index)
        return QByteArray("never fires: scancode taken earlier");
    return QByteArray();
}


void showReadable(const KeyMap &map)
{
    printf("%-18s %5s  %-16s %-10s  %-12s %-6s  %s\n", "SCANCODE", "CODE", "QT KEY", "VALUE",
           "CHARACTER", "BUZZER", "LED");
    for (int i = 0; i < map.keys.size(); ++i) {
        const KeyEntry &key = map.keys.at(i);
        const QByteArray dead = deadKeyReason(map, i);
        printf("%-18s %5d  %-16s %-10s  %-12s %-6s  %s%s%s\n",
               orDash(scancodeName(key.scancode)).constData(), key.scancode,
               orDash(qtKeyName(key.qtKey)).constData(), hex(unsigned(key.qtKey), 8).constData(),
               unicodeText(key.unicode).constData(), key.buzzer ? "on" : "-",
               orDash(ledPathOf(key)).constData(), dead.isEmpty() ? "" : "  # ", dead.constData());
    }
    printf("\n%-18s %5s  %-16s %-6s  %s\n", "MODIFIER", "CODE", "HOLDS DOWN", "BUZZER", "LED");
    for (int i = 0; i < map.modifiers.size(); ++i) {
        const ModifierEntry &modifier = map.modifiers.at(i);
        const QByteArray dead = deadModifierReason(map, i);
        printf("%-18s %5d  %-16s %-6s  %s%s%s\n",
               orDash(scancodeName(modifier.scancode)).constData(), modifier.scancode,
               modifierNames(modifier.modKey).constData(), modifier.buzzer ? "on" : "-",
               orDash(ledPathOf(modifier)).constData(), dead.isEmpty() ? "" : "  # ", dead.constData());
    }
    printf("\nbuzzer: %s\n", map.buzzerPath.isEmpty() ? "none" : buzzerPathOf(map).constData());
}

void showTsv(const KeyMap &map)
{
    printf("kind\tscancode\tcode\tqtkey\tvalue\tunicode\tbuzzer\tled\tfires\n");
    for (int i = 0; i < map.keys.size(); ++i) {
        const KeyEntry &key = map.keys.at(i);
        printf("key\t%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n", scancodeName(key.scancode).constData(),
               key.scancode, qtKeyName(key.qtKey).constData(), hex(unsigned(key.qtKey), 8).constData(),
               key.unicode == 0xFFFF ? "" : hex(key.unicode, 4).constData(), key.buzzer ? "on" : "off",
               ledPathOf(key).constData(), deadKeyReason(map, i).isEmpty() ? "yes" : "no");
    }
    for (int i = 0; i < map.modifiers.size(); ++i) {
        const ModifierEntry &modifier = map.modifiers.at(i);
        printf("modifier\t%s\t%d\t%s\t%s\t\t%s\t%s\t%s\n", scancodeName(modifier.scancode).constData(),
               modifier.scancode, modifierNames(modifier.modKey).constData(),
               hex(modifier.modKey, 8).constData(), modifier.buzzer ? "on" : "off",
               ledPathOf(modifier).constData(), deadModifierReason(map, i).isEmpty() ? "yes" : "no");
    }
    if (!map.buzzerPath.isEmpty())
        printf("buzzer\t\t\t\t\t\t\t%s\t\n", buzzerPathOf(map).constData());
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
    return exitOk;
}
