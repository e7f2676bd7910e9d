/*
 * Tests the About Us window. The main window builds one hidden, parentless aboutUs, and its About
 * Us command shows that same instance again at the position it was left. The window keeps fixed
 * sizes, read-only texts without links, and image-only labels. Its logo is read relative to the
 * working directory when the window is built. The Exit command must end the program's event loop
 * even while the About window is open.
 */
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

#include "app/aboutus.h"
#include "app/orvo.h"
#include "support/patience.h"
#include "support/testmain.h"

namespace {

// Runs the event loop until it ends by itself or the guard stops it with 99.
int runEventLoop() {
  // The single-shot guard exits with 99 after kPatienceMs, so a loop that never ends fails the
  // caller's comparison instead of hanging; otherwise the loop's own exit code is returned.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(orvo::test::kPatienceMs);
  return QCoreApplication::exec();
}

}  // namespace

class TestAboutWindow : public QObject {
  Q_OBJECT
 private slots:
  void aboutUsShowsTheSameWindowEachTime() {
    Orvo w;
    aboutUs *made = w.about();
    QVERIFY(made);
    QVERIFY(!made->isVisible());  // made, not shown
    QVERIFY(!made->parentWidget());
    w.form().actionAbout_Us->trigger();
    QVERIFY(made->isVisible());
    made->move(123, 45);
    made->close();
    QVERIFY(!made->isVisible());
    // Two more triggers must reuse the same window rather than build another, and the moved
    // position survives the close.
    w.form().actionAbout_Us->trigger();
    w.form().actionAbout_Us->trigger();
    QCOMPARE(w.about(), made);
    QVERIFY(made->isVisible());
    QCOMPARE(made->pos(), QPoint(123, 45));
    // Only one visible aboutUs may exist among the top-level widgets.
    int count = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (qobject_cast<aboutUs *>(top) && top->isVisible()) ++count;
    QCOMPARE(count, 1);
  }

  void sizesAndLook() {
    aboutUs a;
    QCOMPARE(a.objectName(), QString("aboutUs"));
    QCOMPARE(a.windowTitle(), QString("About Us"));
    QVERIFY(!a.windowIcon().isNull());
    QCOMPARE(a.font().family(), QString("Times New Roman"));
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    QCOMPARE(a.size(), QSize(826, 598));
    QCOMPARE(a.maximumSize(), QSize(826, 600));
    // Growing past the maximum size is clamped to 826 x 600.
    a.resize(2000, 2000);
    QCOMPARE(a.size(), QSize(826, 600));
    auto &ui = a.form();
    QCOMPARE(ui.label_54->size(), QSize(101, 101));
    QCOMPARE(ui.textEdit_2->size(), QSize(692, 91));
    QCOMPARE(ui.label_51->size(), QSize(141, 141));
    QVERIFY(ui.label->width() <= 141 && ui.label->height() <= 141);
    // the credits page and the bottom row share the height left by the top row
    QVERIFY(ui.textBrowser->height() > 200);
    // The action exists in the form but is placed in no widget.
    QVERIFY(ui.actionVebra->associatedWidgets().isEmpty());
    QCOMPARE(ui.actionVebra->text(), QString("Vebra"));
  }

  void textsAreOursAndReadOnly() {
    aboutUs a;
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    auto &ui = a.form();
    const QString intro = ui.textEdit_2->toPlainText();
    QVERIFY2(intro.startsWith("Orvo: "), qPrintable(intro));
    QVERIFY(intro.contains("\nVersion 2.2.0\n"));
    QCOMPARE(intro.count('\n'), 4);  // five paragraphs
    QCOMPARE(ui.textEdit_2->verticalScrollBar()->maximum(), 0);  // all of it fits in view
    const QString credits = ui.textBrowser->toPlainText();
    QVERIFY(credits.contains("Orvo 2.2.0"));
    for (const char *heading : {"Supervisors:", "User interface developers:", "Algorithm developers:"})
      QVERIFY2(credits.contains(QString(heading) + "\n"), heading);
    // Both boxes must ignore typing, Backspace and Ctrl+V alike.
    for (QTextEdit *box : {ui.textEdit_2, static_cast<QTextEdit *>(ui.textBrowser)}) {
      QVERIFY(box->isReadOnly());
      QVERIFY(!box->toHtml().contains("href"));
      QCOMPARE(box->document()->firstBlock().charFormat().fontPointSize(), 9.0);
      const QString before = box->toPlainText();
      box->setFocus();
      QTest::keyClicks(box, "typed");
      QTest::keyClick(box, Qt::Key_Backspace);
      QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(box->toPlainText(), before);
    }
    // the image labels show images only
    for (QLabel *label : {ui.label_54, ui.label_51, ui.label}) QVERIFY(label->text().isEmpty());
    // label_51 scales its image to the label, while label keeps its image at its own size within
    // 141 x 141.
    QVERIFY(ui.label_51->pixmap() && !ui.label_51->pixmap()->isNull());
    QVERIFY(ui.label->pixmap() && !ui.label->pixmap()->isNull());
    QVERIFY(ui.label_51->hasScaledContents());
    QVERIFY(!ui.label->hasScaledContents());
  }

  void programLogoIsReadFromTheWorkingDirectory() {
    // Tests run from build/bin, where "../Icons/Orvo.png" exists.
    {
      aboutUs a;
      QVERIFY(a.form().label_54->pixmap() && !a.form().label_54->pixmap()->isNull());
      QVERIFY(a.form().label_54->hasScaledContents());
    }
    QTemporaryDir elsewhere;
    const QString home = QDir::currentPath();
    // The logo is loaded while the window is built, so restoring the directory right after
    // construction still leaves a window without a logo; its size and texts are unaffected.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    aboutUs a;
    QDir::setCurrent(home);
    QVERIFY(!a.form().label_54->pixmap() || a.form().label_54->pixmap()->isNull());
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    QCOMPARE(a.size(), QSize(826, 598));
    QVERIFY(!a.form().textEdit_2->toPlainText().isEmpty());
  }

  void closingTheMainWindowEndsTheProgramWithAboutOpen() {
    // The test relies on Qt quitting when the last window closes.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    Orvo w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.form().actionAbout_Us->trigger();
    QVERIFY(w.about()->isVisible());
    // Exit runs inside the event loop, and the loop must return 0 although the About window is
    // still visible.
    QTimer::singleShot(0, &w, [&w] { w.form().actionExit->trigger(); });
    QCOMPARE(runEventLoop(), 0);
    QVERIFY(!w.isVisible());
    // The About window outlives the loop and is closed here.
    w.about()->close();
  }
};

ORVO_TEST_MAIN(TestAboutWindow)
#include "test_aboutwindow.moc"
