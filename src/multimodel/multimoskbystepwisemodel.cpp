/*
 * Manages the multi-model window's model table and its editors. Each row holds a model type and
 * three file cells; rows are added, deleted and retyped here, and updateTabs keeps the Result and
 * Accuracy tab pairs equal to the row count. Double-clicking a file cell opens the matching
 * editor. An EditorTarget taken when the editor opens (a persistent cell index, the row's model id
 * from setTypeCell and the projectLoads counter) decides whether the file the editor saves may
 * still go into that cell. Projects are written through buildProjectFile and read through
 * readProjectFile, and the score slots append accuracy values to the series of currentModel.
 */
#include "multimodel/multimoskbystepwisemodel.h"

#include <qgsmapcanvas.h>
#include <qgsmaptoolpan.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_text.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QTableWidgetItem>
#include <memory>

#include "common/filepicker.h"
#include "common/logformat.h"
#include "common/outputfiles.h"
#include "common/plotcurves.h"
#include "common/projectfiledrop.h"
#include "common/prompt.h"
#include "common/windowhelpers.h"
#include "common/windowinputs.h"
#include "common/xml2document.h"
#include "density_ca/densitycolorscheme.h"
#include "inputs/setpgmodelparas.h"
#include "landuse_ca/landusecolorscheme.h"
#include "multimodel/multimodelprojectfile.h"
#include "parameters/setcamodelparas.h"
#include "parameters/setdensitymodelparas.h"

namespace {

// Green marks a cell that names a chosen file; red marks a cell still at its placeholder, "NULL"
// or "Default".
const QColor kSet(34, 139, 34);
const QColor kUnset(Qt::red);

// The type text of land-use rows. setModelParas compares the type cell against it to choose
// editors, so any other type text is treated as a density model.
QString kLandUseType() { return QStringLiteral("MOSK"); }

// The box offers Yes and No, but the answer is never read, so it only informs.
void information(const QString &text) {
  orvo::prompt().information(nullptr, QStringLiteral("information"), text,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

}  // namespace

// setupUi must run before initCanvasAndPlots, which uses the ui pages. initCanvasAndPlots ends
// with addModel, so the window opens with one model row.
multiMoskByStepWiseModel::multiMoskByStepWiseModel(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  initCanvasAndPlots();
  setAcceptDrops(true);
  setAttribute(Qt::WA_QuitOnClose, false);

  // Stretches the columns of the model table and of the five per-model accuracy tables.
  for (QTableWidget *t : {ui.tableWidget, ui.tableWidget_2, ui.tableWidget_3, ui.tableWidget_4,
                          ui.tableWidget_5, ui.tableWidget_6})
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  connect(ui.pushButton_6, &QPushButton::clicked, this, &multiMoskByStepWiseModel::setOutputPath);
  connect(ui.pushButton_5, &QPushButton::clicked, this, &multiMoskByStepWiseModel::addModel);
  connect(ui.pushButton_7, &QPushButton::clicked, this, &multiMoskByStepWiseModel::deleteModel);
  connect(ui.tableWidget, &QTableWidget::cellDoubleClicked, this,
          &multiMoskByStepWiseModel::setModelParas);
  connect(ui.pushButton_4, &QPushButton::clicked, this,
          &multiMoskByStepWiseModel::exportParameterFile);
  connect(ui.pushButton_9, &QPushButton::clicked, this, &multiMoskByStepWiseModel::runModel);
}

// Frees the layers the results display left on the canvases.
multiMoskByStepWiseModel::~multiMoskByStepWiseModel() { releaseResultLayers(); }

void multiMoskByStepWiseModel::initCanvasAndPlots() {
  resultPages = {ui.tab_2, ui.tab_4, ui.tab_5, ui.tab_6, ui.tab_7};
  accuracyPages = {ui.tab_3, ui.tab_8, ui.tab_9, ui.tab_10, ui.tab_11};
  // Creates one canvas per possible model and puts each one at cell (0,0) of its result page. The
  // cast assumes that every result page's layout is a QGridLayout.
  mapCanvases.resize(orvo::multimodel::kMaxModels);
  for (int i = 0; i < mapCanvases.size(); ++i) {
    auto *canvas = new QgsMapCanvas(nullptr);
    canvas->setCanvasColor(QColor(255, 255, 255));
    canvas->setVisible(true);
    canvas->enableAntiAliasing(true);
    canvas->setMapTool(new QgsMapToolPan(canvas));
    static_cast<QGridLayout *>(resultPages[i]->layout())->addWidget(canvas, 0, 0);
    mapCanvases[i] = canvas;
  }
  // Pages 2 to 5 stay alive outside the tab widgets until a model needs them.
  for (int i = 4; i >= 1; --i) ui.tabWidget_2->removeTab(i);
  // Tabs are removed from index 4 down to 1, so each removal leaves the lower indices pointing at
  // the same pages.
  for (int i = 4; i >= 1; --i) ui.tabWidget_3->removeTab(i);

  for (QwtPlot *plot : {ui.qwtPlot_2, ui.qwtPlot_3}) {
    plot->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Accuracy Evaluation"));
    plot->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Iteration"));
  }
  // grids[0] goes on qwtPlot_3, which shows MAPE curves, and grids[1] on qwtPlot_2, which shows
  // FoM curves.
  grids[0] = orvo::makeGrid();
  grids[1] = orvo::makeGrid();
  grids[0]->attach(ui.qwtPlot_3);
  grids[1]->attach(ui.qwtPlot_2);

  // Must follow the filling of resultPages, because addModel calls updateTabs, which reads those
  // pages.
  addModel();
}

// The new item replaces any item already in the cell. An invalid QColor, as setTypeCell passes,
// leaves the default background.
void multiMoskByStepWiseModel::setCell(int row, int column, const QString &text,
                                       const QColor &colour) {
  auto *item = new QTableWidgetItem(text);
  if (colour.isValid()) item->setBackground(QBrush(colour, Qt::SolidPattern));
  ui.tableWidget->setItem(row, column, item);
}

void multiMoskByStepWiseModel::setTypeCell(int row, const QString &type) {
  setCell(row, 0, type, QColor());
  // lastModelId is pre-incremented, so ids start at 1 and a result of 0 from modelId can only mean
  // the cell has no item. Every retype and every project load gives the row a fresh id, which
  // detaches editors that were opened for the row's earlier model.
  ui.tableWidget->item(row, 0)->setData(Qt::UserRole, ++lastModelId);
}

int multiMoskByStepWiseModel::modelId(int row) const {
  const QTableWidgetItem *item = ui.tableWidget->item(row, 0);
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

void multiMoskByStepWiseModel::addModel() {
  QTableWidget *t = ui.tableWidget;
  // The table is capped at kMaxModels rows: with five rows already present, the add is refused.
  if (t->rowCount() >= orvo::multimodel::kMaxModels) {
    information(QStringLiteral(
        "For the sake of software efficiency, only up to five models can be added at this time!"));
    return;
  }
  // A new row is a land-use model with "NULL" CA and growth-probability cells and a "Default"
  // colour cell, all painted red. runModel refuses to start while any row still contains "NULL".
  const int row = t->rowCount();
  t->insertRow(row);
  setTypeCell(row, kLandUseType());
  setCell(row, 1, QStringLiteral("NULL"), kUnset);
  setCell(row, 2, QStringLiteral("NULL"), kUnset);
  setCell(row, 3, QStringLiteral("Default"), kUnset);
  updateTabs();
}

void multiMoskByStepWiseModel::deleteModel() {
  QTableWidget *t = ui.tableWidget;
  // Refuses only when exactly one row remains; with several rows, the rows that are selected are
  // removed.
  if (t->rowCount() == 1) {
    information(QStringLiteral("There is only one model left!"));
    return;
  }
  // A row counts as selected only when its type cell (column 0) is selected.
  QVector<int> rows;
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0) && t->item(r, 0)->isSelected()) rows.push_back(r);
  if (rows.isEmpty()) return;
  // Rows are removed from last to first so earlier indices stay valid. For example, with rows
  // {1,3} selected, row 3 is removed first and then row 1.
  for (int i = rows.size() - 1; i >= 0; --i) t->removeRow(rows[i]);
  updateTabs();
}

void multiMoskByStepWiseModel::updateTabs() {
  // The number of wanted tabs is clamped between 1 and the number of pages (5). For example, 3
  // rows give 3 tabs in each widget, and 0 rows still give 1.
  const int wanted = qBound(1, ui.tableWidget->rowCount(), int(resultPages.size()));
  const struct {
    QTabWidget *tabs;
    const QVector<QWidget *> &pages;
    const char *label;
  } pairs[2] = {{ui.tabWidget_2, resultPages, "Result %1"},
                {ui.tabWidget_3, accuracyPages, "Accuracy %1"}};
  // Tabs are trimmed from the end and then the next pages are appended in order, so tab n always
  // holds page n. For example, going from 1 tab to 3 adds pages[1] as "Result 2" and pages[2] as
  // "Result 3".
  for (const auto &p : pairs) {
    while (p.tabs->count() > wanted) p.tabs->removeTab(p.tabs->count() - 1);
    while (p.tabs->count() < wanted) {
      const int n = p.tabs->count();
      p.tabs->addTab(p.pages[n], QString::fromLatin1(p.label).arg(n + 1));
    }
  }
}

void multiMoskByStepWiseModel::keyReleaseEvent(QKeyEvent *event) {
  // The Delete key removes the selected rows, with the same one-row guard as the button.
  if (event->key() == Qt::Key_Delete) deleteModel();
}

void multiMoskByStepWiseModel::setModelParas(int nRow, int nCol) {
  // currentRow is kept for getCAModelFile, getPgModelFile and getSymbolModelFile, which write to
  // the cell of the row last double-clicked.
  currentRow = nRow;
  QTableWidgetItem *typeItem = ui.tableWidget->item(nRow, 0);
  const bool landUse = typeItem && typeItem->text() == kLandUseType();
  // Double-clicking the type cell toggles the type: MOSK becomes DensityCA, and any other text
  // becomes MOSK. The three file cells are reset because files chosen for one type are not reused
  // for the other, and setTypeCell's new id detaches editors that are open on this row.
  if (nCol == 0) {
    setTypeCell(nRow, landUse ? QStringLiteral("DensityCA") : kLandUseType());
    setCell(nRow, 1, QStringLiteral("NULL"), kUnset);
    setCell(nRow, 2, QStringLiteral("NULL"), kUnset);
    setCell(nRow, 3, QStringLiteral("Default"), kUnset);
    updateTabs();
    return;
  }
  // The file an editor saves goes to the cell it was opened for, followed
  // through row deletions, while that cell holds the model the editor was
  // opened for; every other file of the table is refused.
  const EditorTarget target = editorTarget(nRow, nCol);
  // editorInputs runs inside the lambda rather than once here, so each call sees the table as it
  // stands at that moment.
  const orvo::WindowInputs inputs(this, [this, target] { return editorInputs(target); });
  // target is captured by value, so the editor's later signal is checked against the snapshot
  // taken when it opened.
  const auto store = [this, target](const QString &path) { attachEditorFile(target, path); };
  // Column 1 opens the CA editor for land-use rows and the density editor otherwise, column 2
  // opens the growth-probability editor for both types, and column 3 opens the colour scheme that
  // matches the type. The editors have no parent. Because this window is the connection's context,
  // their signals stop arriving once the window is destroyed.
  if (nCol == 1 && landUse) {
    auto *editor = new setCAModelParas(nullptr);
    editor->setLandUseEditable(true);
    editor->setWindowInputs(inputs);
    editor->show();
    connect(editor, &setCAModelParas::sig_finished, this, store);
  } else if (nCol == 1) {
    auto *editor = new setDensityModelParas(nullptr);
    editor->setWindowInputs(inputs);
    editor->show();
    connect(editor, &setDensityModelParas::sig_finished, this, store);
  } else if (nCol == 2) {
    auto *editor = new setPgModelParas(nullptr);
    editor->setLandUseEditable(true);
    editor->setWindowInputs(inputs);
    editor->show();
    connect(editor, &setPgModelParas::sig_finished, this, store);
  } else if (nCol == 3 && landUse) {
    auto *editor = new landuseColorScheme(nullptr);
    editor->setSaveMode(true);
    editor->setWindowInputs(inputs);
    editor->show();
    connect(editor, &landuseColorScheme::sig_finished, this, store);
  } else if (nCol == 3) {
    auto *editor = new densityColorScheme(nullptr);
    editor->setSaveMode(true);
    editor->setWindowInputs(inputs);
    editor->show();
    connect(editor, &densityColorScheme::sig_finished, this, store);
  }
}

QPersistentModelIndex multiMoskByStepWiseModel::currentCell(int column) const {
  // The model gives an invalid index when currentRow is past the last row.
  return QPersistentModelIndex(ui.tableWidget->model()->index(currentRow, column));
}

multiMoskByStepWiseModel::EditorTarget multiMoskByStepWiseModel::editorTarget(int row,
                                                                            int column) const {
  EditorTarget t;
  // The persistent index follows its row when earlier rows are removed and becomes invalid when
  // its own row is removed. For example, an editor opened on row 3 targets row 2 after row 1 is
  // deleted.
  t.cell = QPersistentModelIndex(ui.tableWidget->model()->index(row, column));
  t.openedRow = row;
  // This snapshot of the model id is compared again by detachedBecause.
  t.model = modelId(row);
  t.projectLoads = projectLoads;
  return t;
}

QString multiMoskByStepWiseModel::detachedBecause(const EditorTarget &target) const {
  // A loaded project replaces the whole table, whatever rows it kept.
  if (target.projectLoads != projectLoads)
    return QStringLiteral("a project was loaded after its editor was opened");
  // An invalid cell means its row was removed. The message names the row as numbered when the
  // editor opened, counting from 1.
  if (!target.cell.isValid())
    return QStringLiteral("model %1, which its editor was opened for, was deleted")
        .arg(target.openedRow + 1);
  // The cell still exists but its row received a new id through setTypeCell, so it now holds
  // another model.
  if (modelId(target.cell.row()) != target.model)
    return QStringLiteral("the type of model %1 was switched after its editor was opened")
        .arg(target.cell.row() + 1);
  return {};
}

QStringList multiMoskByStepWiseModel::editorInputs(const EditorTarget &target) const {
  // A detached editor also receives its own cell's text, because its saved file will not replace
  // that cell. For example, with two rows and an attached target (0,1), five texts are given:
  // (0,2), (0,3), (1,1), (1,2), (1,3).
  const bool attached = detachedBecause(target).isEmpty();
  QStringList files;
  for (int r = 0; r < ui.tableWidget->rowCount(); ++r)
    for (int c = 1; c < ui.tableWidget->columnCount(); ++c)
      if (!attached || r != target.cell.row() || c != target.cell.column())
        files << orvo::cellText(ui.tableWidget, r, c, QString());
  return files;
}

void multiMoskByStepWiseModel::attachEditorFile(const EditorTarget &target, const QString &path) {
  const QString why = detachedBecause(target);
  // An attached target stores the path. Otherwise nothing is written and a warning gives the path
  // and the reason.
  if (why.isEmpty()) return storeReturnedFile(target.cell, path);
  orvo::prompt().warning(
      this, QStringLiteral("warning"),
      QStringLiteral("The file %1 was saved but not set in the model table: %2!").arg(path, why));
}

void multiMoskByStepWiseModel::storeReturnedFile(const QPersistentModelIndex &cell,
                                                 const QString &path) {
  // A cell whose row was deleted is ignored, and the path is dropped.
  if (!cell.isValid()) return;
  setCell(cell.row(), cell.column(), path, kSet);
}

void multiMoskByStepWiseModel::getCAModelFile(QString qstrFileName) {
  // Unlike attachEditorFile, this slot goes by currentRow, so it writes to the row last
  // double-clicked whatever row the file came from.
  storeReturnedFile(currentCell(1), qstrFileName);
}

void multiMoskByStepWiseModel::getPgModelFile(QString qstrFileName) {
  storeReturnedFile(currentCell(2), qstrFileName);
}

void multiMoskByStepWiseModel::getSymbolModelFile(QString qstrFileName) {
  storeReturnedFile(currentCell(3), qstrFileName);
}

void multiMoskByStepWiseModel::setOutputPath() {
  // The dialog starts in "./". An empty result, as on cancel, keeps the earlier outputDir and
  // line-edit text.
  const QString dir = orvo::prompt().getExistingDirectory(
      this, QStringLiteral("Select a directory to store the output file"), QStringLiteral("./"));
  if (dir.isEmpty()) {
    information(QStringLiteral("The directory does not contain any files!"));
    return;
  }
  ui.lineEdit_4->setText(dir);
  outputDir = dir;
}

void multiMoskByStepWiseModel::outputLog(QString qstrLog, bool bState) {
  ui.textBrowser->append(orvo::outputLogLine(qstrLog, bState));
}

void multiMoskByStepWiseModel::showItem(QVariant itemInfo, bool on) {
  // Shows or hides one curve on qwtPlot_2, the FoM plot. showItem_plot3 does the same for
  // qwtPlot_3, the MAPE plot.
  orvo::showPlotItem(ui.qwtPlot_2, itemInfo, on);
}

void multiMoskByStepWiseModel::showItem_plot3(QVariant itemInfo, bool on) {
  orvo::showPlotItem(ui.qwtPlot_3, itemInfo, on);
}

void multiMoskByStepWiseModel::getAccuracys(QVector<double> vFoMs, QVector<double> vPAs,
                                            QVector<double> vUAs) {
  // Does nothing unless currentModel indexes every series it writes.
  if (currentModel < 0 || currentModel >= modelFoMs.size() || currentModel >= modelPAs.size() ||
      currentModel >= modelUAs.size())
    return;
  // The loop length follows vFoMs. vPAs and vUAs are read with value(), so a shorter list is
  // padded with 0.0.
  for (int i = 0; i < vFoMs.size(); ++i) {
    modelFoMs[currentModel].push_back(vFoMs[i]);
    modelPAs[currentModel].push_back(vPAs.value(i));
    modelUAs[currentModel].push_back(vUAs.value(i));
  }
}

void multiMoskByStepWiseModel::getAccuracys(QVector<double> vMAPEs, QVector<double> vRMSEs) {
  // Does nothing unless currentModel indexes both series. vRMSEs is padded with 0.0 when it is
  // shorter than vMAPEs.
  if (currentModel < 0 || currentModel >= modelMAPEs.size() || currentModel >= modelRMSEs.size())
    return;
  for (int i = 0; i < vMAPEs.size(); ++i) {
    modelMAPEs[currentModel].push_back(vMAPEs[i]);
    modelRMSEs[currentModel].push_back(vRMSEs.value(i));
  }
}

void multiMoskByStepWiseModel::dragEnterEvent(QDragEnterEvent *event) {
  orvo::acceptFileDrag(event);
}

void multiMoskByStepWiseModel::dropEvent(QDropEvent *event) {
  const QString path = orvo::droppedProjectFile(this, event);
  // Imports only when the drop yields a non-empty project path.
  if (!path.isEmpty()) importParameterFile(path);
}

// ---------------------------------------------------------- project file

void multiMoskByStepWiseModel::exportParameterFile() {
  // Reads the spin boxes and the four table columns, and a missing item is written as an empty
  // text.
  orvo::multimodel::ProjectSettings s;
  s.rounds = ui.spinBox_3->value();
  s.iterations = ui.spinBox_2->value();
  for (int r = 0; r < ui.tableWidget->rowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < 4; ++c) {
      const QTableWidgetItem *item = ui.tableWidget->item(r, c);
      row << (item ? item->text() : QString());
    }
    s.rows.push_back(row);
  }
  CXml2Document doc;
  // The document is built before the user picks a path. A build failure is reported only once a
  // path has been chosen, and a cancelled dialog returns silently.
  const bool built = orvo::multimodel::buildProjectFile(doc, s);
  const QString path = orvo::pickProjectSaveFile(this);
  QStringList named;  // the files the table names
  for (const QStringList &row : s.rows) named += row;
  // refuseInputAsOutput gets every cell text, including type names and placeholders, so the chosen
  // path can never be a file the table names.
  if (path.isEmpty() || orvo::refuseInputAsOutput(this, path, named)) return;
  // A save result of 0 counts as success; any other result, or a failed build, gives the error
  // box.
  if (built && doc.save(path.toLocal8Bit().constData()) == 0) {
    information(QStringLiteral("Project saved successfully!"));
    return;
  }
  orvo::prompt().critical(this, QStringLiteral("error"),
                          QStringLiteral("The project file could not be written!"), QMessageBox::Ok);
}

void multiMoskByStepWiseModel::importParameterFile(const QString &path) {
  const auto refuse = [this](const char *text) {
    orvo::prompt().critical(this, QStringLiteral("error"), QString::fromLatin1(text),
                            QMessageBox::Ok);
  };
  const std::unique_ptr<CXml2Document> doc = orvo::openProjectFile(this, path);
  // A null document ends the import and leaves the window unchanged.
  if (!doc) return;
  orvo::multimodel::ProjectSettings s;
  // readProjectFile writes s only on Ok, so both refusals leave the spin boxes and the table as
  // they were.
  switch (orvo::multimodel::readProjectFile(*doc, &s)) {
    case orvo::multimodel::ProjectReadStatus::Ok:
      break;
    case orvo::multimodel::ProjectReadStatus::TooManyModels:
      return refuse("The project file is Invalid!");
    case orvo::multimodel::ProjectReadStatus::Unreadable:
      return refuse("Error reading project file!");
  }

  // The spin boxes clamp the counts to their ranges.
  ui.spinBox_3->setValue(s.rounds);
  ui.spinBox_2->setValue(s.iterations);
  // Every row is filled below. row[0] to row[3] are read directly, which relies on readProjectFile
  // refusing models with fewer than four values.
  ui.tableWidget->setRowCount(s.rows.size());
  // Incremented before the rows are set, so every editor opened earlier is detached with the
  // project-load reason, even though setTypeCell also gives each row a new id.
  ++projectLoads;
  for (int r = 0; r < s.rows.size(); ++r) {
    const QStringList &row = s.rows[r];
    setTypeCell(r, row[0]);
    // A cell is painted red only when it holds its placeholder text, and green otherwise.
    setCell(r, 1, row[1], row[1] == QLatin1String("NULL") ? kUnset : kSet);
    setCell(r, 2, row[2], row[2] == QLatin1String("NULL") ? kUnset : kSet);
    setCell(r, 3, row[3], row[3] == QLatin1String("Default") ? kUnset : kSet);
  }
  // Every pair but the first goes, then the pairs of models 2 to n come back.
  for (QTabWidget *tabs : {ui.tabWidget_2, ui.tabWidget_3})
    while (tabs->count() > 1) tabs->removeTab(tabs->count() - 1);
  updateTabs();
}
