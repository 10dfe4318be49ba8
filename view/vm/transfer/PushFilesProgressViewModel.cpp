/*
 * Feeds the push progress rows from the remote storage model's per-device push results, passing
 * each one to FileProgressViewModel's shared result handling.
 */
#include "PushFilesProgressViewModel.h"

#include "RemoteStorageModel.h"
#include "ZorApplication.h"

PushFilesProgressViewModel::PushFilesProgressViewModel(Delegate* delegate)
    : FileProgressViewModel(delegate, "files")
{
}

void PushFilesProgressViewModel::onFilePushResult(std::string deviceId, std::string filename, bool success)
{
    onResult(deviceId, filename, success);
}

void PushFilesProgressViewModel::connectResults()
{
    // Without the storage model, no result is ever connected.
    if (auto storage = getModel<RemoteStorageModel>())
        connect(storage.get(), &RemoteStorageModel::sigFilePushResult, this, &PushFilesProgressViewModel::onFilePushResult);
}
