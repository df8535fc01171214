// Baud-rate search and the ISP check over a scripted port whose board
// answers only at one line rate.
#include <gtest/gtest.h>

#include <atomic>

#include "LinkFixture.h"
#include "engine/protocol/BoardCommand.h"

using namespace testing_protocol;

namespace {

// Answers online requests with the status, and ISP probes, only at the rate.
ScriptedPort::Script BoardAt(std::uint32_t rate, std::uint8_t onlineStatus = 4) {
    // Rate and status are captured by value, as the script outlives this call. The rate compared
    // is the one in force when the frame was written, so a probe at another rate meets silence, as
    // on a real line.
    return [=](const Bytes& w, const SerialParams& params) -> std::vector<Bytes> {
        if (params.baudRate != rate) return {};
        const std::uint16_t command = board::ReadLe16(&w[2]);
        if (command == board::kCmdOnline) return {Reply(command, {onlineStatus})};
        if (command == board::kCmdIspCheck) return {IspReply({1, 0})};
        return {};
    };
}

} // namespace

using BaudRate = LinkFixture;

TEST_F(BaudRate, AutoBaudRateFindsTheBoardAt921600AndStaysThere) {
    port->SetScript(BoardAt(921600));
    EXPECT_EQ(link->AutoBaudRate(), 4);
    // The search probes the current rate before it applies one, then walks the list from its
    // start. That is why 115200, already set by Open, shows up here once more.
    EXPECT_EQ(port->RatesApplied(), (std::vector<std::uint32_t>{115200, 2000000, 921600}));
    EXPECT_EQ(link->GetBaudRate(), 921600u);
    EXPECT_EQ(port->Rate(), 921600u);
}

TEST_F(BaudRate, AutoBaudRateKeepsARateThatAnswers) {
    port->SetScript(BoardAt(115200, 5));
    EXPECT_EQ(link->AutoBaudRate(), 5);
    // The first probe is answered, so no candidate is applied and one online request is enough.
    EXPECT_TRUE(port->RatesApplied().empty());
    EXPECT_EQ(port->WritesOf(board::kCmdOnline), 1);
}

TEST_F(BaudRate, AutoBaudRateWithoutAnswerTriesEveryCandidateAndStaysAtTheLast) {
    EXPECT_EQ(link->AutoBaudRate(), 0);
    EXPECT_EQ(port->RatesApplied(), (std::vector<std::uint32_t>{115200, 2000000, 921600, 28800, 57600}));
    EXPECT_EQ(link->GetBaudRate(), 57600u);
    // One probe at the rate in use and one at each of the five candidates.
    EXPECT_EQ(port->WritesOf(board::kCmdOnline), 6);
}

TEST_F(BaudRate, RemovedOrStoppingLinkDoesNotSearch) {
    link->SetRemoved(true);
    EXPECT_EQ(link->AutoBaudRate(), 0);
    EXPECT_FALSE(link->IspBaudCheck());
    EXPECT_FALSE(link->SwitchBaudRate(921600, nullptr));

    std::atomic<bool> stopping{true};
    // Build brings a new port with fresh counters, so the zero counts below speak for the stopping
    // link; the removed one is judged by its return values.
    Build(LinkOwner{0, 1, "ttyTEST0", [&] { return stopping.load(); }, {}, {}});
    EXPECT_EQ(link->AutoBaudRate(), 0);
    EXPECT_FALSE(link->IspBaudCheck());
    EXPECT_EQ(port->WritesOf(board::kCmdOnline), 0);
    EXPECT_EQ(port->WritesOf(board::kCmdIspCheck), 0);
}

TEST_F(BaudRate, CandidateListTakesEachRateOnce) {
    link->AddBaudRate(921600);
    link->AddBaudRate(460800);
    // Opening at a rate adds it to the list as well. New rates go to the end, while 921600 was
    // there already and keeps its place.
    ASSERT_TRUE(link->Open(230400));
    EXPECT_EQ(link->BaudRates(),
              (std::vector<std::uint32_t>{115200, 2000000, 921600, 28800, 57600, 460800, 230400}));
}

TEST_F(BaudRate, SwitchBaudRateAppliesTheRateAndProbes) {
    port->SetScript(BoardAt(2000000, 1));
    Communicate::OnlineReply status{};
    EXPECT_TRUE(link->SwitchBaudRate(2000000, &status));
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(port->Rate(), 2000000u);
    // The board answers at 2000000 alone. A switch that gets no answer returns false but does not
    // go back: the link stays at 115200.
    EXPECT_FALSE(link->SwitchBaudRate(115200, &status));
    EXPECT_EQ(link->GetBaudRate(), 115200u);
}

TEST_F(BaudRate, IspBaudCheckSwitchesTo921600WhenTheCurrentRateIsSilent) {
    port->SetScript(BoardAt(921600));
    EXPECT_TRUE(link->IspBaudCheck());
    EXPECT_EQ(port->Rate(), 921600u);
    // One probe at 115200 without an answer, then one at 921600 that gets it.
    EXPECT_EQ(port->WritesOf(board::kCmdIspCheck), 2);
}

TEST_F(BaudRate, IspBaudCheckGivesUpAfterTenRetries) {
    EXPECT_FALSE(link->IspBaudCheck());
    // The first probe goes out at the current rate, the retries after the change to 921600, where
    // the link then remains.
    EXPECT_EQ(port->WritesOf(board::kCmdIspCheck), 1 + Communicate::kIspRetries);
    EXPECT_EQ(link->GetBaudRate(), 921600u);
}

TEST_F(BaudRate, ReadingResumesAfterASwitch) {
    // The line changes while monitoring runs. The request after it can succeed only if the link
    // still reads from the port.
    ASSERT_TRUE(link->SetLineParams(SerialParams{921600, 8, 0, 0}));
    port->SetScript(Answer(board::kCmdProgramEnd, {1}));
    EXPECT_TRUE(link->GetProgramEnd(Bytes{0}, 50));
}
