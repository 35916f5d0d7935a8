# What `cmake --install` puts on a machine: the three programs, the help file, the
# desktop entry, icons, AppStream metadata, the map file's MIME type and man pages.
# Test programs, benchmarks and demo images are never installed.
include(GNUInstallDirs)

set(MIRELT_APP_ID org.mirelt95.mirelt95)
set(MIRELT_DATADIR ${CMAKE_INSTALL_DATADIR}/mirelt95)
set(desktop_dir ${CMAKE_SOURCE_DIR}/desktop)

foreach(program mirelt95 mirelt7 mirelt-report)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        # The compiler and linker note their versions in .comment: the installed program,
        # and so the package's, carries no such note.
        install(CODE "
            set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${program}\"
                            RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR \"objcopy could not remove .comment from \${program}\")
            endif()")
    endif()
endforeach()

# The viewer looks for its help file in its own directory first, then here.
if(TARGET mirelt_shell)
    file(RELATIVE_PATH data_from_bin ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
         ${CMAKE_INSTALL_PREFIX}/${MIRELT_DATADIR})
    set_property(SOURCE ${CMAKE_SOURCE_DIR}/shell/help_file.cpp TARGET_DIRECTORY mirelt_shell
                 APPEND PROPERTY COMPILE_DEFINITIONS MIRELT_DATA_DIR_FROM_BIN="${data_from_bin}")
    install(FILES ${CMAKE_SOURCE_DIR}/help/MIRELT95.HLP DESTINATION ${MIRELT_DATADIR})
endif()

if(TARGET mirelt95)
    install(FILES ${desktop_dir}/${MIRELT_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${desktop_dir}/${MIRELT_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${desktop_dir}/mirelt95-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            RENAME ${MIRELT_APP_ID}.xml)

    # The icon theme's sizes, painted by the same code as the window's icon.
    add_executable(mirelt-icon ${desktop_dir}/make_icon.cpp)
    target_link_libraries(mirelt-icon PRIVATE mirelt_shell)
    mirelt_target(mirelt-icon)
    set_target_properties(mirelt-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    set(icon_files)
    foreach(size 16 22 24 32 48 64 128 256)
        set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${MIRELT_APP_ID}.png)
        add_custom_command(OUTPUT ${icon}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
            COMMAND mirelt-icon ${size} ${icon}
            DEPENDS mirelt-icon
            COMMENT "Painting the ${size}x${size} icon")
        list(APPEND icon_files ${icon})
        install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(mirelt_icons ALL DEPENDS ${icon_files})
endif()

# Man pages, compressed as Debian keeps them; the Japanese ones made to wrap.
set(man_files)
foreach(page mirelt95 mirelt7 mirelt-report)
    if(NOT TARGET ${page})
        continue()
    endif()
    foreach(lang en ja)
        if(lang STREQUAL en)
            set(source ${desktop_dir}/man/${page}.1)
            set(out_dir ${CMAKE_BINARY_DIR}/man/man1)
            set(flag)
            set(dest ${CMAKE_INSTALL_MANDIR}/man1)
        else()
            set(source ${desktop_dir}/man/ja/${page}.1)
            set(out_dir ${CMAKE_BINARY_DIR}/man/ja/man1)
            set(flag --ja)
            set(dest ${CMAKE_INSTALL_MANDIR}/ja/man1)
        endif()
        add_custom_command(OUTPUT ${out_dir}/${page}.1.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
            COMMAND ${desktop_dir}/compress-page ${flag} ${source} ${out_dir}/${page}.1.gz
            DEPENDS ${source} ${desktop_dir}/compress-page
            VERBATIM)
        list(APPEND man_files ${out_dir}/${page}.1.gz)
        install(FILES ${out_dir}/${page}.1.gz DESTINATION ${dest})
    endforeach()
endforeach()
add_custom_target(mirelt_man_pages ALL DEPENDS ${man_files})

# Debian's place for the copyright and the changelog of a package.
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${desktop_dir}/compress-page ${desktop_dir}/changelog ${changelog}
    DEPENDS ${desktop_dir}/changelog ${desktop_dir}/compress-page
    VERBATIM)
add_custom_target(mirelt_changelog ALL DEPENDS ${changelog})
install(FILES ${desktop_dir}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
