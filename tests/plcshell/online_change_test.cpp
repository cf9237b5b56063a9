// Online changes: the runtime moves an instance of the command block to a
// new address (its data copied, the old address no longer executed). The
// moved instance keeps its command and its lines, however often it moves,
// while the command runs or after it has ended; no slot is lost, so that
// nine commands start at once afterwards.
#include "casename.h"
#include "fixture.h"

#include <set>

namespace {

struct MoveRow {
    const char *what;
    bool whileRunning;      // else: every move after the command has ended
};

PRINT_CASE_BY(MoveRow, what)

const MoveRow kMoveRows[] = {
    {"moved twelve times while its command runs", true},
    {"moved twelve times after its command ended", false},
};

const int kMoves = 12;

class OnlineChange : public ComponentTest, public ::testing::WithParamInterface<MoveRow> {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startRunningApp());
        settle();
    }
};

TEST_P(OnlineChange, AMovedInstanceKeepsItsCommandAndLines)
{
    const MoveRow &row = GetParam();
    const std::map<int, std::string> before = openDescriptors();
    // Line i, then (while running) wait until the test lets it go on.
    const std::string gate = path("gate").string();
    const std::string command = row.whileRunning
        ? "for i in $(seq 1 13); do echo $i; while [ -d " + root_.string() + " ] && [ ! -e " + gate +
              "$i ]; do sleep 0.02; done; done"
        : "seq 1 13";

    std::vector<std::unique_ptr<plcrt::CommandBlock>> places;
    places.push_back(std::make_unique<plcrt::CommandBlock>(rt()));
    places.back()->setCommand(command);
    std::vector<std::string> lines;
    auto executeUntilLine = [&](plcrt::CommandBlock &block) {
        return waitFor([&] {
            block.execute();
            if (!block.output().empty())
                lines.push_back(block.output());
            return !block.output().empty() || block.done();
        }, 30s);
    };
    const int32_t slot = [&] {
        places.back()->execute();
        return places.back()->slot();
    }();
    ASSERT_NE(slot, 0);
    if (!row.whileRunning) {
        // The command has ended before the first move: its lines wait.
        std::this_thread::sleep_for(2500ms);
    }
    for (int move = 0; move <= kMoves; ++move) {
        SCOPED_TRACE("after move " + std::to_string(move));
        plcrt::CommandBlock &here = *places.back();
        ASSERT_TRUE(executeUntilLine(here));
        ASSERT_FALSE(here.done()) << "the command is still this instance's";
        EXPECT_EQ(here.slot(), slot);
        if (row.whileRunning)
            std::ofstream(gate + std::to_string(move + 1)).put('x');
        if (move == kMoves)
            break;
        // The online change: the data moves, the old address is no longer
        // executed.
        places.push_back(std::make_unique<plcrt::CommandBlock>(rt()));
        places.back()->raw() = here.raw();
    }
    auto rest = plcrt::runToDone(*places.back(), 30s);
    ASSERT_TRUE(rest);
    lines.insert(lines.end(), rest->begin(), rest->end());
    std::vector<std::string> expected;
    for (int i = 1; i <= 13; ++i)
        expected.push_back(std::to_string(i) + "\n");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(places.back()->slot(), 0);

    // No slot is lost: nine commands start at once.
    std::vector<std::unique_ptr<plcrt::CommandBlock>> nine;
    std::set<int32_t> slots;
    for (int i = 0; i < 9; ++i) {
        nine.push_back(std::make_unique<plcrt::CommandBlock>(rt()));
        nine.back()->setCommand("echo " + std::to_string(i));
        nine.back()->execute();
        slots.insert(nine.back()->slot());
    }
    EXPECT_EQ(slots, (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(plcrt::runToDone(*nine[i], 30s), std::vector<std::string>{std::to_string(i) + "\n"});

    EXPECT_TRUE(waitFor([&] { return childProcesses().empty(); }, 10s));
    EXPECT_TRUE(waitFor([&] { return openDescriptors() == before; }, 10s));
}

// An instance that is no longer executed at all (an online change deleted
// it) gives its slot back once its command has ended, lines or not.
TEST_F(ComponentTest, AVanishedInstanceGivesItsSlotBackOnceItsCommandEnded)
{
    startRunningApp();
    std::vector<std::unique_ptr<plcrt::CommandBlock>> gone;
    for (int i = 0; i < 9; ++i) {
        gone.push_back(std::make_unique<plcrt::CommandBlock>(rt()));
        gone.back()->setCommand("echo left; echo behind");
        gone.back()->execute();
        ASSERT_NE(gone.back()->slot(), 0);
    }
    // None of the nine is executed again; a tenth gets a slot once their
    // commands have ended and the grace time has passed.
    plcrt::CommandBlock tenth(rt());
    tenth.setCommand("echo tenth");
    auto lines = plcrt::runToDone(tenth, 30s);
    EXPECT_EQ(lines, std::vector<std::string>{"tenth\n"});
}

INSTANTIATE_TEST_SUITE_P(Rows, OnlineChange, ::testing::ValuesIn(kMoveRows),
                         [](const auto &info) { return caseName(info.param.what); });

} // namespace
