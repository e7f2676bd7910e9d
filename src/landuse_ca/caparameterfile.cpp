/*
 * Writes and reads the CA model parameter XML. buildLandUseCaParameters creates a fixed tree under
 * CA_Model_Parameters with four groups and chains each step into ok. readLandUseCaParameters
 * starts from the given defaults and overwrites each value whose element exists, recording whether
 * it was present and, for lists, how many items were counted. Element names, including the
 * spellings "Contarin" and "Neirhborhood_Size", appear in both the writer and the reader paths, so
 * renaming one means renaming the other.
 */
#include "landuse_ca/caparameterfile.h"

#include "common/xml2document.h"
#include "common/xmltextdecode.h"

namespace orvo::landuse {

namespace {

bool setPath(CXml2Node node, const QString &path) {
  if (!node.isValid()) return false;
  // An invalid node is a failure, while an empty path leaves the element empty and counts as
  // success. A non-empty path is stored in the local 8-bit encoding, and a setContent result of 0
  // is treated as success.
  return path.isEmpty() || node.setContent(path.toLocal8Bit().constData()) == 0;
}

template <typename T>
bool appendList(CXml2Node parent, const char *name, const QVector<T> &values) {
  // Because of short-circuiting, no child is created after the first one that fails. An empty
  // values list gives true as long as the parent is valid.
  bool ok = parent.isValid();
  for (const T &v : values) ok = ok && parent.createNode(name).setContent(v) == 0;
  return ok;
}

}  // namespace

bool buildLandUseCaParameters(CXml2Document &doc, const LandUseCaParameters &p) {
  CXml2Node root = doc.createNode("CA_Model_Parameters");
  CXml2Node rasters = root.createNode("Land-use_Data");
  // After a failure, later createNode calls inside the same chain are skipped, but the group
  // elements created on their own lines are still added to the tree.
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
  // For each limit, x is written as Original and y as Limit. Once ok is false, the entries are
  // still created but their children are not.
  for (const QPoint &limit : p.limits) {
    CXml2Node entry = cost.createNode("Limit");
    ok = ok && entry.createNode("Original").setContent(limit.x()) == 0 &&
         entry.createNode("Limit").setContent(limit.y()) == 0;
  }
  return ok;
}

namespace {

// The list element at path: whether it exists, how many children carry the
// item name, and its first that many element children.
QVector<_xmlNode *> readList(CXml2Document &doc, const char *path, const char *item,
                             ListPresence &presence) {
  const xmlNode *list = doc.getNode(path, 0).node;
  // presence is reset before the lookup, so a missing list reports not present with a count of 0.
  presence = ListPresence();
  if (!list) return {};
  presence.present = true;
  const QVector<_xmlNode *> children = countedChildren(list, item);
  presence.counted = children.size();
  return children;
}

}  // namespace

LandUseCaReading readLandUseCaParameters(CXml2Document &doc, const LandUseCaParameters &defaults) {
  LandUseCaReading r;
  r.values = defaults;
  LandUseCaParameters &v = r.values;
  const auto node = [&doc](const char *path) -> const xmlNode * {
    return doc.getNode(path, 0).node;
  };
  const auto path = [](const xmlNode *n, bool &present) {
    present = n != nullptr;
    return orvo::decodeXmlText(n, orvo::XmlText::Path);
  };

  v.landUse = path(node("CA_Model_Parameters/Land-use_Data/Original"), r.hasLandUse);
  v.reference = path(node("CA_Model_Parameters/Land-use_Data/Reference"), r.hasReference);
  v.constraint = path(node("CA_Model_Parameters/Land-use_Data/Contarin"), r.hasConstraint);
  const xmlNode *pg = node("CA_Model_Parameters/Probability_Data/Pg");
  v.pg = path(pg, r.hasPg);

  // The four run values by position after "Pg", whatever their names.
  for (const xmlNode *n = orvo::nextElementSibling(pg); n && r.runValuesRead < 4;
       n = orvo::nextElementSibling(n)) {
    // Values are matched by position: 0 is the neighborhood size (int), 1 is patch generate
    // (real), 2 is the step size (int) and 3 is the iterations. If fewer siblings follow, the
    // remaining defaults stay, and runValuesRead records how many were read.
    switch (r.runValuesRead++) {
      case 0: v.neighborSize = orvo::xmlInt(n); break;
      case 1: v.patchGenerate = orvo::xmlReal(n); break;
      case 2: v.stepSize = orvo::xmlInt(n); break;
      default: v.iterations = orvo::xmlInt(n); break;
    }
  }

  const auto ints = [](const QVector<_xmlNode *> &nodes) {
    QVector<int> out;
    for (const xmlNode *n : nodes) out.push_back(orvo::xmlInt(n));
    return out;
  };
  const auto reals = [](const QVector<_xmlNode *> &nodes) {
    QVector<double> out;
    for (const xmlNode *n : nodes) out.push_back(orvo::xmlReal(n));
    return out;
  };
  const QVector<_xmlNode *> codes =
      readList(doc, "CA_Model_Parameters/Restriction_Data/Land-use_Code", "Type", r.codes);
  // A list replaces its default only when its element exists, so an element with no items gives an
  // empty list rather than the default one.
  if (r.codes.present) v.codes = ints(codes);
  const QVector<_xmlNode *> demand =
      readList(doc, "CA_Model_Parameters/Restriction_Data/Land-use_Demand", "Demand", r.demand);
  if (r.demand.present) v.demand = ints(demand);
  const QVector<_xmlNode *> weights = readList(
      doc, "CA_Model_Parameters/Restriction_Data/Neighborhood_Weights", "Weight",
      r.neighborWeights);
  if (r.neighborWeights.present) v.neighborWeights = reals(weights);
  const QVector<_xmlNode *> dk =
      readList(doc, "CA_Model_Parameters/Restriction_Data/Dk_Weights", "Weight", r.dkWeights);
  if (r.dkWeights.present) v.dkWeights = reals(dk);

  const QVector<_xmlNode *> limits = readList(doc, "CA_Model_Parameters/Cost_Data", "Limit",
                                              r.limits);
  if (r.limits.present) {
    v.limits.clear();
    for (const xmlNode *limit : limits) {
      const QVector<_xmlNode *> pair = elementChildren(limit);
      // The first entry with fewer than two element children ends the loop, so every later entry
      // is dropped. Each pair is read by position, first child as x and second as y, whatever
      // their names.
      if (pair.size() < 2) break;
      v.limits.push_back(QPoint(orvo::xmlInt(pair[0]), orvo::xmlInt(pair[1])));
    }
  }
  // everyLimit takes every element child of Cost_Data, whatever its name, and skips short entries
  // instead of stopping at them.
  for (const xmlNode *limit : elementChildren(node("CA_Model_Parameters/Cost_Data"))) {
    const QVector<_xmlNode *> pair = elementChildren(limit);
    if (pair.size() >= 2) r.everyLimit.push_back(QPoint(orvo::xmlInt(pair[0]), orvo::xmlInt(pair[1])));
  }
  return r;
}

QVector<_xmlNode *> elementChildren(const _xmlNode *node) {
  QVector<_xmlNode *> out;
  if (!node) return out;
  // Only element nodes are kept, so text and comment nodes between items are skipped; a null node
  // gives an empty vector.
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.push_back(c);
  return out;
}

QVector<_xmlNode *> countedChildren(const _xmlNode *list, const char *item) {
  QVector<_xmlNode *> children = elementChildren(list);
  int n = 0;
  // The count is taken over children named item, but the list is then cut to that many leading
  // element children of any name: for <Type/><Other/><Type/>, n is 2 and the result is Type and
  // Other.
  for (const xmlNode *c : children)
    if (xmlStrcmp(c->name, BAD_CAST item) == 0) ++n;
  children.resize(n);
  return children;
}

}  // namespace orvo::landuse
