// Text and container behaviour of the Qt stand-in that the keyboard plug-in
// relies on beyond what the conformance probes record.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace {

// value is checked for failed conversions too, which must give 0.
struct NumberCase
{
    const char *text;
    int base;
    bool ok;
    unsigned value;
};

TEST(QStringNumbers, ToUIntFollowsBaseAndReportsFailure)
{
    // The prefix "0x" is accepted with base 16 and with base 0, which reads the base from the
    // text, but not with base 10. 4294967296 is 2 to the power of 32, one more than 32 bits can
    // hold.
    const NumberCase cases[] = {
        {"0x1F", 16, true, 0x1f},   {"1f", 16, true, 0x1f},   {" 30 ", 10, true, 30},
        {"0x1F", 10, false, 0},     {"0x1F", 0, true, 0x1f},  {"", 10, false, 0},
        {"-1", 10, false, 0},       {"4294967296", 10, false, 0}, {"12ab", 10, false, 0},
        {"FFFFFFFF", 16, true, 0xffffffffu},
    };
    for (const NumberCase &c : cases) {
        // Starts as the opposite of what is expected, so a conversion that never sets the flag
        // fails the check.
        bool ok = !c.ok;
        unsigned v = QString::fromLatin1(c.text).toUInt(&ok, c.base);
        EXPECT_EQ(c.ok, ok) << c.text << " base " << c.base;
        EXPECT_EQ(c.value, v) << c.text << " base " << c.base;
    }
    bool ok = false;
    EXPECT_EQ(-30, QString::fromLatin1("-30").toInt(&ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(0, QString::fromLatin1("KEY_A").toInt(&ok));
    EXPECT_FALSE(ok);
}

TEST(QStringCodec, AsciiRoundTripThroughCStringCodec)
{
    // Text read from a key map goes through toAscii and back; with a codec
    // for C strings set that must give the same characters again.
    const ushort units[] = {'/', 0x0434, 0x00e9, '1'};
    // The text mixes a Cyrillic letter with an accented Latin one. Latin-1 could not hold both, so
    // the round trip depends on the codec being used.
    QString path(reinterpret_cast<const QChar *>(units), 4);
    QTextCodec::setCodecForCStrings(QTextCodec::codecForName("UTF-8"));
    QByteArray bytes = path.toAscii();
    EXPECT_EQ(path, QString(bytes.constData()));
    QTextCodec::setCodecForCStrings(QTextCodec::codecForName("KOI8-R"));
    // In KOI8-R the byte 0xE9 is the Cyrillic letter U+0418.
    EXPECT_EQ(QChar(ushort(0x0418)), QChar('\xe9'));
    EXPECT_EQ('\xe9', QChar(ushort(0x0418)).toAscii());
    // The codec is a setting of the whole process and has to be reset for later tests. Without one
    // the byte 0xE9 is read as Latin-1, which gives U+00E9.
    QTextCodec::setCodecForCStrings(0);
    EXPECT_EQ(QChar(ushort(0x00e9)), QChar('\xe9'));
}

// Counts its living objects, which shows when a list copies or destroys elements. Assignment
// creates and destroys nothing, so it leaves the count alone.
struct Counted
{
    static int alive;
    int v;
    explicit Counted(int x = 0) : v(x) { ++alive; }
    Counted(const Counted &o) : v(o.v) { ++alive; }
    Counted &operator=(const Counted &) = default;
    ~Counted() { --alive; }
    bool operator==(const Counted &o) const { return v == o.v; }
};
int Counted::alive = 0;

// The inner block ends the life of both lists before the last check, which then finds any element
// left behind.
TEST(QListSemantics, CopiesAreIndependentAndElementsStayPut)
{
    {
        QList<Counted> a;
        a.append(Counted(1));
        // QList keeps elements of such a class in nodes of their own, so growing moves the
        // pointers to the nodes and this address stays valid.
        const Counted *first = &a.at(0);
        for (int i = 2; i <= 100; ++i)
            a.append(Counted(i));
        EXPECT_EQ(first, &a.at(0)) << "growing the list must not move its elements";

        QList<Counted> b = a;
        // The lists share their data until this write, which must give b elements of its own and
        // leave a's first value at 1.
        b[0].v = 42;
        b.removeAt(1);
        EXPECT_EQ(1, a.at(0).v);
        EXPECT_EQ(100, a.size());
        EXPECT_EQ(99, b.size());
        // 100 elements in a and 99 in b. The temporaries passed to append() are gone by now.
        EXPECT_EQ(199, Counted::alive);

        a = QList<Counted>();
        EXPECT_EQ(99, Counted::alive);
        EXPECT_TRUE(a.isEmpty());
    }
    EXPECT_EQ(0, Counted::alive);
}

// foreach is a macro, so break and continue inside its body have to be tried out and can't be
// taken for granted.
TEST(QListSemantics, ForeachVisitsEveryElementAndStopsAtBreak)
{
    QStringList names;
    names << QString::fromLatin1("key") << QString::fromLatin1("modifier") << QString::fromLatin1("buzzer");
    QString all;
    foreach (const QString &n, names)
        all += n;
    EXPECT_EQ(QString::fromLatin1("keymodifierbuzzer"), all);

    int seen = 0;
    foreach (const QString &n, names) {
        ++seen;
        if (n == "modifier")
            break;
    }
    // "key" and "modifier" were visited, and the break kept "buzzer" out.
    EXPECT_EQ(2, seen);

    int visited = 0;
    foreach (QString n, names) {
        if (n.startsWith(QLatin1String("k")))
            continue;
        ++visited;
    }
    // continue skips "key" only, and the loop goes on to the other two names.
    EXPECT_EQ(2, visited);
}

} // namespace
