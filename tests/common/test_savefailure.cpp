// Why a save could not write its file, as the failure message says it.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/savefailure.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "support/unwritabletarget.h"

class TestSaveFailure : public QObject {
  Q_OBJECT

 private slots:
  // The targets every failed save is tested with.
  void sharedTargets_data() { orvo::test::addUnwritableTargetRows(); }
  void sharedTargets() {
    QTemporaryDir dir;
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(dir.path(), "p.xml");
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    QCOMPARE(orvo::whyNotWritten(t.path), t.reason);
    QCOMPARE(orvo::notWrittenMessage("The project file", t.path),
             "The project file " + t.path + " could not be written: " + t.reason + "!");
  }

  // Paths whose cause lies further away: "%D" is the test's folder.
  void otherCauses_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "%D/none/p.xml" << "its folder %D/none does not exist";
    QTest::newRow("missing folders") << "%D/none/deeper/p.xml"
                                     << "its folder %D/none/deeper does not exist";
    QTest::newRow("file two levels up") << "%D/plain.txt/sub/p.xml"
                                        << "%D/plain.txt is a file, not a folder";
    QTest::newRow("folder spelt with ..") << "%D/none/../plain.txt/p.xml"
                                          << "%D/plain.txt is a file, not a folder";
    // Nothing on the way explains it (a full disk would end here).
    QTest::newRow("writable folder") << "%D/p.xml" << "writing it failed";
  }
  void otherCauses() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    orvo::test::writeText(dir.filePath("plain.txt"), "text");
    path.replace("%D", dir.path());
    reason.replace("%D", dir.path());
    QCOMPARE(orvo::whyNotWritten(path), reason);
  }

  // The check before writing: every shared target refuses, and what the
  // check leaves behind is nothing.
  void checkBeforeWriting_data() { orvo::test::addUnwritableTargetRows(); }
  void checkBeforeWriting() {
    QTemporaryDir dir;
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(dir.path(), "p.xml");
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    QVERIFY(!orvo::canBeWritten(t.path));
    QVERIFY(t.unchanged());
    QVERIFY(!orvo::canBeWritten(dir.filePath("none/p.xml")));
    QVERIFY(!QFile::exists(dir.filePath("none")));
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    QVERIFY(orvo::canBeWritten(dir.filePath("p.tif")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
  }

  // A read-only file in a writable folder (root writes it all the same).
  void readOnlyFile() {
    QTemporaryDir dir;
    const QString path = orvo::test::writeText(dir.filePath("p.xml"), "kept");
    QFile::setPermissions(path, QFile::ReadOwner);
    QFile probe(path);
    if (probe.open(QIODevice::Append)) QSKIP("read-only files are writable for this user");
    QCOMPARE(orvo::whyNotWritten(path), QString("the file is read-only"));
  }

  // The box: critical, "error", over the window, with the whole message.
  void reportShowsTheBox() {
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    QTemporaryDir dir;
    QWidget window;
    orvo::reportNotWritten(&window, "The parameter file", dir.path());
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].icon, orvo::Prompt::Icon::Critical);
    QCOMPARE(p.messages[0].title, QString("error"));
    QCOMPARE(p.messages[0].text,
             "The parameter file " + dir.path() + " could not be written: it is a folder!");
    QCOMPARE(p.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(p.messages[0].hadParent);
  }
};

ORVO_TEST_MAIN(TestSaveFailure)
#include "test_savefailure.moc"
