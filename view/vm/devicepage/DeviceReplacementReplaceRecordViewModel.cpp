/*
 * Loads the replacement history through CommonRequest one page of DeviceService::kPageSize at a
 * time and hands the rows to the delegate. m_loading, m_loadedPage and m_allLoaded track the
 * paging, and the serial numbers from m_latest let only the newest request's answer change that
 * state.
 */
#include "DeviceReplacementReplaceRecordViewModel.h"

#include <QDateTime>

#include "CommonRequest.h"
#include "Log.h"

DeviceReplacementReplaceRecordViewModel::DeviceReplacementReplaceRecordViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeviceReplacementReplaceRecordViewModel::init(OpenParams)
{
}

void DeviceReplacementReplaceRecordViewModel::refreshRecords()
{
    // A refresh is not blocked by m_loading: it starts page 0 anew, and its new serial makes any
    // answer still under way stale.
    m_allLoaded = false;
    m_loadedPage = 0;
    queryReplaceRecords(0);
}

void DeviceReplacementReplaceRecordViewModel::loadMoreRecord()
{
    LOG_DEBUG("loadMoreRecord, loadedPage={}, allLoaded={}", m_loadedPage, m_allLoaded);
    if (m_allLoaded || m_loading)
        return;
    queryReplaceRecords(m_loadedPage + 1);
}

void DeviceReplacementReplaceRecordViewModel::queryReplaceRecords(int page)
{
    m_loading = true;
    const int serial = m_latest.next();
    m_delegate->showLoading(true);
    std::weak_ptr<DeviceReplacementReplaceRecordViewModel> weak = weak_from_this();
    CommonRequest().deviceReplaceRecords(
        page, DeviceService::kPageSize, [weak, this, page, serial](const DeviceReplaceRecordsResp& resp) {
            // A stale answer, or one arriving after the view model is gone, changes nothing,
            // including m_loading, which the newer request owns.
            if (!weak.lock() || !m_latest.isCurrent(serial))
                return;
            m_loading = false;
            m_delegate->showLoading(false);
            if (!resp.ok) {
                // On failure m_loadedPage stays the same, so the next load-more asks for the same
                // page again.
                DeviceService::toastFailure(!resp.errmsgcn.empty() ? resp.errmsgcn : resp.errmsg);
                return;
            }
            if (resp.records.empty()) {
                // An empty page ends paging without advancing m_loadedPage.
                m_allLoaded = true;
                return;
            }
            m_loadedPage = page;
            LOG_DEBUG("loadedPage {}", m_loadedPage);
            std::vector<ReplaceRecordRow> rows;
            for (const auto& record : resp.records)
                rows.push_back({ record.device_name, formatTime(record.create_time) });
            if (page == 0)
                m_delegate->setRecords(std::move(rows));
            else
                m_delegate->appendRecords(std::move(rows));
        });
}

std::string DeviceReplacementReplaceRecordViewModel::formatTime(int64_t seconds)
{
    // Example: 86400 seconds is 1970/01/02 00:00:00 in UTC, which is then shown in the machine's
    // local time zone.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .toLocalTime()
        .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))
        .toStdString();
}
