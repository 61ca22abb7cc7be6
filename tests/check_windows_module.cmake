# The DLL exports repeatedMedian alone, at ordinal 1, undecorated, and
# imports from KERNEL32.dll alone.
execute_process(COMMAND ${OBJDUMP} -p ${MODULE}
    OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${MODULE}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports STREQUAL "DLL Name: KERNEL32.dll")
    message(FATAL_ERROR "expected imports from KERNEL32.dll only: ${imports}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)*)" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" exports "${CMAKE_MATCH_1}")
if(NOT exports MATCHES "^\\[ *1\\] repeatedMedian$")
    message(FATAL_ERROR "expected repeatedMedian at ordinal 1 only: ${exports}")
endif()
message(STATUS "imports: ${imports}; exports: ${exports}")
