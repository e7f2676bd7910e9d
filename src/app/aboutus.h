#pragma once
// The About window: the program's name, version, makers and credits. The main
// window makes one and shows it again on every "About Us".

#include <QWidget>

#include "ui_aboutus.h"

class aboutUs : public QWidget {
  Q_OBJECT

 public:
  explicit aboutUs(QWidget *parent = nullptr);

  Ui_aboutUs &form() { return ui; }

 private:
  Ui_aboutUs ui;
};
