#pragma once
// The land-use CA parameter file (root "CA_Model_Parameters"): raster paths,
// the four run parameters, per-class lists and forbidden transitions. Other
// windows read it by position, so the element order is part of the format.

#include <QPoint>
#include <QString>
#include <QVector>

class CXml2Document;
struct _xmlNode;

namespace orvo::landuse {

struct LandUseCaParameters {
  QString landUse;     // "Original"
  QString reference;   // "Reference"
  QString constraint;  // "Contarin"; may be empty
  QString pg;          // "Pg"
  int neighborSize = 3;
  double patchGenerate = 0.9;
  int stepSize = 400;
  int iterations = 10;
  QVector<int> codes;               // in the writer's own order
  QVector<int> demand;              // ascending code order
  QVector<double> neighborWeights;  // ascending code order
  QVector<double> dkWeights;        // ascending code order
  QVector<QPoint> limits;           // x: row (from-class), y: column (to-class)
};

// Builds the file in an empty document. Paths go in the local 8-bit encoding;
// an empty path is an element without text. False when an element cannot be
// made.
bool buildLandUseCaParameters(CXml2Document &doc, const LandUseCaParameters &p);

// The element children of node, in document order.
QVector<_xmlNode *> elementChildren(const _xmlNode *node);

}  // namespace orvo::landuse
