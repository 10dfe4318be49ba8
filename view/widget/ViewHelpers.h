#pragma once
#include <string>

#include <QString>

class QHBoxLayout;
class QObject;
class QVBoxLayout;
class QWidget;
class ZorBaseWindow;

// Box layouts without margins or spacing (no parent); screens set their own.
QHBoxLayout* newHBoxLayout();
QVBoxLayout* newVBoxLayout();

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

// Keeps (or stops keeping) the widget's space in its layout while hidden.
void setRetainSizeWhenHidden(QWidget* widget, bool retain);

// A confirm dialog with the content, Cancel shown and the default title and
// button texts, OK highlighted. Connect its QDialog::accepted to what
// confirming does. Null without an application object.
QObject* showMessageBox(const std::string& content);

// A toast with the text; success picks the green icon.
void showToast(const QString& text, bool success);
