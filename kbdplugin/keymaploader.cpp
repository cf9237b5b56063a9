// Loading of the XML key map into the keyboard handler, without a word
// about what the loader passes over: the QWS server has nobody to tell.

#include "at91sam926xkbdhandler.h"
#include "keymap.h"
#include "keymapreader_p.h"

bool readKeyMapFile(const QString &path, KeyMap &map, KeyMapReading *reading)
{
    return keymapreader::readKeyMap(path, map, static_cast<NoKeyMapEvents *>(0), reading);
}

bool AT91SAM926xKbdHandler::loadKeyMap(const QString &path)
{
    KeyMap map;
    map.buzzerPath = translator.map().buzzerPath;
    if (!readKeyMapFile(path, map))
        return false;
    takeKeyMap(map);
    return true;
}
