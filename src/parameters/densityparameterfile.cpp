/*
 * Writes density CA parameters into an XML document and reads them back through the libxml2
 * document wrappers. The builder creates fixed element names in a fixed order, and the reader
 * depends on that order: the five probability values after Pg are taken by position, not by name.
 * The Editor writer adds the border path and fills the attenuation value; any other writer leaves
 * out Bourder and keeps the Attenuation_Factor element without content, so the positions after Pg
 * stay the same.
 */
#include "parameters/densityparameterfile.h"

#include <functional>

#include "common/xml2document.h"

namespace orvo::parameters {

namespace {

// Fails only on an invalid node; an empty path leaves the element without content and still counts
// as written, so an unset path never fails the build. Paths are stored in the local 8-bit
// encoding.
bool setPath(CXml2Node node, const QString &path) {
  if (!node.isValid()) return false;
  return path.isEmpty() || node.setContent(path.toLocal8Bit().constData()) == 0;
}

// The next element sibling of node, or null.
xmlNodePtr nextElement(const xmlNode *node) {
  // Skips non-element nodes such as the whitespace text between elements, so formatting does not
  // shift the positional reading.
  if (!node) return nullptr;
  for (xmlNodePtr n = node->next; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

xmlNodePtr firstElement(const xmlNode *node) {
  if (!node) return nullptr;
  for (xmlNodePtr n = node->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

// Base 10 is explicit; text that is not a whole number reads as 0.
int intOf(const xmlNode *node) { return orvo::xmlText(node).toInt(nullptr, 10); }
double realOf(const xmlNode *node) { return orvo::xmlText(node).toDouble(); }

}  // namespace

bool buildDensityCaParameters(CXml2Document &doc, const DensityCaParameters &p,
                              DensityFileWriter writer) {
  const bool editor = writer == DensityFileWriter::Editor;
  CXml2Node root = doc.createNode("CA_Model_Parameters");
  CXml2Node data = root.createNode("Density_Data");
  // The && chain stops at the first failure, so the elements after a failed one are not created at
  // all.
  bool ok = setPath(data.createNode("Original"), p.original) &&
            setPath(data.createNode("Reference"), p.reference) &&
            setPath(data.createNode("Contarin"), p.constraint) &&
            setPath(data.createNode("State"), p.state) &&
            (!editor || setPath(data.createNode("Bourder"), p.border));

  CXml2Node probability = root.createNode("Probability_Data");
  ok = ok && setPath(probability.createNode("Pg"), p.pg) &&
       probability.createNode("Neirhborhood_Size").setContent(p.neighborhoodSize) == 0 &&
       probability.createNode("Demand").setContent(p.demand) == 0 &&
       probability.createNode("Radius").setContent(p.radius) == 0;
  CXml2Node attenuation = probability.createNode("Attenuation_Factor");
  // The element is created for every writer so that Iteration_Rounds stays fifth after Pg; only
  // the Editor writer fills it.
  ok = ok && attenuation.isValid() && (!editor || attenuation.setContent(p.attenuationFactor) == 0);
  ok = ok && probability.createNode("Iteration_Rounds").setContent(p.iterationRounds) == 0;

  // Urban_Center is written empty; no Center rows are added here.
  return ok && root.createNode("Urban_Center").isValid();
}

DensityCaReading readDensityCaParameters(CXml2Document &doc, const DensityCaParameters &defaults) {
  DensityCaReading r;
  r.values = defaults;
  DensityCaParameters &v = r.values;
  const auto node = [&doc](const char *path) { return doc.getNode(path, 0).node; };
  const auto text = [&node](const char *path) { return orvo::xmlText(node(path)); };

  v.original = text("CA_Model_Parameters/Density_Data/Original");
  v.reference = text("CA_Model_Parameters/Density_Data/Reference");
  v.constraint = text("CA_Model_Parameters/Density_Data/Contarin");
  v.state = text("CA_Model_Parameters/Density_Data/State");
  v.border = text("CA_Model_Parameters/Density_Data/Bourder");
  // Pg is kept as a node because it anchors the positional read below.
  const xmlNode *pg = node("CA_Model_Parameters/Probability_Data/Pg");
  v.pg = orvo::xmlText(pg);

  // The five values by position after "Pg"; a missing one ends the reading.
  const std::function<void(const xmlNode *)> take[] = {
      [&v](const xmlNode *n) { v.neighborhoodSize = intOf(n); },
      [&v](const xmlNode *n) { v.demand = realOf(n); },
      [&v](const xmlNode *n) { v.radius = intOf(n); },
      [&v](const xmlNode *n) { v.attenuationFactor = realOf(n); },
      [&v](const xmlNode *n) { v.iterationRounds = intOf(n); },
  };
  // If Pg is followed only by Neirhborhood_Size and Demand, those two are set, radius,
  // attenuationFactor and iterationRounds keep their defaults, and valuesRead is 2; a missing Pg
  // reads nothing, and elements past the fifth are ignored.
  for (const xmlNode *n = nextElement(pg); n && r.valuesRead < 5; n = nextElement(n))
    take[r.valuesRead++](n);

  // The defaults' centers are dropped, so a file without Urban_Center gives no centers.
  v.centers.clear();
  const xmlNode *centers = node("CA_Model_Parameters/Urban_Center");
  for (const xmlNode *c = firstElement(centers); c; c = nextElement(c)) {
    // Elements under Urban_Center that are not named Center are skipped.
    if (xmlStrcmp(c->name, BAD_CAST "Center") != 0) continue;
    QVector<QString> row;
    // Takes the first three child elements by position, whatever their names; a Center with fewer
    // children gives a shorter row.
    for (const xmlNode *x = firstElement(c); x && row.size() < 3; x = nextElement(x))
      row.push_back(orvo::xmlText(x));
    v.centers.push_back(row);
  }
  // Counts every Center read, short rows included.
  r.centerCount = v.centers.size();
  return r;
}

}  // namespace orvo::parameters
