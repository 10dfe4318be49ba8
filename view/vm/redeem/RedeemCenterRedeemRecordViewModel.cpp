/*
 * Pages through the account's redemption records, kPerPage at a time. reload raises a generation
 * counter and restarts at page 0, while loadMoreRecord asks for the next page unless all pages are
 * in or one is on its way. Every answer passes through onRecords, which drops answers of an older
 * generation, turns records into rows, and replaces the list for page 0 or appends for later
 * pages. An empty page ends the listing.
 */
#include "RedeemCenterRedeemRecordViewModel.h"

#include <QDateTime>

#include "BidiText.h"
#include "CommonRequest.h"
#include "Log.h"
#include "ModelResult.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

RedeemRecord RedeemRecord::from(const CommonDataType::ExchangeRecord& record)
{
    RedeemRecord r;
    r.code = QString::fromStdString(record.code);
    // The device name is isolated so right-to-left text cannot reorder the count: "Phone" and 30
    // give "Phone 30Days" untranslated.
    r.device = RedeemCenterRedeemRecordViewModel::tr("%1 %2Days")
                   .arg(Util::bidiIsolated(QString::fromStdString(record.device_name)), QString::number(record.days));
    // exchange_time is read as seconds since the epoch in UTC and shown in local time.
    r.time = QDateTime::fromSecsSinceEpoch(record.exchange_time, Qt::UTC)
                 .toLocalTime()
                 .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    return r;
}

RedeemCenterRedeemRecordViewModel::RedeemCenterRedeemRecordViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCenterRedeemRecordViewModel::init(OpenParams)
{
}

void RedeemCenterRedeemRecordViewModel::reload()
{
    ++m_generation;
    m_allLoaded = false;
    m_loadedPage = -1;
    // Cleared so the new page 0 is not blocked by a request of the old listing; that request's
    // answer is dropped by its generation.
    m_loading = false;
    queryRedeemRecords(0);
}

void RedeemCenterRedeemRecordViewModel::loadMoreRecord()
{
    LOG_DEBUG("loadMoreRecord, loadedPage={}, allLoaded={}, loading={}", m_loadedPage, m_allLoaded, m_loading);
    if (m_allLoaded || m_loading)
        return;
    queryRedeemRecords(m_loadedPage + 1);
}

void RedeemCenterRedeemRecordViewModel::queryRedeemRecords(int page)
{
    m_loading = true;
    m_delegate->showLoading(true);
    // Captured with the page so onRecords can tell this answer from one of a later reload.
    const int generation = m_generation;
    CommonRequest().exchangeRecords(
        page, kPerPage,
        weakCallback(shared_from_this(), [this, generation, page](const ExchangeRecordsResp& resp) {
            const ModelResult result(resp);
            onRecords(generation, page, result.success, QString::fromStdString(result.message), resp.records);
        }));
}

void RedeemCenterRedeemRecordViewModel::onRecords(int generation, int page, bool ok, const QString& message,
                                                  const std::vector<CommonDataType::ExchangeRecord>& records)
{
    // A stale answer leaves m_loading and the overlay alone, because the current request owns
    // them.
    if (generation != m_generation) {
        LOG_DEBUG("redeem records page {} of an earlier listing dropped", page);
        return;
    }
    m_loading = false;
    m_delegate->showLoading(false);
    if (!ok) {
        // Paging stays where it was, so the next scroll asks for this page again.
        if (auto notifications = getModel<UINotificationModel>())
            notifications->showToast(message.toStdString(), false);
        return;
    }
    // An empty page ends paging and leaves m_loadedPage where it was.
    if (records.empty()) {
        m_allLoaded = true;
        return;
    }
    m_loadedPage = page;
    LOG_DEBUG("loadedPage {}", m_loadedPage);
    std::vector<RedeemRecord> rows;
    rows.reserve(records.size());
    for (const auto& r : records)
        rows.push_back(RedeemRecord::from(r));
    // Page 0 starts a listing, so it replaces the rows; later pages add to them.
    if (page == 0)
        m_delegate->setRecords(std::move(rows));
    else
        m_delegate->appendRecords(std::move(rows));
}
