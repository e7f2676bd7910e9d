#pragma once
// "Set Symbolic Scheme" of the land-use simulation windows.

#include <QString>

class QWidget;
class landuseColorScheme;

namespace orvo::landuse {

// Without a start raster: the critical box "error" / "The Land-Use Data is
// Invalid!" over window, and null. Otherwise a colour-scheme dialog with no
// parent reads the raster; it is shown and returned when it accepted the
// raster (the caller connects its sig_scheme), and disposed of (null) when it
// did not, since a dialog never shown would never close.
landuseColorScheme *openSchemeDialog(QWidget *window, const QString &landUsePath);

}  // namespace orvo::landuse
