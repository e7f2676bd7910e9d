#include "landuse_ca/changesimulationmodel.h"

#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "common/logformat.h"
#include "common/prompt.h"
#include "landuse_ca/landusecolorscheme.h"
#include "landuse_ca/simulationinputcheck.h"
#include "landuse_ca/windowhelpers.h"

using orvo::landuse::cellText;
using orvo::landuse::connectChecked;

changeSimulationModel::changeSimulationModel(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  initCanvasAndPlots();
  setAttribute(Qt::WA_QuitOnClose, false);

  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  for (QTableWidget *t : {ui.tableWidget_2, ui.tableWidget_3, ui.tableWidget_5, ui.tableWidget_4})
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  using W = changeSimulationModel;
  connectChecked(ui.pushButton_2, &QPushButton::clicked, this, &W::openLandUseData);
  connectChecked(ui.pushButton_8, &QPushButton::clicked, this, &W::openReferenceData);
  connectChecked(ui.pushButton, &QPushButton::clicked, this, &W::openPgData);
  connectChecked(ui.pushButton_3, &QPushButton::clicked, this, &W::openConstraintData);
  connectChecked(ui.pushButton_4, &QPushButton::clicked, this, &W::openDemandFile);
  connectChecked(ui.pushButton_7, &QPushButton::clicked, this, &W::openCostFile);
  connectChecked(ui.pushButton_6, &QPushButton::clicked, this, &W::setOutputPath);
  connectChecked(ui.pushButton_5, &QPushButton::clicked, this, &W::setSymbolScheme);
  connectChecked(ui.pushButton_9, &QPushButton::clicked, this, &W::runModel);
  connectChecked(ui.pushButton_10, &QPushButton::clicked, this, &W::exportParameterFile);
  connectChecked(ui.tableWidget_3, &QTableWidget::cellDoubleClicked, this, &W::setRestraint);
  connectChecked(ui.checkBox_3, &QCheckBox::stateChanged, this, &W::updateMainWindow);
  connectChecked(ui.tableWidget_2, &QTableWidget::cellDoubleClicked, this, &W::setLandDemand);
  connectChecked(ui.tableWidget_4, &QTableWidget::cellDoubleClicked, this, &W::setNeighborWeights);
  connectChecked(ui.tableWidget_5, &QTableWidget::cellDoubleClicked, this, &W::setDkWeights);

  setAcceptDrops(true);
}

changeSimulationModel::~changeSimulationModel() {
  // The canvas outlives the members; it must not keep drawing a freed layer.
  if (mapCanvas) replaceResultLayer(nullptr);
}

// ---------------------------------------------------------------- pickers

bool changeSimulationModel::pickFile(const char *title, const char *filter, QString *path) {
  const QString chosen = orvo::prompt().getOpenFileName(this, tr(title), QString(), tr(filter));
  if (chosen.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"), QStringLiteral("The Layer is Invalid!"),
                            QMessageBox::Ok);
    return false;
  }
  *path = chosen;
  return true;
}

void changeSimulationModel::openLandUseData() {
  if (!pickFile("Open raster file", "land-use image(*.tif *.tiff)", &qstrLandUsePath)) return;
  ui.lineEdit_2->setText(qstrLandUsePath);
  updateTables();
}

void changeSimulationModel::openReferenceData() {
  if (!pickFile("Open raster file", "land-use image(*.tif *.tiff)", &qstrReferencePath)) return;
  ui.lineEdit_5->setText(qstrReferencePath);
}

void changeSimulationModel::openPgData() {
  if (!pickFile("Open raster file", "Pg image(*.tif *.tiff)", &qstrPgPath)) return;
  ui.lineEdit->setText(qstrPgPath);
}

void changeSimulationModel::openConstraintData() {
  if (!pickFile("Open raster file", "land-use image(*.tif *.tiff)", &qstrConstraintPath)) return;
  ui.lineEdit_3->setText(qstrConstraintPath);
}

void changeSimulationModel::openDemandFile() {
  if (!pickFile("Open CSV file", "land-use demand file(*.csv)", &qstrDemandPath)) return;
  updateTables();
}

void changeSimulationModel::openCostFile() {
  if (!pickFile("Open CSV file", "land-use cost file(*.csv)", &qstrCostPath)) return;
  updateTables();
}

void changeSimulationModel::setOutputPath() {
  const QString dir = orvo::prompt().getExistingDirectory(
      this, tr("Select a directory to store the output file"), QStringLiteral("./"));
  if (dir.isEmpty()) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("The directory does not contain any files!"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return;
  }
  qstrOutputPath = dir;
  ui.lineEdit_4->setText(dir);
}

void changeSimulationModel::setSymbolScheme() {
  if (qstrLandUsePath.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The Land-Use Data is Invalid!"), QMessageBox::Ok);
    return;
  }
  auto *dialog = new landuseColorScheme(nullptr);
  dialog->setLandUseData(qstrLandUsePath);
  connectChecked(dialog, &landuseColorScheme::sig_scheme, this, &changeSimulationModel::getScheme);
  if (dialog->bLoaded)
    dialog->show();
  else
    dialog->deleteLater();  // never shown, so it would never close and go
}

void changeSimulationModel::getScheme(QVector<int> vCodes, QVector<QString> vNames,
                                      QVector<QColor> vColors) {
  vSchemeCodes = vCodes;
  vSchemeNames = vNames;
  vSchemeColors = vColors;
}

void changeSimulationModel::updateMainWindow() {
  ui.pushButton_5->setEnabled(!ui.checkBox_3->isChecked());
}

// ------------------------------------------------------------ cell edits

QString changeSimulationModel::classHeader(QTableWidget *table, int nCol) const {
  if (const QTableWidgetItem *header = table->horizontalHeaderItem(nCol)) return header->text();
  return nCol >= 0 && nCol < vLandUseCodes.size()
             ? QStringLiteral("Type %1").arg(vLandUseCodes[nCol])
             : QString();
}

void changeSimulationModel::setLandDemand(int nRow, int nCol) {
  bool ok = false;
  const int demand =
      orvo::prompt().getInt(this, tr("Input Land Demand"),
                            tr("Please enter the land demand (pixels) of the land (%1) :")
                                .arg(classHeader(ui.tableWidget_2, nCol)),
                            10000, 0, 999999999, 100, &ok);
  if (!ok) return;
  ui.tableWidget_2->setItem(nRow, nCol, new QTableWidgetItem(QStringLiteral("%1").arg(demand)));
}

void changeSimulationModel::setRestraint(int nRow, int nCol) {
  if (nRow == nCol) return;
  // "True" turns into "False"; anything else, an empty cell included, into "True".
  const bool forbid = cellText(ui.tableWidget_3, nRow, nCol, QString()) == QLatin1String("True");
  auto *item = new QTableWidgetItem(forbid ? QStringLiteral("False") : QStringLiteral("True"));
  item->setBackground(QBrush(forbid ? Qt::red : Qt::green));
  ui.tableWidget_3->setItem(nRow, nCol, item);
}

void changeSimulationModel::editWeight(QTableWidget *table, int nCol, const char *label,
                                       const QString &className) {
  bool ok = false;
  const double value = orvo::prompt().getDouble(this, tr("Input Weight"), tr(label).arg(className),
                                                0, 0, 1000, 1, &ok);
  if (!ok) return;
  table->setItem(0, nCol, new QTableWidgetItem(QStringLiteral("%1").arg(value / 1000)));
}

void changeSimulationModel::setNeighborWeights(int nRow, int nCol) {
  if (nRow != 0) return;
  editWeight(ui.tableWidget_4, nCol,
             "Please enter the neighborhood weight for the land (%1) : n/1000",
             classHeader(ui.tableWidget_4, nCol));
}

void changeSimulationModel::setDkWeights(int nRow, int nCol) {
  if (nRow != 0) return;
  // Both weight tables carry the same class headers.
  editWeight(ui.tableWidget_5, nCol, "Please enter the Dk weight for the land (%1) : n/1000",
             classHeader(ui.tableWidget_4, nCol));
}

// ------------------------------------------------------------------- log

void changeSimulationModel::outputLog(QString qstrLog, bool bState) {
  ui.textBrowser->append(orvo::outputLogLine(qstrLog, bState));
}

void changeSimulationModel::logCheckLine(const QString &message, bool warning) {
  ui.textBrowser->append(warning ? orvo::checkWarningLine(message) : orvo::checkErrorLine(message));
}

bool changeSimulationModel::checkInputs() {
  orvo::landuse::SimulationInputs in;
  in.landUse = ui.lineEdit_2->text();
  in.reference = ui.lineEdit_5->text();
  in.pg = ui.lineEdit->text();
  in.constraint = ui.lineEdit_3->text();
  in.iterations = ui.spinBox_3->value();
  in.neighborSize = ui.spinBox->value();
  in.patchGenerate = ui.doubleSpinBox->value();
  in.stepSize = ui.spinBox_2->value();
  const orvo::landuse::CheckReport report = orvo::landuse::checkSimulationInputs(in);
  for (const auto &finding : report.findings) logCheckLine(finding.message, finding.warning);
  return report.ok;
}

// ---------------------------------------------------------- drag and drop

void changeSimulationModel::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) event->acceptProposedAction();
}

void changeSimulationModel::dropEvent(QDropEvent *event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  if (urls.size() > 1) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("Only drag one project file is supported!"),
                            QMessageBox::Ok);
    return;
  }
  importParameterFile(urls.first().toLocalFile());
}

// ------------------------------------------------------------------- run

changeSimulationModel::RunLists changeSimulationModel::collectRunLists() const {
  // The run's classes are the scheme codes; the tables' columns stand for the
  // ascending start-raster codes. Each run class takes the column of its code,
  // or the table default when there is none or it holds no item.
  QVector<int> runCodes = vSchemeCodes;
  std::sort(runCodes.begin(), runCodes.end());
  RunLists lists;
  for (const int code : runCodes) {
    const int column = vLandUseCodes.indexOf(code);
    const QString demand = cellText(ui.tableWidget_2, 0, column, QStringLiteral("/"));
    lists.demand.push_back(demand == QLatin1String("/") ? 0 : demand.toInt(nullptr, 10));
    lists.neighborWeights.push_back(
        cellText(ui.tableWidget_4, 0, column, QStringLiteral("1")).toDouble());
    lists.dkWeights.push_back(
        cellText(ui.tableWidget_5, 0, column, QStringLiteral("1")).toDouble());
  }
  lists.seedWeights = QVector<double>(lists.neighborWeights.size(), 0.1);
  const QTableWidget *cost = ui.tableWidget_3;
  for (int row = 0; row < cost->rowCount(); ++row) {
    for (int col = 0; col < cost->columnCount(); ++col) {
      if (cellText(cost, row, col, QString()) != QLatin1String("False")) continue;
      const int from = row < vLandUseCodes.size() ? runCodes.indexOf(vLandUseCodes[row]) : -1;
      const int to = col < vLandUseCodes.size() ? runCodes.indexOf(vLandUseCodes[col]) : -1;
      if (from >= 0 && to >= 0) lists.restraints.push_back(QPoint(from, to));
    }
  }
  return lists;
}
