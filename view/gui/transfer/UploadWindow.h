#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFrame>
#include <QString>

#include "UploadViewModel.h"
#include "UxDefaultButton.h"
#include "ZorBaseWindow.h"

class ElidedLineLabel;
class FlowLayout;
class HoveredButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

// One file of the upload window: an icon by kind, the name, an overlay for a
// running upload (its phase and percent; a click cancels) or a failed one (a
// click uploads again), a grey cover and a check box for choosing it.
class FileItem : public QFrame {
    Q_OBJECT
public:
    enum Kind { Other = 0, Text = 1, Image = 2, Apk = 3, Video = 4 };
    enum Phase { Reading = 0, Transferring = 1, Syncing = 2 };

    explicit FileItem(FileItemInfo info, QWidget* parent = nullptr);

    // The kind by MIME type (the record's, else the first guessed from the
    // name), then by an "apk" in the name's complete suffix.
    static int resolveKind(const std::string& mimeType, const QString& fileName);

    void setState(int state);
    void setPhase(int phase);
    void setProgress(int percent);
    // Shows the picture in the bytes; undecodable bytes keep the icon.
    void setIcon(const QByteArray& bytes);
    // A record without version keeps the tile's version (the list's records
    // carry none for an upload the tool read).
    void updateInfo(CommonDataType::UploadFileInfo info);
    void setCheckable(bool checkable);
    void setGrey(bool grey);
    void setChecked(bool checked);

    const FileItemInfo& info() const { return m_info; }
    const std::string& name() const { return m_info.name; }
    int kind() const { return m_kind; }
    bool isApk() const { return m_kind == Apk; }
    int state() const { return m_state; }
    int phase() const { return m_phase; }
    int progress() const { return m_progress; }
    bool isCheckable() const;
    bool isChecked() const;
    bool isGrey() const;
    // The tooltip's plain text (the icon shows it escaped).
    const QString& toolTipText() const { return m_toolTip; }

    QLabel* iconLabel() const { return m_icon; }
    ElidedLineLabel* nameLabel() const { return m_name; }
    HoveredButton* failureButton() const { return m_failure; }
    HoveredButton* statusButton() const { return m_status; }
    QLabel* greyCover() const { return m_grey; }
    QCheckBox* checkBox() const { return m_check; }

signals:
    void sigReupload(QString filePath);
    void sigCancelUpload(QString filePath);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateToolTip();
    QString phaseText() const;
    void onHovered(bool hovered);

    FileItemInfo m_info;
    int m_kind = Other;
    int m_state = FileItemInfo::Finished;
    int m_phase = Reading;
    int m_progress = 0;
    bool m_hovered = false;
    QString m_toolTip;
    QLabel* m_icon = nullptr;
    ElidedLineLabel* m_name = nullptr;
    HoveredButton* m_failure = nullptr;
    HoveredButton* m_status = nullptr;
    QLabel* m_grey = nullptr;
    QCheckBox* m_check = nullptr;
};

// The tile that opens the file picker.
class NewFileItem : public QFrame {
    Q_OBJECT
public:
    explicit NewFileItem(QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }

signals:
    void sigClicked();

private:
    QPushButton* m_button = nullptr;
};

// The scrolling, wrapping grid of the upload window: the add tile, then the
// files. Tiles of running uploads survive a rebuild; the mode decides which
// tiles can be chosen (for install only finished APKs, for push only finished
// other files, for delete everything not uploading).
class FileList : public QFrame {
    Q_OBJECT
public:
    enum Mode { List = 0, Install = 1, Delete = 2, Push = 3 };

    explicit FileList(QWidget* parent = nullptr);

    // Rebuilds the tiles: the add tile, these files, then the uploads that
    // were running.
    void setFiles(const std::vector<FileItemInfo>& files);
    void addItem(const FileItemInfo& info);
    // Changes the failed and uploading tiles of the name.
    void updateItem(const std::string& name, int state, int phase);
    // Drops the uploading tiles of the name.
    void removeItem(const std::string& name);
    void setMode(int mode);
    int mode() const { return m_mode; }
    std::vector<std::string> selectedNames() const;
    bool hasUnfinished(const std::string& name) const;
    void setProgress(const std::string& name, int percent);
    // In install mode, checks the finished APK tiles of the name.
    void selectApk(const std::string& name);
    void setIcon(const std::string& name, const QByteArray& bytes);
    void updateInfo(const std::string& name, const CommonDataType::UploadFileInfo& info);
    // Uploads on show; the window asks before closing over them.
    int uploadingCount() const;

    const std::vector<FileItem*>& items() const { return m_items; }
    NewFileItem* addTile() const { return m_addTile; }
    QLabel* hintLabel() const { return m_hint; }
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    void sigNewApk();
    void sigReupload(QString filePath);
    void sigCancelUpload(QString filePath);

private:
    // The records of the uploading tiles, kept for the rebuild; the old
    // content with all tiles is deleted.
    std::vector<FileItemInfo> clearItems();
    FileItem* appendTile(const FileItemInfo& info);
    // The mode's rule for one tile; finishing marks a tile that just finished
    // (in install mode an APK is then checked, as on selectApk).
    void applyMode(FileItem* item, bool finishing);

    int m_mode = List;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    FlowLayout* m_flow = nullptr;
    QLabel* m_hint = nullptr;
    NewFileItem* m_addTile = nullptr;
    std::vector<FileItem*> m_items;
};

// The upload window ("Batch Upload", view type 11): the cloud disk's files as
// tiles, uploads of local files with their progress, and the way to install,
// push or delete chosen files for the devices the device page handed over.
class UploadWindow : public ZorBaseWindow, public UploadViewModel::Delegate {
    Q_OBJECT
public:
    enum Mode { List = 0, Install = 1, Delete = 2, Push = 3 };

    explicit UploadWindow(OpenParams params);
    ~UploadWindow() override;

    // UploadViewModel::Delegate
    void closeWindow() override;
    void setFileList(std::vector<FileItemInfo> files) override;
    void setRemainingCapacity(int64_t kib) override;
    void onUploadResult(std::string name, bool success) override;
    void onUploadSync(std::string name) override;
    void onUploadProgress(std::string name, int percent) override;
    void setTipText(QString text) override;
    void addUploadingFile(FileItemInfo info, bool started) override;
    void selectApk(std::string name) override;
    void setFileIcon(std::string name, QByteArray bytes) override;
    void updateFileInfo(std::string name, CommonDataType::UploadFileInfo info) override;

    void setMode(int mode);
    int mode() const { return m_mode; }
    // What a picked file goes through: the local checks, the overwrite
    // question for a name the cloud disk has, then the upload.
    void addFile(const QString& path);

    FileList* fileList() const { return m_list; }
    QLabel* tipLabel() const { return m_tip; }
    QLabel* capacityLabel() const { return m_capacity; }
    QPushButton* leftButton() const { return m_left; }
    QPushButton* pushButton() const { return m_push; }
    QPushButton* rightButton() const { return m_right; }
    QPushButton* closeButton() const { return m_close; }
    UploadViewModel* viewModel() const { return m_viewModel.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void onAddFile();
    void onReupload(QString path);
    void onCancelUpload(QString path);
    void onLeftClicked();
    void onRightClicked();
    void onPushClicked();

private:
    void setupUi();
    // Uploads the path, asking first when the cloud disk has its name.
    void uploadAsking(const QString& path);
    // The checked names; with none, a toast with the hint.
    std::vector<std::string> chosenOrTell(const QString& hint) const;
    void installSelected();
    void deleteSelected();
    void pushSelected();

    std::shared_ptr<UploadViewModel> m_viewModel;
    int m_mode = List;
    bool m_closeGuard = true;
    QString m_tipText;
    int64_t m_capacityKib = 0;
    FileList* m_list = nullptr;
    QLabel* m_tip = nullptr;
    QLabel* m_capacity = nullptr;
    QPushButton* m_close = nullptr;
    UxDefaultButton* m_left = nullptr;
    UxDefaultButton* m_push = nullptr;
    UxDefaultButton* m_right = nullptr;
};
