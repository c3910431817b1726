# `cmake --install <build folder> [--prefix P]`: the program with its engine, a desktop entry
# and the icons, laid out for a freedesktop desktop:
#   P/lib/reelharbour/reelharbour, engine.jar, android-stubs.jar   (the program finds the engine
#                                                                   beside itself)
#   P/bin/reelharbour -> ../lib/reelharbour/reelharbour
#   P/share/applications/com.quenmarov.reelharbour.desktop.desktop
#   P/share/icons/hicolor/{16x16,…,512x512,scalable}/apps/com.quenmarov.reelharbour.desktop.{png,svg}
# The link and the desktop entry's Exec line are made at install time, from the prefix given then.
include(GNUInstallDirs)

set(RH_APP_ID com.quenmarov.reelharbour.desktop)
set(RH_INSTALL_PROGRAM_DIR lib/reelharbour)

install(TARGETS reelharbour RUNTIME DESTINATION ${RH_INSTALL_PROGRAM_DIR})
if(TARGET engine_jar)
  install(FILES ${CMAKE_BINARY_DIR}/engine/engine.jar ${CMAKE_BINARY_DIR}/engine/android-stubs.jar
          DESTINATION ${RH_INSTALL_PROGRAM_DIR})
endif()
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(bin_dir \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin_dir}\")
  file(RELATIVE_PATH target \"\${prefix}/${CMAKE_INSTALL_BINDIR}\" \"\${prefix}/${RH_INSTALL_PROGRAM_DIR}/reelharbour\")
  message(STATUS \"Installing: \${bin_dir}/reelharbour -> \${target}\")
  file(CREATE_LINK \"\${target}\" \"\${bin_dir}/reelharbour\" SYMBOLIC)

  set(RH_INSTALLED_PROGRAM \"\${prefix}/${CMAKE_INSTALL_BINDIR}/reelharbour\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/${RH_APP_ID}.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/${RH_APP_ID}.desktop\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/packaging/${RH_APP_ID}.desktop\"
       DESTINATION \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications\")
")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
