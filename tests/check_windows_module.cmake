# The DLL exports repeatedMedian alone, undecorated, at ordinal 1, and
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

if(NOT dump MATCHES "Ordinal Base 1\n")
    message(FATAL_ERROR "expected the export ordinals to start at 1")
endif()
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\]" ordinals "${dump}")
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([^\n]+\n)*)" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" names "${CMAKE_MATCH_1}")
if(NOT ordinals MATCHES "^\\+base\\[ *1\\]$"
   OR NOT names MATCHES "^\\[ *0\\] repeatedMedian$")
    message(FATAL_ERROR "expected repeatedMedian at ordinal 1 only: "
        "${ordinals} ${names}")
endif()
message(STATUS "imports: ${imports}; exports: ${names} (${ordinals})")

# It carries a version resource.
if(NOT dump MATCHES "Resource Directory \\[\\.rsrc\\]")
    message(FATAL_ERROR "expected a version resource")
endif()
