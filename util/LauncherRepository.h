#pragma once
#include <memory>
#include <vector>

#include <QObject>

#include "VersionRecord.h"

class QSettings;

// The version keys of the per-user settings store, shared with the launcher.
// No cache: every call reads or writes the store. Meant as a short-lived
// local object.
class LauncherRepository : public QObject {
    Q_OBJECT
public:
    explicit LauncherRepository(QObject* parent = nullptr);
    ~LauncherRepository() override;

    // "launcher/versions" in stored order; an element that is not a number
    // reads as 0; empty when absent.
    std::vector<int> versionNumbers() const;
    // Stores the numbers ascending, each once, as decimal texts; an empty
    // list removes the key.
    void setVersionNumbers(const std::vector<int>& numbers);

    // The record of that number; absent keys read as empty texts and 0. A
    // failure count that is no int (no number, or beyond int's range) reads
    // 0 as well.
    VersionRecord version(int versionNumber) const;
    void saveVersion(const VersionRecord& record);
    // Removes every key of the number's group (the number list is untouched).
    void removeVersion(int versionNumber);

private:
    std::unique_ptr<QSettings> m_settings;
};
