# The shared library defines exactly one dynamic symbol: repeatedMedian.
execute_process(COMMAND nm -D --defined-only ${MODULE}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
    list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "repeatedMedian")
    message(FATAL_ERROR "expected only repeatedMedian, found: ${names}")
endif()
message(STATUS "exports: ${names}")

# Its SONAME carries the major version.
execute_process(COMMAND readelf -d ${MODULE} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[libkelvara\\.so\\.${MAJOR}\\]")
    message(FATAL_ERROR "expected SONAME libkelvara.so.${MAJOR}")
endif()
