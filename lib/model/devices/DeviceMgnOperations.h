#pragma once
// Argument and result records of the device model's image queries and
// one-device operations.
#include <string>
#include <vector>

#include <QSize>

#include "DeviceRecords.h"

namespace DeviceMgn {

namespace QueryThumbnails {
struct Param {
    QSize size; // of the requested image, in pixels
    std::vector<std::string> ids;
};
struct Res {
};
}

namespace SnapshotToken {
struct Res {
    std::string token; // empty on failure
};
}

// What one image GET of the snapshot service brought back.
struct SnapshotImage {
    bool ok = false; // a completed transfer with a status from 200 to 300
    int status = 0;  // the HTTP status; 0 when none came
    std::string body;
    std::string contentType;
    int ms = 0; // the transfer's total time
};

namespace DownloadSnapshot {
struct Param {
    std::string id;
    std::string dir;   // the folder the screenshot is saved into
    std::string token; // filled by the model
    std::string userId;
};
struct Res {
};
}

namespace RebootDevice {
struct Res {
};
}

namespace RestoreDevice {
struct Res {
};
}

namespace RecoverDevice {
struct Res {
};
}

namespace OpenDeviceRoot {
struct Param {
    std::string id;
    bool open = false; // false closes
};
struct Res {
};
}

namespace SetDeviceQuality {
struct Param {
    std::string id;
    std::string quality;
};
struct Res {
};
}

namespace DeviceDetails {
struct Res {
    CommonDataType::DeviceDetails details;
};
}

namespace DeviceModelInfo {
struct Param {
    std::string id;
    bool refresh = false;
};
struct Res {
    CommonDataType::DeviceModelInfo info;
};
}

namespace SaveDeviceModel {
struct Param {
    std::string id;
    int modelId = 0;
};
struct Res {
};
}

}

// Ids waiting for a thumbnail query and ids whose query is in flight. No id is
// empty, none is in both lists, none is twice in waiting.
struct ThumbnailTaskQueue {
    std::vector<std::string> waiting;
    std::vector<std::string> querying;

    bool pushTask(const std::string& id);
    // The next waiting id, now querying; "" when none can start.
    std::string nextTask();
    void finishTask(const std::string& id);
    void clear();
    size_t waitingCount() const { return waiting.size(); }
    bool waitingEmpty() const { return waiting.empty(); }
    size_t queryingCount() const { return querying.size(); }
};
