/*
 * Helpers shared by the redeem centre's code pages. They turn the editor's QString codes into
 * std::string for requests, mark the refused codes in the editor, and build the note label and
 * page buttons the same way on both pages.
 */
#include "RedeemCodeEntry.h"

#include <QLabel>
#include <QStringList>

#include "RedeemCodeTextEdit.h"
#include "UxDefaultButton.h"

namespace RedeemCodeEntry {

std::vector<std::string> codesOf(const RedeemCodeTextEdit* editor)
{
    std::vector<std::string> out;
    // Keeps the editor's order, so the request lists codes as the user sees them.
    for (const QString& code : editor->codes())
        out.push_back(code.toStdString());
    return out;
}

void markInvalid(RedeemCodeTextEdit* editor, const std::vector<std::string>& codes)
{
    QStringList list;
    for (const std::string& code : codes)
        list << QString::fromStdString(code);
    // The whole list is handed over at once, so a call with an empty vector leaves no marks.
    editor->markInvalidBlocks(list);
}

QLabel* newNoteLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("addnewlbl"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop);
    // Rich text, so the note's markup is rendered; the text put in it is the page's own.
    label->setTextFormat(Qt::RichText);
    return label;
}

QPushButton* newButton(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* button = new UxDefaultButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setFixedHeight(25);
    return button;
}

}
