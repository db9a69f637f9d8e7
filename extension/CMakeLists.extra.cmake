# Software update: the build's version header (shared with the launcher and the
# update installer).
configure_file(${PROJECT_SOURCE_DIR}/launcher/kv_version.h.in ${PROJECT_BINARY_DIR}/generated/kv_version.h @ONLY)
if(TARGET vyt_device)
  target_include_directories(vyt_device PUBLIC ${PROJECT_BINARY_DIR}/generated)
endif()

# RE2 for the header patterns of logger texts (the import library matches
# user files with RE2 or hand-written scanners, never std::regex).
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
if(TARGET vyt_import)
  target_link_libraries(vyt_import PUBLIC PkgConfig::RE2)
endif()

# The plot of the data windows.
if(TARGET vyt_import_ui)
  find_package(QCustomPlotQt6 REQUIRED)
  target_link_libraries(vyt_import_ui PUBLIC QCustomPlotQt6::QCustomPlotQt6)
endif()

# The Help-menu items open windows of the import part (the quick guide).
if(TARGET vyt_device_ui AND TARGET vyt_import_ui)
  target_link_libraries(vyt_device_ui PUBLIC vyt_import_ui)
endif()
