#include "keytranslator.h"

KeyTranslator::KeyTranslator()
    : modifiers(Qt::NoModifier),
      lastUnicode(0xFFFF),
      lastKeyCode(0),
      keysDown(0),
      lastDownOrder(0)
{
}

void KeyTranslator::takeKeyMap(const KeyMap &map)
{
    keyMap = map;
    codeIndex.build(keyMap);
    // The new entries are all up; the modifier state stays.
    keysDown = 0;
    lastDownOrder = 0;
}

QList<int> KeyTranslator::codesDown() const
{
    QList<int> held;
    for (int i = 0; i < keyMap.keys.size(); ++i) {
        if (keyMap.keys.at(i).downOrder)
            held.append(keyMap.keys.at(i).scancode);
    }
    for (int i = 0; i < keyMap.modifiers.size(); ++i) {
        if (keyMap.modifiers.at(i).downOrder)
            held.append(keyMap.modifiers.at(i).scancode);
    }
    return held;
}

void KeyTranslator::markReleasedEarly(const QList<int> &codes)
{
    for (int i = 0; i < codes.size(); ++i) {
        const int entry = codeIndex.entryFor(keyMap, codes.at(i));
        if (entry > 0)
            keyMap.keys[entry - 1].releasedEarly = 1;
        else if (entry < 0)
            keyMap.modifiers[-entry - 1].releasedEarly = 1;
    }
}
