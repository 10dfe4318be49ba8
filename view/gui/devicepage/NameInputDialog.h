#pragma once
#include <QString>

#include "ClosingWindowDelegate.h"
#include "ZorBaseWindow.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Base of the one-line naming dialogs (device alias, group name): 462 x 308,
// a title strip, a prompt, a framed line edit with a "length/maximum" counter
// and an OK button. It closes and shows its loading overlay for its view
// model; a subclass says what OK does.
//
// The field has the keyboard focus from the start, and Return or Enter
// anywhere in the dialog does what OK does, so a name typed at once and
// confirmed from the keyboard is never lost.
class NameInputWindow : public ZorBaseWindow, public virtual ClosingWindowDelegate {
    Q_OBJECT
public:
    ~NameInputWindow() override;

    // ClosingWindowDelegate
    void closeWindow() override;
    void showLoading(bool show) override;

public Q_SLOTS:
    virtual void onBtnClicked() = 0;
    void onEditTextChanged();

protected:
    explicit NameInputWindow(OpenParams params);

    // What a dialog shows; texts come translated in the subclass's context.
    struct Look {
        QString sheet;
        QString title;
        QString prompt;
        QString okText;
        QString loadingText;
        int maxLength = 0;
    };
    // Loads the sheet, then lays the dialog out.
    void setupNameInput(const Look& look);
    // The "titlebar" strip with the "title" label and "closebtn"; it drags the
    // window.
    QWidget* buildTitleBar(const QString& title);

    void keyPressEvent(QKeyEvent* event) override;

    QLabel* m_title = nullptr;
    QLineEdit* m_edit = nullptr;    // "lineedit"
    QLabel* m_counter = nullptr;    // "wordcntlbl"
    QPushButton* m_ok = nullptr;    // "btn"

private:
    QWidget* buildContent(const QString& prompt, const QString& okText, int maxLength);
    QWidget* buildEditFrame(QWidget* parent, int maxLength);

    QString m_loadingText;
};

// Closes the window; asked before it is shown (its view model found nothing
// to work on while it was built), it closes as soon as it is shown.
void closeDialogWindow(QWidget* window);

// The window's loading overlay with the text, or none.
void showDialogLoading(ZorBaseWindow* window, bool show, const QString& text);
