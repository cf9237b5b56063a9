// Any bytes as the key-map file, loaded by the keyboard handler's own
// loader into the handler's lists. The loader must return for every file,
// and every entry it stores must carry values its lookups can give.

#include "at91sam926xkbdhandler.h"
#include "fuzzsupport.h"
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
    return 0;
}
