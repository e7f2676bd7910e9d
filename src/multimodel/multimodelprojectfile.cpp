/*
 * Writes and reads the XML project file of a multi-model run. Its root holds a Paras element with
 * the two round counts and a CA_Paras list with one CA element per table row, whose four children
 * hold that row's cell texts. buildProjectFile fills a document from ProjectSettings, and
 * readProjectFile turns one back into ProjectSettings.
 */
#include "multimodel/multimodelprojectfile.h"

#include "common/xml2document.h"
#include "landuse_ca/caparameterfile.h"

namespace orvo::multimodel {

namespace {
const char *const kRoot = "Multi_Step_CA_Model_Parameters";

// The UTF-8 text of the element at path as a base-10 integer; 0 when it is
// missing or not an integer.
int readCount(CXml2Document &doc, const char *path) {
  return orvo::xmlText(doc.getNode(path, 0).node).toInt(nullptr, 10);
}
}  // namespace

bool buildProjectFile(CXml2Document &doc, const ProjectSettings &settings) {
  CXml2Node root = doc.createNode(kRoot);
  CXml2Node paras = root.createNode("Paras");
  // setContent returns 0 on success, and the ok chain skips each node after a failure.
  bool ok = paras.isValid() && paras.createNode("Iteration_Rounds").setContent(settings.rounds) == 0 &&
            paras.createNode("Step_Iteration_Rounds").setContent(settings.iterations) == 0;
  CXml2Node list = root.createNode("CA_Paras");
  ok = ok && list.isValid();
  static const char *const kValues[4] = {"Type", "CA_Paras", "Pg_Paras", "Symbol"};
  for (const QStringList &row : settings.rows) {
    // After the first failure no more rows are added, and false is returned.
    if (!ok) break;
    CXml2Node model = list.createNode("CA");
    for (int c = 0; c < 4 && ok; ++c)
      ok = model.createNode(kValues[c]).setContent(row.value(c).toLocal8Bit().constData()) == 0;
  }
  return ok;
}

ProjectReadStatus readProjectFile(CXml2Document &doc, ProjectSettings *out) {
  // The document root must carry the expected name; anything else is unreadable.
  if (!doc.isValid() || xmlStrcmp(doc.node->name, BAD_CAST kRoot) != 0)
    return ProjectReadStatus::Unreadable;
  const xmlNode *list = doc.getNode("Multi_Step_CA_Model_Parameters/CA_Paras", 0).node;
  if (!list) return ProjectReadStatus::Unreadable;
  const QVector<_xmlNode *> models = orvo::landuse::countedChildren(list, "CA");
  // The model count is checked before any row is read.
  if (models.size() > kMaxModels) return ProjectReadStatus::TooManyModels;

  ProjectSettings s;
  for (const xmlNode *model : models) {
    const QVector<_xmlNode *> values = orvo::landuse::elementChildren(model);
    // Children are taken by position, not by name: the first four element children become the
    // row's Type, CA, Pg and symbol cells.
    if (values.size() < 4) return ProjectReadStatus::Unreadable;
    QStringList row;
    for (int c = 0; c < 4; ++c) row << orvo::xmlText(values[c]);
    s.rows.push_back(row);
  }
  // A missing or non-numeric count reads as 0.
  s.rounds = readCount(doc, "Multi_Step_CA_Model_Parameters/Paras/Iteration_Rounds");
  s.iterations = readCount(doc, "Multi_Step_CA_Model_Parameters/Paras/Step_Iteration_Rounds");
  *out = s;
  return ProjectReadStatus::Ok;
}

}  // namespace orvo::multimodel
