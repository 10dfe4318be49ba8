#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "DeviceServiceSupport.h"
#include "OpenParams.h"

// One row of the replacement history.
struct ReplaceRecordRow {
    std::string deviceName;
    std::string replaceTime; // local time, "yyyy/MM/dd hh:mm:ss"
};

// Behind the "Replace Record" tab: reads the replacement history page by
// page. A fresh load starts at page 0 and replaces the rows; each further
// page is appended; a page without records ends the list. While a page is
// under way a further "load more" is ignored, and a fresh load makes the
// answers still under way stale.
class DeviceReplacementReplaceRecordViewModel : public QObject,
                                                public std::enable_shared_from_this<DeviceReplacementReplaceRecordViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void showLoading(bool show) = 0;
        virtual void setRecords(std::vector<ReplaceRecordRow> rows) = 0;
        virtual void appendRecords(std::vector<ReplaceRecordRow> rows) = 0;

    protected:
        ~Delegate() = default;
    };

    explicit DeviceReplacementReplaceRecordViewModel(Delegate* delegate);

    void init(OpenParams params);
    void refreshRecords();
    void loadMoreRecord();

    bool allLoaded() const { return m_allLoaded; }
    int loadedPage() const { return m_loadedPage; }
    bool loading() const { return m_loading; }

    static std::string formatTime(int64_t seconds);

private:
    void queryReplaceRecords(int page);

    Delegate* m_delegate;
    bool m_allLoaded = false;
    int m_loadedPage = 0;
    bool m_loading = false;
    DeviceService::LatestRequest m_latest;
};
