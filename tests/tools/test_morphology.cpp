/*
 * Tests the morphology filter on binary rasters, where 2 marks urban cells, 1 marks the rest and
 * an optional value marks no-data. Each test runs either tools::applyMorphology on byte grids or
 * the morphologicalErosionAndDilation window, whose file prompts are scripted. Grids are written
 * as text rows, parsed to bytes, filtered and shown back as text for comparison. For random grids,
 * a slow cell-by-cell reference gives the expected result. Window tests choose the input, then the
 * output, then set the size and click run, and check the prompt's messages, the sig_finished count
 * and the files on disk.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <random>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "tools/morphologicalerosionanddilation.h"
#include "tools/morphology.h"

using namespace orvo;
using Grid = std::vector<std::uint8_t>;

namespace {

// The passes written cell by cell as the window describes them: every valid 2
// spreads to its window targets; every valid 2 scans its window for a 1.
Grid directFilter(Grid cur, int rows, int cols, int size, std::optional<std::uint8_t> noData) {
  // For size 3 these are the four edge neighbours and not the centre, so a cell keeps its own
  // value unless another cell writes to it.
  const auto offsets = tools::morphologyOffsets(size);
  const auto nd = [&](std::uint8_t v) { return noData && v == *noData; };
  // Dilate, erode, erode, dilate: a closing followed by an opening. Each pass reads only cur and
  // writes only work, so a change in one cell never feeds another cell within the same pass.
  for (bool dilation : {true, false, false, true}) {
    Grid work = cur;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const int i = r * cols + c;
        // No-data cells pass through unchanged. Below, they never receive a spread 2, and their
        // value 0 never equals 1, so they never erode a neighbour.
        if (nd(cur[i])) {
          work[i] = cur[i];
          continue;
        }
        if (dilation) {
          if (cur[i] == 2)
            for (auto [dr, dc] : offsets) {
              const int rr = r + dr, cc = c + dc;
              if (rr < 0 || rr >= rows || cc < 0 || cc >= cols) continue;
              // Targets off the grid are skipped rather than clipped, so a 2 on the border spreads
              // only inward.
              if (!nd(cur[rr * cols + cc])) work[rr * cols + cc] = 2;
            }
          // Any cell that no 2 has reached yet becomes 1; a later cell in the scan may still set
          // it to 2, because writes go to work. A value other than 1 or 2 that is not no-data
          // therefore ends as 1 unless a 2 spreads over it.
          if (work[i] != 2) work[i] = 1;
        } else {
          // Erosion starts from 1 for a 1 and 2 for anything else. Only a 2 with an in-bounds
          // neighbour equal to 1 drops to 1, so the grid edge never erodes a cell.
          work[i] = cur[i] == 1 ? 1 : 2;
          if (cur[i] == 2)
            for (auto [dr, dc] : offsets) {
              const int rr = r + dr, cc = c + dc;
              if (rr < 0 || rr >= rows || cc < 0 || cc >= cols) continue;
              if (cur[rr * cols + cc] == 1) {
                work[i] = 1;
                break;
              }
            }
        }
      }
    // The finished pass becomes the input of the next one.
    cur = work;
  }
  return cur;
}

// A grid from text rows: '.' 1, '#' 2, '0' 0 (no-data).
Grid parse(const QStringList &rows) {
  Grid g;
  for (const QString &row : rows)
    for (QChar ch : row) g.push_back(ch == '#' ? 2 : ch == '0' ? 0 : 1);
  return g;
}

QStringList show(const Grid &g, int cols) {
  QStringList out;
  // Steps through the grid one row of cols cells at a time; g.size() must be a multiple of cols.
  for (size_t i = 0; i < g.size(); i += size_t(cols)) {
    QString row;
    // Any value other than 2 or 0 is shown as '.'.
    for (int c = 0; c < cols; ++c) row += g[i + c] == 2 ? '#' : g[i + c] == 0 ? '0' : '.';
    out << row;
  }
  return out;
}

}  // namespace

class TestMorphology : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  void offsets() {
    using Offsets = std::vector<std::pair<int, int>>;
    QCOMPARE(tools::morphologyOffsets(3), (Offsets{{-1, 0}, {0, -1}, {0, 1}, {1, 0}}));
    const Offsets five = tools::morphologyOffsets(5);
    // The counts fit the square window less its centre and its four corners: 9-5=4, 25-5=20 and
    // 49-5=44. The missing corner is why the first offset for size 5 is (-2,-1) and not (-2,-2).
    QCOMPARE(five.size(), size_t(20));
    QCOMPARE(five.front(), std::make_pair(-2, -1));
    QCOMPARE(five.back(), std::make_pair(2, 1));
    QVERIFY(std::is_sorted(five.begin(), five.end()));
    QCOMPARE(tools::morphologyOffsets(7).size(), size_t(44));
    // An even size yields no offsets at all.
    QVERIFY(tools::morphologyOffsets(4).empty());
  }

  void cases_data() {
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("noDataZero");
    QTest::addColumn<QStringList>("expected");
    // Trace for size 3: the dilation grows the cell into a plus of five cells. The first erosion
    // removes the four arms, each of which has a 1 beside it, leaving the centre. The second
    // erosion removes the centre, and the last dilation has nothing to spread.
    QTest::newRow("single urban cell vanishes")
        << QStringList{".....", ".....", "..#..", ".....", "....."} << 3 << false
        << QStringList{".....", ".....", ".....", ".....", "....."};
    QTest::newRow("2x2 block vanishes")
        << QStringList{"......", "......", "..##..", "..##..", "......", "......"} << 3 << false
        << QStringList{"......", "......", "......", "......", "......", "......"};
    // All four neighbours of the hole are 2, so the first dilation fills it. Each corner has two
    // non-urban neighbours and does not survive the opening.
    QTest::newRow("5x5 block: corners go, hole filled")
        << QStringList{".........", ".........", "..#####..", "..#####..", "..##.##..",
                       "..#####..", "..#####..", ".........", "........."}
        << 3 << false
        << QStringList{".........", ".........", "...###...", "..#####..", "..#####..",
                       "..#####..", "...###...", ".........", "........."};
    QTest::newRow("urban everywhere stays")
        << QStringList{"####", "####", "####"} << 3 << false
        << QStringList{"####", "####", "####"};
    // The closing fills the one-column gap in the inner rows. In the top and bottom rows of the
    // blocks, the opening cuts both the gap cell and the outer corners.
    QTest::newRow("two 5x4 blocks one column apart join")
        << QStringList{".............", ".............", "..####.####..", "..####.####..",
                       "..####.####..", "..####.####..", "..####.####..", ".............",
                       "............."}
        << 3 << false
        << QStringList{".............", ".............", "...###.###...", "..#########..",
                       "..#########..", "..#########..", "...###.###...", ".............",
                       "............."};
    // With window 5, the 5x5 block again loses only its four corner cells.
    QTest::newRow("5x5 block, window 5")
        << QStringList{"...............", "...............", "...............", "...............", "...............", ".....#####.....", ".....#####.....", ".....#####.....", ".....#####.....", ".....#####.....", "...............", "...............", "...............", "...............", "..............."}
        << 5 << false
        << QStringList{"...............", "...............", "...............", "...............", "...............", "......###......", ".....#####.....", ".....#####.....", ".....#####.....", "......###......", "...............", "...............", "...............", "...............", "..............."};
    // Beside the no-data column the block keeps cells that a non-urban
    // neighbour would have eroded.
    QTest::newRow("no-data neither changes nor erodes")
        << QStringList{"0......", "0......", "0###...", "0###...", "0###...", "0......", "0......"}
        << 3 << true
        << QStringList{"0......", "0......", "0##....", "0###...", "0##....", "0......", "0......"};
  }
  void cases() {
    QFETCH(QStringList, input);
    QFETCH(int, size);
    QFETCH(bool, noDataZero);
    QFETCH(QStringList, expected);
    const int rows = input.size(), cols = input[0].size();
    Grid g = parse(input);
    // Without no-data, 0 would be an ordinary value; none of the rows without no-data use '0'.
    const std::optional<std::uint8_t> nd = noDataZero ? std::optional<std::uint8_t>(0) : std::nullopt;
    QVERIFY(tools::applyMorphology(g, rows, cols, size, nd));
    QCOMPARE(show(g, cols), expected);
  }

  // The running-sum passes give exactly what the cell-by-cell form gives.
  void matchesDirectForm_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("noData");
    QTest::addColumn<double>("urbanShare");
    for (int size : {1, 3, 5, 7, 11, 51})  // 51: wider than most of the grids
      for (bool nd : {false, true})
        for (double share : {0.2, 0.5, 0.8})
          QTest::addRow("size %d%s urban %.1f", size, nd ? " no-data" : "", share)
              << size << nd << share;
  }
  void matchesDirectForm() {
    QFETCH(int, size);
    QFETCH(bool, noData);
    QFETCH(double, urbanShare);
    // The seed is fixed for each data row, e.g. size 5 with no-data and share 0.5 gives 5000 + 10
    // + 5 = 5015, so every failure can be reproduced.
    std::mt19937 gen(std::uint32_t(size * 1000 + noData * 10 + int(urbanShare * 10)));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The 1-row and 1-column grids test windows cut off on both sides along one axis. The 4x4 grid
    // is smaller than every window from 5 up, and size 51 is larger than every side here.
    for (auto [rows, cols] : {std::pair{23, 37}, std::pair{1, 40}, std::pair{40, 1}, std::pair{4, 4}}) {
      Grid g(size_t(rows * cols));
      for (auto &v : g) {
        const double x = u(gen);
        // Without no-data, a cell is urban with probability 0.1 + 0.9·share, e.g. 0.55 for share
        // 0.5. With no-data, the first 0.1 becomes 0, so for share 0.5 the split is 0.1 no-data,
        // 0.45 urban and 0.45 non-urban.
        v = noData && x < 0.1 ? 0 : x < 0.1 + urbanShare * 0.9 ? 2 : 1;
      }
      const std::optional<std::uint8_t> nd = noData ? std::optional<std::uint8_t>(0) : std::nullopt;
      Grid fast = g;
      QVERIFY(tools::applyMorphology(fast, rows, cols, size, nd));
      // The reference is given the untouched copy g, because fast has been filtered in place.
      QCOMPARE(fast, directFilter(g, rows, cols, size, nd));
    }
  }

  void evenSizeRefused() {
    Grid g(9, 2);
    QVERIFY(!tools::applyMorphology(g, 3, 3, 4, std::nullopt));
    // A refused size leaves the grid exactly as it was.
    QCOMPARE(g, Grid(9, 2));
  }

  // Window: the boxes of a run that cannot start, in the order they come.
  void windowRefusals_data() {
    // With an empty name the input button is never clicked, so the input path stays unset.
    QTest::addColumn<QString>("input");  // a fixture name, or "" for none chosen
    QTest::addColumn<bool>("output");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("no input") << "" << true << 3 << QStringList{"The input image path is null!"};
    QTest::newRow("no output") << "ok" << false << 3 << QStringList{"The output image path is null!"};
    QTest::newRow("even size") << "ok" << true << 4
                               << QStringList{"The window size must be an odd number!"};
    QTest::newRow("two bands") << "twoband" << true << 3
                               << QStringList{"No single-band data",
                                              "Input image file is a non-binary file!"};
    QTest::newRow("Float32") << "float" << true << 3
                             << QStringList{"No land use data",
                                            "Input image file is a non-binary file!"};
    QTest::newRow("value 3") << "three" << true << 3
                             << QStringList{"No binary data", "Input image file is a non-binary file!"};
    for (const char *over : {"same", "hardlink", "statistics"})
      QTest::newRow(QByteArray("output is the input: ") + over)
          << over << true << 3 << QStringList{"The output file must differ from the input file!"};
    QTest::newRow("unreadable") << "missing" << true << 3
                                << QStringList{"The input image path may be wrong!",
                                               "Input image file is a non-binary file!"};
  }
  void windowRefusals() {
    QFETCH(QString, input);
    QFETCH(bool, output);
    QFETCH(int, size);
    QFETCH(QStringList, messages);
    test::RasterLayout layout;
    layout.values = {std::vector<double>(15, 1.0)};
    if (input == "twoband") layout.bands = 2;
    if (input == "float") layout.type = GDT_Float32;
    // One cell set to 3 among cells of 1 makes the raster non-binary.
    if (input == "three") layout.values[0][7] = 3;
    const QString in = dir.filePath(input + ".tif");
    // For "missing", no file is made, yet the dialog still returns its path.
    if (!input.isEmpty() && input != "missing") QVERIFY(!test::makeRaster(in, layout).isEmpty());
    // The output path names the input through another spelling ("same"),
    // through a hard link, or names the statistics GDAL keeps beside it.
    const bool overInput = input == "same" || input == "hardlink" || input == "statistics";
    QString out = dir.filePath("refused_out.tif");
    // This names the same file through a "." component, so the two paths differ as strings.
    if (input == "same") out = dir.path() + "/./same.tif";
    if (input == "hardlink") {
      out = dir.filePath("hardlink_out.tif");
      // Any file already under this name is removed so that hardLink can create it.
      QFile::remove(out);
      QVERIFY(!test::hardLink(in, out).isEmpty());
    }
    if (input == "statistics") out = test::writeText(in + ".aux.xml", "<PAMDataset/>\n");
    // The bytes are kept so the checks after the run can show that neither file was overwritten.
    const QByteArray inputBytes = overInput ? test::readAll(in) : QByteArray();
    const QByteArray outputBytes = overInput ? test::readAll(out) : QByteArray();

    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new morphologicalErosionAndDilation;
    QSignalSpy finished(w, &morphologicalErosionAndDilation::sig_finished);
    if (!input.isEmpty()) {
      p.files << in;
      w->form().pushButton->click();
    }
    if (output) {
      p.files << out;
      w->form().pushButton_2->click();
    }
    // The size is set after both paths, so the refusal seen comes from the size check.
    w->form().spinBox->setValue(size);
    w->form().pushButton_3->click();
    QStringList texts;
    for (const auto &m : p.messages) texts << m.text;
    QCOMPARE(texts, messages);
    // The last box has the title "information" and is shown without a parent widget.
    QCOMPARE(p.messages.last().title, QString("information"));
    QVERIFY(!p.messages.last().hadParent);
    QCOMPARE(finished.count(), 0);
    if (overInput) {
      QCOMPARE(test::readAll(in), inputBytes);
      QCOMPARE(test::readAll(out), outputBytes);
    } else {
      // A refused run must not create the output.
      QVERIFY(!QFile::exists(out));
    }
    // The window was created with new and has no parent, so it is deleted here.
    delete w;
  }

  void windowRunsAndKeepsNoData_data() {
    QTest::addColumn<bool>("declare");
    QTest::addColumn<double>("noData");
    QTest::newRow("no-data 255") << true << 255.0;
    QTest::newRow("no-data 0") << true << 0.0;
    QTest::newRow("none") << false << 0.0;
  }
  void windowRunsAndKeepsNoData() {
    QFETCH(bool, declare);
    QFETCH(double, noData);
    // An 11x11 map: a 5x5 urban block with a hole in the middle and, when
    // declared, a no-data column on the left.
    const int n = 11;
    test::RasterLayout layout;
    layout.width = layout.height = n;
    std::vector<double> v;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        // Rows 3 to 7 and columns 3 to 7 form the block, and cell (5,5) is left as 1.
        const bool block = r >= 3 && r <= 7 && c >= 3 && c <= 7 && !(r == 5 && c == 5);
        // When declared, column 0 holds the no-data value, which for the "no-data 0" row is 0.
        v.push_back(declare && c == 0 ? noData : block ? 2 : 1);
      }
    layout.values = {v};
    if (declare) layout.noData = noData;
    const QString in = test::makeRaster(dir.filePath(QString("med_in_%1.tif").arg(QTest::currentDataTag())), layout);
    const QString out = dir.filePath(QString("med_out_%1.tif").arg(QTest::currentDataTag()));

    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new morphologicalErosionAndDilation;
    QSignalSpy finished(w, &morphologicalErosionAndDilation::sig_finished);
    // Each dialog takes the next queued path in order: first the input, then the output.
    p.files << in << out;
    w->form().pushButton->click();
    w->form().pushButton_2->click();
    w->form().pushButton_3->click();
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(finished.count(), 1);
    // The first argument of sig_finished is the output path.
    QCOMPARE(finished.first().first().toString(), out);

    const auto got = test::readRaster(out);
    QCOMPARE(got.size(), size_t(n * n));
    for (int r = 0; r < n; ++r) {
      QCOMPARE(got[r * n + 0], declare ? noData : 1.0);  // no-data kept, else non-urban
      // The rightmost column lies far from the block and stays non-urban.
      QCOMPARE(got[r * n + n - 1], 1.0);
    }
    QCOMPARE(got[5 * n + 5], 2.0);  // hole filled
    QCOMPARE(got[3 * n + 3], 1.0);  // corner of the block
    // Cell (3,4) sits on the block's top edge beside the cut corner and stays urban.
    QCOMPARE(got[3 * n + 4], 2.0);
    auto ds = openRaster(out);
    // The output declares no-data only when the input declared it, and then with the same value.
    QCOMPARE(hasNoData(ds->GetRasterBand(1)), declare);
    if (declare) QCOMPARE(noDataValue(ds->GetRasterBand(1)), noData);
    double gt[6];
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    // The output carries its georeferencing: an origin x of 500000 and a UTM projection.
    QCOMPARE(gt[0], 500000.0);
    QVERIFY(QString(ds->GetProjectionRef()).contains("UTM"));
    // Spaces in the data tag become underscores in the snapshot name.
    orvo::test::snapshot(w, QString("morphology_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    delete w;
  }

  void windowReportsWriteFailure() {
    test::RasterLayout layout;
    // An all-urban input of 15 cells: a run on it should change nothing.
    layout.values = {std::vector<double>(15, 2.0)};
    const QString in = test::makeRaster(dir.filePath("fail_in.tif"), layout);
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new morphologicalErosionAndDilation;
    QSignalSpy finished(w, &morphologicalErosionAndDilation::sig_finished);
    // The output folder does not exist, so only the write can fail.
    p.files << in << dir.filePath("no/such/dir/out.tif");
    w->form().pushButton->click();
    w->form().pushButton_2->click();
    w->form().pushButton_3->click();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].text, QString("Fail to write the output image!"));
    // Called directly: a missing input and an even size are failures too.
    QVERIFY(!w->runFilter(dir.filePath("missing.tif"), dir.filePath("m.tif"), 3));
    QVERIFY(!w->runFilter(in, dir.filePath("even.tif"), 4));
    // A refused even size writes no file at all.
    QVERIFY(!QFile::exists(dir.filePath("even.tif")));
    QVERIFY(w->runFilter(in, dir.filePath("odd.tif"), 3));
    // As in the case where urban cells cover everything, every cell is still 2 after the filter.
    QCOMPARE(test::readRaster(dir.filePath("odd.tif")), std::vector<double>(15, 2.0));
    delete w;
  }

  void windowForm() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    morphologicalErosionAndDilation w;
    QCOMPARE(w.windowTitle(), QString("Morphological Erosion And Dilation (MED)"));
    QCOMPARE(w.size(), QSize(600, 300));
    // The window deletes itself on close and does not end the application.
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(w.form().spinBox->minimum(), 3);
    QCOMPARE(w.form().spinBox->maximum(), 999);
    QCOMPARE(w.form().spinBox->value(), 3);
    // A cancelled dialog keeps the earlier path.
    p.files << "/data/a.tif" << "";
    w.form().pushButton->click();
    // The second click gets an empty path, which counts as a cancel: the line edit keeps
    // /data/a.tif and a message is shown.
    w.form().pushButton->click();
    QCOMPARE(w.form().lineEdit->text(), QString("/data/a.tif"));
    QCOMPARE(p.messages.last().text, QString("The input image path may be wrong!"));
    p.files << "";
    w.form().pushButton_2->click();
    QCOMPARE(p.messages.last().text, QString("The output image path may be wrong!"));
    // A cancelled output dialog leaves an output that was never set empty.
    QCOMPARE(w.form().lineEdit_2->text(), QString());
    // w lives on the stack; clearing the attribute keeps a close from deleting it a second time.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
  }
};

ORVO_TEST_MAIN(TestMorphology)
#include "test_morphology.moc"
