#pragma once
#include <string>

#include <QByteArray>

#include "UxDefaultButton.h"

class QBuffer;
class QLabel;
class QMovie;

// The title bar's advertising icon: a 32 x 32 button that shows a downloaded
// picture, or plays it when it is an animation.
class TitleAdBtn : public UxDefaultButton {
    Q_OBJECT
public:
    explicit TitleAdBtn(QWidget* parent = nullptr);

    // Downloads the image (or takes it from the process-wide cache) and shows
    // it when it arrives. A failed or undecodable download leaves the button
    // as it is.
    void loadIcon(std::string url);

    QLabel* imageLabel() const { return m_imageLabel; }

public Q_SLOTS:
    void onIconDownloaded(bool success, std::string url, std::string out_content);

private:
    void setupUi();
    // Stops and drops the animation that reads the current bytes.
    void dropMovie();

    // An animation reads its frames from here while it plays, so the bytes
    // live as long as the button.
    QByteArray m_iconBytes;
    QLabel* m_imageLabel = nullptr;
    QMovie* m_movie = nullptr;
    QBuffer* m_movieBuffer = nullptr;
};
