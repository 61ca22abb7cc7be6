# The library's version: the three numbers KELVARA_VERSION_MAJOR, _MINOR and
# _PATCH of include/kelvara.h, the one place it is set. Sets
# KELVARA_VERSION_FROM_HEADER to "MAJOR.MINOR.PATCH" in the caller's scope.
function(kelvara_read_version header)
    file(STRINGS ${header} lines REGEX "^#define KELVARA_VERSION_(MAJOR|MINOR|PATCH) ")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "(MAJOR|MINOR|PATCH) ([0-9]+)" _ "${line}")
        set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endforeach()
    if(NOT DEFINED MAJOR OR NOT DEFINED MINOR OR NOT DEFINED PATCH)
        message(FATAL_ERROR "${header} lacks one of KELVARA_VERSION_MAJOR, _MINOR, _PATCH")
    endif()
    set(KELVARA_VERSION_FROM_HEADER ${MAJOR}.${MINOR}.${PATCH} PARENT_SCOPE)
endfunction()
