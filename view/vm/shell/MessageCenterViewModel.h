#pragma once
// View model of the message centre page (MessageCenterWindow.qml), which
// creates it: the list of messages, the HTML of the message on show, and the
// page's loading state. Opening a message marks it read at once, locally and
// on the server.
#include <string>

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QUrl>

#include "MessagesDataModel.h"

class MessageCenterViewModel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("QML.Element", "auto")
    Q_PROPERTY(QAbstractListModel* dataModel READ dataModel CONSTANT)
    Q_PROPERTY(QString msgContent READ msgContent WRITE setMsgContent NOTIFY msgContentChanged)
    Q_PROPERTY(bool isShowLoading READ isShowLoading WRITE setIsShowLoading NOTIFY isShowLoadingChanged)
public:
    explicit MessageCenterViewModel(QObject* parent = nullptr);
    ~MessageCenterViewModel() override;

    QAbstractListModel* dataModel() const { return m_dataModel; }
    MessagesDataModel* messages() const { return m_dataModel; }

    QString msgContent() const { return m_msgContent; }
    // Emits msgContentChanged only when the text changes.
    void setMsgContent(const QString& msgContent);
    bool isShowLoading() const { return m_isShowLoading; }
    // Emits isShowLoadingChanged only when the flag changes.
    void setIsShowLoading(bool isShowLoading);

Q_SIGNALS:
    void msgContentChanged(QString msgContent);
    void isShowLoadingChanged(bool isShowLoading);

public Q_SLOTS:
    // Asks the messages model for the page after beforeId (empty: the first).
    void onFetchMore(std::string beforeId);

public:
    // The page's open parameters (JSON text); raises the loading state until
    // the first page answers.
    Q_INVOKABLE void onAttached(QString initParams);
    // Shows the message and, when it is unread, marks it read.
    Q_INVOKABLE void loadMsg(QString msgId);
    // Opens an http or https link in the system browser; other schemes are
    // refused.
    Q_INVOKABLE void openUrl(QUrl url);

private:
    MessagesDataModel* m_dataModel = nullptr;
    QString m_msgContent;
    bool m_isShowLoading = false;
};
