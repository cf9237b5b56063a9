// Loading of the XML key map into the keyboard handler, without a word
// about what the loader passes over: the QWS server has nobody to tell.

#include "at91sam926xkbdhandler.h"
#include "keymap.h"
#include "keymapreader_p.h"

bool readKeyMapFile(const QString &path, KeyMap &map)
{
    return keymapreader::readKeyMap(path, map, static_cast<NoKeyMapEvents *>(0));
}

bool AT91SAM926xKbdHandler::loadKeyMap(const QString &path)
{
    KeyMap map;
    map.buzzerPath = keyMap.buzzerPath;
    if (!readKeyMapFile(path, map))
        return false;
    keyMap = map;
    codeIndex.build(keyMap);
    // The new entries are all up; the modifier state stays.
    keysDown = 0;
    lastDownOrder = 0;
    // A buzzer file of another path must not keep the old one's descriptor.
    if (map.buzzerPath != buzzer.path() || map.buzzerPath.isNull() != buzzer.path().isNull())
        buzzer = BrightnessFile(map.buzzerPath);
    return true;
}
