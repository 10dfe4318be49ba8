/*
 * Handles application-wide chores: the tray icon and its menu, checking the working directory, the
 * exit strategy, resetting the launcher's fail counter, and switching API domains. Domain
 * switching runs in this order: download a candidate list once (tryExchangeDomain), then on each
 * exchangeDomain call move to the next list entry not yet tried, with the environment's own
 * domains appended last. m_triedDomains records every domain used, and useLastCandidateDomain
 * stores the newest one in the repository.
 */
#include "AppModel.h"

#include <exception>
#include <stdexcept>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "JsonParse.h"
#include "LauncherInfo.h"
#include "LauncherRepository.h"
#include "LauncherUtil.h"
#include "LinkRules.h"
#include "Log.h"
#include "RepositoryModel.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"
#include "http.h"
#include "utils.h"

namespace {

ModelResult makeResult(bool success, std::string message)
{
    ModelResult result(std::move(message));
    result.success = success;
    return result;
}

std::shared_ptr<ZorViewManager> viewManager()
{
    ZorApplication* app = ZorApplication::instance();
    return app ? app->viewManager() : nullptr;
}

}

AppModel::AppModel(QObject* parent)
    : QObject(parent)
{
}

// m_trayIcon is a Qt child and would otherwise be deleted by the QObject base destructor, which
// runs after the m_trayMenu member has already been destroyed.
AppModel::~AppModel()
{
    // The icon refers to the menu; let it go first.
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

void AppModel::init()
{
    checkWorkingDirectory();
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserInfoUpdated, this, &AppModel::onUserInfoUpdated);
    setupTrayIcon();
    // A deployment (or the local stand-in) may name its own candidate list.
    // It decides where the API goes, so it is taken only when https.
    const std::string candidates = QSettings().value(kCandidateDomainUrlKey).toString().toStdString();
    // A URL that LinkRules rejects is ignored, and the previous value stays.
    if (!candidates.empty() && LinkRules::allow(candidates, LinkRules::Use::Credential, kCandidateDomainUrlKey))
        m_candidateDomainUrl = candidates;
}

void AppModel::uninit()
{
    resetLaunchFailCounter();
}

void AppModel::setCandidateDomainUrl(std::string url)
{
    m_candidateDomainUrl = std::move(url);
}

std::string AppModel::candidateDomainUrl() const
{
    return m_candidateDomainUrl;
}

void AppModel::checkWorkingDirectory()
{
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QDir curDir(QDir::currentPath());
    if (appDir == curDir)
        return;
    LOG_WARN("ZorApplication::checkWorkingDirectory mismatch");
    LOG_WARN("  appDir: {}", appDir.absolutePath());
    LOG_WARN("  curDir: {}", curDir.absolutePath());
}

// On the two early failures the callback runs at once on the calling thread. Otherwise it runs
// later on the main thread, after the download.
void AppModel::downloadCandidateDomainFile(DownloadCandidateDomainCallback callback)
{
    // The program's own cache folder: the list is ours, not the user's download.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        callback(makeResult(false, "Failed to create temp dir"), {});
        return;
    }
    const std::string path = (folder + "/" + kCandidateDomainFileName).toUtf8().toStdString();
    const std::string url = m_candidateDomainUrl;
    if (!LinkRules::allow(url, LinkRules::Use::Credential, kCandidateDomainUrlKey)) {
        callback(makeResult(false, "Failed to download domain file"), {});
        return;
    }

    // The worker copies the URL, path and callback, and does not touch the model.
    runAsync([url, path, callback]() {
        const std::string shownUrl = HTTP::maskUrl(url);
        LOG_DEBUG("start download url: {}", shownUrl);
        HttpResponse resp;
        // Replaces the file only once the whole list arrived with a 2xx status.
        const bool transferred = HTTP::getToFile(
            resp, url, {}, path, [](int percent) { LOG_DEBUG("download progress {}%", percent); }, nullptr);
        // A transfer that finishes with a non-2xx status still counts as a failure.
        const bool ok = transferred && Util::isHttpSuccess(resp.httpCode());
        if (!ok)
            LOG_ERROR("request error {} {} {} {} {}", shownUrl, resp.curlCode(), resp.errorText(), resp.httpCode(), "");

        runOnMain([ok, path, callback]() {
            App::DownloadCandidateDomain::Res res;
            if (ok) {
                res.path = path;
                callback(makeResult(true, "internal error"), res);
            } else {
                callback(makeResult(false, "Failed to download domain file"), res);
            }
        });
    });
}

void AppModel::tryExchangeDomain(ExchangeDomainCallback callback)
{
    // Once a list has been downloaded, later calls reuse it without downloading again. The
    // callback reports success even when no domain was left to switch to; res.exchanged says
    // whether a switch happened.
    if (!m_candidateDomainFilePath.empty()) {
        App::ExchangeDomain::Res res;
        res.exchanged = exchangeDomain();
        callback(makeResult(true, "internal error"), res);
        return;
    }

    std::weak_ptr<Model> weak = weak_from_this();
    downloadCandidateDomainFile([this, weak, callback](ModelResult result, App::DownloadCandidateDomain::Res download) {
        const std::shared_ptr<Model> self = weak.lock();
        // If the model is destroyed before the download finishes, the callback is never called.
        if (!self)
            return;
        App::ExchangeDomain::Res res;
        if (!result.success) {
            LOG_ERROR("failed to download domain file, {}", result.message);
            callback(makeResult(false, "internal error"), res);
            return;
        }
        m_candidateDomainFilePath = download.path;
        res.exchanged = exchangeDomain();
        callback(makeResult(true, "internal error"), res);
    });
}

bool AppModel::exchangeDomain()
{
    if (m_candidateDomainFilePath.empty())
        return false;
    try {
        QFile file(QString::fromStdString(m_candidateDomainFilePath));
        QByteArray content;
        // A file that cannot be opened leaves content empty, and that empty text goes to the
        // parser.
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();

        const nlohmann::json list
            = JsonRules::parse(std::string_view(content.constData(), static_cast<size_t>(content.size())));
        if (!list.is_array())
            throw std::runtime_error("candidate domain list is not an array: " + std::string(list.type_name()));
        auto candidates = list.get<std::vector<CommonDataType::RepositoryDomain>>();
        // The environment's own hosts are the last resort.
        candidates.push_back(AppEnvironment::instance()->domains());

        for (const auto& candidate : candidates) {
            // A pair without a host would send every later request (or page)
            // to an empty host.
            if (candidate.logic.empty() || candidate.h5.empty()) {
                LOG_WARN("candidate domain incomplete, skipped, logic:{} h5:{}", candidate.logic, candidate.h5);
                continue;
            }
            // Candidates are matched on the logic host only, so a later entry with the same logic
            // host but a different h5 host is skipped. Example: with list [A, B] and environment
            // domains E, successive calls switch to A, then B, then E, and then return false. If
            // E's logic host equals A's, E is skipped too.
            bool tried = false;
            for (const auto& done : m_triedDomains) {
                if (done.logic == candidate.logic) {
                    tried = true;
                    break;
                }
            }
            if (tried)
                continue;
            AppEnvironment::instance()->setDomains(candidate);
            m_triedDomains.push_back(candidate);
            LOG_INFO("exchange domain success,new domain logic:{} h5:{}", candidate.logic, candidate.h5);
            return true;
        }
        return false;
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
        return false;
    }
}

void AppModel::useLastCandidateDomain()
{
    // Nothing is saved before the first successful exchange.
    if (m_triedDomains.empty())
        return;
    const auto repository = getModel<RepositoryModel>();
    if (!repository)
        return;
    try {
        const nlohmann::json domain = m_triedDomains.back();
        // Compact, keys in order ("h5", "logic"), non-ASCII kept as UTF-8.
        repository->setDomain(QString::fromStdString(domain.dump()));
    } catch (const std::exception& e) {
        LOG_WARN("domain not saved, {}", e.what());
    }
}

int AppModel::exitStrategy() const
{
    const auto repository = getModel<RepositoryModel>();
    if (!repository)
        return 0;
    const int strategy = repository->exitStrategy();
    // Values outside 0..2 fall back to 0; for example, 5 and -1 both give 0.
    return strategy >= 0 && strategy <= 2 ? strategy : 0;
}

void AppModel::setExitStrategy(int strategy)
{
    if (const auto repository = getModel<RepositoryModel>())
        repository->setExitStrategy(strategy);
}

void AppModel::setupTrayIcon()
{
    // The icon is created even without a system tray, so m_trayIcon is never null after init. In
    // that case only the menu and show() are skipped.
    m_trayIcon = new QSystemTrayIcon(QIcon(":/img/pic_title_icon.png"), this);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        LOG_INFO("isSystemTrayAvailable false");
        return;
    }
    m_trayIcon->setToolTip(tr(kProductDisplayName));

    m_trayMenu = std::make_unique<QMenu>();
    QAction* show = m_trayMenu->addAction(tr("Show Main Window"));
    connect(show, &QAction::triggered, this, [this]() { setAllViewsVisible(true); });
    QAction* exit = m_trayMenu->addAction(tr("Exit Application"));
    connect(exit, &QAction::triggered, this, &AppModel::exitApplication);
    m_trayIcon->setContextMenu(m_trayMenu.get());

    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onTrayIconActivated(static_cast<int>(reason)); });
    m_trayIcon->show();
}

void AppModel::minimizeToTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray there would be nothing to bring the windows back.
        LOG_INFO("isSystemTrayAvailable false, exit app");
        exitApplication();
        return;
    }
    setAllViewsVisible(false);
}

void AppModel::exitApplication()
{
    QCoreApplication::exit(0);
}

void AppModel::relaunchApplicationLauncher()
{
    LOG_INFO("relaunch application launcher");
    const QString path = LauncherInfo::launcherPath();
    // The application exits only when the launcher has started; otherwise it stays open and shows
    // a toast.
    if (LauncherUtil::runExecutable(path)) {
        LOG_INFO("relaunch application success, {}", path);
        exitApplication();
        return;
    }
    LOG_ERROR("runExecutable fail, {}", path);
    if (const auto notification = getModel<UINotificationModel>())
        notification->showToast(tr("Fail to relaunch application").toStdString(), false);
}

void AppModel::onTrayIconActivated(int reason)
{
    // Single clicks and other activations are ignored; the context menu handles those.
    if (reason == QSystemTrayIcon::DoubleClick)
        setAllViewsVisible(true);
}

void AppModel::onUserInfoUpdated()
{
    const auto session = getModel<UserSessionModel>();
    if (!session || !session->userInfo().debug)
        return;
    LOG_INFO("debug user, change log level");
    // Only ever lowered: a later user without the flag leaves it as it is.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) {
        if (logger->level() > spdlog::level::debug)
            logger->set_level(spdlog::level::debug);
    });
}

void AppModel::resetLaunchFailCounter()
{
    // Called from uninit, so the counter is cleared on each orderly shutdown of a non-root app.
    if (LauncherInfo::isRootApp()) {
        LOG_DEBUG("root app don't need to reset launch fail counter");
        return;
    }
    LauncherRepository repository;
    VersionRecord record = repository.version(AppEnvironment::instance()->appId());
    // An empty version path means there is no usable record for this app id, so nothing is
    // written.
    if (record.versionPath.isEmpty()) {
        LOG_WARN("version path is empty, invalid data");
        return;
    }
    record.launchFailCount = 0;
    repository.saveVersion(record);
    LOG_DEBUG("reset launch fail counter");
}

void AppModel::setAllViewsVisible(bool visible)
{
    if (const auto manager = viewManager())
        manager->setAllViewsVisible(visible);
}

