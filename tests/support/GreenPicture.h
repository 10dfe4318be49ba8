#pragma once
// A picture that outside text may name, and a count of how much of it a
// widget drew: if any of it shows, something read the file.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace GreenPicture {

// Writes a 64 x 64 picture of pure green into dir; its path, empty on failure.
inline QString write(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("green.png"));
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    return green.save(path) ? path : QString();
}

// The pixels of that green the widget draws.
inline int drawnPixels(QWidget* widget)
{
    const QImage shot = widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            n += shot.pixel(x, y) == qRgb(0, 255, 0);
    return n;
}

}
