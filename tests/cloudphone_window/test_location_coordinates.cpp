// The virtual location's computations without the web page: typed
// coordinates, the BD-09 to WGS-84 conversion, the shipped extra places and
// their merge with the map's search results, and the page's configuration.
#include <cmath>
#include <limits>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "BaiduMapView.h"
#include "LocationDialog.h"
#include "VirtualLocation.h"

using VirtualLocation::Place;

namespace {

// Builds one search result in the shape the page sends: title, address and a [longitude, latitude]
// list.
QVariantMap pageResult(const QString& title, const QString& address, QVariantList point)
{
    return { { "title", title }, { "address", address }, { "point", point } };
}

QStringList titles(const QList<Place>& places)
{
    QStringList out;
    for (const Place& p : places)
        out << p.title;
    return out;
}

}

// A point needs two numbers separated by a comma, with whitespace allowed around each. Longitude
// must lie within -180..180 and latitude within -90..90, both limits included.
TEST(LocationCoordinates, TypedTextIsAPointOnlyWhenBothNumbersAreInRange)
{
    struct Case {
        const char* text;
        bool point;
        double lng;
        double lat;
    };
    const Case cases[] = {
        { "116.404, 39.915", true, 116.404, 39.915 },
        { "  116.404 ,\t39.915  ", true, 116.404, 39.915 },
        { "-180, -90", true, -180, -90 },
        { "180,90", true, 180, 90 },
        { "-0.5, 12", true, -0.5, 12 },
        { "181, 20", false, 0, 0 },
        { "20, 91", false, 0, 0 },
        { "-180.000001, 0.1", false, 0, 0 },
        { "1,,2", false, 0, 0 },
        { "1, 2, 3", false, 0, 0 },
        { "116.404", false, 0, 0 },
        { "abc", false, 0, 0 },
        { "abc, 20", false, 0, 0 },
        { "20, ", false, 0, 0 },
        { "", false, 0, 0 },
        { "0, 0", false, 0, 0 },
        // toDouble reads these as numbers: they must never become a position.
        { "nan, 20", false, 0, 0 },
        { "20, NaN", false, 0, 0 },
        { "inf, 10", false, 0, 0 },
        { "10, -inf", false, 0, 0 },
        { "1e400, 10", false, 0, 0 },
        // A comma is never a decimal mark.
        { "116,404, 39,915", false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QPointF p = LocationDialog::parseCoordinates(QString::fromUtf8(c.text));
        // A null QPointF means the text was not a point.
        EXPECT_EQ(!p.isNull(), c.point);
        if (c.point) {
            EXPECT_DOUBLE_EQ(p.x(), c.lng);
            EXPECT_DOUBLE_EQ(p.y(), c.lat);
        }
    }
}

TEST(LocationCoordinates, PointsAreValidOnlyWhenFiniteAndInRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Unlike parseCoordinates, validPoint accepts (0, 0). The ranges are inclusive, so 180.5 and
    // -90.5 fail.
    EXPECT_TRUE(VirtualLocation::validPoint({ 0, 0 }));
    EXPECT_TRUE(VirtualLocation::validPoint({ 180, -90 }));
    EXPECT_FALSE(VirtualLocation::validPoint({ nan, 0 }));
    EXPECT_FALSE(VirtualLocation::validPoint({ 0, nan }));
    EXPECT_FALSE(VirtualLocation::validPoint({ inf, 0 }));
    EXPECT_FALSE(VirtualLocation::validPoint({ 180.5, 0 }));
    EXPECT_FALSE(VirtualLocation::validPoint({ 0, -90.5 }));
}

TEST(LocationCoordinates, MapPointsBecomeGpsPositions)
{
    struct Case {
        const char* what;
        QPointF map;
        QPointF gps;
    };
    // These are the same two pairs the dialog test expects a device to receive, checked here
    // without the page, to 5e-5 degrees.
    const Case cases[] = {
        // Inside the China box: both steps.
        { "Beijing", { 116.400761, 39.9031954 }, { 116.38813, 39.89546 } },
        // Outside it: the first step only.
        { "Bucharest", { 26.093364332573756, 44.42739004590242 }, { 26.08675, 44.42143 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPointF gps = VirtualLocation::bd09ToWgs84(c.map);
        EXPECT_NEAR(gps.x(), c.gps.x(), 5e-5);
        EXPECT_NEAR(gps.y(), c.gps.y(), 5e-5);
    }
}

TEST(LocationCoordinates, PointsAreWrittenWithSixDecimalsWhateverTheLocale)
{
    // Holds the previous default locale so the German one does not leak into later tests.
    const QLocale before;
    // German uses a comma as its decimal mark. The output must still use a point and six decimals:
    // 116.4007614 becomes 116.400761, and -74.0 becomes -74.000000.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(VirtualLocation::pointText({ 113.422535, 23.185667 }), "113.422535, 23.185667");
    EXPECT_EQ(BaiduMapView::pointScript({ 116.4007614, 39.9031954 }), "new BMap.Point(116.400761, 39.903195)");
    EXPECT_EQ(BaiduMapView::pointScript({ -74.0, -0.5 }), "new BMap.Point(-74.000000, -0.500000)");
    QLocale::setDefault(before);
}

TEST(LocationExtraPlaces, TheShippedFileHoldsEveryPlaceWithItsGivenRows)
{
    const QList<Place>& places = VirtualLocation::extraPlaces();
    // The extra places keep file order, so the index of each row below is fixed.
    ASSERT_EQ(places.size(), 165);
    struct Row {
        int index;
        const char* title;
        const char* address;
        double lng;
        double lat;
    };
    // Titles are not unique: 圣何塞 appears at indices 65 and 106 with different addresses.
    const Row rows[] = {
        { 0, "布加勒斯特", "罗马尼亚", 26.093364332573756, 44.42739004590242 },
        { 31, "伦敦", "英国", 0.16008821952046154, 51.493986861265036 },
        { 65, "圣何塞", "哥斯达黎加", -84.08985326199804, 9.927333453916125 },
        { 90, "纽约", "美国", -74.00650474383873, 40.71061657303794 },
        { 106, "圣何塞", "美国", -121.88982714680428, 37.327327948493014 },
        { 164, "苏瓦", "斐济", 178.4101830657572, -18.139339719653538 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        const Place& p = places.at(r.index);
        EXPECT_EQ(p.title, QString::fromUtf8(r.title));
        EXPECT_EQ(p.address, QString::fromUtf8(r.address));
        EXPECT_DOUBLE_EQ(p.point.x(), r.lng);
        EXPECT_DOUBLE_EQ(p.point.y(), r.lat);
    }
    // Every address is a plain country name: no invisible mark keeps a
    // country search from finding its cities.
    for (const Place& p : places) {
        EXPECT_FALSE(p.address.contains(QChar(0xFEFF))) << p.title.toStdString();
        // Every place has a non-empty address, since a search by country matches on the address.
        EXPECT_FALSE(p.address.isEmpty()) << p.title.toStdString();
    }
}

TEST(LocationExtraPlaces, SearchOffersMatchingExtraPlacesFirstAndAtMostFive)
{
    // Four page results, while at most five places are listed in total.
    const QVariantList vendor = {
        pageResult("Vendor A", "Street A", { 23.7, 37.9 }),
        pageResult("Vendor B", "Street B", { 23.8, 38.0 }),
        pageResult("Vendor C", "Street C", { 23.9, 38.1 }),
        pageResult("Vendor D", "Street D", { 24.0, 38.2 }),
    };
    struct Case {
        const char* text;
        QVariantList page;
        QStringList titles;
        QStringList addresses;
    };
    // For 希腊, the two extra places come first and vendor results fill the list up to five,
    // dropping Vendor D. For 德国, five extra places fill the cap, so no vendor result shows and
    // addresses are not checked.
    const Case cases[] = {
        { "希腊", vendor, { "雅典", "斯巴达", "Vendor A", "Vendor B", "Vendor C" },
          { "希腊", "希腊", "Street A", "Street B", "Street C" } },
        // A match carries the search text as its address, a city's own name too.
        { "雅典", {}, { "雅典" }, { "雅典" } },
        { "伦敦", {}, { "伦敦" }, { "伦敦" } },
        { "罗马尼亚", {}, { "布加勒斯特" }, { "罗马尼亚" } },
        // Whole, case-sensitive text only.
        { "雅", {}, {}, {} },
        { "nowhere", {}, {}, {} },
        { "德国", vendor, { "柏林", "莱比锡", "波茨坦", "慕尼黑", "汉堡" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the text and the page results are passed, so the shipped extra places take part.
        const QList<Place> out = VirtualLocation::mergeSearchResults(QString::fromUtf8(c.text), c.page);
        EXPECT_EQ(titles(out), c.titles);
        if (!c.addresses.isEmpty()) {
            QStringList addresses;
            for (const Place& p : out)
                addresses << p.address;
            EXPECT_EQ(addresses, c.addresses);
        }
    }
}

TEST(LocationExtraPlaces, PageResultsWithoutAValidPointAreDropped)
{
    // Each dropped entry fails in a different way: no point, one number, text, a longitude of 200,
    // or a null coordinate. Only the last entry has two numbers in range.
    const QVariantList page = {
        pageResult("no point", "", {}),
        pageResult("one number", "", { 1.0 }),
        pageResult("text", "", { "abc", "def" }),
        pageResult("out of range", "", { 200.0, 10.0 }),
        pageResult("null", "", { QVariant(), 10.0 }),
        pageResult("good", "street", { 113.42, 23.18 }),
    };
    const QList<Place> out = VirtualLocation::mergeSearchResults("x", page, {});
    ASSERT_EQ(titles(out), QStringList { "good" });
    // The kept point is passed through unchanged.
    EXPECT_EQ(out.at(0).point, QPointF(113.42, 23.18));
}

TEST(LocationMapPage, SettingsFillThePageOnlyInTheirSafeForm)
{
    // fillMapPage fills the %%AK%% and %%MAPHOST%% markers in the page text.
    const QByteArray page = R"(var key = "%%AK%%"; var host = "%%MAPHOST%%";)";
    struct Case {
        QString key;
        QString host;
        QByteArray filled;
    };
    const QString goodKey = "0123456789abcdef0123456789abcdef";
    // A rejected key or host becomes empty in the page and is not escaped. A key is accepted only
    // in goodKey's form, so the same key in capitals or with a quote added is emptied. Hosts must
    // be https without a quote or query, and a trailing slash is dropped.
    const Case cases[] = {
        { goodKey, "https://api.example.test", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "https://api.example.test";)" },
        { goodKey, "https://127.0.0.1:4433/", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "https://127.0.0.1:4433";)" },
        { "", "https://api.example.test", R"(var key = ""; var host = "https://api.example.test";)" },
        { "0123456789ABCDEF0123456789ABCDEF", "https://a.test", R"(var key = ""; var host = "https://a.test";)" },
        { goodKey + "\"", "https://a.test", R"(var key = ""; var host = "https://a.test";)" },
        { goodKey, "javascript:alert(1)", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "";)" },
        { goodKey, "https://a.test/x\"y", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "";)" },
        { goodKey, "https://a.test/?q=1", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "";)" },
        // Only https: whoever answers plain http could hand the page any script.
        { goodKey, "http://api.example.test", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "";)" },
        { goodKey, "HTTP://api.example.test", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "";)" },
        { goodKey, "file:///etc", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "";)" },
        { goodKey, "qrc:/html", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "";)" },
        { goodKey, "//api.example.test", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "";)" },
        { goodKey, "ws://api.example.test", R"(var key = "0123456789abcdef0123456789abcdef"; var host = "";)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " " + c.host.toStdString());
        EXPECT_EQ(VirtualLocation::fillMapPage(page, c.key, c.host).toStdString(), c.filled.toStdString());
    }
}

TEST(LocationMapPage, TheKeyIsEmptyAndTheVendorHostSetByDefault)
{
    // Expects no map settings to be stored, which LocationDialogTest's TearDown ensures by
    // removing setting/map.
    EXPECT_EQ(VirtualLocation::mapAccessKey(), QString());
    EXPECT_EQ(VirtualLocation::mapScriptHost(), VirtualLocation::defaultMapScriptHost());
}
