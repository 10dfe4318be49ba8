/*
 * Pure geometry for the window's shape: orientation codes become degrees, the rotation lock
 * rewrites the shown rotation, and the video area (window less kFrame each way) is fitted to the
 * picture. refit and initialSize derive one side of the area from the other and cap both at the
 * screen; draggedEdge names the edge a resize moved and aspectLocked rescales around it, keeping
 * the opposite corner. Every ratio goes through scaled, which gives zero for a zero denominator,
 * so a missing picture never divides by zero.
 */
#include "CloudPhoneSizing.h"

#include <utility>

namespace CloudPhoneSizing {

namespace {

bool isQuarterTurn(int rotation)
{
    return rotation == 90 || rotation == 270;
}

// num * a / den, zero when den is zero (no picture yet).
int scaled(int num, int a, int den)
{
    // For example scaled(720, 800, 1280) = 576000 / 1280 = 450; the remainder is dropped.
    return den == 0 ? 0 : num * a / den;
}

}

int rotationOfOrientation(int code, int previous)
{
    // 270 is not a case here, so a code of 270 keeps previous.
    switch (code) {
    case 0:
        return 0;
    case 1:
    case 3:
    case 90:
        return 90;
    case 2:
    case 180:
        return 180;
    default:
        return previous;
    }
}

int lockedRotation(int deviceRotation, bool locked, bool lockVertical)
{
    if (!locked)
        return deviceRotation;
    // Locked vertically, 90 and 270 stay; locked horizontally, only 90 changes, 180 and 270 stay.
    if (lockVertical) {
        if (deviceRotation == 0)
            return 270;
        if (deviceRotation == 180)
            return 90;
        return deviceRotation;
    }
    return deviceRotation == 90 ? 0 : deviceRotation;
}

bool minimumSizeNeedsSwap(QSize minimum, int deviceRotation, bool locked, bool lockVertical)
{
    // A square minimum is neither upright nor lying, so it never needs swapping.
    const bool upright = minimum.width() < minimum.height();
    const bool lying = minimum.height() < minimum.width();
    if (locked)
        return lockVertical ? lying : upright;
    return isQuarterTurn(deviceRotation) ? lying : upright;
}

QSize displayedVideoSize(QSize video, int rotation)
{
    // An invalid size (-1 dimensions) clamps to zero.
    const QSize v(qMax(0, video.width()), qMax(0, video.height()));
    return isQuarterTurn(rotation) ? v.transposed() : v;
}

QSize refit(const RefitInput& in)
{
    const QSize& v = in.video;
    int w = in.window.width() - kFrame;
    int h = in.window.height() - kFrame;
    // The largest area width the screen allows: available width less the decorations (frame less
    // window) less kFrame. Example: available 1920, window 990, frame 1000 gives w 944 and maxW
    // 1864.
    const int maxW = in.available.width() - in.frame.width() + w;
    const int maxH = in.available.height() - in.frame.height() + h;
    if (in.swap)
        std::swap(w, h);
    // The area turns with the picture whatever the minimum size said: a
    // picture that stands upright at rotation 0 must not keep a lying area
    // and grow sideways across the screen.
    const bool pictureLying = v.width() > v.height();
    const bool areaLying = w > h;
    // Only a non-square picture and a non-square area of opposite orientation trigger the
    // exchange.
    if (v.width() > 0 && v.height() > 0 && v.width() != v.height() && w != h && pictureLying != areaLying)
        std::swap(w, h);
    // Example: picture 720 x 1280, area 400 x 800; 576000 is not below 512000, so the height 800
    // stays and w becomes 450, returning 496 x 846.
    if (v.width() * h < v.height() * w) {
        const int h2 = scaled(v.height(), w, v.width());
        if (h2 > maxH) {
            w = scaled(maxH, w, h2);
            h = maxH;
        } else {
            h = h2;
        }
    } else {
        const int w2 = scaled(v.width(), h, v.height());
        if (w2 > maxW) {
            h = scaled(maxW, h, w2);
            w = maxW;
        } else {
            w = w2;
        }
    }
    // An exchanged area may exceed the screen in the dimension the branch
    // above did not check.
    if (h > maxH && maxH > 0) {
        w = scaled(maxH, w, h);
        h = maxH;
    }
    if (w > maxW && maxW > 0) {
        h = scaled(maxW, h, w);
        w = maxW;
    }
    return QSize(w + kFrame, h + kFrame);
}

QSize initialSize(QSize preferred, QSize available, QSize decorations)
{
    // With no known screen the preferred size is returned unchanged.
    if (available.isEmpty())
        return preferred;
    RefitInput in;
    in.window = preferred;
    in.frame = preferred + decorations;
    in.available = available;
    // The picture is the preferred area itself, so only the screen cap can change it; maxW works
    // out to available width less decorations less kFrame.
    in.video = preferred - QSize(kFrame, kFrame);
    return refit(in);
}

Edge draggedEdge(const QRect& before, const QRect& requested)
{
    const bool left = requested.left() != before.left();
    const bool right = requested.right() != before.right();
    const bool top = requested.top() != before.top();
    const bool bottom = requested.bottom() != before.bottom();
    // 0: none, 1: the low side (left, top), 2: the high side (right, bottom).
    const int horizontal = left == right ? 0 : (left ? 1 : 2);
    const int vertical = top == bottom ? 0 : (top ? 1 : 2);
    static const Edge table[3][3] = {
        { Edge::None, Edge::Top, Edge::Bottom },
        { Edge::Left, Edge::TopLeft, Edge::BottomLeft },
        { Edge::Right, Edge::TopRight, Edge::BottomRight },
    };
    return table[horizontal][vertical];
}

QRect aspectLocked(const DragInput& in)
{
    if (in.edge == Edge::None)
        return in.requested;
    const QSize& v = in.video;
    const int cw = in.frameAllowance.width();
    const int ch = in.frameAllowance.height();
    const int maxW = in.workArea.width() - cw;
    const int maxH = in.workArea.height() - ch;
    // Qt's right/bottom are inclusive; work on the exclusive edges.
    int left = in.requested.left();
    int top = in.requested.top();
    int right = left + in.requested.width();
    int bottom = top + in.requested.height();
    // w and h are the requested video area, the window less the allowance.
    int w = right - left - cw;
    int h = bottom - top - ch;

    bool widthLeads = false;
    switch (in.edge) {
    case Edge::Left:
    case Edge::Right:
        widthLeads = true;
        break;
    case Edge::Top:
    case Edge::Bottom:
        widthLeads = false;
        break;
    default:
        // Example: picture 720 x 1280, corner area 500 x 800; 576000 is below 640000, so width
        // leads and h becomes 888.
        widthLeads = !(v.width() * h >= v.height() * w);
        break;
    }
    if (widthLeads) {
        h = scaled(v.height(), w, v.width());
        if (h > maxH) {
            w = scaled(maxH, w, h);
            h = maxH;
        }
    } else {
        w = scaled(v.width(), h, v.height());
        if (w > maxW) {
            h = scaled(maxW, h, w);
            w = maxW;
        }
    }

    // The side opposite the dragged edge stays: a Left drag keeps right and grows bottom from top;
    // Top keeps bottom and grows right from left.
    switch (in.edge) {
    case Edge::Right:
    case Edge::Bottom:
    case Edge::BottomRight:
        right = left + cw + w;
        bottom = top + ch + h;
        break;
    case Edge::Left:
    case Edge::BottomLeft:
        left = right - w - cw;
        bottom = top + ch + h;
        break;
    case Edge::Top:
    case Edge::TopRight:
        top = bottom - h - ch;
        right = left + cw + w;
        break;
    case Edge::TopLeft:
        top = bottom - h - ch;
        left = right - w - cw;
        break;
    case Edge::None:
        break;
    }
    // Back from exclusive edges to a width and height.
    return QRect(left, top, right - left, bottom - top);
}

}
