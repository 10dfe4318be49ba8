#include "ZorApplication.h"

#include <QamRtc/QamRtc.h>

#include "AppEnvironment.h"
#include "AppInitialization.h"
#include "Log.h"
#include "PushSrv.h"
#include "TlsTrust.h"
#include "Translator.h"
#include "ZorEventBus.h"
#include "ZorViewManager.h"
#include "http.h"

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
    if (m_registerViewLayer)
        m_registerViewLayer();
    loadStyleSheet();
    initSpdLog();
    registerMetaTypes();
    Translator::installTranslators();
    qInstallMessageHandler(Util::qtMessageHandler);
    ensureThreadPoolSize();
    HTTP::globalInit();
    // Every transfer names the product, downloads included.
    HTTP::setUserAgent(AppEnvironment::instance()->userAgent());
    // Qt's sockets (push channels, web pages) trust the same extra CA as libcurl.
    if (!Platform::TlsTrust::extraCaFile().isEmpty())
        Platform::TlsTrust::applyToQt();
    QamRtc::initModule(spdlog::default_logger());
    QamRtc::setRtcLogger(createRtcLogger());
    QamRtc::setModelProvider([this]() { return getModel(RtcModelType); });
    static_cast<AppEnvironmentImpl*>(AppEnvironment::instance())->getRepositoryDomain();
}

void ZorApplication::start()
{
    preloadModels();
    routeFirstView();
}

void ZorApplication::uninit()
{
    if (m_uninited)
        return;
    m_uninited = true;
    if (m_viewManager)
        m_viewManager->closeAllViews();
    m_modelProvider.uninitAllModels();
    QamRtc::uninitModule();
    stopThreadPool();
    HTTP::globalCleanup();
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
