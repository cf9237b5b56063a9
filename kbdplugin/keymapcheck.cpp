// The key map loader reporting everything it passes over, for the tools
// that check key maps; the driver itself links keymaploader.cpp only.

#include "keymap.h"
#include "keymapreader.h"

bool readKeyMapFile(const QString &path, KeyMap &map, KeyMapDiagnostics &diagnostics)
{
    return keymapreader::readKeyMap(path, map, &diagnostics);
}

void readKeyMapText(const QByteArray &text, KeyMap &map, KeyMapDiagnostics &diagnostics)
{
    QXmlStreamReader xml(text);
    keymapreader::readKeyMap(xml, map, &diagnostics, &text);
}
