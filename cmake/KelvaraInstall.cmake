# Install rules, the CMake package (find_package(Kelvara): Kelvara::kelvara,
# the one-call module, and Kelvara::series, the series library), the
# pkg-config files (kelvara, kelvara-series) and the release archive of a
# single build.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kelvara kelvara_series EXPORT KelvaraTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/kelvara.h
    ${PROJECT_SOURCE_DIR}/series/include/kelvara_series.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(KELVARA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kelvara)
install(EXPORT KelvaraTargets NAMESPACE Kelvara:: DESTINATION ${KELVARA_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KelvaraConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KelvaraConfig.cmake INSTALL_DESTINATION ${KELVARA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KelvaraConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KelvaraConfig.cmake
    ${PROJECT_BINARY_DIR}/KelvaraConfigVersion.cmake DESTINATION ${KELVARA_CMAKE_DIR})

foreach(pc IN ITEMS kelvara kelvara-series)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
# The README for users of the built library (the source README speaks of
# the source tree), the license, the changes, the C# declarations; the
# Python declarations in python/, where they find the library in lib/.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/bindings/Kelvara.cs
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/bindings/kelvara_export.py DESTINATION python)

# The release archive of a build of Kelvara itself; a project that embeds
# Kelvara keeps its own CPack settings.
if(NOT PROJECT_IS_TOP_LEVEL)
    return()
endif()

set(CPACK_PACKAGE_NAME kelvara)
set(CPACK_PACKAGE_VENDOR Kelvara)
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME kelvara-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
