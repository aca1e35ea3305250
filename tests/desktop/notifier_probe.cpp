// Sends notifications where no notification server can answer them and waits
// until the notifier has given up. It prints nothing itself: whatever appears on
// its standard error comes from the notifier or the libraries under it.
#include <QCoreApplication>
#include <QTest>

#include "ui/desktop_notifier.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    skorvane::DesktopNotifier notifier;
    for (int round = 0; round < 2; ++round) {
        notifier.notify(QStringLiteral("Новое письмо"), QStringLiteral("alice@example.org\nПривет"),
                        QStringLiteral("m-1"));
        notifier.notify(QStringLiteral("2 новых письма"), QStringLiteral("bob@example.org\nЕщё"),
                        QStringLiteral("m-2"));
        if (!QTest::qWaitFor([&] { return !notifier.busy(); }, 20000)) return 2;
    }
    return 0;
}
