# The Debian package: `cpack -G DEB` in the build folder, or scripts/package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirelt95)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Mirelt95 developers")
set(CPACK_PACKAGE_CONTACT "Mirelt95 developers <mirelt95@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer of how the clusters of a FAT drive are allocated")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the programs link (libc, libstdc++, Qt 6 Widgets, Gui and Core) come from
# dpkg-shlibdeps; Qt loads its window system plugins, our Japanese fonts (Gothic for the
# window, Mincho for the about box's title) and the Japanese
# texts of its own dialogs at run time, which no linker sees.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-ipafont-gothic | fonts-japanese-gothic, fonts-ipafont-mincho | fonts-japanese-mincho, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mtools, dosfstools")
# The extended description; CPack puts the summary above it and indents its lines.
set(CPACK_PACKAGE_DESCRIPTION
"Mirelt95 scans a FAT12, FAT16 or FAT32 drive or disk image and shows a map of
every cluster, coloured by how deep in the directory tree its owner lies,
together with the drive's figures, a table of contiguous and non-contiguous
clusters per depth and a histogram of fill ratios (each file's size divided by
the space allocated to it).

The package holds the viewer mirelt95 (Japanese texts), the drive scanner
mirelt7 that writes the cluster map file (.mxt), and mirelt-report, which
prints what the viewer shows for a map.")
include(CPack)
