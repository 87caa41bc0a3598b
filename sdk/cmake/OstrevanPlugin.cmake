# ostrevan_add_plugin(TARGET KIND MODULE_NAME SOURCES...)
#
# A plug-in module: a shared library "<MODULE_NAME>.pig" built into
# <binary dir>/plugins/<KIND>, KIND being File, Effect or Visual. Only the
# entry point is exported (the rest is hidden, the standard library's
# template instances too, by module_exports.map), and every symbol must be
# resolved when the module links, so a missing one shows up at build time
# and not as a module the editor skips. Copy the finished file into the
# folder of its kind beside the editor.
#
# The headers are found beside this file's folder, as in the source tree,
# unless OSTREVAN_SDK_INCLUDE_DIR names them (the installed package does).

function(ostrevan_add_plugin target kind module_name)
  add_library(${target} MODULE ${ARGN})
  set(headers ${OSTREVAN_SDK_INCLUDE_DIR})
  if(NOT headers)
    set(headers ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../include)
  endif()
  target_include_directories(${target} PRIVATE ${headers})
  target_compile_features(${target} PRIVATE cxx_std_20)
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  # Not in our sanitizer builds: the undefined-behaviour runtime then loses
  # track of a module's allocation when the module is closed.
  if(NOT OSTREVAN_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--version-script=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module_exports.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module_exports.map)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".pig"
    OUTPUT_NAME ${module_name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins/${kind})
endfunction()
