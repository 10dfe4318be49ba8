#include "OutsideHtml.h"

namespace Util {

QString outsideHtmlDocument(const QString& body, const QString& style, OutsideImages images)
{
    const QString imageSources
        = images == OutsideImages::Https ? QStringLiteral("data: https:") : QStringLiteral("data:");
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "style-src 'unsafe-inline' qrc:; img-src %1; base-uri 'none'; form-action 'none'\">"
                          "<style>body { font-family: \"Microsoft YaHei\", \"WenQuanYi Micro Hei\", sans-serif;"
                          " font-size: 14px; }</style>%2</head><body>%3</body></html>")
        .arg(imageSources, style, body);
}

}
