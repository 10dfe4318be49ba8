#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>

#include "Model.h"
#include "ModelProvider.h"
#include "ModelType.h"

class ZorViewManager;
class ZorEventBus;
class PushSrv;

// The application object: owns the model registry, the view manager, the
// event bus and the push service, and runs start-up and shut-down. The view
// layer sits above it: whoever builds the process hands it the view manager
// and the view layer's registration (setViewLayer) before init.
class ZorApplication : public QApplication {
    Q_OBJECT
public:
    ZorApplication(int& argc, char** argv);
    ~ZorApplication() override;

    // The one instance, or null when the application object is not a ZorApplication.
    static ZorApplication* instance();

    // The view manager, and what init must run first for the view layer
    // (resource bundles, QML types). Without it no window can be opened.
    void setViewLayer(std::shared_ptr<ZorViewManager> manager, std::function<void()> registerViewLayer);

    void init();
    // Opens the first window, then runs the deferred work (below) once that
    // window has been exposed and painted.
    void start();
    // The quit's first steps: the windows close, the models are uninitialised
    // (what they keep is on disk as they go), the media module ends and the
    // log files stop rotating. From here on this process writes nothing a
    // new start of the profile relies on, so the single-instance lock may
    // go. Runs once; uninit runs it when it has not run.
    void releaseProfile();
    // releaseProfile, then the requests still under way are carried out
    // within their bounds, and the transfer layer goes.
    void uninit();
    // False when pool tasks still ran at the end of uninit (a wait that is no
    // transfer): nothing they use may be torn down, so the process must end
    // without destroying its objects.
    bool poolStopped() const { return m_poolStopped; }

    // Work the first window does not need, run on the GUI thread after it is
    // on screen, in the order given: once the first top-level window has been
    // exposed and painted, or kDeferredFallbackMs after start when no window
    // appears. Added after that point, a task runs from the event loop at once.
    void deferUntilFirstWindow(std::function<void()> task);
    static constexpr int kDeferredFallbackMs = 5000;

    std::shared_ptr<Model> getModel(ModelType type);
    std::shared_ptr<ZorEventBus> eventBus() const;
    std::shared_ptr<PushSrv> pushService() const;
    std::shared_ptr<ZorViewManager> viewManager() const;

private:
    void watchForFirstWindow();
    void runDeferred();

    ModelProvider m_modelProvider;
    std::vector<std::function<void()>> m_deferred;
    bool m_deferredRan = false;
    QObject* m_firstWindowWatch = nullptr;
    std::shared_ptr<ZorViewManager> m_viewManager;
    std::function<void()> m_registerViewLayer;
    std::shared_ptr<ZorEventBus> m_eventBus;
    std::shared_ptr<PushSrv> m_pushService;
    bool m_uninited = false;
    bool m_profileReleased = false;
    bool m_poolStopped = true;
};

// The model of class T from the registry; empty without an application
// object or after shut-down, so callers check it.
template <class T>
std::shared_ptr<T> getModel()
{
    ZorApplication* app = ZorApplication::instance();
    if (!app)
        return {};
    return std::static_pointer_cast<T>(app->getModel(T::kModelType));
}
