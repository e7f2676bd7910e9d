#pragma once
// The output-folder question of the density-state windows.

#include <QString>

class QWidget;

namespace orvo::urban {

// Asks for the folder that receives the density-state rasters. An empty
// answer shows the information box "The directory does not contain any
// files!" and gives an empty text.
QString askOutputFolder(QWidget *parent);

}  // namespace orvo::urban
