// The layer project file: saving the loaded files with their vector
// symbology, and opening such a file again.
#include <QFile>

#include <qgscategorizedsymbolrenderer.h>
#include <qgsrasterlayer.h>
#include <qgsrasterrenderer.h>
#include <qgsvectorlayer.h>

#include "app/layerattribute.h"
#include "layertestutil.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using namespace orvo::test;

namespace {

// kLabel and kLabel2 are the label colours of two different layers, so reopened labels can be told
// apart.
const QColor kA(200, 10, 10), kB(10, 200, 10), kLabel(1, 2, 3), kLabel2(9, 8, 7);

// The two label fonts differ in family, size, boldness and italics, so a font restored to the
// wrong layer fails the checks.
QFont labelFont() {
  QFont f("Liberation Serif", 11);
  f.setBold(true);
  return f;
}
QFont labelFont2() {
  QFont f("Liberation Sans", 9);
  f.setItalic(true);
  return f;
}

// Loads the project's files: vector layers with categories and labels, with
// labels only, and without symbology; a raster; a CSV file.
struct Loaded {
  // LayerFiles owns the test folder; the string members keep the paths of the files it created.
  LayerFiles files;
  QString zones, land, points, roads, demand;
  Loaded() {
    zones = files.polygons();
    land = files.raster();
    points = files.points();
    roads = files.lines();
    demand = files.csv();
  }
  // Appends in the order zones, land, points, roads, demand. The CSV file is tracked apart from
  // the other layers, so indices 0 to 3 of the attribute list are zones, land, points and roads.
  // Zones get categories and labels, points labels only, roads labels turned off.
  void load(Orvo &w) const {
    w.appendVectorLayer(zones);
    w.appendRasterLayer(land);
    w.appendVectorLayer(points);
    w.appendVectorLayer(roads);
    w.appendCSVLayer(demand);
    w.layerAttributeList()[0]->setSymbolization({kA, kB}, {"a", "b"}, "name");
    w.layerAttributeList()[0]->setAnnotation(true, labelFont(), "area", kLabel);
    w.layerAttributeList()[1]->setRGBBands(1, 1, 1);  // raster state is not kept
    w.layerAttributeList()[2]->setAnnotation(true, labelFont2(), "name", kLabel2);
    // Labels switched off keep no label elements.
    w.layerAttributeList()[3]->setAnnotation(false, labelFont2(), "name", kLabel2);
  }
};

// Queues the answer for the save dialog, then checks one information box with Yes and No, Yes as
// default and no parent. The checks sit in a void lambda because QCOMPARE and QVERIFY return from
// the function they are in on failure, and a bare return does not compile in a function returning
// QString.
QString save(Orvo &w, const QString &path) {
  ScriptedPrompt p;
  ScopedPrompt guard(&p);
  p.files << path;
  w.saveLayersFile();
  [&] {
    QCOMPARE(p.fileCaptions, QStringList{"Select Project Save Path"});
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].title, QString("information"));
    QCOMPARE(p.messages[0].text, QString("Project saved successfully!"));
    QCOMPARE(p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(p.messages[0].defaultButton, QMessageBox::Yes);
    QVERIFY(!p.messages[0].hadParent);
  }();
  return path;
}

// Opens a project; returns the message boxes shown.
QVector<ScriptedPrompt::Message> open(Orvo &w, const QString &path) {
  // The prompt is scoped to this call; an empty result means the project opened without any
  // message box.
  ScriptedPrompt p;
  ScopedPrompt guard(&p);
  p.files << path;
  w.openLayersFile();
  return p.messages;
}

// Reads the stored expected project and puts the test folder in place of each @DIR@, since saved
// file names are full paths inside that folder.
QString golden(const QString &dir) {
  QByteArray text = readAll(sourceDir() + "/tests/app/data/layerproject.xml");
  return QString::fromUtf8(text).replace("@DIR@", dir);
}

// A project file with one hand-written "Layers" body.
QString projectFile(LayerFiles &files, const QString &name, const QString &layers) {
  // Wraps the given Layer elements in the XML declaration and the Project and Layers elements,
  // then writes the file and returns its path.
  return writeText(files.path(name),
                   ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project><Layers>" + layers +
                    "</Layers></Project>\n")
                       .toUtf8());
}

// Builds one entry with FileName, Type and Index 0; the rest argument is inserted as raw XML, so
// callers can add children or leave them out.
QString layerXml(const QString &path, const QString &type, const QString &rest = {}) {
  return QString("<Layer><FileName>%1</FileName><Type>%2</Type><Index>0</Index>%3</Layer>")
      .arg(path, type, rest);
}

}  // namespace

class TestLayerProject : public QObject {
  Q_OBJECT
 private slots:
  // The saved text must match the expected file exactly, including layout and the order of
  // elements.
  void savedFileMatchesGolden() {
    Loaded l;
    Orvo w;
    l.load(w);
    const QString path = save(w, l.files.path("project.xml"));
    QCOMPARE(QString::fromUtf8(readAll(path)), golden(l.files.dir.path()));
  }

  // A project path that is one of the listed layers' files is refused after
  // the dialog with one box; the file stays.
  void saveOverALayerFile() {
    // The save dialog is answered with the CSV file's own path; its content is read before so the
    // helper can check it is unchanged.
    Loaded l;
    Orvo w;
    l.load(w);
    const QByteArray before = readAll(l.demand);
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    p.files << l.demand;
    w.saveLayersFile();
    orvo::test::expectRefusedOverInput(p, l.demand, before);
  }

  // Reopening restores files, order, categories, colours and labels.
  void saveAndReopen() {
    // The first window lives in its own scope, so it is destroyed before the project is opened in
    // a fresh one.
    Loaded l;
    QString path;
    {
      Orvo w;
      l.load(w);
      path = save(w, l.files.path("project.xml"));
    }
    Orvo w;
    // A raster already loaded must be gone after the project opens.
    w.appendRasterLayer(l.files.raster("other.tif"));  // replaced by the project
    QVERIFY(open(w, path).isEmpty());
    // The CSV file appears only in its own list, not in the layer list.
    QCOMPARE(w.layerPathList(), (QVector<QString>{l.zones, l.land, l.points, l.roads}));
    QCOMPARE(w.csvPathList(), QVector<QString>{l.demand});
    QCOMPARE(childTexts(w.vectorRoot()), (QStringList{"zones.shp", "points.shp", "roads.shp"}));
    QCOMPARE(childTexts(w.rasterRoot()), QStringList{"land.tif"});
    QCOMPARE(w.mapLayerList().size(), 4);
    const layerAttribute &zones = *w.layerAttributeList()[0];
    QVERIFY(zones.bSymbolization);
    QCOMPARE(zones.qstrCategoryField, QString("name"));
    QCOMPARE(zones.vCategoryValues, (QVector<QString>{"a", "b"}));
    QCOMPARE(zones.vCategoryColors, (QVector<QColor>{kA, kB}));
    QVERIFY(zones.bAnnotation);
    QCOMPARE(zones.qstrAnnotationField, QString("area"));
    QCOMPARE(zones.annotationColor, kLabel);
    QCOMPARE(zones.annotationFont.family(), QString("Liberation Serif"));
    QCOMPARE(zones.annotationFont.pointSize(), 11);
    QVERIFY(zones.annotationFont.bold());
    QVERIFY(!zones.annotationFont.italic());
    const layerAttribute &points = *w.layerAttributeList()[2];
    QVERIFY(!points.bSymbolization);
    QVERIFY(points.bAnnotation);
    QCOMPARE(points.qstrAnnotationField, QString("name"));
    QCOMPARE(points.annotationColor, kLabel2);
    QVERIFY(points.annotationFont.italic());
    QVERIFY(!w.layerAttributeList()[3]->bAnnotation);
    QVERIFY(!w.layerAttributeList()[1]->bRGB);  // rasters come back with default rendering
    // Everything checked, the last vector or raster layer current, drawn in order.
    for (QTreeWidgetItem *item : w.layerItemList()) QCOMPARE(item->checkState(0), Qt::Checked);
    // The current item is the third vector child, roads, the last vector or raster entry in the
    // project.
    QCOMPARE(w.currentLayerItem(), w.vectorRoot()->child(2));
    QCOMPARE(canvasFiles(w), (QStringList{"zones.shp", "land.tif", "points.shp", "roads.shp"}));
    auto *drawn = qobject_cast<QgsVectorLayer *>(w.canvas()->layers()[0]);
    QVERIFY(dynamic_cast<QgsCategorizedSymbolRenderer *>(drawn->renderer()));
    QVERIFY(drawn->labelsEnabled());
    QVERIFY(qobject_cast<QgsVectorLayer *>(w.canvas()->layers()[2])->labelsEnabled());

    // Opening it again leaves each file once.
    QVERIFY(open(w, path).isEmpty());
    // Opening the same project twice replaces the loaded files, so the counts stay at four layers,
    // three vector items and one CSV item, and categories are not doubled.
    QCOMPARE(w.layerPathList().size(), 4);
    QCOMPARE(w.vectorRoot()->childCount(), 3);
    QCOMPARE(w.csvRoot()->childCount(), 1);
    QCOMPARE(w.layerAttributeList()[0]->vCategoryValues.size(), 2);
  }

  // Non-ASCII paths and category values come back unchanged.
  void nonAsciiTexts() {
    LayerFiles files;
    // The folder and file names are non-ASCII, and the category value holds &, < and >, which the
    // XML has to escape and read back unchanged.
    QDir(files.dir.path()).mkdir(QString::fromUtf8("土地"));
    const QString zones = files.polygons(QString::fromUtf8("土地/分区.shp"));
    QVERIFY(!zones.isEmpty());
    QString path;
    {
      Orvo w;
      w.appendVectorLayer(zones);
      w.layerAttributeList()[0]->setSymbolization({kA}, {QString::fromUtf8("住宅 & <绿地>")},
                                                  "name");
      path = save(w, files.path(QString::fromUtf8("项目.xml")));
    }
    Orvo w;
    QVERIFY(open(w, path).isEmpty());
    QCOMPARE(w.layerPathList(), QVector<QString>{zones});
    QCOMPARE(w.layerAttributeList()[0]->vCategoryValues,
             QVector<QString>{QString::fromUtf8("住宅 & <绿地>")});
    QCOMPARE(childTexts(w.vectorRoot()), QStringList{QString::fromUtf8("分区.shp")});
  }

  // An empty window saves only the declaration and an empty Layers element. Opening that file then
  // clears the raster and CSV loaded since, the current item and the canvas.
  void emptyProject() {
    LayerFiles files;
    Orvo w;
    const QString path = save(w, files.path("empty.xml"));
    QCOMPARE(QString::fromUtf8(readAll(path)),
             QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>\n  <Layers/>\n"
                     "</Project>\n"));
    w.appendRasterLayer(files.raster());
    w.appendCSVLayer(files.csv());
    QVERIFY(open(w, path).isEmpty());
    QVERIFY(w.layerPathList().isEmpty());
    QVERIFY(w.csvPathList().isEmpty());
    QVERIFY(w.mapLayerList().isEmpty());
    QCOMPARE(w.rasterRoot()->childCount(), 0);
    QCOMPARE(w.csvRoot()->childCount(), 0);
    QVERIFY(!w.currentLayerItem());
    QVERIFY(w.canvas()->layers().isEmpty());
  }

  void cancelledDialogs() {
    LayerFiles files;
    Orvo w;
    w.appendRasterLayer(files.raster());
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    // No file answers are queued, so both dialogs come back cancelled; neither shows a box, and
    // the loaded raster stays.
    w.saveLayersFile();  // the file dialogs answer "cancelled"
    w.openLayersFile();
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(p.fileCaptions, (QStringList{"Select Project Save Path", "Open project file"}));
    QCOMPARE(w.layerPathList().size(), 1);
    // Only the raster's side-car statistics file, no project file.
    for (const QString &name : QDir(files.dir.path()).entryList({"*.xml"}))
      QVERIFY2(name.endsWith(".aux.xml"), qPrintable(name));
  }

  void unwritableSaveIsReported() {
    LayerFiles files;
    Orvo w;
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    // The target folder does not exist, so writing fails and one error box is shown instead of the
    // success box.
    p.files << files.path("missing/folder/project.xml");
    w.saveLayersFile();
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].title, QString("error"));
    QVERIFY(p.messages[0].text.startsWith("The project file could not be written"));
  }

  // A text the XML helper refuses fails the save with the error box: no
  // success message and no file with an empty element in its place.
  void refusedTextFailsTheSave_data() {
    QTest::addColumn<QString>("value");  // a category value
    QTest::addColumn<QString>("field");  // the category field
    QTest::addColumn<QString>("family"); // the label font's family
    const QString fine = QStringLiteral("a");
    // Each row puts a control or NUL character in one text that goes into the file: a category
    // value, the category field or the font family.
    QTest::newRow("control character in a category value")
        << QString("a\x01" "b") << "name" << "Liberation Sans";
    QTest::newRow("NUL in the category field") << fine << QString("na") + QChar(0) + "me"
                                               << "Liberation Sans";
    QTest::newRow("control character in the font family")
        << fine << "name" << QString("Liberation\x02Sans");
  }
  void refusedTextFailsTheSave() {
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(QString, family);
    LayerFiles files;
    Orvo w;
    w.appendVectorLayer(files.polygons());
    w.layerAttributeList()[0]->setSymbolization({kA}, {value}, field);
    w.layerAttributeList()[0]->setAnnotation(true, QFont(family, 10), "name", kLabel);
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    const QString path = files.path("refused.xml");
    p.files << path;
    w.saveLayersFile();
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].title, QString("error"));
    QVERIFY(p.messages[0].text.startsWith("The project file could not be written"));
    // After a refused text no file may be left at the path.
    QVERIFY(!QFile::exists(path));
  }

  // A file that cannot be used leaves the loaded files as they were and says why.
  void unusableFileKeepsLayers_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QString>("reason");
    // An empty content row writes no file, so the path does not exist when opened.
    QTest::newRow("missing file") << QByteArray() << "does not exist";
    QTest::newRow("not XML") << QByteArray("<Project><Layers>") << "not a readable XML file";
    QTest::newRow("other root")
        << QByteArray("<Scheme><Layers><Layer/></Layers></Scheme>") << "Project/Layers";
    QTest::newRow("no Layers") << QByteArray("<Project><Layer/></Project>") << "Project/Layers";
  }
  void unusableFileKeepsLayers() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    LayerFiles files;
    const QString path = files.path("bad.xml");
    if (!content.isEmpty()) writeText(path, content);
    Orvo w;
    w.appendVectorLayer(files.polygons());
    w.appendCSVLayer(files.csv());
    // On each failure the loaded vector and CSV files stay, the canvas still shows zones.shp, and
    // no override cursor is left set.
    const auto messages = open(w, path);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, QString("error"));
    QVERIFY2(messages[0].text.contains(reason), qPrintable(messages[0].text));
    QCOMPARE(w.layerPathList().size(), 1);
    QCOMPARE(w.csvPathList().size(), 1);
    QCOMPARE(canvasFiles(w), QStringList{"zones.shp"});
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // Entries are read by position; those lacking children are skipped, missing
  // files are skipped, unreadable ones get the append's box.
  void entriesByPosition() {
    LayerFiles files;
    const QString zones = files.polygons();
    const QString points = files.points();
    const QString land = files.raster();
    const QString bad = files.garbage("bad.tif");
    const QString csvUpper = files.csv("upper.CSV");
    // Symbolization off, labels on, field, colour 4, 5, 6 and a font; the bold value "x" is read
    // as not bold, and the italic value 1 as italic.
    const QString labelsOnly =
        "<S>0</S><A>1</A><F>name</F><C><R>4</R><G>5</G><B>6</B></C>"
        "<Font><N>Liberation Sans</N><S>-1</S><B>x</B><I>1</I></Font>";
    // Symbolization on with one category, value "b" in colour 1, 2, 3.
    const QString categories =
        "<S>1</S><A>0</A><F>name</F><V><X><Value>b</Value><Color><R>1</R><G>2</G><B>3</B>"
        "</Color></X></V>";
    // Of these eight entries only points, the second zones entry and land load. The missing file
    // and the short entry are skipped without a box, while bad.tif and upper.CSV, opened as a
    // raster, each give a box; that is why two messages are expected.
    const QString body =
        layerXml(files.path("gone.tif"), "tif") +                   // no such file
        layerXml(bad, "tif") +                                        // exists, does not open
        "<Layer><FileName>" + land + "</FileName><Type>tif</Type></Layer>" +  // too short
        layerXml(zones, "shp", "<S>1</S><A>0</A><F>name</F>") +      // categories missing
        layerXml(points, "shp", labelsOnly) +                         // label group at child 6
        layerXml(zones, "shp", categories) + layerXml(land, "tif") +
        layerXml(csvUpper, "CSV");                                    // not "csv": a raster
    const QString path = projectFile(files, "hand.xml", body);
    Orvo w;
    const auto messages = open(w, path);
    QCOMPARE(messages.size(), 2);
    const QString invalidRaster = QString("The Layer is Invalid") + QChar(0xFF01);
    QCOMPARE(messages[0].text, invalidRaster);
    QCOMPARE(messages[1].text, invalidRaster);
    QCOMPARE(w.layerPathList(), (QVector<QString>{points, zones, land}));
    QVERIFY(w.csvPathList().isEmpty());
    const layerAttribute &p = *w.layerAttributeList()[0];
    QVERIFY(!p.bSymbolization);
    QVERIFY(p.bAnnotation);
    QCOMPARE(p.qstrAnnotationField, QString("name"));
    QCOMPARE(p.annotationColor, QColor(4, 5, 6));
    QCOMPARE(p.annotationFont.family(), QString("Liberation Sans"));
    QVERIFY(!p.annotationFont.bold());
    QVERIFY(p.annotationFont.italic());
    const layerAttribute &z = *w.layerAttributeList()[1];
    QVERIFY(z.bSymbolization);
    QCOMPARE(z.vCategoryValues, QVector<QString>{"b"});
    QCOMPARE(z.vCategoryColors, QVector<QColor>{QColor(1, 2, 3)});
  }
};

ORVO_TEST_MAIN(TestLayerProject)
#include "test_layerproject.moc"
