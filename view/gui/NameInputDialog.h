#pragma once
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class ZorBaseWindow;

// The widgets of a one-line naming dialog (device alias, group name): title
// strip, prompt, framed line edit with a length counter, OK button.
struct NameInputParts {
    QLabel* title = nullptr;
    QLineEdit* edit = nullptr;    // "lineedit"
    QLabel* counter = nullptr;    // "wordcntlbl"
    QPushButton* ok = nullptr;    // "btn"
};

// Fixes the window at 462 x 308 and lays the dialog out in it. The caller
// loads its sheet first and connects the edit and the button.
NameInputParts buildNameInputDialog(ZorBaseWindow* window, const QString& title, const QString& prompt,
                                    const QString& okText, int maxLength);

// "length/maximum" of the edit's text, in UTF-16 code units.
void showLengthCounter(QLabel* counter, const QLineEdit* edit);

// Closes the window; asked before it is shown (its view model found nothing
// to work on while it was built), it closes as soon as it is shown.
void closeDialogWindow(QWidget* window);

// The window's loading overlay with the text, or none.
void showDialogLoading(ZorBaseWindow* window, bool show, const QString& text);
