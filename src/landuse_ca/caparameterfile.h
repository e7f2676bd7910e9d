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

// One list of the file ("Land-use_Code", "Land-use_Demand", ...).
struct ListPresence {
  bool present = false;  // the list element exists
  // Its children bearing the item name ("Type", "Demand", "Weight",
  // "Limit"); 0 when the element is absent or has none.
  int counted = 0;
};

// What a land-use CA parameter file holds, read by position. The matching
// value lists in `values` hold the first `counted` element children of each
// list, in document order and whatever their names, parsed as numbers; a
// list with fewer children than it counts gives fewer values. "Cost_Data"
// entries take the first two children of each of its first `counted`
// children (row, then column) and stop at the first entry without two
// children. Fields not reached keep the defaults handed to the reader.
struct LandUseCaReading {
  LandUseCaParameters values;
  // Which of the four path elements exist ("Original", "Reference",
  // "Contarin", "Pg"); an absent one reads as empty.
  bool hasLandUse = false;
  bool hasReference = false;
  bool hasConstraint = false;
  bool hasPg = false;
  // How many of the four values after "Pg" were there (0 to 4): neighbourhood
  // size, patch threshold, step size, iterations. Reading stops at the first
  // missing sibling.
  int runValuesRead = 0;
  ListPresence codes;
  ListPresence demand;
  ListPresence neighborWeights;
  ListPresence dkWeights;
  ListPresence limits;
  // Every element child of "Cost_Data" with at least two element children
  // (row, then column), in document order, whatever its name: the single-run
  // window takes these, passing over the entries without two children.
  QVector<QPoint> everyLimit;
};

// Reads a loaded document (an invalid one reads as a file without any
// element). Paths are decoded as UTF-8; numbers through the local 8-bit codec,
// integers in base 10 and reals in the C locale, a text that does not parse
// reading as 0. The reader applies no check: callers compare the counts with
// their own codes.
LandUseCaReading readLandUseCaParameters(CXml2Document &doc,
                                         const LandUseCaParameters &defaults = {});

// The log messages of a window whose codes differ from the file's types in
// number or in content.
inline const char *const kCodeCountMismatch =
    "The number of land-uses in the CA parameter file does not match the land-use data imported "
    "in this module!";
inline const char *const kCodeContentMismatch =
    "The content of land-uses in the CA parameter file does not match the land-use data imported "
    "in this module!";

// The element children of node, in document order.
QVector<_xmlNode *> elementChildren(const _xmlNode *node);

// The first n element children of list in document order, whatever their
// names, n being the number of its children named item: how every list of the
// parameter and colour-scheme files is read. None for a null list.
QVector<_xmlNode *> countedChildren(const _xmlNode *list, const char *item);

}  // namespace orvo::landuse
