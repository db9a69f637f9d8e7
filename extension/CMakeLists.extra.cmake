# Software update: the build's version header (shared with the launcher and the
# update installer).
configure_file(${PROJECT_SOURCE_DIR}/launcher/kv_version.h.in ${PROJECT_BINARY_DIR}/generated/kv_version.h @ONLY)
if(TARGET vyt_device)
  target_include_directories(vyt_device PUBLIC ${PROJECT_BINARY_DIR}/generated)
endif()
