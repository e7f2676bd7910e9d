#pragma once
// GDAL set-up, path encoding, RAII owners and the no-data helper shared by
// every subsystem that reads or writes rasters and vectors.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include <gdal.h>
#include <gdal_priv.h>

class OGRDataSource;

namespace orvo {

// Sets GDAL up for the whole process, once: registers the raster and vector
// drivers and sets the process-wide options every reader and writer relies on:
//  - GDAL_FILENAME_IS_UTF8=NO: file names are passed in the local 8-bit
//    encoding (see localPath);
//  - SHAPE_ENCODING empty: shapefile attribute texts come back as stored, not
//    recoded;
//  - GDAL_DATA at "../gdal2.0.2/data" when that folder ships beside the
//    program (relative to the working directory); otherwise GDAL keeps its
//    installed data.
// main calls it at start-up, before any thread opens a file; every opener
// below calls it too, so an engine used on its own (a test, a benchmark) sets
// GDAL up on first use, and threads arriving together wait for the one doing
// it. Nothing else writes a process-wide GDAL option: a read that needs
// another value sets it for its own thread only (CPLConfigOptionSetter).
void setupGdal();

// The path in the local 8-bit encoding, as GDAL expects it with
// GDAL_FILENAME_IS_UTF8=NO.
QByteArray localPath(const QString &path);

// The no-data value of a band as GDAL reports it: the band's value when one is
// declared, and -1e10 (a value that matches no cell) otherwise.
constexpr double kUnsetNoData = -1e10;
double noDataValue(GDALRasterBand *band);
double noDataValue(GDALRasterBandH band);
// True when the band declares a no-data value.
bool hasNoData(GDALRasterBand *band);

// A double converted to an integer type only when it is finite and in range;
// otherwise ok is false ("no cell matches").
bool toInt64Checked(double v, long long *out);
bool toByteChecked(double v, unsigned char *out);

// Closes a dataset. One that createGTiff made carries the temporary file it
// is written to and the result's name: a plain close gives the file that
// name when GDAL reports no error (finishOutput), a close while an exception
// unwinds the stack removes it. Either way nothing is left under the
// temporary name.
struct GdalDatasetCloser {
  QString temporary;
  QString result;
  int exceptionsAtCreation = 0;
  void operator()(GDALDataset *ds);
};
using GdalDatasetPtr = std::unique_ptr<GDALDataset, GdalDatasetCloser>;

// Opens a raster (GDAL_OF_RASTER) after setupGdal(); null when it does not open.
GdalDatasetPtr openRaster(const QString &path, bool update = false);
// Opens a vector dataset (GDAL_OF_VECTOR); null when it does not open.
// Shapefile attribute texts are read in shapeEncoding ("" keeps them as
// stored, a name such as "GB2312" recodes them from it to UTF-8): the layers
// take SHAPE_ENCODING when they are opened, so it is set for this thread for
// the length of the open only, and this thread never reads the process-wide
// value, which the map library rewrites on the GUI thread while workers open
// files. Nothing stays set on the thread afterwards.
GdalDatasetPtr openVector(const QString &path, bool update = false,
                          const char *shapeEncoding = "");

// What a run's input check says of a raster that does not open: "open
// failed! <path>", or "open failed!" alone for an empty path.
QString openFailedMessage(const QString &path);

// Creates a GeoTIFF for path; options may be empty or e.g.
// {"BIGTIFF=IF_NEEDED"}. It is written under a new temporary name in path's
// folder (reserveTemporarySibling), so the file at path, and any dataset
// whose parts share its base name, stay as they are until the finished file
// replaces it: closeOutput, or a plain close of the dataset. Null when the
// folder takes no file or GDAL cannot create it (nothing is left then).
GdalDatasetPtr createGTiff(const QString &path, int width, int height, int bands,
                           GDALDataType type, const QStringList &options = {});

// Copies geotransform and projection of src to dst. False when src has no
// geotransform or a set call fails.
bool copyGeoreference(GDALDataset *src, GDALDataset *dst);

// The GDAL data type code of band 1 of a one-band raster, -1 for a file that
// does not open or has another band count.
int singleBandDataType(const QString &path);

// Without a projection the origin Y is counted from the bottom line: when wkt
// is null or empty, gt[3] becomes -(rows * gt[5]). True when wkt is non-empty.
bool applyEmptyProjectionOrigin(double gt[6], const char *wkt, long long rows);

// The GDAL type name ("Byte", "Float32", ...).
QString dataTypeName(GDALDataType type);

// Registers the embedded resources (icons under ":/Orvo/icons/").
void initResources();

}  // namespace orvo
