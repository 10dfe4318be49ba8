#pragma once
#include <string>

#include "CommonDataType.h"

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
