/*
 * Wraps the desktop style so that a combo box's arrow part is at most arrow_width pixels wide and
 * its text field gains the pixels taken off. combo_box_style hands out one shared instance, owned
 * by the application.
 */
#include "app/combo_box_style.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProxyStyle>

namespace lorevane::app {
namespace {

constexpr int arrow_width = 13;

class ComboBoxStyle final : public QProxyStyle {
  public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_ComboBox) return rect;
        // Example: a 20-pixel arrow gives spare 7, so the arrow starts 7 pixels further right and
        // the edit field ends 7 further right; 13 or narrower changes nothing.
        const int spare =
            QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget).width() -
            arrow_width;
        if (spare <= 0) return rect;
        if (part == SC_ComboBoxArrow) rect.setLeft(rect.left() + spare);
        if (part == SC_ComboBoxEditField) rect.setRight(rect.right() + spare);
        return rect;
    }
};

}  // namespace

QStyle* combo_box_style() {
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = new ComboBoxStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace lorevane::app
