#pragma once
// The per-file operations of the re-georeferencing and resampling tools.
// Both read one band at a time, check every GDAL call, and leave no output
// file behind when they return false.

#include <QString>

#include <gdal.h>

namespace orvo::tools {

// Writes a GeoTIFF holding the input's pixels unchanged (size, bands, band 1's
// type) with the reference's projection and geotransform. Every output band
// carries band 1's no-data value when band 1 declares one. False (and no file)
// when the input or the reference does not open or has no geotransform, a
// band type is not one of codes 1 to 7, or the bands differ in type.
bool reprojectRaster(const QString &input, const QString &reference, const QString &output);

// Writes a width x height GeoTIFF whose bands are the input's bands resized by
// OpenCV nearest neighbour, in band 1's type; pixel width and height scaled
// so the extent stays; origin Y -(height * new pixel height) when the input
// has no projection string. Each band keeps its declared no-data value. False
// (and no file) for the inputs reprojectRaster refuses.
bool resampleRaster(const QString &input, const QString &output, int width, int height);

// True when GDAL opens the path as a raster.
bool opensAsRaster(const QString &path);

// The GDAL type code of band 1 of a raster (GDT_Unknown when it does not open
// or has no band).
GDALDataType rasterDataType(const QString &path);

}  // namespace orvo::tools
