# The demo rejects bad input with a clear message and writes nothing.
set(svg ${WORK}/chart.svg)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/letters.csv "day,close\n0,1.5\n1,abc\n")
file(WRITE ${WORK}/short.csv "day,close\n0,1\n1,2\n2,3\n3,4\n4,5\n5,6\n6,7\n")
# Without a header line the first line is a value too.
file(WRITE ${WORK}/headerless.csv "0,1\n1,2\n2,3\n3,4\n4,5\n5,6\n6,7\n")

function(expect_failure message)
    execute_process(COMMAND ${DEMO} ${ARGN}
        RESULT_VARIABLE status ERROR_VARIABLE stderr OUTPUT_QUIET)
    if(status EQUAL 0 OR NOT stderr MATCHES "${message}")
        message(FATAL_ERROR "demo ${ARGN}: status ${status}, said: ${stderr}")
    endif()
    if(EXISTS ${svg})
        message(FATAL_ERROR "demo ${ARGN} wrote ${svg} despite the error")
    endif()
endfunction()

expect_failure("cannot open" 16 ${WORK}/missing.csv ${svg})
expect_failure("letters.csv:3: 'abc' is not a number" 16 ${WORK}/letters.csv ${svg})
expect_failure("holds 7 values; a window of 7 needs at least 8" 7 ${WORK}/short.csv ${svg})
expect_failure("holds 7 values; a window of 7 needs at least 8" 7 ${WORK}/headerless.csv ${svg})
expect_failure("window size must be a whole number" 1 ${WORK}/short.csv ${svg})
expect_failure("window size must be a whole number" 12x ${WORK}/short.csv ${svg})

execute_process(COMMAND ${DEMO} 6 ${WORK}/short.csv ${svg} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT EXISTS ${svg})
    message(FATAL_ERROR "demo failed on a series just long enough")
endif()
