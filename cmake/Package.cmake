# Manual pages, the licence and the Debian package.
#
# The tools' manual pages are made from their own --help and --version by help2man
# (Debian's help2man) at build time, so they never drift from the programs; the
# application's is written by hand. Without help2man the tools' pages are left out.
#   scripts/package.sh    builds the .deb into dist/ with CPack (see there)

include(GNUInstallDirs)
# Named by the package, not by the project (GNUInstallDirs would say doc/Tessaron).
set(TESSARON_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessaron)

set(TESSARON_MAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/man)
find_program(HELP2MAN_PROGRAM help2man)
find_program(GZIP_PROGRAM gzip)

# tessaron_install_man_page(NAME): the page NAME.1.gz made here, into share/man/man1.
function(tessaron_install_man_page page)
    install(FILES ${TESSARON_MAN_DIR}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(GZIP_PROGRAM)
    set(TESSARON_MAN_PAGES ${TESSARON_MAN_DIR}/Tessaron.1.gz)
    add_custom_command(OUTPUT ${TESSARON_MAN_DIR}/Tessaron.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARON_MAN_DIR}
        COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/Tessaron.1 > ${TESSARON_MAN_DIR}/Tessaron.1.gz
        DEPENDS packaging/Tessaron.1
        VERBATIM)
    tessaron_install_man_page(Tessaron)

    if(HELP2MAN_PROGRAM AND TARGET tessaron-render AND TARGET tessaron-tuning)
        set(tessaron-render_summary "render a MIDI file through the Tessaron synthesiser into a WAV file")
        set(tessaron-tuning_summary "export a Tessaron tuning as .scl, .kbm, .tun or MTS .syx")
        foreach(tool tessaron-render tessaron-tuning)
            add_custom_command(OUTPUT ${TESSARON_MAN_DIR}/${tool}.1.gz
                COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARON_MAN_DIR}
                COMMAND ${HELP2MAN_PROGRAM} --no-info --section 1 --name ${${tool}_summary}
                        --output ${TESSARON_MAN_DIR}/${tool}.1 $<TARGET_FILE:${tool}>
                COMMAND ${GZIP_PROGRAM} -9nf ${TESSARON_MAN_DIR}/${tool}.1
                DEPENDS ${tool}
                COMMENT "Writing the manual page of ${tool}"
                VERBATIM)
            list(APPEND TESSARON_MAN_PAGES ${TESSARON_MAN_DIR}/${tool}.1.gz)
            tessaron_install_man_page(${tool})
        endforeach()
    else()
        message(STATUS "help2man not found (package help2man): the tools' manual pages are not made")
    endif()

    # Debian's changelog of a native package, compressed as policy asks.
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
        COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
        DEPENDS packaging/changelog
        VERBATIM)
    add_custom_target(tessaron_manual_pages ALL DEPENDS ${TESSARON_MAN_PAGES} ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz DESTINATION ${TESSARON_DOC_DIR})
else()
    message(STATUS "gzip not found: no manual pages")
endif()

install(FILES packaging/copyright DESTINATION ${TESSARON_DOC_DIR})

# The licence travels with each plug-in bundle as well.
add_custom_command(TARGET Tessaron_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:Tessaron_VST3>/../Resources
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE $<TARGET_FILE_DIR:Tessaron_VST3>/../Resources/LICENSE
    VERBATIM)
add_custom_command(TARGET Tessaron_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE $<TARGET_FILE_DIR:Tessaron_LV2>/LICENSE
    VERBATIM)

# The Debian package. Depends is computed from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaron)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Orvane <tessaron@orvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "polyphonic synthesiser for micro- and macrotonal music")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tessaron lets an ordinary MIDI keyboard play 25 tuning systems (free equal
divisions, historical temperaments, just and harmonic scales, Partch,
Bohlen-Pierce, Carlos Alpha, Beta and Gamma, gamelan, maqam and shruti
scales), Scala files and scales edited degree by degree, through three key
layouts and a free key map, with a two-oscillator subtractive voice and 18
factory sounds. Its editor is in German.
.
This package holds the standalone application, the VST3 and LV2 plug-ins,
the offline renderer tessaron-render and the tuning exchange tessaron-tuning.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvane.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries when the first window opens and JACK when the application
# starts, so dpkg-shlibdeps cannot see them in the binaries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
include(CPack)
