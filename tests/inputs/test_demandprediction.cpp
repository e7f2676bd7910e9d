// The land-demand prediction window: map table, year check, constraint table
// and its file, Run's checks and the files it leaves for the single-run window.
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "common/markovdemand.h"
#include "inputs/demandprediction.h"
#include "landuse_ca/changesimulationmodel.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "support/unwritabletarget.h"

using orvo::test::RasterLayout;
using Icon = orvo::Prompt::Icon;

namespace {

// A Byte map four rows high (6 x 4 for 24 values); counts of the codes shift
// from map to map.
QString landUseMap(const QString &path, const std::vector<double> &values,
                   std::optional<double> noData = std::nullopt) {
  RasterLayout layout;
  layout.width = int(values.size()) / 4;
  layout.height = 4;
  layout.values = {values};
  layout.noData = noData;
  return orvo::test::makeRaster(path, layout);
}

std::vector<double> runs(const QVector<QPair<int, int>> &codeCells, int cells = 24) {
  std::vector<double> v;
  for (const auto &cc : codeCells) v.insert(v.end(), size_t(cc.second), double(cc.first));
  v.resize(size_t(cells), 0);
  return v;
}

QStringList columnTexts(const QTableWidget *t, int column) {
  QStringList out;
  for (int r = 0; r < t->rowCount(); ++r)
    out << (t->item(r, column) ? t->item(r, column)->text() : "<none>");
  return out;
}

QStringList headerTexts(const QTableWidget *t, Qt::Orientation o) {
  QStringList out;
  const int n = o == Qt::Horizontal ? t->columnCount() : t->rowCount();
  for (int i = 0; i < n; ++i) {
    const QTableWidgetItem *h = o == Qt::Horizontal ? t->horizontalHeaderItem(i)
                                                    : t->verticalHeaderItem(i);
    out << (h ? h->text() : "<none>");
  }
  return out;
}

QColor background(const QTableWidgetItem *item) {
  return item && item->background().style() != Qt::NoBrush ? item->background().color()
                                                            : QColor();
}

QStringList repeated(int n, const QString &text) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << text;
  return out;
}

QStringList texts(const orvo::test::ScriptedPrompt &p) {
  QStringList out;
  for (const auto &m : p.messages) out << m.text;
  return out;
}

// A window whose dialogs are answered by a scripted prompt.
struct Session {
  orvo::test::ScriptedPrompt p;
  orvo::test::ScopedPrompt guard{&p};
  demandPrediction *w = new demandPrediction(nullptr);
  Ui::demandPrediction &ui = w->form();
  ~Session() { delete w; }

  void add(const QStringList &paths) {
    p.fileLists << paths;
    ui.pushButton->click();
  }
  // Enters the years of the rows in order through the year dialog.
  void years(const QVector<int> &ys) {
    for (int row = 0; row < ys.size(); ++row) {
      p.inputs << ys[row];
      emit ui.tableWidget->cellDoubleClicked(row, 3);
    }
  }
  void output(const QString &path) {
    p.files << path;
    ui.pushButton_3->click();
  }
  void run(int year) {
    ui.spinBox->setValue(year);
    p.messages.clear();
    ui.pushButton_4->click();
  }
};

}  // namespace

class TestDemandPrediction : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Counts of the codes 1, 2, 3 that follow P = [.3 0 .3; .4 .9 0; .3 .1 .7]
  // exactly (column j: the shares of class j going to classes 1, 2, 3), in
  // which 2 never becomes 1 and 3 never becomes 2: (1, 4, 19) -> (6, 4, 14)
  // -> (6, 6, 12). With those two changes forbidden P is the only exact fit;
  // two steps ahead the counts are (4, 7, 9), then (3, 7, 7): a demand of
  // (0, 1, 0).
  QString m2000, m2005, m2010, m200, floats;
  // Codes 1 and 2 on 10 x 4 cells following P = [.1 .7; .9 .3]: (30, 10) ->
  // (10, 30) -> (22, 18), the only exact fit of the two steps. Carried on with
  // every product truncated: (14, 24), (17, 19), (14, 20), demands (0, 6),
  // (0, 1) and (0, 2) for one, two and three steps.
  QString k0, k1, k2;

 private slots:
  void initTestCase() {
    m2000 = landUseMap(dir.filePath("m2000.tif"), runs({{3, 19}, {1, 1}, {2, 4}}));
    m2005 = landUseMap(dir.filePath("m2005.tif"), runs({{3, 14}, {1, 6}, {2, 4}}));
    m2010 = landUseMap(dir.filePath("m2010.tif"), runs({{3, 12}, {1, 6}, {2, 6}}));
    k0 = landUseMap(dir.filePath("k0.tif"), runs({{1, 30}, {2, 10}}, 40));
    k1 = landUseMap(dir.filePath("k1.tif"), runs({{2, 30}, {1, 10}}, 40));
    k2 = landUseMap(dir.filePath("k2.tif"), runs({{1, 22}, {2, 18}}, 40));
    m200 = landUseMap(dir.filePath("m200.tif"), runs({{0, 4}, {200, 20}}), 0);
    RasterLayout f;
    f.type = GDT_Float32;
    floats = orvo::test::makeRaster(dir.filePath("float.tif"), f);
    for (const QString &m : {m2000, m2005, m2010, m200, floats, k0, k1, k2}) QVERIFY(!m.isEmpty());
  }

  void form() {
    demandPrediction w;
    QCOMPARE(w.windowTitle(), QString("Demand Prediction"));
    QCOMPARE(w.size(), QSize(800, 700));
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(headerTexts(w.form().tableWidget, Qt::Horizontal),
             (QStringList{"Path", "Name", "Data Type", "Year"}));
    QCOMPARE(w.form().spinBox->minimum(), 1);
    QCOMPARE(w.form().spinBox->maximum(), 9999);
    QCOMPARE(w.form().spinBox->value(), 1);
    QCOMPARE(w.interval(), 1);
    QVERIFY(w.form().lineEdit->isReadOnly());
    QCOMPARE(w.form().tableWidget_2->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(w.form().tableWidget->selectionBehavior(), QAbstractItemView::SelectRows);
    // slots in meta-object order, no signals
    const QMetaObject *mo = w.metaObject();
    QStringList own;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
      own << QString::fromLatin1(mo->method(i).methodSignature());
    QCOMPARE(own, (QStringList{"setYear(int,int)", "setRestraint(int,int)"}));
  }

  // The tour of the README on the sample county: 2010 and 2020, predicted
  // for 2030. With ORVO_SCREENSHOT_DIR set, a picture of the window is kept.
  void sampleCounty() {
    const QString sample = orvo::test::sourceDir() + "/data/sample/";
    Session s;
    s.add({sample + "landuse_2010.tif", sample + "landuse_2020.tif"});
    s.years({2010, 2020});
    QCOMPARE(s.w->interval(), 10);
    QCOMPARE(s.w->codes(), (QVector<int>{1, 2, 3, 4, 5, 6}));
    emit s.ui.tableWidget_2->cellDoubleClicked(4, 0);  // built-up stays built-up
    s.output(dir.filePath("sample_demand.csv"));
    s.run(2030);
    QCOMPARE(texts(s.p), QStringList{"Finish!"});
    const QList<QByteArray> lines = orvo::test::readAll(dir.filePath("sample_demand.csv")).split('\n');
    QCOMPARE(lines[0], QByteArray("Type1,Type2,Type3,Type4,Type5,Type6,"));
    QVERIFY(lines[1].split(',')[4].toLongLong() > 0);  // the built-up land keeps growing
    if (qEnvironmentVariableIsSet("ORVO_SCREENSHOT_DIR")) {
      s.w->show();
      QVERIFY(QTest::qWaitForWindowExposed(s.w));
      s.w->grab().save(qEnvironmentVariable("ORVO_SCREENSHOT_DIR") + "/demand_prediction.png");
    }
  }

  // Listing maps: no path twice, the probe's verdict, the codes of every
  // Byte map in the constraint table, and a rebuild that resets everything
  // but a cancelled dialog, which changes nothing.
  void mapTableAndConstraintTable() {
    Session s;
    s.add({m2005, floats, m200});
    QCOMPARE(s.p.fileCaptions, QStringList{"Pick some land-use images(tif) to input..."});
    s.add({m2005, m2000});  // m2005 is listed already
    QCOMPARE(s.w->paths(), (QVector<QString>{m2005, floats, m200, m2000}));
    QCOMPARE(columnTexts(s.ui.tableWidget, 0), (QStringList{m2005, floats, m200, m2000}));
    QCOMPARE(columnTexts(s.ui.tableWidget, 1),
             (QStringList{"m2005.tif", "float.tif", "m200.tif", "m2000.tif"}));
    QCOMPARE(columnTexts(s.ui.tableWidget, 2),
             (QStringList{"Land-Use Data", "No Land-Use Data", "Land-Use Data", "Land-Use Data"}));
    QCOMPARE(background(s.ui.tableWidget->item(1, 2)), QColor(Qt::red));
    QCOMPARE(background(s.ui.tableWidget->item(0, 2)), QColor(Qt::white));
    QCOMPARE(columnTexts(s.ui.tableWidget, 3), repeated(4, "2021"));
    // m200 declares 0 as no-data: its only code is 200
    QCOMPARE(s.w->codes(), (QVector<int>{1, 2, 3, 200}));
    const QStringList labels{"Type 1", "Type 2", "Type 3", "Type 200"};
    QCOMPARE(headerTexts(s.ui.tableWidget_2, Qt::Horizontal), labels);
    QCOMPARE(headerTexts(s.ui.tableWidget_2, Qt::Vertical), labels);
    for (int r = 0; r < 4; ++r) {
      QCOMPARE(columnTexts(s.ui.tableWidget_2, r), repeated(4, "True"));
      QCOMPARE(background(s.ui.tableWidget_2->item(r, 0)), QColor(Qt::green));
    }

    // toggling: the diagonal does not react, others go False on red and back
    emit s.ui.tableWidget_2->cellDoubleClicked(1, 1);
    QCOMPARE(s.ui.tableWidget_2->item(1, 1)->text(), QString("True"));
    emit s.ui.tableWidget_2->cellDoubleClicked(3, 0);
    QCOMPARE(s.ui.tableWidget_2->item(3, 0)->text(), QString("False"));
    QCOMPARE(background(s.ui.tableWidget_2->item(3, 0)), QColor(Qt::red));
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 2);
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 2);
    QCOMPARE(s.ui.tableWidget_2->item(0, 2)->text(), QString("True"));
    QCOMPARE(background(s.ui.tableWidget_2->item(0, 2)), QColor(Qt::green));

    // Delete removes the selected rows only from the map table and the list
    s.years({2000, 2005});
    s.ui.tableWidget->selectRow(1);
    s.ui.tableWidget->item(3, 0)->setSelected(true);
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(s.w, &other);
    QCOMPARE(s.w->paths().size(), 4);
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(s.w, &del);
    QCOMPARE(s.w->paths(), (QVector<QString>{m2005, m200}));
    QCOMPARE(columnTexts(s.ui.tableWidget, 0), (QStringList{m2005, m200}));
    QCOMPARE(headerTexts(s.ui.tableWidget_2, Qt::Vertical), labels);
    QCOMPARE(s.ui.tableWidget_2->item(3, 0)->text(), QString("False"));
    QCOMPARE(s.w->codes(), (QVector<int>{1, 2, 3, 200}));

    // adding rebuilds both tables: years back to 2021, transitions to True
    s.add({m2010});
    QCOMPARE(columnTexts(s.ui.tableWidget, 3), repeated(3, "2021"));
    QCOMPARE(s.ui.tableWidget_2->item(3, 0)->text(), QString("True"));
    QCOMPARE(s.w->codes(), (QVector<int>{1, 2, 3, 200}));
    // a cancelled dialog keeps the years and the forbidden changes entered
    s.years({2000});
    emit s.ui.tableWidget_2->cellDoubleClicked(3, 0);
    s.ui.pushButton->click();
    QCOMPARE(s.p.fileLists.size(), 0);
    QCOMPARE(columnTexts(s.ui.tableWidget, 3), (QStringList{"2000", "2021", "2021"}));
    QCOMPARE(background(s.ui.tableWidget->item(0, 3)), QColor(Qt::white));
    QCOMPARE(s.w->interval(), 21);
    QCOMPARE(columnTexts(s.ui.tableWidget_2, 0), (QStringList{"True", "True", "True", "False"}));
    QCOMPARE(background(s.ui.tableWidget_2->item(3, 0)), QColor(Qt::red));
    for (int c = 1; c < 4; ++c) QCOMPARE(columnTexts(s.ui.tableWidget_2, c), repeated(4, "True"));
    QCOMPARE(s.w->paths(), (QVector<QString>{m2005, m200, m2010}));
    QVERIFY(s.p.messages.isEmpty());
  }

  // The years of maps just listed are checked as entered years are (see
  // yearCheck): maps that all read 2021 share a year and are red, which Run
  // refuses.
  void listedMapsAreCheckedLikeEnteredYears_data() {
    QTest::addColumn<QStringList>("maps");
    QTest::addColumn<QVector<int>>("entered");  // before the last map is listed
    QTest::newRow("two maps") << QStringList{m2000, m2005} << QVector<int>{};
    QTest::newRow("a third after entered years")
        << QStringList{m2000, m2005, m2010} << QVector<int>{2000, 2005};
    QTest::newRow("one map") << QStringList{m2000} << QVector<int>{};
  }

  void listedMapsAreCheckedLikeEnteredYears() {
    QFETCH(QStringList, maps);
    QFETCH(QVector<int>, entered);
    Session s;
    s.add(maps.mid(0, maps.size() - 1));
    s.years(entered);
    s.add({maps.last()});
    QCOMPARE(columnTexts(s.ui.tableWidget, 3), repeated(maps.size(), "2021"));
    for (int r = 0; r < maps.size(); ++r)
      QCOMPARE(background(s.ui.tableWidget->item(r, 3)), QColor(Qt::red));
  }

  // A map of 200000 x 200000 cells is listed but not scanned: one box says so.
  void mapTooLargeToHold() {
    Session s;
    const QString huge = orvo::test::makeHugeVrt(dir.filePath("huge.vrt"), m2000);
    s.add({m200, huge});
    QCOMPARE(texts(s.p), QStringList{"The raster is too large to be read!"});
    QCOMPARE(s.w->codes(), QVector<int>{200});
  }

  // Every year is red when the years are not spaced by one interval (and its
  // multiples); a year that two or more maps share is red in any case.
  void yearCheck_data() {
    QTest::addColumn<QVector<int>>("years");
    QTest::addColumn<QString>("colours");  // per row: W white, R red
    QTest::addColumn<int>("step");  // -1: a failed check leaves the step as it was
    QTest::newRow("2000 2005 2015") << QVector<int>{2000, 2005, 2015} << "WWW" << 5;
    QTest::newRow("2000 2010 2015") << QVector<int>{2000, 2010, 2015} << "RRR" << -1;
    QTest::newRow("rows 2000 2010 2005") << QVector<int>{2000, 2010, 2005} << "WWW" << 5;
    QTest::newRow("2000 2010 2010") << QVector<int>{2000, 2010, 2010} << "WRR" << 10;
    QTest::newRow("2010 2010 2020") << QVector<int>{2010, 2010, 2020} << "RRW" << 10;
    QTest::newRow("two pairs") << QVector<int>{2000, 2010, 2000, 2010} << "RRRR" << 10;
    QTest::newRow("one pair of four") << QVector<int>{2000, 2010, 2020, 2010} << "WRWR" << 10;
    QTest::newRow("a pair, years not evenly spaced")
        << QVector<int>{2000, 2000, 2003, 2010} << "RRRR" << -1;
    QTest::newRow("all equal") << QVector<int>{2005, 2005, 2005} << "RRR" << -1;
    QTest::newRow("none repeated, four") << QVector<int>{2030, 2000, 2010, 2020} << "WWWW" << 10;
    QTest::newRow("one map") << QVector<int>{2010} << "R" << 1;  // never a single interval
  }

  void yearCheck() {
    QFETCH(QVector<int>, years);
    QFETCH(QString, colours);
    QFETCH(int, step);
    Session s;
    s.add(QStringList{m2000, m2005, m2010, k0}.mid(0, years.size()));
    s.years(years);
    const auto expected = [&colours](int row) {
      return colours[row] == QLatin1Char('W') ? QColor(Qt::white) : QColor(Qt::red);
    };
    for (int r = 0; r < years.size(); ++r) {
      QCOMPARE(s.ui.tableWidget->item(r, 3)->text(), QString::number(years[r]));
      QCOMPARE(background(s.ui.tableWidget->item(r, 3)), expected(r));
    }
    if (step > 0) QCOMPARE(s.ui.spinBox->singleStep(), step);
    QCOMPARE(s.ui.spinBox->value(), *std::min_element(years.begin(), years.end()));
    if (!colours.contains(QLatin1Char('R'))) QCOMPARE(s.w->interval(), step);

    // a cancelled dialog reruns the check and resets the prediction year
    s.ui.spinBox->setValue(2999);
    emit s.ui.tableWidget->cellDoubleClicked(0, 3);
    QCOMPARE(s.ui.spinBox->value(), *std::min_element(years.begin(), years.end()));
    QCOMPARE(background(s.ui.tableWidget->item(0, 3)), expected(0));
    // other columns do not ask
    s.p.inputs << 1999;
    emit s.ui.tableWidget->cellDoubleClicked(0, 1);
    QCOMPARE(s.p.inputs.size(), 1);
  }

  // Run's checks in order, the maps put in year order, the number of steps
  // and the boxes it shows.
  void run_data() {
    QTest::addColumn<QStringList>("maps");
    QTest::addColumn<QVector<int>>("years");  // empty: none entered
    QTest::addColumn<bool>("withOutput");
    QTest::addColumn<int>("predict");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("written");  // empty: nothing written
    const QStringList three{m2000, m2005, m2010};
    const QStringList two{m2000, m2010};
    QTest::newRow("no output") << three << QVector<int>{2000, 2005, 2015} << false << 2025
                               << "The output path is empty!" << QByteArray();
    QTest::newRow("one map") << QStringList{m2000} << QVector<int>{2000} << true << 2025
                             << "The input file is less!" << QByteArray();
    QTest::newRow("no land-use data") << QStringList{m2000, floats} << QVector<int>{} << true
                                      << 2025 << "The input file is wrong!" << QByteArray();
    QTest::newRow("red year") << three << QVector<int>{2000, 2010, 2015} << true << 2025
                              << "The input file is wrong!" << QByteArray();
    QTest::newRow("2025 after 2015 by 5: two steps")
        << QStringList{k0, k1, k2} << QVector<int>{2000, 2005, 2015} << true << 2025 << "Finish!"
        << QByteArray("Type1,Type2,\n0,1,\n");
    QTest::newRow("2040 after 2010 by 10, rows out of year order: three steps")
        << QStringList{k1, k2, k0} << QVector<int>{2000, 2010, 1990} << true << 2040 << "Finish!"
        << QByteArray("Type1,Type2,\n0,2,\n");
    QTest::newRow("2015 after 2010 by 10") << two << QVector<int>{2000, 2010} << true << 2015
                                           << "The input file is less!" << QByteArray();
    QTest::newRow("equal year") << two << QVector<int>{2000, 2010} << true << 2010
                                << "The input file is less!" << QByteArray();
    QTest::newRow("earlier year") << two << QVector<int>{2000, 2010} << true << 2009
                                  << "The input year is wrong!" << QByteArray();
    QTest::newRow("repeated year, marked red") << three << QVector<int>{2000, 2010, 2010} << true
                                               << 2030 << "The input file is wrong!" << QByteArray();
    QTest::newRow("all 2021 as built, marked red") << two << QVector<int>{} << true << 2030
                                                   << "The input file is wrong!" << QByteArray();
  }

  void run() {
    QFETCH(QStringList, maps);
    QFETCH(QVector<int>, years);
    QFETCH(bool, withOutput);
    QFETCH(int, predict);
    QFETCH(QString, message);
    QFETCH(QByteArray, written);
    Session s;
    s.add(maps);
    s.years(years);
    const QString out = dir.filePath(QString("run_%1.csv").arg(QTest::currentDataTag()).replace(' ', '_'));
    QFile::remove(out);
    if (withOutput) s.output(out);
    s.run(predict);
    QCOMPARE(texts(s.p), QStringList{message});
    QCOMPARE(s.p.messages[0].icon, Icon::Information);
    QCOMPARE(s.p.messages[0].title, QString("information"));
    QVERIFY(!s.p.messages[0].hadParent);
    QCOMPARE(QFile::exists(out), !written.isEmpty());
    if (!written.isEmpty()) QCOMPARE(orvo::test::readAll(out), written);
    // a failed check leaves tables and fields as they were
    QCOMPARE(s.w->paths().size(), maps.size());
    QCOMPARE(s.ui.lineEdit->text(), withOutput ? out : QString());
  }

  // A listed land-use raster chosen as the demand or restriction CSV is
  // refused after the dialog; one listed after the output was chosen is
  // refused by the run. The raster stays whole.
  void listedMapAsOutput_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("spelling");
    QTest::newRow("demand CSV dialog") << "demand" << "o_b.tif";
    QTest::newRow("demand CSV dialog through ..") << "demand" << "o_sub/../o_b.tif";
    QTest::newRow("restriction CSV dialog") << "restriction" << "o_a.tif";
    QTest::newRow("listed after the output, through a link") << "run" << "o_link.tif";
  }
  void listedMapAsOutput() {
    QFETCH(QString, how);
    QFETCH(QString, spelling);
    const QString a = landUseMap(dir.filePath("o_a.tif"), runs({{3, 4}, {1, 12}, {2, 8}}));
    const QString b = landUseMap(dir.filePath("o_b.tif"), runs({{3, 6}, {1, 7}, {2, 11}}));
    QDir(dir.path()).mkpath("o_sub");
    QFile::remove(dir.filePath("o_link.tif"));
    QVERIFY(QFile::link(b, dir.filePath("o_link.tif")));
    const QString output = dir.filePath(spelling);
    const QByteArray before = orvo::test::readAll(how == "restriction" ? a : b);
    Session s;
    if (how == "run") s.output(output);
    s.add({a, b});
    s.years({2000, 2010});
    if (how != "run") s.output(dir.filePath("o_first.csv"));
    s.p.messages.clear();
    if (how == "demand") s.output(output);
    if (how == "restriction") {
      s.p.files << output;
      s.ui.pushButton_2->click();
    }
    if (how == "run") s.run(2030);
    QCOMPARE(s.p.messages.size(), 1);
    QVERIFY2(s.p.messages[0].text.contains("would replace the input"),
             qPrintable(s.p.messages[0].text));
    QCOMPARE(s.ui.lineEdit->text(), how == "run" ? output : dir.filePath("o_first.csv"));
    QCOMPARE(orvo::test::readAll(how == "restriction" ? a : b), before);

    QString failure;
    QVERIFY(!orvo::markov::predictDemand({a, b}, {}, 2, output, &failure));
    QVERIFY(failure.contains("would replace the input"));
    QCOMPARE(orvo::test::readAll(how == "restriction" ? a : b), before);
  }

  void outputAndSaveDialogs() {
    Session s;
    s.ui.pushButton_3->click();  // cancelled
    QCOMPARE(texts(s.p), QStringList{"The output path may be wrong!"});
    QCOMPARE(s.p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(s.p.messages[0].defaultButton, QMessageBox::Yes);
    QVERIFY(!s.p.messages[0].hadParent);
    s.output(dir.filePath("a.csv"));
    s.ui.pushButton_3->click();
    QCOMPARE(s.ui.lineEdit->text(), dir.filePath("a.csv"));
    s.p.messages.clear();
    s.ui.pushButton_2->click();
    QCOMPARE(texts(s.p), QStringList{"Error Path"});
    QCOMPARE(s.p.fileCaptions,
             (QStringList{"Create CSV layer", "Create CSV layer", "Create CSV layer",
                          "Create contrain CSV File"}));

    // no class at all: the single line ","
    s.p.files << dir.filePath("none.csv");
    s.ui.pushButton_2->click();
    QCOMPARE(orvo::test::readAll(dir.filePath("none.csv")), QByteArray(",\n"));
  }

  // A restriction file that cannot be written is reported with its cause, in
  // the window's information box.
  void failedRestrictionSaveSaysWhy_data() { orvo::test::addUnwritableTargetRows(); }
  void failedRestrictionSaveSaysWhy() {
    QTemporaryDir out;
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(out.path(), "limits.csv");
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    Session s;
    s.add({m2000, m2005});
    s.p.messages.clear();
    s.p.files << t.path;
    s.ui.pushButton_2->click();
    orvo::test::expectNotWritten(s.p, "The restriction file", t, false);
  }

  // Save writes the table as the restriction file, Run writes the demand
  // file over an old one; the single-run window loads both.
  void filesLoadInTheSingleRunWindow() {
    Session s;
    s.add({m2010, m2000, m2005});
    s.years({2010, 2000, 2005});
    emit s.ui.tableWidget_2->cellDoubleClicked(1, 0);  // 2 may not become 1
    emit s.ui.tableWidget_2->cellDoubleClicked(2, 1);  // 3 may not become 2
    const QString restriction = dir.filePath("restriction.csv");
    orvo::test::writeText(restriction, QByteArray(200, 'x'));
    s.p.files << restriction;
    s.ui.pushButton_2->click();
    QCOMPARE(orvo::test::readAll(restriction),
             QByteArray(",Type 1,Type 2,Type 3,\n"
                        "Type 1,True,True,True,\n"
                        "Type 2,False,True,True,\n"
                        "Type 3,True,False,True,\n"));

    const QString demand = orvo::test::writeText(dir.filePath("demand.csv"),
                                                 "Type1,Type2,Type3,\n1,2,3,\n4,5,6,\n7,8,9,\n");
    s.output(demand);
    s.run(2020);
    QCOMPARE(texts(s.p), QStringList{"Finish!"});
    QCOMPARE(orvo::test::readAll(demand), QByteArray("Type1,Type2,Type3,\n0,1,0,\n"));

    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    changeSimulationModel single;
    p.files << m2010;
    single.form().pushButton_2->click();
    // each pick rebuilds the tables from the file it brings
    p.files << demand;
    single.form().pushButton_4->click();
    QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.value(0).text));
    QTableWidget *d = single.form().tableWidget_2;
    QStringList shown;
    for (int c = 0; c < d->columnCount(); ++c) shown << d->item(0, c)->text();
    QCOMPARE(shown, (QStringList{"0", "1", "0"}));
    p.files << restriction;
    single.form().pushButton_7->click();
    QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.value(0).text));
    QTableWidget *cost = single.form().tableWidget_3;
    QCOMPARE(cost->item(1, 0)->text(), QString("False"));
    QCOMPARE(cost->item(2, 1)->text(), QString("False"));
    QCOMPARE(cost->item(0, 1)->text(), QString("True"));
  }

  // A failing projection shows why and no "Finish!", and keeps the old file.
  void failedProjectionIsNoFinish() {
    Session s;
    const QString empty = landUseMap(dir.filePath("empty.tif"), std::vector<double>(24, 9), 9);
    s.add({empty, m2010});
    s.years({2000, 2010});
    const QString out = orvo::test::writeText(dir.filePath("kept.csv"), "old,\n");
    s.output(out);
    s.run(2020);
    QCOMPARE(texts(s.p), QStringList{"The earliest land-use data holds no land-use class!"});
    QVERIFY(!s.p.messages[0].hadParent);
    QCOMPARE(orvo::test::readAll(out), QByteArray("old,\n"));
  }
};

ORVO_TEST_MAIN(TestDemandPrediction)
#include "test_demandprediction.moc"
