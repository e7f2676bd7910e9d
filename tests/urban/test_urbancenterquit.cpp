// The application quitting during an urban-centre search: the search stops
// at its next check, the window waits for it and shows nothing. (Its own
// executable: after the quit no local event loop of the process runs again.)
#include <QDir>
#include <QTemporaryDir>

#include "density_ca/densitycathread.h"
#include "support/fixtures.h"
#include "support/quit.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "urban/urbancenterexcavationv2.h"

class TestUrbanCenterQuit : public QObject {
  Q_OBJECT

 private slots:
  void quitDuringTheSearch() {
    QTemporaryDir dir;
    const orvo::test::ScopedWorkingDir work(dir.filePath("work"));  // "../tmp" inside dir
    // 900 x 700 cells of weight 5 to 14: about 6 million points for 40
    // centres, a search of many seconds.
    orvo::test::RasterLayout layout;
    layout.width = 900;
    layout.height = 700;
    layout.type = GDT_Float32;
    std::vector<double> values(size_t(layout.width) * size_t(layout.height));
    for (size_t i = 0; i < values.size(); ++i) values[i] = 500.0 + double((i * 7919) % 900);
    layout.values = {values};
    const QString path = orvo::test::makeRaster(dir.filePath("dense.tif"), layout);
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    urbanCenterExcavationV2 w;
    p.files << path;
    w.formUi().pushButton->click();
    w.formUi().spinBox->setValue(40);
    w.formUi().doubleSpinBox->setValue(100);
    const int rowsBefore = w.tableRows().size();
    // Queued before the worker starts: the first call its wait delivers.
    orvo::test::quitSoon();
    w.formUi().pushButton_2->click();
    // A search that ran on to its end would have sent its centres, which the
    // window takes in before the click returns.
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(w.tableRows().size(), rowsBefore);
    QVERIFY(w.findChildren<densityCAThread *>().isEmpty());
    QVERIFY(w.isEnabled());
  }
};

ORVO_TEST_MAIN(TestUrbanCenterQuit)
#include "test_urbancenterquit.moc"
