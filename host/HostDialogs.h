#pragma once
// The about box with the user's manual, and the work-order chooser.
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <filesystem>

#include "Common/ui/EButtonEx.h"
#include "host/ResizeDialog.h"

namespace host {

inline constexpr const char* kManualFileName = "ZENTAUsersManual.pdf";
inline constexpr const char* kOrderMissingText = "The order file is missing!\r\n";

// The manual built into the program in the interface language (empty when
// the program carries none).
QByteArray UserManualPdf(bool chinese);
// Writes the manual into the user's private folder (0700; the file 0600, a
// link in its place is not followed) and opens it with the document opener.
// False, and nothing opened, when there is no manual or it cannot be written.
bool OpenUserManual(bool chinese, QString* writtenTo = nullptr);

// Names (without folder) of the folder's entries with that extension (any
// case), sorted; files when bit 1 of flags is set, folders when bit 2 is.
QStringList ListFilesByExtension(const std::filesystem::path& folder, const QString& extension, int flags);

// True when the program runs in Chinese (the default locale).
bool ChineseUi();

class CAboutDlg : public CResizeDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    void OnBnClickedHelp();

protected:
    bool OnInitDialog() override;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    EButtonEx* m_ok = nullptr;
    EButtonEx* m_help = nullptr;
};

class CAppInitDlg : public CResizeDialog {
    Q_OBJECT
public:
    explicit CAppInitDlg(const std::filesystem::path& programDir, QWidget* parent = nullptr);
    QString WorkOrder() const { return m_workOrder; }
    void OnOK() override;
    QComboBox* Orders() const { return m_orders; }
    // The message box (tests replace it).
    void SetMessage(std::function<void(const QString&)> show) { m_show = std::move(show); }

private:
    QComboBox* m_orders = nullptr;
    EButtonEx* m_ok = nullptr;
    QString m_workOrder;
    QString m_nextOrder;   // the other entry of a list of exactly two
    std::function<void(const QString&)> m_show;
};

} // namespace host
