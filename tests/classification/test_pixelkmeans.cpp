// The stoppable k-means of pixel vectors against ALGLIB's clusterizer run as
// the classification ran it before: the same cluster for every point, the
// same refusals, and a stop that leaves no clusters.
#include <cmath>

#include <dataanalysis.h>

#include "classification/pixelkmeans.h"
#include "support/testmain.h"

using orvo::classify::pixelKMeans;
using orvo::classify::PixelKMeansResult;

Q_DECLARE_METATYPE(std::vector<float>)

namespace {

// Points of dims coordinates drawn from a fixed generator: groups around
// `groups` centres, each coordinate rounded to `step` (a coarse step makes
// many equal points).
std::vector<float> cloud(qint64 count, int dims, int groups, double spread, double step) {
  std::vector<float> out;
  quint64 state = 88172645463325252ull;
  auto next = [&]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return double(state % 1000003) / 1000003.0;
  };
  for (qint64 i = 0; i < count; ++i) {
    const int g = int(next() * groups);
    for (int d = 0; d < dims; ++d) {
      const double v = g * 40.0 + d * 7.0 + (next() - 0.5) * spread;
      out.push_back(float(std::round(v / step) * step));
    }
  }
  return out;
}

// ALGLIB's clusterizer: Euclidean distance, 5 restarts, no iteration limit.
PixelKMeansResult library(const std::vector<float> &points, int dims, int k) {
  const alglib::ae_int_t n = alglib::ae_int_t(points.size()) / dims;
  alglib::real_2d_array xy;
  xy.setlength(n, dims);
  for (alglib::ae_int_t i = 0; i < n; ++i)
    for (int d = 0; d < dims; ++d) xy[i][d] = double(points[size_t(i * dims + d)]);
  alglib::clusterizerstate state;
  alglib::clusterizercreate(state);
  alglib::clusterizersetpoints(state, xy, n, dims, 2);
  alglib::clusterizersetkmeanslimits(state, 5, 0);
  alglib::kmeansreport report;
  alglib::clusterizerrunkmeans(state, k, report);
  PixelKMeansResult r;
  r.terminationType = int(report.terminationtype);
  if (r.terminationType == 1)
    for (alglib::ae_int_t i = 0; i < n; ++i) r.clusters.push_back(std::uint8_t(report.cidx[i]));
  return r;
}

}  // namespace

class TestPixelKMeans : public QObject {
  Q_OBJECT

 private slots:
  void sameClustersAsTheLibrary_data() {
    QTest::addColumn<std::vector<float>>("points");
    QTest::addColumn<int>("dims");
    QTest::addColumn<int>("k");
    QTest::newRow("one band, 3 clusters") << cloud(3000, 1, 4, 60.0, 0.0001) << 1 << 3;
    QTest::newRow("three bands, 1 cluster") << cloud(500, 3, 3, 30.0, 0.0001) << 3 << 1;
    QTest::newRow("three bands, 2 clusters") << cloud(4000, 3, 3, 30.0, 0.0001) << 3 << 2;
    QTest::newRow("three bands, 5 clusters") << cloud(20000, 3, 5, 45.0, 0.0001) << 3 << 5;
    QTest::newRow("three bands, 12 clusters") << cloud(20000, 3, 4, 80.0, 0.0001) << 3 << 12;
    QTest::newRow("four bands, 6 clusters") << cloud(8000, 4, 6, 50.0, 0.0001) << 4 << 6;
    QTest::newRow("seven bands, 4 clusters") << cloud(6000, 7, 3, 70.0, 0.0001) << 7 << 4;
    // Few distinct points: clusters fall empty and are refilled.
    QTest::newRow("coarse values, 9 clusters") << cloud(5000, 3, 3, 40.0, 20.0) << 3 << 9;
    QTest::newRow("as many distinct points as clusters") << cloud(300, 2, 2, 0.0, 1.0) << 2 << 2;
    QTest::newRow("fewer distinct points than clusters") << cloud(300, 2, 2, 0.0, 1.0) << 2 << 3;
    QTest::newRow("fewer points than clusters") << cloud(4, 3, 2, 10.0, 0.0001) << 3 << 5;
    QTest::newRow("255 clusters") << cloud(3000, 3, 8, 400.0, 0.0001) << 3 << 255;
  }
  void sameClustersAsTheLibrary() {
    QFETCH(std::vector<float>, points);
    QFETCH(int, dims);
    QFETCH(int, k);
    const PixelKMeansResult expected = library(points, dims, k);
    const PixelKMeansResult r = pixelKMeans(points, dims, k, 5);
    QCOMPARE(r.terminationType, expected.terminationType);
    QVERIFY(!r.cancelled);
    QVERIFY(r.clusters == expected.clusters);
  }

  // A stop asked for at any check leaves no clusters; one asked for at the
  // first check ends the run before the start is drawn.
  void stopLeavesNoClusters() {
    const std::vector<float> points = cloud(20000, 3, 5, 45.0, 0.0001);
    int asked = 0;
    const PixelKMeansResult r = pixelKMeans(points, 3, 5, 5, [&] {
      ++asked;
      return true;
    });
    QVERIFY(r.cancelled);
    QCOMPARE(r.terminationType, 0);
    QVERIFY(r.clusters.empty());
    QCOMPARE(asked, 1);
  }
};

ORVO_TEST_MAIN(TestPixelKMeans)
#include "test_pixelkmeans.moc"
