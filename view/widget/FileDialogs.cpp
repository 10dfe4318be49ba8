#include "FileDialogs.h"

#include <QDir>
#include <QFileInfo>

QString dialogStartFolder(QStandardPaths::StandardLocation kind)
{
    // A folder that is not there would leave the dialog in the working
    // folder, or in home with the missing name typed in.
    const QString preferred = QStandardPaths::writableLocation(kind);
    if (!preferred.isEmpty() && QFileInfo(preferred).isDir())
        return preferred;
    return QDir::homePath();
}
