// Hands the QML views' factories to the view layer as soon as this code is
// loaded: at the module's load in the program, at start-up where it is linked.
// Everything of the client that uses Qt Quick or QML is here.
#include <QQmlContext>
#include <QQuickView>
#include <QWidget>
#include <QtQml>

#include "MarqueeNewsViewModel.h"
#include "MessageCenterViewModel.h"
#include "OutsideHtml.h"
#include "QuickViews.h"
#include "ViewResources.h"

namespace {

void registerTypes()
{
    qmlRegisterType<MessageCenterViewModel>(kViewModelsUri, 1, 0, "MessageCenterViewModel");
    qmlRegisterType<MarqueeNewsViewModel>(kViewModelsUri, 1, 0, "MarqueeNewsViewModel");
}

QWidget* createPage(QObject* host, const QUrl& source, QWidget* parent, QQuickView** view)
{
    auto* quickView = new QQuickView();
    quickView->setResizeMode(QQuickView::SizeRootObjectToView);
    // Set before the source so that the page's code finds them.
    quickView->rootContext()->setContextProperty(QStringLiteral("zorview"), host);
    // Pages that show the server's HTML build its document with the client's.
    static Util::OutsideHtmlDocuments documents;
    quickView->rootContext()->setContextProperty(QStringLiteral("outsideHtml"), &documents);
    quickView->setSource(source);
    *view = quickView;
    // The container takes the view over.
    return QWidget::createWindowContainer(quickView, parent);
}

[[maybe_unused]] const bool g_provided = [] {
    QuickViews::Factories f;
    f.registerTypes = registerTypes;
    f.createPage = createPage;
    QuickViews::provide(f);
    return true;
}();

}
