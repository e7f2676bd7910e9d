// The land-use CA parameter file of the single-run window: export of the
// current settings and import of a dropped file.
#include <algorithm>

#include "common/logformat.h"
#include "common/projectfiledrop.h"
#include "common/prompt.h"
#include "common/xml2document.h"
#include "landuse_ca/caparameterfile.h"
#include "landuse_ca/changesimulationmodel.h"
#include "landuse_ca/windowhelpers.h"

namespace {


// The element text of a node as the window shows it.
QString textOf(const xmlNode *node) { return orvo::xmlText(node); }

}  // namespace

void changeSimulationModel::exportParameterFile() {
  const RunLists lists = collectRunLists();
  orvo::landuse::LandUseCaParameters p;
  p.landUse = qstrLandUsePath;
  p.reference = qstrReferencePath;
  p.constraint = qstrConstraintPath;
  p.pg = qstrPgPath;
  p.neighborSize = ui.spinBox->value();
  p.patchGenerate = ui.doubleSpinBox->value();
  p.stepSize = ui.spinBox_2->value();
  p.iterations = ui.spinBox_3->value();
  p.codes = vSchemeCodes;
  p.demand = lists.demand;
  p.neighborWeights = lists.neighborWeights;
  p.dkWeights = lists.dkWeights;
  p.limits = lists.restraints;

  CXml2Document doc;
  if (!orvo::landuse::buildLandUseCaParameters(doc, p)) return;
  const QString path = orvo::prompt().getSaveFileName(this, tr("Select Project Save Path"),
                                                      QString(), tr("xml(*.xml)"));
  // A cancelled dialog gives an empty path, which cannot be written.
  if (doc.save(path.toLocal8Bit().constData()) != 0) return;
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("Project saved successfully!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

void changeSimulationModel::importParameterFile(const QString &path) {
  const std::unique_ptr<CXml2Document> file = orvo::openProjectFile(this, path);
  if (!file) return;
  CXml2Document &doc = *file;
  const auto node = [&doc](const char *p) { return doc.getNode(p, 0).node; };
  const auto fail = [this](const QString &message) { logCheckLine(message, false); };

  // Everything taken by name or position must be there before anything is
  // applied; a file of another kind changes nothing.
  xmlNode *original = node("CA_Model_Parameters/Land-use_Data/Original");
  xmlNode *reference = node("CA_Model_Parameters/Land-use_Data/Reference");
  xmlNode *constraint = node("CA_Model_Parameters/Land-use_Data/Contarin");
  xmlNode *pg = node("CA_Model_Parameters/Probability_Data/Pg");
  QVector<xmlNode *> runValues;
  for (xmlNode *n = pg ? pg->next : nullptr; n && runValues.size() < 4; n = n->next)
    if (n->type == XML_ELEMENT_NODE) runValues.push_back(n);
  const char *missing = !original              ? "Land-use_Data/Original"
                        : !reference           ? "Land-use_Data/Reference"
                        : !constraint          ? "Land-use_Data/Contarin"
                        : !pg                  ? "Probability_Data/Pg"
                        : runValues.size() < 4 ? "the four values after Probability_Data/Pg"
                                               : nullptr;
  if (missing) {
    fail(QStringLiteral("The CA parameter file lacks %1!").arg(QLatin1String(missing)));
    return;
  }

  qstrLandUsePath = textOf(original);
  qstrReferencePath = textOf(reference);
  qstrConstraintPath = textOf(constraint);
  ui.lineEdit_2->setText(qstrLandUsePath);
  ui.lineEdit_5->setText(qstrReferencePath);
  ui.lineEdit_3->setText(qstrConstraintPath);
  updateTables();

  qstrPgPath = textOf(pg);
  ui.lineEdit->setText(qstrPgPath);
  ui.spinBox->setValue(textOf(runValues[0]).toInt(nullptr, 10));
  ui.doubleSpinBox->setValue(textOf(runValues[1]).toDouble());
  ui.spinBox_2->setValue(textOf(runValues[2]).toInt(nullptr, 10));
  ui.spinBox_3->setValue(textOf(runValues[3]).toInt(nullptr, 10));

  // Each list holds one entry per class; its values are taken child by child.
  const int classes = vSchemeCodes.size();
  QVector<QString> values;
  const auto readList = [&](const char *listPath, const char *item) {
    int count = 0;
    doc.getNodeCount(QStringLiteral("%1/%2").arg(listPath, item).toLatin1().constData(), &count);
    if (count != classes) {
      fail(QLatin1String(orvo::landuse::kCodeCountMismatch));
      return false;
    }
    const QVector<xmlNode *> children = orvo::landuse::elementChildren(node(listPath));
    if (children.size() < count) {
      fail(QStringLiteral("The CA parameter file holds fewer %1 entries than it counts!")
               .arg(QLatin1String(item)));
      return false;
    }
    values.clear();
    for (int i = 0; i < count; ++i) values.push_back(textOf(children[i]));
    return true;
  };

  if (!readList("CA_Model_Parameters/Restriction_Data/Land-use_Code", "Type")) return;
  for (const QString &code : values) {
    if (!vSchemeCodes.contains(code.toInt(nullptr, 10))) {
      fail(QLatin1String(orvo::landuse::kCodeContentMismatch));
      return;
    }
  }
  if (!readList("CA_Model_Parameters/Restriction_Data/Land-use_Demand", "Demand")) return;
  QVector<int> demand;
  for (const QString &v : values) demand.push_back(v.toInt(nullptr, 10));
  if (!readList("CA_Model_Parameters/Restriction_Data/Neighborhood_Weights", "Weight")) return;
  QVector<double> neighborWeights;
  for (const QString &v : values) neighborWeights.push_back(v.toDouble());
  if (!readList("CA_Model_Parameters/Restriction_Data/Dk_Weights", "Weight")) return;
  QVector<double> dkWeights;
  for (const QString &v : values) dkWeights.push_back(v.toDouble());

  // Forbidden transitions; a pair outside the cost matrix is skipped.
  QVector<QPoint> limits;
  for (xmlNode *limit : orvo::landuse::elementChildren(node("CA_Model_Parameters/Cost_Data"))) {
    const QVector<xmlNode *> pair = orvo::landuse::elementChildren(limit);
    if (pair.size() < 2) continue;
    const QPoint cell(textOf(pair[0]).toInt(nullptr, 10), textOf(pair[1]).toInt(nullptr, 10));
    if (cell.x() >= 0 && cell.x() < ui.tableWidget_3->rowCount() && cell.y() >= 0 &&
        cell.y() < ui.tableWidget_3->columnCount())
      limits.push_back(cell);
  }

  for (int i = 0; i < classes; ++i) {
    ui.tableWidget_2->setItem(0, i, new QTableWidgetItem(QStringLiteral("%1").arg(demand[i])));
    ui.tableWidget_4->setItem(0, i,
                              new QTableWidgetItem(QStringLiteral("%1").arg(neighborWeights[i])));
    ui.tableWidget_5->setItem(0, i, new QTableWidgetItem(QStringLiteral("%1").arg(dkWeights[i])));
  }
  for (const QPoint &cell : limits) {
    auto *item = new QTableWidgetItem(QStringLiteral("False"));
    item->setBackground(QBrush(Qt::red));
    ui.tableWidget_3->setItem(cell.x(), cell.y(), item);
  }
}
