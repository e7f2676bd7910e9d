#pragma once
// The classification sample shapefile: one polygon layer whose string field
// "sampleId" holds the category number (1-based position in the supervised
// window's category list) of each digitised sample. Plain OGR access, no
// widget, so the window and the worker share it and tests drive it directly.

#include <QPolygonF>
#include <QString>
#include <QVector>

class classifySampleFile {
 public:
  explicit classifySampleFile(const QString &path = QString()) : filePath(path) {}

  const QString &path() const { return filePath; }
  void setPath(const QString &path) { filePath = path; }

  // Creates the file with the layer "sample" (polygon), the field "sampleId"
  // (string, width 32) and the projection of the image as its spatial
  // reference (none when the image has none or does not open). False when the
  // driver, data source, layer or field cannot be made.
  bool create(const QString &imagePath) const;

  // Sets "sampleId" of the last feature (FID = count - 1) to the decimal text
  // of number. matches receives how many features the FID filter found.
  enum class TagResult { NotOpened, NoMatch, Tagged };
  TagResult tagLast(int number, long long *matches = nullptr) const;

  // Deletes the samples of the category at 0-based position, repacks when any
  // was deleted, and renumbers the samples of the later categories (id - 1),
  // so ids keep matching positions. False when the file does not open or a
  // record cannot be rewritten.
  bool deleteCategory(int position) const;

  // Deletes every feature (then repacks); layer, field and spatial reference
  // stay. False when the file does not open.
  bool empty() const;

  // The check before a run: at least one feature, and the first one a polygon.
  enum class CheckResult { NotOpened, NoFeature, NotPolygon, Ok };
  CheckResult check() const;

  // The samples grouped by "sampleId" text, groups in order of first
  // occurrence, exterior rings only; features without geometry or whose
  // flattened type is not a polygon are skipped. encoding is the
  // SHAPE_ENCODING used for the read.
  enum class ReadResult { NotOpened, NoPolygon, NoField, Ok };
  ReadResult read(QVector<QString> &ids, QVector<QVector<QPolygonF>> &polygons,
                  const char *encoding = "") const;

  // The distinct "sampleId" texts in order of first occurrence (the class
  // numbering of the classifier); empty when the file does not read.
  QVector<QString> distinctIds() const;

  // Feature ids and "sampleId" texts in file order (null ids read as "").
  struct Record {
    long long fid;
    QString id;
  };
  QVector<Record> records() const;

 private:
  QString filePath;
};
