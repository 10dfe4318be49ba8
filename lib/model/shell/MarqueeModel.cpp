#include "MarqueeModel.h"

#include <utility>

#include <QPointer>
#include <QTimer>

#include "CommonRequest.h"
#include "Log.h"
#include "OutsideNumbers.h"
#include "PushSrv.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "utils.h"

MarqueeModel::MarqueeModel(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_now([] { return Util::currentSecs(); })
{
    m_timer->setSingleShot(true);
    // The end time is a deadline: a coarse timer may fire a little early.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &MarqueeModel::onMarqueeTimeout);
}

void MarqueeModel::init()
{
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserInfoUpdated, this, &MarqueeModel::onUserInfoUpdated);
    if (ZorApplication* app = ZorApplication::instance()) {
        if (auto push = app->pushService()) {
            connect(push.get(), &PushSrv::sigPushNews, this, &MarqueeModel::onPushNews);
            connect(push.get(), &PushSrv::sigPushNewsRemoved, this, &MarqueeModel::onPushNewsRemoved);
        }
    }
}

void MarqueeModel::uninit()
{
    m_timer->stop();
}

void MarqueeModel::setMaxTimerInterval(int ms)
{
    m_maxTimerIntervalMs = ms > 0 ? ms : 1;
}

void MarqueeModel::setClock(std::function<int64_t()> nowSecs)
{
    if (nowSecs)
        m_now = std::move(nowSecs);
}

void MarqueeModel::onUserInfoUpdated()
{
    queryLatestMarquee();
}

void MarqueeModel::queryLatestMarquee()
{
    QPointer<MarqueeModel> self(this);
    CommonRequest().getNews([self](const GetNewsResp& resp) {
        if (!self)
            return;
        if (!resp.ok) {
            LOG_ERROR("MarqueeModel::queryLatestMarquee failed, msg: {}",
                      !resp.errmsgcn.empty() ? resp.errmsgcn : resp.errmsg);
            return;
        }
        self->m_current.id = resp.body.id;
        self->m_current.content = resp.body.content;
        self->m_current.valid_end_time = resp.body.valid_end_time;
        self->onMarqueeUpdated();
    });
}

void MarqueeModel::onPushNews(PushDataType::News param)
{
    // A pushed item replaces the current one whatever its id.
    m_current = std::move(param);
    onMarqueeUpdated();
}

void MarqueeModel::onPushNewsRemoved(PushDataType::NewsRemoved param)
{
    if (m_current.id.empty() || m_current.id != param.id)
        return;
    LOG_DEBUG("marquee news removed, id={}", param.id);
    hideMarquee(true);
}

void MarqueeModel::armTimer(int64_t remainingSecs)
{
    m_timer->stop();
    m_timer->start(Util::boundedMsecs(remainingSecs, m_maxTimerIntervalMs));
}

void MarqueeModel::onMarqueeUpdated()
{
    const int64_t remaining = Util::saturatingSub(m_current.valid_end_time, m_now());
    if (!m_current.content.empty() && remaining > 0) {
        armTimer(remaining);
        LOG_DEBUG("showing marquee id: {}", m_current.id);
        Q_EMIT sigShowMarquee(m_current.content);
        return;
    }
    // Empty or already expired: dropped without asking the server again, so
    // a server that keeps answering with an expired item is asked once.
    hideMarquee(false);
}

void MarqueeModel::hideMarquee(bool recheck)
{
    m_timer->stop();
    m_current = PushDataType::News {};
    Q_EMIT sigHideMarquee();
    if (recheck) {
        LOG_DEBUG("recheck marquee");
        queryLatestMarquee();
    }
}

void MarqueeModel::onMarqueeTimeout()
{
    // A wait cut short by the longest interval ends before the item does:
    // keep showing it and wait for the rest.
    const int64_t remaining = Util::saturatingSub(m_current.valid_end_time, m_now());
    if (!m_current.content.empty() && remaining > 0) {
        LOG_DEBUG("marquee still valid, {} s left", remaining);
        armTimer(remaining);
        return;
    }
    LOG_INFO("marquee timeout");
    hideMarquee(true);
}
