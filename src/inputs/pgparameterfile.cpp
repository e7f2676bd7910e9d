/*
 * Writes and reads the growth-probability parameter XML through the XML helper, checks learner
 * settings against the editor's ranges, and turns a land-use raster into a new sample CSV. Saving
 * builds the whole document and then saves it; reading starts from the caller's defaults and
 * overwrites only what it finds. Sample writing goes through drawSample, which reads one Byte band
 * and samples it uniformly or at random, and then the writer, which picks a free file name, writes
 * the cells in blocks and deletes the file again if anything fails.
 */
#include "inputs/pgparameterfile.h"

#include <QFile>
#include <new>
#include <utility>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "common/xml2document.h"

namespace orvo::pg {

namespace {

// An empty text leaves the element without content and still counts as success; any other text is
// converted to the local 8-bit encoding and must be set with result 0.
bool setText(CXml2Node node, const QString &text) {
  if (!node.isValid()) return false;
  return text.isEmpty() || node.setContent(text.toLocal8Bit().constData()) == 0;
}

template <typename T> bool setValue(CXml2Node node, T value) {
  return node.isValid() && node.setContent(value) == 0;
}

// Skips text and comment nodes. A null parent gives null, so a missing "ML" or "Driving_Data"
// simply ends the loops that use it.
xmlNodePtr firstElement(const xmlNode *node) {
  if (!node) return nullptr;
  for (xmlNodePtr n = node->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

xmlNodePtr nextElement(const xmlNode *node) {
  if (!node) return nullptr;
  for (xmlNodePtr n = node->next; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

// Writes the cells of a row-major band of width columns as "row,column"
// lines, a block at a time. False when a write fails.
bool writeSampleLines(QFile &file, const std::vector<qint64> &cells, qint64 width) {
  QByteArray block;
  // Lines gather into a buffer of about 1 MiB, which is written when it comes within 64 bytes of
  // that size or after the last cell. With width 100, cell 250 becomes "2,50". An empty list
  // writes nothing and only flushes.
  block.reserve(1 << 20);
  for (size_t i = 0; i < cells.size(); ++i) {
    block += QByteArray::number(cells[i] / width);
    block += ',';
    block += QByteArray::number(cells[i] % width);
    block += '\n';
    if (block.size() >= (1 << 20) - 64 || i + 1 == cells.size()) {
      if (file.write(block) != block.size()) return false;
      block.clear();
    }
  }
  return file.flush();
}

}  // namespace

QString learnerSettingsProblem(int learner, int decisionTrees, int hiddenLayer, int runningTimes) {
  const QString text =
      QStringLiteral("The growth-probability parameter file sets %1 %2; at most %3 can be used!");
  // Only the chosen learner's settings are checked. For example, learner 0 with 1200 trees gives
  // "...sets 1200 decision trees; at most 1000 can be used!".
  if (learner == 0 && decisionTrees > kMaxDecisionTrees)
    return text.arg(decisionTrees).arg(QStringLiteral("decision trees")).arg(kMaxDecisionTrees);
  if (learner == 1 && hiddenLayer > kMaxHiddenLayer)
    return text.arg(hiddenLayer).arg(QStringLiteral("hidden-layer neurons")).arg(kMaxHiddenLayer);
  if (learner == 1 && runningTimes > kMaxRunningTimes)
    return text.arg(runningTimes).arg(QStringLiteral("training restarts")).arg(kMaxRunningTimes);
  return QString();
}

bool buildPgParameters(CXml2Document &doc, const PgParameters &p) {
  CXml2Node root = doc.createNode("Pg_Model_Parameters");
  if (!root.isValid()) return false;
  // Each later step is joined with && to ok, so after the first failure the remaining content
  // writes are skipped and false is returned.
  bool ok = setText(root.createNode("LandUseData"), p.landUse);

  CXml2Node driving = root.createNode("Driving_Data");
  ok = ok && driving.isValid();
  for (const QString &file : p.drivingFiles) ok = ok && setText(driving.createNode("Data"), file);

  CXml2Node sampling = root.createNode("Sampling");
  ok = ok && setValue(sampling.createNode("Method"), p.samplingMethod) &&
       setValue(sampling.createNode("Rate"), p.samplingRate) &&
       setText(sampling.createNode("File"), p.sampleFile);

  CXml2Node ml = root.createNode("ML");
  return ok && setValue(ml.createNode("Method"), p.learner) &&
         setValue(ml.createNode("RFTrees"), p.decisionTrees) &&
         setValue(ml.createNode("Hidden_Layer"), p.hiddenLayer) &&
         setValue(ml.createNode("Running_Times"), p.runningTimes);
}

bool savePgParameters(const QString &path, const PgParameters &p) {
  if (path.isEmpty()) return false;
  CXml2Document doc;
  return buildPgParameters(doc, p) && doc.save(path.toLocal8Bit().constData()) == 0;
}

PgParameterReading readPgParameters(CXml2Document &doc, const PgParameters &defaults) {
  PgParameterReading r;
  r.loaded = doc.isValid();
  r.values = defaults;
  PgParameters &v = r.values;
  if (!r.loaded) return r;

  // First counts the children named "Data", then takes that many element children from the first,
  // whatever their names. Two "Data" elements and a comment node give two files.
  if (const xmlNode *driving = doc.getNode("Pg_Model_Parameters/Driving_Data", 0).node) {
    r.drivingData = true;
    int count = 0;
    for (const xmlNode *n = firstElement(driving); n; n = nextElement(n))
      if (xmlStrcmp(n->name, BAD_CAST "Data") == 0) ++count;
    v.drivingFiles.clear();
    const xmlNode *n = firstElement(driving);
    for (int i = 0; i < count && n; ++i, n = nextElement(n)) v.drivingFiles.push_back(orvo::xmlText(n));
  }

  if (const xmlNode *file = doc.getNode("Pg_Model_Parameters/Sampling/File", 0).node) {
    r.sampleFile = true;
    v.sampleFile = orvo::xmlText(file);
  }

  // These targets follow the file's order of the "ML" children. The first child whose content does
  // not parse stops reading, and the later fields keep their defaults.
  int *const learnerValues[] = {&v.learner, &v.decisionTrees, &v.hiddenLayer, &v.runningTimes};
  const xmlNode *ml = doc.getNode("Pg_Model_Parameters/ML", 0).node;
  for (xmlNodePtr n = firstElement(ml); n && r.learnerValuesRead < 4; n = nextElement(n)) {
    int value = 0;
    if (CXml2Node(n).getContent(&value) != 0) break;
    *learnerValues[r.learnerValuesRead++] = value;
  }
  return r;
}

PgParameterReading readPgParameters(const QString &path, const PgParameters &defaults) {
  const QByteArray local = path.toLocal8Bit();
  CXml2Document doc(local.constData());
  return readPgParameters(doc, defaults);
}

QString sampleCsvFileName(const QDateTime &now, int suffix) {
  QString stamp = now.toString("yyyy-MM-dd hh:mm:ss");
  // Dashes, the space and the colons all become underscores, so the name carries no characters
  // that file systems reject.
  stamp.replace('-', '_').replace(' ', '_').replace(':', '_');
  if (suffix > 0) stamp += QString("_%1").arg(suffix);
  return QString("../%1_sample.csv").arg(stamp);
}

bool drawSample(const QString &landUsePath, int method, double rate, DrawnSample *sample,
                const IndexSource &draw) {
  std::vector<qint64> cells;
  qint64 width = 0;
  try {
    std::vector<std::uint8_t> landUse;
    double noData = kUnsetNoData;
    {
      GdalDatasetPtr ds = openRaster(landUsePath);
      // Only a single-band Byte raster is accepted. The inner scope closes the dataset before
      // sampling, so the raster is not held open while the sample is drawn.
      if (!ds || ds->GetRasterCount() != 1) return false;
      GDALRasterBand *band = ds->GetRasterBand(1);
      if (band->GetRasterDataType() != GDT_Byte || !readBand(band, landUse)) return false;
      noData = noDataValue(band);
      width = band->GetXSize();
    }
    // A bad_alloc while reading or sampling ends here. Since *sample is assigned only after this
    // point, it stays unchanged on any failure.
    cells = method == UniformSampling ? uniformSample(landUse, noData, rate)
                                      : randomSample(landUse, noData, rate, draw);
  } catch (const std::bad_alloc &) {
    // A land use too large to hold in memory cannot be sampled.
    return false;
  }
  sample->cells = std::move(cells);
  sample->width = width;
  return true;
}

SampleFileStatus writeSampleFile(const QString &landUsePath, int method, double rate,
                                 const QDateTime &now, QString *fileName, const IndexSource &draw) {
  DrawnSample sample;
  if (!drawSample(landUsePath, method, rate, &sample, draw))
    return SampleFileStatus::LandUseUnreadable;
  return writeSampleFile(sample, now, fileName);
}

SampleFileStatus writeSampleFile(const DrawnSample &sample, const QDateTime &now,
                                 QString *fileName) {
  // A name already on disk takes the next suffix; NewOnly never replaces a
  // file that appeared in between.
  QFile file;
  QString name;
  // Names already on disk are skipped. If the NewOnly open fails because the file appeared in the
  // meantime, the next suffix is tried; any other failure gives up, as does passing suffix 100000.
  for (int suffix = 0;; ++suffix) {
    if (suffix > 100000) return SampleFileStatus::NotCreated;
    name = sampleCsvFileName(now, suffix);
    if (QFile::exists(name)) continue;
    file.setFileName(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text)) break;
    if (!QFile::exists(name)) return SampleFileStatus::NotCreated;
  }
  const bool written = writeSampleLines(file, sample.cells, sample.width);
  file.close();
  // Errors are checked after close, so a failed final flush also counts. The partial file is then
  // removed, so no incomplete CSV is left behind.
  if (!written || file.error() != QFileDevice::NoError) {
    file.remove();
    return SampleFileStatus::NotCreated;
  }
  if (fileName) *fileName = name;
  return SampleFileStatus::Written;
}

}  // namespace orvo::pg
