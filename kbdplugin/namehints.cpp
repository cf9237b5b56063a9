/*
 * Suggests the known name closest to a given one: candidates pass through one object that keeps
 * the best so far, and a null string means none was close enough.
 */
#include "namehints.h"
#include "keynametables.h"

#include <QByteArray>

#include <string.h>

#include <vector>

namespace {

// Levenshtein distance, case-sensitive, in two rows: previous[j] is the cost of turning the first
// i - 1 bytes of a into the first j of b.
int editDistance(const QByteArray &a, const char *b)
{
    const int bLength = int(::strlen(b));
    std::vector<int> previous(bLength + 1);
    std::vector<int> current(bLength + 1);
    for (int j = 0; j <= bLength; ++j)
        previous[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= bLength; ++j) {
            const int replace = previous[j - 1] + (a.at(i - 1) == b[j - 1] ? 0 : 1);
            current[j] = qMin(replace, qMin(previous[j], current[j - 1]) + 1);
        }
        previous = current;
    }
    return previous[bLength];
}

class Nearest
{
public:
    // bestDistance starts one above the limit because consider() compares with <: a 9-letter name
    // allows 3 edits, a 2-letter one 1.
    explicit Nearest(const QString &name)
        : text(name.toAscii()), best(0), bestDistance(qMax(1, text.size() / 3) + 1)
    {
    }

    void consider(const char *candidate)
    {
        const int distance = editDistance(text, candidate);
        // An exact match gives no hint, and on a tie the earlier candidate stays.
        if (distance > 0 && distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }

    QString result() const { return best ? QString::fromAscii(best) : QString(); }

private:
    QByteArray text;
    const char *best;
    int bestDistance;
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
        nearest.consider(rows[i].name);
    return nearest.result();
}
