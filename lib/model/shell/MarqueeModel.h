#pragma once
// The one news line the server wants shown as a scrolling banner: fetched
// when the user record arrives, replaced or withdrawn by pushes, hidden when
// its end time passes (after which the server is asked again).
#include <cstdint>
#include <functional>
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "OutsideNumbers.h"
#include "PushDataType.h"

class QTimer;

class MarqueeModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = MarqueeModelType;
    // The longest single wait; a later end is reached in several.
    static constexpr int kMaxTimerIntervalMs = Util::kLongestTimerMs;

    explicit MarqueeModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // Drops the current item; with recheck the server is asked again.
    void hideMarquee(bool recheck);
    // Asks the server for the current news item.
    void queryLatestMarquee();

    // The item on show; empty id and content when there is none.
    const PushDataType::News& current() const { return m_current; }

    // Longest single wait of the end-of-validity timer; an end further ahead
    // is reached in several waits.
    void setMaxTimerInterval(int ms);
    // Epoch seconds now; the system clock by default.
    void setClock(std::function<int64_t()> nowSecs);

Q_SIGNALS:
    void sigShowMarquee(std::string msg);
    void sigHideMarquee();

public Q_SLOTS:
    void onUserInfoUpdated();
    void onMarqueeTimeout();
    void onPushNews(PushDataType::News param);
    void onPushNewsRemoved(PushDataType::NewsRemoved param);

private:
    void onMarqueeUpdated();
    // Waits until the end time, or the longest wait when that is further.
    void armTimer(int64_t remainingSecs);

    PushDataType::News m_current;
    QTimer* m_timer = nullptr;
    int m_maxTimerIntervalMs = kMaxTimerIntervalMs;
    std::function<int64_t()> m_now;
};
