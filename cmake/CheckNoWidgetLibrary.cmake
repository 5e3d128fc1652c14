# cmake -DPROGRAM=path -P CheckNoWidgetLibrary.cmake
# Fails unless the program needs libQt6Core and no library of Qt's GUI or
# widget modules (read from its dynamic section with readelf).
execute_process(COMMAND readelf -d "${PROGRAM}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
if(NOT dynamic MATCHES "libQt6Core")
  message(FATAL_ERROR "${PROGRAM} does not link QtCore")
endif()
if(dynamic MATCHES "libQt6(Widgets|Gui|OpenGL)")
  message(FATAL_ERROR "${PROGRAM} links a widget library:\n${dynamic}")
endif()
message(STATUS "${PROGRAM} links QtCore and no widget library")
