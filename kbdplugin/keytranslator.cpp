#include "keytranslator.h"

KeyTranslator::KeyTranslator()
    : modifiers(Qt::NoModifier),
      lastUnicode(noCharacter),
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

namespace {

struct CodesDown
{
    QList<int> codes;

    template <class Entry>
    void operator()(const Entry &entry)
    {
        if (entry.downOrder)
            codes.append(entry.scancode);
    }
};

} // namespace

QList<int> KeyTranslator::codesDown() const
{
    CodesDown held;
    keyMap.forEachEntry(held);
    return held.codes;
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
