#include "ZorApplication.h"

#include <QTimer>
#include <QWindow>
#include <QamRtc/QamRtc.h>

#include "AppEnvironment.h"
#include "AppInitialization.h"
#include "Log.h"
#include "PushSrv.h"
#include "SecretStore.h"
#include "TlsTrust.h"
#include "Translator.h"
#include "ZorEventBus.h"
#include "ZorViewManager.h"
#include "http.h"

namespace {

// Tells once when a top-level window is first exposed; the watched event
// itself goes on unchanged.
class FirstExposeWatch : public QObject {
public:
    FirstExposeWatch(QObject* parent, std::function<void()> onExposed)
        : QObject(parent)
        , m_onExposed(std::move(onExposed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            if (!window->parent() && window->isExposed() && m_onExposed) {
                // Queued: the window handles this expose and paints first.
                QTimer::singleShot(0, parent(), std::move(m_onExposed));
                m_onExposed = nullptr;
            }
        }
        return false;
    }

private:
    std::function<void()> m_onExposed;
};

}

ZorApplication::ZorApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_eventBus(std::make_shared<ZorEventBus>())
    , m_pushService(std::make_shared<PushSrvImpl>())
{
}

ZorApplication::~ZorApplication()
{
    uninit();
    // Members go in reverse order: push service, event bus, view manager, registry.
}

ZorApplication* ZorApplication::instance()
{
    return qobject_cast<ZorApplication*>(QCoreApplication::instance());
}

void ZorApplication::setViewLayer(std::shared_ptr<ZorViewManager> manager, std::function<void()> registerViewLayer)
{
    m_viewManager = std::move(manager);
    m_registerViewLayer = std::move(registerViewLayer);
}

void ZorApplication::init()
{
    // Connecting to the session bus (the secret store and the tray use it)
    // overlaps the rest of start-up instead of stalling it.
    Platform::SecretStore::prepare();
    if (m_registerViewLayer)
        m_registerViewLayer();
    loadStyleSheet();
    initSpdLog();
    registerMetaTypes();
    Translator::installTranslators();
    qInstallMessageHandler(Util::qtMessageHandler);
    ensureThreadPoolSize();
    HTTP::globalInit();
    // Qt's sockets (push channels, web pages) trust the same extra CA as
    // libcurl; the merge runs beside the start-up, not on this thread.
    Platform::TlsTrust::applyToQtInBackground();
    QamRtc::initModule(spdlog::default_logger());
    QamRtc::setRtcLogger(createRtcLogger());
    QamRtc::setModelProvider([this]() { return getModel(RtcModelType); });
    static_cast<AppEnvironmentImpl*>(AppEnvironment::instance())->getRepositoryDomain();
}

void ZorApplication::start()
{
    preloadModels();
    watchForFirstWindow();
    routeFirstView();
}

void ZorApplication::watchForFirstWindow()
{
    if (m_firstWindowWatch || m_deferredRan)
        return;
    m_firstWindowWatch = new FirstExposeWatch(this, [this] { runDeferred(); });
    installEventFilter(m_firstWindowWatch);
    QTimer::singleShot(kDeferredFallbackMs, this, [this] {
        if (!m_deferredRan)
            LOG_WARN("no window shown {} ms after start", kDeferredFallbackMs);
        runDeferred();
    });
}

void ZorApplication::deferUntilFirstWindow(std::function<void()> task)
{
    if (!task)
        return;
    if (m_deferredRan) {
        QTimer::singleShot(0, this, std::move(task));
        return;
    }
    m_deferred.push_back(std::move(task));
}

void ZorApplication::runDeferred()
{
    if (m_deferredRan)
        return;
    m_deferredRan = true;
    if (m_firstWindowWatch) {
        removeEventFilter(m_firstWindowWatch);
        m_firstWindowWatch->deleteLater();
        m_firstWindowWatch = nullptr;
    }
    LOG_INFO("first window on screen, {} deferred start-up tasks", m_deferred.size());
    // Taken out first: a task may defer another one, which then runs queued.
    std::vector<std::function<void()>> tasks;
    tasks.swap(m_deferred);
    for (auto& task : tasks)
        task();
}

void ZorApplication::releaseProfile()
{
    if (m_profileReleased)
        return;
    m_profileReleased = true;
    if (m_viewManager)
        m_viewManager->closeAllViews();
    m_modelProvider.uninitAllModels();
    QamRtc::uninitModule();
    stopLogRotation();
}

void ZorApplication::uninit()
{
    if (m_uninited)
        return;
    m_uninited = true;
    releaseProfile();
    // The main loop has ended: what the models sent as they went (the ADB
    // lock's release) is carried out here, within a bound, before the
    // transfer layer goes.
    drainGuiThread();
    m_poolStopped = stopThreadPool();
    if (m_poolStopped) {
        // Its thread reads Qt's TLS set-up, which goes with the application.
        Platform::TlsTrust::finishBackgroundMerge();
        HTTP::globalCleanup();
    }
    unInitSpdLog();
}

std::shared_ptr<Model> ZorApplication::getModel(ModelType type)
{
    return m_modelProvider.getModel(type);
}

std::shared_ptr<ZorEventBus> ZorApplication::eventBus() const
{
    return m_eventBus;
}

std::shared_ptr<PushSrv> ZorApplication::pushService() const
{
    return m_pushService;
}

std::shared_ptr<ZorViewManager> ZorApplication::viewManager() const
{
    return m_viewManager;
}
