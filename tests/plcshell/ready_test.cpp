// The ready LED: "0" while the configured application runs, "1" while it
// does not, "2" and "1" by turns while it does not run and has flag 0x20.
// The LED file under the test's board root keeps every character the
// component wrote, so the whole sequence can be read back.
#include "casename.h"
#include "fixture.h"

namespace {

struct LedCase {
    const char *what;
    std::optional<std::string> configured;
    std::vector<plcrt::App> apps;
    std::string failingLookup;        // the services after it stay empty too
    std::optional<int32_t> failConfig;
    std::string expected;             // initial "0", then one character a second
};

PRINT_CASE_BY(LedCase, what)

class ReadyLed : public ComponentTest, public ::testing::WithParamInterface<LedCase> {};

TEST_P(ReadyLed, ShowsTheConfiguredApplication)
{
    const LedCase &c = GetParam();
    rt().setConfiguredApp(c.configured);
    rt().setApps(c.apps);
    if (!c.failingLookup.empty())
        rt().failLookup(c.failingLookup, 9);
    if (c.failConfig)
        rt().failConfigApplication(*c.failConfig);
    ASSERT_NO_FATAL_FAILURE(startWhateverTheImports());
    EXPECT_EQ(ledAfter(c.expected.size()).substr(0, c.expected.size()), c.expected);
    EXPECT_EQ(rt().unexpectedServiceCalls(), 0);
}

const plcrt::App kRunning{"App", 1, 0};
const plcrt::App kStopped{"App", 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadyLed,
    ::testing::Values(
        LedCase{"running", "App", {kRunning}, "", {}, "000"},
        LedCase{"stopped", "App", {kStopped}, "", {}, "011"},
        LedCase{"stopped with flag 0x20", "App", {{"App", 0, 0x20}}, "", {}, "0212"},
        LedCase{"running with flag 0x20", "App", {{"App", 1, 0x20}}, "", {}, "000"},
        LedCase{"no configured application", std::nullopt, {kRunning}, "", {}, "011"},
        LedCase{"configured application unknown", "App", {{"Other", 1, 0}}, "", {}, "011"},
        LedCase{"name differs in letter case", "App", {{"app", 1, 0}}, "", {}, "011"},
        LedCase{"one of two records with the name runs", "App", {{"App", 0, 0}, {"App", 1, 0}}, "", {}, "000"},
        LedCase{"the name cannot be obtained", "App", {kRunning}, "", 5, "011"},
        LedCase{"no application services", "App", {kRunning}, "IoMgrGetConfigApplication", {}, "011"},
        LedCase{"no application walk", "App", {kRunning}, "AppGetNextApp", {}, "011"}),
    [](const auto &info) { return caseName(info.param.what); });

TEST_F(ComponentTest, ReadyLedFollowsTheApplication)
{
    startRunningApp();
    auto showsNext = [&](const std::string &chars) {
        // Waits until the LED has shown `chars` after what it showed before.
        size_t from = led().size();
        return waitFor([&] { return led().find(chars, from) != std::string::npos; }, 30s);
    };
    EXPECT_TRUE(showsNext("0"));
    rt().setAppState("App", 0);
    EXPECT_TRUE(showsNext("11"));
    rt().setAppState("App", 0, 0x20);
    EXPECT_TRUE(showsNext("212")) << led();
    rt().setAppState("App", 1);
    EXPECT_TRUE(showsNext("0"));
    std::string all = led();
    EXPECT_EQ(all.find_first_not_of("012"), std::string::npos) << all;
}

} // namespace
