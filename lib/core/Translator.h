#pragma once

namespace Translator {
// Installs Qt's own and the program's Chinese catalogues from ":/i18n",
// whatever the system language.
void installTranslators();
}
