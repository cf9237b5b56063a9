// Any bytes as the key-map file, loaded by the keyboard handler's own
// loader into the handler's lists. The loader must return for every file,
// and every entry it stores must carry values its lookups can give. The
// same bytes checked as kbdkeymap check does: its messages at places in the
// file, and the same entries as the driver's.

#include "at91sam926xkbdhandler.h"
#include "fuzzsupport.h"
#include "keymap.h"
#include "keymapmessages.h"
#include "keypadsetup.h"
#include "qwsserver.h"

#include <cstdint>
#include <string>

namespace {

AT91SAM926xKbdHandler *handler;
std::string mapFile;

const quint32 modifierBits[] = {0, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
                                Qt::MetaModifier, Qt::KeypadModifier, Qt::GroupSwitchModifier};

bool isModifierBit(quint32 value)
{
    for (quint32 bit : modifierBits) {
        if (value == bit)
            return true;
    }
    return false;
}

// kbdkeymap check's messages, each at a place in the file.
class PlacedMessages : public KeyMapMessages
{
public:
    void report(Severity, const KeyMapPlace &at, const QString &message) override
    {
        if (at.line < 1 || at.column < 0 || message.isEmpty())
            fuzz::fail("a message at %lld:%lld: %s", (long long)at.line, (long long)at.column,
                       message.toAscii().constData());
    }
};

void checkAsTheToolDoes(const uint8_t *data, size_t size)
{
    KeyMap map;
    PlacedMessages messages;
    readKeyMapText(QByteArray(reinterpret_cast<const char *>(data), int(size)), map, messages);
    const QList<KeyEntry> &keys = handler->keyEntries();
    const QList<ModifierEntry> &modifiers = handler->modifierEntries();
    if (map.keys.size() != keys.size() || map.modifiers.size() != modifiers.size())
        fuzz::fail("the tool's loader kept %d keys and %d modifiers, the driver's %d and %d",
                   int(map.keys.size()), int(map.modifiers.size()), int(keys.size()),
                   int(modifiers.size()));
    for (int i = 0; i < keys.size(); ++i) {
        const KeyEntry &tool = map.keys.at(i);
        const KeyEntry &driver = keys.at(i);
        if (tool.scancode != driver.scancode || tool.qtKey != driver.qtKey
            || tool.levels != driver.levels || tool.shift.qtKey != driver.shift.qtKey
            || tool.shift.unicode != driver.shift.unicode
            || tool.groupSwitch.qtKey != driver.groupSwitch.qtKey
            || tool.groupSwitch.unicode != driver.groupSwitch.unicode)
            fuzz::fail("key %d differs between the tool's loader and the driver's", i);
    }
    for (int i = 0; i < modifiers.size(); ++i) {
        if (map.modifiers.at(i).modKey != modifiers.at(i).modKey)
            fuzz::fail("modifier %d differs between the tool's loader and the driver's", i);
    }
}

// The settings as the driver read them, the same again through the
// driver's own reading of the file.
void checkSettings()
{
    KeyMap map;
    if (!readKeyMapFile(QString::fromAscii(mapFile.c_str()), map))
        fuzz::fail("the driver's reading did not find %s", mapFile.c_str());
    const int most = 999999999; // nine digits
    if (map.repeatDelay < KeyMap::notSet || map.repeatDelay > most || map.repeatPeriod < KeyMap::notSet
        || map.repeatPeriod > most)
        fuzz::fail("auto-repeat of %d and %d ms", map.repeatDelay, map.repeatPeriod);
    for (int i = 0; i < map.keys.size(); ++i) {
        const KeyEntry &key = map.keys.at(i);
        if (key.levels & ~((1 << KeyEntry::shiftLevel) | (1 << KeyEntry::groupSwitchLevel)))
            fuzz::fail("key %d has levels 0x%x", i, unsigned(key.levels));
        // A level chosen at a press delivers its own key or the key's own.
        const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::GroupSwitchModifier;
        const KeyEntry::Level level = key.levelFor(all);
        if (level != KeyEntry::baseLevel && !key.hasLevel(level))
            fuzz::fail("key %d chooses level %d, which it does not have", i, int(level));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    makeQwsServer("panel-fuzz").release(); // lives until the process ends
    mapFile = fuzz::scratchDir() + "/keymap.xml";
    // A handler without device and without key map: each input is loaded into it.
    useDevice(fuzz::scratchDir() + "/no-device");
    useKeyMapFile("");
    handler = new AT91SAM926xKbdHandler;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::writeFile(mapFile, data, size);
    if (!handler->loadKeyMap(QString::fromAscii(mapFile.c_str())))
        fuzz::fail("the loader did not find %s", mapFile.c_str());

    for (const KeyEntry &key : handler->keyEntries()) {
        if (key.led.isOpen())
            fuzz::fail("a loaded key holds its LED file open");
        if (key.scancode < -1 || key.scancode > 0x2ff)
            fuzz::fail("a loaded key has scancode %d", key.scancode);
    }
    for (const ModifierEntry &mod : handler->modifierEntries()) {
        if (mod.led.isOpen())
            fuzz::fail("a loaded modifier holds its LED file open");
        if (!isModifierBit(mod.modKey))
            fuzz::fail("a loaded modifier has modifier mask 0x%x", unsigned(mod.modKey));
    }
    checkAsTheToolDoes(data, size);
    checkSettings();
    return 0;
}
