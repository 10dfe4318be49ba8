#pragma once
// The picture a downloader fetched, for an owner that takes the downloader's
// finish signal itself (loadRemoteImage in ViewHelpers.h does both halves).
#include <functional>
#include <string>

class QImage;
class QObject;

// Decodes content on a worker and hands the image (null when the download
// failed or the data is no image, both logged with the address masked) to
// done on the GUI thread, unless owner is gone by then.
void decodeDownloadedImage(QObject* owner, bool success, std::string url, std::string content,
                           std::function<void(const QImage&)> done);
