// A small keyboard-driver plug-in for the tests' plug-in folder. Built
// several times: FIXTURE_KEY names its driver, FIXTURE_VERSION and
// FIXTURE_BUILD_KEY stand in for the Qt it claims to be made for.
// create() reports its arguments on standard output and makes no handler.

#include <QKbdDriverPlugin>
#include <QtPlugin>

#include <cstdio>

#ifdef FIXTURE_BUILD_KEY
#undef QT_BUILD_KEY
#define QT_BUILD_KEY FIXTURE_BUILD_KEY
#endif
#ifdef FIXTURE_VERSION
#undef QT_VERSION_STR
#define QT_VERSION_STR FIXTURE_VERSION
#endif

namespace {

class FixtureDriverPlugin : public QKbdDriverPlugin
{
public:
    QStringList keys() const override { return QStringList(QString::fromLatin1(FIXTURE_KEY)); }

    QWSKeyboardHandler *create(const QString &driver, const QString &device) override
    {
        std::printf("fixture create(%s, %s)\n", driver.toLocal8Bit().constData(),
                    device.toLocal8Bit().constData());
        std::fflush(stdout);
        return nullptr;
    }
};

} // namespace

Q_EXPORT_PLUGIN2(fixture, FixtureDriverPlugin)
