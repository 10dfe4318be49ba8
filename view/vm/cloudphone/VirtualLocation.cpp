#include "VirtualLocation.h"

#include <cmath>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <fmt/format.h>

#include "Log.h"

namespace VirtualLocation {

namespace {

const QString kAccessKeySetting = QStringLiteral("setting/map/accessKey");
const QString kScriptHostSetting = QStringLiteral("setting/map/scriptHost");

constexpr double kPi = 3.14159265358979323846;
constexpr double kXPi = kPi * 3000.0 / 180.0;
constexpr double kEe = 0.006693421622965943;
constexpr double kA = 6378245.0;

QList<Place> loadExtraPlaces()
{
    QList<Place> out;
    QFile file(QStringLiteral(":/json/extra_location.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR("extra places unavailable: {}", file.errorString());
        return out;
    }
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isArray()) {
        LOG_ERROR("extra places unreadable: {}", error.errorString());
        return out;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        const QJsonArray position = o.value("position").toArray();
        const QPointF point(position.at(0).toDouble(NAN), position.at(1).toDouble(NAN));
        const QString title = o.value("title").toString();
        if (title.isEmpty() || position.size() != 2 || !validPoint(point)) {
            LOG_WARN("extra place skipped: {}", title);
            continue;
        }
        out.append({ title, o.value("address").toString(), point });
    }
    return out;
}

}

QPointF initialPosition()
{
    return QPointF(116.400761, 39.9031954);
}

bool validPoint(QPointF point)
{
    const double lng = point.x();
    const double lat = point.y();
    return std::isfinite(lng) && std::isfinite(lat) && lng >= -180.0 && lng <= 180.0 && lat >= -90.0 && lat <= 90.0;
}

QPointF parseCoordinates(const QString& text)
{
    const QStringList parts = text.split(',', Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return {};
    bool okLng = false;
    bool okLat = false;
    // QString::toDouble reads the C locale: the comma is never a decimal mark.
    const QPointF point(parts[0].trimmed().toDouble(&okLng), parts[1].trimmed().toDouble(&okLat));
    // toDouble reads "nan" and "inf" as numbers: validPoint keeps them out.
    if (!okLng || !okLat || !validPoint(point))
        return {};
    return point;
}

bool outOfChina(double lng, double lat)
{
    return lng < 72.004 || lng > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

QPointF bd09ToWgs84(QPointF point)
{
    // BD-09 -> GCJ-02.
    const double x = point.x() - 0.0065;
    const double y = point.y() - 0.006;
    const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kXPi);
    const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kXPi);
    const double gLng = z * std::cos(theta);
    const double gLat = z * std::sin(theta);
    if (outOfChina(gLng, gLat))
        return QPointF(gLng, gLat);

    // GCJ-02 -> WGS-84 (Krasovsky ellipsoid).
    const double u = gLng - 105.0;
    const double v = gLat - 35.0;
    const double common = (20.0 * std::sin(6.0 * kPi * u) + 20.0 * std::sin(2.0 * kPi * u)) * 2.0 / 3.0;
    double dLat = -100.0 + 2.0 * u + 3.0 * v + 0.2 * v * v + 0.1 * u * v + 0.2 * std::sqrt(std::fabs(u)) + common
        + (20.0 * std::sin(kPi * v) + 40.0 * std::sin(kPi * v / 3.0)) * 2.0 / 3.0
        + (160.0 * std::sin(kPi * v / 12.0) + 320.0 * std::sin(kPi * v / 30.0)) * 2.0 / 3.0;
    double dLng = 300.0 + u + 2.0 * v + 0.1 * u * u + 0.1 * u * v + 0.1 * std::sqrt(std::fabs(u)) + common
        + (20.0 * std::sin(kPi * u) + 40.0 * std::sin(kPi * u / 3.0)) * 2.0 / 3.0
        + (150.0 * std::sin(kPi * u / 12.0) + 300.0 * std::sin(kPi * u / 30.0)) * 2.0 / 3.0;
    const double r = gLat / 180.0 * kPi;
    const double m = 1.0 - kEe * std::sin(r) * std::sin(r);
    const double s = std::sqrt(m);
    dLat = dLat * 180.0 / ((kA * (1.0 - kEe)) / (m * s) * kPi);
    dLng = dLng * 180.0 / (kA / s * std::cos(r) * kPi);
    return QPointF(gLng - dLng, gLat - dLat);
}

QString coordinateText(double value)
{
    return QString::fromStdString(fmt::format("{:.6f}", value));
}

QString pointText(QPointF point)
{
    return coordinateText(point.x()) + QStringLiteral(", ") + coordinateText(point.y());
}

const QList<Place>& extraPlaces()
{
    static const QList<Place> places = loadExtraPlaces();
    return places;
}

QList<Place> mergeSearchResults(const QString& text, const QVariantList& pageResults, const QList<Place>& extras)
{
    QList<Place> out;
    for (const Place& p : extras) {
        if (out.size() >= kMaxSearchResults)
            return out;
        // The search text stands as the address of a matching place.
        if (p.title == text || p.address == text)
            out.append({ p.title, text, p.point });
    }
    for (const QVariant& v : pageResults) {
        if (out.size() >= kMaxSearchResults)
            break;
        const QVariantMap m = v.toMap();
        const QVariantList point = m.value("point").toList();
        bool okLng = false;
        bool okLat = false;
        const QPointF p(point.value(0).toDouble(&okLng), point.value(1).toDouble(&okLat));
        if (point.size() != 2 || !okLng || !okLat || !validPoint(p)) {
            LOG_WARN("search result without a valid point dropped");
            continue;
        }
        out.append({ m.value("title").toString(), m.value("address").toString(), p });
    }
    return out;
}

QString defaultMapScriptHost()
{
    return QStringLiteral("https://api.map.baidu.com");
}

QString mapAccessKey()
{
    return QSettings().value(kAccessKeySetting, QString()).toString();
}

void setMapAccessKey(const QString& key)
{
    QSettings().setValue(kAccessKeySetting, key);
}

QString mapScriptHost()
{
    return QSettings().value(kScriptHostSetting, defaultMapScriptHost()).toString();
}

void setMapScriptHost(const QString& host)
{
    QSettings().setValue(kScriptHostSetting, host);
}

QByteArray fillMapPage(QByteArray page, const QString& accessKey, const QString& scriptHost)
{
    static const QRegularExpression keyForm(QStringLiteral("^[0-9a-f]{32}$"));
    QString key;
    if (keyForm.match(accessKey).hasMatch())
        key = accessKey;
    else if (!accessKey.isEmpty())
        LOG_WARN("map access key ignored: not 32 lower-case hex digits (length {})", accessKey.size());

    QString host;
    const QUrl url(scriptHost, QUrl::StrictMode);
    // https only: whoever answers a plain http request could hand the page
    // any script.
    if (url.isValid() && url.scheme() == "https" && !url.host().isEmpty()
        && url.query().isEmpty() && url.fragment().isEmpty()) {
        // Fully encoded: no quote, backslash or angle bracket is left.
        host = url.toString(QUrl::FullyEncoded);
        // The page appends "/api" itself.
        while (host.endsWith('/'))
            host.chop(1);
    } else {
        LOG_WARN("map script host ignored: setting/map/scriptHost is not an https address");
    }
    page.replace("%%AK%%", key.toLatin1());
    page.replace("%%MAPHOST%%", host.toLatin1());
    return page;
}

} // namespace VirtualLocation
