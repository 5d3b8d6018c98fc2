// The floor a Qt Widgets program cannot go below: a window with one label, at
// the size RV61's window opens with by default.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(590, 515);
    QLabel label(QStringLiteral("RV61"), &window);
    label.move(20, 20);
    window.show();
    return application.exec();
}
