#pragma once
// Opens a document with the desktop's viewer for its type. Every window that
// opens a document (the user's manual, the pages' reference documents) goes
// through the one installed opener, so that tests put a stub in its place.
#include <QString>

class IDocumentOpener {
public:
    virtual ~IDocumentOpener() = default;
    // True when the viewer could be started; the document is not waited for.
    virtual bool Open(const QString& path) = 0;
};

namespace DocumentOpener {

// The installed opener; xdg-open when none was installed.
IDocumentOpener& Get();
// Installs an opener (null: back to xdg-open); returns the previous one.
IDocumentOpener* Install(IDocumentOpener* opener);

} // namespace DocumentOpener
