// kbdkeymap show: the table the handler will use, as a person reads it or,
// with --tsv, for scripts.

#include "commands.h"
#include "keymap.h"
#include "keymapview.h"
#include "readable.h"

#include <QString>

#include <getopt.h>
#include <stdio.h>

#include <string>

namespace {

std::string hex(int value, int digits)
{
    char text[16];
    snprintf(text, sizeof text, "0x%0*x", digits, unsigned(value));
    return text;
}

std::string orDash(const std::string &text)
{
    return text.empty() ? std::string("-") : text;
}

// Why an entry never reaches the handler's lookup; empty when it does.
std::string deadKeyReason(const KeyMap &map, int index)
{
    const int code = map.keys.at(index).scancode;
    if (code < 0)
        return "never fires: no scancode";
    if (modifierFor(map, code) >= 0)
        return "never fires: also a modifier";
    if (keyFor(map, code) != index)
        return "never fires: scancode taken earlier";
    return std::string();
}

std::string deadModifierReason(const KeyMap &map, int index)
{
    const int code = map.modifiers.at(index).scancode;
    if (code < 0)
        return "never fires: no scancode";
    if (modifierFor(map, code) != index)
        return "never fires: scancode taken earlier";
    return std::string();
}


void showReadable(const KeyMap &map)
{
    printf("%-18s %5s  %-16s %-10s  %-12s %-6s  %s\n", "SCANCODE", "CODE", "QT KEY", "VALUE",
           "CHARACTER", "BUZZER", "LED");
    for (int i = 0; i < map.keys.size(); ++i) {
        const KeyEntry &key = map.keys.at(i);
        const std::string dead = deadKeyReason(map, i);
        printf("%-18s %5d  %-16s %-10s  %-12s %-6s  %s%s%s\n",
               orDash(scancodeName(key.scancode)).c_str(), key.scancode,
               orDash(qtKeyName(key.qtKey)).c_str(), hex(key.qtKey, 8).c_str(),
               unicodeText(key.unicode).c_str(), key.buzzer ? "on" : "-",
               orDash(ledPathOf(key)).c_str(), dead.empty() ? "" : "  # ", dead.c_str());
    }
    printf("\n%-18s %5s  %-16s %-6s  %s\n", "MODIFIER", "CODE", "HOLDS DOWN", "BUZZER", "LED");
    for (int i = 0; i < map.modifiers.size(); ++i) {
        const ModifierEntry &modifier = map.modifiers.at(i);
        const std::string dead = deadModifierReason(map, i);
        printf("%-18s %5d  %-16s %-6s  %s%s%s\n",
               orDash(scancodeName(modifier.scancode)).c_str(), modifier.scancode,
               modifierNames(modifier.modKey).c_str(), modifier.buzzer ? "on" : "-",
               orDash(ledPathOf(modifier)).c_str(), dead.empty() ? "" : "  # ", dead.c_str());
    }
    printf("\nbuzzer: %s\n", map.buzzerPath.isEmpty() ? "none" : ascii(map.buzzerPath).c_str());
}

void showTsv(const KeyMap &map)
{
    printf("kind\tscancode\tcode\tqtkey\tvalue\tunicode\tbuzzer\tled\tfires\n");
    for (int i = 0; i < map.keys.size(); ++i) {
        const KeyEntry &key = map.keys.at(i);
        printf("key\t%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n", scancodeName(key.scancode).c_str(),
               key.scancode, qtKeyName(key.qtKey).c_str(), hex(key.qtKey, 8).c_str(),
               key.unicode == 0xFFFF ? "" : hex(key.unicode, 4).c_str(), key.buzzer ? "on" : "off",
               ledPathOf(key).c_str(), deadKeyReason(map, i).empty() ? "yes" : "no");
    }
    for (int i = 0; i < map.modifiers.size(); ++i) {
        const ModifierEntry &modifier = map.modifiers.at(i);
        printf("modifier\t%s\t%d\t%s\t%s\t\t%s\t%s\t%s\n", scancodeName(modifier.scancode).c_str(),
               modifier.scancode, modifierNames(modifier.modKey).c_str(),
               hex(int(modifier.modKey), 8).c_str(), modifier.buzzer ? "on" : "off",
               ledPathOf(modifier).c_str(), deadModifierReason(map, i).empty() ? "yes" : "no");
    }
    if (!map.buzzerPath.isEmpty())
        printf("buzzer\t\t\t\t\t\t\t%s\t\n", ascii(map.buzzerPath).c_str());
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
    const char *file = argv[optind];
    if (!readableFile(file))
        return exitTrouble;

    KeyMap map;
    readKeyMapFile(QString::fromLocal8Bit(file), map);
    if (tsv)
        showTsv(map);
    else
        showReadable(map);
    return exitOk;
}
