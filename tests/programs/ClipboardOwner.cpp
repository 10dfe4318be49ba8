// Holds a text on the X clipboard for the journeys, as a person's editor
// does after a copy: it reads the text (UTF-8) from its standard input until
// the end, takes the CLIPBOARD selection, writes "owned" on its standard
// output and hands the text to every program that pastes, until it is ended
// or another program takes the clipboard.
#include <cstdio>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QString text = QString::fromUtf8(in.readAll());

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard()) {
        std::fputs("the clipboard could not be taken\n", stderr);
        return 1;
    }
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    std::fputs("owned\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
