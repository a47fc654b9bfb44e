/*
 * Pushes a cursor onto Qt's application-wide override stack when constructed and pops it when
 * destroyed, so nested holders restore in reverse order.
 */
#include "app/busy_cursor.h"

#include <QApplication>
#include <QCursor>

namespace lorevane::app {

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

// Pushes the arrow only over an existing override; with none there is nothing to hide or pop.
NormalCursor::NormalCursor() : pushed_(QApplication::overrideCursor() != nullptr) {
    if (pushed_) QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

NormalCursor::~NormalCursor() {
    if (pushed_) QApplication::restoreOverrideCursor();
}

}  // namespace lorevane::app
