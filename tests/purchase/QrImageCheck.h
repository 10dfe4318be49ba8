#pragma once
// Checks that a payment picture is a real QR code without decoding it: a
// square with a quiet zone, a side of 17 + 4n modules, the three finder
// patterns in their corners and the timing patterns between them.
#include <algorithm>
#include <cmath>
#include <string>

#include <QByteArray>
#include <QImage>

namespace QrImageCheck {

// The picture of a "data:image/png;base64,..." URL; null when it is not one.
inline QImage fromDataUrl(const std::string& url)
{
    const std::string prefix = "data:image/png;base64,";
    if (url.rfind(prefix, 0) != 0)
        return {};
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(url.substr(prefix.size()))), "PNG");
}

// An empty string when image is a QR code, otherwise what is wrong with it.
inline std::string problem(const QImage& image)
{
    if (image.isNull())
        return "no picture";
    if (image.width() != image.height())
        return "not square";
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    auto dark = [&](double x, double y) {
        const int px = static_cast<int>(x), py = static_cast<int>(y);
        return px >= 0 && py >= 0 && px < grey.width() && py < grey.height() && qGray(grey.pixel(px, py)) < 128;
    };
    const int side = grey.width();
    int quiet = 0;
    while (quiet < side && !dark(quiet, quiet))
        ++quiet;
    int run = 0;
    while (quiet + run < side && dark(quiet + run, quiet))
        ++run;
    if (quiet == side || run < 7)
        return "no finder pattern in the top-left corner";
    // The top finders' outer rows span the whole symbol; its side is the
    // 17 + 4n nearest to what the finder's width gives, which keeps the
    // check exact for a picture scaled smoothly to the dialog's size.
    int right = side - 1;
    while (right > quiet && !dark(right, quiet))
        --right;
    const double span = right - quiet + 1;
    const int estimate = static_cast<int>(span / (run / 7.0) + 0.5);
    const int modules = 17 + 4 * std::max(1, static_cast<int>(std::lround((estimate - 17) / 4.0)));
    const double module = span / modules;
    if (quiet < 4 * module - 1)
        return "no quiet zone";
    if (std::abs((side - 2.0 * quiet) - span) > module)
        return "symbol not centred in its quiet zone";
    auto at = [&](int mx, int my) { return dark(quiet + (mx + 0.5) * module, quiet + (my + 0.5) * module); };
    auto finderAt = [&](int ox, int oy) {
        for (int y = -1; y <= 7; ++y) {
            for (int x = -1; x <= 7; ++x) {
                const int mx = ox + x, my = oy + y;
                if (mx < 0 || my < 0 || mx >= modules || my >= modules)
                    continue;
                const bool ring = x == 0 || x == 6 || y == 0 || y == 6;
                const bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                const bool inside = x >= 0 && x <= 6 && y >= 0 && y <= 6;
                if (at(mx, my) != (inside && (ring || centre)))
                    return false;
            }
        }
        return true;
    };
    if (!finderAt(0, 0) || !finderAt(modules - 7, 0) || !finderAt(0, modules - 7))
        return "finder patterns wrong";
    for (int i = 8; i < modules - 8; ++i) {
        if (at(i, 6) != (i % 2 == 0) || at(6, i) != (i % 2 == 0))
            return "timing pattern wrong";
    }
    return {};
}

}
