/*
 * Stores a page and the URL it loaded; allows compares the page's current URL with that origin on
 * each call.
 */
#include "PageBridgeGuard.h"

#include <QWebEnginePage>

#include "Log.h"
#include "WebEngineUtil.h"

void PageBridgeGuard::bind(QWebEnginePage* page, const QUrl& loaded)
{
    m_page = page;
    m_loaded = loaded;
}

bool PageBridgeGuard::allows() const
{
    // Refuses before bind, after the page is deleted, or when the loaded URL is empty.
    if (!m_page || m_loaded.isEmpty())
        return false;
    const QUrl current = m_page->url();
    if (Util::sameOrigin(current, m_loaded))
        return true;
    LOG_WARN("bridge call refused from host [{}]", current.host());
    return false;
}
