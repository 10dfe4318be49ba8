/*
 * Specialises the file progress base for APK installs: files come from the "apks" member, and each
 * install result from the remote storage model is passed on to onResult.
 */
#include "InstallProgressViewModel.h"

#include "RemoteStorageModel.h"
#include "ZorApplication.h"

InstallProgressViewModel::InstallProgressViewModel(Delegate* delegate)
    : FileProgressViewModel(delegate, "apks")
{
}

void InstallProgressViewModel::onFileInstallResult(std::string deviceId, std::string filename, bool success)
{
    onResult(deviceId, filename, success);
}

void InstallProgressViewModel::connectResults()
{
    // Without the storage model no results arrive, and the rows stay running.
    if (auto storage = getModel<RemoteStorageModel>())
        connect(storage.get(), &RemoteStorageModel::sigFileInstallResult, this, &InstallProgressViewModel::onFileInstallResult);
}
