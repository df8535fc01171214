#include "engine/ui/QtResidency.h"

#include <QApplication>
#include <QGuiApplication>
#include <QtGlobal>

#include "platform/DynLib.h"

namespace LibUi {

void KeepQtLoaded() {
    platform::KeepLoadedObjectOf(reinterpret_cast<const void*>(&qVersion));
    platform::KeepLoadedObjectOf(&QGuiApplication::staticMetaObject);
    platform::KeepLoadedObjectOf(&QApplication::staticMetaObject);
}

} // namespace LibUi
