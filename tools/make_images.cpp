// Draws the demo site's cover pictures, the program's placeholder picture and the program's
// icon in the icon theme's sizes. The output is committed; run scripts/make-images.sh after
// changing a design here.
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdio>

namespace {

struct Palette {
    QColor cover;
    QColor frame;
    QColor accent;
    QColor light;
};

constexpr int cover_width = 160;
constexpr int cover_height = 220;

const std::array<Palette, 8> palettes = {{
    {QColor(0x2f, 0x4f, 0x7a), QColor(0xd8, 0xc0, 0x7a), QColor(0xe8, 0x6a, 0x4a),
     QColor(0xf2, 0xea, 0xd0)},
    {QColor(0x6b, 0x2d, 0x3c), QColor(0xe0, 0xb8, 0x6c), QColor(0x9c, 0xd3, 0xc8),
     QColor(0xf6, 0xe6, 0xd6)},
    {QColor(0x1f, 0x5c, 0x4a), QColor(0xcf, 0xe0, 0xb0), QColor(0xf0, 0xc0, 0x40),
     QColor(0xe8, 0xf2, 0xe0)},
    {QColor(0x40, 0x34, 0x6c), QColor(0xc8, 0xb8, 0xf0), QColor(0x60, 0xd0, 0xe8),
     QColor(0xee, 0xe8, 0xfa)},
    {QColor(0x8a, 0x4b, 0x1c), QColor(0xf0, 0xd8, 0x90), QColor(0x38, 0x60, 0x90),
     QColor(0xfa, 0xf0, 0xdc)},
    {QColor(0x23, 0x23, 0x2b), QColor(0xb0, 0xb8, 0xc8), QColor(0xe0, 0x40, 0x60),
     QColor(0xe8, 0xea, 0xf0)},
    {QColor(0x2c, 0x6e, 0x8e), QColor(0xf4, 0xf0, 0xe0), QColor(0xf4, 0x9a, 0x3c),
     QColor(0xe0, 0xf0, 0xf6)},
    {QColor(0x5a, 0x6b, 0x2a), QColor(0xe8, 0xe0, 0xa8), QColor(0xb0, 0x40, 0x30),
     QColor(0xf4, 0xf2, 0xdc)},
}};

// One emblem per design, so every cover is told apart at a glance.
void draw_emblem(QPainter& painter, int design, const Palette& palette, QPointF centre) {
    painter.setPen(QPen(palette.light, 3));
    painter.setBrush(palette.accent);
    const qreal r = 30;
    switch (design % 4) {
        case 0:
            painter.drawEllipse(centre, r, r);
            break;
        case 1: {
            QPolygonF diamond;
            diamond << centre + QPointF(0, -r) << centre + QPointF(r, 0) << centre + QPointF(0, r)
                    << centre + QPointF(-r, 0);
            painter.drawPolygon(diamond);
            break;
        }
        case 2: {
            QPolygonF mountain;
            mountain << centre + QPointF(-r, r * 0.7) << centre + QPointF(-r * 0.2, -r)
                     << centre + QPointF(r * 0.25, -r * 0.1) << centre + QPointF(r * 0.55, -r * 0.6)
                     << centre + QPointF(r, r * 0.7);
            painter.drawPolygon(mountain);
            break;
        }
        default: {
            QPainterPath crescent;
            crescent.addEllipse(centre, r, r);
            QPainterPath bite;
            bite.addEllipse(centre + QPointF(r * 0.45, -r * 0.2), r * 0.85, r * 0.85);
            painter.drawPath(crescent.subtracted(bite));
            break;
        }
    }
}

QImage draw_cover(int design) {
    const Palette& palette = palettes.at(static_cast<std::size_t>(design) % palettes.size());
    QImage canvas(cover_width, cover_height, QImage::Format_RGB32);
    canvas.fill(palette.cover);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);

    // Spine shadow on the left, then a double frame.
    painter.fillRect(QRectF(0, 0, 12, cover_height), palette.cover.darker(140));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.frame, 3));
    painter.drawRect(QRectF(20, 10, cover_width - 30, cover_height - 20));
    painter.setPen(QPen(palette.frame, 1));
    painter.drawRect(QRectF(25, 15, cover_width - 40, cover_height - 30));

    // Title and author blocks stand in for lettering.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.light);
    painter.drawRoundedRect(QRectF(40, 32, cover_width - 70, 18), 4, 4);
    painter.drawRoundedRect(QRectF(55, 56, cover_width - 100, 8), 3, 3);
    draw_emblem(painter, design, palette, QPointF(20 + (cover_width - 30) / 2.0, 125));
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.frame);
    painter.drawRoundedRect(QRectF(60, cover_height - 42, cover_width - 110, 7), 3, 3);
    painter.end();
    return canvas.convertToFormat(QImage::Format_RGB888);
}

// A grey closed book in a frame: shown where a novel has no cover picture.
QImage draw_placeholder() {
    QImage canvas(394, 358, QImage::Format_RGB32);
    canvas.fill(QColor(0xf3, 0xf3, 0xf1));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xc8, 0xc8, 0xc4), 4));
    painter.drawRect(QRectF(12, 12, 394 - 24, 358 - 24));

    const QRectF book(132, 74, 130, 190);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xdd, 0xdd, 0xd8));
    painter.drawRect(book.translated(8, 8));
    painter.setBrush(QColor(0xfa, 0xfa, 0xf8));
    painter.drawRect(book.adjusted(6, 6, 6, 4));
    painter.setBrush(QColor(0xa8, 0xad, 0xb4));
    painter.drawRect(book);
    painter.setBrush(QColor(0x8c, 0x92, 0x9a));
    painter.drawRect(QRectF(book.left(), book.top(), 14, book.height()));

    painter.setBrush(QColor(0xc6, 0xca, 0xcf));
    painter.drawRoundedRect(QRectF(book.left() + 34, book.top() + 34, 78, 14), 4, 4);
    painter.drawRoundedRect(QRectF(book.left() + 48, book.top() + 56, 50, 7), 3, 3);
    painter.setPen(QPen(QColor(0xc6, 0xca, 0xcf), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(book.left() + 73, book.top() + 122), 24, 24);

    // A soft shelf line under the book.
    painter.setPen(QPen(QColor(0xd6, 0xd6, 0xd2), 2));
    painter.drawLine(QPointF(92, 284), QPointF(302, 284));
    painter.end();
    return canvas.convertToFormat(QImage::Format_RGB888);
}

// The program's icon: an open book on a deep blue tile, with an arrow into it for downloads.
// Drawn on a 256-unit grid and scaled, so every size is drawn, not resampled.
QImage draw_icon(int size) {
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x4f, 0x7a));
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // Two pages meeting at the spine, each a little raised at its outer edge.
    const QColor page(0xf7, 0xf1, 0xe1);
    const QColor page_shade(0xe2, 0xd6, 0xb8);
    QPolygonF left;
    left << QPointF(128, 92) << QPointF(40, 72) << QPointF(40, 196) << QPointF(128, 214);
    QPolygonF right;
    right << QPointF(128, 92) << QPointF(216, 72) << QPointF(216, 196) << QPointF(128, 214);
    painter.setBrush(page);
    painter.drawPolygon(left);
    painter.setBrush(page_shade);
    painter.drawPolygon(right);

    // Lines of text on the pages, left out where they would blur together.
    if (size >= 32) {
        painter.setPen(QPen(QColor(0x9a, 0x8c, 0x6c), 7, Qt::SolidLine, Qt::RoundCap));
        for (int line = 0; line < 3; ++line) {
            const qreal drop = 34.0 * line;
            painter.drawLine(QPointF(58, 104 + drop), QPointF(110, 116 + drop));
            painter.drawLine(QPointF(146, 116 + drop), QPointF(198, 104 + drop));
        }
    }

    // The arrow, coming down onto the spine.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe8, 0x6a, 0x4a));
    QPolygonF arrow;
    arrow << QPointF(112, 22) << QPointF(144, 22) << QPointF(144, 70) << QPointF(170, 70)
          << QPointF(128, 118) << QPointF(86, 70) << QPointF(112, 70);
    painter.drawPolygon(arrow);
    painter.end();
    return canvas;
}

// The sizes the icon theme's folders hold.
constexpr std::array<int, 8> icon_sizes = {16, 22, 24, 32, 48, 64, 128, 256};

bool save(const QImage& image, const QString& path, const char* format, int quality) {
    if (image.save(path, format, quality)) return true;
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

}  // namespace

// Arguments: the covers folder, the placeholder file and the icons folder, which gets one
// <size>.png per icon size.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr,
                     "usage: make_images <covers-folder> <placeholder.png> <icons-folder>\n");
        return 2;
    }
    const QString covers = arguments.at(1);
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        ok = save(draw_cover(i), QStringLiteral("%1/cover-%2.png").arg(covers).arg(i), "PNG", -1) &&
             ok;
        ok = save(draw_cover(i + 4), QStringLiteral("%1/cover-%2.jpg").arg(covers).arg(i), "JPEG",
                  85) &&
             ok;
    }
    ok = save(draw_placeholder(), arguments.at(2), "PNG", -1) && ok;
    for (const int size : icon_sizes) {
        ok = save(draw_icon(size), QStringLiteral("%1/%2.png").arg(arguments.at(3)).arg(size),
                  "PNG", -1) &&
             ok;
    }
    return ok ? 0 : 1;
}
