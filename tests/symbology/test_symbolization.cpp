// The vector symbology window: its form, the description of a layer, classes
// by first appearance, colours and labels, and what OK and Cancel report.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>

#include <ogrsf_frmts.h>

#include "common/classcolour.h"
#include "common/gdalutil.h"
#include "landuse_ca/landuseinputs.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "symbology/symbolization.h"
#include "symbology/vectorlayertable.h"

using namespace orvo::test;

namespace {

// The separator between a caption and its value on the vector property page; every expected page
// line below is built with it.
const QChar kColon(0xFF1A);

// Square n of a row of squares 30 m wide.
QString square(int n) {
  // Squares are 30 units wide and high and lie side by side along x. Square 3 spans
  // 500090..500120, so the four squares give the extent's x range 500000..500120 and y range
  // 3999970..4000000.
  const int x = 500000 + 30 * n;
  return QString("POLYGON ((%1 4000000,%2 4000000,%2 3999970,%1 3999970,%1 4000000))")
      .arg(x)
      .arg(x + 30);
}

// Polygons with an Integer, a String and a Real field.
QString zones(const QString &path) {
  // Values repeat on purpose. Code 3 and area 1.5 appear in both squares 0 and 2, while their
  // names differ ("three" and "three-b"). So classes by code or area number three, and classes by
  // name number four.
  return makeShapefile(path, wkbPolygon,
                       {{"code", OFTInteger, 0}, {"name", OFTString, 16}, {"area", OFTReal, 0}},
                       {{square(0), {3, "three", 1.5}},
                        {square(1), {1, "one", 2.25}},
                        {square(2), {3, "three-b", 1.5}},
                        {square(3), {2, "two", 4.0}}});
}

// Appends a feature without geometry to a shapefile.
void addFeatureWithoutGeometry(const QString &path, const QVariantList &values) {
  orvo::GdalDatasetPtr ds = orvo::openVector(path, true);
  QVERIFY(ds);
  OGRLayer *layer = ds->GetLayer(0);
  // Each value is passed as UTF-8 text, which OGR's SetField converts to the field's type; no
  // geometry is ever set.
  OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
  for (int i = 0; i < values.size(); ++i)
    f->SetField(i, values[i].toString().toUtf8().constData());
  QCOMPARE(layer->CreateFeature(f), OGRERR_NONE);
  // OGR's CreateFeature copies the feature into the layer, so this local feature is still
  // destroyed here.
  OGRFeature::DestroyFeature(f);
}

// The colours `n` draws of the class-colour rule give after srand(seed).
QVector<QColor> drawnColors(unsigned seed, int n) {
  // The draws the window makes after the same seed; tests reseed with that seed just before the
  // window draws, so the lists match.
  std::srand(seed);
  QVector<QColor> out;
  for (int i = 0; i < n; ++i) out << orvo::randomClassColour();
  return out;
}

// A window loaded the way the main window loads it.
Symbolization *openWindow(const QString &path) {
  auto *w = new Symbolization;
  w->setLayerPath(path);
  w->readFieldNames();
  w->showLayerProperties();
  return w;
}

QStringList pageLines(Symbolization *w) {
  return w->form().textBrowser->toPlainText().split('\n');
}

QStringList column(QTableWidget *table, int c) {
  QStringList out;
  for (int r = 0; r < table->rowCount(); ++r) out << (table->item(r, c) ? table->item(r, c)->text() : "<none>");
  return out;
}

// Everything a window reports.
struct Reports {
  // Counts each of the three signals and keeps the arguments of its last emission. The lambdas
  // capture this, so the object must stay where it was built and outlive the window's emissions.
  explicit Reports(Symbolization *w) {
    QObject::connect(w, &Symbolization::sigFinished, [this](auto c, auto v, auto f) {
      ++finished;
      colors = c;
      values = v;
      field = f;
    });
    QObject::connect(w, &Symbolization::sigAnnoation, [this](bool o, QFont f, QString l, QColor c) {
      ++annotations;
      on = o;
      font = f;
      labelField = l;
      color = c;
    });
    QObject::connect(w, &Symbolization::sigCanceled, [this] { ++canceled; });
  }
  int finished = 0;
  QVector<QColor> colors;
  QVector<QString> values;
  QString field;
  int annotations = 0;
  bool on = false;
  QFont font;
  QString labelField;
  QColor color;
  int canceled = 0;
};

// True once the window was closed and deleted.
bool deleted(const QPointer<Symbolization> &w) {
  // A window with WA_DeleteOnClose is deleted through a deferred delete. Delivering the pending
  // DeferredDelete events here lets the QPointer turn null once the window has closed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return w.isNull();
}

}  // namespace

class TestSymbolization : public QObject {
  Q_OBJECT
 private slots:
  void form() {
    Symbolization w;
    Ui::Symbolization &ui = w.form();
    QCOMPARE(w.objectName(), QString("Symbolization"));
    QCOMPARE(w.windowTitle(), QString("Symbolization"));
    QCOMPARE(w.size(), QSize(600, 600));
    QVERIFY(!w.windowIcon().isNull());
    // Unlike the raster window, this one deletes itself on close, which the OK and Cancel tests
    // check through deleted().
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(ui.tabWidget->currentWidget(), ui.tab);
    QStringList tabs;
    for (int i = 0; i < ui.tabWidget->count(); ++i) tabs << ui.tabWidget->tabText(i);
    QCOMPARE(tabs, (QStringList{"Property", "Symbolization", "Annotation"}));
    QCOMPARE(ui.tabWidget->font().family(), QString("Times New Roman"));
    QCOMPARE(ui.comboBox->count(), 1);
    QCOMPARE(ui.comboBox->itemText(0), QString("Classification"));
    // Buttons 2 and 3 show only an icon and start disabled.
    for (QPushButton *b : {ui.pushButton_2, ui.pushButton_3}) {
      QVERIFY(!b->isEnabled());
      QVERIFY(b->text().isEmpty());
      QVERIFY(!b->icon().isNull());
    }
    QCOMPARE(ui.tableWidget->columnCount(), 4);
    QCOMPARE(ui.tableWidget->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << ui.tableWidget->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"Land Use Code", "Land Use Type", "Color Selection", "Color"}));
    QCOMPARE(ui.tableWidget_3->columnCount(), 2);
    QCOMPARE(ui.tableWidget_3->rowCount(), 6);
    QCOMPARE(column(ui.tableWidget_3, 0),
             (QStringList{"Font", "Size", "Color", "Bold", "Italics", "Preview"}));
    QVERIFY(ui.tableWidget_3->horizontalHeader()->isHidden());
    QVERIFY(ui.tableWidget_3->verticalHeader()->isHidden());
    QVERIFY(!(ui.tableWidget_3->editTriggers() & QAbstractItemView::DoubleClicked));
    QCOMPARE(ui.pushButton->text(), QString("Classify"));
    QCOMPARE(ui.pushButton_4->text(), QString("Delete All"));

    // Sorting survives a retranslation, which rewrites every caption.
    ui.tableWidget_3->setSortingEnabled(true);
    // The caption is changed first, so the retranslation can be seen to restore it.
    ui.comboBox->setItemText(0, "x");
    ui.retranslateUi(&w);
    QVERIFY(ui.tableWidget_3->isSortingEnabled());
    QCOMPARE(ui.comboBox->itemText(0), QString("Classification"));
    QCOMPARE(column(ui.tableWidget_3, 0),
             (QStringList{"Font", "Size", "Color", "Bold", "Italics", "Preview"}));
  }

  void propertyPage() {
    QTemporaryDir dir;
    const QString path = zones(dir.path() + "/zones.shp");
    // A layer with one field and no features, used for the short page below.
    const QString empty = makeShapefile(dir.path() + "/empty.shp", wkbPolygon,
                                        {{"code", OFTInteger, 0}}, {});
    QPointer<Symbolization> w = openWindow(path);
    // Geometry prints the numeric type, 3 for wkbPolygon. Extent coordinates use six significant
    // digits, so 3999970 shows as 3.99997e+06 and 4000000 as 4e+06.
    QCOMPARE(pageLines(w),
             (QStringList{QString("Name%1zones.shp").arg(kColon), QString("Path%1%2").arg(kColon, path),
                          QString("Storage%1ESRI Shapefile").arg(kColon),
                          QString("Geometry%1%2").arg(kColon).arg(3),
                          QString("CRS%1EPSG:4326 - WGS 84 - Geographic").arg(kColon),
                          QString("Extent%1((500000, 3.99997e+06);(500120, 4e+06))").arg(kColon),
                          QString("Feature count%1%2").arg(kColon).arg(4), "Field:code", "     code",
                          "     name", "     area"}));
    // Field names keep the layer's field order, and all three field boxes start at the first one,
    // code.
    QCOMPARE(w->fieldNames(), (QVector<QString>{"code", "name", "area"}));
    for (QComboBox *box : {w->form().comboBox_2, w->form().comboBox_3, w->form().comboBox_4}) {
      QCOMPARE(box->count(), 3);
      QCOMPARE(box->currentText(), QString("code"));
    }
    delete w;

    // A layer without features has no field names: the first seven lines only.
    w = openWindow(empty);
    const QStringList lines = pageLines(w);
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[6], QString("Feature count%1%2").arg(kColon).arg(0));
    QCOMPARE(w->form().comboBox_2->count(), 0);
    delete w;
  }

  // A file that is not a vector layer leaves the window empty; OK then
  // reports two empty lists and an empty field name.
  void unreadableLayer() {
    QTemporaryDir dir;
    const QString garbage = writeText(dir.path() + "/x.shp", "no shapefile");
    QPointer<Symbolization> w = openWindow(garbage);
    Reports r(w);
    QVERIFY(w->form().textBrowser->toPlainText().isEmpty());
    QCOMPARE(w->form().comboBox_2->count(), 0);
    // With no fields to classify by, Classify builds no rows.
    w->form().pushButton->click();
    QCOMPARE(w->form().tableWidget->rowCount(), 0);
    w->form().pushButton_5->click();
    QCOMPARE(r.finished, 1);
    QVERIFY(r.colors.isEmpty() && r.values.isEmpty() && r.field.isEmpty());
    QVERIFY(deleted(w));
  }

  void classesByFirstAppearance_data() {
    QTest::addColumn<QString>("valueField");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("Integer") << "code" << QStringList{"3", "1", "2"}
                             << QStringList{"three", "one", "two"};
    QTest::newRow("String") << "name" << QStringList{"three", "one", "three-b", "two"}
                            << QStringList{"three", "one", "three-b", "two"};
    // Real values become texts with fifteen decimals, so the 1.5 of squares 0 and 2 forms a single
    // class.
    QTest::newRow("Real") << "area" << QStringList{"1.500000000000000", "2.250000000000000", "4.000000000000000"}
                          << QStringList{"three", "one", "two"};
  }
  // The value field's distinct texts in the order of their first feature,
  // each labelled by the label field of that feature. A feature without a
  // geometry adds no class.
  void classesByFirstAppearance() {
    QFETCH(QString, valueField);
    QFETCH(QStringList, classes);
    QFETCH(QStringList, labels);
    QTemporaryDir dir;
    const QString path = zones(dir.path() + "/zones.shp");
    // The geometry-less feature carries a new value in every field, so it would show as an extra
    // class if it were counted.
    addFeatureWithoutGeometry(path, {"9", "nowhere", "9.5"});
    QPointer<Symbolization> w = openWindow(path);
    // Only the four features that have a geometry give values.
    QCOMPARE(w->featureValues().size(), 4);
    w->form().comboBox_2->setCurrentText(valueField);
    w->form().comboBox_3->setCurrentText("name");
    // "name" is the second field, index 1.
    QCOMPARE(w->labelIndex(), 1);

    // One colour per class, drawn in table order after srand(3).
    const QVector<QColor> colors = drawnColors(3, classes.size());
    std::srand(3);
    w->form().pushButton->click();
    QTableWidget *table = w->form().tableWidget;
    QCOMPARE(column(table, 0), classes);
    // Each class takes its label from its first feature: code 3 is labelled "three" from square 0,
    // not "three-b" from square 2.
    QCOMPARE(column(table, 1), labels);
    QCOMPARE(w->classColors(), colors);
    for (int r = 0; r < table->rowCount(); ++r) {
      QCOMPARE(table->item(r, 3)->background().color(), colors[r]);
      // The colour column shows only a background, while column 2 of each row holds a Set Color
      // button.
      QCOMPARE(table->item(r, 3)->text(), QString());
      auto *button = qobject_cast<QPushButton *>(table->cellWidget(r, 2));
      QVERIFY(button);
      QCOMPARE(button->text(), QString("Set Color"));
    }
    delete w;
  }

  void textsAreComparedExactly() {
    const QVector<QVector<QString>> rows{{"1", "x"}, {"1.0", "y"}, {"a", "z"}, {"A", "w"},
                                         {" a", "v"}, {"", "u"}, {"1", "t"}, {"", "s"}};
    // Value column 0, label column 1. Texts match only when equal character for character, so
    // "1.0", "A" and " a" each start a class. The repeated "1" and "" are dropped with their
    // labels "t" and "s", and the first labels are kept.
    const orvo::symbology::VectorClasses c = orvo::symbology::collectClasses(rows, 0, 1);
    QCOMPARE(c.values, (QVector<QString>{"1", "1.0", "a", "A", " a", ""}));
    QCOMPARE(c.labels, (QVector<QString>{"x", "y", "z", "w", "v", "u"}));
  }

  // Classify again: same classes, new colours; a new label field shows at the
  // next Classify only.
  void classifyAgain() {
    QTemporaryDir dir;
    QPointer<Symbolization> w = openWindow(zones(dir.path() + "/zones.shp"));
    // Two Classify clicks draw three colours each from seed 5, so the table keeps the second
    // three, draws 4 to 6.
    const QVector<QColor> colors = drawnColors(5, 6);
    std::srand(5);
    w->form().pushButton->click();
    w->form().pushButton->click();
    QCOMPARE(column(w->form().tableWidget, 0), (QStringList{"3", "1", "2"}));
    QCOMPARE(w->classColors(), colors.mid(3));

    w->form().comboBox_3->setCurrentText("name");
    // Changing only the label box leaves the label column showing the codes of the default label
    // field.
    QCOMPARE(column(w->form().tableWidget, 1), (QStringList{"3", "1", "2"}));
    w->form().pushButton->click();
    QCOMPARE(column(w->form().tableWidget, 1), (QStringList{"three", "one", "two"}));
    delete w;
  }

  void reportedListsHaveEqualLength_data() {
    QTest::addColumn<bool>("classifyFirst");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("field");
    QTest::newRow("label field changed before Classify") << false << QStringList{} << "name";
    // The classes and their field are those of Classify ("code" by default).
    QTest::newRow("value field changed after Classify")
        << true << QStringList{"3", "1", "2"} << "code";
  }
  // OK reports the classes of the table with their colours and the field
  // they came from, whatever the boxes collected since.
  void reportedListsHaveEqualLength() {
    QFETCH(bool, classifyFirst);
    QFETCH(QStringList, values);
    QFETCH(QString, field);
    QTemporaryDir dir;
    QPointer<Symbolization> w = openWindow(zones(dir.path() + "/zones.shp"));
    Reports r(w);
    if (classifyFirst) w->form().pushButton->click();
    w->form().comboBox_2->setCurrentText("name");
    w->form().comboBox_3->setCurrentText("area");
    // Changing the value box collects the four name classes at once, yet OK still reports only
    // what Classify put in the table. Without Classify there are no classes, and the field
    // reported is the value box's, name. With Classify there are the three code classes and the
    // field code.
    QCOMPARE(w->classValues().size(), 4);  // collected for the new value field
    w->form().pushButton_5->click();
    QCOMPARE(r.finished, 1);
    QCOMPARE(r.values, values.toVector());
    QCOMPARE(r.colors.size(), r.values.size());
    QCOMPARE(r.field, field);
    QVERIFY(deleted(w));
  }

  void okCancelAndDeleteAll() {
    QTemporaryDir dir;
    const QString path = zones(dir.path() + "/zones.shp");
    {
      QPointer<Symbolization> w = openWindow(path);
      Reports r(w);
      // Classifying by name gives four classes, since "three" and "three-b" differ.
      w->form().comboBox_2->setCurrentText("name");
      w->form().pushButton->click();
      const QVector<QColor> colors = w->classColors();
      w->form().pushButton_5->click();
      QCOMPARE(r.values, (QVector<QString>{"three", "one", "three-b", "two"}));
      QCOMPARE(r.colors, colors);
      // OK emits sigFinished only.
      QCOMPARE(r.annotations + r.canceled, 0);
      QVERIFY(deleted(w));
    }
    {
      QPointer<Symbolization> w = openWindow(path);
      Reports r(w);
      w->form().pushButton->click();
      // Delete All empties the table but keeps the field names and values read from the layer. OK
      // then reports empty lists with the value field, still code.
      w->form().pushButton_4->click();
      QCOMPARE(w->form().tableWidget->rowCount(), 0);
      QCOMPARE(w->fieldNames().size(), 3);  // fields and values stay
      w->form().pushButton_5->click();
      QCOMPARE(r.finished, 1);
      QVERIFY(r.values.isEmpty() && r.colors.isEmpty());
      QCOMPARE(r.field, QString("code"));
      QVERIFY(deleted(w));
    }
    {
      QPointer<Symbolization> w = openWindow(path);
      Reports r(w);
      w->form().pushButton->click();
      // Cancel emits sigCanceled only, then the window closes and deletes itself.
      w->form().pushButton_6->click();
      QCOMPARE(r.canceled, 1);
      QCOMPARE(r.finished + r.annotations, 0);
      QVERIFY(deleted(w));
    }
  }

  void colorDialogs_data() {
    QTest::addColumn<bool>("labelColor");
    QTest::addColumn<QColor>("answer");  // invalid: the dialog is cancelled
    QTest::newRow("class colour chosen") << false << QColor(12, 34, 56, 78);
    QTest::newRow("class colour cancelled") << false << QColor();
    QTest::newRow("label colour chosen") << true << QColor(200, 100, 0);
    QTest::newRow("label colour cancelled") << true << QColor();
  }
  void colorDialogs() {
    QFETCH(bool, labelColor);
    QFETCH(QColor, answer);
    QTemporaryDir dir;
    QPointer<Symbolization> w = openWindow(zones(dir.path() + "/zones.shp"));
    w->form().pushButton->click();
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    // One answer is queued; the empty queue checked below shows the dialog was asked exactly once.
    p.colors << answer;
    QTableWidget *styles = w->form().tableWidget_3;
    QTableWidget *classes = w->form().tableWidget;
    const QColor before = labelColor ? w->annotationColor() : w->classColors()[1];
    // The label colour sits in the style table's row 2, column 1; a class colour comes from row
    // 1's Set Color button.
    if (labelColor)
      emit styles->cellDoubleClicked(2, 1);
    else
      qobject_cast<QPushButton *>(classes->cellWidget(1, 2))->click();
    QVERIFY(p.colors.isEmpty());
    // An invalid colour stands for a cancelled dialog, which keeps the earlier colour.
    const QColor expected = answer.isValid() ? answer : before;
    if (labelColor) {
      QCOMPARE(w->annotationColor(), expected);
      QCOMPARE(styles->item(2, 1)->background().color(), expected);
      // The preview row's text follows the label colour.
      QCOMPARE(styles->item(5, 1)->foreground().color(), expected);
    } else {
      QCOMPARE(w->classColors()[1], expected);
      QCOMPARE(classes->item(1, 3)->background().color(), expected);
    }
    delete w;
  }

  void labelDefaults() {
    // The label colour is drawn once, while the window is built, so reseeding with 11 just before
    // construction makes it equal to the colour drawn here.
    const QColor drawn = drawnColors(11, 1)[0];
    std::srand(11);
    Symbolization w;
    QCOMPARE(w.annotationColor(), drawn);
    // For this seed, the drawn colour is opaque and not very light.
    QVERIFY(drawn.lightness() < 200);
    QCOMPARE(drawn.alpha(), 255);
    QTableWidget *styles = w.form().tableWidget_3;
    // Style rows are font, size, colour (empty text, shown as background), bold and italics as 0
    // or 1, and the preview text.
    QCOMPARE(column(styles, 1), (QStringList{"SimSun", "9", "", "0", "0", "Example!"}));
    QCOMPARE(styles->item(2, 1)->background().color(), drawn);
    QCOMPARE(styles->item(5, 1)->font().family(), QString("SimSun"));
    QCOMPARE(styles->item(5, 1)->foreground().color(), drawn);
  }

  // The style table: a font chosen for rows 0, 1, 3 and 4; column 0 and the
  // preview do nothing; a cancelled font dialog changes nothing.
  void labelFont() {
    QTemporaryDir dir;
    QPointer<Symbolization> w = openWindow(zones(dir.path() + "/zones.shp"));
    Reports r(w);
    QTableWidget *styles = w->form().tableWidget_3;
    QFont chosen("Liberation Serif", 14);
    chosen.setBold(true);
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    p.fonts << chosen;
    // Column 0 and the preview row ask for nothing, so after these two double-clicks the one
    // queued font is still waiting.
    emit styles->cellDoubleClicked(1, 0);
    emit styles->cellDoubleClicked(5, 1);
    QCOMPARE(p.fonts.size(), 1);
    // The italics row opens the font dialog as well. The chosen font then fills the font, size,
    // bold and italics rows and the preview.
    emit styles->cellDoubleClicked(4, 1);
    QVERIFY(p.fonts.isEmpty());
    QCOMPARE(column(styles, 1), (QStringList{"Liberation Serif", "14", "", "1", "0", "Example!"}));
    QCOMPARE(styles->item(5, 1)->font(), chosen);
    QCOMPARE(styles->item(5, 1)->foreground().color(), w->annotationColor());
    emit styles->cellDoubleClicked(0, 1);  // cancelled
    QCOMPARE(w->annotationFont(), chosen);

    const QColor color = w->annotationColor();
    w->form().comboBox_4->setCurrentText("name");
    // pushButton_7 reports the label settings with labels on and closes the window; no class or
    // cancel report is sent.
    w->form().pushButton_7->click();
    QCOMPARE(r.annotations, 1);
    QVERIFY(r.on);
    QCOMPARE(r.font, chosen);
    QCOMPARE(r.labelField, QString("name"));
    QCOMPARE(r.color, color);
    QCOMPARE(r.finished + r.canceled, 0);
    QVERIFY(deleted(w));
  }

  void labelCancel() {
    QTemporaryDir dir;
    QPointer<Symbolization> w = openWindow(zones(dir.path() + "/zones.shp"));
    Reports r(w);
    const QColor color = w->annotationColor();
    w->form().comboBox_4->setCurrentText("area");
    // pushButton_8 still sends the annotation report, with labels off and the untouched default
    // font, then closes the window.
    w->form().pushButton_8->click();
    QCOMPARE(r.annotations, 1);
    QVERIFY(!r.on);
    QCOMPARE(r.font.family(), QString("SimSun"));
    QCOMPARE(r.labelField, QString("area"));
    QCOMPARE(r.color, color);
    QVERIFY(deleted(w));
  }

  // The break editor has no breaks in this window: its edits change nothing,
  // the outer bounds are refused with a notice.
  void breakEditorWithoutBreaks() {
    QTemporaryDir dir;
    QPointer<Symbolization> w = openWindow(zones(dir.path() + "/zones.shp"));
    w->form().pushButton->click();
    QTableWidget *table = w->form().tableWidget;
    const QStringList before = column(table, 1);
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    // Edits of row 1 in any column, and of the row 2, column 1 item passed directly, change no
    // label and raise no notice.
    w->setClassifyParas(1, 1);
    w->setClassifyParas(1, 2);
    w->setClassifyParas(1, 0);
    w->setClassifyParas(table->item(2, 1));
    QCOMPARE(column(table, 1), before);
    QVERIFY(p.messages.isEmpty());
    // Row 0 column 1 and the last row's column 2 are the outer bounds: each raises one Information
    // notice with no parent. The text is compared exactly as stored.
    w->setClassifyParas(0, 1);
    w->setClassifyParas(2, 2);
    QCOMPARE(p.messages.size(), 2);
    QCOMPARE(p.messages[0].title, QString("Information"));
    QCOMPARE(p.messages[0].text, QString::fromUtf8("无法修改分类最大值与最小值"));
    QVERIFY(!p.messages[0].hadParent);
    // deleteAllClass clears both the table rows and the break list.
    w->deleteAllClass();
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(w->breaks().isEmpty());
    delete w;
  }
};

ORVO_TEST_MAIN(TestSymbolization)
#include "test_symbolization.moc"
