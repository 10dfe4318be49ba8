/*
 * Shows a downloaded picture on a 32 x 32 button through a label that covers the button and lets
 * mouse events through to it. loadIcon starts a download, and its finish signal arrives at
 * onIconDownloaded, which sniffs the bytes. Animated formats play in a QMovie that reads from
 * m_iconBytes through its own buffer. Anything else is decoded once and drawn as a scaled pixmap.
 */
#include "TitleAdBtn.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPixmap>

#include "Log.h"
#include "http.h"
#include "netutil.h"

namespace {
constexpr int kSize = 32;
}

TitleAdBtn::TitleAdBtn(QWidget* parent)
    : UxDefaultButton(parent)
{
    setupUi();
}

void TitleAdBtn::setupUi()
{
    setFixedSize(kSize, kSize);
    m_imageLabel = new QLabel(this);
    m_imageLabel->setGeometry(0, 0, width(), height());
    // Without this the label would take the clicks that the button needs to emit clicked.
    m_imageLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TitleAdBtn::loadIcon(std::string url)
{
    auto* downloader = Util::Net::Downloader::create();
    connect(downloader, &Util::Net::Downloader::finishSig, this, &TitleAdBtn::onIconDownloaded);
    downloader->start(std::move(url));
}

void TitleAdBtn::onIconDownloaded(bool success, std::string url, std::string out_content)
{
    // Image links may carry credentials in their query, which stays out of the log.
    if (!success) {
        LOG_ERROR("download fail {}", HTTP::maskUrl(url));
        return;
    }

    // A playing animation reads the bytes about to be replaced.
    dropMovie();
    m_iconBytes = QByteArray(out_content.data(), static_cast<int>(out_content.size()));
    // The probe lives on the stack and is gone when this method returns, so an animation gets its
    // own heap buffer over the same bytes.
    QBuffer probe(&m_iconBytes);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe);
    if (reader.supportsAnimation()) {
        m_movieBuffer = new QBuffer(&m_iconBytes, this);
        m_movieBuffer->open(QIODevice::ReadOnly);
        m_movie = new QMovie(m_movieBuffer, QByteArray(), this);
        // setScaledSize stretches every frame to 32 x 32, whereas a still image below keeps its
        // aspect ratio.
        m_movie->setScaledSize(size());
        m_imageLabel->setMovie(m_movie);
        m_movie->start();
        return;
    }

    QImage image;
    if (!image.loadFromData(m_iconBytes)) {
        LOG_WARN("invalid downloaded image {}", HTTP::maskUrl(url));
        return;
    }
    // With KeepAspectRatio a 64 x 32 picture becomes 32 x 16 and sits inside the label.
    m_imageLabel->setPixmap(
        QPixmap::fromImage(image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TitleAdBtn::dropMovie()
{
    // When no animation is playing there is nothing to release and the label's current content
    // stays.
    if (!m_movie)
        return;
    m_movie->stop();
    m_imageLabel->clear();
    delete m_movie;
    delete m_movieBuffer;
    m_movie = nullptr;
    m_movieBuffer = nullptr;
}
