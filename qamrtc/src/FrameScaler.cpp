#include "FrameScaler.h"

#include <cstdlib>

extern "C" {
#include <libswscale/swscale.h>
}

namespace QamRtc::detail {

namespace {

constexpr size_t kPoolSize = 3;
// swscale's vector code writes whole blocks of pixels and may run past a
// row's last pixel; rows are padded by this much and start aligned.
constexpr int kRowSlack = 64;

void freePicture(void* memory)
{
    std::free(memory);
}

// An RGB32 picture whose rows swscale may overrun safely.
QImage paddedPicture(QSize size)
{
    const int stride = (size.width() * 4 + kRowSlack + kRowSlack - 1) / kRowSlack * kRowSlack;
    const size_t bytes = size_t(stride) * size_t(size.height()) + kRowSlack;
    void* memory = std::aligned_alloc(kRowSlack, (bytes + kRowSlack - 1) / kRowSlack * kRowSlack);
    if (!memory)
        return {};
    return QImage(static_cast<uchar*>(memory), size.width(), size.height(), stride, QImage::Format_RGB32,
                  freePicture, memory);
}

AVPixelFormat pixelFormat(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_I420:
        return AV_PIX_FMT_YUV420P;
    case GST_VIDEO_FORMAT_NV12:
        return AV_PIX_FMT_NV12;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// swscale's name for the stream's YUV matrix; BT.601 where it says nothing else.
int colourSpace(GstVideoColorMatrix matrix)
{
    switch (matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT709:
        return SWS_CS_ITU709;
    case GST_VIDEO_COLOR_MATRIX_BT2020:
        return SWS_CS_BT2020;
    case GST_VIDEO_COLOR_MATRIX_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case GST_VIDEO_COLOR_MATRIX_FCC:
        return SWS_CS_FCC;
    default:
        return SWS_CS_ITU601;
    }
}

}

FrameScaler::~FrameScaler()
{
    sws_freeContext(m_context);
}

QImage& FrameScaler::target(QSize size)
{
    for (QImage& image : m_pool)
        if (image.size() == size && image.isDetached())
            return image;
    // Every pooled picture is still held, or of another size: the oldest
    // place goes to a new one (a picture still held lives on with its holder).
    if (m_pool.size() >= kPoolSize)
        m_pool.erase(m_pool.begin());
    m_pool.push_back(paddedPicture(size));
    return m_pool.back();
}

QImage FrameScaler::convert(const GstVideoFrame& frame, QSize size)
{
    const GstVideoInfo& info = frame.info;
    const AVPixelFormat format = pixelFormat(GST_VIDEO_INFO_FORMAT(&info));
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    if (format == AV_PIX_FMT_NONE || width <= 0 || height <= 0)
        return {};
    if (!size.isValid() || size.isEmpty())
        size = QSize(width, height);
    const Shape shape { width, height, int(format), colourSpace(info.colorimetry.matrix),
                        info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255, size };
    if (!m_context || !(shape == m_shape)) {
        sws_freeContext(m_context);
        // Area averaging: small text stays legible when a phone's screen is
        // shown smaller than it is.
        m_context = sws_getContext(width, height, format, size.width(), size.height(), AV_PIX_FMT_BGRA, SWS_AREA,
                                   nullptr, nullptr, nullptr);
        if (!m_context)
            return {};
        sws_setColorspaceDetails(m_context, sws_getCoefficients(shape.matrix), shape.fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        m_shape = shape;
    }
    QImage& out = target(size);
    if (out.isNull())
        return {};
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    for (guint i = 0; i < GST_VIDEO_FRAME_N_PLANES(&frame) && i < 4; ++i) {
        planes[i] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i));
        strides[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i);
    }
    // BGRA in memory is RGB32 on little-endian machines; the alpha byte is 255.
    uint8_t* dest[4] = { out.bits(), nullptr, nullptr, nullptr };
    const int destStrides[4] = { int(out.bytesPerLine()), 0, 0, 0 };
    // Only the pool holds `out` here, so bits() writes it in place.
    if (sws_scale(m_context, planes, strides, 0, height, dest, destStrides) != size.height())
        return {};
    return out;
}

}
