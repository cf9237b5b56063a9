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
    const size_t candidateLength = ::strlen(candidate);
    const bool textShorter = size_t(text.size()) <= candidateLength;
    const char *shorter = textShorter ? text.constData() : candidate;
    const size_t shorterLength = textShorter ? size_t(text.size()) : candidateLength;
    const char *underscore = ::strchr(shorter, '_');
    return underscore && shorterLength - size_t(underscore - shorter) > 3
           && ::strncmp(text.constData(), candidate, shorterLength) == 0;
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

// `spelt`: the name as the table spells its names.
QString tableHint(const QByteArray &spelt, const KeyNameRow *rows, int count)
{
    Nearest nearest(QString::fromAscii(spelt.constData()));
    for (int i = 0; i < count; ++i) {
        if (::strcmp(spelt.constData(), rows[i].name()) == 0)
            return QString::fromAscii(spelt.constData());
        nearest.consider(rows[i].name());
    }
    return nearest.result();
}

bool startsWith(const QByteArray &name, const char *prefix)
{
    return ::strncmp(name.constData(), prefix, ::strlen(prefix)) == 0;
}

// `name` without `prefix` at its start, and with `start` there instead
// unless it begins so already.
QByteArray respelt(const QByteArray &name, const char *prefix, const char *start)
{
    const char *rest = name.constData() + (startsWith(name, prefix) ? ::strlen(prefix) : 0);
    return (::strncmp(rest, start, ::strlen(start)) == 0 ? QByteArray() : QByteArray(start)) + rest;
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
    const QByteArray name = written.trimmed().toUpper().toAscii();
    return tableHint(startsWith(name, "BTN_") ? name : respelt(name, "", "KEY_"),
                     scancodeNameTable, scancodeNameTableSize);
}

QString qtKeyHint(const QString &written)
{
    return tableHint(respelt(written.trimmed().toLower().toAscii(), "qt::", "key_"),
                     qtKeyNameTable, qtKeyNameTableSize);
}

QString modifierHint(const QString &written)
{
    QByteArray spelt = respelt(written.trimmed().toLower().toAscii(), "qt::", "");
    const int stem = spelt.size() - 8;
    if (stem > 0 && ::strcmp(spelt.constData() + stem, "modifier") == 0)
        spelt.truncate(stem);
    return tableHint(spelt, modifierNameTable, modifierNameTableSize);
}
