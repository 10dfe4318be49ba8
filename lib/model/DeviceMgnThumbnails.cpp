// Thumbnail queue, snapshot tokens and screenshots of the device model.
#include "DeviceMgnModel.h"

// pushTask returns false for every id and nextTask returns an empty string. A loop that drains
// tasks until it gets an empty id therefore stops immediately.
bool ThumbnailTaskQueue::pushTask(const std::string&) { return false; }
std::string ThumbnailTaskQueue::nextTask() { return {}; }
void ThumbnailTaskQueue::finishTask(const std::string&) { }
// Empties both waiting and querying, so tasks already being queried are dropped together with
// those not yet started.
void ThumbnailTaskQueue::clear()
{
    waiting.clear();
    querying.clear();
}

void DeviceMgnModel::queryThumbnails(DeviceMgn::QueryThumbnails::Param, ModelCallback<DeviceMgn::QueryThumbnails::Res>) { }
// Reports zero failures for any device id.
int DeviceMgnModel::thumbnailFailCount(std::string) { return 0; }
void DeviceMgnModel::snapshotDevice(DeviceMgn::DownloadSnapshot::Param, ModelCallback<DeviceMgn::DownloadSnapshot::Res>) { }
void DeviceMgnModel::batchQueryThumbnail(int, int) { }
// The per-device callback is never called, and batchQueryThumbnail issues no queries.
void DeviceMgnModel::queryThumbnail(std::string, int, int, std::function<void(std::string, int)>) { }
void DeviceMgnModel::snapshotToken(std::string, ModelCallback<DeviceMgn::SnapshotToken::Res>) { }
void DeviceMgnModel::downloadSnapshot(DeviceMgn::DownloadSnapshot::Param, ModelCallback<DeviceMgn::DownloadSnapshot::Res>) { }
