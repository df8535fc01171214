#include "Common/ui/DocumentOpener.h"

#include <QProcess>
#include <QStringList>
#include <atomic>

namespace {

// The file name is passed as one argument, never through a shell.
class XdgOpener final : public IDocumentOpener {
public:
    bool Open(const QString& path) override {
        return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{path});
    }
};

XdgOpener g_xdgOpener;
std::atomic<IDocumentOpener*> g_opener{nullptr};

} // namespace

namespace DocumentOpener {

IDocumentOpener& Get() {
    IDocumentOpener* opener = g_opener.load();
    return opener ? *opener : g_xdgOpener;
}

IDocumentOpener* Install(IDocumentOpener* opener) { return g_opener.exchange(opener); }

} // namespace DocumentOpener
