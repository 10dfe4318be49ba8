/*
 * Keeps the clipboard history of a cloud phone window and sends its pastes. init reads the
 * follower count, the stored history with lock flags and the no-remind flags, and adds the current
 * system clipboard text in front. The history is newest first, capped at kMaxHistory entries;
 * every change to its entries or lock flags is written back whole to the repository. Pastes,
 * direct or line by line, leave as events on the application event bus.
 */
#include "CloudPhoneClipBoardViewModel.h"

#include <utility>

#include <QClipboard>
#include <QGuiApplication>

#include "Log.h"
#include "RepositoryModel.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace {

std::shared_ptr<RepositoryModel> repository()
{
    return getModel<RepositoryModel>();
}

template <class Event>
void emitBusEvent(Event event)
{
    if (ZorApplication* app = ZorApplication::instance())
        if (const auto bus = app->eventBus())
            Q_EMIT bus->sigOnZorEvent(std::move(event));
}

QString systemClipboardText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard object the text is empty and nothing is added to the history.
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

}

// Example: "a\r\nb\r\n" gives ["a", "b"]. Only one trailing empty piece is removed, so "a\n\n"
// gives ["a", ""].
QStringList splitReaderLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

CloudPhoneClipBoardViewModel::CloudPhoneClipBoardViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

CloudPhoneClipBoardViewModel::~CloudPhoneClipBoardViewModel() = default;

void CloudPhoneClipBoardViewModel::init(OpenParams params)
{
    // A missing key reads as an empty string, which fails toInt and falls back to 0.
    const QString num = QString::fromStdString(params["cloudPhoneNum"]).trimmed();
    bool ok = false;
    const int count = num.toInt(&ok);
    // A negative count is treated as invalid as well and becomes 0.
    if (ok && count >= 0) {
        m_cloudPhoneNum = count;
    } else {
        m_cloudPhoneNum = 0;
        // Only the first 16 characters of the bad value are logged.
        LOG_WARN("CloudPhoneClipBoard: cloud phone num is not a count: \"{}\"", num.left(16).toStdString());
    }
    m_deviceId = params["device_id"];
    LOG_INFO("CloudPhoneCLipBoard init. cloud phone num: {}, master id: {}", m_cloudPhoneNum, m_deviceId);

    QStringList texts;
    QList<bool> locks;
    QList<bool> noRemind;
    if (auto repo = repository()) {
        repo->localClipBoardHistory(texts, locks);
        noRemind = repo->localClipBoardNoRemindChecked();
    }
    // A lock flag missing from the stored list reads as unlocked.
    for (int i = 0; i < texts.size() && static_cast<int>(m_history.size()) < kMaxHistory; ++i)
        m_history.push_back({ texts[i], i < locks.size() && locks[i] });

    // A flag missing from the stored list reads as not checked.
    const auto flag = [&noRemind](int i) { return i < noRemind.size() && noRemind[i]; };
    m_delegate->setNoRemindFlags(flag(HistoryPaste), flag(SequencePaste), flag(DirectPaste));

    const QString copied = systemClipboardText();
    // The clipboard text is only compared with the newest entry; the same text lower in the list
    // is still added again.
    if (!copied.isEmpty() && (m_history.empty() || m_history.front().text != copied))
        onAddHistoryPasteData(copied);

    m_delegate->updateHistory(m_history);
    m_delegate->setCloudPhoneNum(m_cloudPhoneNum);
}

void CloudPhoneClipBoardViewModel::onAddHistoryPasteData(const QString& text)
{
    // Too long a text is dropped entirely and the stored history is not touched.
    if (text.size() > kMaxHistoryTextLength) {
        LOG_INFO("CloudPhoneClipBoardViewModel::onAddHistoryPasteData text of {} characters not kept (limit {})",
                 text.size(), kMaxHistoryTextLength);
        return;
    }
    ClipBoardHistoryItem item { text, false };
    if (static_cast<int>(m_history.size()) < kMaxHistory) {
        m_history.insert(m_history.begin(), std::move(item));
    } else {
        auto victim = m_history.end();
        // Walks from the oldest entry toward the newest and stops at the first unlocked one.
        // Example: [X, Y, Z(locked)] full loses Y and becomes [new, X, Z].
        for (auto it = m_history.end(); it != m_history.begin();) {
            --it;
            if (!it->locked) {
                victim = it;
                break;
            }
        }
        // When every entry is locked the new text is discarded and nothing is saved.
        if (victim == m_history.end()) {
            LOG_INFO("CloudPhoneClipBoardViewModel::onAddHistoryPasteDatano space to save new paste data.");
            return;
        }
        m_history.erase(victim);
        m_history.insert(m_history.begin(), std::move(item));
    }
    saveHistoryPasteData();
    m_delegate->updateHistory(m_history);
}

void CloudPhoneClipBoardViewModel::onHistoryPasteDataLock(int index, bool locked)
{
    if (index < 0 || index >= static_cast<int>(m_history.size())) {
        LOG_WARN("[onHistoryPasteDataLock] wrong paste history index {}", index);
        return;
    }
    // Saved at once, but the delegate is not asked to redraw; it already shows the lock it
    // requested.
    m_history[index].locked = locked;
    saveHistoryPasteData();
}

void CloudPhoneClipBoardViewModel::onPasteHistoryData(int index)
{
    if (index < 0 || index >= static_cast<int>(m_history.size())) {
        LOG_WARN("[onPasteHistoryData] wrong paste history index {}", index);
        return;
    }
    pasteData(m_history[index].text);
    // The window closes only after a valid index; a bad index keeps it open.
    m_delegate->closeWindow();
}

void CloudPhoneClipBoardViewModel::clearUnlockedPasteData()
{
    std::vector<ClipBoardHistoryItem> kept;
    // Keeps the locked entries in their order; everything else goes.
    for (const auto& item : m_history) {
        if (item.locked)
            kept.push_back(item);
    }
    m_history = std::move(kept);
    saveHistoryPasteData();
    m_delegate->updateHistory(m_history);
}

void CloudPhoneClipBoardViewModel::setNoRemind(int which)
{
    if (which < HistoryPaste || which > DirectPaste) {
        LOG_WARN("[setNoRemind] unknown confirmation {}", which);
        return;
    }
    auto repo = repository();
    if (!repo)
        return;
    QList<bool> flags = repo->localClipBoardNoRemindChecked();
    // Pads with false up to three flags before setting one; the flags already stored keep their
    // values.
    while (flags.size() < 3)
        flags.append(false);
    flags[which] = true;
    repo->setLocalClipBoardNoRemindChecked(flags);
}

QStringList CloudPhoneClipBoardViewModel::collectSequenceLines()
{
    QStringList lines = m_delegate->pasteLines();
    // The delegate's last line is the raw input, split into lines here; earlier lines are kept as
    // they are. Example: ["a", "b\r\nc\n"] gives ["a", "b", "c"]; an empty last line adds nothing.
    const QString input = lines.isEmpty() ? QString() : lines.takeLast();
    if (!input.isEmpty())
        lines << splitReaderLines(input);
    return lines;
}

void CloudPhoneClipBoardViewModel::directPasteInput()
{
    QStringList lines = m_delegate->pasteLines();
    // One trailing empty line is dropped so a final newline does not add a blank line to the
    // paste.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty()) {
        const QString text = lines.join(QLatin1Char('\n'));
        pasteData(text);
        // A joined text over kMaxHistoryTextLength is still pasted but not kept in the history.
        onAddHistoryPasteData(text);
    }
    // The window closes even when there was nothing to paste.
    m_delegate->closeWindow();
}

void CloudPhoneClipBoardViewModel::sequencePasteInput()
{
    seqPasteData(collectSequenceLines());
    m_delegate->closeWindow();
}

void CloudPhoneClipBoardViewModel::commitInputLines()
{
    // The empty second argument is passed after the collected lines have replaced the earlier
    // ones.
    m_delegate->setPasteLines(collectSequenceLines(), QString());
}

// The texts are the user's (they may hold anything the user copied): only
// their sizes are logged.
void CloudPhoneClipBoardViewModel::pasteData(const QString& text)
{
    LOG_INFO("[pasteData] paste data to device {}: {} characters", m_deviceId, text.size());
    emitBusEvent(ZorEventDataType::ClipBoardDirectPaste { m_deviceId, text.toStdString() });
}

void CloudPhoneClipBoardViewModel::seqPasteData(const QStringList& texts)
{
    LOG_INFO("[seqPasteData] paste data to device {}", m_deviceId);
    // Only the line count is logged, not the lines.
    LOG_DEBUG("[seqPasteData] paste data: {} lines", texts.size());
    ZorEventDataType::ClipBoardSequencePaste event { m_deviceId, {} };
    event.texts.reserve(texts.size());
    for (const QString& line : texts)
        event.texts.push_back(line.toStdString());
    emitBusEvent(std::move(event));
}

void CloudPhoneClipBoardViewModel::saveHistoryPasteData()
{
    QStringList texts;
    QList<bool> locks;
    for (const auto& item : m_history) {
        texts << item.text;
        // An entry with empty text is always stored as unlocked.
        locks << (!item.text.isEmpty() && item.locked);
    }
    LOG_INFO("[saveHistoryPasteData] save history of {} entries.", texts.size());
    if (auto repo = repository())
        repo->setLocalClipBoardHistory(texts, locks);
}
