#include "common/rastergrid.h"

namespace orvo {

bool readBand(GDALRasterBand *band, Eigen::MatrixXd &m) {
  if (!band) return false;
  const int w = band->GetXSize(), h = band->GetYSize();
  m.resize(h, w);
  if (w == 0 || h == 0) return true;
  return band->RasterIO(GF_Read, 0, 0, w, h, m.data(), w, h, GDT_Float64,
                        GSpacing(sizeof(double)) * h, GSpacing(sizeof(double))) == CE_None;
}

bool writeBand(GDALRasterBand *band, const Eigen::MatrixXd &m) {
  if (!band) return false;
  const int w = band->GetXSize(), h = band->GetYSize();
  if (m.rows() != h || m.cols() != w) return false;
  return band->RasterIO(GF_Write, 0, 0, w, h, const_cast<double *>(m.data()), w, h, GDT_Float64,
                        GSpacing(sizeof(double)) * h, GSpacing(sizeof(double))) == CE_None;
}

}  // namespace orvo
