// The scaler that turns a decoded frame into the picture a view paints:
// colours by the stream's own matrix and range, every size a view can ask
// (the scaler's vector code writes past a row's end, which the picture's
// padding must take), and a picture someone holds is never written again.
#include <cstdint>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "FrameScaler.h"
#include "Gst.h"

using QamRtc::detail::FrameScaler;

namespace {

// A flat I420 frame of one colour, mapped for reading while it lives.
class FlatFrame {
public:
    FlatFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v, const char* colorimetry)
    {
        gst_video_info_set_format(&m_info, GST_VIDEO_FORMAT_I420, width, height);
        gst_video_colorimetry_from_string(&m_info.colorimetry, colorimetry);
        m_buffer = gst_buffer_new_allocate(nullptr, m_info.size, nullptr);
        GstVideoFrame write;
        gst_video_frame_map(&write, &m_info, m_buffer, GST_MAP_WRITE);
        const uint8_t values[3] = { y, u, v };
        for (guint p = 0; p < 3; ++p) {
            auto* data = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&write, p));
            const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&write, p);
            std::fill(data, data + size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&write, p)) * rows, values[p]);
        }
        gst_video_frame_unmap(&write);
        gst_video_frame_map(&m_frame, &m_info, m_buffer, GST_MAP_READ);
    }
    ~FlatFrame()
    {
        gst_video_frame_unmap(&m_frame);
        gst_buffer_unref(m_buffer);
    }
    const GstVideoFrame& frame() const { return m_frame; }

private:
    GstVideoInfo m_info;
    GstBuffer* m_buffer = nullptr;
    GstVideoFrame m_frame;
};

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
}

class FrameScalerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QamRtc::detail::ensureGst()); }
};

}

TEST_F(FrameScalerTest, ColoursFollowTheStreamsMatrixAndRange)
{
    struct Case {
        const char* what;
        uint8_t y, u, v;
        const char* colorimetry;
        QColor expected;
    };
    const Case cases[] = {
        { "white, limited range", 235, 128, 128, "bt709", QColor(255, 255, 255) },
        { "black, limited range", 16, 128, 128, "bt709", QColor(0, 0, 0) },
        { "red by BT.709", 63, 102, 240, "bt709", QColor(255, 0, 0) },
        { "red by BT.601", 81, 90, 240, "bt601", QColor(255, 0, 0) },
        { "green by BT.709", 173, 42, 26, "bt709", QColor(0, 255, 0) },
        { "full-range grey", 128, 128, 128, "1:4:5:1", QColor(128, 128, 128) },
    };
    FrameScaler scaler;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlatFrame in(64, 64, c.y, c.u, c.v, c.colorimetry);
        const QImage out = scaler.convert(in.frame(), QSize(32, 32));
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.format(), QImage::Format_RGB32);
        const QColor shown = out.pixelColor(16, 16);
        EXPECT_TRUE(near(shown, c.expected)) << shown.red() << "," << shown.green() << "," << shown.blue();
        EXPECT_EQ(qAlpha(out.pixel(16, 16)), 255);
    }
}

TEST_F(FrameScalerTest, EverySizeAViewCanAskComesWholeAndInBounds)
{
    // Odd, tiny, the picture's own (unset), and larger than the picture;
    // each written many times over reused pictures.
    const QSize asked[] = { QSize(1, 1), QSize(2, 3), QSize(17, 31), QSize(225, 400), QSize(310, 552), QSize(),
                            QSize(721, 1281), QSize(899, 1399) };
    FrameScaler scaler;
    FlatFrame in(360, 640, 235, 128, 128, "bt709");
    for (const QSize& size : asked) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QSize expected = size.isValid() ? size : QSize(360, 640);
        for (int i = 0; i < 4; ++i) {
            const QImage out = scaler.convert(in.frame(), size);
            ASSERT_EQ(out.size(), expected);
            EXPECT_TRUE(near(out.pixelColor(expected.width() - 1, expected.height() - 1), Qt::white));
            EXPECT_GE(out.bytesPerLine(), expected.width() * 4 + 24) << "room for the scaler's overrun";
        }
    }
}

TEST_F(FrameScalerTest, APictureSomeoneHoldsIsNeverWrittenAgain)
{
    FrameScaler scaler;
    FlatFrame white(64, 64, 235, 128, 128, "bt709");
    FlatFrame black(64, 64, 16, 128, 128, "bt709");
    const QImage held = scaler.convert(white.frame(), QSize(32, 32));
    const QImage copy = held.copy();
    // More frames than the pool has places, all while the first is held.
    std::vector<QImage> others;
    for (int i = 0; i < 6; ++i)
        others.push_back(scaler.convert(black.frame(), QSize(32, 32)));
    EXPECT_EQ(held, copy);
    for (const QImage& o : others)
        EXPECT_TRUE(near(o.pixelColor(0, 0), Qt::black));
    // Once let go, pictures are written again in place.
    others.clear();
    const uchar* before = scaler.convert(black.frame(), QSize(32, 32)).constBits();
    EXPECT_EQ(scaler.convert(black.frame(), QSize(32, 32)).constBits(), before);
}

TEST_F(FrameScalerTest, AFormatItDoesNotReadGivesNoPicture)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_Y444, 16, 16);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    GstVideoFrame frame;
    ASSERT_TRUE(gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ));
    FrameScaler scaler;
    EXPECT_TRUE(scaler.convert(frame, QSize(8, 8)).isNull());
    gst_video_frame_unmap(&frame);
    gst_buffer_unref(buffer);
}
