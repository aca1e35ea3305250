// Paints the application icon (the design of icons/skorvane.svg, drawn on a
// 256-unit grid) at each requested size and writes it as a PNG:
//   icon_painter <output dir> <size>...   ->   <output dir>/<size>/skorvane.png
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

QImage paint_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the area outside the rounded tile has to be
    // cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is in grid units. At size 64 the factor is 0.25, so the tile's edges at 16
    // and 240 land on pixels 4 and 60.
    p.scale(size / 256.0, size / 256.0);

    QLinearGradient tile(0, 16, 0, 240);
    tile.setColorAt(0, QColor("#2B8CFF"));
    tile.setColorAt(1, QColor("#0055CC"));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 52, 52);

    p.setBrush(QColor("#FFFFFF"));
    p.drawRoundedRect(QRectF(48, 76, 148, 104), 14, 14);

    QPainterPath flap;
    flap.moveTo(58, 90);
    flap.lineTo(122, 138);
    flap.lineTo(186, 90);
    // With a brush set, drawPath would also fill the open path as if it were closed; only the
    // stroke is wanted.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#007AFF"), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(flap);

    // The pen is centred on the outline, so its 8 units make a white ring from radius 32 to 40
    // that sets the red disc off from the tile and the envelope.
    p.setPen(QPen(QColor("#FFFFFF"), 8));
    p.setBrush(QColor("#FF3B30"));
    p.drawEllipse(QPointF(190, 182), 36, 36);

    QPainterPath hands;
    hands.moveTo(190, 162);
    hands.lineTo(190, 182);
    hands.lineTo(204, 192);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#FFFFFF"), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hands);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output dir> <size>...\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // atoi gives 0 for text that is not a number, so the lower bound refuses that too. Icons
        // written for earlier sizes stay in place.
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "bad icon size: %s\n", argv[i]);
            return 2;
        }
        const QString dir = out + '/' + QString::number(size);
        const QString file = dir + "/skorvane.png";
        // Saving does not create directories, so the path is made first; mkpath also succeeds when
        // it already exists.
        if (!QDir().mkpath(dir) || !paint_icon(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
