// CMoskCAModel::validateResult: the accuracy of a simulated map printed to
// the engine's console. The counting is the shared land-use accuracy routine.
#include <QFile>

#include "accuracy/landuseaccuracy.h"
#include "landuse_ca/moskcamodel.h"

// Prints the four counts, FoM, PA, UA and Kappa to out, then copies the three scores into the
// out-parameters. These are written only on success, so on failure the caller's variables keep
// their earlier values.
bool CMoskCAModel::validateResult(const QByteArray &startFile, const QByteArray &simulatedFile,
                                  const QByteArray &referenceFile, double &fom, double &pa,
                                  double &ua) {
  // The three byte-array paths become QStrings through Qt's local file-name decoding before they
  // go to the shared routine.
  const orvo::LandUseAccuracyResult result =
      orvo::landUseAccuracy(QFile::decodeName(startFile), QFile::decodeName(simulatedFile),
                            QFile::decodeName(referenceFile));
  // Every failure prints the same console line whatever its cause; the detailed failure goes to
  // fail, and its result is returned.
  if (!result.ok) {
    out << "Error Tiff Format !" << "\n";
    out.flush();
    return fail(result.failure);
  }
  const orvo::LandUseScores &s = result.scores;
  // The cast makes the stream print each count as an integer whatever type the scores struct
  // stores it in.
  out << "A = " << static_cast<long long>(s.a)
      << ", A denotes parcel that remains unchanged in simulation while in ground-truth the "
         "parcel  has changed."
      << "\n";
  out << "B = " << static_cast<long long>(s.b)
      << ", B denotes parcel that has changed in simulation and in ground-truth to the same "
         "type."
      << "\n";
  out << "C = " << static_cast<long long>(s.c)
      << ", C denotes parcel that has changed in simulation and in ground-truth, but to "
         "another type."
      << "\n";
  out << "D = " << static_cast<long long>(s.d)
      << ", D denotes parcel that has changed in simulation while in ground-truth the parcel "
         "remains unchanged."
      << "\n";
  out << "FoM " << s.fom << "\n" << "PA " << s.pa << "\n" << "UA " << s.ua << "\n";
  out << "Kappa " << s.kappa << "\n";
  // Flushing before the out-parameters are set makes the whole block appear on the console at
  // once.
  out.flush();
  fom = s.fom;
  pa = s.pa;
  ua = s.ua;
  return true;
}
