// The growth-probability parameter editor: its start state, the land-use
// button rule, the driving list, the sampling and learner rules, and OK with
// the sample CSV it draws in the working directory's parent.
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "inputs/pgparameterfile.h"
#include "inputs/setpgmodelparas.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "support/unwritabletarget.h"

using orvo::test::RasterLayout;
using orvo::test::ScopedPrompt;
using orvo::test::ScriptedPrompt;

namespace {

QStringList tableTexts(const QTableWidget *table) {
  QStringList out;
  for (int r = 0; r < table->rowCount(); ++r)
    out << (table->item(r, 0) ? table->item(r, 0)->text() : QString("<none>"));
  return out;
}

// Only a key release is sent, straight to the editor window and synchronously, so its effect on
// the rows is visible on the next line.
void pressKey(QWidget *w, int key) {
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// Returns names only, sorted, of files in that one folder ending "_sample.csv", the suffix of the
// samples OK writes.
QStringList samples(const QString &dir) {
  return QDir(dir).entryList({"*_sample.csv"}, QDir::Files, QDir::Name);
}

}  // namespace

// Slots share the temporary folder, the land-use raster made once in initTestCase and the
// directory restored at the end.
class TestSetPgModelParas : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Tests move the process's current directory, so the one found at start is restored in
  // cleanupTestCase.
  QString previousDir;
  QString work;     // the working directory of every test
  QString landUse;  // 3 x 2, codes 1..6, no-data 5

  // A fresh folder for the sample CSVs ("../" of the working directory).
  QString freshSampleFolder(const QString &name) {
    // Removing an earlier folder of that name makes sample counts start at zero; the working
    // directory becomes base/work, so "../" of it is base, where the sample CSV lands.
    const QString base = dir.filePath(name);
    QDir(base).removeRecursively();
    QDir().mkpath(base + "/work");
    QDir::setCurrent(base + "/work");
    return base;
  }

 private slots:
  // 3 x 2 with codes 1 to 6 and no-data 5 leaves five valid cells, the sample okSavesFileAndSample
  // checks.
  void initTestCase() {
    QVERIFY(dir.isValid());
    previousDir = QDir::currentPath();
    RasterLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.values = {{1, 2, 3, 4, 5, 6}};
    layout.noData = 5;
    landUse = orvo::test::makeRaster(dir.filePath("landuse.tif"), layout);
    QVERIFY(!landUse.isEmpty());
  }
  void cleanupTestCase() { QDir::setCurrent(previousDir); }

  void startState() {
    setPgModelParas w;
    const auto &f = w.form();
    QCOMPARE(w.windowTitle(), QString("Set Pg Model Paras"));
    QCOMPARE(w.font().family(), QString("Times New Roman"));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(f.landUseField->isReadOnly());
    QVERIFY(f.landUseField->text().isEmpty());
    QVERIFY(!f.landUseButton->isEnabled());
    QVERIFY(f.uniform->isChecked());
    QVERIFY(!f.random->isChecked());
    // samplingMode is 1 for uniform and 2 for random.
    QCOMPARE(w.samplingMode(), 1);
    QCOMPARE(f.learner->currentText(), QString("random forest"));
    QCOMPARE(f.learnerPages->currentIndex(), 0);
    QVERIFY(f.learnerPages->widget(0)->isEnabled());
    QVERIFY(!f.learnerPages->widget(1)->isEnabled());
    QCOMPARE(f.drivingTable->horizontalHeaderItem(0)->text(), QString("Input Samples Path"));
    // Each tuple is spin box, minimum, maximum and start value; the rate counts thousandths, as
    // 500 is saved as 0.500000 below.
    const QVector<std::tuple<QSpinBox *, int, int, int>> spins = {
        {f.rate, 1, 1000, 300},
        {f.decisionTrees, 1, 1000, 80},
        {f.hiddenLayer, 1, 40, 1},
        {f.runningTimes, 5, 99, 5}};
    for (const auto &[spin, lo, hi, value] : spins) {
      QCOMPARE(spin->minimum(), lo);
      QCOMPARE(spin->maximum(), hi);
      QCOMPARE(spin->value(), value);
    }
  }

  // The land-use button follows the opener's calls; false never disables it.
  void landUseButton_data() {
    // calls are the setLandUseEditable arguments each opener issues, in order.
    QTest::addColumn<QVector<bool>>("calls");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("step-wise window: no call") << QVector<bool>{} << false;
    QTest::newRow("dynamic step-wise window: false") << QVector<bool>{false} << false;
    QTest::newRow("multi-model window: true") << QVector<bool>{true} << true;
    QTest::newRow("true then false") << QVector<bool>{true, false} << true;
  }
  void landUseButton() {
    QFETCH(QVector<bool>, calls);
    QFETCH(bool, enabled);
    setPgModelParas w;
    // Once true has enabled the button, a later false leaves it enabled.
    for (bool c : calls) w.setLandUseEditable(c);
    // The path is set after the calls and shows in field and getter whether or not the button is
    // enabled.
    w.setLandUseData("/data/start.tif");
    QCOMPARE(w.form().landUseButton->isEnabled(), enabled);
    QCOMPARE(w.form().landUseField->text(), QString("/data/start.tif"));
    QCOMPARE(w.landUsePath(), QString("/data/start.tif"));
  }

  void landUsePicker() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    setPgModelParas w;
    w.setLandUseEditable(true);
    // One queued file serves the first click; the second finds none and acts as a cancelled
    // dialog.
    prompt.files << "/data/a.tif";
    w.form().landUseButton->click();
    QCOMPARE(w.landUsePath(), QString("/data/a.tif"));
    QVERIFY(prompt.messages.isEmpty());
    w.form().landUseButton->click();  // cancelled
    QVERIFY(prompt.messages.isEmpty());
    QCOMPARE(w.landUsePath(), QString("/data/a.tif"));
    QCOMPARE(w.form().landUseField->text(), QString("/data/a.tif"));
  }

  void drivingList() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    setPgModelParas w;
    QTableWidget *table = w.form().drivingTable;
    // The first pick repeats a.tif; the second brings B.tif, b.tif again and c.tif.
    prompt.fileLists << QStringList{"/d/a.tif", "/d/b.tif", "/d/a.tif"}
                     << QStringList{"/d/B.tif", "/d/b.tif", "/d/c.tif"};
    w.form().drivingButton->click();
    // A duplicate within one pick is dropped, keeping the first occurrence's place.
    QCOMPARE(w.drivingPaths(), (QStringList{"/d/a.tif", "/d/b.tif"}));
    w.form().drivingButton->click();
    const QStringList four{"/d/a.tif", "/d/b.tif", "/d/B.tif", "/d/c.tif"};
    // The second pick adds only paths not yet listed, compared case-sensitively, so B.tif joins
    // and b.tif does not.
    QCOMPARE(w.drivingPaths(), four);
    // No list is left in the prompt, so this click is a cancel and the table still matches
    // drivingPaths.
    w.form().drivingButton->click();  // cancelled: the same rows
    QCOMPARE(w.drivingPaths(), four);
    QCOMPARE(tableTexts(table), four);

    // Delete with no selection removes nothing.
    pressKey(&w, Qt::Key_Delete);  // nothing selected
    QCOMPARE(w.drivingPaths(), four);
    table->selectRow(0);
    // With row 0 selected, Backspace still removes nothing; Delete is the key that removes.
    pressKey(&w, Qt::Key_Backspace);  // another key
    QCOMPARE(w.drivingPaths(), four);
  }

  // Rows 0 and 2 of three deleted: the middle path stays, in both.
  void deleteSelectedRows() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    setPgModelParas w;
    QTableWidget *table = w.form().drivingTable;
    prompt.fileLists << QStringList{"/d/a.tif", "/d/b.tif", "/d/c.tif"};
    w.form().drivingButton->click();
    // Rows 0 and 2 are selected without row 1, a selection that is not contiguous.
    table->item(0, 0)->setSelected(true);
    table->item(2, 0)->setSelected(true);
    pressKey(&w, Qt::Key_Delete);
    QCOMPARE(w.drivingPaths(), QStringList{"/d/b.tif"});
    QCOMPARE(tableTexts(table), QStringList{"/d/b.tif"});
  }

  void samplingAndLearner() {
    setPgModelParas w;
    const auto &f = w.form();
    // Clicking one radio button unchecks the other, and samplingMode follows it.
    f.random->click();
    QCOMPARE(w.samplingMode(), 2);
    QVERIFY(!f.uniform->isChecked());
    f.uniform->click();
    QCOMPARE(w.samplingMode(), 1);
    QVERIFY(f.rate->isEnabled());

    f.decisionTrees->setValue(123);
    // Index 1 shows page 1 and enables it while page 0 is disabled.
    f.learner->setCurrentIndex(1);
    QCOMPARE(f.learnerPages->currentIndex(), 1);
    QVERIFY(!f.learnerPages->widget(0)->isEnabled());
    QVERIFY(f.learnerPages->widget(1)->isEnabled());
    f.hiddenLayer->setValue(9);
    f.random->click();  // the learner rule runs again and keeps the pages
    QCOMPARE(f.learnerPages->currentIndex(), 1);
    f.learner->setCurrentIndex(0);
    QCOMPARE(f.learnerPages->currentIndex(), 0);
    QVERIFY(f.learnerPages->widget(0)->isEnabled());
    QVERIFY(!f.learnerPages->widget(1)->isEnabled());
    // Values set on a page survive switching away and back.
    QCOMPARE(f.decisionTrees->value(), 123);
    QCOMPARE(f.hiddenLayer->value(), 9);
  }

  // OK draws the sample, saves the file, reports it and closes the editor.
  void okSavesFileAndSample() {
    const QString base = freshSampleFolder("ok");
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    // QPointer because the editor deletes itself on close (WA_DeleteOnClose), after which the
    // guarded pointer reads null.
    QPointer<setPgModelParas> w = new setPgModelParas;
    w->show();
    QSignalSpy finished(w.data(), SIGNAL(sig_finished(QString)));
    w->setLandUseData(landUse);
    prompt.fileLists << QStringList{"/d/a.tif", "/d/b.tif"};
    w->form().drivingButton->click();
    w->form().rate->setValue(500);
    w->form().learner->setCurrentIndex(1);
    w->form().decisionTrees->setValue(60);
    orvo::test::snapshot(w.data(), "pg_editor");
    const QString saved = base + "/pg.xml";
    // The queued file answers the save dialog that OK opens.
    prompt.files << saved;
    w->form().ok->click();

    QCOMPARE(prompt.fileCaptions.last(), QString("Select Project Save Path"));
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages[0].title, QString("information"));
    QCOMPARE(prompt.messages[0].text, QString("Pg model paras set successfully!"));
    // The success box has no parent, while the error boxes in okRefuses do.
    QVERIFY(!prompt.messages[0].hadParent);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toString(), saved);

    QCOMPARE(samples(base).size(), 1);
    // The sample is named relative to the working directory, so "../" reaches base.
    const QString csv = "../" + samples(base).first();
    // The name is a four-digit group and five two-digit groups joined by underscores, then
    // _sample.csv.
    QVERIFY(QRegularExpression("^\\.\\./\\d{4}(_\\d{2}){5}_sample\\.csv$").match(csv).hasMatch());
    // Uniform sampling at 0.5 steps by 2 over valid cells 0, 1, 2, 3 and 5; positions 0, 2 and 4
    // give cells 0, 2 and 5, that is 0,0, 0,2 and 1,2 with three columns.
    QCOMPARE(orvo::test::readAll(csv), QByteArray("0,0\n0,2\n1,2\n"));

    const orvo::pg::PgParameterReading r = orvo::pg::readPgParameters(saved);
    QVERIFY(r.loaded);
    QCOMPARE(r.values.drivingFiles, (QStringList{"/d/a.tif", "/d/b.tif"}));
    // The parameter file stores the sample by the same relative path.
    QCOMPARE(r.values.sampleFile, csv);
    QCOMPARE(r.learnerValuesRead, 4);
    QCOMPARE(r.values.learner, 1);
    QCOMPARE(r.values.decisionTrees, 60);
    const QByteArray text = orvo::test::readAll(saved);
    QVERIFY(text.contains("<Rate>0.500000</Rate>"));
    QVERIFY(text.contains("<LandUseData>" + landUse.toUtf8() + "</LandUseData>"));

    QVERIFY(!w->isVisible());
    // Processing deferred deletes runs the deletion the close scheduled, so the QPointer goes
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
  }

  // A parameter file path that is the land-use raster is refused after the
  // dialog with one box; the raster stays and so does the editor, and
  // nothing is written (no sample either).
  void saveOverTheLandUse() {
    freshSampleFolder("over");
    const QString copy = dir.filePath("over/landuse.tif");
    // A copy is used so the shared fixture cannot be overwritten; its bytes are kept to compare
    // after the refusal.
    QVERIFY(QFile::copy(landUse, copy));
    const QByteArray before = orvo::test::readAll(copy);
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    QPointer<setPgModelParas> w = new setPgModelParas;
    w->show();
    QSignalSpy finished(w.data(), SIGNAL(sig_finished(QString)));
    w->setLandUseData(copy);
    prompt.fileLists << QStringList{"/d/a.tif"};
    w->form().drivingButton->click();
    prompt.files << copy;
    // The working folder and its parent are listed before OK; unchanged afterwards, they show no
    // sample CSV was written.
    const QStringList folders = orvo::test::workingFolderAndParent();
    w->form().ok->click();
    orvo::test::expectRefusedOverInput(prompt, copy, before);
    QCOMPARE(orvo::test::workingFolderAndParent(), folders);
    QCOMPARE(finished.size(), 0);
    QVERIFY(w->isVisible());
    // The editor stayed open, so it is deleted here.
    delete w.data();
  }

  // A file that cannot be written is reported with its cause; the editor
  // stays open without a signal and the sample drawn for it is gone.
  void failedSaveSaysWhy_data() { orvo::test::addUnwritableTargetRows(); }
  void failedSaveSaysWhy() {
    const QString base = freshSampleFolder("unwritable");
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(base, "pg.xml");
    // Without a target this user cannot write to, there is nothing to check.
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    setPgModelParas w;
    w.show();
    QSignalSpy finished(&w, SIGNAL(sig_finished(QString)));
    w.setLandUseData(landUse);
    prompt.fileLists << QStringList{"/d/a.tif"};
    w.form().drivingButton->click();
    prompt.files << t.path;
    w.form().ok->click();
    orvo::test::expectNotWritten(prompt, "The parameter file", t);
    QCOMPARE(finished.size(), 0);
    QVERIFY(w.isVisible());
    // No sample CSV remains in base after the failed save.
    QVERIFY(samples(base).isEmpty());
  }

  // What OK refuses: the message shown, no save dialog, no sample, no signal,
  // the editor open.
  void okRefuses_data() {
    // "@" is replaced by the fixture raster at the setLandUseData call below.
    QTest::addColumn<QString>("landUsePath");  // "@" is the fixture
    QTest::addColumn<bool>("driving");
    QTest::addColumn<QString>("message");
    QTest::newRow("no land use") << QString() << true << "Please check the land-use data!";
    QTest::newRow("no driving data") << "@" << false << "Please check the driving data!";
    // A path naming no file is refused with the same message as an empty one.
    QTest::newRow("unreadable land use") << "/no/such/landuse.tif" << true
                                         << "Please check the land-use data!";
  }
  void okRefuses() {
    QFETCH(QString, landUsePath);
    QFETCH(bool, driving);
    QFETCH(QString, message);
    const QString base = freshSampleFolder("refused");
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    setPgModelParas w;
    w.show();
    QSignalSpy finished(&w, SIGNAL(sig_finished(QString)));
    w.setLandUseData(landUsePath == "@" ? landUse : landUsePath);
    if (driving) {
      prompt.fileLists << QStringList{"/d/a.tif"};
      w.form().drivingButton->click();
    }
    // Queued in case a save dialog opened; the checks below show none did, so it stays unused.
    prompt.files << base + "/pg.xml";
    w.form().ok->click();
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages[0].title, QString("error"));
    QCOMPARE(prompt.messages[0].text, message);
    // Error boxes have the editor as parent, unlike the success box.
    QVERIFY(prompt.messages[0].hadParent);
    QVERIFY(!prompt.fileCaptions.contains("Select Project Save Path"));
    QVERIFY(!QFile::exists(base + "/pg.xml"));
    QVERIFY(samples(base).isEmpty());
    QCOMPARE(finished.size(), 0);
    QVERIFY(w.isVisible());
  }

  // A cancelled save writes no sample and keeps the editor; the save after
  // it writes one sample, the one its file names.
  void cancelledSaveWritesNoSample() {
    const QString base = freshSampleFolder("cancelled");
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    QPointer<setPgModelParas> w = new setPgModelParas;
    w->show();
    QSignalSpy finished(w.data(), SIGNAL(sig_finished(QString)));
    w->setLandUseData(landUse);
    prompt.fileLists << QStringList{"/d/a.tif"};
    w->form().drivingButton->click();
    // Nothing is queued in the prompt, so the save dialog returns as cancelled.
    w->form().ok->click();  // save dialog cancelled
    QVERIFY(samples(base).isEmpty());
    // No sample path is kept after the cancel.
    QVERIFY(w->samplePath().isEmpty());
    QVERIFY(prompt.messages.isEmpty());
    QCOMPARE(finished.size(), 0);
    QVERIFY(w->isVisible());
    prompt.files << base + "/pg.xml";
    w->form().ok->click();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(samples(base).size(), 1);
    // The saved sampleFile is the "../" name of the one CSV present, so the sample belongs to this
    // save.
    QCOMPARE(orvo::pg::readPgParameters(base + "/pg.xml").values.sampleFile,
             "../" + samples(base).first());
    delete w.data();
  }
};

ORVO_TEST_MAIN(TestSetPgModelParas)
#include "test_setpgmodelparas.moc"
