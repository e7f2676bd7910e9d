// The single-run window as it opens: form, defaults, ranges, layout.
#include <qgsmapcanvas.h>
#include <qgsmaptoolpan.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>

#include <QBoxLayout>
#include <QHeaderView>

#include "landuse_ca/changesimulationmodel.h"
#include "support/testmain.h"

class TestChangeSimulationForm : public QObject {
  Q_OBJECT

 private slots:
  // The window does not close the application or delete itself when closed, and it takes drops.
  void window() {
    changeSimulationModel w;
    QCOMPARE(w.objectName(), QString("changeSimulationModel"));
    QCOMPARE(w.windowTitle(), QString("Land-use Change Simulation by Mosk Model"));
    QCOMPARE(w.size(), QSize(1500, 800));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(w.acceptDrops());
  }

  void texts_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    const QList<QPair<const char *, const char *>> rows = {
        {"groupBox", "Simulation Result"},
        {"groupBox_8", "Accuracy Evaluation"},
        {"groupBox_2", "Change Curve of Various Land Parcels "},
        {"groupBox_9", "Change Curve of the Accuracy Indices"},
        {"groupBox_3", "Basic Params"},
        {"groupBox_4", "Output"},
        {"label_3", "Iteration Rounds"},
        {"label", "Land-use Data"},
        {"label_4", "Land-use Data (Reference)"},
        {"label_8", "Pg File Path"},
        {"label_9", "Constrain File Path"},
        {"label_2", "Neighborhood Size"},
        {"label_6", "Patch Generate"},
        {"label_7", "Step Size"},
        {"label_5", "Output File Path of Simulation Result"},
        {"checkBox_3", "Use Default Symbolization Plan"},
        {"pushButton_5", "Set Symbolic Scheme"},
        {"pushButton_10", "Export Parameter File (.xml)"},
        {"pushButton_9", "Run"},
        {"pushButton_2", "..."},
        {"pushButton_8", "..."},
        {"pushButton", "..."},
        {"pushButton_3", "..."},
        {"pushButton_4", "..."},
        {"pushButton_7", "..."},
        {"pushButton_6", "..."},
    };
    // Each row is named after its object, so a failure names the widget that is wrong.
    for (const auto &r : rows) QTest::newRow(r.first) << QString(r.first) << QString(r.second);
  }
  void texts() {
    QFETCH(QString, object);
    QFETCH(QString, text);
    changeSimulationModel w;
    QWidget *widget = w.findChild<QWidget *>(object);
    QVERIFY(widget);
    QString shown;
    // The casts are tried in order; a widget that is none of the three leaves shown empty, and the
    // comparison then fails.
    if (auto *g = qobject_cast<QGroupBox *>(widget))
      shown = g->title();
    else if (auto *l = qobject_cast<QLabel *>(widget))
      shown = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(widget))
      shown = b->text();
    QCOMPARE(shown, text);
    // Every listed widget must carry this font family, not only the ones whose text differs.
    QCOMPARE(widget->font().family(), QString("Times New Roman"));
  }

  void numericFields_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("value");
    // The columns give minimum, maximum, single step and starting value; the iteration,
    // neighbourhood and step-size values match Setup's defaults in the checks test.
    QTest::newRow("iterations") << "spinBox_3" << 1.0 << 9999.0 << 1.0 << 10.0;
    QTest::newRow("neighbourhood") << "spinBox" << 3.0 << 99.0 << 1.0 << 3.0;
    QTest::newRow("patch generate") << "doubleSpinBox" << 0.0 << 1.0 << 0.01 << 0.9;
    QTest::newRow("step size") << "spinBox_2" << 1.0 << 99999.0 << 1.0 << 400.0;
  }
  void numericFields() {
    QFETCH(QString, object);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(double, value);
    changeSimulationModel w;
    auto *box = w.findChild<QAbstractSpinBox *>(object);
    QVERIFY(box);
    // Reading through Qt properties lets one lambda serve both QSpinBox and QDoubleSpinBox, whose
    // value types differ.
    auto read = [box](const char *p) { return box->property(p).toDouble(); };
    QCOMPARE(read("minimum"), minimum);
    QCOMPARE(read("maximum"), maximum);
    QCOMPARE(read("singleStep"), step);
    QCOMPARE(read("value"), value);
    // Values outside the range are clamped.
    box->setProperty("value", maximum + 1);
    QCOMPARE(read("value"), maximum);
    box->setProperty("value", minimum - 1);
    QCOMPARE(read("value"), minimum);
  }

  void patchGenerateShowsTwoDecimals() {
    changeSimulationModel w;
    QCOMPARE(w.form().doubleSpinBox->decimals(), 2);
    // With two decimals the 0.9 default shows as "0.90", and one step of 0.01 gives 0.91.
    QCOMPARE(w.form().doubleSpinBox->text(), QString("0.90"));
    w.form().doubleSpinBox->stepUp();
    QCOMPARE(w.form().doubleSpinBox->value(), 0.91);
  }

  void pathFieldsAreReadOnlyAndEmpty() {
    changeSimulationModel w;
    auto &ui = w.form();
    // All five path fields, the output path in lineEdit_4 among them, reject typing, so they can
    // only be filled by the window's own code.
    for (QLineEdit *e : {ui.lineEdit_2, ui.lineEdit_5, ui.lineEdit, ui.lineEdit_3, ui.lineEdit_4}) {
      QVERIFY(e->isReadOnly());
      QVERIFY(e->text().isEmpty());
      e->setFocus();
      QTest::keyClicks(e, "typed");
      QVERIFY(e->text().isEmpty());
    }
  }

  void tabsOpenOnCostMatrix() {
    changeSimulationModel w;
    QTabWidget *tabs = w.form().tabWidget;
    QCOMPARE(tabs->count(), 4);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    QCOMPARE(titles, (QStringList{"Land-use Demand", "Cost Matrix", "Weights", "Dk Weights"}));
    // Index 1 is the cost-matrix tab, so the window opens on the second tab, not the first.
    QCOMPARE(tabs->currentIndex(), 1);
    // Each tab's first table is the expected form member, which ties tab order to the members the
    // window fills.
    QCOMPARE(tabs->widget(0)->findChild<QTableWidget *>(), w.form().tableWidget_2);
    QCOMPARE(tabs->widget(1)->findChild<QTableWidget *>(), w.form().tableWidget_3);
    QCOMPARE(tabs->widget(2)->findChild<QTableWidget *>(), w.form().tableWidget_4);
    QCOMPARE(tabs->widget(3)->findChild<QTableWidget *>(), w.form().tableWidget_5);
    QCOMPARE(tabs->widget(0)->findChild<QPushButton *>(), w.form().pushButton_4);
    QCOMPARE(tabs->widget(1)->findChild<QPushButton *>(), w.form().pushButton_7);
  }

  void tables() {
    changeSimulationModel w;
    auto &ui = w.form();
    // tableWidget is the accuracy table, with one row per iteration under the four headers below.
    QTableWidget *acc = ui.tableWidget;
    QCOMPARE(acc->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << acc->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"Iteration", "FoM", "PA", "UA"}));
    QCOMPARE(acc->rowCount(), 0);
    QVERIFY(acc->alternatingRowColors());
    QCOMPARE(acc->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(acc->verticalHeader()->isHidden());
    QCOMPARE(acc->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    for (QTableWidget *t :
         {ui.tableWidget, ui.tableWidget_2, ui.tableWidget_3, ui.tableWidget_4, ui.tableWidget_5})
      QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (QTableWidget *t :
         {ui.tableWidget_2, ui.tableWidget_3, ui.tableWidget_4, ui.tableWidget_5}) {
      QCOMPARE(t->columnCount(), 0);
      // The four tabbed tables start with no columns, so a column is added before the resize mode
      // of column 1 can be read.
      t->setColumnCount(2);
      QCOMPARE(t->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    }
  }

  void defaultSchemeControls() {
    changeSimulationModel w;
    QVERIFY(w.form().checkBox_3->isChecked());
    // The scheme button is enabled exactly when the default-scheme box is unchecked, and the link
    // works both ways.
    QVERIFY(!w.form().pushButton_5->isEnabled());
    w.form().checkBox_3->setChecked(false);
    QVERIFY(w.form().pushButton_5->isEnabled());
    w.form().checkBox_3->setChecked(true);
    QVERIFY(!w.form().pushButton_5->isEnabled());
  }

  void canvasAndPlots() {
    changeSimulationModel w;
    auto &ui = w.form();
    QVERIFY(w.canvas());
    // The canvas sits in the first cell of gridLayout_9, on a white background, with the pan tool
    // active and no layers.
    QCOMPARE(ui.gridLayout_9->itemAtPosition(0, 0)->widget(), static_cast<QWidget *>(w.canvas()));
    QCOMPARE(w.canvas()->canvasColor(), QColor(255, 255, 255));
    QVERIFY(qobject_cast<QgsMapToolPan *>(w.canvas()->mapTool()));
    QVERIFY(w.canvas()->layers().isEmpty());

    QCOMPARE(ui.qwtPlot_2->axisTitle(QwtPlot::yLeft).text(), QString("Accuracy Evaluation"));
    QCOMPARE(ui.qwtPlot_2->axisTitle(QwtPlot::xBottom).text(), QString("Iteration"));
    // The accuracy axis is fixed to 0 to 1, while the change plot has no y-axis title.
    QVERIFY(!ui.qwtPlot_2->axisAutoScale(QwtPlot::yLeft));
    QCOMPARE(ui.qwtPlot_2->axisScaleDiv(QwtPlot::yLeft).lowerBound(), 0.0);
    QCOMPARE(ui.qwtPlot_2->axisScaleDiv(QwtPlot::yLeft).upperBound(), 1.0);
    QVERIFY(ui.qwtPlot->axisTitle(QwtPlot::yLeft).text().isEmpty());
    // Each plot opens with exactly one dotted black grid and no curves.
    for (QwtPlot *plot : {ui.qwtPlot, ui.qwtPlot_2}) {
      QVERIFY(plot->autoReplot());
      const QwtPlotItemList grids = plot->itemList(QwtPlotItem::Rtti_PlotGrid);
      QCOMPARE(grids.size(), 1);
      const auto *grid = static_cast<const QwtPlotGrid *>(grids.first());
      QCOMPARE(grid->majorPen().style(), Qt::DotLine);
      QCOMPARE(grid->majorPen().color(), QColor(Qt::black));
      QVERIFY(plot->itemList(QwtPlotItem::Rtti_PlotCurve).isEmpty());
    }
  }

  void layout() {
    changeSimulationModel w;
    auto &ui = w.form();
    // Result column twice as wide as the parameters; the plot row takes the height.
    QCOMPARE(ui.horizontalLayout_12->stretch(0), 2);
    QCOMPARE(ui.horizontalLayout_12->stretch(1), 1);
    QCOMPARE(ui.verticalLayout->stretch(1), 1);
    QCOMPARE(ui.horizontalLayout->stretch(0), 1);
    QCOMPARE(ui.horizontalLayout->stretch(1), 1);
    // The change plot sits below row 0 of gridLayout_2; the export button comes before the run
    // button in gridLayout_6.
    QCOMPARE(ui.gridLayout_2->itemAtPosition(1, 0)->widget(), static_cast<QWidget *>(ui.qwtPlot));
    QCOMPARE(ui.gridLayout_6->itemAtPosition(1, 0)->widget(),
             static_cast<QWidget *>(ui.pushButton_10));
    QCOMPARE(ui.gridLayout_6->itemAtPosition(2, 0)->widget(),
             static_cast<QWidget *>(ui.pushButton_9));
    QCOMPARE(ui.gridLayout_7->spacing(), 6);
    int left, top, right, bottom;
    ui.gridLayout_7->getContentsMargins(&left, &top, &right, &bottom);
    QCOMPARE(QVector<int>({left, top, right, bottom}), QVector<int>({11, 11, 11, 11}));
    QVERIFY(ui.textBrowser->isReadOnly());
  }
};

ORVO_TEST_MAIN(TestChangeSimulationForm)
#include "test_changesimulationform.moc"
