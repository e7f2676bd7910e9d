#include "landuse_ca/caparameterfile.h"

#include "common/xml2document.h"

namespace orvo::landuse {

namespace {

bool setPath(CXml2Node node, const QString &path) {
  if (!node.isValid()) return false;
  return path.isEmpty() || node.setContent(path.toLocal8Bit().constData()) == 0;
}

template <typename T>
bool appendList(CXml2Node parent, const char *name, const QVector<T> &values) {
  bool ok = parent.isValid();
  for (const T &v : values) ok = ok && parent.createNode(name).setContent(v) == 0;
  return ok;
}

}  // namespace

bool buildLandUseCaParameters(CXml2Document &doc, const LandUseCaParameters &p) {
  CXml2Node root = doc.createNode("CA_Model_Parameters");
  CXml2Node rasters = root.createNode("Land-use_Data");
  bool ok = setPath(rasters.createNode("Original"), p.landUse) &&
            setPath(rasters.createNode("Reference"), p.reference) &&
            setPath(rasters.createNode("Contarin"), p.constraint);

  CXml2Node probability = root.createNode("Probability_Data");
  ok = ok && setPath(probability.createNode("Pg"), p.pg) &&
       probability.createNode("Neirhborhood_Size").setContent(p.neighborSize) == 0 &&
       probability.createNode("Patch_Generate").setContent(p.patchGenerate) == 0 &&
       probability.createNode("Step_Size").setContent(p.stepSize) == 0 &&
       probability.createNode("Iteration_Rounds").setContent(p.iterations) == 0;

  CXml2Node lists = root.createNode("Restriction_Data");
  ok = ok && appendList(lists.createNode("Land-use_Code"), "Type", p.codes) &&
       appendList(lists.createNode("Land-use_Demand"), "Demand", p.demand) &&
       appendList(lists.createNode("Neighborhood_Weights"), "Weight", p.neighborWeights) &&
       appendList(lists.createNode("Dk_Weights"), "Weight", p.dkWeights);

  CXml2Node cost = root.createNode("Cost_Data");
  ok = ok && cost.isValid();
  for (const QPoint &limit : p.limits) {
    CXml2Node entry = cost.createNode("Limit");
    ok = ok && entry.createNode("Original").setContent(limit.x()) == 0 &&
         entry.createNode("Limit").setContent(limit.y()) == 0;
  }
  return ok;
}

QVector<_xmlNode *> elementChildren(const _xmlNode *node) {
  QVector<_xmlNode *> out;
  if (!node) return out;
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.push_back(c);
  return out;
}

}  // namespace orvo::landuse
