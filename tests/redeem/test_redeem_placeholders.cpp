// Names from the server shown in the redeem centre keep any placeholders
// they hold: a device or type named "a%1" is shown as written.
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "RedeemCenterRedeemRecordViewModel.h"
#include "BidiText.h"
#include "RedeemCenterRenewalInputRedeemCodeView.h"

namespace {

// template with %1 and %2 filled in one pass.
QString fill(const char* context, const char* source, const QString& first, const QString& second)
{
    QString text = QCoreApplication::translate(context, source);
    const int at1 = text.indexOf(QLatin1String("%1"));
    const int at2 = text.indexOf(QLatin1String("%2"));
    if (at2 > at1)
        return text.replace(at2, 2, second).replace(at1, 2, first);
    return text.replace(at1, 2, first).replace(at2, 2, second);
}

const char* const kNames[] = { "a%1", "%2", "%1%2", "100%", "%L1", "机%1(%2)" };

}

TEST(RedeemPlaceholders, ServerNamesAreShownAsWritten)
{
    RedeemCenterRenewalInputRedeemCodeView view;
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        CommonDataType::ExchangeRecord record;
        record.device_name = name;
        record.days = 30;
        const QString isolated = Util::bidiIsolated(QString::fromUtf8(name));
        EXPECT_EQ(RedeemRecord::from(record).device, fill("RedeemCenterRedeemRecordViewModel", "%1 %2Days", isolated, "30"));

        view.setSelectedDevices(name, "standard", { "d1", "d2" });
        EXPECT_EQ(view.selectionLabel()->text(), fill("RedeemCenterRenewalInputRedeemCodeView",
                                                      "Selected Device:%1 - Selected Count:%2",
                                                      isolated, "2"));
    }
}
