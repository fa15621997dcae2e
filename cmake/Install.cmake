# Installing: the application onto the PATH (<prefix>/bin, beside the tools, whose rule
# is in tools/), its desktop entry and icon under <prefix>/share, and the plug-in
# bundles where Linux hosts look for them: <prefix>/lib/vst3 and <prefix>/lib/lv2, or,
# for an install into one's home (prefix ~/.local), ~/.vst3 and ~/.lv2, as hosts
# scan no lib/ folder under ~/.local.
#   cmake --install build-app --prefix ~/.local     for the user
#   sudo cmake --install build-app                  system-wide, under /usr/local
# Desktop entry and icon are named by the application's ID.
set(TESSARON_APP_ID de.orvane.tessaron)

install(TARGETS Tessaron_Standalone RUNTIME DESTINATION bin)

install(FILES resources/${TESSARON_APP_ID}.desktop DESTINATION share/applications)
install(FILES resources/tessaron.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${TESSARON_APP_ID}.svg)

# A bitmap beside the SVG for desktops and docks that draw no SVG icons, rendered at
# build time where librsvg's converter is installed.
find_program(RSVG_CONVERT_PROGRAM rsvg-convert)
if(RSVG_CONVERT_PROGRAM)
    set(TESSARON_ICON_PNG ${CMAKE_CURRENT_BINARY_DIR}/icons/${TESSARON_APP_ID}-256.png)
    add_custom_command(OUTPUT ${TESSARON_ICON_PNG}
        COMMAND ${RSVG_CONVERT_PROGRAM} --width 256 --height 256
                --output ${TESSARON_ICON_PNG} ${CMAKE_CURRENT_SOURCE_DIR}/resources/tessaron.svg
        DEPENDS resources/tessaron.svg
        COMMENT "Rendering the application icon at 256x256"
        VERBATIM)
    add_custom_target(tessaron_icon ALL DEPENDS ${TESSARON_ICON_PNG})
    install(FILES ${TESSARON_ICON_PNG} DESTINATION share/icons/hicolor/256x256/apps
            RENAME ${TESSARON_APP_ID}.png)
else()
    message(STATUS "rsvg-convert not found (package librsvg2-bin): the application icon is installed as SVG only")
endif()

# The bundles' folders are chosen when installing, as the prefix may be given only then.
set(TESSARON_ARTEFACTS_DIR ${CMAKE_BINARY_DIR}/Tessaron_artefacts/$<CONFIG>)
string(CONFIGURE [[
    string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
    string(REGEX REPLACE "/+$" "" home "$ENV{HOME}")
    if(home AND prefix STREQUAL "${home}/.local")
        set(vst3_dir "${home}/.vst3")
        set(lv2_dir "${home}/.lv2")
    else()
        set(vst3_dir "${prefix}/lib/vst3")
        set(lv2_dir "${prefix}/lib/lv2")
    endif()
    file(INSTALL DESTINATION "${vst3_dir}" TYPE DIRECTORY FILES "@TESSARON_ARTEFACTS_DIR@/VST3/Tessaron.vst3")
    file(INSTALL DESTINATION "${lv2_dir}" TYPE DIRECTORY FILES "@TESSARON_ARTEFACTS_DIR@/LV2/Tessaron.lv2")
    # A stripping install (cmake --install --strip, and the package) strips the plug-ins'
    # modules as it strips the programs.
    if(CMAKE_INSTALL_DO_STRIP AND EXISTS "@CMAKE_STRIP@")
        foreach(module "${vst3_dir}/Tessaron.vst3/Contents/@CMAKE_SYSTEM_PROCESSOR@-linux/Tessaron.so"
                       "${lv2_dir}/Tessaron.lv2/libTessaron.so")
            execute_process(COMMAND "@CMAKE_STRIP@" --strip-unneeded --remove-section=.comment
                                    --remove-section=.note "$ENV{DESTDIR}${module}"
                            RESULT_VARIABLE stripped)
            if(NOT stripped EQUAL 0)
                message(FATAL_ERROR "cannot strip ${module}")
            endif()
        endforeach()
    endif()
]] TESSARON_INSTALL_PLUGINS_CODE @ONLY)
install(CODE "${TESSARON_INSTALL_PLUGINS_CODE}")
