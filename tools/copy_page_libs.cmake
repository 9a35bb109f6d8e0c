# Copies the page libraries the pages load from node_modules into the embedded resources,
# then touches STAMP. A library missing from node_modules stops the build with the command
# that installs it: pages without their libraries would load but not work.
#   cmake -DNPM=<node_modules> -DLIB=<resources/app/res/lib> -DSTAMP=<file>
#         -DLIBS=<from>|<to>,<from>|<to>,... -P copy_page_libs.cmake
foreach(var NPM LIB STAMP LIBS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "copy_page_libs.cmake needs -D${var}=...")
  endif()
endforeach()

string(REPLACE "," ";" pairs "${LIBS}")
set(missing)
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  if(NOT EXISTS "${NPM}/${from}")
    list(APPEND missing "${from}")
  endif()
endforeach()
if(missing)
  string(REPLACE ";" ", " missing "${missing}")
  get_filename_component(root "${NPM}" DIRECTORY)
  message(FATAL_ERROR "Page libraries missing from node_modules: ${missing}.\n"
                      "Install them with: npm ci   (in ${root}; scripts/setup.sh runs it), then build again.")
endif()

foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  get_filename_component(folder "${LIB}/${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${NPM}/${from}" "${LIB}/${to}" ONLY_IF_DIFFERENT)
endforeach()
file(TOUCH "${STAMP}")
