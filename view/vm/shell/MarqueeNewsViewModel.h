#pragma once
// View model of the news banner page (MarqueeNewsView.qml), which creates it:
// follows the marquee news model's text; the banner's close button drops the
// item. Showing and hiding the banner is the device page's business.
#include <string>

#include <QObject>
#include <QString>

class MarqueeNewsViewModel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("QML.Element", "auto")
    Q_PROPERTY(QString msgContent READ msgContent WRITE setMsgContent NOTIFY msgContentChanged)
public:
    explicit MarqueeNewsViewModel(QObject* parent = nullptr);
    ~MarqueeNewsViewModel() override;

    QString msgContent() const { return m_msgContent; }
    // Emits msgContentChanged only when the text changes.
    void setMsgContent(const QString& msgContent);

Q_SIGNALS:
    void msgContentChanged(QString msgContent);

public Q_SLOTS:
    // The model's line to show (UTF-8).
    void onShowMarquee(std::string msg);

public:
    // The page's open parameters (JSON text); an item announced before the
    // page existed is not asked for.
    Q_INVOKABLE void onAttached(QString initParams);
    // Drops the current item without asking the server again.
    Q_INVOKABLE void hideMarquee();

private:
    QString m_msgContent;
};
