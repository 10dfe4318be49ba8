/*
 * Loads catalogues from the ":/i18n" resource folder and installs them on the application object,
 * which owns them.
 */
#include "Translator.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

#include "Log.h"

namespace {
const QStringList kLanguages { "zh_CN" };

// Installs the first language whose catalogue prefix+language loads. A translator that fails to
// load is deleted at once.
bool installFirst(const QString& prefix)
{
    for (const QString& lang : kLanguages) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(prefix + lang, ":/i18n")) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}
}

namespace Translator {
void installTranslators()
{
    // A missing Qt catalogue goes unreported; only the program's own is logged.
    installFirst("qtbase_");
    if (!installFirst("app_"))
        LOG_WARN("Couldn't load translations.");
}
}
