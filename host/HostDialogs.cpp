#include "host/HostDialogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocale>
#include <QPainter>
#include <algorithm>

#include "Common/ui/DocumentOpener.h"
#include "Common/ui/EMessageBox.h"
#include "Common/ui/UiFont.h"
#include "host/HostStartup.h"

namespace host {
namespace fs = std::filesystem;

bool ChineseUi() { return QLocale().language() == QLocale::Chinese; }

QByteArray UserManualPdf(bool chinese) {
    QFile file(chinese ? QStringLiteral(":/manual/ZENTAUsersManual_zh.pdf")
                       : QStringLiteral(":/manual/ZENTAUsersManual_en.pdf"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool OpenUserManual(bool chinese, QString* writtenTo) {
    const QByteArray pdf = UserManualPdf(chinese);
    if (pdf.isEmpty()) return false;
    const fs::path folder = PrivateUserFolder("ZentaConfig");
    if (folder.empty()) return false;
    const fs::path path = folder / kManualFileName;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < pdf.size();) {
        const ssize_t n = write(fd, pdf.constData() + done, static_cast<std::size_t>(pdf.size() - done));
        if (n <= 0) ok = false;
        else done += n;
    }
    ok = close(fd) == 0 && ok;
    if (!ok) return false;
    const QString file = QString::fromStdString(path.string());
    if (writtenTo) *writtenTo = file;
    return DocumentOpener::Get().Open(file);
}

QStringList ListFilesByExtension(const fs::path& folder, const QString& extension, int flags) {
    QStringList names;
    std::error_code ec;
    const std::string wanted = "." + extension.toLower().toStdString();
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext != wanted) continue;
        const bool isFolder = it->is_directory(ec);
        if ((isFolder && (flags & 2)) || (!isFolder && (flags & 1)))
            names << QString::fromStdString(it->path().filename().string());
    }
    names.sort();
    return names;
}

CAboutDlg::CAboutDlg(QWidget* parent) : CResizeDialog(parent) {
    const bool zh = ChineseUi();
    setWindowTitle(zh ? QStringLiteral("关于 ZENTA") : QStringLiteral("About ZENTA"));
    TitleBar().SetTitleTexts(windowTitle(), QString());
    resize(380, 200);
    m_icon = new QLabel(this);
    QPixmap icon(48, 48);
    icon.fill(ColorRef(0xF5A015));
    {
        QPainter p(&icon);
        p.setPen(Qt::white);
        p.setFont(UiFont::Make(QStringLiteral("Arial"), 34, true));
        p.drawText(icon.rect(), Qt::AlignCenter, QStringLiteral("Z"));
    }
    m_icon->setPixmap(icon);
    m_text = new QLabel(QStringLiteral("ZENTA,Version:1.0"), this);
    m_text->setStyleSheet(QStringLiteral("color: #6B757D; background: transparent;"));
    m_text->setFont(UiFont::Make(QStringLiteral("Times New Roman"), 16));
    m_ok = new EButtonEx(zh ? QStringLiteral("确定") : QStringLiteral("OK"), this);
    m_help = new EButtonEx(zh ? QStringLiteral("帮助") : QStringLiteral("Help"), this);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_help, &QPushButton::clicked, this, &CAboutDlg::OnBnClickedHelp);
}

bool CAboutDlg::OnInitDialog() {
    CResizeDialog::OnInitDialog();
    const QRect client = contentsRect();
    m_icon->setGeometry(client.left() + 24, client.top() + 24, 48, 48);
    m_text->setGeometry(client.left() + 90, client.top() + 30, 260, 36);
    m_ok->setGeometry(client.right() - 200, client.bottom() - 50, 80, 32);
    m_help->setGeometry(client.right() - 104, client.bottom() - 50, 80, 32);
    SetAnchors({{m_ok, 10}, {m_help, 10}});
    return true;
}

void CAboutDlg::OnBnClickedHelp() { OpenUserManual(ChineseUi()); }

CAppInitDlg::CAppInitDlg(const fs::path& programDir, QWidget* parent) : CResizeDialog(parent) {
    setWindowTitle(QStringLiteral("AppInit"));
    TitleBar().SetTitleTexts(QStringLiteral("ZentaConfig V1.0.9"), QString());
    resize(360, 180);
    auto* label = new QLabel(QStringLiteral("Work Order"), this);
    label->setGeometry(24, 60, 100, 28);
    m_orders = new QComboBox(this);
    m_orders->setStyleSheet(SkinStyleSheet());
    m_orders->setGeometry(130, 60, 200, 28);
    m_orders->addItems(ListFilesByExtension(programDir, QStringLiteral("order"), 1));
    if (m_orders->count() > 0) m_orders->setCurrentIndex(0);
    m_ok = new EButtonEx(QStringLiteral("OK"), this);
    m_ok->setGeometry(250, 120, 80, 32);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    m_show = [this](const QString& text) {
        EMessageBox box(this);
        box.SetMode(EMessageBox::PlainText);
        box.SetText(text);
        box.DoModal();
    };
}

void CAppInitDlg::OnOK() {
    if (m_orders->count() == 0) {
        m_show(QString::fromUtf8(kOrderMissingText));
        OnCancel();
        return;
    }
    m_workOrder = m_orders->currentText();
    if (m_orders->count() == 2 && m_orders->currentIndex() == 0) m_nextOrder = m_orders->itemText(1);
    CResizeDialog::OnOK();
}

} // namespace host
