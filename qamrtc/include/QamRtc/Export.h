/*
 * Exports the module's symbols when QAMRTC_LIBRARY is defined and imports them otherwise.
 */
#pragma once
#include <QtCore/qglobal.h>

#if defined(QAMRTC_LIBRARY)
#define QAMRTC_EXPORT Q_DECL_EXPORT
#else
#define QAMRTC_EXPORT Q_DECL_IMPORT
#endif
