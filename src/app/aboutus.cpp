#include "app/aboutus.h"

aboutUs::aboutUs(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  // An open About window never keeps the program running.
  setAttribute(Qt::WA_QuitOnClose, false);
}
