# CPack: a .deb of the same install (cpack -G DEB in the build folder).
set(CPACK_PACKAGE_NAME telvik)
set(CPACK_PACKAGE_VENDOR TELVIK)
set(CPACK_PACKAGE_CONTACT "TELVIK maintainers <maintainers@telvik.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configure USB gaming mice, keyboards and wireless receivers")
set(CPACK_PACKAGE_DESCRIPTION "TELVIK finds the supported mice, keyboards and wireless receivers, shows \
their state and writes their settings: DPI stages, report rates, lighting, key maps and macros, \
firmware upgrades and music-reactive keyboard lighting. A udev rule lets the user at the seat \
open the devices without root.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${TELVIK_HOMEPAGE})
# The autostart entry has an absolute destination (/etc/xdg/autostart): staging through DESTDIR
# keeps it inside the package instead of the build machine's /etc. With DESTDIR staging the
# prefix is CPACK_INSTALL_PREFIX.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Library dependencies come from the binary itself; the rest is what it runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

# The maintainer scripts reload the udev rules: after install so the rule applies at once,
# after removal so the access it gave ends.
set(deb_scripts "")
foreach(script postinst postrm)
  if(script STREQUAL postinst)
    set(TELVIK_SCRIPT_WHY "Applies the udev rule at once, also to devices already plugged in.")
    set(TELVIK_SCRIPT_WHEN "[ \"$1\" = configure ]")
  else()
    set(TELVIK_SCRIPT_WHY "Ends the access the removed udev rule gave.")
    set(TELVIK_SCRIPT_WHEN "{ [ \"$1\" = remove ] || [ \"$1\" = purge ]; }")
  endif()
  configure_file(deb/udev-reload.sh.in ${CMAKE_CURRENT_BINARY_DIR}/deb/${script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND deb_scripts ${CMAKE_CURRENT_BINARY_DIR}/deb/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb_scripts})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
