# telvik_module(TARGET FILE_NAME SOURCES... DEPS...): a module the program loads on first use
# (platform/module_loader.hpp), built as FILE_NAME.so into <build>/lib/telvik: the program in
# <build>/app and the test programs in <build>/tests find it there as their library folder,
# as an installed program does. Only the entry point is exported; the layers linked in stay
# the module's own copies. packaging/ installs every module listed in TELVIK_MODULES.
# On Windows the program, the test programs and the modules share one folder, bin/, as in the
# installed program: modules are looked for beside the program only.
if(WIN32)
  set(TELVIK_MODULE_DIR bin CACHE INTERNAL "Where an installed program finds its modules, from its prefix")
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
else()
  set(TELVIK_MODULE_DIR lib/telvik CACHE INTERNAL "Where an installed program finds its modules, from its prefix")
endif()

function(telvik_module target file_name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  # The fuzzers read input only; they load no module.
  if(TELVIK_FUZZ)
    return()
  endif()
  add_library(${target} MODULE ${M_SOURCES})
  target_link_libraries(${target} PRIVATE ${M_DEPS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file_name}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${TELVIK_MODULE_DIR} CXX_VISIBILITY_PRESET hidden)
  if(WIN32)
    # A DLL exports only what is marked for export (the entry point).
    set_target_properties(${target} PROPERTIES SUFFIX ".dll")
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  else()
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,-z,defs -Wl,--as-needed)
  endif()
  set_property(GLOBAL APPEND PROPERTY TELVIK_MODULES ${target})
endfunction()

# Makes `target` (the program) depend on every module, so building it builds them.
function(telvik_depend_on_modules target)
  get_property(modules GLOBAL PROPERTY TELVIK_MODULES)
  if(modules)
    add_dependencies(${target} ${modules})
  endif()
endfunction()
