// The painted face of the IP-proxy cards: the picture fills the card to
// every edge, none of it cut off and no strip of the ground showing.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include "IpAgentPackageItems.h"

TEST(IpAgentCardFace, ThePictureReachesEveryEdgeOfTheCard)
{
    const QColor picture(109, 82, 247);
    QPixmap pixmap(148, 148);
    pixmap.fill(picture);
    for (int radius : { 0, 6 }) {
        SCOPED_TRACE(radius);
        IpAgent::DevicePackageItemBackgroundWidget face;
        face.setAttribute(Qt::WA_TranslucentBackground);
        face.resize(148, 148);
        face.setRadius(radius);
        face.setBackgroundPixmap(pixmap);
        QImage shot(face.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        face.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // The middle of each edge: the rounded corners lie elsewhere.
        const struct {
            const char* edge;
            QPoint at;
        } edges[] = { { "left", { 0, 74 } }, { "right", { 147, 74 } }, { "top", { 74, 0 } }, { "bottom", { 74, 147 } } };
        for (const auto& e : edges) {
            SCOPED_TRACE(e.edge);
            EXPECT_EQ(QColor(shot.pixel(e.at)).name().toStdString(), picture.name().toStdString());
            EXPECT_EQ(qAlpha(shot.pixel(e.at)), 255);
        }
    }
}
