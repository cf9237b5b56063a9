// The example key map that the image installs as /etc/at91sam9263xKbd.xml:
// every name in it must be one the driver knows, or the panel's keys would
// silently do nothing.

#include "at91sam926xkbdhandler.h"
#include "keypadsetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(ExampleKeyMap, EveryEntryResolves)
{
    const char *root = std::getenv("PANEL_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::string map = std::string(root) + "/examples/at91sam9263xKbd.xml";
    useKeyMapFile(map);
    useDevice("/nonexistent/input/event0");
    AT91SAM926xKbdHandler handler;

    const QList<KeyEntry> &keys = handler.keyEntries();
    ASSERT_EQ(keys.size(), 16);  // digits, four arrows, enter, escape
    int digits = 0;
    for (int i = 0; i < keys.size(); ++i) {
        const KeyEntry &k = keys.at(i);
        SCOPED_TRACE(i);
        EXPECT_NE(k.scancode, -1);
        EXPECT_NE(k.qtKey, int(Qt::Key_unknown));
        EXPECT_TRUE(k.led.path().startsWith(QString::fromAscii("/sys/class/leds/")));
        if (k.qtKey >= Qt::Key_0 && k.qtKey <= Qt::Key_9) {
            ++digits;
            EXPECT_EQ(k.unicode, k.qtKey);  // a digit types itself
            EXPECT_TRUE(k.buzzer);
        }
    }
    EXPECT_EQ(digits, 10);

    ASSERT_EQ(handler.modifierEntries().size(), 1);
    EXPECT_NE(handler.modifierEntries().at(0).scancode, -1);
    EXPECT_EQ(handler.modifierEntries().at(0).modKey, unsigned(Qt::ShiftModifier));
    EXPECT_EQ(handler.buzzerFile(), QString::fromAscii("/sys/class/leds/buzzer/brightness"));
}
