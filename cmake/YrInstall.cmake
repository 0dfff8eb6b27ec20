# cmake --install <build> --prefix P: the programs, the module library, the outside components the class registry
# names, the language library and its table, all in P/bin (they find each other there: yrsetup names the libraries of
# its own folder in the class registry, the host loads the module beside itself); a systemd unit for appserverd and a
# desktop entry for the program, naming P/bin.
install(TARGETS ${YR_PROGRAMS} RUNTIME DESTINATION bin)
install(TARGETS platform YRUK27C appserver parvikmanager vktpager excelapp ruvc volmerixc vezarez Vklanguage
        LIBRARY DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/bin/Language DESTINATION bin)

# The prefix is known only when installing (--prefix), so the files naming it are written then.
install(CODE "
  set(YR_BIN \"\${CMAKE_INSTALL_PREFIX}/bin\")
  foreach(pair [[appserverd.service:lib/systemd/system]] [[yruk27c.desktop:share/applications]])
    string(REPLACE \":\" \";\" pair \${pair})
    list(GET pair 0 name)
    list(GET pair 1 folder)
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${folder}/\${name}\")
    message(STATUS \"Installing: \${target}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/tools/install/\${name}.in\" \"\${target}\" @ONLY)
  endforeach()
")
