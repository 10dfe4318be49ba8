#pragma once
#include <functional>
#include <string>

#include <QString>
#include <Qt>
#include "DownloadedImage.h"

class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QImage;
class QLabel;
class QObject;
class QPushButton;
class QStackedWidget;
class QStringList;
class QVBoxLayout;
class QWidget;
class ZorBaseWindow;

// A plain-text label with an object name for the style sheets.
QLabel* newNamedLabel(const char* objectName, QWidget* parent, const QString& text = {});
// Box layouts without margins or spacing (no parent); screens set their own.
QHBoxLayout* newHBoxLayout();
QVBoxLayout* newVBoxLayout();
QGridLayout* newGridLayout();

// Sets the widget's style sheet from a resource under ":/style/": the file's
// text up to its first NUL byte, read as UTF-8. A file that cannot be opened
// clears the sheet.
void loadWidgetStyleSheet(QWidget* widget, const QString& path);

// Polishes the widget and then every descendant widget, depth first.
void polishRecursively(QWidget* widget);

// Polishes the widget and its direct child widgets only (no grandchildren,
// nothing unpolished first).
void polishWithChildren(QWidget* widget);

// Unpolishes and polishes the widget alone, so that a changed dynamic
// property on which its sheet selects takes effect.
void repolish(QWidget* widget);

// The frameless window that holds the widget; null for a null widget or when
// its top-level window is not one.
ZorBaseWindow* findBaseWindow(QWidget* widget);

// Shows (with the text) or hides the loading overlay of the frameless window
// that holds the widget; nothing when there is none.
void showLoadingOver(QWidget* widget, bool show, const QString& text);

// Keeps (or stops keeping) the widget's space in its layout while hidden.
void setRetainSizeWhenHidden(QWidget* widget, bool retain);

// How a dialog's title strip is named and where its close button sits. The
// newer dialogs' sheets select on "titlebar" and "title"; the older ones name
// the strip itself "title" and leave the label unnamed.
struct DialogTitleBarLook {
    QString barName = QStringLiteral("titlebar");
    QString labelName = QStringLiteral("title"); // empty: the label keeps no name
    Qt::Alignment closeAlignment = {}; // the close button's alignment in its row
};

// A dialog's title strip, a child of the window: 32 px high, margins
// 24,0,24,0, no spacing, holding the title label with the text, a stretch and
// the 13x13 "closebtn" button that closes the window. It becomes the window's
// title widget (it drags the window); the caller adds it to its layout.
// *title and *closeButton receive those parts when given.
QWidget* newDialogTitleBar(ZorBaseWindow* window, const QString& text, const DialogTitleBarLook& look = {},
                           QLabel** title = nullptr, QPushButton** closeButton = nullptr);

// A confirm dialog with the content, Cancel shown and the default title and
// button texts, OK highlighted. Connect its QDialog::accepted to what
// confirming does. Null without an application object.
QObject* showMessageBox(const std::string& content);

// A toast with the text; success picks the green icon.
void showToast(const QString& text, bool success);

// Downloads the image at url, decodes it on a worker and hands it to done on
// the GUI thread: a null image when the download or the decoding failed
// (logged with the address masked). done is not called once owner is gone.
void loadRemoteImage(QObject* owner, const std::string& url, std::function<void(const QImage&)> done);

// The body of a tabbed dialog (a fixed 650x400 window): its title bar over a
// row of the tab column and the page stack (margins 20,15,20,15, 20 between).
// The column is 82 px wide with one checkable "tab" button per text, 28 px
// high and 10 apart, ids from 0 in an exclusive group that the window owns;
// the first is checked. The caller fills the stack and connects idClicked.
struct TabbedDialog {
    QButtonGroup* tabs = nullptr;
    QStackedWidget* pages = nullptr;
};
TabbedDialog buildTabbedDialog(ZorBaseWindow* window, const QString& title, const QStringList& tabTexts);
