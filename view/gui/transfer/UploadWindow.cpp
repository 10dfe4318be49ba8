/*
 * Tiles and controls of the cloud-disk upload window. FileItem shows one file, with overlays for a
 * running or a failed upload. FileList holds the add tile and the FileItems in a scrolling flow
 * grid, and it applies a mode that decides which tiles can be checked. UploadWindow acts as
 * UploadViewModel's Delegate and forwards the model's calls by file name to FileList, which acts
 * on the tiles of that name. Tile clicks return as signals through FileList to the window, which
 * confirms and then calls the view model.
 */
#include "UploadWindow.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTime>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "ElidedText.h"
#include "FlowLayout.h"
#include "HoveredButton.h"
#include "Log.h"
#include "FileDialogs.h"
#include "ViewHelpers.h"
#include "utils.h"

namespace {

// Pixel geometry: a 68-pixel icon inside 10-pixel margins gives 10 + 68 + 10 = 88, the tile width,
// and the 20-pixel check box placed at x = 88 - 20 = 68 sits flush with the right edge.
constexpr int kTileWidth = 88;
constexpr int kIconSide = 68;
constexpr int kTileMargin = 10;
constexpr int kCheckSide = 20;
constexpr const char* kApkMimeType = "application/vnd.android.package-archive";

// Gives the placeholder picture for a kind: images and videos share one picture, and Other or any
// unknown value gets the generic file picture.
QString kindPicture(int kind)
{
    switch (kind) {
    case FileItem::Apk:
        return QStringLiteral(":/img/apk.png");
    case FileItem::Image:
    case FileItem::Video:
        return QStringLiteral(":/img/image.png");
    case FileItem::Text:
        return QStringLiteral(":/img/txt.png");
    default:
        return QStringLiteral(":/img/file.png");
    }
}

// An overlay over the tile's icon, hidden until its state comes.
HoveredButton* newOverlayButton(QWidget* tile, const char* objectName, const QString& text)
{
    auto* button = new HoveredButton(tile);
    button->setObjectName(QLatin1String(objectName));
    // The overlay has the same size and position as the icon label, so it covers exactly the icon
    // and not the name.
    button->setFixedSize(kIconSide, kIconSide);
    button->move(kTileMargin, kTileMargin);
    button->setText(text);
    button->hide();
    return button;
}

}

// ---------------------------------------------------------------- FileItem

FileItem::FileItem(FileItemInfo info, QWidget* parent)
    : QFrame(parent)
    , m_info(std::move(info))
{
    setFixedWidth(kTileWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kTileMargin, kTileMargin, kTileMargin, kTileMargin);
    layout->setSpacing(7);

    const QString name = QString::fromStdString(m_info.name);
    // The kind is settled first, because both the placeholder picture and updateToolTip switch on
    // it.
    m_kind = resolveKind(m_info.info.mime_type, name);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setFixedSize(kIconSide, kIconSide);
    // IgnoreAspectRatio stretches the placeholder to fill 68 x 68, while setIcon keeps the
    // proportions of a decoded picture.
    m_icon->setPixmap(QPixmap(kindPicture(m_kind))
                          .scaled(m_icon->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(m_icon);

    m_name = new ElidedLineLabel(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(name);
    m_name->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(name.toHtmlEscaped()));
    m_name->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_name);

    // Later children lie above earlier ones: the grey cover tops the buttons.
    m_failure = newOverlayButton(this, "reupload", tr("Upload Failed"));
    m_status = newOverlayButton(this, "uploading", tr("Reading"));
    m_grey = new QLabel(this);
    m_grey->setObjectName(QStringLiteral("grey"));
    m_grey->setFixedSize(kIconSide, kIconSide);
    m_grey->move(kTileMargin, kTileMargin);
    m_grey->hide();

    m_check = new QCheckBox(this);
    m_check->setFixedSize(kCheckSide, kCheckSide);
    m_check->move(kTileWidth - kCheckSide, 0);
    m_check->hide();

    connect(m_failure, &HoveredButton::sigHovered, this, [this](bool hovered) {
        onHovered(hovered);
        m_failure->setText(hovered ? tr("Reupload") : tr("Upload Failed"));
    });
    // While hovered, the button reads Cancel Upload, and m_hovered stops setProgress from
    // overwriting that text; leaving restores the phase text.
    connect(m_status, &HoveredButton::sigHovered, this, [this](bool hovered) {
        onHovered(hovered);
        m_status->setText(hovered ? tr("Cancel Upload") : phaseText());
    });
    connect(m_failure, &QPushButton::clicked, this, [this] {
        // Clears the failed run's percent before asking again; the signal carries the record's
        // path, not the name.
        setProgress(0);
        emit sigReupload(QString::fromStdString(m_info.path));
    });
    connect(m_status, &QPushButton::clicked, this,
            [this] { emit sigCancelUpload(QString::fromStdString(m_info.path)); });

    updateToolTip();
    // setState skips a state equal to m_state, whose default Finished matches the hidden overlays,
    // so a Failed or Uploading record shows its overlay here.
    const int state = m_info.state;
    m_info.state = FileItemInfo::Finished; // the tile starts finished; setState shows the record's
    setState(state);
    // The record's percent is stored now but reaches the text only once the tile is Transferring,
    // because the phase starts at Reading.
    setProgress(m_info.progress);
}

int FileItem::resolveKind(const std::string& mimeType, const QString& fileName)
{
    QString mime = QString::fromStdString(mimeType);
    // Only an empty record type is guessed from the name; if there is no guess either, the type
    // stays empty and only the suffix test below can match.
    if (mime.isEmpty()) {
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(fileName);
        if (!types.isEmpty())
            mime = types.first().name();
    }
    if (mime.startsWith(QLatin1String("image")))
        return Image;
    if (mime.startsWith(QLatin1String("text")))
        return Text;
    if (mime == QLatin1String(kApkMimeType))
        return Apk;
    if (mime.startsWith(QLatin1String("video")))
        return Video;
    // This is the last resort after the type tests: for game.v2.apk the complete suffix is v2.apk,
    // which contains apk, so the file counts as Apk.
    if (QFileInfo(fileName).completeSuffix().contains(QLatin1String("apk")))
        return Apk;
    return Other;
}

void FileItem::updateToolTip()
{
    const CommonDataType::UploadFileInfo& r = m_info.info;
    const QString fileName = QString::fromStdString(r.file_name);
    const QString size = Util::sizeText(r.size);
    // There is one tooltip layout per kind: APKs list the app's facts, videos add the duration,
    // and every other kind shows only name and size.
    switch (m_kind) {
    case Apk:
        m_toolTip = tr("FileName:%1\nApplicationName:%2\nApplicationSize:%3\nPackageName:%4\nVersionName:%5")
                        .arg(fileName, QString::fromStdString(r.app_name), size,
                             QString::fromStdString(r.package_name), QString::fromStdString(r.version_name));
        break;
    case Video: {
        // The duration is shown as a time of day: past a day it wraps.
        const QTime duration = QTime(0, 0).addMSecs(static_cast<int32_t>(r.video_duration));
        // For example, 3725000 ms reads 01:02:05.
        m_toolTip = tr("FileName:%1\nFileSize:%2\nVideoDuration:%3")
                        .arg(fileName, size, duration.toString(QStringLiteral("HH:mm:ss")));
        break;
    }
    default:
        m_toolTip = tr("FileName:%1\nFileSize:%2").arg(fileName, size);
        break;
    }
    // Names and app facts come from outside: never read as rich text.
    m_icon->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(m_toolTip.toHtmlEscaped()));
}

QString FileItem::phaseText() const
{
    // Only Transferring shows a percent; for example, progress 42 gives Uploading and 42% on two
    // lines, while Reading and any unknown phase read Reading.
    switch (m_phase) {
    case Transferring:
        return tr("Uploading\n%1%").arg(m_progress);
    case Syncing:
        return tr("Syncing");
    default:
        return tr("Reading");
    }
}

void FileItem::onHovered(bool hovered)
{
    m_hovered = hovered;
}

void FileItem::setState(int state)
{
    // A repeated state returns before anything is stored or shown, which the constructor relies
    // on.
    if (state == m_state)
        return;
    m_state = state;
    m_info.state = state;
    switch (state) {
    case FileItemInfo::Finished:
        m_failure->hide();
        m_status->hide();
        break;
    case FileItemInfo::Failed:
        m_failure->show();
        m_status->hide();
        break;
    case FileItemInfo::Uploading:
        m_failure->hide();
        m_status->show();
        break;
    default:
        break;
    }
}

void FileItem::setPhase(int phase)
{
    // A tile that is not Uploading does not even store the phase, so FileList::updateItem must set
    // the state first.
    if (m_state != FileItemInfo::Uploading)
        return;
    if (phase == m_phase)
        return;
    m_phase = phase;
    if (phase >= Reading && phase <= Syncing)
        m_status->setText(phaseText());
}

void FileItem::setProgress(int percent)
{
    m_progress = percent;
    m_info.progress = percent;
    // The text follows the percent only on an uploading, Transferring tile that is not hovered;
    // otherwise the value just waits in m_progress.
    if (!m_hovered && m_state == FileItemInfo::Uploading && m_phase == Transferring)
        m_status->setText(phaseText());
}

void FileItem::setIcon(const QByteArray& bytes)
{
    QImage image;
    if (!image.loadFromData(bytes)) {
        LOG_ERROR("load image failed!");
        return;
    }
    // KeepAspectRatio fits the picture inside 68 x 68, so a 136 x 68 image becomes 68 x 34.
    m_icon->setPixmap(QPixmap::fromImage(
        image.scaled(m_icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void FileItem::updateInfo(CommonDataType::UploadFileInfo info)
{
    if (info.version_name.empty())
        info.version_name = m_info.info.version_name;
    // The record is replaced whole; the kind, the placeholder and the name are not derived again,
    // only the tooltip is rebuilt.
    m_info.info = std::move(info);
    updateToolTip();
}

void FileItem::setCheckable(bool checkable)
{
    m_check->setVisible(checkable);
    // Hiding the box also unchecks it, so selectedNames, which reads only the check state, skips
    // tiles that the mode made uncheckable.
    if (!checkable)
        m_check->setChecked(false);
}

void FileItem::setChecked(bool checked)
{
    if (isCheckable())
        m_check->setChecked(checked);
}

void FileItem::setGrey(bool grey)
{
    m_grey->setVisible(grey);
}

bool FileItem::isCheckable() const
{
    // isHidden is used rather than isVisible because it reflects only setCheckable's own show or
    // hide, even while the window itself is not shown.
    return !m_check->isHidden();
}

bool FileItem::isChecked() const
{
    return m_check->isChecked();
}

bool FileItem::isGrey() const
{
    return !m_grey->isHidden();
}

void FileItem::mousePressEvent(QMouseEvent* event)
{
    // A left click that reaches the frame itself toggles the box of a checkable tile, and the
    // event still goes on to QFrame.
    if (event->button() == Qt::LeftButton && isCheckable())
        m_check->toggle();
    QFrame::mousePressEvent(event);
}

// ---------------------------------------------------------------- NewFileItem

NewFileItem::NewFileItem(QWidget* parent)
    : QFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kTileMargin, kTileMargin, kTileMargin, kTileMargin);
    layout->setSpacing(7);

    m_button = new QPushButton(this);
    m_button->setFixedSize(kIconSide, kIconSide);
    m_button->setToolTip(tr("Add new File"));
    m_button->setIcon(QIcon(QStringLiteral(":/img/upload_file.png")));
    m_button->setIconSize(m_button->size());
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QPushButton::clicked, this, &NewFileItem::sigClicked);
    layout->addWidget(m_button);

    auto* label = new QLabel(tr("Add new File"), this);
    label->setObjectName(QStringLiteral("lbl"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

// ---------------------------------------------------------------- FileList

FileList::FileList(QWidget* parent)
    : QFrame(parent)
{
    QGridLayout* grid = newGridLayout();
    setLayout(grid);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("viewscroller"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->addWidget(m_scroll, 0, 0);
    // The first build makes the add tile and shows the hint before any file list arrives.
    setFiles({});
}

std::vector<FileItemInfo> FileList::clearItems()
{
    std::vector<FileItemInfo> uploading;
    for (FileItem* item : m_items) {
        // The records of running uploads are copied out, with their state and last percent, before
        // their tiles go.
        if (item->state() == FileItemInfo::Uploading)
            uploading.push_back(item->info());
    }
    // The pointers are cleared first, because every tile is deleted together with the content
    // below.
    m_items.clear();
    if (m_content) {
        // Taking the widget hands it back to us; it goes with its tiles.
        delete m_scroll->takeWidget();
        m_content = nullptr;
    }
    return uploading;
}

void FileList::setFiles(const std::vector<FileItemInfo>& files)
{
    // This must come first: it returns the running uploads and deletes the old content before the
    // new content is built.
    const std::vector<FileItemInfo> uploading = clearItems();

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("content"));
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* grid = new QWidget(m_content);
    m_flow = new FlowLayout(24, 16, 0);
    grid->setLayout(m_flow);
    layout->addWidget(grid);

    // The add tile is always the first item in the flow.
    m_addTile = new NewFileItem(grid);
    connect(m_addTile, &NewFileItem::sigClicked, this, &FileList::sigNewApk);
    m_flow->addWidget(m_addTile);
    for (const FileItemInfo& info : files)
        appendTile(info);
    // Carried-over uploads follow as new tiles; the constructor reads no phase from a record, so
    // each tile starts at Reading until its next update.
    for (const FileItemInfo& info : uploading)
        appendTile(info);

    m_hint = new QLabel(tr("Click  +  to upload local files to the cloud disk, and click [Application Installation] to "
                           "install apk type files to the selected device"),
                        m_content);
    m_hint->setObjectName(QStringLiteral("noitem"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    // Visibility follows the listed files alone, so tiles carried over for running uploads do not
    // hide the hint.
    m_hint->setVisible(files.empty());
    layout->addWidget(m_hint);
    layout->addStretch();
    m_scroll->setWidget(m_content);
}

FileItem* FileList::appendTile(const FileItemInfo& info)
{
    auto* item = new FileItem(info, m_flow->parentWidget());
    connect(item, &FileItem::sigReupload, this, &FileList::sigReupload);
    connect(item, &FileItem::sigCancelUpload, this, &FileList::sigCancelUpload);
    m_flow->addWidget(item);
    m_items.push_back(item);
    return item;
}

void FileList::addItem(const FileItemInfo& info)
{
    appendTile(info);
    m_hint->hide();
}

void FileList::updateItem(const std::string& name, int state, int phase)
{
    for (FileItem* item : m_items) {
        // Finished tiles are skipped, so a cloud-disk tile with the same name stays as it is,
        // while every failed or uploading tile of the name changes.
        if (item->name() != name || item->state() == FileItemInfo::Finished)
            continue;
        // The state is set before the phase because setPhase ignores a tile that is not Uploading.
        item->setState(state);
        item->setPhase(phase);
        // Installing and deleting choose by state; the other modes are left
        // as they were.
        if (m_mode == Install || m_mode == Delete)
            applyMode(item, true);
    }
}

void FileList::removeItem(const std::string& name)
{
    const auto gone = [&](FileItem* item) {
        // Only uploading tiles of the name are removed; a finished or failed tile with the same
        // name stays.
        return item->name() == name && item->state() == FileItemInfo::Uploading;
    };
    for (FileItem* item : m_items) {
        if (gone(item)) {
            m_flow->removeWidget(item);
            // deleteLater defers the deletion to the event loop, while hide takes the tile off
            // screen at once.
            item->deleteLater();
            item->hide();
        }
    }
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), gone), m_items.end());
    // The hint comes back only when no file is left.
    if (m_items.empty())
        m_hint->show();
}

void FileList::applyMode(FileItem* item, bool finishing)
{
    const bool finished = item->state() == FileItemInfo::Finished;
    switch (m_mode) {
    case List:
        item->setCheckable(false);
        item->setGrey(false);
        break;
    // For a finished app.apk the tile is checkable and not grey; for a finished notes.txt it is
    // not checkable but grey; an uploading tile of either kind is neither.
    case Install:
        item->setCheckable(item->isApk() && finished);
        item->setGrey(!item->isApk() && finished);
        // setChecked takes effect only on a checkable box, so only a finished APK ends up checked;
        // for other tiles the call does nothing.
        if (finishing)
            item->setChecked(true);
        break;
    case Delete:
        // Delete leaves the grey cover as the previous mode set it, and a failed tile can be
        // chosen in this mode.
        item->setCheckable(item->state() != FileItemInfo::Uploading);
        break;
    case Push:
        item->setCheckable(!item->isApk() && finished);
        item->setGrey(item->isApk() && finished);
        break;
    default:
        break;
    }
}

void FileList::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Existing tiles get finishing set to false, so changing the mode checks none of them.
    for (FileItem* item : m_items)
        applyMode(item, false);
}

std::vector<std::string> FileList::selectedNames() const
{
    std::vector<std::string> out;
    for (FileItem* item : m_items) {
        if (item->isChecked())
            out.push_back(item->name());
    }
    return out;
}

bool FileList::hasUnfinished(const std::string& name) const
{
    // True for a failed or running tile of the name; addUploadingFile then reuses that tile
    // instead of adding another one.
    return std::any_of(m_items.begin(), m_items.end(), [&](FileItem* item) {
        return item->name() == name &&
               (item->state() == FileItemInfo::Failed || item->state() == FileItemInfo::Uploading);
    });
}

void FileList::setProgress(const std::string& name, int percent)
{
    for (FileItem* item : m_items) {
        if (item->name() == name)
            item->setProgress(percent);
    }
}

void FileList::selectApk(const std::string& name)
{
    if (m_mode != Install)
        return;
    for (FileItem* item : m_items) {
        if (item->name() != name || item->state() != FileItemInfo::Finished)
            continue;
        // A non-APK tile of the name is made uncheckable, which also unchecks it.
        item->setCheckable(item->isApk());
        item->setChecked(item->isApk());
    }
}

void FileList::setIcon(const std::string& name, const QByteArray& bytes)
{
    for (FileItem* item : m_items) {
        if (item->name() == name)
            item->setIcon(bytes);
    }
}

void FileList::updateInfo(const std::string& name, const CommonDataType::UploadFileInfo& info)
{
    for (FileItem* item : m_items) {
        if (item->name() == name)
            item->updateInfo(info);
    }
}

int FileList::uploadingCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](FileItem* item) {
        return item->state() == FileItemInfo::Uploading;
    }));
}

// ---------------------------------------------------------------- UploadWindow

UploadWindow::UploadWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<UploadViewModel>(this))
    , m_tipText(tr("Successfully uploaded files can be viewed under [File Management]/sdcard/Shared on any device"))
{
    // setupUi shows m_tipText, which the initializer list has already set, and the view model is
    // started only after the widgets exist.
    setupUi();
    m_viewModel->init(initParams());
}

UploadWindow::~UploadWindow() = default;

void UploadWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/uploadwindow.qss"));
    setFixedSize(684, 456);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    DialogTitleBarLook look;
    look.barName = QStringLiteral("title");
    look.closeAlignment = Qt::AlignCenter;
    layout->addWidget(newDialogTitleBar(this, tr("Batch Upload"), look, nullptr, &m_close));

    m_tip = new QLabel(m_tipText, this);
    m_tip->setObjectName(QStringLiteral("tag"));
    m_tip->setTextFormat(Qt::PlainText); // the server's text
    m_tip->setFixedHeight(28);
    m_tip->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_tip);

    m_list = new FileList(this);
    connect(m_list, &FileList::sigNewApk, this, &UploadWindow::onAddFile);
    connect(m_list, &FileList::sigReupload, this, &UploadWindow::onReupload);
    connect(m_list, &FileList::sigCancelUpload, this, &UploadWindow::onCancelUpload);
    layout->addWidget(m_list);

    QHBoxLayout* bottom = newHBoxLayout();
    bottom->setContentsMargins(12, 16, 32, 16);
    bottom->setSpacing(24);
    m_capacity = new QLabel(tr("Remaining capacity: %1G").arg(qint64(0)), this);
    m_capacity->setObjectName(QStringLiteral("capacity"));
    bottom->addWidget(m_capacity);
    bottom->addStretch();
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new UxDefaultButton(this);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(100, 38);
        b->setText(text);
        bottom->addWidget(b);
        return b;
    };
    m_left = button("delete", tr("Delete Files"));
    m_push = button("push", tr("Push Files"));
    m_right = button("install", tr("Install APK"));
    connect(m_left, &QPushButton::clicked, this, &UploadWindow::onLeftClicked);
    connect(m_push, &QPushButton::clicked, this, &UploadWindow::onPushClicked);
    connect(m_right, &QPushButton::clicked, this, &UploadWindow::onRightClicked);
    layout->addLayout(bottom);
}

void UploadWindow::setMode(int mode)
{
    if (mode == m_mode)
        return;
    // Push Files shows only in List; in every other mode the left button reads Back.
    m_push->setVisible(mode == List);
    m_left->setText(mode == List ? tr("Delete Files") : tr("Back"));
    switch (mode) {
    case List:
        m_right->setText(tr("Install APK"));
        break;
    case Install:
        m_right->setText(tr("Install"));
        break;
    case Delete:
        m_right->setText(tr("Delete"));
        break;
    case Push:
        m_right->setText(tr("Push"));
        break;
    default:
        break;
    }
    // The list switches before the mode-specific steps, because FileList::selectApk ignores names
    // unless the list is already in Install mode.
    m_list->setMode(mode);
    switch (mode) {
    case List:
        m_tip->setText(m_tipText);
        break;
    case Install:
        m_tip->setText(tr("Click [Install] to install the app to the selected device"));
        m_viewModel->selectUploadedApks();
        break;
    case Delete:
        m_tip->setText(tr("The files in the cloud disk can be deleted, and the files in the device will also be "
                          "cleaned up after deletion"));
        break;
    case Push:
        m_tip->setText(tr("Click [Push] to transfer the file to the specified cloud machine's download directory"));
        break;
    default:
        break;
    }
    m_mode = mode;
}

void UploadWindow::closeWindow()
{
    // Clearing the guard lets closeEvent pass even while uploads are running, and nothing here
    // sets it back.
    m_closeGuard = false;
    close();
}

void UploadWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeGuard && m_list->uploadingCount() != 0) {
        // The window stays open and the view model's confirmClose takes over; closeWindow is the
        // way past the guard.
        event->ignore();
        m_viewModel->confirmClose();
        return;
    }
    ZorBaseWindow::closeEvent(event);
}

void UploadWindow::setFileList(std::vector<FileItemInfo> files)
{
    // The mode goes back to List first, because rebuilt tiles start uncheckable and without a
    // cover, which only List mode matches.
    setMode(List);
    m_list->setFiles(files);
}

void UploadWindow::setRemainingCapacity(int64_t kib)
{
    m_capacityKib = kib;
    // Hundredths of a GiB cut down, never rounded up past what is free.
    const int64_t hundredths = kib * 100 / 1048576;
    // For 1572864 KiB, 157286400 / 1048576 = 150, shown as 1.50G; 1048575 KiB gives 99, shown as
    // 0.99G.
    m_capacity->setText(tr("Remaining capacity: %1G").arg(QString::number(hundredths / 100.0, 'f', 2)));
}

void UploadWindow::onUploadResult(std::string name, bool success)
{
    if (!success) {
        // The phase argument is ignored, because setPhase skips a tile that is no longer
        // Uploading.
        m_list->updateItem(name, FileItemInfo::Failed, FileItem::Reading);
        return;
    }
    // When the name is free, the upload's own tile becomes the finished one.
    if (m_viewModel->isFileNameAvailable(name)) {
        m_list->updateItem(name, FileItemInfo::Finished, FileItem::Reading);
        return;
    }
    // An overwrite: the cloud disk's tile of the name stays.
    m_list->removeItem(name);
    // In Install mode, the kept tile of that name is checked if it is an APK.
    m_list->selectApk(name);
}

void UploadWindow::onUploadSync(std::string name)
{
    // Tiles of the name are set to Uploading before the phase, so Syncing is accepted and replaces
    // the percent text.
    m_list->updateItem(name, FileItemInfo::Uploading, FileItem::Syncing);
}

void UploadWindow::onUploadProgress(std::string name, int percent)
{
    m_list->setProgress(name, percent);
}

void UploadWindow::setTipText(QString text)
{
    m_tipText = std::move(text);
    // The text is always stored but shown only in List; setMode restores it on the way back to
    // List.
    if (m_mode == List)
        m_tip->setText(m_tipText);
}

void UploadWindow::addUploadingFile(FileItemInfo info, bool started)
{
    // The state is forced to Uploading so that a new tile opens with its status overlay.
    info.state = FileItemInfo::Uploading;
    // A failed or running tile of the name is reused rather than duplicated; started chooses
    // Transferring over Reading, and the record's other fields are not applied.
    if (m_list->hasUnfinished(info.name))
        m_list->updateItem(info.name, FileItemInfo::Uploading, started ? FileItem::Transferring : FileItem::Reading);
    else
        m_list->addItem(info);
}

void UploadWindow::selectApk(std::string name)
{
    m_list->selectApk(name);
}

void UploadWindow::setFileIcon(std::string name, QByteArray bytes)
{
    m_list->setIcon(name, bytes);
}

void UploadWindow::updateFileInfo(std::string name, CommonDataType::UploadFileInfo info)
{
    m_list->updateInfo(name, info);
}

void UploadWindow::onAddFile()
{
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Select File"), dialogStartFolder(QStandardPaths::DesktopLocation));
    if (path.isEmpty())
        return;
    addFile(path);
}

void UploadWindow::addFile(const QString& path)
{
    QString error;
    if (!m_viewModel->checkLocalFile(path, &error)) {
        showToast(error, false);
        return;
    }
    uploadAsking(path);
}

void UploadWindow::uploadAsking(const QString& path)
{
    const std::string name = QFileInfo(path).fileName().toStdString();
    if (m_viewModel->isFileNameAvailable(name)) {
        m_viewModel->uploadFile(path.toStdString());
        return;
    }
    // Without a dialog nothing is uploaded; with one, the upload starts only when the question is
    // accepted.
    if (auto* dialog = qobject_cast<QDialog*>(showMessageBox(tr("same file exists on remote, overwrite it?").toStdString())))
        connect(dialog, &QDialog::accepted, this, [this, path] { m_viewModel->uploadFile(path.toStdString()); });
}

void UploadWindow::onReupload(QString path)
{
    // No local check: the model tells about a file that is gone.
    uploadAsking(path);
}

void UploadWindow::onCancelUpload(QString path)
{
    // Nothing changes until the question is accepted; then the uploading tiles of the file name
    // are removed before the view model cancels by path.
    auto* dialog = qobject_cast<QDialog*>(showMessageBox(tr("are you sure cancel uploading?").toStdString()));
    if (!dialog)
        return;
    connect(dialog, &QDialog::accepted, this, [this, path] {
        m_list->removeItem(QFileInfo(path).fileName().toStdString());
        m_viewModel->cancelUpload(path.toStdString());
    });
}

void UploadWindow::onLeftClicked()
{
    // Toggles between List and Delete; from Install or Push, where the button reads Back, it
    // returns to List.
    setMode(m_mode == List ? Delete : List);
}

void UploadWindow::onPushClicked()
{
    if (m_mode == List)
        setMode(Push);
}

void UploadWindow::onRightClicked()
{
    // In List the right button enters Install; in the other modes it runs that mode's action, and
    // the mode stays.
    switch (m_mode) {
    case List:
        setMode(Install);
        break;
    case Install:
        installSelected();
        break;
    case Delete:
        deleteSelected();
        break;
    case Push:
        pushSelected();
        break;
    default:
        break;
    }
}

std::vector<std::string> UploadWindow::chosenOrTell(const QString& hint) const
{
    std::vector<std::string> names = m_list->selectedNames();
    if (names.empty())
        showToast(hint, false);
    return names;
}

void UploadWindow::installSelected()
{
    std::vector<std::string> names = chosenOrTell(tr("please select apks to install"));
    if (!names.empty())
        m_viewModel->installAPKs(std::move(names));
}

void UploadWindow::pushSelected()
{
    std::vector<std::string> names = chosenOrTell(tr("please select files to push"));
    if (!names.empty())
        m_viewModel->pushFiles(std::move(names));
}

void UploadWindow::deleteSelected()
{
    const std::vector<std::string> names = chosenOrTell(tr("please select files to delete"));
    if (names.empty())
        return;
    auto* dialog =
        qobject_cast<QDialog*>(showMessageBox(tr("deleted files can't be recover, are you sure?").toStdString()));
    // The names are captured by copy, so the lambda owns its list after this function returns.
    if (dialog)
        connect(dialog, &QDialog::accepted, this, [this, names] { m_viewModel->deleteFiles(names); });
}
