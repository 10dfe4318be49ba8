// Baseline for the start-up benchmark: a bare Qt program that shows one window.
#include <cstdio>

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 520);
    window.show();
    std::printf("window shown\n");
    std::fflush(stdout);
    return 0;
}
