#pragma once
// What the tester shows on the port-status grid. The engine's port panel
// implements it (JigModelPanel over the grid model); jig and port are 0-based.
#include <string>

class ITesterPanel {
public:
    virtual ~ITesterPanel() = default;
    virtual void SetBriefText(int jig, int port, const std::string& text) = 0;
    virtual void SetDetailText(int jig, int port, const std::string& text) = 0;
    virtual void AppendDetails(int jig, int port, const std::string& text) = 0;
    virtual void SetExtraInfo(int jig, int port, int field, const std::string& text) = 0;
    virtual void SetProgress(int jig, int port, float progress) = 0;
    virtual void SetPortBottomInfo(int jig, int port, const std::string& text) = 0;
    virtual void SetBottomInfo(const std::string& text) = 0;
};
