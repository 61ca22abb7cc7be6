# The series library reaches the core through src/core/series_core.h alone:
# no file of series/src includes another header of src/ (estimation/,
# boundary/).
#   cmake -DSERIES_SOURCES=DIR -P check_series_includes.cmake
file(GLOB sources ${SERIES_SOURCES}/*)
set(reaches "")
foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"(estimation|boundary)/")
    foreach(line IN LISTS includes)
        get_filename_component(name ${source} NAME)
        list(APPEND reaches "${name}: ${line}")
    endforeach()
endforeach()
if(reaches)
    list(JOIN reaches "\n  " listed)
    message(FATAL_ERROR "series/src reaches past core/series_core.h:\n  ${listed}")
endif()
list(LENGTH sources count)
message(STATUS "none of the ${count} files of series/src reaches past core/series_core.h")
