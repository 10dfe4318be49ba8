#pragma once
#include <vector>

#include <QString>
#include <QWidget>

#include "FileProgressViewModel.h"
#include "ZorBaseWindow.h"

class ElidedLineLabel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One row of a progress window: a device, a file and how the job on them
// stands. The labels carry the dynamic property "color" ("success", "fail"
// or empty) on which the window's sheet selects.
class FileProgressItem : public QWidget {
    Q_OBJECT
public:
    QString deviceId() const { return m_deviceId; }
    QString deviceName() const { return m_deviceName; }
    QString fileName() const { return m_fileName; }
    int status() const { return m_status; }
    QLabel* deviceLabel() const { return m_deviceLabel; }
    ElidedLineLabel* fileLabel() const { return m_fileLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }

    void setStatus(int status);
    virtual QString statusDesc(int status) const = 0;

protected:
    // deviceText: the device label's text, in the row class's own words.
    // The subclass sets the first status once it is constructed.
    FileProgressItem(QString deviceId, QString deviceName, QString fileName, const QString& deviceText,
                     QWidget* parent);
    // The status text of the three states; others give an empty text.
    static QString describe(int status, const QString& running, const QString& succeeded, const QString& failed);

private:
    QString m_deviceId;
    QString m_deviceName;
    QString m_fileName;
    int m_status = -1;
    QLabel* m_deviceLabel = nullptr;
    ElidedLineLabel* m_fileLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
};

// The frame both progress windows share: title bar, a scrolled list of rows
// and an OK button that closes the window. Subclasses make the rows and the
// view model.
class FileProgressWindow : public ZorBaseWindow, public FileProgressViewModel::Delegate {
    Q_OBJECT
public:
    std::vector<FileProgressItem*> items() const;
    QLabel* titleLabel() const { return m_title; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* okButton() const { return m_ok; }

    void addItem(QString deviceId, QString deviceName, QString fileName, int status) override;
    void updateItem(QString deviceId, QString fileName, int status) override;

protected:
    explicit FileProgressWindow(OpenParams params);
    void setupUi(const QString& styleSheet, const QString& title, const QString& okText);
    virtual FileProgressItem* newItem(QString deviceId, QString deviceName, QString fileName, int status) = 0;

private:
    QLabel* m_title = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_ok = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};
