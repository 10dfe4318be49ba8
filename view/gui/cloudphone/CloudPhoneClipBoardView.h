#pragma once
#include <memory>
#include <vector>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include "CheckableItem.h"
#include "CloudPhoneClipBoardViewModel.h"
#include "UxDefaultButton.h"
#include "ZorBaseWindow.h"

class QScrollArea;
class QVBoxLayout;
class TooltipButton;

// A read-only field whose left-button press reports a click.
class ClickableLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ClickableLineEdit(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// One committed line of the sequence pane: shows its text elided, keeps the
// whole line, and reports Ctrl+C after copying.
class CustomLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CustomLineEdit(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }

signals:
    void sigCopyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_fullText;
};

// The sequence pane's input box: Enter alone commits the typed lines,
// Shift+Enter or Ctrl+Enter breaks the line; Ctrl+C is reported after copying.
class CustomTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CustomTextEdit(QWidget* parent = nullptr);

signals:
    void sigEnterPressed();
    void sigCopyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A flat button of an icon and a rich-text label ("clear all <u>record</u>"),
// as wide as its text needs.
class UnderlineButton : public UxDefaultButton {
    Q_OBJECT
public:
    // The text label lets the mouse through to the button.
    class TransparentLabel : public QLabel {
    public:
        explicit TransparentLabel(QWidget* parent = nullptr);
    };

    explicit UnderlineButton(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

private:
    QLabel* m_image = nullptr;
    TransparentLabel* m_text = nullptr;
};

// The clipboard window's title: "ClipBoard(n/10)", the help bubble, close.
class ClipBoardTitleBar : public QFrame {
    Q_OBJECT
public:
    explicit ClipBoardTitleBar(QWidget* parent = nullptr);

signals:
    void sigClosed();

public slots:
    void onLocalClipBoardNumChanged(int num, int max);

private:
    QLabel* m_title = nullptr;
    TooltipButton* m_help = nullptr;
};

// One history row: its text shown on one line, and the lock.
class HistoryPasteData : public CheckableItem {
    Q_OBJECT
public:
    explicit HistoryPasteData(QWidget* parent = nullptr);

    // Takes effect on the next turn of the event loop, when the field has its
    // final width.
    void setData(int index, const QString& text, bool locked);

    ClickableLineEdit* field() const { return m_field; }
    UxDefaultButton* lockButton() const { return m_lock; }

signals:
    void siglockBtnCheck(bool checked);

private:
    void applyData(int index, const QString& text, bool locked);

    ClickableLineEdit* m_field = nullptr;
    UxDefaultButton* m_lock = nullptr;
};

// The left pane: the history rows, "clear all record" and "Direct paste".
class HistoryClipBoard : public QFrame {
    Q_OBJECT
public:
    explicit HistoryClipBoard(int maxRows, QWidget* parent = nullptr);

    void setHistory(const std::vector<ClipBoardHistoryItem>& items);
    void setSkipConfirmation(bool skip) { m_skipConfirmation = skip; }
    bool skipConfirmation() const { return m_skipConfirmation; }
    int selectedRow() const { return m_selected; }
    HistoryPasteData* row(int i) const { return m_rows.at(i); }

signals:
    void sigPasteLock(int i, bool checked);
    void sigClearPasteData();
    void sigPasteNoRemind();
    void sigPaste(int i);

private:
    void selectRow(int i);
    void onDirectPasteClicked();
    void onClearClicked();

    const int m_maxRows;
    int m_selected = -1;
    bool m_skipConfirmation = false;
    std::vector<HistoryPasteData*> m_rows;
};

// The right pane: numbered committed lines, the input box, "clear all
// content", "Sequential paste" and "Direct paste".
class SequenceClipBoard : public QFrame {
    Q_OBJECT
public:
    explicit SequenceClipBoard(QWidget* parent = nullptr);

    void setCloudPhoneNum(int num);
    void setSkipConfirmations(bool sequence, bool direct);
    bool skipSequenceConfirmation() const { return m_skipSequence; }
    bool skipDirectConfirmation() const { return m_skipDirect; }
    QStringList pasteLines() const;
    void setPasteLines(const QStringList& lines, const QString& input);

    CustomTextEdit* inputBox() const { return m_input; }
    const std::vector<CustomLineEdit*>& lineWidgets() const { return m_lines; }
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    void sigDirectPaste();
    void sigSequencePaste();
    void sigPasteDataChanged();
    void sigCopyPressed();
    void sigDirectNoRemind();
    void sigSeqNoRemind();

public slots:
    void resetPasteData();

private:
    void deleteLines();
    void relayout();
    void onSequencePasteClicked();
    void onDirectPasteClicked();
    void onClearClicked();

    std::vector<CustomLineEdit*> m_lines;
    CustomTextEdit* m_input = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_lineCount = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    bool m_skipDirect = false;
    bool m_skipSequence = false;
};

// The clipboard window, view type 18: opened by a cloud-phone window with
// "device_id" and "cloudPhoneNum" (decimal text). Closes after every paste.
class CloudPhoneClipBoardView : public ZorBaseWindow, public CloudPhoneClipBoardViewModel::Delegate {
    Q_OBJECT
public:
    explicit CloudPhoneClipBoardView(OpenParams params);
    ~CloudPhoneClipBoardView() override;

    // CloudPhoneClipBoardViewModel::Delegate
    void updateHistory(std::vector<ClipBoardHistoryItem> items) override;
    void setPasteLines(QStringList lines, QString input) override;
    void setCloudPhoneNum(int num) override;
    void closeWindow() override;
    QStringList pasteLines() override;
    void setNoRemindFlags(bool history, bool sequence, bool direct) override;

    CloudPhoneClipBoardViewModel* viewModel() const { return m_viewModel.get(); }

public slots:
    void onCopyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupUi();

    std::shared_ptr<CloudPhoneClipBoardViewModel> m_viewModel;
    ClipBoardTitleBar* m_titleBar = nullptr;
    HistoryClipBoard* m_history = nullptr;
    SequenceClipBoard* m_sequence = nullptr;
};
