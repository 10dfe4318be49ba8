// Uploading a local file as the README walks it: tick devices on the device
// page, open the upload window from the bar's batch menu, pick the file in
// the file dialog (which starts on the desktop) by typing its path, watch its
// tile finish, push it to the
// ticked devices (each gets a row with its outcome), and upload the same
// content again under another name: the window says it needs no upload.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

const QStringList kDevices { "Game-01", "Game-02", "Idle-01" };

QByteArray contentOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The files the stand-in's file platform keeps, by content.
QList<QByteArray> uploadsHeld(const QString& standinDir)
{
    QList<QByteArray> held;
    QDirIterator it(standinDir + "/uploads", QDir::Files);
    while (it.hasNext())
        held.append(contentOf(it.next()));
    return held;
}

// The tile of that file in the upload window.
std::optional<Seen> fileTile(const Screen& s, const QString& name)
{
    return s.holding("FileItem", name, "UploadWindow");
}

// The visible overlay button of that name on the tile ("uploading" while it
// reads or sends, "reupload" once it failed).
std::optional<Seen> overlay(const Screen& s, const Seen& tile, const QString& name)
{
    for (const Seen& b : s.all("QAbstractButton", name, "UploadWindow")) {
        if (tile.rect.contains(b.rect) && b.window == tile.window)
            return b;
    }
    return std::nullopt;
}

// The push window's rows: device text -> status text.
QMap<QString, QString> pushRows(const Screen& s)
{
    QMap<QString, QString> rows;
    for (const Seen& row : s.all("FileProgressItem", {}, "PushFilesProgressWindow")) {
        QString device, status;
        for (const Seen& label : s.all("QLabel", {}, "PushFilesProgressWindow")) {
            if (!row.rect.contains(label.rect) || label.window != row.window)
                continue;
            if (label.name == "devicelbl")
                device = label.text;
            else if (label.name.isEmpty())
                status = label.text;
        }
        rows.insert(device, status);
    }
    return rows;
}

}

TEST_F(Journey, UploadALocalFileAndPushIt)
{
    // A local file of its own content, and a copy of it under another name.
    const QString folder = TestEnv::root() + "/upload-journey";
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray bytes = "notes taken on the way\n";
    for (int i = 0; i < 4096; ++i)
        bytes.append(static_cast<char>('a' + QRandomGenerator::global()->bounded(26)));
    // Names of this run's own: the stand-in's disk keeps what earlier runs sent.
    const QString tag = QString::number(QRandomGenerator::global()->bounded(0x1000000), 16);
    const QString fileName = "notes-" + tag + ".txt";
    const QString file = folder + "/" + fileName;
    const QString copy = folder + "/copy-" + tag + ".txt";
    ASSERT_TRUE(writeFile(file, bytes) && writeFile(copy, bytes));

    startClient();
    // The user's desktop, where the file dialog starts.
    const QString desktopFolder = client().profile() + "/home/Desktop";
    ASSERT_TRUE(QDir().mkpath(desktopFolder));
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000021")));

    // Tick the devices on their tiles.
    for (const QString& name : kDevices) {
        auto box = waitSettled(name + "'s tick box", [&](const Screen& s) -> std::optional<Seen> {
            auto tile = s.holding("DeviceThumbnailItemView", name, "MainWindow");
            return tile ? s.inside(*tile, "QCheckBox") : std::nullopt;
        });
        ASSERT_TRUE(box);
        if (box->checked != 1)
            clickOn(*box);
        ASSERT_TRUE(waitScreen(name + " ticked", [&](const Screen& s) {
            auto tile = s.holding("DeviceThumbnailItemView", name, "MainWindow");
            auto b = tile ? s.inside(*tile, "QCheckBox") : std::nullopt;
            return b && b->checked == 1;
        }));
    }
    step("devices ticked");

    auto batch = waitSeen("the batch menu button",
                          [](const Screen& s) { return s.find("QAbstractButton", "batchmgn", "MainWindow"); });
    ASSERT_TRUE(batch);
    clickOn(*batch);
    auto entry = waitSeen("the upload entry", [](const Screen& s) { return s.withText("QAction", QStringLiteral("批量上传文件")); });
    ASSERT_TRUE(entry);
    step("batch menu");
    clickOn(*entry);

    auto addFile = [&](const QString& path) {
        auto add = waitSettled("the upload window's + tile", [](const Screen& s) -> std::optional<Seen> {
            auto tile = s.find("NewFileItem", {}, "UploadWindow");
            return tile ? s.inside(*tile, "QPushButton") : std::nullopt;
        });
        ASSERT_TRUE(add);
        clickOn(*add);
        auto name = waitSettled("the file dialog's name field",
                                [](const Screen& s) { return s.find("QLineEdit", "fileNameEdit", "QFileDialog"); });
        ASSERT_TRUE(name);
        auto lookIn = m_last.find("QComboBox", "lookInCombo", "QFileDialog");
        ASSERT_TRUE(lookIn);
        EXPECT_EQ(QDir::cleanPath(lookIn->text).toStdString(), QDir::cleanPath(desktopFolder).toStdString())
            << "the dialog did not start on the desktop";
        typeInto(*name, path);
        ASSERT_TRUE(waitScreen("the path typed", [&](const Screen& s) {
            auto e = s.find("QLineEdit", "fileNameEdit", "QFileDialog");
            return e && e->text == path;
        }));
        step("file chosen");
        ASSERT_TRUE(returnUntilFileDialogCloses()) << "the file dialog stayed open";
    };

    // The first upload: the tile shows, finishes, and the platform holds the bytes.
    const int heldBefore = uploadsHeld(standin().dataDir).size();
    ASSERT_NO_FATAL_FAILURE(addFile(file));
    auto tile = waitSeen(fileName + "'s tile, finished", [&](const Screen& s) -> std::optional<Seen> {
        auto t = fileTile(s, fileName);
        if (t && overlay(s, *t, "reupload"))
            return t; // failed: seen, and told below
        return t && !overlay(s, *t, "uploading") ? t : std::nullopt;
    }, 60000);
    ASSERT_TRUE(tile);
    step("uploaded");
    picture("upload-window", *tile);
    ASSERT_FALSE(overlay(m_last, *tile, "reupload")) << "the upload failed";
    EXPECT_TRUE(TestEnv::waitFor([&] { return uploadsHeld(standin().dataDir).contains(bytes); }, 20000))
        << "the stand-in's file platform does not hold the file's bytes";

    // Push it: the push mode, the file's tick box, 推送.
    auto push = waitSeen("the push-files button",
                         [](const Screen& s) { return s.find("QAbstractButton", "push", "UploadWindow"); });
    ASSERT_TRUE(push);
    clickOn(*push);
    auto fileBox = waitSeen(fileName + "'s tick box", [&](const Screen& s) -> std::optional<Seen> {
        auto t = fileTile(s, fileName);
        return t ? s.inside(*t, "QCheckBox") : std::nullopt;
    });
    ASSERT_TRUE(fileBox);
    if (fileBox->checked != 1)
        clickOn(*fileBox);
    auto send = waitSeen("the push button, the file ticked", [&](const Screen& s) -> std::optional<Seen> {
        auto t = fileTile(s, fileName);
        auto box = t ? s.inside(*t, "QCheckBox") : std::nullopt;
        auto b = s.find("QAbstractButton", "install", "UploadWindow");
        return box && box->checked == 1 && b && b->text == QStringLiteral("推送") ? b : std::nullopt;
    });
    ASSERT_TRUE(send);
    step("file ticked for the push");
    clickOn(*send);

    // Every ticked device has its row, each with a final outcome.
    QMap<QString, QString> rows;
    const bool ended = waitScreen("a final outcome for every ticked device", [&](const Screen& s) {
        rows = pushRows(s);
        for (const QString& name : kDevices) {
            const QString status = rows.value(QStringLiteral("设备") + name);
            if (status != QStringLiteral("推送成功") && status != QStringLiteral("推送失败"))
                return false;
        }
        return true;
    }, 60000);
    step("pushed");
    QStringList seen;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        seen.append(it.key() + ": " + it.value());
    ASSERT_TRUE(ended) << seen.join(", ").toStdString();
    EXPECT_EQ(rows.size(), kDevices.size()) << seen.join(", ").toStdString();
    for (const QString& name : kDevices)
        EXPECT_EQ(rows.value(QStringLiteral("设备") + name), QStringLiteral("推送成功")) << name.toStdString();
    auto ok = waitSeen("the push window's OK button",
                       [](const Screen& s) { return s.find("QAbstractButton", "btn", "PushFilesProgressWindow"); });
    ASSERT_TRUE(ok);
    clickOn(*ok);
    ASSERT_TRUE(waitScreen("the push window closed",
                           [](const Screen& s) { return !s.topLevel("PushFilesProgressWindow"); }));

    // Back to the list, then the same content again: nothing is sent, and
    // its tile ends with the list reloaded from the disk, which holds that
    // content under the first name only.
    if (auto back = waitSeen("the upload window's left button",
                             [](const Screen& s) { return s.find("QAbstractButton", "delete", "UploadWindow"); })) {
        if (back->text == QStringLiteral("返回"))
            clickOn(*back);
    }
    const int heldAfterFirst = uploadsHeld(standin().dataDir).size();
    EXPECT_EQ(heldAfterFirst, heldBefore + 1);
    ASSERT_NO_FATAL_FAILURE(addFile(copy));
    const QString copyName = "copy-" + tag + ".txt";
    const bool copyEnded = waitScreen(copyName + "'s tile ended and the list reloaded", [&](const Screen& s) {
        if (fileTile(s, copyName) || !fileTile(s, fileName))
            return false;
        for (const Seen& t : s.all("FileItem", {}, "UploadWindow")) {
            if (overlay(s, t, "uploading"))
                return false;
        }
        return true;
    }, 20000);
    step("no upload needed");
    EXPECT_TRUE(copyEnded) << "the copy's tile stayed";
    EXPECT_EQ(uploadsHeld(standin().dataDir).size(), heldAfterFirst) << "the same content was sent again";
}
