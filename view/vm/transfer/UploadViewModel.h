#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "CommonDataType.h"
#include "OpenParams.h"

// One tile of the upload window's file list: a cloud-disk file or an upload.
// Updates find their tiles by name, compared byte for byte.
struct FileItemInfo {
    enum State { Finished = 0, Failed = 1, Uploading = 2 };

    std::string name; // UTF-8
    std::string path; // local path of an upload; empty for a listed file
    int state = Finished;
    int progress = 0; // percent
    CommonDataType::UploadFileInfo info;
};

// Behind the upload window: the cloud disk's files and remaining capacity,
// uploads of local files with their progress, and the install, push and
// delete requests for the chosen files and the devices the window was opened
// with ("devices": JSON array text of ids).
class UploadViewModel : public QObject, public std::enable_shared_from_this<UploadViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void closeWindow() = 0;
        // Back to the list mode with these tiles.
        virtual void setFileList(std::vector<FileItemInfo> files) = 0;
        virtual void setRemainingCapacity(int64_t kib) = 0;
        virtual void onUploadResult(std::string name, bool success) = 0;
        virtual void onUploadSync(std::string name) = 0;
        virtual void onUploadProgress(std::string name, int percent) = 0;
        virtual void setTipText(QString text) = 0;
        // started: the model began the transfer (else the upload is reading).
        virtual void addUploadingFile(FileItemInfo info, bool started) = 0;
        virtual void selectApk(std::string name) = 0;
        virtual void setFileIcon(std::string name, QByteArray bytes) = 0;
        virtual void updateFileInfo(std::string name, CommonDataType::UploadFileInfo info) = 0;

    protected:
        ~Delegate() = default;
    };

    // Longest accepted file name, in UTF-8 bytes.
    static constexpr int kMaxNameBytes = 100;

    explicit UploadViewModel(Delegate* delegate);
    // Uploads still running are cancelled: nobody is left to see them end.
    ~UploadViewModel() override;

    // Reads "devices", follows the cloud disk's signals, asks for the tip
    // text and loads the list.
    void init(OpenParams params);

    // Whether the picked file exists and fits the remaining capacity of the
    // last full list load; else *error says why.
    bool checkLocalFile(const QString& path, QString* error) const;
    // No cloud-disk file has exactly this name.
    bool isFileNameAvailable(const std::string& name) const;
    void uploadFile(const std::string& path);
    void cancelUpload(const std::string& path);
    void deleteFiles(std::vector<std::string> names);
    // Open the progress window, then send one request for all files and
    // devices.
    void installAPKs(std::vector<std::string> names);
    void pushFiles(std::vector<std::string> names);
    // Asks whether to close over running uploads; closes on OK.
    void confirmClose();
    // Checks the APKs uploaded while the window is open.
    void selectUploadedApks();

    const std::vector<std::string>& devices() const { return m_devices; }
    const std::vector<CommonDataType::UploadFileInfo>& files() const { return m_files; }
    int64_t remainingCapacity() const { return m_remaining; }
    const std::vector<std::string>& uploadedNames() const { return m_uploadedNames; }

public Q_SLOTS:
    void onFileUploadResult(CommonDataType::UploadFileInfo fileInfo, bool success);
    void onFileUploadSync(std::string fileName);
    void onFileUploadFpProgress(std::string fileName, int percent);
    void onFileIconDownloaded(std::string fileName, std::string content);
    void onFileInfoUpdate(std::string fileName, CommonDataType::UploadFileInfo fileInfo);

private:
    void connectStorageSignals();
    void loadUploadTip();
    void refreshFileList();
    void refreshCapacity();
    void requestFileIcons();
    // Opens the progress window of viewType with {member: names, "devices"}
    // (or devices first), in that order.
    void openProgress(int viewType, const char* filesKey, bool devicesFirst,
                      const std::vector<std::string>& names);

    Delegate* m_delegate;
    std::vector<std::string> m_devices;
    std::vector<CommonDataType::UploadFileInfo> m_files;
    int64_t m_remaining = 0;
    std::vector<std::string> m_uploadedNames;
    // The uploads this window runs, by file name, each with its own number so
    // that a late answer of a cancelled upload does not touch a new one.
    std::map<std::string, uint64_t> m_running;
    uint64_t m_lastUpload = 0;
};
