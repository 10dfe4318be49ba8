// The upload window's tile list on real widgets: the kind and tooltip of a
// tile, the phases, progress and hover texts of an upload, the failure and
// cancel clicks, the check box, and the list's rebuild, updates by name,
// removal and modes.
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "ElidedText.h"
#include "HoveredButton.h"
#include "LogCapture.h"
#include "UploadWindow.h"
#include "utils.h"

namespace {

// Looks the source text up under the FileItem context, so each expected string follows whatever
// translation is installed instead of fixing the English.
QString itemText(const char* text)
{
    return QCoreApplication::translate("FileItem", text);
}

QString uploadingText(int percent)
{
    // The percent is filled in after translation, so with no catalogue uploadingText(42) is
    // "Uploading\n42%", and a translated template keeps its own layout around the number.
    return itemText("Uploading\n%1%").arg(percent);
}

// Builds the record a tile is made from. Tests that need a particular size, version or app name
// overwrite fields of the returned copy.
FileItemInfo record(const std::string& name, int state = FileItemInfo::Finished, const std::string& mime = "")
{
    FileItemInfo r;
    r.name = name;
    // Finished records get an empty path. Uploading and failed ones get a path under /home/u,
    // which the click tests later read back from the cancel and reupload signals.
    r.path = state == FileItemInfo::Finished ? "" : "/home/u/" + name;
    r.state = state;
    r.info.file_name = name;
    r.info.mime_type = mime;
    // 1536 bytes is the default size. The tooltip test sets its own sizes where the text depends
    // on them.
    r.info.size = 1536;
    return r;
}

void hover(QWidget* button, bool on)
{
    // sendEvent delivers the event synchronously without moving the real cursor, so the button's
    // text can be checked on the very next line.
    QEvent event(on ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(button, &event);
}

// Produces bytes that really decode as PNG, the counterpart of the "not an image" bytes in the
// icon test. The pixel size chosen decides the scaled size the tile shows.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps the order of items(), so the comparisons also check where rebuilt and added tiles sit.
std::vector<std::string> tileNames(const FileList& list)
{
    std::vector<std::string> out;
    for (FileItem* item : list.items())
        out.push_back(item->name());
    return out;
}

}

// ---- one tile ----------------------------------------------------------------

TEST(FileItemTest, KindComesFromTheMimeTypeThenTheSuffix)
{
    struct Case {
        const char* mime;
        const char* name;
        int kind;
    };
    // Each row gives the record's mime type, the file name and the kind expected. An empty mime
    // leaves the decision to the suffix alone.
    const std::vector<Case> cases {
        { "", "photo.png", FileItem::Image },
        { "", "notes.txt", FileItem::Text },
        { "", "app.apk", FileItem::Apk },
        { "", "clip.mp4", FileItem::Video },
        { "", "blob.unknownext", FileItem::Other },
        { "", "noext", FileItem::Other },
        // The record's type wins over the name.
        { "video/mp4", "photo.png", FileItem::Video },
        { "application/vnd.android.package-archive", "x.bin", FileItem::Apk },
        // A type that says nothing: the suffix decides.
        { "application/octet-stream", "game.apk", FileItem::Apk },
        { "", "bundle.apk.zip", FileItem::Apk },
        // A text type stays text whatever the suffix.
        { "text/plain", "readme.apk", FileItem::Text },
        { "", "readme.apk.txt", FileItem::Text },
        // Case-sensitive comparisons.
        { "Image/PNG", "x", FileItem::Other },
    };
    // Both the static resolveKind and a tile built from the record are checked, so the two ways of
    // getting a kind cannot drift apart.
    for (const Case& c : cases) {
        // The trace puts the mime and the name into any failure message, so a failing row can be
        // told from the others.
        SCOPED_TRACE(std::string(c.mime) + " " + c.name);
        EXPECT_EQ(FileItem::resolveKind(c.mime, QString::fromUtf8(c.name)), c.kind);
        FileItem item(record(c.name, FileItemInfo::Finished, c.mime));
        EXPECT_EQ(item.kind(), c.kind);
    }
}

TEST(FileItemTest, TooltipByKindKeepsOutsideTextPlain)
{
    FileItemInfo apk = record("game.apk");
    // The app name carries markup on purpose, to show it reaches the tooltip as literal text.
    apk.info.app_name = "Ace <b>Spades</b>";
    apk.info.package_name = "com.game.ace";
    apk.info.version_name = "2.1";
    // 3 MiB plus 512 KiB is 3670016 bytes, expected as "3.50MB" with two decimals.
    apk.info.size = 3 * 1024 * 1024 + 512 * 1024;
    FileItemInfo video = record("clip.mp4");
    // 90061000 ms is 25 h 1 min 1 s, and the expected text is "01:01:01".
    video.info.video_duration = (25 * 3600 + 60 + 1) * 1000LL; // a day is dropped
    // 1023 bytes is one short of a KiB and is expected to stay in bytes as "1023B".
    video.info.size = 1023;
    FileItemInfo other = record("data.bin");
    // A zero size is still shown, as "0B".
    other.info.size = 0;

    struct Case {
        FileItemInfo info;
        QString text;
    };
    // Each kind has its own template: an APK shows five fields, a video three and any other file
    // two.
    const std::vector<Case> cases {
        { apk,
          itemText("FileName:%1\nApplicationName:%2\nApplicationSize:%3\nPackageName:%4\nVersionName:%5")
              .arg("game.apk", "Ace <b>Spades</b>", "3.50MB", "com.game.ace", "2.1") },
        { video, itemText("FileName:%1\nFileSize:%2\nVideoDuration:%3").arg("clip.mp4", "1023B", "01:01:01") },
        { other, itemText("FileName:%1\nFileSize:%2").arg("data.bin", "0B") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info.name);
        FileItem item(c.info);
        EXPECT_EQ(item.toolTipText(), c.text);
        // The icon's tooltip must contain the plain tooltip in HTML-escaped form, so the label's
        // tooltip can be rich text while the server's text stays literal.
        EXPECT_TRUE(item.iconLabel()->toolTip().contains(c.text.toHtmlEscaped()));
        EXPECT_EQ(item.nameLabel()->text(), QString::fromStdString(c.info.name));
    }
    FileItem apkItem(apk);
    // After escaping, the name's tag appears as &lt;b&gt;, so the raw "<b>" must be absent.
    EXPECT_FALSE(apkItem.iconLabel()->toolTip().contains("<b>")) << "a server text must not become markup";

    // A record without a version keeps the one the tile had; kind and name stay.
    CommonDataType::UploadFileInfo changed = apk.info;
    changed.version_name.clear();
    changed.app_name = "Ace";
    // text/plain would resolve to Text if the kind were recomputed, so the Apk kind checked below
    // shows the kind is fixed when the tile is built.
    changed.mime_type = "text/plain";
    apkItem.updateInfo(changed);
    EXPECT_EQ(apkItem.toolTipText(),
              itemText("FileName:%1\nApplicationName:%2\nApplicationSize:%3\nPackageName:%4\nVersionName:%5")
                  .arg("game.apk", "Ace", "3.50MB", "com.game.ace", "2.1"));
    EXPECT_EQ(apkItem.kind(), FileItem::Apk);
}

TEST(FileItemTest, AnUploadShowsItsPhaseProgressAndHoverTexts)
{
    FileItemInfo info = record("movie.mp4", FileItemInfo::Uploading);
    // Zero progress on an uploading record. The first texts come from the phase, not from the
    // percent.
    info.progress = 0;
    FileItem item(info);
    HoveredButton* status = item.statusButton();
    HoveredButton* failure = item.failureButton();
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(failure->isHidden());
    // A new uploading tile starts in the Reading phase, with its status button shown and its
    // failure button hidden.
    EXPECT_EQ(item.phase(), FileItem::Reading);
    EXPECT_EQ(status->text(), itemText("Reading"));

    // Progress in the reading phase is kept but not shown.
    item.setProgress(5);
    EXPECT_EQ(status->text(), itemText("Reading"));
    // Moving to Transferring shows the 5 stored while reading, which proves the earlier
    // setProgress was kept.
    item.setPhase(FileItem::Transferring);
    EXPECT_EQ(status->text(), uploadingText(5));
    item.setProgress(42);
    EXPECT_EQ(status->text(), uploadingText(42));
    // The percent is mirrored into the tile's info record as well as into the shown text.
    EXPECT_EQ(item.info().progress, 42);

    // While the pointer rests on it the tile offers cancel, also as progress
    // goes on; leaving shows the latest percent.
    hover(status, true);
    EXPECT_EQ(status->text(), itemText("Cancel Upload"));
    item.setProgress(77);
    EXPECT_EQ(status->text(), itemText("Cancel Upload"));
    hover(status, false);
    EXPECT_EQ(status->text(), uploadingText(77));

    // In Syncing neither progress nor a hover in and out changes the text.
    item.setPhase(FileItem::Syncing);
    EXPECT_EQ(status->text(), itemText("Syncing"));
    item.setProgress(99);
    EXPECT_EQ(status->text(), itemText("Syncing"));
    hover(status, true);
    hover(status, false);
    EXPECT_EQ(status->text(), itemText("Syncing"));

    // The Failed state swaps the buttons: status hidden, failure shown, and the failure button has
    // its own hover text.
    item.setState(FileItemInfo::Failed);
    EXPECT_TRUE(status->isHidden());
    EXPECT_FALSE(failure->isHidden());
    EXPECT_EQ(failure->text(), itemText("Upload Failed"));
    hover(failure, true);
    EXPECT_EQ(failure->text(), itemText("Reupload"));
    hover(failure, false);
    EXPECT_EQ(failure->text(), itemText("Upload Failed"));

    // Outside the uploading state the phase does not move.
    item.setPhase(FileItem::Reading);
    EXPECT_EQ(item.phase(), FileItem::Syncing);

    // Finished hides both buttons, and the state is also written back into the info record.
    item.setState(FileItemInfo::Finished);
    EXPECT_TRUE(status->isHidden());
    EXPECT_TRUE(failure->isHidden());
    EXPECT_EQ(item.info().state, FileItemInfo::Finished);
}

TEST(FileItemTest, ClicksAskForReuploadOrCancelWithThePath)
{
    FileItemInfo info = record("photo.png", FileItemInfo::Failed);
    // A non-zero progress on the failed record, so the reset to 0 after the click can be seen.
    info.progress = 63;
    FileItem item(info);
    // The widget is sized and shown so that mouseClick lands on a laid-out, visible button.
    item.resize(88, 110);
    item.show();
    QSignalSpy reupload(&item, &FileItem::sigReupload);
    QSignalSpy cancel(&item, &FileItem::sigCancelUpload);

    // The failure button emits sigReupload with the record's local path and resets progress from
    // 63 to 0.
    QTest::mouseClick(item.failureButton(), Qt::LeftButton);
    ASSERT_EQ(reupload.count(), 1);
    EXPECT_EQ(reupload.at(0).at(0).toString(), QStringLiteral("/home/u/photo.png"));
    EXPECT_EQ(item.progress(), 0) << "a reupload starts from nothing";

    // Turning the same tile to Uploading brings back the status button. Clicking it emits
    // sigCancelUpload with the same path.
    item.setState(FileItemInfo::Uploading);
    QTest::mouseClick(item.statusButton(), Qt::LeftButton);
    ASSERT_EQ(cancel.count(), 1);
    EXPECT_EQ(cancel.at(0).at(0).toString(), QStringLiteral("/home/u/photo.png"));
}

TEST(FileItemTest, APressOnTheTileTogglesOnlyAShownCheckBox)
{
    FileItem item(record("notes.txt"));
    item.resize(88, 110);
    item.show();
    // The same point is pressed every time, so only checkability and the mouse button differ
    // between the clicks.
    const QPoint middle(44, 95);
    // While the tile is not checkable, a left press leaves it unchecked.
    QTest::mouseClick(&item, Qt::LeftButton, {}, middle);
    EXPECT_FALSE(item.isChecked());

    item.setCheckable(true);
    QTest::mouseClick(&item, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(item.isChecked());
    // A right press does not toggle, so the box stays checked until the next left press.
    QTest::mouseClick(&item, Qt::RightButton, {}, middle);
    EXPECT_TRUE(item.isChecked());
    QTest::mouseClick(&item, Qt::LeftButton, {}, middle);
    EXPECT_FALSE(item.isChecked());

    item.setChecked(true);
    item.setCheckable(false);
    EXPECT_FALSE(item.isChecked()) << "hiding the box unchecks it";
    item.setChecked(true);
    EXPECT_FALSE(item.isChecked()) << "a hidden box is not checked by code";
}

TEST(FileItemTest, IconBytesReplaceThePictureOnlyWhenTheyDecode)
{
    FileItem item(record("photo.png"));
    // The current pixmap is kept so it can be compared after bytes that fail to decode.
    const QPixmap before = item.iconLabel()->pixmap(Qt::ReturnByValue);
    {
        // The capture lives only in this block, so it sees just the log line of the failed decode.
        LogCapture log;
        item.setIcon(QByteArray("not an image"));
        EXPECT_TRUE(log.contains("load image failed!"));
    }
    // QPixmap has no equality operator, so the pictures are compared as QImage.
    EXPECT_EQ(item.iconLabel()->pixmap(Qt::ReturnByValue).toImage(), before.toImage());

    // A 136x68 picture is expected as 68x34, half in each direction. The list test's 10x10 picture
    // becomes 68x68, so pictures are scaled up as well as down to fit 68.
    item.setIcon(pngBytes(136, 68));
    const QSize shown = item.iconLabel()->pixmap(Qt::ReturnByValue).size();
    EXPECT_EQ(shown, QSize(68, 34)) << "scaled into the icon keeping its aspect";
}

// ---- the list ----------------------------------------------------------------

TEST(FileListTest, ARebuildKeepsRunningUploadsAndDropsFailedOnes)
{
    FileList list;
    EXPECT_FALSE(list.hintLabel()->isHidden()) << "an empty list explains the add tile";
    EXPECT_TRUE(list.items().empty());

    // Finished records from the listing become tiles in the given order, and the hint hides once
    // any tile exists.
    list.setFiles({ record("a.apk"), record("b.txt") });
    EXPECT_EQ(tileNames(list), (std::vector<std::string> { "a.apk", "b.txt" }));
    EXPECT_TRUE(list.hintLabel()->isHidden());

    FileItemInfo running = record("c.mp4", FileItemInfo::Uploading);
    running.progress = 30;
    // c.mp4 will be the running upload, moved to Transferring at 64 percent. d.png is turned
    // Failed, so only c counts as uploading.
    list.addItem(running);
    list.addItem(record("d.png", FileItemInfo::Uploading));
    list.updateItem("d.png", FileItemInfo::Failed, FileItem::Reading);
    list.updateItem("c.mp4", FileItemInfo::Uploading, FileItem::Transferring);
    list.setProgress("c.mp4", 64);
    EXPECT_EQ(list.uploadingCount(), 1);

    // The new listing drops a.apk, which is no longer listed, and the failed d.png. It keeps the
    // running c.mp4, placed after the listed files.
    list.setFiles({ record("b.txt") });
    // Processes the deferred deletions of the dropped tiles before the list is inspected.
    ViewTest::flushDeletes();
    EXPECT_EQ(tileNames(list), (std::vector<std::string> { "b.txt", "c.mp4" }));
    FileItem* kept = list.items()[1];
    EXPECT_EQ(kept->state(), FileItemInfo::Uploading);
    // The kept upload is a new tile: its phase restarts at Reading, while progress 64, state and
    // local path carry over.
    EXPECT_EQ(kept->phase(), FileItem::Reading) << "a recreated tile starts reading";
    EXPECT_EQ(kept->progress(), 64);
    EXPECT_EQ(kept->info().path, "/home/u/c.mp4");
    EXPECT_EQ(list.uploadingCount(), 1);

    // An empty listing shows the hint even beside a running upload.
    list.setFiles({});
    EXPECT_EQ(tileNames(list), (std::vector<std::string> { "c.mp4" }));
    EXPECT_FALSE(list.hintLabel()->isHidden());
    // Adding an uploading tile hides the hint again even though the listing is still empty.
    list.addItem(record("e.txt", FileItemInfo::Uploading));
    EXPECT_TRUE(list.hintLabel()->isHidden());
}

TEST(FileListTest, UpdatesByNameReachOnlyTheUnfinishedTilesOfThatName)
{
    FileList list;
    list.setFiles({ record("same.apk"), record("other.apk") });
    // same.apk now has a finished and an uploading tile. same.apk.bak only shares a prefix and
    // must not match.
    list.addItem(record("same.apk", FileItemInfo::Uploading));
    list.addItem(record("same.apk.bak", FileItemInfo::Uploading));
    // Indices follow insertion: the two listed tiles come first, then the two uploads in the order
    // they were added.
    FileItem* finished = list.items()[0];
    FileItem* uploading = list.items()[2];
    EXPECT_TRUE(list.hasUnfinished("same.apk"));
    EXPECT_FALSE(list.hasUnfinished("other.apk"));
    EXPECT_FALSE(list.hasUnfinished("SAME.apk")) << "names compare byte for byte";

    // Only the unfinished same.apk tile moves to Syncing. The finished tile keeps its state, and
    // the .bak tile stays in Reading.
    list.updateItem("same.apk", FileItemInfo::Uploading, FileItem::Syncing);
    EXPECT_EQ(uploading->statusButton()->text(), itemText("Syncing"));
    EXPECT_EQ(finished->state(), FileItemInfo::Finished);
    EXPECT_EQ(list.items()[3]->phase(), FileItem::Reading);

    // Progress, icons and records reach every tile of the name.
    list.setProgress("same.apk", 12);
    EXPECT_EQ(finished->progress(), 12);
    EXPECT_EQ(uploading->progress(), 12);
    // A record carrying only a package name is enough to see which tooltips it reaches.
    CommonDataType::UploadFileInfo info;
    info.file_name = "same.apk";
    info.package_name = "com.same";
    list.updateInfo("same.apk", info);
    EXPECT_TRUE(finished->toolTipText().contains("com.same"));
    EXPECT_TRUE(uploading->toolTipText().contains("com.same"));
    EXPECT_FALSE(list.items()[3]->toolTipText().contains("com.same"));
    // A 10x10 picture is scaled up to the 68x68 icon size on both tiles of the name.
    list.setIcon("same.apk", pngBytes(10, 10));
    EXPECT_EQ(finished->iconLabel()->pixmap(Qt::ReturnByValue).size(), QSize(68, 68));
    EXPECT_EQ(uploading->iconLabel()->pixmap(Qt::ReturnByValue).size(), QSize(68, 68));

    // Finishing the upload leaves no unfinished same.apk. The one still counted as uploading is
    // same.apk.bak.
    list.updateItem("same.apk", FileItemInfo::Finished, FileItem::Reading);
    EXPECT_FALSE(list.hasUnfinished("same.apk"));
    EXPECT_EQ(list.uploadingCount(), 1);
}

TEST(FileListTest, RemovingDropsTheUploadingTilesAndBringsBackTheHint)
{
    FileList list;
    list.setFiles({ record("keep.txt") });
    list.addItem(record("keep.txt", FileItemInfo::Uploading));
    list.addItem(record("fail.txt", FileItemInfo::Uploading));
    list.updateItem("fail.txt", FileItemInfo::Failed, FileItem::Reading);

    // Removing by name takes away the uploading keep.txt tile and leaves the finished tile of that
    // name.
    list.removeItem("keep.txt");
    list.removeItem("fail.txt"); // a failed tile is not removed this way
    ViewTest::flushDeletes();
    // Both remaining tiles are finished or failed, so nothing counts as uploading, and the hint
    // stays hidden because tiles remain.
    EXPECT_EQ(tileNames(list), (std::vector<std::string> { "keep.txt", "fail.txt" }));
    EXPECT_EQ(list.uploadingCount(), 0);
    EXPECT_TRUE(list.hintLabel()->isHidden());

    // A list holding only the upload shows the hint again once that tile is removed.
    FileList fresh;
    fresh.addItem(record("only.txt", FileItemInfo::Uploading));
    EXPECT_TRUE(fresh.hintLabel()->isHidden());
    fresh.removeItem("only.txt");
    EXPECT_TRUE(fresh.items().empty());
    EXPECT_FALSE(fresh.hintLabel()->isHidden());
}

TEST(FileListTest, TheModeDecidesWhichTilesCanBeChosen)
{
    FileList list;
    list.setFiles({ record("a.apk"), record("b.txt"), record("c.apk"), record("d.png") });
    // e.apk stays uploading and f.txt becomes failed, giving the six tiles a to f that each row of
    // the table describes.
    list.addItem(record("e.apk", FileItemInfo::Uploading));
    list.addItem(record("f.txt", FileItemInfo::Uploading));
    list.updateItem("f.txt", FileItemInfo::Failed, FileItem::Reading);

    struct Case {
        int mode;
        std::string checkable; // one letter per tile a..f: c checkable, - not
        std::string grey;      // g grey, - not
    };
    // Install makes finished APKs checkable and greys the other finished files. Push is the
    // reverse. Delete makes every finished or failed tile checkable but never the running upload.
    // List clears both flags.
    const std::vector<Case> cases {
        { FileList::Install, "c-c---", "-g-g--" },
        { FileList::List, "------", "------" },
        { FileList::Push, "-c-c--", "g-g---" },
        { FileList::Delete, "cccc-c", "g-g---" }, // the cover stays as it was
        { FileList::List, "------", "------" },
        { FileList::Delete, "cccc-c", "------" },
    };
    // Each row's mode is applied to the same tiles in turn, so a row also shows what the previous
    // mode leaves behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        list.setMode(c.mode);
        std::string checkable;
        std::string grey;
        // One letter per tile in tile order, so the strings line up with the table's columns.
        for (FileItem* item : list.items()) {
            checkable += item->isCheckable() ? 'c' : '-';
            grey += item->isGrey() ? 'g' : '-';
        }
        EXPECT_EQ(checkable, c.checkable);
        EXPECT_EQ(grey, c.grey);
    }

    // Chosen names come in tile order; going back to the list unchecks all.
    list.items()[3]->setChecked(true);
    list.items()[0]->setChecked(true);
    list.items()[5]->setChecked(true);
    EXPECT_EQ(list.selectedNames(), (std::vector<std::string> { "a.apk", "d.png", "f.txt" }));
    list.setMode(FileList::List);
    EXPECT_TRUE(list.selectedNames().empty());
}

TEST(FileListTest, FinishedUploadsFollowTheModeAndApksAreChosenForInstall)
{
    FileList list;
    list.setFiles({ record("old.apk") });
    list.addItem(record("new.apk", FileItemInfo::Uploading));
    list.addItem(record("new.txt", FileItemInfo::Uploading));

    // selectApk acts in install mode only.
    list.selectApk("old.apk");
    EXPECT_FALSE(list.items()[0]->isChecked());

    // In Install mode the same call checks old.apk.
    list.setMode(FileList::Install);
    list.selectApk("old.apk");
    EXPECT_TRUE(list.items()[0]->isChecked());
    // Finishing in Install mode checks the new APK, shown by selectedNames, and greys the new text
    // file at index 2.
    list.updateItem("new.apk", FileItemInfo::Finished, FileItem::Reading);
    list.updateItem("new.txt", FileItemInfo::Finished, FileItem::Reading);
    EXPECT_EQ(list.selectedNames(), (std::vector<std::string> { "old.apk", "new.apk" }));
    EXPECT_TRUE(list.items()[2]->isGrey());

    // Deleting chooses by state as uploads end or fail.
    list.setMode(FileList::Delete);
    // gone.txt is the fourth tile, index 3. While it uploads, even in Syncing, Delete mode does
    // not make it checkable.
    list.addItem(record("gone.txt", FileItemInfo::Uploading));
    list.updateItem("gone.txt", FileItemInfo::Uploading, FileItem::Syncing);
    EXPECT_FALSE(list.items()[3]->isCheckable());
    // Failing makes it checkable in Delete mode but does not check it.
    list.updateItem("gone.txt", FileItemInfo::Failed, FileItem::Reading);
    EXPECT_TRUE(list.items()[3]->isCheckable());
    EXPECT_FALSE(list.items()[3]->isChecked());

    // Listing and pushing leave a finishing tile as it was; the next mode
    // change decides.
    for (const FileList::Mode mode : { FileList::List, FileList::Push }) {
        SCOPED_TRACE(mode);
        // Passing through List first clears the flags left by the previous mode before the mode
        // under test is set.
        list.setMode(FileList::List);
        list.setMode(mode);
        list.addItem(record("late.txt", FileItemInfo::Uploading));
        FileItem* late = list.items().back();
        // Grey is set by hand, so the test can see that finishing leaves it untouched.
        late->setGrey(true);
        list.updateItem("late.txt", FileItemInfo::Finished, FileItem::Reading);
        EXPECT_EQ(late->state(), FileItemInfo::Finished);
        EXPECT_FALSE(late->isCheckable());
        EXPECT_TRUE(late->isGrey());
    }
    // A fresh switch into Push re-evaluates the last tile, a finished text file, which becomes
    // checkable and no longer grey.
    list.setMode(FileList::List);
    list.setMode(FileList::Push);
    EXPECT_TRUE(list.items().back()->isCheckable());
    EXPECT_FALSE(list.items().back()->isGrey());
}

TEST(FileListTest, TileSignalsReachTheList)
{
    FileList list;
    list.setFiles({});
    list.addItem(record("x.txt", FileItemInfo::Uploading));
    list.addItem(record("y.txt", FileItemInfo::Uploading));
    list.updateItem("y.txt", FileItemInfo::Failed, FileItem::Reading);
    // Sized and shown so the clicks reach visible buttons inside the list.
    list.resize(684, 300);
    list.show();
    QSignalSpy add(&list, &FileList::sigNewApk);
    QSignalSpy reupload(&list, &FileList::sigReupload);
    QSignalSpy cancel(&list, &FileList::sigCancelUpload);

    // The add tile's button emits sigNewApk. The tile signals below are re-emitted by the list
    // with the tile's path.
    QTest::mouseClick(list.addTile()->button(), Qt::LeftButton);
    QTest::mouseClick(list.items()[0]->statusButton(), Qt::LeftButton);
    QTest::mouseClick(list.items()[1]->failureButton(), Qt::LeftButton);
    EXPECT_EQ(add.count(), 1);
    ASSERT_EQ(cancel.count(), 1);
    EXPECT_EQ(cancel.at(0).at(0).toString(), QStringLiteral("/home/u/x.txt"));
    ASSERT_EQ(reupload.count(), 1);
    EXPECT_EQ(reupload.at(0).at(0).toString(), QStringLiteral("/home/u/y.txt"));
}
