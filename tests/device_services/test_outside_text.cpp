// Text from the server in the transfer and lending rows: names, numbers,
// phones and model codes that look like markup are shown as typed, in plain
// text, and nothing they name is read or drawn.
#include <functional>
#include <memory>
#include <string>

#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "DeviceAccreditWindow.h"
#include "GreenPicture.h"
#include "DeviceTransferWindow.h"
#include "TestEnv.h"
#include "TooltipControls.h"
#include "TooltipWindow.h"

namespace {

// Builds one string that is markup in three ways at once: an image of a local picture file, a
// link, and a stylesheet that paints the same picture as a background. Every server text field of
// each widget gets this string. The test then checks that the labels stay plain text and that no
// pixel of the picture reaches the screen.
TEST(DeviceServiceOutsideText, RowsShowServerTextAsTyped)
{
    // The picture is written under a temporary directory so that the image tag and the stylesheet
    // both point at a real file whose pixels could be found if either were rendered.
    QTemporaryDir dir(TestEnv::root() + "/outside-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    // Without a picture on disk, finding no drawn pixels further down would prove nothing, so an
    // empty path stops the test here.
    const QString picture = GreenPicture::write(dir.path());
    ASSERT_FALSE(picture.isEmpty());
    // The picture is named once as a file URL inside the image tag and once as a bare path inside
    // the stylesheet, so both ways of naming the file are covered.
    const std::string hostile = "<img src=\"" + QUrl::fromLocalFile(picture).toString().toStdString()
        + "\" width=64 height=64><a href=\"https://example.invalid/\">link</a>"
          "<style>* { background-image: url(" + picture.toStdString() + "); }</style>";
    // The same markup as a QString, used to look for the whole string verbatim in a label's text.
    const QString typed = QString::fromStdString(hostile);

    CommonDataType::Device device;
    device.id = "d1";
    device.name = hostile;
    device.can_accredit = true;
    CommonDataType::DeviceTransferRecord transfer;
    transfer.id = hostile;
    transfer.to_phone = hostile;
    CommonDataType::TransferDetail detail;
    detail.mobile_type_code = hostile;
    detail.remain_time = 3600;
    transfer.transfer_detail = { detail };
    CommonDataType::AccreditOrderRecord orderRecord;
    orderRecord.order_no = hostile;
    CommonDataType::AccreditRecord lent;
    lent.device_name = hostile;
    lent.left_time = 3600;
    CommonDataType::AccreditOrder order;
    order.order_no = hostile;
    order.accredit_phone = hostile;
    order.accredited_phone = hostile;

    // Each site pairs a name for the failure trace with a factory, so each widget is built fresh
    // from the shared records inside the loop.
    const struct {
        const char* name;
        std::function<QWidget*()> make;
    } sites[] = {
        { "transfer picker row", [&] { return new TransferDeviceItem(device); } },
        { "lending picker row", [&] { return new AccreditDeviceItem(device); } },
        { "transfer record", [&] { return new RecordItem(transfer); } },
        { "lending order, lender's side", [&] { return new AccreditOrderRecordItem(orderRecord, AccreditMode::Lender); } },
        { "lending order, receiver's side",
          [&] { return new AccreditOrderRecordItem(orderRecord, AccreditMode::Receiver); } },
        { "lent device", [&] { return new AccreditDeviceRecordItem(lent, AccreditMode::Lender); } },
        { "order summary", [&] { return new AccreditOrderInfoItem(order); } },
    };
    for (const auto& site : sites) {
        SCOPED_TRACE(site.name);
        // The widget has no parent, so the unique_ptr owns it and deletes it at the end of each
        // pass.
        std::unique_ptr<QWidget> widget(site.make());
        // A non-zero size gives the labels an area to paint in before drawn pixels are counted.
        widget->resize(600, 120);
        bool shown = false;
        // Every label that shows the server's text shows it as plain text.
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            // Only labels that hold the markup are checked; captions, counts and times in the same
            // widget may use any text format.
            if (!label->text().contains(QStringLiteral("<img")))
                continue;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            // At least one label per widget must hold the whole string unchanged, so a field that
            // was dropped or cut short fails the check below.
            shown = shown || label->text().contains(typed);
        }
        EXPECT_TRUE(shown) << "the text is shown as typed";
        // Zero pixels means neither the image tag nor the stylesheet background was drawn anywhere
        // in the widget.
        EXPECT_EQ(GreenPicture::drawnPixels(widget.get()), 0) << "the picture was drawn";
    }

    // The transfer record's "Detail" tooltip names the model codes as typed.
    RecordItem record(transfer);
    // The tooltip is found by its object name, and ASSERT ends the test if it is missing, since
    // the lines after it would dereference null.
    auto* tip = record.findChild<TooltipLabel*>("recordDetail");
    ASSERT_TRUE(tip);
    // The tooltip text sits in the label of the tooltip's own window, not in the record item.
    QLabel* tipLabel = tip->tooltipWindow()->label();
    EXPECT_EQ(tipLabel->textFormat(), Qt::PlainText);
    EXPECT_TRUE(tipLabel->text().contains(typed));
    EXPECT_EQ(GreenPicture::drawnPixels(tip->tooltipWindow()), 0);
}

}
