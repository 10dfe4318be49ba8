# Everything here comes from Debian's packages (scripts/setup-deps).
find_package(Qt5 5.15 REQUIRED COMPONENTS
  Core Gui Widgets Network DBus WebSockets Qml Quick QuickWidgets
  WebEngineCore WebEngineWidgets WebChannel LinguistTools Test)
find_package(Qt5Keychain REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

# Debian's curlpp.pc carries relative paths, so locate it directly.
find_path(CURLPP_INCLUDE_DIR curlpp/Easy.hpp REQUIRED)
find_library(CURLPP_LIBRARY curlpp REQUIRED)
if(NOT TARGET curlpp::curlpp)
  add_library(curlpp::curlpp UNKNOWN IMPORTED)
  set_target_properties(curlpp::curlpp PROPERTIES
    IMPORTED_LOCATION "${CURLPP_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${CURLPP_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES CURL::libcurl)
endif()

pkg_check_modules(LIBARCHIVE IMPORTED_TARGET libarchive)
find_package(OpenSSL REQUIRED)

# Every source folder's headers are reachable by plain name ("Log.h", "Model.h").
# The models, windows and view models sit in one folder per feature.
function(zor_feature_dirs out parent)
  file(GLOB _entries LIST_DIRECTORIES true ${parent}/*)
  set(_dirs)
  foreach(e ${_entries})
    if(IS_DIRECTORY ${e})
      list(APPEND _dirs ${e})
    endif()
  endforeach()
  set(${out} ${_dirs} PARENT_SCOPE)
endfunction()
zor_feature_dirs(ZOR_MODEL_DIRS ${PROJECT_SOURCE_DIR}/lib/model)
add_library(zor_includes INTERFACE)
target_include_directories(zor_includes INTERFACE
  ${PROJECT_SOURCE_DIR}/platform
  ${PROJECT_SOURCE_DIR}/lib/util
  ${PROJECT_SOURCE_DIR}/lib/core
  ${PROJECT_SOURCE_DIR}/lib/network
  ${PROJECT_SOURCE_DIR}/lib/request
  ${PROJECT_SOURCE_DIR}/lib/datatypes
  ${PROJECT_SOURCE_DIR}/share
  ${PROJECT_SOURCE_DIR}/lib/service
  ${PROJECT_SOURCE_DIR}/lib/biz
  ${ZOR_MODEL_DIRS}
  ${PROJECT_SOURCE_DIR}/util)
target_link_libraries(zor_includes INTERFACE
  Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network
  nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt)

# One static library per source folder; the folder's sources are globbed so a
# new file needs no CMake edit. EXCLUDE names files (full paths) built elsewhere.
function(zor_library name)
  cmake_parse_arguments(ZL "" "" "DIRS;LIBS;EXCLUDE" ${ARGN})
  if(NOT ZL_DIRS)
    set(ZL_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(_src)
  foreach(d ${ZL_DIRS})
    file(GLOB _s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.h)
    list(APPEND _src ${_s})
  endforeach()
  if(ZL_EXCLUDE)
    list(REMOVE_ITEM _src ${ZL_EXCLUDE})
  endif()
  add_library(${name} STATIC ${_src})
  target_link_libraries(${name} PUBLIC zor_includes ${ZL_LIBS})
endfunction()
