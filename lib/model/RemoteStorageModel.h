/*
 * Declares a model with signals for file upload progress and results, install and push results,
 * downloaded icons and updated file info. It also declares slots for pushed download, install and
 * push statuses and for logout. RemoteStorageModel.cpp gives each slot an empty body, so none of
 * them emits these signals.
 */
#pragma once
#include <string>

#include <QObject>

#include "CommonDataType.h"
#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

// Created by the registry; its features arrive with their own work.
class RemoteStorageModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = RemoteStorageModelType;

    explicit RemoteStorageModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigFileUploadSync(std::string filename);
    void sigFileUploadResult(CommonDataType::UploadFileInfo fileInfo, bool success);
    void sigFileUploadFpProgress(std::string filename, int percent);
    void sigFileInstallResult(std::string deviceId, std::string filename, bool success);
    void sigFilePushResult(std::string deviceId, std::string filename, bool success);
    void sigFileIconDownloaded(std::string filename, std::string);
    void sigUpdateFileInfo(std::string filename, CommonDataType::UploadFileInfo fileInfo);

public Q_SLOTS:
    // The three status slots leave their push records unnamed because their definitions read
    // nothing from them.
    void onPushFileDownloadStatus(PushDataType::FileDownloadStatus);
    void onPushFileInstallStatus(PushDataType::FileInstallStatus);
    void onPushFilePushStatus(PushDataType::FilePushStatus);
    void onUserDidLogout();
};
