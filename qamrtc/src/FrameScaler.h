#pragma once

#include <vector>

#include <QImage>
#include <QSize>

#include <gst/video/video.h>

struct SwsContext;

namespace QamRtc::detail {

// Turns a decoded frame into the picture the view paints, at the size the
// view shows it, in one pass (scaling and colour conversion together).
// Used from one streaming thread at a time.
class FrameScaler {
public:
    FrameScaler() = default;
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;
    ~FrameScaler();

    // The frame at `size` (its own size when `size` is not valid), as RGB32;
    // null when the frame's format is not one it reads.
    QImage convert(const GstVideoFrame& frame, QSize size);

private:
    QImage& target(QSize size);

    SwsContext* m_context = nullptr;
    // What the context was made for: another input, size or colour space
    // makes it anew.
    struct Shape {
        int width = 0, height = 0, format = -1, matrix = -1;
        bool fullRange = false;
        QSize size;
        bool operator==(const Shape& o) const
        {
            return width == o.width && height == o.height && format == o.format && matrix == o.matrix
                && fullRange == o.fullRange && size == o.size;
        }
    } m_shape;
    // Pictures written before and no longer held by anyone else are written
    // again: a new 0.7 MB picture per frame costs page faults.
    std::vector<QImage> m_pool;
};

}
