// The console switch of the engines' diagnostics.

#include "common/console.h"
#include "support/testmain.h"

// Checks the diagnostics console switch: consoleRequested decides from the command line and an
// environment value whether to turn it on, and setConsoleEnabled decides whether consoleOutput
// gives stdout or null.
class TestConsole : public QObject {
  Q_OBJECT

 private slots:
  void requested_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<bool>("on");
    QTest::newRow("nothing") << QStringList{"orvo"} << QByteArray() << false;
    QTest::newRow("--console") << QStringList{"orvo", "--console"} << QByteArray() << true;
    QTest::newRow("--console among others") << QStringList{"orvo", "-platform", "xcb", "--console"} << QByteArray() << true;
    QTest::newRow("ORVO_CONSOLE=1") << QStringList{"orvo"} << QByteArray("1") << true;
    QTest::newRow("ORVO_CONSOLE=0") << QStringList{"orvo"} << QByteArray("0") << false;
    // Only the exact value "1" turns it on; "yes" and "0" leave it off, as does an argument that
    // merely starts with the option's text.
    QTest::newRow("ORVO_CONSOLE=yes") << QStringList{"orvo"} << QByteArray("yes") << false;
    QTest::newRow("a file named like the option") << QStringList{"orvo", "--console.tif"} << QByteArray() << false;
  }
  void requested() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(bool, on);
    QCOMPARE(orvo::consoleRequested(arguments, environment), on);
  }

  void switchDecidesTheOutput() {
    const bool before = orvo::consoleEnabled();
    orvo::setConsoleEnabled(true);
    QCOMPARE(orvo::consoleOutput(), stdout);
    orvo::setConsoleEnabled(false);
    QVERIFY(orvo::consoleOutput() == nullptr);
    // The switch is process-wide, so the earlier state is put back for the tests that run after
    // this one.
    orvo::setConsoleEnabled(before);
  }
};

ORVO_TEST_MAIN(TestConsole)
#include "test_console.moc"
