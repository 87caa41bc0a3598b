# find_package(Ostrevan) for the installed plug-in interfaces: gives
# ostrevan_add_plugin(TARGET KIND MODULE_NAME SOURCES...).
get_filename_component(OSTREVAN_SDK_INCLUDE_DIR "${CMAKE_CURRENT_LIST_DIR}/../../../include" ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/OstrevanPlugin.cmake)
set(Ostrevan_FOUND TRUE)
