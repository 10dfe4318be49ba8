#pragma once
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRegularExpression;

// The frame that the login window's inputs (PhoneLineEdit, SmsLineEdit) are
// built on, and the error state they share. Its owner lays it out once, in its
// constructor, with a vertical layout of its own:
//   "bg"      a 52 px high frame with the dynamic property "error" (false),
//             holding the "icon" label (18x22 in 17,15,17,15) and the line
//             edit, whose validator lets in only text the pattern can still
//             match (typed or pasted alike);
//   "errmsg"  a plain-text label under it.
// The owner may add more to the row (bgLayout) after the line edit.
class InputFrameParts {
public:
    void build(QFrame* owner, const QString& placeholder, const QRegularExpression& accepted);

    // Complete input: the line edit's validator accepts its text.
    bool isValid() const;
    // Shows the text under the frame and marks "bg" as in error (the sheet
    // draws it red); an empty text clears both.
    void setError(const QString& text);
    QString errorText() const;
    bool hasError() const;
    // Editing removes a shown error.
    void clearErrorOnEdit();

    QFrame* bg = nullptr;
    QHBoxLayout* bgLayout = nullptr;
    QLabel* errmsg = nullptr;
    QLineEdit* lineEdit = nullptr;
};
