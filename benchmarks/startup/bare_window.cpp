// The yardstick for skorvane's start-up and idle cost: an empty Qt window of
// the same size and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(880, 740);
    window.show();
    return app.exec();
}
