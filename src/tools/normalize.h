#pragma once
// The normalising window: a batch of rasters, each band divided by its own
// maximum, one normalize_<name> per input.

#include "tools/batchframe.h"
#include "ui_normalize.h"

namespace KESTA {

class normalize : public CBatchWindow {
  Q_OBJECT

 public:
  explicit normalize(QWidget *parent = nullptr);

  void startProcess();
  Ui::normalize &form() { return ui; }

 private:
  Ui::normalize ui;
};

}  // namespace KESTA
