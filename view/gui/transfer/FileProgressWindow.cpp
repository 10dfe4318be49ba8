/*
 * Holds the shared parts of the transfer progress windows: a row type showing device, file and
 * status, and a window frame that lists such rows. A subclass supplies status wording via
 * statusDesc and creates its rows via newItem. The view model adds rows through addItem and
 * changes them through updateItem, matched by device id and file name. The constructor builds
 * nothing, so a subclass calls setupUi before any row is added.
 */
#include "FileProgressWindow.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

#include "ElidedText.h"
#include "Log.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

FileProgressItem::FileProgressItem(QString deviceId, QString deviceName, QString fileName,
                                   const QString& deviceText, QWidget* parent)
    : QWidget(parent)
    , m_deviceId(std::move(deviceId))
    , m_deviceName(std::move(deviceName))
    , m_fileName(std::move(fileName))
{
    // Each row is 420 x 30. The device label has a fixed 176 pixels, and the file name takes the
    // width left beside the status text.
    setFixedSize(420, 30);
    QHBoxLayout* layout = newHBoxLayout();
    layout->setContentsMargins(8, 0, 8, 0);
    setLayout(layout);

    // Names come from the server and the user: shown as written.
    m_deviceLabel = new QLabel(this);
    m_deviceLabel->setObjectName(QStringLiteral("devicelbl"));
    m_deviceLabel->setTextFormat(Qt::PlainText);
    m_deviceLabel->setFixedWidth(176);
    m_deviceLabel->setText(deviceText);
    layout->addWidget(m_deviceLabel);

    QHBoxLayout* fileLayout = newHBoxLayout();
    fileLayout->setSpacing(5);
    m_fileLabel = new ElidedLineLabel(this);
    m_fileLabel->setObjectName(QStringLiteral("filelbl"));
    m_fileLabel->setTextFormat(Qt::PlainText);
    m_fileLabel->setText(m_fileName);
    // Tooltips may be rendered as rich text, so escaping keeps markup-like characters in a file
    // name visible as written.
    m_fileLabel->setToolTip(m_fileName.toHtmlEscaped());
    fileLayout->addWidget(m_fileLabel, 1);
    m_statusLabel = new QLabel(this);
    fileLayout->addWidget(m_statusLabel);
    layout->addLayout(fileLayout);
}

void FileProgressItem::setStatus(int status)
{
    m_status = status;
    // Any status other than succeeded or failed, running included, clears the property and falls
    // back to the sheet's default look.
    const QString color = status == FileProgressViewModel::kSucceeded ? QStringLiteral("success")
        : status == FileProgressViewModel::kFailed                      ? QStringLiteral("fail")
                                                                        : QString();
    QWidget* const labels[] = { m_deviceLabel, m_fileLabel, m_statusLabel };
    for (QWidget* label : labels)
        label->setProperty("color", color);
    // statusDesc is pure virtual, so setStatus is only usable once the subclass part exists, which
    // is why the subclass sets the first status after construction.
    m_statusLabel->setText(statusDesc(status));
    // Qt does not re-match style-sheet selectors when a dynamic property changes, so each label
    // goes through repolish after its property and text are set.
    for (QWidget* label : labels)
        repolish(label);
}

QString FileProgressItem::describe(int status, const QString& running, const QString& succeeded,
                                   const QString& failed)
{
    switch (status) {
    case FileProgressViewModel::kRunning:
        return running;
    case FileProgressViewModel::kSucceeded:
        return succeeded;
    case FileProgressViewModel::kFailed:
        return failed;
    // An unknown status is logged, and the caller receives an empty text.
    default:
        LOG_WARN("unknown");
        return QString();
    }
}

// m_listLayout stays null until setupUi runs, and items, addItem and updateItem all use it.
FileProgressWindow::FileProgressWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
{
}

void FileProgressWindow::setupUi(const QString& styleSheet, const QString& title, const QString& okText)
{
    loadStyleSheet(styleSheet);
    setFixedSize(462, 308);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    layout->addWidget(newDialogTitleBar(this, title, {}, &m_title, &m_close));

    QVBoxLayout* body = newVBoxLayout();
    body->setContentsMargins(14, 26, 14, 12);
    body->setSpacing(14);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("contentwi"));
    m_listLayout = newVBoxLayout();
    m_listLayout->addStretch();
    content->setLayout(m_listLayout);
    scroll->setWidget(content);
    body->addWidget(scroll);

    m_ok = new UxDefaultButton(this);
    m_ok->setObjectName(QStringLiteral("btn"));
    m_ok->setFixedHeight(24);
    m_ok->setText(okText);
    // OK only closes the window and sends nothing to a view model.
    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);
    body->addWidget(m_ok, 0, Qt::AlignHCenter);
    layout->addLayout(body);
}

std::vector<FileProgressItem*> FileProgressWindow::items() const
{
    std::vector<FileProgressItem*> out;
    // The stretch item has no widget, and qobject_cast on null gives null, so it is skipped.
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto* item = qobject_cast<FileProgressItem*>(m_listLayout->itemAt(i)->widget()))
            out.push_back(item);
    }
    return out;
}

void FileProgressWindow::addItem(QString deviceId, QString deviceName, QString fileName, int status)
{
    // Before the trailing stretch, so that rows stay at the top.
    m_listLayout->insertWidget(m_listLayout->count() - 1,
                               newItem(std::move(deviceId), std::move(deviceName), std::move(fileName), status));
}

void FileProgressWindow::updateItem(QString deviceId, QString fileName, int status)
{
    // Every row with the same device id and file name is updated. A pair that matches no row
    // changes nothing.
    for (FileProgressItem* item : items()) {
        if (item->deviceId() == deviceId && item->fileName() == fileName)
            item->setStatus(status);
    }
}
