#!/usr/bin/python3
"""Peer of `densitybench --centers`: scikit-learn's KMeans with sample weights on
the weighted cells of the density raster densitybench writes (DATA/density_SIZE.tif).

  /usr/bin/python3 centers_peer.py DATA SIZE K THRESHOLD

A cell of density v >= THRESHOLD weighs w = v / THRESHOLD + 1 and stands for
ceil(w) points (the points the urban-centre search clusters); its point is its
upper-left corner moved by sqrt(2) (single precision) pixel widths and heights.
KMeans(n_clusters=K, init='k-means++', n_init=K, max_iter=100000, tol=0,
algorithm='lloyd') on one row per cell with sample_weight = ceil(w): K restarts
without an iteration limit, as the search runs. Prints seconds (read, cluster,
total), the peak memory and the centres.
"""
import resource
import sys
import time

import numpy as np
from osgeo import gdal

gdal.UseExceptions()
DATA, SIZE, K, THRESHOLD = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


t0 = time.perf_counter()
ds = gdal.Open(f"{DATA}/density_{SIZE}.tif")
gt = ds.GetGeoTransform()
v = ds.GetRasterBand(1).ReadAsArray().astype(np.float64)
rows, cols = np.nonzero(v >= THRESHOLD)
weights = np.ceil(v[rows, cols] / THRESHOLD + 1.0)
del v
s = float(np.sqrt(np.float32(2.0)))
x = gt[0] + cols * gt[1] + rows * gt[2] + s * gt[1]
y = gt[3] + cols * gt[4] + rows * gt[5] + s * gt[5]
points = np.column_stack([x, y])
t1 = time.perf_counter()
from sklearn.cluster import KMeans

km = KMeans(n_clusters=K, init="k-means++", n_init=K, max_iter=100000, tol=0.0, algorithm="lloyd",
            random_state=0).fit(points, sample_weight=weights)
t2 = time.perf_counter()
centres = sorted((round(c[0], 1), round(c[1], 1)) for c in km.cluster_centers_)
print(f"centers peer {SIZE}x{SIZE} k={K}: {rows.size} cells, {int(weights.sum())} weighted points; "
      f"read {t1 - t0:.2f} s, cluster {t2 - t1:.2f} s, total {t2 - t0:.2f} s; "
      f"centres {centres}; peak {peak_mb():.0f} MB", flush=True)
