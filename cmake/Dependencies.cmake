# System packages (Debian 12): see scripts/setup.
find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets Xml Svg Concurrent)
find_package(GDAL REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
find_package(LibXml2 REQUIRED)
find_package(Threads REQUIRED)

# QGIS 3.22 ships no CMake package; its headers and libraries sit in fixed places.
find_path(QGIS_INCLUDE_DIR qgsapplication.h PATHS /usr/include/qgis REQUIRED)
find_library(QGIS_CORE_LIBRARY qgis_core REQUIRED)
find_library(QGIS_GUI_LIBRARY qgis_gui REQUIRED)
find_library(QGIS_ANALYSIS_LIBRARY qgis_analysis REQUIRED)
add_library(qgis::qgis INTERFACE IMPORTED)
set_target_properties(qgis::qgis PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${QGIS_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${QGIS_ANALYSIS_LIBRARY};${QGIS_GUI_LIBRARY};${QGIS_CORE_LIBRARY};Qt5::Widgets;Qt5::Xml;Qt5::Svg"
  INTERFACE_COMPILE_DEFINITIONS "_USE_MATH_DEFINES")

find_path(QWT_INCLUDE_DIR qwt_plot.h PATHS /usr/include/qwt REQUIRED)
find_library(QWT_LIBRARY NAMES qwt-qt5 REQUIRED)
add_library(qwt::qwt INTERFACE IMPORTED)
set_target_properties(qwt::qwt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${QWT_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${QWT_LIBRARY};Qt5::Widgets")

find_path(ALGLIB_INCLUDE_DIR dataanalysis.h PATHS /usr/include/libalglib REQUIRED)
find_library(ALGLIB_LIBRARY NAMES alglib REQUIRED)
add_library(alglib::alglib INTERFACE IMPORTED)
set_target_properties(alglib::alglib PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ALGLIB_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${ALGLIB_LIBRARY}")

add_library(opencv::opencv INTERFACE IMPORTED)
set_target_properties(opencv::opencv PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIRS}"
  INTERFACE_LINK_LIBRARIES "${OpenCV_LIBS}")
