#include "config/ui/CCfgEfusePage.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include "config/ui/IndexTexts.h"

namespace ConfigUi {
namespace ids = config::efuse_ids;
namespace {

// The boxes show lines; the texts end them with CR LF.
QString BoxText(const std::string& text) {
    QString shown = ToQt(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace

CCfgEfusePage::CCfgEfusePage(config::UiLanguage language, QWidget* parent) : QWidget(parent), language_(language) {
    Build();
}

CCfgEfusePage::~CCfgEfusePage() {
    // The worker's posts check the page; it must end before the page goes.
    logic_.reset();
}

void CCfgEfusePage::Build() {
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(ToQt(Pick(language_, "Data Display Area ", "数据显示区 ")), this);
    controls_.Register(1502, label);
    dump_ = new QPlainTextEdit(this);
    dump_->setReadOnly(true);
    dump_->setLineWrapMode(QPlainTextEdit::NoWrap);
    dump_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    controls_.Register(ids::kDumpBox, dump_);

    auto* operations = new QGroupBox(ToQt(Pick(language_, "  DUT eFuse Operations  ", "  DUT eFuse 操作  ")), this);
    controls_.Register(1503, operations);
    auto* buttons = new QVBoxLayout(operations);
    const auto button = [&](int id, std::string_view en, std::string_view zh) {
        auto* b = new QPushButton(ToQt(Pick(language_, en, zh)), operations);
        controls_.Register(id, b);
        buttons->addWidget(b);
        return b;
    };
    connect(button(ids::kRead, "Read", "读取"), &QPushButton::clicked, this, [this] { OnBnClickedRead(); });
    connect(button(ids::kInitialize, "Initialize", "初始化"), &QPushButton::clicked, this,
            [this] { OnBnClickedInitialize(); });
    button(ids::kWrite, "Write", "写入")->hide();
    buttons->addStretch(1);

    auto* parsing = new QGroupBox(ToQt(Pick(language_, "  Parsing Key eFuse Info  ", "  解析关键 eFuse 信息  ")), this);
    controls_.Register(1507, parsing);
    auto* parsingLayout = new QVBoxLayout(parsing);
    keys_ = new QPlainTextEdit(parsing);
    keys_->setReadOnly(true);
    keys_->setLineWrapMode(QPlainTextEdit::NoWrap);
    keys_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    controls_.Register(ids::kKeyBox, keys_);
    parsingLayout->addWidget(keys_);

    grid->addWidget(label, 0, 0);
    grid->addWidget(dump_, 1, 0, 2, 1);
    grid->addWidget(operations, 1, 1);
    grid->addWidget(parsing, 2, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setRowStretch(2, 1);
}

void CCfgEfusePage::UseDeviceList(config::DeviceList list, int resetWaitMs) {
    list_ = list;
    resetWaitMs_ = resetWaitMs;
}

config::CCfgEfuseOP& CCfgEfusePage::EnsureLogic() {
    // The engine's list is asked for only once a read is wanted.
    if (!logic_)
        logic_ = std::make_unique<config::CCfgEfuseOP>(list_ ? *list_ : config::EngineDeviceList(), *this, nullptr,
                                                       resetWaitMs_);
    return *logic_;
}

void CCfgEfusePage::OnBnClickedRead() {
    EnsureLogic().OnBnClickedRead(comName ? comName() : std::string(), chipFamily ? chipFamily() : 0);
}

void CCfgEfusePage::OnBnClickedInitialize() { ShowDump(board::FormatEfuseImage(board::EfuseImage{})); }

void CCfgEfusePage::Close() {
    if (logic_) logic_->Close();
}

void CCfgEfusePage::ShowDump(std::string text) {
    RunOnObjectThread(this, [this, shown = BoxText(text)] { dump_->setPlainText(shown); });
}

void CCfgEfusePage::ShowKeyFields(std::string text) {
    RunOnObjectThread(this, [this, shown = BoxText(text)] { keys_->setPlainText(shown); });
}

void CCfgEfusePage::EnableButtons(bool enable) {
    RunOnObjectThread(this, [this, enable] {
        for (int id : {ids::kRead, ids::kInitialize, ids::kWrite}) controls_.Enable(id, enable);
    });
}

} // namespace ConfigUi
