// Group headers of the device page and of the IP-proxy picker show a group's
// name exactly as the user wrote it, whatever placeholders it holds, inside a
// bidirectional isolate so that the count stays after it.
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "BidiText.h"
#include "DeviceListView.h"
#include "IpAgentDeviceGroupList.h"

namespace {

// The header text for name and count, filled in one pass as the user would
// expect to read it.
QString expected(const char* context, const QString& name, int count)
{
    QString text = QCoreApplication::translate(context, "%1(%2)");
    text.replace(QLatin1String("%2"), QString::number(count));
    const int at = text.indexOf(QLatin1String("%1"));
    return text.replace(at, 2, Util::bidiIsolated(name));
}

const QString kNames[] = { "a%1", "%2", "%1%2", "100%", "%L1", "%%1", "组%1(%2)", "plain",
                           QChar(0x202E) + QStringLiteral("ZQ-ecivres"), QStringLiteral("שלום"),
                           QChar(0x2069) + QStringLiteral("a") + QChar(0x2067) };

}

TEST(GroupHeaderNames, PlaceholdersAndDirectionMarksInANameAreShownAsWritten)
{
    for (const QString& name : kNames) {
        SCOPED_TRACE(name.toStdString());
        DeviceGroupListHeader page(DeviceGroupInfo { name, "grp-1" });
        page.setGroupName(name);
        page.setCount(3);
        EXPECT_EQ(page.nameLabel()->text(), expected("DeviceGroupListHeader", name, 3));

        IpAgentDeviceGroupListHeader picker(DeviceGroupInfo { name, "grp-1" }, nullptr);
        picker.setGroupName(name);
        picker.setDeviceCount(12);
        EXPECT_EQ(picker.nameLabel()->text(), expected("IpAgentDeviceGroupListHeader", name, 12));
    }
}
