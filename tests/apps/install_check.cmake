# Installs the build into a fresh prefix and checks that a user gets the program, both tools,
# the menu entry and the icons.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/pitamaru bin/fetch_kotorail_db bin/build_stations
          share/applications/pitamaru.desktop
          share/icons/hicolor/scalable/apps/pitamaru.svg
          share/icons/hicolor/256x256/apps/pitamaru.png)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/pitamaru.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=pitamaru")
  message(FATAL_ERROR "menu entry does not start the program: ${exec}")
endif()
file(GLOB_RECURSE extra RELATIVE "${PREFIX}" "${PREFIX}/lib/*" "${PREFIX}/include/*")
if(extra)
  message(FATAL_ERROR "test or library files installed: ${extra}")
endif()
