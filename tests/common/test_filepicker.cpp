// The shared file pickers: a cancelled open dialog says nothing, and a
// project file saved without an extension gets ".xml".
#include <QTemporaryDir>

#include "common/filepicker.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

class TestFilePicker : public QObject {
  Q_OBJECT

 private slots:
  void cancelledOpenSaysNothing() {
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    QVERIFY(orvo::pickOpenFile(nullptr, "Open raster file", "*.tif").isEmpty());
    QCOMPARE(p.fileCaptions, QStringList{"Open raster file"});
    QVERIFY(p.messages.isEmpty());
  }

  // typed: the dialog's answer inside a folder named "x.d" ("" cancels);
  // existing: a file already there; answer: to the replace question.
  void projectSaveName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("expected");  // "" when nothing is to be saved
    QTest::addColumn<bool>("asked");
    const int yes = QMessageBox::Yes, no = QMessageBox::No;
    QTest::newRow("no extension") << "p" << "" << yes << "p.xml" << false;
    QTest::newRow(".xml kept") << "p.xml" << "" << yes << "p.xml" << false;
    QTest::newRow("other extension kept") << "p.txt" << "" << yes << "p.txt" << false;
    QTest::newRow("capitals kept") << "p.XML" << "" << yes << "p.XML" << false;
    QTest::newRow("cancelled") << "" << "" << yes << "" << false;
    QTest::newRow("p.xml there, replaced") << "p" << "p.xml" << yes << "p.xml" << true;
    QTest::newRow("p.xml there, kept") << "p" << "p.xml" << no << "" << true;
    // The dialog itself asked about a file named as typed.
    QTest::newRow("typed name there") << "p.xml" << "p.xml" << no << "p.xml" << false;
  }
  void projectSaveName() {
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    QFETCH(int, answer);
    QFETCH(QString, expected);
    QFETCH(bool, asked);
    QTemporaryDir dir;
    const QString folder = dir.filePath("x.d");
    QVERIFY(QDir().mkpath(folder));
    if (!existing.isEmpty()) orvo::test::writeText(folder + "/" + existing, "<old/>");
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    p.files << (typed.isEmpty() ? QString() : folder + "/" + typed);
    p.buttons << QMessageBox::StandardButton(answer);
    const QString path = orvo::pickProjectSaveFile(nullptr);
    QCOMPARE(path, expected.isEmpty() ? QString() : folder + "/" + expected);
    QCOMPARE(p.fileCaptions, QStringList{"Select Project Save Path"});
    QCOMPARE(p.messages.size(), asked ? 1 : 0);
    if (asked)
      QCOMPARE(p.messages[0].text,
               folder + "/p.xml already exists.\nDo you want to replace it?");
  }
};

ORVO_TEST_MAIN(TestFilePicker)
#include "test_filepicker.moc"
