#pragma once
// The parameters of one model of the multi-model window: the model type picks
// the land-use record (type "MOSK") or the density record (any other type),
// which is then filled from the model's three files.

#include <QObject>
#include <QString>

#include "parameters/modelparas.h"

class multiCAModelParas : public QObject {
  Q_OBJECT

 public:
  explicit multiCAModelParas(QObject *parent = nullptr);

  // Calls the chosen record's CA, growth-probability and colour-scheme
  // readers, in this order, each even when an earlier one read nothing.
  void loadModelParas(const QString &type, const QString &caFile, const QString &pgFile,
                      const QString &schemeFile);

  moskModelParas moskParas;
  densityModelParas densityParas;
  bool isMosk = true;
};
