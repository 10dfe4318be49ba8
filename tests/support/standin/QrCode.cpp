/*
 * Renders a text as a QR code PNG data URL using libqrencode and Qt, and builds the payment link
 * an order's code carries.
 */
#include "QrCode.h"

#include <memory>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QUrl>

#include <qrencode.h>

namespace StandIn {

std::string qrDataUrl(const std::string& text, int scale)
{
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code || scale < 1)
        return {};
    constexpr int kQuiet = 4;
    const int modules = code->width;
    // 25 modules at scale 4 give (25 + 8) * 4 = 132 pixels a side.
    const int side = (modules + 2 * kQuiet) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of each byte is the module's colour.
            if ((code->data[y * modules + x] & 1U) == 0)
                continue;
            // Each dark module becomes a scale-by-scale black block, shifted by the quiet zone on
            // both axes.
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = image.scanLine((y + kQuiet) * scale + dy);
                for (int dx = 0; dx < scale; ++dx)
                    line[(x + kQuiet) * scale + dx] = 0;
            }
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is written into memory and then base64-encoded.
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return "data:image/png;base64," + png.toBase64().toStdString();
}

std::string demoPaymentLink(const std::string& qrcodeId)
{
    return "https://pay.example.invalid/demo?order="
        + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(qrcodeId))).toStdString();
}

}
