#pragma once
// What the two code pages of the redeem centre (new devices, renewal) share
// around their code editor.
#include <string>
#include <vector>

#include <QString>

class QLabel;
class QPushButton;
class QWidget;
class RedeemCodeTextEdit;

namespace RedeemCodeEntry {

// The editor's codes, as the requests carry them.
std::vector<std::string> codesOf(const RedeemCodeTextEdit* editor);
// Marks the codes the server refused (an empty list clears the marks).
void markInvalid(RedeemCodeTextEdit* editor, const std::vector<std::string>& codes);
// The rules beside the editor: rich text of our own, wrapped, top-aligned.
QLabel* newNoteLabel(QWidget* parent);
// A page button: pointing hand, fixed height 25.
QPushButton* newButton(const QString& objectName, const QString& text, QWidget* parent);

}
