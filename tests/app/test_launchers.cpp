#include <QDesktopServices>
#include <QUrl>

#include "app/orvo.h"
#include "layertestutil.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

namespace {

// Receives the URLs handed to QDesktopServices::openUrl instead of a browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  void open(const QUrl &url) { urls << url; }

 public:
  QList<QUrl> urls;
};

}  // namespace

class TestLaunchers : public QObject {
  Q_OBJECT
 private slots:
  void websiteOpensTheReadme() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    Orvo w;
    w.form().actionWebsite_and_Update->trigger();
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    QVERIFY(url.isLocalFile());
    QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), QString("README.md"));
    QVERIFY2(QFile::exists(url.toLocalFile()), qPrintable(url.toString()));
  }

  void layerPathsByFileName_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    const QStringList twoFolders{"/a/land.tif", "/b/roads.shp", "/c/land.tif"};
    QTest::newRow("same name in two folders, list order") << twoFolders << "land.tif"
                                                          << QStringList{"/a/land.tif", "/c/land.tif"};
    QTest::newRow("one match") << twoFolders << "roads.shp" << QStringList{"/b/roads.shp"};
    QTest::newRow("case differs") << twoFolders << "Land.tif" << QStringList{};
    QTest::newRow("folder part does not count") << twoFolders << "a/land.tif" << QStringList{};
    QTest::newRow("name without folder") << QStringList{"land.tif"} << "land.tif"
                                         << QStringList{"land.tif"};
    QTest::newRow("empty list") << QStringList{} << "land.tif" << QStringList{};
  }
  void layerPathsByFileName() {
    QFETCH(QStringList, paths);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QCOMPARE(Orvo::layerPathsNamed(paths.toVector(), name), expected.toVector());
  }

  // The two launchers that work on the current layer: the no-data command
  // tells the user when there is no current layer or it is a shapefile; the
  // supervised classification command only for a shapefile. Neither opens a
  // window then.
  void currentLayerMessages_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("box");
    const QString noData = "actionData_Regularization_Set_NoData_Value";
    const QString supervised = "actionImage_Classification_Supervisory_Classification";
    QTest::newRow("no-data, no layer") << noData << "none" << true;
    QTest::newRow("no-data, shapefile") << noData << "shapefile" << true;
    QTest::newRow("no-data, raster") << noData << "raster" << false;
    QTest::newRow("supervised, no layer") << supervised << "none" << false;
    QTest::newRow("supervised, shapefile") << supervised << "shapefile" << true;
    QTest::newRow("supervised, raster") << supervised << "raster" << false;
  }
  void currentLayerMessages() {
    QFETCH(QString, command);
    QFETCH(QString, current);
    QFETCH(bool, box);
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    Orvo w;
    // the layer added last is the current one
    if (current == "shapefile") {
      w.appendRasterLayer(files.raster());
      w.appendVectorLayer(files.points());
    } else if (current == "raster") {
      w.appendVectorLayer(files.points());
      w.appendRasterLayer(files.raster());
    }
    QCOMPARE(w.currentLayerItem() != nullptr, current != "none");
    const QSet<QWidget *> windowsBefore = QApplication::topLevelWidgets().toSet();
    auto *action = w.findChild<QAction *>(command);
    QVERIFY(action);
    action->trigger();

    QVector<orvo::test::ScriptedPrompt::Message> boxes;
    for (const auto &m : prompt.messages)
      if (m.text == "The file selected is not a raster file!") boxes << m;
    QCOMPARE(boxes.size(), box ? 1 : 0);
    if (!box) return;
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(QApplication::topLevelWidgets().toSet(), windowsBefore);
    const auto &m = boxes.first();
    QCOMPARE(int(m.icon), int(orvo::Prompt::Icon::Information));
    QVERIFY(!m.hadParent);
    QCOMPARE(m.title, QString("information"));
    QCOMPARE(m.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(m.defaultButton, QMessageBox::Yes);
  }
};

ORVO_TEST_MAIN(TestLaunchers)
#include "test_launchers.moc"
