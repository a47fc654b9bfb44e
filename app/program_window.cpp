#include "app/program_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

#include "app/combo_box_style.h"
#include "app/program_resources.h"
#include "app/qt_text.h"
#include "app/report_list_view.h"

namespace lorevane::app {
namespace {

constexpr int max_visible_items = 15;

QWidget* make_control(const ui::ControlLayout& layout, QWidget* window) {
    const QString text = from_utf8(layout.text);
    switch (layout.kind) {
        case ui::ControlKind::label: {
            auto* label = new QLabel(text, window);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            return label;
        }
        case ui::ControlKind::edit_box:
            if (layout.multi_line) {
                auto* box = new QPlainTextEdit(text, window);
                box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                return box;
            }
            return new QLineEdit(text, window);
        case ui::ControlKind::button:
            return new QPushButton(text, window);
        case ui::ControlKind::combo_box: {
            auto* combo = new QComboBox(window);
            for (const auto item : layout.items) combo->addItem(from_utf8(item));
            combo->setCurrentIndex(-1);
            // A list of a category's hundreds of page numbers would otherwise fill the screen:
            // styles that pop the whole list up ignore the limit unless the pop-up is a list.
            combo->setMaxVisibleItems(max_visible_items);
            combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
            combo->setStyle(combo_box_style());
            return combo;
        }
        case ui::ControlKind::list_view:
            return new ReportListView(layout.columns, window);
        case ui::ControlKind::picture_box: {
            auto* picture = new QLabel(window);
            picture->setAlignment(Qt::AlignCenter);
            picture->setFrameShape(QFrame::StyledPanel);
            return picture;
        }
        case ui::ControlKind::progress_bar: {
            auto* bar = new QProgressBar(window);
            bar->setRange(0, 100);
            bar->setValue(0);
            return bar;
        }
    }
    return new QWidget(window);
}

}  // namespace

QFont program_font() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Sans Serif")});
    font.setPixelSize(12);
    return font;
}

ProgramWindow::ProgramWindow(const ui::WindowLayout& layout)
    : outer_size_(layout.width, layout.height) {
    setWindowTitle(from_utf8(layout.title));
    setFont(program_font());
    move(layout.left, layout.top);
    setFixedSize(outer_size_);

    // The window goes on the screen before its controls are made: the first control loads the
    // style and the fonts, which takes longer than the window itself, and the user sees the
    // window meanwhile. Nothing is painted before the controls exist. The window system's events
    // run in the sync, a close among them: the window is then closed but lives on, since
    // nothing here deletes it on close.
    show();
    QGuiApplication::sync();

    for (const auto& control_layout : layout.controls) {
        QWidget* control = make_control(control_layout, this);
        control->setObjectName(from_utf8(control_layout.name));
        control->setGeometry(control_layout.left, control_layout.top, control_layout.width,
                             control_layout.height);
        control->show();
    }
    setWindowIcon(program_icon());
}

QWidget* ProgramWindow::control(std::string_view name) const {
    return findChild<QWidget*>(from_utf8(name), Qt::FindDirectChildrenOnly);
}

void ProgramWindow::set_close_query(std::function<bool()> query) {
    close_query_ = std::move(query);
}

void ProgramWindow::close_without_query() {
    skip_close_query_ = true;
    close();
    skip_close_query_ = false;
}

void ProgramWindow::announce_created() {
    emit created();
}

void ProgramWindow::closeEvent(QCloseEvent* event) {
    if (!skip_close_query_ && close_query_ && !close_query_()) {
        event->ignore();
        return;
    }
    closed_ = true;
    event->accept();
    emit closed();
}

void ProgramWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fit_outer_size();
}

void ProgramWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fit_outer_size();
}

// The frame is known only once the window system has framed the window; the client area
// shrinks by it so that the outer size stays as laid out.
void ProgramWindow::fit_outer_size() {
    const QSize frame = frameGeometry().size() - size();
    const QSize client = outer_size_ - frame;
    if (client.isValid() && client != size()) setFixedSize(client);
}

}  // namespace lorevane::app
