#include "namehints.h"
#include "keynametables.h"

#include <QByteArray>

#include <string.h>

namespace {

// Names of the tables are short; longer texts get no hint.
const int longestName = 63;

// Letters inserted, removed or replaced, and neighbours swapped (KYE for
// KEY is one slip, not two).
int editDistance(const QByteArray &a, const char *b)
{
    const int bLength = int(::strlen(b));
    if (a.size() > longestName || bLength > longestName)
        return longestName + 1;
    int beforePrevious[longestName + 1];
    int previous[longestName + 1];
    int current[longestName + 1];
    for (int j = 0; j <= bLength; ++j)
        previous[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= bLength; ++j) {
            const int replace = previous[j - 1] + (a.at(i - 1) == b[j - 1] ? 0 : 1);
            current[j] = qMin(replace, qMin(previous[j], current[j - 1]) + 1);
            if (i > 1 && j > 1 && a.at(i - 1) == b[j - 2] && a.at(i - 2) == b[j - 1])
                current[j] = qMin(current[j], beforePrevious[j - 2] + 1);
        }
        for (int j = 0; j <= bLength; ++j) {
            beforePrevious[j] = previous[j];
            previous[j] = current[j];
        }
    }
    return previous[bLength];
}

// One name begins the other, and the shorter holds three letters or more
// after its prefix (KEY_ESC, key_esc): a name written out in full where the
// table abbreviates it, or abbreviated where the table has it in full.
// A single letter (key_e) abbreviates too much to tell.
bool abbreviates(const QByteArray &text, const char *candidate)
{
    const QByteArray other(candidate);
    const QByteArray &shorter = text.size() <= other.size() ? text : other;
    const QByteArray &longer = text.size() <= other.size() ? other : text;
    const int underscore = shorter.indexOf('_');
    return underscore >= 0 && shorter.size() - underscore - 1 >= 3 && longer.startsWith(shorter);
}

// Scores are in half letters: two for each edit, one for an abbreviation.
class Nearest
{
public:
    explicit Nearest(const QString &name)
        : text(name.toAscii()), best(0), bestScore(0), bestDistance(0),
          limit(2 * qMax(1, text.size() / 4))
    {
    }

    void consider(const char *candidate)
    {
        const int distance = editDistance(text, candidate);
        const int score = abbreviates(text, candidate) ? 1 : 2 * distance;
        if (distance == 0 || score > limit)
            return;
        if (!best || score < bestScore || (score == bestScore && distance < bestDistance)) {
            best = candidate;
            bestScore = score;
            bestDistance = distance;
        }
    }

    QString result() const { return best ? QString::fromAscii(best) : QString(); }

private:
    QByteArray text;
    const char *best;
    int bestScore;
    int bestDistance;
    int limit;
};

QString tableHint(const QString &spelt, const KeyNameRow *rows, int count)
{
    Nearest nearest(spelt);
    for (int i = 0; i < count; ++i) {
        if (spelt == QLatin1String(rows[i].name()))
            return spelt;
        nearest.consider(rows[i].name());
    }
    return nearest.result();
}

QString withoutPrefix(const QString &name, const char *prefix)
{
    return name.startsWith(QLatin1String(prefix)) ? name.mid(int(::strlen(prefix))) : name;
}

} // namespace

QString nearestName(const QString &name, const char *const *names, int count)
{
    Nearest nearest(name);
    for (int i = 0; i < count; ++i)
        nearest.consider(names[i]);
    return nearest.result();
}

QString scancodeHint(const QString &written)
{
    QString spelt = written.trimmed().toUpper();
    if (!spelt.startsWith(QLatin1String("KEY_")) && !spelt.startsWith(QLatin1String("BTN_")))
        spelt.prepend(QLatin1String("KEY_"));
    return tableHint(spelt, scancodeNameTable, scancodeNameTableSize);
}

QString qtKeyHint(const QString &written)
{
    QString spelt = withoutPrefix(written.trimmed().toLower(), "qt::");
    if (!spelt.startsWith(QLatin1String("key_")))
        spelt.prepend(QLatin1String("key_"));
    return tableHint(spelt, qtKeyNameTable, qtKeyNameTableSize);
}

QString modifierHint(const QString &written)
{
    QString spelt = withoutPrefix(written.trimmed().toLower(), "qt::");
    if (spelt.endsWith(QLatin1String("modifier")) && spelt.size() > 8)
        spelt.chop(8);
    return tableHint(spelt, modifierNameTable, modifierNameTableSize);
}
