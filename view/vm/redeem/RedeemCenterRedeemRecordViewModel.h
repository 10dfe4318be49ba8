#pragma once
// Behind the redemption record tab: the account's redemption history, read
// from the server 20 records a page as the user scrolls down.
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "LendingRecords.h"
#include "OpenParams.h"

// One row as shown: the code, "<device> <days>Days" and the local time.
struct RedeemRecord {
    QString code;
    QString device;
    QString time;

    static RedeemRecord from(const CommonDataType::ExchangeRecord& record);
};

class RedeemCenterRedeemRecordViewModel : public QObject,
                                          public std::enable_shared_from_this<RedeemCenterRedeemRecordViewModel> {
    Q_OBJECT
public:
    static constexpr int kPerPage = 20;

    class Delegate {
    public:
        virtual void showLoading(bool show) = 0;
        virtual void setRecords(std::vector<RedeemRecord> records) = 0;
        virtual void appendRecords(std::vector<RedeemRecord> records) = 0;
    };

    explicit RedeemCenterRedeemRecordViewModel(Delegate* delegate);

    void init(OpenParams params);
    // Starts over at page 0; an answer still on its way for the earlier
    // listing is dropped when it arrives.
    void reload();
    // The page after the last one loaded, unless every page is in, or a page
    // is already on its way (a scroll burst asks once).
    void loadMoreRecord();
    void queryRedeemRecords(int page);

    bool allLoaded() const { return m_allLoaded; }
    // -1 until page 0 arrived with records.
    int loadedPage() const { return m_loadedPage; }
    bool loading() const { return m_loading; }

private:
    void onRecords(int generation, int page, bool ok, const QString& message,
                   const std::vector<CommonDataType::ExchangeRecord>& records);

    Delegate* m_delegate = nullptr;
    bool m_allLoaded = false;
    int m_loadedPage = -1;
    bool m_loading = false;
    // Raised by every reload; answers of an older listing are stale.
    int m_generation = 0;
};
