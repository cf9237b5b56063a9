// The key map loader telling a sink what it reads and decides, for the
// tools that check key maps; the driver itself links keymaploader.cpp only.

#include "keymap.h"
#include "keymapreader_p.h"

bool readKeyMapFile(const QString &path, KeyMap &map, KeyMapEvents &events)
{
    return keymapreader::readKeyMap(path, map, &events);
}

void readKeyMapText(const QByteArray &text, KeyMap &map)
{
    QXmlStreamReader xml(text);
    keymapreader::readKeyMap(xml, map, static_cast<NoKeyMapEvents *>(0), &text);
}

void readKeyMapText(const QByteArray &text, KeyMap &map, KeyMapEvents &events)
{
    QXmlStreamReader xml(text);
    keymapreader::readKeyMap(xml, map, &events, &text);
}
