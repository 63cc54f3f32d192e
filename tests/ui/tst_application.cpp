// An exception that leaves an event handler is shown in a box, and the program goes on.

#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "modalanswerer.h"
#include "ui/application.h"

// Clicks a real button whose slot throws, and expects the application object built in main to turn
// each escaped exception into one box, which the ModalAnswerer records.
class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void anExceptionFromASlotIsShownAndTheProgramGoesOn() {
        QPushButton button(QStringLiteral("Go"));
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&clicks] {
            ++clicks;
            throw std::runtime_error("out of memory while batching coverings");
        });
        button.show();
        ModalAnswerer answerer;
        QTest::mouseClick(&button, Qt::LeftButton);
        // Polls while events run, so a box that opens only after mouseClick has returned is still
        // counted.
        QTRY_COMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("Error"));
        QVERIFY(answerer.seen.first().text.contains(
            QStringLiteral("out of memory while batching coverings")));
        // Still alive and still answering.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_COMPARE(answerer.seen.size(), 2);
        // The slot counts before it throws, so 2 proves the second click reached it.
        QCOMPARE(clicks, 2);
        QCOMPARE(answerer.hung, 0);
    }
};

int main(int argc, char** argv) {
    // Built by hand because QTEST_MAIN would create a plain QApplication; it must exist before the
    // test makes a widget.
    tessal::ui::Application application(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
