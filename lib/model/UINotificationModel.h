#pragma once
#include <string>

#include <QObject>
#include <QString>

#include "Model.h"
#include "ModelType.h"

class ConfirmDialog;

// What a confirm dialog shows. Empty texts fall back to the translated
// "Confirm", "OK" and "Cancel".
struct ConfirmDialogParam {
    QString title;
    QString content;
    QString okText;
    QString cancelText;
    bool showCancel = true;
    bool showNoMoreRemind = false;
    bool highlightOk = true; // the OK button's "highlight" property
};

// Confirm dialogs and toasts for models and view models (model type 5). It
// keeps nothing: every call builds, shows and forgets one window. GUI thread
// only.
class UINotificationModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = UINotificationModelType;

    explicit UINotificationModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // Shows an application-modal confirm dialog (texts UTF-8) and returns it
    // at once, already shown. OK accepts it; Cancel, Esc and every other way
    // of closing reject it. It deletes itself on close.
    ConfirmDialog* showConfirmDialog(std::string content, bool showCancel, std::string title,
                                     std::string okText, std::string cancelText, bool showNoMoreRemind,
                                     bool highlightOk);

    // Shows a toast (text UTF-8) over the active window, or as a window of its
    // own when none is active; it closes itself after its interval.
    void showToast(std::string text, bool success);
};
