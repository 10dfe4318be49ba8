#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "OpenParams.h"

// One entry of the clipboard history: a locked entry is never evicted to make
// room for a new text.
struct ClipBoardHistoryItem {
    QString text;
    bool locked = false;

    bool operator==(const ClipBoardHistoryItem& o) const { return text == o.text && locked == o.locked; }
};

// Behind the clipboard window: a history of the last texts copied or pasted
// (shared by every device's window and kept across runs), direct paste of one
// text and sequence paste of typed lines. It never talks to a device: pastes
// leave as event-bus events carrying the device id, and the cloud-phone
// window of that device sends them.
//
// It has no signal, slot or text of its own, so it carries no meta-object.
class CloudPhoneClipBoardViewModel : public QObject, public std::enable_shared_from_this<CloudPhoneClipBoardViewModel> {
public:
    static constexpr int kMaxHistory = 10;
    // Longest text (UTF-16 units) the history keeps. The system clipboard may
    // hold anything, the device's clipboard among it; a larger text is still
    // pasted when typed, but not stored in the settings file.
    static constexpr int kMaxHistoryTextLength = 20000;
    // Positions in the stored list of confirmations the user switched off.
    enum NoRemind : int { HistoryPaste = 0, SequencePaste = 1, DirectPaste = 2 };

    class Delegate {
    public:
        virtual void updateHistory(std::vector<ClipBoardHistoryItem> items) = 0;
        // Rebuilds the numbered lines of the sequence pane and sets its input box.
        virtual void setPasteLines(QStringList lines, QString input) = 0;
        virtual void setCloudPhoneNum(int num) = 0;
        virtual void closeWindow() = 0;
        // The committed lines in order, then the input box's content (always
        // present, possibly empty).
        virtual QStringList pasteLines() = 0;
        virtual void setNoRemindFlags(bool history, bool sequence, bool direct) = 0;

    protected:
        ~Delegate() = default;
    };

    explicit CloudPhoneClipBoardViewModel(Delegate* delegate);
    ~CloudPhoneClipBoardViewModel() override;

    // "device_id" names the device of every paste; "cloudPhoneNum" is the
    // number of devices the window controls, as decimal text (only shown).
    void init(OpenParams params);

    void onAddHistoryPasteData(const QString& text);
    void onHistoryPasteDataLock(int index, bool locked);
    void onPasteHistoryData(int index);
    void clearUnlockedPasteData();
    void setNoRemind(int which);

    // The sequence pane's actions.
    void directPasteInput();
    void sequencePasteInput();
    void commitInputLines();

    // Raise the paste events on the bus.
    void pasteData(const QString& text);
    void seqPasteData(const QStringList& texts);

    void saveHistoryPasteData();

    const std::vector<ClipBoardHistoryItem>& history() const { return m_history; }
    int cloudPhoneNum() const { return m_cloudPhoneNum; }
    const std::string& deviceId() const { return m_deviceId; }

private:
    // The committed lines followed by the input box's text split into lines.
    QStringList collectSequenceLines();

    Delegate* m_delegate;
    int m_cloudPhoneNum = 0;
    std::string m_deviceId;
    std::vector<ClipBoardHistoryItem> m_history; // newest first
};

// The lines of a text as a line reader gives them: split at each LF, a
// trailing LF yields no empty last line, empty lines in between stay.
QStringList splitReaderLines(const QString& text);
