# The build machine's tools a cross build runs (the resource embedder and the firmware image
# writer), taken from the native build in TELVIK_HOST_TOOLS_DIR (scripts/test.sh windows
# builds them first).
set(TELVIK_HOST_TOOLS_DIR "" CACHE PATH "A native build folder holding embed_assets and telvik_firmware_images")
foreach(pair "embed_assets|tools/embed_assets" "telvik_firmware_images|tools/firmware_images/telvik_firmware_images")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 rel)
  if(NOT EXISTS ${TELVIK_HOST_TOOLS_DIR}/${rel})
    message(FATAL_ERROR "${name} of the build machine is missing from '${TELVIK_HOST_TOOLS_DIR}': build it "
                        "natively first (cmake --build --preset release --target ${name})")
  endif()
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${TELVIK_HOST_TOOLS_DIR}/${rel})
endforeach()
