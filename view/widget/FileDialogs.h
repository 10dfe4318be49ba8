#pragma once
#include <QStandardPaths>
#include <QString>

// Where a file dialog starts: the user's folder of that kind (Pictures,
// Documents) when it exists, else the home folder.
QString dialogStartFolder(QStandardPaths::StandardLocation kind);
