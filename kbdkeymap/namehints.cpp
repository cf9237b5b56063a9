#include "namehints.h"
#include "keynametables.h"

#include <QByteArray>

#include <string.h>

namespace {

// Names of the tables are short; longer texts get no hint.
const int longestName = 63;

int editDistance(const QByteArray &a, const char *b)
{
    const int bLength = int(::strlen(b));
    if (a.size() > longestName || bLength > longestName)
        return longestName + 1;
    int previous[longestName + 1];
    int current[longestName + 1];
    for (int j = 0; j <= bLength; ++j)
        previous[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= bLength; ++j) {
            const int replace = previous[j - 1] + (a.at(i - 1) == b[j - 1] ? 0 : 1);
            current[j] = qMin(replace, qMin(previous[j], current[j - 1]) + 1);
        }
        for (int j = 0; j <= bLength; ++j)
            previous[j] = current[j];
    }
    return previous[bLength];
}

// A name written out in full where the table has it abbreviated (KEY_ESCAPE
// for KEY_ESC) is far from it letter by letter; a known name that begins the
// written one therefore counts as one and a half letters closer. Scores are
// in half letters.
class Nearest
{
public:
    explicit Nearest(const QString &name)
        : text(name.toAscii()), best(0), bestScore(0), limit(2 * qMax(1, text.size() / 4))
    {
    }

    void consider(const char *candidate)
    {
        const int distance = editDistance(text, candidate);
        const bool beginsName = text.startsWith(candidate);
        const int score = 2 * distance - (beginsName ? 3 : 0);
        if (distance == 0 || score > limit)
            return;
        if (!best || score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }

    QString result() const { return best ? QString::fromAscii(best) : QString(); }

private:
    QByteArray text;
    const char *best;
    int bestScore;
    int limit;
};

} // namespace

QString nearestName(const QString &name, const char *const *names, int count)
{
    Nearest nearest(name);
    for (int i = 0; i < count; ++i)
        nearest.consider(names[i]);
    return nearest.result();
}

QString nearestRowName(const QString &name, const KeyNameRow *rows, int count)
{
    Nearest nearest(name);
    for (int i = 0; i < count; ++i)
        nearest.consider(rows[i].name());
    return nearest.result();
}
