// The payment QR dialog as a real widget: the picture of the stand-in's
// order decoded from its data URL, the countdown to expiry, the paying
// time-out, and the cancellation asked for on closing before payment.
#include <limits>
#include <memory>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "PaymentDialog.h"
#include "PurchaseFixture.h"

using Payment::PaymentDialog;

namespace {

// Renders a size-by-size black square to PNG in memory and puts the data URL header before its
// Base64 bytes, giving text that pictureOf can turn back into a real image.
std::string pngDataUrl(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64().toStdString();
}

// Builds the order the dialog shows. By default its qrcode is a 40-pixel PNG data URL, so only
// callers that pass their own text get a broken or empty picture.
CommonDataType::QrcodeInfo order(const std::string& id, int timeLeft, std::string qrcode = pngDataUrl(40))
{
    CommonDataType::QrcodeInfo o;
    o.id = id;
    o.time_left = timeLeft;
    o.qrcode = std::move(qrcode);
    return o;
}

// Reads the status line under the code. The dialog must hold a QLabel named qrcodetext, because
// the result of findChild is used without a check.
QString qrcodeText(PaymentDialog& d) { return d.findChild<QLabel*>("qrcodetext")->text(); }

// Returns the first label named qrcode, or null, so tests can assert that it exists before they
// use it.
QLabel* qrLabel(PaymentDialog& d)
{
    for (auto* l : d.findChildren<QLabel*>("qrcode"))
        return l;
    return nullptr;
}

// Each case expects a picture exactly when the text decodes as Base64 into an image, where the
// text is the part after its last comma, or all of it with no comma. So "a,b," plus a URL still
// yields a picture, while an empty tail or bytes that are no image give a null one.
TEST(PaymentDialogPicture, DataUrlDecoding)
{
    struct Case {
        const char* name;
        std::string text;
        bool picture;
    };
    const std::string url = pngDataUrl(20);
    const std::vector<Case> cases = {
        { "data URL", url, true },
        { "no comma: decoded whole", url.substr(url.find(',') + 1), true },
        { "last part after several commas", "a,b," + url, true },
        { "not Base64", "data:image/png;base64,@@@@", false },
        { "Base64 but not a picture", "data:image/png;base64,aGVsbG8=", false },
        { "empty", "", false },
        { "ends with a comma", "data:image/png;base64,", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!PaymentDialog::pictureOf(c.text).isNull(), c.picture);
    }
}

TEST(PaymentDialogWidget, CountdownToExpiry)
{
    // The dialog lives on the heap. The QPointer turns null once the dialog is destroyed, and the
    // final check uses this to show that closing frees it after deferred deletions are flushed.
    auto* dialog = new PaymentDialog(order("qr-a", 2));
    QPointer<PaymentDialog> guard(dialog);
    ASSERT_TRUE(qrLabel(*dialog));
    EXPECT_FALSE(qrLabel(*dialog)->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(qrcodeText(*dialog), PaymentDialog::tr("Please scan QrCode to pay, will expired in %1s").arg(2));
    // onCountDown is called directly instead of waiting on a timer, and each call takes one second
    // off. Here 2 becomes 1, and the next call reaches 0 and switches to the expired state.
    dialog->onCountDown();
    EXPECT_EQ(qrcodeText(*dialog), PaymentDialog::tr("Please scan QrCode to pay, will expired in %1s").arg(1));
    // The dialog is never shown, so isVisible would be false for every child. isVisibleTo asks
    // instead whether the child would be visible with the dialog.
    EXPECT_FALSE(dialog->findChild<QLabel*>("expired")->isVisibleTo(dialog));
    dialog->onCountDown();
    EXPECT_EQ(qrcodeText(*dialog), PaymentDialog::tr("Qrcode has expired! Please back to regenerate order"));
    EXPECT_FALSE(qrLabel(*dialog)->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->findChild<QLabel*>("expired")->isVisibleTo(dialog));

    // A code that is already out of time expires at once; a broken picture
    // leaves the label empty.
    auto* expired = new PaymentDialog(order("qr-b", 0, "data:image/png;base64,###"));
    EXPECT_EQ(qrcodeText(*expired), PaymentDialog::tr("Qrcode has expired! Please back to regenerate order"));
    EXPECT_TRUE(qrLabel(*expired)->pixmap(Qt::ReturnByValue).isNull());
    dialog->close();
    expired->close();
    ViewTest::flushDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST(PaymentDialogWidget, ClosingCancelsOnlyBeforePayment)
{
    struct Case {
        int page;
        int cancels;
    };
    const std::vector<Case> cases = { { PaymentDialog::Scan, 1 }, { PaymentDialog::Paying, 1 },
                                      { PaymentDialog::Success, 0 }, { PaymentDialog::Failed, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        auto* dialog = new PaymentDialog(order("qr-1", 60));
        // updateQrcode replaces the order, so any cancellation must name qr-2 rather than qr-1.
        dialog->updateQrcode(order("qr-2", 30));
        dialog->setCurrentPage(c.page);
        std::vector<std::string> cancelled;
        QObject::connect(dialog, &PaymentDialog::sigCancelOrder,
                         [&](CommonDataType::QrcodeInfo o) { cancelled.push_back(o.id); });
        dialog->findChild<QPushButton*>("back")->click();
        ViewTest::flushDeletes();
        ASSERT_EQ(cancelled.size(), static_cast<size_t>(c.cancels));
        if (c.cancels) {
            EXPECT_EQ(cancelled[0], "qr-2"); // the newer order
        }
    }
}

TEST(PaymentDialogWidget, PayingTimeoutCancelsAndFails)
{
    auto* dialog = new PaymentDialog(order("qr-1", 60));
    QSignalSpy cancelled(dialog, &PaymentDialog::sigCancelOrder);
    dialog->setCurrentPage(PaymentDialog::Paying);
    // A zero-second time-out fires on the next pass of the event loop. On the Paying page it asks
    // to cancel once and moves to Failed.
    dialog->startPayingTimeout(0);
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->currentPage() == PaymentDialog::Failed; }, 5000));
    EXPECT_EQ(cancelled.count(), 1);
    dialog->close();
    ViewTest::flushDeletes();
    // Closing on the Failed page asks for no second cancellation.
    EXPECT_EQ(cancelled.count(), 1);

    // On another page the time-out does nothing.
    auto* paid = new PaymentDialog(order("qr-2", 60));
    QSignalSpy none(paid, &PaymentDialog::sigCancelOrder);
    paid->setCurrentPage(PaymentDialog::Success);
    paid->startPayingTimeout(0);
    // A zero timer started after it runs after it.
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    // Once the later timer has run, the dialog's zero time-out has had its turn and has left the
    // page and signals untouched.
    ASSERT_TRUE(TestEnv::waitFor([&] { return later; }, 5000));
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(paid->currentPage(), PaymentDialog::Success);
    paid->close();
    ViewTest::flushDeletes();
}

// A pushed time left whose milliseconds pass an int: the time-out stays armed
// at the longest wait a timer takes, and the order is not given up early
// (4294968 s would wrap to 704 ms; the others to nothing that fires).
TEST(PaymentDialogWidget, FarPayingTimeoutsWaitTheLongest)
{
    // 2147484 s is 2147484000 ms, just past the int maximum of 2147483647. The int maximum itself
    // is the extreme row.
    const int rows[] = { 2147484, 4294968, std::numeric_limits<int>::max() };
    for (int seconds : rows) {
        SCOPED_TRACE(seconds);
        auto* dialog = new PaymentDialog(order("qr-far", 60));
        QSignalSpy cancelled(dialog, &PaymentDialog::sigCancelOrder);
        dialog->setCurrentPage(PaymentDialog::Paying);
        dialog->startPayingTimeout(seconds);
        // The remaining wait must lie within a minute of the int maximum in milliseconds. This
        // shows the seconds were clamped rather than wrapped into a short or negative interval.
        EXPECT_GT(dialog->payingTimeoutRemainingMs(), std::numeric_limits<int>::max() - 60000);
        // Gives any timer that is already due a chance to fire, so giving up early would show here
        // as a cancellation.
        QCoreApplication::processEvents();
        EXPECT_EQ(cancelled.count(), 0);
        EXPECT_EQ(dialog->currentPage(), PaymentDialog::Paying);
        // Moving to Success first keeps the close from asking to cancel.
        dialog->setCurrentPage(PaymentDialog::Success);
        dialog->close();
        ViewTest::flushDeletes();
    }
}

class PaymentDialogOrder : public PurchaseFixture {
};

TEST_F(PaymentDialogOrder, ShowsTheStandInsQrImage)
{
    GenerateOrderParams params;
    params.recharge_id = "rc-std-30";
    params.count = 1;
    // await turns the model's callback into a returned pair of result and response. The order must
    // succeed before its QR info is passed to the dialog.
    auto [result, res] = await<Purchase::GenerateOrder::Res>([&](auto cb) { model->generateOrder(params, cb); });
    ASSERT_TRUE(result.success);
    auto* dialog = new PaymentDialog(res.qrcode_info);
    const QPixmap shown = qrLabel(*dialog)->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.width(), 160); // scaled to the label, square kept
    EXPECT_EQ(shown.height(), 160);
    // The generated order is expected to carry 900 seconds left, which the first countdown line
    // shows.
    EXPECT_EQ(qrcodeText(*dialog), PaymentDialog::tr("Please scan QrCode to pay, will expired in %1s").arg(900));
    // On the Success page, closing asks for no cancellation of the generated order.
    dialog->setCurrentPage(PaymentDialog::Success);
    dialog->close();
    ViewTest::flushDeletes();
}

}
