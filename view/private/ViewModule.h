#pragma once
// A part of the view layer that the program loads as a module of its own
// (a shared object beside the executable) instead of linking it, because
// what it brings takes long to load and the first window does not need it.
// The module's code hands its entry points to the view layer from a static
// initialiser; test binaries link that code directly, so there the entry
// points are present from the start and nothing is loaded.
#include <QString>

class ViewModule {
public:
    // fileName: the module's file in the executable's folder; what: how the
    // log names it ("web views"); provided: whether its entry points are
    // there (linked, or handed over by a loaded module).
    ViewModule(const char* fileName, const char* what, bool (*provided)());

    // Loads the module unless its entry points are there already; tries
    // once per path and logs the outcome. GUI thread only. True when the
    // entry points are there.
    bool load();
    bool loaded() const { return m_provided(); }

    QString path() const;
    // Another file to load the module from; it is tried afresh.
    void setPath(const QString& path);

private:
    const char* m_fileName;
    const char* m_what;
    bool (*m_provided)();
    QString m_path;
    bool m_tried = false;
};
