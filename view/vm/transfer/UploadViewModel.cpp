/*
 * Runs the upload window against RemoteStorageModel: init connects the model's upload signals,
 * reads the device ids, asks for the tip text and loads the file list. The list load fills m_files
 * and m_remaining, which checkLocalFile and isFileNameAvailable read before an upload. Each upload
 * is keyed by local file name in m_running with its own number. The upload callback or the result
 * signal ends it by removing that entry, and a cancel removes it first so that both are then
 * ignored. Install and push open a progress view with the files and devices, then send one request
 * whose answer only toasts on refusal.
 */
#include "UploadViewModel.h"

#include <algorithm>
#include <utility>

#include <QDialog>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "DialogRequest.h"
#include "Log.h"
#include "OpenParamIds.h"
#include "RemoteStorageModel.h"
#include "UINotificationModel.h"
#include "ViewFactory.h"
#include "ViewModelSupport.h"
#include "ViewTypes.h"
#include "ZorApplication.h"

namespace {

// loadUploadTip reads the tip text from this settings key.
const ConfigKey kUploadTipKey { "uploading_pop", "text" };

// Only the last path component: "/home/u/b.apk" gives "b.apk". m_running and the upload tiles are
// keyed by this name.
std::string nameOf(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

void toast(const QString& text)
{
    DialogRequest::toast(text.toStdString(), false);
}

}

UploadViewModel::UploadViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

UploadViewModel::~UploadViewModel()
{
    if (auto model = getModel<RemoteStorageModel>())
        model->cancelAllUploads();
}

void UploadViewModel::init(OpenParams params)
{
    connectStorageSignals();
    // Without "devices", or when it cannot be read as an id list (the error is logged), m_devices
    // stays empty and install and push name no device.
    if (params.count("devices")) {
        std::string error;
        if (auto ids = readIdList(params, "devices", &error))
            m_devices = std::move(*ids);
        else
            LOG_ERROR("{}", error);
    }
    loadUploadTip();
    refreshFileList();
}

void UploadViewModel::connectStorageSignals()
{
    auto model = getModel<RemoteStorageModel>();
    if (!model)
        return;
    // Automatic connections: signals from the model's workers arrive queued.
    connect(model.get(), &RemoteStorageModel::sigFileUploadResult, this, &UploadViewModel::onFileUploadResult);
    connect(model.get(), &RemoteStorageModel::sigFileUploadSync, this, &UploadViewModel::onFileUploadSync);
    connect(model.get(), &RemoteStorageModel::sigFileUploadFpProgress, this,
            &UploadViewModel::onFileUploadFpProgress);
    connect(model.get(), &RemoteStorageModel::sigFileIconDownloaded, this, &UploadViewModel::onFileIconDownloaded);
    connect(model.get(), &RemoteStorageModel::sigUpdateFileInfo, this, &UploadViewModel::onFileInfoUpdate);
}

void UploadViewModel::loadUploadTip()
{
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    settings->getConfig(kUploadTipKey,
                        weakCallback(shared_from_this(), [this](ModelResult result, CustomizeSettings::GetConfig::Res res) {
                            // A failed or empty answer never calls setTipText, so the window keeps
                            // its own text.
                            if (result.success && !res.value.empty())
                                m_delegate->setTipText(QString::fromStdString(res.value));
                        }));
}

void UploadViewModel::refreshFileList()
{
    auto model = getModel<RemoteStorageModel>();
    if (!model)
        return;
    model->getFileList({}, weakCallback(shared_from_this(), [this](ModelResult result,
                                                                  RemoteStorage::GetFileList::Res res) {
                           if (!result.success) {
                               LOG_WARN("file list failed: {}", result.message);
                               return;
                           }
                           m_files = std::move(res.files);
                           // remain is in KiB, and checkLocalFile compares against it until the
                           // next full load.
                           m_remaining = res.remain;
                           std::vector<FileItemInfo> tiles;
                           // m_files keeps every listed file, so name checks cover all of them,
                           // but only files with status 1 become tiles.
                           for (const CommonDataType::UploadFileInfo& f : m_files) {
                               if (f.status == 1)
                                   tiles.push_back({ f.file_name, {}, FileItemInfo::Finished, 0, f });
                           }
                           m_delegate->setFileList(std::move(tiles));
                           m_delegate->setRemainingCapacity(m_remaining);
                           // Icons come back later through sigFileIconDownloaded, one per entry of
                           // m_files, including files that got no tile.
                           requestFileIcons();
                       }));
}

void UploadViewModel::refreshCapacity()
{
    auto model = getModel<RemoteStorageModel>();
    if (!model)
        return;
    // Only the label: the check before an upload keeps the last full load.
    model->getFileList({}, weakCallback(shared_from_this(),
                                        [this](ModelResult result, RemoteStorage::GetFileList::Res res) {
                                            if (result.success)
                                                m_delegate->setRemainingCapacity(res.remain);
                                        }));
}

void UploadViewModel::requestFileIcons()
{
    auto model = getModel<RemoteStorageModel>();
    if (!model)
        return;
    for (const CommonDataType::UploadFileInfo& f : m_files)
        model->fetchFileIcon(f);
}

bool UploadViewModel::checkLocalFile(const QString& path, QString* error) const
{
    const QFileInfo info(path);
    // error must point to a string whenever a check fails.
    if (!info.exists()) {
        *error = tr("File doesn't exist");
        return false;
    }
    // Integer KiB: a 2047-byte file counts as 1 KiB. A file of 3,000,000 bytes is 2929 KiB, so it
    // is refused when m_remaining is 2928 and accepted at 2929.
    if (info.size() / 1024 > m_remaining) {
        *error = tr("No enough space, upload fail");
        return false;
    }
    return true;
}

bool UploadViewModel::isFileNameAvailable(const std::string& name) const
{
    // Also covers files appended by successful uploads since the last load.
    return std::none_of(m_files.begin(), m_files.end(),
                        [&](const CommonDataType::UploadFileInfo& f) { return f.file_name == name; });
}

void UploadViewModel::uploadFile(const std::string& path)
{
    const std::string name = nameOf(path);
    // The limit counts UTF-8 bytes, not characters: 100 bytes pass and 101 are refused, so 40
    // three-byte characters (120 bytes) are refused.
    if (name.size() > static_cast<size_t>(kMaxNameBytes)) {
        toast(tr("File name is too long, please choose another file and try again"));
        return;
    }
    // Refused before any tile changes: the running upload's tile stays as it is.
    if (m_running.count(name)) {
        toast(tr("A file of the same name is uploading, please wait until it ends"));
        return;
    }
    auto model = getModel<RemoteStorageModel>();
    if (!model)
        return;
    // Numbers start at 1 and never repeat in this object. If an upload of "a.apk" numbered 1 is
    // cancelled and retried as 2, the first callback finds 2 ≠ 1 and returns.
    const uint64_t number = ++m_lastUpload;
    m_running[name] = number;
    // The tile appears at once, with no cloud info and started false, before the model answers.
    m_delegate->addUploadingFile({ name, path, FileItemInfo::Finished, 0, {} }, false);
    model->uploadFile(path, weakCallback(shared_from_this(), [this, path, name, number](
                                                                 ModelResult result, RemoteStorage::UploadFile::Res res) {
                          const auto it = m_running.find(name);
                          if (it == m_running.end() || it->second != number)
                              return; // cancelled meanwhile: the user took its tile away
                          // A refused upload frees its name, so the same file can be picked again.
                          if (!result.success) {
                              m_running.erase(it);
                              toast(QString::fromStdString(result.message));
                              m_delegate->onUploadResult(name, false);
                              return;
                          }
                          // The second addUploadingFile marks the transfer as begun, with the
                          // disk's file info. The m_running entry stays until onFileUploadResult
                          // removes it.
                          if (res.started) {
                              m_delegate->addUploadingFile(
                                  { res.fileInfo.file_name, path, FileItemInfo::Finished, 0, res.fileInfo }, true);
                              return;
                          }
                          // The cloud disk already holds this content: no transfer
                          // and no signal will end the tile. It ends here, and the
                          // reloaded list shows what the disk holds.
                          m_running.erase(it);
                          m_delegate->onUploadResult(name, true);
                          refreshFileList();
                      }));
}

void UploadViewModel::cancelUpload(const std::string& path)
{
    // Removed before the model is told, so the upload callback and any later result signal for
    // this name are dropped.
    m_running.erase(nameOf(path));
    if (auto model = getModel<RemoteStorageModel>())
        model->cancelUpload(path);
}

void UploadViewModel::deleteFiles(std::vector<std::string> names)
{
    auto model = getModel<RemoteStorageModel>();
    if (!model)
        return;
    // A successful delete reloads the whole list, and setFileList replaces every tile.
    model->deleteFiles(std::move(names), weakCallback(shared_from_this(), [this](ModelResult result,
                                                                                  RemoteStorage::DeleteFiles::Res) {
                           if (result.success)
                               refreshFileList();
                           else
                               toast(tr("Delete Files failed!"));
                       }));
}

void UploadViewModel::openProgress(int viewType, const char* filesKey, bool devicesFirst,
                                   const std::vector<std::string>& names)
{
    // ordered_json keeps insertion order, so push gives {"devices":[...],"files":[...]} and
    // install gives {"apks":[...],"devices":[...]}.
    nlohmann::ordered_json param = nlohmann::ordered_json::object();
    if (devicesFirst)
        param["devices"] = m_devices;
    param[filesKey] = names;
    if (!devicesFirst)
        param["devices"] = m_devices;
    // The JSON goes as text under "param", with Upload as the view it is opened from.
    routeOrTellUnavailable(viewType, ViewType::Upload, true, { { "param", param.dump() } });
}

namespace {

std::string joined(const std::vector<std::string>& names)
{
    // {"a.apk","b.apk"} gives "a.apk,b.apk", and an empty list gives "".
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ",") + n;
    return out;
}

// Sends an install or push; the devices report later, to the progress
// window. Only a refused request is told here.
template <class Param, class Res>
void sendJob(const std::shared_ptr<UploadViewModel>& vm, void (RemoteStorageModel::*job)(Param, ModelCallback<Res>),
             Param param, const QString& failure)
{
    // job is any RemoteStorageModel member taking a parameter and a callback; it is called through
    // the pointer on the model.
    auto model = getModel<RemoteStorageModel>();
    if (!model)
        return;
    ((*model).*job)(std::move(param), weakCallback(vm, [failure](ModelResult result, Res) {
                        if (!result.success)
                            toast(failure);
                    }));
}

}

void UploadViewModel::installAPKs(std::vector<std::string> names)
{
    // names is read by openProgress and the log before it is moved into the request.
    openProgress(ViewType::InstallProgress, "apks", false, names);
    LOG_INFO("install apk,{}", joined(names));
    sendJob(shared_from_this(), &RemoteStorageModel::installAPKs,
            RemoteStorage::InstallAPKs::Param { std::move(names), m_devices }, tr("Install APKs failed!"));
}

void UploadViewModel::pushFiles(std::vector<std::string> names)
{
    openProgress(ViewType::PushFilesProgress, "files", true, names);
    LOG_INFO("push files,{}", joined(names));
    sendJob(shared_from_this(), &RemoteStorageModel::pushFiles,
            RemoteStorage::PushFiles::Param { std::move(names), m_devices }, tr("Push Files failed!"));
}

void UploadViewModel::confirmClose()
{
    auto notifications = getModel<UINotificationModel>();
    if (!notifications)
        return;
    QDialog* dialog = notifications->showConfirmDialog(
        tr("file is uploading, close dialog would cancel it, are you sure?").toStdString(), true, "", "", "", false,
        true);
    // A null dialog shows nothing. Only acceptance closes the window, and rejecting leaves it open
    // with its uploads.
    if (dialog)
        connect(dialog, &QDialog::accepted, this, [this] { m_delegate->closeWindow(); });
}

void UploadViewModel::selectUploadedApks()
{
    // Holds the names of every file uploaded successfully while the window is open, in order,
    // whatever their type.
    for (const std::string& name : m_uploadedNames)
        m_delegate->selectApk(name);
}

void UploadViewModel::onFileUploadResult(CommonDataType::UploadFileInfo fileInfo, bool success)
{
    const std::string name = fileInfo.file_name;
    // A result for an upload this window no longer runs (cancelled) would
    // mark a new upload of the name.
    if (!m_running.erase(name))
        return;
    m_delegate->onUploadResult(name, success);
    // A failed upload leaves m_files and the uploaded names unchanged.
    if (!success)
        return;
    m_delegate->updateFileInfo(name, fileInfo);
    // Appended so that name checks see the new file without a reload.
    m_files.push_back(std::move(fileInfo));
    m_uploadedNames.push_back(name);
    refreshCapacity();
}

void UploadViewModel::onFileUploadSync(std::string fileName)
{
    m_delegate->onUploadSync(std::move(fileName));
}

void UploadViewModel::onFileUploadFpProgress(std::string fileName, int percent)
{
    // 100 is shown only once the server has taken the file.
    m_delegate->onUploadProgress(std::move(fileName), std::min(percent, 99));
}

void UploadViewModel::onFileIconDownloaded(std::string fileName, std::string content)
{
    m_delegate->setFileIcon(std::move(fileName), QByteArray::fromStdString(content));
}

void UploadViewModel::onFileInfoUpdate(std::string fileName, CommonDataType::UploadFileInfo fileInfo)
{
    m_delegate->updateFileInfo(std::move(fileName), std::move(fileInfo));
}
