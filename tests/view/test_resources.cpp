// Every resource the code names is in the bundles; the style sheets parse
// and the images load; every source image has its rendered PNG.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>

#include "ViewTestSupport.h"

namespace {

const QString kRoot = QStringLiteral(TALDRIX_SOURCE_DIR);

QStringList filesUnder(const QStringList& folders, const QStringList& patterns)
{
    QStringList out;
    for (const QString& folder : folders) {
        QDirIterator it(kRoot + "/" + folder, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
    }
    return out;
}

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Collects Qt warnings while alive.
QStringList* g_warnings = nullptr;
void collect(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg)
        *g_warnings << msg;
}

}

TEST(Resources, EveryNamedResourceExists)
{
    // ":/x/y" literals in code, url(:/...) in style sheets, "qrc:/..." in QML.
    const QRegularExpression literal(R"re("(:/[A-Za-z0-9_]+/[^"\s]*)")re");
    const QRegularExpression url(R"re(url\(\s*"?(:/[^)"\s]+)"?\s*\))re");
    const QRegularExpression qrc(R"re("qrc(:/[^"\s]+)")re");

    QMap<QString, QString> names; // resource -> first file that names it
    const QStringList sources
        = filesUnder({ "view", "lib", "app", "resources" }, { "*.cpp", "*.h", "*.qss", "*.qml", "*.js" });
    ASSERT_FALSE(sources.isEmpty());
    for (const QString& file : sources) {
        const QString text = readText(file);
        for (const QRegularExpression* re : { &literal, &url, &qrc }) {
            auto it = re->globalMatch(text);
            while (it.hasNext()) {
                const QString name = it.next().captured(1);
                if (name.endsWith('/'))
                    continue; // a folder that code completes at run time
                if (!names.contains(name))
                    names.insert(name, QFileInfo(file).fileName());
            }
        }
    }
    // The names the framework itself relies on are among them.
    for (const char* must : { ":/style/app.qss", ":/style/confirmdialog.qss", ":/style/toastwindow.qss",
                              ":/style/loadingwindow.qss", ":/style/tooltipwindow.qss", ":/style/pushmsgbutton.qss",
                              ":/img/btn_scrollleft_normal.png", ":/img/btn_scrollright_normal.png",
                              ":/img/icon_loading.png", ":/js/bridge.js", ":/qtwebchannel/qwebchannel.js" })
        EXPECT_TRUE(names.contains(must)) << must;

    for (auto it = names.cbegin(); it != names.cend(); ++it)
        EXPECT_TRUE(QFile::exists(it.key())) << it.key().toStdString() << " named in " << it.value().toStdString();

    // Resources that are not named literally.
    for (const char* also : { ":/css/webviewstyle.css", ":/qml/style/qmldir", ":/qml/style/ZorStyle.qml",
                              ":/i18n/app_zh_CN.qm", ":/i18n/qtbase_zh_CN.qm" })
        EXPECT_TRUE(QFile::exists(also)) << also;
}

TEST(Resources, StyleSheetsParseAndImagesLoad)
{
    QStringList warnings;
    g_warnings = &warnings;
    QtMessageHandler previous = qInstallMessageHandler(collect);
    QDirIterator sheets(":/style", { "*.qss" }, QDir::Files);
    int count = 0;
    while (sheets.hasNext()) {
        const QString path = sheets.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QWidget w;
        w.setStyleSheet(QString::fromUtf8(f.readAll()));
        w.ensurePolished();
        ++count;
    }
    qInstallMessageHandler(previous);
    g_warnings = nullptr;
    EXPECT_GE(count, 6);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();

    QDirIterator images(":/img", QDir::Files);
    int imageCount = 0;
    while (images.hasNext()) {
        const QString path = images.next();
        EXPECT_FALSE(QPixmap(path).isNull()) << path.toStdString();
        ++imageCount;
    }
    EXPECT_GE(imageCount, 8);
}

TEST(Resources, BundlesMatchTheFilesOnDisk)
{
    // Every sheet in resources/style is bundled under the same name.
    for (const QString& file : QDir(kRoot + "/resources/style").entryList({ "*.qss" }, QDir::Files))
        EXPECT_TRUE(QFile::exists(":/style/" + file)) << file.toStdString();
    // Every drawn source has its rendered PNG, and every PNG is bundled.
    for (const QString& svg : QDir(kRoot + "/resources/images/src").entryList({ "*.svg" }, QDir::Files)) {
        const QString png = QFileInfo(svg).completeBaseName() + ".png";
        EXPECT_TRUE(QFile::exists(kRoot + "/resources/images/" + png)) << png.toStdString();
        EXPECT_TRUE(QFile::exists(":/img/" + png)) << png.toStdString();
    }
}
