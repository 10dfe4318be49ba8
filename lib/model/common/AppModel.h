#pragma once
// Application-level behaviour that belongs to no window: server-domain
// fail-over, the system-tray icon, quitting and relaunching through the
// launcher, the exit strategy, and the launcher's failure counter.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "CommonDataType.h"
#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"

class QMenu;
class QSystemTrayIcon;

namespace App {
namespace DownloadCandidateDomain {
struct Res {
    // Where the candidate-domain list was saved; empty on failure.
    std::string path;
};
}
namespace ExchangeDomain {
struct Res {
    // True when a new domain pair was applied.
    bool exchanged = false;
};
}
}

class AppModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = AppModelType;

    // The operator's content server that lists the candidate domain pairs.
    static constexpr const char* kDefaultCandidateDomainUrl = "https://static.korvane.cloud/tx_hosts";
    // Setting that replaces the candidate list's address when not empty.
    static constexpr const char* kCandidateDomainUrlKey = "setting/candidateDomainUrl";
    // File name of the downloaded list inside the program's cache folder.
    static constexpr const char* kCandidateDomainFileName = "domains.json";

    using ExchangeDomainCallback = std::function<void(ModelResult, App::ExchangeDomain::Res)>;
    using DownloadCandidateDomainCallback = std::function<void(ModelResult, App::DownloadCandidateDomain::Res)>;

    explicit AppModel(QObject* parent = nullptr);
    ~AppModel() override;

    void init() override;
    // Resets the launcher's failure counter of this build.
    void uninit() override;

    // Domain fail-over: downloads the candidate list once per run (on first
    // use), then applies the first pair whose API host has not been tried in
    // this run. The callback answers on the GUI thread, possibly before this
    // call returns.
    void tryExchangeDomain(ExchangeDomainCallback callback);
    // Keeps the pair applied last as the saved domain for the next start.
    void useLastCandidateDomain();

    // Where closing the main window leads: 0 ask, 1 hide to the tray, 2 quit.
    // Any other stored value reads as 0.
    int exitStrategy() const;
    void setExitStrategy(int strategy);

    // Hides every window to the tray; without a system tray the windows are
    // minimised instead and the program keeps running.
    void minimizeToTray();
    // Ends the event loop with exit code 0; the normal shut-down follows.
    void exitApplication();
    // Starts the launcher of the install root and quits; shows a toast when
    // it cannot be started.
    void relaunchApplicationLauncher();

    // The candidate list's address (the product's by default).
    void setCandidateDomainUrl(std::string url);
    std::string candidateDomainUrl() const;

    // The pairs this run has switched to, in order of switching.
    const std::vector<CommonDataType::RepositoryDomain>& triedDomains() const { return m_triedDomains; }
    // Null before init.
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }

public Q_SLOTS:
    void onTrayIconActivated(int reason);
    void onUserInfoUpdated();

private:
    void downloadCandidateDomainFile(DownloadCandidateDomainCallback callback);
    bool exchangeDomain();
    void checkWorkingDirectory();
    void setupTrayIcon();
    void resetLaunchFailCounter();
    void setAllViewsVisible(bool visible);

    QSystemTrayIcon* m_trayIcon = nullptr;
    std::string m_candidateDomainFilePath;
    std::vector<CommonDataType::RepositoryDomain> m_triedDomains;

    std::unique_ptr<QMenu> m_trayMenu;
    std::string m_candidateDomainUrl = kDefaultCandidateDomainUrl;
};
