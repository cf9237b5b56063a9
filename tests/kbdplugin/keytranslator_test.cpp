// The translation of key events on its own, without a device or a server:
// the Qt key events, LED and buzzer writes that KeyTranslator asks for, as
// a recorder in the keyboard handler's place sees them.

#include "casename.h"
#include "kbdtestcases.h"
#include "keypadsetup.h"
#include "keymap.h"
#include "keytranslator.h"
#include "serverkeyevent.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kbdtest;

// What the handler would carry out: the key events it would hand to the
// server, and each brightness file's writes in order ("buzzer" for the
// buzzer's) as the file would show them.
struct Recorder
{
    std::vector<ServerKeyEvent> delivered;
    std::map<std::string, std::string> files;

    void deliverKey(int unicode, int qtKey, Qt::KeyboardModifiers state, bool press,
                    bool autoRepeat)
    {
        delivered.push_back(ServerKeyEvent{unicode, qtKey, int(state), press, autoRepeat});
    }
    void showKeyState(BrightnessFile &led, bool buzzes, bool press)
    {
        if (!led.path().isEmpty())
            files[QFile::encodeName(led.path()).constData()] += brightness(press);
        files["buzzer"] += brightness(press && buzzes);
    }
    void silenceBuzzer() { files["buzzer"] += brightness(false); }

    static const char *brightness(bool on) { return on ? "255\n" : "0\n"; }
};

// The translation with the key map of the handler's tables, its LED files
// named in the folder "leds" (none is opened).
class KeyTranslation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeyMap map;
        readKeyMapText(QByteArray(inFolder(keyMap, "leds").c_str()), map);
        ASSERT_EQ(map.keys.size(), 7);
        translator.takeKeyMap(map);
    }

    void press(uint16_t code, int32_t value) { translator.keyEvent(out, code, value); }
    std::string file(const char *name) { return out.files[std::string("leds/") + name]; }

    KeyTranslator translator;
    Recorder out;
};

class KeyEvents : public KeyTranslation, public ::testing::WithParamInterface<TranslationCase>
{
};

TEST_P(KeyEvents, DeliverKeysAndWriteLedsAndBuzzer)
{
    const TranslationCase &c = GetParam();
    for (const auto &e : c.events)
        press(e.first, e.second);
    EXPECT_EQ(out.delivered, c.delivered);
    EXPECT_EQ(file("led1"), c.led1);
    EXPECT_EQ(file("led2"), c.led2);
    EXPECT_EQ(file("ledshift"), c.ledShift);
    EXPECT_EQ(out.files["buzzer"], c.buzzer);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyEvents, ::testing::ValuesIn(translationCases),
                         [](const ::testing::TestParamInfo<TranslationCase> &info) {
                             return caseName(info.param.name);
                         });

TEST_F(KeyTranslation, ModifierStateAndLastKeyAreKept)
{
    press(KEY_LEFTSHIFT, 1);
    press(KEY_LEFTCTRL, 1);
    EXPECT_EQ(int(translator.currentModifiers()), shiftBit | controlBit);
    press(KEY_LEFTSHIFT, 0);
    EXPECT_EQ(int(translator.currentModifiers()), controlBit);
}

} // namespace
