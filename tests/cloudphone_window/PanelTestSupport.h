#pragma once
// Shared by the tests of the device window's side panels: a host window for
// a panel, the dialogs a panel asks with, and clearing what a test left.
#include <memory>

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "TestEnv.h"

namespace PanelTest {

// A shown window of the device window's default size to hold a panel.
inline std::unique_ptr<QWidget> newHost()
{
    auto host = std::make_unique<QWidget>();
    host->resize(528, 901);
    host->show();
    return host;
}

// Answers the confirm dialog on show: OK or Cancel.
inline void answer(bool ok)
{
    ConfirmDialog* d = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(d) << "no dialog";
    if (ok)
        d->accept();
    else
        d->reject();
}

}
