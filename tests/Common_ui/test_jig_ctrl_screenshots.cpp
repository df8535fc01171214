// Screenshots of the port-status grid with 4, 9 and 16 ports in mixed states,
// saved in the build folder for a person to look at.
#include <QtTest>

#include "JigTestUtil.h"

namespace {

// A mix of what a production run shows, cycling over the ports.
void FillMixedStates(JigModel& m, int ports) {
    m.SetBottomInfo("Total: 128   Pass: 121   Fail: 7   Station: L2-05");
    for (int p = 0; p < ports; ++p) {
        const std::string n = std::to_string(p + 1);
        // Eight states repeat over the ports: 4 ports show states 0 to 3, 9 ports wrap back to
        // state 0 on the last, and 16 show each state twice. State 0 gets no status or address, so
        // it stays a port without a device.
        const int state = p % 8;
        if (state != 0) m.SetExtraInfo(0, p, 1, state == 7 ? "NO SIGNAL" : "READY");
        // Pads to two digits: port 8 gives "09" and port 9 gives "10".
        if (state != 0) m.SetExtraInfo(0, p, 2, "C0:5A:10:00:00:" + std::string(p < 9 ? "0" : "") + n);
        m.SetDetailText(0, p, "Enter download mode OK");
        m.AppendDetails(0, p, "Flash erase OK");
        m.AppendDetails(0, p, "Write firmware 0x00000000 OK");
        m.SetOrderText(0, p, "|SN=ZT" + n + "|MAC=C0:5A:10:00:00:" + n + "|XTAL=28|RSSI=-42|RESULT=PASS");
        m.SetPortBottomInfo(0, p, "BD C0:5A:10:00:00:" + n);
        switch (state) {
        case 1: m.SetBriefText(0, p, "READY"); break;
        // The progress varies with the port: 0.4 on port 2 and, as 10 % 7 is 3, 0.5 on port 10.
        case 2: m.SetBriefText(0, p, "TESTING"); m.SetProgress(0, p, 0.2f + 0.1f * float(p % 7)); break;
        case 3: m.SetBriefText(0, p, "PASS"); break;
        case 4:
            m.SetBriefText(0, p, "RSSI FAIL");
            m.AppendDetails(0, p, "RSSI -71 below limit -60: FAIL");
            break;
        case 5: m.SetBriefText(0, p, "PASS"); break;
        case 6:
            m.SetBriefText(0, p, "TESTING");
            m.SetProgress(0, p, 0.65f);
            m.AppendDetails(0, p, "Wait for reply: timeout");
            break;
        case 7: m.SetBriefText(0, p, "NO SIGNAL"); break;
        default: break;
        }
    }
}

// Each entry of `views` is a port and a number of clicks, and every click moves that cell on to
// its next view. {1, 3} therefore puts port 1 in the view reached after three clicks. The model is
// filled before the clicks and painted last.
void Capture(int ports, int width, int height, const QString& name, const std::vector<std::pair<int, int>>& views) {
    JigCtrl ctrl;
    JigTest::ShowPorts(ctrl, ports, width, height);
    FillMixedStates(ctrl.Model(), ports);
    for (const auto& [port, clicks] : views) {
        const PortCell c = ctrl.Model().Cell(port);
        for (int i = 0; i < clicks; ++i) ctrl.Model().Click(c.rect.x + 5, c.rect.y + 5);
    }
    for (int i = 0; i < 12; ++i) ctrl.OnTimer();   // let the chase sweep move on a little
    QVERIFY(JigTest::SaveScreenshot(ctrl, name));
}

}  // namespace

// Passing means only that the image was saved, as the pictures are not compared with anything.
// Port numbers in the lists count from 0 and must be below the port count.
class TestJigCtrlScreenshots : public QObject {
    Q_OBJECT
private slots:
    void grid4() { Capture(4, 1024, 640, QStringLiteral("grid_4"), {{1, 3}}); }
    void grid9() { Capture(9, 1280, 800, QStringLiteral("grid_9"), {{4, 1}, {5, 2}, {8, 3}}); }
    void grid16() { Capture(16, 1366, 768, QStringLiteral("grid_16"), {{3, 1}, {10, 3}}); }
};

QTEST_MAIN(TestJigCtrlScreenshots)
#include "test_jig_ctrl_screenshots.moc"
