// Baseline for the start-up benchmark: a bare Qt program that shows one
// window and runs its event loop until it is stopped. The benchmark times it
// to that window's first expose, as it times the client.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 520);
    window.show();
    return app.exec();
}
