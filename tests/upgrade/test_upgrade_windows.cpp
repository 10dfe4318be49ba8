// The visible upgrade with its real windows on the offscreen platform: the
// offer (forced or optional, shown once), the download with its progress,
// failure and retry, and starting the verified installer.
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include "../shell_settings/ShellTestSupport.h"
#include "../shell_settings/UpgradeTestSupport.h"
#include "GreenPicture.h"
#include "LogCapture.h"
#include "StandInFixture.h"
#include "UpgradeDownloadWindow.h"
#include "UpgradeWindow.h"
#include "ViewTypes.h"

using nlohmann::json;
using namespace UpgradeTest;
using TestEnv::exitCodeOf;

namespace {

// Each test gets a served package and a version record pointing at it. The remembered shown
// version is cleared so that an optional offer opens again. TearDown ends the upgrade model's work
// before the base fixture tears down.
class UpgradeWindows : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        model = getModel<UpgradeModel>();
        ASSERT_TRUE(model);
        bytes = packageBytes();
        // The record carries the server's package URL and the MD5 of the exact bytes served, so a
        // complete download verifies.
        record = versionRecord(server.baseUrl() + kPackagePath, md5Of(bytes));
        serveInstaller(server, bytes);
        // An optional offer is shown once per version; clearing the remembered version lets each
        // test see it.
        getModel<RepositoryModel>()->setShowedUpgradeVersion({});
    }

    void TearDown() override
    {
        // This runs before the base TearDown, while everything the base set up still exists.
        endUpgradeTest(*model);
        StandInFixture::TearDown();
    }

    // The check of start-up and login against this record; the upgrade
    // window when it opened.
    UpgradeWindow* checkWith(const json& offered)
    {
        // Both version endpoints get the same record, so whichever one the check asks returns it.
        server.reply("GET", kVersionV2, StandIn::Reply::json(offered));
        server.reply("GET", kVersionV1, StandIn::Reply::json(offered));
        // Counting requests before the check, instead of expecting a fixed count, lets one test
        // check several times.
        const size_t before = server.requestsTo(kVersionV2).size();
        model->checkDisplayUpgrade();
        // A new request is the sign that the check has run. The wait's result is not asserted; the
        // window lookup afterwards decides, returning null when no upgrade view opened.
        TestEnv::waitFor([&] { return server.requestsTo(kVersionV2).size() > before; }, 15000);
        // Lets the reply's handling, and any window it opens, run before the lookup.
        drain();
        return qobject_cast<UpgradeWindow*>(ShellTest::viewManager()->findView(ViewType::Upgrade));
    }

    UpgradeDownloadWindow* downloadWindow()
    {
        return qobject_cast<UpgradeDownloadWindow*>(ShellTest::viewManager()->findView(ViewType::UpgradeDownload));
    }

    std::shared_ptr<UpgradeModel> model;
    std::string bytes;
    json record;
};

// Finds a child button by object name and returns null if there is none.
QPushButton* button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(name);
}

// Where the dark pixels of a picture lie (text on a light ground), a
// frame's one-pixel border left aside.
QRect inkBounds(const QImage& image)
{
    // out starts as a null rectangle and each dark pixel is joined into it, so it ends as the
    // smallest box around all of them. For example, dark pixels at (20,19) and (30,25) give
    // QRect(20,19,11,7). Gray below 160 counts as ink, and an empty result means no ink at all.
    QRect out;
    for (int y = 1; y < image.height() - 1; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            if (qGray(image.pixel(x, y)) < 160)
                out |= QRect(x, y, 1, 1);
        }
    }
    return out;
}

QLabel* notes(UpgradeWindow* prompt)
{
    auto* label = prompt->findChild<QLabel*>("tips");
    // A missing label is recorded as a failure, but null is still returned, so callers must check
    // it.
    EXPECT_TRUE(label);
    return label;
}

// The notes as a person reads them, one line per line break.
QString shownNotes(UpgradeWindow* prompt)
{
    QLabel* label = notes(prompt);
    if (!label)
        return {};
    // Plain text is returned exactly as set, so line breaks, ampersands and runs of spaces must
    // survive. Rich text is parsed first, so "&lt;img&gt;" reads as "<img>" and tags disappear.
    if (!Qt::mightBeRichText(label->text()))
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// Parses HTML as a label's document does, noting what it would load.
class RecordingDocument : public QTextDocument {
public:
    // Every resource name the document asked for, in order.
    QStringList asked;

protected:
    // Returns an empty value whatever the resource type, so nothing is really loaded. A non-empty
    // list means the markup would have fetched something.
    QVariant loadResource(int, const QUrl& name) override
    {
        asked.push_back(name.toString());
        return {};
    }
};

// The window's text as the catalogue in use has it.
QString shown(const char* text)
{
    // Translated in the window's own context, so the expectations hold with whatever language
    // catalogue is installed, not only with the source text.
    return QCoreApplication::translate("UpgradeDownloadWindow", text);
}

}

TEST_F(UpgradeWindows, AnOptionalOfferOpensOnceAndSkipKeepsTheClientRunning)
{
    UpgradeWindow* prompt = checkWith(record);
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(button(prompt, "skip")->isVisibleTo(prompt));
    EXPECT_EQ(shownNotes(prompt), QString::fromStdString(record["tips"].get<std::string>())) << "line by line";
    // Opening the prompt is what marks version 46 as shown.
    EXPECT_TRUE(model->isUpgradeShowed(46));

    // exitCodeOf reports 42 when the action leaves the client running; skip only closes the
    // prompt.
    EXPECT_EQ(exitCodeOf([&] { button(prompt, "skip")->click(); }), 42) << "still running";
    // The closed window is deleted later; flushing makes the lookup below see it gone.
    ViewTest::flushDeletes();
    EXPECT_EQ(ShellTest::viewManager()->findView(ViewType::Upgrade), nullptr);

    // The log is captured from here on, so only the second check's lines are searched.
    LogCapture log;
    EXPECT_EQ(checkWith(record), nullptr) << "an optional offer is shown once";
    EXPECT_TRUE(log.contains("Upgrade already shown, skip, version=46"));
}

TEST_F(UpgradeWindows, TheNotesFillTheirFrameWithRoomAroundTheText)
{
    UpgradeWindow* prompt = checkWith(record);
    ASSERT_TRUE(prompt);
    prompt->show();
    EXPECT_EQ(prompt->findChild<QLabel*>("version"), nullptr) << "the notes come right under the title";
    auto* scroll = prompt->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->size(), QSize(438, 198));
    auto* content = qobject_cast<QBoxLayout*>(scroll->parentWidget()->layout());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->contentsMargins(), QMargins(12, 24, 12, 12));
    EXPECT_EQ(content->spacing(), 12);
    // The scroll area starts at the layout's left margin of 12 and at least its top margin of 24
    // down.
    EXPECT_EQ(scroll->x(), 12);
    EXPECT_GE(scroll->y(), 24);

    QLabel* tips = notes(prompt);
    EXPECT_EQ(tips->width(), 418);
    EXPECT_TRUE(tips->wordWrap());
    EXPECT_EQ(tips->textFormat(), Qt::AutoText);
    EXPECT_EQ(tips->contentsMargins(), QMargins(18, 18, 18, 18)) << "kept once shown and laid out";
    // inkBounds skips the outer pixel ring, so the scroll area's frame does not count as text. Ink
    // starting at 18 or more on the left and top shows that the label's margins pushed the text
    // in.
    const QRect ink = inkBounds(scroll->grab().toImage());
    ASSERT_FALSE(ink.isEmpty()) << "the notes show nothing";
    EXPECT_GE(ink.left(), 18) << "no room before the notes";
    EXPECT_GE(ink.top(), 18) << "no room above the notes";
}

TEST_F(UpgradeWindows, NotesFromTheServerShowTheirTextAndLoadNothing)
{
    // A picture the notes may name: if any of it is drawn, something loaded it.
    QTemporaryDir dir(TestEnv::root() + "/notes-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString picture = GreenPicture::write(dir.path());
    ASSERT_FALSE(picture.isEmpty());
    const QString file = QUrl::fromLocalFile(picture).toString();
    // sheet names a file that is never written; any attempt to load it still shows up in the
    // recorded names.
    const QString sheet = QUrl::fromLocalFile(dir.filePath("notes.css")).toString();

    // tips is what the server sends and shown is what the reader must see. Markup keeps only its
    // text, while escaped and plain cases keep every character, including line breaks, an
    // ampersand and repeated spaces.
    const struct {
        const char* name;
        QString tips;
        QString shown;
    } cases[] = {
        { "a local picture", "<p>Faster</p><img src=\"" + file + "\" width=64 height=64>", "Faster" },
        { "a picture by path", "<b>Now</b><img src=\"" + picture + "\">", "Now" },
        { "a resource picture", "<p>Fixed</p><img src=\":/img/pic_device.png\">", "Fixed" },
        { "a link", "<a href=\"https://example.invalid/more\">Read more</a>", "Read more" },
        { "a style sheet and a background",
          "<link rel=\"stylesheet\" href=\"" + sheet + "\"/><style>p { background-image: url(" + file
              + "); }</style><p>Styled</p>",
          "Styled" },
        { "a table background", "<table background=\"" + file + "\"><tr><td>Cell</td></tr></table>", "Cell" },
        { "escaped markup", "&lt;img src=\"" + file + "\"&gt; is a tag", "<img src=\"" + file + "\"> is a tag" },
        { "plain text naming a picture on a later line", "Fixes:\n<img src=\"" + file + "\">",
          "Fixes:\n<img src=\"" + file + "\">" },
        { "plain text with an ampersand", "Tom & Jerry\nmore", "Tom & Jerry\nmore" },
        { "plain text with leading and repeated spaces", "New:\n  1. Faster   start\n    - fewer  clicks",
          "New:\n  1. Faster   start\n    - fewer  clicks" },
    };
    json offered = record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offered["tips"] = c.tips.toStdString();
        // Without clearing, each later case's optional offer would count as already shown and no
        // window would open.
        getModel<RepositoryModel>()->setShowedUpgradeVersion({});
        UpgradeWindow* prompt = checkWith(offered);
        ASSERT_TRUE(prompt);
        prompt->show();
        QLabel* tips = notes(prompt);
        EXPECT_EQ(shownNotes(prompt), c.shown);
        // What the label's own document would ask for, read the same way.
        RecordingDocument read;
        // Parsing the label's own text in a recording document shows what the label would load,
        // without relying on drawing alone.
        read.setHtml(tips->text());
        EXPECT_TRUE(read.asked.isEmpty()) << read.asked.join(" ").toStdString();
        // With no href left, nothing in the notes can be followed.
        EXPECT_FALSE(tips->text().contains("href", Qt::CaseInsensitive));
        // Any of the picture's pixels on the label would mean it was loaded and drawn.
        EXPECT_EQ(GreenPicture::drawnPixels(tips), 0) << "the picture was drawn";
        // Closing and flushing deletes the window, so the next case's check opens a new one.
        ShellTest::closeEverything();
        ViewTest::flushDeletes();
    }
}

TEST_F(UpgradeWindows, AForcedOfferHasNoSkipComesEveryTimeAndClosingQuits)
{
    json forced = record;
    // A minimum supported version of 46 makes this offer forced.
    forced["min_supported_version"] = 46;
    // There are two rounds because a forced offer must open again even though it was shown the
    // first time.
    for (int time = 0; time < 2; ++time) {
        UpgradeWindow* prompt = checkWith(forced);
        ASSERT_TRUE(prompt) << "check " << time;
        EXPECT_FALSE(button(prompt, "skip")->isVisibleTo(prompt));
        // Exit code 0 shows that closing a forced prompt ends the client instead of leaving it
        // running.
        EXPECT_EQ(exitCodeOf([&] { button(prompt, "closebtn")->click(); }), 0);
        ViewTest::flushDeletes();
    }
}

TEST_F(UpgradeWindows, TheDownloadShowsProgressFailureAndRetry)
{
    UpgradeWindow* prompt = checkWith(record);
    ASSERT_TRUE(prompt);
    // The installer is missing first.
    serveInstaller(server, bytes, 0, 404);
    // With the package path now answering 404, the download started here fails.
    button(prompt, "upgrade")->click();
    UpgradeDownloadWindow* download = downloadWindow();
    ASSERT_TRUE(download);
    EXPECT_TRUE(download->isModal());
    auto* bar = download->findChild<QProgressBar*>();
    auto* percent = download->findChild<QLabel*>("progresslbl");
    QPushButton* action = button(download, "btn");
    // Allows up to 15 seconds for the failure to be reported.
    ASSERT_TRUE(TestEnv::waitFor([&] { return download->downloadState() == UpgradeDownloadViewModel::Failed; }, 15000));
    EXPECT_EQ(action->text(), shown("Retry"));
    EXPECT_EQ(percent->text(), shown("Upgrade Failed"));
    EXPECT_TRUE(bar->property("error").toBool());
    // The failed transfer leaves no partial file in the download folder.
    EXPECT_TRUE(downloadFolderFiles(*model).isEmpty()) << "nothing of a failed download stays";

    // Retry starts over with the normal look and ends ready to install.
    serveInstaller(server, bytes, 48 * 1024);
    // Pressed only after the package is served again.
    action->click();
    // Checked right after the click: Retry switches to Downloading at once and clears the error
    // look.
    EXPECT_EQ(download->downloadState(), UpgradeDownloadViewModel::Downloading);
    EXPECT_FALSE(bar->property("error").toBool());
    EXPECT_EQ(action->text(), shown("Cancel"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return download->downloadState() == UpgradeDownloadViewModel::Downloaded; }, 15000));
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(percent->text(), "100%");
    EXPECT_EQ(action->text(), shown("Install"));
    // The verified file is kept under the name packageFilePath gives it, and nothing else is kept.
    EXPECT_EQ(downloadFolderFiles(*model), QStringList { QFileInfo(model->packageFilePath()).fileName() })
        << "only the verified installer, under its own name";
}

TEST_F(UpgradeWindows, AVerifiedPackageIsOfferedAtOnceAndNothingOfItReachesTheDesktop)
{
    ASSERT_TRUE(loadRecord(server, *model, record));
    // The package is put in place before the window opens, as if it had been downloaded earlier.
    QDir().mkpath(QFileInfo(model->packageFilePath()).absolutePath());
    QFile f(model->packageFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    f.close();
    const size_t before = server.requestsTo(kPackagePath).size();

    // Records any request to open a file on the desktop; the list must stay empty.
    RecordingOpener opener;
    ShellTest::viewManager()->Route(ViewType::UpgradeDownload, {}, 0, false);
    UpgradeDownloadWindow* download = downloadWindow();
    ASSERT_TRUE(download);
    EXPECT_EQ(download->downloadState(), UpgradeDownloadViewModel::Downloaded);
    EXPECT_EQ(download->findChild<QLabel*>("progresslbl")->text(), "100%");
    // No new request reached the package path, so the file already present was used.
    EXPECT_EQ(server.requestsTo(kPackagePath).size(), before);

    // These bytes are no version package: Install says so in the window and
    // the client goes on.
    auto* message = download->findChild<QLabel*>("message");
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->isVisibleTo(download));
    button(download, "btn")->click();
    // Install runs in the background; this allows up to 30 seconds for the message to turn into an
    // error.
    ASSERT_TRUE(TestEnv::waitFor([&] { return message->property("error").toBool(); }, 30000));
    EXPECT_TRUE(message->isVisibleTo(download));
    EXPECT_TRUE(message->text().contains(QStringLiteral("升级包已损坏"))) << message->text().toStdString();
    // Plain text format means nothing in the message is read as markup.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_TRUE(button(download, "btn")->isEnabled());
    EXPECT_EQ(download->downloadState(), UpgradeDownloadViewModel::Downloaded) << "Install may be tried again";
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(UpgradeWindows, ClosingTheDownloadWindowStopsTheTransfer)
{
    ASSERT_TRUE(loadRecord(server, *model, record));
    serveInstaller(server, bytes, 8 * 1024);
    // Counts completions; a transfer stopped by closing must never report one.
    QSignalSpy finished(model.get(), &UpgradeModel::sigDownloadPackageFinish);
    ShellTest::viewManager()->Route(ViewType::UpgradeDownload, {}, 0, false);
    UpgradeDownloadWindow* download = downloadWindow();
    ASSERT_TRUE(download);
    // Waits until bytes have arrived, so the transfer is under way when the window closes.
    ASSERT_TRUE(TestEnv::waitFor([&] { return download->findChild<QProgressBar*>()->value() > 0; }, 15000));
    button(download, "closebtn")->click();
    ViewTest::flushDeletes();
    drain();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(model->cancelDownloadUpgradePackage()) << "no download runs any more";
}

TEST_F(UpgradeWindows, AnOfferThatCannotBeVerifiedIsNotDownloaded)
{
    // Each case replaces md5 with a value that cannot be an MD5 digest: an empty string, 31 hex
    // digits instead of 32, or 32 characters ending in "z".
    const struct {
        const char* name;
        const char* key;
        json value;
        const char* toast;
    } cases[] = {
        { "no digest", "md5", "", "The upgrade package cannot be verified" },
        { "digest too short", "md5", "9e107d9d372bb6826bd81d3542a419d", "The upgrade package cannot be verified" },
        { "digest not hex", "md5", "9e107d9d372bb6826bd81d3542a419dz", "The upgrade package cannot be verified" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json r = record;
        r[c.key] = c.value;
        ASSERT_TRUE(loadRecord(server, *model, r));
        const size_t before = server.requestsTo(kPackagePath).size();
        ShellTest::viewManager()->Route(ViewType::UpgradeDownload, {}, 0, false);
        UpgradeDownloadWindow* download = downloadWindow();
        ASSERT_TRUE(download);
        // The window opens already failed, before any download starts.
        EXPECT_EQ(download->downloadState(), UpgradeDownloadViewModel::Failed);
        // The toast text is looked up in the UpgradeModel translation context.
        EXPECT_TRUE(ShellTest::toastTexts().contains(QCoreApplication::translate("UpgradeModel", c.toast))) << ShellTest::toastTexts().join("|").toStdString();
        // No request was made for the package.
        EXPECT_EQ(server.requestsTo(kPackagePath).size(), before);
        // Closes what is open so the next case opens its own window.
        ShellTest::closeEverything();
    }
}
