#pragma once
// The tester's panel over the port-grid model (which forwards every update
// to the host itself).
#include "Common/JigModel.h"
#include "testing/TesterPanel.h"

class JigModelPanel final : public ITesterPanel {
public:
    explicit JigModelPanel(JigModel& model) : model_(model) {}

    void SetBriefText(int jig, int port, const std::string& text) override { model_.SetBriefText(jig, port, text); }
    void SetDetailText(int jig, int port, const std::string& text) override { model_.SetDetailText(jig, port, text); }
    void AppendDetails(int jig, int port, const std::string& text) override { model_.AppendDetails(jig, port, text); }
    void SetExtraInfo(int jig, int port, int field, const std::string& text) override {
        model_.SetExtraInfo(jig, port, field, text);
    }
    void SetProgress(int jig, int port, float progress) override { model_.SetProgress(jig, port, progress); }
    void SetPortBottomInfo(int jig, int port, const std::string& text) override {
        model_.SetPortBottomInfo(jig, port, text);
    }
    void SetBottomInfo(const std::string& text) override { model_.SetBottomInfo(text); }

private:
    JigModel& model_;
};
