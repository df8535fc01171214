#pragma once
// A BleTester of jig 0, port 1 whose board link runs in process to a
// simulated board, with a scratch program folder for its Efuse and NVDS
// files.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/EbinContainer.h"
#include "engine/protocol/Communicate.h"
#include "testing/BleTester.h"
#include "tests/testing/TesterTestSupport.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/InProcessPort.h"

namespace ble_test {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

class BleOnSimulator : public tester_test::TesterFixture {
protected:
    void SetUp() override {
        LinkOwner owner;
        owner.portName = "sim-ble";
        link = std::make_unique<Communicate>(std::move(owner), std::make_unique<dmwsim::InProcessPort>(board));
        ASSERT_TRUE(link->Open(115200));
        ASSERT_TRUE(link->StartMonitoring());
        settings.programDir = dir.Path();
        settings.station = "OQC";
    }
    void TearDown() override {
        tester.reset();
        link.reset();
    }

    // The tester, made on first use with the settings as they stand.
    BleTester& Tester() {
        if (!tester) {
            TesterContext context = BaseContext();
            context.link = link.get();
            tester = std::make_unique<BleTester>(std::move(context));
            tester->SetPanel(&panel);
            tester->SetStepSettings(settings);
        }
        return *tester;
    }

    template <class F>
    auto Chip(F&& f) {
        return board->WithChip(std::forward<F>(f));
    }

    std::string Details() const {
        std::string all;
        for (const tester_test::PanelCall& call : panel.Calls("append")) all += call.text + "\n";
        return all;
    }
    std::vector<std::uint16_t> Codes() const {
        const auto codes = tester->Errors().Codes();
        return {codes.begin(), codes.end()};
    }
    std::string Text(const std::string& key) const {
        const auto value = loger.GetValue(key);
        return value ? FormatResultValue(*value) : std::string("<none>");
    }

    // A container below the scratch program folder with the plain data and
    // the two filler bytes the readers drop.
    void WriteContainer(const std::string& relative, Bytes plain) {
        plain.push_back(0);
        plain.push_back(0);
        const Bytes container = EncryptEbin(plain);
        ASSERT_FALSE(container.empty());
        fs::create_directories((dir.Path() / relative).parent_path());
        std::ofstream(dir.Path() / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
    }
    void WriteText(const std::string& relative, const std::string& text) {
        fs::create_directories((dir.Path() / relative).parent_path());
        std::ofstream(dir.Path() / relative) << text;
    }

    std::shared_ptr<dmwsim::BoardSim> board = std::make_shared<dmwsim::BoardSim>(dmwsim::DefaultChip(3));
    std::unique_ptr<Communicate> link;
    BleStepSettings settings;
    std::unique_ptr<BleTester> tester;
};

} // namespace ble_test
