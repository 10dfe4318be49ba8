#pragma once
#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "Model.h"
#include "ModelType.h"

class ConfirmDialog;
class QDialog;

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
// keeps nothing: every call builds, shows and forgets one window. The windows
// themselves belong to the view layer, which hands its factories over at
// start-up (setWindowFactories); code below that layer sees ConfirmDialog only
// declared and reaches its QDialog signals through asDialog. GUI thread only.
class UINotificationModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = UINotificationModelType;

    // Builds and shows an application-modal dialog that deletes itself on close.
    using DialogFactory = std::function<ConfirmDialog*(const ConfirmDialogParam& param)>;
    // The dialog as the QDialog it is.
    using DialogBase = std::function<QDialog*(ConfirmDialog* dialog)>;
    // Builds and shows a toast (UTF-8 text already converted) that closes itself.
    using ToastFactory = std::function<void(const QString& text, bool success)>;

    // Process-wide; without factories dialogs and toasts are logged and dropped.
    static void setWindowFactories(DialogFactory dialog, DialogBase base, ToastFactory toast);

    // The dialog's QDialog, for code that cannot see the dialog's class; null
    // for null or without a view layer.
    static QDialog* asDialog(ConfirmDialog* dialog);

    explicit UINotificationModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // Shows an application-modal confirm dialog (texts UTF-8) and returns it
    // at once, already shown. OK accepts it; Cancel, Esc and every other way
    // of closing reject it. It deletes itself on close. Null without a view layer.
    ConfirmDialog* showConfirmDialog(std::string content, bool showCancel, std::string title,
                                     std::string okText, std::string cancelText, bool showNoMoreRemind,
                                     bool highlightOk);

    // Shows a toast (text UTF-8) over the active window, or as a window of its
    // own when none is active; it closes itself after its interval.
    void showToast(std::string text, bool success);
};
