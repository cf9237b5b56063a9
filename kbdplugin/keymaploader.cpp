// Loading of the XML key map into the keyboard handler, without a word
// about what the loader passes over: the QWS server has nobody to tell.

#include "at91sam926xkbdhandler.h"
#include "keymap.h"
#include "keymapreader.h"

bool readKeyMapFile(const QString &path, KeyMap &map)
{
    return keymapreader::readKeyMap(path, map, static_cast<NoKeyMapDiagnostics *>(0));
}

bool AT91SAM926xKbdHandler::loadKeyMap(const QString &path)
{
    KeyMap map;
    map.buzzerPath = buzzerPath;
    if (!readKeyMapFile(path, map))
        return false;
    keyList = map.keys;
    modifierList = map.modifiers;
    buzzerPath = map.buzzerPath;
    return true;
}
