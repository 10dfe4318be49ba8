// Renders the confirm dialog and toasts on the offscreen platform into PNG
// files in the test's own folder (kept with TALDRIX_TEST_KEEP), for a person
// to look at; fails on Qt warnings (unparsable sheets, missing images) or a
// blank rendering.
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include "ConfirmDialog.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "ViewTestSupport.h"

namespace {
// Points at the test's list only while collect is installed; while null, collect drops every
// message.
QStringList* g_warnings = nullptr;
// Debug and info messages are skipped; warnings, criticals and fatals are kept.
void collect(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // The offscreen platform's notes on what it cannot do are not faults.
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg && !msg.startsWith("This plugin does not support"))
        *g_warnings << msg;
}

// mkpath also succeeds when the folder already exists, so repeated runs write into the same folder
// under TestEnv::root().
QString shotFolder()
{
    const QString folder = TestEnv::root() + "/screenshots";
    QDir().mkpath(folder);
    return folder;
}

// More than one colour: something was drawn.
bool hasContent(const QImage& image)
{
    // Takes the centre pixel as reference and samples every third pixel in both directions; any
    // differing sample counts as drawn content. A uniformly filled 300×200 grab gives about 100×67
    // equal samples and returns false.
    const QRgb first = image.pixel(image.width() / 2, image.height() / 2);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}
}

TEST(Screenshots, ConfirmDialogAndToasts)
{
    QStringList warnings;
    g_warnings = &warnings;
    QtMessageHandler previous = qInstallMessageHandler(collect);

    ConfirmDialogParam param;
    param.content = QString::fromUtf8("确定要删除分组“测试”吗？分组中的设备将移到默认分组。");
    param.showNoMoreRemind = true;
    ConfirmDialog dialog(param, nullptr);
    dialog.show();
    // Lets pending show and layout events run before the grab, so the picture is of the laid-out
    // dialog.
    QCoreApplication::processEvents();
    const QImage shot = dialog.grab().toImage();

    ConfirmDialogParam plain;
    plain.title = "Switch environment";
    plain.content = "Restart to use the new environment?";
    plain.showCancel = false;
    plain.highlightOk = false;
    ConfirmDialog okOnly(plain, nullptr);
    okOnly.show();
    QCoreApplication::processEvents();
    const QImage okShot = okOnly.grab().toImage();

    ToastWindow success(nullptr);
    success.setText(QString::fromUtf8("修改成功"));
    success.setSuccess(true);
    success.show();
    ToastWindow failure(nullptr);
    failure.setText("The request failed: the server did not answer in time. Please try again later.");
    failure.setSuccess(false);
    failure.show();
    QCoreApplication::processEvents();
    const QImage successShot = success.grab().toImage();
    const QImage failureShot = failure.grab().toImage();

    // The previous handler is restored before any assertion. A failing ASSERT below therefore
    // cannot leave collect installed with g_warnings pointing at this test's dead list.
    qInstallMessageHandler(previous);
    g_warnings = nullptr;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();

    const QString folder = shotFolder();
    struct Shot {
        const char* name;
        // A reference is enough: the four images are locals that outlive the loop.
        const QImage& image;
    };
    for (const Shot& s : { Shot { "confirmdialog.png", shot }, Shot { "confirmdialog-ok.png", okShot },
                           Shot { "toast-success.png", successShot }, Shot { "toast-failure.png", failureShot } }) {
        ASSERT_FALSE(s.image.isNull()) << s.name;
        EXPECT_TRUE(hasContent(s.image)) << s.name;
        EXPECT_TRUE(s.image.save(folder + "/" + s.name)) << s.name;
    }
    EXPECT_GE(shot.width(), 300);
    EXPECT_GE(shot.height(), 200);
    EXPECT_EQ(successShot.width(), 300);
    // The failure toast's much longer text must wrap into more lines, so it is taller than the
    // success toast.
    EXPECT_GT(failureShot.height(), successShot.height());
}
