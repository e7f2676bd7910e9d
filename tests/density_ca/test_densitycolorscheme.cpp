// The density colour-scheme dialog: classes of a density raster, code and
// colour edits, the zone values of a partition file, and OK in both modes.
#include <QHeaderView>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <optional>

#include "common/gdalutil.h"
#include "density_ca/densitycolorscheme.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;
using orvo::test::ScopedPrompt;
using orvo::test::ScriptedPrompt;

namespace {

// Also records what the integer input was asked.
class RecordingPrompt : public ScriptedPrompt {
 public:
  QStringList intTitles, intLabels;
  QVector<int> intInitials;

  int getInt(QWidget *parent, const QString &title, const QString &label, int value, int min,
             int max, int step, bool *ok) override {
    intTitles << title;
    intLabels << label;
    intInitials << value;
    return ScriptedPrompt::getInt(parent, title, label, value, min, max, step, ok);
  }
};

struct Dialog {
  RecordingPrompt p;
  ScopedPrompt guard{&p};
  QPointer<densityColorScheme> d = new densityColorScheme(nullptr);
  Ui::densityColorScheme &ui = d->form();

  ~Dialog() { delete d; }
  QStringList column(const QTableWidget *t, int c) const {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
      out << (t->item(r, c) ? t->item(r, c)->text() : "<none>");
    return out;
  }
  QVector<QColor> colours(const QTableWidget *t, int c) const {
    QVector<QColor> out;
    for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, c)->background().color();
    return out;
  }
};

// Values of one feature per entry, each a small triangle, under field "NAME"
// (field 1); field 0 "ID" holds 7 in every feature.
QString partitionFile(const QString &path, const QStringList &values) {
  std::vector<orvo::test::FeatureLayout> features;
  for (int i = 0; i < values.size(); ++i)
    features.push_back({QStringLiteral("POLYGON ((0 0,1 0,1 1,0 0))"), {7, values[i]}});
  return orvo::test::makeShapefile(path, wkbPolygon,
                                   {{"ID", OFTInteger, 0}, {"NAME", OFTString, 20}}, features);
}

QString golden(const char *name) {
  return orvo::test::sourceDir() + QStringLiteral("/tests/density_ca/data/") + QLatin1String(name);
}

}  // namespace

class TestDensityColorScheme : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // A Float32 raster whose band(s) carry stored statistics (none when min >
  // max), holding values (zeros when empty) and declaring noData when set.
  QString raster(const QString &name, double min, double max, GDALDataType type = GDT_Float32,
                 int bands = 1, const std::vector<double> &values = {},
                 std::optional<double> noData = {}) {
    RasterLayout layout;
    layout.type = type;
    layout.bands = bands;
    if (!values.empty()) layout.values = {values};
    layout.noData = noData;
    const QString path = orvo::test::makeRaster(dir.filePath(name), layout);
    if (min <= max) {
      orvo::GdalDatasetPtr ds = orvo::openRaster(path, true);
      for (int b = 1; b <= bands; ++b)
        ds->GetRasterBand(b)->SetStatistics(min, max, (min + max) / 2, 1);
    }
    return path;
  }

 private slots:
  void form() {
    Dialog t;
    QCOMPARE(t.d->windowTitle(), QString("Density Scheme"));
    QCOMPARE(t.d->size(), QSize(600, 600));
    QVERIFY(!t.d->windowIcon().isNull());
    QVERIFY(!t.d->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(t.ui.tabWidget->currentIndex(), 0);
    QCOMPARE(t.ui.tabWidget->tabText(0), QString("Color Scheme"));
    QCOMPARE(t.ui.tabWidget->tabText(1), QString("Spatial Heterogeneity Analysis"));
    QCOMPARE(t.ui.classCountSpin->value(), 5);
    QCOMPARE(t.ui.classCountSpin->minimum(), 1);
    QCOMPARE(t.ui.classCountSpin->maximum(), 999);
    QCOMPARE(t.ui.classTable->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    QCOMPARE(t.ui.zoneTable->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    QVERIFY(t.d->isValid());
    QVERIFY(!t.d->rangeKnown());
    // The raster row belongs to save mode; the zone widgets follow the box.
    QVERIFY(t.ui.densityLabel->isHidden() && t.ui.densityPathButton->isHidden());
    QVERIFY(!t.ui.zonePathButton->isEnabled() && !t.ui.fieldCombo->isEnabled() &&
            !t.ui.zoneTable->isEnabled() && !t.ui.zonePathEdit->isEnabled());
    t.ui.zoneCheckBox->setChecked(true);
    QVERIFY(t.ui.zonePathButton->isEnabled() && t.ui.fieldCombo->isEnabled() &&
            t.ui.zoneTable->isEnabled() && t.ui.zonePathEdit->isEnabled());
    t.d->setSaveMode(true);
    QVERIFY(t.d->saveMode());
    QVERIFY(!t.ui.densityLabel->isHidden() && !t.ui.densityPathEdit->isHidden() &&
            !t.ui.densityPathButton->isHidden());
  }

  // Reading a raster always builds five equal-interval classes from the
  // stored statistics, else from the values' own range (no-data cells left
  // out), whatever the spin box shows; only a band without a valid cell falls
  // back to the range of its type.
  void classesFromRaster_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVector<double>>("codes");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("statistics 0 to 100")
        << raster("a.tif", 0, 100) << QVector<double>{0, 20, 40, 60, 80}
        << QStringList{"0", "20", "40", "60", "80"};
    std::vector<double> spread(15, 35.0);
    spread[3] = 10;
    spread[11] = 60;
    spread[7] = -1;  // no-data
    QTest::newRow("Float32 without statistics")
        << raster("b32.tif", 1, 0, GDT_Float32, 1, spread, -1.0)
        << QVector<double>{10, 20, 30, 40, 50} << QStringList{"10", "20", "30", "40", "50"};
    QTest::newRow("Byte without statistics")
        << raster("b.tif", 1, 0, GDT_Byte, 1, {3, 3, 3, 203, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3})
        << QVector<double>{3, 43, 83, 123, 163} << QStringList{"3", "43", "83", "123", "163"};
    QTest::newRow("Byte of no-data only")
        << raster("b0.tif", 1, 0, GDT_Byte, 1, {}, 0.0) << QVector<double>{0, 51, 102, 153, 204}
        << QStringList{"0", "51", "102", "153", "204"};
    QTest::newRow("minimum equals maximum")
        << raster("c.tif", 7, 7) << QVector<double>{7, 7, 7, 7, 7}
        << QStringList{"7", "7", "7", "7", "7"};
    // Shown with six significant digits, kept in full.
    QTest::newRow("millions")
        << raster("d.tif", 0, 7500001) << QVector<double>{0, 1500000.2, 3000000.4, 4500000.6, 6000000.8}
        << QStringList{"0", "1.5e+06", "3e+06", "4.5e+06", "6e+06"};
  }

  void classesFromRaster() {
    QFETCH(QString, path);
    QFETCH(QVector<double>, codes);
    QFETCH(QStringList, shown);
    Dialog t;
    t.ui.classCountSpin->setValue(3);  // no range yet: builds nothing
    QCOMPARE(t.ui.classTable->rowCount(), 0);
    t.d->setDensityData(path);
    QVERIFY(t.d->isValid());
    QCOMPARE(t.d->classCodes().size(), 5);
    for (int i = 0; i < 5; ++i) QCOMPARE(t.d->classCodes()[i], codes[i]);
    QCOMPARE(t.column(t.ui.classTable, 0), shown);
    QStringList values;
    for (const QString &s : shown) values << "> " + s;
    QCOMPARE(t.column(t.ui.classTable, 1), values);
    QCOMPARE(t.colours(t.ui.classTable, 2), t.d->classColours());
    for (const QColor &c : t.d->classColours()) QCOMPARE(c.alpha(), 255);
  }

  // The spin box rebuilds the classes once a range is known; before any
  // raster (save mode), and after an unusable one, it changes nothing.
  void classCount() {
    Dialog t;
    t.d->setSaveMode(true);
    t.ui.classCountSpin->setValue(2);
    QVERIFY(t.d->classCodes().isEmpty());
    QCOMPARE(t.ui.classTable->rowCount(), 0);

    t.d->setDensityData(raster("e.tif", 10, 90));
    QCOMPARE(t.d->classCodes(), (QVector<double>{10, 26, 42, 58, 74}));
    t.ui.classCountSpin->setValue(1);
    QCOMPARE(t.d->classCodes(), QVector<double>{10});
    QCOMPARE(t.column(t.ui.classTable, 0), QStringList{"10"});
    t.ui.classCountSpin->setValue(4);
    QCOMPARE(t.d->classCodes(), (QVector<double>{10, 30, 50, 70}));
    QCOMPARE(t.d->classColours().size(), 4);

    // A two-band raster: invalid, the classes stay, the spin box does nothing.
    t.d->setDensityData(raster("f.tif", 0, 1, GDT_Float32, 2));
    QVERIFY(!t.d->isValid());
    t.ui.classCountSpin->setValue(2);
    QCOMPARE(t.d->classCodes(), (QVector<double>{10, 30, 50, 70}));
    QCOMPARE(t.ui.classTable->rowCount(), 4);
    t.d->setDensityData(dir.filePath("missing.tif"));
    QVERIFY(!t.d->isValid());
    t.d->setDensityData(raster("g.tif", 0, 50));
    QVERIFY(t.d->isValid());
    QCOMPARE(t.d->classCodes(), (QVector<double>{0, 10, 20, 30, 40}));
  }

  // A code is taken only below the next row's code; the last row takes any
  // value; the previous row is not compared.
  void codeEntry_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariant>("input");  // invalid: cancelled
    QTest::addColumn<double>("code");     // the row's code afterwards
    QTest::addColumn<QString>("shown");
    QTest::newRow("equal to the next refused") << 1 << QVariant(41) << 20.5 << "20.5";
    QTest::newRow("above the next refused") << 1 << QVariant(60) << 20.5 << "20.5";
    QTest::newRow("below the next taken") << 1 << QVariant(40) << 40.0 << "40";
    QTest::newRow("below the previous taken") << 2 << QVariant(10) << 10.0 << "10";
    QTest::newRow("last row any value") << 4 << QVariant(999999999) << 999999999.0
                                        << "999999999";
    QTest::newRow("cancelled") << 1 << QVariant() << 20.5 << "20.5";
  }

  void codeEntry() {
    QFETCH(int, row);
    QFETCH(QVariant, input);
    QFETCH(double, code);
    QFETCH(QString, shown);
    Dialog t;
    const QString path = raster("h.tif", 0, 102.5);
    t.d->setDensityData(path);  // codes 0, 20.5, 41, 61.5, 82
    QVector<double> codes = t.d->classCodes();
    if (input.isValid()) t.p.inputs << input;
    emit t.ui.classTable->cellDoubleClicked(row, 0);
    QCOMPARE(t.p.intTitles, QStringList{"Input Code"});
    QCOMPARE(t.p.intLabels, QStringList{"Please enter the code of this raster (" + path + ")"});
    // A fractional code starts the input at its integer part.
    QCOMPARE(t.p.intInitials[0], int(codes[row]));
    codes[row] = code;
    QCOMPARE(t.d->classCodes(), codes);
    QCOMPARE(t.ui.classTable->item(row, 0)->text(), shown);
    QCOMPARE(t.ui.classTable->item(row, 1)->text(), "> " + shown);
    // The value column does nothing.
    emit t.ui.classTable->cellDoubleClicked(row, 1);
    QCOMPARE(t.p.intTitles.size(), 1);
  }

  // A chosen colour becomes the cell's and the class's; a cancelled dialog
  // keeps both. Zone colours never touch the classes.
  void colourEdits() {
    Dialog t;
    t.d->setDensityData(raster("i.tif", 0, 5));
    const QVector<QColor> before = t.d->classColours();
    emit t.ui.classTable->cellDoubleClicked(1, 2);  // cancelled
    QCOMPARE(t.d->classColours(), before);
    QCOMPARE(t.colours(t.ui.classTable, 2), before);
    t.p.colors << QColor(1, 2, 3);
    emit t.ui.classTable->cellDoubleClicked(1, 2);
    QCOMPARE(t.d->classColours()[1], QColor(1, 2, 3));
    QCOMPARE(t.ui.classTable->item(1, 2)->background().color(), QColor(1, 2, 3));

    t.ui.zoneCheckBox->setChecked(true);
    t.p.files << partitionFile(dir.filePath("colours.shp"), {"a", "b", "c", "d", "e", "f", "g"});
    t.ui.zonePathButton->click();
    t.ui.fieldCombo->setCurrentIndex(1);
    const QVector<QColor> classes = t.d->classColours();
    const QVector<QColor> zones = t.colours(t.ui.zoneTable, 2);
    emit t.ui.zoneTable->cellDoubleClicked(6, 2);  // cancelled
    QCOMPARE(t.colours(t.ui.zoneTable, 2), zones);
    t.p.colors << QColor(9, 8, 7);
    emit t.ui.zoneTable->cellDoubleClicked(6, 2);
    QCOMPARE(t.ui.zoneTable->item(6, 2)->background().color(), QColor(9, 8, 7));
    t.p.colors << QColor(9, 8, 7);
    emit t.ui.zoneTable->cellDoubleClicked(6, 1);  // only the colour column reacts
    QCOMPARE(t.p.colors.size(), 1);
    QCOMPARE(t.d->classColours(), classes);
  }

  // The distinct texts of the chosen field, first seen first; more than 100
  // refused with the previous rows kept.
  void zoneValues_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("rows");  // empty: refused
    QStringList hundred, hundredAndOne;
    for (int i = 0; i < 100; ++i) hundred << QStringLiteral("z%1").arg(i);
    hundredAndOne = hundred + QStringList{"extra"};
    QTest::newRow("1 and 01 are two zones")
        << QStringList{"1", "01", "1", "Z", "z"} << QStringList{"1", "01", "Z", "z"};
    QTest::newRow("100 values") << (hundred + hundred) << hundred;
    QTest::newRow("101 values") << hundredAndOne << QStringList();
  }

  void zoneValues() {
    QFETCH(QStringList, values);
    QFETCH(QStringList, rows);
    Dialog t;
    t.ui.zoneCheckBox->setChecked(true);
    t.p.files << partitionFile(dir.filePath("first.shp"), {"a", "b"});
    t.ui.zonePathButton->click();
    QCOMPARE(t.d->fieldNames(), (QVector<QString>{"ID", "NAME"}));
    t.ui.fieldCombo->setCurrentIndex(1);
    QCOMPARE(t.column(t.ui.zoneTable, 1), (QStringList{"a", "b"}));

    const QString path = partitionFile(dir.filePath(QTest::currentDataTag()) + ".shp", values);
    t.p.files << path;
    t.ui.zonePathButton->click();
    QCOMPARE(t.ui.zonePathEdit->text(), path);
    QCOMPARE(t.d->partitionPath(), path);
    QCOMPARE(t.ui.fieldCombo->currentIndex(), 0);  // the list starts on the first field
    t.ui.fieldCombo->setCurrentIndex(1);
    if (rows.isEmpty()) {
      QCOMPARE(t.p.messages.size(), 1);
      QCOMPARE(t.p.messages[0].text, QString("Excessive number of partitions!"));
      QCOMPARE(t.p.messages[0].title, QString("error"));
      QCOMPARE(t.column(t.ui.zoneTable, 1), QStringList{"7"});  // the IDs listed on loading
      return;
    }
    QVERIFY(t.p.messages.isEmpty());
    QCOMPARE(t.column(t.ui.zoneTable, 1), rows);
    QStringList index;
    for (int i = 1; i <= rows.size(); ++i) index << QString::number(i);
    QCOMPARE(t.column(t.ui.zoneTable, 0), index);
  }

  // Features without a geometry give no row; a cancelled file dialog keeps the
  // table and the selector's connection; an unreadable file keeps the fields.
  void partitionFiles() {
    Dialog t;
    const QString csv = orvo::test::writeText(dir.filePath("zones.csv"),
                                              "name,kind,WKT\n"
                                              "north,x,\"POLYGON ((0 0,1 0,1 1,0 0))\"\n"
                                              "nowhere,y,\n"
                                              "south,x,\"POLYGON ((0 0,1 0,1 1,0 0))\"\n");
    t.ui.zoneCheckBox->setChecked(true);
    t.p.files << csv;
    t.ui.zonePathButton->click();
    QCOMPARE(t.d->fieldNames(), (QVector<QString>{"name", "kind", "WKT"}));
    QCOMPARE(t.d->attributeRows().size(), 2);
    QCOMPARE(t.column(t.ui.zoneTable, 1), (QStringList{"north", "south"}));
    t.ui.fieldCombo->setCurrentIndex(1);
    QCOMPARE(t.column(t.ui.zoneTable, 1), QStringList{"x"});

    t.ui.zonePathButton->click();  // cancelled
    QVERIFY(t.p.messages.isEmpty());
    QCOMPARE(t.d->partitionPath(), csv);
    QCOMPARE(t.column(t.ui.zoneTable, 1), QStringList{"x"});
    t.ui.fieldCombo->setCurrentIndex(0);
    QCOMPARE(t.column(t.ui.zoneTable, 1), (QStringList{"north", "south"}));

    t.p.files << dir.filePath("missing.shp");
    t.ui.zonePathButton->click();
    QCOMPARE(t.d->partitionPath(), dir.filePath("missing.shp"));
    QCOMPARE(t.ui.fieldCombo->count(), 3);
    QCOMPARE(t.column(t.ui.zoneTable, 1), (QStringList{"north", "south"}));
  }

  // OK hands the classes back, and the zones only while the box is on (an
  // empty scheme when no file was chosen); nothing is written.
  void okInWindowMode_data() {
    QTest::addColumn<bool>("zonesOn");
    QTest::newRow("zones off") << false;
    QTest::newRow("zones on, no file") << true;
  }

  void okInWindowMode() {
    QFETCH(bool, zonesOn);
    Dialog t;
    t.d->setDensityData(raster("j.tif", 0, 10));
    t.ui.zoneCheckBox->setChecked(zonesOn);
    QSignalSpy classes(t.d.data(), &densityColorScheme::sig_Colorscheme);
    QSignalSpy zones(t.d.data(), &densityColorScheme::sig_spatial_scheme);
    QSignalSpy finished(t.d.data(), &densityColorScheme::sig_finished);
    t.ui.okButton->click();
    QCOMPARE(classes.size(), 1);
    QCOMPARE(classes[0][0].value<QVector<double>>(), t.d->classCodes());
    QCOMPARE(classes[0][1].value<QVector<QColor>>(), t.d->classColours());
    QCOMPARE(finished.size(), 0);
    QVERIFY(t.p.fileCaptions.isEmpty());
    QCOMPARE(zones.size(), zonesOn ? 1 : 0);
    if (zonesOn) {
      QCOMPARE(zones[0][0].toString(), QString());
      QCOMPARE(zones[0][1].toString(), QString());
      QCOMPARE(zones[0][2].toInt(), -1);
      QVERIFY(zones[0][3].value<QVector<QString>>().isEmpty());
      QVERIFY(zones[0][4].value<QVector<QColor>>().isEmpty());
    }
    QVERIFY(!t.d->isVisible());
  }

  // A scheme file path that is the density raster is refused after the
  // dialog; the raster stays and so does the dialog, for another path.
  void saveOverTheRaster() {
    Dialog t;
    t.d->setSaveMode(true);
    t.d->show();
    const QString density = raster("save_over.tif", 0, 100);
    const QByteArray before = orvo::test::readAll(density);
    t.p.files << density;
    t.ui.densityPathButton->click();
    t.p.messages.clear();
    QSignalSpy scheme(t.d.data(), &densityColorScheme::sig_Colorscheme);
    t.p.files << density;
    t.ui.okButton->click();
    orvo::test::expectRefusedOverInput(t.p, density, before);
    QVERIFY(t.d->isVisible());
    QCOMPARE(scheme.size(), 0);
  }

  // Save mode: the classes (and the zones while the box is on) go to the file
  // picked in the save dialog; sig_finished, sig_Colorscheme and
  // sig_spatial_scheme follow in that order.
  void saveMode_data() {
    QTest::addColumn<bool>("zonesOn");
    QTest::addColumn<QString>("file");
    QTest::newRow("classes") << false << "density_scheme.xml";
    QTest::newRow("classes and zones") << true << "density_scheme_zones.xml";
  }

  void saveMode() {
    QFETCH(bool, zonesOn);
    QFETCH(QString, file);
    Dialog t;
    t.d->setSaveMode(true);
    t.d->show();
    t.ui.okButton->click();  // no raster yet
    QCOMPARE(t.p.messages.size(), 1);
    QCOMPARE(t.p.messages[0].text, QString("Please check the Land-use data!"));
    QVERIFY(t.p.messages[0].hadParent);
    QVERIFY(t.d->isVisible());
    t.p.messages.clear();

    t.ui.densityPathButton->click();  // cancelled
    QVERIFY(t.p.messages.isEmpty());
    t.p.files << raster("k.tif", 0, 3000000);
    t.ui.densityPathButton->click();
    QCOMPARE(t.ui.densityPathEdit->text(), dir.filePath("k.tif"));
    t.ui.classCountSpin->setValue(2);  // codes 0 and 1500000
    t.p.colors << QColor(255, 0, 0) << QColor(0, 0, 255);
    emit t.ui.classTable->cellDoubleClicked(0, 2);
    emit t.ui.classTable->cellDoubleClicked(1, 2);

    const QString zonesPath = partitionFile(dir.filePath("save.shp"), {"north", "01", "1"});
    t.ui.zoneCheckBox->setChecked(true);
    t.p.files << zonesPath;
    t.ui.zonePathButton->click();
    t.ui.fieldCombo->setCurrentIndex(1);
    t.p.colors << QColor(10, 20, 30) << QColor(40, 50, 60) << QColor(70, 80, 90);
    for (int r = 0; r < 3; ++r) emit t.ui.zoneTable->cellDoubleClicked(r, 2);
    t.ui.zoneCheckBox->setChecked(zonesOn);

    QStringList order;
    connect(t.d.data(), &densityColorScheme::sig_finished, [&] { order << "finished"; });
    connect(t.d.data(), &densityColorScheme::sig_Colorscheme, [&] { order << "classes"; });
    connect(t.d.data(), &densityColorScheme::sig_spatial_scheme, [&] { order << "zones"; });
    QSignalSpy finished(t.d.data(), &densityColorScheme::sig_finished);
    QSignalSpy zones(t.d.data(), &densityColorScheme::sig_spatial_scheme);
    const QString path = dir.filePath(QTest::currentDataTag()) + ".xml";
    t.p.files << path;
    t.ui.okButton->click();
    QCOMPARE(t.p.fileCaptions.last(), QString("Select Project Save Path"));
    QCOMPARE(order, zonesOn ? (QStringList{"finished", "classes", "zones"})
                            : (QStringList{"finished", "classes"}));
    QCOMPARE(finished[0][0].toString(), path);
    QCOMPARE(t.p.messages.size(), 1);
    QCOMPARE(t.p.messages[0].title, QString("information"));
    QCOMPARE(t.p.messages[0].text, QString("CA symbol set successfully!"));
    QCOMPARE(t.p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(!t.p.messages[0].hadParent);
    QByteArray expected = orvo::test::readAll(golden(file.toLatin1().constData()));
    expected.replace("@ZONES@", zonesPath.toUtf8());
    QCOMPARE(QString::fromUtf8(orvo::test::readAll(path)), QString::fromUtf8(expected));
    if (zonesOn) {
      QCOMPARE(zones[0][0].toString(), zonesPath);
      QCOMPARE(zones[0][1].toString(), QString("NAME"));
      QCOMPARE(zones[0][2].toInt(), 1);
      QCOMPARE(zones[0][3].value<QVector<QString>>(), (QVector<QString>{"north", "01", "1"}));
      QCOMPARE(zones[0][4].value<QVector<QColor>>(),
               (QVector<QColor>{QColor(10, 20, 30), QColor(40, 50, 60), QColor(70, 80, 90)}));
    }
    QVERIFY(!t.d->isVisible());
  }

  // A cancelled save dialog writes nothing and reports no file, yet the
  // classes are handed back and the dialog closes.
  void cancelledSave() {
    Dialog t;
    t.d->setSaveMode(true);
    t.d->show();
    t.p.files << raster("l.tif", 0, 10);
    t.ui.densityPathButton->click();
    QSignalSpy classes(t.d.data(), &densityColorScheme::sig_Colorscheme);
    QSignalSpy finished(t.d.data(), &densityColorScheme::sig_finished);
    t.ui.okButton->click();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(classes.size(), 1);
    QVERIFY(t.p.messages.isEmpty());
    QVERIFY(!t.d->isVisible());
  }

  // What the two pictures show: the five classes of a 0 to 250 raster with
  // their colours, then the zone tab with the four zones of the chosen field,
  // each row painted in a colour.
  void classAndZoneTabsAsShown() {
    Dialog t;
    t.d->setSaveMode(true);
    t.p.files << raster("m.tif", 0, 250);
    t.ui.densityPathButton->click();
    QCOMPARE(t.ui.tabWidget->currentIndex(), 0);
    QCOMPARE(t.ui.densityPathEdit->text(), dir.filePath("m.tif"));
    QCOMPARE(t.column(t.ui.classTable, 0), (QStringList{"0", "50", "100", "150", "200"}));
    QCOMPARE(t.column(t.ui.classTable, 1),
             (QStringList{"> 0", "> 50", "> 100", "> 150", "> 200"}));
    QCOMPARE(t.colours(t.ui.classTable, 2), t.d->classColours());
    for (const QColor &c : t.d->classColours()) QCOMPARE(c.alpha(), 255);
    orvo::test::snapshot(t.d, "densitycolorscheme_classes");

    t.ui.tabWidget->setCurrentIndex(1);
    t.ui.zoneCheckBox->setChecked(true);
    const QString zones =
        partitionFile(dir.filePath("shot.shp"), {"north", "centre", "south", "east"});
    t.p.files << zones;
    t.ui.zonePathButton->click();
    t.ui.fieldCombo->setCurrentIndex(1);
    QCOMPARE(t.ui.zonePathEdit->text(), zones);
    QCOMPARE(t.ui.fieldCombo->currentText(), QString("NAME"));
    QVERIFY(t.ui.zoneTable->isEnabled());
    QCOMPARE(t.column(t.ui.zoneTable, 0), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(t.column(t.ui.zoneTable, 1), (QStringList{"north", "centre", "south", "east"}));
    for (int r = 0; r < 4; ++r) {
      const QBrush b = t.ui.zoneTable->item(r, 2)->background();
      QCOMPARE(b.style(), Qt::SolidPattern);
      QCOMPARE(b.color().alpha(), 255);
    }
    orvo::test::snapshot(t.d, "densitycolorscheme_zones");
  }
};

ORVO_TEST_MAIN(TestDensityColorScheme)
#include "test_densitycolorscheme.moc"
