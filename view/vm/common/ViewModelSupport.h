#pragma once
// How windows, views and their view models are tied together.
//
// A view model is a QObject first and std::enable_shared_from_this of itself
// second. It declares its Delegate: a nested interface of pure virtual
// callbacks (no virtual destructor; the view model never deletes it) that it
// calls to update its screen. Its constructor takes the Delegate* and keeps
// it for its whole life:
//
//   class LoginViewModel : public QObject, public std::enable_shared_from_this<LoginViewModel> {
//       Q_OBJECT
//   public:
//       class Delegate {
//       public:
//           virtual void showLoading(bool show) = 0;
//       };
//       explicit LoginViewModel(Delegate* delegate);
//       void init(OpenParams params);
//   };
//
// The window or view takes the Delegate as its second base, after its Qt or
// framework base (ZorBaseWindow, ZorBaseView, ZorQuickBaseWindow), so that
// qobject_cast and the meta-object's cast by name ("LoginViewModel::Delegate")
// reach it. Its constructor runs in this order:
//   1. the base constructor with the open parameters (and, for a window, its
//      resizable flag);
//   2. the view model, made as a shared object with `this` as its delegate
//      and kept as a member (the screen owns its view model);
//   3. the UI, beginning with loadStyleSheet(":/style/" + class name in lower
//      case + ".qss");
//   4. the view model's init with a copy of initParams().
// A window's only constructor argument is its open parameters; it is opened
// through the view manager by its view type. Windows that close for good go
// through a delegate operation closeWindow and then delete themselves
// (the view manager set delete-on-close).
//
// Every class of the view layer carries Q_OBJECT, also with no signal, slot
// or property of its own: style sheets select on its class name (a namespaced
// class is written with "--" for "::"), and tr() looks its texts up under the
// full class name, namespace included, which is how the catalogue
// (resources/i18n/app_zh_CN.ts) is keyed. Renaming a class orphans its
// translations. A property that a sheet selects on takes effect after a
// re-polish (repolish, polishRecursively, polishWithChildren).
//
// View models that a QML page creates are the exception: QObject only, no
// Delegate, Q_CLASSINFO("QML.Element", "auto"), and one line in
// registerQmlTypes (ViewResources.cpp) under kViewModelsUri 1.0. The page
// hands zorview.zorInitParams() to their onAttached (ZorQuickBaseWindow).
//
// Event-bus handlers are slots named onZorEvent, one overload per payload.
//
// Asynchronous completions inside view models hold their owner weakly and do
// nothing (no call, no log) when it is gone: wrap them with weakCallback.
#include <memory>
#include <utility>

// Wraps f so that it runs only while owner lives, keeping the owner alive for
// the duration of the call.
//   model->getDevices(weakCallback(shared_from_this(), [this](const ModelResult& r) { ... }));
template <class Owner, class F>
auto weakCallback(const std::shared_ptr<Owner>& owner, F f)
{
    std::weak_ptr<Owner> weak = owner;
    return [weak, f = std::move(f)](auto&&... args) {
        auto self = weak.lock();
        if (!self)
            return;
        f(std::forward<decltype(args)>(args)...);
    };
}
