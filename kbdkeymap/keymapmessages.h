#ifndef KBDKEYMAP_KEYMAPMESSAGES_H
#define KBDKEYMAP_KEYMAPMESSAGES_H

#include "keymapevents.h"

#include <QList>
#include <QString>

// What the loader meets, told as the key map's writer needs to hear it:
// each problem the driver passes over silently, with a hint where a name
// looks mistyped, at the position in the file of the element or text
// concerned. Errors make a key dead or the file unreadable; warnings are
// what a writer may have meant. The checks of the whole map (entries that
// never fire, a buzzer flag without a buzzer) come at the end of the input.
class KeyMapMessages : public KeyMapEvents
{
public:
    enum Severity { Warning, Error };

    virtual void report(Severity severity, const KeyMapPlace &at, const QString &message) = 0;
    // An LED or buzzer brightness file named at this position, after the
    // checks of its path: the file itself is not looked at unless a
    // subclass does.
    virtual void checkBrightnessFile(const QString &path, const KeyMapPlace &at);

    virtual void brightnessFile(const QString &path, const KeyMapPlace &at);
    virtual void childWithoutText(const KeyMapPlace &at, const char *child, const char *parent,
                                  const QString &element);
    virtual void unknownChild(const KeyMapPlace &at, const QString &child, const char *parent,
                              const char *const *known, int count);
    virtual void repeatedChild(const KeyMapPlace &at, const QString &child, const char *parent);
    virtual void unknownName(const KeyMapPlace &at, const char *child, const QString &text);
    virtual void unicodeText(const KeyMapPlace &at, const QString &text, bool read, quint32 value);
    virtual void buzzerFlag(const KeyMapPlace &at, const QString &text);
    virtual void buzzerWithoutPath(const KeyMapPlace &at);
    virtual void repeatText(const KeyMapPlace &at, const QString &text);
    virtual void repeatTime(const KeyMapPlace &at, const char *child, const QString &text,
                            int milliseconds);
    virtual void grabFlag(const KeyMapPlace &at, const QString &text);
    virtual void elementPassedOver(const KeyMapPlace &at, const QString &name, bool holdsEntries,
                                   const QString &passedOverParent);
    virtual void entryRead(const char *kind, const KeyMapEntrySource &source);
    virtual void endOfInput(const KeyMap &map, const KeyMapInputEnd &end);

private:
    void warning(const KeyMapPlace &at, const char *format, const QString &a1 = QString(),
                 const QString &a2 = QString(), const QString &a3 = QString());
    void error(const KeyMapPlace &at, const char *format, const QString &a1 = QString(),
               const QString &a2 = QString(), const QString &a3 = QString());
    void checkList(const QList<KeyMapEntrySource> &sources, const KeyMap &map, bool modifiers);
    void checkLevels(const KeyMap &map);

    QList<KeyMapEntrySource> keySources;
    QList<KeyMapEntrySource> modifierSources;
};

#endif // KBDKEYMAP_KEYMAPMESSAGES_H
